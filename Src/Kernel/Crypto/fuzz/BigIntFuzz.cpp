// Differential fuzzing of the 2048-bit integer against GMP: two operands from the
// input, every operation checked against GMP's result with this type's rules (wrap
// at 2048 bits, 1024-bit factors, truncated division, zero-divisor rule).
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
  return 0;
}
