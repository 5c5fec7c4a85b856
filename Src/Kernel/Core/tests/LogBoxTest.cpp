// The log box as a log target, and the profiler box paging through the profiler's
// tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/LogBox.h"
#include "Core/ProfBox.h"
#include "Core/Profiler.h"
#include "Core/WinResources.h"
#include "ToolkitTestSupport.h"

namespace TRV {

namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Scans dialog slots 1 through WIN_APP_MAX_DIALOGS and returns the first registered window whose
// object casts to T, or null if there is none.
template <typename T>
T* FindRegistered() {
  for (uint32_t slot = 1; slot <= WIN_APP_MAX_DIALOGS; ++slot)
    if (T* box = ObjCast<T>(WWindow::StaticWindowGetObject(WIN_AppGetDialog(slot)))) return box;
  return nullptr;
}

// Text past 1023 chars is cut off; the result is empty if the call fails, since the buffer starts
// empty.
std::string TextOf(HWND hwnd) {
  char text[1024] = "";
  GetWindowTextA(hwnd, text, sizeof(text));
  return text;
}

// A bare WWindow type, so each test can make a main window for the boxes.
class WLogMainWindow : public WWindow {
  TRV_DECLARE_CLASS(WLogMainWindow, WClass)
};
TRV_IMPLEMENT_CLASS(WLogMainWindow, WWindow, WClass)

class LogBoxTest : public test::ToolkitTest {
 protected:
  // Logging starts at LOG_LEVEL_LOG, the level Write uses, and the main window is made and
  // installed before any box is shown.
  void SetUp() override {
    ToolkitTest::SetUp();
    LOG_Init(LOG_LEVEL_LOG, 0);
    ASSERT_TRUE(main.WindowCreate(nullptr, 0, 0, 300, 200, "Main", WS_OVERLAPPEDWINDOW, 0, 0));
    WIN_SetMainWindow(&main);
  }
  // Both boxes are hidden before the main window is cleared and destroyed, the reverse of SetUp.
  void TearDown() override {
    WIN_LogBox(false, false);
    WIN_ProfBox(false, false);
    WIN_SetMainWindow(nullptr);
    main.WindowDestroy();
    ToolkitTest::TearDown();
  }

  // A bad row makes LB_GETTEXTLEN negative, which is clamped to 0.
  static std::vector<std::string> Lines(WLogDialogTarget* box) {
    std::vector<std::string> lines;
    HWND list = GetDlgItem(box->WindowGetHandle(), IDC_WIN_LOG_LIST);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      std::string text(size_t(std::max<LRESULT>(SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0), 0)), '\0');
      SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
      lines.push_back(text.c_str());
    }
    return lines;
  }
  // NOPREFIX makes a row equal the text, unlike LOG_Logf, whose row starts with "[Log] ".
  static void Write(const std::string& text) { LOG_Write(LOG_LEVEL_LOG, LOG_FLAG_NOPREFIX, text.c_str()); }

  WLogMainWindow main;
};

TEST_F(LogBoxTest, ShowsRecentLinesThenFollowsTheLog) {
  // A line longer than a replayed line once was comes back whole, as its own row.
  const std::string longBefore(600, 'b');
  // Lines written before the box exists are replayed into it when it is first shown, the 600-char
  // one as a single row.
  Write(longBefore);
  Write("before");
  // With these arguments the call only reports whether the box is up, and it is not yet.
  EXPECT_FALSE(WIN_LogBox(false, true));
  ASSERT_TRUE(WIN_LogBox(true, false));
  EXPECT_TRUE(WIN_LogBox(false, true));
  WLogDialogTarget* box = FindRegistered<WLogDialogTarget>();
  ASSERT_NE(box, nullptr);
  HWND hwnd = box->WindowGetHandle();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(TextOf(hwnd), "Log");
  // Lower right of the screen.
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN) - 50);
  EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN) - 50);

  Write("after");
  LOG_Logf("prefixed %d", 7);
  EXPECT_EQ(Lines(box), (std::vector<std::string>{longBefore, "before", "after", "[Log] prefixed 7"}));

  // Only one line feed goes; a line without one stays as it is; long lines stay whole.
  box->mTarget.LogTargetWrite("no feed");
  box->mTarget.LogTargetWrite("two feeds\n\n");
  box->mTarget.LogTargetWrite(nullptr);
  box->mTarget.LogTargetWrite((std::string(300, 'z') + "\n").c_str());
  std::vector<std::string> lines = Lines(box);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], "no feed");
  EXPECT_EQ(lines[5], "two feeds\n");
  EXPECT_EQ(lines[6], std::string(300, 'z'));
}

