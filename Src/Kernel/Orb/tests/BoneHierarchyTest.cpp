/*
 * Checks how a bone hierarchy is written to and read from a block of fixed 88-byte bone records.
 * The bones are followed by 8-byte relay records and 8-byte relay adjust records, with a fixup
 * entry for each string or object reference. The loader is sized by BoneCount, RelayCount and
 * RelayAdjustCount, and it links each bone under its parent. It refuses the whole block when
 * parents are out of range or cyclic, when relays point past their adjusts, or when the block is
 * shorter than its counts. Saving fails when a relay's 16-bit count or first index cannot hold its
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoneTestSupport.h"
#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/OrbBoneHierarchy.h"

namespace {

using namespace TRV;
using namespace bonetest;

// One bone record: name handle, parent, origin, quaternion, scale, box centre, box
// quaternion, box size.
Block& Bone(Block& b, uint32_t name, int32_t parent, VVec3 origin = VVec3(0, 0, 0),
            const float q[4] = nullptr) {
  // A record is name (4), parent (4), origin (12), rotation quaternion (16), scale (12), box
  // centre (12), box quaternion (16) and box size (12), which makes 88 bytes. Without `q`, the
  // rotation is the identity (0, 0, 0, 1).
  static const float kIdentity[4] = {0, 0, 0, 1};
  if (!q) q = kIdentity;
  b.U32(name).U32(uint32_t(parent)).Vec(origin.x, origin.y, origin.z);
  for (int i = 0; i < 4; ++i) b.F32(q[i]);
  b.Vec(1, 1, 1).Vec(0, 0, 0);
  for (int i = 0; i < 4; ++i) b.F32(kIdentity[i]);
  return b.Vec(1, 1, 1);
}

// Each test starts from an empty hierarchy; loops that need a fresh one per case delete this one
// and replace it.
class BoneHierarchyFixture : public ::testing::Test {
 protected:
  void SetUp() override { hierarchy = NewModelObject<ROrbBoneHierarchy>(); }
  void TearDown() override { delete hierarchy; }

  // Loads `block` with the given counts into a fresh data item.
  ROrbBoneHierarchyData* Load(const std::vector<uint8_t>& block, int32_t bones, int32_t relays = 0,
                              int32_t adjusts = 0, bool* ok = nullptr) {
    // The counts must be in place before the data is fetched and loaded, because the loader reads
    // them to know how many records to expect.
    SetCount(hierarchy, "BoneCount", bones);
    SetCount(hierarchy, "RelayCount", relays);
    SetCount(hierarchy, "RelayAdjustCount", adjusts);
    ROrbBoneHierarchyData* data = hierarchy->HierGetData(false);
    bool loaded = LoadBlock(data, block);
    if (ok) *ok = loaded;
    return data;
  }

  // Names in the order that HierGetLoadOrder walks the bones, which is the order a view shows them
  // in.
  std::vector<std::string> LoadOrderNames() {
    TDatArray<ROrbBoneHierarchyNode*> order;
    hierarchy->HierGetData(false)->HierGetLoadOrder(order, nullptr);
    std::vector<std::string> names;
    for (ROrbBoneHierarchyNode* node : order) names.push_back(node->NodeGetName());
    return names;
  }

  ROrbBoneHierarchy* hierarchy = nullptr;
  // Names are shared process-wide and keep the spelling they were first made with, so
  // the children's names are ones no other test makes in another case.
  COrbRefString root{"Root"}, arm{"Arm"}, a{"ankle_bone"}, b{"back_bone"}, c{"calf_bone"};
};

// All three count attributes exist, carry the 0x14 flags and start at 0. An empty hierarchy has no
// nodes, and lookups by index or by a null name return nullptr.
TEST_F(BoneHierarchyFixture, AttributesAndRegistration) {
  EXPECT_STREQ(hierarchy->OrbObjGetTypeName(), "OrbBoneHierarchy");
  EXPECT_STREQ(ROrbBoneHierarchy::StaticGetClass()->OrbObjClassGetLabelText(), "Bone Hierarchy");
  EXPECT_EQ(ROrbBoneHierarchy::StaticGetClass()->OrbObjClassGetDataClass(), ROrbBoneHierarchyData::StaticGetClass());
  EXPECT_EQ(ROrbBoneHierarchyData::StaticGetClass()->OrbObjDataClassGetVersion(), 1u);
  IOrbAttrTable* attrs = hierarchy->OrbObjGetAttributes();
  for (const char* name : {"BoneCount", "RelayCount", "RelayAdjustCount"}) {
    uint32_t handle = attrs->AttrTableFind(name, 0);
    ASSERT_NE(handle, 0u) << name;
    EXPECT_EQ(attrs->AttrTableGetFlags(handle) & 0x14u, 0x14u) << name;
    EXPECT_EQ(attrs->AttrTableGetInt(handle, -1), 0) << name;
  }
  EXPECT_EQ(hierarchy->HierGetNodeCount(), 0u);
  EXPECT_EQ(hierarchy->HierGetNode(0), nullptr);
  EXPECT_EQ(hierarchy->HierGetNodeNamed(nullptr), nullptr);
}

TEST_F(BoneHierarchyFixture, TwoBonesSaveAndLoadBack) {
  // Building the hierarchy also sets BoneCount from the bones it makes.
  BuildHierarchy(hierarchy, {{"Root", -1, VCoords3()}, {"Arm", 0, VCoords3(VAxes3(), VVec3(1, 2, 3), VVec3(1, 1, 1))}});
  EXPECT_EQ(GetCount(hierarchy, "BoneCount"), 2);
  bool ok = false;
  std::vector<uint32_t> fixups;
  std::vector<uint8_t> bytes = SaveWithFixups(hierarchy->HierGetData(false), &ok, &fixups);
  ASSERT_TRUE(ok);
  Block expected;
  Bone(expected, root.GetHandle(), -1);
  Bone(expected, arm.GetHandle(), 0, VVec3(1, 2, 3));
  EXPECT_EQ(bytes, expected.bytes);  // identity axes are stored as (0, 0, 0, 1)
  // One string reference at the start of each record.
  EXPECT_EQ(fixups, (std::vector<uint32_t>{ORB_FIXUP_STRINGS | 0, ORB_FIXUP_STRINGS | 88, ORB_FIXUP_END}));

  ROrbBoneHierarchy* copy = NewModelObject<ROrbBoneHierarchy>();
  SetCount(copy, "BoneCount", 2);
  ASSERT_TRUE(LoadBlock(copy->HierGetData(false), bytes));
  REntNode* bone0 = copy->HierGetNode(0);
  REntNode* bone1 = copy->HierGetNode(1);
  ASSERT_TRUE(bone0 && bone1);
  EXPECT_EQ(bone0->TreeGetChildCount(), 1u);
  EXPECT_EQ(bone0->TreeGetFirstChild(), bone1);
  EXPECT_EQ(bone1->NodeGetIndex(), 1u);
  EXPECT_STREQ(bone1->NodeGetName(), "Arm");
  ExpectVec(bone1->NodeGetCoords(false).origin, 1, 2, 3);
  EXPECT_EQ(bone1->NodeGetBlend(), 1.0f);
  // Lookup by name ignores case: "ROOT" finds "Root".
  EXPECT_EQ(copy->HierGetNodeNamed("ROOT"), bone0);
  EXPECT_EQ(copy->HierGetNodeNamed("Leg"), nullptr);
  delete copy;
}

// The rotation quaternion starts at byte 20, after name (4), parent (4) and origin (12). A half
// turn about z stores (0, 0, 1, 0) and must read back with x and y negated.
TEST_F(BoneHierarchyFixture, HalfTurnAboutZSurvivesTheQuaternion) {
  VAxes3 half(VVec3(-1, 0, 0), VVec3(0, -1, 0), VVec3(0, 0, 1));
  BuildHierarchy(hierarchy, {{"Root", -1, VCoords3(half, VVec3(0, 0, 0), VVec3(1, 1, 1))}});
  std::vector<uint8_t> bytes = SaveWithFixups(hierarchy->HierGetData(false));
  ASSERT_EQ(bytes.size(), 88u);
  float q[4];
  std::memcpy(q, bytes.data() + 20, 16);
  EXPECT_NEAR(q[0], 0, 1e-6f);
  EXPECT_NEAR(q[1], 0, 1e-6f);
  EXPECT_NEAR(q[2], 1, 1e-6f);
  EXPECT_NEAR(q[3], 0, 1e-6f);

  ROrbBoneHierarchy* copy = NewModelObject<ROrbBoneHierarchy>();
  SetCount(copy, "BoneCount", 1);
  ASSERT_TRUE(LoadBlock(copy->HierGetData(false), bytes));
  VAxes3 back = copy->HierGetNode(0)->NodeGetCoords(false).axes;
  for (uint32_t r = 0; r < 3; ++r) ExpectVec(back[r], half[r].x, half[r].y, half[r].z);
  delete copy;
}

TEST_F(BoneHierarchyFixture, ChildrenComeBackInLoadOrder) {
  Block block;
  Bone(block, root.GetHandle(), -1);
  Bone(block, a.GetHandle(), 0);
  Bone(block, b.GetHandle(), 0);
  Bone(block, c.GetHandle(), 0);
  Bone(block, arm.GetHandle(), 2);  // under b
  // The Arm record names parent 2, which is back_bone. The three root children are listed newest
  // first (calf, back, ankle) because each loaded child is put at the front.
  ROrbBoneHierarchyData* data = Load(block.bytes, 5);
  ASSERT_EQ(data->HierGetNodes().GetCount(), 5u);
  // Each loaded child goes first in its parent's list.
  REntNode* parent = hierarchy->HierGetNode(0);
  ASSERT_EQ(parent->TreeGetChildCount(), 3u);
  EXPECT_STREQ(parent->TreeGetChild(0)->NodeGetName(), "calf_bone");
  EXPECT_STREQ(parent->TreeGetChild(2)->NodeGetName(), "ankle_bone");
  // The walk a view shows reads them in load order.
  EXPECT_EQ(LoadOrderNames(), (std::vector<std::string>{"Root", "ankle_bone", "back_bone", "Arm", "calf_bone"}));
  TDatArray<ROrbBoneHierarchyNode*> order;
  TDatArray<uint32_t> depths;
  data->HierGetLoadOrder(order, &depths);
  EXPECT_EQ(std::vector<uint32_t>(depths.begin(), depths.end()), (std::vector<uint32_t>{0, 1, 1, 2, 1}));
  EXPECT_EQ(hierarchy->HierGetNodeCount(), 5u);
}

// A parent that is no other bone of the block, or that closes a cycle, is damage:
// the block is refused whole, rather than saved with the bone made a root.
TEST_F(BoneHierarchyFixture, BadParentsAreRefused) {
  const struct {
    const char* what;
    std::vector<int32_t> parents;
    bool refused;
  } cases[] = {
      {"valid and none", {-1, 0, 1}, false},
      {"a later bone as parent", {1, -1}, false},
      {"itself", {-1, 1}, true},
      {"past the bones", {-1, 7}, true},
      {"one past the last bone", {-1, 2}, true},
      {"negative other than -1", {-1, -5}, true},
      {"two bones closing a cycle", {1, 0}, true},
      {"a longer cycle", {2, 0, 1}, true},
  };
  // `ok` is seeded with the opposite of the expected result, so the check proves that Load wrote
  // it. Parent -1 makes a root, and a later slot may be a parent. A parent equal to the bone
  // itself, at or past the bone count, negative other than -1, or closing a cycle refuses the
  // block.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    delete hierarchy;
    hierarchy = NewModelObject<ROrbBoneHierarchy>();
    Block block;
    for (int32_t p : c.parents) Bone(block, 0, p);
    orbtest::LogCapture log;
    bool ok = !c.refused;
    ROrbBoneHierarchyData* data = Load(block.bytes, int32_t(c.parents.size()), 0, 0, &ok);
    EXPECT_EQ(ok, !c.refused);
    EXPECT_EQ(log.Contains("which is no other bone of the block or closes a cycle"), c.refused);
    if (c.refused) {
      EXPECT_TRUE(data->HierGetNodes().IsEmpty());
      continue;
    }
    for (uint32_t i = 0; i < c.parents.size(); ++i) {
      // A bone's parent is compared by its slot index, with no parent read as -1.
      REntNode* parent = hierarchy->HierGetNode(i)->TreeGetParent();
      EXPECT_EQ(parent ? int32_t(parent->NodeGetIndex()) : -1, c.parents[i]) << "bone " << i;
    }
    // Every bone is reached once by the walk.
    EXPECT_EQ(LoadOrderNames().size(), c.parents.size());
  }
}

// A block shorter than its bones, relays and adjusts is refused whole: read as far
// as it goes, a save would write bones, parents and fields it never held.
TEST_F(BoneHierarchyFixture, AShortBlockIsRefused) {
  // The block holds two records, 176 bytes. A cut at 98 ends the second bone inside its origin,
  // and a cut at 90 ends it inside its parent field. Three bones need 264 bytes, and one relay
  // needs 8 more than the block has.
  Block block;
  Bone(block, root.GetHandle(), -1, VVec3(5, 6, 7));
  Bone(block, arm.GetHandle(), 0, VVec3(1, 2, 3));
  const struct {
    const char* what;
    size_t keep;
    int32_t bones, relays, adjusts;
  } cases[] = {
      {"the second bone cut after its parent", 88 + 10, 2, 0, 0},
      {"the second bone cut before its parent", 88 + 2, 2, 0, 0},
      {"a million bones claimed", 2 * 88, 1000000, 3, 3},
      {"one bone more than the block", 2 * 88, 3, 0, 0},
      {"a relay the block does not hold", 2 * 88, 2, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    delete hierarchy;
    hierarchy = NewModelObject<ROrbBoneHierarchy>();
    std::vector<uint8_t> bytes(block.bytes.begin(), block.bytes.begin() + c.keep);
    orbtest::LogCapture log;
    bool ok = true;
    ROrbBoneHierarchyData* data = Load(bytes, c.bones, c.relays, c.adjusts, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(data->HierGetNodes().IsEmpty());
    EXPECT_TRUE(log.Contains("the block holds")) << (log.lines.empty() ? "" : log.lines.back());
  }
}

// Relay 0 points at `other` with 2 adjusts and relay 1 at no hierarchy with 3. RelayCount and
// RelayAdjustCount follow from the data: 2 and 2 + 3 = 5.
TEST_F(BoneHierarchyFixture, RelaysAreStoredAndCounted) {
  BuildHierarchy(hierarchy, {{"Root", -1, VCoords3()}});
  ROrbBoneHierarchy* other = NewModelObject<ROrbBoneHierarchy>();
  TDatArray<ROrbBoneHierarchyData::CRelay>& relays = hierarchy->HierGetData(false)->HierGetRelays();
  relays.AddDefault(2);
  relays[0].hierarchy.Set(other);
  relays[0].adjusts.AddDefault(2);
  relays[1].adjusts.AddDefault(3);
  COrbRefString names[5] = {"n0", "n1", "n2", "n3", "n4"};
  for (uint32_t j = 0; j < 5; ++j) {
    ROrbBoneHierarchyData::CRelayAdjust& adjust = j < 2 ? relays[0].adjusts[j] : relays[1].adjusts[j - 2];
    adjust.name = names[j];
    adjust.value = 0xA0000000u + j;
  }
  EXPECT_EQ(GetCount(hierarchy, "RelayCount"), 2);
  EXPECT_EQ(GetCount(hierarchy, "RelayAdjustCount"), 5);

  std::vector<uint32_t> fixups;
  std::vector<uint8_t> bytes = SaveWithFixups(hierarchy->HierGetData(false), nullptr, &fixups);
  // That is one bone record (88), two relay records (2 * 8) and five adjust records (5 * 8), 144
  // bytes in all.
  ASSERT_EQ(bytes.size(), 88u + 2 * 8 + 5 * 8);
  Block relayRecords;
  // A relay record is the object id, then the adjust count and the first adjust index as 16-bit
  // values. Relay 1 starts at index 2 because the adjusts are stored one after another, following
  // relay 0's two.
  relayRecords.U32(ORB_ObjectGetId(other)).U16(2).U16(0).U32(0).U16(3).U16(2);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 88, bytes.begin() + 104), relayRecords.bytes);
  // There is one string entry for the bone name, one object entry per relay (including the one
  // without a hierarchy), one string entry per adjust name, and the end marker.
  EXPECT_EQ(fixups.size(), 1u + 2 + 5 + 1);
  EXPECT_EQ(fixups[1], ORB_FIXUP_OBJECTS | 88);

  ROrbBoneHierarchy* copy = NewModelObject<ROrbBoneHierarchy>();
  SetCount(copy, "BoneCount", 1);
  SetCount(copy, "RelayCount", 2);
  SetCount(copy, "RelayAdjustCount", 5);
  ASSERT_TRUE(LoadBlock(copy->HierGetData(false), bytes));
  TDatArray<ROrbBoneHierarchyData::CRelay>& back = copy->HierGetData(false)->HierGetRelays();
  ASSERT_EQ(back.GetCount(), 2u);
  EXPECT_EQ(back[0].hierarchy.GetObject(), other);
  ASSERT_EQ(back[1].adjusts.GetCount(), 3u);
  EXPECT_STREQ(*back[1].adjusts[2].name, "n4");
  EXPECT_EQ(back[1].adjusts[2].value, 0xA0000004u);
  delete copy;
  delete other;
}

// A relay that names adjust records past those of the block is refused whole, as
// is a block too short for its relays and adjusts.
TEST_F(BoneHierarchyFixture, RelayAdjustsPastTheRecordsAreRefused) {
  // Each block is one bone, one relay with the case's count and first index, and two adjust
  // records. A relay is kept only while first + count is at most RelayAdjustCount. So first 1 with
  // count 2 needs 3 and is refused, while first 1 with count 1 ends at 2 and is kept.
  COrbRefString n0("n0"), n1("n1");
  const struct {
    const char* what;
    uint16_t count, first;
    int32_t adjusts;
    bool refused;
  } cases[] = {
      {"both adjusts", 2, 0, 2, false},
      {"adjusts 1 and 2 of two", 2, 1, 2, true},
      {"starting past them", 1, 9, 2, true},
      {"the last one alone", 1, 1, 2, false},
      {"more adjusts than the block holds", 2, 0, 50, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    delete hierarchy;
    hierarchy = NewModelObject<ROrbBoneHierarchy>();
    Block block;
    Bone(block, root.GetHandle(), -1);
    block.U32(0).U16(c.count).U16(c.first);
    block.U32(n0.GetHandle()).U32(7).U32(n1.GetHandle()).U32(8);
    orbtest::LogCapture log;
    bool ok = !c.refused;
    ROrbBoneHierarchyData* data = Load(block.bytes, 1, 1, c.adjusts, &ok);
    EXPECT_EQ(ok, !c.refused);
    // A refusal clears the bones as well as the relays.
    EXPECT_EQ(data->HierGetRelays().IsEmpty(), c.refused);
    EXPECT_EQ(data->HierGetNodes().IsEmpty(), c.refused);
    if (!c.refused) EXPECT_EQ(data->HierGetRelays()[0].adjusts.GetCount(), c.count);
  }
}

// A hierarchy with no bones saves no bytes even though it holds a relay, and its save succeeds
// without a fixup table.
TEST_F(BoneHierarchyFixture, NoBonesNoBlockAndNoRelays) {
  ROrbBoneHierarchyData* data = hierarchy->HierGetData(false);
  data->HierGetRelays().AddDefault(1);
  bool ok = false;
  EXPECT_TRUE(SaveWithFixups(data, &ok).empty());
  EXPECT_TRUE(ok);
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  EXPECT_TRUE(data->OrbObjDataSave(stream, nullptr));  // no bones: no fixup table needed
  stream->FileClose();

  delete hierarchy;
  hierarchy = NewModelObject<ROrbBoneHierarchy>();
  Block relayOnly;
  relayOnly.U32(0).U16(0).U16(0);
  // With BoneCount 0, a relay in the block is not kept.
  data = Load(relayOnly.bytes, 0, 1, 0);
  EXPECT_TRUE(data->HierGetRelays().IsEmpty());

  // With bones, saving needs the fixup table.
  delete hierarchy;
  hierarchy = NewModelObject<ROrbBoneHierarchy>();
  BuildHierarchy(hierarchy, {{"Root", -1, VCoords3()}});
  stream = MEM_CreateMemoryFile(nullptr, 0);
  // Once there is a bone, saving needs a fixup table, and saving to a null stream fails.
  EXPECT_FALSE(hierarchy->HierGetData(false)->OrbObjDataSave(stream, nullptr));
  EXPECT_FALSE(hierarchy->HierGetData(false)->OrbObjDataSave(nullptr, nullptr));
  stream->FileClose();
}

TEST_F(BoneHierarchyFixture, OtherVersionsAreRefused) {
  Block block;
  Bone(block, root.GetHandle(), -1);
  SetCount(hierarchy, "BoneCount", 1);
  ROrbBoneHierarchyData* data = hierarchy->HierGetData(false);
  // Version 2 is refused and leaves no nodes; loading from a null stream fails as well.
  EXPECT_FALSE(LoadBlock(data, block.bytes, 2));
  EXPECT_TRUE(data->HierGetNodes().IsEmpty());
  EXPECT_FALSE(data->OrbObjDataLoad(nullptr, 1));
}

TEST_F(BoneHierarchyFixture, EmptySlotGetsADefaultNodeOnSave) {
  BuildHierarchy(hierarchy, {{"Root", -1, VCoords3()}});
  ROrbBoneHierarchyData* data = hierarchy->HierGetData(false);
  // Slot 1 exists but holds no node until saving. Saving fills it with a default node with an
  // empty name and writes two full records.
  data->HierGetNodes().AddDefault(1);  // slot 1 empty
  EXPECT_EQ(hierarchy->HierGetNode(1), nullptr);
  std::vector<uint8_t> bytes = SaveWithFixups(data);
  EXPECT_EQ(bytes.size(), 2u * 88);
  REntNode* made = hierarchy->HierGetNode(1);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->NodeGetName(), "");
}

TEST_F(BoneHierarchyFixture, ReleasingTheDataDestroysLinkedNodes) {
  BuildHierarchy(hierarchy, {{"Root", -1, VCoords3()}, {"a", 0, VCoords3()}, {"b", 1, VCoords3()}});
  CRefPtr watch[3];
  for (uint32_t i = 0; i < 3; ++i) watch[i].Set(hierarchy->HierGetNode(i));
  // Deleting the data destroys every node it linked, which the watching refs show by going null.
  // Afterwards HierGetData(true) returns nullptr.
  delete hierarchy->HierGetData(true);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(watch[i].GetObject(), nullptr) << i;
  EXPECT_EQ(hierarchy->HierGetData(true), nullptr);
}

}  // namespace

// A relay keeps its adjust count and the index of its first adjust record in 16 bits
// each: a hierarchy they cannot hold is refused with a log line, never saved with
// the index wrapped; up to the limit the relays read back as they were.
TEST_F(BoneHierarchyFixture, RelaysPastSixteenBitIndicesAreRefusedOnSave) {
  // Each relay's first record is the sum of the adjust counts before it. For {40000, 25535, 1} the
  // first indices are 0, 40000 and 65535, and all fit. For {40000, 40000, 1} the third relay would
  // start at 80000. For {65536} the count itself does not fit.
  struct Case {
    std::vector<uint32_t> adjusts;  // per relay
    bool saved;
  } cases[] = {
      {{65535}, true},
      {{65536}, false},
      {{40000, 25535, 1}, true},   // the last relay's first record is 65535
      {{40000, 40000, 1}, false},  // the last relay's first record would be 80000
  };
  orbtest::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.adjusts));
    ROrbBoneHierarchy* h = NewModelObject<ROrbBoneHierarchy>();
    BuildHierarchy(h, {{"Root", -1, VCoords3()}});
    TDatArray<ROrbBoneHierarchyData::CRelay>& relays = h->HierGetData(false)->HierGetRelays();
    relays.AddDefault(uint32_t(c.adjusts.size()));
    uint32_t total = 0;
    for (size_t r = 0; r < c.adjusts.size(); ++r) {
      relays[uint32_t(r)].adjusts.AddDefault(c.adjusts[r]);
      // The last adjust of each relay is tagged with 1000 + r, so the reload shows that each relay
      // kept its own records in order.
      relays[uint32_t(r)].adjusts[c.adjusts[r] - 1].value = 1000 + uint32_t(r);
      total += c.adjusts[r];
    }
    // The log is cleared for each case, so the message check refers to this case's save only.
    log.lines.clear();
    bool ok = false;
    const std::vector<uint8_t> bytes = SaveWithFixups(h->HierGetData(false), &ok);
    EXPECT_EQ(ok, c.saved);
    if (!c.saved) {
      EXPECT_TRUE(log.Contains("a relay's count and first record can be at most 65535"));
      delete h;
      continue;
    }
    ROrbBoneHierarchy* copy = NewModelObject<ROrbBoneHierarchy>();
    // The reload counts come from the case: one bone, one relay per entry and the total number of
    // adjusts.
    SetCount(copy, "BoneCount", 1);
    SetCount(copy, "RelayCount", int32_t(c.adjusts.size()));
    SetCount(copy, "RelayAdjustCount", int32_t(total));
    ASSERT_TRUE(LoadBlock(copy->HierGetData(false), bytes));
    TDatArray<ROrbBoneHierarchyData::CRelay>& back = copy->HierGetData(false)->HierGetRelays();
    ASSERT_EQ(back.GetCount(), uint32_t(c.adjusts.size()));
    for (size_t r = 0; r < c.adjusts.size(); ++r) {
      ASSERT_EQ(back[uint32_t(r)].adjusts.GetCount(), c.adjusts[r]);
      EXPECT_EQ(back[uint32_t(r)].adjusts[c.adjusts[r] - 1].value, 1000 + uint32_t(r));
    }
    delete copy;
    delete h;
  }
}
