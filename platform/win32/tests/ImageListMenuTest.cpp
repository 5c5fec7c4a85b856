/*
 * Tests image lists built from registered bitmap and icon resources, and menus picked through
 * ScriptedUser. The image list tests register a 4 x 2 bitmap, that is two 2 x 2 images, and read
 * the images back by drawing each one on white. In the menu tests a user action is queued before
 * each TrackPopupMenu or Perform, and that call plays it: a valid pick gives the command, and an
 * invalid one throws ScriptError, whose text ScriptedUser::LastError holds. The fixture's TearDown
 * fails a test that leaves queued actions unplayed.
 */
#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The module handle under which the test resources are registered and looked up; loading the same
// number with a null module finds nothing.
HMODULE const kModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7B000));
const COLORREF kMagenta = RGB(255, 0, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

class ImageListTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    // Two 2 x 2 images side by side: red with one magenta pixel, blue.
    ASSERT_TRUE(RegisterBitmapResource(kModule, 300, 4, 2,
                                       PixelsFromArt({"rmbb", "rrbb"}, {{'r', kRed}, {'m', kMagenta}, {'b', kBlue}})));
  }
  // The pixel the image leaves at (x, y) when drawn on white.
  COLORREF Drawn(HIMAGELIST list, int index, int x, int y) {
    // The target is filled white first, so a pixel that ILD_TRANSPARENT leaves out of the image
    // shows white.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(dc, 2, 2);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 2, 2};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
    COLORREF pixel = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return pixel;
  }
};

TEST_F(ImageListTest, MaskedBitmapsAddOneImagePerWidth) {
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 4, 0);
  ASSERT_TRUE(list);
  HBITMAP bitmap = LoadBitmapA(kModule, MAKEINTRESOURCEA(300));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(ImageList_AddMasked(list, bitmap, kMagenta), 0);
  // Each AddMasked of the 4-wide bitmap adds 4 / 2 = 2 images and returns the first new index: 0,
  // then 2, for a count of 4.
  EXPECT_EQ(ImageList_AddMasked(list, bitmap, kMagenta), 2);
  EXPECT_EQ(ImageList_GetImageCount(list), 4);
  DeleteObject(bitmap);
  EXPECT_EQ(Drawn(list, 0, 0, 0), kRed);
  // (1, 0) is the 'm' pixel, which the magenta mask makes transparent.
  EXPECT_EQ(Drawn(list, 0, 1, 0), RGB(255, 255, 255));  // transparent
  EXPECT_EQ(Drawn(list, 1, 1, 0), kBlue);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 2);
  // Removing image 0 shifts the rest down: 4 becomes 3.
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  EXPECT_TRUE(ImageList_Destroy(list));
  // A second Destroy of the same list fails, and a destroyed list counts 0 images.
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

TEST_F(ImageListTest, MissingResourcesAndBadSizes) {
  EXPECT_EQ(LoadBitmapA(kModule, MAKEINTRESOURCEA(301)), nullptr);
  EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(300)), nullptr);
  EXPECT_EQ(ImageList_Create(0, 16, ILC_MASK, 1, 0), nullptr);
  // 3 x 3 needs 9 pixels; only 8 are given.
  EXPECT_FALSE(RegisterBitmapResource(kModule, 302, 3, 3, std::vector<COLORREF>(8)));
  // Rows of different lengths give no pixels at all.
  EXPECT_TRUE(PixelsFromArt({"ab", "c"}, {}).empty());
  HIMAGELIST list = ImageList_Create(2, 2, ILC_MASK, 1, 0);
  HBITMAP narrow = CreateCompatibleBitmap(nullptr, 1, 2);
  // A bitmap narrower than one image adds nothing and answers -1.
  EXPECT_EQ(ImageList_AddMasked(list, narrow, kMagenta), -1);
  DeleteObject(narrow);
  ImageList_Destroy(list);
}

TEST_F(ImageListTest, IconsAreScaledIn) {
  ASSERT_TRUE(RegisterIconResource(kModule, 310, 1, 1, {kBlue}));
  HICON icon = LoadIconA(kModule, MAKEINTRESOURCEA(310));
  ASSERT_TRUE(icon);
  HIMAGELIST list = ImageList_Create(2, 2, ILC_MASK, 1, 0);
  // Index -1 appends, giving 0; the 1 x 1 icon is scaled to fill the 2 x 2 image, so even (1, 1)
  // is blue.
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, icon), 0);
  EXPECT_EQ(Drawn(list, 0, 1, 1), kBlue);
  // Index 5 names no existing image in a list that holds one.
  EXPECT_EQ(ImageList_ReplaceIcon(list, 5, icon), -1);
  EXPECT_TRUE(LoadIconA(nullptr, IDI_APPLICATION));
  DestroyIcon(icon);
  ImageList_Destroy(list);
}

class MenuTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    owner = MakeRecorder("Owner");
    ScriptedUser::RunUntilIdle();
    // Clearing the log leaves only the messages the menu calls cause.
    Log().clear();
  }
  // Copy, a greyed Paste, a separator, a checked Mode and More with Deeper.
  HMENU Popup() {
    HMENU menu = CreatePopupMenu();
    HMENU more = CreatePopupMenu();
    AppendMenuA(more, MF_STRING, 40002, "&Deeper\tCtrl+D");
    AppendMenuA(menu, MF_STRING, 40000, "&Copy");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 40001, "Paste");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_CHECKED, 40003, "Mode");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "More");
    return menu;
  }
  HWND owner = nullptr;
};

TEST_F(MenuTest, TrackPopupMenuReturnsTheScriptedChoice) {
  HMENU menu = Popup();
  struct Case {
    UserAction action;
    BOOL result;
  } cases[] = {
      {user::Menu("Copy"), 40000},
      {user::Menu("More/Deeper"), 40002},
      {user::MenuCommand(40003), 40003},
      {user::Cancel(), 0},
  };
  // Each queued action is used up by the next TrackPopupMenu; with TPM_RETURNCMD the pick's
  // command is returned, and Cancel gives 0.
  for (Case& c : cases) {
    ScriptedUser::Queue(c.action);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, 0, 0, 0, owner, nullptr), c.result);
  }
  EXPECT_TRUE(LogOf("Owner").empty());  // TPM_NONOTIFY
  // History holds each menu shown, as text: an item's text, a tab and its id, then "[grey]" or
  // "[x]"; "-" for a separator, and a submenu's items indented two spaces under its title.
  const ShownBox& shown = ScriptedUser::History().back();
  EXPECT_EQ(shown.text, "&Copy\t40000\nPaste\t40001 [grey]\n-\nMode\t40003 [x]\nMore\n  &Deeper\tCtrl+D\t40002\n");
  DestroyMenu(menu);
}

// Texts that hold a '/' are matched whole, the longest text that fits first.
TEST_F(MenuTest, ItemTextsWithASlashAreMatchedWhole) {
  HMENU menu = CreatePopupMenu();
  HMENU import = CreatePopupMenu(), a = CreatePopupMenu(), ab = CreatePopupMenu();
  AppendMenuA(import, MF_STRING, 40010, "Import .3DS File (Static/Untextured)");
  AppendMenuA(import, MF_STRING, 40011, "Import .PSK");
  AppendMenuA(a, MF_STRING, 40012, "B/C");
  AppendMenuA(a, MF_STRING, 40014, "D");
  AppendMenuA(ab, MF_STRING, 40013, "C");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(import), "Import");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(a), "A");
  // "A/B/C" could mean A then "B/C" (40012) or "A/B" then "C" (40013); the longer title "A/B" is
  // tried first, so 40013 is expected.
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(ab), "A/B");
  struct Case {
    const char* path;
    BOOL result;      // 0: fails
    const char* error;
  } cases[] = {
      {"Import/Import .3DS File (Static/Untextured)", 40010, ""},
      {"Import/Import .PSK", 40011, ""},
      {"A/B/C", 40013, ""},
      {"A/D", 40014, ""},
      {"Import/Import .3DS File (Static", 0, "has no item 'Import .3DS File (Static'"},
      {"Import/Import .3DS File (Static/Untextured)/More", 0, "has no submenu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedUser::Queue(user::Menu(c.path));
    if (c.result) {
      EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, owner, nullptr), c.result);
    } else {
      EXPECT_THROW(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), ScriptError);
      EXPECT_THAT(ScriptedUser::LastError(), HasSubstr(c.error));
    }
  }
  DestroyMenu(menu);
}

TEST_F(MenuTest, UnchoosableItemsFail) {
  HMENU menu = Popup();
  struct Case {
    UserAction action;
    const char* error;
  } cases[] = {
      {user::Menu("Paste"), "is greyed"},
      {user::Menu("More"), "opens a submenu"},
      {user::Menu("Nothing"), "has no item 'Nothing'"},
      {user::MenuCommand(40001), "is greyed"},
      {user::Answer(IDOK), "does not fit popup menu"},
  };
  for (Case& c : cases) {
    ScriptedUser::Queue(c.action);
    EXPECT_THROW(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), ScriptError);
    EXPECT_THAT(ScriptedUser::LastError(), HasSubstr(c.error));
  }
  DestroyMenu(menu);
}

