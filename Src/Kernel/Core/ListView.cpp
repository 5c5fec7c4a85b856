/*
 * Drives a system list view through window messages. Columns are counted locally in mColumnCount,
 * while rows and the selection are asked of the control each time. Public row numbers are 1-based
 * and turned into the control's 0-based items at each message, and a negative answer from the
 * control becomes 0. Enter, F2 and the menu key become synthetic clicks on a cell, whose point is
 * found through ListGetItemRect and handed to the control's click helpers in screen coordinates.
 */
#include "Core/ListView.h"

#include "Core/ImageList.h"
#include "win32/Windows.h"

namespace TRV {

// StaticClassInit ties the class record to the system's existing list view window class rather
// than a class of its own.
TRV_IMPLEMENT_CLASS_RECORD(WListView, WControl, WClass)
TRV_IMPLEMENT_CLASS_NEW(WListView)
void WListView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_LISTVIEWA); }

LRESULT WListView::ControlOnWmNotify(uint32_t code, void* header) {
  // iSubItem of a column click is the 0-based column, and it is sent unchanged in the command.
  if (code == LVN_COLUMNCLICK && header) {
    const NMLISTVIEW* notify = static_cast<const NMLISTVIEW*>(header);
    if (WWindow* parent = TreeGetParent())
      parent->WindowCommandf("%s_ColumnClick %d", ControlGetName(), int(notify->iSubItem));
  } else if (code == uint32_t(NM_RETURN) ||
             (code == uint32_t(LVN_KEYDOWN) && header && static_cast<const NMLVKEYDOWN*>(header)->wVKey == VK_F2)) {
    ListKeyActivate();
  }
  return 0;
}

bool WListView::ListKeyActivate() {
  HWND hwnd = WindowGetHandle();
  const uint32_t row = ListGetSelected();
  const uint32_t column = ListGetKeyColumn();
  // With the default ListGetKeyColumn of kNoKeyColumn, `column >= mColumnCount` always holds, so
  // Enter and F2 do nothing.
  if (!hwnd || !row || column >= mColumnCount) return false;
  // The row is scrolled into view first, so that its rectangle, and therefore the click point,
  // lies in the visible client area.
  SendMessageA(hwnd, LVM_ENSUREVISIBLE, row - 1, FALSE);
  RECT cell{};
  if (!ListGetItemRect(row, column, &cell)) return false;
  // The first column's rectangle is the whole row: its cell is at the row's left.
  POINT at{column == 0 ? cell.left + 2 : (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  // The point is converted from client to screen coordinates before it is passed on to the click
  // helper.
  ClientToScreen(hwnd, &at);
  return ControlClickAt(at, uint32_t(NM_DBLCLK));
}

bool WListView::ListSetImageList(RWinImageList* images, bool small) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !images || !images->ImageListGetHandle()) return false;
  SendMessageA(hwnd, LVM_SETIMAGELIST, small ? LVSIL_SMALL : LVSIL_NORMAL,
               reinterpret_cast<LPARAM>(images->ImageListGetHandle()));
  return true;
}

uint32_t WListView::ListGetItemCount() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  const LRESULT count = SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0);
  return count < 0 ? 0 : uint32_t(count);
}

uint32_t WListView::ListAddColumn(const char* title, uint32_t width) {
  HWND hwnd = WindowGetHandle();
  // A null title or width 0 is rejected before any message is sent.
  if (!hwnd || !title || width == 0) return 0;
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = int(width);
  column.pszText = const_cast<char*>(title);
  // The new column always goes at the end, and its sub-item number equals its position. That is
  // what lets ListSetItemText check `column < mColumnCount`.
  column.iSubItem = int(mColumnCount);
  if (SendMessageA(hwnd, LVM_INSERTCOLUMNA, mColumnCount, reinterpret_cast<LPARAM>(&column)) < 0) return 0;
  // The count is raised only when the insert succeeds, and nothing in this class lowers it.
  return ++mColumnCount;
}

uint32_t WListView::ListAddItem() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || mColumnCount == 0) return 0;
  char empty[1] = "";
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  // Inserting at the current count appends the row. The control answers the position it actually
  // used, which is turned into a 1-based index.
  item.iItem = int(ListGetItemCount());
  item.pszText = empty;
  item.iImage = -1;
  item.lParam = 0;
  const LRESULT position = SendMessageA(hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return position < 0 ? 0 : uint32_t(position) + 1;
}

bool WListView::ListDeleteItem(uint32_t index) {
  // Every per-row method checks the index against the live count, so 0 or anything past the last
  // row fails without a message to the control.
  if (index == 0 || index > ListGetItemCount()) return false;
  return SendMessageA(WindowGetHandle(), LVM_DELETEITEM, index - 1, 0) != 0;
}

