#include <gtest/gtest.h>

#include <string>

#include "Ent/OrbAgentScript.h"
#include "Ent/TalGrammar.h"
#include "PlumeParser.h"
#include "Core/tests/LineEnds.h"

using namespace TRV;

namespace {

// A tree as text: Kind(child, child, ...), a leaf as Kind"text", a null child as -.
// With `texts` false leaves print their kind only.
std::string Show(PLUME::IPrsNode* node, bool texts = true) {
  if (!node) return "-";
  std::string out = TAL_GetNodeName(node->GetType());
  if (PLUME::SLexToken* token = node->GetToken()) {
    if (texts) out += "\"" + std::string(token->text, size_t(token->length)) + "\"";
    return out;
  }
  out += "(";
  for (unsigned i = 0; i < node->GetChildCount(); ++i) out += (i ? ", " : "") + Show(node->GetChild(i), texts);
  return out + ")";
}

struct SParse {
  std::string tree;  // empty on failure
  int line = 0;
  int column = 0;
  std::string error;
};

SParse Parse(const char* text, bool texts = true) {
  SParse result;
  const char* error = nullptr;
  PLUME::IPrsNode* root = COrbAgentScript::StaticParse(text, &result.line, &result.column, &error);
  if (root) {
    result.tree = Show(root, texts);
    root->Release();
  } else {
    result.error = error ? error : "(null)";
  }
  return result;
}

}  // namespace

TEST(TalGrammarTest, TreesHaveTheShapeTheCompilerWalks) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"channels { body; }", "Channels(Channel(Identifier\"body\"))"},
      {"channels { a; b; c; }",
       "Channels(List(List(Channel(Identifier\"a\"), Channel(Identifier\"b\")), Channel(Identifier\"c\")))"},
      // A value without a text has only its name; one with a text keeps the quotes.
      {"inputs { mood = calm, angry \"Grr\"; .state = a; }",
       "Inputs(List(InputExternal(Identifier\"mood\", List(InputValue(Identifier\"calm\"), "
       "InputValue(Identifier\"angry\", String\"\"Grr\"\"))), InputLocal(Identifier\"state\", "
       "InputValue(Identifier\"a\"))))"},
      // An action's body is the statements up to the next global item; {} makes no node.
      {"action a {}", "Action(Identifier\"a\")"},
      {"action a return; call a; action b {}",
       "List(Action(Identifier\"a\", List(Return(), Call(Identifier\"a\"))), Action(Identifier\"b\"))"},
      {"action a set (3) c { }", "Action(Identifier\"a\", Set(Identifier\"c\", -, Integer\"3\"))"},
      {"action a force c return;", "Action(Identifier\"a\", Force(Identifier\"c\", Return()))"},
      // and binds tighter than or; parentheses group.
      {"action a if (a = b or c = d and e != f) return;",
       "Action(Identifier\"a\", If(Or(Equals(Identifier\"a\", Identifier\"b\"), And(Equals(Identifier\"c\", "
       "Identifier\"d\"), NotEquals(Identifier\"e\", Identifier\"f\"))), Return()))"},
      {"action a if ((a = b or c = d) and has(\"s\")) return;",
       "Action(Identifier\"a\", If(And(Or(Equals(Identifier\"a\", Identifier\"b\"), Equals(Identifier\"c\", "
       "Identifier\"d\")), Ifhas(String\"\"s\"\")), Return()))"},
      // else goes with the nearest if.
      {"action a if (a = b) if (c = d) return; else call a;",
       "Action(Identifier\"a\", If(Equals(Identifier\"a\", Identifier\"b\"), If(Equals(Identifier\"c\", "
       "Identifier\"d\"), Return(), Call(Identifier\"a\"))))"},
      {"action a script str(\"x\", mood); notify 1.5 \"n\";",
       "Action(Identifier\"a\", List(Script(ParamStr(List(String\"\"x\"\", Identifier\"mood\"))), "
       "Notify(Float\"1.5\", String\"\"n\"\")))"},
      {"action a waitblend 1; waitblendin 0;",
       "Action(Identifier\"a\", List(WaitBlendIn(Integer\"1\"), WaitBlendIn(Integer\"0\")))"},
      {"action a localbind s = v; localbind s v;",
       "Action(Identifier\"a\", List(Bind(Identifier\"s\", Identifier\"v\"), Bind(Identifier\"s\", Identifier\"v\")))"},
      {"transition mood { from a = x; from a to b = y; to b = z; }",
       "Transition(Identifier\"mood\", List(List(TransItem(Identifier\"a\", -, Identifier\"x\"), "
       "TransItem(Identifier\"a\", Identifier\"b\", Identifier\"y\")), TransItem(-, Identifier\"b\", "
       "Identifier\"z\")))"},
      {"test { onpress \"k\" call a; onrelease \"k\" { bind m = v; call b; } }",
       "Test(List(OnPress(String\"\"k\"\", Call(Identifier\"a\")), OnRelease(String\"\"k\"\", "
       "List(Bind(Identifier\"m\", Identifier\"v\"), Call(Identifier\"b\")))))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text).tree, c.tree);
  }
}

