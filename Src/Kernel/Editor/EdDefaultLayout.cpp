/*
 * Works out default outer rectangles for the editor's three windows from an area and their
 * preferred sizes. It tries a single row first, then the tree stacked over the entity window
 * beside the render window, and otherwise a clamped cascade.
 */
#include "Editor/EdDefaultLayout.h"

#include <algorithm>

namespace TRV {

namespace {

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

RECT At(LONG x, LONG y, LONG width, LONG height) { return RECT{x, y, x + width, y + height}; }

}  // namespace

void ED_DefaultLayout(const RECT& area, const RECT sizes[3], RECT placed[3]) {
  const LONG ew = Width(sizes[1]), eh = Height(sizes[1]), rw = Width(sizes[2]), rh = Height(sizes[2]);
  // The row needs the tree's minimum plus both fixed widths across, and the taller of the entity
  // and render heights down.
  if (Width(area) >= ED_kMinTreeSize + rw + ew && Height(area) >= std::max(eh, rh)) {
    // Example: area 1600 wide, render 800, entity 300, tree's own 600: max(600, 200) is 600, and
    // the cap is 1600 - 800 - 300 = 500, so the tree gets 500.
    const LONG tree = std::min(std::max(Width(sizes[0]), ED_kMinTreeSize), Width(area) - rw - ew);
    placed[0] = At(area.left, area.top, tree, Height(area));
    placed[2] = At(area.left + tree, area.top, rw, rh);
    placed[1] = At(area.right - ew, area.top, ew, eh);
    return;
  }
  // The column holds the entity window's height plus at least ED_kMinTreeSize for the tree, and
  // the tree takes the entity window's width.
  if (Width(area) >= ew + rw && Height(area) >= eh + ED_kMinTreeSize && Height(area) >= rh) {
    placed[0] = At(area.left, area.top, ew, Height(area) - eh);
    placed[1] = At(area.left, area.bottom - eh, ew, eh);
    placed[2] = At(area.left + ew, area.top, rw, rh);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    const LONG width = std::min(Width(sizes[i]), Width(area)), height = std::min(Height(sizes[i]), Height(area));
    // Each window starts 24 pixels further down and right than the previous one, but is pulled
    // back so its clamped size stays inside the area.
    const LONG step = 24 * i;
    placed[i] = At(std::max(area.left, std::min(area.left + step, area.right - width)),
                   std::max(area.top, std::min(area.top + step, area.bottom - height)), width, height);
  }
}

}  // namespace TRV
