// The 2048-bit integer: representation, comparison, shifts, addition, subtraction,
// negation and random filling.
#include "Crypto/MathBigInt.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Core/Random.h"
#include "GmpBridge.h"

using namespace TRV;
using gmpref::Mpz;

namespace {

// Sets all 256 bytes. Filled(0xFF) has the same bytes as CMathBigInt(-1) in the construction table
// below.
CMathBigInt Filled(uint8_t byte) {
  CMathBigInt n;
  for (uint32_t i = 0; i < 256; ++i) n.Bytes()[i] = byte;
  return n;
}

// Random operands of assorted lengths and signs, the same in every run.
std::vector<CMathBigInt> RandomOperands(uint64_t seed, int count) {
  // A fixed seed makes the operands the same on every run.
  std::mt19937_64 rng(seed);
  std::vector<CMathBigInt> out;
  for (int i = 0; i < count; ++i) {
    CMathBigInt n;
    // Only the low `bytes` bytes are written below, so the rest of the value comes from Clear.
    n.Clear();
    // The length ranges from 0 to 256 bytes, so zero and full-width operands both occur.
    uint32_t bytes = uint32_t(rng() % 257);
    for (uint32_t b = 0; b < bytes; ++b) n.Bytes()[b] = uint8_t(rng());
    if (rng() % 4 == 0) n.Negate();
    out.push_back(n);
  }
  return out;
}

// Bytes are stored low first. The 32-bit value is sign-extended through byte 255, so INT32_MIN
// gives 00 00 00 80 and then 0xFF fill.
TEST(MathBigIntTest, ConstructionSignExtends) {
  struct Row {
    int32_t v;
    uint8_t low[4];
    uint8_t fill;  // bytes 4 to 255
  } rows[] = {
      {0, {0, 0, 0, 0}, 0x00},
      {1, {1, 0, 0, 0}, 0x00},
      {0x7FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}, 0x00},
      {-1, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
      {-2, {0xFE, 0xFF, 0xFF, 0xFF}, 0xFF},
      {INT32_MIN, {0x00, 0x00, 0x00, 0x80}, 0xFF},
  };
  for (const Row& row : rows) {
    CMathBigInt n(row.v);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n.Bytes()[i], row.low[i]) << row.v << " byte " << i;
    for (int i = 4; i < 256; ++i) ASSERT_EQ(n.Bytes()[i], row.fill) << row.v << " byte " << i;
    EXPECT_EQ(n.IsNegative(), row.v < 0);
    EXPECT_EQ(n.IsNonZero(), row.v != 0);
  }
}

// Compare reads the 256 bytes as an unsigned 2048-bit number, so -1 (all ones) ranks above 1. The
// relational operators follow Compare.
TEST(MathBigIntTest, CompareIsUnsignedAndEqualityCoversAllBytes) {
  EXPECT_EQ(CMathBigInt(-1).Compare(CMathBigInt(1)), 1);
  EXPECT_EQ(CMathBigInt(1).Compare(CMathBigInt(-1)), -1);
  EXPECT_TRUE(CMathBigInt(1) < CMathBigInt(-1));
  EXPECT_TRUE(CMathBigInt(-1) >= CMathBigInt(-1));

  CMathBigInt a(0), b(0);
  a.Bytes()[0] = 2;
  b.Bytes()[0] = 1;
  EXPECT_EQ(a.Compare(b), 1);  // byte 0 decides when nothing else differs
  b.Bytes()[200] = 1;
  EXPECT_EQ(a.Compare(b), -1);  // a higher byte decides regardless of byte 0
  EXPECT_EQ(b.Compare(b), 0);

  CMathBigInt c(0), d(0);
  // Only the top byte differs here, so equality must look at byte 255.
  d.Bytes()[255] = 0x80;
  EXPECT_TRUE(c != d);
  d.Bytes()[255] = 0;
  EXPECT_TRUE(c == d);
}

