// BMP and DIB: core, info, V4 and V5 headers; 1, 4, 8, 16, 24 and 32 bits; plain,
// RLE8, RLE4 and bit fields; bottom-up and top-down.
#include "Decode.h"

namespace d3dx8::detail {
namespace {

// Values of the header's compression field that are accepted; the switch below rejects any other
// value.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
// A pixel naming a colour the palette does not hold is damage, not black.
constexpr const char* kIndexPastPalette = "BMP colour index past the palette";

}  // namespace

HRESULT DecodeBmp(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why) {
  ByteReader r(bytes, size);
  uint32_t fileSize, reserved, offBits, headerSize;
  // Skips the two signature bytes, then reads the rest of the 14-byte file header and the info
  // header's size, which selects the layout.
  if (!r.Skip(2) || !r.U32(&fileSize) || !r.U32(&reserved) || !r.U32(&offBits) || !r.U32(&headerSize))
    return Invalid(why, "BMP header truncated");
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bits = 0;
  uint32_t compression = kRgb, clrUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  // A 12-byte header is the core form, with 16-bit unsigned sides and 3-byte palette entries.
  bool core = headerSize == 12;
  if (core) {
    uint16_t w, h;
    if (!r.U16(&w) || !r.U16(&h) || !r.U16(&planes) || !r.U16(&bits)) return Invalid(why, "BMP header truncated");
    width = w;
    height = h;
  } else if (headerSize >= 40 && headerSize <= 124) {
    uint32_t sizeImage, xppm, yppm, important;
    if (!r.I32(&width) || !r.I32(&height) || !r.U16(&planes) || !r.U16(&bits) || !r.U32(&compression) ||
        !r.U32(&sizeImage) || !r.U32(&xppm) || !r.U32(&yppm) || !r.U32(&clrUsed) || !r.U32(&important))
      return Invalid(why, "BMP header truncated");
    if (headerSize >= 52) {
      // V2 and later carry the masks inside the header.
      for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i)
        if (!r.U32(&masks[i])) return Invalid(why, "BMP header truncated");
    }
    // Jumps past the rest of the header, whatever its size, to where masks or the palette begin
    // (14 file bytes plus the header).
    if (!r.Seek(14 + headerSize)) return Invalid(why, "BMP header truncated");
    // A plain 40-byte header keeps its bit-field masks just after it: three, or four with alpha.
    if (headerSize == 40 && (compression == kBitFields || compression == kAlphaBitFields)) {
      for (int i = 0; i < (compression == kAlphaBitFields ? 4 : 3); ++i)
        if (!r.U32(&masks[i])) return Invalid(why, "BMP masks truncated");
    }
  } else {
    return Invalid(why, "BMP header size not supported");
  }
  if (planes != 1) return Invalid(why, "BMP planes");
  const bool topDown = height < 0;
  if (height == INT32_MIN || width <= 0 || height == 0) return Invalid(why, "BMP size out of range");
  // Row count as a positive 64-bit value, so a height of -480 gives 480.
  const int64_t h = topDown ? -int64_t{height} : height;
  if (width > kMaxImageSide || h > kMaxImageSide) return Invalid(why, "BMP size out of range");
  switch (compression) {
    case kRgb:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return Invalid(why, "BMP bits");
      break;
    case kRle8:
      if (bits != 8 || topDown) return Invalid(why, "BMP RLE8 needs 8 bits, bottom-up");
      break;
    case kRle4:
      if (bits != 4 || topDown) return Invalid(why, "BMP RLE4 needs 4 bits, bottom-up");
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (bits != 16 && bits != 32) return Invalid(why, "BMP bit fields need 16 or 32 bits");
      break;
    default:
      return Invalid(why, "BMP compression not supported");
  }
  // Palette.
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    // A clrUsed of zero means the full table for the bit depth, for example 16 entries at 4 bits.
    // An explicit count above 256 is refused.
    size_t count = clrUsed ? clrUsed : (size_t{1} << bits);
    if (count > 256) return Invalid(why, "BMP palette too large");
    // Core palettes use BGR triples and the others use BGRX quads. Every entry becomes opaque
    // ARGB.
    const size_t entry = core ? 3 : 4;
    const uint8_t* p = r.Take(entry * count);
    if (!p) return Invalid(why, "BMP palette truncated");
    palette.resize(count);
    for (size_t i = 0; i < count; ++i)
      palette[i] = 0xFF000000u | (uint32_t(p[i * entry + 2]) << 16) | (uint32_t(p[i * entry + 1]) << 8) | p[i * entry];
  }
  // Uncompressed 16 bits means 5-5-5 with the top bit ignored, and 32 bits means 8-8-8 with no
  // alpha, so such files never take alpha from stray bytes.
  if (compression == kRgb && bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
  if (compression == kRgb && bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0;
  if (compression == kRgb && bits == 24) masks[3] = 0;
  // The pixel offset must lie past the headers and palette already read and inside the file.
  if (offBits < r.pos() || offBits >= size) return Invalid(why, "BMP pixel data offset out of range");
  r.Seek(offBits);
  // Rows are padded to four bytes: 3 pixels at 24 bits take 9 bytes, stored as 12.
  const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  // For run data only a rough floor is checked: bytes left times 255 must reach half the pixel
  // count, so 1000 x 1000 needs at least 1961 bytes. Plain data must hold every padded row.
  if ((compression == kRle8 || compression == kRle4) ? r.left() * 255 < size_t(width) * h / 2
                                                      : r.left() < stride * h)
    return Invalid(why, "BMP pixel data truncated");
  HRESULT hr = Allocate(image, width, static_cast<int>(h), 1, 1, why);
  if (hr != D3D_OK) return hr;
  std::vector<uint32_t>& out = image->surfaces[0];
  // Maps a row in file order to its output row. Bottom-up files store the last image row first, so
  // file row 0 of a 10-row image lands on row 9.
  auto rowOf = [&](int64_t fileRow) -> size_t { return size_t(topDown ? fileRow : h - 1 - fileRow) * width; };

  if (compression == kRle8 || compression == kRle4) {
    // Pixels not set stay transparent black, as skipped pixels of a delta.
    int64_t x = 0, y = 0;
    // Each step reads a count and a byte. A nonzero count repeats a colour. A zero count followed
    // by 0, 1 or 2 ends the line, ends the bitmap or moves the cursor. Any other byte starts a
    // literal run of that many pixels.
    for (;;) {
      uint8_t n, c;
      if (!r.U8(&n) || !r.U8(&c)) return Invalid(why, "BMP run data truncated");
      if (n > 0) {
        // A run may not wrap onto the next row or write below the last one.
        if (y >= h || x + n > width) return Invalid(why, "BMP run past the end of the row");
        for (int i = 0; i < n; ++i) {
          // RLE4 alternates the byte's high and low nibble, starting with the high one.
          uint8_t idx = compression == kRle8 ? c : ((i & 1) ? (c & 0xF) : (c >> 4));
          if (idx >= palette.size()) return Invalid(why, kIndexPastPalette);
          out[rowOf(y) + x + i] = palette[idx];
        }
        x += n;
      } else if (c == 0) {
        // End of line: the cursor goes to column 0 of the next row in file order, and rowOf maps
        // that row to the output.
        x = 0;
        ++y;
      } else if (c == 1) {
        break;
      } else if (c == 2) {
        uint8_t dx, dy;
        if (!r.U8(&dx) || !r.U8(&dy)) return Invalid(why, "BMP delta truncated");
        x += dx;
        y += dy;
        // Landing exactly on the end is allowed, but any later run then fails the row check.
        if (x > width || y > h) return Invalid(why, "BMP delta past the end");
      } else {
        const size_t count = c;
        const size_t used = compression == kRle8 ? count : (count + 1) / 2;
        // Literal runs are padded to an even byte count: an RLE4 run of 5 pixels uses 3 bytes and
        // consumes 4.
        const uint8_t* p = r.Take((used + 1) & ~size_t{1});
        if (!p) return Invalid(why, "BMP absolute run truncated");
        if (y >= h || x + int64_t(count) > width) return Invalid(why, "BMP run past the end of the row");
        for (size_t i = 0; i < count; ++i) {
          uint8_t idx = compression == kRle8 ? p[i] : ((i & 1) ? (p[i / 2] & 0xF) : (p[i / 2] >> 4));
          if (idx >= palette.size()) return Invalid(why, kIndexPastPalette);
          out[rowOf(y) + x + i] = palette[idx];
        }
        x += count;
      }
    }
    image->hasAlpha = true;  // skipped pixels are transparent
    // Palette colours are all opaque, so alpha is reported only when some pixel was never set.
    bool any = false;
    for (uint32_t p : out) any |= (p >> 24) != 0xFF;
    image->hasAlpha = any;
    return D3D_OK;
  }

  // Each Channel finds its mask's shift and width, so Get scales a 5-bit red, for example, to 8
  // bits.
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  image->hasAlpha = masks[3] != 0;
  for (int64_t fy = 0; fy < h; ++fy) {
    // Never null here, because the truncation check above ensured stride * h bytes remain.
    const uint8_t* row = r.Take(stride);
    uint32_t* o = &out[rowOf(fy)];
    for (int32_t x = 0; x < width; ++x) {
      if (bits <= 8) {
        // 1-bit rows keep the leftmost pixel in the high bit; 4-bit rows keep it in the high
        // nibble.
        const uint32_t idx = bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1
                             : bits == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF
                                         : row[x];
        if (idx >= palette.size()) return Invalid(why, kIndexPastPalette);
        o[x] = palette[idx];
        continue;
      }
      switch (bits) {
        // 24-bit pixels are stored blue, green, red.
        case 24: o[x] = 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x]; break;
        default: {
          // 16- and 32-bit pixels are read little-endian, then split by the masks.
          uint32_t v = bits == 16 ? uint32_t(row[2 * x] | (row[2 * x + 1] << 8))
                                  : uint32_t(row[4 * x]) | (uint32_t(row[4 * x + 1]) << 8) |
                                        (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 3]) << 24);
          // Without an alpha mask the pixel is opaque.
          uint32_t a = masks[3] ? alpha.Get(v) : 0xFF;
          o[x] = (a << 24) | (red.Get(v) << 16) | (green.Get(v) << 8) | blue.Get(v);
        }
      }
    }
  }
  return D3D_OK;
}

}  // namespace d3dx8::detail
