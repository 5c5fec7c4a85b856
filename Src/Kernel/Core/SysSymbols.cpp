// Debug symbols and stack walks: names from the symbol tables (and the dynamic
// linker's for what those miss), source lines from the DWARF debug information
// through elfutils, frames from the C library's unwinder.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Str.h"
#include "Core/Sys.h"
#include "win32/FileSave.h"

namespace TRV {

namespace {

// A call instruction with a 32-bit displacement, from its start to the return
// address.
constexpr uintptr_t kCallLength = 5;
// Longest symbol name handed out, in characters.
constexpr size_t kSymbolNameMax = 232;
// Frames the unwinder may look at to find the interrupted frame of a context.
constexpr int kRawFrames = 256;

std::mutex gSymbolMutex;  // the symbol reader is not thread-safe
Dwfl* gDwfl = nullptr;
std::atomic<bool> gSymbolsReady{false};

// The loader's name for the library whose memory holds `address`; empty when none does.
std::string LoaderNameAt(uintptr_t address) {
  struct SLook {
    uintptr_t address;
    std::string name;
  } look{address, {}};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) {
        SLook& l = *static_cast<SLook*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& p = info->dlpi_phdr[i];
          const uintptr_t start = info->dlpi_addr + p.p_vaddr - p.p_vaddr % uintptr_t(getpagesize());
          if (p.p_type == PT_LOAD && l.address >= start && l.address < info->dlpi_addr + p.p_vaddr + p.p_memsz) {
            l.name = info->dlpi_name ? info->dlpi_name : "";
            return 1;
          }
        }
        return 0;
      },
      &look);
  return look.name;
}

// The file of a module of the process's memory map. A library loaded from a memory
// file (each plug-in is loaded from its sealed copy) is mapped under
// "/memfd:NAME (deleted)", which opens nothing: its image would be read from
// memory, which holds no line table, and its frames would name no source file.
// The loader's name for it ("/proc/self/fd/N") opens the copy whole.
int FindElf(Dwfl_Module* module, void** userData, const char* name, Dwarf_Addr base, char** fileName, Elf** elf) {
  if (name && std::strncmp(name, "/memfd:", 7) == 0) {
    const std::string loaderName = LoaderNameAt(uintptr_t(base));
    const int fd = loaderName.empty() ? -1 : win32::OpenRegularFileRead(loaderName.c_str());
    if (fd >= 0) {
      *fileName = strdup(loaderName.c_str());
      return fd;
    }
  }
  return dwfl_linux_proc_find_elf(module, userData, name, base, fileName, elf);
}

char* gDebugInfoPath = nullptr;
const Dwfl_Callbacks kCallbacks = {
    FindElf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &gDebugInfoPath,
};

// Reports the modules now mapped into the process (again, after a library was
// loaded). Call with gSymbolMutex held.
bool ReportModules(bool add) {
  if (add)
    dwfl_report_begin_add(gDwfl);
  else
    dwfl_report_begin(gDwfl);
  int rc = dwfl_linux_proc_report(gDwfl, getpid());
  dwfl_report_end(gDwfl, nullptr, nullptr);
  return rc == 0;
}

Dwfl_Module* ModuleAt(uintptr_t address) {
  Dwfl_Module* module = dwfl_addrmodule(gDwfl, address);
  if (!module && ReportModules(true)) module = dwfl_addrmodule(gDwfl, address);
  return module;
}

std::string Demangle(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = (status == 0 && plain) ? plain : name;
  free(plain);
  if (result.size() > kSymbolNameMax) result.resize(kSymbolNameMax);
  return result;
}

