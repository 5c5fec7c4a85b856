/*
 * Lays out small image files in memory for the decoder tests. Put16 and Put32 append little-endian
 * values, and the DDS, TGA and BMP builders use them to write headers only, leaving palettes and
 * pixels for the caller to append. PNG and JPEG files come whole from libpng and libjpeg writing
 * into memory, either from 0xAARRGGBB pixels or, for the blank images, from one grey row repeated.
 */
#include "ImageBytes.h"

#include <png.h>
#include <stdio.h>

#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace d3dx8test {

// Low byte first, and bits above 16 are dropped, so Put16(b, 0x1234) appends 0x34, 0x12.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The first character lands in the low byte, so Put32 of the result writes the four characters in
// their own order; s must hold at least four.
uint32_t FourCC(const char* s) {
  return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
         (uint32_t(uint8_t(s[3])) << 24);
}

Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t mips, uint32_t pfFlags, uint32_t fourcc, uint32_t bits,
                uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t caps2) {
  Bytes out = Text("DDS ");
  Put32(out, 124);
  // The 0x20000 bit is added only when there is more than one level.
  Put32(out, 0x1007 | (mips > 1 ? 0x20000 : 0));
  Put32(out, height);
  Put32(out, width);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, mips);
  // Eleven reserved words bring the pixel format to file offset 76.
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, 32);
  Put32(out, pfFlags);
  Put32(out, fourcc);
  Put32(out, bits);
  Put32(out, r);
  Put32(out, g);
  Put32(out, b);
  Put32(out, a);
  // Caps, caps2 (where a cube map's flags go) and three zero words end the header at 128 bytes:
  // the 4-byte magic plus the 124 declared.
  Put32(out, 0x1000);
  Put32(out, caps2);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  return out;
}

// An 18-byte header with no ID field; the colour-map type is 1 only when mapLength is nonzero.
Bytes TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor, uint16_t mapLength,
                uint8_t mapBits) {
  Bytes b = {0, uint8_t(mapLength ? 1 : 0), type};
  // The map's first entry index is always 0 here; a test overwrites byte 3 to move it.
  Put16(b, 0);
  Put16(b, mapLength);
  b.push_back(mapBits);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, width);
  Put16(b, height);
  b.push_back(depth);
  b.push_back(descriptor);
  return b;
}

// A 14-byte file header plus a 40-byte info header; the palette and pixels are the caller's to
// append. A negative height keeps its two's-complement bits through the cast.
Bytes BmpInfo(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t paletteEntries,
              uint32_t extraBeforePixels) {
  Bytes b = Text("BM");
  Put32(b, 0);
  Put32(b, 0);
  // The pixel data offset: with 2 palette entries and no extra bytes it is 54 + 8 = 62.
  Put32(b, 14 + 40 + paletteEntries * 4 + extraBeforePixels);
  Put32(b, 40);
  Put32(b, uint32_t(width));
  Put32(b, uint32_t(height));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  Put32(b, 0);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, paletteEntries);
  Put32(b, 0);
  return b;
}

Bytes Png(int width, int height, const std::vector<uint32_t>& argb, int colourType, int depth, bool interlaced) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    // Two entries, red then blue; the single tRNS value gives entry 0 alpha 128, while entry 1
    // stays opaque.
    png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
    png_set_PLTE(png, info, palette, 2);
    png_byte trans[1] = {128};
    png_set_tRNS(png, info, trans, 1, nullptr);
  }
  png_write_info(png, info);
  const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colourType == PNG_COLOR_TYPE_RGB ? 3
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  const int bytesPer = depth == 16 ? 2 : 1;
  // Rows lie end to end with one spare byte each; each row is zeroed below because sub-byte
  // samples are OR-ed in.
  std::vector<png_byte> rows(size_t(height) * width * channels * bytesPer + height);
  std::vector<png_bytep> pointers(height);
  for (int y = 0; y < height; ++y) {
    png_bytep row = rows.data() + size_t(y) * (width * channels * bytesPer + 1);
    pointers[y] = row;
    std::memset(row, 0, width * channels * bytesPer + 1);
    for (int x = 0; x < width; ++x) {
      uint32_t p = argb[size_t(y) * width + x];
      uint8_t a = p >> 24, r = p >> 16, g = p >> 8, bl = p;
      uint8_t v[4];
      int n = 0;
      if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // Index 1 where blue dominates, packed by depth.
        int idx = bl > r ? 1 : 0;
        // Packed most significant first: at depth 2, pixel 1 goes to byte 0, shifted by 8 - 2 - 2
        // = 4.
        row[(x * depth) / 8] |= uint8_t(idx << (8 - depth - (x * depth) % 8));
        continue;
      }
      if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        v[n++] = g;
        if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) v[n++] = a;
      } else {
        v[n++] = r, v[n++] = g, v[n++] = bl;
        if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) v[n++] = a;
      }
      if (depth < 8) {
        // Depths below 8 keep only the top bits of the first sample: at depth 1, green 0xFF gives
        // 1 and 0x00 gives 0.
        row[(x * depth) / 8] |= uint8_t((v[0] >> (8 - depth)) << (8 - depth - (x * depth) % 8));
        continue;
      }
      for (int k = 0; k < n; ++k) {
        // A 16-bit sample repeats the byte, so 0xAB is written as 0xABAB.
        if (depth == 16) {
          row[(x * n + k) * 2] = v[k];
          row[(x * n + k) * 2 + 1] = v[k];
        } else {
          row[x * n + k] = v[k];
        }
      }
    }
  }
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  // The memstream buffer and size are final only after fclose; open_memstream allocates the buffer
  // with malloc, hence the free.
  Bytes out(data, data + size);
  std::free(data);
  return out;
}

namespace {

// A JPEG of `components` channels whose rows `fill` writes, a row at a time.
template <typename Fill>
Bytes JpegOfRows(int width, int height, int components, bool progressive, Fill fill) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &data, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  // Four components are given as CMYK, one as grey, and any other count as RGB.
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * components);
  while (c.next_scanline < c.image_height) {
    fill(c.next_scanline, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(data, data + size);
  std::free(data);
  return out;
}

}  // namespace

Bytes Jpeg(int width, int height, const std::vector<uint32_t>& argb, int components, bool progressive) {
  // Alpha is dropped, and grey uses the green channel alone.
  return JpegOfRows(width, height, components, progressive, [&](unsigned y, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = argb[size_t(y) * width + x];
      uint8_t r = p >> 16, g = p >> 8, b = p;
      if (components == 1) {
        row[x] = g;
      } else if (components == 4) {
        // libjpeg marks CMYK files as Adobe's, which store 255 - ink: no black ink.
        row[4 * x] = r, row[4 * x + 1] = g, row[4 * x + 2] = b, row[4 * x + 3] = 255;
      } else {
        row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
      }
    }
  });
}

// An 8-bit grey image of 0x80, written with png_write_row one row at a time, so only the output
// grows with the size.
Bytes BlankPng(int width, int height) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(width), 0x80);
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  Bytes out(data, data + size);
  std::free(data);
  return out;
}

Bytes BlankJpeg(int width, int height) {
  return JpegOfRows(width, height, 1, false, [&](unsigned, uint8_t* row) { std::memset(row, 0x80, size_t(width)); });
}

}  // namespace d3dx8test
