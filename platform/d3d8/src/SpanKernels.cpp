// Pixel-span kernels: plain forms and their 256-bit vector twins.
#include "SpanKernels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace d3d8::detail {

namespace {

SpanForm gWidestAllowed = SpanForm::kAvx2;

}  // namespace

#if defined(__x86_64__)
// Only AVX2 proper: with fused multiply-add allowed the compiler could contract
// the float forms' products and sums, and their pixels would no longer match.
#define TRV_SPAN_AVX2 __attribute__((target("avx2")))
SpanForm ProcessorForm() {
  static const SpanForm form = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? SpanForm::kAvx2 : SpanForm::kPlain;
  }();
  return form;
}
#else
SpanForm ProcessorForm() { return SpanForm::kPlain; }
#endif

namespace {

SpanForm Form() { return std::min(ProcessorForm(), gWidestAllowed); }

// One pixel of an affine span from its 16.16 channels.
template <int Blend>
inline uint32_t AffinePixel(const int32_t c[4], uint32_t dest) {
  const uint32_t sr = static_cast<uint32_t>(c[0]) >> 16, sg = static_cast<uint32_t>(c[1]) >> 16,
                 sb = static_cast<uint32_t>(c[2]) >> 16, sa = static_cast<uint32_t>(c[3]) >> 16;
  return BlendPixel<Blend>((sa << 24) | (sr << 16) | (sg << 8) | sb, dest);
}

template <int Blend>
void AffinePlain(const AffineSpan& s, int from) {
  int32_t c[4];
  for (int k = 0; k < 4; ++k) c[k] = s.c[k] + from * s.dc[k];
  for (int i = from; i < s.count; ++i) {
    s.colour[i] = AffinePixel<Blend>(c, s.colour[i]) | s.alphaOr;
    for (int k = 0; k < 4; ++k) c[k] += s.dc[k];
  }
}

#if defined(__x86_64__)
// Source over destination by source alpha for two pixels in each half, in 16-bit
// lanes: every product and sum stays below 65,536, so the lanes hold the plain
// form's values exactly.
TRV_SPAN_AVX2 inline __m256i BlendPairs(__m256i s, __m256i d) {
  const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  const __m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inv)),
                                     _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

TRV_SPAN_AVX2 inline __m256i BlendByAlpha(__m256i src, __m256i dst) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(BlendPairs(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero)),
                             BlendPairs(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero)));
}

template <int Blend>
TRV_SPAN_AVX2 inline __m256i Blended(__m256i src, __m256i old) {
  if (Blend == 1) return BlendByAlpha(src, old);
  if (Blend == 2) return _mm256_adds_epu8(src, old);
  return src;
}

template <int Blend>
TRV_SPAN_AVX2 void AffineAvx2(const AffineSpan& s) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i c[4], step[4];
  for (int k = 0; k < 4; ++k) {
    c[k] = _mm256_add_epi32(_mm256_set1_epi32(s.c[k]), _mm256_mullo_epi32(lane, _mm256_set1_epi32(s.dc[k])));
    step[k] = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(s.dc[k]) * 8u));
  }
  const __m256i alphaOr = _mm256_set1_epi32(static_cast<int32_t>(s.alphaOr));
  int i = 0;
  for (; i + 8 <= s.count; i += 8) {
    __m256i src = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(c[3], 16), 24), _mm256_slli_epi32(_mm256_srli_epi32(c[0], 16), 16)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(c[1], 16), 8), _mm256_srli_epi32(c[2], 16)));
    __m256i* at = reinterpret_cast<__m256i*>(s.colour + i);
    if (Blend == 1)
      src = BlendByAlpha(src, _mm256_loadu_si256(at));
    else if (Blend == 2)
      src = _mm256_adds_epu8(src, _mm256_loadu_si256(at));
    _mm256_storeu_si256(at, _mm256_or_si256(src, alphaOr));
    for (int k = 0; k < 4; ++k) c[k] = _mm256_add_epi32(c[k], step[k]);
  }
  // The plain form is built without AVX: leave no upper halves dirty for it.
  _mm256_zeroupper();
  AffinePlain<Blend>(s, i);
}
#endif


