// Bump normal maps made from 24-bit bitmaps used as height maps, for the
// "DotProduct3" texture operation.
//
// The bitmap is a Windows .BMP file held whole in memory. The fields read, by byte
// offset (little-endian): 0 the signature "BM", 10 the offset of the pixel array,
// 18 the width (signed), 22 the height (signed; a negative height is a top-down
// bitmap, its absolute value is used), 28 the bits per pixel, 30 the compression.
// The pixel array is width x |height| pixels of three bytes (blue, green, red), row
// after row without padding: a width that is a multiple of 4 needs none, and other
// widths are refused.
//
// The map is written over the pixels of the same file image, so the output is the
// input byte for byte except for each pixel's three bytes.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/WholeFile.h"

namespace TRV {

// What ORB_BumpMapFromBitmap found.
enum EOrbBumpResult : uint32_t {
  ORB_BUMP_OK = 0,
  ORB_BUMP_NOT_BMP,         // no "BM" signature, or a header or pixel array the file cannot hold
  ORB_BUMP_NOT_24BIT,       // bits per pixel other than 24
  ORB_BUMP_COMPRESSED,      // compression other than 0
  ORB_BUMP_BAD_WIDTH,       // width not a multiple of 4
};

// The largest bitmap read: a 24-bit map of 8192 x 8192 pixels is 192 MiB, and the
// map is held twice over while it is made (the file and a height per pixel).
constexpr uint64_t ORB_BUMP_MOST_BYTES = uint64_t(256) << 20;

// The bytes of the header that ORB_BumpCheckHeader reads: through the compression.
constexpr uint32_t ORB_BUMP_HEADER_BYTES = 34;

// The checks of ORB_BumpMapFromBitmap that need only the file's first bytes
// (`head`, `length` of them) and its size: signature and header, bits per pixel,
// compression, width, then a pixel array inside the file.
EOrbBumpResult ORB_BumpCheckHeader(const uint8_t* head, uint32_t length, uint64_t size);

// How "Bumpify" reads its input whole: at most ORB_BUMP_MOST_BYTES, refused unread,
// with ORB_BumpResultText as the reason, unless ORB_BumpCheckHeader accepts it.
extern const SDiskWholeFileFormat ORB_BUMP_FORMAT;

// The user's message for `result` ("" for ORB_BUMP_OK).
const char* ORB_BumpResultText(EOrbBumpResult result);

// The height of one pixel (0 to 255) from its blue, green and red bytes: dark
// pixels are high (channels up to about 95 give 255), bright ones low (about 160
// and above give 0), with a linear band between.
uint8_t ORB_BumpPixelHeight(uint8_t blue, uint8_t green, uint8_t red);

// Checks the bitmap in `file` (`size` bytes) and replaces each pixel by its bump
// normal: the normal of the height field at the pixel (neighbours outside the image
// replaced by the pixel itself) mapped from -1..1 to 0..255, x in red, y in green,
// z in blue. The checks, in order: signature and a header the file holds, 24 bits
// per pixel, no compression, a width that is a multiple of 4, then a width above
// 0, a height other than 0 and a pixel array inside the file. On any failure the
// bytes are left untouched.
EOrbBumpResult ORB_BumpMapFromBitmap(uint8_t* file, uint32_t size);

// Makes the bump map of the bitmap file `inputPath` into a new file `outputPath`:
// everything "Bumpify" does after the user has picked both names. Returns true on
// success; `title` and `message` receive what the user is to be shown either way
// ("Bumpify" and the saved path, or "Bumpify Error" and the reason). Nothing is
// written unless the input was read and accepted.
bool ORB_BumpifyFile(const char* inputPath, const char* outputPath, CDatString& title, CDatString& message);

}  // namespace TRV
