// Procedural node motion without stored animation: ABoneOscillatorTest ("Node
// Oscillator") swings a chain of nodes with sine waves, ABoneNoiseTest ("Node
// Noise") jitters every node the node filter selects with a fixed composite of
// sines and cosines. Angles are degrees in the parameters; the nodes turn by the
// Euler rotation of Abilities/AbilNodeTurn.h.
#pragma once

#include "Ent/Ability.h"

namespace TRV {

class ABoneOscillatorTest : public AAbility {
  TRV_DECLARE_CLASS(ABoneOscillatorTest, AClass)

 public:
  ABoneOscillatorTest() = default;

  // Reads the parameters; true.
  bool AbilityInit() override;
  // Turns the chain from "EndNode" up to and including "RootNode" (or the top of the
  // hierarchy) by sin(2 pi rate t / repeat) x limit per axis, each node by the same
  // rotation. False without entity, with a repeat of 0 or without the end node; with
  // "UseProcessBlend" a blend of 0 or less changes nothing and gives true.
  bool AbilityEval() override;

 private:
  float mRepeat = 100.0f;                 // frames per oscillation
  float mLimit[3] = {0, 0, 0};            // roll, pitch, yaw, radians
  float mRate[3] = {1, 1, 1};
  bool mUseProcessBlend = false;
};

class ABoneNoiseTest : public AAbility {
  TRV_DECLARE_CLASS(ABoneNoiseTest, AClass)

 public:
  ABoneNoiseTest() = default;

  // Reads the parameters; true.
  bool AbilityInit() override;
  // Turns every node that has a parent and a node-filter value above 0 by noise
  // angles of its own phase (node index i: 5i, 13i and 17i for roll, pitch, yaw),
  // weighted by the filter value and the process blend. False without entity or
  // when the process blend is not above 0.
  bool AbilityEval() override;

  // cos(a/101) sin(a/17) cos(a/2) sin(a) with a = 2 pi x (the divisions as the f32
  // factors 0.00990099 and 0.05882353).
  static float StaticNoise(float x);

 private:
  float mLimit[3] = {0, 0, 0};  // roll, pitch, yaw, radians
  float mRate[3] = {1, 1, 1};
};

}  // namespace TRV
