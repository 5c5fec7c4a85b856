// Greatest common divisor, extended Euclid and modular inverse of CMathBigInt, on the
// truncated long division. With its zero-divisor rule (remainder = dividend) every
// loop ends, zero operands included.
#include "Crypto/MathBigInt.h"

#include <utility>

namespace TRV {

CMathBigInt CMathBigInt::Gcd(const CMathBigInt& b) const {
  // The operand that ranks higher unsigned is divided first; equal ones keep the order.
  CMathBigInt x = *this < b ? b : *this;
  CMathBigInt y = *this < b ? *this : b;
  for (;;) {
    CMathBigInt r = Remainder(x, y);
    if (!r.IsNonZero()) return y;
    x = y;
    y = r;
  }
}

CMathBigInt CMathBigInt::ExtGcd(const CMathBigInt& b, CMathBigInt* x, CMathBigInt* y) const {
  const bool exchanged = *this < b;
  CMathBigInt a = exchanged ? b : *this, bb = exchanged ? *this : b;
  CMathBigInt xa(1), ya(0), xb(0), yb(1);
  for (;;) {
    CMathBigInt q, r;
    a.DivMod(bb, q, r);
    CMathBigInt xn = Subtract(xa, Multiply(q, xb));
    CMathBigInt yn = Subtract(ya, Multiply(q, yb));
    a = bb;
    bb = r;
    xa = xb;
    xb = xn;
    ya = yb;
    yb = yn;
    if (!r.IsNonZero()) break;
  }
  if (exchanged) std::swap(xa, ya);
  if (x) *x = xa;
  if (y) *y = ya;
  return a;
}

CMathBigInt CMathBigInt::ModInverse(const CMathBigInt& m) const {
  CMathBigInt zero(0);
  if (!IsNonZero() || !m.IsNonZero()) return zero;
  CMathBigInt x;
  if (ExtGcd(m, &x, nullptr) != CMathBigInt(1)) return zero;
  return x.Mod(m);
}

}  // namespace TRV
