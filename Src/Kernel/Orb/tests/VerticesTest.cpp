/*
 * Tests the vertices object, whose data holds eight-byte vertex records followed by a stage-major
 * list of per-stage index words. The object's integer attributes follow that data: VertexCount is
 * the record count, and TextureStageCount is the index count divided by the vertex count. Blocks
 * are written with SaveBlock and read with LoadBlock. Loading takes its sizes from the VertexCount
 * and TextureStageCount already set on the object, so those counts must be set before a load. A
 * refused load logs why and leaves both lists empty.
 */
#include <gtest/gtest.h>

#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/OrbVertices.h"

using namespace TRV;
using namespace mdtest;

namespace {

// Two vertices, two texture stages: the records, then the stage-major indices.
const std::vector<uint8_t> kTwoVerticesTwoStages = {
    0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00,  // vertex 0: point 1, normal 2, colour 3, material 4
    0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00,  // vertex 1
    0x0A, 0x00, 0x0B, 0x00,                          // stage 0: vertex 0, vertex 1
    0x14, 0x00, 0x15, 0x01,                          // stage 1
};

// Each test gets a fresh vertices object and its data. The assertion in SetUp ends the test if the
// object has no data.
struct VerticesFixture : ::testing::Test {
  void SetUp() override {
    vertices = NewModelObject<ROrbVertices>();
    data = vertices->OrbVerticesGetData(false);
    ASSERT_NE(data, nullptr);
  }
  void TearDown() override { delete vertices; }

