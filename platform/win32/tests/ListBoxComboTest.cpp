/*
 * Tests list box and combo box controls by creating them on a host window, sending them messages
 * and scripted user actions, then checking replies, selection, recorded notification codes, sizes
 * and painted pixels. ListBoxTest makes the host in SetUp, and every helper-built control is a
 * child of it. List and Combo fill a new control and then clear Notes, so later checks see only
 * what the test itself causes. Tests name a control by the number given to MakeControl (20 for
 * lists, 30 for combos) in both user actions and CodesOf.
 */
#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ListBoxTest : public Win32Test {
 protected:
  void SetUp() override {
    // The base setup runs first so the fixture is ready before MakeHost uses it.
    Win32Test::SetUp();
    host = MakeHost();
  }
  // Items go in through LB_ADDSTRING, in the given order unless LBS_SORT reorders them.
  HWND List(DWORD style, std::initializer_list<const char*> items) {
    HWND l = MakeControl(host, "LISTBOX", style, 20, 0, 0, 120, 200);
    for (const char* item : items) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    Notes().clear();
    return l;
  }
  std::string Text(HWND l, int i) {
    // The zeroed buffer makes the result empty if nothing is written; item text must fit 63
    // characters.
    char buffer[64] = {};
    SendMessageA(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  std::vector<int> Selected(HWND l) {
    int items[16];
    // At most 16 indexes are read. A negative reply, which is LB_ERR on a single-selection list,
    // becomes {-1} so it can be compared as a vector.
    int n = static_cast<int>(SendMessageA(l, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(items)));
    return n < 0 ? std::vector<int>{-1} : std::vector<int>(items, items + n);
  }
  HWND host = nullptr;
};

TEST_F(ListBoxTest, StringsByOrderAndSort) {
  HWND sorted = List(LBS_SORT, {"pear", "Apple", "fig"});
  EXPECT_EQ(Text(sorted, 0), "Apple");
  EXPECT_EQ(Text(sorted, 2), "pear");
  // A name equal to others but for the case of its letters goes after them, and
  // every name finds its place among many.
  HWND many = List(LBS_SORT, {"b", "a", "B", "c", "A", "b2", "a"});
  // Names equal apart from case keep the order they were added in: the first "a" comes before "A",
  // and the last "a" comes after both. "b2" follows "B" because it is longer.
  const char* const manyOrder[] = {"a", "A", "a", "b", "B", "b2", "c"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Text(many, i), manyOrder[i]) << "row " << i;
  HWND plain = List(0, {"pear", "Apple"});
  // A plain list is not sorted, and the reply is the index the item was inserted at.
  EXPECT_EQ(SendMessageA(plain, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("kiwi")), 1);
  EXPECT_EQ(Text(plain, 1), "kiwi");
  // Index 9 is past the three items, so nothing is inserted.
  EXPECT_EQ(SendMessageA(plain, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
  EXPECT_EQ(SendMessageA(plain, LB_ADDSTRING, 0, 0), LB_ERR);
  // The search ignores case and matches a prefix from the top (-1). "APP" finds "Apple", which the
  // insert pushed to index 2.
  EXPECT_EQ(SendMessageA(plain, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("APP")), 2);
  // An exact search needs the whole string, so "app" matches nothing.
  EXPECT_EQ(SendMessageA(plain, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("app")), LB_ERR);
  // The reply is the number of items left: kiwi and Apple.
  EXPECT_EQ(SendMessageA(plain, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageA(plain, LB_DELETESTRING, 5, 0), LB_ERR);
  SendMessageA(plain, LB_SETITEMDATA, 1, 77);
  EXPECT_EQ(SendMessageA(plain, LB_GETITEMDATA, 1, 0), 77);
  EXPECT_EQ(SendMessageA(plain, LB_GETITEMDATA, 9, 0), LB_ERR);
}

TEST_F(ListBoxTest, SingleSelection) {
  HWND l = List(LBS_NOTIFY, {"a", "b", "c"});
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 1, 0), 1);
  EXPECT_TRUE(Notes().empty());  // only the user's changes are announced
  // The scripted pick reports focus first and then the change.
  ScriptedUser::Perform(host, user::Select(20, 2));
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 2);
  EXPECT_THAT(CodesOf(20), ElementsAre(LBN_SETFOCUS, LBN_SELCHANGE));
  ScriptedUser::Perform(host, user::DoubleClick(20, 0));
  EXPECT_EQ(CodesOf(20).back(), static_cast<UINT>(LBN_DBLCLK));
  // Index -1 clears the selection, and answers LB_ERR as on the platform.
  EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), LB_ERR);
  // Multiple-selection messages do not apply.
  EXPECT_EQ(SendMessageA(l, LB_GETSELCOUNT, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(l, LB_SETSEL, TRUE, 0), LB_ERR);
}

