/*
 * Tests the window layer's behaviour by making windows, driving them through the calls under test
 * and checking the messages they got and the state the calls report. Most windows come from the
 * fixture's recorder class, whose procedure logs each message. Log() holds entries prefixed with
 * the window's title, such as "Owned:WM_DESTROY", and LogOf gives one window's entries without
 * that prefix. A few tests register their own classes so they can see refused creation, extra
 * window bytes and exceptions crossing dispatch.
 */
#include <stdexcept>

#include "Fixture.h"

using namespace win32test;
using ::testing::ElementsAre;

namespace {

class WindowTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    // Clears whatever the base setup left in the shared log, so each test's expectations cover
    // only messages caused by its own calls.
    Log().clear();
  }
};

TEST_F(WindowTest, CreateSendsCreationMessagesBeforeReturning) {
  HWND w = MakeRecorder("Main", WS_OVERLAPPEDWINDOW, nullptr, 0, 50, 60, 300, 200);
  ASSERT_TRUE(w);
  // Frame 4 and caption 20: the client area is 292 x 172 at (54, 84).
  EXPECT_THAT(LogOf("Main"), ElementsAre("WM_NCCREATE", "WM_CREATE", "WM_SIZE 292,172", "WM_MOVE 54,84"));
  char text[32];
  GetWindowTextA(w, text, sizeof text);
  EXPECT_STREQ(text, "Main");
}

TEST_F(WindowTest, ChildCoordinatesAreInTheParentsClientArea) {
  HWND parent = MakeRecorder("Parent", WS_POPUP | WS_BORDER | WS_VISIBLE, nullptr, 0, 100, 100, 300, 300);
  HWND child = MakeRecorder("Child", WS_CHILD | WS_VISIBLE, parent, 7, 10, 20, 50, 40);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 111);  // 100 + border 1 + 10
  // 100 for the parent's top, plus 1 for its border, plus the child's 20 gives 121.
  EXPECT_EQ(r.top, 121);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_EQ(GetDlgItem(parent, 7), child);
  EXPECT_THAT(LogOf("Parent"), ::testing::Contains("WM_PARENTNOTIFY"));

  // Moving the parent carries the child along without telling it.
  Log().clear();
  MoveWindow(parent, 0, 0, 300, 300, TRUE);
  GetWindowRect(child, &r);
  // With the parent at (0, 0), the child stands at 0 + border 1 + 10 = 11, and 0 + 1 + 20 = 21
  // down.
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.top, 21);
  EXPECT_TRUE(LogOf("Child").empty());
  // WM_MOVE gives the client origin, which is 1,1 inside the one-pixel border, and not the frame
  // origin of 0,0.
  EXPECT_THAT(LogOf("Parent"), ElementsAre("WM_MOVE 1,1"));
}

TEST_F(WindowTest, DefaultPlacement) {
  struct Case {
    DWORD style;
    RECT want;
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, {32, 32, 32 + 960, 32 + 768}},
      {WS_POPUP, {0, 0, 0, 0}},
  };
  // CW_USEDEFAULT in all four places lets the layer choose a place. An overlapped window gets 960
  // x 768 at (32, 32), and a popup gets an empty rectangle at the origin.
  for (const Case& c : cases) {
    HWND w = CreateWindowExA(0, "Recorder", "D", c.style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&r, &c.want)) << std::hex << c.style << ": " << r.left << "," << r.top << "," << r.right
                                        << "," << r.bottom;
    DestroyWindow(w);
  }
}

