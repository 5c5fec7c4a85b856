// The zip listing through its file form: the bytes are written to a file and the
// archive is tested from disk, as a user's archive would be.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core/Disk.h"
#include "Core/Zip.h"

namespace {

std::string gFolder;

void RemoveFolder() { TRV::DISK_DeleteFolder(gFolder.c_str()); }

// A folder of the fuzzer's own, in memory where the machine has such a folder.
const std::string& Folder() {
  if (gFolder.empty()) {
    char tmpl[64];
    std::snprintf(tmpl, sizeof tmpl, "%s/zipfuzzXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (!mkdtemp(tmpl)) std::abort();
    gFolder = tmpl;
    std::atexit(RemoveFolder);
  }
  return gFolder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = Folder() + "/a.zip";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  if (size) std::fwrite(data, 1, size, out);
  std::fclose(out);
  if (!TRV::DISK_ZipTest(path.c_str())) std::abort();
  return 0;
}
