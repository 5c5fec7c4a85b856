/*
 * Fills buffers with secure random bytes through one swappable function pointer. By default that
 * is getrandom(), falling back to /dev/urandom when the kernel lacks the call. MATH_SecureRandom
 * forwards to the current source, and MATH_SetSecureRandom swaps it.
 */
#include "Crypto/SecureRandom.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TRV {

namespace {

// /dev/urandom, for kernels without getrandom(); it must be a character device.
bool ReadUrandom(uint8_t* out, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  // Anything at the path that is not a character device fails the read.
  bool ok = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  while (ok && size > 0) {
    ssize_t got = read(fd, out, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = false;
      break;
    }
    out += got;
    size -= size_t(got);
  }
  close(fd);
  return ok;
}

bool SystemRandom(void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Only the bytes still missing go to /dev/urandom; those already filled are kept.
      if (errno == ENOSYS) return ReadUrandom(out, size);
      return false;
    }
    if (got == 0) return false;
    out += got;
    size -= size_t(got);
  }
  return true;
}

MathSecureRandomFunc sSource = &SystemRandom;

}  // namespace

bool MATH_SecureRandom(void* buffer, size_t size) { return sSource(buffer, size); }

MathSecureRandomFunc MATH_SetSecureRandom(MathSecureRandomFunc func) {
  MathSecureRandomFunc previous = sSource;
  // Mapping null to the system source means sSource is never null when MATH_SecureRandom calls it.
  sSource = func ? func : &SystemRandom;
  return previous;
}

}  // namespace TRV
