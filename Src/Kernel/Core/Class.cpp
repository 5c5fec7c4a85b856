/*
 * Implements the class records: registration in the process-wide list, object creation through the
 * stored factory, the interface table used for casts, and look-up by index or by case-insensitive
 * name. Each ClassInit call appends the record to the list again, so it runs once per record.
 */
#include "Core/Class.h"

#include <strings.h>

#include <new>

#include "Core/Str.h"

namespace TRV {

// RClass registers itself with RObject as its super class through the same macro as every other
// class.
TRV_IMPLEMENT_CLASS_RECORD(RClass, RObject, RClass)

RObject* RClass::StaticNew() { return new RClass; }

RClass::RClass() = default;

RClass::~RClass() = default;

TDatArray<RClass*>& RClass::StaticGetClassList() {
  // Never destroyed: the records stay listed (and reachable) until the process
  // ends, also for static destructors that look a class up.
  alignas(TDatArray<RClass*>) static unsigned char storage[sizeof(TDatArray<RClass*>)];
  // Placement new into static storage, so no destructor is ever registered for the list.
  static TDatArray<RClass*>* list = ::new (storage) TDatArray<RClass*>();
  return *list;
}

void RClass::ClassInit(const char* name, RClass* super, uint32_t flags, RObject* (*factory)()) {
  mName = name;
  // The hash is taken from the stored copy of the name.
  mNameHash = STR_Hashi(GetName());
  mSuper = super;
  mFlags = flags;
  mFactory = factory;
  StaticGetClassList().AddItem(this);
}

RObject* RClass::New() { return mFactory ? mFactory() : nullptr; }

void RClass::AddInterface(RClass* c, uint32_t offset) {
  SRefInterface entry;
  entry.cls = c;
  entry.offset = offset;
  mInterfaces.AddItem(entry);
}

RClass* RClass::GetInterfaceClass(uint32_t index) const {
  return index < mInterfaces.GetCount() ? mInterfaces[index].cls : nullptr;
}

uint32_t RClass::GetInterfaceOffset(uint32_t index) const {
  return index < mInterfaces.GetCount() ? mInterfaces[index].offset : 0;
}

bool RClass::IsDerivedFrom(RClass* c, uint32_t* offset) {
  if (!c) return false;
  if (c == this) {
    if (offset) *offset = 0;
    return true;
  }
  // Walks the super chain. A parent is found through the interface entry that REF_StaticGetClass
  // adds, with offset 0.
  for (RClass* record = this; record; record = record->mSuper) {
    for (const SRefInterface& entry : record->mInterfaces) {
      if (entry.cls != c) continue;
      if (offset) *offset = entry.offset;
      return true;
    }
  }
  return false;
}

uint32_t RClass::StaticGetClassCount() { return StaticGetClassList().GetCount(); }

RClass* RClass::StaticGetClassIndexed(uint32_t index) {
  TDatArray<RClass*>& list = StaticGetClassList();
  return index < list.GetCount() ? list[index] : nullptr;
}

RClass* RClass::StaticGetClassNamed(const char* name) {
  if (!name) return nullptr;
  uint32_t hash = STR_Hashi(name);
  for (RClass* record : StaticGetClassList())
    if (record->mNameHash == hash && strcasecmp(record->GetName(), name) == 0) return record;
  return nullptr;
}

// "TRV::Foo::Bar" gives "Bar"; a name without "::" comes back as it is.
const char* REF_ClassBaseName(const char* qualified) {
  const char* base = qualified;
  for (const char* p = qualified; *p; ++p)
    if (p[0] == ':' && p[1] == ':') base = p + 2;
  return base;
}

}  // namespace TRV
