// Agent objects: the data block and its compile, run-time agents made from the
// object and what becomes of them when it goes, imported texts, the bulk export and
// the two report commands.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/File.h"
#include "Core/Mem.h"
#include "Core/tests/LogCapture.h"
#include "DamageSweep.h"
#include "EntTestSupport.h"
#include "Ent/OrbAgent.h"
#include "Ent/OrbEntAgent.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbFile.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace enttest {

// A blueprint stand-in: the dump reads only its attributes.
class RAgentTestBlueprint : public ROrbBlueprintBase {
  TRV_DECLARE_CLASS(RAgentTestBlueprint, ROrbObjectClass)

 public:
  const char* EntityFactoryGetName() override { return OrbItemGetName(); }
  REntEntity* EntityFactoryNew(const char*) override { return nullptr; }
};

TRV_IMPLEMENT_CLASS_RECORD(RAgentTestBlueprint, ROrbBlueprintBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RAgentTestBlueprint)
void RAgentTestBlueprint::StaticClassInit() { sClass->OrbObjClassSetTypeName("AgentTestBlueprint"); }

namespace {

ROrbAgent* NewAgent(ROrbTreeItem* parent, const char* name) {
  auto* agent = static_cast<ROrbAgent*>(ROrbAgent::StaticNew());
  if (parent) agent->OrbItemSetParent(parent);
  agent->OrbItemSetName(COrbRefString(name));
  return agent;
}

// Loads `block` as the agent's data block with "TextLength" `length`.
bool LoadBlock(ROrbAgent* agent, int32_t length, const std::string& block) {
  agent->OrbObjGetAttributes()->AttrTableSetIntNamed("TextLength", 0, length);
  IFileReadWrite* in = block.empty() ? MEM_CreateMemoryFile(nullptr, 0)
                                     : MEM_CreateMemoryFile(const_cast<char*>(block.data()), uint32_t(block.size()));
  const bool ok = agent->OrbAgentGetData()->OrbObjDataLoad(in, 1);
  in->FileClose();
  return ok;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* const kGood = "channels { c; } action Main set c script \"walk\";";

TEST(OrbAgentTest, ClassRecords) {
  ROrbObjectClass* agent = static_cast<ROrbObjectClass*>(RClass::StaticGetClassNamed("ROrbAgent"));
  ASSERT_NE(agent, nullptr);
  EXPECT_TRUE(agent->IsDerivedFrom(ROrbAgentBase::StaticGetClass()));
  EXPECT_STREQ(agent->OrbObjClassGetTypeName(), "OrbAgent");
  EXPECT_EQ(agent->OrbObjClassGetDataClass(), ROrbAgentData::StaticGetClass());
  EXPECT_EQ(ROrbAgentData::StaticGetClass()->OrbObjDataClassGetVersion(), 1u);
  EXPECT_FALSE(ROrbAgentData::StaticGetClass()->OrbObjDataClassGetFlushable());
}

TEST(OrbAgentTest, DataBlockLoads) {
  struct Case {
    const char* name;
    int32_t length;
    std::string block;
    bool ok;
    bool makesAgents;
    const char* logged;
  };
  const std::string good(kGood);
  const Case cases[] = {
      {"good", int32_t(good.size()), good, true, true, nullptr},
      // The block is the text: bytes after it would be lost by a save.
      {"good, more bytes after", 15 + 0, good, false, false, "data block refused: a text of 15 bytes in a block of"},
      {"empty", 0, "", true, false, nullptr},
      {"does not compile", 16, "channels { c; } ", true, false, "ROrbAgent::OrbObjDataLoad: Unable to process TAL text"},
      {"open comment", 18, "channels { c; } /*", true, false, "syntax error"},
      {"block too short", 40, "channels { c; }", false, false, "data block refused: a text of 40 bytes in a block of 15"},
      {"one byte short", int32_t(good.size()) + 1, good, false, false, "data block refused: a text of"},
      {"negative length", -1, good, false, false, "data block refused: a text of -1 bytes"},
      // The writer pads a text shorter than its length with NUL bytes: those are no damage.
      {"padded with NULs", int32_t(good.size()) + 3, good + std::string(3, '\0'), true, true, nullptr},
      // Any other NUL, or a 0xFF, is: the block is refused (and kept as it came for
      // the save), not compiled up to the byte.
      {"a NUL inside", int32_t(good.size()) + 1, std::string(kGood, 16) + '\0' + (kGood + 16), false, false,
       "ROrbAgent::OrbObjDataLoad: A(1) : syntax error(17) : Found a NUL byte, which no TAL text holds; the text is "
       "not used"},
      {"a 0xFF inside", int32_t(good.size()) + 2, "\n" + good.substr(0, 16) + "\xFF" + good.substr(16), false, false,
       "ROrbAgent::OrbObjDataLoad: A(2) : syntax error(17) : Found the byte 0xFF, which no TAL text holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROrbAgent* agent = NewAgent(nullptr, "A");
    LogCapture log;
    EXPECT_EQ(LoadBlock(agent, c.length, c.block), c.ok);
    if (c.logged) {
      EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
    TDatArray<COrbRefString> extras;
    IEntAgent* made = agent->OrbAgentCreateEntAgent(nullptr, extras);
    EXPECT_EQ(made != nullptr, c.makesAgents);
    if (made) made->EntAgentRelease();
    delete agent;
  }
}

TEST(OrbAgentTest, SaveWritesTextLengthBytes) {
  ROrbAgent* agent = NewAgent(nullptr, "A");
  ASSERT_TRUE(agent->OrbAgentImportText("channels { c; } action A return;", 32, "t"));
  agent->OrbObjGetAttributes()->AttrTableSetIntNamed("TextLength", 0, 15);
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  ASSERT_TRUE(agent->OrbAgentGetData()->OrbObjDataSave(out, nullptr));
  EXPECT_EQ(std::string(static_cast<const char*>(out->FileGetBuffer()), out->FileSize()), "channels { c; }");
  out->FileClose();
  EXPECT_FALSE(agent->OrbAgentGetData()->OrbObjDataSave(nullptr, nullptr));
  delete agent;
}

// What a TAL text of the sweep's shape declares, read apart from the compiler: its
// channels, inputs (with their values) and actions, in order and in lower case;
// and whether the compiler must refuse it: no channel or no action, a NUL or 0xFF
// byte, a comment without its end, two channels, inputs, values of one input or
// actions of one name (letter case aside), a channel, input, value or action named
// where none is declared (an action called, where none is declared before), a
// second transition block of one input, a "chance" of 0, or the chances of a
// "random" block past 255.
struct TalHeld {
  bool mustRefuse = false;
  std::vector<std::string> channels, inputs, actions;
  std::vector<size_t> values;  // of each input
};

TalHeld HeldTal(const std::string& text) {
  TalHeld held;
  for (const char c : text)
    if (c == '\0' || c == '\xFF') held.mustRefuse = true;
  std::vector<std::string> tokens;
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (text.compare(at, 2, "//") == 0) {
      at = std::min(text.find_first_of("\r\n", at), text.size());
    } else if (text.compare(at, 2, "/*") == 0) {
      const size_t end = text.find("*/", at + 2);
      if (end == std::string::npos) {
        held.mustRefuse = true;
        break;
      }
      at = end + 2;
    } else if (c == '"') {
      const size_t end = std::min(text.find('"', at + 1), text.size());
      tokens.push_back(text.substr(at, end + 1 - at));
      at = end + 1;
    } else if (std::isalnum(c) || c == '_') {
      size_t end = at;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      std::string word = text.substr(at, end - at);
      for (char& w : word) w = char(std::tolower(static_cast<unsigned char>(w)));
      tokens.push_back(word);
      at = end;
    } else {
      // The marks of the language are tokens; any other byte is passed over, as
      // blanks are.
      if (c == '!' && text.compare(at, 2, "!=") == 0) tokens.push_back(text.substr(at++, 2));
      else if (std::strchr("(),.;={}", c) && c) tokens.push_back(std::string(1, char(c)));
      ++at;
    }
  }
  auto token = [&](size_t i) { return i < tokens.size() ? tokens[i] : std::string(); };
  auto declare = [&](std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) != list.end()) held.mustRefuse = true;
    list.push_back(name);
  };
  std::vector<std::vector<std::string>> values;  // of each input
  std::vector<std::pair<std::string, std::string>> valueRefs, inputRefs;  // (input, value), (input, -)
  std::vector<std::string> channelRefs, actionRefs, transitions;
  std::vector<bool> local;  // of each input: declared with a '.' before it
  std::vector<std::pair<std::string, std::string>> bindRefs;  // (input, value) of each "localbind"
  std::vector<char> braces;     // 'r' for a random block's
  std::vector<uint64_t> sums;   // of the open random blocks
  std::string section;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (braces.empty() && (t == "channels" || t == "inputs" || t == "action" || t == "transition")) {
      section = t;
      if (t == "action") declare(held.actions, token(i + 1));
      if (t == "transition") {
        inputRefs.push_back({token(i + 1), ""});
        if (std::find(transitions.begin(), transitions.end(), token(i + 1)) != transitions.end()) held.mustRefuse = true;
        transitions.push_back(token(i + 1));
      }
      continue;
    }
    if (t == "{") braces.push_back(token(i - 1) == "random" ? 'r' : 'b');
    if (t == "{" && braces.back() == 'r') sums.push_back(0);
    if (t == "}" && !braces.empty()) {
      if (braces.back() == 'r') {
        if (sums.back() == 0 || sums.back() > 255) held.mustRefuse = true;
        sums.pop_back();
      }
      braces.pop_back();
    }
    if (section == "channels" && braces.size() == 1 && t != "{" && t != "}" && t != ";") declare(held.channels, t);
    if (section == "inputs" && braces.size() == 1 && token(i + 1) == "=") {
      declare(held.inputs, t);
      local.push_back(token(i - 1) == ".");
      values.emplace_back();
      for (size_t v = i + 2; v < tokens.size() && tokens[v] != ";" && tokens[v] != "}"; ++v)
        if (tokens[v] != "," && tokens[v][0] != '"') {
          if (std::find(values.back().begin(), values.back().end(), tokens[v]) != values.back().end())
            held.mustRefuse = true;
          values.back().push_back(tokens[v]);
        }
    }
    if (section == "action") {
      if (t == "set") channelRefs.push_back(token(i + 1));
      if (t == "force" && token(i + 1) == "(" && token(i + 3) == ")") channelRefs.push_back(token(i + 4));
      if (t == "if" && token(i + 1) == "(" && token(i + 3) == "=") valueRefs.push_back({token(i + 2), token(i + 4)});
      // Only an action declared before, or the action itself.
      if (t == "call" && std::find(held.actions.begin(), held.actions.end(), token(i + 1)) == held.actions.end())
        held.mustRefuse = true;
      if (t == "localbind") bindRefs.push_back({token(i + 1), token(i + 2) == "=" ? token(i + 3) : token(i + 2)});
      if (t == "chance" && sums.empty()) held.mustRefuse = true;  // outside a random block
      if (t == "chance" && !sums.empty()) {
        const uint64_t chance = std::strtoull(token(i + 1).c_str(), nullptr, 10);
        if (chance == 0) held.mustRefuse = true;
        sums.back() += chance;
      }
    }
    if (section == "transition") {
      if ((t == "from" || t == "to") && !transitions.empty()) valueRefs.push_back({transitions.back(), token(i + 1)});
      if (t == "=" && token(i + 1) != "none") actionRefs.push_back(token(i + 1));
    }
  }
  auto declared = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (const std::string& c : channelRefs) held.mustRefuse = held.mustRefuse || !declared(held.channels, c);
  for (const std::string& a : actionRefs) held.mustRefuse = held.mustRefuse || !declared(held.actions, a);
  for (const auto& [input, unused] : inputRefs) held.mustRefuse = held.mustRefuse || !declared(held.inputs, input);
  for (const auto& [input, value] : valueRefs) {
    const auto at = std::find(held.inputs.begin(), held.inputs.end(), input);
    held.mustRefuse = held.mustRefuse || at == held.inputs.end() ||
                      !declared(values[size_t(at - held.inputs.begin())], value);
  }
  for (const auto& [input, value] : bindRefs) {
    const auto at = std::find(held.inputs.begin(), held.inputs.end(), input);
    held.mustRefuse = held.mustRefuse || at == held.inputs.end() || !local[size_t(at - held.inputs.begin())] ||
                      !declared(values[size_t(at - held.inputs.begin())], value);
  }
  for (const auto& list : values) held.values.push_back(list.size());
  // A script has channels and actions.
  if (held.channels.empty() || held.actions.empty()) held.mustRefuse = true;
  return held;
}

