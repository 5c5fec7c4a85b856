// The multiple-document frame and its children: what the status bar says as
// the active child changes or goes, and minimised children when the frame is
// sized.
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

}  // namespace
}  // namespace mfctest
