// Zip listing over arbitrary bytes: every header field is outside data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "Core/Zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  TRV::IFileReadWrite* file = TRV::MEM_CreateMemoryFile(bytes.data(), size);
  if (!file) return 0;
  TRV::CDiskZipDirectory directory;
  directory.ZipLoad(file);
  file->FileClose();
  for (uint32_t i = 0; i < directory.ZipGetCount(); ++i) {
    const TRV::SDiskZipEntry& e = directory.ZipGetEntry(i);
    if (!directory.ZipFind(*e.name)) __builtin_trap();  // every entry is indexed
    if (e.size >= 0 && e.offset > size) __builtin_trap();
  }
  directory.ZipLog();
  return 0;
}
