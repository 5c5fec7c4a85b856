// Fuzzes the PPM decoder through DecodeImage: the first byte picks P1-P6.
#include <vector>

#include "d3dx8/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes = {'P', uint8_t(data[0] == 'P' && size > 1 ? data[1] : '1' + data[0] % 6)};
  if (bytes[1] < '1' || bytes[1] > '6') bytes[1] = '6';
  size_t skip = data[0] == 'P' ? 2 : 1;
  if (skip <= size) bytes.insert(bytes.end(), data + skip, data + size);
  d3dx8::DecodedImage image;
  d3dx8::DecodeImage(bytes.data(), bytes.size(), &image);
  return 0;
}
