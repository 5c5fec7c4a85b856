// RSA key generation: the key layout, key material from the secure source, and the
// keys working together.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Random.h"
#include "Core/tests/LogCapture.h"
#include "Crypto/Rsa.h"
#include "Crypto/SecureRandom.h"
#include "RsaFixtures.h"

using namespace TRV;
using namespace TRV::rsatest;
using gmpref::Mpz;

namespace {

// A secure source that hands out the chunks it was given, in order; false when they
// are used up.
std::vector<std::vector<uint8_t>> sChunks;
size_t sNextChunk = 0;
bool ScriptedSource(void* buffer, size_t size) {
  if (sNextChunk >= sChunks.size()) return false;
  const std::vector<uint8_t>& chunk = sChunks[sNextChunk++];
  for (size_t i = 0; i < size; ++i) static_cast<uint8_t*>(buffer)[i] = i < chunk.size() ? chunk[i] : 0;
  return true;
}

std::vector<uint8_t> Export(mpz_srcptr v, size_t bytes) {
  std::vector<uint8_t> out(bytes, 0);
  size_t count = 0;
  mpz_export(out.data(), &count, -1, 1, 0, 0, v);
  return out;
}

// A 62-byte prime p with bit 494 set, p = 1 mod `step` (step even).
void Prime62(mpz_ptr p, unsigned long offset, unsigned long step) {
  mpz_set_ui(p, 0);
  mpz_setbit(p, 494);
  mpz_add_ui(p, p, offset);
  mpz_sub_ui(p, p, mpz_fdiv_ui(p, step));
  mpz_add_ui(p, p, 1);
  while (!mpz_probab_prime_p(p, 30)) mpz_add_ui(p, p, step);
}

// The key's field (bytes 3 on) and exponent (bytes 0-2).
void ReadKey(const ByteArray& key, mpz_ptr field, unsigned long* e) {
  ASSERT_EQ(key.GetCount(), 128u);
  mpz_import(field, 125, -1, 1, 0, 0, key.GetData() + 3);
  *e = key[0] | key[1] << 8 | key[2] << 16;
}

class RsaKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { mSavedGen = MATH_GetRandGen(); }
  void TearDown() override {
    MATH_SetSecureRandom(nullptr);
    MATH_SetRandGen(mSavedGen);
    MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT)->Seed(CMathRandGenShift::DefaultRegister);
    sChunks.clear();
    sNextChunk = 0;
  }
  IMathRandGen* mSavedGen = nullptr;
};

TEST_F(RsaKeysTest, LayoutAndInverseKeys) {
  ByteArray pub = Bytes({1, 2, 3}), priv = Bytes(std::vector<uint8_t>(300, 0xEE));
  IMathRandGen* crt = MATH_GetStockRandGen(MATH_STOCKRANDGEN_CRT);
  MATH_SetRandGen(crt);
  MATH_RsaGenerateKeys(pub, priv);
  EXPECT_EQ(MATH_GetRandGen(), crt);
  ASSERT_EQ(pub.GetCount(), 128u);
  ASSERT_EQ(priv.GetCount(), 128u);
  EXPECT_EQ(pub.GetCapacity(), 128u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pub[i], priv[i]);
  EXPECT_EQ(pub[127], 0);
  EXPECT_EQ(priv[127], 0);
  EXPECT_GE(pub[126], 0x10);

  Mpz n, d, m, c;
  unsigned long e = 0, e2 = 0;
  ReadKey(pub, n, &e);
  ReadKey(priv, d, &e2);
  EXPECT_EQ(e, e2);
  EXPECT_GE(mpz_sizeinbase(n, 2), 989u);
  EXPECT_LE(mpz_sizeinbase(n, 2), 992u);
  gmp_randstate_t state;
  gmp_randinit_default(state);
  for (int i = 0; i < 8; ++i) {
    mpz_urandomm(m, state, n);
    mpz_powm_ui(c, m, e, n);
    mpz_powm(c, c, d, n);
    EXPECT_EQ(mpz_cmp(c, m), 0);  // m^(ed) = m mod n
  }
  gmp_randclear(state);

  // Another call gives another key.
  ByteArray pub2, priv2;
  MATH_RsaGenerateKeys(pub2, priv2);
  EXPECT_NE(Vec(pub2), Vec(pub));
  EXPECT_NE(Vec(priv2), Vec(priv));

  // The generated pair works with encryption and decryption.
  std::vector<uint8_t> plain(150, 0x5A), zeros(64, 0);
  plain.insert(plain.end(), zeros.begin(), zeros.end());
  ByteArray stream, back, empty;
  ASSERT_TRUE(MATH_RsaEncrypt(plain.data(), plain.size(), pub, empty, stream));
  ASSERT_TRUE(MATH_RsaDecrypt(stream.GetData(), stream.GetCount(), pub, priv, back));
  EXPECT_EQ(Vec(back), plain);
  ASSERT_TRUE(MATH_RsaEncrypt(plain.data(), plain.size(), pub, priv, stream));
  ASSERT_TRUE(MATH_RsaDecrypt(stream.GetData(), stream.GetCount(), pub, empty, back));
  EXPECT_EQ(Vec(back), plain);
}

