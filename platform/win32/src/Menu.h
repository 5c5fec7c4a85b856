// Menus for the rest of the layer. Internal.
#pragma once

#include <string>

#include "Session.h"

namespace win32::detail {

// The menu as lines: two spaces of indent per level, "text\tid" for commands, the
// text alone for popups, "-" for separators, " [grey]" and " [x]" marks.
std::string MenuSnapshot(HMENU menu);
// Follows path ("A/B/C" by item texts, '&' and text after a tab ignored; a text that
// holds a '/' is matched whole, the longest fitting text first) from menu,
// sending owner WM_INITMENUPOPUP for each popup opened on the way when notify.
// On success stores the command of the final item; otherwise returns false with
// the reason in error.
bool ChooseMenuPath(HMENU menu, const std::string& path, HWND owner, bool notify, UINT* command,
                    std::string* error);
// Finds the command among the enabled items of menu and its popups, opening the
// popups on the way as ChooseMenuPath does.
bool ChooseMenuCommand(HMENU menu, UINT command, HWND owner, bool notify, std::string* error);

}  // namespace win32::detail
