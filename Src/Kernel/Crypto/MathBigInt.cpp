// Construction, tests, comparison, shifts, addition, subtraction, negation, random
// filling and the product of CMathBigInt.
#include "Crypto/MathBigInt.h"

#include <cstring>

#include "Core/Random.h"
#include "Crypto/LimbMath.h"

namespace TRV {

namespace {
constexpr uint32_t N = CMathBigInt::LimbCount;
constexpr uint32_t HalfLimbs = N / 2;  // the 1024 bits of a factor that the product reads
}  // namespace

// Two's complement over all limbs: for v = -5 the magnitude is 5, and Negate turns it into 2^2048
// - 5, every limb 0xFF..FF except the lowest, 0xFF..FB. For INT32_MIN, 0u - 0x80000000 gives
// 0x80000000.
CMathBigInt::CMathBigInt(int32_t v) {
  Clear();
  // |v| as unsigned, so -2^31 gives 2^31, then the whole number negated.
  uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  mLimbs[0] = magnitude;
  if (v < 0) Negate();
}

CMathBigInt& CMathBigInt::Assign(const CMathBigInt& other) {
  // memcpy onto the same buffer is not allowed, hence the self check.
  if (this != &other) std::memcpy(mLimbs, other.mLimbs, ByteCount);
  return *this;
}

CMathBigInt& CMathBigInt::Clear() {
  limb::Zero(mLimbs, N);
  return *this;
}

bool CMathBigInt::IsNonZero() const {
  // Every limb is ORed in with no early exit, so the loop always reads all of them.
  uint64_t any = 0;
  for (uint64_t l : mLimbs) any |= l;
  return any != 0;
}

// The comparison is unsigned, so a negative value, whose top bit is set, compares greater than any
// non-negative one.
int CMathBigInt::Compare(const CMathBigInt& other) const { return limb::Compare(mLimbs, other.mLimbs, N); }

bool operator==(const CMathBigInt& a, const CMathBigInt& b) { return std::memcmp(a.mLimbs, b.mLimbs, 256) == 0; }

CMathBigInt& CMathBigInt::ShiftLeft(uint32_t n) {
  if (n >= 2048) return Clear();
  // For n = 70, k = 1 and r = 6: limb i becomes limb i-1 shifted left 6, ORed with limb i-2
  // shifted right 58. Going from the top down reads each source limb before it is overwritten. The
  // r check avoids a shift by 64.
  uint32_t k = n / 64, r = n % 64;
  for (uint32_t i = N; i-- > k;) {
    uint64_t v = mLimbs[i - k] << r;
    if (r && i > k) v |= mLimbs[i - k - 1] >> (64 - r);
    mLimbs[i] = v;
  }
  limb::Zero(mLimbs, k);
  return *this;
}

// A logical shift: zeros come in at the top, so a negative value does not keep its sign.
CMathBigInt& CMathBigInt::ShiftRight(uint32_t n) {
  if (n >= 2048) return Clear();
  uint32_t k = n / 64, r = n % 64;
  for (uint32_t i = 0; i + k < N; ++i) {
    uint64_t v = mLimbs[i + k] >> r;
    if (r && i + k + 1 < N) v |= mLimbs[i + k + 1] << (64 - r);
    mLimbs[i] = v;
  }
  limb::Zero(mLimbs + (N - k), k);
  return *this;
}

CMathBigInt CMathBigInt::ShiftLeft(const CMathBigInt& a, uint32_t n) {
  CMathBigInt r = a;
  return r.ShiftLeft(n);
}

CMathBigInt CMathBigInt::ShiftRight(const CMathBigInt& a, uint32_t n) {
  CMathBigInt r = a;
  return r.ShiftRight(n);
}

CMathBigInt& CMathBigInt::Add(const CMathBigInt& b) {
  // The carry out is dropped, so sums wrap modulo 2^2048; Subtract drops its borrow the same way.
  limb::Add(mLimbs, mLimbs, b.mLimbs, N);
  return *this;
}

CMathBigInt& CMathBigInt::Subtract(const CMathBigInt& b) {
  limb::Sub(mLimbs, mLimbs, b.mLimbs, N);
  return *this;
}

CMathBigInt& CMathBigInt::Negate() {
  limb::Negate(mLimbs, mLimbs, N);
  return *this;
}

CMathBigInt CMathBigInt::Add(const CMathBigInt& a, const CMathBigInt& b) {
  CMathBigInt r;
  limb::Add(r.mLimbs, a.mLimbs, b.mLimbs, N);
  return r;
}

CMathBigInt CMathBigInt::Subtract(const CMathBigInt& a, const CMathBigInt& b) {
  CMathBigInt r;
  limb::Sub(r.mLimbs, a.mLimbs, b.mLimbs, N);
  return r;
}

CMathBigInt CMathBigInt::Negate(const CMathBigInt& a) {
  CMathBigInt r;
  limb::Negate(r.mLimbs, a.mLimbs, N);
  return r;
}

CMathBigInt& CMathBigInt::Randomize() {
  CMathStockRandSwitch stock;
  uint8_t* bytes = Bytes();
  // 64 words of 4 bytes each fill all 256 bytes, each word stored low byte first.
  for (uint32_t k = 0; k < 64; ++k) {
    uint32_t word = MATH_Rand();
    for (uint32_t b = 0; b < 4; ++b) bytes[4 * k + b] = uint8_t(word >> (8 * b));
  }
  bytes[255] &= 0x7F;
  return *this;
}

CMathBigInt CMathBigInt::Multiply(const CMathBigInt& a, const CMathBigInt& b) {
  uint64_t am[HalfLimbs], bm[HalfLimbs];
  // Only the low 1024 bits of each magnitude take part; negating the whole number and
  // keeping its low half is the same as negating the low half alone.
  if (a.IsNegative())
    limb::Negate(am, a.mLimbs, HalfLimbs);
  else
    limb::Copy(am, a.mLimbs, HalfLimbs);
  if (b.IsNegative())
    limb::Negate(bm, b.mLimbs, HalfLimbs);
  else
    limb::Copy(bm, b.mLimbs, HalfLimbs);
  // Leading zero limbs are trimmed so Mul only does the rows it needs. The product's na + nb limbs
  // fit in 32, and a zero factor skips the product and leaves w at zero.
  uint32_t na = limb::Significant(am, HalfLimbs), nb = limb::Significant(bm, HalfLimbs);
  CMathBigInt w;
  // Mul writes only na + nb limbs, so the rest must already be zero.
  w.Clear();
  if (na && nb) limb::Mul(w.mLimbs, am, na, bm, nb);
  // The magnitudes' product is negated when exactly one factor is negative: -3 × 4 gives 12, then
  // -12.
  if (a.IsNegative() != b.IsNegative()) w.Negate();
  return w;
}

}  // namespace TRV
