/*
 * Tests how a triangle level builds its draw primitives from its triangle array: one batch per
 * material that is used, in ascending material order, then triangle-list commands, then a 16-bit
 * index array. Built fills a CTriLevel, builds it once in its constructor and keeps the result.
 * ExpectBatches, ExpectCommands and Indices then read the built arrays. The cases cover order,
 * rebuilding, empty and failed builds, and the splits forced by 16-bit index counts, vertex spans
 * and command counts. The last test checks that the obsolete ROrbTriPrims object saves to a fixed
 * byte block and loads it back, and that a load fails when the counts disagree with the block.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/OrbTriangles.h"

using namespace TRV;
using namespace mdtest;

namespace {

using CTriLevel = ROrbTrianglesData::CTriLevel;

// Expected batch fields. reserved is left out because ExpectBatches expects 0 in every batch.
struct SBatch {
  uint16_t material, commandCount, firstCommand;
};
// Expected command fields. kind is left out because every command is expected to be a triangle
// list.
struct SCommand {
  uint16_t indexCount;
  uint32_t firstIndex;
  // From the cases, vertexSpan is highest minus lowest vertex plus one. For example, {10,14,12}
  // and {11,12,13} give lowestVertex 10 and vertexSpan 5.
  uint16_t vertexSpan, lowestVertex;
};

// A level holding `tris`, built.
struct Built {
  Built(std::initializer_list<SEntModelTrisTri> tris) : Built(std::vector<SEntModelTrisTri>(tris)) {}
  explicit Built(const std::vector<SEntModelTrisTri>& tris) {
    for (const SEntModelTrisTri& t : tris) level.LevelGetTriArray().AddItem(t);
    // Every test asserts ok before it reads the arrays, because the arrays are only checked after
    // a successful build.
    ok = level.LevelBuildTriPrims();
  }
  void ExpectBatches(std::vector<SBatch> want) {
    // This is an ASSERT, so the loop never reads past the batches that were built.
    ASSERT_EQ(level.PrimsGetBatchCount(), want.size());
    for (uint32_t b = 0; b < want.size(); ++b) {
      const SEntModelPrimsBatch& got = level.PrimsGetBatches()[b];
      EXPECT_EQ(got.material, want[b].material) << "batch " << b;
      EXPECT_EQ(got.reserved, 0) << "batch " << b;
      EXPECT_EQ(got.commandCount, want[b].commandCount) << "batch " << b;
      EXPECT_EQ(got.firstCommand, want[b].firstCommand) << "batch " << b;
    }
  }
  void ExpectCommands(std::vector<SCommand> want) {
    ASSERT_EQ(level.PrimsGetCommandCount(), want.size());
    for (uint32_t c = 0; c < want.size(); ++c) {
      const SEntModelPrimsCommand& got = level.PrimsGetCommands()[c];
      EXPECT_EQ(got.kind, ENT_PRIMS_TRIANGLE_LIST) << "command " << c;
      EXPECT_EQ(got.indexCount, want[c].indexCount) << "command " << c;
      EXPECT_EQ(got.firstIndex, want[c].firstIndex) << "command " << c;
      EXPECT_EQ(got.vertexSpan, want[c].vertexSpan) << "command " << c;
      EXPECT_EQ(got.lowestVertex, want[c].lowestVertex) << "command " << c;
    }
  }
  std::vector<uint16_t> Indices() {
    // Copies the built indices so the whole array can be compared with one vector.
    return std::vector<uint16_t>(level.PrimsGetIndices(), level.PrimsGetIndices() + level.PrimsGetIndexCount());
  }

  CTriLevel level;
  bool ok;
};

TEST(DrawBatchTest, OneTriangle) {
  // Vertices 2 to 4 give vertexSpan 3 and lowestVertex 2.
  Built b({{0, {4, 2, 3}}});
  ASSERT_TRUE(b.ok);
  b.ExpectBatches({{0, 1, 0}});
  b.ExpectCommands({{3, 0, 3, 2}});
  EXPECT_EQ(b.Indices(), (std::vector<uint16_t>{4, 2, 3}));
}

TEST(DrawBatchTest, MaterialsInAscendingOrderTrianglesInTheirs) {
  // Material 2 comes first in the input, but its batch comes second. Within a material, triangles
  // keep their input order.
  Built b({{2, {0, 1, 2}}, {0, {3, 4, 5}}, {2, {6, 7, 8}}});
  ASSERT_TRUE(b.ok);
  b.ExpectBatches({{0, 1, 0}, {2, 1, 1}});
  b.ExpectCommands({{3, 0, 3, 3}, {6, 3, 9, 0}});
  EXPECT_EQ(b.Indices(), (std::vector<uint16_t>{3, 4, 5, 0, 1, 2, 6, 7, 8}));
  EXPECT_NE(b.level.LevelGetPrims(), nullptr);
}

TEST(DrawBatchTest, UnusedMaterialsGetNoBatch) {
  Built b({{5, {10, 14, 12}}, {5, {11, 12, 13}}});
  ASSERT_TRUE(b.ok);
  b.ExpectBatches({{5, 1, 0}});
  // Materials 0 to 4 have no triangles and get no empty batches. Vertices 10 to 14 give span 5
  // from 10.
  b.ExpectCommands({{6, 0, 5, 10}});
}

TEST(DrawBatchTest, RebuildingReplacesTheOldArrays) {
  Built b({{1, {0, 1, 2}}, {0, {0, 2, 3}}});
  ASSERT_TRUE(b.ok);
  // Removing the material-1 triangle and rebuilding leaves only material 0's batch, so the rebuild
  // does not keep the old arrays.
  b.level.LevelGetTriArray().Remove(0);
  ASSERT_TRUE(b.level.LevelBuildTriPrims());
  b.ExpectBatches({{0, 1, 0}});
  EXPECT_EQ(b.Indices(), (std::vector<uint16_t>{0, 2, 3}));
}

TEST(DrawBatchTest, WithoutTrianglesTheOldArraysStay) {
  CTriLevel level;
  level.LevelGetBatchArray().AddItem({3, 0, 1, 0});
  level.LevelGetIndexArray().AddItem(7);
  // With no triangles, the build returns false and leaves the earlier arrays untouched. A failed
  // build, by contrast, clears them.
  EXPECT_FALSE(level.LevelBuildTriPrims());
  EXPECT_EQ(level.PrimsGetBatchCount(), 1u);
  EXPECT_EQ(level.PrimsGetIndexCount(), 1u);
}

TEST(DrawBatchTest, FailedBuildsLeaveNoDrawArrays) {
  struct Case {
    const char* what;
    std::vector<SEntModelTrisTri> tris;
    const char* logged;
  } cases[] = {
      {"material 256", {{0, {0, 1, 2}}, {256, {0, 1, 2}}}, "material index 256"},
      {"one triangle wider than a command's span", {{0, {0, 5, 65535}}}, "spans vertices 0 to 65535"},
  };
  for (const Case& c : cases) {
    orbtest::LogCapture log;
    CTriLevel level;
    // The arrays are filled beforehand so the test can see that the failed build empties them.
    level.LevelGetBatchArray().AddItem({0, 0, 1, 0});
    level.LevelGetCommandArray().AddItem({0, 3, 0, 3, 0});
    level.LevelGetIndexArray().AddItem(1);
    for (const SEntModelTrisTri& t : c.tris) level.LevelGetTriArray().AddItem(t);
    EXPECT_FALSE(level.LevelBuildTriPrims()) << c.what;
    EXPECT_EQ(level.LevelGetPrims(), nullptr) << c.what;
    EXPECT_EQ(level.PrimsGetCommandCount(), 0u) << c.what;
    EXPECT_EQ(level.PrimsGetIndexCount(), 0u) << c.what;
    EXPECT_TRUE(log.Contains(c.logged)) << c.what;
  }
}

// 16-bit index counts: the triangle that would make 65,538 indices starts a second
// command of the same batch instead of wrapping the count.
TEST(DrawBatchTest, AMaterialTooLargeForOneCommandIsSplit) {
  // 21845 triangles give exactly 65535 indices. The next triangle would make 65538, so tris[21845]
  // and tris[21846] form a second command with 6 indices over vertices 0 to 4, which is span 5
  // from 0.
  std::vector<SEntModelTrisTri> tris(21847, SEntModelTrisTri{1, {0, 1, 2}});
  tris[21845] = {1, {2, 3, 4}};
  // This material-0 triangle is added last but batched first, so material 1 starts at index 3.
  // That puts tris[21845]'s vertices 2 and 4 at indices 65538 and 65540.
  tris.push_back({0, {9, 9, 9}});
  Built b(tris);
  ASSERT_TRUE(b.ok);
  b.ExpectBatches({{0, 1, 0}, {1, 2, 1}});
  b.ExpectCommands({{3, 0, 1, 9}, {65535, 3, 3, 0}, {6, 65538, 5, 0}});
  ASSERT_EQ(b.level.PrimsGetIndexCount(), 3u + 21847u * 3u);
  EXPECT_EQ(b.level.PrimsGetIndices()[65538], 2);
  EXPECT_EQ(b.level.PrimsGetIndices()[65540], 4);
}

// 16-bit vertex spans: a triangle whose vertices would widen the command past 65,535
// starts the next command.
TEST(DrawBatchTest, AMaterialTooWideForOneCommandIsSplit) {
  // Vertices 0 to 65535 would need span 65536, so the second triangle starts a new command. The
  // third triangle does the same, and the fourth joins it because vertices 0 to 3 give span 4.
  Built b({{0, {0, 1, 2}}, {0, {65534, 65535, 65535}}, {0, {0, 2, 3}}, {0, {0, 0, 1}}});
  ASSERT_TRUE(b.ok);
  b.ExpectBatches({{0, 3, 0}});
  b.ExpectCommands({{3, 0, 3, 0}, {3, 3, 2, 65534}, {6, 6, 4, 0}});
  EXPECT_EQ(b.Indices(), (std::vector<uint16_t>{0, 1, 2, 65534, 65535, 65535, 0, 2, 3, 0, 0, 1}));
  // Vertices 65,534 apart still fit one command.
  Built widest({{0, {1, 1, 1}}, {0, {65535, 65535, 65535}}});
  ASSERT_TRUE(widest.ok);
  // Vertices 1 to 65535 give span 65535, the largest that fits.
  widest.ExpectCommands({{6, 0, 65535, 1}});
}

// Each alternation needs its own command; 65,536 commands cannot be counted by a batch.
TEST(DrawBatchTest, MoreCommandsThanABatchCountsFailTheBuild) {
  orbtest::LogCapture log;
  CTriLevel level;
  // Any 0 triangle next to a 65535 triangle would need span 65536, so each triangle takes its own
  // command. 65536 commands are one more than a batch's 16-bit commandCount can hold.
  for (uint32_t i = 0; i < 65536; ++i)
    level.LevelGetTriArray().AddItem(i % 2 ? SEntModelTrisTri{0, {65535, 65535, 65535}} : SEntModelTrisTri{0, {0, 0, 0}});
  EXPECT_FALSE(level.LevelBuildTriPrims());
  EXPECT_EQ(level.LevelGetPrims(), nullptr);
  EXPECT_TRUE(log.Contains("more than a batch can number"));
  // Removing one triangle leaves 65535 commands, exactly the most a batch can count.
  level.LevelGetTriArray().Remove(0);
  EXPECT_TRUE(level.LevelBuildTriPrims());
  EXPECT_EQ(level.PrimsGetCommandCount(), 65535u);
  EXPECT_EQ(level.PrimsGetBatches()[0].commandCount, 65535);
}

// --- The obsolete object ------------------------------------------------------

TEST(TriPrimsTest, BlockMatchesTheGoldenBytesBothWays) {
  Block golden;
  // The batch is material 3, reserved 0, one command from 0. The command is kind 0 with 6 indices
  // from 0, and indices 2 to 5 give span 4 from 2.
  golden.U16(3).U16(0).U16(1).U16(0);                // batch
  golden.U16(0).U16(6).U32(0).U16(4).U16(2);          // command
  golden.U16(2).U16(3).U16(4).U16(3).U16(4).U16(5);  // indices
  ROrbTriPrims* prims = NewModelObject<ROrbTriPrims>();
  ROrbTriPrimsData* data = prims->OrbTriPrimsGetData(false);
  data->TriPrimsGetBatches().AddItem({3, 0, 1, 0});
  data->TriPrimsGetCommands().AddItem({0, 6, 0, 4, 2});
  for (uint16_t i : {2, 3, 4, 3, 4, 5}) data->TriPrimsGetIndices().AddItem(i);
  // The IndexCount attribute follows the size of the index array.
  EXPECT_EQ(GetCount(prims, "IndexCount"), 6);
  EXPECT_EQ(SaveBlock(data), golden.bytes);

  ROrbTriPrims* copy = NewModelObject<ROrbTriPrims>();
  // The counts are set as attributes before loading. A count that disagrees with the block makes
  // the load fail.
  SetCount(copy, "BatchCount", 1);
  SetCount(copy, "CommandCount", 1);
  SetCount(copy, "IndexCount", 6);
  ROrbTriPrimsData* loaded = copy->OrbTriPrimsGetData(false);
  ASSERT_TRUE(LoadBlock(loaded, golden.bytes));
  EXPECT_EQ(loaded->TriPrimsGetCommands()[0].lowestVertex, 2);
  EXPECT_EQ(SaveBlock(loaded), golden.bytes);

  orbtest::LogCapture log;
  // A load that fails leaves the arrays empty instead of partly filled.
  EXPECT_FALSE(LoadBlock(loaded, golden.bytes, 2));
  EXPECT_TRUE(loaded->TriPrimsGetBatches().IsEmpty());
  SetCount(copy, "IndexCount", 7);
  // IndexCount 7 disagrees with the six indices in the block, so the load fails and empties every
  // array, not only the indices.
  EXPECT_FALSE(LoadBlock(loaded, golden.bytes));
  EXPECT_TRUE(loaded->TriPrimsGetIndices().IsEmpty());
  EXPECT_TRUE(loaded->TriPrimsGetBatches().IsEmpty());

  ROrbObjectClass* c = ROrbTriPrims::StaticGetClass();
  EXPECT_STREQ(c->OrbObjClassGetTypeName(), "OrbTriPrims");
  EXPECT_STREQ(c->OrbObjClassGetLabelText(), "Triangle Rendering Primitives - OBSOLETE / DELETE IF INDICATED");
  EXPECT_EQ(ROrbTriPrimsData::StaticGetClass()->OrbObjDataClassGetVersion(), 1u);
  IOrbAttrTable* table = prims->OrbObjGetAttributes();
  EXPECT_EQ(table->AttrTableGetFlags(table->AttrTableFind("CommandCount", 0)) & 0x14, 0x14u);
  delete copy;
  delete prims;
}

}  // namespace
