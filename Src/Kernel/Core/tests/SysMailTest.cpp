// The mail sender against a real SMTP server on loopback (aiosmtpd, started here)
// and against scripted servers that misbehave.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/Log.h"
#include "Core/SmtpReply.h"
#include "Core/Sys.h"
#include "SysLogCapture.h"
#include "win32/Registry.h"

extern char** environ;

namespace TRV {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  return host;
}

// ---- The real server ------------------------------------------------------------

// aiosmtpd in a child process, writing what it receives to a folder.
class SmtpSink {
 public:
  SmtpSink() = default;
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;
  ~SmtpSink() { Stop(); }

  // Starts the server; false (with a reason in `error`) when it does not come up.
  bool Start(std::string& error) {
    char tmpl[] = "/tmp/trv-smtp-XXXXXX";
    if (!mkdtemp(tmpl)) return error = "no temporary folder", false;
    mFolder = tmpl;
    std::string script = std::string(TRV_TEST_SOURCE_DIR) + "/smtp_sink.py";
    // Debian's interpreter, which has aiosmtpd; another python3 may come first on PATH.
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    int out[2];
    if (pipe(out) != 0) return error = "no pipe", false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv = {python.data(), script.data(), mFolder.data(), nullptr};
    int rc = posix_spawnp(&mPid, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      mPid = -1;
      return error = "cannot run " + python, false;
    }
    // The server prints its port once it listens.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p = {out[0], POLLIN, 0};
      if (poll(&p, 1, 200) != 1) continue;
      char c[64];
      ssize_t n = read(out[0], c, sizeof(c));
      if (n <= 0) break;
      line.append(c, size_t(n));
    }
    close(out[0]);
    if (sscanf(line.c_str(), "PORT %hu", &mPort) != 1) {
      return error = "the SMTP server did not start (is python3-aiosmtpd installed?): " + line, false;
    }
    return true;
  }

  void Stop() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      int status;
      waitpid(mPid, &status, 0);
      mPid = -1;
    }
    if (!mFolder.empty()) {
      std::error_code ec;
      fs::remove_all(mFolder, ec);
      mFolder.clear();
    }
  }

  uint16_t Port() const { return mPort; }

  // Waits (bounded) for message `n` and reads its content and envelope.
  bool Message(int n, std::string& content, std::string& envelope, int seconds = 30) {
    fs::path env = fs::path(mFolder) / (std::to_string(n) + ".env");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!fs::exists(env)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    content = ReadFile(fs::path(mFolder) / (std::to_string(n) + ".eml"));
    envelope = ReadFile(env);
    return true;
  }

 private:
  pid_t mPid = -1;
  uint16_t mPort = 0;
  std::string mFolder;
};

