// The primality round, the prime test and the random prime search.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "Core/Random.h"
#include "Core/tests/LogCapture.h"
#include "Crypto/MathBigInt.h"
#include "GmpBridge.h"

using namespace TRV;
using gmpref::Mpz;

namespace {

CMathBigInt N(int32_t v) { return CMathBigInt(v); }

CMathRandGenShift* Stock() {
  return static_cast<CMathRandGenShift*>(MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT));
}

// A seed whose first draw has `base` in its low byte.
uint32_t SeedForBase(uint32_t base) {
  // The first draw's low byte comes from the seed's top bits: spread the seeds.
  for (uint32_t i = 1;; ++i) {
    const uint32_t seed = i * 0x9E3779B9u;
    CMathRandGenShift gen;
    gen.Seed(seed);
    if ((gen.Rand() & 0xFF) == base) return seed;
  }
}

// Puts the current generator and stock generator 1 back after each test.
class PrimeTest : public ::testing::Test {
 protected:
  void SetUp() override { mSaved = MATH_GetRandGen(); }
  void TearDown() override {
    MATH_SetRandGen(mSaved);
    Stock()->Seed(CMathRandGenShift::DefaultRegister);
  }
  IMathRandGen* mSaved = nullptr;
};

TEST_F(PrimeTest, RoundWithAChosenBase) {
  struct Row {
    int32_t n;
    uint32_t base;
    bool expected;
  } rows[] = {
      {3, 1, true},    {3, 2, true},    {3, 0, true},  // base 0 is taken as 2
      {9, 1, true},    {9, 8, true},    {9, 2, false}, {9, 4, false},   {221, 174, true},
      {221, 137, false}, {561, 2, false}, {257, 0, true}, {257, 255, true}, {1001, 1, true},
      {2047, 2, true},  // 23 x 89, a strong liar for base 2
      {2047, 3, false},
  };
  for (const Row& row : rows) {
    Stock()->Seed(SeedForBase(row.base));
    EXPECT_EQ(N(row.n).IsProbablePrime(), row.expected) << row.n << " base " << row.base;
  }
}

TEST_F(PrimeTest, RoundDrawsOnlyForOddCandidatesAboveOne) {
  IMathRandGen* crt = MATH_GetStockRandGen(MATH_STOCKRANDGEN_CRT);
  MATH_SetRandGen(crt);
  for (int32_t n : {0, 2, 4, 100, 1}) {
    Stock()->Seed(777);
    EXPECT_FALSE(N(n).IsProbablePrime()) << n;
    EXPECT_EQ(Stock()->GetRegister(), 777u) << n;
  }
  // Above 255 the first base is always below n: one draw.
  CMathRandGenShift replay;
  replay.Seed(777);
  replay.Rand();
  Stock()->Seed(777);
  N(1009).IsProbablePrime();
  EXPECT_EQ(Stock()->GetRegister(), replay.GetRegister());
  EXPECT_EQ(MATH_GetRandGen(), crt);
  // For 3, bases are drawn until one is below 3.
  replay.Seed(777);
  while ((replay.Rand() & 0xFF) >= 3) {
  }
  Stock()->Seed(777);
  N(3).IsProbablePrime();
  EXPECT_EQ(Stock()->GetRegister(), replay.GetRegister());
}

TEST_F(PrimeTest, PrimeTestTable) {
  struct Row {
    int32_t n;
    bool expected;
    uint32_t draws;
  } rows[] = {
      {0, false, 0},    {1, false, 0},    {2, true, 0},     {4, false, 0},     {3, true, 0},
      {5, true, 0},     {9, false, 0},    {1997, true, 0},  {1999, true, 0},   {2001, false, 0},
      {-3, false, 0},   {1999 * 1999, false, 0}, {2003, true, 5}, {2003 * 2011, false, 1},
  };
  const uint32_t seed = SeedForBase(3);  // the first round's base: 3, no liar for 2003 x 2011
  for (const Row& row : rows) {
    Stock()->Seed(seed);
    CMathRandGenShift replay;
    replay.Seed(seed);
    for (uint32_t i = 0; i < row.draws; ++i) replay.Rand();
    EXPECT_EQ(N(row.n).IsPrime(), row.expected) << row.n;
    EXPECT_EQ(Stock()->GetRegister(), replay.GetRegister()) << row.n << " draws";
  }
}

