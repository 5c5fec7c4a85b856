// RSA encryption and decryption of byte strings in the record stream.
#include "Crypto/Rsa.h"

#include <cstdint>
#include <cstring>

#include "Crypto/MathBigInt.h"

namespace TRV {

namespace {

constexpr uint32_t BlockSize = 64;        // plain bytes per record
constexpr uint32_t FieldStart = 3;        // the modulus or exponent field of a key
constexpr uint32_t MaxKeyBytes = 3 + 256; // a field fills at most one number
constexpr uint32_t MaxModulusBytes = 127; // the power is exact for moduli below 2^1016
constexpr uint8_t TailTag = 0xFF;
constexpr uint32_t MaxRecordLength = 254; // 0xFF never begins a record

using ByteArray = TDatArray<unsigned char>;

struct RsaKey {
  CMathBigInt modulus, exponent;
};

// The number whose bytes, least significant first, are key bytes [from, count).
CMathBigInt ReadField(const ByteArray& key, uint32_t from, uint32_t to) {
  CMathBigInt n(0);
  if (to > from) std::memcpy(n.Bytes(), key.GetData() + from, to - from);
  return n;
}

// True when [data, data + length) meets `output`'s block.
bool Overlaps(const void* data, uint64_t length, const ByteArray& output) {
  if (!output.GetData()) return false;
  auto d = reinterpret_cast<uintptr_t>(data), b = reinterpret_cast<uintptr_t>(output.GetData());
  return d >= b ? d - b < output.GetCapacity() : b - d < length;
}

uint32_t SignificantBytes(const CMathBigInt& n) {
  uint32_t count = CMathBigInt::ByteCount;
  while (count > 0 && n.Bytes()[count - 1] == 0) --count;
  return count;
}

// The checks and key reading shared by both directions, in this order: arguments that
// leave `output` alone; the keys read into numbers; `output` cleared; the keys'
// shapes and the modulus checked. True when the transform may run.
bool Prepare(const void* data, uint64_t length, const ByteArray& publicKey, const ByteArray& privateKey,
                    ByteArray& output, RsaKey& key) {
  if (!data || length == 0 || publicKey.GetCount() < 4) return false;
  if (Overlaps(data, length, output)) return false;
  const uint32_t publicCount = publicKey.GetCount(), privateCount = privateKey.GetCount();
  const bool shapesOk =
      publicCount <= MaxKeyBytes && (privateCount == 0 || (privateCount >= 4 && privateCount <= MaxKeyBytes));
  if (shapesOk) {
    key.modulus = ReadField(publicKey, FieldStart, publicCount);
    key.exponent = privateCount ? ReadField(privateKey, FieldStart, privateCount) : ReadField(publicKey, 0, FieldStart);
  }
  output.Clear();
  if (!shapesOk) return false;
  return CMathBigInt(1) < key.modulus && SignificantBytes(key.modulus) <= MaxModulusBytes;
}

void Append(ByteArray& output, const void* bytes, uint32_t count) {
  if (count == 0) return;
  uint32_t at = output.Add(count);
  std::memcpy(output.GetData() + at, bytes, count);
}

void AppendByte(ByteArray& output, uint8_t byte) { Append(output, &byte, 1); }

bool Refuse(ByteArray& output) {
  output.Clear();
  return false;
}

}  // namespace

bool MATH_RsaEncrypt(void* data, unsigned long length, const ByteArray& publicKey, ByteArray& privateKey,
                     ByteArray& output) {
  RsaKey key;
  if (!Prepare(data, length, publicKey, privateKey, output, key)) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  for (uint64_t remaining = length; remaining > 0;) {
    const uint32_t n = remaining >= BlockSize ? BlockSize : uint32_t(remaining);
    CMathBigInt x(0);
    std::memcpy(x.Bytes(), in, n);
    if (!(x < key.modulus)) return Refuse(output);
    const CMathBigInt r = x.PowMod(key.exponent, key.modulus);
    uint32_t recordLength = MaxRecordLength;
    while (recordLength > 0 && r.Bytes()[recordLength - 1] == 0) --recordLength;
    // A zero result still takes one value byte: the record 00 decrypts to nothing,
    // which would lose the block.
    if (recordLength == 0) recordLength = 1;
    AppendByte(output, uint8_t(recordLength));
    Append(output, r.Bytes(), recordLength);
    if (n < BlockSize) {
      AppendByte(output, TailTag);
      AppendByte(output, uint8_t(n));
    }
    in += n;
    remaining -= n;
  }
  return true;
}

bool MATH_RsaDecrypt(void* data, unsigned long length, const ByteArray& publicKey, ByteArray& privateKey,
                     ByteArray& output) {
  RsaKey key;
  if (!Prepare(data, length, publicKey, privateKey, output, key)) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  const uint8_t* const end = in + length;
  while (in < end) {
    const uint32_t recordLength = *in++;
    if (recordLength == 0) continue;  // carries nothing
    if (uint64_t(end - in) < recordLength) return Refuse(output);
    CMathBigInt x(0);
    std::memcpy(x.Bytes(), in, recordLength);
    in += recordLength;
    if (!(x < key.modulus)) return Refuse(output);
    const CMathBigInt r = x.PowMod(key.exponent, key.modulus);
    uint32_t count = BlockSize;
    if (in < end && *in == TailTag) {
      if (end - in < 2) return Refuse(output);
      count = in[1];
      in += 2;
      // Only a short final block is tagged: a length of 0 or of a whole block or
      // more would hand out bytes the record never held.
      if (count == 0 || count >= BlockSize) return Refuse(output);
    }
    Append(output, r.Bytes(), count);
  }
  return true;
}

}  // namespace TRV