TEST_F(WindowTest, DestroyTakesChildrenAndOwnedWindowsInOrder) {
  HWND top = MakeRecorder("Top");
  HWND a = MakeRecorder("A", WS_CHILD, top, 1);
  MakeRecorder("A1", WS_CHILD, a, 2);
  HWND b = MakeRecorder("B", WS_CHILD, top, 3);
  HWND owned = MakeRecorder("Owned", WS_POPUP, top);
  Log().clear();
  ASSERT_TRUE(DestroyWindow(top));
  // Keeps only the destroy messages, so messages sent during destruction, such as focus changes,
  // do not break the order check.
  std::vector<std::string> order;
  for (const std::string& e : Log())
    if (e.find("DESTROY") != std::string::npos) order.push_back(e);
  // The owned popup is destroyed completely first. Then WM_DESTROY runs from the parent down
  // through the children in creation order (Top, A, A1, B). WM_NCDESTROY runs children first, so
  // Top gets the last one.
  EXPECT_THAT(order, ElementsAre("Owned:WM_DESTROY", "Owned:WM_NCDESTROY", "Top:WM_DESTROY", "A:WM_DESTROY",
                                 "A1:WM_DESTROY", "B:WM_DESTROY", "A1:WM_NCDESTROY", "A:WM_NCDESTROY",
                                 "B:WM_NCDESTROY", "Top:WM_NCDESTROY"));
  for (HWND h : {top, a, b, owned}) EXPECT_FALSE(IsWindow(h));
  // A second destroy of a handle that is already gone fails and sets ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, MovingAndSizingSendOnlyWhatChanged) {
  HWND w = MakeRecorder("W", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 0, 100, 100);
  struct Case {
    int x, y, cx, cy;
    UINT flags;
    std::vector<std::string> want;
  } cases[] = {
      {10, 20, 0, 0, SWP_NOSIZE, {"WM_MOVE 10,20"}},
      {0, 0, 150, 80, SWP_NOMOVE, {"WM_SIZE 150,80"}},
      {5, 5, 50, 50, 0, {"WM_MOVE 5,5", "WM_SIZE 50,50"}},
      {5, 5, 50, 50, 0, {}},
  };
  for (const Case& c : cases) {
    Log().clear();
    SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, c.flags | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(LogOf("W"), c.want);
  }
}

TEST_F(WindowTest, ShowStatesReportTheirSizeKind) {
  HWND w = MakeRecorder("W", WS_OVERLAPPEDWINDOW, nullptr, 0, 10, 10, 200, 150);
  struct Case {
    int command;
    const char* want;
  } cases[] = {
      {SW_SHOWMAXIMIZED, "WM_SIZE 1280,1004"},
      {SW_MINIMIZE, "WM_SIZE 0,0"},
      {SW_RESTORE, "WM_SIZE 192,122"},
  };
  for (const Case& c : cases) {
    Log().clear();
    ShowWindow(w, c.command);
    EXPECT_THAT(LogOf("W"), ::testing::Contains(c.want)) << c.command;
  }
  // The maximize and minimize commands leave no trace once restored: the window is not iconic and
  // is back to its old width.
  EXPECT_FALSE(IsIconic(w));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_TRUE(IsWindowVisible(w));
  // ShowWindow returns whether the window was visible before the call, so the second SW_HIDE
  // returns false.
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_HIDE));
}

TEST_F(WindowTest, WindowDataSlots) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.cbWndExtra = 16;
  wc.lpszClassName = "WithExtra";
  ASSERT_TRUE(RegisterClassExA(&wc) || GetLastError() == static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND w = CreateWindowExA(0, "WithExtra", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The user-data slot holds a whole pointer.
  static int target;
  SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&target));
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&target));
  // The 16 extra bytes hold two pointer-sized slots, at offsets 0 and 8. The call returns the
  // slot's previous value, 0.
  EXPECT_EQ(SetWindowLongPtrA(w, 8, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, 8), 1234);
  SetLastError(0);
  // Offset 9 would read past byte 16, so the call returns 0 and sets ERROR_INVALID_INDEX.
  EXPECT_EQ(GetWindowLongPtrA(w, 9), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  DestroyWindow(w);
  // The handle is destroyed, so the lookup returns 0 instead of the pointer stored earlier.
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0);
}

TEST_F(WindowTest, TextIsCutToTheCallersBuffer) {
  HWND w = MakeRecorder("Hello World");
  char small[6];
  // A 6-byte buffer takes 5 characters plus the terminator, and the return counts the characters
  // copied. The length query still reports all 11.
  EXPECT_EQ(GetWindowTextA(w, small, sizeof small), 5);
  EXPECT_STREQ(small, "Hello");
  EXPECT_EQ(GetWindowTextLengthA(w), 11);
}

