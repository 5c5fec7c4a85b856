// The library's clock: seconds since TIME_Init from a high-resolution counter (or
// a millisecond timer where there is none), the time and duration of the current
// pass of the application loop, and calendar time stamps.
//
// State is static and unlocked: the clock is for the application's thread.
#pragma once

#include <cstdint>

namespace TRV {

// A calendar time broken down.
struct STimeStampInfo {
  uint16_t year;       // full year
  uint8_t month;       // 1 to 12
  uint8_t day;         // day of the month, 1 to 31
  uint8_t hour;        // 0 to 23
  uint8_t minute;      // 0 to 59
  uint8_t second;      // 0 to 60 (60 at a leap second)
  uint8_t weekday;     // 0 Sunday to 6 Saturday
  uint16_t dayOfYear;  // 0 to 365
};

// Takes the start reading: with a counter, its count and 1 / frequency seconds
// per count; without one, the timer's milliseconds and 0.001. Reset offset, tick,
// delta and last tick are left as they are (all 0 at load).
void TIME_Init();
// Nothing to release.
void TIME_Shutdown();
// The current raw time becomes the new origin; tick, delta and last tick become 0.
void TIME_Reset();
// Seconds since TIME_Init (or the last TIME_Reset), read now.
float TIME_GetTimeRaw();
// Starts a pass: tick = raw time, delta = tick - last tick (not clamped; the first
// tick gives the whole time since TIME_Init), last tick = tick.
void TIME_Tick();
// The time of the current pass, seconds.
float TIME_GetTimeTick();
// The duration of the last pass, seconds.
float TIME_GetDeltaTimeTick();

// Seconds since 1 January 1970 UTC.
int32_t TIME_GetTimeStamp();
// Breaks `stamp` down as local time (`local`) or UTC. False for a null `info` or a
// stamp the C library cannot break down; true after filling every field.
bool TIME_GetTimeStampInfo(int32_t stamp, STimeStampInfo* info, bool local);
// end - start in whole seconds (held to the 32-bit range).
int32_t TIME_GetDeltaTimeStamp(int32_t start, int32_t end);

// Where the clock reads time. The platform's source is the monotonic clock with
// a nanosecond counter; tests put their own in place to reach the millisecond
// timer and to step time exactly.
struct STimeSource {
  // Counts per second of the high-resolution counter; false when there is none.
  bool (*queryFrequency)(int64_t* countsPerSecond);
  // The counter's current count.
  int64_t (*queryCounter)();
  // The millisecond timer, wrapping at 2^32.
  uint32_t (*queryMilliseconds)();
};
// Makes `source` (not copied; must outlive its use) the clock's source from the
// next TIME_Init on; null puts the platform's source back.
void TIME_SetSource(const STimeSource* source);

}  // namespace TRV
