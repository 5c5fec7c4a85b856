// A window's own scroll bars: SetScrollInfo and kin, the geometry of the arrows,
// the track and the thumb, and the mouse on them.
#include "ScrollBar.h"

#include <algorithm>
#include <cstdint>

#include "win32/Windows.h"

namespace win32::detail {

namespace {

// The thumb never gets shorter than this, so that it stays a target for the mouse.
constexpr int kMinThumb = 8;

bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }
DWORD StyleOf(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// Computed in 64 bits so that min = INT_MIN and max = INT_MAX give 2^32 without overflowing.
int64_t RangeOf(const ScrollBarState& st) { return int64_t{st.max} - st.min + 1; }

// The last position: the one that shows the last page whole.
int LastPos(const ScrollBarState& st) {
  // A page of 0 counts as 1. For example, min 0, max 99 and page 10 give 90; page 0 gives 99.
  int64_t last = int64_t{st.max} - std::max<int64_t>(st.page, 1) + 1;
  return static_cast<int>(std::max<int64_t>(last, st.min));
}

bool HasSomethingToScroll(const ScrollBarState& st) {
  // With page 0, there is something to scroll when the range has more than one position. Otherwise
  // the page must be smaller than the range: min 0, max 99 and page 100 give nothing to scroll.
  return st.page == 0 ? st.max > st.min : static_cast<int64_t>(st.page) < RangeOf(st);
}

// The bar while the button is held on it.
struct Hold {
  HWND hwnd = nullptr;
  int bar = SB_VERT;
  bool thumb = false;
  int grab = 0;  // pixels from the thumb's start to the pointer
};
// Only one bar in the process can be held at a time. gHeld says whether gHold is live.
Hold gHold;
bool gHeld = false;

// Where the parts of a bar lie along it, in pixels from the bar's start.
struct BarLayout {
  int length = 0;
  int arrow = 0;        // each arrow button
  int thumbStart = -1;  // -1: no thumb
  int thumbLength = 0;
  int track() const { return length - 2 * arrow; }
};

// Leaves thumbStart at -1 when the bar is hidden, has nothing to scroll, or the thumb would not
// fit. The thumb length is track * page / range, at least kMinThumb, and page 0 gives kScrollBar.
// For example, track 200, range 100 and page 10 give a 20-pixel thumb; pos 45 out of 0..90 then
// starts it at arrow + 180 * 45 / 90 = arrow + 90.
BarLayout LayoutOf(const Window* w, int bar) {
  BarLayout l;
  RECT r = ScrollBarRect(w, bar);
  if (RectEmpty(r)) return l;
  l.length = bar == SB_VERT ? Height(r) : Width(r);
  l.arrow = std::min(kScrollBar, l.length / 2);
  const ScrollBarState& st = w->scrollBars[bar];
  if (!HasSomethingToScroll(st)) return l;
  int64_t track = l.track();
  int64_t thumb = st.page == 0 ? kScrollBar : std::max<int64_t>(kMinThumb, track * st.page / RangeOf(st));
  if (thumb > track) return l;
  // During a thumb drag, the thumb follows trackPos, so it moves with the pointer before the
  // application has set pos.
  bool dragged = gHeld && gHold.thumb && gHold.hwnd == w->hwnd && gHold.bar == bar;
  int64_t at = std::clamp<int64_t>(dragged ? st.trackPos : st.pos, st.min, LastPos(st)) - st.min;
  int64_t span = int64_t{LastPos(st)} - st.min;
  l.thumbLength = static_cast<int>(thumb);
  l.thumbStart = l.arrow + static_cast<int>(span > 0 ? (track - thumb) * at / span : 0);
  return l;
}

// The position whose thumb starts offset pixels into the track.
int PosAt(const ScrollBarState& st, const BarLayout& l, int offset) {
  int64_t room = l.track() - l.thumbLength;
  int64_t span = int64_t{LastPos(st)} - st.min;
  if (room <= 0) return st.min;
  int64_t into = std::clamp<int64_t>(offset, 0, room);
  // Inverts LayoutOf's mapping, rounding to the nearest position. For example, room 180, span 90
  // and offset 91 give (8190 + 90) / 180 = 46.
  return static_cast<int>(st.min + (into * span + room / 2) / room);
}

UINT MessageOf(int bar) { return bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL; }

void Post(HWND hwnd, int bar, int code, int pos = 0) {
  PostMessageA(hwnd, MessageOf(bar), MAKEWPARAM(code, pos), 0);
}

void ShowBar(Window* w, int bar, bool show) {
  if (IsInnerBar(w, bar)) return;  // the control shows it by laying it out
  DWORD bit = StyleOf(bar);
  // Does nothing if the bar is already in the requested state. Otherwise it flips the style bit
  // and hands the old client rectangle to FrameChanged.
  if (((w->style & bit) != 0) == show) return;
  RECT old = ClientRectOnScreen(w);
  if (show) w->style |= bit;
  else w->style &= ~bit;
  FrameChanged(w, old);
}

}  // namespace

// A vertical bar laid out inside the client area by a control, with innerVBar in client
// coordinates. It is used only while WS_VSCROLL is clear.
bool IsInnerBar(const Window* w, int bar) {
  return w && bar == SB_VERT && !(w->style & WS_VSCROLL) && !RectEmpty(w->innerVBar);
}

RECT ScrollBarRect(const Window* w, int bar) {
  if (!w || !ValidBar(bar) || w->show == Window::Show::Minimized) return RECT{};
  if (IsInnerBar(w, bar)) {
    RECT client = ClientRectOnScreen(w);
    RECT r = w->innerVBar;
    OffsetRect(&r, client.left, client.top);
    r = Intersect(r, client);
    return RectEmpty(r) ? RECT{} : r;
  }
  if (!(w->style & StyleOf(bar))) return RECT{};
  RECT in = NonClientInsets(w->style, w->exStyle, MenuBarHeight(w), false);
  RECT inner{w->rect.left + in.left, w->rect.top + in.top, w->rect.right - in.right, w->rect.bottom - in.bottom};
  bool both = (w->style & WS_VSCROLL) && (w->style & WS_HSCROLL);
  // When both bars show, each stops kScrollBar short, which leaves the corner square free.
  RECT r = bar == SB_VERT ? RECT{inner.right - kScrollBar, inner.top, inner.right, inner.bottom - (both ? kScrollBar : 0)}
                          : RECT{inner.left, inner.bottom - kScrollBar, inner.right - (both ? kScrollBar : 0), inner.bottom};
  return RectEmpty(r) ? RECT{} : r;
}

RECT ScrollThumbRect(const Window* w, int bar) {
  BarLayout l = LayoutOf(w, bar);
  if (l.thumbStart < 0) return RECT{};
  RECT r = ScrollBarRect(w, bar);
  if (bar == SB_VERT) return RECT{r.left, r.top + l.thumbStart, r.right, r.top + l.thumbStart + l.thumbLength};
  return RECT{r.left + l.thumbStart, r.top, r.left + l.thumbStart + l.thumbLength, r.bottom};
}

// The vertical bar is tested first. Arrows and the track post their scroll code followed by
// SB_ENDSCROLL. Pressing the thumb starts a drag that posts nothing until the pointer moves. The
// hold is recorded on every hit, so ScrollBarHeld stays true until release. Returns false when no
// bar was hit.
bool ScrollBarPress(Window* w, POINT screen) {
  for (int bar : {SB_VERT, SB_HORZ}) {
    RECT r = ScrollBarRect(w, bar);
    if (!Contains(r, screen)) continue;
    BarLayout l = LayoutOf(w, bar);
    int along = bar == SB_VERT ? screen.y - r.top : screen.x - r.left;
    gHeld = true;
    gHold = Hold{w->hwnd, bar, false, 0};
    if (along < l.arrow) {
      Post(w->hwnd, bar, SB_LINEUP);
    } else if (along >= l.length - l.arrow) {
      Post(w->hwnd, bar, SB_LINEDOWN);
    } else if (l.thumbStart < 0) {
      return true;  // nothing to scroll
    } else if (along < l.thumbStart) {
      Post(w->hwnd, bar, SB_PAGEUP);
    } else if (along >= l.thumbStart + l.thumbLength) {
      Post(w->hwnd, bar, SB_PAGEDOWN);
    } else {
      gHold.thumb = true;
      gHold.grab = along - l.thumbStart;
      w->scrollBars[bar].trackPos = w->scrollBars[bar].pos;
      return true;
    }
    Post(w->hwnd, bar, SB_ENDSCROLL);
    return true;
  }
  return false;
}

bool ScrollBarHeld() { return gHeld; }

// Only thumb drags react to movement, and SB_THUMBTRACK is posted only when the position changes.
// On release, the last track position goes out as SB_THUMBPOSITION, followed by SB_ENDSCROLL.
void ScrollBarPointer(POINT screen, bool release) {
  Window* w = Win(gHold.hwnd);
  if (release) gHeld = false;
  if (!w || !gHold.thumb) return;
  RECT r = ScrollBarRect(w, gHold.bar);
  BarLayout l = LayoutOf(w, gHold.bar);
  ScrollBarState& st = w->scrollBars[gHold.bar];
  if (!RectEmpty(r) && l.thumbStart >= 0) {
    int along = gHold.bar == SB_VERT ? screen.y - r.top : screen.x - r.left;
    // Subtracting grab keeps the same point of the thumb under the pointer, and subtracting arrow
    // makes the offset relative to the track.
    int pos = PosAt(st, l, along - gHold.grab - l.arrow);
    if (pos != st.trackPos) {
      st.trackPos = pos;
      Post(w->hwnd, gHold.bar, SB_THUMBTRACK, pos);
    }
  }
  if (release) {
    Post(w->hwnd, gHold.bar, SB_THUMBPOSITION, st.trackPos);
    Post(w->hwnd, gHold.bar, SB_ENDSCROLL);
  }
}

void FitScrollBars(HWND hwnd, ScrollAxis& horizontal, ScrollAxis& vertical) {
  Window* w = Win(hwnd);
  if (!w) return;
  // Decided on the whole view, as if no bar were shown, so that the result does not
  // depend on the bars shown before: a bar takes room from the other axis, which
  // may then need its own.
  RECT c = ClientRectOnScreen(w);
  int fullWidth = Width(c) + ((w->style & WS_VSCROLL) ? kScrollBar : 0);
  int fullHeight = Height(c) + ((w->style & WS_HSCROLL) ? kScrollBar : 0);
  auto passes = [](const ScrollAxis& a, int view) {
    return a.allowed && int64_t{a.count} * std::max(a.unit, 1) > int64_t{view} - a.reserved;
  };
  // A horizontal bar shortens the height, so a vertical bar that was not needed at first is
  // checked again once the horizontal one is in.
  bool down = passes(vertical, fullHeight);
  bool across = passes(horizontal, fullWidth - (down ? kScrollBar : 0));
  if (across && !down) down = passes(vertical, fullHeight - kScrollBar);
  if (vertical.allowed) ShowBar(w, SB_VERT, down || (vertical.keep && (w->style & WS_VSCROLL)));
  // The window is looked up again after each ShowBar, and the function stops if the window is
  // gone.
  if ((w = Win(hwnd)) == nullptr) return;
  if (horizontal.allowed) ShowBar(w, SB_HORZ, across || (horizontal.keep && (w->style & WS_HSCROLL)));
  if ((w = Win(hwnd)) == nullptr) return;
  c = ClientRectOnScreen(w);
  for (int bar : {SB_HORZ, SB_VERT}) {
    ScrollAxis& a = bar == SB_VERT ? vertical : horizontal;
    if (!a.allowed) continue;
    int view = (bar == SB_VERT ? Height(c) : Width(c)) - a.reserved;
    a.page = std::max(0, view / std::max(a.unit, 1));
    // For example, count 100 and page 30 limit pos to 70. The page and position come from the
    // client area that results after the bars are shown.
    a.pos = std::clamp(a.pos, 0, std::max(0, a.count - a.page));
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | (a.keep ? SIF_DISABLENOSCROLL : 0u), 0,
                  std::max(0, a.count - 1), static_cast<UINT>(a.page), a.pos, 0};
    SetScrollInfo(hwnd, bar, &si, TRUE);
  }
}

