// Library loading, module handles, COM start-up and the common-control start-up.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "Controls.h"
#include "win32/CommCtrl.h"
#include "win32/LibLoaderApi.h"
#include "win32/ModulePath.h"
#include "win32/ObjBase.h"

namespace win32::detail {

namespace {

// count is the number of LoadLibraryA calls not yet matched by FreeLibrary; the entry is erased
// when it reaches zero.
struct Module {
  std::string name;   // upper case, with ".DLL" for the layer's own modules
  void* shared = nullptr;  // dlopen handle of a shared object
  int count = 0;
};

// loaded is keyed by module handle value; failing holds canonical names that LoadLibraryA must
// refuse; coCount is the nesting depth of CoInitialize calls.
struct Libraries {
  std::map<uintptr_t, Module> loaded;
  std::set<std::string> failing;
  // One address per system library, so that each has a distinct module handle.
  char tokens[16] = {};
  int coCount = 0;
  bool commonControls = false;
};

Libraries& L() {
  static Libraries libraries;
  return libraries;
}

// Names served by the layer itself; the position of each name picks its slot in tokens, so there
// must be no more than 16.
const char* const kSystemLibraries[] = {"USER32.DLL",  "GDI32.DLL",    "KERNEL32.DLL", "COMCTL32.DLL",
                                        "COMDLG32.DLL", "SHELL32.DLL", "OLE32.DLL",    "RICHED32.DLL",
                                        "RICHED20.DLL", "ADVAPI32.DLL", "WINMM.DLL",   "DBGHELP.DLL"};

// The name as the layer compares it: upper case, ".DLL" added to a bare name.
std::string Canonical(const char* name) {
  // For example, "C:\\Windows\\comctl32" becomes "COMCTL32.DLL", while "libfoo.so" becomes
  // "LIBFOO.SO" since it already has a dot.
  std::string s = name;
  size_t slash = s.find_last_of("\\/");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (s.find('.') == std::string::npos) s += ".DLL";
  return s;
}

int SystemIndex(const std::string& canonical) {
  for (size_t i = 0; i < sizeof kSystemLibraries / sizeof kSystemLibraries[0]; ++i)
    if (canonical == kSystemLibraries[i]) return static_cast<int>(i);
  return -1;
}

// dl_iterate_phdr callback: the load address of the object's lowest PT_LOAD segment. Returning 1
// stops the walk after the first object, which is the program itself.
int FirstObjectBase(struct dl_phdr_info* info, size_t, void* result) {
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && ph.p_vaddr < lowest) lowest = ph.p_vaddr;
  }
  if (lowest != UINTPTR_MAX) *static_cast<uintptr_t*>(result) = info->dlpi_addr + lowest;
  return 1;
}

}  // namespace

// Makes later LoadLibraryA calls for this name fail with ERROR_MOD_NOT_FOUND until cleared; names
// are compared in canonical form.
void SetLibraryLoadFailure(const char* name, bool fail) {
  if (!name) return;
  if (fail)
    L().failing.insert(Canonical(name));
  else
    L().failing.erase(Canonical(name));
}

void ResetLibraryLoadFailures() { L().failing.clear(); }

}  // namespace win32::detail

using namespace win32::detail;

