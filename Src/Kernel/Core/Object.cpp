#include "Core/Object.h"

#include <cstring>

#include "Core/Class.h"
#include "Core/Mem.h"

namespace TRV {

constinit RClass* RObject::sClass = nullptr;
TRV_REGISTER_CLASS_AT_LOAD(RObject)

RClass* RObject::StaticGetClass() {
  if (sClass) return sClass;
  // The root of every chain: a plain record without super class or interface.
  RClass* record = static_cast<RClass*>(RClass::StaticNew());
  sClass = record;
  record->ClassInit("RObject", nullptr, StaticGetClassFlags(), &RObject::StaticNew);
  StaticClassInit();
  return record;
}

RClass* RObject::GetClass() { return StaticGetClass(); }

void* RObject::operator new(size_t size) {
  void* block = MEM_GetAlloc()->MemMalloc(uint32_t(size));
  std::memset(block, 0, size);
  return block;
}

void RObject::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

RObject::RObject() : mRefLink(this) {}

RObject::~RObject() {
  SetReferences(nullptr, true);
  // An owner told above may have pointed its reference back at this object; such a
  // reference must not outlive the ring it is in.
  while (mRefLink.ListIsLinked()) {
    CRefPtrLink* link = static_cast<CRefPtrLink*>(mRefLink.ListGetNextLink());
    link->ListUnlink();
    link->LinkSetObject(nullptr);
  }
}

bool RObject::IsA(RClass* c) { return GetClass()->IsDerivedFrom(c, nullptr); }

void* RObject::Cast(RClass* c) {
  uint32_t offset = 0;
  if (!c || !GetClass()->IsDerivedFrom(c, &offset)) return nullptr;
  return reinterpret_cast<char*>(this) + offset;
}

uint32_t RObject::GetReferenceCount() {
  uint32_t count = 0;
  for (auto* link = mRefLink.ListGetNextLink(); link != &mRefLink; link = link->ListGetNextLink()) ++count;
  return count;
}

CDatString RObject::GetReferenceName(uint32_t index) {
  uint32_t i = 0;
  for (auto* link = mRefLink.ListGetNextLink(); link != &mRefLink; link = link->ListGetNextLink(), ++i) {
    if (i != index) continue;
    IRefPtrOwner* owner = static_cast<CRefPtrLink*>(link)->LinkGetOwner();
    return owner ? owner->RefPtrOwnerGetName() : CDatString();
  }
  return CDatString();
}

bool RObject::SetReferences(RObject* object, bool notify) {
  auto* link = mRefLink.ListGetNextLink();
  while (link != &mRefLink) {
    // Read on first: the owner told below may destroy the current reference.
    auto* next = link->ListGetNextLink();
    CRefPtrLink* ref = static_cast<CRefPtrLink*>(link);
    ref->ListUnlink();
    ref->LinkSetObject(object);
    if (object) ref->ListLinkAfter(object->GetRefPtrLink());
    if (notify && ref->LinkGetOwner()) ref->LinkGetOwner()->RefPtrOwnerPtrModified();
    link = next;
  }
  return true;
}

}  // namespace TRV
