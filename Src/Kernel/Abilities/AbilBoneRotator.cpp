/*
 * Drives one node's rotation or position as a function of local time. The rotator derives its
 * angles from per-axis durations (frames per full turn), which may ramp from a start value to an
 * end value. The second rotator and the translator map time through a two-key rate curve, built by
 * SetRateKeys in AbilityInit and sampled by ABIL_RateFraction, and then interpolate between a
 * start and an end. Angles are read in degrees and converted to radians once, at initialisation.
 */
#include "Abilities/AbilBoneRotator.h"

#include <cmath>

#include "Abilities/AbilNodeTurn.h"
#include "Abilities/AbilParams.h"
#include "Abilities/AbilRotation.h"
#include "Orb/EntNode.h"

namespace TRV {

namespace {

// Converts in place; it is called once per triple at initialisation, so evaluations work in
// radians.
void ToRadians(float v[3]) {
  for (uint32_t i = 0; i < 3; ++i) v[i] = VEC_DegToRad(v[i]);
}

void SetRateKeys(CKeyCurve& rate, float startRate, float endRate) {
  // Clearing first keeps a repeated initialisation from adding keys to those already there.
  rate.Clear();
  // Keys at (0, 0) and (1, 1) with the given slopes; with both slopes 1, the cubic through them is
  // the line v = s.
  rate.AddKey(0.0f, 0.0f, startRate);
  rate.AddKey(1.0f, 1.0f, endRate);
}

void AddRateParams(AClass* cls, const char* what) {
  // The descriptions are formatted per ability with `what`, while the parameter names stay the
  // same for both users and match the reads in their AbilityInit.
  CDatString start, end;
  start.Setf("Slope of %s rate curve at start", what);
  end.Setf("Slope of %s rate curve at end", what);
  ABIL_DefaultFloat(cls->AbilityClassAddParamFloat("StartRate", 1, *start), 1.0f);
  ABIL_DefaultFloat(cls->AbilityClassAddParamFloat("EndRate", 1, *end), 1.0f);
  ABIL_DefaultFloat(cls->AbilityClassAddParamFloat(
                        "FrameCount", 1, "Number of frames between start and end; zero jumps to end immediately"),
                    0.0f);
}

}  // namespace

float ABIL_RateFraction(CKeyCurve& rate, float t, float frameCount) {
  // Example: 20 frames at t = 5 give s = 0.25, and with both slopes 1 the fraction is 0.25. The
  // clamp holds any overshoot of the curve to [0, 1].
  const float s = t < frameCount ? t / frameCount : 1.0f;
  const float v = rate.Eval(s);
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// ---- ABoneRotator -------------------------------------------------------------------

TRV_IMPLEMENT_ABILITY(ABoneRotator)

void ABoneRotator::StaticClassInit() {
  sClass->AbilityClassSetNames("BoneRotator", "Node Rotator");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Rotates a node (and its children) over time, with the rotation rate\n"
      "itself being adjustable over time.\n\n"
      "Durations are number of frames it takes to rotate the roll/pitch/yaw\n"
      "angle by a full 360 degrees (lower number means faster rotation rate).\n"
      "Positive values rotate the angle counterclockwise using Duration.\n"
      "Negative values rotate the angle clockwise using -Duration.\n"
      "Zero values indicate axes that should not be rotated.");
  ABIL_DefaultText(sClass->AbilityClassAddParamString("NodeName", 1, "Name of the node that should be rotated"), "");
  ABIL_DefaultTriple(
      sClass->AbilityClassAddParamFloat(
          "RotationOffset", 3, "Rotation offset roll/pitch/yaw angles in degrees, added to the rate-computed angle"),
      0, 0, 0, "Roll", "Pitch", "Yaw");
  ABIL_DefaultTriple(sClass->AbilityClassAddParamFloat("DurationStart", 3, "Starting roll/pitch/yaw rotation duration"),
                     0, 0, 0, "Roll", "Pitch", "Yaw");
  ABIL_DefaultTriple(sClass->AbilityClassAddParamFloat("DurationEnd", 3, "Ending roll/pitch/yaw rotation duration"), 0,
                     0, 0, "Roll", "Pitch", "Yaw");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "FrameCount", 1, "Number of frames between start and end; zero means use DurationEnd instantly"),
                    0.0f);
  ABIL_DefaultInt(sClass->AbilityClassAddParamBoolean(
                      "BlendRotationOffset", 1,
                      "Whether or not to factor in the process blending value in the initial rotation offset.\n"
                      "For backward compatibility, the default is false (do not use blending)."),
                  0);
}

