// Messages the scripted user sends to the layer's own controls for the parts of a
// control the layer has no window for. Internal.
#pragma once

#include "win32/WinUser.h"

namespace win32::detail {

// To a combo box: the user picks item wParam in the drop-down list.
constexpr UINT kComboUserSelect = WM_USER + 0x3F00;
// To a tree view: client coordinates of the expand button of item lParam as
// MAKELONG(x, y), or -1 when the item shows no button.
constexpr UINT kTreeButtonPoint = WM_USER + 0x3F01;

}  // namespace win32::detail
