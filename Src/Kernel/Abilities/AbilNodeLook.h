// The look-at abilities: ANodeLook2 ("Node Look At 2") turns one node (a head, an
// eye) so that its +z axis points at a target node, approaching the goal at a rate
// that grows with the angle left; ANodeLook ("Node Look At") is the first version,
// kept so that existing scripts animate as before (three angles, turns that wrap
// through ±180 degrees, the clamp on the output rather than on the goal).
//
// Angles are (roll, pitch, yaw) in radians for the Euler rotation of
// Abilities/AbilNodeTurn.h; the forward direction of (pitch, yaw) is that
// rotation's z axis, (cos p sin y, -sin p, cos p cos y): positive pitch looks down,
// positive yaw turns from +z towards +x. Each instance keeps the angles it reached
// and the time of its last evaluation.
#pragma once

#include "Core/Vec.h"
#include "Ent/Ability.h"

namespace TRV {

class REntNode;

// The world axes products of the look abilities, for rotations read as matrices
// whose columns are the rows of a VAxes3:
// Pc·Prᵀ·R·Pr·L: local axes L turned by R as if the parent chain stood in its rest
// pose (Pc the parent's world axes now, Pr at rest).
VAxes3 ABIL_LookRestAxes(const VAxes3& pc, const VAxes3& pr, const VAxes3& r, const VAxes3& l);
// R·Pc·L: the turn added on top of the current world orientation.
VAxes3 ABIL_LookRelativeAxes(const VAxes3& r, const VAxes3& pc, const VAxes3& l);
// W·(P·L)ᵀ: the turn that carries local axes L, placed under a parent of world axes
// P, onto the world axes W.
VAxes3 ABIL_DeltaAxes(const VAxes3& w, const VAxes3& p, const VAxes3& l);
// Pc·Lc·Lrᵀ·Pcᵀ·R·Pr·Lr: the older look's world axes, R applied to the rest pose with
// the node's own deviation from its rest local axes (Lc·Lrᵀ) kept on top.
VAxes3 ABIL_LegacyLookAxes(const VAxes3& pc, const VAxes3& lc, const VAxes3& lr, const VAxes3& r,
                           const VAxes3& pr);

// What a look keeps between frames: the angles reached and the time of the last
// evaluation, and its five switches.
struct SLookState {
  VEulers3 current{0.0f, 0.0f, 0.0f};  // zero when the ability is made
  float lastTime = 0.0f;               // seconds
  bool relative = false;               // "IsRelative"
  bool affectChildren = true;          // "AffectChildren"
  bool localOrigin = true;             // "LocalOrigin"
  bool useDefault = false;             // "UseDefault"
  bool useProcessBlend = false;        // "UseProcessBlend"

  // Reads the switches of `ability` and sets the last time to 0.
  void Init(AAbility* ability);
};

class ANodeLook2 : public AAbility {
  TRV_DECLARE_CLASS(ANodeLook2, AClass)

 public:
  ANodeLook2() = default;

  // Reads the five switches and sets the last time to 0; true.
  bool AbilityInit() override;
  // One step towards the goal and the node written. False without entity, target,
  // look node or the look node's rest node; with "UseProcessBlend" a blend of 0 or
  // less changes nothing and gives true. A target at the look node's own origin
  // gives no goal: the angles stay and are applied as they are.
  bool AbilityEval() override;

  // Each angle with 2π taken off while it is at least π (angles below -π stay).
  static VEulers3 StaticEulerNormalized(const VEulers3& e);
  // `current` moved towards `goal` by at most |step| the shorter way round (through
  // ±π when the plain difference is π or more), never past the goal; both reduced
  // first. `current` (reduced) when |step| < 0.000001.
  static float StaticFixedTurn(float current, float goal, float step);
  // The same, always along the plain difference (never through ±π). `node` is not
  // used.
  static float StaticFixedTurnCrippled(float current, float goal, float step, REntNode* node);
  // Axes whose z is `v` normalised, x = up × z and y = z × x (up the y axis, or the
  // x axis when z is within 0.999 of vertical).
  static VAxes3 StaticVectorToAxes(const VVec3& v);
  // (0, pitch, yaw) looking along `v`; straight up or down (x and z below 0.001)
  // keeps `defaultYaw` with a pitch of ∓π/2.
  static VEulers3 StaticVectorToEulersNoRoll(const VVec3& v, float defaultYaw);
  // `e` held within ±limit (degrees; the pitch limit at most 85) of `base`; the roll
  // is the base's.
  static VEulers3 StaticClampEulersNoRoll(const VEulers3& e, float pitchLimit, float yawLimit, const VEulers3& base);
  // X normalised, Z = X × Y normalised, Y = Z × X; origin and scale kept.
  static VCoords3 StaticRepairCoords(const VCoords3& c);
  // W·(P·L)ᵀ with W b's world axes, P those of b's parent (identity without one) and
  // L a's local axes.
  static VAxes3 StaticNodeDeltaAxes(REntNode* a, REntNode* b);

 private:
  SLookState mLook;
};

class ANodeLook : public AAbility {
  TRV_DECLARE_CLASS(ANodeLook, AClass)

 public:
  ANodeLook() = default;

  // As ANodeLook2's.
  bool AbilityInit() override;
  // As ANodeLook2's, with three angles, wrap-around turns, no clamp on the goal and
  // the clamp on the angles applied (the stored angles stay unclamped).
  bool AbilityEval() override;

  // The same behaviour as ANodeLook2's helpers of these names.
  static VEulers3 StaticEulerNormalized(const VEulers3& e) { return ANodeLook2::StaticEulerNormalized(e); }
  static float StaticFixedTurn(float current, float goal, float step) {
    return ANodeLook2::StaticFixedTurn(current, goal, step);
  }
  static VAxes3 StaticVectorToAxes(const VVec3& v) { return ANodeLook2::StaticVectorToAxes(v); }
  // (roll, pitch, yaw) of a rotation's axes; straight up or down the yaw is 0 and
  // the turn goes into the roll.
  static VEulers3 StaticAxesToEulers(const VAxes3& axes);

 private:
  SLookState mLook;
};

}  // namespace TRV
