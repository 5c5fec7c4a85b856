// The one report of exhausted memory, whichever allocator ran out: the process
// allocator (Core/Mem.h), or the C++ heap, whose std::bad_alloc the application loop
// and the studio's scripted steps catch and hand here.
#pragma once

namespace TRV {

// Hands "<where>: Out of memory" to LIB_Errorf, the application's error hook: the
// application loop logs it as an error (an alert box where alerts are on) and ends
// the loop, whose host then exits with code 1; with no loop running the process
// exits with code 1. Never returns: should a hook return, the process aborts.
[[noreturn]] void MEM_OutOfMemory(const char* where);

// While one lives on this thread, memory that runs out cannot be reported by
// unwinding: the code running is not to be left by an exception (a shared
// library's initialisers, which the loader runs and cannot pass an exception
// through). MEM_OutOfMemory, and operator new through the new-handler installed
// for the scope, then log "<where>: Out of memory (<what>)" as an error, say it on
// standard error after the application's short name, and end the process with
// exit code 1 at once. `what` is the caller's text and must outlive the scope.
class CMemNoUnwind {
 public:
  explicit CMemNoUnwind(const char* what);
  ~CMemNoUnwind();
  CMemNoUnwind(const CMemNoUnwind&) = delete;
  CMemNoUnwind& operator=(const CMemNoUnwind&) = delete;

 private:
  const char* mPreviousWhat;
  void (*mPreviousHandler)();
};

}  // namespace TRV
