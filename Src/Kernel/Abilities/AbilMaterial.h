// Material abilities: they change the constant colour (and flags) of the entity's
// own material clones while their item runs; the model's materials stay untouched.
//
// AMaterialColorTest cycles the constant colour through the hue wheel over the
// script's length (times the rate) and makes texture stage 0 add it to the texture;
// at exit every material is white with the default stage operation.
// AMaterialAlphaFader fades the constant colour's alpha from opaque to invisible
// over FadeFrameCount frames (a negative count fades in); at exit every material
// gets the model's constant colour and flags back.
#pragma once

#include <cstdint>

#include "Ent/Ability.h"

namespace TRV {

class AMaterialColorTest : public AAbility {
  TRV_DECLARE_CLASS(AMaterialColorTest, AClass)

 public:
  // Operation word of stage 0 while the colour is applied: AddSigned2X of the
  // texture (selector 2) and the constant colour (selector 5).
  static constexpr uint32_t kStageColorOp = 0x00050209;

  AMaterialColorTest() = default;

  bool AbilityInit() override;
  bool AbilityEval() override;
  bool AbilityExit() override;

  // The colour (0x00RRGGBB) at `phase` = thread frame / script frames x rate: the
  // hue at fraction phase mod 1 of the wheel; black for a negative or non-finite
  // phase.
  static uint32_t ColorForPhase(double phase);

 private:
  float mRateMultiplier = 1.0f;
};

class AMaterialAlphaFader : public AAbility {
  TRV_DECLARE_CLASS(AMaterialAlphaFader, AClass)

 public:
  // Material flag forced on during the fade when UseNoDepthWrite is set.
  static constexpr uint32_t kNoDepthWrite = 0x10000;

  AMaterialAlphaFader() = default;

  bool AbilityInit() override;
  bool AbilityEval() override;
  bool AbilityExit() override;

  // The alpha byte at thread frame `frame` for a fade over `count` frames (0 gives
  // 0 at once); always 0 to 255.
  static uint32_t AlphaFor(float frame, float count);

 private:
  float mFadeFrameCount = 30.0f;
  bool mUseNoDepthWrite = false;
};

}  // namespace TRV
