// One-way digests of data blocks, so that a block saved to a file can be recognised
// as unchanged when it is read back.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"

namespace TRV {

enum EMemOneWayHash : int32_t {
  MEM_ONEWAYHASH_MD5 = 1,      // MD5 (RFC 1321): 16 bytes in the standard order
  MEM_ONEWAYHASH_BYTESUM = 2,  // sum of the bytes modulo 2^32: 4 bytes, least significant first
};

// Sets `digest` to exactly the digest's bytes (count and capacity 16 or 4) for the
// `length` bytes at `data` and returns true. A null `data` or an unknown kind gives
// false and leaves `digest` as it was. Reentrant.
bool MEM_OneWayHash(EMemOneWayHash kind, const void* data, uint32_t length, TDatArray<uint8_t>& digest);

}  // namespace TRV
