/*
 * Starts programs as child processes and waits on them behind the Win32 calls CreateProcessA,
 * WaitForSingleObject and CloseHandle. A command line is split into arguments, then posix_spawn or
 * posix_spawnp starts the program, and the child's pid serves as its process handle. A shared set
 * of started pids is what the wait and close calls check a handle against. A wait removes a pid
 * once it reaps the child, and a close always removes it.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "win32/ErrHandlingApi.h"
#include "win32/Process.h"

extern char** environ;

namespace win32 {

// Blanks outside quotes separate arguments, and quote marks switch quoting on and off without
// being kept, so a"b c"d gives the single argument ab cd.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0, n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\') ++slashes, ++i;
        if (i < n && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        // Inside quotes, "" is a literal quote.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    // A pair of quotes with nothing between them still yields an empty argument.
    out.push_back(arg);
  }
  return out;
}

namespace {
// Holds the pids started here that no wait has reaped and no close has dropped.
std::set<pid_t>& Children() {
  static std::set<pid_t> children;
  return children;
}
}  // namespace

}  // namespace win32

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void*, void*, BOOL, DWORD, LPVOID,
                    LPCSTR lpCurrentDirectory, LPSTARTUPINFOA, LPPROCESS_INFORMATION lpProcessInformation) {
  std::vector<std::string> args = win32::SplitCommandLine(lpCommandLine ? lpCommandLine : "");
  // An application name takes precedence over the first word, but argv keeps the command line as
  // written.
  std::string program = lpApplicationName && *lpApplicationName ? lpApplicationName : (args.empty() ? "" : args[0]);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (args.empty()) args.push_back(program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (lpCurrentDirectory && *lpCurrentDirectory) posix_spawn_file_actions_addchdir_np(&actions, lpCurrentDirectory);
  // Ignoring SIGPIPE is this program's choice for its own writes: a program it
  // starts (a player's script, a pipeline such as `yes | head` in it) gets the
  // default a shell gives, so that a writer whose reader has gone ends quietly.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // A name without a slash is looked up on PATH.
  bool search = program.find('/') == std::string::npos;
  int r = search ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  win32::Children().insert(pid);
  if (lpProcessInformation) {
    lpProcessInformation->hProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(pid));
    lpProcessInformation->hThread = nullptr;
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = 0;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(handle));
  if (!win32::Children().count(pid)) return WAIT_FAILED;
  // Polls every 10 ms, counting waits rather than measuring time. A 25 ms timeout polls at 0, 10,
  // 20 and 30, then times out, and a zero timeout polls once. INFINITE blocks inside waitpid
  // instead.
  for (DWORD waited = 0;; waited += 10) {
    int status = 0;
    pid_t r = waitpid(pid, &status, milliseconds == INFINITE ? 0 : WNOHANG);
    if (r == pid) {
      win32::Children().erase(pid);
      return WAIT_OBJECT_0;
    }
    // While the child still runs, WNOHANG returns 0 and the loop continues, and an interrupted
    // wait is retried.
    if (r < 0 && errno != EINTR) return WAIT_FAILED;
    if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
    struct timespec pause {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

BOOL CloseHandle(HANDLE handle) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(handle));
  // Only handles from CreateProcessA are accepted.
  if (!win32::Children().count(pid)) return FALSE;
  int status = 0;
  waitpid(pid, &status, WNOHANG);  // an ended child is reaped; a running one runs on
  win32::Children().erase(pid);
  return TRUE;
}
