// Registry values by path, processor identification and the module list.
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Sys.h"
#include "win32/FileLock.h"
#include "win32/Registry.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace TRV {

namespace {

// Pairs a root's name, as a path begins with it, with its handle; names are matched without regard
// to case.
struct RegRootName {
  const char* name;
  HKEY key;
};
const RegRootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKEY_DYN_DATA", HKEY_DYN_DATA},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
};

// A registry path taken apart.
struct RegPath {
  // HKEY_CURRENT_USER when the path's first part names none of kRoots.
  HKEY root;
  std::string key;    // between the first and the last backslash; "" for the root itself
  std::string value;  // after the last backslash
};

// Splits at the first and the last backslash: "HKEY_LOCAL_MACHINE\Software\App\Port" gives
// HKEY_LOCAL_MACHINE, key "Software\App" and value "Port", while "Prefs\Size" gives
// HKEY_CURRENT_USER, key "" and value "Size". False for a null path, a path longer than
// SYS_REG_PATH_MAX or one with no backslash.
bool SplitRegPath(const char* path, RegPath& out) {
  if (!path) return false;
  size_t length = strlen(path);
  if (length > SYS_REG_PATH_MAX) {
    LOG_Logf("Registry path longer than %u characters refused", SYS_REG_PATH_MAX);
    return false;
  }
  const char* first = strchr(path, '\\');
  if (!first) return false;
  const char* last = strrchr(path, '\\');
  std::string rootName(path, size_t(first - path));
  out.root = HKEY_CURRENT_USER;
  for (const RegRootName& r : kRoots)
    if (strcasecmp(r.name, rootName.c_str()) == 0) out.root = r.key;
  // One backslash only: the value sits in the root itself.
  out.key = first == last ? std::string() : std::string(first + 1, size_t(last - first - 1));
  out.value = last + 1;
  return true;
}

// The types whose data the readers here treat as text that needs a terminator.
bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Never destroyed: preferences are still written on the way out.
std::string& LastBusy() {
  static auto* text = new std::string();
  return *text;
}

