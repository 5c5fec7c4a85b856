// Modular power and non-negative residue of the 2048-bit integer.
#include <gtest/gtest.h>

#include <random>

#include "Crypto/MathBigInt.h"
#include "BigIntSamples.h"
#include "GmpBridge.h"

using namespace TRV;
using gmpref::Mpz;

namespace {

CMathBigInt N(int32_t v) { return CMathBigInt(v); }

// The plain definition: 2048 steps of square and multiply over every exponent bit,
// with the product and the remainder.
CMathBigInt PlainPowMod(const CMathBigInt& base, const CMathBigInt& e, const CMathBigInt& m) {
  CMathBigInt r(1);
  for (uint32_t bit = 2048; bit-- > 0;) {
    r = CMathBigInt::Remainder(CMathBigInt::Multiply(r, r), m);
    if ((e.Bytes()[bit / 8] >> (bit % 8)) & 1) r = CMathBigInt::Remainder(CMathBigInt::Multiply(r, base), m);
  }
  return r;
}

TEST(MathBigIntPowModTest, EdgeCaseTable) {
  const CMathBigInt topBit = gmpref::Pow2Plus(2047, 0);
  struct Row {
    CMathBigInt base, e, m, expected;
  } rows[] = {
      {N(-2), N(3), N(5), N(-3)},
      {N(2), N(3), N(-5), N(3)},
      {N(-2), N(2), N(5), N(4)},
      {N(7), N(0), N(5), N(1)},
      {N(0), N(0), N(5), N(1)},
      {N(7), N(0), N(1), N(0)},
      {N(7), N(0), N(-1), N(0)},
      {N(0), N(3), N(5), N(0)},
      {N(5), N(3), N(5), N(0)},
      {N(-5), N(3), N(5), N(0)},  // a zero magnitude stays 0, not negated
      {N(4), N(1), N(6), N(4)},
      {N(4), N(3), N(6), N(4)},
      // The top exponent bit is 2^2047, not a sign: 3^(2^2047) mod 7 = 3^(2^2047 mod 6) = 3^2.
      {N(3), topBit, N(7), N(2)},
      // A base of 2^1024 or more takes part only with its low 1024 bits.
      {gmpref::Pow2Plus(1024, 3), N(2), N(100), N(9)},
      // Outside the domain: no modulus, or one of 2^1024 or more.
      {N(3), N(5), N(0), N(0)},
      {N(3), N(5), gmpref::Pow2Plus(1024, 0), N(0)},
      {N(3), N(5), gmpref::Pow2Plus(1024, 1), N(0)},
      {N(3), N(5), CMathBigInt::Negate(gmpref::Pow2Plus(1024, 1)), N(0)},
      {N(3), N(5), topBit, N(0)},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(rows[i].base.PowMod(rows[i].e, rows[i].m), rows[i].expected) << "row " << i;
}

TEST(MathBigIntPowModTest, ModuliBetween2To1016And2To1024AreExact) {
  std::mt19937_64 rng(1016);
  for (uint32_t bits : {1017u, 1023u, 1024u}) {
    for (int odd = 0; odd < 2; ++odd) {
      CMathBigInt m = RandomBits(rng, bits), b = RandomBits(rng, 1020), e = RandomBits(rng, 300);
      m.Limbs()[0] = (m.Limbs()[0] & ~uint64_t(1)) | uint64_t(odd);
      EXPECT_EQ(b.PowMod(e, m), gmpref::Power(b, e, m)) << bits << " odd " << odd;
    }
  }
}

TEST(MathBigIntPowModTest, AgreesWithGmpAtTheCallersSizes) {
  std::mt19937_64 rng(53);
  for (uint32_t bits : {17u, 64u, 65u, 264u, 528u, 992u}) {
    for (int k = 0; k < 8; ++k) {
      CMathBigInt m = RandomBits(rng, bits);
      if (k & 1) m.Limbs()[0] &= ~uint64_t(1);  // even moduli take the other path
      else m.Limbs()[0] |= 1;
      CMathBigInt e = k < 4 ? RandomBits(rng, bits) : N(65537);
      CMathBigInt b = RandomBits(rng, k == 6 ? 1500 : bits - 1);
      if (k & 2) b.Negate();
      ASSERT_EQ(b.PowMod(e, m), gmpref::Power(b, e, m)) << bits << " k " << k;
    }
  }
}

TEST(MathBigIntPowModTest, AgreesWithThePlainDefinition) {
  std::mt19937_64 rng(2048);
  struct Row {
    uint32_t mBits, eBits;
    bool odd, negativeBase;
  } rows[] = {{264, 264, true, false}, {264, 17, false, true}, {528, 100, true, true}, {992, 40, false, false}};
  for (const Row& row : rows) {
    CMathBigInt m = RandomBits(rng, row.mBits), e = RandomBits(rng, row.eBits), b = RandomBits(rng, row.mBits - 3);
    m.Limbs()[0] = (m.Limbs()[0] & ~uint64_t(1)) | uint64_t(row.odd);
    if (row.negativeBase) b.Negate();
    EXPECT_EQ(b.PowMod(e, m), PlainPowMod(b, e, m)) << row.mBits;
  }
}

TEST(MathBigIntPowModTest, ResidueTable) {
  struct Row {
    int32_t a, m, expected;
  } rows[] = {
      {10, 7, 3}, {0, 7, 0},   {-1, 7, 6}, {-3, 7, 4},  {-7, 7, 0},
      {-14, 7, 0}, {-15, 7, 6}, {10, -7, 3}, {12, 0, 12}, {-12, 0, -12},
  };
  for (const Row& row : rows) EXPECT_EQ(N(row.a).Mod(N(row.m)), N(row.expected)) << row.a << " mod " << row.m;
}

}  // namespace

namespace {

// The two-carry-chain path against the portable one, on every modulus length it
// serves, and with the same modulus raised twice (its constants are kept between
// calls) and a second modulus of the same length in between.
TEST(MathBigIntPowModTest, WideCarryPathAgreesWithThePortableOne) {
  struct Restore {
    ~Restore() { MATH_PowModAllowAdx(true); }
  } restore;
  if (!MATH_PowModAllowAdx(true)) GTEST_SKIP() << "no mulx/adcx/adox on this processor";
  std::mt19937_64 rng(64);
  for (uint32_t bits = 3; bits <= 1024; bits += 29) {
    for (int k = 0; k < 3; ++k) {
      CMathBigInt m = RandomBits(rng, bits), m2 = RandomBits(rng, bits);
      m.Limbs()[0] |= 1;
      m2.Limbs()[0] |= 1;
      CMathBigInt b = RandomBits(rng, bits + 5), e = k == 2 ? N(65537) : RandomBits(rng, k ? bits : 70);
      if (k == 1) {  // limbs of all ones carry the longest chains
        for (uint32_t i = 0; i < (bits + 63) / 64; ++i) b.Limbs()[i] = ~uint64_t(0);
      }
      MATH_PowModAllowAdx(false);
      const CMathBigInt expected = b.PowMod(e, m), expected2 = b.PowMod(e, m2);
      MATH_PowModAllowAdx(true);
      EXPECT_EQ(b.PowMod(e, m), expected) << bits << " k " << k;
      EXPECT_EQ(b.PowMod(e, m2), expected2) << bits << " k " << k;
      EXPECT_EQ(b.PowMod(e, m), expected) << bits << " k " << k << " again";
    }
  }
}

}  // namespace

namespace {

// Left-to-right square-and-multiply over the exponent's bits with the product and the
// remainder, for a non-negative base and a positive modulus.
CMathBigInt SquareAndMultiply(const CMathBigInt& base, const CMathBigInt& e, const CMathBigInt& m) {
  const CMathBigInt b = CMathBigInt::Remainder(base, m);
  CMathBigInt r = CMathBigInt::Remainder(N(1), m);
  uint32_t bits = 2048;
  while (bits > 0 && !((e.Bytes()[(bits - 1) / 8] >> ((bits - 1) % 8)) & 1)) --bits;
  for (uint32_t bit = bits; bit-- > 0;) {
    r = CMathBigInt::Remainder(CMathBigInt::Multiply(r, r), m);
    if ((e.Bytes()[bit / 8] >> (bit % 8)) & 1) r = CMathBigInt::Remainder(CMathBigInt::Multiply(r, b), m);
  }
  return r;
}

// Every modulus length in limbs, each with bases and exponents at the edges (0, 1,
// the modulus itself and above it; exponents of one bit, of runs of ones longer than
// any window, of long runs of zeros, and of full length): the two-carry-chain path,
// the portable one and plain square-and-multiply give the same number.
TEST(MathBigIntPowModTest, EveryPathAgreesWithSquareAndMultiplyOverAllLengths) {
  struct Restore {
    ~Restore() { MATH_PowModAllowAdx(true); }
  } restore;
  const bool haveAdx = MATH_PowModAllowAdx(true);
  std::mt19937_64 rng(94);
  auto ones = [](uint32_t bits) {
    CMathBigInt v(0);
    for (uint32_t i = 0; i < bits; ++i) v.Limbs()[i / 64] |= uint64_t(1) << (i % 64);
    return v;
  };
  for (uint32_t limbs = 1; limbs <= 16; ++limbs) {
    const uint32_t bits = 64 * limbs - uint32_t(rng() % 64);
    CMathBigInt m = RandomBits(rng, bits);
    m.Limbs()[0] |= 1;
    if (limbs % 5 == 0) m = ones(64 * limbs);  // every limb all ones: the longest carries
    CMathBigInt mPlus = m;
    mPlus.Add(RandomBits(rng, 1 + uint32_t(rng() % (1024 - 64 * limbs + 1))));
    CMathBigInt mMinus1 = m;
    mMinus1.Subtract(N(1));
    const CMathBigInt bases[] = {N(0), N(1), N(2), mMinus1, m, mPlus, RandomBits(rng, bits), ones(bits - 1)};
    CMathBigInt zerosRun = gmpref::Pow2Plus(bits + 40, 1);  // 1, a long run of zeros, 1
    const CMathBigInt exponents[] = {N(0), N(1), N(2), N(65537), ones(3 * bits / 2), zerosRun,
                                     RandomBits(rng, bits), RandomBits(rng, 70)};
    for (size_t bi = 0; bi < std::size(bases); ++bi) {
      for (size_t ei = 0; ei < std::size(exponents); ++ei) {
        const CMathBigInt& b = bases[bi];
        const CMathBigInt& e = exponents[ei];
        const CMathBigInt expected = SquareAndMultiply(b, e, m);
        MATH_PowModAllowAdx(false);
        ASSERT_EQ(b.PowMod(e, m), expected) << limbs << " limbs, base " << bi << ", exponent " << ei;
        if (!haveAdx) continue;
        MATH_PowModAllowAdx(true);
        ASSERT_EQ(b.PowMod(e, m), expected) << limbs << " limbs, base " << bi << ", exponent " << ei << " (adx)";
      }
    }
  }
  // Past 16 limbs the modulus is out of the domain on every path.
  for (uint32_t limbs : {17u, 24u, 32u}) {
    CMathBigInt m = RandomBits(rng, 64 * limbs - 1 - uint32_t(rng() % 63));
    m.Limbs()[0] |= 1;
    for (bool adx : {false, true}) {
      MATH_PowModAllowAdx(adx);
      EXPECT_EQ(N(3).PowMod(N(65537), m), N(0)) << limbs << " limbs";
    }
  }
}

}  // namespace
