// The hashes behind the password records, against the published test vectors.
#include "vss/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte becomes two lowercase digits, high nibble first, so 0xab gives "ab".
std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    uint8_t digest[CVssSha256::kDigestSize];
    CVssSha256::Digest(c.message.data(), c.message.size(), digest);
    // The failure message shows the size, not the message, which can be a million bytes.
    EXPECT_EQ(Hex(digest, sizeof digest), c.digest) << c.message.size();
    // Fed in uneven pieces, across block edges.
    CVssSha256 sha;
    for (size_t at = 0; at < c.message.size();) {
      // Piece sizes are 1 + at % 67, giving 1, 2, 4, 8, 16, 32, 64, 61 and so on. Pieces therefore
      // start and end at many offsets relative to the 64-byte blocks. The empty message runs no
      // Update at all, so Final works on a fresh state.
      size_t n = std::min<size_t>(c.message.size() - at, 1 + at % 67);
      sha.Update(c.message.data() + at, n);
      at += n;
    }
    sha.Final(digest);
    EXPECT_EQ(Hex(digest, sizeof digest), c.digest) << c.message.size();
  }
}

TEST(Sha256, Hmac) {
  uint8_t mac[CVssSha256::kDigestSize];
  // The key is twenty bytes of 0x0b, shorter than a block, so it is padded rather than hashed.
  std::string key(20, '\x0b');
  VssHmacSha256(key.data(), key.size(), "Hi There", 8, mac);
  EXPECT_EQ(Hex(mac, sizeof mac), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  VssHmacSha256("Jefe", 4, "what do ya want for nothing?", 28, mac);
  EXPECT_EQ(Hex(mac, sizeof mac), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than a block is hashed first.
  std::string longKey(131, '\xaa');
  const char text[] = "Test Using Larger Than Block-Size Key - Hash Key First";
  // sizeof text - 1 leaves the array's terminating NUL out of the message.
  VssHmacSha256(longKey.data(), longKey.size(), text, sizeof text - 1, mac);
  EXPECT_EQ(Hex(mac, sizeof mac), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Sha256, Pbkdf2) {
  struct Case {
    const char* password;
    const char* salt;
    uint32_t rounds;
    size_t size;
    const char* key;
  } cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
  };
  for (const Case& c : cases) {
    // The buffer holds the largest case. Only c.size bytes are compared, and a 64-byte key needs
    // two 32-byte PBKDF2 blocks.
    uint8_t key[64];
    VssPbkdf2Sha256(c.password, strlen(c.password), c.salt, strlen(c.salt), c.rounds, key, c.size);
    EXPECT_EQ(Hex(key, c.size), c.key) << c.rounds;
  }
}

}  // namespace
