/*
 * Checks the non-client model: the insets AdjustWindowRectEx adds for borders, frames, caption,
 * menu and edges, that a window sized from an adjusted request gets the client area asked for, and
 * the fixed system metrics.
 */
#include "Fixture.h"

using namespace win32test;

namespace {

class NonClientTest : public Win32Test {};

TEST_F(NonClientTest, AdjustAddsTheModelsFrameCaptionAndMenu) {
  struct Case {
    DWORD style, exStyle;
    BOOL menu;
    RECT insets;  // left, top, right, bottom added
  } cases[] = {
      {WS_POPUP, 0, FALSE, {0, 0, 0, 0}},
      {WS_POPUP | WS_BORDER, 0, FALSE, {1, 1, 1, 1}},
      {WS_OVERLAPPEDWINDOW, 0, FALSE, {4, 24, 4, 4}},
      {WS_OVERLAPPEDWINDOW, 0, TRUE, {4, 44, 4, 4}},
      {WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_DLGMODALFRAME, FALSE, {3, 23, 3, 3}},
      {WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, FALSE, {4, 20, 4, 4}},
      {WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, FALSE, {3, 3, 3, 3}},
      {WS_CHILD, WS_EX_STATICEDGE, FALSE, {1, 1, 1, 1}},
  };
  // Frame 4 and caption 20 give the overlapped insets of 4 and 24, and a menu adds 20 more at the
  // top, making 44. A tool window's caption is 16, the modal dialog frame 3, and a client edge of
  // 2 plus a border of 1 gives 3.
  for (const Case& c : cases) {
    RECT r{100, 100, 200, 200};
    ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
    EXPECT_EQ(100 - r.left, c.insets.left) << std::hex << c.style;
    EXPECT_EQ(100 - r.top, c.insets.top) << std::hex << c.style;
    EXPECT_EQ(r.right - 200, c.insets.right) << std::hex << c.style;
    EXPECT_EQ(r.bottom - 200, c.insets.bottom) << std::hex << c.style;
    // Twice the rectangle minus its adjustment turns it back: the toolkit's inverse.
    RECT window = r, adjusted = r;
    AdjustWindowRectEx(&adjusted, c.style, c.menu, c.exStyle);
    // The insets do not depend on the rectangle, so adjusting again adds the same insets and 2 *
    // window - adjusted is the client rectangle; overlapped left: 2 * 96 - 92 = 100.
    RECT back{2 * window.left - adjusted.left, 2 * window.top - adjusted.top, 2 * window.right - adjusted.right,
              2 * window.bottom - adjusted.bottom};
    RECT original{100, 100, 200, 200};
    EXPECT_TRUE(EqualRect(&back, &original));
  }
}

TEST_F(NonClientTest, AnAdjustedRequestGivesTheClientAreaAskedFor) {
  // As the toolkit makes a main window of 640 x 480 client pixels with a menu bar.
  RECT r{0, 0, 640, 480};
  // The request becomes 648 by 528: 4 + 4 across, and 44 + 4 down.
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, TRUE, 0);
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");
  HWND w = CreateWindowExA(0, "Recorder", "Main", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           r.right - r.left, r.bottom - r.top, nullptr, bar, nullptr, nullptr);
  ASSERT_TRUE(w) << "the recorder class is registered by the fixture";
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  RECT window;
  GetWindowRect(w, &window);
  EXPECT_EQ(window.left, 32);
}

TEST_F(NonClientTest, ScreenMetrics) {
  struct Case {
    int index, want;
  } cases[] = {{SM_CXSCREEN, 1280}, {SM_CYSCREEN, 1024}, {SM_CYCAPTION, 20}, {SM_CYMENU, 20},
               {SM_CXFRAME, 4},     {SM_CXDLGFRAME, 3},  {SM_CXSMICON, 16}, {SM_CXICON, 32},
               {SM_CMONITORS, 1},   {9999, 0}};
  // Index 9999 is not a known metric and gives 0.
  for (const Case& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.want) << c.index;
}

}  // namespace
