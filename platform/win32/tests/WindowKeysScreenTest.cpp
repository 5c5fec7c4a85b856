// The keyboard between a program's windows at a display (keys sent with XTest to a
// private Xvfb, the pointer resting outside the program's windows): every box,
// closed by Escape or by Enter, hands the keyboard back to the window it was
// opened from; Shift+F10 opens the popup menu on its press, whichever key is let
// go first; from a tool window the keys reach the owner's menu bar and the next
// window, and Alt+F4 closes it.
//
// The person waits for what the screen shows (a window mapped, the input focus
// moved), never for a fixed time.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "XServer.h"
#include "win32/CommDlg.h"
#include "win32/Display.h"
#include "win32/Printing.h"
#include "win32/ShlObj.h"

// Xlib after the test framework, whose names its macros would hit.
#include "XPerson.h"

using namespace win32test;
using namespace win32;

namespace {

HMODULE const kModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7E000));
constexpr int kSettings = 410, kToolBox = 411, kName = 20, kPress = 21;
constexpr UINT kOpen = 101, kTile = 601, kPopupItem = 901;

// What the "Opener" windows were told: the keys that reached them (virtual keys
// of WM_KEYDOWN), their popup menus' answers and their closes, in order.
std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}
// The box a press of B opens, given the window it is opened from.
std::function<void(HWND)>& BoxToOpen() {
  static std::function<void(HWND)> open;
  return open;
}
// Raised as a popup menu is asked for, before it shows.
std::atomic<int> gPopupsAsked{0};
// The presses (those marked as repeats apart) and releases of A and F10 that
// reached an "Opener" window.
std::atomic<int> gPresses{0}, gRepeats{0}, gReleases{0};
// Set by the person as it strikes Escape: a popup that ends before it ended by
// something else.
std::atomic<bool> gEscapeStruck{false};

