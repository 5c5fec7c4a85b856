// The SMTP mail sender.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "Core/Log.h"
#include "Core/SmtpReply.h"
#include "Core/Sys.h"

namespace TRV {

namespace {

std::atomic<uint16_t> gMailPort{25};
std::atomic<uint32_t> gMailTimeout{60};  // seconds

// The most characters a line of a mail may hold, its line end not counted.
constexpr size_t kMostLineChars = 998;

struct SMailSettings {
  std::string receiverName, receiverAddress, senderName, senderAddress, server, subject, text;
};

// Threaded sends run one at a time on a worker that owns all it uses: its
// settings, with the account's defaults already read, and the message. The
// process's exit waits for a running worker (see WaitAtExit), so that no send is
// cut off by the exit and no worker outlives the log and the registry.
struct SMailWorkers {
  std::mutex lock;
  std::condition_variable done;
  bool sending = false;  // a worker runs
  int fd = -1;           // its connection, while it has one
  bool exitHooked = false;
};
// Never freed: a worker may still use it while the process's statics go.
SMailWorkers& Workers() {
  static SMailWorkers* workers = new SMailWorkers;
  return *workers;
}

bool IsEmpty(const char* s) { return !s || !*s; }

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string Bracketed(const std::string& address) {
  return !address.empty() && address[0] == '<' ? address : "<" + address + ">";
}

// Reads a registry default into `out`; false when it is missing or empty.
bool ReadDefault(const char* path, std::string& out) {
  CDatString text;
  if (!SYS_RegKeyGetText(path, text) || text.GetLength() == 0) return false;
  out = *text;
  return true;
}

// The text as SMTP wants it: every line end CRLF, every line that starts with a
// dot doubled, and a final CRLF.
std::string MessageBody(const std::string& text) {
  std::string body;
  body.reserve(text.size() + text.size() / 32 + 2);
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      body += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') body += '.';
    body += c;
    lineStart = false;
  }
  body += "\r\n";
  return body;
}

// The name this host gives in HELO: its host name when that is a plain domain
// name, else the address literal of the connection's local end.
std::string HeloName(int fd) {
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) == 0 && host[0]) {
    bool plain = true;
    for (const char* p = host; *p; ++p)
      if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
            *p == '.'))
        plain = false;
    if (plain) return host;
  }
  sockaddr_storage local;
  socklen_t length = sizeof(local);
  char text[INET6_ADDRSTRLEN] = {};
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    if (local.ss_family == AF_INET &&
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof(text)))
      return std::string("[") + text + "]";
    if (local.ss_family == AF_INET6 &&
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, text, sizeof(text)))
      return std::string("[IPv6:") + text + "]";
  }
  return "localhost";
}

// One SMTP connection.
class CSmtpConnection {
 public:
  CSmtpConnection() = default;
  CSmtpConnection(const CSmtpConnection&) = delete;
  CSmtpConnection& operator=(const CSmtpConnection&) = delete;
  ~CSmtpConnection() {
    if (mFd >= 0) close(mFd);
  }

  bool Connect(const std::string& server, uint16_t port, uint32_t timeout) {
    mTimeoutMs = int(timeout ? timeout : 1) * 1000;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(server.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || !found) {
      LOG_Logf("SYS_MailSend: cannot resolve the server %s (%s)", server.c_str(), gai_strerror(rc));
      return false;
    }
    for (addrinfo* a = found; a && mFd < 0; a = a->ai_next) mFd = ConnectTo(a);
    freeaddrinfo(found);
    if (mFd < 0) {
      LOG_Logf("SYS_MailSend: cannot connect to %s port %u", server.c_str(), unsigned(port));
      return false;
    }
    return true;
  }

  int Fd() const { return mFd; }

  // The timeout bounds the whole send and each whole reply, not each wait: a peer
  // that takes or gives one byte at a time cannot hold the dialogue for ever.
  bool Send(const std::string& bytes) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(mTimeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
      if (!Wait(POLLOUT, deadline)) return Fail("timed out sending");
      ssize_t n = send(mFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return Fail("the connection failed while sending");
      done += size_t(n);
    }
    return true;
  }

