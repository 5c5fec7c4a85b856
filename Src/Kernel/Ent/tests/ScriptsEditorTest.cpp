// The scripts editor driven by the scripted user on the real dialogs: the scripts
// dialog, the item list with its menus, the attribute page, and the editor-services
// seam they use. A process of another entity runs the edited script throughout, and
// its ability reads its parameters as it exits (ASan sees a read of freed items).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Core/WinResources.h"
#include "Core/Window.h"
#include "EntTestSupport.h"
#include "Ent/OrbScriptProcess.h"
#include "Ent/OrbScriptsDialog.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbObjectClass.h"
#include "Orb/tests/EntTestDoubles.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace enttest {

// A scripts object whose modification can be refused, with two standard attributes.
class RLockableScripts : public ROrbScripts {
  TRV_DECLARE_CLASS(RLockableScripts, ROrbObjectClass)

 public:
  // Any request to modify is refused while `locked` is set. Tests use this to check that buttons
  // and clicks then leave the object untouched and raise no box.
  bool OrbObjRequestModify() override { return !locked; }
  // Counts each time the object is marked modified before passing the call to the base class. Open
  // zeroes the count, so a test counts only its own actions. For example, adding "First" leaves it
  // at 1.
  bool OrbObjSetModified() override {
    ++modifications;
    return ROrbScripts::OrbObjSetModified();
  }
  // Set by a test midway to refuse every later modification request.
  bool locked = false;
  int modifications = 0;
};

// "ScrEdVector" (label "Vector Test", no category): a float parameter "Pos" with
// value positions X, Y, Z.
class AScrEdVector : public AAbility {
  TRV_DECLARE_CLASS(AScrEdVector, AClass)
};

}  // namespace enttest

namespace enttest {
// Registers RLockableScripts as an ROrbScripts whose class object is an ROrbObjectClass.
TRV_IMPLEMENT_CLASS_RECORD(RLockableScripts, ROrbScripts, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RLockableScripts)
void RLockableScripts::StaticClassInit() {
  // With ROrbScriptsData as the data class, the static_cast in the fixture and the CScript and
  // SScriptItem typedefs match what OrbScriptsGetData hands back.
  sClass->OrbObjClassSetDataClass(ROrbScriptsData::StaticGetClass());
  // The two standard attributes are what the attribute page offers by name under "Create New
  // Attribute". Each takes the type given here, so NotifyText arrives as "String".
  sClass->OrbObjClassAddStdAttr("NotifyTime", IOrbAttrTable::ATTR_FLOAT);
  sClass->OrbObjClassAddStdAttr("NotifyText", IOrbAttrTable::ATTR_STRING);
}
TRV_IMPLEMENT_ABILITY(AScrEdVector)
void AScrEdVector::StaticClassInit() {
  // "Vector Test" is the label shown in the ability menu. With no category set, it is listed after
  // every category.
  sClass->AbilityClassSetNames("ScrEdVector", "Vector Test");
  sClass->AbilityClassSetDescription("Moves a point.");
  // One float parameter with three values. Naming them X, Y and Z makes the item list show
  // "Pos={X=…, Y=…, Z=…}" and the menu offer "Y: 0.000000" rather than a position number.
  AClass::IParam* pos = sClass->AbilityClassAddParamFloat("Pos", 3, "Where to");
  pos->ParamSetValueNames(3, "X", "Y", "Z");
}
}  // namespace enttest

namespace enttest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

// Control ids as int, for the scripted user's actions and the list look-ups below.
constexpr int kInputEdit = int(IDC_WIN_INPUT_EDIT);
constexpr int kItems = int(IDC_SCR_ITEM_LIST);
constexpr int kAttrs = int(IDC_SCR_ATTR_LIST);

// An entity with one channel whose outgoing place holds `process`.
class REntWithProcess : public REntEntityDouble {
 public:
  // Reports one channel. Only its outgoing place (place true) on channel 0 can hold a process;
  // every other query answers null.
  uint32_t EntityGetProcessCount() override { return 1; }
  IEntScriptProcess* EntityGetProcess(uint32_t channel, bool place) override {
    return channel == 0 && place ? process : nullptr;
  }
  // Null until a test binds the running process. The dialog then sees the editor's own entity
  // using the script and refuses rename and delete.
  IEntScriptProcess* process = nullptr;
};

// The editor services of the tests.
struct SServices {
  // Returned by the seam's entity call. Null means the editor has no entity.
  REntEntity* entity = nullptr;
  // Returned by the seam's workspace call. The attribute page joins this workspace's event spies.
  ROrbWorkspaceFolder* workspace = nullptr;
  // The object the fake chooser hands back. Null means it picks nothing.
  RObject* choice = nullptr;
  // When false, the fake chooser acts as if cancelled: it returns false and leaves the result
  // null.
  bool confirm = true;
  // The caption, prompt, current value and flags of the last chooser call, kept so tests can check
  // what the editor asked for.
  std::string caption, prompt;
  RObject* current = nullptr;
  uint32_t flags = 0;
};
// The seam's lambdas capture nothing, so they share state through this global. SetUp resets it to
// the defaults before each test.
SServices gServices;

const SOrbEditorServices kServices = {
    [] { return gServices.entity; },
    [] { return gServices.workspace; },
    [](RObject*& result, const char* caption, ROrbTreeItem*, RObject* current, ED_EntryFilter filter, uint32_t flags,
       const char* prompt) {
      gServices.caption = caption;
      gServices.prompt = prompt;
      gServices.current = current;
      gServices.flags = flags;
      // A choice counts as accepted when there is no filter, nothing to choose, or the filter
      // passes it. With confirm set but the filter refusing the choice, the call still returns
      // true while handing back null.
      const bool accepted = !filter || !gServices.choice || filter(gServices.choice);
      result = gServices.confirm && accepted ? gServices.choice : nullptr;
      return gServices.confirm;
    },
};

class ScriptsEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears queued answers and history left by an earlier test, so a stale answer cannot meet a
    // new box.
    ScriptedUser::Reset();
    gServices = SServices();
    // Installs the test seam and keeps the one before it, which TearDown puts back.
    mPrevious = ORB_SetEditorServices(&kServices);
    mObject = static_cast<RLockableScripts*>(RLockableScripts::StaticNew());
    mObject->OrbItemSetName(COrbRefString("Group"));
    // Creates the standard NotifyTime and NotifyText attributes declared in StaticClassInit.
    mObject->OrbObjInitAttributes();
    mData = mObject->OrbScriptsGetData(false);
    // The counting ability's shared tallies (such as lastExitTag) and its init result are reset,
    // so each test sees only its own exits.
    AEntTestCount::sCounts.Reset();
    AEntTestCount::sInitResult = true;
  }
  void TearDown() override {
    // The host goes first and takes the dialog with it, so no view still refers to the object or
    // the process while they are deleted.
    delete mHost;
    ScriptedUser::Reset();
    // The process goes before the object. Its abilities read their item parameters as they exit,
    // and those items belong to the object's script data.
    delete mProcess;
    delete mObject;
    // Put back last, after everything that could call the seam is gone.
    ORB_SetEditorServices(mPrevious);
  }

  // A script `name` of 30 frames holding counting items tagged "a" (thread 0) and
  // "b" (thread 1), with a process of another entity running it at frame 0.
  CScript* AddRunning(const char* name) {
    CScript* script = mData->ScriptsAppend(name);
    script->ScriptSetFrameCount(30.0f);
    // Items are added only between ScriptEditBegin and ScriptEditEnd. ScriptEditEnd closes the
    // edit before a process is spawned on the script.
    script->ScriptEditBegin();
    for (const char* tag : {"a", "b"}) {
      SScriptItem* item = script->ScriptAddItem();
      item->ItemSetClass(AEntTestCount::StaticGetClass());
      // Each item's Tag is what Running reports back, which is how a test tells the two threads
      // apart.
      item->params.ParamListFindNamed("Tag")->ParamGetValue(0, false)->ValueSetText(tag);
      // "a" runs on thread 0 and "b" on thread 1.
      item->thread = *tag == 'a' ? 0 : 1;
    }
    script->ScriptEditEnd();
    // Spawned for mOther, not for the editor's entity. By default the dialog therefore finds no
    // process of its own entity using the script.
    mProcess = static_cast<COrbScriptProcess*>(script->EntScriptSpawnProcess(&mOther));
    // Setting frame 0 makes each thread start its item (both start at frame 0), so Running(0) is
    // "a" and Running(1) is "b" from here on.
    mProcess->EntScriptProcessSetFrame(0.0f);
    return script;
  }
  // The tag the process's thread `t` runs ("-" when none); reads the live item.
  std::string Running(uint32_t t) {
    // A thread index with no thread yields null and is reported as "-", as is a thread whose item
    // has no ability class.
    auto* thread = static_cast<COrbScriptThread*>(mProcess->EntScriptProcessGetThread(t));
    AAbility* ability = thread ? thread->ThreadGetAbility() : nullptr;
    if (!ability) return "-";
    // Returns "?" when the running ability has no Tag parameter. Otherwise it returns the live
    // text, so an edit in the dialog shows up here at once.
    AClass::IParam* tag = ability->AbilityFindParam("Tag");
    return tag ? tag->ParamGetValue(0, false)->ValueGetText() : "?";
  }

  void Open() {
    // The dialog needs a real parent window. The host owns it from here on and is deleted in
    // TearDown.
    mHost = new WWindow();
    // ASSERT_TRUE in a void helper only returns from Open. Callers carry on, but the failed
    // assertion has already failed the test.
    ASSERT_TRUE(mHost->WindowCreate(nullptr, 0, 0, 900, 600, "Host", WS_OVERLAPPEDWINDOW, 0, 0));
    mDialog = new WOrbScriptsDialog();
    mDialog->WindowSetContext(static_cast<RObject*>(mObject));
    // The dialog reads the scripts object from its context, so the context must be set before
    // DialogCreate.
    ASSERT_TRUE(mDialog->DialogCreate(mHost, false));
    mHwnd = mDialog->WindowGetHandle();
    // Zeroed after creation, so modifications made while the dialog was built are not counted.
    mObject->modifications = 0;
  }

  void Do(const win32::UserAction& action) { ScriptedUser::Perform(mHwnd, action); }
  // Answers the input box that `action` raises with `text`.
  void Enter(const win32::UserAction& action, const char* text) {
    // The answers are queued before the action. The input box that the action raises is then typed
    // into and confirmed from the queue.
    ScriptedUser::Queue(user::Type(kInputEdit, text), user::Click(IDOK));
    Do(action);
  }
  // As Enter, for a text refused by name: the box naming it is answered with OK, and
  // returned as "caption: text".
  std::string EnterRefused(const win32::UserAction& action, const char* text) {
    // The third answer dismisses the refusal box. A Pending count of 0 afterwards shows that box
    // really appeared and took it.
    ScriptedUser::Queue(user::Type(kInputEdit, text), user::Click(IDOK), user::Answer(IDOK));
    Do(action);
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << text;
    const auto& history = ScriptedUser::History();
    // Returns the last box shown as "caption: text", or empty when no box was ever shown.
    return history.empty() ? "" : history.back().caption + ": " + history.back().text;
  }
  // Chooses `path` in the popup menu that `action` raises.
  void Choose(const win32::UserAction& action, const char* path) {
    // The popup menu the action raises is answered by choosing `path`, where '/' separates submenu
    // levels.
    ScriptedUser::Queue(user::Menu(path));
    Do(action);
  }
  std::string Text(int id) {
    // The buffer starts empty, so a failed read returns "" rather than stale bytes.
    char buffer[256] = "";
    GetDlgItemTextA(mHwnd, id, buffer, sizeof(buffer));
    return buffer;
  }
  std::string ComboText() {
    HWND combo = GetDlgItem(mHwnd, IDC_SCR_CUR_SCRIPT);
    int item = int(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    if (item < 0) return "<none>";
    char buffer[256] = "";
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(item), LPARAM(buffer));
    return buffer;
  }
  int ComboCount() { return int(SendDlgItemMessageA(mHwnd, IDC_SCR_CUR_SCRIPT, CB_GETCOUNT, 0, 0)); }
  HWND List(int id) {
    WOrbScriptsScriptDialog* items = mDialog->ScriptsDialogGetItemsPage();
    WOrbScriptsAttrDialog* attrs = mDialog->ScriptsDialogGetAttrPage();
    // Only kItems selects the item page's list; any other id gives the attribute page's list.
    return id == kItems ? items->ScriptPageGetList()->WindowGetHandle() : attrs->AttrPageGetList()->WindowGetHandle();
  }
  int Rows(int id) { return int(SendMessageA(List(id), LVM_GETITEMCOUNT, 0, 0)); }
  std::string Cell(int id, int row, int column) {
    // Holds up to 511 characters plus the terminator. The parameter column can be long.
    char buffer[512] = "";
    LVITEMA item{};
    // Column 0 is the item's own text; higher values read its subitems.
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessageA(List(id), LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
    return buffer;
  }
  // The last popup menu as the user saw it (the '&' before a marked letter left out).
  std::string LastMenu() {
    // Walks the history from the newest entry back to the latest menu. The regex drops a lone '&'
    // and turns "&&" into "&". For example, "&File" becomes "File" and "A&&B" becomes "A&B".
    for (auto it = ScriptedUser::History().rbegin(); it != ScriptedUser::History().rend(); ++it)
      if (it->kind == win32::ShownBox::Kind::Menu) return std::regex_replace(it->text, std::regex("&(&?)"), "$1");
    return "";
  }
  std::string LastBoxText() {
    const auto& history = ScriptedUser::History();
    // The text of the newest entry of any kind, or "" when nothing was shown.
    return history.empty() ? "" : history.back().text;
  }
  // The script the dialog has current, or null when none is.
  CScript* Script() { return mDialog->ScriptsDialogGetScript(); }

  const SOrbEditorServices* mPrevious = nullptr;
  RLockableScripts* mObject = nullptr;
  ROrbScriptsData* mData = nullptr;
  // A member so that it outlives the process spawned for it.
  REntWithProcess mOther;
  // Owned here and deleted in TearDown, after the dialog and before the object.
  COrbScriptProcess* mProcess = nullptr;
  WWindow* mHost = nullptr;
  // Owned by mHost, so it is never deleted on its own.
  WOrbScriptsDialog* mDialog = nullptr;
  HWND mHwnd = nullptr;
};

// ---- The scripts dialog ------------------------------------------------------------

