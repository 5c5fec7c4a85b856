// The commands on script groups, as a person runs them from the workspace tree.
#include <gtest/gtest.h>
#include <strings.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/WinResources.h"
#include "Core/tests/LogCapture.h"
#include "Ent/OrbScripts.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/tests/EntTestDoubles.h"
#include "win32/TestDriver.h"

namespace TRV {

// A scripts object whose leave to change can be refused.
class RLockableGroupScripts : public ROrbScripts {
  // The record and factory for this class come from the macros after the class body, and
  // StaticClassInit gives it a type name of its own.
  TRV_DECLARE_CLASS(RLockableGroupScripts, ROrbObjectClass)

 public:
  // Answers every request to modify with the opposite of locked, so a test can make the group
  // refuse changes just by setting the field; the tests below expect each command, and each
  // *_Disabled partner, to ask this first.
  bool OrbObjRequestModify() override { return !locked; }
  // Starts false, so a group made by NewGroup accepts changes until a test sets it.
  bool locked = false;
};
TRV_IMPLEMENT_CLASS_RECORD(RLockableGroupScripts, ROrbScripts, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RLockableGroupScripts)
void RLockableGroupScripts::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("LockableGroupScripts");
  // The data class is ROrbScriptsData, which the tests reach through OrbScriptsGetData and its
  // CScript entries.
  sClass->OrbObjClassSetDataClass(ROrbScriptsData::StaticGetClass());
}

namespace {

using win32::ScriptedUser;
namespace user = win32::user;
typedef ROrbScriptsData::CScript CScript;

// What the workspace box answers.
RObject* gDestination = nullptr;
// When false, the workspace box acts as cancelled: the callback returns false and hands back no
// object.
bool gConfirm = true;

// Only the third entry is filled: a workspace pick box that needs no user and answers from
// gDestination and gConfirm.
const SOrbEditorServices kServices = {
    nullptr,
    nullptr,
    [](RObject*& result, const char*, ROrbTreeItem*, RObject*, ED_EntryFilter filter, uint32_t, const char*) {
      // A filter that rejects gDestination still gives a confirmed answer, but with a null object;
      // with no filter the object is handed back as it stands.
      result = gConfirm && (!filter || filter(gDestination)) ? gDestination : nullptr;
      return gConfirm;
    },
};

// Each test gets a fresh workspace folder holding one file named Tobel.orb; every group made by
// NewGroup is parented to that file, and the scripted editor services stay installed from SetUp to
// TearDown.
class ScriptGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears any actions still queued and the record of shown boxes, so each test starts with an
    // empty history.
    ScriptedUser::Reset();
    gDestination = nullptr;
    gConfirm = true;
    // Keeps the services already installed so TearDown can put them back.
    mPrevious = ORB_SetEditorServices(&kServices);
    mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    mWorkspace->OrbItemSetName(COrbRefString("Test"));
    mFile = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    mFile->OrbItemSetParent(mWorkspace);
    // This file name is the one the locked-destination message quotes, not the name of the group.
    mFile->OrbItemSetName(COrbRefString("Tobel.orb"));
  }
  void TearDown() override {
    ScriptedUser::Reset();
    ORB_SetEditorServices(mPrevious);
    delete mWorkspace;
  }
  // Builds a scripts group under the file, with its scripts appended in the given order.
  RLockableGroupScripts* NewGroup(const char* name, const std::vector<std::string>& scripts) {
    auto* group = static_cast<RLockableGroupScripts*>(RLockableGroupScripts::StaticNew());
    group->OrbItemSetParent(mFile);
    group->OrbItemSetName(COrbRefString(name));
    group->OrbObjInitAttributes();
    for (const std::string& script : scripts) group->OrbScriptsGetData()->ScriptsAppend(script.c_str());
    // Clearing the flag last means a later check of OrbItemGetModified reflects only what the
    // command under test did, not the set-up.
    group->OrbObjClearModified();
    return group;
  }
  // Joins the script names with commas in index order; an empty group gives an empty string.
  static std::string Names(ROrbScripts* group) {
    std::string names;
    ROrbScriptsData* data = group->OrbScriptsGetData();
    for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i)
      names += std::string(i ? "," : "") + data->ScriptsGet(i)->EntScriptGetName();
    return names;
  }
  static std::string Lower(std::string text) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& ch : text) ch = char(tolower(static_cast<unsigned char>(ch)));
    return text;
  }
  static IOrbAttrTable* Attrs(ROrbScripts* group, uint32_t i) {
    return group->OrbScriptsGetData()->ScriptsGet(i)->EntScriptGetAttributes();
  }
  // The attributes the extractor sets, as "base|slot|version|weapon|posture".
  static std::string Parts(ROrbScripts* group, uint32_t i) {
    // A missing attribute shows as "-", so "-|Walk|-|-|-" means only the slot name was set.
    IOrbAttrTable* a = Attrs(group, i);
    std::string parts;
    for (const char* name : {"AnimBaseName", "AnimSlotName", "AnimVersion", "AnimWeaponExt", "AnimPostureExt"})
      parts += std::string(parts.empty() ? "" : "|") + (a->AttrTableFind(name, 0) ? a->AttrTableGetStringNamed(name, 0, "") : "-");
    return parts;
  }
  // Formats the count, then each text@time for indexes below the count, so entries past the count
  // are not shown.
  static std::string Notifies(ROrbScripts* group, uint32_t i) {
    IOrbAttrTable* a = Attrs(group, i);
    // With a default of 0, a script without the attribute shows "0"; a negative count makes the
    // loop run zero times.
    const int32_t n = a->AttrTableGetIntNamed("NotifyCount", 0, 0);
    std::string text = std::to_string(n);
    for (int32_t k = 0; k < n; ++k)
      text += std::string(" ") + a->AttrTableGetStringNamed("NotifyText", uint32_t(k), "?") + "@" +
              std::to_string(a->AttrTableGetFloatNamed("NotifyTime", uint32_t(k), -1.0f)).substr(0, 4);
    return text;
  }

  const SOrbEditorServices* mPrevious = nullptr;
  ROrbWorkspaceFolder* mWorkspace = nullptr;
  ROrbFile* mFile = nullptr;
};

