// Small image files made by the tests: DDS, TGA, BMP and PPM bytes written by hand,
// PNG and JPEG written with libpng and libjpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx8test {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);
Bytes Text(const std::string& s);

// A DDS header; fourcc 0 for an uncompressed format with the masks.
Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t mips, uint32_t pfFlags, uint32_t fourcc, uint32_t bits,
                uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t caps2);
uint32_t FourCC(const char* s);
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
constexpr uint32_t kCube = 0x200, kAllFaces = 0xFC00;

// A TGA header.
Bytes TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
                uint16_t mapLength = 0, uint8_t mapBits = 0);

// A BMP file header plus an info header (40 bytes) of the fields given.
Bytes BmpInfo(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t paletteEntries,
              uint32_t extraBeforePixels = 0);

// PNG of pixels 0xAARRGGBB in the colour type (PNG_COLOR_TYPE_*) and bit depth.
Bytes Png(int width, int height, const std::vector<uint32_t>& argb, int colourType, int depth, bool interlaced);
// JPEG of pixels (grey when components is 1; CMYK when 4).
Bytes Jpeg(int width, int height, const std::vector<uint32_t>& argb, int components, bool progressive);

// Grey images of any size, made a row at a time (the pixels are never held whole):
// PNG and JPEG.
Bytes BlankPng(int width, int height);
Bytes BlankJpeg(int width, int height);

}  // namespace d3dx8test
