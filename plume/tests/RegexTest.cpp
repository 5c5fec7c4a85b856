// Regular expressions: what is accepted, what each malformed expression reports,
// what accepted expressions read, and the automaton's limits.
#include <string>
#include <vector>

#include "PlumeTestSupport.h"

using namespace PLUME;
using PlumeTest::ClientScope;
using PlumeTest::LexerHolder;

namespace {

// One row of the error table: an expression and the exact error text RegisterToken must leave, or
// null where registration must succeed and leave an empty error text.
struct RegexCase {
  const char* regex;
  const char* error;  // null: registers
};

// Rows are grouped by the message they share; "[z-a]", "[]" and "[-a]" register, so a reversed
// range, an empty group and a leading '-' are not errors at registration.
const RegexCase kRegexCases[] = {
    {nullptr, "Regex Syntax Error: NULL regex"},
    {"", "Regex Syntax Error: Nothing to register"},
    {")", "Regex Syntax Error: Nothing to register"},
    {"|a", "Regex Syntax Error: Nothing to register"},
    {"()", "Regex Syntax Error: Nothing to register"},
    {"^a", "Regex Syntax Error: Nothing to register"},
    {"a)", "Regex Syntax Error: Regex parse incomplete"},
    {"a()b", "Regex Syntax Error: Regex parse incomplete"},
    {"a]", "Regex Syntax Error: Regex parse incomplete"},
    {"a|", "Regex Syntax Error: '|' without trailing term"},
    {"(a|)", "Regex Syntax Error: '|' without trailing term"},
    {"*", "Regex Syntax Error: Modifier '*' without expression"},
    {"a**", "Regex Syntax Error: Modifier '*' without expression"},
    {"()*", "Regex Syntax Error: Modifier '*' without expression"},
    {"+a", "Regex Syntax Error: Modifier '+' without expression"},
    {"a?+", "Regex Syntax Error: Modifier '+' without expression"},
    {"a|?", "Regex Syntax Error: Modifier '?' without expression"},
    {"ab\\", "Regex Syntax Error: Literal '\\' without character"},
    {"[a\\", "Regex Syntax Error: Literal '\\' without character"},
    {"[a-\\", "Regex Syntax Error: Literal '\\' without character"},
    {"(ab", "Regex Syntax Error: Expecting ')'"},
    {"(|a)", "Regex Syntax Error: Expecting ')'"},
    {"[ab", "Regex Syntax Error: Expecting ']'"},
    {"[", "Regex Syntax Error: Expecting ']'"},
    {"[a-", "Regex Syntax Error: '-' found in group without valid ending character"},
    {"[a-]", "Regex Syntax Error: Non-literal symbol is not a valid group character"},
    {"[a-.]", "Regex Syntax Error: Non-literal symbol is not a valid group character"},
    {"[a-|]", "Regex Syntax Error: Non-literal symbol is not a valid group character"},
    {"[a(]", "Regex Syntax Error: Illegal character in group"},
    {"[[]", "Regex Syntax Error: Illegal character in group"},
    {"[a^]", "Regex Syntax Error: Illegal character in group"},
    {"[*]", "Regex Syntax Error: Illegal character in group"},
    {"[|]", "Regex Syntax Error: Illegal character in group"},
    {"a", nullptr},
    {"[z-a]", nullptr},
    {"[\\.-z]", nullptr},
    {"[^a]", nullptr},
    {"[]", nullptr},
    {"[-a]", nullptr},
    {"(a|b)*c+d?", nullptr},
    {"\\(\\)\\[\\]\\*\\?\\+\\^\\|", nullptr},
};

// Each row gets a fresh lexer, so an error text left by one row cannot be read by the next; the
// null row is traced as "(null)" since a null pointer has no text to show.
TEST(Regex, ErrorMessages) {
  for (const RegexCase& c : kRegexCases) {
    LexerHolder lexer;
    SCOPED_TRACE(c.regex ? c.regex : "(null)");
    bool ok = lexer->RegisterToken(1, c.regex);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(c.error, lexer->GetErrorText());
    } else {
      EXPECT_TRUE(ok);
      EXPECT_STREQ("", lexer->GetErrorText());
    }
  }
}