TEST_F(ScriptsEditorTest, AddsScriptsAndDuplicatesOnlyWhenOneIsCurrent) {
  // A fresh object holds no scripts, so the combo box and both lists start empty.
  Open();
  EXPECT_EQ(ComboCount(), 0);
  EXPECT_EQ(Rows(kItems), 0);
  EXPECT_EQ(Rows(kAttrs), 0);

  // No current script: no duplicate question (an unexpected box would fail the run).
  Enter(user::Click(IDC_SCR_ADD), "First");
  // The new script becomes current with the defaults of 30 frames a second and one frame. Adding
  // it marks the object modified exactly once.
  ASSERT_EQ(mData->ScriptsGetCount(), 1u);
  EXPECT_EQ(ComboText(), "First");
  EXPECT_EQ(Script(), mData->ScriptsGet(0));
  EXPECT_EQ(Text(IDC_SCR_FRAME_RATE_TEXT), "30.000000");
  EXPECT_EQ(Text(IDC_SCR_FRAME_COUNT_TEXT), "1.000000");
  EXPECT_EQ(mObject->modifications, 1);

  // Give the first script content, then duplicate it (yes) and not (no).
  CScript* first = mData->ScriptsGet(0);
  // The content is set directly on the data, so it is refreshed into the dialog before the next
  // add.
  first->ScriptSetFrameCount(12.0f);
  first->ScriptSetFrameRate(24.0f);
  first->EntScriptGetAttributes()->AttrTableSetIntNamed("NotifyCount", 0, 2);
  first->ScriptEditBegin();
  first->ScriptAddItem()->ItemSetClass(AEntTestCount::StaticGetClass());
  first->ScriptGetItem(0)->startFrame = 4.0f;
  first->ScriptEditEnd();
  mDialog->ScriptsDialogSelect();

  // The answers are: type the name, confirm it, then say yes to duplicating the current script.
  ScriptedUser::Queue(user::Type(kInputEdit, "Copy"), user::Click(IDOK), user::Answer(IDYES));
  Do(user::Click(IDC_SCR_ADD));
  EXPECT_NE(LastBoxText().find("duplicate the contents of \"First\""), std::string::npos) << LastBoxText();
  // Answering no gives an empty script with defaults. It still gets its own attribute table.
  ScriptedUser::Queue(user::Type(kInputEdit, "Fresh"), user::Click(IDOK), user::Answer(IDNO));
  Do(user::Click(IDC_SCR_ADD));
  ASSERT_EQ(mData->ScriptsGetCount(), 3u);
  CScript* copy = mData->ScriptsGet(1);
  CScript* fresh = mData->ScriptsGet(2);
  EXPECT_EQ(ComboText(), "Fresh");
  EXPECT_EQ(copy->EntScriptGetFrameCount(), 12.0f);
  EXPECT_EQ(copy->EntScriptGetFrameRate(), 24.0f);
  ASSERT_EQ(copy->ScriptGetItemCount(), 1u);
  EXPECT_EQ(copy->ScriptGetItem(0)->startFrame, 4.0f);
  // The copy's parameters are new objects, not the original's, so editing one script cannot change
  // the other.
  EXPECT_NE(copy->ScriptGetItem(0)->params[0], first->ScriptGetItem(0)->params[0]) << "parameters are copies";
  EXPECT_EQ(copy->EntScriptGetAttributes()->AttrTableGetIntNamed("NotifyCount", 0, 0), 2);
  // One item on thread 0 gives one thread, built for the copy as it is made.
  EXPECT_EQ(copy->ScriptGetThreadCount(), 1u) << "thread info built";
  EXPECT_EQ(fresh->EntScriptGetFrameCount(), 1.0f);
  EXPECT_EQ(fresh->ScriptGetItemCount(), 0u);
  EXPECT_NE(fresh->EntScriptGetAttributes(), nullptr);
}

// Processes and channels find a script by its name: a new or renamed script may
// not take the name of another (letter case aside), nor none; the box says why
// and nothing changes.
TEST_F(ScriptsEditorTest, ANameAnotherScriptHasOrNoNameIsRefused) {
  mData->ScriptsAppend("Walk");
  mData->ScriptsAppend("Run");
  Open();
  CScript* walk = Script();
  ASSERT_EQ(walk, mData->ScriptsGet(0));
  // Each case types a name into the add or rename box. `box` is the refusal expected, or null when
  // the name is taken.
  struct Case {
    int button;
    const char* typed;
    const char* box;  // "caption: text"; null: taken
  } cases[] = {
      {IDC_SCR_ADD, "RUN", "New Script: A script named \"Run\" already exists; nothing is changed."},
      {IDC_SCR_ADD, "  ", "New Script: A script needs a name; nothing is changed."},
      {IDC_SCR_RENAME, "run", "Rename Script: A script named \"Run\" already exists; nothing is changed."},
      {IDC_SCR_RENAME, " ", "Rename Script: A script needs a name; nothing is changed."},
      {IDC_SCR_RENAME, "WALK", nullptr},  // its own name in other letters
  };
  // Every case leaves two scripts, Walk current and Run unchanged, whether refused or taken.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedUser::Queue(user::Type(kInputEdit, c.typed), user::Click(IDOK));
    // An OK answer is queued only for a refusal box. Pending 0 then shows a refusal appeared
    // exactly when one was expected, and no other box did.
    if (c.box) ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::Click(c.button));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    if (c.box) {
      const auto& history = ScriptedUser::History();
      ASSERT_FALSE(history.empty());
      EXPECT_EQ(history.back().caption + ": " + history.back().text, c.box);
    }
    EXPECT_EQ(mData->ScriptsGetCount(), 2u);
    EXPECT_EQ(Script(), walk);
    EXPECT_STREQ(mData->ScriptsGet(1)->EntScriptGetName(), "Run");
  }
  EXPECT_EQ(ComboCount(), 2);
  // Only a match with the script's own name is allowed. The rename keeps the letter case typed, so
  // "WALK" replaces "Walk".
  EXPECT_STREQ(walk->EntScriptGetName(), "WALK") << "its own name takes the letters typed";
}

TEST_F(ScriptsEditorTest, RenameKeepsTheSelectionAndDeleteEmpties) {
  mData->ScriptsAppend("One");
  mData->ScriptsAppend("Two");
  mData->ScriptsAppend("Three");
  Open();
  EXPECT_EQ(ComboText(), "One");
  // Selecting row 1 of the combo box makes "Two" current.
  Do(user::Select(IDC_SCR_CUR_SCRIPT, 1));
  CScript* two = Script();
  ASSERT_EQ(two, mData->ScriptsGet(1));
  // The renamed script stays current and keeps its combo entry's position.
  Enter(user::Click(IDC_SCR_RENAME), "Second");
  EXPECT_EQ(ComboText(), "Second");
  EXPECT_EQ(Script(), two);
  EXPECT_STREQ(two->EntScriptGetName(), "Second");

  // Delete asks; "no" keeps the script.
  ScriptedUser::Queue(user::Answer(IDNO));
  Do(user::Click(IDC_SCR_DELETE));
  EXPECT_EQ(mData->ScriptsGetCount(), 3u);
  // Each yes deletes the current script, going from three to none one at a time.
  for (int left = 3; left > 0; --left) {
    ScriptedUser::Queue(user::Answer(IDYES));
    Do(user::Click(IDC_SCR_DELETE));
    EXPECT_EQ(int(mData->ScriptsGetCount()), left - 1);
  }
  EXPECT_EQ(ComboCount(), 0);
  EXPECT_EQ(Script(), nullptr);
  EXPECT_EQ(Rows(kItems), 0);
  // With nothing current, the timing fields are cleared rather than left showing the last script.
  EXPECT_EQ(Text(IDC_SCR_FRAME_COUNT_TEXT), "");
  // Nothing current: the buttons and the item list do nothing (a box or a menu
  // would fail the run; a list still holding the deleted script would offer one).
  Do(user::Click(IDC_SCR_RENAME));
  Do(user::Click(IDC_SCR_FRAME_COUNT));
  Do(user::RightClick(kItems, -1));
}

