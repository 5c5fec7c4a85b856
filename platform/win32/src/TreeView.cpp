// The tree view: items under parents in order, expansion, the caret selection,
// images and state images, sorting, hit tests and the user's clicks and keys.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ControlMessages.h"
#include "Controls.h"
#include "Modal.h"
#include "ScrollBar.h"
#include "win32/CommCtrl.h"
#include "win32/TestDriver.h"

namespace win32::detail {

namespace {

// What is known of the order by text of one list of children, so that sorting a
// list after one item took a new text costs a look at its neighbours instead of a
// sort of the whole list: sorted (but perhaps for the one item `loose`, which
// came in or took its text since), or not known to be sorted.
struct TextOrder {
  bool sorted = true;
  HTREEITEM loose = nullptr;  // with sorted: the list without it is sorted
};

// The rows shown before each item of a list, kept as the list changes: a change
// at one item leaves the sums up to it as they are, and only those past it are
// summed again, as far as they are asked for. Redrawing the items of a long list
// one after the other, each changed just before (every file of a folder marked
// modified, then saved), then takes constant time per item, not a sum over the
// items before it.
struct RowsBefore {
  std::vector<int> sums{0};  // sums[i]: rows of the items before the i-th
  size_t valid = 0;          // sums[0] .. sums[valid] are right
};

struct Node {
  HTREEITEM parent = nullptr;
  std::vector<HTREEITEM> children;
  std::string text;
  bool callback = false;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  LPARAM param = 0;
  int childrenFlag = 0;  // cChildren as set: 0 (by the real children), 1 or I_CHILDRENCALLBACK
  size_t slot = 0;       // where the item last stood in its parent's list (checked before use)
  int rows = 1;          // rows of the item and, while it is expanded, of everything shown below it
  TextOrder order;       // of the children
  RowsBefore rowsBefore;  // of the children
};

struct TreeState : ControlState {
  std::unordered_map<HTREEITEM, Node> nodes;
  std::vector<HTREEITEM> roots;
  int rootRows = 0;      // rows shown: the rows of the top-level items together
  TextOrder rootOrder;   // of the top-level items
  RowsBefore rootRowsBefore;  // of the top-level items
  HTREEITEM selected = nullptr;
  TypeAhead typeAhead;
  HTREEITEM drop = nullptr;
  HTREEITEM pressed = nullptr;
  UINT pressedFlags = 0;
  POINT pressedAt{};  // where the left button went down on pressed, client coordinates
  HIMAGELIST normal = nullptr, stateList = nullptr;
  int firstVisible = 0;
  int left = 0;  // pixels of the rows scrolled off the left edge
  int indent = 19;
  int itemHeight = kCharHeight;
  COLORREF back = CLR_NONE, ink = CLR_NONE;
};

TreeState* StateOfTree(HWND hwnd) { return StateOf<TreeState>(hwnd); }

bool IsRoot(HTREEITEM item) { return !item || item == TVI_ROOT; }

Node* NodeOf(TreeState& s, HTREEITEM item) {
  auto it = s.nodes.find(item);
  return it == s.nodes.end() ? nullptr : &it->second;
}

std::vector<HTREEITEM>& ChildrenOf(TreeState& s, HTREEITEM parent) {
  return parent ? s.nodes[parent].children : s.roots;
}

bool HasChildren(const Node& n) { return !n.children.empty() || n.childrenFlag != 0; }

TextOrder& OrderOf(TreeState& s, HTREEITEM parent) { return parent ? s.nodes[parent].order : s.rootOrder; }

// The list of `parent`'s children (null: the top level) changed at `slot` (an
// item came or went there, or the item there took other rows): the sums past it
// no longer hold.
void ListChanged(TreeState& s, HTREEITEM parent, size_t slot) {
  RowsBefore& before = parent ? s.nodes[parent].rowsBefore : s.rootRowsBefore;
  before.valid = std::min(before.valid, slot);
}

size_t SlotOf(TreeState& s, const std::vector<HTREEITEM>& siblings, HTREEITEM item);

// The rows of `item` changed.
void RowsChanged(TreeState& s, HTREEITEM item) {
  const HTREEITEM parent = s.nodes[item].parent;
  ListChanged(s, parent, SlotOf(s, ChildrenOf(s, parent), item));
}

// Rows shown below `parent` (null: the top level) changed by `delta`: the items
// above count them as far as they are expanded.
void AddRows(TreeState& s, HTREEITEM parent, int delta) {
  for (HTREEITEM at = parent; at;) {
    Node& n = s.nodes[at];
    if (!(n.state & TVIS_EXPANDED)) return;
    n.rows += delta;
    RowsChanged(s, at);
    at = n.parent;
  }
  s.rootRows += delta;
}

// The item's expanded bit may have changed: its rows follow.
void RecountRows(TreeState& s, HTREEITEM item) {
  Node& n = s.nodes[item];
  int rows = 1;
  if (n.state & TVIS_EXPANDED)
    for (HTREEITEM child : n.children) rows += s.nodes[child].rows;
  const int delta = rows - n.rows;
  n.rows = rows;
  // The sums past it follow its rows, not its expanded bit.
  if (delta) {
    RowsChanged(s, item);
    AddRows(s, s.nodes[item].parent, delta);
  }
}

}  // namespace

uint64_t gSiblingSearches = 0;

namespace {

// The item's index in siblings (its parent's list), or siblings.size() when it is
// not there. The slot the item stood in last is tried first, with its
// neighbours (an insert or removal before it moves it by one): walking a list
// or inserting after a known item takes constant time; only a list reordered
// since is searched.
size_t SlotOf(TreeState& s, const std::vector<HTREEITEM>& siblings, HTREEITEM item) {
  Node* n = NodeOf(s, item);
  if (!n) return siblings.size();
  for (size_t at : {n->slot, n->slot + 1, n->slot - 1})
    if (at < siblings.size() && siblings[at] == item) return n->slot = at;
  ++gSiblingSearches;
  auto it = std::find(siblings.begin(), siblings.end(), item);
  return n->slot = static_cast<size_t>(it - siblings.begin());
}

int LevelOf(TreeState& s, HTREEITEM item) {
  int level = 0;
  for (Node* n = NodeOf(s, item); n && n->parent; n = NodeOf(s, n->parent)) ++level;
  return level;
}

// Calls visit(item, node, level) for every item whose ancestors are all open, in
// display order; level 0 is the top. A stack of lists being walked stands in for
// a call per level: trees may be any depth.
template <class Visit>
void WalkVisible(TreeState& s, Visit visit) {
  std::vector<std::pair<const std::vector<HTREEITEM>*, size_t>> walk{{&s.roots, 0}};
  while (!walk.empty()) {
    auto& [list, next] = walk.back();
    if (next == list->size()) {
      walk.pop_back();
      continue;
    }
    HTREEITEM h = (*list)[next++];
    Node& n = s.nodes[h];
    visit(h, n, walk.size() - 1);
    if ((n.state & TVIS_EXPANDED) && !n.children.empty()) walk.emplace_back(&n.children, 0);
  }
}

// Every item whose ancestors are all open, in display order.
std::vector<HTREEITEM> VisibleItems(TreeState& s) {
  std::vector<HTREEITEM> out;
  WalkVisible(s, [&](HTREEITEM h, const Node&, size_t) { out.push_back(h); });
  return out;
}

// The item's row among the visible items, -1 when an item above it is collapsed:
// the rows of the siblings before it and before each item above it, with the
// rows of the items above.
int VisibleIndex(TreeState& s, HTREEITEM item) {
  if (!NodeOf(s, item)) return -1;
  for (Node* n = NodeOf(s, item); n->parent; n = &s.nodes[n->parent])
    if (!(s.nodes[n->parent].state & TVIS_EXPANDED)) return -1;
  int index = 0;
  for (HTREEITEM at = item; at; at = s.nodes[at].parent) {
    const HTREEITEM parent = s.nodes[at].parent;
    const std::vector<HTREEITEM>& siblings = ChildrenOf(s, parent);
    const size_t slot = SlotOf(s, siblings, at);
    RowsBefore& before = parent ? s.nodes[parent].rowsBefore : s.rootRowsBefore;
    const size_t wanted = std::min(slot, siblings.size());
    if (before.sums.size() < siblings.size() + 1) before.sums.resize(siblings.size() + 1);
    for (; before.valid < wanted; ++before.valid)
      before.sums[before.valid + 1] = before.sums[before.valid] + s.nodes[siblings[before.valid]].rows;
    index += before.sums[wanted];
    if (parent) ++index;
  }
  return index;
}

bool InTextOrder(TreeState& s, HTREEITEM a, HTREEITEM b) {
  return lstrcmpiA(s.nodes[a].text.c_str(), s.nodes[b].text.c_str()) <= 0;
}

// `item` came into its list or took a new text: whether the list is still known to
// be sorted.
void NoteTextPlace(TreeState& s, HTREEITEM item) {
  Node& n = s.nodes[item];
  TextOrder& order = OrderOf(s, n.parent);
  if (!order.sorted) return;
  const std::vector<HTREEITEM>& list = ChildrenOf(s, n.parent);
  const size_t at = SlotOf(s, list, item);
  if (at >= list.size()) return;
  // The neighbours in the list without the loose item.
  HTREEITEM before = nullptr, after = nullptr;
  for (size_t i = at; i-- > 0 && !before;)
    if (list[i] != order.loose) before = list[i];
  for (size_t i = at + 1; i < list.size() && !after; ++i)
    if (list[i] != order.loose) after = list[i];
  const bool fits = (!before || InTextOrder(s, before, item)) && (!after || InTextOrder(s, item, after));
  if (item == order.loose) {
    if (fits) order.loose = nullptr;
  } else if (!fits) {
    if (order.loose)
      order.sorted = false;
    else
      order.loose = item;
  }
}

// Where the parts of a row begin: the button slot, the state icon, the icon and
// the label.
struct RowLayout {
  int top = 0;
  int base = 0;  // left of the state icon
  int icon = 0;
  int label = 0;
  int labelRight = 0;
  bool button = false;
};

// The widths every row shares: the slot a level takes before the items at the top
// (for their buttons and lines), the state image and the normal image.
struct RowWidths {
  int rootSlot = 0;  // 1 when the top level has a slot for buttons or lines
  int stateImage = 0;
  int image = 0;
};

RowWidths WidthsOf(HWND hwnd, const TreeState& s) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  RowWidths w;
  w.rootSlot = (style & TVS_LINESATROOT) && (style & (TVS_HASBUTTONS | TVS_HASLINES)) ? 1 : 0;
  int cx = 0, cy = 0;
  w.stateImage = s.stateList && ImageList_GetIconSize(s.stateList, &cx, &cy) ? cx : 0;
  w.image = s.normal && ImageList_GetIconSize(s.normal, &cx, &cy) ? cx : 0;
  return w;
}

// Where the label of an item at level ends, in the rows' own coordinates (not
// scrolled sideways). Wide, so that a deep level with a long text cannot wrap.
int64_t LabelEnd(const TreeState& s, const RowWidths& w, int64_t level, const std::string& text) {
  return (level + w.rootSlot) * s.indent + w.stateImage + w.image + TextWidth(text) + 4;
}

RowLayout Layout(HWND hwnd, TreeState& s, HTREEITEM item, int visibleIndex) {
  RowLayout r;
  Node& n = s.nodes[item];
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  const RowWidths widths = WidthsOf(hwnd, s);
  int level = LevelOf(s, item);
  r.top = (visibleIndex - s.firstVisible) * s.itemHeight;
  r.base = (level + widths.rootSlot) * s.indent - s.left;
  r.button = (style & TVS_HASBUTTONS) && HasChildren(n) && (level > 0 || widths.rootSlot);
  r.icon = r.base + widths.stateImage;
  r.label = r.icon + widths.image;
  r.labelRight = r.label + TextWidth(n.text) + 4;
  return r;
}

// How wide the rows in view are together: the right end of the widest label
// among the visible items, in pixels (at most INT_MAX). One walk with the depth at
// hand, so a deep tree costs no walk up per item.
int RowsWidth(HWND hwnd, TreeState& s) {
  const RowWidths widths = WidthsOf(hwnd, s);
  int64_t widest = 0;
  WalkVisible(s, [&](HTREEITEM, const Node& n, size_t level) {
    widest = std::max(widest, LabelEnd(s, widths, static_cast<int64_t>(level), n.text));
  });
  return static_cast<int>(std::min<int64_t>(widest, INT_MAX));
}

// The width of the view the rows get.
int ViewWidth(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(0, static_cast<int>(rc.right));
}

TVITEMA Describe(TreeState& s, HTREEITEM item) {
  TVITEMA tv{};
  tv.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.hItem = item;
  if (Node* n = NodeOf(s, item)) {
    tv.state = n->state;
    tv.stateMask = 0xFFFF;
    tv.lParam = n->param;
    tv.iImage = n->image;
    tv.iSelectedImage = n->selectedImage;
  }
  return tv;
}

// Pixels the mouse may move with the button down before a drag begins.
constexpr int kDragDistance = 4;

LRESULT NotifyTree(HWND hwnd, UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem) {
  TreeState* s = StateOfTree(hwnd);
  NMTREEVIEWA nm{};
  nm.action = action;
  if (s) {
    if (oldItem) nm.itemOld = Describe(*s, oldItem);
    if (newItem) nm.itemNew = Describe(*s, newItem);
  }
  GetCursorPos(&nm.ptDrag);
  ScreenToClient(hwnd, &nm.ptDrag);
  return NotifyParentNm(hwnd, code, &nm.hdr);
}

bool SelectItem(HWND hwnd, HTREEITEM item, UINT action);

// Expands or collapses item; notify sends TVN_ITEMEXPANDING and TVN_ITEMEXPANDED.
bool Expand(HWND hwnd, HTREEITEM item, bool open, bool notify) {
  TreeState* s = StateOfTree(hwnd);
  Node* n = s ? NodeOf(*s, item) : nullptr;
  if (!n) return false;
  if (open && !HasChildren(*n)) return false;
  if (open == ((n->state & TVIS_EXPANDED) != 0)) return true;
  UINT action = open ? TVE_EXPAND : TVE_COLLAPSE;
  if (notify && NotifyTree(hwnd, TVN_ITEMEXPANDINGA, action, nullptr, item)) return false;
  if (!(s = StateOfTree(hwnd)) || !(n = NodeOf(*s, item))) return false;
  if (open)
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else
    n->state &= ~static_cast<UINT>(TVIS_EXPANDED);
  RecountRows(*s, item);
  // A collapsed item takes over the selection of its hidden descendants.
  if (!open && s->selected) {
    for (Node* p = NodeOf(*s, s->selected); p && p->parent; p = NodeOf(*s, p->parent))
      if (p->parent == item) {
        SelectItem(hwnd, item, TVC_UNKNOWN);
        break;
      }
  }
  if ((s = StateOfTree(hwnd)) != nullptr) s->firstVisible = std::max(0, std::min(s->firstVisible, s->rootRows - 1));
  InvalidateRect(hwnd, nullptr, TRUE);
  if (notify) NotifyTree(hwnd, TVN_ITEMEXPANDEDA, action, nullptr, item);
  return true;
}

// As TVM_EXPAND: only the first expansion of an item is announced.
bool ExpandByMessage(HWND hwnd, HTREEITEM item, bool open) {
  TreeState* s = StateOfTree(hwnd);
  Node* n = s ? NodeOf(*s, item) : nullptr;
  if (!n) return false;
  return Expand(hwnd, item, open, !(n->state & TVIS_EXPANDEDONCE));
}

void EnsureVisible(HWND hwnd, HTREEITEM item) {
  TreeState* s = StateOfTree(hwnd);
  if (!s || !NodeOf(*s, item)) return;
  std::vector<HTREEITEM> above;
  for (Node* n = NodeOf(*s, item); n && n->parent; n = NodeOf(*s, n->parent)) above.push_back(n->parent);
  for (auto it = above.rbegin(); it != above.rend(); ++it)
    if (!(s->nodes[*it].state & TVIS_EXPANDED)) {
      ExpandByMessage(hwnd, *it, true);
      if (!(s = StateOfTree(hwnd))) return;
    }
  int index = VisibleIndex(*s, item);
  if (index < 0) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  int perPage = std::max(1, static_cast<int>(rc.bottom) / s->itemHeight);
  if (index < s->firstVisible) s->firstVisible = index;
  if (index >= s->firstVisible + perPage) s->firstVisible = index - perPage + 1;
  // Sideways: the label whole in view, or its start where it is wider than the
  // view; the button before it comes along when there is room.
  const RowLayout row = Layout(hwnd, *s, item, index);
  const int64_t start = std::max<int64_t>(0, int64_t{row.base} + s->left - (row.button ? s->indent : 0));
  const int64_t label = int64_t{row.label} + s->left, end = int64_t{row.labelRight} + s->left;
  const int64_t view = ViewWidth(hwnd);
  int64_t left = s->left;
  if (end > left + view) left = end - view;
  if (start < left) left = end - start <= view ? start : label;
  if (label < left) left = label;
  s->left = static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
  InvalidateRect(hwnd, nullptr, TRUE);
}

bool SelectItem(HWND hwnd, HTREEITEM item, UINT action) {
  TreeState* s = StateOfTree(hwnd);
  if (!s || (item && !NodeOf(*s, item))) return false;
  HTREEITEM old = s->selected;
  if (item == old) {
    if (item) EnsureVisible(hwnd, item);
    return true;
  }
  if (NotifyTree(hwnd, TVN_SELCHANGINGA, action, old, item)) return false;
  if (!(s = StateOfTree(hwnd)) || (item && !NodeOf(*s, item))) return false;
  if (Node* o = NodeOf(*s, old)) o->state &= ~static_cast<UINT>(TVIS_SELECTED);
  if (Node* n = NodeOf(*s, item)) n->state |= TVIS_SELECTED;
  s->selected = item;
  if (item) EnsureVisible(hwnd, item);
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyTree(hwnd, TVN_SELCHANGEDA, action, old, item);
  return true;
}

// The item and its descendants, children before their parent.
void CollectSubtree(TreeState& s, HTREEITEM item, std::vector<std::pair<HTREEITEM, LPARAM>>& gone) {
  std::vector<std::pair<HTREEITEM, size_t>> walk{{item, 0}};
  while (!walk.empty()) {
    auto& [h, next] = walk.back();
    Node& n = s.nodes[h];
    if (next < n.children.size()) {
      HTREEITEM child = n.children[next++];
      walk.emplace_back(child, 0);
      continue;
    }
    gone.emplace_back(h, n.param);
    walk.pop_back();
  }
}

void DeleteSubtree(HWND hwnd, HTREEITEM item) {
  TreeState* s = StateOfTree(hwnd);
  std::vector<std::pair<HTREEITEM, LPARAM>> gone;
  CollectSubtree(*s, item, gone);
  Node* n = NodeOf(*s, item);
  AddRows(*s, n->parent, -n->rows);
  TextOrder& order = OrderOf(*s, n->parent);
  if (order.loose == item) order.loose = nullptr;
  auto& siblings = ChildrenOf(*s, n->parent);
  size_t at = SlotOf(*s, siblings, item);
  if (at < siblings.size()) siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(at));
  ListChanged(*s, n->parent, at);
  for (auto& [h, param] : gone) {
    if (s->drop == h) s->drop = nullptr;
    if (s->selected == h) s->selected = nullptr;
    s->nodes.erase(h);
  }
  for (auto& [h, param] : gone) {
    NMTREEVIEWA nm{};
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemOld.hItem = h;
    nm.itemOld.lParam = param;
    if (!IsWindow(hwnd)) return;
    NotifyParentNm(hwnd, TVN_DELETEITEMA, &nm.hdr);
  }
}

