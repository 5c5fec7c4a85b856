// An object whose stored block its type refused, or whose block cannot be read, is
// read-only while the workspace is open: no change of it is let through, no copy
// of it is made, and its file is saved with the block as it was read. A copy is
// refused as well when the data cannot be saved, rather than made without it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "BoneTestSupport.h"
#include "ModelDataTestSupport.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbFileFormat.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsMat.h"
#include "OrbTestSupport.h"

using namespace TRV;

namespace readonlytest {

// A file holding "Target" (TestPlain) and "Body" (TestThing, data naming "Bone"
// and referring to Target, attribute Text = "value"), as the writer saves it.
std::vector<uint8_t> TwoObjectFile(orbtest::TempWorkspace& ws, const char* name) {
  ROrbFile* file = ws.AddFile(name);
  auto* target = orbtest::NewObject<orbtest::RTestPlain>(file, "Target");
  auto* body = orbtest::NewObject<orbtest::RTestThing>(file, "Body");
  orbtest::RTestThingData* data = body->Data();
  data->names = {COrbRefString("Bone")};
  data->objects = {ORB_ObjectGetId(target)};
  data->payload = {9, 8, 7};
  body->OrbObjGetAttributes()->AttrTableSetStringNamed("Text", 0, "value");
  EXPECT_TRUE(file->OrbFileSave());
  delete file;
  return orbtest::ReadBytes(ws.PathOf(name));
}

}  // namespace readonlytest

TEST(ReadOnlyObjectTest, AnObjectWhoseBlockIsRefusedOrUnreadableIsNeitherChangedNorCopied) {
  enum Damage { NONE, NEWER_VERSION, CUT_AFTER_OPENING };
  const struct {
    const char* what;
    Damage damage;
    const char* refusal;  // "" for an object that may change
  } cases[] = {
      {"a sound block", NONE, ""},
      {"a block of a version its type does not read", NEWER_VERSION,
       "TestThing'Body' cannot be changed or copied while the workspace is open: its data was refused when it was "
       "read (the log says why) and is kept as it was read, to be saved back unchanged"},
      {"a block whose file was cut after the workspace opened", CUT_AFTER_OPENING,
       "TestThing'Body' cannot be changed or copied: its data could not be read from its file (changed, cut short or "
       "removed since it was opened, or its block lies outside it); reload the file first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orbtest::TempWorkspace ws;
    std::vector<uint8_t> bytes = readonlytest::TwoObjectFile(ws, "r.orb");
    const uint32_t objectOffset = ORB_GetU32(bytes.data() + 0x1C);
    // Body is the second entry; its data version is the u16 at 8.
    if (c.damage == NEWER_VERSION) ORB_PutU16(bytes.data() + objectOffset + 64 + 8, 2);
    orbtest::WriteBytes(ws.PathOf("r.orb"), bytes);
    ROrbFile* file = ws.LoadFile("r.orb");
    ASSERT_NE(file, nullptr);
    auto* body = static_cast<orbtest::RTestThing*>(file->TreeGetChild(1));
    ASSERT_NE(body, nullptr);
    if (c.damage == CUT_AFTER_OPENING) {
      bytes.resize(ORB_HEADER_SIZE + 4);
      orbtest::WriteBytes(ws.PathOf("r.orb"), bytes);
    }
    const bool mayChange = !*c.refusal;

    EXPECT_EQ(body->OrbObjRequestModify(), mayChange);
    EXPECT_STREQ(*body->OrbObjGetDataRefusal(), c.refusal);
    EXPECT_STREQ(*body->OrbObjGetCopyRefusal(), c.refusal);
    // Every change through the attribute table asks, and is refused as a whole.
    IOrbAttrTable* attributes = body->OrbObjGetAttributes();
    EXPECT_EQ(attributes->AttrTableSetStringNamed("Text", 0, "changed"), mayChange);
    EXPECT_STREQ(attributes->AttrTableGetStringNamed("Text", 0, ""), mayChange ? "changed" : "value");
    EXPECT_EQ(attributes->AttrTableFind("Added", 0), 0u);
    EXPECT_EQ(attributes->AttrTableFindOrAdd("Added", 0) != 0, mayChange);
    EXPECT_EQ(body->OrbItemGetModified(), mayChange);

    ROrbObject* copy = body->OrbObjDuplicate();
    EXPECT_EQ(copy != nullptr, mayChange);
    EXPECT_EQ(file->TreeGetChildCount(), mayChange ? 3u : 2u) << "nothing is made for a refused copy";
    if (copy) {
      auto* data = static_cast<orbtest::RTestThingData*>(copy->OrbObjGetData(false));
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->payload, (std::vector<uint8_t>{9, 8, 7})) << "a copy holds the data";
      continue;
    }

    // The data is released and read again: the block is judged again, and stays
    // in the way.
    ws->OrbWorkspaceSetCurrentTime(1000.0f);
    ws->OrbWorkspaceFlush(0.0f);
    EXPECT_FALSE(body->OrbObjRequestModify());
    EXPECT_STREQ(*body->OrbObjGetDataRefusal(), c.refusal);

    // The file is saved with the block as it was read, or, when the block cannot
    // be read, not at all.
    static_cast<ROrbObject*>(file->TreeGetChild(0))->OrbObjSetModified();
    EXPECT_EQ(file->OrbFileSave(), c.damage == NEWER_VERSION);
    EXPECT_EQ(orbtest::ReadBytes(ws.PathOf("r.orb")), bytes);
  }
}

