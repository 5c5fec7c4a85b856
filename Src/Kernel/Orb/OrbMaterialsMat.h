// ROrbMaterialsMat: one material of a model, the one implementation of the entity
// material.
//
// A materials object's data holds its materials; the entity runtime gives every
// entity its own copies through MaterialClone, and the renderer and the material
// abilities read and change them through REntMaterial and IEntMaterialStage.
//
// A material keeps one settings record (CLevel) per level of detail, at least one:
// render flags, blend factors, five colours, shader names and eight texture stages.
// Every REntMaterial operation works on level 0; the materials data fills the
// further levels from the file, writing their fields directly. The meaning of the
// flag bits and of the blend, operation and argument codes is given with the
// materials data (Orb/OrbMaterials.h).
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Orb/EntMaterial.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class ROrbMaterialsMat : public REntMaterial {
  TRV_DECLARE_CLASS(ROrbMaterialsMat, RClass)

 public:
  static constexpr uint32_t kStageCount = 8;
  static constexpr uint32_t kColorCount = ENT_MATERIAL_COLOR_COUNT;

  // One texture stage. A stage as constructed is disabled (flags 1) with both
  // operation words 0x00010101 ("Disable", "Current", "Current"); copies carry
  // every field, the texture name counted once more.
  class CStage : public IEntMaterialStage {
   public:
    CStage() = default;
    CStage(const CStage&) = default;
    CStage& operator=(const CStage&) = default;
    virtual ~CStage() = default;

    bool StageSetTextureName(const char* name) override;
    const char* StageGetTextureName() override;
    bool StageSetFlags(uint32_t value) override;
    uint32_t StageGetFlags() override;
    bool StageSetColorOp(uint32_t op) override;
    uint32_t StageGetColorOp() override;
    bool StageSetAlphaOp(uint32_t op) override;
    uint32_t StageGetAlphaOp() override;
    bool StageSetTexCoordSource(uint8_t source, uint8_t mode) override;
    bool StageGetTexCoordSource(uint8_t& source, uint8_t& mode) override;

    uint32_t flags = 1;             // bit 0 disabled, bit 1 no smooth filtering; others kept
    COrbRefString textureName;
    uint32_t colorOp = 0x00010101;  // operation in byte 0, argument 1 in byte 1, argument 2 in byte 2
    uint32_t alphaOp = 0x00010101;
    uint8_t texCoordIndex = 0;      // the stage whose texture coordinates are read, 0 to 7
    uint8_t texCoordGen = 0;        // texture-coordinate generation mode, 0 none
  };

  // One level's settings. A level as constructed has flags 0, source blend "One",
  // destination blend "Zero", diffuse 0xFFFFFFFF and the other colours 0xFF000000,
  // no shader names, stage 0 enabled with both operation words 0 ("Default") and
  // stages 1 to 7 as a stage is constructed.
  class CLevel {
   public:
    CLevel();
    CLevel(const CLevel&) = default;
    CLevel& operator=(const CLevel&) = default;
    ~CLevel() = default;

    uint32_t flags = 0;           // 0x1 two-sided, 0x4 alpha blending, 0x10000 no depth write; others kept
    uint16_t srcBlend = ENT_MATERIAL_BLEND_ONE;   // EEntMaterialBlend code
    uint16_t dstBlend = ENT_MATERIAL_BLEND_ZERO;
    uint32_t colors[kColorCount];  // 0xAARRGGBB, by EEntMaterialColor
    COrbRefString vertexShaderName;
    COrbRefString pixelShaderName;
    CStage stages[kStageCount];
  };

  // No entity, index 0, no name, extra 0, priority 0 and one default level.
  ROrbMaterialsMat();
  // Releases the levels' and its own shared strings and the entity reference.
  ~ROrbMaterialsMat() override;
  ROrbMaterialsMat(const ROrbMaterialsMat&) = delete;
  ROrbMaterialsMat& operator=(const ROrbMaterialsMat&) = delete;

  // Every setter returns true except MaterialSetColor for a slot beyond 4.
  bool MaterialSetEntity(REntEntity* entity) override;
  // Null when there is none or it has been destroyed.
  REntEntity* MaterialGetEntity() override;
  bool MaterialSetIndex(uint32_t index) override;
  uint32_t MaterialGetIndex() override;
  // Interned; null or "" gives the empty name.
  bool MaterialSetName(const char* name) override;
  // "" when the material has no name.
  const char* MaterialGetName() override;
  bool MaterialSetFlags(uint32_t flags) override;
  uint32_t MaterialGetFlags() override;
  bool MaterialSetPriority(uint8_t priority) override;
  uint8_t MaterialGetPriority() override;
  // Each code is stored in 16 bits, the inverse bit 0x8000 included.
  bool MaterialSetBlend(EEntMaterialBlend src, EEntMaterialBlend dst) override;
  EEntMaterialBlend MaterialGetSrcBlend() override;
  EEntMaterialBlend MaterialGetDstBlend() override;
  // False (nothing stored) for a slot beyond 4.
  bool MaterialSetColor(EEntMaterialColor slot, uint32_t color) override;
  // 0 for a slot beyond 4.
  uint32_t MaterialGetColor(EEntMaterialColor slot) override;
  bool MaterialSetVertexShaderName(const char* name) override;
  const char* MaterialGetVertexShaderName() override;
  bool MaterialSetPixelShaderName(const char* name) override;
  const char* MaterialGetPixelShaderName() override;
  // Always 8.
  uint32_t MaterialGetStageCount() override;
  // Level 0's stage `index`; null for 8 and beyond. Valid until levels are added.
  IEntMaterialStage* MaterialGetStage(uint32_t index) override;
  // A new material with this one's entity, index, name, extra, priority and a copy
  // of every level. It shares nothing with this one but the counted shared strings
  // and the entity. The caller owns it.
  REntMaterial* MaterialClone() override;

  const COrbRefString& MaterialGetNameRef() const { return mName; }
  void MaterialSetNameRef(const COrbRefString& name) { mName = name; }
  // The spare word the materials data stores with the material; nothing reads it.
  uint32_t MaterialGetExtra() const { return mExtra; }
  void MaterialSetExtra(uint32_t extra) { mExtra = extra; }
  // The levels, at least one; the materials data adds levels and writes their
  // fields directly.
  TDatArray<CLevel>& MaterialGetLevels() { return mLevels; }
  CLevel& MaterialGetLevel0() { return mLevels[0]; }

 private:
  CRefPtr mEntity;      // the entity the material belongs to
  uint32_t mIndex;      // index in its materials list
  COrbRefString mName;
  uint32_t mExtra;      // spare word of the file record
  uint8_t mPriority;    // 0 to 255
  TDatArray<CLevel> mLevels;
};

}  // namespace TRV
