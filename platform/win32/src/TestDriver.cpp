// The scripted user: the action queue, modal loops, and how each action acts on
// the windows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>

#include "AppActivation.h"
#include "ControlMessages.h"
#include "Controls.h"
#include "Menu.h"
#include "Modal.h"
#include "win32/CommCtrl.h"
#include "win32/PlayWords.h"
#include "win32/RichEdit.h"

namespace win32::detail {

namespace {

// Plays a scripted user against the program's windows. Actions built by the user:: functions wait
// in a queue, and each is either taken by PlayNextUserAction when a modal loop runs out of
// messages, or applied at once by ScriptedUser::Perform. Apply turns an action into mouse
// messages, posted keys or direct calls, after checking that the control exists, is shown and is
// enabled. Every mismatch goes through Fail, which records the text, counts it and throws
// ScriptError. All state lives in the one Driver that D() returns, including the stack of
// ModalFrame objects, which add and remove themselves. For a played key, a KeySight snapshot taken
// before it must differ from one taken once its messages have run, or the key is reported as
// having done nothing.
struct Driver {
  // Actions still to play, taken from the front in the order they were queued.
  std::deque<UserAction> queue;
  // ShownBox records appended by RecordShown; an index returned there stays valid until Reset
  // clears the list.
  std::vector<ShownBox> history;
  std::string lastError;
  uint64_t failures = 0;  // ScriptErrors thrown since the process began
  // Button identifier used to answer a message box when the queue is empty; 0 turns auto-answering
  // off.
  int autoAnswer = 0;
  // Active window saved when the application is made inactive, and reactivated when it becomes
  // active again, if it still exists.
  HWND lastActive = nullptr;
  // Open modal frames, innermost last: each ModalFrame pushes itself on construction and removes
  // itself on destruction.
  std::vector<ModalFrame*> frames;
  std::function<void()> keyToJudge;  // a key a modal loop played, judged once its messages are processed
};

// A function-local static, so the driver is created on first use and shared by every caller.
Driver& D() {
  static Driver d;
  return d;
}

// Class names are compared in lower case against names such as "listbox"; a name longer than 63
// characters is cut short by the buffer.
std::string Lowercase(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return Lower(name);
}

// At most 127 characters of the window's text; empty for a window that no longer exists.
std::string Caption(HWND hwnd) {
  char text[128] = {};
  if (Window* w = Win(hwnd)) CopyOut(w->text, text, sizeof text);
  return text;
}

// Used in error texts, for example "dialog 'Options'" or "window 'Main'".
std::string WhatIs(HWND hwnd) {
  Window* w = Win(hwnd);
  if (!w) return "a destroyed window";
  return (w->dialog ? "dialog '" : "window '") + Caption(hwnd) + "'";
}

// The control with identifier id among target's descendants (direct children
// first); id 0 is target itself. Pages of one dialog may reuse an identifier, and
// a person acts on the control that is shown: the first shown one wins, and a
// hidden one only when none is shown.
HWND FindControl(HWND target, int id) {
  // GetDlgItem looks only at direct children; a shown match there ends the search without walking
  // deeper.
  if (id == 0) return target;
  HWND first = GetDlgItem(target, id);
  if (first && IsVisibleTree(Win(first))) return first;
  Window* t = Win(target);
  if (!t) return first;
  // Breadth-first, one level of descendants at a time, so a shown match near target wins over a
  // deeper one.
  std::vector<Window*> level(t->children.begin(), t->children.end());
  while (!level.empty()) {
    std::vector<Window*> next;
    for (Window* w : level) {
      // Besides an exact match, the low 16 bits of a stored identifier that fits in a word are
      // compared: a scripted -1 (0xFFFF as a WORD) matches a control whose identifier is 65535.
      if (static_cast<int>(w->id) == id || (w->id <= 0xFFFF && static_cast<WORD>(w->id) == static_cast<WORD>(id))) {
        if (IsVisibleTree(w)) return w->hwnd;
        // A hidden match is kept only if nothing was found yet; it is returned only when no shown
        // match turns up.
        if (!first) first = w->hwnd;
      }
      next.insert(next.end(), w->children.begin(), w->children.end());
    }
    level.swap(next);
  }
  return first;
}

// Returns the control or throws. The checks run in order (present, shown, enabled), so a control
// that is both hidden and disabled is reported as hidden.
HWND UsableControl(HWND target, const UserAction& a, const std::string& what) {
  HWND control = FindControl(target, a.id);
  if (!control) Fail("scripted " + a.Describe() + ": " + what + " has no control " + std::to_string(a.id));
  Window* w = Win(control);
  if (!IsVisibleTree(w)) Fail("scripted " + a.Describe() + ": control " + std::to_string(a.id) + " of " + what + " is hidden");
  if (!IsEnabledTree(w))
    Fail("scripted " + a.Describe() + ": control " + std::to_string(a.id) + " of " + what + " is disabled");
  return control;
}

// Integer halves, truncated: the rectangle {0, 0, 75, 23} gives (37, 11).
POINT CentreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Client coordinates of hwnd, as the mouse messages below expect.
POINT ClientCentre(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return CentreOf(r);
}

// The key state a mouse message carries, with the modifier keys held meanwhile.
struct Modifiers {
  bool shift, control;
  BYTE savedShift, savedControl;
  // Sets the down bit of each held modifier in the session's key table, so handlers that read key
  // state during the mouse messages see it pressed. The destructor restores the saved bytes,
  // toggle bits included.
  Modifiers(bool s, bool c) : shift(s), control(c) {
    BYTE* keys = S().keys;
    savedShift = keys[VK_SHIFT];
    savedControl = keys[VK_CONTROL];
    if (shift) keys[VK_SHIFT] |= 0x80;
    if (control) keys[VK_CONTROL] |= 0x80;
  }
  ~Modifiers() {
    S().keys[VK_SHIFT] = savedShift;
    S().keys[VK_CONTROL] = savedControl;
  }
  // The MK_ bits a mouse message's wParam carries for the modifiers held.
  WPARAM Flags() const { return (shift ? MK_SHIFT : 0) | (control ? MK_CONTROL : 0); }
};

enum class Button { Left, Right };

// at is in control's client coordinates. The cursor is moved first so that a cursor query made
// during the messages agrees, and a mouse move comes before the press, as it does for a real hand.
void MouseAt(HWND control, POINT at, Button button, bool twice, bool shift = false, bool control2 = false) {
  POINT screen = at;
  ClientToScreen(control, &screen);
  SetCursorPos(screen.x, screen.y);
  Modifiers mods(shift, control2);
  LPARAM lp = MAKELPARAM(at.x, at.y);
  SendMessageA(control, WM_MOUSEMOVE, mods.Flags(), lp);
  UINT down = button == Button::Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
  UINT up = button == Button::Left ? WM_LBUTTONUP : WM_RBUTTONUP;
  UINT dbl = button == Button::Left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
  WPARAM held = mods.Flags() | (button == Button::Left ? MK_LBUTTON : MK_RBUTTON);
  BYTE* keys = S().keys;
  int vk = button == Button::Left ? VK_LBUTTON : VK_RBUTTON;
  // The press activates the window it lands in first, as a person's does.
  if (!MousePressActivates(control, HTCLIENT, down)) return;
  // The button's key-state bit is set only while the press is delivered and cleared before the
  // release. Each send first checks that the control still exists, since a handler may destroy it.
  keys[vk] |= 0x80;
  if (IsWindow(control)) SendMessageA(control, down, held, lp);
  keys[vk] &= static_cast<BYTE>(~0x80);
  if (IsWindow(control)) SendMessageA(control, up, mods.Flags(), lp);
  // One click ends here; a double click sends a second press and release.
  if (!twice) return;
  Window* w = Win(control);
  // A window whose class does not ask for double clicks sees a second press.
  UINT second = (w && (w->cls->style & CS_DBLCLKS)) ? dbl : down;
  keys[vk] |= 0x80;
  if (IsWindow(control)) SendMessageA(control, second, held, lp);
  keys[vk] &= static_cast<BYTE>(~0x80);
  if (IsWindow(control)) SendMessageA(control, up, mods.Flags(), lp);
}

// Throws for an index outside 0..count-1, naming the count so the script can be corrected.
void NeedIndex(const UserAction& a, int index, int count, const std::string& what) {
  if (index < 0 || index >= count)
    Fail("scripted " + a.Describe() + ": " + what + " has no item " + std::to_string(index) + " (it has " +
         std::to_string(count) + ")");
}

// A negative index aims at empty space below the last shown item: with 3 items, top index 0 and
// height 16, y is (3-0)*16+1 = 49, capped at the client bottom minus 1.
POINT ListBoxItemPoint(HWND list, const UserAction& a, int index) {
  int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  if (index < 0) {
    RECT r;
    GetClientRect(list, &r);
    int h = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    return POINT{r.right / 2, std::min(static_cast<int>(r.bottom) - 1, (count - top) * h + 1)};
  }
  NeedIndex(a, index, count, "the list box");
  RECT r;
  SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  RECT client;
  GetClientRect(list, &client);
  // An item above or below the client area is scrolled to the top, and its rectangle is read
  // again, so the click lands on it.
  if (r.top < 0 || r.bottom > client.bottom) {
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  }
  return CentreOf(r);
}

// A negative index aims below the last item at x 4: last bottom 60 gives y 62. With no items, or a
// last bottom under 20, y is 22, capped at the client bottom minus 1.
POINT ListViewItemPoint(HWND list, const UserAction& a, int index, int column) {
  int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  if (index < 0) {
    RECT r;
    GetClientRect(list, &r);
    RECT last{};
    if (count > 0) {
      // LVM_GETITEMRECT reads which part of the item to measure from the rectangle's left field.
      last.left = LVIR_BOUNDS;
      SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&last));
    }
    return POINT{4, std::min(static_cast<int>(r.bottom) - 1, std::max(static_cast<int>(last.bottom), 20) + 2)};
  }
  NeedIndex(a, index, count, "the list view");
  // Scrolled into view first, so the rectangle measured lies in the client area.
  SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  RECT r{};
  if (column == 0) {
    r.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  } else {
    // LVM_GETSUBITEMRECT takes the column in top and the part in left; a zero result means the
    // column does not exist.
    r.top = column;
    r.left = LVIR_BOUNDS;
    if (!SendMessageA(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)))
      Fail("scripted " + a.Describe() + ": the list view has no column " + std::to_string(column));
  }
  return CentreOf(r);
}

