// Fuzzes the TGA decoder through DecodeImage: TGA has no signature, so inputs that
// start like another format are turned into TGA by their first byte.
#include <vector>

#include "d3dx8/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (!bytes.empty() && (bytes[0] == 'D' || bytes[0] == 0x89 || bytes[0] == 0xFF || bytes[0] == 'B' || bytes[0] == 'P'))
    bytes[0] = 0;
  d3dx8::DecodedImage image;
  d3dx8::DecodeImage(bytes.data(), bytes.size(), &image);
  return 0;
}
