// A window's own scroll bars (WS_HSCROLL, WS_VSCROLL): where their parts lie, the
// mouse on them, and fitting them to what a control shows. The list view, the tree
// view and the list box scroll through this one piece. Internal.
#pragma once

#include "Session.h"

namespace win32::detail {

// The bar's rectangle in screen coordinates (bar SB_HORZ or SB_VERT); empty when
// the window has no such bar. A vertical bar laid inside the client area
// (Window::innerVBar) stands for the window's own one.
RECT ScrollBarRect(const Window* w, int bar);
// Whether bar of w lies inside its client area (drawn over what the control paints).
bool IsInnerBar(const Window* w, int bar);
// The thumb's rectangle in screen coordinates; empty when the bar has nothing to
// scroll (its page covers its range) or no room for a thumb.
RECT ScrollThumbRect(const Window* w, int bar);

// The left button on a window's bars, as the display reports it (screen
// coordinates). A press on a bar of w: an arrow posts one line step, the track
// beside the thumb one page step (each followed by SB_ENDSCROLL), the thumb starts
// a drag. True when the press was on a bar; the bar then holds the button until
// it comes up.
bool ScrollBarPress(Window* w, POINT screen);
// Whether a bar holds the button: the motion and the release belong to it.
bool ScrollBarHeld();
// The pointer while a bar holds the button: a dragged thumb follows it with
// SB_THUMBTRACK; the release ends the hold (a drag with SB_THUMBPOSITION and
// SB_ENDSCROLL).
void ScrollBarPointer(POINT screen, bool release);

// What a control shows along one axis, in its own units (rows, or pixels).
struct ScrollAxis {
  bool allowed = false;  // the control may show the bar at all
  bool keep = false;     // a bar no longer needed stays, without a thumb
  int count = 0;         // units of content
  int unit = 1;          // pixels a unit
  int reserved = 0;      // pixels of the view the content does not get (a header)
  int pos = 0;           // first unit in view
  int page = 0;          // whole units in view; set by FitScrollBars
};
// Shows the bars of hwnd where the content passes the view and hides them where
// it fits, then sets each allowed bar's range (0 to count - 1), page and position.
// A bar's position is kept where the last page is full; pos and page of each
// allowed axis are updated to what the bars show. The control keeps its own first
// unit: one set past the last page by a program stays until the user scrolls.
void FitScrollBars(HWND hwnd, ScrollAxis& horizontal, ScrollAxis& vertical);
// The first unit a WM_HSCROLL or WM_VSCROLL (its wParam) asks for on bar of hwnd,
// from current: lines of line units, pages of the bar's page (at least a line),
// the thumb codes the bar's track position, SB_TOP and SB_BOTTOM its range's ends.
// Not clamped to the content: the control does that.
int ScrollRequest(HWND hwnd, int bar, WPARAM wParam, int current, int line = 1);

}  // namespace win32::detail
