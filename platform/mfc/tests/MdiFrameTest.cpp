// The multiple-document frame and its children: what the status bar says as
// the active child changes or goes, minimised children when the frame is sized
// and when the others are tiled or cascaded, and the numbers in the captions of
// a document's windows.
#include <algorithm>
#include <functional>

#include "TestApp.h"
#include "win32/TestDriver.h"

namespace mfctest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

class MdiFrameTest : public AppTest {
 protected:
  CMDIChildWnd* Active() const { return Main()->MDIGetActive(); }
};

// A window's message stays on the status bar while that window is active; once
// another becomes active, or the last one closes, the idle text is back.
TEST_F(MdiFrameTest, AWindowsStatusMessageGoesWithItsActivation) {
  ASSERT_TRUE(Start());
  CMDIChildWnd* first = Active();
  CStatusBar& status = Main()->m_wndStatusBar;
  Do(user::Click(ID_FILE_NEW));
  CMDIChildWnd* second = Active();
  ASSERT_NE(second, first);
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* status;
  } steps[] = {
      {"the same window activated again", [&] { Main()->MDIActivate(second); }, "second's"},
      {"the other window activated", [&] { Main()->MDIActivate(first); }, "Ready"},
      {"the active window closed", [&] { first->SendMessage(WM_CLOSE); }, "Ready"},
      {"the last window closed", [&] { Active()->SendMessage(WM_CLOSE); }, "Ready"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Main()->SetMessageText("second's");
    step.act();
    ScriptedUser::RunUntilIdle();
    EXPECT_EQ(status.GetPaneText(0), step.status);
  }
  EXPECT_EQ(Active(), nullptr);
}

// Minimised children lie along the foot of the client area; after the frame
// is made smaller or larger they are lined up along the new foot.
TEST_F(MdiFrameTest, MinimisedChildrenFollowTheFootOfTheClientArea) {
  ASSERT_TRUE(Start());
  CMDIChildWnd* first = Active();
  Do(user::Click(ID_FILE_NEW));
  CMDIChildWnd* second = Active();
  for (CMDIChildWnd* child : {first, second}) child->ShowWindow(SW_MINIMIZE);
  RECT start;
  Main()->GetWindowRect(&start);
  const int width = start.right - start.left, height = start.bottom - start.top;
  struct Size {
    int width, height;
  } sizes[] = {{width, height / 2}, {width / 2, height / 3}, {width + 100, height + 50}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.height);
    Main()->MoveWindow(start.left, start.top, size.width, size.height);
    RECT area;
    ::GetClientRect(Main()->m_hWndMDIClient, &area);
    int lowest = 0;
    for (CMDIChildWnd* child : {first, second}) {
      ASSERT_TRUE(child->IsIconic());
      RECT r;
      child->GetWindowRect(&r);
      ::MapWindowPoints(nullptr, Main()->m_hWndMDIClient, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_GE(r.top, area.top);
      EXPECT_LE(r.bottom, area.bottom) << "within reach";
      EXPECT_GE(r.left, area.left);
      EXPECT_LE(r.right, area.right);
      lowest = std::max(lowest, static_cast<int>(r.bottom));
    }
    EXPECT_EQ(lowest, area.bottom) << "along the foot";
  }
}

// Tile and Cascade arrange the windows that are not minimised above the strip of
// the minimised one, which stays in view and takes a click.
TEST_F(MdiFrameTest, TileAndCascadeLeaveTheMinimisedWindowsInView) {
  ASSERT_TRUE(Start());
  CMDIChildWnd* first = Active();
  Do(user::Click(ID_FILE_NEW));
  CMDIChildWnd* second = Active();
  Do(user::Click(ID_FILE_NEW));
  CMDIChildWnd* third = Active();
  second->ShowWindow(SW_MINIMIZE);
  ScriptedUser::RunUntilIdle();
  RECT strip;
  second->GetWindowRect(&strip);
  for (UINT command : {ID_WINDOW_TILE_HORZ, ID_WINDOW_CASCADE}) {
    SCOPED_TRACE(command);
    Main()->SendMessage(WM_COMMAND, command, 0);
    ScriptedUser::RunUntilIdle();
    ASSERT_TRUE(second->IsIconic());
    RECT now;
    second->GetWindowRect(&now);
    EXPECT_TRUE(::EqualRect(&now, &strip)) << "the strip moved";
    for (CMDIChildWnd* other : {first, third}) {
      ASSERT_FALSE(other->IsIconic());
      RECT r, overlap;
      other->GetWindowRect(&r);
      EXPECT_FALSE(::IntersectRect(&overlap, &r, &strip)) << "a window lies over the strip";
      EXPECT_GT(r.bottom - r.top, 0);
    }
    // The point a person clicks on the strip's caption belongs to the strip.
    POINT caption{(strip.left + strip.right) / 2, strip.top + 10};
    HWND under = ::WindowFromPoint(caption);
    EXPECT_TRUE(under == second->m_hWnd || ::IsChild(second->m_hWnd, under));
  }
}

// Each window of a document shown in more than one numbers its caption in the
// order they were opened; when one closes, those left are numbered again, and
// the last one left has the plain title.
TEST_F(MdiFrameTest, TheWindowsLeftOnADocumentAreNumberedAgain) {
  ASSERT_TRUE(Start());
  CMDIChildWnd* first = Active();
  Do(user::MenuBar("Window/New Window"));
  CMDIChildWnd* second = Active();
  Do(user::MenuBar("Window/New Window"));
  CMDIChildWnd* third = Active();
  EXPECT_EQ(Caption(first), "Dialog1:1");
  EXPECT_EQ(Caption(second), "Dialog1:2");
  EXPECT_EQ(Caption(third), "Dialog1:3");
  // Which is active does not change the numbers.
  Main()->MDIActivate(first);
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(Caption(second), "Dialog1:2");
  second->SendMessage(WM_CLOSE);
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(Caption(first), "Dialog1:1");
  EXPECT_EQ(Caption(third), "Dialog1:2");
  first->SendMessage(WM_CLOSE);
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(Caption(third), "Dialog1");
  // The Window menu lists it by the same title.
  HMENU bar = ::GetMenu(Main()->m_hWnd);
  HMENU window = ::GetSubMenu(bar, ::GetMenuItemCount(bar) - 1);
  Main()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(window), ::GetMenuItemCount(bar) - 1);
  char last[64] = {};
  ::GetMenuStringA(window, static_cast<UINT>(::GetMenuItemCount(window) - 1), last, sizeof last, MF_BYPOSITION);
  EXPECT_STREQ(last, "&1 Dialog1");
}

}  // namespace
}  // namespace mfctest
