// The kernel's glue to the PLUME lexer and parser library.
//
// Every kernel user of the library installs SCR_PlumeGetClient() around its use and
// puts the previous client back afterwards:
//
//   PLUME::ILibClient* previous = PLUME::LIB_SetClient(TRV::SCR_PlumeGetClient());
//   ... build or parse ...
//   PLUME::LIB_SetClient(previous);
//
// Token intercepts fail the current token with XScrPlumeException; the parser makes
// its text the parse error.
#pragma once

#include <cstdint>

#include "Core/Str.h"
#include "PlumeLib.h"

namespace TRV {

// Size of an exception's message, NUL included.
constexpr uint32_t SCR_PLUME_MESSAGE_SIZE = 256;

// The kernel's library exception: a formatted message of at most 255 characters.
class XScrPlumeException : public PLUME::XLibException {
 public:
  // The message is `format` with its arguments, cut to 255 characters; a null
  // format gives "".
  explicit XScrPlumeException(const char* format, ...) TRV_PRINTF(2, 3);
  XScrPlumeException(const XScrPlumeException& other) = default;
  XScrPlumeException& operator=(const XScrPlumeException& other) = default;

  const char* GetText() const override { return mMessage; }

 private:
  char mMessage[SCR_PLUME_MESSAGE_SIZE];
};

// The client kernel users install: null, so that the library's default client (C
// heap, fatal errors end the process) is used.
PLUME::ILibClient* SCR_PlumeGetClient();

// A client over the kernel's process allocator whose fatal errors go to LIB_Errorf
// ("PLUME Error: %s"). Kept for hosts that want the library's memory in the kernel
// allocator; SCR_PlumeGetClient does not hand it out.
class CScrPlumeClient : public PLUME::ILibClient {
 public:
  void* Alloc(int size) override;
  void* Realloc(void* block, int size) override;
  void Free(void* block) override;
  // Reports through LIB_Errorf. When that returns (under the application loop it
  // does), the library ends the process itself.
  void Fatal(const char* text) override;
};

}  // namespace TRV