class SysMailReal : public ::testing::Test {
 protected:
  void SetUp() override {
    RegStoreUseMemory();
    std::string error;
    ASSERT_TRUE(mSink.Start(error)) << error;
    SYS_MailSetPort(mSink.Port());
    SYS_MailSetTimeout(20);
  }
  void TearDown() override {
    // A threaded send must not outlive the server it talks to.
    for (int i = 0; i < 3000 && SYS_MailIsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mSink.Stop();
    SYS_MailSetPort(25);
    RegStoreUseMemory();
  }
  SmtpSink mSink;
};

TEST_F(SysMailReal, DeliversTheMessageByteForByte) {
  CSysLogCapture log;
  ASSERT_TRUE(SYS_MailSend("Lead Artist", "lead@example.test", "Crash Bot", "<bot@example.test>", "127.0.0.1",
                           "Crash report", "Line one\n.\n..two\r\n.three\rend", false))
      << log.All();
  std::string content, envelope;
  ASSERT_TRUE(mSink.Message(1, content, envelope));
  EXPECT_EQ(content,
            "From: Crash Bot <bot@example.test>\r\n"
            "To: Lead Artist <lead@example.test>\r\n"
            "Subject: Crash report\r\n"
            "\r\n"
            "Line one\r\n"
            ".\r\n"  // a line of a single dot is not the end of the message
            "..two\r\n"
            ".three\r\n"
            "end\r\n");
  EXPECT_EQ(envelope, "HELO " + HostName() + "\nFROM bot@example.test\nTO lead@example.test\n");
}

TEST_F(SysMailReal, MissingArgumentsComeFromTheAccountSettings) {
  ASSERT_TRUE(SYS_RegKeySetValueString(SYS_MAIL_SERVER_VALUE, "127.0.0.1"));
  ASSERT_TRUE(SYS_RegKeySetValueString(SYS_MAIL_ADDRESS_VALUE, "account@example.test"));
  ASSERT_TRUE(SYS_RegKeySetValueString(SYS_MAIL_NAME_VALUE, "Account Owner"));
  CSysLogCapture log;
  ASSERT_TRUE(SYS_MailSend(nullptr, "", nullptr, "", nullptr, "", nullptr, false)) << log.All();
  std::string content, envelope;
  ASSERT_TRUE(mSink.Message(1, content, envelope));
  EXPECT_EQ(content,
            "From: Account Owner <account@example.test>\r\n"
            "To: <account@example.test>\r\n"
            "Subject: No subject\r\n"
            "\r\n"
            "No text\r\n");
  EXPECT_EQ(envelope, "HELO " + HostName() + "\nFROM account@example.test\nTO account@example.test\n");
}

TEST_F(SysMailReal, ThreadedSendDeliversInTheBackground) {
  EXPECT_TRUE(SYS_MailSend(nullptr, "to@example.test", nullptr, "from@example.test", "localhost", "Threaded",
                           "Body", true));
  std::string content, envelope;
  ASSERT_TRUE(mSink.Message(1, content, envelope));
  EXPECT_EQ(content, "From: <from@example.test>\r\nTo: <to@example.test>\r\nSubject: Threaded\r\n\r\nBody\r\n");
  for (int i = 0; i < 3000 && SYS_MailIsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(SYS_MailIsBusy());
}

// ---- Scripted servers -----------------------------------------------------------

// One step of a scripted server: send bytes, read a command line, read a message
// up to its end, or hang up.
struct SStep {
  enum EKind { SEND, LINE, DATA, CLOSE, TRICKLE } kind;
  std::string bytes;
};
SStep Send(const char* b) { return {SStep::SEND, b}; }
// Sends the bytes one at a time, 300 ms apart: a server too slow to finish a reply.
SStep Trickle(const char* b) { return {SStep::TRICKLE, b}; }
const SStep kLine = {SStep::LINE, ""};
const SStep kData = {SStep::DATA, ""};
const SStep kClose = {SStep::CLOSE, ""};

// A server on loopback that plays one script for one connection and records what
// it receives.
class ScriptedServer {
 public:
  // A server that does not start now serves from Start(): a test that forks does so
  // before the server's thread exists, since a child forked while another thread
  // holds an allocator's lock can never take it.
  explicit ScriptedServer(std::vector<SStep> script, bool startNow = true) : mScript(std::move(script)) {
    mListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (bind(mListener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(mListener, 4) != 0 ||
        getsockname(mListener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    mPort = ntohs(a.sin_port);
    if (startNow) Start();
  }
  void Start() {
    if (mPort && !mThread.joinable()) mThread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    close(mListener);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t Port() const { return mPort; }
  // What the client sent; valid after Finish().
  std::string Received() {
    Finish();
    return mReceived;
  }
  int Connections() {
    Finish();
    return mConnections;
  }
  void Finish() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }

 private:
  void Serve() {
    int fd = -1;
    while (!mStop && fd < 0) {
      pollfd p = {mListener, POLLIN, 0};
      if (poll(&p, 1, 20) == 1) fd = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) return;
    ++mConnections;
    timeval timeout = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string pending;
    auto readUntil = [&](const std::string& end) {
      for (;;) {
        size_t at = pending.find(end);
        if (at != std::string::npos) {
          pending.erase(0, at + end.size());
          return true;
        }
        char buffer[512];
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return false;
        pending.append(buffer, size_t(n));
        mReceived.append(buffer, size_t(n));
      }
    };
    for (const SStep& step : mScript) {
      bool ok = true;
      switch (step.kind) {
        case SStep::SEND:
          ok = send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) == ssize_t(step.bytes.size());
          std::this_thread::sleep_for(std::chrono::milliseconds(5));  // lets separate sends arrive apart
          break;
        case SStep::LINE: ok = readUntil("\r\n"); break;
        case SStep::DATA: ok = readUntil("\r\n.\r\n"); break;
        case SStep::CLOSE: ok = false; break;
        case SStep::TRICKLE:
          for (size_t i = 0; ok && i < step.bytes.size() && !mStop; ++i) {
            ok = send(fd, &step.bytes[i], 1, MSG_NOSIGNAL) == 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
          }
          break;
      }
      if (!ok) break;
    }
    // Keep what the client still sends before it notices the end.
    shutdown(fd, SHUT_WR);
    char buffer[512];
    ssize_t n;
    timeval brief = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof(brief));
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) mReceived.append(buffer, size_t(n));
    close(fd);
  }

  std::vector<SStep> mScript;
  int mListener = -1;
  uint16_t mPort = 0;
  std::thread mThread;
  std::atomic<bool> mStop{false};
  std::string mReceived;
  int mConnections = 0;
};

class SysMailScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    RegStoreUseMemory();
    SYS_MailSetTimeout(10);
  }
  void TearDown() override {
    SYS_MailSetPort(25);
    RegStoreUseMemory();
  }
  static bool SendTo(ScriptedServer& server) {
    SYS_MailSetPort(server.Port());
    return SYS_MailSend("", "to@example.test", "", "from@example.test", "127.0.0.1", "S", "T", false);
  }
};

