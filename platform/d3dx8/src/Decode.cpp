// Recognising an image by its content and handing it to its decoder.
#include "Decode.h"

#include <cstdio>
#include <new>

namespace d3dx8 {
namespace detail {

// Builds the message inside a try because the concatenation itself allocates. If that throws too,
// *why is left empty rather than half written, and the call still returns E_OUTOFMEMORY.
HRESULT OutOfMemory(std::string* why, const char* what) {
  if (why) {
    try {
      *why = std::string("memory ran out for ") + what;
    } catch (const std::bad_alloc&) {
      why->clear();
    }
  }
  return E_OUTOFMEMORY;
}

// Sums four bytes per pixel over the halving mip chain before anything is allocated, so the size
// limit is tested on the whole image. For 4 x 2 with 3 levels that is 32 + 8 + 4 = 44 bytes, then
// multiplied by faces.
HRESULT Allocate(DecodedImage* image, int width, int height, int faces, int levels, std::string* why) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
    return Invalid(why, "image size out of range");
  uint64_t total = 0;
  int w = width, h = height;
  for (int l = 0; l < levels; ++l) {
    total += static_cast<uint64_t>(w) * h * 4;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  if (total * faces > kMaxDecodedBytes) return Invalid(why, "image too large");
  image->width = width;
  image->height = height;
  image->levels = levels;
  // Only six faces mark a cube; any other count is a plain image.
  image->cube = faces == 6;
  try {
    // Surfaces are laid out face-major at index f * levels + l, the order every decoder must fill
    // them in.
    image->surfaces.assign(static_cast<size_t>(faces) * levels, {});
    for (int f = 0; f < faces; ++f) {
      w = width, h = height;
      for (int l = 0; l < levels; ++l) {
        image->surfaces[static_cast<size_t>(f) * levels + l].assign(static_cast<size_t>(w) * h, 0);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
      }
    }
  } catch (const std::bad_alloc&) {
    // Drops whatever surfaces were sized before the failure, so the image holds no partial
    // allocation.
    image->surfaces = {};
    char what[96];
    std::snprintf(what, sizeof what, "the %llu bytes of a %d x %d image", static_cast<unsigned long long>(total * faces),
                  width, height);
    return OutOfMemory(why, what);
  }
  return D3D_OK;
}

}  // namespace detail

HRESULT DecodeImage(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why) {
  using namespace detail;
  // Null bytes are accepted only with size zero, which then fails below as "no bytes".
  if (!image || (!bytes && size)) return D3DERR_INVALIDCALL;
  *image = DecodedImage{};
  if (size == 0) return Invalid(why, "no bytes");
  HRESULT hr = CheckImageHeader(bytes, size, why);
  if (hr != D3D_OK) return hr;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  try {
    // Signatures are tried in this order, and input matching none of them goes to the TGA decoder.
    if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0)
      hr = DecodeDds(bytes, size, image, why);
    else if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0)
      hr = DecodePng(bytes, size, image, why);
    else if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
      hr = DecodeJpeg(bytes, size, image, why);
    else if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
      hr = DecodeBmp(bytes, size, image, why);
    else if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6')
      hr = DecodePnm(bytes, size, image, why);
    else
      hr = DecodeTga(bytes, size, image, why);
  } catch (const std::bad_alloc&) {
    // What a decoder keeps beside the pixels (palettes, tables).
    hr = OutOfMemory(why, "decoding the image");
  }
  // A failing decoder may have filled part of the image; clearing it means callers never see
  // partial pixels.
  if (hr != D3D_OK) *image = DecodedImage{};
  return hr;
}

}  // namespace d3dx8
