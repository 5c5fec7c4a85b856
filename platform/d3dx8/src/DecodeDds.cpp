// DDS: block-compressed DXT1-5, uncompressed RGB(A) by masks, luminance and alpha;
// stored mips and cube maps (all six faces).
#include "Decode.h"

namespace d3dx8::detail {
namespace {

// Header flag saying the mip count field holds a value.
constexpr uint32_t kFlagMipCount = 0x20000;
// Pixel format flags: alpha pixels, alpha only, fourcc present, RGB and luminance.
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
// Caps2 flags: cube map, the six face bits together, and volume.
constexpr uint32_t kCaps2Cube = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;

// Packs four characters little-endian, the way a fourcc sits in the file, so the value can be
// compared directly with the word read from the header.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

// Widens a 5-6-5 colour to 8 bits per channel by repeating each channel's top bits in the low
// bits, so 31 becomes 255 and 0 stays 0.
uint32_t Expand565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// Weighted average of the three colour bytes, with rounding. The alpha byte is dropped and callers
// add it back. For red bytes 255 and 0 weighted 2 and 1 over 3, the result is (510 + 1) / 3 = 170.
uint32_t Mix(uint32_t a, uint32_t b, int wa, int wb, int div) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t v = (((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb + div / 2) / div;
    out |= v << shift;
  }
  return out;
}

// Colours of a DXT colour block; fourColour forces the four-colour mode (DXT2-5).
void BlockColours(const uint8_t* b, bool fourColour, uint32_t out[4]) {
  // Endpoints are read little-endian and compared as integers to choose the block's mode.
  uint16_t c0 = uint16_t(b[0] | (b[1] << 8)), c1 = uint16_t(b[2] | (b[3] << 8));
  uint32_t p0 = Expand565(c0), p1 = Expand565(c1);
  out[0] = p0 | 0xFF000000u;
  out[1] = p1 | 0xFF000000u;
  // When c0 > c1, or in a 16-byte block, the two extra colours lie at one and two thirds.
  // Otherwise the third colour is the midpoint and the fourth is transparent black.
  if (c0 > c1 || fourColour) {
    out[2] = Mix(p0, p1, 2, 1, 3) | 0xFF000000u;
    out[3] = Mix(p0, p1, 1, 2, 3) | 0xFF000000u;
  } else {
    out[2] = Mix(p0, p1, 1, 1, 2) | 0xFF000000u;
    out[3] = 0;  // transparent black
  }
}

HRESULT DecodeSurface(ByteReader& r, uint32_t fourcc, const uint32_t* pf, int w, int h, std::vector<uint32_t>& px,
                      bool* sawAlpha, std::string* why) {
  // Block counts round up, so a side of 6 pixels needs 2 blocks.
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  if (fourcc) {
    // DXT1 blocks are 8 bytes of colour. The other formats put 8 bytes of alpha before the same
    // colour block.
    const size_t blockSize = fourcc == FourCC('D', 'X', 'T', '1') ? 8 : 16;
    const uint8_t* data = r.Take(blockSize * bw * bh);
    if (!data) return Invalid(why, "DDS data truncated");
    for (int by = 0; by < bh; ++by)
      for (int bx = 0; bx < bw; ++bx) {
        const uint8_t* b = data + blockSize * (static_cast<size_t>(by) * bw + bx);
        uint32_t colours[4], alpha[16];
        const uint8_t* cb = blockSize == 8 ? b : b + 8;
        BlockColours(cb, blockSize == 16, colours);
        // Sixteen 2-bit colour indices, with pixel 0 in the lowest bits, going row by row.
        uint32_t bits = uint32_t(cb[4]) | (uint32_t(cb[5]) << 8) | (uint32_t(cb[6]) << 16) | (uint32_t(cb[7]) << 24);
        if (fourcc == FourCC('D', 'X', 'T', '2') || fourcc == FourCC('D', 'X', 'T', '3')) {
          for (int i = 0; i < 16; ++i) {
            // DXT2 and DXT3 store explicit 4-bit alpha, low nibble first. Multiplying by 17 maps
            // 15 to 255.
            uint32_t a = (b[i / 2] >> (4 * (i & 1))) & 0xF;
            alpha[i] = a * 17;
          }
        } else if (blockSize == 16) {
          // DXT4 and DXT5 interpolate alpha between two endpoints. With a0 = 255 and a1 = 0, the
          // first step is (6 * 255 + 3) / 7 = 219. When a0 <= a1, only four steps are
          // interpolated, and codes 6 and 7 give 0 and 255.
          uint32_t a[8] = {b[0], b[1]};
          if (a[0] > a[1]) {
            for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1] + 3) / 7;
          } else {
            for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1] + 2) / 5;
            a[6] = 0;
            a[7] = 255;
          }
          uint64_t idx = 0;
          // Gathers the six index bytes into 48 bits, three bits per pixel.
          for (int i = 0; i < 6; ++i) idx |= uint64_t(b[2 + i]) << (8 * i);
          for (int i = 0; i < 16; ++i) alpha[i] = a[(idx >> (3 * i)) & 7];
        }
        for (int i = 0; i < 16; ++i) {
          int x = bx * 4 + (i & 3), y = by * 4 + i / 4;
          // Edge blocks of images whose sides are not a multiple of 4 cover pixels outside the
          // surface; those pixels are dropped.
          if (x >= w || y >= h) continue;
          uint32_t c = colours[(bits >> (2 * i)) & 3];
          // In 16-byte blocks, the separate alpha replaces the colour block's alpha.
          if (blockSize == 16) c = (c & 0xFFFFFFu) | (alpha[i] << 24);
          if ((c >> 24) != 0xFF) *sawAlpha = true;
          px[static_cast<size_t>(y) * w + x] = c;
        }
      }
    return D3D_OK;
  }
  // Uncompressed: pf = flags, bit count, r, g, b, a masks.
  const uint32_t flags = pf[0], bitCount = pf[1];
  // Pixels are whole bytes; DecodeDds lets only 8, 16, 24 and 32 bits through.
  const size_t bytesPer = bitCount / 8;
  const uint8_t* data = r.Take(bytesPer * static_cast<size_t>(w) * h);
  if (!data) return Invalid(why, "DDS data truncated");
  const Channel red(pf[2]), green(pf[3]), blue(pf[4]), alpha(pf[5]);
  // A format flagged as alpha with neither RGB nor luminance gives black pixels that carry only
  // alpha.
  const bool luminance = flags & kPfLuminance, alphaOnly = (flags & kPfAlpha) && !(flags & (kPfRgb | kPfLuminance));
  // Alpha is read only when a flag allows it and its mask is nonzero; otherwise pixels are opaque.
  const bool hasAlpha = (flags & (kPfAlphaPixels | kPfAlpha)) && pf[5];
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    uint32_t v = 0;
    // Assembles the pixel's bytes little-endian into one word before masking.
    for (size_t k = 0; k < bytesPer; ++k) v |= uint32_t(data[i * bytesPer + k]) << (8 * k);
    uint32_t a = hasAlpha ? alpha.Get(v) : 0xFF, c;
    if (alphaOnly) {
      c = 0;
    } else if (luminance) {
      // Luminance is read through the red mask and copied into all three channels.
      uint32_t l = red.Get(v);
      c = (l << 16) | (l << 8) | l;
    } else {
      c = (red.Get(v) << 16) | (green.Get(v) << 8) | blue.Get(v);
    }
    if (a != 0xFF) *sawAlpha = true;
    px[i] = (a << 24) | c;
  }
  // A format that carries alpha marks the image as having alpha even if every pixel is opaque.
  if (hasAlpha) *sawAlpha = true;
  return D3D_OK;
}

}  // namespace

