// The studio's first start on a screen: a workspace whose file keeps no placement
// yet shows its workspace, entity and render windows side by side under the main
// window's menu bar, each drawn on the screen as the window layer composes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "StudioScreen.h"
#include "View/EdRenderWindowBase.h"

using namespace TRV;

namespace {

class FirstStartScreenTest : public trvedtest::StudioScreenTest {
 protected:
  void Pass() {
    win32::PumpDisplay(50);
    ED_Tick();
    win32::FlushDisplay();
    XSync(x, False);
  }
};

}  // namespace

TEST_F(FirstStartScreenTest, AWorkspaceWithoutAPlacementShowsAllThreeWindowsOnTheScreen) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");  // no section "Editor" yet
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  // The main window is active again once the workspace is open, as after its
  // progress box; the windows it owns must stay above it.
  SetActiveWindow(MainHwnd());
  for (int i = 0; i < 4; ++i) Pass();

  const int screenWidth = DisplayWidth(x, DefaultScreen(x)), screenHeight = DisplayHeight(x, DefaultScreen(x));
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
}
