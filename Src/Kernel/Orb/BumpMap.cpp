/*
 * Turns a 24-bit bitmap held in memory into a bump normal map written over its own pixels, and
 * runs Bumpify from input path to saved output. ORB_BumpCheckHeader judges a bitmap from its first
 * bytes and its size alone. Through ORB_BUMP_FORMAT, the whole-file reader uses it before reading
 * the rest. ORB_BumpMapFromBitmap repeats the check on the full image before converting.
 * ORB_BumpifyFile reads, converts and saves through a temporary, turning each failure into a title
 * and a message.
 */
#include "Orb/BumpMap.h"

#include <cmath>
#include <cstring>

#include "Core/DatArray.h"
#include "Core/Disk.h"
#include "Core/DiskSave.h"
#include "Core/File.h"
#include "Core/WholeFile.h"
#include "Core/Log.h"

namespace TRV {

namespace {

// Bitmap file header fields, by byte offset.
constexpr uint32_t kSignatureOffset = 0;
constexpr uint32_t kPixelOffsetOffset = 10;
constexpr uint32_t kWidthOffset = 18;
constexpr uint32_t kHeightOffset = 22;
constexpr uint32_t kBitCountOffset = 28;
constexpr uint32_t kCompressionOffset = 30;
constexpr uint32_t kHeaderBytes = ORB_BUMP_HEADER_BYTES;
constexpr uint16_t kSignature = 0x4D42;  // "BM"

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Maps a normal component from -1..1 to a byte.
uint8_t NormalByte(float n) {
  // For example, n = 0 gives v = 0.5 and the byte 127, because the cast truncates 127.5. The value
  // n = -1 gives 0 and n = 1 gives 255.
  float v = (n + 1.0f) * 0.5f;
  if (v < 0.0f) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  return uint8_t(v * 255.0f);
}

}  // namespace

const char* ORB_BumpResultText(EOrbBumpResult result) {
  switch (result) {
    case ORB_BUMP_OK: return "";
    case ORB_BUMP_NOT_24BIT: return "Input bitmap is not a 24-bit .BMP file";
    case ORB_BUMP_COMPRESSED: return "Input bitmap must be an uncompressed .BMP file";
    case ORB_BUMP_BAD_WIDTH: return "Input bitmap must have a width that is a multiple of 4 pixels";
    case ORB_BUMP_NOT_BMP:
    default: return "Input bitmap file is not a valid .BMP file";
  }
}

uint8_t ORB_BumpPixelHeight(uint8_t blue, uint8_t green, uint8_t red) {
  const float kScale = 1.0f / 255.0f;
  float m = float(blue) * kScale;
  if (float(green) * kScale > m) m = float(green) * kScale;
  if (float(red) * kScale > m) m = float(red) * kScale;
  // m is the brightest channel on a 0..1 scale. If blue 128 is the brightest, m is about 0.502, h
  // is about 0.492, and the height is 125 after truncation.
  float h = 2.5f - 4.0f * m;
  if (h < 0.0f) h = 0.0f;
  if (h > 1.0f) h = 1.0f;
  return uint8_t(h * 255.0f);
}

EOrbBumpResult ORB_BumpCheckHeader(const uint8_t* file, uint32_t length, uint64_t size) {
  // length guards the header reads and size guards the pixel extent. The two differ only when the
  // caller holds just the head of a file.
  if (!file || length < kHeaderBytes || size < kHeaderBytes || ReadU16(file + kSignatureOffset) != kSignature)
    return ORB_BUMP_NOT_BMP;
  if (ReadU16(file + kBitCountOffset) != 24) return ORB_BUMP_NOT_24BIT;
  if (ReadU32(file + kCompressionOffset) != 0) return ORB_BUMP_COMPRESSED;
  int32_t width = int32_t(ReadU32(file + kWidthOffset));
  if (width & 3) return ORB_BUMP_BAD_WIDTH;
  int32_t signedHeight = int32_t(ReadU32(file + kHeightOffset));
  // The header's numbers come from the file: the pixel array they describe must lie
  // inside it, or the pixels would be read and written past its end.
  if (width <= 0 || signedHeight == 0) return ORB_BUMP_NOT_BMP;
  // Negating through 64 bits keeps the most negative height from overflowing.
  uint64_t height = signedHeight < 0 ? uint64_t(-int64_t(signedHeight)) : uint64_t(signedHeight);
  uint64_t pixelOffset = ReadU32(file + kPixelOffsetOffset);
  // In 64 bits, width and height each below 2^31, times 3, cannot wrap, so a huge header cannot
  // pass as a small array.
  uint64_t pixelBytes = uint64_t(width) * height * 3;
  // pixelOffset is tested first so that size - pixelOffset cannot wrap below zero.
  if (pixelOffset > size || pixelBytes > size - pixelOffset) return ORB_BUMP_NOT_BMP;
  return ORB_BUMP_OK;
}

namespace {

bool BumpHeaderAccepted(const uint8_t* head, uint32_t length, uint64_t size, CDatString& reason) {
  const EOrbBumpResult result = ORB_BumpCheckHeader(head, length, size);
  reason = ORB_BumpResultText(result);
  return result == ORB_BUMP_OK;
}

}  // namespace

const SDiskWholeFileFormat ORB_BUMP_FORMAT{ORB_BUMP_MOST_BYTES, kHeaderBytes, &BumpHeaderAccepted};

EOrbBumpResult ORB_BumpMapFromBitmap(uint8_t* file, uint32_t size) {
  // The buffer length serves as both the readable head and the total size, so the same checks now
  // cover the whole image.
  const EOrbBumpResult checked = ORB_BumpCheckHeader(file, size, size);
  if (checked != ORB_BUMP_OK) return checked;
  const int32_t width = int32_t(ReadU32(file + kWidthOffset));
  const int32_t signedHeight = int32_t(ReadU32(file + kHeightOffset));
  const uint64_t height = signedHeight < 0 ? uint64_t(-int64_t(signedHeight)) : uint64_t(signedHeight);
  const uint64_t pixelOffset = ReadU32(file + kPixelOffsetOffset);

  const uint32_t columns = uint32_t(width);
  const uint32_t rows = uint32_t(height);
  uint8_t* pixels = file + pixelOffset;

  // Heights of the source pixels; the normals are then written over the pixels.
  TDatArray<uint8_t> heights(columns * rows);
  // Every height is taken before any pixel is overwritten. Each normal reads its neighbours'
  // heights, and those pixels would otherwise already hold normal bytes.
  for (uint32_t i = 0; i < columns * rows; ++i)
    heights[i] = ORB_BumpPixelHeight(pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]);

  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* row = heights.GetData() + size_t(r) * columns;
    // At the first and last rows, the missing neighbour is the row itself, so the difference there
    // spans one step instead of two. Columns at the edges are handled the same way.
    const uint8_t* above = r > 0 ? row - columns : row;         // row r - 1
    const uint8_t* below = r + 1 < rows ? row + columns : row;  // row r + 1
    for (uint32_t c = 0; c < columns; ++c) {
      int32_t left = row[c > 0 ? c - 1 : c];
      int32_t right = row[c + 1 < columns ? c + 1 : c];
      float dx = float(right - left) / 255.0f;
      float dy = float(int32_t(above[c]) - int32_t(below[c])) / 255.0f;
      // Normalising (dx, dy, 1) keeps z positive. A flat area gives length 1 and the bytes red
      // 127, green 127 and blue 255.
      float length = std::sqrt(dx * dx + dy * dy + 1.0f);
      uint8_t* pixel = pixels + (size_t(r) * columns + c) * 3;
      pixel[2] = NormalByte(dx / length);
      pixel[1] = NormalByte(dy / length);
      pixel[0] = NormalByte(1.0f / length);
    }
  }
  return ORB_BUMP_OK;
}

