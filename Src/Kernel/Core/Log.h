// The single log of the kernel. A line that passes the level filter gets a prefix
// naming its level, goes to every registered target (up to 32) and into a ring of
// the 256 most recent lines, and, for errors and warnings while alerts are on, is
// shown in an alert box. A target added late first receives the recent lines.
//
// State is static and unlocked: the log is for the application's thread.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Core/Str.h"
#include "win32/WinTypes.h"

namespace TRV {

enum ELogLevel : int32_t {
  LOG_LEVEL_ERROR = 0,    // "[Error]"
  LOG_LEVEL_WARNING = 1,  // "[Warning]"
  LOG_LEVEL_LOG = 2,      // "[Log]"
  LOG_LEVEL_VERBOSE = 3,  // "[Verbose]"
  LOG_LEVEL_DEBUG = 4,    // "[Debug]"
};

// Line flags, given per line and held as the log's global flags.
enum : uint32_t {
  LOG_FLAG_ALERT = 1,     // line: show in the alert box; global: alerts are on
  LOG_FLAG_NOPREFIX = 2,  // no prefix on lines of level Log and above
  LOG_FLAG_DEV = 4,       // line: developer line "[Dev]", written only while the global flags have it
};

enum ELogStockTarget : int32_t {
  LOG_STOCK_FILE = 1,      // "<short application name>.log" in the working folder
  LOG_STOCK_CONSOLE = 2,   // standard error
  LOG_STOCK_DEBUGGER = 3,  // standard error
  LOG_STOCK_STDOUT = 4,    // standard output
};

// A log sink. The log never owns or deletes a target; remove it before destroying it.
class ILogTarget {
 public:
  // When the target is added.
  virtual void LogTargetOpen() = 0;
  // When the target is removed, and for every target at log shutdown.
  virtual void LogTargetClose() = 0;
  // Once per line and per replayed recent line; `line`, whole, ends with a line feed.
  virtual void LogTargetWrite(const char* line) = 0;

 protected:
  virtual ~ILogTarget() = default;
};

// Starts the log once (later calls do nothing until LOG_Shutdown): empties the
// target table without closing anything, empties the ring, sets level and flags.
void LOG_Init(ELogLevel level, uint32_t flags);
// Closes every registered target (slots 1 to 32) and marks the log stopped; the
// slots keep their targets.
void LOG_Shutdown();
bool LOG_IsStarted();

// Stores `target` (not owned) in the first free of 32 slots and opens it when it
// is not null. Returns the slot 1..32, or 0 when all are taken (nothing opened).
uint32_t LOG_AddTarget(ILogTarget* target);
// Closes and removes the target of slot `handle`; other values are ignored.
void LOG_RemoveTarget(uint32_t handle);
// A stock target (not registered by this call); null for an unknown kind.
ILogTarget* LOG_GetStockTarget(ELogStockTarget kind);

// Replaces the level and the global flags. Until the first LOG_Init or LOG_SetLevel
// the level is Error and the flags are 0.
void LOG_SetLevel(ELogLevel level, uint32_t flags);
ELogLevel LOG_GetLevel();
uint32_t LOG_GetFlags();

// Writes one line: dropped when `level` is above the current level, or for a
// developer line while developer lines are off. The line is the prefix, `text`
// (null counts as "") and a line feed, whole however long. Lines are filtered and
// kept in the ring whether or not the log is started.
void LOG_Write(ELogLevel level, uint32_t flags, const char* text);
// Formats `format` (the whole text) and writes it as LOG_Write does.
void LOG_WriteVa(ELogLevel level, uint32_t flags, const char* format, va_list args) TRV_PRINTF(3, 0);
// Replays the ring to `target` only, oldest line first (at most 256 lines, each
// whole with its line feed).
void LOG_WriteRecent(ILogTarget* target);

// Formatting writers: level and line flags of each.
void LOG_Errorf(const char* format, ...) TRV_PRINTF(1, 2);        // Error, alert
void LOG_Warnf(const char* format, ...) TRV_PRINTF(1, 2);         // Warning, alert
void LOG_Logf(const char* format, ...) TRV_PRINTF(1, 2);          // Log
void LOG_Verbosef(const char* format, ...) TRV_PRINTF(1, 2);      // Verbose
void LOG_Debugf(const char* format, ...) TRV_PRINTF(1, 2);        // Debug
void LOG_DevErrorf(const char* format, ...) TRV_PRINTF(1, 2);     // Error, alert, developer
void LOG_DevWarnf(const char* format, ...) TRV_PRINTF(1, 2);      // Warning, alert, developer
void LOG_DevLogf(const char* format, ...) TRV_PRINTF(1, 2);       // Log, developer
void LOG_DevVerbosef(const char* format, ...) TRV_PRINTF(1, 2);   // Verbose, developer
void LOG_DevDebugf(const char* format, ...) TRV_PRINTF(1, 2);     // Debug, developer

// The message-box function that shows alerts, with MessageBoxA's signature: owner
// (always null), text, caption ("%s - Alert" with the application's full name),
// type (always MB_OK, 0). The window layer plugs its MessageBoxA in here; while none
// is set, alerts are not shown. Returns the previous function.
typedef int (*LogAlertBoxFunc)(HWND owner, const char* text, const char* caption, UINT type);
LogAlertBoxFunc LOG_SetAlertBox(LogAlertBoxFunc box);

}  // namespace TRV
