// The studio's first start on a screen: the main window maximised over the whole
// display, whatever its size, and a workspace whose file keeps no placement yet
// shows its workspace, entity and render windows side by side under the main
// window's menu bar, each drawn on the screen as the window layer composes it. A
// placement kept at another screen size lies whole on this one, and the program
// started with no argument opens the last workspace or none, as the preferences
// say.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Editor/EdDefaultLayout.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdResources.h"
#include "StudioRun.h"
#include "StudioScreen.h"
#include "View/EdRenderWindowBase.h"
#include "win32/Registry.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XPerson.h"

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

// Whichever of the three windows is brought in front, the title bars of the other
// two show whole on the screen: no window lies over another's title bar.
TEST_P(FirstStartScreenTest, NoWindowInFrontCoversAnothersTitleBar) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  for (int i = 0; i < 4; ++i) Pass();
  ExpectNoTitleBarCovered();
}

// The fixed screen of headless runs, and two displays of other shapes.
INSTANTIATE_TEST_SUITE_P(Displays, FirstStartScreenTest,
                         ::testing::Values(std::pair{1280, 1024}, std::pair{1600, 1000}, std::pair{1920, 1200}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

namespace {

// A screen of 1600 x 1000, wider and lower than the 1280 x 1024 a layout was kept on.
class KeptLayoutScreenTest : public trvedtest::StudioScreenTest {
 protected:
  KeptLayoutScreenTest() {
    screenWidth = 1600;
    screenHeight = 1000;
  }
};

}  // namespace

// The studio's own layout of a workspace on a 1280 x 1024 and on a 1920 x 1080
// screen, kept in its file and opened on a 1600 x 1000 one: a window that would
// reach past this screen is moved up, and cut where it is taller than the room
// below the main window's menu bar; none covers the menu bar, each lies whole on
// the screen, the Refresh button along the entity window's bottom too, none lies
// over another's title bar whichever is in front, and a click on the menu bar's
// File opens its menu.
TEST_F(KeptLayoutScreenTest, ALayoutKeptOnAnotherScreenLiesWholeBelowTheMenuBar) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));  // the windows' own sizes
  WWindow* const windows[3] = {ED_GetWorkspaceWindow(), ED_GetEntityWindow(), ED_GetRenderWindow()};
  RECT sizes[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(windows[i], nullptr);
    GetWindowRect(windows[i]->WindowGetHandle(), &sizes[i]);
  }
  ASSERT_TRUE(Main()->WorkspaceClose());
  // Below the maximised main window's caption and menu bar, as on this screen.
  POINT clientTop{0, 0};
  ClientToScreen(MainHwnd(), &clientTop);
  const LONG bar = clientTop.y;  // the menu bar's bottom
  const LONG room = screenHeight - bar;
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_TOOLWINDOW);
  const char* const names[3] = {"WorkspaceDialog", "EntityDialog", "RenderWindow"};
  const struct {
    int width, height;  // the screen the layout was kept on
  } kept[] = {{1280, 1024}, {1920, 1080}};
  for (const auto& k : kept) {
    const std::string screen = std::to_string(k.width) + "x" + std::to_string(k.height);
    SCOPED_TRACE("kept at " + screen);
    RECT old[3];
    ED_DefaultLayout(RECT{0, bar, k.width, k.height}, sizes, old);
    bool past = false;
    for (const RECT& r : old) past = past || r.right > screenWidth || r.bottom > screenHeight;
    ASSERT_TRUE(past) << "the kept layout lies on this screen already";
    const RECT renderClient{old[2].left - frame.left, old[2].top - frame.top, old[2].right - frame.right,
                            old[2].bottom - frame.bottom};
    std::string keys = "[Editor]\r\n";
    for (int i = 0; i < 3; ++i) {
      const RECT& r = i == 2 ? renderClient : old[i];
      keys += std::string(names[i]) + "PosX=" + std::to_string(r.left) + "\r\n" + names[i] +
              "PosY=" + std::to_string(r.top) + "\r\n" + names[i] + "DimX=" + std::to_string(r.right - r.left) +
              "\r\n" + names[i] + "DimY=" + std::to_string(r.bottom - r.top) + "\r\n";
    }
    const std::string file = MakeWorkspace("kept-" + screen, "Kept", keys);

    ASSERT_TRUE(Main()->WorkspaceOpen(file.c_str()));
    SetActiveWindow(ED_GetEntityWindow()->WindowGetHandle());
    for (int i = 0; i < 4; ++i) {
      win32::PumpDisplay(50);
      ED_Tick();
      win32::FlushDisplay();
    }
    XSync(x, False);
    const RECT below{0, bar, screenWidth, screenHeight};
    WWindow* const opened[3] = {ED_GetWorkspaceWindow(), ED_GetEntityWindow(), ED_GetRenderWindow()};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(names[i]);
      ASSERT_NE(opened[i], nullptr);
      RECT r{}, both{};
      GetWindowRect(opened[i]->WindowGetHandle(), &r);
      EXPECT_TRUE(IntersectRect(&both, &r, &below) && EqualRect(&both, &r))
          << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
      // Moved at its kept size, cut only where the room below the bar is less, or
      // where it would lie over the title bar of a window below it: it then ends
      // where that window begins.
      EXPECT_EQ(r.right - r.left, old[i].right - old[i].left);
      const LONG fitted = std::min(old[i].bottom - old[i].top, room);
      bool endsAtAnother = false;
      for (int j = 0; j < 3; ++j) {
        RECT o{};
        GetWindowRect(opened[j]->WindowGetHandle(), &o);
        endsAtAnother = endsAtAnother || (j != i && r.bottom == o.top && r.bottom - r.top < fitted);
      }
      EXPECT_TRUE(r.bottom - r.top == fitted || endsAtAnother) << r.bottom - r.top << " rows, not " << fitted;
    }
    HWND entity = ED_GetEntityWindow()->WindowGetHandle();
    HWND refresh = GetDlgItem(entity, IDC_ED_ENTITY_REFRESH);
    ASSERT_NE(refresh, nullptr);
    RECT button{}, window{};
    GetWindowRect(refresh, &button);
    GetWindowRect(entity, &window);
    EXPECT_GE(button.left, 0);
    EXPECT_GE(button.top, bar);
    EXPECT_LE(button.right, screenWidth);
    EXPECT_LE(button.bottom, screenHeight);
    // The screen shows the button as the window draws it, and the menu bar as the
    // main window draws it.
    EXPECT_EQ(OffOnScreen(entity, RECT{button.left - window.left, button.top - window.top,
                                       button.right - window.left, button.bottom - window.top}),
              0);
    RECT mainRect{};
    GetWindowRect(MainHwnd(), &mainRect);
    const int barTop = bar - GetSystemMetrics(SM_CYMENU);
    EXPECT_EQ(OffOnScreen(MainHwnd(), RECT{-mainRect.left, barTop - mainRect.top, -mainRect.left + screenWidth,
                                           bar - mainRect.top}),
              0);
    ShootScreen("kept-layout-" + screen + "-on-1600x1000");
    ExpectNoTitleBarCovered();

    // A person clicks File on the menu bar, then leaves with Escape twice: the first
    // closes the menu and leaves File lit on the bar, the second leaves the bar.
    // The person strikes the first Escape once the menu is on the screen, the
    // second once it has gone.
    const size_t shownBefore = win32::ScriptedUser::History().size();
    const std::string display = server.Name();
    std::atomic<bool> struck{false};
    std::thread person([&] {
      Display* own = XOpenDisplay(display.c_str());
      if (!own) {
        struck = true;
        return;
      }
      const std::vector<::Window> before = win32test::ShownNow(own);
      win32test::ClickAt(own, 15, (barTop + bar) / 2);
      const auto menuShown = [&] { return win32test::ShownNow(own).size() > before.size(); };
      win32test::AwaitThat(menuShown);
      win32test::Strike(own, {XK_Escape});
      win32test::AwaitThat([&] { return !menuShown(); });
      win32test::Strike(own, {XK_Escape});
      XCloseDisplay(own);
      struck = true;
    });
    std::string thrown;
    try {
      const auto end = std::chrono::steady_clock::now() + win32test::kPatience;
      while (!struck && std::chrono::steady_clock::now() < end) win32::PumpDisplay(50);
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    person.join();
    ASSERT_EQ(thrown, "") << "the click on the menu bar ended in an error";
    for (int i = 0; i < 4; ++i) win32::PumpDisplay(50);
    std::vector<std::string> menus;
    const auto& history = win32::ScriptedUser::History();
    for (size_t i = shownBefore; i < history.size(); ++i)
      if (history[i].kind == win32::ShownBox::Kind::Menu) menus.push_back(history[i].text);
    ASSERT_EQ(menus.size(), 1u) << "the click on the menu bar opened no menu";
    EXPECT_NE(menus[0].find("New Workspace"), std::string::npos) << menus[0];
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "the menu stayed up";
    ASSERT_TRUE(Main()->WorkspaceClose());
  }
}

