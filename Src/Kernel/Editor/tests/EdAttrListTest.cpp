// The "Attributes" page of the Edit Object dialog, driven as a person drives it:
// right and double clicks on the list's cells, the popup menus, the boxes.
#include <functional>
#include <string>
#include <vector>

#include "Core/Window.h"
#include "EdObjectFixture.h"
#include "Editor/EdAttrListView.h"
#include "Editor/EdDialogEditObjectAttrs.h"
#include "Editor/EdResources.h"
#include "win32/Display.h"
#include "win32/GdiBackEnd.h"

namespace {

using namespace edobjtest;

// The id of the list control inside the page; every cell click and every read of the list goes
// through it.
constexpr int kList = int(IDC_ED_ATTR_LIST);

// Drives a WEdDialogEditObjectAttrs page: SetUp takes mWalk's attribute table, Open builds a host
// window and the page, and the helpers read the list control through list-view messages, so each
// check sees what a person sees.
class AttrListTest : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    // Taken before any Open, so a test can fill records that the page then shows when it is
    // created.
    mTable = mWalk->OrbObjGetAttributes();
  }
  void TearDown() override {
    // Only the host is deleted here; mHost stays null when Open was never called, and deleting
    // null does nothing.
    delete mHost;
    ObjectFixture::TearDown();
  }

  // The page showing `context` in a host window.
  void Open(RObject* context) {
    mHost = new WWindow();
    // An ASSERT inside a void helper returns from Open only, so the test runs on with mPage or
    // mHwnd still unset after a failed creation.
    ASSERT_TRUE(mHost->WindowCreate(nullptr, 0, 0, 800, 500, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0));
    mPage = new WEdDialogEditObjectAttrs();
    // The context is set before DialogCreate, so the page builds its list for that object; given
    // mWalkFile, the page makes no list at all.
    mPage->WindowSetContext(context);
    ASSERT_TRUE(mPage->DialogCreate(mHost, false));
    ShowWindow(mPage->WindowGetHandle(), SW_SHOW);
    mHwnd = mPage->WindowGetHandle();
  }
  void Do(const win32::UserAction& action) { ScriptedUser::Perform(mHwnd, action); }
  // The menu choice is queued first, because the popup appears during Perform and must find its
  // answer already waiting.
  void Choose(const win32::UserAction& action, const char* path) {
    ScriptedUser::Queue(user::Menu(path));
    Do(action);
  }
  // Chooses `path` in the popup menu, then answers the input box that follows.
  void ChooseAndAnswer(const win32::UserAction& action, const char* path, const char* text) {
    ScriptedUser::Queue(user::Menu(path));
    // AnswerInput sets the text that the next input box returns; null stands for Cancel, as the
    // cancelled creation shows.
    AnswerInput(text);
    Do(action);
  }
  HWND List() { return GetDlgItem(mHwnd, kList); }
  int Rows() { return int(SendMessageA(List(), LVM_GETITEMCOUNT, 0, 0)); }
  // Text longer than 511 characters is cut to fit the buffer; column 0 is the name, then the
  // index, the type and the value.
  std::string Cell(int row, int column) {
    char buffer[512] = "";
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessageA(List(), LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
    return buffer;
  }
  // The row as "name|index|type|value".
  std::string Row(int row) { return Cell(row, 0) + "|" + Cell(row, 1) + "|" + Cell(row, 2) + "|" + Cell(row, 3); }
  std::vector<std::string> AllRows() {
    std::vector<std::string> rows;
    for (int i = 0; i < Rows(); ++i) rows.push_back(Row(i));
    return rows;
  }
  // The image index of the value column's subitem; -1 means no picture, as every row that holds no
  // live object reference shows.
  int ValueImage(int row) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = 3;
    SendMessageA(List(), LVM_GETITEMA, 0, LPARAM(&item));
    return item.iImage;
  }
  // Pixels of the list as drawn, in the first 16 x 16 of the value cell of `row`,
  // that differ from the cell's last pixel column (its background).
  int ValueIconPixels(int row) {
    // The list is invalidated and updated to force a repaint, so the captured surface shows the
    // current state, for example after Select None cleared the reference.
    InvalidateRect(List(), nullptr, TRUE);
    UpdateWindow(List());
    RECT cell{};
    // The list's own methods number rows from 1, so list-view row 0 is asked for as 1.
    EXPECT_TRUE(mPage->AttrPageGetList()->ListGetItemRect(uint32_t(row + 1), 3, &cell));
    const win32::Surface image = win32::ComposeWindow(List());
    RECT window{};
    GetWindowRect(List(), &window);
    POINT origin{0, 0};
    ClientToScreen(List(), &origin);
    // dx and dy carry client coordinates into the composed window image, whose origin is the
    // window's outer corner.
    const int dx = origin.x - window.left, dy = origin.y - window.top;
    // The background is sampled 3 pixels in from the cell's right edge and 2 down from its top,
    // away from the picture at the left.
    const COLORREF background = image.At(dx + cell.right - 3, dy + cell.top + 2);
    int differing = 0;
    // Scans at most 16 rows and 18 columns from one pixel inside the cell's top-left corner,
    // clipped to the cell, counting pixels unlike the background.
    for (int y = cell.top + 1; y < cell.bottom - 1 && y < cell.top + 17; ++y)
      for (int x = cell.left + 1; x < cell.left + 19 && x < cell.right - 1; ++x)
        differing += image.At(dx + x, dy + y) != background;
    return differing;
  }
  // Menus() gives each popup shown as its entries, one per line, with submenu entries indented two
  // spaces and separators as "-"; only the last one shown is returned.
  std::string LastMenu() {
    const std::vector<std::string> menus = Menus();
    return menus.empty() ? "" : menus.back();
  }

  // mWalk's table, changed directly to arrange records and read directly to check what the page
  // did.
  IOrbAttrTable* mTable = nullptr;
  WWindow* mHost = nullptr;
  WEdDialogEditObjectAttrs* mPage = nullptr;
  HWND mHwnd = nullptr;
};

