/*
 * Implements the evaluation of both look-at abilities. StartLook finds the blend, target, look
 * node, rest node and time step. LookDirection then gives a unit direction, which becomes goal
 * angles; the stored angles move towards them by a step scaled by the angle left and the elapsed
 * time. The blended angles are turned into axes and written to the look node. ANodeLook2 clamps
 * the goal around an optional base node and turns along the plain difference; ANodeLook turns the
 * shorter way round and clamps only the applied angles. With AffectChildren off, both copy the
 * world axes of the direct children into one static buffer and write them back after the look node
 * moves. AbilityInit must run before AbilityEval so that SLookState holds the switches.
 */
#include "Abilities/AbilNodeLook.h"

#include <cmath>

#include "Abilities/AbilNodeTurn.h"
#include "Abilities/AbilParams.h"
#include "Core/DatArray.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

namespace {

// Reduced and StaticFixedTurn subtract or add kTwoPi; kHalfPi is the pitch magnitude of a straight
// up or down direction.
constexpr float kTwoPi = 6.283185f;
constexpr float kHalfPi = 1.5707963f;

// World axes of a node; the identity for none.
VAxes3 WorldAxes(REntNode* node) { return node ? node->NodeGetCoords(true).axes : VAxes3(); }

// Gives `node` the world axes `axes`, keeping its world origin and scale.
void SetWorldAxes(REntNode* node, const VAxes3& axes) {
  VCoords3 c = node->NodeGetCoords(true);
  c.axes = axes;
  node->NodeSetCoords(c, true);
}

// Roll 0 is passed because, by the header's formula, the z axis depends on pitch and yaw alone.
VVec3 Forward(float pitch, float yaw) { return ABIL_EulerAxes(0.0f, pitch, yaw).z; }

// How fast the angles move: the angle between the goal's and the current forward
// direction as a share of π, times 3; 1 when that angle is not a number.
float RateFactor(const VEulers3& goal, const VEulers3& current) {
  // The dot of two unit vectors can round past ±1, which makes acos give NaN; that case falls back
  // to 1. Example: directions 90 degrees apart give acos(0) = π/2, so a factor of 1.5, and at dt
  // 0.1 a step of 0.15 rad. Equal directions give 0, so no turn.
  const float angle = std::acos(Forward(goal.pitch, goal.yaw) | Forward(current.pitch, current.yaw));
  return std::isfinite(angle) ? angle / VEC_PI * 3.0f : 1.0f;
}

// Example: 7 becomes 7 - 6.283 = 0.717, while -7 stays -7. NaN fails every comparison and comes
// back unchanged, and infinity stays infinite because the remainder is skipped. At 1e9,
// subtracting 2π no longer changes the float, so the loop runs out its 64 turns.
float Reduced(float a) {
  // Subtracting 2π one turn at a time, as the angles have always been reduced; an
  // angle too large for that to make progress is reduced by its remainder instead
  // (the plain loop would never end).
  for (uint32_t turns = 0; a >= VEC_PI && turns < 64; ++turns) a -= kTwoPi;
  // std::remainder returns a value within [-π, π], so this result can be negative.
  if (a >= VEC_PI && std::isfinite(a)) a = float(std::remainder(double(a), double(kTwoPi)));
  return a;
}

// The world axes of the look node's direct children, in child order. Grows to the
// largest child count seen and is shared by every look (one runs at a time).
TDatArray<VAxes3>& ChildBackup() {
  // The buffer is allocated on the first call and never deleted, so it stays valid for the rest of
  // the program.
  static TDatArray<VAxes3>* backup = new TDatArray<VAxes3>();
  return *backup;
}

// The buffer only grows. Entries past this look's child count stay from earlier looks but are
// never read here.
void BackupChildren(REntNode* look) {
  TDatArray<VAxes3>& backup = ChildBackup();
  uint32_t i = 0;
  for (TDatTreeIter<REntNode> it(look); it; ++it, ++i) {
    // The buffer grows by one entry at a time, only when a child index reaches its end.
    if (i >= backup.GetCount()) backup.AddItem(VAxes3());
    backup[i] = it->NodeGetCoords(true).axes;
  }
}

// Valid only after BackupChildren ran for the same look node in the same evaluation. It writes
// world axes, so each child ends with the world orientation it had before the look node turned.
void RestoreChildren(REntNode* look) {
  TDatArray<VAxes3>& backup = ChildBackup();
  uint32_t i = 0;
  // The loop is bounded by the buffer as well as by the children, so a child added since the
  // backup is left alone.
  for (TDatTreeIter<REntNode> it(look); it && i < backup.GetCount(); ++it, ++i) SetWorldAxes(*it, backup[i]);
}

// What both looks find before they turn anything.
struct SLookStart {
  REntNode* target = nullptr;
  REntNode* look = nullptr;
  REntNode* rest = nullptr;  // the model's rest node of the look node
  // This stays 1 unless UseProcessBlend is on; only the applied angles are multiplied by it.
  float blend = 1.0f;
  float dt = 0.0f;           // seconds since the previous evaluation
};

// Steps shared by both looks: the blend, the nodes and the time step. 0: stop with
// false; 1: stop with true (no blend); 2: go on.
int StartLook(AAbility* ability, bool useBlend, float& lastTime, SLookStart& s) {
  REntEntity* entity = ability->AbilityGetEntity();
  if (!entity) return 0;
  if (useBlend) {
    s.blend = ABIL_ProcessBlend(ability);
    // Writing the test as !(blend > 0) also catches NaN. A faded-out look returns true before any
    // node is looked up, so missing nodes do not make it fail.
    if (!(s.blend > 0.0f)) return 1;
  }
  s.target = ABIL_ParamNode(ability, "TargetNode");
  s.look = ABIL_ParamNode(ability, "LookNode");
  // The rest node is found by the look node's index, so the look node and its rest node share that
  // index.
  s.rest = s.look ? entity->EntityGetNode(s.look->NodeGetIndex(), true) : nullptr;
  if (!s.target || !s.look || !s.rest) return 0;
  IEntScriptThread* thread = ability->AbilityGetThread();
  IEntScriptProcess* process = thread ? thread->EntScriptThreadGetProcess() : nullptr;
  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  // A missing thread, process or script, or a rate that is 0, negative or NaN, gives 1, so the
  // division below never uses a zero rate. Example: a local time of 45 at a rate of 30 gives 1.5.
  float rate = script ? script->EntScriptGetFrameRate() : 1.0f;
  if (!(rate > 0.0f)) rate = 1.0f;
  const float now = ABIL_LocalTime(ability) / rate;
  // On the first evaluation lastTime is 0 from Init, so dt is the whole time so far. A time that
  // goes back gives a negative dt, but the turns use |step|.
  s.dt = now - lastTime;
  lastTime = now;
  return 2;
}

// The unit direction from the look node (or the entity's origin) to the target;
// false when it has no length.
bool LookDirection(const SLookStart& s, bool localOrigin, VVec3& d) {
  // Without LocalOrigin, the direction is simply the target's world origin. When the length is
  // zero, the callers keep their stored angles.
  d = s.target->NodeGetCoords(true).origin;
  if (localOrigin) d -= s.look->NodeGetCoords(true).origin;
  return d.Normalize() > 0.0f;
}

// A missing parameter or value reads as 0. A scale of 0 makes the goal 0, and a speed of 0 stops
// the turn.
void ReadPair(AAbility* ability, const char* name, float out[2]) {
  AClass::IParam* param = ability->AbilityFindParam(name);
  for (uint32_t i = 0; i < 2; ++i) {
    AClass::IParamValue* value = param ? param->ParamGetValue(i, false) : nullptr;
    out[i] = value ? value->ValueGetFloat() : 0.0f;
  }
}

void AddLookNodeParams(AClass* cls) {
  ABIL_DefaultText(cls->AbilityClassAddParamString("TargetNode", 1, "Name of target node to look at"), "");
  ABIL_DefaultText(cls->AbilityClassAddParamString("LookNode", 1, "Name of node that should look at the target"), "");
}

// These defaults equal the fallbacks that SLookState::Init passes to ABIL_ParamInt, so a parameter
// that is absent reads the same as one at its default.
void AddLookSwitches(AClass* cls, const char* useDefault, const char* useBlend) {
  ABIL_DefaultInt(cls->AbilityClassAddParamBoolean(
                      "IsRelative", 1, "Whether or not the adjustment should be relative to current orientation"),
                  0);
  ABIL_DefaultInt(cls->AbilityClassAddParamBoolean(
                      "AffectChildren", 1, "Whether or not the adjustment should take the node's children along with it"),
                  1);
  ABIL_DefaultInt(
      cls->AbilityClassAddParamBoolean(
          "LocalOrigin", 1, "Use the local node origin for the base of rotation rather than the entity origin itself"),
      1);
  ABIL_DefaultInt(cls->AbilityClassAddParamBoolean("UseDefault", 1, useDefault), 0);
  ABIL_DefaultInt(cls->AbilityClassAddParamBoolean("UseProcessBlend", 1, useBlend), 0);
}

}  // namespace

