/*
 * Defines the two stock generators and the draw functions. Every draw function goes through
 * math_RandGen, so switching that pointer redirects every later MATH_Rand, MATH_SeedRand and
 * MATH_RandUnit call.
 */
#include "Core/Random.h"

#include <cstdlib>

namespace TRV {

namespace {
// Constant-initialised, so usable from any static initialiser of the library.
constinit CMathRandGenCrt sStockCrt;
constinit CMathRandGenShift sStockShift;
}  // namespace

constinit IMathRandGen* math_RandGen = &sStockCrt;

// glibc's rand runs to 2^31 - 1; the low 15 bits keep the range callers expect.
uint32_t CMathRandGenCrt::Rand() { return uint32_t(std::rand()) & 0x7FFFu; }

void CMathRandGenCrt::Seed(uint32_t seed) { std::srand(seed); }

uint32_t CMathRandGenShift::Rand() {
  uint32_t reg = mRegister;
  uint32_t number = 0;
  for (int i = 0; i < 32; ++i) {
    // Example: a register of 2 has only bit 1 set, so the first step feeds in 1, which gives
    // 0x80000001 and an output bit of 1.
    uint32_t feedback = ((reg >> 31) ^ (reg >> 6) ^ (reg >> 5) ^ (reg >> 1)) & 1u;
    reg = (reg >> 1) | (feedback << 31);
    number = (number << 1) | (reg & 1u);
  }
  // Stored once, after all 32 steps, so each call advances the sequence by exactly 32 steps.
  mRegister = reg;
  return number;
}

IMathRandGen* MATH_GetStockRandGen(EMathStockRandGen which) {
  switch (which) {
    case MATH_STOCKRANDGEN_CRT: return &sStockCrt;
    case MATH_STOCKRANDGEN_SHIFT: return &sStockShift;
  }
  return nullptr;
}

IMathRandGen* MATH_GetRandGen() { return math_RandGen; }

void MATH_SetRandGen(IMathRandGen* gen) {
  if (gen) math_RandGen = gen;
}

uint32_t MATH_Rand() { return math_RandGen->Rand(); }

void MATH_SeedRand(uint32_t seed) { math_RandGen->Seed(seed); }

float MATH_RandUnit() {
  uint32_t number = math_RandGen->Rand();
  uint32_t max = math_RandGen->Max();
  if (max == 0) return 0.0f;
  return float(double(number & max) / double(max));
}

}  // namespace TRV
