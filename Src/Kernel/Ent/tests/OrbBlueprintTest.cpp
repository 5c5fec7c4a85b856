// Blueprints: the class record and the unified attribute table over the
// "CommonBlueprint" chain, with its base indices, unsaved records, cycles and
// indices out of range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "Ent/OrbBlueprint.h"
#include "Orb/AttrTable.h"

using namespace TRV;

namespace {

// Creates the blueprint through the class record found by name rather than by direct construction,
// so it returns nullptr when that class is not registered. It then names the blueprint and gives
// it an attribute table. The caller owns the result and deletes it.
ROrbBlueprint* NewBlueprint(const char* name) {
  RClass* record = RClass::StaticGetClassNamed("ROrbBlueprint");
  auto* blueprint = static_cast<ROrbBlueprint*>(record ? record->New() : nullptr);
  if (!blueprint) return nullptr;
  blueprint->OrbItemSetName(COrbRefString(name));
  blueprint->OrbObjInitAttributes();
  return blueprint;
}

// Writes into the blueprint's own table. RebuildsOnOwnChangesOnly expects a change made this way
// to rebuild that blueprint's unified table.
void Set(ROrbBlueprint* b, const char* name, uint32_t index, const char* value) {
  b->OrbObjGetAttributes()->AttrTableSetStringNamed(name, index, value);
}
void SetInt(ROrbBlueprint* b, const char* name, uint32_t index, int32_t value) {
  b->OrbObjGetAttributes()->AttrTableSetIntNamed(name, index, value);
}
// Links `common` as entry `index` of the "CommonBlueprint" list. The record is found or added by
// name and index, and its object is then set through the handle.
void SetCommon(ROrbBlueprint* b, uint32_t index, ROrbObject* common) {
  IOrbAttrTable* own = b->OrbObjGetAttributes();
  own->AttrTableSetObject(own->AttrTableFindOrAdd("CommonBlueprint", index), common);
}
void SetUnsaved(ROrbBlueprint* b, const char* name, uint32_t index, const char* value) {
  IOrbAttrTable* own = b->OrbObjGetAttributes();
  const uint32_t handle = own->AttrTableFindOrAdd(name, index);
  own->AttrTableSetString(handle, value);
  // ORs in the no-save flag so that flags already on the record are kept.
  own->AttrTableSetFlags(handle, own->AttrTableGetFlags(handle) | IOrbAttrTable::ATTR_FLAG_NOSAVE);
  // Rebuilds explicitly so the unified table is current after the flag change.
  b->BuildUnifiedAttributes();
}
// Values of `name` at indices 0 ... n-1 in the unified table, "-" for none.
std::vector<std::string> Unified(ROrbBlueprint* b, const char* name, uint32_t n) {
  std::vector<std::string> values;
  // Absent entries read as "-", so an expected list ending in "-" also checks where the unified
  // list stops.
  for (uint32_t i = 0; i < n; ++i) values.push_back(b->GetUnifiedAttributes()->AttrTableGetStringNamed(name, i, "-"));
  return values;
}

typedef std::vector<std::string> Strings;

TEST(OrbBlueprintTest, ClassRecord) {
  ROrbObjectClass* c = static_cast<ROrbObjectClass*>(RClass::StaticGetClassNamed("ROrbBlueprint"));
  ASSERT_NE(c, nullptr);
  // The type name is not the class name: the leading "R" is absent.
  EXPECT_STREQ(c->OrbObjClassGetTypeName(), "OrbBlueprint");
  // Asserted first so that the name lookups at 0, 23 and 34 below stay within the count.
  ASSERT_EQ(c->OrbObjClassGetStdAttrCount(), 35u);
  EXPECT_STREQ(c->OrbObjClassGetStdAttrName(0), "Agent");
  EXPECT_STREQ(c->OrbObjClassGetStdAttrName(23), "CommonBlueprint");
  EXPECT_STREQ(c->OrbObjClassGetStdAttrName(34), "OriginTranslateZ");
  ROrbBlueprint* b = NewBlueprint("Hero");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->EntityFactoryGetName(), "Hero");
  delete b;
}