TEST_F(ScriptsEditorTest, ScriptsInUseByTheEditorsEntityAreRefused) {
  // The script is made running before the dialog opens. The editor's entity and its process are
  // bound only afterwards.
  CScript* script = AddRunning("Walk");
  Open();
  // The editor's entity is now mOther, whose channel holds the process running Walk.
  gServices.entity = &mOther;
  mOther.process = mProcess;
  const struct {
    int button;
    const char* caption;
    const char* verb;
  } kCases[] = {{IDC_SCR_RENAME, "Rename Script", "renamed"}, {IDC_SCR_DELETE, "Delete Script", "deleted"}};
  for (const auto& c : kCases) {
    ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::Click(c.button));
    const win32::ShownBox& box = ScriptedUser::History().back();
    EXPECT_EQ(box.caption, c.caption);
    // The first letter of the verb picks the word in the last sentence: "renamed" gives "rename"
    // and "deleted" gives "delete".
    EXPECT_EQ(box.text, std::string("This script cannot be ") + c.verb +
                            " because it is in use by an entity process.\nPlease remove the process if you wish to " +
                            (c.verb[0] == 'r' ? "rename" : "delete") + " this script.");
  }
  EXPECT_STREQ(script->EntScriptGetName(), "Walk");
  EXPECT_EQ(mData->ScriptsGetCount(), 1u);

  // Another entity's process does not block the delete; it is unbound, not left
  // pointing at the deleted script.
  mOther.process = nullptr;
  // With the entity's channel cleared, nothing blocks the delete, and the yes confirms it.
  ScriptedUser::Queue(user::Answer(IDYES));
  Do(user::Click(IDC_SCR_DELETE));
  EXPECT_EQ(mData->ScriptsGetCount(), 0u);
  // The process is left with no script rather than pointing at the deleted one.
  EXPECT_EQ(mProcess->EntScriptProcessGetScript(), nullptr);
  // The abilities exit during the delete while their items still exist. The last to exit read its
  // tag "b".
  EXPECT_EQ(AEntTestCount::sCounts.lastExitTag, "b");
}

TEST_F(ScriptsEditorTest, TimingOutsideItsRangeOrNotANumberKeepsTheOldValue) {
  CScript* script = AddRunning("Walk");
  Open();
  // `count` and `rate` are the values expected after each case. A refused case leaves the previous
  // case's values in place.
  const struct {
    int button;
    const char* text;
    float count, rate;
    const char* refusal;  // the box naming the number, or null
  } kCases[] = {
      // Below a floor (one frame, 0.01 frames a second) is refused, never raised to it.
      {IDC_SCR_FRAME_COUNT, "0.5", 30.0f, 30.0f,
       "Frame Count: The frame count 0.5 is outside the range 1 to 3.40282e+38; nothing is changed."},
      {IDC_SCR_FRAME_COUNT, "1", 1.0f, 30.0f, nullptr},
      {IDC_SCR_FRAME_COUNT, "45", 45.0f, 30.0f, nullptr},
      {IDC_SCR_FRAME_COUNT, "nan", 45.0f, 30.0f, "Frame Count: The frame count nan is not a number; nothing is changed."},
      {IDC_SCR_FRAME_COUNT, "inf", 45.0f, 30.0f,
       "Frame Count: The frame count inf is outside the range 1 to 3.40282e+38; nothing is changed."},
      {IDC_SCR_FRAME_COUNT, "1e39", 45.0f, 30.0f,
       "Frame Count: The frame count 1e39 is outside the range 1 to 3.40282e+38; nothing is changed."},
      {IDC_SCR_FRAME_RATE, "0", 45.0f, 30.0f,
       "Frame Rate: The frame rate 0 is outside the range 0.01 to 3.40282e+38; nothing is changed."},
      {IDC_SCR_FRAME_RATE, "0.01", 45.0f, 0.01f, nullptr},
      {IDC_SCR_FRAME_RATE, "-inf", 45.0f, 0.01f,
       "Frame Rate: The frame rate -inf is outside the range 0.01 to 3.40282e+38; nothing is changed."},
      {IDC_SCR_FRAME_RATE, "3.4028234e38", 45.0f, 3.4028234e38f, nullptr},
      {IDC_SCR_FRAME_RATE, "60", 45.0f, 60.0f, nullptr},
  };
  // Cases run in order on the same script, so each one starts from the values the one before left.
  for (const auto& c : kCases) {
    if (c.refusal)
      EXPECT_EQ(EnterRefused(user::Click(c.button), c.text), c.refusal);
    else
      Enter(user::Click(c.button), c.text);
    EXPECT_EQ(script->EntScriptGetFrameCount(), c.count) << c.text;
    EXPECT_EQ(script->EntScriptGetFrameRate(), c.rate) << c.text;
    // No timing change, taken or refused, stops thread 0 running item "a".
    EXPECT_EQ(Running(0), "a") << c.text;
  }
  // The fields show the current values with six decimals.
  EXPECT_EQ(Text(IDC_SCR_FRAME_COUNT_TEXT), "45.000000");
  EXPECT_EQ(Text(IDC_SCR_FRAME_RATE_TEXT), "60.000000");

  // A refused object: the buttons do nothing (an input box would fail the run).
  mObject->locked = true;
  Do(user::Click(IDC_SCR_FRAME_COUNT));
  Do(user::Click(IDC_SCR_ADD));
  EXPECT_EQ(mData->ScriptsGetCount(), 1u);
}

// ---- The item list --------------------------------------------------------------------

