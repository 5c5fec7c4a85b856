/*
 * Exercises tab, progress bar and tooltip controls by sending them messages and scripted user
 * actions, then checking return values, state read back and the notifications recorded for the
 * host. TabTest makes the host window that every control here is created under, and ProgressTest
 * reuses it unchanged. ToolTipTest destroys that host and replaces it with a window of its own
 * class, whose procedure supplies tooltip text on TTN_NEEDTEXTA. That procedure counts each
 * request in a static counter, which SetUp resets before every test.
 */
#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::ElementsAre;

namespace {

class TabTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    host = MakeHost();
  }
  // Inserts a tab carrying text and lParam at index at, and returns the index the control reports.
  // An index past the end lands at the end: inserting at 5 when there is one tab gives 1.
  int AddTab(HWND tabs, int at, const char* text, LPARAM value) {
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<char*>(text);
    item.lParam = value;
    return static_cast<int>(SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item)));
  }
  HWND host = nullptr;
};

TEST_F(TabTest, TheFirstTabBecomesCurrentAndOnlyTheUserIsAnnounced) {
  HWND tabs = MakeControl(host, WC_TABCONTROLA, 0, 60, 0, 0, 300, 200);
  // A tab control with no tabs has no current tab.
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(AddTab(tabs, 0, "One", 10), 0);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(AddTab(tabs, 5, "Two", 20), 1);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
  // TCM_SETCURSEL returns the previous index 0 and sends no notification, so Notes stays empty.
  EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 1, 0), 0);
  EXPECT_TRUE(Notes().empty());
  // The user's click moves the selection from 1 back to 0, and the host is told TCN_SELCHANGING,
  // TCN_SELCHANGE and NM_CLICK, in that order.
  ScriptedUser::Perform(host, user::Select(60, 0));
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_THAT(CodesOf(60), ElementsAre(TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK));
  // Answering TRUE to TCN_SELCHANGING refuses the change, so tab 0 stays current and tab 1 keeps
  // its lParam 20.
  NotifyAnswers().push_back({TCN_SELCHANGING, TRUE});
  ScriptedUser::Perform(host, user::Select(60, 1));
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
  TCITEMA item{};
  item.mask = TCIF_PARAM;
  SendMessageA(tabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.lParam, 20);
  // A tab inserted before the current one moves the current index on.
  AddTab(tabs, 0, "Zero", 0);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
}

TEST_F(TabTest, DisplayAreaConversions) {
  for (DWORD style : {0u, static_cast<DWORD>(TCS_BOTTOM)}) {
    HWND tabs = MakeControl(host, WC_TABCONTROLA, style, 61, 0, 0, 300, 200);
    RECT r{0, 0, 300, 200};
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    // The 200-pixel window loses 4 pixels of border and a 20-pixel tab row, leaving 176. The top
    // is 22 (row plus border) with tabs on top, and 2 when they sit at the bottom.
    EXPECT_EQ(r.bottom - r.top, 200 - 4 - 20);
    EXPECT_EQ(r.top, style ? 2 : 22);
    // TRUE runs the conversion backwards, from display area to whole window.
    SendMessageA(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    RECT whole{0, 0, 300, 200};
    EXPECT_TRUE(EqualRect(&r, &whole));
    DestroyWindow(tabs);
  }
}

class ProgressTest : public TabTest {};

TEST_F(ProgressTest, RangePositionAndStep) {
  HWND bar = MakeControl(host, PROGRESS_CLASSA, 0, 70, 0, 0, 200, 20);
  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    int pos;
  } cases[] = {
      {PBM_SETPOS, 40, 0, 0, 40},
      {PBM_SETPOS, 250, 0, 40, 100},  // clamped to the range
      {PBM_SETRANGE, 0, MAKELPARAM(0, 50), MAKELONG(0, 100), 50},
      {PBM_SETSTEP, 20, 0, 10, 50},
      {PBM_DELTAPOS, static_cast<WPARAM>(-45), 0, 50, 5},
      {PBM_STEPIT, 0, 0, 5, 25},
      {PBM_STEPIT, 0, 0, 25, 45},
      {PBM_STEPIT, 0, 0, 45, 15},  // past the end it starts again
  };
  // Each message returns the old value. From the default range 0 to 100, SETPOS 250 clamps to 100.
  // SETRANGE returns the old range packed as MAKELONG(0, 100) and clamps the position to 50.
  // DELTAPOS -45 gives 5. STEPIT then goes 5 to 25 to 45, and 65 passes the top of 50, so it wraps
  // to 65 - 50 = 15.
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageA(bar, c.msg, c.wParam, c.lParam), c.result) << c.msg;
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), c.pos) << c.msg;
  }
  PBRANGE range{};
  // With TRUE the result is the low end, 0, and the struct receives both ends.
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
  EXPECT_EQ(range.iHigh, 50);
}

