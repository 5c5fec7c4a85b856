#include "win32/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "win32/FileSave.h"

namespace win32 {

namespace {

constexpr double kDefaultWait = 10.0;
std::atomic<double> gWait{kDefaultWait};

// The locks this program gave up on and has not had since.
std::mutex gGivenUpMutex;
std::set<std::string>& GivenUp() {
  static auto* paths = new std::set<std::string>();  // never destroyed: writers may run at exit
  return *paths;
}

// The words of the last lock given up on, kept under gGivenUpMutex.
std::string& LastBusy() {
  static auto* text = new std::string();
  return *text;
}

double MonotonicNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Sleeps `seconds`, or less when a signal comes.
void Pause(double seconds) {
  struct timespec t;
  t.tv_sec = time_t(seconds);
  t.tv_nsec = long((seconds - double(t.tv_sec)) * 1e9);
  nanosleep(&t, nullptr);
}

}  // namespace

double FileLockWait() { return gWait.load(); }

void SetFileLockWait(double seconds) { gWait = seconds >= 0 && seconds <= 3600 ? seconds : kDefaultWait; }

int LockWithin(int fd, double seconds) {
  double deadline = -1, pause = 0.005;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    const double now = MonotonicNow();
    if (deadline < 0) deadline = now + seconds;
    if (now >= deadline) return EWOULDBLOCK;
    Pause(std::min(pause, deadline - now));
    pause = std::min(pause * 2, 0.05);
  }
}

std::string KeptLockWords(int fd, double seconds) {
  const std::string holder = FileLockHolder(fd);
  char figure[32];
  snprintf(figure, sizeof figure, "%g", seconds);
  return "held by " + (holder.empty() ? std::string("another program") : holder) +
         ", which did not let it go within " + figure + (seconds == 1 ? " second" : " seconds");
}

int LockFileBounded(int fd, const std::string& path) {
  bool waitedBefore;
  {
    std::lock_guard<std::mutex> held(gGivenUpMutex);
    waitedBefore = GivenUp().count(path) != 0;
  }
  // Given up on before: a short wait only, enough for a writer's own change to
  // end but not for the keeper's.
  const double wait = waitedBefore ? std::min(FileLockWait() / 10, 0.25) : FileLockWait();
  const int result = LockWithin(fd, wait);
  if (result == EWOULDBLOCK) {
    const std::string words = "the lock on " + path + " is " + KeptLockWords(fd, wait);
    std::lock_guard<std::mutex> held(gGivenUpMutex);
    LastBusy() = words;
    GivenUp().insert(path);
    return result;
  }
  if (result == 0 && waitedBefore) {
    std::lock_guard<std::mutex> held(gGivenUpMutex);
    GivenUp().erase(path);
  }
  return result;
}

std::string FileLockHolder(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::string();
  std::string locks;
  {
    // The list is not a regular file of known size: read to its end.
    const int in = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::string();
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(in, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || locks.size() > (size_t(1) << 20)) break;
      locks.append(chunk, size_t(n));
    }
    close(in);
  }
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:56789 0 EOF"; a waiter's line has "->"
  // after the number. The device is written as the kernel numbers it, which a
  // layered file system may not report: the inode alone decides when the device
  // matches no line.
  long byInode = -1, byBoth = -1;
  int inodeMatches = 0;
  size_t at = 0;
  while (at < locks.size()) {
    size_t end = locks.find('\n', at);
    if (end == std::string::npos) end = locks.size();
    const std::string line = locks.substr(at, end - at);
    at = end + 1;
    char kind[16] = "", access[16] = "";
    long pid = 0;
    unsigned devMajor = 0, devMinor = 0;
    unsigned long long inode = 0;
    if (line.find("->") != std::string::npos) continue;
    if (sscanf(line.c_str(), "%*d: %15s %*s %15s %ld %x:%x:%llu", kind, access, &pid, &devMajor, &devMinor, &inode) != 6)
      continue;
    if (strcmp(kind, "FLOCK") != 0 || inode != (unsigned long long)st.st_ino) continue;
    ++inodeMatches;
    byInode = pid;
    if (devMajor == major(st.st_dev) && devMinor == minor(st.st_dev)) byBoth = pid;
  }
  const long pid = byBoth > 0 ? byBoth : inodeMatches == 1 ? byInode : -1;
  if (pid <= 0) return std::string();
  std::string name;
  if (ReadRegularFile(("/proc/" + std::to_string(pid) + "/comm").c_str(), 256, name))
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return "process " + std::to_string(pid) + (name.empty() ? std::string() : " (" + name + ")");
}

std::string LastFileLockBusy() {
  std::lock_guard<std::mutex> held(gGivenUpMutex);
  return LastBusy();
}

}  // namespace win32
