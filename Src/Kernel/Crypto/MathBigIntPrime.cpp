// Primality of CMathBigInt: one strong-probable-prime round, the full prime test with
// trial division, and the random prime search.
#include <array>

#include "Core/Log.h"
#include "Core/Random.h"
#include "Crypto/LimbMath.h"
#include "Crypto/MathBigInt.h"

namespace TRV {

namespace {

constexpr uint32_t LastTrialDivisor = 1999;
constexpr uint32_t Rounds = 5;

// The odd primes from 3 to 1999. Trial division by every integer from 3 gives the
// same answers: a composite divisor divides only after one of its prime factors did.
constexpr uint32_t OddPrimeCount = 302;
constexpr std::array<uint16_t, OddPrimeCount> MakeOddPrimes() {
  std::array<uint16_t, OddPrimeCount> primes{};
  uint32_t count = 0;
  for (uint32_t n = 3; n <= LastTrialDivisor; n += 2) {
    bool prime = true;
    for (uint32_t d = 3; d * d <= n; d += 2)
      if (n % d == 0) prime = false;
    if (prime) primes[count++] = uint16_t(n);
  }
  return primes;
}
constexpr auto OddPrimes = MakeOddPrimes();
static_assert(OddPrimes[OddPrimeCount - 1] == 1999);

// The primes in runs whose product fits in 64 bits: one pass over the limbs per run
// gives the remainder by the product, from which each prime's remainder follows.
struct PrimeRun {
  uint64_t product;
  uint16_t first, count;  // indexes into OddPrimes
};
constexpr uint32_t MaxRuns = OddPrimeCount;
struct PrimeRuns {
  std::array<PrimeRun, MaxRuns> runs{};
  uint32_t count = 0;
};
constexpr PrimeRuns MakePrimeRuns() {
  PrimeRuns out;
  uint32_t i = 0;
  while (i < OddPrimeCount) {
    PrimeRun run{1, uint16_t(i), 0};
    while (i < OddPrimeCount && run.product <= ~uint64_t(0) / OddPrimes[i]) {
      run.product *= OddPrimes[i++];
      ++run.count;
    }
    out.runs[out.count++] = run;
  }
  return out;
}
constexpr PrimeRuns TrialRuns = MakePrimeRuns();

// The smallest odd prime up to 1999 that divides |n|, or 0 when none does.
uint32_t SmallestTrialDivisor(const CMathBigInt& n) {
  uint64_t mag[CMathBigInt::LimbCount];
  if (n.IsNegative())
    limb::Negate(mag, n.Limbs(), CMathBigInt::LimbCount);
  else
    limb::Copy(mag, n.Limbs(), CMathBigInt::LimbCount);
  const uint32_t nl = limb::Significant(mag, CMathBigInt::LimbCount);
  for (uint32_t k = 0; k < TrialRuns.count; ++k) {
    const PrimeRun& run = TrialRuns.runs[k];
    uint64_t rem = 0;
    for (uint32_t i = nl; i-- > 0;) limb::Div2By1(rem, mag[i], run.product, &rem);
    for (uint32_t j = 0; j < run.count; ++j) {
      uint32_t p = OddPrimes[run.first + j];
      if (rem % p == 0) return p;
    }
  }
  return 0;
}

}  // namespace

bool CMathBigInt::IsProbablePrime() const {
  const CMathBigInt one(1);
  if ((Bytes()[0] & 1) == 0 || *this == one) return false;

  CMathBigInt a;
  {
    CMathStockRandSwitch stock;
    do {
      a = CMathBigInt(int32_t(MATH_Rand() & 0xFF));
    } while (a >= *this);
  }
  // Base 0 would reject every prime; 2 is below every odd n of 3 or more.
  if (!a.IsNonZero()) a = CMathBigInt(2);

  CMathBigInt nMinus1 = *this;
  nMinus1.Bytes()[0] &= 0xFE;
  CMathBigInt d = nMinus1;
  uint32_t s = 0;
  do {
    d.ShiftRight(1);
    ++s;
  } while ((d.Bytes()[0] & 1) == 0);

  CMathBigInt x = a.PowMod(d, *this);
  if (x == one || x == nMinus1) return true;
  const CMathBigInt two(2);
  for (uint32_t j = 0; j + 1 < s; ++j) {
    if (j > 0 && x == one) return false;
    if (x == nMinus1) return true;
    x = x.PowMod(two, *this);
  }
  return x == nMinus1;
}

bool CMathBigInt::IsPrime() const {
  if (*this == CMathBigInt(2)) return true;
  if ((Bytes()[0] & 1) == 0 || *this == CMathBigInt(1)) return false;
  if (uint32_t p = SmallestTrialDivisor(*this)) return *this == CMathBigInt(int32_t(p));
  for (uint32_t i = 0; i < Rounds; ++i)
    if (!IsProbablePrime()) return false;
  return true;
}

bool CMathBigInt::GeneratePrime(uint32_t length) {
  Clear();
  if (length < 2 || length > 127) return false;
  const auto* stock = static_cast<const CMathRandGenShift*>(MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT));

  // Brent's cycle check on the register at each candidate's start: the register fixes
  // every later candidate and base, so a repeat means the search would never end.
  uint32_t tortoise = stock->GetRegister();
  uint64_t power = 1, steps = 0, candidates = 0;
  for (;;) {
    Randomize();
    uint8_t* bytes = Bytes();
    for (uint32_t i = length; i < ByteCount; ++i) bytes[i] = 0;
    bytes[length - 1] |= 0x40;
    bytes[0] |= 0x01;
    if (IsPrime()) return true;

    ++candidates;
    const uint32_t hare = stock->GetRegister();
    if (hare == tortoise) {
      LOG_Warnf("Prime search: the random sequence repeats after %llu candidates without a prime; search stopped",
                static_cast<unsigned long long>(candidates));
      Clear();
      return false;
    }
    if (++steps == power) {
      tortoise = hare;
      power *= 2;
      steps = 0;
    }
  }
}

}  // namespace TRV