// Text of a tree item, up to 259 characters; TVIF_HANDLE makes the control identify the item by
// hItem.
std::string TreeText(HWND tree, HTREEITEM item) {
  char buffer[260] = {};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = buffer;
  tv.cchTextMax = sizeof buffer;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return buffer;
}

bool TreeExpanded(HWND tree, HTREEITEM item) {
  return (SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// kTreeButtonPoint answers with the button's client point packed like an lParam, or -1 when the
// item has no expand button. GET_X_LPARAM keeps the coordinates signed.
void ClickTreeButton(HWND tree, HTREEITEM item, const UserAction& a) {
  SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  LRESULT p = SendMessageA(tree, kTreeButtonPoint, 0, reinterpret_cast<LPARAM>(item));
  if (p == -1) Fail("scripted " + a.Describe() + ": tree item '" + TreeText(tree, item) + "' has no expand button");
  MouseAt(tree, POINT{GET_X_LPARAM(p), GET_Y_LPARAM(p)}, Button::Left, false);
}

// Finds the item of path, expanding the collapsed items above it as a user would.
HTREEITEM TreeItemOf(HWND tree, const UserAction& a) {
  // a.text is a '/'-separated path: "Fonts/Sizes" finds the root item "Fonts", expands it if it is
  // collapsed, then finds its child "Sizes".
  HTREEITEM parent = nullptr;
  HTREEITEM item = nullptr;
  size_t start = 0;
  for (;;) {
    size_t slash = a.text.find('/', start);
    std::string name = a.text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // The expand button is clicked only when the parent is collapsed, since a click on an expanded
    // item's button would collapse it.
    if (parent && !TreeExpanded(tree, parent)) ClickTreeButton(tree, parent, a);
    item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT,
                                                    reinterpret_cast<LPARAM>(parent)));
    std::string seen;
    // The first sibling whose text matches exactly is taken; the others are gathered only for the
    // error text.
    while (item && TreeText(tree, item) != name) {
      seen += (seen.empty() ? "'" : ", '") + TreeText(tree, item) + "'";
      item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    }
    if (!item)
      Fail("scripted " + a.Describe() + ": the tree has no item '" + name + "' there (it has " +
           (seen.empty() ? std::string("none") : seen) + ")");
    // The last segment, after the final slash, gives the item returned; each earlier segment
    // becomes the parent of the next.
    if (slash == std::string::npos) return item;
    parent = item;
    start = slash + 1;
  }
}

// Centre of the item's label, after the item is scrolled into view.
POINT TreeLabelPoint(HWND tree, HTREEITEM item) {
  SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  RECT r{};
  // TVM_GETITEMRECT takes the item's handle in the first bytes of the rectangle on input; TRUE
  // asks for the text part only.
  std::memcpy(&r, &item, sizeof item);
  SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
  return CentreOf(r);
}

// The mouse at point (tree client coordinates) with the left button held or not:
// the message goes to the window with the capture, else to the tree.
void DragMouse(HWND tree, POINT at, UINT msg, bool held) {
  POINT screen = at;
  ClientToScreen(tree, &screen);
  SetCursorPos(screen.x, screen.y);
  // The capture is read again for each message, so once the tree captures the mouse on the press,
  // every later move and the release go to it.
  HWND to = GetCapture() ? GetCapture() : tree;
  // Only a press with no capture goes through activation; if that refuses the press, the press is
  // dropped.
  if (msg == WM_LBUTTONDOWN && !GetCapture() && !MousePressActivates(to, HTCLIENT, msg)) return;
  // The point is made relative to whichever window receives the message, which need not be the
  // tree.
  POINT local = screen;
  ScreenToClient(to, &local);
  BYTE* keys = S().keys;
  if (held) keys[VK_LBUTTON] |= 0x80;
  else keys[VK_LBUTTON] &= static_cast<BYTE>(~0x80);
  if (IsWindow(to)) SendMessageA(to, msg, held ? MK_LBUTTON : 0, MAKELPARAM(local.x, local.y));
}