TEST_F(LogBoxTest, KeepsAtMost201Lines) {
  ASSERT_TRUE(WIN_LogBox(true, false));
  WLogDialogTarget* box = FindRegistered<WLogDialogTarget>();
  ASSERT_NE(box, nullptr);
  // Clears the replayed rows so the count starts from zero.
  SendDlgItemMessageA(box->WindowGetHandle(), IDC_WIN_LOG_LIST, LB_RESETCONTENT, 0, 0);
  for (int i = 1; i <= 250; ++i) {
    Write("line " + std::to_string(i));
    // Checked after every write, so the cap holds throughout and not only at the end.
    ASSERT_LE(Lines(box).size(), 201u);
  }
  std::vector<std::string> lines = Lines(box);
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_EQ(lines.front(), "line 50");
  EXPECT_EQ(lines.back(), "line 250");
}

TEST_F(LogBoxTest, ClosingUnregistersAndShowingAgainDoesNotReplay) {
  ASSERT_TRUE(WIN_LogBox(true, false));
  WLogDialogTarget* box = FindRegistered<WLogDialogTarget>();
  ASSERT_NE(box, nullptr);
  HWND hwnd = box->WindowGetHandle();
  Write("seen");
  const size_t seen = Lines(box).size();

  // Enter and Escape do not close it; the close button hides it and unregisters it.
  ScriptedUser::Perform(hwnd, user::Key(VK_RETURN));
  ScriptedUser::Perform(hwnd, user::Key(VK_ESCAPE));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // Closing hides and disables the window but keeps it, so showing it again reuses the same
  // handle.
  ScriptedUser::Perform(hwnd, user::Close());
  EXPECT_FALSE(WIN_LogBox(false, true));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsWindowEnabled(hwnd));

  // Written while the box is closed, so it never reaches the list; reopening adds only lines
  // written after it.
  Write("missed");
  ASSERT_TRUE(WIN_LogBox(true, false));
  EXPECT_EQ(box->WindowGetHandle(), hwnd);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsWindowEnabled(hwnd));
  Write("seen again");
  std::vector<std::string> lines = Lines(box);
  ASSERT_EQ(lines.size(), seen + 1);
  EXPECT_EQ(lines.back(), "seen again");
}

TEST_F(LogBoxTest, ListFollowsTheBoxSize) {
  ASSERT_TRUE(WIN_LogBox(true, false));
  WLogDialogTarget* box = FindRegistered<WLogDialogTarget>();
  ASSERT_NE(box, nullptr);
  HWND hwnd = box->WindowGetHandle(), list = GetDlgItem(hwnd, IDC_WIN_LOG_LIST);
  // 60 rows make the list scroll. The top is then forced to row 0, so a nonzero top index
  // afterwards shows the resize scrolled it.
  for (int i = 0; i < 60; ++i) Write("line " + std::to_string(i));
  SendMessageA(list, LB_SETTOPINDEX, 0, 0);
  RECT before, boxRect;
  GetWindowRect(list, &before);
  GetWindowRect(hwnd, &boxRect);
  RECT bigger = boxRect;
  bigger.right += 40;
  bigger.bottom += 30;
  ScriptedUser::DragResize(hwnd, bigger);
  RECT after;
  GetWindowRect(list, &after);
  // The list grows by exactly the box's 40 and 30 pixels.
  EXPECT_EQ(after.right - after.left, before.right - before.left + 40);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 30);
  // The newest line is in view after the change.
  const LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
  EXPECT_GT(top, 0);

  // It cannot be dragged below 100 x 100.
  RECT tiny = boxRect;
  tiny.right = tiny.left + 20;
  tiny.bottom = tiny.top + 20;
  ScriptedUser::DragResize(hwnd, tiny);
  GetWindowRect(hwnd, &after);
  EXPECT_EQ(after.right - after.left, 100);
  EXPECT_EQ(after.bottom - after.top, 100);
}

// ---- Profiler box ---------------------------------------------------------------------------

const char* const kChildNames[] = {"c00", "c01", "c02", "c03", "c04", "c05", "c06", "c07", "c08",
                                   "c09", "c10", "c11", "c12", "c13", "c14", "c15", "c16"};

