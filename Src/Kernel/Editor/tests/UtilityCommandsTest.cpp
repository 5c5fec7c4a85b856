// The utility commands on the workspace root, folders and files, and the wildcard
// comparison behind "TempRegexMatch".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Abilities/OrbLipsyncCurve.h"
#include "Core/WinBoxes.h"
#include "Core/WinResources.h"
#include "Core/tests/LogCapture.h"
#include "Editor/WildcardCompare.h"
#include "Ent/OrbAgent.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbScripts.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "win32/TestDriver.h"

namespace TRV {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Tests the utility commands run on the workspace root, a folder or a file (FlushData,
// TempFileCommand, TotalFrameCount, AgentStatus, TempRegexMatch), plus WildcardCompare called
// directly. Each test builds a small item tree with NewItem, which makes an item through its
// class's StaticNew, sets its parent and name, and initializes attributes only when the item is an
// ROrbObject. Commands run through ExecuteCommandf while ScriptedUser supplies the queued user
// actions (typing, keys, box answers) and records each box shown, and LogCapture collects the log
// lines. The fixture resets ScriptedUser before and after each test, so queued actions and history
// never carry from one test to the next.
template <class T>
T* NewItem(ROrbTreeItem* parent, const char* name) {
  T* item = static_cast<T*>(T::StaticNew());
  item->OrbItemSetParent(parent);
  item->OrbItemSetName(COrbRefString(name));
  if (ROrbObject* object = ObjCast<ROrbObject>(item)) object->OrbObjInitAttributes();
  return item;
}

IOrbAttrTable* Attrs(ROrbObject* object) { return object->OrbObjGetAttributes(); }

class UtilityTest : public ::testing::Test {
 protected:
  // Every test starts from a workspace named Test that holds one file, Tobel.orb; items made later
  // hang below mFile or the workspace.
  void SetUp() override {
    ScriptedUser::Reset();
    mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    mWorkspace->OrbItemSetName(COrbRefString("Test"));
    mFile = NewItem<ROrbFile>(mWorkspace, "Tobel.orb");
  }
  // Clearing the scripted user here keeps actions that a test left unconsumed from reaching the
  // next test.
  void TearDown() override {
    ScriptedUser::Reset();
    delete mWorkspace;
  }
  // Runs `command` on `target` typing `text` into its input box (Escape for null).
  void RunTyping(RObject* target, const char* command, const char* text) {
    // Resetting first means Pending and History describe only this command. Typed text is followed
    // by Return to accept the input box; a null text presses Escape to cancel it.
    ScriptedUser::Reset();
    if (text)
      ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, text), user::Key(VK_RETURN));
    else
      ScriptedUser::Queue(user::Key(VK_ESCAPE));
    ASSERT_TRUE(target->ExecuteCommandf("%s", command));
    // Zero pending actions shows that the command consumed every queued action.
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
  }

  ROrbWorkspaceFolder* mWorkspace = nullptr;
  ROrbFile* mFile = nullptr;
};

TEST_F(UtilityTest, FlushDataReleasesCachedData) {
  ROrbLipsyncCurve* curve = NewItem<ROrbLipsyncCurve>(mFile, "Mouth");
  const char* sync = "Echo curve\n24.0 100\nBump 2\n0 50 0\n10 100 0\n";
  ASSERT_TRUE(curve->OrbLipsyncImport(sync, uint32_t(strlen(sync)), "/x/Mouth.sync"));
  curve->OrbObjClearModified();
  ASSERT_NE(curve->OrbObjGetData(true), nullptr);
  // Two OK answers are queued: one for this run's box and one for the box of the second run below,
  // which queues nothing of its own.
  ScriptedUser::Queue(user::Answer(IDOK), user::Answer(IDOK));
  ASSERT_TRUE(mWorkspace->ExecuteCommandf("FlushData"));
  const auto& boxes = ScriptedUser::History();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Flush Data");
  ASSERT_EQ(boxes[0].text.find("Flushed: "), 0u);
  // The text after "Flushed: " (9 characters) parses as the released byte count, which must be
  // positive because the curve's data was cached.
  EXPECT_GT(std::stoul(boxes[0].text.substr(9)), 0u);
  EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - 6), " bytes");
  EXPECT_EQ(curve->OrbObjGetData(true), nullptr);
  EXPECT_FALSE(WIN_ProgressBox(false, true));
  // Nothing left to release.
  ASSERT_TRUE(mWorkspace->ExecuteCommandf("FlushData"));
  // With the cache already released, the second run reports zero bytes.
  EXPECT_EQ(ScriptedUser::History().back().text, "Flushed: 0 bytes");
}

