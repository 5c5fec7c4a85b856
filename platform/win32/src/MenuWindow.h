// Popup menus shown as windows while a display is open. Internal.
#pragma once

#include <vector>

#include "Modal.h"

namespace win32::detail {

// Puts up the popup menu as a window at (x, y) (screen) for a person to choose
// from while frame runs, and takes it down when destroyed. Choosing an item stores
// its command in *chosen and ends the frame; a click outside the menu or Escape
// ends it with 0. The windows hold the capture while they are up.
class MenuTracker {
 public:
  MenuTracker(HMENU menu, HWND owner, int x, int y, bool notify, ModalFrame& frame, UINT* chosen);
  ~MenuTracker();
  MenuTracker(const MenuTracker&) = delete;
  MenuTracker& operator=(const MenuTracker&) = delete;
};

// The innermost menu window while a menu is tracked (keys go there), else null.
HWND MenuKeyWindow();

// The items of w's menu bar as laid out in its non-client area, screen
// coordinates, one per item in order.
std::vector<RECT> MenuBarItemRects(const Window* w);

}  // namespace win32::detail