// The keys move a single-selection list: Down from no selection to the first row,
// Page Down and Page Up a page less one row (twelve rows show: eleven), never past
// the ends; Home and End to the ends.
TEST_F(ListBoxTest, TheKeysMoveTheSelectionByRowsAndPages) {
  // With 16-pixel rows in a 200-high list, twelve rows show, so a page moves eleven.
  HWND l = List(LBS_NOTIFY, {});
  for (int i = 0; i < 30; ++i) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("r" + std::to_string(i)).c_str()));
  SetFocus(l);
  const struct {
    UINT key;
    int selected;
  } steps[] = {{VK_DOWN, 0}, {VK_NEXT, 11}, {VK_NEXT, 22}, {VK_NEXT, 29}, {VK_PRIOR, 18},
               {VK_HOME, 0}, {VK_PRIOR, 0}, {VK_END, 29}, {VK_UP, 28}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    // A key that leaves the selection where it is (a page up at the top) does
    // nothing a person sees, and the scripted key fails naming the window.
    if (SendMessageA(l, LB_GETCURSEL, 0, 0) == step.selected) {
      EXPECT_THROW(ScriptedUser::Perform(host, user::Key(step.key)), ScriptError);
      EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("took no action for the key"));
    } else {
      ScriptedUser::Perform(host, user::Key(step.key));
    }
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), step.selected);
    // The selection must lie in [top, top+12), the twelve rows shown.
    const int top = static_cast<int>(SendMessageA(l, LB_GETTOPINDEX, 0, 0));
    EXPECT_LE(top, step.selected) << "the selection is above the view";
    EXPECT_GT(top + 12, step.selected) << "the selection is below the view";
  }
}

TEST_F(ListBoxTest, WithoutNotifyStyleNothingIsAnnounced) {
  HWND l = List(0, {"a", "b"});
  ScriptedUser::Perform(host, user::Select(20, 1));
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 1);
  // The focus code still appears here, but the selection change does not.
  EXPECT_THAT(CodesOf(20), ElementsAre(LBN_SETFOCUS));
}

TEST_F(ListBoxTest, MultipleAndExtendedSelection) {
  // Both styles run the same steps, and each list is destroyed so the next one is the only child
  // with number 20.
  for (DWORD style : {static_cast<DWORD>(LBS_MULTIPLESEL), static_cast<DWORD>(LBS_EXTENDEDSEL)}) {
    HWND l = List(style | LBS_NOTIFY, {"a", "b", "c", "d"});
    ScriptedUser::Perform(host, user::SelectMany(20, {0, 2}));
    EXPECT_EQ(Selected(l), (std::vector<int>{0, 2})) << style;
    EXPECT_EQ(SendMessageA(l, LB_GETSELCOUNT, 0, 0), 2);
    // A new pick replaces the earlier selection instead of adding to it.
    ScriptedUser::Perform(host, user::SelectMany(20, {3}));
    EXPECT_EQ(Selected(l), (std::vector<int>{3})) << style;
    // Index -1 applies the change to every item.
    SendMessageA(l, LB_SETSEL, TRUE, -1);
    EXPECT_EQ(Selected(l), (std::vector<int>{0, 1, 2, 3}));
    SendMessageA(l, LB_SETSEL, FALSE, 1);
    EXPECT_EQ(SendMessageA(l, LB_GETSEL, 1, 0), 0);
    // LB_SETCURSEL does not apply to multiple-selection lists.
    EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 0, 0), LB_ERR);
    DestroyWindow(l);
  }
  HWND single = List(LBS_NOTIFY, {"a", "b"});
  EXPECT_EQ(Selected(single), (std::vector<int>{-1}));
  // A single-selection list rejects picking several rows.
  EXPECT_THROW(ScriptedUser::Perform(host, user::SelectMany(20, {0, 1})), ScriptError);
}