TEST_F(UtilityTest, TempFileCommandScalesBlueprints) {
  ROrbBlueprint* first = NewItem<ROrbBlueprint>(mFile, "Tobel");
  ROrbScripts* scripts = NewItem<ROrbScripts>(mFile, "TobelScripts");
  ROrbBlueprint* second = NewItem<ROrbBlueprint>(mFile, "Mek");
  struct Case {
    const char* typed;  // null: cancelled
    float expected;
  };
  // Cases run in order on the same blueprints, so the cancelled case expects the 2.5 left by the
  // first; "1e1" shows that exponent notation is read as 10.
  for (const Case& c : {Case{"2.5", 2.5f}, Case{nullptr, 2.5f}, Case{"1e1", 10.0f}}) {
    SCOPED_TRACE(c.typed ? c.typed : "cancel");
    RunTyping(mFile, "TempFileCommand", c.typed);
    EXPECT_EQ(Attrs(first)->AttrTableGetFloatNamed("OriginScale", 0, -1.0f), c.expected);
    EXPECT_EQ(Attrs(second)->AttrTableGetFloatNamed("OriginScale", 0, -1.0f), c.expected);
    // A zero from AttrTableFind shows that no OriginScale entry was added to the scripts group:
    // only blueprints are scaled.
    EXPECT_EQ(Attrs(scripts)->AttrTableFind("OriginScale", 0), 0u);
  }
  EXPECT_EQ(ScriptedUser::History().size(), 0u);
}

// A typed scale at the edges of what a float holds: one past them is named in a box
// and no blueprint changes.
TEST_F(UtilityTest, TempFileCommandNamesAScaleNoFloatHolds) {
  ROrbBlueprint* blueprint = NewItem<ROrbBlueprint>(mFile, "Tobel");
  struct Case {
    const char* typed;
    float expected;       // the scale afterwards
    const char* message;  // the box shown, or null for none
  } cases[] = {
      {"2.5", 2.5f, nullptr},
      // An answer that is no number changes no blueprint's scale (once it set 0 on each).
      {"x", 2.5f, "The scale x is not a number; no scale is changed."},
      {"1e39", 2.5f, "The scale 1e39 is outside the range -3.40282e+38 to 3.40282e+38; no scale is changed."},
      {"3.4028234e38", 3.4028234e38f, nullptr},
      {"-3.5e38", 3.4028234e38f,
       "The scale -3.5e38 is outside the range -3.40282e+38 to 3.40282e+38; no scale is changed."},
      {"-3.4028234e38", -3.4028234e38f, nullptr},
      {"nan", -3.4028234e38f, "The scale nan is not a number; no scale is changed."},
      {"1.5e-45", 1.4e-45f, nullptr},
      {"1e-46", 1.4e-45f,
       "The scale 1e-46 is too close to 0: a number other than 0 must be at least 1.4013e-45 away from it; no scale "
       "is changed."},
  };
  // Cases run in order, and a refused scale leaves the previous value, so each refused row expects
  // the value of the row before it. For example, "1.5e-45" rounds to the smallest positive float,
  // written 1.4e-45f, while 1e-46 lies below half of that, so as a float it would round to 0, and
  // it is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedUser::Reset();
    ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, c.typed), user::Key(VK_RETURN));
    // Only a refused scale shows a message box, and that box needs an OK answer; accepted scales
    // queue none.
    if (c.message) ScriptedUser::Queue(user::Answer(IDOK));
    ASSERT_TRUE(mFile->ExecuteCommandf("TempFileCommand"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(Attrs(blueprint)->AttrTableGetFloatNamed("OriginScale", 0, -1.0f), c.expected);
    std::vector<std::string> boxes;
    // History also records the input box under another kind, so only message boxes are compared.
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(box.caption + ": " + box.text);
    EXPECT_EQ(boxes, c.message ? std::vector<std::string>{std::string("Scale: ") + c.message}
                               : std::vector<std::string>{});
  }
}

// On a file with no frame counts the total is 0; after that, three curves with FrameCount 30, 45
// and 10 must sum to 85.
TEST_F(UtilityTest, TotalFrameCountSums) {
  ScriptedUser::Queue(user::Answer(IDOK));
  ASSERT_TRUE(mFile->ExecuteCommandf("TotalFrameCount"));
  EXPECT_EQ(ScriptedUser::History().back().caption, "Total Frame Count");
  EXPECT_EQ(ScriptedUser::History().back().text, "0 frames");
  for (const auto& [name, frames] : std::vector<std::pair<const char*, int>>{{"Walk", 30}, {"Run", 45}, {"Jump", 10}})
    Attrs(NewItem<ROrbLipsyncCurve>(mFile, name))->AttrTableSetIntNamed("FrameCount", 0, frames);
  // The scripts group carries no FrameCount, and the expected total stays 85.
  NewItem<ROrbScripts>(mFile, "NoFrames");
  ScriptedUser::Queue(user::Answer(IDOK));
  ASSERT_TRUE(mFile->ExecuteCommandf("TotalFrameCount"));
  EXPECT_EQ(ScriptedUser::History().back().text, "85 frames");
}

