#include "Core/Exception.h"

namespace TRV {

XException::XException(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetMessageVa(format, args);
  va_end(args);
}

void XException::SetMessageVa(const char* format, va_list args) {
  mMessage[0] = 0;
  // Formatted straight into the message, so that arguments pointing into STR_Va's
  // shared buffer are read before anything overwrites it.
  if (format) STR_VaList(format, args, mMessage, kMessageSize);
}

}  // namespace TRV
