// The disk layer's path functions on arbitrary text: whatever the text, a full path
// is absolute, at most 259 characters, and free of "." and ".." components; the
// native and resolved forms fit their buffers and use one separator.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/Str.h"

using namespace TRV;

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  path = path.c_str();  // the functions take NUL-terminated text
  if (const char* full = DISK_GetFullPath(path.c_str())) {
    size_t n = std::strlen(full);
    Check(n < DISK_PATH_SIZE && full[0] == '/');
    Check(std::strstr(full, "/./") == nullptr && std::strstr(full, "/../") == nullptr);
    Check(std::strstr(full, "//") == nullptr);
    Check(!(n >= 2 && std::strcmp(full + n - 2, "/.") == 0) && !(n >= 3 && std::strcmp(full + n - 3, "/..") == 0));
  }
  char native[DISK_NATIVE_PATH_SIZE];
  if (DISK_NativePath(path.c_str(), native)) Check(std::strchr(native, '\\') == nullptr);
  char resolved[DISK_NATIVE_PATH_SIZE];
  if (DISK_ResolvePath(path.c_str(), resolved)) Check(std::strlen(resolved) < DISK_NATIVE_PATH_SIZE);
  if (DISK_ResolveForCreate(path.c_str(), resolved)) Check(std::strlen(resolved) < DISK_NATIVE_PATH_SIZE);
  // The name functions on the same text.
  (void)std::strlen(STR_FilePath(path.c_str(), true));
  (void)std::strlen(STR_FileRoot(path.c_str(), false));
  return 0;
}