bool ABoneRotator::AbilityInit() {
  ABIL_ParamTriple(this, "RotationOffset", mOffset);
  ToRadians(mOffset);
  ABIL_ParamTriple(this, "DurationStart", mDurationStart);
  ABIL_ParamTriple(this, "DurationEnd", mDurationEnd);
  mFrameCount = ABIL_ParamFloat(this, "FrameCount", 0.0f);
  mBlendOffset = ABIL_ParamInt(this, "BlendRotationOffset", 0) != 0;
  return true;
}

bool ABoneRotator::AbilityEval() {
  REntNode* node = ABIL_ParamNode(this, "NodeName");
  if (!node) return false;
  const float t = ABIL_LocalTime(this);
  const float b = ABIL_ProcessBlend(this);
  // The duration ramp repeats every frame-count frames.
  float s = 1.0f;
  // Example: 50 frames at t = 120 give 2.4, so s = 0.4 and the durations are 40% of the way from
  // start to end, starting over every 50 frames.
  if (mFrameCount > 0.0f) s = float(std::fmod(double(t / mFrameCount), 1.0));
  float angle[3];
  for (uint32_t k = 0; k < 3; ++k) {
    // Without a frame count, the end durations apply throughout.
    const float d = mFrameCount > 0.0f ? mDurationStart[k] * (1.0f - s) + mDurationEnd[k] * s : mDurationEnd[k];
    // The angle is 2 pi / d per frame, times the elapsed frames and the blend. d = 120 at t = 30
    // with blend 1 gives pi / 2, a quarter turn; a negative d turns the other way, and 0 leaves
    // the axis still.
    angle[k] = d == 0.0f ? 0.0f : 2.0f * (VEC_PI / d) * b * t;
    // The offset is added after the time-based angle and is weighted by the blend only with
    // BlendRotationOffset.
    angle[k] += mBlendOffset ? mOffset[k] * b : mOffset[k];
  }
  const VAxes3 m = ABIL_EulerAxes(angle[0], angle[1], angle[2]);
  // A very small duration can push the angles to infinity or NaN; such a matrix is rejected before
  // it reaches the node.
  if (!ABIL_AxesAreFinite(m)) return false;
  ABIL_TurnNode(node, m);
  return true;
}

// ---- ABoneRotator2 ------------------------------------------------------------------

TRV_IMPLEMENT_ABILITY(ABoneRotator2)

void ABoneRotator2::StaticClassInit() {
  sClass->AbilityClassSetNames("BoneRotator2", "Node Rotator 2");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Rotates a node (and its children) over time, based on a starting angle\n"
      "and ending angle.  The rate itself can be adjusted by specifying the starting\n"
      "and ending rates, which affect the slope of the interpolation curve over time.\n\n"
      "This ability is only useful for gradual rotations that require a specific starting\n"
      "and ending angle, with no wraparound.  For performing rotations that should wrap and/or\n"
      "don't have specific ending angles, a different Ability should be used.");
  ABIL_DefaultText(sClass->AbilityClassAddParamString("NodeName", 1, "Name of the node that should be rotated"), "");
  ABIL_DefaultTriple(sClass->AbilityClassAddParamFloat("StartRotation", 3, "Start rotation roll/pitch/yaw angles in degrees"),
                     0, 0, 0, "Roll", "Pitch", "Yaw");
  ABIL_DefaultTriple(sClass->AbilityClassAddParamFloat("EndRotation", 3, "End rotation roll/pitch/yaw angles in degrees"),
                     0, 0, 0, "Roll", "Pitch", "Yaw");
  AddRateParams(sClass, "rotation");
}

