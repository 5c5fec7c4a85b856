// The multiply-accumulate row of the limb layer with two independent carry chains
// (mulx, adcx, adox), for processors that have them. Internal to the Crypto
// component; the portable MulAdd1 in LimbMath.h gives the same results everywhere.
#pragma once

#include <cstdint>

#include "Crypto/LimbMath.h"

namespace TRV::limb {

// True when the processor has the instructions of MulAdd1Adx (BMI2 and ADX).
bool HaveAdx();

// Longest row that MulAdd1Adx unrolls.
constexpr uint32_t MaxAdxRow = 16;

#if defined(__x86_64__)
// One limb of the row: the product's low half joins the previous high half on the
// carry flag (adcx) and the old limb on the overflow flag (adox), so neither addition
// waits for the other. The high halves alternate between two registers, so that no
// move sits on the chain.
#define TRV_ADX_STEP(k, hiNew, hiOld)                      \
  "mulx 8*" #k "(%[a]), %[lo], %[" #hiNew "]\n\t"          \
  "adcx %[" #hiOld "], %[lo]\n\t"                          \
  "adox 8*" #k "(%[r]), %[lo]\n\t"                         \
  "mov %[lo], 8*" #k "(%[r])\n\t"
#define TRV_ADX_E(k) TRV_ADX_STEP(k, h0, h1)
#define TRV_ADX_O(k) TRV_ADX_STEP(k, h1, h0)
// The first n limbs; x follows limb 1.
#define TRV_ADX_1(x) TRV_ADX_E(0)
#define TRV_ADX_2(x) TRV_ADX_1(x) TRV_ADX_O(1) x
#define TRV_ADX_3(x) TRV_ADX_2(x) TRV_ADX_E(2)
#define TRV_ADX_4(x) TRV_ADX_3(x) TRV_ADX_O(3)
#define TRV_ADX_5(x) TRV_ADX_4(x) TRV_ADX_E(4)
#define TRV_ADX_6(x) TRV_ADX_5(x) TRV_ADX_O(5)
#define TRV_ADX_7(x) TRV_ADX_6(x) TRV_ADX_E(6)
#define TRV_ADX_8(x) TRV_ADX_7(x) TRV_ADX_O(7)
#define TRV_ADX_9(x) TRV_ADX_8(x) TRV_ADX_E(8)
#define TRV_ADX_10(x) TRV_ADX_9(x) TRV_ADX_O(9)
#define TRV_ADX_11(x) TRV_ADX_10(x) TRV_ADX_E(10)
#define TRV_ADX_12(x) TRV_ADX_11(x) TRV_ADX_O(11)
#define TRV_ADX_13(x) TRV_ADX_12(x) TRV_ADX_E(12)
#define TRV_ADX_14(x) TRV_ADX_13(x) TRV_ADX_O(13)
#define TRV_ADX_15(x) TRV_ADX_14(x) TRV_ADX_E(14)
#define TRV_ADX_16(x) TRV_ADX_15(x) TRV_ADX_O(15)
// xor clears both flags and the "previous high half" of limb 0; the last high half
// (h0 after an odd count of limbs, h1 after an even one) takes both carries.
#define TRV_ADX_ROW(steps, last)                                                       \
  __asm__ volatile("xor %k[h1], %k[h1]\n\t" steps "mov $0, %k[lo]\n\t"                 \
                   "adcx %[lo], %[" #last "]\n\t"                                      \
                   "adox %[lo], %[" #last "]\n\t"                                      \
                   : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1)                    \
                   : [a] "r"(a), [r] "r"(r), "d"(b)                                    \
                   : "cc", "memory");                                                  \
  return last
// The same row, which also multiplies limb 1's new value by negInv into qn. The value
// is kept by a move (which leaves the flags alone) and multiplied after both chains
// end, since imul sets the flags; out-of-order execution starts it early all the same.
#define TRV_ADX_NEXT "mov %[lo], %[qn]\n\t"
#define TRV_ADX_ROW_NEXT(steps, last)                                                  \
  __asm__ volatile("xor %k[h1], %k[h1]\n\t" steps "mov $0, %k[lo]\n\t"                 \
                   "adcx %[lo], %[" #last "]\n\t"                                      \
                   "adox %[lo], %[" #last "]\n\t"                                      \
                   "imul %[ni], %[qn]\n\t"                                                \
                   : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), [qn] "=&r"(*qNext) \
                   : [a] "r"(a), [r] "r"(r), "d"(b), [ni] "rm"(negInv)                 \
                   : "cc", "memory");                                                  \
  return last
#endif