TEST_F(SysMailScripted, FailuresAreNeverReportedAsSuccess) {
  struct Case {
    const char* what;
    std::vector<SStep> script;
    const char* logged;
    const char* lastSent;  // the last command the client sent, "" for none
  } cases[] = {
      {"greeting refused", {Send("554 go away\r\n"), kLine}, "Expected 220, got 554", ""},
      {"dropped after HELO", {Send("220 hi\r\n"), kLine, kClose}, "closed the connection", "HELO"},
      {"reply without a code", {Send("hello there\r\n"), kLine}, "not SMTP: \"hello there\"", ""},
      {"greeting cut off", {Send("220 no line end"), kClose}, "closed the connection", ""},
      {"codes differ within a reply", {Send("220-a\r\n250 b\r\n"), kLine}, "not SMTP", ""},
      {"recipient refused",
       {Send("220 hi\r\n"), kLine, Send("250 ok\r\n"), kLine, Send("250 ok\r\n"), kLine, Send("550 no such user\r\n"),
        kLine},
       "Expected 250, got 550",
       "RCPT TO:<to@example.test>"},
      {"dropped during the message",
       {Send("220 hi\r\n"), kLine, Send("250 ok\r\n"), kLine, Send("250 ok\r\n"), kLine, Send("250 ok\r\n"), kLine,
        Send("354 go\r\n"), kData, kClose},
       "closed the connection",
       "."},
      {"message refused",
       {Send("220 hi\r\n"), kLine, Send("250 ok\r\n"), kLine, Send("250 ok\r\n"), kLine, Send("250 ok\r\n"), kLine,
        Send("354 go\r\n"), kData, Send("552 too big\r\n"), kLine},
       "Expected 250, got 552",
       "."},
  };
  for (const Case& c : cases) {
    CSysLogCapture log;
    ScriptedServer server(c.script);
    EXPECT_FALSE(SendTo(server)) << c.what;
    EXPECT_TRUE(log.Has(c.logged)) << c.what << ": " << log.All();
    std::string received = server.Received();
    if (!*c.lastSent) {
      EXPECT_EQ(received, "") << c.what;
    } else {
      ASSERT_GE(received.size(), 2u) << c.what;
      size_t start = received.rfind("\r\n", received.size() - 3);
      start = start == std::string::npos ? 0 : start + 2;
      EXPECT_EQ(received.substr(start, strlen(c.lastSent)), c.lastSent) << c.what << ": " << received;
    }
    EXPECT_EQ(received.find("QUIT"), std::string::npos) << c.what;
  }
}

