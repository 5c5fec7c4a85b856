// Toolbars, the status bar, pop-up menus and their update handlers.
#include "TestApp.h"
#include "win32/GdiBackEnd.h"
#include "win32/TestDriver.h"

namespace mfctest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Adds nothing to AppTest; every test here first asserts that Start succeeded.
class ControlBarTest : public AppTest {};

// OnIdle(0) runs the update handlers that set each button's state. The button's own window and the
// toolbar control's flag must both agree with those handlers.
TEST_F(ControlBarTest, ButtonsFollowTheirUpdateHandlers) {
  ASSERT_TRUE(Start());
  CToolBar& bar = Main()->m_wndToolBar;
  ASSERT_EQ(bar.GetCount(), 5);
  ActiveView()->undoEnabled = false;
  app->OnIdle(0);
  struct Case {
    UINT id;
    bool enabled;
  } cases[] = {{ID_FILE_NEW, true}, {ID_FILE_SAVE, true}, {ID_EDIT_UNDO, false}, {kNobody, false}};
  for (const Case& c : cases) {
    // CommandToIndex maps the command to its position on the bar, and the window at that position
    // is tested alongside the control's flag.
    EXPECT_EQ(IsWindowEnabled(bar.GetButtonWindow(bar.CommandToIndex(c.id))) != 0, c.enabled) << c.id;
    EXPECT_EQ(bar.GetToolBarCtrl().IsButtonEnabled(static_cast<int>(c.id)) != 0, c.enabled) << c.id;
  }
  // A disabled button cannot be clicked.
  EXPECT_THROW(Do(user::Click(ID_EDIT_UNDO)), win32::ScriptError);
  EXPECT_NE(ScriptedUser::LastError().find("disabled"), std::string::npos);
  EXPECT_TRUE(Ran().empty());
  // Re-enabling needs another OnIdle pass before the click, since the button keeps its greyed
  // state until the handlers run again.
  ActiveView()->undoEnabled = true;
  app->OnIdle(0);
  Do(user::Click(ID_EDIT_UNDO));
  EXPECT_EQ(Ran(), std::vector<std::string>{"view:" + std::to_string(ID_EDIT_UNDO)});
  // Clicking New makes a document, as the menu does.
  Do(user::Click(ID_FILE_NEW));
  // The button makes the next numbered document, as File/New would.
  EXPECT_EQ(ActiveDoc()->GetTitle(), "Dialog2");
  // Buttons show their cell of the bitmap.
  UpdateWindow(bar.GetButtonWindow(3));
  HDC dc = GetDC(bar.GetButtonWindow(3));
  RECT r;
  GetClientRect(bar.GetButtonWindow(3), &r);
  // Scans every pixel of button 3 for the colour RGB(120, 0, 0), which the test expects in that
  // button's cell of the bitmap. UpdateWindow above makes the button paint first.
  bool sawImage = false;
  for (int x = 0; x < r.right; ++x)
    for (int y = 0; y < r.bottom; ++y) sawImage |= GetPixel(dc, x, y) == RGB(120, 0, 0);
  ReleaseDC(bar.GetButtonWindow(3), dc);
  EXPECT_TRUE(sawImage);
}

// Hovering a button puts its prompt in pane 0 and shows a tooltip with the short text. A later
// SetMessageText replaces the prompt.
TEST_F(ControlBarTest, HoverShowsThePromptAndTheTip) {
  ASSERT_TRUE(Start());
  CStatusBar& status = Main()->m_wndStatusBar;
  // Pane 0 starts with the idle text.
  EXPECT_EQ(status.GetPaneText(0), "Ready");
  Do(user::Hover(ID_EDIT_UNDO));
  EXPECT_EQ(status.GetPaneText(0), "Undo the last action");
  HWND tip = FindWindowA(TOOLTIPS_CLASSA, nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(IsWindowVisible(tip));
  char text[64] = {};
  GetWindowTextA(tip, text, sizeof text);
  EXPECT_STREQ(text, "Undo");
  Main()->SetMessageText("Node = A");
  EXPECT_EQ(status.GetPaneText(0), "Node = A");
}

// Pane 1 follows Caps Lock and is empty while the lock is off. Each look step runs after the loop
// has had idle time, so it records CAP after the first press and empty after the second.
TEST_F(ControlBarTest, IndicatorsShowWhileTheirKeyIsToggled) {
  ASSERT_TRUE(Start());
  CStatusBar& status = Main()->m_wndStatusBar;
  app->OnIdle(0);
  EXPECT_EQ(status.GetPaneText(1), "");
  // Caps Lock pressed once toggles it on; the loop's idle time updates the pane.
  std::vector<std::string> seen;
  auto look = [&](HWND) { seen.push_back(status.GetPaneText(1).GetString()); };
  ScriptedUser::Queue(user::Key(VK_CAPITAL), user::Do(look), user::Key(VK_CAPITAL), user::Do(look), user::Close());
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"CAP", ""}));
}

