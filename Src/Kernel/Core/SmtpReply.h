// Assembles SMTP server replies from the bytes a connection delivers.
//
// A reply is one or more lines, each a three-digit code (first digit 1 to 5)
// followed by a hyphen (more lines follow), a space or the line's end (the last
// line), and text; every line of one reply carries the same code. Lines end in
// CRLF; a bare LF is accepted. Anything else - a line without a code, codes that
// differ within a reply, a line over SMTP_REPLY_LINE_MAX bytes, a reply of more
// than SMTP_REPLY_LINES_MAX lines - is a bad reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace TRV {

constexpr size_t SMTP_REPLY_LINE_MAX = 4096;
constexpr uint32_t SMTP_REPLY_LINES_MAX = 1000;

class CSmtpReplyReader {
 public:
  enum EResult {
    SMTP_REPLY_MORE,  // no complete reply yet: feed more bytes
    SMTP_REPLY_DONE,  // a complete reply: its code is set and its bytes consumed
    SMTP_REPLY_BAD,   // the bytes are not a reply; the reader stays in this state
  };

  // Adds received bytes.
  void Feed(const char* bytes, size_t length);
  // Takes the next complete reply out of the bytes fed so far.
  EResult Next(int& code);
  // The first line of the last reply taken or refused (without its line end, cut to
  // 200 characters), for messages.
  const std::string& LastLine() const { return mLastLine; }

 private:
  std::string mPending;   // bytes not yet taken
  std::string mLastLine;  // see LastLine
  bool mBad = false;      // a bad reply was seen
};

}  // namespace TRV
