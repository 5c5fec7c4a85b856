// GDI objects and device contexts. Internal.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Session.h"

namespace win32::detail {

struct Bitmap {
  Surface surface;
  int bitsPerPixel = 32;
  int selected = 0;  // DCs it is selected into
};

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  std::vector<BYTE> transparent;  // 1 per transparent pixel
  bool stock = false;             // a system icon or cursor, never destroyed
};

Bitmap* BitmapOf(HBITMAP bitmap);
// A black bitmap, or null for a size below 1 or above 16384.
HBITMAP NewBitmap(int width, int height, int bitsPerPixel);
Icon* IconOf(HICON icon);
HICON NewIcon(Icon icon);
void DestroyIconHandle(HICON icon);
// The colour of a brush (a handle or a system colour index + 1); false for the
// null brush or an unknown handle.
bool BrushColour(HBRUSH brush, COLORREF* colour);
// The window's client surface, made (filled with black) when missing.
Surface* WindowSurface(Window* w);
// A DC on the window's client area, clipped to clip (client coordinates).
HDC NewWindowDC(HWND hwnd, const RECT& clip);
// The lines DrawTextA shows text in within width pixels: DT_SINGLELINE joins
// everything into one line; otherwise lines break at '\n' and, with
// DT_WORDBREAK, at the last blank that lets a line fit, or inside a word longer
// than the width. advance gives one character's advance (a UTF-8 sequence); a
// piece of text is as wide as its characters' advances together, rounded up.
std::vector<std::string> LayOutText(const std::string& text, UINT format, int width,
                                    const std::function<double(std::string_view)>& advance);
// Presents a window DC's drawing to the back end and frees the DC.
void ReleaseWindowDC(HDC dc);

}  // namespace win32::detail
