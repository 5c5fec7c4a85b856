/*
 * NUM_ReadTypedInt reads a whole number from typed text and checks it against an inclusive int64
 * range. NUM_ReadTypedFloat reads a number that must fit a float. Each returns whether the text
 * holds and writes the value only then; otherwise it fills the refusal with a sentence naming the
 * given word, the text and the range. Leading blanks and anything after the number are passed
 * over. Text with no number reads as 0, which the range then holds or refuses like any other
 * value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Core/TypedNumber.h"

using namespace TRV;

// Each typed text at the edge of its range and one past it: the value read, or the
// refusal and the value left alone.
TEST(TypedNumberTest, WholeNumbersInTheirRangeOrNamed) {
  // A 20-digit text beyond int64 is refused with the full int64 range in the sentence, in place of
  // some wrapped value inside it.
  struct Case {
    const char* text;
    int64_t least, most;
    bool holds;
    int64_t value;        // when it holds
    const char* refusal;  // when it does not
  } cases[] = {
      {"0", 0, 255, true, 0, nullptr},
      {"255", 0, 255, true, 255, nullptr},
      {"  17 apples", 0, 255, true, 17, nullptr},
      {"apples", 0, 255, true, 0, nullptr},
      {"", 0, 255, true, 0, nullptr},
      {"256", 0, 255, false, 0, "The index 256 is outside the range 0 to 255"},
      {"-1", 0, 255, false, 0, "The index -1 is outside the range 0 to 255"},
      {"apples", 1, 255, false, 0, "The index apples is outside the range 1 to 255"},
      {"2147483647", INT32_MIN, INT32_MAX, true, INT32_MAX, nullptr},
      {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN, nullptr},
      {"2147483648", INT32_MIN, INT32_MAX, false, 0,
       "The index 2147483648 is outside the range -2147483648 to 2147483647"},
      {"4294967296", INT32_MIN, INT32_MAX, false, 0,
       "The index 4294967296 is outside the range -2147483648 to 2147483647"},
      {"99999999999999999999", INT64_MIN, INT64_MAX, false, 0,
       "The index 99999999999999999999 is outside the range -9223372036854775808 to 9223372036854775807"},
      {"-99999999999999999999", INT64_MIN, INT64_MAX, false, 0,
       "The index -99999999999999999999 is outside the range -9223372036854775808 to 9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The value is seeded with -7, so a refusal that wrote it, or a held read that left it, fails
    // the check below.
    int64_t value = -7;
    CDatString refusal;
    EXPECT_EQ(NUM_ReadTypedInt(c.text, "index", c.least, c.most, value, refusal), c.holds);
    EXPECT_EQ(value, c.holds ? c.value : -7);
    // A held text leaves the refusal empty.
    EXPECT_STREQ(*refusal, c.holds ? "" : c.refusal);
  }
}

// The range is plus or minus FLT_MAX, printed as 3.40282e+38. The text 1.5e-45 rounds to the
// smallest float above 0, 1.4e-45. The text 1e-50, far below that, is refused as too close to 0
// rather than read as 0, while 0e-999 is exactly 0 and is held.
TEST(TypedNumberTest, FloatsAFloatHoldsOrNamed) {
  struct Case {
    const char* text;
    bool holds;
    float value;
    const char* refusal;
  } cases[] = {
      {"0.5", true, 0.5f, nullptr},
      {"-0.25 s", true, -0.25f, nullptr},
      {"soon", true, 0.0f, nullptr},
      {"3.4028234e38", true, 3.4028234e38f, nullptr},
      {"-3.4028234e38", true, -3.4028234e38f, nullptr},
      {"1.5e-45", true, 1.4e-45f, nullptr},
      {"0e-999", true, 0.0f, nullptr},
      {"3.5e38", false, 0, "The time 3.5e38 is outside the range -3.40282e+38 to 3.40282e+38"},
      {"1e39", false, 0, "The time 1e39 is outside the range -3.40282e+38 to 3.40282e+38"},
      {"-1e39", false, 0, "The time -1e39 is outside the range -3.40282e+38 to 3.40282e+38"},
      {"inf", false, 0, "The time inf is outside the range -3.40282e+38 to 3.40282e+38"},
      {"nan", false, 0, "The time nan is not a number"},
      {"1e-50", false, 0,
       "The time 1e-50 is too close to 0: a number other than 0 must be at least 1.4013e-45 away from it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float value = -7.0f;
    CDatString refusal;
    EXPECT_EQ(NUM_ReadTypedFloat(c.text, "time", value, refusal), c.holds);
    EXPECT_EQ(value, c.holds ? c.value : -7.0f);
    EXPECT_STREQ(*refusal, c.holds ? "" : c.refusal);
  }
}