#if defined(__x86_64__)
TRV_SPAN_AVX2 inline __m256 Clamp01(__m256 v) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 below = _mm256_blendv_ps(one, v, _mm256_cmp_ps(v, one, _CMP_LT_OQ));
  return _mm256_and_ps(below, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ));
}

TRV_SPAN_AVX2 inline __m256i ToByte(__m256 v) {
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(Clamp01(v), _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Alpha is left 0 where the caller sets it.
template <bool Alpha>
TRV_SPAN_AVX2 inline __m256i Pack(const __m256 c[4]) {
  const __m256i rgb = _mm256_or_si256(_mm256_slli_epi32(ToByte(c[0]), 16),
                                      _mm256_or_si256(_mm256_slli_epi32(ToByte(c[1]), 8), ToByte(c[2])));
  return Alpha ? _mm256_or_si256(_mm256_slli_epi32(ToByte(c[3]), 24), rgb) : rgb;
}

// Byte `at` of each pixel (0 blue, 1 green, 2 red, 3 alpha), alone in its lane.
TRV_SPAN_AVX2 inline __attribute__((always_inline)) __m256i ByteOf(__m256i p, int at) {
  const char z = -128;  // a shuffle index that gives zero
  const char a = static_cast<char>(at), b = static_cast<char>(at + 4), c = static_cast<char>(at + 8),
             d = static_cast<char>(at + 12);
  return _mm256_shuffle_epi8(p, _mm256_setr_epi8(a, z, z, z, b, z, z, z, c, z, z, z, d, z, z, z,  //
                                                 a, z, z, z, b, z, z, z, c, z, z, z, d, z, z, z));
}

// Byte `at` of each pixel as 0-1, divided as the byte table was built.
TRV_SPAN_AVX2 inline __attribute__((always_inline)) __m256 Unit8(__m256i p, int at) {
  return _mm256_div_ps(_mm256_cvtepi32_ps(ByteOf(p, at)), _mm256_set1_ps(255.0f));
}

TRV_SPAN_AVX2 inline __m256 FastLog2(__m256 x) {
  const __m256i bits = _mm256_castps_si256(x);
  const __m256 e = _mm256_cvtepi32_ps(
      _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(127)));
  const __m256 m = _mm256_sub_ps(
      _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000))),
      _mm256_set1_ps(1.0f));
  return _mm256_add_ps(
      e, _mm256_mul_ps(m, _mm256_sub_ps(_mm256_set1_ps(1.3465552f), _mm256_mul_ps(_mm256_set1_ps(0.34655523f), m))));
}

// SafeFloor in each lane, as a float: the floor of f held within +-1e9 (both
// exact floats), NaN giving -1e9. (max gives its second operand for a NaN.)
TRV_SPAN_AVX2 inline __m256 SafeFloor(__m256 f) {
  return _mm256_floor_ps(_mm256_min_ps(_mm256_max_ps(f, _mm256_set1_ps(-1e9f)), _mm256_set1_ps(1e9f)));
}

// Entry `level` (0-15) of a table of 16, in each lane.
TRV_SPAN_AVX2 inline __m256i Pick(const int32_t* table, __m256i level) {
  const __m256i lo = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), level);
  const __m256i hi = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8)), level);
  return _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi32(level, _mm256_set1_epi32(7)));
}

TRV_SPAN_AVX2 inline __m256 Pick(const float* table, __m256i level) {
  const __m256 lo = _mm256_permutevar8x32_ps(_mm256_loadu_ps(table), level);
  const __m256 hi = _mm256_permutevar8x32_ps(_mm256_loadu_ps(table + 8), level);
  return _mm256_blendv_ps(lo, hi, _mm256_castsi256_ps(_mm256_cmpgt_epi32(level, _mm256_set1_epi32(7))));
}

// Byte `at` of four texels as 0-1, weighted and summed in the plain form's order.
// (Values, not arrays, so that they stay in registers.)
TRV_SPAN_AVX2 inline __attribute__((always_inline)) __m256 Weighted(__m256i p0, __m256i p1, __m256i p2, __m256i p3,
                                                                    __m256 w0, __m256 w1, __m256 w2, __m256 w3,
                                                                    int at) {
  __m256 sum = _mm256_mul_ps(Unit8(p0, at), w0);
  sum = _mm256_add_ps(sum, _mm256_mul_ps(Unit8(p1, at), w1));
  sum = _mm256_add_ps(sum, _mm256_mul_ps(Unit8(p2, at), w2));
  return _mm256_add_ps(sum, _mm256_mul_ps(Unit8(p3, at), w3));
}

