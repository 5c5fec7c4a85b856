// The input, selection, progress and test boxes, played by the scripted user, and
// pictures of the standard boxes as a screen shows them, written as PNG files under
// the build folder (screenshots/) for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/Lib.h"
#include "Core/LogBox.h"
#include "Core/ProfBox.h"
#include "Core/Progress.h"
#include "Core/WinBoxes.h"
#include "Core/WinResources.h"
#include "ToolkitTestSupport.h"
#include "win32/Display.h"

namespace TRV {

namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Reads up to 1023 characters of the window's text. The buffer starts empty, so a failed read
// gives an empty string.
std::string TextOf(HWND hwnd) {
  char text[1024] = "";
  GetWindowTextA(hwnd, text, sizeof(text));
  return text;
}

std::string ItemText(HWND dialog, int id) { return TextOf(GetDlgItem(dialog, id)); }

// The registered modeless dialog whose object is a T, or null.
template <typename T>
T* FindRegistered() {
  // Scans slots 1 through WIN_APP_MAX_DIALOGS inclusive. ObjCast gives null when a slot's object
  // is not a T, so the first matching dialog is returned.
  for (uint32_t slot = 1; slot <= WIN_APP_MAX_DIALOGS; ++slot)
    if (T* box = ObjCast<T>(WWindow::StaticWindowGetObject(WIN_AppGetDialog(slot)))) return box;
  return nullptr;
}

bool IsCentred(HWND hwnd) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  // Centred means offset by half the spare screen space, with integer division. For example, on a
  // 1024-wide screen a 300-wide window needs left = 362.
  return rect.left == (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2 &&
         rect.top == (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
}

// A modeless dialog registered with the loop, to see the modal boxes disable it.
class WOtherDialog : public WDialog {
  TRV_DECLARE_CLASS(WOtherDialog, WDialogClass)
};
TRV_IMPLEMENT_CLASS_RECORD(WOtherDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOtherDialog)
void WOtherDialog::StaticClassInit() {
  // Borrows the test box's template, loaded from the library's own module. Any registered modeless
  // dialog serves this test.
  sClass->DialogClassSetDialogID(IDD_WIN_TEST_BOX);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

class WMainWindow : public WWindow {
  TRV_DECLARE_CLASS(WMainWindow, WClass)
};
TRV_IMPLEMENT_CLASS(WMainWindow, WWindow, WClass)

class BoxesTest : public test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The boxes look for this window as their owner; the input box test checks GW_OWNER against
    // it.
    ASSERT_TRUE(main.WindowCreate(nullptr, 0, 0, 300, 200, "Main", WS_OVERLAPPEDWINDOW, 0, 0));
    WIN_SetMainWindow(&main);
  }
  void TearDown() override {
    // Only the progress box is closed here, since no other test leaves a modeless box open.
    WIN_ProgressBox(false, false);
    WIN_SetMainWindow(nullptr);
    main.WindowDestroy();
    ToolkitTest::TearDown();
  }

  WMainWindow main;
};

// ---- Input box ------------------------------------------------------------------------

TEST_F(BoxesTest, InputBoxReturnsTheEditedTextOnEnter) {
  std::string caption, prompt, initial;
  bool centred = false, owned = false;
  // The checks run inside a Do action because the box exists only while WIN_InputBox's modal loop
  // runs. The values are copied out and asserted after it returns.
  ScriptedUser::Queue(user::Do([&](HWND box) {
                        caption = TextOf(box);
                        prompt = ItemText(box, IDC_WIN_INPUT_LABEL);
                        initial = ItemText(box, IDC_WIN_INPUT_EDIT);
                        centred = IsCentred(box);
                        owned = GetWindow(box, GW_OWNER) == main.WindowGetHandle();
                      }),
                      user::Type(IDC_WIN_INPUT_EDIT, "Crate"), user::Key(VK_RETURN));
  // The prompt is a format string, so "%s" with "material" becomes the prompt checked below.
  const char* text = WIN_InputBox("New Material", "Noname", "Please enter the name of the new %s:", "material");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Crate");
  EXPECT_EQ(caption, "New Material");
  EXPECT_EQ(prompt, "Please enter the name of the new material:");
  EXPECT_EQ(initial, "Noname");
  EXPECT_TRUE(centred);
  EXPECT_TRUE(owned);
}

TEST_F(BoxesTest, InputBoxGivesNullWhenCancelledOrClosed) {
  // Escape, the Cancel button and closing the window are the three ways out without OK. Each must
  // give null even after text was typed.
  for (const win32::UserAction& end : {user::Key(VK_ESCAPE), user::Click(IDCANCEL), user::Close()}) {
    SCOPED_TRACE(end.Describe());
    ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "ignored"), end);
    EXPECT_EQ(WIN_InputBox("Rename", "old", "New name:"), nullptr);
  }
  // Zero pending shows each box opened and used both of its actions.
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
}

