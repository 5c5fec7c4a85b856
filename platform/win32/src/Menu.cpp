// Menus: menu bars and popup menus, their items, resource menus and
// TrackPopupMenu.
#include "Menu.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "Controls.h"
#include "MenuWindow.h"
#include "Modal.h"
#include "ResourceTable.h"

namespace win32::detail {

namespace {

// Keeps every menu in one process-wide map keyed by its handle value and implements the Win32 menu
// functions on top of it. Each menu holds an ordered vector of items, and a popup item refers to
// another menu in the same map by handle. Items are found by position or by command id through
// Locate, which also searches nested popups depth-first. Functions that change items run under a
// BarRelayout guard, so any window showing the changed bar is laid out again afterwards. TrackMenu
// records a text snapshot of the menu and sends the menu-loop messages to the owner. It then runs
// a modal frame in which a scripted action picks an item by slash-separated path or by command id,
// and a MenuTracker is also created when a display is set.
struct MenuItem {
  UINT flags = 0;  // MF_ type and state flags, MFT_RADIOCHECK
  UINT id = 0;
  // Set only when flags holds MF_POPUP. DestroyMenu and DeleteMenu destroy this submenu together
  // with its parent.
  HMENU popup = nullptr;
  std::string text;
  // For MF_BITMAP or MF_OWNERDRAW items, MakeItem stores the text argument's pointer value here
  // instead of copying a string.
  ULONG_PTR data = 0;
};

struct Menu {
  // True for menus from CreatePopupMenu, and for any menu once MakeItem attaches it as a submenu.
  // BarRelayout ignores such menus.
  bool popup = false;
  std::vector<MenuItem> items;
  UINT defaultItem = static_cast<UINT>(-1);
};

// Entries live in a function-local static. Erasing one key does not move the others, so Menu
// pointers stay valid until their own menu is erased.
std::unordered_map<uintptr_t, Menu>& Menus() {
  static std::unordered_map<uintptr_t, Menu> menus;
  return menus;
}

// Returns null for null, unknown or destroyed handles, and every entry point validates its handle
// through this.
Menu* MenuOf(HMENU menu) {
  auto it = Menus().find(reinterpret_cast<uintptr_t>(menu));
  return it == Menus().end() ? nullptr : &it->second;
}

HMENU NewMenu(bool popup) {
  auto handle = NewHandleValue();
  Menus()[handle].popup = popup;
  return reinterpret_cast<HMENU>(handle);
}

// The item at a position or with a command (searched through the popups too).
bool Locate(HMENU menu, UINT item, UINT flags, Menu** owner, size_t* index) {
  Menu* m = MenuOf(menu);
  if (!m) return false;
  // Position lookups look only at this menu's own items, never inside popups.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *owner = m;
    *index = item;
    return true;
  }
  // Command lookups go depth-first in item order, so with a duplicate id, one inside an earlier
  // popup wins over a later direct item. Popups and separators never match an id.
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      *owner = m;
      *index = i;
      return true;
    }
    // On success, owner is the menu that directly holds the item, which may be a nested popup
    // rather than menu, so callers must index owner->items.
    if ((it.flags & MF_POPUP) && Locate(it.popup, item, flags, owner, index)) return true;
  }
  return false;
}

// Items added to, taken from or changed in a menu bar can change the rows it
// takes, and so the client area of each window it is shown in: while one lives,
// the windows showing the bar are laid out again afterwards, their children
// moving with their client areas.
class BarRelayout {
 public:
  // Acts only on bars. It records each live top-level window that shows this menu as its bar,
  // together with that window's client rectangle before the change.
  explicit BarRelayout(HMENU menu) {
    Menu* m = MenuOf(menu);
    if (!m || m->popup) return;
    for (Window* w : S().topLevels)
      if (!w->dead && w->HasMenuBar() && w->menu == menu) shown_.emplace_back(w->hwnd, ClientRectOnScreen(w));
  }
  // Runs as the API call returns, on success and failure alike. Only windows whose client
  // rectangle actually moved are laid out again, and handles that Win no longer resolves are
  // skipped.
  ~BarRelayout() {
    for (const auto& [hwnd, before] : shown_) {
      Window* w = Win(hwnd);
      if (!w) continue;
      RECT now = ClientRectOnScreen(w);
      if (!EqualRect(&now, &before)) FrameChanged(w, before);
    }
  }
  BarRelayout(const BarRelayout&) = delete;
  BarRelayout& operator=(const BarRelayout&) = delete;