TEST_F(ListBoxTest, ItemRectanglesAndHits) {
  HWND l = List(0, {"a", "b", "c"});
  RECT r;
  ASSERT_NE(SendMessageA(l, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), LB_ERR);
  // Rows are 16 pixels high from the top, so row 2 spans 32 to 48.
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.bottom, 48);
  // y=20 lies in row 1, and a high word of 0 means the point is on an item.
  EXPECT_EQ(SendMessageA(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 20)), MAKELONG(1, 0));
  // y=100 is below the last row (which ends at 48), so the high word is 1.
  EXPECT_EQ(HIWORD(SendMessageA(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 100))), 1);
}

class ComboBoxTest : public ListBoxTest {
 protected:
  HWND Combo(DWORD style, std::initializer_list<const char*> items) {
    // The height of 150 covers the field together with its list.
    HWND c = MakeControl(host, "COMBOBOX", style, 30, 0, 0, 120, 150);
    for (const char* item : items) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    Notes().clear();
    return c;
  }
  // Reads the combo's window text, which is what its field shows.
  std::string Text(HWND c) {
    char buffer[64] = {};
    GetWindowTextA(c, buffer, sizeof buffer);
    return buffer;
  }
};

TEST_F(ComboBoxTest, TheUsersChoiceIsAnnouncedAndSettingIsNot) {
  HWND c = Combo(CBS_DROPDOWNLIST, {"Diffuse", "Specular", "Ambient"});
  EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(Text(c), "Specular");
  EXPECT_TRUE(Notes().empty());
  ScriptedUser::Perform(host, user::Select(30, 2));
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);
  // A user's pick opens the list, changes and confirms the selection, then closes the list.
  EXPECT_THAT(CodesOf(30), ElementsAre(CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP));
  // The same item again changes nothing.
  Notes().clear();
  ScriptedUser::Perform(host, user::Select(30, 2));
  // Picking the current item again sends no CBN_SELCHANGE.
  EXPECT_THAT(CodesOf(30), ElementsAre(CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP));
  EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), CB_ERR);
  // Only indexes 0 to 2 exist, so the scripted pick fails.
  EXPECT_THROW(ScriptedUser::Perform(host, user::Select(30, 3)), ScriptError);
}

TEST_F(ComboBoxTest, ItemsAndValues) {
  HWND c = Combo(CBS_DROPDOWNLIST, {"a", "c"});
  EXPECT_EQ(SendMessageA(c, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("b")), 1);
  SendMessageA(c, CB_SETITEMDATA, 1, 42);
  char buffer[8];
  SendMessageA(c, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buffer));
  EXPECT_STREQ(buffer, "b");
  EXPECT_EQ(SendMessageA(c, CB_GETITEMDATA, 1, 0), 42);
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 3);
  SendMessageA(c, CB_SETCURSEL, 2, 0);
  // With "c" selected at index 2, deleting "a" leaves two items, and the selection follows "c" to
  // index 1.
  EXPECT_EQ(SendMessageA(c, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
  // A drop-down list finds the item for the text it is given.
  EXPECT_TRUE(SetWindowTextA(c, "b"));
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 0);
  // Text that matches no item is rejected.
  EXPECT_EQ(SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("zzz")), CB_ERR);
  HWND sorted = Combo(CBS_DROPDOWNLIST | CBS_SORT, {"b", "a"});
  SendMessageA(sorted, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buffer));
  EXPECT_STREQ(buffer, "a");
  HWND many = Combo(CBS_DROPDOWNLIST | CBS_SORT, {"b", "a", "B", "c", "A", "b2", "a"});
  const char* const manyOrder[] = {"a", "A", "a", "b", "B", "b2", "c"};
  for (int i = 0; i < 7; ++i) {
    SendMessageA(many, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    EXPECT_STREQ(buffer, manyOrder[i]) << "row " << i;
  }
}

TEST_F(ComboBoxTest, TheWindowOfADropDownIsItsField) {
  HWND c = Combo(CBS_DROPDOWN, {});
  RECT r;
  GetWindowRect(c, &r);
  // The window is only the 20-high field; the full 150 is reported as the dropped control rect.
  EXPECT_EQ(r.bottom - r.top, 20);
  SendMessageA(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.bottom - r.top, 150);
  // A smaller height does not shrink the field below 20.
  MoveWindow(c, 0, 0, 100, 16, TRUE);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.bottom - r.top, 20);
  ScriptedUser::Perform(host, user::Type(30, "abc"));
  EXPECT_EQ(Text(c), "abc");
  EXPECT_EQ(CodesOf(30).back(), static_cast<UINT>(CBN_EDITCHANGE));
}