TEST_F(WindowTest, FocusMovesWithMessagesAndLeavesDisabledWindows) {
  HWND top = MakeRecorder("Top");
  HWND a = MakeRecorder("A", WS_CHILD | WS_VISIBLE, top, 1);
  HWND b = MakeRecorder("B", WS_CHILD | WS_VISIBLE, top, 2);
  SetFocus(a);
  Log().clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_THAT(Log(), ElementsAre("A:WM_KILLFOCUS", "B:WM_SETFOCUS"));
  EXPECT_EQ(GetFocus(), b);

  EXPECT_FALSE(EnableWindow(b, FALSE));  // was enabled
  // Disabling the window that holds focus leaves no window with focus, and SetFocus on a disabled
  // window is refused.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SetFocus(b), nullptr);
  EXPECT_TRUE(EnableWindow(b, TRUE));  // was disabled
}

TEST_F(WindowTest, CreateFailsWhenTheProcedureRefuses) {
  static const auto refuse = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // A WM_CREATE result of -1 makes creation fail and return a null handle.
    return m == WM_CREATE ? -1 : DefWindowProcA(h, m, w, l);
  };
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = refuse;
  wc.lpszClassName = "Refuser";
  RegisterClassExA(&wc);
  EXPECT_EQ(CreateWindowExA(0, "Refuser", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // The refused window is not left behind where a search could find it.
  EXPECT_EQ(FindWindowA("Refuser", nullptr), nullptr);
}

struct Thrown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST_F(WindowTest, ExceptionsPassThroughDispatchAndCreation) {
  static const auto thrower = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) throw Thrown("from WM_USER");
    // Only a creation with a non-null creation parameter throws, so the plain creation below
    // succeeds.
    if (m == WM_CREATE && l && reinterpret_cast<const CREATESTRUCTA*>(l)->lpCreateParams) throw Thrown("from WM_CREATE");
    return DefWindowProcA(h, m, w, l);
  };
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = thrower;
  wc.lpszClassName = "Thrower";
  RegisterClassExA(&wc);
  HWND w = CreateWindowExA(0, "Thrower", "T", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  PostMessageA(w, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // The exception comes out of a posted message's dispatch as well as out of a direct send.
  EXPECT_THROW(DispatchMessageA(&msg), Thrown);
  EXPECT_THROW(SendMessageA(w, WM_USER, 0, 0), Thrown);
  int param = 1;
  EXPECT_THROW(CreateWindowExA(0, "Thrower", "Half", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, &param), Thrown);
  // The half-made window was taken down.
  EXPECT_EQ(FindWindowA("Thrower", "Half"), nullptr);
  // Taking down the failed window leaves the earlier window of the same class alive.
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(WindowTest, TheApplicationGoesToTheBackgroundAndReturns) {
  HWND main = MakeRecorder("Main");
  HWND other = MakeRecorder("Other");
  SetActiveWindow(main);
  Log().clear();
  // Every top-level window hears WM_ACTIVATEAPP. Main, which was active, also loses activation and
  // focus.
  win32::ScriptedUser::SetAppActive(false);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_THAT(LogOf("Other"), ElementsAre("WM_ACTIVATEAPP"));
  EXPECT_THAT(LogOf("Main"), ::testing::IsSupersetOf({"WM_ACTIVATEAPP", "WM_ACTIVATE", "WM_KILLFOCUS"}));
  win32::ScriptedUser::SetAppActive(true);
  // When the application returns, the window that was active before becomes the foreground window
  // again.
  EXPECT_EQ(GetForegroundWindow(), main);
  (void)other;
}

TEST_F(WindowTest, DraggingRespectsTheMinimumTheWindowSets) {
  HWND w = MakeRecorder("W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 0, 0, 300, 300);
  // The drag asks for a width of 120 and a height of 400. The width is held at the window's
  // minimum of 200, while the height, which is above any minimum, is taken as asked.
  win32::ScriptedUser::DragResize(w, RECT{0, 0, 120, 400});
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 400);
}

}  // namespace
