// Key curves, the two viseme text formats and the viseme weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Abilities/KeyCurve.h"
#include "Abilities/LipsyncCurve.h"
#include "Core/tests/LineEnds.h"
#include "Core/tests/LogCapture.h"

namespace {

using namespace TRV;

// ---- Key curves -------------------------------------------------------------------

TEST(KeyCurve, EvaluatesHermiteSegments) {
  struct SKeyRow {
    float time, value, slope;
  };
  struct Case {
    const char* name;
    std::vector<SKeyRow> keys;
    float t;
    float expected;
  };
  const Case cases[] = {
      {"no keys", {}, 0.5f, 0.0f},
      {"one key", {{0, 5, 1}}, 0.0f, 0.0f},
      {"line", {{0, 0, 1}, {1, 1, 1}}, 0.5f, 0.5f},
      {"smooth step, middle", {{0, 0, 0}, {1, 1, 0}}, 0.5f, 0.5f},
      {"smooth step, quarter", {{0, 0, 0}, {1, 1, 0}}, 0.25f, 0.15625f},
      {"smooth step, at its end key", {{0, 0, 0}, {1, 1, 0}}, 1.0f, 1.0f},
      // Outside the keys the end segments go on.
      {"before the first key", {{0, 0, 1}, {1, 1, 1}}, -2.0f, -2.0f},
      {"after the last key", {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}, 3.0f, 3.0f},
      {"second segment", {{0, 0, 0}, {1, 1, 0}, {3, 5, 2}}, 2.0f, 1.0f + 2.0f - 0.5f},
      // Equal times: the segment has no length and holds its first key's value.
      {"two keys at one time", {{2, 7, 1}, {2, 9, 3}}, 2.0f, 7.0f},
      {"equal times then a line", {{0, 4, 0}, {0, 0, 1}, {1, 1, 1}}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKeyCurve curve;
    for (const SKeyRow& k : c.keys) curve.AddKey(k.time, k.value, k.slope);
    const float value = curve.Eval(c.t);
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_NEAR(value, c.expected, 1e-5f);
    EXPECT_EQ(curve.IsBuilt(), c.keys.size() >= 2);
  }
}

TEST(KeyCurve, RebuildsAfterTheKeysChange) {
  CKeyCurve curve;
  curve.AddKey(0, 0, 1);
  EXPECT_EQ(curve.Eval(0.5f), 0.0f);  // unbuilt, tried again next time
  curve.AddKey(1, 1, 1);
  EXPECT_FLOAT_EQ(curve.Eval(0.5f), 0.5f);
  ASSERT_EQ(curve.GetSegments().GetCount(), 1u);
  curve.SetKey(1, 1, 3, 3);
  EXPECT_FALSE(curve.IsBuilt());
  EXPECT_FLOAT_EQ(curve.Eval(1.0f), 3.0f);
  curve.SetKeyCount(3);
  EXPECT_EQ(curve.GetKeyCount(), 3u);
  EXPECT_EQ(curve.Eval(0.5f), 0.0f);  // three zero keys
}

// ---- Viseme texts -----------------------------------------------------------------

float Pct(float value) { return value * 0.01f; }

TEST(LipsyncCurve, ReadsEchoText) {
  const char* const example = "anything at all 1 2 3\n24.0 100\nBump 2\n0 50 0\n10 100 0\n";
  CLipsyncCurve curve;
  ASSERT_TRUE(curve.LoadVisemeText(example, true));
  EXPECT_FLOAT_EQ(curve.GetRate(), 24.0f);
  EXPECT_FLOAT_EQ(curve.GetLength(), 100.0f);
  SVisemeTrack& bump = curve.GetTrack(1);
  ASSERT_EQ(bump.keys.GetKeyCount(), 2u);
  EXPECT_EQ(bump.keys.GetKey(0).time, 0.0f);
  EXPECT_EQ(bump.keys.GetKey(0).value, Pct(50));
  EXPECT_EQ(bump.keys.GetKey(1).time, 10.0f);
  EXPECT_EQ(bump.keys.GetKey(1).value, Pct(100));
  EXPECT_EQ(bump.keys.GetKey(1).slope, 0.0f);
  EXPECT_EQ(bump.minTime, 0.0f);
  EXPECT_EQ(bump.maxTime, 10.0f);
  for (uint32_t i = 2; i < LIPSYNC_VISEME_COUNT; ++i) EXPECT_EQ(curve.GetTrack(i).keys.GetKeyCount(), 0u) << i;

  // Only the numbers: no keys.
  ASSERT_TRUE(curve.LoadVisemeText("x\n24.0 100\n", true));
  EXPECT_FLOAT_EQ(curve.GetRate(), 24.0f);
  EXPECT_EQ(curve.GetTrack(1).keys.GetKeyCount(), 0u);
  EXPECT_EQ(curve.GetTrack(1).minTime, 3.4028235e38f);
}

TEST(LipsyncCurve, SeparatorsAndMinusSigns) {
  struct Case {
    const char* body;  // after the skipped first line
    float rate, time, value, slope;
  };
  const Case cases[] = {
      {"30 10 Bump 1 2 40 6", 30, 2, 40, 6},
      {"30, 10, \"Bump\": 1 (2, 40, 6)", 30, 2, 40, 6},
      {"30;10 bump 1 [2] {40} %6%", 30, 2, 40, 6},
      {"-30 10 Bump 1 -2 -40 -6", -30, -2, -40, -6},
      {"- 30 10 Bump 1 -   2 40 - 6", -30, -2, 40, -6},
      {"30 10 Bump 1 2.5e1 .5 4.", 30, 25, 0.5f, 4},
      {"30\r\n10\r\nBUMP\t1\r\n2 40 6\r\n", 30, 2, 40, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    CLipsyncCurve curve;
    ASSERT_TRUE(curve.LoadVisemeText((std::string("header\n") + c.body).c_str(), true));
    EXPECT_FLOAT_EQ(curve.GetRate(), c.rate);
    ASSERT_EQ(curve.GetTrack(1).keys.GetKeyCount(), 1u);
    const CKeyCurve::SKey& key = curve.GetTrack(1).keys.GetKey(0);
    EXPECT_FLOAT_EQ(key.time, c.time);
    EXPECT_FLOAT_EQ(key.value, Pct(c.value));
    EXPECT_FLOAT_EQ(key.slope, Pct(c.slope));
  }
}

// The first line, skipped, ends as every line does: at a line feed, a carriage
// return and line feed, or a carriage return alone (once it ran on to the next line
// feed, and a text with carriage returns alone was all skipped).
TEST(LipsyncCurve, TheSkippedLineEndsWithEveryLineEnd) {
  const std::string sync = "header 99 99 Cage 1 9 9 9\n30\n10\nBump 1\n2 40 6\n";
  const std::string function = "header 7 Function Curve\n25 Function Curve 0 0\n";
  for (const char* end : lineends::kEnds) {
    SCOPED_TRACE(lineends::Name(end));
    CLipsyncCurve curve;
    ASSERT_TRUE(curve.LoadVisemeText(lineends::WithLineEnds(sync, end).c_str(), true));
    EXPECT_FLOAT_EQ(curve.GetRate(), 30);
    EXPECT_EQ(curve.GetTrack(2).keys.GetKeyCount(), 0u) << "the header's block is skipped";
    ASSERT_EQ(curve.GetTrack(1).keys.GetKeyCount(), 1u);
    EXPECT_FLOAT_EQ(curve.GetTrack(1).keys.GetKey(0).time, 2);
    EXPECT_FLOAT_EQ(curve.GetTrack(1).keys.GetKey(0).value, Pct(40));
    CLipsyncCurve functionCurve;
    EXPECT_TRUE(functionCurve.LoadVisemeText(lineends::WithLineEnds(function, end).c_str(), false));
  }
  // A text of one line without an end: nothing is left after it, not even the
  // rate it must hold.
  CLipsyncCurve curve;
  CDatString reason;
  EXPECT_FALSE(curve.LoadVisemeText("header 30 10 Bump 1 2 40 6", 26, true, &reason));
  EXPECT_STREQ(*reason, "The rate on line 1: the text ends there");
  EXPECT_EQ(curve.GetTrack(1).keys.GetKeyCount(), 0u);
}

TEST(LipsyncCurve, NumbersReadAsTheCLibraryReadsThem) {
  // Reals as atof reads them, taken to float; integers as atoi, held to the range.
  const char* const reals[] = {"0.1",     "2.675",  "123456789012345", "1234567890123456789", "3.14159265358979",
                               "1e-30",   "1e22",   "1e23",            "0.000001",            "00012.5000",
                               "7E+2",    "6.5e-3", "16777217",        "0.30000000000000004", "3e38"};
  for (const char* real : reals) {
    SCOPED_TRACE(real);
    CLipsyncCurve curve;
    ASSERT_TRUE(curve.LoadVisemeText((std::string("h\n") + real + " 5").c_str(), true));
    EXPECT_EQ(curve.GetRate(), float(strtod(real, nullptr)));
  }
  struct IntCase {
    const char* text;
    int32_t value;
  };
  const IntCase ints[] = {{"12", 12}, {"2147483647", 2147483647}, {"0012", 12}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    CLipsyncCurve curve;
    ASSERT_TRUE(curve.LoadVisemeText((std::string("h\n") + c.text + " Function Curve 0 0").c_str(), false));
    EXPECT_EQ(curve.GetLength(), float(uint32_t(c.value)) * 0.03f);
  }
}

TEST(LipsyncCurve, ReadsAniMeterText) {
  // N = 100; two viseme-list tokens and three more to skip, then the blocks.
  const char* const text =
      "AniMeter header\n100 function CURVE 2 Bump Cage 3 a b c\n"
      "Bump 2 0 0.5 0 10 1.0 0.25\n"
      "cage 1 -20 0.75 0\n";
  CLipsyncCurve curve;
  ASSERT_TRUE(curve.LoadVisemeText(text, false));
  EXPECT_FLOAT_EQ(curve.GetRate(), 30.0f);
  EXPECT_FLOAT_EQ(curve.GetLength(), 3.0f);
  SVisemeTrack& bump = curve.GetTrack(1);
  ASSERT_EQ(bump.keys.GetKeyCount(), 2u);
  EXPECT_FLOAT_EQ(bump.keys.GetKey(1).time, 0.3f);
  EXPECT_FLOAT_EQ(bump.keys.GetKey(1).value, 1.0f);  // no percent scaling
  EXPECT_FLOAT_EQ(bump.keys.GetKey(1).slope, 0.25f);
  EXPECT_FLOAT_EQ(curve.GetTrack(2).keys.GetKey(0).time, -0.6f);

  // No blocks at all.
  ASSERT_TRUE(curve.LoadVisemeText("h\n10 Function Curve 0 0", false));
  EXPECT_FLOAT_EQ(curve.GetLength(), 0.3f);
}

TEST(LipsyncCurve, RepeatedVisemeKeepsItsLastKeysAndTheWholeRange) {
  CLipsyncCurve curve;
  ASSERT_TRUE(curve.LoadVisemeText("h\n24 10 Wet 1 -5 10 0 Wet 2 1 20 0 3 30 0", true));
  SVisemeTrack& wet = curve.GetTrack(15);
  ASSERT_EQ(wet.keys.GetKeyCount(), 2u);
  EXPECT_EQ(wet.keys.GetKey(0).time, 1.0f);
  EXPECT_EQ(wet.minTime, -5.0f);
  EXPECT_EQ(wet.maxTime, 3.0f);
}

TEST(LipsyncCurve, RejectsBadTexts) {
  struct Case {
    const char* name;
    const char* text;
    bool isSync;
    const char* warning;
  };
  const std::string longName = "h\n24 10 " + std::string(100, 'B') + " 1 0 0 0";
  const Case cases[] = {
      {"null", nullptr, true, "LoadVisemeText: No Text"},
      {"empty", "", false, "LoadVisemeText: No Text"},
      {"unknown viseme, Echo", "h\n24 10 Bump 1 0 0 0 Frog 1 0 0 0", true, "Unrecognized viseme name \"Frog\""},
      {"unknown viseme, AniMeter", "h\n10 Function Curve 1 x 0 Toad 1 0 0 0", false,
       "LoadVisemeText: Unrecognized viseme name \"Toad\""},
      {"a number where a name goes", "h\n24 10 12 1 0 0 0", true, "Unrecognized viseme name \"12\""},
      {"no Function Curve", "h\n10 Function Curves 0 0", false,
       "LoadVisemeText: Text must be in \"Function Curve\" format"},
      {"only a header line", "h\n", false, "LoadVisemeText: Text must be in \"Function Curve\" format"},
      {"negative key count", "h\n24 10 Bump -1 0 0 0", true, "LoadVisemeText: Bad key count -1"},
      {"key count past the text", "h\n24 10 Bump 2000000000 0 0 0", true,
       "LoadVisemeText: Viseme \"Bump\" on line 2 declares 2000000000 keys, but the text ends after line 2 with 1 of "
       "them"},
      {"AniMeter key count past the text", "h\n1 Function Curve 1 x 0 Bump 3 1 2 3", false,
       "LoadVisemeText: Viseme \"Bump\" on line 2 declares 3 keys, but the text ends after line 2 with 1 of them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    CLipsyncCurve curve;
    EXPECT_FALSE(curve.LoadVisemeText(c.text, c.isSync));
    EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
  }
  // The long name is logged cut to 63 characters.
  LogCapture log;
  CLipsyncCurve curve;
  EXPECT_FALSE(curve.LoadVisemeText(longName.c_str(), true));
  EXPECT_NE(log.Text().find("\"" + std::string(63, 'B') + "\""), std::string::npos) << log.Text();
}

// What a text declares and does not hold is refused, naming its line, however many
// blanks follow the last key: a NUL byte (the text is read by its size), a block an
// AniMeter text declares, a key count, a key, or the values of a key. So is a
// number the text does not hold as written, never a value made up for it: the text
// ending where one belongs, a word or a sign in its place (which would read as 0),
// a fraction or an exponent where a whole number belongs (which would be cut), a
// number past the largest that can be held (which would be clamped or infinite),
// and a count or a frame count below 0; and anything past the blocks an AniMeter
// text declares.
TEST(LipsyncCurve, RefusesWhatTheTextDeclaresAndDoesNotHold) {
  struct Case {
    std::string text;
    bool isSync;
    const char* reason;
  };
  const Case cases[] = {
      {std::string("h\n24 10\nBump 1\n0 50 0\n\0Cage 1\n0 10 0\n", 37), true, "Found a NUL byte on line 5"},
      {std::string("\0h\n24 10\n", 9), true, "Found a NUL byte on line 1"},
      {std::string("h\r\n10 Function Curve 1 x 0\rBump 1 0 1 0\0", 40), false, "Found a NUL byte on line 3"},
      {"h\n10 Function Curve 2 Bump Cage 0\nBump 1 0 1 0\n", false,
       "The text declares 2 viseme blocks, but ends after line 3 with 1 of them"},
      {"h\n10 Function Curve 1 x 0\n", false, "The text declares 1 viseme blocks, but ends after line 2 with 0 of them"},
      // A word where a count goes would read as 0 and leave the blocks unread.
      {"h\n10 Function Curve two Bump Cage 0\nBump 1 0 1 0\nCage 1 0 1 0\n", false,
       "The viseme block count on line 2: \"two\" is no whole number"},
      {"h\n24 10\nBump 3\n0 50 0\n", true,
       "Viseme \"Bump\" on line 3 declares 3 keys, but the text ends after line 4 with 1 of them"},
      {"h\n24 10\nBump 3\n0 50 0  \n", true,
       "Viseme \"Bump\" on line 3 declares 3 keys, but the text ends after line 4 with 1 of them"},
      {"h\n24 10\nBump 3\n0 50 0" + std::string(40, ' ') + "\n\n\n", true,
       "Viseme \"Bump\" on line 3 declares 3 keys, but the text ends after line 4 with 1 of them"},
      {"h\n24 10\nBump 2\n0 50 0\n10 100\n", true,
       "Key 2 of 2 of viseme \"Bump\" on line 3 is cut short: the text ends after line 5"},
      {"h\n24 10\nBump 1\n0\n", true, "Key 1 of 1 of viseme \"Bump\" on line 3 is cut short: the text ends after line 4"},
      {"h\n10 Function Curve 1 x 0\nCage 1 5 -", false,
       "Key 1 of 1 of viseme \"Cage\" on line 3 is cut short: the text ends after line 3"},
      {"h\n24 10\nBump 1 0 0 0\nCage", true, "Viseme \"Cage\" on line 4 has no key count: the text ends there"},
      {"h\n24 10\nBump -", true, "Viseme \"Bump\" on line 3 has no key count: the text ends there"},
      {"h\n24 10\nBump -2 0 0 0", true, "Bad key count -2 of viseme \"Bump\" on line 3"},
      {"Echo\n", true, "The rate on line 2: the text ends there"},
      {"Echo\n24", true, "The length on line 2: the text ends there"},
      {"Echo\nfast 10\n", true, "The rate on line 2: \"fast\" is no number"},
      {"Echo\n24 1e400\n", true, "The length on line 2: \"1e400\" is past the largest number it can be"},
      {"Echo\n24 10\nBump 1\n0 half 0\n", true,
       "Key 1 of 1 of viseme \"Bump\" (line 3) on line 4: \"half\" is no number"},
      {"Echo\n24 10\nBump 1\nnow 50 0\n", true,
       "Key 1 of 1 of viseme \"Bump\" (line 3) on line 4: \"now\" is no number"},
      {"Echo\n24 10\nBump 1\n0 50 - x\n", true,
       "Key 1 of 1 of viseme \"Bump\" (line 3) on line 4: \"x\" is no number"},
      {"Echo\n24 10\nBump two\n0 50 0\n0 50 0\n", true,
       "The key count of viseme \"Bump\" on line 3: \"two\" is no whole number"},
      {"Echo\n24 10\nBump 1.5\n0 50 0\n", true,
       "The key count of viseme \"Bump\" on line 3: \"1.5\" is no whole number"},
      {"AniMeter\n200 Function Curve", false, "The viseme block count on line 2: the text ends there"},
      {"AniMeter\n200 Function Curve 1 Bump", false,
       "The count after the viseme names on line 2: the text ends there"},
      {"AniMeter\nmany Function Curve 0 0\n", false,
       "The frame count on line 2: \"many\" is no whole number"},
      {"AniMeter\n7.9 Function Curve 0 0\n", false,
       "The frame count on line 2: \"7.9\" is no whole number"},
      {"AniMeter\n99999999999 Function Curve 0 0\n", false,
       "The frame count on line 2: \"99999999999\" is past the largest number it can be"},
      {"AniMeter\n-5 Function Curve 0 0\n", false, "The frame count -5 on line 2 is below 0"},
      {"AniMeter\n5 Function Curve -1 0\n", false, "The viseme block count -1 on line 2 is below 0"},
      {"AniMeter\n5 Function Curve 0 -1\n", false, "The count -1 on line 2 is below 0"},
      {"AniMeter\n5 Function Curve 0 x\n", false,
       "The count after the viseme names on line 2: \"x\" is no whole number"},
      {"AniMeter\n200 Function Curve 1 Bump 0\nBump 1 0.5 0.5 0\n", false,
       "Key 1 of 1 of viseme \"Bump\" (line 3) on line 3: \"0.5\" is no whole number"},
      // The header declares one block and the text holds two.
      {"AniMeter\n200 Function Curve 1 Bump 0\nBump 1 0 0.5 0\nCage 2 0 1 0 10 0.5 0\n", false,
       "The text declares 1 viseme blocks, but holds more after them: \"Cage\" on line 4"},
      {"AniMeter\n200 Function Curve 0 0\n7\n", false,
       "The text declares 0 viseme blocks, but holds more after them: \"7\" on line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    LogCapture log;
    CLipsyncCurve curve;
    CDatString reason;
    EXPECT_FALSE(curve.LoadVisemeText(c.text.data(), uint32_t(c.text.size()), c.isSync, &reason));
    EXPECT_STREQ(*reason, c.reason);
    EXPECT_NE(log.Text().find("LoadVisemeText: "), std::string::npos) << log.Text();
  }
  // The same keys whole read alike, whatever blanks follow them.
  for (const char* blanks : {"", "  ", "\n\n\n", " \t "}) {
    CLipsyncCurve curve;
    CDatString reason;
    const std::string text = std::string("h\n24 10\nBump 3\n0 50 0\n1 60 0\n2 70 0") + blanks;
    ASSERT_TRUE(curve.LoadVisemeText(text.data(), uint32_t(text.size()), true, &reason)) << *reason;
    EXPECT_EQ(curve.GetTrack(1).keys.GetKeyCount(), 3u);
    EXPECT_STREQ(*reason, "");
  }
}

TEST(LipsyncCurve, FailedParseKeepsWhatItReached) {
  CLipsyncCurve curve;
  ASSERT_TRUE(curve.LoadVisemeText("h\n24 10 Cage 1 0 0 0", true));
  // A null text changes nothing; a rejected one resets first and keeps what it read.
  EXPECT_FALSE(curve.LoadVisemeText(nullptr, true));
  EXPECT_EQ(curve.GetTrack(2).keys.GetKeyCount(), 1u);
  EXPECT_FALSE(curve.LoadVisemeText("h\n30 10 Bump 1 0 0 0 Frog 1 0 0 0", true));
  EXPECT_EQ(curve.GetTrack(1).keys.GetKeyCount(), 1u);
  EXPECT_EQ(curve.GetTrack(2).keys.GetKeyCount(), 0u);
  EXPECT_FLOAT_EQ(curve.GetRate(), 30.0f);
  EXPECT_FALSE(curve.LoadVisemeText("h\n10 Function", false));
  EXPECT_EQ(curve.GetRate(), 0.0f);
  EXPECT_EQ(curve.GetTrack(1).keys.GetKeyCount(), 0u);
}

TEST(LipsyncCurve, TextWithoutNewlineHasNoTokens) {
  // All of it is the skipped first line: the rate it must hold is not there.
  CLipsyncCurve curve;
  EXPECT_FALSE(curve.LoadVisemeText("24 10 Bump 1 0 0 0", true));
  EXPECT_EQ(curve.GetRate(), 0.0f);
  EXPECT_EQ(curve.GetTrack(1).keys.GetKeyCount(), 0u);
}

TEST(LipsyncCurve, FindsVisemesInAnyCase) {
  struct Case {
    const char* name;
    int32_t track;
  };
  const Case cases[] = {{"Bump", 1}, {"bUMP", 1}, {"CHURCH", 3}, {"though", 13}, {"Wet", 15},
                        {"", -1},    {"Frog", -1}, {"Bum", -1},  {"Bumps", -1}};
  for (const Case& c : cases) EXPECT_EQ(CLipsyncCurve::StaticFindViseme(c.name), c.track) << c.name;
  EXPECT_EQ(CLipsyncCurve::StaticFindViseme(nullptr), -1);
}

// ---- Tracks and weights -------------------------------------------------------------

TEST(LipsyncCurve, TrackIsZeroOutsideItsKeys) {
  CLipsyncCurve curve;
  // Bump rises from 0 at 0 to 100% at 10 with slope 20%: the cubic extrapolates, the
  // track does not. Cage has one key.
  ASSERT_TRUE(curve.LoadVisemeText("h\n24 10 Bump 2 0 0 20 10 100 20 Cage 1 5 80 0", true));
  struct Case {
    uint32_t track;
    float t;
    bool zero;
  };
  const Case cases[] = {{1, -0.01f, true}, {1, 0.0f, true}, {1, 5.0f, false}, {1, 10.0f, false},
                        {1, 10.5f, true},  {2, 5.0f, true}, {2, 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.track << " at " << c.t);
    const float value = curve.GetTrack(c.track).Eval(c.t);
    if (c.zero)
      EXPECT_EQ(value, 0.0f);
    else
      EXPECT_GT(value, 0.0f);
  }
  EXPECT_NEAR(curve.GetTrack(1).Eval(10.0f), 1.0f, 1e-6f);
  EXPECT_NE(curve.GetTrack(1).keys.Eval(10.5f), 0.0f);
}

TEST(LipsyncCurve, WeightsAddUpToOne) {
  struct Case {
    const char* body;
    float w0, w1, w2;
    float bumpValue = 0.0f;  // when set, every key of Bump takes this value
  };
  const Case cases[] = {
      {"Bump 2 0 50 0 10 50 0 Cage 2 0 25 0 10 25 0", 0.25f, 0.5f, 0.25f},
      {"Bump 2 0 100 0 10 100 0 Cage 2 0 100 0 10 100 0", 0.0f, 0.5f, 0.5f},
      {"Bump 2 0 -50 0 10 -50 0 Cage 2 0 25 0 10 25 0", 0.75f, 0.0f, 0.25f},
      {"Bump 2 0 300 0 10 300 0 Cage 2 0 100 0 10 100 0", 0.0f, 0.75f, 0.25f},
      // Non-finite values count as nothing: keys set to them, which no text holds
      // (a text is refused for one).
      {"Bump 2 0 1 0 10 1 0 Cage 2 0 25 0 10 25 0", 0.75f, 0.0f, 0.25f, HUGE_VALF},
      {"Bump 2 0 1 0 10 1 0 Cage 2 0 25 0 10 25 0", 0.75f, 0.0f, 0.25f, NAN},
      {"", 1.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    CLipsyncCurve curve;
    ASSERT_TRUE(curve.LoadVisemeText((std::string("h\n24 10 ") + c.body).c_str(), true));
    if (c.bumpValue != 0.0f) {
      CKeyCurve& bump = curve.GetTrack(1).keys;
      for (uint32_t k = 0; k < bump.GetKeyCount(); ++k) bump.SetKey(k, bump.GetKey(k).time, c.bumpValue, 0.0f);
    }
    float w[LIPSYNC_VISEME_COUNT];
    curve.EvalWeights(5.0f, w);
    EXPECT_FLOAT_EQ(w[0], c.w0);
    EXPECT_FLOAT_EQ(w[1], c.w1);
    EXPECT_FLOAT_EQ(w[2], c.w2);
    float sum = 0.0f;
    for (float x : w) {
      EXPECT_GE(x, 0.0f);
      sum += x;
    }
    EXPECT_FLOAT_EQ(sum, 1.0f);
  }
}

}  // namespace