TEST_F(BoxesTest, InputBoxHoldsAtMost255Characters) {
  // An initial text the box holds is offered and taken whole; one longer would be
  // shown cut and OK would hand the cut text back as the answer, so the box does
  // not open, says why, and the caller gets null and changes nothing.
  struct Case {
    size_t length;
    bool opens;
  };
  // 255 is the largest length the box takes; 256 is the first refused and 300 is well past it.
  for (const Case& c : {Case{255, true}, Case{256, false}, Case{300, false}}) {
    SCOPED_TRACE(c.length);
    const std::string initial(c.length, 'x');
    // Only a box that opens is answered: one that opened unasked would fail the run.
    if (c.opens) ScriptedUser::Queue(user::Key(VK_RETURN));
    // For 256 and 300 nothing is queued: the call must return null at once and log the message
    // checked below.
    const char* text = WIN_InputBox("Change Value", initial.c_str(), "Text:");
    if (c.opens) {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), initial);
    } else {
      EXPECT_EQ(text, nullptr);
      // The logged message carries the actual length of the refused text.
      EXPECT_TRUE(test::LogHas("Change Value: the text to change is " + std::to_string(c.length) +
                         " characters long, longer than the 255 characters the input box holds; it was left as it is"));
    }
  }

  // The user cannot type past the limit either.
  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, std::string(300, 'y')), user::Key(VK_RETURN));
  // With an empty initial text, 300 typed characters still give back only 255, because the edit
  // stops accepting input at its limit.
  const char* text = WIN_InputBox("Long", "", "Text:");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), std::string(255, 'y'));
}

// A box that asks for a password draws what is typed as one mark a character:
// every character cell of the edit shows the same ink, whatever was typed.
TEST_F(BoxesTest, InputBoxMasksAPasswordAsItIsTyped) {
  // The two masked cases carry the word password, in different case, in the caption or the prompt;
  // the unmasked one does not.
  struct Case {
    const char* caption;
    const char* prompt;
    bool masked;
  } cases[] = {
      {"VSS Password", "Please enter the VSS Password to use:", true},
      {"Log In", "Your PASSWORD:", true},
      {"VSS User Name", "Please enter the VSS User Name to use:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<std::vector<COLORREF>> cells;  // the typed characters' cells as drawn
    ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "s3cret"), user::Do([&](HWND box) {
                          // Lets the edit repaint after the typing, so the surface read next shows
                          // the typed text.
                          ScriptedUser::RunUntilIdle();
                          const win32::Surface* drawn = win32::GetWindowSurface(GetDlgItem(box, IDC_WIN_INPUT_EDIT));
                          // Without a surface, cells stays empty, and the size assertion after the
                          // box closes fails.
                          if (!drawn) return;
                          // Text starts one pixel in; each character a cell of 8 x 16.
                          for (int k = 0; k < 6; ++k) {
                            std::vector<COLORREF> cell;
                            // Cell k covers x from 1+8k to 8+8k and y from 1 to 16, clipped to the
                            // surface; for example, the third character (k = 2) is x 17..24. Each
                            // pixel is stored as 1 when it has the window-text colour and 0
                            // otherwise.
                            for (int y = 1; y < 17 && y < drawn->height; ++y)
                              for (int i = 1 + 8 * k; i < 9 + 8 * k && i < drawn->width; ++i)
                                cell.push_back(drawn->At(i, y) == GetSysColor(COLOR_WINDOWTEXT));
                            cells.push_back(cell);
                          }
                        }),
                        user::Key(VK_RETURN));
    const char* text = WIN_InputBox(c.caption, "", "%s", c.prompt);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "s3cret");  // the answer itself is what was typed
    ASSERT_EQ(cells.size(), 6u);
    // same counts the cells identical to the first cell, the first included; inked counts
    // text-coloured pixels over all six cells.
    int same = 0, inked = 0;
    for (const auto& cell : cells) {
      same += cell == cells[0];
      for (COLORREF on : cell) inked += on != 0;
    }
    // More than 24 inked pixels proves something was drawn, so six equal cells cannot just be six
    // blank ones.
    EXPECT_GT(inked, 6 * 4);
    if (c.masked) EXPECT_EQ(same, 6);
    else EXPECT_LT(same, 6);
  }
}

