// The display back end under a private Xvfb: windows as X windows showing exactly
// the layer's pixels, and real input sent with XTest reaching the controls.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "Fixture.h"
#include "XServer.h"
#include "win32/DebugApi.h"
#include "win32/Display.h"
#include "win32/Printing.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XPerson.h"

using namespace win32test;
using namespace win32;

namespace {

HMODULE const kModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7D000));
constexpr int kButton = 10, kEdit = 11, kList = 12, kCheck = 13, kCombo = 14;

std::vector<int>& Commands() {
  static std::vector<int> commands;
  return commands;
}

INT_PTR CALLBACK FormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    HWND list = GetDlgItem(dialog, kList);
    for (int i = 0; i < 40; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Row " + std::to_string(i)).c_str()));
    for (const char* choice : {"Walk", "Run", "Swim"})
      SendDlgItemMessageA(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
    return TRUE;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    Commands().push_back(LOWORD(wParam));
    if (LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
    return TRUE;
  }
  return FALSE;
}

// The form as a modal dialog: it only ends.
INT_PTR CALLBACK ModalFormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class DisplayTest : public Win32Test {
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
    Commands().clear();
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    t.caption = "Form";
    t.x = 40;
    t.y = 30;
    t.cx = 160;
    t.cy = 110;
    t.items = {dlg::PushButton("Press", kButton, 5, 5, 50, 14), dlg::EditText(kEdit, 60, 5, 90, 12),
               dlg::ListBox(kList, 5, 25, 70, 60, WS_VSCROLL | WS_BORDER | WS_TABSTOP),
               dlg::AutoCheckBox("Check", kCheck, 85, 25, 60, 12),
               dlg::ComboBox(kCombo, 85, 45, 60, 60, CBS_DROPDOWNLIST),
               dlg::PushButton("Cancel", IDCANCEL, 100, 90, 50, 14)};
    ASSERT_TRUE(RegisterDialogTemplate(kModule, 300, t));
  }
  void TearDown() override {
    Win32Test::TearDown();
    CloseDisplay();
    if (x) XCloseDisplay(x);
  }
  HWND OpenForm() {
    HWND form = CreateDialogParamA(kModule, MAKEINTRESOURCEA(300), nullptr, FormProc, 0);
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    return form;
  }
  // Screen point of a control's centre (no window manager: X and the layer agree).
  POINT CentreOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Click(POINT at, unsigned button = 1) {
    XTestFakeMotionEvent(x, -1, at.x, at.y, 0);
    XTestFakeButtonEvent(x, button, True, 0);
    XTestFakeButtonEvent(x, button, False, 0);
    XSync(x, False);
    PumpDisplay(200);
  }
  void Press(KeySym sym, bool shift = false, bool alt = false) {
    KeyCode shiftCode = XKeysymToKeycode(x, XK_Shift_L), code = XKeysymToKeycode(x, sym);
    KeyCode altCode = XKeysymToKeycode(x, XK_Alt_L);
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    if (shift) XTestFakeKeyEvent(x, shiftCode, True, 0);
    if (alt) XTestFakeKeyEvent(x, altCode, True, 0);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    if (alt) XTestFakeKeyEvent(x, altCode, False, 0);
    if (shift) XTestFakeKeyEvent(x, shiftCode, False, 0);
    XSync(x, False);
    PumpDisplay(200);
  }

  // How many pixels of the window's X image differ from ComposeWindow (the first
  // few are reported); -1 when the image cannot be read.
  int PixelsOffOnScreen(HWND hwnd) {
    Surface composed = ComposeWindow(hwnd);
    XImage* image = XGetImage(x, DisplayWindowOf(hwnd), 0, 0, static_cast<unsigned>(composed.width),
                              static_cast<unsigned>(composed.height), AllPlanes, ZPixmap);
    if (!image) return -1;
    int differing = 0;
    for (int y = 0; y < composed.height; ++y)
      for (int i = 0; i < composed.width; ++i) {
        unsigned long p = XGetPixel(image, i, y);
        COLORREF shown = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        if (shown != composed.At(i, y) && ++differing <= 5)
          ADD_FAILURE() << "pixel " << i << "," << y << " shows " << std::hex << shown << " not " << composed.At(i, y);
      }
    XDestroyImage(image);
    return differing;
  }

  // The window's image as the screen shows it (which must be the composed one);
  // kept as name.png in $TRV_SCREENSHOTS when that is set, for a person to look at.
  Surface OnScreen(HWND hwnd, const char* name) {
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    XSync(x, False);
    EXPECT_EQ(PixelsOffOnScreen(hwnd), 0) << name;
    if (const char* folder = std::getenv("TRV_SCREENSHOTS"))
      WriteWindowPng(hwnd, std::string(folder) + "/" + name + ".png");
    return ComposeWindow(hwnd);
  }
  // A visible box without controls yet, captioned, at (40, 30) in dialog units.
  static DialogTemplate BoxAt40x30(const char* caption, int cx, int cy) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
    t.caption = caption;
    t.x = 40;
    t.y = 30;
    t.cx = cx;
    t.cy = cy;
    return t;
  }
  // Screen windows of the popup menus up, in the order the layer lists them.
  static std::vector<HWND> MenuWindows() {
    std::vector<HWND> found;
    for (HWND h = FindWindowExA(nullptr, nullptr, "#32768", nullptr); h; h = FindWindowExA(nullptr, h, "#32768", nullptr))
      found.push_back(h);
    return found;
  }

  PrivateXServer server;
  Display* x = nullptr;
};

TEST_F(DisplayTest, TheXWindowShowsTheLayersPixelsExactly) {
  HWND form = OpenForm();
  ASSERT_TRUE(form);
  unsigned long xid = DisplayWindowOf(form);
  ASSERT_NE(xid, 0u);
  Surface composed = ComposeWindow(form);
  RECT r;
  GetWindowRect(form, &r);
  ASSERT_EQ(composed.width, r.right - r.left);
  ASSERT_EQ(composed.height, r.bottom - r.top);

  EXPECT_EQ(PixelsOffOnScreen(form), 0);

  // Each control's surface sits at its client rectangle in the image, and the
  // labels left ink of the button text colour in it.
  for (int id : {kButton, kEdit, kList, kCheck}) {
    HWND control = GetDlgItem(form, id);
    const Surface* s = GetWindowSurface(control);
    ASSERT_TRUE(s) << id << " never painted";
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    int mismatched = 0;
    for (int y = 0; y < s->height; ++y)
      for (int i = 0; i < s->width; ++i)
        mismatched += composed.At(origin.x - r.left + i, origin.y - r.top + y) != s->At(i, y);
    EXPECT_EQ(mismatched, 0) << "control " << id;
  }
  const Surface* button = GetWindowSurface(GetDlgItem(form, kButton));
  int ink = 0;
  for (COLORREF c : button->pixels) ink += c == GetSysColor(COLOR_BTNTEXT);
  EXPECT_GT(ink, 20) << "the button's label is not drawn";
  // The caption bar carries the title in the caption text colour.
  int captionInk = 0;
  for (int y = 3; y < 23; ++y)
    for (int i = 3; i < 60; ++i) captionInk += composed.At(i, y) == GetSysColor(COLOR_CAPTIONTEXT);
  EXPECT_GT(captionInk, 10);
}

// What the middle window of a press test answers to WM_MOUSEACTIVATE (0: passes it
// on), and what the windows saw, in order.
LRESULT gMiddleAnswer = 0;
std::vector<std::string>& PressLog() {
  static std::vector<std::string> log;
  return log;
}

LRESULT CALLBACK PressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_MOUSEACTIVATE && msg != WM_LBUTTONDOWN) return DefWindowProcA(hwnd, msg, wParam, lParam);
  char name[32] = {};
  GetWindowTextA(hwnd, name, sizeof name);
  if (msg == WM_MOUSEACTIVATE) {
    PressLog().push_back(std::string(name) + " asked");
    if (std::string(name) == "Middle" && gMiddleAnswer) return gMiddleAnswer;
  }
  if (msg == WM_LBUTTONDOWN) PressLog().push_back(std::string(name) + " pressed");
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A press asks the window under it whether it activates, and that window asks its
// parents before it answers; the answer decides whether the top-level window is
// activated and whether the press arrives.
TEST_F(DisplayTest, APressAsksItsWindowAndItsParentsWhetherToActivate) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PressProc;
  wc.lpszClassName = "PressAsker";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  RegisterClassExA(&wc);
  HWND other = MakeRecorder("Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 500, 100, 300, 200);
  HWND outer = CreateWindowExA(0, "PressAsker", "Outer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  HWND middle = CreateWindowExA(0, "PressAsker", "Middle", WS_CHILD | WS_VISIBLE, 10, 10, 200, 120, outer, nullptr,
                                nullptr, nullptr);
  HWND leaf = CreateWindowExA(0, "PressAsker", "Leaf", WS_CHILD | WS_VISIBLE, 10, 10, 100, 60, middle, nullptr, nullptr,
                              nullptr);
  ASSERT_TRUE(leaf);
  struct Case {
    LRESULT answer;
    bool arrives, activates;
  } cases[] = {
      {0, true, true},
      {MA_ACTIVATEANDEAT, false, true},
      {MA_NOACTIVATE, true, false},
      {MA_NOACTIVATEANDEAT, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    SetActiveWindow(other);
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    gMiddleAnswer = c.answer;
    PressLog().clear();
    Click(CentreOf(leaf));
    ScriptedUser::RunUntilIdle();
    std::vector<std::string> expected = {"Leaf asked", "Middle asked"};
    if (!c.answer) expected.push_back("Outer asked");
    if (c.arrives) expected.push_back("Leaf pressed");
    EXPECT_EQ(PressLog(), expected);
    EXPECT_EQ(GetActiveWindow(), c.activates ? outer : other);
  }
  gMiddleAnswer = 0;
}

// Without a window manager nothing keeps an owned window above its owner but the
// display itself: activating the owner must not bury it.
TEST_F(DisplayTest, AnOwnedWindowStaysAboveItsOwnerOnTheScreen) {
  HWND owner = MakeRecorder("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 400, 300);
  HWND owned = MakeRecorder("Owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, owner, 0, 150, 150, 200, 100);
  HWND other = MakeRecorder("Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 120, 120, 300, 200);
  ASSERT_EQ(GetWindow(owned, GW_OWNER), owner);
  // How many pixels of the screen over the owned window show something else.
  auto buried = [&] {
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    XSync(x, False);
    Surface composed = ComposeWindow(owned);
    XImage* image = XGetImage(x, DefaultRootWindow(x), 150, 150, 200, 100, AllPlanes, ZPixmap);
    if (!image) return -1;
    int differing = 0;
    for (int y = 0; y < 100; ++y)
      for (int i = 0; i < 200; ++i) {
        unsigned long p = XGetPixel(image, i, y);
        differing += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != composed.At(i, y);
      }
    XDestroyImage(image);
    return differing;
  };
  SetActiveWindow(owner);
  EXPECT_EQ(buried(), 0) << "the owner came up over the window it owns";
  // Another window over both covers the owned one too, until the owner comes back.
  SetActiveWindow(other);
  EXPECT_GT(buried(), 0);
  SetActiveWindow(owner);
  EXPECT_EQ(buried(), 0);
  // A window shown again comes up on top, and still under what it owns.
  ShowWindow(owner, SW_HIDE);
  ShowWindow(owner, SW_SHOW);
  EXPECT_EQ(buried(), 0);
}

// A menu bar's titles keep the whole height of their glyphs, descenders included:
// the screen shows as much ink of them as the same text drawn in the face's full
// cell (the marked letters underlined), all of it inside the bar, and the client
// area starts below the bar.
TEST_F(DisplayTest, TheMenuBarHoldsTheWholeHeightOfItsTitles) {
  HWND host = MakeRecorder("Bar host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 60, 60, 400, 200);
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&Display");
  AppendMenuA(bar, MF_STRING, 2, "Gy&rphjq");
  ASSERT_TRUE(SetMenu(host, bar));
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  XSync(x, False);

  // The reference: the titles drawn on white in a memory bitmap of one text line.
  HDC screen = GetDC(nullptr);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(screen, &tm));
  EXPECT_GE(GetSystemMetrics(SM_CYMENU), tm.tmAscent + tm.tmDescent + 2) << "no room for the face's line";
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, tm.tmHeight);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 200, tm.tmHeight};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(memory, RGB(0, 0, 0));
  SetBkMode(memory, TRANSPARENT);
  RECT display{0, 0, 80, tm.tmHeight}, gyrphjq{80, 0, 200, tm.tmHeight};
  DrawTextA(memory, "&Display", -1, &display, DT_LEFT | DT_SINGLELINE);
  DrawTextA(memory, "Gy&rphjq", -1, &gyrphjq, DT_LEFT | DT_SINGLELINE);
  int referenceInk = 0, referenceTop = tm.tmHeight, referenceBottom = -1;
  for (int y = 0; y < tm.tmHeight; ++y)
    for (int i = 0; i < 200; ++i)
      if (GetPixel(memory, i, y) == RGB(0, 0, 0)) {
        ++referenceInk;
        referenceTop = std::min(referenceTop, y);
        referenceBottom = std::max(referenceBottom, y);
      }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  ASSERT_GT(referenceInk, 0);
  ASSERT_GE(referenceBottom - referenceTop, tm.tmAscent) << "the descenders reach below the baseline";

  // The screen over the bar and the rows around it.
  POINT client{0, 0};
  ClientToScreen(host, &client);
  const int barBottom = client.y, barTop = client.y - GetSystemMetrics(SM_CYMENU);
  const int top = barTop - 4, height = GetSystemMetrics(SM_CYMENU) + 8, width = 300;
  XImage* image = XGetImage(x, DefaultRootWindow(x), client.x, top, width, height, AllPlanes, ZPixmap);
  ASSERT_TRUE(image);
  const COLORREF ink = GetSysColor(COLOR_MENUTEXT);
  int shownInk = 0, shownTop = top + height, shownBottom = -1;
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width; ++i) {
      unsigned long p = XGetPixel(image, i, y);
      if (RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != ink) continue;
      ++shownInk;
      shownTop = std::min(shownTop, top + y);
      shownBottom = std::max(shownBottom, top + y);
    }
  XDestroyImage(image);
  EXPECT_EQ(shownInk, referenceInk);
  EXPECT_EQ(shownBottom - shownTop, referenceBottom - referenceTop);
  EXPECT_GT(shownTop, barTop);
  EXPECT_LT(shownBottom, barBottom - 1) << "the lowest row of a descender touches the client area";
}

TEST_F(DisplayTest, RealInputReachesTheControls) {
  HWND form = OpenForm();
  ASSERT_TRUE(form);

  Click(CentreOf(GetDlgItem(form, kButton)));
  EXPECT_EQ(Commands(), std::vector<int>{kButton});

  HWND edit = GetDlgItem(form, kEdit);
  Click(CentreOf(edit));
  EXPECT_EQ(GetFocus(), edit);
  struct Key {
    KeySym sym;
    bool shift;
  } keys[] = {{XK_a, false}, {XK_b, true}, {XK_1, false}, {XK_1, true}, {XK_period, false}, {XK_space, false}};
  for (const Key& k : keys) Press(k.sym, k.shift);
  char text[32] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "aB1!. ");
  Press(XK_BackSpace);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "aB1!.");
  // The caret stands after the fifth character: a line of text colour at x 41.
  const Surface* editImage = GetWindowSurface(edit);
  ASSERT_TRUE(editImage);
  int caret = 0;
  for (int y = 1; y < 17; ++y) caret += editImage->At(41, y) == GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_EQ(caret, 16);

  HWND list = GetDlgItem(form, kList);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
  Click(CentreOf(list), 5);  // one notch down
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 3);
  Click(CentreOf(list), 4);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);

  HWND check = GetDlgItem(form, kCheck);
  Click(CentreOf(check));
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);

  // The combo box drops its list as a window of its own; a click there picks.
  HWND combo = GetDlgItem(form, kCombo);
  Click(CentreOf(combo));
  HWND dropped = FindWindowA("ListBox", nullptr);
  ASSERT_TRUE(dropped) << "no list dropped";
  EXPECT_NE(DisplayWindowOf(dropped), DisplayWindowOf(form));
  RECT shown;
  GetWindowRect(dropped, &shown);
  Click(POINT{shown.left + 20, shown.top + 1 + 16 + 8});  // the second item
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(IsWindow(dropped));
  EXPECT_EQ(GetActiveWindow(), form);

  // The screen shows the typed text: the X window is the composed image again.
  FlushDisplay();
  EXPECT_EQ(PixelsOffOnScreen(form), 0);

  // The close box in the caption: WM_CLOSE, which the dialog turns into IDCANCEL.
  RECT r;
  GetWindowRect(form, &r);
  Click(POINT{r.right - 3 - 10, r.top + 3 + 10});
  EXPECT_FALSE(IsWindow(form));
  EXPECT_EQ(Commands().back(), IDCANCEL);
}