// Arithmetic wraps modulo 2^2048. Negating the value with only the top bit set gives the same
// value back.
TEST(MathBigIntTest, AdditionSubtractionAndNegationWrap) {
  CMathBigInt allOnes = Filled(0xFF);
  EXPECT_EQ(CMathBigInt::Add(allOnes, CMathBigInt(1)), CMathBigInt(0));
  EXPECT_EQ(CMathBigInt::Subtract(CMathBigInt(0), CMathBigInt(1)), allOnes);
  EXPECT_EQ(CMathBigInt::Negate(CMathBigInt(0)), CMathBigInt(0));
  CMathBigInt minimum(0);
  minimum.Bytes()[255] = 0x80;
  EXPECT_EQ(CMathBigInt::Negate(minimum), minimum);
  // The member forms change the object and return it.
  CMathBigInt x(5);
  EXPECT_EQ(&x.Add(CMathBigInt(3)), &x);
  EXPECT_EQ(x, CMathBigInt(8));
  // The member forms chain: 5 + 3 = 8, then 8 - 10 = -2, and negation gives 2.
  x.Subtract(CMathBigInt(10)).Negate();
  EXPECT_EQ(x, CMathBigInt(2));
}

// Right shifts fill with zeros, not the sign: -1 shifted right by 2047 leaves 1. Any count of 2048
// or more, up to 0xFFFFFFFF, gives 0.
TEST(MathBigIntTest, ShiftTable) {
  CMathBigInt topBit(0);
  topBit.Bytes()[255] = 0x80;
  struct Row {
    bool left;
    uint32_t n;
    CMathBigInt in, out;
  } rows[] = {
      {true, 0, CMathBigInt(12345), CMathBigInt(12345)},
      {false, 0, CMathBigInt(-7), CMathBigInt(-7)},
      {true, 1, CMathBigInt(3), CMathBigInt(6)},
      {false, 1, CMathBigInt(7), CMathBigInt(3)},
      {true, 2047, CMathBigInt(1), topBit},
      {true, 2048, CMathBigInt(1), CMathBigInt(0)},
      {true, 0xFFFFFFFFu, CMathBigInt(-1), CMathBigInt(0)},
      {false, 2048, CMathBigInt(-1), CMathBigInt(0)},
      {false, 4096, CMathBigInt(-1), CMathBigInt(0)},
      {false, 2047, CMathBigInt(-1), CMathBigInt(1)},
      {false, 1, CMathBigInt(-1), CMathBigInt::Subtract(topBit, CMathBigInt(1))},  // 2^2047 - 1
  };
  for (const Row& row : rows) {
    CMathBigInt got = row.left ? CMathBigInt::ShiftLeft(row.in, row.n) : CMathBigInt::ShiftRight(row.in, row.n);
    EXPECT_EQ(got, row.out) << (row.left ? "left " : "right ") << row.n;
    CMathBigInt inPlace = row.in;
    if (row.left)
      inPlace.ShiftLeft(row.n);
    else
      inPlace.ShiftRight(row.n);
    EXPECT_EQ(inPlace, row.out);
  }
  EXPECT_TRUE(CMathBigInt::ShiftLeft(CMathBigInt(1), 2047).IsNegative());
}

// 1200 bits is exactly 150 bytes. The pattern i % 255 + 1 has no zero bytes, so any lost or
// misplaced byte shows, and a right shift keeps 256 - 150 = 106 bytes.
TEST(MathBigIntTest, ShiftBy1200MovesWholeBytes) {
  CMathBigInt n;
  for (uint32_t i = 0; i < 256; ++i) n.Bytes()[i] = uint8_t(i % 255 + 1);
  CMathBigInt right = CMathBigInt::ShiftRight(n, 1200), left = CMathBigInt::ShiftLeft(n, 1200);
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(right.Bytes()[i], i < 106 ? n.Bytes()[i + 150] : 0) << i;
    EXPECT_EQ(left.Bytes()[i], i < 150 ? 0 : n.Bytes()[i - 150]) << i;
  }
}

