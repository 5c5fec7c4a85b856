// The lexer: longest match and its tie rules with and without the compiled table,
// token positions, peeking, intercepts and the table's state limit.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PlumeTestSupport.h"

using namespace PLUME;
using PlumeTest::ClientScope;
using PlumeTest::LexerHolder;

namespace {

struct TokenDef {
  int tag;
  unsigned char level;
  const char* regex;
};

void Register(ILexLexer* lexer, const std::vector<TokenDef>& tokens) {
  for (const TokenDef& t : tokens) {
    lexer->SetLevel(t.level);
    ASSERT_TRUE(lexer->RegisterToken(t.tag, t.regex)) << t.regex << ": " << lexer->GetErrorText();
  }
}

struct Scanned {
  int tag;
  std::string text;
  int line;
  int column;
};

std::vector<Scanned> ScanAll(ILexLexer* lexer, const char* input, int tabWidth = 0) {
  std::vector<Scanned> out;
  lexer->SetInput(input, 0, 0, tabWidth);
  SLexToken token;
  while (lexer->NextToken(&token, true)) out.push_back({token.tag, std::string(token.text, token.length), token.line, token.column});
  return out;
}

// Each token scanned against the one expected: tag, text, line and column.
void ExpectTokens(const std::vector<Scanned>& expected, const std::vector<Scanned>& got) {
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(expected[i].tag, got[i].tag) << i;
    EXPECT_EQ(expected[i].text, got[i].text) << i;
    EXPECT_EQ(expected[i].line, got[i].line) << i;
    EXPECT_EQ(expected[i].column, got[i].column) << i;
  }
}

struct TieCase {
  const char* name;
  std::vector<TokenDef> tokens;
  const char* input;
  int uncompiledTag;
  int compiledTag;
};

TEST(Lexer, TieRulesCompiledAgainstUncompiled) {
  const TieCase cases[] = {
      {"same text, same level", {{1, 1, "if"}, {2, 1, "if"}}, "if", 1, 2},
      {"same set, same level", {{1, 1, "[a-z]+"}, {2, 1, "[a-z]+"}}, "word", 1, 2},
      {"overlap, same level", {{1, 1, "[a-z]+"}, {2, 1, "if"}}, "if", 1, 2},
      {"overlap, same level, reversed", {{2, 1, "if"}, {1, 1, "[a-z]+"}}, "if", 2, 1},
      {"keyword above identifier", {{1, 1, "[a-z]+"}, {2, 2, "if"}}, "if", 2, 2},
      {"keyword above identifier, registered first", {{2, 2, "if"}, {1, 1, "[a-z]+"}}, "if", 2, 2},
      {"longer beats higher level", {{1, 1, "[a-z]+"}, {2, 2, "if"}}, "iff", 1, 1},
      {"longest match", {{1, 0, "ab"}, {2, 9, "a"}}, "ab", 1, 1},
  };
  for (const TieCase& c : cases) {
    for (bool compiled : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (compiled ? ", compiled" : ", uncompiled"));
      LexerHolder lexer;
      Register(lexer.lexer, c.tokens);
      if (compiled) lexer->Compile();
      lexer->SetInput(c.input, 0, 0, 0);
      EXPECT_EQ(compiled ? c.compiledTag : c.uncompiledTag, lexer->NextToken(nullptr, true));
    }
  }
}

TEST(Lexer, LongestMatchThenTheRest) {
  for (bool compiled : {false, true}) {
    LexerHolder lexer;
    Register(lexer.lexer, {{1, 1, "="}, {2, 1, "=="}});
    if (compiled) lexer->Compile();
    std::vector<Scanned> tokens = ScanAll(lexer.lexer, "===");
    ASSERT_EQ(2u, tokens.size());
    EXPECT_EQ(2, tokens[0].tag);
    EXPECT_EQ("==", tokens[0].text);
    EXPECT_EQ(1, tokens[1].tag);
  }
}

struct PositionCase {
  const char* name;
  const char* input;
  int tabWidth;
  std::vector<Scanned> expected;
};

