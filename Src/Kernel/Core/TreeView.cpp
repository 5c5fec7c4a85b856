/*
 * Wraps the system tree view with methods that take items as opaque void* handles. Each method
 * reads or changes one item through TVITEMA or TVM_GETNEXTITEM messages and answers false, 0 or
 * null when there is no window or no item. Setting an item's text re-sorts its siblings, and
 * fetched text lives in one static buffer shared by every tree view. Notifications let a subclass
 * change images on expand, report selection changes to the parent as a "<name>_SelChanged"
 * command, and select the item under the mouse before a context menu.
 */
#include "Core/TreeView.h"

#include <cstdarg>
#include <cstring>

#include "Core/ImageList.h"
#include "Core/Lib.h"
#include "Core/WinBitmaps.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WTreeView, WControl, WClass)
TRV_IMPLEMENT_CLASS_NEW(WTreeView)
void WTreeView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_TREEVIEWA); }

namespace {

// Shared by every tree view: texts are handed out until the next call.
char sItemText[WTreeView::kMaxItemText + 1];

HTREEITEM Item(void* item) { return static_cast<HTREEITEM>(item); }

}  // namespace

// Returns false to leave every WM_COMMAND unhandled by this control.
bool WTreeView::ControlOnWmCommand(uint32_t) { return false; }

LRESULT WTreeView::ControlOnWmNotify(uint32_t code, void* header) {
  if (!header) return 0;
  switch (code) {
    case TVN_ITEMEXPANDINGA: {
      const NMTREEVIEWA* notify = static_cast<const NMTREEVIEWA*>(header);
      void* item = notify->itemNew.hItem;
      const bool expanding = (notify->action & TVE_TOGGLE) == TVE_EXPAND;
      // The default hook answers kKeepImage, so the image changes only when a subclass supplies
      // one.
      const uint32_t image = TreeGetItemImageExpanded(item, expanding);
      if (image != kKeepImage) {
        TreeSetItemImage(item, image, false);
        TreeItemForceRedraw(item);
      }
      return 0;
    }
    case TVN_SELCHANGEDA: {
      const NMTREEVIEWA* notify = static_cast<const NMTREEVIEWA*>(header);
      if (notify->itemNew.hItem)
        if (WWindow* parent = TreeGetParent()) parent->WindowCommandf("%s_SelChanged", ControlGetName());
      return 0;
    }
    case NM_RCLICK:
      // The context menu that follows belongs to the item under the mouse.
      if (void* item = TreeGetMouseItem()) TreeSetSelectedItem(item, false);
      // A nonzero answer to NM_RCLICK stops the control's default right-click handling.
      return 1;
    default:
      return 0;
  }
}

// state selects the state image list (used by TreeSetItemImage with state = true) instead of the
// normal one.
bool WTreeView::TreeSetImageList(RWinImageList* images, bool state) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !images || !images->ImageListGetHandle()) return false;
  SendMessageA(hwnd, TVM_SETIMAGELIST, state ? TVSIL_STATE : TVSIL_NORMAL,
               reinterpret_cast<LPARAM>(images->ImageListGetHandle()));
  return true;
}

// New items go last under `parent` (or the root for null) with empty text, image 0 and user data
// 0. The answer is the new item handle, or null when the insert fails.
void* WTreeView::TreeAddItem(void* parent) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return nullptr;
  char empty[1] = "";
  TVINSERTSTRUCTA insert{};
  insert.hParent = parent ? Item(parent) : TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  insert.item.pszText = empty;
  insert.item.iImage = 0;
  insert.item.iSelectedImage = 0;
  insert.item.lParam = 0;
  return reinterpret_cast<void*>(SendMessageA(hwnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Only the bold bit is changed, because stateMask limits the update to TVIS_BOLD.
bool WTreeView::TreeSetItemText(void* item, bool bold, const char* format, ...) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item || !format) return false;
  char text[kMaxItemText + 1];
  va_list args;
  va_start(args, format);
  STR_VaList(format, args, text, sizeof(text));
  va_end(args);
  TVITEMA set{};
  set.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE;
  set.hItem = Item(item);
  set.pszText = text;
  set.state = bold ? TVIS_BOLD : 0;
  set.stateMask = TVIS_BOLD;
  if (!SendMessageA(hwnd, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set))) return false;
  // After a successful text change, the item's siblings are sorted by text, so items move as their
  // texts are set; a top-level item sorts the root.
  HTREEITEM parent = reinterpret_cast<HTREEITEM>(SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_PARENT,
                                                              reinterpret_cast<LPARAM>(item)));
  SendMessageA(hwnd, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(parent ? parent : TVI_ROOT));
  return true;
}

