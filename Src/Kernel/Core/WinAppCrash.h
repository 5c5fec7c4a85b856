// Crash translation for the application loop.
//
// While a CWinAppCrashGuard exists, SIGSEGV, SIGBUS, SIGFPE and SIGILL raised on the
// thread that made it are caught by the guard's handler, which notes the signal, the
// faulting instruction and the call stack and jumps back to the Run in progress.
// Run then logs the crash report as an error and returns false. The jump does not
// unwind the frames between Run and the fault: their objects are not destroyed.
// (Throwing from the handler instead would need every frame on the way, the host's
// and the C library's included, built with unwind tables for trapping
// instructions; the jump needs nothing of them.)
//
// The handlers are installed over whatever was there before (a sanitizer's, for
// example) and the previous ones are put back when the guard goes. Signals on other
// threads, in another process (a child forked on the guarded thread), outside
// Run, or during the handling of a crash go to the previous handlers (or end the
// process when there were none). When the thread has no alternate signal stack the
// guard gives it one, so that a stack overflow can still be reported.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Core/DatString.h"

namespace TRV {

class CWinAppCrashGuard {
 public:
  // Installs the handlers for the calling thread.
  CWinAppCrashGuard();
  // Puts the previous handlers (and alternate stack) back.
  ~CWinAppCrashGuard();
  CWinAppCrashGuard(const CWinAppCrashGuard&) = delete;
  CWinAppCrashGuard& operator=(const CWinAppCrashGuard&) = delete;

  // Runs `body(context)`. Returns false when a crash was translated (the report is
  // logged), true when the body returned. Exceptions pass through.
  bool Run(void (*body)(void*), void* context);
  // The same for any callable.
  template <typename F>
  bool Run(F&& body) {
    using Body = std::remove_reference_t<F>;
    return Run([](void* c) { (*static_cast<Body*>(c))(); }, &body);
  }

  // The signal of the last translated crash (0 before any).
  static int StaticGetLastSignal();
  // The report of the last translated crash ("" before any).
  static const char* StaticGetLastReport();

 private:
  bool mOwner = false;  // this guard installed the handlers (not an outer one)
};

// Formats a crash report: "Unhandled exception at 0x%08x", a blank line, "Call
// Stack (%d calls):", then one line per frame, with the symbol where one is known
// and "\tUnknown: 0x%08x" otherwise. Addresses are printed in full.
void WIN_AppCrashReportFormat(uintptr_t faultAddress, const uintptr_t* frames, uint32_t count, CDatString& report);

}  // namespace TRV