std::string LowerText(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Damaged copies of a TAL text of three channels, four inputs (two with
// transitions) and three actions (each byte changed, one more and one less, each digit turned into
// every other and each number made one larger, the text cut every few bytes),
// imported into an agent: each is refused with its reason, the agent's text left
// as it was, exactly where it must be (see TalHeld; elsewhere for its syntax), or
// compiles exactly the channels, inputs, values and actions it declares, in order;
// the text kept, and the block saved, are the whole text, and the saved block
// loads back to the same script. The names differ in one digit (the last channel
// and the last input named nowhere else, so that a name made a copy of the one
// before is refused for that alone), the third input is local and bound in an
// action (one digit from binding one that is not), the random block and its
// chances stand between comments (one byte from making them outside a random
// block, or a random block without them), the inputs have values of one name,
// the chances of the random block make 255, and a last comment holds the byte
// 0xFE, one below the 0xFF no text holds.
TEST(OrbAgentTest, TalTextDamageSweep) {
  const std::string text =
      "channels {\n  a1;\n  a2;\n  a3;\n}\ninputs { mood1 = calm1, calm2 \"Grr\"; mood2 = calm1, calm2; .mood3 = calm1; mood4 = calm1; }\n"
      "action Go1 force (20) a1 script \"x\";\naction Go2 { set a2 script \"y\"; /**/random/**/ { /**/chance 200 {} "
      "chance 55 {}/**/ } localbind mood3 = calm1; }\naction Go3 { if (mood1 = calm1) set a1 script \"z\"; call Go1; }\n"
      "transition mood1 { from calm1 to calm2 = Go1; }\ntransition mood2 { from calm1 = Go3; }\n// \xFE\n";
  const std::vector<uint8_t> sample(text.begin(), text.end());
  ASSERT_FALSE(HeldTal(text).mustRefuse);
  {
    // The sample itself imports, taken by its length: a byte that is no NUL follows it.
    ROrbAgent* agent = NewAgent(nullptr, "A");
    const std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    exact[text.size()] = 'X';
    CDatString reason;
    EXPECT_TRUE(agent->OrbAgentImportText(exact.get(), uint32_t(text.size()), "t.tal", &reason)) << *reason;
    EXPECT_EQ(std::string(agent->OrbAgentGetText()), text);
    delete agent;
  }
  size_t refused = 0;
  const auto copies = trv::testing::TextDamagedCopies(sample, sample.size(), trv::testing::CutsEvery(sample.size(), 3));
  for (const trv::testing::DamagedCopy& copy : copies) {
    SCOPED_TRACE(copy.what);
    const TalHeld held = HeldTal(std::string(copy.bytes.begin(), copy.bytes.end()));
    {
      // The copy as a file's block holds it: loaded whole (the NUL bytes that pad
      // its end aside), or refused where a NUL or 0xFF byte stands inside it.
      std::string bytes(copy.bytes.begin(), copy.bytes.end());
      while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
      const bool stray = bytes.find_first_of(std::string("\0\xFF", 2)) != std::string::npos;
      ROrbAgent* block = NewAgent(nullptr, "B");
      LogCapture blockLog;
      EXPECT_EQ(LoadBlock(block, int32_t(copy.bytes.size()), std::string(copy.bytes.begin(), copy.bytes.end())), !stray);
      EXPECT_EQ(std::string(block->OrbAgentGetText()), stray ? "" : bytes);
      delete block;
    }
    ROrbAgent* agent = NewAgent(nullptr, "A");
    LogCapture log;
    CDatString reason;
    // The bytes followed by one that is no NUL: an import that read on past its
    // length would take it.
    const std::unique_ptr<char[]> exact(new char[copy.bytes.size() + 1]);
    if (!copy.bytes.empty()) std::memcpy(exact.get(), copy.bytes.data(), copy.bytes.size());
    exact[copy.bytes.size()] = 'X';
    const bool imported = agent->OrbAgentImportText(exact.get(), uint32_t(copy.bytes.size()), "t.tal", &reason);
    const COrbAgentScript& script = agent->OrbAgentGetScript();
    if (!imported) {
      ++refused;
      EXPECT_GT(reason.GetLength(), 0u) << "refused without a reason";
      // A copy whose names and numbers are sound is refused for its syntax.
      if (!held.mustRefuse) EXPECT_NE(std::string(*reason).find("syntax error"), std::string::npos) << *reason;
      EXPECT_STREQ(agent->OrbAgentGetText(), "") << "the agent's text is left as it was";
      delete agent;
      continue;
    }
    EXPECT_FALSE(held.mustRefuse) << "compiled a text it must refuse";
    std::vector<std::string> channels, inputs, actions;
    std::vector<size_t> values;
    for (const COrbRefString& c : script.GetChannels()) channels.push_back(LowerText(*c));
    for (const auto& input : script.GetInputs()) {
      inputs.push_back(LowerText(*input.name));
      values.push_back(input.values.GetCount());
    }
    for (const COrbAgentAction& a : script.GetActions()) actions.push_back(LowerText(*a.name));
    EXPECT_EQ(channels, held.channels);
    EXPECT_EQ(inputs, held.inputs);
    EXPECT_EQ(values, held.values);
    EXPECT_EQ(actions, held.actions);
    EXPECT_EQ(std::string(agent->OrbAgentGetText()), std::string(copy.bytes.begin(), copy.bytes.end()));
    IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
    ASSERT_TRUE(agent->OrbAgentGetData()->OrbObjDataSave(out, nullptr));
    const std::string block(static_cast<const char*>(out->FileGetBuffer()), out->FileSize());
    out->FileClose();
    EXPECT_EQ(block, std::string(copy.bytes.begin(), copy.bytes.end())) << "the saved block holds the whole text";
    // The block the save wrote, loaded as a file loads it, makes the same script.
    ROrbAgent* reloaded = NewAgent(nullptr, "B");
    ASSERT_TRUE(LoadBlock(reloaded, int32_t(block.size()), block));
    EXPECT_EQ(reloaded->OrbAgentGetScript().GetChannels().GetCount(), script.GetChannels().GetCount());
    EXPECT_EQ(reloaded->OrbAgentGetScript().GetInputs().GetCount(), script.GetInputs().GetCount());
    EXPECT_EQ(reloaded->OrbAgentGetScript().GetActions().GetCount(), script.GetActions().GetCount());
    delete reloaded;
    delete agent;
  }
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, copies.size());
}

TEST(OrbAgentTest, ImportRebindsAndFailureChangesNothing) {
  ROrbAgent* agent = NewAgent(nullptr, "A");
  ASSERT_TRUE(agent->OrbAgentImportText(kGood, uint32_t(strlen(kGood)), "first"));
  TDatArray<COrbRefString> extras;
  IEntAgent* live = agent->OrbAgentCreateEntAgent(nullptr, extras);
  ASSERT_NE(live, nullptr);
  const uint32_t generation = live->EntAgentGetGeneration();

  const char* next = "channels { c; d; } action Main return;";
  EXPECT_TRUE(agent->OrbAgentImportText(next, uint32_t(strlen(next)), "second"));
  EXPECT_STREQ(agent->OrbAgentGetText(), next);
  EXPECT_EQ(agent->OrbObjGetAttributes()->AttrTableGetIntNamed("TextLength", 0, 0), int32_t(strlen(next)));
  EXPECT_GT(live->EntAgentGetGeneration(), generation);
  EXPECT_EQ(live->EntAgentGetChannelCount(), 2u);

  LogCapture log;
  EXPECT_FALSE(agent->OrbAgentImportText("channels { c; ", 14, "/tmp/bad.tal"));
  EXPECT_NE(log.Text().find("/tmp/bad.tal(1) : syntax error("), std::string::npos) << log.Text();
  EXPECT_STREQ(agent->OrbAgentGetText(), next);
  EXPECT_EQ(live->EntAgentGetChannelCount(), 2u);
  live->EntAgentRelease();
  delete agent;
}

TEST(OrbAgentTest, DestroyingTheObjectUnbindsItsAgents) {
  ROrbAgent* agent = NewAgent(nullptr, "A");
  ASSERT_TRUE(agent->OrbAgentImportText(kGood, uint32_t(strlen(kGood)), "t"));
  TDatArray<COrbRefString> extras;
  IEntAgent* first = agent->OrbAgentCreateEntAgent(nullptr, extras);
  IEntAgent* second = agent->OrbAgentCreateEntAgent(nullptr, extras);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  delete agent;
  for (IEntAgent* live : {first, second}) {
    EXPECT_FALSE(live->EntAgentTick(0.1f));
    EXPECT_EQ(live->EntAgentGetChannelCount(), 0u);
    EXPECT_EQ(live->EntAgentGetActionNamed("Main"), nullptr);
    live->EntAgentRelease();
  }
}

TEST(OrbAgentTest, PlainFileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"walker", "walker"}, {"..\\x", "__x"},     {"../../etc/passwd", "____etc_passwd"},
      {"C:evil", "C_evil"}, {"a\tb\x7f", "a_b_"}, {"", "_"},
      {"v1.2", "v1.2"},
  };
  for (const auto& [name, plain] : cases) EXPECT_STREQ(*AGENT_PlainFileName(name), plain) << name;
}