// Drags the item at a.text's path either onto the item named by names[0] (DragTree) or to a point
// 8 pixels past the named side of the client area (DragTreeOutside).
void DragInTree(HWND tree, const UserAction& a) {
  HTREEITEM from = TreeItemOf(tree, a);
  POINT start = TreeLabelPoint(tree, from);
  POINT end{};
  int moves = 1;
  if (a.kind == UserAction::Kind::DragTree) {
    UserAction toPath = a;
    toPath.text = a.names.empty() ? "" : a.names[0];
    HTREEITEM to = TreeItemOf(tree, toPath);
    end = TreeLabelPoint(tree, to);
  } else {
    RECT r;
    GetClientRect(tree, &r);
    std::string side = a.names.empty() ? "" : a.names[0];
    if (side == "above") end = POINT{start.x, r.top - 8};
    else if (side == "below") end = POINT{start.x, r.bottom + 8};
    else if (side == "left") end = POINT{r.left - 8, start.y};
    else if (side == "right") end = POINT{r.right + 8, start.y};
    else Fail("scripted " + a.Describe() + ": no side '" + side + "' (above, below, left or right)");
    // The outside point is moved to index times, at least once; 0 or a negative index gives one
    // move.
    moves = a.index < 1 ? 1 : a.index;
  }
  DragMouse(tree, start, WM_MOUSEMOVE, false);
  DragMouse(tree, start, WM_LBUTTONDOWN, true);
  // A held move 10 pixels down and right of the press comes before the trip to the end point, so
  // the tree sees the mouse leave the press point with the button down.
  DragMouse(tree, POINT{start.x + 10, start.y + 10}, WM_MOUSEMOVE, true);
  for (int i = 0; i < moves; ++i) DragMouse(tree, end, WM_MOUSEMOVE, true);
  DragMouse(tree, end, WM_LBUTTONUP, false);
}

// Posted, not sent, so the keys arrive through the message loop, where TranslateMessage and
// IsDialogMessage see them. Modifiers go down first and come up last, in reverse order.
void PostKey(HWND to, UINT vk, bool shift, bool control, bool alt) {
  if (shift) PostMessageA(to, WM_KEYDOWN, VK_SHIFT, 1);
  if (control) PostMessageA(to, WM_KEYDOWN, VK_CONTROL, 1);
  // A key held with Alt arrives as a system key, with the context bit set; F10
  // is a system key of its own, as the platform sends it.
  const bool system = alt || vk == VK_F10;
  // The lParam carries a repeat count of 1; on the releases, 0xC0000001 sets the previous-state
  // and transition bits a key-up has.
  PostMessageA(to, system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, alt ? 0x20000001 : 1);
  PostMessageA(to, system ? WM_SYSKEYUP : WM_KEYUP, vk, static_cast<LPARAM>(alt ? 0xE0000001u : 0xC0000001u));
  if (control) PostMessageA(to, WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC0000001u));
  if (shift) PostMessageA(to, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u));
}

// Chooses how to select by class: list box, list view and tab control get a click on the item, and
// a combo box takes kComboUserSelect with the index.
void SelectInControl(HWND control, const UserAction& a) {
  std::string cls = Lowercase(control);
  if (cls == "listbox") {
    MouseAt(control, ListBoxItemPoint(control, a, a.index), Button::Left, false);
  } else if (cls == "combobox") {
    int count = static_cast<int>(SendMessageA(control, CB_GETCOUNT, 0, 0));
    NeedIndex(a, a.index, count, "the combo box");
    SendMessageA(control, kComboUserSelect, static_cast<WPARAM>(a.index), 0);
  } else if (cls == "syslistview32") {
    MouseAt(control, ListViewItemPoint(control, a, a.index, 0), Button::Left, false);
  } else if (cls == "systabcontrol32") {
    int count = static_cast<int>(SendMessageA(control, TCM_GETITEMCOUNT, 0, 0));
    NeedIndex(a, a.index, count, "the tab control");
    RECT r;
    SendMessageA(control, TCM_GETITEMRECT, static_cast<WPARAM>(a.index), reinterpret_cast<LPARAM>(&r));
    MouseAt(control, CentreOf(r), Button::Left, false);
  } else {
    Fail("scripted " + a.Describe() + ": Select does not apply to a " + cls + " control");
  }
}