 private:
  // Stores handles rather than Window pointers, so each window is looked up again when the guard
  // ends.
  std::vector<std::pair<HWND, RECT>> shown_;
};

// Fails with ERROR_INVALID_MENU_HANDLE when MF_POPUP names an unknown menu, and leaves out
// untouched in that case.
bool MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text, MenuItem* out) {
  MenuItem item;
  // These bits describe the operation, not the item, so GetMenuState and the Snapshot markers
  // never see them.
  item.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
  if (flags & MF_POPUP) {
    item.popup = reinterpret_cast<HMENU>(idOrPopup);
    if (!MenuOf(item.popup)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    // Once a menu is attached as a submenu it counts as a popup, even if it came from CreateMenu.
    MenuOf(item.popup)->popup = true;
  } else {
    item.id = static_cast<UINT>(idOrPopup);
  }
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) item.text = text;
  if (flags & (MF_BITMAP | MF_OWNERDRAW)) item.data = reinterpret_cast<ULONG_PTR>(text);
  *out = std::move(item);
  return true;
}

// Produces the label a user reads. It stops at the first tab, which starts the accelerator column,
// drops single '&' markers and turns "&&" into "&". For example, "&Save\tCtrl+S" gives "Save" and
// "R&&D" gives "R&D".
std::string Plain(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') break;
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// Writes one line per item, indented two spaces per level. Text is written raw, with '&' and any
// tab, followed by a tab and the id for command items and then the grey and check markers.
// Submenus follow indented one level deeper. For example, a checked "&Open" with id 5 at depth 1
// gives "  &Open\t5 [x]".
void Snapshot(HMENU menu, int depth, std::string& out) {
  Menu* m = MenuOf(menu);
  if (!m) return;
  for (const MenuItem& item : m->items) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ');
    if (item.flags & MF_SEPARATOR) {
      out += "-\n";
      continue;
    }
    out += item.text;
    if (!(item.flags & MF_POPUP)) out += "\t" + std::to_string(item.id);
    if (item.flags & (MF_GRAYED | MF_DISABLED)) out += " [grey]";
    if (item.flags & MF_CHECKED) out += " [x]";
    out += "\n";
    if (item.flags & MF_POPUP) Snapshot(item.popup, depth + 1, out);
  }
}

// The low word of lParam is the popup's index in its parent, and the high word FALSE marks it as
// not the window menu. The owner may change the menu while handling this message.
void OpenPopup(HWND owner, HMENU popup, size_t position, bool notify) {
  if (notify && IsWindow(owner)) SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                                              MAKELPARAM(static_cast<WORD>(position), FALSE));
}

// Lists the plain labels for error messages, or "no items" when only separators are present.
std::string TextsOf(const Menu& m) {
  std::string out;
  for (const MenuItem& item : m.items) {
    if (item.flags & MF_SEPARATOR) continue;
    if (!out.empty()) out += ", ";
    out += "'" + Plain(item.text) + "'";
  }
  return out.empty() ? "no items" : out;
}

