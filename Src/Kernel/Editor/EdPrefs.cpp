#include "Editor/EdPrefs.h"

#include <cstring>

#include "Core/DatString.h"
#include "Core/Sys.h"

namespace TRV {

namespace {

char sPrefText[ED_PREF_STRING_SIZE];

CDatString PrefPath(const char* name) {
  CDatString path;
  path.Setf("%s%s", ED_PREF_KEY, name);
  return path;
}

}  // namespace

bool ED_PrefSetDword(const char* name, uint32_t value) {
  if (!name) return false;
  return SYS_RegKeySetValueDword(*PrefPath(name), value);
}

uint32_t ED_PrefGetDword(const char* name, uint32_t fallback) {
  if (!name) return 0;
  uint32_t value = 0;
  if (SYS_RegKeyGetValue(*PrefPath(name), sizeof(value), &value) == 0) return fallback;
  return value;
}

bool ED_PrefSetString(const char* name, const char* text) {
  if (!name) return false;
  return SYS_RegKeySetValueString(*PrefPath(name), text ? text : "");
}

const char* ED_PrefGetString(const char* name, const char* fallback) {
  if (!name) return nullptr;
  std::memset(sPrefText, 0, sizeof(sPrefText));
  if (SYS_RegKeyGetValue(*PrefPath(name), sizeof(sPrefText), sPrefText) == 0) return fallback;
  // A value of another type may fill the buffer to its last byte.
  sPrefText[sizeof(sPrefText) - 1] = '\0';
  return sPrefText;
}

}  // namespace TRV
