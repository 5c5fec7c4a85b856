// The allocation monitor. In an ELF process (every process here) the import slot
// of a function is its global offset table slot: the monitor points the slots of
// malloc, calloc, realloc and free of every loaded module at hooks that count the
// bytes asked for, and puts them back at shutdown. A module that is a PE image
// (only ever an image handed in by a test) keeps the 32-bit path: its
// KERNEL32.DLL slots are found and recorded, but a 32-bit slot cannot hold the
// address of a hook in this 64-bit process, so they are left as they are.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/PeImage.h"
#include "Core/Sys.h"

namespace TRV {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kRelJumpSlot = R_X86_64_JUMP_SLOT;
constexpr uint32_t kRelGlobDat = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr uint32_t kRelJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr uint32_t kRelGlobDat = R_AARCH64_GLOB_DAT;
#else
#error "the allocation monitor knows the slot relocations of x86-64 and AArch64 only"
#endif

struct SMonitoredFunction {
  const char* name;
  int slot;
};
const SMonitoredFunction kPeFunctions[] = {
    {"VirtualAlloc", CSysAllocMonitor::SLOT_VIRTUALALLOC},
    {"VirtualAllocEx", CSysAllocMonitor::SLOT_VIRTUALALLOCEX},
    {"HeapAlloc", CSysAllocMonitor::SLOT_HEAPALLOC},
    {"HeapFree", CSysAllocMonitor::SLOT_HEAPFREE},
};
const SMonitoredFunction kElfFunctions[] = {
    {"malloc", CSysAllocMonitor::SLOT_HEAPALLOC},
    {"calloc", CSysAllocMonitor::SLOT_CALLOC},
    {"realloc", CSysAllocMonitor::SLOT_REALLOC},
    {"free", CSysAllocMonitor::SLOT_HEAPFREE},
};

TDatArray<CSysAllocMonitor>& Records() {
  static TDatArray<CSysAllocMonitor> records;
  return records;
}

// The entry of each function as first found, shared by all modules.
uintptr_t gSavedEntry[CSysAllocMonitor::SLOT_COUNT];
// Bytes requested through the monitored allocate and reallocate functions.
std::atomic<uint32_t> gMemSize{0};

// The functions the hooks continue in, as the dynamic linker binds them.
typedef void* (*MallocFunc)(size_t);
typedef void* (*CallocFunc)(size_t, size_t);
typedef void* (*ReallocFunc)(void*, size_t);
typedef void (*FreeFunc)(void*);
std::atomic<MallocFunc> gMalloc{nullptr};
std::atomic<CallocFunc> gCalloc{nullptr};
std::atomic<ReallocFunc> gRealloc{nullptr};
std::atomic<FreeFunc> gFree{nullptr};

void* HookMalloc(size_t size) {
  gMemSize.fetch_add(uint32_t(size), std::memory_order_relaxed);
  return gMalloc.load(std::memory_order_relaxed)(size);
}
void* HookCalloc(size_t count, size_t size) {
  gMemSize.fetch_add(uint32_t(count * size), std::memory_order_relaxed);
  return gCalloc.load(std::memory_order_relaxed)(count, size);
}
void* HookRealloc(void* block, size_t size) {
  gMemSize.fetch_add(uint32_t(size), std::memory_order_relaxed);
  return gRealloc.load(std::memory_order_relaxed)(block, size);
}
// The total is not lowered.
void HookFree(void* block) { gFree.load(std::memory_order_relaxed)(block); }

uintptr_t HookFor(int slot) {
  switch (slot) {
    case CSysAllocMonitor::SLOT_HEAPALLOC: return reinterpret_cast<uintptr_t>(&HookMalloc);
    case CSysAllocMonitor::SLOT_CALLOC: return reinterpret_cast<uintptr_t>(&HookCalloc);
    case CSysAllocMonitor::SLOT_REALLOC: return reinterpret_cast<uintptr_t>(&HookRealloc);
    case CSysAllocMonitor::SLOT_HEAPFREE: return reinterpret_cast<uintptr_t>(&HookFree);
    default: return 0;
  }
}

// A slot the monitor changed, with what it must get back.
struct SPatchedSlot {
  std::string module;  // name and load address of the module that holds it
  uintptr_t load;
  uintptr_t* slot;
  uintptr_t saved;
  bool readOnly;       // lies in the module's relocated read-only part
};
std::vector<SPatchedSlot>& Patched() {
  static std::vector<SPatchedSlot> patched;
  return patched;
}

// One loaded ELF module as the dynamic linker lists it.
struct SElfModule {
  std::string name;
  uintptr_t load = 0;  // dlpi_addr: added to every address of the module's headers
  uintptr_t low = 0;   // first loaded byte
  uintptr_t high = 0;  // end of the last loaded segment
  const ElfW(Phdr)* phdr = nullptr;
  ElfW(Half) phnum = 0;
};

int CollectElfModule(struct dl_phdr_info* info, size_t, void* data) {
  SElfModule m;
  m.load = info->dlpi_addr;
  m.phdr = info->dlpi_phdr;
  m.phnum = info->dlpi_phnum;
  m.low = UINTPTR_MAX;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (start < m.low) m.low = start;
    if (start + ph.p_memsz > m.high) m.high = start + ph.p_memsz;
  }
  if (m.low >= m.high) return 0;
  m.name = info->dlpi_name ? info->dlpi_name : "";
  if (m.name.empty()) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) m.name.assign(self, size_t(n));
  }
  static_cast<std::vector<SElfModule>*>(data)->push_back(m);
  return 0;
}

