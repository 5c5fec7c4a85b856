// Modular power and non-negative residue of CMathBigInt.
//
// The power works on the magnitudes with as many limbs as the modulus has: odd moduli
// (every RSA modulus and prime candidate) take Montgomery multiplication with a fixed
// window over the exponent, even moduli plain square-and-multiply with the long
// division. Leading zero bits of the exponent are skipped; since 1 squared is 1, the
// result is the same as scanning all 2048 bits.
#include <array>
#include <utility>

#include "Crypto/LimbMath.h"
#include "Crypto/LimbMathAdx.h"
#include "Crypto/MathBigInt.h"

namespace TRV {

namespace {

constexpr uint32_t MaxModLimbs = 16;  // moduli below 2^1024

// Number of bits up to and including the highest set one of e (nl limbs).
uint32_t BitLength(const uint64_t* e, uint32_t nl) {
  return nl ? 64 * (nl - 1) + (64 - __builtin_clzll(e[nl - 1])) : 0;
}

// Bits [pos, pos + width) of the exponent, pos + width <= the exponent's bit length.
uint32_t ExponentBits(const uint64_t* e, uint32_t pos, uint32_t width) {
  uint32_t limb = pos / 64, shift = pos % 64;
  uint64_t v = e[limb] >> shift;
  if (shift + width > 64) v |= e[limb + 1] << (64 - shift);
  return uint32_t(v & ((uint64_t(1) << width) - 1));
}

uint32_t WindowFor(uint32_t bits) {
  if (bits <= 24) return 1;
  if (bits <= 96) return 3;
  if (bits <= 512) return 4;
  return 5;
}

// Below this many limbs the fully unrolled portable rows beat the call per row.
constexpr uint32_t MinAdxLimbs = 8;
bool gAllowAdx = true;  // tests turn the wide-carry path off to compare it with the portable one

// The constants of the last odd modulus this thread raised to a power: a key pair's
// modulus is used for many records in a row, and R^2 mod m costs a long division.
struct MontgomeryConstants {
  uint32_t n = 0;  // limbs of m; 0 while nothing is kept
  uint64_t m[MaxModLimbs];
  uint64_t r2[MaxModLimbs];  // R^2 mod m
  uint64_t negInv;           // -m^-1 mod 2^64
};
thread_local MontgomeryConstants tLastModulus;

// Montgomery arithmetic modulo an odd m of exactly N limbs, R = 2^(64N). With Adx the
// products run through the two-chain row of LimbMathAdx.
template <uint32_t N, bool Adx>
class Montgomery {
 public:
  explicit Montgomery(const uint64_t* m) {
    limb::Copy(mM, m, N);
    MontgomeryConstants& kept = tLastModulus;
    if (kept.n == N && limb::Compare(kept.m, m, N) == 0) {
      limb::Copy(mR2, kept.r2, N);
      mNegInv = kept.negInv;
      return;
    }
    // Newton's iteration for m^-1 mod 2^64: each step doubles the correct low bits,
    // starting from 3 (m x m = 1 mod 8 for odd m).
    uint64_t inv = m[0];
    for (int i = 0; i < 5; ++i) inv *= 2 - m[0] * inv;
    mNegInv = 0 - inv;
    // R^2 mod m by one long division of 2^(128N).
    uint64_t r2[2 * N + 1];
    limb::Zero(r2, 2 * N);
    r2[2 * N] = 1;
    limb::DivMod(nullptr, mR2, r2, 2 * N + 1, mM, N);
    kept.n = N;
    limb::Copy(kept.m, m, N);
    limb::Copy(kept.r2, mR2, N);
    kept.negInv = mNegInv;
  }

  // r = a x b x R^-1 mod m for a, b < m; r may be a or b.
  void Mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const {
    if constexpr (Adx) {
      // The whole product first, then one reduction: 2N rows of the two-chain kernel.
      uint64_t p[2 * N];
      p[N] = limb::MulAdd1Adx(ZeroFirst(p), a, N, b[0]);
      for (uint32_t i = 1; i < N; ++i) p[i + N] = limb::MulAdd1Adx(p + i, a, N, b[i]);
      Reduce(r, p);
      return;
    }
    uint64_t t[N + 2] = {};
    for (uint32_t i = 0; i < N; ++i) {
      uint64_t carry = 0;
      const uint64_t bi = b[i];
#pragma GCC unroll 16
      for (uint32_t j = 0; j < N; ++j) {
        limb::u128 s = limb::u128(a[j]) * bi + t[j] + carry;
        t[j] = uint64_t(s);
        carry = uint64_t(s >> 64);
      }
      limb::u128 s = limb::u128(t[N]) + carry;
      t[N] = uint64_t(s);
      t[N + 1] = uint64_t(s >> 64);
      const uint64_t q = t[0] * mNegInv;
      s = limb::u128(q) * mM[0] + t[0];
      carry = uint64_t(s >> 64);
#pragma GCC unroll 16
      for (uint32_t j = 1; j < N; ++j) {
        s = limb::u128(q) * mM[j] + t[j] + carry;
        t[j - 1] = uint64_t(s);
        carry = uint64_t(s >> 64);
      }
      s = limb::u128(t[N]) + carry;
      t[N - 1] = uint64_t(s);
      t[N] = t[N + 1] + uint64_t(s >> 64);
    }
    // t < 2m: one conditional subtraction.
    if (t[N] || limb::Compare(t, mM, N) >= 0) limb::Sub(t, t, mM, N);
    limb::Copy(r, t, N);
  }