uintptr_t ContextPc(const ucontext_t* context) {
#if defined(__x86_64__)
  return uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return uintptr_t(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return uintptr_t(context->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

}  // namespace

std::string SYS_LibraryFolder() {
  // As the system maps the file: the name the loader found the library by may be
  // relative, and the working folder has moved since.
  const void* const here = reinterpret_cast<const void*>(&SYS_LibraryFolder);
  Dl_info self;
  if (!dladdr(here, &self) || !self.dli_fname) return std::string();
  std::string library = self.dli_fname;
  if (library.empty() || library[0] != '/') {
    // Read from the process's own list of mappings: the one holding this code.
    library.clear();
    if (FILE* maps = std::fopen("/proc/self/maps", "re")) {
      char* line = nullptr;
      size_t room = 0;
      while (getline(&line, &room, maps) > 0) {
        unsigned long long from = 0, to = 0;
        const char* path = std::strchr(line, '/');
        if (std::sscanf(line, "%llx-%llx", &from, &to) == 2 && uintptr_t(here) >= from && uintptr_t(here) < to &&
            path) {
          library.assign(path, std::strcspn(path, "\n"));
          break;
        }
      }
      std::free(line);
      std::fclose(maps);
    }
  }
  const size_t slash = library.rfind('/');
  return slash == std::string::npos ? std::string() : library.substr(0, slash + 1);
}

int SYS_SpawnServer(std::vector<std::string> words, int keep, int& pid) {
  if (words.empty()) return EINVAL;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // `keep` first (a program started with its standard streams closed holds it at
  // one of their numbers), then no other descriptor this process holds, made with
  // close-on-exec or not: a server's work would read or write what this process
  // then meets again (a file's offset is shared).
  posix_spawn_file_actions_adddup2(&actions, keep, SYS_SERVER_SOCKET);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, SYS_SERVER_SOCKET + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t started = 0;
  const int spawned = posix_spawn(&started, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned == 0) pid = int(started);
  return spawned;
}

bool SYS_SymbolInit() {
  std::lock_guard<std::mutex> guard(gSymbolMutex);
  if (!gDwfl) {
    gDwfl = dwfl_begin(&kCallbacks);
    if (!gDwfl) {
      LOG_Logf("SYS_SymbolInit: the symbol reader did not start (%s)", dwfl_errmsg(-1));
      return false;
    }
  }
  if (!ReportModules(false)) {
    LOG_Logf("SYS_SymbolInit: the modules of the process could not be listed (%s)", dwfl_errmsg(-1));
    dwfl_end(gDwfl);
    gDwfl = nullptr;
    return false;
  }
  gSymbolsReady = true;
  return true;
}

bool SYS_SymbolShutdown() {
  std::lock_guard<std::mutex> guard(gSymbolMutex);
  gSymbolsReady = false;
  if (!gDwfl) return false;
  dwfl_end(gDwfl);
  gDwfl = nullptr;
  return true;
}

void* SYS_FindModule(uintptr_t address) {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(address), &info)) return nullptr;
  return info.dli_fbase;
}

// Kept out of line so that the first frame it reports lies in this function.
__attribute__((noinline)) uint32_t SYS_StackWalk(uintptr_t* addresses, uint32_t max, const ucontext_t* context) {
  if (!gSymbolsReady || !addresses || max == 0) return 0;
  void* raw[kRawFrames];
  int count = backtrace(raw, kRawFrames);
  int first = 0;
  uint32_t stored = 0, walked = 0;
  if (context) {
    // The unwinder passes through the signal frame: the frame after it is the
    // interrupted instruction itself. Without it (a context from elsewhere) only
    // that instruction can be reported.
    uintptr_t pc = ContextPc(context);
    first = count;
    for (int i = 0; i < count; ++i)
      if (reinterpret_cast<uintptr_t>(raw[i]) == pc) {
        first = i + 1;
        break;
      }
    addresses[stored++] = pc;
    ++walked;
  } else {
    // Start at the call inside this function, one frame before our caller's. The
    // frames before it belong to the unwinder (and to a sanitizer's wrapper of it).
    uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    for (int i = 1; i < count; ++i)
      if (reinterpret_cast<uintptr_t>(raw[i]) == caller) {
        first = i - 1;
        break;
      }
  }
  for (int i = first; i < count && walked < max; ++i, ++walked) {
    uintptr_t address = reinterpret_cast<uintptr_t>(raw[i]);
    if (address == 0) continue;  // counts towards max but is not stored
    addresses[stored++] = address - kCallLength;
  }
  return stored;
}

