// The log, its devices, the fatal-error device and the unwind history.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <utility>

#include "engine/Log.h"

namespace {

FOutputDeviceRedirector TheLog;
FOutputDeviceError TheError;

}  // namespace

FOutputDeviceRedirector* GLog = &TheLog;
FOutputDeviceError* GError = &TheError;

void FOutputDevice::Logf(const TCHAR* Fmt, ...) {
  va_list ap;
  va_start(ap, Fmt);
  FString s = FString::PrintfV(Fmt, ap);
  va_end(ap);
  Serialize(*s, NAME_None);
}

void FOutputDevice::Logf(EName Category, const TCHAR* Fmt, ...) {
  va_list ap;
  va_start(ap, Fmt);
  FString s = FString::PrintfV(Fmt, ap);
  va_end(ap);
  Serialize(*s, Category);
}

FString FormatLogLine(const TCHAR* Text, EName Category) {
  return FString(Category == NAME_None ? "Log" : *FName(Category)) + ": " + Text;
}

void FOutputDeviceRedirector::Serialize(const TCHAR* Text, EName Category) {
  // A device may remove itself while it writes: walk a copy.
  std::vector<FOutputDevice*> devices = Devices;
  for (FOutputDevice* d : devices) d->Serialize(Text, Category);
}

void FOutputDeviceRedirector::AddOutputDevice(FOutputDevice* Device) {
  if (Device && std::find(Devices.begin(), Devices.end(), Device) == Devices.end()) Devices.push_back(Device);
}

void FOutputDeviceRedirector::RemoveOutputDevice(FOutputDevice* Device) {
  Devices.erase(std::remove(Devices.begin(), Devices.end(), Device), Devices.end());
}

void FOutputDeviceStdout::Serialize(const TCHAR* Text, EName Category) {
  std::printf("%s\n", *FormatLogLine(Text, Category));
  std::fflush(stdout);
}

namespace {

// The log file, appended to: never through a link, and never a FIFO or device
// (the open does not wait on one); -1 when there is no regular file to write.
int OpenLogFile(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st = {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

FOutputDeviceFile::FOutputDeviceFile(const TCHAR* InPath) : Path(InPath) {}

FOutputDeviceFile::~FOutputDeviceFile() {
  if (Fd >= 0) ::close(Fd);
}

void FOutputDeviceFile::Serialize(const TCHAR* Text, EName Category) {
  if (Fd < 0) Fd = OpenLogFile(*Path);
  if (Fd < 0) return;
  std::string line = FormatLogLine(Text, Category).Std() + "\n";
  ssize_t ignored = ::write(Fd, line.data(), line.size());
  (void)ignored;
}

void FOutputDeviceMemory::Serialize(const TCHAR* Text, EName Category) { Lines.push_back(FormatLogLine(Text, Category)); }

void FLogCapture::GLogAdd(FOutputDevice* Device) { GLog->AddOutputDevice(Device); }

void FLogCapture::GLogRemove(FOutputDevice* Device) { GLog->RemoveOutputDevice(Device); }

void FOutputDeviceError::Serialize(const TCHAR* Text, EName Category) {
  GetErrorHistory() = FString();
  GLog->Logf("Critical: %s", Text);
  throw FEngineFatal(Text);
}

FString& GetErrorHistory() {
  static FString history;
  return history;
}

void appUnwind(const TCHAR* Label) noexcept {
  // Called from the guards' handlers while an exception passes: one thrown here
  // would take the place of the error in flight, so a label that cannot be added
  // for want of memory is left out.
  try {
    FString& h = GetErrorHistory();
    FString longer = h.IsEmpty() ? FString(Label) : h + " <- " + Label;
    h = std::move(longer);
  } catch (const std::bad_alloc&) {
  }
}

void appFailAssert(const TCHAR* Expr) {
  GError->Logf("Assertion failed: %s", Expr);
  throw FEngineFatal("unreachable");  // Serialize throws first
}