std::string NameOf(HWND hwnd) {
  char text[64] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

LRESULT CALLBACK OpenerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYUP) &&
      (wParam == 'A' || wParam == VK_F10)) {
    if (msg == WM_KEYUP || msg == WM_SYSKEYUP) ++gReleases;
    else if (lParam & (static_cast<LPARAM>(1) << 30)) ++gRepeats;
    else ++gPresses;
  }
  switch (msg) {
    case WM_KEYDOWN:
      Heard().push_back(NameOf(hwnd) + ": key " + std::string(1, static_cast<char>(wParam)));
      if (wParam == 'B' && BoxToOpen()) {
        const std::function<void(HWND)> open = BoxToOpen();
        open(hwnd);
        return 0;
      }
      break;
    case WM_CONTEXTMENU: {
      // At the window's client origin: the keys asked, with no point of the mouse.
      POINT at{10, 10};
      ClientToScreen(hwnd, &at);
      HMENU popup = CreatePopupMenu();
      AppendMenuA(popup, MF_STRING, kPopupItem, "&Rename");
      ++gPopupsAsked;
      const UINT chosen = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD, at.x, at.y, 0, hwnd, nullptr));
      DestroyMenu(popup);
      Heard().push_back(NameOf(hwnd) + ": popup " + std::to_string(chosen));
      if (!gEscapeStruck) Heard().push_back(NameOf(hwnd) + ": popup ended before Escape");
      return 0;
    }
    case WM_COMMAND:
      Heard().push_back(NameOf(hwnd) + ": command " + std::to_string(LOWORD(wParam)));
      return 0;
    case WM_CLOSE:
      Heard().push_back(NameOf(hwnd) + ": close");
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// A modeless tool box: Escape (or its close) destroys it.
INT_PTR CALLBACK ToolBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    Heard().push_back("Tool box: close");
    DestroyWindow(dialog);
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    Heard().push_back("Tool box: command " + std::to_string(LOWORD(wParam)));
    return TRUE;
  }
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class WindowKeysScreenTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    std::string why;
    bool missing = false;
    if (!server.Start(&why, &missing)) {
      if (missing) GTEST_SKIP() << "display tests skipped: " << why;
      FAIL() << why;
    }
    ASSERT_TRUE(OpenDisplay(server.Name().c_str()));
    SetDisplayIdleLimit(10);
    x = XOpenDisplay(server.Name().c_str());
    ASSERT_TRUE(x);
    Heard().clear();
    BoxToOpen() = nullptr;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OpenerProc;
    wc.lpszClassName = "Opener";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    static bool registered = false;
    if (!registered) registered = RegisterClassExA(&wc) != 0;
    ASSERT_TRUE(registered);
    DialogTemplate settings;
    settings.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    settings.caption = "Settings";
    settings.x = 60;
    settings.y = 60;
    settings.cx = 160;
    settings.cy = 60;
    settings.items = {dlg::EditText(kName, 5, 5, 150, 12), dlg::DefPushButton("OK", IDOK, 50, 40, 50, 14),
                      dlg::PushButton("Cancel", IDCANCEL, 105, 40, 50, 14)};
    ASSERT_TRUE(RegisterDialogTemplate(kModule, kSettings, settings));
    DialogTemplate tools;
    tools.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    tools.caption = "Tool box";
    tools.x = 300;
    tools.y = 260;
    tools.cx = 100;
    tools.cy = 40;
    tools.items = {dlg::PushButton("&Press", kPress, 5, 5, 60, 14)};
    ASSERT_TRUE(RegisterDialogTemplate(kModule, kToolBox, tools));
  }
  void TearDown() override {
    SetDisplayInputHook(nullptr);
    BoxToOpen() = nullptr;
    Win32Test::TearDown();
    CloseDisplay();
    if (x) XCloseDisplay(x);
  }

  // The main window: (100, 100), 500 x 350, its bar File (Open) and Window (Tile).
  HWND MakeMain() {
    HWND main = CreateWindowExA(0, "Opener", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 350, nullptr,
                                nullptr, nullptr, nullptr);
    HMENU bar = CreateMenu(), file = CreatePopupMenu(), window = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, kOpen, "&Open");
    AppendMenuA(window, MF_STRING, kTile, "&Tile");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(window), "&Window");
    SetMenu(main, bar);
    return main;
  }
  // A tool window main owns, beside it: (650, 100), 300 x 250.
  static HWND MakeTool(HWND main) {
    return CreateWindowExA(WS_EX_TOOLWINDOW, "Opener", "Tool", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 650, 100, 300, 250,
                           main, nullptr, nullptr, nullptr);
  }
  // Makes hwnd active, the X focus on it, and the pointer at the screen's far
  // corner, outside every window.
  void Settle(HWND active) {
    SetActiveWindow(active);
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    XTestFakeMotionEvent(x, -1, 1275, 1019, 0);
    XSync(x, False);
    PumpDisplay(0);
  }
  // Runs the message loop while a person, on a thread with its own connection, does
  // what person says, until the person is through and done() holds; a wait of 10 s
  // with no input fails.
  void RunUntil(const std::function<void(Display*)>& person, const std::function<bool()>& done) {
    std::string name = server.Name();
    std::atomic<bool> through{false};
    std::thread thread([&] {
      if (Display* own = XOpenDisplay(name.c_str())) {
        person(own);
        XCloseDisplay(own);
      }
      through = true;
      PostMessageA(nullptr, WM_NULL, 0, 0);  // wakes the loop to look
    });
    try {
      MSG msg;
      for (int i = 0; i < 100000 && !(through && done()) && GetMessageA(&msg, nullptr, 0, 0); ++i) {
        // The program's loop offers each message to its modeless dialog first.
        if (IsWindow(modeless) && IsDialogMessageA(modeless, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    thread.join();
    ScriptedUser::RunUntilIdle();
  }
  bool HeardThat(const std::string& what) const {
    for (const std::string& h : Heard())
      if (h == what) return true;
    return false;
  }
  // The caption colour the screen shows for the window, at its caption's middle.
  unsigned long CaptionOnScreen(HWND hwnd) {
    FlushDisplay();
    XSync(x, False);
    RECT r;
    GetWindowRect(hwnd, &r);
    return ScreenPixel(x, (r.left + r.right) / 2 + 30, r.top + 4 + 3);
  }

  PrivateXServer server;
  Display* x = nullptr;
  HWND modeless = nullptr;  // the program's modeless dialog, offered each message first
};

// Each box, closed by Escape, Enter or Alt+F4 while the pointer rests outside the
// program's windows: the window it was opened from (the main window, or a tool
// window the main window owns, the box owned by the main window either way) has
// the keyboard again (a key after it reaches that window) and shows active.
TEST_F(WindowKeysScreenTest, EveryBoxHandsTheKeyboardBackToTheWindowItWasOpenedFrom) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "trv-box-keys";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::fclose(std::fopen((folder / "a.dlg").string().c_str(), "w"));
  const std::string folderText = folder.string();
  HWND main = MakeMain();
  HWND tool = MakeTool(main);
  ASSERT_TRUE(main && tool);
  // Each box is owned by the main window, as a program's boxes are.
  const auto fileBox = [&](bool save, const char* title, const char* proposed) {
    char file[512] = "";
    std::snprintf(file, sizeof file, "%s", proposed);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = main;
    ofn.lpstrFilter = "Conversations\0*.dlg\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folderText.c_str();
    ofn.lpstrTitle = title;
    if (save) GetSaveFileNameA(&ofn);
    else GetOpenFileNameA(&ofn);
  };
  const PrinterSetup savedSetup = CurrentPrinterSetup();
  const struct Box {
    const char* caption;
    std::function<void()> open;
  } boxes[] = {
      {"Unsaved", [&] { MessageBoxA(main, "Keep the changes?", "Unsaved", MB_OKCANCEL); }},
      {"Settings", [&] { DialogBoxParamA(kModule, MAKEINTRESOURCEA(kSettings), main, SettingsProc, 0); }},
      {"Open Conversation", [&] { fileBox(false, "Open Conversation", "a.dlg"); }},
      {"Save Conversation", [&] { fileBox(true, "Save Conversation", "b.dlg"); }},
      {"Browse for Folder",
       [&] {
         BROWSEINFOA bi{};
         bi.hwndOwner = main;
         bi.lpszTitle = "Where to?";
         if (PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&bi)) ILFree(list);
       }},
      {"Color",
       [&] {
         COLORREF custom[16] = {};
         CHOOSECOLORA cc{};
         cc.lStructSize = sizeof cc;
         cc.hwndOwner = main;
         cc.lpCustColors = custom;
         ChooseColorA(&cc);
       }},
      {"Print",
       [&] {
         PRINTDLGA pd{};
         pd.lStructSize = sizeof pd;
         pd.hwndOwner = main;
         PrintDlgA(&pd);
       }},
      {"Print Setup",
       [&] {
         PRINTDLGA pd{};
         pd.lStructSize = sizeof pd;
         pd.hwndOwner = main;
         pd.Flags = PD_PRINTSETUP;
         PrintDlgA(&pd);
       }},
  };
  const struct Way {
    const char* how;
    Stroke key;
    bool fromTool;
  } ways[] = {{"Escape", {XK_Escape}, false},
              {"Enter", {XK_Return}, false},
              {"Alt+F4", {XK_F4, true}, false},
              {"Escape, from the tool window", {XK_Escape}, true}};
  for (const Box& box : boxes) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(box.caption) + ", " + way.how);
      const HWND from = way.fromTool ? tool : main;
      const std::string fromName = NameOf(from);
      Settle(from);
      ASSERT_EQ(GetActiveWindow(), from);
      const unsigned long xid = DisplayWindowOf(from);
      ASSERT_NE(xid, 0u);
      Heard().clear();
      BoxToOpen() = [&box](HWND) { box.open(); };
      bool focusBack = false, boxShown = false;
      RunUntil(
          [&](Display* own) {
            if (!AwaitThat([&] { return ShownFocus(own) == xid; })) return;
            StrikeKey(own, {XK_b});
            if (!(boxShown = AwaitThat([&] { return FindShownWindow(own, box.caption) != 0; }))) return;
            // The box's own window has the keyboard before the person answers.
            AwaitThat([&] { return ShownFocus(own) == FindShownWindow(own, box.caption); });
            StrikeKey(own, way.key);
            focusBack = AwaitThat([&] { return !FindShownWindow(own, box.caption) && ShownFocus(own) == xid; });
            StrikeKey(own, {XK_k});
          },
          [&] { return HeardThat(fromName + ": key K"); });
      BoxToOpen() = nullptr;
      EXPECT_TRUE(boxShown) << "the box did not show";
      EXPECT_TRUE(focusBack) << "the keyboard is not back where the box was opened from";
      EXPECT_TRUE(HeardThat(fromName + ": key K")) << "a key after the box reached nothing";
      EXPECT_EQ(GetActiveWindow(), from);
      EXPECT_EQ(CaptionOnScreen(from), GetSysColor(COLOR_ACTIVECAPTION)) << "the caption is not drawn active";
    }
  }
  CurrentPrinterSetup() = savedSetup;
  DestroyWindow(main);
  std::filesystem::remove_all(folder);
}

