// The engine allocator: blocks with a tag, counted while they live.
#pragma once

#include "engine/Types.h"

class FMalloc {
 public:
  virtual ~FMalloc() = default;
  // A block of Size bytes (at least 1); out of memory is fatal. The caller frees it.
  virtual void* Malloc(size_t Size, const TCHAR* Tag);
  // Resizes a block (null: a new one).
  virtual void* Realloc(void* Block, size_t Size, const TCHAR* Tag);
  // Frees a block; null is ignored.
  virtual void Free(void* Block);
  // Blocks allocated and not yet freed.
  int64_t LiveBlocks() const { return Live; }

 private:
  int64_t Live = 0;
};

extern FMalloc* GMalloc;

inline void* appMalloc(size_t Size, const TCHAR* Tag) { return GMalloc->Malloc(Size, Tag); }
inline void* appRealloc(void* Block, size_t Size, const TCHAR* Tag) { return GMalloc->Realloc(Block, Size, Tag); }
inline void appFree(void* Block) { GMalloc->Free(Block); }