  ROrbVertices* vertices = nullptr;
  ROrbVerticesData* data = nullptr;
};

// The saved bytes must equal the golden block. Loading that block with matching counts must give
// the same records, and saving the loaded data must reproduce the block.
TEST_F(VerticesFixture, BlockMatchesTheGoldenBytesBothWays) {
  data->VerticesGetVertices().AddItem({1, 2, 3, 4});
  data->VerticesGetVertices().AddItem({5, 6, 7, 8});
  // Four index words for two vertices, stored stage-major.
  for (uint16_t index : {0x0A, 0x0B, 0x14, 0x115}) data->VerticesGetStageUVs().AddItem(index);
  EXPECT_EQ(GetCount(vertices, "VertexCount"), 2);
  // Four indices divided by two vertices gives two stages.
  EXPECT_EQ(GetCount(vertices, "TextureStageCount"), 2);
  bool saved = false;
  EXPECT_EQ(SaveBlock(data, &saved), kTwoVerticesTwoStages);
  EXPECT_TRUE(saved);

  ROrbVertices* copy = NewModelObject<ROrbVertices>();
  // The copy's counts are set first because the load sizes its read from these attributes.
  SetCount(copy, "VertexCount", 2);
  SetCount(copy, "TextureStageCount", 2);
  ROrbVerticesData* loaded = copy->OrbVerticesGetData(false);
  ASSERT_TRUE(LoadBlock(loaded, kTwoVerticesTwoStages));
  ASSERT_EQ(loaded->VerticesGetVertices().GetCount(), 2u);
  const SEntModelVertex& v1 = loaded->VerticesGetVertices()[1];
  EXPECT_EQ(v1.point, 5);
  EXPECT_EQ(v1.normal, 6);
  EXPECT_EQ(v1.color, 7);
  EXPECT_EQ(v1.material, 8);
  ASSERT_EQ(loaded->VerticesGetStageUVs().GetCount(), 4u);
  EXPECT_EQ(loaded->VerticesGetStageUVs()[3], 0x115);
  EXPECT_EQ(SaveBlock(loaded), kTwoVerticesTwoStages);
  delete copy;
}

TEST_F(VerticesFixture, StageCountNeedsAnEvenDivision) {
  struct Case {
    uint32_t vertices, indices;
    int32_t stages;
  } cases[] = {{5, 12, 0}, {5, 10, 2}, {0, 4, 0}, {3, 0, 0}};
  for (const Case& c : cases) {
    data->VerticesGetVertices().SetCount(c.vertices);
    data->VerticesGetStageUVs().SetCount(c.indices);
    EXPECT_EQ(GetCount(vertices, "TextureStageCount"), c.stages) << c.vertices << " vertices, " << c.indices;
    // VertexCount follows the record count whatever the indices do.
    EXPECT_EQ(GetCount(vertices, "VertexCount"), int32_t(c.vertices));
  }
}

TEST_F(VerticesFixture, NoVerticesMeansAnEmptyBlockWhateverTheStages) {
  // Three stages times zero vertices still means zero index words.
  SetCount(vertices, "TextureStageCount", 3);
  EXPECT_TRUE(LoadBlock(data, {}));
  EXPECT_TRUE(data->VerticesGetVertices().IsEmpty());
  EXPECT_TRUE(data->VerticesGetStageUVs().IsEmpty());
  EXPECT_TRUE(SaveBlock(data).empty());
}

TEST_F(VerticesFixture, RefusedBlocksLeaveTheDataEmpty) {
  orbtest::LogCapture log;
  SetCount(vertices, "VertexCount", 2);
  SetCount(vertices, "TextureStageCount", 2);
  // The data class version is 1, so a block marked version 2 is refused and the log names the
  // version.
  EXPECT_FALSE(LoadBlock(data, kTwoVerticesTwoStages, 2));
  EXPECT_TRUE(log.Contains("version 2"));
  // A block shorter than its counts: nothing is read past its end.
  std::vector<uint8_t> shortBlock(kTwoVerticesTwoStages.begin(), kTwoVerticesTwoStages.end() - 1);
  // One byte short of what the counts require.
  EXPECT_FALSE(LoadBlock(data, shortBlock));
  // Counts far beyond the block are refused before anything is allocated.
  SetCount(vertices, "VertexCount", 0x7FFFFFFF);
  SetCount(vertices, "TextureStageCount", 0x7FFFFFFF);
  // Counts this large would need far more bytes than the block holds. The check fails before any
  // allocation, so both lists stay empty.
  EXPECT_FALSE(LoadBlock(data, kTwoVerticesTwoStages));
  EXPECT_TRUE(data->VerticesGetVertices().IsEmpty());
  EXPECT_TRUE(data->VerticesGetStageUVs().IsEmpty());
  EXPECT_TRUE(log.Contains("ROrbVerticesData::OrbObjDataLoad"));
}

TEST_F(VerticesFixture, StandardAttributesAndClass) {
  // Six standard attributes, all integers; only the two derived counts carry the 0x14 pattern
  // under the 0x16 mask.
  IOrbAttrTable* table = vertices->OrbObjGetAttributes();
  struct Attr {
    const char* name;
    uint32_t flags;
  } attrs[] = {{"VertexCount", 0x14}, {"TextureStageCount", 0x14}, {"PointCount", 0x10},
               {"NormalCount", 0x10}, {"ColorCount", 0x10},        {"TexUVCount", 0x10}};
  ROrbObjectClass* c = ROrbVertices::StaticGetClass();
  ASSERT_EQ(c->OrbObjClassGetStdAttrCount(), 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    uint32_t handle = table->AttrTableFind(attrs[i].name, 0);
    ASSERT_NE(handle, 0u) << attrs[i].name;
    EXPECT_EQ(table->AttrTableGetType(handle), IOrbAttrTable::ATTR_INT);
    EXPECT_EQ(table->AttrTableGetFlags(handle) & 0x16, attrs[i].flags) << attrs[i].name;
    EXPECT_STREQ(c->OrbObjClassGetStdAttrName(i), attrs[i].name);
  }
  // Initialising again keeps values set in the meantime.
  SetCount(vertices, "PointCount", 7);
  // Re-initialising the attributes keeps a value that was set after the first initialisation.
  vertices->OrbObjInitAttributes();
  EXPECT_EQ(GetCount(vertices, "PointCount"), 7);

  EXPECT_STREQ(c->OrbObjClassGetTypeName(), "OrbVertices");
  EXPECT_STREQ(c->OrbObjClassGetLabelText(), "Vertices");
  uint32_t image = 0;
  void* module = nullptr;
  EXPECT_TRUE(c->OrbObjClassGetImage(image, module));
  EXPECT_EQ(image, 146u);
  // The object class and its data class are linked.
  EXPECT_EQ(c->OrbObjClassGetDataClass(), ROrbVerticesData::StaticGetClass());
  EXPECT_EQ(ROrbVerticesData::StaticGetClass()->OrbObjDataClassGetVersion(), 1u);
  // The data class is at version 1 and flushable.
  EXPECT_TRUE(ROrbVerticesData::StaticGetClass()->OrbObjDataClassGetFlushable());
}

}  // namespace
