// The control wrappers over a dialog holding one control of each kind: the 1-based
// item mapping, the events they raise, and the wrappers without a window.
#include <gtest/gtest.h>

#include <cstdarg>

#include <string>
#include <vector>

#include "Core/Controls.h"
#include "Core/ImageList.h"
#include "Core/ListView.h"
#include "Core/TabControl.h"
#include "Core/ToolTips.h"
#include "Core/TreeView.h"
#include "ToolkitTestSupport.h"

namespace TRV {

namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Module handle under which both dialog templates are registered; both dialog classes below name
// it as their instance handle, so each dialog ID resolves to the template registered here.
HMODULE const kControlsModule = reinterpret_cast<HMODULE>(uintptr_t(0x7E5A0000));
constexpr int kControlsDialogID = 4401;
constexpr int kPageDialogID = 4402;

// Item IDs of the controls in the test dialog; each test binds a wrapper to one of them by its ID.
enum : int {
  kLabel = 2001,
  kButton = 2002,
  kCheck = 2003,
  kEdit = 2004,
  kList = 2005,
  kMultiList = 2006,
  kCombo = 2007,
  kListView = 2008,
  kTree = 2009,
  kTab = 2010,
  kProgress = 2011,
  kRich = 2012,
};

// The lambda runs during static initialisation, so both templates are registered before any test
// creates a dialog.
const bool sTemplates = [] {
  namespace dlg = win32::dlg;
  win32::DialogTemplate controls;
  // IsWindowVisible on a child is true only while its parents are visible too, so the tab page and
  // tool tip checks need the dialog itself shown.
  controls.style |= WS_VISIBLE;
  controls.cx = 400;
  controls.cy = 300;
  controls.caption = "Controls";
  controls.items = {
      dlg::LText("Label", kLabel, 5, 5, 60, 10),
      dlg::PushButton("Go", kButton, 5, 20, 40, 14),
      dlg::AutoCheckBox("Flag", kCheck, 50, 20, 60, 14),
      dlg::EditText(kEdit, 120, 20, 80, 14),
      dlg::ListBox(kList, 5, 40, 60, 60),
      dlg::ListBox(kMultiList, 70, 40, 60, 60, LBS_EXTENDEDSEL),
      dlg::ComboBox(kCombo, 135, 40, 60, 80, CBS_DROPDOWNLIST & ~CBS_SIMPLE),
      dlg::Control("", kListView, WC_LISTVIEWA, LVS_REPORT | WS_BORDER, 200, 40, 190, 60),
      dlg::Control("", kTree, WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 5, 105, 120, 80),
      dlg::Control("", kTab, WC_TABCONTROLA, 0, 130, 105, 200, 120),
      dlg::Control("", kProgress, PROGRESS_CLASSA, WS_BORDER, 5, 190, 120, 10),
      dlg::Control("", kRich, RICHEDIT_CLASS10A, ES_MULTILINE | WS_BORDER, 5, 205, 120, 60),
  };
  win32::RegisterDialogTemplate(kControlsModule, kControlsDialogID, controls);

  win32::DialogTemplate page;
  // A child control-style dialog with no items and no WS_VISIBLE, so each page starts hidden
  // inside whatever parent it is created in.
  page.style = WS_CHILD | DS_CONTROL;
  page.cx = 100;
  page.cy = 40;
  win32::RegisterDialogTemplate(kControlsModule, kPageDialogID, page);
  return true;
}();

// A modeless dialog that records every command its controls send it.
class WControlsDialog : public WDialog {
  TRV_DECLARE_CLASS(WControlsDialog, WDialogClass)

 public:
  // Formats the command once and keeps it, then forwards the kept text through "%s" so that
  // percent signs in it are not read as format directives a second time.
  bool WindowCommandf(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    commands.push_back(STR_VaList(format, args));
    va_end(args);
    return WDialog::WindowCommandf("%s", commands.back().c_str());
  }
  // Takes the commands recorded so far.
  std::vector<std::string> Take() {
    // Swapping leaves commands empty, so each call returns only what was raised since the previous
    // one; tests use this to check that a single action raised exactly the listed events.
    std::vector<std::string> taken;
    taken.swap(commands);
    return taken;
  }
  std::vector<std::string> commands;
};
TRV_IMPLEMENT_CLASS_RECORD(WControlsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WControlsDialog)
void WControlsDialog::StaticClassInit() {
  // Points the class at the controls template in kControlsModule, which is what DialogCreate in
  // SetUp builds its window from.
  sClass->DialogClassSetDialogID(kControlsDialogID);
  sClass->DialogClassSetInstanceHandle(kControlsModule);
}

// Empty child dialog used as a tab page; its class points at the page template.
class WPageDialog : public WDialog {
  TRV_DECLARE_CLASS(WPageDialog, WDialogClass)
};
TRV_IMPLEMENT_CLASS_RECORD(WPageDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WPageDialog)
void WPageDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(kPageDialogID);
  sClass->DialogClassSetInstanceHandle(kControlsModule);
}

