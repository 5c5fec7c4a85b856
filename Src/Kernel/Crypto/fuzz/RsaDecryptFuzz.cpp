// RSA decryption on arbitrary streams and keys (nothing may be read past the input,
// and an accepted stream yields exactly what its records say: 64 bytes a record, or
// the 1 to 63 of a tail tag), and with a fixed key, encryption then decryption gives
// the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/RsaFixtures.h"
#include "Core/fuzz/CorpusSeeds.h"
#include "Crypto/Rsa.h"

using namespace TRV;
using namespace TRV::rsatest;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Input bytes copied to a heap block of exactly their size, so that a read past the
// end meets the sanitizer.
ByteArray Take(const uint8_t*& data, size_t& size, size_t want) {
  if (want > size) want = size;
  ByteArray a;
  a.SetCount(uint32_t(want));
  if (want) std::memcpy(a.GetData(), data, want);
  data += want;
  size -= want;
  return a;
}

// The plain length a sound stream decrypts to, walked from its records alone; -1
// for a stream that must be refused for its shape (a record or tail cut short, a
// tail length of 0 or above 63).
int64_t ExpectedLength(const uint8_t* in, size_t length) {
  const uint8_t* const end = in + length;
  int64_t total = 0;
  while (in < end) {
    const uint32_t recordLength = *in++;
    if (recordLength == 0) continue;
    if (size_t(end - in) < recordLength) return -1;
    in += recordLength;
    uint32_t count = 64;
    if (in < end && *in == 0xFF) {
      if (end - in < 2) return -1;
      count = in[1];
      in += 2;
      if (count == 0 || count > 63) return -1;
    }
    total += count;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Streams with the tail lengths that must be refused, after a sound record: flags
  // 0, the 70-byte public key of the fixed key (so the records decrypt), no private
  // exponent.
  OldKey key;
  fuzzseeds::Seeds seeds;
  for (uint8_t tail : {0, 64, 200, 255}) {
    std::vector<uint8_t> seed{0, uint8_t(key.publicKey.GetCount()), 0};
    seed.insert(seed.end(), key.publicKey.GetData(), key.publicKey.GetData() + key.publicKey.GetCount());
    for (uint8_t b : {1, 7, 0xFF, 3, 1, 9, 0xFF}) seed.push_back(b);
    seed.push_back(tail);
    static const char* const names[] = {"seed_tail_length_0", "seed_tail_length_64", "seed_tail_length_200",
                                        "seed_tail_length_255"};
    seeds.push_back({names[seeds.size()], seed});
  }
  fuzzseeds::SeedCorpusFolders(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OldKey key;
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  // Key sizes: the public key may run to the refused lengths; the private exponent is
  // kept short so that each record's power stays cheap.
  const size_t publicBytes = data[1], privateBytes = data[2] % 17;
  data += 3;
  size -= 3;
  ByteArray publicKey = Take(data, size, publicBytes);
  ByteArray privateKey = Take(data, size, privateBytes);
  ByteArray stream = Take(data, size, size);

  ByteArray output;
  bool ok = MATH_RsaDecrypt(stream.GetData(), stream.GetCount(), publicKey, privateKey, output);
  if (!ok) Check(output.GetCount() == 0 || !stream.GetData() || publicKey.GetCount() < 4);
  // What was accepted is what the records say; a stream of a bad shape is refused.
  const int64_t expected = stream.GetCount() ? ExpectedLength(stream.GetData(), stream.GetCount()) : -1;
  if (ok) Check(expected >= 0 && output.GetCount() == uint64_t(expected));
  if (expected < 0) Check(!ok);

  if (flags & 1) {
    // The same stream bytes as plain text with the fixed key: encrypt with e, decrypt
    // with d (one block at most, the private power dominates).
    uint32_t plainBytes = stream.GetCount() < 64 ? stream.GetCount() : 64;
    if (plainBytes == 0) return 0;
    std::vector<uint8_t> plain(stream.GetData(), stream.GetData() + plainBytes);
    ByteArray encrypted, decrypted, none;
    ByteArray privateCopy = key.privateKey;
    Check(MATH_RsaEncrypt(plain.data(), plain.size(), key.publicKey, none, encrypted));
    Check(MATH_RsaDecrypt(encrypted.GetData(), encrypted.GetCount(), key.publicKey, privateCopy, decrypted));
    Check(decrypted.GetCount() == plain.size() && std::memcmp(decrypted.GetData(), plain.data(), plain.size()) == 0);
  }
  return 0;
}
