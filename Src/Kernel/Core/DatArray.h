// TDatArray: the growable array behind almost every collection of the kernel.
//
// Layout: data pointer, element count, capacity and element size (32-bit each).
// All memory comes from the process allocator (MEM_GetAlloc). Adding past the
// capacity grows it to count + count / 4 + 32 for the new count; SetCount and
// Compact size the block exactly. Elements of types with constructors and
// destructors are constructed in place when added and destroyed when removed;
// plain values are neither. Types that cannot be moved with a byte copy (those that
// are not trivially copyable) are moved element by element when the block moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Core/Mem.h"

namespace TRV {

// Fatal error for an array whose count or block would pass 32 bits; does not return.
[[noreturn]] void DAT_ArrayTooLarge();

template <typename T>
class TDatArray {
 public:
  // FindItem's answer when no element matches.
  static constexpr uint32_t NotFound = 0xFFFFFFFFu;

  // An empty array that holds no block.
  TDatArray() = default;
  // `n` elements (constructed where the type has a constructor), capacity `n`.
  explicit TDatArray(uint32_t n) { SetCount(n); }
  // A copy with capacity equal to the source count, element by element.
  TDatArray(const TDatArray& other) { AppendCopies(other); }
  TDatArray(TDatArray&& other) noexcept
      : mData(other.mData), mCount(other.mCount), mCapacity(other.mCapacity), mElementSize(other.mElementSize) {
    other.mData = nullptr;
    other.mCount = other.mCapacity = 0;
  }
  ~TDatArray() {
    Clear();
    FreeData();
  }

  // Destroys the old elements, sizes the block to the source count and copies the
  // source element by element. Self-assignment changes nothing.
  TDatArray& operator=(const TDatArray& other) {
    if (this == &other) return *this;
    DestroyRange(0, mCount);
    mCount = 0;
    mElementSize = other.mElementSize;
    SetBlock(other.mCount);
    mCapacity = other.mCount;
    AppendCopies(other);
    return *this;
  }
  TDatArray& operator=(TDatArray&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    FreeData();
    mData = other.mData;
    mCount = other.mCount;
    mCapacity = other.mCapacity;
    mElementSize = other.mElementSize;
    other.mData = nullptr;
    other.mCount = other.mCapacity = 0;
    return *this;
  }

  // Appends `n` elements and returns the index of the first. Plain values are left
  // uninitialised; other types are value-constructed. Add(0) returns the count.
  uint32_t Add(uint32_t n) {
    uint32_t first = Grow(n);
    if constexpr (!std::is_trivially_default_constructible_v<T>) ConstructRange(first, mCount);
    return first;
  }
  // Appends a copy of `value` (which may be an element of this array); returns its index.
  uint32_t AddItem(const T& value) {
    if (Holds(&value)) {
      T copy(value);
      return AddItem(std::move(copy));
    }
    uint32_t index = Grow(1);
    new (&(*this)[index]) T(value);
    return index;
  }
  uint32_t AddItem(T&& value) {
    if (Holds(&value)) {
      T moved(std::move(value));
      return AddItem(std::move(moved));
    }
    uint32_t index = Grow(1);
    new (&(*this)[index]) T(std::move(value));
    return index;
  }
  // Appends `n` zero-filled elements; returns the first index.
  uint32_t AddZeroed(uint32_t n) {
    uint32_t first = Grow(n);
    if (n) std::memset(Address(first), 0, size_t(n) * mElementSize);
    if constexpr (!std::is_trivially_default_constructible_v<T>) ConstructRange(first, mCount);
    return first;
  }
  // Appends `n` value-initialised elements (zero for plain values, empty for
  // strings and handles); returns the first index.
  uint32_t AddDefault(uint32_t n) {
    uint32_t first = Grow(n);
    ConstructRange(first, mCount);
    return first;
  }
  // The index of an element equal to `value`, else AddItem(value).
  uint32_t AddUnique(const T& value) {
    uint32_t index = FindItem(value);
    return index != NotFound ? index : AddItem(value);
  }