TEST_F(ScriptsEditorTest, ItemColumnsEditEnabledFrameAndThread) {
  CScript* script = AddRunning("Walk");
  Open();
  // One row per item. Column 0 is enabled, 1 is the start frame, 2 is the thread, 3 is the ability
  // label and 4 is the parameters.
  ASSERT_EQ(Rows(kItems), 2);
  EXPECT_EQ(Cell(kItems, 0, 0), "Yes");
  EXPECT_EQ(Cell(kItems, 0, 1), "0.000");
  EXPECT_EQ(Cell(kItems, 1, 2), "1");
  EXPECT_EQ(Cell(kItems, 0, 3), "Counting Test");
  EXPECT_EQ(Cell(kItems, 0, 4), "Tag=\"a\", Use=0, Rate=1.500000, Target=, Flag=False");

  // `typed` is null for column 0, where a double-click toggles enabled without a box. `frame` and
  // `thread` carry over from earlier cases when a case is refused.
  const struct {
    int column;
    const char* typed;  // null: no box
    float frame;
    uint32_t thread;
    const char* enabled;
    const char* refusal;  // the box naming the number, or null
  } kCases[] = {
      {0, nullptr, 0.0f, 0, "No", nullptr},
      {0, nullptr, 0.0f, 0, "Yes", nullptr},
      {1, "-5", 5.0f, 0, "Yes", nullptr},
      {1, "35", 5.0f, 0, "Yes", nullptr},
      {1, "nan", 5.0f, 0, "Yes", "Item Frame Value: The frame nan is not a number; nothing is changed."},
      {1, "1e39", 5.0f, 0, "Yes",
       "Item Frame Value: The frame 1e39 is outside the range -3.40282e+38 to 3.40282e+38; nothing is changed."},
      {1, "12.5", 12.5f, 0, "Yes", nullptr},
      {2, "3", 12.5f, 3, "Yes", nullptr},
      {2, "-1", 12.5f, 3, "Yes",
       "Item Thread Index: The thread index -1 is outside the range 0 to 65535; nothing is changed."},
      {2, "65535", 12.5f, 65535, "Yes", nullptr},
      {2, "65536", 12.5f, 65535, "Yes",
       "Item Thread Index: The thread index 65536 is outside the range 0 to 65535; nothing is changed."},
      {2, "4294967296", 12.5f, 65535, "Yes",
       "Item Thread Index: The thread index 4294967296 is outside the range 0 to 65535; nothing is changed."},
      {2, "0", 12.5f, 0, "Yes", nullptr},
  };
  SScriptItem* item = script->ScriptGetItem(0);
  for (const auto& c : kCases) {
    if (c.refusal)
      EXPECT_EQ(EnterRefused(user::DoubleClick(kItems, 0, c.column), c.typed), c.refusal);
    else if (c.typed)
      Enter(user::DoubleClick(kItems, 0, c.column), c.typed);
    else
      Do(user::DoubleClick(kItems, 0, c.column));
    EXPECT_EQ(item->startFrame, c.frame) << c.column << " " << (c.typed ? c.typed : "");
    EXPECT_EQ(item->thread, c.thread) << c.column << " " << (c.typed ? c.typed : "");
    EXPECT_EQ(Cell(kItems, 0, 0), c.enabled);
    // After each edit, moving to frame 13 must leave thread 1 running "b". Edits to item 0 do not
    // disturb the other thread.
    mProcess->EntScriptProcessSetFrame(13.0f);
    EXPECT_EQ(Running(1), "b");
  }
  EXPECT_EQ(Cell(kItems, 0, 1), "12.500");
  // Two toggles of column 0 leave the disabled flag clear again.
  EXPECT_EQ(item->flags & ROrbScriptsData::ITEM_DISABLED, 0u);

  // A click below the rows creates a disabled item without class.
  Choose(user::RightClick(kItems, -1), "Create New Item");
  ASSERT_EQ(script->ScriptGetItemCount(), 3u);
  EXPECT_EQ(Cell(kItems, 2, 0), "No");
  EXPECT_EQ(Cell(kItems, 2, 3), "");
  EXPECT_EQ(script->ScriptGetItem(2)->flags, ROrbScriptsData::ITEM_DISABLED);

  // A refused object: clicks do nothing.
  mObject->locked = true;
  // Locked again: a double-click on column 0 must not toggle the item.
  Do(user::DoubleClick(kItems, 0, 0));
  EXPECT_EQ(Cell(kItems, 0, 0), "Yes");
}

TEST_F(ScriptsEditorTest, AbilityMenuDescribesChoosesDuplicatesAndRemoves) {
  CScript* script = AddRunning("Walk");
  Open();
  // The menu choice raises a description box, and the queued OK closes it.
  ScriptedUser::Queue(user::Menu("Describe Ability"), user::Answer(IDOK));
  Do(user::RightClick(kItems, 0, 3));
  const std::string menu = LastMenu();
  // Categories sorted without regard to case; a class without category after them.
  const size_t none = menu.find("None"), ent = menu.find("Ent Test Abilities"), vector = menu.find("Vector Test");
  ASSERT_NE(none, std::string::npos) << menu;
  EXPECT_LT(menu.find("Describe Ability"), none);
  EXPECT_LT(none, ent);
  EXPECT_LT(ent, vector) << menu;
  EXPECT_LT(menu.find("Counting Test"), menu.find("Plain Test"));
  // Categories differing only in letter case are merged into one entry.
  EXPECT_EQ(menu.find("ent test abilities"), std::string::npos) << "one category whatever the case";
  EXPECT_EQ(ScriptedUser::History().back().caption, "Counting Test");
  // The description lists each parameter as "name : description". A parameter with no description
  // ends the line after the colon.
  EXPECT_NE(ScriptedUser::History().back().text.find("Tag : A text read at exit\n"), std::string::npos);
  EXPECT_NE(ScriptedUser::History().back().text.find("Rate : \n"), std::string::npos);

  // "None" drops the parameters, a class brings its defaults back.
  SScriptItem* item = script->ScriptGetItem(0);
  // Use is set to 7 so that re-choosing the class can be shown to restore its default.
  item->params.ParamListFindNamed("Use")->ParamGetValue(0, false)->ValueSetInt(7);
  Choose(user::RightClick(kItems, 0, 3), "None");
  // "None" removes the class and all parameters, and the running thread 0 then has no ability.
  EXPECT_EQ(item->abilityClass, nullptr);
  EXPECT_EQ(item->params.GetCount(), 0u);
  EXPECT_EQ(Cell(kItems, 0, 3), "");
  EXPECT_EQ(Running(0), "-");
  Choose(user::RightClick(kItems, 0, 3), "Ent Test Abilities/Counting Test");
  // With no class, the menu has no "Describe Ability" entry.
  EXPECT_EQ(LastMenu().find("Describe Ability"), std::string::npos) << "no class, nothing to describe";
  EXPECT_EQ(item->params.ParamListFindNamed("Use")->ParamGetValue(0, false)->ValueGetInt(), 0);
  // Re-choosing the class restores the default parameters, so Use is 0 and Tag is empty, and the
  // thread runs the new ability at once.
  EXPECT_EQ(Running(0), "");

  Choose(user::RightClick(kItems, 1, 3), "Duplicate Item");
  ASSERT_EQ(script->ScriptGetItemCount(), 3u);
  EXPECT_EQ(Cell(kItems, 2, 4), Cell(kItems, 1, 4));
  // The duplicate keeps the source item's thread as well as its parameters.
  EXPECT_EQ(script->ScriptGetItem(2)->thread, 1u);

  ScriptedUser::Queue(user::Menu("Remove Item"), user::Answer(IDYES));
  // The removal is confirmed with yes. The removed item's ability exits reading its tag "b".
  Do(user::RightClick(kItems, 1, 3));
  ASSERT_EQ(script->ScriptGetItemCount(), 2u);
  EXPECT_EQ(Rows(kItems), 2);
  EXPECT_EQ(AEntTestCount::sCounts.lastExitTag, "b");
  mProcess->EntScriptProcessSetFrame(1.0f);
  // Thread 1 now runs the duplicate, which also carries tag "b".
  EXPECT_EQ(Running(1), "b") << "the duplicate runs on";
}