// A drop-down list by the keys alone: Alt+Down opens it; while it is open the
// arrows move the item it lights, drawn lit on the screen, and the field follows;
// Escape, Enter, Tab and Alt+Up close it, keeping that item, and go no further
// (Escape does not cancel the form, Enter presses no button) but for Tab, which
// goes on to the next control.
TEST_F(DisplayTest, ADropDownListOpensByAltDownAndClosesByEscapeEnterOrTab) {
  HWND form = OpenForm();
  ASSERT_TRUE(form);
  HWND combo = GetDlgItem(form, kCombo);
  const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT);
  struct Case {
    const char* how;
    KeySym key;
    bool alt;
    int focus;  // the control with the focus after
  } cases[] = {{"Escape", XK_Escape, false, kCombo},
               {"Enter", XK_Return, false, kCombo},
               {"Tab", XK_Tab, false, IDCANCEL},
               {"Alt+Up", XK_Up, true, kCombo}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    ScriptedUser::RunUntilIdle();
    Press(XK_Down, false, true);
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << "Alt+Down opened nothing";
    HWND dropped = FindWindowA("ListBox", nullptr);
    ASSERT_TRUE(dropped);
    // Down lights the second item: its row (after the list's border) is drawn in
    // the highlight on the screen, the first row is not.
    Press(XK_Down);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    Surface shown = OnScreen(dropped, "dropped-list");
    auto litIn = [&](int row) {
      int count = 0;
      for (int y = 1 + row * 16; y < 1 + (row + 1) * 16; ++y)
        for (int i = 1; i < shown.width - 1; ++i) count += shown.At(i, y) == lit;
      return count;
    };
    EXPECT_EQ(litIn(0), 0);
    EXPECT_GT(litIn(1), (shown.width - 2) * 16 / 2) << "the lit item is not drawn lit";
    char field[16] = {};
    GetWindowTextA(combo, field, sizeof field);
    EXPECT_STREQ(field, "Run");
    Press(c.key, false, c.alt);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << "the list stayed open";
    EXPECT_FALSE(IsWindow(dropped));
    ASSERT_TRUE(IsWindow(form)) << "the key went on to the form";
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), GetDlgItem(form, c.focus));
    EXPECT_TRUE(Commands().empty()) << "a button was pressed";
  }
  DestroyWindow(form);
}

// The ink of text colour in a rectangle of an image, cut to the rows and columns
// that hold any: the shape of the text drawn there, wherever it stands.
std::vector<std::string> InkShape(const Surface& image, RECT area, COLORREF ink) {
  std::vector<std::string> rows;
  for (LONG y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, image.height); ++y) {
    std::string row;
    for (LONG i = std::max<LONG>(area.left, 0); i < std::min<LONG>(area.right, image.width); ++i)
      row += image.At(i, y) == ink ? '#' : '.';
    rows.push_back(row);
  }
  auto blank = [](const std::string& r) { return r.find('#') == std::string::npos; };
  while (!rows.empty() && blank(rows.back())) rows.pop_back();
  while (!rows.empty() && blank(rows.front())) rows.erase(rows.begin());
  size_t first = std::string::npos, last = 0;
  for (const std::string& r : rows)
    if (!blank(r)) {
      first = std::min(first, r.find('#'));
      last = std::max(last, r.rfind('#'));
    }
  for (std::string& r : rows) r = first == std::string::npos ? "" : r.substr(first, last - first + 1);
  return rows;
}

// The shape of text as the layer draws it in black on white.
std::vector<std::string> TextShape(const std::string& text) {
  const int width = 4 + 8 * static_cast<int>(text.size()), height = 20;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, width, height};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(memory, RGB(0, 0, 0));
  SetBkMode(memory, TRANSPARENT);
  TextOutA(memory, 2, 2, text.c_str(), static_cast<int>(text.size()));
  Surface drawn;
  drawn.width = width;
  drawn.height = height;
  drawn.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width; ++i) drawn.At(i, y) = GetPixel(memory, i, y);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return InkShape(drawn, all, RGB(0, 0, 0));
}

