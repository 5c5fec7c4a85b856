/*
 * Tests drawing into windows and memory DCs, with each test starting from a 40 x 30 "Canvas"
 * recorder popup. Pixels are read back through a window DC, so each check sees what was drawn into
 * the window's surface. Bitmaps, pens and text are drawn in a memory DC and copied into the window
 * with BitBlt. A back end that counts calls is installed in the last test to see surface changes
 * and presents, and the earlier one is put back before the test ends.
 */
#include "Fixture.h"
#include "win32/GdiBackEnd.h"

using namespace win32test;
using namespace win32;

namespace {

// The colour the recorder's class brush leaves in this session: it is expected both for
// GetSysColor(COLOR_WINDOW) and at the far corner of a fresh canvas.
const COLORREF kWhite = RGB(255, 255, 255);

class GdiTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    // RunUntilIdle lets the first paint finish, so every pixel of the surface already holds the
    // background when a test reads it.
    w = MakeRecorder("Canvas", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 0, 40, 30);
    ScriptedUser::RunUntilIdle();
  }
  // GetPixel answers CLR_INVALID for a point outside the 40 x 30 surface, so At reports such
  // points as CLR_INVALID as well.
  COLORREF At(int x, int y) {
    HDC dc = GetDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
  }
  HWND w = nullptr;
};

TEST_F(GdiTest, PaintingErasesWithTheClassBrush) {
  // The recorder class paints its background with COLOR_WINDOW.
  EXPECT_EQ(At(0, 0), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(At(39, 29), kWhite);
  // x = 40 is one past the last column (0 to 39).
  EXPECT_EQ(At(40, 0), CLR_INVALID);
  const Surface* s = GetWindowSurface(w);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 40);
  EXPECT_EQ(s->height, 30);
}

TEST_F(GdiTest, FillFrameAndPixels) {
  HDC dc = GetDC(w);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // FillRect leaves out the right and bottom edges: {5, 5, 15, 10} fills columns 5 to 14 and rows
  // 5 to 9, so (14, 9) is red and (15, 9) stays white.
  RECT r{5, 5, 15, 10};
  FillRect(dc, &r, red);
  RECT frame{20, 0, 30, 10};
  // FrameRect draws a border one pixel wide, so (20, 0) and (29, 9) turn black while (25, 5),
  // inside the frame, stays white.
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT system{0, 20, 4, 24};
  // A system colour index plus one, given in place of a brush, fills with that system colour.
  FillRect(dc, &system, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_HIGHLIGHT + 1)));
  // SetPixel answers with the colour it set, and with CLR_INVALID when the point lies outside the
  // surface.
  EXPECT_EQ(SetPixel(dc, 39, 29, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(SetPixel(dc, 40, 29, 0), CLR_INVALID);
  ReleaseDC(w, dc);
  struct Case {
    int x, y;
    COLORREF want;
  } cases[] = {{5, 5, RGB(255, 0, 0)},  {14, 9, RGB(255, 0, 0)}, {15, 9, kWhite}, {20, 0, 0}, {29, 9, 0},
               {25, 5, kWhite},        {0, 20, GetSysColor(COLOR_HIGHLIGHT)}, {39, 29, RGB(1, 2, 3)}};
  for (const Case& c : cases) EXPECT_EQ(At(c.x, c.y), c.want) << c.x << "," << c.y;
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)) == FALSE);  // stock objects stay
  EXPECT_TRUE(DeleteObject(red));
}

TEST_F(GdiTest, BeginPaintDrawsOnlyIntoTheInvalidArea) {
  // The lambda captures nothing, so unary + turns it into a plain function pointer for
  // GWLP_WNDPROC; it is static so that the pointer stays valid after the test returns.
  static const auto proc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != WM_PAINT) return DefWindowProcA(h, m, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT all{0, 0, 40, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  };
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+proc));
  RECT part{0, 0, 10, 10};
  // Only the 10 x 10 corner is invalid: BeginPaint clips the full-window black fill to it, so (5,
  // 5) turns black, (20, 20) stays white, and once EndPaint has run no update area is left.
  InvalidateRect(w, &part, FALSE);
  UpdateWindow(w);
  EXPECT_EQ(At(5, 5), 0u);
  EXPECT_EQ(At(20, 20), kWhite);
  RECT update;
  EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
}

