/*
 * Tests the time module on a clock stepped by hand. FakeClock's static fields are read through the
 * STimeSource table given to TIME_SetSource, so a test sets `count` or `milliseconds` and then
 * calls TIME_Init, TIME_Reset or TIME_Tick to see the tick, delta and raw times worked out from
 * them. The fixture installs the fake source with the counter at 5000, and afterwards gives the
 * platform source back. The timestamp tests break seconds since 1970 into calendar fields, in UTC
 * and in a zone set through TZ, and check that stamp differences saturate.
 */
#include "Core/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace TRV;

namespace {

// A clock the test steps by hand.
struct FakeClock {
  // The fields are static so the plain function pointers in kFakeSource can read them. SetUp does
  // not reset `frequency`, so the test that changes it sets it back to 1000 at its end.
  static inline bool hasCounter = true;
  static inline int64_t frequency = 1000;
  static inline int64_t count = 0;
  static inline uint32_t milliseconds = 0;
  static bool QueryFrequency(int64_t* f) {
    *f = frequency;
    return hasCounter;
  }
  static int64_t QueryCounter() { return count; }
  static uint32_t QueryMilliseconds() { return milliseconds; }
};
const STimeSource kFakeSource = {FakeClock::QueryFrequency, FakeClock::QueryCounter, FakeClock::QueryMilliseconds};

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeClock::hasCounter = true;
    // The origin is set at 5000, so a count of 5020 is 20 ms later at 1000 counts per second.
    FakeClock::count = 5000;
    FakeClock::milliseconds = 0;
    TIME_SetSource(&kFakeSource);
    TIME_Init();
    TIME_Reset();
  }
  void TearDown() override {
    TIME_SetSource(nullptr);
    TIME_Init();
    TIME_Reset();
  }
};

}  // namespace

TEST_F(TimeTest, TicksMeasurePasses) {
  FakeClock::count = 5020;  // 20 ms at 1000 counts per second
  TIME_Tick();
  EXPECT_FLOAT_EQ(TIME_GetTimeTick(), 0.02f);
  EXPECT_FLOAT_EQ(TIME_GetDeltaTimeTick(), 0.02f);
  FakeClock::count = 5040;
  TIME_Tick();
  EXPECT_FLOAT_EQ(TIME_GetTimeTick(), 0.04f);
  EXPECT_FLOAT_EQ(TIME_GetDeltaTimeTick(), 0.02f);
  FakeClock::count = 5000 + 3000;  // a long pass is not clamped
  TIME_Tick();
  // The delta is 8000 - 5040 = 2960 counts, or 2.96 s; the raw time is 3000 counts from the
  // origin, or 3.0 s.
  EXPECT_FLOAT_EQ(TIME_GetDeltaTimeTick(), 2.96f);
  EXPECT_FLOAT_EQ(TIME_GetTimeRaw(), 3.0f);
}

TEST_F(TimeTest, ResetStartsAnewOrigin) {
  FakeClock::count = 6000;
  TIME_Tick();
  FakeClock::count = 7000;
  // Resetting at 7000 moves the origin, and a tick at 7250 then gives 0.25 both as the time and as
  // the delta.
  TIME_Reset();
  EXPECT_EQ(TIME_GetTimeTick(), 0.0f);
  EXPECT_EQ(TIME_GetDeltaTimeTick(), 0.0f);
  EXPECT_EQ(TIME_GetTimeRaw(), 0.0f);
  FakeClock::count = 7250;
  TIME_Tick();
  EXPECT_FLOAT_EQ(TIME_GetTimeTick(), 0.25f);
  EXPECT_FLOAT_EQ(TIME_GetDeltaTimeTick(), 0.25f) << "the last tick was reset too";
}

TEST_F(TimeTest, FirstTickGivesTheTimeSinceInit) {
  FakeClock::count = 100000;
  // Init at 100000 also sets the last tick time, so a tick at 101500 gives a delta of 1.5 s.
  TIME_Init();  // the reset offset from SetUp is 0
  FakeClock::count = 101500;
  TIME_Tick();
  EXPECT_FLOAT_EQ(TIME_GetDeltaTimeTick(), 1.5f);
}