// The current angles are not reset here; only construction zeroes them.
void SLookState::Init(AAbility* ability) {
  relative = ABIL_ParamInt(ability, "IsRelative", 0) != 0;
  affectChildren = ABIL_ParamInt(ability, "AffectChildren", 1) != 0;
  localOrigin = ABIL_ParamInt(ability, "LocalOrigin", 1) != 0;
  useDefault = ABIL_ParamInt(ability, "UseDefault", 0) != 0;
  useProcessBlend = ABIL_ParamInt(ability, "UseProcessBlend", 0) != 0;
  lastTime = 0.0f;
}

// ---- Products ---------------------------------------------------------------------------

VAxes3 ABIL_LookRestAxes(const VAxes3& pc, const VAxes3& pr, const VAxes3& r, const VAxes3& l) {
  return ABIL_AxesMul(pc, ABIL_AxesMul(ABIL_AxesTranspose(pr), ABIL_AxesMul(r, ABIL_AxesMul(pr, l))));
}

VAxes3 ABIL_LookRelativeAxes(const VAxes3& r, const VAxes3& pc, const VAxes3& l) {
  return ABIL_AxesMul(r, ABIL_AxesMul(pc, l));
}

VAxes3 ABIL_DeltaAxes(const VAxes3& w, const VAxes3& p, const VAxes3& l) {
  return ABIL_AxesMul(w, ABIL_AxesTranspose(ABIL_AxesMul(p, l)));
}