// Each blueprint below the target gets one line: YES when an agent is reachable directly through
// Agent, or through its Scripts groups and their ChildScripts down to a DefaultAgent.
TEST_F(UtilityTest, AgentStatusReportsEachBlueprint) {
  ROrbAgent* agent = NewItem<ROrbAgent>(mFile, "TobelAgent");
  NewItem<ROrbBlueprint>(mFile, "Bare");
  ROrbBlueprint* own = NewItem<ROrbBlueprint>(mFile, "Own");
  Attrs(own)->AttrTableSetObjectNamed("Agent", 0, agent);
  // Deep: its only agent is the default of a child group of its second group.
  ROrbBlueprint* deep = NewItem<ROrbBlueprint>(mFile, "Deep");
  ROrbScripts* first = NewItem<ROrbScripts>(mFile, "First");
  ROrbScripts* second = NewItem<ROrbScripts>(mFile, "Second");
  ROrbScripts* child = NewItem<ROrbScripts>(mFile, "Child");
  Attrs(deep)->AttrTableSetObjectNamed("Scripts", 0, first);
  Attrs(deep)->AttrTableSetObjectNamed("Scripts", 1, second);
  Attrs(second)->AttrTableSetObjectNamed("ChildScripts", 0, child);
  Attrs(child)->AttrTableSetObjectNamed("DefaultAgent", 0, agent);
  // Looped: two groups that refer to each other, and no agent.
  ROrbFolder* sub = NewItem<ROrbFolder>(mWorkspace, "Sub");
  ROrbFile* other = NewItem<ROrbFile>(sub, "Other.orb");
  ROrbBlueprint* looped = NewItem<ROrbBlueprint>(other, "Looped");
  ROrbScripts* a = NewItem<ROrbScripts>(other, "A");
  ROrbScripts* b = NewItem<ROrbScripts>(other, "B");
  Attrs(looped)->AttrTableSetObjectNamed("Scripts", 0, a);
  Attrs(a)->AttrTableSetObjectNamed("ChildScripts", 0, b);
  // A and B refer to each other, so the search must stop on the loop; Looped has no agent and
  // reports NO.
  Attrs(b)->AttrTableSetObjectNamed("ChildScripts", 0, a);
  NewItem<ROrbFolder>(mWorkspace, "Empty");

  struct Case {
    RObject* target;
    std::vector<std::string> lines;
  };
  // The workspace lists blueprints from every file, including Sub/Other.orb, in creation order;
  // the Sub folder lists only Looped; the Empty folder gives just the header and Done.
  const Case cases[] = {
      {mWorkspace,
       {"Agentization status:", "  NO   Bare", "  YES  Own", "  YES  Deep", "  NO   Looped", "Done"}},
      {sub, {"Agentization status:", "  NO   Looped", "Done"}},
      {mWorkspace->OrbItemFindChildNamed(COrbRefString("Empty"), false), {"Agentization status:", "Done"}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // This guards the by-name lookup of Empty, which yields null if the folder is not found.
    ASSERT_NE(c.target, nullptr);
    ASSERT_TRUE(c.target->ExecuteCommandf("AgentStatus"));
    std::vector<std::string> lines;
    // Everything up to and including the first space of each log line is dropped, so only the
    // message text is compared.
    for (const std::string& line : log.lines) lines.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(lines, c.lines);
  }
}

// An agent whose text compiles without a "Default" action plays nothing in agent
// mode: the report says so under its blueprint. One with "Default", or without a
// text (which makes no run-time agent), gets no such line.
TEST_F(UtilityTest, AgentStatusSaysWhichAgentsHaveNoDefault) {
  const struct {
    const char* name;
    const char* text;  // null: none
  } agents[] = {
      {"Walker", "channels { a; } action Default set a script \"walk\";"},
      {"Idler", "channels { a; } inputs { m = x, y; } action Go set a script \"walk\";"},
      {"Blank", nullptr},
  };
  // Walker has a Default action, Idler has only Go and so gets the extra line, and Blank has no
  // text, so it gets no such line.
  for (const auto& a : agents) {
    ROrbAgent* agent = NewItem<ROrbAgent>(mFile, (std::string(a.name) + "Brain").c_str());
    // The import must succeed; otherwise the agent's text would not be set and the report would
    // not cover the intended case.
    if (a.text) ASSERT_TRUE(agent->OrbAgentImportText(a.text, uint32_t(strlen(a.text)), a.name));
    Attrs(NewItem<ROrbBlueprint>(mFile, a.name))->AttrTableSetObjectNamed("Agent", 0, agent);
  }
  LogCapture log;
  ASSERT_TRUE(mWorkspace->ExecuteCommandf("AgentStatus"));
  std::vector<std::string> lines;
  for (const std::string& line : log.lines) lines.push_back(line.substr(line.find(' ') + 1));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Agentization status:", "  YES  Walker", "  YES  Idler",
                       "       its agent IdlerBrain has no \"Default\" action: in agent mode it plays nothing",
                       "  YES  Blank", "Done"}));
}

