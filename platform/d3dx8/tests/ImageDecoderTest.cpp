// The image decoder: each format and variant at probe points, and damaged inputs.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "../../../Src/Kernel/Core/tests/AddressLimit.h"  // a test helper of no kernel code
#include "ImageBytes.h"
#include "d3dx8/ImageDecoder.h"
#include "DamageSweep.h"

using namespace d3dx8test;

namespace {

struct Probe {
  int x, y;
  uint32_t argb;
};

struct Case {
  std::string name;
  Bytes bytes;
  int width, height;
  bool alpha;
  int levels;
  std::vector<Probe> probes;
  int tolerance = 0;
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

// 2 x 2: red, green / blue, white (with alpha 0x80 on white where the format has it).
const std::vector<uint32_t> kQuad = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};

Bytes Dxt1Solid() {
  // One 4 x 4 block: c0 red (0xF800), c1 blue (0x001F); rows: 0 0 0 0 / 1 1 1 1 / 2 2 2 2 / 3 3 3 3.
  Bytes b = DdsHeader(4, 4, 1, kPfFourCC, FourCC("DXT1"), 0, 0, 0, 0, 0, 0);
  Put16(b, 0xF800);
  Put16(b, 0x001F);
  b.insert(b.end(), {0x00, 0x55, 0xAA, 0xFF});
  return b;
}

Bytes Dxt1Transparent() {
  // c0 <= c1 selects three colours and transparent black for index 3.
  Bytes b = DdsHeader(4, 4, 1, kPfFourCC, FourCC("DXT1"), 0, 0, 0, 0, 0, 0);
  Put16(b, 0x001F);
  Put16(b, 0xF800);
  b.insert(b.end(), {0x00, 0x00, 0xAA, 0xFF});
  return b;
}

Bytes Dxt5() {
  Bytes b = DdsHeader(4, 4, 1, kPfFourCC, FourCC("DXT5"), 0, 0, 0, 0, 0, 0);
  // Alpha 255 and 0 with 6 steps; index 0 for the first row, 1 for the rest.
  b.push_back(255);
  b.push_back(0);
  // 16 indices of 3 bits: first four 0, then twelve 1.
  uint64_t idx = 0;
  for (int i = 4; i < 16; ++i) idx |= uint64_t(1) << (3 * i);
  for (int i = 0; i < 6; ++i) b.push_back(uint8_t(idx >> (8 * i)));
  Put16(b, 0x07E0);  // green
  Put16(b, 0x0000);
  b.insert(b.end(), {0, 0, 0, 0});
  return b;
}

Bytes Dxt3() {
  Bytes b = DdsHeader(4, 4, 1, kPfFourCC, FourCC("DXT3"), 0, 0, 0, 0, 0, 0);
  // Explicit alpha: pixel 0 alpha 0x3 (51), others 0xF.
  b.push_back(0xF3);
  for (int i = 1; i < 8; ++i) b.push_back(0xFF);
  Put16(b, 0xFFFF);
  Put16(b, 0x0000);
  b.insert(b.end(), {0, 0, 0, 0});
  return b;
}

Bytes DdsArgb8888WithMips() {
  Bytes b = DdsHeader(2, 2, 2, kPfRgb | kPfAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0);
  for (uint32_t p : kQuad) Put32(b, p);
  Put32(b, 0xFF123456u);  // the 1 x 1 level
  return b;
}

Bytes DdsRgb565() {
  Bytes b = DdsHeader(2, 1, 1, kPfRgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0, 0);
  Put16(b, 0xF800);
  Put16(b, 0x001F);
  return b;
}

Bytes DdsL8() {
  Bytes b = DdsHeader(2, 1, 1, kPfLuminance, 0, 8, 0xFF, 0, 0, 0, 0);
  b.insert(b.end(), {0x40, 0xC0});
  return b;
}

Bytes DdsA8L8() {
  Bytes b = DdsHeader(1, 1, 1, kPfLuminance | kPfAlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00, 0);
  Put16(b, 0x8020);
  return b;
}

Bytes DdsA8() {
  Bytes b = DdsHeader(1, 1, 1, kPfAlpha, 0, 8, 0, 0, 0, 0xFF, 0);
  b.push_back(0x7F);
  return b;
}

Bytes DdsCube(int faces) {
  Bytes b = DdsHeader(1, 1, 1, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, kCube | kAllFaces);
  for (int f = 0; f < faces; ++f) Put32(b, 0xFF000000u | (uint32_t(f) * 40));
  return b;
}

Bytes Tga24BottomUp() {
  Bytes b = TgaHeader(2, 2, 2, 24, 0);
  // Bottom row first: blue, white; then red, green.
  b.insert(b.end(), {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0});
  return b;
}

Bytes Tga32TopDownRle() {
  Bytes b = TgaHeader(10, 3, 1, 32, 0x28);
  b.insert(b.end(), {0x81, 0x00, 0x00, 0xFF, 0x80});  // run of 2: red, alpha 0x80
  b.insert(b.end(), {0x00, 0xFF, 0x00, 0x00, 0xFF});  // raw 1: blue
  return b;
}

Bytes Tga16() {
  Bytes b = TgaHeader(2, 1, 1, 16, 0x21);
  Put16(b, 0x8000 | (31 << 10));  // opaque red
  return b;
}

Bytes TgaMapped() {
  Bytes b = TgaHeader(1, 2, 1, 8, 0x20, 2, 24);
  b.insert(b.end(), {0, 0xFF, 0, 0xFF, 0, 0});  // entries: green, blue
  b.insert(b.end(), {1, 0});
  return b;
}

Bytes TgaGreyRle() {
  Bytes b = TgaHeader(11, 4, 1, 8, 0x20);
  b.insert(b.end(), {0x83, 0x80});
  return b;
}

Bytes Bmp24() {
  Bytes b = BmpInfo(2, 2, 24, 0, 0);
  // Bottom-up rows padded to 8 bytes: blue, white; red, green.
  b.insert(b.end(), {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0});
  b.insert(b.end(), {0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
  return b;
}

Bytes Bmp8TopDown() {
  Bytes b = BmpInfo(3, -1, 8, 0, 2);
  Put32(b, 0x000000FF);  // entry 0: red (B G R 0 order: FF 00 00 00 is blue) -> blue
  Put32(b, 0x00FF0000);  // entry 1: red
  b.insert(b.end(), {1, 0, 1, 0});
  return b;
}

Bytes Bmp1() {
  Bytes b = BmpInfo(9, 1, 1, 0, 2);
  Put32(b, 0);
  Put32(b, 0x00FFFFFF);
  b.insert(b.end(), {0xAA, 0x80, 0, 0});
  return b;
}

Bytes Bmp4() {
  Bytes b = BmpInfo(3, 1, 4, 0, 16);
  for (uint32_t i = 0; i < 16; ++i) Put32(b, i * 0x111111);
  b.insert(b.end(), {0x0F, 0x80, 0, 0});
  return b;
}

Bytes BmpRle8() {
  Bytes b = BmpInfo(4, 2, 8, 1, 2);
  Put32(b, 0x0000FF00);  // green
  Put32(b, 0x00FF0000);  // red
  b.insert(b.end(), {4, 1, 0, 0, 0, 4, 0, 1, 1, 0, 0, 0, 0, 1});  // row0: red x4; row1 absolute 0 1 1 0
  return b;
}

Bytes BmpRle4() {
  Bytes b = BmpInfo(4, 1, 4, 2, 2);
  Put32(b, 0x000000FF);
  Put32(b, 0x00FFFFFF);
  b.insert(b.end(), {4, 0x01, 0, 1});  // run of 4 alternating 0, 1
  return b;
}

Bytes Bmp32BitFieldsV5() {
  Bytes b = Text("BM");
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 14 + 124);
  Put32(b, 124);
  Put32(b, 1);
  Put32(b, 1);
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, 3);
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  Put32(b, 0x000000FF);  // red in the low byte
  Put32(b, 0x0000FF00);
  Put32(b, 0x00FF0000);
  Put32(b, 0xFF000000);
  while (b.size() < 14 + 124) b.push_back(0);
  Put32(b, 0x40302010u);
  return b;
}

Bytes BmpCore() {
  Bytes b = Text("BM");
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 14 + 12 + 6);
  Put32(b, 12);
  Put16(b, 2);
  Put16(b, 1);
  Put16(b, 1);
  Put16(b, 1);
  b.insert(b.end(), {0, 0, 0, 0xFF, 0xFF, 0xFF});
  b.insert(b.end(), {0x40, 0, 0, 0});
  return b;
}

