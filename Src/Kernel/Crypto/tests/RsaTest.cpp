// RSA encryption and decryption: argument checks, the record stream, refusals and
// round trips.
#include "Crypto/Rsa.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RsaFixtures.h"

using namespace TRV;
using namespace TRV::rsatest;
using gmpref::Mpz;

namespace {

using Transform = bool (*)(void*, unsigned long, const ByteArray&, ByteArray&, ByteArray&);
// Both transforms share one signature, so each argument and key check below runs against
// encryption and decryption alike.
const Transform kBoth[] = {&MATH_RsaEncrypt, &MATH_RsaDecrypt};

// The generator is seeded, so each seed yields the same bytes on every run, and a failing length
// can be reproduced.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng() | 1);  // no zero byte: every block is non-zero
  return v;
}

// X^e mod n as the value bytes of a record.
std::vector<uint8_t> PowerBytes(const std::vector<uint8_t>& block, mpz_srcptr e, mpz_srcptr n) {
  Mpz x;
  // Byte order -1 with one-byte words reads block[0] as the lowest byte. The export below uses the
  // same order, which is the order the records hold.
  mpz_import(x, block.size(), -1, 1, 0, 0, block.data());
  mpz_powm(x, x, e, n);
  // For zero, mpz_sizeinbase reports 1 while mpz_export writes no bytes, so the vector is cut to
  // the count that was actually written.
  std::vector<uint8_t> out(mpz_sizeinbase(x, 256));
  size_t count = 0;
  mpz_export(out.data(), &count, -1, 1, 0, 0, x);
  out.resize(count);
  return out;
}

class RsaTest : public ::testing::Test {
 protected:
  // An empty private key selects the public exponent and a given one selects d, as the record test
  // shows. A failure is recorded by EXPECT without ending the test.
  std::vector<uint8_t> Encrypt(std::vector<uint8_t> plain, bool withPrivate) {
    ByteArray out, empty;
    EXPECT_TRUE(MATH_RsaEncrypt(plain.data(), plain.size(), key.publicKey, withPrivate ? key.privateKey : empty, out));
    return Vec(out);
  }
  // When ok is given, the result goes back to the caller instead of being asserted, so the refusal
  // tests can expect false.
  std::vector<uint8_t> Decrypt(std::vector<uint8_t> stream, bool withPrivate, bool* ok = nullptr) {
    ByteArray out, empty;
    bool result = MATH_RsaDecrypt(stream.data(), stream.size(), key.publicKey, withPrivate ? key.privateKey : empty, out);
    if (ok)
      *ok = result;
    else
      EXPECT_TRUE(result);
    return Vec(out);
  }
  OldKey key;
};

// A refused argument must leave the caller's output as it was: null data with a length, a zero
// length, or a public key of 3 bytes.
TEST_F(RsaTest, ArgumentsRefusedWithOutputUntouched) {
  ByteArray shortKey = Bytes({1, 0, 1}), empty;
  std::vector<uint8_t> data(10, 7);
  for (Transform transform : kBoth) {
    struct Row {
      void* data;
      unsigned long length;
      const ByteArray* publicKey;
    } rows[] = {{nullptr, 10, &key.publicKey}, {data.data(), 0, &key.publicKey}, {data.data(), 10, &shortKey}};
    for (const Row& row : rows) {
      ByteArray out = Bytes({9, 8, 7});
      EXPECT_FALSE(transform(row.data, row.length, *row.publicKey, empty, out));
      EXPECT_EQ(Vec(out), (std::vector<uint8_t>{9, 8, 7}));
    }
    // Data inside the output's block is refused before the output is cleared.
    ByteArray out = Bytes(std::vector<uint8_t>(40, 5));
    // The data pointer lies inside out's own buffer. The refusal keeps all 40 bytes.
    EXPECT_FALSE(transform(out.GetData() + 4, 10, key.publicKey, empty, out));
    EXPECT_EQ(out.GetCount(), 40u);
  }
}