bool DeleteItem(HWND hwnd, HTREEITEM item) {
  TreeState* s = StateOfTree(hwnd);
  if (!s) return false;
  if (IsRoot(item)) {
    s->selected = nullptr;
    std::vector<HTREEITEM> roots = s->roots;
    for (HTREEITEM r : roots)
      if ((s = StateOfTree(hwnd)) != nullptr && NodeOf(*s, r)) DeleteSubtree(hwnd, r);
    if ((s = StateOfTree(hwnd)) != nullptr) s->firstVisible = s->left = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  Node* n = NodeOf(*s, item);
  if (!n) return false;
  // The selection moves off an item that goes: to the next sibling, else the
  // previous one, else the parent.
  bool holdsSelection = false;
  for (HTREEITEM h = s->selected; h; h = NodeOf(*s, h) ? NodeOf(*s, h)->parent : nullptr)
    if (h == item) holdsSelection = true;
  if (holdsSelection) {
    auto& siblings = ChildrenOf(*s, n->parent);
    auto it = siblings.begin() + static_cast<std::ptrdiff_t>(SlotOf(*s, siblings, item));
    HTREEITEM next = (it + 1 != siblings.end()) ? *(it + 1) : (it != siblings.begin() ? *(it - 1) : n->parent);
    if (!SelectItem(hwnd, next, TVC_UNKNOWN)) {
      if ((s = StateOfTree(hwnd)) != nullptr) s->selected = nullptr;
    }
    if (!(s = StateOfTree(hwnd)) || !NodeOf(*s, item)) return false;
  }
  DeleteSubtree(hwnd, item);
  if ((s = StateOfTree(hwnd)) != nullptr) s->firstVisible = std::max(0, std::min(s->firstVisible, s->rootRows - 1));
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

std::string ItemText(HWND hwnd, TreeState& s, HTREEITEM item) {
  Node& n = s.nodes[item];
  if (!n.callback) return n.text;
  char buffer[260] = {};
  NMTVDISPINFOA info{};
  info.item.mask = TVIF_TEXT;
  info.item.hItem = item;
  info.item.pszText = buffer;
  info.item.cchTextMax = sizeof buffer;
  info.item.lParam = n.param;
  NotifyParentNm(hwnd, TVN_GETDISPINFOA, &info.hdr);
  return info.item.pszText ? std::string(info.item.pszText) : std::string();
}

HTREEITEM Insert(HWND hwnd, TreeState& s, const TVINSERTSTRUCTA* ins) {
  if (!ins) return nullptr;
  HTREEITEM parent = IsRoot(ins->hParent) ? nullptr : ins->hParent;
  if (parent && !NodeOf(s, parent)) return nullptr;
  const TVITEMA& item = ins->item;
  Node n;
  n.parent = parent;
  if (item.mask & TVIF_TEXT) {
    n.callback = item.pszText == LPSTR_TEXTCALLBACKA;
    if (item.pszText && !n.callback) n.text = item.pszText;
  }
  if (item.mask & TVIF_IMAGE) n.image = item.iImage;
  if (item.mask & TVIF_SELECTEDIMAGE) n.selectedImage = item.iSelectedImage;
  if (item.mask & TVIF_PARAM) n.param = item.lParam;
  if (item.mask & TVIF_STATE) n.state = item.state & item.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
  if (item.mask & TVIF_CHILDREN) n.childrenFlag = item.cChildren;
  auto handle = reinterpret_cast<HTREEITEM>(NewHandleValue());
  std::string text = n.text;
  s.nodes.emplace(handle, std::move(n));
  auto& siblings = ChildrenOf(s, parent);
  auto at = siblings.end();
  if (ins->hInsertAfter == TVI_FIRST) {
    at = siblings.begin();
  } else if (ins->hInsertAfter == TVI_SORT) {
    at = siblings.begin();
    while (at != siblings.end() && lstrcmpiA(s.nodes[*at].text.c_str(), text.c_str()) <= 0) ++at;
  } else if (ins->hInsertAfter && ins->hInsertAfter != TVI_LAST) {
    // An item of another parent is no place: the new one goes last.
    Node* after = NodeOf(s, ins->hInsertAfter);
    size_t slot = after && after->parent == parent ? SlotOf(s, siblings, ins->hInsertAfter) : siblings.size();
    if (slot < siblings.size()) at = siblings.begin() + static_cast<std::ptrdiff_t>(slot + 1);
  }
  const size_t slot = static_cast<size_t>(at - siblings.begin());
  s.nodes[handle].slot = slot;
  siblings.insert(at, handle);
  ListChanged(s, parent, slot);
  AddRows(s, parent, 1);
  NoteTextPlace(s, handle);
  InvalidateRect(hwnd, nullptr, TRUE);
  return handle;
}

// Sorts a list known to be sorted but for `loose` as a stable sort would: the loose
// item goes among the items of equal text after those that stood before it and
// before those that stood after it.
void PlaceLooseItem(TreeState& s, std::vector<HTREEITEM>& list, HTREEITEM loose) {
  const size_t p = SlotOf(s, list, loose);
  if (p >= list.size()) return;
  const std::string& text = s.nodes[loose].text;
  // The list without the loose item, by position.
  auto rest = [&](size_t r) -> const std::string& { return s.nodes[list[r < p ? r : r + 1]].text; };
  const size_t n = list.size() - 1;
  size_t lo = 0, hi = n;  // first item not below the text
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (lstrcmpiA(rest(mid).c_str(), text.c_str()) < 0) lo = mid + 1; else hi = mid;
  }
  size_t end = lo, top = n;  // first item above the text
  while (end < top) {
    size_t mid = end + (top - end) / 2;
    if (lstrcmpiA(text.c_str(), rest(mid).c_str()) < 0) top = mid; else end = mid + 1;
  }
  const size_t q = std::clamp(p, lo, end);
  auto base = list.begin();
  if (q < p)
    std::rotate(base + static_cast<std::ptrdiff_t>(q), base + static_cast<std::ptrdiff_t>(p),
                base + static_cast<std::ptrdiff_t>(p + 1));
  else if (q > p)
    std::rotate(base + static_cast<std::ptrdiff_t>(p), base + static_cast<std::ptrdiff_t>(p + 1),
                base + static_cast<std::ptrdiff_t>(q + 1));
  s.nodes[loose].slot = q;
}

void SortChildren(TreeState& s, HTREEITEM top, bool recurse, const TVSORTCB* by) {
  std::vector<HTREEITEM> pending{top};  // the lists still to sort, by their parent
  while (!pending.empty()) {
    HTREEITEM parent = pending.back();
    pending.pop_back();
    auto& list = ChildrenOf(s, parent);
    TextOrder& order = OrderOf(s, parent);
    // A list known to be in order stays as it is, and so do its sums; one
    // loose item moves only the items between its old place and its new one.
    if (by || !order.sorted) ListChanged(s, parent, 0);
    if (by) {
      std::stable_sort(list.begin(), list.end(), [&](HTREEITEM a, HTREEITEM b) {
        return by->lpfnCompare(s.nodes[a].param, s.nodes[b].param, by->lParam) < 0;
      });
      order = TextOrder{list.size() < 2, nullptr};
    } else if (!order.sorted) {
      std::stable_sort(list.begin(), list.end(), [&](HTREEITEM a, HTREEITEM b) {
        return lstrcmpiA(s.nodes[a].text.c_str(), s.nodes[b].text.c_str()) < 0;
      });
      order = TextOrder{};
    } else if (order.loose) {
      ListChanged(s, parent, std::min(SlotOf(s, list, order.loose), list.size()));
      PlaceLooseItem(s, list, order.loose);
      ListChanged(s, parent, std::min(SlotOf(s, list, order.loose), list.size()));
      order = TextOrder{};
    }
    if (recurse) pending.insert(pending.end(), list.begin(), list.end());
  }
}

HTREEITEM HitTest(HWND hwnd, TreeState& s, POINT pt, UINT* flags) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  *flags = 0;
  if (pt.y < 0) *flags |= TVHT_ABOVE;
  if (pt.y >= rc.bottom) *flags |= TVHT_BELOW;
  if (pt.x < 0) *flags |= TVHT_TOLEFT;
  if (pt.x >= rc.right) *flags |= TVHT_TORIGHT;
  if (*flags) return nullptr;
  auto visible = VisibleItems(s);
  int index = s.firstVisible + pt.y / s.itemHeight;
  if (index < 0 || index >= static_cast<int>(visible.size())) {
    *flags = TVHT_NOWHERE;
    return nullptr;
  }
  HTREEITEM item = visible[static_cast<size_t>(index)];
  RowLayout r = Layout(hwnd, s, item, index);
  if (r.button && pt.x >= r.base - s.indent && pt.x < r.base)
    *flags = TVHT_ONITEMBUTTON;
  else if (pt.x < r.base)
    *flags = TVHT_ONITEMINDENT;
  else if (pt.x < r.icon)
    *flags = TVHT_ONITEMSTATEICON;
  else if (pt.x < r.label)
    *flags = TVHT_ONITEMICON;
  else if (pt.x < r.labelRight)
    *flags = TVHT_ONITEMLABEL;
  else
    *flags = TVHT_ONITEMRIGHT;
  return item;
}

