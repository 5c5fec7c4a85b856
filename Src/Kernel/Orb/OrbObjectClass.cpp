/*
 * Declares the class records of object and data types and maps a type name to its object class.
 * Setting a type name, or registering more classes, makes the next look-up rebuild a small index
 * that holds the first-registered class for each type-name handle. Look-ups then scan that index.
 * Picture indices come from an installed indexer function, and are 0 without one.
 */
#include "Orb/OrbObjectClass.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbObjectClass, RClass, RClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbObjectClass)
TRV_IMPLEMENT_CLASS_RECORD(ROrbObjectDataClass, RClass, RClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbObjectDataClass)

void ROrbObjectClass::StaticClassInit() {}
void ROrbObjectDataClass::StaticClassInit() {}

namespace {

ROrbObjectClass::ImageIndexer gImageIndexer = nullptr;

// Type-name look-ups happen for every object read. They are answered from a small
// table rebuilt whenever classes were registered since it was built.
struct STypeEntry {
  uint32_t type;
  ROrbObjectClass* objectClass;
};
TDatArray<STypeEntry>* gTypeIndex = nullptr;
uint32_t gTypeIndexClassCount = 0;

}  // namespace

ROrbObjectClass::ROrbObjectClass() = default;
ROrbObjectClass::~ROrbObjectClass() = default;

ROrbObjectDataClass::ROrbObjectDataClass() = default;
ROrbObjectDataClass::~ROrbObjectDataClass() = default;

void ROrbObjectClass::OrbObjClassSetTypeName(const char* name) {
  mTypeName = name;
  // Zero matches no nonzero class count, so the next look-up rebuilds the index and sees the new
  // name.
  gTypeIndexClassCount = 0;  // rebuild the type index
}

void ROrbObjectClass::OrbObjClassAddStdAttr(const char* name, IOrbAttrTable::EAttrType type) {
  uint32_t i = mStdAttrs.AddDefault(1);
  mStdAttrs[i].name = name;
  mStdAttrs[i].type = type;
}

// Without an indexer, every class gets picture 0.
uint32_t ROrbObjectClass::OrbObjClassGetImageListIndex() { return gImageIndexer ? gImageIndexer(this) : 0; }

void ROrbObjectClass::StaticSetImageIndexer(ImageIndexer indexer) { gImageIndexer = indexer; }

ROrbObjectClass* ROrbObjectClass::StaticFindObjectClass(const COrbRefString& type) {
  // A null handle names no type, so the look-up ends before the index is built.
  if (!type.GetHandle()) return nullptr;
  uint32_t classCount = RClass::StaticGetClassCount();
  // Built on the allocator's memory at the first look-up and kept for the rest of the process.
  if (!gTypeIndex) gTypeIndex = new (MEM_GetAlloc()->MemMalloc(sizeof(TDatArray<STypeEntry>))) TDatArray<STypeEntry>();
  if (gTypeIndexClassCount != classCount) {
    gTypeIndex->Clear();
    for (uint32_t i = 0; i < classCount; ++i) {
      ROrbObjectClass* c = ObjCast<ROrbObjectClass>(RClass::StaticGetClassIndexed(i));
      if (!c || !c->mTypeName.GetHandle()) continue;
      // Registration order decides between classes of the same type name.
      bool seen = false;
      // If classes 5 and 9 carry the same type name, only class 5 is indexed and found.
      for (const STypeEntry& e : *gTypeIndex) seen = seen || e.type == c->mTypeName.GetHandle();
      if (!seen) gTypeIndex->AddItem(STypeEntry{c->mTypeName.GetHandle(), c});
    }
    gTypeIndexClassCount = classCount;
  }
  for (const STypeEntry& e : *gTypeIndex)
    if (e.type == type.GetHandle()) return e.objectClass;
  return nullptr;
}

}  // namespace TRV
