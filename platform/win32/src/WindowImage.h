// Geometry of the non-client parts the layer draws itself. Internal.
#pragma once

#include "Session.h"

namespace win32::detail {

// The close box in the caption of a window with WS_SYSMENU, screen coordinates.
RECT CloseBoxRect(const Window* w);

}  // namespace win32::detail
