/*
 * Two material abilities that rewrite the constant colour of each of the entity's own materials on
 * every evaluation. AMaterialColorTest derives a hue from the thread frame over the script's frame
 * count and sets stage 0's colour operation; AMaterialAlphaFader replaces only the alpha byte by a
 * linear fade over FadeFrameCount frames. Both read parameters once in AbilityInit and restore
 * materials in AbilityExit: the colour test to white with operation 0, the fader from the model's
 * matching material.
 */
#include "Abilities/AbilMaterial.h"

#include <cmath>

#include "Abilities/AbilParams.h"
#include "Orb/EntEntity.h"
#include "Orb/EntMaterial.h"

namespace TRV {

namespace {

// A channel value 0 ... 1 as a byte, truncated.
uint32_t ChannelByte(double v) {
  // The negated test sends NaN to 0 along with values at or below 0. Example: 0.5 gives 127.
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 255;
  return uint32_t(v * 255.0);
}

}  // namespace

TRV_IMPLEMENT_ABILITY(AMaterialColorTest)

void AMaterialColorTest::StaticClassInit() {
  sClass->AbilityClassSetNames("MaterialColorTest", "Material Color Warp");
  sClass->AbilityClassSetCategoryName("Material Abilities");
  sClass->AbilityClassSetDescription(
      "Experimental ability which performs a hue warping of the constant color of a material.");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "RateMultiplier", 1,
                        "Multiplies the script playrate by this amount to determine actual playrate"),
                    1.0f);
}

bool AMaterialColorTest::AbilityInit() {
  mRateMultiplier = ABIL_ParamFloat(this, "RateMultiplier", 1.0f);
  return true;
}

uint32_t AMaterialColorTest::ColorForPhase(double phase) {
  // Example: phase 1.25 gives h 1.5, sector 1 and f 0.5, so red falls to half and green is full:
  // 0x7FFF00.
  const double h = std::fmod(phase, 1.0) * 6.0;
  if (!(h >= 0.0) || !std::isfinite(h)) return 0;  // negative phases and nan: black
  const int sector = int(h);                        // 0 ... 6
  const double f = h - sector;
  double r = 0.0, g = 0.0, b = 0.0;
  // Each sector ramps one channel while another stays full, walking red, yellow, green, cyan,
  // blue, magenta and back to red.
  switch (sector) {
    case 0: r = 1; g = f; break;
    case 1: r = 1 - f; g = 1; break;
    case 2: g = 1; b = f; break;
    case 3: g = 1 - f; b = 1; break;
    case 4: r = f; b = 1; break;
    case 5: r = 1; b = 1 - f; break;
    default: r = 1; break;  // 6, reachable only by rounding
  }
  // Red fills bits 16 to 23, green 8 to 15 and blue 0 to 7; the top byte stays 0.
  return ChannelByte(r) << 16 | ChannelByte(g) << 8 | ChannelByte(b);
}

bool AMaterialColorTest::AbilityEval() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  IEntScriptThread* thread = AbilityGetThread();
  IEntScriptProcess* process = thread->EntScriptThreadGetProcess();
  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  // The rate scales the phase, so rate 2 runs the wheel twice over the script's length.
  const double frames = script ? double(script->EntScriptGetFrameCount()) : 0.0;
  // A script without length has no phase: black.
  const double phase = frames != 0.0 ? double(thread->EntScriptThreadGetFrame()) / frames * double(mRateMultiplier)
                                     : std::nan("");
  const uint32_t color = ColorForPhase(phase);
  for (uint32_t i = 0, n = entity->EntityGetMaterialCount(); i < n; ++i) {
    REntMaterial* material = entity->EntityGetMaterial(i, false);
    if (!material) continue;
    material->MaterialSetColor(ENT_MATERIAL_COLOR_CONSTANT, color);
    // Only stage 0 gets the operation; other stages are left as they are.
    if (IEntMaterialStage* stage = material->MaterialGetStage(0)) stage->StageSetColorOp(kStageColorOp);
  }
  return true;
}

