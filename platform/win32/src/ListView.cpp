// The list view, laid out as a report in every view: columns, items with
// sub-items, images, states, selection, sorting, hit tests and the user's clicks.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Controls.h"
#include "Modal.h"
#include "ScrollBar.h"
#include "win32/CommCtrl.h"

namespace win32::detail {

namespace {

// Keeps a report-style list's columns, items and view offsets in one state object per window,
// which is created at WM_NCCREATE and found again through StateOfList. ListViewProc turns each
// LVM_ message and each mouse or key input into calls on the helpers. Every rectangle comes from
// ContentPartRect, built from the header height, the row height, the column widths and the two
// scroll offsets, so hit tests, painting and rectangle queries all agree. Item state changes go
// through SetItemState, which sends LVN_ITEMCHANGING and LVN_ITEMCHANGED and keeps at most one row
// focused. After any notice to the parent, the state is looked up again and the index checked
// again, since the parent may change or destroy the list while handling it.
constexpr int kHeader = 20;
// Smallest row height in pixels; a small image list taller than this raises it, as RowHeight
// shows.
constexpr int kRow = 16;

// Text and image of one column of one row; an image of -1 draws nothing.
struct SubItem {
  std::string text;
  bool callback = false;  // text asked for with LVN_GETDISPINFOA
  int image = -1;
};

// One row: subs[0] is the first column and grows on demand through Sub; state holds LVIS_ bits,
// with the state image index in the LVIS_STATEIMAGEMASK bits.
struct LvItem {
  std::vector<SubItem> subs{SubItem{"", false, 0}};
  LPARAM param = 0;
  UINT state = 0;
  int indent = 0;
};

// The fields set through LVM_INSERTCOLUMNA and LVM_SETCOLUMNA; of these, painting and geometry
// read only cx and text.
struct Column {
  int fmt = LVCFMT_LEFT;
  int cx = 0;
  std::string text;
  int subItem = 0;
  int image = -1;
  int order = 0;
};

// top is the index of the first row in view; anchor is the row a Shift-click extends from, or -1;
// headerDown is the column pressed in the header until the button comes up; clickItem and clickSub
// hold the last press for the click notices sent on release.
struct ListViewState : ControlState {
  std::vector<Column> columns;
  std::vector<LvItem> items;
  HIMAGELIST normal = nullptr, small = nullptr, stateList = nullptr;
  DWORD exStyle = 0;
  int top = 0;
  int left = 0;  // pixels of the columns scrolled out of view at the left
  int anchor = -1;
  int headerDown = -1;
  POINT clickAt{};
  int clickItem = -1, clickSub = 0;
  COLORREF back = 0xFFFFFF, ink = 0, inkBack = CLR_NONE;
  UINT callbackMask = 0;
  TypeAhead typeAhead;
};

ListViewState* StateOfList(HWND hwnd) { return StateOf<ListViewState>(hwnd); }
int Count(const ListViewState& s) { return static_cast<int>(s.items.size()); }
bool Valid(const ListViewState& s, int i) { return i >= 0 && i < Count(s); }

// The header strip exists only in the LVS_REPORT view without LVS_NOCOLUMNHEADER; other views draw
// the same rows with no strip above them.
int HeaderHeight(HWND hwnd) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  return ((style & LVS_TYPEMASK) != LVS_REPORT || (style & LVS_NOCOLUMNHEADER)) ? 0 : kHeader;
}

// With 16-pixel small icons: max(16, 16 + 1) gives 17-pixel rows, leaving a pixel between icons.
int RowHeight(const ListViewState& s) {
  int cx = 0, cy = 0;
  if (s.small && ImageList_GetIconSize(s.small, &cx, &cy)) return std::max(kRow, cy + 1);
  return kRow;
}

// Zero when there is no list, so callers can add this width without checking the list first.
int IconWidth(HIMAGELIST list) {
  int cx = 0, cy = 0;
  return list && ImageList_GetIconSize(list, &cx, &cy) ? cx : 0;
}

// Sums the widths of the columns before c; c past the end sums them all. With widths 100, 60 and
// 80, ColumnLeft(2) is 160 and ColumnLeft(3) is 240.
int ColumnLeft(const ListViewState& s, int c) {
  int x = 0;
  for (int i = 0; i < c && i < static_cast<int>(s.columns.size()); ++i) x += s.columns[static_cast<size_t>(i)].cx;
  return x;
}

// A list without columns behaves as one column as wide as the client area.
int FirstColumnWidth(HWND hwnd, const ListViewState& s) {
  if (!s.columns.empty()) return s.columns[0].cx;
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc.right;
}

// The width of all the content; the horizontal scroll range and the row's LVIR_BOUNDS both end
// here.
int TotalWidth(HWND hwnd, const ListViewState& s) {
  if (s.columns.empty()) return FirstColumnWidth(hwnd, s);
  return ColumnLeft(s, static_cast<int>(s.columns.size()));
}

// Rows above top get a y above the header. With header 20, rows of 16 and top 3, row 5 starts at
// 20 + 2 * 16 = 52.
int RowTop(HWND hwnd, const ListViewState& s, int i) { return HeaderHeight(hwnd) + (i - s.top) * RowHeight(s); }

// Grows the vector so any column index has an entry; new entries are defaults, with no text, no
// callback and image -1.
SubItem& Sub(LvItem& item, int sub) {
  if (static_cast<int>(item.subs.size()) <= sub) item.subs.resize(static_cast<size_t>(sub) + 1);
  return item.subs[static_cast<size_t>(sub)];
}

// For sub above 0, callers must pass a sub smaller than the number of columns, since the column's
// width is read directly.
RECT ContentPartRect(HWND hwnd, const ListViewState& s, int i, int sub, int part);

// The rectangle of part (LVIR_) of column sub of item i in the view; sub 0 with
// LVIR_BOUNDS is the whole row.
RECT PartRect(HWND hwnd, const ListViewState& s, int i, int sub, int part) {
  // Only the horizontal offset applies here; the vertical one is already in RowTop.
  RECT r = ContentPartRect(hwnd, s, i, sub, part);
  OffsetRect(&r, -s.left, 0);
  return r;
}

// As PartRect, before the columns are scrolled to the left.
RECT ContentPartRect(HWND hwnd, const ListViewState& s, int i, int sub, int part) {
  int y = RowTop(hwnd, s, i), h = RowHeight(s);
  if (sub == 0) {
    // Column 0 places, left to right, the state image, the small icon and the label. With both
    // images 16 wide and the column 100 wide: icon 16..32, label 32..100, select bounds 16..100.
    int stateW = IconWidth(s.stateList), iconW = IconWidth(s.small);
    int width = FirstColumnWidth(hwnd, s);
    switch (part) {
      case LVIR_ICON: return RECT{stateW, y, stateW + iconW, y + h};
      case LVIR_LABEL: return RECT{stateW + iconW, y, width, y + h};
      case LVIR_SELECTBOUNDS: return RECT{stateW, y, width, y + h};
      default: return RECT{0, y, TotalWidth(hwnd, s), y + h};
    }
  }
  // Other columns show an icon only with LVS_EX_SUBITEMIMAGES; without it the icon part is empty
  // and the label fills the column.
  int left = ColumnLeft(s, sub), right = left + s.columns[static_cast<size_t>(sub)].cx;
  int iconW = (s.exStyle & LVS_EX_SUBITEMIMAGES) ? IconWidth(s.small) : 0;
  switch (part) {
    case LVIR_ICON: return RECT{left, y, left + iconW, y + h};
    case LVIR_LABEL: return RECT{left + iconW, y, right, y + h};
    default: return RECT{left, y, right, y + h};
  }
}

// Which item and column lie under pt; item -1 when none.
void HitTest(HWND hwnd, const ListViewState& s, POINT pt, int* item, int* sub, UINT* flags) {
  *item = -1;
  *sub = 0;
  *flags = LVHT_NOWHERE;
  int header = HeaderHeight(hwnd);
  if (pt.y < header) return;
  // With header 20, rows of 16 and top 5, a point at y 60 falls on row 5 + 40 / 16 = 7.
  int row = s.top + (pt.y - header) / RowHeight(s);
  if (row < 0 || row >= Count(s) || pt.x < 0) return;
  // A list without columns still tests its single implied column.
  int columns = std::max<int>(1, static_cast<int>(s.columns.size()));
  for (int c = 0; c < columns; ++c) {
    RECT r = PartRect(hwnd, s, row, c, c == 0 ? LVIR_SELECTBOUNDS : LVIR_BOUNDS);
    // The select bounds of column 0 start after the state image; widening them to the row's left
    // edge makes the state image part of the row.
    if (c == 0) r.left = -s.left;
    if (pt.x >= r.left && pt.x < r.right) {
      *item = row;
      *sub = c;
      // The icon part is tested before the state image, and anything else inside the column counts
      // as the label.
      RECT icon = PartRect(hwnd, s, row, c, LVIR_ICON);
      *flags = (pt.x >= icon.left && pt.x < icon.right) ? LVHT_ONITEMICON
               : (c == 0 && pt.x < IconWidth(s.stateList) - s.left) ? LVHT_ONITEMSTATEICON
                                                            : LVHT_ONITEMLABEL;
      return;
    }
  }
}

// The item a click selects: column 0, or any column with LVS_EX_FULLROWSELECT.
int SelectableHit(HWND hwnd, const ListViewState& s, POINT pt) {
  int item, sub;
  UINT flags;
  HitTest(hwnd, s, pt, &item, &sub, &flags);
  if (item < 0) return -1;
  // Without full-row select, a click in a later column still hits a row but selects nothing.
  return (sub == 0 || (s.exStyle & LVS_EX_FULLROWSELECT)) ? item : -1;
}

// Sends LVN_ codes that carry NMLISTVIEW; the result is the parent's answer, which for
// LVN_ITEMCHANGING is a veto when not zero.
LRESULT NotifyList(HWND hwnd, UINT code, int item, int sub, UINT newState, UINT oldState, UINT changed, LPARAM param,
                   POINT at = POINT{}) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.lParam = param;
  nm.ptAction = at;
  return NotifyParentNm(hwnd, code, &nm.hdr);
}