  // Index of the first element equal to `value`, or NotFound.
  uint32_t FindItem(const T& value) const {
    for (uint32_t i = 0; i < mCount; ++i)
      if ((*this)[i] == value) return i;
    return NotFound;
  }

  // Removes `n` elements from `index`, moving the tail down; the capacity stays.
  // A range reaching past the count is cut at the count.
  void Remove(uint32_t index, uint32_t n = 1) {
    if (n == 0 || index >= mCount) return;
    if (n > mCount - index) n = mCount - index;
    uint32_t tail = mCount - index - n;
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (tail) std::memmove(Address(index), Address(index + n), size_t(tail) * mElementSize);
    } else {
      for (uint32_t i = 0; i < tail; ++i) (*this)[index + i] = std::move((*this)[index + n + i]);
      DestroyRange(mCount - n, mCount);
    }
    mCount -= n;
  }

  // Removes every element equal to `value` (which may be an element of this array),
  // keeping the order of the others; the capacity stays. Returns how many went.
  uint32_t RemoveItem(const T& value) {
    if (Holds(&value)) {
      T copy(value);
      return RemoveItem(copy);
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < mCount; ++i) {
      if ((*this)[i] == value) continue;
      if (kept != i) {
        if constexpr (std::is_trivially_copyable_v<T>)
          std::memcpy(Address(kept), Address(i), mElementSize);
        else
          (*this)[kept] = std::move((*this)[i]);
      }
      ++kept;
    }
    uint32_t removed = mCount - kept;
    DestroyRange(kept, mCount);
    mCount = kept;
    return removed;
  }

  // Count and capacity become exactly `n` (nothing happens when both already are).
  // Surviving elements keep their values; new plain elements are uninitialised.
  void SetCount(uint32_t n) {
    if (mCount == n && mCapacity == n) return;
    uint32_t oldCount = mCount;
    if (n < mCount) {
      DestroyRange(n, mCount);
      mCount = n;
    }
    SetBlock(n);
    mCapacity = n;
    mCount = n;
    if constexpr (!std::is_trivially_default_constructible_v<T>)
      if (n > oldCount) ConstructRange(oldCount, n);
  }

  // Capacity becomes the count; the block is freed when the count is 0.
  void Compact() {
    if (mCapacity == mCount) return;
    SetBlock(mCount);
    mCapacity = mCount;
  }

  // Removes every element and frees the block.
  void Clear() {
    Remove(0, mCount);
    Compact();
  }