TEST_F(AttrListTest, RowsShowEveryLiveRecordWithItsTypeValueAndPicture) {
  mTable->AttrTableSetIntNamed("Count", 0, 7);
  mTable->AttrTableSetFloatNamed("Speed", 2, 1.5f);
  mTable->AttrTableSetStringNamed("Label", 0, "Hello");
  mTable->AttrTableSetObjectNamed("Partner", 0, mRun);
  mTable->AttrTableSetObjectNamed("Nobody", 0, nullptr);
  mTable->AttrTableSetIntNamed("Gone", 0, 1);
  // Gone is added and then removed, so its absence from the rows shows that only live records are
  // listed.
  mTable->AttrTableRemove(mTable->AttrTableFind("Gone", 0));
  Open(mWalk);

  // Rows follow the table's order; floats print with six decimals, objects as class'name', and a
  // null object as an empty value.
  EXPECT_EQ(AllRows(), (std::vector<std::string>{"Count|0|Integer|7", "Speed|2|Float|1.500000",
                                                 "Label|0|String|Hello", "Partner|0|Object|EdObjThing'Run'",
                                                 "Nobody|0|Object|"}));
  // Only the row with a live object reference carries a picture, and that picture is the
  // referenced object's own image-list index.
  EXPECT_EQ(ValueImage(3), int(mRun->OrbItemGetImageListIndex(false)));
  EXPECT_NE(ValueImage(3), -1);
  for (int row : {0, 1, 2, 4}) EXPECT_EQ(ValueImage(row), -1) << row;
  // Each row names its record by handle.
  WEdAttrListView* list = mPage->AttrPageGetList();
  ASSERT_NE(list, nullptr);
  // Item 4 is the fourth row, Partner, in the list's numbering from 1.
  EXPECT_EQ(list->ListGetItemUserValue(4), mTable->AttrTableFind("Partner", 0));

  // Four columns, sized from the list's width.
  RECT rect{};
  GetWindowRect(List(), &rect);
  const double width = double(rect.right - rect.left);
  const char* const titles[] = {"Name", "ArIndex", "Type", "Value"};
  // Each width is the list width times its share, truncated; a list 1000 pixels wide gets 300,
  // 100, 100 and 480.
  const double shares[] = {0.3, 0.1, 0.1, 0.48};
  for (int c = 0; c < 4; ++c) {
    char title[64] = "";
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = title;
    column.cchTextMax = sizeof(title);
    ASSERT_TRUE(SendMessageA(List(), LVM_GETCOLUMNA, WPARAM(c), LPARAM(&column)));
    EXPECT_STREQ(title, titles[c]);
    EXPECT_EQ(column.cx, int(width * shares[c])) << titles[c];
  }
}