// A tree whose items show image 7 while expanded and 3 while collapsed.
class WFolderTree : public WTreeView {
  TRV_DECLARE_CLASS(WFolderTree, WClass)

 protected:
  // The tree test reads the root's image back to tell whether it was last expanded (7) or
  // collapsed (3).
  uint32_t TreeGetItemImageExpanded(void*, bool expanding) override { return expanding ? 7 : 3; }
};
TRV_IMPLEMENT_CLASS(WFolderTree, WTreeView, WClass)

class ControlsTest : public test::ToolkitTest {
 protected:
  // Every test starts with the controls dialog already created, modeless and without a parent;
  // hwnd is the window that scripted user actions go to.
  void SetUp() override {
    ToolkitTest::SetUp();
    // The RICHEDIT window class of the rich edit item exists only once RICHED32.DLL is loaded, so
    // the library must be loaded before the dialog is created from its template.
    ASSERT_TRUE(LoadLibraryA("RICHED32.DLL"));
    ASSERT_TRUE(dialog.DialogCreate(nullptr, false));
    hwnd = dialog.WindowGetHandle();
  }
  // Destroys the dialog before the toolkit support is torn down, the reverse of SetUp's order.
  void TearDown() override {
    dialog.WindowDestroy();
    ToolkitTest::TearDown();
  }

  // Creates a wrapper of type T over the dialog item with that ID and names it; the name is the
  // prefix of each command the control raises, so a button named "Go" raises "Go_Clicked". A
  // failing ControlCreate is recorded, but the wrapper is still returned.
  template <typename T>
  T* Bind(int id, const char* name) {
    T* control = new T;
    EXPECT_TRUE(control->ControlCreate(&dialog, uint32_t(id)));
    control->ControlSetName(name);
    return control;
  }
  // Performs a scripted user action on the dialog window, as the user would.
  void Play(const win32::UserAction& action) { ScriptedUser::Perform(hwnd, action); }

  WControlsDialog dialog;
  HWND hwnd = nullptr;
};

using Commands = std::vector<std::string>;

// Each wrapper class must be found by name, wrap the given system window class, have that class
// registered, and make new objects that are WControls.
TEST_F(ControlsTest, WrappersAreMadeByNameAndBoundToTheSystemClasses) {
  const struct {
    const char* name;
    const char* systemClass;
  } kCases[] = {
      {"WLabel", "STATIC"},           {"WButton", "BUTTON"},          {"WCheckBox", "BUTTON"},
      {"WEditBox", "EDIT"},           {"WListBox", "LISTBOX"},        {"WComboBox", "COMBOBOX"},
      {"WListView", "SysListView32"}, {"WTreeView", "SysTreeView32"}, {"WTabControl", "SysTabControl32"},
      {"WProgressBar", "msctls_progress32"}, {"WToolTips", "tooltips_class32"}, {"WRichEdit", "RICHEDIT"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RClass* record = RClass::StaticGetClassNamed(c.name);
    ASSERT_NE(record, nullptr);
    WClass* windowClass = ObjCast<WClass>(record);
    ASSERT_NE(windowClass, nullptr);
    EXPECT_STREQ(windowClass->WindowClassGetClassName(), c.systemClass);
    EXPECT_TRUE(windowClass->WindowClassIsRegistered());
    // New builds an object from the class record alone, which is how a wrapper is made by name; it
    // is deleted at once since it was never bound to a window.
    RObject* made = record->New();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(WControl::StaticGetClass()));
    delete made;
  }
}

// The named classes must appear in the indexed class table in this relative order, though other
// classes may sit between them.
TEST(ControlClassesTest, RegisteredAtLoadInTheirFixedOrder) {
  const char* const kOrder[] = {
      "RObject",     "RClass",       "RWinImageList", "RWinPopupMenu",      "WLabel",
      "WButton",     "WCheckBox",    "WEditBox",      "WListBox",           "WComboBox",
      "WListView",   "WTreeView",    "WTabControl",   "WProgressBar",       "WToolTips",
      "WRichEdit",   "WWinInputBoxDialog", "WWinSelectBoxDialog", "WWinProgressBoxDialog",
      "WWinTestBoxDialog", "WLogDialogTarget", "WProfDialog", "WClass", "WDialogClass",
  };
  // Starting at -1 lets a class found at index 0 still pass the greater-than check.
  int64_t previous = -1;
  for (const char* name : kOrder) {
    RClass* record = RClass::StaticGetClassNamed(name);
    ASSERT_NE(record, nullptr) << name;
    int64_t index = 0;
    while (RClass::StaticGetClassIndexed(uint32_t(index)) != record) ++index;
    EXPECT_GT(index, previous) << name;
    previous = index;
  }
}

