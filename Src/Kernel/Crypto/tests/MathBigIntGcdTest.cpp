// Greatest common divisor, extended Euclid and modular inverse.
#include <gtest/gtest.h>

#include <random>

#include "Crypto/MathBigInt.h"
#include "BigIntSamples.h"
#include "GmpBridge.h"

using namespace TRV;
using gmpref::Mpz;

namespace {

// Shorthand that lets the tables below be written as small signed literals.
CMathBigInt N(int32_t v) { return CMathBigInt(v); }

// Each row goes through both Gcd and ExtGcd with null coefficient pointers, so the two must agree.
// The sign follows the second operand: 100 and -7 give -1, while -100 and 7 give 1.
TEST(MathBigIntGcdTest, GcdTable) {
  struct Row {
    CMathBigInt a, b, g;
  } rows[] = {
      {N(12), N(18), N(6)},   {N(240), N(46), N(2)},  {N(3), N(3120), N(3)},   {N(100), N(7), N(1)},
      {N(100), N(-7), N(-1)}, {N(-100), N(7), N(1)},  {N(-100), N(-7), N(-1)}, {N(7), N(7), N(7)},
      // A zero operand ends at once: the other operand.
      {N(42), N(0), N(42)},   {N(0), N(42), N(42)},   {N(0), N(0), N(0)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.a.Gcd(row.b), row.g);
    EXPECT_EQ(row.a.ExtGcd(row.b, nullptr, nullptr), row.g);
  }
}

TEST(MathBigIntGcdTest, ExtGcdCoefficientTable) {
  struct Row {
    int32_t a, b, g, x, y;
  } rows[] = {
      {240, 46, 2, -9, 47},  {46, 240, 2, 47, -9}, {-240, 46, 2, 9, 47},
      {100, 7, 1, -3, 43},   {17, 3120, 1, -367, 2}, {3, 3120, 3, 1, 0},
  };
  for (const Row& row : rows) {
    // Both coefficients start at 99, so a row passes only if ExtGcd overwrites them. For 240 and
    // 46: 240 x -9 + 46 x 47 = 2.
    CMathBigInt x(99), y(99);
    EXPECT_EQ(N(row.a).ExtGcd(N(row.b), &x, &y), N(row.g)) << row.a << ", " << row.b;
    EXPECT_EQ(x, N(row.x)) << row.a << ", " << row.b;
    EXPECT_EQ(y, N(row.y)) << row.a << ", " << row.b;
    CMathBigInt onlyX(99);
    N(row.a).ExtGcd(N(row.b), &onlyX, nullptr);
    EXPECT_EQ(onlyX, N(row.x));
  }
}

// A result of 0 means there is no inverse, as for 4 mod 6 or any zero operand. For 17 mod 3120: 17
// x 2753 = 46801 = 15 x 3120 + 1.
TEST(MathBigIntGcdTest, ModInverseTable) {
  struct Row {
    int32_t a, m, expected;
  } rows[] = {
      {3, 7, 5},     {6, 7, 6},   {1, 7, 1},    {1, 2, 1},     {7, 3, 1},       {10, 7, 5},
      {-3, 7, 2},    {-1, 7, 0},  {17, 3120, 2753}, {3120, 17, 2}, {65537, 1000000, 473473},
      {4, 6, 0},     {6, 4, 0},   {7, 7, 0},    {2, 1, 0},     {3, -7, 0},      {3, -2, 1},
      {-8, 7, 0},
      // Zero operands have no inverse.
      {0, 7, 0},     {1, 0, 0},   {0, 0, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(N(row.a).ModInverse(N(row.m)), N(row.expected)) << row.a << " mod " << row.m;
}

TEST(MathBigIntGcdTest, RandomOperandsAgreeWithGmp) {
  std::mt19937_64 rng(111);
  for (uint32_t bits : {17u, 264u, 528u, 992u}) {
    for (int k = 0; k < 12; ++k) {
      // Draws with k from 6 on use a 17-bit a. Every third k uses 65537 for a, and odd k clear the
      // low bit of m so that even moduli are tested.
      CMathBigInt a = RandomBits(rng, k < 6 ? bits : 17), m = RandomBits(rng, bits);
      if (k % 3 == 0) a = N(65537);
      if (k % 2) m.Limbs()[0] &= ~uint64_t(1);
      CMathBigInt x, y;
      CMathBigInt g = a.ExtGcd(m, &x, &y);
      Mpz ga, gm, gg, gx, gy, lhs, t;
      gmpref::Signed(ga, a);
      gmpref::Signed(gm, m);
      gmpref::Signed(gx, x);
      gmpref::Signed(gy, y);
      mpz_gcd(gg, ga, gm);
      gmpref::Signed(t, g);
      mpz_abs(t, t);
      // GMP's gcd is never negative, so only the magnitude of g is compared here. The sign is
      // checked by the identity below.
      EXPECT_EQ(mpz_cmp(t, gg), 0) << bits << " k " << k;
      mpz_mul(lhs, ga, gx);
      mpz_addmul(lhs, gm, gy);
      gmpref::Signed(t, g);
      EXPECT_EQ(mpz_cmp(lhs, t), 0) << bits << " k " << k;  // a x + m y = g
      EXPECT_EQ(a.Gcd(m), g);

      Mpz inv;
      // mpz_invert returns zero when there is no inverse, which matches the 0 that ModInverse
      // gives.
      CMathBigInt expected = mpz_invert(inv, ga, gm) ? gmpref::From(inv) : N(0);
      EXPECT_EQ(a.ModInverse(m), expected) << bits << " k " << k;
    }
  }
}

}  // namespace
