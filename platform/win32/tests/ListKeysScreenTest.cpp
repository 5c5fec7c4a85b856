// Lists, boxes and groups at the keyboard on a display (keys sent with XTest to a
// private Xvfb, the layer's own loop processing them): Enter on a folder of the
// file box enters it; the arrows go round a radio group, checking the button they
// reach, which shows the focus mark; list views, trees and tab controls with the
// keyboard show a mark too, and a list view takes Enter where no default button
// does; a dropped list is as tall as its items.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "XServer.h"
#include "win32/CommCtrl.h"
#include "win32/CommDlg.h"
#include "win32/Display.h"
#include "win32/Printing.h"
#include "win32/Resources.h"

// Xlib after the test framework, whose names its macros would hit.
#include "XPerson.h"

using namespace win32test;
using namespace win32;

namespace {

class ListKeysScreenTest : public Win32Test {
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
  }
  void TearDown() override {
    Win32Test::TearDown();
    CloseDisplay();
    if (x) XCloseDisplay(x);
  }
  // Strikes the key (with Shift when shifted) and processes what it brought.
  void Key(KeySym sym, bool shifted = false) {
    StrikeKey(x, {sym, false, false, shifted});
    PumpDisplay(100);
    ScriptedUser::RunUntilIdle();
  }
  // The screen's pixels over the window's rectangle, row by row, once the
  // screen shows what the layer drew.
  std::vector<COLORREF> ScreenOver(HWND hwnd) {
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    XSync(x, False);
    RECT r{};
    GetWindowRect(hwnd, &r);
    std::vector<COLORREF> pixels;
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(r.right - r.left),
                              unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int j = 0; j < r.bottom - r.top; ++j)
      for (int i = 0; i < r.right - r.left; ++i) {
        const unsigned long p = XGetPixel(image, i, j);
        pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
    XDestroyImage(image);
    return pixels;
  }

  PrivateXServer server;
  Display* x = nullptr;
};