  // r = a x a x R^-1 mod m for a < m; r may be a. The square needs about half the
  // products of Mul: each cross product once, doubled, plus the diagonal; then one
  // reduction of the double-width result.
  void Sqr(uint64_t* r, const uint64_t* a) const {
    uint64_t t[2 * N] = {};
    for (uint32_t i = 0; i + 1 < N; ++i) t[i + N] = Row(t + 2 * i + 1, a + i + 1, N - 1 - i, a[i]);
    // Double, then add the squares a[i]^2 at limb 2i.
    uint64_t top = 0;
    for (uint32_t i = 0; i < 2 * N; ++i) {
      uint64_t v = t[i];
      t[i] = (v << 1) | top;
      top = v >> 63;
    }
    uint64_t carry = 0;
    for (uint32_t i = 0; i < N; ++i) {
      limb::u128 sq = limb::u128(a[i]) * a[i];
      limb::u128 s = limb::u128(t[2 * i]) + uint64_t(sq) + carry;
      t[2 * i] = uint64_t(s);
      s = limb::u128(t[2 * i + 1]) + uint64_t(sq >> 64) + uint64_t(s >> 64);
      t[2 * i + 1] = uint64_t(s);
      carry = uint64_t(s >> 64);
    }
    Reduce(r, t);
  }

  // r = base^e mod m for base < m, e of eBits > 0 bits.
  void Power(uint64_t* r, const uint64_t* base, const uint64_t* e, uint32_t eBits) const {
    const uint32_t w = WindowFor(eBits);
    uint64_t table[32][N];  // base^k x R mod m for k < 2^w
    uint64_t one[N] = {1};
    Mul(table[0], one, mR2);
    Mul(table[1], base, mR2);
    for (uint32_t k = 2; k < (1u << w); ++k) Mul(table[k], table[k - 1], table[1]);

    // The top window may be shorter; every later one is w bits.
    uint32_t pos = eBits - ((eBits - 1) % w + 1);
    uint64_t acc[N];
    limb::Copy(acc, table[ExponentBits(e, pos, eBits - pos)], N);
    while (pos > 0) {
      pos -= w;
      for (uint32_t i = 0; i < w; ++i) Sqr(acc, acc);
      uint32_t bits = ExponentBits(e, pos, w);
      if (bits) Mul(acc, acc, table[bits]);
    }
    Mul(r, acc, one);
  }

 private:
  static uint64_t Row(uint64_t* r, const uint64_t* a, uint32_t n, uint64_t b) {
    if constexpr (Adx) return limb::MulAdd1Adx(r, a, n, b);
    return limb::MulAdd1(r, a, n, b);
  }

  // p with its first N limbs cleared, for the first product row.
  static uint64_t* ZeroFirst(uint64_t* p) {
    limb::Zero(p, N);
    return p;
  }

  // r[0..N) += m x q; returns the carry limb. Fixed length, so fully unrolled.
  uint64_t AddMulModulus(uint64_t* r, uint64_t q) const {
    if constexpr (Adx) return limb::MulAdd1Adx(r, mM, N, q);
    uint64_t carry = 0;
#pragma GCC unroll 16
    for (uint32_t j = 0; j < N; ++j) {
      limb::u128 s = limb::u128(mM[j]) * q + r[j] + carry;
      r[j] = uint64_t(s);
      carry = uint64_t(s >> 64);
    }
    return carry;
  }

  // r = t x R^-1 mod m for t < m x R (2N limbs, changed).
  void Reduce(uint64_t* r, uint64_t* t) const {
    uint64_t extra = 0;  // the carry out of limb i + N, added with the next row's carry
    for (uint32_t i = 0; i < N; ++i) {
      const uint64_t q = t[i] * mNegInv;
      const uint64_t c = AddMulModulus(t + i, q);
      limb::u128 s = limb::u128(t[i + N]) + c + extra;
      t[i + N] = uint64_t(s);
      extra = uint64_t(s >> 64);
    }
    // The result t[N..2N) + extra x R is below 2m: one conditional subtraction.
    if (extra || limb::Compare(t + N, mM, N) >= 0) limb::Sub(t + N, t + N, mM, N);
    limb::Copy(r, t + N, N);
  }

