// The static control: labels, frames and rectangles.
#include "Controls.h"

namespace win32::detail {

namespace {

// Holds the handle set by STM_SETIMAGE or STM_SETICON and returned by the get messages; this code
// never frees it.
struct StaticState : ControlState {
  HANDLE image = nullptr;
};

// Style, text and the enabled look are read before painting, and the lambda uses those values.
// Each rectangle type fills with a brush made for this paint. Each frame type draws a frame and
// returns. Every other type is drawn as text on the face colour.
void PaintStatic(HWND hwnd, Window* w) {
  DWORD style = w->style;
  std::string text = w->text;
  bool enabled = LooksEnabled(w);
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    COLORREF colour = 0;
    switch (style & SS_TYPEMASK) {
      case SS_BLACKRECT: colour = GetSysColor(COLOR_3DDKSHADOW); break;
      case SS_GRAYRECT: colour = GetSysColor(COLOR_BTNSHADOW); break;
      case SS_WHITERECT: colour = GetSysColor(COLOR_BTNHIGHLIGHT); break;
      case SS_BLACKFRAME:
        FrameRect(dc, &rc, GetSysColorBrush(COLOR_3DDKSHADOW));
        return;
      case SS_GRAYFRAME:
      case SS_ETCHEDFRAME:
      case SS_ETCHEDHORZ:
      case SS_ETCHEDVERT:
        FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
      case SS_WHITEFRAME:
        FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        return;
      default: {
        FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
        UINT format = DT_LEFT;
        if ((style & SS_TYPEMASK) == SS_CENTER) format = DT_CENTER;
        if ((style & SS_TYPEMASK) == SS_RIGHT) format = DT_RIGHT;
        // Text wraps for every text type except SS_SIMPLE and SS_LEFTNOWORDWRAP; SS_CENTER, for
        // example, gives DT_CENTER | DT_WORDBREAK.
        if ((style & SS_TYPEMASK) != SS_SIMPLE && (style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP) format |= DT_WORDBREAK;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        SetBkMode(dc, TRANSPARENT);
        RECT r = rc;
        DrawTextA(dc, text.c_str(), -1, &r, format);
        return;
      }
    }
    // Reached only from the three rectangle cases, the others having returned.
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
  });
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  // May be null, so each image message checks it before use.
  auto* state = dynamic_cast<StaticState*>(w->control.get());
  switch (msg) {
    case WM_NCCREATE:
      w->control = std::make_unique<StaticState>();
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_PAINT:
      PaintStatic(hwnd, w);
      return 0;
    // Painting fills the whole rectangle itself, so erasing is reported as done.
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT:
      // The default handling stores the new text; the repaint shows it.
      DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_LBUTTONUP:
      if (w->style & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (w->style & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (w->style & SS_NOTIFY) NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETIMAGE:
    case STM_SETICON: {
      if (!state) return 0;
      HANDLE old = state->image;
      // STM_SETICON carries the handle in wParam and STM_SETIMAGE in lParam; either way the
      // previous handle is returned.
      state->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
      return state ? reinterpret_cast<LRESULT>(state->image) : 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterStaticClass() {
  // CS_DBLCLKS lets double clicks arrive as WM_LBUTTONDBLCLK, which becomes STN_DBLCLK under
  // SS_NOTIFY.
  AddSystemClass("Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr, nullptr);
}

}  // namespace win32::detail
