// The process allocator and the standard allocator over the C heap.
#include "Core/Mem.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/OutOfMemory.h"

namespace TRV {

namespace {

// The standard allocator. Its counters hold the usable sizes the C heap reports,
// which may exceed what was asked for.
class CMemStdAlloc final : public IMemAlloc {
 public:
  void* MemMalloc(uint32_t size) override {
    void* block = std::malloc(size ? size : 1);
    if (!block) MEM_OutOfMemory("CMemStdAlloc::MemMalloc");
    mTotalSize += uint32_t(malloc_usable_size(block));
    ++mCount;
    return block;
  }

  void* MemRealloc(void* block, uint32_t size) override {
    if (!block) return MemMalloc(size);
    const uint32_t oldSize = uint32_t(malloc_usable_size(block));
    void* moved = std::realloc(block, size ? size : 1);
    if (!moved) MEM_OutOfMemory("CMemStdAlloc::MemRealloc");
    mTotalSize = mTotalSize - oldSize + uint32_t(malloc_usable_size(moved));
    return moved;
  }

  void MemFree(void* block) override {
    if (!block) return;
    mTotalSize -= uint32_t(malloc_usable_size(block));
    --mCount;
    std::free(block);
  }

  uint32_t MemGetSize(void* block) override { return block ? uint32_t(malloc_usable_size(block)) : 0; }
  uint32_t MemGetTotalSize() override { return mTotalSize; }
  uint32_t MemGetCount() override { return mCount; }
  bool MemSetOption(uint32_t, uint32_t) override { return false; }
  uint32_t MemGetOption(uint32_t) override { return 0; }

 private:
  uint32_t mTotalSize = 0;  // bytes in live blocks
  uint32_t mCount = 0;      // live blocks
};

IMemAlloc* sCurrent = nullptr;

// Built on first need and never destroyed, so that blocks freed by static
// destructors at exit still find it.
IMemAlloc* StandardAlloc() {
  alignas(CMemStdAlloc) static unsigned char storage[sizeof(CMemStdAlloc)];
  static IMemAlloc* standard = new (storage) CMemStdAlloc();
  return standard;
}

}  // namespace

namespace {

thread_local const char* tNoUnwind = nullptr;  // what a CMemNoUnwind scope runs; null outside one

[[noreturn]] void EndWithoutUnwinding(const char* where) {
  if (!where) where = "";
  // The log's line stays within the room the log formats in without the heap,
  // which has run out; standard error names the step whole (a plug-in's path
  // may be thousands of characters long).
  char text[1024];
  std::snprintf(text, sizeof text, "%s: Out of memory (%s)", where, tNoUnwind);
  LOG_Write(LOG_LEVEL_ERROR, 0, text);
  std::fprintf(stderr, "%s: %s: Out of memory (%s)\n", LIB_GetAppName(false), where, tNoUnwind);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

void NoUnwindNewHandler() { EndWithoutUnwinding("operator new"); }

}  // namespace

CMemNoUnwind::CMemNoUnwind(const char* what)
    : mPreviousWhat(tNoUnwind), mPreviousHandler(std::set_new_handler(&NoUnwindNewHandler)) {
  tNoUnwind = what ? what : "";
}

CMemNoUnwind::~CMemNoUnwind() {
  tNoUnwind = mPreviousWhat;
  std::set_new_handler(mPreviousHandler);
}

void MEM_OutOfMemory(const char* where) {
  if (tNoUnwind) EndWithoutUnwinding(where);
  LIB_Errorf("%s: Out of memory", where ? where : "");
  // The error hook is meant not to return; should an application's hook return
  // all the same, there is no memory to go on with.
  std::abort();
}

IMemAlloc* MEM_GetAlloc() {
  if (!sCurrent) sCurrent = StandardAlloc();
  return sCurrent;
}

void MEM_SetAlloc(IMemAlloc* alloc) { sCurrent = alloc ? alloc : StandardAlloc(); }

void MEM_SwapBytes(void* buffer, uint32_t length) {
  if (!buffer || length < 2) return;
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0, j = length - 1; i < j; ++i, --j) {
    uint8_t t = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = t;
  }
}

}  // namespace TRV
