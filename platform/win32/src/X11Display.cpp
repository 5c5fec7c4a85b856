// The display back end: each visible top-level window is an X window showing the
// window's composed image, and X input becomes the layer's messages.
//
// The layer stays the one place where windows live and draw. Before each wait for
// input the back end composes every top-level window, compares the image with the
// one on the screen and puts the changed rectangle; it creates, maps, moves and
// destroys X windows to follow the layer's windows. Input is turned into posted
// messages one X event at a time, so that each is dispatched (and capture or focus
// changed by it) before the next is looked at.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MenuWindow.h"
#include "Modal.h"
#include "ScrollBar.h"
#include "WindowImage.h"
#include "win32/Display.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace win32::detail {

namespace {

using XWindow = ::Window;
using Clock = std::chrono::steady_clock;

std::function<void(const DisplayInput&)>& InputHook() {
  static std::function<void(const DisplayInput&)> hook;
  return hook;
}

void ReportInput(DisplayInput::Kind kind, HWND window, UINT key, int button, bool down, int x, int y,
                 UINT scanCode = 0) {
  if (!InputHook() || !window) return;
  DisplayInput input;
  input.kind = kind;
  input.window = window;
  input.key = key;
  input.scanCode = scanCode;
  input.button = button;
  input.down = down;
  input.x = x;
  input.y = y;
  InputHook()(input);
}

int IgnoreXError(Display*, XErrorEvent*) {
  // A request on a window that just went away (focus on an unmapped window, a
  // destroyed owner): the next synchronisation puts things right.
  return 0;
}

// A key of the keyboard: the virtual key its messages carry and its scan code
// (0x80 added for the extended set). Both 0 for a key the layer does not know.
struct KeyCodes {
  UINT vk = 0;
  UINT scan = 0;
};

// The key of an X key symbol. The keypad's keys have a symbol for each state of
// Num Lock (KP_7 and KP_Home) and one scan code for both; right Shift, Ctrl and
// Alt carry the same virtual key as the left ones and a scan code of their own.
KeyCodes KeyCodesOf(KeySym sym) {
  // A to Z, and 1 to 9 then 0, in the order of their scan codes' tables.
  static const unsigned char kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  static const unsigned char kFunctions[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                               0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
  static const unsigned char kKeypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (sym >= XK_a && sym <= XK_z) return {static_cast<UINT>('A' + (sym - XK_a)), kLetters[sym - XK_a]};
  if (sym >= XK_A && sym <= XK_Z) return {static_cast<UINT>('A' + (sym - XK_A)), kLetters[sym - XK_A]};
  if (sym >= XK_1 && sym <= XK_9) return {static_cast<UINT>('1' + (sym - XK_1)), static_cast<UINT>(0x02 + (sym - XK_1))};
  if (sym == XK_0) return {'0', 0x0B};
  if (sym >= XK_F1 && sym <= XK_F12) return {static_cast<UINT>(VK_F1 + (sym - XK_F1)), kFunctions[sym - XK_F1]};
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return {static_cast<UINT>(VK_NUMPAD0 + (sym - XK_KP_0)), kKeypad[sym - XK_KP_0]};
  static const struct {
    KeySym sym;
    UINT vk;
    UINT scan;
  } kKeys[] = {
      {XK_Escape, VK_ESCAPE, 0x01},        {XK_minus, VK_OEM_MINUS, 0x0C},      {XK_equal, VK_OEM_PLUS, 0x0D},
      {XK_BackSpace, VK_BACK, 0x0E},       {XK_Tab, VK_TAB, 0x0F},              {XK_ISO_Left_Tab, VK_TAB, 0x0F},
      {XK_bracketleft, VK_OEM_4, 0x1A},    {XK_bracketright, VK_OEM_6, 0x1B},   {XK_Return, VK_RETURN, 0x1C},
      {XK_Control_L, VK_CONTROL, 0x1D},    {XK_semicolon, VK_OEM_1, 0x27},      {XK_apostrophe, VK_OEM_7, 0x28},
      {XK_grave, VK_OEM_3, 0x29},          {XK_Shift_L, VK_SHIFT, 0x2A},        {XK_backslash, VK_OEM_5, 0x2B},
      {XK_comma, VK_OEM_COMMA, 0x33},      {XK_period, VK_OEM_PERIOD, 0x34},    {XK_slash, VK_OEM_2, 0x35},
      {XK_Shift_R, VK_SHIFT, 0x36},        {XK_KP_Multiply, VK_MULTIPLY, 0x37}, {XK_Alt_L, VK_MENU, 0x38},
      {XK_space, VK_SPACE, 0x39},          {XK_Caps_Lock, VK_CAPITAL, 0x3A},    {XK_Num_Lock, VK_NUMLOCK, 0x45},
      {XK_Scroll_Lock, VK_SCROLL, 0x46},   {XK_KP_Subtract, VK_SUBTRACT, 0x4A}, {XK_KP_Add, VK_ADD, 0x4E},
      {XK_KP_Decimal, VK_DECIMAL, 0x53},   {XK_KP_Enter, VK_RETURN, 0x9C},      {XK_Control_R, VK_CONTROL, 0x9D},
      {XK_KP_Divide, VK_DIVIDE, 0xB5},     {XK_Print, VK_SNAPSHOT, 0xB7},       {XK_Alt_R, VK_MENU, 0xB8},
      {XK_Pause, VK_PAUSE, 0xC5},          {XK_Home, VK_HOME, 0xC7},            {XK_Up, VK_UP, 0xC8},
      {XK_Prior, VK_PRIOR, 0xC9},          {XK_Left, VK_LEFT, 0xCB},            {XK_Right, VK_RIGHT, 0xCD},
      {XK_End, VK_END, 0xCF},              {XK_Down, VK_DOWN, 0xD0},            {XK_Next, VK_NEXT, 0xD1},
      {XK_Insert, VK_INSERT, 0xD2},        {XK_Delete, VK_DELETE, 0xD3},        {XK_Menu, VK_APPS, 0xDD},
      // The keypad with Num Lock off: the cursor keys of the keypad's own codes.
      {XK_KP_Insert, VK_INSERT, 0x52},     {XK_KP_End, VK_END, 0x4F},           {XK_KP_Down, VK_DOWN, 0x50},
      {XK_KP_Next, VK_NEXT, 0x51},         {XK_KP_Left, VK_LEFT, 0x4B},         {XK_KP_Begin, VK_CLEAR, 0x4C},
      {XK_KP_Right, VK_RIGHT, 0x4D},       {XK_KP_Home, VK_HOME, 0x47},         {XK_KP_Up, VK_UP, 0x48},
      {XK_KP_Prior, VK_PRIOR, 0x49},       {XK_KP_Delete, VK_DELETE, 0x53}};
  for (const auto& k : kKeys)
    if (k.sym == sym) return {k.vk, k.scan};
  return {};
}

// The key of an X key event: the scan code from the key's first symbol, which
// does not change with Shift or Num Lock; the virtual key from the symbol the
// modifiers and locks give when that is the same key (KP_7 with Num Lock on,
// KP_Home with it off), else from the first symbol.
KeyCodes KeyCodesOf(XKeyEvent& e) {
  KeyCodes base = KeyCodesOf(XLookupKeysym(&e, 0));
  KeySym typed = NoSymbol;
  char text[8];
  XLookupString(&e, text, sizeof text, &typed, nullptr);
  KeyCodes shown = KeyCodesOf(typed);
  if (shown.vk && shown.scan == base.scan) base.vk = shown.vk;
  return base;
}

void ReportKey(HWND window, KeyCodes key, bool down) {
  ReportInput(DisplayInput::Kind::Key, window, key.vk, 0, down, 0, 0, key.scan);
}

// The X cursor shape for a cursor of the layer's system set.
unsigned CursorShapeOf(HCURSOR cursor) {
  static const struct {
    LPCSTR id;
    unsigned shape;
  } kShapes[] = {{IDC_IBEAM, XC_xterm},          {IDC_WAIT, XC_watch},
                 {IDC_CROSS, XC_crosshair},       {IDC_UPARROW, XC_sb_up_arrow},
                 {IDC_SIZENWSE, XC_bottom_right_corner}, {IDC_SIZENESW, XC_bottom_left_corner},
                 {IDC_SIZEWE, XC_sb_h_double_arrow}, {IDC_SIZENS, XC_sb_v_double_arrow},
                 {IDC_SIZEALL, XC_fleur},         {IDC_NO, XC_X_cursor},
                 {IDC_HAND, XC_hand2},            {IDC_APPSTARTING, XC_watch}};
  for (const auto& s : kShapes)
    if (cursor && cursor == LoadCursorA(nullptr, s.id)) return s.shape;
  return XC_left_ptr;
}

// The layer's text is Latin-1; other programs speak UTF-8.
std::string Utf8FromLatin1(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Characters outside Latin-1 (and broken sequences) become '?'.
std::string Latin1FromUtf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
      out += '?';
      ++i;
      continue;
    }
    uint32_t code = length == 1 ? c : c & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      valid = valid && (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    out += valid && code < 0x100 ? static_cast<char>(code) : '?';
    i += valid ? static_cast<size_t>(length) : 1;
  }
  return out;
}

class X11Display final : public MemoryGdiBackEnd, public DisplayWait {
 public:
  X11Display() = default;
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  ~X11Display() override {
    for (int fd : wake_)
      if (fd >= 0) close(fd);
    if (!display_) return;
    for (auto& [hwnd, shown] : shown_) XDestroyWindow(display_, shown.xid);
    if (selectionWindow_) XDestroyWindow(display_, selectionWindow_);
    for (auto& [shape, cursor] : cursors_) XFreeCursor(display_, cursor);
    if (gc_) XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }

