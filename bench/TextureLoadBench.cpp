// Loading a 1024 x 1024 PNG and JPEG as a texture beside decoding the same file
// straight with libpng and libjpeg. "NoMips" is the loader's path without the mip
// chain (file, decode, texture); "WithMips" is D3DXCreateTextureFromFileA as the
// editor calls it, so the difference is the box-filtered chain.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdio.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BenchFolder.h"
#include "d3d8/TestControl.h"
#include "d3d8/d3d8.h"
#include "d3dx8/ImageDecoder.h"
#include "d3dx8/d3dx8.h"
#include "win32/Windows.h"

namespace {

// Side of the square test image in pixels; 1024 x 1024 gives 1,048,576 pixels, the count each
// benchmark reports per iteration as its items.
constexpr int kSide = 1024;

// Builds the same RGB image on every call: 3 bytes per pixel in row-major order, with a fixed seed
// so PNG and JPEG encode identical pixels; red is a column ramp plus the generator's top 3 bits (0
// to 7 of noise), green a row ramp, blue a diagonal.
std::vector<uint8_t> Rgb() {
  std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
  uint32_t seed = 1;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    // Pixel number is i / 3; for example i = 3075 is pixel 1025, so x = 1 and y = 1.
    size_t x = (i / 3) % kSide, y = (i / 3) / kSide;
    seed = seed * 1664525u + 1013904223u;
    rgb[i] = uint8_t(x / 4 + (seed >> 29));
    rgb[i + 1] = uint8_t(y / 4);
    rgb[i + 2] = uint8_t((x + y) / 8);
  }
  return rgb;
}

const std::string& PngPath() {
  // The lambda runs once per process, at first use, so encoding and writing the file is never part
  // of a timed loop; later calls return the stored path.
  static std::string path = [] {
    std::string p = bench::Path("bench_texture.png");
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Encoded in memory, then written whole and checked.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t size) {
          // Each chunk libpng produces is appended to the string passed as the io pointer; the
          // flush callback has nothing to do because all output already sits in that string.
          static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
        },
        [](png_structp) {});
    // 8-bit RGB with no interlacing, matching Rgb's 3-byte pixels and the row-by-row writes below.
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> rgb = Rgb();
    // Rows are kSide * 3 = 3072 bytes apart in the buffer.
    for (int y = 0; y < kSide; ++y) png_write_row(png, rgb.data() + size_t(y) * kSide * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    bench::WriteFile(p, bytes);
    return p;
  }();
  return path;
}

const std::string& JpegPath() {
  static std::string path = [] {
    std::string p = bench::Path("bench_texture.jpg");
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    // Encoded in memory, then written whole and checked.
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    // libjpeg allocates the output buffer itself and sets encodedSize once compression finishes;
    // the caller must release it with free().
    jpeg_mem_dest(&c, &encoded, &encodedSize);
    c.image_width = kSide;
    c.image_height = kSide;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Quality 90; TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> rgb = Rgb();
    // next_scanline advances by one for each row written, so the loop ends after exactly
    // image_height rows.
    while (c.next_scanline < c.image_height) {
      JSAMPROW row[1] = {rgb.data() + size_t(c.next_scanline) * kSide * 3};
      jpeg_write_scanlines(&c, row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied out before the libjpeg buffer is freed on the next line.
    const std::string bytes(reinterpret_cast<const char*>(encoded), encodedSize);
    std::free(encoded);
    bench::WriteFile(p, bytes);
    return p;
  }();
  return path;
}

// Owns a small windowed device for the texture benchmarks; it is built before each timed loop, so
// device setup is not measured.
struct Device {
  Device() { device = d3d8::CreateWindowedDevice(16, 16, false, false, &window, &d3d); }
  // The device is released before the object it was created from, and the window is destroyed
  // last.
  ~Device() {
    device->Release();
    d3d->Release();
    DestroyWindow(window);
  }
  HWND window = nullptr;
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
};

// Times the file read, the decode and the texture creation separately, so they can be set against
// the single call in LoadWithMips.
void LoadNoMips(benchmark::State& state, const std::string& path) {
  Device d;
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    d3dx8::ReadWholeFile(path.c_str(), &bytes);
    d3dx8::DecodedImage image;
    d3dx8::DecodeImage(bytes.data(), bytes.size(), &image);
    IDirect3DTexture8* t = nullptr;
    d3dx8::CreateTextureFromImage(d.device, image, false, &t);
    // A missing texture ends the loop and marks the run as failed, so no timing is reported for a
    // load that did nothing.
    if (!t) {
      state.SkipWithError("the texture was not made");
      break;
    }
    t->Release();
  }
  // Items are pixels, so the rates of every benchmark, PNG and JPEG alike, are directly
  // comparable.
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void LoadWithMips(benchmark::State& state, const std::string& path) {
  Device d;
  for (auto _ : state) {
    IDirect3DTexture8* t = nullptr;
    D3DXCreateTextureFromFileA(d.device, path.c_str(), &t);
    if (!t) {
      state.SkipWithError("the texture was not made");
      break;
    }
    t->Release();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_D3DX_Png_NoMips(benchmark::State& state) { LoadNoMips(state, PngPath()); }
void BM_D3DX_Png_WithMips(benchmark::State& state) { LoadWithMips(state, PngPath()); }
void BM_D3DX_Jpeg_NoMips(benchmark::State& state) { LoadNoMips(state, JpegPath()); }
void BM_D3DX_Jpeg_WithMips(benchmark::State& state) { LoadWithMips(state, JpegPath()); }

void BM_LibPng_Direct(benchmark::State& state) {
  const std::string& path = PngPath();
  for (auto _ : state) {
    // Fresh memory for each image, as a loader hands out a new one each time.
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    FILE* f = fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    // A 0xFF byte is appended after each RGB triple, making rows 4096 bytes to match the stride of
    // the rgba buffer.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // The added alpha must be applied to info before any row is read.
    png_read_update_info(png, info);
    for (int y = 0; y < kSide; ++y) png_read_row(png, rgba.data() + size_t(y) * kSide * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    // Keeps the decoded buffer live so the compiler cannot drop the decode.
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_LibJpeg_Direct(benchmark::State& state) {
  const std::string& path = JpegPath();
  for (auto _ : state) {
    // JPEG output stays 3 bytes per pixel; no alpha is added here.
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
    FILE* f = fopen(path.c_str(), "rb");
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    // output_scanline advances by one for each row read, so rows land 3072 bytes apart.
    while (c.output_scanline < c.output_height) {
      JSAMPROW row[1] = {rgb.data() + size_t(c.output_scanline) * kSide * 3};
      jpeg_read_scanlines(&c, row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    fclose(f);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// Within each format, the direct decode is registered first, then the loader without mips, then
// the loader with mips.
BENCHMARK(BM_LibPng_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D3DX_Png_NoMips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D3DX_Png_WithMips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibJpeg_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D3DX_Jpeg_NoMips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D3DX_Jpeg_WithMips)->Unit(benchmark::kMillisecond);

}  // namespace