VAxes3 ABIL_LegacyLookAxes(const VAxes3& pc, const VAxes3& lc, const VAxes3& lr, const VAxes3& r,
                           const VAxes3& pr) {
  // When the node is in its rest local pose (Lc = Lr), the deviation is the identity. For
  // orthonormal Pc the result then reduces to R·Pr·Lr.
  const VAxes3 deviation = ABIL_AxesMul(lc, ABIL_AxesTranspose(lr));
  const VAxes3 turnedRest = ABIL_AxesMul(r, ABIL_AxesMul(pr, lr));
  return ABIL_AxesMul(pc, ABIL_AxesMul(deviation, ABIL_AxesMul(ABIL_AxesTranspose(pc), turnedRest)));
}

// ---- ANodeLook2 ---------------------------------------------------------------------------

TRV_IMPLEMENT_ABILITY(ANodeLook2)

void ANodeLook2::StaticClassInit() {
  sClass->AbilityClassSetNames("NodeLook2", "Node Look At 2");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Performs a \"look at\" operation on the given node, orienting it towards\n"
      "the target node over time. \"Node Look At 2\" has similar parameters as the\n"
      "first \"Node Look At\" ability, but with an improved underlying implementation\n"
      "to make the clamping and interpolation behavior more robust.  Since the\n"
      "details of these changes make the results slightly different, the decision\n"
      "was made to add the improvements in the form of this new ability, rather than\n"
      "modify the original Node Look At behavior in a way that was potentially not\n"
      "backwards-compatible.  So existing assets can continue to use the old ability\n"
      "without worry, while new assets can (and should) use this new & improved ability\n"
      "when applicable.");
  AddLookNodeParams(sClass);
  struct SPair {
    const char* name;
    float value;
    const char* description;
  };
  // Each parameter gets two values, both defaulted to the pair's value and named Pitch and Yaw.
  // ReadPair reads them back as index 0 and index 1.
  for (const SPair& p : {SPair{"RotScale", 1.0f, "Pitch/Yaw scale factors to adjust rotation amount"},
                         SPair{"RotSpeed", 1.0f, "Pitch/Yaw speed factors to adjust rate of rotation over time"},
                         SPair{"RotClamp", 180.0f, "Pitch/Yaw +/- angle limits in degrees"}}) {
    AClass::IParam* param = sClass->AbilityClassAddParamFloat(p.name, 2, p.description);
    param->ParamGetValue(0, true)->ValueSetFloat(p.value);
    param->ParamGetValue(1, true)->ValueSetFloat(p.value);
    param->ParamSetValueNames(2, "Pitch", "Yaw");
  }
  AddLookSwitches(sClass, "Whether or not the adjustment should be based on the default bone pose or not",
                  "Whether or not to factor in the process blending value");
  ABIL_DefaultText(
      sClass->AbilityClassAddParamString("ClampBaseNode", 1, "Name of node used to determine base angles for clamping, if any"),
      "");
}

