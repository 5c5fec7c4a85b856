// Modular power and non-negative residue of CMathBigInt.
//
// The power works on the magnitudes with as many limbs as the modulus has: odd moduli
// (every RSA modulus and prime candidate) take Montgomery multiplication with a sliding
// window over the exponent, even moduli plain square-and-multiply with the long
// division. Leading zero bits of the exponent are skipped; since 1 squared is 1, the
// result is the same as scanning all 2048 bits.
#include <array>
#include <utility>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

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

// Width of the sliding window for an exponent of `bits` bits: the table of odd
// powers costs 2^(w-1) products, the scan about bits / (w + 1); a short exponent such
// as 65537 is cheapest by plain square-and-multiply.
uint32_t WindowFor(uint32_t bits) {
  if (bits <= 24) return 1;
  if (bits <= 80) return 3;
  if (bits <= 240) return 4;
  if (bits <= 720) return 5;
  return 6;
}
constexpr uint32_t MaxWindow = 6;

// Calls f(std::integral_constant<uint32_t, i>) for i = 0 .. n-1, so that each call
// sees its index as a compile-time constant.
template <class F, uint32_t... I>
__attribute__((always_inline)) inline void Unroll(F&& f, std::integer_sequence<uint32_t, I...>) {
  (f(std::integral_constant<uint32_t, I>{}), ...);
}
template <uint32_t n, class F>
__attribute__((always_inline)) inline void Unroll(F&& f) {
  Unroll(f, std::make_integer_sequence<uint32_t, n>{});
}

