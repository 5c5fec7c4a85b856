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

}  // namespace TRV
