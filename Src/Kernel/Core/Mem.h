// The process allocator through which the kernel and its plug-ins obtain their
// memory (containers, strings, class-level new and delete), byte-order reversal and
// the memory streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TRV {

class IFileReadWrite;

// An allocator. Blocks belong to the allocator that made them. Running out of
// memory is fatal (LIB_Errorf); callers never test for a null block.
class IMemAlloc {
 public:
  // A new block of at least `size` bytes.
  virtual void* MemMalloc(uint32_t size) = 0;
  // `block` resized to at least `size` bytes; may move. `block` must not be null and
  // `size` must not be 0.
  virtual void* MemRealloc(void* block, uint32_t size) = 0;
  // Releases `block`; null is ignored.
  virtual void MemFree(void* block) = 0;
  // Usable size of `block` in bytes (may exceed what was asked for); 0 for null.
  virtual uint32_t MemGetSize(void* block) = 0;
  // Bytes held in live blocks (usable sizes).
  virtual uint32_t MemGetTotalSize() = 0;
  // Number of live blocks.
  virtual uint32_t MemGetCount() = 0;
  // Allocator options. Key 1 is switched to 0 by the weak-reference pool around
  // its own allocations and restored after; the standard allocator keeps no
  // options (set gives false, get gives 0).
  virtual bool MemSetOption(uint32_t key, uint32_t value) = 0;
  virtual uint32_t MemGetOption(uint32_t key) = 0;

 protected:
  virtual ~IMemAlloc() = default;
};

// The current allocator; installs the standard allocator over the C heap when none
// is set.
IMemAlloc* MEM_GetAlloc();

// Makes `alloc` current (not owned); null makes the standard allocator current.
// Install a replacement before anything is allocated, or make it accept blocks of
// the allocator it replaces.
void MEM_SetAlloc(IMemAlloc* alloc);

// Reverses the order of `length` bytes in place.
void MEM_SwapBytes(void* buffer, uint32_t length);

// A memory stream, read/write, positioned at 0:
// - `buffer` null: an empty stream over its own bytes that grows as it is written
//   (`length` is ignored);
// - `buffer` and `length` given: a stream over the caller's `length` bytes, in place,
//   which never grows; the caller keeps the bytes;
// - `buffer` given and `length` 0, or more than a stream's 32-bit positions reach
//   (over 4 GiB - 1): null, so that a long buffer is never read as a wrapped short one.
// End it with FileClose, which destroys the stream object.
IFileReadWrite* MEM_CreateMemoryFile(void* buffer, uint64_t length);

}  // namespace TRV
