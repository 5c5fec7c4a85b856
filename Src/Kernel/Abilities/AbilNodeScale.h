// ANodeScale ("Node Scaler"): scales the nodes named in "NodeNames" between two
// factors over a repeating ramp; at exit the listed nodes end at unit scale.
// ANodeGravity ("Node Gravity Well"): pulls every node that has a parent towards
// the world origin of the node named in "GravityNode".
#pragma once

#include <cstdint>

#include "Ent/Ability.h"

namespace TRV {

class ANodeScale : public AAbility {
  TRV_DECLARE_CLASS(ANodeScale, AClass)

 public:
  ANodeScale() = default;

  bool AbilityInit() override;
  // s = ScaleEnd without a positive frame count, else the ramp from ScaleStart to
  // ScaleEnd at fmod(thread frame / frame count, 1); weighted by the process blend
  // when UseProcessBlend is set (a blend of 0 or less changes nothing).
  bool AbilityEval() override;
  // ApplyScale(1, 1). Reading the parameters here is safe: edits of a script end
  // its running abilities before they change any item.
  bool AbilityExit() override;

  // Sets the scale of every node named in "NodeNames" (names in any case) to `scale`
  // (blend 1 or more), or to (1 - blend) x its current x scale + blend x scale.
  // False without entity or without names.
  bool ApplyScale(float scale, float blend);

 private:
  float mScaleStart = 1.0f;
  float mScaleEnd = 1.0f;
  float mFrameCount = 0.0f;
  bool mUseProcessBlend = false;
};

class ANodeGravity : public AAbility {
  TRV_DECLARE_CLASS(ANodeGravity, AClass)

 public:
  ANodeGravity() = default;

  bool AbilityInit() override;
  // A node at distance r (0.001 <= r <= radius) from the gravity node moves
  // strength x (radius / r)^2 - strength towards it, at most r; false without
  // entity or gravity node.
  bool AbilityEval() override;

 private:
  float mRadius = 100.0f;
  float mStrength = 10.0f;
};

}  // namespace TRV