bool SYS_FindSymbol(uintptr_t address, CDatString& name, uint32_t* symbolDisplacement, CDatString& file,
                    uint32_t* line, uint32_t* lineDisplacement) {
  if (!gSymbolsReady) return false;
  std::string symbol;
  uintptr_t symbolStart = 0;
  std::string source = "Unknown";
  uint32_t lineNumber = 0;
  uintptr_t lineStart = address;
  {
    std::lock_guard<std::mutex> guard(gSymbolMutex);
    if (!gDwfl) return false;
    Dwfl_Module* module = ModuleAt(address);
    if (module) {
      GElf_Off offset = 0;
      GElf_Sym sym;
      const char* found = dwfl_module_addrinfo(module, address, &offset, &sym, nullptr, nullptr, nullptr);
      if (found && *found) {
        symbol = Demangle(found);
        symbolStart = address - offset;
      }
      if (Dwfl_Line* l = dwfl_module_getsrc(module, address)) {
        Dwarf_Addr at = 0;
        int number = 0;
        const char* src = dwfl_lineinfo(l, &at, &number, nullptr, nullptr, nullptr);
        // The line table answers with the nearest row at or before the address;
        // a row that starts before the enclosing symbol belongs to other code
        // (the symbol itself has no line information).
        bool insideSymbol = symbol.empty() || uintptr_t(at) >= symbolStart;
        if (src && *src && number > 0 && insideSymbol) {
          source = src;
          lineNumber = uint32_t(number);
          lineStart = uintptr_t(at);
        }
      }
    }
  }
  if (symbol.empty()) {
    // The dynamic symbol table, for code the symbol reader could not open. Only a
    // symbol whose extent holds the address counts, not merely the nearest one.
    Dl_info info;
    ElfW(Sym)* entry = nullptr;
    if (dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&entry), RTLD_DL_SYMENT) &&
        info.dli_sname && entry) {
      uintptr_t start = reinterpret_cast<uintptr_t>(info.dli_saddr);
      if (address >= start && address - start < (entry->st_size ? entry->st_size : 1)) {
        symbol = Demangle(info.dli_sname);
        symbolStart = start;
      }
    }
  }
  if (symbol.empty()) return false;
  name = symbol.c_str();
  if (symbolDisplacement) *symbolDisplacement = uint32_t(address - symbolStart);
  file = source.c_str();
  if (line) *line = lineNumber;
  if (lineDisplacement) *lineDisplacement = lineNumber ? uint32_t(address - lineStart) : 0;
  return true;
}

void SYS_CrashReportFormat(uintptr_t faultAddress, const uintptr_t* frames, uint32_t count, CDatString& report) {
  if (!frames) count = 0;
  report.Setf("Unhandled exception at 0x%08" PRIxPTR "\n\nCall Stack (%u calls):\n", faultAddress, count);
  for (uint32_t i = 0; i < count; ++i) {
    CDatString name, file;
    uint32_t displacement = 0, line = 0, lineDisplacement = 0;
    if (SYS_FindSymbol(frames[i], name, &displacement, file, &line, &lineDisplacement))
      report.Appendf("\t%s + %u bytes (%s(%u) + %u bytes)\n", *name, displacement, STR_FileRoot(*file, false), line,
                     lineDisplacement);
    else
      report.Appendf("\tUnknown: 0x%08" PRIxPTR "\n", frames[i]);
  }
}

uint32_t SYS_CrashReport(const ucontext_t* context, CDatString& report) {
  uintptr_t frames[SYS_CRASH_FRAMES];
  uint32_t count = SYS_StackWalk(frames, SYS_CRASH_FRAMES, context);
  uintptr_t fault = context ? ContextPc(context) : (count ? frames[0] : 0);
  SYS_CrashReportFormat(fault, frames, count, report);
  return count;
}

}  // namespace TRV
