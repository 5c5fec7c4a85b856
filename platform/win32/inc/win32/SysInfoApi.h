// The system's millisecond clock.
#pragma once

#include "win32/WinTypes.h"

// Milliseconds since the process started; wraps after about 49.7 days.
DWORD GetTickCount();