// Scroll bar styles are for the list: the field shows no bar and keeps its width.
TEST_F(ComboBoxTest, AFieldShowsNoScrollBar) {
  for (DWORD style : {DWORD{CBS_DROPDOWNLIST}, DWORD{CBS_DROPDOWN}}) {
    HWND c = Combo(style | WS_VSCROLL | WS_HSCROLL, {"a"});
    // The scroll styles are removed from the window's own style.
    EXPECT_FALSE(GetWindowLongA(c, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) << style;
    RECT client;
    GetClientRect(c, &client);
    EXPECT_EQ(std::vector<LONG>({client.right, client.bottom}), std::vector<LONG>({120, 20})) << style;
    DestroyWindow(c);
  }
}

TEST_F(ComboBoxTest, ASimpleComboShowsItsListAndAClickPicksARow) {
  // 120 x 150: the field is 20 high, the list below it shows (130 - 2) / 16 = 8 rows.
  HWND c = Combo(CBS_SIMPLE, {"Row 00", "Row 01", "Row 02", "Row 03", "Row 04", "Row 05", "Row 06", "Row 07",
                              "Row 08", "Row 09", "Row 10", "Row 11", "Row 12", "Row 13", "Row 14", "Row 15"});
  // Middle of a shown row: the field is 20 high, then a 1-pixel border, then 16 pixels per row;
  // row 2 gives 20+1+32+8=61.
  auto rowY = [](int row) { return 20 + 1 + row * 16 + 8; };
  // Pixels of colour in the band of a shown row.
  auto inRow = [&](int row, COLORREF colour) {
    // Running until idle lets pending painting finish before pixels are read. With no surface the
    // loop does not run and the count is 0.
    ScriptedUser::RunUntilIdle();
    const Surface* s = GetWindowSurface(c);
    int n = 0;
    for (int y = rowY(row) - 8; s && y < rowY(row) + 8; ++y)
      for (int x = 2; x < s->width - 2; ++x) n += s->At(x, y) == colour;
    return n;
  };
  // Rows 0 and 7 show text, so eight rows are visible.
  for (int row : {0, 7}) EXPECT_GT(inRow(row, GetSysColor(COLOR_WINDOWTEXT)), 10) << row;
  EXPECT_EQ(inRow(2, GetSysColor(COLOR_HIGHLIGHT)), 0);

  SendMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, rowY(2)));
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Text(c), "Row 02");
  EXPECT_THAT(CodesOf(30), ElementsAre(CBN_SETFOCUS, CBN_SELCHANGE, CBN_SELENDOK));
  EXPECT_GT(inRow(2, GetSysColor(COLOR_HIGHLIGHT)), 100);
  Notes().clear();
  SendMessageA(c, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, rowY(3)));
  EXPECT_THAT(CodesOf(30), ElementsAre(CBN_SELCHANGE, CBN_SELENDOK, CBN_DBLCLK));
  Notes().clear();
  // y=10 falls in the field, above the list.
  SendMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 10));  // the field picks nothing
  EXPECT_TRUE(CodesOf(30).empty());

  // The current row is kept in view; the wheel scrolls three rows a notch, never
  // past the last page.
  SendMessageA(c, CB_SETCURSEL, 12, 0);
  // Keeping row 12 as the last visible row gives top = 12-8+1 = 5.
  EXPECT_EQ(SendMessageA(c, CB_GETTOPINDEX, 0, 0), 5);
  EXPECT_EQ(Text(c), "Row 12");
  SendMessageA(c, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  // One notch moves three rows, 5 to 8. The last page starts at 16-8=8, so a second notch stays at
  // 8.
  EXPECT_EQ(SendMessageA(c, CB_GETTOPINDEX, 0, 0), 8);
  SendMessageA(c, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(SendMessageA(c, CB_GETTOPINDEX, 0, 0), 8);
  SendMessageA(c, WM_KEYDOWN, VK_UP, 0);
  SendMessageA(c, WM_KEYDOWN, VK_UP, 0);
  SendMessageA(c, WM_KEYDOWN, VK_UP, 0);
  SendMessageA(c, WM_KEYDOWN, VK_UP, 0);
  // Four Ups take the selection from 12 to 8, which is still in view, so the top does not move.
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 8);
  EXPECT_EQ(SendMessageA(c, CB_GETTOPINDEX, 0, 0), 8);
  SendMessageA(c, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(SendMessageA(c, CB_GETTOPINDEX, 0, 0), 7);
  SendMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, rowY(0)));
  // The top row is now 7, so a click on the first shown row picks "Row 07".
  EXPECT_EQ(Text(c), "Row 07");
}

}  // namespace
