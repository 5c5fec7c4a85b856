// PNG frames through libpng. libpng reports errors by longjmp, so the functions
// that call it hold no object with a destructor across the jump: buffers are
// plain allocations owned by the callers.
#include "d3d8/FramePng.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d8/TestControl.h"
#include "win32/FileSave.h"

namespace d3d8 {
namespace {

struct PngError {
  char text[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(e->text, sizeof e->text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Encodes rows (RGBA bytes, the top row first) to file; false with the error text.
bool EncodeRows(FILE* file, int width, int height, unsigned char* rgba, PngError* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(error->text, sizeof error->text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (!error->text[0]) std::snprintf(error->text, sizeof error->text, "out of memory");
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * width * 4);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Decodes a PNG file into *rgba (malloc'd; the caller frees it).
bool DecodeFile(FILE* file, int* width, int* height, unsigned char** rgba, PngError* error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(error->text, sizeof error->text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  unsigned char* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::free(rows);
    if (!error->text[0]) std::snprintf(error->text, sizeof error->text, "out of memory");
    return false;
  }
  png_init_io(png, file);
  png_set_user_limits(png, 8192, 8192);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w) * h * 4));
  if (!pixels) png_error(png, "out of memory");
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (!rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + static_cast<size_t>(y) * w * 4;
  png_read_image(png, rows);
  std::free(rows);
  rows = nullptr;
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *rgba = pixels;
  return true;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint32_t* argb, std::string* error) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !argb) return Fail(error, "bad image size");
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rgba[4 * i] = static_cast<unsigned char>(argb[i] >> 16);
    rgba[4 * i + 1] = static_cast<unsigned char>(argb[i] >> 8);
    rgba[4 * i + 2] = static_cast<unsigned char>(argb[i]);
    rgba[4 * i + 3] = static_cast<unsigned char>(argb[i] >> 24);
  }
  // A FIFO, device or folder at the path is no frame to replace (renaming over it
  // would put a file where a device was); a link is refused by the save, and
  // neither it nor what it names is touched. The save's own check repeats this at
  // the moment it begins.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Fail(error, path + " is not a regular file");
  // A frame asked for by its path replaces the file there as it is now (the run's
  // frame step says so); one another program changes while the frame is written
  // is left as it is.
  win32::FileSave save;
  if (!save.Begin(path, 0644, win32::FileStamp::Of(path)))
    return Fail(error, save.TargetIsLink() ? save.Error() : save.Reason());
  // The encoder writes through a stream of its own on a copy of the temporary's
  // descriptor; the save syncs, closes and renames the temporary.
  int fd = dup(save.Fd());
  FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    const int failure = errno;
    if (fd >= 0) close(fd);
    return Fail(error, win32::WhyNotWritten(path, failure));
  }
  PngError e{};
  errno = 0;
  bool ok = EncodeRows(file, width, height, rgba.data(), &e);
  int failure = ok ? 0 : errno;
  if (std::fflush(file) != 0 || std::ferror(file)) {
    if (!failure) failure = errno;
    ok = false;
  }
  if (std::fclose(file) != 0) {
    if (!failure) failure = errno;
    ok = false;
  }
  // The message gives the reason alone: its caller names the file in front.
  if (!ok) return Fail(error, failure ? win32::WhyNotWritten(path, failure) : e.text[0] ? e.text : "it could not be written");
  if (!save.Commit()) return Fail(error, save.Reason());
  return true;
}

bool SaveFramePng(IDirect3DDevice8* device, const std::string& path, std::string* error) {
  const Frame* f = GetLastFrame(device);
  if (!f) return Fail(error, "no frame has been presented");
  return WritePng(path, f->width, f->height, f->pixels.data(), error);
}

bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* argb, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(error, "cannot open " + path);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(error, path + " is not a regular file");
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return Fail(error, "cannot open " + path);
  }
  PngError e{};
  unsigned char* rgba = nullptr;
  int w = 0, h = 0;
  bool ok = DecodeFile(file, &w, &h, &rgba, &e);
  std::fclose(file);
  if (!ok) return Fail(error, path + ": " + e.text);
  argb->resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < argb->size(); ++i)
    (*argb)[i] = (uint32_t{rgba[4 * i + 3]} << 24) | (uint32_t{rgba[4 * i]} << 16) | (uint32_t{rgba[4 * i + 1]} << 8) |
                 rgba[4 * i + 2];
  std::free(rgba);
  *width = w;
  *height = h;
  return true;
}

}  // namespace d3d8