// A list longer than its view shows a bar the mouse clicks and drags, the wheel
// scrolls it, and its last row takes a click: the same in each list control.
TEST_F(DisplayTest, ListsScrollByTheirBarAndTheWheel) {
  constexpr int kRows = 64, kRowHeight = 16;
  std::vector<HTREEITEM> treeItems;
  struct Kind {
    const char* cls;
    DWORD style;
    int header;  // pixels above the first row
    std::function<void(HWND)> fill;
    std::function<int(HWND)> top, selected;  // first row in view; selected row (-1: none)
  } kinds[] = {
      {WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL | WS_BORDER, 20,
       [](HWND l) {
         // Two columns wider than the view: a horizontal bar as well.
         for (int c = 0; c < 2; ++c) {
           LVCOLUMNA col{};
           col.mask = LVCF_TEXT | LVCF_WIDTH;
           col.pszText = const_cast<char*>(c == 0 ? "Name" : "Value");
           col.cx = 150;
           SendMessageA(l, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
         }
         for (int i = 0; i < kRows; ++i) {
           std::string text = "Row " + std::to_string(i);
           LVITEMA item{};
           item.mask = LVIF_TEXT;
           item.iItem = i;
           item.pszText = text.data();
           SendMessageA(l, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
         }
       },
       [](HWND l) { return static_cast<int>(SendMessageA(l, LVM_GETTOPINDEX, 0, 0)); },
       [](HWND l) { return static_cast<int>(SendMessageA(l, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }},
      {WC_TREEVIEWA, WS_BORDER, 0,
       [&](HWND t) {
         treeItems.clear();
         for (int i = 0; i < kRows; ++i) {
           std::string text = "Row " + std::to_string(i);
           TVINSERTSTRUCTA ins{};
           ins.hInsertAfter = TVI_LAST;
           ins.item.mask = TVIF_TEXT;
           ins.item.pszText = text.data();
           treeItems.push_back(reinterpret_cast<HTREEITEM>(SendMessageA(t, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins))));
         }
       },
       [&](HWND t) {
         auto item = reinterpret_cast<HTREEITEM>(SendMessageA(t, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
         return static_cast<int>(std::find(treeItems.begin(), treeItems.end(), item) - treeItems.begin());
       },
       [&](HWND t) {
         auto item = reinterpret_cast<HTREEITEM>(SendMessageA(t, TVM_GETNEXTITEM, TVGN_CARET, 0));
         auto at = std::find(treeItems.begin(), treeItems.end(), item);
         return at == treeItems.end() ? -1 : static_cast<int>(at - treeItems.begin());
       }},
      {"LISTBOX", WS_VSCROLL | WS_BORDER, 0,
       [](HWND l) {
         for (int i = 0; i < kRows; ++i)
           SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Row " + std::to_string(i)).c_str()));
       },
       [](HWND l) { return static_cast<int>(SendMessageA(l, LB_GETTOPINDEX, 0, 0)); },
       [](HWND l) { return static_cast<int>(SendMessageA(l, LB_GETCURSEL, 0, 0)); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.cls);
    HWND host = MakeHost();
    HWND list = MakeControl(host, k.cls, k.style, 40, 10, 10, 200, 200);
    k.fill(list);
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    ASSERT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL) << "no bar for 64 rows";
    RECT client;
    GetClientRect(list, &client);
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    const int page = (client.bottom - k.header) / kRowHeight;
    SCROLLINFO si{sizeof si, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    EXPECT_EQ(std::vector<int>({si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos}),
              std::vector<int>({0, kRows - 1, page, 0}));
    // The bar lies right of the client area: arrows at its ends, the track between.
    const int barX = origin.x + client.right + 8;
    const POINT up{barX, origin.y + 8}, down{barX, origin.y + client.bottom - 8};
    const int trackTop = origin.y + 16, trackBottom = origin.y + client.bottom - 16;
    // The thumb as the screen shows it: the rows of the bar's middle where two
    // neighbouring pixels are both face (the trough checks face with light), edges
    // included; {-1, -1} when none.
    auto thumb = [&] {
      FlushDisplay();
      EXPECT_EQ(PixelsOffOnScreen(host), 0);
      Surface image = ComposeWindow(host);
      int first = -1, last = -1;
      for (int y = trackTop; y < trackBottom; ++y) {
        COLORREF a = image.At(barX - 100, y - 100), b = image.At(barX - 99, y - 100);
        if (a == GetSysColor(COLOR_3DFACE) && b == a) {
          if (first < 0) first = y;
          last = y;
        }
      }
      return first < 0 ? std::pair{-1, -1} : std::pair{first - 1, last + 2};
    };
    auto [thumbTop, thumbBottom] = thumb();
    ASSERT_GT(thumbTop, 0) << "no thumb drawn";
    EXPECT_EQ(thumbTop, trackTop);
    const int thumbLength = thumbBottom - thumbTop;
    EXPECT_EQ(thumbLength, std::max(8, (trackBottom - trackTop) * page / kRows));
    // The first row in view as drawn: the shape of its text.
    auto firstRowShows = [&](int row) {
      Surface image = ComposeWindow(host);
      RECT band{origin.x - 100, origin.y - 100 + k.header, origin.x - 100 + 140, origin.y - 100 + k.header + kRowHeight};
      std::vector<std::string> shown = InkShape(image, band, GetSysColor(COLOR_WINDOWTEXT));
      return !shown.empty() && shown == TextShape("Row " + std::to_string(row));
    };
    EXPECT_TRUE(firstRowShows(0));
    EXPECT_FALSE(firstRowShows(1)) << "any text would do";

    Click(down, 5);  // the wheel, one notch down
    EXPECT_EQ(k.top(list), 3);
    Click(down);
    EXPECT_EQ(k.top(list), 4);
    Click(POINT{barX, trackBottom - 2});  // the track below the thumb: a page
    EXPECT_EQ(k.top(list), 4 + page);
    // The thumb dragged to the end of the track shows the last page.
    std::tie(thumbTop, thumbBottom) = thumb();
    XTestFakeMotionEvent(x, -1, barX, (thumbTop + thumbBottom) / 2, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeMotionEvent(x, -1, barX + 30, trackBottom + 40, 0);  // off the bar: the drag holds
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    PumpDisplay(200);
    EXPECT_EQ(k.top(list), kRows - page);
    EXPECT_EQ(thumb(), std::pair(trackBottom - thumbLength, trackBottom));
    EXPECT_TRUE(firstRowShows(kRows - page));
    // The last row takes a click.
    EXPECT_NE(k.selected(list), kRows - 1);
    Click(POINT{origin.x + 20, origin.y + k.header + (page - 1) * kRowHeight + kRowHeight / 2});
    EXPECT_EQ(k.selected(list), kRows - 1);
    EXPECT_EQ(k.top(list), kRows - page);
    Click(up, 4);
    EXPECT_EQ(k.top(list), kRows - page - 3);
    Click(up);
    EXPECT_EQ(k.top(list), kRows - page - 4);
    Click(POINT{barX, trackTop + 2});  // the track above the thumb
    EXPECT_EQ(k.top(list), kRows - 2 * page - 4);
    EXPECT_TRUE(firstRowShows(kRows - 2 * page - 4));

    if (k.cls == std::string(WC_LISTVIEWA)) {
      // Columns past the view: the bar below steps them by a character.
      ASSERT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
      SCROLLINFO across{sizeof across, SIF_ALL};
      ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &across));
      EXPECT_EQ(std::vector<int>({across.nMax, static_cast<int>(across.nPage), across.nPos}),
                std::vector<int>({299, static_cast<int>(client.right), 0}));
      Click(POINT{origin.x + client.right - 8, origin.y + client.bottom + 8});  // its right arrow
      RECT item{LVIR_BOUNDS};
      SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(kRows - 1), reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(item.left, -8);
      ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &across));
      EXPECT_EQ(across.nPos, 8);
    }
    DestroyWindow(host);
  }
}


// A chain of 60 nodes, each under the one before, reaches far past the right edge
// of its tree: a bar below scrolls it sideways, an item chosen by a program (as
// Goto chooses one) is scrolled into view both ways, and the bar's arrows and
// track bring either end into view, where a click takes the item shown.
TEST_F(DisplayTest, AWideTreeScrollsSideways) {
  constexpr int kNodes = 60;
  HWND host = MakeHost();
  HWND tree = MakeControl(host, WC_TREEVIEWA, WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 40, 10, 10,
                          300, 200);
  std::vector<HTREEITEM> chain;
  for (int i = 1; i <= kNodes; ++i) {
    std::string text = "Node " + std::to_string(i);
    TVINSERTSTRUCTA ins{};
    ins.hParent = chain.empty() ? TVI_ROOT : chain.back();
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = text.data();
    chain.push_back(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins))));
    ASSERT_TRUE(chain.back());
  }
  for (HTREEITEM item : chain) SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  auto labelOf = [&](int node) {
    RECT r{};
    std::memcpy(&r, &chain[static_cast<size_t>(node - 1)], sizeof(HTREEITEM));
    EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    return r;
  };
  RECT client;
  GetClientRect(tree, &client);
  POINT origin{0, 0};
  ClientToScreen(tree, &origin);
  // The widest row sets the bar's range; the view is its page.
  const RECT last = labelOf(kNodes);
  ASSERT_GT(last.right, client.right) << "the chain fits its view";
  ASSERT_TRUE(GetWindowLongA(tree, GWL_STYLE) & WS_HSCROLL) << "no bar below a tree wider than its view";
  SCROLLINFO across{sizeof across, SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(tree, SB_HORZ, &across));
  EXPECT_EQ(std::vector<int>({across.nMin, across.nMax, static_cast<int>(across.nPage), across.nPos}),
            std::vector<int>({0, static_cast<int>(last.right) - 1, static_cast<int>(client.right), 0}));
  const int maxPos = across.nMax - static_cast<int>(across.nPage) + 1;

  // The label's text as the screen shows it.
  auto shows = [&](int node) {
    const RECT label = labelOf(node);
    FlushDisplay();
    XSync(x, False);
    EXPECT_EQ(PixelsOffOnScreen(host), 0);
    RECT host_{};
    GetWindowRect(host, &host_);
    const RECT onHost{origin.x - host_.left + label.left, origin.y - host_.top + label.top,
                      origin.x - host_.left + label.right, origin.y - host_.top + label.bottom};
    const bool selected = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) ==
                          reinterpret_cast<LRESULT>(chain[static_cast<size_t>(node - 1)]);
    const COLORREF ink = GetSysColor(selected && GetFocus() == tree ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const std::vector<std::string> shown = InkShape(ComposeWindow(host), onHost, ink);
    return !shown.empty() && shown == TextShape("Node " + std::to_string(node));
  };
  auto inView = [&](int node) {
    const RECT label = labelOf(node);
    return label.left >= 0 && label.right <= client.right && label.top >= 0 && label.bottom <= client.bottom;
  };
  EXPECT_TRUE(shows(1));
  EXPECT_FALSE(inView(28)) << "the 28th is whole in view before any scrolling";

  // Chosen by a program, the 47th comes into view across and down, and shows.
  for (const int node : {47, 60, 2, 30}) {
    SCOPED_TRACE("node " + std::to_string(node));
    ASSERT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(chain[static_cast<size_t>(node - 1)])));
    ScriptedUser::RunUntilIdle();
    EXPECT_TRUE(inView(node));
    EXPECT_TRUE(shows(node));
    ASSERT_TRUE(GetScrollInfo(tree, SB_HORZ, &across));
    EXPECT_EQ(labelOf(1).left, 19 - across.nPos) << "the bar does not say how far the rows are scrolled";
  }

  // The bar below: its left arrow at the left end, the right arrow at the right.
  const int barY = origin.y + client.bottom + 8;
  const POINT leftArrow{origin.x + 8, barY}, rightArrow{origin.x + client.right - 8, barY};
  const int trackLeft = origin.x + 16, trackRight = origin.x + client.right - 16;
  for (int i = 0; i < 200 && across.nPos > 0; ++i) {
    Click(POINT{trackLeft + 2, barY});  // the track left of the thumb: a page back
    ASSERT_TRUE(GetScrollInfo(tree, SB_HORZ, &across));
  }
  EXPECT_EQ(across.nPos, 0);
  EXPECT_EQ(labelOf(1).left, 19);
  Click(rightArrow);
  ASSERT_TRUE(GetScrollInfo(tree, SB_HORZ, &across));
  EXPECT_EQ(across.nPos, 8) << "an arrow steps a character";
  EXPECT_EQ(labelOf(1).left, 19 - 8);
  Click(leftArrow);
  ASSERT_TRUE(GetScrollInfo(tree, SB_HORZ, &across));
  EXPECT_EQ(across.nPos, 0);
  for (int i = 0; i < 200 && across.nPos < maxPos; ++i) {
    Click(POINT{trackRight - 2, barY});  // right of the thumb: a page on
    ASSERT_TRUE(GetScrollInfo(tree, SB_HORZ, &across));
  }
  EXPECT_EQ(across.nPos, maxPos);
  EXPECT_EQ(labelOf(kNodes).right, client.right) << "the widest row ends at the view's edge";

  // The last node, scrolled into view by the person, takes a click on its label.
  ASSERT_TRUE(SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(chain.back())));
  ScriptedUser::RunUntilIdle();
  ASSERT_TRUE(inView(kNodes));
  EXPECT_TRUE(shows(kNodes));
  const RECT label = labelOf(kNodes);
  Click(POINT{origin.x + (label.left + label.right) / 2, origin.y + (label.top + label.bottom) / 2});
  EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), reinterpret_cast<LRESULT>(chain.back()));
  EXPECT_TRUE(shows(kNodes));

  // A closed branch leaves rows that fit: the bar goes and the rows come back.
  SendMessageA(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(chain.front()));
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  EXPECT_FALSE(GetWindowLongA(tree, GWL_STYLE) & WS_HSCROLL);
  EXPECT_EQ(labelOf(1).left, 19);
  EXPECT_TRUE(shows(1));
  DestroyWindow(host);
}

// A single-line box that scrolls (ES_AUTOHSCROLL) keeps its caret in view: a long
// path typed by the person shows its end, Home its start, End its end again, the
// arrows move the text when the caret passes an edge, and a drag of the mouse past
// the left edge selects and scrolls back. Each step is checked by the position of
// the first character and by the characters the screen shows.
TEST_F(DisplayTest, ALongPathTypedInABoxShowsItsEnd) {
  HWND host = MakeHost();
  HWND edit = MakeControl(host, "EDIT", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 41, 10, 10, 200, 20);
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  RECT client;
  GetClientRect(edit, &client);
  const int columns = (client.right - 1) / 8;  // whole characters in view
  const std::string path = "/home/person/projects/the-long-project/workspaces/level-01.tws";
  ASSERT_GT(static_cast<int>(path.size()), columns + 30);
  const int end = static_cast<int>(path.size());
  // The first character in view, from where the box puts character 0.
  auto firstShown = [&] {
    const LRESULT at = SendMessageA(edit, EM_POSFROMCHAR, 0, 0);
    return (1 - static_cast<int>(static_cast<short>(LOWORD(at)))) / 8;
  };
  auto caret = [&] {
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return std::pair<int, int>(static_cast<int>(a), static_cast<int>(b));
  };
  // The characters the screen shows in the box's whole columns, the caret's line
  // left out.
  auto shownText = [&](int first) {
    FlushDisplay();
    XSync(x, False);
    EXPECT_EQ(PixelsOffOnScreen(host), 0);
    Surface image = ComposeWindow(host);
    RECT r{}, h{};
    GetWindowRect(edit, &r);
    GetWindowRect(host, &h);
    POINT origin{0, 0};
    ClientToScreen(edit, &origin);
    const int left = origin.x - h.left + 1, top = origin.y - h.top;
    const auto [a, b] = caret();
    if (a == b) {
      const int at = left + (b - first) * 8;
      for (int y = top; y < top + client.bottom; ++y)
        if (at >= 0 && at < image.width) image.At(at, y) = GetSysColor(COLOR_WINDOW);
    }
    return InkShape(image, RECT{left, top, left + columns * 8, top + client.bottom}, GetSysColor(COLOR_WINDOWTEXT));
  };
  auto typeText = [&](const std::string& text) {
    for (char c : text) {
      const KeySym sym = c == '/' ? XK_slash : c == '-' ? XK_minus : c == '.' ? XK_period : static_cast<KeySym>(c);
      KeyCode code = XKeysymToKeycode(x, sym);
      ASSERT_NE(code, 0) << c;
      XTestFakeKeyEvent(x, code, True, 0);
      XTestFakeKeyEvent(x, code, False, 0);
    }
    XSync(x, False);
    PumpDisplay(300);
  };

  Click(CentreOf(edit));
  ASSERT_EQ(GetFocus(), edit);
  typeText(path);
  char typed[256] = {};
  GetWindowTextA(edit, typed, sizeof typed);
  ASSERT_EQ(std::string(typed), path);

  struct Step {
    const char* what;
    std::function<void()> person;
    int caret;  // where the caret stands after
    int first;  // the first character in view after
  } steps[] = {
      {"typed", [] {}, end, end - columns},
      {"Home", [&] { Press(XK_Home); }, 0, 0},
      {"End", [&] { Press(XK_End); }, end, end - columns},
      {"30 left", [&] { for (int i = 0; i < 30; ++i) Press(XK_Left); }, end - 30, end - 30},
      {"30 right", [&] { for (int i = 0; i < 30; ++i) Press(XK_Right); }, end, end - columns},
      {"Home, then 30 right", [&] { Press(XK_Home); for (int i = 0; i < 30; ++i) Press(XK_Right); }, 30, 30 - columns},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.person();
    EXPECT_EQ(caret(), std::pair(step.caret, step.caret));
    EXPECT_EQ(firstShown(), step.first);
    const std::vector<std::string> shown = shownText(step.first);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown, TextShape(path.substr(static_cast<size_t>(step.first), static_cast<size_t>(columns))));
  }

  // The mouse pressed at the end and dragged past the left edge: each move there
  // selects further back and the text follows, to the path's start.
  Press(XK_End);
  POINT origin{0, 0};
  ClientToScreen(edit, &origin);
  XTestFakeMotionEvent(x, -1, origin.x + client.right - 4, origin.y + 8, 0);
  XTestFakeButtonEvent(x, 1, True, 0);
  XSync(x, False);
  PumpDisplay(100);
  EXPECT_EQ(caret(), std::pair(end, end));
  for (int i = 0; i < 40; ++i) {
    XTestFakeMotionEvent(x, -1, origin.x - 20 - (i % 2), origin.y + 8, 0);
    XSync(x, False);
    PumpDisplay(20);
  }
  XTestFakeButtonEvent(x, 1, False, 0);
  XSync(x, False);
  PumpDisplay(100);
  EXPECT_EQ(caret(), std::pair(0, end)) << "the drag did not select back to the start";
  EXPECT_EQ(firstShown(), 0);
  EXPECT_EQ(GetCapture(), nullptr);

  // New text shows from its start.
  SetWindowTextA(edit, path.c_str());
  EXPECT_EQ(firstShown(), 0);
  DestroyWindow(host);
}