// The modules loaded now; collected first, since the loader holds its lock while
// it calls back.
std::vector<SElfModule> ElfModules() {
  std::vector<SElfModule> modules;
  dl_iterate_phdr(CollectElfModule, &modules);
  return modules;
}

// An address the dynamic section holds. The loader relocates most modules'
// dynamic sections in place; a few (the kernel's shared page) keep offsets.
uintptr_t DynamicAddress(const SElfModule& m, ElfW(Addr) value) {
  return value < m.low ? m.load + value : uintptr_t(value);
}

// Calls `found(slot, function)` for every global offset table slot of the module
// that a JUMP_SLOT or GLOB_DAT relocation binds to one of the monitored functions
// imported from another module.
template <typename F>
void ForEachImportSlot(const SElfModule& m, F found) {
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) i = 0; i < m.phnum; ++i)
    if (m.phdr[i].p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(m.load + m.phdr[i].p_vaddr);
  if (!dynamic) return;
  uintptr_t symtab = 0, strtab = 0, jmprel = 0, rela = 0;
  size_t jmprelSize = 0, relaSize = 0, strSize = 0;
  ElfW(Sxword) pltKind = DT_RELA;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB: symtab = DynamicAddress(m, d->d_un.d_ptr); break;
      case DT_STRTAB: strtab = DynamicAddress(m, d->d_un.d_ptr); break;
      case DT_STRSZ: strSize = d->d_un.d_val; break;
      case DT_JMPREL: jmprel = DynamicAddress(m, d->d_un.d_ptr); break;
      case DT_PLTRELSZ: jmprelSize = d->d_un.d_val; break;
      case DT_PLTREL: pltKind = ElfW(Sxword)(d->d_un.d_val); break;
      case DT_RELA: rela = DynamicAddress(m, d->d_un.d_ptr); break;
      case DT_RELASZ: relaSize = d->d_un.d_val; break;
      default: break;
    }
  }
  if (!symtab || !strtab) return;
  auto walk = [&](uintptr_t table, size_t bytes) {
    const auto* r = reinterpret_cast<const ElfW(Rela)*>(table);
    for (size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
      uint32_t type = uint32_t(ELF64_R_TYPE(r[i].r_info));
      if (type != kRelJumpSlot && type != kRelGlobDat) continue;
      const auto* sym = reinterpret_cast<const ElfW(Sym)*>(symtab) + ELF64_R_SYM(r[i].r_info);
      // A module that defines the function itself (the C library, a sanitizer's
      // runtime) is its provider, not an importer.
      if (sym->st_shndx != SHN_UNDEF || sym->st_name >= strSize) continue;
      const char* name = reinterpret_cast<const char*>(strtab) + sym->st_name;
      for (const SMonitoredFunction& f : kElfFunctions)
        if (std::strcmp(name, f.name) == 0) found(reinterpret_cast<uintptr_t*>(m.load + r[i].r_offset), f);
    }
  };
  if (jmprel && pltKind == DT_RELA) walk(jmprel, jmprelSize);
  if (rela) walk(rela, relaSize);
}

