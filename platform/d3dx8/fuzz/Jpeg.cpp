// Fuzzes the Jpeg decoder through DecodeImage: the input follows the format's
// signature, so every run reaches that decoder.
#include <cstring>
#include <vector>

#include "d3dx8/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kMagic[] = "\xff\xd8\xff";
  // Seeds may carry the signature already.
  std::vector<uint8_t> bytes;
  if (size < 3 || std::memcmp(data, kMagic, 3) != 0) bytes.assign(kMagic, kMagic + 3);
  bytes.insert(bytes.end(), data, data + size);
  d3dx8::DecodedImage image;
  d3dx8::DecodeImage(bytes.data(), bytes.size(), &image);
  return 0;
}