namespace {

// The program itself, started with no argument on the private display.
class NoArgumentStartTest : public trvedtest::StudioScreenTest {
 protected:
  void TearDown() override {
    trvedtest::StopStudio(studio);
    StudioScreenTest::TearDown();
  }
  // The viewable top-level X windows of the server, with their names.
  std::vector<std::pair<::Window, std::string>> Shown() {
    std::vector<std::pair<::Window, std::string>> found;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
      char* name = nullptr;
      std::string text;
      if (XFetchName(x, children[i], &name) && name) {
        text = name;
        XFree(name);
      }
      found.emplace_back(children[i], text);
    }
    if (children) XFree(children);
    return found;
  }
  ::Window Named(const std::string& title) {
    for (const auto& [xid, name] : Shown())
      if (name == title) return xid;
    return 0;
  }
  // Waits up to `seconds` for `ready`; false when it never was.
  static bool WaitFor(const std::function<bool()>& ready, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }
  void Click(int at_x, int at_y) {
    XTestFakeMotionEvent(x, -1, at_x, at_y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
  }
  // Clicks "File" on the main window's menu bar, then the popup's item `item` (from
  // 0); false when the popup did not come.
  bool ChooseFromFile(::Window main, int item) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x, main, &a)) return false;
    std::set<::Window> before;
    for (const auto& shown : Shown()) before.insert(shown.first);
    // Frame 4, caption 20, then the bar, whose first title starts 2 pixels in.
    Click(a.x + 4 + 2 + 16, a.y + 4 + 20 + 10);
    ::Window popup = 0;
    if (!WaitFor([&] {
          for (const auto& shown : Shown())
            if (!before.count(shown.first)) popup = shown.first;
          return popup != 0;
        }))
      return false;
    XWindowAttributes p{};
    if (!XGetWindowAttributes(x, popup, &p)) return false;
    Click(p.x + 30, p.y + 1 + 20 * item + 10);  // a border, then rows of 20
    return true;
  }
  bool Alive() { return studio > 0 && waitpid(studio, nullptr, WNOHANG) == 0; }
  // Waits (up to five seconds) until the other program has drawn what it shows: two
  // looks at the screen a little apart see the same.
  void Settle() {
    auto look = [this] {
      XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, unsigned(screenWidth), unsigned(screenHeight),
                                AllPlanes, ZPixmap);
      std::vector<unsigned long> pixels;
      if (!image) return pixels;
      for (int y = 0; y < screenHeight; y += 2)
        for (int i = 0; i < screenWidth; i += 2) pixels.push_back(XGetPixel(image, i, y));
      XDestroyImage(image);
      return pixels;
    };
    std::vector<unsigned long> before = look();
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      std::vector<unsigned long> now = look();
      if (now == before) return;
      before = std::move(now);
    }
  }

  pid_t studio = -1;
};

}  // namespace