TEST_F(PrimeTest, PrimeTestAgreesWithGmp) {
  std::mt19937_64 rng(54);
  Mpz v;
  int primes = 0;
  for (uint32_t bytes : {33u, 62u}) {
    for (int k = 0; k < 60; ++k) {
      CMathBigInt n(0);
      for (uint32_t i = 0; i < bytes; ++i) n.Bytes()[i] = uint8_t(rng());
      n.Bytes()[0] |= 1;
      gmpref::Unsigned(v, n);
      if (k % 3 == 0) {  // every third a prime, to see both answers
        mpz_nextprime(v, v);
        n = gmpref::From(v);
      }
      bool gmpPrime = mpz_probab_prime_p(v, 30) != 0;
      primes += gmpPrime;
      EXPECT_EQ(n.IsPrime(), gmpPrime) << bytes << " k " << k;
    }
  }
  EXPECT_GE(primes, 40);
}

// Replays the search with a copy of the generator and GMP: 64 draws per candidate,
// one more per round begun (a composite that passes trial division fails its first
// round), five for the prime.
CMathBigInt ReplaySearch(uint32_t seed, uint32_t length, CMathRandGenShift& gen) {
  gen.Seed(seed);
  Mpz v;
  for (;;) {
    CMathBigInt n(0);
    for (uint32_t k = 0; k < 64; ++k) {
      uint32_t w = gen.Rand();
      for (uint32_t b = 0; b < 4; ++b) n.Bytes()[4 * k + b] = uint8_t(w >> (8 * b));
    }
    for (uint32_t i = length; i < 256; ++i) n.Bytes()[i] = 0;
    n.Bytes()[length - 1] |= 0x40;
    n.Bytes()[0] |= 1;
    gmpref::Unsigned(v, n);
    bool smallFactor = false;
    for (unsigned long p = 3; p < 2000 && !smallFactor; p += 2) smallFactor = mpz_divisible_ui_p(v, p);
    if (smallFactor) continue;
    if (mpz_probab_prime_p(v, 30)) {
      for (int r = 0; r < 5; ++r) gen.Rand();
      return n;
    }
    gen.Rand();
  }
}

TEST_F(PrimeTest, SearchShapesAndDraws) {
  for (uint32_t length : {2u, 33u, 62u}) {
    const uint32_t seed = 0x2468ACE0u + length;
    CMathRandGenShift replay;
    CMathBigInt expected = ReplaySearch(seed, length, replay);

    Stock()->Seed(seed);
    IMathRandGen* crt = MATH_GetStockRandGen(MATH_STOCKRANDGEN_CRT);
    MATH_SetRandGen(crt);
    CMathBigInt p(-1);  // the former contents play no part
    ASSERT_TRUE(p.GeneratePrime(length)) << length;
    EXPECT_EQ(p, expected) << length;
    EXPECT_EQ(Stock()->GetRegister(), replay.GetRegister()) << length;
    EXPECT_EQ(MATH_GetRandGen(), crt);

    EXPECT_GE(p.Bytes()[length - 1], 0x40);
    EXPECT_EQ(p.Bytes()[0] & 1, 1);
    for (uint32_t i = length; i < 256; ++i) ASSERT_EQ(p.Bytes()[i], 0) << length;
    Mpz v;
    gmpref::Unsigned(v, p);
    EXPECT_TRUE(mpz_probab_prime_p(v, 30));
    for (unsigned long d = 2; d < 2000; ++d) ASSERT_FALSE(mpz_divisible_ui_p(v, d)) << d;

    // The same seed with stock generator 1 itself current gives the same prime.
    Stock()->Seed(seed);
    MATH_SetRandGen(Stock());
    CMathBigInt again(12345);
    ASSERT_TRUE(again.GeneratePrime(length));
    EXPECT_EQ(again, p);
    EXPECT_EQ(Stock()->GetRegister(), replay.GetRegister());
    EXPECT_EQ(MATH_GetRandGen(), Stock());
  }
}

TEST_F(PrimeTest, SearchRefusesLengthsOutside2To127) {
  for (uint32_t length : {0u, 1u, 128u, 300u}) {
    Stock()->Seed(99);
    CMathBigInt p(77);
    EXPECT_FALSE(p.GeneratePrime(length)) << length;
    EXPECT_EQ(p, N(0));
    EXPECT_EQ(Stock()->GetRegister(), 99u);
  }
}

TEST_F(PrimeTest, SearchStopsOnARepeatingSequence) {
  for (uint32_t seed : {0u, 1u, 0x9AF135E2u}) {
    auto start = std::chrono::steady_clock::now();
    Stock()->Seed(seed);
    CMathBigInt p(77);
    LogCapture log;
    EXPECT_FALSE(p.GeneratePrime(33)) << std::hex << seed;
    EXPECT_EQ(p, N(0));
    EXPECT_NE(log.Text().find("random sequence repeats"), std::string::npos) << log.Text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

}  // namespace
