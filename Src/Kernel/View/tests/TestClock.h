// The clock's counter for the view's tests, stepped by hand: 1000 counts a second.
// Install with TIME_SetSource(&kTestClock) and TIME_Init.
#pragma once

#include <cstdint>

#include "Core/Time.h"

struct TestClock {
  static inline int64_t count = 0;
  static bool Frequency(int64_t* f) {
    *f = 1000;
    return true;
  }
  static int64_t Counter() { return count; }
  static uint32_t Milliseconds() { return uint32_t(count); }
};
inline const TRV::STimeSource kTestClock = {TestClock::Frequency, TestClock::Counter, TestClock::Milliseconds};

// Installs the clock at count 0 for a test; TestClockRemove puts the system's back.
inline void TestClockInstall() {
  TestClock::count = 0;
  TRV::TIME_SetSource(&kTestClock);
  TRV::TIME_Init();
  TRV::TIME_Reset();
}
inline void TestClockRemove() {
  TRV::TIME_SetSource(nullptr);
  TRV::TIME_Init();
}
