// The studio's first start on a screen: the main window maximised over the whole
// display, whatever its size, and a workspace whose file keeps no placement yet
// shows its workspace, entity and render windows side by side under the main
// window's menu bar, each drawn on the screen as the window layer composes it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Editor/EdResources.h"
#include "StudioScreen.h"
#include "View/EdRenderWindowBase.h"
#include "d3d8/FramePng.h"

using namespace TRV;

namespace {

// The display's width and height.
class FirstStartScreenTest : public trvedtest::StudioScreenTest,
                             public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  FirstStartScreenTest() {
    screenWidth = GetParam().first;
    screenHeight = GetParam().second;
  }
  void Pass() {
    win32::PumpDisplay(50);
    ED_Tick();
    win32::FlushDisplay();
    XSync(x, False);
  }
  // Writes the whole screen to the build folder's screenshots/ for a person to look at.
  void ShootScreen(const std::string& name) {
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, unsigned(screenWidth), unsigned(screenHeight), AllPlanes,
                              ZPixmap);
    ASSERT_NE(image, nullptr);
    std::vector<uint32_t> argb(size_t(screenWidth) * size_t(screenHeight));
    for (int y = 0; y < screenHeight; ++y)
      for (int i = 0; i < screenWidth; ++i)
        argb[size_t(y) * size_t(screenWidth) + size_t(i)] = 0xFF000000u | (XGetPixel(image, i, y) & 0xFFFFFFu);
    XDestroyImage(image);
    const std::string folder = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
    mkdir(folder.c_str(), 0755);
    std::string why;
    EXPECT_TRUE(d3d8::WritePng(folder + "/" + name + ".png", screenWidth, screenHeight, argb.data(), &why)) << why;
  }
};

}  // namespace

TEST_P(FirstStartScreenTest, AWorkspaceWithoutAPlacementShowsAllThreeWindowsOnTheScreen) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");  // no section "Editor" yet
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  // The main window is active again once the workspace is open, as after its
  // progress box; the windows it owns must stay above it.
  SetActiveWindow(MainHwnd());
  for (int i = 0; i < 4; ++i) Pass();

  ASSERT_EQ(DisplayWidth(x, DefaultScreen(x)), screenWidth);
  ASSERT_EQ(DisplayHeight(x, DefaultScreen(x)), screenHeight);
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), screenWidth) << "the layer's screen is the display's";
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), screenHeight);
  const struct {
    const char* name;
    WWindow* window;
  } windows[] = {{"workspace", ED_GetWorkspaceWindow()}, {"entity", ED_GetEntityWindow()},
                 {"render", ED_GetRenderWindow()}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    ASSERT_NE(w.window, nullptr);
    HWND hwnd = w.window->WindowGetHandle();
    RECT r{};
    GetWindowRect(hwnd, &r);
    EXPECT_GE(r.right - r.left, 200);
    EXPECT_GE(r.bottom - r.top, 200);
    ASSERT_GE(r.left, 0);
    ASSERT_GE(r.top, 0);
    ASSERT_LE(r.right, screenWidth);
    ASSERT_LE(r.bottom, screenHeight);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x, win32::DisplayWindowOf(hwnd), &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    // The frame and caption (the render window's client is drawn by its device).
    const RECT caption{0, 0, r.right - r.left, 24};
    EXPECT_EQ(OffOnScreen(hwnd, caption), 0);
    if (w.window != ED_GetRenderWindow()) {
      EXPECT_EQ(OffOnScreen(hwnd, RECT{0, 0, r.right - r.left, r.bottom - r.top}), 0);
    }
  }
  // The main window's menu bar is not covered.
  RECT mainRect{}, mainClient{};
  GetWindowRect(MainHwnd(), &mainRect);
  GetClientRect(MainHwnd(), &mainClient);
  POINT clientTop{0, 0};
  ClientToScreen(MainHwnd(), &clientTop);
  const int barBottom = clientTop.y - mainRect.top, barTop = barBottom - GetSystemMetrics(SM_CYMENU);
  const int left = std::max(0, int(-mainRect.left));
  EXPECT_EQ(OffOnScreen(MainHwnd(), RECT{left, barTop, left + 400, barBottom}), 0);

  // The main window is maximised over the whole display: its frame lies just off
  // the screen, and its caption, drawn as composed, spans the screen's width.
  EXPECT_TRUE(IsZoomed(MainHwnd()));
  const int frame = -int(mainRect.left);
  EXPECT_GE(frame, 0);
  EXPECT_EQ(mainRect.top, -frame);
  EXPECT_EQ(mainRect.right - mainRect.left, screenWidth + 2 * frame);
  EXPECT_EQ(mainRect.bottom - mainRect.top, screenHeight + 2 * frame);
  XWindowAttributes shown{};
  ASSERT_TRUE(XGetWindowAttributes(x, win32::DisplayWindowOf(MainHwnd()), &shown));
  EXPECT_LE(shown.x, 0);
  EXPECT_LE(shown.y, 0);
  EXPECT_GE(shown.x + shown.width, screenWidth);
  EXPECT_GE(shown.y + shown.height, screenHeight);
  EXPECT_EQ(OffOnScreen(MainHwnd(), RECT{frame, frame, frame + screenWidth, frame + GetSystemMetrics(SM_CYCAPTION)}), 0);

  // The entity window's Refresh button, along its bottom, shows whole.
  HWND refresh = GetDlgItem(ED_GetEntityWindow()->WindowGetHandle(), IDC_ED_ENTITY_REFRESH);
  ASSERT_NE(refresh, nullptr);
  RECT button{};
  GetWindowRect(refresh, &button);
  EXPECT_GE(button.left, 0);
  EXPECT_GE(button.top, 0);
  EXPECT_LE(button.right, screenWidth);
  EXPECT_LE(button.bottom, screenHeight);
  ShootScreen("first-start-" + std::to_string(screenWidth) + "x" + std::to_string(screenHeight));
}

// The fixed screen of headless runs, and two displays of other shapes.
INSTANTIATE_TEST_SUITE_P(Displays, FirstStartScreenTest,
                         ::testing::Values(std::pair{1280, 1024}, std::pair{1600, 1000}, std::pair{1920, 1200}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
