/*
 * Fills two function tables, one for heap blocks and one for fixed-size block pools. The heap
 * functions wrap the C allocator and turn a zero size into one byte, so a zero-size request still
 * gets a real block; the aligned one raises the alignment to at least pointer size, as
 * posix_memalign requires. A pool owns one contiguous byte vector cut into equal blocks and keeps
 * a stack of free block addresses: get pops it, put pushes it, and reset rebuilds it so every
 * block is free again.
 */
#include "karma/Memory.h"

#include <cstdlib>
#include <cstring>
#include <vector>

struct KarmaPool {
  size_t blockSize = 0;
  std::vector<unsigned char> storage;
  std::vector<void*> free;  // blocks not handed out
  size_t count = 0;
};

namespace {

void* CreateBlock(size_t size) { return std::malloc(size ? size : 1); }
void DestroyBlock(void* block) { std::free(block); }
void* ResizeBlock(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void* CreateZeroedBlock(size_t size) { return std::calloc(1, size ? size : 1); }
void* CreateAlignedBlock(size_t size, size_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* p = nullptr;
  return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}

void PoolReset(KarmaPool* pool) {
  pool->free.clear();
  // Pushes blocks from last to first so the first PoolGet after a reset returns block 0; with
  // count 3 and blockSize 16 it pushes offsets 32, 16, 0, and back() is offset 0.
  for (size_t i = pool->count; i-- > 0;) pool->free.push_back(pool->storage.data() + i * pool->blockSize);
}

KarmaPool* PoolCreate(size_t blockSize, size_t blockCount) {
  // The size below is rounded up to a multiple of max_align_t's alignment; with an alignment of
  // 16, a request of 20 bytes becomes 32.
  auto* pool = new KarmaPool;
  // Blocks keep pointer alignment.
  pool->blockSize = (blockSize + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                    alignof(std::max_align_t);
  pool->count = blockCount;
  // Storage is sized once here and never grown, so the block addresses handed out stay valid until
  // the pool is destroyed.
  pool->storage.resize(pool->blockSize * blockCount);
  PoolReset(pool);
  return pool;
}

void PoolDestroy(KarmaPool* pool) { delete pool; }

void* PoolGet(KarmaPool* pool) {
  if (pool->free.empty()) return nullptr;
  void* p = pool->free.back();
  pool->free.pop_back();
  return p;
}

void PoolPut(KarmaPool* pool, void* block) {
  if (block) pool->free.push_back(block);
}

// Used blocks are the total minus those still on the free stack.
size_t PoolGetUsed(KarmaPool* pool) { return pool->count - pool->free.size(); }
size_t PoolGetUnused(KarmaPool* pool) { return pool->free.size(); }

}  // namespace

KarmaMemoryApi KarmaMemoryTable = {CreateBlock,       DestroyBlock,       ResizeBlock,
                                   CreateZeroedBlock, CreateAlignedBlock, DestroyBlock};
KarmaPoolApi KarmaPoolTable = {PoolCreate, PoolDestroy,   PoolGet,  PoolPut,
                               PoolGetUsed, PoolGetUnused, PoolReset};