std::vector<std::string> ListEntries(HWND list) {
  std::vector<std::string> entries;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[256] = "";
    SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

// Enter on a folder of the file box's list enters it, "[..]" goes back up, and
// Enter on a file there opens it; the list shown on the screen is the folder's.
TEST_F(ListKeysScreenTest, EnterOnAFolderOfTheFileBoxEntersIt) {
  char folderName[] = "/tmp/trv-enter-XXXXXX";
  ASSERT_TRUE(mkdtemp(folderName));
  const std::string folder = folderName;
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  for (const char* file : {"/top.dlg", "/sub/inner.dlg"}) std::fclose(std::fopen((folder + file).c_str(), "w"));
  HWND owner = MakeRecorder("Owner");

  const struct {
    const char* how;
    std::vector<KeySym> keys;              // after Shift+Tab from the name field to the list
    std::vector<std::string> listed;       // the list after the keys
    std::vector<KeySym> thenKeys;          // then, ending the box
    std::string chosen;
  } cases[] = {
      {"Down twice onto [sub], Enter", {XK_Down, XK_Down, XK_Return}, {"[..]", "inner.dlg"},
       {XK_Down, XK_Down, XK_Return}, folder + "/sub/inner.dlg"},
      {"into [sub], then Down onto [..], Enter", {XK_Down, XK_Down, XK_Return, XK_Down, XK_Return},
       {"[..]", "[sub]", "top.dlg"}, {XK_End, XK_Return}, folder + "/top.dlg"},
      {"Enter on [sub], Escape", {XK_Down, XK_Down, XK_Return}, {"[..]", "inner.dlg"}, {XK_Escape}, "cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::vector<std::string> listed;
    bool sameOnScreen = false;
    ScriptedUser::Queue(user::Do([&](HWND box) {
      FlushDisplay();
      Key(XK_Tab, true);
      for (KeySym k : c.keys) Key(k);
      HWND list = GetNextDlgTabItem(box, nullptr, FALSE);
      for (HWND h = GetWindow(box, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char cls[16] = "";
        GetClassNameA(h, cls, sizeof cls);
        if (lstrcmpiA(cls, "ListBox") == 0) list = h;
      }
      listed = ListEntries(list);
      EXPECT_EQ(GetFocus(), list) << "the list lost the keyboard";
      // What the screen shows of the list is the list as the layer drew it.
      const std::vector<COLORREF> shown = ScreenOver(list);
      const Surface composed = ComposeWindow(box);
      RECT l{}, b{};
      GetWindowRect(list, &l);
      GetWindowRect(box, &b);
      sameOnScreen = !shown.empty();
      for (LONG j = 0; j < l.bottom - l.top && sameOnScreen; ++j)
        for (LONG i = 0; i < l.right - l.left && sameOnScreen; ++i)
          sameOnScreen = shown[size_t(j * (l.right - l.left) + i)] == composed.At(l.left - b.left + i, l.top - b.top + j);
      for (KeySym k : c.thenKeys) Key(k);
    }));
    char file[512] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "Conversations\0*.dlg\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = "Open Conversation";
    std::string got;
    try {
      got = GetOpenFileNameA(&ofn) ? std::string(file) : std::string("cancelled");
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "no box";
    EXPECT_EQ(listed, c.listed);
    EXPECT_TRUE(sameOnScreen) << "the screen does not show the list";
    EXPECT_EQ(got, c.chosen);
  }
  DestroyWindow(owner);
  std::system(("rm -rf '" + folder + "'").c_str());
}

// Print Setup at the keyboard: the paper sizes are one stop, the arrows go round
// them checking the one they reach, which shows the focus mark beside its round
// box; Tab leaves the group and Shift+Tab comes back to the checked size. Enter
// keeps what the keys chose.
TEST_F(ListKeysScreenTest, TheArrowsGoRoundARadioGroupCheckingAndMarkingTheButtonReached) {
  constexpr int kA4 = 811, kLetter = 812, kLandscape = 813;
  const PrinterSetup saved = CurrentPrinterSetup();
  CurrentPrinterSetup() = PrinterSetup{};
  CurrentPrinterSetup().paper = DMPAPER_A4;
  // Pixels of the column where a radio button's focus mark has its left edge
  // (15 in from the button, left of its label) that are not the face colour.
  const auto markDots = [this](HWND button) {
    const std::vector<COLORREF> shown = ScreenOver(button);
    RECT r{};
    GetWindowRect(button, &r);
    int dots = 0;
    for (LONG j = 0; j < r.bottom - r.top; ++j) dots += shown[size_t(j * (r.right - r.left) + 15)] != GetSysColor(COLOR_3DFACE);
    return dots;
  };
  const struct {
    const char* how;
    KeySym key;
    bool shifted;
    int focus;       // the control with the keyboard after the key
    int checked;     // the paper size checked after it
  } steps[] = {
      {"Down from A4", XK_Down, false, kLetter, kLetter},
      {"Down again, round to A4", XK_Down, false, kA4, kA4},
      {"Up, round to Letter", XK_Up, false, kLetter, kLetter},
      {"Tab out of the group", XK_Tab, false, kLandscape, kLetter},
      {"Shift+Tab back to the checked size", XK_Tab, true, kLetter, kLetter},
      {"Left to A4", XK_Left, false, kA4, kA4},
      {"Right to Letter", XK_Right, false, kLetter, kLetter},
  };
  std::vector<std::string> failures;
  ScriptedUser::Queue(user::Do([&](HWND) {
    FlushDisplay();
    // The print boxes are windows of their own, active while they are up.
    HWND box = GetActiveWindow();
    HWND a4 = GetDlgItem(box, kA4), letter = GetDlgItem(box, kLetter);
    if (!a4 || !letter) failures.push_back("no Print Setup box");
    if (GetFocus() != a4) failures.push_back("the box does not open on the checked A4");
    for (const auto& s : steps) {
      Key(s.key, s.shifted);
      const std::string how = s.how;
      if (GetDlgCtrlID(GetFocus()) != s.focus) failures.push_back(how + ": the keyboard is on " + std::to_string(GetDlgCtrlID(GetFocus())));
      if (IsDlgButtonChecked(box, s.checked) != BST_CHECKED || IsDlgButtonChecked(box, kA4 + kLetter - s.checked) != BST_UNCHECKED)
        failures.push_back(how + ": the wrong size is checked");
      // The mark is where the keyboard is, on the screen.
      const int onA4 = markDots(a4), onLetter = markDots(letter);
      if (s.focus == kA4 && (onA4 < 4 || onLetter != 0)) failures.push_back(how + ": A4 is not the one marked");
      if (s.focus == kLetter && (onLetter < 4 || onA4 != 0)) failures.push_back(how + ": Letter is not the one marked");
      if (s.focus == kLandscape && (onA4 != 0 || onLetter != 0)) failures.push_back(how + ": a size is marked");
    }
    Key(XK_Return);
  }));
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_PRINTSETUP;
  BOOL ok = FALSE;
  try {
    ok = PrintDlgA(&pd);
  } catch (const ScriptError& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(CurrentPrinterSetup().paper, DMPAPER_LETTER);
  CurrentPrinterSetup() = saved;
}

HMODULE const kModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7D100));
constexpr int kListView = 31, kTree = 32, kTabs = 33;

// What reached the form: "return <id>" for NM_RETURN, "command <id>" for a click.
std::vector<std::string>& FormEvents() {
  static std::vector<std::string> events;
  return events;
}

INT_PTR CALLBACK FormProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UINT(NM_RETURN))
    FormEvents().push_back("return " + std::to_string(reinterpret_cast<const NMHDR*>(lParam)->idFrom));
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) FormEvents().push_back("command " + std::to_string(LOWORD(wParam)));
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Controls that take the keyboard show a mark when they have it, before anything
// is chosen in them too: a list view round its first row, a tree round its first
// item, a tab control inside the tab in front. Enter in a list view goes to its
// parent (NM_RETURN) in a window without a default button, and presses the
// default button where there is one.
TEST_F(ListKeysScreenTest, ListsTreesAndTabsShowTheFocusMarkAndAListTakesEnterWhereNoButtonDoes) {
  for (bool withDefault : {false, true}) {
    SCOPED_TRACE(withDefault ? "a box with a default button" : "a window without one");
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
    t.caption = "Form";
    t.x = 40;
    t.y = 30;
    t.cx = 200;
    t.cy = 120;
    t.items = {dlg::Control("", kListView, WC_LISTVIEWA, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 5, 5, 90, 50),
               dlg::Control("", kTree, WC_TREEVIEWA, WS_TABSTOP | WS_BORDER, 105, 5, 90, 50),
               dlg::Control("", kTabs, WC_TABCONTROLA, WS_TABSTOP, 5, 65, 90, 30)};
    if (withDefault) t.items.push_back(dlg::DefPushButton("OK", IDOK, 140, 100, 50, 14));
    ASSERT_TRUE(RegisterDialogTemplate(kModule, 400, t));
    HWND form = CreateDialogParamA(kModule, MAKEINTRESOURCEA(400), nullptr, FormProc, 0);
    ASSERT_TRUE(form);
    HWND list = GetDlgItem(form, kListView), tree = GetDlgItem(form, kTree), tabs = GetDlgItem(form, kTabs);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 150;
    column.pszText = const_cast<char*>("Name");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    for (const char* name : {"Walk", "Run", "Jump"}) {
      LVITEMA item{};
      item.mask = LVIF_TEXT;
      item.iItem = 99;
      item.pszText = const_cast<char*>(name);
      SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    for (const char* name : {"Meshes", "Scripts"}) {
      TVINSERTSTRUCTA insert{};
      insert.hParent = TVI_ROOT;
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT;
      insert.item.pszText = const_cast<char*>(name);
      SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
    }
    for (const char* name : {"Processes", "Agent"}) {
      TCITEMA tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = const_cast<char*>(name);
      SendMessageA(tabs, TCM_INSERTITEMA, 99, reinterpret_cast<LPARAM>(&tab));
    }
    SetActiveWindow(form);
    struct Case {
      const char* what;
      HWND control;
      HWND elsewhere;  // where the keyboard is before and after
    } cases[] = {{"the list view", list, tree}, {"the tree", tree, tabs}, {"the tab control", tabs, list}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetFocus(c.elsewhere);
      const std::vector<COLORREF> before = ScreenOver(c.control);
      SetFocus(c.control);
      const std::vector<COLORREF> after = ScreenOver(c.control);
      ASSERT_EQ(before.size(), after.size());
      int changed = 0;
      for (size_t k = 0; k < before.size(); ++k) changed += before[k] != after[k];
      EXPECT_GE(changed, 40) << "no focus mark on the screen";
      SetFocus(c.elsewhere);
      EXPECT_EQ(ScreenOver(c.control), before) << "the mark stays without the keyboard";
    }
    // Enter in the list with its first row chosen by Down.
    SetFocus(list);
    ScriptedUser::RunUntilIdle();
    FormEvents().clear();
    Key(XK_Down);
    Key(XK_Return);
    EXPECT_EQ(FormEvents(), std::vector<std::string>{withDefault ? "command 1" : "return " + std::to_string(kListView)});
    DestroyWindow(form);
    ScriptedUser::RunUntilIdle();
  }
}

// A letter typed into a list, a list view or a tree at the keyboard goes to the
// next entry it starts, whatever its case, round past the last; struck again it
// goes on to the next such entry; a letter no entry starts leaves the entry lit.
// (Whether letters come quickly enough to make one prefix or not, each step
// reaches the same entry.)
// The entry reached is lit on the screen, and the parent hears of the change as
// it does of the arrows'.
TEST_F(ListKeysScreenTest, ALetterTypedIntoAListGoesToTheNextEntryItStarts) {
  constexpr int kList = 51, kView = 52, kTreeId = 53;
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
  t.caption = "Blueprints";
  t.x = 40;
  t.y = 30;
  t.cx = 300;
  t.cy = 90;
  t.items = {dlg::ListBox(kList, 5, 5, 90, 80, WS_VSCROLL),
             dlg::Control("", kView, WC_LISTVIEWA, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 105, 5, 90, 80),
             dlg::Control("", kTreeId, WC_TREEVIEWA, WS_TABSTOP | WS_BORDER, 205, 5, 90, 80)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 402, t));
  HWND form = CreateDialogParamA(kModule, MAKEINTRESOURCEA(402), nullptr, FormProc, 0);
  ASSERT_TRUE(form);
  HWND list = GetDlgItem(form, kList), view = GetDlgItem(form, kView), tree = GetDlgItem(form, kTreeId);
  const char* const names[] = {"Cube", "floor", "Crate", "Wall", "Fence"};
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 150;
  column.pszText = const_cast<char*>("Name");
  SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  std::vector<HTREEITEM> items;
  for (const char* name : names) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = 99;
    item.pszText = const_cast<char*>(name);
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    TVINSERTSTRUCTA insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>(name);
    items.push_back(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert))));
  }
  SetActiveWindow(form);
  // Keys struck before the server gives the new window the keyboard reach nothing.
  ASSERT_TRUE(AwaitThat([&] {
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    XSync(x, False);
    PumpDisplay(10);
    return ShownFocus(x) == ::Window(DisplayWindowOf(form));
  }));
  const struct {
    const char* what;
    HWND control;
    std::function<int()> lit;   // the entry lit, -1 for none
    std::function<RECT(int)> rowOf;  // an entry's row, in the control's client
  } controls[] = {
      {"the list", list, [&] { return int(SendMessageA(list, LB_GETCURSEL, 0, 0)); },
       [&](int i) {
         RECT r{};
         SendMessageA(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
         return r;
       }},
      {"the list view", view, [&] { return int(SendMessageA(view, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); },
       [&](int i) {
         RECT r{};
         r.left = LVIR_LABEL;
         SendMessageA(view, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
         return r;
       }},
      {"the tree",
       tree,
       [&] {
         const auto at = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
         for (size_t i = 0; i < items.size(); ++i)
           if (items[i] == at) return int(i);
         return -1;
       },
       [&](int i) {
         RECT r{};
         *reinterpret_cast<HTREEITEM*>(&r) = items[size_t(i)];
         SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
         return r;
       }},
  };
  const struct {
    KeySym key;
    bool shifted;
    int lit;
  } steps[] = {
      {XK_f, false, 1},  // "floor", the first to start so
      {XK_f, false, 4},  // struck again: on to "Fence"
      {XK_f, true, 1},   // F: round past the last, whatever the case
      {XK_w, false, 3},  // no entry goes on with it: "Wall"
      {XK_q, false, 3},  // nothing starts with it
      {XK_c, false, 0},  // round to "Cube"
      {XK_c, false, 2},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.what);
    SetFocus(c.control);
    ScriptedUser::RunUntilIdle();
    for (const auto& s : steps) {
      SCOPED_TRACE(std::string(s.shifted ? "Shift+" : "") + XKeysymToString(s.key));
      Key(s.key, s.shifted);
      EXPECT_EQ(GetFocus(), c.control);
      ASSERT_EQ(c.lit(), s.lit);
      // The screen shows the entry lit: the highlight at the left of its text.
      const RECT row = c.rowOf(s.lit);
      POINT at{row.left + 2, (row.top + row.bottom) / 2};
      ClientToScreen(c.control, &at);
      FlushDisplay();
      XSync(x, False);
      EXPECT_EQ(ScreenPixel(x, at.x, at.y), GetSysColor(COLOR_HIGHLIGHT));
    }
  }
  DestroyWindow(form);
  ScriptedUser::RunUntilIdle();
}

// Home, End, Page Up and Page Down in a list, a list view and a tree of forty
// entries: the first, the last, a page less one entry on and back; the entry lit
// is scrolled into sight, where the screen shows it lit.
TEST_F(ListKeysScreenTest, HomeEndAndThePageKeysGoThroughALongListAndShowTheEntryReached) {
  constexpr int kList = 71, kView = 72, kTreeId = 73, kCount = 40;
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
  t.caption = "Long lists";
  t.x = 40;
  t.y = 30;
  t.cx = 300;
  t.cy = 90;
  t.items = {dlg::ListBox(kList, 5, 5, 90, 80, WS_VSCROLL),
             dlg::Control("", kView, WC_LISTVIEWA, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 105, 5, 90, 80),
             dlg::Control("", kTreeId, WC_TREEVIEWA, WS_TABSTOP | WS_BORDER, 205, 5, 90, 80)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 404, t));
  HWND form = CreateDialogParamA(kModule, MAKEINTRESOURCEA(404), nullptr, FormProc, 0);
  ASSERT_TRUE(form);
  HWND list = GetDlgItem(form, kList), view = GetDlgItem(form, kView), tree = GetDlgItem(form, kTreeId);
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 150;
  column.pszText = const_cast<char*>("Name");
  SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  std::vector<HTREEITEM> items;
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "Bone " + std::to_string(i);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = 999;
    item.pszText = const_cast<char*>(name.c_str());
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    TVINSERTSTRUCTA insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>(name.c_str());
    items.push_back(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert))));
  }
  SetActiveWindow(form);
  ASSERT_TRUE(AwaitThat([&] {
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    XSync(x, False);
    PumpDisplay(10);
    return ShownFocus(x) == ::Window(DisplayWindowOf(form));
  }));
  const auto clientRows = [](HWND h, int rowHeight) {
    RECT c{};
    GetClientRect(h, &c);
    return int(c.bottom - c.top) / rowHeight;
  };
  const struct {
    const char* what;
    HWND control;
    std::function<int()> lit;
    std::function<RECT(int)> rowOf;
    std::function<int()> page;  // entries a page holds
  } controls[] = {
      {"the list", list, [&] { return int(SendMessageA(list, LB_GETCURSEL, 0, 0)); },
       [&](int i) {
         RECT r{};
         SendMessageA(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
         return r;
       },
       [&] { return clientRows(list, int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0))); }},
      {"the list view", view, [&] { return int(SendMessageA(view, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); },
       [&](int i) {
         RECT r{};
         r.left = LVIR_LABEL;
         SendMessageA(view, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
         return r;
       },
       [&] { return int(SendMessageA(view, LVM_GETCOUNTPERPAGE, 0, 0)); }},
      {"the tree", tree,
       [&] {
         const auto at = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
         for (size_t i = 0; i < items.size(); ++i)
           if (items[i] == at) return int(i);
         return -1;
       },
       [&](int i) {
         RECT r{};
         *reinterpret_cast<HTREEITEM*>(&r) = items[size_t(i)];
         SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
         return r;
       },
       [&] { return int(SendMessageA(tree, TVM_GETVISIBLECOUNT, 0, 0)); }},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.what);
    SetFocus(c.control);
    ScriptedUser::RunUntilIdle();
    const int step = c.page() - 1;
    ASSERT_GE(step, 2) << "a page too short to tell";
    ASSERT_LT(3 * step, kCount);
    const struct {
      KeySym key;
      int lit;
    } steps[] = {{XK_End, kCount - 1}, {XK_Home, 0}, {XK_Next, step}, {XK_Next, 2 * step}, {XK_Prior, step},
                 {XK_Down, step + 1}, {XK_End, kCount - 1}, {XK_Prior, kCount - 1 - step}};
    for (const auto& s : steps) {
      SCOPED_TRACE(XKeysymToString(s.key));
      Key(s.key);
      ASSERT_EQ(c.lit(), s.lit);
      RECT client{};
      GetClientRect(c.control, &client);
      const RECT row = c.rowOf(s.lit);
      EXPECT_GE(row.top, client.top) << "the entry lit is above the view";
      EXPECT_LE(row.bottom, client.bottom) << "the entry lit is below the view";
      POINT at{row.left + 2, (row.top + row.bottom) / 2};
      ClientToScreen(c.control, &at);
      FlushDisplay();
      XSync(x, False);
      EXPECT_EQ(ScreenPixel(x, at.x, at.y), GetSysColor(COLOR_HIGHLIGHT));
    }
  }
  DestroyWindow(form);
  ScriptedUser::RunUntilIdle();
}

