// The multiply-accumulate row of the limb layer with two independent carry chains
// (mulx, adcx, adox), for processors that have them. Internal to the Crypto
// component; the portable MulAdd1 in LimbMath.h gives the same results everywhere.
#pragma once

#include <cstdint>

#include "Crypto/LimbMath.h"

namespace TRV::limb {

// True when the processor has the instructions of MulAdd1Adx (BMI2 and ADX).
bool HaveAdx();

// r[0..n) += a[0..n) x b; returns the carry limb. The same as MulAdd1; only call it
// when HaveAdx() is true. Inlined, so that a row of constant length keeps only its
// own form of the loop.
__attribute__((always_inline)) inline uint64_t MulAdd1Adx(uint64_t* r, const uint64_t* a, uint32_t n, uint64_t b) {
#if defined(__x86_64__)
  if (n == 0) return 0;
  // Each limb's product is split over two chains: its low half joins the previous
  // high half on the carry flag (adcx) and the old limb on the overflow flag (adox),
  // so neither addition waits for the other. The index runs from -n up to 0 in rcx;
  // lea and jrcxz leave both flags alone.
  const uint64_t* ae = a + n;
  uint64_t* re = r + n;
  int64_t j = -int64_t(n);
  uint64_t carry, lo, hi;
#define TRV_ADX_STEP(off)                        \
  "mulx " #off "(%[ae],%[j],8), %[lo], %[hi]\n\t" \
  "adcx %[carry], %[lo]\n\t"                     \
  "adox " #off "(%[re],%[j],8), %[lo]\n\t"        \
  "mov %[lo], " #off "(%[re],%[j],8)\n\t"         \
  "mov %[hi], %[carry]\n\t"
  // The n mod 4 leading limbs, then four a turn.
#define TRV_ADX_ROW(lead, count)                                              \
  __asm__ volatile("xor %[carry], %[carry]\n\t" lead "lea " #count "(%[j]), %[j]\n\t" \
                   "jrcxz 2f\n\t"                                              \
                   "1:\n\t" TRV_ADX_STEP(0) TRV_ADX_STEP(8) TRV_ADX_STEP(16) TRV_ADX_STEP(24) \
                   "lea 4(%[j]), %[j]\n\t"                                     \
                   "jrcxz 2f\n\t"                                              \
                   "jmp 1b\n\t"                                                \
                   "2:\n\t"                                                    \
                   "mov $0, %k[lo]\n\t"                                        \
                   "adcx %[lo], %[carry]\n\t"                                  \
                   "adox %[lo], %[carry]\n\t"                                  \
                   : [carry] "=&r"(carry), [lo] "=&r"(lo), [hi] "=&r"(hi), [j] "+c"(j) \
                   : [ae] "r"(ae), [re] "r"(re), "d"(b)                         \
                   : "cc", "memory")
  switch (n & 3) {
    case 0: TRV_ADX_ROW("", 0); break;
    case 1: TRV_ADX_ROW(TRV_ADX_STEP(0), 1); break;
    case 2: TRV_ADX_ROW(TRV_ADX_STEP(0) TRV_ADX_STEP(8), 2); break;
    default: TRV_ADX_ROW(TRV_ADX_STEP(0) TRV_ADX_STEP(8) TRV_ADX_STEP(16), 3); break;
  }
#undef TRV_ADX_ROW
#undef TRV_ADX_STEP
  return carry;
#else
  return MulAdd1(r, a, n, b);
#endif
}


}  // namespace TRV::limb