// A server that sends a byte now and then never lets a wait run out: the timeout
// bounds the whole reply.
TEST_F(SysMailScripted, ASlowServerCannotHoldTheSend) {
  SYS_MailSetTimeout(1);
  CSysLogCapture log;
  ScriptedServer server({Trickle("220 a greeting that takes its time\r\n"), kLine});
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendTo(server));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(log.Has("timed out waiting for the server")) << log.All();
}

TEST_F(SysMailScripted, MultiLineAndSplitRepliesAreRead) {
  ScriptedServer server({Send("220-first\r\n220-second\r\n"), Send("220 third\r\n"), kLine,
                         Send("250-x.test greets you\n250 OK\r\n"), kLine, Send("2"), Send("50 ok\r\n"), kLine,
                         Send("250 ok\r\n"), kLine, Send("354 go\r\n"), kData, Send("250 queued\r\n"), kLine,
                         Send("221 bye\r\n")});
  CSysLogCapture log;
  EXPECT_TRUE(SendTo(server)) << log.All();
  EXPECT_EQ(server.Received(),
            "HELO " + HostName() +
                "\r\n"
                "MAIL FROM:<from@example.test>\r\n"
                "RCPT TO:<to@example.test>\r\n"
                "DATA\r\n"
                "From: <from@example.test>\r\nTo: <to@example.test>\r\nSubject: S\r\n\r\nT\r\n.\r\n"
                "QUIT\r\n");
}

TEST_F(SysMailScripted, NothingIsSentWithoutServerOrWithLineBreaks) {
  struct Case {
    const char* what;
    const char* receiverName;
    const char* receiverAddress;
    const char* senderName;
    const char* senderAddress;
    const char* server;
    const char* subject;
    const char* logged;
  } cases[] = {
      {"no server anywhere", "", "to@x.test", "", "from@x.test", "", "s", "no SMTP server"},
      {"no sender anywhere", "", "to@x.test", "", "", "127.0.0.1", "s", "no sender address"},
      {"subject", "", "to@x.test", "", "from@x.test", "127.0.0.1", "Hi\r\nBcc: victim@x.test", "subject refused"},
      {"recipient address", "", "to@x.test>\r\nRCPT TO:<other@x.test", "", "from@x.test", "127.0.0.1", "s",
       "recipient address refused"},
      {"sender name", "", "to@x.test", "Bot\nX-Evil: 1", "from@x.test", "127.0.0.1", "s", "sender name refused"},
      {"recipient name", "Lead\r", "to@x.test", "", "from@x.test", "127.0.0.1", "s", "recipient name refused"},
      {"sender address", "", "to@x.test", "", "from@x.test\n", "127.0.0.1", "s", "sender address refused"},
  };
  for (const Case& c : cases) {
    ScriptedServer server({Send("220 hi\r\n"), kLine, Send("250 ok\r\n")});
    SYS_MailSetPort(server.Port());
    CSysLogCapture log;
    EXPECT_FALSE(SYS_MailSend(c.receiverName, c.receiverAddress, c.senderName, c.senderAddress, c.server, c.subject,
                              "text", false))
        << c.what;
    EXPECT_TRUE(log.Has(c.logged)) << c.what << ": " << log.All();
    EXPECT_EQ(server.Connections(), 0) << c.what;
  }
  // A line break in the account's settings is refused as well.
  ASSERT_TRUE(SYS_RegKeySetValueString(SYS_MAIL_ADDRESS_VALUE, "a@x.test\r\nRCPT TO:<b@x.test>"));
  ScriptedServer server({Send("220 hi\r\n")});
  SYS_MailSetPort(server.Port());
  EXPECT_FALSE(SYS_MailSend("", "", "", "", "127.0.0.1", "", "", false));
  EXPECT_EQ(server.Connections(), 0);
}