// Whether `slot` lies in the part of the module that the loader makes read-only
// once relocated.
bool InReadOnlyPart(const SElfModule& m, const void* slot) {
  uintptr_t at = reinterpret_cast<uintptr_t>(slot);
  for (ElfW(Half) i = 0; i < m.phnum; ++i) {
    const ElfW(Phdr)& ph = m.phdr[i];
    if (ph.p_type == PT_GNU_RELRO && at >= m.load + ph.p_vaddr && at < m.load + ph.p_vaddr + ph.p_memsz) return true;
  }
  return false;
}

// Writes `value` into the slot as one pointer-sized store, opening a read-only page
// for the write and closing it again.
bool WriteSlot(uintptr_t* slot, uintptr_t value, bool readOnly) {
  uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(slot) & ~(page - 1));
  if (readOnly && mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
  __atomic_store_n(slot, value, __ATOMIC_SEQ_CST);
  if (readOnly) mprotect(start, page, PROT_READ);
  return true;
}

bool ResolveRealFunctions() {
  gMalloc = reinterpret_cast<MallocFunc>(dlsym(RTLD_DEFAULT, "malloc"));
  gCalloc = reinterpret_cast<CallocFunc>(dlsym(RTLD_DEFAULT, "calloc"));
  gRealloc = reinterpret_cast<ReallocFunc>(dlsym(RTLD_DEFAULT, "realloc"));
  gFree = reinterpret_cast<FreeFunc>(dlsym(RTLD_DEFAULT, "free"));
  return gMalloc && gCalloc && gRealloc && gFree;
}

uintptr_t RealEntry(int slot) {
  switch (slot) {
    case CSysAllocMonitor::SLOT_HEAPALLOC: return reinterpret_cast<uintptr_t>(gMalloc.load());
    case CSysAllocMonitor::SLOT_CALLOC: return reinterpret_cast<uintptr_t>(gCalloc.load());
    case CSysAllocMonitor::SLOT_REALLOC: return reinterpret_cast<uintptr_t>(gRealloc.load());
    case CSysAllocMonitor::SLOT_HEAPFREE: return reinterpret_cast<uintptr_t>(gFree.load());
    default: return 0;
  }
}

void MonitorElfModule(const SElfModule& m, CSysAllocMonitor& record) {
  ForEachImportSlot(m, [&](uintptr_t* slot, const SMonitoredFunction& f) {
    uintptr_t present = __atomic_load_n(slot, __ATOMIC_SEQ_CST);
    uintptr_t hook = HookFor(f.slot);
    // A slot still holding the hook (a second Init without Shutdown) gets the
    // real entry back at shutdown, not the hook.
    if (present == hook) present = RealEntry(f.slot);
    bool readOnly = InReadOnlyPart(m, slot);
    if (!WriteSlot(slot, hook, readOnly)) {
      LOG_Logf("CSysAllocMonitor::InitThunk: %s %s could not be made writable", *record.name, f.name);
      return;
    }
    if (!record.slots[f.slot].slot) {
      record.slots[f.slot].slot = slot;
      record.slots[f.slot].saved = present;
    }
    Patched().push_back({m.name, m.load, slot, present, readOnly});
    LOG_Logf("InitThunk: 0x%08llX -> 0x%08llX", static_cast<unsigned long long>(present),
             static_cast<unsigned long long>(hook));
    // A slot not yet bound holds an address inside its own module (lazy binding):
    // only bound slots name the entry every module should share.
    bool bound = present < m.low || present >= m.high;
    if (bound) {
      if (gSavedEntry[f.slot] && gSavedEntry[f.slot] != present) LOG_Logf("CSysAllocMonitor::InitThunk: Thunk desync");
      gSavedEntry[f.slot] = present;
    }
  });
}