// Check boxes at the keyboard: Space ticks and unticks the one with the focus
// (the tick drawn on the screen), the arrows go between the check boxes of one
// group without ticking any, Tab goes on from each (every one a stop); the focus mark is beside the
// one with the keyboard and no other.
TEST_F(ListKeysScreenTest, SpaceTicksACheckBoxAndTheArrowsGoRoundItsGroupWithoutTicking) {
  constexpr int kLoop = 61, kMirror = 62, kName = 63;
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
  t.caption = "Flags";
  t.x = 40;
  t.y = 30;
  t.cx = 160;
  t.cy = 70;
  t.items = {dlg::AutoCheckBox("&Loop", kLoop, 7, 7, 80, 10, WS_GROUP),
             dlg::AutoCheckBox("&Mirror", kMirror, 7, 21, 80, 10),
             dlg::EditText(kName, 7, 40, 100, 12, WS_GROUP)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 403, t));
  HWND form = CreateDialogParamA(kModule, MAKEINTRESOURCEA(403), nullptr, FormProc, 0);
  ASSERT_TRUE(form);
  HWND loop = GetDlgItem(form, kLoop), mirror = GetDlgItem(form, kMirror);
  SetActiveWindow(form);
  ASSERT_TRUE(AwaitThat([&] {
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    XSync(x, False);
    PumpDisplay(10);
    return ShownFocus(x) == ::Window(DisplayWindowOf(form));
  }));
  SetFocus(loop);
  // Pixels of the column where the focus mark has its left edge (15 in from the
  // box, left of the label) that are not the face colour; and whether the tick's
  // middle, in the box, is inked.
  const auto markDots = [this](HWND button) {
    const std::vector<COLORREF> shown = ScreenOver(button);
    RECT r{};
    GetWindowRect(button, &r);
    int dots = 0;
    for (LONG j = 0; j < r.bottom - r.top; ++j) dots += shown[size_t(j * (r.right - r.left) + 15)] != GetSysColor(COLOR_3DFACE);
    return dots;
  };
  const auto tickShown = [this](HWND button) {
    const std::vector<COLORREF> shown = ScreenOver(button);
    RECT r{};
    GetWindowRect(button, &r);
    const LONG w = r.right - r.left, top = (r.bottom - r.top - 13) / 2;
    return shown[size_t((top + 7) * w + 6)] == GetSysColor(COLOR_WINDOWTEXT);
  };
  const struct {
    const char* how;
    KeySym key;
    bool shifted;
    int focus;
    bool loopTicked, mirrorTicked;
  } steps[] = {
      {"Space on Loop", XK_space, false, kLoop, true, false},
      {"Down to Mirror", XK_Down, false, kMirror, true, false},
      {"Space on Mirror", XK_space, false, kMirror, true, true},
      {"Up to Loop", XK_Up, false, kLoop, true, true},
      {"Space again on Loop", XK_space, false, kLoop, false, true},
      {"Tab to Mirror, a stop of its own", XK_Tab, false, kMirror, false, true},
      {"Tab out of the group", XK_Tab, false, kName, false, true},
      {"Shift+Tab back", XK_Tab, true, kMirror, false, true},
  };
  std::vector<std::string> failures;
  for (const auto& st : steps) {
    const std::string how = st.how;
    Key(st.key, st.shifted);
    if (GetDlgCtrlID(GetFocus()) != st.focus) failures.push_back(how + ": the keyboard is on " + std::to_string(GetDlgCtrlID(GetFocus())));
    if ((IsDlgButtonChecked(form, kLoop) == BST_CHECKED) != st.loopTicked || (IsDlgButtonChecked(form, kMirror) == BST_CHECKED) != st.mirrorTicked)
      failures.push_back(how + ": the wrong boxes are ticked");
    if (tickShown(loop) != st.loopTicked || tickShown(mirror) != st.mirrorTicked) failures.push_back(how + ": the screen shows other ticks");
    const int onLoop = markDots(loop), onMirror = markDots(mirror);
    if (st.focus == kLoop && (onLoop < 4 || onMirror != 0)) failures.push_back(how + ": Loop is not the one marked");
    if (st.focus == kMirror && (onMirror < 4 || onLoop != 0)) failures.push_back(how + ": Mirror is not the one marked");
    if (st.focus == kName && (onLoop != 0 || onMirror != 0)) failures.push_back(how + ": a box is marked");
  }
  EXPECT_EQ(failures, std::vector<std::string>{});
  DestroyWindow(form);
  ScriptedUser::RunUntilIdle();
}

