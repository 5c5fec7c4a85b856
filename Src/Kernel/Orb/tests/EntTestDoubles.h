// Test doubles of the entity-side bases: an entity and an attachment that answer
// every operation with a fixed value, so that the kernel's own paths (frame
// evaluation, nodes, default attachment operations) can be driven without the entity
// runtime. Nothing of the run-time behaviour is imitated here.
#pragma once

#include "Orb/EntAttachment.h"
#include "Orb/EntEntity.h"
#include "Orb/EntVertexEval.h"

namespace enttest {

using namespace TRV;

// Every operation answers zero, null, false or default coordinates. The exceptions are the user
// value, which round-trips through userValue, and EntityGetScriptGroupEntity, which returns this.
class REntEntityDouble : public REntEntity {
 public:
  void EntitySetUserValue(uint32_t value) override { userValue = value; }
  uint32_t EntityGetUserValue() override { return userValue; }
  IEntModel* EntityGetModel() override { return nullptr; }
  IEntAgent* EntityGetAgent() override { return nullptr; }
  VCoords3 EntityGetCoords() override { return VCoords3(); }
  bool EntitySetCoords(const VCoords3&) override { return false; }
  uint32_t EntityGetScriptCount() override { return 0; }
  IEntScript* EntityGetScript(uint32_t) override { return nullptr; }
  IEntScript* EntityGetScriptNamed(const char*) override { return nullptr; }
  uint32_t EntityGetProcessCount() override { return 0; }
  bool EntitySetProcess(uint32_t, IEntScriptProcess*, bool) override { return false; }
  IEntScriptProcess* EntityGetProcess(uint32_t, bool) override { return nullptr; }
  uint32_t EntityGetScriptGroupCount() override { return 0; }
  IEntScriptGroup* EntityGetScriptGroup(uint32_t) override { return nullptr; }
  // Returns this entity whatever group is passed, including null.
  REntEntity* EntityGetScriptGroupEntity(IEntScriptGroup*) override { return this; }
  // Reports no nodes, so EntityGetNode returns null for any index and either flag.
  uint32_t EntityGetNodeCount() override { return 0; }
  bool EntitySetNode(uint32_t, REntNode*) override { return false; }
  REntNode* EntityGetNode(uint32_t, bool) override { return nullptr; }
  REntNode* EntityGetNodeNamed(const char*, bool) override { return nullptr; }
  uint32_t EntityGetMaterialCount() override { return 0; }
  REntMaterial* EntityGetMaterial(uint32_t, bool) override { return nullptr; }
  uint32_t EntityGetAttachmentCount() override { return 0; }
  bool EntitySetAttachment(uint32_t, REntAttachment*) override { return false; }
  REntAttachment* EntityGetAttachment(uint32_t) override { return nullptr; }
  REntAttachment* EntityGetAttachmentNamed(const char*) override { return nullptr; }
  uint32_t EntityGetPointCount() override { return 0; }
  uint32_t EntityGetNormalCount() override { return 0; }
  uint32_t EntityGetColorCount() override { return 0; }
  uint32_t EntityGetTextureStageCount() override { return 0; }
  uint32_t EntityGetTexUVCount(uint32_t) override { return 0; }
  // Reports failure without touching the evaluation's buffers.
  bool EntityVertexEval(CEntVertexEval&) override { return false; }
  IOrbAttrTable* EntityGetAttributes() override { return nullptr; }
  IEntProperty* EntityAddProperty(const char*, REntPropertyObject*, uint32_t) override { return nullptr; }
  IEntProperty* EntityFindProperty(const char*) override { return nullptr; }
  bool EntitySetFlags(uint32_t) override { return false; }
  uint32_t EntityGetFlags() override { return 0; }
  bool EntityLoadState(IFileRead*) override { return false; }
  bool EntitySaveState(IFileWrite*) override { return false; }

  // Starts at 0, so a get before any set reads 0.
  uint32_t userValue = 0;
};

// Implements only the abstract operations, so that the four with default bodies
// run as the base has them.
class REntAttachmentDouble : public REntAttachment {
 public:
  // Every setter reports failure and stores nothing, so each getter keeps its fixed answer.
  bool AttachmentSetEntity(REntEntity*) override { return false; }
  REntEntity* AttachmentGetEntity() override { return nullptr; }
  bool AttachmentSetIndex(uint32_t) override { return false; }
  uint32_t AttachmentGetIndex() override { return 0; }
  bool AttachmentSetName(const char*) override { return false; }
  // Returns an empty string rather than null, so callers can read the name without a null check.
  const char* AttachmentGetName() override { return ""; }
  bool AttachmentSetNode(REntNode*) override { return false; }
  REntNode* AttachmentGetNode() override { return nullptr; }
  bool AttachmentSetChildEntity(REntEntity*) override { return false; }
  REntEntity* AttachmentGetChildEntity() override { return nullptr; }
  // The count is 0, yet AttachmentGetCoords still returns default coordinates for any index.
  uint32_t AttachmentGetCoordsCount() override { return 0; }
  bool AttachmentSetCoords(uint32_t, const VCoords3&) override { return false; }
  VCoords3 AttachmentGetCoords(uint32_t) override { return VCoords3(); }
  bool AttachmentSetFlags(uint32_t) override { return false; }
  uint32_t AttachmentGetFlags() override { return 0; }
  // Initialisation always fails and keeps neither the entity nor the attributes.
  bool AttachmentInit(REntEntity*, IOrbAttrTable*, uint32_t) override { return false; }
};

}  // namespace enttest