void SelectManyInControl(HWND control, const UserAction& a) {
  std::string cls = Lowercase(control);
  // Sorted for binary_search; a repeated index is harmless.
  std::vector<int> wanted = a.indices;
  std::sort(wanted.begin(), wanted.end());
  auto want = [&wanted](int i) { return std::binary_search(wanted.begin(), wanted.end(), i); };
  if (cls == "listbox") {
    DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    int count = static_cast<int>(SendMessageA(control, LB_GETCOUNT, 0, 0));
    for (int i : wanted) NeedIndex(a, i, count, "the list box");
    auto selected = [control](int i) { return SendMessageA(control, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0; };
    // In a multiple-selection list box each click toggles one item, so only items whose state
    // differs from the wanted one are clicked.
    if (style & LBS_MULTIPLESEL) {
      for (int i = 0; i < count; ++i)
        if (selected(i) != want(i)) MouseAt(control, ListBoxItemPoint(control, a, i), Button::Left, false);
    } else if (style & LBS_EXTENDEDSEL) {
      // In an extended-selection list box a plain click on the first wanted item selects it alone;
      // Control-clicks then toggle every item still differing. With nothing wanted, the
      // Control-clicks clear the present selection.
      if (!wanted.empty()) MouseAt(control, ListBoxItemPoint(control, a, wanted[0]), Button::Left, false);
      for (int i = 0; i < count; ++i)
        if (selected(i) != want(i)) MouseAt(control, ListBoxItemPoint(control, a, i), Button::Left, false, false, true);
    } else {
      Fail("scripted " + a.Describe() + ": the list box takes one selection only");
    }
  } else if (cls == "syslistview32") {
    DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    // The single-selection check comes before the indices are checked against the item count.
    if ((style & LVS_SINGLESEL) && wanted.size() > 1)
      Fail("scripted " + a.Describe() + ": the list view takes one selection only");
    int count = static_cast<int>(SendMessageA(control, LVM_GETITEMCOUNT, 0, 0));
    for (int i : wanted) NeedIndex(a, i, count, "the list view");
    auto selected = [control](int i) {
      return (SendMessageA(control, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    };
    // The same pattern as the extended list box: a plain click on the first wanted item, then
    // Control-clicks on each item that still differs.
    if (!wanted.empty()) MouseAt(control, ListViewItemPoint(control, a, wanted[0], 0), Button::Left, false);
    for (int i = 0; i < count; ++i)
      if (selected(i) != want(i))
        MouseAt(control, ListViewItemPoint(control, a, i, 0), Button::Left, false, false, true);
  } else {
    Fail("scripted " + a.Describe() + ": SelectMany does not apply to a " + cls + " control");
  }
}

// These kinds only fit a frame whose answer callback takes them, so Apply rejects them.
bool IsAnswerKind(UserAction::Kind k) {
  using K = UserAction::Kind;
  return k == K::Colour || k == K::Cancel || k == K::Menu || k == K::MenuCommand || k == K::OpenFile ||
         k == K::OpenFiles || k == K::SaveFile || k == K::Folder || k == K::Print || k == K::PrintSetup;
}

// Plays a window action on target; what names target in error texts.
// The window a key sent to target reaches: the focused window where it lies in
// target's top-level window, else target itself.
HWND KeyReceiver(HWND target) {
  // The focused window receives the key only when it shares target's top-level window; focus in
  // another top-level window leaves the key with target.
  HWND focus = GetFocus();
  Window* f = Win(focus);
  Window* t = Win(target);
  return (f && t && TopLevelOf(f) == TopLevelOf(t)) ? focus : target;
}

// What a person sees of the window a key reaches, and what the program was told,
// taken before and after the key: the same both times, the key took no action.
struct KeySight {
  uint64_t changes = 0;  // Session::seenChanges
  HWND focus = nullptr, active = nullptr;
  std::string text;       // the focused window's
  LRESULT selection[2] = {};  // the focused control's selection and caret, where it has them
  int scroll[2] = {};     // the focused window's own scroll bars
  DWORD style = 0;
  BYTE locks = 0;  // Caps, Num and Scroll Lock, toggled on or not: the keyboard's lights

  // Snapshot of the session as it stands; the window queries it makes restore the change counter,
  // so taking a snapshot does not count as a change.
  static KeySight Now() {
    Session& s = S();
    KeySight k;
    k.changes = s.seenChanges;
    k.focus = s.focus;
    k.active = s.active;
    // Low toggle bit of Caps, Num and Scroll Lock packed into bits 0, 1 and 2.
    k.locks = static_cast<BYTE>((s.keys[VK_CAPITAL] & 1) | (s.keys[VK_NUMLOCK] & 1) << 1 | (s.keys[VK_SCROLL] & 1) << 2);
    Window* f = Win(s.focus);
    if (!f) return k;
    // Read without the counter moving: these queries tell of nothing.
    const uint64_t changes = s.seenChanges;
    const int length = GetWindowTextLengthA(f->hwnd);
    // One extra character for the terminating null; the string then shrinks to the count actually
    // copied.
    k.text.resize(static_cast<size_t>(length) + 1);
    k.text.resize(static_cast<size_t>(GetWindowTextA(f->hwnd, k.text.data(), length + 1)));
    const std::string cls = Lowercase(f->hwnd);
    // Rich edit class names start with "richedit", whatever follows.
    if (cls == "edit" || cls.rfind("richedit", 0) == 0) {
      k.selection[0] = SendMessageA(f->hwnd, EM_GETSEL, 0, 0);
    } else if (cls == "listbox") {
      k.selection[0] = SendMessageA(f->hwnd, LB_GETCURSEL, 0, 0);
      k.selection[1] = SendMessageA(f->hwnd, LB_GETCARETINDEX, 0, 0);
    } else if (cls == "combobox") {
      k.selection[0] = SendMessageA(f->hwnd, CB_GETCURSEL, 0, 0);
      k.selection[1] = SendMessageA(f->hwnd, CB_GETEDITSEL, 0, 0);
    }
    // The focused window is looked up again, since the messages sent above could have destroyed
    // it.
    if ((f = Win(k.focus)) != nullptr) {
      k.scroll[0] = f->scrollBars[SB_HORZ].pos;
      k.scroll[1] = f->scrollBars[SB_VERT].pos;
      k.style = f->style;
    }
    s.seenChanges = changes;
    return k;
  }
  // Every field must match; any difference counts as the key having had an effect.
  bool operator==(const KeySight& o) const {
    return changes == o.changes && focus == o.focus && active == o.active && text == o.text &&
           selection[0] == o.selection[0] && selection[1] == o.selection[1] && scroll[0] == o.scroll[0] &&
           scroll[1] == o.scroll[1] && style == o.style && locks == o.locks;
  }
};

// The judgement of the key or selection `a` about to be sent to `to`: a call that fails, naming
// the window (a message box as its wait names it, with its text),
// when nothing a person sees or the program was told changed since.
std::function<void()> ActionJudgement(HWND to, const UserAction& a) {
  // The error names the top-level window, or, for a message box frame on it, the name the frame
  // gives it.
  Window* w = Win(to);
  Window* top = w ? TopLevelOf(w) : nullptr;
  std::string where = top ? WhatIs(top->hwnd) : std::string("a destroyed window"), reached;
  for (const ModalFrame* frame : D().frames)
    if (top && frame->kind == ModalKind::MessageBox && frame->hwnd == top->hwnd && !frame->what.empty())
      where = frame->what;
  // For a child window the error also names the control's class and identifier.
  if (w && w->IsChild()) {
    char cls[64] = {};
    GetClassNameA(to, cls, sizeof cls);
    reached = std::string(a.kind == UserAction::Kind::Select ? " (the click reached its " : " (the key reached its ") +
              cls + " control " + std::to_string(w->id) + ")";
  }
  const std::string key = a.kind == UserAction::Kind::Select
                              ? "selection of item " + std::to_string(a.index)
                              : "key " + PlayKeyName(a.key, a.shift, a.control, a.alt);
  // Taken now, before the action is applied; the returned call compares it with a fresh snapshot
  // once the action's messages have run.
  const KeySight before = KeySight::Now();
  return [before, where, reached, key] {
    if (!(KeySight::Now() == before)) return;
    Fail("the " + where + " took no action for the " + key + reached +
         ": no command ran, no control told of a change, no window or menu came or went, and focus, text, "
         "selection and scroll position stayed as they were");
  };
}

// Runs one action against target. It throws through Fail for a window that no longer exists, for a
// kind that belongs to a common dialog or menu, or for a kind this switch does not handle.
void Apply(HWND target, const UserAction& a, const std::string& what) {
  using K = UserAction::Kind;
  if (!IsWindow(target)) Fail("scripted " + a.Describe() + ": the window is gone");
  if (IsAnswerKind(a.kind)) Fail("scripted " + a.Describe() + " does not fit " + what);
  switch (a.kind) {
    case K::Do:
      // Do hands target to the script's own function, with no checks.
      a.call(target);
      return;
    case K::Click: {
      HWND c = UsableControl(target, a, what);
      MouseAt(c, ClientCentre(c), Button::Left, false);
      return;
    }
    case K::Check: {
      HWND c = UsableControl(target, a, what);
      // Only BST_CHECKED counts as on, so an indeterminate box is clicked when on is wanted and
      // left alone when off is wanted.
      bool on = SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
      if (on != a.on) MouseAt(c, ClientCentre(c), Button::Left, false);
      return;
    }
    case K::Type: {
      HWND c = UsableControl(target, a, what);
      std::string cls = Lowercase(c);
      // A read-only field takes no typing: the keys a person types there change nothing.
      if (cls == "edit" && (GetWindowLongA(c, GWL_STYLE) & ES_READONLY))
        Fail("scripted " + a.Describe() + ": control " + std::to_string(a.id) + " of " + what +
             " is read-only, so typing changes nothing");
      // Focus, then select all, so the typed characters replace the present text instead of adding
      // to it.
      SetFocus(c);
      if (cls == "combobox")
        SendMessageA(c, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
      else
        SendMessageA(c, EM_SETSEL, 0, -1);
      // One WM_CHAR per byte, cast through unsigned char so bytes above 127 are not sign-extended;
      // a control destroyed mid-text gets no more characters.
      for (char ch : a.text)
        if (IsWindow(c)) SendMessageA(c, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)), 1);
      return;
    }
    case K::Select:
      SelectInControl(UsableControl(target, a, what), a);
      return;
    case K::SelectMany:
      SelectManyInControl(UsableControl(target, a, what), a);
      return;
    case K::DoubleClick:
    case K::RightClick: {
      HWND c = UsableControl(target, a, what);
      std::string cls = Lowercase(c);
      Button button = a.kind == K::DoubleClick ? Button::Left : Button::Right;
      bool twice = a.kind == K::DoubleClick;
      if (cls == "listbox")
        MouseAt(c, ListBoxItemPoint(c, a, a.index), button, twice);
      else if (cls == "syslistview32")
        MouseAt(c, ListViewItemPoint(c, a, a.index, a.column), button, twice);
      else
        MouseAt(c, ClientCentre(c), button, twice);
      return;
    }
    case K::ClickColumn: {
      HWND c = UsableControl(target, a, what);
      if (Lowercase(c) != "syslistview32" || (GetWindowLongA(c, GWL_STYLE) & LVS_NOCOLUMNHEADER))
        Fail("scripted " + a.Describe() + ": control " + std::to_string(a.id) + " shows no column headers");
      int x = 0;
      // x is the sum of the widths of the earlier columns: widths 100 and 80 with index 1 give x
      // 100, and the click lands at 100+40 = 140, 10 pixels down in the header.
      for (int i = 0; i < a.index; ++i) x += static_cast<int>(SendMessageA(c, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
      int width = static_cast<int>(SendMessageA(c, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(a.index), 0));
      // A negative index skips the loop and fails here; an index past the last column reads a
      // width of 0 and fails as well.
      if (a.index < 0 || width <= 0) Fail("scripted " + a.Describe() + ": the list view has no such column");
      MouseAt(c, POINT{x + width / 2, 10}, Button::Left, false);
      return;
    }
    case K::SelectTree:
    case K::ExpandTree:
    case K::DoubleClickTree:
    case K::RightClickTree: {
      HWND c = UsableControl(target, a, what);
      if (Lowercase(c) != "systreeview32")
        Fail("scripted " + a.Describe() + ": control " + std::to_string(a.id) + " is not a tree view");
      HTREEITEM item = TreeItemOf(c, a);
      // The expand button is clicked whatever the item's state; only the items above it are
      // expanded on the way.
      if (a.kind == K::ExpandTree)
        ClickTreeButton(c, item, a);
      else
        MouseAt(c, TreeLabelPoint(c, item), a.kind == K::RightClickTree ? Button::Right : Button::Left,
                a.kind == K::DoubleClickTree);
      return;
    }
    case K::DragTree:
    case K::DragTreeOutside: {
      HWND c = UsableControl(target, a, what);
      if (Lowercase(c) != "systreeview32")
        Fail("scripted " + a.Describe() + ": control " + std::to_string(a.id) + " is not a tree view");
      DragInTree(c, a);
      return;
    }
    case K::Key:
      // Posted to the focused window of target's top level; the caller decides whether the key is
      // judged.
      PostKey(KeyReceiver(target), a.key, a.shift, a.control, a.alt);
      return;
    case K::Hover: {
      // Hover needs only that the control exists, not that it is shown or enabled, and sends a
      // move without any press or activation.
      HWND c = FindControl(target, a.id);
      if (!c) Fail("scripted " + a.Describe() + ": " + what + " has no control " + std::to_string(a.id));
      POINT p = ClientCentre(c);
      POINT screen = p;
      ClientToScreen(c, &screen);
      SetCursorPos(screen.x, screen.y);
      SendMessageA(c, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
      return;
    }
    case K::Close: {
      Window* t = TopLevelOf(Win(target));
      // A close button needs WS_SYSMENU and a class without CS_NOCLOSE; the close arrives as
      // SC_CLOSE, as a click on that button would send it.
      if (!(t->style & WS_SYSMENU) || (t->cls->style & CS_NOCLOSE))
        Fail("scripted " + a.Describe() + ": " + WhatIs(t->hwnd) + " has no close button");
      if (!IsEnabledTree(t)) Fail("scripted " + a.Describe() + ": " + WhatIs(t->hwnd) + " is disabled");
      SendMessageA(t->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    }
    case K::Answer: {
      // key holds the button identifier; only direct children of target are searched.
      HWND button = GetDlgItem(target, static_cast<int>(a.key));
      if (!button) Fail("scripted " + a.Describe() + ": " + what + " has no such button");
      MouseAt(button, ClientCentre(button), Button::Left, false);
      return;
    }
    case K::MenuBar: {
      Window* t = TopLevelOf(Win(target));
      HMENU menu = GetMenu(t->hwnd);
      if (!menu) Fail("scripted " + a.Describe() + ": " + WhatIs(t->hwnd) + " has no menu bar");
      if (!IsEnabledTree(t)) Fail("scripted " + a.Describe() + ": " + WhatIs(t->hwnd) + " is disabled");
      HWND owner = t->hwnd;
      // Enter, init and exit messages bracket the menu walk as a real menu loop does. Exit is sent
      // even when the path fails, before Fail throws, and the command follows exit only when a
      // path was chosen.
      SendMessageA(owner, WM_ENTERMENULOOP, FALSE, 0);
      SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
      UINT command = 0;
      std::string error;
      bool ok = ChooseMenuPath(menu, a.text, owner, true, &command, &error);
      if (IsWindow(owner)) SendMessageA(owner, WM_EXITMENULOOP, FALSE, 0);
      if (!ok) Fail("scripted " + a.Describe() + ": the menu bar " + error);
      if (IsWindow(owner)) SendMessageA(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
      return;
    }
    default:
      Fail("scripted " + a.Describe() + " does not fit " + what);
  }
}

// The dialog that hwnd belongs to, or null; used to route messages through IsDialogMessage.
HWND DialogOf(HWND hwnd) {
  Window* w = Win(hwnd);
  if (!w) return nullptr;
  Window* top = TopLevelOf(w);
  return top->dialog ? top->hwnd : nullptr;
}

// A frame is done once it is marked ended. A dialog or message box frame is also done when its
// window is gone or its dialog has ended; other kinds end only through the flag.
bool FrameDone(const ModalFrame& frame) {
  if (frame.ended) return true;
  if (frame.kind == ModalKind::Dialog || frame.kind == ModalKind::MessageBox) {
    Window* w = Win(frame.hwnd);
    return !w || (w->dialog && w->dialog->ended);
  }
  return false;
}

// Presses the configured button if the box has it, else the box's default button from DM_GETDEFID,
// else IDOK. The press goes in as a BN_CLICKED command, not as a mouse click.
void AutoAnswer(ModalFrame& frame) {
  int id = D().autoAnswer;
  if (!GetDlgItem(frame.hwnd, id)) {
    LRESULT def = SendMessageA(frame.hwnd, DM_GETDEFID, 0, 0);
    id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
  }
  SendMessageA(frame.hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(frame.hwnd, id)));
}

}  // namespace

// Registers the frame as the innermost one and raises the session's modal depth; the destructor
// undoes both.
ModalFrame::ModalFrame(ModalKind k, HWND h, std::string w) : kind(k), hwnd(h), what(std::move(w)) {
  D().frames.push_back(this);
  S().modalDepth++;
}

ModalFrame::~ModalFrame() {
  auto& frames = D().frames;
  // Removed wherever it stands in the stack, not only from the end.
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
  S().modalDepth--;
}

// Top-level window of the innermost frame that shows a window, using its hwnd or else its panel.
// Menu and message-wait frames are skipped, as are windows being destroyed or not visible; null
// when none qualifies.
HWND ModalBoxWindow() {
  const auto& frames = D().frames;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    const ModalFrame& f = **it;
    if (f.kind == ModalKind::Menu || f.kind == ModalKind::MessageWait) continue;
    Window* w = Win(f.hwnd ? f.hwnd : f.panel);
    if (w && !w->destroying && (w->style & WS_VISIBLE)) return TopLevelOf(w)->hwnd;
  }
  return nullptr;
}

// True when top, or any window up its chain of owners, has box as its top-level window.
bool BelongsToBox(HWND top, HWND box) {
  Window* w = Win(top);
  // An owner chain is short; the bound only keeps a damaged one from looping.
  for (int depth = 0; w && depth < 64; ++depth) {
    w = TopLevelOf(w);
    if (w->hwnd == box) return true;
    w = Win(w->owner);
  }
  return false;
}

// Never returns: records the text for LastError, counts it in failures (which Reset leaves alone)
// and throws.
void Fail(const std::string& text) {
  D().lastError = text;
  ++D().failures;
  throw ScriptError(text);
}

// Returns the new record's index for ShownAt.
size_t RecordShown(ShownBox box) {
  D().history.push_back(std::move(box));
  return D().history.size() - 1;
}

ShownBox& ShownAt(size_t index) {
  // An index past the end yields this one shared record, so writes through it persist between such
  // calls.
  static ShownBox lost;
  auto& history = D().history;
  return index < history.size() ? history[index] : lost;
}

// Called each time the modal loop finds no message. It first judges the key played on the previous
// call, then plays one action, or waits on a display, or auto-answers a message box, or fails when
// nothing is scripted.
void PlayNextUserAction(ModalFrame& frame) {
  Driver& d = D();
  // The loop has processed the messages of the key it played last: judge it.
  if (d.keyToJudge) {
    std::function<void()> judge = std::move(d.keyToJudge);
    d.keyToJudge = nullptr;
    judge();
  }
  if (d.queue.empty()) {
    // On a display the person in front of it answers.
    if (DisplayWait* display = S().display.load()) {
      display->WaitForInput(frame.what);
      return;
    }
    if (frame.kind == ModalKind::MessageBox && d.autoAnswer) {
      AutoAnswer(frame);
      return;
    }
    Fail(frame.what + " is waiting for the user, but no user action is scripted");
  }
  UserAction a = std::move(d.queue.front());
  d.queue.pop_front();
  // Do runs against the frame's window before any answer callback sees it.
  if (a.kind == UserAction::Kind::Do) {
    a.call(frame.hwnd);
    return;
  }
  // A frame with an answer callback, such as a common dialog or a menu, takes every other action
  // itself; a false result means the action does not fit.
  if (frame.answer) {
    if (!frame.answer(a)) Fail("scripted " + a.Describe() + " does not fit " + frame.what);
    return;
  }
  if (a.kind == UserAction::Kind::Answer && frame.kind != ModalKind::MessageBox)
    Fail("scripted " + a.Describe() + " does not fit " + frame.what + ", which is not a message box");
  HWND target = frame.hwnd;
  // A frame that waits for messages has no window of its own, so the action goes to whichever
  // window is active.
  if (frame.kind == ModalKind::MessageWait) {
    target = GetActiveWindow();
    if (!target) Fail("scripted " + a.Describe() + ": no window is active");
  }
  std::function<void()> judge;
  // Built before Apply so its snapshot precedes the key; kept in keyToJudge and run on the next
  // call, after the loop has processed the key's posted messages.
  if (a.kind == UserAction::Kind::Key) judge = ActionJudgement(KeyReceiver(target), a);
  Apply(target, a, frame.what);
  d.keyToJudge = std::move(judge);
}

// Dispatches messages until the frame is done, playing one scripted action each time the queue is
// empty.
void RunModalLoop(ModalFrame& frame) {
  int handled = 0;
  while (!FrameDone(frame)) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit message is posted again so the loop outside this one also sees it; the frame
        // records the quit and returns.
        PostQuitMessage(static_cast<int>(msg.wParam));
        frame.quit = true;
        return;
      }
      // The count resets each time the queue empties, so the limit applies only to an unbroken run
      // of messages.
      if (++handled > 100000) Fail(frame.what + ": 100000 messages without a pause; a window keeps posting");
      // A dialog or message box frame routes every message through its own window's
      // IsDialogMessage; other frames use the dialog, if any, that the message's window belongs
      // to.
      bool boxed = frame.kind == ModalKind::Dialog || frame.kind == ModalKind::MessageBox;
      HWND dialog = boxed ? frame.hwnd : DialogOf(msg.hwnd);
      if (!(dialog && IsDialogMessageA(dialog, &msg))) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      continue;
    }
    handled = 0;
    PlayNextUserAction(frame);
  }
}

}  // namespace win32::detail