// r = a + b (or a - b with Subtract) over N limbs, unrolled into one carry chain;
// returns the carry (or borrow) out. r may be a or b.
template <uint32_t N, bool Subtract = false>
__attribute__((always_inline)) inline uint64_t AddFixed(uint64_t* r, const uint64_t* a, const uint64_t* b) {
#if defined(__x86_64__)
  unsigned char c = 0;
#pragma GCC unroll 32
  for (uint32_t i = 0; i < N; ++i) {
    unsigned long long v;
    c = Subtract ? _subborrow_u64(c, a[i], b[i], &v) : _addcarry_u64(c, a[i], b[i], &v);
    r[i] = v;
  }
  return c;
#else
  return Subtract ? limb::Sub(r, a, b, N) : limb::Add(r, a, b, N);
#endif
}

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
// rows of products run through the unrolled two-chain kernel of LimbMathAdx.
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
      limb::Zero(p, N);
      Unroll<N>([&](auto i) __attribute__((always_inline)) {
        p[i + N] = limb::MulAdd1Adx<N>(p + i, a, b[i]);
      });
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
    Finish(r, t, t[N]);
  }

  // r = a x a x R^-1 mod m for a < m; r may be a. The square needs about half the
  // products of Mul: each cross product once, doubled, plus the diagonal; then one
  // reduction of the double-width result.
  void Sqr(uint64_t* r, const uint64_t* a) const {
    uint64_t t[2 * N];
    t[0] = 0;
    t[2 * N - 1] = 0;
    limb::Zero(t + 1, N);
    if constexpr (Adx) {
      Unroll<N - 1>([&](auto i) __attribute__((always_inline)) {
        t[i + N] = limb::MulAdd1Adx<N - 1 - i>(t + 2 * i + 1, a + i + 1, a[i]);
      });
    } else {
      for (uint32_t i = 0; i + 1 < N; ++i) t[i + N] = limb::MulAdd1(t + 2 * i + 1, a + i + 1, N - 1 - i, a[i]);
    }
    // Double, then add the squares a[i]^2 at limb 2i: two plain carry chains, the
    // squares meanwhile on the multiplier.
    uint64_t squares[2 * N];
#pragma GCC unroll 16
    for (uint32_t i = 0; i < N; ++i) {
      const limb::u128 sq = limb::u128(a[i]) * a[i];
      squares[2 * i] = uint64_t(sq);
      squares[2 * i + 1] = uint64_t(sq >> 64);
    }
    AddFixed<2 * N>(t, t, t);
    AddFixed<2 * N>(t, t, squares);
    Reduce(r, t);
  }

  // r = base^e mod m for base < m, e of eBits > 0 bits, by a left-to-right sliding
  // window over the odd powers of the base.
  void Power(uint64_t* r, const uint64_t* base, const uint64_t* e, uint32_t eBits) const {
    const uint32_t w = WindowFor(eBits);
    uint64_t table[1u << (MaxWindow - 1)][N];  // base^(2k+1) x R mod m
    Mul(table[0], base, mR2);
    if (w > 1) {
      uint64_t square[N];
      Sqr(square, table[0]);
      for (uint32_t k = 1; k < (1u << (w - 1)); ++k) Mul(table[k], table[k - 1], square);
    }

    // Each window starts and ends on a set bit and spans at most w bits; the bits
    // between windows are zeros, each a square. The top bit is set, so the first
    // window is taken without squaring 1.
    uint64_t acc[N];
    uint32_t width;
    uint32_t value = Window(e, eBits - 1, w, &width);
    limb::Copy(acc, table[value >> 1], N);
    for (int32_t bit = int32_t(eBits) - 1 - int32_t(width); bit >= 0;) {
      if (!Bit(e, uint32_t(bit))) {
        Sqr(acc, acc);
        --bit;
        continue;
      }
      value = Window(e, uint32_t(bit), w, &width);
      for (uint32_t i = 0; i < width; ++i) Sqr(acc, acc);
      Mul(acc, acc, table[value >> 1]);
      bit -= int32_t(width);
    }
    // Out of Montgomery form: acc x R^-1 is the reduction of acc alone.
    uint64_t t[2 * N];
    limb::Copy(t, acc, N);
    limb::Zero(t + N, N);
    Reduce(r, t);
  }

 private:
  static bool Bit(const uint64_t* e, uint32_t bit) { return (e[bit / 64] >> (bit % 64)) & 1; }

  // The window whose top bit is `top` (a set bit): at most w bits down to the lowest
  // set bit in reach. Returns its value (odd) and its width.
  static uint32_t Window(const uint64_t* e, uint32_t top, uint32_t w, uint32_t* width) {
    uint32_t low = top + 1 >= w ? top + 1 - w : 0;
    while (!Bit(e, low)) ++low;
    *width = top - low + 1;
    return ExponentBits(e, low, *width);
  }

  // r[0..N) += m x q; returns the carry limb. Fixed length, so fully unrolled.
  uint64_t AddMulModulus(uint64_t* r, uint64_t q) const {
    if constexpr (Adx) return limb::MulAdd1Adx<N>(r, mM, q);
    uint64_t carry = 0;
#pragma GCC unroll 16
    for (uint32_t j = 0; j < N; ++j) {
      limb::u128 s = limb::u128(mM[j]) * q + r[j] + carry;
      r[j] = uint64_t(s);
      carry = uint64_t(s >> 64);
    }
    return carry;
  }

  // r = t x R^-1 mod m for t < m x R (2N limbs, changed). Row i clears limb i; its
  // carry belongs at limb i + N, which no later row's multiplier reads, so the carries
  // are kept aside and added in one pass at the end.
  void Reduce(uint64_t* r, uint64_t* t) const {
    uint64_t carries[N];
    if constexpr (Adx) {
      uint64_t q = t[0] * mNegInv;
      Unroll<N>([&](auto i) __attribute__((always_inline)) {
        carries[i] = limb::MulAdd1AdxNext<N>(t + i, mM, q, mNegInv, &q);
      });
    } else {
      for (uint32_t i = 0; i < N; ++i) carries[i] = AddMulModulus(t + i, t[i] * mNegInv);
    }
    const uint64_t extra = AddFixed<N>(t + N, t + N, carries);
    Finish(r, t + N, extra);
  }

  // r = (extra x R + t) - m when that is not negative, else t: the last step of a
  // product below 2m. t (N limbs) may be r.
  void Finish(uint64_t* r, const uint64_t* t, uint64_t extra) const {
    uint64_t d[N];
    const uint64_t borrow = AddFixed<N, true>(d, t, mM);
    const bool take = extra || !borrow;
#pragma GCC unroll 16
    for (uint32_t i = 0; i < N; ++i) r[i] = take ? d[i] : t[i];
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
  if (uint32_t nb = limb::Significant(b, MaxModLimbs); nb > n || (nb == n && limb::Compare(b, m, n) >= 0))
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
    (gAllowAdx && limb::HaveAdx() ? kMontgomeryPowersAdx : kMontgomeryPowers)[n - 1](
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
