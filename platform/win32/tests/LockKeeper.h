// A test's other program: a process that holds a file's flock until the test lets
// it go, in the middle of its change or stopped (SIGSTOP) while it holds it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace win32test {

// Another process that holds the flock of `path` until the test lets it go: a
// program in the middle of a change, or one stopped (SIGSTOP) while it holds it.
// Held() is false when the child could not take the lock.
class LockKeeper {
 public:
  LockKeeper(const std::string& path, bool stopped) : mStopped(stopped) {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    mPid = fork();
    if (mPid == 0) {
      close(ready[0]);
      close(release[1]);
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      const char held = 'h';
      if (write(ready[1], &held, 1) != 1) _exit(1);
      if (stopped) raise(SIGSTOP);
      char any;
      while (read(release[0], &any, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    mRelease = release[1];
    char held = 0;
    ssize_t n;
    do n = read(ready[0], &held, 1);
    while (n < 0 && errno == EINTR);
    close(ready[0]);
    mHeld = mPid > 0 && n == 1;
    int status = 0;
    if (mHeld && stopped) mHeld = waitpid(mPid, &status, WUNTRACED) == mPid && WIFSTOPPED(status);
  }
  ~LockKeeper() { LetGo(); }
  LockKeeper(const LockKeeper&) = delete;
  LockKeeper& operator=(const LockKeeper&) = delete;
  bool Held() const { return mHeld; }
  pid_t Pid() const { return mPid; }
  // Ends the keeper (a stopped one is killed) and waits for it: the lock is free.
  void LetGo() {
    if (mRelease >= 0) close(mRelease);
    mRelease = -1;
    if (mPid <= 0) return;
    if (mStopped) kill(mPid, SIGKILL);
    int status = 0;
    while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
    }
    mPid = -1;
    mHeld = false;
  }

 private:
  bool mStopped;
  pid_t mPid = -1;
  int mRelease = -1;
  bool mHeld = false;
};

}  // namespace win32test
