// WTabControl: wrapper of the system's tab control ("WTabControl",
// "SysTabControl32"). Each tab shows a page, a dialog that is shown, enabled and
// centred in the tab control while its tab is current, and disabled and hidden
// otherwise. Items are 1-based with 0 for none. The other rules of Core/Controls.h
// apply.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Dialog.h"

namespace TRV {

class WTabControl : public WControl {
  TRV_DECLARE_CLASS(WTabControl, WClass)

 public:
  // Answer of TabIndexForItemIndex for no item, and the tab of no item.
  static constexpr uint32_t kNoTab = 0xFFFFFFFFu;

  struct STabControlItem {
    WDialog* page = nullptr;  // the dialog shown for the tab; the caller's
    CDatString text;
    uint32_t tabIndex = kNoTab;  // the index the tab control gave the tab
  };

  // Changing: hides the current page (answers 0). Changed: shows the new current
  // page (answers 1).
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;

  // Adds a tab with `text` showing `page` (which should be a child dialog of the tab
  // control). The first tab becomes current and shows its page at once. Returns the
  // item's 1-based index; 0 for a null page or text, or when the tab cannot be made.
  uint32_t TabAddItem(WDialog* page, const char* text);
  uint32_t TabGetItemCount() const { return mItems.GetCount(); }

 protected:
  // The tab of item `index`; kNoTab for 0 or past the count.
  uint32_t TabIndexForItemIndex(uint32_t index);
  // The item whose tab is `tab` (read back from the value stored with the tab);
  // null for kNoTab or on error.
  STabControlItem* ItemForTabIndex(uint32_t tab);

 private:
  // Shows, enables and centres the page of the current tab; false when it has no
  // page window.
  bool TabShowCurrentPage();

  TDatArray<STabControlItem> mItems;
};

}  // namespace TRV