bool ORB_BumpifyFile(const char* inputPath, const char* outputPath, CDatString& title, CDatString& message) {
  // The error title is set first so that every early return shows it; only full success replaces
  // it.
  title = "Bumpify Error";
  // Judged from its header and size before the rest is read.
  CDatString bytes;
  SDiskWholeFileRefusal refusal;
  if (!DISK_ReadWholeFile(inputPath, bytes, ORB_BUMP_FORMAT, &refusal)) {
    // A format refusal already carries the ORB_BumpResultText message. A file that is too large
    // gets the reader's reason appended, and other failures get a plain message.
    if (refusal.kind == DISK_WHOLE_FILE_NOT_THE_FORMAT)
      message = refusal.reason;
    else if (refusal.kind == DISK_WHOLE_FILE_TOO_LARGE)
      message.Setf("Unable to open input bitmap file:\n%s", *refusal.reason);
    else
      message = "Unable to open input bitmap file";
    return false;
  }

  uint8_t* data = reinterpret_cast<uint8_t*>(bytes.GetData());
  EOrbBumpResult result = ORB_BumpMapFromBitmap(data, bytes.GetLength());
  if (result != ORB_BUMP_OK) {
    message = ORB_BumpResultText(result);
    return false;
  }

  // Through a temporary: a map that fails half-way leaves the old output whole.
  CDiskSave save;
  IFileWrite* out = save.DiskSaveBegin(outputPath);
  if (!out) {
    message.Setf("Unable to open output bitmap file for writing: %s", DISK_GetLastReason());
    return false;
  }
  if (!out->FileWrite(data, bytes.GetLength()) || !save.DiskSaveCommit()) {
    // A write that failed is told by the save; a commit that failed, by the disk layer.
    CDatString why = save.DiskSaveWriteFailure();
    // An empty write failure means the write succeeded and the commit failed, so the disk layer's
    // reason is shown instead.
    if (!why.GetLength()) why = DISK_GetLastReason();
    LOG_Warnf("Bumpify: unable to write \"%s\" (%s)", outputPath, DISK_GetLastError());
    message.Setf("Unable to write output bitmap file: %s", *why);
    return false;
  }
  title = "Bumpify";
  message.Setf("Bump normal map saved to \"%s\"", outputPath);
  return true;
}

}  // namespace TRV
