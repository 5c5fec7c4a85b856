// RSA decryption on arbitrary streams and keys (nothing may be read past the input),
// and with a fixed key, encryption then decryption gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/RsaFixtures.h"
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

}  // namespace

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
  ByteArray stream = Take(data, size, size < 384 ? size : 384);

  ByteArray output;
  bool ok = MATH_RsaDecrypt(stream.GetData(), stream.GetCount(), publicKey, privateKey, output);
  if (!ok) Check(output.GetCount() == 0 || !stream.GetData() || publicKey.GetCount() < 4);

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