// The failing "(a" is followed by "b+" under tag 2, which still compiles and reads all of "bbb" as
// one token of length 3, while the first failure's text stays.
TEST(Regex, AFailedRegistrationLeavesTheLexerUsable) {
  LexerHolder lexer;
  EXPECT_FALSE(lexer->RegisterToken(1, "(a"));
  EXPECT_TRUE(lexer->RegisterToken(2, "b+"));
  EXPECT_STREQ("Regex Syntax Error: Expecting ')'", lexer->GetErrorText());  // kept until the next failure
  lexer->Compile();
  lexer->SetInput("bbb", 0, 0, 0);
  SLexToken token;
  EXPECT_EQ(2, lexer->NextToken(&token, true));
  EXPECT_EQ(3, token.length);
}

// 100000 nested groups must be refused with a message of their own, while 200 levels still
// register, so any depth limit lies between the two.
TEST(Regex, DeepGroupNestingIsRefused) {
  LexerHolder lexer;
  std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
  EXPECT_FALSE(lexer->RegisterToken(1, deep.c_str()));
  EXPECT_STREQ("Regex Syntax Error: Groups nested too deeply", lexer->GetErrorText());
  std::string fine = std::string(200, '(') + "a" + std::string(200, ')');
  EXPECT_TRUE(lexer->RegisterToken(1, fine.c_str()));
}

// A length of -1 marks an expression that must fail to register, as the "a\\" row does.
struct MatchCase {
  const char* regex;
  const char* input;
  int length;  // of the longest match at the start; 0 for none
};

// The longest match wins ("a+b" on "aaab" gives 4), a reversed range matches nothing, "[\\.-z]+"
// reads "./09AZaz" but stops at '{', and "[^]" reads any byte, 0x01 among them.
const MatchCase kMatchCases[] = {
    {"abc", "abcd", 3},
    {"a|bc", "bcx", 2},
    {"a*", "aaab", 3},
    {"a*", "b", 0},  // an empty match is never reported
    {"a+b", "aaab", 4},
    {"ab?c", "ac", 2},
    {"ab?c", "abc", 3},
    {"(ab)+", "ababa", 4},
    {"[a-c]+", "abcd", 3},
    {"[z-a]x", "x", 0},
    {"[z-a]x", "zx", 0},
    {"[\\.-z]+", "./09AZaz{", 8},
    {"[^a]+", "xy\xff" "a", 3},
    {"[^a]", "a", 0},
    {".+", "ab\xfe\xff", 3},     // the dot reaches 254 outside groups
    {"[.]+", "ab\xfd\xfe", 3},   // and 253 inside
    {".*", "ab\ncd", 2},
    {"\\n\\t\\.", "\n\t.", 3},
    {"[\\n]", "\n", 1},
    {"[\\+\\-]+", "+-+a", 3},
    {"a\\", "a", -1},  // does not register
    {"[]a", "a", 0},   // an empty group reads nothing
    {"[^]", "\x01", 1},
};

// Every row runs twice, before and after Compile, so both scanning paths must agree on each
// result.
TEST(Regex, WhatExpressionsRead) {
  for (bool compiled : {false, true}) {
    for (const MatchCase& c : kMatchCases) {
      SCOPED_TRACE(std::string(c.regex) + (compiled ? " compiled" : " uncompiled"));
      LexerHolder lexer;
      bool ok = lexer->RegisterToken(7, c.regex);
      if (c.length < 0) {
        EXPECT_FALSE(ok);
        continue;
      }
      // ASSERT stops the test at a row that should register but fails, and prints the lexer's
      // error text.
      ASSERT_TRUE(ok) << lexer->GetErrorText();
      if (compiled) lexer->Compile();
      lexer->SetInput(c.input, 0, 0, 0);
      SLexToken token;
      int tag = lexer->NextToken(&token, true);
      // A zero-length row expects tag 0 as well, since no token was found; "a*" on "b" is such a
      // row.
      EXPECT_EQ(c.length ? 7 : 0, tag);
      EXPECT_EQ(c.length, token.length);
    }
  }
}