TEST_F(BoxesTest, ModalBoxesDisableTheRegisteredDialogs) {
  WOtherDialog* other = new WOtherDialog;
  // Created modeless; a non-zero slot means the dialog is registered, which is what the modal box
  // disables.
  ASSERT_TRUE(other->DialogCreate(nullptr, false));
  ASSERT_NE(other->DialogGetSlot(), 0u);
  HWND otherWindow = other->WindowGetHandle();
  bool enabledDuring = true;
  // Read while the input box is open. Once the box closes, the dialog must be enabled again.
  ScriptedUser::Queue(user::Do([&](HWND) { enabledDuring = IsWindowEnabled(otherWindow) != FALSE; }),
                      user::Key(VK_ESCAPE));
  WIN_InputBox("Box", "", "Prompt");
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(otherWindow));
  delete other;
}

// ---- Selection boxes ----------------------------------------------------------------------

std::vector<std::string> ListEntries(HWND box) {
  // Each entry is read into a 64-byte buffer, room enough for the short items these tests use.
  HWND list = GetDlgItem(box, IDC_WIN_SELECT_LIST);
  std::vector<std::string> entries;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[64] = "";
    SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

// Items split at ';'. A trailing ';' adds nothing, and the first empty entry ends the list: "a;;c"
// keeps only "a", and a leading ';' gives no entries.
TEST_F(BoxesTest, SelectionBoxSplitsItemsUntilTheFirstEmptyEntry) {
  const struct {
    const char* items;
    std::vector<std::string> entries;
  } kCases[] = {
      {"a;b;c", {"a", "b", "c"}},
      {"a;b;c;", {"a", "b", "c"}},
      {"a;;c", {"a"}},
      {"", {}},
      {";a", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.items);
    std::vector<std::string> entries;
    ScriptedUser::Queue(user::Do([&](HWND box) { entries = ListEntries(box); }), user::Key(VK_ESCAPE));
    uint32_t index = 0;
    // Every case ends with Escape, so the call returns false; only the listed entries are
    // compared.
    EXPECT_FALSE(WIN_SelectBox(index, "Pick", c.items, "Choose:"));
    EXPECT_EQ(entries, c.entries);
  }
}

// The index is 1-based, with 0 for none. A start of 2 selects list row 1, and a start of 0 gives
// -1 (no selection). Cancel and Close leave the index as passed in, whatever was selected.
TEST_F(BoxesTest, SelectionBoxStartsOnTheGivenEntryAndReturnsTheChoice) {
  struct SCase {
    const char* name;
    uint32_t start;
    std::vector<win32::UserAction> actions;
    bool confirmed;
    uint32_t index;
  };
  const SCase kCases[] = {
      {"enter keeps the start", 2, {user::Key(VK_RETURN)}, true, 2},
      {"another entry", 2, {user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)}, true, 3},
      {"double click", 0, {user::DoubleClick(IDC_WIN_SELECT_LIST, 0)}, true, 1},
      {"select none then OK", 2, {user::Click(IDC_WIN_SELECT_NONE), user::Click(IDOK)}, true, 0},
      {"nothing selected", 0, {user::Click(IDOK)}, true, 0},
      {"escape", 2, {user::Select(IDC_WIN_SELECT_LIST, 0), user::Key(VK_ESCAPE)}, false, 2},
      {"close", 1, {user::Select(IDC_WIN_SELECT_LIST, 2), user::Close()}, false, 1},
      {"select all does nothing here", 1,
       {user::Do([](HWND box) { SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDC_WIN_SELECT_ALL, BN_CLICKED), 0); }),
        user::Click(IDOK)},
       true, 1},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.name);
    int startSelection = -2;
    // Queued first, so it reads the list's selection as the box opens, before the case's own
    // actions.
    ScriptedUser::Queue(user::Do([&](HWND box) {
      startSelection = int(SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETCURSEL, 0, 0));
    }));
    for (const win32::UserAction& action : c.actions) ScriptedUser::Queue(action);
    uint32_t index = c.start;
    EXPECT_EQ(WIN_SelectBox(index, "Pick", "a;b;c", "Choose one of %d:", 3), c.confirmed);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(startSelection, int(c.start) - 1);
  }
}

