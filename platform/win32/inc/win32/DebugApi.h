// The debugger output of our Win32 layer.
#pragma once

#include <string>

#include "win32/WinTypes.h"

// Writes text to standard error and keeps it for DebugOutput. A null text does
// nothing.
void OutputDebugStringA(LPCSTR text);

namespace win32 {
// Everything written with OutputDebugStringA since the last ClearDebugOutput.
const std::string& DebugOutput();
void ClearDebugOutput();
}  // namespace win32