TEST_F(AttrListTest, CreatingOffersTheStandardAttributesAndFindsTheFirstFreeIndex) {
  Open(mWalk);
  // Scale twice: (Scale, 0) a float as the class asks, then (Scale, 1) of the
  // type the table gives a further element.
  Choose(user::RightClick(kList, -1), "Create New Attribute/Scale");
  // The second creation finds index 0 taken and uses 1, the first free index; setting 2.0 here
  // shows that value carried into the new element.
  mTable->AttrTableSetFloat(mTable->AttrTableFind("Scale", 0), 2.0f);
  Choose(user::RightClick(kList, -1), "Create New Attribute/Scale");
  EXPECT_EQ(AllRows(), (std::vector<std::string>{"Scale|0|Float|2.000000", "Scale|1|Float|2.000000"}));
  EXPECT_EQ(LastMenu(),
            "Create New Attribute\n  Custom Attribute\n  -\n  Scale\n  Target\n");

  // A custom attribute: the name is asked for, the type is integer.
  ChooseAndAnswer(user::DoubleClick(kList, -1), "Create New Attribute/Custom Attribute", "Extra");
  // gInputs records every input box shown, with its caption, prompt and initial text.
  ASSERT_EQ(gInputs.size(), 1u);
  EXPECT_EQ(gInputs[0].caption, "Create New Attribute");
  EXPECT_EQ(gInputs[0].prompt, "Please enter the name of the new attribute:");
  EXPECT_EQ(gInputs[0].initial, "Noname");
  // Rows are appended in creation order, so Extra is the third row.
  EXPECT_EQ(Row(2), "Extra|0|Integer|0");
  // Cancelled or empty: nothing.
  ChooseAndAnswer(user::RightClick(kList, -1), "Create New Attribute/Custom Attribute", nullptr);
  ChooseAndAnswer(user::RightClick(kList, -1), "Create New Attribute/Custom Attribute", "");
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(mTable->AttrTableGetCount(), 3u);
  // A standard object attribute is created as a null reference.
  Choose(user::RightClick(kList, 0, 0), "Create New Attribute/Target");
  EXPECT_EQ(Row(3), "Target|0|Object|");
  // Nothing queued is left over, so each click consumed exactly its menu choice and answers.
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
}

