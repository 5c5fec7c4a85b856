/*
 * Turns entity nodes by Euler angles computed from time alone. The oscillator walks parent links
 * from an end node and turns each node of the chain by one sine-driven rotation. The noise ability
 * turns every filtered node by angles taken from a product of waves, with a phase that depends on
 * the node's index. Both classes register and read their per-axis limits and rates through the
 * shared helpers below, so the parameter names agree.
 */
#include "Abilities/AbilBoneMotion.h"

#include <cmath>

#include "Abilities/AbilNodeTurn.h"
#include "Abilities/AbilParams.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

namespace {

// Registers the per-axis limits (degrees, defaults 0, 5 and 5 for roll, pitch and yaw) and the
// rate multipliers (default 1) under the names that ReadAngleParams reads back.
void AddAngleParams(AClass* cls, const char* limitText, const char* rateText) {
  ABIL_DefaultTriple(cls->AbilityClassAddParamFloat("AngleDegreeLimits", 3, limitText), 0.0f, 5.0f, 5.0f, nullptr,
                     nullptr, nullptr);
  ABIL_DefaultTriple(cls->AbilityClassAddParamFloat("AngleRateMultipliers", 3, rateText), 1.0f, 1.0f, 1.0f, nullptr,
                     nullptr, nullptr);
}

void ReadAngleParams(AAbility* ability, float limit[3], float rate[3]) {
  ABIL_ParamTriple(ability, "AngleDegreeLimits", limit);
  // Limits are stored in radians; rates stay plain multipliers.
  for (uint32_t k = 0; k < 3; ++k) limit[k] = VEC_DegToRad(limit[k]);
  ABIL_ParamTriple(ability, "AngleRateMultipliers", rate);
}

}  // namespace

// ---- ABoneOscillatorTest --------------------------------------------------------------

TRV_IMPLEMENT_ABILITY(ABoneOscillatorTest)

void ABoneOscillatorTest::StaticClassInit() {
  sClass->AbilityClassSetNames("BoneOscillatorTest", "Node Oscillator");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Oscillates a node's rotation over time, using a sine wave pattern\n"
      "with roll/pitch/yaw angles.");
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat("RepeatFrameCount", 1, "Number of frames it takes for the oscillation to repeat"),
      100.0f);
  AddAngleParams(sClass, "Maximum angle to oscillate roll/pitch/yaw by, in degrees",
                 "Amount to multiply the rate of roll/pitch/yaw oscillation by");
  ABIL_DefaultText(sClass->AbilityClassAddParamString("EndNode", 1, "Name of end node of oscillator chain"), "");
  ABIL_DefaultText(
      sClass->AbilityClassAddParamString("RootNode", 1,
                                         "Name of root node beyond which to stop oscillating; uses hierarchy root if empty"),
      "");
  ABIL_DefaultInt(sClass->AbilityClassAddParamBoolean(
                      "UseProcessBlend", 1,
                      "Whether or not to factor in the process blending value.\n"
                      "For backward compatibility, the default is false (do not use blending)."),
                  0);
}

bool ABoneOscillatorTest::AbilityInit() {
  mRepeat = ABIL_ParamFloat(this, "RepeatFrameCount", 100.0f);
  ReadAngleParams(this, mLimit, mRate);
  mUseProcessBlend = ABIL_ParamInt(this, "UseProcessBlend", 0) != 0;
  return true;
}

bool ABoneOscillatorTest::AbilityEval() {
  // A repeat of 0 would divide the phase by zero, so evaluation stops with false before any node
  // is touched.
  if (!AbilityGetEntity() || mRepeat == 0.0f) return false;
  float b = 1.0f;
  if (mUseProcessBlend) {
    b = ABIL_ProcessBlend(this);
    // This test also catches a NaN blend.
    if (!(b > 0.0f)) return true;
  }
  REntNode* node = ABIL_ParamNode(this, "EndNode");
  if (!node) return false;
  REntNode* root = ABIL_ParamNode(this, "RootNode");
  const float t = ABIL_LocalTime(this);
  float angle[3];
  // Example: rate 1, repeat 100 and t = 25 give sin(pi / 2) = 1, the full limit; at t = 50 the
  // angle is back to 0.
  for (uint32_t k = 0; k < 3; ++k) angle[k] = std::sin(2.0f * VEC_PI * mRate[k] * t / mRepeat) * mLimit[k] * b;
  const VAxes3 m = ABIL_EulerAxes(angle[0], angle[1], angle[2]);
  // The same turn for every node of the chain, so the bend adds up towards the end.
  for (; node; node = ABIL_NodeParent(node)) {
    ABIL_TurnNode(node, m);
    // The root is turned too before the walk stops. With no root, or a root that is not on the
    // chain, the walk runs up to the node without a parent.
    if (node == root) break;
  }
  return true;
}

// ---- ABoneNoiseTest -------------------------------------------------------------------

TRV_IMPLEMENT_ABILITY(ABoneNoiseTest)

void ABoneNoiseTest::StaticClassInit() {
  sClass->AbilityClassSetNames("BoneNoiseTest", "Node Noise");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Experimental ability for performing function-composition-based rotation noise.\n"
      "Uses current Node Filter state to determine which nodes to apply noise to.\n");
  AddAngleParams(sClass, "Maximum angle to manipulate roll/pitch/yaw by, in degrees",
                 "Amount to multiply the rate of roll/pitch/yaw manipulation by");
}

float ABoneNoiseTest::StaticNoise(float x) {
  // Each factor lies in [-1, 1], so the product does too, and an angle never exceeds its limit
  // times the weight.
  const float a = 2.0f * VEC_PI * x;
  return std::cos(a * 0.00990099f) * std::sin(a * 0.05882353f) * std::cos(a * 0.5f) * std::sin(a);
}

bool ABoneNoiseTest::AbilityInit() {
  ReadAngleParams(this, mLimit, mRate);
  return true;
}

bool ABoneNoiseTest::AbilityEval() {
  REntEntity* entity = AbilityGetEntity();
  const float pb = ABIL_ProcessBlend(this);
  // Unlike the oscillator, a process blend of 0 or less returns false here.
  if (!entity || !(pb > 0.0f)) return false;
  const float tau = ABIL_LocalTime(this) * 0.033333335f;  // seconds at 30 frames per second
  for (uint32_t i = 0, n = entity->EntityGetNodeCount(); i < n; ++i) {
    REntNode* node = entity->EntityGetNode(i, false);
    // The root never moves.
    if (!node || !ABIL_NodeParent(node)) continue;
    const float filter = node->NodeGetBlend();
    if (!(filter > 0.0f)) continue;
    const float f = filter * pb;
    const float k = float(i);
    // Example for node 3: roll reads the noise at (15 + tau) x rate, pitch at (39 + tau) x rate
    // and yaw at (51 + tau) x rate, so neighbouring nodes move out of step.
    const float roll = StaticNoise((5.0f * k + tau) * mRate[0]) * mLimit[0] * f;
    const float pitch = StaticNoise((13.0f * k + tau) * mRate[1]) * mLimit[1] * f;
    const float yaw = StaticNoise((17.0f * k + tau) * mRate[2]) * mLimit[2] * f;
    ABIL_TurnNode(node, ABIL_EulerAxes(roll, pitch, yaw));
  }
  return true;
}

}  // namespace TRV