TEST_F(UtilityTest, TempRegexMatchLogsMatches) {
  for (const char* name : {"Walk", "Walk_COPY", "RunWalk", "walk2"}) NewItem<ROrbScripts>(mFile, name);
  LogCapture log;
  // Matching is anchored and case sensitive, so RunWalk and walk2 are not listed; the count line
  // follows the matches.
  RunTyping(mFile, "TempRegexMatch", "Walk*");
  std::vector<std::string> lines;
  for (const std::string& line : log.lines) lines.push_back(line.substr(line.find(' ') + 1));
  EXPECT_EQ(lines, (std::vector<std::string>{"REGEX: Match \"Walk\"", "REGEX: Match \"Walk_COPY\"", "2 matches for Walk*"}));
  log.Clear();
  RunTyping(mFile, "TempRegexMatch", nullptr);
  // Cancelling the input box logs nothing at all, not even a count of zero.
  EXPECT_TRUE(log.lines.empty());
}

// WildcardCompare returns zero on a match, as strcmp does, hence the negation. Patterns take
// regular-expression syntax (groups, alternation, classes, +), and "*" does not match the empty
// name.
TEST(WildcardCompare, MatchesWholeNames) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"Walk*", "Walk", true},       {"Walk*", "Walk_COPY", true}, {"Walk*", "RunWalk", false},
      {"Walk?", "Walk1", true},      {"Walk?", "Walk", false},     {"Walk?", "Walk12", false},
      {"walk*", "Walk", false},      {"*", "", false},             {"Walk(01|02)", "Walk02", true},
      {"Walk(01|02)", "Walk03", false}, {"[A-C]*", "Bob", true},   {"Wa+lk", "Waaalk", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(!WildcardCompare(c.pattern, c.text), c.matches);
  }
  // A pattern compiles once for a run of names; a new one replaces it.
  const uint32_t before = WildcardGetCompileCount();
  for (const char* name : {"Jump01", "Jump02", "Run"}) WildcardCompare("Jump*", name);
  // Three calls with the same pattern compile it only once; the different pattern "Run" then
  // compiles again.
  EXPECT_EQ(WildcardGetCompileCount(), before + 1);
  EXPECT_FALSE(WildcardCompare("Run", "Run"));
  EXPECT_EQ(WildcardGetCompileCount(), before + 2);
}

// Malformed patterns (unclosed group or class) and patterns refused as too long or past the state
// limit log one "Invalid pattern" warning naming their first 20 characters, and after that they
// differ from every name. Forty alternations and 300 plain characters still compile.
TEST(WildcardCompare, HostilePatternsMatchNothing) {
  std::string alternations;
  for (int i = 0; i < 40; ++i) alternations += "(a|b)";
  std::string states = "(a|b)*a";
  for (int i = 0; i < 12; ++i) states += "(a|b)";
  struct Case {
    const char* name;
    std::string pattern;
    bool refused;  // else it compiles and matches what it says
  };
  const Case cases[] = {
      {"open group", "(", true},
      {"open class", "[", true},
      {"40 alternations", alternations, false},
      {"10,000 characters", std::string(10000, 'x'), true},
      {"past the state limit", states, true},
      {"long and plain", std::string(300, 'y') + "*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // "ab" matches none of these patterns, even those that compile: forty (a|b) groups need forty
    // letters, for example.
    const bool differs = WildcardCompare(c.pattern.c_str(), "ab");
    EXPECT_TRUE(differs);
    const bool warned = log.Text().find("Invalid pattern \"" + c.pattern.substr(0, 20)) != std::string::npos;
    EXPECT_EQ(warned, c.refused) << log.Text().substr(0, 300);
    // The same pattern again: refused once, silently after.
    log.Clear();
    EXPECT_TRUE(WildcardCompare(c.pattern.c_str(), "ab"));
    EXPECT_TRUE(log.lines.empty());
  }
  // The substring is forty 'a's, one letter for each (a|b) group, so the compiled pattern matches.
  EXPECT_FALSE(WildcardCompare(alternations.c_str(), std::string(80, 'a').substr(0, 40).c_str()));
  // Three hundred y's followed by z fits the compiled pattern of 300 y's and a trailing star.
  EXPECT_FALSE(WildcardCompare((std::string(300, 'y') + "*").c_str(), (std::string(300, 'y') + "z").c_str()));
  EXPECT_FALSE(WildcardCompare("Walk*", "Walk"));  // a good pattern still works after the bad ones
}

}  // namespace
}  // namespace TRV
