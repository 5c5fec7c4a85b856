// The refusal of a file name that no save can hold, on a screen: the box that names
// the limit is drawn on the private X server as the window layer composes it, and
// a person's click on its OK button (XTest, at the button's place on the screen)
// takes the user back to the name box.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Core/WinResources.h"
#include "Orb/OrbWorkspace.h"
#include "StudioScreen.h"
#include "d3d8/FramePng.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace TRV;

namespace {

class NameLimitScreenTest : public trvedtest::StudioScreenTest {
 protected:
  // The box as the X server shows it, as 0xAARRGGBB pixels, the top row first.
  std::vector<uint32_t> OnScreen(HWND hwnd, int& width, int& height) {
    win32::FlushDisplay();
    XSync(x, False);
    RECT r{};
    GetWindowRect(hwnd, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < width; ++i) pixels.push_back(0xFF000000u | uint32_t(XGetPixel(image, i, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
  }
};

}  // namespace

TEST_F(NameLimitScreenTest, TheBoxNamingTheLimitIsDrawnAndAClickOnOkAsksForTheNameAgain) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  const std::string tooLong(251, 'n');

  int width = 0, height = 0, differing = -1, ink = 0;
  std::vector<uint32_t> shot;
  bool clicked = false;
  win32::ScriptedUser::Queue(win32::user::Type(IDC_WIN_INPUT_EDIT, tooLong), win32::user::Click(IDOK));
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
    shot = OnScreen(box, width, height);
    // What the screen shows is the box as composed, and it holds text.
    const win32::Surface composed = win32::ComposeWindow(box);
    differing = 0;
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < width; ++i) {
        const COLORREF p = COLORREF(shot[size_t(y) * width + i]);
        const COLORREF screen = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        differing += screen != composed.At(i, y);
        ink += screen != composed.At(2, height / 2);
      }
    // The person clicks the OK button where it is on the screen.
    HWND ok = GetDlgItem(box, IDOK);
    if (!ok) return;
    RECT r{};
    GetWindowRect(ok, &r);
    XTestFakeMotionEvent(x, -1, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    clicked = true;
    for (int i = 0; i < 20 && IsWindow(box); ++i) win32::PumpDisplay(100);
  }));
  win32::ScriptedUser::Queue(win32::user::Click(IDCANCEL));
  ASSERT_TRUE(ED_GetWorkspace()->ExecuteCommandf("EditFolderNewFile"));
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);

  ASSERT_TRUE(clicked);
  ASSERT_GT(width, 0);
  EXPECT_EQ(differing, 0) << "the screen shows the box as it was composed";
  EXPECT_GT(ink, 200) << "the box's text is drawn";
  const std::string screenshots = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  mkdir(screenshots.c_str(), 0755);
  EXPECT_TRUE(d3d8::WritePng(screenshots + "/name-limit-box.png", width, height, shot.data()));

  const std::vector<win32::ShownBox> boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "New File");
  EXPECT_EQ(boxes[0].text, "The name \"nnnnnnnnnnnnnnnnnnnn...\" has 255 characters; a file name may hold "
                           "at most 229.");
  EXPECT_EQ(boxes[0].answer, IDOK) << "the click on the screen answered it";
  EXPECT_EQ(ED_GetWorkspace()->TreeGetChildCount(), 0u) << "no file was made";
}