// The whole dialogue of a server that takes the mail, with `rcptReply` to RCPT.
std::vector<SStep> Accepting(const char* rcptReply = "250 ok\r\n") {
  return {Send("220 hi\r\n"), kLine, Send("250 ok\r\n"), kLine, Send("250 ok\r\n"), kLine, Send(rcptReply),
          kLine,           Send("354 go\r\n"), kData, Send("250 queued\r\n"), kLine, Send("221 bye\r\n")};
}

// What names, addresses and lines a mail is made of: a name can add no recipient, an
// address no parameter, and no line goes out longer than a server takes.
TEST_F(SysMailScripted, NamesAreQuotedAddressesCheckedAndLongLinesRefused) {
  const std::string line998(998, 'x'), line999(999, 'x');
  struct Case {
    const char* what;
    std::string receiverName, receiverAddress, senderAddress, text;
    const char* rcptReply;
    bool sent;
    std::string expected;  // a part of what the server received, or of the log when not sent
  } cases[] = {
      {"a plain name", "Lead Artist", "to@x.test", "from@x.test", "T", "250 ok\r\n", true,
       "To: Lead Artist <to@x.test>\r\n"},
      {"a name holding an address", "Mallory, all@x.test", "to@x.test", "from@x.test", "T", "250 ok\r\n", true,
       "To: \"Mallory, all@x.test\" <to@x.test>\r\n"},
      {"a name holding brackets and quotes", "A \"B\" <c@x.test>", "to@x.test", "from@x.test", "T", "250 ok\r\n", true,
       "To: \"A \\\"B\\\" <c@x.test>\" <to@x.test>\r\n"},
      {"a recipient passed on elsewhere (251)", "", "to@x.test", "from@x.test", "T", "251 will forward\r\n", true,
       "RCPT TO:<to@x.test>\r\nDATA\r\n"},
      {"a line of 998 characters", "", "to@x.test", "from@x.test", "a\n" + line998 + "\nb", "250 ok\r\n", true,
       line998 + "\r\nb\r\n"},
      {"a parameter after the recipient", "", "to@x.test> NOTIFY=SUCCESS", "from@x.test", "T", "250 ok\r\n", false,
       "is not one mail address"},
      {"a second recipient", "", "to@x.test>,<other@x.test", "from@x.test", "T", "250 ok\r\n", false,
       "is not one mail address"},
      {"a sender without a domain", "", "to@x.test", "from", "T", "250 ok\r\n", false, "is not one mail address"},
      {"two @ in a recipient", "", "a@b@c", "from@x.test", "T", "250 ok\r\n", false,
       "\"<a@b@c>\" is not one mail address"},
      {"two @ in a sender", "", "to@x.test", "from@x@test", "T", "250 ok\r\n", false,
       "\"<from@x@test>\" is not one mail address"},
      {"an empty label in the domain", "", "to@x..test", "from@x.test", "T", "250 ok\r\n", false,
       "is not one mail address"},
      {"a domain ending in a dot", "", "to@x.test.", "from@x.test", "T", "250 ok\r\n", false,
       "is not one mail address"},
      {"a domain starting with a dot", "", "to@.x.test", "from@x.test", "T", "250 ok\r\n", false,
       "is not one mail address"},
      {"a domain with hyphens and a subdomain", "", "to@mail-1.x.test", "from@x.test", "T", "250 ok\r\n", true,
       "RCPT TO:<to@mail-1.x.test>\r\n"},
      {"a line of 999 characters", "", "to@x.test", "from@x.test", "a\n" + line999 + "\nb", "250 ok\r\n", false,
       "line 2 of the text holds 999 characters, more than the 998"},
      {"a line that dot-stuffing makes 999 characters", "", "to@x.test", "from@x.test", "." + line998.substr(1),
       "250 ok\r\n", false, "line 1 of the text holds 999 characters"},
      {"a long name", std::string(1000, 'n'), "to@x.test", "from@x.test", "T", "250 ok\r\n", false,
       "the header line \"To: nnn"},
  };
  for (const Case& c : cases) {
    ScriptedServer server(Accepting(c.rcptReply));
    SYS_MailSetPort(server.Port());
    CSysLogCapture log;
    EXPECT_EQ(SYS_MailSend(c.receiverName.c_str(), c.receiverAddress.c_str(), "", c.senderAddress.c_str(),
                           "127.0.0.1", "S", c.text.c_str(), false),
              c.sent)
        << c.what << ": " << log.All();
    if (c.sent) {
      std::string received = server.Received();
      EXPECT_NE(received.find(c.expected), std::string::npos) << c.what << ": " << received;
      EXPECT_NE(received.find("QUIT\r\n"), std::string::npos) << c.what;
    } else {
      EXPECT_TRUE(log.Has(c.expected.c_str())) << c.what << ": " << log.All();
      EXPECT_EQ(server.Connections(), 0) << c.what;
    }
  }
}