// From the expected names: Death names other than DeathEnd gain a "Death-" prefix, names with a
// group before '-' have that group folded into the part after it unless it is already there, and
// other names stay.
TEST_F(ScriptGroupTest, ArmorAnimSweepRenames) {
  // A 200-character tail checks that a long name comes through whole.
  const std::string longTail(200, 'x');
  RLockableGroupScripts* group = NewGroup(
      "Armor", {"DeathEnd01", "Death01", "deathFall", "IdleChat-Chat02", "IdleWait-Breathe01", "IdleWait-Look3",
                "IdleWait-Stand", "Run01", "Death" + longTail});
  ASSERT_TRUE(group->ExecuteCommandf("ArmorAnimSweep"));
  EXPECT_EQ(Names(group),
            "DeathEnd01,Death-Death01,Death-DeathFall,IdleChat-IdleChat02,IdleWait-IdleWaitBreathe01,"
            "IdleWait-IdleWaitLook3,IdleWait-Stand,Run01,Death-Death" + longTail);
  EXPECT_TRUE(group->OrbItemGetModified());
  // A second sweep prefixes each Death name again while the Idle names stay as they were.
  ASSERT_TRUE(group->ExecuteCommandf("ArmorAnimSweep"));
  EXPECT_EQ(Names(group),
            "DeathEnd01,Death-Death-Death01,Death-Death-DeathFall,IdleChat-IdleChat02,IdleWait-IdleWaitBreathe01,"
            "IdleWait-IdleWaitLook3,IdleWait-Stand,Run01,Death-Death-Death" + longTail);

  // A group that may not be changed is left alone, and its partner says so.
  group->locked = true;
  // The flag is cleared again so the next check shows whether the locked run changed anything.
  group->OrbObjClearModified();
  ASSERT_TRUE(group->ExecuteCommandf("ArmorAnimSweep"));
  // Only the first 30 characters are compared; they match the names after the second sweep, so
  // nothing was renamed.
  EXPECT_EQ(Names(group).substr(0, 30), "DeathEnd01,Death-Death-Death01");
  EXPECT_FALSE(group->OrbItemGetModified());
  // Each partner answers "1" while the group refuses changes and "0" otherwise; the loop flips
  // locked around each pair of calls and leaves it true for the next partner.
  for (const char* partner : {"ArmorAnimSweep_Disabled", "CharAnimAttrExtract_Disabled", "TempAnimCommand_Disabled",
                              "AddNotify_Disabled", "MoveScripts_Disabled"}) {
    SCOPED_TRACE(partner);
    CDatString result;
    // This overload writes the command's answer into result.
    ASSERT_TRUE(group->ExecuteCommandf(result, "%s", partner));
    EXPECT_STREQ(*result, "1");
    group->locked = false;
    ASSERT_TRUE(group->ExecuteCommandf(result, "%s", partner));
    EXPECT_STREQ(*result, "0");
    group->locked = true;
  }
}

