// The reorder a construction applies (keys, maps, and the skin, vertices and
// triangles renumbered consistently), the imprint of reduced levels, and the data
// block with its checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "LodFixture.h"
#include "LodTestSupport.h"
#include "ModelDataTestSupport.h"
#include "win32/TestDriver.h"

using namespace TRV;
using lodtest::CLodRig;
using mdtest::Block;
using win32::ScriptedUser;

namespace {

// Copies the array into a std::vector so that it can be sorted and compared with standard
// algorithms.
std::vector<uint32_t> Values(const TDatArray<uint32_t>& a) { return std::vector<uint32_t>(a.begin(), a.end()); }

// Sorting the map and comparing each slot with its index shows that every value from 0 to size-1
// appears exactly once. The count is asserted first because a shorter map would make sorted[i]
// read past its end. The ASSERT only leaves this helper, not the calling test.
void ExpectPermutation(const TDatArray<uint32_t>& map, uint32_t size) {
  ASSERT_EQ(map.GetCount(), size);
  std::vector<uint32_t> sorted = Values(map);
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t i = 0; i < size; ++i) EXPECT_EQ(sorted[i], i);
}

// Each test gets the fixture's fresh level-of-detail object, so records or maps from one test
// never reach another.
class LodReorderTest : public lodtest::LodDataFixture {};

// On the 2 x 2 grid (triangles 0-7, two per square, squares row by row): record 0
// removes the triangles of the upper-left square and triangle 7, record 1 the lower
// row's four, record 2 triangle 6 in favour of a new one over 6, 7, 8. Entries the
// last mesh uses come first, then those last used after record 1, then record 0.
TEST_F(LodReorderTest, KeysPutTheLongestUsedEntriesFirst) {
  CLodRig rig(lodtest::GridSpec(2));
  ASSERT_TRUE(data->InitModel(rig.model));
  const uint16_t corners[3] = {6, 7, 8};
  // On the grid the triangles are 0 (0,1,4), 1 (0,4,3), 2 (1,2,5), 3 (1,5,4), 4 (3,4,7), 5
  // (3,7,6), 6 (4,5,8) and 7 (4,8,7). The index FindAddTri returns is what record 2 lists as
  // added.
  uint32_t added = data->FindAddTri(corners, 0);
  TDatArray<SLodCollapse>& records = data->LodGetCollapses();
  records.AddDefault(3);
  for (uint32_t t : {4u, 5u, 7u}) records[0].removed.AddItem(t);
  for (uint32_t t : {0u, 1u, 2u, 3u}) records[1].removed.AddItem(t);
  records[2].removed.AddItem(6);
  records[2].added.AddItem(added);
  ASSERT_TRUE(data->ComputeReorder(8));

  struct Case {
    std::set<uint32_t> entries;
    uint32_t first, last;  // positions they take
  };
  // Traced: points 0-3 lose their last triangle in record 1 (point 3's last is triangle 1), and 4
  // and 5 stay in triangle 6 until record 2. Points 6 and 7 lose every grid triangle in record 0
  // but return, with 8, in the added triangle the last mesh keeps. The ranges leave the order
  // inside each group open.
  const Case cases[] = {{{6, 7, 8}, 0, 2}, {{4, 5}, 3, 4}, {{0, 1, 2, 3}, 5, 8}};
  // The grid gives vertex, point and normal i the same number, so all three maps must group the
  // entries alike.
  for (const TDatArray<uint32_t>* map : {&data->LodGetVertexMap(), &data->LodGetPointMap(), &data->LodGetNormalMap()}) {
    ExpectPermutation(*map, 9);
    for (const Case& c : cases)
      for (uint32_t e : c.entries) {
        EXPECT_GE((*map)[e], c.first) << "entry " << e;
        EXPECT_LE((*map)[e], c.last) << "entry " << e;
      }
  }

  // Without records every key is 0: the maps are still permutations.
  records.Clear();
  ASSERT_TRUE(data->ComputeReorder(8));
  ExpectPermutation(data->LodGetVertexMap(), 9);
  ExpectPermutation(data->LodGetNormalMap(), 9);
}

// What a triangle corner stands for, independent of the numbering.
struct SCorner {
  VVec3 position;
  VVec3 normal;
  // This holds the vertex's stage-0 coordinate index, not the coordinate itself, so equality also
  // requires each vertex to keep its coordinate index through the renumbering.
  uint16_t uv;
  // Compares by value, so corners taken before and after a renumbering match when they describe
  // the same surface.
  bool operator==(const SCorner& o) const { return position == o.position && normal == o.normal && uv == o.uv; }
};

