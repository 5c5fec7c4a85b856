// Internal helpers over the library allocator: checked allocation, owned blocks,
// objects built in library blocks and a growable array of plain values.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "PlumeLib.h"

namespace PLUME {

// The largest block the library asks for, leaving room for the header.
constexpr int kLibMaxBlock = 0x7FFFFF00;

// LIB_Alloc / LIB_Realloc that never return null: a refused block is fatal.
void* LibAllocOrFatal(size_t size);
void* LibReallocOrFatal(void* block, size_t size);
// A zero-terminated copy in a library block; null for null.
char* LibStrDup(const char* text);
char* LibStrDup(const char* text, size_t length);

template <typename T>
T* LibAllocArray(size_t count) {
  if (count > static_cast<size_t>(kLibMaxBlock) / sizeof(T)) LIB_Fatal("Out of memory");
  return static_cast<T*>(LibAllocOrFatal(count * sizeof(T)));
}

template <typename T>
T* LibAllocZeroArray(size_t count) {
  T* block = LibAllocArray<T>(count);
  memset(static_cast<void*>(block), 0, count * sizeof(T));
  return block;
}

// Builds a T in a library block; null when the client refuses the block.
template <typename T, typename... Args>
T* LibNew(Args&&... args) {
  void* block = LIB_Alloc(static_cast<int>(sizeof(T)));
  if (!block) return nullptr;
  return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void LibDelete(T* object) {
  if (!object) return;
  object->~T();
  LIB_Free(object);
}

// A library block released when the holder goes out of scope, so that work data
// is returned also when a client's Fatal throws through the library.
template <typename T>
class CLibBlock {
 public:
  CLibBlock() = default;
  explicit CLibBlock(T* block) : mBlock(block) {}
  ~CLibBlock() { LIB_Free(mBlock); }
  CLibBlock(const CLibBlock&) = delete;
  CLibBlock& operator=(const CLibBlock&) = delete;

  void Reset(T* block) {
    LIB_Free(mBlock);
    mBlock = block;
  }
  T* Get() const { return mBlock; }
  T* Detach() {
    T* block = mBlock;
    mBlock = nullptr;
    return block;
  }
  T& operator[](size_t i) const { return mBlock[i]; }

 private:
  T* mBlock = nullptr;
};

// A growable array of trivially copyable values in one library block. Grows to
// n + n/4 + 32 entries when full.
template <typename T>
class CLibArray {
  static_assert(std::is_trivially_copyable_v<T>, "plain values only");

 public:
  CLibArray() = default;
  ~CLibArray() { LIB_Free(mData); }
  CLibArray(const CLibArray&) = delete;
  CLibArray& operator=(const CLibArray&) = delete;

  size_t Count() const { return mCount; }
  T* Data() { return mData; }
  T& operator[](size_t i) { return mData[i]; }
  const T& operator[](size_t i) const { return mData[i]; }
  T& Last() { return mData[mCount - 1]; }

  void Add(const T& value) {
    if (mCount == mCapacity) Grow(mCount + 1);
    mData[mCount++] = value;
  }
  void Pop() { --mCount; }
  void Clear() { mCount = 0; }
  void SetCount(size_t count) {
    if (count > mCapacity) Grow(count);
    mCount = count;
  }

 private:
  void Grow(size_t need) {
    size_t capacity = need + need / 4 + 32;
    if (capacity > static_cast<size_t>(kLibMaxBlock) / sizeof(T)) LIB_Fatal("Out of memory");
    mData = static_cast<T*>(mData ? LibReallocOrFatal(mData, capacity * sizeof(T))
                                  : LibAllocOrFatal(capacity * sizeof(T)));
    mCapacity = capacity;
  }

  T* mData = nullptr;
  size_t mCount = 0;
  size_t mCapacity = 0;
};

}  // namespace PLUME