class ProfBoxTest : public LogBoxTest {
 protected:
  // A fixed tree is built under ROOT before the box is shown. The box shows total divided by
  // passes: Frame reads 0.040 / 2 = 20 ms, and each child 1 ms, or 5% of Frame. deep reads 0.5 ms,
  // 50% of c03. The seventeen children fill pages of eight as 8, 8 and 1.
  void SetUp() override {
    LogBoxTest::SetUp();
    PROF_GetRoot()->ProfClear();
    // ROOT / Frame (20 ms a pass) / c00 .. c16 (1 ms each, c03 with a child).
    frame = Add(PROF_GetRoot(), "Frame", 0.040f, 2);
    for (const char* name : kChildNames) Add(frame, name, 0.002f, 2);
    Add(frame->ProfFindChild("c03"), "deep", 0.001f, 2);
    ASSERT_TRUE(WIN_ProfBox(true, false));
    box = FindRegistered<WProfDialog>();
    ASSERT_NE(box, nullptr);
    hwnd = box->WindowGetHandle();
  }
  void TearDown() override {
    LogBoxTest::TearDown();
    PROF_GetRoot()->ProfClear();
  }
  static CProfNode* Add(CProfNode* parent, const char* name, float total, uint32_t passes) {
    CProfNode* node = new CProfNode(name);
    node->total = total;
    node->passes = passes;
    node->TreeSetParent(parent, false);
    return node;
  }
  std::string Item(int id) { return TextOf(GetDlgItem(hwnd, id)); }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(hwnd, id)) != FALSE; }
  // Column 1 of a row is its text, column 0 its progress bar and column 2 its button for opening
  // the child.
  std::string Row(uint32_t row) { return Item(int(WIN_ProfRowControl(row, 1))); }
  LRESULT Bar(uint32_t row) { return SendDlgItemMessageA(hwnd, int(WIN_ProfRowControl(row, 0)), PBM_GETPOS, 0, 0); }
  // One pass of the loop: the box updates, then every node counts a pass. The
  // pass count is put back so that the times shown stay put.
  void Tick() {
    box->DialogTick();
    ResetPasses(PROF_GetRoot());
  }
  // Every node goes back to 2 passes, because each DialogTick counts one more.
  static void ResetPasses(CProfNode* node) {
    node->passes = 2;
    for (TDatTreeIter<CProfNode> child(node); child; ++child) ResetPasses(*child);
  }
  void Click(int id) { ScriptedUser::Perform(hwnd, user::Click(id)); }

  CProfNode* frame = nullptr;
  WProfDialog* box = nullptr;
  HWND hwnd = nullptr;
};

TEST_F(ProfBoxTest, ShowingSwitchesProfilingOnAndClosingOff) {
  EXPECT_TRUE(PROF_IsEnabled());
  EXPECT_TRUE(WIN_ProfBox(false, true));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(TextOf(hwnd), "Profile");
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN) - 50);
  EXPECT_EQ(rect.top, 50);

  ScriptedUser::Perform(hwnd, user::Key(VK_ESCAPE));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  ScriptedUser::Perform(hwnd, user::Close());
  EXPECT_FALSE(WIN_ProfBox(false, true));
  EXPECT_FALSE(PROF_IsEnabled());
  EXPECT_FALSE(IsWindowVisible(hwnd));

  // Hidden, a tick refreshes nothing but still counts a pass.
  const uint32_t passes = frame->passes;
  SetDlgItemTextA(hwnd, IDC_WIN_PROF_HEADER, "untouched");
  box->DialogTick();
  EXPECT_EQ(Item(IDC_WIN_PROF_HEADER), "untouched");
  EXPECT_EQ(frame->passes, passes + 1);

  ASSERT_TRUE(WIN_ProfBox(true, false));
  EXPECT_EQ(box->WindowGetHandle(), hwnd);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(PROF_IsEnabled());
}