TEST(Lexer, TokenPositions) {
  // Blanks (tag 0) are skipped; words are tag 1; "ab" and "b" exist to show that
  // the column counts every byte the scan moved on, also past the token taken.
  const std::vector<TokenDef> tokens = {
      {0, 1, "[ \\t\\n]*"}, {1, 1, "[a-z]"}, {2, 1, "xyz"}, {3, 1, "[0-9]+(\\.[0-9]+)?"}};
  const PositionCase cases[] = {
      {"leading blanks", "  a", 0, {{1, "a", 0, 2}}},
      {"crlf", "a\r\nb", 0, {{1, "a", 0, 0}, {1, "b", 1, 0}}},
      {"tab width 4", "\tc", 4, {{1, "c", 0, 4}}},
      {"space then tab", " \tc", 4, {{1, "c", 0, 5}}},
      {"tab width 0 is 8", "\tc", 0, {{1, "c", 0, 8}}},
      {"no tab stops", "a  \tb", 4, {{1, "a", 0, 0}, {1, "b", 0, 7}}},
      // A carriage return alone ends its line as a line feed does; one before a line
      // feed is passed over.
      {"carriage return alone ends a token", "xy\rz", 0, {{1, "x", 0, 0}, {1, "y", 0, 2}, {1, "z", 1, 0}}},
      {"carriage returns alone", "a\rb\r\rc", 0, {{1, "a", 0, 0}, {1, "b", 1, 0}, {1, "c", 3, 0}}},
      {"a carriage return alone before crlf", "a\r\r\nb", 0, {{1, "a", 0, 0}, {1, "b", 2, 0}}},
      // After "x" the scan went on over "y", hoping for "xyz", before it gave up
      // and took "x": the next token starts at column 2 though it is the second byte.
      {"column runs past the token taken", "xyq", 0, {{1, "x", 0, 0}, {1, "y", 0, 2}, {1, "q", 0, 3}}},
      {"a number without its fraction", "1.x", 0, {{3, "1", 0, 0}}},  // "." is read by nothing alone
      {"lines", "a\n\nb\n c", 0, {{1, "a", 0, 0}, {1, "b", 2, 0}, {1, "c", 3, 1}}},
  };
  for (const PositionCase& c : cases) {
    for (bool compiled : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (compiled ? ", compiled" : ", uncompiled"));
      LexerHolder lexer;
      Register(lexer.lexer, tokens);
      if (compiled) lexer->Compile();
      ExpectTokens(c.expected, ScanAll(lexer.lexer, c.input, c.tabWidth));
    }
  }
}

TEST(Lexer, StartingLineAndColumnAreKept) {
  LexerHolder lexer;
  Register(lexer.lexer, {{0, 1, "[ \\n]*"}, {1, 1, "[a-z]+"}});
  lexer->Compile();
  lexer->SetInput(" ab\n cd", 10, 20, 0);
  SLexToken token;
  lexer->NextToken(&token, true);
  EXPECT_EQ(10, token.line);
  EXPECT_EQ(21, token.column);
  lexer->NextToken(&token, true);
  EXPECT_EQ(11, token.line);
  EXPECT_EQ(1, token.column);
}

TEST(Lexer, UnmatchedByteAndEnd) {
  for (bool compiled : {false, true}) {
    SCOPED_TRACE(compiled ? "compiled" : "uncompiled");
    LexerHolder lexer;
    Register(lexer.lexer, {{1, 1, "abc"}, {2, 1, "#"}, {0, 1, " +"}});
    if (compiled) lexer->Compile();
    SLexToken token = {9, "x", 1, 5, 5};
    EXPECT_EQ(0, lexer->NextToken(&token, true));  // no text set yet
    EXPECT_EQ(9, token.tag);                       // and the token is left alone

    const char* input = "ab?";
    lexer->SetInput(input, 0, 0, 0);
    EXPECT_EQ(0, lexer->NextToken(&token, true));
    EXPECT_EQ(0, token.tag);
    EXPECT_EQ(nullptr, token.text);
    EXPECT_EQ(0, token.length);
    int line, column;
    // The text pointer stays at the start; the column keeps the scan's advance.
    EXPECT_EQ(input, lexer->GetPosition(&line, &column));
    EXPECT_EQ(2, column);
    EXPECT_EQ(0, lexer->NextToken(&token, true));
    EXPECT_EQ(input, lexer->GetPosition(nullptr, &column));
    EXPECT_EQ(4, column);

    // A peek that finds nothing leaves everything as it was, also after skipping.
    lexer->SetInput(input, 0, 0, 0);
    EXPECT_EQ(0, lexer->NextToken(&token, false));
    EXPECT_EQ(input, lexer->GetPosition(&line, &column));
    EXPECT_EQ(0, column);
    const char* skipped = "  ?";
    lexer->SetInput(skipped, 0, 0, 0);
    EXPECT_EQ(0, lexer->NextToken(&token, false));
    EXPECT_EQ(skipped, lexer->GetPosition(&line, &column));
    EXPECT_EQ(0, column);
    EXPECT_EQ(0, lexer->NextToken(&token, true));  // consuming keeps the skipped blanks behind
    EXPECT_EQ(skipped + 2, lexer->GetPosition(&line, &column));
    EXPECT_EQ(2, column);

    lexer->SetInput("", 0, 0, 0);
    EXPECT_EQ(0, lexer->NextToken(&token, true));
  }
}

