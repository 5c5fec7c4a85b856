// RSA key generation. All key material comes from the operating system's secure
// source; the deterministic prime search of CMathBigInt is not used for keys.
#include <cstdint>
#include <cstring>

#include "Core/Log.h"
#include "Crypto/MathBigInt.h"
#include "Crypto/Rsa.h"
#include "Crypto/SecureRandom.h"

namespace TRV {

namespace {

constexpr uint32_t PrimeBytes = 62;  // 494-496-bit primes, 989-992-bit moduli
constexpr uint32_t KeyBytes = 128;
constexpr uint32_t ExponentBits = 24;
// A working source finds a prime within a few hundred candidates and a coprime
// exponent within a few draws; one that does not within these bounds is broken.
constexpr uint32_t MaxPrimeCandidates = 100000;
constexpr uint32_t MaxExponentDraws = 10000;

// A prime of PrimeBytes bytes from the secure source, different from `other` when
// given: bit 6 of the top byte and bit 0 set, kept when IsPrime passes.
bool SecurePrime(CMathBigInt& p, const CMathBigInt* other) {
  for (uint32_t i = 0; i < MaxPrimeCandidates; ++i) {
    p.Clear();
    if (!MATH_SecureRandom(p.Bytes(), PrimeBytes)) return false;
    p.Bytes()[PrimeBytes - 1] |= 0x40;
    p.Bytes()[0] |= 0x01;
    if (other && p == *other) continue;
    if (p.IsPrime()) return true;
  }
  return false;
}

// The public exponent: 65537, 17 or 3 when coprime with phi, else a random non-zero
// 24-bit value from the secure source that is.
bool PublicExponent(const CMathBigInt& phi, CMathBigInt& e) {
  const CMathBigInt one(1);
  for (int32_t fixed : {65537, 17, 3}) {
    e = CMathBigInt(fixed);
    if (phi.Gcd(e) == one) return true;
  }
  for (uint32_t i = 0; i < MaxExponentDraws; ++i) {
    uint8_t bytes[4] = {};
    if (!MATH_SecureRandom(bytes, ExponentBits / 8)) return false;
    e.Clear();
    std::memcpy(e.Bytes(), bytes, ExponentBits / 8);
    if (e.IsNonZero() && phi.Gcd(e) == one) return true;
  }
  return false;
}

// e + x x 2^24 into exactly KeyBytes bytes of `key`.
void WriteKey(TDatArray<unsigned char>& key, const CMathBigInt& x, const CMathBigInt& e) {
  CMathBigInt value = CMathBigInt::ShiftLeft(x, ExponentBits);
  value.Add(e);
  key.SetCount(KeyBytes);
  std::memcpy(key.GetData(), value.Bytes(), KeyBytes);
}

}  // namespace

void MATH_RsaGenerateKeys(TDatArray<unsigned char>& publicKey, TDatArray<unsigned char>& privateKey) {
  CMathBigInt p, q, e;
  const CMathBigInt one(1);
  bool ok = SecurePrime(p, nullptr) && SecurePrime(q, &p);
  CMathBigInt phi = CMathBigInt::Multiply(CMathBigInt::Subtract(p, one), CMathBigInt::Subtract(q, one));
  ok = ok && PublicExponent(phi, e);
  if (!ok) {
    publicKey.Clear();
    privateKey.Clear();
    LOG_Errorf("RSA key generation failed: the system's secure random source gave no usable bytes");
    return;
  }
  const CMathBigInt n = CMathBigInt::Multiply(p, q);
  const CMathBigInt d = e.ModInverse(phi);
  WriteKey(publicKey, n, e);
  WriteKey(privateKey, d, e);
}

}  // namespace TRV
