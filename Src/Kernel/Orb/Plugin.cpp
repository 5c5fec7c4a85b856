#include "Orb/Plugin.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/Log.h"
#include "Core/OutOfMemory.h"
#include "Core/Str.h"
#include "win32/LibLoaderApi.h"

namespace TRV {

namespace {

// The library handles, in load order.
TDatArray<void*> sPlugins;

// The "*.tpi" files under the native folder `root`, as full native paths: the
// folder's own files by name, then each sub-folder's, depth first in listing order.
// Listed natively, not by DISK_FindFiles, whose paths stop at 259 characters: a
// studio installed deeper would start without its plug-ins and say nothing. Links
// to folders are not entered, and a folder is entered once (device and inode).
std::vector<std::string> PluginFiles(const std::string& root) {
  std::vector<std::string> files;
  std::set<std::pair<dev_t, ino_t>> visited;
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const std::string prefix = folder + (folder.back() == '/' ? "" : "/");
    TDatArray<SDiskNativeEntry> entries;
    if (!DISK_ListNative((prefix + "*").c_str(), entries)) continue;
    for (const SDiskNativeEntry& e : entries)
      if (!(e.flags & DISK_ATTR_FOLDER) && STR_FileWild("*.tpi", *e.name)) files.push_back(prefix + *e.name);
    const size_t firstChild = pending.size();
    for (const SDiskNativeEntry& e : entries) {
      if (!(e.flags & DISK_ATTR_FOLDER) || e.isLink || std::strcmp(*e.name, ".") == 0 ||
          std::strcmp(*e.name, "..") == 0)
        continue;
      if (!visited.insert({e.device, e.inode}).second) continue;
      pending.push_back(prefix + *e.name);
    }
    std::reverse(pending.begin() + std::ptrdiff_t(firstChild), pending.end());
  }
  return files;
}

}  // namespace

bool PLG_Init(const char* folder) {
  // A full native path, so that the loader does not search its own folders.
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(folder ? folder : ".", native)) {
    LOG_Warnf("PLG_Init: no plug-in was loaded from \"%s\": its path is longer than the %u characters a path may hold",
              folder ? folder : ".", unsigned(DISK_NATIVE_PATH_SIZE - 1));
    return true;
  }
  std::string root = native;
  if (root[0] != '/') {
    char cwd[DISK_NATIVE_PATH_SIZE];
    if (getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
  }
  for (const std::string& file : PluginFiles(root)) {
    const char* path = file.c_str();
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