  uint64_t mM[N];
  uint64_t mR2[N];       // R^2 mod m
  uint64_t mNegInv = 0;  // -m^-1 mod 2^64
};

template <uint32_t N, bool Adx>
void MontgomeryPower(uint64_t* r, const uint64_t* base, const uint64_t* e, uint32_t eBits, const uint64_t* m) {
  Montgomery<N, Adx>(m).Power(r, base, e, eBits);
}

using PowerFn = void (*)(uint64_t*, const uint64_t*, const uint64_t*, uint32_t, const uint64_t*);

template <bool Adx, uint32_t... Ns>
constexpr auto MakePowerTable(std::integer_sequence<uint32_t, Ns...>) {
  return std::array<PowerFn, sizeof...(Ns)>{&MontgomeryPower<Ns + 1, Adx>...};
}
constexpr auto kMontgomeryPowers = MakePowerTable<false>(std::make_integer_sequence<uint32_t, MaxModLimbs>{});
constexpr auto kMontgomeryPowersAdx = MakePowerTable<true>(std::make_integer_sequence<uint32_t, MaxModLimbs>{});

// r = a x b mod m (all n limbs, a and b below m); r may be a or b.
void MulMod(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* m, uint32_t n) {
  uint64_t product[2 * MaxModLimbs];
  limb::Mul(product, a, n, b, n);
  limb::DivMod(nullptr, r, product, 2 * n, m, n);
}

// r = base^e mod m for an even m of n limbs, by left-to-right square-and-multiply.
void PlainPower(uint64_t* r, const uint64_t* base, const uint64_t* e, uint32_t eBits, const uint64_t* m,
                uint32_t n) {
  uint64_t acc[MaxModLimbs];
  limb::Copy(acc, base, n);  // the top bit, taken without squaring 1
  for (uint32_t bit = eBits - 1; bit-- > 0;) {
    MulMod(acc, acc, acc, m, n);
    if ((e[bit / 64] >> (bit % 64)) & 1) MulMod(acc, acc, base, m, n);
  }
  limb::Copy(r, acc, n);
}

}  // namespace

bool MATH_PowModAllowAdx(bool allow) {
  gAllowAdx = allow;
  return limb::HaveAdx();
}

CMathBigInt CMathBigInt::PowMod(const CMathBigInt& exponent, const CMathBigInt& modulus) const {
  CMathBigInt result(0);
  uint64_t m[LimbCount];
  if (modulus.IsNegative())
    limb::Negate(m, modulus.mLimbs, LimbCount);
  else
    limb::Copy(m, modulus.mLimbs, LimbCount);
  const uint32_t n = limb::Significant(m, LimbCount);
  if (n == 0 || n > MaxModLimbs) return result;

  // b' = |base| mod 2^1024, then reduced modulo |m|.
  uint64_t b[MaxModLimbs];
  if (IsNegative())
    limb::Negate(b, mLimbs, MaxModLimbs);
  else
    limb::Copy(b, mLimbs, MaxModLimbs);
  uint64_t base[MaxModLimbs] = {};
  if (uint32_t nb = limb::Significant(b, MaxModLimbs); nb >= n)
    limb::DivMod(nullptr, base, b, nb, m, n);
  else
    limb::Copy(base, b, nb);

  const uint32_t eBits = BitLength(exponent.mLimbs, limb::Significant(exponent.mLimbs, LimbCount));
  if (eBits == 0) {
    // 1 reduced modulo |m|.
    if (n > 1 || m[0] > 1) result.mLimbs[0] = 1;
    return result;
  }
  if (m[0] & 1)
    (n >= MinAdxLimbs && gAllowAdx && limb::HaveAdx() ? kMontgomeryPowersAdx : kMontgomeryPowers)[n - 1](
        result.mLimbs, base, exponent.mLimbs, eBits, m);
  else
    PlainPower(result.mLimbs, base, exponent.mLimbs, eBits, m, n);
  if (IsNegative() && (exponent.mLimbs[0] & 1)) result.Negate();  // Negate(0) is 0
  return result;
}

CMathBigInt CMathBigInt::Mod(const CMathBigInt& modulus) const {
  if (!IsNegative()) return Remainder(*this, modulus);
  CMathBigInt t = Subtract(modulus, *this);
  t.Subtract(CMathBigInt(1));
  CMathBigInt r = Remainder(t, modulus);
  r.Add(CMathBigInt(1));
  return Subtract(modulus, r);
}

}  // namespace TRV