// A group box drawn round controls frames them and nothing more: a click on a
// check box or button inside it is the control's, a click on its bare frame is
// nobody's.
TEST_F(DisplayTest, AClickInsideAGroupBoxReachesTheControlsItFrames) {
  constexpr int kGroup = 20, kFramedCheck = 21, kFramedButton = 22, kInnerGroup = 23;
  DialogTemplate t = BoxAt40x30("Framed", 160, 80);
  // The frame comes first, as in the studio's resources, so it lies above the
  // controls in the sibling order.
  t.items = {dlg::GroupBox("Options", kGroup, 5, 5, 150, 60),
             dlg::GroupBox("Inner", kInnerGroup, 10, 35, 60, 25),
             dlg::AutoCheckBox("Framed", kFramedCheck, 15, 18, 60, 12),
             dlg::PushButton("Change", kFramedButton, 90, 18, 50, 14)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 301, t));
  HWND form = CreateDialogParamA(kModule, MAKEINTRESOURCEA(301), nullptr, FormProc, 0);
  ASSERT_TRUE(form);
  ScriptedUser::RunUntilIdle();
  FlushDisplay();

  HWND group = GetDlgItem(form, kGroup), check = GetDlgItem(form, kFramedCheck);
  // A group box inside another shows its frame over the outer one's inside: its
  // bottom edge is drawn in the shadow colour.
  RECT inner{}, formRect{};
  GetWindowRect(GetDlgItem(form, kInnerGroup), &inner);
  GetWindowRect(form, &formRect);
  const Surface composed = ComposeWindow(form);
  int edge = 0;
  for (LONG i = inner.left + 2; i < inner.right - 2; ++i)
    edge += composed.At(i - formRect.left, inner.bottom - 1 - formRect.top) == GetSysColor(COLOR_BTNSHADOW);
  EXPECT_EQ(edge, inner.right - inner.left - 4) << "the inner frame is hidden";
  EXPECT_EQ(PixelsOffOnScreen(form), 0);

  HWND button = GetDlgItem(form, kFramedButton);
  EXPECT_EQ(WindowFromPoint(CentreOf(check)), check);
  Click(CentreOf(check));
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  Click(CentreOf(button));
  EXPECT_EQ(Commands(), (std::vector<int>{kFramedCheck, kFramedButton}));
  Click(CentreOf(check));
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // The frame's own empty middle belongs to the dialog.
  RECT g;
  GetWindowRect(group, &g);
  POINT bare{(g.left + g.right) / 2, g.bottom - 8};
  EXPECT_EQ(WindowFromPoint(bare), form);
  Click(bare);
  EXPECT_EQ(Commands(), (std::vector<int>{kFramedCheck, kFramedButton, kFramedCheck}));
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  DestroyWindow(form);
}