TEST_F(AttrListTest, RenameDeleteAndIndexFromTheCells) {
  mTable->AttrTableSetIntNamed("Count", 0, 7);
  mTable->AttrTableSetStringNamed("Label", 0, "Hello");
  Open(mWalk);
  // The handle is kept to follow one record through the rename and the index changes, which leave
  // the handle the same.
  const uint32_t count = mTable->AttrTableFind("Count", 0);

  ChooseAndAnswer(user::RightClick(kList, 0, 0), "Rename Attribute", "Total");
  EXPECT_EQ(gInputs.back().caption, "Rename Attribute");
  EXPECT_EQ(gInputs.back().initial, "Count");
  EXPECT_EQ(gInputs.back().prompt, "Please type in the new key name for this attribute:");
  EXPECT_STREQ(mTable->AttrTableGetName(count), "Total");
  EXPECT_EQ(Row(0), "Total|0|Integer|7");
  EXPECT_EQ(LastMenu(), "Rename Attribute\nDelete Attribute\n-\nCreate New Attribute\n  Custom Attribute\n  -\n  "
                        "Scale\n  Target\n");

  // Index: the box names the record; numbers outside 16 bits are named in a box
  // and change nothing.
  std::string shown = "0";
  // Typed in turn: -1 and 65536 fall outside 0 to 65535, and 4294967296 lies past 32 bits as well,
  // while 65535 and 4 are taken; each refusal leaves the last accepted index shown.
  for (const char* typed : {"-1", "65535", "65536", "4294967296", "4"}) {
    const size_t boxes = MessageBoxes().size();
    const std::string text(typed);
    const bool refused = text != "65535" && text != "4";
    AnswerInput(typed);
    // A refusal shows a message box, so an OK is queued to close it.
    if (refused) ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::DoubleClick(kList, 0, 1));
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << typed;
    if (refused) {
      ASSERT_EQ(MessageBoxes().size(), boxes + 1) << typed;
      EXPECT_EQ(MessageBoxes().back(), "Attribute Array Index|The index " + text +
                                           " is outside the range 0 to 65535; nothing is changed.");
    } else {
      EXPECT_EQ(MessageBoxes().size(), boxes) << typed;
      shown = text;
    }
    EXPECT_EQ(Row(0), "Total|" + shown + "|Integer|7");
  }
  EXPECT_EQ(gInputs.back().caption, "Attribute Array Index");
  // The last box opened with 65535, the index in force before 4 was typed.
  EXPECT_EQ(gInputs.back().initial, "65535");
  EXPECT_EQ(gInputs.back().prompt, "Please type in the new array index for \"Total\":");
  EXPECT_EQ(mTable->AttrTableGetIndex(count), 4u);
  EXPECT_EQ(Row(0), "Total|4|Integer|7");
  // A cancelled box leaves the index at 4.
  AnswerInput(nullptr);
  Do(user::DoubleClick(kList, 0, 1));
  EXPECT_EQ(mTable->AttrTableGetIndex(count), 4u);

  // Delete asks; No keeps the record.
  ScriptedUser::Queue(user::Menu("Delete Attribute"), user::Answer(IDNO));
  Do(user::RightClick(kList, 0, 0));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(MessageBoxes().back(), "Delete Attribute|Are you sure you want to delete \"Total\"?");
  ScriptedUser::Queue(user::Menu("Delete Attribute"), user::Answer(IDYES));
  Do(user::RightClick(kList, 0, 0));
  EXPECT_EQ(AllRows(), (std::vector<std::string>{"Label|0|String|Hello"}));
  // The deleted record's slot reads as ATTR_FREE through the same handle.
  EXPECT_EQ(mTable->AttrTableGetType(count), IOrbAttrTable::ATTR_FREE);
  // Column clicks change nothing, and a cell past the columns opens nothing.
  Do(user::ClickColumn(kList, 0));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
}

// A rename or an index change that would give a record the name and index of
// another (letter case aside), or no name, is refused in a box naming why: every
// look-up of an attribute would reach the first of the two only.
TEST_F(AttrListTest, AKeyAnotherRecordHasOrNoNameIsRefused) {
  mTable->AttrTableSetIntNamed("Count", 0, 7);
  mTable->AttrTableSetStringNamed("Label", 0, "Hello");
  mTable->AttrTableSetStringNamed("Label", 1, "World");
  Open(mWalk);
  struct Case {
    const char* menu;  // null: the index cell
    const char* typed;
    const char* box;  // null: taken
    const char* row0;
  } cases[] = {
      {"Rename Attribute", "label", "Rename Attribute|An attribute named \"Label\" with index 0 already exists; "
                                    "nothing is changed.", "Count|0|Integer|7"},
      {"Rename Attribute", "", "Rename Attribute|An attribute needs a name; nothing is changed.", "Count|0|Integer|7"},
      {"Rename Attribute", "  ", "Rename Attribute|An attribute needs a name; nothing is changed.", "Count|0|Integer|7"},
      // Its own name in other letters is its own, and held by nothing else it takes
      // the letters typed.
      {"Rename Attribute", "COUNT", nullptr, "COUNT|0|Integer|7"},
      {nullptr, "1", nullptr, "COUNT|1|Integer|7"},
      {"Rename Attribute", "Label", "Rename Attribute|An attribute named \"Label\" with index 1 already exists; "
                                    "nothing is changed.", "COUNT|1|Integer|7"},
      {nullptr, "2", nullptr, "COUNT|2|Integer|7"},
      {"Rename Attribute", "Label", nullptr, "Label|2|Integer|7"},
      {nullptr, "0", "Attribute Array Index|An attribute named \"Label\" with index 0 already exists; nothing is "
                     "changed.", "Label|2|Integer|7"},
  };
  // The cases run in order on row 0, so each starts from what the previous one left: the rename to
  // Label fails at index 1 and succeeds once the index is 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.menu ? c.menu : "index") + " " + c.typed);
    const size_t boxes = MessageBoxes().size();
    if (c.menu) ScriptedUser::Queue(user::Menu(c.menu));
    AnswerInput(c.typed);
    // An OK is queued only where a refusal box is expected, so Pending() of 0 proves that the box
    // appeared.
    if (c.box) ScriptedUser::Queue(user::Answer(IDOK));
    Do(c.menu ? user::RightClick(kList, 0, 0) : user::DoubleClick(kList, 0, 1));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    if (c.box) {
      ASSERT_EQ(MessageBoxes().size(), boxes + 1);
      EXPECT_EQ(MessageBoxes().back(), c.box);
    } else {
      EXPECT_EQ(MessageBoxes().size(), boxes);
    }
    EXPECT_EQ(Row(0), c.row0);
  }
  // Neither Label record is touched by any of the refused attempts.
  EXPECT_EQ(mTable->AttrTableGetStringNamed("Label", 0, ""), std::string("Hello"));
  EXPECT_EQ(mTable->AttrTableGetStringNamed("Label", 1, ""), std::string("World"));
}