// A copy is made from the data's saved bytes: data that its type refuses to save
// gives no copy (and nothing beside the source), its reason named, where it would
// have given one without bones, relays or materials. Up to the limit the copy saves
// as the source does.
TEST(ReadOnlyObjectTest, ACopyOfDataThatCannotBeSavedIsRefusedByName) {
  // A hierarchy "Rig" of one bone and one relay of `adjusts` adjust records.
  const auto rig = [](uint32_t adjusts) {
    auto* h = mdtest::NewModelObject<ROrbBoneHierarchy>();
    h->OrbItemSetName(COrbRefString("Rig"));
    bonetest::BuildHierarchy(h, {{"Root", -1, VCoords3()}});
    h->HierGetData(false)->HierGetRelays().AddDefault(1);
    h->HierGetData(false)->HierGetRelays()[0].adjusts.AddDefault(adjusts);
    return static_cast<ROrbObject*>(h);
  };
  // Materials "Skin" of one material "Cloth" of `levels` levels.
  const auto skin = [](uint32_t levels) {
    auto* m = mdtest::NewModelObject<ROrbMaterials>();
    m->OrbItemSetName(COrbRefString("Skin"));
    m->OrbMaterialsGetData(false)->MaterialsDataAddMaterial("Cloth");
    ObjCast<ROrbMaterialsMat>(m->MaterialsGetMat(0))->MaterialGetLevels().Add(levels - 1);
    return static_cast<ROrbObject*>(m);
  };
  const struct {
    const char* what;
    std::function<ROrbObject*()> make;
    const char* refusal;  // "" when the copy is made
  } cases[] = {
      {"a relay of 65,535 adjust records", [&] { return rig(65535); }, ""},
      {"a relay of 65,536 adjust records", [&] { return rig(65536); },
       "OrbBoneHierarchy'Rig' cannot be copied: its data cannot be saved (relay 0 has 65536 adjust records from "
       "record 0; a relay's count and first record can be at most 65535)"},
      {"a material of 255 levels", [&] { return skin(255); }, ""},
      {"a material of 256 levels", [&] { return skin(256); },
       "OrbMaterials'Skin' cannot be copied: its data cannot be saved (material 0 \"Cloth\" has 256 levels; a "
       "material may have at most 255)"},
  };
  orbtest::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orbtest::TempWorkspace ws;
    ROrbFile* file = ws.AddFile("c.orb");
    ROrbObject* source = c.make();
    source->OrbItemSetParent(file);
    EXPECT_TRUE(source->OrbObjRequestModify()) << "the object itself may change";
    EXPECT_STREQ(*source->OrbObjGetCopyRefusal(), c.refusal);
    ROrbObject* copy = source->OrbObjDuplicate();
    EXPECT_EQ(copy != nullptr, !*c.refusal);
    EXPECT_EQ(file->TreeGetChildCount(), *c.refusal ? 1u : 2u);
    if (!copy) continue;
    bool sourceSaved = false, copySaved = false;
    const std::vector<uint8_t> expected = bonetest::SaveWithFixups(source->OrbObjGetData(false), &sourceSaved);
    EXPECT_EQ(bonetest::SaveWithFixups(copy->OrbObjGetData(false), &copySaved), expected);
    EXPECT_TRUE(sourceSaved && copySaved);
    EXPECT_GT(expected.size(), 0u);
  }
}