// Unlike an argument refusal, a refused key clears the output down to no storage at all.
TEST_F(RsaTest, RefusedKeysLeaveOutputEmpty) {
  Mpz zero, one, wide, small;
  mpz_set_ui(one, 1);
  mpz_setbit(wide, 1016);  // 128 significant bytes
  mpz_set_ui(small, 1000);
  ByteArray empty;
  struct Row {
    const char* what;
    ByteArray publicKey, privateKey;
  } rows[] = {
      {"private key of 1 byte", key.publicKey, Bytes({1})},
      {"private key of 3 bytes", key.publicKey, Bytes({1, 0, 1})},
      {"public key over 259 bytes", KeyFrom(key.n, 65537, 260), ByteArray()},
      {"private key over 259 bytes", key.publicKey, KeyFrom(key.d, 65537, 260)},
      {"modulus 0", KeyFrom(zero, 65537), ByteArray()},
      {"modulus 1", KeyFrom(one, 65537), ByteArray()},
      {"modulus of 128 bytes", KeyFrom(wide, 65537, 259), ByteArray()},
      {"block not below the modulus", KeyFrom(small, 3), ByteArray()},
  };
  // The bytes are never zero, so with the modulus 1000 the first 64-byte block is far above it.
  std::vector<uint8_t> data = RandomBytes(64, 1);
  for (auto& row : rows) {
    for (Transform transform : kBoth) {
      ByteArray out = Bytes({9, 8, 7});
      EXPECT_FALSE(transform(data.data(), data.size(), row.publicKey, row.privateKey, out)) << row.what;
      EXPECT_EQ(out.GetCount(), 0u) << row.what;
      EXPECT_EQ(out.GetData(), nullptr) << row.what;
    }
  }
}

TEST_F(RsaTest, RecordsHoldThePowerWithTheChosenExponent) {
  std::vector<uint8_t> plain = RandomBytes(65, 2);
  // With a last byte of 1, its power is 1 under either exponent, so v2 is the single byte 01 and
  // the stream ends 01 01 FF 01.
  plain[64] = 0x01;
  Mpz e(65537);
  for (bool withPrivate : {false, true}) {
    std::vector<uint8_t> stream = Encrypt(plain, withPrivate);
    // Record 1: the first 64 bytes; record 2: the last byte, then FF 01.
    std::vector<uint8_t> first(plain.begin(), plain.begin() + 64), last(plain.begin() + 64, plain.end());
    // Each record is a length byte followed by the power, lowest byte first.
    std::vector<uint8_t> v1 = PowerBytes(first, withPrivate ? key.d.v : e.v, key.n);
    std::vector<uint8_t> v2 = PowerBytes(last, withPrivate ? key.d.v : e.v, key.n);
    std::vector<uint8_t> expected{uint8_t(v1.size())};
    expected.insert(expected.end(), v1.begin(), v1.end());
    expected.push_back(uint8_t(v2.size()));
    expected.insert(expected.end(), v2.begin(), v2.end());
    // FF tags the tail, and the byte after it is the plain length of the short block, here 1.
    expected.push_back(0xFF);
    expected.push_back(0x01);
    EXPECT_EQ(stream, expected);
    EXPECT_LE(v1.size(), 66u);
  }
  // Exactly 64 bytes: one record and no tail tag; 128 bytes: two records.
  std::vector<uint8_t> one = Encrypt(RandomBytes(64, 3), false), two = Encrypt(RandomBytes(128, 3), false);
  // One record is its length byte plus the bytes that byte counts. Two records add a second length
  // byte and its value.
  EXPECT_EQ(one.size(), 1u + one[0]);
  EXPECT_EQ(two.size(), 2u + two[0] + two[1 + two[0]]);
}

TEST_F(RsaTest, RoundTripsBothWays) {
  // The lengths sit around the 64-byte block: one byte, one short of a block, exactly a block, one
  // over, and several blocks with a tail.
  for (size_t length : {1, 63, 64, 65, 200}) {
    std::vector<uint8_t> plain = RandomBytes(length, uint32_t(length));
    // Encrypting with either exponent and decrypting with the other must restore the plain text.
    EXPECT_EQ(Decrypt(Encrypt(plain, false), true), plain) << length;
    EXPECT_EQ(Decrypt(Encrypt(plain, true), false), plain) << length;
  }
}