// One mip level's view for each lane: size as floats, masks, log2 of the width
// and pixels as an offset from level 0's.
struct LevelLanes {
  __m256 width, height;
  __m256i widthMask, heightMask, widthLog, offset;
};

// Where a bilinear filter reads: the four texels' indices from level 0's pixels
// (left and right on the upper row, then on the lower) and the fractions between.
struct TexelQuad {
  __m256i index[4];
  __m256 ax, ay;
};

// The texels of `level` at (u, v), as SampleLevel finds them for a bilinear
// filter on a wrapping power-of-two level.
TRV_SPAN_AVX2 inline __attribute__((always_inline)) void Locate(const LevelLanes& level, __m256 u, __m256 v,
                                                                TexelQuad& q) {
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(u, level.width), half);
  const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(v, level.height), half);
  const __m256 fx0 = SafeFloor(fu), fy0 = SafeFloor(fv);
  const __m256i x0 = _mm256_cvttps_epi32(fx0), y0 = _mm256_cvttps_epi32(fy0);
  const __m256 ax = _mm256_sub_ps(fu, fx0), ay = _mm256_sub_ps(fv, fy0);
  q.ax = _mm256_and_ps(ax, _mm256_and_ps(_mm256_cmp_ps(ax, zero, _CMP_GE_OQ), _mm256_cmp_ps(ax, one, _CMP_LE_OQ)));
  q.ay = _mm256_and_ps(ay, _mm256_and_ps(_mm256_cmp_ps(ay, zero, _CMP_GE_OQ), _mm256_cmp_ps(ay, one, _CMP_LE_OQ)));
  const __m256i next = _mm256_set1_epi32(1), wm = level.widthMask, hm = level.heightMask;
  const __m256i xa = _mm256_and_si256(x0, wm), xb = _mm256_and_si256(_mm256_add_epi32(x0, next), wm);
  const __m256i r0 = _mm256_add_epi32(level.offset, _mm256_sllv_epi32(_mm256_and_si256(y0, hm), level.widthLog));
  const __m256i r1 = _mm256_add_epi32(
      level.offset, _mm256_sllv_epi32(_mm256_and_si256(_mm256_add_epi32(y0, next), hm), level.widthLog));
  q.index[0] = _mm256_add_epi32(r0, xa);
  q.index[1] = _mm256_add_epi32(r0, xb);
  q.index[2] = _mm256_add_epi32(r1, xa);
  q.index[3] = _mm256_add_epi32(r1, xb);
}

// The texels found by Locate, filtered; alpha only where asked for.
TRV_SPAN_AVX2 inline __attribute__((always_inline)) void Fetch(const SpanTexture& tx, const TexelQuad& q, bool alpha,
                                                               __m256 out[4]) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const int* base = reinterpret_cast<const int*>(tx.base);
  const __m256i p0 = _mm256_i32gather_epi32(base, q.index[0], 4);
  const __m256i p1 = _mm256_i32gather_epi32(base, q.index[1], 4);
  const __m256i p2 = _mm256_i32gather_epi32(base, q.index[2], 4);
  const __m256i p3 = _mm256_i32gather_epi32(base, q.index[3], 4);
  const __m256 ax = q.ax, ay = q.ay, iax = _mm256_sub_ps(one, ax), iay = _mm256_sub_ps(one, ay);
  const __m256 w0 = _mm256_mul_ps(iax, iay), w1 = _mm256_mul_ps(ax, iay), w2 = _mm256_mul_ps(iax, ay),
               w3 = _mm256_mul_ps(ax, ay);
  out[0] = Weighted(p0, p1, p2, p3, w0, w1, w2, w3, 2);
  out[1] = Weighted(p0, p1, p2, p3, w0, w1, w2, w3, 1);
  out[2] = Weighted(p0, p1, p2, p3, w0, w1, w2, w3, 0);
  out[3] = alpha && tx.texture->hasAlpha ? Weighted(p0, p1, p2, p3, w0, w1, w2, w3, 3) : one;
}

