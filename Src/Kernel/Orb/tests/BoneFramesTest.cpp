/*
 * Checks how bone frame data is loaded from a binary block, decoded into per-bone coordinates and
 * saved back byte for byte. Each test sets the five count attributes first, because they fix how
 * much of the block the loader expects. The loader reads per-frame bit masks, four-word frame
 * records and pools of translations, rotations and scales. A block that disagrees with its counts,
 * its version or its own indices is refused whole, and the data is left empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BoneTestSupport.h"
#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/OrbBoneFrames.h"

namespace {

using namespace TRV;
using namespace bonetest;

// Each test gets a fresh ROrbBoneFrames; tests that need a second one delete this one and store
// the new one here, so TearDown frees whichever is current.
class BoneFramesFixture : public ::testing::Test {
 protected:
  void SetUp() override { frames = NewModelObject<ROrbBoneFrames>(); }
  void TearDown() override { delete frames; }

  // Counts go in the order of `names`: UsedBoneCount, FrameCount, TranslateCount, RotateCount,
  // ScaleCount. They are set before loading because the loader sizes the block from them. The data
  // is returned even when loading fails, so tests can check that a refusal leaves it empty.
  ROrbBoneFramesData* Load(const std::vector<uint8_t>& block, std::vector<int32_t> counts, bool* ok = nullptr,
                           uint32_t version = 1) {
    const char* names[] = {"UsedBoneCount", "FrameCount", "TranslateCount", "RotateCount", "ScaleCount"};
    for (int i = 0; i < 5; ++i) SetCount(frames, names[i], counts[i]);
    ROrbBoneFramesData* data = frames->BoneFramesGetData(false);
    bool loaded = LoadBlock(data, block, version);
    if (ok) *ok = loaded;
    return data;
  }

  ROrbBoneFrames* frames = nullptr;
  COrbRefString root{"Root"}, arm{"Arm"};
};

TEST_F(BoneFramesFixture, AttributesAndRegistration) {
  EXPECT_STREQ(frames->OrbObjGetTypeName(), "OrbBoneFrames");
  EXPECT_STREQ(ROrbBoneFrames::StaticGetClass()->OrbObjClassGetLabelText(), "Bone Frames");
  EXPECT_EQ(frames->OrbObjGetEditDialogClassCount(), 0u);
  IOrbAttrTable* attrs = frames->OrbObjGetAttributes();
  EXPECT_EQ(attrs->AttrTableGetFloatNamed("PlayRate", 0, 0.0f), 1.0f);
  uint32_t handle = attrs->AttrTableFind("BoneHierarchy", 0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(attrs->AttrTableGetFlags(handle) & 0x2u, 0x2u);
  EXPECT_EQ(attrs->AttrTableGetFlags(attrs->AttrTableFind("RotateCount", 0)) & 0x14u, 0x14u);

  // The hierarchy follows the attribute; anything else reads as none.
  ROrbBoneHierarchy* hierarchy = NewModelObject<ROrbBoneHierarchy>();
  EXPECT_TRUE(attrs->AttrTableSetObject(handle, hierarchy));
  EXPECT_EQ(frames->BoneFramesGetHierarchy(), hierarchy);
  ROrbBoneFrames* other = NewModelObject<ROrbBoneFrames>();
  EXPECT_TRUE(attrs->AttrTableSetObject(handle, other));
  EXPECT_EQ(frames->BoneFramesGetHierarchy(), nullptr);
  delete other;
  delete hierarchy;
}

// Nine bones need two mask bytes per frame, and bits run from the low bit. The bit for frame f and
// bone l is byte f * 2 + l / 8, bit l % 8. For frame 3 and bone 8 that is byte 7, bit 0, which is
// the one set below.
TEST_F(BoneFramesFixture, MaskBitsOfNineBones) {
  ROrbBoneFramesData* data = frames->BoneFramesGetData(false);
  data->BoneFramesGetBoneNames().AddDefault(9);
  EXPECT_EQ(data->BoneFramesGetMaskBytes(), 2u);
  TDatArray<uint8_t>& mask = data->BoneFramesGetTranslateMask();
  mask.AddZeroed(8);
  mask[7] = 0x01;  // frame 3, bone 8
  for (uint32_t f = 0; f < 4; ++f)
    for (uint32_t l = 0; l < 9; ++l) EXPECT_EQ(data->BoneFramesGetBit(mask, f, l), f == 3 && l == 8) << f << " " << l;
  EXPECT_FALSE(data->BoneFramesGetBit(mask, 4, 0));  // past the mask
  mask[6] = 0xFF;
  EXPECT_FALSE(data->BoneFramesGetBit(mask, 3, 9));  // past the bones
}

// Two bones, two frames. Frame 0: bone 0 translated and turned half about z, bone 1
// scaled. Frame 1: bone 1 translated only.
Block TwoBoneBlock(uint32_t rootName, uint32_t armName) {
  // The layout is two name handles (8 bytes), then three masks of one byte per frame (6 bytes),
  // then four words per frame (16 bytes each), then the component pools. Later tests patch offsets
  // such as 8 + 6 + 12, which rely on this order.
  Block b;
  b.U32(rootName).U32(armName);
  b.bytes.insert(b.bytes.end(), {0x01, 0x02});  // translation mask, one byte per frame
  b.bytes.insert(b.bytes.end(), {0x01, 0x00});  // rotation mask
  b.bytes.insert(b.bytes.end(), {0x02, 0x00});  // scale mask
  b.U32(0).U32(0).U32(0).U32(0);                // frame 0: first of each at 0
  b.U32(0).U32(1).U32(1).U32(1);                // frame 1: one translation, rotation, scale before it
  b.Vec(1, 2, 3).Vec(4, 5, 6);
  b.bytes.insert(b.bytes.end(), {0, 0, 0, 0x00, 0x80});  // half turn about +z
  b.Vec(2, 2, 2);
  return b;
}

// The counts {2, 2, 2, 1, 1} match the block exactly. In frame 0, bone 0 takes translation 0 and
// the single rotation; bone 1 has only a scale bit, so it gets identity axes and origin with scale
// (2, 2, 2).
TEST_F(BoneFramesFixture, DecodesFramesIntoBoneCoordinates) {
  bool ok = false;
  ROrbBoneFramesData* data = Load(TwoBoneBlock(root.GetHandle(), arm.GetHandle()).bytes, {2, 2, 2, 1, 1}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(GetCount(frames, "RotateCount"), 1);
  EXPECT_EQ(GetCount(frames, "FrameCount"), 2);
  EXPECT_STREQ(*data->BoneFramesGetBoneNames()[1], "Arm");

  VCoords3 out[2];
  ASSERT_TRUE(data->BoneFramesDecode(0, out, 2));
  ExpectVec(out[0].origin, 1, 2, 3);
  ExpectVec(out[0].axes.x, -1, 0, 0);
  ExpectVec(out[0].axes.y, 0, -1, 0);
  ExpectVec(out[0].scale, 1, 1, 1);
  ExpectVec(out[1].origin, 0, 0, 0);  // no translation bit: identity, cursor stays
  ExpectVec(out[1].scale, 2, 2, 2);
  ExpectVec(out[1].axes.x, 1, 0, 0);

  // Frame 1's record starts its translations at 1, so bone 1 reads (4, 5, 6). Bone 0 has no bits
  // in this frame and comes out as identity. Frame 2 is past FrameCount, so decoding it fails.
  ASSERT_TRUE(data->BoneFramesDecode(1, out, 2));
  ExpectVec(out[0].origin, 0, 0, 0);
  ExpectVec(out[0].axes.x, 1, 0, 0);
  ExpectVec(out[1].origin, 4, 5, 6);
  EXPECT_FALSE(data->BoneFramesDecode(2, out, 2));
}

TEST_F(BoneFramesFixture, SavesTheBlockItLoaded) {
  std::vector<uint8_t> block = TwoBoneBlock(root.GetHandle(), arm.GetHandle()).bytes;
  ROrbBoneFramesData* data = Load(block, {2, 2, 2, 1, 1});
  bool ok = false;
  std::vector<uint32_t> fixups;
  // Both name handles sit at offset 0 and are covered by one strings entry, whose value also
  // carries 1 << 16. No entry is needed for the masks or the floats.
  EXPECT_EQ(SaveWithFixups(data, &ok, &fixups), block);
  EXPECT_TRUE(ok);
  EXPECT_EQ(fixups, (std::vector<uint32_t>{ORB_FIXUP_STRINGS | (1u << 16) | 0, ORB_FIXUP_END}));
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  // Saving without a fixup table fails for this data.
  EXPECT_FALSE(data->OrbObjDataSave(stream, nullptr));
  stream->FileClose();
}

// With no bone names there are no mask bytes per frame, so neither masks nor frame records are
// written. Only the one translation is stored.
TEST_F(BoneFramesFixture, NoBoneNamesStoreNoMasksOrFrames) {
  ROrbBoneFramesData* data = frames->BoneFramesGetData(false);
  data->BoneFramesGetFrames().AddDefault(3);
  data->BoneFramesGetTranslations().AddItem(VVec3(1, 2, 3));
  std::vector<uint8_t> bytes = SaveWithFixups(data);
  Block expected;
  expected.Vec(1, 2, 3);
  EXPECT_EQ(bytes, expected.bytes);

  delete frames;
  frames = NewModelObject<ROrbBoneFrames>();
  bool ok = false;
  // On reload the three frames claimed by FrameCount are dropped and the count is written back as
  // 0. The translation pool is kept.
  data = Load(bytes, {0, 3, 1, 0, 0}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(data->BoneFramesGetFrames().IsEmpty());
  ASSERT_EQ(data->BoneFramesGetTranslations().GetCount(), 1u);
  EXPECT_EQ(GetCount(frames, "FrameCount"), 0);
}

// A frame that names components past those stored is damage: the block is refused
// whole, rather than saved with those bits cleared.
TEST_F(BoneFramesFixture, FramesPastTheStoredComponentsAreRefused) {
  Block block = TwoBoneBlock(root.GetHandle(), arm.GetHandle());
  // Frame 1 claims its translation at index 2 of two, frame 0 its scale at 5.
  block.bytes[8 + 6 + 16 + 4] = 2;
  block.bytes[8 + 6 + 12] = 5;
  orbtest::LogCapture log;
  bool ok = true;
  ROrbBoneFramesData* data = Load(block.bytes, {2, 2, 2, 1, 1}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.Contains("2 frames name components past those stored"));
  EXPECT_TRUE(data->BoneFramesGetFrames().IsEmpty());
  EXPECT_TRUE(data->BoneFramesGetBoneNames().IsEmpty());

  // Mask bits past the last bone do not count.
  Block spare = TwoBoneBlock(root.GetHandle(), arm.GetHandle());
  // Only bit 1 (bone 1) is inside the two bones. Bone 1 reads scale 0, which exists, so the six
  // higher bits must not be counted as claims on scales.
  spare.bytes[8 + 4] = 0xFE;  // scale mask of frame 0: bone 1 and six bits past the bones
  orbtest::LogCapture quiet;
  delete frames;
  frames = NewModelObject<ROrbBoneFrames>();
  Load(spare.bytes, {2, 2, 2, 1, 1});
  EXPECT_FALSE(quiet.Contains("components past"));
}

TEST_F(BoneFramesFixture, ShortBlocksAndOtherVersionsAreRefused) {
  std::vector<uint8_t> block = TwoBoneBlock(root.GetHandle(), arm.GetHandle()).bytes;
  bool ok = true;
  // A ScaleCount of 2 asks for 12 more bytes than the block holds. Next, a FrameCount near the
  // int32 limit is refused, then version 2 is refused, and then a load from a null stream fails.
  ROrbBoneFramesData* data = Load(block, {2, 2, 2, 1, 2}, &ok);  // one scale too many
  EXPECT_FALSE(ok);
  EXPECT_TRUE(data->BoneFramesGetBoneNames().IsEmpty());
  Load(block, {2, 0x7FFFFFFF, 2, 1, 1}, &ok);
  EXPECT_FALSE(ok);
  Load(block, {2, 2, 2, 1, 1}, &ok, 2);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(frames->BoneFramesGetData(false)->OrbObjDataLoad(nullptr, 1));
}

}  // namespace