TEST_F(RsaTest, ZeroBlocksSurviveTheRoundTrip) {
  struct Row {
    size_t length;
    std::vector<uint8_t> stream;
  } rows[] = {
      {64, {0x01, 0x00}},
      {10, {0x01, 0x00, 0xFF, 0x0A}},
  };
  // A zero block encodes as the single value byte 00. A zero tail of 10 bytes adds FF 0A, so
  // decryption can restore its length.
  for (const Row& row : rows) {
    std::vector<uint8_t> zeros(row.length, 0);
    EXPECT_EQ(Encrypt(zeros, false), row.stream);
    EXPECT_EQ(Decrypt(row.stream, true), zeros);
  }
  // A zero block between others, full and short.
  std::vector<uint8_t> plain = RandomBytes(64 * 3 + 20, 9);
  // The second full block and the 20-byte tail are zero, so a zero record is checked both between
  // records and before a tail tag.
  std::fill(plain.begin() + 64, plain.begin() + 128, 0);
  std::fill(plain.begin() + 192, plain.end(), 0);
  EXPECT_EQ(Decrypt(Encrypt(plain, false), true), plain);
  // A record 00 of an old stream still yields nothing.
  EXPECT_EQ(Decrypt({0x00}, true), std::vector<uint8_t>());
}

TEST_F(RsaTest, TailTagsAndRecordsWithoutThem) {
  // Values below the modulus read back through the public exponent of a key whose
  // exponent is 1, so each record's value is its own plain text.
  key.publicKey = KeyFrom(key.n, 1);
  // The lone 0 before 1 0x66 is an empty record and adds nothing, so only three blocks come out.
  std::vector<uint8_t> stream{3, 0x11, 0x22, 0x33, 0xFF, 0x05, 2, 0x44, 0x55, 0, 1, 0x66};
  std::vector<uint8_t> out = Decrypt(stream, false);
  std::vector<uint8_t> expected{0x11, 0x22, 0x33, 0, 0};  // tail tag mid-stream: 5 bytes
  std::vector<uint8_t> second(64, 0), third(64, 0);       // no tag: 64 bytes, zeros above
  second[0] = 0x44;
  second[1] = 0x55;
  third[0] = 0x66;
  expected.insert(expected.end(), second.begin(), second.end());
  expected.insert(expected.end(), third.begin(), third.end());
  EXPECT_EQ(out, expected);
}

TEST_F(RsaTest, MalformedStreamsAreRefused) {
  std::vector<uint8_t> tooLarge(68, 0xFF);
  // The remaining 67 bytes are all FF.
  tooLarge[0] = 67;  // a value above every 66-byte modulus
  struct Row {
    const char* what;
    std::vector<uint8_t> stream;
  } rows[] = {
      {"record past the end", {5, 1, 2}},
      {"tail tag without its length", {1, 7, 0xFF}},
      {"tail length 0", {1, 7, 0xFF, 0}},
      {"tail length of a whole block", {1, 7, 0xFF, 64}},
      {"tail length past the block", {1, 7, 0xFF, 200}},
      {"tail length 255", {1, 7, 0xFF, 255}},
      {"bad tail after a sound record", {1, 7, 0xFF, 3, 1, 9, 0xFF, 0}},
      {"value not below the modulus", tooLarge},
  };
  // Each refusal leaves an empty result and false, even when a record before the fault had
  // decoded.
  for (const Row& row : rows) {
    bool ok = true;
    EXPECT_EQ(Decrypt(row.stream, true, &ok), std::vector<uint8_t>()) << row.what;
    EXPECT_FALSE(ok) << row.what;
  }
}

TEST_F(RsaTest, OutputMayBeTheKeyArray) {
  std::vector<uint8_t> plain = RandomBytes(100, 11);
  ByteArray keyCopy = key.publicKey, empty;
  // The output is also the key. The stream must still match one encrypted into a separate array,
  // so the key is fully used before the output is written.
  ASSERT_TRUE(MATH_RsaEncrypt(plain.data(), plain.size(), keyCopy, empty, keyCopy));
  std::vector<uint8_t> stream = Vec(keyCopy);
  EXPECT_EQ(stream, Encrypt(plain, false));
  ByteArray privateCopy = key.privateKey;
  ASSERT_TRUE(MATH_RsaDecrypt(stream.data(), stream.size(), key.publicKey, privateCopy, privateCopy));
  EXPECT_EQ(Vec(privateCopy), plain);
}

}  // namespace