// The answer points into sItemText, so it stays valid only until the next call on any tree view;
// the last byte is re-terminated after the read.
char* WTreeView::TreeGetItemText(void* item) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return nullptr;
  sItemText[0] = 0;
  TVITEMA get{};
  get.mask = TVIF_HANDLE | TVIF_TEXT;
  get.hItem = Item(item);
  get.pszText = sItemText;
  get.cchTextMax = int(sizeof(sItemText));
  if (!SendMessageA(hwnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get))) return nullptr;
  sItemText[kMaxItemText] = 0;
  return sItemText;
}

bool WTreeView::TreeSetItemImage(void* item, uint32_t image, bool state) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return false;
  TVITEMA set{};
  set.hItem = Item(item);
  // State images occupy bits 12 to 15 of the item state. Image 2 becomes 0x2000, and
  // TreeGetItemImage shifts it back down by 12.
  if (state) {
    set.mask = TVIF_HANDLE | TVIF_STATE;
    set.state = INDEXTOSTATEIMAGEMASK(image);
    set.stateMask = TVIS_STATEIMAGEMASK;
  } else {
    // Normal and selected images are set to the same index, so selection does not change the icon.
    set.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    set.iImage = int(image);
    set.iSelectedImage = int(image);
  }
  return SendMessageA(hwnd, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)) != 0;
}

uint32_t WTreeView::TreeGetItemImage(void* item, bool state) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return 0;
  TVITEMA get{};
  get.mask = TVIF_HANDLE | (state ? TVIF_STATE : TVIF_IMAGE);
  get.hItem = Item(item);
  get.stateMask = TVIS_STATEIMAGEMASK;
  if (!SendMessageA(hwnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get))) return 0;
  // Failure also answers 0, which cannot be told apart from image 0.
  if (state) return (get.state & TVIS_STATEIMAGEMASK) >> 12;
  return uint32_t(get.iImage);
}

bool WTreeView::TreeSetItemUserData(void* item, void* data) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return false;
  TVITEMA set{};
  set.mask = TVIF_HANDLE | TVIF_PARAM;
  set.hItem = Item(item);
  set.lParam = reinterpret_cast<LPARAM>(data);
  return SendMessageA(hwnd, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)) != 0;
}

void* WTreeView::TreeGetItemUserData(void* item) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return nullptr;
  TVITEMA get{};
  get.mask = TVIF_HANDLE | TVIF_PARAM;
  get.hItem = Item(item);
  if (!SendMessageA(hwnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get))) return nullptr;
  // Null is also the answer when the read fails, which cannot be told apart from null data.
  return reinterpret_cast<void*>(get.lParam);
}

// A null item clears the selection. The answer is false only when there is no window or the select
// message fails.
bool WTreeView::TreeSetSelectedItem(void* item, bool ensureVisible) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return false;
  if (!SendMessageA(hwnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item))) return false;
  // Selecting may have sent a command whose handler destroyed the control.
  hwnd = WindowGetHandle();
  if (ensureVisible && item && hwnd) SendMessageA(hwnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  return true;
}

