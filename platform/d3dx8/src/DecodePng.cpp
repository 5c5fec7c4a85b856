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

// libpng goes on past some faults with a warning: image data left over, or a
// chunk whose check sum is wrong (dropped: a transparency chunk lost so). Those
// say that data is wrong, which is damage. Other warnings (a colour profile it
// does not like, say) leave the image as the file has it, and are passed over.
void OnWarning(png_structp png, png_const_charp message) {
  static const char* const kDamage[] = {"CRC error", "compressed data", "image data", "IDATs"};
  for (const char* damage : kDamage)
    if (std::strstr(message, damage)) png_error(png, message);
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Whether every chunk up to IEND holds no more data than is left of the input.
// The library believes a chunk's length field and allocates for some chunks (a
// suggested palette, for one) before reading them, so a hundred bytes claiming a
// 2 GiB chunk would cost 2 GiB; such a chunk is refused before the library starts.
// `idatBytes` is set to the compressed image data the chunks hold.
bool ChunksFitTheData(const uint8_t* bytes, size_t size, uint64_t* idatBytes) {
  *idatBytes = 0;
  size_t pos = 8;  // past the signature
  while (pos <= size && size - pos >= 8) {
    const uint32_t length = Be32(bytes + pos);
    if (length > size - pos - 8) return false;
    if (std::memcmp(bytes + pos + 4, "IEND", 4) == 0) break;
    if (std::memcmp(bytes + pos + 4, "IDAT", 4) == 0) *idatBytes += length;
    pos += 8 + size_t{length} + 4;  // the data, then its CRC
  }
  return true;
}

// Whether `idatBytes` of compressed data can hold the pixels the header declares.
// Deflate gives at most 1032 bytes for each byte it reads (a run of 258-byte
// matches, two bits each), and the image's samples alone, without the filter
// byte of each row, take width x height x bits per pixel. A header the data
// cannot fill is damage, refused before the library starts (and before the image
// is made); one that libpng reads otherwise is its to judge.
bool DataCanHoldTheImage(const uint8_t* bytes, size_t size, uint64_t idatBytes) {
  if (size < 33 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return true;
  const uint64_t width = Be32(bytes + 16), height = Be32(bytes + 20);
  const int depth = bytes[24], colourType = bytes[25];
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  if (width > uint64_t(kMaxImageSide) || height > uint64_t(kMaxImageSide) || depth > 16) return true;
  const uint64_t sampleBytes = (width * height * uint64_t(channels * depth) + 7) / 8;
  return sampleBytes <= idatBytes * 1032;
}

}  // namespace

HRESULT DecodePng(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why) {
  uint64_t idatBytes = 0;
  if (!ChunksFitTheData(bytes, size, &idatBytes)) return Invalid(why, "PNG: a chunk runs past the end of the data");
  if (!DataCanHoldTheImage(bytes, size, idatBytes)) {
    if (why) {
      char text[160];
      std::snprintf(text, sizeof text, "PNG: %u x %u pixels cannot be held in the %llu bytes of compressed image data",
                    unsigned(Be32(bytes + 16)), unsigned(Be32(bytes + 20)), static_cast<unsigned long long>(idatBytes));
      *why = text;
    }
    return D3DXERR_INVALIDDATA;
  }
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