// Each enabled popup gets WM_INITMENUPOPUP before it is searched, so the owner can enable items
// first. Greyed popups are never entered. found records that the command exists even if it is
// greyed.
bool FindCommand(HMENU menu, UINT command, HWND owner, bool notify, std::string* error, bool* found) {
  Menu* m = MenuOf(menu);
  if (!m) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    // Copied because the WM_INITMENUPOPUP sent below runs owner code that may change this vector.
    MenuItem item = m->items[i];
    if (item.flags & MF_SEPARATOR) continue;
    if (item.flags & MF_POPUP) {
      if (item.flags & (MF_GRAYED | MF_DISABLED)) continue;
      OpenPopup(owner, item.popup, i, notify);
      if (FindCommand(item.popup, command, owner, notify, error, found)) return true;
      // A greyed match ends the whole search with its error, rather than continuing to look for an
      // enabled duplicate.
      if (*found) return false;
    } else if (item.id == command) {
      *found = true;
      if (item.flags & (MF_GRAYED | MF_DISABLED)) {
        *error = "menu item '" + Plain(item.text) + "' (command " + std::to_string(command) + ") is greyed";
        return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

std::string MenuSnapshot(HMENU menu) {
  std::string out;
  Snapshot(menu, 0, out);
  return out;
}

// Walks the path one level at a time. Each popup is opened with WM_INITMENUPOPUP before its items
// are matched, and the last part must name a command item.
bool ChooseMenuPath(HMENU menu, const std::string& path, HWND owner, bool notify, UINT* command, std::string* error) {
  HMENU current = menu;
  size_t start = 0;
  for (;;) {
    Menu* m = MenuOf(current);
    if (!m) {
      *error = "the menu is gone";
      return false;
    }
    // An item's text may itself hold a '/' ("Import .3DS File (Static/Untextured)"):
    // the item is the one whose whole text begins the rest of the path and ends it
    // or a part of it, the longest such text first.
    const std::string rest = path.substr(start);
    // i equal to the item count means nothing has matched yet.
    size_t i = m->items.size();
    size_t length = 0;
    for (size_t k = 0; k < m->items.size(); ++k) {
      if (m->items[k].flags & MF_SEPARATOR) continue;
      const std::string text = Plain(m->items[k].text);
      // A text fits when it is a prefix of rest that is followed by the end or a '/'. For rest
      // "File/Open", "File" fits but "Fil" does not.
      const bool fits = rest.compare(0, text.size(), text) == 0 && (rest.size() == text.size() || rest[text.size()] == '/');
      // For rest "Import/Export/All", both "Import" and "Import/Export" fit, and the longer one
      // (13 characters) wins.
      if (fits && (i == m->items.size() || text.size() > length)) {
        i = k;
        length = text.size();
      }
    }
    if (i == m->items.size()) {
      *error = "menu has no item '" + rest.substr(0, rest.find('/')) + "' (it has " + TextsOf(*m) + ")";
      return false;
    }
    const std::string name = rest.substr(0, length);
    // slash is an index into the whole path, or npos when this match used up the rest.
    const size_t slash = length == rest.size() ? std::string::npos : start + length;
    MenuItem item = m->items[i];
    if (item.flags & (MF_GRAYED | MF_DISABLED)) {
      *error = "menu item '" + name + "' is greyed";
      return false;
    }
    bool last = slash == std::string::npos;
    if (last) {
      if (item.flags & MF_POPUP) {
        *error = "menu item '" + name + "' opens a submenu; choose one of its items";
        return false;
      }
      *command = item.id;
      return true;
    }
    if (!(item.flags & MF_POPUP)) {
      *error = "menu item '" + name + "' has no submenu";
      return false;
    }
    // The next iteration looks the popup up again, so a menu destroyed by the owner's handler
    // gives "the menu is gone".
    OpenPopup(owner, item.popup, i, notify);
    current = item.popup;
    start = slash + 1;
  }
}

bool ChooseMenuCommand(HMENU menu, UINT command, HWND owner, bool notify, std::string* error) {
  bool found = false;
  if (FindCommand(menu, command, owner, notify, error, &found)) return true;
  // When the command was found but greyed, the greyed message set by FindCommand is kept.
  if (!found) *error = "menu has no enabled command " + std::to_string(command);
  return false;
}

}  // namespace win32::detail

using namespace win32;
using namespace win32::detail;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

// Submenu handles are collected before the erase, because the erase invalidates m. Each submenu is
// then destroyed recursively.
BOOL DestroyMenu(HMENU menu) {
  Menu* m = MenuOf(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  std::vector<HMENU> popups;
  for (const MenuItem& item : m->items)
    if (item.flags & MF_POPUP) popups.push_back(item.popup);
  Menus().erase(reinterpret_cast<uintptr_t>(menu));
  for (HMENU p : popups) DestroyMenu(p);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return MenuOf(menu) != nullptr; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  // Constructed first, so the client rectangles are captured before the change and compared when
  // the function returns.
  BarRelayout relayout(menu);
  Menu* m = MenuOf(menu);
  MenuItem item;
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!MakeItem(flags, idOrPopup, text, &item)) return FALSE;
  m = MenuOf(menu);
  m->items.push_back(std::move(item));
  return TRUE;
}

// A position past the end appends. In the by-command case, the new item goes before the found
// item, inside whichever submenu holds it.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  BarRelayout relayout(menu);
  Menu* m = MenuOf(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem item;
  if (!MakeItem(flags, idOrPopup, text, &item)) return FALSE;
  Menu* owner = nullptr;
  size_t index = 0;
  if (flags & MF_BYPOSITION) {
    m = MenuOf(menu);
    index = std::min(static_cast<size_t>(position), m->items.size());
    owner = m;
  } else if (!Locate(menu, position, flags, &owner, &index)) {
    return FALSE;
  }
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  return TRUE;
}

// Replaces the whole item, so any state or data not carried in flags is lost.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  BarRelayout relayout(menu);
  Menu* owner = nullptr;
  size_t index = 0;
  MenuItem item;
  if (!Locate(menu, position, flags, &owner, &index) || !MakeItem(flags, idOrPopup, text, &item)) return FALSE;
  Locate(menu, position, flags, &owner, &index);
  owner->items[index] = std::move(item);
  return TRUE;
}

// Unlike RemoveMenu, this also destroys the detached submenu, so its handle becomes invalid.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  BarRelayout relayout(menu);
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  HMENU popup = (owner->items[index].flags & MF_POPUP) ? owner->items[index].popup : nullptr;
  owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
  if (popup) DestroyMenu(popup);
  return TRUE;
}