TEST(Lexer, EmptyMatchesAreNeverTokens) {
  LexerHolder lexer;
  Register(lexer.lexer, {{0, 1, lexer->GetBuiltinRegex(1)}, {1, 1, "a"}});
  lexer->Compile();
  std::vector<Scanned> got = ScanAll(lexer.lexer, "a a");
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(2, got[1].column);
  lexer->SetInput("b", 0, 0, 0);
  EXPECT_EQ(0, lexer->NextToken(nullptr, true));
}

TEST(Lexer, PeekRestoresAndNullTokenStillAdvances) {
  for (bool compiled : {false, true}) {
    LexerHolder lexer;
    Register(lexer.lexer, {{0, 1, "[ \\n]*"}, {1, 1, "[a-z]+"}});
    if (compiled) lexer->Compile();
    const char* input = " \n  word next";
    lexer->SetInput(input, 0, 0, 0);
    SLexToken peeked, taken;
    EXPECT_EQ(1, lexer->NextToken(&peeked, false));
    int line, column;
    EXPECT_EQ(input, lexer->GetPosition(&line, &column));
    EXPECT_EQ(0, line);
    EXPECT_EQ(0, column);
    EXPECT_EQ(1, lexer->NextToken(&taken, true));
    EXPECT_EQ(peeked.text, taken.text);
    EXPECT_EQ(peeked.length, taken.length);
    EXPECT_EQ(1, taken.line);
    EXPECT_EQ(2, taken.column);
    EXPECT_EQ(1, lexer->NextToken(nullptr, true));
    EXPECT_EQ(input + strlen(input), lexer->GetPosition(nullptr, nullptr));
  }
}

// The built-in expressions read a text alike whichever way its lines end: a line
// feed, a carriage return and line feed, or a carriage return alone. A line comment
// ends with its line, and the lines counted are the lines the text shows.
TEST(Lexer, LinesEndAtLfCrLfOrALoneCr) {
  const char* lines[] = {"// a comment, then a word", "first 12", "  // another", "second // at the end",
                         "3.5 third", "", "\t// last"};
  const std::vector<Scanned> expected = {{4, "first", 1, 0}, {5, "12", 1, 6},   {4, "second", 3, 0},
                                         {9, "3.5", 4, 0},   {4, "third", 4, 4}};
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + end;
    for (bool compiled : {false, true}) {
      SCOPED_TRACE(std::string(end[0] == '\n' ? "lf" : end[1] ? "crlf" : "cr") + (compiled ? ", compiled" : ""));
      LexerHolder lexer;
      lexer->SetLevel(1);
      for (int builtin : {1, 2}) ASSERT_TRUE(lexer->RegisterToken(0, lexer->GetBuiltinRegex(builtin)));
      for (int builtin : {4, 5, 9}) ASSERT_TRUE(lexer->RegisterToken(builtin, lexer->GetBuiltinRegex(builtin)));
      if (compiled) lexer->Compile();
      ExpectTokens(expected, ScanAll(lexer.lexer, text.c_str(), 4));
      int line = -1;
      EXPECT_EQ(text.c_str() + text.size(), lexer->GetPosition(&line, nullptr));
      EXPECT_EQ(7, line);
    }
  }
}