bool ANodeLook2::AbilityInit() {
  mLook.Init(this);
  return true;
}

bool ANodeLook2::AbilityEval() {
  SLookStart s;
  const int start = StartLook(this, mLook.useProcessBlend, mLook.lastTime, s);
  // Result 0 returns false and result 1 returns true; only 2 goes on to the turn.
  if (start < 2) return start == 1;
  REntEntity* entity = AbilityGetEntity();
  REntNode* clampNode = ABIL_ParamNode(this, "ClampBaseNode");
  // The clamp node's rest node is found by index, the same way StartLook finds the look node's
  // rest node.
  REntNode* clampRest = clampNode ? entity->EntityGetNode(clampNode->NodeGetIndex(), true) : nullptr;
  float scale[2], speed[2], clamp[2];  // pitch, yaw
  ReadPair(this, "RotScale", scale);
  ReadPair(this, "RotSpeed", speed);
  ReadPair(this, "RotClamp", clamp);

  // The backup is taken before the look node is touched, so it holds the children's axes as the
  // evaluation found them.
  if (!mLook.affectChildren) BackupChildren(s.look);
  // The look node is set to its rest world axes and its local coordinates are repaired. The l read
  // below is therefore the rest pose, not the pose left by earlier abilities.
  if (mLook.useDefault) {
    SetWorldAxes(s.look, WorldAxes(s.rest));
    s.look->NodeSetCoords(StaticRepairCoords(s.look->NodeGetCoords(false)), false);
  }
  const VAxes3 pc = WorldAxes(ABIL_NodeParent(s.look));
  const VAxes3 pr = WorldAxes(ABIL_NodeParent(s.rest));
  const VAxes3 l = s.look->NodeGetCoords(false).axes;

  VVec3 d;
  // A target at the look node's own origin gives no goal: the angles stay as they are.
  if (LookDirection(s, mLook.localOrigin, d)) {
    // As the direction would be if the parent chain stood in its rest pose.
    if (!mLook.relative) d = (d >> pc) << pr;
    // The current yaw is passed as the default, so a target straight above or below keeps the yaw
    // that was already reached.
    VEulers3 goal = StaticVectorToEulersNoRoll(d, mLook.current.yaw);
    // Scaling comes before the clamp, so the limits apply to the scaled goal.
    goal.pitch *= scale[0];
    goal.yaw *= scale[1];
    VEulers3 base(0.0f, 0.0f, 0.0f);
    // The base is the negated pitch and yaw of the clamp node's turn away from its rest pose.
    // Without a clamp node the base is 0, and the default 180 limits then allow a yaw of ±π.
    if (clampNode && clampRest) {
      const VAxes3 delta = StaticNodeDeltaAxes(clampNode, clampRest);
      const VEulers3 e = StaticVectorToEulersNoRoll(delta.z, mLook.current.yaw);
      base = VEulers3(0.0f, -e.pitch, -e.yaw);
    }
    // Example: a pitch limit of 180 is cut to 85 degrees, which is 1.4835 rad, so a goal pitch of
    // 1.6 becomes 1.4835.
    goal = StaticClampEulersNoRoll(goal, clamp[0], clamp[1], base);
    // The step is multiplied per axis by speed and by scale, so a scaled axis also turns
    // proportionally faster.
    const float step = RateFactor(goal, mLook.current) * s.dt;
    VEulers3 next;
    // A step of 0 returns the current roll reduced. Roll therefore stays where it is, at 0 from
    // construction.
    next.roll = StaticFixedTurnCrippled(mLook.current.roll, goal.roll, 0.0f, s.look);
    next.pitch = StaticFixedTurnCrippled(mLook.current.pitch, goal.pitch, step * speed[0] * scale[0], s.look);
    next.yaw = StaticFixedTurnCrippled(mLook.current.yaw, goal.yaw, step * speed[1] * scale[1], s.look);
    // Crippled turns can leave pitch or yaw at π or above (for example 3.0 + 0.2), so the stored
    // angles are reduced again here.
    mLook.current = StaticEulerNormalized(next);
  }

  const float b = s.blend;
  // Only the applied angles are blended; the stored ones are not. At a blend of 0.5 the node shows
  // half the reached turn while the next step still starts from the full one.
  const VAxes3 r = ABIL_EulerAxes(b * mLook.current.roll, b * mLook.current.pitch, b * mLook.current.yaw);
  VCoords3 world = s.look->NodeGetCoords(true);
  world.axes = mLook.relative ? ABIL_LookRelativeAxes(r, pc, l) : ABIL_LookRestAxes(pc, pr, r, l);
  // The world axes are repaired first, then the local coordinates that result are read back and
  // repaired. Neither keeps skew from the matrix products or from rounding.
  s.look->NodeSetCoords(StaticRepairCoords(world), true);
  s.look->NodeSetCoords(StaticRepairCoords(s.look->NodeGetCoords(false)), false);
  if (!mLook.affectChildren) RestoreChildren(s.look);
  return true;
}

