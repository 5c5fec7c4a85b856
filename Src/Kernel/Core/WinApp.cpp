// The application loop, its library-hooks adapter and the process-wide window
// state. The crash translation lives in WinAppCrash.cpp.
#include "Core/WinApp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Core/Dialog.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/OutOfMemory.h"
#include "Core/RefPtr.h"
#include "Core/Time.h"
#include "Core/Window.h"
#include "Core/WinAppCrash.h"
#include "win32/Windows.h"

#if defined(__i386__)
#include <fpu_control.h>
#endif

namespace TRV {

namespace {

IWinApp* sApp = nullptr;
bool sRunning = false;
bool sQuit = false;
HWND sDialogs[WIN_APP_MAX_DIALOGS] = {};
bool sDialogsEnabled = true;
COLORREF sCustomColours[16] = {};
bool sPassesEnded = false;  // the loop's passes are over (shut-down, or after)
char sError[1024] = "";     // the fatal error that ended the loop's passes

// A weak reference, so that deleting the main window clears it. Made on first use:
// the reference pool must exist before any reference does.
CRefPtr& MainWindowRef() {
  static CRefPtr reference;
  return reference;
}

SWinCrashEmailInfo& CrashEmailInfo() {
  static SWinCrashEmailInfo info;
  return info;
}

// The library's view of the running application.
class CWinLibApp final : public ILibApp {
 public:
  // After the loop the host's object may be gone: the answers are then those of an
  // unknown application.
  const char* AppGetName(bool full) override {
    if (sApp) return sApp->AppGetName(full);
    return full ? "Unknown Application" : "Unknown";
  }
  float AppGetVersion() override { return sApp ? sApp->AppGetVersion() : 0.0f; }
  void AppQuit() override { throw XWinAppQuit(); }
  void AppErrorf(const char* text) override {
    // Kept before it is logged: logging may itself run short of memory.
    if (sRunning && !sPassesEnded && !sError[0]) std::snprintf(sError, sizeof sError, "%s", text ? text : "");
    LOG_Errorf("%s", text ? text : "");
    throw XWinAppQuit();
  }
  uint32_t AppArgc() override { return sApp ? sApp->AppArgc() : 0; }
  const char* AppArgv(uint32_t index) override { return sApp ? sApp->AppArgv(index) : nullptr; }
};

CWinLibApp sLibApp;

int MessageBoxOwned(const char* text, const char* caption, UINT type) {
  CWinAppDialogsDisabled disabled;
  return MessageBoxA(WIN_GetMainWindowHandle(), text, caption, type);
}

// One pass: a waiting message when there is a main window, else an idle pass.
void RunPass(IWinApp* app) {
  WIN_AppForceDoublePrecision();
  MSG msg;
  if (WIN_GetMainWindow() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    for (uint32_t i = 0; i < WIN_APP_MAX_DIALOGS; ++i)
      if (sDialogs[i] && IsDialogMessageA(sDialogs[i], &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return;
  }
  TIME_Tick();
  app->AppTick();
  for (uint32_t i = 0; i < WIN_APP_MAX_DIALOGS; ++i) {
    // Read afresh each time: a tick may add or remove dialogs.
    if (WDialog* dialog = ObjCast<WDialog>(WWindow::StaticWindowGetObject(sDialogs[i]))) dialog->DialogTick();
  }
}

// Steps 2 to 8 of the loop, under the crash guard, within the exception handlers of
// step 9. Returns true when the loop ended as a crash.
bool RunLoop(IWinApp* app, CWinAppCrashGuard& guard) {
  try {
    const bool survived = guard.Run([&] {
      try {
        InitCommonControls();
        CoInitialize(nullptr);
        LOG_Init(LOG_LEVEL_LOG, LOG_FLAG_ALERT);
        TIME_Init();
        app->AppInit();
        if (!LoadLibraryA("RICHED32.DLL")) {
          LOG_Errorf("Unable to load rich edit control DLL.");
          sQuit = true;
        }
        while (!sQuit) {
          try {
            RunPass(app);
          } catch (const XWinAppEndTick&) {
          }
        }
      } catch (const std::bad_alloc&) {
        // The C++ heap ran out: reported as the process allocator reports it, which
        // ends the loop as a quit (the frames between are unwound by now).
        MEM_OutOfMemory("WIN_AppMain");
      }
    });
    // The report is in the log already.
    if (!survived) throw XWinSEException("%d", CWinAppCrashGuard::StaticGetLastSignal());
  } catch (const XWinAppQuit&) {
  } catch (const XWinSEException&) {
    return true;
  } catch (...) {
    LOG_Errorf("Unhandled exception");
    return true;
  }
  return false;
}

}  // namespace

void WIN_AppMain(IWinApp* app) {
  if (!app) return;
  IWinApp* const previousApp = sApp;
  sApp = app;
  // A quit asked of an earlier loop does not stop this one before its first pass.
  sQuit = false;
  sError[0] = '\0';
  sPassesEnded = false;
  sRunning = true;
  LIB_SetApp(&sLibApp);
  LogAlertBoxFunc previousAlertBox = LOG_SetAlertBox(&WIN_AppAlertBox);

  {
    // The crash translator is installed for this thread for the whole loop; a crash
    // during shut-down is ignored as any exception there is.
    CWinAppCrashGuard guard;
    const bool crashed = RunLoop(app, guard);
    sPassesEnded = true;
    if (!crashed) {
      try {
        guard.Run([&] { app->AppShutdown(); });
      } catch (...) {
      }
    }
  }

  TIME_Shutdown();
  LOG_Shutdown();
  LOG_SetAlertBox(previousAlertBox);
  sRunning = false;
  // The adapter stays installed; the host's object is not used past this call.
  sApp = previousApp;
}

void WIN_AppRequestQuit() { sQuit = true; }

void WIN_AppEndTick() { throw XWinAppEndTick(); }

bool WIN_AppIsRunning() { return sRunning; }

const char* WIN_AppGetError() { return sError; }

uint32_t WIN_AppAddDialog(HWND hwnd) {
  if (!hwnd) return 0;
  for (uint32_t i = 0; i < WIN_APP_MAX_DIALOGS; ++i)
    if (!sDialogs[i]) {
      sDialogs[i] = hwnd;
      return i + 1;
    }
  return 0;
}

bool WIN_AppRemoveDialog(uint32_t slot) {
  if (slot < 1 || slot > WIN_APP_MAX_DIALOGS || !sDialogs[slot - 1]) return false;
  sDialogs[slot - 1] = nullptr;
  return true;
}

HWND WIN_AppGetDialog(uint32_t slot) {
  if (slot < 1 || slot > WIN_APP_MAX_DIALOGS) return nullptr;
  return sDialogs[slot - 1];
}

bool WIN_SetMainWindow(WWindow* window) {
  MainWindowRef().Set(window);
  return true;
}

WWindow* WIN_GetMainWindow() { return static_cast<WWindow*>(MainWindowRef().GetObject()); }

HWND WIN_GetMainWindowHandle() {
  WWindow* window = WIN_GetMainWindow();
  return window ? window->WindowGetHandle() : nullptr;
}

bool WIN_AppEnableDialogs(bool enable) {
  if (enable == sDialogsEnabled) return sDialogsEnabled;
  const bool previous = sDialogsEnabled;
  sDialogsEnabled = enable;
  for (HWND hwnd : sDialogs)
    if (hwnd) EnableWindow(hwnd, enable ? TRUE : FALSE);
  return previous;
}

void WIN_OkBox(const char* caption, const char* format, ...) {
  // A copy: code running during the box's modal loop may format texts of its own.
  CDatString text;
  va_list args;
  va_start(args, format);
  if (format) text.SetVa(format, args);
  va_end(args);
  MessageBoxOwned(*text, caption, MB_OK);
}

bool WIN_YesNoBox(const char* caption, const char* format, ...) {
  CDatString text;
  va_list args;
  va_start(args, format);
  if (format) text.SetVa(format, args);
  va_end(args);
  return MessageBoxOwned(*text, caption, MB_YESNO) == IDYES;
}

bool WIN_ColorBox(uint32_t& colour) {
  CHOOSECOLORA choose;
  std::memset(&choose, 0, sizeof(choose));
  choose.lStructSize = sizeof(choose);
  choose.hwndOwner = WIN_GetMainWindowHandle();
  choose.rgbResult = RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
  choose.lpCustColors = sCustomColours;
  choose.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorA(&choose)) return false;
  colour = (colour & 0xFF000000u) | (uint32_t(GetRValue(choose.rgbResult)) << 16) |
           (uint32_t(GetGValue(choose.rgbResult)) << 8) | uint32_t(GetBValue(choose.rgbResult));
  return true;
}

bool WIN_SetCrashEmailInfo(const char* receiverName, const char* receiverAddress, const char* senderName,
                           const char* senderAddress, const char* smtpServer) {
  SWinCrashEmailInfo& info = CrashEmailInfo();
  info.receiverName = receiverName;
  info.receiverAddress = receiverAddress;
  info.senderName = senderName;
  info.senderAddress = senderAddress;
  info.smtpServer = smtpServer;
  return true;
}

const SWinCrashEmailInfo& WIN_GetCrashEmailInfo() { return CrashEmailInfo(); }

bool WIN_AppForceDoublePrecision() {
#if defined(__i386__)
  fpu_control_t word;
  _FPU_GETCW(word);
  if ((word & (_FPU_EXTENDED | _FPU_DOUBLE | _FPU_SINGLE)) == _FPU_DOUBLE) return false;
  word = (word & ~fpu_control_t(_FPU_EXTENDED | _FPU_DOUBLE | _FPU_SINGLE)) | _FPU_DOUBLE;
  _FPU_SETCW(word);
  return true;
#else
  // SSE arithmetic has no precision field: every double is computed at 53 bits.
  return false;
#endif
}

int WIN_AppAlertBox(HWND, const char* text, const char* caption, UINT type) {
  // Logging happens everywhere, destructors and error paths included: an alert
  // must not turn a log line into an exception.
  try {
    return MessageBoxOwned(text, caption, type);
  } catch (...) {
    return 0;
  }
}

}  // namespace TRV
