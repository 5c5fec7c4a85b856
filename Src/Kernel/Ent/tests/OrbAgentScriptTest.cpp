#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/File.h"
#include "Core/Mem.h"
#include "Core/tests/LogCapture.h"
#include "Ent/OrbAgentScript.h"
#include "Ent/TalGrammar.h"
#include "PlumeParser.h"

using namespace TRV;

namespace {

// Counts the rebinds a script asks for.
class CCountingUser : public IOrbAgentScriptUser {
 public:
  void AgentScriptRebind() override { ++rebinds; }
  int rebinds = 0;
};

// The listing of every action of a compiled script, as logged.
std::string Listing(const COrbAgentScript& script) {
  LogCapture log;
  for (const COrbAgentAction& action : script.GetActions()) script.Dump(&action);
  return log.Text();
}

// Compiles `text` as "t" and returns the listing, or the warnings when it fails.
std::string CompileAndList(const char* text) {
  COrbAgentScript script;
  LogCapture log;
  if (!script.Compile(text, "t")) return log.Text();
  return Listing(script);
}

bool Empty(const COrbAgentScript& script) {
  return script.GetChannels().IsEmpty() && script.GetInputs().IsEmpty() && script.GetActions().IsEmpty() &&
         script.GetTests().IsEmpty() && script.GetRandomBlockCount() == 0;
}

}  // namespace