TEST_F(BoxesTest, MultiSelectionBoxReturnsOneBasedEntries) {
  struct SCase {
    const char* name;
    std::vector<win32::UserAction> actions;
    bool confirmed;
    std::vector<uint32_t> indices;
  };
  const SCase kCases[] = {
      {"first and third", {user::SelectMany(IDC_WIN_SELECT_LIST, {0, 2}), user::Click(IDOK)}, true, {1, 3}},
      {"select all", {user::Click(IDC_WIN_SELECT_ALL), user::Click(IDOK)}, true, {1, 2, 3, 4}},
      {"all then none", {user::Click(IDC_WIN_SELECT_ALL), user::Click(IDC_WIN_SELECT_NONE), user::Click(IDOK)},
       true, {}},
      {"double click", {user::DoubleClick(IDC_WIN_SELECT_LIST, 3)}, true, {4}},
      {"cancel", {user::Click(IDC_WIN_SELECT_ALL), user::Click(IDCANCEL)}, false, {9}},
      {"close", {user::Click(IDC_WIN_SELECT_ALL), user::Close()}, false, {9}},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.name);
    LRESULT selectedAtStart = -1;
    ScriptedUser::Queue(user::Do([&](HWND box) {
      selectedAtStart = SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETSELCOUNT, 0, 0);
    }));
    for (const win32::UserAction& action : c.actions) ScriptedUser::Queue(action);
    TDatArray<uint32_t> indices;
    // The 9 is planted to tell the cases apart: a confirmed box replaces the array's contents,
    // while Cancel or Close leaves {9} as it was.
    indices.AddItem(9);
    EXPECT_EQ(WIN_SelectBoxMulti(indices, "Replace Objects", "w;x;y;z", "Select the %s:", "objects"), c.confirmed);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), c.indices);
    // Whatever the array holds beforehand, the multi box opens with nothing selected.
    EXPECT_EQ(selectedAtStart, 0);
  }
}

