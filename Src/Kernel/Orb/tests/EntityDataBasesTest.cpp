// The entity-data base classes: registration without a factory, and the shared list
// of script groups.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Class.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbScriptsBase.h"

using namespace TRV;

namespace {

// A script group without scripts, standing in for the concrete class of the entity
// runtime.
class RScriptsDouble : public ROrbScriptsBase {
 public:
  // A group with no scripts: the count is 0 and both lookups return null.
  uint32_t EntScriptGroupGetScriptCount() override { return 0; }
  IEntScript* EntScriptGroupGetScript(uint32_t) override { return nullptr; }
  IEntScript* EntScriptGroupGetScriptNamed(const char*) override { return nullptr; }
};

// Returns the shared groups in list order. The array is handed in holding a null so the test can
// see the call empty it first. The returned count must equal the array's size.
std::vector<ROrbScriptsBase*> Shared() {
  TDatArray<ROrbScriptsBase*> groups;
  groups.AddItem(nullptr);  // handed in with an element: emptied first
  uint32_t count = ROrbScriptsBase::StaticOrbScriptsGetSharedScripts(groups);
  EXPECT_EQ(count, groups.GetCount());
  return std::vector<ROrbScriptsBase*>(groups.begin(), groups.begin() + count);
}

// Seven entity-data bases are registered under their names and derive from ROrbObject with no
// flags. They have no factory, an empty type name, no data class and no standard attributes.
TEST(EntityDataBasesTest, BasesAreRegisteredButNotMadeByName) {
  struct Case {
    ROrbObjectClass* record;
    const char* name;
  } cases[] = {
      {ROrbBlueprintBase::StaticGetClass(), "ROrbBlueprintBase"},
      {ROrbModelBase::StaticGetClass(), "ROrbModelBase"},
      {ROrbTrianglesBase::StaticGetClass(), "ROrbTrianglesBase"},
      {ROrbNormalFramesBase::StaticGetClass(), "ROrbNormalFramesBase"},
      {ROrbPointFramesBase::StaticGetClass(), "ROrbPointFramesBase"},
      {ROrbScriptsBase::StaticGetClass(), "ROrbScriptsBase"},
      {ROrbAgentBase::StaticGetClass(), "ROrbAgentBase"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RClass::StaticGetClassNamed(c.name), c.record) << c.name;
    EXPECT_EQ(c.record->GetSuper(), ROrbObject::StaticGetClass()) << c.name;
    EXPECT_EQ(c.record->GetFlags(), 0u) << c.name;
    EXPECT_EQ(c.record->New(), nullptr) << c.name;
    EXPECT_STREQ(c.record->OrbObjClassGetTypeName(), "") << c.name;
    EXPECT_EQ(c.record->OrbObjClassGetDataClass(), nullptr) << c.name;
    EXPECT_EQ(c.record->OrbObjClassGetStdAttrCount(), 0u) << c.name;
    ASSERT_EQ(c.record->GetInterfaceCount(), 1u) << c.name;
    EXPECT_EQ(c.record->GetInterfaceClass(0), ROrbObject::StaticGetClass()) << c.name;
  }
  EXPECT_EQ(ROrbScriptsBase::StaticGetClassFlags(), 0u);
  EXPECT_EQ(ROrbModelBase::StaticGetClassFlags(), 0u);
}

// Sharing a group puts it at the front of the list, sharing it again only moves it there, and
// unsharing or deleting a group takes it out.
TEST(EntityDataBasesTest, SharedListRunsFromTheMostRecentlyShared) {
  RScriptsDouble* a = new RScriptsDouble();
  RScriptsDouble* b = new RScriptsDouble();
  RScriptsDouble* c = new RScriptsDouble();
  EXPECT_FALSE(a->OrbScriptsGetShared());
  EXPECT_TRUE(Shared().empty());

  a->OrbScriptsSetShared(true);
  b->OrbScriptsSetShared(true);
  c->OrbScriptsSetShared(true);
  // Shared last, c comes first, so the list runs from the most recently shared group.
  EXPECT_EQ(Shared(), (std::vector<ROrbScriptsBase*>{c, b, a}));
  a->OrbScriptsSetShared(true);  // again: moves to the front, once
  EXPECT_EQ(Shared(), (std::vector<ROrbScriptsBase*>{a, c, b}));

  b->OrbScriptsSetShared(false);
  EXPECT_FALSE(b->OrbScriptsGetShared());
  EXPECT_TRUE(c->OrbScriptsGetShared());
  EXPECT_EQ(Shared(), (std::vector<ROrbScriptsBase*>{a, c}));
  b->OrbScriptsSetShared(false);  // unsharing an unshared group changes nothing
  EXPECT_EQ(Shared(), (std::vector<ROrbScriptsBase*>{a, c}));

  delete a;  // leaves the list
  EXPECT_EQ(Shared(), (std::vector<ROrbScriptsBase*>{c}));
  b->OrbScriptsSetShared(true);
  EXPECT_EQ(Shared(), (std::vector<ROrbScriptsBase*>{b, c}));
  delete c;
  delete b;
  EXPECT_TRUE(Shared().empty());
  // Once the list is empty, the static sShareDummy link has no owner and is not linked.
  EXPECT_EQ(ROrbScriptsBase::sShareDummy.ShareLinkGetOwner(), nullptr);
  EXPECT_FALSE(ROrbScriptsBase::sShareDummy.ListIsLinked());
}

TEST(EntityDataBasesTest, ScriptGroupAnswersWithTheObjectsNameAndAttributes) {
  RScriptsDouble* group = new RScriptsDouble();
  // The name set on the object is the one EntScriptGroupGetName returns.
  group->OrbItemSetName(COrbRefString("Locomotion"));
  IEntScriptGroup* asGroup = group;
  EXPECT_STREQ(asGroup->EntScriptGroupGetName(), group->OrbItemGetName());
  EXPECT_STREQ(asGroup->EntScriptGroupGetName(), "Locomotion");
  EXPECT_EQ(asGroup->EntScriptGroupGetAttributes(), group->OrbObjGetAttributes());
  // Each group's share link names the group itself as its owner.
  EXPECT_EQ(group->OrbScriptsGetShareLink()->ShareLinkGetOwner(), group);
  delete group;
}

}  // namespace
