// Pixel-span kernels: plain forms and their 256-bit vector twins.
#include "SpanKernels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace d3d8::detail {

namespace {

SpanForm gWidestAllowed = SpanForm::kAvx2;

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

SpanForm Form() { return std::min(ProcessorForm(), gWidestAllowed); }

// One pixel of an affine span from its 16.16 channels.
template <int Blend>
inline uint32_t AffinePixel(const int32_t c[4], uint32_t dest) {
  const uint32_t sr = static_cast<uint32_t>(c[0]) >> 16, sg = static_cast<uint32_t>(c[1]) >> 16,
                 sb = static_cast<uint32_t>(c[2]) >> 16, sa = static_cast<uint32_t>(c[3]) >> 16;
  if (Blend == 0) return (sa << 24) | (sr << 16) | (sg << 8) | sb;
  const uint32_t src[4] = {sb, sg, sr, sa};
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t dc8 = (dest >> (8 * k)) & 0xFF, v;
    if (Blend == 1) {
      // x * a / 255 as (x * a + 128) * 257 >> 16.
      uint32_t t = src[k] * sa + dc8 * (255 - sa) + 128;
      v = (t + (t >> 8)) >> 8;
    } else {
      v = std::min<uint32_t>(src[k] + dc8, 255);
    }
    out |= v << (8 * k);
  }
  return out;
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
  AffinePlain<Blend>(s, i);
}
#endif

}  // namespace

SpanForm AllowSpanForms(SpanForm widest) {
  gWidestAllowed = widest;
  return Form();
}

void FillAffineSpan(int blend, const AffineSpan& span) {
#if defined(__x86_64__)
  if (Form() == SpanForm::kAvx2) {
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
