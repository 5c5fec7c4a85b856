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

TRV_SPAN_AVX2 inline __m256i Pack(const __m256 c[4]) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(ToByte(c[3]), 24), _mm256_slli_epi32(ToByte(c[0]), 16)),
                         _mm256_or_si256(_mm256_slli_epi32(ToByte(c[1]), 8), ToByte(c[2])));
}

// Byte `shift` of each pixel as 0-1, divided as the byte table was built.
TRV_SPAN_AVX2 inline __m256 Unit8(__m256i p, int shift) {
  const __m256i b = _mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0xFF));
  return _mm256_div_ps(_mm256_cvtepi32_ps(b), _mm256_set1_ps(255.0f));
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

TRV_SPAN_AVX2 inline __m256i SafeFloor(__m256 f) {
  __m256i i = _mm256_cvttps_epi32(f);
  i = _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
  i = _mm256_blendv_epi8(i, _mm256_set1_epi32(1000000000),
                         _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_set1_ps(1e9f), _CMP_GT_OQ)));
  return _mm256_blendv_epi8(_mm256_set1_epi32(-1000000000), i,
                            _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_set1_ps(-1e9f), _CMP_GT_OQ)));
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

// The texture at (u, v) with level of detail lod, as SampleChain gives it for a
// bilinear sampler on wrapping power-of-two levels without blending between levels.
TRV_SPAN_AVX2 inline __attribute__((always_inline)) void Sample(const SpanTexture& tx, __m256 u, __m256 v, __m256 lod, __m256 out[4]) {
  const SamplerSetup& sm = *tx.sampler;
  const int levels = static_cast<int>(tx.texture->faces[0].levels.size());
  const int fixedLevel = sm.mip == D3DTEXF_NONE ? 0 : std::min(sm.maxMipLevel, levels - 1);
  __m256i level = _mm256_set1_epi32(fixedLevel);
  if (sm.mip != D3DTEXF_NONE && levels > 1) {
    const __m256 top = _mm256_set1_ps(static_cast<float>(levels - 1));
    __m256 l = _mm256_add_ps(lod, _mm256_set1_ps(static_cast<float>(sm.maxMipLevel)));
    l = _mm256_blendv_ps(l, top, _mm256_cmp_ps(l, top, _CMP_GT_OQ));
    const __m256i nearest = _mm256_cvttps_epi32(_mm256_add_ps(l, _mm256_set1_ps(0.5f)));
    level = _mm256_blendv_epi8(level, nearest,
                               _mm256_castps_si256(_mm256_cmp_ps(lod, _mm256_setzero_ps(), _CMP_GT_OQ)));
  }
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(u, Pick(tx.width, level)), half);
  const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(v, Pick(tx.height, level)), half);
  const __m256i x0 = SafeFloor(fu), y0 = SafeFloor(fv);
  __m256 ax = _mm256_sub_ps(fu, _mm256_cvtepi32_ps(x0)), ay = _mm256_sub_ps(fv, _mm256_cvtepi32_ps(y0));
  ax = _mm256_and_ps(ax, _mm256_and_ps(_mm256_cmp_ps(ax, zero, _CMP_GE_OQ), _mm256_cmp_ps(ax, one, _CMP_LE_OQ)));
  ay = _mm256_and_ps(ay, _mm256_and_ps(_mm256_cmp_ps(ay, zero, _CMP_GE_OQ), _mm256_cmp_ps(ay, one, _CMP_LE_OQ)));
  const __m256i wm = Pick(tx.widthMask, level), hm = Pick(tx.heightMask, level);
  const __m256i shift = Pick(tx.widthLog, level), offset = Pick(tx.offset, level), next = _mm256_set1_epi32(1);
  const __m256i xa = _mm256_and_si256(x0, wm), xb = _mm256_and_si256(_mm256_add_epi32(x0, next), wm);
  const __m256i r0 = _mm256_add_epi32(offset, _mm256_sllv_epi32(_mm256_and_si256(y0, hm), shift));
  const __m256i r1 = _mm256_add_epi32(offset, _mm256_sllv_epi32(_mm256_and_si256(_mm256_add_epi32(y0, next), hm), shift));
  const int* base = reinterpret_cast<const int*>(tx.base);
  const __m256i p[4] = {_mm256_i32gather_epi32(base, _mm256_add_epi32(r0, xa), 4),
                        _mm256_i32gather_epi32(base, _mm256_add_epi32(r0, xb), 4),
                        _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, xa), 4),
                        _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, xb), 4)};
  const __m256 iax = _mm256_sub_ps(one, ax), iay = _mm256_sub_ps(one, ay);
  const __m256 w[4] = {_mm256_mul_ps(iax, iay), _mm256_mul_ps(ax, iay), _mm256_mul_ps(iax, ay), _mm256_mul_ps(ax, ay)};
  const bool alpha = tx.texture->hasAlpha;
  for (int k = 0; k < (alpha ? 4 : 3); ++k) {
    const int at = k == 3 ? 24 : 16 - 8 * k;
    __m256 sum = _mm256_mul_ps(Unit8(p[0], at), w[0]);
    for (int j = 1; j < 4; ++j) sum = _mm256_add_ps(sum, _mm256_mul_ps(Unit8(p[j], at), w[j]));
    out[k] = sum;
  }
  if (!alpha) out[3] = one;
}

