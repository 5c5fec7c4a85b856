// Server replies are outside input: any bytes, in any split, must give replies
// with valid codes or a clean refusal.
#include <cstdlib>

#include "Core/SmtpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using TRV::CSmtpReplyReader;
  CSmtpReplyReader reader;
  // The first byte chooses how the rest is cut into receives.
  size_t step = size ? (data[0] % 16) + 1 : 1;
  for (size_t pos = size ? 1 : 0; pos < size; pos += step) {
    size_t n = size - pos < step ? size - pos : step;
    reader.Feed(reinterpret_cast<const char*>(data + pos), n);
    int code = 0;
    CSmtpReplyReader::EResult r;
    while ((r = reader.Next(code)) == CSmtpReplyReader::SMTP_REPLY_DONE)
      if (code < 100 || code > 599) abort();
    if (r == CSmtpReplyReader::SMTP_REPLY_BAD) break;
  }
  return 0;
}
