// The tab control: a row of tabs with texts, images and values, the current tab,
// and the user's clicks and arrow keys.
#include <algorithm>

#include "Controls.h"
#include "win32/CommCtrl.h"

namespace win32::detail {

namespace {

// Used unless TCM_SETITEMSIZE has set a nonzero height.
constexpr int kTabHeight = 20;

// An image of -1 means none; state keeps only the bits its mask let in.
struct Tab {
  std::string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

// current and focus are indexes into tabs or -1 for none; insertions and deletions shift them so
// that they keep pointing at the same tab.
struct TabState : ControlState {
  std::vector<Tab> tabs;
  int current = -1;
  int focus = -1;
  HIMAGELIST images = nullptr;
  int fixedWidth = 0;
  int fixedHeight = 0;
};

TabState* StateOfTabs(HWND hwnd) { return StateOf<TabState>(hwnd); }
int Count(const TabState& s) { return static_cast<int>(s.tabs.size()); }
bool Valid(const TabState& s, int i) { return i >= 0 && i < Count(s); }

int TabHeight(const TabState& s) { return s.fixedHeight ? s.fixedHeight : kTabHeight; }

// A fixed width wins. Otherwise the width is the text plus 12, plus the icon width and 2 when an
// image list is set and the tab has an image. A 40-pixel text with a 16-pixel icon gives 40 + 12 +
// 18 = 70.
int TabWidth(const TabState& s, const Tab& t) {
  if (s.fixedWidth) return s.fixedWidth;
  int cx = 0, cy = 0;
  int icon = (s.images && t.image >= 0 && ImageList_GetIconSize(s.images, &cx, &cy)) ? cx + 2 : 0;
  return TextWidth(t.text) + 12 + icon;
}

// Tabs sit in one row from x = 2, each left edge being the sum of the widths before it, recomputed
// on every call. They sit at the top, or along the bottom edge under TCS_BOTTOM. `i` must be a
// valid index.
RECT TabRect(HWND hwnd, const TabState& s, int i) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int x = 2;
  for (int k = 0; k < i; ++k) x += TabWidth(s, s.tabs[static_cast<size_t>(k)]);
  bool bottom = (GetWindowLongA(hwnd, GWL_STYLE) & TCS_BOTTOM) != 0;
  int top = bottom ? static_cast<int>(rc.bottom) - TabHeight(s) : 0;
  return RECT{x, top, x + TabWidth(s, s.tabs[static_cast<size_t>(i)]), top + TabHeight(s)};
}

// Returns the first tab whose rectangle holds the point, or -1.
int HitTab(HWND hwnd, const TabState& s, POINT pt) {
  for (int i = 0; i < Count(s); ++i) {
    RECT r = TabRect(hwnd, s, i);
    if (Contains(r, pt)) return i;
  }
  return -1;
}

// The user moves to tab i: TCN_SELCHANGING (which may refuse), then TCN_SELCHANGE.
void UserChange(HWND hwnd, int i) {
  TabState* s = StateOfTabs(hwnd);
  if (!s || !Valid(*s, i) || i == s->current) return;
  if (NotifyPlain(hwnd, TCN_SELCHANGING)) return;
  // The state is looked up again because the parent's handling of TCN_SELCHANGING may have removed
  // tabs or the control's state.
  if (!(s = StateOfTabs(hwnd)) || !Valid(*s, i)) return;
  s->current = s->focus = i;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyPlain(hwnd, TCN_SELCHANGE);
}

void PaintTabs(HWND hwnd, const TabState& s, bool enabled) {
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
    RECT page = rc;
    // The page is the control's own display area from TCM_ADJUSTRECT, grown by one so that its
    // frame sits just outside it.
    SendMessageA(hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    InflateRect(&page, 1, 1);
    FrameRect(dc, &page, GetSysColorBrush(COLOR_BTNSHADOW));
    for (int i = 0; i < Count(s); ++i) {
      RECT r = TabRect(hwnd, s, i);
      if (i == s.current) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      DrawLabel(dc, r, s.tabs[static_cast<size_t>(i)].text, DT_CENTER | DT_VCENTER,
                GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      // With the keyboard, the tab the arrows stand on is marked inside its frame.
      if (i == s.current && GetFocus() == hwnd) {
        RECT mark = r;
        InflateRect(&mark, -3, -3);
        DrawFocusRect(dc, &mark);
      }
    }
  });
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<TabState>();
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  TabState* sp = StateOfTabs(hwnd);
  if (!sp) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TabState& s = *sp;
  // Item messages take the tab index from wParam.
  int i = static_cast<int>(wParam);
  switch (msg) {
    case TCM_GETITEMCOUNT:
      return Count(s);
    case TCM_INSERTITEMA: {
      auto* item = reinterpret_cast<const TCITEMA*>(lParam);
      if (!item || i < 0) return -1;
      // An index past the end appends: inserting at 5 among 3 tabs puts the new tab at 3.
      i = std::min(i, Count(s));
      Tab t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      if (item->mask & TCIF_STATE) t.state = item->dwState & item->dwStateMask;
      s.tabs.insert(s.tabs.begin() + i, t);
      if (s.current >= i) ++s.current;
      if (s.focus >= i) ++s.focus;
      // The first tab becomes the current one.
      if (Count(s) == 1) s.current = s.focus = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return i;
    }
    case TCM_DELETEITEM:
      if (!Valid(s, i)) return FALSE;
      s.tabs.erase(s.tabs.begin() + i);
      // Deleting the current tab leaves none current, and no notification is sent.
      if (s.current == i) s.current = -1;
      else if (s.current > i) --s.current;
      if (s.focus == i) s.focus = -1;
      else if (s.focus > i) --s.focus;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      s.tabs.clear();
      s.current = s.focus = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMA: {
      auto* item = reinterpret_cast<TCITEMA*>(lParam);
      if (!item || !Valid(s, i)) return FALSE;
      const Tab& t = s.tabs[static_cast<size_t>(i)];
      // CopyOut writes at most cchTextMax characters into pszText.
      if (item->mask & TCIF_TEXT) CopyOut(t.text, item->pszText, item->cchTextMax);
      if (item->mask & TCIF_IMAGE) item->iImage = t.image;
      if (item->mask & TCIF_PARAM) item->lParam = t.param;
      if (item->mask & TCIF_STATE) item->dwState = t.state & item->dwStateMask;
      return TRUE;
    }
    case TCM_SETITEMA: {
      auto* item = reinterpret_cast<const TCITEMA*>(lParam);
      if (!item || !Valid(s, i)) return FALSE;
      Tab& t = s.tabs[static_cast<size_t>(i)];
      if (item->mask & TCIF_TEXT) t.text = item->pszText ? item->pszText : "";
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      // Only the bits in dwStateMask change; the others keep their values.
      if (item->mask & TCIF_STATE) t.state = (t.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETCURSEL:
      return s.current;
    // Unlike a user's change, this sends no notifications and cannot be refused; it returns the
    // previous tab.
    case TCM_SETCURSEL: {
      if (!Valid(s, i)) return -1;
      int old = s.current;
      s.current = s.focus = i;
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS:
      return s.focus;
    case TCM_SETCURFOCUS:
      // Moves as a user would, so the parent is notified and may refuse.
      if (Valid(s, i)) UserChange(hwnd, i);
      return 0;
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !Valid(s, i)) return FALSE;
      *r = TabRect(hwnd, s, i);
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (!info) return -1;
      int hit = HitTab(hwnd, s, info->pt);
      info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
      return hit;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      bool bottom = (w->style & TCS_BOTTOM) != 0;
      int tabs = TabHeight(s);
      // A nonzero wParam turns a display area into the window area, growing 2 on each side and by
      // the tab height on the tab side; zero does the reverse. With top tabs 20 high, a client
      // area of 0,0,200,100 gives a display area of 2,22,198,98.
      if (wParam) {
        InflateRect(r, 2, 2);
        if (bottom) r->bottom += tabs;
        else r->top -= tabs;
      } else {
        InflateRect(r, -2, -2);
        if (bottom) r->bottom -= tabs;
        else r->top += tabs;
      }
      return 0;
    }
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s.images);
    case TCM_SETITEMEXTRA:
      // Accepted only while there are no tabs; no extra bytes are kept.
      return s.tabs.empty() ? TRUE : FALSE;
    case TCM_SETITEMSIZE: {
      // Returns the previous width and height packed together: the width is 0 when never fixed,
      // and the height is the default 20. Zeros set here bring back computed widths and the
      // default height.
      LRESULT old = MAKELONG(s.fixedWidth, TabHeight(s));
      s.fixedWidth = LOWORD(lParam);
      s.fixedHeight = HIWORD(lParam);
      return old;
    }
    case TCM_GETROWCOUNT:
      // All tabs lie in one row.
      return 1;
    case WM_LBUTTONDOWN: {
      if (!(w->style & TCS_FOCUSNEVER)) SetFocus(hwnd);
      // The state is looked up again because SetFocus sends focus messages first.
      TabState* st = StateOfTabs(hwnd);
      if (!st) return 0;
      int hit = HitTab(hwnd, *st, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (hit >= 0) UserChange(hwnd, hit);
      return 0;
    }
    case WM_LBUTTONUP:
      NotifyPlain(hwnd, NM_CLICK);
      return 0;
    case WM_RBUTTONUP:
      NotifyPlain(hwnd, NM_RCLICK);
      return 0;
    case WM_KEYDOWN: {
      // Laid out as the key-down notification: header, key, then flags, which stay zero.
      struct {
        NMHDR hdr;
        WORD wVKey;
        UINT flags;
      } key{};
      key.wVKey = static_cast<WORD>(wParam);
      NotifyParentNm(hwnd, TCN_KEYDOWN, &key.hdr);
      TabState* st = StateOfTabs(hwnd);
      if (!st) return 0;
      // The arrows move one tab and stop at the ends. With no current tab (-1), Left does nothing
      // and Right goes to tab 0.
      if (wParam == VK_LEFT && st->current > 0) UserChange(hwnd, st->current - 1);
      if (wParam == VK_RIGHT && st->current + 1 < Count(*st)) UserChange(hwnd, st->current + 1);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Repainting shows or hides the focus mark drawn on the current tab.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      PaintTabs(hwnd, s, LooksEnabled(w));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterTabControlClass() {
  // Registered under the common-controls class name, with double clicks and a full repaint on
  // resize.
  AddSystemClass("SysTabControl32", TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, nullptr, nullptr);
}

}  // namespace win32::detail
