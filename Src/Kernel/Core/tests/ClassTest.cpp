/*
 * Checks the runtime class registry that the TRV class macros build: each class gets a record
 * holding its name, super class and interface entries, and the registry keeps every listed record
 * in one global list indexed from zero. The test classes form a small tree under RObject: a shape
 * with a circle, a square and an abstract subclass. The circle's record is implemented before its
 * super's, and a registration-order object asks for the square early, so the tests can check that
 * the list still places every super before its subclasses. The remaining tests cover lookup by
 * name, IsA and Cast, interface offsets, creation through the factory, duplicate names and the
 * zero-filled allocation that objects receive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/Class.h"
#include "Core/Mem.h"
#include "Core/Object.h"

using namespace TRV;

namespace classtest {

// Common super of the circle, square and abstract classes; the ordering tests expect its index to
// come before each of theirs.
class ClsShape : public RObject {
  TRV_DECLARE_CLASS(ClsShape, RClass)
};

class ClsCircle : public ClsShape {
  TRV_DECLARE_CLASS(ClsCircle, RClass)
 public:
  // Counts runs of StaticClassInit; the tests expect exactly one by the time they start, so the
  // hook is not run again by StaticGetClass.
  static int sInitCalls;
  // The value sClass held while StaticClassInit ran, which shows whether the record already
  // existed when the hook was called.
  static RClass* sRecordSeenByInit;
};

class ClsSquare : public ClsShape {
  TRV_DECLARE_CLASS(ClsSquare, RClass)
};

// Not made by name.
class ClsAbstract : public ClsShape {
  TRV_DECLARE_CLASS(ClsAbstract, RClass)
};

// The subclass is defined first: its initialiser must still list the super class first.
TRV_IMPLEMENT_CLASS_RECORD(ClsCircle, ClsShape, RClass)
TRV_IMPLEMENT_CLASS_NEW(ClsCircle)
int ClsCircle::sInitCalls = 0;
RClass* ClsCircle::sRecordSeenByInit = nullptr;
// The class's init hook does no setup of its own; it only leaves traces that
// RecordsAreMadeOnceAndDescribeTheirClass checks.
void ClsCircle::StaticClassInit() {
  ++sInitCalls;
  sRecordSeenByInit = sClass;
}

// ClsShape's record is implemented after the circle's, yet the ordering test expects ClsShape
// listed first.
TRV_IMPLEMENT_CLASS(ClsShape, RObject, RClass)
TRV_IMPLEMENT_CLASS(ClsSquare, ClsShape, RClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(ClsAbstract, ClsShape, RClass)

// This file's own ordered list: the square before the circle, although the
// circle's initialiser comes first in the file.
struct SClassTestOrder {
  // Building this object asks for the square's record, and the ordering test relies on that to
  // list ClsSquare, with its super ClsShape, ahead of ClsCircle.
  SClassTestOrder() { ClsSquare::StaticGetClass(); }
};
TRV_REGISTRATION_ORDER SClassTestOrder sClassTestOrder;

// Linear search of the registry. A record that is not listed gives UINT32_MAX, so an EXPECT_LT
// that compares it against a real index fails instead of passing by accident.
uint32_t IndexOf(RClass* record) {
  for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i)
    if (RClass::StaticGetClassIndexed(i) == record) return i;
  return UINT32_MAX;
}

}  // namespace classtest

using namespace classtest;

TEST(ClassTest, KernelClassesComeFirstAndSupersPrecedeSubclasses) {
  // At least six records: the two kernel classes plus the four test classes. Reading the index
  // equal to the count gives nullptr rather than running past the end.
  ASSERT_GE(RClass::StaticGetClassCount(), 6u);
  EXPECT_STREQ(RClass::StaticGetClassIndexed(0)->GetName(), "RObject");
  EXPECT_STREQ(RClass::StaticGetClassIndexed(1)->GetName(), "RClass");
  EXPECT_EQ(RClass::StaticGetClassIndexed(0), RObject::sClass);
  EXPECT_EQ(RClass::StaticGetClassIndexed(1), RClass::sClass);
  EXPECT_EQ(RClass::StaticGetClassIndexed(RClass::StaticGetClassCount()), nullptr);

  // Every record's super has a lower index, so a walk through the list from zero always reaches a
  // super before any of its subclasses.
  for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i) {
    RClass* record = RClass::StaticGetClassIndexed(i);
    if (record->GetSuper()) {
      EXPECT_LT(IndexOf(record->GetSuper()), i) << record->GetName();
    }
  }
  EXPECT_LT(IndexOf(ClsShape::sClass), IndexOf(ClsCircle::sClass));
}

TEST(ClassTest, OrderedRegistrationListRunsBeforeTheClassInitialisers) {
  // The square lands before the circle even though the circle's initialiser appears earlier in the
  // file, because the registration-order object asked for the square first.
  EXPECT_LT(IndexOf(ClsShape::sClass), IndexOf(ClsSquare::sClass));
  EXPECT_LT(IndexOf(ClsSquare::sClass), IndexOf(ClsCircle::sClass));
}

TEST(ClassTest, RecordsAreMadeOnceAndDescribeTheirClass) {
  // Every class registered at load: the static members are already set.
  EXPECT_NE(ClsCircle::sClass, nullptr);
  EXPECT_EQ(ClsCircle::StaticGetClass(), ClsCircle::sClass);
  EXPECT_EQ(ClsCircle::sInitCalls, 1);
  EXPECT_EQ(ClsCircle::sRecordSeenByInit, ClsCircle::sClass);

  RClass* circle = ClsCircle::StaticGetClass();
  EXPECT_STREQ(circle->GetName(), "ClsCircle");
  EXPECT_EQ(circle->GetNameHash(), STR_Hashi("ClsCircle"));
  EXPECT_EQ(circle->GetSuper(), ClsShape::StaticGetClass());
  EXPECT_EQ(circle->GetFlags(), 0u);
  // A class with a super has exactly one interface entry, that super at offset 0. Asking for an
  // entry past the end gives nullptr.
  ASSERT_EQ(circle->GetInterfaceCount(), 1u);
  EXPECT_EQ(circle->GetInterfaceClass(0), ClsShape::StaticGetClass());
  EXPECT_EQ(circle->GetInterfaceOffset(0), 0u);
  EXPECT_EQ(circle->GetInterfaceClass(1), nullptr);

  EXPECT_EQ(RObject::StaticGetClass()->GetSuper(), nullptr);
  EXPECT_EQ(RObject::StaticGetClass()->GetInterfaceCount(), 0u);
  EXPECT_EQ(RClass::StaticGetClass()->GetSuper(), RObject::StaticGetClass());
  // RClass's own record is itself an RClass object, so asking it for its class returns itself.
  EXPECT_EQ(RClass::StaticGetClass()->GetClass(), RClass::StaticGetClass());
}

TEST(ClassTest, LookUpByName) {
  struct Case {
    const char* name;
    RClass* expected;
  };
  // Lookup ignores case ("rclass", "CLSCIRCLE") and needs the whole name, so the prefix "ClsSquar"
  // finds nothing. An empty or null name gives nullptr.
  const Case cases[] = {
      {"RObject", RObject::StaticGetClass()},
      {"rclass", RClass::StaticGetClass()},
      {"CLSCIRCLE", ClsCircle::StaticGetClass()},
      {"ClsSquare", ClsSquare::StaticGetClass()},
      {"ClsSquar", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(RClass::StaticGetClassNamed(c.name), c.expected) << (c.name ? c.name : "null");
}

TEST(ClassTest, IsAAndCast) {
  ClsCircle circle;
  ClsSquare square;
  struct Case {
    RObject* object;
    RClass* c;
    bool expected;
  };
  // IsA follows the super chain and is false for a null class. Cast returns the object's own
  // address on a match, since each entry here sits at offset 0, and nullptr otherwise.
  const Case cases[] = {
      {&circle, ClsCircle::StaticGetClass(), true},  {&circle, ClsShape::StaticGetClass(), true},
      {&circle, RObject::StaticGetClass(), true},    {&circle, ClsSquare::StaticGetClass(), false},
      {&circle, RClass::StaticGetClass(), false},    {&square, ClsCircle::StaticGetClass(), false},
      {&square, ClsShape::StaticGetClass(), true},   {&circle, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.object->IsA(c.c), c.expected) << c.object->GetClass()->GetName();
    EXPECT_EQ(c.object->Cast(c.c), c.expected ? static_cast<void*>(c.object) : nullptr);
  }

  EXPECT_EQ(ObjCast<ClsShape>(&circle), &circle);
  EXPECT_EQ(ObjCast<ClsCircle>(&square), nullptr);
  EXPECT_EQ(ObjCast<ClsCircle>(nullptr), nullptr);
  // A class record is itself an RObject, so it can be cast to RClass like any other object.
  EXPECT_EQ(ObjCast<RClass>(ClsCircle::StaticGetClass()), ClsCircle::StaticGetClass());
}

TEST(ClassTest, InterfaceEntriesReportTheirOffset) {
  RClass* probe = static_cast<RClass*>(RClass::StaticNew());
  // A hand-built record: ClassInit sets ClsSquare as its super, and AddInterface adds ClsCircle as
  // an extra entry at offset 12.
  probe->ClassInit("ClsProbe", ClsSquare::StaticGetClass(), 0, nullptr);
  probe->AddInterface(ClsCircle::StaticGetClass(), 12);

  uint32_t offset = 99;
  // IsDerivedFrom writes the matching entry's offset: 0 when the class is the record itself, 12
  // for the added circle entry.
  EXPECT_TRUE(probe->IsDerivedFrom(probe, &offset));
  EXPECT_EQ(offset, 0u);
  EXPECT_TRUE(probe->IsDerivedFrom(ClsCircle::StaticGetClass(), &offset));
  EXPECT_EQ(offset, 12u);
  // Found through the super chain: ClsSquare's entry names ClsShape.
  offset = 99;
  EXPECT_TRUE(probe->IsDerivedFrom(ClsShape::StaticGetClass(), &offset));
  EXPECT_EQ(offset, 0u);
  EXPECT_FALSE(probe->IsDerivedFrom(RClass::StaticGetClass()));
  EXPECT_FALSE(probe->IsDerivedFrom(nullptr, &offset));
}

TEST(ClassTest, NewMakesObjectsOfTheClassOrNothing) {
  // New makes an instance of exactly the record's class. Abstract classes and RObject give
  // nullptr.
  RObject* made = ClsCircle::StaticGetClass()->New();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClass(), ClsCircle::StaticGetClass());
  delete made;

  EXPECT_EQ(ClsAbstract::StaticGetClass()->New(), nullptr);
  EXPECT_EQ(RObject::StaticGetClass()->New(), nullptr);

  // RClass's factory makes an empty record that is not listed.
  uint32_t count = RClass::StaticGetClassCount();
  // This record is not counted: a record is listed only once ClassInit runs, as the duplicate-name
  // test shows with its count rising by two.
  RObject* record = RClass::StaticGetClass()->New();
  ASSERT_NE(ObjCast<RClass>(record), nullptr);
  EXPECT_STREQ(static_cast<RClass*>(record)->GetName(), "");
  EXPECT_EQ(RClass::StaticGetClassCount(), count);
  delete record;
}

TEST(ClassTest, DuplicateNamesAreKeptAndTheFirstIsFound) {
  RClass* first = static_cast<RClass*>(RClass::StaticNew());
  RClass* second = static_cast<RClass*>(RClass::StaticNew());
  uint32_t count = RClass::StaticGetClassCount();
  // ClassInit lists both records although their names differ only in case. Lookup by name then
  // returns whichever was registered first.
  first->ClassInit("ClsTwin", RObject::StaticGetClass(), 0, nullptr);
  second->ClassInit("CLSTWIN", RObject::StaticGetClass(), 0, nullptr);
  EXPECT_EQ(RClass::StaticGetClassCount(), count + 2);
  EXPECT_EQ(RClass::StaticGetClassNamed("clstwin"), first);
}

TEST(ClassTest, ObjectsLiveZeroFilledInTheProcessAllocator) {
  IMemAlloc* alloc = MEM_GetAlloc();
  uint32_t blocks = alloc->MemGetCount();
  // Dirty a block of the same size first, so that a reused block shows.
  void* dirty = alloc->MemMalloc(64);
  std::memset(dirty, 0xAB, 64);
  alloc->MemFree(dirty);

  void* block = ClsShape::operator new(64);
  // The class's operator new takes its block from the process allocator, which raises MemGetCount
  // by one, and operator delete gives it back.
  EXPECT_EQ(alloc->MemGetCount(), blocks + 1);
  const unsigned char* bytes = static_cast<const unsigned char*>(block);
  bool zero = true;
  for (int i = 0; i < 64; ++i) zero = zero && bytes[i] == 0;
  EXPECT_TRUE(zero);
  ClsShape::operator delete(block);
  EXPECT_EQ(alloc->MemGetCount(), blocks);
}
