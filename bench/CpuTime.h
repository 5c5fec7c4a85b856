// The CPU time a benchmark program has taken, for benchmarks that time several
// steps of one iteration side by side.
#pragma once

#include <time.h>

namespace bench {

// Milliseconds of CPU time the process has taken (its own and the system's work
// for it), which the time other programs of a busy machine take does not add to.
inline double CpuMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace bench
