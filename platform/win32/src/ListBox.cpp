// The list box: strings with item data, single, multiple or extended selection,
// sorted or in insertion order.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "Controls.h"
#include "ScrollBar.h"
#include "win32/SysInfoApi.h"

namespace win32::detail {

namespace {

// One entry: its text, the value set by LB_SETITEMDATA, and its selection flag, which only lists
// with several selections read.
struct ListItem {
  std::string text;
  LPARAM data = 0;
  bool selected = false;
};

// current doubles as the selected item in a single-selection list and as the caret in a list of
// several selections. anchor is where Shift extends from, top is the index of the first visible
// row, and itemHeight is in pixels.
struct ListBoxState : ControlState {
  std::vector<ListItem> items;
  int current = -1;  // single selection: the selected item; otherwise the caret
  int anchor = -1;
  int top = 0;
  int itemHeight = kCharHeight;
  bool bar = false;  // made with WS_VSCROLL: shows the bar while the items pass the view
  TypeAhead typeAhead;
};

bool MultiSel(const Window* w) { return (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
int Count(const ListBoxState& s) { return static_cast<int>(s.items.size()); }
// The index is cast to int first, so a huge WPARAM turns negative and is rejected.
bool Valid(const ListBoxState& s, WPARAM index) { return static_cast<int>(index) >= 0 && static_cast<int>(index) < Count(s); }

void Notify(HWND hwnd, const Window* w, UINT code) {
  if (w->style & LBS_NOTIFY) NotifyParent(hwnd, code);
}

// An index out of range appends. The caret and anchor move down with the items they point at, so
// they keep naming the same entries.
int Insert(HWND hwnd, Window* w, ListBoxState& s, int index, std::string text) {
  if (index < 0 || index > Count(s)) index = Count(s);
  s.items.insert(s.items.begin() + index, ListItem{std::move(text), 0, false});
  if (s.current >= index) ++s.current;
  if (s.anchor >= index) ++s.anchor;
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

// Rows that fit wholly, never less than one. For example, a client area 100 pixels high with
// 16-pixel items gives 6.
int Visible(HWND hwnd, const ListBoxState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(1, static_cast<int>(rc.bottom) / s.itemHeight);
}

// Scrolls as little as needed: up to put the item at the top, or down to put it on the last
// visible row.
void ShowItem(HWND hwnd, ListBoxState& s, int index) {
  if (index < 0) return;
  int visible = Visible(hwnd, s);
  if (index < s.top) s.top = index;
  if (index >= s.top + visible) s.top = index - visible + 1;
}

// The search begins after start and wraps round, so with 5 items and start 3 it tries 4, 0, 1, 2,
// 3; start -1 or out of range begins at 0. Matching ignores case, on the whole text when exact and
// on a prefix otherwise.
int FindString(const ListBoxState& s, int start, const std::string& text, bool exact) {
  int n = Count(s);
  if (n == 0) return LB_ERR;
  int from = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    const std::string& t = s.items[static_cast<size_t>(i)].text;
    if (exact ? lstrcmpiA(t.c_str(), text.c_str()) == 0
              : (t.size() >= text.size() && lstrcmpiA(t.substr(0, text.size()).c_str(), text.c_str()) == 0))
      return i;
  }
  return LB_ERR;
}

// A click on item index as the user makes it.
void UserClick(HWND hwnd, Window* w, ListBoxState& s, int index, WPARAM keys) {
  // Index -1 is a click below the last item and changes nothing.
  if (w->style & LBS_NOSEL) return;
  bool changed = false;
  if (w->style & LBS_MULTIPLESEL) {
    if (index < 0) return;
    s.items[static_cast<size_t>(index)].selected = !s.items[static_cast<size_t>(index)].selected;
    s.current = s.anchor = index;
    changed = true;
  } else if (w->style & LBS_EXTENDEDSEL) {
    if (index < 0) return;
    if (keys & MK_CONTROL) {
      s.items[static_cast<size_t>(index)].selected = !s.items[static_cast<size_t>(index)].selected;
      s.anchor = index;
    } else {
      // Without Ctrl the click selects only the range from the anchor (with Shift) or the item
      // alone, clearing the rest; Shift keeps the anchor where it was.
      int from = (keys & MK_SHIFT) && s.anchor >= 0 ? s.anchor : index;
      int a = std::min(from, index), b = std::max(from, index);
      for (int i = 0; i < Count(s); ++i) s.items[static_cast<size_t>(i)].selected = i >= a && i <= b;
      if (!(keys & MK_SHIFT)) s.anchor = index;
    }
    s.current = index;
    changed = true;
  } else {
    // In a single-selection list a click on the item already selected sends no notification.
    if (index < 0 || index == s.current) return;
    s.current = index;
    changed = true;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  if (changed) Notify(hwnd, w, LBN_SELCHANGE);
}

void FitBars(HWND hwnd, ListBoxState& s) {
  ScrollAxis across;  // items are not scrolled sideways
  // The vertical bar follows the item count, item height and top index; LBS_DISABLENOSCROLL is
  // read from the current style.
  ScrollAxis down{s.bar, (GetWindowLongA(hwnd, GWL_STYLE) & LBS_DISABLENOSCROLL) != 0, Count(s), s.itemHeight, 0,
                  s.top};
  FitScrollBars(hwnd, across, down);
}

// Scrolls so that item top comes first, never past the last page.
void ScrollTo(HWND hwnd, ListBoxState& s, int top) {
  // For example, 20 items with 6 visible allow a top of 0 to 14.
  top = std::clamp(top, 0, std::max(0, Count(s) - Visible(hwnd, s)));
  if (top == s.top) return;
  s.top = top;
  InvalidateRect(hwnd, nullptr, TRUE);
  FitBars(hwnd, s);
}

void PaintList(HWND hwnd, Window* w, const ListBoxState& s) {
  bool enabled = LooksEnabled(w);
  bool multi = MultiSel(w);
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    for (int i = s.top; i < Count(s); ++i) {
      int y = (i - s.top) * s.itemHeight;
      if (y >= rc.bottom) break;
      RECT row{0, y, rc.right, y + s.itemHeight};
      // Lists of several selections draw each item's flag; a single-selection list highlights only
      // current.
      bool selected = multi ? s.items[static_cast<size_t>(i)].selected : i == s.current;
      if (selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
      COLORREF ink = GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
      RECT text = row;
      text.left += 2;
      DrawLabel(dc, text, s.items[static_cast<size_t>(i)].text, DT_LEFT | DT_VCENTER | DT_NOPREFIX, ink);
    }
    if (GetFocus() == hwnd) {
      // The focus mark round the caret row (the top one while there is none).
      const int caret = s.current >= 0 ? s.current : s.top;
      RECT mark{0, (caret - s.top) * s.itemHeight, rc.right, (caret - s.top + 1) * s.itemHeight};
      if (caret >= s.top && mark.top < rc.bottom) DrawFocusRect(dc, &mark);
    }
  });
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<ListBoxState>();
    // The state is made at WM_NCCREATE so every later message finds it; whether to show a bar is
    // fixed by the style at creation.
    static_cast<ListBoxState*>(w->control.get())->bar = (w->style & WS_VSCROLL) != 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  auto* sp = dynamic_cast<ListBoxState*>(w->control.get());
  // Messages reaching a window whose control state is not a list box go to the default procedure.
  if (!sp) return DefWindowProcA(hwnd, msg, wParam, lParam);
  ListBoxState& s = *sp;
  bool multi = MultiSel(w);
  switch (msg) {
    case LB_ADDSTRING: {
      if (!lParam) return LB_ERR;
      std::string text = TextArg(lParam);
      int index = Count(s);
      // A sorted list is searched by halves: a box filled with thousands of
      // names (every node of a file) fills in the time of one pass, not of one a name.
      if (w->style & LBS_SORT)
        index = static_cast<int>(std::upper_bound(s.items.begin(), s.items.end(), text, [](const std::string& t, const auto& item) {
                                   // upper_bound places the new text after any items equal to it
                                   // ignoring case, so equal names keep the order they were added
                                   // in.
                                   return lstrcmpiA(item.text.c_str(), t.c_str()) > 0;
                                 }) - s.items.begin());
      return Insert(hwnd, w, s, index, text);
    }
    case LB_INSERTSTRING: {
      int index = static_cast<int>(wParam);
      // Index -1 appends; an index past the end is an error here, unlike in Insert.
      if (!lParam || index < -1 || index > Count(s)) return LB_ERR;
      return Insert(hwnd, w, s, index, TextArg(lParam));
    }
    case LB_DELETESTRING: {
      if (!Valid(s, wParam)) return LB_ERR;
      int index = static_cast<int>(wParam);
      s.items.erase(s.items.begin() + index);
      // Deleting the caret item leaves no selection in a single-selection list; in other lists the
      // caret stays at that index, or moves to the new last item.
      if (s.current == index) s.current = multi ? std::min(index, Count(s) - 1) : -1;
      else if (s.current > index) --s.current;
      if (s.anchor >= index) s.anchor = std::max(-1, s.anchor - 1);
      // Keeps the top index inside the shortened list, and at 0 once it is empty.
      s.top = std::max(0, std::min(s.top, Count(s) - 1));
      InvalidateRect(hwnd, nullptr, TRUE);
      return Count(s);
    }
    case LB_RESETCONTENT:
      s.items.clear();
      s.current = s.anchor = -1;
      s.top = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT:
      return Count(s);
    case LB_GETTEXT: {
      if (!Valid(s, wParam)) return LB_ERR;
      const std::string& t = s.items[wParam].text;
      if (lParam) {
        // The whole text and its terminator are copied; the return value leaves the terminator
        // out.
        std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
      }
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN:
      return Valid(s, wParam) ? static_cast<LRESULT>(s.items[wParam].text.size()) : LB_ERR;
    case LB_SETCURSEL: {
      if (multi) return LB_ERR;
      int index = static_cast<int>(wParam);
      // An invalid index, including -1, clears the selection as well as returning LB_ERR.
      if (!Valid(s, wParam)) {
        s.current = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return LB_ERR;
      }
      s.current = index;
      ShowItem(hwnd, s, index);
      InvalidateRect(hwnd, nullptr, TRUE);
      return index;
    }
    case LB_GETCURSEL:
      // In a list of several selections this reports the caret, 0 while there is none.
      if (multi) return s.current >= 0 ? s.current : 0;
      return s.current >= 0 ? s.current : LB_ERR;
    case LB_SETSEL: {
      if (!multi) return LB_ERR;
      // The item comes in lParam, -1 for every item; only a single item moves the caret.
      int index = static_cast<int>(lParam);
      if (index == -1) {
        for (auto& item : s.items) item.selected = wParam != 0;
      } else {
        if (index < 0 || index >= Count(s)) return LB_ERR;
        s.items[static_cast<size_t>(index)].selected = wParam != 0;
        s.current = index;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETSEL:
      if (!Valid(s, wParam)) return LB_ERR;
      return multi ? (s.items[wParam].selected ? 1 : 0) : (static_cast<int>(wParam) == s.current ? 1 : 0);
    case LB_GETSELCOUNT:
      if (!multi) return LB_ERR;
      return std::count_if(s.items.begin(), s.items.end(), [](const ListItem& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (!multi) return LB_ERR;
      // wParam is the room in the array; a null array still counts the selected items up to that
      // number.
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      for (int i = 0; i < Count(s) && n < static_cast<int>(wParam); ++i)
        if (s.items[static_cast<size_t>(i)].selected) {
          if (out) out[n] = i;
          ++n;
        }
      return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!multi) return LB_ERR;
      int first, last;
      bool on;
      if (msg == LB_SELITEMRANGE) {
        first = LOWORD(lParam);
        last = HIWORD(lParam);
        on = wParam != 0;
      } else {
        first = static_cast<int>(wParam);
        last = static_cast<int>(lParam);
        // The extended form selects when first is not after last and deselects otherwise; for
        // example, (5, 2) deselects items 2 to 5. The range is then clipped to the items that
        // exist.
        on = first <= last;
      }
      if (first > last) std::swap(first, last);
      for (int i = std::max(0, first); i <= std::min(last, Count(s) - 1); ++i) s.items[static_cast<size_t>(i)].selected = on;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_SETITEMDATA:
      if (!Valid(s, wParam)) return LB_ERR;
      s.items[wParam].data = lParam;
      return 0;
    case LB_GETITEMDATA:
      return Valid(s, wParam) ? s.items[wParam].data : LB_ERR;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return FindString(s, static_cast<int>(wParam), TextArg(lParam), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      if (multi) return LB_ERR;
      int index = FindString(s, static_cast<int>(wParam), TextArg(lParam), false);
      if (index == LB_ERR) return LB_ERR;
      s.current = index;
      ShowItem(hwnd, s, index);
      InvalidateRect(hwnd, nullptr, TRUE);
      return index;
    }
    case LB_SETTOPINDEX:
      // An empty list accepts only 0; the index is not limited to the last page as ScrollTo limits
      // it.
      if (!Valid(s, wParam) && !(wParam == 0 && s.items.empty())) return LB_ERR;
      s.top = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETTOPINDEX:
      return s.top;
    case WM_MOUSEWHEEL:
      // Three items a notch.
      ScrollTo(hwnd, s, s.top - 3 * (GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA));
      return 0;
    case WM_VSCROLL:
      ScrollTo(hwnd, s, ScrollRequest(hwnd, SB_VERT, wParam, s.top));
      return 0;
    case LB_SETCARETINDEX:
      if (!Valid(s, wParam)) return LB_ERR;
      // Only a list of several selections moves its caret; a single-selection list just scrolls to
      // the item.
      if (multi)
        s.current = static_cast<int>(wParam);
      ShowItem(hwnd, s, static_cast<int>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETCARETINDEX:
      return s.current >= 0 ? s.current : 0;
    case LB_SETANCHORINDEX:
      if (!Valid(s, wParam)) return LB_ERR;
      s.anchor = static_cast<int>(wParam);
      return 0;
    case LB_GETANCHORINDEX:
      return s.anchor >= 0 ? s.anchor : 0;
    case LB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) > Count(s)) return LB_ERR;
      RECT rc;
      GetClientRect(hwnd, &rc);
      int y = (static_cast<int>(wParam) - s.top) * s.itemHeight;
      *r = RECT{0, y, rc.right, y + s.itemHeight};
      return 1;
    }
    case LB_SETITEMHEIGHT:
      if (LOWORD(lParam) < 1 || LOWORD(lParam) > 255) return LB_ERR;
      s.itemHeight = LOWORD(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT:
      return s.itemHeight;
    case LB_ITEMFROMPOINT: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (s.items.empty()) return MAKELONG(0, 1);
      // A point above the client area gives the row before top; such rows, and any past the end or
      // outside the client area, are clamped to an item and marked outside in the high word. An
      // empty list gives item 0, outside.
      int index = s.top + (y >= 0 ? y / s.itemHeight : -1);
      bool outside = !Contains(rc, POINT{x, y}) || index < 0 || index >= Count(s);
      index = std::clamp(index, 0, Count(s) - 1);
      return MAKELONG(index, outside ? 1 : 0);
    }
    case LB_INITSTORAGE:
      // No storage is set aside; the return is the count the list would hold.
      return static_cast<LRESULT>(Count(s) + static_cast<int>(wParam));
    case LB_SETCOUNT:
    case LB_DIR:
    case LB_ADDFILE:
      return LB_ERR;
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH:
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return 0;
    case LB_SETTABSTOPS:
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // SetFocus can send focus messages, so the window is looked up again before it is used.
      SetFocus(hwnd);
      if (!(w = Win(hwnd))) return 0;
      int y = GET_Y_LPARAM(lParam);
      int index = s.top + y / s.itemHeight;
      // A click below the last item counts as index -1, which UserClick ignores.
      if (y < 0 || index >= Count(s)) index = -1;
      UserClick(hwnd, w, s, index, wParam);
      // The window is checked again since the click's notification may have destroyed it.
      if (msg == WM_LBUTTONDBLCLK && index >= 0 && IsWindow(hwnd)) Notify(hwnd, w, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      int n = Count(s);
      if (n == 0 || (w->style & LBS_NOSEL)) return 0;
      int to = s.current;
      switch (wParam) {
        // With no caret (-1) Up and Down both go to the first item.
        case VK_UP: to = std::max(0, s.current - 1); break;
        case VK_DOWN: to = std::min(n - 1, s.current + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        // A page less one item, so the item the caret leaves stays in sight.
        case VK_PRIOR: to = std::max(0, s.current - std::max(1, Visible(hwnd, s) - 1)); break;
        case VK_NEXT: to = std::min(n - 1, std::max(0, s.current) + std::max(1, Visible(hwnd, s) - 1)); break;
        case VK_SPACE:
          // Space toggles the caret item, as a Ctrl-click does.
          if (multi && s.current >= 0) UserClick(hwnd, w, s, s.current, MK_CONTROL);
          return 0;
        default: return 0;
      }
      if (multi) {
        // In a list of several selections Shift with a key stretches the selection
        // from its anchor, as Shift with a click does; Ctrl moves the caret alone,
        // for Ctrl+Space to add or take away the item it comes to.
        const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
        if ((w->style & LBS_EXTENDEDSEL) && !control) {
          UserClick(hwnd, w, s, to, shift ? MK_SHIFT : 0);
        } else {
          s.current = to;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
      } else if (to != s.current) {
        // A single-selection list selects and notifies only when the caret actually moves.
        UserClick(hwnd, w, s, to, 0);
      }
      ShowItem(hwnd, s, to);
      return 0;
    }
    case WM_CHAR: {
      // A letter goes to the item it starts, as the arrows go.
      if (Count(s) == 0 || (w->style & LBS_NOSEL)) return 0;
      const int to = TypeAheadFind(s.typeAhead, static_cast<char>(wParam), s.current, Count(s),
                                   [&s](int i) { return s.items[static_cast<size_t>(i)].text; });
      if (to < 0) return 0;
      // A plain LBS_MULTIPLESEL list only moves its caret; other lists select the found item, and
      // an extended list selects it even when the caret is already there, so that the selection
      // shrinks to that one item.
      if ((w->style & LBS_MULTIPLESEL) && !(w->style & LBS_EXTENDEDSEL)) {
        s.current = to;
        InvalidateRect(hwnd, nullptr, TRUE);
      } else if (to != s.current || MultiSel(w)) {
        UserClick(hwnd, w, s, to, 0);
      }
      // The state is fetched again, since the click's notification may have changed or removed it.
      if (ListBoxState* st = StateOf<ListBoxState>(hwnd)) ShowItem(hwnd, *st, to);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      NotifyParent(hwnd, LBN_SETFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      NotifyParent(hwnd, LBN_KILLFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      // Every change invalidates the list, so the bar follows it here.
      FitBars(hwnd, s);
      if ((sp = StateOf<ListBoxState>(hwnd)) != nullptr && (w = Win(hwnd)) != nullptr) PaintList(hwnd, w, *sp);
      return 0;
    case WM_ERASEBKGND:
      // Painting fills the whole background itself, so erasing is skipped.
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

}  // namespace win32::detail

int win32::TypeAheadFind(TypeAhead& t, char ch, int current, int count,
                         const std::function<std::string(int)>& textOf) {
  using namespace win32::detail;
  const auto c = static_cast<unsigned char>(ch);
  // Control characters and DEL are ignored, as is any list without items.
  if (c < 0x20 || c == 0x7F || count <= 0) return -1;
  const DWORD now = GetTickCount();
  // A pause of over one second starts a new word; the unsigned subtraction stays right across a
  // wrap of the tick count.
  if (t.typed.empty() || now - t.at > 1000) t.typed.clear();
  t.at = now;
  if (t.typed.empty() && c == ' ') return -1;  // Space has its own use in a list
  t.typed.push_back(static_cast<char>(std::tolower(c)));
  const auto find = [&](const std::string& wanted, int from) {
    for (int k = 0; k < count; ++k) {
      // The double modulo keeps the index in range when from is negative or past the end.
      const int i = ((from + k) % count + count) % count;
      const std::string text = textOf(i);
      if (text.size() < wanted.size()) continue;
      bool match = true;
      for (size_t j = 0; j < wanted.size() && match; ++j)
        match = std::tolower(static_cast<unsigned char>(text[j])) == static_cast<unsigned char>(wanted[j]);
      if (match) return i;
    }
    return -1;
  };
  // One letter, or one struck again: the next entry it starts.
  if (t.typed.find_first_not_of(t.typed[0]) == std::string::npos) return find(t.typed.substr(0, 1), current + 1);
  // More: the lit entry while it still starts with them. A letter that no entry
  // continues starts the search anew.
  const int found = find(t.typed, std::max(current, 0));
  if (found >= 0) return found;
  t.typed.erase(0, t.typed.size() - 1);
  return find(t.typed, current + 1);
}

namespace win32::detail {

void RegisterListBoxClass() {
  // CS_DBLCLKS makes the window receive WM_LBUTTONDBLCLK, which sends LBN_DBLCLK.
  AddSystemClass("ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr, nullptr);
}

}  // namespace win32::detail