// A detached submenu keeps its handle and stays in the map.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  BarRelayout relayout(menu);
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = MenuOf(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

// Returns -1 for popups and out-of-range positions, and 0 for separators.
UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = MenuOf(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const MenuItem& item = m->items[static_cast<size_t>(position)];
  if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
  if (item.flags & MF_SEPARATOR) return 0;
  return item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = MenuOf(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  const MenuItem& item = m->items[static_cast<size_t>(position)];
  return (item.flags & MF_POPUP) ? item.popup : nullptr;
}

// Returns the stored text, with its '&' markers and tab, through CopyOut. With a null buffer it
// returns the text length without the terminator.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return 0;
  const std::string& text = owner->items[index].text;
  if (!buffer) return static_cast<int>(text.size());
  return CopyOut(text, buffer, size);
}

// For a popup, the submenu's item count goes in bits 8 and up above the low byte of flags. A
// greyed popup (MF_GRAYED 0x1, MF_POPUP 0x10) holding 3 items gives 0x311.
UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return static_cast<UINT>(-1);
  const MenuItem& it = owner->items[index];
  UINT state = it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_MENUBREAK |
                           MF_MENUBARBREAK | MF_BITMAP | MF_OWNERDRAW | MF_DEFAULT | MF_HILITE);
  if (it.flags & MF_POPUP) {
    Menu* sub = MenuOf(it.popup);
    state = (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (state & 0xFF);
  }
  return state;
}

// enable also carries MF_BYPOSITION or MF_BYCOMMAND for Locate. Returns the previous grey/disabled
// bits, or -1 when no item is found.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, enable, &owner, &index)) return static_cast<UINT>(-1);
  UINT& flags = owner->items[index].flags;
  UINT old = flags & (MF_GRAYED | MF_DISABLED);
  flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

// check also chooses the lookup mode. Returns the previous MF_CHECKED bit.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, check, &owner, &index)) return static_cast<DWORD>(-1);
  UINT& flags = owner->items[index].flags;
  DWORD old = flags & MF_CHECKED;
  flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

