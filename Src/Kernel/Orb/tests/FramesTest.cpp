// Point, normal, colour and texture-UV frames: their blocks against golden bytes,
// the counts they report, the references they follow and the blocks they refuse.
#include <gtest/gtest.h>

#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/OrbColorFrames.h"
#include "Orb/OrbNormalFrames.h"
#include "Orb/OrbPointFrames.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbVertices.h"

using namespace TRV;
using namespace mdtest;

namespace {

// Saves `data` of `object`, checks the bytes, loads them into a fresh object of the
// same type given the same counts, and checks that it saves the same bytes again.
template <typename TObject>
void CheckRoundTrip(TObject* object, const std::vector<uint8_t>& expected, std::initializer_list<const char*> counts) {
  // The block is read straight from the object's data, so the counts the copy needs must be taken
  // from the object's attributes first.
  ROrbObjectData* data = object->OrbObjGetData(false);
  ASSERT_NE(data, nullptr);
  bool saved = false;
  // SaveBlock also reports through `saved` whether the save succeeded, which is checked apart from
  // the bytes.
  EXPECT_EQ(SaveBlock(data, &saved), expected);
  EXPECT_TRUE(saved);

  TObject* copy = NewModelObject<TObject>();
  // The block carries no counts, so the copy gets the same count attributes before loading.
  // Without them it would not know how many frames or entries to read.
  for (const char* name : counts) SetCount(copy, name, GetCount(object, name));
  ROrbObjectData* loaded = copy->OrbObjGetData(false);
  EXPECT_TRUE(LoadBlock(loaded, expected));
  // After loading, the counts read back from the copy must equal the source's, because reading a
  // count refreshes it from the data.
  for (const char* name : counts) EXPECT_EQ(GetCount(copy, name), GetCount(object, name)) << name;
  // Saving the loaded data again must give the same bytes, so load followed by save loses nothing.
  EXPECT_EQ(SaveBlock(loaded), expected);
  delete copy;
}

TEST(PointFramesTest, BlockHoldsAllBoundsThenAllPoints) {
  ROrbPointFrames* frames = NewModelObject<ROrbPointFrames>();
  // Frames are edited through the data list directly. The counts are then read back from the
  // object's attributes.
  auto& list = frames->OrbPointFramesGetData(false)->PointFramesGetFrames();
  list.AddDefault(2);
  list[0].boundMax = VVec3(1, 1, 1);
  list[0].points.AddItem(VVec3(1, 2, 3));
  list[0].points.AddItem(VVec3(4, 5, 6));
  list[1].boundMin = VVec3(-1, -1, -1);
  list[1].boundMax = VVec3(2, 2, 2);
  list[1].points.AddItem(VVec3(7, 8, 9));
  list[1].points.AddItem(VVec3(10, 11, 12));
  // FrameCount is the number of frames and PointCount the points per frame: 2 and 2 here.
  EXPECT_EQ(GetCount(frames, "FrameCount"), 2);
  EXPECT_EQ(GetCount(frames, "PointCount"), 2);

  Block expected;
  // Bounds come first, min then max per frame: 2 frames × 24 bytes = 48 bytes, with frame 0's
  // unset min as zeros. Then come the 4 points at 12 bytes each.
  expected.Vec(0, 0, 0).Vec(1, 1, 1).Vec(-1, -1, -1).Vec(2, 2, 2);
  expected.Vec(1, 2, 3).Vec(4, 5, 6).Vec(7, 8, 9).Vec(10, 11, 12);
  CheckRoundTrip(frames, expected.bytes, {"FrameCount", "PointCount"});

  // A second object loads the same bytes with hand-set counts, to check the values land in the
  // right frame and slot.
  ROrbPointFrames* copy = NewModelObject<ROrbPointFrames>();
  SetCount(copy, "FrameCount", 2);
  SetCount(copy, "PointCount", 2);
  ASSERT_TRUE(LoadBlock(copy->OrbObjGetData(false), expected.bytes));
  // Loaded values are read through the data accessor with true, unlike the false used for editing
  // above.
  auto& loaded = copy->OrbPointFramesGetData(true)->PointFramesGetFrames();
  EXPECT_EQ(loaded[1].boundMin, VVec3(-1, -1, -1));
  EXPECT_EQ(loaded[1].points[0], VVec3(7, 8, 9));
  delete copy;
  delete frames;
}

// Every frame is saved with the first frame's point count: frame 0 has 2 points. So frame 1 is
// padded with one zero point and frame 2's third point is dropped.
TEST(PointFramesTest, FramesUnlikeTheFirstArePaddedOrCut) {
  ROrbPointFrames* frames = NewModelObject<ROrbPointFrames>();
  auto& list = frames->OrbPointFramesGetData(false)->PointFramesGetFrames();
  list.AddDefault(3);
  list[0].points.AddItem(VVec3(1, 1, 1));
  list[0].points.AddItem(VVec3(2, 2, 2));
  list[1].points.AddItem(VVec3(3, 3, 3));  // one short
  for (float f : {4.0f, 5.0f, 6.0f}) list[2].points.AddItem(VVec3(f, f, f));  // one over
  Block expected;
  // Three frames of default bounds give 3 × 24 = 72 zero bytes before any point.
  expected.Zeros(3 * 24);
  expected.Vec(1, 1, 1).Vec(2, 2, 2).Vec(3, 3, 3).Zeros(12).Vec(4, 4, 4).Vec(5, 5, 5);
  EXPECT_EQ(SaveBlock(frames->OrbObjGetData(false)), expected.bytes);
  delete frames;
}

TEST(PointFramesTest, CountEdges) {
  ROrbPointFrames* frames = NewModelObject<ROrbPointFrames>();
  ROrbPointFramesData* data = frames->OrbPointFramesGetData(false);
  // No frame: an empty block, and loading leaves no frame even with a point count.
  SetCount(frames, "PointCount", 4);
  EXPECT_TRUE(LoadBlock(data, {}));
  EXPECT_TRUE(data->PointFramesGetFrames().IsEmpty());
  // With no frame loaded, PointCount reads back as 0 even though 4 was set before the load.
  EXPECT_EQ(GetCount(frames, "PointCount"), 0);
  EXPECT_TRUE(SaveBlock(data).empty());
  // Two frames without points: only the bounds.
  data->PointFramesGetFrames().AddDefault(2);
  data->PointFramesGetFrames()[1].boundMax = VVec3(3, 3, 3);
  std::vector<uint8_t> bounds = SaveBlock(data);
  // Two frames with no points save only their bounds: 2 × 24 = 48 bytes.
  EXPECT_EQ(bounds.size(), 48u);
  SetCount(frames, "FrameCount", 2);
  SetCount(frames, "PointCount", 0);
  // The counts must be set to match the 48-byte block, or loading would expect points that are not
  // there.
  EXPECT_TRUE(LoadBlock(data, bounds));
  ASSERT_EQ(data->PointFramesGetFrames().GetCount(), 2u);
  EXPECT_EQ(data->PointFramesGetFrames()[1].boundMax, VVec3(3, 3, 3));
  delete frames;
}

// Quantized point frames store all bounds, then 24-byte groups for every frame, then 32-bit packed
// points for every frame. Each section is padded to the first frame's counts.
TEST(QuantPointFramesTest, BlockHoldsBoundsThenGroupsThenPackedPoints) {
  ROrbQuantPointFrames* frames = NewModelObject<ROrbQuantPointFrames>();
  auto& list = frames->OrbPointFramesGetData(false)->PointFramesGetFrames();
  list.AddDefault(2);
  SOrbQuantPointGroup group;
  for (uint8_t i = 0; i < 24; ++i) group.bytes[i] = uint8_t(i + 1);
  list[0].boundMin = VVec3(-1, -2, -3);
  list[0].groups.AddItem(group);
  list[0].points.AddItem(0x11223344u);
  list[0].points.AddItem(0x55667788u);
  list[1].points.AddItem(0x99AABBCCu);  // no group, one point short: padded
  // Both counts come from frame 0: one group and two points.
  EXPECT_EQ(GetCount(frames, "GroupCount"), 1);
  EXPECT_EQ(GetCount(frames, "PointCount"), 2);

  Block expected;
  // Frame 0's bounds are (-1,-2,-3) to zero, and frame 1's bounds are all 24 bytes zero.
  expected.Vec(-1, -2, -3).Vec(0, 0, 0).Zeros(24);
  for (uint8_t i = 0; i < 24; ++i) expected.bytes.push_back(uint8_t(i + 1));
  // Frame 1 has no group, so its group slot is saved as 24 zero bytes after frame 0's group bytes
  // 1 to 24.
  expected.Zeros(24);
  // Frame 1's single point is followed by a zero word to reach frame 0's point count of 2.
  expected.U32(0x11223344u).U32(0x55667788u).U32(0x99AABBCCu).U32(0);
  CheckRoundTrip(frames, expected.bytes, {"FrameCount", "GroupCount", "PointCount"});
  delete frames;
}

TEST(NormalFramesTest, BlocksOfBothTypes) {
  ROrbNormalFrames* normals = NewModelObject<ROrbNormalFrames>();
  auto& list = normals->OrbNormalFramesGetData(false)->NormalFramesGetFrames();
  list.AddDefault(2);
  list[0].AddItem(VVec3(0, 0, 1));
  list[0].AddItem(VVec3(0, 1, 0));
  // Frame 0 sets NormalCount to 2, so frame 1's single normal is followed by 12 zero bytes.
  list[1].AddItem(VVec3(1, 0, 0));  // one short: padded
  Block expected;
  expected.Vec(0, 0, 1).Vec(0, 1, 0).Vec(1, 0, 0).Zeros(12);
  CheckRoundTrip(normals, expected.bytes, {"FrameCount", "NormalCount"});
  delete normals;

  ROrbQuantNormalFrames* packed = NewModelObject<ROrbQuantNormalFrames>();
  auto& packedList = packed->OrbNormalFramesGetData(false)->NormalFramesGetFrames();
  packedList.AddDefault(2);
  for (uint16_t v : {0x1234, 0xABCD, 0x0001}) packedList[0].AddItem(v);
  // Frame 1 has four 16-bit values against frame 0's three, so 0x5555 is not saved.
  for (uint16_t v : {0xFFFF, 0x8000, 0x7FFF, 0x5555}) packedList[1].AddItem(v);  // one over: cut
  Block packedExpected;
  packedExpected.U16(0x1234).U16(0xABCD).U16(0x0001).U16(0xFFFF).U16(0x8000).U16(0x7FFF);
  CheckRoundTrip(packed, packedExpected.bytes, {"FrameCount", "NormalCount"});
  delete packed;
}

TEST(NormalFramesTest, FramesWithoutNormals) {
  ROrbNormalFrames* normals = NewModelObject<ROrbNormalFrames>();
  SetCount(normals, "FrameCount", 3);
  SetCount(normals, "NormalCount", 0);
  ROrbNormalFramesData* data = normals->OrbNormalFramesGetData(false);
  // With NormalCount 0, an empty block is enough for 3 frames, and loading builds 3 empty frames.
  EXPECT_TRUE(LoadBlock(data, {}));
  EXPECT_EQ(data->NormalFramesGetFrames().GetCount(), 3u);
  EXPECT_EQ(GetCount(normals, "FrameCount"), 3);
  EXPECT_EQ(GetCount(normals, "NormalCount"), 0);
  // So many empty frames are not believed.
  orbtest::LogCapture log;
  // An empty block is refused when its frame count is 0x7FFFFFFF. The data is left with no frames,
  // and the refusal is logged.
  SetCount(normals, "FrameCount", 0x7FFFFFFF);
  EXPECT_FALSE(LoadBlock(data, {}));
  EXPECT_TRUE(data->NormalFramesGetFrames().IsEmpty());
  EXPECT_TRUE(log.Contains("too many frames"));
  delete normals;
}

TEST(ColorFramesTest, BlockOfColours) {
  ROrbColorFrames* colors = NewModelObject<ROrbColorFrames>();
  auto& list = colors->OrbColorFramesGetData(false)->ColorFramesGetFrames();
  list.AddDefault(2);
  for (uint32_t c : {0xFF102030u, 0x80FFFFFFu, 0x00000001u}) list[0].AddItem(c);
  list[1].AddItem(0xDEADBEEFu);
  Block expected;
  expected.U32(0xFF102030u).U32(0x80FFFFFFu).U32(0x00000001u).U32(0xDEADBEEFu).U32(0).U32(0);
  CheckRoundTrip(colors, expected.bytes, {"FrameCount", "ColorCount"});
  delete colors;
}

TEST(TexUVFramesTest, BlockOfCoordinates) {
  ROrbTexUVFrames* uvs = NewModelObject<ROrbTexUVFrames>();
  auto& list = uvs->OrbTexUVFramesGetData(false)->TexUVFramesGetFrames();
  list.AddDefault(2);
  list[0].AddItem({0.25f, 0.75f});
  list[1].AddItem({-1.5f, 2.0f});
  Block expected;
  expected.F32(0.25f).F32(0.75f).F32(-1.5f).F32(2.0f);
  CheckRoundTrip(uvs, expected.bytes, {"FrameCount", "TexUVCount"});
  delete uvs;
}

// Every frame type refuses another version and a block shorter than its counts,
// and then keeps no frame.
TEST(FramesTest, RefusedBlocksLeaveNoFrame) {
  // Each case pairs an object with the name of its per-frame entry count, which differs by type.
  struct Case {
    ROrbObject* object;
    const char* entryCount;
  };
  Case cases[] = {
      {NewModelObject<ROrbPointFrames>(), "PointCount"},   {NewModelObject<ROrbQuantPointFrames>(), "GroupCount"},
      {NewModelObject<ROrbNormalFrames>(), "NormalCount"}, {NewModelObject<ROrbQuantNormalFrames>(), "NormalCount"},
      {NewModelObject<ROrbColorFrames>(), "ColorCount"},   {NewModelObject<ROrbTexUVFrames>(), "TexUVCount"},
  };
  orbtest::LogCapture log;
  // 2 × 3 × 24 + 48 = 192 bytes of 0x41, more than 2 frames of 3 entries need for any of these
  // types.
  const std::vector<uint8_t> block(2 * 3 * 24 + 48, 0x41);  // enough for 2 frames of 3 entries of any type
  for (Case& c : cases) {
    const char* type = c.object->OrbObjGetTypeName();
    ROrbObjectData* data = c.object->OrbObjGetData(false);
    // Reading the counts back refreshes them from the data, so each load sets them.
    auto load = [&](int32_t frames, int32_t entries, const std::vector<uint8_t>& bytes, uint32_t version) {
      SetCount(c.object, "FrameCount", frames);
      SetCount(c.object, c.entryCount, entries);
      return LoadBlock(data, bytes, version);
    };
    // Version 1 with matching counts is accepted and leaves 2 frames.
    EXPECT_TRUE(load(2, 3, block, 1)) << type;
    EXPECT_EQ(GetCount(c.object, "FrameCount"), 2) << type;
    // Version 2 is refused, and the frames loaded just before are dropped, so FrameCount reads 0.
    EXPECT_FALSE(load(2, 3, block, 2)) << type;
    EXPECT_EQ(GetCount(c.object, "FrameCount"), 0) << type;
    // The valid load is repeated so that the short-block refusal is seen clearing frames again.
    EXPECT_TRUE(load(2, 3, block, 1)) << type;
    // 7 bytes cannot hold 2 frames of 3 entries of even the smallest 2-byte entry, which need 12
    // bytes.
    EXPECT_FALSE(load(2, 3, std::vector<uint8_t>(7, 0x41), 1)) << type;
    EXPECT_EQ(GetCount(c.object, "FrameCount"), 0) << type;
    // Counts of 0x7FFFFFFF are refused against a block of only 192 bytes, and no frame is left.
    EXPECT_FALSE(load(0x7FFFFFFF, 0x7FFFFFFF, block, 1)) << type;
    EXPECT_EQ(GetCount(c.object, "FrameCount"), 0) << type;
    delete c.object;
  }
  // The version refusal is logged with the version number it met.
  EXPECT_TRUE(log.Contains("version 2"));
}

TEST(FramesTest, ReferencesFollowTheirAttributes) {
  ROrbVertices* vertices = NewModelObject<ROrbVertices>();
  ROrbNormalFrames* normals = NewModelObject<ROrbNormalFrames>();
  ROrbColorFrames* stranger = NewModelObject<ROrbColorFrames>();
  ROrbPointFrames* points = NewModelObject<ROrbPointFrames>();
  ROrbQuantPointFrames* packed = NewModelObject<ROrbQuantPointFrames>();
  // References are set by name through the point frames' attribute table. The typed getters then
  // show what the object followed.
  IOrbAttrTable* table = points->OrbObjGetAttributes();

  // Set through the attribute table: the change is reported and followed.
  EXPECT_TRUE(table->AttrTableSetObjectNamed("Vertices", 0, vertices));
  EXPECT_TRUE(table->AttrTableSetObjectNamed("NormalFrames", 0, normals));
  EXPECT_EQ(points->OrbPointFramesGetVertices(), vertices);
  EXPECT_EQ(points->OrbPointFramesGetNormalFrames(), normals);
  EXPECT_TRUE(normals->OrbObjGetAttributes()->AttrTableSetObjectNamed("Vertices", 0, vertices));
  EXPECT_EQ(normals->OrbNormalFramesGetVertices(), vertices);
  // An object of another type is not taken.
  EXPECT_TRUE(table->AttrTableSetObjectNamed("Vertices", 0, stranger));
  EXPECT_EQ(points->OrbPointFramesGetVertices(), nullptr);
  // Vertices is set back to the real vertices so the weak-reference checks below have a live
  // reference to clear.
  EXPECT_TRUE(table->AttrTableSetObjectNamed("Vertices", 0, vertices));

  // Initialising the attributes of an object that has them follows them too.
  packed->OrbObjGetAttributes()->AttrTableSetObjectNamed("NormalFrames", 0, stranger);
  packed->OrbObjGetAttributes()->AttrTableSetObjectNamed("Vertices", 0, vertices);
  packed->OrbObjInitAttributes();
  EXPECT_EQ(packed->OrbPointFramesGetVertices(), vertices);
  EXPECT_EQ(packed->OrbPointFramesGetNormalFrames(), nullptr);

  // The references are weak both ways.
  delete points;
  EXPECT_STREQ(vertices->OrbObjGetTypeName(), "OrbVertices");
  // Deleting the vertices clears the references held by the quantized point frames and the normal
  // frames.
  delete vertices;
  EXPECT_EQ(packed->OrbPointFramesGetVertices(), nullptr);
  EXPECT_EQ(normals->OrbNormalFramesGetVertices(), nullptr);
  delete packed;
  delete normals;
  delete stranger;
}

TEST(FramesTest, StandardAttributes) {
  struct Attr {
    const char* name;
    IOrbAttrTable::EAttrType type;
    float value;
    uint32_t flags;
  };
  // The bound attributes shared by both point frame types, with default 0 and flags 0x14 under the
  // 0x16 mask.
  const Attr bounds[] = {{"BoundMinX", IOrbAttrTable::ATTR_FLOAT, 0, 0x14}, {"BoundMaxZ", IOrbAttrTable::ATTR_FLOAT, 0, 0x14}};
  struct Case {
    ROrbObject* object;
    std::vector<Attr> attrs;
    // The number of standard attributes the object's class reports, checked apart from the
    // attributes listed.
    uint32_t classAttrCount;
  } cases[] = {
      {NewModelObject<ROrbPointFrames>(),
       {{"PlayRate", IOrbAttrTable::ATTR_FLOAT, 1, 0}, {"Vertices", IOrbAttrTable::ATTR_OBJECT, 0, 0x2},
        {"NormalFrames", IOrbAttrTable::ATTR_OBJECT, 0, 0x2}, {"FrameCount", IOrbAttrTable::ATTR_INT, 0, 0x14},
        {"PointCount", IOrbAttrTable::ATTR_INT, 0, 0x14}, bounds[0], bounds[1]},
       11},
      {NewModelObject<ROrbQuantPointFrames>(), {{"GroupCount", IOrbAttrTable::ATTR_INT, 0, 0x14}, bounds[1]}, 12},
      {NewModelObject<ROrbNormalFrames>(),
       {{"PlayRate", IOrbAttrTable::ATTR_FLOAT, 1, 0}, {"Vertices", IOrbAttrTable::ATTR_OBJECT, 0, 0x2},
        {"NormalCount", IOrbAttrTable::ATTR_INT, 0, 0x14}},
       4},
      {NewModelObject<ROrbQuantNormalFrames>(), {{"NormalCount", IOrbAttrTable::ATTR_INT, 0, 0x14}}, 4},
      {NewModelObject<ROrbColorFrames>(),
       {{"PlayRate", IOrbAttrTable::ATTR_FLOAT, 1, 0}, {"ColorCount", IOrbAttrTable::ATTR_INT, 0, 0x14}},
       3},
      {NewModelObject<ROrbTexUVFrames>(), {{"TexUVCount", IOrbAttrTable::ATTR_INT, 0, 0x14}}, 2},
  };
  for (Case& c : cases) {
    const char* type = c.object->OrbObjGetTypeName();
    IOrbAttrTable* table = c.object->OrbObjGetAttributes();
    for (const Attr& a : c.attrs) {
      uint32_t handle = table->AttrTableFind(a.name, 0);
      // A handle of 0 means the name was not found, as the PlayRate check on texture UV frames
      // below relies on.
      ASSERT_NE(handle, 0u) << type << " " << a.name;
      EXPECT_EQ(table->AttrTableGetType(handle), a.type) << type << " " << a.name;
      // Only the bits in 0x16 are compared, so other flag bits may differ without failing.
      EXPECT_EQ(table->AttrTableGetFlags(handle) & 0x16, a.flags) << type << " " << a.name;
      if (a.type == IOrbAttrTable::ATTR_FLOAT) {
        // Only float attributes have a default to check here: PlayRate must read 1 and the bounds
        // 0.
        EXPECT_EQ(table->AttrTableGetFloat(handle, -1), a.value) << a.name;
      }
    }
    // The class record is reached through GetClass and cast, and must be an object class.
    ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(c.object->GetClass());
    ASSERT_NE(objectClass, nullptr);
    EXPECT_EQ(objectClass->OrbObjClassGetStdAttrCount(), c.classAttrCount) << type;
    delete c.object;
  }
  ROrbTexUVFrames* uvs = NewModelObject<ROrbTexUVFrames>();
  // Texture UV frames have no PlayRate, unlike the point, normal and colour frames.
  EXPECT_EQ(uvs->OrbObjGetAttributes()->AttrTableFind("PlayRate", 0), 0u);
  delete uvs;
}

TEST(FramesTest, ClassRecords) {
  struct Case {
    ROrbObjectClass* objectClass;
    const char* type;
    const char* label;
    uint32_t image;
    ROrbObjectDataClass* dataClass;
  } cases[] = {
      {ROrbPointFrames::StaticGetClass(), "OrbPointFrames", "Point Position Frames", 142,
       ROrbPointFramesData::StaticGetClass()},
      {ROrbQuantPointFrames::StaticGetClass(), "OrbQuantPointFrames", "Quantized Point Position Frames", 142,
       ROrbQuantPointFramesData::StaticGetClass()},
      {ROrbNormalFrames::StaticGetClass(), "OrbNormalFrames", "Point Normal Frames", 143,
       ROrbNormalFramesData::StaticGetClass()},
      {ROrbQuantNormalFrames::StaticGetClass(), "OrbQuantNormalFrames", "Quantized Point Normal Frames", 143,
       ROrbQuantNormalFramesData::StaticGetClass()},
      {ROrbColorFrames::StaticGetClass(), "OrbColorFrames", "Color/Alpha Frames", 144,
       ROrbColorFramesData::StaticGetClass()},
      {ROrbTexUVFrames::StaticGetClass(), "OrbTexUVFrames", "Texture UV Frames", 145,
       ROrbTexUVFramesData::StaticGetClass()},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.objectClass->OrbObjClassGetTypeName(), c.type);
    EXPECT_STREQ(c.objectClass->OrbObjClassGetLabelText(), c.label);
    uint32_t image = 0;
    void* module = nullptr;
    // The image lookup must succeed, and point and quantized point frames share image 142, as the
    // two normal types share 143.
    EXPECT_TRUE(c.objectClass->OrbObjClassGetImage(image, module));
    EXPECT_EQ(image, c.image) << c.type;
    EXPECT_EQ(c.objectClass->OrbObjClassGetDataClass(), c.dataClass) << c.type;
    // Every frame data class is at version 1, which is why version 2 is refused in
    // RefusedBlocksLeaveNoFrame.
    EXPECT_EQ(c.dataClass->OrbObjDataClassGetVersion(), 1u) << c.type;
    EXPECT_TRUE(c.dataClass->OrbObjDataClassGetFlushable()) << c.type;
    // Looking a class up by its type name must return the same record.
    EXPECT_EQ(ROrbObjectClass::StaticFindObjectClass(COrbRefString(c.type)), c.objectClass);
  }
  // The description text is compared in full, including its line breaks and final newline.
  EXPECT_STREQ(ROrbTexUVFrames::StaticGetClass()->OrbObjClassGetDescription(),
               "These objects contain a set of frames with texture UV coordinates\n"
               "capable of being animated on vertices for texturing in a given\n"
               "texture stage.\n");
}

}  // namespace