TEST_F(BoxesTest, SelectionClassesShareOneNameWithTheirOwnTemplates) {
  // The bool picks the multiple-selection form. Both forms report the same class name but have
  // separate class objects, each with its own dialog template and WDialog as super.
  WWinSelectBoxDialog single(false), multiple(true);
  EXPECT_NE(single.GetClass(), multiple.GetClass());
  EXPECT_STREQ(single.GetClass()->GetName(), "WWinSelectBoxDialog");
  EXPECT_STREQ(multiple.GetClass()->GetName(), "WWinSelectBoxDialog");
  EXPECT_EQ(single.GetClass()->DialogClassGetDialogID(), uint32_t(IDD_WIN_SELECT_BOX));
  EXPECT_EQ(multiple.GetClass()->DialogClassGetDialogID(), uint32_t(IDD_WIN_SELECT_BOX_MULTI));
  EXPECT_EQ(multiple.GetClass()->GetSuper(), WDialog::StaticGetClass());
  EXPECT_TRUE(multiple.IsA(WDialog::StaticGetClass()));
  // The class's New builds an object of that same class. It is deleted through the RObject
  // pointer.
  RObject* made = multiple.GetClass()->New();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClass(), multiple.GetClass());
  delete made;
}

// ---- Progress box --------------------------------------------------------------------------

TEST_F(BoxesTest, ProgressBoxFollowsTheProgressState) {
  // Set before the box opens, so the checks below can see that opening shows the current state at
  // once.
  LIB_SetProgress(25, "Reading", "Loading Workspace");
  // (false, true) is used as a query here: it gives false before the box is opened and true once
  // it is.
  EXPECT_FALSE(WIN_ProgressBox(false, true));
  EXPECT_TRUE(WIN_ProgressBox(true, false));
  EXPECT_TRUE(WIN_ProgressBox(false, true));
  WWinProgressBoxDialog* box = FindRegistered<WWinProgressBoxDialog>();
  ASSERT_NE(box, nullptr);
  HWND hwnd = box->WindowGetHandle();
  HWND bar = GetDlgItem(hwnd, IDC_WIN_PROGRESS_BAR);
  // Reads the progress bar's position through PBM_GETPOS.
  auto percent = [bar] { return SendMessageA(bar, PBM_GETPOS, 0, 0); };
  EXPECT_EQ(GetWindow(hwnd, GW_OWNER), main.WindowGetHandle());
  EXPECT_TRUE(IsCentred(hwnd));

  // Registering showed the state at once.
  EXPECT_EQ(percent(), 25);
  EXPECT_EQ(ItemText(hwnd, IDC_WIN_PROGRESS_LABEL), "Reading");
  EXPECT_EQ(TextOf(hwnd), "Loading Workspace");

  // A null part leaves that part as it was: here the caption stays, and below the label stays.
  LIB_SetProgress(40, "Loading files...", nullptr);
  EXPECT_EQ(percent(), 40);
  EXPECT_EQ(ItemText(hwnd, IDC_WIN_PROGRESS_LABEL), "Loading files...");
  EXPECT_EQ(TextOf(hwnd), "Loading Workspace");
  LIB_SetProgress(90, nullptr, "Saving");
  EXPECT_EQ(percent(), 90);
  EXPECT_EQ(ItemText(hwnd, IDC_WIN_PROGRESS_LABEL), "Loading files...");
  EXPECT_EQ(TextOf(hwnd), "Saving");

  // Enter and Escape do not close it; showing it again keeps it.
  ScriptedUser::Perform(hwnd, user::Key(VK_RETURN));
  ScriptedUser::Perform(hwnd, user::Key(VK_ESCAPE));
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  // Opening again while the box is open succeeds and keeps the same registered object.
  EXPECT_TRUE(WIN_ProgressBox(true, false));
  EXPECT_EQ(FindRegistered<WWinProgressBoxDialog>(), box);

  // (false, false) closes the box and reports true; the query then finds no box and no registered
  // dialog.
  EXPECT_TRUE(WIN_ProgressBox(false, false));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(WIN_ProgressBox(false, true));
  EXPECT_EQ(FindRegistered<WWinProgressBoxDialog>(), nullptr);
  LIB_SetProgress(0, "", "");  // no spy is left behind
}

