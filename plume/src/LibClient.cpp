// The library client, the stamped allocation functions and the fatal-error path.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "LibMemory.h"
#include "PlumeLib.h"

namespace PLUME {

namespace {

// The header in front of every block. The client word sits right before the
// caller's pointer; the header is padded so that the caller's block keeps the
// alignment of the client's block (16 bytes from malloc on 64-bit).
constexpr int kHeaderSize = alignof(std::max_align_t) > sizeof(void*)
                                ? static_cast<int>(alignof(std::max_align_t))
                                : static_cast<int>(sizeof(void*));

ILibClient*& HeaderWord(void* block) { return reinterpret_cast<ILibClient**>(block)[-1]; }

[[noreturn]] void DefaultFatal(const char* text) {
  printf("PLUME Error: %s", text);
  fflush(stdout);
  exit(1);
}

class CLibDefaultClient final : public ILibClient {
 public:
  void* Alloc(int size) override {
    void* block = malloc(static_cast<size_t>(size));
    if (!block) Fatal("Out of memory");
    return block;
  }
  void* Realloc(void* block, int size) override {
    void* grown = realloc(block, static_cast<size_t>(size));
    if (!grown) Fatal("Out of memory");
    return grown;
  }
  void Free(void* block) override {
    if (block) free(block);
  }
  void Fatal(const char* text) override { DefaultFatal(text); }
};

ILibClient* DefaultClient() {
  // Never destroyed: blocks made by it may be released at any time, also during exit.
  static CLibDefaultClient* client = new CLibDefaultClient;
  return client;
}

ILibClient* gCurrentClient = nullptr;

// Shared by every fatal error; the library is not re-entered once one is raised.
char gFatalText[4096];

}  // namespace

ILibClient* LIB_SetClient(ILibClient* client) {
  ILibClient* previous = LIB_GetClient();
  gCurrentClient = client ? client : DefaultClient();
  return previous;
}

ILibClient* LIB_GetClient() {
  if (!gCurrentClient) gCurrentClient = DefaultClient();
  return gCurrentClient;
}

void* LIB_Alloc(int size) {
  if (size < 0 || size > kLibMaxBlock) return nullptr;
  ILibClient* client = LIB_GetClient();
  char* raw = static_cast<char*>(client->Alloc(size + kHeaderSize));
  if (!raw) return nullptr;
  void* block = raw + kHeaderSize;
  HeaderWord(block) = client;
  return block;
}

void* LIB_Realloc(void* block, int size) {
  if (!block) return LIB_Alloc(size);
  if (size < 0 || size > kLibMaxBlock) return nullptr;
  ILibClient* owner = HeaderWord(block);
  char* raw = static_cast<char*>(owner->Realloc(static_cast<char*>(block) - kHeaderSize, size + kHeaderSize));
  if (!raw) return nullptr;
  void* grown = raw + kHeaderSize;
  HeaderWord(grown) = owner;
  return grown;
}

void LIB_Free(void* block) {
  if (!block) return;
  ILibClient* owner = HeaderWord(block);
  owner->Free(static_cast<char*>(block) - kHeaderSize);
}

void LIB_Fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(gFatalText, sizeof(gFatalText), format, args);
  va_end(args);
  LIB_GetClient()->Fatal(gFatalText);
  // A client whose Fatal returns would let the library run on broken state.
  DefaultFatal(gFatalText);
}

float LIB_GetVersion() { return 1.03f; }

void* LibAllocOrFatal(size_t size) {
  if (size > static_cast<size_t>(kLibMaxBlock)) LIB_Fatal("Out of memory");
  void* block = LIB_Alloc(static_cast<int>(size));
  if (!block) LIB_Fatal("Out of memory");
  return block;
}

void* LibReallocOrFatal(void* block, size_t size) {
  if (size > static_cast<size_t>(kLibMaxBlock)) LIB_Fatal("Out of memory");
  void* grown = LIB_Realloc(block, static_cast<int>(size));
  if (!grown) LIB_Fatal("Out of memory");
  return grown;
}

char* LibStrDup(const char* text) {
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length]) ++length;
  return LibStrDup(text, length);
}

char* LibStrDup(const char* text, size_t length) {
  char* copy = static_cast<char*>(LibAllocOrFatal(length + 1));
  for (size_t i = 0; i < length; ++i) copy[i] = text[i];
  copy[length] = 0;
  return copy;
}

}  // namespace PLUME
