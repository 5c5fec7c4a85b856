// "AgentExtract" as a person runs it: the texts it writes from script groups (and
// animation-table classes), and the boxes on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/tests/LogCapture.h"
#include "Core/tests/PeakMemory.h"
#include "Editor/AnimTable.h"
#include "Ent/OrbAgentScript.h"
#include "Ent/OrbScripts.h"
#include "Orb/AttrTable.h"
#include "win32/Display.h"
#include "win32/TestDriver.h"

namespace TRV {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// The default slot rows in the order Golden writes them under "Remapped Slots": 69 names, so the
// last, BaseBreatheStanding, is row 68, as LogsItemsAndRows expects in the log, and the
// animation-table fuzz checks that a merge never drops below 69 rows.
const char* const kRemapNames[] = {
    "SlotAimDn",
    "SlotAimUp",
    "SlotClimb",
    "SlotCrouchAimDn",
    "SlotCrouchAimUp",
    "SlotCrouchIdle",
    "SlotCrouchMove",
    "SlotDeath",
    "SlotDeathBigHit",
    "SlotDeathDecap",
    "SlotDeathSuicide",
    "SlotDeathRiddled",
    "SlotDeathProne",
    "SlotDeathFalling",
    "SlotDeathLanded",
    "SlotDodgeBack",
    "SlotDodgeFrwd",
    "SlotDodgeLeft",
    "SlotDodgeRght",
    "SlotFall",
    "SlotFallCrouch",
    "SlotFallProne",
    "SlotFlipBack",
    "SlotFlipFrwd",
    "SlotFly",
    "SlotIdleChat",
    "SlotIdleSwim",
    "SlotIdleWait",
    "SlotJump",
    "SlotJumpBack",
    "SlotJumpFrwd",
    "SlotJumpLeft",
    "SlotJumpRght",
    "SlotLandCrouching",
    "SlotLandProne",
    "SlotLandStanding",
    "SlotLandHardCrouching",
    "SlotLandHardProne",
    "SlotLandHardStanding",
    "SlotMantle",
    "SlotMeleeAttack",
    "SlotProneIdle",
    "SlotProneMove",
    "SlotProneStill",
    "SlotRangedAttack",
    "SlotRunBack",
    "SlotRunFrwd",
    "SlotRunLeft",
    "SlotRunRght",
    "SlotRunBackSlow",
    "SlotRunFrwdSlow",
    "SlotRunLeftSlow",
    "SlotRunRghtSlow",
    "SlotStillCrouching",
    "SlotStillProne",
    "SlotStillStanding",
    "SlotSwim",
    "SlotTaunt",
    "SlotThrust",
    "SlotTurn",
    "SlotTurnCrouching",
    "SlotTurnProne",
    "SlotVictory",
    "SlotWalkFrwd",
    "SlotWalkFrwdSlow",
    "SlotWave",
    "BaseBreatheProne",
    "BaseBreatheCrouching",
    "BaseBreatheStanding"};

// Closes the comment that Golden opens with the agent's name, declares the AnimMain channel and
// the Health and WeaponType inputs, then opens the "Base Names" comment. The two-letter codes are
// the extensions script names carry after a dot, so "Jump.SS" becomes the WeaponType = None
// branch.
const char* const kHeaderTail =
    "*/\n\nchannels\n{\n\tAnimMain;\n}\n\ninputs\n{\n\tHealth = Normal, Hurt;\n"
    "\tWeaponType = None \"SS\", Small \"SM\", Large \"LG\", Shoulder \"SH\", FlameThrower \"FT\";\n}\n\n"
    "/*\n\tBase Names\n*/\n";

// One base-name action around its lines (script, rate and blend lines).
std::string Action(const std::string& name, const std::string& lines) {
  // Each base action forces AnimMain and closes with "keepset 1 1;". The caller's lines bring
  // their own leading tab and newline, so an empty `lines` gives an action with only the keepset
  // line.
  return "action " + name + "\n{ force AnimMain {\n" + lines + "\tkeepset 1 1;\n} }\n";
}

// The whole text: `remaps` replaces the line of a default row ("" leaves it out),
// `added` follows the default rows. Lines end in CR LF.
std::string Golden(const std::string& agent, const std::string& base, const std::string& actual,
                   const std::map<std::string, std::string>& remaps = {}, const std::string& added = "") {
  // The sections always come in this order: header comment, base actions, actual slots, remapped
  // slots, `added`, then the closing Default action. A case only supplies what differs from the
  // empty agent.
  std::string text = "/*\n\t" + agent + "\n" + kHeaderTail + base + "\n/*\n\tActual Slots\n*/\n" + actual +
                     "\n/*\n\tRemapped Slots\n*/\n";
  // Each default row is written as "action Name {}" unless `remaps` names it. A non-empty value
  // replaces the line, as in {"SlotWave", "action SlotWave { call Wave; }"}, and an empty value
  // drops the row entirely.
  for (const char* name : kRemapNames) {
    const auto found = remaps.find(name);
    if (found == remaps.end())
      text += std::string("action ") + name + " {}\n";
    else if (!found->second.empty())
      text += found->second + "\n";
  }
  // `added` sits after the 69 rows and before the Default section, which is where rows a table
  // brings beyond the defaults (SlotDance in the "table" case) appear.
  text += added + "\n/*\n\tDefault\n*/\naction Default {}\n";
  // Every "\n" becomes "\r\n", so the golden text compares byte for byte with the written file.
  // For example, "action X {}\n" becomes "action X {}\r\n".
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// Binary mode keeps the CR bytes, so the comparison with Golden sees exactly what the command
// wrote.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A script of the group; "Name|AnimBaseName=Run|AnimSlotName=Move" sets attributes.
void AddScript(ROrbScripts* group, const std::string& entry) {
  std::vector<std::string> parts;
  std::stringstream in(entry);
  for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
  auto* script = group->OrbScriptsGetData()->ScriptsAppend(parts[0].c_str());
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    script->EntScriptGetAttributes()->AttrTableSetStringNamed(parts[i].substr(0, eq).c_str(), 0,
                                                              parts[i].substr(eq + 1).c_str());
  }
}

// The opening of an animation-table class up to its defaultproperties brace. Cases append their
// AnimList and slot lines and the closing "}".
const char* const kTableHead = "class TobelAnims extends AnimTable abstract;\ndefaultproperties\n{\n";

// Each test works in a fresh folder under /tmp and starts and ends with an empty scripted user, so
// answers queued by one test never reach another. Groups made by NewGroup are deleted at teardown.
class AgentExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    // mkdtemp rewrites the XXXXXX in place, so `pattern` then holds the folder it made.
    char pattern[] = "/tmp/agentextractXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    ScriptedUser::Reset();
    for (ROrbScripts* group : mGroups) delete group;
    DISK_DeleteFolder(mDir.c_str());
  }
  // The modified flag is cleared after the scripts are added. A later OrbItemGetModified() that is
  // still false therefore shows that running the command left the group untouched.
  ROrbScripts* NewGroup(const char* name, const std::vector<std::string>& scripts) {
    auto* group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbItemSetName(COrbRefString(name));
    group->OrbObjInitAttributes();
    for (const std::string& entry : scripts) AddScript(group, entry);
    group->OrbObjClearModified();
    mGroups.push_back(group);
    return group;
  }
  std::string PathOf(const char* name) const { return mDir + "/" + name; }
  // Runs the command answering No to the table (or Yes with `table` written to a
  // file), saving to out.tal and confirming the message, which tells how many
  // actions were left out; returns what was written.
  std::string Extract(ROrbScripts* group, const std::string& table = "", size_t leftOut = 0) {
    // Removing the previous output means ReadFile can only see what this run wrote.
    std::remove(PathOf("out.tal").c_str());
    ScriptedUser::Reset();
    // The answers are consumed in the order the boxes appear: the table question first, then,
    // after Yes, the open-file box for the table.
    if (table.empty()) {
      ScriptedUser::Queue(user::Answer(IDNO));
    } else {
      std::ofstream(PathOf("table.uc"), std::ios::binary) << table;
      ScriptedUser::Queue(user::Answer(IDYES), user::OpenFile(PathOf("table.uc")));
    }
    ScriptedUser::Queue(user::SaveFile(PathOf("out.tal")));
    // With actions left out, the final message box is captured as a PNG in the build's screenshots
    // folder before it is answered.
    if (leftOut > 0) {
      // The box that says so, for a person to look at in the build folder.
      ScriptedUser::Queue(user::Do([](HWND box) {
        const std::string folder = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
        mkdir(folder.c_str(), 0755);
        EXPECT_TRUE(win32::WriteWindowPng(box, folder + "/AgentExtractLeftOut.png"));
      }));
    }
    ScriptedUser::Queue(user::Answer(IDOK));
    // Pending() of 0 shows that every queued answer was used, so each expected box appeared. The
    // last box's text carries the count; with leftOut 2 it begins "Export complete, but 2
    // action(s) were left out".
    EXPECT_TRUE(group->ExecuteCommandf("AgentExtract"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(ScriptedUser::History().back().text,
              leftOut == 0 ? std::string("Export complete")
                           : "Export complete, but " + std::to_string(leftOut) +
                                 " action(s) were left out: their names cannot stand in the agent's text.\nThe log "
                                 "names them.");
    return ReadFile(PathOf("out.tal"));
  }

  std::string mDir;
  std::vector<ROrbScripts*> mGroups;
};

TEST_F(AgentExtractTest, WritesTheAgentOfTheGroup) {
  const std::string blend = "\tblend 0.200;\n";
  struct Case {
    const char* name;
    const char* group;
    std::vector<std::string> scripts;
    std::string table;  // "" answers No to the table question
    std::string expected;
    std::vector<std::string> warnings = {};  // each in a warning line of the log
    size_t leftOut = 0;                        // actions the last box says were left out
  };
  // A base action named Default: the empty closing one would be a second of its name.
  std::string ownDefault = Golden("TobelAgent", Action("Default", "\tscript \"Default\";\n" + blend), "");
  ownDefault.erase(ownDefault.rfind("action Default {}\r\n"));
  // "Walk01" and "Walk02" share slot Walk, which picks among them in a random block with chance 1
  // each. A single version such as Wave01 becomes a plain call, and the matching default row
  // SlotWave is remapped to call it.
  const Case cases[] = {
      {"a base action named Default", "TobelScripts", {"Default"}, "", ownDefault,
       {"an action before it is named \"Default\""}, 1},
      {"versions of a slot", "TobelScripts", {"Walk01", "Walk02"}, "",
       Golden("TobelAgent",
              Action("Walk01", "\tscript \"Walk01\";\n" + blend) + Action("Walk02", "\tscript \"Walk02\";\n" + blend),
              "action Walk\n{\n\trandom\n\t{\n\t\tchance 1 { call Walk01; }\n\t\tchance 1 { call Walk02; }\n\t}\n}\n")},
      {"one version", "TobelScripts", {"Wave01"}, "",
       Golden("TobelAgent", Action("Wave01", "\tscript \"Wave01\";\n" + blend), "action Wave\n{\n\tcall Wave01;\n}\n",
              {{"SlotWave", "action SlotWave { call Wave; }"}})},
      {"no version, no slot", "TobelScripts", {"Wave"}, "",
       Golden("TobelAgent", Action("Wave", "\tscript \"Wave\";\n" + blend), "")},
      {"weapon variants", "TobelScripts", {"Jump", "Jump.SS", "Jump.SM"}, "",
       Golden("TobelAgent",
              Action("Jump",
                     "\tif (WeaponType = None) script \"Jump_SS\";\n\telse if (WeaponType = Small) script "
                     "\"Jump_SM\";\n\telse script \"Jump\";\n" +
                         blend),
              "")},
      {"hurt and plain chains", "TobelScripts", {"Fall.Hurt.FT", "Fall.LG", "Fall.Hurt.SM", "Fall"}, "",
       Golden("TobelAgent",
              Action("Fall",
                     "\tif ((Health = Hurt) and (WeaponType = Small)) script \"Fall_Hurt_SM\";\n"
                     "\telse if ((Health = Hurt) and (WeaponType = FLameThrower)) script \"Fall_Hurt_FT\";\n"
                     "\tif (WeaponType = Large) script \"Fall_LG\";\n\telse script \"Fall\";\n" +
                         blend),
              "")},
      {"every weapon", "TobelScripts",
       {"Dive", "Dive.SS", "Dive.SM", "Dive.LG", "Dive.SH", "Dive.FT", "Dive.Hurt.SS", "Dive.Hurt.SM",
        "Dive.Hurt.LG", "Dive.Hurt.SH", "Dive.Hurt.FT"},
       "",
       Golden("TobelAgent",
              Action("Dive",
                     "\tif (Health = Hurt) script str(\"Dive_Hurt_\", WeaponType);\n"
                     "\telse script str(\"Dive_\", WeaponType);\n" +
                         blend),
              "")},
      {"alert and unknown extensions", "TobelScripts", {"Duck.Alert.SM", "Duck.XX", "Duck.Sad.SM"}, "",
       Golden("TobelAgent", Action("Duck", blend), "")},
      {"names from attributes", "TobelScripts",
       {"Zed|AnimBaseName=Run|AnimSlotName=Move|AnimWeaponExt=SM", "Run01", "Yak|AnimBaseName=run|AnimSlotName=X"},
       "",
       // Run01's slot Run is the name of a base action: a second action Run could
       // never be reached by its name, and is left out.
       Golden("TobelAgent",
              Action("Run", "\tif (WeaponType = Small) script \"Run_SM\";\n\telse script \"Run\";\n" + blend) +
                  Action("Run01", "\tscript \"Run01\";\n" + blend),
              "action Move\n{\n\tcall Run;\n}\n"),
       {"slot name \"Run\" is the name of a base action"}, 1},
      {"empty group", "Scripts", {}, "", Golden("ScriptsAgent", "", "")},
      {"table", "TobelScripts",
       {"Walk01", "Wave01"},
       std::string(kTableHead) +
           "AnimList(0)=(Slot='Stroll',Name='WALK01',Rate=1.5,TweenTime=0.0,Odds=1.0,TimeMin=0.0,TimeMax=0.0,"
           "DeltaV=(X=0.0,Y=0.0,Z=0.0),GameType=GT_Any,Disabled=0)\n"
           "AnimList(1)=(Slot='Mock',Name='Taunt01',Rate=1.0,TweenTime=0.1,Odds=1.0,TimeMin=0.0,TimeMax=0.0,"
           "DeltaV=(X=0.0,Y=0.0,Z=0.0),GameType=GT_Any,Disabled=0)\n"
           "SlotTaunt='Mock'\nSlotDance='Stroll'\nSlotWave=''\n}\n",
       Golden("TobelAgent",
              Action("WALK01", "\tscript \"WALK01\";\n\trate 1.500;\n") + Action("Wave01", "\tscript \"Wave01\";\n" + blend) +
                  Action("Taunt01", "\tblend 0.100;\n"),
              "action Stroll\n{\n\tcall WALK01;\n}\naction Wave\n{\n\tcall Wave01;\n}\naction Mock\n{\n\tcall Taunt01;\n}\n",
              {{"SlotTaunt", "action SlotTaunt { call Mock; }"}}, "action SlotDance { call Stroll; }\n")},
      // Names that cannot stand in the text are left out, each with a warning.
      {"a quote and a backslash", "TobelScripts", {"Wa\"ve01", "Ru\\n01", "Hop01"}, "",
       Golden("TobelAgent", Action("Hop01", "\tscript \"Hop01\";\n" + blend), "action Hop\n{\n\tcall Hop01;\n}\n"),
       {"base name \"Wa\"ve01\"", "base name \"Ru\\n01\""}, 2},
      {"a dot, a keyword, no slot", "TobelScripts",
       {"A.B.C.D", "Test-Walk01", "Nix|AnimBaseName=Idle", "Random01"}, "",
       Golden("TobelAgent",
              Action("Walk01", "\tscript \"Walk01\";\n" + blend) + Action("Idle", "\tscript \"Idle\";\n" + blend) +
                  Action("Random01", "\tscript \"Random01\";\n" + blend),
              ""),
       {"base name \"A.B\"", "slot name \"Test\"", "slot name \"\"", "slot name \"Random\""}, 4},
      {"a keyword redirect", "TobelScripts", {}, std::string(kTableHead) + "Test='Walk'\nSlotWave=''\n}\n",
       Golden("TobelAgent", "", ""), {"remapped slot \"Test\""}, 1},
      {"a comment end in the object name", "Bad*/Scripts", {}, "", Golden("Bad* /Agent", "", ""), {"\"Bad*/Scripts\""}},
  };
  // Each case gets its own group, log capture and run. Its warnings are looked for only among
  // lines that begin with "[Warning]".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROrbScripts* group = NewGroup(c.group, c.scripts);
    LogCapture log;
    const std::string written = Extract(group, c.table, c.leftOut);
    EXPECT_EQ(written, c.expected);
    std::string warnings;
    for (const std::string& line : log.lines)
      if (line.find("[Warning]") == 0) warnings += line + "\n";
    for (const std::string& warning : c.warnings) EXPECT_NE(warnings.find(warning), std::string::npos) << warnings;
    // A case that expects no warnings must log none at all, not merely none of the listed ones.
    if (c.warnings.empty()) {
      EXPECT_EQ(warnings, "");
    }
    // The golden text is a text the agent object takes.
    COrbAgentScript compiled;
    // Compiling the golden text shows that every expected output is text the agent object accepts,
    // not merely text the extractor happens to produce.
    EXPECT_TRUE(compiled.Compile(c.expected.c_str(), c.name)) << log.Text();
    EXPECT_FALSE(group->OrbItemGetModified());
  }
}

