// ROrbEntityAttachment: the standard attachment, which places a child entity
// relative to a node of the entity carrying it.
//
// The attachment owns its child entity and deletes it; modifiers are registered by
// the abilities that move the child and are not owned. It keeps one set of local
// coordinates (instance 0).
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Orb/EntAttachment.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class ROrbEntityAttachment : public REntAttachment {
  TRV_DECLARE_CLASS(ROrbEntityAttachment, RClass)

 public:
  ROrbEntityAttachment();
  // Deletes the child entity.
  ~ROrbEntityAttachment() override;

  bool AttachmentSetEntity(REntEntity* entity) override;
  REntEntity* AttachmentGetEntity() override;
  bool AttachmentSetIndex(uint32_t index) override {
    mIndex = index;
    return true;
  }
  uint32_t AttachmentGetIndex() override { return mIndex; }
  bool AttachmentSetName(const char* name) override {
    mName = name;
    return true;
  }
  const char* AttachmentGetName() override { return *mName; }
  bool AttachmentSetNode(REntNode* node) override;
  REntNode* AttachmentGetNode() override;
  // Takes ownership of `entity`; a child it replaces is deleted.
  bool AttachmentSetChildEntity(REntEntity* entity) override;
  REntEntity* AttachmentGetChildEntity() override;
  uint32_t AttachmentGetCoordsCount() override { return 1; }
  bool AttachmentSetCoords(uint32_t index, const VCoords3& coords) override;
  VCoords3 AttachmentGetCoords(uint32_t index) override;
  bool AttachmentSetFlags(uint32_t flags) override {
    mFlags = flags;
    return true;
  }
  uint32_t AttachmentGetFlags() override { return mFlags; }
  // Builds the attachment from the "Attach..." attributes at `index` of `attributes`,
  // making its child entity from "AttachBlueprint"; false when that is no blueprint
  // or builds no entity.
  bool AttachmentInit(REntEntity* entity, IOrbAttrTable* attributes, uint32_t index) override;
  bool AttachmentAddModifier(IEntAttachmentModifier* modifier) override;
  bool AttachmentRemoveModifier(IEntAttachmentModifier* modifier) override;
  VCoords3 AttachmentModifiersUpdateCoords(const VCoords3& coords) override;

 private:
  CRefPtr mEntity;   // the carrier
  uint32_t mIndex = 0;
  COrbRefString mName;
  CRefPtr mNode;     // hanging node of the carrier
  CRefPtr mChild;    // owned
  VCoords3 mCoords;  // local coordinates of instance 0
  uint32_t mFlags = 0;
  TDatArray<IEntAttachmentModifier*> mModifiers;  // not owned
};

}  // namespace TRV