VEulers3 ANodeLook2::StaticEulerNormalized(const VEulers3& e) {
  return VEulers3(Reduced(e.roll), Reduced(e.pitch), Reduced(e.yaw));
}

// Example: current 3.0, goal -3.0 and step 0.1. The difference is -6, which is -π or less, so 2π
// is added to make 0.283, and the result is 3.1. Nothing reduces that result here.
float ANodeLook2::StaticFixedTurn(float current, float goal, float step) {
  current = Reduced(current);
  goal = Reduced(goal);
  const float most = VEC_Abs(step);
  if (most < 0.000001f) return current;
  float diff = goal - current;
  if (diff >= VEC_PI)
    diff -= kTwoPi;
  else if (diff <= -VEC_PI)
    diff += kTwoPi;
  // The result is current + diff, which can differ from the goal by 2π rather than being the goal
  // itself.
  if (VEC_Abs(diff) <= most) return current + diff;
  return diff > 0.0f ? current + most : current - most;
}

float ANodeLook2::StaticFixedTurnCrippled(float current, float goal, float step, REntNode*) {
  current = Reduced(current);
  goal = Reduced(goal);
  const float most = VEC_Abs(step);
  if (most < 0.000001f) return current;
  const float diff = goal - current;
  // Unlike StaticFixedTurn, this returns the goal exactly. From 3.0 towards -3.0 it goes the long
  // way, down through 0.
  if (VEC_Abs(diff) <= most) return goal;
  return diff > 0.0f ? current + most : current - most;
}

VAxes3 ANodeLook2::StaticVectorToAxes(const VVec3& v) {
  VVec3 z = v;
  z.Normalize();
  // Near vertical, the y axis as up would give a cross product close to zero, so x is used
  // instead. Example: z = (0,0,1) gives x = (1,0,0) and y = (0,1,0), the identity.
  const VVec3 up = VEC_Abs(z.y) > 0.999f ? VVec3(1, 0, 0) : VVec3(0, 1, 0);
  VVec3 x = up ^ z;
  x.Normalize();
  VVec3 y = z ^ x;
  y.Normalize();
  return VAxes3(x, y, z);
}

