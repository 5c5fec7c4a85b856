// Grammar registration and state generation: what registers, what is fatal, how
// literals become terminals, and which reduction the generated states choose.
#include <string>

#include "PlumeTestSupport.h"

using namespace PLUME;
using PlumeTest::ClientScope;
using PlumeTest::FatalText;
using PlumeTest::ParserHolder;
using PlumeTest::TreeHolder;

namespace {

// A parser whose terminal lexer reads lower-case words as tag 1 (terminal "a") and
// digits as tag 2 (terminal "b"), skipping blanks.
void WordsAndDigits(IPrsParser* parser) {
  // The lexer gets level 1 before its tokens are registered; the level in force at registration is
  // the one each token keeps.
  ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->SetLevel(1);
  lexer->RegisterToken(0, "[ \\n]+");
  lexer->RegisterToken(1, "[a-z]+");
  lexer->RegisterToken(2, "[0-9]+");
  // The third argument becomes the type of the terminal's leaves, so leaves of "a" are type 1 and
  // leaves of "b" are type 2.
  parser->RegisterTerminal("a", 1, 1);
  parser->RegisterTerminal("b", 2, 2);
}

// An empty message means registration must finish without a fatal error.
struct FatalCase {
  const char* production;
  const char* message;
};

TEST(Grammar, MalformedProductionsAreFatal) {
  // The markers show what is rejected: a marker with no item, an empty or non-numeric marker, two
  // markers on one item, and a position above 256. Position 256 and position 0, which drops the
  // item's tree, are accepted.
  const FatalCase cases[] = {
      {":1 a", "CPrsParser::RegisterNonTerminal: Rule \"r\" has a production with an invalid AST marker"},
      {"a:", "CPrsParser::RegisterNonTerminal: Rule \"r\" has a production with an invalid AST marker"},
      {"a:x", "CPrsParser::RegisterNonTerminal: Rule \"r\" has a production with an invalid AST marker"},
      {"a:1:2", "CPrsParser::RegisterNonTerminal: Rule \"r\" has a production with an invalid AST marker"},
      {"a:257", "CPrsParser::RegisterNonTerminal: Rule \"r\" has a production with an invalid AST marker"},
      {"", "CPrsParser::RegisterNonTerminal: Rule \"r\" has production with no valid items"},
      {"  # ", "CPrsParser::RegisterNonTerminal: Rule \"r\" has production with no valid items"},
      {"a:256", ""},
      {"a:0 b", ""},
  };
  ClientScope scope;
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.production);
    // Each case gets a fresh parser, so a rule that an earlier case left behind cannot change the
    // outcome.
    ParserHolder parser;
    EXPECT_EQ(c.message, FatalText([&] { parser->RegisterNonTerminal("r", c.production, 0); }));
  }
  ParserHolder parser;
  std::string long256;
  // This builds 256 items, one more than kPrsProductionItemLimit allows.
  for (int i = 0; i < 256; ++i) long256 += "a ";
  EXPECT_EQ("CPrsParser::RegisterNonTerminal: Rule \"r\" has a production with more than 255 items",
            FatalText([&] { parser->RegisterNonTerminal("r", long256.c_str(), 0); }));
}

TEST(Grammar, TerminalRegistration) {
  ClientScope scope;
  ParserHolder parser;
  EXPECT_TRUE(parser->RegisterTerminal("X", 0, 1));  // tag 0: nothing
  EXPECT_TRUE(parser->RegisterTerminal(nullptr, 3, 1));
  EXPECT_TRUE(parser->RegisterTerminal("X", 1, 1));
  // Tag 1 already maps to "X", so a second rule with that tag is fatal.
  EXPECT_EQ("CPrsParser::RegisterTerminal: Rule \"Y\" has same tag as rule \"X\"",
            FatalText([&] { parser->RegisterTerminal("Y", 1, 1); }));
  // The name "X" is now a terminal, so giving it a second tag is fatal even though the tag itself
  // is new.
  EXPECT_EQ(
      "CPrsParser::RegisterTerminal: Rule \"X\" already exists; terminal tags cannot share rules (share tags "
      "instead)",
      FatalText([&] { parser->RegisterTerminal("X", 2, 1); }));
  EXPECT_EQ("CPrsParser::RegisterNonTerminal: Rule \"X\" is used by a terminal",
            FatalText([&] { parser->RegisterNonTerminal("X", "a", 0); }));
  // "!eoi" exists from construction, so registering it counts as a duplicate name.
  EXPECT_EQ("CPrsParser::RegisterTerminal: Rule \"!eoi\" already exists; terminal tags cannot share rules (share "
            "tags instead)",
            FatalText([&] { parser->RegisterTerminal("!eoi", 9, 0); }));
  // A null name or a null production text is accepted and reported as success.
  EXPECT_TRUE(parser->RegisterNonTerminal(nullptr, "a", 0));
  EXPECT_TRUE(parser->RegisterNonTerminal("r", nullptr, 0));
}

