/*
 * Keeps a carrier entity, a hanging node and a child entity through reference pointers, plus one
 * set of local coordinates and a list of modifiers it does not own. Only the child is owned:
 * replacing it or destroying the attachment deletes it, while the carrier and node are only
 * referenced. Modifiers run in the order they were added, each getting the coordinates the one
 * before it returned.
 */
#include "Ent/OrbEntityAttachment.h"

#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(ROrbEntityAttachment, REntAttachment, RClass)

ROrbEntityAttachment::ROrbEntityAttachment() = default;

// The reference is emptied before the delete, so it never points at a freed child while that child
// is being destroyed.
ROrbEntityAttachment::~ROrbEntityAttachment() {
  RObject* child = mChild.GetObject();
  mChild.Set(nullptr);
  delete child;
}

bool ROrbEntityAttachment::AttachmentSetEntity(REntEntity* entity) {
  mEntity.Set(entity);
  return true;
}

REntEntity* ROrbEntityAttachment::AttachmentGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

bool ROrbEntityAttachment::AttachmentSetNode(REntNode* node) {
  mNode.Set(node);
  return true;
}

REntNode* ROrbEntityAttachment::AttachmentGetNode() { return ObjCast<REntNode>(mNode.GetObject()); }

bool ROrbEntityAttachment::AttachmentSetChildEntity(REntEntity* entity) {
  RObject* old = mChild.GetObject();
  mChild.Set(entity);
  // Setting the same child again keeps it alive; a different child takes its place and the old one
  // is deleted.
  if (old && old != entity) delete old;
  return true;
}

REntEntity* ROrbEntityAttachment::AttachmentGetChildEntity() { return ObjCast<REntEntity>(mChild.GetObject()); }

bool ROrbEntityAttachment::AttachmentSetCoords(uint32_t index, const VCoords3& coords) {
  if (index != 0) return false;
  mCoords = coords;
  return true;
}

// Any index other than 0 gives a default VCoords3, matching the count of 1.
VCoords3 ROrbEntityAttachment::AttachmentGetCoords(uint32_t index) { return index == 0 ? mCoords : VCoords3(); }

bool ROrbEntityAttachment::AttachmentAddModifier(IEntAttachmentModifier* modifier) {
  mModifiers.AddItem(modifier);
  return true;
}

bool ROrbEntityAttachment::AttachmentRemoveModifier(IEntAttachmentModifier* modifier) {
  mModifiers.RemoveItem(modifier);
  return true;
}

// A null entry in the list is skipped, so the coordinates pass through it unchanged.
VCoords3 ROrbEntityAttachment::AttachmentModifiersUpdateCoords(const VCoords3& coords) {
  VCoords3 result = coords;
  for (IEntAttachmentModifier* modifier : mModifiers)
    if (modifier) result = modifier->ModifierUpdateCoords(result);
  return result;
}

}  // namespace TRV
