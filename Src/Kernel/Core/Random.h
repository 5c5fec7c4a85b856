// Random numbers of the kernel: a replaceable generator behind one process-wide
// pointer, and two stock generators, one over the C runtime's rand/srand and one
// 32-bit shift register of the library's own.
//
// Nothing here takes a lock: the current generator and the shift register are plain
// process-wide state, for the application's thread.
#pragma once

#include <cstdint>

namespace TRV {

// A source of random numbers. The slot order (Rand, Seed, Max) is part of the
// interface; there is no virtual destructor, generators are never deleted through it.
class IMathRandGen {
 public:
  // The next number, 0 to Max().
  virtual uint32_t Rand() = 0;
  // Restarts the sequence from `seed`.
  virtual void Seed(uint32_t seed) = 0;
  // The largest number Rand can return.
  virtual uint32_t Max() = 0;

 protected:
  constexpr IMathRandGen() = default;
  ~IMathRandGen() = default;
};

enum EMathStockRandGen : int32_t {
  MATH_STOCKRANDGEN_CRT = 0,    // CMathRandGenCrt
  MATH_STOCKRANDGEN_SHIFT = 1,  // CMathRandGenShift
};

// Stock generator 0: the C runtime's rand and srand, whose state it shares with
// every other user of them. Numbers run from 0 to 32767 on every platform.
class CMathRandGenCrt : public IMathRandGen {
 public:
  constexpr CMathRandGenCrt() = default;
  uint32_t Rand() override;
  void Seed(uint32_t seed) override;
  uint32_t Max() override { return 0x7FFF; }
};

// Stock generator 1: a 32-bit shift register stepped one bit at a time. A step
// shifts the register right by one with bit31 ^ bit6 ^ bit5 ^ bit1 entering at bit
// 31, and yields the new bit 0; Rand is 32 steps, the first step's bit the most
// significant. A seed is taken as the register, bit for bit; a register whose bits
// 1 to 31 are all zero gives zeros for ever.
class CMathRandGenShift : public IMathRandGen {
 public:
  // The register every process starts with.
  static constexpr uint32_t DefaultRegister = 0x5EED1E57u;

  constexpr CMathRandGenShift() = default;
  uint32_t Rand() override;
  void Seed(uint32_t seed) override { mRegister = seed; }
  uint32_t Max() override { return 0xFFFFFFFFu; }
  // The register as it stands: the whole state of the sequence, so a search that
  // sees it repeat knows that it is running in a cycle.
  uint32_t GetRegister() const { return mRegister; }

 private:
  uint32_t mRegister = DefaultRegister;
};

// The current generator, stock generator 0 at load. Never write null into it: the
// draw functions do not check.
extern IMathRandGen* math_RandGen;

// Stock generator 0 or 1, the same object on every call; null for any other value.
IMathRandGen* MATH_GetStockRandGen(EMathStockRandGen which);
// The current generator.
IMathRandGen* MATH_GetRandGen();
// Makes `gen` (not owned) current; null is ignored and the current one stays.
void MATH_SetRandGen(IMathRandGen* gen);
// Rand() of the current generator.
uint32_t MATH_Rand();
// Seed(seed) of the current generator.
void MATH_SeedRand(uint32_t seed);
// A number in [0, 1] from one draw of the current generator:
// (Rand() & Max()) / Max(), both as unsigned 32-bit. 0 when Max() is 0.
float MATH_RandUnit();

// For the length of a block, stock generator 1 is current; the generator that was
// current before is put back at the end (when it was null, stock generator 1 stays).
class CMathStockRandSwitch {
 public:
  CMathStockRandSwitch() : mSaved(MATH_GetRandGen()) { MATH_SetRandGen(MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT)); }
  ~CMathStockRandSwitch() { MATH_SetRandGen(mSaved); }
  CMathStockRandSwitch(const CMathStockRandSwitch&) = delete;
  CMathStockRandSwitch& operator=(const CMathStockRandSwitch&) = delete;

 private:
  IMathRandGen* mSaved;  // the generator to put back
};

}  // namespace TRV
