// The exceptions of the application loop.
//
// XException carries a message of at most 255 characters. The loop is steered by
// three subclasses: XWinAppQuit ends the loop, XWinAppEndTick ends the current pass
// and XWinSEException is what a translated crash becomes. Other modules derive
// their own. All are thrown and caught by value.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Core/Str.h"

namespace TRV {

class XException {
 public:
  // Bytes of the message buffer: texts of at most 255 characters and the NUL.
  static constexpr uint32_t kMessageSize = 256;

  // An empty message.
  XException() { mMessage[0] = 0; }
  // Formats the message; longer texts are cut to 255 characters. A text that is
  // already formatted is passed as XException("%s", text), never as the format.
  explicit XException(const char* format, ...) TRV_PRINTF(2, 3);

  // The message; "" when empty.
  const char* GetMessage() const { return mMessage; }

 protected:
  // For subclasses that take a format of their own.
  void SetMessageVa(const char* format, va_list args) TRV_PRINTF(2, 0);

 private:
  char mMessage[kMessageSize];
};

// Declares an exception class that adds nothing to XException but its type.
#define TRV_DECLARE_EXCEPTION(X, Base)                          \
  class X : public Base {                                       \
   public:                                                      \
    X() = default;                                              \
    explicit X(const char* format, ...) TRV_PRINTF(2, 3) {      \
      va_list args;                                             \
      va_start(args, format);                                   \
      SetMessageVa(format, args);                               \
      va_end(args);                                             \
    }                                                           \
  };

// Ends the application loop normally (shut-down still runs).
TRV_DECLARE_EXCEPTION(XWinAppQuit, XException)
// Ends the current pass of the application loop.
TRV_DECLARE_EXCEPTION(XWinAppEndTick, XException)
// A crash translated by the loop; the message is the signal number in decimal.
TRV_DECLARE_EXCEPTION(XWinSEException, XException)

}  // namespace TRV
