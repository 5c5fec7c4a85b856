/*
 * Tests MEM_OneWayHash for both kinds of hash it takes: MD5 checked against fixed texts and
 * against patterned inputs of chosen lengths, and the four-byte byte sum. Digests are compared as
 * lowercase hex built by Hex. Each case also checks how the output array is sized, that an array
 * already holding items is reshaped, and that refused input leaves the array as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Core/Hash.h"

using namespace TRV;

namespace {

// Each byte becomes two hex digits in order; the three-char buffer holds the two digits and the
// terminator.
std::string Hex(const TDatArray<uint8_t>& digest) {
  std::string out;
  char byte[3];
  for (uint32_t i = 0; i < digest.GetCount(); ++i) {
    std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
    out += byte;
  }
  return out;
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  // The product is truncated to a byte, so values above 0x7F occur: i = 36 gives 255, and i = 37
  // gives 262 - 256 = 6.
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 3);
  return bytes;
}

}  // namespace

TEST(Md5, MatchesRfc1321TestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    TDatArray<uint8_t> digest;
    ASSERT_TRUE(MEM_OneWayHash(MEM_ONEWAYHASH_MD5, c.text, uint32_t(std::strlen(c.text)), digest));
    EXPECT_EQ(Hex(digest), c.digest) << '"' << c.text << '"';
    EXPECT_EQ(digest.GetCount(), 16u);
    // Capacity as well as count must be exactly 16, so the array holds no spare room.
    EXPECT_EQ(digest.GetCapacity(), 16u);
  }
}

// These lengths change how many closing blocks the message needs.
TEST(Md5, LengthsAroundTheClosingBlocks) {
  // 55 bytes, plus one padding byte and eight length bytes, fill one 64-byte block exactly. At 56
  // the length spills into a second block, and at 64 or 128 the closing bytes need a block of
  // their own.
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "52c0e574e1198de5fe3f8f11440dcb1b"},   {56, "46c9907fc908ee68b1e7b8e71286a518"},
      {63, "a62f6d59e837867693f042f5b8f5a236"},   {64, "7160b8fb5e9e4023d549c3971fbaeead"},
      {65, "70bd662e7aefbda85a0f7244167b7897"},   {127, "acce2474d6cc8302120d09c818d17ef7"},
      {128, "10b2da1a82f16d99a81a7203fe9f02cb"},  {129, "03fefbbcebe2959cf2270241aafe0250"},
      {1000000, "4e8560dbecc9d8178fccd03632c646cb"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = Pattern(c.length);
    TDatArray<uint8_t> digest;
    ASSERT_TRUE(MEM_OneWayHash(MEM_ONEWAYHASH_MD5, bytes.data(), uint32_t(bytes.size()), digest));
    EXPECT_EQ(Hex(digest), c.digest) << c.length << " bytes";
  }
}

TEST(ByteSum, FourBytesLeastSignificantFirst) {
  TDatArray<uint8_t> digest;
  ASSERT_TRUE(MEM_OneWayHash(MEM_ONEWAYHASH_BYTESUM, "abc", 3, digest));
  // 0x61 + 0x62 + 0x63 = 294 = 0x126, stored low byte first as 26 01 00 00.
  EXPECT_EQ(Hex(digest), "26010000");
  EXPECT_EQ(digest.GetCapacity(), 4u);

  // Empty but non-null data gives a zero sum, not a refusal.
  ASSERT_TRUE(MEM_OneWayHash(MEM_ONEWAYHASH_BYTESUM, "", 0, digest));
  EXPECT_EQ(Hex(digest), "00000000");

  // 127499232 = 0x07997BE0; bytes above 0x7F count as unsigned.
  std::vector<uint8_t> bytes = Pattern(1000000);
  ASSERT_TRUE(MEM_OneWayHash(MEM_ONEWAYHASH_BYTESUM, bytes.data(), uint32_t(bytes.size()), digest));
  EXPECT_EQ(Hex(digest), "e07b9907");
}

TEST(OneWayHash, ReshapesAnExistingDigestArray) {
  TDatArray<uint8_t> digest;
  // The array starts with content from Add(100); its count and capacity then follow each new
  // digest exactly, first down to 4 and then up to 16.
  digest.Add(100);
  ASSERT_TRUE(MEM_OneWayHash(MEM_ONEWAYHASH_BYTESUM, "abc", 3, digest));
  EXPECT_EQ(digest.GetCount(), 4u);
  EXPECT_EQ(digest.GetCapacity(), 4u);
  ASSERT_TRUE(MEM_OneWayHash(MEM_ONEWAYHASH_MD5, "abc", 3, digest));
  EXPECT_EQ(digest.GetCount(), 16u);
  EXPECT_EQ(digest.GetCapacity(), 16u);
}

TEST(OneWayHash, RefusesNullDataAndUnknownKinds) {
  TDatArray<uint8_t> digest;
  digest.AddItem(0xAB);
  // Null data is refused even with length 0. None of the three refusals touches the one item 0xAB.
  EXPECT_FALSE(MEM_OneWayHash(MEM_ONEWAYHASH_MD5, nullptr, 0, digest));
  EXPECT_FALSE(MEM_OneWayHash(MEM_ONEWAYHASH_BYTESUM, nullptr, 5, digest));
  EXPECT_FALSE(MEM_OneWayHash(EMemOneWayHash(3), "abc", 3, digest));
  ASSERT_EQ(digest.GetCount(), 1u);
  EXPECT_EQ(digest[0], 0xAB);
}
