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
#include "PlumeLexer.h"
#include "PlumeLib.h"

namespace PLUME {
class IPrsNode;
class IPrsParser;
}  // namespace PLUME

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

// Installs the kernel's client for the life of a scope and puts the previous one
// back however the scope is left.
class CScrPlumeClientScope {
 public:
  CScrPlumeClientScope();
  ~CScrPlumeClientScope();
  CScrPlumeClientScope(const CScrPlumeClientScope&) = delete;
  CScrPlumeClientScope& operator=(const CScrPlumeClientScope&) = delete;

 private:
  PLUME::ILibClient* mPrevious;
};

// The first NUL or 0xFF byte of the `length` bytes at `text`. No text the kernel's
// readers take holds either, and their lexers would take it for the end of the
// text, leaving what follows it neither read nor reported. Its line and column
// (from 1; lines end at LF) and the words for it, "Found a NUL byte, which no
// <kind> holds" or "Found the byte 0xFF, which no <kind> holds"; null when there is
// none. The words stay valid until the next call.
const char* SCR_FindStrayByte(const char* text, uint32_t length, const char* kind, int& line, int& column);

// Parses `text` (null reads as "") with `parser` under the kernel's client. Returns
// the tree, which the caller releases, or null with the 1-based line and column and
// the error text in the out-parameters (each may be null): the parser's error, or,
// for a text without any token, "Found \"(eoi)\"" at the text's end (the parser
// itself keeps an earlier parse's error then). The error text stays valid until the
// next parse. Exceptions that are not the library's pass through to the caller.
PLUME::IPrsNode* SCR_PlumeParse(PLUME::IPrsParser* parser, const char* text, int tabWidth, int* line, int* column,
                                const char** error);

// Registers the tokens every kernel grammar begins with on `lexer`: at level 0 any
// single character, skipped; at level 1 blanks and line comments, skipped, the
// block-comment opener "/*" as `blockCommentTag` with `intercept`, identifiers as
// `identifierTag` and double-quoted strings as `stringTag`. The level stays 1 for
// the caller's further tokens.
void SCR_PlumeRegisterCommonTokens(PLUME::ILexLexer* lexer, int blockCommentTag, PLUME::LexInterceptFunc intercept,
                                   int identifierTag, int stringTag);

// For block-comment intercepts: consumes the comment after its opener up to and
// including "*/" and makes `token` a skipped one. False, with the text consumed, when
// the text ends first (the intercept then throws its own error).
bool SCR_PlumeSkipBlockComment(PLUME::ILexLexer* lexer, PLUME::SLexToken* token);

// The library's memory from the C heap, as the library's default client takes it
// (the kernel allocator's counts do not see it), but a block the heap cannot give
// is the kernel's out-of-memory report (MEM_OutOfMemory, "PLUME: Out of memory"),
// never a null block nor the default client's exit. Other fatal errors go to the
// library's default client, which prints "PLUME Error: %s" and ends the process.
class CScrPlumeHeapClient : public PLUME::ILibClient {
 public:
  void* Alloc(int size) override;
  void* Realloc(void* block, int size) override;
  void Free(void* block) override;
  void Fatal(const char* text) override;
};

// The client kernel users install: one CScrPlumeHeapClient for the process, never
// destroyed (blocks it made may be freed at any time, exit included).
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
