// The progress bar: a range, a position and a step.
#include <algorithm>

#include "Controls.h"
#include "win32/CommCtrl.h"

namespace win32::detail {

namespace {

// Per-window state, made on WM_NCCREATE and reached through the window's control pointer.
// CLR_DEFAULT colours are turned into system colours only when painting.
struct ProgressState : ControlState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF back = CLR_DEFAULT;
};

// Moves to pos, clamped to the range; returns the old position.
LRESULT MoveTo(HWND hwnd, ProgressState& s, long long pos) {
  int old = s.pos;
  // The upper bound is max(low, high) because std::clamp needs lo <= hi. With an inverted range,
  // every position clamps to low: low 50, high 10, pos 30 gives 50.
  s.pos = static_cast<int>(std::clamp<long long>(pos, s.low, std::max(s.low, s.high)));
  if (s.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

void PaintProgress(HWND hwnd, const ProgressState& s) {
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    HBRUSH back = CreateSolidBrush(s.back == CLR_DEFAULT ? GetSysColor(COLOR_3DFACE) : s.back);
    FillRect(dc, &rc, back);
    DeleteObject(back);
    int span = s.high - s.low;
    // An empty or inverted range draws only the background, which also avoids dividing by zero.
    if (span <= 0) return;
    RECT bar = rc;
    // The multiplication is done in 64 bits so it cannot overflow. For example, a 200-pixel width
    // with range 0..100 and pos 25 gives a 50-pixel bar.
    bar.right = rc.left + static_cast<LONG>(static_cast<long long>(rc.right - rc.left) * (s.pos - s.low) / span);
    HBRUSH fill = CreateSolidBrush(s.bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s.bar);
    FillRect(dc, &bar, fill);
    DeleteObject(fill);
  });
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<ProgressState>();
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  // Any other message for a window whose state is not a ProgressState goes to default handling.
  auto* sp = dynamic_cast<ProgressState*>(w->control.get());
  if (!sp) return DefWindowProcA(hwnd, msg, wParam, lParam);
  ProgressState& s = *sp;
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // The old range is returned packed into two 16-bit halves, so a 32-bit range comes back
      // truncated.
      LRESULT old = MAKELONG(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
      if (msg == PBM_SETRANGE) {
        s.low = LOWORD(lParam);
        s.high = HIWORD(lParam);
      } else {
        s.low = static_cast<int>(wParam);
        s.high = static_cast<int>(lParam);
      }
      // Re-clamps the kept position into the new range. The repaint that follows is unconditional,
      // because the bar's proportions change even when the position does not.
      MoveTo(hwnd, s, s.pos);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETRANGE: {
      if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
        range->iLow = s.low;
        range->iHigh = s.high;
      }
      return wParam ? s.low : s.high;
    }
    case PBM_SETPOS:
      return MoveTo(hwnd, s, static_cast<int>(wParam));
    case PBM_DELTAPOS:
      // The sum is widened before clamping, so a large delta cannot overflow int.
      return MoveTo(hwnd, s, static_cast<long long>(s.pos) + static_cast<int>(wParam));
    case PBM_GETPOS:
      return s.pos;
    case PBM_SETSTEP: {
      int old = s.step;
      s.step = static_cast<int>(wParam);
      return old;
    }
    case PBM_GETSTEP:
      return s.step;
    case PBM_STEPIT: {
      int old = s.pos;
      long long next = static_cast<long long>(s.pos) + s.step;
      // Past the end the bar starts again from the beginning.
      int span = s.high - s.low;
      // With range 0..100, pos 95 and step 10, next is 105, which wraps to 5. With pos 5 and step
      // -10, next is -5, which wraps to 95. Landing exactly on high is kept.
      if (span > 0 && (next > s.high || next < s.low)) next = s.low + ((next - s.low) % span + span) % span;
      MoveTo(hwnd, s, next);
      return old;
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = s.bar;
      s.bar = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETBARCOLOR:
      return s.bar;
    case PBM_SETBKCOLOR: {
      COLORREF old = s.back;
      s.back = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETBKCOLOR:
      return s.back;
    case WM_PAINT:
      PaintProgress(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      // Painting fills the whole client rect itself, so background erasing is skipped.
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterProgressClass() {
  // Redraw on resize is needed because the bar width follows the client width.
  AddSystemClass("msctls_progress32", ProgressProc, CS_HREDRAW | CS_VREDRAW, 0, nullptr, nullptr);
}

}  // namespace win32::detail