TEST_F(BoxesTest, ProgressBoxGoesWithTheMainWindow) {
  LIB_SetProgress(0, "", "");
  ASSERT_TRUE(WIN_ProgressBox(true, false));
  // Deleting the main window deletes its child windows, the box among them.
  WIN_SetMainWindow(nullptr);
  main.WindowDestroy();
  EXPECT_FALSE(WIN_ProgressBox(false, true));
  LIB_SetProgress(50, "After", nullptr);
  // A progress update after the box is gone must not fail, and the close call afterwards still
  // reports true.
  EXPECT_TRUE(WIN_ProgressBox(false, false));
}

// ---- Test box ---------------------------------------------------------------------------------

TEST_F(BoxesTest, TestBoxLaysTheComboOverTheSelectedEntry) {
  bool hiddenAtStart = false, shownOverEntry = false, hidden = false, shownAgain = false;
  ScriptedUser::Queue(
      user::Do([&](HWND box) {
        HWND combo = GetDlgItem(box, IDC_WIN_TEST_COMBO);
        // At the start, the combo is hidden and disabled and the list holds three entries.
        hiddenAtStart = !IsWindowVisible(combo) && !IsWindowEnabled(combo) &&
                        SendDlgItemMessageA(box, IDC_WIN_TEST_LIST, LB_GETCOUNT, 0, 0) == 3;
      }),
      user::Select(IDC_WIN_TEST_LIST, 1), user::Do([&](HWND box) {
        HWND list = GetDlgItem(box, IDC_WIN_TEST_LIST), combo = GetDlgItem(box, IDC_WIN_TEST_COMBO);
        RECT entry, placed;
        SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&entry));
        // A null target converts the entry's rectangle from list client coordinates to screen
        // coordinates, so it can be compared with GetWindowRect.
        MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&entry), 2);
        GetWindowRect(combo, &placed);
        // The combo must sit 2 pixels right of the entry, on the same top, be one pixel wider than
        // the entry, and hold the focus.
        shownOverEntry = IsWindowVisible(combo) && IsWindowEnabled(combo) && GetFocus() == combo &&
                         placed.left == entry.left + 2 && placed.top == entry.top &&
                         placed.right - placed.left == entry.right - entry.left + 1;
      }),
      user::Click(IDC_WIN_TEST_HIDE), user::Do([&](HWND box) {
        HWND combo = GetDlgItem(box, IDC_WIN_TEST_COMBO);
        hidden = !IsWindowVisible(combo) && !IsWindowEnabled(combo);
      }),
      user::Click(IDC_WIN_TEST_SHOW), user::Do([&](HWND box) {
        HWND combo = GetDlgItem(box, IDC_WIN_TEST_COMBO);
        shownAgain = IsWindowVisible(combo) && IsWindowEnabled(combo);
      }),
      user::Click(IDOK));
  WIN_TestBox();
  EXPECT_TRUE(hiddenAtStart);
  EXPECT_TRUE(shownOverEntry);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shownAgain);
  EXPECT_EQ(ScriptedUser::Pending(), 0u);

  // A second run closed by the window's Close must also use up its action.
  ScriptedUser::Queue(user::Close());
  WIN_TestBox();
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
}

// ---- Screenshots ---------------------------------------------------------------------------------

std::string ShotFolder() {
  // Every call returns the same folder under the test build folder; mkdir fails harmlessly when
  // the folder is already there.
  std::string folder = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  mkdir(folder.c_str(), 0755);
  return folder;
}

// Width and height from a PNG file's signature and header chunk; false when the
// file is not a PNG.
bool PngSize(const std::string& path, uint32_t* width, uint32_t* height) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[24] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // The PNG signature is followed by a chunk length; the "IHDR" type is at offset 12, width at 16
  // and height at 20, both big-endian.
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n != sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  // For example, bytes 00 00 00 C8 give 200.
  auto be32 = [&](int at) {
    return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) | head[at + 3];
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

