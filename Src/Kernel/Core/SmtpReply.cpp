/*
 * Feed appends received bytes to one pending buffer, and Next scans that buffer from its start,
 * line by line, taking out at most one whole reply per call. Once a bad reply is seen, Feed stores
 * nothing and Next keeps answering SMTP_REPLY_BAD.
 */
#include "Core/SmtpReply.h"

namespace TRV {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void CSmtpReplyReader::Feed(const char* bytes, size_t length) {
  if (bytes && length && !mBad) mPending.append(bytes, length);
}

CSmtpReplyReader::EResult CSmtpReplyReader::Next(int& code) {
  if (mBad) return SMTP_REPLY_BAD;
  size_t pos = 0;
  int replyCode = -1;
  for (uint32_t lines = 0;; ++lines) {
    size_t end = mPending.find('\n', pos);
    if (end == std::string::npos) {
      // An unfinished line may still be completed, unless it is already too long.
      if (mPending.size() - pos > SMTP_REPLY_LINE_MAX) break;
      return SMTP_REPLY_MORE;
    }
    size_t lineLength = end - pos;
    if (lineLength && mPending[end - 1] == '\r') --lineLength;
    std::string line = mPending.substr(pos, lineLength);
    // Only the first line of each call is kept, so for "250-a\r\n250 b\r\n" LastLine gives
    // "250-a".
    if (lines == 0) mLastLine = line.substr(0, 200);
    if (lineLength > SMTP_REPLY_LINE_MAX || lines >= SMTP_REPLY_LINES_MAX) break;
    if (line.size() < 3 || line[0] < '1' || line[0] > '5' || !IsDigit(line[1]) || !IsDigit(line[2])) break;
    char after = line.size() > 3 ? line[3] : ' ';
    if (after != ' ' && after != '-') break;
    int lineCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    // A later line with another code, such as "250-x" followed by "251 y", makes the whole reply
    // bad.
    if (replyCode >= 0 && lineCode != replyCode) break;
    replyCode = lineCode;
    pos = end + 1;
    if (after == ' ') {
      mPending.erase(0, pos);
      code = replyCode;
      return SMTP_REPLY_DONE;
    }
  }
  mBad = true;
  mPending.clear();
  return SMTP_REPLY_BAD;
}

}  // namespace TRV
