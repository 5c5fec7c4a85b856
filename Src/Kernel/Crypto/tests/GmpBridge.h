// Moving numbers between CMathBigInt and GMP, and the reference results of the
// arithmetic computed with GMP, for the Crypto tests and fuzzers.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <cstring>

#include "Crypto/MathBigInt.h"

namespace TRV::gmpref {

// An mpz_t that clears itself.
class Mpz {
 public:
  Mpz() { mpz_init(v); }
  explicit Mpz(long x) { mpz_init_set_si(v, x); }
  ~Mpz() { mpz_clear(v); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  operator mpz_ptr() { return v; }
  operator mpz_srcptr() const { return v; }
  mpz_t v;
};

// The 256 bytes read as an unsigned number.
inline void Unsigned(mpz_ptr out, const CMathBigInt& a) { mpz_import(out, 256, -1, 1, 0, 0, a.Bytes()); }

// The 256 bytes read as a two's complement number.
inline void Signed(mpz_ptr out, const CMathBigInt& a) {
  Unsigned(out, a);
  if (a.IsNegative()) {
    Mpz top;
    mpz_setbit(top, 2048);
    mpz_sub(out, out, top);
  }
}

// The magnitude |a| as the negation read unsigned: |-2^2047| is 2^2047.
inline void Magnitude(mpz_ptr out, const CMathBigInt& a) {
  Signed(out, a);
  mpz_abs(out, out);
}

// v modulo 2^2048, as a number.
inline CMathBigInt From(mpz_srcptr v) {
  Mpz w;
  mpz_fdiv_r_2exp(w, v, 2048);
  CMathBigInt r;
  r.Clear();
  size_t count = 0;
  mpz_export(r.Bytes(), &count, -1, 1, 0, 0, w);
  return r;
}

// A number from text in GMP's notation (base 0: "0x..", decimal, a leading '-').
inline CMathBigInt FromText(const char* text) {
  Mpz v;
  mpz_set_str(v, text, 0);
  return From(v);
}

// 2^n + add.
inline CMathBigInt Pow2Plus(unsigned n, long add) {
  Mpz v(add), p;
  mpz_setbit(p, n);
  mpz_add(v, v, p);
  return From(v);
}

// The signed product rule: (|a| mod 2^1024) x (|b| mod 2^1024), negated when the
// signs differ.
inline CMathBigInt Product(const CMathBigInt& a, const CMathBigInt& b) {
  Mpz x, y;
  Magnitude(x, a);
  Magnitude(y, b);
  mpz_fdiv_r_2exp(x, x, 1024);
  mpz_fdiv_r_2exp(y, y, 1024);
  mpz_mul(x, x, y);
  if (a.IsNegative() != b.IsNegative()) mpz_neg(x, x);
  return From(x);
}

// The truncated division rule on the magnitudes, with the zero-divisor rule.
inline void Division(const CMathBigInt& a, const CMathBigInt& b, CMathBigInt* q, CMathBigInt* r) {
  Mpz x, y, qq, rr;
  Magnitude(x, a);
  Magnitude(y, b);
  if (mpz_sgn(y.v) == 0) {
    *q = CMathBigInt(0);
    *r = a;
    return;
  }
  mpz_tdiv_qr(qq, rr, x, y);
  if (a.IsNegative() != b.IsNegative()) mpz_neg(qq, qq);
  if (a.IsNegative()) mpz_neg(rr, rr);
  *q = From(qq);
  *r = From(rr);
}

// The modular power rule: |b'|^e mod |m| with b' = |base| mod 2^1024, negated for a
// negative base and an odd exponent; 0 for a modulus of 0 or of 2^1024 or more.
inline CMathBigInt Power(const CMathBigInt& base, const CMathBigInt& e, const CMathBigInt& m) {
  Mpz b, ee, mm, r;
  Magnitude(b, base);
  mpz_fdiv_r_2exp(b, b, 1024);
  Unsigned(ee, e);
  Magnitude(mm, m);
  if (mpz_sgn(mm.v) == 0 || mpz_sizeinbase(mm, 2) > 1024) return CMathBigInt(0);
  mpz_powm(r, b, ee, mm);
  if (base.IsNegative() && mpz_odd_p(ee.v)) mpz_neg(r, r);
  return From(r);
}

}  // namespace TRV::gmpref