void* WTreeView::TreeGetSelectedItem() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return nullptr;
  return reinterpret_cast<void*>(SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

bool WTreeView::ControlOnKeyboardMenu() {
  HWND hwnd = WindowGetHandle();
  void* item = TreeGetSelectedItem();
  if (!hwnd || !item) return false;
  // The item is scrolled into view before its rectangle is read, so the menu point is on screen.
  SendMessageA(hwnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(Item(item)));
  // The message takes the item in the rectangle's first bytes.
  RECT rect{};
  const HTREEITEM handle = Item(item);
  std::memcpy(&rect, &handle, sizeof(handle));
  if (!SendMessageA(hwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) return false;
  // With TRUE the rectangle covers only the text. Example: left 40, top 20, bottom 36 gives the
  // point (42, 28) in client coordinates, then converted to screen.
  POINT at{rect.left + 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(hwnd, &at);
  return ControlRightClickAt(at);
}

void* WTreeView::TreeGetMouseItem() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return nullptr;
  TVHITTESTINFO hit{};
  // The menu point is taken in screen coordinates and converted to client coordinates for
  // TVM_HITTEST, which answers null when no item is under it.
  if (!WIN_GetMenuPoint(&hit.pt) || !ScreenToClient(hwnd, &hit.pt)) return nullptr;
  return reinterpret_cast<void*>(SendMessageA(hwnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

bool WTreeView::TreeItemForceRedraw(void* item) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return false;
  // The message takes the item in the rectangle's first bytes.
  RECT rect{};
  static_assert(sizeof(rect) >= sizeof(HTREEITEM));
  const HTREEITEM handle = Item(item);
  std::memcpy(&rect, &handle, sizeof(handle));
  // FALSE asks for the whole row, and the whole row is invalidated with its background erased.
  if (!SendMessageA(hwnd, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&rect))) return false;
  return InvalidateRect(hwnd, &rect, TRUE) != FALSE;
}

bool WTreeView::TreeDeleteAllItems() {
  HWND hwnd = WindowGetHandle();
  // Deleting TVI_ROOT removes every item.
  return hwnd && SendMessageA(hwnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)) != 0;
}

bool WTreeView::TreeExpandItem(void* item) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return false;
  return SendMessageA(hwnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)) != 0;
}

bool WTreeView::TreeDeleteItem(void* item) {
  HWND hwnd = WindowGetHandle();
  return hwnd && item && SendMessageA(hwnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

// A null item gives the first top-level item; otherwise it gives the first child of `item`.
void* WTreeView::TreeGetChildItem(void* item) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return nullptr;
  return reinterpret_cast<void*>(
      SendMessageA(hwnd, TVM_GETNEXTITEM, item ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(item)));
}

void* WTreeView::TreeGetNextSiblingItem(void* item) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return nullptr;
  return reinterpret_cast<void*>(SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}

void* WTreeView::TreeGetParentItem(void* item) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !item) return nullptr;
  return reinterpret_cast<void*>(SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
}

namespace {

// stateMask limits both the query and the test to the given bits.
bool ItemHasState(HWND hwnd, void* item, UINT state) {
  if (!hwnd || !item) return false;
  TVITEMA get{};
  get.mask = TVIF_HANDLE | TVIF_STATE;
  get.hItem = Item(item);
  get.stateMask = state;
  if (!SendMessageA(hwnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get))) return false;
  return (get.state & state) != 0;
}

}  // namespace

bool WTreeView::TreeIsItemBold(void* item) { return ItemHasState(WindowGetHandle(), item, TVIS_BOLD); }

bool WTreeView::TreeIsItemExpanded(void* item) { return ItemHasState(WindowGetHandle(), item, TVIS_EXPANDED); }

uint32_t WTreeView::TreeGetItemImageExpanded(void*, bool) { return kKeepImage; }

// The list is built on the first successful call and shared by every later one for the rest of the
// run. A failed build is deleted and answers null, so the next call tries again.
RWinImageList* WTreeView::StaticGetCheckImageList() {
  static RWinImageList* sCheckImages = nullptr;
  if (sCheckImages) return sCheckImages;
  RWinImageList* images = new RWinImageList;
  if (!images->ImageListCreate(WIN_STATE_IMAGE_WIDTH, WIN_STATE_IMAGE_HEIGHT, 4, 0)) {
    delete images;
    return nullptr;
  }
  // State 0 shows no image, so its slot holds a copy of the tick.
  HINSTANCE library = LIB_GetLibraryHandle();
  // The four images fill state indexes 0 to 3, giving tick, lock and lock-face at indexes 1, 2 and
  // 3.
  for (uint32_t id : {IDB_WIN_STATE_TICK, IDB_WIN_STATE_TICK, IDB_WIN_STATE_LOCK, IDB_WIN_STATE_LOCK_FACE})
    images->ImageListAddImage(id, library, 255, 0, 255);
  sCheckImages = images;
  return sCheckImages;
}

}  // namespace TRV
