// RWinPopupMenu: a context menu described as a flat table of items with parent
// links. The Win32 menus exist only while the menu is shown; MenuPopup returns
// which item the user chose.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Class.h"
#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Object.h"
#include "Core/Str.h"

namespace TRV {

class WWindow;

// Registered name "RWinPopupMenu"; made by name as an empty menu.
class RWinPopupMenu : public RObject {
  TRV_DECLARE_CLASS(RWinPopupMenu, RClass)

 public:
  // First command identifier of the items while shown: item i (0-based) is 40000 + i.
  static constexpr uint32_t kFirstCommand = 40000;

  struct SMenuItem {
    uint32_t parent = 0;     // 0: in the top menu; k: in the submenu of item k (1-based)
    CDatString text;         // as shown (mnemonic and tab rules apply); empty: a separator
    bool enabled = true;     // false: shown greyed
    bool checked = false;    // shown ticked
    uintptr_t userValue = 0; // the caller's value, reported when the item is chosen
  };

  RWinPopupMenu();
  ~RWinPopupMenu() override;

  // Appends an item under `parent` (0: the top menu; any item of the table, also one
  // added later) with its text (null: a separator) and user value 0. Returns its
  // 1-based index. An item that is the parent of another is shown as a submenu.
  uint32_t MenuAddItem(uint32_t parent, const char* text, bool enabled, bool checked);
  // The item's text, formatted; false for index 0 or past the item count.
  bool MenuSetItemText(uint32_t index, const char* format, ...) TRV_PRINTF(3, 4);
  bool MenuSetItemEnabled(uint32_t index, bool enabled);
  bool MenuSetItemChecked(uint32_t index, bool checked);
  bool MenuSetItemUserValue(uint32_t index, uintptr_t value);

  uint32_t MenuGetItemCount() const { return mItems.GetCount(); }
  // Item `index` (1-based); null for 0 or past the count.
  const SMenuItem* MenuGetItem(uint32_t index) const;

  // Shows the menu at the mouse cursor, owned by `owner`'s window, and waits for the
  // user. Returns the chosen item's 1-based index and stores its user value through
  // `userValue` (when not null); 0, leaving `userValue` alone, when the user
  // cancelled, the menu is empty or cannot be built. An item whose parent is not an
  // item of the table, or whose parents lead round in a cycle, is left out with a
  // warning in the log (and with it everything below it).
  uint32_t MenuPopup(WWindow* owner, uintptr_t* userValue);

 private:
  // Whether the parents of item `index` (0-based) lead to the top menu.
  bool MenuItemIsPlaced(uint32_t index) const;

  TDatArray<SMenuItem> mItems;
};

}  // namespace TRV