bool WListView::ListDeleteAllItems() {
  HWND hwnd = WindowGetHandle();
  return hwnd && SendMessageA(hwnd, LVM_DELETEALLITEMS, 0, 0) != 0;
}

bool WListView::ListSetItemImage(uint32_t index, uint32_t column, int32_t image) {
  if (index == 0 || index > ListGetItemCount()) return false;
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = int(index - 1);
  item.iSubItem = int(column);
  item.iImage = image;
  return SendMessageA(WindowGetHandle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool WListView::ListSetItemText(uint32_t index, uint32_t column, const char* text) {
  if (!text || column >= mColumnCount || index == 0 || index > ListGetItemCount()) return false;
  LVITEMA item{};
  item.iSubItem = int(column);
  item.pszText = const_cast<char*>(text);
  return SendMessageA(WindowGetHandle(), LVM_SETITEMTEXTA, index - 1, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool WListView::ListSetItemUserValue(uint32_t index, uintptr_t value) {
  if (index == 0 || index > ListGetItemCount()) return false;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = int(index - 1);
  item.lParam = LPARAM(value);
  return SendMessageA(WindowGetHandle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

uintptr_t WListView::ListGetItemUserValue(uint32_t index) {
  if (index == 0 || index > ListGetItemCount()) return 0;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = int(index - 1);
  if (!SendMessageA(WindowGetHandle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return uintptr_t(item.lParam);
}

bool WListView::ListGetItemRect(uint32_t index, uint32_t column, RECT* rect) {
  if (!rect || index == 0 || index > ListGetItemCount()) return false;
  // The message takes the sub-item in top and the part in left.
  RECT query{LVIR_BOUNDS, LONG(column), 0, 0};
  if (!SendMessageA(WindowGetHandle(), LVM_GETSUBITEMRECT, index - 1, reinterpret_cast<LPARAM>(&query)))
    return false;
  *rect = query;
  return true;
}

bool WListView::ControlOnKeyboardMenu() {
  HWND hwnd = WindowGetHandle();
  const uint32_t row = ListGetSelected();
  if (!hwnd || !row) return false;
  SendMessageA(hwnd, LVM_ENSUREVISIBLE, row - 1, FALSE);
  RECT rect{};
  if (!ListGetItemRect(row, 0, &rect)) return false;
  POINT at{rect.left + 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(hwnd, &at);
  return ControlRightClickAt(at);
}

uint32_t WListView::ListGetMouseItem(uint32_t* column) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  LVHITTESTINFO hit{};
  // The point arrives in screen coordinates while the hit test wants client ones; if either step
  // fails, the answer is 0.
  if (!WIN_GetMenuPoint(&hit.pt) || !ScreenToClient(hwnd, &hit.pt)) return 0;
  const LRESULT position = SendMessageA(hwnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if (position < 0) return 0;
  // A negative sub-item is stored as column 0.
  if (column) *column = hit.iSubItem < 0 ? 0 : uint32_t(hit.iSubItem);
  return uint32_t(position) + 1;
}

bool WListView::ListSetSelectedMulti(uint32_t index, bool on) {
  if (index == 0 || index > ListGetItemCount()) return false;
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED;
  item.state = on ? LVIS_SELECTED : 0;
  return SendMessageA(WindowGetHandle(), LVM_SETITEMSTATE, index - 1, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool WListView::ListSetSelected(uint32_t index) {
  if (index == 0 || index > ListGetItemCount()) return false;
  HWND hwnd = WindowGetHandle();
  // Row -1 stands for every row.
  LVITEMA none{};
  none.stateMask = LVIS_SELECTED;
  none.state = 0;
  SendMessageA(hwnd, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  // The focus is set together with the selection, so keyboard movement continues from this row.
  return SendMessageA(hwnd, LVM_SETITEMSTATE, index - 1, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool WListView::ListGetSelectedMulti(TDatArray<uint32_t>& selected) {
  // Cleared first, so a list without a window leaves `selected` empty and answers false.
  selected.Clear();
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return false;
  const uint32_t count = ListGetItemCount();
  LRESULT position = -1;
  // Each answer lies after the row asked from; the count bounds the walk all the same.
  for (uint32_t n = 0; n < count; ++n) {
    // The walk starts from -1, so the first search covers row 0, and each position found becomes
    // the next starting point. Example: 0-based rows 1 and 4 selected give {2, 5}.
    position = SendMessageA(hwnd, LVM_GETNEXTITEM, WPARAM(position), LVNI_SELECTED);
    if (position < 0) break;
    selected.AddItem(uint32_t(position) + 1);
  }
  return !selected.IsEmpty();
}

uint32_t WListView::ListGetSelected() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  // Starting from -1 searches from the first row, so the lowest selected row is the one returned.
  const LRESULT position = SendMessageA(hwnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
  return position < 0 ? 0 : uint32_t(position) + 1;
}

}  // namespace TRV
