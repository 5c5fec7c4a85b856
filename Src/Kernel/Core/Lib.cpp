// Library and application hooks: module handles, the application object and
// command-line options.
#include "Core/Lib.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace TRV {

namespace {

// Answers while no application object is installed.
class CLibDefaultApp final : public ILibApp {
 public:
  const char* AppGetName(bool full) override { return full ? "Unknown Application" : "Unknown"; }
  float AppGetVersion() override { return 0.0f; }
  void AppQuit() override { std::exit(1); }
  // The text is said on standard error first: with no application to log it (at
  // start-up, while the library's statics are built), it would be lost.
  void AppErrorf(const char* text) override {
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::exit(1);
  }
  uint32_t AppArgc() override { return 0; }
  const char* AppArgv(uint32_t) override { return nullptr; }
};

ILibApp* sApp = nullptr;
HINSTANCE sLibraryHandle = nullptr;
HINSTANCE sApplicationHandle = nullptr;

ILibApp* DefaultApp() {
  static CLibDefaultApp app;
  return &app;
}

ILibApp* App() {
  if (!sApp) sApp = DefaultApp();
  return sApp;
}

// The load address of the module holding this code: where its ELF header lies, as
// a Windows module handle is where its image begins.
HINSTANCE FindLibraryHandle() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&FindLibraryHandle), &info) && info.dli_fbase)
    return reinterpret_cast<HINSTANCE>(info.dli_fbase);
  return nullptr;
}

// The main program is the first object the dynamic linker lists; its image begins
// at the address of its first loadable segment.
int FirstObjectBase(struct dl_phdr_info* info, size_t, void* result) {
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && ph.p_vaddr < lowest) lowest = ph.p_vaddr;
  }
  if (lowest != UINTPTR_MAX) *static_cast<uintptr_t*>(result) = info->dlpi_addr + lowest;
  return 1;
}

// Stored at load, as the platform's library entry point would.
struct LibraryHandleAtLoad {
  LibraryHandleAtLoad() { sLibraryHandle = FindLibraryHandle(); }
} sLibraryHandleAtLoad;

}  // namespace

HINSTANCE LIB_GetApplicationHandle() {
  if (!sApplicationHandle) {
    uintptr_t base = 0;
    dl_iterate_phdr(&FirstObjectBase, &base);
    sApplicationHandle = reinterpret_cast<HINSTANCE>(base);
  }
  return sApplicationHandle;
}

HINSTANCE LIB_GetLibraryHandle() {
  if (!sLibraryHandle) sLibraryHandle = FindLibraryHandle();
  return sLibraryHandle;
}

void LIB_SetApp(ILibApp* app) { sApp = app ? app : DefaultApp(); }
ILibApp* LIB_GetApp() { return App(); }

const char* LIB_GetAppName(bool full) { return App()->AppGetName(full); }
float LIB_GetAppVersion() { return App()->AppGetVersion(); }
void LIB_Quit() { App()->AppQuit(); }
uint32_t LIB_Argc() { return App()->AppArgc(); }
const char* LIB_Argv(uint32_t index) { return App()->AppArgv(index); }

void LIB_Errorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // On the stack when it fits: this is how memory running out is told.
  const CStrFormatted text(format, args);
  va_end(args);
  App()->AppErrorf(text.Text());
}

uint32_t LIB_ArgOption(const char* name, uint32_t extra) {
  if (!name) return 0;
  // The count is fetched again on every pass and compared signed, so that an
  // `extra` larger than the count finds nothing.
  for (uint32_t i = 1; int64_t(i) < int64_t(LIB_Argc()) - int64_t(extra); ++i) {
    const char* arg = LIB_Argv(i);
    if (arg && (arg[0] == '-' || arg[0] == '/') && strcasecmp(arg + 1, name) == 0) return i;
  }
  return 0;
}

}  // namespace TRV
