// The combo box: a list of strings with item data and a selection field that is
// either an edit (CBS_SIMPLE, CBS_DROPDOWN) or the selected item's text
// (CBS_DROPDOWNLIST). A simple combo box shows its list under the field all the
// time, drawn in its own window. The drop-down list has no window of its own,
// except on a display, where a person needs to see it: there it is a list box
// popped up below the field.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "ControlMessages.h"
#include "Controls.h"
#include "ScrollBar.h"

namespace win32::detail {

namespace {

constexpr int kFieldHeight = 20;

struct ComboItem {
  std::string text;
  LPARAM data = 0;
};

struct ComboState : ControlState {
  std::vector<ComboItem> items;
  int current = -1;
  std::string edit;
  size_t editStart = 0, editEnd = 0;
  size_t limit = 0x7FFFFFFE;
  bool dropped = false;
  int droppedHeight = 0;
  int droppedWidth = 0;
  int fieldHeight = kFieldHeight;
  int itemHeight = kCharHeight;
  int top = 0;
  bool extendedUi = false;
  bool listScroll = false;   // WS_VSCROLL was asked for: the list's, not the window's
  HWND shownList = nullptr;  // the popped-up list on a display
};

DWORD Kind(const Window* w) { return w->style & 3; }
int Count(const ComboState& s) { return static_cast<int>(s.items.size()); }
// The dropped list's height: what the box was given below its field, but no more
// than its items take (one row at least), as a short list is drawn short.
int DroppedListHeight(const ComboState& s) {
  return std::max(s.itemHeight + 2, std::min(s.droppedHeight - s.fieldHeight, Count(s) * s.itemHeight + 2));
}

bool Valid(const ComboState& s, WPARAM index) { return static_cast<int>(index) >= 0 && static_cast<int>(index) < Count(s); }

int FindString(const ComboState& s, int start, const std::string& text, bool exact) {
  int n = Count(s);
  if (n == 0) return CB_ERR;
  int from = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    const std::string& t = s.items[static_cast<size_t>(i)].text;
    if (exact ? lstrcmpiA(t.c_str(), text.c_str()) == 0
              : (t.size() >= text.size() && lstrcmpiA(t.substr(0, text.size()).c_str(), text.c_str()) == 0))
      return i;
  }
  return CB_ERR;
}

// The list of a simple combo box: the rows under the field, inside a frame.
RECT ListArea(HWND hwnd, const ComboState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return RECT{0, std::min<LONG>(rc.bottom, s.fieldHeight), rc.right, rc.bottom};
}

int VisibleRows(HWND hwnd, const ComboState& s) {
  return std::max(1, (Height(ListArea(hwnd, s)) - 2) / s.itemHeight);
}

// The row of a simple combo box's list under y (client coordinates), -1 when none.
int RowAt(HWND hwnd, const ComboState& s, int y) {
  RECT list = ListArea(hwnd, s);
  if (y < list.top + 1 || y >= list.bottom - 1) return -1;
  int index = s.top + (y - list.top - 1) / s.itemHeight;
  return index < Count(s) ? index : -1;
}

// The scroll bar of a simple combo box's list, beside its rows inside the list's
// frame; empty while every row shows or no scroll bar was asked for.
RECT ListScrollBar(HWND hwnd, const ComboState& s) {
  RECT list = ListArea(hwnd, s);
  if (!s.listScroll || Count(s) <= VisibleRows(hwnd, s) || Height(list) < 2 * kScrollBar + 2) return RECT{};
  return RECT{std::max(list.left + 1, list.right - 1 - kScrollBar), list.top + 1, list.right - 1, list.bottom - 1};
}

// Lays the list's scroll bar out as the window's inner bar and gives it the list's
// rows, page and top row, so that the layer's scroll-bar code draws its thumb and
// answers the mouse on it as it does for a list box's bar.
void FitListBar(HWND hwnd, ComboState& s) {
  Window* w = Win(hwnd);
  if (!w || Kind(w) != CBS_SIMPLE) return;
  w->innerVBar = ListScrollBar(hwnd, s);
  if (RectEmpty(w->innerVBar)) return;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, Count(s) - 1),
                static_cast<UINT>(VisibleRows(hwnd, s)), s.top, 0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Scrolls a simple combo box's list to first row top, never past the last page.
void ScrollListTo(HWND hwnd, ComboState& s, int top) {
  top = std::clamp(top, 0, std::max(0, Count(s) - VisibleRows(hwnd, s)));
  if (top == s.top) return;
  s.top = top;
  InvalidateRect(hwnd, nullptr, TRUE);
  FitListBar(hwnd, s);
}

// Scrolls a simple combo box's list so that row index shows.
void ShowRow(HWND hwnd, ComboState& s, int index) {
  if (index < 0) return;
  int rows = VisibleRows(hwnd, s);
  if (index < s.top) s.top = index;
  else if (index >= s.top + rows) s.top = index - rows + 1;
}

void SetCurrent(HWND hwnd, ComboState& s, int index) {
  s.current = index;
  s.edit = index >= 0 ? s.items[static_cast<size_t>(index)].text : std::string();
  s.editStart = 0;
  s.editEnd = s.edit.size();
  if (Window* w = Win(hwnd); w && Kind(w) == CBS_SIMPLE) ShowRow(hwnd, s, index);
  // A dropped list lights the item the selection moved to.
  if (s.shownList && IsWindow(s.shownList)) SendMessageA(s.shownList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void UserPick(HWND hwnd, ComboState& s, int index);

// Popped-up lists: the list box procedure each replaced, and its combo box.
struct ShownList {
  WNDPROC proc = nullptr;
  HWND combo = nullptr;
};
std::unordered_map<HWND, ShownList>& ShownLists() {
  static std::unordered_map<HWND, ShownList> lists;
  return lists;
}

// The popped-up list follows the mouse and a release of the button picks the item
// under it. It never takes the focus: the combo box keeps it (and closes the list
// when it loses it).
LRESULT CALLBACK ShownListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = ShownLists().find(list);
  if (it == ShownLists().end()) return 0;
  ShownList shown = it->second;
  if (msg == WM_NCDESTROY) ShownLists().erase(it);
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) {
    LRESULT height = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    int y = GET_Y_LPARAM(lParam);
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    LRESULT index = height > 0 && y >= 0 ? SendMessageA(list, LB_GETTOPINDEX, 0, 0) + y / height : -1;
    if (index < 0 || index >= count) return 0;
    if (msg != WM_LBUTTONUP) {
      SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
      return 0;
    }
    Window* c = Win(shown.combo);
    if (c)
      if (auto* state = dynamic_cast<ComboState*>(c->control.get()))
        UserPick(shown.combo, *state, static_cast<int>(index));
    return 0;
  }
  return CallWindowProcA(shown.proc, list, msg, wParam, lParam);
}

void ShowList(HWND hwnd, ComboState& s, bool show) {
  if (!show || !S().display.load()) {
    HWND list = s.shownList;
    s.shownList = nullptr;
    if (list && IsWindow(list)) DestroyWindow(list);
    return;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  int height = DroppedListHeight(s);
  HWND list = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "LISTBOX", "",
                              WS_POPUP | WS_BORDER | WS_VSCROLL, r.left, r.top + s.fieldHeight,
                              std::max(s.droppedWidth, static_cast<int>(Width(r))), height, hwnd, nullptr, nullptr,
                              nullptr);
  if (!list) return;
  for (const ComboItem& item : s.items) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(s.current), 0);
  ShownLists()[list] = ShownList{reinterpret_cast<WNDPROC>(GetWindowLongPtrA(list, GWLP_WNDPROC)), hwnd};
  SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ShownListProc));
  s.shownList = list;
  ShowWindow(list, SW_SHOWNOACTIVATE);
}