template <bool Textured, int Blend>
TRV_SPAN_AVX2 void PerspectiveAvx2(const PerspectiveSpan& s) {
  const bool lessEqual = s.zFunc == D3DCMP_LESSEQUAL;
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256i alphaOr = _mm256_set1_epi32(static_cast<int32_t>(s.alphaOr));
  // Channels of the diffuse colour the pixels read; the others need no sums.
  const bool rgb = !Textured || s.tex->colourKind != 1, alpha = !Textured || s.tex->alphaKind != 1;
  // The running sums of the first eight pixels, one after the other as in the
  // plain form. Each later block is the one before with eight more additions in
  // every lane: the same chain of roundings, so lane j still holds pixel j's sums.
  enum { kZ, kQ, kD0, kT0 = kD0 + 4, kSums = kT0 + 2 };
  alignas(32) float first[kSums][8];
  {
    float r[kSums] = {s.z, s.q, s.dq[0], s.dq[1], s.dq[2], s.dq[3], s.tq[0], s.tq[1]};
    const float step[kSums] = {s.zx, s.qx, s.dqx[0], s.dqx[1], s.dqx[2], s.dqx[3], s.tqx[0], s.tqx[1]};
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < kSums; ++k) first[k][j] = r[k], r[k] += step[k];
  }
  __m256 sum[kSums], step[kSums];
  {
    const float steps[kSums] = {s.zx, s.qx, s.dqx[0], s.dqx[1], s.dqx[2], s.dqx[3], s.tqx[0], s.tqx[1]};
    for (int k = 0; k < kSums; ++k) sum[k] = _mm256_load_ps(first[k]), step[k] = _mm256_set1_ps(steps[k]);
  }
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int i = 0; i < s.count; i += 8) {
    // The last block may be partial: its lanes past the span are computed (from
    // sums that stay finite or not, and texel indices that stay in range) but
    // neither read nor written.
    const bool full = i + 8 <= s.count;
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(s.count - i), laneIndex);
    const __m256 z = sum[kZ], qv = sum[kQ];
    const __m256 ds[4] = {sum[kD0], sum[kD0 + 1], sum[kD0 + 2], sum[kD0 + 3]};
    const __m256 ts[2] = {sum[kT0], sum[kT0 + 1]};
    for (int r = 0; r < 8; ++r) {
      sum[kZ] = _mm256_add_ps(sum[kZ], step[kZ]);
      sum[kQ] = _mm256_add_ps(sum[kQ], step[kQ]);
      if (rgb)
        for (int k = 0; k < 3; ++k) sum[kD0 + k] = _mm256_add_ps(sum[kD0 + k], step[kD0 + k]);
      if (alpha) sum[kD0 + 3] = _mm256_add_ps(sum[kD0 + 3], step[kD0 + 3]);
      if (Textured)
        for (int k = 0; k < 2; ++k) sum[kT0 + k] = _mm256_add_ps(sum[kT0 + k], step[kT0 + k]);
    }
    __m256 pass = _mm256_castsi256_ps(lanes), d = z;
    if (s.depth) {
      d = full ? _mm256_loadu_ps(s.depth + i) : _mm256_maskload_ps(s.depth + i, lanes);
      pass = _mm256_and_ps(pass, lessEqual ? _mm256_cmp_ps(z, d, _CMP_LE_OQ) : _mm256_cmp_ps(z, d, _CMP_LT_OQ));
    }
    if (_mm256_movemask_ps(pass) == 0) continue;
    const __m256 w = _mm256_div_ps(one, qv);
    __m256 c[4];
    for (int k = 0; k < 4; ++k) c[k] = _mm256_mul_ps(ds[k], w);
    if (Textured) {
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
        const __m256 ux = _mm256_mul_ps(_mm256_mul_ps(dudx, sw), one), vx = _mm256_mul_ps(_mm256_mul_ps(dvdx, sh), one);
        const __m256 uy = _mm256_mul_ps(_mm256_mul_ps(dudy, sw), one), vy = _mm256_mul_ps(_mm256_mul_ps(dvdy, sh), one);
        const __m256 a = _mm256_add_ps(_mm256_mul_ps(ux, ux), _mm256_mul_ps(vx, vx));
        const __m256 b = _mm256_add_ps(_mm256_mul_ps(uy, uy), _mm256_mul_ps(vy, vy));
        const __m256 rho = _mm256_blendv_ps(a, b, _mm256_cmp_ps(a, b, _CMP_LT_OQ));
        lod = _mm256_blendv_ps(_mm256_set1_ps(-100.0f), _mm256_mul_ps(_mm256_set1_ps(0.5f), FastLog2(rho)),
                               _mm256_cmp_ps(rho, _mm256_setzero_ps(), _CMP_GT_OQ));
      }
      lod = _mm256_add_ps(lod, _mm256_set1_ps(tx.sampler->lodBias));
      __m256 t[4];
      Sample(tx, u, v, lod, t);
      if (tx.colourKind == 1) {
        c[0] = t[0], c[1] = t[1], c[2] = t[2];
      } else if (tx.colourKind == 2) {
        c[0] = _mm256_mul_ps(c[0], t[0]), c[1] = _mm256_mul_ps(c[1], t[1]), c[2] = _mm256_mul_ps(c[2], t[2]);
      }
      if (tx.alphaKind == 1)
        c[3] = t[3];
      else if (tx.alphaKind == 2)
        c[3] = _mm256_mul_ps(c[3], t[3]);
    }
    int* at = reinterpret_cast<int*>(s.colour + i);
    const __m256i passInt = _mm256_castps_si256(pass);
    if (full) {
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      const __m256i out = _mm256_or_si256(Blended<Blend>(Pack(c), old), alphaOr);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(old, out, passInt));
      if (s.zWrite) _mm256_storeu_ps(s.depth + i, _mm256_blendv_ps(d, Clamp01(z), pass));
    } else {
      const __m256i old = Blend == 0 ? _mm256_setzero_si256() : _mm256_maskload_epi32(at, lanes);
      _mm256_maskstore_epi32(at, passInt, _mm256_or_si256(Blended<Blend>(Pack(c), old), alphaOr));
      if (s.zWrite) _mm256_maskstore_ps(s.depth + i, passInt, Clamp01(z));
    }
  }
  // The plain code after this is built without AVX: leave no upper halves dirty.
  _mm256_zeroupper();
}
#endif

template <bool Textured>
void PerspectiveForm(const PerspectiveSpan& s) {
#if defined(__x86_64__)
  if (Form() == SpanForm::kAvx2 && (!s.depth || s.zFunc == D3DCMP_LESS || s.zFunc == D3DCMP_LESSEQUAL) &&
      (!Textured || s.tex->wide)) {
    switch (s.blend) {
      case 0: PerspectiveAvx2<Textured, 0>(s); return;
      case 1: PerspectiveAvx2<Textured, 1>(s); return;
      default: PerspectiveAvx2<Textured, 2>(s); return;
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
