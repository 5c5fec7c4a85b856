// Long division of CMathBigInt: truncated toward zero, on 64-bit limbs.
#include "Crypto/LimbMath.h"
#include "Crypto/MathBigInt.h"

namespace TRV {

namespace limb {

void DivMod(uint64_t* q, uint64_t* r, const uint64_t* u, uint32_t nu, const uint64_t* v, uint32_t nv) {
  // Normalise: shift both so that the divisor's top limb has its top bit set; the
  // dividend gains one limb for the bits shifted out.
  uint64_t vn[32], un[34];
  int s = __builtin_clzll(v[nv - 1]);
  for (uint32_t i = nv; i-- > 0;) vn[i] = (v[i] << s) | (s && i ? v[i - 1] >> (64 - s) : 0);
  un[nu] = s ? u[nu - 1] >> (64 - s) : 0;
  for (uint32_t i = nu; i-- > 0;) un[i] = (u[i] << s) | (s && i ? u[i - 1] >> (64 - s) : 0);

  const uint64_t top = vn[nv - 1];
  const uint64_t second = nv >= 2 ? vn[nv - 2] : 0;
  for (uint32_t j = nu - nv + 1; j-- > 0;) {
    // Estimate from the top two limbs of the running remainder; un[j + nv] <= top.
    uint64_t hi = un[j + nv], lo = un[j + nv - 1];
    uint64_t qhat, rhat;
    bool rhatWide;  // rhat >= 2^64: the refinement test cannot succeed any more
    if (hi >= top) {
      qhat = ~uint64_t(0);
      rhat = lo + top;
      rhatWide = rhat < lo;
    } else {
      qhat = Div2By1(hi, lo, top, &rhat);
      rhatWide = false;
    }
    if (nv >= 2) {
      while (!rhatWide && u128(qhat) * second > ((u128(rhat) << 64) | un[j + nv - 2])) {
        --qhat;
        rhat += top;
        rhatWide = rhat < top;
      }
    }
    // Multiply and subtract; the estimate is at most one too large: add back.
    uint64_t borrow = MulSub1(un + j, vn, nv, qhat);
    uint64_t t = un[j + nv];
    un[j + nv] = t - borrow;
    if (t < borrow) {
      --qhat;
      un[j + nv] += Add(un + j, un + j, vn, nv);
    }
    if (q) q[j] = qhat;
  }
  if (r)
    for (uint32_t i = 0; i < nv; ++i) r[i] = (un[i] >> s) | (s ? un[i + 1] << (64 - s) : 0);
}

}  // namespace limb

void CMathBigInt::DivMod(const CMathBigInt& b, CMathBigInt& quotient, CMathBigInt& remainder) const {
  constexpr uint32_t N = LimbCount;
  const bool negA = IsNegative(), negQ = IsNegative() != b.IsNegative();
  uint64_t x[N], y[N];
  if (negA)
    limb::Negate(x, mLimbs, N);
  else
    limb::Copy(x, mLimbs, N);
  if (b.IsNegative())
    limb::Negate(y, b.mLimbs, N);
  else
    limb::Copy(y, b.mLimbs, N);
  uint32_t nx = limb::Significant(x, N), ny = limb::Significant(y, N);

  CMathBigInt q, r;
  q.Clear();
  r.Clear();
  if (ny == 0) {
    // A zero divisor: quotient 0, remainder the dividend.
    r = *this;
    quotient = q;
    remainder = r;
    return;
  }
  if (nx < ny) {
    limb::Copy(r.mLimbs, x, nx);
  } else {
    limb::DivMod(q.mLimbs, r.mLimbs, x, nx, y, ny);
  }
  if (negQ) q.Negate();
  if (negA) r.Negate();
  quotient = q;
  remainder = r;
}

CMathBigInt CMathBigInt::Divide(const CMathBigInt& a, const CMathBigInt& b) {
  CMathBigInt q(0), r;
  a.DivMod(b, q, r);
  return q;
}

CMathBigInt CMathBigInt::Remainder(const CMathBigInt& a, const CMathBigInt& b) {
  CMathBigInt q(0), r;
  a.DivMod(b, q, r);
  return r;
}

}  // namespace TRV