TEST(OrbAgentTest, BulkExportStaysInItsFolder) {
  TempWorkspace workspace;
  ROrbFile* one = workspace.AddFile("one.orb");
  ROrbFile* two = workspace.AddFile("two.orb");
  const char* early = "channels { early; } action A return;";
  const char* late = "channels { late; } action A return;";
  ASSERT_TRUE(NewAgent(one, "Same")->OrbAgentImportText(early, uint32_t(strlen(early)), "t"));
  ASSERT_TRUE(NewAgent(two, "Same")->OrbAgentImportText(late, uint32_t(strlen(late)), "t"));
  ASSERT_TRUE(NewAgent(two, "..\\x")->OrbAgentImportText(late, uint32_t(strlen(late)), "t"));
  NewAgent(two, "Empty");

  char pattern[] = "/tmp/agentexportXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = std::string(pattern) + "/out";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  win32::ScriptedUser::Reset();
  win32::ScriptedUser::Queue(win32::user::Folder(dir));
  ASSERT_TRUE(workspace.Get()->ExecuteCommandf("MegaAgentExportScriptText"));
  EXPECT_EQ(win32::ScriptedUser::History().back().caption, "Choose Export Folder");
  win32::ScriptedUser::Reset();
  EXPECT_EQ(ReadAll(dir + "/Same.tal"), late);  // the later one wins
  EXPECT_EQ(ReadAll(dir + "/__x.tal"), late);
  TDatArray<CDatString> outside;
  DISK_FindFiles((std::string(pattern) + "/*").c_str(), outside, false, false);
  EXPECT_EQ(outside.GetCount(), 0u);
  TDatArray<CDatString> inside;
  DISK_FindFiles((dir + "/*").c_str(), inside, false, false);
  EXPECT_EQ(inside.GetCount(), 2u);
  DISK_DeleteFolder(pattern);
}

