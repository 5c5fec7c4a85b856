// The kit's global tables of memory and pool functions. A host may copy its own
// functions over them (six and seven entries). They are kept for the host's own
// use; the physics underneath allocates with its own allocator.
#pragma once

#include <cstddef>

struct KarmaMemoryApi {
  void* (*Create)(size_t size);
  void (*Destroy)(void* block);
  void* (*Resize)(void* block, size_t size);
  void* (*CreateZeroed)(size_t size);
  void* (*CreateAligned)(size_t size, size_t alignment);
  void (*DestroyAligned)(void* block);
};

// A pool hands out blocks of one size.
struct KarmaPool;
struct KarmaPoolApi {
  KarmaPool* (*Create)(size_t blockSize, size_t blockCount);
  void (*Destroy)(KarmaPool* pool);
  void* (*Get)(KarmaPool* pool);             // null when the pool is used up
  void (*Put)(KarmaPool* pool, void* block);
  size_t (*GetUsed)(KarmaPool* pool);
  size_t (*GetUnused)(KarmaPool* pool);
  void (*Reset)(KarmaPool* pool);            // every block back
};

extern KarmaMemoryApi KarmaMemoryTable;  // six entries
extern KarmaPoolApi KarmaPoolTable;      // seven entries
static_assert(sizeof(KarmaMemoryApi) == 6 * sizeof(void (*)()));
static_assert(sizeof(KarmaPoolApi) == 7 * sizeof(void (*)()));
