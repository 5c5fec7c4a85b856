// Menu entries registered by the code that implements them: a module defines a
// static CMnuAutoItem (category, text, command) and the entry is listed while the
// module is loaded. An "auto" submenu of the menu file collects the entries of its
// category the first time it is queried (CMnuItem::BuildAuto).
#pragma once

#include "Core/DatList.h"
#include "Core/DatString.h"

namespace TRV {

class CMnuAutoItem : public TDatListItem<CMnuAutoItem> {
 public:
  // With all three texts given: copies them and lists the entry last. With any of
  // them null: the texts stay empty and the entry is never listed.
  CMnuAutoItem(const char* category, const char* text, const char* command);
  // Leaves the list.
  ~CMnuAutoItem();
  // Copies the three texts; the copy is not listed.
  CMnuAutoItem(const CMnuAutoItem& other);
  CMnuAutoItem& operator=(const CMnuAutoItem& other);

  // The texts; "" when empty.
  const char* MnuAutoItemGetCategory() const { return *mCategory; }
  const char* MnuAutoItemGetText() const { return *mText; }
  const char* MnuAutoItemGetCommand() const { return *mCommand; }

  // The sentinel of the process-wide list, made on the first call. Made before the
  // first entry is listed, it is destroyed after the last static entry.
  static CMnuAutoItem* StaticGetAutoItems();

 private:
  CDatString mCategory;  // compared without regard to case
  CDatString mText;
  CDatString mCommand;
};

}  // namespace TRV
