// How much this process's resident memory grew over a piece of work: the peak is
// reset when the measure starts (where the system allows it), so that what earlier
// work touched is not counted, and read when it ends.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace trvtest {

class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to what is resident now
    mStart = Kib("VmHWM:");
  }
  // Bytes the peak rose above the start.
  uint64_t GrowthBytes() const {
    const uint64_t peak = Kib("VmHWM:");
    return peak > mStart ? (peak - mStart) * 1024 : 0;
  }

 private:
  static uint64_t Kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
    return 0;
  }

  uint64_t mStart = 0;
};

}  // namespace trvtest
