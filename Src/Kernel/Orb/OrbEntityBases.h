// The abstract object classes through which the entity runtime, the renderer and the
// model data reach blueprints, models, triangle sets, normal frames, point frames and
// agents without knowing the concrete class. (Script groups have their own base,
// Orb/OrbScriptsBase.h.)
//
// Each base is an ROrbObject registered under its own name with ROrbObject's class as
// super class; no object of a base itself is ever made (StaticNew gives null).
// Objects are never copied by value: OrbObjDuplicate copies an object.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/EntModel.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class CEntVertexEval;
class IEntAgent;
class REntEntity;
class REntMaterial;
class REntNode;
class ROrbVertices;

// What makes run-time entities: a blueprint.
class IEntEntityFactory {
 public:
  virtual const char* EntityFactoryGetName() = 0;
  // A new entity made from the factory's description and the creation parameter
  // string `params` (comma-separated name=value pairs; null for none); the caller
  // owns it.
  virtual REntEntity* EntityFactoryNew(const char* params) = 0;

 protected:
  ~IEntEntityFactory() = default;
};

class ROrbBlueprintBase : public ROrbObject, public IEntEntityFactory {
  TRV_DECLARE_CLASS(ROrbBlueprintBase, ROrbObjectClass)

 public:
  ROrbBlueprintBase() = default;
  ~ROrbBlueprintBase() override = default;
};

class ROrbModelBase : public ROrbObject, public IEntModel {
  TRV_DECLARE_CLASS(ROrbModelBase, ROrbObjectClass)

 public:
  ROrbModelBase() = default;
  ~ROrbModelBase() override = default;

  virtual uint32_t OrbModelGetNodeCount() = 0;
  virtual REntNode* OrbModelGetNode(uint32_t index) = 0;
  virtual REntNode* OrbModelGetNodeNamed(const char* name) = 0;
  virtual uint32_t OrbModelGetMaterialCount() = 0;
  virtual REntMaterial* OrbModelGetMaterial(uint32_t index) = 0;
  virtual REntMaterial* OrbModelGetMaterialNamed(const char* name) = 0;
  virtual uint32_t OrbModelGetColorCount() = 0;
  virtual uint32_t OrbModelGetTextureStageCount() = 0;
  virtual uint32_t OrbModelGetTexUVCount(uint32_t stage) = 0;
  // Fills the wanted buffers of `eval` with the model's rest pose; false for a null
  // entity.
  virtual bool OrbModelVertexEval(REntEntity* entity, CEntVertexEval& eval) = 0;
};

class ROrbTrianglesBase : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbTrianglesBase, ROrbObjectClass)

 public:
  ROrbTrianglesBase() = default;
  ~ROrbTrianglesBase() override = default;

  virtual uint32_t TrisGetLevelCount() = 0;
  virtual IEntModelLevel* TrisGetLevel(uint32_t level) = 0;
  virtual IEntModelLevel* TrisGetLevelForDetail(float detail) = 0;
};

class ROrbNormalFramesBase : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbNormalFramesBase, ROrbObjectClass)

 public:
  ROrbNormalFramesBase() = default;
  ~ROrbNormalFramesBase() override = default;

  // The vertices the frames belong to; null when gone or of another class.
  virtual ROrbVertices* OrbNormalFramesGetVertices() = 0;
};

class ROrbPointFramesBase : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbPointFramesBase, ROrbObjectClass)

 public:
  ROrbPointFramesBase() = default;
  ~ROrbPointFramesBase() override = default;

  // The vertices and normal frames the frames belong to; null when gone or of
  // another class.
  virtual ROrbVertices* OrbPointFramesGetVertices() = 0;
  virtual ROrbNormalFramesBase* OrbPointFramesGetNormalFrames() = 0;
};

class ROrbAgentBase : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbAgentBase, ROrbObjectClass)

 public:
  ROrbAgentBase() = default;
  ~ROrbAgentBase() override = default;

  // A new run-time agent for `entity` with `channels` as extra channel names; null
  // when none can be made. The caller owns it.
  virtual IEntAgent* OrbAgentCreateEntAgent(REntEntity* entity, TDatArray<COrbRefString>& channels) = 0;
};

}  // namespace TRV