TEST(Grammar, RuleLimitIsFatal) {
  ClientScope scope;
  ParserHolder parser;
  // "NULL" and "!eoi" exist already.
  std::string message = FatalText([&] {
    // The tags i + 1 are all distinct, so the rule limit fires before any tag clash. Two built-in
    // rules plus 510 terminals reach kPrsRuleLimit of 512.
    for (int i = 0; i < 600; ++i) parser->RegisterTerminal(("t" + std::to_string(i)).c_str(), i + 1, 0);
  });
  EXPECT_EQ("CPrsParser::MakeRule: Exceeded maximum rule count", message);
}

TEST(Grammar, GenerationNeedsAStartRuleAndRunsOnce) {
  ClientScope scope;
  {
    ParserHolder parser;
    WordsAndDigits(parser.parser);
    parser->RegisterNonTerminal("begin", "a", 0);
    // Productions are only resolved by GenerateStates, so the missing "start" rule is reported
    // there and not at registration.
    EXPECT_EQ("CPrsParser::ResolveProductionItemRules: Unknown terminal/nonterminal \"start\"",
              FatalText([&] { parser->GenerateStates(); }));
  }
  {
    ParserHolder parser;
    WordsAndDigits(parser.parser);
    parser->RegisterNonTerminal("start", "a nothing", 0);
    EXPECT_EQ("CPrsParser::ResolveProductionItemRules: Unknown terminal/nonterminal \"nothing\"",
              FatalText([&] { parser->GenerateStates(); }));
  }
  {
    ParserHolder parser;
    WordsAndDigits(parser.parser);
    parser->RegisterNonTerminal("start", "a", 0);
    // Parsing before GenerateStates is fatal.
    EXPECT_EQ("CPrsParser::Parse: No start rule", FatalText([&] { parser->Parse("x", 4); }));
    EXPECT_TRUE(parser->GenerateStates());
    // The second call returns false; generation runs only once.
    EXPECT_FALSE(parser->GenerateStates());
    TreeHolder tree(parser->Parse("x", 4));
    ASSERT_NE(tree.root, nullptr);
    // The production's value 0 passes position 1 up, so the root is the leaf of "a", which has
    // type 1.
    EXPECT_EQ(1, tree.root->GetType());
  }
}

TEST(Grammar, LiteralsBecomeOneTerminalEach) {
  ClientScope scope;
  ParserHolder parser;
  WordsAndDigits(parser.parser);
  // '+' and "+" name the same literal, so both productions share one terminal.
  parser->RegisterNonTerminal("start", "a:1 '+' b:2", 5);
  parser->RegisterNonTerminal("start", "b:1 \"+\" a:2", 6);
  parser->RegisterNonTerminal("start", "\"if\" a:1", 7);
  parser->RegisterNonTerminal("start", "\"if\" b:1", 8);
  parser->RegisterNonTerminal("start", "\"<<=\" a:1", 9);
  parser->RegisterNonTerminal("start", "\"||\" a:1", 10);
  // Literal rules do not exist until GenerateStates resolves the productions, so this call finds
  // nothing.
  EXPECT_FALSE(parser->SetRuleDisplayText("$if", "if"));  // made by GenerateStates
  parser->GenerateStates();
  EXPECT_TRUE(parser->SetRuleDisplayText("$\\+", "plus"));
  EXPECT_TRUE(parser->SetRuleDisplayText("$if", "'if'"));
  EXPECT_TRUE(parser->SetRuleDisplayText("$<<=", "shift"));
  EXPECT_TRUE(parser->SetRuleDisplayText("$\\|\\|", "or"));
  EXPECT_FALSE(parser->SetRuleDisplayText("$+", "x"));
  EXPECT_FALSE(parser->SetRuleDisplayText(nullptr, "x"));

  // Literals are scanned above the caller's tokens: "if" is no word here.
  const struct {
    const char* input;
    int type;
  } cases[] = {{"x+1", 5}, {"1 + x", 6}, {"if x", 7}, {"if 2", 8}, {"<<= x", 9}, {"|| y", 10}};
  for (const auto& c : cases) {
    TreeHolder tree(parser->Parse(c.input, 4));
    ASSERT_NE(tree.root, nullptr) << c.input << ": " << parser->GetError(nullptr, nullptr);
    EXPECT_EQ(c.type, tree.root->GetType()) << c.input;
  }
  EXPECT_EQ(nullptr, parser->Parse("x", 4));
  // After a word the only continuation is the literal '+', so the "expecting" list shows its
  // display text.
  EXPECT_STREQ("Found \"(eoi)\", expecting plus", parser->GetError(nullptr, nullptr));
  EXPECT_EQ(nullptr, parser->Parse("q", 4));
  EXPECT_EQ(nullptr, parser->Parse("", 4));
  EXPECT_STREQ("Found \"(eoi)\", expecting plus", parser->GetError(nullptr, nullptr));  // untouched
  EXPECT_EQ(nullptr, parser->Parse("+", 4));
  // The literals' display texts appear in the list in place of their rule names.
  EXPECT_STREQ("Found \"+\", expecting or, shift, 'if'", parser->GetError(nullptr, nullptr));
}