// Shift+F10 opens the window's popup menu on its press: let go as typed (F10,
// then Shift) or with Shift first (as a fast typist, and a program sending
// "shift+F10", does), the menu opens, Escape closes it, and the menu bar is not
// lit behind it: a key afterwards reaches the window. F10 alone and Alt alone
// still light the bar, whose first popup Down opens and Enter chooses.
TEST_F(WindowKeysScreenTest, ShiftF10OpensThePopupWhicheverKeyIsLetGoFirst) {
  HWND main = MakeMain();
  ASSERT_TRUE(main);
  Settle(main);
  const unsigned long xid = DisplayWindowOf(main);
  for (bool shiftFirst : {false, true}) {
    SCOPED_TRACE(shiftFirst ? "Shift let go first" : "F10 let go first");
    Settle(main);
    Heard().clear();
    const int asked = gPopupsAsked;
    bool menuShown = false;
    RunUntil(
        [&](Display* own) {
          if (!AwaitThat([&] { return ShownFocus(own) == xid; })) return;
          const size_t before = ShownNow(own).size();
          if (shiftFirst) StrikeKeyModifiersFirst(own, {XK_F10, false, false, true});
          else StrikeKey(own, {XK_F10, false, false, true});
          // The menu is the window that comes.
          menuShown = AwaitThat([&] { return gPopupsAsked > asked && ShownNow(own).size() > before; });
          StrikeKey(own, {XK_Escape});
          AwaitThat([&] { return ShownNow(own).size() == before && ShownFocus(own) == xid; });
          StrikeKey(own, {XK_k});
        },
        [&] { return HeardThat("Main: key K"); });
    EXPECT_TRUE(menuShown) << "no popup menu on the screen";
    EXPECT_TRUE(HeardThat("Main: popup 0")) << "the popup menu was not asked for, or not closed by Escape";
    EXPECT_TRUE(HeardThat("Main: key K")) << "the key after the menu did not reach the window: the bar took it";
    EXPECT_EQ(gPopupsAsked, asked + 1);
  }
  struct Case {
    const char* how;
    Stroke key;
  } cases[] = {{"F10", {XK_F10}}, {"Alt", {XK_Alt_L}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Settle(main);
    Heard().clear();
    RunUntil(
        [&](Display* own) {
          if (!AwaitThat([&] { return ShownFocus(own) == xid; })) return;
          StrikeKey(own, c.key);
          StrikeKey(own, {XK_Down});
          StrikeKey(own, {XK_Return});
        },
        [&] { return HeardThat("Main: command " + std::to_string(kOpen)); });
    EXPECT_TRUE(HeardThat("Main: command " + std::to_string(kOpen)));
  }
  DestroyWindow(main);
}

// From a tool window and from a modeless tool box, both owned by the main window,
// the keys reach the main window's menu bar (Alt with its letter, F10, Alt alone),
// go to the next of the program's windows in the order they were made and back
// (Ctrl+Tab, Ctrl+F6, Alt+F6, with Shift back), and Alt+F4 closes the tool window
// (Escape the tool box): the main window then has the keyboard.
TEST_F(WindowKeysScreenTest, TheKeysLeadOutOfAToolWindow) {
  HWND main = MakeMain();
  HWND tool = MakeTool(main);
  HWND box = CreateDialogParamA(kModule, MAKEINTRESOURCEA(kToolBox), main, ToolBoxProc, 0);
  ASSERT_TRUE(main && tool && box);
  modeless = box;
  ScriptedUser::RunUntilIdle();
  const std::string open = std::to_string(kOpen), tile = std::to_string(kTile);
  struct Case {
    const char* how;
    HWND from;
    std::vector<Stroke> keys;
    std::string heard;  // what the windows hear, when the case ends so
    HWND active;        // the window active afterwards
  } cases[] = {
      {"Alt+F, O in the tool window", tool, {{XK_f, true}, {XK_o}}, "Main: command " + open, tool},
      {"Alt+W, T in the tool box", box, {{XK_w, true}, {XK_t}}, "Main: command " + tile, box},
      {"Alt+P in the tool box presses its button", box, {{XK_p, true}}, "Tool box: command " + std::to_string(kPress),
       box},
      {"F10, Down, Enter in the tool window", tool, {{XK_F10}, {XK_Down}, {XK_Return}}, "Main: command " + open, tool},
      {"Alt, Right, Down, Enter in the tool box", box, {{XK_Alt_L}, {XK_Right}, {XK_Down}, {XK_Return}},
       "Main: command " + tile, box},
      {"Ctrl+Tab from the main window", main, {{XK_Tab, false, true}}, "", tool},
      {"Ctrl+Tab from the tool window", tool, {{XK_Tab, false, true}}, "", box},
      {"Ctrl+F6 from the tool box", box, {{XK_F6, false, true}}, "", main},
      {"Alt+F6 from the tool box", box, {{XK_F6, true}}, "", main},
      {"Alt+F6 from the tool window", tool, {{XK_F6, true}}, "", box},
      {"Shift+Ctrl+Tab from the tool window", tool, {{XK_Tab, false, true, true}}, "", main},
      {"Shift+Ctrl+F6 from the main window", main, {{XK_F6, false, true, true}}, "", box},
      {"Alt+F4 in the tool window", tool, {{XK_F4, true}}, "Tool: close", main},
      {"Escape in the tool box", box, {{XK_Escape}}, "Tool box: close", main},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(IsWindow(c.from));
    Settle(c.from);
    ASSERT_EQ(GetActiveWindow(), c.from);
    Heard().clear();
    const unsigned long fromXid = DisplayWindowOf(c.from), toXid = DisplayWindowOf(c.active);
    bool focusThere = false;
    RunUntil(
        [&](Display* own) {
          if (!AwaitThat([&] { return ShownFocus(own) == fromXid; })) return;
          for (const Stroke& s : c.keys) StrikeKey(own, s);
          focusThere = AwaitThat([&] { return ShownFocus(own) == toXid; });
        },
        [&] { return (c.heard.empty() || HeardThat(c.heard)) && GetActiveWindow() == c.active; });
    if (!c.heard.empty()) EXPECT_TRUE(HeardThat(c.heard)) << c.heard;
    EXPECT_EQ(GetActiveWindow(), c.active);
    EXPECT_TRUE(focusThere) << "the keyboard is not in the window expected";
    EXPECT_EQ(CaptionOnScreen(c.active), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
  }
  EXPECT_FALSE(IsWindow(tool));
  EXPECT_FALSE(IsWindow(box));
  DestroyWindow(main);
}

}  // namespace

// A window of no owner that goes while it has the keyboard (minimised by its
// program, closed by Alt+F4, destroyed by its program) leaves the keyboard with the
// window shown beneath it: the X focus moves there and a key reaches it.
TEST_F(WindowKeysScreenTest, AWindowThatGoesLeavesTheKeyboardWithTheNextWindow) {
  HWND main = MakeMain();
  ASSERT_TRUE(main);
  const struct {
    const char* how;
    std::function<void(HWND)> program;  // what the program does to the window; none: the person's Alt+F4
  } cases[] = {{"minimised by its program", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }},
               {"closed by Alt+F4", nullptr},
               {"destroyed by its program", [](HWND w) { DestroyWindow(w); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    HWND other = CreateWindowExA(0, "Opener", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 500, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    Settle(other);
    ASSERT_EQ(GetActiveWindow(), other);
    if (c.program) {
      c.program(other);
      ScriptedUser::RunUntilIdle();
    }
    Heard().clear();
    const unsigned long xid = DisplayWindowOf(main), otherXid = DisplayWindowOf(other);
    bool focused = false;
    RunUntil(
        [&](Display* own) {
          if (!c.program) {
            if (!AwaitThat([&] { return ShownFocus(own) == otherXid; })) return;
            StrikeKey(own, {XK_F4, true});
          }
          focused = AwaitThat([&] { return ShownFocus(own) == xid; });
          StrikeKey(own, {XK_k});
        },
        [&] { return HeardThat("Main: key K"); });
    EXPECT_TRUE(focused) << "the keyboard did not go to the window beneath";
    EXPECT_TRUE(HeardThat("Main: key K")) << "a key after it reached nothing";
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(CaptionOnScreen(main), GetSysColor(COLOR_ACTIVECAPTION));
    if (IsWindow(other)) DestroyWindow(other);
  }
  DestroyWindow(main);
}

// A key held down repeats as presses alone, the repeats marked as such, and is
// let go once: held F10 lights the menu bar once, when it is let go, so that
// Down and Enter then choose the first item; held Shift+F10 opens the popup once
// and its repeats leave the popup open.
TEST_F(WindowKeysScreenTest, AHeldKeyRepeatsAsPressesAlone) {
  HWND main = MakeMain();
  ASSERT_TRUE(main);
  for (KeySym held : {XK_a, XK_F10}) {
    SCOPED_TRACE(XKeysymToString(held));
    Settle(main);
    const unsigned long xid = DisplayWindowOf(main);
    Heard().clear();
    gPresses = gRepeats = gReleases = 0;
    bool repeated = false;
    RunUntil(
        [&](Display* own) {
          if (!AwaitThat([&] { return ShownFocus(own) == xid; })) return;
          const KeyCode code = XKeysymToKeycode(own, held);
          XTestFakeKeyEvent(own, code, True, 0);
          XSync(own, False);
          // The server repeats the held key: three repeats have come.
          repeated = AwaitThat([&] { return gRepeats >= 3; });
          XTestFakeKeyEvent(own, code, False, 0);
          XSync(own, False);
          AwaitThat([&] { return gReleases >= 1; });
          if (held == XK_F10) {
            StrikeKey(own, {XK_Down});
            StrikeKey(own, {XK_Return});
          }
        },
        [&] { return gReleases >= 1 && (held != XK_F10 || HeardThat("Main: command " + std::to_string(kOpen))); });
    EXPECT_TRUE(repeated) << "the held key did not repeat";
    EXPECT_EQ(gPresses, 1) << "a repeat came as a new press";
    EXPECT_EQ(gReleases, 1) << "a repeat came with a release";
    if (held == XK_F10) EXPECT_TRUE(HeardThat("Main: command " + std::to_string(kOpen))) << "the bar was not lit once";
  }
  // Shift+F10 held: the popup opens on the press, and the repeats of F10 that
  // reach it while the person holds the keys (a second and a half, past the
  // server's delay before it repeats) leave it open until Escape.
  Settle(main);
  Heard().clear();
  const unsigned long xid = DisplayWindowOf(main);
  const int asked = gPopupsAsked;
  std::atomic<bool> letGo{false};
  SetDisplayInputHook([&](const DisplayInput& in) {
    if (in.kind == DisplayInput::Kind::Key && in.key == VK_F10 && !in.down) letGo = true;
  });
  gEscapeStruck = false;
  bool shown = false;
  RunUntil(
      [&](Display* own) {
        if (!AwaitThat([&] { return ShownFocus(own) == xid; })) return;
        const size_t before = ShownNow(own).size();
        const KeyCode shift = XKeysymToKeycode(own, XK_Shift_L), f10 = XKeysymToKeycode(own, XK_F10);
        XTestFakeKeyEvent(own, shift, True, 0);
        XTestFakeKeyEvent(own, f10, True, 0);
        XSync(own, False);
        shown = AwaitThat([&] { return gPopupsAsked > asked && ShownNow(own).size() > before; });
        // The person holds the keys this long.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        XTestFakeKeyEvent(own, f10, False, 0);
        XTestFakeKeyEvent(own, shift, False, 0);
        XSync(own, False);
        // Once the program has taken the release (and every repeat before it),
        // Escape.
        AwaitThat([&] { return letGo.load(); });
        gEscapeStruck = true;
        StrikeKey(own, {XK_Escape});
        AwaitThat([&] { return ShownNow(own).size() == before; });
      },
      [&] { return HeardThat("Main: popup 0"); });
  SetDisplayInputHook(nullptr);
  EXPECT_TRUE(shown) << "no popup menu on the screen";
  EXPECT_TRUE(HeardThat("Main: popup 0"));
  EXPECT_FALSE(HeardThat("Main: popup ended before Escape")) << "the held key's repeats closed the popup";
  DestroyWindow(main);
}