namespace win32 {

using namespace detail;

// Text of the action in the form the user:: functions take, used in every error message.
std::string UserAction::Describe() const {
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  auto id_ = std::to_string(id);
  switch (kind) {
    case Kind::Click: return "Click(" + id_ + ")";
    case Kind::Check: return "Check(" + id_ + (on ? ", true)" : ", false)");
    case Kind::Type: return "Type(" + id_ + ", " + quoted(text) + ")";
    case Kind::Select: return "Select(" + id_ + ", " + std::to_string(index) + ")";
    case Kind::SelectMany: {
      std::string list;
      for (int i : indices) list += (list.empty() ? "" : ", ") + std::to_string(i);
      return "SelectMany(" + id_ + ", {" + list + "})";
    }
    case Kind::DoubleClick: return "DoubleClick(" + id_ + ", " + std::to_string(index) + ")";
    case Kind::RightClick: return "RightClick(" + id_ + ", " + std::to_string(index) + ")";
    case Kind::ClickColumn: return "ClickColumn(" + id_ + ", " + std::to_string(index) + ")";
    case Kind::SelectTree: return "SelectTree(" + id_ + ", " + quoted(text) + ")";
    case Kind::ExpandTree: return "ExpandTree(" + id_ + ", " + quoted(text) + ")";
    case Kind::DoubleClickTree: return "DoubleClickTree(" + id_ + ", " + quoted(text) + ")";
    case Kind::RightClickTree: return "RightClickTree(" + id_ + ", " + quoted(text) + ")";
    case Kind::Key: return "Key(" + std::to_string(key) + ")";
    case Kind::Hover: return "Hover(" + id_ + ")";
    case Kind::Close: return "Close()";
    case Kind::Answer: {
      static const char* names[] = {"0", "IDOK", "IDCANCEL", "IDABORT", "IDRETRY", "IDIGNORE", "IDYES", "IDNO",
                                    "IDCLOSE", "IDHELP", "IDTRYAGAIN", "IDCONTINUE"};
      // Values 0 to 11 are shown by name from the table; higher button values are shown as
      // numbers.
      return std::string("Answer(") + (key < 12 ? names[key] : std::to_string(key).c_str()) + ")";
    }
    case Kind::Colour: {
      char buffer[32];
      // The colour printed as six hexadecimal digits.
      std::snprintf(buffer, sizeof buffer, "Colour(0x%06x)", colour);
      return buffer;
    }
    case Kind::Cancel: return "Cancel()";
    case Kind::Menu: return "Menu(" + quoted(text) + ")";
    case Kind::MenuCommand: return "MenuCommand(" + std::to_string(key) + ")";
    case Kind::MenuBar: return "MenuBar(" + quoted(text) + ")";
    case Kind::OpenFile: return "OpenFile(" + quoted(text) + ")";
    case Kind::OpenFiles: return "OpenFiles(" + quoted(text) + ", " + std::to_string(names.size()) + " names)";
    case Kind::SaveFile: return "SaveFile(" + quoted(text) + ")";
    case Kind::Folder: return "Folder(" + quoted(text) + ")";
    case Kind::Do: return "Do(...)";
    case Kind::Print: return "Print(" + quoted(text) + ")";
    case Kind::PrintSetup: return "PrintSetup(" + std::to_string(index) + (on ? ", landscape)" : ", portrait)");
    case Kind::DragTree: return "DragTree(" + id_ + ", " + quoted(text) + ", " + quoted(names.empty() ? "" : names[0]) + ")";
    case Kind::DragTreeOutside:
      return "DragTreeOutside(" + id_ + ", " + quoted(text) + ", " + quoted(names.empty() ? "" : names[0]) + ", " +
             std::to_string(index) + ")";
  }
  // Reached only for a kind value outside the cases above.
  return "?";
}

namespace user {

namespace {
// Sets kind and id; every other field keeps its default.
UserAction Make(UserAction::Kind kind, int id = 0) {
  UserAction a;
  a.kind = kind;
  a.id = id;
  return a;
}
UserAction MakeText(UserAction::Kind kind, int id, std::string text) {
  UserAction a = Make(kind, id);
  a.text = std::move(text);
  return a;
}
}  // namespace

UserAction Click(int id) { return Make(UserAction::Kind::Click, id); }
UserAction Check(int id, bool on) {
  UserAction a = Make(UserAction::Kind::Check, id);
  a.on = on;
  return a;
}
UserAction Type(int id, std::string text) { return MakeText(UserAction::Kind::Type, id, std::move(text)); }
UserAction Select(int id, int index) {
  UserAction a = Make(UserAction::Kind::Select, id);
  a.index = index;
  return a;
}
UserAction SelectMany(int id, std::vector<int> indices) {
  UserAction a = Make(UserAction::Kind::SelectMany, id);
  a.indices = std::move(indices);
  return a;
}
UserAction DoubleClick(int id, int index, int column) {
  UserAction a = Make(UserAction::Kind::DoubleClick, id);
  a.index = index;
  a.column = column;
  return a;
}
UserAction RightClick(int id, int index, int column) {
  UserAction a = Make(UserAction::Kind::RightClick, id);
  a.index = index;
  a.column = column;
  return a;
}
UserAction ClickColumn(int id, int column) {
  UserAction a = Make(UserAction::Kind::ClickColumn, id);
  // The column goes in index, which Apply reads as the column for ClickColumn.
  a.index = column;
  return a;
}
UserAction SelectTree(int id, std::string path) { return MakeText(UserAction::Kind::SelectTree, id, std::move(path)); }
UserAction ExpandTree(int id, std::string path) { return MakeText(UserAction::Kind::ExpandTree, id, std::move(path)); }
UserAction DoubleClickTree(int id, std::string path) {
  return MakeText(UserAction::Kind::DoubleClickTree, id, std::move(path));
}
UserAction RightClickTree(int id, std::string path) {
  return MakeText(UserAction::Kind::RightClickTree, id, std::move(path));
}
UserAction Key(UINT virtualKey, bool shift, bool control, bool alt) {
  UserAction a = Make(UserAction::Kind::Key);
  a.key = virtualKey;
  a.shift = shift;
  a.control = control;
  a.alt = alt;
  return a;
}
UserAction Hover(int id) { return Make(UserAction::Kind::Hover, id); }
UserAction Close() { return Make(UserAction::Kind::Close); }
UserAction Answer(int button) {
  UserAction a = Make(UserAction::Kind::Answer);
  // The button identifier goes in key, where Apply and Describe look for it.
  a.key = static_cast<UINT>(button);
  return a;
}
UserAction Colour(COLORREF colour) {
  UserAction a = Make(UserAction::Kind::Colour);
  a.colour = colour;
  return a;
}
UserAction Cancel() { return Make(UserAction::Kind::Cancel); }
UserAction Menu(std::string path) { return MakeText(UserAction::Kind::Menu, 0, std::move(path)); }
UserAction MenuCommand(UINT command) {
  UserAction a = Make(UserAction::Kind::MenuCommand);
  a.key = command;
  return a;
}
UserAction MenuBar(std::string path) { return MakeText(UserAction::Kind::MenuBar, 0, std::move(path)); }
UserAction OpenFile(std::string path) { return MakeText(UserAction::Kind::OpenFile, 0, std::move(path)); }
UserAction OpenFiles(std::string folder, std::vector<std::string> names) {
  UserAction a = Make(UserAction::Kind::OpenFiles);
  a.text = std::move(folder);
  a.names = std::move(names);
  return a;
}
UserAction SaveFile(std::string path) { return MakeText(UserAction::Kind::SaveFile, 0, std::move(path)); }
UserAction Folder(std::string path) { return MakeText(UserAction::Kind::Folder, 0, std::move(path)); }
UserAction Print(std::string path) { return MakeText(UserAction::Kind::Print, 0, std::move(path)); }
UserAction PrintSetup(int paper, bool landscape) {
  UserAction a = Make(UserAction::Kind::PrintSetup);
  // The paper choice goes in index and landscape in on.
  a.index = paper;
  a.on = landscape;
  return a;
}
UserAction DragTree(int id, std::string from, std::string to) {
  UserAction a = MakeText(UserAction::Kind::DragTree, id, std::move(from));
  // The target path goes in names[0], where DragInTree reads it.
  a.names.push_back(std::move(to));
  return a;
}
UserAction DragTreeOutside(int id, std::string from, std::string side, int moves) {
  UserAction a = MakeText(UserAction::Kind::DragTreeOutside, id, std::move(from));
  // The side goes in names[0] and the move count in index, as DragInTree reads them.
  a.names.push_back(std::move(side));
  a.index = moves;
  return a;
}
UserAction Do(std::function<void(HWND)> call) {
  UserAction a = Make(UserAction::Kind::Do);
  a.call = std::move(call);
  return a;
}

}  // namespace user

// Appended at the back, so actions play in the order queued.
void ScriptedUser::Queue(UserAction action) { D().queue.push_back(std::move(action)); }

size_t ScriptedUser::Pending() { return D().queue.size(); }

// Moves out every waiting action, oldest first, and leaves the queue empty.
std::vector<UserAction> ScriptedUser::TakePending() {
  std::vector<UserAction> taken(std::make_move_iterator(D().queue.begin()), std::make_move_iterator(D().queue.end()));
  D().queue.clear();
  return taken;
}

// Plays one action outside any modal loop, then runs messages until idle, and only then checks the
// judgement, so the snapshot after the action sees every effect.
void ScriptedUser::Perform(HWND target, const UserAction& action, KeyJudge judge) {
  if (!IsWindow(target)) Fail("scripted " + action.Describe() + ": the target window is not a window");
  std::function<void()> judgement;
  // A key is judged only when the caller asks for KeyJudge::Layer; a selection is judged whenever
  // its control is found, and Apply fails when it is not.
  if (action.kind == UserAction::Kind::Key && judge == KeyJudge::Layer)
    judgement = ActionJudgement(KeyReceiver(target), action);
  if (action.kind == UserAction::Kind::Select && FindControl(target, action.id))
    judgement = ActionJudgement(FindControl(target, action.id), action);
  Apply(target, action, WhatIs(target));
  RunUntilIdle();
  if (judgement) judgement();
}

int ScriptedUser::RunPasses(int count) {
  int done = 0;
  for (; done < count; ++done) {
    MSG msg;
    // Looked at before removal, so a quit message stays queued for the loop that owns it; the
    // count returned is the number of messages dispatched.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) || msg.message == WM_QUIT) break;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    HWND dialog = DialogOf(msg.hwnd);
    if (!(dialog && IsDialogMessageA(dialog, &msg))) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return done;
}

// Runs rounds of 1000 messages until a round comes up short. The limit is checked only after a
// full round, so with a limit of 4500 the failure comes at 5000.
int ScriptedUser::RunUntilIdle(int limit) {
  int total = 0;
  for (;;) {
    int n = RunPasses(1000);
    total += n;
    if (n < 1000) return total;
    if (total >= limit) Fail(std::to_string(total) + " messages without a pause; a window keeps posting");
  }
}

// 0 turns auto-answering off.
void ScriptedUser::SetMessageBoxAutoAnswer(int button) { D().autoAnswer = button; }

const std::vector<ShownBox>& ScriptedUser::History() { return D().history; }

const std::string& ScriptedUser::LastError() { return D().lastError; }

uint64_t ScriptedUser::Failures() { return D().failures; }

// Checks the innermost frame first; message-wait frames are skipped, since they wait on messages
// and not on the user.
void ScriptedUser::FailIfWaiting() {
  const auto& frames = D().frames;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if ((*it)->kind != ModalKind::MessageWait && !FrameDone(**it))
      Fail((*it)->what + " is waiting for the user, but no user action is scripted");
}

void ScriptedUser::FailLibraryLoad(const char* name, bool fail) { SetLibraryLoadFailure(name, fail); }

// Nothing happens when the application is already in the requested state.
void ScriptedUser::SetAppActive(bool active) {
  Session& s = S();
  Driver& d = D();
  if (s.appActive == active) return;
  // The handles are copied first, since the activation handlers may create or destroy top-level
  // windows.
  std::vector<HWND> tops;
  for (Window* t : s.topLevels) tops.push_back(t->hwnd);
  if (!active) {
    d.lastActive = s.active;
    for (HWND h : tops) SendMessageA(h, WM_ACTIVATEAPP, FALSE, 0);
    if (Window* a = Win(s.active)) {
      // Active and focus are cleared before the deactivation messages are sent, so handlers that
      // query them already see nothing active or focused.
      s.active = nullptr;
      Send(a, WM_NCACTIVATE, FALSE, 0);
      Send(a, WM_ACTIVATE, WA_INACTIVE, 0);
      if (Window* f = Win(s.focus)) {
        s.focus = nullptr;
        Send(f, WM_KILLFOCUS, 0, 0);
      }
    }
    s.appActive = false;
    NoteAppDeactivated();
  } else {
    s.appActive = true;
    for (HWND h : tops) SendMessageA(h, WM_ACTIVATEAPP, TRUE, 0);
    // Only the remembered active window is restored, and only if it still exists.
    if (Win(d.lastActive)) SetActiveWindow(d.lastActive);
  }
}

// Plays a resize drag: WM_SIZING may change the proposed rectangle before it is applied, and the
// window is then placed at it without activation or a change in z-order.
void ScriptedUser::DragResize(HWND hwnd, const RECT& proposed, int edge) {
  Window* w = Win(hwnd);
  if (!w) Fail("DragResize: not a window");
  SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  RECT r = proposed;
  SendMessageA(hwnd, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
  // Looked up again, since the sizing handler may have destroyed the window.
  if ((w = Win(hwnd)) != nullptr) {
    // The rectangle is shifted by the parent's origin into the coordinates SetWindowPos takes for
    // this window.
    POINT o = ParentOrigin(w);
    SetWindowPos(hwnd, nullptr, r.left - o.x, r.top - o.y, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

void ScriptedUser::Reset() {
  Driver& d = D();
  // Fails while any modal frame is open, since the frames point into live loops that Reset would
  // undercut.
  if (!d.frames.empty()) Fail("ScriptedUser::Reset inside a modal loop");
  // Clears every piece of driver state except the failure count, then the library-load,
  // common-dialog and window state held elsewhere.
  d.queue.clear();
  d.history.clear();
  d.lastError.clear();
  d.autoAnswer = 0;
  d.lastActive = nullptr;
  d.keyToJudge = nullptr;
  ResetLibraryLoadFailures();
  ResetCommonDialogError();
  ResetWindows();
}

}  // namespace win32
