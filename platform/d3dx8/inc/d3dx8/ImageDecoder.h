// The one in-memory image decoder behind the texture loaders (and the fuzzers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3dx8/d3dx8.h"

namespace d3dx8 {

constexpr int kMaxImageSide = 8192;
constexpr uint64_t kMaxDecodedBytes = 256u << 20;

struct DecodedImage {
  int width = 0, height = 0;  // of level 0
  bool hasAlpha = false;
  bool cube = false;          // six faces: +X, -X, +Y, -Y, +Z, -Z
  int levels = 1;             // levels the file brings (1 unless a DDS has mips)
  // surfaces[face * levels + level]: pixels 0xAARRGGBB, the top row first.
  std::vector<std::vector<uint32_t>> surfaces;
};

// Recognises the format by content (DDS, PNG signature, JPEG start marker, "BM",
// "P1"-"P6", else TGA after header checks) and decodes it. D3D_OK,
// D3DXERR_INVALIDDATA (with the reason in *why when given) or E_OUTOFMEMORY (with
// "memory ran out for ..." in *why, naming what was asked for). Every
// count, offset and run is checked against the bytes; sides 1-8192, at most
// 256 MiB decoded.
HRESULT DecodeImage(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why = nullptr);

// The first bytes of an image file read before the rest: enough for the header of
// every kind, and for the frame header of a JPEG file behind a large segment.
constexpr size_t kImageHeaderBytes = size_t{256} << 10;

// Judges an image from its first `size` bytes (the whole file, or the first
// kImageHeaderBytes of it): its kind recognised as DecodeImage recognises it, and
// the sides its header gives held to the same limits. D3DXERR_INVALIDDATA (with
// the reason in *why when given) for a header DecodeImage would refuse; D3D_OK
// otherwise, also when the header lies beyond these bytes (the decoder judges it).
// DecodeImage applies it first, so what it refuses no decoder would take.
HRESULT CheckImageHeader(const uint8_t* bytes, size_t size, std::string* why = nullptr);

// Makes a managed texture from a decoded 2D image; withMips adds the box-filtered
// chain below level 0 when the image has one level only. The texture takes over
// the image's level-0 pixels (the surface is left empty) rather than copying them.
HRESULT CreateTextureFromImage(IDirect3DDevice8* device, DecodedImage& image, bool withMips,
                               IDirect3DTexture8** texture);

// Reads a whole regular file (either separator); false when missing, unreadable,
// not a regular file, or larger than any image read (512 MiB; judged from its size
// before a byte is read). Allocates only what it has read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes);

}  // namespace d3dx8