// Returns the requested position without clamping it to the bar's range, so the caller must clamp.
// A page step is never smaller than a line. Thumb codes use trackPos, not wParam's 16-bit high
// word. SB_BOTTOM gives max, not the last page's start.
int ScrollRequest(HWND hwnd, int bar, WPARAM wParam, int current, int line) {
  Window* w = Win(hwnd);
  if (!w || !ValidBar(bar)) return current;
  const ScrollBarState& st = w->scrollBars[bar];
  int page = std::max(static_cast<int>(std::min<UINT>(st.page, 0x7FFFFFFF)), line);
  int64_t to = current;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: to -= line; break;
    case SB_LINEDOWN: to += line; break;
    case SB_PAGEUP: to -= page; break;
    case SB_PAGEDOWN: to += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = st.trackPos; break;
    case SB_TOP: to = st.min; break;
    case SB_BOTTOM: to = st.max; break;
    default: break;
  }
  return static_cast<int>(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX));
}

}  // namespace win32::detail

using namespace win32::detail;

// Keeps max at least min, caps the page at the range, and clamps pos to LastPos: min 0, max 99,
// page 10 and pos 95 store pos 90. An unneeded bar is hidden unless SIF_DISABLENOSCROLL is set.
// Returns the new position, or 0 if the window is gone.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL) {
  Window* w = WinOrError(hwnd);
  if (!w || !info || !ValidBar(bar)) return 0;
  ScrollBarState& st = w->scrollBars[bar];
  if (info->fMask & SIF_RANGE) {
    st.min = info->nMin;
    st.max = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) st.page = info->nPage;
  st.page = static_cast<UINT>(std::min<int64_t>(st.page, RangeOf(st)));
  if (info->fMask & SIF_POS) st.pos = info->nPos;
  st.pos = std::clamp(st.pos, st.min, LastPos(st));
  bool needed = HasSomethingToScroll(st);
  if (needed || !(info->fMask & SIF_DISABLENOSCROLL)) ShowBar(w, bar, needed);
  return (w = Win(hwnd)) != nullptr ? w->scrollBars[bar].pos : 0;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  Window* w = WinOrError(hwnd);
  // Requires cbSize to match, which SetScrollInfo does not check.
  if (!w || !info || !ValidBar(bar) || info->cbSize != sizeof(SCROLLINFO)) return FALSE;
  const ScrollBarState& st = w->scrollBars[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = st.min;
    info->nMax = st.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = st.page;
  if (info->fMask & SIF_POS) info->nPos = st.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = st.trackPos;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  Window* w = WinOrError(hwnd);
  // SB_BOTH applies the call to the horizontal and the vertical bar in turn.
  if (!w || (!ValidBar(bar) && bar != SB_BOTH)) return FALSE;
  for (int one : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && bar != one) continue;
    if ((w = Win(hwnd)) == nullptr) return FALSE;
    ShowBar(w, one, show != FALSE);
  }
  return TRUE;
}
