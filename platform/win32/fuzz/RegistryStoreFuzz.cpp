// The registry store file is outside input: any bytes must load without harm, and
// what loads must save and load again to the same content.
#include "win32/Registry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool selected = (RegStoreUseMemory(), true);
  (void)selected;
  RegStoreLoadImage(data, size);
  std::vector<uint8_t> first = RegStoreSaveImage();
  if (!RegStoreLoadImage(first.data(), first.size())) abort();
  if (RegStoreSaveImage() != first) abort();
  return 0;
}