LRESULT NotifyActivate(HWND hwnd, UINT code, int item, int sub, POINT at, WPARAM keys) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = at;
  // The key flags come from the mouse message's MK_ bits; callers outside a mouse message pass no
  // keys.
  nm.uKeyFlags = ((keys & MK_CONTROL) ? 1u : 0u) | ((keys & MK_SHIFT) ? 2u : 0u);
  ListViewState* s = StateOfList(hwnd);
  // An activation with no row, item -1, carries lParam 0.
  if (s && Valid(*s, item)) nm.lParam = s->items[static_cast<size_t>(item)].param;
  return NotifyParentNm(hwnd, code, &nm.hdr);
}

bool SetItemState(HWND hwnd, int i, UINT state, UINT mask);

// Clears bits of every item but keep, with notifications.
void ClearOthers(HWND hwnd, int keep, UINT bits) {
  // The state is looked up after every change, because each change notifies the parent, which may
  // delete rows or the window; the loop bound is then read from the current count.
  ListViewState* s = StateOfList(hwnd);
  for (int j = 0; s && j < Count(*s); ++j) {
    if (j != keep && (s->items[static_cast<size_t>(j)].state & bits)) SetItemState(hwnd, j, 0, bits);
    s = StateOfList(hwnd);
  }
}

bool SetItemState(HWND hwnd, int i, UINT state, UINT mask) {
  ListViewState* s = StateOfList(hwnd);
  if (!s || !Valid(*s, i)) return false;
  UINT old = s->items[static_cast<size_t>(i)].state;
  // Only bits in mask change: old SELECTED|FOCUSED, state 0 and mask SELECTED give FOCUSED. An
  // unchanged result returns true with no notice.
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return true;
  LPARAM param = s->items[static_cast<size_t>(i)].param;
  // Both notices carry the lParam read before any change, so a parent's edits during them do not
  // alter it.
  if (NotifyList(hwnd, LVN_ITEMCHANGING, i, 0, now, old, LVIF_STATE, param)) return false;
  bool single = (GetWindowLongA(hwnd, GWL_STYLE) & LVS_SINGLESEL) != 0;
  // Gaining focus takes it from every other row first, so at most one row holds LVIS_FOCUSED; with
  // LVS_SINGLESEL selection is handled the same way.
  if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) ClearOthers(hwnd, i, LVIS_FOCUSED);
  if (single && (now & LVIS_SELECTED) && !(old & LVIS_SELECTED)) ClearOthers(hwnd, i, LVIS_SELECTED);
  s = StateOfList(hwnd);
  if (!s || !Valid(*s, i)) return false;
  // The new state is worked out again from the current bits, since clearing the others sent
  // notices that may have changed this row too.
  old = s->items[static_cast<size_t>(i)].state;
  now = (old & ~mask) | (state & mask);
  s->items[static_cast<size_t>(i)].state = now;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyList(hwnd, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE, param);
  return true;
}

