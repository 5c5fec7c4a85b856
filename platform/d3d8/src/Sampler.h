// Texture sampling of the rasteriser: addressing, point and bilinear filters, mip
// selection and cube faces. Internal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Internal.h"

namespace d3d8::detail {

struct SamplerSetup {
  DWORD addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP, addressW = D3DTADDRESS_WRAP;
  float border[4] = {};  // r, g, b, a
  DWORD mag = D3DTEXF_POINT, min = D3DTEXF_POINT, mip = D3DTEXF_NONE;
  float lodBias = 0;
  int maxMipLevel = 0;  // the most detailed level that may be used
};

// Byte to 0-1.
extern const float kUnit8[256];

inline void Unpack(uint32_t argb, bool hasAlpha, float out[4]) {
  out[0] = kUnit8[(argb >> 16) & 0xFF];
  out[1] = kUnit8[(argb >> 8) & 0xFF];
  out[2] = kUnit8[argb & 0xFF];
  out[3] = hasAlpha ? kUnit8[argb >> 24] : 1.0f;
}

// Texel index for coordinate i (in texels) of a level of size n; -1 for the border.
inline int Address(int i, int n, DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_WRAP: {
      int r = i % n;
      return r < 0 ? r + n : r;
    }
    case D3DTADDRESS_MIRROR: {
      int period = 2 * n;
      int r = i % period;
      if (r < 0) r += period;
      return r < n ? r : period - 1 - r;
    }
    case D3DTADDRESS_MIRRORONCE: {
      int m = i < 0 ? -i - 1 : i;
      return m < n ? m : n - 1;
    }
    case D3DTADDRESS_BORDER:
      return (i < 0 || i >= n) ? -1 : i;
    default:  // clamp
      return i < 0 ? 0 : (i >= n ? n - 1 : i);
  }
}

inline void Texel(const TextureData& t, const MipLevel& l, const SamplerSetup& s, int x, int y, float out[4]) {
  int ix = Address(x, static_cast<int>(l.width), s.addressU);
  int iy = Address(y, static_cast<int>(l.height), s.addressV);
  if (ix < 0 || iy < 0) {
    for (int k = 0; k < 4; ++k) out[k] = s.border[k];
    return;
  }
  Unpack(l.pixels[static_cast<size_t>(iy) * l.width + ix], t.hasAlpha, out);
}

// Clamps a float to an int range safely (NaN gives lo).
inline int SafeFloor(float f) {
  if (!(f > -1e9f)) return -1000000000;
  if (f > 1e9f) return 1000000000;
  int i = static_cast<int>(f);
  return f < static_cast<float>(i) ? i - 1 : i;
}

inline void SampleLevel(const TextureData& t, const MipLevel& l, const SamplerSetup& s, DWORD filter, float u,
                        float v, float out[4]) {
  float fu = u * static_cast<float>(l.width), fv = v * static_cast<float>(l.height);
  if (filter != D3DTEXF_LINEAR) {
    Texel(t, l, s, SafeFloor(fu), SafeFloor(fv), out);
    return;
  }
  fu -= 0.5f;
  fv -= 0.5f;
  int x0 = SafeFloor(fu), y0 = SafeFloor(fv);
  float ax = fu - static_cast<float>(x0), ay = fv - static_cast<float>(y0);
  if (!(ax >= 0 && ax <= 1)) ax = 0;
  if (!(ay >= 0 && ay <= 1)) ay = 0;
  const uint32_t w = l.width, h = l.height;
  if (s.addressU == D3DTADDRESS_WRAP && s.addressV == D3DTADDRESS_WRAP && (w & (w - 1)) == 0 && (h & (h - 1)) == 0) {
    // Wrapping a power-of-two level is a mask.
    const uint32_t xa = static_cast<uint32_t>(x0) & (w - 1), xb = static_cast<uint32_t>(x0 + 1) & (w - 1);
    const uint32_t* r0 = &l.pixels[static_cast<size_t>(static_cast<uint32_t>(y0) & (h - 1)) * w];
    const uint32_t* r1 = &l.pixels[static_cast<size_t>(static_cast<uint32_t>(y0 + 1) & (h - 1)) * w];
    const uint32_t p[4] = {r0[xa], r0[xb], r1[xa], r1[xb]};
    const float w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
    for (int k = 0; k < 3; ++k) {
      const int shift = 16 - 8 * k;
      out[k] = kUnit8[(p[0] >> shift) & 0xFF] * w00 + kUnit8[(p[1] >> shift) & 0xFF] * w10 +
               kUnit8[(p[2] >> shift) & 0xFF] * w01 + kUnit8[(p[3] >> shift) & 0xFF] * w11;
    }
    out[3] = t.hasAlpha ? kUnit8[p[0] >> 24] * w00 + kUnit8[p[1] >> 24] * w10 + kUnit8[p[2] >> 24] * w01 +
                              kUnit8[p[3] >> 24] * w11
                        : 1.0f;
    return;
  }
  float t00[4], t10[4], t01[4], t11[4];
  Texel(t, l, s, x0, y0, t00);
  Texel(t, l, s, x0 + 1, y0, t10);
  Texel(t, l, s, x0, y0 + 1, t01);
  Texel(t, l, s, x0 + 1, y0 + 1, t11);
  for (int k = 0; k < 4; ++k) {
    float top = t00[k] + (t10[k] - t00[k]) * ax;
    float bottom = t01[k] + (t11[k] - t01[k]) * ax;
    out[k] = top + (bottom - top) * ay;
  }
}