// GetChar counts lines by the same rule: a carriage return alone is a line's end,
// one before a line feed is not counted again.
TEST(Lexer, GetCharCountsLinesLikeTheScan) {
  const struct {
    const char* text;
    int line;
    int column;
  } cases[] = {{"a\nb", 1, 1}, {"a\r\nb", 1, 1}, {"a\rb", 1, 1}, {"a\r\rb", 2, 1}, {"\r\r\n\n", 3, 0}, {"ab\r", 1, 0}};
  for (const auto& c : cases) {
    LexerHolder lexer;
    lexer->SetInput(c.text, 0, 0, 4);
    while (lexer->GetChar(true) != 0) {
    }
    int line, column;
    lexer->GetPosition(&line, &column);
    EXPECT_EQ(c.line, line) << c.text;
    EXPECT_EQ(c.column, column) << c.text;
  }
}

TEST(Lexer, GetChar) {
  LexerHolder lexer;
  EXPECT_EQ(0, lexer->GetChar(true));  // no text
  const char* input = "a\n\tb";
  lexer->SetInput(input, 0, 0, 4);
  EXPECT_EQ('a', lexer->GetChar(false));
  EXPECT_EQ('a', lexer->GetChar(true));
  EXPECT_EQ('\n', lexer->GetChar(true));
  EXPECT_EQ('\t', lexer->GetChar(true));
  int line, column;
  lexer->GetPosition(&line, &column);
  EXPECT_EQ(1, line);
  EXPECT_EQ(1, column);  // a tab is one column here
  EXPECT_EQ('b', lexer->GetChar(true));
  EXPECT_EQ(0, lexer->GetChar(true));
  EXPECT_EQ(input + 4, lexer->GetPosition(nullptr, nullptr));
}

// Intercepts --------------------------------------------------------------------

class XTestError : public XLibException {
 public:
  explicit XTestError(const char* text) { snprintf(mText, sizeof(mText), "%s", text); }
  const char* GetText() const override { return mText; }

 private:
  char mText[64];
};

void BlockComment(ILexLexer* lexer, SLexToken* token) {
  for (char c; (c = lexer->GetChar(true)) != 0;) {
    if (c == '*' && lexer->GetChar(false) == '/') {
      lexer->GetChar(true);
      token->tag = 0;
      return;
    }
  }
  token->tag = 77;
  throw XTestError("unterminated comment");
}

void ThrowForeign(ILexLexer* lexer, SLexToken* token) {
  lexer->GetChar(true);
  throw 42;
}

void Rename(ILexLexer*, SLexToken* token) { token->tag = 50; }

TEST(Lexer, InterceptReadsOnAndSkips) {
  for (bool compiled : {false, true}) {
    LexerHolder lexer;
    Register(lexer.lexer, {{0, 1, "[ \\n]*"}, {1, 1, "[a-z]+"}, {9, 1, "\\/\\*"}});
    lexer->SetIntercept(9, BlockComment);
    if (compiled) lexer->Compile();
    std::vector<Scanned> got = ScanAll(lexer.lexer, "a /* x\n */ b");
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("b", got[1].text);
    EXPECT_EQ(1, got[1].line);
    EXPECT_EQ(4, got[1].column);
  }
}

TEST(Lexer, InterceptExceptionRestoresAPeekAndPassesUnchanged) {
  for (bool compiled : {false, true}) {
    SCOPED_TRACE(compiled ? "compiled" : "uncompiled");
    LexerHolder lexer;
    Register(lexer.lexer, {{0, 1, "[ ]*"}, {9, 1, "\\/\\*"}, {8, 1, "!"}});
    lexer->SetIntercept(9, BlockComment);
    lexer->SetIntercept(8, ThrowForeign);
    if (compiled) lexer->Compile();

    const char* input = "  /* open";
    lexer->SetInput(input, 0, 0, 0);
    SLexToken token = {};
    try {
      lexer->NextToken(&token, false);
      ADD_FAILURE() << "no exception";
    } catch (XTestError& error) {
      EXPECT_STREQ("unterminated comment", error.GetText());
    }
    EXPECT_EQ(77, token.tag);  // copied with what the intercept changed
    EXPECT_EQ(2, token.column);
    int line, column;
    EXPECT_EQ(input, lexer->GetPosition(&line, &column));
    EXPECT_EQ(0, column);

    // Consuming: the exception passes and the position stays where the intercept left it.
    EXPECT_THROW(lexer->NextToken(&token, true), XTestError);
    EXPECT_EQ(input + strlen(input), lexer->GetPosition(nullptr, nullptr));

    // Other exceptions pass without restoring or copying anything.
    const char* bang = "!x";
    lexer->SetInput(bang, 0, 0, 0);
    token.tag = 5;
    EXPECT_THROW(lexer->NextToken(&token, false), int);
    EXPECT_EQ(5, token.tag);
    EXPECT_EQ(bang + 2, lexer->GetPosition(nullptr, nullptr));
  }
}