// Creates the key when it does not exist, writes the value and closes the key; true only when both
// steps succeed.
bool SetValue(const char* path, DWORD type, const void* data, DWORD size) {
  SYS_RegKeySayDamage();
  // Cleared first, so the busy text only ever describes the latest write.
  LastBusy().clear();
  RegPath p;
  if (!SplitRegPath(path, p)) return false;
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExA(p.root, p.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExA(key, p.value.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  // Only a sharing violation leaves text for SYS_RegKeyLastBusy; every other outcome leaves it
  // empty.
  if (rc == ERROR_SHARING_VIOLATION) LastBusy() = win32::LastFileLockBusy();
  return rc == ERROR_SUCCESS;
}

}  // namespace

// Logs a warning when RegStoreTakeDamage reports damage, naming the kept copy or saying none was
// kept when its name is empty. The readers and SetValue call it before anything else.
void SYS_RegKeySayDamage() {
  std::string copy;
  if (!RegStoreTakeDamage(copy)) return;
  const char* file = RegStoreGetFile();
  if (copy.empty())
    LOG_Warnf("The registry file %s is damaged: only what comes before the damage was read. No copy of it could "
              "be kept; the next preference saved writes the file without what came after the damage.",
              file);
  else
    LOG_Warnf("The registry file %s is damaged: only what comes before the damage was read. A copy of it as it "
              "was is kept as %s; the next preference saved writes the file without what came after the damage.",
              file, copy.c_str());
}

// Returns the bytes read, 0 on any failure; the first byte is cleared at the start and on failure,
// so a caller that reads the buffer as text sees an empty text. A value larger than the buffer
// fails the query and returns 0.
uint32_t SYS_RegKeyGetValue(const char* path, uint32_t size, void* buffer) {
  SYS_RegKeySayDamage();
  if (!buffer || size == 0) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  bytes[0] = 0;
  RegPath p;
  if (!SplitRegPath(path, p)) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(p.root, p.key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  // `count` goes in as the buffer's room and comes back as the value's size.
  DWORD type = REG_NONE, count = size;
  LSTATUS rc = RegQueryValueExA(key, p.value.c_str(), nullptr, &type, bytes, &count);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    bytes[0] = 0;
    return 0;
  }
  // Room is left: a terminator is added after the data and not counted. With size 8, "abcdefg"
  // plus terminator fills the buffer exactly and returns 8; the same eight bytes without a
  // terminator are refused when the type is text.
  if (count < size) {
    bytes[count] = 0;
  } else if (IsTextType(type) && bytes[count - 1] != 0) {
    // A text that fills the buffer without its terminator would be read past the
    // buffer's end by every caller that treats it as text.
    bytes[0] = 0;
    return 0;
  }
  return count;
}

// `text` is emptied first, so every failure leaves it empty.
bool SYS_RegKeyGetText(const char* path, CDatString& text) {
  SYS_RegKeySayDamage();
  text.Set("");
  RegPath p;
  if (!SplitRegPath(path, p)) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(p.root, p.key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // The size is asked first; should the value grow between the two calls, the
  // read tells its new size and is made again. The store holds no value over
  // REG_MAX_VALUE_DATA bytes, so the buffer never exceeds that.
  std::vector<char> bytes;
  DWORD type = REG_NONE, count = 0;
  LSTATUS rc = RegQueryValueExA(key, p.value.c_str(), nullptr, &type, nullptr, &count);
  for (int attempt = 0; rc == ERROR_SUCCESS && attempt < 4; ++attempt) {
    // One byte more than the reported size, so a terminator fits even when the stored data lacks
    // one.
    bytes.resize(size_t(count) + 1);
    count = DWORD(bytes.size());
    rc = RegQueryValueExA(key, p.value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &count);
    if (rc != ERROR_MORE_DATA) break;
    rc = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  // Should the value keep growing through all four reads, `count` holds a size past the buffer and
  // this check refuses it. Only text types are accepted.
  if (rc != ERROR_SUCCESS || !IsTextType(type) || count >= bytes.size()) return false;
  bytes[count] = '\0';
  text.Set(bytes.data());
  return true;
}

bool SYS_RegKeySetValueString(const char* path, const char* text) {
  // A null text is stored as an empty one; the size counts the terminator.
  if (!text) text = "";
  return SetValue(path, REG_SZ, text, DWORD(strlen(text) + 1));
}

bool SYS_RegKeySetValueDword(const char* path, uint32_t value) {
  // Least significant byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return SetValue(path, REG_DWORD, bytes, 4);
}

// Points into a string that the next write clears or replaces.
const char* SYS_RegKeyLastBusy() { return LastBusy().c_str(); }

// ---- Processor ------------------------------------------------------------------

bool SYS_CpuGetInfo(SSysCpuInfo* info) {
  // False only for a null `info`; otherwise true, with `available` 0 when the identification
  // instruction is missing or the processor is not x86.
  if (!info) return false;
#if defined(__x86_64__) || defined(__i386__)
  // The identification instruction exists when bit 21 of the flags can be flipped.
#if defined(__x86_64__)
  uint64_t before = __builtin_ia32_readeflags_u64();
  __builtin_ia32_writeeflags_u64(before ^ (1u << 21));
  uint64_t after = __builtin_ia32_readeflags_u64();
  // The flags are put back as they were before going on.
  __builtin_ia32_writeeflags_u64(before);
#else
  uint32_t before = __builtin_ia32_readeflags_u32();
  __builtin_ia32_writeeflags_u32(before ^ (1u << 21));
  uint32_t after = __builtin_ia32_readeflags_u32();
  __builtin_ia32_writeeflags_u32(before);
#endif
  if (((before ^ after) & (1u << 21)) == 0) {
    info->available = 0;
    return true;
  }
  info->available = 1;
  unsigned a, b, c, d;
  __cpuid(0, a, b, c, d);
  // The vendor text comes from EBX, EDX and ECX in that order, twelve characters plus a
  // terminator.
  std::memcpy(info->vendor + 0, &b, 4);
  std::memcpy(info->vendor + 4, &d, 4);
  std::memcpy(info->vendor + 8, &c, 4);
  info->vendor[12] = 0;
  __cpuid(1, a, b, c, d);
  // Only the base fields of leaf 1's EAX: for 0x000306A9 the stepping is 9, the model 10, the
  // family 6 and the type 0.
  info->type = uint8_t((a >> 12) & 3);
  info->family = uint8_t((a >> 8) & 15);
  info->model = uint8_t((a >> 4) & 15);
  info->stepping = uint8_t(a & 15);
  info->features = d;
  info->extFeatures = 0;
  // The first extended leaf reports the highest one there is; leaf 0x80000001 is read only when it
  // lies beyond that.
  __cpuid(0x80000000u, a, b, c, d);
  if (a > 0x80000000u) {
    __cpuid(0x80000001u, a, b, c, d);
    info->extFeatures = d;
  }
#else
  info->available = 0;
#endif
  return true;
}

// ---- Modules --------------------------------------------------------------------

namespace {

// A module's loader name and the span from the lowest start of its loadable segments to their
// highest end.
struct FoundModule {
  std::string name;
  uintptr_t base;
  uint64_t size;
};

// Loadable segments at offsets 0 (0x1000 bytes) and 0x3000 (0x500 bytes) give a base at the first
// and a size of 0x3500. A module with no loadable segment is skipped; returning 0 keeps the
// iteration going.
int CollectModule(struct dl_phdr_info* info, size_t, void* data) {
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    uintptr_t end = start + ph.p_memsz;
    if (start < low) low = start;
    if (end > high) high = end;
  }
  if (low >= high) return 0;
  static_cast<std::vector<FoundModule>*>(data)->push_back(
      {info->dlpi_name ? info->dlpi_name : "", low, uint64_t(high - low)});
  return 0;
}

}  // namespace

// Returns the part after the last slash: "/usr/lib/libm.so.6" gives "libm.so.6". When the link
// cannot be read the name is cut as it is, so "/proc/self/fd/7" gives "7" and an empty name stays
// empty.
CDatString SYS_ModuleShortName(const char* loaderName) {
  std::string name = loaderName ? loaderName : "";
  // The program itself is listed without a name; a library opened through a
  // descriptor ("/proc/self/fd/N") by the file it is open on.
  const char* link = name.empty() ? "/proc/self/exe" : name.compare(0, 14, "/proc/self/fd/") == 0 ? name.c_str() : nullptr;
  if (link) {
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof(target) - 1);
    if (n > 0) {
      name.assign(target, size_t(n));
      // A memory file (a plug-in's sealed copy) by its name, the plug-in file's.
      static const char kMemory[] = "/memfd:", kGone[] = " (deleted)";
      if (name.compare(0, sizeof kMemory - 1, kMemory) == 0) {
        name.erase(0, sizeof kMemory - 1);
        // "/memfd:plug.so (deleted)" gives "plug.so"; the suffix goes only when it ends the name.
        if (name.size() >= sizeof kGone - 1 && name.compare(name.size() - (sizeof kGone - 1), std::string::npos, kGone) == 0)
          name.resize(name.size() - (sizeof kGone - 1));
        return CDatString(name.c_str());
      }
    }
  }
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return CDatString(name.c_str());
}

// Clears `modules`, then lists every module the loader reports, in its order, and returns their
// count.
uint32_t SYS_GetCurrentProcessModules(TDatArray<SSysModuleInfo>& modules) {
  modules.Clear();
  // Collect first: the loader holds its lock while it calls back.
  std::vector<FoundModule> found;
  dl_iterate_phdr(CollectModule, &found);
  for (const FoundModule& m : found) {
    uint32_t i = modules.AddDefault(1);
    modules[i].name = SYS_ModuleShortName(m.name.c_str());
    modules[i].base = reinterpret_cast<void*>(m.base);
    // Sizes past 32 bits are clamped to 0xFFFFFFFF rather than wrapped.
    modules[i].size = m.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(m.size);
  }
  return modules.GetCount();
}

}  // namespace TRV