// Unchecks every id or position found in the range [first, last], then checks the one equal to
// check with radio style. Missing items are skipped, and the result is FALSE only when none were
// found.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  bool any = false;
  for (UINT i = first; i <= last; ++i) {
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, i, flags, &owner, &index)) continue;
    any = true;
    UINT& f = owner->items[index].flags;
    f &= ~MF_CHECKED;
    if (i == check) f |= MF_CHECKED | MFT_RADIOCHECK;
    // Breaking at last keeps ++i from wrapping around when last is the largest UINT.
    if (i == last) break;
  }
  return any ? TRUE : FALSE;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  Menu* owner = nullptr;
  size_t index = 0;
  // Any cbSize that reaches hbmpItem is accepted, so the older, shorter structure also works.
  if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem) ||
      !Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index))
    return FALSE;
  const MenuItem& it = owner->items[index];
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
    info->fType = it.flags & (MFT_SEPARATOR | MFT_RADIOCHECK | MFT_MENUBREAK | MFT_MENUBARBREAK | MFT_BITMAP |
                              MFT_OWNERDRAW);
  if (info->fMask & MIIM_STATE) info->fState = it.flags & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT | MFS_HILITE);
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = (it.flags & MF_POPUP) ? it.popup : nullptr;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    if (info->dwTypeData && info->cch > 0) CopyOut(it.text, info->dwTypeData, static_cast<int>(info->cch));
    // cch always receives the text length without the terminator, so a caller can query it by
    // passing a zero cch.
    info->cch = static_cast<UINT>(it.text.size());
  }
  return TRUE;
}

namespace {

// The submenu is checked before anything is written, so a failure leaves the item unchanged.
// MIIM_STATE clears MF_DISABLED as well, but can only set the MFS_ bits.
bool ApplyInfo(MenuItem& it, const MENUITEMINFOA* info) {
  const UINT typeBits = MFT_SEPARATOR | MFT_RADIOCHECK | MFT_MENUBREAK | MFT_MENUBARBREAK | MFT_BITMAP | MFT_OWNERDRAW;
  if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu && !MenuOf(info->hSubMenu)) return false;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) it.flags = (it.flags & ~typeBits) | (info->fType & typeBits);
  if (info->fMask & MIIM_STATE)
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_HILITE)) |
               (info->fState & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT | MFS_HILITE));
  if (info->fMask & MIIM_ID) it.id = info->wID;
  if (info->fMask & MIIM_SUBMENU) {
    it.popup = info->hSubMenu;
    // A null hSubMenu under MIIM_SUBMENU turns the item back into a command item.
    it.flags = info->hSubMenu ? (it.flags | MF_POPUP) : (it.flags & ~MF_POPUP);
  }
  if (info->fMask & MIIM_DATA) it.data = info->dwItemData;
  if ((info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && !(info->fType & (MFT_SEPARATOR | MFT_BITMAP))))
    it.text = info->dwTypeData ? info->dwTypeData : "";
  return true;
}

}  // namespace

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  BarRelayout relayout(menu);
  Menu* owner = nullptr;
  size_t index = 0;
  if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem) ||
      !Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index))
    return FALSE;
  return ApplyInfo(owner->items[index], info) ? TRUE : FALSE;
}

// In the by-command case, owner becomes the menu that holds the found item, and the new item goes
// before it.
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  BarRelayout relayout(menu);
  Menu* owner = MenuOf(menu);
  size_t index = 0;
  if (!info || !owner || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem)) return FALSE;
  if (byPosition)
    index = std::min(static_cast<size_t>(item), owner->items.size());
  else if (!Locate(menu, item, MF_BYCOMMAND, &owner, &index))
    return FALSE;
  MenuItem fresh;
  if (!ApplyInfo(fresh, info)) return FALSE;
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(fresh));
  return TRUE;
}

// Clears the default mark on direct items only, and -1 just clears it. An item found inside a
// nested popup is refused (owner != m) after the marks are already cleared.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  Menu* m = MenuOf(menu);
  if (!m) return FALSE;
  for (MenuItem& it : m->items) it.flags &= ~MF_DEFAULT;
  if (item == static_cast<UINT>(-1)) return TRUE;
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index) || owner != m) return FALSE;
  m->items[index].flags |= MF_DEFAULT;
  return TRUE;
}

// Returns the first default item's position or id. The flags argument is ignored.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT) {
  Menu* m = MenuOf(menu);
  if (!m) return static_cast<UINT>(-1);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].flags & MF_DEFAULT) return byPosition ? static_cast<UINT>(i) : m->items[i].id;
  return static_cast<UINT>(-1);
}

