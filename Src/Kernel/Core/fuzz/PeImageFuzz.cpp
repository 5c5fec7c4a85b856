// PE images are outside input: any bytes, as a file image or a loaded one, must
// be inspected without reading outside them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Core/PeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An exact copy, so that the sanitizer sees every read past the end. With an odd
  // first byte the rest follows a DOS header and "PE\0\0", so that the fuzzer
  // spends its time behind the signatures.
  std::vector<uint8_t> image;
  if (data[0] & 1) {
    image.assign(0x44, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    image[0x40] = 'P';
    image[0x41] = 'E';
  }
  image.insert(image.end(), data + 1, data + size);
  // The format's offsets are 32-bit: nothing past the first 4 GiB can be named.
  const uint32_t imageSize = uint32_t(std::min<size_t>(image.size(), UINT32_MAX));
  uint8_t* base = image.empty() ? nullptr : image.data();
  auto sink = [](void* context, const char* line) { *static_cast<size_t*>(context) += strlen(line); };
  for (bool file : {true, false}) {
    TRV::SPeInfo info;
    if (!TRV::PE_GetInfo(reinterpret_cast<uintptr_t>(base), &info, file, imageSize)) continue;
    size_t total = 0;
    TRV::PE_DumpInfoTo(&info, sink, &total);
    TRV::PE_GetImportThunk(&info, "KERNEL32.DLL", "HeapAlloc");
    TRV::PE_GetImportThunk(&info, "kernel32.dll", "@7");
  }
  std::string name(reinterpret_cast<const char*>(data), size);
  TRV::PE_UndecorateName(name.c_str());
  return 0;
}