TEST(Lexer, SetInterceptReachesTokensRegisteredSoFar) {
  LexerHolder lexer;
  lexer->SetLevel(1);
  lexer->RegisterToken(1, "a");
  lexer->SetIntercept(1, Rename);
  lexer->RegisterToken(1, "b");  // same tag, registered later: no intercept
  lexer->SetIntercept(0, Rename);  // tag 0: nothing
  lexer->RegisterToken(0, "c");
  lexer->RegisterToken(3, "d");
  lexer->Compile();  // "a" and "b" differ only by their intercept and stay apart
  std::vector<Scanned> got = ScanAll(lexer.lexer, "abd");
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(50, got[0].tag);
  EXPECT_EQ(1, got[1].tag);
  EXPECT_EQ(3, got[2].tag);

  lexer->SetIntercept(3, Rename);  // after compiling: every state of the tag
  got = ScanAll(lexer.lexer, "dc");
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(50, got[0].tag);
}

TEST(Lexer, CompileOnceAndLaterTokensAreNotScanned) {
  LexerHolder lexer;
  lexer->RegisterToken(1, "a");
  EXPECT_TRUE(lexer->Compile());
  lexer->RegisterToken(2, "b");
  EXPECT_TRUE(lexer->Compile());
  lexer->SetInput("b", 0, 0, 0);
  EXPECT_EQ(0, lexer->NextToken(nullptr, true));
  lexer->SetInput("a", 0, 0, 0);
  EXPECT_EQ(1, lexer->NextToken(nullptr, true));
}

// (a|b)*a followed by n more letters needs 2^(n+1) states.
std::string NthFromLast(int n) {
  std::string regex = "(a|b)*a";
  for (int i = 0; i < n; ++i) regex += "(a|b)";
  return regex;
}

TEST(Lexer, TooManyStatesIsFatal) {
  ClientScope scope;
  {
    LexerHolder lexer;
    lexer->RegisterToken(1, NthFromLast(9).c_str());
    EXPECT_EQ("ComputeDFA: Too many DFA states", PlumeTest::FatalText([&] { lexer->Compile(); }));
  }
  LexerHolder lexer;
  lexer->RegisterToken(1, NthFromLast(8).c_str());
  EXPECT_EQ("", PlumeTest::FatalText([&] { lexer->Compile(); }));
  lexer->SetInput("bbbabbbbbbbb", 0, 0, 0);  // the 9th letter from the end is the a
  SLexToken token;
  EXPECT_EQ(1, lexer->NextToken(&token, true));
  EXPECT_EQ(12, token.length);
}