// `TrvEd` with no argument on a display opens the studio: the last workspace when
// "Automatically reload last workspace at startup" is set, else none, with File >
// New Workspace and Open Workspace ready, each a click away.
TEST_F(NoArgumentStartTest, TheStudioOpensTheLastWorkspaceOrNoneAsThePreferenceSays) {
  const std::string scene = MakeWorkspace("scene", "Scene");
  const struct {
    const char* what;
    bool reload;
  } cases[] = {{"the preference set", true}, {"the preference not set", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string registry = mFolder + "/registry-" + std::to_string(n++);
    ASSERT_TRUE(RegStoreUseFile(registry.c_str()));
    ASSERT_TRUE(ED_PrefSetDword("UseLastWorkspace", c.reload ? 1 : 0));
    ASSERT_TRUE(ED_PrefSetString("LastWorkspace", scene.c_str()));
    RegStoreUseMemory();

    studio = trvedtest::StartStudioOnDisplay(mFolder, server.Name(), {"--registry", registry});
    ASSERT_GT(studio, 0);
    const std::string title = c.reload ? "Torva Studio - Scene" : "Torva Studio";
    ::Window main = 0;
    ASSERT_TRUE(WaitFor([&] { return (main = Named(title)) != 0 || !Alive(); }) && main)
        << "no main window \"" << title << "\"; " << trvedtest::ReadAll(mFolder + "/stderr.txt");
    // The workspace's windows show exactly when it was reopened.
    const bool windows = WaitFor([&] { return Named("Workspace") && Named("Entity") && Named("(No Entity)"); },
                                 c.reload ? 30 : 2);
    EXPECT_EQ(windows, c.reload);
    Settle();
    ShootScreen(std::string("no-argument-") + (c.reload ? "reload" : "none"));
    if (!c.reload) {
      // New Workspace, then (after Cancel) Open Workspace: each shows its box.
      const struct {
        int item;
        const char* box;
      } items[] = {{0, "New Workspace"}, {1, "Open Workspace"}};
      for (const auto& i : items) {
        SCOPED_TRACE(i.box);
        ASSERT_TRUE(ChooseFromFile(main, i.item)) << "the File menu did not open";
        ::Window box = 0;
        ASSERT_TRUE(WaitFor([&] { return (box = Named(i.box)) != 0; })) << "no box";
        if (i.item == 0) {
          Settle();
          ShootScreen("no-argument-new-workspace");
        }
        const KeyCode escape = XKeysymToKeycode(x, XK_Escape);
        XTestFakeKeyEvent(x, escape, True, 0);
        XTestFakeKeyEvent(x, escape, False, 0);
        XSync(x, False);
        EXPECT_TRUE(WaitFor([&] { return Named(i.box) == 0; })) << "Escape left the box";
      }
    }
    EXPECT_TRUE(Alive());
    trvedtest::StopStudio(studio);
    studio = -1;
  }
}

// File > New Workspace by a person at the keyboard: the box proposes "Noname.tws"
// selected, so the name typed replaces it; Enter there and Enter on the New
// Workspace dialog write the workspace under the typed name, which titles it.
TEST_F(NoArgumentStartTest, NewWorkspaceWritesTheTypedName) {
  const std::string registry = mFolder + "/registry";
  ASSERT_TRUE(RegStoreUseFile(registry.c_str()));
  ASSERT_TRUE(ED_PrefSetDword("UseLastWorkspace", 0));
  RegStoreUseMemory();
  studio = trvedtest::SpawnStudio(mFolder, server.Name(), {"--registry", registry}, 0, mFolder);
  ASSERT_GT(studio, 0);
  ::Window main = 0;
  ASSERT_TRUE(WaitFor([&] { return (main = Named("Torva Studio")) != 0 || !Alive(); }) && main)
      << trvedtest::ReadAll(mFolder + "/stderr.txt");
  Settle();
  ASSERT_TRUE(ChooseFromFile(main, 0)) << "the File menu did not open";
  ::Window box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = Named("New Workspace")) != 0; })) << "no box";
  Settle();
  // Keys struck before the box has the keyboard would go to the main window.
  ASSERT_TRUE(win32test::AwaitThat([&] { return win32test::ShownFocus(x) == box; })) << "the box has no keyboard";
  const auto strike = [this](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(x, sym);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XSync(x, False);
  };
  for (KeySym sym : {XK_s, XK_t, XK_u, XK_d, XK_i, XK_o, XK_period, XK_t, XK_w, XK_s, XK_Return}) strike(sym);
  // The dialog that follows has the box's caption and a window of its own.
  ::Window dialog = 0;
  ASSERT_TRUE(WaitFor([&] { return (dialog = Named("New Workspace")) != 0 && dialog != box; }))
      << "no New Workspace dialog";
  Settle();
  ShootScreen("new-workspace-typed-name");
  ASSERT_TRUE(win32test::AwaitThat([&] { return win32test::ShownFocus(x) == dialog; }))
      << "the dialog has no keyboard";
  strike(XK_Return);
  EXPECT_TRUE(WaitFor([&] { return Named("Torva Studio - studio") != 0; }, 30))
      << "the workspace is not titled by the typed name";
  struct stat written {};
  EXPECT_EQ(stat((mFolder + "/studio.tws").c_str(), &written), 0) << "no workspace of the typed name";
  EXPECT_NE(stat((mFolder + "/studio.twsNoname.tws").c_str(), &written), 0) << "the proposed name was kept";
  EXPECT_TRUE(Alive());
}

