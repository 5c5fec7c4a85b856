// Parsing into trees: a small expression grammar, tree shapes, error texts and
// positions, intercept failures, limits and the lookback parser.
#include <cstring>
#include <string>

#include "PlumeTestSupport.h"

using namespace PLUME;
using PlumeTest::ClientScope;
using PlumeTest::ParserHolder;
using PlumeTest::TreeHolder;

namespace {

// The values passed to the parser as node types. 1 and 2 are the types of leaves, and 10 onward
// are the types of inner nodes, so kArgs is 18.
enum NodeType {
  kNum = 1,
  kId = 2,
  kAssign = 10,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kNeg,
  kList,
  kCall,
  kArgs,
};

// Unknown types read "?", which the letter tests rely on for the C leaves of type 3.
const char* TypeName(int type) {
  switch (type) {
    case kNum: return "Num";
    case kId: return "Id";
    case kAssign: return "Assign";
    case kAdd: return "Add";
    case kSub: return "Sub";
    case kMul: return "Mul";
    case kDiv: return "Div";
    case kNeg: return "Neg";
    case kList: return "List";
    case kCall: return "Call";
    case kArgs: return "Args";
    default: return "?";
  }
}

// "Add(Num:1,Mul(Num:2,Id:x))"; a gap reads "-".
std::string Shape(IPrsNode* node) {
  // A null child is a gap that a marked position left empty.
  if (!node) return "-";
  std::string out = TypeName(node->GetType());
  // A node holding a token is a leaf and prints as type:text; its children are not walked.
  if (SLexToken* token = node->GetToken()) return out + ":" + std::string(token->text, token->length);
  out += "(";
  for (unsigned i = 0; i < node->GetChildCount(); ++i) {
    if (i) out += ",";
    IPrsNode* child = node->GetChild(i);
    if (child) {
      // Each walk also checks that every present child names this node as its parent.
      EXPECT_EQ(node, child->GetParent());
    }
    out += Shape(child);
  }
  return out + ")";
}

// A library exception with a fixed text, which the parser reports as its error text.
class XCommentError : public XLibException {
 public:
  const char* GetText() const override { return "Found block comment without terminating \"*/\""; }
};

// Runs when the block-comment token matches. Judging by their use here, GetChar(true) consumes a
// character, GetChar(false) only looks at the next one, and 0 marks the end of input. Setting the
// tag to 0 makes the token skipped, like the other tag-0 tokens.
void BlockComment(ILexLexer* lexer, SLexToken* token) {
  for (char c; (c = lexer->GetChar(true)) != 0;)
    if (c == '*' && lexer->GetChar(false) == '/') {
      lexer->GetChar(true);
      token->tag = 0;
      return;
    }
  throw XCommentError();
}

// Throws a type that is not a library exception, to show that Parse lets it through.
void ForeignThrow(ILexLexer*, SLexToken*) { throw std::string("foreign"); }

void BuildExpressionGrammar(IPrsParser* parser) {
  ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->SetLevel(1);
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(1));
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(2));
  // Tag 9 matches only the start of a block comment; BlockComment reads the rest.
  lexer->RegisterToken(9, lexer->GetBuiltinRegex(3));
  lexer->SetIntercept(9, BlockComment);
  lexer->RegisterToken(1, lexer->GetBuiltinRegex(5));
  lexer->RegisterToken(2, lexer->GetBuiltinRegex(4));
  lexer->RegisterToken(3, "!");
  // Any '!' in the input therefore ends Parse with a std::string exception.
  lexer->SetIntercept(3, ForeignThrow);
  parser->RegisterTerminal("NUMBER", 1, kNum);
  parser->RegisterTerminal("IDENT", 2, kId);
  // BANG appears in no production. It only makes '!' a terminal the lexer reaches.
  parser->RegisterTerminal("BANG", 3, 0);
  // A production with value 0 makes no node of its own and hands up the child at position 1. An
  // unmarked first symbol counts as position 1, so "stmts" and "term" pass straight through.
  parser->RegisterNonTerminal("start", "stmts", 0);
  parser->RegisterNonTerminal("stmts", "stmt", 0);
  // Left recursion makes left-leaning chains: "a; b; c;" gives List(List(a,b),c). The same holds
  // for "1 - 2 - 3" with Sub.
  parser->RegisterNonTerminal("stmts", "stmts:1 stmt:2", kList);
  parser->RegisterNonTerminal("stmt", "IDENT:1 '=' expr:2 ';'", kAssign);
  parser->RegisterNonTerminal("stmt", "expr:1 ';'", 0);
  parser->RegisterNonTerminal("expr", "term", 0);
  parser->RegisterNonTerminal("expr", "expr:1 '+' term:2", kAdd);
  parser->RegisterNonTerminal("expr", "expr:1 '-' term:2", kSub);
  parser->RegisterNonTerminal("term", "factor", 0);
  parser->RegisterNonTerminal("term", "term:1 '*' factor:2", kMul);
  parser->RegisterNonTerminal("term", "term:1 '/' factor:2", kDiv);
  parser->RegisterNonTerminal("factor", "NUMBER", 0);
  parser->RegisterNonTerminal("factor", "IDENT", 0);
  parser->RegisterNonTerminal("factor", "'(' expr:1 ')'", 0);
  parser->RegisterNonTerminal("factor", "'-' factor:1", kNeg);
  // Two call forms: f() gives Call with only the name, and arguments collect into nested Args
  // nodes.
  parser->RegisterNonTerminal("factor", "IDENT:1 '(' ')'", kCall);
  parser->RegisterNonTerminal("factor", "IDENT:1 '(' args:2 ')'", kCall);
  parser->RegisterNonTerminal("args", "expr:1", kArgs);
  parser->RegisterNonTerminal("args", "args:1 ',' expr:2", kArgs);
  // Display texts replace rule names in "expecting" lists, e.g. "number" for NUMBER.
  parser->SetRuleDisplayText("NUMBER", "number");
  parser->SetRuleDisplayText("IDENT", "identifier");
  ASSERT_TRUE(parser->GenerateStates());
  // Each quoted literal is named "$\" followed by the literal, for example "$\+", and is shown as
  // "'+'". These names are set only after GenerateStates.
  for (const char* literal : {"=", ";", "+", "-", "*", "/", "(", ")", ","})
    ASSERT_TRUE(parser->SetRuleDisplayText((std::string("$\\") + literal).c_str(), (std::string("'") + literal + "'").c_str()));
}

