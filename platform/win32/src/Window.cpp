// Windows: creation and destruction, the window tree, window data, placement,
// visibility, enabling, focus, activation, capture, the cursor and key states.
#include <algorithm>
#include <cstring>

#include "Controls.h"
#include "win32/CommCtrl.h"

namespace win32::detail {

namespace {

// Erases every occurrence of w from the list through the erase-remove idiom; a window that is not
// in the list leaves it unchanged.
void RemoveFrom(std::vector<Window*>& list, Window* w) {
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Returns the z-ordered list that w sits in, front first: the parent's children, or the session's
// top-level list for a window without a parent. It is a reference, so callers reorder the real
// list in place.
std::vector<Window*>& SiblingsOf(Window* w) { return w->parent ? w->parent->children : S().topLevels; }

// Marks the subtree as being destroyed, so that nested DestroyWindow calls on it
// do nothing.
void MarkDestroying(Window* w) {
  w->destroying = true;
  // Every descendant is marked too, so DestroyWindow's guard on the destroying flag refuses each
  // nested call on any part of the tree while the outer destruction runs.
  for (Window* c : w->children) MarkDestroying(c);
}

// Sends WM_DESTROY top-down: the parent before its children. The child handles are copied before
// the parent's procedure runs because that procedure may destroy or reorder children; each copied
// handle is looked up again by the recursive call, so a child that is already gone is skipped.
void SendDestroy(HWND hwnd) {
  Window* w = Win(hwnd);
  if (!w) return;
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->hwnd);
  Send(w, WM_DESTROY, 0, 0);
  for (HWND c : children) SendDestroy(c);
}

// Unlinks and frees the subtree after its last message.
void Bury(Window* w) {
  Session& s = S();
  // Children are buried first, over a copy of the list, because each Bury removes its window from
  // its parent's children while the loop walks it.
  for (Window* c : std::vector<Window*>(w->children)) Bury(c);
  if (w->parent) RemoveFrom(w->parent->children, w);
  RemoveFrom(s.topLevels, w);
  // Queued messages, tool tips and the drawing surface that name this handle are dropped, so none
  // of them refers to the window once it is gone.
  PurgeQueue(w->hwnd);
  ToolTipsForget(w->hwnd);
  DropSurface(w);
  GetGdiBackEnd()->SurfaceChanged(w->hwnd, nullptr);
  // Focus, activation and capture that still name this window are cleared without messages; by
  // this point the window has had its last message.
  if (s.focus == w->hwnd) s.focus = nullptr;
  if (s.active == w->hwnd) s.active = nullptr;
  if (s.capture == w->hwnd) s.capture = nullptr;
  if (w->HasMenuBar()) DestroyMenu(w->menu);
  w->menu = nullptr;
  // The class counts its live windows; each window takes one away here, matching the increment
  // made when it was created.
  w->cls->windows--;
  // The control state and the window itself live on in the graveyard until no
  // window procedure can be running on them.
  w->dead = true;
  // Ownership moves from the live map into the graveyard. Once the handle is erased from s.windows
  // it no longer maps to this window, which is why callers look the handle up again after each
  // Send.
  auto it = s.windows.find(reinterpret_cast<uintptr_t>(w->hwnd));
  if (it != s.windows.end()) {
    s.graveyard.push_back(std::move(it->second));
    s.windows.erase(it);
  }
}

// Sends WM_NCDESTROY bottom-up, children before their parent, the reverse of SendDestroy's order.
// Each child is sent its message through its handle, so one that has already vanished is skipped.
void SendNcDestroy(HWND hwnd) {
  Window* w = Win(hwnd);
  if (!w) return;
  for (Window* c : std::vector<Window*>(w->children)) SendNcDestroy(c->hwnd);
  // The children's procedures may have run any code, so w is looked up again before its own
  // message.
  w = Win(hwnd);
  if (w) Send(w, WM_NCDESTROY, 0, 0);
}

// A minimised child window is its caption and frame alone, this wide, laid in
// slots along the foot of its parent's client area from the left, a row above
// when a row is full.
constexpr int kIconicWidth = 160;

// Slot height is the top and bottom insets with no menu bar, that is, the caption and frame alone.
// With a 500-pixel-wide parent client area, perRow is 500/160 = 3, so slot 4 is column 1 of row 1:
// left is area.left + 160 and its foot is one slot height above area.bottom. perRow is at least 1
// even when the area is narrower than a slot.
RECT IconicSlot(const Window* w, int slot) {
  RECT in = NonClientInsets(w->style, w->exStyle, 0, false);
  const int height = in.top + in.bottom;
  RECT area = ClientRectOnScreen(w->parent);
  const int perRow = std::max(1, Width(area) / kIconicWidth);
  const int column = slot % perRow, row = slot / perRow;
  const int left = area.left + column * kIconicWidth, bottom = area.bottom - row * height;
  return RECT{left, bottom - height, left + kIconicWidth, bottom};
}

// The first slot that no other minimised child of w's parent lies in.
RECT FreeIconicSlot(const Window* w) {
  // Slots are tried in order from 0 until one is free.
  for (int slot = 0;; ++slot) {
    RECT r = IconicSlot(w, slot);
    bool taken = false;
    // A slot counts as taken only by another visible, live, minimised sibling whose top-left
    // corner matches the slot's exactly; windows moved elsewhere do not block it.
    for (const Window* c : w->parent->children)
      if (c != w && !c->dead && c->show == Window::Show::Minimized && (c->style & WS_VISIBLE) &&
          c->rect.left == r.left && c->rect.top == r.top)
        taken = true;
    // The bound ends the search. With n children, at most n-1 others can hold slots, so a free
    // slot turns up among the first n; the bound only stops the loop.
    if (!taken || slot > static_cast<int>(w->parent->children.size())) return r;
  }
}

// Sets the frame outside the target area so the window's client area fills it. Only the left inset
// is used, as the frame width on all four sides. With a 4-pixel frame on a 1024x768 screen, the
// result is {-4,-4,1028,772}. A child fills its parent's client area the same way.
RECT MaximizedRect(Window* w) {
  RECT in = NonClientInsets(w->style, w->exStyle, MenuBarHeight(w), false);
  int frame = in.left;
  if (w->parent) {
    RECT c = ClientRectOnScreen(w->parent);
    return RECT{c.left - frame, c.top - frame, c.right + frame, c.bottom + frame};
  }
  return RECT{-frame, -frame, ScreenWidth() + frame, ScreenHeight() + frame};
}

// Window rectangles are kept in screen coordinates, so moving a window shifts every descendant by
// the same delta. w itself is not moved here; the caller has already placed it.
void MoveSubtree(Window* w, int dx, int dy) {
  for (Window* c : w->children) {
    OffsetRect(&c->rect, dx, dy);
    MoveSubtree(c, dx, dy);
  }
}

// Focus is cleared before WM_KILLFOCUS is sent, so the losing window's handler already sees no
// focus. Nothing is sent when the focus lies outside top's tree.
void DeactivateFocus(Window* top) {
  Session& s = S();
  Window* f = Win(s.focus);
  if (f && IsDescendant(top, f)) {
    HWND old = s.focus;
    s.focus = nullptr;
    Send(f, WM_KILLFOCUS, 0, 0);
    (void)old;
  }
}

// Activates the window that takes over when `gone`, the active window, is hidden
// or destroyed: its owner; or, while the owner is disabled by a modal box it owns
// (a box that opened a box), that modal box, so that it shows active again.
void ActivateSuccessor(Window* gone) {
  Window* o = Win(gone->owner);
  // Covers no owner at all, an owner being destroyed, and a hidden owner. The search runs over a
  // copy because SetActiveWindow reorders topLevels.
  if (!o || o->destroying || !(o->style & WS_VISIBLE)) {
    // No owner to go back to: the topmost window shown takes the keyboard, as on
    // the platform, so that the keys still reach a window.
    for (Window* t : std::vector<Window*>(S().topLevels))
      if (t != gone && IsWindowToSwitchTo(t)) {
        SetActiveWindow(t->hwnd);
        return;
      }
    return;
  }
  // An enabled owner simply takes the activation back.
  if (!(o->style & WS_DISABLED)) {
    SetActiveWindow(o->hwnd);
    return;
  }
  // The owner is disabled, so the visible, enabled modal dialog it owns is activated in its place.
  // If there is none, nothing is activated.
  for (Window* t : std::vector<Window*>(S().topLevels))  // topmost first
    if (t != gone && Win(t->owner) == o && !t->dead && !t->destroying && (t->style & WS_VISIBLE) &&
        !(t->style & WS_DISABLED) && t->dialog && t->dialog->modal) {
      SetActiveWindow(t->hwnd);
      return;
    }
}

}  // namespace

namespace {

// Whether the message tells of an action: a command, a control's notice of a
// change, focus or activation moving, a window made, shown, hidden or destroyed,
// a text that changed, a scroll, a menu opened, a close asked for. A control's
// notice that a key or a click reached it, a request for its display text or its
// drawing tells of none: what its parent does about it tells.
bool TellsOfAction(const Window* w, UINT msg, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SHOWWINDOW:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CLOSE:
    case WM_SYSCOMMAND:
    case WM_ENTERMENULOOP:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
      return true;
    // Setting the same text again is no change; a null text always counts as one.
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      return !text || w->text != text;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return false;
      const UINT code = header->code;
      // The 30 notification codes from TTN_FIRST down to TTN_FIRST - 29 are treated as a tool
      // tip's own and never count.
      if (code <= TTN_FIRST && code >= TTN_FIRST - 29) return false;  // a tool tip's own
      switch (code) {
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RETURN:
        case NM_RCLICK:
        case NM_RDBLCLK:
        case NM_CUSTOMDRAW:
        case NM_HOVER:
        case NM_SETFOCUS:
        case NM_KILLFOCUS:
        case TVN_KEYDOWN:
        case LVN_KEYDOWN:
        case TCN_KEYDOWN:
        case TVN_GETDISPINFOA:
        case LVN_GETDISPINFOA:
          return false;
        default:
          return true;
      }
    }
    default:
      return false;
  }
}

}  // namespace

