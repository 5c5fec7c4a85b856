// What a person sees of text on Talkwright's screen, for the tests that run it at
// a display: the ink of a text as the window layer draws it, found in an X
// window's pixels, and the window that has the keyboard.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include "XPerson.h"

namespace twtest {

// The ink of text as the layer draws it with DrawTextA in format, one flag a pixel,
// row by row: what a person sees of it on the screen.
struct Ink {
  int width = 0, height = 0;
  std::vector<bool> on;
  bool At(int x, int y) const { return on[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

inline Ink InkOf(const std::string& text, UINT format) {
  TEXTMETRICA metrics{};
  HDC screen = ::GetDC(nullptr);
  ::GetTextMetricsA(screen, &metrics);
  const size_t shown = text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), '&'));
  Ink ink;
  ink.width = static_cast<int>(shown) * metrics.tmAveCharWidth;
  ink.height = metrics.tmHeight;
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, ink.width, ink.height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  RECT all{0, 0, ink.width, ink.height};
  ::FillRect(memory, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::SetTextColor(memory, RGB(0, 0, 0));
  ::SetBkMode(memory, TRANSPARENT);
  ::DrawTextA(memory, text.c_str(), -1, &all, format | DT_SINGLELINE | DT_LEFT | DT_TOP);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) ink.on.push_back(::GetPixel(memory, x, y) == RGB(0, 0, 0));
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return ink;
}

// Where the X window xid shows ink in black exactly (black wherever it has ink,
// nowhere else in its cells): true with the screen point of its top left corner.
// Read on the connection x alone, so a person's thread may look.
inline bool FindInk(Display* x, Window xid, const Ink& ink, int* screenX, int* screenY) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x, xid, &a) || a.width < ink.width || a.height < ink.height) return false;
  XImage* image = XGetImage(x, xid, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image) return false;
  bool found = false;
  int atX = 0, atY = 0;
  for (int top = 0; top + ink.height <= a.height && !found; ++top)
    for (int left = 0; left + ink.width <= a.width && !found; ++left) {
      bool same = true;
      for (int j = 0; j < ink.height && same; ++j)
        for (int i = 0; i < ink.width && same; ++i)
          same = ink.At(i, j) == ((XGetPixel(image, left + i, top + j) & 0xFFFFFF) == 0);
      if (same) {
        found = true;
        atX = left;
        atY = top;
      }
    }
  XDestroyImage(image);
  Window child;
  if (found) XTranslateCoordinates(x, xid, DefaultRootWindow(x), atX, atY, screenX, screenY, &child);
  return found;
}

// FindInk, looked for again until the window shows it (it may be drawn after it
// takes the keyboard).
inline bool AwaitInk(Display* x, Window xid, const Ink& ink, int* screenX, int* screenY) {
  return win32test::AwaitThat([&] { return FindInk(x, xid, ink, screenX, screenY); });
}

// The X window that has the keyboard once a window titled title other than
// `besides` takes it; 0 when none did.
inline Window AwaitFocus(Display* own, const std::string& title, Window besides = 0) {
  Window found = 0;
  win32test::AwaitThat([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(own, &focus, &revert);
    char* name = nullptr;
    const bool titled = focus && focus != besides && XFetchName(own, focus, &name) && name && title == name;
    if (name) XFree(name);
    if (titled) found = focus;
    return titled;
  });
  return found;
}

}  // namespace twtest
