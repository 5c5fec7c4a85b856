// The log: level filter, prefixes, targets, the ring of recent lines and alerts.
#include "Core/Log.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/Lib.h"
#include "win32/FileSave.h"

namespace TRV {

namespace {

constexpr uint32_t kTargetSlots = 32;
constexpr uint32_t kRingLines = 256;

// All constant-initialised: the log runs from the library's static initialisers.
int32_t sLevel = LOG_LEVEL_ERROR;
uint32_t sFlags = 0;
bool sStarted = false;
ILogTarget* sTargets[kTargetSlots];
uint32_t sRingNext = 0;  // entry to fill next
bool sRingWrapped = false;
LogAlertBoxFunc sAlertBox = nullptr;

const char* LevelPrefix(int32_t level) {
  switch (level) {
    case LOG_LEVEL_ERROR:
      return "[Error]";
    case LOG_LEVEL_WARNING:
      return "[Warning]";
    case LOG_LEVEL_LOG:
      return "[Log]";
    case LOG_LEVEL_VERBOSE:
      return "[Verbose]";
    case LOG_LEVEL_DEBUG:
      return "[Debug]";
    default:
      return "[?]";
  }
}

// A line the ring keeps without taking memory; longer lines take what they need.
constexpr size_t kRingLineRoom = 256;
// A line assembled without taking memory; longer lines take what they need.
constexpr size_t kLineRoom = 1024;

// The recent lines, whole, each with its line feed. Made on first use and never
// freed: lines are logged from static initialisers and destructors alike. Each
// entry has room for a common line from the start, so that keeping one takes no
// memory (the line that says memory ran out is kept too).
std::string* Ring() {
  static std::string* const ring = [] {
    std::string* entries = new std::string[kRingLines];
    for (uint32_t i = 0; i < kRingLines; ++i) entries[i].reserve(kRingLineRoom);
    return entries;
  }();
  return ring;
}

bool Passes(int32_t level, uint32_t flags) {
  if (level > sLevel) return false;
  if ((flags & LOG_FLAG_DEV) && !(sFlags & LOG_FLAG_DEV)) return false;
  return true;
}

// "<short application name>.log" in the working folder, created afresh at the first
// line after each open; a file that cannot be created is tried again at the next line.
// A link, FIFO, device or folder at that name is never opened: the log then goes
// to the other targets only.
class CLogFileTarget final : public ILogTarget {
 public:
  constexpr CLogFileTarget() = default;
  ~CLogFileTarget() override { LogTargetClose(); }
  void LogTargetOpen() override {
    std::snprintf(mName, sizeof(mName), "%s.log", LIB_GetAppName(false));
    LOG_WriteRecent(this);
  }
  void LogTargetClose() override {
    if (mFile) std::fclose(mFile);
    mFile = nullptr;
  }
  void LogTargetWrite(const char* line) override {
    if (!line || !mName[0]) return;
    if (!mFile) {
      int fd = win32::OpenRegularFileWrite(mName, true, false, false, win32::NewFileMode());
      if (fd >= 0 && !(mFile = fdopen(fd, "wb"))) close(fd);
    }
    if (!mFile) return;
    std::fputs(line, mFile);
    std::fflush(mFile);
  }