// A dead or null window gets nothing and 0 comes back. Action messages bump seenChanges before the
// procedure runs, and mouse messages are shown to the window's tool tips first. The Depth guard
// raises sendDepth for the length of the call and lowers it even when the procedure throws.
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w || w->dead) return 0;
  Session& s = S();
  if (TellsOfAction(w, msg, lParam)) ++s.seenChanges;
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && !w->toolTips.empty()) ToolTipsObserve(w, msg, wParam, lParam);
  struct Depth {
    Session& s;
    explicit Depth(Session& session) : s(session) { ++s.sendDepth; }
    ~Depth() { --s.sendDepth; }
  } depth(s);
  return w->proc(w->hwnd, msg, wParam, lParam);
}

// WM_COMMAND carries the id, cut to 16 bits, in the low word and the code in the high word, with
// the control's handle in lParam. A control without a parent notifies no one.
void NotifyParent(HWND control, UINT code) {
  Window* w = Win(control);
  if (!w || !w->parent) return;
  Send(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(control));
}

// The header's source handle, id and code are overwritten with the control's own, so callers only
// fill in the fields that follow. wParam carries the id. The result is the parent's answer, or 0
// when there is no parent.
LRESULT NotifyParentNm(HWND control, UINT code, NMHDR* header) {
  Window* w = Win(control);
  if (!w || !w->parent) return 0;
  header->hwndFrom = control;
  header->idFrom = w->id;
  header->code = code;
  return Send(w->parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(header));
}

// Sends a notice that has no data beyond the header, using a zeroed header.
LRESULT NotifyPlain(HWND control, UINT code) {
  NMHDR hdr{};
  return NotifyParentNm(control, code, &hdr);
}

// Moves and sizes w. rect is the new window rectangle in screen coordinates;
// insertAfter and flags as SetWindowPos.
// priorClient, when given, is the client rectangle before a change of show state.
BOOL PlaceWindow(Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags,
                 const RECT* priorClient = nullptr);

