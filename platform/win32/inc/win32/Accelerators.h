// Keyboard accelerator tables of our Win32 layer.
//
// A table is registered in code under a module and a number and loaded with
// LoadAcceleratorsA, or made with CreateAcceleratorTableA. TranslateAcceleratorA
// turns a key press of a table's entry into WM_COMMAND for the given window.
#pragma once

#include <vector>

#include "win32/WinUser.h"

// ACCEL flags.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

struct ACCEL {
  BYTE fVirt;  // FVIRTKEY and the modifier flags
  WORD key;    // virtual key (with FVIRTKEY) or character
  WORD cmd;    // command identifier
};
typedef ACCEL* LPACCEL;

// The table registered under name (MAKEINTRESOURCE(id)) for the module (null: the
// program's); null when there is none. Each load gives a new handle.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
// A table of count entries; null for no entries.
HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// For WM_KEYDOWN and WM_SYSKEYDOWN (Alt held) of an entry whose modifiers match
// the current key state (GetKeyState): sends WM_COMMAND (HIWORD 1, lParam 0) to
// hwnd and returns TRUE. FALSE for every other message, an unknown table or an
// invalid window.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg);

namespace win32 {
// Registers (or replaces) accelerator table id of the module; false for no entries.
bool RegisterAcceleratorResource(HMODULE module, int id, std::vector<ACCEL> entries);
// The entries of a table handle; empty for an unknown handle.
std::vector<ACCEL> AcceleratorEntries(HACCEL table);
}  // namespace win32
