/*
 * Keeps accelerator tables in memory. RegisterAcceleratorResource files entry lists under a module
 * and an integer id, and LoadAcceleratorsA copies such a list into a new handle-keyed table.
 * CreateAcceleratorTableA builds a table straight from an array. TranslateAcceleratorA matches
 * key-down messages against a table's entries. A resource must be registered before it can be
 * loaded.
 */
#include <map>
#include <utility>

#include "Session.h"
#include "win32/Accelerators.h"
#include "win32/LibLoaderApi.h"

namespace win32 {

namespace {

struct AcceleratorStore {
  // Keyed by the module's key value and the integer resource id.
  std::map<std::pair<uintptr_t, int>, std::vector<ACCEL>> resources;
  std::map<uintptr_t, std::vector<ACCEL>> tables;  // by handle value
};

AcceleratorStore& Store() {
  static AcceleratorStore store;
  return store;
}

// A null module stands for the program's own module, so null and that explicit handle reach the
// same resources.
uintptr_t ModuleKey(HMODULE module) {
  return reinterpret_cast<uintptr_t>(module ? module : GetModuleHandleA(nullptr));
}

HACCEL NewTable(std::vector<ACCEL> entries) {
  uintptr_t handle = detail::NewHandleValue();
  Store().tables[handle] = std::move(entries);
  return reinterpret_cast<HACCEL>(handle);
}

}  // namespace

bool RegisterAcceleratorResource(HMODULE module, int id, std::vector<ACCEL> entries) {
  if (entries.empty()) return false;
  Store().resources[{ModuleKey(module), id}] = std::move(entries);
  return true;
}

std::vector<ACCEL> AcceleratorEntries(HACCEL table) {
  auto it = Store().tables.find(reinterpret_cast<uintptr_t>(table));
  return it == Store().tables.end() ? std::vector<ACCEL>{} : it->second;
}

}  // namespace win32

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
  // Only integer ids are looked up; a string name yields null.
  if (!name || !IS_INTRESOURCE(name)) return nullptr;
  auto& resources = win32::Store().resources;
  auto it = resources.find({win32::ModuleKey(instance), static_cast<int>(reinterpret_cast<uintptr_t>(name))});
  if (it == resources.end()) return nullptr;
  // Each load copies the entries into a new table, so two loads give two handles, each to be
  // destroyed on its own.
  return win32::NewTable(it->second);
}

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
  if (!entries || count <= 0) return nullptr;
  return win32::NewTable(std::vector<ACCEL>(entries, entries + count));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  return win32::Store().tables.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  auto it = win32::Store().tables.find(reinterpret_cast<uintptr_t>(table));
  if (it == win32::Store().tables.end() || !IsWindow(hwnd)) return FALSE;
  // A negative GetKeyState result means the key is down.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool control = GetKeyState(VK_CONTROL) < 0;
  // A system key is held with Alt when its context bit says so; F10 alone is a
  // system key too.
  bool alt = msg->message == WM_SYSKEYDOWN && (msg->lParam & (static_cast<LPARAM>(1) << 29)) != 0;
  for (const ACCEL& a : it->second) {
    if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam) continue;
    // Modifiers must match exactly: an entry without FSHIFT does not fire while Shift is held.
    if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != control ||
        ((a.fVirt & FALT) != 0) != alt)
      continue;
    // The first matching entry wins; the high word 1 marks the command as coming from an
    // accelerator.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return TRUE;
  }
  return FALSE;
}
