/*
 * Checks the string helpers of Str.h: the hashes STR_Hash and STR_Hashi, the formatting calls
 * STR_Va, STR_VaString and STR_VaBuffer, indenting, trimming, escape literals, digit conversions,
 * wide and narrow conversion, and file name wildcards. STR_Va writes into a buffer of its own that
 * holds texts far past STR_VA_SIZE, so its results are compared before the next call. The cases
 * pin exact results for empty, null and over-long input and for bytes above 0x7F.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/Str.h"

using namespace TRV;

// The hashes are fixed values. The empty text gives the starting value, while null gives 0; Hashi
// of "abc" equals Hash of "ABC", so Hashi hashes the upper-cased text.
TEST(StrHash, KnownValues) {
  const struct {
    const char* text;
    uint32_t hash;
    uint32_t hashi;
  } cases[] = {
      {"", 0x55555555u, 0x55555555u},
      {"abc", 0xD6B56AD5u, 0xD6B56BB5u},
      {"ABC", 0xD6B56BB5u, 0xD6B56BB5u},
      // Bytes above 0x7F count as negative numbers.
      {"\xE9", 0xAD4AAA93u, 0xAD4AAA93u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STR_Hash(c.text), c.hash) << c.text;
    EXPECT_EQ(STR_Hashi(c.text), c.hashi) << c.text;
  }
  EXPECT_EQ(STR_Hash(nullptr), 0u);
  EXPECT_EQ(STR_Hashi(nullptr), 0u);
}

TEST(StrHash, CaseFoldsOnlyLettersAndKeepsHighBytesSigned) {
  EXPECT_EQ(STR_Hashi("RObject_Clicked"), STR_Hashi("robject_clicked"));
  EXPECT_EQ(STR_Hashi("RObject_Clicked"), STR_Hash("ROBJECT_CLICKED"));
  EXPECT_NE(STR_Hash("RObject"), STR_Hash("robject"));
  // '[' and '{' differ by the same bit as 'A' and 'a' but are not letters.
  EXPECT_NE(STR_Hashi("["), STR_Hashi("{"));
  // Only a to z fold: accented bytes stay as they are.
  EXPECT_EQ(STR_Hashi("Torva\xE9Studio"), 0xE97B8E6Fu);
  EXPECT_NE(STR_Hashi("\xE9"), STR_Hashi("\xC9"));
}

TEST(StrVa, FormatsIntoTheStaticBufferWhole) {
  EXPECT_STREQ(STR_Va("x=%d %s", 3, "y"), "x=3 y");
  EXPECT_EQ(STR_Va(nullptr), nullptr);

  // At the buffer's first size, one past it, and far past it.
  for (size_t length : {size_t(STR_VA_SIZE - 1), size_t(STR_VA_SIZE), size_t(10000)}) {
    const std::string big(length, 'q');
    // The whole text must come back at, one past and far past STR_VA_SIZE, so the buffer grows
    // rather than cutting.
    EXPECT_EQ(std::string(STR_Va("%s", big.c_str())), big) << length;
  }

  // The arguments may come from the buffer being written, grown or not.
  char* first = STR_Va("%s", "abc");
  EXPECT_STREQ(STR_Va("<%s%s>", first, first), "<abcabc>");
  const std::string half(3000, 'h');
  char* grown = STR_Va("%s", half.c_str());
  EXPECT_EQ(std::string(STR_Va("%s|%s", grown, grown)), half + "|" + half);
}

// Wraps STR_VaString, which takes a va_list, in a variadic function so the tests can pass
// arguments directly; va_end runs after the string is built.
std::string FormatWhole(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = STR_VaString(format, args);
  va_end(args);
  return text;
}

TEST(StrVa, StringFormHoldsAnyLength) {
  // A null format gives an empty string, where STR_Va gives null.
  EXPECT_EQ(FormatWhole(nullptr), "");
  EXPECT_EQ(FormatWhole("%s", ""), "");
  EXPECT_EQ(FormatWhole("%d files", 40), "40 files");
  const std::string big(100000, 'z');
  EXPECT_EQ(FormatWhole("[%s]", big.c_str()), "[" + big + "]");
}

TEST(StrVa, CallerBufferIsBounded) {
  char buffer[8];
  std::memset(buffer, 'z', sizeof(buffer));
  // The size counts the end byte: with 6, five characters and the terminator are written and
  // buffer[6] keeps its 'z'.
  EXPECT_EQ(STR_VaBuffer(buffer, 6, "%s", "0123456789"), buffer);
  EXPECT_STREQ(buffer, "01234");
  EXPECT_EQ(buffer[6], 'z');
  // With size 0 nothing is written, so buffer[0] still holds the '0' from the call before.
  EXPECT_EQ(STR_VaBuffer(buffer, 0, "%s", "abc"), buffer);
  EXPECT_EQ(buffer[0], '0');
}

// STR_Indent gives that many spaces, capped at 1023; given a buffer of the caller's, it writes
// there and returns that buffer.
TEST(StrIndent, CountsAndCaps) {
  EXPECT_STREQ(STR_Indent(3), "   ");
  EXPECT_STREQ(STR_Indent(0), "");
  EXPECT_EQ(std::strlen(STR_Indent(5000)), 1023u);
  char own[8];
  EXPECT_EQ(STR_Indent(2, own), own);
  EXPECT_STREQ(own, "  ");
}

// Spaces, tabs, carriage returns and line feeds go from both ends only; line breaks inside the
// text stay.
TEST(StrTrim, Cases) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"  a b  ", "a b"}, {" \t\r\n", ""}, {"", ""}, {"x", "x"}, {"\tx\ny\r\n", "x\ny"},
  };
  for (const auto& c : cases) EXPECT_STREQ(STR_TrimWhitespace(c.text), c.trimmed) << '"' << c.text << '"';
  EXPECT_EQ(STR_TrimWhitespace(nullptr), nullptr);
  // Trimming its own result works, and long texts are cut to the buffer.
  EXPECT_STREQ(STR_TrimWhitespace(STR_TrimWhitespace("  q  ")), "q");
  std::string big(3000, 'w');
  EXPECT_EQ(std::strlen(STR_TrimWhitespace(big.c_str())), 1023u);
}

// STR_Literal reads one character, plain or escaped, and stores through the second argument how
// many characters it used. A malformed escape, \\x with fewer than two hex digits or a lone
// backslash, gives 0 with length 0, while \\0 gives 0 with length 2; an unknown escape such as \\q
// gives its letter.
TEST(StrLiteral, Escapes) {
  const struct {
    const char* text;
    char value;
    uint32_t length;
  } cases[] = {
      {"A", 'A', 1},       {"\\x41", 'A', 4}, {"\\q", 'q', 2},  {"\\xG", 0, 0},  {"\\x4", 0, 0},
      {"\\n", '\n', 2},    {"\\r", '\r', 2},  {"\\t", '\t', 2}, {"\\0", 0, 2},   {"\\\\", '\\', 2},
      {"\\\"", '"', 2},    {"\\", 0, 0},      {"\\xfF", char(0xFF), 4},
  };
  for (const auto& c : cases) {
    // length starts at 99 so a call that never writes it shows up.
    uint32_t length = 99;
    EXPECT_EQ(STR_Literal(c.text, &length), c.value) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
  uint32_t length = 99;
  // A null text gives 0 and still sets length to 0, and a null length pointer is allowed.
  EXPECT_EQ(STR_Literal(nullptr, &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(STR_Literal("z", nullptr), 'z');
}

// Each conversion stops at the first character outside its base: "1f;" reads as 31, "102" as
// binary 10, giving 2, and "9" gives 0 in octal. STR_Xtoi keeps the low 32 bits, so in "FFFFFFFF1"
// the last digit pushes the first out. STR_Ctoi packs one character per byte, the first highest,
// and keeps the last four, so "xABCD" drops the x.
TEST(StrDigits, Conversions) {
  EXPECT_EQ(STR_Xtoi("1F"), 31u);
  EXPECT_EQ(STR_Xtoi("1f;"), 31u);
  EXPECT_EQ(STR_Xtoi("FFFFFFFF1"), 0xFFFFFFF1u);  // wraps
  EXPECT_EQ(STR_Btoi("101"), 5u);
  EXPECT_EQ(STR_Btoi("102"), 2u);
  EXPECT_EQ(STR_Otoi("9"), 0u);
  EXPECT_EQ(STR_Otoi("17"), 15u);
  EXPECT_EQ(STR_Ctoi("ABCD"), 0x41424344u);
  EXPECT_EQ(STR_Ctoi("xABCD"), 0x41424344u);
  EXPECT_EQ(STR_Ctoi("\xFF"), 0xFFFFFFFFu);  // signed character
  EXPECT_EQ(STR_Xtoi(nullptr), 0u);
  EXPECT_EQ(STR_Ctoi(nullptr), 0u);
}

TEST(StrWide, ConvertsAndCuts) {
  const uint16_t wide[] = {0x41, 0xE9, 0x263A, 0};
  // Wide characters up to 0xFF keep their byte and those above become 0x7F.
  EXPECT_STREQ(STR_WideToAnsi(wide), "A\xE9\x7F");
  const uint16_t* back = STR_AnsiToWide("\xE9z");
  EXPECT_EQ(back[0], 0x00E9);
  EXPECT_EQ(back[1], 'z');
  EXPECT_EQ(back[2], 0);
  EXPECT_EQ(STR_WideToAnsi(nullptr), nullptr);
  EXPECT_EQ(STR_AnsiToWide(nullptr), nullptr);

  // STR_AnsiToWide keeps at most 1023 characters and a terminator, so index 1023 of a
  // 2000-character text is 0.
  std::string big(2000, 'k');
  back = STR_AnsiToWide(big.c_str());
  EXPECT_EQ(back[1022], 'k');
  EXPECT_EQ(back[1023], 0);
}

// Matching ignores case and "*.*" matches a name with no dot; a trailing dot in the pattern stands
// for an empty extension, so "?." matches "a" though "?" does not.
TEST(StrFileWild, Cases) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "noext", true},      {"*.orb", "A.ORB", true},   {"?", "", false},
      {"?", "a", false},           {"?.", "a", true},          {"*", "", true},
      {"a*b*c.", "aXXbYYc", true}, {"a*b*c", "aXXbYYc", false}, {"*.tpi", "x.tpi.bak", false},
      {"*.t?i", "x.TPI", true},    {"**.orb", "a.orb", true},  {"*x", "abc.x", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(STR_FileWild(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  EXPECT_FALSE(STR_FileWild(nullptr, "a"));
  EXPECT_FALSE(STR_FileWild("*", nullptr));
}

TEST(StrFileWild, LongNamesAndManyStarsStayCheap) {
  std::string name(5000, 'a');
  name += ".b";
  EXPECT_TRUE(STR_FileWild("*.b", name.c_str()));
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "*c";
  // Forty-one stars against a 5002-character name must fail quickly, since the name holds no 'c'.
  EXPECT_FALSE(STR_FileWild(pattern.c_str(), name.c_str()));
}
