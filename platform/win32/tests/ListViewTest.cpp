/*
 * Exercises a report-style list view: item and sub-item text, selection state and its
 * notifications, the scripted user's clicks and keys, geometry and hit tests, sorting, image lists
 * and scrolling. Each list is built by List under one host window with three fixed columns, and
 * the recorded notes are cleared so that each test checks only what its own calls produced. Text
 * and SetText wrap cell access, Select and Selected wrap selection, and Only picks the recorded
 * notes of one code. The 40 given to MakeControl is the number the tests later pass to CodesOf and
 * to the scripted user actions.
 */
#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::ElementsAre;

namespace {

class ListViewTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    host = MakeHost();
  }
  // A report list of three columns (60, 80, 100 pixels) and the items given.
  HWND List(DWORD style, std::initializer_list<const char*> items, DWORD exStyle = LVS_EX_FULLROWSELECT) {
    // Report style is added to whatever style is asked for, and the 300 pixel width holds the 240
    // pixels of columns.
    HWND l = MakeControl(host, WC_LISTVIEWA, LVS_REPORT | style, 40, 0, 0, 300, 200);
    // A test passing 0 here, as GeometryAndHitTests does, turns full-row selection off, which
    // changes what LVM_HITTEST finds.
    SendMessageA(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(exStyle));
    const char* titles[] = {"Name", "Value", "Kind"};
    int widths[] = {60, 80, 100};
    for (int c = 0; c < 3; ++c) {
      LVCOLUMNA col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = const_cast<char*>(titles[c]);
      col.cx = widths[c];
      // Each insert must land at its own index, so the columns are 0, 1 and 2 in order.
      EXPECT_EQ(SendMessageA(l, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col)), c);
    }
    int i = 0;
    for (const char* text : items) {
      LVITEMA item{};
      item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
      item.iItem = i;
      item.pszText = const_cast<char*>(text);
      // Each item's lParam is 100 plus its index, so "a" carries 100 and "b" 101; the find and
      // sort tests rely on these values.
      item.lParam = 100 + i;
      // -1 means no image, and ItemsAndSubItems reads it back unchanged.
      item.iImage = -1;
      EXPECT_EQ(SendMessageA(l, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
      ++i;
    }
    // Inserting the columns and items records notes, and clearing them here keeps those out of
    // every test's counts.
    Notes().clear();
    return l;
  }
  // The list of List with count rows "r0", "r1", ...
  HWND Rows(int count) {
    // Rows starts from an empty List, so its items carry only text and full-row selection stays
    // on.
    HWND l = List(0, {});
    for (int i = 0; i < count; ++i) {
      std::string name = "r" + std::to_string(i);
      LVITEMA item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = name.data();
      SendMessageA(l, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    return l;
  }
  std::string Text(HWND l, int i, int sub) {
    // The zeroed buffer makes the result an empty string when nothing is written, and cchTextMax
    // gives the control the buffer's 64 bytes.
    char buffer[64] = {};
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(l, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  bool SetText(HWND l, int i, int sub, const char* text) {
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = const_cast<char*>(text);
    // Nonzero is success; ItemsAndSubItems expects failure for a column or an item that does not
    // exist.
    return SendMessageA(l, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) != 0;
  }
  BOOL Select(HWND l, int i, bool on) {
    LVITEMA item{};
    item.state = on ? LVIS_SELECTED : 0;
    // Only the selected bit is in the mask, so focus and the other state bits are left as they
    // are.
    item.stateMask = LVIS_SELECTED;
    return static_cast<BOOL>(SendMessageA(l, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)));
  }
  std::vector<int> Selected(HWND l) {
    std::vector<int> out;
    // A start of -1 searches from the first item, and each found index starts the next search
    // until -1 ends the loop. With items 0 and 2 selected, the calls return 0, then 2, then -1.
    for (int i = -1; (i = static_cast<int>(SendMessageA(l, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
      out.push_back(i);
    return out;
  }
  // The notes of one code.
  std::vector<Note> Only(UINT code) {
    std::vector<Note> out;
    // Notes keep their recorded order, so the first element is the earliest note of that code.
    for (const Note& n : Notes())
      if (n.code == code) out.push_back(n);
    return out;
  }
  HWND host = nullptr;
};

TEST_F(ListViewTest, ItemsAndSubItems) {
  // Sub-item 2 is the Kind column; column 3 and item 5 do not exist, so setting them fails.
  HWND l = List(0, {"a", "b"});
  EXPECT_EQ(SendMessageA(l, LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_TRUE(SetText(l, 1, 2, "kind"));
  EXPECT_EQ(Text(l, 1, 2), "kind");
  EXPECT_FALSE(SetText(l, 1, 3, "no such column"));
  EXPECT_FALSE(SetText(l, 5, 0, "no such item"));
  LVITEMA item{};
  item.mask = LVIF_PARAM | LVIF_IMAGE;
  item.iItem = 1;
  ASSERT_TRUE(SendMessageA(l, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.lParam, 101);
  EXPECT_EQ(item.iImage, -1);
  LVFINDINFOA find{};
  find.flags = LVFI_PARAM;
  find.lParam = 101;
  // A start of -1 searches all items, and the match is by lParam, so 101 finds item 1.
  EXPECT_EQ(SendMessageA(l, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 1);
  Notes().clear();
  EXPECT_TRUE(SendMessageA(l, LVM_DELETEITEM, 0, 0));
  EXPECT_EQ(Text(l, 0, 0), "b");
  EXPECT_TRUE(SendMessageA(l, LVM_DELETEALLITEMS, 0, 0));
  // One note for deleting item 0, one for the delete-all, then one more for the remaining item
  // "b".
  EXPECT_THAT(CodesOf(40), ElementsAre(LVN_DELETEITEM, LVN_DELETEALLITEMS, LVN_DELETEITEM));
  EXPECT_EQ(SendMessageA(l, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, StateChangesAreAnnouncedAndMayBeRefused) {
  HWND l = List(LVS_SINGLESEL, {"a", "b", "c"});
  EXPECT_TRUE(Select(l, 0, true));
  EXPECT_TRUE(Select(l, 2, true));
  EXPECT_EQ(Selected(l), (std::vector<int>{2}));
  auto changed = Only(LVN_ITEMCHANGED);
  // Three changes: item 0 selected, item 0 deselected, item 2 selected.
  ASSERT_EQ(changed.size(), 3u);
  // The single selection moves: item 0 is deselected before item 2 is selected.
  EXPECT_EQ(changed[1].item, 0);
  EXPECT_EQ(changed[1].oldState, static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(changed[1].newState, 0u);
  EXPECT_EQ(changed[2].item, 2);
  EXPECT_EQ(changed[2].changed, static_cast<UINT>(LVIF_STATE));
  // Answering TRUE to the next LVN_ITEMCHANGING refuses the change, so Select reports failure and
  // item 2 keeps the selection.
  NotifyAnswers().push_back({LVN_ITEMCHANGING, TRUE});
  EXPECT_FALSE(Select(l, 1, true));
  EXPECT_EQ(Selected(l), (std::vector<int>{2}));
}

TEST_F(ListViewTest, TheUsersClicksSelect) {
  HWND l = List(0, {"a", "b", "c"});
  // Clicking row 1 selects it and moves the focus there, with one NM_CLICK naming the row.
  ScriptedUser::Perform(host, user::Select(40, 1));
  EXPECT_EQ(Selected(l), (std::vector<int>{1}));
  EXPECT_EQ(SendMessageA(l, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
  auto clicks = Only(NM_CLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].item, 1);
  // SelectMany leaves exactly rows 0 and 2 selected, dropping row 1.
  ScriptedUser::Perform(host, user::SelectMany(40, {0, 2}));
  EXPECT_EQ(Selected(l), (std::vector<int>{0, 2}));
  // A click on empty space clears the selection.
  ScriptedUser::Perform(host, user::Select(40, -1));
  EXPECT_TRUE(Selected(l).empty());
}

TEST_F(ListViewTest, DoubleClickLeavesTheCursorOnTheCell) {
  HWND l = List(0, {"a", "b", "c"});
  // Double-clicks row 1 in column 2; the note names both, and one LVN_ITEMACTIVATE follows.
  ScriptedUser::Perform(host, user::DoubleClick(40, 1, 2));
  auto dbl = Only(NM_DBLCLK);
  ASSERT_EQ(dbl.size(), 1u);
  EXPECT_EQ(dbl[0].item, 1);
  EXPECT_EQ(dbl[0].sub, 2);
  EXPECT_EQ(Only(LVN_ITEMACTIVATE).size(), 1u);
  // As a handler finds the item and column under the mouse.
  LVHITTESTINFO hit{};
  // The cursor is in screen coordinates, and the hit test needs the list's client coordinates.
  GetCursorPos(&hit.pt);
  ScreenToClient(l, &hit.pt);
  EXPECT_EQ(SendMessageA(l, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.iSubItem, 2);
}

TEST_F(ListViewTest, RightClickSelectsThenNotifies) {
  HWND l = List(0, {"a", "b"});
  ScriptedUser::Perform(host, user::RightClick(40, 1));
  EXPECT_EQ(Selected(l), (std::vector<int>{1}));
  auto codes = CodesOf(40);
  // NM_RCLICK being the last code shows that the selection notes come before it.
  EXPECT_EQ(codes.back(), static_cast<UINT>(NM_RCLICK));
  EXPECT_EQ(Only(NM_RCLICK)[0].item, 1);
}

TEST_F(ListViewTest, ColumnHeaderClick) {
  List(0, {"a"});
  ScriptedUser::Perform(host, user::ClickColumn(40, 1));
  auto clicks = Only(LVN_COLUMNCLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].sub, 1);
  // No row was clicked, so the item is -1 and the column is given in sub.
  EXPECT_EQ(clicks[0].item, -1);
}

TEST_F(ListViewTest, GeometryAndHitTests) {
  HWND l = List(0, {"a", "b"}, 0);
  RECT r{};
  r.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageA(l, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  // Item 1 starts below the header and row 0, 20 + 16 = 36, and ends at 60 + 80 + 100 = 240.
  EXPECT_EQ(r.top, 36);  // header 20, rows 16
  EXPECT_EQ(r.right, 240);
  RECT sub{};
  // For LVM_GETSUBITEMRECT the top field chooses the sub-item and left the part, so this asks for
  // the bounds of column 2.
  sub.top = 2;
  sub.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageA(l, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
  // Column 2 starts after columns 0 and 1: 60 + 80 = 140.
  EXPECT_EQ(sub.left, 140);
  EXPECT_EQ(sub.right, 240);
  // Without full-row selection only the first column hits the item.
  LVHITTESTINFO hit{};
  // (100, 40) lies in column 1, from 60 to 140, and in row 1, from 36 to 52.
  hit.pt = POINT{100, 40};
  EXPECT_EQ(SendMessageA(l, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
  EXPECT_EQ(SendMessageA(l, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.iSubItem, 1);
  hit.pt = POINT{10, 40};
  EXPECT_EQ(SendMessageA(l, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
}

// Returns a positive value when a is less than b, so larger lParams sort first: 102, 101, 100
// gives c, b, a.
int CALLBACK ByParamDescending(LPARAM a, LPARAM b, LPARAM) { return a < b ? 1 : (a > b ? -1 : 0); }

TEST_F(ListViewTest, SortingByValue) {
  HWND l = List(0, {"a", "b", "c"});
  ASSERT_TRUE(SendMessageA(l, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&ByParamDescending)));
  EXPECT_EQ(Text(l, 0, 0), "c");
  EXPECT_EQ(Text(l, 2, 0), "a");
}

TEST_F(ListViewTest, ImageListsAndImages) {
  HWND l = List(0, {"a"}, LVS_EX_SUBITEMIMAGES);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK, 4, 0);
  // The return is the previous list, and there was none.
  EXPECT_EQ(SendMessageA(l, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)), 0);
  EXPECT_EQ(SendMessageA(l, LVM_GETIMAGELIST, LVSIL_SMALL, 0), reinterpret_cast<LRESULT>(images));
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = 0;
  item.iSubItem = 1;
  // LVS_EX_SUBITEMIMAGES lets sub-item 1 hold an image index of its own.
  item.iImage = 3;
  ASSERT_TRUE(SendMessageA(l, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  // Clearing the field before the read shows that the 3 comes from the control.
  item.iImage = 0;
  SendMessageA(l, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.iImage, 3);
  ImageList_Destroy(images);
}

// Scroll requests, from the bar, the wheel or a program, move the first row in
// view by what they ask and never past the first or the last page.
// Page Down and Page Up move the selection a page less one row (eleven rows show:
// ten), never past the ends, and keep it in view.
TEST_F(ListViewTest, PageKeysMoveTheSelectionAPageLessOneRow) {
  HWND l = Rows(30);
  SetFocus(l);
  const struct {
    UINT key;
    int selected;
  } steps[] = {{VK_DOWN, 0}, {VK_NEXT, 10}, {VK_NEXT, 20}, {VK_NEXT, 29}, {VK_PRIOR, 19}, {VK_PRIOR, 9}, {VK_PRIOR, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    ScriptedUser::Perform(host, user::Key(step.key));
    EXPECT_EQ(SendMessageA(l, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), step.selected);
    const int top = static_cast<int>(SendMessageA(l, LVM_GETTOPINDEX, 0, 0));
    // top <= selected < top + 11 means the selected row is among the eleven in view.
    EXPECT_LE(top, step.selected);
    EXPECT_GT(top + 11, step.selected);
  }
}

TEST_F(ListViewTest, ScrollRequestsStayWithinTheRows) {
  HWND l = Rows(64);
  ScriptedUser::RunUntilIdle();
  // 200 pixels high: a header of 20 and eleven whole rows of 16 in view.
  const int page = static_cast<int>(SendMessageA(l, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_EQ(page, 11);
  // With 64 rows and 11 in view, the last possible first row is 53.
  const int last = 64 - page;
  // Cases run in order, each from where the one before left off: 1, then 1 + 11 = 12, back a line
  // to 11, the bottom 53, still 53, a wheel notch up of 3 rows to 50, 0, still 0, 80 pixels as 5
  // rows of 16, and huge offsets of either sign stopping at 53 and 0.
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int top;  // the first row in view after it
  } cases[] = {
      {"a line down", WM_VSCROLL, SB_LINEDOWN, 0, 1},
      {"a page down", WM_VSCROLL, SB_PAGEDOWN, 0, 1 + page},
      {"a line up", WM_VSCROLL, SB_LINEUP, 0, page},
      {"the bottom", WM_VSCROLL, SB_BOTTOM, 0, last},
      {"a line past the end", WM_VSCROLL, SB_LINEDOWN, 0, last},
      {"a notch of the wheel up", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, last - 3},
      {"the top", WM_VSCROLL, SB_TOP, 0, 0},
      {"a page before the first", WM_VSCROLL, SB_PAGEUP, 0, 0},
      {"a program's 5 rows", LVM_SCROLL, 0, 5 * 16, 5},
      {"a program's huge offsets", LVM_SCROLL, 0x7FFFFFFF, 0x7FFFFFFF, last},
      {"and negative ones", LVM_SCROLL, static_cast<WPARAM>(-0x7FFFFFFF), -0x7FFFFFFF, 0},
  };
  for (const Case& c : cases) {
    SendMessageA(l, c.msg, c.wParam, c.lParam);
    EXPECT_EQ(SendMessageA(l, LVM_GETTOPINDEX, 0, 0), c.top) << c.what;
    // nMax is the last row index, 63, nPage the rows in view and nPos the first row, so the bar
    // must agree with LVM_GETTOPINDEX.
    SCROLLINFO si{sizeof si, SIF_POS | SIF_PAGE | SIF_RANGE};
    ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &si));
    EXPECT_EQ(std::vector<int>({si.nMax, static_cast<int>(si.nPage), si.nPos}), std::vector<int>({63, page, c.top}))
        << c.what;
    // The columns fit the width: nothing moves sideways.
    RECT r{LVIR_BOUNDS};
    SendMessageA(l, LVM_GETITEMRECT, static_cast<WPARAM>(c.top), reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0) << c.what;
  }
}

}  // namespace