// Each test gets a fresh parser built with the expression grammar.
class ExpressionParser : public testing::Test {
 protected:
  void SetUp() override { BuildExpressionGrammar(parser.parser); }

  // Returns the shape, or "error: " plus the parser's error text. A root must have no parent.
  std::string ParseShape(const char* text) {
    TreeHolder tree(parser->Parse(text, 4));
    if (!tree.root) return std::string("error: ") + parser->GetError(nullptr, nullptr);
    EXPECT_EQ(nullptr, tree.root->GetParent());
    return Shape(tree.root);
  }

  ParserHolder parser;
};

// The last case shows that both comment forms are skipped between tokens.
TEST_F(ExpressionParser, TreeShapes) {
  const struct {
    const char* input;
    const char* shape;
  } cases[] = {
      {"1;", "Num:1"},
      {"x = 1;", "Assign(Id:x,Num:1)"},
      {"x = 1 + 2 * 3;", "Assign(Id:x,Add(Num:1,Mul(Num:2,Num:3)))"},
      {"1 - 2 - 3;", "Sub(Sub(Num:1,Num:2),Num:3)"},
      {"8 / 4 / 2;", "Div(Div(Num:8,Num:4),Num:2)"},
      {"(1 + 2) * 3;", "Mul(Add(Num:1,Num:2),Num:3)"},
      {"-x * -(y);", "Mul(Neg(Id:x),Neg(Id:y))"},
      {"a = b; c;", "List(Assign(Id:a,Id:b),Id:c)"},
      {"a; b; c;", "List(List(Id:a,Id:b),Id:c)"},
      {"f();", "Call(Id:f)"},
      {"f(1, g(x));", "Call(Id:f,Args(Args(Num:1),Call(Id:g,Args(Id:x))))"},
      {"x /* note */ = // rest of line\n 2;", "Assign(Id:x,Num:2)"},
  };
  // Streaming the input names the failing case in the report.
  for (const auto& c : cases) EXPECT_EQ(c.shape, ParseShape(c.input)) << c.input;
}

