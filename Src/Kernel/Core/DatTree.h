// TDatTreeItem: intrusive tree item with a parent and an ordered ring of children;
// TDatTreeIter walks the children. T derives from TDatTreeItem<T>.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Mem.h"

namespace TRV {

template <typename T>
struct TDatTreeLink {
  TDatTreeLink* prev;
  TDatTreeLink* next;
  T* item;    // sibling link: the item holding it; child sentinel: null (how walkers spot it)
  T* parent;  // sibling link: the parent, null at a root or when detached; child sentinel: the item holding it
};

template <typename T>
class TDatTreeItem {
 public:
  // A detached item with no children; with `parent` it becomes its last child.
  explicit TDatTreeItem(T* parent = nullptr) {
    T* self = ItemOf(this);
    mSibling = {&mSibling, &mSibling, self, nullptr};
    mChildren = {&mChildren, &mChildren, nullptr, self};
    if (parent) TreeSetParent(parent, false);
  }
  // Leaves the parent's ring and detaches every child that is still linked (their
  // parent becomes null): owners destroy or move their children first.
  ~TDatTreeItem() {
    Unlink(&mSibling);
    mSibling.parent = nullptr;
    while (mChildren.next != &mChildren) {
      TDatTreeLink<T>* child = mChildren.next;
      Unlink(child);
      child->parent = nullptr;
    }
  }
  TDatTreeItem(const TDatTreeItem&) = delete;
  TDatTreeItem& operator=(const TDatTreeItem&) = delete;

  // Leaves the current parent; with `parent`, becomes its first child (`first`) or
  // its last.
  void TreeSetParent(T* parent, bool first = false) {
    Unlink(&mSibling);
    mSibling.parent = nullptr;
    if (!parent) return;
    TDatTreeLink<T>* ring = static_cast<TDatTreeItem*>(parent)->TreeGetChildLink();
    TDatTreeLink<T>* after = first ? ring : ring->prev;
    mSibling.parent = parent;
    mSibling.prev = after;
    mSibling.next = after->next;
    after->next->prev = &mSibling;
    after->next = &mSibling;
  }

  T* TreeGetParent() const { return mSibling.parent; }
  bool TreeHasChildren() const { return mChildren.next != &mChildren; }
  // Number of children, counted by walking the ring.
  uint32_t TreeGetChildCount() const {
    uint32_t n = 0;
    for (const TDatTreeLink<T>* l = mChildren.next; l != &mChildren; l = l->next) ++n;
    return n;
  }
  // The child of 0-based index `i` from the first; null when out of range.
  T* TreeGetChild(uint32_t i) const {
    for (const TDatTreeLink<T>* l = mChildren.next; l != &mChildren; l = l->next)
      if (i-- == 0) return l->item;
    return nullptr;
  }
  T* TreeGetFirstChild() const { return mChildren.next->item; }
  T* TreeGetLastChild() const { return mChildren.prev->item; }

  // The link that chains this item among its parent's children.
  TDatTreeLink<T>* TreeGetParentLink() { return &mSibling; }
  // The sentinel of this item's children.
  TDatTreeLink<T>* TreeGetChildLink() { return &mChildren; }

  // Items live in the process allocator (no zero fill).
  static void* operator new(size_t size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size)); }
  static void operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

 private:
  static void Unlink(TDatTreeLink<T>* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = link->next = link;
  }
  // The T holding this base, by address arithmetic: the constructor needs it before
  // T itself is constructed, when a checked downcast would be refused.
  static T* ItemOf(TDatTreeItem* base) {
    constexpr uintptr_t kProbe = 0x10000;
    const ptrdiff_t offset = reinterpret_cast<char*>(static_cast<TDatTreeItem*>(reinterpret_cast<T*>(kProbe))) -
                             reinterpret_cast<char*>(kProbe);
    return reinterpret_cast<T*>(reinterpret_cast<char*>(base) - offset);
  }

  TDatTreeLink<T> mSibling;   // chains this item among its parent's children
  TDatTreeLink<T> mChildren;  // sentinel of the ring of children
};

// Walks the children of one item, first to last or last to first. The next link is
// taken before the caller sees the current child, so the current child may be
// unlinked or destroyed during the walk.
template <typename T>
class TDatTreeIter {
 public:
  explicit TDatTreeIter(TDatTreeItem<T>* item, bool backwards = false) : mBackwards(backwards) {
    TDatTreeLink<T>* ring = item->TreeGetChildLink();
    mCurrent = backwards ? ring->prev : ring->next;
    mNext = backwards ? mCurrent->prev : mCurrent->next;
  }
  // Whether the walk is on a child.
  explicit operator bool() const { return mCurrent->item != nullptr; }
  // The current child.
  T* operator*() const { return mCurrent->item; }
  T* operator->() const { return mCurrent->item; }
  TDatTreeIter& operator++() {
    mCurrent = mNext;
    mNext = mBackwards ? mCurrent->prev : mCurrent->next;
    return *this;
  }

 private:
  TDatTreeLink<T>* mCurrent;
  TDatTreeLink<T>* mNext;
  bool mBackwards;
};

}  // namespace TRV
