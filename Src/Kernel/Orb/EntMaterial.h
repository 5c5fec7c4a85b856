// REntMaterial: one material of an entity, and IEntMaterialStage, one of its
// texture stages.
//
// The kernel fixes the operations and their order; the model material is the one
// implementation. Stage records, flag bits and operation words are laid out with
// the material data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Class.h"
#include "Core/Object.h"

namespace TRV {

class REntEntity;

// The colour slots of a material.
enum EEntMaterialColor : uint32_t {
  ENT_MATERIAL_COLOR_DIFFUSE = 0,
  ENT_MATERIAL_COLOR_SPECULAR = 1,
  ENT_MATERIAL_COLOR_AMBIENT = 2,
  ENT_MATERIAL_COLOR_EMISSIVE = 3,
  ENT_MATERIAL_COLOR_CONSTANT = 4,
  ENT_MATERIAL_COLOR_COUNT = 5,
};

// Blend factors as stored (16 bits in the material data); bit 0x8000 selects the
// inverse factor.
enum EEntMaterialBlend : uint32_t {
  ENT_MATERIAL_BLEND_ZERO = 0,
  ENT_MATERIAL_BLEND_ONE = 1,
  ENT_MATERIAL_BLEND_SRCCOLOR = 2,
  ENT_MATERIAL_BLEND_DSTCOLOR = 4,
  ENT_MATERIAL_BLEND_SRCALPHA = 8,
  ENT_MATERIAL_BLEND_DSTALPHA = 16,
  ENT_MATERIAL_BLEND_SRCALPHASAT = 32,
  ENT_MATERIAL_BLEND_INVERSE = 0x8000,
  ENT_MATERIAL_BLEND_INVSRCCOLOR = 0x8002,
  ENT_MATERIAL_BLEND_INVDSTCOLOR = 0x8004,
  ENT_MATERIAL_BLEND_INVSRCALPHA = 0x8008,
  ENT_MATERIAL_BLEND_INVDSTALPHA = 0x8010,
};

// One texture stage of a material: set and get in pairs over one stage record.
// Every setter returns true when it stored the value.
class IEntMaterialStage {
 public:
  virtual bool StageSetTextureName(const char* name) = 0;
  // "" when the stage has no texture.
  virtual const char* StageGetTextureName() = 0;
  virtual bool StageSetFlags(uint32_t flags) = 0;
  virtual uint32_t StageGetFlags() = 0;
  // Operation words: operation in bits 0-7, first argument in 8-15, second in 16-23.
  virtual bool StageSetColorOp(uint32_t op) = 0;
  virtual uint32_t StageGetColorOp() = 0;
  virtual bool StageSetAlphaOp(uint32_t op) = 0;
  virtual uint32_t StageGetAlphaOp() = 0;
  // Texture-coordinate source index and auto-generation mode.
  virtual bool StageSetTexCoordSource(uint8_t source, uint8_t mode) = 0;
  // Fills both; true.
  virtual bool StageGetTexCoordSource(uint8_t& source, uint8_t& mode) = 0;

 protected:
  ~IEntMaterialStage() = default;
};

class REntMaterial : public RObject {
  TRV_DECLARE_CLASS(REntMaterial, RClass)

 public:
  REntMaterial(const REntMaterial&) = delete;
  REntMaterial& operator=(const REntMaterial&) = delete;
  // Destroyed by whoever owns the object, through this class.
  ~REntMaterial() override = default;

  virtual bool MaterialSetEntity(REntEntity* entity) = 0;
  virtual REntEntity* MaterialGetEntity() = 0;
  virtual bool MaterialSetIndex(uint32_t index) = 0;
  virtual uint32_t MaterialGetIndex() = 0;
  virtual bool MaterialSetName(const char* name) = 0;
  virtual const char* MaterialGetName() = 0;
  virtual bool MaterialSetFlags(uint32_t flags) = 0;
  virtual uint32_t MaterialGetFlags() = 0;
  virtual bool MaterialSetPriority(uint8_t priority) = 0;
  virtual uint8_t MaterialGetPriority() = 0;
  // Source factor, destination factor.
  virtual bool MaterialSetBlend(EEntMaterialBlend src, EEntMaterialBlend dst) = 0;
  virtual EEntMaterialBlend MaterialGetSrcBlend() = 0;
  virtual EEntMaterialBlend MaterialGetDstBlend() = 0;
  // Colours as 0xAARRGGBB.
  virtual bool MaterialSetColor(EEntMaterialColor slot, uint32_t color) = 0;
  virtual uint32_t MaterialGetColor(EEntMaterialColor slot) = 0;
  virtual bool MaterialSetVertexShaderName(const char* name) = 0;
  virtual const char* MaterialGetVertexShaderName() = 0;
  virtual bool MaterialSetPixelShaderName(const char* name) = 0;
  virtual const char* MaterialGetPixelShaderName() = 0;
  virtual uint32_t MaterialGetStageCount() = 0;
  virtual IEntMaterialStage* MaterialGetStage(uint32_t index) = 0;
  // A new material of the same class and state; the caller owns it.
  virtual REntMaterial* MaterialClone() = 0;

 protected:
  REntMaterial() = default;
};

}  // namespace TRV
