// Hooks through which the kernel learns about the program that loaded it and
// reports back to it: the two module handles, the application object (name,
// version, command line, quit, fatal error) and command-line options.
//
// Every module of the library reaches the application only through these
// functions. The application loop installs its own application object; before
// that, or whenever none is installed, a default object answers: name "Unknown
// Application" / "Unknown", version 0, no arguments, and quit or a fatal error end
// the process at once with exit code 1 (a fatal error's text said on standard
// error first).
#pragma once

#include <cstdint>

#include "Core/Str.h"
#include "win32/WinTypes.h"

namespace TRV {

// The library's view of the application. Slot order is part of the interface.
class ILibApp {
 public:
  // The full name, or the short one when `full` is false (the short name names the
  // log file and the menu file).
  virtual const char* AppGetName(bool full) = 0;
  virtual float AppGetVersion() = 0;
  // The library asks the application to quit.
  virtual void AppQuit() = 0;
  // Fatal error; `text` is already formatted (never use it as a format).
  virtual void AppErrorf(const char* text) = 0;
  // Number of command-line arguments, the program itself being argument 0.
  virtual uint32_t AppArgc() = 0;
  // Argument `index`, or null.
  virtual const char* AppArgv(uint32_t index) = 0;

 protected:
  virtual ~ILibApp() = default;
};

// The host program's module: its load address, as the platform layer's module
// functions take it. Looked up on the first call and cached.
HINSTANCE LIB_GetApplicationHandle();
// The library's own module (its load address), where its dialog, menu, icon and
// bitmap resources are found.
HINSTANCE LIB_GetLibraryHandle();

// Installs `app` (not owned); null installs the default object.
void LIB_SetApp(ILibApp* app);
// The installed application object (installing the default one when none is).
ILibApp* LIB_GetApp();

// Each installs the default object when none is installed and forwards to the
// application object.
const char* LIB_GetAppName(bool full);
float LIB_GetAppVersion();
void LIB_Quit();
uint32_t LIB_Argc();
const char* LIB_Argv(uint32_t index);

// Fatal error: formats the message (STR_Va) and hands it to the application's
// AppErrorf. Meant not to return: the default object ends the process, the
// application loop's object logs the text as an error and ends the loop. Callers
// rely on no state after it.
void LIB_Errorf(const char* format, ...) TRV_PRINTF(1, 2);

// Index of the argument "-name" or "/name" (any case) among arguments 1 .. Argc-1,
// not counting the last `extra` arguments (those that must still follow the
// option); 0 when absent or for a null name.
uint32_t LIB_ArgOption(const char* name, uint32_t extra);

}  // namespace TRV
