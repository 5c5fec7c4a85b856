// PNG through libpng: every colour type and depth to 8-bit RGBA, interlaced too.
// libpng reports errors by longjmp, so DecodePng keeps only plain values across
// setjmp and frees its row table itself.
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Decode.h"

namespace d3dx8::detail {
namespace {

static_assert(std::endian::native == std::endian::little, "pixel words are read as B, G, R, A bytes");

struct Source {
  const uint8_t* bytes;
  size_t size, pos;
  char error[128];
  bool shortOfMemory;  // an allocation of the library's found no memory
};

// The library's allocations, noting one that finds no memory: the library then
// stops with an error of its own, which is reported as memory running out.
png_voidp PngAllocate(png_structp png, png_alloc_size_t size) {
  void* p = std::malloc(size);
  if (!p) static_cast<Source*>(png_get_mem_ptr(png))->shortOfMemory = true;
  return p;
}
void PngFree(png_structp, png_voidp p) { std::free(p); }

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (n > s->size - s->pos) png_error(png, "PNG data truncated");
  std::memcpy(out, s->bytes + s->pos, n);
  s->pos += n;
}

void OnError(png_structp png, png_const_charp message) {
  auto* s = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(s->error, sizeof s->error, "PNG: %s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Whether every chunk up to IEND holds no more data than is left of the input.
// The library believes a chunk's length field and allocates for some chunks (a
// suggested palette, for one) before reading them, so a hundred bytes claiming a
// 2 GiB chunk would cost 2 GiB; such a chunk is refused before the library starts.
bool ChunksFitTheData(const uint8_t* bytes, size_t size) {
  size_t pos = 8;  // past the signature
  while (pos <= size && size - pos >= 8) {
    const uint32_t length = uint32_t{bytes[pos]} << 24 | uint32_t{bytes[pos + 1]} << 16 |
                            uint32_t{bytes[pos + 2]} << 8 | uint32_t{bytes[pos + 3]};
    if (length > size - pos - 8) return false;
    if (std::memcmp(bytes + pos + 4, "IEND", 4) == 0) break;
    pos += 8 + size_t{length} + 4;  // the data, then its CRC
  }
  return true;
}

}  // namespace

HRESULT DecodePng(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why) {
  if (!ChunksFitTheData(bytes, size)) return Invalid(why, "PNG: a chunk runs past the end of the data");
  Source source{bytes, size, 0, {0}, false};
  png_structp png =
      png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning, &source, PngAllocate, PngFree);
  if (!png) return OutOfMemory(why, "the PNG reader");
  png_infop info = png_create_info_struct(png);
  png_bytep* volatile rows = nullptr;
  volatile HRESULT result = D3D_OK;
  if (!info || setjmp(png_jmpbuf(png))) {
    // Asked before the structures go: their destruction clears `info`, and a
    // damaged file must not read as memory running out.
    const bool noInfo = !info;
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    if (result != D3D_OK) return result;
    if (noInfo || source.shortOfMemory) return OutOfMemory(why, "decoding the PNG");
    return Invalid(why, source.error[0] ? source.error : "PNG damaged");
  }
  png_set_read_fn(png, &source, ReadBytes);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  // No chunk buffer need be larger than the input; compressed text and profiles get
  // at least 1 MiB to unpack into.
  png_set_chunk_malloc_max(png, std::max<png_alloc_size_t>(size, png_alloc_size_t{1} << 20));
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);  // B, G, R, A bytes: our pixel words as they lie in memory
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != size_t{w} * 4) png_error(png, "unexpected row layout");
  result = Allocate(image, static_cast<int>(w), static_cast<int>(h), 1, 1, why);
  if (result != D3D_OK) png_longjmp(png, 1);
  uint32_t* pixels = image->surfaces[0].data();
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (!rows) {
    result = OutOfMemory(why, "the PNG's row table");
    png_longjmp(png, 1);
  }
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels + size_t{y} * w);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  image->hasAlpha = alpha;
  return D3D_OK;
}

}  // namespace d3dx8::detail