bool AMaterialColorTest::AbilityExit() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  for (uint32_t i = 0, n = entity->EntityGetMaterialCount(); i < n; ++i) {
    REntMaterial* material = entity->EntityGetMaterial(i, false);
    if (!material) continue;
    material->MaterialSetColor(ENT_MATERIAL_COLOR_CONSTANT, 0x00FFFFFF);
    if (IEntMaterialStage* stage = material->MaterialGetStage(0)) stage->StageSetColorOp(0);
  }
  return true;
}

TRV_IMPLEMENT_ABILITY(AMaterialAlphaFader)

void AMaterialAlphaFader::StaticClassInit() {
  sClass->AbilityClassSetNames("MaterialAlphaFader", "Material Alpha Fader");
  sClass->AbilityClassSetCategoryName("Material Abilities");
  sClass->AbilityClassSetDescription("Fades the constant color alpha value of an entity's materials over time");
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat("FadeFrameCount", 1, "Number of frames to fade alpha from opaque to invisible"),
      30.0f);
  ABIL_DefaultInt(
      sClass->AbilityClassAddParamBoolean("UseNoDepthWrite", 1, "Force no-depth-write material flag on during the fade"),
      0);
}

bool AMaterialAlphaFader::AbilityInit() {
  mFadeFrameCount = ABIL_ParamFloat(this, "FadeFrameCount", 30.0f);
  mUseNoDepthWrite = ABIL_ParamInt(this, "UseNoDepthWrite", 0) != 0;
  return true;
}

uint32_t AMaterialAlphaFader::AlphaFor(float frame, float count) {
  double a;
  // A positive count fades out: frame 15 of 30 gives a 0.5 and alpha 127. A negative count fades
  // in: frame 15 of -30 also gives 0.5, and frame 30 gives a 0, alpha 255.
  if (count > 0.0f)
    a = std::fmin(double(frame) / double(count), 1.0);
  else if (count < 0.0f)
    a = std::fmax(double(frame) / double(count) + 1.0, 0.0);
  else
    a = 1.0;  // no fade length: invisible at once
  return ChannelByte(1.0 - a);
}

bool AMaterialAlphaFader::AbilityEval() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  const uint32_t alpha = AlphaFor(AbilityGetThread()->EntScriptThreadGetFrame(), mFadeFrameCount);
  for (uint32_t i = 0, n = entity->EntityGetMaterialCount(); i < n; ++i) {
    REntMaterial* material = entity->EntityGetMaterial(i, false);
    if (!material) continue;
    const uint32_t color = material->MaterialGetColor(ENT_MATERIAL_COLOR_CONSTANT);
    // The colour bits are kept and only the top byte is replaced, so colour set by other abilities
    // survives the fade.
    material->MaterialSetColor(ENT_MATERIAL_COLOR_CONSTANT, (color & 0x00FFFFFFu) | alpha << 24);
    // The flag is only ever added here; AbilityExit restores the model's flags.
    if (mUseNoDepthWrite) material->MaterialSetFlags(material->MaterialGetFlags() | kNoDepthWrite);
  }
  return true;
}

bool AMaterialAlphaFader::AbilityExit() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  for (uint32_t i = 0, n = entity->EntityGetMaterialCount(); i < n; ++i) {
    REntMaterial* own = entity->EntityGetMaterial(i, false);
    REntMaterial* model = entity->EntityGetMaterial(i, true);
    // Without both materials there is nothing to restore from, so that material keeps its faded
    // state.
    if (!own || !model) continue;
    own->MaterialSetColor(ENT_MATERIAL_COLOR_CONSTANT, model->MaterialGetColor(ENT_MATERIAL_COLOR_CONSTANT));
    own->MaterialSetFlags(model->MaterialGetFlags());
  }
  return true;
}

}  // namespace TRV