TEST_F(AttrListTest, TypeChangesAskOnlyWhenTheValueWouldBeLost) {
  struct Case {
    const char* name;
    std::function<void(uint32_t)> set;  // the value before
    const char* choice;                 // the entry of the type menu
    int answer;                         // to the question; 0: none expected
    const char* row;                    // afterwards
    const char* question;               // "" when none
  };
  const std::vector<Case> cases = {
      {"zero int", [this](uint32_t h) { mTable->AttrTableSetInt(h, 0); }, "Floating-point value", 0, "A|0|Float|0.000000", ""},
      {"empty string", [this](uint32_t h) { mTable->AttrTableSetString(h, ""); }, "Object reference", 0, "A|0|Object|", ""},
      {"null object", [this](uint32_t h) { mTable->AttrTableSetObject(h, nullptr); }, "Integer value", 0, "A|0|Integer|0", ""},
      {"zero float", [this](uint32_t h) { mTable->AttrTableSetFloat(h, 0.0f); }, "Text string", 0, "A|0|String|", ""},
      {"int kept", [this](uint32_t h) { mTable->AttrTableSetInt(h, 3); }, "Text string", IDNO, "A|0|Integer|3",
       "This change will reset the value for \"A\" to the empty string.\nAre you sure you want to change this "
       "attribute's type to String?\n"},
      {"int reset", [this](uint32_t h) { mTable->AttrTableSetInt(h, 3); }, "Floating-point value", IDYES,
       "A|0|Float|0.000000",
       "This change will reset the value for \"A\" to float zero.\nAre you sure you want to change this attribute's "
       "type to Float?\n"},
      {"float", [this](uint32_t h) { mTable->AttrTableSetFloat(h, 0.5f); }, "Integer value", IDYES, "A|0|Integer|0",
       "This change will reset the value for \"A\" to integer zero.\nAre you sure you want to change this "
       "attribute's type to Integer?\n"},
      {"string", [this](uint32_t h) { mTable->AttrTableSetString(h, "x"); }, "Object reference", IDYES, "A|0|Object|",
       "This change will reset the value for \"A\" to object none.\nAre you sure you want to change this "
       "attribute's type to Object?\n"},
      {"object", [this](uint32_t h) { mTable->AttrTableSetObject(h, mRun); }, "Integer value", IDYES, "A|0|Integer|0",
       "This change will reset the value for \"A\" to integer zero.\nAre you sure you want to change this "
       "attribute's type to Integer?\n"},
      {"same type", [this](uint32_t h) { mTable->AttrTableSetInt(h, 3); }, "Integer value", 0, "A|0|Integer|3", ""},
  };
  // One record, A, created before Open, serves every case; each case sets its value and then picks
  // a type from the type cell's menu.
  const uint32_t handle = mTable->AttrTableFindOrAdd("A", 0);
  Open(mWalk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(handle);
    const size_t boxes = MessageBoxes().size();
    ScriptedUser::Queue(user::Menu(c.choice));
    // A question comes only when the type changes and the value is not already the zero of its
    // type, as the cases show, so an answer is queued just then.
    if (c.answer) ScriptedUser::Queue(user::Answer(c.answer));
    // Column 2 is the Type cell, and a double click there opens the type menu.
    Do(user::DoubleClick(kList, 0, 2));
    EXPECT_EQ(Row(0), c.row);
    EXPECT_EQ(LastMenu(), "Integer value\nFloating-point value\nText string\nObject reference\n");
    if (*c.question) {
      ASSERT_EQ(MessageBoxes().size(), boxes + 1);
      EXPECT_EQ(MessageBoxes().back(), std::string("Attribute Type|") + c.question);
    } else {
      EXPECT_EQ(MessageBoxes().size(), boxes);
    }
  }
}

