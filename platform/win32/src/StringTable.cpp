/*
 * Keeps string resources in one process-wide map keyed by module handle and id;
 * RegisterStringResource fills it and LoadStringA reads it. A null module is taken as the
 * program's own module, so null and that handle reach the same entry.
 */
#include <map>
#include <utility>

#include "Controls.h"
#include "win32/LibLoaderApi.h"
#include "win32/StringTable.h"

namespace win32 {

namespace {

std::map<std::pair<uintptr_t, UINT>, std::string>& Table() {
  static std::map<std::pair<uintptr_t, UINT>, std::string> table;
  return table;
}

uintptr_t ModuleKey(HMODULE module) {
  return reinterpret_cast<uintptr_t>(module ? module : GetModuleHandleA(nullptr));
}

}  // namespace

void RegisterStringResource(HMODULE module, UINT id, std::string text) {
  Table()[{ModuleKey(module), id}] = std::move(text);
}

const std::string* FindStringResource(HMODULE module, UINT id) {
  auto it = Table().find({ModuleKey(module), id});
  // An empty string counts as absent, so LoadStringA returns 0 with an empty buffer.
  if (it == Table().end() || it->second.empty()) return nullptr;
  return &it->second;
}

}  // namespace win32

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size < 1) return 0;
  const std::string* text = win32::FindStringResource(instance, id);
  if (!text) {
    buffer[0] = '\0';
    return 0;
  }
  return win32::detail::CopyOut(*text, buffer, size);
}
