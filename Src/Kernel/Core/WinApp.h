// The application loop and the process-wide state of the window toolkit.
//
// The host implements IWinApp and hands it to WIN_AppMain, which starts the
// library's services, runs message and idle passes until someone asks to quit,
// and shuts the services down again. The loop is steered by the exceptions of
// Core/Exception.h: XWinAppQuit ends it, XWinAppEndTick ends the current pass.
//
// A crash on the loop's thread (SIGSEGV, SIGBUS, SIGFPE, SIGILL) is translated: the
// signal handler that the loop installs for its duration records the faulting
// address and the call stack and returns control to the loop, which logs the crash
// report and ends as a crash (the host's shut-down is skipped; the clock and the
// log are still closed). The translation jumps over the frames between the loop and
// the fault without unwinding them, so objects living in those frames are not
// destroyed: a crash leaks what they held.
//
// The state here (main window, modeless dialog table, dialogs-enabled switch,
// custom colours, crash-mail settings) is process-wide and survives the loop.
// Everything is for the loop's thread: nothing is locked.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/Exception.h"
#include "Core/Str.h"
#include "win32/WinTypes.h"

namespace TRV {

class WWindow;

// The host's application. Slot order is part of the interface.
class IWinApp {
 public:
  // The full name, or the short one when `full` is false (it names the log file
  // and the menu file).
  virtual const char* AppGetName(bool full) = 0;
  virtual float AppGetVersion() = 0;
  // Number of command-line arguments, the program itself being argument 0.
  virtual uint32_t AppArgc() = 0;
  // Argument `index`, or null.
  virtual const char* AppArgv(uint32_t index) = 0;
  // Start-up of the host's modules; the result is ignored.
  virtual bool AppInit() = 0;
  // One idle pass of the host; the result is ignored.
  virtual bool AppTick() = 0;
  // Shut-down of the host's modules; not called after a crash.
  virtual void AppShutdown() = 0;

 protected:
  virtual ~IWinApp() = default;
};

// Slots of the modeless dialog table.
constexpr uint32_t WIN_APP_MAX_DIALOGS = 64;

// Runs the application (see the file comment); returns when the loop has ended and
// the services are shut down. Returns at once for a null `app`. `app` is used only
// during the call: afterwards the library's application object, which stays
// installed, answers as an unknown application. A loop with no main window runs
// idle passes only. Each loop starts with the quit flag clear.
//
// Ends: WIN_AppRequestQuit, LIB_Quit and LIB_Errorf (the text logged as an error)
// end the loop normally and AppShutdown runs; a crash or any other exception
// ("Unhandled exception" is logged), XWinAppEndTick during AppInit included, ends it
// as a crash and AppShutdown is skipped. When the rich-edit library cannot be loaded,
// "Unable to load rich edit control DLL." is logged and no pass runs. The log
// (started at level Log with alerts on, shown by WIN_AppAlertBox) and the clock are
// closed at the end in every case.
void WIN_AppMain(IWinApp* app);
// Ends the loop before its next pass (the current pass finishes).
void WIN_AppRequestQuit();
// Throws XWinAppEndTick: inside a pass this abandons the rest of the pass; during
// the host's AppInit it counts as an unhandled exception (a crash).
[[noreturn]] void WIN_AppEndTick();
// Whether WIN_AppMain is running.
bool WIN_AppIsRunning();
// The text of the fatal error (LIB_Errorf) that ended the last loop, out of
// memory among them; "" when that loop ended otherwise or none ran. Kept in a
// fixed buffer, so that a host can say it after memory ran out.
const char* WIN_AppGetError();

// Stores `hwnd` in the lowest empty slot of the modeless dialog table and returns
// its number 1..64; 0 for a null handle or a full table. A handle may be stored
// twice. Stored dialogs get keyboard navigation and, when their window object is a
// WDialog, a DialogTick every idle pass.
uint32_t WIN_AppAddDialog(HWND hwnd);
// Empties slot `slot`; false for a slot outside 1..64 or an empty one.
bool WIN_AppRemoveDialog(uint32_t slot);
// The handle in slot `slot` (1..64), null for an empty slot or one out of range.
HWND WIN_AppGetDialog(uint32_t slot);

// The window that owns message boxes and the other common dialogs, and whose
// presence makes the loop pump messages. Held as a weak reference: deleting the
// window clears it. Null allowed; true.
bool WIN_SetMainWindow(WWindow* window);
WWindow* WIN_GetMainWindow();
// The main window's handle, or null.
HWND WIN_GetMainWindowHandle();

// Enables or disables every stored dialog window; nothing happens when `enable`
// equals the current switch. Returns the previous switch, which callers pass back
// afterwards to restore what they found.
bool WIN_AppEnableDialogs(bool enable);

// Disables the registered dialogs for its lifetime and then restores the switch it
// found, however the scope is left: message boxes and modal dialogs run inside one.
class CWinAppDialogsDisabled {
 public:
  CWinAppDialogsDisabled() : mWasEnabled(WIN_AppEnableDialogs(false)) {}
  ~CWinAppDialogsDisabled() { WIN_AppEnableDialogs(mWasEnabled); }
  CWinAppDialogsDisabled(const CWinAppDialogsDisabled&) = delete;
  CWinAppDialogsDisabled& operator=(const CWinAppDialogsDisabled&) = delete;

 private:
  const bool mWasEnabled;
};

// A message box with an OK button, owned by the main window (or none), while the
// registered dialogs are disabled. The text is the formatted one (STR_Va).
void WIN_OkBox(const char* caption, const char* format, ...) TRV_PRINTF(2, 3);
// The same with Yes and No buttons; true when Yes was chosen.
bool WIN_YesNoBox(const char* caption, const char* format, ...) TRV_PRINTF(2, 3);
// The colour chooser, opened in full with `colour` preselected and the 16 custom
// colours, which persist between calls. `colour` is packed 0xAARRGGBB (blue in the
// low byte); its alpha byte is kept. False when cancelled (colour unchanged), else
// true with the chosen red, green and blue.
bool WIN_ColorBox(uint32_t& colour);

// Settings for a crash mail, kept for the host; nothing in the library reads them.
struct SWinCrashEmailInfo {
  CDatString receiverName;
  CDatString receiverAddress;
  CDatString senderName;
  CDatString senderAddress;
  CDatString smtpServer;
};
// Stores the five texts (null stores ""); true.
bool WIN_SetCrashEmailInfo(const char* receiverName, const char* receiverAddress, const char* senderName,
                           const char* senderAddress, const char* smtpServer);
const SWinCrashEmailInfo& WIN_GetCrashEmailInfo();

// Holds the floating-point unit at 53-bit (double) precision, as the loop does at
// the start of every pass: only the x87 unit of 32-bit x86 has a precision field;
// elsewhere, SSE arithmetic included, there is nothing to set. Returns whether the
// precision had to be changed.
bool WIN_AppForceDoublePrecision();

// The message box that shows the log's alerts while the loop runs: MessageBoxA
// owned by the main window, with the registered dialogs disabled. Never throws: an
// alert that cannot be shown gives 0.
int WIN_AppAlertBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace TRV
