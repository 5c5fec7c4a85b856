#include "Core/Random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace TRV;

namespace {

// Puts the current generator and stock generator 1's register back after a test.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { mSaved = MATH_GetRandGen(); }
  void TearDown() override {
    MATH_SetRandGen(mSaved);
    MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT)->Seed(CMathRandGenShift::DefaultRegister);
  }
  IMathRandGen* mSaved = nullptr;
};

std::vector<uint32_t> Draw(IMathRandGen* gen, int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(gen->Rand());
  return out;
}

// A generator that hands out the numbers it is given.
class ScriptedGen : public IMathRandGen {
 public:
  ScriptedGen(uint32_t number, uint32_t max) : mNumber(number), mMax(max) {}
  uint32_t Rand() override { return mNumber; }
  void Seed(uint32_t seed) override { mNumber = seed; }
  uint32_t Max() override { return mMax; }

 private:
  uint32_t mNumber, mMax;
};

}  // namespace

TEST_F(RandomTest, StockGeneratorsAreFixedObjects) {
  IMathRandGen* crt = MATH_GetStockRandGen(MATH_STOCKRANDGEN_CRT);
  IMathRandGen* shift = MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT);
  ASSERT_NE(crt, nullptr);
  ASSERT_NE(shift, nullptr);
  EXPECT_NE(crt, shift);
  EXPECT_EQ(MATH_GetStockRandGen(MATH_STOCKRANDGEN_CRT), crt);
  EXPECT_EQ(MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT), shift);
  EXPECT_EQ(MATH_GetStockRandGen(EMathStockRandGen(2)), nullptr);
  EXPECT_EQ(MATH_GetStockRandGen(EMathStockRandGen(-1)), nullptr);
  EXPECT_EQ(crt->Max(), 0x7FFFu);
  EXPECT_EQ(shift->Max(), 0xFFFFFFFFu);
}

TEST_F(RandomTest, CurrentGeneratorStartsAsTheRuntimeOneAndRefusesNull) {
  // No test in this program leaves another generator current.
  EXPECT_EQ(MATH_GetRandGen(), MATH_GetStockRandGen(MATH_STOCKRANDGEN_CRT));
  EXPECT_EQ(math_RandGen->Max(), 32767u);
  MATH_SetRandGen(nullptr);
  EXPECT_EQ(MATH_GetRandGen(), MATH_GetStockRandGen(MATH_STOCKRANDGEN_CRT));
  ScriptedGen mine(5, 9);
  MATH_SetRandGen(&mine);
  EXPECT_EQ(math_RandGen, &mine);
  EXPECT_EQ(MATH_Rand(), 5u);
  MATH_SeedRand(7);
  EXPECT_EQ(MATH_Rand(), 7u);
}

TEST_F(RandomTest, RuntimeGeneratorSharesRandStateAndKeeps15Bits) {
  std::srand(1234);
  std::vector<uint32_t> expected;
  for (int i = 0; i < 200; ++i) expected.push_back(uint32_t(std::rand()) & 0x7FFF);
  MATH_SeedRand(1234);
  bool anyHighBitsInRand = false;
  for (int i = 0; i < 200; ++i) {
    uint32_t n = MATH_Rand();
    ASSERT_LE(n, 32767u);
    ASSERT_EQ(n, expected[i]) << i;
  }
  std::srand(99);
  for (int i = 0; i < 50; ++i) anyHighBitsInRand |= std::rand() > 32767;
  EXPECT_TRUE(anyHighBitsInRand) << "the runtime's own range is wider, or the mask proves nothing";
}

TEST_F(RandomTest, ShiftRegisterSequence) {
  IMathRandGen* shift = MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT);
  // Register 2: the first step feeds bit 1 back in at the top and yields it (the
  // most significant bit of the number); bit 31 then refills the top until the ones
  // reach bits 6 and 5, and the 32nd step yields 1 again.
  shift->Seed(2);
  EXPECT_EQ(shift->Rand(), 0x80000001u);
  // Bit 0 never takes part in the feedback: registers 2 and 3 give one sequence.
  shift->Seed(2);
  std::vector<uint32_t> a = Draw(shift, 20);
  shift->Seed(3);
  EXPECT_EQ(Draw(shift, 20), a);
  // The sequence is not stuck: twenty draws from 2 are not all alike.
  EXPECT_NE(a[1], a[2]);
}

TEST_F(RandomTest, ShiftRegisterWithoutHighBitsGivesZerosForEver) {
  IMathRandGen* shift = MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT);
  for (uint32_t seed : {0u, 1u}) {
    shift->Seed(seed);
    for (uint32_t n : Draw(shift, 10)) EXPECT_EQ(n, 0u) << "seed " << seed;
  }
}

TEST_F(RandomTest, SameSeedSameSequence) {
  IMathRandGen* shift = MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT);
  shift->Seed(0xDEADBEEF);
  std::vector<uint32_t> first = Draw(shift, 64);
  shift->Seed(0xDEADBEEF);
  EXPECT_EQ(Draw(shift, 64), first);
  shift->Seed(CMathRandGenShift::DefaultRegister);
  EXPECT_NE(Draw(shift, 64), first);
}

TEST_F(RandomTest, TemporarySwitchRestoresThePreviousGenerator) {
  IMathRandGen* shift = MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT);
  shift->Seed(0x12345678);
  std::vector<uint32_t> reference = Draw(shift, 6);
  shift->Seed(0x12345678);

  ScriptedGen mine(1, 1);
  MATH_SetRandGen(&mine);
  std::vector<uint32_t> drawn;
  {
    CMathStockRandSwitch useShift;
    EXPECT_EQ(MATH_GetRandGen(), shift);
    drawn.push_back(MATH_Rand());
    drawn.push_back(MATH_Rand());
  }
  EXPECT_EQ(MATH_GetRandGen(), &mine);
  {
    CMathStockRandSwitch useShift;
    for (int i = 0; i < 4; ++i) drawn.push_back(MATH_Rand());
  }
  EXPECT_EQ(MATH_GetRandGen(), &mine);
  EXPECT_EQ(drawn, reference) << "the second switch continues where the first left off";
}

TEST_F(RandomTest, RandUnitMasksAndDivides) {
  struct Case { uint32_t number, max; float expected; } cases[] = {
      {0, 0x7FFF, 0.0f},
      {0x7FFF, 0x7FFF, 1.0f},
      {0xFFFF, 0x7FFF, 1.0f},           // the mask keeps a wider number in range
      {0x4000, 0x7FFF, 16384.0f / 32767.0f},
      {0xFFFFFFFF, 0xFFFFFFFF, 1.0f},   // unsigned: not -1
      {0x80000000, 0xFFFFFFFF, 0.5f},
      {12, 0, 0.0f},
  };
  for (const Case& c : cases) {
    ScriptedGen gen(c.number, c.max);
    MATH_SetRandGen(&gen);
    EXPECT_FLOAT_EQ(MATH_RandUnit(), c.expected) << c.number << " / " << c.max;
  }
}
