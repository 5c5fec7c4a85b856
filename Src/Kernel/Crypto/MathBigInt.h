// CMathBigInt: the one number type of the RSA code, a signed two's complement
// integer of exactly 2048 bits held as 256 bytes, least significant byte first, with
// no length field and no heap storage.
//
// The arithmetic works on the same bytes seen as 32 little-endian 64-bit limbs; the
// results are those of the byte-at-a-time definitions below. No operation allocates;
// the arithmetic has a defined result for every operand and reports no error (only
// the prime search answers false). Comparisons and the right shift read the
// bytes as an unsigned number; construction from a negative integer, negation, the
// product and the division read them as signed.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace TRV {

class CMathBigInt {
 public:
  static constexpr uint32_t ByteCount = 256;  // bytes of every number
  static constexpr uint32_t LimbCount = 32;   // 64-bit limbs of every number

  // Contents unset.
  CMathBigInt() = default;
  // The value v, sign-extended to 2048 bits.
  explicit CMathBigInt(int32_t v);

  // The 256 bytes, least significant first.
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(mLimbs); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(mLimbs); }
  // The 32 limbs, least significant first.
  uint64_t* Limbs() { return mLimbs; }
  const uint64_t* Limbs() const { return mLimbs; }

  // Copies the 256 bytes of `other`; returns this number.
  CMathBigInt& Assign(const CMathBigInt& other);
  // All bytes 0; returns this number.
  CMathBigInt& Clear();
  // True when any byte is not 0.
  bool IsNonZero() const;
  // Bit 7 of byte 255.
  bool IsNegative() const { return (mLimbs[LimbCount - 1] >> 63) != 0; }

  // -1, 0 or 1: the two numbers compared as unsigned 2048-bit numbers, so a negative
  // number ranks above every non-negative one.
  int Compare(const CMathBigInt& other) const;
  friend bool operator<(const CMathBigInt& a, const CMathBigInt& b) { return a.Compare(b) < 0; }
  friend bool operator>=(const CMathBigInt& a, const CMathBigInt& b) { return a.Compare(b) >= 0; }
  // Equality of all 256 bytes.
  friend bool operator==(const CMathBigInt& a, const CMathBigInt& b);
  friend bool operator!=(const CMathBigInt& a, const CMathBigInt& b) { return !(a == b); }

  // `a` shifted left by n bits; bits past bit 2047 are lost, so n >= 2048 gives 0.
  static CMathBigInt ShiftLeft(const CMathBigInt& a, uint32_t n);
  CMathBigInt& ShiftLeft(uint32_t n);
  // `a` shifted right by n bits, logically: zeros enter at the top, the sign is not
  // kept; n >= 2048 gives 0.
  static CMathBigInt ShiftRight(const CMathBigInt& a, uint32_t n);
  CMathBigInt& ShiftRight(uint32_t n);

  // a + b modulo 2^2048.
  static CMathBigInt Add(const CMathBigInt& a, const CMathBigInt& b);
  CMathBigInt& Add(const CMathBigInt& b);
  // a - b modulo 2^2048.
  static CMathBigInt Subtract(const CMathBigInt& a, const CMathBigInt& b);
  CMathBigInt& Subtract(const CMathBigInt& b);
  // 0 - a modulo 2^2048: Negate(0) is 0 and Negate(-2^2047) is -2^2047.
  static CMathBigInt Negate(const CMathBigInt& a);
  CMathBigInt& Negate();

  // Fills the number from stock generator 1: its 64 32-bit words, least significant
  // first, are 64 successive draws; then bit 7 of byte 255 is cleared, so the result
  // is in [0, 2^2047). Stock generator 1 is current only for the draws; the generator
  // current before is current again afterwards. Returns this number.
  CMathBigInt& Randomize();

  // The signed product (|a| mod 2^1024) x (|b| mod 2^1024), negated when the signs
  // differ. It always fits in 2048 bits, but a product of 2^2047 or more reads as
  // negative.
  static CMathBigInt Multiply(const CMathBigInt& a, const CMathBigInt& b);

  // Truncated division of this number (the dividend a) by b: quotient |a| div |b|
  // with the sign of a x b, remainder |a| mod |b| with the sign of a, each negated
  // modulo 2^2048 where a sign asks for it. The magnitudes are the operands' negations
  // read as unsigned 2048-bit numbers (|-2^2047| is 2^2047), so the result is exact for
  // every non-zero divisor. A zero divisor gives quotient 0 and remainder a.
  // `quotient` and `remainder` may be any numbers, the operands included.
  void DivMod(const CMathBigInt& b, CMathBigInt& quotient, CMathBigInt& remainder) const;
  // The quotient of a.DivMod(b).
  static CMathBigInt Divide(const CMathBigInt& a, const CMathBigInt& b);
  // The remainder of a.DivMod(b).
  static CMathBigInt Remainder(const CMathBigInt& a, const CMathBigInt& b);

  // This number (the base) to the power `exponent` modulo `modulus`. The magnitude
  // is |b'|^exponent mod |modulus| with b' = |base| mod 2^1024 (the product's rule);
  // the result is negative only for a negative base, an odd exponent and a non-zero
  // magnitude. The exponent is read as an unsigned 2048-bit number; exponent 0 gives
  // 1, or 0 when |modulus| is 1. A modulus of 0, or of 2^1024 or more in magnitude,
  // gives 0. Not constant-time: the running time depends on the exponent's bits and
  // on the modulus' parity.
  CMathBigInt PowMod(const CMathBigInt& exponent, const CMathBigInt& modulus) const;
  // The non-negative residue: for a non-negative number, the remainder by `modulus`;
  // for a negative one a, modulus - 1 - ((-a - 1) mod |modulus|) computed in that
  // order (so -m gives 0 and -1 gives m - 1 for a positive m). A modulus of 0 gives
  // this number back.
  CMathBigInt Mod(const CMathBigInt& modulus) const;

  // Euclid's algorithm with truncated remainders: the operand that ranks higher
  // unsigned is divided by the other until the remainder is 0; the result is the last
  // divisor, with the sign that the remainders leave on it. Gcd(a, 0) is a.
  CMathBigInt Gcd(const CMathBigInt& b) const;
  // As Gcd, and also the coefficients cx, cy with this x cx + b x cy = result,
  // written through `x` and `y` where those are not null.
  CMathBigInt ExtGcd(const CMathBigInt& b, CMathBigInt* x, CMathBigInt* y) const;
  // The inverse of this number modulo m: Mod(m) of its ExtGcd coefficient when the
  // greatest common divisor is exactly 1, else 0 (no inverse, or a zero operand).
  CMathBigInt ModInverse(const CMathBigInt& m) const;

  // One strong-probable-prime round on this number n with a base drawn from stock
  // generator 1: (draw & 0xFF), drawn again while it does not rank below n; a base of
  // 0 is taken as 2. Stock generator 1 is current only for the draws. False for even
  // numbers and for 1 without drawing; false when the base proves n composite.
  bool IsProbablePrime() const;
  // True for 2; false for other even numbers and for 1; for odd n, trial division by
  // the primes 3 to 1999 (a candidate equal to its divisor is prime), then five
  // rounds of IsProbablePrime. Draws only in the rounds: none for a candidate that
  // trial division decides, one per round begun above 1999.
  bool IsPrime() const;
  // Fills this number with a prime of `length` bytes (2 to 127) from stock generator
  // 1: each candidate is 64 fresh draws (Randomize), bytes from `length` up cleared,
  // bit 6 of byte length - 1 and bit 0 set, kept when IsPrime passes. The same state
  // of stock generator 1 gives the same prime; the current generator is restored.
  // Returns false with the number 0 for a length outside 2 to 127, and when the
  // generator's sequence runs in a cycle before reaching a prime (stuck seeds such as
  // 0 or 1): the search would never end, so it stops with a warning in the log. Not a
  // source of key material: the sequence is seeded and predictable.
  bool GeneratePrime(uint32_t length);

 private:
  uint64_t mLimbs[LimbCount];  // limb k holds bytes 8k to 8k + 7
};

// Lets PowMod use the processor's two-carry-chain multiply (mulx, adcx, adox) when it
// has one (the default), or keeps it on the portable path; the results are the same
// either way. Returns whether the processor has the instructions. For tests and
// benchmarks; not thread-safe against running powers.
bool MATH_PowModAllowAdx(bool allow);

static_assert(std::endian::native == std::endian::little, "the limbs are the bytes: a little-endian host");
static_assert(sizeof(CMathBigInt) == 256);
static_assert(std::is_trivially_copyable_v<CMathBigInt>);
static_assert(std::is_standard_layout_v<CMathBigInt>);

}  // namespace TRV