// log2 within about 0.01, from the float's exponent and a quadratic in its mantissa.
inline float FastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  const float e = static_cast<float>(static_cast<int>((bits >> 23) & 0xFF) - 127);
  bits = (bits & 0x007FFFFFu) | 0x3F800000u;
  float m;
  std::memcpy(&m, &bits, 4);
  m -= 1.0f;
  return e + m * (1.3465552f - 0.34655523f * m);
}

// Level of detail (log2 of texels per pixel, before the bias) from the screen
// derivatives of the coordinates: d(u)/dx, d(v)/dx, d(u)/dy, d(v)/dy.
inline float DerivativeLod(const TextureData& t, float dudx, float dvdx, float dudy, float dvdy) {
  const MipLevel& l0 = t.faces[0].levels[0];
  const float sw = static_cast<float>(l0.width), sh = static_cast<float>(l0.height);
  const float scale = t.cube ? 0.5f : 1.0f;
  float ux = dudx * sw * scale, vx = dvdx * sh * scale;
  float uy = dudy * sw * scale, vy = dvdy * sh * scale;
  float rho = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
  return rho > 0 ? 0.5f * FastLog2(rho) : -100.0f;
}

// Samples one chain at (u, v) with level of detail lod (log2 of texels per pixel,
// bias already added).
inline void SampleChain(const TextureData& t, const MipChain& c, const SamplerSetup& s, float u, float v, float lod,
                        float out[4]) {
  const int levels = static_cast<int>(c.levels.size());
  if (!(lod > 0.0f) || s.mip == D3DTEXF_NONE || levels == 1) {
    int level = s.mip == D3DTEXF_NONE ? 0 : std::min(s.maxMipLevel, levels - 1);
    SampleLevel(t, c.levels[level], s, lod > 0.0f ? s.min : s.mag, u, v, out);
    return;
  }
  const float top = static_cast<float>(levels - 1);
  float l = lod + static_cast<float>(s.maxMipLevel);
  if (l > top) l = top;
  if (s.mip == D3DTEXF_POINT) {
    int level = static_cast<int>(l + 0.5f);
    SampleLevel(t, c.levels[level], s, s.min, u, v, out);
    return;
  }
  int l0 = static_cast<int>(l);
  int l1 = std::min(l0 + 1, levels - 1);
  float f = l - static_cast<float>(l0);
  float a[4], b[4];
  SampleLevel(t, c.levels[l0], s, s.min, u, v, a);
  if (f <= 0.0f || l1 == l0) {
    for (int k = 0; k < 4; ++k) out[k] = a[k];
    return;
  }
  SampleLevel(t, c.levels[l1], s, s.min, u, v, b);
  for (int k = 0; k < 4; ++k) out[k] = a[k] + (b[k] - a[k]) * f;
}

// Face and face coordinates of a cube-map direction: the major axis picks the
// face; (u, v) run across it as the platform orients its faces.
inline int CubeFace(float x, float y, float z, float* u, float* v) {
  float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  int face;
  float sc, tc, ma;
  if (ax >= ay && ax >= az) {
    ma = ax;
    if (x >= 0) { face = D3DCUBEMAP_FACE_POSITIVE_X; sc = -z; tc = -y; }
    else { face = D3DCUBEMAP_FACE_NEGATIVE_X; sc = z; tc = -y; }
  } else if (ay >= az) {
    ma = ay;
    if (y >= 0) { face = D3DCUBEMAP_FACE_POSITIVE_Y; sc = x; tc = z; }
    else { face = D3DCUBEMAP_FACE_NEGATIVE_Y; sc = x; tc = -z; }
  } else {
    ma = az;
    if (z >= 0) { face = D3DCUBEMAP_FACE_POSITIVE_Z; sc = x; tc = -y; }
    else { face = D3DCUBEMAP_FACE_NEGATIVE_Z; sc = -x; tc = -y; }
  }
  if (!(ma > 0)) ma = 1;
  *u = 0.5f * (sc / ma + 1.0f);
  *v = 0.5f * (tc / ma + 1.0f);
  return face;
}

}  // namespace d3d8::detail