HRESULT DecodeDds(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why) {
  ByteReader r(bytes, size);
  uint32_t h[31];
  // Skips the four magic bytes. The 31 words that follow form the 124-byte header.
  r.Skip(4);
  for (uint32_t& v : h)
    if (!r.U32(&v)) return Invalid(why, "DDS header truncated");
  // h: 0 size, 1 flags, 2 height, 3 width, 4 pitch, 5 depth, 6 mip count, 7-17 reserved,
  // 18-25 pixel format (size, flags, fourcc, bits, r, g, b, a), 26-29 caps, 30 reserved.
  if (h[0] != 124 || h[18] != 32) return Invalid(why, "DDS header sizes wrong");
  const uint32_t caps2 = h[27];
  if (caps2 & kCaps2Volume) return Invalid(why, "DDS volume textures are not supported");
  const bool cube = caps2 & kCaps2Cube;
  // A cube must have all six face bits set, since six faces are read in order.
  if (cube && (caps2 & kCaps2AllFaces) != kCaps2AllFaces) return Invalid(why, "DDS cube map lacks faces");
  if (h[3] < 1 || h[2] < 1 || h[3] > kMaxImageSide || h[2] > kMaxImageSide) return Invalid(why, "DDS size out of range");
  const int width = static_cast<int>(h[3]), height = static_cast<int>(h[2]);
  if (cube && width != height) return Invalid(why, "DDS cube faces are not square");
  int full = 1;
  // Counts the full mip chain down to 1 x 1, so 256 x 64 gives 9 levels.
  for (int w = width, hh = height; w > 1 || hh > 1; w = w > 1 ? w / 2 : 1, hh = hh > 1 ? hh / 2 : 1) ++full;
  // A stored count is used only when its flag is set, and it is clamped to the full chain.
  // Otherwise only the top level is read.
  int levels = (h[1] & kFlagMipCount) && h[6] > 0 ? static_cast<int>(std::min<uint32_t>(h[6], full)) : 1;
  // The fourcc field counts only when its flag is set. Zero means uncompressed.
  const uint32_t pfFlags = h[19], fourcc = (pfFlags & kPfFourCC) ? h[20] : 0;
  if (fourcc && fourcc != FourCC('D', 'X', 'T', '1') && fourcc != FourCC('D', 'X', 'T', '2') &&
      fourcc != FourCC('D', 'X', 'T', '3') && fourcc != FourCC('D', 'X', 'T', '4') &&
      fourcc != FourCC('D', 'X', 'T', '5'))
    return Invalid(why, "DDS compression not supported");
  // The layout DecodeSurface expects: flags, bit count, then the red, green, blue and alpha masks.
  const uint32_t pf[6] = {pfFlags, h[21], h[22], h[23], h[24], h[25]};
  if (!fourcc) {
    const uint32_t bits = h[21];
    const bool rgb = pfFlags & kPfRgb, lum = pfFlags & kPfLuminance, alphaOnly = pfFlags & kPfAlpha;
    if (!(rgb || lum || alphaOnly)) return Invalid(why, "DDS pixel format not supported");
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return Invalid(why, "DDS bit count not supported");
    // Masks must fit the bit count.
    for (int i = 2; i < 6; ++i)
      if (bits < 32 && (pf[i] >> bits)) return Invalid(why, "DDS channel mask wider than the pixel");
  }
  const int faces = cube ? 6 : 1;
  // Before allocating: the file must hold every surface it claims.
  uint64_t needed = 0;
  // Sums one face's mip chain by the same rules DecodeSurface reads it. A DXT1 256 x 256 top level
  // gives 64 * 64 * 8 = 32768 bytes.
  for (int l = 0, w = width, hh = height; l < levels; ++l, w = w > 1 ? w / 2 : 1, hh = hh > 1 ? hh / 2 : 1)
    needed += fourcc ? uint64_t(fourcc == FourCC('D', 'X', 'T', '1') ? 8 : 16) * ((w + 3) / 4) * ((hh + 3) / 4)
                     : uint64_t(h[21] / 8) * w * hh;
  // Checked before Allocate, so a short file cannot cause a large allocation.
  if (needed * faces > r.left()) return Invalid(why, "DDS data truncated");
  HRESULT hr = Allocate(image, width, height, faces, levels, why);
  if (hr != D3D_OK) return hr;
  bool sawAlpha = false;
  for (int f = 0; f < faces; ++f) {
    int w = width, hh = height;
    for (int l = 0; l < levels; ++l) {
      // Each face is read whole, with all its mips, matching the face-major index that Allocate
      // set up.
      hr = DecodeSurface(r, fourcc, pf, w, hh, image->surfaces[static_cast<size_t>(f) * levels + l], &sawAlpha, why);
      if (hr != D3D_OK) return hr;
      w = w > 1 ? w / 2 : 1;
      hh = hh > 1 ? hh / 2 : 1;
    }
  }
  // Alpha is reported only when some pixel or the format itself showed it.
  image->hasAlpha = sawAlpha;
  return D3D_OK;
}

}  // namespace d3dx8::detail