TEST(OrbBlueprintTest, UnifiedAttributes) {
  struct Case {
    const char* name;
    // Builds own (a) and common (b, c) blueprints.
    void (*setUp)(ROrbBlueprint* a, ROrbBlueprint* b, ROrbBlueprint* c);
    const char* attribute;
    Strings expected;
  };
  const Case cases[] = {
      {"no common: own saved records only",
       [](ROrbBlueprint* a, ROrbBlueprint*, ROrbBlueprint*) {
         Set(a, "S", 0, "own");
         // Own records marked no-save stay out of the unified table, so index 1 reads "-".
         SetUnsaved(a, "S", 1, "unsaved");
       },
       "S", {"own", "-"}},
      {"inherited model",
       [](ROrbBlueprint* a, ROrbBlueprint* b, ROrbBlueprint*) {
         Set(b, "Model", 0, "m");
         SetCommon(a, 0, b);
       },
       "Model", {"m"}},
      {"base index 1 places the inherited list after the own entry",
       [](ROrbBlueprint* a, ROrbBlueprint* b, ROrbBlueprint*) {
         Set(a, "Scripts", 0, "own");
         Set(b, "Scripts", 0, "c0");
         Set(b, "Scripts", 1, "c1");
         SetCommon(a, 0, b);
         // With base index 1 the inherited records shift up by one: c0 goes to 1 and c1 to 2, and
         // nothing reaches index 3.
         SetInt(a, "CommonBlueprintBaseIndex", 0, 1);
       },
       "Scripts", {"own", "c0", "c1", "-"}},
      {"base index 0: the own entry hides inherited index 0",
       [](ROrbBlueprint* a, ROrbBlueprint* b, ROrbBlueprint*) {
         Set(a, "Scripts", 0, "own");
         Set(b, "Scripts", 0, "c0");
         Set(b, "Scripts", 1, "c1");
         // The default base is 0. The own entry at 0 wins over c0, while c1 keeps index 1.
         SetCommon(a, 0, b);
       },
       "Scripts", {"own", "c1", "-"}},
      {"an empty entry ends the list",
       [](ROrbBlueprint* a, ROrbBlueprint* b, ROrbBlueprint* c) {
         Set(b, "X", 0, "fromB");
         Set(c, "X", 1, "fromC");
         SetCommon(a, 0, b);
         // The common list has entry 0 (b) but no entry 1, so c at entry 2 is never reached and
         // "fromC" never appears.
         SetCommon(a, 2, c);
       },
       "X", {"fromB", "-"}},
      {"inherited unsaved records stay out; nested common blueprints follow",
       [](ROrbBlueprint* a, ROrbBlueprint* b, ROrbBlueprint* c) {
         SetUnsaved(b, "X", 0, "hidden");
         Set(c, "X", 0, "deep");
         Set(c, "X", 1, "deep1");
         SetCommon(b, 0, c);
         SetInt(b, "CommonBlueprintBaseIndex", 0, 0);
         SetCommon(a, 0, b);
         SetInt(a, "CommonBlueprintBaseIndex", 0, 5);  // does not accumulate into c's records
       },
       "X", {"deep", "deep1", "-"}},
  };
  // Each case gets three fresh blueprints, so no records or links carry over. a is always the
  // blueprint that is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROrbBlueprint *a = NewBlueprint("A"), *b = NewBlueprint("B"), *cc = NewBlueprint("C");
    c.setUp(a, b, cc);
    // Exactly as many indices are read as are expected, so the trailing "-" pins the length.
    EXPECT_EQ(Unified(a, c.attribute, uint32_t(c.expected.size())), c.expected);
    delete a;
    delete b;
    delete cc;
  }
}

TEST(OrbBlueprintTest, RebuildsOnOwnChangesOnly) {
  ROrbBlueprint *a = NewBlueprint("A"), *b = NewBlueprint("B");
  Set(b, "Model", 0, "first");
  SetCommon(a, 0, b);
  EXPECT_EQ(Unified(a, "Model", 1), Strings{"first"});
  Set(b, "Model", 0, "second");  // the heir keeps its table until its own next rebuild
  EXPECT_EQ(Unified(a, "Model", 1), Strings{"first"});
  // A change to a's own table rebuilds a, which then picks up b's current "second".
  Set(a, "Other", 0, "x");
  EXPECT_EQ(Unified(a, "Model", 1), Strings{"second"});
  Set(b, "Model", 0, "third");
  // The rebuild can also be run by name through the command interface, which picks up "third".
  ASSERT_TRUE(a->ExecuteCommandf("BuildUnifiedAttributes"));
  EXPECT_EQ(Unified(a, "Model", 1), Strings{"third"});
  delete a;
  delete b;
}

TEST(OrbBlueprintTest, CyclesAndIndicesOutOfRange) {
  ROrbBlueprint *a = NewBlueprint("A"), *b = NewBlueprint("B");
  Set(a, "Own", 0, "ownA");
  Set(b, "Own", 1, "ownB");
  SetCommon(b, 0, a);
  // Capture starts after b's link, so the log holds only what closing the loop produces.
  LogCapture log;
  SetCommon(a, 0, b);  // A -> B -> A
  // Each blueprint's own record appears once: ownA at 0, and ownB at 1 through b. The way back to
  // a is cut and logged.
  EXPECT_EQ(Unified(a, "Own", 2), (Strings{"ownA", "ownB"}));
  EXPECT_NE(log.Text().find("BuildUnifiedAttributes: \"A\" inherits from itself"), std::string::npos) << log.Text();

  // A raised index past 65535, or below 0, is dropped rather than wrapped.
  ROrbBlueprint *c = NewBlueprint("C"), *d = NewBlueprint("D");
  Set(d, "L", 0, "d0");
  Set(d, "L", 1, "d1");
  SetCommon(c, 0, d);
  log.Clear();
  // With base 65535, d0 lands at 65535. d1 would land at 65536, which is past the limit, so it is
  // dropped and logged.
  SetInt(c, "CommonBlueprintBaseIndex", 0, 65535);
  EXPECT_EQ(c->GetUnifiedAttributes()->AttrTableGetStringNamed("L", 65535, "-"), std::string("d0"));
  EXPECT_EQ(Unified(c, "L", 1), Strings{"-"});  // d1 would have wrapped to 0
  EXPECT_NE(log.Text().find("out of range"), std::string::npos) << log.Text();
  // With base -1, d0 would land at -1 and is dropped, while d1 lands at 0.
  SetInt(c, "CommonBlueprintBaseIndex", 0, -1);
  EXPECT_EQ(Unified(c, "L", 2), (Strings{"d1", "-"}));
  delete a;
  delete b;
  delete c;
  delete d;
}

}  // namespace