TEST_F(AttrListTest, EachValueBoxByType) {
  mTable->AttrTableSetIntNamed("I", 0, 5);
  mTable->AttrTableSetFloatNamed("F", 0, 0.5f);
  mTable->AttrTableSetStringNamed("S", 0, "old");
  mTable->AttrTableSetObjectNamed("O", 0, mRun);
  Open(mWalk);
  struct Case {
    int row;
    const char* typed;
    const char* caption;
    const char* initial;
    const char* prompt;
    const char* after;
    const char* refusal = nullptr;  // the box naming the number, or null
  };
  const Case cases[] = {
      // An answer that is not one number is named, never read as its leading digits or 0.
      {0, "42abc", "Attribute Integer Value", "5", "Please type in a new integer value for \"I\":", "I|0|Integer|5",
       "The value 42abc is not a whole number; nothing is changed."},
      {0, "", "Attribute Integer Value", "5", "Please type in a new integer value for \"I\":", "I|0|Integer|5",
       "No value was given; nothing is changed."},
      {0, "-2147483648", "Attribute Integer Value", "5", "Please type in a new integer value for \"I\":",
       "I|0|Integer|-2147483648"},
      {0, "-2147483649", "Attribute Integer Value", "-2147483648", "Please type in a new integer value for \"I\":",
       "I|0|Integer|-2147483648",
       "The value -2147483649 is outside the range -2147483648 to 2147483647; nothing is changed."},
      {0, "4294967296", "Attribute Integer Value", "-2147483648", "Please type in a new integer value for \"I\":",
       "I|0|Integer|-2147483648",
       "The value 4294967296 is outside the range -2147483648 to 2147483647; nothing is changed."},
      {1, "2.25", "Attribute Float Value", "0.500000", "Please type in a new float value for \"F\":",
       "F|0|Float|2.250000"},
      {1, "", "Attribute Float Value", "2.250000", "Please type in a new float value for \"F\":", "F|0|Float|2.250000",
       "No value was given; nothing is changed."},
      {1, "abc", "Attribute Float Value", "2.250000", "Please type in a new float value for \"F\":",
       "F|0|Float|2.250000", "The value abc is not a number; nothing is changed."},
      {1, "1e39", "Attribute Float Value", "2.250000", "Please type in a new float value for \"F\":",
       "F|0|Float|2.250000", "The value 1e39 is outside the range -3.40282e+38 to 3.40282e+38; nothing is changed."},
      {1, "nan", "Attribute Float Value", "2.250000", "Please type in a new float value for \"F\":",
       "F|0|Float|2.250000", "The value nan is not a number; nothing is changed."},
      {1, "-3.4028234e38", "Attribute Float Value", "2.250000", "Please type in a new float value for \"F\":",
       "F|0|Float|-340282346638528859811704183484516925440.000000"},
      {1, "0.5", "Attribute Float Value", "-340282346638528859811704183484516925440.000000",
       "Please type in a new float value for \"F\":", "F|0|Float|0.500000"},
      {2, "new text", "Attribute String Value", "old", "Please type in a new string value for \"S\":",
       "S|0|String|new text"},
  };
  // The cases share four rows and run in order, so each box's initial text is the value the
  // previous case left; after -2147483648 is taken, it becomes the next initial text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const size_t boxes = MessageBoxes().size();
    AnswerInput(c.typed);
    if (c.refusal) ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::DoubleClick(kList, c.row, 3));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    if (c.refusal) {
      ASSERT_EQ(MessageBoxes().size(), boxes + 1);
      EXPECT_EQ(MessageBoxes().back(), std::string(c.caption) + "|" + c.refusal);
    } else {
      EXPECT_EQ(MessageBoxes().size(), boxes);
    }
    // gInputs.back() is this case's box, because each double click on a value cell opens one input
    // box.
    EXPECT_EQ(gInputs.back().caption, c.caption);
    EXPECT_EQ(gInputs.back().initial, c.initial);
    EXPECT_EQ(gInputs.back().prompt, c.prompt);
    EXPECT_EQ(Row(c.row), c.after);
  }
  // A right click on the value cell with a cancelled answer leaves the string as it was.
  AnswerInput(nullptr);
  Do(user::RightClick(kList, 2, 3));
  EXPECT_EQ(Row(2), "S|0|String|new text");

  // An object: the Select Entry box over the whole workspace, objects only, may
  // answer none.
  BoxAnswers(mWalk);
  Do(user::DoubleClick(kList, 3, 3));
  ASSERT_EQ(gBoxCalls.size(), 1u);
  EXPECT_EQ(gBoxCalls[0].caption, "Attribute Object Value");
  EXPECT_EQ(gBoxCalls[0].prompt, "Please select a new object value for \"O\":");
  // The current reference is handed to the box as its starting choice.
  EXPECT_EQ(gBoxCalls[0].current, static_cast<RObject*>(mRun));
  EXPECT_EQ(gBoxCalls[0].flags, uint32_t(ED_BOX_NO_ENTRY_ALLOWED));
  EXPECT_FALSE(gBoxCalls[0].rootGiven);
  EXPECT_EQ(gBoxCalls[0].accepted, (std::vector<RObject*>{mWalk, mRun}));
  EXPECT_EQ(Row(3), "O|0|Object|EdObjThing'Walk'");
  EXPECT_EQ(ValueImage(3), int(mWalk->OrbItemGetImageListIndex(false)));
  // With false the box returns without a choice, and the reference stays Walk.
  BoxAnswers(mRun, false);
  Do(user::DoubleClick(kList, 3, 3));
  EXPECT_EQ(Row(3), "O|0|Object|EdObjThing'Walk'");
  // "Select None": the reference goes null and the picture with it.
  BoxAnswers(nullptr);
  Do(user::DoubleClick(kList, 3, 3));
  // mRun is passed as the default, so a null result shows that the reference was set to null
  // rather than not found.
  EXPECT_EQ(mTable->AttrTableGetObjectNamed("O", 0, mRun), nullptr);
  EXPECT_EQ(Row(3), "O|0|Object|");
  EXPECT_EQ(ValueImage(3), -1);
}

