// The layer's basic types are header-only; this unit keeps the library non-empty
// and checks the widths the rest of the layer relies on.
#include "win32/WinTypes.h"

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(UINT) == 4, "32-bit Win32 scalars");
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*), "pointer-sized message parameters");
