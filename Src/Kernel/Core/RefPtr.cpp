#include "Core/RefPtr.h"

#include <new>

#include "Core/Mem.h"
#include "Core/Object.h"

namespace TRV {

namespace {

// Allocator option that the pool holds at 0 while it takes a new link.
constexpr uint32_t kPoolAllocOption = 1;

// The sentinel of the ring of free links. It is built on first use, so references
// made by any static initialiser find it ready, and it is never destroyed, so the
// pooled links stay reachable until the process ends.
CRefPtrLink& FreeList() {
  alignas(CRefPtrLink) static unsigned char storage[sizeof(CRefPtrLink)];
  static CRefPtrLink* sentinel = ::new (storage) CRefPtrLink();
  return *sentinel;
}

}  // namespace

CDatString IRefPtrOwner::RefPtrOwnerGetName() { return CDatString(); }

void IRefPtrOwner::RefPtrOwnerPtrModified() {}

CRefPtrLink* CRefPtr::StaticPoolAlloc() {
  CRefPtrLink& pool = FreeList();
  if (pool.ListIsLinked()) {
    CRefPtrLink* link = static_cast<CRefPtrLink*>(pool.ListGetNextLink());
    link->ListUnlink();
    return link;
  }
  IMemAlloc* alloc = MEM_GetAlloc();
  uint32_t option = alloc->MemGetOption(kPoolAllocOption);
  alloc->MemSetOption(kPoolAllocOption, 0);
  CRefPtrLink* link = new CRefPtrLink();
  alloc->MemSetOption(kPoolAllocOption, option);
  return link;
}

void CRefPtr::StaticPoolFree(CRefPtrLink* link) {
  link->LinkSetObject(nullptr);
  link->LinkSetOwner(nullptr);
  link->ListLinkAfter(&FreeList());
}

CRefPtr::CRefPtr() : mLink(StaticPoolAlloc()) {}

CRefPtr::CRefPtr(RObject* object) : mLink(StaticPoolAlloc()) { Set(object); }

CRefPtr::CRefPtr(const CRefPtr& other) : mLink(StaticPoolAlloc()) { Set(other.GetObject()); }

CRefPtr::~CRefPtr() {
  Set(nullptr);
  StaticPoolFree(mLink);
}

void CRefPtr::Set(RObject* object) {
  mLink->ListUnlink();
  mLink->LinkSetObject(object);
  if (object) mLink->ListLinkAfter(object->GetRefPtrLink());
}

}  // namespace TRV