void ShowDropDown(HWND hwnd, Window* w, ComboState& s, bool show) {
  if (Kind(w) == CBS_SIMPLE || show == s.dropped) return;
  s.dropped = show;
  InvalidateRect(hwnd, nullptr, TRUE);
  ShowList(hwnd, s, show);
  NotifyParent(hwnd, show ? CBN_DROPDOWN : CBN_CLOSEUP);
}

// The user picks an item in the list: the selection changes, is confirmed and the
// list closes.
void UserPick(HWND hwnd, ComboState& s, int index) {
  SetFocus(hwnd);
  Window* w = Win(hwnd);
  if (!w) return;
  ShowDropDown(hwnd, w, s, true);
  bool changed = index != s.current;
  SetCurrent(hwnd, s, index);
  if (changed) NotifyParent(hwnd, CBN_SELCHANGE);
  if (!(w = Win(hwnd))) return;
  NotifyParent(hwnd, CBN_SELENDOK);
  if ((w = Win(hwnd)) != nullptr) ShowDropDown(hwnd, w, s, false);
}

// The field's text was changed by the person: the parent hears of it, and the
// list's item of that name (regardless of case) becomes the selection, or none is
// selected while the text names no item. The text stays as typed.
void FieldEdited(HWND hwnd, ComboState& s) {
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, CBN_EDITUPDATE);
  NotifyParent(hwnd, CBN_EDITCHANGE);
  Window* w = Win(hwnd);
  if (!w) return;
  const int named = s.edit.empty() ? CB_ERR : FindString(s, -1, s.edit, true);
  const int index = named == CB_ERR ? -1 : named;
  if (Kind(w) == CBS_SIMPLE) {
    // The list shows the first item the text begins, when there is one.
    const int near = index >= 0 ? index : s.edit.empty() ? CB_ERR : FindString(s, -1, s.edit, false);
    if (near != CB_ERR) ShowRow(hwnd, s, near);
  }
  if (index == s.current) return;
  s.current = index;
  if (s.shownList && IsWindow(s.shownList)) SendMessageA(s.shownList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  NotifyParent(hwnd, CBN_SELCHANGE);
}