class ToolTipTest : public TabTest {
 protected:
  // The tools are added with TTF_IDISHWND, so idFrom holds the hovered button's handle. The button
  // with ID 1 gets "First tip" and any other gets an empty text.
  static LRESULT CALLBACK HostWithTips(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_NEEDTEXTA) {
      auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
      ++asked;
      info->lpszText = GetDlgCtrlID(reinterpret_cast<HWND>(info->hdr.idFrom)) == 1 ? const_cast<char*>("First tip")
                                                                                    : const_cast<char*>("");
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  void SetUp() override {
    TabTest::SetUp();
    asked = 0;
    DestroyWindow(host);
    // The class is registered once per process, because SetUp runs again for every test.
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = HostWithTips;
      wc.lpszClassName = "TipHost";
      RegisterClassExA(&wc);
    }
    host = CreateWindowExA(0, "TipHost", "Tips", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    first = MakeControl(host, "BUTTON", 0, 1, 10, 10, 80, 20, "First");
    second = MakeControl(host, "BUTTON", 0, 2, 10, 50, 80, 20, "Second");
    tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, host, nullptr, nullptr, nullptr);
  }
  // Registers a control as a tool keyed by its handle, with TTF_SUBCLASS and the text callback, so
  // the text is asked of the host.
  BOOL AddTool(HWND control) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = host;
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    return static_cast<BOOL>(SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  // A hidden tip reads as empty whatever text it last held.
  std::string Shown() {
    char text[64] = {};
    GetWindowTextA(tips, text, sizeof text);
    return IsWindowVisible(tips) ? text : "";
  }
  static int asked;
  HWND first = nullptr, second = nullptr, tips = nullptr;
};
int ToolTipTest::asked = 0;

TEST_F(ToolTipTest, HoveringAToolShowsTheTextAskedFor) {
  ASSERT_TRUE(tips);
  EXPECT_TRUE(AddTool(first));
  // -1 is the previous width, returned when no width had been set.
  EXPECT_EQ(SendMessageA(tips, TTM_SETMAXTIPWIDTH, 0, 400), -1);
  EXPECT_EQ(SendMessageA(tips, TTM_GETMAXTIPWIDTH, 0, 0), 400);
  ScriptedUser::Perform(host, user::Hover(1));
  EXPECT_EQ(Shown(), "First tip");
  EXPECT_EQ(asked, 1);
  // Moving away hides the tip.
  ScriptedUser::Perform(host, user::Hover(2));
  EXPECT_EQ(Shown(), "");
  // Hovering the second button removes no tool; only the first was ever added.
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
}

TEST_F(ToolTipTest, AControlAddedLaterHasNoTipUntilAdded) {
  AddTool(first);
  ScriptedUser::Perform(host, user::Hover(2));
  // The second button is not a tool yet, so the host is never asked for text.
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(AddTool(second));
  ScriptedUser::Perform(host, user::Hover(2));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Shown(), "");  // an empty text shows nothing
  TOOLINFOA tooSmall{};
  // A cbSize of 8 is too small for any TOOLINFOA, so the add is refused.
  tooSmall.cbSize = 8;
  EXPECT_FALSE(SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tooSmall)));
}

TEST_F(ToolTipTest, DestroyingAToolRemovesIt) {
  AddTool(first);
  AddTool(second);
  // Destroying a tool's window drops that tool and leaves the other.
  DestroyWindow(first);
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
}

}  // namespace