// The message pane shows its text as it is: an '&' in a name is drawn, and no
// letter after it is taken out or underlined.
TEST_F(ControlBarTest, TheMessagePaneShowsAnAmpersandAsItIs) {
  ASSERT_TRUE(Start());
  CStatusBar& status = Main()->m_wndStatusBar;
  const char text[] = "Node = Tom & Jerry";
  Main()->SetMessageText(text);
  status.UpdateWindow();
  const win32::Surface* shown = win32::GetWindowSurface(status.m_hWnd);
  ASSERT_NE(shown, nullptr);
  // The same text drawn as it is, in the pane's place: from its left, centred in
  // the bar's rows inside a margin of 2.
  CRect bar;
  status.GetClientRect(&bar);
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, bar.Width(), bar.Height());
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::FillRect(memory, &bar, ::GetSysColorBrush(COLOR_BTNFACE));
  ::SetBkMode(memory, TRANSPARENT);
  // The text is 16 pixels high, centred inside a 2-pixel margin at top and bottom. For a 24-pixel
  // bar, 2 + (24 - 4 - 16) / 2 = 4.
  const int top = 2 + (bar.Height() - 4 - 16) / 2;
  ::TextOutA(memory, 0, top, text, static_cast<int>(sizeof text - 1));
  int differing = 0;
  for (int y = 0; y < bar.Height(); ++y)
    for (int x = 0; x < static_cast<int>(sizeof text + 1) * 8; ++x) differing += shown->At(x, y) != ::GetPixel(memory, x, y);
  EXPECT_EQ(differing, 0);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

// The toolbar sits at the top of the client area and the status bar at its bottom. The MDI client
// fills exactly the space between them.
TEST_F(ControlBarTest, BarsDockAndToggle) {
  ASSERT_TRUE(Start());
  CRect client, bar, status, mdi;
  Main()->GetClientRect(&client);
  // Converts window rectangles to the frame's client coordinates so they compare with client.
  auto place = [&](HWND h) {
    CRect r;
    GetWindowRect(h, &r);
    Main()->ScreenToClient(&r);
    return r;
  };
  bar = place(Main()->m_wndToolBar.m_hWnd);
  status = place(Main()->m_wndStatusBar.m_hWnd);
  mdi = place(Main()->m_hWndMDIClient);
  EXPECT_EQ(bar.top, 0) << client.bottom << " " << status.top << " " << status.bottom << " " << mdi.top << " " << mdi.bottom;
  EXPECT_EQ(mdi.top, bar.bottom);
  EXPECT_EQ(mdi.bottom, status.top);
  EXPECT_EQ(status.bottom, client.bottom);
  // The toggle hides the bar, the client grows, and the menu item loses its tick.
  Main()->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
  EXPECT_FALSE(Main()->m_wndToolBar.IsWindowVisible());
  // With the toolbar hidden, the MDI client moves up to the top edge.
  EXPECT_EQ(place(Main()->m_hWndMDIClient).top, 0);
  CTestCmdUI probe;
  probe.m_nID = ID_VIEW_TOOLBAR;
  probe.DoUpdate(Main(), TRUE);
  // The update handler unticks View/Toolbar while the bar is hidden and ticks it again after the
  // second toggle restores it.
  EXPECT_EQ(probe.m_nCheck, 0);
  Main()->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
  probe.DoUpdate(Main(), TRUE);
  EXPECT_EQ(probe.m_nCheck, 1);
  EXPECT_EQ(place(Main()->m_hWndMDIClient).top, bar.bottom);
}

TEST_F(ControlBarTest, PlaceholderTakesAChildWindowThatFollowsItsHandler) {
  ASSERT_TRUE(Start());
  CToolBar& bar = Main()->m_wndToolBar;
  // Turns item 4 into a 200-pixel separator with id 102. This placeholder has no button window,
  // and a combo box is placed over it.
  bar.SetButtonInfo(4, 102, TBBS_SEPARATOR, 200);
  EXPECT_EQ(bar.GetButtonWindow(4), nullptr);
  CRect r;
  bar.GetItemRect(4, &r);
  EXPECT_EQ(r.Width(), 200);
  // The expected left edge adds a 4-pixel lead to three button widths and one separator width for
  // the items before index 4.
  EXPECT_EQ(r.left, 4 + 2 * CToolBar::kButtonWidth + CToolBar::kSeparatorWidth + CToolBar::kButtonWidth);
  CComboBox combo;
  r.top = 3;
  r.bottom = 103;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, r, &bar, 102));
  combo.AddString("None");
  // The idle update reaches the combo box through its control id, as it does a button.
  app->OnIdle(0);
  EXPECT_FALSE(combo.IsWindowEnabled());  // nothing handles 102 here
  bar.CheckButton(ID_FILE_SAVE);
  EXPECT_TRUE(bar.GetToolBarCtrl().IsButtonChecked(ID_FILE_SAVE));
  // The state dump must list the Save button, by its numeric command id, as both enabled and
  // checked.
  EXPECT_NE(mfc::DumpState().find("button 57603 enabled checked"), std::string::npos) << mfc::DumpState();
}

// Picking the greyed Cut item fails with ScriptError, and the recorded menu text shows the item
// with its id and a grey mark. Promote, which the view handles, is accepted and runs once
// RunUntilIdle processes the queued command.
TEST_F(ControlBarTest, PopupMenuGreysUnhandledItems) {
  ASSERT_TRUE(Start());
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, ID_EDIT_CUT, "Cut");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, kViewCommand, "Promote");
  ScriptedUser::Queue(user::Menu("Cut"));
  EXPECT_THROW(menu.TrackPopupMenu(TPM_LEFTALIGN, 10, 10, Main()), win32::ScriptError);
  EXPECT_NE(ScriptedUser::History().back().text.find("Cut\t" + std::to_string(ID_EDIT_CUT) + " [grey]"),
            std::string::npos)
      << ScriptedUser::History().back().text;
  ScriptedUser::Queue(user::Menu("Promote"));
  EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTALIGN, 10, 10, Main()));
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(Ran(), std::vector<std::string>{"view:" + std::to_string(kViewCommand)});
}

}  // namespace
}  // namespace mfctest
