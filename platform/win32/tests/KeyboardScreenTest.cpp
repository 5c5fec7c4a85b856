// The keyboard on a display: every key a person presses (sent with XTest to a
// private Xvfb) reaches the raw input with its own scan code and the focus window
// with its virtual key; the menu bar works by Alt with a letter, F10 and the
// arrows; a message box answers the letters its buttons mark, Alt with them too.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "XServer.h"
#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include "XPerson.h"

using namespace win32test;
using namespace win32;

namespace {

// The key messages that reached the "Keys" window: message, virtual key, lParam.
struct KeyMessage {
  UINT message;
  WPARAM vk;
  LPARAM flags;
};
std::vector<KeyMessage>& KeyMessages() {
  static std::vector<KeyMessage> messages;
  return messages;
}

LRESULT CALLBACK KeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP)
    KeyMessages().push_back(KeyMessage{msg, wParam, lParam});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The pixel at (i, j) of an X window, as the server shows it.
COLORREF PixelOf(Display* own, unsigned long xid, int i, int j) {
  XImage* image = XGetImage(own, xid, i, j, 1, 1, AllPlanes, ZPixmap);
  if (!image) return CLR_INVALID;
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

class KeyboardScreenTest : public Win32Test {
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
    KeyMessages().clear();
  }
  void TearDown() override {
    SetDisplayInputHook(nullptr);
    Win32Test::TearDown();
    CloseDisplay();
    if (x) XCloseDisplay(x);
  }
  // Runs the program's message loop while a person, on a thread of its own with
  // its own connection, does what person says once the window is on the screen
  // with the keyboard's focus; returns the first command the window gets (0 when
  // the loop ended without one).
  UINT CommandWhile(const std::function<void(Display*)>& person) {
    std::string name = server.Name();
    std::thread thread([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      AwaitFocus(own);
      person(own);
      XCloseDisplay(own);
    });
    UINT command = 0;
    try {
      MSG msg;
      for (int i = 0; i < 10000 && !command && GetMessageA(&msg, nullptr, 0, 0); ++i) {
        if (msg.message == WM_COMMAND) command = LOWORD(msg.wParam);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    thread.join();
    return command;
  }

  PrivateXServer server;
  Display* x = nullptr;
};

// Each key of a full keyboard: the raw input sees its scan code (the right Shift,
// Ctrl and Alt, keypad Enter and the keypad's digits apart from the keys they
// double), down and up; the focus window sees the virtual key, the keypad's as
// Num Lock says, and the scan code in the message.
TEST_F(KeyboardScreenTest, EveryKeyArrivesWithItsScanCodeAndItsVirtualKey) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = KeysProc;
  wc.lpszClassName = "Keys";
  ASSERT_TRUE(RegisterClassExA(&wc));
  HWND keys = CreateWindowExA(0, "Keys", "Keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(keys);
  SetActiveWindow(keys);
  SetFocus(keys);
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  std::vector<DisplayInput> seen;
  SetDisplayInputHook([&seen](const DisplayInput& in) {
    if (in.kind == DisplayInput::Kind::Key) seen.push_back(in);
  });

  struct Case {
    KeySym sym;
    UINT scan;      // with 0x80 for the extended keys
    UINT vk;        // the message's virtual key
    UINT numLockVk;  // the same with Num Lock on (0: as vk)
  } cases[] = {
      {XK_a, 0x1E, 'A', 0},
      {XK_z, 0x2C, 'Z', 0},
      {XK_1, 0x02, '1', 0},
      {XK_0, 0x0B, '0', 0},
      {XK_Escape, 0x01, VK_ESCAPE, 0},
      {XK_Return, 0x1C, VK_RETURN, 0},
      {XK_KP_Enter, 0x9C, VK_RETURN, 0},
      {XK_Shift_L, 0x2A, VK_SHIFT, 0},
      {XK_Shift_R, 0x36, VK_SHIFT, 0},
      {XK_Control_L, 0x1D, VK_CONTROL, 0},
      {XK_Control_R, 0x9D, VK_CONTROL, 0},
      {XK_Alt_L, 0x38, VK_MENU, 0},
      {XK_Alt_R, 0xB8, VK_MENU, 0},
      {XK_Caps_Lock, 0x3A, VK_CAPITAL, 0},
      {XK_Caps_Lock, 0x3A, VK_CAPITAL, 0},  // twice: the lock off again
      {XK_Scroll_Lock, 0x46, VK_SCROLL, 0},
      {XK_Print, 0xB7, VK_SNAPSHOT, 0},
      {XK_Pause, 0xC5, VK_PAUSE, 0},
      {XK_F1, 0x3B, VK_F1, 0},
      {XK_F11, 0x57, VK_F11, 0},
      {XK_F12, 0x58, VK_F12, 0},
      {XK_Home, 0xC7, VK_HOME, 0},
      {XK_Delete, 0xD3, VK_DELETE, 0},
      {XK_Menu, 0xDD, VK_APPS, 0},
      {XK_KP_Divide, 0xB5, VK_DIVIDE, 0},
      {XK_KP_Multiply, 0x37, VK_MULTIPLY, 0},
      {XK_KP_Subtract, 0x4A, VK_SUBTRACT, 0},
      {XK_KP_Add, 0x4E, VK_ADD, 0},
      {XK_KP_Delete, 0x53, VK_DELETE, VK_DECIMAL},
      {XK_KP_0, 0x52, VK_INSERT, VK_NUMPAD0},
      {XK_KP_1, 0x4F, VK_END, VK_NUMPAD1},
      {XK_KP_2, 0x50, VK_DOWN, VK_NUMPAD2},
      {XK_KP_3, 0x51, VK_NEXT, VK_NUMPAD3},
      {XK_KP_4, 0x4B, VK_LEFT, VK_NUMPAD4},
      {XK_KP_5, 0x4C, VK_CLEAR, VK_NUMPAD5},
      {XK_KP_6, 0x4D, VK_RIGHT, VK_NUMPAD6},
      {XK_KP_7, 0x47, VK_HOME, VK_NUMPAD7},
      {XK_KP_8, 0x48, VK_UP, VK_NUMPAD8},
      {XK_KP_9, 0x49, VK_PRIOR, VK_NUMPAD9},
  };
  const KeyCode numLock = XKeysymToKeycode(x, XK_Num_Lock);
  ASSERT_NE(numLock, 0);
  for (bool locked : {false, true}) {
    for (const Case& c : cases) {
      if (locked && !c.numLockVk) continue;
      SCOPED_TRACE(std::string(XKeysymToString(c.sym)) + (locked ? " with Num Lock on" : ""));
      const KeyCode code = XKeysymToKeycode(x, c.sym);
      ASSERT_NE(code, 0);
      seen.clear();
      KeyMessages().clear();
      XTestFakeKeyEvent(x, code, True, 0);
      XTestFakeKeyEvent(x, code, False, 0);
      XSync(x, False);
      PumpDisplay(200);
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_TRUE(seen[0].down);
      EXPECT_FALSE(seen[1].down);
      const UINT vk = locked ? c.numLockVk : c.vk;
      for (const DisplayInput& in : seen) {
        EXPECT_EQ(in.scanCode, c.scan);
        EXPECT_EQ(in.key, vk);
        EXPECT_EQ(in.window, keys);
      }
      ASSERT_EQ(KeyMessages().size(), 2u);
      EXPECT_EQ(KeyMessages()[0].vk, vk);
      const LPARAM flags = KeyMessages()[0].flags;
      EXPECT_EQ(static_cast<UINT>((flags >> 16) & 0x7F) | (((flags >> 24) & 1) ? 0x80u : 0u), c.scan);
    }
    // Num Lock itself is a key of its own, and turns the keypad's digits on.
    seen.clear();
    XTestFakeKeyEvent(x, numLock, True, 0);
    XTestFakeKeyEvent(x, numLock, False, 0);
    XSync(x, False);
    PumpDisplay(200);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].scanCode, 0x45u);
    EXPECT_EQ(seen[0].key, static_cast<UINT>(VK_NUMLOCK));
  }

  // While the right Shift is held the key state says so, and not the left one.
  struct Held {
    KeySym sym;
    int side, other, either;
  } held[] = {{XK_Shift_R, VK_RSHIFT, VK_LSHIFT, VK_SHIFT},
              {XK_Shift_L, VK_LSHIFT, VK_RSHIFT, VK_SHIFT},
              {XK_Control_R, VK_RCONTROL, VK_LCONTROL, VK_CONTROL},
              {XK_Control_L, VK_LCONTROL, VK_RCONTROL, VK_CONTROL}};
  for (const Held& h : held) {
    SCOPED_TRACE(XKeysymToString(h.sym));
    const KeyCode code = XKeysymToKeycode(x, h.sym);
    XTestFakeKeyEvent(x, code, True, 0);
    XSync(x, False);
    PumpDisplay(200);
    EXPECT_LT(GetKeyState(h.side), 0);
    EXPECT_GE(GetKeyState(h.other), 0);
    EXPECT_LT(GetKeyState(h.either), 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XSync(x, False);
    PumpDisplay(200);
    EXPECT_GE(GetKeyState(h.side), 0);
    EXPECT_GE(GetKeyState(h.either), 0);
  }
  DestroyWindow(keys);
}

// A key the server gives to the X window of a window that has just gone (the
// focus there still, as after a box closed and before the screen caught up)
// reaches the active window: no key struck in that moment is lost. The same for
// a key that comes to a window that is still there but no longer active.
TEST_F(KeyboardScreenTest, AKeyThatComesToAWindowJustGoneReachesTheActiveWindow) {
  for (bool gone : {true, false}) {
    SCOPED_TRACE(gone ? "the window the focus was on has gone" : "the window the focus was on is inactive");
    const std::string firstName = gone ? "Gone" : "Inactive", secondName = gone ? "After gone" : "After inactive";
    HWND first = MakeRecorder(firstName.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 300, 200);
    SetActiveWindow(first);
    SetFocus(first);
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    const unsigned long firstOnScreen = DisplayWindowOf(first);
    ASSERT_NE(firstOnScreen, 0u);
    ASSERT_EQ(ShownFocus(x), firstOnScreen);
    // The second window comes and the first goes in the program; the screen has
    // not caught up, so the server gives the key to the first's X window.
    HWND second = MakeRecorder(secondName.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 150, 150, 300, 200);
    if (gone) DestroyWindow(first);
    SetActiveWindow(second);
    SetFocus(second);
    StrikeKey(x, {XK_a});
    ASSERT_EQ(ShownFocus(x), firstOnScreen);
    const auto keyDowns = [&] {
      int n = 0;
      for (const std::string& entry : LogOf(secondName)) n += entry.rfind("WM_KEYDOWN", 0) == 0;
      return n;
    };
    try {
      MSG msg;
      for (int i = 0; i < 100 && keyDowns() == 0 && GetMessageA(&msg, nullptr, 0, 0); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(keyDowns(), 1);
    if (!gone) {
      for (const std::string& entry : LogOf(firstName)) EXPECT_NE(entry.rfind("WM_KEYDOWN", 0), 0u) << entry;
      DestroyWindow(first);
    }
    DestroyWindow(second);
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
  }
}

// A window at (100, 100) with the bar File (Open, a separator, Recent with
// Tavern.dlg, Exit), Edit (Undo, Copy, a grey Paste, Properties) and Go, a command
// on the bar itself. Each way of working the bar by the keys ends in its command.
TEST_F(KeyboardScreenTest, TheMenuBarWorksByAltWithALetterF10AndTheArrows) {
  HWND host = MakeRecorder("Menu host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 400, 300);
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), recent = CreatePopupMenu(), edit = CreatePopupMenu();
  AppendMenuA(recent, MF_STRING, 201, "&Tavern.dlg");
  AppendMenuA(file, MF_STRING, 101, "&Open\tCtrl+O");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
  AppendMenuA(file, MF_STRING, 102, "E&xit");
  AppendMenuA(edit, MF_STRING, 301, "&Undo");
  AppendMenuA(edit, MF_STRING, 302, "&Copy");
  AppendMenuA(edit, MF_STRING | MF_GRAYED, 303, "&Paste");
  AppendMenuA(edit, MF_STRING, 304, "&Properties");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
  AppendMenuA(bar, MF_STRING, 401, "&Go");
  ASSERT_TRUE(SetMenu(host, bar));
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  const unsigned long xid = DisplayWindowOf(host);
  ASSERT_NE(xid, 0u);
  // File's bar item in the window's image: the frame (4), the caption (20), then
  // the bar, whose first item starts two pixels in; a point left of its text.
  const int fileX = 4 + 2 + 2, fileY = 4 + 20 + 3;
  const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT), plain = GetSysColor(COLOR_MENU);

  struct Case {
    const char* how;
    std::vector<Stroke> keys;
    UINT command;
  } cases[] = {
      {"Alt+F, O", {{XK_f, true}, {XK_o}}, 101},
      {"Alt+F, X", {{XK_f, true}, {XK_x}}, 102},
      {"Alt+F, R opens Recent with its first item lit, Enter", {{XK_f, true}, {XK_r}, {XK_Return}}, 201},
      {"F10, Down, Enter", {{XK_F10}, {XK_Down}, {XK_Return}}, 101},
      {"F10, Right, Enter, Down, Enter", {{XK_F10}, {XK_Right}, {XK_Return}, {XK_Down}, {XK_Return}}, 302},
      {"F10, E, C", {{XK_F10}, {XK_e}, {XK_c}}, 302},
      {"F10, Left to Go, Enter", {{XK_F10}, {XK_Left}, {XK_Return}}, 401},
      {"F10, Left, Left lights Edit without opening it, Enter, Enter",
       {{XK_F10}, {XK_Left}, {XK_Left}, {XK_Return}, {XK_Return}},
       301},
      {"Alt+F, Right to Edit's popup, Enter", {{XK_f, true}, {XK_Right}, {XK_Return}}, 301},
      {"Alt+E, Left to File's popup with Open lit, Down to Recent, Right, Enter",
       {{XK_e, true}, {XK_Left}, {XK_Down}, {XK_Right}, {XK_Return}},
       201},
      {"Alt+F, Down, Down to Exit, Right to Edit's popup, Down, Enter",
       {{XK_f, true}, {XK_Down}, {XK_Down}, {XK_Right}, {XK_Down}, {XK_Return}},
       302},
      {"Alt+E, Right passes Go lit, Right opens File's popup, Enter",
       {{XK_e, true}, {XK_Right}, {XK_Right}, {XK_Return}},
       101},
      // P marks the grey Paste and Properties: it chooses Properties.
      {"Alt+E, P past the grey Paste", {{XK_e, true}, {XK_p}}, 304},
      {"F10, Escape leaves; Alt+E, Escape back to the bar, Escape leaves; Alt+G",
       {{XK_F10}, {XK_Escape}, {XK_e, true}, {XK_Escape}, {XK_Escape}, {XK_g, true}},
       401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    COLORREF before = CLR_INVALID, during = CLR_INVALID;
    const bool startsWithF10 = c.keys.front().sym == XK_F10;
    UINT command = CommandWhile([&](Display* own) {
      before = PixelOf(own, xid, fileX, fileY);
      for (size_t i = 0; i < c.keys.size(); ++i) {
        Strike(own, c.keys[i]);
        if (i == 0 && startsWithF10) AwaitThat([&] { return (during = PixelOf(own, xid, fileX, fileY)) == lit; });
      }
    });
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
    EXPECT_EQ(before, plain);
    if (startsWithF10) {
      EXPECT_EQ(during, lit) << "F10 lights the bar's first item";
    }
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    XSync(x, False);
    EXPECT_EQ(PixelOf(x, xid, fileX, fileY), plain) << "the bar is plain again once the menu is left";
  }
  DestroyWindow(host);
}

// A window with the bar View (Nodes, Script, Status Bar, a grey Speakers), Tools
// (Options) and Tile, a command on the bar itself. A letter that marks several
// items that act goes from one to the next of them, lit on the screen, each time it
// is struck, and Enter runs the lit one; a letter that marks one runs it at once.
TEST_F(KeyboardScreenTest, ALetterThatMarksSeveralItemsGoesFromOneToTheNext) {
  HWND host = MakeRecorder("Letters host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 400, 300);
  HMENU bar = CreateMenu(), view = CreatePopupMenu(), tools = CreatePopupMenu();
  AppendMenuA(view, MF_STRING, 502, "&Nodes");
  AppendMenuA(view, MF_STRING, 501, "&Script");
  AppendMenuA(view, MF_STRING, 503, "&Status Bar");
  AppendMenuA(view, MF_STRING | MF_GRAYED, 504, "&Speakers");
  AppendMenuA(tools, MF_STRING, 601, "&Options");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "&Tools");
  AppendMenuA(bar, MF_STRING, 602, "&Tile");
  ASSERT_TRUE(SetMenu(host, bar));
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT);
  const int row = GetSystemMetrics(SM_CYMENU);  // a popup item is as high as the bar

  // View's popup opens by the keys with its first row, Nodes, lit; a letter goes
  // to the next row it marks after the lit one.
  struct Case {
    const char* how;
    std::vector<Stroke> keys;  // the last is Enter where a lit item is to be run
    int litRow;                // the row of View's popup lit before the last key; -1: not looked at
    UINT command;
  } cases[] = {
      {"Alt+V, S lights Script, Enter", {{XK_v, true}, {XK_s}, {XK_Return}}, 1, 501},
      {"Alt+V, S, S lights Status Bar, Enter", {{XK_v, true}, {XK_s}, {XK_s}, {XK_Return}}, 2, 503},
      {"Alt+V, S, S, S past the grey Speakers round to Script, Enter",
       {{XK_v, true}, {XK_s}, {XK_s}, {XK_s}, {XK_Return}}, -1, 501},
      {"Alt+V, Down to Script, S goes on to Status Bar, Enter", {{XK_v, true}, {XK_Down}, {XK_s}, {XK_Return}}, 2, 503},
      {"Alt+V, N runs Nodes at once", {{XK_v, true}, {XK_n}}, -1, 502},
      // T marks Tools and Tile on the bar: it lights one, then the other.
      {"Alt+T lights Tools, Enter opens it, Enter", {{XK_t, true}, {XK_Return}, {XK_Return}}, -1, 601},
      {"Alt+T, T lights Tile, Enter", {{XK_t, true}, {XK_t}, {XK_Return}}, -1, 602},
      {"F10, T, T, T round to Tools, Enter, Enter", {{XK_F10}, {XK_t}, {XK_t}, {XK_t}, {XK_Return}, {XK_Return}}, -1, 601},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    COLORREF seen = CLR_INVALID;
    UINT command = CommandWhile([&](Display* own) {
      const std::vector<::Window> before = ShownNow(own);
      for (size_t i = 0; i < c.keys.size(); ++i) {
        if (i + 1 == c.keys.size() && c.litRow >= 0) {
          // View's popup is the window the keys brought; the person looks at the
          // row the letters lit, left of its text, before Enter.
          ::Window popup = 0;
          AwaitThat([&] {
            for (::Window w : ShownNow(own))
              if (std::find(before.begin(), before.end(), w) == before.end()) popup = w;
            return popup != 0;
          });
          AwaitThat([&] { return (seen = PixelOf(own, popup, 3, 1 + c.litRow * row + row / 2)) == lit; });
        }
        Strike(own, c.keys[i]);
      }
    });
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
    if (c.litRow >= 0) {
      EXPECT_EQ(seen, lit) << "the row the letters reached is not lit on the screen";
    }
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
  }
  DestroyWindow(host);
}

// A box's buttons answer the letters they mark, alone or with Alt; Alt with a
// letter stays with the box even when the window behind it has a menu item and
// an accelerator on that letter.
TEST_F(KeyboardScreenTest, ABoxAnswersTheLettersItsButtonsMarkAndKeepsAltLetters) {
  HWND host = MakeRecorder("Behind", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 400, 300);
  HMENU bar = CreateMenu(), nodes = CreatePopupMenu();
  AppendMenuA(nodes, MF_STRING, 501, "&Add");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(nodes), "&Nodes");
  ASSERT_TRUE(SetMenu(host, bar));
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  struct Case {
    const char* how;
    UINT type;
    Stroke key;
    int answer;
  } cases[] = {
      {"N", MB_YESNO, {XK_n}, IDNO},
      {"Y", MB_YESNO, {XK_y}, IDYES},
      {"Alt+N", MB_YESNO, {XK_n, true}, IDNO},
      {"Alt+Y", MB_YESNOCANCEL, {XK_y, true}, IDYES},
      {"R", MB_RETRYCANCEL, {XK_r}, IDRETRY},
      {"Alt+I", MB_ABORTRETRYIGNORE, {XK_i, true}, IDIGNORE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const size_t shown = ScriptedUser::History().size();
    std::string name = server.Name();
    std::thread person([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      AwaitShownWindow(own, "Question");
      // A letter no button marks changes nothing; then the button's letter.
      Strike(own, {XK_q, c.key.alt});
      Strike(own, c.key);
      XCloseDisplay(own);
    });
    int answer = 0;
    try {
      answer = MessageBoxA(host, "Correct the tree?", "Question", c.type);
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    person.join();
    EXPECT_EQ(answer, c.answer);
    // Only the box was shown: no menu of the window behind opened.
    ASSERT_EQ(ScriptedUser::History().size(), shown + 1);
    EXPECT_EQ(ScriptedUser::History().back().kind, ShownBox::Kind::MessageBox);
    EXPECT_EQ(ScriptedUser::History().back().answer, c.answer);
    ScriptedUser::RunUntilIdle();
  }
  for (const std::string& entry : LogOf("Behind"))
    EXPECT_EQ(entry.find("WM_COMMAND"), std::string::npos) << entry;
  DestroyWindow(host);
}

// A window 200 pixels wide at (100, 100) with the bar File, Edit, View, Window and
// Help: Window does not fit beside View and starts a second row, (106, 144) to
// (170, 164), Help after it; the client area starts below both rows, at 164. Each
// item of the second row opens its popup below itself, inside the frame, by the
// mouse and by the keys; every title shows its marked letter underlined.
TEST_F(KeyboardScreenTest, ANarrowWindowsMenuBarWrapsToASecondRowThatWorks) {
  HWND host = MakeRecorder("Narrow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 200, 300);
  HWND inside = MakeRecorder("Inside", WS_CHILD | WS_VISIBLE, host, 0, 0, 0, 50, 20);
  HMENU bar = CreateMenu();
  const struct {
    const char* title;
    UINT first, second;  // the commands of its popup
  } titles[] = {{"&File", 101, 102}, {"&Edit", 301, 302}, {"&View", 501, 502}, {"&Window", 601, 602}, {"&Help", 701, 702}};
  for (const auto& t : titles) {
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, t.first, "&Tile");
    AppendMenuA(popup, MF_STRING, t.second, "&Cascade");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), t.title);
  }
  ASSERT_TRUE(SetMenu(host, bar));
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  const int row = GetSystemMetrics(SM_CYMENU), barTop = 100 + 4 + 20;
  POINT client{0, 0};
  ClientToScreen(host, &client);
  EXPECT_EQ(client.y, barTop + 2 * row) << "the client area lies below both rows";
  RECT childRect;
  GetWindowRect(inside, &childRect);
  EXPECT_EQ(childRect.top, client.y) << "a child stays at the top of the client area";

  // On the screen: the marked letters underlined two rows below their baseline,
  // the letters after them not (File's 'F' on the first row, Window's 'W' and
  // Help's 'H' on the second).
  const COLORREF text = GetSysColor(COLOR_MENUTEXT), face = GetSysColor(COLOR_MENU);
  XSync(x, False);
  const int underline = 2 + 14;  // the bar's margin, then the underline's row in the text cell
  struct Mark {
    const char* what;
    int left, top;  // the marked letter's cell
  } marks[] = {{"File", 106 + 8, barTop}, {"Window", 106 + 8, barTop + row}, {"Help", 170 + 8, barTop + row}};
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.what);
    for (int col = 0; col < 7; ++col) EXPECT_EQ(ScreenPixel(x, m.left + col, m.top + underline), text);
    EXPECT_EQ(ScreenPixel(x, m.left + 8 + 3, m.top + underline), face) << "the second letter is underlined";
  }

  // Window's popup opens at (106, 164), bordered: its first item, Tile, from 165 to
  // 185, its text from x 127, the 'T' underlined at row 181.
  const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT), litText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  struct Case {
    const char* how;
    std::function<void(Display*)> person;
    UINT command;
    bool tileLit;  // the popup's first item lit where it belongs, its letter underlined
  } cases[] = {
      // Each item of a popup is clicked once the popup stands there.
      {"a click on Window, a click on Tile", [](Display* own) {
         const std::vector<::Window> before = ShownNow(own);
         ClickAt(own, 138, 154);
         AwaitNewWindowAt(own, before, 140, 175);
         ClickAt(own, 140, 175);
       }, 601, false},
      {"a click on Help, a click on Cascade", [](Display* own) {
         const std::vector<::Window> before = ShownNow(own);
         ClickAt(own, 194, 154);
         AwaitNewWindowAt(own, before, 200, 195);
         ClickAt(own, 200, 195);
       }, 702, false},
      {"Alt+W, Enter", [](Display* own) {
         Strike(own, {XK_w, true});
       }, 601, true},
      {"F10, Left from File to Help, Enter, Down, Enter", [](Display* own) {
         for (KeySym k : {XK_F10, XK_Left, XK_Return, XK_Down}) Strike(own, {k});
       }, 702, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    unsigned long item = 0, letter = 0, after = 0;
    UINT command = CommandWhile([&](Display* own) {
      c.person(own);
      if (!c.tileLit) {
        if (c.command == 702) Strike(own, {XK_Return});
        return;
      }
      item = AwaitPixel(own, 180, 175, lit);
      letter = ScreenPixel(own, 129, 181);
      after = ScreenPixel(own, 129 + 8, 181);
      Strike(own, {XK_Return});
    });
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
    if (c.tileLit) {
      EXPECT_EQ(item, lit) << "Window's popup is not below its item on the second row";
      EXPECT_EQ(letter, litText) << "Tile's 'T' is not underlined";
      EXPECT_EQ(after, lit);
    }
    ScriptedUser::RunUntilIdle();
  }

  // Wide enough for one row, the client area and its child move up a row; items
  // added until they pass the right end wrap again, and the child moves down.
  SetWindowPos(host, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  ClientToScreen(host, &(client = POINT{0, 0}));
  EXPECT_EQ(client.y, barTop + row);
  GetWindowRect(inside, &childRect);
  EXPECT_EQ(childRect.top, barTop + row);
  // One row reaches from 106 to 496; the titles end at 106 + 4 x 48 + 64 = 362,
  // and two more of 72 pass the end.
  AppendMenuA(bar, MF_STRING, 801, "&Toolbox");
  GetWindowRect(inside, &childRect);
  EXPECT_EQ(childRect.top, barTop + row);
  AppendMenuA(bar, MF_STRING, 802, "&Options");
  GetWindowRect(inside, &childRect);
  EXPECT_EQ(childRect.top, barTop + 2 * row) << "the child did not move with the client area";
  DeleteMenu(bar, 6, MF_BYPOSITION);
  GetWindowRect(inside, &childRect);
  EXPECT_EQ(childRect.top, barTop + row);
  DestroyWindow(host);
}

}  // namespace
