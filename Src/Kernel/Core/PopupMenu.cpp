#include "Core/PopupMenu.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <vector>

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

// The letter a text marks with '&', lower case; 0 for none ("&&" marks none).
char MarkedLetter(const char* text) {
  for (const char* c = text; c && *c; ++c) {
    if (*c != '&') continue;
    if (c[1] == '&') {
      ++c;
      continue;
    }
    return char(std::tolower(static_cast<unsigned char>(c[1])));
  }
  return 0;
}

// A text without a '&' as shown with a marked letter: its first letter or digit,
// before any tab, that no other item of its menu marks; unchanged when it holds a
// '&' (its own mark, or a '&' meant as one) or every letter of it is taken.
CDatString WithMarkedLetter(const char* text, std::array<bool, 256>& taken) {
  CDatString shown(text);
  if (std::strchr(text, '&')) return shown;
  for (const char* c = text; *c && *c != '\t'; ++c) {
    const unsigned char letter = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*c)));
    if (!std::isalnum(static_cast<unsigned char>(*c)) || taken[letter]) continue;
    taken[letter] = true;
    shown.Setf("%.*s&%s", int(c - text), text, c);
    break;
  }
  return shown;
}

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

  // Every item gets a letter the keys choose it by: the letters the items of a
  // menu mark themselves are theirs, the others take the first free letter of
  // their text.
  std::vector<std::array<bool, 256>> taken(size_t(count) + 1, std::array<bool, 256>{});
  for (uint32_t i = 0; i < count; ++i)
    if (const char letter = placed[i] ? MarkedLetter(*mItems[i].text) : 0)
      taken[mItems[i].parent][static_cast<unsigned char>(letter)] = true;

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
    const CDatString shown = WithMarkedLetter(*item.text, taken[item.parent]);
    if (HMENU submenu = menus[i + 1])
      AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), *shown);
    else
      AppendMenuA(menu, flags, kFirstCommand + i, *shown);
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