void MonitorPeModule(const SSysModuleInfo& module, const SPeInfo& info, CSysAllocMonitor& record) {
  for (const SMonitoredFunction& f : kPeFunctions) {
    uint32_t* slot = PE_GetImportThunk(&info, "KERNEL32.DLL", f.name);
    if (!slot) continue;
    uint32_t present;
    std::memcpy(&present, slot, sizeof(present));
    record.slots[f.slot].slot = slot;
    record.slots[f.slot].saved = present;
    if (gSavedEntry[f.slot] && gSavedEntry[f.slot] != present) LOG_Logf("CSysAllocMonitor::InitThunk: Thunk desync");
    gSavedEntry[f.slot] = present;
    LOG_Logf("CSysAllocMonitor::InitThunk: %s %s at 0x%08X left as it is", *module.name, f.name, present);
  }
}

}  // namespace

bool SYS_AllocMonitorInit() {
  TDatArray<CSysAllocMonitor>& records = Records();
  records.Clear();
  for (uintptr_t& e : gSavedEntry) e = 0;
  gMemSize = 0;

  // PE images first (the 32-bit path), then the ELF modules.
  TDatArray<SSysModuleInfo> modules;
  uint32_t count = SYS_GetCurrentProcessModules(modules);
  for (uint32_t m = 0; m < count; ++m) {
    SPeInfo info;
    if (!PE_GetInfo(reinterpret_cast<uintptr_t>(modules[m].base), &info, false, modules[m].size)) continue;
    CSysAllocMonitor& record = records[records.AddDefault(1)];
    record.name = *modules[m].name;
    record.base = modules[m].base;
    record.size = modules[m].size;
    MonitorPeModule(modules[m], info, record);
  }
  modules.Clear();

  if (!ResolveRealFunctions()) {
    LOG_Logf("SYS_AllocMonitorInit: the memory functions cannot be found; nothing is monitored");
    return true;
  }
  for (const SElfModule& m : ElfModules()) {
    CSysAllocMonitor& record = records[records.AddDefault(1)];
    record.name = SYS_ModuleShortName(m.name.c_str());
    record.base = reinterpret_cast<void*>(m.low);
    record.size = m.high - m.low > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(m.high - m.low);
    MonitorElfModule(m, record);
  }
  return true;
}

bool SYS_AllocMonitorShutdown() {
  // Only modules still loaded get their slots back: a module unloaded since has
  // no slots left to write.
  std::vector<SElfModule> loaded = ElfModules();
  std::vector<SPatchedSlot>& patched = Patched();
  for (size_t i = patched.size(); i-- > 0;) {
    const SPatchedSlot& p = patched[i];
    for (const SElfModule& m : loaded) {
      if (m.load == p.load && m.name == p.module) {
        WriteSlot(p.slot, p.saved, p.readOnly);
        break;
      }
    }
  }
  patched.clear();
  return true;
}

uint32_t SYS_AllocMonitorGetMemSize() { return gMemSize; }

const TDatArray<CSysAllocMonitor>& SYS_AllocMonitorGetRecords() { return Records(); }

}  // namespace TRV
