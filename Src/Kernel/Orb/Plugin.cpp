#include "Orb/Plugin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Disk.h"
#include "Core/Log.h"
#include "Core/OutOfMemory.h"
#include "win32/LibLoaderApi.h"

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
    // The plug-in's initialisers run inside the loader, which no exception may
    // leave: memory that runs out there ends the program where it stands.
    char loading[DISK_NATIVE_PATH_SIZE + 32];
    std::snprintf(loading, sizeof loading, "loading the plug-in %s", path);
    void* handle = nullptr;
    {
      CMemNoUnwind noUnwind(loading);
      handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    }
    if (handle) {
      sPlugins.AddItem(handle);
    } else if (win32::LoaderRanOutOfMemory(dlerror())) {
      // Not a plug-in that does not load: the program is short of memory, and
      // going on without the plug-in would show the user something else.
      char where[DISK_NATIVE_PATH_SIZE + 64];
      std::snprintf(where, sizeof where, "PLG_Init: the plug-in %s could not be loaded", path);
      MEM_OutOfMemory(where);
    }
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
