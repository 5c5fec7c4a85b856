// The plug-in trial: a program of its own, started afresh for each plug-in the
// loader tries, so that nothing an earlier plug-in installed in the studio (fork
// handlers, signal dispositions, held locks, threads) reaches the trial, and no
// code of an earlier plug-in runs in it. It loads the plug-in once, through its
// start-up and its end, and tells each stage to the waiting process.
//
//   TrvPluginTrial LOADNAME REPORTFD NAME FULLNAME VERSION [ARG]...
//
// LOADNAME is the plug-in's sealed copy as the studio's loader names it (an open
// descriptor, "/proc/self/fd/N", handed down at the same number), REPORTFD the
// write end of the report pipe, NAME, FULLNAME and VERSION the studio's own, and
// the ARGs its command line, which a plug-in's start-up may read. What it says on
// the pipe is the loader's trial protocol (see Orb/PluginTrial.h).
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const char* loadName = argv[1];
  sReport = std::atoi(argv[2]);
  sTrialProcess = getpid();
  // What the plug-in says while it loads is said once, by the real load; the
  // trial has no boxes.
  LOG_Init(LOG_LEVEL_LOG, 0);
  static CTrialApp app(argv[3], argv[4], std::strtof(argv[5], nullptr), argc - 6, argv + 6);
  LIB_SetApp(&app);
  std::set_new_handler(ShortOfMemory);
  std::set_terminate(Threw);
  if (atexit(Exited) != 0) return 4;
  // The C library says the loader throws nothing, and a compiler that takes it
  // at its word drops this handler: called through a pointer it cannot see
  // through, an initialiser's exception reaches it.
  const int threads = ThreadCount();
  void* (*volatile load)(const char*, int) = dlopen;
  void* handle = nullptr;
  try {
    handle = load(loadName, RTLD_NOW | RTLD_LOCAL);
  } catch (...) {
    Threw();
  }
  if (!handle) {
    const char* refusal = dlerror();
    Say(std::string(PLG_TRIAL_REFUSED) + (refusal ? refusal : "(nothing said)"));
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