// Where the texture is read at (u, v) with level of detail lod, as SampleChain
// reads it for a bilinear sampler on wrapping power-of-two levels without
// blending between levels.
TRV_SPAN_AVX2 inline __attribute__((always_inline)) void Where(const SpanTexture& tx, __m256 u, __m256 v, __m256 lod,
                                                               TexelQuad& q) {
  const SamplerSetup& sm = *tx.sampler;
  const int levels = static_cast<int>(tx.texture->faces[0].levels.size());
  int first = sm.mip == D3DTEXF_NONE ? 0 : std::min(sm.maxMipLevel, levels - 1);
  if (sm.mip != D3DTEXF_NONE && levels > 1) {
    __m256i level = _mm256_set1_epi32(first);
    const __m256 top = _mm256_set1_ps(static_cast<float>(levels - 1));
    __m256 l = _mm256_add_ps(lod, _mm256_set1_ps(static_cast<float>(sm.maxMipLevel)));
    l = _mm256_blendv_ps(l, top, _mm256_cmp_ps(l, top, _CMP_GT_OQ));
    const __m256i nearest = _mm256_cvttps_epi32(_mm256_add_ps(l, _mm256_set1_ps(0.5f)));
    level = _mm256_blendv_epi8(level, nearest,
                               _mm256_castps_si256(_mm256_cmp_ps(lod, _mm256_setzero_ps(), _CMP_GT_OQ)));
    first = _mm256_cvtsi256_si32(level);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(level, _mm256_set1_epi32(first))) != -1) {
      // Lanes on different levels (where the level changes inside the block).
      const LevelLanes mixed{Pick(tx.width, level),     Pick(tx.height, level), Pick(tx.widthMask, level),
                             Pick(tx.heightMask, level), Pick(tx.widthLog, level), Pick(tx.offset, level)};
      Locate(mixed, u, v, q);
      return;
    }
  }
  // Most blocks sit on one level: its values broadcast, without the table picks.
  const LevelLanes one{_mm256_set1_ps(tx.width[first]),         _mm256_set1_ps(tx.height[first]),
                       _mm256_set1_epi32(tx.widthMask[first]),  _mm256_set1_epi32(tx.heightMask[first]),
                       _mm256_set1_epi32(tx.widthLog[first]),   _mm256_set1_epi32(tx.offset[first])};
  Locate(one, u, v, q);
}

// Writes a block's colours where pass is set (lanes past the span are never set).
template <int Blend, bool AlphaOut>
TRV_SPAN_AVX2 inline __attribute__((always_inline)) void WriteColour(const PerspectiveSpan& s, int i, const __m256 c[4],
                                                                     __m256 pass, int passBits) {
  const __m256i alphaOr = _mm256_set1_epi32(static_cast<int32_t>(s.alphaOr));
  int* at = reinterpret_cast<int*>(s.colour + i);
  const __m256i passInt = _mm256_castps_si256(pass);
  if (i + 8 > s.count) {
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(s.count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i old = Blend == 0 ? _mm256_setzero_si256() : _mm256_maskload_epi32(at, lanes);
    _mm256_maskstore_epi32(at, passInt, _mm256_or_si256(Blended<Blend>(Pack<AlphaOut>(c), old), alphaOr));
  } else if (Blend == 0 && passBits == 0xFF) {
    // Every pixel is written and none reads the target: no load to wait for.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_or_si256(Pack<AlphaOut>(c), alphaOr));
  } else {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i out = _mm256_or_si256(Blended<Blend>(Pack<AlphaOut>(c), old), alphaOr);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(old, out, passInt));
  }
}

// Writes a block's depths z where pass is set, over the depths d it was tested against.
TRV_SPAN_AVX2 inline __attribute__((always_inline)) void WriteDepth(const PerspectiveSpan& s, int i, __m256 z, __m256 d,
                                                                    __m256 pass) {
  if (i + 8 > s.count)
    _mm256_maskstore_ps(s.depth + i, _mm256_castps_si256(pass), Clamp01(z));
  else
    _mm256_storeu_ps(s.depth + i, _mm256_blendv_ps(d, Clamp01(z), pass));
}