TEST_F(AttrListTest, TheReferencedObjectsPictureIsDrawnInTheValueCell) {
  mTable->AttrTableSetObjectNamed("O", 0, mRun);
  Open(mWalk);
  // More than 20 pixels must differ from the background for the picture to count as drawn; after
  // Select None, not a single one may differ.
  EXPECT_GT(ValueIconPixels(0), 20) << "the picture is drawn";
  BoxAnswers(nullptr);
  Do(user::DoubleClick(kList, 0, 3));
  EXPECT_EQ(ValueIconPixels(0), 0) << "none after Select None";
}

TEST_F(AttrListTest, ProtectedRecordsOfferOnlyCreationOnAnyColumn) {
  mTable->AttrTableSetIntNamed("Builtin", 0, 9);
  const uint32_t handle = mTable->AttrTableFind("Builtin", 0);
  mTable->AttrTableSetFlags(handle, IOrbAttrTable::ATTR_FLAG_PROTECTED);
  Open(mWalk);
  for (int column = 0; column < 4; ++column) {
    SCOPED_TRACE(column);
    // Each menu is cancelled so nothing is created; column % 2 picks a double click on columns 1
    // and 3 and a right click on 0 and 2.
    ScriptedUser::Queue(user::Cancel());
    Do(column % 2 ? user::DoubleClick(kList, 0, column) : user::RightClick(kList, 0, column));
    EXPECT_EQ(LastMenu(), "Create New Attribute\n  Custom Attribute\n  -\n  Scale\n  Target\n");
  }
  EXPECT_EQ(Row(0), "Builtin|0|Integer|9");
  // No input box opened, so none of the rename, index, type or value boxes was reached.
  EXPECT_TRUE(gInputs.empty());
}

