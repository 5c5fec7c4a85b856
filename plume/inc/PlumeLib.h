// PLUME library client: where the library's memory comes from and where its fatal
// errors go, the library's exception base and its version.
//
// The library never allocates or reports a fatal error by itself. Every block goes
// through LIB_Alloc, which asks the current client and stamps the block with that
// client, so a block is always resized and released by the client that made it,
// whichever client is current at that moment.
//
// The current client is process-wide and unguarded: the library is used from one
// thread at a time.
#pragma once

#include <cstdint>

namespace PLUME {

// The memory and fatal-error provider of the library. Hosts implement it to route
// the library's memory into their own allocator or to turn fatal errors into their
// own exceptions. The library never deletes a client.
class ILibClient {
 public:
  // A block of at least `size` bytes. Never null for the default client, which
  // reports exhaustion through its own Fatal ("Out of memory").
  virtual void* Alloc(int size) = 0;
  // Resizes a block this client allocated; may move it.
  virtual void* Realloc(void* block, int size) = 0;
  // Releases a block this client allocated.
  virtual void Free(void* block) = 0;
  // Reports an unrecoverable library error. Must not return: it ends the process
  // or throws. (If it returns anyway, the library ends the process as the default
  // client does.)
  virtual void Fatal(const char* text) = 0;

 protected:
  ~ILibClient() = default;
};

// Base of the exceptions that token intercepts throw to fail a token with a
// message. The lexer lets it pass unchanged; the parser turns GetText() into its
// parse error. The base carries no text of its own.
class XLibException {
 public:
  // The message, zero-terminated; "" for the base class.
  virtual const char* GetText() const { return ""; }
  virtual ~XLibException() = default;
};

// Installs `client` for all later allocations and fatal errors; null installs the
// default client (C heap; Fatal prints "PLUME Error: %s" to standard output and
// exits with code 1). Returns the client that was current before.
ILibClient* LIB_SetClient(ILibClient* client);
// The current client; the default client when none was ever installed.
ILibClient* LIB_GetClient();

// A block of `size` bytes from the current client, 16-byte aligned on 64-bit when
// the client's own blocks are. Null only when the client's Alloc returns null
// (the default client never does) or `size` is negative.
void* LIB_Alloc(int size);
// Resizes a block (non-null) through the client that allocated it. Null only when
// that client's Realloc returns null; the old block is then still valid.
void* LIB_Realloc(void* block, int size);
// Releases a block through the client that allocated it; null is ignored.
void LIB_Free(void* block);

// Formats the message (printf rules, cut to 4095 characters) and hands it to the
// current client's Fatal. Does not return.
[[noreturn]] void LIB_Fatal(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The library version, 1.03.
float LIB_GetVersion();

}  // namespace PLUME
