// The button control: push buttons, check boxes, radio buttons and group boxes.
#include <algorithm>

#include "Controls.h"

namespace win32::detail {

namespace {

struct ButtonState : ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  HANDLE image = nullptr;
};

// Keeps only the type bits of the style. For example, BS_AUTORADIOBUTTON | WS_GROUP | BS_NOTIFY
// yields BS_AUTORADIOBUTTON, so the switches below ignore the other style flags.
DWORD TypeOf(const Window* w) { return w->style & BS_TYPEMASK; }

// These types are the only ones whose check state BM_GETCHECK, BM_SETCHECK and BM_GETSTATE report
// or change. Push buttons and group boxes always read as unchecked.
bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Auto radio buttons of the same group (between two WS_GROUP siblings) lose their
// check when one of them is clicked.
void UncheckGroup(Window* w) {
  if (!w->parent) return;
  auto& siblings = w->parent->children;
  auto at = std::find(siblings.begin(), siblings.end(), w);
  auto first = at;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    // The next WS_GROUP sibling opens another group. With children A(WS_GROUP) B C D(WS_GROUP), a
    // click on C scans A, B and C, stops at D, and unchecks A and B.
    if (it != first && ((*it)->style & WS_GROUP)) break;
    // Goes through BM_SETCHECK rather than the sibling's state so that each sibling repaints
    // itself.
    if (*it != w && (*it)->cls == w->cls && TypeOf(*it) == BS_AUTORADIOBUTTON)
      SendMessageA((*it)->hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Both a mouse release and a Space release end here. Only the auto types change their check. Other
// check types keep it, and their parent must set it after BN_CLICKED.
void Clicked(HWND hwnd) {
  Window* w = Win(hwnd);
  auto* state = w ? dynamic_cast<ButtonState*>(w->control.get()) : nullptr;
  if (!state) return;
  switch (TypeOf(w)) {
    case BS_AUTOCHECKBOX:
      state->check = state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      // Cycles BST_UNCHECKED (0) to BST_CHECKED (1) to BST_INDETERMINATE (2) and back to 0.
      state->check = (state->check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      state->check = BST_CHECKED;
      // The own check is set first, and UncheckGroup skips w, so the clicked button stays checked.
      UncheckGroup(w);
      break;
    default:
      break;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  // The parent is told last, so a BM_GETCHECK from its handler already sees the new state.
  NotifyParent(hwnd, BN_CLICKED);
}

// The focus mark of a check box or radio button: round its label, right of the box.
void DrawLabelFocus(HDC dc, const RECT& rc, const std::string& text) {
  if (text.empty()) return;
  // Centres one text line and leaves a pixel of margin above it. For example, with a height of 24
  // and kCharHeight 16, top is (0+24-16)/2-1 = 3.
  const int top = (rc.top + rc.bottom - kCharHeight) / 2 - 1;
  // The mark starts at 15, two pixels left of the label at 17, and reaches four pixels past the
  // text, but never beyond the control's right edge.
  RECT mark{rc.left + 15, top, std::min<LONG>(rc.right, rc.left + 19 + TextWidth(ShownLabel(text))), top + kCharHeight + 2};
  DrawFocusRect(dc, &mark);
}

// Type, text and enabled look are read before painting. Group box, radio, check box and push
// button are tried in that order, and each branch returns once drawn.
void PaintButton(HWND hwnd, Window* w, const ButtonState& state) {
  DWORD type = TypeOf(w);
  std::string text = w->text;
  bool enabled = LooksEnabled(w);
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
    COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    if (type == BS_GROUPBOX) {
      // The frame starts half a line down, so the label drawn over it sits across the top edge.
      RECT frame{rc.left, rc.top + kCharHeight / 2, rc.right, rc.bottom};
      FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
      DrawLabel(dc, RECT{rc.left + 8, rc.top, rc.right, rc.top + kCharHeight}, text, DT_LEFT, ink);
      return;
    }
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      // A round box: rows of a 12-pixel circle, its outline dark, a dot when checked.
      static const int kHalfWidths[12] = {2, 4, 5, 5, 6, 6, 6, 6, 5, 5, 4, 2};
      // Centres the 12-row circle vertically. For example, rc.bottom of 20 gives a top of 4.
      int top = (rc.bottom - 12) / 2;
      for (int row = 0; row < 12; ++row) {
        int half = kHalfWidths[row];
        RECT line{rc.left + 6 - half, top + row, rc.left + 6 + half, top + row + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_3DDKSHADOW));
        bool edge = row == 0 || row == 11;
        if (!edge) {
          // The white part of each row is one pixel narrower than this row and its neighbours,
          // which leaves a dark outline. For row 1 (half 4, neighbours 2 and 5), inner is
          // min(4,2)-1 = 1, so two white pixels are drawn.
          int inner = std::min(half, kHalfWidths[row - 1]) - 1;
          inner = std::min(inner, kHalfWidths[row + 1] - 1);
          RECT fill{rc.left + 6 - inner, top + row, rc.left + 6 + inner, top + row + 1};
          FillRect(dc, &fill, GetSysColorBrush(COLOR_WINDOW));
        }
      }
      if (state.check == BST_CHECKED) {
        // A 4 by 4 dot spanning columns 4 to 7, centred on column 6 like the circle.
        RECT dot{rc.left + 4, top + 4, rc.left + 8, top + 8};
        FillRect(dc, &dot, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
      DrawLabel(dc, RECT{rc.left + 17, rc.top, rc.right, rc.bottom}, text, DT_LEFT | DT_VCENTER, ink);
      if (state.focused) DrawLabelFocus(dc, rc, text);
      return;
    }
    if (IsCheckType(type)) {
      int top = (rc.bottom - 13) / 2;
      RECT box{rc.left, top, rc.left + 13, top + 13};
      FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
      FrameRect(dc, &box, GetSysColorBrush(COLOR_3DDKSHADOW));
      if (state.check == BST_CHECKED || state.check == BST_INDETERMINATE) {
        // A tick in the 7 x 7 square inside the box: a short stroke down to the
        // third column, a long one up to the top right; three pixels thick. Half
        // ticked, it is in the shadow colour.
        static const int kTickTop[7] = {2, 3, 4, 3, 2, 1, 0};
        HBRUSH ink = GetSysColorBrush(state.check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW);
        for (int k = 0; k < 7; ++k) {
          // Column k is a 3-pixel stroke starting kTickTop[k] below the inner square's top. Column
          // 0 covers box rows 5 to 7, and column 6 covers rows 3 to 5.
          RECT stroke{box.left + 3 + k, box.top + 3 + kTickTop[k], box.left + 4 + k, box.top + 6 + kTickTop[k]};
          FillRect(dc, &stroke, ink);
        }
      }
      DrawLabel(dc, RECT{rc.left + 17, rc.top, rc.right, rc.bottom}, text, DT_LEFT | DT_VCENTER, ink);
      if (state.focused) DrawLabelFocus(dc, rc, text);
      return;
    }
    // Push buttons, and any type not handled above, are drawn as a framed bevelled button.
    FrameRect(dc, &rc, GetSysColorBrush(COLOR_3DDKSHADOW));
    if (type == BS_DEFPUSHBUTTON) {
      RECT inner = rc;
      InflateRect(&inner, -1, -1);
      FrameRect(dc, &inner, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    // The bevel inside the frame: raised, or sunken while pushed.
    RECT bevel = rc;
    InflateRect(&bevel, type == BS_DEFPUSHBUTTON ? -2 : -1, type == BS_DEFPUSHBUTTON ? -2 : -1);
    // A bevel is drawn only when it leaves an interior; tiny buttons keep just the frame.
    if (bevel.right - bevel.left > 2 && bevel.bottom - bevel.top > 2) {
      // While the button is pushed, the light sides turn shadow and the dark sides turn face, so
      // it looks sunken.
      HBRUSH light = GetSysColorBrush(state.pushed ? COLOR_3DSHADOW : COLOR_3DHIGHLIGHT);
      HBRUSH dark = GetSysColorBrush(state.pushed ? COLOR_3DFACE : COLOR_3DSHADOW);
      RECT sides[4] = {{bevel.left, bevel.top, bevel.right, bevel.top + 1},
                       {bevel.left, bevel.top, bevel.left + 1, bevel.bottom},
                       {bevel.left, bevel.bottom - 1, bevel.right, bevel.bottom},
                       {bevel.right - 1, bevel.top, bevel.right, bevel.bottom}};
      for (int i = 0; i < 4; ++i) FillRect(dc, &sides[i], i < 2 ? light : dark);
    }
    RECT label = rc;
    // The label or picture shifts one pixel down and right while pushed.
    if (state.pushed) OffsetRect(&label, 1, 1);
    if (state.focused) {
      // The focus mark inside the bevel, round the label or picture.
      RECT mark = rc;
      InflateRect(&mark, -4, -4);
      DrawFocusRect(dc, &mark);
    }
    BITMAP picture{};
    // The style is read live through GetWindowLongA. The picture shows only with BS_BITMAP, a
    // stored image, and GetObjectA succeeding; otherwise the text is drawn.
    if ((GetWindowLongA(hwnd, GWL_STYLE) & BS_BITMAP) && state.image &&
        GetObjectA(state.image, sizeof picture, &picture)) {
      // A picture button shows its bitmap, centred, in place of the text.
      HDC from = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(from, state.image);
      const int left = (label.left + label.right - picture.bmWidth) / 2;
      const int top = (label.top + label.bottom - picture.bmHeight) / 2;
      BitBlt(dc, left, top, picture.bmWidth, picture.bmHeight, from, 0, 0, SRCCOPY);
      SelectObject(from, old);
      DeleteDC(from);
      if (!enabled) {
        // Disabled: the picture's dark lines in the shadow colour, the rest button
        // face. Only what is darker than the face is drawn, so that a picture filled
        // with light colours inside its outline (a page, a disk) keeps its shape
        // instead of becoming a grey square.
        const COLORREF face = GetSysColor(COLOR_3DFACE), shadow = GetSysColor(COLOR_3DSHADOW);
        // A weighted sum of the channels in thousandths. White gives 255000 and black 0; each
        // pixel is compared with the face colour's sum.
        auto lightness = [](COLORREF c) { return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c); };
        const int faceLightness = lightness(face);
        for (int y = top; y < top + picture.bmHeight; ++y)
          for (int x = left; x < left + picture.bmWidth; ++x)
            SetPixel(dc, x, y, lightness(GetPixel(dc, x, y)) < faceLightness ? shadow : face);
      }
      return;
    }
    DrawLabel(dc, label, text, DT_CENTER | DT_VCENTER, ink);
  });
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  // A handle the layer does not know gets 0 without default handling.
  if (!w) return 0;
  auto* state = dynamic_cast<ButtonState*>(w->control.get());
  // Before WM_NCCREATE has created the state, or when the control state belongs to another kind,
  // messages go to the default procedure.
  if (!state && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wParam, lParam);
  DWORD type = TypeOf(w);
  switch (msg) {
    case WM_NCCREATE:
      w->control = std::make_unique<ButtonState>();
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
      // Tells the dialog manager which buttons take Enter as default and which take arrow-key
      // grouping. Group boxes count as static, so they are skipped by tabbing.
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // A group box only frames its siblings: a click inside it is theirs.
      if (type == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case BM_GETCHECK:
      return IsCheckType(type) ? state->check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (IsCheckType(type)) {
        UINT check = static_cast<UINT>(wParam);
        // Only the 3-state types keep BST_INDETERMINATE. Values above it become BST_CHECKED, so
        // wParam 5 checks the box. No group is unchecked and no notification is sent.
        if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
        state->check = check > BST_INDETERMINATE ? BST_CHECKED : check;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case BM_GETSTATE:
      return (IsCheckType(type) ? state->check : 0) | (state->pushed ? BST_PUSHED : 0) |
             (state->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      state->pushed = wParam != 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      // Only the low word, the button style bits, is replaced, so WS_ bits such as WS_GROUP stay.
      // A nonzero lParam asks for a repaint.
      w->style = (w->style & 0xFFFF0000u) | (static_cast<DWORD>(wParam) & 0xFFFF);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      if (IsEnabledTree(w)) {
        // Sends a press and then a release through this procedure. The release is skipped if
        // handling the press destroyed the window.
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        if (IsWindow(hwnd)) SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
      }
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = state->image;
      // The handle is only stored. The previous one goes back to the caller, which remains
      // responsible for it.
      state->image = reinterpret_cast<HANDLE>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(state->image);
    case WM_LBUTTONDBLCLK:
      if ((w->style & BS_NOTIFY) || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
        NotifyParent(hwnd, BN_DOUBLECLICKED);
      // After notifying, a double click is treated as a press, so the second click of a pair still
      // clicks on release.
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX || !IsWindow(hwnd)) return 0;
      SetFocus(hwnd);
      // SetFocus runs other windows' focus handlers, which may destroy this one, so the window is
      // looked up again.
      if ((w = Win(hwnd)) == nullptr) return 0;
      state->pushed = true;
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP:
      // A release counts only after a press on this button. Capture is given up before BN_CLICKED
      // reaches the parent.
      if (state->pushed) {
        state->pushed = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        Clicked(hwnd);
      }
      return 0;
    case WM_KEYDOWN:
      // Space pushes the button, and its key-up clicks it. Auto-repeat only keeps it pushed.
      if (wParam == VK_SPACE && type != BS_GROUPBOX) {
        state->pushed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && state->pushed) {
        state->pushed = false;
        Clicked(hwnd);
      }
      return 0;
    case WM_CHAR:
      // Swallowing characters keeps the Space character from reaching the default procedure.
      return 0;
    case WM_SETFOCUS:
      state->focused = true;
      if (w->style & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      state->focused = false;
      // Losing focus cancels a pending press, so a later key-up or button-up does not click.
      state->pushed = false;
      if (w->style & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT:
      // The default procedure stores the text; the repaint then shows it.
      DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_PAINT:
      PaintButton(hwnd, w, *state);
      return 0;
    case WM_ERASEBKGND:
      // Erasing is skipped because PaintButton fills the whole client area itself.
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterButtonClass() {
  // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive. The redraw flags repaint the whole button on
  // resize, since its contents are centred.
  AddSystemClass("Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0, nullptr, nullptr);
}

}  // namespace win32::detail
