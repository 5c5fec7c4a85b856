// The engine allocator over the C heap.
#include <cstdlib>

#include "engine/Log.h"
#include "engine/Malloc.h"

namespace {
FMalloc TheMalloc;
}

FMalloc* GMalloc = &TheMalloc;

void* FMalloc::Malloc(size_t Size, const TCHAR* Tag) {
  // A zero-byte request asks the C heap for one byte, so a successful call never returns the null
  // that malloc(0) may give.
  void* p = std::malloc(Size ? Size : 1);
  if (!p) GError->Logf("Ran out of memory allocating %zu bytes with tag '%s'", Size, Tag ? Tag : "");
  ++Live;
  return p;
}

void* FMalloc::Realloc(void* Block, size_t Size, const TCHAR* Tag) {
  // A null block is a fresh allocation: it goes through Malloc and is counted in Live, while a
  // resize leaves Live unchanged.
  if (!Block) return Malloc(Size, Tag);
  void* p = std::realloc(Block, Size ? Size : 1);
  if (!p) GError->Logf("Ran out of memory allocating %zu bytes with tag '%s'", Size, Tag ? Tag : "");
  return p;
}

void FMalloc::Free(void* Block) {
  // Freeing null does nothing and does not touch Live.
  if (!Block) return;
  std::free(Block);
  --Live;
}
