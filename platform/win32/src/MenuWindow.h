// Popup menus shown as windows while a display is open. Internal.
#pragma once

#include <string>
#include <vector>

#include "Modal.h"

namespace win32::detail {

// How a popup opened from a menu bar was left without a choice: closed (a
// click elsewhere), towards the bar item before or after its own (Left, Right),
// or back to its bar item (Escape).
enum class BarExit { Closed, Previous, Next, Back };

// Puts up the popup menu as a window at (x, y) (screen) for a person to choose
// from while frame runs, and takes it down when destroyed. Choosing an item stores
// its command in *chosen and ends the frame; a click outside the menu or Escape
// ends it with 0. The windows hold the capture while they are up. A letter chooses
// the item it marks with '&'. With barExit (a popup of a menu bar) the keys that
// leave it towards the bar say so there; with firstHot its first item is
// highlighted, as when it was opened by the keys.
class MenuTracker {
 public:
  MenuTracker(HMENU menu, HWND owner, int x, int y, bool notify, ModalFrame& frame, UINT* chosen,
              BarExit* barExit = nullptr, bool firstHot = false);
  ~MenuTracker();
  MenuTracker(const MenuTracker&) = delete;
  MenuTracker& operator=(const MenuTracker&) = delete;
};

// The innermost menu window while a menu is tracked, or the menu bar's while a
// bar item is selected by the keys (keys go there); else null.
HWND MenuKeyWindow();

// Tracks popup as TrackPopupMenu does and returns the command chosen (0 for none);
// position is the popup's place in its parent for WM_INITMENUPOPUP. The menu
// must be valid and owner a window.
UINT TrackMenu(HMENU popup, UINT flags, int x, int y, HWND owner, UINT position, BarExit* barExit, bool firstHot);

// Runs the menu bar of the top-level window top from its item `item`, as a person
// works it: with open the item's popup opens at once (its first item highlighted
// when byKeys), else the item is only highlighted. Left and Right go along the bar,
// Down, Up and Enter open the item, a letter opens the item it marks (or, marking
// several, lights the next of them), Escape goes
// back from a popup to its bar item and from there leaves, and so do a click
// elsewhere, Alt and F10. A command chosen is posted to top as WM_COMMAND. Does
// nothing when top has no menu bar or item is not one of its items.
void TrackMenuBar(HWND top, int item, bool open, bool byKeys);
// The menu bar item of w highlighted while its bar is tracked; -1 for none.
int HotMenuBarItem(const Window* w);
// The bar items of menu marked with the letter or digit ch ("&File" for 'f', any
// case), in order; none when none is.
std::vector<int> MenuItemsOfMnemonic(HMENU menu, char ch);

// The text of a menu's item as it is shown: before any tab (the accelerator), '&'
// marks taken out; with marked, the place of the letter marked (see ShownLabel).
std::string MenuTitle(HMENU menu, int position, size_t* marked = nullptr);
// The items of w's menu bar as laid out in its non-client area, screen
// coordinates, one per item in order: left to right, in as many rows as the
// window's width needs.
std::vector<RECT> MenuBarItemRects(const Window* w);

}  // namespace win32::detail
