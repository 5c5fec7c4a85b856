/*
 * Runs the library clock from a replaceable STimeSource held in one static ClockState. TIME_Init
 * chooses counter mode when the source reports a positive frequency, or millisecond-timer mode
 * otherwise, and records the starting reading. RawSeconds turns later readings into seconds since
 * that start. TIME_Reset moves the origin, and TIME_Tick stores the time and delta of each loop
 * pass for the getters. Calendar stamps go through the C library's time functions.
 */
#include "Core/Time.h"

#include <ctime>

namespace TRV {

namespace {

int64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole seconds are scaled to nanoseconds before the sub-second part is added, giving one 64-bit
  // count.
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The resolution is only queried to confirm the clock answers; the reported frequency is fixed at
// 1e9 because the counter counts nanoseconds.
bool PlatformFrequency(int64_t* countsPerSecond) {
  timespec res;
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return false;
  *countsPerSecond = 1000000000;
  return true;
}
int64_t PlatformCounter() { return MonotonicNanoseconds(); }
// Truncating to 32 bits makes this timer wrap every 2^32 ms, about 49.7 days.
uint32_t PlatformMilliseconds() { return uint32_t(MonotonicNanoseconds() / 1000000); }

const STimeSource kPlatformSource = {PlatformFrequency, PlatformCounter, PlatformMilliseconds};

// Zero-initialised at load; TIME_Init sets the mode and start fields, TIME_Reset and TIME_Tick set
// the rest.
struct ClockState {
  const STimeSource* source = &kPlatformSource;
  bool counterMode = false;       // the high-resolution counter is in use
  int64_t startCount = 0;         // counter value at TIME_Init
  uint32_t startMilliseconds = 0; // timer value at TIME_Init (timer mode)
  double secondsPerCount = 0.0;   // 1 / frequency, or 0.001 in timer mode
  float resetOffset = 0.0f;       // subtracted from the raw time
  float tickTime = 0.0f;
  float deltaTime = 0.0f;
  float lastTickTime = 0.0f;
};
ClockState sClock;

// Counter example: with 1e9 counts per second, 2.5e9 counts since the start give 2.5 s. Timer
// example: a start of 4294967000 and a reading of 704 differ by 1000 as uint32_t, giving 1.0 s.
double RawSeconds() {
  if (sClock.counterMode)
    return double(sClock.source->queryCounter() - sClock.startCount) * sClock.secondsPerCount;
  // Unsigned difference: the timer may wrap between start and now.
  return double(uint32_t(sClock.source->queryMilliseconds() - sClock.startMilliseconds)) * 0.001;
}

}  // namespace

void TIME_SetSource(const STimeSource* source) { sClock.source = source ? source : &kPlatformSource; }

void TIME_Init() {
  int64_t frequency = 0;
  // Counter mode needs both a successful query and a frequency above 0; otherwise the millisecond
  // timer is used.
  sClock.counterMode = sClock.source->queryFrequency(&frequency) && frequency > 0;
  if (sClock.counterMode) {
    sClock.startCount = sClock.source->queryCounter();
    sClock.secondsPerCount = 1.0 / double(frequency);
  } else {
    sClock.startMilliseconds = sClock.source->queryMilliseconds();
    sClock.secondsPerCount = 0.001;
  }
}

void TIME_Shutdown() {}

void TIME_Reset() {
  // The offset is kept as float, so later raw times are measured from this moment.
  sClock.resetOffset = float(RawSeconds());
  sClock.tickTime = sClock.deltaTime = sClock.lastTickTime = 0.0f;
}

float TIME_GetTimeRaw() { return float(RawSeconds() - double(sClock.resetOffset)); }

// Example: a last tick at 1.25 s and a raw time of 1.27 s give a delta of 0.02 s.
void TIME_Tick() {
  float t = TIME_GetTimeRaw();
  sClock.tickTime = t;
  sClock.deltaTime = t - sClock.lastTickTime;
  sClock.lastTickTime = t;
}

float TIME_GetTimeTick() { return sClock.tickTime; }

float TIME_GetDeltaTimeTick() { return sClock.deltaTime; }

int32_t TIME_GetTimeStamp() { return int32_t(std::time(nullptr)); }

// The _r variants fill the local tm instead of a shared buffer. tm_year counts from 1900 and
// tm_mon from 0, so year 124 and month 0 become 2024 and 1.
bool TIME_GetTimeStampInfo(int32_t stamp, STimeStampInfo* info, bool local) {
  if (!info) return false;
  time_t t = time_t(stamp);
  tm parts;
  if (!(local ? localtime_r(&t, &parts) : gmtime_r(&t, &parts))) return false;
  info->year = uint16_t(parts.tm_year + 1900);
  info->month = uint8_t(parts.tm_mon + 1);
  info->day = uint8_t(parts.tm_mday);
  info->hour = uint8_t(parts.tm_hour);
  info->minute = uint8_t(parts.tm_min);
  info->second = uint8_t(parts.tm_sec);
  info->weekday = uint8_t(parts.tm_wday);
  info->dayOfYear = uint16_t(parts.tm_yday);
  return true;
}

// Example: start INT32_MIN and end INT32_MAX differ by 4294967295 s, which is clamped to
// INT32_MAX.
int32_t TIME_GetDeltaTimeStamp(int32_t start, int32_t end) {
  double seconds = std::difftime(time_t(end), time_t(start));
  if (seconds > 2147483647.0) return INT32_MAX;
  if (seconds < -2147483648.0) return INT32_MIN;
  return int32_t(seconds);
}

}  // namespace TRV