Bytes Bmp16() {
  Bytes b = BmpInfo(1, 1, 16, 0, 0);
  Put16(b, 31);  // blue in 5-5-5
  Put16(b, 0);
  return b;
}

TEST(ImageDecoder, FormatsGiveTheirPixels) {
  std::vector<uint32_t> gradient(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) gradient[y * 16 + x] = x < 8 ? 0xFFFF0000u : (y < 4 ? 0x8000FF00u : 0xFF0000FFu);
  std::vector<uint32_t> solid(16 * 16, 0xFF3080C0u);
  for (int i = 0; i < 64; ++i) solid[i] = 0xFFFFFFFFu;
  const Case cases[] = {
      {"dxt1", Dxt1Solid(), 4, 4, false, 1, {{0, 0, 0xFFFF0000u}, {3, 1, 0xFF0000FFu}, {0, 2, 0xFFAA0055u}, {0, 3, 0xFF5500AAu}}, 1},
      {"dxt1 transparent", Dxt1Transparent(), 4, 4, true, 1, {{0, 0, 0xFF0000FFu}, {0, 2, 0xFF80007Fu}, {2, 3, 0x00000000u}}, 1},
      {"dxt5", Dxt5(), 4, 4, true, 1, {{0, 0, 0xFF00FF00u}, {1, 2, 0x0000FF00u}}, 0},
      {"dxt3", Dxt3(), 4, 4, true, 1, {{0, 0, 0x33FFFFFFu}, {1, 0, 0xFFFFFFFFu}}, 0},
      {"dds a8r8g8b8 with mips", DdsArgb8888WithMips(), 2, 2, true, 2, {{1, 0, 0xFF00FF00u}, {1, 1, 0x80FFFFFFu}}, 0},
      {"dds r5g6b5", DdsRgb565(), 2, 1, false, 1, {{0, 0, 0xFFFF0000u}, {1, 0, 0xFF0000FFu}}, 0},
      {"dds l8", DdsL8(), 2, 1, false, 1, {{0, 0, 0xFF404040u}, {1, 0, 0xFFC0C0C0u}}, 0},
      {"dds a8l8", DdsA8L8(), 1, 1, true, 1, {{0, 0, 0x80202020u}}, 0},
      {"dds a8", DdsA8(), 1, 1, true, 1, {{0, 0, 0x7F000000u}}, 0},
      {"tga 24 bottom-up", Tga24BottomUp(), 2, 2, false, 1, {{0, 0, 0xFFFF0000u}, {1, 0, 0xFF00FF00u}, {0, 1, 0xFF0000FFu}}, 0},
      {"tga 32 rle top-down", Tga32TopDownRle(), 3, 1, true, 1, {{1, 0, 0x80FF0000u}, {2, 0, 0xFF0000FFu}}, 0},
      {"tga 16", Tga16(), 1, 1, true, 1, {{0, 0, 0xFFFF0000u}}, 0},
      {"tga colour map", TgaMapped(), 2, 1, false, 1, {{0, 0, 0xFF0000FFu}, {1, 0, 0xFF00FF00u}}, 0},
      {"tga grey rle", TgaGreyRle(), 4, 1, false, 1, {{3, 0, 0xFF808080u}}, 0},
      {"bmp 24", Bmp24(), 2, 2, false, 1, {{0, 0, 0xFFFF0000u}, {1, 0, 0xFF00FF00u}, {0, 1, 0xFF0000FFu}, {1, 1, 0xFFFFFFFFu}}, 0},
      {"bmp 8 top-down", Bmp8TopDown(), 3, 1, false, 1, {{0, 0, 0xFFFF0000u}, {1, 0, 0xFF0000FFu}}, 0},
      {"bmp 1", Bmp1(), 9, 1, false, 1, {{0, 0, 0xFFFFFFFFu}, {1, 0, 0xFF000000u}, {8, 0, 0xFFFFFFFFu}}, 0},
      {"bmp 4", Bmp4(), 3, 1, false, 1, {{0, 0, 0xFF000000u}, {1, 0, 0xFFFFFFFFu}, {2, 0, 0xFF888888u}}, 0},
      {"bmp rle8", BmpRle8(), 4, 2, false, 1, {{0, 1, 0xFFFF0000u}, {0, 0, 0xFF00FF00u}, {1, 0, 0xFFFF0000u}}, 0},
      {"bmp rle4", BmpRle4(), 4, 1, false, 1, {{0, 0, 0xFF0000FFu}, {1, 0, 0xFFFFFFFFu}, {2, 0, 0xFF0000FFu}}, 0},
      {"bmp v5 bit fields", Bmp32BitFieldsV5(), 1, 1, true, 1, {{0, 0, 0x40102030u}}, 0},
      {"bmp core", BmpCore(), 2, 1, false, 1, {{0, 0, 0xFF000000u}, {1, 0, 0xFFFFFFFFu}}, 0},
      {"bmp 16", Bmp16(), 1, 1, false, 1, {{0, 0, 0xFF0000FFu}}, 0},
      {"p1", Text("P1\n# two\n2 1\n1 0\n"), 2, 1, false, 1, {{0, 0, 0xFF000000u}, {1, 0, 0xFFFFFFFFu}}, 0},
      {"p2", Text("P2 2 1 10 5 10"), 2, 1, false, 1, {{0, 0, 0xFF808080u}, {1, 0, 0xFFFFFFFFu}}, 0},
      {"p3", Text("P3 1 1 255 # c\n 255 0 128\n"), 1, 1, false, 1, {{0, 0, 0xFFFF0080u}}, 0},
      {"p4", Bytes{'P', '4', ' ', '9', ' ', '1', '\n', 0x80, 0x80}, 9, 1, false, 1, {{0, 0, 0xFF000000u}, {1, 0, 0xFFFFFFFFu}, {8, 0, 0xFF000000u}}, 0},
      {"p5 16-bit", Bytes{'P', '5', ' ', '1', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n', 0x80, 0x00}, 1, 1, false, 1, {{0, 0, 0xFF808080u}}, 0},
      {"p6", Bytes{'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3}, 1, 1, false, 1, {{0, 0, 0xFF010203u}}, 0},
      {"png rgba", Png(2, 2, kQuad, PNG_COLOR_TYPE_RGB_ALPHA, 8, false), 2, 2, true, 1, {{0, 0, 0xFFFF0000u}, {1, 1, 0x80FFFFFFu}}, 0},
      {"png rgb 16-bit interlaced", Png(16, 8, gradient, PNG_COLOR_TYPE_RGB, 16, true), 16, 8, false, 1, {{0, 0, 0xFFFF0000u}, {15, 7, 0xFF0000FFu}}, 0},
      {"png grey alpha", Png(2, 2, kQuad, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false), 2, 2, true, 1, {{1, 0, 0xFFFFFFFFu}, {0, 1, 0xFF000000u}, {1, 1, 0x80FFFFFFu}}, 0},
      {"png grey 1-bit", Png(2, 2, kQuad, PNG_COLOR_TYPE_GRAY, 1, false), 2, 2, false, 1, {{1, 0, 0xFFFFFFFFu}, {0, 0, 0xFF000000u}}, 0},
      {"png palette 2-bit with transparency", Png(2, 2, kQuad, PNG_COLOR_TYPE_PALETTE, 2, false), 2, 2, true, 1, {{0, 0, 0x80FF0000u}, {0, 1, 0xFF0000FFu}}, 0},
      {"jpeg baseline", Jpeg(16, 16, solid, 3, false), 16, 16, false, 1, {{2, 2, 0xFFFFFFFFu}, {12, 12, 0xFF3080C0u}}, 6},
      {"jpeg progressive", Jpeg(16, 16, solid, 3, true), 16, 16, false, 1, {{12, 12, 0xFF3080C0u}}, 6},
      {"jpeg grey", Jpeg(16, 16, solid, 1, false), 16, 16, false, 1, {{12, 12, 0xFF808080u}}, 6},
      {"jpeg cmyk", Jpeg(16, 16, solid, 4, false), 16, 16, false, 1, {{12, 12, 0xFF3080C0u}}, 6},
  };
  for (const Case& c : cases) {
    d3dx8::DecodedImage image;
    std::string why;
    ASSERT_EQ(d3dx8::DecodeImage(c.bytes.data(), c.bytes.size(), &image, &why), D3D_OK) << c.name << ": " << why;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.hasAlpha, c.alpha) << c.name;
    EXPECT_EQ(image.levels, c.levels) << c.name;
    EXPECT_FALSE(image.cube) << c.name;
    for (const Probe& p : c.probes) {
      uint32_t got = image.surfaces[0][size_t(p.y) * image.width + p.x];
      EXPECT_TRUE(Near(got, p.argb, c.tolerance))
          << c.name << " at " << p.x << "," << p.y << ": " << std::hex << got << " want " << p.argb;
    }
  }
}

TEST(ImageDecoder, CubeMapsNeedAllSixFaces) {
  Bytes six = DdsCube(6);
  d3dx8::DecodedImage image;
  ASSERT_EQ(d3dx8::DecodeImage(six.data(), six.size(), &image), D3D_OK);
  EXPECT_TRUE(image.cube);
  ASSERT_EQ(image.surfaces.size(), 6u);
  EXPECT_EQ(image.surfaces[5][0], 0xFF0000C8u);
  Bytes five = DdsHeader(1, 1, 1, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, kCube | (kAllFaces & ~0x8000u));
  for (int f = 0; f < 5; ++f) Put32(five, 0);
  EXPECT_EQ(d3dx8::DecodeImage(five.data(), five.size(), &image), D3DXERR_INVALIDDATA);
}

// An image whose pixels find no memory is not taken for a damaged one: the decoder
// says that memory ran out, for what. Images of 8192 x 8192 (256 MiB decoded) in a
// child allowed 64 MiB more address space.
TEST(ImageDecoder, ImagesMemoryCannotBeFoundForSaySo) {
  const std::vector<uint32_t> pixel(1, 0xFF808080u);
  Bytes tgaRuns = TgaHeader(10, 8192, 8192, 24, 0);  // run packets of 128 grey pixels
  for (int i = 0; i < 8192 * 64; ++i) tgaRuns.insert(tgaRuns.end(), {0xFF, 0x80, 0x80, 0x80});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"PNG", BlankPng(8192, 8192), "memory ran out for the 268435456 bytes of a 8192 x 8192 image"},
      {"JPEG", BlankJpeg(8192, 8192), "memory ran out for the 268435456 bytes of a 8192 x 8192 image"},
      {"TGA", tgaRuns, "memory ran out for the 268435456 bytes of a 8192 x 8192 image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = addresslimit::RunWithin(64u << 20, [&] {
      d3dx8::DecodedImage image;
      std::string why;
      const HRESULT hr = d3dx8::DecodeImage(c.bytes.data(), c.bytes.size(), &image, &why);
      if (!addresslimit::kLimited) return hr == D3D_OK && image.width == 8192 ? 0 : 1;  // the image is decoded
      if (hr != E_OUTOFMEMORY) return 2;
      if (why != c.reason) {
        std::fprintf(stderr, "why: %s\n", why.c_str());
        return 3;
      }
      return image.surfaces.empty() && image.width == 0 ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
  }
}

TEST(ImageDecoder, DamagedInputsAreRefused) {
  Bytes truncatedPng = Png(2, 2, kQuad, PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
  truncatedPng.resize(truncatedPng.size() / 2);
  std::vector<uint32_t> solid(16 * 16, 0xFF3080C0u);
  Bytes badJpeg = Jpeg(16, 16, solid, 3, false);
  badJpeg.resize(20);
  Bytes hugeTga = TgaHeader(2, 50000, 50000, 24, 0);
  hugeTga.resize(hugeTga.size() + 64);
  Bytes hugeDds = DdsHeader(100000, 4, 1, kPfFourCC, FourCC("DXT1"), 0, 0, 0, 0, 0, 0);
  Bytes bigClaim = DdsHeader(8192, 8192, 1, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0);  // no data
  Bytes runPastEnd = TgaHeader(10, 2, 1, 24, 0);
  runPastEnd.insert(runPastEnd.end(), {0x82, 0, 0, 0});  // a run of 3 into 2 pixels
  Bytes rleRowOverflow = BmpInfo(2, 1, 8, 1, 1);
  Put32(rleRowOverflow, 0);
  rleRowOverflow.insert(rleRowOverflow.end(), {3, 0, 0, 1});
  Bytes bmpPaletteIndex = BmpInfo(1, 1, 8, 0, 300);
  Bytes volume = DdsHeader(1, 1, 1, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0x200000);
  Put32(volume, 0);
  Bytes tgaBadIndex = TgaHeader(1, 1, 1, 8, 0x20, 1, 24);
  tgaBadIndex.insert(tgaBadIndex.end(), {0, 0, 0, 5});
  // A map whose first entry is 1: index 0 names an entry the file does not hold.
  Bytes tgaIndexBeforeMap = TgaHeader(1, 1, 1, 8, 0x20, 1, 24);
  tgaIndexBeforeMap[3] = 1;
  tgaIndexBeforeMap.insert(tgaIndexBeforeMap.end(), {0, 0, 0, 0});
  // Palettes of two colours whose pixels name the sixth: plain, an encoded run and an
  // absolute run.
  Bytes bmpIndexPastPalette = BmpInfo(1, 1, 8, 0, 2);
  bmpIndexPastPalette.insert(bmpIndexPastPalette.end(), {0, 0, 255, 0, 255, 0, 0, 0, 5, 0, 0, 0});
  Bytes bmpRunIndexPastPalette = BmpInfo(2, 1, 8, 1, 2);
  bmpRunIndexPastPalette.insert(bmpRunIndexPastPalette.end(), {0, 0, 255, 0, 255, 0, 0, 0, 2, 5, 0, 1});
  Bytes bmpAbsoluteIndexPastPalette = BmpInfo(3, 1, 8, 1, 2);
  bmpAbsoluteIndexPastPalette.insert(bmpAbsoluteIndexPastPalette.end(),
                                     {0, 0, 255, 0, 255, 0, 0, 0, 0, 3, 1, 0, 5, 0, 0, 1});
  // A chunk whose length field claims almost 2 GiB in a file of a hundred bytes: it
  // is refused without an allocation of that size (the fuzzer's memory limit holds it).
  static const char kClaim[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x02\x03\x00\x00\x00\x0f\xd8\xe5\xb7\x00\x00\x00\x26\x73\x73\x73\x73\x73\x73\x73\x73\x7a\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x3b\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x73\x50\x4c\x54\x45\x0a";
  const Bytes chunkClaims2GiB(kClaim, kClaim + sizeof kClaim - 1);
  struct Bad {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", Bytes{}},
      {"dds header truncated", Text("DDS 1234")},
      {"dds side over 8192", hugeDds},
      {"dds claims more data than it has", bigClaim},
      {"dds volume", volume},
      {"tga side over 8192", hugeTga},
      {"tga run past the end", runPastEnd},
      {"tga colour index outside the map", tgaBadIndex},
      {"tga colour index before the map's first entry", tgaIndexBeforeMap},
      {"bmp colour index past the palette", bmpIndexPastPalette},
      {"bmp run's colour index past the palette", bmpRunIndexPastPalette},
      {"bmp absolute run's colour index past the palette", bmpAbsoluteIndexPastPalette},
      {"bmp header truncated", Text("BM\x10\x00")},
      {"bmp rle run past the row", rleRowOverflow},
      {"bmp palette of 300", bmpPaletteIndex},
      {"ppm without size", Text("P6\n")},
      {"ppm sample missing", Text("P3 2 1 255 1 2 3 4")},
      {"ppm maxval too large", Text("P5 1 1 70000\n\x01")},
      {"ppm 100000 pixels a side", Text("P5 100000 1 255\n")},
      {"png truncated", truncatedPng},
      {"png chunk claiming 2 GiB", chunkClaims2GiB},
      {"jpeg truncated header", badJpeg},
      {"unrecognised", Text("hello, world, this is no image")},
  };
  for (const Bad& c : cases) {
    d3dx8::DecodedImage image;
    std::string why;
    EXPECT_EQ(d3dx8::DecodeImage(c.bytes.data(), c.bytes.size(), &image, &why), D3DXERR_INVALIDDATA) << c.name;
    EXPECT_TRUE(image.surfaces.empty()) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    // Refused from the length field alone, before the library allocates for it.
    if (c.bytes == chunkClaims2GiB) EXPECT_NE(why.find("runs past the end"), std::string::npos) << why;
  }
}

// The pixels a JPEG's frame header declares: width x height of its first SOFn
// segment, found by walking the segments before it (0 when there is none).
size_t JpegDeclared(const Bytes& b) {
  for (size_t at = 2; at + 4 <= b.size();) {
    if (b[at] != 0xFF) return 0;
    const uint8_t marker = b[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return at + 9 <= b.size() ? size_t(b[at + 5] << 8 | b[at + 6]) * size_t(b[at + 7] << 8 | b[at + 8]) : 0;
    if (marker == 0xD9 || marker == 0xDA) return 0;
    at += 2 + size_t(b[at + 2] << 8 | b[at + 3]);
  }
  return 0;
}

// A noisy RGB picture, so that a JPEG of it has coded data all through.
std::vector<uint32_t> Noise(int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  uint32_t state = 12345;
  for (uint32_t& p : pixels) {
    state = state * 1103515245u + 12345u;
    p = 0xFF000000u | (state >> 8);
  }
  return pixels;
}

// The pixels a PNG's header declares: width x height of its IHDR chunk.
size_t PngDeclared(const Bytes& b) {
  if (b.size() < 24) return 0;
  auto be32 = [&](size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | uint32_t{b[at + 3]};
  };
  return size_t{be32(16)} * be32(20);
}

// Decodes `bytes`: refused as damaged, with a reason that starts with `prefix`
// and holds `why`, and nothing kept; or, when `why` is null, decoded whole, with
// `pixels` pixels.
void ExpectRefusedOrWhole(const Bytes& bytes, const char* why, size_t pixels, const char* prefix) {
  d3dx8::DecodedImage image;
  std::string reason;
  const HRESULT hr = d3dx8::DecodeImage(bytes.data(), bytes.size(), &image, &reason);
  if (why) {
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(reason.rfind(prefix, 0), 0u) << reason;
    EXPECT_NE(reason.find(why), std::string::npos) << reason;
    EXPECT_TRUE(image.surfaces.empty());
  } else {
    EXPECT_EQ(hr, D3D_OK) << reason;
    ASSERT_EQ(image.surfaces.size(), 1u);
    EXPECT_EQ(image.surfaces[0].size(), pixels);
  }
}

// What libjpeg warns of is damage: data ending early, a segment ending before its
// blocks, bytes where a marker belongs. Each would otherwise be made up (grey rows)
// or passed over. An unknown JFIF revision alone is no damage: the data reads as
// any other.
TEST(ImageDecoder, JpegDataTheDecoderWarnsOfIsDamage) {
  const Bytes whole = Jpeg(256, 256, Noise(256, 256), 3, false);
  Bytes halfWithEnd(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
  halfWithEnd.insert(halfWithEnd.end(), {0xFF, 0xD9});
  const Bytes half(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
  Bytes extraneous(whole.begin(), whole.end() - 2);
  extraneous.insert(extraneous.end(), {0x12, 0x34, 0x56, 0xFF, 0xD9});
  Bytes jfif = whole;
  ASSERT_EQ(std::string(jfif.begin() + 6, jfif.begin() + 10), "JFIF");
  jfif[11] = 2;  // major revision 2
  struct Case {
    const char* what;
    Bytes bytes;
    const char* why;  // found in the reason; null: decoded whole
  } cases[] = {
      {"cut at half, its end marker kept", halfWithEnd, "JPEG: Corrupt JPEG data: premature end of data segment"},
      {"cut at half", half, "JPEG: Premature end of JPEG file"},
      {"bytes before the end marker", extraneous, "extraneous bytes before marker 0xd9"},
      {"an unknown JFIF revision", jfif, nullptr},
      {"whole", whole, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefusedOrWhole(c.bytes, c.why, 256u * 256u, "JPEG: ");
  }
}

// The bit-exact CRC of a PNG chunk (its type and data).
uint32_t PngCrc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A PNG chunk of `type` holding `data`, its check sum right.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk;
  for (int i = 3; i >= 0; --i) chunk.push_back(uint8_t(data.size() >> (8 * i)));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uint32_t crc = PngCrc(chunk.data() + 4, chunk.size() - 4);
  for (int i = 3; i >= 0; --i) chunk.push_back(uint8_t(crc >> (8 * i)));
  return chunk;
}

// Where the chunk of `type` starts in `png` (its length field).
size_t PngChunkAt(const Bytes& png, const char* type) {
  for (size_t at = 8; at + 8 <= png.size();
       at += 12 + (size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3]))
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
  return png.size();
}

// What libpng goes on past with a warning and makes wrong is damage: image data
// left over after the image, a chunk whose check sum is wrong (dropped, so a
// transparency chunk would be lost). A chunk it reads whole is no damage.
TEST(ImageDecoder, PngDataLibpngWarnsOfIsDamage) {
  const Bytes png = Png(2, 2, kQuad, PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
  const size_t idat = PngChunkAt(png, "IDAT");
  ASSERT_LT(idat, png.size());
  const size_t idatLength = size_t(png[idat]) << 24 | size_t(png[idat + 1]) << 16 | size_t(png[idat + 2]) << 8 | png[idat + 3];
  auto withChunk = [&](const Bytes& chunk) {
    Bytes b(png.begin(), png.begin() + std::ptrdiff_t(idat));
    b.insert(b.end(), chunk.begin(), chunk.end());
    b.insert(b.end(), png.begin() + std::ptrdiff_t(idat), png.end());
    return b;
  };
  const Bytes text = PngChunk("tEXt", Text(std::string("Title") + '\0' + "Quad"));
  Bytes badText = text;
  badText.back() ^= 1;
  // The image data and two bytes more, in one IDAT.
  Bytes data(png.begin() + std::ptrdiff_t(idat + 8), png.begin() + std::ptrdiff_t(idat + 8 + idatLength));
  data.insert(data.end(), {0x03, 0x00});
  Bytes extra(png.begin(), png.begin() + std::ptrdiff_t(idat));
  const Bytes longer = PngChunk("IDAT", data);
  extra.insert(extra.end(), longer.begin(), longer.end());
  extra.insert(extra.end(), png.begin() + std::ptrdiff_t(idat + 12 + idatLength), png.end());
  struct Case {
    const char* what;
    Bytes bytes;
    const char* why;  // found in the reason; null: decoded whole
  } cases[] = {
      {"a text chunk whose check sum is wrong", withChunk(badText), "CRC error"},
      {"image data left over", extra, "compressed data"},
      {"a text chunk", withChunk(text), nullptr},
      {"as written", png, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefusedOrWhole(c.bytes, c.why, 4u, "PNG: ");
  }
}

// A size its bytes cannot hold is damage, said as damage and found before the
// decoder spends time or memory on the size: a small JPEG or PNG whose header
// claims 8192 x 8192 pixels (256 MiB decoded), in a child allowed 64 MiB more
// address space.
TEST(ImageDecoder, ASizeTheBytesCannotHoldIsDamage) {
  Bytes jpeg = Jpeg(16, 16, Noise(16, 16), 3, false);
  for (size_t at = 2; at + 9 <= jpeg.size(); at += 2 + size_t(jpeg[at + 2] << 8 | jpeg[at + 3])) {
    if (jpeg[at + 1] == 0xC0) {
      jpeg[at + 5] = 0x20, jpeg[at + 6] = 0;  // height 8192
      jpeg[at + 7] = 0x20, jpeg[at + 8] = 0;  // width 8192
      break;
    }
  }
  ASSERT_EQ(JpegDeclared(jpeg), 8192u * 8192u);
  Bytes png = Png(2, 2, kQuad, PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
  ASSERT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  for (size_t at : {16u, 20u}) png[at] = 0, png[at + 1] = 0, png[at + 2] = 0x20, png[at + 3] = 0;
  const uint32_t crc = PngCrc(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
  ASSERT_EQ(PngDeclared(png), 8192u * 8192u);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string why;
  } cases[] = {
      {"JPEG", jpeg, "JPEG: 8192 x 8192 pixels cannot be held in the "},
      {"PNG", png, "PNG: 8192 x 8192 pixels cannot be held in the "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int result = addresslimit::RunWithin(64u << 20, [&] {
      d3dx8::DecodedImage image;
      std::string why;
      const HRESULT hr = d3dx8::DecodeImage(c.bytes.data(), c.bytes.size(), &image, &why);
      if (hr != D3DXERR_INVALIDDATA || why.rfind(c.why, 0) != 0) {
        std::fprintf(stderr, "result %08x, why: %s\n", unsigned(hr), why.c_str());
        return 1;
      }
      return image.surfaces.empty() ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
  }
}

// Damaged copies of small PNG, BMP and JPEG files (each byte of their headers and
// first pixels changed: turned over, zero, one more, one less; the file cut every
// few bytes, a JPEG also with its end marker put back): each is refused as damaged
// with its reason (never as memory running out: nothing here asks for much), or
// decoded with every pixel its header declares.
TEST(ImageDecoder, DamagedCopiesAreRefusedAsDamagedOrDecodedWhole) {
  std::vector<uint32_t> six = {0xFF102030u, 0x80405060u, 0xFF708090u, 0x00A0B0C0u, 0xFFD0E0F0u, 0x7F000000u};
  struct Sample {
    const char* name;
    Bytes bytes;
    size_t head;  // bytes changed one at a time
    // The pixels the header of `b` declares.
    std::function<size_t(const Bytes& b)> declared;
  } samples[] = {
      {"png", Png(3, 2, six, PNG_COLOR_TYPE_RGB_ALPHA, 8, false), 64, PngDeclared},
      {"png interlaced", Png(3, 2, six, PNG_COLOR_TYPE_RGB, 8, true), 64, PngDeclared},
      {"bmp 24-bit", Bmp24(), 70, nullptr},
      {"bmp 8-bit run-length", BmpRle8(), 80, nullptr},
      // Headers (markers, quantisation and Huffman tables, frame and scan headers)
      // and the first coded bytes.
      {"jpeg", Jpeg(16, 16, Noise(16, 16), 3, false), 700, JpegDeclared},
      {"jpeg progressive", Jpeg(16, 8, Noise(16, 8), 3, true), 700, JpegDeclared},
      {"jpeg grey", Jpeg(8, 8, Noise(8, 8), 1, false), 400, JpegDeclared},
  };
  auto bmpDeclared = [](const Bytes& b) -> size_t {
    if (b.size() < 26) return 0;
    int32_t w, h;
    std::memcpy(&w, b.data() + 18, 4);
    std::memcpy(&h, b.data() + 22, 4);
    return size_t(std::abs(int64_t{w})) * size_t(std::abs(int64_t{h}));
  };
  for (Sample& s : samples) {
    SCOPED_TRACE(s.name);
    if (!s.declared) s.declared = bmpDeclared;
    size_t decoded = 0;
    std::vector<trv::testing::DamagedCopy> copies =
        trv::testing::DamagedCopies(s.bytes, s.head, trv::testing::CutsEvery(s.bytes.size(), 3));
    for (trv::testing::DamagedCopy& copy : trv::testing::OffByOneCopies(s.bytes, s.head)) copies.push_back(copy);
    // A file cut with its end marker kept, as a cut texture is often mended.
    if (std::string(s.name).rfind("jpeg", 0) == 0)
      for (const size_t cut : trv::testing::CutsEvery(s.bytes.size() - 2, 5)) {
        trv::testing::DamagedCopy copy{"cut at " + std::to_string(cut) + ", end marker kept",
                                       Bytes(s.bytes.begin(), s.bytes.begin() + std::ptrdiff_t(cut))};
        copy.bytes.insert(copy.bytes.end(), {0xFF, 0xD9});
        copies.push_back(copy);
      }
    for (const trv::testing::DamagedCopy& copy : copies) {
      d3dx8::DecodedImage image;
      std::string why;
      const HRESULT hr = d3dx8::DecodeImage(copy.bytes.data(), copy.bytes.size(), &image, &why);
      trv::testing::ReadOutcome out;
      out.refused = hr != D3D_OK;
      out.reason = why;
      out.declared = s.declared(copy.bytes);
      out.read = image.surfaces.empty() ? 0 : image.surfaces[0].size();
      trv::testing::ExpectAccountsForEveryRecord(copy, out);
      if (!out.refused) {
        ++decoded;
        continue;
      }
      SCOPED_TRACE(copy.what);
      EXPECT_EQ(hr, D3DXERR_INVALIDDATA) << why;
      EXPECT_EQ(why.find("memory ran out"), std::string::npos) << why;
      EXPECT_TRUE(image.surfaces.empty());
    }
    // Every chunk of a PNG carries a check sum, so only the BMPs have bytes a decoder
    // takes as they come.
    if (std::string(s.name).rfind("bmp", 0) == 0) EXPECT_GT(decoded, 0u);
  }
}

}  // namespace