  bool Open(const char* name) {
    display_ = XOpenDisplay(name);
    if (!display_) return false;
    XSetErrorHandler(IgnoreXError);
    screen_ = DefaultScreen(display_);
    visual_ = DefaultVisual(display_, screen_);
    depth_ = DefaultDepth(display_, screen_);
    gc_ = XCreateGC(display_, RootWindow(display_, screen_), 0, nullptr);
    wmProtocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    wmDelete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    motifHints_ = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    transfer_ = XInternAtom(display_, "TORVA_CLIPBOARD", False);
    // An unmapped window that owns the selection and receives what others send.
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    selectionWindow_ = XCreateWindow(display_, RootWindow(display_, screen_), 0, 0, 1, 1, 0, CopyFromParent,
                                     InputOnly, CopyFromParent, CWEventMask, &a);
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    // A held key repeats as presses alone, with no release between them to take
    // for the key let go (whichever piece of the pair the connection has read).
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);
    return true;
  }

  int ScreenWidthPixels() const { return DisplayWidth(display_, screen_); }
  int ScreenHeightPixels() const { return DisplayHeight(display_, screen_); }

  void ClipboardPut(const std::string& text) override {
    clipboardText_ = text;
    XSetSelectionOwner(display_, clipboard_, selectionWindow_, CurrentTime);
    // A round trip: other programs asking right after the copy find us the owner.
    XSync(display_, False);
  }

