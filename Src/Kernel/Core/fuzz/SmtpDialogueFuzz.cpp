// The mail dialogue against a scripted peer: a server on loopback answers every
// connection with the input's bytes and hangs up. Whatever it says, the send ends
// at once (never waiting out the timeout on a peer that closed) and is reported as
// a success only when the peer's replies made it one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "Core/Sys.h"
#include "win32/Registry.h"

namespace {

// The script of the current input, handed to the server thread.
std::mutex gLock;
std::string gScript;
int gListener = -1;
uint16_t gPort = 0;

void Serve() {
  for (;;) {
    int fd = accept4(gListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string script;
    {
      std::lock_guard<std::mutex> guard(gLock);
      script = gScript;
    }
    if (!script.empty()) send(fd, script.data(), script.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    char buffer[4096];
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, 2000) == 1 && recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
  }
}

void Start() {
  gListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(a);
  if (bind(gListener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(gListener, 16) != 0 ||
      getsockname(gListener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    std::abort();
  gPort = ntohs(a.sin_port);
  std::thread(Serve).detach();
  RegStoreUseMemory();
  TRV::SYS_MailSetPort(gPort);
  TRV::SYS_MailSetTimeout(5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  std::string script(reinterpret_cast<const char*>(data), size);
  {
    std::lock_guard<std::mutex> guard(gLock);
    gScript = script;
  }
  bool sent = TRV::SYS_MailSend("", "to@example.test", "", "from@example.test", "127.0.0.1", "S", "T", false);
  // Success needs the six replies in order; anything short of them fails.
  if (sent && script.find("221") == std::string::npos) std::abort();
  return 0;
}