TEST_F(ExpressionParser, LeavesKeepTheirTokens) {
  const char* text = "x =\n\t 42;";
  TreeHolder tree(parser->Parse(text, 4));
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(nullptr, tree.root->GetToken());
  IPrsNode* number = tree.root->GetChild(1);
  ASSERT_NE(number, nullptr);
  SLexToken* token = number->GetToken();
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(1, token->tag);
  // "x =\n\t 42;" puts '4' at offset 6: x, space, =, newline, tab, space.
  EXPECT_EQ(text + 6, token->text);
  EXPECT_EQ(2, token->length);
  // The number sits on the second line, yet its token line is 1, so token lines count from zero.
  // GetError counts from one.
  EXPECT_EQ(1, token->line);
  EXPECT_EQ(5, token->column);
  // The Assign has children 0 and 1 only; asking past the end, even for ~0u, gives null.
  EXPECT_EQ(nullptr, tree.root->GetChild(2));
  EXPECT_EQ(nullptr, tree.root->GetChild(~0u));
  EXPECT_EQ(0u, number->GetChildCount());
}

// One failing input, with its expected error text and 1-based line and column.
struct ErrorCase {
  const char* input;
  const char* text;
  int line;
  int column;
};

// For "x = 1 + * 2;" the column is 9, where the '*' stands. For "x = 1 +" the end of input is
// column 8, just past the seventh character.
TEST_F(ExpressionParser, ErrorTextsAndPositions) {
  const ErrorCase cases[] = {
      {"x = 1 +", "Found \"(eoi)\", expecting number, identifier, '-', '('", 1, 8},
      // The end of input is placed where the scan stopped, after trailing blanks.
      {"x = 1 +\n\n   ", "Found \"(eoi)\", expecting number, identifier, '-', '('", 3, 4},
      {"x = 1 + * 2;", "Found \"*\", expecting number, identifier, '-', '('", 1, 9},
      {"x = 1", "Found \"(eoi)\", expecting ';', '-', '+'", 1, 6},
      // A byte that no token reads ends the input there.
      {"x = 1 # 2;", "Found \"(eoi)\", expecting ';', '-', '+'", 1, 7},
      {"x = (1;", "Found \";\", expecting '-', '+', ')'", 1, 7},
      {"1 2;", "Found \"2\", expecting ';', '-', '+'", 1, 3},
      {"x = 1; /* open\n comment", "Found block comment without terminating \"*/\"", 1, 8},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(nullptr, parser->Parse(c.input, 4));
    // Starting at -1 exposes a call that leaves them unwritten.
    int line = -1, column = -1;
    EXPECT_STREQ(c.text, parser->GetError(&line, &column));
    EXPECT_EQ(c.line, line);
    EXPECT_EQ(c.column, column);
  }
}

// Blank or comment-only input yields no tree and keeps the error text from the earlier failure.
// The text changes only when a new error is found.
TEST_F(ExpressionParser, EmptyInputGivesNoTreeAndKeepsTheError) {
  EXPECT_EQ(nullptr, parser->Parse("1 +", 4));
  std::string before = parser->GetError(nullptr, nullptr);
  for (const char* empty : {"", "  \n ", "// only a comment", "/* and */"}) {
    EXPECT_EQ(nullptr, parser->Parse(empty, 4)) << empty;
    EXPECT_EQ(before, parser->GetError(nullptr, nullptr));
  }
  TreeHolder later(parser->Parse("1;", 4));
  EXPECT_NE(later.root, nullptr);
  EXPECT_EQ(before, parser->GetError(nullptr, nullptr));  // success leaves it too
}

// The foreign exception leaves Parse unchanged.
TEST_F(ExpressionParser, ForeignExceptionsPassThrough) {
  EXPECT_THROW(parser->Parse("x = !;", 4), std::string);
  TreeHolder after(parser->Parse("x = 2;", 4));  // the parser is still usable
  EXPECT_NE(after.root, nullptr);
}

