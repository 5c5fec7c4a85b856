// RSA on byte arrays: encryption and decryption of a byte string with a key pair, and
// key generation.
//
// This is textbook RSA: no padding, so a block always encrypts to the same record
// (deterministic) and records can be combined arithmetically (malleable). Stored
// streams and peers use this raw form, which is why it is kept.
//
// Key layout, 128 bytes for keys made here (at most 259 are read): bytes 0-2 the
// public exponent e, bytes 3 on the modulus n (public key) or the private exponent d
// (private key), least significant byte first. Both keys carry e.
//
// Encrypted stream: per 64-byte block of plain text one record, L (1 byte, at most
// 254) then the L low bytes of block^E mod n; after the record of a final block
// shorter than 64 bytes, the tail tag 0xFF and the plain length (1-63). An all-zero
// block is the record 01 00. A record 00 carries nothing and yields nothing.
#pragma once

#include "Core/DatArray.h"

namespace TRV {

// Encrypts `length` bytes at `data` into `output` (cleared first, then filled). The
// modulus comes from `publicKey`; the exponent from `privateKey` when it is not
// empty, else bytes 0-2 of `publicKey`. Keys are read before `output` is touched, so
// `output` may be one of the key arrays; `data` must not lie in `output`'s block.
// False, with `output` as it was: null data, length 0, a public key under 4 bytes,
// data inside `output`. False, with `output` empty: a private key of 1-3 bytes, a key
// over 259 bytes, a modulus of 0 or 1 or of more than 127 significant bytes, a block
// value not below the modulus. True otherwise.
bool MATH_RsaEncrypt(void* data, unsigned long length, const TDatArray<unsigned char>& publicKey,
                     TDatArray<unsigned char>& privateKey, TDatArray<unsigned char>& output);

// Decrypts an encrypted stream into `output`: 64 bytes per record, or the count of a
// tail tag that follows it. Keys and refusals as for MATH_RsaEncrypt; a stream that is
// cut short (a record running past the end, a tail tag without its length), a tail
// length of 0 or above 63, or a record value not below the modulus is refused too:
// false, `output` empty. Nothing is read past data + length.
bool MATH_RsaDecrypt(void* data, unsigned long length, const TDatArray<unsigned char>& publicKey,
                     TDatArray<unsigned char>& privateKey, TDatArray<unsigned char>& output);

// Makes a key pair: two distinct 62-byte primes from the operating system's secure
// source (a modulus of 989-992 bits), e the first of 65537, 17, 3 that is coprime with
// (p-1)(q-1), else a random 24-bit value from the secure source, and d = e^-1 mod
// (p-1)(q-1). Each array ends with exactly 128 bytes, the public key written first, so
// one array passed twice holds the private key. When the secure source fails, both
// arrays are left empty and an error is logged. Stock generator 1 is not seeded; the
// prime test draws its bases from it; the current generator is restored.
void MATH_RsaGenerateKeys(TDatArray<unsigned char>& publicKey, TDatArray<unsigned char>& privateKey);

}  // namespace TRV