// Callback text is asked of the parent each time; it may fill buffer or point pszText at its own
// text, and a null pointer reads as empty.
std::string ItemText(HWND hwnd, ListViewState& s, int i, int sub) {
  SubItem& si = Sub(s.items[static_cast<size_t>(i)], sub);
  if (!si.callback) return si.text;
  char buffer[260] = {};
  NMLVDISPINFOA info{};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = i;
  info.item.iSubItem = sub;
  info.item.pszText = buffer;
  info.item.cchTextMax = sizeof buffer;
  info.item.lParam = s.items[static_cast<size_t>(i)].param;
  NotifyParentNm(hwnd, LVN_GETDISPINFOA, &info.hdr);
  return info.item.pszText ? std::string(info.item.pszText) : std::string();
}

bool SetItem(HWND hwnd, const LVITEMA* item) {
  ListViewState* s = StateOfList(hwnd);
  if (!s || !item || !Valid(*s, item->iItem) || item->iSubItem < 0) return false;
  int i = item->iItem, sub = item->iSubItem;
  // Later columns must exist; they change without LVN_ITEMCHANGING or LVN_ITEMCHANGED, unlike
  // column 0.
  if (sub > 0 && sub >= static_cast<int>(s->columns.size())) return false;
  LvItem& it = s->items[static_cast<size_t>(i)];
  if (sub > 0) {
    SubItem& si = Sub(it, sub);
    if (item->mask & LVIF_TEXT) {
      si.callback = item->pszText == LPSTR_TEXTCALLBACKA;
      si.text = (item->pszText && !si.callback) ? item->pszText : "";
    }
    if (item->mask & LVIF_IMAGE) si.image = item->iImage;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  // Column 0 first works out which fields really differ, so setting a field to its current value
  // sends no notice.
  UINT changed = 0;
  SubItem& si = Sub(it, 0);
  std::string text = (item->pszText && item->pszText != LPSTR_TEXTCALLBACKA) ? item->pszText : "";
  if ((item->mask & LVIF_TEXT) && (text != si.text || si.callback != (item->pszText == LPSTR_TEXTCALLBACKA)))
    changed |= LVIF_TEXT;
  if ((item->mask & LVIF_IMAGE) && item->iImage != si.image) changed |= LVIF_IMAGE;
  if ((item->mask & LVIF_PARAM) && item->lParam != it.param) changed |= LVIF_PARAM;
  if (changed) {
    // The state goes out as both old and new, with changed naming only the fields that differ; a
    // veto leaves indent and state unset too.
    if (NotifyList(hwnd, LVN_ITEMCHANGING, i, 0, it.state, it.state, changed, it.param)) return false;
    s = StateOfList(hwnd);
    if (!s || !Valid(*s, i)) return false;
    LvItem& again = s->items[static_cast<size_t>(i)];
    if (changed & LVIF_TEXT) {
      again.subs[0].callback = item->pszText == LPSTR_TEXTCALLBACKA;
      again.subs[0].text = text;
    }
    if (changed & LVIF_IMAGE) again.subs[0].image = item->iImage;
    if (changed & LVIF_PARAM) again.param = item->lParam;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyList(hwnd, LVN_ITEMCHANGED, i, 0, again.state, again.state, changed, again.param);
  }
  s = StateOfList(hwnd);
  if (!s || !Valid(*s, i)) return false;
  // Indent is stored without a notice; LVIF_STATE goes on to SetItemState, which sends its own.
  if (item->mask & LVIF_INDENT) s->items[static_cast<size_t>(i)].indent = item->iIndent;
  if (item->mask & LVIF_STATE) return SetItemState(hwnd, i, item->state, item->stateMask);
  return true;
}

int InsertItem(HWND hwnd, const LVITEMA* item) {
  ListViewState* s = StateOfList(hwnd);
  if (!s || !item || item->iSubItem != 0 || item->iItem < 0) return -1;
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  LvItem it;
  // LPSTR_TEXTCALLBACKA marks the text as asked for later, through ItemText, and leaves the stored
  // text empty.
  bool callback = (item->mask & LVIF_TEXT) && item->pszText == LPSTR_TEXTCALLBACKA;
  it.subs[0].callback = callback;
  if ((item->mask & LVIF_TEXT) && item->pszText && !callback) it.subs[0].text = item->pszText;
  if (item->mask & LVIF_IMAGE) it.subs[0].image = item->iImage;
  if (item->mask & LVIF_PARAM) it.param = item->lParam;
  if (item->mask & LVIF_INDENT) it.indent = item->iIndent;
  // An index past the end appends: inserting at 99 into 3 rows puts the row at 3.
  int at = std::min(item->iItem, Count(*s));
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    bool down = (style & LVS_SORTDESCENDING) != 0;
    at = 0;
    // A sorted style ignores iItem and finds the first row after which the new one belongs,
    // comparing stored column 0 text without case, so callback rows compare as empty. Inserting
    // "c" into "a", "b", "d" ascending stops at 2; equal texts go after the rows already there.
    while (at < Count(*s)) {
      int c = lstrcmpiA(s->items[static_cast<size_t>(at)].subs[0].text.c_str(), it.subs[0].text.c_str());
      if (down ? c < 0 : c > 0) break;
      ++at;
    }
  }
  s->items.insert(s->items.begin() + at, std::move(it));
  // The anchor follows the row it named when a row is inserted before it.
  if (s->anchor >= at) ++s->anchor;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyList(hwnd, LVN_INSERTITEM, at, 0, 0, 0, 0, item->mask & LVIF_PARAM ? item->lParam : 0);
  // State is applied after LVN_INSERTITEM, so any change notices come after the insert notice.
  if ((item->mask & LVIF_STATE) && (item->state & item->stateMask)) SetItemState(hwnd, at, item->state, item->stateMask);
  return at;
}

// Whole rows in view below the header.
int PerPage(HWND hwnd, const ListViewState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // With a client 200 high, header 20 and rows of 16: 180 / 16 gives 11 whole rows; a partial row
  // does not count.
  return std::max(0, (static_cast<int>(rc.bottom) - HeaderHeight(hwnd)) / RowHeight(s));
}

