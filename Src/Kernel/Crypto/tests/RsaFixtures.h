// Keys for the RSA tests: a fixed old-size (528-bit) key built with GMP from two
// known primes, and the key layout written from GMP numbers.
#pragma once

#include <gmp.h>

#include <vector>

#include "Core/DatArray.h"
#include "GmpBridge.h"

namespace TRV::rsatest {

using ByteArray = TDatArray<unsigned char>;

// A key array: e in bytes 0-2, x from byte 3, `bytes` long.
inline ByteArray KeyFrom(mpz_srcptr x, uint32_t e, uint32_t bytes = 128) {
  ByteArray key;
  key.SetCount(bytes);
  for (uint32_t i = 0; i < bytes; ++i) key[i] = 0;
  key[0] = uint8_t(e);
  key[1] = uint8_t(e >> 8);
  key[2] = uint8_t(e >> 16);
  size_t count = 0;
  std::vector<unsigned char> raw(mpz_sizeinbase(x, 256) + 1);
  mpz_export(raw.data(), &count, -1, 1, 0, 0, x);
  for (size_t i = 0; i < count && 3 + i < bytes; ++i) key[uint32_t(3 + i)] = raw[i];
  return key;
}

inline ByteArray Bytes(const std::vector<uint8_t>& v) {
  ByteArray a;
  a.SetCount(uint32_t(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a[uint32_t(i)] = v[i];
  return a;
}

inline std::vector<uint8_t> Vec(const ByteArray& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

// The old key shape: two primes of 263-264 bits (the next primes after 2^262 + two
// fixed offsets), e = 65537, n and d computed by GMP.
struct OldKey {
  gmpref::Mpz n, d, phi;
  ByteArray publicKey, privateKey;
  OldKey() {
    gmpref::Mpz p, q, t;
    mpz_setbit(p, 262);
    mpz_add_ui(p, p, 0x5A17);
    mpz_nextprime(p, p);
    mpz_setbit(q, 263);
    mpz_add_ui(q, q, 0x3C0DE);
    mpz_nextprime(q, q);
    mpz_mul(n, p, q);
    mpz_sub_ui(p, p, 1);
    mpz_sub_ui(q, q, 1);
    mpz_mul(phi, p, q);
    mpz_set_ui(t, 65537);
    mpz_invert(d, t, phi);
    publicKey = KeyFrom(n, 65537);
    privateKey = KeyFrom(d, 65537);
  }
};

}  // namespace TRV::rsatest
