// Where the editor's three windows go when a workspace keeps no usable placement
// for them.
#pragma once

#include "win32/WinTypes.h"

namespace TRV {

// The least width and height the workspace tree is given by default, in pixels.
constexpr LONG ED_kMinTreeSize = 200;

// Lays the workspace, entity and render windows out side by side in `area` (screen
// pixels), none over another. `sizes` holds their outer sizes in that order (only
// the widths and heights count); `placed` receives their outer rectangles, the
// entity and render windows at their own sizes. On a screen wide enough the
// workspace tree takes a column of the area's full height (as wide as its own size
// where there is room, at least ED_kMinTreeSize) left of the render window, and the
// entity window goes to the right edge; on a narrower one the tree shares its
// column with the entity window below it. An area too small for either gets them
// cascaded from its corner, each cut to the area, where they must overlap.
void ED_DefaultLayout(const RECT& area, const RECT sizes[3], RECT placed[3]);

}  // namespace TRV
