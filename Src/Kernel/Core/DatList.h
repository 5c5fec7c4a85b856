// TDatListItem: intrusive doubly linked ring. A list is a ring with one sentinel
// item standing for the list; an item in no list points at itself both ways. T
// derives from TDatListItem<T>.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Mem.h"

namespace TRV {

template <typename T>
class TDatListItem {
 public:
  TDatListItem() : mPrev(this), mNext(this) {}
  ~TDatListItem() { ListUnlink(); }
  TDatListItem(const TDatListItem&) = delete;
  TDatListItem& operator=(const TDatListItem&) = delete;

  // The neighbours as T. A neighbour that is a list's sentinel is only a T when the
  // sentinel is one: compare the links (ListGetNextLink) with the sentinel first.
  T* ListGetPrev() const { return ItemOf(mPrev); }
  T* ListGetNext() const { return ItemOf(mNext); }
  TDatListItem* ListGetPrevLink() const { return mPrev; }
  TDatListItem* ListGetNextLink() const { return mNext; }
  // Store a link without touching the neighbours.
  void ListSetPrev(TDatListItem* item) { mPrev = item; }
  void ListSetNext(TDatListItem* item) { mNext = item; }
  // Whether the item is in a ring with others.
  bool ListIsLinked() const { return mNext != this; }

  // Takes the item out of its ring; harmless on an unlinked item.
  void ListUnlink() {
    mPrev->mNext = mNext;
    mNext->mPrev = mPrev;
    mPrev = mNext = this;
  }
  // Moves the item to just before `other` (with the sentinel: the end of the list).
  void ListLinkBefore(TDatListItem* other) {
    ListUnlink();
    mNext = other;
    mPrev = other->mPrev;
    mPrev->mNext = this;
    other->mPrev = this;
  }
  // Moves the item to just after `other` (with the sentinel: the front of the list).
  void ListLinkAfter(TDatListItem* other) {
    ListUnlink();
    mPrev = other;
    mNext = other->mNext;
    mNext->mPrev = this;
    other->mNext = this;
  }

  // Items live in the process allocator (no zero fill).
  static void* operator new(size_t size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size)); }
  static void operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

 private:
  // The T holding a link. Done by address arithmetic rather than a checked downcast
  // so that a sentinel that is not a T can be handed back for comparison.
  static T* ItemOf(TDatListItem* link) {
    constexpr uintptr_t kProbe = 0x10000;
    const ptrdiff_t offset = reinterpret_cast<char*>(static_cast<TDatListItem*>(reinterpret_cast<T*>(kProbe))) -
                             reinterpret_cast<char*>(kProbe);
    return reinterpret_cast<T*>(reinterpret_cast<char*>(link) - offset);
  }

  TDatListItem* mPrev;
  TDatListItem* mNext;
};

}  // namespace TRV
