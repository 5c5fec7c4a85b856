// Differential fuzzing of the 2048-bit integer against GMP: two operands from the
// input, every operation checked against GMP's result with this type's rules (wrap
// at 2048 bits, 1024-bit factors, truncated division, zero-divisor rule, the power's
// signs and limits). Exponents and Euclid's operands are cut short to keep each run
// fast.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../tests/GmpBridge.h"
#include "Crypto/MathBigInt.h"

using namespace TRV;
using gmpref::Mpz;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Fills `n` from up to 256 input bytes, least significant first; the rest is zero.
CMathBigInt Take(const uint8_t* data, size_t size) {
  CMathBigInt n(0);
  std::memcpy(n.Bytes(), data, size < 256 ? size : 256);
  return n;
}

// The low `bytes` bytes of |a|, with a's sign.
CMathBigInt Cut(const CMathBigInt& a, uint32_t bytes) {
  CMathBigInt m = a.IsNegative() ? CMathBigInt::Negate(a) : a;
  for (uint32_t i = bytes; i < 256; ++i) m.Bytes()[i] = 0;
  return a.IsNegative() ? m.Negate() : m;
}

void CheckEuclid(const CMathBigInt& a, const CMathBigInt& b) {
  CMathBigInt x, y;
  CMathBigInt g = a.ExtGcd(b, &x, &y);
  Check(a.Gcd(b) == g);
  Mpz ga, gb, gg, gx, gy, t;
  gmpref::Signed(ga, a);
  gmpref::Signed(gb, b);
  gmpref::Signed(gx, x);
  gmpref::Signed(gy, y);
  gmpref::Signed(gg, g);
  mpz_gcd(t, ga, gb);
  Check(mpz_cmpabs(t, gg) == 0);
  mpz_mul(t, ga, gx);
  mpz_addmul(t, gb, gy);
  Check(mpz_cmp(t, gg) == 0);

  // The inverse modulo a positive m: GMP's answer exactly when the divisor came out 1.
  if (b.IsNegative() || !b.IsNonZero()) return;
  CMathBigInt inverse = a.ModInverse(b);
  Mpz inv;
  if (a.IsNonZero() && g == CMathBigInt(1) && mpz_invert(inv, ga, gb))
    Check(inverse == gmpref::From(inv));
  else
    Check(!inverse.IsNonZero());
  // The residue of a number below 2^1024 is the floor remainder.
  mpz_fdiv_r(t, ga, gb);
  Check(a.Mod(b) == gmpref::From(t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const uint32_t shift = uint32_t(data[1]) | uint32_t(data[2]) << 8;
  data += 3;
  size -= 3;
  // The first operand takes the share that the flags' low bits name.
  size_t split = size * ((flags & 7) + 1) / 8;
  CMathBigInt a = Take(data, split), b = Take(data + split, size - split);
  if (flags & 0x08) a.Negate();
  if (flags & 0x10) b.Negate();

  Mpz x, y, z;
  gmpref::Unsigned(x, a);
  gmpref::Unsigned(y, b);
  int cmp = mpz_cmp(x, y);
  Check(a.Compare(b) == (cmp > 0) - (cmp < 0));
  Check((a == b) == (cmp == 0));
  mpz_mul_2exp(z, x, shift);
  Check(CMathBigInt::ShiftLeft(a, shift) == gmpref::From(z));
  mpz_fdiv_q_2exp(z, x, shift);
  Check(CMathBigInt::ShiftRight(a, shift) == gmpref::From(z));
  mpz_add(z, x, y);
  Check(CMathBigInt::Add(a, b) == gmpref::From(z));
  mpz_sub(z, x, y);
  Check(CMathBigInt::Subtract(a, b) == gmpref::From(z));
  mpz_neg(z, x);
  Check(CMathBigInt::Negate(a) == gmpref::From(z));

  Check(CMathBigInt::Multiply(a, b) == gmpref::Product(a, b));
  CMathBigInt q, r, eq, er;
  a.DivMod(b, q, r);
  gmpref::Division(a, b, &eq, &er);
  Check(q == eq && r == er);

  // The heavier operations take turns, chosen by the flags' top bits.
  if (flags & 0x40) {
    const CMathBigInt e = Cut(CMathBigInt::Subtract(a, b), (flags & 0x20) ? 12 : 3);
    Check(a.PowMod(e, b) == gmpref::Power(a, e, b));
  }
  if (flags & 0x80) CheckEuclid(Cut(a, 24), Cut(b, 24));
  return 0;
}
