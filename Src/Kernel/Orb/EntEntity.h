// REntEntity: the run-time character as the kernel declares it.
//
// Nothing of the entity's behaviour lives here: the class fixes the operations,
// their order and their argument types, so that the entity runtime (which
// implements them), the renderer, the abilities, the editor and plug-ins agree.
// Where the entity runtime's notes name an operation differently, the other name is
// noted beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Class.h"
#include "Core/Object.h"
#include "Core/Vec.h"

namespace TRV {

class CEntVertexEval;
class IEntAgent;
class IEntModel;
class IEntScript;
class IEntScriptGroup;
class IEntScriptProcess;
class IFileRead;
class IFileWrite;
class IOrbAttrTable;
class REntAttachment;
class REntMaterial;
class REntNode;
class REntPropertyObject;
// The entity's record of one named property (its layout belongs to the entity
// runtime); through it the property object is read and the property removed.
class IEntProperty;

class REntEntity : public RObject {
  TRV_DECLARE_CLASS(REntEntity, RClass)

 public:
  // Flags.
  enum : uint32_t {
    ENTITY_HIDDEN = 0x1,       // scripts still run, nothing is drawn; not passed on to attachments
    ENTITY_SAVE_NODES = 0x2,   // node coordinates are part of the saved entity state
  };

  REntEntity(const REntEntity&) = delete;
  REntEntity& operator=(const REntEntity&) = delete;
  // Destroyed by whoever owns the object, through this class.
  ~REntEntity() override = default;

  // A 32-bit value kept for callers and not interpreted.
  virtual void EntitySetUserValue(uint32_t value) = 0;
  virtual uint32_t EntityGetUserValue() = 0;
  // The model interface of the entity's model object; null without a model.
  virtual IEntModel* EntityGetModel() = 0;
  // The run-time agent, or null.
  virtual IEntAgent* EntityGetAgent() = 0;
  // Placement of the entity.
  virtual VCoords3 EntityGetCoords() = 0;
  virtual bool EntitySetCoords(const VCoords3& coords) = 0;
  // Scripts of all its script groups together.
  virtual uint32_t EntityGetScriptCount() = 0;
  // The i-th of them, counting through the groups in order; null past the end.
  virtual IEntScript* EntityGetScript(uint32_t index) = 0;
  // "attachment:script" limits the search to the groups that attachment's entity
  // supplied; the first group that knows the name answers.
  virtual IEntScript* EntityGetScriptNamed(const char* name) = 0;
  // Number of process channels. (Entity runtime: EntityGetChannelCount.)
  virtual uint32_t EntityGetProcessCount() = 0;
  // Each channel holds two process places, chosen by `place` (the entity window keeps
  // the outgoing process at true and the current one at false); the channel list
  // grows as needed.
  virtual bool EntitySetProcess(uint32_t channel, IEntScriptProcess* process, bool place) = 0;
  // Null past the end.
  virtual IEntScriptProcess* EntityGetProcess(uint32_t channel, bool place) = 0;
  virtual uint32_t EntityGetScriptGroupCount() = 0;
  virtual IEntScriptGroup* EntityGetScriptGroup(uint32_t index) = 0;
  // The entity that supplied the group (an attached entity), or this entity when
  // the group is not in its list. (Entity runtime: EntityGetScriptGroupOwner.)
  virtual REntEntity* EntityGetScriptGroupEntity(IEntScriptGroup* group) = 0;
  virtual uint32_t EntityGetNodeCount() = 0;
  // Places a node; the node it replaces is destroyed; the new node is told its
  // entity and index. (The entity runtime's notes type the node as RObject*.)
  virtual bool EntitySetNode(uint32_t index, REntNode* node) = 0;
  // `model` true: the model's shared node; false: the entity's own clone.
  virtual REntNode* EntityGetNode(uint32_t index, bool model) = 0;
  // Names compared without regard to case.
  virtual REntNode* EntityGetNodeNamed(const char* name, bool model) = 0;
  virtual uint32_t EntityGetMaterialCount() = 0;
  virtual REntMaterial* EntityGetMaterial(uint32_t index, bool model) = 0;
  virtual uint32_t EntityGetAttachmentCount() = 0;
  // The attachment it replaces is destroyed; the new one is told its entity and
  // index. (The entity runtime's notes type the attachment as RObject*.)
  virtual bool EntitySetAttachment(uint32_t index, REntAttachment* attachment) = 0;
  virtual REntAttachment* EntityGetAttachment(uint32_t index) = 0;
  // Names compared without regard to case.
  virtual REntAttachment* EntityGetAttachmentNamed(const char* name) = 0;
  // Point and normal counts of the model's first level of detail.
  virtual uint32_t EntityGetPointCount() = 0;
  virtual uint32_t EntityGetNormalCount() = 0;
  // The model's colour count, texture stage count and texture UV count of a stage.
  virtual uint32_t EntityGetColorCount() = 0;
  virtual uint32_t EntityGetTextureStageCount() = 0;
  virtual uint32_t EntityGetTexUVCount(uint32_t stage) = 0;
  // Evaluates the entity's vertices into the wanted buffers; false when the control
  // word asks to skip an unchanged state and nothing changed.
  virtual bool EntityVertexEval(CEntVertexEval& eval) = 0;
  // The attribute table the entity was built from (its blueprint's).
  virtual IOrbAttrTable* EntityGetAttributes() = 0;
  // Hangs a property object on the entity under a name; `flags` 0: the entity owns
  // the object. Returns the entity's property record. (Entity runtime: the third
  // argument is a bool "not owned".)
  virtual IEntProperty* EntityAddProperty(const char* name, REntPropertyObject* object, uint32_t flags) = 0;
  // The property record of that name, or null.
  virtual IEntProperty* EntityFindProperty(const char* name) = 0;
  // ENTITY_* bits.
  virtual bool EntitySetFlags(uint32_t flags) = 0;
  virtual uint32_t EntityGetFlags() = 0;
  virtual bool EntityLoadState(IFileRead* file) = 0;
  virtual bool EntitySaveState(IFileWrite* file) = 0;

 protected:
  REntEntity() = default;
};

// Module entry points the host calls around its run; both do nothing.
void ENT_Init();
void ENT_Shutdown();

}  // namespace TRV