// 300 nested parentheses fit on the parse stack; 5000 overflow its 1024 entries.
TEST_F(ExpressionParser, NestingBeyondTheStackIsAnError) {
  std::string fine = "x = " + std::string(300, '(') + "1" + std::string(300, ')') + ";";
  TreeHolder tree(parser->Parse(fine.c_str(), 4));
  EXPECT_NE(tree.root, nullptr);

  std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";";
  EXPECT_EQ(nullptr, parser->Parse(deep.c_str(), 4));
  int line, column;
  EXPECT_STREQ("Found \"(\", input nested too deeply (parse stack of 1024 entries)", parser->GetError(&line, &column));
  EXPECT_EQ(1, line);
  // The failing '(' lies past column 1000, deep inside the run of parentheses rather than at its
  // start.
  EXPECT_GT(column, 1000);
}

// n statements give n - 1 List nodes, e.g. two for "a; b; c;". 200000 statements thus make a chain
// 199999 deep, and building and then releasing it must not exhaust the stack.
TEST_F(ExpressionParser, LongListsBuildAndReleaseWithoutRecursion) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "a;";
  TreeHolder tree(parser->Parse(text.c_str(), 4));
  ASSERT_NE(tree.root, nullptr);
  int depth = 0;
  for (IPrsNode* node = tree.root; node && node->GetType() == kList; node = node->GetChild(0)) ++depth;
  EXPECT_EQ(199999, depth);
}

// User data that counts its own Release into a shared integer and then deletes itself.
class CountedData final : public IPrsUserData {
 public:
  explicit CountedData(int* released) : mReleased(released) {}
  void Release() override {
    ++*mReleased;
    delete this;
  }

 private:
  int* mReleased;
};

// "a = 1 + 2; b;" is List(Assign(Id:a,Add(Num:1,Num:2)),Id:b). Five data objects are made and one
// is replaced. The root's release must free the other four: on the root, on the Assign, on Num:1
// and on Num:2.
TEST_F(ExpressionParser, ReleasingTheRootReleasesTheTreeAndItsUserData) {
  int released = 0;
  IPrsNode* root = parser->Parse("a = 1 + 2; b;", 4);
  ASSERT_NE(root, nullptr);
  root->SetUserData(new CountedData(&released));
  IPrsNode* assign = root->GetChild(0);
  assign->SetUserData(new CountedData(&released));
  assign->GetChild(1)->GetChild(0)->SetUserData(new CountedData(&released));
  IPrsUserData* data = assign->GetUserData();
  assign->SetUserData(data);  // the same object again is kept
  EXPECT_EQ(0, released);
  assign->GetChild(1)->GetChild(1)->SetUserData(new CountedData(&released));
  assign->GetChild(1)->GetChild(1)->SetUserData(new CountedData(&released));  // replaces: the old one goes
  EXPECT_EQ(1, released);
  root->Release();
  EXPECT_EQ(5, released);
}

// Child positions -----------------------------------------------------------------

std::string Letter(IPrsNode* node) {
  // Gives a leaf's text, or "-" for a gap or an inner node.
  SLexToken* token = node ? node->GetToken() : nullptr;
  return token ? std::string(token->text, token->length) : "-";
}

// Terminals A, B and C read "a", "b" and "c" and make leaves of types 1, 2 and 3
// (shown as "Num", "Id" and "?").
IPrsParser* LetterParser(const char* production, int value) {
  // Each call builds a new parser that the caller must release. Spaces are tag 0 and are skipped.
  IPrsParser* parser = PRS_CreateParser(0);
  ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->SetLevel(1);
  lexer->RegisterToken(0, "[ ]+");
  lexer->RegisterToken(1, "a");
  lexer->RegisterToken(2, "b");
  lexer->RegisterToken(3, "c");
  parser->RegisterTerminal("A", 1, 1);
  parser->RegisterTerminal("B", 2, 2);
  parser->RegisterTerminal("C", 3, 3);
  parser->RegisterNonTerminal("start", production, value);
  parser->GenerateStates();
  return parser;
}

