/*
 * Starts Xvfb in a child process on a display number the server picks itself and reads that number
 * back through a pipe. Start searches PATH, forks and execs, then waits up to 15 seconds for a
 * newline-ended number. The destructor stops the child with SIGTERM, then SIGKILL after about 5
 * seconds.
 */
#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace win32test {

namespace {

// Tries each PATH entry in order, an empty entry meaning the current directory: "/a::/b" tries
// /a/name, ./name, /b/name. Returns "" when none is executable.
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The `<=` lets an empty entry after a trailing ':' be tried too.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

}  // namespace

bool PrivateXServer::Start(std::string* why, bool* missing, int width, int height) {
  *missing = false;
  std::string program = FindProgram("Xvfb");
  if (program.empty()) {
    *missing = true;
    *why = "Xvfb is not installed (Debian package xvfb)";
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *why = "pipe failed";
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = fork();
  if (pid_ < 0) {
    *why = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    int out = dup(fds[1]);  // without close-on-exec, for Xvfb to write its display number
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    std::string fd = std::to_string(out);
    execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once the child has exited or closed its
  // copy, which ends the wait early.
  close(fds[1]);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // The 200 ms timeout lets the loop recheck the deadline.
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    *why = "Xvfb did not name a display within 15 s";
    return false;
  }
  name_ = ":" + number;
  return true;
}

PrivateXServer::~PrivateXServer() {
  // A child forked by a Start that later failed still has pid_ > 0, so it is stopped here too.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace win32test