// The bars follow the rows and the columns: a row is a vertical unit below the
// header, a pixel of the columns a horizontal one.
void FitBars(HWND hwnd, ListViewState& s) {
  bool allowed = !(GetWindowLongA(hwnd, GWL_STYLE) & LVS_NOSCROLL);
  ScrollAxis across{allowed, false, TotalWidth(hwnd, s), 1, 0, s.left};
  ScrollAxis down{allowed, false, Count(s), RowHeight(s), HeaderHeight(hwnd), s.top};
  FitScrollBars(hwnd, across, down);
}

// Scrolls to the row top and the pixel left, as far as there is content. Wide
// arguments, so that a caller's offset added to the position cannot wrap.
void ScrollTo(HWND hwnd, ListViewState& s, int64_t wantTop, int64_t wantLeft) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // With 50 rows and 10 per page, the last full page starts at 40, so asking for top 45 gives 40;
  // a client with no whole row still counts as one.
  int top = static_cast<int>(std::clamp<int64_t>(wantTop, 0, std::max(0, Count(s) - std::max(1, PerPage(hwnd, s)))));
  int left = static_cast<int>(
      std::clamp<int64_t>(wantLeft, 0, std::max(0, TotalWidth(hwnd, s) - static_cast<int>(rc.right))));
  // Nothing is repainted or refitted when the clamped offsets match the current ones.
  if (top == s.top && left == s.left) return;
  s.top = top;
  s.left = left;
  InvalidateRect(hwnd, nullptr, TRUE);
  FitBars(hwnd, s);
}

// With 10 rows per page and top 0, row 15 moves top to 6 so it lands on the last line; a row
// already in view leaves top alone. The caller must repaint.
void EnsureVisible(HWND hwnd, ListViewState& s, int i) {
  int perPage = std::max(1, PerPage(hwnd, s));
  if (i < s.top) s.top = i;
  if (i >= s.top + perPage) s.top = i - perPage + 1;
  s.top = std::max(0, s.top);
}