// Writes the picture of box (as a screen shows it) to the build folder's
// screenshots/ and checks the file holds an image of the box's size.
void Shoot(HWND box, const std::string& name) {
  // Pending messages, painting among them, run first, so the picture shows the box fully drawn.
  ScriptedUser::RunUntilIdle();
  std::string path = ShotFolder() + "/" + name + ".png";
  // An ASSERT failing here returns only from Shoot, not from the test that called it.
  ASSERT_TRUE(win32::WriteWindowPng(box, path)) << path;
  RECT r;
  GetWindowRect(box, &r);
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(PngSize(path, &width, &height)) << path;
  // The expected size is the whole window, frame included.
  EXPECT_EQ(width, static_cast<uint32_t>(r.right - r.left)) << name;
  EXPECT_EQ(height, static_cast<uint32_t>(r.bottom - r.top)) << name;
}

TEST_F(BoxesTest, ScreenshotsOfTheModalBoxes) {
  std::vector<std::string> shot;
  // The name is added after Shoot returns, even when an assertion inside it failed. The final
  // count therefore tells how many boxes opened and ran the action.
  auto shoot = [&shot](const char* name) {
    return user::Do([&shot, name](HWND box) {
      Shoot(box, name);
      shot.push_back(name);
    });
  };
  struct Case {
    const char* name;
    std::function<void()> open;
    win32::UserAction end;
  } cases[] = {
      {"OkBox", [] { WIN_OkBox("Export", "The level was exported to %s.", "Tavern.lvl"); }, user::Answer(IDOK)},
      {"YesNoBox", [] { WIN_YesNoBox("Delete Level", "Are you sure you want to delete %s?", "Cellar"); },
       user::Answer(IDNO)},
      {"InputBox", [] { WIN_InputBox("New Material", "Noname", "Please enter the name of the new %s:", "material"); },
       user::Key(VK_ESCAPE)},
      {"InputBoxPassword", [] { WIN_InputBox("VSS Password", "s3cret", "Please enter the VSS Password to use:"); },
       user::Key(VK_ESCAPE)},
      {"SelectBox",
       [] {
         uint32_t index = 2;
         WIN_SelectBox(index, "Choose Actor", "Mara;Tobin;Old Gregor;", "Who speaks %s?", "first");
       },
       user::Key(VK_ESCAPE)},
      {"SelectBoxMulti",
       [] {
         TDatArray<uint32_t> chosen;
         WIN_SelectBoxMulti(chosen, "Choose Files", "Tavern.dlg;Cellar.dlg;Quest.dlg;", "Files to %s:", "open");
       },
       user::Key(VK_ESCAPE)},
      {"TestBox", [] { WIN_TestBox(); }, user::Key(VK_ESCAPE)},
  };
  ScriptedUser::SetMessageBoxAutoAnswer(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Queued before open, because open blocks in the modal loop until the end action closes the
    // box.
    ScriptedUser::Queue(shoot(c.name), c.end);
    c.open();
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
  }
  EXPECT_EQ(shot.size(), std::size(cases));
}

TEST_F(BoxesTest, ScreenshotsOfTheModelessBoxes) {
  LIB_SetProgress(40, "Loading files...", "Loading Workspace");
  ASSERT_TRUE(WIN_ProgressBox(true, false));
  ASSERT_TRUE(WIN_LogBox(true, false));
  ASSERT_TRUE(WIN_ProfBox(true, false));
  struct Case {
    const char* name;
    const char* caption;
  } cases[] = {{"ProgressBox", "Loading Workspace"}, {"LogBox", "Log"}, {"ProfBox", "Profile"}};
  for (const Case& c : cases) {
    HWND box = FindWindowA(nullptr, c.caption);
    ASSERT_TRUE(box) << c.caption;
    Shoot(box, c.name);
  }
  // The log and profile boxes are closed here; TearDown closes the progress box.
  WIN_LogBox(false, false);
  WIN_ProfBox(false, false);
  LIB_SetProgress(0, "", "");
}

}  // namespace

}  // namespace TRV