// Resolves each corner of level 0 through its vertex to the skin point's position and the skin
// normal, in level 0's triangle order. Comparing two results with == therefore also checks that
// triangle and corner order survive.
std::vector<SCorner> Corners(CLodRig& rig) {
  std::vector<SCorner> out;
  ROrbBonePointsData* skin = rig.SkinData();
  const TDatArray<SEntModelVertex>& vertices = rig.VertexData()->VerticesGetVertices();
  for (const SEntModelTrisTri& tri : rig.Level(0).LevelGetTriArray())
    for (uint16_t v : tri.vertex)
      out.push_back({skin->BonePointsGetPoints()[vertices[v].point].position,
                     skin->BonePointsGetNormals()[vertices[v].normal].normal, rig.VertexData()->VerticesGetStageUVs()[v]});
  return out;
}

TEST_F(LodReorderTest, ConstructionRenumbersSkinVerticesAndLevelZeroAlike) {
  // Four by four squares give 25 points, vertices and normals and 32 triangles; with four bones,
  // point i follows bone i % 4.
  lodtest::SMeshSpec spec = lodtest::GridSpec(4, 0.3f, 4);
  CLodRig rig(spec);
  // Distinct normals, and tangents that follow points 3 and 20.
  ROrbBonePointsData* skin = rig.SkinData();
  // Normal n becomes (n, 0, 1), so a normal moved to the wrong vertex changes what Corners
  // returns.
  for (uint32_t n = 0; n < skin->BonePointsGetNormals().GetCount(); ++n)
    skin->BonePointsGetNormals()[n].normal = VVec3(float(n), 0, 1);
  for (uint32_t p : {3u, 20u}) {
    // The two tangents are appended at slots 0 and 1, which the checks after the construction read
    // back.
    SEntModelSkinTangent& t = skin->BonePointsGetTangents()[skin->BonePointsGetTangents().AddDefault(1)];
    t.tangent = VVec3(1, 0, 0);
    t.point = p;
  }
  skin->BonePointsBindHierarchy();
  skin->BonePointsBuildRuntimeWeights();
  std::vector<SCorner> before = Corners(rig);

  ASSERT_TRUE(data->Construct(rig.model));
  ExpectPermutation(data->LodGetVertexMap(), 25);
  ExpectPermutation(data->LodGetPointMap(), 25);
  ExpectPermutation(data->LodGetNormalMap(), 25);
  EXPECT_TRUE(Corners(rig) == before);  // same surface, new numbers
  const TDatArray<uint32_t>& pointMap = data->LodGetPointMap();
  // pointMap[old] gives the new number, so each tangent must now name the new number of the point
  // it followed.
  EXPECT_EQ(skin->BonePointsGetTangents()[0].point, pointMap[3]);
  EXPECT_EQ(skin->BonePointsGetTangents()[1].point, pointMap[20]);
  // GridSpec puts normal n on point n, so after renumbering, the normal at normalMap[n] must name
  // point pointMap[n]. For example, if pointMap[3] were 0, the normal that was 3 must now name
  // point 0.
  for (uint32_t n = 0; n < 25; ++n)
    EXPECT_EQ(skin->BonePointsGetNormals()[data->LodGetNormalMap()[n]].point, pointMap[n]) << "normal " << n;
  EXPECT_EQ(skin->BonePointsGetNodeMap().GetCount(), 4u);  // bound again
  EXPECT_TRUE(rig.vertices->OrbItemGetModified());
  EXPECT_TRUE(rig.skin->OrbItemGetModified());
}