TEST_F(GdiTest, MemoryBitmapsBlitsLinesAndText) {
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(mem, 16, 16);
  HGDIOBJ old = SelectObject(mem, bitmap);
  // A bitmap in one DC cannot go into a second.
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bitmap), nullptr);
  // The bitmap cannot be deleted while mem holds it; at the end, once mem is gone, the same
  // DeleteObject succeeds.
  EXPECT_FALSE(DeleteObject(bitmap));
  PatBlt(mem, 0, 0, 16, 16, WHITENESS);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HGDIOBJ oldPen = SelectObject(mem, pen);
  MoveToEx(mem, 0, 0, nullptr);
  // From (0, 0) to (4, 0) the pen colours x = 0 to 3.
  LineTo(mem, 4, 0);
  EXPECT_EQ(GetPixel(mem, 3, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(mem, 4, 0), kWhite);  // the last point is not drawn
  SetTextColor(mem, RGB(0, 0, 255));
  SetBkMode(mem, TRANSPARENT);
  TextOutA(mem, 0, 0, "A", 1);
  EXPECT_EQ(GetPixel(mem, 3, 5), RGB(0, 0, 255));
  SIZE extent;
  GetTextExtentPoint32A(mem, "abc", 3, &extent);
  // "abc" measures 24 x 16, so each character is 8 pixels wide and 16 high.
  EXPECT_EQ(extent.cx, 24);
  EXPECT_EQ(extent.cy, 16);
  HDC dc = GetDC(w);
  // The copy puts mem's (0, 0) at the window's (10, 10), so the green pixel (3, 0) lands at (13,
  // 10).
  EXPECT_TRUE(BitBlt(dc, 10, 10, 16, 16, mem, 0, 0, SRCCOPY));
  ReleaseDC(w, dc);
  EXPECT_EQ(At(13, 0 + 10), RGB(0, 255, 0));
  SelectObject(mem, oldPen);
  SelectObject(mem, old);
  DeleteDC(other);
  DeleteDC(mem);
  EXPECT_TRUE(DeleteObject(bitmap));
  DeleteObject(pen);
  BITMAP info{};
  HBITMAP mono = CreateBitmap(8, 1, 1, 1, "\xF0\x00");
  EXPECT_EQ(GetObjectA(mono, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  DeleteObject(mono);
}

// Counts what the GDI layer hands the back end while keeping MemoryGdiBackEnd's surfaces, so
// pixels can still be read.
class CountingBackEnd : public MemoryGdiBackEnd {
 public:
  void SurfaceChanged(HWND hwnd, const Surface* surface) override { ++changes; }
  void Present(HWND hwnd, const Surface& surface, const RECT& area) override {
    ++presents;
    last = area;
  }
  int changes = 0, presents = 0;
  RECT last{};
};

TEST_F(GdiTest, TheBackEndSeesSurfacesAndPresents) {
  CountingBackEnd backEnd;
  IGdiBackEnd* previous = SetGdiBackEnd(&backEnd);
  HWND other = MakeRecorder("Other", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 0, 20, 20);
  ScriptedUser::RunUntilIdle();
  // Creating "Other" gives exactly one surface change and one present of the whole 20 x 20 area.
  EXPECT_EQ(backEnd.changes, 1);
  EXPECT_EQ(backEnd.presents, 1);
  RECT whole{0, 0, 20, 20};
  EXPECT_TRUE(EqualRect(&backEnd.last, &whole));
  DestroyWindow(other);
  EXPECT_EQ(backEnd.changes, 2);  // told of the window's end
  // SetGdiBackEnd returns the back end it replaces; putting the previous one back means later
  // windows do not call into this stack object after it is gone.
  EXPECT_EQ(SetGdiBackEnd(previous), &backEnd);
}

}  // namespace