TEST(Grammar, ABadLiteralExpressionIsFatal) {
  ClientScope scope;
  ParserHolder parser;
  WordsAndDigits(parser.parser);
  parser->RegisterNonTerminal("start", "\"\" a", 0);
  // The empty literal cannot be registered as a token. Its tag lies above kPrsLiteralTagBase
  // (1073741824), where literal tags are placed.
  EXPECT_EQ("CPrsParser::ResolveProductionItemRules: RegisterToken failure on \"\", tag 1073741830",
            FatalText([&] { parser->GenerateStates(); }));
}

TEST(Grammar, CompleteItemBesideAShift) {
  ParserHolder parser;
  WordsAndDigits(parser.parser);
  // After "a", one state holds the complete item of this production beside "start -> a . b". With
  // no more input the parser reduces here and builds type 10; given "1" it shifts to production
  // 11.
  parser->RegisterNonTerminal("start", "a:1", 10);
  parser->RegisterNonTerminal("start", "a:1 b:2", 11);
  parser->GenerateStates();
  TreeHolder one(parser->Parse("x", 4));
  ASSERT_NE(one.root, nullptr);
  EXPECT_EQ(10, one.root->GetType());
  TreeHolder two(parser->Parse("x 1", 4));
  ASSERT_NE(two.root, nullptr);
  EXPECT_EQ(11, two.root->GetType());
  // Markers :1 and :2 keep both leaves as children.
  EXPECT_EQ(2u, two.root->GetChildCount());
}

TEST(Grammar, IdenticalProductionsShareTheirTargets) {
  ParserHolder parser;
  WordsAndDigits(parser.parser);
  // The two identical productions get the same identity, so their advanced items have equal keys
  // and the goto search reuses one target state.
  parser->RegisterNonTerminal("start", "a b", 0);
  parser->RegisterNonTerminal("start", "a b", 0);
  parser->GenerateStates();
  TreeHolder tree(parser->Parse("x 2", 4));
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(1, tree.root->GetType());
}

// Between complete items the parser takes the last one of the state's list, which
// is ordered by owning rule, highest index first: the rule made first wins, and
// within one rule the production registered first.
TEST(Grammar, ReductionChoiceFollowsTheItemOrder) {
  for (bool aFirst : {true, false}) {
    ParserHolder parser;
    WordsAndDigits(parser.parser);
    parser->RegisterNonTerminal("start", "A", 0);
    parser->RegisterNonTerminal("start", "B", 0);
    if (aFirst) parser->RegisterNonTerminal("A", "a:0", 100);
    parser->RegisterNonTerminal("B", "a:0", 200);
    if (!aFirst) parser->RegisterNonTerminal("A", "a:0", 100);
    parser->GenerateStates();
    TreeHolder tree(parser->Parse("x", 4));
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(aFirst ? 100 : 200, tree.root->GetType());
  }
  ParserHolder parser;
  WordsAndDigits(parser.parser);
  parser->RegisterNonTerminal("start", "A", 0);
  parser->RegisterNonTerminal("A", "a:0", 1);
  // Productions are kept newest first and the sort is stable, so value 1, registered first, ends
  // the list and is the item reduced.
  parser->RegisterNonTerminal("A", "a:0", 2);
  parser->RegisterNonTerminal("A", "a:0", 3);
  parser->GenerateStates();
  TreeHolder tree(parser->Parse("x", 4));
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(1, tree.root->GetType());
}

TEST(Grammar, StateLimitIsFatal) {
  ClientScope scope;
  ParserHolder parser;
  ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->RegisterToken(1, "a");
  parser->RegisterTerminal("a", 1, 0);
  // Each production of n items past a first terminal of its own adds n states.
  std::string items;
  for (int i = 0; i < 200; ++i) items += " a";
  // Each production has 201 items and a distinct leading terminal, so each adds its own chain of
  // 200 states. Six of them need 1200 states, which is past kPrsStateLimit of 1024, while staying
  // under the 255-item limit.
  for (int r = 1; r <= 6; ++r) {
    parser->RegisterTerminal(("t" + std::to_string(r)).c_str(), 100 + r, 0);
    parser->RegisterNonTerminal("start", ("t" + std::to_string(r) + items).c_str(), 0);
  }
  EXPECT_EQ("CPrsParseState: Too many states", FatalText([&] { parser->GenerateStates(); }));
}

}  // namespace
