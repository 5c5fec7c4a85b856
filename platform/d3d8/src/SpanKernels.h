// Pixel-span kernels of the rasteriser: the inner loops of its common spans, each
// in a plain form and, on x86-64 processors that have them, a 256-bit vector form
// picked at run time. Every form gives the plain form's pixels bit for bit: the
// vector forms do the same integer and float operations in the same order, only
// for eight pixels at once. Internal.
#pragma once

#include <cstdint>

#include "Sampler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace d3d8::detail {

// NaN becomes 0.
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

inline uint32_t ToByte(float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); }

// r, g, b, a in 0-1 to 0xAARRGGBB.
inline uint32_t Pack(const float c[4]) {
  return (ToByte(c[3]) << 24) | (ToByte(c[0]) << 16) | (ToByte(c[1]) << 8) | ToByte(c[2]);
}

// A pixel's four channels side by side (blue, green, red, alpha: 0xAARRGGBB's
// bytes in order); plain operators give the target's vector instructions, or
// plain code where it has none.
typedef float Lanes4 __attribute__((vector_size(16)));
typedef int32_t Lanes4I __attribute__((vector_size(16)));

// Pack for four channels side by side, with the same clamp (NaN to 0), scale
// and truncation for each.
inline uint32_t PackLanes(Lanes4 bgra) {
  const Lanes4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  Lanes4 v = bgra > zero ? bgra : zero;
  v = v < one ? v : one;
  const Lanes4I b = __builtin_convertvector(v * 255.0f + 0.5f, Lanes4I);
#if defined(__SSE2__)
  // Narrowed twice with saturation, which values of 0-255 pass unchanged.
  __m128i i = reinterpret_cast<__m128i>(b);
  i = _mm_packs_epi32(i, i);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(i, i)));
#else
  return (static_cast<uint32_t>(b[3]) << 24) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[1]) << 8) | static_cast<uint32_t>(b[0]);
#endif
}

template <class T>
inline bool Compare(DWORD func, T a, T b) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true;
  }
}

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if ((a % b) != 0 && (a < 0)) --q;
  return q;
}

inline int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  return -FloorDiv(-a, b);
}

// The pixels of a triangle's row inside its three edges: pixel x (0 to last) is
// inside edge i where e[i] + a[i] * x >= 0, and the pixels inside all three are
// [*lo, *hi]. False, with *lo and *hi unset, where there are none.
inline bool RowSpanByDivision(const int64_t e[3], const int64_t a[3], int64_t last, int64_t* lo, int64_t* hi) {
  int64_t l = 0, h = last;
  for (int i = 0; i < 3; ++i) {
    if (a[i] > 0)
      l = std::max(l, CeilDiv(-e[i], a[i]));
    else if (a[i] < 0)
      h = std::min(h, FloorDiv(e[i], -a[i]));
    else if (e[i] < 0)
      h = -1;
  }
  if (l > h) return false;
  *lo = l, *hi = h;
  return true;
}

// Rows at most this wide are cheaper to test pixel by pixel.
constexpr int kScanWidth = 32;

// The same as RowSpanByDivision by testing each pixel, for last < kScanWidth.
inline bool RowSpanByScan(const int64_t e[3], const int64_t a[3], int64_t last, int64_t* lo, int64_t* hi) {
  uint64_t inside = 0;
  int64_t e0 = e[0], e1 = e[1], e2 = e[2];
  for (int64_t x = 0; x <= last; ++x, e0 += a[0], e1 += a[1], e2 += a[2])
    inside |= static_cast<uint64_t>((e0 | e1 | e2) >= 0) << x;
  if (!inside) return false;
  *lo = __builtin_ctzll(inside);
  *hi = 63 - __builtin_clzll(inside);
  return true;
}

// Instruction forms of the kernels, narrowest first.
enum class SpanForm : uint32_t { kPlain, kAvx2 };

// The widest form the processor has.
SpanForm ProcessorForm();

// Lets the kernels use forms up to `widest` where the processor has them (the
// default: all), so that every form can be checked and measured on one machine.
// Returns the form in use now. Process-wide; not for use while drawing.
SpanForm AllowSpanForms(SpanForm widest);

// A span of colours stepping in 16.16 fixed point (red, green, blue, alpha, each
// 0-255 with 0.5 added), written without a depth test. Pixel i takes c + i * dc.
struct AffineSpan {
  uint32_t* colour;  // the span's first pixel, 0xAARRGGBB
  int count;
  int32_t c[4], dc[4];
  uint32_t alphaOr;  // ORed into every written pixel (0xFF000000 where the target has no alpha)
};

// Writes the span: blend 0 replaces, 1 blends by source alpha
// (s * a + d * (255 - a), divided by 255 rounded), 2 adds with saturation.
void FillAffineSpan(int blend, const AffineSpan& span);

// Blends a packed source pixel over dest: 0 replaces, 1 by source alpha in 8-bit
// integers (x * a / 255 as (x * a + 128) * 257 >> 16), 2 adds with saturation.
template <int Blend>
inline uint32_t BlendPixel(uint32_t src, uint32_t dest) {
  if (Blend == 0) return src;
  const uint32_t a = src >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sc = (src >> shift) & 0xFF, dc = (dest >> shift) & 0xFF, v;
    if (Blend == 1) {
      uint32_t t = sc * a + dc * (255 - a) + 128;
      v = (t + (t >> 8)) >> 8;
    } else {
      v = std::min<uint32_t>(sc + dc, 255);
    }
    out |= v << shift;
  }
  return out;
}

