// Library loading and module handles of our Win32 layer.
//
// The system libraries the program may ask for ("USER32.DLL", "COMCTL32.DLL",
// "RICHED32.DLL", "RICHED20.DLL" ...; names compared without regard to case, with
// or without ".DLL") are modules of the layer: loading "RICHED32.DLL" makes the
// rich-edit class "RICHEDIT" exist, "RICHED20.DLL" the class "RichEdit20A". Any
// other name is opened as a shared object with dlopen. A test makes a load fail
// with win32::ScriptedUser::FailLibraryLoad (win32/TestDriver.h).
#pragma once

#include "win32/WinTypes.h"

typedef void (*FARPROC)();

// A module handle (counted), or null with ERROR_MOD_NOT_FOUND, or with
// ERROR_NOT_ENOUGH_MEMORY when the shared object could not be mapped or set up for
// lack of memory.
HMODULE LoadLibraryA(LPCSTR name);
// Drops one count; a shared object is closed at the last. FALSE for an unknown
// handle.
BOOL FreeLibrary(HMODULE module);
// A function of a shared object; null for the layer's own modules.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Null name: the program's module (where its image begins, as the platform's
// handle is). Otherwise a loaded module of that name, or null.
HMODULE GetModuleHandleA(LPCSTR name);
// The module's file path (null module: the program); the length copied, 0 on error.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

namespace win32 {

// Whether a failed dlopen failed for lack of memory, from the loader's error text
// (dlerror): its segments or zero-fill pages could not be mapped, or an allocation
// of its own failed. False for null.
bool LoaderRanOutOfMemory(const char* loaderError);

}  // namespace win32