  // Reads one complete reply and compares its code with `expected` (or, when given,
  // `alsoExpected`).
  bool Expect(int expected, int alsoExpected = 0) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(mTimeoutMs);
    int code = 0;
    for (;;) {
      CSmtpReplyReader::EResult r = mReader.Next(code);
      if (r == CSmtpReplyReader::SMTP_REPLY_DONE) break;
      if (r == CSmtpReplyReader::SMTP_REPLY_BAD) {
        LOG_Logf("SYS_MailSend: the server's reply is not SMTP: \"%s\"", mReader.LastLine().c_str());
        return false;
      }
      char buffer[512];
      if (!Wait(POLLIN, deadline)) return Fail("timed out waiting for the server");
      ssize_t n = recv(mFd, buffer, sizeof(buffer), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n == 0) return Fail("the server closed the connection");
      if (n < 0) return Fail("the connection failed while receiving");
      mReader.Feed(buffer, size_t(n));
    }
    if (code != expected && (alsoExpected == 0 || code != alsoExpected)) {
      LOG_Logf("Expected %d, got %d", expected, code);
      return false;
    }
    return true;
  }

 private:
  int ConnectTo(const addrinfo* a) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) return -1;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
    if (errno == EINPROGRESS) {
      pollfd p = {fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof(error);
      if (poll(&p, 1, mTimeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
        return fd;
    }
    close(fd);
    return -1;
  }

  typedef std::chrono::steady_clock Clock;

  // Waits for `events` until `deadline`; false once it has passed.
  bool Wait(short events, Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p = {mFd, events, 0};
      int rc = poll(&p, 1, int(left));
      if (rc < 0 && errno == EINTR) continue;
      return rc == 1;
    }
  }

  static bool Fail(const char* what) {
    LOG_Logf("SYS_MailSend: %s", what);
    return false;
  }

  int mFd = -1;
  int mTimeoutMs = 60000;
  CSmtpReplyReader mReader;
};

// A display name as the header writes it: as it is when it is words of plain
// characters, else as a quoted string, so that no character of it (a comma, a
// bracket, a colon) can add an address to the header.
std::string DisplayName(const std::string& name) {
  auto plain = [](unsigned char c) {
    return std::isalnum(c) || c >= 0x80 || c == ' ' || std::strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr;
  };
  bool quote = name.front() == ' ' || name.back() == ' ';
  for (unsigned char c : name) quote = quote || !plain(c);
  if (!quote) return name;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Whether a bracketed address is one address and nothing more: a local part and a
// domain around the one "@" it holds, with no blank, control character, bracket,
// comma or semicolon that could add a parameter to the dialogue or a recipient to
// the header, and a domain of labels that are not empty ("a@b@c" and "a@x..y" are
// not addresses a server can deliver to).
bool IsOneAddress(const std::string& bracketed) {
  if (bracketed.size() < 2 || bracketed.front() != '<' || bracketed.back() != '>') return false;
  std::string inner = bracketed.substr(1, bracketed.size() - 2);
  size_t at = inner.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == inner.size() || inner.find('@', at + 1) != std::string::npos)
    return false;
  for (unsigned char c : inner)
    if (c <= ' ' || c == 0x7F || std::strchr("<>,;", c)) return false;
  const std::string domain = inner.substr(at + 1);
  return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string::npos;
}

