#include "Orb/Plugin.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Class.h"
#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/OutOfMemory.h"
#include "Core/Str.h"
#include "Core/Sys.h"
#include "Orb/PluginTrial.h"
#include "win32/LibLoaderApi.h"

namespace TRV {

namespace {

// The library handles, in load order.
TDatArray<void*> sPlugins;
// Handles PLG_Shutdown left loaded: threads born since they loaded still ran.
// Never unloaded (their code and data stay mapped while those threads run).
std::vector<void*> sStillLoaded;
// The threads this process had before it first loaded a plug-in (their ids).
// Any other may be a plug-in's: one its start-up left, one a thread of its
// started later, one its command started; none says whose it is.
std::set<pid_t> sThreadsBeforePlugins;
bool sPluginsLoadedOnce = false;

std::string Format(const char* format, ...) TRV_PRINTF(1, 2);
// The formatted text, as long as it comes (measured first, never cut).
std::string Format(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? size_t(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// The reason a path could not be opened or examined, with the error's name.
std::string OpenFault(int error) {
  const char* name = strerrorname_np(error);
  return Format("it could not be opened: %s (%s)", std::strerror(error), name ? name : "?");
}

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
    if (!DISK_ListNative((prefix + "*").c_str(), entries)) {
      // A folder that is there but cannot be read (no read permission) would leave
      // its plug-ins out without a word; one that is not there holds none.
      if (DIR* open = opendir(folder.c_str())) {
        closedir(open);
      } else if (errno != ENOENT) {
        LOG_Warnf("PLG_Init: the folder %s was not looked in for plug-ins: %s", folder.c_str(),
                  OpenFault(errno).c_str());
      }
      continue;
    }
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

// The machine this program runs on, as a library's header names it, and its
// relocation that copies a symbol's bytes.
#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
constexpr uint32_t kCopyRelocation = R_X86_64_COPY;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
constexpr uint32_t kCopyRelocation = R_AARCH64_COPY;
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

// Why the library file open as `fd`, `size` bytes long, cannot be handed to the
// loader; empty when it can. The loader maps the file's segments as they are
// declared: one that reaches past the file's end (a file cut short) is mapped
// anyway, and touching it ends the program with a bus error instead of a refusal.
// So every table and every byte range the header declares is held to the size
// first, reading only what lies inside the file; and every place the loader
// writes or protects is held to the plug-in's own memory. `span` is set to the
// memory its segments take when loaded.
// The bytes of memory and swap this machine has; 0 when it cannot say.
uint64_t MachineMemory() {
  struct sysinfo machine;
  if (sysinfo(&machine) != 0) return 0;
  const uint64_t unit = machine.mem_unit ? machine.mem_unit : 1;
  return (uint64_t(machine.totalram) + uint64_t(machine.totalswap)) * unit;
}

// Why the file open as `fd`, `size` bytes long, is no library of this machine by
// its header alone; empty when its header is one's. Reads the header only, so that
// a large file that is no library is named without being copied: whatever part
// of a library the loader maps, it maps from the file, so a library larger than
// this machine's memory and swap could not be loaded whole here.
std::string HeaderFault(int fd, uint64_t size, Elf64_Ehdr& header) {
  if (!ReadAt(fd, 0, &header, sizeof header))
    return Format("it is no library: %llu bytes are fewer than a library's header", (unsigned long long)size);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "it is no library: it does not start as one";
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT || header.e_machine != kMachine)
    return "it is a library for another kind of machine";
  if (header.e_type == ET_EXEC) return "it is a program, not a library";
  if (header.e_type != ET_DYN) return "it is not a shared library";
  if (header.e_ehsize != sizeof(Elf64_Ehdr) || header.e_phentsize != sizeof(Elf64_Phdr))
    return "its header is damaged: the sizes of its tables' entries are not a library's";
  const uint64_t has = MachineMemory();
  if (has != 0 && size > has)
    return Format("it is no library: its %llu MiB are more than this machine's memory (%llu MiB) could load",
                  (unsigned long long)(size >> 20), (unsigned long long)(has >> 20));
  return std::string();
}

std::string LibraryFault(int fd, uint64_t size, uint64_t& span) {
  Elf64_Ehdr header;
  if (std::string fault = HeaderFault(fd, size, header); !fault.empty()) return fault;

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

  // The loader reserves the memory from the first loaded segment's page to the
  // last one's end and maps each segment into it: segments out of order or over
  // one another, whose place in memory and in the file disagree within a page, or
  // that wrap the address space, would have it map outside its reservation or
  // fail for no want of memory. Held to these, and to the memory this machine
  // has, a segment the loader cannot map is memory running short.
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  uint64_t start = 0, end = 0;
  bool any = false;
  for (uint64_t i = 0; i < segments; ++i) {
    const Elf64_Phdr& p = segmentTable[i];
    if (p.p_type != PT_LOAD) continue;
    if (p.p_memsz > UINT64_MAX - p.p_vaddr)
      return Format("its segment %llu is damaged: it runs past the end of memory", (unsigned long long)i);
    if ((p.p_vaddr - p.p_offset) % page != 0)
      return Format("its segment %llu is damaged: its place in memory and in the file disagree",
                    (unsigned long long)i);
    if (any && p.p_vaddr < end)
      return Format("its segment %llu is damaged: it lies before the end of the segment ahead of it",
                    (unsigned long long)i);
    if (!any) start = p.p_vaddr - p.p_vaddr % page;
    end = p.p_vaddr + p.p_memsz;
    any = true;
  }
  if (!any) return "its header is damaged: it has no segment to load";
  span = end - start;

  // Where the loader writes, protects or reads: inside the plug-in's own memory.
  // Its trial cannot show a write or a protection that lands on memory of the
  // program's (a damaged table makes the loader change bytes or pages elsewhere,
  // which the trial, ending at once, never touches again), so those are held to
  // the plug-in's span here.
  const uint64_t spanEnd = end > UINT64_MAX - (page - 1) ? UINT64_MAX : (end + page - 1) / page * page;
  auto inSpan = [&](uint64_t at, uint64_t length) {
    return at >= start && at <= spanEnd && length <= spanEnd - at;
  };
  // The file offset of `length` bytes at `at` in memory, read from the file by a
  // loaded segment; false when they are not all there.
  auto inFile = [&](uint64_t at, uint64_t length, uint64_t& offset) {
    for (const Elf64_Phdr& load : segmentTable) {
      if (load.p_type != PT_LOAD || at < load.p_vaddr) continue;
      const uint64_t into = at - load.p_vaddr;
      if (into <= load.p_filesz && length <= load.p_filesz - into) {
        offset = load.p_offset + into;
        return true;
      }
    }
    return false;
  };
  // The thread-local segment is the image each thread's copy starts from: the
  // loader reads its file part from the plug-in's memory and fills the rest of
  // each copy with zeros, in memory of its own, so only the file part is held to
  // the span.
  const Elf64_Phdr* dynamic = nullptr;
  uint64_t threadLocal = 0;  // bytes of each thread's copy of the thread-local data
  for (uint64_t i = 0; i < segments; ++i) {
    const Elf64_Phdr& p = segmentTable[i];
    if (p.p_type != PT_DYNAMIC && p.p_type != PT_GNU_RELRO && p.p_type != PT_TLS) continue;
    if (!inSpan(p.p_vaddr, p.p_type == PT_TLS ? p.p_filesz : p.p_memsz))
      return Format("its segment %llu is damaged: it lies outside the memory its loaded segments take",
                    (unsigned long long)i);
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
    if (p.p_type == PT_TLS) threadLocal = p.p_memsz;
  }
  uint64_t startUp = 0, startUpBytes = 0;  // the start-up list the loader runs: its place and length
  if (dynamic) {
    std::vector<Elf64_Dyn> entries(dynamic->p_filesz / sizeof(Elf64_Dyn));
    if (!ReadAt(fd, dynamic->p_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn)))
      return "its dynamic section could not be read";
    auto entry = [&](int64_t tag) -> const Elf64_Dyn* {
      const Elf64_Dyn* found = nullptr;
      for (const Elf64_Dyn& e : entries) {
        if (e.d_tag == DT_NULL) break;
        if (e.d_tag == tag) found = &e;
      }
      return found;
    };
    // The start-up and end the loader runs: each list with its size, inside the
    // plug-in. A damaged entry would load the plug-in without running its start-up
    // (it would add nothing, and say nothing), or run what is not code.
    const struct {
      int64_t at, size;
      const char* what;
    } kArrays[] = {{DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "start-up"}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "end"},
                   {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "start-up"}};
    for (const auto& array : kArrays) {
      const Elf64_Dyn* at = entry(array.at);
      const Elf64_Dyn* length = entry(array.size);
      if (!at && !length) continue;
      if (!at || !length || length->d_un.d_val % sizeof(Elf64_Addr) != 0 || !inSpan(at->d_un.d_ptr, length->d_un.d_val))
        return Format("its dynamic section is damaged: the list of what it runs at its %s is not whole",
                      array.what);
      // A linker writes no list it has nothing for: one declared empty is a list
      // whose length was lost, and the start-up it held would not run.
      if (array.at == DT_INIT_ARRAY && length->d_un.d_val == 0)
        return "its dynamic section is damaged: its start-up list is declared empty";
    }
    // A program that can be placed anywhere is built as a library is, and says so
    // here: the loader refuses it, and its relocations copy a program's data.
    if (const Elf64_Dyn* flags = entry(DT_FLAGS_1); flags && (flags->d_un.d_val & DF_1_PIE))
      return "it is a program, not a library";
    // The loader reads the dynamic section to its first end: a start-up entry past
    // it (the end written over one) is one the loader never sees. Linkers leave
    // only ends after the first.
    bool ended = false;
    for (const Elf64_Dyn& e : entries) {
      ended = ended || e.d_tag == DT_NULL;
      if (ended && (e.d_tag == DT_INIT_ARRAY || e.d_tag == DT_INIT_ARRAYSZ || e.d_tag == DT_INIT))
        return "its dynamic section is damaged: its start-up list lies past an early end of the section";
    }
    if (const Elf64_Dyn* at = entry(DT_INIT_ARRAY)) {
      startUp = at->d_un.d_ptr;
      startUpBytes = entry(DT_INIT_ARRAYSZ)->d_un.d_val;
    }
    // Without a section table to say where the start-up list ends, the relocations
    // say it: the linkers put the end list right after the start-up list, and an
    // entry between the two that is filled in as the plug-in loads is one more
    // function to run, left out of the declared length.
    uint64_t unlistedFrom = 0, unlistedTo = 0;
    if (const Elf64_Dyn* end = entry(DT_FINI_ARRAY); end && startUp && header.e_shoff == 0 &&
                                                     end->d_un.d_ptr > startUp + startUpBytes) {
      unlistedFrom = startUp + startUpBytes;
      unlistedTo = end->d_un.d_ptr;
    }
    auto unlisted = [&](uint64_t at) { return at >= unlistedFrom && at < unlistedTo; };
    const char* const kUnlisted =
        "its start-up list is cut short: an entry after its declared end is filled in as it loads";
    // The tables the loader reads symbols, names and versions from: inside the
    // plug-in (one that points elsewhere has the loader read whatever memory
    // lies there, which the trial, in a process of its own, does not share).
    for (const int64_t tag : {int64_t(DT_SYMTAB), int64_t(DT_STRTAB), int64_t(DT_HASH), int64_t(DT_GNU_HASH),
                              int64_t(DT_VERSYM), int64_t(DT_VERNEED), int64_t(DT_VERDEF)})
      if (const Elf64_Dyn* table = entry(tag); table && !inSpan(table->d_un.d_ptr, 1))
        return "its dynamic section is damaged: a table of its symbols lies outside the plug-in";
    // The system's own lookup of a code address (dladdr, which names who registered
    // a command) reads the names' length without looking: linkers always write it.
    if (const Elf64_Dyn* names = entry(DT_STRTAB)) {
      const Elf64_Dyn* length = entry(DT_STRSZ);
      if (!length || !inSpan(names->d_un.d_ptr, length->d_un.d_val))
        return "its dynamic section is damaged: the length of its table of names is missing or too long";
    }
    // The relocations: each table whole in the file, and every place one writes
    // inside the plug-in.
    const struct {
      int64_t at, size;
      bool relative;  // packed relative relocations (addresses and bitmaps)
    } kTables[] = {{DT_RELA, DT_RELASZ, false}, {DT_JMPREL, DT_PLTRELSZ, false}, {DT_RELR, DT_RELRSZ, true}};
    for (const auto& table : kTables) {
      const Elf64_Dyn* at = entry(table.at);
      const Elf64_Dyn* length = entry(table.size);
      if (!at && !length) continue;
      const uint64_t unit = table.relative ? sizeof(Elf64_Addr) : sizeof(Elf64_Rela);
      uint64_t offset = 0;
      if (!at || !length || length->d_un.d_val % unit != 0 || !inFile(at->d_un.d_ptr, length->d_un.d_val, offset))
        return "its dynamic section is damaged: a table of its relocations is not whole";
      std::vector<uint64_t> words(length->d_un.d_val / sizeof(uint64_t));
      if (!ReadAt(fd, offset, words.data(), words.size() * sizeof(uint64_t)))
        return "its relocations could not be read";
      const char* const kOutside = "its relocations are damaged: one writes outside the plug-in";
      if (table.relative) {
        uint64_t where = 0;
        for (uint64_t word : words) {
          if ((word & 1) == 0) {
            where = word;
            if (!inSpan(where, sizeof(Elf64_Addr))) return kOutside;
            if (unlisted(where)) return kUnlisted;
            where += sizeof(Elf64_Addr);
            continue;
          }
          if (where > UINT64_MAX - 63 * sizeof(Elf64_Addr)) return kOutside;
          for (uint64_t bit = 0; (word >>= 1) != 0; ++bit)
            if (word & 1) {
              if (!inSpan(where + bit * sizeof(Elf64_Addr), sizeof(Elf64_Addr))) return kOutside;
              if (unlisted(where + bit * sizeof(Elf64_Addr))) return kUnlisted;
            }
          where += 63 * sizeof(Elf64_Addr);
        }
        continue;
      }
      for (size_t w = 0; w + 3 <= words.size(); w += 3) {
        Elf64_Rela rela;
        std::memcpy(&rela, &words[w], sizeof rela);
        // A copy relocation writes as many bytes as its symbol says: a program's,
        // never a library's.
        if (ELF64_R_TYPE(rela.r_info) == kCopyRelocation)
          return "its relocations are damaged: one copies a program's data";
        if (!inSpan(rela.r_offset, sizeof(Elf64_Addr))) return kOutside;
        if (unlisted(rela.r_offset)) return kUnlisted;
      }
    }
  }
  if (const uint64_t has = MachineMemory(); has != 0) {
    if (end - start > has)
      return Format("it asks for %llu MiB of memory to load, more than this machine has (%llu MiB)",
                    (unsigned long long)((end - start) >> 20), (unsigned long long)(has >> 20));
    if (threadLocal > has)
      return Format("it asks for %llu MiB of thread-local memory, more than this machine has (%llu MiB)",
                    (unsigned long long)(threadLocal >> 20), (unsigned long long)(has >> 20));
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
    // The start-up list the linker wrote, as the sections hold it, against the one
    // the loader runs: the loader runs what the dynamic section declares and
    // cannot tell that a list was cut short, or was never named at all.
    uint64_t listed = 0;
    for (uint64_t i = 0; i < sections; ++i) {
      const Elf64_Shdr& s = table[i];
      if (s.sh_type != SHT_INIT_ARRAY || !(s.sh_flags & SHF_ALLOC) || s.sh_size == 0) continue;
      if (startUpBytes == 0)
        return Format("its dynamic section is damaged: it does not name its start-up list (section %llu)",
                      (unsigned long long)i);
      if (s.sh_addr < startUp || s.sh_addr - startUp > startUpBytes ||
          s.sh_size > startUpBytes - (s.sh_addr - startUp) || s.sh_size > startUpBytes - listed) {
        // A list whose declared start was moved leaves out an entry at one end of
        // the section and runs, in its place, whatever word lies beside the other.
        if (s.sh_addr != startUp + listed)
          return Format("its start-up list is misplaced: its dynamic section declares it at %#llx, its section %llu "
                        "lies at %#llx",
                        (unsigned long long)startUp, (unsigned long long)i, (unsigned long long)s.sh_addr);
        return Format("its start-up list is cut short: its dynamic section declares %llu of the %llu entries its "
                      "section %llu holds",
                      (unsigned long long)(startUpBytes / sizeof(Elf64_Addr)),
                      (unsigned long long)((listed + s.sh_size) / sizeof(Elf64_Addr)), (unsigned long long)i);
      }
      listed += s.sh_size;
    }
    if (listed != 0 && listed != startUpBytes)
      return Format("its start-up list is damaged: its dynamic section declares %llu entries, its sections hold %llu",
                    (unsigned long long)(startUpBytes / sizeof(Elf64_Addr)),
                    (unsigned long long)(listed / sizeof(Elf64_Addr)));
  } else if (sections != 0) {
    return "its header is damaged: it counts sections but has no section table";
  }
  return std::string();
}

// The loader's words without the name it was given ("NAME: why").
std::string LoaderWords(const std::string& said, const std::string& loadName) {
  if (said.compare(0, loadName.size() + 2, loadName + ": ") == 0) return said.substr(loadName.size() + 2);
  return said;
}

// The longest a plug-in's trial (its start-up and its end) may take, in seconds:
// TRV_PLUGIN_TRIAL_SECONDS where set to a positive number, else 20.
double TrialSeconds() {
  if (const char* set = std::getenv("TRV_PLUGIN_TRIAL_SECONDS")) {
    char* end = nullptr;
    const double seconds = std::strtod(set, &end);
    if (end != set && *end == 0 && seconds > 0 && seconds <= 86400) return seconds;
  }
  return 20.0;
}

// True when this process could not take `span` bytes more of memory now: a
// loader's refusal in the words of memory is then the program's shortage, not the
// plug-in's fault (the loader says the same words when it cannot protect or map
// a range a damaged table names).
bool ShortOfMemoryFor(uint64_t span) {
  if (span == 0 || span > uint64_t(SIZE_MAX)) return false;
  void* room = mmap(nullptr, size_t(span), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return errno == ENOMEM;
  munmap(room, size_t(span));
  return false;
}

// The trial program's path, beside the file this library was loaded from; empty
// when that file is not known.
const std::string& TrialProgram() {
  static const std::string program = [] {
    const std::string folder = SYS_LibraryFolder();
    return folder.empty() ? std::string() : folder + PLG_TRIAL_PROGRAM;
  }();
  return program;
}

// Reads what is there on `fd` into `into`, up to `most` bytes kept (the rest is
// read and dropped, so that a writer never waits on a full pipe); false at its
// end or on an error.
bool ReadSome(int fd, std::string& into, size_t most) {
  char block[512];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 && errno == EAGAIN;
    if (into.size() < most) into.append(block, std::min(size_t(n), most - into.size()));
  }
}

// The words the system's loader said on the trial's standard error where it
// gave up on a library by asserting, without the words around them; empty when
// it said none.
std::string LoaderAssertion(const std::string& errors) {
  static const char kMark[] = "Inconsistency detected by ld.so: ";
  const size_t at = errors.find(kMark);
  if (at == std::string::npos) return std::string();
  const size_t from = at + sizeof kMark - 1;
  std::string words = errors.substr(from, errors.find('\n', from) - from);
  while (!words.empty() && (words.back() == '\r' || words.back() == ' ')) words.pop_back();
  return words;
}

// The trial server: a process of the trial program, started afresh on the first
// trial and serving every later one (a fresh program costs far more to start
// than a fork of one), and this process's end of the socket to it.
struct STrialServer {
  pid_t pid = 0;
  int socket = -1;
};
STrialServer sServer;

// Lets the trial server go (it ends as its socket closes).
void StopTrialServer() {
  if (sServer.socket >= 0) close(sServer.socket);
  if (sServer.pid > 0) {
    kill(sServer.pid, SIGKILL);
    while (waitpid(sServer.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  sServer = STrialServer();
}

// The trial server's descriptor of its end of the socket.
constexpr int kTrialSocket = SYS_SERVER_SOCKET;

// Starts the trial server unless it runs; empty when it runs, else why not. Its
// socket at kTrialSocket, its output and errors to nowhere (each trial has its
// own), every signal at its default and none blocked, whatever this process (or a
// plug-in in it) set; named and versioned as this program, with its command line,
// which a plug-in's start-up may read. The spawn runs no fork handler.
std::string StartTrialServer() {
  if (sServer.socket >= 0) return std::string();
  const std::string& program = TrialProgram();
  if (program.empty()) return "the folder of the library's own file is not known";
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::strerror(errno);
  ILibApp* app = LIB_GetApp();
  std::vector<std::string> words{program, std::to_string(kTrialSocket), app->AppGetName(false), app->AppGetName(true),
                                 Format("%g", double(app->AppGetVersion()))};
  for (uint32_t i = 0; i < app->AppArgc(); ++i)
    if (const char* arg = app->AppArgv(i)) words.push_back(arg);
  int pid = 0;
  const int spawned = SYS_SpawnServer(std::move(words), ends[1], pid);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return Format("the trial program %s could not be started: %s", program.c_str(), std::strerror(spawned));
  }
  sServer.pid = pid;
  sServer.socket = ends[0];
  return std::string();
}

// Reads one answer of the trial server's; false when it is gone.
bool TrialAnswer(int32_t& kind, int32_t& value) {
  int32_t answer[2];
  for (;;) {
    const ssize_t n = recv(sServer.socket, answer, sizeof answer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != ssize_t(sizeof answer)) return false;
    kind = answer[0];
    value = answer[1];
    return true;
  }
}

// Asks the trial server for a trial of the sealed copy `copy`, telling on
// `report` and saying its errors on `errors`, in this process's working folder
// and environment; its process id in `pid`, or why it could not be started. A
// server that is gone is started again once.
std::string StartTrial(int copy, int report, int errors, pid_t& pid) {
  std::string request;
  char folder[DISK_NATIVE_PATH_SIZE];
  request += getcwd(folder, sizeof folder) ? folder : "";
  request += '\0';
  std::string environment;
  for (char** e = environ; e && *e; ++e) (environment += *e) += '\0';
  if (request.size() + environment.size() < PLG_TRIAL_REQUEST_MOST) request += environment;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string fault = StartTrialServer();
    if (!fault.empty()) return fault;
    iovec part = {request.data(), request.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr message = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(3 * sizeof(int));
    const int fds[3] = {copy, report, errors};
    std::memcpy(CMSG_DATA(header), fds, sizeof fds);
    ssize_t sent;
    while ((sent = sendmsg(sServer.socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    int32_t kind = 0, value = 0;
    if (sent == ssize_t(request.size()) && TrialAnswer(kind, value)) {
      if (kind == PLG_TRIAL_ANSWER_PROCESS) {
        pid = pid_t(value);
        return std::string();
      }
      return std::string("the trial program could not start it: ") + std::strerror(value);
    }
    StopTrialServer();
  }
  return "the trial program ended while it was asked";
}

// Loads the plug-in `loadName` (the sealed copy open as `copy`) once in a trial,
// a process the trial program forks of itself (started afresh, it never loaded a
// plug-in: nothing an earlier plug-in installed in this process reaches the
// trial, and no code of one runs there), and takes it through its end there: a
// plug-in whose initialisers throw (no exception may leave the loader, so the
// process would end), crash, hang or end the program, that the loader refuses or
// gives up on, or that dies as it is unloaded, is skipped by name here, where
// nothing of it ran. Empty when the trial went through, or when memory ran short
// in it (the real load reports that); else why the plug-in is skipped. `span` is
// the memory the plug-in's segments take.
std::string TrialLoad(const std::string& loadName, int copy, uint64_t span) {
  int report[2], errors[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::string("it could not be tried: ") + std::strerror(errno);
  if (pipe2(errors, O_CLOEXEC) != 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return std::string("it could not be tried: ") + std::strerror(error);
  }
  pid_t pid = 0;
  const std::string fault = StartTrial(copy, report[1], errors[1], pid);
  close(report[1]);
  close(errors[1]);
  if (!fault.empty()) {
    close(report[0]);
    close(errors[0]);
    return "it could not be tried: " + fault;
  }
  // The trial's end is the server's answer, watched beside the pipes: a process
  // the plug-in started while it loaded (a helper that outlives its start-up)
  // holds them open, and the trial would otherwise be waited for to the bound and
  // skipped as too slow.
  for (int fd : {report[0], errors[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const double limit = TrialSeconds();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double deadline = double(now.tv_sec) + double(now.tv_nsec) / 1e9 + limit;
  std::string said, complaints;
  bool late = false, reportOpen = true, errorsOpen = true, answered = false;
  int32_t kind = 0, value = 0;
  for (;;) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double left = deadline - (double(now.tv_sec) + double(now.tv_nsec) / 1e9);
    if (left <= 0) {
      late = true;
      break;
    }
    pollfd wait[3] = {{sServer.socket, POLLIN, 0}, {reportOpen ? report[0] : -1, POLLIN, 0},
                      {errorsOpen ? errors[0] : -1, POLLIN, 0}};
    const int ready = poll(wait, 3, int(left * 1000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    if (ready < 0) break;
    if (wait[0].revents) {
      // Ended: all it said is in the pipes.
      answered = TrialAnswer(kind, value) && kind == PLG_TRIAL_ANSWER_ENDED;
      ReadSome(report[0], said, 4096);
      ReadSome(errors[0], complaints, 4096);
      break;
    }
    if (wait[1].revents) reportOpen = ReadSome(report[0], said, 4096);
    if (wait[2].revents) errorsOpen = ReadSome(errors[0], complaints, 4096);
  }
  close(report[0]);
  close(errors[0]);
  if (late) {
    // Not yet waited for by the server, so its id is still the trial's.
    kill(pid, SIGKILL);
    answered = TrialAnswer(kind, value) && kind == PLG_TRIAL_ANSWER_ENDED;
  }
  if (!answered) {
    StopTrialServer();
    if (!late) return "it could not be tried: the trial program ended while it was tried";
  }
  const int status = value;
  const bool loaded = said.rfind(PLG_TRIAL_LOADED, 0) == 0;
  if (late)
    return loaded ? Format("it did not unload within %g seconds", limit)
                  : Format("its start-up did not end within %g seconds", limit);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && said == PLG_TRIAL_LOADED PLG_TRIAL_ENDED) return std::string();
  const size_t refused = sizeof PLG_TRIAL_REFUSED - 1, threw = sizeof PLG_TRIAL_THREW - 1,
               error = sizeof PLG_TRIAL_ERROR - 1;
  if (said.rfind(PLG_TRIAL_REFUSED, 0) == 0) {
    const std::string words = LoaderWords(said.substr(refused), loadName);
    if (win32::LoaderRanOutOfMemory(words.c_str()) && ShortOfMemoryFor(span)) return std::string();
    return "the loader refused it: " + words;
  }
  if (said == PLG_TRIAL_MEMORY) return std::string();
  if (said.rfind(PLG_TRIAL_THREW, 0) == 0) return "its start-up threw an exception: " + said.substr(threw);
  if (said.rfind(PLG_TRIAL_ERROR, 0) == 0) return "its start-up reported a fatal error: " + said.substr(error);
  if (said == PLG_TRIAL_EXITED) return "its start-up ended the program";
  if (said == PLG_TRIAL_LOADED PLG_TRIAL_EXITED) return "its end ended the program";
  // The loader gave up on the library in the middle of its work (an assertion of
  // its own, said on standard error, ends the process).
  const std::string assertion = LoaderAssertion(complaints);
  if (!assertion.empty())
    return Format(loaded ? "the loader gave up on it as it was unloaded: %s" : "the loader gave up on it: %s",
                  LoaderWords(assertion, loadName).c_str());
  if (WIFSIGNALED(status))
    return Format(loaded ? "it ended the program when it was unloaded (%s)" : "it ended the program while it loaded (%s)",
                  strsignal(WTERMSIG(status)));
  return Format(loaded ? "it ended the program when it was unloaded (exit code %d)"
                       : "it ended the program while it loaded (exit code %d)",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// A sealed copy of a plug-in's bytes, which the checks, the trial and the load all
// read: a file renamed over the plug-in, or written over in place, after it was
// checked never reaches the loader.
struct SPluginCopy {
  dev_t device = 0;       // the file copied: its device, inode, size and times
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {};
  timespec changed = {};
  int fd = -1;            // the sealed copy, held while its library may be loaded
  std::string loadName;   // the name the loader opens it by
  std::string path;       // the plug-in file's full native path
};

// The copies whose libraries were loaded, so that a file loaded again is the same
// library (the loader counts it) and a copy's name is never given to another while
// its library lives.
std::vector<SPluginCopy> sCopies;

bool SameFile(const SPluginCopy& copy, const struct stat& st) {
  return copy.device == st.st_dev && copy.inode == st.st_ino && copy.size == st.st_size &&
         copy.modified.tv_sec == st.st_mtim.tv_sec && copy.modified.tv_nsec == st.st_mtim.tv_nsec &&
         copy.changed.tv_sec == st.st_ctim.tv_sec && copy.changed.tv_nsec == st.st_ctim.tv_nsec;
}

// Copies the `size` bytes of `from` into a new sealed memory file; the copy's
// descriptor in `copy`, or why it could not be made.
std::string SealedCopy(int from, uint64_t size, const char* path, int& copy) {
  copy = -1;
  const char* base = std::strrchr(path, '/');
  // The memory file is named as the plug-in file, which is the name a list of the
  // process's modules gives it (SYS_ModuleShortName); at most 249 bytes: a file's
  // own name may be longer (255), and a name the system refuses would refuse the copy.
  const std::string name = std::string(base ? base + 1 : path).substr(0, 249);
  // A system that makes memory files unexecutable by default makes them so
  // only when asked (older ones know no such flag).
  constexpr unsigned kExecutable = 0x10u;
  int fd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | kExecutable);
  if (fd < 0 && errno == EINVAL) fd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::string("it could not be copied for loading: ") + std::strerror(errno);
  std::vector<char> block(size_t(1) << 16);
  uint64_t done = 0;
  while (done < size) {
    const size_t want = size_t(std::min<uint64_t>(block.size(), size - done));
    const ssize_t n = pread(from, block.data(), want, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : 0;
      close(fd);
      return error ? std::string("it could not be read: ") + std::strerror(error)
                   : std::string("it was cut short while it was read");
    }
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = write(fd, block.data() + put, size_t(n - put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int error = w < 0 ? errno : ENOSPC;
        close(fd);
        return std::string("it could not be copied for loading: ") + std::strerror(error);
      }
      put += w;
    }
    done += uint64_t(n);
    // The tests' window for a writer to change the file while it is copied.
    if (done == uint64_t(n))
      if (const char* pause = std::getenv("TRV_TEST_PLUGIN_COPY_PAUSE_MS")) usleep(useconds_t(std::atoi(pause)) * 1000);
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    const int error = errno;
    close(fd);
    return std::string("its copy could not be sealed: ") + std::strerror(error);
  }
  copy = fd;
  return std::string();
}

// The ids of the threads of this process.
std::set<pid_t> Threads() {
  std::set<pid_t> threads;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(tasks))
      if (e->d_name[0] != '.') threads.insert(pid_t(std::atoi(e->d_name)));
    closedir(tasks);
  }
  return threads;
}

// How many times a file that changes while it is copied is copied again before it
// is named: a plug-in being installed settles within a copy or two.
constexpr int kCopyAttempts = 3;

// Copies the plug-in file open as `fd`, whose state `st` was read before, into
// `copy`: again when the file changed while it was copied (size, times or
// identity), so that the copy is one version of it. Empty, or why no copy was made.
std::string CopyOneVersion(int fd, struct stat& st, const char* path, SPluginCopy& copy) {
  for (int attempt = 1;; ++attempt) {
    copy.device = st.st_dev;
    copy.inode = st.st_ino;
    copy.size = st.st_size;
    copy.modified = st.st_mtim;
    copy.changed = st.st_ctim;
    copy.path = path;
    std::string fault = SealedCopy(fd, uint64_t(st.st_size), path, copy.fd);
    struct stat after;
    if (fstat(fd, &after) != 0) {
      const int error = errno;
      if (copy.fd >= 0) close(copy.fd);
      copy.fd = -1;
      return std::string("it could not be read: ") + std::strerror(error);
    }
    if (SameFile(copy, after)) return fault;
    if (copy.fd >= 0) close(copy.fd);
    copy.fd = -1;
    if (attempt == kCopyAttempts)
      return Format("it changed while it was copied, %d times: it is being written", kCopyAttempts);
    st = after;
  }
}

// Each class with its count of commands: what was registered before a plug-in loads.
std::map<RClass*, uint32_t> Registrations() {
  std::map<RClass*, uint32_t> counts;
  for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i)
    if (RClass* c = RClass::StaticGetClassIndexed(i)) counts[c] = c->GetCommandCount();
  return counts;
}

// Who registered the command whose code is `function`: the plug-in whose copy holds
// it (`loading` is being loaded), else the program's file that does.
std::string CodeOwner(void* function, const SPluginCopy& loading) {
  Dl_info info;
  if (!dladdr(function, &info) || !info.dli_fname) return "the program";
  if (loading.loadName == info.dli_fname) return "the plug-in " + loading.path + " itself";
  for (const SPluginCopy& copy : sCopies)
    if (copy.loadName == info.dli_fname) return "the plug-in " + copy.path;
  return std::string("the program (") + info.dli_fname + ")";
}

// Says what the plug-in at `path` registered as it started, against `before`: a
// command name its class already had (the first one is the one found, so the new
// one is never run) is named with who keeps it; a start-up that registered no
// class and no command is said so.
void SayWhatItRegistered(const SPluginCopy& loading, const std::map<RClass*, uint32_t>& before) {
  bool any = false;
  for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i) {
    RClass* c = RClass::StaticGetClassIndexed(i);
    if (!c) continue;
    const auto had = before.find(c);
    any = any || had == before.end();
    const uint32_t first = had == before.end() ? 0 : std::min(had->second, c->GetCommandCount());
    for (uint32_t k = first; k < c->GetCommandCount(); ++k) {
      any = true;
      const RClass::SRefCmd* added = c->GetCommandIndexed(k);
      for (uint32_t j = 0; j < k; ++j) {
        const RClass::SRefCmd* kept = c->GetCommandIndexed(j);
        if (kept->nameHash != added->nameHash || strcasecmp(*kept->name, *added->name) != 0) continue;
        LOG_Warnf("PLG_Init: the plug-in %s registers the command %s of %s a second time: the first, of %s, is kept",
                  loading.path.c_str(), *added->name, c->GetName(), CodeOwner(kept->function, loading).c_str());
        break;
      }
    }
  }
  if (!any) LOG_Logf("PLG_Init: the plug-in %s registered nothing as it started: no class and no command",
                     loading.path.c_str());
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
    // Looked at before it is opened: the loader would wait on a FIFO planted under
    // the plug-in's name, and a device is not opened at all.
    struct stat st;
    std::string fault;
    int fd = -1;
    if (stat(path, &st) != 0) {
      fault = OpenFault(errno);
    } else if (!S_ISREG(st.st_mode)) {
      fault = "it is not a file";
    } else if ((fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      fault = OpenFault(errno);
    } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      fault = "it is not a file";
    }
    // The same file loaded before: its checked copy is loaded again, and the loader
    // counts it as the same library.
    const SPluginCopy* again = nullptr;
    for (const SPluginCopy& copy : sCopies)
      if (fault.empty() && SameFile(copy, st)) again = &copy;
    SPluginCopy copy;
    uint64_t span = 0;
    if (fault.empty() && !again) {
      // Its header first: a file that is no library (a stray file of any size
      // under the name) is named without being copied.
      Elf64_Ehdr header;
      fault = HeaderFault(fd, uint64_t(st.st_size), header);
      if (fault.empty()) fault = CopyOneVersion(fd, st, path, copy);
      if (fault.empty()) {
        copy.loadName = Format("/proc/self/fd/%d", copy.fd);
        fault = LibraryFault(copy.fd, uint64_t(st.st_size), span);
      }
      if (fault.empty()) fault = TrialLoad(copy.loadName, copy.fd, span);
    }
    if (fd >= 0) close(fd);
    if (!fault.empty()) {
      if (copy.fd >= 0) close(copy.fd);
      LOG_Warnf("PLG_Init: the plug-in %s was skipped: %s", path, fault.c_str());
      continue;
    }
    const std::string loadName = again ? again->loadName : copy.loadName;
    // The plug-in's initialisers run inside the loader, which no exception may
    // leave: memory that runs out there ends the program where it stands.
    char loading[DISK_NATIVE_PATH_SIZE + 32];
    std::snprintf(loading, sizeof loading, "loading the plug-in %s", path);
    void* handle = nullptr;
    if (!sPluginsLoadedOnce) {
      sThreadsBeforePlugins = Threads();
      sPluginsLoadedOnce = true;
    }
    const std::map<RClass*, uint32_t> registered = Registrations();
    {
      CMemNoUnwind noUnwind(loading);
      handle = dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle) {
      sPlugins.AddItem(handle);
      LOG_Logf("PLG_Init: the plug-in %s was loaded", path);
      if (!again) {
        SayWhatItRegistered(copy, registered);
        sCopies.push_back(copy);
      }
      continue;
    }
    const char* refusal = dlerror();
    const std::string words = LoaderWords(refusal ? refusal : "(nothing said)", loadName);
    if (win32::LoaderRanOutOfMemory(words.c_str())) {
      // Not a plug-in that does not load: the program is short of memory, and
      // going on without the plug-in would show the user something else.
      char where[DISK_NATIVE_PATH_SIZE + 64];
      std::snprintf(where, sizeof where, "PLG_Init: the plug-in %s could not be loaded", path);
      MEM_OutOfMemory(where);
    }
    if (copy.fd >= 0) close(copy.fd);
    LOG_Warnf("PLG_Init: the plug-in %s was skipped: the loader refused it: %s", path, words.c_str());
  }
  return true;
}

bool PLG_Shutdown() {
  // A thread a plug-in started that still runs would run on in unmapped code, or
  // reach data that the plug-ins' ends free: while any thread born since the
  // first plug-in loaded runs (it may be a plug-in's), no plug-in is unloaded
  // (one may use another's code), and their ends do not run.
  std::set<pid_t> running;
  for (pid_t thread : Threads())
    if (!sThreadsBeforePlugins.count(thread) && thread != gettid()) running.insert(thread);
  if (!running.empty() && sPlugins.GetCount() > 0)
    LOG_Logf("PLG_Shutdown: %u plug-ins stay loaded: %zu threads started since they loaded still run",
             unsigned(sPlugins.GetCount()), running.size());
  for (uint32_t i = 0; i < sPlugins.GetCount(); ++i) {
    if (running.empty())
      dlclose(sPlugins[i]);
    else
      sStillLoaded.push_back(sPlugins[i]);
    sPlugins[i] = nullptr;
  }
  sPlugins.Clear();
  // A copy whose library is gone is let go; one the loader keeps (a library that
  // cannot be unloaded) is held, so that its name never opens another file.
  std::vector<SPluginCopy> kept;
  for (SPluginCopy& copy : sCopies) {
    if (void* still = dlopen(copy.loadName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
      dlclose(still);
      kept.push_back(copy);
    } else {
      close(copy.fd);
    }
  }
  sCopies = std::move(kept);
  return true;
}

uint32_t PLG_GetPluginCount() { return sPlugins.GetCount(); }

uint32_t PLG_GetStillLoadedCount() { return uint32_t(sStillLoaded.size()); }

}  // namespace TRV