// A number after a colon places that symbol's node at that 1-based child position, and a later
// symbol at the same position wins. 0 drops the node, and quoted literals make no node, so 'x':1
// leaves a gap. With value 0 the node at position 1 is handed up, and "A:2 B:3" leaves none.
TEST(ChildPositions, Table) {
  const struct {
    const char* production;
    int value;
    const char* input;
    const char* shape;
  } cases[] = {
      {"A:2 B:1", kCall, "a b", "Call(Id:b,Num:a)"},
      {"A:1 B:3", kCall, "a b", "Call(Num:a,-,Id:b)"},
      {"A B", kCall, "a b", "Call(Num:a)"},
      {"A:0 B", kCall, "a b", "Call()"},
      {"A:1 B:1", kCall, "a b", "Call(Id:b)"},  // the later child takes the place
      {"A:1 B", 0, "a b", "Num:a"},
      {"A:2 B:1", 0, "a b", "Id:b"},
      {"A:2 B:3", 0, "a b", "null"},
      {"\"x\":0", kCall, "x", "Call()"},
      {"'x':1 C:2", kCall, "x c", "Call(-,?:c)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.production);
    IPrsParser* parser = LetterParser(c.production, c.value);
    TreeHolder tree(parser->Parse(c.input, 4));
    // Rows whose parse yields no root print "null".
    EXPECT_EQ(c.shape, tree.root ? Shape(tree.root) : std::string("null"));
    parser->Release();
  }
}

TEST(ChildPositions, GapsReadAsNullAndCount) {
  IPrsParser* parser = LetterParser("A:1 B:3", kCall);
  TreeHolder tree(parser->Parse("a b", 4));
  parser->Release();  // the tree outlives its parser
  ASSERT_NE(tree.root, nullptr);
  // Positions 1 and 3 become indices 0 and 2, and the gap at index 1 still counts, giving three
  // children.
  EXPECT_EQ(3u, tree.root->GetChildCount());
  EXPECT_EQ("a", Letter(tree.root->GetChild(0)));
  EXPECT_EQ(nullptr, tree.root->GetChild(1));
  EXPECT_EQ("b", Letter(tree.root->GetChild(2)));
  EXPECT_EQ(nullptr, tree.root->GetChild(3));
}

// Grammar faults seen while parsing -------------------------------------------------

TEST(ParserFaults, AGrammarThatLoopsIsAnErrorNotAHang) {
  // Only lookback 0 stops at the loop; the other two values recover from it.
  for (int lookback : {0, 2, -1}) {
    SCOPED_TRACE(lookback);
    ParserHolder parser(lookback);
    parser->GetTerminalLexer()->RegisterToken(1, "x");
    parser->RegisterTerminal("X", 1, 1);
    parser->RegisterNonTerminal("B", "A", 0);  // B made before start: reducing prefers B
    parser->RegisterNonTerminal("start", "A", 0);
    parser->RegisterNonTerminal("A", "B", 0);
    parser->RegisterNonTerminal("A", "X", 0);
    parser->GenerateStates();
    TreeHolder tree(parser->Parse("x", 4));
    if (lookback == 0) {
      EXPECT_EQ(nullptr, tree.root);
      EXPECT_STREQ("Found \"(eoi)\", grammar loops without reading input", parser->GetError(nullptr, nullptr));
    } else {
      // Going back, the parser gives up the loop and takes "start" -> "A" instead.
      ASSERT_NE(tree.root, nullptr);
      // Type 1 is the X leaf, handed up through A and start, which both have value 0.
      EXPECT_EQ(1, tree.root->GetType());
    }
  }
}

// Tag 5 is known to the lexer, but no terminal claims it. Reading "y" is then a fatal error
// through the client rather than a parse error.
TEST(ParserFaults, AnUndeclaredTagIsFatal) {
  ClientScope scope;
  ParserHolder parser;
  parser->GetTerminalLexer()->RegisterToken(1, "x");
  parser->GetTerminalLexer()->RegisterToken(5, "y");
  parser->RegisterTerminal("X", 1, 1);
  parser->RegisterNonTerminal("start", "X", 0);
  parser->GenerateStates();
  EXPECT_EQ("CPrsParser::Parse: No rule matching terminal tag 5",
            PlumeTest::FatalText([&] { parser->Parse("xy", 4); }));
}

// Lookback --------------------------------------------------------------------------

void AmbiguousPrefix(IPrsParser* parser) {
  ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->RegisterToken(0, "[ ]+");
  parser->RegisterNonTerminal("start", "A:1 'y'", 30);
  parser->RegisterNonTerminal("start", "B:1 'z'", 31);
  parser->RegisterNonTerminal("A", "'x':0", 1);
  parser->RegisterNonTerminal("B", "'x':0", 2);
  parser->GenerateStates();
}

TEST(Lookback, GoesBackToTheReductionNotTaken) {
  {
    ParserHolder parser(0);
    AmbiguousPrefix(parser.parser);
    TreeHolder y(parser->Parse("x y", 4));
    ASSERT_NE(y.root, nullptr);
    EXPECT_EQ(30, y.root->GetType());
    // With lookback 0 the reduction to A is kept, so "z" fails with no list of expected tokens.
    EXPECT_EQ(nullptr, parser->Parse("x z", 4));  // settled at once for A
    EXPECT_STREQ("Found \"z\"", parser->GetError(nullptr, nullptr));
  }
  // Going back lets both inputs parse, each with the right inner node: 2 for B, 1 for A.
  for (int lookback : {1, -1}) {
    ParserHolder parser(lookback);
    AmbiguousPrefix(parser.parser);
    TreeHolder z(parser->Parse("x z", 4));
    ASSERT_NE(z.root, nullptr) << parser->GetError(nullptr, nullptr);
    EXPECT_EQ(31, z.root->GetType());
    ASSERT_EQ(1u, z.root->GetChildCount());
    EXPECT_EQ(2, z.root->GetChild(0)->GetType());
    TreeHolder y(parser->Parse("x y", 4));
    ASSERT_NE(y.root, nullptr);
    EXPECT_EQ(30, y.root->GetType());
    EXPECT_EQ(1, y.root->GetChild(0)->GetType());
  }
}

TEST(Lookback, DropsAlternativesOlderThanItsReach) {
  // The choice between A and B is made at "x"; the dead end shows two tokens later.
  for (int lookback : {1, 3}) {
    ParserHolder parser(lookback);
    parser->GetTerminalLexer()->RegisterToken(0, "[ ]+");
    parser->RegisterNonTerminal("start", "A:1 'q' 'q' 'y'", 30);
    parser->RegisterNonTerminal("start", "B:1 'q' 'q' 'z'", 31);
    parser->RegisterNonTerminal("A", "'x':0", 1);
    parser->RegisterNonTerminal("B", "'x':0", 2);
    parser->GenerateStates();
    TreeHolder tree(parser->Parse("x q q z", 4));
    // A reach of 1 cannot return to the choice made at "x", but a reach of 3 can.
    if (lookback == 1) {
      EXPECT_EQ(nullptr, tree.root);
    } else {
      ASSERT_NE(tree.root, nullptr);
      EXPECT_EQ(31, tree.root->GetType());
    }
  }
}

TEST(Lookback, GivesUpOnAnExplodingSearch) {
  // "E E" over "a"s parses every way there is before the "b" shows none works.
  for (int lookback : {0, -1}) {
    ParserHolder parser(lookback);
    parser->GetTerminalLexer()->RegisterToken(0, "[ ]+");
    parser->RegisterNonTerminal("start", "E", 0);
    parser->RegisterNonTerminal("E", "E E", 0);
    parser->RegisterNonTerminal("E", "'a'", 0);
    parser->RegisterNonTerminal("F", "'b'", 0);  // makes "b" a token that fits nowhere
    parser->GenerateStates();
    std::string text;
    // Forty "a"s give the search too many ways to split them before the "b".
    for (int i = 0; i < 40; ++i) text += "a ";
    text += "b";
    EXPECT_EQ(nullptr, parser->Parse(text.c_str(), 4));
    // Without lookback the parse stops at "b" at once. With lookback the search gives up at its
    // limit of 100000 alternatives.
    if (lookback == 0)
      EXPECT_STREQ("Found \"b\"", parser->GetError(nullptr, nullptr));
    else
      EXPECT_STREQ("Found \"b\", too many alternatives tried (100000)", parser->GetError(nullptr, nullptr));
  }
}

}  // namespace