// File > Open Workspace by a person at the keyboard, naming a workspace that is not
// there: the studio says so in a box of its own, drawn on the screen with its text,
// which Enter closes; no workspace opens and the studio goes on.
TEST_F(NoArgumentStartTest, OpenWorkspaceOfANameThatIsNotThereSaysSoInABox) {
  const std::string registry = mFolder + "/registry";
  ASSERT_TRUE(RegStoreUseFile(registry.c_str()));
  ASSERT_TRUE(ED_PrefSetDword("UseLastWorkspace", 0));
  RegStoreUseMemory();
  studio = trvedtest::SpawnStudio(mFolder, server.Name(), {"--registry", registry}, 0, mFolder);
  ASSERT_GT(studio, 0);
  ::Window main = 0;
  ASSERT_TRUE(WaitFor([&] { return (main = Named("Torva Studio")) != 0 || !Alive(); }) && main)
      << trvedtest::ReadAll(mFolder + "/stderr.txt");
  Settle();
  ASSERT_TRUE(ChooseFromFile(main, 1)) << "the File menu did not open";
  ::Window box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = Named("Open Workspace")) != 0; }, 10)) << "no file box";
  Settle();
  ASSERT_TRUE(win32test::AwaitThat([&] { return win32test::ShownFocus(x) == box; })) << "the box has no keyboard";
  const auto strike = [this](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(x, sym);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XSync(x, False);
  };
  for (KeySym sym : {XK_n, XK_o, XK_t, XK_h, XK_e, XK_r, XK_e, XK_period, XK_t, XK_w, XK_s, XK_Return}) strike(sym);
  // The box that says why has the caption of the file box and a window of its own.
  ::Window said = 0;
  ASSERT_TRUE(WaitFor([&] { return (said = Named("Open Workspace")) != 0 && said != box; }, 10))
      << "nothing said that the workspace did not open; " << trvedtest::ReadAll(mFolder + "/stdout.txt");
  Settle();
  ShootScreen("open-workspace-not-there");
  // Its text is drawn: many pixels of the box differ from its face, the colour most of it has.
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(x, said, &a));
  XImage* image = XGetImage(x, DefaultRootWindow(x), a.x, a.y, unsigned(a.width), unsigned(a.height), AllPlanes,
                            ZPixmap);
  ASSERT_NE(image, nullptr);
  std::map<unsigned long, int> colours;
  for (int y = 0; y < a.height; ++y)
    for (int i = 0; i < a.width; ++i) ++colours[XGetPixel(image, i, y)];
  XDestroyImage(image);
  int face = 0;
  for (const auto& [colour, count] : colours) face = std::max(face, count);
  EXPECT_GT(a.width * a.height - face, 300) << "the box shows no text";
  EXPECT_GT(a.width, 250) << "the box is too narrow for its line naming the file";
  strike(XK_Return);
  EXPECT_TRUE(WaitFor([&] { return Named("Open Workspace") == 0; }, 10)) << "Enter left the box";
  EXPECT_NE(Named("Torva Studio"), 0u) << "a workspace opened";
  EXPECT_EQ(Named("Workspace"), 0u);
  EXPECT_TRUE(Alive());
}