TEST_F(RsaKeysTest, PrimesComeFromTheSecureSourceAndDiffer) {
  Mpz p, q, n, phi, t, d;
  Prime62(p, 0x1234567, 2);
  Prime62(q, 0x7654321, 2);
  // p is offered twice: the repeat is drawn again and q comes from the next bytes.
  sChunks = {Export(p, 62), Export(p, 62), Export(q, 62)};
  MATH_SetSecureRandom(&ScriptedSource);
  IMathRandGen* stock = MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT);
  stock->Seed(4242);
  CMathRandGenShift replay;
  replay.Seed(4242);
  for (int i = 0; i < 10; ++i) replay.Rand();  // five rounds for each prime, no seeding

  ByteArray one;
  MATH_RsaGenerateKeys(one, one);
  EXPECT_EQ(static_cast<CMathRandGenShift*>(stock)->GetRegister(), replay.GetRegister());
  EXPECT_EQ(sNextChunk, 3u);

  mpz_mul(n, p, q);
  mpz_sub_ui(p, p, 1);
  mpz_sub_ui(q, q, 1);
  mpz_mul(phi, p, q);
  mpz_set_ui(t, 65537);
  ASSERT_TRUE(mpz_invert(d, t, phi));
  // One array for both: it ends with the private key.
  EXPECT_EQ(Vec(one), Vec(KeyFrom(d, 65537)));
}

TEST_F(RsaKeysTest, ExponentDrawnWhenTheFixedOnesDividePhi) {
  // p - 1 is a multiple of 3 x 17 x 65537: none of the three fixed exponents qualify.
  Mpz p, q, phi, t, g;
  Prime62(p, 0x99, 2 * 3 * 17 * 65537);
  Prime62(q, 0x777777, 2);
  mpz_sub_ui(t, p, 1);
  mpz_sub_ui(g, q, 1);
  mpz_mul(phi, t, g);
  // Drawn candidates: 0 (not a candidate), 4 (even), then odd values until one is
  // coprime with phi (9 and 0x0A0B0D share 3 and 17 with it).
  sChunks = {Export(p, 62), Export(q, 62), {0, 0, 0}, {4, 0, 0}};
  unsigned long expected = 0;
  for (unsigned long e : {0x000009ul, 0x0A0B0Dul, 0x0F0001ul, 0x123457ul}) {
    sChunks.push_back({uint8_t(e), uint8_t(e >> 8), uint8_t(e >> 16)});
    if (mpz_gcd_ui(nullptr, phi, e) == 1) {
      expected = e;
      break;
    }
  }
  ASSERT_NE(expected, 0u);
  MATH_SetSecureRandom(&ScriptedSource);
  ByteArray pub, priv;
  MATH_RsaGenerateKeys(pub, priv);
  Mpz n, d;
  unsigned long e = 0;
  ReadKey(pub, n, &e);
  EXPECT_EQ(e, expected);
  ReadKey(priv, d, &e);
  mpz_set_ui(t, expected);
  mpz_invert(t, t, phi);
  EXPECT_EQ(mpz_cmp(d, t), 0);
}

TEST_F(RsaKeysTest, FailingSourceLeavesBothArraysEmpty) {
  MATH_SetSecureRandom([](void*, size_t) { return false; });
  ByteArray pub = Bytes({1, 2, 3}), priv = Bytes({4, 5, 6});
  LogCapture log;
  MATH_RsaGenerateKeys(pub, priv);
  EXPECT_EQ(pub.GetCount(), 0u);
  EXPECT_EQ(priv.GetCount(), 0u);
  EXPECT_NE(log.Text().find("RSA key generation failed"), std::string::npos) << log.Text();
}

TEST_F(RsaKeysTest, SystemSourceFillsAndTheHookRestores) {
  std::vector<uint8_t> a(64, 0), b(64, 0);
  ASSERT_TRUE(MATH_SecureRandom(a.data(), a.size()));
  ASSERT_TRUE(MATH_SecureRandom(b.data(), b.size()));
  EXPECT_NE(a, b);
  MathSecureRandomFunc failing = [](void*, size_t) { return false; };
  MathSecureRandomFunc system = MATH_SetSecureRandom(failing);
  EXPECT_FALSE(MATH_SecureRandom(a.data(), 1));
  EXPECT_EQ(MATH_SetSecureRandom(nullptr), failing);
  EXPECT_EQ(MATH_SetSecureRandom(nullptr), system);
  EXPECT_TRUE(MATH_SecureRandom(a.data(), 1));
}

}  // namespace
