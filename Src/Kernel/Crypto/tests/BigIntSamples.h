// Sample numbers for the Crypto tests and the benchmark.
#pragma once

#include <cstdint>
#include <random>

#include "Crypto/MathBigInt.h"

namespace TRV {

// A random number of exactly `bits` bits (1 to 2048, top bit set), negated on request.
inline CMathBigInt RandomBits(std::mt19937_64& rng, uint32_t bits, bool negative = false) {
  CMathBigInt n(0);
  for (uint32_t i = 0; i < (bits + 63) / 64; ++i) n.Limbs()[i] = rng();
  if (bits % 64) n.Limbs()[(bits - 1) / 64] &= (uint64_t(1) << (bits % 64)) - 1;
  n.Limbs()[(bits - 1) / 64] |= uint64_t(1) << ((bits - 1) % 64);
  if (negative) n.Negate();
  return n;
}

}  // namespace TRV
