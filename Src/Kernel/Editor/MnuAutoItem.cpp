#include "Editor/MnuAutoItem.h"

namespace TRV {

CMnuAutoItem::CMnuAutoItem(const char* category, const char* text, const char* command) {
  if (!category || !text || !command) return;
  mCategory = category;
  mText = text;
  mCommand = command;
  ListLinkBefore(StaticGetAutoItems());
}

CMnuAutoItem::~CMnuAutoItem() { ListUnlink(); }

CMnuAutoItem::CMnuAutoItem(const CMnuAutoItem& other)
    : TDatListItem<CMnuAutoItem>(), mCategory(other.mCategory), mText(other.mText), mCommand(other.mCommand) {}

CMnuAutoItem& CMnuAutoItem::operator=(const CMnuAutoItem& other) {
  // The texts only: the entry keeps its own place in the list, or none.
  if (this != &other) {
    mCategory = other.mCategory;
    mText = other.mText;
    mCommand = other.mCommand;
  }
  return *this;
}

CMnuAutoItem* CMnuAutoItem::StaticGetAutoItems() {
  // Its three null texts keep it out of any list but its own.
  static CMnuAutoItem sentinel(nullptr, nullptr, nullptr);
  return &sentinel;
}

}  // namespace TRV
