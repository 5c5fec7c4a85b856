// Runs a piece of a test in a child process whose address space may grow only by a
// given amount, for tests that a reader's memory follows its input: a reader that
// allocates for what a file claims rather than for what it holds fails there, with
// an allocation failure, instead of taking the machine's memory.
//
// Under the sanitizers the address space holds terabytes of shadow reserved up
// front, so there the child runs without the limit (the outcome is still checked).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace addresslimit {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kLimited = false;
#else
inline constexpr bool kLimited = true;
#endif
#else
inline constexpr bool kLimited = true;
#endif

// The process's address space now, in bytes (0 when it cannot be read).
inline uint64_t CurrentAddressSpace() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  const int got = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  return got == 1 ? pages * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Runs `body` in a forked child allowed `budget` bytes of address space over the
// parent's (and, when `cpuSeconds` is not 0, that many seconds of processor time,
// past which the system ends it), and returns what `body` returned (0-255), or -1
// when the child died of a signal (an uncaught std::bad_alloc aborts, a child
// over its time is killed) or could not be started.
inline int RunWithin(uint64_t budget, const std::function<int()>& body, unsigned cpuSeconds = 0) {
  std::fflush(nullptr);
  const uint64_t base = CurrentAddressSpace();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (kLimited && base) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = rlim_t(base + budget);
      setrlimit(RLIMIT_AS, &limit);
    }
    if (cpuSeconds) {
      struct rlimit limit;
      limit.rlim_cur = rlim_t(cpuSeconds);
      limit.rlim_max = rlim_t(cpuSeconds) + 1;
      setrlimit(RLIMIT_CPU, &limit);
    }
    const int code = body();
    std::fflush(nullptr);
    _exit(code & 0xFF);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace addresslimit