// r[0..n) += a[0..n) x b; returns the carry limb. The same as MulAdd1 for a length
// fixed at compile time, unrolled in full; only call it when HaveAdx() is true.
template <uint32_t n>
__attribute__((always_inline)) inline uint64_t MulAdd1Adx(uint64_t* r, const uint64_t* a, uint64_t b) {
  static_assert(n <= MaxAdxRow);
#if defined(__x86_64__)
  if constexpr (n == 0) return 0;
  uint64_t lo, h0, h1;
  if constexpr (n == 1) { TRV_ADX_ROW(TRV_ADX_1(), h0); }
  else if constexpr (n == 2) { TRV_ADX_ROW(TRV_ADX_2(), h1); }
  else if constexpr (n == 3) { TRV_ADX_ROW(TRV_ADX_3(), h0); }
  else if constexpr (n == 4) { TRV_ADX_ROW(TRV_ADX_4(), h1); }
  else if constexpr (n == 5) { TRV_ADX_ROW(TRV_ADX_5(), h0); }
  else if constexpr (n == 6) { TRV_ADX_ROW(TRV_ADX_6(), h1); }
  else if constexpr (n == 7) { TRV_ADX_ROW(TRV_ADX_7(), h0); }
  else if constexpr (n == 8) { TRV_ADX_ROW(TRV_ADX_8(), h1); }
  else if constexpr (n == 9) { TRV_ADX_ROW(TRV_ADX_9(), h0); }
  else if constexpr (n == 10) { TRV_ADX_ROW(TRV_ADX_10(), h1); }
  else if constexpr (n == 11) { TRV_ADX_ROW(TRV_ADX_11(), h0); }
  else if constexpr (n == 12) { TRV_ADX_ROW(TRV_ADX_12(), h1); }
  else if constexpr (n == 13) { TRV_ADX_ROW(TRV_ADX_13(), h0); }
  else if constexpr (n == 14) { TRV_ADX_ROW(TRV_ADX_14(), h1); }
  else if constexpr (n == 15) { TRV_ADX_ROW(TRV_ADX_15(), h0); }
  else { TRV_ADX_ROW(TRV_ADX_16(), h1); }
#else
  return MulAdd1(r, a, n, b);
#endif
}

// MulAdd1Adx, which also sets *qNext to r[1] x negInv taken after the row (r[0] x
// negInv for n = 1): the next multiplier of a Montgomery reduction, ready without a
// round trip through memory.
template <uint32_t n>
__attribute__((always_inline)) inline uint64_t MulAdd1AdxNext(uint64_t* r, const uint64_t* a, uint64_t b,
                                                               uint64_t negInv, uint64_t* qNext) {
  static_assert(n >= 1 && n <= MaxAdxRow);
#if defined(__x86_64__)
  uint64_t lo, h0, h1;
  if constexpr (n == 1) { TRV_ADX_ROW_NEXT(TRV_ADX_1() TRV_ADX_NEXT, h0); }
  else if constexpr (n == 2) { TRV_ADX_ROW_NEXT(TRV_ADX_2(TRV_ADX_NEXT), h1); }
  else if constexpr (n == 3) { TRV_ADX_ROW_NEXT(TRV_ADX_3(TRV_ADX_NEXT), h0); }
  else if constexpr (n == 4) { TRV_ADX_ROW_NEXT(TRV_ADX_4(TRV_ADX_NEXT), h1); }
  else if constexpr (n == 5) { TRV_ADX_ROW_NEXT(TRV_ADX_5(TRV_ADX_NEXT), h0); }
  else if constexpr (n == 6) { TRV_ADX_ROW_NEXT(TRV_ADX_6(TRV_ADX_NEXT), h1); }
  else if constexpr (n == 7) { TRV_ADX_ROW_NEXT(TRV_ADX_7(TRV_ADX_NEXT), h0); }
  else if constexpr (n == 8) { TRV_ADX_ROW_NEXT(TRV_ADX_8(TRV_ADX_NEXT), h1); }
  else if constexpr (n == 9) { TRV_ADX_ROW_NEXT(TRV_ADX_9(TRV_ADX_NEXT), h0); }
  else if constexpr (n == 10) { TRV_ADX_ROW_NEXT(TRV_ADX_10(TRV_ADX_NEXT), h1); }
  else if constexpr (n == 11) { TRV_ADX_ROW_NEXT(TRV_ADX_11(TRV_ADX_NEXT), h0); }
  else if constexpr (n == 12) { TRV_ADX_ROW_NEXT(TRV_ADX_12(TRV_ADX_NEXT), h1); }
  else if constexpr (n == 13) { TRV_ADX_ROW_NEXT(TRV_ADX_13(TRV_ADX_NEXT), h0); }
  else if constexpr (n == 14) { TRV_ADX_ROW_NEXT(TRV_ADX_14(TRV_ADX_NEXT), h1); }
  else if constexpr (n == 15) { TRV_ADX_ROW_NEXT(TRV_ADX_15(TRV_ADX_NEXT), h0); }
  else { TRV_ADX_ROW_NEXT(TRV_ADX_16(TRV_ADX_NEXT), h1); }
#else
  const uint64_t carry = MulAdd1(r, a, n, b);
  *qNext = r[n > 1 ? 1 : 0] * negInv;
  return carry;
#endif
}

#if defined(__x86_64__)
#undef TRV_ADX_ROW_NEXT
#undef TRV_ADX_NEXT
#undef TRV_ADX_ROW
#undef TRV_ADX_16
#undef TRV_ADX_15
#undef TRV_ADX_14
#undef TRV_ADX_13
#undef TRV_ADX_12
#undef TRV_ADX_11
#undef TRV_ADX_10
#undef TRV_ADX_9
#undef TRV_ADX_8
#undef TRV_ADX_7
#undef TRV_ADX_6
#undef TRV_ADX_5
#undef TRV_ADX_4
#undef TRV_ADX_3
#undef TRV_ADX_2
#undef TRV_ADX_1
#undef TRV_ADX_O
#undef TRV_ADX_E
#undef TRV_ADX_STEP
#endif

}  // namespace TRV::limb