// Export All Agent Scripts into a folder that holds files of the export's names
// (one in other letters: the disk takes it for the same file) asks once, naming
// each as the disk spells it: Yes replaces them all, No writes none of them and
// the new ones still. Nothing is asked where no file is there. The log's last
// line names what was written.
TEST(OrbAgentTest, ExportAllAgentScriptsAsksBeforeReplacingFiles) {
  const std::string kWalk = "channels { walk; } action A return;", kRun = "channels { run; } action A return;",
                    kNew = "channels { fresh; } action A return;";
  struct Case {
    const char* what;
    bool filesThere;
    int answer;  // to the question; 0: none is asked
    std::string walk, run, fresh;  // Walk.tal, RUN.TAL and Fresh.tal afterwards ("" when absent)
  } cases[] = {
      {"Yes replaces them all", true, IDYES, kWalk, kRun, kNew},
      {"No writes none of them", true, IDNO, "old walk", "old run", kNew},
      {"nothing there, nothing asked", false, 0, kWalk, kRun, kNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkspace workspace;
    ROrbFile* file = workspace.AddFile("one.orb");
    ASSERT_TRUE(NewAgent(file, "Walk")->OrbAgentImportText(kWalk.c_str(), uint32_t(kWalk.size()), "t"));
    ASSERT_TRUE(NewAgent(file, "Run")->OrbAgentImportText(kRun.c_str(), uint32_t(kRun.size()), "t"));
    ASSERT_TRUE(NewAgent(file, "Fresh")->OrbAgentImportText(kNew.c_str(), uint32_t(kNew.size()), "t"));
    char pattern[] = "/tmp/agentaskXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    if (c.filesThere) {
      std::ofstream(dir + "/Walk.tal", std::ios::binary) << "old walk";
      std::ofstream(dir + "/RUN.TAL", std::ios::binary) << "old run";
    }
    win32::ScriptedUser::Reset();
    win32::ScriptedUser::Queue(win32::user::Folder(dir));
    if (c.answer) win32::ScriptedUser::Queue(win32::user::Answer(c.answer));
    LogCapture log;
    ASSERT_TRUE(workspace.Get()->ExecuteCommandf("MegaAgentExportScriptText"));
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
    std::vector<std::string> asked;
    for (const win32::ShownBox& box : win32::ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) asked.push_back(box.caption + "|" + box.text);
    if (c.answer)
      EXPECT_EQ(asked, std::vector<std::string>{"Export All Agent Scripts|These files are already there:\n" + dir +
                                                "/Walk.tal\n" + dir +
                                                "/RUN.TAL\n\nDo you want to replace them?\n\nYes replaces them all; No "
                                                "writes none of them (the other scripts are written)."});
    else
      EXPECT_TRUE(asked.empty());
    win32::ScriptedUser::Reset();
    // A file there in other letters keeps its spelling.
    EXPECT_EQ(ReadAll(dir + "/Walk.tal"), c.walk);
    EXPECT_EQ(ReadAll(dir + (c.filesThere ? "/RUN.TAL" : "/Run.tal")), c.run);
    EXPECT_EQ(ReadAll(dir + "/Fresh.tal"), c.fresh);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      ++entries;
      EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
    }
    EXPECT_EQ(entries, 3u) << "one file per agent, none beside one in other letters";
    const std::string written =
        c.answer == IDNO ? "1 file(s) written to \"" + dir + "\":\n" + dir + "/Fresh.tal\n2 file(s) already there left as they were"
                         : "3 file(s) written to \"" + dir + "\":";
    EXPECT_NE(log.Text().find("Export All Agent Scripts: " + written), std::string::npos) << log.Text();
    DISK_DeleteFolder(pattern);
  }
}

