// The abilities that move one named node over time: ABoneRotator ("Node Rotator")
// spins it at rates given as frames per full turn, ABoneRotator2 ("Node Rotator 2")
// turns it from a start to an end orientation, ABoneTranslator ("Node Translator")
// shifts it from a start to an end offset. The last two follow a rate curve, the
// cubic through (0, 0) and (1, 1) with the slopes "StartRate" and "EndRate".
//
// Each AbilityEval looks the node up anew ("NodeName", letter case ignored) and
// works on the pose it has at that moment, so the abilities compose with those
// evaluated before them. No entity or no such node: false, nothing changes.
#pragma once

#include "Abilities/KeyCurve.h"
#include "Ent/Ability.h"

namespace TRV {

class ABoneRotator : public AAbility {
  TRV_DECLARE_CLASS(ABoneRotator, AClass)

 public:
  ABoneRotator() = default;

  // Reads the parameters; true.
  bool AbilityInit() override;
  // Turns the node by the angles rate x blend x local time (plus the offsets) about
  // z, x and y. Angles that come out non-finite (a duration or frame count too
  // small or not a number) leave the node alone: false.
  bool AbilityEval() override;

 private:
  float mFrameCount = 0.0f;              // frames of the duration ramp; 0: the end durations
  float mOffset[3] = {0, 0, 0};          // roll, pitch, yaw, radians
  float mDurationStart[3] = {0, 0, 0};   // frames per full turn; 0: no turn
  float mDurationEnd[3] = {0, 0, 0};
  bool mBlendOffset = false;             // the offset is weighted by the process blend too
};

class ABoneRotator2 : public AAbility {
  TRV_DECLARE_CLASS(ABoneRotator2, AClass)

 public:
  ABoneRotator2() = default;

  // Reads the parameters and sets the rate curve's two keys; true.
  bool AbilityInit() override;
  // Turns the node by the rotation the rate curve's value (held to [0, 1]) of the
  // way from the start to the end orientation. The process blend is not used. A
  // rotation that comes out non-finite leaves the node alone: false.
  bool AbilityEval() override;

 private:
  float mFrameCount = 0.0f;           // frames from start to end; 0: the end at once
  float mStart[3] = {0, 0, 0};        // roll, pitch, yaw, radians
  float mEnd[3] = {0, 0, 0};
  float mStartRate = 1.0f, mEndRate = 1.0f;
  CKeyCurve mRate;
};

class ABoneTranslator : public AAbility {
  TRV_DECLARE_CLASS(ABoneTranslator, AClass)

 public:
  ABoneTranslator() = default;

  // Reads the parameters and sets the rate curve's two keys; true.
  bool AbilityInit() override;
  // Adds the offset the rate curve's value of the way from the start to the end
  // position to the node's origin, in its parent's frame ("IsRelative") or in the
  // world.
  bool AbilityEval() override;

 private:
  float mFrameCount = 0.0f;
  float mStart[3] = {0, 0, 0};
  float mEnd[3] = {0, 0, 0};
  float mStartRate = 1.0f, mEndRate = 1.0f;
  bool mRelative = false;
  CKeyCurve mRate;
};

// The rate-curve fraction at local time `t` of a move of `frameCount` frames: t /
// frame count while t is below it, else 1 (so a frame count of 0 gives the end at
// once); the curve's value there held to [0, 1].
float ABIL_RateFraction(CKeyCurve& rate, float t, float frameCount);

}  // namespace TRV
