#include "Core/WinAppCrash.h"

#include <execinfo.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>

#include "Core/Log.h"
#include "Core/Sys.h"


namespace TRV {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr uint32_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr uint32_t kCrashFrames = 16;
// Bytes of the call instruction before a return address.
constexpr uintptr_t kCallLength = 5;
// Frames backtrace may see above the interrupted one: the handler and the signal
// trampoline.
constexpr int kRawFrames = kCrashFrames + 8;

// The guard's state, shared with the signal handler. Written by the handler only on
// the guarded thread while a Run is in progress.
struct SCrashState {
  bool installed = false;
  pid_t process = 0;                // the process that installed the guard
  pthread_t thread;
  sigjmp_buf* jump = nullptr;       // the Run in progress, null outside Run
  volatile sig_atomic_t handling = 0;
  struct sigaction previous[kSignalCount];
  bool ownAltStack = false;         // the guard gave the thread its alternate stack
  // The last crash.
  int signal = 0;
  uintptr_t address = 0;
  uintptr_t frames[kCrashFrames];
  uint32_t frameCount = 0;
};
SCrashState sState;

// Room for the handler when the thread's own stack is what overflowed.
alignas(16) char sAltStack[64 * 1024];

uintptr_t ContextPc(const void* context) {
  if (!context) return 0;
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return uintptr_t(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// Return addresses above the interrupted instruction, walked inside the handler so
// that the walk passes through the signal frame.
uint32_t WalkFromSignal(uintptr_t pc, uintptr_t* frames, uint32_t max) {
  void* raw[kRawFrames];
  const int count = backtrace(raw, kRawFrames);
  int first = count;
  for (int i = 0; i < count; ++i)
    if (reinterpret_cast<uintptr_t>(raw[i]) == pc) {
      first = i + 1;
      break;
    }
  uint32_t stored = 0;
  if (max) frames[stored++] = pc;
  for (int i = first; i < count && stored < max; ++i)
    if (raw[i]) frames[stored++] = reinterpret_cast<uintptr_t>(raw[i]) - kCallLength;
  return stored;
}

int SignalIndex(int signal) {
  for (uint32_t i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return int(i);
  return -1;
}

// A signal that is not ours to translate goes where it would have gone without the
// guard. A fault ignored or left to the default ends the process.
void PassOn(int signal, siginfo_t* info, void* context) {
  const int index = SignalIndex(signal);
  const struct sigaction* previous = index >= 0 ? &sState.previous[index] : nullptr;
  if (previous && (previous->sa_flags & SA_SIGINFO) && previous->sa_sigaction) {
    previous->sa_sigaction(signal, info, context);
    return;
  }
  if (previous && previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
    previous->sa_handler(signal);
    return;
  }
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof(fallback));
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Delivered once this handler returns (the signal is blocked until then); a fault
  // also recurs when its instruction runs again.
  raise(signal);
}

void CrashHandler(int signal, siginfo_t* info, void* context) {
  // A child forked from the guarded thread (by a plug-in) has the same thread
  // handle and the handler: its crash is its own, never the program's.
  if (!sState.jump || sState.handling || getpid() != sState.process ||
      !pthread_equal(pthread_self(), sState.thread)) {
    PassOn(signal, info, context);
    return;
  }
  sState.handling = 1;
  sState.signal = signal;
  sState.address = ContextPc(context);
  uint32_t count = SYS_StackWalk(sState.frames, kCrashFrames, static_cast<const ucontext_t*>(context));
  // Without the symbol service the walk gives the bare addresses.
  if (count == 0) count = WalkFromSignal(sState.address, sState.frames, kCrashFrames);
  sState.frameCount = count;
  siglongjmp(*sState.jump, 1);
}

}  // namespace

void WIN_AppCrashReportFormat(uintptr_t faultAddress, const uintptr_t* frames, uint32_t count, CDatString& report) {
  SYS_CrashReportFormat(faultAddress, frames, count, report);
}

CWinAppCrashGuard::CWinAppCrashGuard() {
  if (sState.installed) return;  // an outer guard of the same thread is in charge
  // The first backtrace loads the unwinder: not a thing to do inside a handler.
  void* warm[2];
  backtrace(warm, 2);

  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t own;
    own.ss_sp = sAltStack;
    own.ss_size = sizeof(sAltStack);
    own.ss_flags = 0;
    sState.ownAltStack = sigaltstack(&own, nullptr) == 0;
  }

  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = &CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (uint32_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &sState.previous[i]);
  sState.thread = pthread_self();
  sState.process = getpid();
  sState.jump = nullptr;
  sState.handling = 0;
  sState.installed = true;
  mOwner = true;
}

CWinAppCrashGuard::~CWinAppCrashGuard() {
  if (!mOwner) return;
  for (uint32_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sState.previous[i], nullptr);
  if (sState.ownAltStack) {
    stack_t off;
    std::memset(&off, 0, sizeof(off));
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    sState.ownAltStack = false;
  }
  sState.installed = false;
}

namespace {

CDatString& LastReport() {
  static CDatString report;
  return report;
}

// Points the handler at one Run for the Run's duration, however it is left.
class CJumpScope {
 public:
  explicit CJumpScope(sigjmp_buf* jump) : mOuter(sState.jump) { sState.jump = jump; }
  ~CJumpScope() { sState.jump = mOuter; }
  CJumpScope(const CJumpScope&) = delete;
  CJumpScope& operator=(const CJumpScope&) = delete;

 private:
  sigjmp_buf* const mOuter;
};

}  // namespace

bool CWinAppCrashGuard::Run(void (*body)(void*), void* context) {
  sigjmp_buf jump;
  CJumpScope scope(&jump);
  // The signal mask is saved too, so that the crash signal, blocked while its
  // handler ran, is open again after the jump.
  if (sigsetjmp(jump, 1) == 0) {
    body(context);
    return true;
  }
  WIN_AppCrashReportFormat(sState.address, sState.frames, sState.frameCount, LastReport());
  LOG_Errorf("%s", *LastReport());
  sState.handling = 0;
  return false;
}

int CWinAppCrashGuard::StaticGetLastSignal() { return sState.signal; }

const char* CWinAppCrashGuard::StaticGetLastReport() { return *LastReport(); }

}  // namespace TRV