TEST_F(TimeTest, MillisecondTimerWithoutACounter) {
  FakeClock::hasCounter = false;
  // If the counter were used, this value would show up as a huge time.
  FakeClock::count = 123456789;  // must not be read
  FakeClock::milliseconds = 0xFFFFFFF0u;
  TIME_Init();
  // The milliseconds are subtracted as unsigned 32-bit values: 0x14 - 0xFFFFFFF0 is 20 + 16 = 36,
  // so the wrap is counted correctly.
  FakeClock::milliseconds = 0x14;  // wrapped: 36 ms later
  EXPECT_FLOAT_EQ(TIME_GetTimeRaw(), 0.036f);
  TIME_Tick();
  EXPECT_FLOAT_EQ(TIME_GetDeltaTimeTick(), 0.036f);
  // A counter of frequency 0 counts as none.
  FakeClock::hasCounter = true;
  // With a frequency of 0 the milliseconds are used instead: 750 - 500 = 250 ms.
  FakeClock::frequency = 0;
  FakeClock::milliseconds = 500;
  TIME_Init();
  FakeClock::milliseconds = 750;
  EXPECT_FLOAT_EQ(TIME_GetTimeRaw(), 0.25f);
  FakeClock::frequency = 1000;
}

TEST_F(TimeTest, PlatformClockRuns) {
  // With the real clock only lower bounds are checked, because a sleep can run long.
  TIME_SetSource(nullptr);
  TIME_Init();
  TIME_Reset();
  float a = TIME_GetTimeRaw();
  EXPECT_GE(a, 0.0f);
  TIME_Tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  TIME_Tick();
  EXPECT_GE(TIME_GetDeltaTimeTick(), 0.019f);
  EXPECT_GE(TIME_GetTimeRaw(), TIME_GetTimeTick());
}

TEST(TimeStampTest, BreakDown) {
  struct Case {
    int32_t stamp;
    STimeStampInfo info;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 4, 0}},
      {951831930, {2000, 2, 29, 13, 45, 30, 2, 59}},
      {2147483647, {2038, 1, 19, 3, 14, 7, 2, 18}},
      {-86400, {1969, 12, 31, 0, 0, 0, 3, 364}},
  };
  for (const Case& c : cases) {
    STimeStampInfo info = {};
    ASSERT_TRUE(TIME_GetTimeStampInfo(c.stamp, &info, false)) << c.stamp;
    EXPECT_EQ(info.year, c.info.year) << c.stamp;
    EXPECT_EQ(info.month, c.info.month) << c.stamp;
    EXPECT_EQ(info.day, c.info.day) << c.stamp;
    EXPECT_EQ(info.hour, c.info.hour) << c.stamp;
    EXPECT_EQ(info.minute, c.info.minute) << c.stamp;
    EXPECT_EQ(info.second, c.info.second) << c.stamp;
    EXPECT_EQ(info.weekday, c.info.weekday) << c.stamp;
    EXPECT_EQ(info.dayOfYear, c.info.dayOfYear) << c.stamp;
  }
  // A null info pointer is refused.
  EXPECT_FALSE(TIME_GetTimeStampInfo(0, nullptr, false));
}

TEST(TimeStampTest, LocalTimeFollowsTheZone) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  // EST5 is five hours west of UTC with no daylight saving, so stamp 0 becomes 19:00 on 31
  // December 1969. tzset makes the C library read TZ again, both here and after the old value is
  // put back.
  setenv("TZ", "EST5", 1);
  tzset();
  STimeStampInfo info = {};
  ASSERT_TRUE(TIME_GetTimeStampInfo(0, &info, true));
  EXPECT_EQ(info.year, 1969);
  EXPECT_EQ(info.month, 12);
  EXPECT_EQ(info.day, 31);
  EXPECT_EQ(info.hour, 19);
  EXPECT_EQ(info.weekday, 3);
  EXPECT_EQ(info.dayOfYear, 364);
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(TimeStampTest, StampsAndDifferences) {
  int32_t now = TIME_GetTimeStamp();
  EXPECT_GT(now, 1600000000);  // after September 2020
  EXPECT_EQ(TIME_GetDeltaTimeStamp(100, 160), 60);
  EXPECT_EQ(TIME_GetDeltaTimeStamp(160, 100), -60);
  // INT32_MAX - INT32_MIN does not fit in 32 bits, so the difference saturates at INT32_MAX; the
  // opposite order saturates at INT32_MIN.
  EXPECT_EQ(TIME_GetDeltaTimeStamp(INT32_MIN, INT32_MAX), INT32_MAX);
  EXPECT_EQ(TIME_GetDeltaTimeStamp(INT32_MAX, INT32_MIN), INT32_MIN);
}
