// The signed product and the truncated long division of the 2048-bit integer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Crypto/MathBigInt.h"
#include "BigIntSamples.h"
#include "GmpBridge.h"

using namespace TRV;

namespace {

TEST(MathBigIntDivideTest, ProductTable) {
  struct Row {
    CMathBigInt a, b, product;
  } rows[] = {
      {CMathBigInt(-3), CMathBigInt(5), CMathBigInt(-15)},
      {CMathBigInt(-3), CMathBigInt(-5), CMathBigInt(15)},
      {CMathBigInt(0), CMathBigInt(-5), CMathBigInt(0)},
      {gmpref::Pow2Plus(1024, 0), CMathBigInt(3), CMathBigInt(0)},
      {gmpref::Pow2Plus(1024, 2), CMathBigInt(3), CMathBigInt(6)},
      // (2^1024 - 1)^2 = 2^2048 - 2^1025 + 1: the top bit is set.
      {gmpref::Pow2Plus(1024, -1), gmpref::Pow2Plus(1024, -1),
       CMathBigInt::Add(CMathBigInt::Negate(gmpref::Pow2Plus(1025, 0)), CMathBigInt(1))},
  };
  for (const Row& row : rows) EXPECT_EQ(CMathBigInt::Multiply(row.a, row.b), row.product);
  EXPECT_TRUE(CMathBigInt::Multiply(rows[5].a, rows[5].b).IsNegative());
}

TEST(MathBigIntDivideTest, DivisionTable) {
  const CMathBigInt top1032 = gmpref::Pow2Plus(1032, -1);
  // A divisor of exactly 127 significant bytes (just below 2^1016).
  CMathBigInt div127(0);
  for (uint32_t i = 0; i < 127; ++i) div127.Bytes()[i] = uint8_t(i * 37 + 11);
  div127.Bytes()[126] = 0xF0;
  // A dividend whose quotient by the 127-byte divisor comes close to 2^1032.
  gmpref::Mpz bigQ, bigA;
  gmpref::Unsigned(bigQ, gmpref::Pow2Plus(1031, 12345));
  gmpref::Unsigned(bigA, div127);
  mpz_mul(bigA, bigA, bigQ);
  mpz_add_ui(bigA, bigA, 77);
  const CMathBigInt big = gmpref::From(bigA);
  gmpref::Mpz third;
  mpz_setbit(third, 2047);
  mpz_tdiv_q_ui(third, third, 3);
  mpz_neg(third, third);
  const CMathBigInt negThird = gmpref::From(third);  // -(2^2047 div 3)
  struct Row {
    CMathBigInt a, b, q, r;
  } rows[] = {
      {CMathBigInt(100), CMathBigInt(7), CMathBigInt(14), CMathBigInt(2)},
      {CMathBigInt(-100), CMathBigInt(7), CMathBigInt(-14), CMathBigInt(-2)},
      {CMathBigInt(100), CMathBigInt(-7), CMathBigInt(-14), CMathBigInt(2)},
      {CMathBigInt(-100), CMathBigInt(-7), CMathBigInt(14), CMathBigInt(-2)},
      {CMathBigInt(0), CMathBigInt(5), CMathBigInt(0), CMathBigInt(0)},
      {CMathBigInt(4), CMathBigInt(5), CMathBigInt(0), CMathBigInt(4)},
      {CMathBigInt(5), CMathBigInt(5), CMathBigInt(1), CMathBigInt(0)},
      {CMathBigInt(1000), CMathBigInt(255), CMathBigInt(3), CMathBigInt(235)},
      {top1032, CMathBigInt(1), top1032, CMathBigInt(0)},
      {big, div127, gmpref::Pow2Plus(1031, 12345), CMathBigInt(77)},
      // Zero divisor: quotient 0, remainder the dividend.
      {CMathBigInt(-100), CMathBigInt(0), CMathBigInt(0), CMathBigInt(-100)},
      {CMathBigInt(0), CMathBigInt(0), CMathBigInt(0), CMathBigInt(0)},
      // Outside the old domain: exact on the unsigned magnitudes, |-2^2047| = 2^2047.
      {gmpref::Pow2Plus(2047, 0), CMathBigInt(3), negThird,
       CMathBigInt(-2)},
      {gmpref::Pow2Plus(2040, 5), gmpref::Pow2Plus(2040, 0), CMathBigInt(1), CMathBigInt(5)},
      {gmpref::Pow2Plus(1500, 0), gmpref::Pow2Plus(1100, 0), gmpref::Pow2Plus(400, 0), CMathBigInt(0)},
      // The textbook cases where the estimated quotient limb, after its refinement
      // from the top two limbs, is still one too large: the subtraction goes below
      // zero and the divisor is added back. Three-limb divisors with the top bit of
      // the top limb set or nearly so, and remainders that end up near the divisor.
      {gmpref::FromText("0x800000000000000000000000000000000000000000000003"),
       gmpref::FromText("0x200000000000000000000000000000000000000000000001"), CMathBigInt(3),
       gmpref::FromText("0x200000000000000000000000000000000000000000000000")},
      {gmpref::FromText("0x7fffffffffffffff800000000000000000000000000000000000000000000000"),
       gmpref::FromText("0x800000000000000000000000000000000000000000000001"),
       gmpref::FromText("0xfffffffffffffffe"),
       gmpref::FromText("0x7fffffffffffffffffffffffffffffff0000000000000002")},
      {gmpref::FromText("0x7fffffffffffffff000000000000000000000000000000000000000000000000"),
       gmpref::FromText("0x80000000000000000000000000000000ffffffffffffffff"),
       gmpref::FromText("0xfffffffffffffffd"),
       gmpref::FromText("0x7fffffffffffffff0000000000000003fffffffffffffffd")},
      // The same with signs: the add-back works on the magnitudes.
      {gmpref::FromText("-0x800000000000000000000000000000000000000000000003"),
       gmpref::FromText("0x200000000000000000000000000000000000000000000001"), CMathBigInt(-3),
       gmpref::FromText("-0x200000000000000000000000000000000000000000000000")},
      // A quotient of two limbs.
      {gmpref::FromText("0xffffffffffffffff7fffffffffffffff80000000000000018000000000000001"),
       gmpref::FromText("0x7ffffffffffffffffffffffffffffffffffffffffffffffd"),
       gmpref::FromText("0x1fffffffffffffffe"),
       gmpref::FromText("0x7fffffffffffffff80000000000000077ffffffffffffffb")},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    CMathBigInt q(99), r(99);
    row.a.DivMod(row.b, q, r);
    EXPECT_EQ(q, row.q) << "row " << i;
    EXPECT_EQ(r, row.r) << "row " << i;
    EXPECT_EQ(CMathBigInt::Divide(row.a, row.b), row.q) << "row " << i;
    EXPECT_EQ(CMathBigInt::Remainder(row.a, row.b), row.r) << "row " << i;
  }
}

TEST(MathBigIntDivideTest, OutputsMayBeTheOperands) {
  CMathBigInt a(-100), b(7);
  a.DivMod(b, a, b);  // quotient into the dividend, remainder into the divisor
  EXPECT_EQ(a, CMathBigInt(-14));
  EXPECT_EQ(b, CMathBigInt(-2));
  CMathBigInt c(1000), d(255);
  c.DivMod(d, d, c);
  EXPECT_EQ(d, CMathBigInt(3));
  EXPECT_EQ(c, CMathBigInt(235));
}

TEST(MathBigIntDivideTest, RandomProductsAndDivisionsAgreeWithGmp) {
  std::mt19937_64 rng(103);
  const uint32_t sizes[] = {1, 63, 64, 65, 127, 128, 264, 528, 992, 1015, 1016, 1024, 1500, 2047, 2048};
  for (uint32_t as : sizes) {
    for (uint32_t bs : sizes) {
      for (int k = 0; k < 6; ++k) {
        CMathBigInt a = RandomBits(rng, as, k & 1), b = RandomBits(rng, bs, k & 2);
        // Divisors with a top limb just at or above the dividend's show the
        // estimate's corrections.
        if (k == 5 && bs > 64) b.Limbs()[(bs - 1) / 64] = ~uint64_t(0) >> (63 - (bs - 1) % 64);
        EXPECT_EQ(CMathBigInt::Multiply(a, b), gmpref::Product(a, b)) << as << " x " << bs;
        CMathBigInt q, r, eq, er;
        a.DivMod(b, q, r);
        gmpref::Division(a, b, &eq, &er);
        ASSERT_EQ(q, eq) << as << " / " << bs << " k " << k;
        ASSERT_EQ(r, er) << as << " / " << bs << " k " << k;
      }
    }
  }
}

}  // namespace