TEST_F(LodReorderTest, ImprintedLevelsFromAConstruction) {
  // A 6 x 6 grid has 49 points and 72 triangles at level 0.
  CLodRig rig(lodtest::GridSpec(6, 0.25f));
  ASSERT_TRUE(data->Construct(rig.model));
  const uint32_t full = rig.Level(0).TrisGetTriangleCount();
  int64_t coarsest = full;
  for (const SLodCollapse& r : data->LodGetCollapses())
    coarsest += int64_t(r.added.GetCount()) - int64_t(r.removed.GetCount());
  // Adds level 1 as the level Imprint writes into; every case rewrites it.
  rig.triangles->OrbTrianglesGetData(false)->TrianglesAddLevels(1);

  struct Case {
    uint32_t wanted;
    uint32_t expected;
  };
  // A wanted count at or above full replays nothing, 0 replays every record, and full / 2 (36
  // here) stops part way. An expected value of 0 marks the case whose exact count depends on the
  // records.
  const Case cases[] = {{full, full}, {full + 10, full}, {0, uint32_t(coarsest)}, {full / 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    ASSERT_TRUE(data->Imprint(rig.triangles, rig.vertices, 1, c.wanted));
    ROrbTrianglesData::CTriLevel& level = rig.Level(1);
    uint32_t count = level.TrisGetTriangleCount();
    if (c.expected) {
      EXPECT_EQ(count, c.expected);
    } else {
      EXPECT_TRUE(count >= c.wanted && count < c.wanted + 8) << count;  // the next step would pass below
    }
    EXPECT_EQ(level.LevelGetIndex(), 1u);
    // Detail is the level's share of level 0's triangles: for example, 36 of 72 gives 0.5.
    EXPECT_FLOAT_EQ(level.LevelGetDetail(), float(count) / float(full));
    EXPECT_EQ(level.LevelGetLinks(), nullptr);
    EXPECT_NE(level.LevelGetPrims(), nullptr);
    // The level uses a prefix of the reordered vertices, and its counts say which.
    uint32_t vertexCount = level.LevelGetVertexCount();
    EXPECT_LE(vertexCount, rig.Level(0).LevelGetVertexCount());
    uint32_t highest = 0, highestPoint = 0;
    for (const SEntModelTrisTri& tri : level.LevelGetTriArray())
      for (uint16_t v : tri.vertex) {
        highest = std::max<uint32_t>(highest, v);
        highestPoint = std::max<uint32_t>(highestPoint, rig.VertexData()->VerticesGetVertices()[v].point);
      }
    // Counts of highest index + 1 only match if the kept entries form a prefix starting at 0.
    EXPECT_EQ(vertexCount, highest + 1);
    EXPECT_EQ(level.LevelGetPointCount(), highestPoint + 1);
  }
}

// A hand-made progressive mesh over four vertices: LOD triangles 0 (0,1,2), 1
// (0,2,3), 2 (1,2,3), 3 (0,1,3); record 0 swaps 0 for 2 (net 0), record 1 removes
// 1, record 2 swaps 2 for 3; identity maps.
Block HandBlock() {
  // The block carries no triangle, record or map counts. Its sizes come from the attributes
  // SetHandCounts writes, so those are set before it is loaded.
  Block b;
  const uint16_t tris[4][3] = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}, {0, 1, 3}};
  // Each LOD triangle takes four 16-bit values, its three vertices and a fourth field that is 0
  // here, so the triangles fill bytes 0-31.
  for (const auto& t : tris) b.U16(t[0]).U16(t[1]).U16(t[2]).U16(0);
  // A record is a 32-bit added count and its triangles, followed by a removed count and its
  // triangles: 16, 12 and 16 bytes for these three.
  b.U32(1).U32(2).U32(1).U32(0);  // added [2], removed [0]
  b.U32(0).U32(1).U32(1);         // added [], removed [1]
  b.U32(1).U32(3).U32(1).U32(2);  // added [3], removed [2]
  // Three identity maps of four 32-bit entries each, starting at byte 76.
  for (int map = 0; map < 3; ++map) b.U32(0).U32(1).U32(2).U32(3);
  return b;
}

// These counts must agree with HandBlock: 4 LOD triangles, 4 vertices, points and normals, and
// `records` records. The damaged-block test raises `records` to declare more records than the
// bytes hold.
void SetHandCounts(ROrbLodInfo* lod, int32_t records = 3) {
  IOrbAttrTable* a = lod->OrbObjGetAttributes();
  a->AttrTableSetIntNamed("LodTriCount", 0, 4);
  a->AttrTableSetIntNamed("LodCollapseCount", 0, records);
  a->AttrTableSetIntNamed("LodVertexCount", 0, 4);
  a->AttrTableSetIntNamed("LodPointCount", 0, 4);
  a->AttrTableSetIntNamed("LodNormalCount", 0, 4);
}