TEST_F(ScriptGroupTest, CharAnimAttrExtractMovesNamePartsIntoAttributes) {
  // Trace of the first name: slot "Run" before '-', base "RunFrwd02", version "02" from its
  // digits, posture "Hurt" and weapon "SM" after the dots, and the new name is the rest with dots
  // as underscores.
  RLockableGroupScripts* group = NewGroup("Char", {"Run-RunFrwd02.Hurt.SM", "Wave", "Walk-"});
  LogCapture log;
  // One yes answers the confirm box, whose caption is checked below.
  ScriptedUser::Queue(user::Answer(IDYES));
  ASSERT_TRUE(group->ExecuteCommandf("CharAnimAttrExtract"));
  EXPECT_EQ(ScriptedUser::History().size(), 1u);
  EXPECT_EQ(ScriptedUser::History()[0].caption, "Animation Attribute Extractor");
  EXPECT_EQ(Names(group), "RunFrwd02_Hurt_SM,Wave,Walk-");  // an empty name is refused
  EXPECT_EQ(Parts(group, 0), "RunFrwd02|Run|02|SM|Hurt");
  EXPECT_EQ(Parts(group, 1), "Wave|Wave|-|-|-");
  EXPECT_EQ(Parts(group, 2), "-|Walk|-|-|-");
  // The log names the script that was left alone because nothing follows its '-'.
  EXPECT_NE(log.Text().find("\"Walk-\" leaves no name"), std::string::npos) << log.Text();
  EXPECT_TRUE(group->OrbItemGetModified());

  // Again: only the script without a base name is taken again.
  group->OrbObjClearModified();
  ScriptedUser::Reset();
  ScriptedUser::Queue(user::Answer(IDYES));
  ASSERT_TRUE(group->ExecuteCommandf("CharAnimAttrExtract"));
  EXPECT_EQ(ScriptedUser::History().size(), 1u);
  // With a base name set on every script, the third run shows the confirm box and then an
  // information box answered with OK.
  Attrs(group, 2)->AttrTableSetStringNamed("AnimBaseName", 0, "Walk");
  group->OrbObjClearModified();
  ScriptedUser::Reset();
  ScriptedUser::Queue(user::Answer(IDYES), user::Answer(IDOK));
  ASSERT_TRUE(group->ExecuteCommandf("CharAnimAttrExtract"));
  ASSERT_EQ(ScriptedUser::History().size(), 2u);
  EXPECT_EQ(ScriptedUser::History()[1].text, "All scripts have existing base names; no modifications were made.");
  EXPECT_FALSE(group->OrbItemGetModified());

  // No changes nothing.
  RLockableGroupScripts* other = NewGroup("Other", {"Jump.LG"});
  ScriptedUser::Reset();
  ScriptedUser::Queue(user::Answer(IDNO));
  ASSERT_TRUE(other->ExecuteCommandf("CharAnimAttrExtract"));
  EXPECT_EQ(Names(other), "Jump.LG");
  EXPECT_EQ(Parts(other, 0), "-|-|-|-|-");
}

