/*
 * Computes SHA-256 digests by streaming input through a block-sized buffer into an eight-word
 * chaining state, and builds HMAC-SHA-256 and PBKDF2-SHA-256 on top of it. Reset sets the starting
 * state. Update sends whole blocks straight to Block and buffers the rest. Final pads the message
 * with its bit length and writes the state out big-endian. Digest runs Update and Final for one
 * buffer, and PBKDF2 hashes the keyed pads once and copies those hashers for each of its HMACs.
 */
#include "vss/Sha256.h"

#include <cstring>

namespace {

// Added one per round in Block, in order: one entry for each of the 64 rounds.
const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right by n bits; every call here passes n from 2 to 25, so neither shift reaches 32.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void CVssSha256::Reset() {
  static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Starts the chaining state over and empties the buffer, so a new message can be hashed.
  memcpy(mState, kInit, sizeof mState);
  mLength = 0;
  mFill = 0;
}

void CVssSha256::Block(const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  // Expands the schedule to 64 words, each built from four earlier ones, one word per round.
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // Works on copies so the incoming state can be added back after the rounds.
  uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
  uint32_t e = mState[4], f = mState[5], g = mState[6], h = mState[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    uint32_t t1 = h + s1 + ch + kRound[i] + w[i];
    uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
    uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = s0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding the round results to the incoming state chains this block onto the ones before it.
  mState[0] += a;
  mState[1] += b;
  mState[2] += c;
  mState[3] += d;
  mState[4] += e;
  mState[5] += f;
  mState[6] += g;
  mState[7] += h;
}

void CVssSha256::Update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Counts every byte given, including the padding that Final feeds through here.
  mLength += size;
  while (size > 0) {
    // Whole blocks are hashed straight from the caller's memory only while nothing is buffered, so
    // bytes stay in order.
    if (mFill == 0 && size >= kBlockSize) {
      Block(p);
      p += kBlockSize;
      size -= kBlockSize;
      continue;
    }
    // Takes what fits in the buffer: with mFill 10 and size 100, 54 bytes complete a block and the
    // remaining 46 are buffered on the next pass.
    size_t n = kBlockSize - mFill < size ? kBlockSize - mFill : size;
    memcpy(mBuffer + mFill, p, n);
    mFill += n;
    p += n;
    size -= n;
    if (mFill == kBlockSize) {
      Block(mBuffer);
      mFill = 0;
    }
  }
}

void CVssSha256::Final(uint8_t digest[kDigestSize]) {
  // Taken before the padding is fed, since those Update calls also raise mLength.
  uint64_t bits = mLength * 8;
  uint8_t pad = 0x80;
  Update(&pad, 1);
  uint8_t zero = 0;
  while (mFill != 56) Update(&zero, 1);
  uint8_t length[8];
  // The bit length, most significant byte first; these 8 bytes bring the block to 64, so Update
  // hashes it.
  for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (56 - 8 * i));
  Update(length, 8);
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = uint8_t(mState[i] >> 24);
    digest[4 * i + 1] = uint8_t(mState[i] >> 16);
    digest[4 * i + 2] = uint8_t(mState[i] >> 8);
    digest[4 * i + 3] = uint8_t(mState[i]);
  }
}

void CVssSha256::Digest(const void* data, size_t size, uint8_t digest[kDigestSize]) {
  CVssSha256 sha;
  sha.Update(data, size);
  sha.Final(digest);
}

void VssHmacSha256(const void* key, size_t keySize, const void* data, size_t size,
                   uint8_t mac[CVssSha256::kDigestSize]) {
  // A key longer than a block is replaced by its digest; a shorter one fills the front of the
  // block and the rest stays zero.
  uint8_t block[CVssSha256::kBlockSize] = {};
  if (keySize > CVssSha256::kBlockSize)
    CVssSha256::Digest(key, keySize, block);
  else if (keySize > 0)
    memcpy(block, key, keySize);
  uint8_t pad[CVssSha256::kBlockSize];
  CVssSha256 inner;
  // Inner pass: the key block XOR 0x36, followed by the data.
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
  inner.Update(pad, sizeof pad);
  inner.Update(data, size);
  uint8_t innerDigest[CVssSha256::kDigestSize];
  inner.Final(innerDigest);
  CVssSha256 outer;
  // The same buffer is reused for the outer pad, which is followed by the inner digest.
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5c;
  outer.Update(pad, sizeof pad);
  outer.Update(innerDigest, sizeof innerDigest);
  outer.Final(mac);
}

void VssPbkdf2Sha256(const void* password, size_t passwordSize, const void* salt, size_t saltSize, uint32_t rounds,
                     uint8_t* out, size_t outSize) {
  // U1 = HMAC(P, S || INT(i)), Uj = HMAC(P, Uj-1), block i = U1 ^ ... ^ Uc. The
  // keyed inner and outer states are made once and copied for every HMAC.
  uint8_t block[CVssSha256::kBlockSize] = {};
  if (passwordSize > CVssSha256::kBlockSize)
    CVssSha256::Digest(password, passwordSize, block);
  else if (passwordSize > 0)
    memcpy(block, password, passwordSize);
  uint8_t pad[CVssSha256::kBlockSize];
  // Each keyed hasher has absorbed exactly one pad block; copying it avoids hashing the pad again
  // in every HMAC.
  CVssSha256 innerKeyed, outerKeyed;
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
  innerKeyed.Update(pad, sizeof pad);
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5c;
  outerKeyed.Update(pad, sizeof pad);
  auto hmac = [&](const uint8_t* first, size_t firstSize, const uint8_t* second, size_t secondSize,
                  uint8_t mac[CVssSha256::kDigestSize]) {
    // `mac` may be the same buffer as `first`, because `first` is fully hashed before `mac` is
    // written.
    CVssSha256 inner = innerKeyed;
    inner.Update(first, firstSize);
    if (secondSize) inner.Update(second, secondSize);
    uint8_t innerDigest[CVssSha256::kDigestSize];
    inner.Final(innerDigest);
    CVssSha256 outer = outerKeyed;
    outer.Update(innerDigest, sizeof innerDigest);
    outer.Final(mac);
  };
  for (uint32_t index = 1; outSize > 0; ++index) {
    // The block index as 4 big-endian bytes, appended after the salt.
    const uint8_t counter[4] = {uint8_t(index >> 24), uint8_t(index >> 16), uint8_t(index >> 8), uint8_t(index)};
    uint8_t u[CVssSha256::kDigestSize], t[CVssSha256::kDigestSize];
    hmac(static_cast<const uint8_t*>(salt), saltSize, counter, sizeof counter, u);
    memcpy(t, u, sizeof t);
    for (uint32_t r = 1; r < rounds; ++r) {
      hmac(u, sizeof u, nullptr, 0, u);
      for (size_t k = 0; k < sizeof t; ++k) t[k] ^= u[k];
    }
    // The last block is cut to what remains: 40 bytes wanted takes 32 from block 1, then 8 from
    // block 2.
    size_t n = outSize < sizeof t ? outSize : sizeof t;
    memcpy(out, t, n);
    out += n;
    outSize -= n;
  }
}
