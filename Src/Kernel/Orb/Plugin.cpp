#include "Orb/Plugin.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/Log.h"
#include "Core/OutOfMemory.h"
#include "Core/Str.h"
#include "win32/LibLoaderApi.h"

namespace TRV {

namespace {

// The library handles, in load order.
TDatArray<void*> sPlugins;

// The "*.tpi" files under the native folder `root`, as full native paths: the
// folder's own files by name, then each sub-folder's, depth first in listing order.
// Listed natively, not by DISK_FindFiles, whose paths stop at 259 characters: a
// studio installed deeper would start without its plug-ins and say nothing. Links
// to folders are not entered, and a folder is entered once (device and inode).
std::vector<std::string> PluginFiles(const std::string& root) {
  std::vector<std::string> files;
  std::set<std::pair<dev_t, ino_t>> visited;
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const std::string prefix = folder + (folder.back() == '/' ? "" : "/");
    TDatArray<SDiskNativeEntry> entries;
    if (!DISK_ListNative((prefix + "*").c_str(), entries)) continue;
    for (const SDiskNativeEntry& e : entries)
      if (!(e.flags & DISK_ATTR_FOLDER) && STR_FileWild("*.tpi", *e.name)) files.push_back(prefix + *e.name);
    const size_t firstChild = pending.size();
    for (const SDiskNativeEntry& e : entries) {
      if (!(e.flags & DISK_ATTR_FOLDER) || e.isLink || std::strcmp(*e.name, ".") == 0 ||
          std::strcmp(*e.name, "..") == 0)
        continue;
      if (!visited.insert({e.device, e.inode}).second) continue;
      pending.push_back(prefix + *e.name);
    }
    std::reverse(pending.begin() + std::ptrdiff_t(firstChild), pending.end());
  }
  return files;
}

// The machine this program runs on, as a library's header names it.
#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
#error "the plug-in check knows no library header for this machine"
#endif

// Reads `size` bytes at `offset` of `fd` whole; false on a short read.
bool ReadAt(int fd, uint64_t offset, void* to, size_t size) {
  char* at = static_cast<char*>(to);
  while (size > 0) {
    const ssize_t n = pread(fd, at, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
  return true;
}

// True when `count` records of `entry` bytes from `offset` lie inside `size` bytes.
bool Inside(uint64_t offset, uint64_t count, uint64_t entry, uint64_t size) {
  return offset <= size && (entry == 0 || count <= (size - offset) / entry);
}

std::string Format(const char* format, ...) TRV_PRINTF(1, 2);
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Why the library file open as `fd`, `size` bytes long, cannot be handed to the
// loader; empty when it can. The loader maps the file's segments as they are
// declared: one that reaches past the file's end (a file cut short) is mapped
// anyway, and touching it ends the program with a bus error instead of a refusal.
// So every table and every byte range the header declares is held to the size
// first, reading only what lies inside the file.
std::string LibraryFault(int fd, uint64_t size) {
  Elf64_Ehdr header;
  if (!ReadAt(fd, 0, &header, sizeof header))
    return Format("it is no library: %llu bytes are fewer than a library's header", (unsigned long long)size);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "it is no library: it does not start as one";
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT || header.e_machine != kMachine)
    return "it is a library for another kind of machine";
  if (header.e_type != ET_DYN) return "it is not a shared library";
  if (header.e_ehsize != sizeof(Elf64_Ehdr) || header.e_phentsize != sizeof(Elf64_Phdr))
    return "its header is damaged: the sizes of its tables' entries are not a library's";

  // The segments the loader maps: their table, and each one's bytes in the file.
  // The loader takes the header's count as it stands.
  const uint64_t segments = header.e_phnum;
  if (segments == 0 || segments == PN_XNUM) return "its header is damaged: it has no count of segments to load";
  if (!Inside(header.e_phoff, segments, sizeof(Elf64_Phdr), size))
    return Format("its segment table (%llu segments from byte %llu) lies past its end: the file is cut short",
                  (unsigned long long)segments, (unsigned long long)header.e_phoff);
  std::vector<Elf64_Phdr> segmentTable(segments);
  if (!ReadAt(fd, header.e_phoff, segmentTable.data(), segmentTable.size() * sizeof(Elf64_Phdr)))
    return "its segment table could not be read";
  for (uint64_t i = 0; i < segments; ++i) {
    const Elf64_Phdr& p = segmentTable[i];
    if (p.p_type == PT_LOAD && p.p_filesz > p.p_memsz)
      return Format("its segment %llu is damaged: it holds more bytes of the file than of memory",
                    (unsigned long long)i);
    if (p.p_filesz != 0 && !Inside(p.p_offset, p.p_filesz, 1, size))
      return Format("its segment %llu (bytes %llu to %llu) lies past its end: the file is cut short",
                    (unsigned long long)i, (unsigned long long)p.p_offset,
                    (unsigned long long)(p.p_offset + p.p_filesz));
  }

  // The sections: their table, and each section's bytes, inside the file. A count
  // past what the header can say stands in the first entry.
  uint64_t sections = header.e_shnum;
  if (header.e_shoff != 0) {
    if (header.e_shentsize != sizeof(Elf64_Shdr))
      return "its header is damaged: the size of its sections' entries is not a library's";
    Elf64_Shdr first;
    if (!Inside(header.e_shoff, 1, sizeof first, size) || !ReadAt(fd, header.e_shoff, &first, sizeof first))
      return Format("its section table (from byte %llu) lies past its end: the file is cut short",
                    (unsigned long long)header.e_shoff);
    if (sections == 0) sections = first.sh_size;
    if (!Inside(header.e_shoff, sections, sizeof first, size))
      return Format("its section table (%llu sections from byte %llu) lies past its end: the file is cut short",
                    (unsigned long long)sections, (unsigned long long)header.e_shoff);
    std::vector<Elf64_Shdr> table(sections);
    if (!ReadAt(fd, header.e_shoff, table.data(), table.size() * sizeof(Elf64_Shdr)))
      return "its section table could not be read";
    for (uint64_t i = 0; i < sections; ++i) {
      const Elf64_Shdr& s = table[i];
      if (s.sh_type == SHT_NOBITS || s.sh_type == SHT_NULL || s.sh_size == 0) continue;
      if (!Inside(s.sh_offset, s.sh_size, 1, size))
        return Format("its section %llu (bytes %llu to %llu) lies past its end",
                      (unsigned long long)i, (unsigned long long)s.sh_offset,
                      (unsigned long long)(s.sh_offset + s.sh_size));
    }
  } else if (sections != 0) {
    return "its header is damaged: it counts sections but has no section table";
  }
  return std::string();
}

// The write end of the trial's pipe, in the trial's process.
int sTrialPipe = -1;

// Ends the trial with `code`, first telling the waiting process `said`: a
// plug-in's start-up that ends the program itself tells it nothing.
[[noreturn]] void TrialEnd(const char* said, int code) {
  if (write(sTrialPipe, said, std::strlen(said)) < 0) _exit(4);
  _exit(code);
}

// The trial's end when a plug-in's initialiser throws: where the loader cannot
// pass the exception on, the runtime comes here; where it can, the trial catches
// it. Says what was thrown and ends.
[[noreturn]] void TrialThrew() {
  std::string what = "threw:";
  try {
    if (std::exception_ptr thrown = std::current_exception()) std::rethrow_exception(thrown);
    what += "(nothing said)";
  } catch (const std::bad_alloc&) {
    // Memory short is no fault of the plug-in: the real load meets it and reports it.
    _exit(2);
  } catch (const std::exception& e) {
    what += e.what();
  } catch (...) {
    what += "(not a standard exception)";
  }
  if (write(sTrialPipe, what.data(), what.size()) < 0) _exit(4);
  _exit(3);
}

// Loads the plug-in once in a child process, whose end is all this one learns: a
// plug-in whose initialisers throw (no exception may leave the loader, so the
// process would end), crash or end the program is skipped by name here, where
// nothing of it ran.
// Empty when the trial went through, or ended in a way the real load reports
// itself (the library refused, memory short); else why the plug-in is skipped.
std::string TrialLoad(const char* path) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::string();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return std::string();
  }
  if (pid == 0) {
    // What the plug-in says while it loads is said once, by the real load.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    close(ends[0]);
    sTrialPipe = ends[1];
    std::set_terminate(TrialThrew);
    // The C library says the loader throws nothing, and a compiler that takes it
    // at its word drops this handler: called through a pointer it cannot see
    // through, an initialiser's exception reaches it.
    void* (*volatile load)(const char*, int) = dlopen;
    try {
      if (load(path, RTLD_NOW | RTLD_LOCAL)) TrialEnd("loaded", 0);
      _exit(2);
    } catch (...) {
      TrialThrew();
    }
  }
  close(ends[1]);
  std::string said;
  char block[512];
  for (;;) {
    const ssize_t n = read(ends[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (said.size() < 4096) said.append(block, size_t(n));
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3 && said.rfind("threw:", 0) == 0)
    return "its start-up threw an exception: " + said.substr(6);
  if (WIFSIGNALED(status))
    return Format("it ended the program while it loaded (%s)", strsignal(WTERMSIG(status)));
  // Ended as if all went well, before the load came back: the studio would end
  // at its start, saying nothing. (Other ends are the real load's to report,
  // memory short among them.)
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && said != "loaded")
    return "its start-up ended the program";
  return std::string();
}

}  // namespace