 private:
  FILE* mFile = nullptr;
  char mName[STR_PATH_SIZE] = "";
};

// The console and the debugger output both go to standard error here.
class CLogStderrTarget final : public ILogTarget {
 public:
  constexpr CLogStderrTarget() = default;
  void LogTargetOpen() override { LOG_WriteRecent(this); }
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override {
    if (line) std::fputs(line, stderr);
  }
};

class CLogStdoutTarget final : public ILogTarget {
 public:
  constexpr CLogStdoutTarget() = default;
  void LogTargetOpen() override { LOG_WriteRecent(this); }
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override {
    if (!line) return;
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
};

// Constant-initialised, so that the library's static initialisers may register them.
constinit CLogFileTarget sFileTarget;
constinit CLogStderrTarget sConsoleTarget;
constinit CLogStderrTarget sDebuggerTarget;
constinit CLogStdoutTarget sStdoutTarget;

void WriteVa(ELogLevel level, uint32_t flags, const char* format, va_list args) {
  if (!Passes(level, flags)) return;
  const CStrFormatted text(format, args);
  LOG_Write(level, flags, text.Text());
}

}  // namespace

void LOG_Init(ELogLevel level, uint32_t flags) {
  if (sStarted) return;
  std::memset(sTargets, 0, sizeof(sTargets));
  sRingNext = 0;
  sRingWrapped = false;
  sLevel = level;
  sFlags = flags;
  sStarted = true;
}

void LOG_Shutdown() {
  if (!sStarted) return;
  for (ILogTarget* target : sTargets)
    if (target) target->LogTargetClose();
  sStarted = false;
}

bool LOG_IsStarted() { return sStarted; }

uint32_t LOG_AddTarget(ILogTarget* target) {
  for (uint32_t slot = 0; slot < kTargetSlots; ++slot) {
    if (sTargets[slot]) continue;
    sTargets[slot] = target;
    if (target) target->LogTargetOpen();
    return slot + 1;
  }
  return 0;
}

void LOG_RemoveTarget(uint32_t handle) {
  if (handle < 1 || handle > kTargetSlots) return;
  ILogTarget*& slot = sTargets[handle - 1];
  if (slot) slot->LogTargetClose();
  slot = nullptr;
}

ILogTarget* LOG_GetStockTarget(ELogStockTarget kind) {
  switch (kind) {
    case LOG_STOCK_FILE:
      return &sFileTarget;
    case LOG_STOCK_CONSOLE:
      return &sConsoleTarget;
    case LOG_STOCK_DEBUGGER:
      return &sDebuggerTarget;
    case LOG_STOCK_STDOUT:
      return &sStdoutTarget;
    default:
      return nullptr;
  }
}

void LOG_SetLevel(ELogLevel level, uint32_t flags) {
  sLevel = level;
  sFlags = flags;
}

ELogLevel LOG_GetLevel() { return ELogLevel(sLevel); }
uint32_t LOG_GetFlags() { return sFlags; }

void LOG_Write(ELogLevel level, uint32_t flags, const char* text) {
  if (!Passes(level, flags)) return;
  if (!text) text = "";

  // Assembled in this frame, whole, so that a target or the alert box may log in
  // turn: on the stack when it fits, so that a common line takes no memory.
  const bool noPrefix = ((flags | sFlags) & LOG_FLAG_NOPREFIX) && level >= LOG_LEVEL_LOG;
  const char* const parts[] = {noPrefix ? "" : LevelPrefix(level),
                               !noPrefix && (flags & LOG_FLAG_DEV) ? "[Dev]" : "", noPrefix ? "" : " ", text};
  size_t length = 1;  // the line feed
  for (const char* part : parts) length += std::strlen(part);
  char small[kLineRoom];
  std::string large;
  char* line = small;
  if (length >= sizeof(small)) {
    large.resize(length);
    line = large.data();
  }
  char* end = line;
  for (const char* part : parts) {
    const size_t n = std::strlen(part);
    std::memcpy(end, part, n);
    end += n;
  }
  *end++ = '\n';
  *end = '\0';

  for (ILogTarget* target : sTargets)
    if (target) target->LogTargetWrite(line);

  Ring()[sRingNext].assign(line, length);
  if (++sRingNext >= kRingLines) {
    sRingNext = 0;
    sRingWrapped = true;
  }

  if ((flags & LOG_FLAG_ALERT) && (sFlags & LOG_FLAG_ALERT) && sAlertBox) {
    char caption[STR_PATH_SIZE];
    std::snprintf(caption, sizeof(caption), "%s - Alert", LIB_GetAppName(true));
    sAlertBox(nullptr, line, caption, 0);
  }
}

void LOG_WriteVa(ELogLevel level, uint32_t flags, const char* format, va_list args) {
  WriteVa(level, flags, format, args);
}

void LOG_WriteRecent(ILogTarget* target) {
  if (!target) return;
  // Copies: a target may log while it is being fed, which moves the ring on.
  std::vector<std::string> recent;
  if (sRingWrapped) recent.insert(recent.end(), Ring() + sRingNext, Ring() + kRingLines);
  recent.insert(recent.end(), Ring(), Ring() + sRingNext);
  for (const std::string& line : recent) target->LogTargetWrite(line.c_str());
}

LogAlertBoxFunc LOG_SetAlertBox(LogAlertBoxFunc box) {
  LogAlertBoxFunc previous = sAlertBox;
  sAlertBox = box;
  return previous;
}

#define TRV_LOG_WRITER(name, level, flags)  \
  void name(const char* format, ...) {      \
    va_list args;                           \
    va_start(args, format);                 \
    WriteVa(level, flags, format, args);    \
    va_end(args);                           \
  }

TRV_LOG_WRITER(LOG_Errorf, LOG_LEVEL_ERROR, LOG_FLAG_ALERT)
TRV_LOG_WRITER(LOG_Warnf, LOG_LEVEL_WARNING, LOG_FLAG_ALERT)
TRV_LOG_WRITER(LOG_Logf, LOG_LEVEL_LOG, 0)
TRV_LOG_WRITER(LOG_Verbosef, LOG_LEVEL_VERBOSE, 0)
TRV_LOG_WRITER(LOG_Debugf, LOG_LEVEL_DEBUG, 0)
TRV_LOG_WRITER(LOG_DevErrorf, LOG_LEVEL_ERROR, LOG_FLAG_ALERT | LOG_FLAG_DEV)
TRV_LOG_WRITER(LOG_DevWarnf, LOG_LEVEL_WARNING, LOG_FLAG_ALERT | LOG_FLAG_DEV)
TRV_LOG_WRITER(LOG_DevLogf, LOG_LEVEL_LOG, LOG_FLAG_DEV)
TRV_LOG_WRITER(LOG_DevVerbosef, LOG_LEVEL_VERBOSE, LOG_FLAG_DEV)
TRV_LOG_WRITER(LOG_DevDebugf, LOG_LEVEL_DEBUG, LOG_FLAG_DEV)

#undef TRV_LOG_WRITER

}  // namespace TRV