namespace {

// Submenus are filled before they are attached, and a popup's flags drop MF_SEPARATOR. The results
// of AppendMenuA are not checked.
void Build(HMENU menu, const std::vector<MenuTemplateItem>& items) {
  for (const MenuTemplateItem& item : items) {
    if (!item.items.empty()) {
      HMENU popup = CreatePopupMenu();
      Build(popup, item.items);
      AppendMenuA(menu, MF_POPUP | (item.flags & ~MF_SEPARATOR), reinterpret_cast<UINT_PTR>(popup),
                  item.text.c_str());
    } else if (item.flags & MF_SEPARATOR) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING | item.flags, item.id, item.text.c_str());
    }
  }
}

}  // namespace

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  const std::vector<MenuTemplateItem>* items = FindMenuResource(instance, name);
  if (!items) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // A resource menu is made as a bar, not as a popup.
  HMENU menu = CreateMenu();
  Build(menu, *items);
  return menu;
}

// Child windows cannot have a menu, and a null menu removes the bar. The old client rectangle is
// passed on so FrameChanged can move the children.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = WinOrError(hwnd);
  if (!w || w->IsChild()) return FALSE;
  if (menu && !MenuOf(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  RECT oldClient = ClientRectOnScreen(w);
  w->menu = menu;
  FrameChanged(w, oldClient);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = WinOrError(hwnd);
  return w && !w->IsChild() ? w->menu : nullptr;
}

// Only checks that the window exists.
BOOL DrawMenuBar(HWND hwnd) { return WinOrError(hwnd) ? TRUE : FALSE; }

namespace win32::detail {

UINT TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner, UINT position, BarExit* barExit, bool firstHot) {
  bool notify = !(flags & TPM_NONOTIFY);
  ShownBox shown;
  shown.kind = ShownBox::Kind::Menu;
  shown.owner = owner;
  // Recorded before any message is sent, so the record exists even if the owner is not notified.
  shown.text = MenuSnapshot(menu);
  shown.flags = flags;
  size_t record = RecordShown(shown);
  if (notify) {
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    OpenPopup(owner, menu, position, true);
    // What the user sees is the menu as its owner prepared it.
    if (MenuOf(menu)) ShownAt(record).text = MenuSnapshot(menu);
  }
  UINT chosen = 0;
  {
    ModalFrame frame(ModalKind::Menu, nullptr, "popup menu");
    // On a display the menu is a window a person chooses from.
    std::unique_ptr<MenuTracker> shown;
    if (S().display.load())
      shown = std::make_unique<MenuTracker>(menu, owner, x, y, notify, frame, &chosen, barExit, firstHot);
    // Menu actions choose by path, MenuCommand actions by id, and Cancel gives 0. Any other action
    // returns false without ending the frame.
    frame.answer = [&](const UserAction& action) {
      std::string error;
      switch (action.kind) {
        case UserAction::Kind::Menu:
          if (!ChooseMenuPath(menu, action.text, owner, notify, &chosen, &error))
            Fail("scripted " + action.Describe() + ": popup " + error);
          break;
        case UserAction::Kind::MenuCommand:
          if (!ChooseMenuCommand(menu, action.key, owner, notify, &error))
            Fail("scripted " + action.Describe() + ": popup " + error);
          chosen = action.key;
          break;
        case UserAction::Kind::Cancel:
          chosen = 0;
          break;
        default:
          return false;
      }
      frame.ended = true;
      return true;
    };
    RunModalLoop(frame);
  }
  if (notify && IsWindow(owner)) SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
  // 0 is recorded when the menu is cancelled.
  ShownAt(record).answer = static_cast<int>(chosen);
  return chosen;
}

}  // namespace win32::detail

// The reserved and rectangle arguments are ignored. With TPM_RETURNCMD it returns the chosen id, 0
// on cancel. Otherwise it posts WM_COMMAND with that id and a zero high word, which is handled
// after this returns, and it returns TRUE even when the menu is cancelled.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!MenuOf(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!WinOrError(owner)) return FALSE;
  UINT chosen = TrackMenu(menu, flags, x, y, owner, 0, nullptr, false);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

// Forwards to TrackPopupMenu and ignores the extra parameters.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPVOID) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}
