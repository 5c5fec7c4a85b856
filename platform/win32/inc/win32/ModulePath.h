// Where the program's module appears to live. Tests give each run its own
// executable folder with SetProgramPath; GetModuleFileNameA(NULL) then returns it.
#pragma once

namespace win32 {
// Makes GetModuleFileNameA(NULL) return path; null or empty: the real executable.
void SetProgramPath(const char* path);
}  // namespace win32

#include <string>

namespace win32 {
// The path given to SetProgramPath; empty when none.
const std::string& ProgramPath();
}  // namespace win32
