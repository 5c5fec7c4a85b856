#include "Editor/MnuItem.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>

#include "Editor/MnuAutoItem.h"

namespace TRV {

XMnuParseError::XMnuParseError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetMessageVa(format, args);
  va_end(args);
}

CMnuItem::CMnuItem(const CMnuItem& other)
    : IMnuItem(), mName(other.mName), mText(other.mText), mCommands(other.mCommands), mFlags(other.mFlags) {}

CMnuItem& CMnuItem::operator=(const CMnuItem& other) {
  // The fields only: the place in the tree and the children stay this node's own.
  if (this != &other) {
    mName = other.mName;
    mText = other.mText;
    mCommands = other.mCommands;
    mFlags = other.mFlags;
  }
  return *this;
}

void CMnuItem::MnuDestroy() {
  while (IMnuItem* child = TreeGetFirstChild()) child->MnuDestroy();
  TreeSetParent(nullptr);
  delete this;
}

uint32_t CMnuItem::MnuGetCommandCount() {
  BuildAuto();
  return mCommands.GetCount();
}

const char* CMnuItem::MnuGetCommand(uint32_t index) {
  BuildAuto();
  return index < mCommands.GetCount() ? *mCommands[index] : nullptr;
}

IMnuItem* CMnuItem::MnuGetChildNamed(const char* name) {
  BuildAuto();
  if (!name) return nullptr;
  for (TDatTreeIter<IMnuItem> child(this); child; ++child) {
    const char* childName = child->MnuGetName();
    if (childName && strcasecmp(childName, name) == 0) return *child;
  }
  return nullptr;
}

void CMnuItem::BuildAuto() {
  if (!(mFlags & kAutoPending)) return;
  // The flag is cleared before anything else, so collection runs at most once, even for a node
  // without a category line.
  mFlags &= ~kAutoPending;
  if (mCommands.IsEmpty()) return;
  const char* category = *mCommands[0];
  TDatArray<const CMnuAutoItem*> entries;
  CMnuAutoItem* sentinel = CMnuAutoItem::StaticGetAutoItems();
  for (auto* link = sentinel->ListGetNextLink(); link != sentinel; link = link->ListGetNextLink()) {
    const CMnuAutoItem* entry = static_cast<const CMnuAutoItem*>(link);
    if (strcasecmp(entry->MnuAutoItemGetCategory(), category) == 0) entries.AddItem(entry);
  }
  // Entries of equal text keep their registration order.
  std::stable_sort(entries.begin(), entries.end(), [](const CMnuAutoItem* a, const CMnuAutoItem* b) {
    return strcasecmp(a->MnuAutoItemGetText(), b->MnuAutoItemGetText()) < 0;
  });
  for (const CMnuAutoItem* entry : entries) {
    CMnuItem* item = new CMnuItem();
    item->mText = entry->MnuAutoItemGetText();
    item->MnuAddCommand(entry->MnuAutoItemGetCommand());
    item->TreeSetParent(this);
  }
  // The category line goes, so the collected submenu reports no commands of its own: a count of 1
  // before collection becomes 0 after.
  mCommands.Clear();
}

const char* MNU_GetNodeTypeName(int32_t type) {
  static const char* const kNames[] = {"list", "category", "menu", "item", "inherit", "command", "identifier", "string"};
  // Types 1 to 8 index kNames from 0, so type 3 gives "menu".
  return type >= 1 && type <= 8 ? kNames[type - 1] : "UNKNOWN";
}

}  // namespace TRV