// A threaded send that does not happen says so: one that comes while another is
// being sent, and one whose mail is refused, return false and are logged; once the
// worker is done a threaded send goes out again.
TEST_F(SysMailScripted, AThreadedSendThatDoesNotHappenReturnsFalse) {
  // A server that takes the connection and says nothing until the test lets it go:
  // the first worker is sending for as long as the test needs.
  const int quiet = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(quiet, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(a);
  ASSERT_EQ(bind(quiet, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(listen(quiet, 4), 0);
  ASSERT_EQ(getsockname(quiet, reinterpret_cast<sockaddr*>(&a), &length), 0);
  SYS_MailSetPort(ntohs(a.sin_port));
  SYS_MailSetTimeout(60);
  CSysLogCapture log;
  ASSERT_TRUE(SYS_MailSend("", "to@x.test", "", "from@x.test", "127.0.0.1", "First", "T", true)) << log.All();
  EXPECT_TRUE(SYS_MailIsBusy());
  EXPECT_FALSE(SYS_MailSend("", "to@x.test", "", "from@x.test", "127.0.0.1", "Second", "T", true));
  EXPECT_TRUE(log.Has("another mail is being sent; this mail is not sent")) << log.All();
  // The quiet server hangs up: the first worker ends, its failure logged.
  const int taken = accept4(quiet, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(taken, 0);
  close(taken);
  for (int i = 0; i < 3000 && SYS_MailIsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(SYS_MailIsBusy());
  close(quiet);
  EXPECT_TRUE(log.Has("the server closed the connection")) << log.All();

  // A mail refused before the worker starts is not sent either.
  {
    ScriptedServer server(Accepting());
    SYS_MailSetPort(server.Port());
    EXPECT_FALSE(SYS_MailSend("", "a@b@c", "", "from@x.test", "127.0.0.1", "S", "T", true));
    EXPECT_TRUE(log.Has("\"<a@b@c>\" is not one mail address")) << log.All();
    EXPECT_FALSE(SYS_MailIsBusy());
    EXPECT_EQ(server.Connections(), 0);
  }
  // With no worker sending, a threaded send goes out.
  ScriptedServer server(Accepting());
  SYS_MailSetPort(server.Port());
  EXPECT_TRUE(SYS_MailSend("", "to@x.test", "", "from@x.test", "127.0.0.1", "Third", "T", true)) << log.All();
  for (int i = 0; i < 3000 && SYS_MailIsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(server.Received().find("Subject: Third\r\n"), std::string::npos);
}

// A program that starts a threaded send and exits at once: the exit waits for the
// worker, which owns its mail, so the whole mail arrives and nothing the exit
// frees is used (the sanitizer build aborts on a use after free).
TEST_F(SysMailScripted, AThreadedSendOutlivesNothingItUsesWhenTheProgramExits) {
  auto Lines = [] {
    std::string sent;
    for (int line = 0; line < 100; ++line) sent += std::string(40, 'z') + "\r\n";
    return sent;
  };
  for (int run = 0; run < 5; ++run) {
    ScriptedServer server({Send("220 hi\r\n"), kLine, Send("250 ok\r\n"), kLine, Send("250 ok\r\n"), kLine,
                           Send("250 ok\r\n"), kLine, Send("354 go\r\n"), kData, Send("250 queued\r\n"), kLine,
                           Send("221 bye\r\n")},
                          false);
    SYS_MailSetPort(server.Port());
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child > 0) server.Start();
    if (child == 0) {
      std::string server = "127.0.0.1", text;
      for (int line = 0; line < 100; ++line) text += std::string(40, 'z') + "\n";
      SYS_MailSend("Lead", "to@x.test", "Bot", "from@x.test", server.c_str(), "Report", text.c_str(), true);
      server.assign(64, '?');  // the caller's strings change or go at once
      text.clear();
      exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": status " << status;
    std::string received = server.Received();
    EXPECT_NE(received.find("From: Bot <from@x.test>\r\nTo: Lead <to@x.test>\r\nSubject: Report\r\n\r\n" +
                            Lines() + "\r\n.\r\n"),
              std::string::npos)
        << "run " << run << ": " << received.substr(0, 200);
    EXPECT_NE(received.find("QUIT\r\n"), std::string::npos) << "run " << run;
  }
}

// ---- Reply reader ---------------------------------------------------------------

TEST(SmtpReply, RepliesAreWholeLinesWithOneCode) {
  struct Case {
    const char* bytes;
    CSmtpReplyReader::EResult result;
    int code;
  } cases[] = {
      {"220 ready\r\n", CSmtpReplyReader::SMTP_REPLY_DONE, 220},
      {"250\r\n", CSmtpReplyReader::SMTP_REPLY_DONE, 250},
      {"250-a\r\n250-b\r\n250 c\r\n", CSmtpReplyReader::SMTP_REPLY_DONE, 250},
      {"250-a\r\n250-b\r\n", CSmtpReplyReader::SMTP_REPLY_MORE, 0},
      {"354 go", CSmtpReplyReader::SMTP_REPLY_MORE, 0},
      {"221 bye\n", CSmtpReplyReader::SMTP_REPLY_DONE, 221},
      {"hello\r\n", CSmtpReplyReader::SMTP_REPLY_BAD, 0},
      {"25 short\r\n", CSmtpReplyReader::SMTP_REPLY_BAD, 0},
      {"250x\r\n", CSmtpReplyReader::SMTP_REPLY_BAD, 0},
      {"650 no such class\r\n", CSmtpReplyReader::SMTP_REPLY_BAD, 0},
      {"250-a\r\n251 b\r\n", CSmtpReplyReader::SMTP_REPLY_BAD, 0},
      {"\r\n", CSmtpReplyReader::SMTP_REPLY_BAD, 0},
  };
  for (const Case& c : cases) {
    CSmtpReplyReader reader;
    reader.Feed(c.bytes, strlen(c.bytes));
    int code = 0;
    EXPECT_EQ(reader.Next(code), c.result) << c.bytes;
    if (c.result == CSmtpReplyReader::SMTP_REPLY_DONE) {
      EXPECT_EQ(code, c.code) << c.bytes;
    }
  }
  // Two replies in one receive are taken one at a time; a line that never ends is
  // refused once it passes the limit.
  CSmtpReplyReader reader;
  reader.Feed("250 a\r\n221 b\r\n", 14);
  int code = 0;
  EXPECT_EQ(reader.Next(code), CSmtpReplyReader::SMTP_REPLY_DONE);
  EXPECT_EQ(code, 250);
  EXPECT_EQ(reader.Next(code), CSmtpReplyReader::SMTP_REPLY_DONE);
  EXPECT_EQ(code, 221);
  EXPECT_EQ(reader.Next(code), CSmtpReplyReader::SMTP_REPLY_MORE);
  std::string endless(SMTP_REPLY_LINE_MAX + 2, 'x');
  reader.Feed("220 ", 4);
  reader.Feed(endless.data(), endless.size());
  EXPECT_EQ(reader.Next(code), CSmtpReplyReader::SMTP_REPLY_BAD);
}

}  // namespace
}  // namespace TRV