TEST_F(ScriptsEditorTest, ParameterMenusEditByType) {
  CScript* script = AddRunning("Walk");
  SScriptItem* item = script->ScriptGetItem(0);
  Open();

  // Boolean: the labels; choosing "True" stores 1.
  Choose(user::RightClick(kItems, 0, 4), "Flag = False/True");
  EXPECT_NE(LastMenu().find("Flag = False"), std::string::npos) << LastMenu();
  EXPECT_EQ(item->params.ParamListFindNamed("Flag")->ParamGetValue(0, false)->ValueGetInt(), 1);
  EXPECT_NE(Cell(kItems, 0, 4).find("Flag=True"), std::string::npos);
  // An integer outside the labels shows its number.
  script->ScriptEditBegin();
  item->params.ParamListFindNamed("Flag")->ParamGetValue(0, false)->ValueSetInt(5);
  script->ScriptEditEnd();
  EXPECT_STREQ(*WOrbScrScriptListView::StaticParamsText(item), "Tag=\"a\", Use=0, Rate=1.500000, Target=, Flag=5");

  // `entry` is the menu entry as it reads before the case, with the current value. A refused case
  // keeps the value, so the next entry shows it unchanged.
  const struct {
    const char* entry;
    const char* typed;
    const char* param;
    const char* expected;
    const char* refusal;  // the box naming the number, or null
  } kCases[] = {
      {"Tag = \"a\"", "walked", "Tag", "walked", nullptr},
      {"Use = 0", "42", "Use", "42", nullptr},
      {"Use = 42", "2147483648", "Use", "42",
       "Parameter Integer Value: The value 2147483648 is outside the range -2147483648 to 2147483647; nothing is "
       "changed."},
      {"Use = 42", "-2147483648", "Use", "-2147483648", nullptr},
      {"Rate = 1.500000", "2.25", "Rate", "2.250000", nullptr},
      {"Rate = 2.250000", "inf", "Rate", "2.250000",
       "Parameter Float Value: The value inf is outside the range -3.40282e+38 to 3.40282e+38; nothing is changed."},
  };
  for (const auto& c : kCases) {
    ScriptedUser::Queue(user::Menu(c.entry), user::Type(kInputEdit, c.typed), user::Click(IDOK));
    if (c.refusal) ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::RightClick(kItems, 0, 4));
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << c.entry;
    if (c.refusal)
      EXPECT_EQ(ScriptedUser::History().back().caption + ": " + ScriptedUser::History().back().text, c.refusal);
    AClass::IParam* param = item->params.ParamListFindNamed(c.param);
    EXPECT_STREQ(param->ParamGetValue(0, false)->ValueGetText(), c.expected) << c.entry;
    // The running ability of thread 0 reports the item's current Tag, so parameter edits reach the
    // live item.
    EXPECT_EQ(Running(0), std::string(item->params.ParamListFindNamed("Tag")->ParamGetValue(0, false)->ValueGetText()));
  }

  // Objects through the seam's chooser.
  REntTestObj* target = NewTestObj("Dest");
  gServices.choice = target;
  // An object parameter opens the seam's chooser with the current value and flags 16. The
  // chooser's choice is stored.
  Choose(user::RightClick(kItems, 0, 4), "Target = ");
  EXPECT_EQ(gServices.caption, "Parameter Object Value");
  EXPECT_EQ(gServices.prompt, "Please select a new object value for \"Target\":");
  EXPECT_EQ(gServices.flags, 16u);
  EXPECT_EQ(item->params.ParamListFindNamed("Target")->ParamGetValue(0, false)->ValueGetObject(), target);
  // With the chooser cancelled, the value it was given as current stays unchanged.
  gServices.confirm = false;
  Choose(user::RightClick(kItems, 0, 4), "Target = EntTestObj'Dest'");
  EXPECT_EQ(gServices.current, target);
  EXPECT_EQ(item->params.ParamListFindNamed("Target")->ParamGetValue(0, false)->ValueGetObject(), target) << "cancel";
  delete target;
}

TEST_F(ScriptsEditorTest, ListParametersAndValueNames) {
  CScript* script = AddRunning("Walk");
  script->ScriptEditBegin();
  SScriptItem* plain = script->ScriptAddItem();
  plain->ItemSetClass(AEntTestPlain::StaticGetClass());
  SScriptItem* vector = script->ScriptAddItem();
  vector->ItemSetClass(AScrEdVector::StaticGetClass());
  script->ScriptEditEnd();
  Open();
  // An empty list parameter shows as "{}". Each value of a multi-value parameter shows by its
  // name.
  EXPECT_EQ(Cell(kItems, 2, 4), "Names={}");
  EXPECT_EQ(Cell(kItems, 3, 4), "Pos={X=0.000000, Y=0.000000, Z=0.000000}");

  // New Value: added and kept even when its edit is cancelled.
  ScriptedUser::Queue(user::Menu("Names = .../New Value"), user::Type(kInputEdit, "first"), user::Click(IDOK));
  Do(user::RightClick(kItems, 2, 4));
  ScriptedUser::Queue(user::Menu("Names = .../New Value"), user::Click(IDCANCEL));
  Do(user::RightClick(kItems, 2, 4));
  EXPECT_EQ(Cell(kItems, 2, 4), "Names={\"first\", \"\"}");
  ScriptedUser::Queue(user::Menu("Names = .../1: \"\"/Change"), user::Type(kInputEdit, "second"), user::Click(IDOK));
  Do(user::RightClick(kItems, 2, 4));
  EXPECT_EQ(Cell(kItems, 2, 4), "Names={\"first\", \"second\"}");
  const std::string menu = LastMenu();
  for (const char* entry : {"Names = ...", "0: \"first\"", "1: \"\"", "Change", "Remove", "New Value"})
    EXPECT_NE(menu.find(entry), std::string::npos) << entry << "\n" << menu;
  // After the remove, one value is left and is shown without braces.
  ScriptedUser::Queue(user::Menu("Names = .../0: \"first\"/Remove"), user::Answer(IDYES));
  Do(user::RightClick(kItems, 2, 4));
  EXPECT_EQ(Cell(kItems, 2, 4), "Names=\"second\"");

  // Value names before the positions.
  ScriptedUser::Queue(user::Menu("Pos = .../Y: 0.000000"), user::Type(kInputEdit, "-2"), user::Click(IDOK));
  Do(user::RightClick(kItems, 3, 4));
  EXPECT_EQ(Cell(kItems, 3, 4), "Pos={X=0.000000, Y=-2.000000, Z=0.000000}");
  EXPECT_EQ(Running(0), "a");
}

// ---- The attribute page -------------------------------------------------------------

