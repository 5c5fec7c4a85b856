// For fuzz targets whose inputs end in log lines: the log lets lines of level Log
// through to a target that only counts them, so that the formatting of every line
// runs without the output slowing the fuzzer down.
#pragma once

#include <cstdint>

#include "Core/Log.h"

namespace fuzzlog {

class CountingTarget : public TRV::ILogTarget {
 public:
  void LogTargetOpen() override {}
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override { lines += line[0] != 0; }
  uint64_t lines = 0;
};

// Starts the log with the counting target on the first call; later calls do nothing.
inline void InstallCountingLog() {
  static CountingTarget target;
  static bool ready = [] {
    TRV::LOG_Init(TRV::LOG_LEVEL_LOG, 0);
    TRV::LOG_AddTarget(&target);
    return true;
  }();
  (void)ready;
}

}  // namespace fuzzlog
