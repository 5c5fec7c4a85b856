// A person at a private X server, for the display tests: keys struck through XTest
// and top-level windows found by their titles. Include it after the test framework,
// whose names Xlib's macros would hit.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace win32test {

// One key a person strikes: its symbol, held with Alt, Ctrl or Shift.
struct Stroke {
  KeySym sym;
  bool alt = false;
  bool control = false;
  bool shift = false;
};

// Presses and lets go of the key on the connection own, with its modifiers held
// around it, and waits until the server has the events.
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

// As StrikeKey, then gives the program pauseMs to act.
inline void Strike(Display* own, const Stroke& s, int pauseMs = 150) {
  StrikeKey(own, s);
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

// Moves the pointer to (x, y) of the screen and clicks the left button there, then
// gives the program pauseMs to act.
inline void ClickAt(Display* own, int x, int y, int pauseMs = 300) {
  XTestFakeMotionEvent(own, -1, x, y, 0);
  XTestFakeButtonEvent(own, 1, True, 0);
  XTestFakeButtonEvent(own, 1, False, 0);
  XSync(own, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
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

// Looks at ok every 20 ms until it holds or seconds pass; whether it held. The
// person waits so for what the screen shows, never for a fixed time.
inline bool WaitUntil(const std::function<bool()>& ok, double seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ok()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The X window that has the keyboard (the root window, or none, when no window of
// a program has it).
inline Window KeyboardFocus(Display* own) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(own, &focus, &revert);
  return focus;
}

// How many top-level X windows the server shows: one more while a menu is up.
inline int MappedWindows(Display* own) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  int mapped = 0;
  if (!XQueryTree(own, DefaultRootWindow(own), &root, &parent, &children, &count)) return -1;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(own, children[i], &a) && a.map_state == IsViewable) ++mapped;
  }
  if (children) XFree(children);
  return mapped;
}

}  // namespace win32test
