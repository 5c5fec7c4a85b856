// JPEG through libjpeg: baseline and progressive; grey, YCbCr and CMYK (Adobe
// inverted or not) to RGB. libjpeg reports errors through error_exit, which jumps
// back here; nothing with a destructor lives across the jump.
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Decode.h"

#include <jpeglib.h>
#include <jerror.h>

namespace d3dx8::detail {
namespace {

static_assert(std::endian::native == std::endian::little, "pixel words are written as B, G, R, A bytes");

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

void OnErrorExit(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, e->text);
  std::longjmp(e->jump, 1);
}

// libjpeg's warnings say that data is missing or wrong (the data ends early, a
// segment ends before its blocks, a bad code, bytes where a marker belongs, a
// scan out of order) and that it made up what it could not read: grey rows, or
// blocks out of place. Each is damage. An unknown JFIF revision alone is not: the
// image data is read as any other.
void OnEmit(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code != JWRN_JFIF_MAJOR) info->err->error_exit(info);
}

// Whether the coded data can hold the image the frame header declares. Every 8 x
// 8 block of the full-size plane is coded at least once, in its scan or its first
// DC scan, in at least one bit. Arithmetic coding can go below that only for an
// image of (nearly) one flat colour; such a file that small is refused as well,
// so that a few bytes never make the decoder spend time and memory on a large
// image.
bool DataCanHoldTheImage(const jpeg_decompress_struct& info) {
  const uint64_t blocks = (uint64_t{info.image_width} + 7) / 8 * ((uint64_t{info.image_height} + 7) / 8);
  return uint64_t{info.src->bytes_in_buffer} * 8 >= blocks;
}

void OnMessage(j_common_ptr) {}

}  // namespace

HRESULT DecodeJpeg(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why) {
  jpeg_decompress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnErrorExit;
  error.base.output_message = OnMessage;
  error.base.emit_message = OnEmit;
  error.text[0] = 0;
  JSAMPLE* volatile row = nullptr;
  volatile HRESULT result = D3D_OK;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    if (result != D3D_OK) return result;
    if (error.base.msg_code == JERR_OUT_OF_MEMORY) return OutOfMemory(why, "decoding the JPEG");
    if (why) *why = std::string("JPEG: ") + error.text;
    return D3DXERR_INVALIDDATA;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = 256L << 20;
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.image_width < 1 || info.image_height < 1 || info.image_width > unsigned(kMaxImageSide) ||
      info.image_height > unsigned(kMaxImageSide)) {
    result = Invalid(why, "JPEG size out of range");
    std::longjmp(error.jump, 1);
  }
  // The reader stands at the first scan's coded data: what is left holds all of it.
  if (!DataCanHoldTheImage(info)) {
    if (why) {
      char text[160];
      std::snprintf(text, sizeof text, "JPEG: %u x %u pixels cannot be held in the %zu bytes of coded data",
                    unsigned(info.image_width), unsigned(info.image_height), size_t{info.src->bytes_in_buffer});
      *why = text;
    }
    result = D3DXERR_INVALIDDATA;
    std::longjmp(error.jump, 1);
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // Without CMYK, libjpeg-turbo writes B, G, R, 0xFF bytes: our pixel words as they
  // lie in memory, so rows are decoded in place.
  const bool direct = !cmyk;
  if (cmyk)
    info.out_color_space = JCS_CMYK;
  else
    info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const unsigned w = info.output_width, h = info.output_height, n = info.output_components;
  // Check the size, then grow the pixels row by row as they are decoded.
  result = Allocate(image, 1, 1, 1, 1, why);
  if (result != D3D_OK) std::longjmp(error.jump, 1);
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(h);
  row = static_cast<JSAMPLE*>(std::malloc(size_t{w} * n));
  if (!row) {
    result = OutOfMemory(why, "a row of the JPEG");
    std::longjmp(error.jump, 1);
  }
  std::vector<uint32_t>& pixels = image->surfaces[0];
  // Address space for the whole image (untouched until rows arrive), so growing
  // row by row never copies.
  bool reserved = true;
  try {
    pixels.reserve(size_t{w} * h);
  } catch (const std::bad_alloc&) {
    reserved = false;
  }
  if (!reserved) {
    char what[64];
    std::snprintf(what, sizeof what, "the %zu bytes of a %u x %u image", size_t{w} * h * 4, w, h);
    result = OutOfMemory(why, what);
    std::longjmp(error.jump, 1);
  }
  const bool inverted = info.saw_Adobe_marker;
  while (info.output_scanline < h) {
    const unsigned y = info.output_scanline;
    bool grown = true;
    try {
      pixels.resize(size_t{y + 1} * w);
    } catch (...) {
      grown = false;
    }
    if (!grown) {
      result = OutOfMemory(why, "the rows of the JPEG");
      std::longjmp(error.jump, 1);
    }
    uint32_t* o = pixels.data() + size_t{y} * w;
    JSAMPROW rows[1] = {direct ? reinterpret_cast<JSAMPROW>(o) : row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) {
      pixels.resize(size_t{y} * w);
      break;
    }
    if (direct) {
      continue;
    } else if (n == 3) {
      for (unsigned x = 0; x < w; ++x) {
        const JSAMPLE* p = row + size_t{x} * 3;
        o[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      }
    } else if (n == 1) {
      for (unsigned x = 0; x < w; ++x) o[x] = 0xFF000000u | (uint32_t(row[x]) * 0x010101u);
    } else {
      for (unsigned x = 0; x < w; ++x) {
        // Adobe writers store CMYK inverted: the samples are then 255 - ink.
        const JSAMPLE* p = row + size_t{x} * 4;
        uint32_t c = inverted ? p[0] : 255 - p[0], m = inverted ? p[1] : 255 - p[1],
                 ye = inverted ? p[2] : 255 - p[2], k = inverted ? p[3] : 255 - p[3];
        o[x] = 0xFF000000u | (((c * k + 127) / 255) << 16) | (((m * k + 127) / 255) << 8) | ((ye * k + 127) / 255);
      }
    }
  }
  if (pixels.size() != size_t{w} * h) {
    result = Invalid(why, "JPEG rows missing");
    std::longjmp(error.jump, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::free(row);
  image->hasAlpha = false;
  return D3D_OK;
}

}  // namespace d3dx8::detail
