// The editor beside a private X server, for the studio's tests that look at the
// screen: the window layer shows its windows there, and `x` reads them back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Editor/tests/EdTestSupport.h"
#include "XServer.h"
#include "d3d8/FramePng.h"
#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace trvedtest {

class StudioScreenTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    std::string why;
    bool missing = false;
    if (!server.Start(&why, &missing, screenWidth, screenHeight)) {
      if (missing) GTEST_SKIP() << "display tests skipped: " << why;
      FAIL() << why;
    }
    ASSERT_TRUE(win32::OpenDisplay(server.Name().c_str()));
    win32::SetDisplayIdleLimit(10);
    x = XOpenDisplay(server.Name().c_str());
    ASSERT_TRUE(x);
  }
  void TearDown() override {
    EditorTest::TearDown();
    win32::CloseDisplay();
    if (x) XCloseDisplay(x);
    x = nullptr;
  }

  // How many pixels of the screen, over the part `part` of the window's composed
  // image, differ from that image; -1 when the screen cannot be read.
  int OffOnScreen(HWND hwnd, RECT part) {
    const win32::Surface composed = win32::ComposeWindow(hwnd);
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int width = part.right - part.left, height = part.bottom - part.top;
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left + part.left, r.top + part.top, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (!image) return -1;
    int differing = 0;
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < width; ++i) {
        unsigned long p = XGetPixel(image, i, y);
        differing += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != composed.At(part.left + i, part.top + y);
      }
    XDestroyImage(image);
    return differing;
  }

  // A person's click on the box's button `id`, where it is on the screen; true
  // when there was one to click. Waits for the box to go.
  bool Click(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    if (!button) return false;
    RECT r{};
    GetWindowRect(button, &r);
    XTestFakeMotionEvent(x, -1, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    for (int i = 0; i < 20 && IsWindow(box); ++i) win32::PumpDisplay(100);
    return true;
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

  // Brings each of the studio's three windows in front in turn; the title bars of
  // the other two lie under no part of it and show whole on the screen.
  void ExpectNoTitleBarCovered() {
    const struct {
      const char* name;
      TRV::WWindow* window;
    } windows[] = {{"workspace", TRV::ED_GetWorkspaceWindow()}, {"entity", TRV::ED_GetEntityWindow()},
                   {"render", TRV::ED_GetRenderWindow()}};
    for (const auto& w : windows) ASSERT_NE(w.window, nullptr) << w.name;
    for (const auto& front : windows) {
      SCOPED_TRACE(std::string(front.name) + " in front");
      HWND hwnd = front.window->WindowGetHandle();
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      SetActiveWindow(hwnd);
      for (int i = 0; i < 3; ++i) {
        win32::PumpDisplay(50);
        TRV::ED_Tick();
        win32::FlushDisplay();
        XSync(x, False);
      }
      RECT frontRect{};
      GetWindowRect(hwnd, &frontRect);
      for (const auto& other : windows) {
        if (other.window == front.window) continue;
        SCOPED_TRACE(other.name);
        HWND behind = other.window->WindowGetHandle();
        RECT r{};
        GetWindowRect(behind, &r);
        // The title bar: the frame's top rows down to the client area.
        POINT client{0, 0};
        ClientToScreen(behind, &client);
        const RECT bar{r.left, r.top, r.right, client.y};
        RECT shared{};
        EXPECT_FALSE(IntersectRect(&shared, &bar, &frontRect))
            << "the title bar (" << bar.left << "," << bar.top << ")-(" << bar.right << "," << bar.bottom
            << ") lies under (" << frontRect.left << "," << frontRect.top << ")-(" << frontRect.right << ","
            << frontRect.bottom << ")";
        EXPECT_EQ(OffOnScreen(behind, RECT{0, 0, r.right - r.left, client.y - r.top}), 0);
      }
    }
  }

  int screenWidth = 1280, screenHeight = 1024;  // the server's screen; set before SetUp to change

  win32test::PrivateXServer server;
  Display* x = nullptr;  // the test's own connection to the server
};

}  // namespace trvedtest