TEST_F(MenuTest, WithoutReturnCmdTheCommandIsPostedAndPopupsAnnounced) {
  HMENU menu = Popup();
  ScriptedUser::Queue(user::Menu("More/Deeper"));
  // Without TPM_RETURNCMD the call returns TRUE and posts WM_COMMAND to the owner;
  // WM_INITMENUPOPUP is sent at once, for the popup and then for More, while the posted command
  // shows up only after RunUntilIdle.
  EXPECT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
  EXPECT_THAT(LogOf("Owner"), ElementsAre("WM_INITMENUPOPUP", "WM_INITMENUPOPUP"));
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(LogOf("Owner").back(), "WM_COMMAND 40002/0");
  DestroyMenu(menu);
}

TEST_F(MenuTest, ItemStateFunctions) {
  HMENU menu = Popup();
  EXPECT_EQ(GetMenuItemCount(menu), 5);
  EXPECT_EQ(GetMenuItemID(menu, 2), 0u);                      // separator
  EXPECT_EQ(GetMenuItemID(menu, 4), static_cast<UINT>(-1));  // popup
  // EnableMenuItem and CheckMenuItem answer with the state the item had before; an id that no item
  // has gives -1.
  EXPECT_EQ(EnableMenuItem(menu, 40001, MF_ENABLED), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 40001, MF_GRAYED), static_cast<UINT>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(menu, 99, MF_GRAYED), static_cast<UINT>(-1));
  EXPECT_EQ(CheckMenuItem(menu, 40003, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  // By command the popups are searched too.
  EXPECT_EQ(GetMenuState(menu, 40002, MF_BYCOMMAND), 0u);
  // For a popup item the high byte of the state holds its item count: More holds only Deeper, so
  // 1.
  EXPECT_EQ(GetMenuState(menu, 4, MF_BYPOSITION) >> 8, 1u);
  char text[32];
  // "&Deeper\tCtrl+D" is 14 characters; the count leaves out the terminator.
  EXPECT_EQ(GetMenuStringA(menu, 40002, text, sizeof text, MF_BYCOMMAND), 14);
  HMENU more = GetSubMenu(menu, 4);
  // RemoveMenu takes the item away but keeps its submenu, while DeleteMenu destroys the submenu
  // along with the item.
  EXPECT_TRUE(RemoveMenu(menu, 4, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(more));  // kept
  EXPECT_TRUE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(more), "Again"));
  EXPECT_TRUE(DeleteMenu(menu, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(more));  // destroyed with its item
  DestroyMenu(menu);
  EXPECT_FALSE(IsMenu(menu));
}

TEST_F(MenuTest, ResourceMenusOnAMenuBar) {
  // Each entry gives text, id, flags and the entries of its popup.
  ASSERT_TRUE(RegisterMenuResource(kModule, 124,
                                   {{"&Workspace", 0, 0, {{"&Open", 101, 0, {}}, {"", 0, MF_SEPARATOR, {}}, {"E&xit", 102, 0, {}}}},
                                    {"&Windows", 0, 0, {{"Log", 201, MF_CHECKED, {}}}}}));
  HMENU bar = LoadMenuA(kModule, MAKEINTRESOURCEA(124));
  ASSERT_TRUE(bar);
  EXPECT_EQ(LoadMenuA(kModule, MAKEINTRESOURCEA(125)), nullptr);
  RECT before;
  GetClientRect(owner, &before);
  Log().clear();
  ASSERT_TRUE(SetMenu(owner, bar));
  RECT after;
  GetClientRect(owner, &after);
  // Putting the bar on the window takes 20 pixels off the bottom of the client area and sends
  // WM_SIZE.
  EXPECT_EQ(before.bottom - after.bottom, 20);
  EXPECT_THAT(LogOf("Owner"), ::testing::Contains(::testing::StartsWith("WM_SIZE")));
  ScriptedUser::RunUntilIdle();
  Log().clear();
  // Perform opens Workspace (WM_INITMENUPOPUP) and then sends Exit's command 102 to the owner.
  ScriptedUser::Perform(owner, user::MenuBar("Workspace/Exit"));
  EXPECT_THAT(LogOf("Owner"), ElementsAre("WM_INITMENUPOPUP", "WM_COMMAND 102/0"));
  EnableWindow(owner, FALSE);
  // A disabled window's menu bar cannot be worked, so the scripted pick throws.
  EXPECT_THROW(ScriptedUser::Perform(owner, user::MenuBar("Workspace/Open")), ScriptError);
  EnableWindow(owner, TRUE);
  // The menu bar goes with its window.
  DestroyWindow(owner);
  EXPECT_FALSE(IsMenu(bar));
}

}  // namespace
