// Points, sizes and rectangles of the framework, over the platform's structures.
#pragma once

#include "win32/WinUser.h"

typedef const RECT* LPCRECT;

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT
  // Takes the coordinates packed into a mouse message's lParam through GET_X_LPARAM and
  // GET_Y_LPARAM, which sign-extend each 16-bit half, so a point left of or above the window comes
  // out negative (a low word of 0xFFFF gives x = -1).
  explicit CPoint(LPARAM lParam) : POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)} {}
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division truncates toward zero, so (0, 0, 5, 5) has centre (2, 2).
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // A zero-width or inverted rectangle counts as empty: (10, 0, 10, 5) and (10, 0, 4, 5) both do.
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  // The right and bottom edges are outside: (0, 0, 10, 10) holds (9, 9) but not (10, 5).
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  // Each side moves by the amount, so (0, 0, 10, 10) inflated by (2, 1) becomes (-2, -1, 12, 11),
  // 14 wide.
  void InflateRect(int dx, int dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  // Lets a CRect be passed straight to platform calls that fill or read a RECT.
  operator LPRECT() { return this; }               // NOLINT
  operator const RECT*() const { return this; }    // NOLINT
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};
