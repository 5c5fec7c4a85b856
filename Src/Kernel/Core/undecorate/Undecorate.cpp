// TrvUndecorate: the library's undecorator of C++ names, a program of its own so
// that a name built to make the demangler's work grow without end (back-references
// can expand a short name exponentially) costs this process, which the library
// bounds and stops, and never the studio's.
//
// It serves on the socket whose number is its one argument, one request after
// another: a name's length (32-bit, little-endian) and its bytes; it answers each
// with the length (32-bit, little-endian) and the bytes of the name's complete
// undecorated form, or 0 when the name stays as it is (the demangler cannot read
// it whole, or its form is longer than the library's bound). It ends at the end of
// its input or on anything else.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Core/PeUndecorate.h"
#include "llvm/Demangle/Demangle.h"

namespace {

bool ReadAll(int fd, void* into, size_t size) {
  char* at = static_cast<char*>(into);
  while (size) {
    const ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
  }
  return true;
}

bool WriteAll(int fd, const void* from, size_t size) {
  const char* at = static_cast<const char*>(from);
  while (size) {
    const ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
  }
  return true;
}

// The complete form of `name`, or "" when it stays as it is.
std::string Undecorated(const std::string& name) {
  size_t read = 0;
  // No flags: the complete form, with access, storage, calling convention, return
  // type and parameters. Null for a name the demangler cannot read.
  char* text = llvm::microsoftDemangle(name.c_str(), &read, nullptr, nullptr, nullptr);
  std::string result;
  // A name the demangler read only in part (bytes left after its end) is damaged;
  // a longer form is kept decorated rather than cut.
  if (text && read == name.size() && std::strlen(text) <= PE_UNDECORATED_MOST) result = text;
  std::free(text);
  return result;
}

// Ends the program as soon as the library's end of the socket closes, even in the
// middle of a name: no one is left to bound the work then.
void EndWithTheLibrary(int fd) {
  for (;;) {
    pollfd wait = {fd, POLLRDHUP, 0};
    if (poll(&wait, 1, -1) < 0 && errno == EINTR) continue;
    if (wait.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) _exit(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc != 2) return 2;
  char* end = nullptr;
  const long fd = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end || fd < 0 || fd > 65535) return 2;
  std::thread(EndWithTheLibrary, int(fd)).detach();
  for (;;) {
    uint8_t head[4];
    if (!ReadAll(int(fd), head, 4)) return 0;
    const uint32_t length = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    if (length > PE_DECORATED_MOST) return 2;
    std::string name(length, '\0');
    if (!ReadAll(int(fd), name.data(), length)) return 0;
    const std::string text = Undecorated(name);
    const uint32_t size = uint32_t(text.size());
    const uint8_t answer[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    if (!WriteAll(int(fd), answer, 4) || !WriteAll(int(fd), text.data(), text.size())) return 0;
  }
}