// The whole message of a send, made before anything goes over the network, with its
// envelope addresses; false, logged, for settings that cannot make a mail.
bool Prepare(SMailSettings& m, std::string& from, std::string& to, std::string& message) {
  // Outside text must not add lines to the dialogue or the header.
  const struct {
    const std::string& value;
    const char* what;
  } checked[] = {{m.receiverName, "recipient name"}, {m.receiverAddress, "recipient address"},
                 {m.senderName, "sender name"},       {m.senderAddress, "sender address"},
                 {m.server, "server"},                {m.subject, "subject"}};
  for (const auto& c : checked)
    if (HasLineBreak(c.value)) {
      LOG_Logf("SYS_MailSend: line break in the %s refused", c.what);
      return false;
    }

  if (m.server.empty() && !ReadDefault(SYS_MAIL_SERVER_VALUE, m.server)) {
    LOG_Logf("SYS_MailSend: no SMTP server given or set");
    return false;
  }
  if (m.senderAddress.empty() && !ReadDefault(SYS_MAIL_ADDRESS_VALUE, m.senderAddress)) {
    LOG_Logf("SYS_MailSend: no sender address given or set");
    return false;
  }
  if (m.senderName.empty()) ReadDefault(SYS_MAIL_NAME_VALUE, m.senderName);
  // The registry's values are outside text as well.
  if (HasLineBreak(m.server) || HasLineBreak(m.senderAddress) || HasLineBreak(m.senderName)) {
    LOG_Logf("SYS_MailSend: line break in the mail account's settings refused");
    return false;
  }
  from = Bracketed(m.senderAddress);
  to = m.receiverAddress.empty() ? from : Bracketed(m.receiverAddress);
  if (!IsOneAddress(from) || !IsOneAddress(to)) {
    LOG_Logf("SYS_MailSend: \"%s\" is not one mail address: refused", (IsOneAddress(from) ? to : from).c_str());
    return false;
  }
  if (m.subject.empty()) m.subject = "No subject";
  if (m.text.empty()) m.text = "No text";

  std::string header;
  header += m.senderName.empty() ? "From: " + from + "\r\n" : "From: " + DisplayName(m.senderName) + " " + from + "\r\n";
  header += m.receiverName.empty() ? "To: " + to + "\r\n" : "To: " + DisplayName(m.receiverName) + " " + to + "\r\n";
  header += "Subject: " + m.subject + "\r\n\r\n";
  message = header + MessageBody(m.text) + ".\r\n";

  // A server refuses a line longer than a mail line may be: such a mail is not sent.
  size_t line = 1, begin = 0, bodyStart = header.size();
  for (size_t end; (end = message.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    if (begin >= bodyStart) ++line;
    if (end - begin <= kMostLineChars) continue;
    if (begin < bodyStart)
      LOG_Logf("SYS_MailSend: the header line \"%.40s...\" holds %zu characters, more than the %zu a mail line may hold: "
               "not sent",
               message.c_str() + begin, end - begin, kMostLineChars);
    else
      LOG_Logf("SYS_MailSend: line %zu of the text holds %zu characters, more than the %zu a mail line may hold: not "
               "sent",
               line - 1, end - begin, kMostLineChars);
    return false;
  }
  return true;
}

// The SMTP dialogue of a prepared mail. `onConnection` is told the connection's
// descriptor once it is open and -1 before it is closed.
template <typename FOnConnection>
bool Deliver(const std::string& server, const std::string& from, const std::string& to, const std::string& message,
             FOnConnection onConnection) {
  CSmtpConnection smtp;
  if (!smtp.Connect(server, gMailPort, gMailTimeout)) return false;
  onConnection(smtp.Fd());
  // A recipient the server will pass on elsewhere (251) is accepted as well.
  bool sent = smtp.Expect(220) &&                                           //
              smtp.Send("HELO " + HeloName(smtp.Fd()) + "\r\n") && smtp.Expect(250) &&  //
              smtp.Send("MAIL FROM:" + from + "\r\n") && smtp.Expect(250) &&  //
              smtp.Send("RCPT TO:" + to + "\r\n") && smtp.Expect(250, 251) &&  //
              smtp.Send("DATA\r\n") && smtp.Expect(354) &&                    //
              smtp.Send(message) && smtp.Expect(250) &&                       //
              smtp.Send("QUIT\r\n") && smtp.Expect(221);
  onConnection(-1);
  return sent;
}

// Run by the process's exit while a worker may send: waits for it for as long as
// one step of the dialogue may take, then ends its connection and waits for it to
// notice.
void WaitAtExit() {
  SMailWorkers& w = Workers();
  std::unique_lock<std::mutex> hold(w.lock);
  auto patience = std::chrono::seconds(gMailTimeout.load());
  if (!w.done.wait_for(hold, patience, [&] { return !w.sending; })) {
    if (w.fd >= 0) shutdown(w.fd, SHUT_RDWR);
    w.done.wait(hold, [&] { return !w.sending; });
  }
}

void MailWorker(SMailSettings m, std::string from, std::string to, std::string message) {
  SMailWorkers& w = Workers();
  try {
    Deliver(m.server, from, to, message, [&](int fd) {
      std::lock_guard<std::mutex> hold(w.lock);
      w.fd = fd;
    });
  } catch (const std::bad_alloc&) {
    // Out of memory: the send is dropped, as a failed send is; an exception leaving
    // the thread would abort the process.
    LOG_Logf("SYS_MailSend: memory ran out while sending");
  }
  std::lock_guard<std::mutex> hold(w.lock);
  w.fd = -1;
  w.sending = false;
  w.done.notify_all();
}

}  // namespace

void SYS_MailWait() { WaitAtExit(); }

bool SYS_MailSend(const char* receiverName, const char* receiverAddress, const char* senderName,
                  const char* senderAddress, const char* server, const char* subject, const char* text,
                  bool threaded) {
  auto s = [](const char* p) { return std::string(IsEmpty(p) ? "" : p); };
  SMailSettings m{s(receiverName), s(receiverAddress), s(senderName), s(senderAddress), s(server), s(subject),
                  s(text)};
  std::string from, to, message;
  if (!threaded) return Prepare(m, from, to, message) && Deliver(m.server, from, to, message, [](int) {});

  SMailWorkers& w = Workers();
  {
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.sending) {
      // One send at a time: this one does not happen, and its caller is told so.
      LOG_Logf("SYS_MailSend: another mail is being sent; this mail is not sent");
      return false;
    }
    w.sending = true;
    if (!w.exitHooked) w.exitHooked = std::atexit(WaitAtExit) == 0;
  }
  bool started = false;
  try {
    if (Prepare(m, from, to, message)) {
      std::thread(MailWorker, std::move(m), std::move(from), std::move(to), std::move(message)).detach();
      started = true;
    }
  } catch (...) {
    LOG_Logf("SYS_MailSend: the mail thread could not be started; the mail is not sent");
  }
  if (!started) {
    std::lock_guard<std::mutex> hold(w.lock);
    w.sending = false;
    w.done.notify_all();
  }
  return started;
}

void SYS_MailSetPort(uint16_t port) { gMailPort = port; }
uint16_t SYS_MailGetPort() { return gMailPort; }
void SYS_MailSetTimeout(uint32_t seconds) { gMailTimeout = seconds ? seconds : 1; }
bool SYS_MailIsBusy() {
  SMailWorkers& w = Workers();
  std::lock_guard<std::mutex> hold(w.lock);
  return w.sending;
}

}  // namespace TRV