// Folding is on while the patterns are registered, then turned off on the same lexer, and both the
// uncompiled and the compiled lexer are checked.
TEST(Regex, CaseFoldingAppliesToPlainCharactersOnly) {
  for (bool compiled : {false, true}) {
    LexerHolder lexer;
    lexer->SetCaseSensitive(false);
    lexer->RegisterToken(1, "Abc");
    lexer->RegisterToken(2, "[A-Z]+");
    if (compiled) lexer->Compile();
    SLexToken token;
    lexer->SetInput("ABC", 0, 0, 0);
    EXPECT_EQ(1, lexer->NextToken(&token, true));
    EXPECT_EQ(3, token.length);
    EXPECT_EQ('A', token.text[0]);  // the token keeps the input's bytes
    // Scanning looks upper-case input up as lower case, and the group holds only
    // upper-case letters, so it never matches while folding.
    lexer->SetInput("XYZ", 0, 0, 0);
    EXPECT_EQ(0, lexer->NextToken(&token, true));
    // With folding off again, the stored "abc" no longer reads "ABC" but the group does.
    lexer->SetCaseSensitive(true);
    lexer->SetInput("ABC", 0, 0, 0);
    EXPECT_EQ(2, lexer->NextToken(&token, true));
    lexer->SetInput("abc", 0, 0, 0);
    EXPECT_EQ(1, lexer->NextToken(&token, true));
  }
}

// Indices 0 and 12 give null; the cases below use each of 1 through 11.
TEST(Regex, BuiltinExpressions) {
  LexerHolder lexer;
  EXPECT_EQ(nullptr, lexer->GetBuiltinRegex(0));
  EXPECT_EQ(nullptr, lexer->GetBuiltinRegex(12));
  EXPECT_STREQ("[ \\t\\n]*", lexer->GetBuiltinRegex(1));
  EXPECT_STREQ("\\/\\*", lexer->GetBuiltinRegex(3));
  EXPECT_STREQ("\\\"(\\\\.|[^\\\\\"])*\\\"", lexer->GetBuiltinRegex(10));

  struct {
    int builtin;
    const char* input;
    int length;
  } const cases[] = {
      {1, " \t\n x", 4},        {2, "// note\nx", 7},     {3, "/* x */", 2},       {4, "_id9 x", 4},
      {4, "9id", 0},            {5, "0123a", 4},          {6, "0x1fG", 4},         {6, "0x", 0},
      {7, "0q17 ", 4},          {7, "0q8", 0},            {8, "0b102", 4},         {9, "1e5", 3},
      {9, "1.5e-3x", 6},        {9, ".5", 2},             {9, "12.", 3},           {9, "12", 0},
      {10, "\"a\\\"b\" c", 6},  {10, "\"open", 0},        {11, "'\\''", 4},        {11, "''", 0},
  };
  // Each built-in is registered alone under tag 3 in a lexer of its own, so no other pattern
  // competes for the longest match; builtin 9 reads 6 bytes of "1.5e-3x", stopping before 'x', and
  // nothing of "12", while "12." and "1e5" match whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    LexerHolder one;
    ASSERT_TRUE(one->RegisterToken(3, one->GetBuiltinRegex(c.builtin)));
    one->Compile();
    one->SetInput(c.input, 0, 0, 0);
    SLexToken token;
    // The tag is not checked: only the length shows whether the expression read the input.
    one->NextToken(&token, true);
    EXPECT_EQ(c.length, token.length);
  }
}

// The throwing client turns the library's fatal error into an exception whose text can be
// compared; the loop registers "a" until the pool's limit is reached, and the lexer, declared
// after the scope, is released while that client is still installed.
TEST(Regex, NodePoolLimitIsFatal) {
  ClientScope scope;
  LexerHolder lexer;
  std::string message = PlumeTest::FatalText([&] {
    for (int i = 0; i < 4096; ++i) lexer->RegisterToken(1, "a");
  });
  EXPECT_EQ("CLexNfaNodeFactory: AllocNode limit exceeded (2048)", message);
}

}  // namespace