HMODULE LoadLibraryA(LPCSTR name) {
  Libraries& l = L();
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string canonical = Canonical(name);
  // A name marked failing is refused before anything is looked up or loaded.
  if (l.failing.count(canonical)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  int system = SystemIndex(canonical);
  if (system >= 0) {
    // A system library's handle is the address of its slot in tokens, so repeated loads return the
    // same handle and only the count grows.
    auto key = reinterpret_cast<uintptr_t>(&l.tokens[system]);
    Module& m = l.loaded[key];
    m.name = canonical;
    m.count++;
    // The rich edit class is registered again on every load of one of these names.
    if (canonical == "RICHED32.DLL") RegisterRichEditClass(1);
    if (canonical == "RICHED20.DLL") RegisterRichEditClass(2);
    return reinterpret_cast<HMODULE>(key);
  }
  // The name as given, not the canonical one, goes to dlopen.
  void* shared = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!shared) {
    SetLastError(win32::LoaderRanOutOfMemory(dlerror()) ? ERROR_NOT_ENOUGH_MEMORY : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto key = reinterpret_cast<uintptr_t>(shared);
  Module& m = l.loaded[key];
  // dlopen returns the same handle for an object already open and counts it again, so the extra
  // reference is dropped; the map's count alone tracks loads, and FreeLibrary calls dlclose once
  // at zero.
  if (m.count > 0) dlclose(shared);  // dlopen counted it once more; keep one reference
  m.name = canonical;
  m.shared = shared;
  m.count++;
  return reinterpret_cast<HMODULE>(key);
}

bool win32::LoaderRanOutOfMemory(const char* loaderError) {
  // The loader's message is matched case-insensitively against known phrases; null means no
  // message and no memory failure.
  if (!loaderError) return false;
  // The loader's words for what memory refused it: a mapping of the object, the
  // memory of its own bookkeeping (whose errno text it appends), or a block.
  static const char* const kShortOfMemory[] = {"failed to map segment", "cannot map zero-fill pages",
                                               "cannot allocate", "out of memory",
                                               "cannot create shared object descriptor", "cannot create searchlist"};
  for (const char* words : kShortOfMemory)
    if (strcasestr(loaderError, words)) return true;
  return false;
}

BOOL FreeLibrary(HMODULE module) {
  Libraries& l = L();
  auto it = l.loaded.find(reinterpret_cast<uintptr_t>(module));
  if (it == l.loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second.count == 0) {
    // System modules have no shared object, so only their entry is removed.
    if (it->second.shared) dlclose(it->second.shared);
    l.loaded.erase(it);
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  auto it = L().loaded.find(reinterpret_cast<uintptr_t>(module));
  // System modules have no symbols to give, and ordinal lookups are not supported; both fail with
  // ERROR_PROC_NOT_FOUND.
  if (it == L().loaded.end() || !it->second.shared || !name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(it->second.shared, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) {
    // The program's base address is found once and kept for every later call.
    static uintptr_t base = [] {
      uintptr_t b = 0;
      dl_iterate_phdr(&FirstObjectBase, &b);
      return b;
    }();
    return reinterpret_cast<HMODULE>(base);
  }
  std::string canonical = Canonical(name);
  // A linear search by canonical name; the module's count does not change.
  for (auto& [key, m] : L().loaded)
    if (m.name == canonical) return reinterpret_cast<HMODULE>(key);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string path;
  // A null handle or the program's own handle means the program: the path set through ProgramPath
  // wins, and /proc/self/exe is the fallback.
  if ((!module || module == GetModuleHandleA(nullptr)) && !win32::ProgramPath().empty()) {
    path = win32::ProgramPath();
  } else if (!module || module == GetModuleHandleA(nullptr)) {
    char self[4096];
    // readlink does not add a terminator, so the length it returns marks the end of the path.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 0;
    path.assign(self, static_cast<size_t>(n));
  } else {
    auto it = L().loaded.find(reinterpret_cast<uintptr_t>(module));
    if (it == L().loaded.end()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    // A system library reports its canonical name; a shared object reports its file when dladdr
    // can place its "_init" symbol.
    path = it->second.name;
    Dl_info info;
    if (it->second.shared) {
      void* any = dlsym(it->second.shared, "_init");
      if (any && dladdr(any, &info) && info.dli_fname) path = info.dli_fname;
    }
  }
  return static_cast<DWORD>(CopyOut(path, buffer, static_cast<int>(size)));
}

// Only the first call of a nesting returns S_OK; later ones return S_FALSE.
HRESULT CoInitialize(LPVOID) { return L().coCount++ == 0 ? S_OK : S_FALSE; }
HRESULT CoInitializeEx(LPVOID reserved, DWORD) { return CoInitialize(reserved); }
void CoUninitialize() {
  // Extra calls never take the count below zero.
  if (L().coCount > 0) --L().coCount;
}
// A zero size still asks for one byte, so a successful call gives a real block.
LPVOID CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
LPVOID CoTaskMemRealloc(LPVOID block, size_t size) { return std::realloc(block, size ? size : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

void InitCommonControls() { L().commonControls = true; }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // The structure's size must match exactly or the call fails without marking the controls
  // started.
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  L().commonControls = true;
  return TRUE;
}
