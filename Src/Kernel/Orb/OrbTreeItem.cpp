/*
 * Implements the node behind workspace folders, files, objects and data items: children, names,
 * events and counts of modified children. Every relink passes through TreeSetParent, which moves
 * the node's mark from the old parent's count to the new one's. CountModifiedChild carries a
 * folder's changed mark upward. Events go to the workspace found from the node's parent, so a node
 * without a parent posts nothing.
 */
#include "Orb/OrbTreeItem.h"

#include <strings.h>

#include <cstring>

#include "Orb/OrbWorkspace.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbTreeItem, RObject, RClass)
TRV_IMPLEMENT_CLASS_NO_NEW(ROrbTreeItem)

void ROrbTreeItem::StaticClassInit() {}

void* ROrbTreeItem::operator new(size_t size) {
  void* block = MEM_GetAlloc()->MemMalloc(uint32_t(size));
  // The block is zeroed before the constructor runs.
  std::memset(block, 0, size);
  return block;
}

void ROrbTreeItem::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

ROrbTreeItem::ROrbTreeItem() = default;

ROrbTreeItem::~ROrbTreeItem() { OrbItemDestroyTree(); }

void ROrbTreeItem::OrbItemDestroyTree() {
  while (ROrbTreeItem* child = TreeGetFirstChild()) delete child;
  // The parent check makes later calls do nothing, and TreeSetParent also takes the node's mark
  // off the parent's count.
  if (TreeGetParent()) {
    OrbItemPostEvent(ORB_EVENT_UNLINKING);
    TreeSetParent(nullptr);
  }
}

CDatString ROrbTreeItem::RefPtrOwnerGetName() { return CDatString(); }

void ROrbTreeItem::RefPtrOwnerPtrModified() {}

const char* ROrbTreeItem::OrbItemGetName() { return *mName; }

const COrbRefString& ROrbTreeItem::OrbItemGetNameRef() { return mName; }

void ROrbTreeItem::OrbItemSetName(const COrbRefString& name) {
  mName = name;
  OrbItemPostEvent(ORB_EVENT_RENAMED);
}

void ROrbTreeItem::OrbItemSetDiskName(const char* name) {
  OrbItemKeepSpelling(name);
  OrbItemSetName(COrbRefString(name));
}

const char* COrbSpelling::Of(const COrbRefString& name) const {
  // The kept spelling wins only while it matches the shared name without regard to case. Kept
  // "Shapes.orb" shows for the name "shapes.orb", but not after a rename to "Rocks.orb".
  return mText.GetLength() && strcasecmp(*mText, *name) == 0 ? *mText : *name;
}

CDatString ROrbTreeItem::OrbItemGetFullName(bool root) {
  // Each name as the item gives it: a file's or folder's as spelled on disk.
  CDatString result(OrbItemGetName());
  if (ROrbTreeItem* parent = TreeGetParent()) {
    CDatString above = parent->OrbItemGetFullName(root);
    // An ancestor with an empty full name adds no separator, so the path never starts with "\".
    if (above.GetLength()) {
      above.Append("\\");
      above.Append(OrbItemGetName());
      result = above;
    }
  }
  return result;
}

bool ROrbTreeItem::OrbItemGetModified() { return false; }

void ROrbTreeItem::TreeSetParent(ROrbTreeItem* parent, bool first) {
  // The old parent is uncounted before the relink and the new one counted after; an unmarked node
  // changes no count.
  if (mModifiedMark)
    if (ROrbTreeItem* old = TreeGetParent()) CountModifiedChild(old, false);
  TDatTreeItem<ROrbTreeItem>::TreeSetParent(parent, first);
  if (mModifiedMark && parent) CountModifiedChild(parent, true);
}

void ROrbTreeItem::OrbItemSetModifiedMark(bool modified) {
  if (mModifiedMark == modified) return;
  mModifiedMark = modified;
  if (ROrbTreeItem* parent = TreeGetParent()) CountModifiedChild(parent, modified);
}

void ROrbTreeItem::CountModifiedChild(ROrbTreeItem* parent, bool added) {
  // A loop rather than a call per level: folders may nest deeply.
  for (ROrbTreeItem* item = parent; item; item = item->TreeGetParent()) {
    const bool before = item->mModifiedChildren != 0;
    if (added)
      ++item->mModifiedChildren;
    else if (item->mModifiedChildren)
      --item->mModifiedChildren;
    const bool after = item->mModifiedChildren != 0;
    // Only a folder whose own mark changes tells its parent.
    if (!item->mMarkFromChildren || before == after) return;
    item->mModifiedMark = after;
  }
}

uint32_t ROrbTreeItem::OrbItemGetImageListIndex(bool) { return 0; }

void ROrbTreeItem::OrbItemSetParent(ROrbTreeItem* parent) {
  if (TreeGetParent()) OrbItemPostEvent(ORB_EVENT_UNLINKING);
  TreeSetParent(nullptr);
  if (parent) {
    TreeSetParent(parent, false);
    OrbItemPostEvent(ORB_EVENT_LINKED);
  }
}

ROrbWorkspaceFolder* ROrbTreeItem::OrbItemGetWorkspace() {
  for (ROrbTreeItem* item = this; item; item = item->TreeGetParent())
    if (ROrbWorkspaceFolder* workspace = ObjCast<ROrbWorkspaceFolder>(item)) return workspace;
  return nullptr;
}

void ROrbTreeItem::OrbItemPostEvent(EOrbTreeItemEvent event) {
  ROrbTreeItem* parent = TreeGetParent();
  if (!parent) return;
  if (ROrbWorkspaceFolder* workspace = parent->OrbItemGetWorkspace()) workspace->OrbWorkspaceEventSpyEvent(this, event);
}

ROrbTreeItem* ROrbTreeItem::OrbItemFindChildNamed(const COrbRefString& name, bool deep) {
  // Compares handles, so names equal without regard to case match. Every direct child is checked
  // before any subtree is searched.
  for (TDatTreeIter<ROrbTreeItem> it(this); it; ++it)
    if (it->mName == name) return *it;
  if (deep) {
    for (TDatTreeIter<ROrbTreeItem> it(this); it; ++it)
      if (ROrbTreeItem* found = it->OrbItemFindChildNamed(name, true)) return found;
  }
  return nullptr;
}

}  // namespace TRV