// An export that cannot be written whole (a file-size limit, its signal ignored, as
// a full disk does; or a link where the file goes) says so, and the file there is
// left byte for byte: never "Export complete" over a cut file. Run in a child, so
// that the limit stays there.
TEST(OrbAgentTest, AnExportThatCannotBeWrittenLeavesTheOldFile) {
  struct Case {
    const char* what;
    bool bulk;     // "Export All Agent Scripts" rather than "Export TAL File"
    bool link;     // a link to another file where the export goes
    bool full;     // the file system fills
    bool readOnly; // the old file is read-only
    const char* why;  // the reason the box gives
  } cases[] = {
      {"one agent over an old file on a full disk", false, false, true, false, "the disk is full"},
      {"every agent over an old file on a full disk", true, false, true, false, "the disk is full"},
      {"one agent onto a link", false, true, false, false, "it is a link"},
      {"every agent onto a link", true, true, false, false, "it is a link"},
      {"one agent over a read-only file", false, false, false, true, "it is read-only"},
      {"every agent over a read-only file", true, false, false, true, "it is read-only"},
  };
  const std::string big = "channels { c; } action A return; /*" + std::string(16384, 'x') + "*/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkspace workspace;
    ROrbFile* file = workspace.AddFile("one.orb");
    ROrbAgent* agent = NewAgent(file, "Big");
    ASSERT_TRUE(agent->OrbAgentImportText(big.c_str(), uint32_t(big.size()), "t"));
    char pattern[] = "/tmp/agentfullXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string target = dir + "/Big.tal", victim = dir + "/victim.tal";
    const std::string old = "channels { old; } action A return;";
    std::ofstream(c.link ? victim : target, std::ios::binary) << old;
    if (c.link) ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    if (c.readOnly) ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = {4096, 4096};
      if (c.full && setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
      win32::ScriptedUser::Reset();
      if (c.bulk) {
        // The file is there: Yes to the export's question, then OK.
        win32::ScriptedUser::Queue(win32::user::Folder(dir), win32::user::Answer(IDYES), win32::user::Answer(IDOK));
        workspace.Get()->ExecuteCommandf("MegaAgentExportScriptText");
      } else {
        // The file is there: Yes to the box's question, then OK.
        win32::ScriptedUser::Queue(win32::user::SaveFile(target), win32::user::Answer(IDYES), win32::user::Answer(IDOK));
        agent->ExecuteCommandf("ExportScriptText");
      }
      const win32::ShownBox& box = win32::ScriptedUser::History().back();
      const std::string said = box.caption + "|" + box.text;
      if (write(pipeFds[1], said.data(), said.size()) != ssize_t(said.size())) _exit(4);
      _exit(0);
    }
    close(pipeFds[1]);
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The box's own words first, then the file (for the whole folder) and why.
    const std::string expected = std::string("Export TAL File|Unable to open file for export") +
                                 (c.bulk ? "\n" + target + ": " : ": ") + c.why;
    EXPECT_EQ(said, expected);
    if (c.link) {
      struct stat st {};
      ASSERT_EQ(lstat(target.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
      EXPECT_EQ(ReadAll(victim), old) << "what it names is left as it was";
    } else {
      EXPECT_EQ(ReadAll(target), old);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
    if (c.readOnly) chmod(target.c_str(), 0644);
    DISK_DeleteFolder(pattern);
  }
}

// An agent whose text holds a condition of 100,000 terms (a chain as deep as it is
// long) is saved in an .orb and compiled again when the file opens.
TEST(OrbAgentTest, AFileWithALongConditionChainOpens) {
  std::string text = "channels { c; } inputs { m = calm, cross; } action Main if (m = calm";
  for (int i = 1; i < 100000; ++i) text += i % 3 ? " and m = calm" : " or m = cross";
  text += ") set c script \"yes\";";
  TempWorkspace workspace;
  ROrbFile* file = workspace.AddFile("deep.orb");
  ROrbAgent* agent = NewAgent(file, "Deep");
  ASSERT_TRUE(agent->OrbAgentImportText(text.c_str(), uint32_t(text.size()), "t"));
  ASSERT_TRUE(file->OrbFileSave());
  workspace.Clear();

  ASSERT_NE(workspace.LoadFile("deep.orb"), nullptr);
  auto* loaded = ObjCast<ROrbAgent>(ROrbObject::StaticFindObject(COrbRefString("OrbAgent"), COrbRefString("Deep")));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->OrbAgentGetText(), text);
  const COrbAgentScript& script = loaded->OrbAgentGetScript();
  ASSERT_EQ(script.GetActions().GetCount(), 1u);
  EXPECT_GT(script.GetActions()[0].code.GetCount(), 100000u * 6);
}

TEST(OrbAgentTest, ReportDumps) {
  TempWorkspace workspace;
  ROrbFile* file = workspace.AddFile("one.orb");
  ROrbScripts* scripts = NewScripts(file, "S");
  IEntScript* script = scripts->OrbScriptsGetData()->ScriptsAppend("walk");
  script->EntScriptGetAttributes()->AttrTableSetIntNamed("NotifyCount", 0, 3);
  script->EntScriptGetAttributes()->AttrTableSetStringNamed("NotifyText", 0, "step");
  script->EntScriptGetAttributes()->AttrTableSetStringNamed("NotifyText", 2, "land");
  // A count past what the records can name lists nothing, and says so.
  IEntScript* run = scripts->OrbScriptsGetData()->ScriptsAppend("run");
  run->EntScriptGetAttributes()->AttrTableSetIntNamed("NotifyCount", 0, INT32_MAX);
  run->EntScriptGetAttributes()->AttrTableSetStringNamed("NotifyText", 0, "never");
  const char* text =
      "channels { c; } inputs { m = x; }\n"
      "action A set c { notify 1 \"hello\"; notify 2 str(\"no\", m); if (m = x) notify 3 \"there\"; }\n";
  ASSERT_TRUE(NewAgent(file, "Ag")->OrbAgentImportText(text, uint32_t(strlen(text)), "t"));
  auto* blueprint = static_cast<RAgentTestBlueprint*>(RAgentTestBlueprint::StaticNew());
  blueprint->OrbItemSetParent(file);
  blueprint->OrbObjGetAttributes()->AttrTableSetStringNamed("AttachStaticMesh", 0, "Rock");
  blueprint->OrbObjGetAttributes()->AttrTableSetStringNamed("AttachStaticMesh", 2, "Tree");
  blueprint->OrbObjGetAttributes()->AttrTableSetStringNamed("AttachParticle", 0, "Smoke");

  LogCapture log;
  ASSERT_TRUE(workspace.Get()->ExecuteCommandf("MegaNotifyDump"));
  EXPECT_EQ(log.Text(),
            "[Log] SCNOTIFY: step\n[Log] SCNOTIFY: land\n[Log] The attribute \"NotifyCount\" 2147483647 of the script "
            "\"run\" is outside the range 0 to 65536; its notifications are not listed.\n[Log] AGNOTIFY: hello\n[Log] "
            "AGNOTIFY: there\n");
  log.Clear();
  ASSERT_TRUE(workspace.Get()->ExecuteCommandf("MegaUnrealAttributeRefDump"));
  EXPECT_EQ(log.Text(), "[Log] AttachStaticMesh Rock\n[Log] AttachStaticMesh Tree\n[Log] AttachParticle Smoke\n");
}

// The import and export commands as a person runs them.
class AgentCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ScriptedUser::Reset();
    char pattern[] = "/tmp/agentcmdXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
    mAgent = NewAgent(nullptr, "Walker");
  }
  void TearDown() override {
    win32::ScriptedUser::Reset();
    delete mAgent;
    DISK_DeleteFolder(mDir.c_str());
  }
  std::string PathOf(const char* name) const { return mDir + "/" + name; }
  void WriteText(const char* name, const std::string& text) {
    std::ofstream(PathOf(name), std::ios::binary) << text;
  }
  const win32::ShownBox& LastBox() { return win32::ScriptedUser::History().back(); }

  std::string mDir;
  ROrbAgent* mAgent = nullptr;
};