// Triangles with level 0 = LOD triangles 0 and 1 and an empty level 1, over
// `vertexCount` vertices.
struct SHandMesh {
  // Vertex v uses point v and normal v. Level 0 cycles through three triangles, so a level0Count
  // of 5 repeats the first two.
  explicit SHandMesh(uint32_t vertexCount, uint32_t level0Count = 2) {
    triangles = lodtest::NewPart<ROrbTriangles>("HandTriangles");
    vertices = lodtest::NewPart<ROrbVertices>("HandVertices");
    for (uint16_t v = 0; v < vertexCount; ++v)
      vertices->OrbVerticesGetData(false)->VerticesGetVertices().AddItem({v, v, 0, 0});
    ROrbTrianglesData* d = triangles->OrbTrianglesGetData(false);
    d->TrianglesAddLevels(2);
    const SEntModelTrisTri tris[] = {{0, {0, 1, 2}}, {0, {0, 2, 3}}, {0, {1, 2, 3}}};
    for (uint32_t t = 0; t < level0Count; ++t) d->TrianglesGetLevels()[0].LevelGetTriArray().AddItem(tris[t % 3]);
  }
  ~SHandMesh() {
    delete triangles;
    delete vertices;
  }
  ROrbTrianglesData::CTriLevel& Level(uint32_t i) { return triangles->OrbTrianglesGetData(false)->TrianglesGetLevels()[i]; }
  ROrbTriangles* triangles;
  ROrbVertices* vertices;
};

TEST_F(LodReorderTest, ImprintReplaysRecordsWhileTheyKeepTheWantedCount) {
  SetHandCounts(lod);
  ASSERT_TRUE(mdtest::LoadBlock(data, HandBlock().bytes));
  struct Case {
    uint32_t wanted;
    std::vector<uint32_t> firstCorners;  // vertex 0 of each triangle
    float detail;
  };
  // Trace with F = 2: record 0 swaps triangle 0 for 2, leaving {1, 2}, whose first corners are 0
  // and 1. Record 1 would leave one triangle, below 2, so the replay stops. For 1 or 0 all three
  // records run and leave triangle 3 alone, with detail 1 / 2.
  const Case cases[] = {
      {2, {0, 1}, 1.0f},  // W = F: the net-zero record runs, the removing one stops
      {1, {0}, 0.5f},     // every record: LOD triangle 3 (0, 1, 3)
      {0, {0}, 0.5f},
      {5, {0, 0}, 1.0f},  // more than F: no record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    SHandMesh mesh(4);
    ASSERT_TRUE(data->Imprint(mesh.triangles, mesh.vertices, 1, c.wanted));
    ROrbTrianglesData::CTriLevel& level = mesh.Level(1);
    ASSERT_EQ(level.TrisGetTriangleCount(), c.firstCorners.size());
    for (uint32_t t = 0; t < c.firstCorners.size(); ++t)
      EXPECT_EQ(level.LevelGetTriArray()[t].vertex[0], c.firstCorners[t]);
    EXPECT_FLOAT_EQ(level.LevelGetDetail(), c.detail);
    // Even the single triangle (0, 1, 3) reaches vertex 3, so the level counts 4 vertices and,
    // through the identity maps, 4 normals.
    EXPECT_EQ(level.LevelGetVertexCount(), 4u);
    EXPECT_EQ(level.LevelGetNormalCount(), 4u);
    EXPECT_TRUE(mesh.triangles->OrbItemGetModified());
  }
}