// With no table, Walk01's item carries rate 1 and tween time 0.2, the same values as the "blend
// 0.200;" line of the golden actions. Row 68 is the last of the default rows.
TEST_F(AgentExtractTest, LogsItemsAndRows) {
  ROrbScripts* group = NewGroup("TobelScripts", {"Walk01"});
  LogCapture log;
  Extract(group);
  EXPECT_NE(log.Text().find("Anim 0: BaseName Walk01, SlotName Walk, Rate 1.000000, TweenTime 0.200000, Odds "
                            "1.000000, TimeMin 0.000000, TimeMax 0.000000, DeltaV(0.000000, 0.000000, 0.000000)"),
            std::string::npos)
      << log.Text();
  EXPECT_NE(log.Text().find("Slot 68: OrigName BaseBreatheStanding, UsedName IdleWaitBreathe01"), std::string::npos);
}

// Answering No to the table question shows exactly three boxes: the question, the save box, and
// the closing message.
TEST_F(AgentExtractTest, BoxesOnTheWay) {
  ROrbScripts* group = NewGroup("TobelScripts", {"Walk01"});
  Extract(group);
  const auto& boxes = ScriptedUser::History();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Agent Extractor");
  EXPECT_EQ(boxes[0].text,
            "For backward compatibility purposes, the agent extractor can import\nan UnrealScript animation table "
            "class and use its contents for selecting\nvarious initial rates and times in the agent.\n\nWould you "
            "like to import an animation table class?");
  EXPECT_EQ(boxes[1].kind, win32::ShownBox::Kind::SaveFile);
  EXPECT_EQ(boxes[1].caption, "Export Generated TAL File");
  EXPECT_EQ(boxes[1].fileName, "TobelAgent.tal");
  ASSERT_EQ(boxes[1].filters.size(), 1u);
  EXPECT_EQ(boxes[1].filters[0], std::make_pair(std::string("Torva Agent Language (*.tal)"), std::string("*.tal")));
  EXPECT_EQ(boxes[2].caption, "Agent Extractor");

  std::ofstream(PathOf("bad.uc"), std::ios::binary) << "class A extends B abstract;\n/* no */\n";
  // The "blocked" folder is never created, so saving into it must fail.
  const std::string blocked = PathOf("blocked/out.tal");
  struct Case {
    const char* name;
    std::vector<win32::UserAction> answers;
    std::vector<std::string> lastBox;  // caption and text of the last box; empty: the last box was a file box
  };
  std::vector<Case> cases;
  // A cancelled file box is the last box, with answer 0, and nothing is written.
  cases.push_back({"table box cancelled", {user::Answer(IDYES), user::Cancel()}, {}});
  cases.push_back({"unreadable table",
                   {user::Answer(IDYES), user::OpenFile(PathOf("missing.uc")), user::Answer(IDOK)},
                   {"Import Animation Table Class", "Unable to open file for import"}});
  // A table larger than any animation table is refused from its size alone, at
  // once and without taking the file into memory (the cases are measured below).
  for (uint64_t size : {ANIM_TABLE_MOST_BYTES + 1, uint64_t(1) << 30, uint64_t(1) << 31, (uint64_t(4) << 30) - 2}) {
    const std::string huge = PathOf(("huge" + std::to_string(size) + ".uc").c_str());
    std::ofstream(huge, std::ios::binary) << "class A extends B abstract;\n";
    // truncate() extends the file with holes, so these sizes take little disk space. Past the
    // header line the file reads as NUL bytes.
    EXPECT_EQ(truncate(huge.c_str(), off_t(size)), 0);
    cases.push_back({"table too large",
                     {user::Answer(IDYES), user::OpenFile(huge), user::Answer(IDOK)},
                     {"Import Animation Table Class", "Unable to open file for import:\nthe file holds " +
                                                          std::to_string(size) + " bytes, more than the " +
                                                          std::to_string(ANIM_TABLE_MOST_BYTES) +
                                                          " bytes that can be read"}});
  }
  // The table opened: the box names its line, not a file that did not open.
  cases.push_back({"table with a syntax error",
                   {user::Answer(IDYES), user::OpenFile(PathOf("bad.uc")), user::Answer(IDOK)},
                   {"Import Animation Table Class", "Unable to process animation table class\n" + PathOf("bad.uc") +
                                                        "(2) : syntax error(2) : Found \"(eoi)\""}});
  cases.push_back({"save box cancelled", {user::Answer(IDNO), user::Cancel()}, {}});
  cases.push_back({"folder missing",
                   {user::Answer(IDNO), user::SaveFile(blocked), user::Answer(IDOK)},
                   {"Export Generated TAL File",
                    "Unable to open file for export: the folder " + PathOf("blocked") + " does not exist"}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser::Reset();
    std::remove(PathOf("out.tal").c_str());
    for (win32::UserAction& answer : c.answers) ScriptedUser::Queue(answer);
    LogCapture log;
    // Memory growth below 100 MiB while even a 4 GiB table is refused shows the refusal comes from
    // the size alone, without reading the file into memory.
    trvtest::PeakMemory memory;
    ASSERT_TRUE(group->ExecuteCommandf("AgentExtract"));
    EXPECT_LT(memory.GrowthBytes(), uint64_t(100) << 20);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    const win32::ShownBox& last = ScriptedUser::History().back();
    // When the first answer was Yes, the second box must be the open box for a .uc table, whatever
    // happens after it.
    if (ScriptedUser::History()[0].answer == IDYES) {
      // Yes to the table question asks for the table's file.
      const win32::ShownBox& open = ScriptedUser::History()[1];
      EXPECT_EQ(open.kind, win32::ShownBox::Kind::OpenFile);
      EXPECT_EQ(open.caption, "Import Animation Table Class");
      ASSERT_EQ(open.filters.size(), 1u);
      EXPECT_EQ(open.filters[0], std::make_pair(std::string("UnrealScript Animation Table Class (*.uc)"),
                                                std::string("*.uc")));
    }
    // An empty lastBox means the case ended on a cancelled file box, so the last box is not a
    // message box and its answer is 0.
    if (c.lastBox.empty()) {
      EXPECT_NE(last.kind, win32::ShownBox::Kind::MessageBox);
      EXPECT_EQ(last.answer, 0);
    } else {
      EXPECT_EQ(last.caption, c.lastBox[0]);
      EXPECT_EQ(last.text, c.lastBox[1]);
    }
    // No case may leave a file behind, neither out.tal nor anything inside the missing folder.
    EXPECT_NE(access(PathOf("out.tal").c_str(), F_OK), 0);
    EXPECT_NE(access(blocked.c_str(), F_OK), 0);
  }
}

// A rate of 1e999 overflows a float and is refused while the table is imported. Walk1 through
// Walk256 give slot Walk 256 versions in one random block, so the generated text fails to compile
// and is refused before saving.
TEST_F(AgentExtractTest, TextThatDoesNotCompileIsNotSaved) {
  // The table's rate does not fit a float: the import names it before any text
  // would read "rate inf;". And a slot of 256 versions passes the limit of one
  // random block.
  std::vector<std::string> versions;
  // Names end in digits with no leading zero, so all 256 share the slot Walk.
  for (int i = 1; i <= 256; ++i) versions.push_back("Walk" + std::to_string(i));
  struct Case {
    const char* name;
    std::vector<std::string> scripts;
    std::string table;
    const char* caption;  // of the last box
    std::string text;
  };
  // The table opened: the box says its line and why, not that it did not open.
  const Case cases[] = {
      {"rate out of range", {"Walk01"},
       std::string(kTableHead) +
           "AnimList(0)=(Slot='Walk',Name='Walk01',Rate=1e999,TweenTime=0.0,Odds=1.0,TimeMin=0.0,TimeMax=0.0,"
           "DeltaV=(X=0.0,Y=0.0,Z=0.0),GameType=GT_Any,Disabled=0)\n}\n",
       "Import Animation Table Class",
       "Unable to process animation table class\n" + PathOf("table.uc") +
           "(4) : the number 1e999 is outside the range of a float (-3.40282e+38 to 3.40282e+38, at least 1.4013e-45 "
           "away from 0)"},
      {"too many versions", versions, "", "Agent Extractor",
       "Unable to export; the generated TAL text does not compile (see the log)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROrbScripts* group = NewGroup("TobelScripts", c.scripts);
    ScriptedUser::Reset();
    if (c.table.empty()) {
      ScriptedUser::Queue(user::Answer(IDNO));
    } else {
      std::ofstream(PathOf("table.uc"), std::ios::binary) << c.table;
      ScriptedUser::Queue(user::Answer(IDYES), user::OpenFile(PathOf("table.uc")));
    }
    // Only the closing message box is answered after the table steps; no save answer is queued,
    // because no save box may appear.
    ScriptedUser::Queue(user::Answer(IDOK));
    LogCapture log;
    trvtest::PeakMemory memory;
    ASSERT_TRUE(group->ExecuteCommandf("AgentExtract"));
    EXPECT_LT(memory.GrowthBytes(), uint64_t(100) << 20);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    const win32::ShownBox& last = ScriptedUser::History().back();
    EXPECT_EQ(last.caption, c.caption);
    EXPECT_EQ(last.text, c.text);
    // The float-range message must appear in the log as well as in the box.
    if (!c.table.empty())
      EXPECT_NE(log.Text().find("the number 1e999 is outside the range of a float"), std::string::npos) << log.Text();
    // No save box appears in either case, so a text that failed never reaches the disk.
    for (const win32::ShownBox& box : ScriptedUser::History()) EXPECT_NE(box.kind, win32::ShownBox::Kind::SaveFile);
  }
}

// The command is registered on the scripts class under its own name, and no
// "AgentExtract_Disabled" partner command exists.
TEST_F(AgentExtractTest, RegisteredWithoutPartner) {
  RClass* scripts = ROrbScripts::StaticGetClass();
  EXPECT_NE(scripts->GetCommandNamed("AgentExtract"), nullptr);
  EXPECT_EQ(scripts->GetCommandNamed("AgentExtract_Disabled"), nullptr);
}

}  // namespace
}  // namespace TRV
