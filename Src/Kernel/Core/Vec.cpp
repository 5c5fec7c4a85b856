#include "Core/Vec.h"

#include <cmath>

namespace TRV {

VVec3 VVec3::MirroredBy(const VVec3& normal) const {
  VVec3 n = normal;
  if (n.Normalize() == 0.0f) return *this;
  return *this - n * (2.0f * (*this | n));
}

VVec3 VVec3::ColorRGBToHSV() const {
  float r = x, g = y, b = z;
  float max = std::fmax(r, std::fmax(g, b));
  float min = std::fmin(r, std::fmin(g, b));
  if (max == min) return VVec3(0.0f, 0.0f, max);
  // The component at the minimum picks the sextant pair; red is tested first, so a
  // tie between red and another component at the minimum counts as red.
  float f, k;
  if (r == min) {
    f = g - b;
    k = 3.0f;
  } else if (g == min) {
    f = b - r;
    k = 5.0f;
  } else {
    f = r - g;
    k = 1.0f;
  }
  float range = max - min;
  return VVec3((k - f / range) / 6.0f, range / max, max);
}

VVec3 VVec3::ColorHSVToRGB() const {
  float h = x, s = y, v = z;
  if (s == 0.0f) return VVec3(v, v, v);
  float c = h * 6.0f;
  if (!(VEC_Abs(c) < 1e9f)) return VVec3(0.0f, 0.0f, 0.0f);  // no sextant (and no overflowing cast)
  int32_t i = int32_t(c);
  float f = c - float(i);
  float e = (i & 1) ? f : 1.0f - f;
  float m = v * (1.0f - s);
  float n = v * (1.0f - s * e);
  switch (i) {
    case 0:
    case 6: return VVec3(v, n, m);
    case 1: return VVec3(n, v, m);
    case 2: return VVec3(m, v, n);
    case 3: return VVec3(m, n, v);
    case 4: return VVec3(n, m, v);
    case 5: return VVec3(v, m, n);
    default: return VVec3(0.0f, 0.0f, 0.0f);
  }
}

namespace {

// Packs the magnitudes of a direction so that h + v + (third) == total; codes with
// h at or past the fold store the complement against total + 1, which the reader
// recognises by h + v > total.
void PackMagnitudes(const VVec3& d, float total, uint32_t fold, uint32_t& h, uint32_t& v) {
  float a = VEC_Abs(d.x), b = VEC_Abs(d.y), c = VEC_Abs(d.z);
  float sum = a + b + c;
  h = v = 0;
  if (!(sum > 0.0f)) return;  // zero (or NaN) vector: packs as +z
  float k = total / sum;
  float ha = a * k, vb = b * k;
  if (!std::isfinite(sum) || !std::isfinite(k)) {
    // A sum below the normal floats makes k infinite, one past the largest float
    // makes it 0: share the total out in double precision instead. A vector with an
    // infinite component has no direction and packs as +z.
    double wide = double(a) + double(b) + double(c);
    ha = float(double(a) / wide * total);
    vb = float(double(b) / wide * total);
    if (!std::isfinite(ha) || !std::isfinite(vb)) return;
  }
  h = uint32_t(ha);
  v = uint32_t(vb);
  uint32_t limit = uint32_t(total);
  if (h > limit) h = limit;
  if (v > limit - h) v = limit - h;  // rounding must not push the pair past the total
  if (h >= fold) {
    h = limit + 1 - h;
    v = limit + 1 - v;
  }
}

VVec3 UnpackDirection(uint32_t h, uint32_t v, uint32_t total, bool nx, bool ny, bool nz) {
  if (h + v > total) {
    h = total + 1 - h;
    v = total + 1 - v;
  }
  // A folded pair can still sum past the total by one; the third component is
  // then slightly negative, never a wrapped unsigned value.
  VVec3 d(float(h), float(v), float(int32_t(total) - int32_t(h) - int32_t(v)));
  if (nx) d.x = -d.x;
  if (ny) d.y = -d.y;
  if (nz) d.z = -d.z;
  return d;
}

// Reciprocal lengths of the 8192 magnitude codes (low 13 bits) of the 16-bit form.
struct PackNormal2Table {
  float recip[8192];
  PackNormal2Table() {
    for (uint32_t code = 0; code < 8192; ++code) {
      VVec3 d = UnpackDirection((code >> 7) & 0x3F, code & 0x7F, 126, false, false, false);
      float length = d.Length();
      recip[code] = length > 0.0f ? 1.0f / length : 0.0f;
    }
  }
};

}  // namespace

uint16_t VVec3::PackNormal2() const {
  uint32_t h, v;
  PackMagnitudes(*this, 126.0f, 64, h, v);
  uint32_t code = (h << 7) | v;
  if (x < 0.0f) code |= 0x8000;
  if (y < 0.0f) code |= 0x4000;
  if (z < 0.0f) code |= 0x2000;
  return uint16_t(code);
}

VVec3& VVec3::UnpackNormal2(uint16_t code) {
  static const PackNormal2Table table;
  *this = UnpackDirection((code >> 7) & 0x3F, code & 0x7F, 126, code & 0x8000, code & 0x4000, code & 0x2000);
  return *this *= table.recip[code & 0x1FFF];
}

uint32_t VVec3::PackNormal3() const {
  uint32_t h, v;
  PackMagnitudes(*this, 2046.0f, 1024, h, v);
  uint32_t code = (h << 11) | v;
  if (x < 0.0f) code |= 0x800000;
  if (y < 0.0f) code |= 0x400000;
  if (z < 0.0f) code |= 0x200000;
  return code;
}

VVec3& VVec3::UnpackNormal3(uint32_t code) {
  *this = UnpackDirection((code >> 11) & 0x3FF, code & 0x7FF, 2046, code & 0x800000, code & 0x400000,
                          code & 0x200000);
  Normalize();
  return *this;
}

void VEC_QuatFromAxisAngle(float quat[4], const VVec3& axis, float radians) {
  VVec3 n = axis;
  n.Normalize();
  float s = std::sin(radians * 0.5f);
  quat[0] = n.x * s;
  quat[1] = n.y * s;
  quat[2] = n.z * s;
  quat[3] = std::cos(radians * 0.5f);
}

VAxes3::VAxes3(const float q[4]) {
  float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
  x = VVec3(1.0f - 2.0f * (qy * qy + qz * qz), 2.0f * (qx * qy + qz * qw), 2.0f * (qx * qz - qy * qw));
  y = VVec3(2.0f * (qx * qy - qz * qw), 1.0f - 2.0f * (qx * qx + qz * qz), 2.0f * (qy * qz + qx * qw));
  z = VVec3(2.0f * (qx * qz + qy * qw), 2.0f * (qy * qz - qx * qw), 1.0f - 2.0f * (qx * qx + qy * qy));
}

namespace {

// Row vectors turned about the fixed parent axes.
VVec3 TurnAboutZ(const VVec3& v, float c, float s) { return VVec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z); }
VVec3 TurnAboutX(const VVec3& v, float c, float s) { return VVec3(v.x, v.y * c - v.z * s, v.y * s + v.z * c); }
VVec3 TurnAboutY(const VVec3& v, float c, float s) { return VVec3(v.x * c + v.z * s, v.y, v.z * c - v.x * s); }

}  // namespace

VAxes3::VAxes3(const VEulers3& e) : VAxes3() {
  float cr = std::cos(e.roll), sr = std::sin(e.roll);
  float cp = std::cos(e.pitch), sp = std::sin(e.pitch);
  float cy = std::cos(e.yaw), sy = std::sin(e.yaw);
  for (uint32_t i = 0; i < 3; ++i) {
    VVec3& row = (*this)[i];
    row = TurnAboutY(TurnAboutX(TurnAboutZ(row, cr, sr), cp, sp), cy, sy);
  }
}

}  // namespace TRV