TEST_F(LodReorderTest, ImprintRefusals) {
  SetHandCounts(lod);
  ASSERT_TRUE(mdtest::LoadBlock(data, HandBlock().bytes));
  struct Case {
    const char* what;
    uint32_t vertices, level0, level, wanted;
    bool logged;
  };
  // The first three are refused without a log line, the last two with one naming Imprint. Level 0
  // has 5 triangles against 4 LOD triangles, and 3 vertices fall short of the 4 the block was
  // loaded with.
  const Case cases[] = {
      {"level 0", 4, 2, 0, 1, false},
      {"a level past the end", 4, 2, 2, 1, false},
      {"an empty level 0", 4, 0, 1, 1, false},
      {"level 0 holds more than the records know", 4, 5, 1, 1, true},
      {"vertices gone since the construction", 3, 2, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SHandMesh mesh(c.vertices, c.level0);
    LogCapture log;
    EXPECT_FALSE(data->Imprint(mesh.triangles, mesh.vertices, c.level, c.wanted));
    EXPECT_EQ(log.Text().find("ROrbLodInfo::Imprint") != std::string::npos, c.logged) << log.Text();
  }
  SHandMesh mesh(4);
  // Null triangles or null vertices are refused too.
  EXPECT_FALSE(data->Imprint(nullptr, mesh.vertices, 1, 1));
  EXPECT_FALSE(data->Imprint(mesh.triangles, nullptr, 1, 1));
}

TEST_F(LodReorderTest, ReorderRefusesObjectsOfAnotherSize) {
  CLodRig rig(lodtest::GridSpec(2));
  ASSERT_TRUE(data->InitModel(rig.model));
  // The reorder is computed for the 2 x 2 grid's 9 vertices, points and normals. Each case then
  // builds a fresh grid with one of those sizes changed.
  ASSERT_TRUE(data->ComputeReorder(8));
  std::vector<SEntModelVertex> before(rig.VertexData()->VerticesGetVertices().begin(),
                                      rig.VertexData()->VerticesGetVertices().end());
  struct Case {
    const char* what;
    const char* attr;  // of the vertices
    int32_t value;
    uint32_t levelVertices;
    uint32_t skinNormals;
  };
  const Case cases[] = {
      {"vertices' normal count", "NormalCount", 8, 9, 9},
      {"vertices' point count", "PointCount", 10, 9, 9},
      {"level 0's vertex count", nullptr, 0, 8, 9},
      {"skin's normal count", nullptr, 0, 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLodRig other(lodtest::GridSpec(2));
    if (c.attr) other.vertices->OrbObjGetAttributes()->AttrTableSetIntNamed(c.attr, 0, c.value);
    other.Level(0).LevelSetVertexCount(c.levelVertices);
    // With 9 this adds nothing; 10 adds one normal.
    other.SkinData()->BonePointsGetNormals().AddDefault(c.skinNormals - 9);
    bool vertices = data->ApplyReorderToVertices(other.vertices);
    bool triangles = data->ApplyReorderToTriangles(other.triangles, other.vertices, 0, true, true);
    bool skin = data->ApplyReorderToBonePoints(other.skin);
    // Each apply checks only the object it renumbers, so a mismatch in one still lets the other
    // two succeed.
    EXPECT_EQ(vertices, c.attr == nullptr);
    EXPECT_EQ(triangles, c.levelVertices == 9);
    EXPECT_EQ(skin, c.skinNormals == 9);
    if (!vertices) {
      // `before` comes from an identical grid, so a refused vertex apply must leave the other
      // grid's point numbers as built.
      for (uint32_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(other.VertexData()->VerticesGetVertices()[i].point, before[i].point);
    }
    if (!triangles) {
      EXPECT_EQ(other.Level(0).LevelGetPrims(), nullptr);
    }
  }
}

TEST_F(LodReorderTest, BlockRoundTripAndDamagedBlocks) {
  SetHandCounts(lod);
  const std::vector<uint8_t> good = HandBlock().bytes;
  ASSERT_TRUE(mdtest::LoadBlock(data, good));
  EXPECT_EQ(data->LodGetCollapses().GetCount(), 3u);
  // Saving the loaded data must reproduce the bytes exactly.
  EXPECT_EQ(mdtest::SaveBlock(data), good);

  struct Case {
    const char* what;
    size_t offset;  // byte to change; SIZE_MAX: cut the last 4 bytes
    uint8_t value;
    int32_t records;
  };
  const size_t recordStart = 32;
  // Records take 16 + 12 + 16 bytes after the 32 bytes of triangles, so the maps start at byte 76.
  const size_t mapStart = recordStart + 16 + 12 + 16;
  // Byte recordStart + 4 lies in record 0's first added triangle, byte 2 in LOD triangle 0's
  // second vertex, mapStart + 4 in the first map's second entry, and recordStart + 8 in record 0's
  // removed count. Byte 0 already holds 0, so the last case is damaged only by its record count
  // attribute.
  const Case cases[] = {
      {"cut short", SIZE_MAX, 0, 3},
      {"a record names triangle 4", recordStart + 4, 4, 3},
      {"a LOD triangle names vertex 4", 2, 4, 3},
      {"a map entry past its size", mapStart + 4, 9, 3},
      {"a removed count past the block", recordStart + 8, 0xFF, 3},
      {"a record count past the block", 0, 0, 1000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    if (c.offset == SIZE_MAX)
      bytes.resize(bytes.size() - 4);
    else
      bytes[c.offset] = c.value;
    SetHandCounts(lod, c.records);
    LogCapture log;
    EXPECT_FALSE(mdtest::LoadBlock(data, bytes));
    EXPECT_NE(log.Text().find("refused"), std::string::npos);
    // A refused load leaves no triangles or records behind, even those read before the damaged
    // part.
    EXPECT_TRUE(data->LodGetTriangles().IsEmpty());
    EXPECT_TRUE(data->LodGetCollapses().IsEmpty());
  }
  EXPECT_FALSE(mdtest::LoadBlock(data, good, 2));
}

}  // namespace