TEST(TalGrammarTest, LexicalRules) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      // Stray characters are skipped without a message.
      {"inputs { a = b, #c; }",
       "Inputs(InputExternal(Identifier\"a\", List(InputValue(Identifier\"b\"), InputValue(Identifier\"c\"))))"},
      // There is no minus token: the '-' is skipped.
      {"action a startframe -1 2;", "Action(Identifier\"a\", StartFrame(Integer\"1\", Integer\"2\"))"},
      // The longest match wins over a keyword.
      {"channels { settle; }", "Channels(Channel(Identifier\"settle\"))"},
      {"action a rate 2; blend .5; duration 1e2;",
       "Action(Identifier\"a\", List(List(Rate(Integer\"2\"), Blend(Float\".5\")), Duration(Float\"1e2\")))"},
      // Comments of both kinds are skipped; block comments do not nest.
      {"// line\nchannels /* a\n b */ { c; /* /* */ }", "Channels(Channel(Identifier\"c\"))"},
      // Escapes stay as written.
      {"action a script \"a\\\"b\";", "Action(Identifier\"a\", Script(String\"\"a\\\"b\"\"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text).tree, c.tree);
  }
}

TEST(TalGrammarTest, KeywordsIgnoreCase) {
  const char* lower = "channels { body; } action a set body { script \"r\"; } test { onpress \"k\" call a; }";
  const char* upper = "CHANNELS { body; } ACTION a SET body { SCRIPT \"r\"; } Test { OnPress \"k\" CALL a; }";
  const SParse expected = Parse(lower, false);
  ASSERT_FALSE(expected.tree.empty());
  EXPECT_EQ(Parse(upper, false).tree, expected.tree);
}

TEST(TalGrammarTest, FailuresGiveLineColumnAndText) {
  struct Case {
    const char* text;
    int line;
    int column;
    const char* error;
  };
  const Case cases[] = {
      {"channels { c; }\naction", 2, 7, "Found \"(eoi)\""},
      {"channels { c }", 1, 14, "Found \"}\""},
      // A block comment opened and never closed: an error where the lexer stopped.
      {"channels { c; }\n/* open", 2, 8, "Found block comment without terminating \"*/\""},
      {"/*", 1, 3, "Found block comment without terminating \"*/\""},
      // Nothing but blanks and comments: the end of the text is the error.
      {"", 1, 1, "Found \"(eoi)\""},
      {"  // nothing\n\t/* at all */ ", 2, 18, "Found \"(eoi)\""},  // a tab is 4 columns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A failing parse first, so that a stale error would show.
    Parse("channels {");
    const SParse result = Parse(c.text);
    EXPECT_EQ(result.tree, "");
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.column, c.column);
  }
}

// A script reads alike whichever way its lines end: a line comment ends with its
// line (once, where lines ended with a carriage return alone, it ran on to the
// next line feed and took the script's statements with it), and errors name the
// same line and column.
TEST(TalGrammarTest, EveryLineEndReadsAlike) {
  const char* const scripts[] = {
      "// the channels\nchannels { body; // the body\n head; }\naction a rate 2; // a rate\n",
      "// line\nchannels /* a\n b */ { c; /* /* */ }\n",
      "inputs {\n  a = b, // first\n  c; }\n",
  };
  for (const char* script : scripts) {
    const SParse expected = Parse(script);
    ASSERT_FALSE(expected.tree.empty()) << script << expected.error;
    for (const char* end : lineends::kEnds) {
      SCOPED_TRACE(std::string(lineends::Name(end)) + ": " + script);
      EXPECT_EQ(Parse(lineends::WithLineEnds(script, end).c_str()).tree, expected.tree);
    }
  }
  const char* failing = "channels { c; } // c\n\n  action // unfinished\n";
  for (const char* end : lineends::kEnds) {
    SCOPED_TRACE(lineends::Name(end));
    const SParse result = Parse(lineends::WithLineEnds(failing, end).c_str());
    EXPECT_EQ(result.tree, "");
    EXPECT_EQ(result.error, "Found \"(eoi)\"");
    EXPECT_EQ(result.line, 4);
    EXPECT_EQ(result.column, 1);
  }
}

TEST(TalGrammarTest, NodeNames) {
  const struct {
    int32_t kind;
    const char* name;
  } cases[] = {{0, "(None)"}, {1, "Identifier"}, {5, "List"}, {34, "WaitBlendIn"}, {45, "ParamStr"},
               {49, "Bind"},  {50, "(out of bounds)"}, {-1, "(out of bounds)"}};
  for (const auto& c : cases) EXPECT_STREQ(TAL_GetNodeName(c.kind), c.name) << c.kind;
}
