// ROrbEntity: the run-time entity, and IEntProperty, the record of one named
// property object hung on it.
//
// An entity owns clones of its model's nodes and materials, its attachments (each
// owning its child entity), its agent, the script processes of its channels and its
// property objects (unless added as not owned). Script groups and their owner
// entities are held by weak reference, so a scripts object or an attached entity
// that goes away leaves no dangling pointer: such entries are skipped.
//
// Each channel has two process places: `outgoing` true holds the process blending
// out, false the current one. A process spawned on another entity (an attached
// child) lives in that entity's channel; the place then records the entity as its
// owner and asks it.
//
// Entity state record (little-endian, texts NUL-terminated), version 2 written,
// versions 1 and 2 read:
//   u32 version; version 2: u32 flags, u32 N (node count when ENTITY_SAVE_NODES is
//   set, else 0), N node records (name; when not empty: origin 3 f32, quaternion
//   x y z w 4 f32, scale 3 f32);
//   u32 C, then per channel the current and the outgoing process record (script
//   name; when not empty: f32 frame / frame count, f32 blend, f32 blend time, u32
//   flags, u32 notification count, per notification f32 time and its text);
//   u32 S, the agent's own state block of S bytes.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatList.h"
#include "Core/DatString.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Ent/EntAgent.h"
#include "Ent/EntScript.h"
#include "Orb/EntEntity.h"

namespace TRV {

class ROrbModelBase;
class ROrbObject;
class ROrbScriptsBase;

// The record of one property of an entity.
class IEntProperty {
 public:
  // Deletes the object unless the entity does not own it, leaves the list and frees
  // the record; true.
  virtual bool PropertyDestroy() = 0;
  virtual const char* PropertyGetName() = 0;
  virtual REntPropertyObject* PropertyGetObject() = 0;

 protected:
  ~IEntProperty() = default;
};

class ROrbEntity : public REntEntity {
  TRV_DECLARE_CLASS(ROrbEntity, RClass)

 public:
  ROrbEntity();
  // Processes (outgoing, then current, channel by channel), nodes, materials,
  // attachments, agent, properties, in that order.
  ~ROrbEntity() override;

  void EntitySetUserValue(uint32_t value) override { mUserValue = value; }
  uint32_t EntityGetUserValue() override { return mUserValue; }
  IEntModel* EntityGetModel() override;
  IEntAgent* EntityGetAgent() override { return mAgent; }
  VCoords3 EntityGetCoords() override { return mCoords; }
  bool EntitySetCoords(const VCoords3& coords) override;
  uint32_t EntityGetScriptCount() override;
  IEntScript* EntityGetScript(uint32_t index) override;
  // "attachment:script" searches only the groups the attachment's entity supplied;
  // any other text, or an attachment that is not found, searches every group for
  // the whole text. Names of any length.
  IEntScript* EntityGetScriptNamed(const char* name) override;
  uint32_t EntityGetProcessCount() override { return mChannels.GetCount(); }
  bool EntitySetProcess(uint32_t channel, IEntScriptProcess* process, bool outgoing) override;
  IEntScriptProcess* EntityGetProcess(uint32_t channel, bool outgoing) override;
  uint32_t EntityGetScriptGroupCount() override { return mGroups.GetCount(); }
  // Null past the end and for a group that was destroyed.
  IEntScriptGroup* EntityGetScriptGroup(uint32_t index) override;
  REntEntity* EntityGetScriptGroupEntity(IEntScriptGroup* group) override;
  uint32_t EntityGetNodeCount() override { return mNodes.GetCount(); }
  bool EntitySetNode(uint32_t index, REntNode* node) override;
  REntNode* EntityGetNode(uint32_t index, bool model) override;
  REntNode* EntityGetNodeNamed(const char* name, bool model) override;
  uint32_t EntityGetMaterialCount() override { return mMaterials.GetCount(); }
  REntMaterial* EntityGetMaterial(uint32_t index, bool model) override;
  uint32_t EntityGetAttachmentCount() override { return mAttachments.GetCount(); }
  bool EntitySetAttachment(uint32_t index, REntAttachment* attachment) override;
  REntAttachment* EntityGetAttachment(uint32_t index) override;
  REntAttachment* EntityGetAttachmentNamed(const char* name) override;
  uint32_t EntityGetPointCount() override;
  uint32_t EntityGetNormalCount() override;
  uint32_t EntityGetColorCount() override;
  uint32_t EntityGetTextureStageCount() override;
  uint32_t EntityGetTexUVCount(uint32_t stage) override;
  bool EntityVertexEval(CEntVertexEval& eval) override;
  IOrbAttrTable* EntityGetAttributes() override;
  IEntProperty* EntityAddProperty(const char* name, REntPropertyObject* object, uint32_t flags) override;
  IEntProperty* EntityFindProperty(const char* name) override;
  bool EntitySetFlags(uint32_t flags) override {
    mFlags = flags;
    return true;
  }
  uint32_t EntityGetFlags() override { return mFlags; }
  // False for a null stream, a version other than 1 and 2, and a damaged record
  // (a count or text running past the stream's end).
  bool EntityLoadState(IFileRead* file) override;
  bool EntitySaveState(IFileWrite* file) override;

  // Set-up, for the entity factory.
  void EntitySetModel(ROrbModelBase* model);
  ROrbModelBase* EntityGetModelObject();
  void EntitySetBlueprint(ROrbObject* blueprint);
  ROrbObject* EntityGetBlueprint();
  // Replaces the agent (the old one is released); the entity owns it.
  void EntitySetAgent(IEntAgent* agent);
  // Registers a group; `owner` is the entity that supplied it (null: this one).
  void EntityAddScriptGroup(ROrbScriptsBase* group, REntEntity* owner);
  // Places a material as EntitySetNode places a node.
  bool EntitySetMaterial(uint32_t index, REntMaterial* material);

  // The change signature of the entity's processes and placement, as the vertex
  // evaluation computes it (bit 0 set).
  uint32_t EntityComputeSignature();

 private:
  class CProperty;
  struct SGroup {
    CRefPtr group;  // the scripts object
    CRefPtr owner;  // the entity that supplied it
  };
  struct SChannel {
    IEntScriptProcess* places[2] = {nullptr, nullptr};  // [0] current, [1] outgoing; owned
    CRefPtr owners[2];                                  // entity whose channel holds the process
  };
  IEntScript* FindScript(const char* name, REntEntity* owner);
  // Deletes the processes of both places of every channel and clears them.
  void DeleteProcesses(bool currentFirst);

  uint32_t mUserValue = 0;
  VCoords3 mCoords;
  uint32_t mFlags = 0;
  CRefPtr mBlueprint;
  CRefPtr mModel;
  IEntAgent* mAgent = nullptr;  // owned
  TDatArray<SGroup> mGroups;
  TDatArray<SChannel> mChannels;
  TDatArray<CRefPtr> mNodes;        // owned
  TDatArray<CRefPtr> mMaterials;    // owned
  TDatArray<CRefPtr> mAttachments;  // owned
  TDatListItem<CProperty> mProperties;  // sentinel of the property ring, most recently found first
};

}  // namespace TRV