bool PLG_Init(const char* folder) {
  // A full native path, so that the loader does not search its own folders.
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(folder ? folder : ".", native)) {
    LOG_Warnf("PLG_Init: no plug-in was loaded from \"%s\": its path is longer than the %u characters a path may hold",
              folder ? folder : ".", unsigned(DISK_NATIVE_PATH_SIZE - 1));
    return true;
  }
  std::string root = native;
  if (root[0] != '/') {
    char cwd[DISK_NATIVE_PATH_SIZE];
    if (getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
  }
  for (const std::string& file : PluginFiles(root)) {
    const char* path = file.c_str();
    // The loader would wait on a FIFO planted under the plug-in's name.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
      LOG_Logf("PLG_Init: %s is not a file; not loaded", path);
      continue;
    }
    std::string fault;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      fault = std::string("it could not be opened: ") + std::strerror(errno);
    } else {
      struct stat opened;
      fault = fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ? "it is not a file"
                                                                   : LibraryFault(fd, uint64_t(opened.st_size));
      close(fd);
    }
    if (fault.empty()) fault = TrialLoad(path);
    if (!fault.empty()) {
      LOG_Warnf("PLG_Init: the plug-in %s was skipped: %s", path, fault.c_str());
      continue;
    }
    // The plug-in's initialisers run inside the loader, which no exception may
    // leave: memory that runs out there ends the program where it stands.
    char loading[DISK_NATIVE_PATH_SIZE + 32];
    std::snprintf(loading, sizeof loading, "loading the plug-in %s", path);
    void* handle = nullptr;
    {
      CMemNoUnwind noUnwind(loading);
      handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    }
    if (handle) {
      sPlugins.AddItem(handle);
    } else if (win32::LoaderRanOutOfMemory(dlerror())) {
      // Not a plug-in that does not load: the program is short of memory, and
      // going on without the plug-in would show the user something else.
      char where[DISK_NATIVE_PATH_SIZE + 64];
      std::snprintf(where, sizeof where, "PLG_Init: the plug-in %s could not be loaded", path);
      MEM_OutOfMemory(where);
    }
  }
  return true;
}

bool PLG_Shutdown() {
  for (uint32_t i = 0; i < sPlugins.GetCount(); ++i) {
    dlclose(sPlugins[i]);
    sPlugins[i] = nullptr;
  }
  sPlugins.Clear();
  return true;
}

uint32_t PLG_GetPluginCount() { return sPlugins.GetCount(); }

}  // namespace TRV
