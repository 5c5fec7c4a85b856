// TGA: colour-mapped, true-colour and grey images (types 1, 2, 3), raw or
// run-length encoded (9, 10, 11); 8, 15, 16, 24 and 32 bits; any origin.
#include "Decode.h"

namespace d3dx8::detail {
namespace {

// One pixel value of bits to ARGB; grey for single-byte true-colour pixels.
uint32_t ToArgb(const uint8_t* p, int bits, bool grey, bool useAlpha) {
  // The 8-bit case serves grey images only, since true-colour images are held to 15, 16, 24 or 32
  // bits; the one byte goes to red, green and blue alike.
  switch (bits) {
    case 8:
      return 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[0]) << 8) | p[0];
    case 15:
    case 16: {
      // The two bytes are read little-endian into 5-bit red, green and blue fields, from the top
      // down, below bit 15.
      uint32_t v = p[0] | (p[1] << 8);
      uint32_t r = Scale((v >> 10) & 31, 5), g = Scale((v >> 5) & 31, 5), b = Scale(v & 31, 5);
      // Only a 16-bit pixel that is asked for alpha takes bit 15 as all or nothing; 15-bit pixels
      // are always opaque.
      uint32_t a = (bits == 16 && useAlpha) ? ((v & 0x8000) ? 0xFF : 0) : 0xFF;
      return (a << 24) | (r << 16) | (g << 8) | b;
    }
    case 24:
      // The bytes lie as B, G, R.
      return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    default:
      // A 32-bit pixel is B, G, R, A; without useAlpha its fourth byte is ignored and the pixel is
      // opaque.
      return ((useAlpha ? uint32_t(p[3]) : 0xFFu) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  (void)grey;
}

}  // namespace

HRESULT DecodeTga(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why) {
  ByteReader r(bytes, size);
  uint8_t idLength, mapType, type, mapEntryBits, depth, descriptor;
  uint16_t mapFirst, mapLength, xOrigin, yOrigin, width, height;
  if (!r.U8(&idLength) || !r.U8(&mapType) || !r.U8(&type) || !r.U16(&mapFirst) || !r.U16(&mapLength) ||
      !r.U8(&mapEntryBits) || !r.U16(&xOrigin) || !r.U16(&yOrigin) || !r.U16(&width) || !r.U16(&height) ||
      !r.U8(&depth) || !r.U8(&descriptor))
    return Invalid(why, "not a recognised image (TGA header truncated)");
  const int base = type & 7;
  const bool rle = type & 8;
  // ~0xB leaves only bits 0, 1 and 3 free, so with base 1 to 3 the types that pass are 1, 2, 3, 9,
  // 10 and 11.
  if ((type & ~0xBu) || base < 1 || base > 3 || mapType > 1) return Invalid(why, "not a recognised image");
  if (base == 1 && (mapType != 1 || depth != 8 || mapLength == 0)) return Invalid(why, "TGA colour map malformed");
  if (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return Invalid(why, "TGA depth");
  if (base == 3 && depth != 8) return Invalid(why, "TGA grey depth");
  if (width == 0 || height == 0) return Invalid(why, "TGA size zero");
  if (descriptor & 0xC0) return Invalid(why, "TGA interleaving not supported");
  // The descriptor's low four bits give the alpha bits per pixel; bits 4 and 5 give the origin.
  const int alphaBits = descriptor & 0xF;
  if (!r.Skip(idLength)) return Invalid(why, "TGA truncated");
  // Colour map.
  std::vector<uint32_t> palette;
  bool paletteAlpha = false;
  if (mapType == 1) {
    if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
      return Invalid(why, "TGA colour map depth");
    const size_t entryBytes = (mapEntryBits + 7) / 8;
    const uint8_t* map = r.Take(entryBytes * mapLength);
    if (!map) return Invalid(why, "TGA colour map truncated");
    if (base == 1) {
      paletteAlpha = mapEntryBits == 32 || (mapEntryBits == 16 && alphaBits > 0);
      // The palette holds mapFirst + mapLength entries, so a raw byte index can look one up
      // directly; the entries before mapFirst stay opaque black and are refused when decoding.
      palette.resize(static_cast<size_t>(mapFirst) + mapLength, 0xFF000000u);
      for (size_t i = 0; i < mapLength; ++i)
        palette[mapFirst + i] = ToArgb(map + i * entryBytes, mapEntryBits, false, paletteAlpha);
    }
  }
  const size_t pixelBytes = (depth + 7) / 8;
  const size_t total = size_t{width} * height;
  // Before allocating: the bytes left must be able to hold the image (a run packet
  // gives at most 128 pixels).
  if ((rle ? r.left() * 128 : r.left() / pixelBytes) < total) return Invalid(why, "TGA data truncated");
  HRESULT hr = Allocate(image, width, height, 1, 1, why);
  if (hr != D3D_OK) return hr;
  // Alpha is used only when the descriptor counts alpha bits, for 32-bit and 16-bit pixels.
  const bool useAlpha = (depth == 32 && alphaBits != 0) || (depth == 16 && alphaBits > 0);
  image->hasAlpha = base == 1 ? paletteAlpha : useAlpha;
  std::vector<uint32_t>& out = image->surfaces[0];
  auto decode = [&](const uint8_t* p, uint32_t* to) -> bool {
    if (base == 1) {
      // Entries before the map's first are not in the file: an index to one is damage.
      if (p[0] < mapFirst || p[0] >= palette.size()) return false;
      *to = palette[p[0]];
    } else {
      *to = ToArgb(p, depth, base == 3, useAlpha);
    }
    return true;
  };
  // Pixels come in file order; the origin bits place them.
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  // This maps file order to the output row and column. The default is bottom-up, left to right:
  // with width 4 and height 3, i = 5 is x 1, y 1, which is written to row 3 - 1 - 1 = 1.
  auto at = [&](size_t i) -> uint32_t& {
    const size_t y = i / width, x = i % width;
    return out[(topDown ? y : height - 1 - y) * width + (rightToLeft ? width - 1 - x : x)];
  };
  if (!rle) {
    const uint8_t* data = r.Take(pixelBytes * total);
    if (!data) return Invalid(why, "TGA data truncated");
    for (size_t i = 0; i < total; ++i)
      if (!decode(data + i * pixelBytes, &at(i))) return Invalid(why, "TGA colour index out of range");
  } else {
    size_t i = 0;
    while (i < total) {
      uint8_t header;
      if (!r.U8(&header)) return Invalid(why, "TGA run truncated");
      // The low seven bits give count - 1, so header 0x85 is a run of 6 copies of one pixel, and
      // 0x05 is 6 raw pixels.
      size_t count = (header & 0x7F) + 1;
      // A packet may not run past the last pixel, so `at` never writes out of bounds.
      if (count > total - i) return Invalid(why, "TGA run past the end of the image");
      if (header & 0x80) {
        const uint8_t* p = r.Take(pixelBytes);
        if (!p) return Invalid(why, "TGA run truncated");
        uint32_t v;
        if (!decode(p, &v)) return Invalid(why, "TGA colour index out of range");
        for (size_t k = 0; k < count; ++k) at(i + k) = v;
      } else {
        const uint8_t* p = r.Take(pixelBytes * count);
        if (!p) return Invalid(why, "TGA run truncated");
        for (size_t k = 0; k < count; ++k)
          if (!decode(p + k * pixelBytes, &at(i + k))) return Invalid(why, "TGA colour index out of range");
      }
      i += count;
    }
  }
  return D3D_OK;
}

}  // namespace d3dx8::detail