  bool ClipboardGet(std::string* text) override {
    XWindow owner = XGetSelectionOwner(display_, clipboard_);
    if (owner == selectionWindow_) {
      *text = clipboardText_;
      return true;
    }
    if (owner == 0) return false;
    XDeleteProperty(display_, selectionWindow_, transfer_);
    XConvertSelection(display_, clipboard_, utf8_, transfer_, selectionWindow_, CurrentTime);
    XFlush(display_);
    // The owner answers with SelectionNotify; a program that does not within a
    // few seconds is given up on.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(3);
    XEvent event;
    for (;;) {
      if (XCheckTypedWindowEvent(display_, selectionWindow_, SelectionNotify, &event)) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
    if (event.xselection.property == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // At most 1 MiB of text (the length is in 32-bit units).
    if (XGetWindowProperty(display_, selectionWindow_, transfer_, 0, 1 << 18, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
      return false;
    bool ok = data && format == 8 && (type == utf8_ || type == XA_STRING);
    if (ok) {
      std::string bytes(reinterpret_cast<const char*>(data), count);
      *text = type == utf8_ ? Latin1FromUtf8(bytes) : bytes;
    }
    if (data) XFree(data);
    return ok;
  }

  void Present(HWND, const Surface&, const RECT&) override {}

  void Wake() override {
    char byte = 1;
    ssize_t ignored = write(wake_[1], &byte, 1);  // a full pipe wakes as well
    (void)ignored;
  }

  void WaitForInput(const std::string& what) override {
    if (OpenPendingMenu()) return;
    Sync();
    Clock::time_point start = Clock::now();
    for (;;) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (Handle(event)) return;
      }
      if (DrainWake()) return;
      int timeout = -1;
      if (idleLimit_ > 0) {
        double left = idleLimit_ - std::chrono::duration<double>(Clock::now() - start).count();
        if (left <= 0) {
          char seconds[32];
          std::snprintf(seconds, sizeof seconds, "%g", idleLimit_);
          Fail(what + " waited " + seconds + " s for the user on the display, and no input came");
        }
        timeout = static_cast<int>(left * 1000) + 1;
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      XFlush(display_);
      poll(fds, 2, timeout);
    }
  }

  int Pump(int waitMs) {
    Sync();
    XSync(display_, False);
    if (!XPending(display_) && waitMs > 0) {
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, waitMs);
    }
    int handled = 0;
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      Handle(event);
      ++handled;
      ScriptedUser::RunUntilIdle();
      OpenPendingMenu();
      Sync();
    }
    DrainWake();
    ScriptedUser::RunUntilIdle();
    Sync();
    XSync(display_, False);
    return handled;
  }

  void Flush() {
    Sync();
    XSync(display_, False);
    // Areas uncovered meanwhile (a popup gone) are put back; input waits its turn.
    XEvent event;
    while (XCheckTypedEvent(display_, Expose, &event)) Handle(event);
    XSync(display_, False);
  }

  void SetIdleLimit(double seconds) { idleLimit_ = seconds; }

  XWindow XidOf(HWND hwnd) {
    Window* w = Win(hwnd);
    if (!w) return 0;
    auto it = shown_.find(TopLevelOf(w)->hwnd);
    return it == shown_.end() ? 0 : it->second.xid;
  }

  // Makes the X windows follow the layer's top-level windows and puts what changed.
  // The keyboard focus moves to the active window before any window goes: a
  // window unmapped or destroyed while it holds the focus hands it to the root,
  // and a key struck then would reach none of the program's windows.
  void Sync() {
    Session& s = S();
    std::unordered_set<HWND> live;
    std::vector<Shown*> hiding;  // unmapped once the focus has moved
    for (Window* t : s.topLevels) {
      if (t->dead || t->hwnd == s.desktop) continue;
      live.insert(t->hwnd);
      bool visible = (t->style & WS_VISIBLE) && t->show != Window::Show::Minimized && Width(t->rect) > 0 &&
                     Height(t->rect) > 0;
      auto it = shown_.find(t->hwnd);
      if (it == shown_.end()) {
        if (!visible) continue;
        it = shown_.emplace(t->hwnd, Shown{}).first;
        Create(t, it->second);
      }
      Shown& shown = it->second;
      if (!EqualRect(&shown.rect, &t->rect) && Width(t->rect) > 0 && Height(t->rect) > 0) {
        XMoveResizeWindow(display_, shown.xid, t->rect.left, t->rect.top, static_cast<unsigned>(Width(t->rect)),
                          static_cast<unsigned>(Height(t->rect)));
        shown.rect = t->rect;
      }
      if (shown.title != t->text) {
        shown.title = t->text;
        XStoreName(display_, shown.xid, t->text.c_str());
      }
      if (visible && !shown.mapped) {
        XMapRaised(display_, shown.xid);
        shown.mapped = true;
        shown.image = Surface{};
        stacked_.clear();  // a mapped window went on top: stack again
      } else if (!visible && shown.mapped) {
        hiding.push_back(&shown);
      }
      if (visible) Put(t, shown);
    }
    if (s.active != active_) {
      // A window activated before it shows gets the X focus once it is mapped.
      auto it = shown_.find(s.active);
      if (it != shown_.end() && it->second.mapped &&
          std::find(hiding.begin(), hiding.end(), &it->second) == hiding.end()) {
        XSetInputFocus(display_, it->second.xid, RevertToParent, CurrentTime);
        active_ = s.active;
      } else if (!Win(s.active)) {
        active_ = s.active;
      }
    }
    for (Shown* shown : hiding) {
      XUnmapWindow(display_, shown->xid);
      shown->mapped = false;
      shown->image = Surface{};
      stacked_.clear();
    }
    for (auto it = shown_.begin(); it != shown_.end();) {
      if (live.count(it->first)) {
        ++it;
        continue;
      }
      XDestroyWindow(display_, it->second.xid);
      it = shown_.erase(it);
    }
    std::vector<XWindow> order = StackingOrder();
    if (order != stacked_) {
      XRestackWindows(display_, order.data(), static_cast<int>(order.size()));
      stacked_ = std::move(order);
    }
    unsigned shape = CursorShapeOf(s.cursorShape);
    if (shape != cursorShape_) {
      cursorShape_ = shape;
      for (auto& [hwnd, shown] : shown_) XDefineCursor(display_, shown.xid, CursorOf(shape));
    }
    XFlush(display_);
  }

 private:
  struct Shown {
    XWindow xid = 0;
    RECT rect{};
    std::string title;
    bool mapped = false;
    Surface image;  // what the X window shows; empty: nothing yet
    Surface next;   // room for the next image
  };

  // The top-level window owning `w`, if any.
  static Window* OwnerOf(const Window* w) {
    Window* owner = w->owner ? Win(w->owner) : nullptr;
    return owner ? TopLevelOf(owner) : nullptr;
  }

  // Appends `t` to `order` below the windows it owns, which come in the layer's
  // order, each again above its own.
  void StackOwned(Window* t, std::vector<XWindow>& order, std::unordered_set<const Window*>& done) {
    if (!done.insert(t).second) return;
    for (Window* o : S().topLevels)
      if (!o->dead && o != t && OwnerOf(o) == t) StackOwned(o, order, done);
    auto it = shown_.find(t->hwnd);
    if (it != shown_.end()) order.push_back(it->second.xid);
  }

  // The X windows as the layer stacks its top-level windows, topmost first. As on
  // the platform, an owned window stays above its owner: activating the main window
  // must not bury the tool windows it owns, which without a window manager nobody
  // else keeps above it. Windows kept on top come first.
  std::vector<XWindow> StackingOrder() {
    std::vector<XWindow> order;
    std::unordered_set<const Window*> done;
    for (bool topmost : {true, false})
      for (Window* t : S().topLevels)
        if (!t->dead && !OwnerOf(t) && ((t->exStyle & WS_EX_TOPMOST) != 0) == topmost) StackOwned(t, order, done);
    for (Window* t : S().topLevels)
      if (!t->dead) StackOwned(t, order, done);  // an owner chain that leads nowhere
    return order;
  }

  Cursor CursorOf(unsigned shape) {
    auto it = cursors_.find(shape);
    if (it != cursors_.end()) return it->second;
    return cursors_[shape] = XCreateFontCursor(display_, shape);
  }

  void Create(Window* t, Shown& shown) {
    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(display_, screen_);
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
    a.cursor = CursorOf(cursorShape_);
    shown.xid = XCreateWindow(display_, RootWindow(display_, screen_), t->rect.left, t->rect.top,
                              static_cast<unsigned>(Width(t->rect)), static_cast<unsigned>(Height(t->rect)), 0,
                              depth_, InputOutput, visual_, CWBackPixel | CWEventMask | CWCursor, &a);
    shown.rect = t->rect;
    byXid_[shown.xid] = t->hwnd;
    XSetWMProtocols(display_, shown.xid, &wmDelete_, 1);
    // The layer draws the caption and frame itself: ask the window manager for none.
    long hints[5] = {2 /* decorations */, 0, 0, 0, 0};
    XChangeProperty(display_, shown.xid, motifHints_, motifHints_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = t->rect.left;
    size.y = t->rect.top;
    size.width = Width(t->rect);
    size.height = Height(t->rect);
    XSetWMNormalHints(display_, shown.xid, &size);
    if (t->owner) {
      auto owner = shown_.find(TopLevelOf(Win(t->owner) ? Win(t->owner) : t)->hwnd);
      if (owner != shown_.end() && owner->second.xid != shown.xid)
        XSetTransientForHint(display_, shown.xid, owner->second.xid);
    }
    XClassHint cls{const_cast<char*>("torva"), const_cast<char*>("Torva")};
    XSetClassHint(display_, shown.xid, &cls);
  }

  // Puts the rectangle of the image that differs from what the window shows.
  void Put(Window* t, Shown& shown) {
    // The window is composed into the image shown before the last one, so that
    // no change allocates (and faults in) a window's worth of pixels anew.
    Surface& image = shown.next;
    ComposeWindow(t->hwnd, image);
    if (image.width <= 0 || image.height <= 0) return;
    RECT changed{0, 0, image.width, image.height};
    if (shown.image.width == image.width && shown.image.height == image.height) {
      changed = RECT{image.width, image.height, 0, 0};
      const size_t rowBytes = static_cast<size_t>(image.width) * sizeof(COLORREF);
      for (int y = 0; y < image.height; ++y) {
        const COLORREF* now = &image.At(0, y);
        const COLORREF* was = &shown.image.At(0, y);
        if (std::memcmp(now, was, rowBytes) == 0) continue;
        int first = 0, last = image.width - 1;
        while (now[first] == was[first]) ++first;
        while (now[last] == was[last]) --last;
        changed.left = std::min<LONG>(changed.left, first);
        changed.right = std::max<LONG>(changed.right, last + 1);
        changed.top = std::min<LONG>(changed.top, y);
        changed.bottom = std::max<LONG>(changed.bottom, y + 1);
      }
    }
    std::swap(shown.image, image);
    if (!RectEmpty(changed)) PutArea(shown, changed);
  }

  void PutArea(const Shown& shown, const RECT& area) {
    const Surface& image = shown.image;
    int width = Width(area), height = Height(area);
    if (width <= 0 || height <= 0) return;
    XImage* x = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!x) return;
    std::vector<char> data(static_cast<size_t>(x->bytes_per_line) * height);
    x->data = data.data();
    bool direct = x->bits_per_pixel == 32 && visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 &&
                  visual_->blue_mask == 0xFF && x->byte_order == LSBFirst;
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < width; ++i) {
        COLORREF c = image.At(area.left + i, area.top + y);
        unsigned long pixel = (static_cast<unsigned long>(GetRValue(c)) << 16) |
                              (static_cast<unsigned long>(GetGValue(c)) << 8) | GetBValue(c);
        if (direct) {
          uint32_t value = static_cast<uint32_t>(pixel);
          std::memcpy(x->data + static_cast<size_t>(y) * x->bytes_per_line + static_cast<size_t>(i) * 4, &value, 4);
        } else {
          XPutPixel(x, i, y, pixel);
        }
      }
    XPutImage(display_, shown.xid, gc_, x, 0, 0, area.left, area.top, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    x->data = nullptr;  // the vector owns it
    XDestroyImage(x);
  }

  // A click on a menu bar item opens its popup here, outside the handling of X
  // events, since the menu runs a modal loop of its own.
  bool OpenPendingMenu() {
    HWND top = pendingMenu_;
    int item = pendingItem_;
    pendingMenu_ = nullptr;
    Window* t = Win(top);
    if (!t || !t->HasMenuBar()) return false;
    if (item < 0 || item >= GetMenuItemCount(t->menu)) return false;
    TrackMenuBar(top, item, true, false);
    return true;
  }

  bool DrainWake() {
    char buffer[64];
    bool woke = false;
    while (read(wake_[0], buffer, sizeof buffer) > 0) woke = true;
    return woke;
  }

  HWND TopOf(XWindow xid) {
    auto it = byXid_.find(xid);
    return it == byXid_.end() ? nullptr : it->second;
  }

  static WPARAM MouseFlags(unsigned state) {
    WPARAM flags = 0;
    if (state & ShiftMask) flags |= MK_SHIFT;
    if (state & ControlMask) flags |= MK_CONTROL;
    if (state & Button1Mask) flags |= MK_LBUTTON;
    if (state & Button2Mask) flags |= MK_MBUTTON;
    if (state & Button3Mask) flags |= MK_RBUTTON;
    return flags;
  }

  // Turns one X event into messages; true when it was input (or changed a window),
  // so that a waiting modal loop looks at its queue again.
  bool Handle(XEvent& event) {
    switch (event.type) {
      case Expose: {
        auto it = shown_.find(TopOf(event.xexpose.window));
        if (it != shown_.end() && it->second.image.width > 0) {
          const XExposeEvent& e = event.xexpose;
          RECT area = Intersect(RECT{e.x, e.y, e.x + e.width, e.y + e.height},
                                RECT{0, 0, it->second.image.width, it->second.image.height});
          PutArea(it->second, area);
        }
        return false;
      }
      case ClientMessage: {
        HWND top = TopOf(event.xclient.window);
        if (top && event.xclient.message_type == wmProtocols_ &&
            static_cast<Atom>(event.xclient.data.l[0]) == wmDelete_ && IsWindowEnabled(top)) {
          // Only the box itself closes while a modal box is up.
          if (HWND box = ModalBoxWindow(); box && !BelongsToBox(top, box)) return false;
          PostMessageA(top, WM_CLOSE, 0, 0);
          return true;
        }
        return false;
      }
      case ConfigureNotify: return Configured(event.xconfigure);
      case FocusOut:
        // A key let go while another window has the keyboard is no key held here.
        std::fill(std::begin(keysDown_), std::end(keysDown_), false);
        return false;
      case SelectionRequest: AnswerSelection(event.xselectionrequest); return false;
      case MotionNotify: {
        // Only the latest position of a run of motion counts; a run ends at any other
        // event, so that presses and releases keep their place. The raw input sees
        // every step.
        ReportInput(DisplayInput::Kind::Motion, TopOf(event.xmotion.window), 0, 0, false, event.xmotion.x_root,
                    event.xmotion.y_root);
        while (XPending(display_)) {
          XEvent next;
          XPeekEvent(display_, &next);
          if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
          XNextEvent(display_, &event);
          ReportInput(DisplayInput::Kind::Motion, TopOf(event.xmotion.window), 0, 0, false, event.xmotion.x_root,
                      event.xmotion.y_root);
        }
        return Mouse(event.xmotion.window, event.xmotion.x, event.xmotion.y, event.xmotion.state, 0, false,
                     event.xmotion.time, POINT{event.xmotion.x_root, event.xmotion.y_root});
      }
      case ButtonPress:
      case ButtonRelease: {
        // X buttons 1-3 are left, middle, right; 4 and 5 the wheel. A press is
        // reported once it has activated its window, so that the click that brings a
        // window forward is also that window's press; a release before its messages.
        static const int kButtons[] = {-1, 0, 2, 1, 3, 4};
        const unsigned b = event.xbutton.button;
        const bool press = event.type == ButtonPress;
        const HWND top = TopOf(event.xbutton.window);
        if (b >= 1 && b <= 5 && !press)
          ReportInput(DisplayInput::Kind::Button, top, 0, kButtons[b], false, event.xbutton.x_root,
                      event.xbutton.y_root);
        const bool handled = Mouse(event.xbutton.window, event.xbutton.x, event.xbutton.y, event.xbutton.state,
                                   event.xbutton.button, press, event.xbutton.time,
                                   POINT{event.xbutton.x_root, event.xbutton.y_root});
        if (b >= 1 && b <= 5 && press)
          ReportInput(DisplayInput::Kind::Button, top, 0, kButtons[b], true, event.xbutton.x_root,
                      event.xbutton.y_root);
        return handled;
      }
      case KeyPress:
      case KeyRelease: {
        const bool repeat = IsRepeat(event.xkey);
        if (!repeat) ReportKey(TopOf(event.xkey.window), KeyCodesOf(event.xkey), event.type == KeyPress);
        // A held key repeats as presses alone, as on the platform: the release of
        // a repeated pair is no key let go (F10 or Alt would light the menu bar).
        if (repeat && event.type == KeyRelease) return false;
        return Key(event.xkey, event.type == KeyPress, repeat);
      }
      default: return false;
    }
  }

  // Gives a program that asked for our clipboard the text, as UTF-8 or Latin-1.
  void AnswerSelection(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = r.display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = r.property ? r.property : r.target;
    if (r.selection != clipboard_ || r.owner != selectionWindow_) {
      reply.xselection.property = 0;
    } else if (r.target == targets_) {
      Atom offered[] = {targets_, utf8_, XA_STRING};
      XChangeProperty(display_, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), 3);
    } else if (r.target == utf8_ || r.target == XA_STRING) {
      std::string bytes = r.target == utf8_ ? Utf8FromLatin1(clipboardText_) : clipboardText_;
      XChangeProperty(display_, r.requestor, reply.xselection.property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    } else {
      reply.xselection.property = 0;
    }
    XSendEvent(display_, r.requestor, False, 0, &reply);
    XFlush(display_);
  }

  bool Configured(const XConfigureEvent& e) {
    HWND top = TopOf(e.window);
    Window* t = Win(top);
    if (!t) return false;
    int x = e.x, y = e.y;
    if (!e.send_event) {
      // A window manager's frame makes the coordinates relative to itself.
      XWindow child;
      XTranslateCoordinates(display_, e.window, RootWindow(display_, screen_), 0, 0, &x, &y, &child);
    }
    RECT now{x, y, x + e.width, y + e.height};
    auto it = shown_.find(top);
    if (it == shown_.end() || EqualRect(&now, &t->rect)) return false;
    it->second.rect = now;
    SetWindowPos(top, nullptr, x, y, e.width, e.height, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
  }

  // The pointer at (x, y) in the X window, at root on the X screen. Window-relative
  // positions hit-test the image; moves and resizes follow the root position, which
  // stays right while the X window itself moves.
  bool Mouse(XWindow xid, int x, int y, unsigned state, unsigned button, bool press, Time time, POINT root) {
    HWND top = TopOf(xid);
    Window* t = Win(top);
    if (!t) return false;
    Session& s = S();
    POINT screen{t->rect.left + x, t->rect.top + y};
    SetCursorPos(screen.x, screen.y);
    if (dragging_ == top && Win(top)) {
      bool release = button == 1 && !press;
      if (button == 0 || release) {
        POINT d{root.x - dragFrom_.x, root.y - dragFrom_.y};
        RECT r = dragRect_;
        if (sizingEdge_ == 0) {
          OffsetRect(&r, d.x, d.y);  // moving by the caption
        } else {
          // Resizing by the frame: the edges held follow the pointer.
          if (sizingSides_ & 1) r.left = std::min(r.left + d.x, r.right - 2 * kThickFrame);
          if (sizingSides_ & 2) r.right = std::max(r.right + d.x, r.left + 2 * kThickFrame);
          if (sizingSides_ & 4) r.top = std::min(r.top + d.y, r.bottom - 2 * kThickFrame);
          if (sizingSides_ & 8) r.bottom = std::max(r.bottom + d.y, r.top + 2 * kThickFrame);
          SendMessageA(top, WM_SIZING, static_cast<WPARAM>(sizingEdge_), reinterpret_cast<LPARAM>(&r));
        }
        if (Win(top)) SetWindowPos(top, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (release) {
        dragging_ = nullptr;
        if (Win(top)) SendMessageA(top, WM_EXITSIZEMOVE, 0, 0);
      }
      if (button == 0 || release) return true;
    }
    if (ScrollBarHeld()) {
      // A bar holding the button takes the motion and the release, wherever they are;
      // a motion without the button held ends a hold whose release was lost.
      if (button == 0 || button == 1)
        ScrollBarPointer(screen, (button == 1 && !press) || (button == 0 && !(state & Button1Mask)));
      return true;
    }
    if (!IsEnabledTree(t)) return false;  // the owner of a modal box
    // While a modal box is up, the program's other windows take no mouse: the box
    // stays in front and active, as it does over its disabled owner, whichever of
    // the program's windows the click lands on. What holds the capture for the box
    // (its popup menu, closed by a click elsewhere) still takes the click.
    Window* held = Win(s.capture);
    if (HWND box = ModalBoxWindow(); box && !BelongsToBox(held ? TopLevelOf(held)->hwnd : top, box)) {
      if (press && button >= 1 && button <= 3 && s.active != box) SetActiveWindow(box);
      return false;
    }
    Window* target = Win(s.capture) ? Win(s.capture) : DeepestChildAt(t, screen);
    if (button >= 4 && button <= 7) {
      if (!press || button > 5) return false;
      short delta = button == 4 ? WHEEL_DELTA : -WHEEL_DELTA;
      PostMessageA(target->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(MouseFlags(state), static_cast<WORD>(delta)),
                   MAKELPARAM(screen.x, screen.y));
      return true;
    }
    static const UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    RECT client = ClientRectOnScreen(target);
    // A window with a caption of its own (a top-level window, a document window in
    // its frame) takes presses on its frame and caption as a non-client click.
    const bool nonClient = !Win(s.capture) && !Contains(client, screen) &&
                           (target == t || (target->style & WS_CAPTION) == WS_CAPTION);
    if (press && button <= 3 && !Win(s.capture)) {
      // The press asks the window under it (which asks its parents) whether it
      // activates and whether it is eaten, before anything acts on it.
      HWND hit = target->hwnd;
      if (!MousePressActivates(hit, nonClient ? HTCAPTION : HTCLIENT, kDown[button - 1])) return true;
      if (!(t = Win(top)) || !Win(hit)) return true;
      target = Win(hit);
      client = ClientRectOnScreen(target);
    }
    if (button == 1 && press && IsEnabledTree(target) && ScrollBarPress(target, screen)) return true;
    if (nonClient) return NonClient(target, screen, root, button, press);
    POINT local{screen.x - client.left, screen.y - client.top};
    LPARAM at = MAKELPARAM(local.x, local.y);
    if (button == 0) {
      PostMessageA(target->hwnd, WM_MOUSEMOVE, MouseFlags(state), at);
      return true;
    }
    if (button > 3) return false;
    static const UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    static const UINT kDouble[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
    static const WPARAM kHeld[] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
    WPARAM flags = MouseFlags(state);
    UINT msg;
    if (press) {
      flags |= kHeld[button - 1];
      bool twice = lastButton_ == button && lastTarget_ == target->hwnd && time - lastTime_ <= 500 &&
                   std::abs(screen.x - lastAt_.x) <= 4 && std::abs(screen.y - lastAt_.y) <= 4 &&
                   (target->cls->style & CS_DBLCLKS);
      msg = twice ? kDouble[button - 1] : kDown[button - 1];
      // A third press starts again.
      lastButton_ = twice ? 0 : button;
      lastTarget_ = target->hwnd;
      lastTime_ = time;
      lastAt_ = screen;
    } else {
      flags &= ~kHeld[button - 1];
      msg = kUp[button - 1];
    }
    PostMessageA(target->hwnd, msg, flags, at);
    return true;
  }

  // The frame sides under a point of a sizable window's border, as bits left 1,
  // right 2, top 4, bottom 8, and the WM_SIZING edge they make (0: none).
  static int FrameEdge(const Window* t, POINT p, int* sides) {
    *sides = 0;
    if (!(t->style & WS_THICKFRAME) || t->show != Window::Show::Normal) return 0;
    const RECT& r = t->rect;
    if (p.x < r.left + kThickFrame) *sides |= 1;
    if (p.x >= r.right - kThickFrame) *sides |= 2;
    if (p.y < r.top + kThickFrame) *sides |= 4;
    if (p.y >= r.bottom - kThickFrame) *sides |= 8;
    static const int kEdges[16] = {0, WMSZ_LEFT, WMSZ_RIGHT, 0, WMSZ_TOP, WMSZ_TOPLEFT, WMSZ_TOPRIGHT, 0,
                                   WMSZ_BOTTOM, WMSZ_BOTTOMLEFT, WMSZ_BOTTOMRIGHT, 0, 0, 0, 0, 0};
    return kEdges[*sides];
  }

  // The caption box of t under screen with the command it sends; 0 when none.
  static UINT CaptionCommandAt(const Window* t, POINT screen) {
    for (CaptionBox box : {CaptionBox::Close, CaptionBox::Maximize, CaptionBox::Minimize})
      if (Contains(CaptionBoxRect(t, box), screen)) return CaptionBoxCommand(t, box) ? CaptionBoxCommand(t, box) : 1;
    return 0;
  }

  // A press or release on the frame or caption of t (a top-level window, or a
  // child with a caption of its own). A caption box acts when the button comes up
  // on the box it went down on; a child is moved and sized by its frame's program,
  // not by the pointer.
  bool NonClient(Window* t, POINT screen, POINT root, unsigned button, bool press) {
    if (button != 1) return false;
    const UINT boxCommand = CaptionCommandAt(t, screen);  // 1: a greyed box
    if (press) {
      pressedBox_ = boxCommand ? t->hwnd : nullptr;
      pressedCommand_ = boxCommand;
      if (boxCommand) return true;
      if (t->IsChild()) return true;
      std::vector<RECT> items = MenuBarItemRects(t);
      for (size_t i = 0; i < items.size(); ++i)
        if (Contains(items[i], screen)) {
          pendingMenu_ = t->hwnd;
          pendingItem_ = static_cast<int>(i);
          return true;
        }
      int sides = 0;
      int edge = FrameEdge(t, screen, &sides);
      bool caption = false;
      if ((t->style & WS_CAPTION) == WS_CAPTION) {
        RECT in = NonClientInsets(t->style, t->exStyle, 0, false);
        int height = (t->exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
        caption = screen.y >= t->rect.top + in.top - height && screen.y < t->rect.top + in.top;
      }
      if (edge || caption) {
        dragging_ = t->hwnd;
        dragFrom_ = root;
        dragRect_ = t->rect;
        sizingEdge_ = edge;
        sizingSides_ = sides;
        SendMessageA(t->hwnd, WM_ENTERSIZEMOVE, 0, 0);
      }
      return true;
    }
    if (boxCommand > 1 && pressedBox_ == t->hwnd && pressedCommand_ == boxCommand)
      PostMessageA(t->hwnd, WM_SYSCOMMAND, boxCommand, MAKELPARAM(screen.x, screen.y));
    pressedBox_ = nullptr;
    pressedCommand_ = 0;
    return true;
  }

  // Whether the key event repeats a held key: a press of a key that is down (the
  // server, asked for detectable repeats, sends presses alone), or one of the
  // release and press pairs (with one time) by which a server that cannot repeats
  // it. The raw input sees the key held, not the repeats.
  bool IsRepeat(const XKeyEvent& e) {
    const unsigned code = e.keycode & 0xFF;
    if (e.type == KeyPress) {
      const bool repeat = repeatKey_ == e.keycode || keysDown_[code];
      repeatKey_ = 0;
      keysDown_[code] = true;
      return repeat;
    }
    repeatKey_ = 0;
    if (XEventsQueued(display_, QueuedAfterReading)) {
      XEvent next;
      XPeekEvent(display_, &next);
      if (next.type == KeyPress && next.xkey.keycode == e.keycode && next.xkey.time == e.time) {
        repeatKey_ = e.keycode;
        return true;
      }
    }
    keysDown_[code] = false;
    return false;
  }

  bool Key(XKeyEvent& e, bool press, bool repeat) {
    HWND top = TopOf(e.window);
    if (!top) return false;  // none of the program's windows
    Session& s = S();
    // The keys belong to the active window, whichever of the program's X windows
    // the server gave them to: its focus may lag behind a box just shown, and
    // still be on the X window of one that has just gone.
    Window* t = Win(top);
    if (Window* active = Win(s.active)) {
      t = active;
      top = active->hwnd;
    }
    if (!t) return false;
    if (!IsEnabledTree(t)) return false;
    const KeyCodes key = KeyCodesOf(e);
    const UINT vk = key.vk;
    if (!vk) return false;
    Window* focus = Win(s.focus);
    HWND to = focus && TopLevelOf(focus) == t ? focus->hwnd : top;
    if (HWND menu = MenuKeyWindow()) to = menu;
    // Keys held with Alt, Alt itself and F10 are system keys (F10 selects the menu bar).
    bool alt = (e.state & Mod1Mask) != 0 || vk == VK_MENU;
    bool system = alt || vk == VK_F10;
    UINT msg = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM flags = 1 | (static_cast<LPARAM>(key.scan & 0x7F) << 16);
    if (key.scan & 0x80) flags |= static_cast<LPARAM>(1) << 24;
    if (alt) flags |= static_cast<LPARAM>(1) << 29;
    if (repeat) flags |= static_cast<LPARAM>(1) << 30;  // the key was down already
    if (!press) flags |= static_cast<LPARAM>(0xC0000000u);
    PostMessageA(to, msg, vk, flags);
    return true;
  }

  Display* display_ = nullptr;
  unsigned repeatKey_ = 0;  // the key whose repeated press comes next
  bool keysDown_[256] = {};  // by key code: pressed and not let go
  int screen_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  Atom wmProtocols_ = 0, wmDelete_ = 0, motifHints_ = 0;
  int wake_[2] = {-1, -1};
  Atom clipboard_ = 0, utf8_ = 0, targets_ = 0, transfer_ = 0;
  XWindow selectionWindow_ = 0;
  std::string clipboardText_;  // what we offer while we own the clipboard
  double idleLimit_ = 0;
  std::unordered_map<HWND, Shown> shown_;
  std::unordered_map<XWindow, HWND> byXid_;
  std::unordered_map<unsigned, Cursor> cursors_;
  unsigned cursorShape_ = XC_left_ptr;
  HWND active_ = nullptr;
  std::vector<XWindow> stacked_;  // the X windows as last stacked, topmost first
  HWND dragging_ = nullptr;
  POINT dragFrom_{};   // root position where the move or resize began
  RECT dragRect_{};    // the window rectangle then
  int sizingEdge_ = 0;  // WMSZ_ edge of a resize; 0 for a move
  int sizingSides_ = 0;
  HWND pressedBox_ = nullptr;  // the window whose caption box the button went down on
  UINT pressedCommand_ = 0;     // that box's command (1: a greyed box)
  HWND pendingMenu_ = nullptr;  // menu bar whose item pendingItem_ was clicked
  int pendingItem_ = -1;
  unsigned lastButton_ = 0;
  HWND lastTarget_ = nullptr;
  Time lastTime_ = 0;
  POINT lastAt_{};
};

struct DisplayState {
  std::unique_ptr<X11Display> display;
  IGdiBackEnd* previousBackEnd = nullptr;
};

DisplayState& DS() {
  static DisplayState state;
  return state;
}

}  // namespace

}  // namespace win32::detail

namespace win32 {

using namespace detail;

void SetDisplayInputHook(std::function<void(const DisplayInput&)> hook) { InputHook() = std::move(hook); }

bool OpenDisplay(const char* name) {
  DisplayState& ds = DS();
  if (ds.display) return false;
  auto display = std::make_unique<X11Display>();
  if (!display->Open(name)) return false;
  ds.display = std::move(display);
  ds.previousBackEnd = SetGdiBackEnd(ds.display.get());
  S().display.store(ds.display.get());
  // The windows are placed and maximised on the screen a person sees.
  SetScreenSize(ds.display->ScreenWidthPixels(), ds.display->ScreenHeightPixels());
  return true;
}

void CloseDisplay() {
  DisplayState& ds = DS();
  if (!ds.display) return;
  S().display.store(nullptr);
  SetGdiBackEnd(ds.previousBackEnd);
  ds.display.reset();
  SetScreenSize(kHeadlessScreenWidth, kHeadlessScreenHeight);
}

bool DisplayIsOpen() { return DS().display != nullptr; }

bool ChooseDisplay(int& argc, char** argv) {
  bool headless = false;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
      continue;
    }
    argv[kept++] = argv[i];
  }
  if (kept < argc) argv[kept] = nullptr;
  argc = kept;
  if (headless) return false;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  if (OpenDisplay(name)) return true;
  std::fprintf(stderr, "cannot open the display %s; running without windows on the screen\n", name);
  return false;
}

void FlushDisplay() {
  if (DS().display) DS().display->Flush();
}

int PumpDisplay(int waitMs) { return DS().display ? DS().display->Pump(waitMs) : 0; }

void SetDisplayIdleLimit(double seconds) {
  if (DS().display) DS().display->SetIdleLimit(seconds);
}

unsigned long DisplayWindowOf(HWND hwnd) { return DS().display ? DS().display->XidOf(hwnd) : 0; }

}  // namespace win32