// The form for one kind of span, fixed per draw: Rgb where the pixels read the
// diffuse red, green and blue (else the texture's alone), AlphaOut where the
// written alpha depends on the pixel (not where the target's alpha is set to
// opaque and nothing blends by it). Nothing unread is summed or sampled.
template <bool Textured, int Blend, bool Rgb, bool AlphaOut>
TRV_SPAN_AVX2 void PerspectiveAvx2(const PerspectiveSpan& s) {
  const bool lessEqual = s.zFunc == D3DCMP_LESSEQUAL;
  const __m256 one = _mm256_set1_ps(1.0f);
  // The running sums of the first eight pixels, one after the other as in the
  // plain form. Each later block is the one before with eight more additions in
  // every lane: the same chain of roundings, so lane j still holds pixel j's sums.
  // (Named registers rather than arrays, which the compiler would keep in memory.)
  alignas(32) float first[8][8];
  {
    float r[8] = {s.z, s.q, s.dq[0], s.dq[1], s.dq[2], s.dq[3], s.tq[0], s.tq[1]};
    const float step[8] = {s.zx, s.qx, s.dqx[0], s.dqx[1], s.dqx[2], s.dqx[3], s.tqx[0], s.tqx[1]};
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 8; ++k) first[k][j] = r[k], r[k] += step[k];
  }
  __m256 zSum = _mm256_load_ps(first[0]), qSum = _mm256_load_ps(first[1]);
  __m256 rSum = _mm256_load_ps(first[2]), gSum = _mm256_load_ps(first[3]), bSum = _mm256_load_ps(first[4]);
  __m256 aSum = _mm256_load_ps(first[5]), uSum = _mm256_load_ps(first[6]), vSum = _mm256_load_ps(first[7]);
  const __m256 zStep = _mm256_set1_ps(s.zx), qStep = _mm256_set1_ps(s.qx);
  const __m256 rStep = _mm256_set1_ps(s.dqx[0]), gStep = _mm256_set1_ps(s.dqx[1]), bStep = _mm256_set1_ps(s.dqx[2]);
  const __m256 aStep = _mm256_set1_ps(s.dqx[3]), uStep = _mm256_set1_ps(s.tqx[0]), vStep = _mm256_set1_ps(s.tqx[1]);
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // A textured span is shaded a run of blocks at a time, in two passes: first
  // where each block reads the texture (a long chain of dependent steps: 1/q,
  // the level of detail, the level, the texel indices), then the texels. Apart,
  // the processor works on the chains of several blocks at once.
  struct Pending {
    TexelQuad quad;
    __m256 c[4], pass;
    int at, passBits;
  };
  constexpr int kRun = Textured ? 16 : 1;
  Pending pending[kRun];
  const int runLength = Textured ? 8 * kRun : s.count;  // (the diffuse forms take the span in one run)
  for (int run = 0; run < s.count; run += runLength) {
    const int runEnd = std::min(s.count, run + runLength);
    int waiting = 0;
    for (int i = run; i < runEnd; i += 8) {
      // The last block may be partial: its lanes past the span are computed (from
      // sums that stay finite or not, and texel indices that stay in range) but
      // neither read nor written.
      const bool full = i + 8 <= s.count;
      const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(s.count - i), laneIndex);
      const __m256 z = zSum, qv = qSum;
      const __m256 ds[4] = {rSum, gSum, bSum, aSum};
      const __m256 ts[2] = {uSum, vSum};
#pragma GCC unroll 8
      for (int r = 0; r < 8; ++r) {
        zSum = _mm256_add_ps(zSum, zStep);
        qSum = _mm256_add_ps(qSum, qStep);
        if (Rgb) {
          rSum = _mm256_add_ps(rSum, rStep);
          gSum = _mm256_add_ps(gSum, gStep);
          bSum = _mm256_add_ps(bSum, bStep);
        }
        if (AlphaOut) aSum = _mm256_add_ps(aSum, aStep);
        if (Textured) {
          uSum = _mm256_add_ps(uSum, uStep);
          vSum = _mm256_add_ps(vSum, vStep);
        }
      }
      __m256 pass = _mm256_castsi256_ps(lanes), d = z;
      if (s.depth) {
        d = full ? _mm256_loadu_ps(s.depth + i) : _mm256_maskload_ps(s.depth + i, lanes);
        pass = _mm256_and_ps(pass, lessEqual ? _mm256_cmp_ps(z, d, _CMP_LE_OQ) : _mm256_cmp_ps(z, d, _CMP_LT_OQ));
      }
      const int passBits = _mm256_movemask_ps(pass);
      if (passBits == 0) continue;
      if (s.zWrite) WriteDepth(s, i, z, d, pass);
      const __m256 w = _mm256_div_ps(one, qv);
      __m256 c[4] = {one, one, one, one};
      if (Rgb)
        for (int k = 0; k < 3; ++k) c[k] = _mm256_mul_ps(ds[k], w);
      if (AlphaOut) c[3] = _mm256_mul_ps(ds[3], w);
      if (!Textured) {
        WriteColour<Blend, AlphaOut>(s, i, c, pass, passBits);
        continue;
      }
      const SpanTexture& tx = *s.tex;
      const __m256 u = _mm256_mul_ps(ts[0], w), v = _mm256_mul_ps(ts[1], w);
      __m256 lod = _mm256_setzero_ps();
      if (tx.derivs) {
        const __m256 qx = _mm256_set1_ps(s.qx), qy = _mm256_set1_ps(s.qy);
        const __m256 dudx = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(s.tqx[0]), _mm256_mul_ps(u, qx)), w);
        const __m256 dudy = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(s.tqy[0]), _mm256_mul_ps(u, qy)), w);
        const __m256 dvdx = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(s.tqx[1]), _mm256_mul_ps(v, qx)), w);
        const __m256 dvdy = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(s.tqy[1]), _mm256_mul_ps(v, qy)), w);
        const __m256 sw = _mm256_set1_ps(tx.width[0]), sh = _mm256_set1_ps(tx.height[0]);
        const __m256 ux = _mm256_mul_ps(dudx, sw), vx = _mm256_mul_ps(dvdx, sh);
        const __m256 uy = _mm256_mul_ps(dudy, sw), vy = _mm256_mul_ps(dvdy, sh);
        const __m256 a = _mm256_add_ps(_mm256_mul_ps(ux, ux), _mm256_mul_ps(vx, vx));
        const __m256 b = _mm256_add_ps(_mm256_mul_ps(uy, uy), _mm256_mul_ps(vy, vy));
        const __m256 rho = _mm256_blendv_ps(a, b, _mm256_cmp_ps(a, b, _CMP_LT_OQ));
        lod = _mm256_blendv_ps(_mm256_set1_ps(-100.0f), _mm256_mul_ps(_mm256_set1_ps(0.5f), FastLog2(rho)),
                               _mm256_cmp_ps(rho, _mm256_setzero_ps(), _CMP_GT_OQ));
      }
      lod = _mm256_add_ps(lod, _mm256_set1_ps(tx.sampler->lodBias));
      Pending& next = pending[waiting++];
      Where(tx, u, v, lod, next.quad);
      if (Rgb || AlphaOut)
        for (int k = 0; k < 4; ++k) next.c[k] = c[k];
      next.pass = pass;
      next.at = i;
      next.passBits = passBits;
    }
    for (int k = 0; k < waiting; ++k) {
      const Pending& block = pending[k];
      const SpanTexture& tx = *s.tex;
      __m256 t[4], c[4] = {block.c[0], block.c[1], block.c[2], block.c[3]};
      Fetch(tx, block.quad, AlphaOut && tx.alphaKind != 0, t);
      if (!Rgb) {
        c[0] = t[0], c[1] = t[1], c[2] = t[2];
      } else if (tx.colourKind == 2) {
        c[0] = _mm256_mul_ps(c[0], t[0]), c[1] = _mm256_mul_ps(c[1], t[1]), c[2] = _mm256_mul_ps(c[2], t[2]);
      }
      if (AlphaOut && tx.alphaKind == 1)
        c[3] = t[3];
      else if (AlphaOut && tx.alphaKind == 2)
        c[3] = _mm256_mul_ps(c[3], t[3]);
      WriteColour<Blend, AlphaOut>(s, block.at, c, block.pass, block.passBits);
    }
  }
  // The plain code after this is built without AVX: leave no upper halves dirty.
  _mm256_zeroupper();
}

