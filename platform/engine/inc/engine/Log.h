// The engine's log and its fatal-error device, guard blocks and assertions.
//
// GLog writes each line as "<category>: text" ("Log: text" for plain lines) to
// every device the host added. GError writes "Critical: text" to GLog and throws
// FEngineFatal; guard blocks add their label to the unwind history on the way out.
#pragma once

#include <stdexcept>
#include <vector>

#include "engine/Name.h"
#include "engine/String.h"

// A place log lines go.
class FOutputDevice {
 public:
  virtual ~FOutputDevice() = default;
  // One line of text under a category (NAME_None: a plain "Log" line).
  virtual void Serialize(const TCHAR* Text, EName Category) = 0;
  void Log(const TCHAR* Text) { Serialize(Text, NAME_None); }
  void Log(EName Category, const TCHAR* Text) { Serialize(Text, Category); }
  void Logf(const TCHAR* Fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void Logf(EName Category, const TCHAR* Fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
};

// The line a device receives: "<category>: text"; "Log" for NAME_None.
FString FormatLogLine(const TCHAR* Text, EName Category);

// The log: hands every line to the devices added to it, in order.
class FOutputDeviceRedirector : public FOutputDevice {
 public:
  void Serialize(const TCHAR* Text, EName Category) override;
  // The device is not owned; remove it before it goes.
  void AddOutputDevice(FOutputDevice* Device);
  void RemoveOutputDevice(FOutputDevice* Device);

 private:
  std::vector<FOutputDevice*> Devices;
};

// Writes lines to standard output.
class FOutputDeviceStdout : public FOutputDevice {
 public:
  void Serialize(const TCHAR* Text, EName Category) override;
};

// Appends lines to a file (opened on first line; failures are dropped silently,
// as a log cannot report its own failure).
class FOutputDeviceFile : public FOutputDevice {
 public:
  explicit FOutputDeviceFile(const TCHAR* Path);
  ~FOutputDeviceFile() override;
  FOutputDeviceFile(const FOutputDeviceFile&) = delete;
  FOutputDeviceFile& operator=(const FOutputDeviceFile&) = delete;
  void Serialize(const TCHAR* Text, EName Category) override;

 private:
  FString Path;
  int Fd = -1;
};

// Keeps lines in memory (tests read them back).
class FOutputDeviceMemory : public FOutputDevice {
 public:
  void Serialize(const TCHAR* Text, EName Category) override;
  std::vector<FString> Lines;  // formatted lines, oldest first
};

// Collects the log's lines in memory while it lives (tests and tools read them).
class FLogCapture : public FOutputDeviceMemory {
 public:
  FLogCapture() { GLogAdd(this); }
  ~FLogCapture() override { GLogRemove(this); }
  FLogCapture(const FLogCapture&) = delete;
  FLogCapture& operator=(const FLogCapture&) = delete;
  // The lines so far, oldest first.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const FString& l : Lines) out.push_back(l.Std());
    return out;
  }

 private:
  static void GLogAdd(FOutputDevice* Device);
  static void GLogRemove(FOutputDevice* Device);
};

// The exception a fatal error throws. what() is the message; the unwind history
// collects the guard labels it passed.
class FEngineFatal : public std::runtime_error {
 public:
  explicit FEngineFatal(const std::string& Message) : std::runtime_error(Message) {}
};

// The fatal-error device: Serialize logs "Critical: text" and throws FEngineFatal.
class FOutputDeviceError : public FOutputDevice {
 public:
  [[noreturn]] void Serialize(const TCHAR* Text, EName Category) override;
};

extern FOutputDeviceRedirector* GLog;
extern FOutputDeviceError* GError;

// Labels of the guard blocks the last exception passed, innermost first, joined by
// " <- ". Emptied when a new fatal error is raised.
FString& GetErrorHistory();
// Adds a label to the history (the guard blocks call it); a label that finds no
// memory is left out, so that the error in flight stays the one that unwinds.
void appUnwind(const TCHAR* Label) noexcept;
// Reports a failed assertion through GError ("Assertion failed: %s").
[[noreturn]] void appFailAssert(const TCHAR* Expr);

#define guard(func)                               \
  {                                               \
    static const TCHAR __GuardLabel[] = #func;    \
    try {
#define unguard                                   \
    }                                             \
    catch (...) {                                 \
      appUnwind(__GuardLabel);                    \
      throw;                                      \
    }                                             \
  }
// Like guard, for labels that are not plain identifiers.
#define guardLabel(text)                          \
  {                                               \
    static const TCHAR __GuardLabel[] = text;     \
    try {

#define check(expr)                               \
  do {                                            \
    if (!(expr)) appFailAssert(#expr);            \
  } while (0)
