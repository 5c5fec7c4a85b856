#include "Core/PopupMenu.h"

#include <cstdarg>

#include "Core/Dialog.h"
#include "Core/Log.h"
#include "Core/Window.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(RWinPopupMenu, RObject, RClass)

RWinPopupMenu::RWinPopupMenu() = default;

RWinPopupMenu::~RWinPopupMenu() = default;

uint32_t RWinPopupMenu::MenuAddItem(uint32_t parent, const char* text, bool enabled, bool checked) {
  SMenuItem item;
  item.parent = parent;
  item.enabled = enabled;
  item.checked = checked;
  const uint32_t index = mItems.AddItem(item) + 1;
  MenuSetItemText(index, "%s", text ? text : "");
  return index;
}

bool RWinPopupMenu::MenuSetItemText(uint32_t index, const char* format, ...) {
  if (index == 0 || index > mItems.GetCount()) return false;
  va_list args;
  va_start(args, format);
  mItems[index - 1].text.SetVa(format, args);
  va_end(args);
  return true;
}

bool RWinPopupMenu::MenuSetItemEnabled(uint32_t index, bool enabled) {
  if (index == 0 || index > mItems.GetCount()) return false;
  mItems[index - 1].enabled = enabled;
  return true;
}

bool RWinPopupMenu::MenuSetItemChecked(uint32_t index, bool checked) {
  if (index == 0 || index > mItems.GetCount()) return false;
  mItems[index - 1].checked = checked;
  return true;
}

bool RWinPopupMenu::MenuSetItemUserValue(uint32_t index, uintptr_t value) {
  if (index == 0 || index > mItems.GetCount()) return false;
  mItems[index - 1].userValue = value;
  return true;
}

const RWinPopupMenu::SMenuItem* RWinPopupMenu::MenuGetItem(uint32_t index) const {
  if (index == 0 || index > mItems.GetCount()) return nullptr;
  return &mItems[index - 1];
}

bool RWinPopupMenu::MenuItemIsPlaced(uint32_t index) const {
  const uint32_t count = mItems.GetCount();
  // A chain longer than the table has come round in a cycle.
  uint32_t parent = mItems[index].parent;
  for (uint32_t steps = 0; steps <= count; ++steps) {
    if (parent == 0) return true;
    if (parent > count) return false;
    parent = mItems[parent - 1].parent;
  }
  return false;
}

namespace {

// The Win32 menus of one showing: entry 0 is the top menu, entry k the submenu of
// item k. They go when the showing ends, however it ends.
struct SPopupMenuTable {
  explicit SPopupMenuTable(uint32_t count) { menus.AddZeroed(count + 1); }
  ~SPopupMenuTable() {
    // Destroying a menu takes its attached submenus along; entries already gone
    // are skipped.
    for (HMENU menu : menus)
      if (menu && IsMenu(menu)) DestroyMenu(menu);
  }
  SPopupMenuTable(const SPopupMenuTable&) = delete;
  SPopupMenuTable& operator=(const SPopupMenuTable&) = delete;

  TDatArray<HMENU> menus;
};

}  // namespace

uint32_t RWinPopupMenu::MenuPopup(WWindow* owner, uintptr_t* userValue) {
  const uint32_t count = mItems.GetCount();
  if (count == 0) return 0;

  SPopupMenuTable table(count);
  TDatArray<HMENU>& menus = table.menus;
  menus[0] = CreatePopupMenu();
  if (!menus[0]) return 0;

  TDatArray<uint8_t> placed;
  placed.AddZeroed(count);
  for (uint32_t i = 0; i < count; ++i) {
    placed[i] = MenuItemIsPlaced(i) ? 1 : 0;
    if (!placed[i]) {
      LOG_Warnf("Popup menu item %u (\"%s\") is left out: its parent %u is not an item leading to the top menu",
                i + 1, *mItems[i].text, mItems[i].parent);
      continue;
    }
    const uint32_t parent = mItems[i].parent;
    if (!menus[parent]) menus[parent] = CreatePopupMenu();
  }

  for (uint32_t i = 0; i < count; ++i) {
    const SMenuItem& item = mItems[i];
    HMENU menu = menus[item.parent];
    if (!placed[i] || !menu) continue;
    if (item.text.GetLength() == 0) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (item.checked) flags |= MF_CHECKED;
    if (!item.enabled) flags |= MF_GRAYED;
    if (HMENU submenu = menus[i + 1])
      AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), *item.text);
    else
      AppendMenuA(menu, flags, kFirstCommand + i, *item.text);
  }

  POINT cursor{0, 0};
  WIN_GetMenuPoint(&cursor);
  const UINT chosen =
      UINT(TrackPopupMenu(menus[0], TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, int(cursor.x), int(cursor.y), 0,
                          owner ? owner->WindowGetHandle() : nullptr, nullptr));

  uint32_t index = 0;
  if (chosen >= kFirstCommand && chosen < kFirstCommand + count) {
    index = chosen - kFirstCommand + 1;
    if (userValue) *userValue = mItems[index - 1].userValue;
  }
  return index;
}

}  // namespace TRV