VEulers3 ANodeLook2::StaticVectorToEulersNoRoll(const VVec3& v, float defaultYaw) {
  VVec3 d = v;
  d.Normalize();
  // Example: (0,-1,0), straight down, gives a pitch of +π/2, matching the rule that positive pitch
  // looks down.
  if (VEC_Abs(d.x) < 0.001f && VEC_Abs(d.z) < 0.001f) return VEulers3(0.0f, d.y > 0.0f ? -kHalfPi : kHalfPi, defaultYaw);
  // Example: (1,0,0) gives pitch asin(0) = 0 and yaw atan2(1,0) = π/2.
  return VEulers3(0.0f, std::asin(-d.y), std::atan2(d.x, d.z));
}

VEulers3 ANodeLook2::StaticClampEulersNoRoll(const VEulers3& e, float pitchLimit, float yawLimit,
                                             const VEulers3& base) {
  // The pitch limit is capped at 85 degrees so the clamped goal never reaches vertical; the yaw
  // limit has no cap.
  if (pitchLimit > 85.0f) pitchLimit = 85.0f;
  const float pl = VEC_DegToRad(pitchLimit), yl = VEC_DegToRad(yawLimit);
  auto held = [](float v, float limit) { return v > limit ? limit : v < -limit ? -limit : v; };
  // Example: a base yaw of 0.2, a limit of 0.5 and a goal yaw of 1.0 give an offset of 0.8, held
  // to 0.5, so the result is 0.7.
  return VEulers3(base.roll, base.pitch + held(e.pitch - base.pitch, pl), base.yaw + held(e.yaw - base.yaw, yl));
}

VCoords3 ANodeLook2::StaticRepairCoords(const VCoords3& c) {
  VCoords3 out = c;
  VVec3 x = c.axes.x, y = c.axes.y;
  x.Normalize();
  y.Normalize();
  const VVec3 z = x ^ y;
  out.axes = VAxes3(x, z ^ x, z);
  return out;
}

VAxes3 ANodeLook2::StaticNodeDeltaAxes(REntNode* a, REntNode* b) {
  // A null `a` uses identity local axes. A `b` without a parent uses identity parent axes through
  // WorldAxes.
  return ABIL_DeltaAxes(WorldAxes(b), WorldAxes(ABIL_NodeParent(b)), a ? a->NodeGetCoords(false).axes : VAxes3());
}

// ---- ANodeLook ------------------------------------------------------------------------------

TRV_IMPLEMENT_ABILITY(ANodeLook)

void ANodeLook::StaticClassInit() {
  sClass->AbilityClassSetNames("NodeLook", "Node Look At");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Performs a \"look at\" operation on the given node, orienting it\n"
      "towards the target node over time.  This ability has been superceded\n"
      "by the new and improved \"Node Look At 2\" ability, which should be\n"
      "used instead for new assets requiring \"look at\" functionality.");
  AddLookNodeParams(sClass);
  // The three values are in roll, pitch, yaw order, and AbilityEval reads them back in the same
  // order as indices 0, 1 and 2.
  ABIL_DefaultTriple(sClass->AbilityClassAddParamFloat("RotScale", 3, "Roll/Pitch/Yaw scale factors to adjust rotation amount"),
                     1.0f, 1.0f, 1.0f, "Roll", "Pitch", "Yaw");
  ABIL_DefaultTriple(
      sClass->AbilityClassAddParamFloat("RotSpeed", 3, "Roll/Pitch/Yaw speed factors to adjust rate of rotation over time"),
      1.0f, 1.0f, 1.0f, "Roll", "Pitch", "Yaw");
  ABIL_DefaultTriple(sClass->AbilityClassAddParamFloat("RotClamp", 3, "Roll/Pitch/Yaw +/- angle limits in degrees"),
                     180.0f, 180.0f, 180.0f, "Roll", "Pitch", "Yaw");
  AddLookSwitches(sClass,
                  "Whether or not the adjustment should be based on the default bone pose or not,\n"
                  "\tused only when IsRelative is true",
                  "Whether or not to factor in the process blending value.\n"
                  "For backward compatibility, the default is false (do not use blending).");
}

bool ANodeLook::AbilityInit() {
  mLook.Init(this);
  return true;
}