TEST_F(ControlsTest, ButtonAndCheckBoxRaiseTheirEvents) {
  Bind<WButton>(kButton, "Go");
  WCheckBox* check = Bind<WCheckBox>(kCheck, "Flag");

  // A click on the button raises one command: the button's name followed by _Clicked.
  Play(user::Click(kButton));
  EXPECT_EQ(dialog.Take(), Commands{"Go_Clicked"});

  // Each click toggles the auto check box, raising _Checked and then _Unchecked.
  Play(user::Click(kCheck));
  EXPECT_TRUE(check->CheckBoxGetChecked());
  Play(user::Click(kCheck));
  EXPECT_EQ(dialog.Take(), (Commands{"Flag_Checked", "Flag_Unchecked"}));

  // Setting the state raises the event only when the state changes.
  const struct {
    bool set;
    const char* raised;  // null: nothing
  } kSteps[] = {{false, nullptr}, {true, "Flag_Checked"}, {true, nullptr}, {false, "Flag_Unchecked"}};
  // Starting from unchecked: false changes nothing, true raises Checked, true again nothing, false
  // raises Unchecked.
  for (const auto& step : kSteps) {
    check->CheckBoxSetChecked(step.set);
    EXPECT_EQ(check->CheckBoxGetChecked(), step.set);
    EXPECT_EQ(dialog.Take(), step.raised ? Commands{step.raised} : Commands{});
  }
}