// The vertical bar follows the rows in view: a visible item is a unit; the
// horizontal one the width of the widest of them: a pixel is a unit.
void FitBars(HWND hwnd, TreeState& s) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  const int width = RowsWidth(hwnd, s);
  // Rows that became narrower (a branch closed, an item gone) pull the view back,
  // so that no blank stands where they were.
  s.left = std::clamp(s.left, 0, std::max(0, width - ViewWidth(hwnd)));
  ScrollAxis across{!(style & (TVS_NOSCROLL | TVS_NOHSCROLL)), false, width, 1, 0, s.left};
  ScrollAxis down{!(style & TVS_NOSCROLL), false, static_cast<int>(VisibleItems(s).size()), s.itemHeight, 0,
                  s.firstVisible};
  FitScrollBars(hwnd, across, down);
}

// Scrolls so that the visible item first comes first, as far as there are items,
// and the rows' pixel left at the left edge, as far as they reach. Wide arguments,
// so that a step added to the position cannot wrap.
void ScrollTo(HWND hwnd, TreeState& s, int64_t first, int64_t left) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int perPage = std::max(1, static_cast<int>(rc.bottom) / s.itemHeight);
  first = std::clamp<int64_t>(first, 0, std::max(0, static_cast<int>(VisibleItems(s).size()) - perPage));
  left = std::clamp<int64_t>(left, 0, std::max(0, RowsWidth(hwnd, s) - ViewWidth(hwnd)));
  if (first == s.firstVisible && left == s.left) return;
  s.firstVisible = static_cast<int>(first);
  s.left = static_cast<int>(left);
  InvalidateRect(hwnd, nullptr, TRUE);
  FitBars(hwnd, s);
}