// The compiled table and the automaton agree on every token of a C-like text when
// no two tokens tie (every token has a level of its own).
TEST(Lexer, CompiledAgreesWithAutomaton) {
  const char* regexes[] = {
      "[ \\t\\n]+", "//.*", "[a-zA-Z_]([a-zA-Z0-9_])*", "[0-9]+", "0[xX][0-9a-fA-F]+",
      "([0-9]+[Ee][\\+\\-]?[0-9]+)|([0-9]*\\.[0-9]+([Ee][\\+\\-]?[0-9]+)?)", "\\\"(\\\\.|[^\\\\\"])*\\\"",
      "if", "while", "int", "==", "=", "<=", "<", "\\+\\+", "\\+", "-", "\\*", "/", "[\\(\\)\\{\\};,]", "."};
  LexerHolder plain, table;
  for (size_t i = 0; i < sizeof(regexes) / sizeof(regexes[0]); ++i) {
    for (ILexLexer* lexer : {plain.lexer, table.lexer}) {
      lexer->SetLevel(static_cast<unsigned char>(i + 1));
      ASSERT_TRUE(lexer->RegisterToken(static_cast<int>(i + 1), regexes[i]));
    }
  }
  table->Compile();
  std::mt19937 random(1234);
  const char* pieces[] = {"if", "iffy", "while", " ", "\n", "\r\n", "\t", "x1", "_a", "0x1F", "0xg", "12", "1.5e3",
                          ".5", "1e", "\"s\\\"t\"", "\"open", "==", "=", "<=", "<", "++", "+", "-", "*", "/", "//c\n",
                          "(", ")", "{", "}", ";", ",", "@", "\x80", "int"};
  std::string text;
  for (int i = 0; i < 4000; ++i) text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
  std::vector<Scanned> a = ScanAll(plain.lexer, text.c_str(), 3);
  std::vector<Scanned> b = ScanAll(table.lexer, text.c_str(), 3);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].tag, b[i].tag) << i;
    ASSERT_EQ(a[i].text, b[i].text) << i;
    ASSERT_EQ(a[i].line, b[i].line) << i;
    ASSERT_EQ(a[i].column, b[i].column) << i;
  }
  EXPECT_GT(a.size(), 2500u);
}

// The compiled scan against the automaton where the table takes short cuts: skipped
// tokens handing over to the next one, carriage returns inside and after tokens,
// matches that read past their end, a skipped token that can be empty, folded case
// and the position left after the first byte no token takes.
TEST(Lexer, CompiledAgreesWithAutomatonOnSkippedTokens) {
  struct Case {
    bool caseSensitive;
    int blankTag;
    const char* blank;
  };
  const Case cases[] = {{true, 0, "[ \\t\\n]+"}, {false, 0, "[ \\t\\n]+"}, {true, 1, "[ \\t\\n]+"}, {true, 0, "[ \\t\\n]*"}};
  const char* pieces[] = {"if", "IF", "Iffy", "x1", "_a", " ", "  ", "\n", "\r", "\r\n", "\t", "12", "1.5", "1.",
                          "==", "=", "++", "+", "//c\r\n", "//", "\n\r\n", "x\ry"};
  for (const Case& c : cases) {
    LexerHolder plain, table;
    for (ILexLexer* lexer : {plain.lexer, table.lexer}) {
      lexer->SetCaseSensitive(c.caseSensitive);
      const char* regexes[] = {c.blank, "//[^\\n]*", "[a-z_][a-z0-9_]*", "[0-9]+", "[0-9]+\\.[0-9]+",
                               "if", "==", "=", "\\+\\+", "\\+", "\\.", "[A-Z]+"};
      for (size_t i = 0; i < sizeof(regexes) / sizeof(regexes[0]); ++i) {
        lexer->SetLevel(static_cast<unsigned char>(i + 1));
        ASSERT_TRUE(lexer->RegisterToken(i == 0 ? c.blankTag : static_cast<int>(i + 1), regexes[i]));
      }
    }
    table->Compile();
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
      std::string text;
      for (int i = 0; i < 300; ++i) text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
      const size_t stop = round % 2 ? text.size() + 1 : text.size();  // the whole text is read up to here
      if (round % 2) text += "\n@ if";
      std::vector<Scanned> a = ScanAll(plain.lexer, text.c_str(), 3);
      std::vector<Scanned> b = ScanAll(table.lexer, text.c_str(), 3);
      ASSERT_EQ(a.size(), b.size()) << c.blank;
      for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].tag, b[i].tag) << i;
        ASSERT_EQ(a[i].text, b[i].text) << i;
        ASSERT_EQ(a[i].line, b[i].line) << i;
        ASSERT_EQ(a[i].column, b[i].column) << i;
      }
      int lineA = 0, columnA = 0, lineB = 0, columnB = 0;
      EXPECT_EQ(static_cast<ptrdiff_t>(stop), plain->GetPosition(&lineA, &columnA) - text.c_str());
      EXPECT_EQ(static_cast<ptrdiff_t>(stop), table->GetPosition(&lineB, &columnB) - text.c_str());
      EXPECT_EQ(lineA, lineB);
      EXPECT_EQ(columnA, columnB);
    }
  }
}

}  // namespace