TEST_F(DisplayTest, TheCaptionMovesAndTheFrameResizes) {
  HWND w = MakeRecorder("Sizable", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 300, 200);
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  Log().clear();
  auto drag = [this](POINT from, POINT to) {
    XTestFakeMotionEvent(x, -1, from.x, from.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeMotionEvent(x, -1, to.x, to.y, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    PumpDisplay(200);
  };
  struct Case {
    POINT from, to;
    RECT want;
  } cases[] = {
      {{200, 110}, {250, 140}, {150, 130, 450, 330}},  // by the caption
      {{448, 328}, {488, 358}, {150, 130, 490, 360}},  // by the bottom right corner
      {{151, 200}, {171, 200}, {170, 130, 490, 360}},  // by the left edge
      {{488, 358}, {200, 200}, {170, 130, 370, 230}},  // too small: the window keeps 200 x 100
  };
  for (const Case& c : cases) {
    drag(c.from, c.to);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
              std::vector<LONG>({c.want.left, c.want.top, c.want.right, c.want.bottom}));
    // The X window follows.
    ::Window root;
    int gx, gy;
    unsigned gw, gh, border, depth;
    FlushDisplay();
    ASSERT_TRUE(XGetGeometry(x, DisplayWindowOf(w), &root, &gx, &gy, &gw, &gh, &border, &depth));
    EXPECT_EQ(std::vector<long>({gx, gy, static_cast<long>(gw), static_cast<long>(gh)}),
              std::vector<long>({c.want.left, c.want.top, c.want.right - c.want.left, c.want.bottom - c.want.top}));
  }
  std::vector<std::string> log = LogOf("Sizable");
  EXPECT_NE(std::find(log.begin(), log.end(), "WM_SIZING"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "WM_MOVE 154,154"), log.end());  // client origin
}

// Finds the top-level X window named title on the private server (another
// connection, so it may run beside the layer's modal loop).
Window FindNamed(Display* x, const char* title) { return FindShownWindow(x, title); }

TEST_F(DisplayTest, AModalMessageBoxWaitsForARealClick) {
  // Where the box puts its Cancel button, learnt from a scripted run of the same box.
  POINT offset{};
  ScriptedUser::Queue(user::Do([&offset](HWND box) {
                        RECT b, c;
                        GetWindowRect(box, &b);
                        GetWindowRect(GetDlgItem(box, IDCANCEL), &c);
                        offset = POINT{(c.left + c.right) / 2 - b.left, (c.top + c.bottom) / 2 - b.top};
                      }),
                      user::Answer(IDOK));
  ASSERT_EQ(MessageBoxA(nullptr, "Go on?", "Waiting", MB_OKCANCEL), IDOK);

  std::atomic<bool> done{false};
  std::string name = server.Name();
  std::thread person([&] {
    Display* own = XOpenDisplay(name.c_str());
    if (!own) return;
    Window box = 0;
    AwaitThat([&] { return done || (box = FindNamed(own, "Waiting")) != 0; });
    if (box) {
      int bx, by;
      Window child;
      XTranslateCoordinates(own, box, DefaultRootWindow(own), 0, 0, &bx, &by, &child);
      XTestFakeMotionEvent(own, -1, bx + offset.x, by + offset.y, 0);
      XTestFakeButtonEvent(own, 1, True, 0);
      XTestFakeButtonEvent(own, 1, False, 0);
      XSync(own, False);
    }
    XCloseDisplay(own);
  });
  int answer = 0;
  try {
    answer = MessageBoxA(nullptr, "Go on?", "Waiting", MB_OKCANCEL);
  } catch (const ScriptError& e) {
    ADD_FAILURE() << e.what();
  }
  done = true;
  person.join();
  EXPECT_EQ(answer, IDCANCEL);
}

// A person at the screen, on a thread of its own with its own connection: a click
// once a window stands at the point, a key once a window has the focus.
void PersonClicks(Display* own, POINT at) { ClickAt(own, at.x, at.y); }
void PersonPresses(Display* own, KeySym sym) { Strike(own, {sym}); }

TEST_F(DisplayTest, MenusOpenAsWindowsAndChooseByMouseOrKeys) {
  // A window at (100, 100) with a menu bar: File holds Open, a separator, Recent
  // (a submenu with Tavern.dlg) and Exit. With the fixed metrics (frame 4, caption
  // 20, bar 20, items 20 high, separators 8) the bar's File item is centred at
  // (130, 134) and its popup opens at (106, 144): Recent at y 173..193, its
  // submenu beside the popup's right edge (260).
  HWND host = MakeRecorder("Menu host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 400, 300);
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), recent = CreatePopupMenu();
  AppendMenuA(recent, MF_STRING, 201, "Tavern.dlg");
  AppendMenuA(file, MF_STRING, 101, "&Open\tCtrl+O");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
  AppendMenuA(file, MF_STRING, 102, "E&xit");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  ASSERT_TRUE(SetMenu(host, bar));
  ScriptedUser::RunUntilIdle();
  FlushDisplay();

  struct Case {
    const char* how;
    std::function<void(Display*)> person;
  } cases[] = {
      {"mouse",
       [](Display* own) {
         const std::vector<Window> before = ShownNow(own);
         PersonClicks(own, POINT{130, 134});
         AwaitNewWindowAt(own, before, 130, 183);
         const std::vector<Window> popup = ShownNow(own);
         XTestFakeMotionEvent(own, -1, 130, 183, 0);  // onto Recent: its submenu opens
         XSync(own, False);
         AwaitNewWindowAt(own, popup, 290, 183);
         PersonClicks(own, POINT{290, 183});
       }},
      {"keys",
       [](Display* own) {
         PersonClicks(own, POINT{130, 134});
         for (KeySym k : {XK_Down, XK_Down, XK_Right, XK_Return}) PersonPresses(own, k);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::string name = server.Name();
    std::thread person([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      c.person(own);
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
    person.join();
    EXPECT_EQ(command, 201u);
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
    ASSERT_FALSE(ScriptedUser::History().empty());
    EXPECT_EQ(ScriptedUser::History().back().kind, ShownBox::Kind::Menu);
    EXPECT_EQ(ScriptedUser::History().back().answer, 201);
  }
}

// A submenu's state carries its item count above the flags; however many items it
// holds, it is drawn as an item with an arrow and opens when the mouse rests on it.
TEST_F(DisplayTest, SubmenusOfAnySizeOpenBesideTheirItem) {
  HWND host = MakeRecorder("Popup host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 400, 300);
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  for (int entries : {1, 8, 15, 16}) {
    SCOPED_TRACE(std::to_string(entries) + " entries");
    // Edit, a separator, then Scripts with its entries: with the fixed metrics
    // (border 1, items 20 high, separators 8) Scripts lies 29..49 below the top.
    HMENU popup = CreatePopupMenu(), scripts = CreatePopupMenu();
    for (int i = 0; i < entries; ++i)
      AppendMenuA(scripts, MF_STRING, static_cast<UINT_PTR>(300 + i), ("Script " + std::to_string(i + 1)).c_str());
    AppendMenuA(popup, MF_STRING, 101, "Edit");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(scripts), "Scripts");
    size_t levels = 0;
    int rowsWithInk = -1, height = 0;
    ScriptedUser::Queue(user::Do([&](HWND) {
      std::vector<HWND> up = MenuWindows();
      if (up.size() != 1) return;
      RECT menu;
      GetWindowRect(up[0], &menu);
      OnScreen(up[0], ("popup-" + std::to_string(entries)).c_str());
      // The person rests the mouse on Scripts, then looks at what opened.
      XTestFakeMotionEvent(x, -1, menu.left + 20, menu.top + 1 + 28 + 10, 0);
      XSync(x, False);
      PumpDisplay(200);
      up = MenuWindows();
      levels = up.size();
      if (levels != 2) return;
      // The submenu is the one beside the menu.
      RECT second;
      GetWindowRect(up[1], &second);
      HWND sub = second.left > menu.left ? up[1] : up[0];
      Surface shown = OnScreen(sub, ("submenu-" + std::to_string(entries)).c_str());
      height = shown.height;
      rowsWithInk = 0;
      for (int row = 0; row < entries; ++row) {
        int ink = 0;
        for (int y = 1 + 20 * row; y < 1 + 20 * (row + 1); ++y)
          for (int i = 1; i < shown.width - 1; ++i) ink += shown.At(i, y) == GetSysColor(COLOR_MENUTEXT);
        rowsWithInk += ink > 10;
      }
      // A click on its last entry chooses it.
      RECT r;
      GetWindowRect(sub, &r);
      XTestFakeMotionEvent(x, -1, r.left + 20, r.top + 1 + 20 * (entries - 1) + 10, 0);
      XTestFakeButtonEvent(x, 1, True, 0);
      XTestFakeButtonEvent(x, 1, False, 0);
      XSync(x, False);
      PumpDisplay(200);
    }));
    BOOL chosen = FALSE;
    try {
      chosen = TrackPopupMenu(popup, TPM_RETURNCMD, 150, 150, 0, host, nullptr);
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(levels, 2u) << "no submenu opened";
    EXPECT_EQ(height, 20 * entries + 2);
    EXPECT_EQ(rowsWithInk, entries);
    EXPECT_EQ(chosen, 300 + entries - 1);
    EXPECT_TRUE(MenuWindows().empty());
    DestroyMenu(popup);
  }
}

// A path with no blank, 300 characters long: three rows of the widest box's text.
std::string LongPath() {
  std::string path = "/home/ann/Studio/Characters";
  while (path.size() < 300) path += "/Walk_Cycle_Take_" + std::to_string(path.size());
  return path.substr(0, 300);
}

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
  return joined;
}

// A message box is wide enough for its caption beside the close box and shows every
// row its text wraps into, a path broken inside itself where it meets the box's
// edge; a text taller than the screen is a list of its rows the wheel scrolls. Its
// first button lies below the text and takes a click at its place on the screen.
TEST_F(DisplayTest, AMessageBoxShowsItsWholeCaptionAndEveryRow) {
  const std::string path = LongPath();
  std::vector<std::string> many;
  for (int i = 1; i <= 120; ++i) many.push_back("Missing: Take_" + std::to_string(i) + ".orb");
  struct Case {
    const char* caption;
    std::string text;
    UINT type;
    std::vector<std::string> rows;  // as a person reads them, 100 characters at most
  } cases[] = {
      {"Total Frame Count", "4", MB_OK, {"4"}},
      {"Delete the selected objects and their files", "Sure?", MB_YESNO, {"Sure?"}},
      {"A", "A text much longer than the caption of its box", MB_OKCANCEL,
       {"A text much longer than the caption of its box"}},
      {"Save Character",
       "The workspace could not be saved.\nThe studio keeps the files of this character in the folder below, and one "
       "of its names is longer than a row of the box.\n" + path,
       MB_OK,
       {"The workspace could not be saved.",
        "The studio keeps the files of this character in the folder below, and one of its names is longer",
        "than a row of the box.", path.substr(0, 100), path.substr(100, 100), path.substr(200)}},
      {"Missing Files", JoinedLines(many), MB_OKCANCEL, many},
  };
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const int first = (c.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    int captionRight = -1, textRight = -1, width = 0;
    RECT boxRect{}, textRect{}, buttonRect{};
    std::string held;  // the text the layer drew
    bool listed = false;
    std::vector<std::vector<std::string>> seen(c.rows.size());  // each row's ink
    ScriptedUser::Queue(user::Do([&](HWND box) {
      Surface shown = OnScreen(box, (std::string("message-box ") + c.caption).c_str());
      width = shown.width;
      // The caption's text ink, left of the close box when there is one (its
      // face, 18 pixels from the frame's right).
      const bool close = (GetWindowLongA(box, GWL_STYLE) & WS_SYSMENU) != 0;
      textRight = width - 3 - (close ? 20 : 4);
      for (int y = 3; y < 23; ++y)
        for (int i = 3; i < textRight; ++i)
          if (shown.At(i, y) == GetSysColor(COLOR_CAPTIONTEXT)) captionRight = std::max(captionRight, i);

      GetWindowRect(box, &boxRect);
      GetWindowRect(GetDlgItem(box, first), &buttonRect);
      auto rowInk = [&](const Surface& image, POINT origin, int right, int row) {
        RECT band{origin.x - boxRect.left, origin.y - boxRect.top + 16 * row, origin.x - boxRect.left + right,
                  origin.y - boxRect.top + 16 * (row + 1)};
        return InkShape(image, band, ink);
      };
      if (HWND text = FindWindowExA(box, nullptr, "Static", nullptr)) {
        std::string buffer(static_cast<size_t>(GetWindowTextLengthA(text)) + 1, '\0');
        buffer.resize(static_cast<size_t>(GetWindowTextA(text, buffer.data(), static_cast<int>(buffer.size()))));
        held = buffer;
        GetWindowRect(text, &textRect);
        for (size_t row = 0; row < seen.size(); ++row)
          seen[row] = rowInk(shown, POINT{textRect.left, textRect.top}, textRect.right - textRect.left,
                             static_cast<int>(row));
      } else if (HWND list = FindWindowExA(box, nullptr, "ListBox", nullptr)) {
        listed = true;
        GetWindowRect(list, &textRect);
        const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
          char item[256] = {};
          SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
          held += (i ? "\n" : "") + std::string(item);
        }
        // A person reads the rows in view and turns the wheel over the list until
        // its last row has shown.
        RECT client;
        GetClientRect(list, &client);
        POINT origin{0, 0};
        ClientToScreen(list, &origin);
        const int inView = client.bottom / 16;
        for (int turn = 0; turn <= count; ++turn) {
          Surface now = OnScreen(box, (std::string("message-box ") + c.caption + " " + std::to_string(turn)).c_str());
          const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
          for (int row = top; row < std::min(top + inView, static_cast<int>(seen.size())); ++row)
            seen[static_cast<size_t>(row)] = rowInk(now, origin, client.right, row - top);
          if (top + inView >= count) break;
          XTestFakeMotionEvent(x, -1, origin.x + client.right / 2, origin.y + client.bottom / 2, 0);
          XTestFakeButtonEvent(x, 5, True, 0);
          XTestFakeButtonEvent(x, 5, False, 0);
          XSync(x, False);
          PumpDisplay(200);
        }
      }
      // The person answers with the first button, where the screen shows it.
      Click(POINT{(buttonRect.left + buttonRect.right) / 2, (buttonRect.top + buttonRect.bottom) / 2});
    }));
    int answer = 0;
    try {
      answer = MessageBoxA(nullptr, c.text.c_str(), c.caption, c.type);
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    // The last character's cell starts 8 pixels a character after the margin.
    const int lastCell = 3 + 4 + 8 * (static_cast<int>(std::strlen(c.caption)) - 1);
    EXPECT_GE(captionRight, lastCell) << "the caption is cut";
    EXPECT_LT(captionRight, textRight);

    // The static control holds the text as given; the list, the rows.
    EXPECT_EQ(held, listed ? JoinedLines(c.rows) : c.text);
    for (size_t row = 0; row < c.rows.size(); ++row)
      EXPECT_TRUE(seen[row] == TextShape(c.rows[row])) << "row " << row << " \"" << c.rows[row] << "\" is not shown";
    EXPECT_GE(buttonRect.top, textRect.bottom) << "the button covers the text";
    EXPECT_GE(boxRect.left, 0);
    EXPECT_GE(boxRect.top, 0);
    EXPECT_LE(boxRect.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(boxRect.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(answer, first) << "the click on the button did not answer";
  }
}

// After Tab, the control that has the keyboard focus shows it: a dotted mark on a
// button, round a check box's label and a list's caret row, the caret in an edit.
TEST_F(DisplayTest, TheFocusedControlShowsItsMark) {
  HWND form = OpenForm();
  ASSERT_TRUE(form);
  SetFocus(GetDlgItem(form, IDCANCEL));
  struct Case {
    int id;
    const char* name;
    int atLeast;  // pixels that change when the control takes the focus
  } cases[] = {{kButton, "button", 40}, {kEdit, "edit", 14}, {kList, "list", 40}, {kCheck, "check box", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = GetDlgItem(form, c.id);
    RECT r;
    GetWindowRect(control, &r);
    RECT f;
    GetWindowRect(form, &f);
    auto image = [&](const char* name) {
      Surface whole = OnScreen(form, name);
      std::vector<COLORREF> part;
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG i = r.left; i < r.right; ++i) part.push_back(whole.At(i - f.left, y - f.top));
      return part;
    };
    std::vector<COLORREF> before = image("focus-before");
    for (int k = 0; k < 8 && GetFocus() != control; ++k) Press(XK_Tab);
    ASSERT_EQ(GetFocus(), control);
    std::vector<COLORREF> after = image((std::string("focus-") + c.name).c_str());
    int changed = 0;
    for (size_t k = 0; k < before.size(); ++k) changed += before[k] != after[k];
    EXPECT_GE(changed, c.atLeast);
    if (c.id == kButton) {
      // The mark is dotted: every other pixel of a line 4 inside the button's top.
      const int width = r.right - r.left;
      int dots = 0;
      for (int i = 4; i < width - 4; ++i) dots += after[static_cast<size_t>(4 * width + i)] != GetSysColor(COLOR_3DFACE);
      EXPECT_GE(dots, (width - 8) / 2 - 1);
      EXPECT_LE(dots, (width - 8) / 2 + 1);
    }
    SetFocus(GetDlgItem(form, IDCANCEL));
  }
}

// A box shows the letters its labels mark underlined (a button, check boxes, a
// label), two rows below the baseline under the marked letter alone; a ticked
// check box shows a tick, three pixels thick, in the 7 x 7 square inside its box,
// a half-ticked one the same tick in the shadow colour, an unticked one none.
TEST_F(DisplayTest, MarkedLettersAreUnderlinedAndTickedBoxesShowATick) {
  constexpr int kClose = 20, kTicked = 21, kPlain = 22, kName = 23, kHalf = 24;
  DialogTemplate t = BoxAt40x30("Marks", 160, 100);
  t.items = {dlg::PushButton("&Close", kClose, 5, 5, 50, 14), dlg::AutoCheckBox("&Ticked", kTicked, 5, 25, 60, 12),
             dlg::AutoCheckBox("&Plain", kPlain, 5, 40, 60, 12), dlg::LText("&Name:", kName, 5, 55, 60, 10),
             dlg::Control("&Half", kHalf, "Button", BS_AUTO3STATE | WS_TABSTOP, 5, 70, 60, 12)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 301, t));
  HWND box = CreateDialogParamA(kModule, MAKEINTRESOURCEA(301), nullptr, ModalFormProc, 0);
  ASSERT_TRUE(box);
  CheckDlgButton(box, kTicked, BST_CHECKED);
  CheckDlgButton(box, kHalf, BST_INDETERMINATE);
  Surface shown = OnScreen(box, "marks");
  RECT frame;
  GetWindowRect(box, &frame);
  auto at = [&](int id, int i, int j) {
    RECT r;
    GetWindowRect(GetDlgItem(box, id), &r);
    return shown.At(r.left - frame.left + i, r.top - frame.top + j);
  };

  // Where each label's text cell starts in its control: the button's "Close" is
  // centred in 100 x 28 (from 30, 6), a check box's label starts 17 in and is
  // centred in 24 rows, the label's text starts at its corner.
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  struct Underline {
    const char* what;
    int id, left, top;
    COLORREF ink;
  } underlines[] = {{"button", kClose, 30, 6, GetSysColor(COLOR_BTNTEXT)},
                    {"ticked check box", kTicked, 17, 4, GetSysColor(COLOR_BTNTEXT)},
                    {"plain check box", kPlain, 17, 4, GetSysColor(COLOR_BTNTEXT)},
                    {"label", kName, 0, 0, GetSysColor(COLOR_WINDOWTEXT)}};
  for (const Underline& u : underlines) {
    SCOPED_TRACE(u.what);
    for (int col = 0; col < 7; ++col) EXPECT_EQ(at(u.id, u.left + col, u.top + 14), u.ink) << "column " << col;
    for (int col = 8; col < 8 + 7; ++col) EXPECT_EQ(at(u.id, u.left + col, u.top + 14), face) << "column " << col;
  }

  // The box is 13 x 13 from the control's left, its top 5 down; the tick's column
  // k covers three rows from kTop[k] of the square 3 in from the box's corner.
  static const int kTop[7] = {2, 3, 4, 3, 2, 1, 0};
  const COLORREF paper = GetSysColor(COLOR_WINDOW);
  struct Tick {
    const char* what;
    int id;
    COLORREF ink;  // the tick's colour; paper: no tick
  } ticks[] = {{"ticked", kTicked, GetSysColor(COLOR_WINDOWTEXT)},
               {"half ticked", kHalf, GetSysColor(COLOR_BTNSHADOW)},
               {"plain", kPlain, paper}};
  for (const Tick& tick : ticks) {
    SCOPED_TRACE(tick.what);
    int inked = 0, blank = 0;
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 7; ++j) {
        const bool on = j >= kTop[i] && j < kTop[i] + 3;
        const COLORREF p = at(tick.id, 3 + i, 5 + 3 + j);
        if (on) inked += p == tick.ink;
        else blank += p == paper;
      }
    EXPECT_EQ(inked, 21) << "the tick's pixels";
    EXPECT_EQ(blank, 28) << "the square round the tick is filled";
  }
  DestroyWindow(box);
}

// A modal dialog that opened a box over the main window shows active again when
// the box closes: the box's owner stays disabled by the dialog, which takes over.
TEST_F(DisplayTest, TheDialogIsActiveAgainWhenTheBoxItOpenedCloses) {
  HWND main = MakeRecorder("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 60, 60, 700, 500);
  ScriptedUser::RunUntilIdle();
  struct Case {
    const char* box;  // its caption
    std::function<void()> open;
  } cases[] = {
      {"Unsaved", [&] { MessageBoxA(main, "Keep the changes?", "Unsaved", MB_OKCANCEL); }},
      {"Color",
       [&] {
         COLORREF custom[16] = {};
         CHOOSECOLORA cc{};
         cc.lStructSize = sizeof cc;
         cc.hwndOwner = main;
         cc.lpCustColors = custom;
         ChooseColorA(&cc);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    COLORREF caption = 0;
    HWND active = nullptr, dialog = nullptr;
    auto clickCancel = user::Do([&](HWND) {
      HWND box = FindWindowA(nullptr, c.box);
      if (!box) return;
      OnScreen(box, "the-box");
      RECT r;
      GetWindowRect(GetDlgItem(box, IDCANCEL), &r);
      Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    });
    ScriptedUser::Queue(user::Do([&](HWND d) {
      dialog = d;
      ScriptedUser::Queue(clickCancel);
      c.open();
      active = GetActiveWindow();
      Surface shown = OnScreen(d, "dialog-after-box");
      caption = shown.At(shown.width / 2, 3 + 10);
      EndDialog(d, IDCANCEL);
    }));
    DialogBoxParamA(kModule, MAKEINTRESOURCEA(300), main, ModalFormProc, 0);
    EXPECT_EQ(active, dialog);
    EXPECT_EQ(caption, GetSysColor(COLOR_ACTIVECAPTION));
  }
}

// The place of an X window among the root's children, bottom first; -1 when it is
// not one of them.
int StackPlace(Display* x, Window xid) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  int place = -1;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return -1;
  for (unsigned i = 0; i < count; ++i)
    if (children[i] == xid) place = static_cast<int>(i);
  if (children) XFree(children);
  return place;
}

// While a modal box is up, a click on any other window of the program leaves the
// box in front and active: on the box's disabled owner, on a window that owner
// also owns and that stays enabled (as the studio's render window does), and on a
// window of its own. The click reaches none of them, and the box's buttons show.
TEST_F(DisplayTest, AClickOnAnotherWindowLeavesTheModalBoxInFront) {
  HWND main = MakeRecorder("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 20, 20, 900, 700);
  HWND tool = MakeRecorder("Tool", WS_OVERLAPPEDWINDOW | WS_VISIBLE, main, 0, 40, 300, 320, 300);
  HWND apart = MakeRecorder("Apart", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 960, 100, 280, 300);
  SetActiveWindow(main);
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  const struct {
    const char* what;
    const char* name;
    HWND target;
    POINT at;  // in its client area, away from the box
  } cases[] = {{"the box's owner", "Main", main, POINT{500, 120}},
               {"a window the owner owns", "Tool", tool, POINT{200, 450}},
               {"a window of its own", "Apart", apart, POINT{1100, 250}}};
  int answered = 0;
  ScriptedUser::Queue(user::Do([&](HWND box) {
    FlushDisplay();
    RECT boxRect{}, ok{};
    GetWindowRect(box, &boxRect);
    GetWindowRect(GetDlgItem(box, IDOK), &ok);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_FALSE(PtInRect(&boxRect, c.at)) << "the case's point lies on the box";
      int inX = 0, inY = 0;
      Window under = 0;
      XTranslateCoordinates(x, DefaultRootWindow(x), DefaultRootWindow(x), c.at.x, c.at.y, &inX, &inY, &under);
      ASSERT_EQ(under, DisplayWindowOf(c.target)) << "the case's point lies on another window";
      Log().clear();
      Click(c.at);
      Click(c.at);
      FlushDisplay();
      XSync(x, False);
      EXPECT_EQ(GetActiveWindow(), box);
      for (const std::string& entry : LogOf(c.name))
        EXPECT_TRUE(entry != "WM_ACTIVATE" && entry != "WM_SETFOCUS") << "the window took the click: " << entry;
      // The box stays above the window on the screen, its OK button whole.
      EXPECT_GT(StackPlace(x, DisplayWindowOf(box)), StackPlace(x, DisplayWindowOf(c.target)));
      Surface composed = ComposeWindow(box);
      XImage* image = XGetImage(x, DefaultRootWindow(x), ok.left, ok.top, static_cast<unsigned>(ok.right - ok.left),
                                static_cast<unsigned>(ok.bottom - ok.top), AllPlanes, ZPixmap);
      ASSERT_TRUE(image);
      int differing = 0;
      for (int y = 0; y < ok.bottom - ok.top; ++y)
        for (int i = 0; i < ok.right - ok.left; ++i) {
          unsigned long p = XGetPixel(image, i, y);
          differing += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) !=
                       composed.At(ok.left - boxRect.left + i, ok.top - boxRect.top + y);
        }
      XDestroyImage(image);
      EXPECT_EQ(differing, 0) << "the OK button is covered";
      ++answered;
    }
  }), user::Answer(IDOK));
  EXPECT_EQ(MessageBoxA(main, "Keep the changes?", "Unsaved", MB_OKCANCEL), IDOK);
  EXPECT_EQ(answered, 3);
  EXPECT_EQ(GetActiveWindow(), main);
  // With the box gone the same click reaches the window again.
  Click(cases[1].at);
  EXPECT_EQ(GetActiveWindow(), tool);
}

// A box opened from a modeless window but owned by the main window (as a
// program's boxes are) gives the activation back to that window when it closes:
// at once when the window stayed enabled, or when its caller enables it again
// after the box, as a program that disables its modeless windows meanwhile does.
TEST_F(DisplayTest, TheModelessWindowABoxWasOpenedFromIsActiveAgain) {
  HWND main = MakeRecorder("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 20, 20, 900, 700);
  HWND form = CreateDialogParamA(kModule, MAKEINTRESOURCEA(300), main, FormProc, 0);
  ASSERT_TRUE(form);
  ASSERT_EQ(GetWindow(form, GW_OWNER), main);
  auto message = [&] { MessageBoxA(main, "Keep the changes?", "Unsaved", MB_OKCANCEL); };
  auto colour = [&] {
    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = main;
    cc.lpCustColors = custom;
    ChooseColorA(&cc);
  };
  const struct {
    const char* box;  // its caption
    std::function<void()> open;
    bool disabled;  // the caller disables the modeless window while the box is up
  } cases[] = {{"Unsaved", message, false}, {"Unsaved", message, true}, {"Color", colour, false},
               {"Color", colour, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box) + (c.disabled ? ", the window disabled meanwhile" : ""));
    SetActiveWindow(form);
    ScriptedUser::RunUntilIdle();
    ASSERT_EQ(GetActiveWindow(), form);
    bool shown = false;
    ScriptedUser::Queue(user::Do([&](HWND) {
      HWND box = FindWindowA(nullptr, c.box);
      if (!box) return;
      shown = true;
      FlushDisplay();
      Click(CentreOf(GetDlgItem(box, IDCANCEL)));
    }));
    if (c.disabled) EnableWindow(form, FALSE);
    c.open();
    EXPECT_TRUE(shown);
    EXPECT_EQ(GetActiveWindow(), c.disabled ? main : form);
    if (c.disabled) EnableWindow(form, TRUE);
    EXPECT_EQ(GetActiveWindow(), form);
    Surface drawn = OnScreen(form, "modeless-after-box");
    EXPECT_EQ(drawn.At(drawn.width / 2, 3 + 10), GetSysColor(COLOR_ACTIVECAPTION));
  }
  // Something else activated before the window is enabled again keeps the activation.
  HWND other = MakeRecorder("Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 960, 100, 280, 300);
  SetActiveWindow(form);
  ScriptedUser::Queue(user::Answer(IDCANCEL));
  EnableWindow(form, FALSE);
  message();
  SetActiveWindow(other);
  EnableWindow(form, TRUE);
  EXPECT_EQ(GetActiveWindow(), other);
  DestroyWindow(form);
}

// Reads the CLIPBOARD selection through another connection as UTF-8, while the
// layer answers (PumpDisplay); empty when nobody answered within five seconds.
std::string ReadClipboard(Display* x) {
  Window own = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(x, "CLIPBOARD", False), utf8 = XInternAtom(x, "UTF8_STRING", False);
  Atom into = XInternAtom(x, "TEST_PASTE", False);
  XConvertSelection(x, clipboard, utf8, into, own, CurrentTime);
  XSync(x, False);
  std::string text;
  for (int i = 0; i < 100; ++i) {
    PumpDisplay(50);
    XEvent e;
    if (!XCheckTypedWindowEvent(x, own, SelectionNotify, &e)) continue;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (e.xselection.property &&
        XGetWindowProperty(x, own, into, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data)
      text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    break;
  }
  XDestroyWindow(x, own);
  return text;
}

TEST_F(DisplayTest, TheClipboardIsTheDisplays) {
  HWND form = OpenForm();
  HWND edit = GetDlgItem(form, kEdit);
  // Copy in the layer, read by another program as UTF-8 ("\xE9" is e acute).
  SetWindowTextA(edit, "Caf\xE9 au lait");
  SendMessageA(edit, EM_SETSEL, 0, 4);
  SendMessageA(edit, WM_COPY, 0, 0);
  EXPECT_EQ(ReadClipboard(x), "Caf\xC3\xA9");

  // Another program owns the clipboard: paste brings its text in as Latin-1;
  // characters beyond Latin-1 become '?'.
  std::atomic<bool> owning{false}, done{false};
  std::string name = server.Name();
  std::thread other([&] {
    Display* own = XOpenDisplay(name.c_str());
    if (!own) return;
    Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(own, "CLIPBOARD", False), utf8 = XInternAtom(own, "UTF8_STRING", False);
    XSetSelectionOwner(own, clipboard, w, CurrentTime);
    XSync(own, False);
    owning = true;
    const std::string offered = "\xC3\xBC \xE2\x82\xAC";  // u umlaut, euro sign
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      XEvent e;
      if (!XCheckTypedWindowEvent(own, w, SelectionRequest, &e)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.property = r.target == utf8 ? r.property : 0;
      reply.xselection.time = r.time;
      if (r.target == utf8)
        XChangeProperty(own, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
      XSendEvent(own, r.requestor, False, 0, &reply);
      XSync(own, False);
    }
    XCloseDisplay(own);
  });
  AwaitThat([&] { return owning.load(); });
  EXPECT_TRUE(owning);
  SetWindowTextA(edit, "");
  SendMessageA(edit, WM_PASTE, 0, 0);
  done = true;
  other.join();
  char text[32] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "\xFC ?");
}

int CALLBACK StartIn(HWND browser, UINT msg, LPARAM, LPARAM folder) {
  if (msg == BFFM_INITIALIZED) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, folder);
  return 0;
}

TEST_F(DisplayTest, CommonDialogsAreAnsweredAtTheScreen) {
  char folderName[] = "/tmp/trv-dialogs-XXXXXX";
  ASSERT_TRUE(mkdtemp(folderName));
  const std::string folder = folderName;
  for (const char* file : {"/a.dlg", "/b.txt"}) std::fclose(std::fopen((folder + file).c_str(), "w"));
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  HWND owner = MakeRecorder("Owner");
  char cwdBuffer[4096];
  const std::string cwd = getcwd(cwdBuffer, sizeof cwdBuffer) ? cwdBuffer : "";

  // A file box over owner in the folder, proposing the name given; the path
  // chosen, or "cancelled".
  const auto fileBox = [&](bool save, const char* proposed, const char* title) {
    char file[512] = "";
    std::snprintf(file, sizeof file, "%s", proposed);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "Conversations\0*.dlg\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title;
    const BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    return chosen ? std::string(file) : std::string("cancelled");
  };
  struct Case {
    const char* caption;                       // the window the person waits for
    std::vector<KeySym> keys;                  // what the person types there
    std::function<std::string()> run;          // the call; what it answered
    std::string want;
    POINT click{-1, -1};                       // clicked first, relative to the window
  } cases[] = {
      {"Open Conversation",
       {XK_a, XK_period, XK_d, XK_l, XK_g, XK_Return},
       [&] { return fileBox(false, "", "Open Conversation"); },
       folder + "/a.dlg"},
      {"Browse for Folder",
       {XK_Down, XK_Down, XK_Return},  // past "[..]" onto "[sub]"
       [&] {
         BROWSEINFOA bi{};
         bi.hwndOwner = owner;
         bi.lpszTitle = "Where to?";
         bi.lpfn = StartIn;
         bi.lParam = reinterpret_cast<LPARAM>(folder.c_str());
         PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&bi);
         char path[MAX_PATH] = "";
         if (!list) return std::string("cancelled");
         SHGetPathFromIDListA(list, path);
         ILFree(list);
         return std::string(path);
       },
       folder + "/sub"},
      {"Color",
       {XK_2, XK_0, XK_0, XK_Tab, XK_9, XK_Return},
       [&] {
         COLORREF custom[16] = {};
         CHOOSECOLORA cc{};
         cc.lStructSize = sizeof cc;
         cc.hwndOwner = owner;
         cc.rgbResult = RGB(1, 2, 3);
         cc.lpCustColors = custom;
         if (!ChooseColorA(&cc)) return std::string("cancelled");
         return std::to_string(GetRValue(cc.rgbResult)) + "," + std::to_string(GetGValue(cc.rgbResult)) + "," +
                std::to_string(GetBValue(cc.rgbResult));
       },
       "200,9,3"},
      {"Color", {XK_Escape}, [&] {
         COLORREF custom[16] = {};
         CHOOSECOLORA cc{};
         cc.lStructSize = sizeof cc;
         cc.lpCustColors = custom;
         return ChooseColorA(&cc) ? std::string("chosen") : std::string("cancelled");
       },
       "cancelled"},
      // The name proposed is selected in its field: what the person types replaces it.
      {"Save Conversation",
       {XK_t, XK_a, XK_l, XK_k, XK_period, XK_d, XK_l, XK_g, XK_Return},
       [&] { return fileBox(true, "Dialog1.DLG", "Save Conversation"); },
       folder + "/talk.dlg"},
      {"Print", {XK_Return}, [] {
         PRINTDLGA pd{};
         pd.lStructSize = sizeof pd;
         if (!PrintDlgA(&pd)) return std::string("cancelled");
         return ScriptedUser::History().back().fileName;
       },
       cwd + "/print.pdf"},
      // Landscape's box is at (180, 16) + half its 160 x 20 size in the client area,
      // which starts at (3, 23) inside the dialog's frame and caption.
      {"Print Setup", {XK_Return}, [] {
         PRINTDLGA pd{};
         pd.lStructSize = sizeof pd;
         pd.Flags = PD_PRINTSETUP;
         if (!PrintDlgA(&pd)) return std::string("cancelled");
         return std::to_string(CurrentPrinterSetup().paper) + "," + std::to_string(CurrentPrinterSetup().orientation);
       },
       std::to_string(DMPAPER_A4) + "," + std::to_string(DMORIENT_LANDSCAPE), POINT{263, 49}},
  };
  const PrinterSetup savedSetup = CurrentPrinterSetup();
  CurrentPrinterSetup() = PrinterSetup{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::string name = server.Name();
    std::thread person([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      const Window shown = AwaitShownWindow(own, c.caption);
      if (shown && c.click.x >= 0) {
        int x, y;
        Window child;
        XTranslateCoordinates(own, shown, DefaultRootWindow(own), 0, 0, &x, &y, &child);
        PersonClicks(own, POINT{x + c.click.x, y + c.click.y});
      }
      for (KeySym k : c.keys) PersonPresses(own, k);
      XCloseDisplay(own);
    });
    std::string got;
    try {
      got = c.run();
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    person.join();
    EXPECT_EQ(got, c.want);
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
  CurrentPrinterSetup() = savedSetup;
  for (const char* file : {"/a.dlg", "/b.txt"}) std::remove((folder + file).c_str());
  rmdir((folder + "/sub").c_str());
  rmdir(folder.c_str());
}

// A name the person types in the file box is chosen whole, however long: at a
// length the panel once read and one past it, the box gives back the folder and
// the name as typed, not a name one character short.
TEST_F(DisplayTest, AFileNameTypedAtTheScreenIsChosenWhole) {
  char folderName[] = "/tmp/trv-long-name-XXXXXX";
  ASSERT_TRUE(mkdtemp(folderName));
  const std::string folder = folderName;
  std::string folders;
  for (int i = 0; i < 5; ++i) {
    folders += std::string(200, 'd') + "/";
    ASSERT_EQ(mkdir((folder + "/" + folders).c_str(), 0755), 0);
  }
  HWND owner = MakeRecorder("Owner");
  for (size_t length : {size_t(1023), size_t(1024)}) {
    SCOPED_TRACE(length);
    const std::string typed = folders + std::string(length - folders.size() - 4, 'n') + ".dlg";
    ASSERT_EQ(typed.size(), length);
    std::string name = server.Name();
    std::thread person([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      AwaitShownWindow(own, "Save Conversation");
      AwaitFocus(own);
      for (char c : typed) {
        const KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : static_cast<KeySym>(c);
        const KeyCode code = XKeysymToKeycode(own, sym);
        XTestFakeKeyEvent(own, code, True, 0);
        XTestFakeKeyEvent(own, code, False, 0);
      }
      XSync(own, False);
      PersonPresses(own, XK_Return);
      XCloseDisplay(own);
    });
    std::string got;
    try {
      std::vector<char> file(4096, '\0');
      OPENFILENAMEA ofn{};
      ofn.lStructSize = sizeof ofn;
      ofn.hwndOwner = owner;
      ofn.lpstrFilter = "Conversations\0*.dlg\0";
      ofn.lpstrFile = file.data();
      ofn.nMaxFile = static_cast<DWORD>(file.size());
      ofn.lpstrInitialDir = folder.c_str();
      ofn.lpstrTitle = "Save Conversation";
      got = GetSaveFileNameA(&ofn) ? std::string(file.data()) : std::string("cancelled");
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    person.join();
    EXPECT_EQ(got, folder + "/" + typed);
  }
  std::system(("rm -rf '" + folder + "'").c_str());
}

// The file box offers its filter's entries as "Files of type": the list shows what
// the chosen entry's wildcards match, every one of them; the caller's filter index
// chooses at first, the mouse after.
TEST_F(DisplayTest, TheFileBoxListsTheFilesOfTheChosenType) {
  char folderName[] = "/tmp/trv-types-XXXXXX";
  ASSERT_TRUE(mkdtemp(folderName));
  const std::string folder = folderName;
  for (const char* file : {"/Walk.psa", "/Dude.psk", "/notes.txt"}) std::fclose(std::fopen((folder + file).c_str(), "w"));
  // Names holding '\' are never offered: chosen, they would name other entries.
  std::fclose(std::fopen((folder + "/..\\Planted.psa").c_str(), "w"));
  ASSERT_EQ(mkdir((folder + "/x\\..\\..").c_str(), 0700), 0);
  static const char kFilter[] =
      "Unreal PSA Animation File (*.psa)\0*.psa\0Unreal PSK Skeleton File (*.psk)\0*.psk\0"
      "Unreal files (*.psa;*.psk)\0*.psa;*.psk\0";
  constexpr int kList = 1120, kType = 1136;
  struct Case {
    DWORD index;  // the caller's nFilterIndex
    int clicked;  // the entry the person then chooses with the mouse; -1 none
    std::string type;
    std::vector<std::string> listed;
    bool open;  // the person opens the second entry listed, else cancels
  } cases[] = {
      {1, -1, "Unreal PSA Animation File (*.psa)", {"[..]", "Walk.psa"}, false},
      {1, 1, "Unreal PSK Skeleton File (*.psk)", {"[..]", "Dude.psk"}, true},
      {0, 2, "Unreal files (*.psa;*.psk)", {"[..]", "Dude.psk", "Walk.psa"}, false},
      {2, -1, "Unreal PSK Skeleton File (*.psk)", {"[..]", "Dude.psk"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + (c.clicked >= 0 ? " chosen with the mouse" : " given"));
    std::string type;
    std::vector<std::string> listed;
    ScriptedUser::Queue(user::Do([&](HWND dialog) {
      FlushDisplay();
      HWND combo = GetDlgItem(dialog, kType);
      if (c.clicked >= 0) {
        Click(CentreOf(combo));
        HWND dropped = FindWindowA("ListBox", nullptr);
        ASSERT_TRUE(dropped) << "no list of types dropped";
        RECT r;
        GetWindowRect(dropped, &r);
        Click(POINT{r.left + 20, r.top + 1 + 16 * c.clicked + 8});
      }
      char text[128] = {};
      GetWindowTextA(combo, text, sizeof text);
      type = text;
      HWND list = GetDlgItem(dialog, kList);
      for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        listed.push_back(text);
      }
      // The screen shows the list: its last entry's text in its row.
      FlushDisplay();
      EXPECT_EQ(PixelsOffOnScreen(dialog), 0);
      RECT box;
      GetWindowRect(dialog, &box);
      POINT row{0, 16 * (static_cast<int>(listed.size()) - 1)};
      ClientToScreen(list, &row);
      RECT band{row.x - box.left, row.y - box.top, row.x - box.left + 200, row.y - box.top + 16};
      std::vector<std::string> shown = InkShape(ComposeWindow(dialog), band, GetSysColor(COLOR_WINDOWTEXT));
      EXPECT_FALSE(shown.empty());
      EXPECT_EQ(shown, TextShape(listed.back()));
      if (c.open) {  // a double click on the second entry
        POINT second{20, 16 + 8};
        ClientToScreen(list, &second);
        XTestFakeMotionEvent(x, -1, second.x, second.y, 0);
        for (Bool down : {True, False, True, False}) XTestFakeButtonEvent(x, 1, down, 0);
        XSync(x, False);
        PumpDisplay(200);
      }
    }));
    if (!c.open) ScriptedUser::Queue(user::Cancel());
    char file[512] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = c.index;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = "Import PSK/PSA File";
    BOOL opened = FALSE;
    try {
      opened = GetOpenFileNameA(&ofn);
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(opened, c.open ? TRUE : FALSE);
    if (c.open) EXPECT_EQ(std::string(file), folder + "/" + c.listed[1]);
  }
  EXPECT_NE(win32::DebugOutput().find("x\\..\\..\" is left out of the folder's listing"), std::string::npos);
  for (const char* file : {"/Walk.psa", "/Dude.psk", "/notes.txt", "/..\\Planted.psa"})
    std::remove((folder + file).c_str());
  rmdir((folder + "/x\\..\\..").c_str());
  rmdir(folder.c_str());
}

// An open box for several files (Batch Import's "Import Files") takes them as a
// person chooses them: a click, then Ctrl with a click adding or taking away one,
// Shift with a click a range, the keys alone (Shift with the arrows), or the
// quoted list typed into the name field. While they are chosen the list shows them
// highlighted and the name field shows them as that list; Enter gives back the
// folder and each name.
TEST_F(DisplayTest, TheBoxForSeveralFilesTakesThemByCtrlShiftTheKeysOrATypedList) {
  char folderName[] = "/tmp/trv-many-XXXXXX";
  ASSERT_TRUE(mkdtemp(folderName));
  const std::string folder = folderName;
  for (const char* file : {"/a.lip", "/b.lip", "/c.lip", "/notes.txt"}) std::fclose(std::fopen((folder + file).c_str(), "w"));
  constexpr int kFiles = 1120, kName = 1152;
  // The list's rows: "[..]", then a.lip, b.lip and c.lip, 16 pixels each.
  const auto rowPoint = [](HWND list, int row) {
    POINT at{20, 16 * row + 8};
    ClientToScreen(list, &at);
    return at;
  };
  const auto clickWith = [this](POINT at, KeySym held) {
    const KeyCode code = held ? XKeysymToKeycode(x, held) : 0;
    if (code) XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeMotionEvent(x, -1, at.x, at.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    if (code) XTestFakeKeyEvent(x, code, False, 0);
    XSync(x, False);
    PumpDisplay(200);
  };
  const auto typeText = [this](const std::string& text) {
    for (char c : text) {
      const bool quote = c == '"';
      Press(quote ? XK_quotedbl : c == '.' ? XK_period : c == ' ' ? XK_space : static_cast<KeySym>(c), quote);
    }
  };
  // The open box of the lip-sync files in the folder, for several files or one.
  const auto openBox = [&folder](std::vector<char>& file, bool many) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Lip-sync text (*.lip)\0*.lip\0";
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = many ? "Import Files" : "Import File";
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | (many ? OFN_ALLOWMULTISELECT : 0);
    return GetOpenFileNameA(&ofn);
  };
  struct Case {
    const char* what;
    std::function<void(HWND dialog, HWND list)> choose;
    std::vector<int> highlighted;  // the list's rows shown chosen
    std::string shown;             // the name field
    std::vector<std::string> names;
  } cases[] = {
      {"a click, then Ctrl with a click",
       [&](HWND, HWND list) {
         clickWith(rowPoint(list, 1), 0);
         clickWith(rowPoint(list, 3), XK_Control_L);
       },
       {1, 3}, "\"a.lip\" \"c.lip\"", {"a.lip", "c.lip"}},
      {"a click, then Shift with a click, then Ctrl with a click on the middle one",
       [&](HWND, HWND list) {
         clickWith(rowPoint(list, 1), 0);
         clickWith(rowPoint(list, 3), XK_Shift_L);
         clickWith(rowPoint(list, 2), XK_Control_L);
       },
       {1, 3}, "\"a.lip\" \"c.lip\"", {"a.lip", "c.lip"}},
      {"a click, then Shift with a click",
       [&](HWND, HWND list) {
         clickWith(rowPoint(list, 1), 0);
         clickWith(rowPoint(list, 3), XK_Shift_L);
       },
       {1, 2, 3}, "\"a.lip\" \"b.lip\" \"c.lip\"", {"a.lip", "b.lip", "c.lip"}},
      {"the keys alone: back to the list, down to b.lip, Shift with down",
       [&](HWND, HWND) {
         Press(XK_Tab, true);
         for (int i = 0; i < 3; ++i) Press(XK_Down);
         Press(XK_Down, true);
       },
       {2, 3}, "\"b.lip\" \"c.lip\"", {"b.lip", "c.lip"}},
      {"the keys alone: Ctrl with down moves the caret past b.lip, Ctrl with Space adds c.lip",
       [&](HWND, HWND) {
         Press(XK_Tab, true);
         for (int i = 0; i < 2; ++i) Press(XK_Down);
         for (KeySym key : {XK_Down, XK_Down, XK_space}) {
           StrikeKey(x, {key, false, true, false});
           PumpDisplay(200);
         }
       },
       {1, 3}, "\"a.lip\" \"c.lip\"", {"a.lip", "c.lip"}},
      {"the list typed", [&](HWND, HWND) { typeText("\"c.lip\" \"a.lip\""); }, {}, "\"c.lip\" \"a.lip\"",
       {"c.lip", "a.lip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> highlighted;
    std::vector<std::string> shownName;
    ScriptedUser::Queue(user::Do([&](HWND dialog) {
      FlushDisplay();
      HWND list = GetDlgItem(dialog, kFiles);
      c.choose(dialog, list);
      ScriptedUser::RunUntilIdle();  // the paints the choice asked for
      FlushDisplay();
      XSync(x, False);
      // What the screen shows is the dialog's picture: the rows chosen in the
      // highlight colour, the name field holding the list of them.
      EXPECT_EQ(PixelsOffOnScreen(dialog), 0);
      const Surface image = ComposeWindow(dialog);
      RECT box;
      GetWindowRect(dialog, &box);
      RECT inside;
      GetClientRect(list, &inside);
      for (int row = 0; row < 4; ++row) {
        POINT at{inside.right - 6, 16 * row + 8};  // past the names' text
        ClientToScreen(list, &at);
        if (image.At(at.x - box.left, at.y - box.top) == GetSysColor(COLOR_HIGHLIGHT)) highlighted.push_back(row);
      }
      RECT field;
      GetWindowRect(GetDlgItem(dialog, kName), &field);
      // Inside the field's sunken edge, which is drawn in the text's colour too.
      shownName = InkShape(image,
                           RECT{field.left - box.left + 3, field.top - box.top + 3, field.right - box.left - 3,
                                field.bottom - box.top - 3},
                           GetSysColor(COLOR_WINDOWTEXT));
      Press(XK_Return);
    }));
    std::vector<char> file(4096, '\0');
    BOOL opened = FALSE;
    try {
      opened = openBox(file, true);
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(highlighted, c.highlighted);
    // The field that has the keyboard shows its caret, a column of ink from top to
    // bottom, which no letter makes: it is left out, with the rows and columns it
    // alone inked.
    if (!shownName.empty()) {
      for (size_t column = shownName[0].size(); column-- > 0;) {
        bool full = true;
        for (const std::string& row : shownName) full = full && row[column] == '#';
        if (full)
          for (std::string& row : shownName) row.erase(column, 1);
      }
      const auto blank = [](const std::string& row) { return row.find('#') == std::string::npos; };
      while (!shownName.empty() && blank(shownName.back())) shownName.pop_back();
      while (!shownName.empty() && blank(shownName.front())) shownName.erase(shownName.begin());
      size_t last = 0;
      for (const std::string& row : shownName) last = std::max(last, row.rfind('#') + 1);
      for (std::string& row : shownName) row.resize(last);
    }
    EXPECT_FALSE(shownName.empty());
    EXPECT_EQ(shownName, TextShape(c.shown));
    // The folder, then each name, each ended by a NUL, and a NUL after the last.
    std::vector<std::string> texts;
    for (const char* at = file.data(); *at; at += std::strlen(at) + 1) texts.emplace_back(at);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], folder);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()), c.names);
  }
  // A box for one file says so of a list typed there, and waits for another answer.
  ScriptedUser::Queue(user::Do([&](HWND) {
    FlushDisplay();
    typeText("\"a.lip\" \"b.lip\"");
    Press(XK_Return);
  }),
                      user::Answer(IDOK), user::Cancel());
  std::vector<char> file(4096, '\0');
  try {
    EXPECT_FALSE(openBox(file, false));
  } catch (const ScriptError& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  bool said = false;
  for (const ShownBox& box : ScriptedUser::History())
    said = said || (box.kind == ShownBox::Kind::MessageBox && box.text == "Choose one file only: this box opens one file.");
  EXPECT_TRUE(said);
  for (const char* name : {"/a.lip", "/b.lip", "/c.lip", "/notes.txt"}) std::remove((folder + name).c_str());
  rmdir(folder.c_str());
}

// "Look in:" of a folder whose path is longer than the label shows the path's end,
// from a separator, after "..."; a short path shows whole.
TEST_F(DisplayTest, LookInShowsTheEndOfALongFolderPath) {
  char baseName[] = "/tmp/trv-look-XXXXXX";
  ASSERT_TRUE(mkdtemp(baseName));
  const std::string base = baseName;
  std::string deep = base;
  std::vector<std::string> made;
  // A path of 163 characters, as a person's import folder deep in a project was.
  for (int i = 0; deep.size() + 24 + 12 < 163; ++i) {
    deep += "/folder-" + std::to_string(i) + "-of-the-import";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    made.push_back(deep);
  }
  deep += "/the-end-" + std::string(163 - deep.size() - 9, '9');
  ASSERT_EQ(deep.size(), 163u);
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  made.push_back(deep);
  constexpr int kWhere = 1091;
  const struct {
    std::string folder;
    bool cut;
  } cases[] = {{base, false}, {deep, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder.size()) + " characters");
    std::string text;
    std::vector<std::string> ink, expected;
    int room = 0;
    ScriptedUser::Queue(user::Do([&](HWND dialog) {
      HWND label = GetDlgItem(dialog, kWhere);
      ASSERT_TRUE(label);
      char buffer[512] = {};
      GetWindowTextA(label, buffer, sizeof buffer);
      text = buffer;
      RECT client{}, r{}, box{};
      GetClientRect(label, &client);
      room = client.right;
      Surface shown = OnScreen(dialog, c.cut ? "look-in-long" : "look-in-short");
      GetWindowRect(label, &r);
      GetWindowRect(dialog, &box);
      ink = InkShape(shown, RECT{r.left - box.left, r.top - box.top, r.right - box.left, r.bottom - box.top},
                     GetSysColor(COLOR_WINDOWTEXT));
      expected = TextShape(text);
    }), user::Cancel());
    char file[512] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Unreal PSA Animation File (*.psa)\0*.psa\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = c.folder.c_str();
    ofn.lpstrTitle = "Import PSK/PSA File";
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    ASSERT_GT(room, 0);
    EXPECT_LE(static_cast<int>(text.size()) * 8, room) << text;
    if (!c.cut) {
      EXPECT_EQ(text, "Look in: " + c.folder);
    } else {
      ASSERT_EQ(text.rfind("Look in: .../", 0), 0u) << text;
      const std::string end = text.substr(std::string("Look in: ...").size());
      EXPECT_EQ(c.folder.substr(c.folder.size() - end.size()), end) << "not the path's end";
      EXPECT_GT(static_cast<int>(text.size() + 32) * 8, room) << "much less than fits: " << text;
    }
    // The screen shows that text on one line.
    EXPECT_FALSE(ink.empty());
    EXPECT_EQ(ink, expected);
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
  rmdir(base.c_str());
}

TEST_F(DisplayTest, WaitsEndByInputByAPostFromAnotherThreadOrByTheIdleLimit) {
  HWND form = OpenForm();
  // A message posted from another thread wakes GetMessageA.
  std::thread poster([form] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PostMessageA(form, WM_USER + 7, 0, 0);
  });
  MSG msg{};
  bool got = false;
  for (int i = 0; i < 100 && !got; ++i) {
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    got = msg.message == WM_USER + 7;
    if (!got) DispatchMessageA(&msg);
  }
  poster.join();
  EXPECT_TRUE(got);

  // Nobody at the screen: the box gives up after the idle limit with a clear error.
  SetDisplayIdleLimit(0.3);
  auto start = std::chrono::steady_clock::now();
  try {
    MessageBoxA(nullptr, "Anyone?", "Alone", MB_OK);
    ADD_FAILURE() << "the box returned without input";
  } catch (const ScriptError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("message box 'Alone'"));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("waited 0.3 s for the user on the display"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(DisplayTest, TheStartUpChoice) {
  CloseDisplay();
  std::string display = server.Name();
  struct Case {
    const char* env;  // DISPLAY, null: unset
    std::vector<std::string> args;
    bool shown;
    std::vector<std::string> left;
  } cases[] = {
      {display.c_str(), {"prog", "a"}, true, {"prog", "a"}},
      {display.c_str(), {"prog", "--headless", "a"}, false, {"prog", "a"}},
      {nullptr, {"prog"}, false, {"prog"}},
      {"", {"prog"}, false, {"prog"}},
      {":9999", {"prog"}, false, {"prog"}},  // no server there: headless
  };
  const char* saved = std::getenv("DISPLAY");
  std::string savedValue = saved ? saved : "";
  for (const Case& c : cases) {
    if (c.env) setenv("DISPLAY", c.env, 1);
    else unsetenv("DISPLAY");
    std::vector<std::string> storage = c.args;
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(c.args.size());
    EXPECT_EQ(ChooseDisplay(argc, argv.data()), c.shown) << (c.env ? c.env : "unset");
    EXPECT_EQ(DisplayIsOpen(), c.shown);
    std::vector<std::string> left(argv.begin(), argv.begin() + argc);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(argv[argc], nullptr);
    CloseDisplay();
  }
  if (saved) setenv("DISPLAY", savedValue.c_str(), 1);
  else unsetenv("DISPLAY");
}

}  // namespace
