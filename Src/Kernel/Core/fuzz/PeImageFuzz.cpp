// PE images are outside input: any bytes, as a file image or a loaded one, must
// be inspected without reading outside them.
#include <cstring>
#include <string>
#include <vector>

#include "Core/PeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact copy, so that the sanitizer sees every read past the end.
  std::vector<uint8_t> image(data, data + size);
  uint8_t* base = image.empty() ? nullptr : image.data();
  auto sink = [](void* context, const char* line) { *static_cast<size_t*>(context) += strlen(line); };
  for (bool file : {true, false}) {
    TRV::SPeInfo info;
    if (!TRV::PE_GetInfo(reinterpret_cast<uintptr_t>(base), &info, file, uint32_t(size))) continue;
    size_t total = 0;
    TRV::PE_DumpInfoTo(&info, sink, &total);
    TRV::PE_GetImportThunk(&info, "KERNEL32.DLL", "HeapAlloc");
    TRV::PE_GetImportThunk(&info, "kernel32.dll", "@7");
  }
  std::string name(reinterpret_cast<const char*>(data), size);
  TRV::PE_UndecorateName(name.c_str());
  return 0;
}