TEST_F(ScriptsEditorTest, AttributePageCreatesRetypesAndLocks) {
  // The attribute page needs a workspace from the seam. TempWorkspace provides one for this test.
  TempWorkspace workspace;
  gServices.workspace = workspace.Get();
  CScript* script = AddRunning("Walk");
  Open();
  IOrbAttrTable* table = script->EntScriptGetAttributes();
  EXPECT_EQ(Rows(kAttrs), 0);
  // Tab 1 shows the attribute page.
  Do(user::Select(IDC_SCR_TABS, 1));

  // A custom NotifyTime twice: index 0 an integer 0, index 1 copying it.
  for (int i = 0; i < 2; ++i) {
    ScriptedUser::Queue(user::Menu("Create New Attribute/Custom Attribute"), user::Type(kInputEdit, "NotifyTime"),
                        user::Click(IDOK));
    Do(user::RightClick(kAttrs, -1));
  }
  ASSERT_EQ(Rows(kAttrs), 2);
  EXPECT_EQ(Cell(kAttrs, 0, 0), "NotifyTime");
  EXPECT_EQ(Cell(kAttrs, 1, 1), "1");
  EXPECT_EQ(Cell(kAttrs, 1, 2), "Integer");
  EXPECT_EQ(Cell(kAttrs, 1, 3), "0");
  // A standard attribute takes its own type.
  Choose(user::RightClick(kAttrs, -1), "Create New Attribute/NotifyText");
  EXPECT_EQ(Cell(kAttrs, 2, 2), "String");

  // Value, then the type: a non-blank value asks first, a blank one does not.
  const uint32_t first = table->AttrTableFind("NotifyTime", 0);
  // The largest 32-bit int is taken. One past 32 bits is refused and the value stays.
  Enter(user::DoubleClick(kAttrs, 0, 3), "2147483647");
  EXPECT_EQ(table->AttrTableGetInt(first, 0), INT32_MAX);
  EXPECT_EQ(EnterRefused(user::DoubleClick(kAttrs, 0, 3), "4294967296"),
            "Attribute Integer Value: The value 4294967296 is outside the range -2147483648 to 2147483647; nothing is "
            "changed.");
  EXPECT_EQ(table->AttrTableGetInt(first, 0), INT32_MAX);
  Enter(user::DoubleClick(kAttrs, 0, 3), "3");
  EXPECT_EQ(table->AttrTableGetInt(first, 0), 3);
  // The value 3 is non-blank, so changing the type asks first under "Attribute Type". No keeps the
  // integer.
  ScriptedUser::Queue(user::Menu("Floating-point value"), user::Answer(IDNO));
  Do(user::DoubleClick(kAttrs, 0, 2));
  EXPECT_EQ(ScriptedUser::History().back().caption, "Attribute Type");
  EXPECT_EQ(table->AttrTableGetType(first), IOrbAttrTable::ATTR_INT);
  ScriptedUser::Queue(user::Menu("Floating-point value"), user::Answer(IDYES));
  // Yes changes the type. The float read afterwards is 0, so the old value 3 is not carried over.
  Do(user::DoubleClick(kAttrs, 0, 2));
  EXPECT_EQ(Cell(kAttrs, 0, 2), "Float");
  // Row 1 holds 0, so its type changes without a question.
  Choose(user::DoubleClick(kAttrs, 1, 2), "Text string");  // blank: no question
  EXPECT_EQ(Cell(kAttrs, 1, 2), "String");
  EXPECT_EQ(EnterRefused(user::DoubleClick(kAttrs, 0, 3), "nan"),
            "Attribute Float Value: The value nan is not a number; nothing is changed.");
  EXPECT_EQ(table->AttrTableGetFloat(first, 1.0f), 0.0f) << "a non-finite value keeps the old";
  Enter(user::DoubleClick(kAttrs, 0, 3), "0.5");
  EXPECT_EQ(table->AttrTableGetFloat(first, 0.0f), 0.5f);

  // Array index: 0..65535 only; the box starts with the index and names the record.
  for (const char* typed : {"-1", "65536", "7"}) {
    // Runs inside the index box: the edit starts with the record's current index "1", and the
    // label names the record.
    ScriptedUser::Queue(user::Do([](HWND box) {
                          char text[64] = "";
                          GetDlgItemTextA(box, kInputEdit, text, sizeof(text));
                          EXPECT_STREQ(text, "1");
                          GetDlgItemTextA(box, int(IDC_WIN_INPUT_LABEL), text, sizeof(text));
                          EXPECT_STREQ(text, "Please type in the new array index for \"NotifyTime\":");
                        }),
                        user::Type(kInputEdit, typed), user::Click(IDOK));
    // Only 7 is inside 0..65535. The other two get a refusal box answered with OK.
    const bool refused = std::string(typed) != "7";
    if (refused) ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::DoubleClick(kAttrs, 1, 1));
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << typed;
    if (refused)
      EXPECT_EQ(LastBoxText(), "The index " + std::string(typed) +
                                   " is outside the range 0 to 65535; nothing is changed.");
  }
  EXPECT_EQ(Cell(kAttrs, 1, 1), "7");

  // Object values through the chooser.
  REntTestObj* target = NewTestObj("Dest");
  gServices.choice = target;
  // Row 2 is first retyped to an object reference. Its value is then picked through the seam's
  // chooser.
  Choose(user::DoubleClick(kAttrs, 2, 2), "Object reference");
  Do(user::DoubleClick(kAttrs, 2, 3));
  EXPECT_EQ(gServices.caption, "Attribute Object Value");
  EXPECT_EQ(table->AttrTableGetObject(table->AttrTableFind("NotifyText", 0), nullptr), target);
  EXPECT_EQ(Cell(kAttrs, 2, 3), "EntTestObj'Dest'");
  delete target;

  // A locked record opens only the create menu, on any column.
  table->AttrTableSetFlags(first, table->AttrTableGetFlags(first) | IOrbAttrTable::ATTR_FLAG_PROTECTED);
  ScriptedUser::Queue(user::Cancel());
  Do(user::DoubleClick(kAttrs, 0, 3));
  EXPECT_EQ(LastMenu().find("Rename Attribute"), std::string::npos) << LastMenu();
  EXPECT_NE(LastMenu().find("Create New Attribute"), std::string::npos);

  // A name and index another record has (letter case aside), or no name, are
  // refused in a box and change nothing: a look-up would reach the first record only.
  EXPECT_EQ(EnterRefused(user::DoubleClick(kAttrs, 1, 1), "0"),
            "Attribute Array Index: An attribute named \"NotifyTime\" with index 0 already exists; nothing is "
            "changed.");
  EXPECT_EQ(Cell(kAttrs, 1, 1), "7");
  // "notifytime" clashes with row 0 regardless of case, since row 2 is at index 0. A blank name is
  // refused as no name.
  for (const char* typed : {"notifytime", " "}) {
    ScriptedUser::Queue(user::Menu("Rename Attribute"), user::Type(kInputEdit, typed), user::Click(IDOK),
                        user::Answer(IDOK));
    Do(user::DoubleClick(kAttrs, 2, 0));
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << typed;
    EXPECT_EQ(LastBoxText(), typed[0] == ' ' ? "An attribute needs a name; nothing is changed."
                                             : "An attribute named \"NotifyTime\" with index 0 already exists; "
                                               "nothing is changed.");
    EXPECT_EQ(Cell(kAttrs, 2, 0), "NotifyText");
  }

  // Rename and delete an unlocked one.
  ScriptedUser::Queue(user::Menu("Rename Attribute"), user::Type(kInputEdit, "Renamed"), user::Click(IDOK));
  // Rename is from the menu of the name column. Deleting row 1 then moves NotifyText up into its
  // place.
  Do(user::DoubleClick(kAttrs, 1, 0));
  EXPECT_EQ(Cell(kAttrs, 1, 0), "Renamed");
  ScriptedUser::Queue(user::Menu("Delete Attribute"), user::Answer(IDYES));
  Do(user::DoubleClick(kAttrs, 1, 0));
  EXPECT_EQ(Rows(kAttrs), 2);
  EXPECT_EQ(Cell(kAttrs, 1, 0), "NotifyText");
}

