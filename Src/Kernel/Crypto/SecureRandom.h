// Random bytes for key material, from the operating system's secure source.
#pragma once

#include <cstddef>

namespace TRV {

// A source of secure random bytes: fills `size` bytes at `buffer`; false when it
// cannot (the bytes are then not to be used).
using MathSecureRandomFunc = bool (*)(void* buffer, size_t size);

// Fills `size` bytes from the current secure source: by default getrandom() (retried
// on EINTR and short reads), or /dev/urandom on a kernel without it. False when the
// source fails.
bool MATH_SecureRandom(void* buffer, size_t size);

// Test hook: makes `func` the secure source and returns the one it replaces; null
// restores the system's source.
MathSecureRandomFunc MATH_SetSecureRandom(MathSecureRandomFunc func);

}  // namespace TRV