TEST(OrbAgentScriptTest, SourceToListing) {
  struct Case {
    const char* text;
    const char* listing;
  };
  const Case cases[] = {
      // The channel and the quoted text are the action's strings 0 and 1.
      {"channels { body; } action Main set (1) body { script \"r\"; }",
       "[Log] Action: Main\n"
       "[Log] 0000: SETB body 0009 (check 2 bind 2)\n"
       "[Log] 0005: PUSHS r\n"
       "[Log] 0007: SCRIPT\n"
       "[Log] 0008: SETE\n"
       "[Log] 0009: RETURN\n"},
      // set checks at n + 1, force at n + 2; both bind at n + 1.
      {"channels { body; } action Main set body return; force (2) body {}",
       "[Log] Action: Main\n"
       "[Log] 0000: SETB body 0007 (check 1 bind 1)\n"
       "[Log] 0005: RETURN\n"
       "[Log] 0006: SETE\n"
       "[Log] 0007: SETB body 000d (check 4 bind 3)\n"
       "[Log] 000c: SETE\n"
       "[Log] 000d: RETURN\n"},
      // Value names compare without regard to case.
      {"channels { c; } inputs { mood = calm, angry; } action Main if (mood = ANGRY) script \"a\"; else script \"b\";",
       "[Log] Action: Main\n"
       "[Log] 0000: PUSHSI mood (aliased 0)\n"
       "[Log] 0003: PUSHS angry\n"
       "[Log] 0005: CMPEQ\n"
       "[Log] 0006: JF 000d\n"
       "[Log] 0008: PUSHS a\n"
       "[Log] 000a: SCRIPT\n"
       "[Log] 000b: JMP 0010\n"
       "[Log] 000d: PUSHS b\n"
       "[Log] 000f: SCRIPT\n"
       "[Log] 0010: RETURN\n"},
      {"channels { c; } inputs { a = x; b = y; c = z; } action Main if (a = x and b = y or c != z) return;",
       "[Log] Action: Main\n"
       "[Log] 0000: PUSHSI a (aliased 0)\n"
       "[Log] 0003: PUSHS x\n"
       "[Log] 0005: CMPEQ\n"
       "[Log] 0006: COPY\n"
       "[Log] 0007: JF 0010\n"
       "[Log] 0009: POP\n"
       "[Log] 000a: PUSHSI b (aliased 0)\n"
       "[Log] 000d: PUSHS y\n"
       "[Log] 000f: CMPEQ\n"
       "[Log] 0010: COPY\n"
       "[Log] 0011: JT 001a\n"
       "[Log] 0013: POP\n"
       "[Log] 0014: PUSHSI c (aliased 0)\n"
       "[Log] 0017: PUSHS z\n"
       "[Log] 0019: CMPNE\n"
       "[Log] 001a: JF 001d\n"
       "[Log] 001c: RETURN\n"
       "[Log] 001d: RETURN\n"},
      // Random blocks are numbered across actions, nested ones taking the next number;
      // keepchance belongs to the innermost random.
      {"channels { c; } action Main random { chance 1 script \"x\"; chance 2 random { chance 3 {} } }"
       " action Other random { chance 255 {} keepchance 1 2; }",
       "[Log] Action: Main\n"
       "[Log] 0000: RND[0] 3 \n"
       "[Log] 0003: RCMP 1\n"
       "[Log] 0005: JF 000b\n"
       "[Log] 0007: PUSHS x\n"
       "[Log] 0009: SCRIPT\n"
       "[Log] 000a: RCLOSE\n"
       "[Log] 000b: RCMP 2\n"
       "[Log] 000d: JF 0019\n"
       "[Log] 000f: RND[1] 3 \n"
       "[Log] 0012: RCMP 3\n"
       "[Log] 0014: JF 0017\n"
       "[Log] 0016: RCLOSE\n"
       "[Log] 0017: POP\n"
       "[Log] 0018: RCLOSE\n"
       "[Log] 0019: POP\n"
       "[Log] 001a: RETURN\n"
       "[Log] Action: Other\n"
       "[Log] 0000: RND[2] 255 \n"
       "[Log] 0003: RCMP 255\n"
       "[Log] 0005: JF 0008\n"
       "[Log] 0007: RCLOSE\n"
       "[Log] 0008: RKEEP[2] 1.000 2.000\n"
       "[Log] 000c: POP\n"
       "[Log] 000d: RETURN\n"},
      // An input name in a string contributes its alias.
      {"channels { c; } inputs { mood = calm \"Calm\"; } action Main script str(\"a_\", mood, \"_b\");"
       " if (hasno(\"s\")) notify 0.5 \"n\";",
       "[Log] Action: Main\n"
       "[Log] 0000: STRB\n"
       "[Log] 0001: PUSHS a_\n"
       "[Log] 0003: PUSHSI mood (aliased 1)\n"
       "[Log] 0006: PUSHS _b\n"
       "[Log] 0008: STRE\n"
       "[Log] 0009: SCRIPT\n"
       "[Log] 000a: PUSHS s\n"
       "[Log] 000c: IFHASNO\n"
       "[Log] 000d: JF 0013\n"
       "[Log] 000f: PUSHS n\n"
       "[Log] 0011: NOTIFY 0.500000\n"
       "[Log] 0013: RETURN\n"},
      {"channels { c; } inputs { .state = idle, busy; } action Main localbind state = busy; localbind STATE idle;",
       "[Log] Action: Main\n"
       "[Log] 0000: PUSHS state\n"
       "[Log] 0002: PUSHS busy\n"
       "[Log] 0004: BIND\n"
       "[Log] 0005: PUSHS state\n"
       "[Log] 0007: PUSHS idle\n"
       "[Log] 0009: BIND\n"
       "[Log] 000a: RETURN\n"},
      // An action may call and time itself and those before it.
      {"channels { c; d; } action Main timer 0.25 Main; call Main; action Other timer 2 Main; syncchannel d; resetchannel c;"
       " startframe 0.5 1; keepset 1.5 2; blend 0.2; rate 2; duration 3; looping 1; restart 0;"
       " waitblend 1; waitblendout 1; blendin 0; blendnull 1; action Last {}",
       "[Log] Action: Main\n"
       "[Log] 0000: TIMER 0.250000\n"
       "[Log] 0003: CALL Main\n"
       "[Log] 0005: RETURN\n"
       "[Log] Action: Other\n"
       "[Log] 0000: TIMER 2.000000\n"
       "[Log] 0003: SYNC d\n"
       "[Log] 0005: RESET c\n"
       "[Log] 0007: SFRAME 0.500 1.000\n"
       "[Log] 000a: SETKEEP 1.500 2.000\n"
       "[Log] 000d: BLEND 0.200\n"
       "[Log] 000f: RATE 2.000\n"
       "[Log] 0011: DURATION 3.000\n"
       "[Log] 0013: LOOPING 1\n"
       "[Log] 0015: RESTART 0\n"
       "[Log] 0017: WAITBLENDIN 1\n"
       "[Log] 0019: WAITBLENDOUT 1\n"
       "[Log] 001b: BLENDIN 0\n"
       "[Log] 001d: BLENDNULL 1\n"
       "[Log] 001f: RETURN\n"
       "[Log] Action: Last\n"
       "[Log] 0000: RETURN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompileAndList(c.text), c.listing);
  }
}

TEST(OrbAgentScriptTest, ListingOfOddCode) {
  COrbAgentScript script;
  ASSERT_TRUE(script.Compile("channels { c; } action A return;", "t"));
  COrbAgentAction action(COrbRefString("X"), &script);
  LogCapture log;
  script.Dump(&action);
  // An unknown opcode is one word; an index past a table prints as ""; a cut
  // instruction ends the listing.
  action.code.AddItem(99);
  action.code.AddItem(AGENT_OP_PUSHS);
  action.code.AddItem(7);
  action.code.AddItem(AGENT_OP_SETB);
  action.code.AddItem(0);
  script.Dump(&action);
  EXPECT_EQ(log.Text(),
            "[Log] Action: X\n[Log]     No code\n"
            "[Log] Action: X\n[Log] 0000: UNKNOWN 99\n[Log] 0001: PUSHS \n");
}

TEST(OrbAgentScriptTest, CompileErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const std::string longName(256, 'n');
  const std::string longText = "channels { c; } action a script \"" + longName + "\";";
  const std::string longChannel = "channels { " + longName + "; } action a return;";
  const Case cases[] = {
      {"action a return;", "\"channels\" block not found"},
      {"channels { c; } action a return; channels { d; }", "Multiple \"channels\" blocks found"},
      {"channels { c; } inputs { a = b; } inputs { c = d; } action a return;", "Multiple \"inputs\" blocks found"},
      {"channels { c; } inputs { a = b; }", "No actions found"},
      {"channels { c; } action a return; test { onpress \"k\" call a; } test { onpress \"j\" call a; }",
       "Multiple \"test\" blocks found"},
      {"channels { c; } action a return; transition nope { from x = a; }",
       "Unrecognized input name \"nope\" for transition"},
      {"channels { c; } inputs { m = x; } action a return; transition m { from x = a; } transition m { to x = a; }",
       "Input \"m\" already has a transition block"},
      {"channels { c; } inputs { m = x; } action a return; transition m { from y = a; }",
       "Unrecognized input value name \"y\" for transition"},
      {"channels { c; } inputs { m = x; } action a return; transition m { to x = b; }",
       "Unrecognized action name \"b\" for transition"},
      {"channels { c; } action a set d return;", "Unrecognized channel name \"d\""},
      {"channels { c; } action a syncchannel d;", "Unrecognized channel name \"d\""},
      {"channels { c; } action a if (m = x) return;", "Unrecognized input name \"m\""},
      {"channels { c; } action a script str(m);", "Unrecognized input name \"m\""},
      {"channels { c; } inputs { m = x; } action a if (m = y) return;", "Unrecognized value name \"y\" for input \"m\""},
      // Only actions earlier in the text, or the action itself, can be named.
      {"channels { c; } action a call b; action b return;", "Unrecognized action name \"b\""},
      {"channels { c; } action a timer 1 b; action b return;", "Unrecognized action name \"b\""},
      {"channels { c; } action a random { }", "\"random\" blocks must have at least one \"chance\" block within them"},
      {"channels { c; } action a random { chance 200 {} chance 56 {} }",
       "\"random\" blocks cannot have a \"chance\" total exceeding 255."},
      // A chance too large for 32 bits does not wrap round to a small total.
      {"channels { c; } action a random { chance 99999999999 {} chance 2 {} }",
       "\"random\" blocks cannot have a \"chance\" total exceeding 255."},
      {"channels { c; } action a random { chance 0 {} }", "\"chance\" blocks must have positive integer chance values"},
      {"channels { c; } action a chance 1 {}", "\"chance\" blocks can only exist inside a \"random\" block"},
      {"channels { c; } action a keepchance 1 2;", "\"keepchance\" can only exist inside a \"random\" block"},
      {"channels { c; } inputs { mood = calm; } action a localbind mood = calm;",
       "Input \"mood\" is not local; only local inputs can be bound within actions"},
      {"channels { c; } inputs { .m = x; } action a localbind m = y;", "Unrecognized value name \"y\" for input \"m\""},
      {longText.c_str(), "Name too long (256 characters)"},
      {longChannel.c_str(), "Name too long (256 characters)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    COrbAgentScript script;
    LogCapture log;
    EXPECT_FALSE(script.Compile(c.text, "t"));
    EXPECT_EQ(log.Text(), "[Warning] t : " + std::string(c.message) + "\n");
    EXPECT_TRUE(Empty(script));
  }
}

// A second name of one kind (letter case aside) could never be reached by it: each
// is an error naming the lines of both, and the script stays empty.
TEST(OrbAgentScriptTest, TwoOfOneNameAreAnErrorNamingBothLines) {
  struct Case {
    const char* text;
    const char* message;  // null: compiles
  };
  const Case cases[] = {
      {"channels { c; }\naction Walk return;\naction Run return;\naction walk return;",
       "Two actions are named \"walk\", on line 2 and on line 4"},
      {"channels { c; }\naction Walk return;\n\naction Walk call Walk;",
       "Two actions are named \"Walk\", on line 2 and on line 4"},
      {"channels {\n  body;\n  Body;\n}\naction a return;", "Two channels are named \"Body\", on line 2 and on line 3"},
      {"channels { c; }\ninputs {\n  mood = calm;\n  MOOD = angry;\n}\naction a return;",
       "Two inputs are named \"MOOD\", on line 3 and on line 4"},
      {"channels { c; }\ninputs { mood = calm, angry,\n  Calm; }\naction a return;",
       "Two values of input \"mood\" are named \"Calm\", on line 2 and on line 3"},
      // One name in two kinds, and one value name in two inputs, are no repeat.
      {"channels { walk; }\ninputs { walk = walk; run = walk; }\naction walk return;", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    COrbAgentScript script;
    LogCapture log;
    const bool compiled = script.Compile(c.text, "t");
    if (!c.message) {
      EXPECT_TRUE(compiled) << log.Text();
      continue;
    }
    EXPECT_FALSE(compiled);
    EXPECT_EQ(log.Text(), "[Warning] t : " + std::string(c.message) + "\n");
    EXPECT_EQ(script.GetLastError(), "t : " + std::string(c.message));
    EXPECT_TRUE(Empty(script));
  }
}

// A NUL or 0xFF byte between statements is no end of the text: the lexer would stop
// there and leave the rest neither compiled nor reported. Each is a syntax error
// naming its line and column, wherever it stands, and the script stays empty.
TEST(OrbAgentScriptTest, AStrayNulOrFfByteIsAnErrorNamingItsLine) {
  const std::string good = "channels { c; }\naction a return;\naction b return;\n";
  struct Case {
    const char* what;
    size_t at;   // the byte's place in `good`, put in before that character
    char byte;
    int line, column;
  };
  const Case cases[] = {
      {"NUL between two actions", good.find("action b"), '\0', 3, 1},
      {"0xFF between two actions", good.find("action b"), '\xFF', 3, 1},
      {"NUL inside the channels", good.find("c;"), '\0', 1, 12},
      {"0xFF at the end", good.size(), '\xFF', 4, 1},
      {"NUL first", 0, '\0', 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    text.insert(c.at, 1, c.byte);
    COrbAgentScript script;
    LogCapture log;
    EXPECT_FALSE(script.Compile(text.data(), uint32_t(text.size()), "t"));
    const std::string message = "t(" + std::to_string(c.line) + ") : syntax error(" + std::to_string(c.column) +
                                ") : Found " + (c.byte ? "the byte 0xFF" : "a NUL byte") +
                                ", which no TAL text holds";
    EXPECT_EQ(log.Text(), "[Warning] " + message + "\n");
    EXPECT_EQ(script.GetLastError(), message);
    EXPECT_TRUE(Empty(script));
  }
  // The same text without the byte compiles whole, both actions.
  COrbAgentScript script;
  ASSERT_TRUE(script.Compile(good.data(), uint32_t(good.size()), "t"));
  EXPECT_EQ(script.GetActions().GetCount(), 2u);
  EXPECT_STREQ(script.GetLastError(), "");
}

TEST(OrbAgentScriptTest, LimitsThatCompile) {
  const std::string name(255, 'n');
  const std::string texts[] = {
      "channels { c; } action a random { chance 200 {} chance 55 {} }",
      "channels { " + name + "; } action a script \"" + name + "\";",
      "channels { c; } action a call a; timer 1 a;",
      // Test bindings are looked up when a key is pressed, not here.
      "channels { c; } action a return; test { onpress \"k\" { bind nope = none; call nothing; } }",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    COrbAgentScript script;
    LogCapture log;
    EXPECT_TRUE(script.Compile(text.c_str(), "t"));
    EXPECT_EQ(log.Text(), "");
  }
}

// Every number operand at the edge of what its field holds compiles to that value;
// one past it is a compile error naming the number and its line, never a wrapped
// or saturated operand.
TEST(OrbAgentScriptTest, NumbersAtTheEdgesOfTheirFields) {
  struct Case {
    const char* statement;  // on line 3 of the text
    std::vector<uint32_t> operands;  // the words after the opcode when it compiles
    const char* error;               // else the error after "t : "
  };
  const Case cases[] = {
      {"set (4294967294) c return;", {0, 7, 0xFFFFFFFFu, 0xFFFFFFFFu}, nullptr},
      {"set (4294967295) c return;", {},
       "Number 4294967295 on line 3 does not fit a \"set\" level (at most 4294967294)"},
      {"force (4294967293) c return;", {0, 7, 0xFFFFFFFFu, 0xFFFFFFFEu}, nullptr},
      {"force (4294967294) c return;", {},
       "Number 4294967294 on line 3 does not fit a \"force\" level (at most 4294967293)"},
      {"force (4294967295) c return;", {},
       "Number 4294967295 on line 3 does not fit a \"force\" level (at most 4294967293)"},
      {"force (7) c return;", {0, 7, 9, 8}, nullptr},
      {"looping 4294967295;", {0xFFFFFFFFu}, nullptr},
      {"looping 4294967296;", {}, "Number 4294967296 on line 3 does not fit a \"looping\" value (at most 4294967295)"},
      {"looping 99999999999;", {},
       "Number 99999999999 on line 3 does not fit a \"looping\" value (at most 4294967295)"},
      {"restart 4294967296;", {}, "Number 4294967296 on line 3 does not fit a \"restart\" value (at most 4294967295)"},
      {"waitblend 4294967296;", {},
       "Number 4294967296 on line 3 does not fit a \"waitblendin\" value (at most 4294967295)"},
      {"waitblendout 4294967296;", {},
       "Number 4294967296 on line 3 does not fit a \"waitblendout\" value (at most 4294967295)"},
      {"blendin 4294967296;", {}, "Number 4294967296 on line 3 does not fit a \"blendin\" value (at most 4294967295)"},
      {"blendnull 0004294967295;", {0xFFFFFFFFu}, nullptr},
      {"blendnull 4294967296;", {},
       "Number 4294967296 on line 3 does not fit a \"blendnull\" value (at most 4294967295)"},
      // Single-precision floats: the largest finite value, and the smallest above 0.
      {"rate 3.4028234e38;", {0x7F7FFFFFu}, nullptr},
      {"rate 1e39;", {}, "Number 1e39 on line 3 does not fit a \"rate\" (at most 3.40282e+38)"},
      {"rate 3.5e38;", {}, "Number 3.5e38 on line 3 does not fit a \"rate\" (at most 3.40282e+38)"},
      {"rate 1.5e-45;", {0x00000001u}, nullptr},
      {"rate 1e-50;", {}, "Number 1e-50 on line 3 does not fit a \"rate\" (at least 1.4013e-45 when not 0)"},
      {"rate 0.0e50;", {0}, nullptr},
      {"blend 1e39;", {}, "Number 1e39 on line 3 does not fit a \"blend\" time (at most 3.40282e+38)"},
      {"duration 1e39;", {}, "Number 1e39 on line 3 does not fit a \"duration\" (at most 3.40282e+38)"},
      // An integer of 40 digits is too large for a float too; its text is cut for the message.
      {"blend 9999999999999999999999999999999999999999;", {},
       "Number 9999999999999999999999999999999999999999 on line 3 does not fit a \"blend\" time (at most "
       "3.40282e+38)"},
      {"blend 99999999999999999999999999999999999999999;", {},
       "Number 9999999999999999999999999999999999999999... (41 characters) on line 3 does not fit a \"blend\" time "
       "(at most 3.40282e+38)"},
      {"notify 1e39 \"n\";", {}, "Number 1e39 on line 3 does not fit a \"notify\" time (at most 3.40282e+38)"},
      {"timer 1e39 a;", {}, "Number 1e39 on line 3 does not fit a \"timer\" time (at most 3.40282e+38)"},
      {"startframe 0 1e39;", {}, "Number 1e39 on line 3 does not fit a \"startframe\" value (at most 3.40282e+38)"},
      {"keepset 1e39 0;", {}, "Number 1e39 on line 3 does not fit a \"keepset\" time (at most 3.40282e+38)"},
      {"random { chance 1 { keepchance 0 1e39; } }", {},
       "Number 1e39 on line 3 does not fit a \"keepchance\" time (at most 3.40282e+38)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string text = std::string("channels { c; }\naction a\n") + c.statement + "\n";
    COrbAgentScript script;
    LogCapture log;
    const bool compiled = script.Compile(text.c_str(), "t");
    if (c.error) {
      EXPECT_FALSE(compiled);
      EXPECT_EQ(log.Text(), "[Warning] t : " + std::string(c.error) + "\n");
      EXPECT_TRUE(Empty(script));
      continue;
    }
    ASSERT_TRUE(compiled) << log.Text();
    const TDatArray<uint32_t>& code = script.GetActions()[0].code;
    ASSERT_GT(code.GetCount(), c.operands.size());
    EXPECT_EQ(std::vector<uint32_t>(code.GetData() + 1, code.GetData() + 1 + c.operands.size()), c.operands);
  }
}

TEST(OrbAgentScriptTest, Tables) {
  COrbAgentScript script;
  ASSERT_TRUE(script.Compile(
      "channels { Body; face; }\n"
      "inputs { mood = calm, angry \"Grr!\"; .state = idle; }\n"
      "action Up return;\n"
      "action Down return;\n"
      "transition mood { from calm to angry = Up; to calm = Down; from angry = None; }\n"
      "test { onpress \"Space\" { bind mood = angry; call Up; } onrelease \"Space\" call down; }\n",
      "t"));
  ASSERT_EQ(script.GetChannels().GetCount(), 2u);
  EXPECT_EQ(script.FindChannel("FACE"), 1);
  EXPECT_EQ(script.FindChannel("hand"), -1);

  ASSERT_EQ(script.GetInputs().GetCount(), 2u);
  const COrbAgentScript::SInput& mood = script.GetInputs()[0];
  EXPECT_EQ(mood.flags, 0u);
  EXPECT_EQ(script.GetInputs()[1].flags, COrbAgentScript::kInputLocal);
  ASSERT_EQ(mood.values.GetCount(), 2u);
  EXPECT_STREQ(*mood.values[0].alias, "calm");
  EXPECT_STREQ(*mood.values[1].alias, "Grr!");
  EXPECT_EQ(script.FindInputValue(0, "ANGRY"), 1);
  EXPECT_EQ(script.FindInputValue(1, "angry"), -1);
  EXPECT_EQ(script.FindInputValue(2, "calm"), -1);
  // Rows are the value left, columns the value taken; a later line overwrites, and
  // None clears the row of angry. Input state has no transition block.
  ASSERT_EQ(mood.transitions.GetCount(), 4u);
  EXPECT_EQ(mood.transitions[0], COrbRefString("Down"));
  EXPECT_EQ(mood.transitions[1], COrbRefString("Up"));
  EXPECT_EQ(mood.transitions[2], COrbRefString());
  EXPECT_EQ(mood.transitions[3], COrbRefString());
  EXPECT_TRUE(script.GetInputs()[1].transitions.IsEmpty());

  // A name finds its action whatever the case of its letters.
  EXPECT_EQ(script.GetActions().GetCount(), 2u);
  EXPECT_EQ(script.FindAction("UP"), 0);
  EXPECT_EQ(script.FindAction("down"), 1);
  EXPECT_EQ(script.GetActions()[1].script, &script);

  ASSERT_EQ(script.GetTests().GetCount(), 2u);
  const COrbAgentScript::STest& press = script.GetTests()[0];
  EXPECT_STREQ(*press.key, "Space");
  EXPECT_EQ(press.release, 0u);
  ASSERT_EQ(press.bindings.GetCount(), 2u);
  EXPECT_EQ(press.bindings[0].input, COrbRefString("mood"));
  EXPECT_EQ(press.bindings[0].value, COrbRefString("angry"));
  EXPECT_EQ(press.bindings[0].action, COrbRefString());
  EXPECT_EQ(press.bindings[1].action, COrbRefString("up"));
  EXPECT_EQ(press.bindings[1].input, COrbRefString());
  EXPECT_EQ(script.GetTests()[1].release, 1u);
}

// A compile starts from empty tables: names spelt differently by the new text are
// listed as the new text spells them.
TEST(OrbAgentScriptTest, RecompilingTakesTheNewSpelling) {
  // Names no other test interns, so that only the script's tables hold them.
  COrbAgentScript script;
  ASSERT_TRUE(script.Compile("channels { Plinth; } inputs { Quorum = Zephyr; } action Wobble return;", "t"));
  ASSERT_TRUE(script.Compile("channels { PLINTH; } inputs { quorum = zephyr; } action wobble return;", "t"));
  EXPECT_STREQ(*script.GetChannels()[0], "PLINTH");
  EXPECT_STREQ(*script.GetInputs()[0].name, "quorum");
  EXPECT_STREQ(*script.GetInputs()[0].values[0].name, "zephyr");
  EXPECT_STREQ(*script.GetActions()[0].name, "wobble");
}

// Every compile ends with one rebind of each listed user, and a failed one leaves
// the script empty, whatever the failure.
TEST(OrbAgentScriptTest, EveryOutcomeRebindsAndFailuresEmpty) {
  struct Case {
    const char* text;  // null: no text
    bool ok;
    const char* log;
  };
  const Case cases[] = {
      {"channels { c; } action a return;", true, ""},
      {nullptr, false, ""},
      {"channels { c; } action", false, "[Warning] Unnamed(1) : syntax error(23) : Found \"(eoi)\"\n"},
      {"channels { c; } action a return; /* open", false,
       "[Warning] Unnamed(1) : syntax error(41) : Found block comment without terminating \"*/\"\n"},
      {"/* only a comment */", false, "[Warning] Unnamed(1) : syntax error(21) : Found \"(eoi)\"\n"},
      {"channels { c; } action a call b;", false, "[Warning] Unnamed : Unrecognized action name \"b\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    COrbAgentScript script;
    CCountingUser user;
    CCountingUser other;
    script.AddUser(&user);
    script.AddUser(&other);
    // Start from a compiled script, so that emptying shows.
    ASSERT_TRUE(script.Compile("channels { x; } inputs { i = v; } action z random { chance 1 {} }", nullptr));
    LogCapture log;
    EXPECT_EQ(script.Compile(c.text, nullptr), c.ok);
    EXPECT_EQ(log.Text(), c.log);
    EXPECT_EQ(user.rebinds, 2);
    EXPECT_EQ(other.rebinds, 2);
    EXPECT_EQ(Empty(script), !c.ok);
  }
}

TEST(OrbAgentScriptTest, UsersAreListedAndRemoved) {
  COrbAgentScript script;
  CCountingUser user;
  CCountingUser other;
  script.AddUser(&user);
  script.AddUser(&other);
  script.AddUser(&user);
  script.RemoveUser(&user);  // every occurrence
  script.Compile(nullptr, nullptr);
  EXPECT_EQ(user.rebinds, 0);
  EXPECT_EQ(other.rebinds, 1);
  EXPECT_EQ(script.GetUsers().GetCount(), 1u);
}

// The path immediate actions take: a statement tree compiled into a stream,
// errors caught and logged.
TEST(OrbAgentScriptTest, CompileActionOnItsOwn) {
  COrbAgentScript script;
  ASSERT_TRUE(script.Compile("channels { c; } action a random { chance 1 {} }", "t"));
  struct Case {
    const char* text;
    bool ok;
    uint32_t words;
    const char* log;
  };
  const Case cases[] = {
      {"action x set c random { chance 2 call a; }", true, 17, ""},
      {"action x {}", true, 0, ""},
      {"action x random { chance 1 {} } chance 1 {}", false, 9,
       "[Log] COrbAgentScript::CompileAction: \"chance\" blocks can only exist inside a \"random\" block\n"},
      {"action x random { chance 1 call y; }", false, 7,
       "[Log] COrbAgentScript::CompileAction: Unrecognized action name \"y\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    script.SetRandomBlockCount(1);
    int line = 0;
    int column = 0;
    const char* error = nullptr;
    PLUME::IPrsNode* tree = COrbAgentScript::StaticParse(c.text, &line, &column, &error);
    ASSERT_NE(tree, nullptr) << error;
    ASSERT_EQ(tree->GetType(), TAL_NODE_Action);
    COrbAgentAction action(COrbRefString("!Immediate"), &script);
    IFileReadWrite* code = MEM_CreateMemoryFile(nullptr, 0);
    LogCapture log;
    EXPECT_EQ(script.CompileAction(&action, tree->GetChild(1), code, false), c.ok);
    EXPECT_EQ(log.Text(), c.log);
    EXPECT_EQ(code->FileSize(), c.words * 4);
    code->FileClose();
    tree->Release();
    // After an error no random context is left over to swallow the next chance.
    if (!c.ok) {
      PLUME::IPrsNode* again = COrbAgentScript::StaticParse("action x chance 1 {}", nullptr, nullptr, nullptr);
      IFileReadWrite* more = MEM_CreateMemoryFile(nullptr, 0);
      EXPECT_FALSE(script.CompileAction(&action, again->GetChild(1), more, false));
      more->FileClose();
      again->Release();
    }
  }
  // With errors propagating, the caller sees the compile error itself.
  PLUME::IPrsNode* tree = COrbAgentScript::StaticParse("action x call y;", nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  COrbAgentAction action(COrbRefString("x"), &script);
  IFileReadWrite* code = MEM_CreateMemoryFile(nullptr, 0);
  bool thrown = false;
  try {
    script.CompileAction(&action, tree->GetChild(1), code, true);
  } catch (const XOrbAgentCompileError& failure) {
    thrown = true;
    EXPECT_STREQ(failure.GetMessage(), "Unrecognized action name \"y\"");
  }
  EXPECT_TRUE(thrown);
  code->FileClose();
  tree->Release();
}

// A long action is a List chain as deep as it is long; so is a long str(...).
TEST(OrbAgentScriptTest, VeryLongActionsCompile) {
  const int count = 100000;
  std::string text = "channels { c; } inputs { m = v; } action a ";
  for (int i = 0; i < count; ++i) text += "looping 1;";
  text += " script str(";
  for (int i = 0; i < count; ++i) text += "m,";
  text += "\"e\");";
  COrbAgentScript script;
  ASSERT_TRUE(script.Compile(text.c_str(), "t"));
  // looping: 2 words each; str: STRB, 3 words per input, PUSHS e, STRE, SCRIPT; the end.
  EXPECT_EQ(script.GetActions()[0].code.GetCount(), uint32_t(2 * count + 1 + 3 * count + 2 + 1 + 1 + 1));
}

// A condition chain is as deep as it is long; it compiles, and each link's jump
// lands just past its right operand: one term for `and`, the run of terms joined
// by `and` after it for `or`.
TEST(OrbAgentScriptTest, VeryLongConditionChainsCompile) {
  constexpr uint32_t kTerms = 100000;
  struct Case {
    const char* name;
    bool orOdd;   // the links after odd-numbered terms are `or` (else `and`)
    bool orEven;  // likewise after even-numbered terms
  };
  const Case cases[] = {{"and", false, false}, {"or", true, true}, {"alternating", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Link i joins term i - 1 and term i.
    auto isOr = [&c](uint32_t link) { return link % 2 ? c.orOdd : c.orEven; };
    std::string text = "channels { c; } inputs { m = v; } action a if (m = v";
    for (uint32_t i = 1; i < kTerms; ++i) text += isOr(i) ? " or m = v" : " and m = v";
    text += ") return;";
    COrbAgentScript script;
    ASSERT_TRUE(script.Compile(text.c_str(), "t"));
    // Each term: PUSHSI m 0, PUSHS v, CMPEQ (6 words); each link: COPY, JT or JF,
    // target, POP (4); then JF and its target, RETURN, and the end.
    const TDatArray<uint32_t>& code = script.GetActions()[0].code;
    ASSERT_EQ(code.GetCount(), 6 * kTerms + 4 * (kTerms - 1) + 2 + 1 + 1);
    // The code keeps the terms in text order, each link between its two terms.
    uint32_t at = 6;
    for (uint32_t link = 1; link < kTerms; ++link, at += 10) {
      uint32_t past = link + 1;
      if (isOr(link))
        while (past < kTerms && !isOr(past)) ++past;
      ASSERT_EQ(code[at], AGENT_OP_COPY) << link;
      ASSERT_EQ(code[at + 1], isOr(link) ? AGENT_OP_JT : AGENT_OP_JF) << link;
      ASSERT_EQ(code[at + 2], at + 10 * (past - link)) << link;
      ASSERT_EQ(code[at + 3], AGENT_OP_POP) << link;
    }
    EXPECT_EQ(code[at], AGENT_OP_JF);
    EXPECT_EQ(code[at + 1], at + 3);
  }
}
