// The rows of a small triangle inside its three edges, found four pixels at a
// time: for a triangle at most 64 pixels across each way, every edge value over
// its bounding box (and a few pixels past it) fits in 32 bits, so the edges step
// in 32-bit lanes and each row's inside pixels come from the lanes' sign bits.
// The rows are those RowSpanByScan finds with 64-bit sums. Internal.
#pragma once

#include <cstdint>

#include "SpanKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace d3d8::detail {

// Largest width and height in 1/256 pixels of a triangle EdgeRows takes.
constexpr int64_t kEdgeRowsExtent = 64 * 256;

class EdgeRows {
 public:
  // Edges as the fill sets them up: pixel x (0 to last, last < 32) of the first
  // row is inside edge i where e[i] + a[i] * x >= 0; each row adds b[i]. The
  // triangle's vertices are at most kEdgeRowsExtent apart each way and the pixels
  // lie within its bounding box.
  void Start(const int64_t e[3], const int64_t a[3], const int64_t b[3], int last) {
    last_ = last;
#if defined(__SSE2__)
    for (int i = 0; i < 3; ++i) {
      const int32_t e32 = static_cast<int32_t>(e[i]), a32 = static_cast<int32_t>(a[i]);
      e_[i] = _mm_setr_epi32(e32, e32 + a32, e32 + 2 * a32, e32 + 3 * a32);
      a4_[i] = _mm_set1_epi32(4 * a32);
      b_[i] = _mm_set1_epi32(static_cast<int32_t>(b[i]));
    }
#else
    for (int i = 0; i < 3; ++i) e_[i] = e[i], a_[i] = a[i], b_[i] = b[i];
#endif
  }

  // The current row's inside pixels [*lo, *hi], or false (with *lo and *hi unset)
  // where it has none; then moves to the next row.
  bool Next(int64_t* lo, int64_t* hi) {
#if defined(__SSE2__)
    uint32_t inside = 0;
    __m128i e0 = e_[0], e1 = e_[1], e2 = e_[2];
    for (int x = 0; x <= last_; x += 4) {
      const __m128i any = _mm_or_si128(_mm_or_si128(e0, e1), e2);
      inside |= static_cast<uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(any)) & 0xF) << x;
      e0 = _mm_add_epi32(e0, a4_[0]);
      e1 = _mm_add_epi32(e1, a4_[1]);
      e2 = _mm_add_epi32(e2, a4_[2]);
    }
    for (int i = 0; i < 3; ++i) e_[i] = _mm_add_epi32(e_[i], b_[i]);
    inside &= (2u << last_) - 1;  // all 32 bits where last_ is 31
    if (!inside) return false;
    *lo = __builtin_ctz(inside);
    *hi = 31 - __builtin_clz(inside);
    return true;
#else
    const bool any = RowSpanByScan(e_, a_, last_, lo, hi);
    for (int i = 0; i < 3; ++i) e_[i] += b_[i];
    return any;
#endif
  }

 private:
  int last_ = 0;
#if defined(__SSE2__)
  __m128i e_[3], a4_[3], b_[3];
#else
  int64_t e_[3], a_[3], b_[3];
#endif
};

}  // namespace d3d8::detail
