/*
 * Implements the material record and its texture stages. Each setter stores its value straight
 * into a field and reports success, except the colour setter, which checks the slot. Each getter
 * reads the field back. The flag, blend, colour, shader and stage accessors all work on level 0.
 * The constructor adds one default level, so mLevels[0] exists from construction on. MaterialClone
 * builds a new material and copies every field and every level into it.
 */
#include "Orb/OrbMaterialsMat.h"

#include "Orb/EntEntity.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(ROrbMaterialsMat, REntMaterial, RClass)

// --- CStage ------------------------------------------------------------------

bool ROrbMaterialsMat::CStage::StageSetTextureName(const char* name) {
  textureName = name;
  return true;
}

const char* ROrbMaterialsMat::CStage::StageGetTextureName() { return *textureName; }

bool ROrbMaterialsMat::CStage::StageSetFlags(uint32_t value) {
  flags = value;
  return true;
}

uint32_t ROrbMaterialsMat::CStage::StageGetFlags() { return flags; }

bool ROrbMaterialsMat::CStage::StageSetColorOp(uint32_t op) {
  colorOp = op;
  return true;
}

uint32_t ROrbMaterialsMat::CStage::StageGetColorOp() { return colorOp; }

bool ROrbMaterialsMat::CStage::StageSetAlphaOp(uint32_t op) {
  alphaOp = op;
  return true;
}

uint32_t ROrbMaterialsMat::CStage::StageGetAlphaOp() { return alphaOp; }

// No range check is made here, so any byte is stored as the index or the mode.
bool ROrbMaterialsMat::CStage::StageSetTexCoordSource(uint8_t source, uint8_t mode) {
  texCoordIndex = source;
  texCoordGen = mode;
  return true;
}

bool ROrbMaterialsMat::CStage::StageGetTexCoordSource(uint8_t& source, uint8_t& mode) {
  source = texCoordIndex;
  mode = texCoordGen;
  return true;
}

// --- CLevel ------------------------------------------------------------------

ROrbMaterialsMat::CLevel::CLevel() {
  // Diffuse starts as opaque white. The loop starts at 1, so it leaves slot 0 as set above and
  // makes every later slot opaque black.
  colors[ENT_MATERIAL_COLOR_DIFFUSE] = 0xFFFFFFFFu;
  for (uint32_t i = 1; i < kColorCount; ++i) colors[i] = 0xFF000000u;
  // The first stage is the one a plain textured material uses.
  stages[0].flags = 0;
  // Stage 0 is enabled (flags 0) and both of its operation words are 0. Stages 1 to 7 keep the
  // CStage defaults: disabled, with operation words 0x00010101.
  stages[0].colorOp = 0;
  stages[0].alphaOp = 0;
}

// --- ROrbMaterialsMat --------------------------------------------------------

ROrbMaterialsMat::ROrbMaterialsMat() : mIndex(0), mExtra(0), mPriority(0) { mLevels.Add(1); }

ROrbMaterialsMat::~ROrbMaterialsMat() = default;

bool ROrbMaterialsMat::MaterialSetEntity(REntEntity* entity) {
  mEntity.Set(entity);
  return true;
}

// ObjCast yields null when the reference holds no object or holds one of another class.
REntEntity* ROrbMaterialsMat::MaterialGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

bool ROrbMaterialsMat::MaterialSetIndex(uint32_t index) {
  mIndex = index;
  return true;
}

uint32_t ROrbMaterialsMat::MaterialGetIndex() { return mIndex; }

bool ROrbMaterialsMat::MaterialSetName(const char* name) {
  mName = name;
  return true;
}

const char* ROrbMaterialsMat::MaterialGetName() { return *mName; }

bool ROrbMaterialsMat::MaterialSetFlags(uint32_t flags) {
  // Only level 0's flags are written. Any further levels keep the flags the materials data gave
  // them.
  mLevels[0].flags = flags;
  return true;
}

uint32_t ROrbMaterialsMat::MaterialGetFlags() { return mLevels[0].flags; }

bool ROrbMaterialsMat::MaterialSetPriority(uint8_t priority) {
  mPriority = priority;
  return true;
}

uint8_t ROrbMaterialsMat::MaterialGetPriority() { return mPriority; }

bool ROrbMaterialsMat::MaterialSetBlend(EEntMaterialBlend src, EEntMaterialBlend dst) {
  // Each code is narrowed to 16 bits, and the getters widen it back, so a code that fits in 16
  // bits comes back unchanged.
  mLevels[0].srcBlend = uint16_t(src);
  mLevels[0].dstBlend = uint16_t(dst);
  return true;
}

EEntMaterialBlend ROrbMaterialsMat::MaterialGetSrcBlend() { return EEntMaterialBlend(mLevels[0].srcBlend); }

EEntMaterialBlend ROrbMaterialsMat::MaterialGetDstBlend() { return EEntMaterialBlend(mLevels[0].dstBlend); }

bool ROrbMaterialsMat::MaterialSetColor(EEntMaterialColor slot, uint32_t color) {
  // With five slots, slot 5 returns false and leaves every colour unchanged. The getter answers 0
  // for the same slot.
  if (uint32_t(slot) >= kColorCount) return false;
  mLevels[0].colors[slot] = color;
  return true;
}

uint32_t ROrbMaterialsMat::MaterialGetColor(EEntMaterialColor slot) {
  return uint32_t(slot) < kColorCount ? mLevels[0].colors[slot] : 0;
}

bool ROrbMaterialsMat::MaterialSetVertexShaderName(const char* name) {
  mLevels[0].vertexShaderName = name;
  return true;
}

const char* ROrbMaterialsMat::MaterialGetVertexShaderName() { return *mLevels[0].vertexShaderName; }

bool ROrbMaterialsMat::MaterialSetPixelShaderName(const char* name) {
  mLevels[0].pixelShaderName = name;
  return true;
}

const char* ROrbMaterialsMat::MaterialGetPixelShaderName() { return *mLevels[0].pixelShaderName; }

uint32_t ROrbMaterialsMat::MaterialGetStageCount() { return kStageCount; }

IEntMaterialStage* ROrbMaterialsMat::MaterialGetStage(uint32_t index) {
  // The result points into level 0's stage array, so it must not be kept across anything that adds
  // levels.
  return index < kStageCount ? &mLevels[0].stages[index] : nullptr;
}

REntMaterial* ROrbMaterialsMat::MaterialClone() {
  ROrbMaterialsMat* clone = new ROrbMaterialsMat();
  // The clone takes its own reference to the same entity. Assigning mLevels copies each CLevel,
  // and their shared strings are copied by count.
  clone->mEntity.Set(mEntity.GetObject());
  clone->mIndex = mIndex;
  clone->mName = mName;
  clone->mExtra = mExtra;
  clone->mPriority = mPriority;
  clone->mLevels = mLevels;
  return clone;
}

}  // namespace TRV
