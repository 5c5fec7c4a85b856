// Pieces shared by the image decoders. Internal.
#pragma once

#include <algorithm>
#include <cstring>

#include "d3dx8/ImageDecoder.h"

namespace d3dx8::detail {

// A bounds-checked little-endian reader over the input bytes.
class ByteReader {
 public:
  ByteReader(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}
  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }
  bool Seek(size_t at) {
    if (at > size_) return false;
    pos_ = at;
    return true;
  }
  bool Skip(size_t n) { return n <= left() ? (pos_ += n, true) : false; }
  bool U8(uint8_t* v) {
    if (left() < 1) return false;
    *v = p_[pos_++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (left() < 2) return false;
    *v = static_cast<uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t* v) {
    if (left() < 4) return false;
    *v = uint32_t{p_[pos_]} | (uint32_t{p_[pos_ + 1]} << 8) | (uint32_t{p_[pos_ + 2]} << 16) |
         (uint32_t{p_[pos_ + 3]} << 24);
    pos_ += 4;
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    std::memcpy(v, &u, 4);
    return true;
  }
  // n bytes at the current position, or null when fewer are left.
  const uint8_t* Take(size_t n) {
    if (n > left()) return nullptr;
    const uint8_t* at = p_ + pos_;
    pos_ += n;
    return at;
  }
  const uint8_t* data() const { return p_; }

 private:
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
};

inline HRESULT Invalid(std::string* why, const char* text) {
  if (why) *why = text;
  return D3DXERR_INVALIDDATA;
}

// E_OUTOFMEMORY, with "memory ran out for <what>" in *why when given (what can be
// said of it: the reason is left out should even that find no memory).
HRESULT OutOfMemory(std::string* why, const char* what);

// Checks sides and the decoded size of faces x levels, then sizes image's surfaces.
HRESULT Allocate(DecodedImage* image, int width, int height, int faces, int levels, std::string* why);

// Scales a value of bits width (mask already applied and shifted) to 8 bits.
inline uint32_t Scale(uint32_t v, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return v >> (bits - 8);
  return (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// A channel mask: shift and width of its lowest run of bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint32_t Get(uint32_t pixel) const { return mask ? Scale((pixel & mask) >> shift, bits) : 0; }
};

HRESULT DecodeDds(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why);
HRESULT DecodeTga(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why);
HRESULT DecodeBmp(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why);
HRESULT DecodePnm(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why);
HRESULT DecodePng(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why);
HRESULT DecodeJpeg(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why);

}  // namespace d3dx8::detail