TEST_F(ControlsTest, ListBoxIndicesAreOneBasedAndMultiSelectionZeroBased) {
  WListBox* list = Bind<WListBox>(kList, "List");
  WListBox* multi = Bind<WListBox>(kMultiList, "Multi");
  // ListAddString returns the 1-based index of the new item, so "b", "a", "c" get 1, 2, 3 in the
  // order added.
  uint32_t expected = 0;
  for (const char* text : {"b", "a", "c"}) {
    EXPECT_EQ(list->ListAddString(text), ++expected);
    multi->ListAddString(text);
  }
  // A null text adds nothing and returns 0, an index no item ever has.
  EXPECT_EQ(list->ListAddString(nullptr), 0u);
  EXPECT_EQ(list->ListGetCount(), 3u);

  const struct {
    uint32_t set;
    uint32_t selected;
  } kSelections[] = {{2, 2}, {0, 0}, {3, 3}, {4, 3}, {1, 1}};
  // Each pair is the index set and the index then read: 0 clears the selection, while 4, past the
  // three items, leaves the earlier selection 3 in place.
  for (const auto& c : kSelections) {
    list->ListSetSelected(c.set);
    EXPECT_EQ(list->ListGetSelected(), c.selected) << "after ListSetSelected(" << c.set << ")";
  }

  TDatArray<uint32_t> selected;
  // The single-selection list answers false to a multi-selection query.
  EXPECT_FALSE(list->ListGetSelectedMulti(selected));

  // The setter takes 0 to mean every item, while the indices returned are 0-based, so selecting
  // all three yields 0, 1, 2.
  multi->ListSetSelectedMulti(0, true);
  ASSERT_TRUE(multi->ListGetSelectedMulti(selected));
  EXPECT_EQ(std::vector<uint32_t>(selected.begin(), selected.end()), (std::vector<uint32_t>{0, 1, 2}));
  // Index 2 here is 1-based, the second item, which then shows up as 0-based 1 missing from the
  // result.
  multi->ListSetSelectedMulti(2, false);
  ASSERT_TRUE(multi->ListGetSelectedMulti(selected));
  EXPECT_EQ(std::vector<uint32_t>(selected.begin(), selected.end()), (std::vector<uint32_t>{0, 2}));
  // With nothing selected the query still succeeds and hands back an empty array.
  multi->ListSetSelectedMulti(0, false);
  EXPECT_TRUE(multi->ListGetSelectedMulti(selected));
  EXPECT_TRUE(selected.IsEmpty());

  // Deleting by index: 0 and past the count change nothing.
  for (uint32_t index : {0u, 4u}) list->ListDeleteString(index);
  EXPECT_EQ(list->ListGetCount(), 3u);
  // Deleting 1-based item 1 removes "b", so "a" is now at 0-based position 0, as LB_GETTEXT
  // counts.
  list->ListDeleteString(1);
  EXPECT_EQ(list->ListGetCount(), 2u);
  char first[8] = "";
  SendMessageA(list->WindowGetHandle(), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_STREQ(first, "a");

  // The caret goes to the item, which is scrolled into view.
  for (int i = 0; i < 40; ++i) list->ListAddString("more");
  // After 40 more items the list holds 42, and 42 is the last one; the top index must have moved
  // past 0 to show it, yet stay at or below 41, that item's 0-based index.
  list->ListSetThumbIndex(42);
  const LRESULT top = SendMessageA(list->WindowGetHandle(), LB_GETTOPINDEX, 0, 0);
  EXPECT_GT(top, 0);
  EXPECT_LE(top, 41);
}

TEST_F(ControlsTest, ComboBoxMapsItemsAndKeepsPointerSizedValues) {
  WComboBox* combo = Bind<WComboBox>(kCombo, "Pick");
  // Combo items are numbered from 1 as well; 0 marks failure.
  EXPECT_EQ(combo->ComboAddItem("one"), 1u);
  EXPECT_EQ(combo->ComboAddItem("three"), 2u);
  EXPECT_EQ(combo->ComboAddItem(nullptr), 0u);
  // Inserting at 2 puts "two" between "one" and "three"; inserting at the count plus one, here 4,
  // appends.
  EXPECT_EQ(combo->ComboInsertItem(2, "two"), 2u);
  EXPECT_EQ(combo->ComboInsertItem(4, "four"), 4u);  // count + 1 appends
  // With four items, 0 and 6 lie outside 1 to 5, so both return 0 and add nothing.
  for (uint32_t bad : {0u, 6u}) EXPECT_EQ(combo->ComboInsertItem(bad, "x"), 0u);
  EXPECT_EQ(combo->ComboGetItemCount(), 4u);
  char text[16] = "";
  SendMessageA(combo->WindowGetHandle(), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "two");

  // A value wider than 32 bits comes back unchanged only if the user value is kept pointer-sized.
  const uintptr_t big = uintptr_t(0x7FEDCBA987654321ull);
  EXPECT_TRUE(combo->ComboSetItemUserValue(3, big));
  EXPECT_EQ(combo->ComboGetItemUserValue(3), big);
  // Item 0 does not exist, so setting fails; reading item 9, past the count, returns 0.
  EXPECT_FALSE(combo->ComboSetItemUserValue(0, 1));
  EXPECT_EQ(combo->ComboGetItemUserValue(9), 0u);

  combo->ComboSetSelectedItem(3);
  EXPECT_EQ(combo->ComboGetSelectedItem(), 3u);
  combo->ComboSetSelectedItem(0);  // ignored
  EXPECT_EQ(combo->ComboGetSelectedItem(), 3u);
  EXPECT_TRUE(dialog.Take().empty());  // setting the selection raises nothing

  // The scripted selection uses the 0-based position, so position 0 is item 1; only this user
  // selection raises _SelChanged.
  Play(user::Select(kCombo, 0));
  EXPECT_EQ(combo->ComboGetSelectedItem(), 1u);
  EXPECT_EQ(dialog.Take(), Commands{"Pick_SelChanged"});

  combo->ComboDeleteItem(1);
  EXPECT_EQ(combo->ComboGetItemCount(), 3u);
  // With no items left the selection reads 0, meaning none.
  combo->ComboDeleteAllItems();
  EXPECT_EQ(combo->ComboGetItemCount(), 0u);
  EXPECT_EQ(combo->ComboGetSelectedItem(), 0u);
}

TEST_F(ControlsTest, ListViewRowsAreOneBasedAndColumnsZeroBased) {
  WListView* rows = Bind<WListView>(kListView, "Rows");
  // A row cannot be added before a column exists, and a column needs a title and a nonzero width;
  // columns count from 0.
  EXPECT_EQ(rows->ListAddItem(), 0u);  // no column yet
  EXPECT_EQ(rows->ListAddColumn(nullptr, 50), 0u);
  EXPECT_EQ(rows->ListAddColumn("Name", 0), 0u);
  EXPECT_EQ(rows->ListAddColumn("Name", 80), 1u);
  EXPECT_EQ(rows->ListAddColumn("Size", 60), 2u);
  // Rows count from 1, unlike the columns.
  for (uint32_t expected : {1u, 2u, 3u}) EXPECT_EQ(rows->ListAddItem(), expected);
  EXPECT_EQ(rows->ListGetItemCount(), 3u);

  const struct {
    uint32_t row, column;
    bool ok;
  } kTexts[] = {{1, 0, true}, {1, 1, true}, {1, 2, false}, {0, 0, false}, {4, 0, false}};
  // Row 1 accepts columns 0 and 1; column 2 was never added, row 0 is never valid, and row 4 is
  // past the three rows.
  for (const auto& c : kTexts)
    EXPECT_EQ(rows->ListSetItemText(c.row, c.column, "text"), c.ok) << c.row << "," << c.column;
  // iItem is left at 0, so this reads 0-based row 0, column 1: the 1-based row 1 written above.
  char text[16] = "";
  LVITEMA item{};
  item.iSubItem = 1;
  item.pszText = text;
  item.cchTextMax = sizeof(text);
  SendMessageA(rows->WindowGetHandle(), LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, "text");

  // Row 2, column 0 is iItem 1 to LVM_GETITEMA.
  EXPECT_TRUE(rows->ListSetItemImage(2, 0, 5));
  item = LVITEMA{};
  item.mask = LVIF_IMAGE;
  item.iItem = 1;
  SendMessageA(rows->WindowGetHandle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.iImage, 5);

  const uintptr_t big = uintptr_t(0x7123456789ABCDEFull);
  EXPECT_TRUE(rows->ListSetItemUserValue(3, big));
  EXPECT_EQ(rows->ListGetItemUserValue(3), big);
  // A row given no user value reads 0.
  EXPECT_EQ(rows->ListGetItemUserValue(1), 0u);

  TDatArray<uint32_t> selected;
  // Unlike the multi-selection list box, the list view answers false when nothing is selected, and
  // ListGetSelected gives 0.
  EXPECT_FALSE(rows->ListGetSelectedMulti(selected));
  EXPECT_EQ(rows->ListGetSelected(), 0u);
  // Here both setter and getter use 1-based rows, and selecting adds to what is already selected;
  // ListGetSelected returns the first selected row.
  rows->ListSetSelectedMulti(1, true);
  rows->ListSetSelectedMulti(3, true);
  ASSERT_TRUE(rows->ListGetSelectedMulti(selected));
  EXPECT_EQ(std::vector<uint32_t>(selected.begin(), selected.end()), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(rows->ListGetSelected(), 1u);
  // ListSetSelected replaces the whole selection with one row; row 0 is refused.
  EXPECT_TRUE(rows->ListSetSelected(2));
  ASSERT_TRUE(rows->ListGetSelectedMulti(selected));
  EXPECT_EQ(std::vector<uint32_t>(selected.begin(), selected.end()), (std::vector<uint32_t>{2}));
  EXPECT_FALSE(rows->ListSetSelected(0));

  // The mouse over row 2, column 1.
  RECT cell;
  // The cell's centre, turned into screen coordinates, puts the real cursor over row 2, column 1
  // for ListGetMouseItem to hit-test.
  ASSERT_TRUE(rows->ListGetItemRect(2, 1, &cell));
  POINT point{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  ClientToScreen(rows->WindowGetHandle(), &point);
  SetCursorPos(point.x, point.y);
  // 99 shows that the column gets written; passing null skips the column but still returns the
  // row.
  uint32_t column = 99;
  EXPECT_EQ(rows->ListGetMouseItem(&column), 2u);
  EXPECT_EQ(column, 1u);
  EXPECT_EQ(rows->ListGetMouseItem(nullptr), 2u);

  // A column click raises _ColumnClick with the 0-based column after a space.
  Play(user::ClickColumn(kListView, 1));
  EXPECT_EQ(dialog.Take(), Commands{"Rows_ColumnClick 1"});

  // Rows 0 and 4 are refused; deleting row 1 moves the old row 3 up to row 2 along with its user
  // value.
  EXPECT_FALSE(rows->ListDeleteItem(0));
  EXPECT_FALSE(rows->ListDeleteItem(4));
  EXPECT_TRUE(rows->ListDeleteItem(1));
  EXPECT_EQ(rows->ListGetItemUserValue(2), big);
  EXPECT_TRUE(rows->ListDeleteAllItems());
  EXPECT_EQ(rows->ListGetItemCount(), 0u);
}

TEST_F(ControlsTest, TreeSortsSiblingsAfterEveryTextChange) {
  WTreeView* tree = Bind<WTreeView>(kTree, "Tree");
  // Added in the order c, a, b, all without text at first.
  void* c = tree->TreeAddItem(nullptr);
  void* a = tree->TreeAddItem(nullptr);
  void* b = tree->TreeAddItem(nullptr);
  ASSERT_TRUE(a && b && c);
  // The second argument asks for bold; the text is a printf-style format.
  EXPECT_TRUE(tree->TreeSetItemText(c, false, "%s", "Cherry"));
  EXPECT_TRUE(tree->TreeSetItemText(a, false, "%s", "apple"));
  EXPECT_TRUE(tree->TreeSetItemText(b, true, "Banana %d", 2));
  HWND handle = tree->WindowGetHandle();
  // Walks the root-level items in display order, from TVGN_ROOT along TVGN_NEXT.
  auto order = [handle] {
    std::vector<void*> items;
    for (HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(handle, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
         item = reinterpret_cast<HTREEITEM>(
             SendMessageA(handle, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
      items.push_back(item);
    return items;
  };
  // The order apple, Banana 2, Cherry ignores case: a case-sensitive order would have put the
  // lower-case "apple" last.
  EXPECT_EQ(order(), (std::vector<void*>{a, b, c}));
  EXPECT_STREQ(tree->TreeGetItemText(b), "Banana 2");
  // Renaming Cherry to Avocado resorts at once, moving c between apple and Banana.
  EXPECT_TRUE(tree->TreeSetItemText(c, false, "%s", "Avocado"));
  EXPECT_EQ(order(), (std::vector<void*>{a, c, b}));

  // Bold holds only while each new text asks for it again.
  auto bold = [handle](void* item) {
    return (SendMessageA(handle, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_BOLD) & TVIS_BOLD) != 0;
  };
  EXPECT_TRUE(bold(b));
  tree->TreeSetItemText(b, false, "%s", "Banana");
  EXPECT_FALSE(bold(b));

  // Children sort among themselves; a child's image, state image and user data.
  void* z = tree->TreeAddItem(a);
  void* y = tree->TreeAddItem(a);
  tree->TreeSetItemText(z, false, "z");
  tree->TreeSetItemText(y, false, "y");
  EXPECT_EQ(reinterpret_cast<void*>(SendMessageA(handle, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(a))),
            y);
  // Images set with false and with true are kept apart and read back by the same flag.
  EXPECT_TRUE(tree->TreeSetItemImage(z, 4, false));
  EXPECT_TRUE(tree->TreeSetItemImage(z, 2, true));
  EXPECT_EQ(tree->TreeGetItemImage(z, false), 4u);
  EXPECT_EQ(tree->TreeGetItemImage(z, true), 2u);
  int dummy = 0;
  EXPECT_TRUE(tree->TreeSetItemUserData(z, &dummy));
  EXPECT_EQ(tree->TreeGetItemUserData(z), &dummy);
  EXPECT_EQ(tree->TreeGetItemUserData(y), nullptr);

  EXPECT_TRUE(tree->TreeExpandItem(a));
  EXPECT_NE(SendMessageA(handle, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED) & TVIS_EXPANDED, 0);

  // After deleting all items the count is 0, and the text of an item that was deleted reads as
  // null.
  EXPECT_TRUE(tree->TreeDeleteAllItems());
  EXPECT_EQ(SendMessageA(handle, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(tree->TreeGetItemText(a), nullptr);
}

TEST_F(ControlsTest, TreeRaisesSelectionAndFollowsExpansionAndRightClicks) {
  WFolderTree* tree = Bind<WFolderTree>(kTree, "Tree");
  void* root = tree->TreeAddItem(nullptr);
  tree->TreeSetItemText(root, false, "Root");
  void* leaf = tree->TreeAddItem(root);
  tree->TreeSetItemText(leaf, false, "Leaf");
  void* other = tree->TreeAddItem(nullptr);
  tree->TreeSetItemText(other, false, "Other");

  // The true argument expands the root so the leaf can be seen, which through
  // TreeGetItemImageExpanded gives the root image 7; even this call raises _SelChanged.
  EXPECT_TRUE(tree->TreeSetSelectedItem(leaf, true));  // expands the root to show it
  EXPECT_EQ(tree->TreeGetSelectedItem(), leaf);
  EXPECT_EQ(tree->TreeGetItemImage(root, false), 7u);
  EXPECT_EQ(dialog.Take(), Commands{"Tree_SelChanged"});
  // Clearing the selection leaves no item selected and raises nothing.
  EXPECT_TRUE(tree->TreeSetSelectedItem(nullptr, false));
  EXPECT_EQ(tree->TreeGetSelectedItem(), nullptr);
  EXPECT_TRUE(dialog.Take().empty());

  // The root is expanded, so the scripted expand toggles it shut, and its image becomes 3.
  Play(user::ExpandTree(kTree, "Root"));  // collapses
  EXPECT_EQ(tree->TreeGetItemImage(root, false), 3u);

  // A right click selects the item under the mouse before any context menu.
  Play(user::RightClickTree(kTree, "Other"));
  EXPECT_EQ(tree->TreeGetSelectedItem(), other);
  EXPECT_EQ(tree->TreeGetMouseItem(), other);
  EXPECT_EQ(dialog.Take(), Commands{"Tree_SelChanged"});

  Play(user::SelectTree(kTree, "Root"));
  EXPECT_EQ(tree->TreeGetSelectedItem(), root);
  EXPECT_EQ(dialog.Take(), Commands{"Tree_SelChanged"});
  // Forcing a redraw of an existing item succeeds.
  EXPECT_TRUE(tree->TreeItemForceRedraw(root));
}

TEST_F(ControlsTest, CheckImageListHoldsTheLibraryStateImages) {
  // The check image list is one shared object: a second call returns the same pointer, holding
  // four images of 8 by 15 pixels.
  RWinImageList* checks = WTreeView::StaticGetCheckImageList();
  ASSERT_NE(checks, nullptr);
  EXPECT_EQ(WTreeView::StaticGetCheckImageList(), checks);
  ASSERT_NE(checks->ImageListGetHandle(), nullptr);
  EXPECT_EQ(ImageList_GetImageCount(checks->ImageListGetHandle()), 4);
  int width = 0, height = 0;
  ImageList_GetIconSize(checks->ImageListGetHandle(), &width, &height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 15);

  WTreeView* tree = Bind<WTreeView>(kTree, "Tree");
  // The true flag installs the list as the tree's state image list, read back through TVSIL_STATE.
  EXPECT_TRUE(tree->TreeSetImageList(checks, true));
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageA(tree->WindowGetHandle(), TVM_GETIMAGELIST, TVSIL_STATE, 0)),
            checks->ImageListGetHandle());
  // An image list without a handle, and a null list, are both refused.
  RWinImageList empty;
  EXPECT_FALSE(tree->TreeSetImageList(&empty, false));
  EXPECT_FALSE(tree->TreeSetImageList(nullptr, false));
}

TEST_F(ControlsTest, FirstTabShowsItsPageAndChangesMoveBetweenPages) {
  WTabControl* tabs = Bind<WTabControl>(kTab, "Tabs");
  WPageDialog* first = new WPageDialog;
  WPageDialog* second = new WPageDialog;
  // Both pages are children of the tab control and start hidden.
  ASSERT_TRUE(first->DialogCreate(tabs, false));
  ASSERT_TRUE(second->DialogCreate(tabs, false));
  HWND one = first->WindowGetHandle(), two = second->WindowGetHandle();
  EXPECT_FALSE(IsWindowVisible(one));

  // A tab needs both a page and a title; the first tab added gets number 1, becomes current and
  // shows its page.
  EXPECT_EQ(tabs->TabAddItem(nullptr, "None"), 0u);
  EXPECT_EQ(tabs->TabAddItem(first, nullptr), 0u);
  EXPECT_EQ(tabs->TabAddItem(first, "First"), 1u);
  EXPECT_TRUE(IsWindowVisible(one));
  EXPECT_EQ(tabs->TabAddItem(second, "Second"), 2u);
  // TCM_GETCURSEL counts from 0, so 0 is the first tab.
  EXPECT_EQ(SendMessageA(tabs->WindowGetHandle(), TCM_GETCURSEL, 0, 0), 0);  // the first stays current
  EXPECT_FALSE(IsWindowVisible(two));

  // The page is centred in the tab control, 10 pixels down.
  RECT tabRect, pageRect;
  GetWindowRect(tabs->WindowGetHandle(), &tabRect);
  GetWindowRect(one, &pageRect);
  // For a tab 300 pixels wide and a page 150 wide, the page's left edge sits (300 - 150) / 2 = 75
  // pixels in; the top adds 10 to the same centring.
  EXPECT_EQ(pageRect.left - tabRect.left, ((tabRect.right - tabRect.left) - (pageRect.right - pageRect.left)) / 2);
  EXPECT_EQ(pageRect.top - tabRect.top,
            ((tabRect.bottom - tabRect.top) - (pageRect.bottom - pageRect.top)) / 2 + 10);

  // Selecting 0-based tab 1 hides and disables the first page and shows and enables the second.
  Play(user::Select(kTab, 1));
  EXPECT_FALSE(IsWindowVisible(one));
  EXPECT_FALSE(IsWindowEnabled(one));
  EXPECT_TRUE(IsWindowVisible(two));
  EXPECT_TRUE(IsWindowEnabled(two));
  Play(user::Select(kTab, 0));
  EXPECT_TRUE(IsWindowVisible(one));
  EXPECT_FALSE(IsWindowVisible(two));
}

TEST_F(ControlsTest, ProgressBarRunsFromZeroToHundred) {
  WProgressBar* bar = Bind<WProgressBar>(kProgress, "Bar");
  EXPECT_EQ(bar->ProgressGetPercent(), 0u);
  const struct {
    uint32_t set, read;
  } kCases[] = {{40, 40}, {100, 100}, {250, 100}, {0, 0}};
  // The percent is clamped to 100: 250 reads back as 100, and the bar's range stays 0 to 100.
  for (const auto& c : kCases) {
    bar->ProgressSetPercent(c.set);
    EXPECT_EQ(bar->ProgressGetPercent(), c.read) << c.set;
  }
  PBRANGE range{};
  SendMessageA(bar->WindowGetHandle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
}

TEST_F(ControlsTest, RichEditTakesPlainTextWithinItsLimit) {
  WRichEdit* rich = Bind<WRichEdit>(kRich, "Rich");
  // SetText returns the number of characters taken; a second argument of 0 sets no limit.
  EXPECT_EQ(rich->RichEditSetText(nullptr, 0), 0u);
  EXPECT_EQ(rich->RichEditSetText("hello\nworld", 0), 11u);
  EXPECT_EQ(rich->RichEditGetTextLength(), 11u);
  EXPECT_EQ(rich->RichEditGetLineFromChar(8), 1u);
  // Ranges are 0-based with the end excluded: 1 to 4 gives "ell", an end of -1 runs to the end of
  // the text, and a range past the text gives an empty string.
  EXPECT_STREQ(*rich->RichEditGetTextRange(1, 4), "ell");
  EXPECT_STREQ(*rich->RichEditGetTextRange(6, -1), "world");
  EXPECT_STREQ(*rich->RichEditGetTextRange(20, 30), "");
  // GetText takes a maximum length: 5 gives "hello" and 0 gives nothing.
  EXPECT_STREQ(*rich->RichEditGetText(5), "hello");
  EXPECT_STREQ(*rich->RichEditGetText(0), "");
  // A limit of 3 keeps only "abc" of "abcdef".
  EXPECT_EQ(rich->RichEditSetText("abcdef", 3), 3u);
  EXPECT_STREQ(*rich->RichEditGetText(100), "abc");

  rich->RichEditSetSelection(1, 2);
  int32_t first = -1, last = -1;
  rich->RichEditGetSelection(first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);

  // The text limit caps later SetText calls too: of eight characters, four are kept.
  rich->RichEditSetTextLimit(4);
  EXPECT_EQ(rich->RichEditSetText("abcdefgh", 0), 4u);
  EXPECT_STREQ(*rich->RichEditGetText(100), "abcd");
}

TEST_F(ControlsTest, ToolTipsShowTheTipsOfRegisteredControls) {
  WButton* go = Bind<WButton>(kButton, "Go");
  go->ControlSetToolTip("Runs it");
  WCheckBox* flag = Bind<WCheckBox>(kCheck, "Flag");
  WToolTips* tips = new WToolTips;
  // Given item 0, the tool tips make their own window and add the controls that already have a
  // tip; only Go has one, hence a single tool.
  ASSERT_TRUE(tips->ControlCreate(&dialog, 0));
  HWND tipWindow = tips->WindowGetHandle();
  ASSERT_NE(tipWindow, nullptr);
  EXPECT_EQ(SendMessageA(tipWindow, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageA(tipWindow, TTM_GETMAXTIPWIDTH, 0, 0), 400);

  // Reads the tip's text only while its window is shown, so a hidden tip reads as empty.
  auto tipText = [tipWindow] {
    char text[128] = "";
    GetWindowTextA(tipWindow, text, sizeof(text));
    return std::string(IsWindowVisible(tipWindow) ? text : "");
  };
  Play(user::Hover(kButton));
  EXPECT_EQ(tipText(), "Runs it");

  // A tip given later shows only once the control is added.
  flag->ControlSetToolTip("Switches it");
  Play(user::Hover(kCheck));
  EXPECT_EQ(tipText(), "");
  // Hovering the button first moves the mouse off the check box, so the later hover over it can
  // bring up its newly added tip.
  EXPECT_TRUE(tips->ToolTipsAddControl(flag));
  Play(user::Hover(kButton));
  Play(user::Hover(kCheck));
  EXPECT_EQ(tipText(), "Switches it");

  // Refusals: no tip, no window, another parent.
  WEditBox* edit = Bind<WEditBox>(kEdit, "Edit");
  // The edit box has no tip, so it is refused.
  EXPECT_FALSE(tips->ToolTipsAddControl(edit));
  // A second dialog, so stranger has a tip but a different parent from the tool tips.
  WControlsDialog other;
  ASSERT_TRUE(other.DialogCreate(nullptr, false));
  WEditBox* stranger = new WEditBox;
  stranger->ControlCreate(&other, kEdit);
  stranger->ControlSetToolTip("Elsewhere");
  EXPECT_FALSE(tips->ToolTipsAddControl(stranger));
  EXPECT_FALSE(tips->ToolTipsAddControl(nullptr));

  // The tool tips make and destroy their own window.
  delete tips;
  // Deleting the tool tips destroys their window but leaves the controls they covered.
  EXPECT_FALSE(IsWindow(tipWindow));
  EXPECT_TRUE(IsWindow(go->WindowGetHandle()));
}

TEST_F(ControlsTest, WrappersWithoutWindowDoNothing) {
  WListBox list;
  WComboBox combo;
  WListView rows;
  WTreeView tree;
  WProgressBar bar;
  WRichEdit rich;
  WCheckBox check;
  WTabControl tabs;
  WToolTips tips;
  // Bound to an item the dialog does not have.
  WListBox* unbound = new WListBox;
  // An ID the dialog lacks still lets ControlCreate return true, but leaves the wrapper without a
  // window, so its calls then do nothing.
  EXPECT_TRUE(unbound->ControlCreate(&dialog, 9999));
  EXPECT_EQ(unbound->WindowGetHandle(), nullptr);
  EXPECT_EQ(unbound->ListAddString("a"), 0u);
  // Tool tips need a parent; without one, creation fails.
  EXPECT_FALSE(tips.ControlCreate(nullptr, 0));

  TDatArray<uint32_t> selected;
  selected.AddItem(7);
  EXPECT_EQ(list.ListAddString("a"), 0u);
  EXPECT_EQ(list.ListGetCount(), 0u);
  EXPECT_EQ(list.ListGetSelected(), 0u);
  EXPECT_FALSE(list.ListGetSelectedMulti(selected));
  EXPECT_EQ(combo.ComboAddItem("a"), 0u);
  EXPECT_EQ(combo.ComboInsertItem(1, "a"), 0u);
  EXPECT_EQ(combo.ComboGetSelectedItem(), 0u);
  EXPECT_FALSE(combo.ComboSetItemUserValue(1, 5));
  EXPECT_EQ(rows.ListAddColumn("A", 10), 0u);
  EXPECT_EQ(rows.ListAddItem(), 0u);
  EXPECT_FALSE(rows.ListDeleteAllItems());
  EXPECT_EQ(rows.ListGetMouseItem(nullptr), 0u);
  EXPECT_EQ(tree.TreeAddItem(nullptr), nullptr);
  EXPECT_FALSE(tree.TreeSetItemText(nullptr, false, "x"));
  EXPECT_EQ(tree.TreeGetItemText(nullptr), nullptr);
  EXPECT_EQ(tree.TreeGetSelectedItem(), nullptr);
  EXPECT_FALSE(tree.TreeDeleteAllItems());
  // Set calls on wrappers without a window are ignored, so each read gives its empty value.
  bar.ProgressSetPercent(50);
  EXPECT_EQ(bar.ProgressGetPercent(), 0u);
  EXPECT_EQ(rich.RichEditSetText("abc", 0), 0u);
  EXPECT_STREQ(*rich.RichEditGetText(10), "");
  check.CheckBoxSetChecked(true);
  EXPECT_FALSE(check.CheckBoxGetChecked());
  WPageDialog page;
  EXPECT_EQ(tabs.TabAddItem(&page, "Page"), 0u);
  // None of these calls raised a command.
  EXPECT_TRUE(dialog.Take().empty());
}

}  // namespace

}  // namespace TRV
