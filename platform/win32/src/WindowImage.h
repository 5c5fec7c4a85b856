// Geometry of the non-client parts the layer draws itself. Internal.
#pragma once

#include "Session.h"

namespace win32::detail {

// The boxes on a caption, from the right.
enum class CaptionBox { Close, Maximize, Minimize };
// A box of the caption of w, screen coordinates; empty when the caption shows none
// there. The close box comes with WS_SYSMENU. A child window's caption (a document
// window inside its frame) also shows the minimise and maximise boxes when its
// style asks for either (the one not asked for greyed); a top-level window's are
// the desktop's.
RECT CaptionBoxRect(const Window* w, CaptionBox box);
// The system command a click on box sends: SC_CLOSE; SC_MINIMIZE or SC_MAXIMIZE,
// SC_RESTORE when the window is so already; 0 for a greyed or absent box.
UINT CaptionBoxCommand(const Window* w, CaptionBox box);

}  // namespace win32::detail
