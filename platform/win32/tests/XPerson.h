// A person at a private X server, for the display tests: keys struck through XTest
// and top-level windows found by their titles. Include it after the test framework,
// whose names Xlib's macros would hit.
//
// A person acts on what the screen shows, never after a guessed pause: a key is
// struck once the keyboard's focus is on a window the server shows, a click once
// a window is under the pointer, and what a step is to bring (a box, a menu, a
// colour) is waited for with the Await helpers. A busy machine only makes the
// waits longer; kPatience bounds them, far past what any step takes there.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace win32test {

// How long a person waits for the program to show what a step brings before the
// step is taken to have failed.
constexpr std::chrono::seconds kPatience{60};

// Whether done() holds, looked at every few milliseconds until it does or
// kPatience has passed.
inline bool AwaitThat(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Whether the server shows the window w (mapped, with its parents).
inline bool Viewable(Display* x, Window w) {
  XWindowAttributes a;
  return w && XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable;
}

// The window that has the keyboard's focus when the server shows it; 0 while
// keys would go nowhere (no focus, the root, or whatever is under the pointer).
inline Window ShownFocus(Display* x) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(x)) return 0;
  return Viewable(x, focus) ? focus : 0;
}

// Waits until a window the server shows has the keyboard's focus: a key struck
// before then reaches no program.
inline bool AwaitFocus(Display* x) { return AwaitThat([&] { return ShownFocus(x) != 0; }); }

// The top-level windows the server shows, with where each stands.
inline std::vector<std::pair<Window, XWindowAttributes>> ShownWindows(Display* x) {
  std::vector<std::pair<Window, XWindowAttributes>> found;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable) found.emplace_back(children[i], a);
  }
  if (children) XFree(children);
  return found;
}

// The topmost top-level window the server shows at (x, y) of the screen; 0 when
// none is there.
inline Window ShownWindowAt(Display* x, int atX, int atY) {
  Window top = 0;
  for (const auto& [w, a] : ShownWindows(x))  // bottom first
    if (atX >= a.x && atX < a.x + a.width && atY >= a.y && atY < a.y + a.height) top = w;
  return top;
}

// Waits until a top-level window the server shows, not one of `before`, stands
// at (x, y): a popup or box the last step opened. Returns it; 0 when none came.
inline Window AwaitNewWindowAt(Display* x, const std::vector<Window>& before, int atX, int atY) {
  Window found = 0;
  AwaitThat([&] {
    found = ShownWindowAt(x, atX, atY);
    for (Window b : before)
      if (b == found) found = 0;
    return found != 0;
  });
  return found;
}

// The top-level windows the server shows now, to tell a new one by.
inline std::vector<Window> ShownNow(Display* x) {
  std::vector<Window> now;
  for (const auto& [w, a] : ShownWindows(x)) now.push_back(w);
  return now;
}

// One key a person strikes: its symbol, held with Alt, Ctrl or Shift.
struct Stroke {
  KeySym sym;
  bool alt = false;
  bool control = false;
  bool shift = false;
};

// Presses and lets go of the key on the connection own, with its modifiers held
// around it, and waits until the server has the events. For a test on the
// program's own thread, which has put its windows on the screen (FlushDisplay):
// a person on a thread of their own strikes with Strike.
inline void StrikeKey(Display* own, const Stroke& s) {
  KeyCode alt = XKeysymToKeycode(own, XK_Alt_L), control = XKeysymToKeycode(own, XK_Control_L);
  KeyCode shift = XKeysymToKeycode(own, XK_Shift_L);
  KeyCode code = XKeysymToKeycode(own, s.sym);
  if (s.shift) XTestFakeKeyEvent(own, shift, True, 0);
  if (s.control) XTestFakeKeyEvent(own, control, True, 0);
  if (s.alt) XTestFakeKeyEvent(own, alt, True, 0);
  XTestFakeKeyEvent(own, code, True, 0);
  XTestFakeKeyEvent(own, code, False, 0);
  if (s.alt) XTestFakeKeyEvent(own, alt, False, 0);
  if (s.control) XTestFakeKeyEvent(own, control, False, 0);
  if (s.shift) XTestFakeKeyEvent(own, shift, False, 0);
  XSync(own, False);
}

// A person striking a key: the program takes the keys in the order struck, each
// by the window active when it comes to it, so the next key needs no pause; a
// step that waits for what a key brings says so with an Await helper.
// The key is struck once a window the server shows has the keyboard's focus.
inline void Strike(Display* own, const Stroke& s) {
  AwaitFocus(own);
  StrikeKey(own, s);
}

// Moves the pointer to (x, y) of the screen, once a window the server shows is
// there, and clicks the left button.
inline void ClickAt(Display* own, int x, int y) {
  AwaitThat([&] { return ShownWindowAt(own, x, y) != 0; });
  XTestFakeMotionEvent(own, -1, x, y, 0);
  XTestFakeButtonEvent(own, 1, True, 0);
  XTestFakeButtonEvent(own, 1, False, 0);
  XSync(own, False);
}

// The colour the screen shows at (x, y), laid out as the window layer's colours
// are (red in the low byte); ~0 when it cannot be read.
inline unsigned long ScreenPixel(Display* own, int x, int y) {
  XImage* image = XGetImage(own, DefaultRootWindow(own), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Waits until the screen shows colour want at (x, y); returns the colour it
// shows then, or last.
inline unsigned long AwaitPixel(Display* own, int x, int y, unsigned long want) {
  unsigned long seen = ~0ul;
  AwaitThat([&] { return (seen = ScreenPixel(own, x, y)) == want; });
  return seen;
}

// The top-level X window titled title and shown; 0 when there is none.
inline Window FindShownWindow(Display* x, const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes a;
    if (XFetchName(x, children[i], &name) && name) {
      if (title == name && XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
        found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// As StrikeKey, but the modifiers are let go before the key, as a fast typist does
// and as a program sending "shift+F10" does.
inline void StrikeKeyModifiersFirst(Display* own, const Stroke& s) {
  KeyCode alt = XKeysymToKeycode(own, XK_Alt_L), control = XKeysymToKeycode(own, XK_Control_L);
  KeyCode shift = XKeysymToKeycode(own, XK_Shift_L);
  KeyCode code = XKeysymToKeycode(own, s.sym);
  if (s.shift) XTestFakeKeyEvent(own, shift, True, 0);
  if (s.control) XTestFakeKeyEvent(own, control, True, 0);
  if (s.alt) XTestFakeKeyEvent(own, alt, True, 0);
  XTestFakeKeyEvent(own, code, True, 0);
  if (s.alt) XTestFakeKeyEvent(own, alt, False, 0);
  if (s.control) XTestFakeKeyEvent(own, control, False, 0);
  if (s.shift) XTestFakeKeyEvent(own, shift, False, 0);
  XTestFakeKeyEvent(own, code, False, 0);
  XSync(own, False);
}

}  // namespace win32test

namespace win32test {

// Waits until a top-level window titled title is shown; returns it, 0 when none came.
inline Window AwaitShownWindow(Display* x, const std::string& title) {
  Window found = 0;
  AwaitThat([&] { return (found = FindShownWindow(x, title)) != 0; });
  return found;
}

// Waits until no top-level window titled title is shown.
inline bool AwaitGone(Display* x, const std::string& title) {
  return AwaitThat([&] { return FindShownWindow(x, title) == 0; });
}

}  // namespace win32test
