// Unsigned arithmetic on little-endian arrays of 64-bit limbs, the working layer under
// CMathBigInt. Lengths are limb counts; every function works on caller-supplied
// storage and allocates nothing. Internal to the Crypto component.
#pragma once

#include <cstdint>

namespace TRV::limb {

using u128 = unsigned __int128;

// Number of limbs up to and including the highest non-zero one (0 for zero).
inline uint32_t Significant(const uint64_t* a, uint32_t n) {
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

inline void Zero(uint64_t* r, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) r[i] = 0;
}

inline void Copy(uint64_t* r, const uint64_t* a, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) r[i] = a[i];
}

// -1, 0 or 1 for a against b, both n limbs.
inline int Compare(const uint64_t* a, const uint64_t* b, uint32_t n) {
  for (uint32_t i = n; i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// r = a + b over n limbs; returns the carry out. r may be a or b.
inline uint64_t Add(uint64_t* r, const uint64_t* a, const uint64_t* b, uint32_t n) {
  unsigned long long carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    unsigned long long s;
    carry = __builtin_add_overflow(a[i], carry, &s);
    carry |= __builtin_add_overflow(s, b[i], &s);
    r[i] = s;
  }
  return carry;
}

// r = a - b over n limbs; returns the borrow out. r may be a or b.
inline uint64_t Sub(uint64_t* r, const uint64_t* a, const uint64_t* b, uint32_t n) {
  unsigned long long borrow = 0;
  for (uint32_t i = 0; i < n; ++i) {
    unsigned long long d;
    borrow = __builtin_sub_overflow(a[i], borrow, &d);
    borrow |= __builtin_sub_overflow(d, b[i], &d);
    r[i] = d;
  }
  return borrow;
}

// r = 0 - a over n limbs (two's complement). r may be a.
inline void Negate(uint64_t* r, const uint64_t* a, uint32_t n) {
  uint64_t carry = 1;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t v = ~a[i] + carry;
    carry = carry && v == 0;
    r[i] = v;
  }
}

// r[0..n) += a[0..n) x b; returns the carry limb.
inline uint64_t MulAdd1(uint64_t* r, const uint64_t* a, uint32_t n, uint64_t b) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    u128 t = u128(a[i]) * b + r[i] + carry;
    r[i] = uint64_t(t);
    carry = uint64_t(t >> 64);
  }
  return carry;
}

// r[0..n) -= a[0..n) x b; returns the borrow limb.
inline uint64_t MulSub1(uint64_t* r, const uint64_t* a, uint32_t n, uint64_t b) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    u128 p = u128(a[i]) * b + carry;
    uint64_t lo = uint64_t(p);
    carry = uint64_t(p >> 64);
    uint64_t t = r[i];
    r[i] = t - lo;
    carry += t < lo;
  }
  return carry;
}

// r[0..na+nb) = a x b. r must not overlap a or b.
inline void Mul(uint64_t* r, const uint64_t* a, uint32_t na, const uint64_t* b, uint32_t nb) {
  Zero(r, na + nb);
  for (uint32_t i = 0; i < nb; ++i)
    if (b[i]) r[i + na] = MulAdd1(r + i, a, na, b[i]);
}

// (hi:lo) / d for hi < d: quotient and remainder.
inline uint64_t Div2By1(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* rem) {
#if defined(__x86_64__)
  uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  *rem = r;
  return q;
#else
  u128 n = (u128(hi) << 64) | lo;
  *rem = uint64_t(n % d);
  return uint64_t(n / d);
#endif
}

// Long division of u (nu limbs) by v (nv limbs, v[nv - 1] != 0, nu >= nv): the
// quotient's nu - nv + 1 limbs go to q (may be null) and the remainder's nv limbs to
// r (may be null). Uses the normalised two-limb estimate and its refinement by the
// second divisor limb; at most 33 limbs for u and 32 for v.
void DivMod(uint64_t* q, uint64_t* r, const uint64_t* u, uint32_t nu, const uint64_t* v, uint32_t nv);

}  // namespace TRV::limb
