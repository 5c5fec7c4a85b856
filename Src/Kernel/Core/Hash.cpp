// One-way digests: MD5 as published in RFC 1321, and the additive byte sum.
#include "Core/Hash.h"

#include <cstring>

namespace TRV {

namespace {

// Rotates left by `n`. Every shift passed by the steps below lies between 4 and 23, so neither
// shift here reaches 32.
inline uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Reads four bytes as one little-endian word, the order in which MD5 takes its message words. On a
// little-endian host a plain copy gives the same value, and memcpy needs no alignment of `p`.
inline uint32_t LoadLe32(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
#else
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
#endif
}

// Writes the low byte first whatever the host order, so the bit count and the digest come out
// identical on every host.
inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The four auxiliary functions, in forms with fewer operations than the RFC's.
// G's two terms never share a bit, so they can be added to `a` one at a time,
// which shortens the dependency chain through `b`.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// One step adds the round function, the message word and the constant to `a`, rotates, then adds
// `b`. The callers pass a, b, c, d in rotated roles, so each variable is updated on every fourth
// step.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);           \
  a = Rotl(a, s) + (b);

#define MD5_STEP_G(a, b, c, d, x, t, s)         \
  a += (x) + (t) + ((c) & ~(d));                \
  a += (b) & (d);                               \
  a = Rotl(a, s) + (b);

// Hashes `blocks` whole 64-byte blocks at `data` into `state`.
void Md5Blocks(uint32_t state[4], const uint8_t* data, size_t blocks) {
  // The state is kept in locals for the whole run and stored back only after the last block.
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Advances 64 bytes per block. With `blocks` 0 nothing is read, and the state is written back
  // unchanged.
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(data + 4 * i);
    // The values from before this block are kept so that they can be added back after the 64
    // steps.
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22)

    MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5)
    MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9)
    MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14)
    MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
    MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5)
    MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9)
    MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14)
    MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
    MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5)
    MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9)
    MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14)
    MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20)
    MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5)
    MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
    MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14)
    MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)

    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

// MD5 of `length` bytes. Whole blocks are hashed where they lie; only the end of
// the message (the last partial block, 0x80, zeros and the bit count: one or two
// blocks) is assembled in a scratch area.
void Md5(const uint8_t* data, uint32_t length, uint8_t digest[16]) {
  // The fixed starting state. Both calls to Md5Blocks update it in place, the whole blocks first
  // and then the tail.
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  // Example: length 100 gives one whole block hashed where it lies and a rest of 36 bytes.
  const uint32_t whole = length / 64;
  Md5Blocks(state, data, whole);

  // Zero-initialised, so the padding zeros need no separate fill. 128 bytes hold the worst case: a
  // rest of 63, the 0x80 byte and the 8-byte count.
  uint8_t tail[128] = {};
  const uint32_t rest = length % 64;
  std::memcpy(tail, data + size_t(whole) * 64, rest);
  tail[rest] = 0x80;
  // The 8-byte count must fit after the 0x80 byte. A rest up to 55 leaves room in one block (55 +
  // 1 + 8 = 64). A rest of 56 to 63 needs a second block; for example, length 60 puts the count at
  // bytes 120 to 127.
  const uint32_t tailSize = rest < 56 ? 64 : 128;
  // 32-bit lengths: the 64-bit bit count has length >> 29 as its high word.
  StoreLe32(tail + tailSize - 8, length << 3);
  // Example: length 100 gives a low word of 800 and a high word of 0. Only lengths of 2^29 bytes
  // or more give a non-zero high word.
  StoreLe32(tail + tailSize - 4, length >> 29);
  Md5Blocks(state, tail, tailSize / 64);

  // The digest is the four state words, each written low byte first.
  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, state[i]);
}

}  // namespace

bool MEM_OneWayHash(EMemOneWayHash kind, const void* data, uint32_t length, TDatArray<uint8_t>& digest) {
  // Checked before anything is written, so `digest` stays as it was. Length 0 with non-null data
  // still hashes the empty message.
  if (!data) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  switch (kind) {
    case MEM_ONEWAYHASH_MD5: {
      // The digest is made in a local buffer first, and `digest` is resized only once it is ready.
      uint8_t out[16];
      Md5(bytes, length, out);
      digest.SetCount(16);
      std::memcpy(digest.GetData(), out, 16);
      return true;
    }
    case MEM_ONEWAYHASH_BYTESUM: {
      uint32_t sum = 0;
      // The sum wraps modulo 2^32 in uint32_t. For example, bytes 0xFF and 0x01 give 0x100, which
      // is stored as 00 01 00 00.
      for (uint32_t i = 0; i < length; ++i) sum += bytes[i];
      digest.SetCount(4);
      StoreLe32(digest.GetData(), sum);
      return true;
    }
    // An unknown kind returns before `digest` is touched.
    default:
      return false;
  }
}

}  // namespace TRV
