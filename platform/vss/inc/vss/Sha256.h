// SHA-256 (FIPS 180-4), HMAC-SHA256 (RFC 2104) and PBKDF2-HMAC-SHA256 (RFC 8018),
// for the password hashes of the source-control users.
#pragma once

#include <cstddef>
#include <cstdint>

class CVssSha256 {
 public:
  static constexpr size_t kDigestSize = 32;
  static constexpr size_t kBlockSize = 64;

  CVssSha256() { Reset(); }
  void Reset();
  void Update(const void* data, size_t size);
  // Writes the digest and leaves the object to be Reset.
  void Final(uint8_t digest[kDigestSize]);

  static void Digest(const void* data, size_t size, uint8_t digest[kDigestSize]);

 private:
  void Block(const uint8_t* block);

  uint32_t mState[8];
  uint64_t mLength;  // bytes so far
  uint8_t mBuffer[kBlockSize];
  size_t mFill;
};

void VssHmacSha256(const void* key, size_t keySize, const void* data, size_t size,
                   uint8_t mac[CVssSha256::kDigestSize]);

// Fills `out` (`outSize` bytes) with PBKDF2-HMAC-SHA256 of the password and salt.
void VssPbkdf2Sha256(const void* password, size_t passwordSize, const void* salt, size_t saltSize, uint32_t rounds,
                     uint8_t* out, size_t outSize);
