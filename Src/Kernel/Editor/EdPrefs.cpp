#include "Editor/EdPrefs.h"

#include <cstring>
#include <string>

#include "Core/DatString.h"
#include "Core/Log.h"
#include "Core/Sys.h"
#include "Core/WinApp.h"
#include "win32/Registry.h"

namespace TRV {

namespace {

char sPrefText[ED_PREF_STRING_SIZE];
// Whether the last preference write failed: the box is shown once for a run of
// failures (the Preferences dialog writes eight values, and a full disk refuses
// them all), and again only after a write has succeeded in between.
bool sSaveFailing = false;

// Logs a failed write and shows its box once per run of failures; returns `saved`.
bool Saved(bool saved, const char* name) {
  if (saved) {
    sSaveFailing = false;
    return true;
  }
  // Another program keeping the registry's lock is named, with the lock.
  const std::string busy = SYS_RegKeyLastBusy();
  // Otherwise the store's own reason ("the disk is full", "it is read-only").
  const std::string why = RegStoreLastWriteFailure();
  if (!busy.empty()) {
    LOG_Logf("Unable to save the preference \"%s\": %s", name, busy.c_str());
  } else {
    LOG_Logf("Unable to save the preference \"%s\": the registry cannot be written%s%s", name, why.empty() ? "" : ": ",
             why.c_str());
  }
  if (!sSaveFailing) {
    sSaveFailing = true;
    if (!busy.empty())
      WIN_OkBox("Preferences",
                "Unable to save the preference \"%s\".\n\nThe registry is busy: %s. Nothing was changed; "
                "preferences changed now will not be kept.",
                name, busy.c_str());
    else if (!why.empty())
      WIN_OkBox("Preferences",
                "Unable to save the preference \"%s\".\n\nThe registry cannot be written: %s; preferences changed "
                "now will not be kept.",
                name, why.c_str());
    else
      WIN_OkBox("Preferences",
                "Unable to save the preference \"%s\".\n\nThe registry cannot be written (the disk may be full, or "
                "the registry too large); preferences changed now will not be kept.",
                name);
  }
  return false;
}

CDatString PrefPath(const char* name) {
  CDatString path;
  path.Setf("%s%s", ED_PREF_KEY, name);
  return path;
}

}  // namespace

bool ED_PrefSetDword(const char* name, uint32_t value) {
  if (!name) return false;
  return Saved(SYS_RegKeySetValueDword(*PrefPath(name), value), name);
}

uint32_t ED_PrefGetDword(const char* name, uint32_t fallback) {
  if (!name) return 0;
  uint32_t value = 0;
  if (SYS_RegKeyGetValue(*PrefPath(name), sizeof(value), &value) == 0) return fallback;
  return value;
}

bool ED_PrefSetString(const char* name, const char* text) {
  if (!name) return false;
  return Saved(SYS_RegKeySetValueString(*PrefPath(name), text ? text : ""), name);
}

const char* ED_PrefGetString(const char* name, const char* fallback) {
  if (!name) return nullptr;
  std::memset(sPrefText, 0, sizeof(sPrefText));
  if (SYS_RegKeyGetValue(*PrefPath(name), sizeof(sPrefText), sPrefText) == 0) return fallback;
  // A value of another type may fill the buffer to its last byte.
  sPrefText[sizeof(sPrefText) - 1] = '\0';
  return sPrefText;
}

bool ED_PrefGetText(const char* name, CDatString& text) {
  text.Set("");
  return name && SYS_RegKeyGetText(*PrefPath(name), text);
}

}  // namespace TRV
