// The string table of our Win32 layer: texts registered in code under a module
// and a number, read back with LoadStringA as from a module's resources.
#pragma once

#include <string>

#include "win32/WinTypes.h"

// Copies string id of the module (null: the program's) into buffer (size bytes
// with the NUL; a longer text is cut) and returns the length copied; 0 when the
// string is missing, for a null buffer or a size below 1.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

namespace win32 {
// Registers (or replaces) string id of the module. An empty text is a missing
// string, as on the platform.
void RegisterStringResource(HMODULE module, UINT id, std::string text);
// The registered text, or null when missing. Valid until the id is registered again.
const std::string* FindStringResource(HMODULE module, UINT id);
}  // namespace win32