bool ABoneRotator2::AbilityInit() {
  ABIL_ParamTriple(this, "StartRotation", mStart);
  ToRadians(mStart);
  ABIL_ParamTriple(this, "EndRotation", mEnd);
  ToRadians(mEnd);
  mStartRate = ABIL_ParamFloat(this, "StartRate", 1.0f);
  mEndRate = ABIL_ParamFloat(this, "EndRate", 1.0f);
  mFrameCount = ABIL_ParamFloat(this, "FrameCount", 0.0f);
  SetRateKeys(mRate, mStartRate, mEndRate);
  return true;
}

bool ABoneRotator2::AbilityEval() {
  REntNode* node = ABIL_ParamNode(this, "NodeName");
  if (!node) return false;
  const float v = ABIL_RateFraction(mRate, ABIL_LocalTime(this), mFrameCount);
  // The turn goes between the two fixed orientations at fraction v, so it never goes past the end
  // orientation.
  const VAxes3 m = ABIL_InterpolateAxes(ABIL_EulerAxes(mStart[0], mStart[1], mStart[2]),
                                        ABIL_EulerAxes(mEnd[0], mEnd[1], mEnd[2]), v);
  if (!ABIL_AxesAreFinite(m)) return false;
  ABIL_TurnNode(node, m);
  return true;
}

// ---- ABoneTranslator ----------------------------------------------------------------

TRV_IMPLEMENT_ABILITY(ABoneTranslator)

void ABoneTranslator::StaticClassInit() {
  sClass->AbilityClassSetNames("BoneTranslator", "Node Translator");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Translates a node (and its children) over time, based on a starting position\n"
      "and ending position.  The rate itself can be adjusted by specifying the starting\n"
      "and ending rates, which affect the slope of the interpolation curve over time.");
  ABIL_DefaultText(sClass->AbilityClassAddParamString("NodeName", 1, "Name of the node that should be translated"), "");
  ABIL_DefaultTriple(sClass->AbilityClassAddParamFloat("StartPosition", 3, "Starting XYZ point position"), 0, 0, 0, "X",
                     "Y", "Z");
  ABIL_DefaultTriple(sClass->AbilityClassAddParamFloat("EndPosition", 3, "Ending XYZ point position"), 0, 0, 0, "X", "Y",
                     "Z");
  AddRateParams(sClass, "translation");
  ABIL_DefaultInt(
      sClass->AbilityClassAddParamBoolean("IsRelative", 1,
                                          "True if position is relative to parent node, false if position is in world space"),
      0);
}

bool ABoneTranslator::AbilityInit() {
  ABIL_ParamTriple(this, "StartPosition", mStart);
  ABIL_ParamTriple(this, "EndPosition", mEnd);
  mStartRate = ABIL_ParamFloat(this, "StartRate", 1.0f);
  mEndRate = ABIL_ParamFloat(this, "EndRate", 1.0f);
  mFrameCount = ABIL_ParamFloat(this, "FrameCount", 0.0f);
  mRelative = ABIL_ParamInt(this, "IsRelative", 0) != 0;
  SetRateKeys(mRate, mStartRate, mEndRate);
  return true;
}

bool ABoneTranslator::AbilityEval() {
  REntNode* node = ABIL_ParamNode(this, "NodeName");
  if (!node) return false;
  const float v = ABIL_RateFraction(mRate, ABIL_LocalTime(this), mFrameCount);
  // An argument of true reads and writes world coordinates; IsRelative switches to the
  // parent-relative pose, and the same choice is used for the write.
  VCoords3 c = node->NodeGetCoords(!mRelative);
  // The interpolated offset is added to the current origin on each evaluation rather than
  // replacing it: start (0, 0, 0), end (4, 0, 0) and v = 0.25 add (1, 0, 0).
  c.origin += VVec3(mStart[0], mStart[1], mStart[2]) * (1.0f - v) + VVec3(mEnd[0], mEnd[1], mEnd[2]) * v;
  node->NodeSetCoords(c, !mRelative);
  return true;
}

}  // namespace TRV
