// The plug-in trial: a program of its own, started afresh by the loader and
// serving it for the rest of its life, so that nothing an earlier plug-in
// installed in the studio (fork handlers, signal dispositions, held locks,
// threads) reaches a trial, and no code of an earlier plug-in runs in one. For
// each plug-in the loader hands it, it forks a child of itself (which never loaded
// a plug-in) that loads the plug-in once, through its start-up and its end, and
// tells each stage to the loader.
//
//   TrvPluginTrial SOCKET NAME FULLNAME VERSION [ARG]...
//
// SOCKET is the descriptor of its end of the loader's socket, NAME, FULLNAME and
// VERSION the studio's own, and the ARGs its command line, which a plug-in's
// start-up may read. Each request is one message: the working folder and the
// environment, each ended by a zero byte, with three descriptors: the plug-in's
// sealed copy, the write end of the report pipe, and the trial's standard error.
// It answers each with two messages: the trial's process id, then how it ended
// (the wait status), or one that says the trial could not be started. It ends
// when the loader's end of the socket closes. What a trial says on its report
// pipe is the loader's trial protocol (see Orb/PluginTrial.h).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Orb/PluginTrial.h"

namespace {

using namespace TRV;

// The write end of the report pipe, and this process: a process the plug-in starts
// while it loads inherits the pipe, and what it says or how it ends is not the
// trial's.
int sReport = -1;
pid_t sTrialProcess = 0;
// The trial has unloaded the plug-in and ends the process to run what its end runs.
bool sEnding = false;

// Tells the waiting process `size` bytes of `said`; a trial that cannot tell ends
// at once, which the waiting process reads as a fault.
void Say(const char* said, size_t size) {
  if (getpid() != sTrialProcess) return;
  while (size > 0) {
    const ssize_t n = write(sReport, said, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(4);
    said += n;
    size -= size_t(n);
  }
}
void Say(const std::string& said) { Say(said.data(), said.size()); }

// Memory that runs out in the trial is no fault of the plug-in: the real load
// meets it and reports it.
[[noreturn]] void ShortOfMemory() {
  Say(PLG_TRIAL_MEMORY);
  _exit(0);
}

// The trial's end when a plug-in's initialiser throws: where the loader cannot
// pass the exception on, the runtime comes here; where it can, the trial catches
// it. Says what was thrown and ends.
[[noreturn]] void Threw() {
  std::string what = PLG_TRIAL_THREW;
  try {
    if (std::exception_ptr thrown = std::current_exception()) std::rethrow_exception(thrown);
    what += "(nothing said)";
  } catch (const std::bad_alloc&) {
    ShortOfMemory();
  } catch (const std::exception& e) {
    what += e.what();
  } catch (...) {
    what += "(not a standard exception)";
  }
  Say(what);
  _exit(0);
}

// Registered before the plug-in loads, so it runs after every handler of the
// plug-in's own: an end that ends the process before the trial's own end says
// so is the plug-in's.
void Exited() {
  if (getpid() != sTrialProcess) return;
  Say(sEnding ? PLG_TRIAL_ENDED : PLG_TRIAL_EXITED);
  _exit(0);
}

// The application in the trial: named as the studio is, a fatal error of the
// plug-in's is told to the waiting process, as is memory running out.
class CTrialApp final : public ILibApp {
 public:
  CTrialApp(const char* name, const char* fullName, float version, int argc, char** argv)
      : mName(name), mFullName(fullName), mVersion(version), mArgc(argc), mArgv(argv) {}
  const char* AppGetName(bool full) override { return full ? mFullName : mName; }
  float AppGetVersion() override { return mVersion; }
  void AppQuit() override {
    Say(PLG_TRIAL_EXITED);
    _exit(0);
  }
  void AppErrorf(const char* text) override {
    static const char kShort[] = ": Out of memory";
    const size_t length = std::strlen(text);
    if (length >= sizeof kShort - 1 && std::strcmp(text + length - (sizeof kShort - 1), kShort) == 0)
      ShortOfMemory();
    Say(std::string(PLG_TRIAL_ERROR) + text);
    _exit(0);
  }
  uint32_t AppArgc() override { return uint32_t(mArgc); }
  const char* AppArgv(uint32_t index) override { return index < uint32_t(mArgc) ? mArgv[index] : nullptr; }

 private:
  const char* mName;
  const char* mFullName;
  float mVersion;
  int mArgc;
  char** mArgv;
};

// The threads running in this process.
int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  int count = 0;
  while (const dirent* e = readdir(tasks))
    if (e->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

// One trial, in a child of the server: `copy` is the plug-in's sealed copy,
// `report` the report pipe, `errors` its standard error; `request` holds the
// working folder and the environment.
[[noreturn]] void Trial(int copy, int report, int errors, const char* request, size_t size) {
  sReport = report;
  sTrialProcess = getpid();
  dup2(errors, 2);
  const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nowhere >= 0) {
    dup2(nowhere, 0);
    dup2(nowhere, 1);
  }
  // The loader's working folder and environment, as the real load meets them.
  const char* end = request + size;
  const char* folder = request;
  const char* at = std::min(end, folder + std::strlen(folder) + 1);
  if (*folder && chdir(folder) != 0) _exit(4);
  static std::vector<char*> environment;
  for (; at < end; at += std::strlen(at) + 1) environment.push_back(const_cast<char*>(at));
  environment.push_back(nullptr);
  if (environment.size() > 1) environ = environment.data();
  if (atexit(Exited) != 0) _exit(4);
  const std::string loadName = "/proc/self/fd/" + std::to_string(copy);
  // The C library says the loader throws nothing, and a compiler that takes it
  // at its word drops this handler: called through a pointer it cannot see
  // through, an initialiser's exception reaches it.
  const int threads = ThreadCount();
  void* (*volatile load)(const char*, int) = dlopen;
  void* handle = nullptr;
  try {
    handle = load(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
  } catch (...) {
    Threw();
  }
  if (!handle) {
    // Said without the name the trial gave the loader, which is not the studio's.
    const char* said = dlerror();
    std::string refusal = said ? said : "(nothing said)";
    if (refusal.compare(0, loadName.size() + 2, loadName + ": ") == 0) refusal.erase(0, loadName.size() + 2);
    Say(PLG_TRIAL_REFUSED + refusal);
    _exit(0);
  }
  Say(PLG_TRIAL_LOADED);
  // A plug-in whose start-up left a thread running is never unloaded by the
  // studio, nor its end run (the studio ends without tearing down what the
  // thread may use): the trial does as the studio will.
  if (ThreadCount() > threads) {
    Say(PLG_TRIAL_ENDED);
    _exit(0);
  }
  int (*volatile unload)(void*) = dlclose;
  try {
    unload(handle);
  } catch (...) {
    Threw();
  }
  sEnding = true;
  std::exit(0);
}

// Tells the loader one answer; false when it is gone.
bool Answer(int socket, int32_t kind, int32_t value) {
  const int32_t answer[2] = {kind, value};
  for (;;) {
    const ssize_t n = send(socket, answer, sizeof answer, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == ssize_t(sizeof answer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const int socket = std::atoi(argv[1]);
  // What a plug-in says while it loads is said once, by the real load; a trial
  // has no boxes.
  LOG_Init(LOG_LEVEL_LOG, 0);
  static CTrialApp app(argv[2], argv[3], std::strtof(argv[4], nullptr), argc - 5, argv + 5);
  LIB_SetApp(&app);
  std::set_new_handler(ShortOfMemory);
  std::set_terminate(Threw);
  static std::vector<char> request(PLG_TRIAL_REQUEST_MOST);
  for (;;) {
    iovec part = {request.data(), request.size() - 1};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    msghdr message = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // the loader is gone
    request[size_t(n)] = 0;
    int fds[3] = {-1, -1, -1};
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    const bool whole = header && header->cmsg_type == SCM_RIGHTS &&
                       header->cmsg_len == CMSG_LEN(3 * sizeof(int)) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (header && header->cmsg_type == SCM_RIGHTS) {
      const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      std::memcpy(fds, CMSG_DATA(header), std::min<size_t>(count, 3) * sizeof(int));
    }
    if (!whole) {
      for (int fd : fds)
        if (fd >= 0) close(fd);
      if (!Answer(socket, PLG_TRIAL_ANSWER_FAILED, EINVAL)) return 0;
      continue;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(socket);
      Trial(fds[0], fds[1], fds[2], request.data(), size_t(n));
    }
    const int error = errno;
    for (int fd : fds) close(fd);
    if (pid < 0) {
      if (!Answer(socket, PLG_TRIAL_ANSWER_FAILED, error)) return 0;
      continue;
    }
    if (!Answer(socket, PLG_TRIAL_ANSWER_PROCESS, pid)) return 0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!Answer(socket, PLG_TRIAL_ANSWER_ENDED, status)) return 0;
  }
}
