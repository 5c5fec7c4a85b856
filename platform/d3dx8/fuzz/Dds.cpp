// Fuzzes the Dds decoder through DecodeImage: the input follows the format's
// signature, so every run reaches that decoder.
#include <cstring>
#include <vector>

#include "d3dx8/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kMagic[] = "DDS ";
  // Seeds may carry the signature already.
  std::vector<uint8_t> bytes;
  if (size < 4 || std::memcmp(data, kMagic, 4) != 0) bytes.assign(kMagic, kMagic + 4);
  bytes.insert(bytes.end(), data, data + size);
  d3dx8::DecodedImage image;
  d3dx8::DecodeImage(bytes.data(), bytes.size(), &image);
  return 0;
}
