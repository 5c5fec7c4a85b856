// Showing and hiding the editor's modeless windows.
#pragma once

#include <cstdint>

namespace TRV {

class WDialog;

// Shows `dialog`, creating it modeless and owned by the main window on first use and
// then placing it once at (x, y) with an outer size of w x h (x and y both 0 keep
// its own position, w or h 0 its own size), enabled; or, with `show` false, disables
// and hides it when it exists. Returns the window's new shown state: false when it
// was to be shown but could not be made.
bool ED_ShowModeless(WDialog* dialog, bool show, uint32_t x, uint32_t y, uint32_t w, uint32_t h);

}  // namespace TRV