// x and y are relative to the parent's client origin, or to the screen for a top-level window.
BOOL PlaceWindow(Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, const RECT* priorClient) {
  HWND hwnd = w->hwnd;
  POINT origin = ParentOrigin(w);
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  // The NOMOVE and NOSIZE flags fill in the current relative position and size, so
  // WM_WINDOWPOSCHANGING sees the whole final rectangle.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left - origin.x;
    wp.y = w->rect.top - origin.y;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = Width(w->rect);
    wp.cy = Height(w->rect);
  }
  // The procedure may edit wp, and may also destroy or reparent the window. The window is
  // therefore looked up again and the origin recomputed before wp is applied.
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    w = Win(hwnd);
    if (!w) return FALSE;
    origin = ParentOrigin(w);
  }
  // Negative sizes, whether passed in or set by the handler, are clamped to 0.
  wp.cx = std::max(0, wp.cx);
  wp.cy = std::max(0, wp.cy);
  // A caller that changes the show state has already changed style bits that alter the frame
  // insets. Measuring the client area now would give the new frame, so such callers pass the
  // client area from before the change.
  RECT oldClient = priorClient ? *priorClient : ClientRectOnScreen(w);
  RECT rect{origin.x + wp.x, origin.y + wp.y, origin.x + wp.x + wp.cx, origin.y + wp.y + wp.cy};
  w->rect = rect;
  RECT newClient = ClientRectOnScreen(w);
  // Children follow the client area's origin, not the window rectangle's origin, because they are
  // placed relative to the client area. A frame change alone can move them.
  MoveSubtree(w, newClient.left - oldClient.left, newClient.top - oldClient.top);
  bool sized = Width(newClient) != Width(oldClient) || Height(newClient) != Height(oldClient);
  bool moved = newClient.left != oldClient.left || newClient.top != oldClient.top;

  if (wp.flags & SWP_SHOWWINDOW) {
    w->style |= WS_VISIBLE;
    InvalidateTree(w, true);
  }
  if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;

  // The window is taken out and put back in. HWND_TOP, HWND_TOPMOST, HWND_NOTOPMOST and a handle
  // that is not a sibling all put it at the front (top); a sibling handle puts it just after that
  // sibling; HWND_BOTTOM puts it at the end.
  if (!(wp.flags & SWP_NOZORDER)) {
    auto& siblings = SiblingsOf(w);
    RemoveFrom(siblings, w);
    auto at = siblings.begin();
    if (insertAfter == HWND_BOTTOM) {
      at = siblings.end();
    } else if (insertAfter == HWND_TOPMOST) {
      w->exStyle |= WS_EX_TOPMOST;
    } else if (insertAfter == HWND_NOTOPMOST) {
      w->exStyle &= ~WS_EX_TOPMOST;
    } else if (insertAfter != HWND_TOP) {
      Window* after = Win(insertAfter);
      auto it = std::find(siblings.begin(), siblings.end(), after);
      if (it != siblings.end()) at = it + 1;
    }
    siblings.insert(at, w);
  }

  // The surface follows the new size when it is next drawn into.
  if (sized && !(wp.flags & SWP_NOREDRAW)) InvalidateTree(w, true);
  // A top-level window that ends up visible and enabled is activated unless SWP_NOACTIVATE is
  // given. This can run other windows' procedures, so the window is looked up again below.
  if (!w->parent && !(wp.flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE) && S().active != hwnd &&
      !(w->style & WS_DISABLED))
    SetActiveWindow(hwnd);
  w = Win(hwnd);
  if (!w) return FALSE;

  // WM_WINDOWPOSCHANGED reports the rectangle actually stored. The NOCLIENTSIZE and NOCLIENTMOVE
  // flags tell the handler when the client area kept its size or place.
  wp.x = w->rect.left - origin.x;
  wp.y = w->rect.top - origin.y;
  wp.cx = Width(w->rect);
  wp.cy = Height(w->rect);
  if (!sized) wp.flags |= SWP_NOCLIENTSIZE;
  if (!moved) wp.flags |= SWP_NOCLIENTMOVE;
  Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

// Used after a style change that may alter the frame. The caller passes the client rectangle from
// before the change. The window rectangle stays put while children follow the client origin, and a
// WM_WINDOWPOSCHANGED with SWP_FRAMECHANGED reports the outcome.
void FrameChanged(Window* w, const RECT& oldClient) {
  RECT newClient = ClientRectOnScreen(w);
  MoveSubtree(w, newClient.left - oldClient.left, newClient.top - oldClient.top);
  bool sized = Width(newClient) != Width(oldClient) || Height(newClient) != Height(oldClient);
  bool moved = newClient.left != oldClient.left || newClient.top != oldClient.top;
  if (sized) InvalidateTree(w, true);
  POINT o = ParentOrigin(w);
  WINDOWPOS wp{w->hwnd, nullptr, w->rect.left - o.x, w->rect.top - o.y, Width(w->rect), Height(w->rect),
               static_cast<UINT>(SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED)};
  if (!sized) wp.flags |= SWP_NOCLIENTSIZE;
  if (!moved) wp.flags |= SWP_NOCLIENTMOVE;
  Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

// The desktop is entered only in the handle map and never in topLevels. As a result, the
// enumerations, WindowFromPoint's search and ResetWindows never meet it. It covers the screen and
// is counted against its system class like any other window.
void CreateDesktopWindow() {
  Session& s = S();
  WindowClass* cls = AddSystemClass("#32769", DefWindowProcA, 0, 0, nullptr, nullptr);
  auto owned = std::make_unique<Window>();
  owned->hwnd = reinterpret_cast<HWND>(NewHandleValue());
  owned->cls = cls;
  owned->proc = DefWindowProcA;
  owned->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  owned->rect = RECT{0, 0, ScreenWidth(), ScreenHeight()};
  owned->text = "Desktop";
  s.desktop = owned->hwnd;
  cls->windows++;
  s.windows.emplace(reinterpret_cast<uintptr_t>(s.desktop), std::move(owned));
}

// Each side is clamped to 1..32767. The cursor clip is reset to the whole screen, which drops any
// ClipCursor rectangle. Setting the cursor again re-clamps it: shrinking to 800x600 with the
// cursor at (1000,700) leaves it at (799,599).
void SetScreenSize(int width, int height) {
  Session& s = S();
  s.screenWidth = std::clamp(width, 1, 32767);
  s.screenHeight = std::clamp(height, 1, 32767);
  if (Window* desktop = Win(s.desktop)) desktop->rect = RECT{0, 0, s.screenWidth, s.screenHeight};
  s.cursorClip = RECT{0, 0, s.screenWidth, s.screenHeight};
  SetCursorPos(s.cursor.x, s.cursor.y);
}

// A window qualifies only if it is a live, top-level, non-desktop, visible, enabled, non-minimised
// window with both caption bits and no WS_EX_NOACTIVATE.
bool IsWindowToSwitchTo(const Window* t) {
  return t && !t->parent && !t->dead && !t->destroying && t->hwnd != S().desktop && (t->style & WS_VISIBLE) &&
         !(t->style & WS_DISABLED) && t->show != Window::Show::Minimized && (t->style & WS_CAPTION) == WS_CAPTION &&
         !(t->exStyle & WS_EX_NOACTIVATE);
}

// Any pending return from an earlier box is cancelled first. When from's top-level window is shown
// and enabled, it is activated at once. Otherwise the fallback is activated, and a shown but
// disabled top-level is recorded in returnTo, alongside the window then active. EnableWindow later
// reactivates it if nothing else took the activation in between.
void ReturnActivation(HWND from, HWND fallback) {
  Session& s = S();
  s.returnTo = s.returnInstead = nullptr;
  Window* w = Win(from);
  w = w ? TopLevelOf(w) : nullptr;
  const bool shown = w && !w->destroying && (w->style & WS_VISIBLE) && w->show != Window::Show::Minimized;
  const HWND top = w ? w->hwnd : nullptr;
  if (shown && !(w->style & WS_DISABLED)) {
    SetActiveWindow(top);
    return;
  }
  if (Win(fallback)) SetActiveWindow(fallback);
  // The activation may have run window procedures: the window is looked up again.
  if (shown && Win(top) && top != GetActiveWindow()) {
    s.returnTo = top;
    s.returnInstead = GetActiveWindow();
  }
}

// Top-level windows are destroyed over a copy, because destroying one also destroys the windows it
// owns and edits the list; the Win check skips any already taken down that way. The desktop is not
// in topLevels, so it survives. The graveyard is emptied last, after every destruction has run its
// messages.
void ResetWindows() {
  Session& s = S();
  for (Window* w : std::vector<Window*>(s.topLevels))
    if (Win(w->hwnd)) DestroyWindow(w->hwnd);
  s.queue.clear();
  s.quitPending = false;
  s.quitCode = 0;
  s.focus = s.active = s.capture = nullptr;
  s.returnTo = s.returnInstead = nullptr;
  s.appActive = true;
  s.cursor = POINT{0, 0};
  s.cursorClip = RECT{0, 0, ScreenWidth(), ScreenHeight()};
  s.cursorCount = 0;
  std::memset(s.keys, 0, sizeof s.keys);
  s.keyMenuArmed = 0;
  s.dragFullWindows = TRUE;
  CollectDeadWindows();
}

}  // namespace win32::detail