// The caret keys in the field of a box with one (Left, Right, Home, End, with
// Shift to select, and Delete); false for other keys.
bool FieldKey(HWND hwnd, ComboState& s, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  size_t caret = std::min(s.editEnd, s.edit.size());
  switch (key) {
    case VK_LEFT: caret = caret ? caret - 1 : 0; break;
    case VK_RIGHT: caret = std::min(caret + 1, s.edit.size()); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = s.edit.size(); break;
    case VK_DELETE: {
      size_t a = std::min(std::min(s.editStart, s.editEnd), s.edit.size());
      size_t b = std::min(std::max(s.editStart, s.editEnd), s.edit.size());
      if (a == b && b < s.edit.size()) ++b;
      if (a == b) return true;
      s.edit.erase(a, b - a);
      s.editStart = s.editEnd = a;
      FieldEdited(hwnd, s);
      return true;
    }
    default: return false;
  }
  s.editEnd = caret;
  if (!shift) s.editStart = caret;
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// The list's keys: the arrows a row, Page Up and Down a page less one row, and, in
// a box without a field, Home and End the first and last row. The item reached is
// selected; false for other keys.
bool ListKey(HWND hwnd, Window* w, ComboState& s, WPARAM key) {
  const int n = Count(s);
  const int page = std::max(1, (Kind(w) == CBS_SIMPLE ? VisibleRows(hwnd, s) : DroppedListHeight(s) / s.itemHeight) - 1);
  int to;
  switch (key) {
    case VK_UP: to = s.current - 1; break;
    case VK_DOWN: to = s.current + 1; break;
    case VK_PRIOR: to = s.current - page; break;
    case VK_NEXT: to = std::max(0, s.current) + page; break;
    case VK_HOME:
      if (Kind(w) != CBS_DROPDOWNLIST) return false;
      to = 0;
      break;
    case VK_END:
      if (Kind(w) != CBS_DROPDOWNLIST) return false;
      to = n - 1;
      break;
    default: return false;
  }
  if (n == 0) return true;
  to = std::clamp(to, 0, n - 1);
  if (to != s.current) {
    SetCurrent(hwnd, s, to);
    NotifyParent(hwnd, CBN_SELCHANGE);
  }
  return true;
}

void TypeChar(HWND hwnd, Window* w, ComboState& s, int ch) {
  if (Kind(w) == CBS_DROPDOWNLIST) {
    if (ch < 32) return;
    int index = FindString(s, s.current, std::string(1, static_cast<char>(ch)), false);
    if (index != CB_ERR && index != s.current) {
      SetCurrent(hwnd, s, index);
      NotifyParent(hwnd, CBN_SELCHANGE);
    }
    return;
  }
  size_t a = std::min(s.editStart, s.editEnd), b = std::max(s.editStart, s.editEnd);
  a = std::min(a, s.edit.size());
  b = std::min(b, s.edit.size());
  if (ch == 8) {
    if (a == b && a > 0) --a;
    if (a == b) return;
    s.edit.erase(a, b - a);
  } else if (ch >= 32) {
    if (s.edit.size() - (b - a) >= s.limit) return;
    s.edit.replace(a, b - a, 1, static_cast<char>(ch));
    ++a;
  } else {
    return;
  }
  s.editStart = s.editEnd = a;
  FieldEdited(hwnd, s);
}

void PaintCombo(HWND hwnd, Window* w, const ComboState& s) {
  bool enabled = LooksEnabled(w);
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    FillRect(dc, &rc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_3DFACE));
    RECT field{rc.left, rc.top, rc.right, std::min<LONG>(rc.bottom, kFieldHeight)};
    FrameRect(dc, Kind(w) == CBS_SIMPLE ? &field : &rc, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT text{rc.left + 2, rc.top, rc.right - 18, std::min<LONG>(rc.bottom, kFieldHeight)};
    // A drop-down list holding the keyboard shows it as a list does its lit row:
    // the field in the selection's colours inside a dotted focus frame.
    const bool marked = Kind(w) == CBS_DROPDOWNLIST && enabled && GetFocus() == hwnd;
    if (marked) {
      RECT mark{text.left, text.top + 2, text.right, text.bottom - 2};
      FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
      DrawFocusRect(dc, &mark);
    }
    DrawLabel(dc, text, s.edit, DT_LEFT | DT_VCENTER | DT_NOPREFIX,
              GetSysColor(!enabled ? COLOR_GRAYTEXT : marked ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    if (Kind(w) != CBS_DROPDOWNLIST && enabled && GetFocus() == hwnd) {
      // The field's selection inverted, or the caret before the character it
      // stands at, as an edit control shows them.
      const int top = (text.top + text.bottom - kCharHeight) / 2;
      const size_t a = std::min(std::min(s.editStart, s.editEnd), s.edit.size());
      const size_t b = std::min(std::max(s.editStart, s.editEnd), s.edit.size());
      const LONG from = text.left + static_cast<LONG>(a) * kCharWidth;
      const LONG to = std::min<LONG>(text.right, text.left + static_cast<LONG>(b) * kCharWidth);
      if (a != b && from < to) {
        PatBlt(dc, from, top, to - from, kCharHeight, DSTINVERT);
      } else if (a == b && from < text.right) {
        RECT caret{from, top, from + 1, top + kCharHeight};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
    }
    if (Kind(w) == CBS_SIMPLE) {
      // The list is always shown: its rows from the top index, the current one
      // highlighted.
      RECT list = ListArea(hwnd, s);
      if (Height(list) <= 2) return;
      FrameRect(dc, &list, GetSysColorBrush(COLOR_BTNSHADOW));
      // The scroll bar beside the rows is drawn over them by the layer (inner bar).
      const RECT bar = ListScrollBar(hwnd, s);
      const LONG rowsRight = RectEmpty(bar) ? list.right - 1 : bar.left;
      for (int i = s.top; i < Count(s); ++i) {
        RECT row{list.left + 1, list.top + 1 + (i - s.top) * s.itemHeight, rowsRight, 0};
        if (row.top >= list.bottom - 1) break;
        row.bottom = std::min<LONG>(row.top + s.itemHeight, list.bottom - 1);
        bool selected = i == s.current;
        if (selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        RECT label{row.left + 2, row.top, row.right, row.bottom};
        DrawLabel(dc, label, s.items[static_cast<size_t>(i)].text, DT_LEFT | DT_VCENTER | DT_NOPREFIX,
                  GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      }
    } else {
      RECT button{rc.right - 17, rc.top + 1, rc.right - 1, std::min<LONG>(rc.bottom, kFieldHeight) - 1};
      FillRect(dc, &button, GetSysColorBrush(COLOR_3DFACE));
      FrameRect(dc, &button, GetSysColorBrush(COLOR_3DDKSHADOW));
      // The arrow: rows of 7, 5, 3 and 1 pixels pointing down.
      HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
      int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 2;
      for (int k = 0; k < 4; ++k) {
        RECT row{cx - 3 + k, cy + k, cx + 4 - k, cy + k + 1};
        FillRect(dc, &row, ink);
      }
    }
  });
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    auto s = std::make_unique<ComboState>();
    s->droppedHeight = Height(w->rect);
    s->droppedWidth = Width(w->rect);
    // Scroll bars asked for belong to the list: a simple box draws its own beside
    // its rows, a dropped list has one of its own. On the window they would run
    // beside the selection field too, or draw a second arrow beside the button.
    s->listScroll = (w->style & WS_VSCROLL) != 0;
    w->style &= ~static_cast<DWORD>(WS_VSCROLL | WS_HSCROLL);
    // The window of a drop-down combo box is its selection field; the height asked
    // for is the height of the dropped list.
    if (Kind(w) != CBS_SIMPLE) w->rect.bottom = w->rect.top + s->fieldHeight;
    w->control = std::move(s);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  auto* sp = dynamic_cast<ComboState*>(w->control.get());
  if (!sp) return DefWindowProcA(hwnd, msg, wParam, lParam);
  ComboState& s = *sp;
  switch (msg) {
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (wp && Kind(w) != CBS_SIMPLE && !(wp->flags & SWP_NOSIZE)) {
        s.droppedHeight = wp->cy;
        wp->cy = s.fieldHeight;
      }
      return 0;
    }
    case CB_ADDSTRING: {
      if (!lParam) return CB_ERR;
      std::string text = TextArg(lParam);
      int index = Count(s);
      // A sorted list is searched by halves: a box filled with thousands of
      // names (every node of a file) fills in the time of one pass, not of one a name.
      if (w->style & CBS_SORT)
        index = static_cast<int>(std::upper_bound(s.items.begin(), s.items.end(), text, [](const std::string& t, const auto& item) {
                                   return lstrcmpiA(item.text.c_str(), t.c_str()) > 0;
                                 }) - s.items.begin());
      s.items.insert(s.items.begin() + index, ComboItem{text, 0});
      if (s.current >= index) ++s.current;
      return index;
    }
    case CB_INSERTSTRING: {
      int index = static_cast<int>(wParam);
      if (!lParam || index < -1 || index > Count(s)) return CB_ERR;
      if (index == -1) index = Count(s);
      s.items.insert(s.items.begin() + index, ComboItem{TextArg(lParam), 0});
      if (s.current >= index) ++s.current;
      return index;
    }
    case CB_DELETESTRING: {
      if (!Valid(s, wParam)) return CB_ERR;
      int index = static_cast<int>(wParam);
      s.items.erase(s.items.begin() + index);
      if (s.current == index) {
        s.current = -1;
        if (Kind(w) == CBS_DROPDOWNLIST) s.edit.clear();
      } else if (s.current > index) {
        --s.current;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return Count(s);
    }
    case CB_RESETCONTENT:
      s.items.clear();
      s.current = -1;
      s.edit.clear();
      InvalidateRect(hwnd, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT:
      return Count(s);
    case CB_GETLBTEXT: {
      if (!Valid(s, wParam)) return CB_ERR;
      const std::string& t = s.items[wParam].text;
      if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case CB_GETLBTEXTLEN:
      return Valid(s, wParam) ? static_cast<LRESULT>(s.items[wParam].text.size()) : CB_ERR;
    case CB_SETCURSEL:
      if (!Valid(s, wParam)) {
        SetCurrent(hwnd, s, -1);
        return CB_ERR;
      }
      SetCurrent(hwnd, s, static_cast<int>(wParam));
      return s.current;
    case CB_GETCURSEL:
      return s.current >= 0 ? s.current : CB_ERR;
    case CB_SETITEMDATA:
      if (!Valid(s, wParam)) return CB_ERR;
      s.items[wParam].data = lParam;
      return CB_OKAY;
    case CB_GETITEMDATA:
      return Valid(s, wParam) ? s.items[wParam].data : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return FindString(s, static_cast<int>(wParam), TextArg(lParam), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int index = FindString(s, static_cast<int>(wParam), TextArg(lParam), false);
      if (index != CB_ERR) SetCurrent(hwnd, s, index);
      return index;
    }
    case CB_SHOWDROPDOWN:
      ShowDropDown(hwnd, w, s, wParam != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s.dropped ? TRUE : FALSE;
    case CB_LIMITTEXT:
      if (Kind(w) == CBS_DROPDOWNLIST) return CB_ERR;
      s.limit = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE;
      return TRUE;
    case CB_GETEDITSEL: {
      auto a = static_cast<DWORD>(std::min(s.editStart, s.editEnd)), b = static_cast<DWORD>(std::max(s.editStart, s.editEnd));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return MAKELONG(a, b);
    }
    case CB_SETEDITSEL: {
      if (Kind(w) == CBS_DROPDOWNLIST) return CB_ERR;
      int a = static_cast<SHORT>(LOWORD(lParam)), b = static_cast<SHORT>(HIWORD(lParam));
      if (a < 0) {
        s.editStart = s.editEnd = s.edit.size();
      } else {
        s.editStart = std::min(static_cast<size_t>(a), s.edit.size());
        s.editEnd = b < 0 ? s.edit.size() : std::min(static_cast<size_t>(b), s.edit.size());
      }
      return TRUE;
    }
    case CB_SETITEMHEIGHT: {
      int h = static_cast<int>(lParam);
      if (h < 1 || h > 255) return CB_ERR;
      if (static_cast<int>(wParam) == -1) {
        s.fieldHeight = h;
        if (Kind(w) != CBS_SIMPLE) {
          RECT old = ClientRectOnScreen(w);
          w->rect.bottom = w->rect.top + h;
          FrameChanged(w, old);
        }
      } else {
        s.itemHeight = h;
      }
      return 0;
    }
    case CB_GETITEMHEIGHT:
      return static_cast<int>(wParam) == -1 ? s.fieldHeight : s.itemHeight;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return CB_ERR;
      *r = RECT{w->rect.left, w->rect.top, w->rect.left + std::max(s.droppedWidth, Width(w->rect)),
                w->rect.top + std::max(s.droppedHeight, s.fieldHeight)};
      return TRUE;
    }
    case CB_SETEXTENDEDUI:
      s.extendedUi = wParam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return s.extendedUi;
    case CB_SETDROPPEDWIDTH:
      s.droppedWidth = static_cast<int>(wParam);
      return s.droppedWidth;
    case CB_GETDROPPEDWIDTH:
      return std::max(s.droppedWidth, Width(w->rect));
    case CB_SETTOPINDEX:
      if (!Valid(s, wParam)) return CB_ERR;
      s.top = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case CB_GETTOPINDEX:
      return s.top;
    case CB_INITSTORAGE:
      return static_cast<LRESULT>(Count(s) + static_cast<int>(wParam));
    case kComboUserSelect:
      if (Valid(s, wParam)) UserPick(hwnd, s, static_cast<int>(wParam));
      return 0;
    case WM_SETTEXT: {
      std::string text = TextArg(lParam);
      if (Kind(w) == CBS_DROPDOWNLIST) {
        int index = FindString(s, -1, text, true);
        if (index == CB_ERR) return CB_ERR;
        SetCurrent(hwnd, s, index);
        return TRUE;
      }
      s.edit = text;
      s.editStart = s.editEnd = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT:
      return CopyOut(s.edit, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s.edit.size());
    case WM_CHAR:
      TypeChar(hwnd, w, s, static_cast<int>(wParam & 0xFF));
      return 0;
    case WM_SYSKEYDOWN:
      // Alt with Down or Up opens and closes the list as F4 does.
      if ((wParam == VK_DOWN || wParam == VK_UP) && Kind(w) != CBS_SIMPLE) {
        ShowDropDown(hwnd, w, s, !s.dropped);
        return 0;
      }
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN: {
      if (wParam == VK_F4) {
        ShowDropDown(hwnd, w, s, !s.dropped);
        return 0;
      }
      if (s.dropped && (wParam == VK_ESCAPE || wParam == VK_RETURN || wParam == VK_TAB)) {
        // The open list closes, keeping the item it lights (Escape too: the
        // arrows have chosen it already); Tab then goes on to the next control.
        NotifyParent(hwnd, wParam == VK_ESCAPE ? CBN_SELENDCANCEL : CBN_SELENDOK);
        if (!(w = Win(hwnd))) return 0;
        ShowDropDown(hwnd, w, s, false);
        if (wParam == VK_TAB && (w = Win(hwnd)) != nullptr && w->parent)
          SendMessageA(w->parent->hwnd, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
        return 0;
      }
      if (Kind(w) != CBS_DROPDOWNLIST && FieldKey(hwnd, s, wParam)) return 0;
      ListKey(hwnd, w, s, wParam);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(hwnd);
      if (!(w = Win(hwnd))) return 0;
      if (Kind(w) == CBS_SIMPLE) {
        // The list's scroll bar takes its presses before they come here (as the
        // layer's bars do); a press on it picks no row.
        const RECT bar = ListScrollBar(hwnd, s);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (!RectEmpty(bar) && PtInRect(&bar, at)) return 0;
        // A click on a row of the list picks it; a double click then says so.
        int row = RowAt(hwnd, s, GET_Y_LPARAM(lParam));
        if (row < 0) return 0;
        UserPick(hwnd, s, row);
        if (msg == WM_LBUTTONDBLCLK && IsWindow(hwnd)) NotifyParent(hwnd, CBN_DBLCLK);
        return 0;
      }
      if (msg == WM_LBUTTONDOWN) ShowDropDown(hwnd, w, s, !s.dropped);
      return 0;
    case WM_MOUSEWHEEL: {
      if (Kind(w) != CBS_SIMPLE) return 0;
      // Three rows a notch, never past the last page.
      int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      ScrollListTo(hwnd, s, s.top - 3 * notches);
      return 0;
    }
    case WM_VSCROLL:
      if (Kind(w) == CBS_SIMPLE) ScrollListTo(hwnd, s, ScrollRequest(hwnd, SB_VERT, wParam, s.top));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS | (Kind(w) == CBS_DROPDOWNLIST ? 0 : DLGC_HASSETSEL) |
             (s.dropped ? DLGC_WANTALLKEYS : 0);
    case EM_SETSEL:
      return SendMessageA(hwnd, CB_SETEDITSEL, 0, MAKELPARAM(wParam, lParam));
    case WM_SETFOCUS:
      NotifyParent(hwnd, CBN_SETFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      if (s.dropped) {
        NotifyParent(hwnd, CBN_SELENDCANCEL);
        if ((w = Win(hwnd)) != nullptr) ShowDropDown(hwnd, w, s, false);
      }
      NotifyParent(hwnd, CBN_KILLFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      // Every change invalidates the box, so the list's bar follows it here.
      FitListBar(hwnd, s);
      if ((w = Win(hwnd)) != nullptr) PaintCombo(hwnd, w, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterComboBoxClass() {
  AddSystemClass("ComboBox", ComboProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr, nullptr);
}

}  // namespace win32::detail
