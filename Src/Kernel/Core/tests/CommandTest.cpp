/*
 * Tests the command layer built on class records. A function is registered on a class along with
 * text describing its return and parameter types. A command line is split into words, and
 * ExecuteCommand looks up the first word among the object's class commands, most derived class
 * first. It then converts the other words to the described types, calls the function with the
 * object, and writes the result as text. The free functions below serve as the commands.
 * RegisterCommandsOnce installs them on CmdBase and CmdDerived a single time for all tests,
 * because the tables are global and last for the whole process. LogCapture collects log lines so
 * each refusal can be compared word for word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Class.h"
#include "Core/Command.h"
#include "Core/Object.h"
#include "LogCapture.h"

using namespace TRV;

namespace cmdtest {

class CmdBase : public RObject {
  TRV_DECLARE_CLASS(CmdBase, RClass)
};
class CmdDerived : public CmdBase {
  TRV_DECLARE_CLASS(CmdDerived, RClass)
};
TRV_IMPLEMENT_CLASS(CmdBase, RObject, RClass)
TRV_IMPLEMENT_CLASS(CmdDerived, CmdBase, RClass)

int32_t gDisabled = 0;
// Counts runs of EditRename, so the test can show that asking the _Disabled partner does not run
// the command itself.
int gRenames = 0;
int gNothingCalls = 0;
RObject* gLastObject = nullptr;

// Keeps the object it was called with, so a test can check that ExecuteCommand passes the object
// it ran on.
int32_t Seven(RObject* object) {
  gLastObject = object;
  return 7;
}
// Registered under the name "Seven" after Seven itself; lookup returns the first match, so this
// function is never called.
int32_t Eight(RObject*) { return 8; }
float Half(RObject*) { return 0.5f; }
const char* Greeting(RObject*) { return "hello"; }
// Returns a null text pointer, which the result shows as an empty string.
const char* Null(RObject*) { return nullptr; }
// A pointer of a type other than char*; the result text shows its integer value, 1234.
void* Pointer(RObject*) { return reinterpret_cast<void*>(intptr_t(1234)); }
void Nothing(RObject*) { ++gNothingCalls; }
void EditRename(RObject*) { ++gRenames; }
// The "EditRename_Disabled" partner. It returns gDisabled, so a test can switch the answer between
// 1 and 0.
int32_t EditRenameDisabled(RObject*) { return gDisabled; }
const char* Echo(RObject*, const char* text) { return text; }
int32_t Add(RObject*, int32_t a, int32_t b) { return a + b; }
float Scale(RObject*, int32_t count, float scale) { return float(count) * scale; }
int32_t ShadowBase(RObject*) { return 1; }
int32_t ShadowDerived(RObject*) { return 2; }
int32_t Special(RObject*) { return 42; }
// Deletes the object it runs on; the test expects ExecuteCommandf still to return true afterwards.
void SelfDelete(RObject* object) { delete object; }
// Registers more commands on the class while it runs, which moves the command table.
int32_t Grow(RObject*) {
  // Adds 100 entries to CmdBase's table while Grow's own entry is running; the test expects the
  // result 5 to come through all the same.
  for (int i = 0; i < 100; ++i) CmdBase::StaticGetClass()->RegisterCommand(&Nothing, "void", "Filler", "()");
  return 5;
}

// Whether the log was running right after the first registration, which starts
// it: tests that run later in the same program may shut the log down again.
bool gLogStartedByTheFirstRegistration = false;

// The static flag lets every test call this helper while each function is registered only once.
// Duplicate names are kept, so repeated calls would keep adding entries. An ASSERT in here ends
// only this helper, not the calling test.
void RegisterCommandsOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  RClass* base = CmdBase::StaticGetClass();
  RClass* derived = CmdDerived::StaticGetClass();
  ASSERT_TRUE(base->RegisterCommand(&Seven, "int", "Seven", "()"));
  // Read at once, because tests that run later in the same program may shut the log down again.
  gLogStartedByTheFirstRegistration = LOG_IsStarted();
  ASSERT_TRUE(base->RegisterCommand(&Eight, "int", "Seven", "()"));  // kept, never found
  ASSERT_TRUE(base->RegisterCommand(&Half, "float", "Half", "()"));
  ASSERT_TRUE(base->RegisterCommand(&Greeting, "char *", "Greeting", "()"));
  ASSERT_TRUE(base->RegisterCommand(&Null, "char*", "Null", "()"));
  ASSERT_TRUE(base->RegisterCommand(&Pointer, "Thing *", "Pointer", "()"));
  ASSERT_TRUE(base->RegisterCommand(&Nothing, "void", "Nothing", "()"));
  ASSERT_TRUE(base->RegisterCommand(&EditRename, "void", "EditRename", "()"));
  ASSERT_TRUE(base->RegisterCommand(&EditRenameDisabled, "int", "EditRename_Disabled", "()"));
  ASSERT_TRUE(base->RegisterCommand(&Echo, "char *", "Echo", "(char *inText)"));
  // The reader accepts "unsigned long" and "long" as 32-bit integers, which matches Add's int32_t
  // parameters and result.
  ASSERT_TRUE(base->RegisterCommand(&Add, "unsigned long", "Add", "(int a, long b)"));
  ASSERT_TRUE(base->RegisterCommand(&Scale, "float", "Scale", "(int count, float scale)"));
  ASSERT_TRUE(base->RegisterCommand(&ShadowBase, "int", "Shadow", "()"));
  ASSERT_TRUE(base->RegisterCommand(&SelfDelete, "void", "SelfDelete", "()"));
  ASSERT_TRUE(base->RegisterCommand(&Grow, "int", "Grow", "()"));
  ASSERT_TRUE(derived->RegisterCommand(&ShadowDerived, "int", "Shadow", "()"));
  ASSERT_TRUE(derived->RegisterCommand(&Special, "int", "Special", "()"));
}

// Splits a line and copies the words into strings; it also checks that the returned count agrees
// with words.count.
std::vector<std::string> Words(const char* line) {
  SRefCommandWords words;
  std::vector<std::string> out;
  uint32_t count = REF_SplitCommandLine(line, words);
  EXPECT_EQ(count, words.count);
  for (uint32_t i = 0; i < count; ++i) out.push_back(words.words[i]);
  return out;
}

}  // namespace cmdtest

using namespace cmdtest;

TEST(CommandLineTest, SplitsIntoWords) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Only a space separates words, and runs of spaces count as one. A double quote groups a word
  // with its spaces and ends that word at the closing quote ("ab"cd gives ab and cd), while a
  // quote in the middle of a word is kept as it is. A backtick inside a word becomes a double
  // quote (y`z gives y"z, `hi` inside quotes gives "hi"), and a leading backtick leaves just y. An
  // unclosed quote runs to the end of the line, and "" is an empty word.
  const Case cases[] = {
      {"EditRename", {"EditRename"}},
      {"  a   b  ", {"a", "b"}},
      {"a\tb", {"a\tb"}},  // only the space separates
      {"SetName \"a b\"", {"SetName", "a b"}},
      {"SetName \"say `hi` now\"", {"SetName", "say \"hi\" now"}},
      {"a\"b c", {"a\"b", "c"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"x `y", {"x", "y"}},
      {"x y`z", {"x", "y\"z"}},
      {"\"\" b", {"", "b"}},
      {"\"open quote  runs", {"open quote  runs"}},
      {"", {}},
      {"    ", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.line), c.words) << (c.line ? c.line : "null");
}

// `count` words "w0 w1 ...", one space apart.
std::string NumberedWords(int count) {
  std::string line;
  // For 3 this gives "w0 w1 w2".
  for (int i = 0; i < count; ++i) line += (i ? " w" : "w") + std::to_string(i);
  return line;
}

TEST(CommandLineTest, TakesLinesWholeUpToTheLimitsAndRefusesLongerOnes) {
  const char* const kTooLong = "the command line is longer than 255 characters";
  const char* const kTooMany = "the command line has more than 32 words";
  struct Case {
    std::string line;
    uint32_t words;       // words taken; 0 when refused
    const char* refusal;  // null when taken
  };
  // Limits: more than 255 characters, blanks included, or more than 32 words refuses the whole
  // line. A refused line yields count 0 and a fixed refusal text. For example, "a " plus 253 x's
  // is 255 characters and is taken, while one more x makes 256 and is refused. Thirty-one words
  // plus the quoted "a b" make 32 and are taken, but 32 words plus an empty "" make 33 and are
  // refused.
  const Case cases[] = {
      {"a " + std::string(253, 'x'), 2, nullptr},       // 255 characters
      {"a " + std::string(254, 'x'), 0, kTooLong},      // 256
      {"a" + std::string(253, ' ') + "b", 2, nullptr},  // blanks count too
      {"a" + std::string(254, ' ') + "b", 0, kTooLong},
      {"CreatePlane" + std::string(300, ' ') + "X", 0, kTooLong},
      {std::string(300, ' '), 0, kTooLong},
      {NumberedWords(32), 32, nullptr},
      {NumberedWords(33), 0, kTooMany},
      {NumberedWords(32) + "   ", 32, nullptr},  // trailing blanks start no word
      {NumberedWords(31) + " \"a b\"", 32, nullptr},
      {NumberedWords(32) + " \"\"", 0, kTooMany},  // an empty quoted word is a word
  };
  for (const Case& c : cases) {
    SRefCommandWords words;
    EXPECT_EQ(REF_SplitCommandLine(c.line.c_str(), words), c.words) << c.line.size() << ": " << c.line;
    EXPECT_EQ(words.count, c.words) << c.line;
    EXPECT_STREQ(words.refusal, c.refusal) << c.line;
    // REF_CommandLineRefusal gives the same refusal text as the splitter, so a line can be checked
    // without splitting it.
    EXPECT_STREQ(REF_CommandLineRefusal(c.line.c_str()), c.refusal) << c.line;
    if (c.words == 32) EXPECT_STREQ(words.words[0], "w0");
  }
  // A null or empty line is not refused; it simply holds no words.
  EXPECT_EQ(REF_CommandLineRefusal(nullptr), nullptr);
  EXPECT_EQ(REF_CommandLineRefusal(""), nullptr);
}

TEST(CommandSignatureTest, ReadsTypes) {
  struct Case {
    const char* returnType;
    const char* parameters;
    bool ok;
    uint32_t kind, size;
    std::vector<uint32_t> parameterKinds;
    const char* message;  // the reader's log line on failure
  };
  // In these cases void has kind 0 and size 0. Integer types have kind 1, float kind 2, char
  // followed by one star kind 3, and any other pointer kind 4, each with size 4. Type names are
  // case-sensitive, so "INT" counts as an identifier. Bare char, bool, a const qualifier, and void
  // or char parameters are refused, each with exactly one logged reason.
  const Case cases[] = {
      {"void", "()", true, 0, 0, {}, nullptr},
      {"int", "( )", true, 1, 4, {}, nullptr},
      {"unsigned long", "()", true, 1, 4, {}, nullptr},
      {"signed int", "()", true, 1, 4, {}, nullptr},
      {"float", "()", true, 2, 4, {}, nullptr},
      {"char *", "()", true, 3, 4, {}, nullptr},
      {"char**", "()", true, 4, 4, {}, nullptr},
      {"INT *", "()", true, 4, 4, {}, nullptr},  // not a type name: an identifier
      {"void", "(int count, float scale)", true, 0, 0, {1, 2}, nullptr},
      {"void", "(unsigned int x)", true, 0, 0, {1}, nullptr},
      {"void", "(char* text)", true, 0, 0, {3}, nullptr},
      {"void", "(MyClass* object)", true, 0, 0, {4}, nullptr},
      {"char", "()", false, 0, 0, {}, "[Log] Return type must be a pointer; expecting '*'"},
      {"bool", "()", false, 0, 0, {}, "[Log] Return type must be a pointer; expecting '*'"},
      {"const char *", "()", false, 0, 0, {}, "[Log] Return type must be a pointer; expecting '*'"},
      {"void", "(void)", false, 0, 0, {}, "[Log] Parameter type must be a pointer; expecting '*'"},
      {"void", "(char c)", false, 0, 0, {}, "[Log] Parameter type must be a pointer; expecting '*'"},
      {"", "()", false, 0, 0, {}, "[Log] Expecting token during return type"},
      {"unsigned", "()", false, 0, 0, {}, "[Log] Expecting token during return type"},
      {"void", "int)", false, 0, 0, {}, "[Log] Expecting '('"},
      {"void", "(int", false, 0, 0, {}, "[Log] Expecting token during parameter type"},
      {"void", "(int a,", false, 0, 0, {}, "[Log] Expecting token during parameter type"},
      {"void", "(int a b)", false, 0, 0, {}, "[Log] Expecting ',' or ')'"},
      {nullptr, "()", false, 0, 0, {}, "[Log] REF_ParseCommandVarTypes: Missing return type or parameter string"},
      {"void", nullptr, false, 0, 0, {}, "[Log] REF_ParseCommandVarTypes: Missing return type or parameter string"},
  };
  // Derives from RClass only to re-export StaticParseCommandVarTypes with public access, so the
  // test can call the reader directly.
  struct Reader : RClass {
    using RClass::StaticParseCommandVarTypes;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.returnType ? c.returnType : "null") + " " + (c.parameters ? c.parameters : "null"));
    LogCapture log;
    // Starts at 9 and 9 so that a kind or size the reader fails to write shows up as a mismatch.
    RClass::SRefCmdVarType result{9, 9};
    TDatArray<RClass::SRefCmdVarType> parameters;
    bool ok = Reader::StaticParseCommandVarTypes(c.returnType, c.parameters, result, parameters);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(result.kind, c.kind);
      EXPECT_EQ(result.size, c.size);
      std::vector<uint32_t> kinds;
      for (const auto& p : parameters) {
        EXPECT_EQ(p.size, 4u);
        kinds.push_back(p.kind);
      }
      EXPECT_EQ(kinds, c.parameterKinds);
      // A successful read logs nothing, and a failed one logs exactly the single expected line.
      EXPECT_TRUE(log.lines.empty());
    } else {
      EXPECT_EQ(log.lines, std::vector<std::string>{c.message});
    }
  }
}

TEST(CommandRegistrationTest, RefusesWhatCannotBeCalled) {
  CmdBase::StaticGetClass();
  RClass* c = CmdDerived::StaticGetClass();
  {
    LogCapture log;
    // Casting to void* uses the registration that can check only the text. When the types cannot
    // be read it logs the reader's line and then a summary naming the command as written.
    EXPECT_FALSE(c->RegisterCommand(reinterpret_cast<void*>(&Seven), "char", "Broken", "()"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "[Log] Return type must be a pointer; expecting '*'",
                             "[Log] Unable to register command char Broken(): Cannot decipher return type and/or "
                             "parameters",
                         }));
  }
  struct Refusal {
    void* function;
    const char* returnType;
    const char* parameters;
    const char* line;
  };
  // Also refused: a pointer parameter other than char*, which a command line cannot supply and
  // which is numbered from 0 here; more than two parameters; or a null function.
  const Refusal refusals[] = {
      {reinterpret_cast<void*>(&Nothing), "void", "(Thing* t)",
       "[Log] Unable to register command void Refused(Thing* t): Parameter 0 is a pointer that a command line "
       "cannot supply"},
      {reinterpret_cast<void*>(&Nothing), "void", "(int a, int b, int c)",
       "[Log] Unable to register command void Refused(int a, int b, int c): More than 2 parameters"},
      {nullptr, "void", "()", "[Log] Unable to register command void Refused(): Missing function or name"},
  };
  for (const Refusal& r : refusals) {
    LogCapture log;
    EXPECT_FALSE(c->RegisterCommand(r.function, r.returnType, "Refused", r.parameters));
    EXPECT_EQ(log.lines, std::vector<std::string>{r.line});
  }
  {
    // A typed function whose type the text does not describe.
    LogCapture log;
    // When the function keeps its type, registration compares that type with the text. A function
    // returning an int declared as void is refused, and so is a float given where Add takes an
    // int.
    EXPECT_FALSE(c->RegisterCommand(&Seven, "void", "Refused", "()"));
    EXPECT_FALSE(c->RegisterCommand(&Add, "int", "Refused", "(int a, float b)"));
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0],
              "[Log] Unable to register command void Refused(): The function's type does not match the signature");
  }
  // None of the refused registrations left an entry, and a null name finds nothing.
  EXPECT_EQ(c->GetCommandNamed("Refused"), nullptr);
  EXPECT_EQ(c->GetCommandNamed("Broken"), nullptr);
  EXPECT_EQ(c->GetCommandNamed(nullptr), nullptr);
}

TEST(CommandRegistrationTest, RecordsTheCommand) {
  RegisterCommandsOnce();
  RClass* base = CmdBase::StaticGetClass();
  // Lookup ignores case but keeps the name as registered. nameHash is the case-insensitive hash of
  // that name.
  RClass::SRefCmd* add = base->GetCommandNamed("ADD");
  ASSERT_NE(add, nullptr);
  EXPECT_STREQ(*add->name, "Add");
  EXPECT_EQ(add->nameHash, STR_Hashi("add"));
  EXPECT_EQ(add->function, reinterpret_cast<void*>(&Add));
  EXPECT_EQ(add->returnType.kind, 1u);
  ASSERT_EQ(add->parameters.GetCount(), 2u);
  // Entries keep their registration order, so index 0 is the first Seven. The index equal to the
  // count gives nullptr.
  EXPECT_EQ(base->GetCommandIndexed(0), base->GetCommandNamed("Seven"));
  EXPECT_EQ(base->GetCommandIndexed(base->GetCommandCount()), nullptr);
  // Only the class's own table is searched.
  EXPECT_EQ(CmdDerived::StaticGetClass()->GetCommandNamed("Add"), nullptr);
  // The first registration is what starts the log.
  EXPECT_TRUE(gLogStartedByTheFirstRegistration);
}

TEST(CommandRunTest, ResultTexts) {
  RegisterCommandsOnce();
  CmdBase object;
  struct Case {
    const char* line;
    bool ok;
    const char* result;
  };
  // Integers print in decimal, and floats with six decimal places. A null text prints as empty,
  // and other pointers print as their integer value. A void command leaves the result untouched.
  // An integer argument outside the 32-bit signed range is refused, while a word that is not a
  // number reads as 0. Float arguments beyond the float range, infinity, NaN, and values other
  // than 0 that lie closer to it than the smallest float are refused. 1.5e-45 passes and prints as
  // 0.000000.
  const Case cases[] = {
      {"Seven", true, "7"},
      {"seVEN", true, "7"},  // names in any case; the first registered wins
      {"Half", true, "0.500000"},
      {"Greeting", true, "hello"},
      {"Null", true, ""},
      {"Pointer", true, "1234"},
      {"Nothing", true, "untouched"},
      {"Add 2 40", true, "42"},
      {"Add -5 3", true, "-2"},
      {"Add 2147483647 0", true, "2147483647"},
      {"Add -2147483648 0", true, "-2147483648"},
      {"Add 2147483648 0", false, "untouched"},
      {"Add 0 -2147483649", false, "untouched"},
      {"Add 99999999999 0", false, "untouched"},
      {"Add 4294967296 0", false, "untouched"},
      {"Add 99999999999999999999 0", false, "untouched"},
      {"Add x 0", true, "0"},  // no number reads as 0
      {"Scale 3 0.5", true, "1.500000"},
      {"Scale 1 3.4028234e38", true, "340282346638528859811704183484516925440.000000"},
      {"Scale 1 3.5e38", false, "untouched"},
      {"Scale 1 1e60", false, "untouched"},
      {"Scale 1 -1e39", false, "untouched"},
      {"Scale 1 inf", false, "untouched"},
      {"Scale 1 nan", false, "untouched"},
      {"Scale 1 1e-50", false, "untouched"},
      {"Scale 1 1.5e-45", true, "0.000000"},  // the smallest float, shown with six places
      {"Scale 4294967296 1", false, "untouched"},
      {"Echo \"a b\"", true, "a b"},
      {"EditRename_Disabled", true, "0"},
      {"Add 2", false, "untouched"},
      {"Missing 1", false, "untouched"},
      {"   ", false, "untouched"},
  };
  for (const Case& c : cases) {
    // Reset for every case, so a call that should not write shows "untouched".
    CDatString result("untouched");
    EXPECT_EQ(object.ExecuteCommand(result, c.line), c.ok) << c.line;
    EXPECT_STREQ(*result, c.result) << c.line;
  }
  // The command received the very object that ExecuteCommand ran on.
  EXPECT_EQ(gLastObject, &object);
}

TEST(CommandRunTest, RefusalsAreLogged) {
  RegisterCommandsOnce();
  CmdBase object;
  CDatString result;
  // Each refusal logs one line under the name RObject::ExecuteCommandf, even when it is reached
  // through ExecuteCommand. An unknown command is logged at Dev level. A blank or null line is
  // refused without any log line. Arguments are numbered from 1 in these messages.
  LogCapture log;
  EXPECT_FALSE(object.ExecuteCommand(result, "Add 1"));
  EXPECT_FALSE(object.ExecuteCommand(result, "NoSuchCommand \"x y\""));
  EXPECT_FALSE(object.ExecuteCommand(result, "    "));
  EXPECT_FALSE(object.ExecuteCommand(result, nullptr));
  // 32 words: within the word limit, but Seven takes no parameters, so the 31 extra words are an
  // error.
  std::string thirtyTwo = "Seven";
  for (int i = 0; i < 31; ++i) thirtyTwo += " x";
  EXPECT_FALSE(object.ExecuteCommand(result, thirtyTwo.c_str()));
  // Past a limit nothing runs, not even the command the first words name: the
  // extra word cut off would have made a refused line run.
  const std::string thirtyThree = thirtyTwo + " x";
  // 5 + 300 + 1 = 306 characters, over the 255 limit, although it holds only two words.
  const std::string spaced = "Seven" + std::string(300, ' ') + "X";
  CDatString untouched("untouched");
  EXPECT_FALSE(object.ExecuteCommand(untouched, thirtyThree.c_str()));
  EXPECT_FALSE(object.ExecuteCommand(untouched, spaced.c_str()));
  EXPECT_STREQ(*untouched, "untouched");
  EXPECT_FALSE(object.ExecuteCommand(result, "Seven X"));
  EXPECT_FALSE(object.ExecuteCommand(result, "Add 1 4294967296"));
  EXPECT_FALSE(object.ExecuteCommand(result, "Scale 1 1e39"));
  EXPECT_FALSE(object.ExecuteCommand(result, "Scale 1 -nan"));
  EXPECT_FALSE(object.ExecuteCommand(result, "Scale 1 1e-60"));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "[Log] RObject::ExecuteCommandf: \"Add\": Found 1 parameters, expecting 2",
                           "[Log][Dev] RObject::ExecuteCommandf: \"NoSuchCommand\": Unrecognized command",
                           "[Log] RObject::ExecuteCommandf: \"Seven\": Found 31 parameters, expecting 0",
                           "[Log] RObject::ExecuteCommandf: \"" + thirtyThree +
                               "\": Refused: the command line has more than 32 words",
                           "[Log] RObject::ExecuteCommandf: \"" + spaced +
                               "\": Refused: the command line is longer than 255 characters",
                           "[Log] RObject::ExecuteCommandf: \"Seven\": Found 1 parameters, expecting 0",
                           "[Log] RObject::ExecuteCommandf: \"Add\": Parameter 2: The number 4294967296 is outside "
                           "the range -2147483648 to 2147483647",
                           "[Log] RObject::ExecuteCommandf: \"Scale\": Parameter 2: The number 1e39 is outside the "
                           "range -3.40282e+38 to 3.40282e+38",
                           "[Log] RObject::ExecuteCommandf: \"Scale\": Parameter 2: The number -nan is not a number",
                           "[Log] RObject::ExecuteCommandf: \"Scale\": Parameter 2: The number 1e-60 is too close "
                           "to 0: a number other than 0 must be at least 1.4013e-45 away from it",
                       }));
}

// Lookup starts at the object's own class and moves up the super chain. The first table that holds
// the name wins, so CmdDerived's Shadow hides CmdBase's.
TEST(CommandRunTest, LooksUpTheClassChainMostDerivedFirst) {
  RegisterCommandsOnce();
  CmdBase base;
  CmdDerived derived;
  CDatString result;
  EXPECT_TRUE(derived.ExecuteCommand(result, "Seven"));  // only on the super class
  EXPECT_STREQ(*result, "7");
  EXPECT_TRUE(derived.ExecuteCommand(result, "Shadow"));
  EXPECT_STREQ(*result, "2");
  EXPECT_TRUE(base.ExecuteCommand(result, "Shadow"));
  EXPECT_STREQ(*result, "1");
  EXPECT_TRUE(derived.ExecuteCommand(result, "Special"));
  EXPECT_FALSE(base.ExecuteCommand(result, "Special"));
}

// ExecuteCommandf formats the line printf-style before running it. Partner names ignore case like
// any other command name.
TEST(CommandRunTest, DisabledPartnersAreOrdinaryCommands) {
  RegisterCommandsOnce();
  CmdDerived object;
  CDatString result;
  gDisabled = 1;
  EXPECT_TRUE(object.ExecuteCommandf(result, "%s_Disabled", "EditRename"));
  EXPECT_STREQ(*result, "1");
  gDisabled = 0;
  EXPECT_TRUE(object.ExecuteCommandf(result, "%s_Disabled", "editrename"));
  EXPECT_STREQ(*result, "0");
  // The partner only answers; running the command is up to the caller.
  int before = gRenames;
  // The form without a result string also runs the command.
  EXPECT_TRUE(object.ExecuteCommandf("EditRename"));
  EXPECT_EQ(gRenames, before + 1);
  // A command without a partner has nothing to ask.
  EXPECT_FALSE(object.ExecuteCommandf("Nothing_Disabled"));
}

// Grow changes the class's command table while one of its entries is running, and SelfDelete frees
// the object during its own command. The test expects both to report success.
TEST(CommandRunTest, CommandsMayChangeTheTableOrDestroyTheObject) {
  RegisterCommandsOnce();
  CDatString result;
  CmdBase object;
  EXPECT_TRUE(object.ExecuteCommand(result, "Grow"));
  EXPECT_STREQ(*result, "5");

  RObject* doomed = CmdDerived::StaticGetClass()->New();
  ASSERT_NE(doomed, nullptr);
  EXPECT_TRUE(doomed->ExecuteCommandf("SelfDelete"));
}

namespace cmdtest {
// Separate classes, so the registrations and removals below leave the command tables that other
// tests share untouched.
class CmdUnload : public RObject {
  TRV_DECLARE_CLASS(CmdUnload, RClass)
};
class CmdUnloadDerived : public CmdUnload {
  TRV_DECLARE_CLASS(CmdUnloadDerived, RClass)
};
TRV_IMPLEMENT_CLASS(CmdUnload, RObject, RClass)
TRV_IMPLEMENT_CLASS(CmdUnloadDerived, CmdUnload, RClass)
int32_t Mine(RObject*) { return 1; }
int32_t Theirs(RObject*) { return 2; }
int32_t Base(RObject*) { return 3; }
}  // namespace cmdtest

// A plug-in that unloads takes back exactly the entries it made: the name in any
// case and its own function, never a namesake of someone else's.
TEST(CommandRegistrationTest, UnregisterRemovesOnlyThatNameWithThatFunction) {
  // Sets up a name on the super class, two entries of the same name on the subclass, and one
  // unrelated entry, so removal can be told apart by both name and function.
  RClass* base = CmdUnload::StaticGetClass();
  RClass* cls = CmdUnloadDerived::StaticGetClass();
  ASSERT_TRUE(base->RegisterCommand(&Base, "int", "Import", "()"));
  ASSERT_TRUE(cls->RegisterCommand(&Theirs, "int", "Other", "()"));
  ASSERT_TRUE(cls->RegisterCommand(&Mine, "int", "Import", "()"));
  ASSERT_TRUE(cls->RegisterCommand(&Theirs, "int", "Import", "()"));
  // Taken after setup, so the refusals that follow can be shown to change nothing.
  const uint32_t count = cls->GetCommandCount();
  CmdUnloadDerived object;
  CDatString result;

  // Refusals change nothing.
  EXPECT_FALSE(cls->UnregisterCommand("Import", &Base));  // not this class's
  EXPECT_FALSE(cls->UnregisterCommand("Other", &Mine));   // another name
  EXPECT_FALSE(cls->UnregisterCommand(nullptr, &Mine));
  // The cast picks the overload that takes an untyped function; a null function matches no entry.
  EXPECT_FALSE(cls->UnregisterCommand("Import", static_cast<void*>(nullptr)));
  EXPECT_EQ(cls->GetCommandCount(), count);

  // The name matches in any case, but the function must be the very one registered, so only Mine's
  // entry goes.
  EXPECT_TRUE(cls->UnregisterCommand("iMPORT", &Mine));
  EXPECT_EQ(cls->GetCommandCount(), count - 1);
  ASSERT_TRUE(object.ExecuteCommand(result, "Import"));
  EXPECT_STREQ(*result, "2");  // the namesake registered after it is found now
  EXPECT_FALSE(cls->UnregisterCommand("Import", &Mine));  // only once

  EXPECT_TRUE(cls->UnregisterCommand("Import", &Theirs));
  ASSERT_TRUE(object.ExecuteCommand(result, "Import"));
  EXPECT_STREQ(*result, "3");  // falls through to the super class
  ASSERT_TRUE(object.ExecuteCommand(result, "Other"));
  EXPECT_STREQ(*result, "2");

  // Once the super's entry is gone too, no class in the chain has Import, and running it fails.
  EXPECT_TRUE(base->UnregisterCommand("Import", &Base));
  EXPECT_FALSE(object.ExecuteCommand(result, "Import"));
}