  // Sets the element size in bytes and resizes the block to capacity x size, for
  // arrays of raw records whose size is known only at run time. Arrays of types
  // that are not plain values keep sizeof(T) and only move their block.
  void Realloc(uint32_t elementSize) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      uint64_t bytes = uint64_t(mCapacity) * elementSize;
      if (bytes > 0xFFFFFFFFu) DAT_ArrayTooLarge();
      mElementSize = elementSize;
      ResizeRaw(uint32_t(bytes));
      if (!mData) mCapacity = mCount = 0;
    } else {
      SetBlock(mCapacity);
    }
  }

  // Resizes to `bytes` / element size elements (contents not kept); false when
  // `bytes` is not a multiple of the element size.
  bool SetByteCount(uint32_t bytes) {
    if (mElementSize == 0 || bytes % mElementSize != 0) return false;
    Clear();
    SetCount(bytes / mElementSize);
    return true;
  }

  // Frees the block if one is held; the array is then empty. Elements are not
  // destroyed here (Clear does that).
  void FreeData() {
    if (mData) MEM_GetAlloc()->MemFree(mData);
    mData = nullptr;
    mCount = mCapacity = 0;
  }

  // Element `i`, without a bounds check.
  T& operator[](uint32_t i) { return *static_cast<T*>(Address(i)); }
  const T& operator[](uint32_t i) const { return *static_cast<const T*>(Address(i)); }

  T* GetData() { return static_cast<T*>(mData); }
  const T* GetData() const { return static_cast<const T*>(mData); }
  uint32_t GetCount() const { return mCount; }
  uint32_t GetCapacity() const { return mCapacity; }
  uint32_t GetElementSize() const { return mElementSize; }
  bool IsEmpty() const { return mCount == 0; }

  // Range-for over typed arrays (element size sizeof(T)).
  T* begin() { return GetData(); }
  T* end() { return GetData() + mCount; }
  const T* begin() const { return GetData(); }
  const T* end() const { return GetData() + mCount; }

 protected:
  void* Address(uint32_t i) const { return static_cast<uint8_t*>(mData) + size_t(i) * mElementSize; }

  bool Holds(const T* p) const {
    auto a = reinterpret_cast<uintptr_t>(p);
    auto lo = reinterpret_cast<uintptr_t>(mData);
    return mData && a >= lo && a < lo + size_t(mCount) * mElementSize;
  }

  // Raises the count by `n` without constructing, growing by the margin rule;
  // returns the old count.
  uint32_t Grow(uint32_t n) {
    uint32_t first = mCount;
    if (n == 0) return first;
    uint64_t count = uint64_t(mCount) + n;
    if (count > 0xFFFFFFFFu) DAT_ArrayTooLarge();
    if (count > mCapacity) {
      uint64_t capacity = count + count / 4 + 32;
      if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;
      SetBlock(uint32_t(capacity));
      mCapacity = uint32_t(capacity);
    }
    mCount = uint32_t(count);
    return first;
  }

  // Moves the block to `capacity` elements, keeping the first min(count, capacity).
  void SetBlock(uint32_t capacity) {
    uint64_t bytes = uint64_t(capacity) * mElementSize;
    if (bytes > 0xFFFFFFFFu) DAT_ArrayTooLarge();
    if constexpr (std::is_trivially_copyable_v<T>) {
      ResizeRaw(uint32_t(bytes));
    } else {
      IMemAlloc* alloc = MEM_GetAlloc();
      void* block = bytes ? alloc->MemMalloc(uint32_t(bytes)) : nullptr;
      uint32_t keep = mCount < capacity ? mCount : capacity;
      for (uint32_t i = 0; i < keep; ++i) {
        T* from = static_cast<T*>(Address(i));
        new (static_cast<uint8_t*>(block) + size_t(i) * mElementSize) T(std::move(*from));
        from->~T();
      }
      if (mData) alloc->MemFree(mData);
      mData = block;
    }
  }

  void ResizeRaw(uint32_t bytes) {
    IMemAlloc* alloc = MEM_GetAlloc();
    if (bytes == 0) {
      if (mData) alloc->MemFree(mData);
      mData = nullptr;
    } else if (!mData) {
      mData = alloc->MemMalloc(bytes);
    } else {
      mData = alloc->MemRealloc(mData, bytes);
    }
  }

  void ConstructRange(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) new (Address(i)) T();
  }
  void DestroyRange(uint32_t from, uint32_t to) {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (uint32_t i = from; i < to; ++i) static_cast<T*>(Address(i))->~T();
  }

  void AppendCopies(const TDatArray& other) {
    if (this == &other || other.mCount == 0) return;
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (mCount == 0 && mElementSize != other.mElementSize) {
        mElementSize = other.mElementSize;
        SetBlock(mCapacity);
      }
    }
    if (mCount == 0 && mCapacity < other.mCount) {
      SetBlock(other.mCount);
      mCapacity = other.mCount;
    }
    if constexpr (std::is_trivially_copyable_v<T>) {
      uint32_t first = Grow(other.mCount);
      std::memcpy(Address(first), other.mData, size_t(other.mCount) * mElementSize);
    } else {
      for (uint32_t i = 0; i < other.mCount; ++i) {
        uint32_t index = Grow(1);
        new (Address(index)) T(other[i]);
      }
    }
  }

  void* mData = nullptr;              // first element, null when no block is held
  uint32_t mCount = 0;                // elements in use
  uint32_t mCapacity = 0;             // elements the block holds
  uint32_t mElementSize = sizeof(T);  // bytes per element
};

}  // namespace TRV