using namespace win32::detail;

// Fails with ERROR_CANNOT_FIND_WND_CLASS when the class is not registered; nothing is created in
// that case.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  Session& s = S();
  WindowClass* cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parentWindow = nullptr;
  HWND owner = nullptr;
  // A child needs a live parent. The error distinguishes a null parent (invalid parameter) from a
  // stale handle.
  if (style & WS_CHILD) {
    parentWindow = Win(parent);
    if (!parentWindow) {
      SetLastError(parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else if (parent && parent != HWND_MESSAGE) {
    Window* p = Win(parent);
    if (!p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    owner = TopLevelOf(p)->hwnd;
  }
  bool overlapped = !(style & (WS_CHILD | WS_POPUP));
  // An overlapped window always has a caption, as on the platform.
  if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  // CW_USEDEFAULT in x defaults both x and y; in y alone, only y. Overlapped windows get 32,32 and
  // a 960x768 size, while others get 0.
  if (x == CW_USEDEFAULT) {
    x = overlapped ? 32 : 0;
    y = overlapped ? 32 : 0;
  } else if (y == CW_USEDEFAULT) {
    y = overlapped ? 32 : 0;
  }
  if (width == CW_USEDEFAULT) {
    width = overlapped ? 960 : 0;
    height = overlapped ? 768 : 0;
  } else if (height == CW_USEDEFAULT) {
    height = overlapped ? 768 : 0;
  }
  width = std::max(0, width);
  height = std::max(0, height);

  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->hwnd = reinterpret_cast<HWND>(NewHandleValue());
  w->cls = cls;
  w->proc = cls->proc;
  // WS_VISIBLE is held back so the window is only shown by the ShowWindow call at the end, after
  // WM_CREATE, WM_SIZE and WM_MOVE.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = parentWindow;
  w->owner = owner;
  w->instance = instance;
  // The extra bytes are sized by the class's wndExtra and zeroed; the Get and SetWindowLong
  // indexes address them.
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  // For a child, the menu argument carries the control id, so it never holds a menu.
  if (style & WS_CHILD)
    w->id = reinterpret_cast<UINT_PTR>(menu);
  else
    w->menu = menu;
  // A class menu name starting with '#' is read as a decimal resource number after the '#', for
  // example "#5" becomes resource 5.
  if (!(style & WS_CHILD) && !menu && !cls->menuName.empty()) {
    const std::string& name = cls->menuName;
    w->menu = name[0] == '#' ? LoadMenuA(cls->instance, MAKEINTRESOURCEA(std::atoi(name.c_str() + 1)))
                             : LoadMenuA(cls->instance, name.c_str());
  }
  // ParentOrigin needs w->parent, which is set just above.
  POINT origin = parentWindow ? ParentOrigin(w) : POINT{0, 0};
  w->rect = RECT{origin.x + x, origin.y + y, origin.x + x + width, origin.y + y + height};
  HWND hwnd = w->hwnd;
  // The window is registered before WM_NCCREATE so its procedure can already use the handle. A new
  // top-level window goes to the front, so it starts topmost; a new child goes to the end.
  s.windows.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(owned));
  cls->windows++;
  if (parentWindow)
    parentWindow->children.push_back(w);
  else
    s.topLevels.insert(s.topLevels.begin(), w);

  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                   className, exStyle};
  try {
    // A zero reply to WM_NCCREATE takes the window down with WM_NCDESTROY alone: no WM_DESTROY,
    // since WM_CREATE never ran.
    if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
      if (Win(hwnd)) {
        MarkDestroying(w);
        Send(w, WM_NCDESTROY, 0, 0);
        Bury(w);
      }
      return nullptr;
    }
    if (!Win(hwnd)) return nullptr;
    // A reply of -1 to WM_CREATE destroys the window through the full sequence and returns null.
    if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      DestroyWindow(hwnd);
      return nullptr;
    }
    w = Win(hwnd);
    if (!w) return nullptr;
    RECT client = ClientRectOnScreen(w);
    POINT o = ParentOrigin(w);
    // WM_SIZE carries the client size, and WM_MOVE carries the client origin relative to the
    // parent's client origin.
    Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(client), Height(client)));
    if ((w = Win(hwnd)) != nullptr)
      Send(w, WM_MOVE, 0, MAKELPARAM(client.left - o.x, client.top - o.y));
    if ((w = Win(hwnd)) != nullptr && w->parent && !(exStyle & WS_EX_NOPARENTNOTIFY))
      Send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)),
           reinterpret_cast<LPARAM>(hwnd));
    if ((w = Win(hwnd)) != nullptr && (style & WS_VISIBLE))
      ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  } catch (...) {
    // The window would be left half made; take it down and let the exception go on.
    if (Win(hwnd)) {
      try {
        DestroyWindow(hwnd);
      } catch (...) {
        // A second failure while unwinding: the first exception is the one to see.
      }
    }
    throw;
  }
  // The window may have been destroyed by its own handlers during showing, so null comes back in
  // that case.
  return Win(hwnd) ? hwnd : nullptr;
}

// The desktop, an unknown handle and a window already being destroyed are refused. The whole tree
// is marked first, so nested calls from handlers return FALSE. finish buries the tree even if a
// procedure throws.
BOOL DestroyWindow(HWND hwnd) {
  Session& s = S();
  Window* w = WinOrError(hwnd);
  if (!w || w->destroying || hwnd == s.desktop) return FALSE;
  MarkDestroying(w);
  auto finish = [hwnd] {
    if (Window* x = Win(hwnd)) Bury(x);
  };
  try {
    // Owned windows go first.
    if (!w->parent)
      for (Window* t : std::vector<Window*>(s.topLevels))
        if (Win(t->hwnd) && t->owner == hwnd) DestroyWindow(t->hwnd);
    w = Win(hwnd);
    if (!w) return TRUE;
    // No WM_PARENTNOTIFY goes to a parent that is itself being destroyed.
    if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && !w->parent->destroying)
      Send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)),
           reinterpret_cast<LPARAM>(hwnd));
    w = Win(hwnd);
    if (!w) return TRUE;
    // Focus inside the tree is cleared before WM_KILLFOCUS is sent.
    if (Window* f = Win(s.focus); f && IsDescendant(w, f)) {
      s.focus = nullptr;
      Send(f, WM_KILLFOCUS, 0, 0);
    }
    // Capture inside the tree is dropped silently, with no WM_CAPTURECHANGED.
    if (s.capture && Win(s.capture) && IsDescendant(w, Win(s.capture))) s.capture = nullptr;
    w = Win(hwnd);
    // The active window is deactivated before any WM_DESTROY, so the successor it picks is
    // activated while the tree is still intact.
    if (w && s.active == hwnd) {
      s.active = nullptr;
      Send(w, WM_NCACTIVATE, FALSE, 0);
      Send(w, WM_ACTIVATE, WA_INACTIVE, 0);
      if ((w = Win(hwnd)) != nullptr) ActivateSuccessor(w);
    }
    if ((w = Win(hwnd)) != nullptr) w->style &= ~WS_VISIBLE;
    SendDestroy(hwnd);
    SendNcDestroy(hwnd);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Win(hwnd) != nullptr; }