// A left press as the user makes it: focus, then the selection by the keys held.
void UserPress(HWND hwnd, POINT pt, WPARAM keys) {
  ListViewState* s = StateOfList(hwnd);
  if (!s) return;
  bool single = (GetWindowLongA(hwnd, GWL_STYLE) & LVS_SINGLESEL) != 0;
  int hit = SelectableHit(hwnd, *s, pt);
  if (hit >= 0) {
    LvItem& it = s->items[static_cast<size_t>(hit)];
    // Ctrl toggles selection and always moves focus: a selected row gets FOCUSED under a mask of
    // both bits, which clears its selection.
    if ((keys & MK_CONTROL) && !single) {
      SetItemState(hwnd, hit, (it.state & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                   LVIS_SELECTED | LVIS_FOCUSED);
      if ((s = StateOfList(hwnd)) != nullptr) s->anchor = hit;
    } else if ((keys & MK_SHIFT) && !single && s->anchor >= 0) {
      // Shift selects the range between anchor and the hit and clears everything else, keeping the
      // anchor: anchor 2 and hit 5 select rows 2 to 5.
      int a = std::min(s->anchor, hit), b = std::max(s->anchor, hit);
      for (int j = 0; (s = StateOfList(hwnd)) != nullptr && j < Count(*s); ++j)
        SetItemState(hwnd, j, (j >= a && j <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
      SetItemState(hwnd, hit, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
      // A plain click selects only the hit row, focuses it and makes it the anchor.
      ClearOthers(hwnd, hit, LVIS_SELECTED);
      SetItemState(hwnd, hit, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      if ((s = StateOfList(hwnd)) != nullptr) s->anchor = hit;
    }
  } else if (!(keys & MK_CONTROL)) {
    // A press on no row clears the selection, unless Ctrl is held.
    ClearOthers(hwnd, -1, LVIS_SELECTED);
  }
}

// The focus mark of a list with the keyboard: round the row the keys stand on
// (its band, or its label without full-row selection), the first row in view
// while none does, the empty space below the header of a list without rows.
void DrawListFocus(HWND hwnd, const ListViewState& s, HDC dc, const RECT& client) {
  int at = -1;
  for (int i = 0; i < Count(s) && at < 0; ++i)
    if (s.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) at = i;
  if (at < 0 && Count(s) > 0) at = std::clamp(s.top, 0, Count(s) - 1);
  RECT mark{client.left, HeaderHeight(hwnd), client.right, client.bottom};
  if (at >= 0) {
    // A focused row scrolled above the view gets no mark.
    if (at < s.top) return;
    mark = (s.exStyle & LVS_EX_FULLROWSELECT) ? PartRect(hwnd, s, at, 0, LVIR_BOUNDS) : PartRect(hwnd, s, at, 0, LVIR_LABEL);
    // The mark is clipped to the client so a wide row still shows its right edge.
    mark.right = std::min(mark.right, client.right);
  }
  if (mark.top >= client.bottom || mark.right <= mark.left) return;
  DrawFocusRect(dc, &mark);
}

void PaintList(HWND hwnd, ListViewState& s, bool enabled) {
  bool focused = GetFocus() == hwnd;
  // The selection band shows only while focused, or at all times with LVS_SHOWSELALWAYS.
  bool showSel = focused || (GetWindowLongA(hwnd, GWL_STYLE) & LVS_SHOWSELALWAYS);
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    // A disabled list is filled with the face colour instead of the set background; the brush is
    // made and deleted within each paint.
    HBRUSH back = CreateSolidBrush(enabled ? s.back : GetSysColor(COLOR_3DFACE));
    FillRect(dc, &rc, back);
    DeleteObject(back);
    int header = HeaderHeight(hwnd);
    if (header) {
      RECT strip{0, 0, rc.right, header};
      FillRect(dc, &strip, GetSysColorBrush(COLOR_3DFACE));
      for (size_t c = 0; c < s.columns.size(); ++c) {
        // Header cells scroll sideways with the columns, by the same left offset as the rows.
        int left = ColumnLeft(s, static_cast<int>(c)) - s.left;
        RECT cell{left, 0, left + s.columns[c].cx, header};
        FrameRect(dc, &cell, GetSysColorBrush(COLOR_BTNSHADOW));
        DrawLabel(dc, RECT{cell.left + 4, 0, cell.right - 2, header}, s.columns[c].text, DT_LEFT | DT_VCENTER,
                  GetSysColor(COLOR_BTNTEXT));
      }
    }
    int columns = std::max<int>(1, static_cast<int>(s.columns.size()));
    for (int i = s.top; i < Count(s); ++i) {
      RECT row = PartRect(hwnd, s, i, 0, LVIR_BOUNDS);
      // Rows are drawn from top down until one starts below the client area.
      if (row.top >= rc.bottom) break;
      LvItem& it = s.items[static_cast<size_t>(i)];
      bool selected = showSel && (it.state & LVIS_SELECTED);
      if (selected) {
        RECT band = (s.exStyle & LVS_EX_FULLROWSELECT) ? row : PartRect(hwnd, s, i, 0, LVIR_LABEL);
        FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      // The state image sits at the row's left edge and is drawn only when the index bits are not
      // zero.
      if (s.stateList && (it.state & LVIS_STATEIMAGEMASK))
        ImageList_Draw(s.stateList, static_cast<int>((it.state & LVIS_STATEIMAGEMASK) >> 12), dc, -s.left, row.top,
                       ILD_TRANSPARENT);
      for (int c = 0; c < columns; ++c) {
        // Sub grows each row to the column count, which is why the row is not const here.
        SubItem& si = Sub(it, c);
        RECT icon = PartRect(hwnd, s, i, c, LVIR_ICON);
        if (s.small && si.image >= 0 && (c == 0 || (s.exStyle & LVS_EX_SUBITEMIMAGES)))
          ImageList_Draw(s.small, si.image, dc, icon.left, icon.top, ILD_TRANSPARENT);
        RECT label = PartRect(hwnd, s, i, c, LVIR_LABEL);
        label.left += 2;
        // Text turns to the highlight colour only where the band was filled: column 0, or every
        // column with full-row select.
        bool inked = selected && (c == 0 || (s.exStyle & LVS_EX_FULLROWSELECT));
        DrawLabel(dc, label, ItemText(hwnd, s, i, c), DT_LEFT | DT_VCENTER | DT_NOPREFIX,
                  inked ? GetSysColor(COLOR_HIGHLIGHTTEXT) : (enabled ? s.ink : GetSysColor(COLOR_GRAYTEXT)));
      }
      if (s.exStyle & LVS_EX_GRIDLINES) {
        RECT line{0, row.bottom - 1, row.right, row.bottom};
        FillRect(dc, &line, GetSysColorBrush(COLOR_3DLIGHT));
      }
    }
    // The focus mark is drawn last, over the rows, and only while the list has the keyboard focus.
    if (focused) DrawListFocus(hwnd, s, dc, rc);
  });
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  // The state object is made here, so messages before WM_NCCREATE find none and go to
  // DefWindowProcA.
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<ListViewState>();
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  ListViewState* sp = StateOfList(hwnd);
  if (!sp) return DefWindowProcA(hwnd, msg, wParam, lParam);
  ListViewState& s = *sp;
  switch (msg) {
    case LVM_GETITEMCOUNT:
      return Count(s);
    case LVM_INSERTITEMA:
      return InsertItem(hwnd, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMA:
      return SetItem(hwnd, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMTEXTA: {
      auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (!item) return FALSE;
      // The copy forces the text mask and takes the row from wParam, so only the caller's iSubItem
      // and pszText count.
      LVITEMA copy = *item;
      copy.mask = LVIF_TEXT;
      copy.iItem = static_cast<int>(wParam);
      return SetItem(hwnd, &copy);
    }
    case LVM_GETITEMA: {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      if (!item || !Valid(s, item->iItem) || item->iSubItem < 0 ||
          (item->iSubItem > 0 && item->iSubItem >= static_cast<int>(s.columns.size())))
        return FALSE;
      LvItem& it = s.items[static_cast<size_t>(item->iItem)];
      if (item->mask & LVIF_TEXT) CopyOut(ItemText(hwnd, s, item->iItem, item->iSubItem), item->pszText, item->cchTextMax);
      if (item->mask & LVIF_IMAGE) item->iImage = Sub(it, item->iSubItem).image;
      if (item->mask & LVIF_PARAM) item->lParam = it.param;
      // Only the state bits named in stateMask are reported.
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      if (item->mask & LVIF_INDENT) item->iIndent = it.indent;
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      int i = static_cast<int>(wParam);
      if (!item || !Valid(s, i) || item->iSubItem < 0) return 0;
      if (item->iSubItem > 0 && item->iSubItem >= static_cast<int>(s.columns.size())) return 0;
      return CopyOut(ItemText(hwnd, s, i, item->iSubItem), item->pszText, item->cchTextMax);
    }
    case LVM_DELETEITEM: {
      int i = static_cast<int>(wParam);
      if (!Valid(s, i)) return FALSE;
      // The parent learns of the deletion while the row still exists, and the row and window are
      // checked again before erasing.
      NotifyList(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[static_cast<size_t>(i)].param);
      ListViewState* again = StateOfList(hwnd);
      if (!again || !Valid(*again, i)) return FALSE;
      again->items.erase(again->items.begin() + i);
      // Anchor 4 becomes 3 when row 2 goes; the anchor row itself leaves no anchor.
      if (again->anchor == i) again->anchor = -1;
      else if (again->anchor > i) --again->anchor;
      again->top = std::max(0, std::min(again->top, Count(*again) - 1));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      // A parent answering LVN_DELETEALLITEMS with nonzero receives no LVN_DELETEITEM for each
      // row.
      if (!NotifyList(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0)) {
        for (int i = 0; StateOfList(hwnd) && i < Count(*StateOfList(hwnd)); ++i)
          NotifyList(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, StateOfList(hwnd)->items[static_cast<size_t>(i)].param);
      }
      if (ListViewState* again = StateOfList(hwnd)) {
        again->items.clear();
        again->top = 0;
        again->anchor = -1;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (!item) return FALSE;
      int i = static_cast<int>(wParam);
      // wParam -1 applies the same state and mask to every row in turn.
      if (i == -1) {
        for (int j = 0; StateOfList(hwnd) && j < Count(*StateOfList(hwnd)); ++j)
          SetItemState(hwnd, j, item->state, item->stateMask);
        return TRUE;
      }
      return SetItemState(hwnd, i, item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE:
      return Valid(s, static_cast<int>(wParam)) ? (s.items[wParam].state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETNEXTITEM: {
      int start = static_cast<int>(wParam);
      UINT flags = static_cast<UINT>(lParam);
      UINT need = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
      bool up = (flags & LVNI_ABOVE) != 0;
      // Start -1 begins at the first row, or the last with LVNI_ABOVE; otherwise the search begins
      // next to start. Every flag asked for must be set, so flags 0 from start 3 return row 4.
      int from = start < 0 ? (up ? Count(s) - 1 : 0) : (up ? start - 1 : start + 1);
      for (int i = from; i >= 0 && i < Count(s); i += up ? -1 : 1)
        if ((s.items[static_cast<size_t>(i)].state & need) == need) return i;
      return -1;
    }
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.items.begin(), s.items.end(), [](const LvItem& i) { return i.state & LVIS_SELECTED; });
    case LVM_SETIMAGELIST: {
      HIMAGELIST* slot = wParam == LVSIL_NORMAL ? &s.normal : wParam == LVSIL_SMALL ? &s.small
                         : wParam == LVSIL_STATE ? &s.stateList : nullptr;
      if (!slot) return 0;
      // The previous list is handed back; it is not destroyed here. An unknown slot changes
      // nothing and returns 0.
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == LVSIL_NORMAL ? s.normal : wParam == LVSIL_SMALL ? s.small
                                       : wParam == LVSIL_STATE ? s.stateList : nullptr);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s.exStyle;
      // wParam 0 means every bit: mask 0 with lParam LVS_EX_GRIDLINES leaves only grid lines set.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s.exStyle;
    case LVM_INSERTCOLUMNA: {
      auto* col = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (!col || static_cast<int>(wParam) < 0) return -1;
      int at = std::min(static_cast<int>(wParam), static_cast<int>(s.columns.size()));
      Column c;
      // Column 0 is always left-aligned, on insert and on LVM_SETCOLUMNA.
      c.fmt = (col->mask & LVCF_FMT) && at > 0 ? col->fmt : LVCFMT_LEFT;
      c.cx = (col->mask & LVCF_WIDTH) ? std::max(0, col->cx) : 0;
      c.text = (col->mask & LVCF_TEXT) && col->pszText ? col->pszText : "";
      // Without LVCF_SUBITEM or LVCF_ORDER the column's position stands in for each.
      c.subItem = (col->mask & LVCF_SUBITEM) ? col->iSubItem : at;
      c.image = (col->mask & LVCF_IMAGE) ? col->iImage : -1;
      c.order = (col->mask & LVCF_ORDER) ? col->iOrder : at;
      s.columns.insert(s.columns.begin() + at, c);
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case LVM_DELETECOLUMN: {
      int c = static_cast<int>(wParam);
      if (c < 0 || c >= static_cast<int>(s.columns.size())) return FALSE;
      s.columns.erase(s.columns.begin() + c);
      for (LvItem& it : s.items)
        if (static_cast<int>(it.subs.size()) > c && c > 0) it.subs.erase(it.subs.begin() + c);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNA:
    case LVM_SETCOLUMNA: {
      int c = static_cast<int>(wParam);
      auto* col = reinterpret_cast<LVCOLUMNA*>(lParam);
      if (!col || c < 0 || c >= static_cast<int>(s.columns.size())) return FALSE;
      Column& have = s.columns[static_cast<size_t>(c)];
      if (msg == LVM_GETCOLUMNA) {
        if (col->mask & LVCF_FMT) col->fmt = have.fmt;
        if (col->mask & LVCF_WIDTH) col->cx = have.cx;
        if (col->mask & LVCF_TEXT) CopyOut(have.text, col->pszText, col->cchTextMax);
        if (col->mask & LVCF_SUBITEM) col->iSubItem = have.subItem;
        if (col->mask & LVCF_IMAGE) col->iImage = have.image;
        if (col->mask & LVCF_ORDER) col->iOrder = have.order;
      } else {
        if (col->mask & LVCF_FMT) have.fmt = c > 0 ? col->fmt : LVCFMT_LEFT;
        if (col->mask & LVCF_WIDTH) have.cx = std::max(0, col->cx);
        if (col->mask & LVCF_TEXT) have.text = col->pszText ? col->pszText : "";
        if (col->mask & LVCF_SUBITEM) have.subItem = col->iSubItem;
        if (col->mask & LVCF_IMAGE) have.image = col->iImage;
        if (col->mask & LVCF_ORDER) have.order = col->iOrder;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      int c = static_cast<int>(wParam);
      if (c < 0 || c >= static_cast<int>(s.columns.size())) return 0;
      return s.columns[static_cast<size_t>(c)].cx;
    }
    case LVM_SETCOLUMNWIDTH: {
      int c = static_cast<int>(wParam);
      if (c < 0 || c >= static_cast<int>(s.columns.size())) return FALSE;
      // The width is read as a signed low word so the negative autosize values arrive intact.
      int cx = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        int widest = cx == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(s.columns[static_cast<size_t>(c)].text) : 0;
        for (int i = 0; i < Count(s); ++i) widest = std::max(widest, TextWidth(ItemText(hwnd, s, i, c)));
        // Autosize takes the widest text of the column's rows, and with LVSCW_AUTOSIZE_USEHEADER
        // the header text too, plus 12 pixels: a widest text of 80 gives 92.
        cx = widest + 12;
      }
      s.columns[static_cast<size_t>(c)].cx = std::max(0, cx);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !Valid(s, static_cast<int>(wParam))) return FALSE;
      *r = PartRect(hwnd, s, static_cast<int>(wParam), 0, r->left);
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !Valid(s, static_cast<int>(wParam))) return FALSE;
      // The sub-item travels in top and the part in left.
      int sub = r->top;
      if (sub < 0 || (sub > 0 && sub >= static_cast<int>(s.columns.size()))) return FALSE;
      *r = PartRect(hwnd, s, static_cast<int>(wParam), sub, r->left);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      int item, sub;
      UINT flags;
      HitTest(hwnd, s, info->pt, &item, &sub, &flags);
      // Plain LVM_HITTEST reports a hit only in column 0 unless full-row select is on.
      if (msg == LVM_HITTEST && item >= 0 && sub != 0 && !(s.exStyle & LVS_EX_FULLROWSELECT)) {
        item = -1;
        flags = LVHT_NOWHERE;
      }
      info->iItem = item;
      info->flags = flags;
      if (msg == LVM_SUBITEMHITTEST) info->iSubItem = item >= 0 ? sub : 0;
      return item;
    }
    case LVM_ENSUREVISIBLE:
      if (!Valid(s, static_cast<int>(wParam))) return FALSE;
      EnsureVisible(hwnd, s, static_cast<int>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETTOPINDEX:
      return s.top;
    case LVM_GETCOUNTPERPAGE:
      return PerPage(hwnd, s);
    case LVM_SCROLL:
      // dy is in pixels and moves whole rows: 40 pixels with rows of 16 scroll 2 rows. dx is in
      // pixels and used as is.
      ScrollTo(hwnd, s, int64_t{s.top} + static_cast<int>(lParam) / RowHeight(s),
               int64_t{s.left} + static_cast<int>(wParam));
      return TRUE;
    case WM_VSCROLL:
      ScrollTo(hwnd, s, ScrollRequest(hwnd, SB_VERT, wParam, s.top), s.left);
      return 0;
    case WM_HSCROLL:
      ScrollTo(hwnd, s, s.top, ScrollRequest(hwnd, SB_HORZ, wParam, s.left, kCharWidth));
      return 0;
    // One notch of 120 moves three rows, up for a positive delta; a delta below one notch divides
    // to zero and does nothing.
    case WM_MOUSEWHEEL:
      // Three rows a notch.
      ScrollTo(hwnd, s, s.top - 3 * (GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA), s.left);
      return 0;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!compare) return FALSE;
      // Rows are copied with their old index, since LVM_SORTITEMSEX compares by index and
      // LVM_SORTITEMS by lParam; the copy is written back only if the parent's compare calls left
      // the count unchanged.
      std::vector<std::pair<int, LvItem>> order;
      for (int i = 0; i < Count(s); ++i) order.emplace_back(i, s.items[static_cast<size_t>(i)]);
      LPARAM sortParam = static_cast<LPARAM>(wParam);
      std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return msg == LVM_SORTITEMS ? compare(a.second.param, b.second.param, sortParam) < 0
                                    : compare(a.first, b.first, sortParam) < 0;
      });
      ListViewState* again = StateOfList(hwnd);
      if (!again || Count(*again) != static_cast<int>(order.size())) return FALSE;
      for (size_t i = 0; i < order.size(); ++i) again->items[i] = std::move(order[i].second);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_FINDITEMA: {
      auto* find = reinterpret_cast<const LVFINDINFOA*>(lParam);
      if (!find || Count(s) == 0) return -1;
      int start = static_cast<int>(wParam);
      int n = Count(s);
      // The search starts after start and wraps only with LVFI_WRAP: with 5 rows and start 2 it
      // checks 3 and 4, or with the flag 3, 4, 0, 1 and 2. Start -1 checks every row.
      int limit = (find->flags & LVFI_WRAP) ? n : n - (start + 1);
      std::string want = find->psz ? find->psz : "";
      for (int k = 0; k < limit; ++k) {
        int i = (start + 1 + k) % n;
        if (find->flags & LVFI_PARAM) {
          if (s.items[static_cast<size_t>(i)].param == find->lParam) return i;
          continue;
        }
        std::string text = ItemText(hwnd, s, i, 0);
        // LVFI_PARTIAL matches the wanted text as a prefix, both ways without case.
        if ((find->flags & (LVFI_PARTIAL))
                ? text.size() >= want.size() && lstrcmpiA(text.substr(0, want.size()).c_str(), want.c_str()) == 0
                : lstrcmpiA(text.c_str(), want.c_str()) == 0)
          return i;
      }
      return -1;
    }
    case LVM_GETSTRINGWIDTHA:
      return TextWidth(TextArg(lParam));
    case LVM_SETBKCOLOR:
      s.back = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETBKCOLOR:
      return s.back;
    case LVM_SETTEXTCOLOR:
      s.ink = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return s.ink;
    case LVM_SETTEXTBKCOLOR:
      s.inkBack = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return s.inkBack;
    case LVM_SETCALLBACKMASK:
      s.callbackMask = static_cast<UINT>(wParam);
      return TRUE;
    case LVM_GETCALLBACKMASK:
      return s.callbackMask;
    case LVM_SETITEMCOUNT:
      // Only reserves space; no rows are made.
      s.items.reserve(static_cast<size_t>(wParam));
      return TRUE;
    case LVM_GETITEMPOSITION: {
      auto* p = reinterpret_cast<POINT*>(lParam);
      if (!p || !Valid(s, static_cast<int>(wParam))) return FALSE;
      RECT r = PartRect(hwnd, s, static_cast<int>(wParam), 0, LVIR_BOUNDS);
      *p = POINT{r.left, r.top};
      return TRUE;
    }
    case LVM_GETVIEWRECT:
    case LVM_GETORIGIN:
      // The view rectangle spans all rows and columns, without the header.
      if (lParam && msg == LVM_GETVIEWRECT) *reinterpret_cast<RECT*>(lParam) = RECT{0, 0, TotalWidth(hwnd, s), RowHeight(s) * Count(s)};
      if (lParam && msg == LVM_GETORIGIN) *reinterpret_cast<POINT*>(lParam) = POINT{0, 0};
      return TRUE;
    // These features are not kept, so each answers 0.
    case LVM_GETHEADER:
    case LVM_GETEDITCONTROL:
    case LVM_EDITLABELA:
    case LVM_SETITEMPOSITION:
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ListViewState* st = StateOfList(hwnd);
      if (!st) return 0;
      int header = HeaderHeight(hwnd);
      // A press in the header only records the column under it, in content x; the column notice
      // waits for the release.
      if (pt.y < header) {
        st->headerDown = -1;
        int x = pt.x + st->left;
        for (int c = 0; c < static_cast<int>(st->columns.size()); ++c)
          if (x >= ColumnLeft(*st, c) && x < ColumnLeft(*st, c + 1)) st->headerDown = c;
        return 0;
      }
      UserPress(hwnd, pt, wParam);
      if (!(st = StateOfList(hwnd))) return 0;
      UINT flags;
      // The hit is stored for the NM_CLICK sent on release; it is found again after UserPress,
      // whose notices may have changed the rows.
      HitTest(hwnd, *st, pt, &st->clickItem, &st->clickSub, &flags);
      st->clickAt = pt;
      if (msg == WM_LBUTTONDBLCLK) {
        int item = st->clickItem, sub = st->clickSub;
        NotifyActivate(hwnd, NM_DBLCLK, item, sub, pt, wParam);
        // LVN_ITEMACTIVATE follows NM_DBLCLK only on a row, and only if the window outlived the
        // first notice.
        if (item >= 0 && IsWindow(hwnd)) NotifyActivate(hwnd, LVN_ITEMACTIVATE, item, sub, pt, wParam);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (s.headerDown >= 0) {
        int c = s.headerDown;
        s.headerDown = -1;
        // The column notice goes out only if the release lands in the header within the column
        // that was pressed.
        if (pt.y < HeaderHeight(hwnd) && pt.x + s.left >= ColumnLeft(s, c) && pt.x + s.left < ColumnLeft(s, c + 1))
          NotifyList(hwnd, LVN_COLUMNCLICK, -1, c, 0, 0, 0, 0);
        return 0;
      }
      NotifyActivate(hwnd, NM_CLICK, s.clickItem, s.clickSub, pt, wParam);
      return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
      SetFocus(hwnd);
      ListViewState* st = StateOfList(hwnd);
      if (!st) return 0;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int hit = SelectableHit(hwnd, *st, pt);
      // A right press on an unselected row makes it the only selection; on a selected row the
      // selection stays, so a menu can act on all of it.
      if (hit >= 0 && !(st->items[static_cast<size_t>(hit)].state & LVIS_SELECTED)) {
        ClearOthers(hwnd, hit, LVIS_SELECTED);
        SetItemState(hwnd, hit, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      }
      if (!(st = StateOfList(hwnd))) return 0;
      UINT flags;
      HitTest(hwnd, *st, pt, &st->clickItem, &st->clickSub, &flags);
      if (msg == WM_RBUTTONDBLCLK) NotifyActivate(hwnd, NM_RDBLCLK, st->clickItem, st->clickSub, pt, wParam);
      return 0;
    }
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // A parent answering NM_RCLICK with nonzero takes the click, and WM_CONTEXTMENU is not sent;
      // its point is in screen coordinates.
      if (!NotifyActivate(hwnd, NM_RCLICK, s.clickItem, s.clickSub, pt, wParam) && IsWindow(hwnd)) {
        POINT screen = pt;
        ClientToScreen(hwnd, &screen);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      NMLVKEYDOWN key{};
      key.wVKey = static_cast<WORD>(wParam);
      // Every key is reported to the parent first, whether or not the list acts on it.
      NotifyParentNm(hwnd, LVN_KEYDOWN, &key.hdr);
      if (wParam == VK_RETURN) {
        NotifyPlain(hwnd, NM_RETURN);
        return 0;
      }
      ListViewState* st = StateOfList(hwnd);
      if (!st || st->items.empty()) return 0;
      // With no focused row focus is -1: down then goes to row 0 and up clamps to 0.
      int focus = static_cast<int>(SendMessageA(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
      int to;
      switch (wParam) {
        case VK_UP: to = std::max(0, focus - 1); break;
        case VK_DOWN: to = std::min(Count(*st) - 1, focus + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = Count(*st) - 1; break;
        case VK_PRIOR:
        case VK_NEXT: {
          // A page less one row, so the row left stays in sight.
          const int page = std::max(1, static_cast<int>(SendMessageA(hwnd, LVM_GETCOUNTPERPAGE, 0, 0)) - 1);
          if (!(st = StateOfList(hwnd)) || st->items.empty()) return 0;
          // With 11 rows per page the step is 10, so page down from row 3 goes to 13; with no
          // focus it goes to 10, and page up clamps at 0.
          to = std::clamp(wParam == VK_PRIOR ? focus - page : std::max(0, focus) + page, 0, Count(*st) - 1);
          break;
        }
        default: return 0;
      }
      ClearOthers(hwnd, to, LVIS_SELECTED);
      SetItemState(hwnd, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      // EnsureVisible needs no repaint of its own, since SetItemState already invalidated the list
      // when the row changed.
      if ((st = StateOfList(hwnd)) != nullptr) EnsureVisible(hwnd, *st, to);
      return 0;
    }
    case WM_CHAR: {
      // A letter goes to the row whose first column it starts, as the arrows go.
      ListViewState* st = StateOfList(hwnd);
      if (!st || st->items.empty()) return 0;
      const int focus = static_cast<int>(SendMessageA(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
      if (!(st = StateOfList(hwnd))) return 0;
      const int to = TypeAheadFind(st->typeAhead, static_cast<char>(wParam), focus, Count(*st), [hwnd](int i) {
        // The text may be asked of the parent, which may change the list meanwhile.
        ListViewState* now = StateOfList(hwnd);
        return now && i < Count(*now) ? ItemText(hwnd, *now, i, 0) : std::string();
      });
      // A result past the current count is dropped, as rows may have gone while the texts were
      // fetched.
      if (to < 0 || !(st = StateOfList(hwnd)) || to >= Count(*st)) return 0;
      ClearOthers(hwnd, to, LVIS_SELECTED);
      SetItemState(hwnd, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      if ((st = StateOfList(hwnd)) != nullptr && to < Count(*st)) EnsureVisible(hwnd, *st, to);
      return 0;
    }
    case WM_GETDLGCODE: {
      // Enter is the list's own (NM_RETURN: its parent acts on the row) where it
      // presses no default button of the box round it.
      const MSG* key = reinterpret_cast<const MSG*>(lParam);
      const bool enter = key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN;
      // Arrows and characters always reach the list; Enter does only when the check above allows.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (enter && !EnterPressesDefaultButton(hwnd) ? DLGC_WANTMESSAGE : 0);
    }
    // Focus changes repaint because the selection band and the focus mark depend on focus.
    case WM_SETFOCUS:
      NotifyPlain(hwnd, NM_SETFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      NotifyPlain(hwnd, NM_KILLFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      // Every change invalidates the list, so the bars follow it here.
      FitBars(hwnd, s);
      if ((sp = StateOfList(hwnd)) != nullptr) PaintList(hwnd, *sp, LooksEnabled(Win(hwnd)));
      return 0;
    case WM_ERASEBKGND:
      // The paint fills the whole client itself, so the background is not erased separately.
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterListViewClass() {
  // CS_DBLCLKS lets the window receive the double-click messages handled above; the redraw styles
  // repaint the whole client on a resize.
  AddSystemClass("SysListView32", ListViewProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, nullptr, nullptr);
}

}  // namespace win32::detail