VEulers3 ANodeLook::StaticAxesToEulers(const VAxes3& a) {
  const float sp = -a.z.y;
  // Clamping sp to [-1, 1] keeps asin from returning NaN when rounding pushes the axis component
  // past ±1. Example: the identity gives pitch 0, roll atan2(0,1) = 0 and yaw 0.
  const float pitch = std::asin(sp > 1.0f ? 1.0f : sp < -1.0f ? -1.0f : sp);
  if (std::sqrt(a.z.x * a.z.x + a.z.z * a.z.z) > 0.000001f)
    return VEulers3(std::atan2(a.x.y, a.y.y), pitch, std::atan2(a.z.x, a.z.z));
  // Straight up or down: only the sum (or difference) of roll and yaw is fixed; it
  // goes into the roll.
  return VEulers3(std::atan2(a.x.z * (sp < 0.0f ? -1.0f : 1.0f), a.x.x), pitch, 0.0f);
}

bool ANodeLook::AbilityEval() {
  SLookStart s;
  const int start = StartLook(this, mLook.useProcessBlend, mLook.lastTime, s);
  if (start < 2) return start == 1;
  float scale[3], speed[3], clamp[3];  // roll, pitch, yaw
  ABIL_ParamTriple(this, "RotScale", scale);
  ABIL_ParamTriple(this, "RotSpeed", speed);
  ABIL_ParamTriple(this, "RotClamp", clamp);

  // The poses before anything changes.
  const VAxes3 lc = s.look->NodeGetCoords(false).axes;
  // lc and lr are read before any write, so ABIL_LegacyLookAxes sees the node's deviation from
  // rest as it was at the start of this evaluation.
  const VAxes3 lr = s.rest->NodeGetCoords(false).axes;
  if (!mLook.affectChildren) BackupChildren(s.look);
  // The reset to the rest pose happens only in relative mode; the non-relative path already starts
  // from the rest axes lr.
  if (mLook.useDefault && mLook.relative) SetWorldAxes(s.look, WorldAxes(s.rest));
  const VAxes3 pc = WorldAxes(ABIL_NodeParent(s.look));
  const VAxes3 pr = WorldAxes(ABIL_NodeParent(s.rest));

  VVec3 d;
  // A target at the look node's own origin gives no goal: the angles stay as they are.
  if (LookDirection(s, mLook.localOrigin, d)) {
    // The goal goes through full axes, so it can carry a roll as well, which is then turned at its
    // own speed.
    VEulers3 goal = StaticAxesToEulers(StaticVectorToAxes(d));
    goal = VEulers3(goal.roll * scale[0], goal.pitch * scale[1], goal.yaw * scale[2]);
    const float step = RateFactor(goal, mLook.current) * s.dt;
    // These turns wrap through ±π, so from 3.0 towards -3.0 the angle moves up past π, and
    // StaticEulerNormalized then reduces it.
    mLook.current = StaticEulerNormalized(VEulers3(StaticFixedTurn(mLook.current.roll, goal.roll, step * speed[0]),
                                                    StaticFixedTurn(mLook.current.pitch, goal.pitch, step * speed[1]),
                                                    StaticFixedTurn(mLook.current.yaw, goal.yaw, step * speed[2])));
  }

  // The clamp holds the applied angles only; the stored ones go on unclamped.
  float applied[3] = {mLook.current.roll * s.blend, mLook.current.pitch * s.blend, mLook.current.yaw * s.blend};
  for (uint32_t k = 0; k < 3; ++k) {
    const float limit = VEC_DegToRad(clamp[k]);
    // Example: a 30 degree clamp holds an applied yaw of 1.0 rad at 0.5236. The stored yaw stays
    // at 1.0, so the node moves again as soon as the angle falls back within the limit.
    applied[k] = applied[k] > limit ? limit : applied[k] < -limit ? -limit : applied[k];
  }
  const VAxes3 r = ABIL_EulerAxes(applied[0], applied[1], applied[2]);
  // The relative path reads the local axes again rather than using lc, so it picks up the rest
  // pose when UseDefault reset it above.
  if (mLook.relative)
    SetWorldAxes(s.look, ABIL_LookRelativeAxes(r, pc, s.look->NodeGetCoords(false).axes));
  else
    SetWorldAxes(s.look, ABIL_LegacyLookAxes(pc, lc, lr, r, pr));
  if (!mLook.affectChildren) RestoreChildren(s.look);
  return true;
}

}  // namespace TRV