template <bool Textured, int Blend>
void PerspectiveAvx2For(const PerspectiveSpan& s) {
  // Only source-alpha blending reads the alpha written to an opaque target.
  const bool alphaOut = s.alphaOr != 0xFF000000u || Blend == 1;
  if (Textured && s.tex->colourKind == 1) {
    if (alphaOut)
      PerspectiveAvx2<Textured, Blend, false, true>(s);
    else
      PerspectiveAvx2<Textured, Blend, false, false>(s);
  } else if (alphaOut) {
    PerspectiveAvx2<Textured, Blend, true, true>(s);
  } else {
    PerspectiveAvx2<Textured, Blend, true, false>(s);
  }
}
#endif

template <bool Textured>
void PerspectiveForm(const PerspectiveSpan& s) {
#if defined(__x86_64__)
  if (Form() == SpanForm::kAvx2 && (!s.depth || s.zFunc == D3DCMP_LESS || s.zFunc == D3DCMP_LESSEQUAL) &&
      (!Textured || s.tex->wide)) {
    switch (s.blend) {
      case 0: PerspectiveAvx2For<Textured, 0>(s); return;
      case 1: PerspectiveAvx2For<Textured, 1>(s); return;
      default: PerspectiveAvx2For<Textured, 2>(s); return;
    }
  }
#endif
  switch (s.blend) {
    case 0: PerspectivePlain<Textured, 0>(s); return;
    case 1: PerspectivePlain<Textured, 1>(s); return;
    default: PerspectivePlain<Textured, 2>(s); return;
  }
}

}  // namespace

