/*
 * Pairs each tab of the system tab control with a dialog page. Items live in mItems, and each tab
 * stores its item's array position as its lParam. ItemForTabIndex reads that value back to map the
 * current selection to an item. TabAddItem creates the tabs and shows the first page. After that,
 * the selection notifications hide the outgoing page and let TabShowCurrentPage show and place the
 * incoming one.
 */
#include "Core/TabControl.h"

#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WTabControl, WControl, WClass)
TRV_IMPLEMENT_CLASS_NEW(WTabControl)
void WTabControl::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_TABCONTROLA); }

namespace {

// TCM_GETCURSEL answers -1 when no tab is selected; the cast turns that into 0xFFFFFFFF, which
// equals kNoTab, so ItemForTabIndex then answers null.
uint32_t CurrentTab(HWND hwnd) { return uint32_t(SendMessageA(hwnd, TCM_GETCURSEL, 0, 0)); }

}  // namespace

LRESULT WTabControl::ControlOnWmNotify(uint32_t code, void*) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  // While TCN_SELCHANGING is handled the control still reports the old tab as current, so the page
  // found here is the one being left; answering 0 lets the change go ahead.
  if (code == TCN_SELCHANGING) {
    STabControlItem* item = ItemForTabIndex(CurrentTab(hwnd));
    if (item && item->page)
      if (HWND page = item->page->WindowGetHandle()) {
        EnableWindow(page, FALSE);
        ShowWindow(page, SW_HIDE);
      }
    return 0;
  }
  if (code == TCN_SELCHANGE) {
    TabShowCurrentPage();
    return 1;
  }
  return 0;
}

// Only the position is set; SWP_NOSIZE keeps the page's size. Example: a tab control 400x300 and a
// page 300x200 give x = 50 and y = 50 + 10 = 60, or 40 with TCS_BOTTOM.
bool WTabControl::TabShowCurrentPage() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return false;
  STabControlItem* item = ItemForTabIndex(CurrentTab(hwnd));
  HWND page = item && item->page ? item->page->WindowGetHandle() : nullptr;
  if (!page) return false;
  ShowWindow(page, SW_SHOW);
  EnableWindow(page, TRUE);
  RECT tab, box;
  GetWindowRect(hwnd, &tab);
  GetWindowRect(page, &box);
  const int32_t x = ((tab.right - tab.left) - (box.right - box.left)) / 2;
  int32_t y = ((tab.bottom - tab.top) - (box.bottom - box.top)) / 2 + 10;
  // Tabs at the bottom leave the room at the top.
  if (GetWindowLongA(hwnd, GWL_STYLE) & TCS_BOTTOM) y -= 20;
  SetWindowPos(page, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

uint32_t WTabControl::TabAddItem(WDialog* page, const char* text) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !page || !text) return 0;
  STabControlItem added;
  added.page = page;
  added.text = text;
  // The array position becomes both the insert index and the tab's lParam, so ItemForTabIndex can
  // find this item from its tab.
  const uint32_t position = mItems.AddItem(added);
  TCITEMA tab{};
  tab.mask = TCIF_TEXT | TCIF_PARAM;
  tab.pszText = const_cast<char*>(*mItems[position].text);
  tab.lParam = LPARAM(position);
  const LRESULT tabIndex = SendMessageA(hwnd, TCM_INSERTITEMA, position, reinterpret_cast<LPARAM>(&tab));
  // A failed insert answers -1; the item just added is removed so mItems and the tabs stay in
  // step.
  if (tabIndex < 0) {
    mItems.Remove(position);
    return 0;
  }
  mItems[position].tabIndex = uint32_t(tabIndex);
  // The pages are the tab control's children: the box's Tab key goes on from the
  // tabs into the page in front.
  SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  // Only the first item selects its tab and shows its page; later tabs leave the current selection
  // alone.
  if (position == 0) {
    SendMessageA(hwnd, TCM_SETCURSEL, WPARAM(tabIndex), 0);
    TabShowCurrentPage();
  }
  return position + 1;
}

uint32_t WTabControl::TabIndexForItemIndex(uint32_t index) {
  // Item indexes are 1-based: index 1 reads mItems[0], and 0 or any index past the count gives
  // kNoTab.
  if (index == 0 || index > mItems.GetCount()) return kNoTab;
  return mItems[index - 1].tabIndex;
}

WTabControl::STabControlItem* WTabControl::ItemForTabIndex(uint32_t tab) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || tab == kNoTab) return nullptr;
  TCITEMA query{};
  query.mask = TCIF_PARAM;
  if (!SendMessageA(hwnd, TCM_GETITEMA, tab, reinterpret_cast<LPARAM>(&query))) return nullptr;
  // The lParam is range-checked against the item count before it is used as an array index.
  if (query.lParam < 0 || uint64_t(query.lParam) >= mItems.GetCount()) return nullptr;
  return &mItems[uint32_t(query.lParam)];
}

}  // namespace TRV
