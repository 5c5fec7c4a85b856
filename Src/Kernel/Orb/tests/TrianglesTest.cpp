/*
 * Tests the level-of-detail triangle data of ROrbTriangles: its per-level arrays, how a detail
 * value picks a level, the bytes of its version 3 block, and the conversion of version 1 and 2
 * blocks that kept prims and links in separate objects. The fixtures make the object under test
 * and, through Reader, further objects whose stored LevelCount attribute a load is checked
 * against. SaveTriangles and LoadBlock carry data to and from bytes, and TwoLevelBlock is the
 * hand-written block that FillTwoLevels must save to. Damaged, cut or overstated blocks must be
 * refused with a log line and no levels, or read whole and saved back as they were read. The file
 * tests run the same data through a workspace save and reload.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/OrbFileFormat.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"
#include "Orb/OrbWorkspace.h"
#include "DamageSweep.h"

using namespace TRV;
using namespace mdtest;

namespace {

using CTriLevel = ROrbTrianglesData::CTriLevel;

// The block `data` writes with a fixup table, which must come back closed and empty.
std::vector<uint8_t> SaveTriangles(ROrbTrianglesData* data, bool* ok = nullptr) {
  COrbFixupTable* fixups = new COrbFixupTable();
  fixups->FixupTableAddStrings(0, 1);  // left over from an earlier use: the save empties it
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  bool saved = data->OrbObjDataSave(stream, fixups);
  if (ok) *ok = saved;
  // A save must leave the table closed with only its end command: the string entry added above is
  // gone, so a count of 1 is ORB_FIXUP_END alone.
  EXPECT_TRUE(fixups->FixupTableIsClosed());
  EXPECT_EQ(fixups->FixupTableGetCount(), 1u);
  // The command is read only when the count is nonzero, so a failed count check does not also
  // index an empty command list.
  if (fixups->FixupTableGetCount()) EXPECT_EQ(fixups->FixupTableGetCommands()[0], ORB_FIXUP_END);
  std::vector<uint8_t> bytes(stream->FileSize());
  // The copy is skipped for an empty block, so a zero-sized buffer is never copied from.
  if (!bytes.empty()) std::memcpy(bytes.data(), stream->FileGetBuffer(), bytes.size());
  stream->FileClose();
  fixups->FixupTableRelease();
  return bytes;
}

// Level 0 with one record in every array but the triangles (two), level 1 empty.
void FillTwoLevels(ROrbTrianglesData* data) {
  // TrianglesAddLevels appends and returns the first new index, 0 here. Level 1 gets only its
  // detail, so the block holds just its header.
  data->TrianglesAddLevels(2);
  CTriLevel& l0 = data->TrianglesGetLevels()[0];
  l0.LevelSetDetail(1.0f);
  // The triangles below name vertices 0 to 3, which this vertex count of 4 must cover for a load
  // to accept them.
  l0.LevelSetVertexCount(4);
  l0.LevelSetPointCount(3);
  l0.LevelSetNormalCount(2);
  l0.LevelSetPointEvalStyle(ENT_EVALSTYLE_SINGLE_WEIGHT);
  l0.LevelSetNormalEvalStyle(ENT_EVALSTYLE_REFERENCE_POSE);
  // A triangle record is {material, {three vertex indices}}, eight bytes in the block.
  l0.LevelGetTriArray().AddItem({0, {0, 1, 2}});
  l0.LevelGetTriArray().AddItem({1, {1, 2, 3}});
  l0.LevelGetBatchArray().AddItem({0, 0, 1, 0});
  l0.LevelGetCommandArray().AddItem({0, 3, 0, 3, 0});
  for (uint16_t i : {0, 1, 2}) l0.LevelGetIndexArray().AddItem(i);
  l0.LevelGetLinkPointArray().AddItem({1, 2, 0, 0});
  l0.LevelGetEdgeArray().AddItem({1, 2, 0, 1, 1});
  l0.LevelGetLinkTriArray().AddItem({{0, ENT_LINKS_NONE, ENT_LINKS_NONE}, 0});
  for (uint16_t c : {7, 8}) l0.LevelGetConnectArray().AddItem(c);
  data->TrianglesGetLevels()[1].LevelSetDetail(0.5f);
}

// The same two levels, written out by hand.
std::vector<uint8_t> TwoLevelBlock() {
  Block b;
  // Level 0's header: a U32 at offset 0, then the triangle count 2 at offset 4. The vertex, point
  // and normal counts sit at 8, 12 and 16, and the detail at 20.
  b.U32(2).U32(2).U32(4).U32(3).U32(2).F32(1.0f);
  // The batch, command, index, link point, edge, link triangle and connect counts sit at offsets
  // 24 to 48, in the order their records follow.
  b.U32(1).U32(1).U32(3).U32(1).U32(1).U32(1).U32(2);
  // Offsets 52 and 53 hold the point and normal eval styles as single bytes, read back as 1 and 2.
  // The 26 zeros then pad the header to 80 bytes.
  b.bytes.push_back(1);
  b.bytes.push_back(2);
  b.Zeros(26);
  b.U16(0).U16(0).U16(1).U16(2).U16(1).U16(1).U16(2).U16(3);  // triangles
  b.U16(0).U16(0).U16(1).U16(0);                              // batch
  b.U16(0).U16(3).U32(0).U16(3).U16(0);                       // command
  b.U16(0).U16(1).U16(2);                                     // indices
  b.U16(1).U16(2).U32(0).U32(0);                              // link point
  b.U16(1).U16(2).U16(0).U16(1).U32(1);                       // edge
  b.U16(0).U16(0xFFFF).U16(0xFFFF).U16(0);                    // link triangle
  b.U16(7).U16(8);                                            // connects
  // Level 1 has every count zero and only its detail 0.5 at offset 20, so it is an 80-byte header
  // with no records. Level 0 is 80 + 16 + 8 + 12 + 6 + 12 + 12 + 8 + 4 = 158 bytes, so the block
  // is 238 bytes in all.
  b.Zeros(20).F32(0.5f).Zeros(56);                            // level 1: header only
  return b.bytes;
}

// Each test starts from a fresh triangles object with no levels. tris is deleted in TearDown,
// while every object made by Reader is owned by readers.
struct TrianglesFixture : ::testing::Test {
  void SetUp() override {
    tris = NewModelObject<ROrbTriangles>();
    data = tris->OrbTrianglesGetData(false);
    ASSERT_NE(data, nullptr);
  }
  void TearDown() override { delete tris; }

  // A second triangles object with `levels` as its stored level count, and its data.
  ROrbTrianglesData* Reader(int32_t levels) {
    // reader always names the newest object, so a SetCount(reader, ...) after a Reader call
    // changes that object. A load checks the block's level count against the LevelCount set here.
    reader = NewModelObject<ROrbTriangles>();
    SetCount(reader, "LevelCount", levels);
    // Kept until the test ends, since the data pointer Reader returns belongs to this object.
    readers.emplace_back(reader);
    return reader->OrbTrianglesGetData(false);
  }

  ROrbTriangles* tris = nullptr;
  ROrbTrianglesData* data = nullptr;
  ROrbTriangles* reader = nullptr;
  std::vector<std::unique_ptr<ROrbTriangles>> readers;
};

TEST_F(TrianglesFixture, WithoutLevelsEveryQueryAnswersNothing) {
  EXPECT_EQ(tris->TrisGetLevelCount(), 0u);
  // With no levels, lookups by index or by detail give null rather than a fallback level.
  EXPECT_EQ(tris->TrisGetLevel(0), nullptr);
  EXPECT_EQ(tris->TrisGetLevelForDetail(0.5f), nullptr);
  EXPECT_EQ(GetCount(tris, "LevelCount"), 0);
}

TEST_F(TrianglesFixture, LevelForDetailIsTheLastDetailedEnough) {
  // A request is met by the last level whose detail is at least the wanted value, or by level 0
  // when none is. For {1.0, 0.5, 0.25}, 0.3 gives level 1 (0.25 falls short), 0.1 gives level 2
  // and 2.0 gives level 0. Order is not assumed: {0.5, 1.0} with 0.75 gives level 1.
  struct Case {
    std::vector<float> details;
    float wanted;
    uint32_t level;
  } cases[] = {
      {{1.0f, 0.5f, 0.25f}, 0.3f, 1},  {{1.0f, 0.5f, 0.25f}, 0.25f, 2}, {{1.0f, 0.5f, 0.25f}, 0.1f, 2},
      {{1.0f, 0.5f, 0.25f}, 2.0f, 0},  {{1.0f, 0.5f, 0.25f}, 0.5f, 1},  {{1.0f, 0.5f, 0.25f}, 1.0f, 0},
      {{1.0f, 0.75f, 0.5f}, 0.6f, 1},  {{1.0f, 0.75f, 0.5f}, 0.0f, 2},  {{0.5f, 1.0f}, 0.75f, 1},
      {{0.25f}, 0.9f, 0},
  };
  for (const Case& c : cases) {
    // Clearing first makes each case's details the only levels present.
    data->TrianglesGetLevels().Clear();
    data->TrianglesAddLevels(uint32_t(c.details.size()));
    for (uint32_t i = 0; i < c.details.size(); ++i) data->TrianglesGetLevels()[i].LevelSetDetail(c.details[i]);
    EXPECT_EQ(tris->TrisGetLevelForDetail(c.wanted), tris->TrisGetLevel(c.level)) << "wanted " << c.wanted;
  }
  // An index equal to the level count is one past the end and gives null.
  EXPECT_EQ(tris->TrisGetLevel(uint32_t(data->TrianglesGetLevels().GetCount())), nullptr);
}

TEST_F(TrianglesFixture, LevelViewsExistOnlyForArraysThatHoldSomething) {
  data->TrianglesAddLevels(1);
  CTriLevel& level = data->TrianglesGetLevels()[0];
  // The view is taken once, before any array holds records, and is read again after arrays are
  // filled. So it follows the level's arrays as they stand.
  IEntModelLevel* view = tris->TrisGetLevel(0);
  EXPECT_EQ(view->LevelGetTris(), nullptr);
  level.LevelGetTriArray().AddItem({0, {0, 1, 2}});
  ASSERT_NE(view->LevelGetTris(), nullptr);
  EXPECT_EQ(view->LevelGetTris()->TrisGetTriangleCount(), 1u);
  EXPECT_EQ(view->LevelGetTris()->TrisGetTriangles()[0].vertex[2], 2);
  EXPECT_EQ(view->LevelGetPrims(), nullptr);
  EXPECT_EQ(view->LevelGetLinks(), nullptr);
  level.LevelGetIndexArray().AddItem(0);  // indices without batches are not drawable
  EXPECT_EQ(view->LevelGetPrims(), nullptr);
  // One batch is enough for prims to appear; with no commands, PrimsGetCommands gives null.
  level.LevelGetBatchArray().AddItem({0, 0, 0, 0});
  ASSERT_NE(view->LevelGetPrims(), nullptr);
  EXPECT_EQ(view->LevelGetPrims()->PrimsGetCommands(), nullptr);
  EXPECT_EQ(view->LevelGetPrims()->PrimsGetIndexCount(), 1u);
  // The LevelCount attribute follows the level added through the data, with no call that sets it.
  EXPECT_EQ(GetCount(tris, "LevelCount"), 1);
}

TEST_F(TrianglesFixture, BlockMatchesTheGoldenBytesBothWays) {
  FillTwoLevels(data);
  bool saved = false;
  std::vector<uint8_t> bytes = SaveTriangles(data, &saved);
  EXPECT_TRUE(saved);
  ASSERT_EQ(bytes, TwoLevelBlock());

  // The reader's stored level count must equal the block's 2; version 3 is the current layout.
  ROrbTrianglesData* loaded = Reader(2);
  ASSERT_TRUE(LoadBlock(loaded, bytes, 3));
  ASSERT_EQ(loaded->TrianglesGetLevels().GetCount(), 2u);
  CTriLevel& l0 = loaded->TrianglesGetLevels()[0];
  // Each loaded level carries its position as its index, though FillTwoLevels never set one.
  EXPECT_EQ(l0.LevelGetIndex(), 0u);
  EXPECT_EQ(l0.LevelGetVertexCount(), 4u);
  EXPECT_EQ(l0.LevelGetPointEvalStyle(), 1u);
  EXPECT_EQ(l0.LevelGetNormalEvalStyle(), 2u);
  EXPECT_EQ(l0.LevelGetTriArray()[1].vertex[2], 3);
  EXPECT_EQ(l0.LevelGetEdgeArray()[0].triList, 1u);
  EXPECT_EQ(l0.LevelGetConnectArray()[1], 8);
  EXPECT_EQ(loaded->TrianglesGetLevels()[1].LevelGetIndex(), 1u);
  EXPECT_EQ(loaded->TrianglesGetLevels()[1].LevelGetDetail(), 0.5f);
  // Saving what was loaded gives the same bytes, so nothing read is dropped or reshaped.
  EXPECT_EQ(SaveTriangles(loaded), bytes);

  // Copies are whole levels.
  CTriLevel copy(l0);
  EXPECT_EQ(copy.LevelGetLinkTriArray()[0].edges[1], ENT_LINKS_NONE);
  // The copy has its own arrays: its records match the source's, but its triangle storage is at
  // another address.
  EXPECT_NE(copy.TrisGetTriangles(), l0.TrisGetTriangles());
}

TEST_F(TrianglesFixture, SavesNeedAStreamAndAFixupTable) {
  FillTwoLevels(data);
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  // With no fixup table the save fails before writing anything, leaving the stream at size 0.
  EXPECT_FALSE(data->OrbObjDataSave(stream, nullptr));
  EXPECT_EQ(stream->FileSize(), 0u);
  stream->FileClose();
  COrbFixupTable* fixups = new COrbFixupTable();
  EXPECT_FALSE(data->OrbObjDataSave(nullptr, fixups));
  fixups->FixupTableRelease();
}

TEST_F(TrianglesFixture, RefusedAndDamagedBlocksLeaveNoLevels) {
  orbtest::LogCapture log;
  std::vector<uint8_t> block = TwoLevelBlock();
  ROrbTrianglesData* loaded = Reader(2);
  // Version 4 is past the data class's version 3, so it is refused with a log line naming it. A
  // null stream fails as well.
  EXPECT_FALSE(LoadBlock(loaded, block, 4));
  EXPECT_TRUE(log.Contains("version 4"));
  EXPECT_FALSE(loaded->OrbObjDataLoad(nullptr, 3));

  // Each case pairs a stored level count with a copy of the block. In "arrays cut short", keep is
  // 157: level 0's 80-byte header, its whole triangle, batch, command, index, link point, edge and
  // link triangle arrays, then 3 of the 4 connect bytes.
  struct Case {
    const char* what;
    int32_t levels;
    size_t keep;         // bytes of the block kept
    bool hugeTriangles;  // level 0 claims 0x7F0000FF triangles
  } cases[] = {
      {"a level count no block could hold", 0x7FFFFFFF, block.size(), false},
      {"more levels than headers", 3, block.size(), false},
      {"arrays cut short", 1, 80 + 16 + 8 + 12 + 6 + 12 + 12 + 8 + 3, false},
      {"an array count far beyond the block", 1, 100, true},
  };
  for (const Case& c : cases) {
    ROrbTrianglesData* d = Reader(c.levels);
    std::vector<uint8_t> bytes(block.begin(), block.begin() + c.keep);
    // Offset 4 holds level 0's triangle count of 2, low byte first. Setting bytes 4 and 7 makes it
    // 0x7F0000FF, over two billion 8-byte records in a 100-byte block.
    if (c.hugeTriangles) bytes[4] = 0xFF, bytes[7] = 0x7F;
    EXPECT_FALSE(LoadBlock(d, bytes, 3)) << c.what;
    // A load that fails part way leaves no levels, not even those read before the failure.
    EXPECT_TRUE(d->TrianglesGetLevels().IsEmpty()) << c.what;
  }
  EXPECT_TRUE(log.Contains("ROrbTrianglesData::OrbObjDataLoad"));
}

// A level header the block ends before is refused, whatever part of it is missing:
// read as zeros, its fields would be saved whole, as bytes the block never held.
TEST_F(TrianglesFixture, ALevelHeaderTheBlockEndsBeforeIsRefused) {
  // Each cut keeps 1, 48 or 79 bytes of level 1's header, after level 0's 80-byte header and its
  // 32 bytes of four triangles. A cut of 1 leaves 113 bytes and fails the level count check. Cuts
  // of 48 and 79 pass that check and fail on the header itself.
  for (size_t cut : {size_t(48), size_t(79), size_t(1)}) {
    SCOPED_TRACE(cut);
    // Level 0 holds four triangles; level 1's header is cut.
    Block b;
    // Level 0 declares 4 triangles, vertices, points and normals. Its 56 zeros finish the header
    // with every other array empty.
    b.U32(4).U32(4).U32(4).U32(4).U32(4).F32(1.0f).Zeros(28).Zeros(28);
    b.Zeros(32);
    // Level 1's vertex, point and normal counts of 7, 6 and 5 are not zero, so a header read short
    // as zeros would differ from the bytes stored.
    b.U32(0).U32(0).U32(7).U32(6).U32(5).F32(0.5f).Zeros(58);
    b.bytes.resize(80 + 32 + cut);
    orbtest::LogCapture log;
    ROrbTrianglesData* loaded = Reader(2);
    EXPECT_FALSE(LoadBlock(loaded, b.bytes, 3));
    EXPECT_TRUE(loaded->TrianglesGetLevels().IsEmpty());
    EXPECT_TRUE(log.Contains(cut == 1 ? "2 levels cannot fit in 113 bytes"
                                      : "the header of level 1 runs past the end of the block"));
  }
}

// --- Migration of the one-level layout -----------------------------------------

struct MigrationFixture : TrianglesFixture {
  // Builds the old layout: a prims object and a links object, referred to by the TriPrims and
  // TriLinks attributes. The counts are kept as attributes, which a version 1 or 2 load takes as
  // level 0's counts.
  void SetUp() override {
    TrianglesFixture::SetUp();
    prims = NewModelObject<ROrbTriPrims>();
    prims->OrbItemSetName(COrbRefString("Prims"));
    ROrbTriPrimsData* p = prims->OrbTriPrimsGetData(false);
    p->TriPrimsGetBatches().AddItem({0, 0, 1, 0});
    p->TriPrimsGetCommands().AddItem({0, 6, 0, 4, 0});
    for (uint16_t i : {0, 1, 2, 1, 2, 3}) p->TriPrimsGetIndices().AddItem(i);
    links = NewModelObject<ROrbTriLinks>();
    links->OrbItemSetName(COrbRefString("Links"));
    ROrbTriLinksData* l = links->OrbTriLinksGetData(false);
    l->TriLinksGetPoints().AddItem({1, 0, 0, 1});
    l->TriLinksGetEdges().AddItem({0, 1, 0, 1, 0});
    l->TriLinksGetTris().AddItem({{0, 0, ENT_LINKS_NONE}, 0});
    l->TriLinksGetConnects().AddItem(9);

    IOrbAttrTable* table = tris->OrbObjGetAttributes();
    SetCount(tris, "TriCount", 2);
    SetCount(tris, "VertexCount", 4);
    SetCount(tris, "PointCount", 3);
    SetCount(tris, "NormalCount", 5);
    SetCount(tris, "MaterialCount", 3);
    ASSERT_TRUE(table->AttrTableSetObjectNamed("TriPrims", 0, prims));
    ASSERT_TRUE(table->AttrTableSetObjectNamed("TriLinks", 0, links));
    // Cleared so that any modified flag seen later was set by the migration alone.
    tris->OrbObjClearModified();
  }
  void TearDown() override {
    delete prims;
    delete links;
    TrianglesFixture::TearDown();
  }

  static std::vector<uint8_t> TwoTriangles() {
    // Two 8-byte triangle records with materials 0 and 2, the second naming vertices 1, 2 and 3.
    // With no level header, this is a whole version 2 block.
    Block b;
    b.U16(0).U16(0).U16(1).U16(2).U16(2).U16(1).U16(2).U16(3);
    return b.bytes;
  }

  ROrbTriPrims* prims = nullptr;
  ROrbTriLinks* links = nullptr;
};

TEST_F(MigrationFixture, VersionTwoBecomesOneLevelAndAbsorbsTheOldObjects) {
  ASSERT_TRUE(LoadBlock(data, TwoTriangles(), 2));
  ASSERT_EQ(data->TrianglesGetLevels().GetCount(), 1u);
  CTriLevel& level = data->TrianglesGetLevels()[0];
  EXPECT_EQ(level.LevelGetIndex(), 0u);
  EXPECT_EQ(level.LevelGetDetail(), 1.0f);
  EXPECT_EQ(level.LevelGetVertexCount(), 4u);
  EXPECT_EQ(level.LevelGetPointCount(), 3u);
  EXPECT_EQ(level.LevelGetNormalCount(), 5u);
  ASSERT_EQ(level.LevelGetTriArray().GetCount(), 2u);
  EXPECT_EQ(level.LevelGetTriArray()[1].material, 2);
  EXPECT_EQ(level.LevelGetTriArray()[1].vertex[2], 3);
  ASSERT_EQ(level.LevelGetIndexArray().GetCount(), 6u);
  EXPECT_EQ(level.LevelGetCommandArray()[0].vertexSpan, 4);
  ASSERT_EQ(level.LevelGetEdgeArray().GetCount(), 1u);
  EXPECT_EQ(level.LevelGetEdgeArray()[0].triCount, 1u);
  EXPECT_EQ(level.LevelGetLinkTriArray()[0].edges[2], ENT_LINKS_NONE);
  EXPECT_EQ(level.LevelGetConnectArray()[0], 9);

  // The absorbed objects stay in place under a DELETE_ME_ prefix. Every old-layout attribute goes
  // except MaterialCount.
  EXPECT_STREQ(prims->OrbItemGetName(), "DELETE_ME_Prims");
  EXPECT_STREQ(links->OrbItemGetName(), "DELETE_ME_Links");
  IOrbAttrTable* table = tris->OrbObjGetAttributes();
  for (const char* gone : {"TriPrims", "TriLinks", "TriCount", "VertexCount", "PointCount", "NormalCount"})
    EXPECT_EQ(table->AttrTableFind(gone, 0), 0u) << gone;
  EXPECT_EQ(GetCount(tris, "MaterialCount"), 3);
  EXPECT_TRUE(tris->OrbItemGetModified());
  // The next save writes the current layout, whose level count is the data's.
  EXPECT_EQ(GetCount(tris, "LevelCount"), 1);
  std::vector<uint8_t> saved = SaveTriangles(data);
  // Read back as version 3 with a stored count of 1, the migrated level keeps its six indices.
  ROrbTrianglesData* again = Reader(1);
  ASSERT_TRUE(LoadBlock(again, saved, 3));
  EXPECT_EQ(again->TrianglesGetLevels()[0].LevelGetIndexArray().GetCount(), 6u);
}

TEST_F(MigrationFixture, VersionOneSkipsItsMaterialTable) {
  Block b;
  b.U32(0xAAAAAAAA).U32(0xBBBBBBBB).U32(0xCCCCCCCC);  // three materials, 4 bytes each
  std::vector<uint8_t> block = b.bytes;
  for (uint8_t byte : TwoTriangles()) block.push_back(byte);
  // MaterialCount 3 from the fixture skips the 12-byte table, so the triangles after it read as in
  // version 2.
  ASSERT_TRUE(LoadBlock(data, block, 1));
  CTriLevel& level = data->TrianglesGetLevels()[0];
  ASSERT_EQ(level.LevelGetTriArray().GetCount(), 2u);
  EXPECT_EQ(level.LevelGetTriArray()[0].material, 0);
  EXPECT_EQ(level.LevelGetTriArray()[0].vertex[1], 1);
  EXPECT_EQ(level.LevelGetTriArray()[1].material, 2);

  // A material table that runs past the block is refused.
  ROrbTrianglesData* other = Reader(0);
  // This sets the object Reader just made. 0x40000000 entries of 4 bytes come to 0x100000000
  // bytes, one past what 32 bits hold. With TriCount 0, only the table's size can make the 28-byte
  // block too short.
  SetCount(reader, "MaterialCount", 0x40000000);
  SetCount(reader, "TriCount", 0);
  EXPECT_FALSE(LoadBlock(other, block, 1));
  EXPECT_TRUE(other->TrianglesGetLevels().IsEmpty());
}

// The old layout is held to the rules of the current one, so that a block
// converted is one the next open reads back: a triangle naming a vertex past the
// count, or old draw records past their indices, are refused, and the old objects
// stay as they were (they go only with a level found whole).
TEST_F(MigrationFixture, AnOldBlockTheCurrentLayoutWouldRefuseIsRefusedAndItsOldObjectsStay) {
  SetCount(tris, "VertexCount", 3);  // TwoTriangles' second names vertex 3
  EXPECT_FALSE(LoadBlock(data, TwoTriangles(), 2));
  EXPECT_TRUE(data->TrianglesGetLevels().IsEmpty());
  EXPECT_STREQ(prims->OrbItemGetName(), "Prims");
  EXPECT_STREQ(links->OrbItemGetName(), "Links");

  SetCount(tris, "VertexCount", 4);
  prims->OrbTriPrimsGetData(false)->TriPrimsGetCommands()[0].indexCount = 7;  // one past its six indices
  EXPECT_FALSE(LoadBlock(data, TwoTriangles(), 2));
  EXPECT_TRUE(data->TrianglesGetLevels().IsEmpty());
  EXPECT_STREQ(prims->OrbItemGetName(), "Prims");
  EXPECT_STREQ(links->OrbItemGetName(), "Links");
  IOrbAttrTable* table = tris->OrbObjGetAttributes();
  // The reference also stays, since a refusal changes nothing in the old layout.
  EXPECT_NE(table->AttrTableFind("TriPrims", 0), 0u);
}

TEST_F(MigrationFixture, MissingOrForeignOldObjectsStillLoad) {
  // A TriPrims reference to an object of another type, and no TriLinks at all.
  ROrbVertices* stranger = NewModelObject<ROrbVertices>();
  stranger->OrbItemSetName(COrbRefString("Stranger"));
  IOrbAttrTable* table = tris->OrbObjGetAttributes();
  // TriPrims names a vertices object, which is not taken as prims: it keeps its name, the
  // reference is dropped and the level has no prims. With no TriLinks, the level has no links and
  // the fixture's links object is untouched.
  ASSERT_TRUE(table->AttrTableSetObjectNamed("TriPrims", 0, stranger));
  ASSERT_TRUE(table->AttrTableRemove(table->AttrTableFind("TriLinks", 0)));
  ASSERT_TRUE(LoadBlock(data, TwoTriangles(), 2));
  CTriLevel& level = data->TrianglesGetLevels()[0];
  EXPECT_EQ(level.LevelGetTriArray().GetCount(), 2u);
  EXPECT_EQ(level.LevelGetPrims(), nullptr);
  EXPECT_EQ(level.LevelGetLinks(), nullptr);
  EXPECT_STREQ(stranger->OrbItemGetName(), "Stranger");
  EXPECT_STREQ(links->OrbItemGetName(), "Links");
  EXPECT_EQ(table->AttrTableFind("TriPrims", 0), 0u);
  delete stranger;

  // A triangle count beyond the block is refused.
  ROrbTrianglesData* other = Reader(0);
  // Three triangles need 24 bytes, but the block holds 16.
  SetCount(reader, "TriCount", 3);
  EXPECT_FALSE(LoadBlock(other, TwoTriangles(), 2));
  EXPECT_TRUE(other->TrianglesGetLevels().IsEmpty());
}

TEST_F(TrianglesFixture, LevelsAreInsertedAndRemovedInPlace) {
  // The index of the first new level is returned, 0 for an empty list.
  EXPECT_EQ(data->TrianglesAddLevels(2), 0u);
  data->TrianglesGetLevels()[0].LevelSetDetail(1.0f);
  data->TrianglesGetLevels()[1].LevelSetDetail(0.25f);
  data->TrianglesGetLevels()[1].LevelGetTriArray().AddItem({0, {1, 2, 3}});
  // Two levels go in at index 1, moving the 0.25 level to index 3. The inserted levels have detail
  // 0 and empty arrays.
  data->TrianglesInsertLevels(1, 2);
  TDatArray<CTriLevel>& levels = data->TrianglesGetLevels();
  ASSERT_EQ(levels.GetCount(), 4u);
  EXPECT_EQ(levels[0].LevelGetDetail(), 1.0f);
  EXPECT_EQ(levels[1].LevelGetDetail(), 0.0f);
  EXPECT_TRUE(levels[2].LevelGetTriArray().IsEmpty());
  EXPECT_EQ(levels[3].LevelGetDetail(), 0.25f);
  EXPECT_EQ(levels[3].LevelGetTriArray().GetCount(), 1u);
  // Removing three levels from index 0 leaves only the one that was at index 3.
  data->TrianglesRemoveLevels(0, 3);
  ASSERT_EQ(levels.GetCount(), 1u);
  EXPECT_EQ(levels[0].LevelGetTriArray()[0].vertex[2], 3);
  data->TrianglesInsertLevels(9, 1);  // past the end: appended
  EXPECT_EQ(levels.GetCount(), 2u);
}

TEST_F(TrianglesFixture, StandardAttributesAndClass) {
  IOrbAttrTable* table = tris->OrbObjGetAttributes();
  EXPECT_EQ(table->AttrTableGetFlags(table->AttrTableFind("LevelCount", 0)) & 0x14, 0x14u);
  EXPECT_EQ(table->AttrTableGetFlags(table->AttrTableFind("MaterialCount", 0)) & 0x14, 0x10u);
  EXPECT_EQ(table->AttrTableFind("LodInfo", 0), 0u);
  ROrbObjectClass* c = ROrbTriangles::StaticGetClass();
  EXPECT_STREQ(c->OrbObjClassGetTypeName(), "OrbTriangles");
  EXPECT_STREQ(c->OrbObjClassGetLabelText(), "Triangles");
  EXPECT_EQ(c->GetSuper(), ROrbTrianglesBase::StaticGetClass());
  uint32_t image = 0;
  void* module = nullptr;
  EXPECT_TRUE(c->OrbObjClassGetImage(image, module));
  EXPECT_EQ(image, 147u);
  EXPECT_EQ(c->OrbObjClassGetDataClass(), ROrbTrianglesData::StaticGetClass());
  // Version 3 is the layout the tests load as current; versions 1 and 2 are the ones that migrate.
  EXPECT_EQ(ROrbTrianglesData::StaticGetClass()->OrbObjDataClassGetVersion(), 3u);
  EXPECT_EQ(tris->OrbObjGetEditDialogClassCount(), 1u);
  EXPECT_STREQ(tris->OrbObjGetEditDialogName(0), "Triangles");
  EXPECT_EQ(tris->OrbObjGetEditDialogName(1), nullptr);
  EXPECT_EQ(tris->OrbObjGetEditDialogClass(1), nullptr);
}

TEST(TrianglesFileTest, LevelsSurviveASaveAndAReload) {
  orbtest::TempWorkspace ws;
  ROrbFile* file = ws.AddFile("t.orb");
  ROrbTriangles* tris = orbtest::NewObject<ROrbTriangles>(file, "Tris");
  tris->OrbObjInitAttributes();
  // The data goes through a real file save and reload. It must come back byte for byte, and
  // loading alone must not mark the object modified.
  FillTwoLevels(tris->OrbTrianglesGetData(false));
  ASSERT_TRUE(file->OrbFileSave());
  delete file;

  file = ws.LoadFile("t.orb");
  ASSERT_NE(file, nullptr);
  auto* loaded = ObjCast<ROrbTriangles>(file->TreeGetChild(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->TrisGetLevelCount(), 2u);
  EXPECT_EQ(SaveTriangles(loaded->OrbTrianglesGetData(false)), TwoLevelBlock());
  EXPECT_FALSE(loaded->OrbItemGetModified());
}

TEST(TrianglesFileTest, AnOldFileIsMigratedOnFirstUseAndSavedInTheNewLayout) {
  orbtest::TempWorkspace ws;
  ROrbFile* file = ws.AddFile("old.orb");
  ROrbTriPrims* prims = orbtest::NewObject<ROrbTriPrims>(file, "Prims");
  prims->OrbObjInitAttributes();
  prims->OrbTriPrimsGetData(false)->TriPrimsGetBatches().AddItem({0, 0, 1, 0});
  prims->OrbTriPrimsGetData(false)->TriPrimsGetCommands().AddItem({0, 3, 0, 3, 0});
  for (uint16_t i : {0, 1, 2}) prims->OrbTriPrimsGetData(false)->TriPrimsGetIndices().AddItem(i);
  ROrbTriLinks* links = orbtest::NewObject<ROrbTriLinks>(file, "Links");
  links->OrbObjInitAttributes();
  links->OrbTriLinksGetData(false)->TriLinksGetPoints().AddItem({1, 0, 0, 1});
  links->OrbTriLinksGetData(false)->TriLinksGetConnects().AddItem(5);
  ROrbTriangles* tris = orbtest::NewObject<ROrbTriangles>(file, "Tris");
  tris->OrbObjInitAttributes();
  ROrbTrianglesData* data = tris->OrbTrianglesGetData(false);
  // The return value of TrianglesAddLevels is used as the index of the new level.
  CTriLevel& level = data->TrianglesGetLevels()[data->TrianglesAddLevels(1)];
  level.LevelGetTriArray().AddItem({0, {0, 1, 2}});
  level.LevelGetTriArray().AddItem({1, {2, 1, 3}});
  // Read as a version 1 block, the 80-byte level header is a table of 20 materials
  // and the two triangles follow it, as in the oldest layout.
  IOrbAttrTable* table = tris->OrbObjGetAttributes();
  table->AttrTableSetIntNamed("TriCount", 0, 2);
  table->AttrTableSetIntNamed("MaterialCount", 0, 20);
  table->AttrTableSetIntNamed("VertexCount", 0, 4);
  table->AttrTableSetObjectNamed("TriPrims", 0, prims);
  table->AttrTableSetObjectNamed("TriLinks", 0, links);
  ASSERT_TRUE(file->OrbFileSave());
  delete file;

  std::vector<uint8_t> bytes = orbtest::ReadBytes(ws.PathOf("old.orb"));
  SOrbFileHeader header;
  ASSERT_TRUE(header.Decode(bytes.data()));
  ASSERT_EQ(header.objectCount, 3u);
  // The old file is made by saving the current layout with the old attributes set, then changing
  // the third object entry's data version in the raw bytes.
  uint8_t* entry = &bytes[header.objectOffset + 2 * ORB_OBJECT_ENTRY_SIZE];
  // The U16 at 8 in the entry must hold 3, the current data version, before it is set to 1.
  ASSERT_EQ(ORB_GetU16(entry + 8), 3);
  ORB_PutU16(entry + 8, 1);
  orbtest::WriteBytes(ws.PathOf("old.orb"), bytes);

  file = ws.LoadFile("old.orb");
  ASSERT_NE(file, nullptr);
  tris = ObjCast<ROrbTriangles>(file->TreeGetChild(2));
  ASSERT_NE(tris, nullptr);
  // Loading alone does not convert: the file is unmodified until the level count is asked for.
  // That call migrates the block and marks both the object and the file modified.
  EXPECT_FALSE(file->OrbItemGetModified());
  ASSERT_EQ(tris->TrisGetLevelCount(), 1u);
  IEntModelLevel* migrated = tris->TrisGetLevel(0);
  EXPECT_EQ(migrated->LevelGetVertexCount(), 4u);
  ASSERT_NE(migrated->LevelGetTris(), nullptr);
  EXPECT_EQ(migrated->LevelGetTris()->TrisGetTriangles()[1].vertex[2], 3);
  ASSERT_NE(migrated->LevelGetPrims(), nullptr);
  EXPECT_EQ(migrated->LevelGetPrims()->PrimsGetBatchCount(), 1u);
  ASSERT_NE(migrated->LevelGetLinks(), nullptr);
  EXPECT_EQ(migrated->LevelGetLinks()->LinksGetConnects()[0], 5);
  EXPECT_TRUE(tris->OrbItemGetModified());
  EXPECT_TRUE(file->OrbItemGetModified());
  EXPECT_STREQ(file->TreeGetChild(0)->OrbItemGetName(), "DELETE_ME_Prims");
  EXPECT_STREQ(file->TreeGetChild(1)->OrbItemGetName(), "DELETE_ME_Links");
  ASSERT_TRUE(file->OrbFileSave());
  delete file;

  // Saved in the current layout, with the old objects renamed and still present.
  file = ws.LoadFile("old.orb");
  ASSERT_NE(file, nullptr);
  tris = ObjCast<ROrbTriangles>(file->TreeGetChild(2));
  ASSERT_NE(tris, nullptr);
  // After the resave the data version is 3 and the reloaded object is unmodified, so the migration
  // does not run again.
  EXPECT_EQ(tris->OrbObjGetDataVersion(), 3u);
  ASSERT_EQ(tris->TrisGetLevelCount(), 1u);
  EXPECT_EQ(tris->TrisGetLevel(0)->LevelGetTris()->TrisGetTriangleCount(), 2u);
  EXPECT_EQ(tris->TrisGetLevel(0)->LevelGetPrims()->PrimsGetBatchCount(), 1u);
  EXPECT_FALSE(tris->OrbItemGetModified());
  EXPECT_EQ(tris->OrbObjGetAttributes()->AttrTableFind("TriCount", 0), 0u);
  EXPECT_STREQ(file->TreeGetChild(0)->OrbItemGetName(), "DELETE_ME_Prims");
}

}  // namespace

namespace {

// Bytes per record of a level's arrays, in the order of the block.
constexpr uint32_t kRecordSizes[8] = {8, 8, 12, 2, 12, 12, 8, 2};

// The element counts of a level's arrays, in the order of the block.
std::vector<uint32_t> ArrayCounts(CTriLevel& level) {
  // The order matches the counts at header offsets 4 and 24 to 48, and kRecordSizes.
  return {level.TrisGetTriangleCount(), level.PrimsGetBatchCount(), level.PrimsGetCommandCount(),
          level.PrimsGetIndexCount(),   level.LinksGetPointCount(), level.LinksGetEdgeCount(),
          level.LinksGetTriCount(),     level.LinksGetConnectCount()};
}

}  // namespace

// Damaged copies of a two-level block (each byte of level 0's header changed, the
// block cut every few bytes) and level counts no 16-bit index reaches: each is
// refused with a log line, or read with every level and every array its headers
// declare, and the block saved from what was read reads back the same.
TEST_F(TrianglesFixture, DamagedBlocksAreRefusedOrReadWhole) {
  orbtest::LogCapture log;
  const std::vector<uint8_t> block = TwoLevelBlock();
  // DamagedCopies changes each byte of the first 80, which is level 0's header, and cuts the block
  // every 5 bytes.
  std::vector<trv::testing::DamagedCopy> copies =
      trv::testing::DamagedCopies(block, 80, trv::testing::CutsEvery(block.size(), 5));
  // Each row writes one 32-bit value into level 0's header. Counts above 0x10000 must be refused.
  // 0x10000 itself, which 16-bit indices 0 to 65535 exactly name, must be read.
  struct Row {
    const char* what;
    size_t at;
    uint32_t value;
    bool refused;
  } rows[] = {
      {"point count 0xFFFFFFFF", 12, 0xFFFFFFFFu, true},
      {"normal count 0xFFFFFFFF", 16, 0xFFFFFFFFu, true},
      {"point count 0x20000000", 12, 0x20000000u, true},
      {"normal count 0x20000000", 16, 0x20000000u, true},
      {"vertex count 0xFFFFFFFF", 8, 0xFFFFFFFFu, true},
      {"vertex count 65537", 8, 0x10001u, true},
      {"point count 65536: every 16-bit index", 12, 0x10000u, false},
      {"vertex count 65536: every 16-bit index", 8, 0x10000u, false},
  };
  for (const Row& r : rows) {
    trv::testing::DamagedCopy copy;
    copy.what = r.what;
    copy.bytes = block;
    ORB_PutU32(copy.bytes.data() + r.at, r.value);
    copies.push_back(std::move(copy));
  }
  size_t loaded = 0;
  for (const trv::testing::DamagedCopy& copy : copies) {
    SCOPED_TRACE(copy.what);
    // Cleared so that lines.back() is the reason given for this copy alone.
    log.lines.clear();
    ROrbTrianglesData* d = Reader(2);
    trv::testing::ReadOutcome out;
    out.refused = !LoadBlock(d, copy.bytes, 3);
    out.reason = log.lines.empty() ? "" : log.lines.back();
    out.declared = 2;
    out.read = d->TrianglesGetLevels().GetCount();
    trv::testing::ExpectAccountsForEveryRecord(copy, out);
    for (const Row& r : rows)
      if (copy.what == r.what) {
        EXPECT_EQ(out.refused, r.refused);
        if (r.refused) EXPECT_NE(out.reason.find("more than 16-bit indices name"), std::string::npos) << out.reason;
      }
    if (out.refused) {
      EXPECT_TRUE(d->TrianglesGetLevels().IsEmpty());
      continue;
    }
    ++loaded;
    // Every array of every level holds what its header declares, and no count
    // goes past what a 16-bit index names.
    size_t at = 0;
    for (CTriLevel& level : d->TrianglesGetLevels()) {
      EXPECT_LE(level.LevelGetVertexCount(), 0x10000u);
      EXPECT_LE(level.LevelGetPointCount(), 0x10000u);
      EXPECT_LE(level.LevelGetNormalCount(), 0x10000u);
      std::vector<uint32_t> counts;
      for (size_t field : {4u, 24u, 28u, 32u, 36u, 40u, 44u, 48u})
        counts.push_back(at + field + 4 <= copy.bytes.size() ? ORB_GetU32(copy.bytes.data() + at + field) : 0);
      EXPECT_EQ(ArrayCounts(level), counts);
      at += 80;
      for (size_t k = 0; k < 8; ++k) at += size_t(counts[k]) * kRecordSizes[k];
    }
    // What was read is what a save writes.
    const std::vector<uint8_t> saved = SaveTriangles(d);
    ROrbTrianglesData* again = Reader(2);
    // The bytes saved from an accepted copy must load again as version 3, with both levels and the
    // same counts.
    ASSERT_TRUE(LoadBlock(again, saved, 3));
    ASSERT_EQ(again->TrianglesGetLevels().GetCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
      EXPECT_EQ(ArrayCounts(again->TrianglesGetLevels()[i]), ArrayCounts(d->TrianglesGetLevels()[i]));
  }
  // More than ten copies must be accepted, so the checks on what was read run on real loads and
  // not only on refusals.
  EXPECT_GT(loaded, 10u);
}

// A block refused for its counts costs the object its levels only: the log and the
// "Load Files" box name it, nothing is drawn from it, and the file is saved with
// the block as it was read.
TEST(TrianglesFileTest, ABlockWithCountsNoIndexReachesIsNamedAndKept) {
  orbtest::TempWorkspace ws;
  ROrbFile* file = ws.AddFile("t.orb");
  ROrbTriangles* tris = orbtest::NewObject<ROrbTriangles>(file, "Tris");
  tris->OrbObjInitAttributes();
  FillTwoLevels(tris->OrbTrianglesGetData(false));
  ASSERT_TRUE(file->OrbFileSave());
  delete file;
  std::vector<uint8_t> bytes = orbtest::ReadBytes(ws.PathOf("t.orb"));
  // The block is the first thing after the header; level 0's point count at 12. Its
  // digest is made to match, so that the block reads as stored, damage and all.
  ORB_PutU32(bytes.data() + ORB_HEADER_SIZE + 12, 0xFFFFFFFFu);
  // The first object entry is found from the file header, and its stored block length sizes the
  // copy. A fresh MD5 of the changed block is written into the entry, so the load reaches the data
  // reader instead of stopping at the digest.
  const uint8_t* entry = bytes.data() + ORB_GetU32(bytes.data() + 0x1C);
  const std::vector<uint8_t> block(bytes.begin() + ORB_HEADER_SIZE,
                                   bytes.begin() + ORB_HEADER_SIZE + ORB_GetU32(entry + 0x10));
  const std::vector<uint8_t> digest = orbtest::Md5(block);
  std::copy(digest.begin(), digest.end(), bytes.begin() + (entry - bytes.data()) + 0x30);
  orbtest::WriteBytes(ws.PathOf("t.orb"), bytes);

  // static because the box hook is a plain function pointer, and only a lambda without captures
  // converts to one.
  static std::vector<std::string> boxes;
  boxes.clear();
  ORB_OkBoxFunc previous = ORB_SetOkBox([](const char* title, const char* text) {
    boxes.push_back(std::string(title) + ": " + text);
  });
  orbtest::LogCapture log;
  file = ws.LoadFile("t.orb");
  ASSERT_NE(file, nullptr);
  auto* loaded = ObjCast<ROrbTriangles>(file->TreeGetChild(0));
  ASSERT_NE(loaded, nullptr);
  // A refused block leaves no levels, and asking again neither retries the load nor shows a second
  // box.
  EXPECT_EQ(loaded->TrisGetLevelCount(), 0u);
  EXPECT_EQ(loaded->TrisGetLevel(0), nullptr);
  EXPECT_EQ(loaded->TrisGetLevelCount(), 0u) << "asked again";
  ORB_SetOkBox(previous);
  EXPECT_TRUE(log.Contains("level 0 has a point count of 4294967295, more than 16-bit indices name (65536)"));
  ASSERT_EQ(boxes.size(), 1u) << "named once however often it is asked for";
  EXPECT_EQ(boxes[0],
            "Load Files: t.orb: the data of OrbTriangles'Tris' was refused (level 0 has a point count of 4294967295, "
            "more than 16-bit indices name (65536)); it is kept as it was read and saved back unchanged");
  // Marked modified so the save writes this object. The file must still come out byte for byte as
  // damaged, with the refused block written as it was read.
  loaded->OrbObjSetModified();
  ASSERT_TRUE(file->OrbFileSave());
  EXPECT_EQ(orbtest::ReadBytes(ws.PathOf("t.orb")), bytes);
}