SpanForm AllowSpanForms(SpanForm widest) {
  gWidestAllowed = widest;
  return Form();
}

void FillAffineSpan(int blend, const AffineSpan& span) {
#if defined(__x86_64__)
  if (Form() == SpanForm::kAvx2 && span.count >= 8) {
    switch (blend) {
      case 0: AffineAvx2<0>(span); return;
      case 1: AffineAvx2<1>(span); return;
      default: AffineAvx2<2>(span); return;
    }
  }
#endif
  switch (blend) {
    case 0: AffinePlain<0>(span, 0); return;
    case 1: AffinePlain<1>(span, 0); return;
    default: AffinePlain<2>(span, 0); return;
  }
}

}  // namespace d3d8::detail

namespace d3d8::detail {

void PrepareSpanTexture(SpanTexture& tex) {
  tex.wide = false;
  const SamplerSetup& sm = *tex.sampler;
  if (!tex.texture || tex.texture->cube || sm.addressU != D3DTADDRESS_WRAP || sm.addressV != D3DTADDRESS_WRAP ||
      sm.min != D3DTEXF_LINEAR || sm.mag != D3DTEXF_LINEAR || sm.mip == D3DTEXF_LINEAR)
    return;
  const std::vector<MipLevel>& levels = tex.texture->faces[0].levels;
  if (levels.empty() || levels.size() > 16) return;
  tex.base = levels[0].pixels.data();
  for (size_t i = 0; i < levels.size(); ++i) {
    const MipLevel& l = levels[i];
    const uint32_t w = l.width, h = l.height;
    if (w == 0 || h == 0 || (w & (w - 1)) != 0 || (h & (h - 1)) != 0 || uint64_t{w} * h > (1u << 28) ||
        l.pixels.size() < uint64_t{w} * h)
      return;
    // Gathers address every level from level 0's pixels with 32-bit indices.
    const int64_t offset = l.pixels.data() - tex.base;
    if (offset < -(int64_t{1} << 30) || offset > (int64_t{1} << 30)) return;
    tex.offset[i] = static_cast<int32_t>(offset);
    tex.widthMask[i] = static_cast<int32_t>(w - 1);
    tex.heightMask[i] = static_cast<int32_t>(h - 1);
    tex.widthLog[i] = __builtin_ctz(w);
    tex.width[i] = static_cast<float>(w);
    tex.height[i] = static_cast<float>(h);
  }
  tex.wide = true;
}

void FillLongPerspectiveSpan(const PerspectiveSpan& span) {
  if (span.tex)
    PerspectiveForm<true>(span);
  else
    PerspectiveForm<false>(span);
}

}  // namespace d3d8::detail