TEST_F(AttrListTest, ChangesMadeElsewhereRefillTheList) {
  Open(mWalk);
  // Set after Open and with no click on the page, yet the list shows it.
  mTable->AttrTableSetIntNamed("Late", 0, 3);
  EXPECT_EQ(AllRows(), (std::vector<std::string>{"Late|0|Integer|3"}));
  mTable->AttrTableSetInt(mTable->AttrTableFind("Late", 0), 8);
  EXPECT_EQ(AllRows(), (std::vector<std::string>{"Late|0|Integer|8"}));
  // Another object's changes leave the list alone.
  mRun->OrbObjGetAttributes()->AttrTableSetIntNamed("Elsewhere", 0, 1);
  EXPECT_EQ(Rows(), 1);
  // A column click keeps the table's order.
  mTable->AttrTableSetIntNamed("Early", 0, 1);
  Do(user::ClickColumn(kList, 0));
  Do(user::ClickColumn(kList, 3));
  EXPECT_EQ(AllRows(), (std::vector<std::string>{"Late|0|Integer|8", "Early|0|Integer|1"}));
}

TEST_F(AttrListTest, AnObjectThatRefusesChangesIgnoresClicks) {
  mTable->AttrTableSetIntNamed("Count", 0, 7);
  Open(mWalk);
  // While locked is set, no click on any cell or on empty space opens a menu or a box.
  mWalk->locked = true;
  for (int column = 0; column < 4; ++column) {
    Do(user::RightClick(kList, 0, column));
    Do(user::DoubleClick(kList, 0, column));
  }
  Do(user::RightClick(kList, -1));
  // An empty history means no menu, input box or message box was shown.
  EXPECT_TRUE(ScriptedUser::History().empty());
  EXPECT_EQ(Row(0), "Count|0|Integer|7");
}

TEST_F(AttrListTest, ARefusedNewRecordAddsNoRow) {
  mTable->AttrTableSetIntNamed("Count", 0, 7);
  Open(mWalk);
  mWalk->locked = true;
  WEdAttrListView* list = mPage->AttrPageGetList();
  // While locked, creation returns 0 and adds no row; once unlocked it returns 2, and the new
  // record is the second row.
  EXPECT_EQ(list->AttrListCreateAttribute("Scale", IOrbAttrTable::ATTR_FLOAT), 0u);
  EXPECT_EQ(Rows(), 1);
  mWalk->locked = false;
  EXPECT_EQ(list->AttrListCreateAttribute("Scale", IOrbAttrTable::ATTR_FLOAT), 2u);
  EXPECT_EQ(Row(1), "Scale|0|Float|0.000000");
  // Rows without a record fill nothing.
  EXPECT_FALSE(list->AttrListFillRow(0));
  EXPECT_FALSE(list->AttrListFillRow(3));
}

TEST_F(AttrListTest, APageWithoutAnObjectHasNoList) {
  Open(mWalkFile);
  EXPECT_EQ(mPage->AttrPageGetList(), nullptr);
  EXPECT_EQ(Rows(), 0);
  // A right click on empty space opens nothing, since the page has no list to answer it.
  Do(user::RightClick(kList, -1));
  EXPECT_TRUE(ScriptedUser::History().empty());
}

TEST_F(AttrListTest, TheListStopsFollowingAnObjectThatIsDeleted) {
  mTable->AttrTableSetIntNamed("Count", 0, 7);
  Open(mWalk);
  delete mWalk;
  // mWalk is nulled after the delete, so the fixture no longer points at the deleted object.
  mWalk = nullptr;
  Do(user::RightClick(kList, 0, 0));
  Do(user::DoubleClick(kList, 0, 3));
  EXPECT_TRUE(ScriptedUser::History().empty());
  // A null object shows that the list dropped its reference when the object was deleted.
  EXPECT_EQ(mPage->AttrPageGetList()->AttrListGetObject(), nullptr);
}

}  // namespace