TEST_F(ScriptGroupTest, RunningScriptsKeepRunningThroughRenames) {
  RLockableGroupScripts* group = NewGroup("Char", {"Run-Run01.SM", "Death01"});
  enttest::REntEntityDouble entity;
  std::vector<CScript*> scripts;
  std::vector<IEntScriptProcess*> processes;
  // Each script gets one process on the test entity, placed at frame 7 of 20.
  for (uint32_t i = 0; i < 2; ++i) {
    scripts.push_back(group->OrbScriptsGetData()->ScriptsGet(i));
    scripts[i]->ScriptSetFrameCount(20.0f);
    processes.push_back(scripts[i]->EntScriptSpawnProcess(&entity));
    processes[i]->EntScriptProcessSetFrame(7.0f);
  }
  // Stamps are read before either command runs, and compared after both.
  const uint32_t stamp0 = scripts[0]->ScriptGetStamp();
  const uint32_t stamp1 = scripts[1]->ScriptGetStamp();
  ScriptedUser::Queue(user::Answer(IDYES));
  ASSERT_TRUE(group->ExecuteCommandf("CharAnimAttrExtract"));
  ASSERT_TRUE(group->ExecuteCommandf("ArmorAnimSweep"));
  // "Run-Run01.SM" becomes "Run01_SM" in the extractor, and "Death01" keeps its name there but
  // gains "Death-" in the sweep.
  EXPECT_EQ(Names(group), "Run01_SM,Death-Death01");
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Same script object, one process and the same frame: the renames changed the scripts in place
    // rather than replacing them.
    EXPECT_EQ(processes[i]->EntScriptProcessGetScript(), scripts[i]);
    ASSERT_EQ(scripts[i]->ScriptGetProcesses().GetCount(), 1u);
    EXPECT_EQ(processes[i]->EntScriptProcessGetFrame(), 7.0f);
  }
  // Each change went through the script's edit pair.
  EXPECT_NE(scripts[0]->ScriptGetStamp(), stamp0);
  EXPECT_NE(scripts[1]->ScriptGetStamp(), stamp1);
  // The test owns the processes and deletes them itself.
  for (IEntScriptProcess* process : processes) delete process;
}

