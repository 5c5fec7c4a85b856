// An image file judged from its first bytes: its kind recognised as the decoder
// recognises it, and its header's sides held to the decoder's limits, before the
// rest of the file is read.
#include "Decode.h"

namespace d3dx8 {
namespace {

using detail::Invalid;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }

HRESULT Sides(uint64_t width, uint64_t height, int faces, std::string* why) {
  if (width < 1 || height < 1 || width > uint64_t(kMaxImageSide) || height > uint64_t(kMaxImageSide))
    return Invalid(why, "image size out of range");
  if (width * height * 4 * uint64_t(faces) > kMaxDecodedBytes) return Invalid(why, "image too large");
  return D3D_OK;
}

// A PNM header number: blanks and '#' comments skipped, then decimal digits.
bool PnmNumber(const uint8_t* p, size_t size, size_t& at, uint64_t& value) {
  for (;;) {
    while (at < size && (p[at] == ' ' || p[at] == '\t' || p[at] == '\r' || p[at] == '\n')) ++at;
    if (at < size && p[at] == '#') {
      while (at < size && p[at] != '\n' && p[at] != '\r') ++at;
      continue;
    }
    break;
  }
  if (at >= size || p[at] < '0' || p[at] > '9') return false;
  value = 0;
  while (at < size && p[at] >= '0' && p[at] <= '9' && value <= uint64_t(kMaxImageSide)) value = value * 10 + (p[at++] - '0');
  return true;
}

}  // namespace

HRESULT CheckImageHeader(const uint8_t* bytes, size_t size, std::string* why) {
  if (!bytes || size == 0) return Invalid(why, "no bytes");
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0) {
    if (size < 128) return Invalid(why, "DDS header truncated");
    if (Le32(bytes + 4) != 124 || Le32(bytes + 76) != 32) return Invalid(why, "DDS header sizes wrong");
    const bool cube = Le32(bytes + 112) & 0x200;
    return Sides(Le32(bytes + 16), Le32(bytes + 12), cube ? 6 : 1, why);
  }
  if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0) {
    if (size < 24 || Be32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
      return Invalid(why, "PNG header missing");
    return Sides(Be32(bytes + 16), Be32(bytes + 20), 1, why);
  }
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    // The segments up to the frame header; one beyond these bytes is left to the
    // decoder.
    for (size_t at = 2; at + 4 <= size;) {
      if (bytes[at] != 0xFF) return D3D_OK;  // bytes between segments: the decoder's to judge
      const uint8_t marker = bytes[at + 1];
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        if (at + 9 > size) return D3D_OK;
        return Sides(Be16(bytes + at + 7), Be16(bytes + at + 5), 1, why);
      }
      if (marker == 0xD9 || marker == 0xDA) return Invalid(why, "JPEG frame header missing");
      at += 2 + Be16(bytes + at + 2);
    }
    return D3D_OK;
  }
  if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    if (size < 26) return Invalid(why, "BMP header truncated");
    const uint32_t headerSize = Le32(bytes + 14);
    if (headerSize == 12) return Sides(Le16(bytes + 18), Le16(bytes + 20), 1, why);
    if (headerSize < 40 || headerSize > 124) return Invalid(why, "BMP header size");
    const int32_t width = int32_t(Le32(bytes + 18)), height = int32_t(Le32(bytes + 22));
    if (width <= 0 || height == 0 || height == INT32_MIN) return Invalid(why, "BMP size out of range");
    return Sides(uint64_t(width), height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height), 1, why);
  }
  if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
    size_t at = 2;
    uint64_t width = 0, height = 0;
    // A header longer than these bytes is left to the decoder.
    if (!PnmNumber(bytes, size, at, width) || !PnmNumber(bytes, size, at, height))
      return at >= size ? D3D_OK : Invalid(why, "PPM size missing or out of range");
    return Sides(width, height, 1, why);
  }
  // TGA: the 18-byte header the decoder checks first.
  if (size < 18) return Invalid(why, "not a recognised image (TGA header truncated)");
  const uint8_t mapType = bytes[1], type = bytes[2], depth = bytes[16];
  const int base = type & 7;
  if ((type & ~0xBu) || base < 1 || base > 3 || mapType > 1) return Invalid(why, "not a recognised image");
  if (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return Invalid(why, "TGA depth");
  if (base == 3 && depth != 8) return Invalid(why, "TGA grey depth");
  return Sides(Le16(bytes + 12), Le16(bytes + 14), 1, why);
}

}  // namespace d3dx8
