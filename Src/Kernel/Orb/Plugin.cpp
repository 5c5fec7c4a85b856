#include "Orb/Plugin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Disk.h"
#include "Core/Log.h"

namespace TRV {

namespace {

// The library handles, in load order.
TDatArray<void*> sPlugins;

}  // namespace

bool PLG_Init(const char* folder) {
  CDatString pattern;
  pattern.Setf("%s\\*.%s", folder ? folder : ".", "tpi");
  TDatArray<CDatString> files;
  DISK_FindFiles(*pattern, files, false, true);
  for (uint32_t i = 0; i < files.GetCount(); ++i) {
    // A full native path, so that the loader does not search its own folders.
    char path[DISK_NATIVE_PATH_SIZE];
    const char* full = DISK_GetFullPath(*files[i]);
    if (!full || !DISK_ResolvePath(full, path)) continue;
    // The loader would wait on a FIFO planted under the plug-in's name.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
      LOG_Logf("PLG_Init: %s is not a file; not loaded", path);
      continue;
    }
    if (void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL)) sPlugins.AddItem(handle);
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
