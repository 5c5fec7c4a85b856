// The zip listing through its file form: the bytes are written to a file and the
// archive is tested from disk, as a user's archive would be.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core/Disk.h"
#include "Core/fuzz/FuzzFolder.h"
#include "Core/Zip.h"

namespace {

const std::string& Folder() { return fuzzfolder::Get("zipfuzz"); }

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
