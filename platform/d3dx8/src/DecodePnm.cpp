// The PPM family: P1-P3 as text, P4-P6 as binary; maxval up to 65535 (two bytes,
// big-endian, above 255); comments from '#' to the end of the line.
#include "Decode.h"

namespace d3dx8::detail {
namespace {

class Text {
 public:
  Text(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  // Skips white space and comments.
  void SkipSpace() {
    while (i_ < n_) {
      if (p_[i_] == '#') {
        while (i_ < n_ && p_[i_] != '\n' && p_[i_] != '\r') ++i_;
      } else if (p_[i_] == ' ' || p_[i_] == '\t' || p_[i_] == '\n' || p_[i_] == '\r' || p_[i_] == '\v' ||
                 p_[i_] == '\f') {
        ++i_;
      } else {
        return;
      }
    }
  }
  // A decimal number up to limit; false when none or too large.
  bool Number(uint32_t limit, uint32_t* v) {
    SkipSpace();
    if (i_ >= n_ || p_[i_] < '0' || p_[i_] > '9') return false;
    uint64_t value = 0;
    while (i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9') {
      value = value * 10 + (p_[i_++] - '0');
      if (value > limit) return false;
    }
    *v = static_cast<uint32_t>(value);
    return true;
  }
  // A single 0 or 1 of P1, which may stand without separators.
  bool Bit(uint32_t* v) {
    SkipSpace();
    if (i_ >= n_ || (p_[i_] != '0' && p_[i_] != '1')) return false;
    *v = p_[i_++] - '0';
    return true;
  }
  size_t pos() const { return i_; }
  void Advance(size_t n) { i_ += n; }

 private:
  const uint8_t* p_;
  size_t n_, i_ = 0;
};

}  // namespace

HRESULT DecodePnm(const uint8_t* bytes, size_t size, DecodedImage* image, std::string* why) {
  const int kind = bytes[1] - '0';
  Text t(bytes, size);
  t.Advance(2);
  uint32_t width, height, maxval = 1;
  if (!t.Number(kMaxImageSide, &width) || !t.Number(kMaxImageSide, &height) || width == 0 || height == 0)
    return Invalid(why, "PPM size missing or out of range");
  if (kind != 1 && kind != 4 && (!t.Number(65535, &maxval) || maxval == 0)) return Invalid(why, "PPM maxval");
  const int channels = (kind == 3 || kind == 6) ? 3 : 1;
  const size_t total = size_t{width} * height;
  size_t dataBytes = 0;
  if (kind >= 4) {
    // Exactly one white-space byte ends the header of a binary image.
    if (t.pos() >= size) return Invalid(why, "PPM data truncated");
    t.Advance(1);
    dataBytes = kind == 4 ? ((width + 7) / 8) * size_t{height} : total * channels * (maxval > 255 ? 2 : 1);
    if (size - t.pos() < dataBytes) return Invalid(why, "PPM data truncated");
  } else if ((size - t.pos()) < total * channels) {
    return Invalid(why, "PPM data truncated");  // every text sample takes at least one byte
  }
  HRESULT hr = Allocate(image, static_cast<int>(width), static_cast<int>(height), 1, 1, why);
  if (hr != D3D_OK) return hr;
  std::vector<uint32_t>& out = image->surfaces[0];
  auto scale = [&](uint32_t v) -> uint32_t {
    if (v > maxval) v = maxval;
    return (v * 255 + maxval / 2) / maxval;
  };
  const uint8_t* data = bytes + t.pos();
  for (size_t i = 0; i < total; ++i) {
    uint32_t c[3] = {0, 0, 0};
    if (kind == 1) {
      if (!t.Bit(&c[0])) return Invalid(why, "PPM sample missing");
      c[0] = c[0] ? 0 : 255;  // 1 is black
    } else if (kind == 4) {
      const size_t x = i % width, y = i / width;
      c[0] = ((data[y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    } else if (kind <= 3) {
      for (int k = 0; k < channels; ++k) {
        if (!t.Number(65535, &c[k])) return Invalid(why, "PPM sample missing");
        c[k] = scale(c[k]);
      }
    } else {
      for (int k = 0; k < channels; ++k) {
        const size_t s = i * channels + k;
        c[k] = scale(maxval > 255 ? (uint32_t(data[2 * s]) << 8) | data[2 * s + 1] : data[s]);
      }
    }
    if (channels == 1) c[1] = c[2] = c[0];
    out[i] = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
  }
  image->hasAlpha = false;
  return D3D_OK;
}

}  // namespace d3dx8::detail