// A drop-down list given more room than its items take drops a list as tall as
// its items; one with more items than the room holds keeps the room.
TEST_F(ListKeysScreenTest, ADroppedListIsAsTallAsItsItems) {
  constexpr int kShort = 41, kLong = 42;
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
  t.caption = "Speakers";
  t.x = 40;
  t.y = 30;
  t.cx = 200;
  t.cy = 120;
  // Heights in dialog units (2 pixels each): the dropped list's room below the field.
  t.items = {dlg::ComboBox(kShort, 5, 5, 80, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
             dlg::ComboBox(kLong, 100, 5, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 401, t));
  HWND form = CreateDialogParamA(kModule, MAKEINTRESOURCEA(401), nullptr, FormProc, 0);
  ASSERT_TRUE(form);
  HWND shortCombo = GetDlgItem(form, kShort), longCombo = GetDlgItem(form, kLong);
  for (const char* name : {"None", "Tobel", "Vessa", "Player"})
    SendMessageA(shortCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  for (int i = 0; i < 40; ++i)
    SendMessageA(longCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Node " + std::to_string(i)).c_str()));
  SetActiveWindow(form);
  ScriptedUser::RunUntilIdle();
  FlushDisplay();
  const int row = int(SendMessageA(shortCombo, CB_GETITEMHEIGHT, 0, 0));
  const int field = int(SendMessageA(shortCombo, CB_GETITEMHEIGHT, WPARAM(-1), 0));
  const struct {
    const char* what;
    HWND combo;
    int height;  // of the dropped list, on the screen
  } cases[] = {{"four items in room for more", shortCombo, 4 * row + 2}, {"forty items", longCombo, 120 - field}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetFocus(c.combo);
    ScriptedUser::RunUntilIdle();
    StrikeKey(x, {XK_Down, true});
    PumpDisplay(100);
    ScriptedUser::RunUntilIdle();
    FlushDisplay();
    HWND dropped = FindWindowExA(nullptr, nullptr, "ListBox", nullptr);
    ASSERT_TRUE(dropped) << "no list dropped";
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(x, ::Window(DisplayWindowOf(dropped)), &a));
    EXPECT_EQ(a.height, c.height);
    Key(XK_Escape);
    EXPECT_EQ(FindWindowExA(nullptr, nullptr, "ListBox", nullptr), nullptr);
  }
  DestroyWindow(form);
  ScriptedUser::RunUntilIdle();
}

}  // namespace

namespace {

// On a screen 1000 rows high, a submenu opened from an item near the bottom that
// does not fit below it is moved up to fit whole: its last entry and its lower
// border are on the screen, the border drawn.
TEST(SubmenuFitTest, ASubmenuThatDoesNotFitBelowItsItemMovesUpToFitWhole) {
  ScriptedUser::Reset();
  RegisterRecorder();
  PrivateXServer server;
  std::string why;
  bool missing = false;
  if (!server.Start(&why, &missing, 1600, 1000)) {
    if (missing) GTEST_SKIP() << "display tests skipped: " << why;
    FAIL() << why;
  }
  ASSERT_TRUE(OpenDisplay(server.Name().c_str()));
  SetDisplayIdleLimit(10);
  Display* x = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(x);
  HWND host = MakeRecorder("Popup host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, 100, 100, 400, 300);
  for (int entries : {36, 49}) {
    SCOPED_TRACE(std::to_string(entries) + " entries");
    HMENU popup = CreatePopupMenu(), create = CreatePopupMenu();
    AppendMenuA(create, MF_STRING, 300, "Custom Attribute");
    AppendMenuA(create, MF_SEPARATOR, 0, nullptr);
    for (int i = 1; i < entries - 1; ++i)
      AppendMenuA(create, MF_STRING, static_cast<UINT_PTR>(300 + i), ("Attribute " + std::to_string(i)).c_str());
    AppendMenuA(popup, MF_STRING, 101, "Rename Attribute");
    AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(create), "Create New Attribute");
    RECT sub{};
    int borderInk = -1;
    ScriptedUser::Queue(user::Do([&](HWND) {
      FlushDisplay();
      HWND menu = FindWindowExA(nullptr, nullptr, "#32768", nullptr);
      if (!menu) return;
      RECT m{};
      GetWindowRect(menu, &m);
      // The mouse rests on the second entry: its submenu opens.
      XTestFakeMotionEvent(x, -1, m.left + 20, m.top + 1 + 20 + 10, 0);
      XSync(x, False);
      PumpDisplay(200);
      ScriptedUser::RunUntilIdle();
      FlushDisplay();
      for (HWND h = FindWindowExA(nullptr, nullptr, "#32768", nullptr); h; h = FindWindowExA(nullptr, h, "#32768", nullptr))
        if (h != menu) GetWindowRect(h, &sub);
      if (sub.bottom <= sub.top) return;
      // The lower border's row on the screen: the border colour across the menu.
      XSync(x, False);
      XImage* image = XGetImage(x, DefaultRootWindow(x), sub.left, sub.bottom - 1, unsigned(sub.right - sub.left), 1,
                                AllPlanes, ZPixmap);
      if (!image) return;
      borderInk = 0;
      const COLORREF menuFace = GetSysColor(COLOR_MENU);
      for (int i = 1; i < sub.right - sub.left - 1; ++i) {
        const unsigned long p = XGetPixel(image, i, 0);
        borderInk += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != menuFace;
      }
      XDestroyImage(image);
      for (int k = 0; k < 2; ++k) {
        StrikeKey(x, {XK_Escape});
        PumpDisplay(100);
      }
    }));
    try {
      TrackPopupMenu(popup, TPM_RETURNCMD, 600, 960, 0, host, nullptr);
    } catch (const ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(sub.bottom - sub.top, 20 * (entries - 1) + 8 + 2) << "the submenu is not whole";
    EXPECT_GE(sub.top, 0);
    EXPECT_LE(sub.bottom, 1000) << "the submenu runs past the screen's bottom";
    EXPECT_EQ(borderInk, sub.right - sub.left - 2) << "the lower border is not drawn on the screen";
    DestroyMenu(popup);
  }
  DestroyWindow(host);
  CloseDisplay();
  XCloseDisplay(x);
  ScriptedUser::Reset();
}

}  // namespace