TEST_F(ScriptGroupTest, NotifyCommands) {
  RLockableGroupScripts* group = NewGroup("Moves", {"A", "B", "C"});
  Attrs(group, 0)->AttrTableSetStringNamed("AnimBaseName", 0, "runfrwd01");
  Attrs(group, 1)->AttrTableSetStringNamed("AnimBaseName", 0, "ProneCrawl_Fr01");
  // The attribute table of the first script is held across the command, and the checks after it
  // read from the same pointer.
  IOrbAttrTable* held = Attrs(group, 0);
  held->AttrTableSetIntNamed("NotifyCount", 0, 3);
  for (uint32_t k = 0; k < 3; ++k) {
    held->AttrTableSetStringNamed("NotifyText", k, "Old");
    held->AttrTableSetFloatNamed("NotifyTime", k, 0.5f);
  }
  ASSERT_TRUE(group->ExecuteCommandf("TempAnimCommand"));
  // From the base names: "runfrwd01" gets PlayMovementSound, "ProneCrawl_Fr01" gets
  // PlayProneSound, and the script with no base name gets none; the old count of 3 is replaced by
  // 2.
  EXPECT_EQ(Notifies(group, 0), "2 PlayMovementSound@0.25 PlayMovementSound@0.75");
  EXPECT_STREQ(held->AttrTableGetStringNamed("NotifyText", 2, "?"), "Old");  // left past the count
  EXPECT_EQ(Notifies(group, 1), "2 PlayProneSound@0.25 PlayProneSound@0.75");
  EXPECT_EQ(Notifies(group, 2), "0");
  EXPECT_TRUE(group->OrbItemGetModified());

  // AddNotify on the second and third: one appended after the two, one at index 0.
  ScriptedUser::Queue(user::SelectMany(IDC_WIN_SELECT_LIST, {1, 2}), user::Click(IDOK),
                      user::Type(IDC_WIN_INPUT_EDIT, "Step"), user::Key(VK_RETURN),
                      user::Type(IDC_WIN_INPUT_EDIT, "0.4"), user::Key(VK_RETURN));
  // The queue chooses rows 1 and 2, then types the text and the time; each new notify goes at the
  // script's current count.
  ASSERT_TRUE(group->ExecuteCommandf("AddNotify"));
  // Zero pending means every queued action was used, so no box was skipped.
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  EXPECT_EQ(Notifies(group, 1), "3 PlayProneSound@0.25 PlayProneSound@0.75 Step@0.40");
  EXPECT_EQ(Notifies(group, 2), "1 Step@0.40");
  EXPECT_EQ(Notifies(group, 0), "2 PlayMovementSound@0.25 PlayMovementSound@0.75");

  // Cancelled at each box: nothing changes.
  for (auto cancel : std::vector<std::vector<win32::UserAction>>{
           {user::Key(VK_ESCAPE)},
           {user::SelectMany(IDC_WIN_SELECT_LIST, {2}), user::Click(IDOK), user::Key(VK_ESCAPE)},
           {user::SelectMany(IDC_WIN_SELECT_LIST, {2}), user::Click(IDOK), user::Key(VK_RETURN),
            user::Key(VK_ESCAPE)}}) {
    // The three queues cancel at the select box, at the text box, and at the time box, in that
    // order.
    ScriptedUser::Reset();
    for (auto& action : cancel) ScriptedUser::Queue(action);
    ASSERT_TRUE(group->ExecuteCommandf("AddNotify"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    // The third script still holds only its one notify from before.
    EXPECT_EQ(Notifies(group, 2), "1 Step@0.40");
  }
}

// The typed time at the edges of what a float holds: a time past them is named in a
// box before any script changes; the range 0 to 1 the prompt names is not enforced.
TEST_F(ScriptGroupTest, AddNotifyNamesATimeNoFloatHolds) {
  struct Case {
    const char* typed;
    const char* stored;   // the notifies afterwards
    const char* message;  // the box shown, or null for none
  } cases[] = {
      {"-1", "1 Step@-1.0", nullptr},
      {"3.4028234e38", "1 Step@3402", nullptr},
      {"3.5e38", "0", "The time 3.5e38 is outside the range -3.40282e+38 to 3.40282e+38; no notify is added."},
      {"1e39", "0", "The time 1e39 is outside the range -3.40282e+38 to 3.40282e+38; no notify is added."},
      {"-inf", "0", "The time -inf is outside the range -3.40282e+38 to 3.40282e+38; no notify is added."},
      {"nan", "0", "The time nan is not a number; no notify is added."},
      {"half", "0", "The time half is not a number; no notify is added."},
      {"1e-50", "0",
       "The time 1e-50 is too close to 0: a number other than 0 must be at least 1.4013e-45 away from it; no notify is "
       "added."},
      {"1.5e-45", "1 Step@0.00", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A fresh group per case starts with no notifies and a clear modified flag.
    RLockableGroupScripts* group = NewGroup("Timed", {"A"});
    ScriptedUser::Reset();
    ScriptedUser::Queue(user::SelectMany(IDC_WIN_SELECT_LIST, {0}), user::Click(IDOK),
                        user::Type(IDC_WIN_INPUT_EDIT, "Step"), user::Key(VK_RETURN),
                        user::Type(IDC_WIN_INPUT_EDIT, c.typed), user::Key(VK_RETURN));
    // An OK is queued only when a box is expected; if that box never shows, the OK stays pending
    // and the next check fails.
    if (c.message) ScriptedUser::Queue(user::Answer(IDOK));
    ASSERT_TRUE(group->ExecuteCommandf("AddNotify"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    // "3.4028234e38" is the largest float and is kept, "1e-50" is below the smallest nonzero
    // float, and "1.5e-45" is kept but shows as "0.00".
    EXPECT_EQ(Notifies(group, 0), c.stored);
    // The script is marked changed exactly when no box named a bad time.
    EXPECT_EQ(group->OrbItemGetModified(), c.message == nullptr);
    std::vector<std::string> boxes;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(box.caption + ": " + box.text);
    EXPECT_EQ(boxes, c.message ? std::vector<std::string>{std::string("Add Notify: ") + c.message}
                               : std::vector<std::string>{});
  }
}

// A script whose notify list is full, or whose count no record can back, takes no
// new notify (its index would land on another's), and then none of the chosen
// does; a count below 0 lists none, so the notify goes to index 0.
TEST_F(ScriptGroupTest, AddNotifyStopsAtAFullList) {
  struct Case {
    int32_t count;      // "NotifyCount" of the second script before
    int32_t after;      // and after
    const char* first;  // "NotifyText" index 0 of the second script after
    const char* message;
  } cases[] = {
      {65535, 65536, "Kept", nullptr},
      {-1, 1, "Step", nullptr},
      {65536, 65536, "Kept",
       "The script \"B\" already lists 65536 notifies, as many as its attributes can hold; no notify is added."},
      {INT32_MAX, INT32_MAX, "Kept",
       "The attribute \"NotifyCount\" 2147483647 of the script \"B\" is outside the range 0 to 65536; no notify is "
       "added."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    RLockableGroupScripts* group = NewGroup("Full", {"A", "B"});
    IOrbAttrTable* b = Attrs(group, 1);
    // The count is set directly, bypassing any check the command makes, so values no command would
    // write can be tried.
    b->AttrTableSetIntNamed("NotifyCount", 0, c.count);
    // "Kept" at index 0 is a marker; only the case with a count below 0 overwrites it.
    b->AttrTableSetStringNamed("NotifyText", 0, "Kept");
    ScriptedUser::Reset();
    ScriptedUser::Queue(user::SelectMany(IDC_WIN_SELECT_LIST, {0, 1}), user::Click(IDOK),
                        user::Type(IDC_WIN_INPUT_EDIT, "Step"), user::Key(VK_RETURN),
                        user::Type(IDC_WIN_INPUT_EDIT, "0.5"), user::Key(VK_RETURN));
    // The OK answers the box that stops the whole command.
    if (c.message) ScriptedUser::Queue(user::Answer(IDOK));
    ASSERT_TRUE(group->ExecuteCommandf("AddNotify"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    // The default of -7 makes a missing count show up as a failure.
    EXPECT_EQ(b->AttrTableGetIntNamed("NotifyCount", 0, -7), c.after);
    EXPECT_STREQ(b->AttrTableGetStringNamed("NotifyText", 0, "?"), c.first);
    // Only when the list grows to 65536 is its last index, 65535, checked for the new text.
    if (c.after == 65536 && !c.message) EXPECT_STREQ(b->AttrTableGetStringNamed("NotifyText", 65535, "?"), "Step");
    // The first script had no notifies: it gets one at 0.5 unless the box stopped every chosen
    // script.
    EXPECT_EQ(Notifies(group, 0), c.message ? "0" : "1 Step@0.50") << "the other script";
    std::vector<std::string> boxes;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(box.caption + ": " + box.text);
    EXPECT_EQ(boxes, c.message ? std::vector<std::string>{std::string("Add Notify: ") + c.message}
                               : std::vector<std::string>{});
  }
}

TEST_F(ScriptGroupTest, EntriesPastTheScriptsAreIgnored) {
  // A name holding ';' shows as two entries, so the list has one more than the group.
  RLockableGroupScripts* group = NewGroup("Split", {"A;B", "C"});
  // Row 2 exists only because "A;B" shows as two rows; choosing it alone asks for no text.
  ScriptedUser::Queue(user::SelectMany(IDC_WIN_SELECT_LIST, {2}), user::Click(IDOK));
  ASSERT_TRUE(group->ExecuteCommandf("AddNotify"));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);  // no text is asked for
  EXPECT_EQ(Notifies(group, 0), "0");
  EXPECT_EQ(Notifies(group, 1), "0");
  EXPECT_FALSE(group->OrbItemGetModified());

  RLockableGroupScripts* destination = NewGroup("Destination", {});
  gDestination = destination;
  ScriptedUser::Reset();
  // Row 0 moves "A;B" as one script, and row 2 matches no script and is dropped, so "C" stays.
  ScriptedUser::Queue(user::SelectMany(IDC_WIN_SELECT_LIST, {0, 2}), user::Click(IDOK));
  ASSERT_TRUE(group->ExecuteCommandf("MoveScripts"));
  // Names are lowercased before comparing, as in CopyAndMoveScripts.
  EXPECT_EQ(Lower(Names(group)), "c");
  EXPECT_EQ(Lower(Names(destination)), "a;b");
}

TEST_F(ScriptGroupTest, DumpScriptNamesLogs) {
  RLockableGroupScripts* group = NewGroup("TobelScripts", {"Walk01", "Run-RunFrwd02.Hurt.SM"});
  LogCapture log;
  ASSERT_TRUE(group->ExecuteCommandf("DumpScriptNames"));
  // A header with the group name and count comes first, then one log line per name in index order,
  // each marked "[Log] ".
  EXPECT_NE(log.Text().find("TobelScripts: 2 Scripts:\n[Log] Walk01\n[Log] Run-RunFrwd02.Hurt.SM\n"), std::string::npos)
      << log.Text();
}

TEST_F(ScriptGroupTest, CopyAndMoveScripts) {
  struct Case {
    const char* name;
    const char* command;
    std::vector<std::string> source, destination;
    std::vector<int> chosen;  // 0-based rows of the select box
    std::vector<int> answers;  // to the overwrite questions
    std::string sourceAfter, destinationAfter;
  };
  // In "overwrite both spellings" one yes replaces both "walk" and "WALK"; in "no skips" a no
  // keeps the destination's "walk" and leaves "Walk" in the source while "Run" still moves.
  const Case cases[] = {
      {"move first and third", "MoveScripts", {"A", "B", "C"}, {"X"}, {0, 2}, {}, "B", "X,A,C"},
      {"copy", "CopyScripts", {"A", "B", "C"}, {}, {1}, {}, "A,B,C", "B"},
      {"overwrite both spellings", "CopyScripts", {"Walk"}, {"walk", "X", "WALK"}, {0}, {IDYES}, "Walk", "X,Walk"},
      {"no skips", "MoveScripts", {"Walk", "Run"}, {"walk"}, {0, 1}, {IDNO}, "Walk", "walk,Run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RLockableGroupScripts* source = NewGroup("Source", c.source);
    RLockableGroupScripts* destination = NewGroup("Destination", c.destination);
    gDestination = destination;
    ROrbScriptsData* target = destination->OrbScriptsGetData();
    // The destination's first script before the command, or null when it starts empty.
    CScript* kept = target->ScriptsGetCount() ? target->ScriptsGet(0) : nullptr;
    ScriptedUser::Reset();
    ScriptedUser::Queue(user::SelectMany(IDC_WIN_SELECT_LIST, c.chosen), user::Click(IDOK));
    // Answers are queued after the select box in the order the overwrite questions come.
    for (int answer : c.answers) ScriptedUser::Queue(user::Answer(answer));
    ASSERT_TRUE(source->ExecuteCommandf("%s", c.command));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    // Shared strings keep the first spelling the process saw: names compare in any case.
    EXPECT_EQ(Lower(Names(source)), Lower(c.sourceAfter));
    EXPECT_EQ(Lower(Names(destination)), Lower(c.destinationAfter));
    // Only the case answered with no checks that the destination kept its own object.
    if (c.answers == std::vector<int>{IDNO}) {
      EXPECT_EQ(target->ScriptsGet(0), kept);  // the skipped script's namesake stays
    }
    EXPECT_TRUE(destination->OrbItemGetModified());
    // A copy leaves the source unchanged; a move marks it, even when some chosen scripts were
    // skipped.
    EXPECT_EQ(source->OrbItemGetModified(), std::string(c.command) == "MoveScripts");
    // Each case builds and deletes its own pair of groups.
    delete source;
    delete destination;
  }
}

TEST_F(ScriptGroupTest, CopiesCarryEverything) {
  RLockableGroupScripts* source = NewGroup("Source", {"Walk"});
  RLockableGroupScripts* destination = NewGroup("Destination", {});
  CScript* walk = source->OrbScriptsGetData()->ScriptsGet(0);
  walk->ScriptSetFrameRate(24.0f);
  walk->ScriptSetFrameCount(48.0f);
  walk->EntScriptGetAttributes()->AttrTableSetStringNamed("AnimBaseName", 0, "Walk");
  // Items are added between ScriptEditBegin and ScriptEditEnd.
  walk->ScriptEditBegin();
  walk->ScriptAddItem()->startFrame = 3.0f;
  ROrbScriptsData::SScriptItem* second = walk->ScriptAddItem();
  second->thread = 2;
  second->flags = 1;
  walk->ScriptEditEnd();
  gDestination = destination;
  ScriptedUser::Queue(user::SelectMany(IDC_WIN_SELECT_LIST, {0}), user::Click(IDOK));
  ASSERT_TRUE(source->ExecuteCommandf("CopyScripts"));
  ASSERT_EQ(destination->OrbScriptsGetData()->ScriptsGetCount(), 1u);
  CScript* copy = destination->OrbScriptsGetData()->ScriptsGet(0);
  // The copy belongs to the destination group, not to the source.
  EXPECT_EQ(copy->ScriptGetGroup(), destination);
  EXPECT_EQ(copy->EntScriptGetFrameRate(), 24.0f);
  EXPECT_EQ(copy->EntScriptGetFrameCount(), 48.0f);
  // The copy has a table of its own rather than the source's pointer, with the same values.
  ASSERT_NE(copy->EntScriptGetAttributes(), walk->EntScriptGetAttributes());
  EXPECT_STREQ(copy->EntScriptGetAttributes()->AttrTableGetStringNamed("AnimBaseName", 0, "?"), "Walk");
  ASSERT_EQ(copy->ScriptGetItemCount(), 2u);
  EXPECT_EQ(copy->ScriptGetItem(0)->startFrame, 3.0f);
  EXPECT_EQ(copy->ScriptGetItem(1)->thread, 2u);
  EXPECT_EQ(copy->ScriptGetItem(1)->flags, 1u);
  // An item on thread 2 comes with a thread count of 3 on the copy.
  EXPECT_EQ(copy->ScriptGetThreadCount(), 3u);
}

TEST_F(ScriptGroupTest, CopyStopsWhereItShould) {
  RLockableGroupScripts* source = NewGroup("Source", {"A", "B"});
  RLockableGroupScripts* locked = NewGroup("Locked", {});
  // The locked group is the destination in every case but two, and must end up empty in all of
  // them.
  locked->locked = true;
  struct Case {
    const char* name;
    RObject* destination;
    bool confirm;
    std::vector<win32::UserAction> actions;
    const char* message;  // the last box's text; null when the select box was the last
  };
  const Case cases[] = {
      {"select box cancelled", locked, true, {user::Key(VK_ESCAPE)}, nullptr},
      {"nothing chosen", locked, true, {user::Click(IDOK)}, nullptr},
      {"workspace box cancelled", locked, false, {user::SelectMany(IDC_WIN_SELECT_LIST, {0}), user::Click(IDOK)}, nullptr},
      {"the source itself", source, true, {user::SelectMany(IDC_WIN_SELECT_LIST, {0}), user::Click(IDOK)}, nullptr},
      {"not a scripts object", mFile, true, {user::SelectMany(IDC_WIN_SELECT_LIST, {0}), user::Click(IDOK)}, nullptr},
      {"destination locked", locked, true,
       {user::SelectMany(IDC_WIN_SELECT_LIST, {0}), user::Click(IDOK), user::Answer(IDOK)},
       "Not permitted to modify \"Tobel.orb\", aborting transfer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both globals are set per case, so a false confirm does not leak into later cases.
    gDestination = c.destination;
    gConfirm = c.confirm;
    ScriptedUser::Reset();
    for (const win32::UserAction& action : c.actions) ScriptedUser::Queue(action);
    ASSERT_TRUE(source->ExecuteCommandf("MoveScripts"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    // Only the locked destination shows a box; its caption and text are checked.
    if (c.message) {
      ASSERT_FALSE(ScriptedUser::History().empty());
      const win32::ShownBox& last = ScriptedUser::History().back();
      EXPECT_EQ(last.caption, "Move Scripts");
      EXPECT_EQ(last.text, c.message);
    }
    // Whichever way the command stops, the source keeps both scripts and stays unmarked.
    EXPECT_EQ(Names(source), "A,B");
    EXPECT_EQ(Names(locked), "");
    EXPECT_FALSE(source->OrbItemGetModified());
  }
}

}  // namespace
}  // namespace TRV
