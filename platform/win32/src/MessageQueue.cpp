// The message queue: sending, posting, peeking, translating and dispatching, and
// the default window procedure.
#include <algorithm>
#include <cctype>

#include "Controls.h"
#include "MenuWindow.h"
#include "Modal.h"

namespace win32::detail {

void PurgeQueue(HWND hwnd) {
  auto& q = S().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }), q.end());
}

namespace {

Window* FindPaintIn(Window* w, Window* filter) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (!RectEmpty(w->update) && !w->paintGiven && (!filter || IsDescendant(filter, w))) return w;
  for (Window* c : w->children)
    if (Window* found = FindPaintIn(c, filter)) return found;
  return nullptr;
}

bool Matches(const MSG& m, HWND hwnd, UINT min, UINT max) {
  if (hwnd == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (hwnd) {
    Window* f = Win(hwnd);
    Window* t = Win(m.hwnd);
    if (!f || !t || !IsDescendant(f, t)) return false;
  }
  if ((min || max) && (m.message < min || m.message > max)) return false;
  return true;
}

// The context bit of a key message: the key is held with Alt.
constexpr LPARAM kAltHeld = static_cast<LPARAM>(1) << 29;

bool InRange(UINT message, UINT min, UINT max) { return (!min && !max) || (message >= min && message <= max); }

// The character a key types, or 0.
int CharOfKey(UINT vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool control = GetKeyState(VK_CONTROL) < 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (control) return static_cast<int>(vk - 'A' + 1);
    return shift ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<int>(vk - VK_NUMPAD0 + '0');
  // Punctuation as a US keyboard types it: unshifted, then shifted.
  static const struct {
    UINT vk;
    char plain, shifted;
  } kPunctuation[] = {{VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
                      {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                      {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},   {VK_OEM_5, '\\', '|'},
                      {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'},  {VK_DECIMAL, '.', '.'},
                      {VK_DIVIDE, '/', '/'}};
  for (const auto& p : kPunctuation)
    if (p.vk == vk) return shift ? p.shifted : p.plain;
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_BACK: return 8;
    case VK_ESCAPE: return 27;
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_MULTIPLY: return '*';
    default: return 0;
  }
}

// The window whose menu bar the keys pressed in w work: w's top-level window when
// it has a bar; else the nearest of its owners that has one, so that the program's
// menu is reached from its tool windows too. None while that owner is disabled (a
// box is up over it: the keys belong to the box) or not shown.
Window* MenuBarWindowOf(Window* w) {
  Window* t = TopLevelOf(w);
  if (t->HasMenuBar()) return t;
  for (Window* o = Win(t->owner); o && !o->destroying; o = Win(o->owner)) {
    o = TopLevelOf(o);
    if (o->style & WS_DISABLED) return nullptr;
    if (o->HasMenuBar())
      return (o->style & WS_VISIBLE) && o->show != Window::Show::Minimized ? o : nullptr;
    if (o == t) break;
  }
  return nullptr;
}

// The top-level window at the root of w's owners: the one that owns w's top-level
// window, directly or through others, and has no owner itself.
Window* RootOwnerOf(Window* w) {
  Window* t = TopLevelOf(w);
  for (size_t steps = 0; steps < S().topLevels.size(); ++steps) {
    Window* o = Win(t->owner);
    if (!o || o->destroying) break;
    t = TopLevelOf(o);
  }
  return t;
}

// Activates the window after (or before) w's top-level window among the program's
// windows of one family: the window at the root of its owners and every window it
// owns, in the order they were made. Nothing changes while a modal box is up: the
// keys stay with the box.
void ActivateNextWindow(Window* w, bool previous) {
  if (ModalBoxWindow()) return;
  Window* top = TopLevelOf(w);
  Window* root = RootOwnerOf(top);
  std::vector<Window*> family;
  for (Window* t : S().topLevels)
    if (IsWindowToSwitchTo(t) && RootOwnerOf(t) == root) family.push_back(t);
  if (family.empty()) return;
  std::sort(family.begin(), family.end(), [](const Window* a, const Window* b) {
    return reinterpret_cast<uintptr_t>(a->hwnd) < reinterpret_cast<uintptr_t>(b->hwnd);
  });
  const size_t n = family.size();
  auto at = std::find(family.begin(), family.end(), top);
  size_t next;
  if (at == family.end()) {
    next = previous ? n - 1 : 0;
  } else {
    const size_t i = static_cast<size_t>(at - family.begin());
    next = previous ? (i + n - 1) % n : (i + 1) % n;
  }
  if (family[next] != top) SetActiveWindow(family[next]->hwnd);
}

}  // namespace

UINT WindowSwitchCommand(UINT message, WPARAM vk) {
  const bool control = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  const bool next = (message == WM_KEYDOWN && control && !alt && (vk == VK_TAB || vk == VK_F6)) ||
                    (message == WM_SYSKEYDOWN && alt && !control && vk == VK_F6);
  if (!next) return 0;
  return GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
}

Window* FindWindowToPaint(HWND filter) {
  Window* f = filter && filter != reinterpret_cast<HWND>(-1) ? Win(filter) : nullptr;
  if (filter == reinterpret_cast<HWND>(-1)) return nullptr;
  for (Window* t : S().topLevels)
    if (Window* w = FindPaintIn(t, f)) return w;
  return nullptr;
}

}  // namespace win32::detail

using namespace win32::detail;

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (Window* t : std::vector<Window*>(S().topLevels))
      if (Win(t->hwnd)) Send(t, msg, wParam, lParam);
    return 0;
  }
  return Send(WinOrError(hwnd), msg, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Session& s = S();
  if (std::this_thread::get_id() != s.thread) {
    // Another thread may not look at the windows; the application thread checks the
    // handle when it takes the message in.
    {
      std::lock_guard<std::mutex> lock(s.inboxLock);
      s.inbox.push_back(MSG{hwnd, msg, wParam, lParam, 0, POINT{}});
    }
    if (DisplayWait* display = s.display.load()) display->Wake();
    return TRUE;
  }
  if (hwnd == HWND_BROADCAST) {
    for (Window* t : s.topLevels) PostMessageA(t->hwnd, msg, wParam, lParam);
    return TRUE;
  }
  if (hwnd && !WinOrError(hwnd)) return FALSE;
  s.queue.push_back(MSG{hwnd, msg, wParam, lParam, ++s.messageCount, s.cursor});
  return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (threadId != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PostMessageA(nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  S().quitPending = true;
  S().quitCode = exitCode;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  Session& s = S();
  CollectDeadWindows();
  if (!msg) return FALSE;
  {
    std::vector<MSG> arrived;
    {
      std::lock_guard<std::mutex> lock(s.inboxLock);
      arrived.swap(s.inbox);
    }
    for (MSG& m : arrived)
      if (!m.hwnd || Win(m.hwnd)) {
        m.time = ++s.messageCount;
        m.pt = s.cursor;
        s.queue.push_back(m);
      }
  }
  bool remove = (removeFlags & PM_REMOVE) != 0;
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!Matches(*it, hwnd, filterMin, filterMax)) continue;
    *msg = *it;
    if (remove) {
      s.queue.erase(it);
      TrackInputState(*msg);
    }
    return TRUE;
  }
  if (s.quitPending && (!hwnd || hwnd == reinterpret_cast<HWND>(-1)) && InRange(WM_QUIT, filterMin, filterMax)) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, ++s.messageCount, s.cursor};
    if (remove) s.quitPending = false;
    return TRUE;
  }
  if (InRange(WM_PAINT, filterMin, filterMax)) {
    if (Window* w = FindWindowToPaint(hwnd)) {
      *msg = MSG{w->hwnd, WM_PAINT, 0, 0, ++s.messageCount, s.cursor};
      if (remove) w->paintGiven = true;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !WinOrError(hwnd)) return -1;
  for (;;) {
    if (PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message != WM_QUIT;
    ModalFrame frame(ModalKind::MessageWait, GetActiveWindow(), "GetMessageA");
    PlayNextUserAction(frame);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  int ch = CharOfKey(static_cast<UINT>(msg->wParam));
  if (!ch) return FALSE;
  Session& s = S();
  UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  s.queue.push_front(MSG{msg->hwnd, charMsg, static_cast<WPARAM>(ch), msg->lParam, ++s.messageCount, s.cursor});
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  Window* w = Win(msg->hwnd);
  if (!w) return 0;
  return Send(w, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  Session& s = S();
  ++s.sendDepth;
  struct Leave {
    Session& s;
    ~Leave() { --s.sendDepth; }
  } leave{s};
  return proc(hwnd, msg, wParam, lParam);
}

BOOL InSendMessage() { return FALSE; }

DWORD GetMessagePos() {
  POINT p = S().cursor;
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

DWORD GetQueueStatus(UINT flags) { return S().queue.empty() ? 0 : 0x00080008; }

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_SETTEXT:
      w->text = TextArg(lParam);
      return TRUE;
    case WM_GETTEXT:
      return CopyOut(w->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendMessageA(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW: ActivateNextWindow(w, (wParam & 0xFFF0) == SC_PREVWINDOW); return 0;
        case SC_KEYMENU: {
          // The menu bar by the keys: lParam 0 selects its first item (F10), a
          // character opens the item it marks (Alt with the letter), or lights the
          // first of the items it marks when it marks several. A window without a
          // bar of its own passes the keys to its owner's.
          Window* bar = MenuBarWindowOf(w);
          if (!bar) return 0;
          if (bar != w) return SendMessageA(bar->hwnd, WM_SYSCOMMAND, wParam, lParam);
          if (lParam == 0) {
            TrackMenuBar(hwnd, 0, false, true);
          } else if (const std::vector<int> marked = MenuItemsOfMnemonic(w->menu, static_cast<char>(lParam));
                     !marked.empty()) {
            TrackMenuBar(hwnd, marked.front(), marked.size() == 1, true);
          }
          return 0;
        }
        default: return 0;
      }
    case WM_SYSKEYDOWN: {
      Session& s = S();
      if (UINT command = WindowSwitchCommand(msg, wParam)) {
        SendMessageA(TopLevelOf(w)->hwnd, WM_SYSCOMMAND, command, 0);
        return 0;
      }
      // Alt+F4 closes the window as its close box does.
      if (wParam == VK_F4 && (lParam & kAltHeld) && GetKeyState(VK_CONTROL) >= 0) {
        SendMessageA(TopLevelOf(w)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      // Shift+F10 asks the window for its popup menu at once, as the menu key does,
      // whichever key is let go first. F10 or Alt alone lights the menu bar when
      // let go with nothing pressed in between.
      if (wParam == VK_F10 && !(lParam & kAltHeld) && GetKeyState(VK_SHIFT) < 0) {
        s.keyMenuArmed = 0;
        Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
      } else if ((wParam == VK_F10 && !(lParam & kAltHeld)) || wParam == VK_MENU) {
        if (!(lParam & (static_cast<LPARAM>(1) << 30))) s.keyMenuArmed = static_cast<UINT>(wParam);
      }
      return 0;
    }
    case WM_SYSKEYUP: {
      Session& s = S();
      if (wParam == VK_F10 || wParam == VK_MENU) {
        const bool armed = s.keyMenuArmed == static_cast<UINT>(wParam);
        s.keyMenuArmed = 0;
        if (armed) SendMessageA(TopLevelOf(w)->hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    }
    case WM_KEYDOWN:
      // Ctrl+Tab and Ctrl+F6 go to the program's next window (with Shift, the one
      // before), as Alt+F6 does.
      if (UINT command = WindowSwitchCommand(msg, wParam)) SendMessageA(TopLevelOf(w)->hwnd, WM_SYSCOMMAND, command, 0);
      return 0;
    case WM_KEYUP:
      // The menu key: the popup menu, at no point of the mouse (-1).
      if (wParam == VK_APPS) Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
      return 0;
    case WM_SYSCHAR:
      // Alt with a letter or digit opens the menu of the top-level window's bar that
      // it marks.
      if ((lParam & kAltHeld) && wParam < 0x80 && std::isalnum(static_cast<int>(wParam)))
        SendMessageA(TopLevelOf(w)->hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->background;
      if (!brush) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      UINT flags = wp ? wp->flags : 0;
      if (!(flags & SWP_NOCLIENTMOVE)) {
        RECT c = ClientRectOnScreen(w);
        POINT o = ParentOrigin(w);
        Send(w, WM_MOVE, 0, MAKELPARAM(c.left - o.x, c.top - o.y));
      }
      w = Win(hwnd);
      if (w && !(flags & SWP_NOCLIENTSIZE)) {
        RECT c = ClientRectOnScreen(w);
        WPARAM kind = w->show == Window::Show::Maximized   ? SIZE_MAXIMIZED
                      : w->show == Window::Show::Minimized ? SIZE_MINIMIZED
                                                           : SIZE_RESTORED;
        Send(w, WM_SIZE, kind, MAKELPARAM(Width(c), Height(c)));
      }
      return 0;
    }
    case WM_SETICON: {
      HICON old;
      if (wParam == ICON_BIG) {
        old = w->iconBig;
        w->iconBig = reinterpret_cast<HICON>(lParam);
      } else {
        old = w->iconSmall;
        w->iconSmall = reinterpret_cast<HICON>(lParam);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      if (wParam == ICON_BIG) return reinterpret_cast<LRESULT>(w->iconBig);
      if (wParam == ICON_SMALL) return reinterpret_cast<LRESULT>(w->iconSmall);
      return reinterpret_cast<LRESULT>(w->iconSmall ? w->iconSmall : w->iconBig);
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && w->show != Window::Show::Minimized) SetFocus(hwnd);
      return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
      if (w->parent) return Send(w->parent, msg, wParam, lParam);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_NCACTIVATE:
      w->captionActive = wParam != 0;
      return 1;
    case WM_MOUSEACTIVATE:
      // A child asks its parent first, which decides for it (a document window
      // inside its frame activates itself on any press within it).
      if (w->IsChild() && w->parent) {
        LRESULT parent = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (parent) return parent;
      }
      return MA_ACTIVATE;
    case WM_QUERYENDSESSION:
    case WM_NCHITTEST:
      return 1;
    case WM_NOTIFYFORMAT:
      return NFR_ANSI;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    default:
      return 0;
  }
}