// "NotifyCount" at index 0 counts the script's notifications, no more than its
// 16-bit records can name: whichever way a value would come under that key (a
// rename, a new index, a float or a text the script reads as a number), one past
// 65,536 or below 0 is refused by name and nothing changes. At another index the
// name counts nothing and takes any value.
TEST_F(ScriptsEditorTest, AttributePageHoldsNotifyCountToWhatItsRecordsCanName) {
  TempWorkspace workspace;
  gServices.workspace = workspace.Get();
  CScript* script = AddRunning("Walk");
  IOrbAttrTable* table = script->EntScriptGetAttributes();
  // Big holds the largest int at index 0, and NotifyCount holds 70000 at index 3. Neither value is
  // checked while its key is not NotifyCount at index 0.
  table->AttrTableSetIntNamed("Big", 0, INT32_MAX);
  table->AttrTableSetIntNamed("NotifyCount", 3, 70000);
  const uint32_t big = table->AttrTableFind("Big", 0), count = table->AttrTableFind("NotifyCount", 3);
  Open();
  Do(user::Select(IDC_SCR_TABS, 1));
  ASSERT_EQ(Rows(kAttrs), 2);
  const std::string past = "The value of the attribute \"NotifyCount\" ";
  const std::string range = " is outside the range 0 to 65536; nothing is changed.";

  // Renaming Big would put INT32_MAX under NotifyCount at index 0. It is refused, and the box
  // names the value.
  ScriptedUser::Queue(user::Menu("Rename Attribute"), user::Type(kInputEdit, "NotifyCount"), user::Click(IDOK),
                      user::Answer(IDOK));
  Do(user::DoubleClick(kAttrs, 0, 0));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  EXPECT_EQ(LastBoxText(), past + "2147483647" + range);
  EXPECT_STREQ(table->AttrTableGetName(big), "Big");

  // Moving the record to index 0 is checked against its value, 70000, so the index stays 3.
  EXPECT_EQ(EnterRefused(user::DoubleClick(kAttrs, 1, 1), "0"), "Attribute Array Index: " + past + "70000" + range);
  EXPECT_EQ(table->AttrTableGetIndex(count), 3u);
  Enter(user::DoubleClick(kAttrs, 1, 3), "-5");  // counts nothing at index 3
  EXPECT_EQ(table->AttrTableGetInt(count, 0), -5);
  EXPECT_EQ(EnterRefused(user::DoubleClick(kAttrs, 1, 1), "0"), "Attribute Array Index: " + past + "-5" + range);
  // 65536 is the top of the range and is allowed, so the record may now move to index 0.
  Enter(user::DoubleClick(kAttrs, 1, 3), "65536");
  Enter(user::DoubleClick(kAttrs, 1, 1), "0");
  EXPECT_EQ(table->AttrTableGetIndex(count), 0u);

  // `reads` is the integer the table gives back for NotifyCount at index 0 afterwards. The default
  // -7 would show only if the record were missing.
  const struct {
    const char* type;  // the type menu's entry, or null to keep the type
    const char* typed;
    const char* refusal;  // "caption: text", or null when taken
    int32_t reads;        // the count the script reads afterwards
  } cases[] = {
      {nullptr, "65537", "Attribute Integer Value: The value of the attribute \"NotifyCount\" 65537 is outside the "
                         "range 0 to 65536; nothing is changed.", 65536},
      {nullptr, "-1", "Attribute Integer Value: The value of the attribute \"NotifyCount\" -1 is outside the range 0 "
                      "to 65536; nothing is changed.", 65536},
      {"Floating-point value", "1e9", "Attribute Float Value: The value of the attribute \"NotifyCount\" 1000000000 "
                                      "is outside the range 0 to 65536; nothing is changed.", 0},
      {nullptr, "12.5", nullptr, 12},
      {"Text string", "99999999", "Attribute String Value: The value of the attribute \"NotifyCount\" 99999999 is "
                                  "outside the range 0 to 65536; nothing is changed.", 0},
      {nullptr, "12 steps", nullptr, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.type) {
      // The retype is answered with yes in case it asks. TakePending drops the answer if the
      // retype raised no question.
      ScriptedUser::Queue(user::Menu(c.type), user::Answer(IDYES));
      Do(user::DoubleClick(kAttrs, 1, 2));
      ScriptedUser::TakePending();  // a value of 0 asks nothing
    }
    if (c.refusal)
      EXPECT_EQ(EnterRefused(user::DoubleClick(kAttrs, 1, 3), c.typed), c.refusal);
    else
      Enter(user::DoubleClick(kAttrs, 1, 3), c.typed);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(table->AttrTableGetIntNamed("NotifyCount", 0, -7), c.reads);
  }
}

TEST_F(ScriptsEditorTest, AttributePageRefillsOnTheObjectsModifiedEvent) {
  auto* workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  gServices.workspace = workspace;
  CScript* script = mData->ScriptsAppend("Walk");
  Open();
  IOrbAttrTable* table = script->EntScriptGetAttributes();
  table->AttrTableSetIntNamed("Outside", 0, 1);
  // Attributes changed directly raise no event, so the page keeps its old rows until told.
  EXPECT_EQ(Rows(kAttrs), 0) << "no event yet";
  auto* other = NewTestObj("Other");
  // A modified event for another object and a renamed event for this one both leave the page
  // alone.
  workspace->OrbWorkspaceEventSpyEvent(other, ROrbTreeItem::ORB_EVENT_MODIFIED);
  workspace->OrbWorkspaceEventSpyEvent(mObject, ROrbTreeItem::ORB_EVENT_RENAMED);
  EXPECT_EQ(Rows(kAttrs), 0) << "only the object's modified event counts";
  workspace->OrbWorkspaceEventSpyEvent(mObject, ROrbTreeItem::ORB_EVENT_MODIFIED);
  EXPECT_EQ(Rows(kAttrs), 1);
  delete other;

  // The spy leaves the workspace it joined; a later workspace's slot is left alone.
  delete workspace;
  auto* later = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  struct SCount : ROrbWorkspaceFolder::IOrbItemEventSpy {
    void OrbSpyEvent(ROrbTreeItem*, EOrbTreeItemEvent) override { ++events; }
    int events = 0;
  } spy;
  const uint32_t slot = later->OrbWorkspaceAddEventSpy(&spy);
  gServices.workspace = later;
  // The dialog is destroyed while the later workspace is the seam's workspace. Its spy slot there
  // must survive.
  delete mHost;  // the dialog and its views with it
  mHost = nullptr;
  later->OrbWorkspaceEventSpyEvent(nullptr, ROrbTreeItem::ORB_EVENT_MODIFIED);
  // The one event reaching the counting spy shows its slot was not removed. The slot number is
  // printed if the check fails.
  EXPECT_EQ(spy.events, 1) << "slot " << slot;
  delete later;
}

// ---- The seam's defaults ---------------------------------------------------------------

TEST(EditorServices, DefaultsAnswerNoneAndCancel) {
  // Installing null falls back to the defaults. The table before is kept so it can be put back at
  // the end.
  const SOrbEditorServices* previous = ORB_SetEditorServices(nullptr);
  EXPECT_EQ(ED_GetEntity(), nullptr);
  EXPECT_EQ(ED_GetWorkspace(), nullptr);
  // The result starts as a non-null pointer, so the check below shows the default box clears it.
  RObject* result = reinterpret_cast<RObject*>(&previous);
  // The default box returns false (cancel) and sets the result to null. The format arguments after
  // the prompt do not change this.
  EXPECT_FALSE(ED_WorkspaceBox(result, "Pick", nullptr, nullptr, nullptr, 16, "Choose %s:", "one"));
  EXPECT_EQ(result, nullptr);
  // A table with no box cancels as well; installing returns the table before.
  SOrbEditorServices partial;
  // Installing returns the table in force before. That is null here, since null was installed
  // above.
  EXPECT_EQ(ORB_SetEditorServices(&partial), nullptr);
  result = reinterpret_cast<RObject*>(&previous);
  // With this table in place, the box still cancels and clears the result.
  EXPECT_FALSE(ED_WorkspaceBox(result, "Pick", nullptr, nullptr, nullptr, 0, "x"));
  EXPECT_EQ(result, nullptr);
  // Restoring the first table returns the partial one installed here.
  EXPECT_EQ(ORB_SetEditorServices(previous), &partial);
}

}  // namespace
}  // namespace enttest