TEST(MathBigIntTest, ElementaryOperationsAgreeWithGmp) {
  auto ops = RandomOperands(52, 200);
  Mpz x, y, z, mod;
  mpz_setbit(mod, 2048);
  std::mt19937 rng(7);
  // Each operand is paired with the next, giving 199 pairs.
  for (size_t i = 0; i + 1 < ops.size(); ++i) {
    const CMathBigInt &a = ops[i], &b = ops[i + 1];
    // GMP gets the bytes as unsigned values, so its comparison and floor shift match the unsigned
    // Compare and the zero-filling ShiftRight.
    gmpref::Unsigned(x, a);
    gmpref::Unsigned(y, b);
    int cmp = mpz_cmp(x, y);
    EXPECT_EQ(a.Compare(b), (cmp > 0) - (cmp < 0));
    mpz_add(z, x, y);
    EXPECT_EQ(CMathBigInt::Add(a, b), gmpref::From(z));
    mpz_sub(z, x, y);
    EXPECT_EQ(CMathBigInt::Subtract(a, b), gmpref::From(z));
    mpz_neg(z, x);
    EXPECT_EQ(CMathBigInt::Negate(a), gmpref::From(z));
    // Counts up to 2099 include shifts past the full 2048-bit width.
    uint32_t n = rng() % 2100;
    mpz_mul_2exp(z, x, n);
    EXPECT_EQ(CMathBigInt::ShiftLeft(a, n), gmpref::From(z)) << n;
    mpz_fdiv_q_2exp(z, x, n);
    EXPECT_EQ(CMathBigInt::ShiftRight(a, n), gmpref::From(z)) << n;
  }
}

// Restores the current generator and stock generator 1 after a test.
class RandomizeTest : public ::testing::Test {
 protected:
  void SetUp() override { mSaved = MATH_GetRandGen(); }
  // Reseeding stock generator 1 to its default keeps the draws made by this test from reaching
  // later tests.
  void TearDown() override {
    MATH_SetRandGen(mSaved);
    Stock()->Seed(CMathRandGenShift::DefaultRegister);
  }
  static IMathRandGen* Stock() { return MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT); }
  IMathRandGen* mSaved = nullptr;
};

// Randomize must take its words from stock generator 1 whichever generator is current, and must
// leave the current one unchanged. Odd seeds make stock generator 1 current, and even seeds use
// the CRT generator.
TEST_F(RandomizeTest, DrawsSixtyFourWordsFromStockGenerator1) {
  int signBitsCleared = 0;
  for (uint32_t seed = 0x12345678u; seed < 0x12345678u + 8; ++seed) {
    IMathRandGen* current = seed % 2 ? Stock() : MATH_GetStockRandGen(MATH_STOCKRANDGEN_CRT);
    Stock()->Seed(seed);
    std::vector<uint32_t> expected;
    // The 65th value shows afterwards that Randomize drew exactly 64 words.
    for (int i = 0; i < 65; ++i) expected.push_back(Stock()->Rand());
    signBitsCleared += expected[63] >> 31;
    // The top bit of word 63 is bit 2047, which Randomize clears so that the result is never
    // negative.
    expected[63] &= 0x7FFFFFFFu;

    Stock()->Seed(seed);
    MATH_SetRandGen(current);
    CMathBigInt n;
    EXPECT_EQ(&n.Randomize(), &n);
    EXPECT_EQ(MATH_GetRandGen(), current);
    EXPECT_FALSE(n.IsNegative());
    for (int k = 0; k < 64; ++k) {
      // Each draw lands in four bytes, low byte first.
      uint32_t word = uint32_t(n.Bytes()[4 * k]) | uint32_t(n.Bytes()[4 * k + 1]) << 8 |
                      uint32_t(n.Bytes()[4 * k + 2]) << 16 | uint32_t(n.Bytes()[4 * k + 3]) << 24;
      EXPECT_EQ(word, expected[k]) << k;
    }
    // Exactly 64 draws: the next number is the 65th of the sequence.
    EXPECT_EQ(Stock()->Rand(), expected[64]);
  }
  EXPECT_GT(signBitsCleared, 0);  // some seed drew a set top bit that had to be cleared
}

}  // namespace
