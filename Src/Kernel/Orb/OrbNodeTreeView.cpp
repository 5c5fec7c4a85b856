/*
 * Registers WOrbNodeTreeView on the system tree-view window class and adds each item with a single
 * TVM_INSERTITEMA message that carries text, picture and user value together, placed after the
 * last sibling so the tree's own sorting never runs.
 */
#include "Orb/OrbNodeTreeView.h"

#include <cstring>

#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WOrbNodeTreeView, WTreeView, WClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbNodeTreeView)
void WOrbNodeTreeView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_TREEVIEWA); }

void* WOrbNodeTreeView::NodeTreeAddItem(void* parent, const char* text, uint32_t image, void* userData) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return nullptr;
  char shown[kMaxItemText + 1];
  // The text is cut to kMaxItemText characters and copied into `shown`, whose extra byte takes the
  // terminator, so the control never reads the caller's string.
  const size_t length = text ? strnlen(text, kMaxItemText) : 0;
  if (length) std::memcpy(shown, text, length);
  shown[length] = 0;
  TVINSERTSTRUCTA insert{};
  insert.hParent = parent ? static_cast<HTREEITEM>(parent) : TVI_ROOT;
  // Last, never sorted: the caller's order is the order shown.
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  insert.item.pszText = shown;
  insert.item.iImage = int(image);
  insert.item.iSelectedImage = int(image);
  insert.item.lParam = reinterpret_cast<LPARAM>(userData);
  // The reply is the new item's handle, or null when the control refuses it; it goes back untyped
  // and serves as `parent` for later calls.
  return reinterpret_cast<void*>(SendMessageA(hwnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

}  // namespace TRV