void PaintTree(HWND hwnd, TreeState& s, bool enabled) {
  bool focused = GetFocus() == hwnd;
  bool showSel = focused || (GetWindowLongA(hwnd, GWL_STYLE) & TVS_SHOWSELALWAYS);
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    HBRUSH back = CreateSolidBrush(s.back != CLR_NONE ? s.back : GetSysColor(COLOR_WINDOW));
    FillRect(dc, &rc, back);
    DeleteObject(back);
    auto visible = VisibleItems(s);
    for (int i = s.firstVisible; i < static_cast<int>(visible.size()); ++i) {
      HTREEITEM item = visible[static_cast<size_t>(i)];
      RowLayout r = Layout(hwnd, s, item, i);
      if (r.top >= rc.bottom) break;
      Node& n = s.nodes[item];
      if (r.button) {
        RECT box{r.base - s.indent + 5, r.top + 4, r.base - s.indent + 14, r.top + 13};
        FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT bar{box.left + 2, box.top + 4, box.right - 2, box.top + 5};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
        if (!(n.state & TVIS_EXPANDED)) {
          RECT stem{box.left + 4, box.top + 2, box.left + 5, box.bottom - 2};
          FillRect(dc, &stem, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
      }
      if (s.stateList && (n.state & TVIS_STATEIMAGEMASK))
        ImageList_Draw(s.stateList, static_cast<int>((n.state & TVIS_STATEIMAGEMASK) >> 12), dc, r.base, r.top,
                       ILD_TRANSPARENT);
      if (s.normal)
        ImageList_Draw(s.normal, (n.state & TVIS_SELECTED) ? n.selectedImage : n.image, dc, r.icon, r.top,
                       ILD_TRANSPARENT);
      RECT label{r.label, r.top, r.labelRight, r.top + s.itemHeight};
      bool selected = showSel && (n.state & TVIS_SELECTED);
      if (selected || (n.state & TVIS_DROPHILITED)) FillRect(dc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
      label.left += 2;
      COLORREF ink = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                              : (!enabled ? GetSysColor(COLOR_GRAYTEXT)
                                          : (s.ink != CLR_NONE ? s.ink : GetSysColor(COLOR_WINDOWTEXT)));
      DrawLabel(dc, label, ItemText(hwnd, s, item), DT_LEFT | DT_VCENTER | DT_NOPREFIX, ink);
      // The focus mark round the item the keys stand on: the selected one, the
      // first in view while none is.
      if (focused && (item == s.selected || (!s.selected && i == s.firstVisible))) {
        RECT mark{r.label, r.top, r.labelRight, r.top + s.itemHeight};
        DrawFocusRect(dc, &mark);
      }
    }
    if (focused && visible.empty()) {
      RECT mark = rc;
      InflateRect(&mark, -1, -1);
      DrawFocusRect(dc, &mark);
    }
  });
}

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<TreeState>();
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  TreeState* sp = StateOfTree(hwnd);
  if (!sp) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TreeState& s = *sp;
  switch (msg) {
    case TVM_INSERTITEMA:
      return reinterpret_cast<LRESULT>(Insert(hwnd, s, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam)));
    case TVM_DELETEITEM:
      return DeleteItem(hwnd, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND: {
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      Node* n = NodeOf(s, item);
      if (!n) return FALSE;
      UINT code = static_cast<UINT>(wParam);
      if (code & TVE_COLLAPSERESET) {
        bool ok = ExpandByMessage(hwnd, item, false);
        TreeState* again = StateOfTree(hwnd);
        Node* m = again ? NodeOf(*again, item) : nullptr;
        if (m) {
          for (HTREEITEM c : std::vector<HTREEITEM>(m->children))
            if (StateOfTree(hwnd) && NodeOf(*StateOfTree(hwnd), c)) DeleteItem(hwnd, c);
          if ((again = StateOfTree(hwnd)) != nullptr && (m = NodeOf(*again, item)) != nullptr)
            m->state &= ~static_cast<UINT>(TVIS_EXPANDEDONCE);
        }
        return ok;
      }
      bool open = (code & 3) == TVE_TOGGLE ? !(n->state & TVIS_EXPANDED) : (code & 3) == TVE_EXPAND;
      if ((code & 3) == 0) return FALSE;
      return ExpandByMessage(hwnd, item, open);
    }
    case TVM_GETNEXTITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      switch (wParam) {
        case TVGN_ROOT:
          return s.roots.empty() ? 0 : reinterpret_cast<LRESULT>(s.roots.front());
        case TVGN_CHILD: {
          if (IsRoot(item)) return s.roots.empty() ? 0 : reinterpret_cast<LRESULT>(s.roots.front());
          Node* n = NodeOf(s, item);
          return (!n || n->children.empty()) ? 0 : reinterpret_cast<LRESULT>(n->children.front());
        }
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          Node* n = NodeOf(s, item);
          if (!n) return 0;
          auto& siblings = ChildrenOf(s, n->parent);
          auto it = siblings.begin() + static_cast<std::ptrdiff_t>(SlotOf(s, siblings, item));
          if (it == siblings.end()) return 0;
          if (wParam == TVGN_NEXT) return (it + 1 == siblings.end()) ? 0 : reinterpret_cast<LRESULT>(*(it + 1));
          return it == siblings.begin() ? 0 : reinterpret_cast<LRESULT>(*(it - 1));
        }
        case TVGN_PARENT: {
          Node* n = NodeOf(s, item);
          return n ? reinterpret_cast<LRESULT>(n->parent) : 0;
        }
        case TVGN_CARET:
          return reinterpret_cast<LRESULT>(s.selected);
        case TVGN_DROPHILITE:
          return reinterpret_cast<LRESULT>(s.drop);
        case TVGN_FIRSTVISIBLE: {
          auto v = VisibleItems(s);
          return s.firstVisible < static_cast<int>(v.size()) ? reinterpret_cast<LRESULT>(v[static_cast<size_t>(s.firstVisible)]) : 0;
        }
        case TVGN_LASTVISIBLE: {
          auto v = VisibleItems(s);
          return v.empty() ? 0 : reinterpret_cast<LRESULT>(v.back());
        }
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
          auto v = VisibleItems(s);
          auto it = std::find(v.begin(), v.end(), item);
          if (it == v.end()) return 0;
          if (wParam == TVGN_NEXTVISIBLE) return it + 1 == v.end() ? 0 : reinterpret_cast<LRESULT>(*(it + 1));
          return it == v.begin() ? 0 : reinterpret_cast<LRESULT>(*(it - 1));
        }
        default:
          return 0;
      }
    }
    case TVM_SELECTITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      if (item && !NodeOf(s, item)) return FALSE;
      switch (wParam & 0xFF) {
        case TVGN_CARET:
          return SelectItem(hwnd, item, TVC_UNKNOWN);
        case TVGN_DROPHILITE:
          if (Node* o = NodeOf(s, s.drop)) o->state &= ~static_cast<UINT>(TVIS_DROPHILITED);
          if (Node* n = NodeOf(s, item)) n->state |= TVIS_DROPHILITED;
          s.drop = item;
          InvalidateRect(hwnd, nullptr, TRUE);
          return TRUE;
        case TVGN_FIRSTVISIBLE: {
          if (!item) return FALSE;
          EnsureVisible(hwnd, item);
          TreeState* again = StateOfTree(hwnd);
          if (again) again->firstVisible = std::max(0, VisibleIndex(*again, item));
          return TRUE;
        }
        default:
          return FALSE;
      }
    }
    case TVM_GETITEMA: {
      auto* item = reinterpret_cast<TVITEMA*>(lParam);
      Node* n = item ? NodeOf(s, item->hItem) : nullptr;
      if (!n) return FALSE;
      if (item->mask & TVIF_TEXT) CopyOut(ItemText(hwnd, s, item->hItem), item->pszText, item->cchTextMax);
      if (item->mask & TVIF_IMAGE) item->iImage = n->image;
      if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n->selectedImage;
      if (item->mask & TVIF_PARAM) item->lParam = n->param;
      if (item->mask & TVIF_STATE) item->state = n->state & (item->stateMask ? item->stateMask : 0xFFFF);
      if (item->mask & TVIF_CHILDREN) item->cChildren = n->childrenFlag ? n->childrenFlag : (n->children.empty() ? 0 : 1);
      return TRUE;
    }
    case TVM_SETITEMA: {
      auto* item = reinterpret_cast<const TVITEMA*>(lParam);
      Node* n = item ? NodeOf(s, item->hItem) : nullptr;
      if (!n) return FALSE;
      if (item->mask & TVIF_TEXT) {
        n->callback = item->pszText == LPSTR_TEXTCALLBACKA;
        n->text = (item->pszText && !n->callback) ? item->pszText : "";
        NoteTextPlace(s, item->hItem);
      }
      if (item->mask & TVIF_IMAGE) n->image = item->iImage;
      if (item->mask & TVIF_SELECTEDIMAGE) n->selectedImage = item->iSelectedImage;
      if (item->mask & TVIF_PARAM) n->param = item->lParam;
      if (item->mask & TVIF_STATE) {
        UINT mask = item->stateMask & ~static_cast<UINT>(TVIS_SELECTED);
        n->state = (n->state & ~mask) | (item->state & mask);
        if (mask & TVIS_EXPANDED) RecountRows(s, item->hItem);
      }
      if (item->mask & TVIF_CHILDREN) n->childrenFlag = item->cChildren;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TVM_GETITEMSTATE: {
      Node* n = NodeOf(s, reinterpret_cast<HTREEITEM>(wParam));
      return n ? (n->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(s.nodes.size());
    case TVM_GETVISIBLECOUNT: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      return static_cast<int>(rc.bottom) / s.itemHeight;
    }
    case TVM_SETIMAGELIST: {
      HIMAGELIST* slot = wParam == TVSIL_NORMAL ? &s.normal : wParam == TVSIL_STATE ? &s.stateList : nullptr;
      if (!slot) return 0;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == TVSIL_NORMAL ? s.normal : wParam == TVSIL_STATE ? s.stateList : nullptr);
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      info->hItem = HitTest(hwnd, s, info->pt, &info->flags);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      HTREEITEM item;
      std::memcpy(&item, r, sizeof item);
      int index = NodeOf(s, item) ? VisibleIndex(s, item) : -1;
      if (index < 0) return FALSE;
      RowLayout lay = Layout(hwnd, s, item, index);
      RECT rc;
      GetClientRect(hwnd, &rc);
      *r = wParam ? RECT{lay.label, lay.top, lay.labelRight, lay.top + s.itemHeight}
                  : RECT{0, lay.top, rc.right, lay.top + s.itemHeight};
      return TRUE;
    }
    case kTreeButtonPoint: {
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      int index = NodeOf(s, item) ? VisibleIndex(s, item) : -1;
      if (index < 0) return -1;
      RowLayout lay = Layout(hwnd, s, item, index);
      if (!lay.button) return -1;
      return MAKELONG(lay.base - s.indent / 2, lay.top + s.itemHeight / 2);
    }
    case TVM_ENSUREVISIBLE:
      if (!NodeOf(s, reinterpret_cast<HTREEITEM>(lParam))) return FALSE;
      EnsureVisible(hwnd, reinterpret_cast<HTREEITEM>(lParam));
      return TRUE;
    case TVM_SORTCHILDREN: {
      auto parent = reinterpret_cast<HTREEITEM>(lParam);
      if (!IsRoot(parent) && !NodeOf(s, parent)) return FALSE;
      SortChildren(s, IsRoot(parent) ? nullptr : parent, wParam != 0, nullptr);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TVM_SORTCHILDRENCB: {
      auto* by = reinterpret_cast<const TVSORTCB*>(lParam);
      if (!by || !by->lpfnCompare || (!IsRoot(by->hParent) && !NodeOf(s, by->hParent))) return FALSE;
      SortChildren(s, IsRoot(by->hParent) ? nullptr : by->hParent, wParam != 0, by);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TVM_GETINDENT:
      return s.indent;
    case TVM_SETINDENT:
      s.indent = std::max(1, static_cast<int>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TVM_SETITEMHEIGHT: {
      int old = s.itemHeight;
      int h = static_cast<int>(static_cast<SHORT>(LOWORD(wParam)));
      s.itemHeight = h > 0 ? h : kCharHeight;
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TVM_GETITEMHEIGHT:
      return s.itemHeight;
    case TVM_SETBKCOLOR: {
      COLORREF old = s.back;
      s.back = static_cast<COLORREF>(lParam);
      return static_cast<LRESULT>(static_cast<int>(old));
    }
    case TVM_GETBKCOLOR:
      return static_cast<LRESULT>(static_cast<int>(s.back));
    case TVM_SETTEXTCOLOR: {
      COLORREF old = s.ink;
      s.ink = static_cast<COLORREF>(lParam);
      return static_cast<LRESULT>(static_cast<int>(old));
    }
    case TVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(static_cast<int>(s.ink));
    case TVM_GETEDITCONTROL:
    case TVM_EDITLABELA:
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      TreeState* st = StateOfTree(hwnd);
      if (!st) return 0;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags;
      HTREEITEM item = HitTest(hwnd, *st, pt, &flags);
      st->pressed = nullptr;
      if (item && flags == TVHT_ONITEMBUTTON) {
        Expand(hwnd, item, !(st->nodes[item].state & TVIS_EXPANDED), true);
        return 0;
      }
      if (item && flags == TVHT_ONITEMSTATEICON && (GetWindowLongA(hwnd, GWL_STYLE) & TVS_CHECKBOXES)) {
        Node& n = st->nodes[item];
        UINT image = (n.state & TVIS_STATEIMAGEMASK) >> 12;
        n.state = (n.state & ~static_cast<UINT>(TVIS_STATEIMAGEMASK)) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      st->pressed = item;
      st->pressedFlags = flags;
      st->pressedAt = pt;
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Moving past the drag distance with the button held on an item's label or
      // picture begins a drag: TVN_BEGINDRAG once, and the press no longer selects.
      if (!s.pressed || !(wParam & MK_LBUTTON) || !(s.pressedFlags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)))
        return 0;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (abs(pt.x - s.pressedAt.x) <= kDragDistance && abs(pt.y - s.pressedAt.y) <= kDragDistance) return 0;
      HTREEITEM item = s.pressed;
      s.pressed = nullptr;
      if (!(GetWindowLongA(hwnd, GWL_STYLE) & TVS_DISABLEDRAGDROP)) NotifyTree(hwnd, TVN_BEGINDRAGA, 0, nullptr, item);
      return 0;
    }
    case WM_LBUTTONUP: {
      HTREEITEM item = s.pressed;
      UINT flags = s.pressedFlags;
      s.pressed = nullptr;
      // As on the platform, NM_CLICK comes before the selection moves.
      if (NotifyPlain(hwnd, NM_CLICK)) return 0;
      bool full = (GetWindowLongA(hwnd, GWL_STYLE) & TVS_FULLROWSELECT) != 0;
      if (item && ((flags & TVHT_ONITEM) || full)) SelectItem(hwnd, item, TVC_BYMOUSE);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags;
      HTREEITEM item = HitTest(hwnd, s, pt, &flags);
      if (NotifyPlain(hwnd, NM_DBLCLK)) return 0;
      TreeState* st = StateOfTree(hwnd);
      Node* n = st ? NodeOf(*st, item) : nullptr;
      if (n && (flags & TVHT_ONITEM) && HasChildren(*n)) Expand(hwnd, item, !(n->state & TVIS_EXPANDED), true);
      return 0;
    }
    case WM_RBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_RBUTTONUP: {
      if (!NotifyPlain(hwnd, NM_RCLICK) && IsWindow(hwnd)) {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &screen);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
      }
      return 0;
    }
    case WM_RBUTTONDBLCLK:
      NotifyPlain(hwnd, NM_RDBLCLK);
      return 0;
    case WM_KEYDOWN: {
      NMTVKEYDOWN key{};
      key.wVKey = static_cast<WORD>(wParam);
      NotifyParentNm(hwnd, TVN_KEYDOWN, &key.hdr);
      TreeState* st = StateOfTree(hwnd);
      if (!st) return 0;
      auto visible = VisibleItems(*st);
      if (visible.empty()) return 0;
      HTREEITEM at = st->selected;
      int index = VisibleIndex(*st, at);
      Node* n = NodeOf(*st, at);
      switch (wParam) {
        case VK_UP:
          SelectItem(hwnd, visible[static_cast<size_t>(std::max(0, index - 1))], TVC_BYKEYBOARD);
          break;
        case VK_DOWN:
          SelectItem(hwnd, visible[static_cast<size_t>(std::min<int>(static_cast<int>(visible.size()) - 1, index + 1))],
                     TVC_BYKEYBOARD);
          break;
        case VK_HOME:
          SelectItem(hwnd, visible.front(), TVC_BYKEYBOARD);
          break;
        case VK_END:
          SelectItem(hwnd, visible.back(), TVC_BYKEYBOARD);
          break;
        case VK_PRIOR:
        case VK_NEXT: {
          // A page less one row, so the row left stays in sight.
          const int page = std::max(1, static_cast<int>(SendMessageA(hwnd, TVM_GETVISIBLECOUNT, 0, 0)) - 1);
          const int last = static_cast<int>(visible.size()) - 1;
          const int to = std::clamp(wParam == VK_PRIOR ? index - page : std::max(0, index) + page, 0, last);
          SelectItem(hwnd, visible[static_cast<size_t>(to)], TVC_BYKEYBOARD);
          break;
        }
        case VK_RIGHT:
          if (n && HasChildren(*n)) {
            if (!(n->state & TVIS_EXPANDED))
              Expand(hwnd, at, true, true);
            else if (!n->children.empty())
              SelectItem(hwnd, n->children.front(), TVC_BYKEYBOARD);
          }
          break;
        case VK_LEFT:
          if (n && (n->state & TVIS_EXPANDED))
            Expand(hwnd, at, false, true);
          else if (n && n->parent)
            SelectItem(hwnd, n->parent, TVC_BYKEYBOARD);
          break;
        case VK_ADD:
          if (n) Expand(hwnd, at, true, true);
          break;
        case VK_SUBTRACT:
          if (n) Expand(hwnd, at, false, true);
          break;
        case VK_RETURN:
          NotifyPlain(hwnd, NM_RETURN);
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_CHAR: {
      // A letter goes to the item shown whose text it starts, as the arrows go.
      TreeState* st = StateOfTree(hwnd);
      if (!st) return 0;
      const std::vector<HTREEITEM> visible = VisibleItems(*st);
      const int index = VisibleIndex(*st, st->selected);
      const int to = TypeAheadFind(st->typeAhead, static_cast<char>(wParam), index, static_cast<int>(visible.size()),
                                   [hwnd, &visible](int i) {
                                     // The text may be asked of the parent, which may change the tree meanwhile.
                                     TreeState* now = StateOfTree(hwnd);
                                     const HTREEITEM item = visible[static_cast<size_t>(i)];
                                     return now && now->nodes.count(item) ? ItemText(hwnd, *now, item) : std::string();
                                   });
      if (to < 0 || !(st = StateOfTree(hwnd)) || !st->nodes.count(visible[static_cast<size_t>(to)])) return 0;
      SelectItem(hwnd, visible[static_cast<size_t>(to)], TVC_BYKEYBOARD);
      return 0;
    }
    case WM_GETDLGCODE: {
      // Enter is the tree's own (NM_RETURN) where it presses no default button of
      // the box round it.
      const MSG* key = reinterpret_cast<const MSG*>(lParam);
      const bool enter = key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN;
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (enter && !EnterPressesDefaultButton(hwnd) ? DLGC_WANTMESSAGE : 0);
    }
    case WM_SETFOCUS:
      NotifyPlain(hwnd, NM_SETFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      NotifyPlain(hwnd, NM_KILLFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_VSCROLL:
      ScrollTo(hwnd, s, ScrollRequest(hwnd, SB_VERT, wParam, s.firstVisible), s.left);
      return 0;
    case WM_HSCROLL:
      ScrollTo(hwnd, s, s.firstVisible, ScrollRequest(hwnd, SB_HORZ, wParam, s.left, kCharWidth));
      return 0;
    case WM_MOUSEWHEEL:
      // Three rows a notch.
      ScrollTo(hwnd, s, int64_t{s.firstVisible} - 3 * (GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA), s.left);
      return 0;
    case WM_PAINT:
      // Every change invalidates the tree, so the bar follows it here.
      FitBars(hwnd, s);
      if ((sp = StateOfTree(hwnd)) != nullptr) PaintTree(hwnd, *sp, LooksEnabled(Win(hwnd)));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterTreeViewClass() {
  AddSystemClass("SysTreeView32", TreeViewProc, CS_DBLCLKS, 0, nullptr, nullptr);
}

}  // namespace win32::detail

uint64_t win32::TreeViewSiblingSearches() { return win32::detail::gSiblingSearches; }
