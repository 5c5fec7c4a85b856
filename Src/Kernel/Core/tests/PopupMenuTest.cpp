// Popup menus: the Win32 menus built from the item table, the user's choice and the
// items that cannot be placed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/PopupMenu.h"
#include "ToolkitTestSupport.h"

namespace TRV {

namespace {

using win32::ScriptedUser;
namespace user = win32::user;

class WMenuOwner : public WWindow {
  TRV_DECLARE_CLASS(WMenuOwner, WClass)
};
TRV_IMPLEMENT_CLASS(WMenuOwner, WWindow, WClass)

class PopupMenuTest : public test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    LOG_Init(LOG_LEVEL_LOG, 0);
    ASSERT_TRUE(owner.WindowCreate(nullptr, 10, 10, 200, 100, "Owner", WS_OVERLAPPEDWINDOW, 0, 0));
  }
  void TearDown() override {
    owner.WindowDestroy();
    ToolkitTest::TearDown();
  }
  // The last menu shown, as the user saw it.
  static std::string Shown() {
    const auto& history = ScriptedUser::History();
    return history.empty() ? std::string() : history.back().text;
  }

  WMenuOwner owner;
};

TEST_F(PopupMenuTest, EmptyMenuShowsNothing) {
  RWinPopupMenu menu;
  uintptr_t value = 77;
  EXPECT_EQ(menu.MenuPopup(&owner, &value), 0u);
  EXPECT_EQ(value, 77u);
  EXPECT_TRUE(ScriptedUser::History().empty());
}

TEST_F(PopupMenuTest, BuildsSubmenusSeparatorsAndStates) {
  RWinPopupMenu menu;
  // The submenu's items come before their parent in the table.
  EXPECT_EQ(menu.MenuAddItem(4, "Copy", true, false), 1u);
  EXPECT_EQ(menu.MenuAddItem(4, "Paste", false, false), 2u);
  EXPECT_EQ(menu.MenuAddItem(0, "Open", true, true), 3u);
  EXPECT_EQ(menu.MenuAddItem(0, "Edit", true, false), 4u);
  EXPECT_EQ(menu.MenuAddItem(0, "", true, false), 5u);
  EXPECT_EQ(menu.MenuAddItem(0, "Quit", true, false), 6u);
  EXPECT_TRUE(menu.MenuSetItemUserValue(1, uintptr_t(0x7ABCDEF012345678ull)));
  EXPECT_TRUE(menu.MenuSetItemText(6, "Quit %s", "now"));
  EXPECT_FALSE(menu.MenuSetItemText(0, "x"));
  EXPECT_FALSE(menu.MenuSetItemEnabled(7, true));
  EXPECT_FALSE(menu.MenuSetItemChecked(0, true));
  EXPECT_FALSE(menu.MenuSetItemUserValue(7, 1));

  ScriptedUser::Queue(user::Menu("Edit/Copy"));
  uintptr_t value = 0;
  EXPECT_EQ(menu.MenuPopup(&owner, &value), 1u);
  EXPECT_EQ(value, uintptr_t(0x7ABCDEF012345678ull));
  EXPECT_EQ(Shown(),
            "&Open\t40002 [x]\n"
            "&Edit\n"
            "  &Copy\t40000\n"
            "  &Paste\t40001 [grey]\n"
            "-\n"
            "&Quit now\t40005\n");
  EXPECT_EQ(ScriptedUser::History().back().owner, owner.WindowGetHandle());

  // A greyed item cannot be chosen.
  ScriptedUser::Queue(user::Menu("Edit/Paste"));
  EXPECT_THROW(menu.MenuPopup(&owner, &value), win32::ScriptError);

  ScriptedUser::Queue(user::Menu("Quit now"));
  EXPECT_EQ(menu.MenuPopup(&owner, nullptr), 6u);
}

TEST_F(PopupMenuTest, CancelLeavesTheUserValueAlone) {
  RWinPopupMenu menu;
  menu.MenuAddItem(0, "Only", true, false);
  ScriptedUser::Queue(user::Cancel());
  uintptr_t value = 5;
  EXPECT_EQ(menu.MenuPopup(&owner, &value), 0u);
  EXPECT_EQ(value, 5u);
}

TEST_F(PopupMenuTest, ItemsWithoutAPlaceAreLeftOut) {
  RWinPopupMenu menu;
  menu.MenuAddItem(0, "Kept", true, false);  // 1
  menu.MenuAddItem(9, "Lost", true, false);  // 2: no item 9
  menu.MenuAddItem(4, "Loop", true, false);  // 3 and 4 are each other's parent
  menu.MenuAddItem(3, "Pool", true, false);  // 4
  menu.MenuAddItem(5, "Self", true, false);  // 5: its own parent
  menu.MenuAddItem(2, "Below", true, false); // 6: under a lost item
  ScriptedUser::Queue(user::Menu("Kept"));
  EXPECT_EQ(menu.MenuPopup(&owner, nullptr), 1u);
  EXPECT_EQ(Shown(), "&Kept\t40000\n");
  EXPECT_TRUE(test::LogHas("Popup menu item 2 (\"Lost\") is left out"));
  EXPECT_TRUE(test::LogHas("Popup menu item 4 (\"Pool\") is left out"));
  EXPECT_TRUE(test::LogHas("Popup menu item 6 (\"Below\") is left out"));
}

// Every entry is shown with a letter the keys choose it by: the first letter or
// digit of its text that no other entry of its menu marks, where it marks none
// itself; an entry's own mark (and a text holding a '&' at all) stays as it is.
TEST_F(PopupMenuTest, EachEntryMarksALetterNoOtherOfItsMenuMarks) {
  const struct {
    const char* how;
    std::vector<std::pair<uint32_t, const char*>> items;  // parent, text
    const char* shown;
  } cases[] = {
      {"first letters, then the next free one",
       {{0, "Save"}, {0, "Save All"}, {0, "Reload"}, {0, "Rename..."}},
       "&Save\t40000\nS&ave All\t40001\n&Reload\t40002\nR&ename...\t40003\n"},
      {"an entry's own mark is kept and taken first",
       {{0, "Delete"}, {0, "&Duplicate"}},
       "D&elete\t40000\n&Duplicate\t40001\n"},
      {"each menu its own letters", {{0, "Generate"}, {1, "Generate Cube"}, {1, "Generate Plane"}},
       "&Generate\n  &Generate Cube\t40001\n  G&enerate Plane\t40002\n"},
      {"a text with '&' as it is; blanks and signs are passed", {{0, "Dump && Load"}, {0, "(Dump)"}, {0, "--"}},
       "Dump && Load\t40000\n(&Dump)\t40001\n--\t40002\n"},
      {"digits count, accelerators are left alone", {{0, "2D View\tCtrl+2"}, {0, "2D Plan"}},
       "&2D View\tCtrl+2\t40000\n2&D Plan\t40001\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    RWinPopupMenu menu;
    for (const auto& [parent, text] : c.items) menu.MenuAddItem(parent, text, true, false);
    ScriptedUser::Queue(user::Cancel());
    menu.MenuPopup(&owner, nullptr);
    EXPECT_EQ(Shown(), c.shown);
    // The item's own text is as it was given.
    EXPECT_STREQ(*menu.MenuGetItem(1)->text, c.items.front().second);
  }
}

TEST_F(PopupMenuTest, MadeByNameEmpty) {
  RObject* made = RClass::StaticGetClassNamed("RWinPopupMenu")->New();
  RWinPopupMenu* menu = ObjCast<RWinPopupMenu>(made);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->MenuGetItemCount(), 0u);
  delete made;
}

}  // namespace

}  // namespace TRV