TEST_F(AgentCommandTest, ImportAGoodFile) {
  ASSERT_TRUE(mAgent->OrbAgentImportText(kGood, uint32_t(strlen(kGood)), "t"));
  TDatArray<COrbRefString> extras;
  IEntAgent* live = mAgent->OrbAgentCreateEntAgent(nullptr, extras);
  const uint32_t generation = live->EntAgentGetGeneration();
  const std::string text = "channels { a; b; } action Main return;";
  WriteText("new.tal", text);
  mAgent->OrbObjClearModified();
  win32::ScriptedUser::Queue(win32::user::OpenFile(PathOf("new.tal")), win32::user::Answer(IDOK));
  ASSERT_TRUE(mAgent->ExecuteCommandf("ImportScriptText"));
  const auto& boxes = win32::ScriptedUser::History();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Import TAL File");
  EXPECT_EQ(boxes[1].caption, "Import TAL File");
  EXPECT_EQ(boxes[1].text, "Import complete");
  EXPECT_EQ(mAgent->OrbAgentGetText(), text);
  EXPECT_EQ(mAgent->OrbObjGetAttributes()->AttrTableGetIntNamed("TextLength", 0, 0), int32_t(text.size()));
  EXPECT_GT(live->EntAgentGetGeneration(), generation);
  EXPECT_EQ(live->EntAgentGetChannelCount(), 2u);
  EXPECT_TRUE(mAgent->OrbItemGetModified());
  live->EntAgentRelease();
}