// How a span's one texture stage is sampled and combined with the diffuse colour,
// fixed for a draw.
struct SpanTexture {
  const TextureData* texture;  // a plain (not cube) texture
  const SamplerSetup* sampler;
  bool derivs;     // the level of detail comes from the coordinates' derivatives
  int colourKind;  // red, green and blue: 0 diffuse, 1 texture, 2 their product
  int alphaKind;   // the same for alpha
  // Filled by PrepareSpanTexture: whether the vector forms can sample it (both
  // filters bilinear, wrapping power-of-two levels, no blend between levels), and
  // per level its pixels as an offset from level 0's, size and masks.
  bool wide = false;
  const uint32_t* base = nullptr;
  int32_t offset[16] = {}, widthMask[16] = {}, heightMask[16] = {}, widthLog[16] = {};
  float width[16] = {}, height[16] = {};
};

// Fills the vector forms' view of tex's texture (tex.texture and tex.sampler set).
void PrepareSpanTexture(SpanTexture& tex);

// A span whose colours (and texture coordinates) are divided by an interpolated
// q = 1/w at every pixel; everything steps by adding its x gradient pixel after
// pixel, so that each pixel sees the same sums however many are done at once.
struct PerspectiveSpan {
  uint32_t* colour;  // the span's first pixel
  float* depth;      // its depth, or null when there is no depth test
  int count;
  DWORD zFunc;  // D3DCMP_*
  bool zWrite;
  float z, q, dq[4], tq[2];  // at the first pixel: depth, q, diffuse times q, texture set times q
  float zx, qx, qy;          // per pixel in x (and y for q)
  float dqx[4], tqx[2], tqy[2];
  uint32_t alphaOr;
  int blend;                // as FillAffineSpan's
  const SpanTexture* tex;   // null: diffuse only
};

// The plain form of FillPerspectiveSpan.
template <bool Textured, int Blend>
inline void PerspectivePlain(const PerspectiveSpan& s) {
  // Plain locals rather than arrays, so that the running sums stay in registers;
  // the diffuse colour's four sums side by side (blue, green, red, alpha), each
  // lane adding as a float of its own would.
  float z = s.z, q = s.q, t0 = s.tq[0], t1 = s.tq[1];
  Lanes4 diffuse = {s.dq[2], s.dq[1], s.dq[0], s.dq[3]};
  const Lanes4 diffuseStep = {s.dqx[2], s.dqx[1], s.dqx[0], s.dqx[3]};
  for (int i = 0; i < s.count; ++i) {
    bool pass = true;
    if (s.depth) {
      const float d = s.depth[i];
      switch (s.zFunc) {
        case D3DCMP_LESS: pass = z < d; break;
        case D3DCMP_LESSEQUAL: pass = z <= d; break;
        default: pass = Compare(s.zFunc, z, d); break;
      }
    }
    if (pass) {
      const float w = 1.0f / q;
      Lanes4 c = diffuse * w;
      if (Textured) {
        const SpanTexture& tx = *s.tex;
        const float u = t0 * w, v = t1 * w;
        float lod = 0, t[4];
        if (tx.derivs) {
          const float dudx = (s.tqx[0] - u * s.qx) * w, dudy = (s.tqy[0] - u * s.qy) * w;
          const float dvdx = (s.tqx[1] - v * s.qx) * w, dvdy = (s.tqy[1] - v * s.qy) * w;
          lod = DerivativeLod(*tx.texture, dudx, dvdx, dudy, dvdy);
        }
        lod += tx.sampler->lodBias;
        SampleChain(*tx.texture, tx.texture->faces[0], *tx.sampler, u, v, lod, t);
        const Lanes4 texel = {t[2], t[1], t[0], t[3]};
        const Lanes4 product = c * texel;
        const Lanes4 colour = tx.colourKind == 0 ? c : tx.colourKind == 1 ? texel : product;
        const Lanes4 alpha = tx.alphaKind == 0 ? c : tx.alphaKind == 1 ? texel : product;
        c = Lanes4{colour[0], colour[1], colour[2], alpha[3]};
      }
      s.colour[i] = BlendPixel<Blend>(PackLanes(c), s.colour[i]) | s.alphaOr;
      if (s.zWrite) s.depth[i] = Clamp01(z);
    }
    z += s.zx;
    q += s.qx;
    diffuse += diffuseStep;
    if (Textured) t0 += s.tqx[0], t1 += s.tqx[1];
  }
}

// Picks the widest form for a span of 8 pixels or more, or a textured one.
void FillLongPerspectiveSpan(const PerspectiveSpan& span);

// Shades and writes the span: depth test, texture, blend, depth write. Diffuse
// spans shorter than a vector run the plain form in place, without a call
// (inlined whole, the span's fields stay in registers); a textured pixel costs
// the plain form more than a partial vector block does.
inline __attribute__((always_inline)) void FillPerspectiveSpan(const PerspectiveSpan& span) {
  if (span.count >= 8 || span.tex) {
    FillLongPerspectiveSpan(span);
    return;
  }
  const bool textured = span.tex != nullptr;
  switch (span.blend * 2 + (textured ? 1 : 0)) {
    case 0: PerspectivePlain<false, 0>(span); return;
    case 1: PerspectivePlain<true, 0>(span); return;
    case 2: PerspectivePlain<false, 1>(span); return;
    case 3: PerspectivePlain<true, 1>(span); return;
    case 4: PerspectivePlain<false, 2>(span); return;
    default: PerspectivePlain<true, 2>(span); return;
  }
}

}  // namespace d3d8::detail