TEST_F(ProfBoxTest, PagesThroughTheChildrenEightAtATime) {
  Tick();
  // At the root: one child, no way back, one page.
  const std::string frameRow = Row(0);
  EXPECT_NE(frameRow.find("% 20.0000 ms : Frame"), std::string::npos) << frameRow;
  EXPECT_EQ(Row(1), "");
  EXPECT_FALSE(Enabled(IDC_WIN_PROF_BACK));
  EXPECT_EQ(Item(IDC_WIN_PROF_PAGE), "Page 01/01");
  EXPECT_TRUE(Enabled(int(WIN_ProfRowControl(0, 2))));
  EXPECT_FALSE(Enabled(int(WIN_ProfRowControl(1, 2))));

  Click(int(WIN_ProfRowControl(0, 2)));  // "Child0"
  Tick();  // takes the choice
  Tick();  // shows Frame
  EXPECT_EQ(Item(IDC_WIN_PROF_HEADER), "20.0000 ms : Frame");
  EXPECT_TRUE(Enabled(IDC_WIN_PROF_BACK));
  // 17 children at 8 a page need 3 pages.
  EXPECT_EQ(Item(IDC_WIN_PROF_PAGE), "Page 01/03");
  EXPECT_FALSE(Enabled(IDC_WIN_PROF_PAGE_PREV));
  EXPECT_TRUE(Enabled(IDC_WIN_PROF_PAGE_NEXT));
  EXPECT_EQ(Row(0), "05% 1.0000 ms : c00");
  EXPECT_EQ(Bar(0), 5);
  EXPECT_EQ(Row(7), "05% 1.0000 ms : c07");
  EXPECT_TRUE(Enabled(int(WIN_ProfRowControl(3, 2))));   // c03 has a child
  EXPECT_FALSE(Enabled(int(WIN_ProfRowControl(4, 2))));

  Click(IDC_WIN_PROF_PAGE_NEXT);
  Tick();
  EXPECT_EQ(Item(IDC_WIN_PROF_PAGE), "Page 02/03");
  EXPECT_EQ(Row(0), "05% 1.0000 ms : c08");
  Click(IDC_WIN_PROF_PAGE_NEXT);
  Tick();
  // The last page: only the first row is filled and there is no next page.
  EXPECT_EQ(Item(IDC_WIN_PROF_PAGE), "Page 03/03");
  // 17 = 8 + 8 + 1, so c16 is alone on page 3 and the empty row's bar reads 0.
  EXPECT_EQ(Row(0), "05% 1.0000 ms : c16");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Bar(1), 0);
  EXPECT_FALSE(Enabled(IDC_WIN_PROF_PAGE_NEXT));
  EXPECT_TRUE(Enabled(IDC_WIN_PROF_PAGE_PREV));
  // Sent directly, this command on the last page must not move past it.
  box->WindowCommandf("PageNext_Clicked");  // a click the disabled button cannot make
  Tick();
  EXPECT_EQ(Item(IDC_WIN_PROF_PAGE), "Page 03/03");

  // A change in the number of pages goes back to the first.
  Add(frame, "c17", 0.002f, 2);
  for (int i = 0; i < 7; ++i) Add(frame, "more", 0.002f, 2);
  Tick();
  EXPECT_EQ(Item(IDC_WIN_PROF_PAGE), "Page 01/04");
  // ScriptedUser throws when asked to click a disabled control.
  EXPECT_THROW(Click(IDC_WIN_PROF_PAGE_PREV), win32::ScriptError);  // disabled on the first page
}

TEST_F(ProfBoxTest, BackClimbsAndAMissingNodeIsNamed) {
  // Setting the path directly opens Frame / c03 without clicks. c03 shows 0.002 / 2 = 1 ms, and
  // deep 0.5 ms, 50% of that.
  box->mPath.AddItem(CDatString("Frame"));
  box->mPath.AddItem(CDatString("c03"));
  Tick();
  EXPECT_EQ(Item(IDC_WIN_PROF_HEADER), "1.0000 ms : c03");
  EXPECT_EQ(Row(0), "50% 0.5000 ms : deep");
  EXPECT_EQ(Bar(0), 50);

  Click(IDC_WIN_PROF_BACK);
  Tick();
  EXPECT_EQ(Item(IDC_WIN_PROF_HEADER), "20.0000 ms : Frame");

  // The node on display is cleared away: its name is reported.
  Click(IDC_WIN_PROF_CLEAR);
  EXPECT_FALSE(PROF_GetRoot()->TreeHasChildren());
  Tick();
  EXPECT_EQ(Item(IDC_WIN_PROF_HEADER), "Frame : No such node");
  EXPECT_EQ(Item(IDC_WIN_PROF_PAGE), "Page 00/00");
  EXPECT_EQ(Row(0), "");

  // Back from the missing node climbs to ROOT, which leaves the path empty.
  Click(IDC_WIN_PROF_BACK);
  Tick();
  EXPECT_TRUE(box->mPath.IsEmpty());
  EXPECT_EQ(Item(IDC_WIN_PROF_HEADER).find(" ms : ROOT") != std::string::npos, true);
  // Back at the root changes nothing.
  box->WindowCommandf("Back_Clicked");
  EXPECT_TRUE(box->mPath.IsEmpty());
}

}  // namespace

}  // namespace TRV