TEST_F(AgentCommandTest, ImportFailures) {
  ASSERT_TRUE(mAgent->OrbAgentImportText(kGood, uint32_t(strlen(kGood)), "t"));
  WriteText("bad.tal", "channels { a;\n action");
  WriteText("level.tal", "channels { AnimMain; }\naction Main\n  force (4294967295) AnimMain { script \"r\"; }\n");
  // A stray byte between two actions: what follows it is a whole action and more.
  const std::string twoActions = "channels { a; }\naction Main return;\n";
  WriteText("nul.tal", twoActions + std::string(1, '\0') + "action Late return;\n garbage");
  WriteText("ff.tal", twoActions + "\xFF" + "action Late return;\n garbage");
  WriteText("twice.tal", twoActions + "action Side return;\naction main return;\n");
  struct Case {
    std::string path;
    const char* message;
    const char* logged;  // in the log and, for a text that does not compile, on the box's second line
  };
  const Case cases[] = {
      {PathOf("bad.tal"), "Unable to process TAL text", "bad.tal(2) : syntax error("},
      {PathOf("level.tal"), "Unable to process TAL text",
       "level.tal : Number 4294967295 on line 3 does not fit a \"force\" level (at most 4294967293)"},
      {PathOf("nul.tal"), "Unable to process TAL text",
       "nul.tal(3) : syntax error(1) : Found a NUL byte, which no TAL text holds"},
      {PathOf("ff.tal"), "Unable to process TAL text",
       "ff.tal(3) : syntax error(1) : Found the byte 0xFF, which no TAL text holds"},
      {PathOf("twice.tal"), "Unable to process TAL text",
       "twice.tal : Two actions are named \"main\", on line 2 and on line 4"},
      {PathOf("missing.tal"), "Unable to open file for import", nullptr},
      {mDir, "Unable to open file for import", nullptr},  // a folder is not a file
  };
  mAgent->OrbObjClearModified();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    win32::ScriptedUser::Reset();
    LogCapture log;
    win32::ScriptedUser::Queue(win32::user::OpenFile(c.path), win32::user::Answer(IDOK));
    ASSERT_TRUE(mAgent->ExecuteCommandf("ImportScriptText"));
    const std::string box = LastBox().text;
    if (c.logged && std::string(c.message) == "Unable to process TAL text") {
      // The box says why, as the log does: the person learns the line without the log.
      EXPECT_EQ(box.substr(0, box.find('\n')), c.message);
      EXPECT_NE(box.find(c.logged), std::string::npos) << box;
    } else {
      EXPECT_EQ(box, c.message);
    }
    if (c.logged) {
      EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
    EXPECT_STREQ(mAgent->OrbAgentGetText(), kGood);
    EXPECT_FALSE(mAgent->OrbItemGetModified());
  }
}

TEST_F(AgentCommandTest, Export) {
  win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
  ASSERT_TRUE(mAgent->ExecuteCommandf("ExportScriptText"));
  EXPECT_EQ(LastBox().caption, "Export TAL File");
  EXPECT_EQ(LastBox().text, "This agent has no TAL text to export");

  ASSERT_TRUE(mAgent->OrbAgentImportText("channels { c; } action A return;", 32, "t"));
  mAgent->OrbAgentGetData()->text = "channels { c; }";  // the 15-byte text of the example
  win32::ScriptedUser::Reset();
  win32::ScriptedUser::Queue(win32::user::SaveFile(PathOf("out.tal")), win32::user::Answer(IDOK));
  ASSERT_TRUE(mAgent->ExecuteCommandf("ExportScriptText"));
  ASSERT_EQ(win32::ScriptedUser::History().size(), 2u);
  EXPECT_EQ(win32::ScriptedUser::History()[0].kind, win32::ShownBox::Kind::SaveFile);
  EXPECT_EQ(LastBox().text, "Export complete");
  EXPECT_EQ(ReadAll(PathOf("out.tal")), "channels { c; }");
}

}  // namespace
}  // namespace enttest