// Walks up the parent chain only. Owned windows are not children, and a window is not its own
// child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* p = Win(parent);
  Window* w = Win(hwnd);
  if (!p || !w || p == w) return FALSE;
  for (Window* x = w->parent; x; x = x->parent)
    if (x == p) return TRUE;
  return FALSE;
}

// A child gives its parent and a popup gives its owner. An overlapped window gives null even when
// it is owned.
HWND GetParent(HWND hwnd) {
  Window* w = WinOrError(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent->hwnd;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

// The window keeps its place relative to its parent's client area. With rx = 10 under an old
// origin of 100 and a new origin at x = 300, dx = 300 + 10 - 110 = 200, and the whole subtree
// moves by that amount. No messages are sent. A window turned top-level goes to the front; a new
// child goes to the end.
HWND SetParent(HWND child, HWND newParent) {
  Window* w = WinOrError(child);
  if (!w) return nullptr;
  Window* p = newParent ? WinOrError(newParent) : nullptr;
  if (newParent && !p) return nullptr;
  if (p && IsDescendant(w, p)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The previous parent comes back as the desktop when the window was top-level.
  HWND old = w->parent ? w->parent->hwnd : S().desktop;
  POINT oldOrigin = ParentOrigin(w);
  int rx = w->rect.left - oldOrigin.x, ry = w->rect.top - oldOrigin.y;
  // SiblingsOf is read before w->parent changes, so the window is removed from its old list.
  SiblingsOf(w).erase(std::remove(SiblingsOf(w).begin(), SiblingsOf(w).end(), w), SiblingsOf(w).end());
  w->parent = p;
  if (p) {
    w->style = (w->style & ~WS_POPUP) | WS_CHILD;
    p->children.push_back(w);
  } else {
    w->style &= ~WS_CHILD;
    S().topLevels.insert(S().topLevels.begin(), w);
  }
  POINT origin = ParentOrigin(w);
  int dx = origin.x + rx - w->rect.left, dy = origin.y + ry - w->rect.top;
  OffsetRect(&w->rect, dx, dy);
  MoveSubtree(w, dx, dy);
  return old;
}

// GA_ROOTOWNER climbs to the root window, then follows owners as far as they still exist. An
// unknown flag gives null.
HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = WinOrError(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent->hwnd : S().desktop;
    case GA_ROOT:
      return TopLevelOf(w)->hwnd;
    case GA_ROOTOWNER: {
      Window* t = TopLevelOf(w);
      while (Window* o = Win(t->owner)) t = o;
      return t->hwnd;
    }
    default:
      return nullptr;
  }
}

// Sibling relations follow the z-ordered list, front first, so GW_HWNDFIRST is the top sibling.
// GW_OWNER is null for children. The desktop has no siblings, and GW_ENABLEDPOPUP always gives
// null.
HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = WinOrError(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->hwnd;
  if (relation == GW_OWNER) return w->parent ? nullptr : w->owner;
  if (hwnd == S().desktop) return nullptr;
  auto& siblings = SiblingsOf(w);
  auto it = std::find(siblings.begin(), siblings.end(), w);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front()->hwnd;
    case GW_HWNDLAST:
      return siblings.back()->hwnd;
    case GW_HWNDNEXT:
      return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV:
      return (it == siblings.begin() || it == siblings.end()) ? nullptr : (*(it - 1))->hwnd;
    case GW_ENABLEDPOPUP:
      return nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// A null handle or the desktop gives the front top-level window; any other handle gives its first
// child.
HWND GetTopWindow(HWND hwnd) {
  if (!hwnd || hwnd == S().desktop) return S().topLevels.empty() ? nullptr : S().topLevels.front()->hwnd;
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetDesktopWindow() { return S().desktop; }

// The handles are gathered first, in CollectSubtree's order, so callbacks that create or destroy
// windows do not disturb the walk. Handles destroyed in the meantime are skipped. The parent
// itself, gathered first, is removed. FALSE means the callback stopped the walk.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> all;
  if (!parent || parent == S().desktop) {
    for (Window* t : S().topLevels) CollectSubtree(t, all);
  } else {
    Window* p = WinOrError(parent);
    if (!p) return FALSE;
    CollectSubtree(p, all);
    all.erase(all.begin());
  }
  for (HWND h : all)
    if (Win(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// Lists top-level windows only, front first, from a snapshot; the desktop is not among them.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> all;
  for (Window* t : S().topLevels) all.push_back(t->hwnd);
  for (HWND h : all)
    if (Win(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// Searches only direct children, or the top-level list. With childAfter set, the search starts
// just past it, and a childAfter that is not in the list finds nothing. Class names compare
// without case, while atoms compare by the class they resolve to. A null class or title matches
// any.
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  std::vector<Window*>* list = &S().topLevels;
  if (parent && parent != S().desktop) {
    Window* p = WinOrError(parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  bool started = childAfter == nullptr;
  for (Window* w : *list) {
    if (!started) {
      started = w->hwnd == childAfter;
      continue;
    }
    if (className && !(IS_INTRESOURCE(className) ? FindClass(className) == w->cls : EqualNoCase(w->cls->name, className)))
      continue;
    if (windowName && !EqualNoCase(w->text, windowName)) continue;
    return w->hwnd;
  }
  return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) { return FindWindowExA(nullptr, nullptr, className, windowName); }

// The named indexes are negative. A non-negative index reads pointer-sized bytes from the window's
// extra bytes, and the read must fit: with 16 extra bytes and 8-byte values, index 8 works but
// index 9 fails with ERROR_INVALID_INDEX.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Window* w = WinOrError(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// The old value is read first through the getter, and it is returned. A failure also returns 0
// with the last error set. Style changes are stored as given, with no repaint and no frame change.
// GWLP_HWNDPARENT only sets the owner of a top-level window and is ignored for a child.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = WinOrError(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_HWNDPARENT:
      if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
      break;
    case GWLP_ID: w->id = static_cast<UINT_PTR>(value); break;
    case GWL_STYLE: w->style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        break;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

// Non-negative indexes read 4-byte values from the extra bytes, so any offset with index + 4
// within the extra size works. Named indexes go through the pointer-sized getter, truncated to
// LONG.
LONG GetWindowLongA(HWND hwnd, int index) {
  Window* w = WinOrError(hwnd);
  if (!w) return 0;
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

// Style values are zero-extended through DWORD, so a style with its top bit set reaches the
// pointer-sized setter as a positive number.
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  Window* w = WinOrError(hwnd);
  if (!w) return 0;
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, index == GWL_STYLE || index == GWL_EXSTYLE
                                                               ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                               : value));
}

// The text goes through WM_SETTEXT, so the window's procedure decides what is stored. The result
// is TRUE when that procedure answers nonzero.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!WinOrError(hwnd)) return FALSE;
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// The buffer is emptied first, so an unknown handle leaves an empty string. The size limit is
// passed on in WM_GETTEXT's wParam.
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!WinOrError(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!WinOrError(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = WinOrError(hwnd);
  if (!w || !rect) return FALSE;
  *rect = w->rect;
  return TRUE;
}

// The client rectangle is reported at (0,0) with the client area's size.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = WinOrError(hwnd);
  if (!w || !rect) return FALSE;
  RECT c = ClientRectOnScreen(w);
  *rect = RECT{0, 0, Width(c), Height(c)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = WinOrError(hwnd);
  if (!w || !point) return FALSE;
  RECT c = ClientRectOnScreen(w);
  point->x += c.left;
  point->y += c.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = WinOrError(hwnd);
  if (!w || !point) return FALSE;
  RECT c = ClientRectOnScreen(w);
  point->x -= c.left;
  point->y -= c.top;
  return TRUE;
}

// A null handle or the desktop stands for the screen. Points move by the difference of the two
// client origins: from a client at (100,50) to one at (30,20), dx = 70 and dy = 30, packed into
// the low and high words of the result. The last error is cleared so a zero result can be told
// from a failure.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && from != S().desktop) {
    if (!ClientToScreen(from, &a)) return 0;
  }
  if (to && to != S().desktop) {
    if (!ClientToScreen(to, &b)) return 0;
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Descends one level at a time. At each level it takes the first child in z-order that is visible,
// live and contains the point. A disabled child ends the descent at its parent, and a child
// answering HTTRANSPARENT is passed over for the next sibling.
Window* win32::detail::DeepestChildAt(Window* w, POINT p) {
  for (;;) {
    // Children show only inside their parent's client area (a minimised window has
    // none), as they are drawn.
    if (!Contains(ClientRectOnScreen(w), p)) return w;
    Window* next = nullptr;
    for (Window* c : w->children) {
      if (!(c->style & WS_VISIBLE) || c->dead || !Contains(c->rect, p)) continue;
      if (c->style & WS_DISABLED) return w;
      if (Send(c, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTTRANSPARENT) continue;
      next = c;
      break;
    }
    if (!next) return w;
    w = next;
  }
}

// WM_MOUSEACTIVATE's answer decides two things: whether the top-level window is activated (any
// answer but the two NOACTIVATE ones), and whether the click itself still goes through (any answer
// but the two EAT ones). The click is dropped as well if the window was destroyed meanwhile.
bool win32::detail::MousePressActivates(HWND hwnd, UINT hit, UINT message) {
  Window* w = Win(hwnd);
  if (!w) return false;
  const HWND top = TopLevelOf(w)->hwnd;
  LRESULT how = SendMessageA(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, message));
  Window* t = Win(top);
  if (!t) return false;
  const bool activates = how != MA_NOACTIVATE && how != MA_NOACTIVATEANDEAT;
  if (activates && S().active != top && !(t->exStyle & WS_EX_NOACTIVATE) && IsEnabledTree(t)) SetActiveWindow(top);
  return Win(hwnd) && how != MA_ACTIVATEANDEAT && how != MA_NOACTIVATEANDEAT;
}

// Windows flagged WS_EX_TOPMOST are searched first, then the rest, each pass in z-order. Hidden
// windows are skipped. A point over no window gives the desktop.
HWND WindowFromPoint(POINT point) {
  Session& s = S();
  for (int pass = 0; pass < 2; ++pass)
    for (Window* t : s.topLevels) {
      bool topmost = (t->exStyle & WS_EX_TOPMOST) != 0;
      if (topmost != (pass == 0)) continue;
      if (!(t->style & WS_VISIBLE) || !Contains(t->rect, point)) continue;
      return DeepestChildAt(t, point)->hwnd;
    }
  return s.desktop;
}

// The point is in the parent's client coordinates. The first child in z-order whose rectangle
// holds it is returned, hidden and disabled ones included. Otherwise the parent is returned when
// the point is in its client area, and null when it is not.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Window* p = WinOrError(parent);
  if (!p) return nullptr;
  RECT c = ClientRectOnScreen(p);
  POINT screen{point.x + c.left, point.y + c.top};
  for (Window* w : p->children)
    if (Contains(w->rect, screen)) return w->hwnd;
  RECT client{0, 0, Width(c), Height(c)};
  return Contains(client, point) ? parent : nullptr;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = WinOrError(hwnd);
  if (!w || hwnd == S().desktop) return FALSE;
  return PlaceWindow(w, insertAfter, x, y, cx, cy, flags);
}

// Never changes z-order or activation; repaint FALSE adds SWP_NOREDRAW.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before, except that SW_HIDE on a hidden window returns
// FALSE and an unknown command fails with ERROR_INVALID_PARAMETER.
BOOL ShowWindow(HWND hwnd, int command) {
  Session& s = S();
  Window* w = WinOrError(hwnd);
  if (!w || hwnd == s.desktop) return FALSE;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  switch (command) {
    // WM_SHOWWINDOW comes before the hide. Focus and activation are taken away only for a
    // top-level window, and the successor is activated afterwards.
    case SW_HIDE: {
      if (!wasVisible) return FALSE;
      Send(w, WM_SHOWWINDOW, FALSE, 0);
      if (!(w = Win(hwnd))) return TRUE;
      PlaceWindow(w, nullptr, 0, 0, 0, 0, keep | SWP_NOACTIVATE | SWP_HIDEWINDOW);
      if (!(w = Win(hwnd))) return TRUE;
      if (Window* f = Win(s.focus); f && !w->parent && IsDescendant(w, f)) {
        s.focus = nullptr;
        Send(f, WM_KILLFOCUS, 0, 0);
      }
      if (!w->parent && s.active == hwnd) {
        s.active = nullptr;
        Send(w, WM_NCACTIVATE, FALSE, 0);
        Send(w, WM_ACTIVATE, WA_INACTIVE, 0);
        if ((w = Win(hwnd)) != nullptr) ActivateSuccessor(w);
      }
      return TRUE;
    }
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: {
      if (!wasVisible) Send(w, WM_SHOWWINDOW, TRUE, 0);
      if (!(w = Win(hwnd))) return wasVisible;
      RECT prior = ClientRectOnScreen(w);
      const bool wasMinimized = w->show == Window::Show::Minimized;
      // The restore rectangle is saved only from the normal state, so minimising a maximised
      // window keeps the rectangle from before it was maximised.
      if (w->show == Window::Show::Normal) w->restoreRect = w->rect;
      w->show = Window::Show::Minimized;
      w->style |= WS_MINIMIZE;
      w->style &= ~WS_MAXIMIZE;
      // A child with a caption (a document window) shrinks to its caption at the
      // foot of its parent; others keep their place.
      RECT r = w->rect;
      // Only a captioned child not already minimised moves to an iconic slot, so minimising it
      // twice keeps its slot.
      if (w->parent && (w->style & WS_CAPTION) == WS_CAPTION && !wasMinimized) r = FreeIconicSlot(w);
      POINT o = ParentOrigin(w);
      PlaceWindow(w, nullptr, r.left - o.x, r.top - o.y, Width(r), Height(r),
                  SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED, &prior);
      // A top-level window that goes off the screen so gives the keyboard to the
      // next window shown, the topmost, as the platform does (SW_SHOWMINIMIZED keeps
      // it): the keys would reach no window otherwise.
      if ((w = Win(hwnd)) != nullptr && !w->parent && s.active == hwnd && command != SW_SHOWMINIMIZED)
        for (Window* t : std::vector<Window*>(s.topLevels))  // topmost first
          if (t != w && IsWindowToSwitchTo(t)) {
            SetActiveWindow(t->hwnd);
            break;
          }
      return wasVisible;
    }
    case SW_SHOWMAXIMIZED: {
      if (!wasVisible) Send(w, WM_SHOWWINDOW, TRUE, 0);
      if (!(w = Win(hwnd))) return wasVisible;
      RECT prior = ClientRectOnScreen(w);
      if (w->show == Window::Show::Normal) w->restoreRect = w->rect;
      w->show = Window::Show::Maximized;
      w->style |= WS_MAXIMIZE;
      w->style &= ~WS_MINIMIZE;
      // The window is placed without SWP_NOACTIVATE, so PlaceWindow activates a top-level window.
      RECT r = MaximizedRect(w);
      POINT o = ParentOrigin(w);
      PlaceWindow(w, nullptr, r.left - o.x, r.top - o.y, Width(r), Height(r),
                  SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED, &prior);
      return wasVisible;
    }
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWDEFAULT: {
      if (!wasVisible) Send(w, WM_SHOWWINDOW, TRUE, 0);
      if (!(w = Win(hwnd))) return wasVisible;
      bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
      UINT noActivate = activate ? 0u : static_cast<UINT>(SWP_NOACTIVATE);
      // These commands bring a minimised or maximised window back to its restore rectangle.
      // SW_SHOW and SW_SHOWNA only show the window in its current state.
      if ((command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWDEFAULT ||
           command == SW_SHOWNOACTIVATE) &&
          w->show != Window::Show::Normal) {
        RECT prior = ClientRectOnScreen(w);
        w->show = Window::Show::Normal;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        RECT r = w->restoreRect;
        POINT o = ParentOrigin(w);
        PlaceWindow(w, nullptr, r.left - o.x, r.top - o.y, Width(r), Height(r),
                    SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED | noActivate, &prior);
      } else {
        PlaceWindow(w, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | noActivate);
      }
      return wasVisible;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

// A window counts as visible only when it and its ancestors all are.
BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Win(hwnd);
  return w && IsVisibleTree(w);
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Win(hwnd);
  return w && w->show == Window::Show::Minimized;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = Win(hwnd);
  return w && w->show == Window::Show::Maximized;
}

// Returns the previous disabled state: TRUE when it was disabled. Enabling an enabled window or
// disabling a disabled one sends nothing.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Session& s = S();
  Window* w = WinOrError(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    Send(w, WM_ENABLE, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    // The window a box was opened from, enabled again once the box is gone: the
    // person goes on there.
    if (hwnd == s.returnTo) {
      // The return happens only if the window active now is the one that was active when the
      // return was recorded, meaning nothing else took the activation since.
      const bool untouched = s.active == s.returnInstead;
      s.returnTo = s.returnInstead = nullptr;
      if (untouched && (w = Win(hwnd)) != nullptr && (w->style & WS_VISIBLE) && !w->destroying) SetActiveWindow(hwnd);
    }
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    // Focus inside the window's tree is cleared before WM_KILLFOCUS, and WM_ENABLE FALSE follows
    // afterwards.
    if (Window* f = Win(s.focus); f && IsDescendant(w, f)) {
      // The control keeps its place as its dialog's focus, taken again when the
      // dialog is next activated (the dialog sees no focus to keep once it is
      // deactivated under a box).
      if (Window* top = TopLevelOf(f); top->dialog && top != f) top->dialog->savedFocus = f->hwnd;
      s.focus = nullptr;
      Send(f, WM_KILLFOCUS, 0, 0);
    }
    if ((w = Win(hwnd)) != nullptr) Send(w, WM_ENABLE, FALSE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Win(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// A null handle clears the focus and returns the old one. A window in a disabled tree is refused.
// A window in an inactive top-level window activates that window first, which may move the focus
// itself; the focus is therefore read again afterwards.
HWND SetFocus(HWND hwnd) {
  Session& s = S();
  HWND old = s.focus;
  if (!hwnd) {
    if (Window* f = Win(old)) {
      s.focus = nullptr;
      Send(f, WM_KILLFOCUS, 0, 0);
    }
    s.focus = nullptr;
    return old;
  }
  Window* w = WinOrError(hwnd);
  if (!w || !IsEnabledTree(w)) return nullptr;
  if (hwnd == old) return old;
  Window* top = TopLevelOf(w);
  if (s.active != top->hwnd) {
    SetActiveWindow(top->hwnd);
    if (!(w = Win(hwnd))) return nullptr;
  }
  old = s.focus;
  if (old == hwnd) return old;
  // The focus is set before WM_KILLFOCUS, so the losing window sees the new focus. WM_SETFOCUS is
  // skipped if a handler moved the focus again in between.
  s.focus = hwnd;
  if (Window* f = Win(old)) Send(f, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (s.focus == hwnd && (w = Win(hwnd)) != nullptr) Send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return Win(old) ? old : nullptr;
}

HWND GetFocus() {
  Session& s = S();
  return Win(s.focus) ? s.focus : nullptr;
}

// Any window is resolved to its top-level window, and a disabled one is refused. The old window
// gets its deactivation with the new handle, then loses focus inside its tree. The new window is
// moved to the front of topLevels whether or not it is topmost. WM_ACTIVATE's high word is 1 when
// the new window is minimised.
HWND SetActiveWindow(HWND hwnd) {
  Session& s = S();
  Window* w = WinOrError(hwnd);
  if (!w || hwnd == s.desktop) return nullptr;
  w = TopLevelOf(w);
  hwnd = w->hwnd;
  if (w->style & WS_DISABLED) return nullptr;
  HWND old = s.active;
  if (old == hwnd) return old;
  // Another window than the one holding the activation for a box's opener takes
  // it: the opener is not brought back later.
  if (hwnd != s.returnTo) s.returnTo = s.returnInstead = nullptr;
  if (Window* o = Win(old)) {
    s.active = nullptr;
    Send(o, WM_NCACTIVATE, FALSE, 0);
    Send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    if ((o = Win(old)) != nullptr) DeactivateFocus(o);
  }
  if (!(w = Win(hwnd))) return nullptr;
  s.active = hwnd;
  auto& tops = s.topLevels;
  tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
  tops.insert(tops.begin(), w);
  Send(w, WM_NCACTIVATE, TRUE, 0);
  if ((w = Win(hwnd)) != nullptr)
    Send(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->show == Window::Show::Minimized ? 1 : 0),
         reinterpret_cast<LPARAM>(Win(old) ? old : nullptr));
  return Win(old) ? old : nullptr;
}

HWND GetActiveWindow() {
  Session& s = S();
  return Win(s.active) ? s.active : nullptr;
}

// Makes no check of its own beyond the handle and returns TRUE even when SetActiveWindow refuses
// the window.
BOOL SetForegroundWindow(HWND hwnd) {
  if (!WinOrError(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

// While the application is not active, no foreground window is reported.
HWND GetForegroundWindow() {
  Session& s = S();
  return s.appActive ? GetActiveWindow() : nullptr;
}

// An unknown handle leaves the capture as it was. The previous holder, if different and still
// present, gets WM_CAPTURECHANGED with the new holder in lParam.
HWND SetCapture(HWND hwnd) {
  Session& s = S();
  HWND old = Win(s.capture) ? s.capture : nullptr;
  if (!Win(hwnd)) return old;
  s.capture = hwnd;
  if (old && old != hwnd) Send(Win(old), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

HWND GetCapture() {
  Session& s = S();
  return Win(s.capture) ? s.capture : nullptr;
}

// Always TRUE; the holder, if any, is told the capture is gone.
BOOL ReleaseCapture() {
  Session& s = S();
  HWND old = s.capture;
  s.capture = nullptr;
  if (Window* w = Win(old)) Send(w, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = S().cursor;
  return TRUE;
}

// The clip's right and bottom edges are exclusive: with a clip of {0,0,800,600}, x = 900 becomes
// 799. Tool tips are told of every move, clamped or not.
BOOL SetCursorPos(int x, int y) {
  Session& s = S();
  s.cursor.x = std::clamp(x, static_cast<int>(s.cursorClip.left), static_cast<int>(s.cursorClip.right) - 1);
  s.cursor.y = std::clamp(y, static_cast<int>(s.cursorClip.top), static_cast<int>(s.cursorClip.bottom) - 1);
  ToolTipsCursorMoved();
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = S().cursorShape;
  S().cursorShape = cursor;
  return old;
}

HCURSOR GetCursor() { return S().cursorShape; }

// A display counter only: each show adds one, each hide takes one away, and the new count comes
// back.
int ShowCursor(BOOL show) { return show ? ++S().cursorCount : --S().cursorCount; }

// A null rectangle, or one that misses the screen entirely, clips to the whole screen. The cursor
// is then pulled inside the new clip.
BOOL ClipCursor(const RECT* rect) {
  Session& s = S();
  RECT screen{0, 0, ScreenWidth(), ScreenHeight()};
  s.cursorClip = rect ? Intersect(*rect, screen) : screen;
  if (RectEmpty(s.cursorClip)) s.cursorClip = screen;
  SetCursorPos(s.cursor.x, s.cursor.y);
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  *rect = S().cursorClip;
  return TRUE;
}

// The state byte's high bit (down) becomes 0x8000 and its low bit (toggled) stays as bit 0. Keys
// outside 0..255 read as 0.
SHORT GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  BYTE k = S().keys[key];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

// Reads the same table as GetKeyState.
SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

namespace win32::detail {

void TrackInputState(const MSG& msg) {
  BYTE* keys = S().keys;
  auto press = [keys](int vk, bool down) {
    if (vk < 0 || vk > 255) return;
    // The toggle bit flips only on a fresh press, not on repeats while the key is held. From 0, a
    // press gives 0x81, a repeat stays 0x81, the release gives 0x01, and the next press gives
    // 0x80.
    if (down && !(keys[vk] & 0x80)) keys[vk] ^= 1;
    keys[vk] = static_cast<BYTE>(down ? (keys[vk] | 0x80) : (keys[vk] & ~0x80));
  };
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
      int vk = static_cast<int>(msg.wParam & 0xFF);
      // Another key between the press of Alt or F10 and its release: the release
      // does not light the menu bar.
      if (down && static_cast<UINT>(vk) != S().keyMenuArmed) S().keyMenuArmed = 0;
      press(vk, down);
      // A side-specific key also updates the generic key. The lines below do the reverse, picking
      // the side from the scan code or the extended bit.
      if (vk == VK_LSHIFT || vk == VK_RSHIFT) press(VK_SHIFT, down);
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) press(VK_CONTROL, down);
      if (vk == VK_LMENU || vk == VK_RMENU) press(VK_MENU, down);
      // Shift, Ctrl and Alt tell their side by the scan code: the right Shift's own
      // code, the right Ctrl's and Alt's extended bit.
      const int scan = static_cast<int>((msg.lParam >> 16) & 0xFF);
      const bool extended = (msg.lParam >> 24) & 1;
      if (vk == VK_SHIFT) press(scan == 0x36 ? VK_RSHIFT : VK_LSHIFT, down);
      if (vk == VK_CONTROL) press(extended ? VK_RCONTROL : VK_LCONTROL, down);
      if (vk == VK_MENU) press(extended ? VK_RMENU : VK_LMENU, down);
      break;
    }
    default:
      if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
        // Button presses and releases disarm the keyboard menu, while moves and the wheel do not.
        // The button states come from the MK flags carried by every mouse message.
        if (msg.message != WM_MOUSEMOVE && msg.message != WM_MOUSEWHEEL) S().keyMenuArmed = 0;
        auto set = [keys](int vk, bool down) {
          keys[vk] = static_cast<BYTE>(down ? (keys[vk] | 0x80) : (keys[vk] & ~0x80));
        };
        set(VK_LBUTTON, msg.wParam & MK_LBUTTON);
        set(VK_RBUTTON, msg.wParam & MK_RBUTTON);
        set(VK_MBUTTON, msg.wParam & MK_MBUTTON);
      }
  }
}

}  // namespace win32::detail

// Repacks every visible, captioned, minimised child into slots 0, 1, 2 and so on, whatever their
// current places. Children are gathered bottom-first, so the bottom-most one takes slot 0. The
// value returned is the height of the last slot placed.
UINT ArrangeIconicWindows(HWND parent) {
  Window* p = WinOrError(parent);
  if (!p) return 0;
  std::vector<HWND> iconic;
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it)  // bottom first
    if (!(*it)->dead && (*it)->show == Window::Show::Minimized && ((*it)->style & WS_VISIBLE) &&
        ((*it)->style & WS_CAPTION) == WS_CAPTION)
      iconic.push_back((*it)->hwnd);
  UINT placed = 0, rowHeight = 0;
  for (HWND h : iconic) {
    Window* w = Win(h);
    if (!w || !w->parent) continue;
    RECT r = IconicSlot(w, static_cast<int>(placed));
    rowHeight = static_cast<UINT>(Height(r));
    POINT o = ParentOrigin(w);
    PlaceWindow(w, nullptr, r.left - o.x, r.top - o.y, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    ++placed;
  }
  return rowHeight;  // one row's height, as the platform answers; 0 when none was placed
}
