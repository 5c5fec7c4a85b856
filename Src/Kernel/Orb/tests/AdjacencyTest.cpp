/*
 * Tests the triangle-adjacency build of a level against hand-worked layouts and against a plain
 * reference build, then the save and load of the obsolete adjacency object. The build turns a
 * level's triangles, over vertices that each name a point, into four arrays: per-point records,
 * half-edges made in opposite pairs, per-triangle edge triples, and one shared connects array that
 * holds every list. Each point record gives its half-edge list and then its triangle list, points
 * in order; after all points come each half-edge's triangle list. A record with an empty list
 * points at the array's current end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

using namespace TRV;
using namespace mdtest;

namespace {

using CTriLevel = ROrbTrianglesData::CTriLevel;
// The value a triangle's edge slot holds when its two corners lie on one point.
constexpr uint16_t NONE = ENT_LINKS_NONE;

// The expected point record: how many half-edges and triangles touch the point, and where each of
// those lists begins in the connects array.
struct SPoint {
  uint16_t edgeCount, triCount;
  uint32_t edgeList, triList;
};
// The expected half-edge record; its opposite is the other half of its pair, and its triangle list
// sits in the connects array.
struct SEdge {
  uint16_t start, end, opposite, triCount;
  uint32_t triList;
};
// The expected half-edge of each of a triangle's three sides, in corner order.
struct STri {
  uint16_t e0, e1, e2;
};

// Every test builds into its own fresh level, over the vertices owned by `vertices` and freed in
// TearDown.
struct AdjacencyFixture : ::testing::Test {
  void SetUp() override {
    vertices = NewModelObject<ROrbVertices>();
    data = vertices->OrbVerticesGetData(false);
  }
  void TearDown() override { delete vertices; }

  // One vertex per entry, with that point index.
  void Points(std::vector<uint16_t> points) {
    // Cleared first, so that a test may call Points again and rebuild over new vertices.
    data->VerticesGetVertices().Clear();
    for (uint16_t p : points) data->VerticesGetVertices().AddItem({p, 0, 0, 0});
  }
  // The level's triangles, over vertex indices.
  void Tris(std::vector<std::vector<uint16_t>> tris) {
    // Replaces the triangles, so that a later build in the same test sees only the new list.
    level.LevelGetTriArray().Clear();
    for (const auto& t : tris) level.LevelGetTriArray().AddItem({0, {t[0], t[1], t[2]}});
  }

  // Each count is asserted before its records are indexed, so that a short array stops the test
  // instead of being read past its end.
  void Expect(std::vector<SPoint> points, std::vector<SEdge> edges, std::vector<STri> tris,
              std::vector<uint16_t> connects) {
    ASSERT_EQ(level.LinksGetPointCount(), points.size());
    for (uint32_t i = 0; i < points.size(); ++i) {
      const SEntModelLinksPoint& r = level.LinksGetPoints()[i];
      EXPECT_EQ(r.edgeCount, points[i].edgeCount) << "point " << i;
      EXPECT_EQ(r.triCount, points[i].triCount) << "point " << i;
      EXPECT_EQ(r.edgeList, points[i].edgeList) << "point " << i;
      EXPECT_EQ(r.triList, points[i].triList) << "point " << i;
    }
    ASSERT_EQ(level.LinksGetEdgeCount(), edges.size());
    for (uint32_t i = 0; i < edges.size(); ++i) {
      const SEntModelLinksEdge& r = level.LinksGetEdges()[i];
      EXPECT_EQ(r.start, edges[i].start) << "edge " << i;
      EXPECT_EQ(r.end, edges[i].end) << "edge " << i;
      EXPECT_EQ(r.opposite, edges[i].opposite) << "edge " << i;
      EXPECT_EQ(r.triCount, edges[i].triCount) << "edge " << i;
      EXPECT_EQ(r.triList, edges[i].triList) << "edge " << i;
    }
    ASSERT_EQ(level.LinksGetTriCount(), tris.size());
    for (uint32_t i = 0; i < tris.size(); ++i) {
      const SEntModelLinksTri& r = level.LinksGetTris()[i];
      EXPECT_EQ(r.edges[0], tris[i].e0) << "triangle " << i;
      EXPECT_EQ(r.edges[1], tris[i].e1) << "triangle " << i;
      EXPECT_EQ(r.edges[2], tris[i].e2) << "triangle " << i;
      // The padding field must come out zero, since the random test compares whole records byte
      // for byte.
      EXPECT_EQ(r.reserved, 0) << "triangle " << i;
    }
    // The connects array is compared whole, which also checks the order of the lists within it.
    std::vector<uint16_t> got(level.LinksGetConnects(), level.LinksGetConnects() + level.LinksGetConnectCount());
    EXPECT_EQ(got, connects);
  }

  ROrbVertices* vertices = nullptr;
  ROrbVerticesData* data = nullptr;
  CTriLevel level;
};

TEST_F(AdjacencyFixture, OneTriangle) {
  Points({0, 1, 2});
  Tris({{0, 1, 2}});
  ASSERT_TRUE(level.LevelBuildTriLinks(data));
  // Worked layout: pairs (0,1),(1,2),(2,0) give half-edges 0 to 5. Point 0 lists 0,1,4,5 and
  // triangle 0 at entry 4, and point 2 ends at entry 14. The half-edge lists then start at 15:
  // edge 0 holds triangle 0 at 15, edge 1 is empty at 16, and the last is empty at 18, the array's
  // end.
  Expect({{4, 1, 0, 4}, {4, 1, 5, 9}, {4, 1, 10, 14}},
         {{0, 1, 1, 1, 15}, {1, 0, 0, 0, 16}, {1, 2, 3, 1, 16}, {2, 1, 2, 0, 17}, {2, 0, 5, 1, 17}, {0, 2, 4, 0, 18}},
         {{0, 2, 4}}, {0, 1, 4, 5, 0, /**/ 0, 1, 2, 3, 0, /**/ 2, 3, 4, 5, 0, /**/ 0, 0, 0});
  EXPECT_NE(level.LevelGetLinks(), nullptr);
}

// The second triangle runs along the shared edge the other way: it takes the pair's
// other half and no new pair is made for that edge.
TEST_F(AdjacencyFixture, TwoTrianglesShareAnEdge) {
  Points({0, 1, 2, 3});
  Tris({{0, 1, 2}, {2, 1, 3}});
  ASSERT_TRUE(level.LevelBuildTriLinks(data));
  // The second triangle's side 2 to 1 finds half-edge 3, made by the first triangle, so only pairs
  // (1,3) and (3,2) are new. Points 1 and 2 each list six half-edges and two triangles.
  Expect({{4, 1, 0, 4}, {6, 2, 5, 11}, {6, 2, 13, 19}, {4, 1, 21, 25}},
         {{0, 1, 1, 1, 26},
          {1, 0, 0, 0, 27},
          {1, 2, 3, 1, 27},
          {2, 1, 2, 1, 28},
          {2, 0, 5, 1, 29},
          {0, 2, 4, 0, 30},
          {1, 3, 7, 1, 30},
          {3, 1, 6, 0, 31},
          {3, 2, 9, 1, 31},
          {2, 3, 8, 0, 32}},
         {{0, 2, 4}, {3, 6, 8}},
         {0, 1, 4, 5, 0, /**/ 0, 1, 2, 3, 6, 7, 0, 1, /**/ 2, 3, 4, 5, 8, 9, 0, 1, /**/ 6, 7, 8, 9, 1,
          /* edge lists */ 0, 0, 1, 0, 1, 1});
}

// Vertices 3 and 4 repeat points 1 and 2: the triangles meet there all the same.
TEST_F(AdjacencyFixture, VerticesOfOnePointAreOneCorner) {
  Points({0, 1, 2, 1, 2, 3});
  Tris({{0, 1, 2}, {4, 3, 5}});
  ASSERT_TRUE(level.LevelBuildTriLinks(data));
  // Ten half-edges, as in the shared-edge test: the build looks edges up by point, not by vertex.
  ASSERT_EQ(level.LinksGetEdgeCount(), 10u);
  EXPECT_EQ(level.LinksGetTris()[1].edges[0], 3);
  EXPECT_EQ(level.LinksGetPoints()[1].triCount, 2);
  EXPECT_EQ(level.LinksGetPoints()[2].triCount, 2);
}

TEST_F(AdjacencyFixture, PointsNoTriangleUsesGetEmptyRecords) {
  Points({0, 1, 9});
  Tris({{0, 1, 2}});
  ASSERT_TRUE(level.LevelBuildTriLinks(data));
  // There is one point record for each number up to the highest point used, 9, whether or not any
  // triangle reaches it.
  ASSERT_EQ(level.LinksGetPointCount(), 10u);
  for (uint32_t p = 3; p <= 8; ++p) {
    EXPECT_EQ(level.LinksGetPoints()[p].edgeCount, 0) << p;
    EXPECT_EQ(level.LinksGetPoints()[p].triCount, 0) << p;
    EXPECT_EQ(level.LinksGetPoints()[p].edgeList, 10u) << p;  // where point 9's lists begin
  }
  // Point 9 takes part in two pairs, so four half-edges.
  EXPECT_EQ(level.LinksGetPoints()[9].edgeCount, 4);
}

// An edge whose two corners lie on one point has no half-edge: "none" in its field.
// Both remaining edges of (0, 0, 1) are missing when looked up, so two pairs are made
// and the later one is used.
TEST_F(AdjacencyFixture, EdgesOnOnePointAreNone) {
  Points({0, 1});
  Tris({{0, 0, 1}});
  ASSERT_TRUE(level.LevelBuildTriLinks(data));
  // Both lookups happen before any pair is made, so pairs 0,1 and 2,3 are both made. The map then
  // holds 3 for (0,1) and 2 for (1,0), so the triangle uses edges 3 and 2, while unused pairs 0
  // and 1 appear in no point list and keep empty triangle lists at entry 6.
  Expect({{2, 1, 0, 2}, {2, 1, 3, 5}}, {{0, 1, 1, 0, 6}, {1, 0, 0, 0, 6}, {1, 0, 3, 1, 6}, {0, 1, 2, 1, 7}},
         {{NONE, 3, 2}}, {3, 2, 0, 3, 2, 0, 0, 0});

  Points({0, 1});
  Tris({{1, 1, 1}});
  ASSERT_TRUE(level.LevelBuildTriLinks(data));
  // Every side is degenerate: no edges at all. Only point 1 lists the triangle, at entry 0, and
  // point 0 is an empty record.
  Expect({{0, 0, 0, 0}, {0, 1, 0, 0}}, {}, {{NONE, NONE, NONE}}, {0});
}

TEST_F(AdjacencyFixture, FailedBuildsKeepThePreviousAdjacency) {
  Points({0, 1, 2});
  Tris({{0, 1, 2}});
  ASSERT_TRUE(level.LevelBuildTriLinks(data));
  const uint32_t edges = level.LinksGetEdgeCount();

  // Captures the log, so that the reason for a failure can be checked.
  orbtest::LogCapture log;
  Tris({{0, 1, 7}});
  EXPECT_FALSE(level.LevelBuildTriLinks(data));
  EXPECT_TRUE(log.Contains("triangle 0 uses vertex 7 of 3"));
  // A null vertex object, no vertices at all, and no triangles each fail the build too.
  EXPECT_FALSE(level.LevelBuildTriLinks(nullptr));
  Points({});
  Tris({{0, 1, 2}});
  EXPECT_FALSE(level.LevelBuildTriLinks(data));
  Points({0, 1, 2});
  Tris({});
  EXPECT_FALSE(level.LevelBuildTriLinks(data));
  // After all four failures the arrays still hold the first build's six half-edges and three
  // points.
  EXPECT_EQ(level.LinksGetEdgeCount(), edges);
  EXPECT_EQ(level.LinksGetPointCount(), 3u);
}

TEST_F(AdjacencyFixture, MoreTrianglesThanSixteenBitsNumberFailTheBuild) {
  orbtest::LogCapture log;
  Points({0, 1, 2});
  std::vector<std::vector<uint16_t>> tris(65537, {0, 1, 2});
  Tris(tris);
  EXPECT_FALSE(level.LevelBuildTriLinks(data));
  // Nothing was built before in this level, so a failure leaves no adjacency to hand out.
  EXPECT_EQ(level.LevelGetLinks(), nullptr);
  EXPECT_TRUE(log.Contains("65537 triangles"));
  // 65,536 copies of one triangle: one pair per edge, every edge used by all of them
  // (triangle numbers up to 65,535 fit), but a count of 65,536 does not.
  level.LevelGetTriArray().Remove(0);
  // 65,536 triangles: each triangle number fits 16 bits, but each edge's triangle count would be
  // 65,536.
  EXPECT_FALSE(level.LevelBuildTriLinks(data));
  EXPECT_TRUE(log.Contains("more edges or triangles than a count holds"));
  level.LevelGetTriArray().Remove(0);
  ASSERT_TRUE(level.LevelBuildTriLinks(data));
  // At 65,535 copies the count just fits; each copy finds the pairs the first one made, so
  // triangle 65,534 still uses half-edge 4.
  EXPECT_EQ(level.LinksGetEdges()[0].triCount, 65535);
  EXPECT_EQ(level.LinksGetTris()[65534].edges[2], 4);
}

// The adjacency built the plain way, one growing list per point and per edge and
// an ordered map from (start, end) to the last half-edge made with those ends.
struct SRefLinks {
  std::vector<SEntModelLinksPoint> points;
  std::vector<SEntModelLinksEdge> edges;
  std::vector<SEntModelLinksTri> tris;
  std::vector<uint16_t> connects;
};

// Builds the expected arrays from a list of the point under each vertex and the triangles over
// vertex indices. Each vertex index must be below the size of vertexPoints.
SRefLinks ReferenceLinks(const std::vector<uint16_t>& vertexPoints, const std::vector<std::vector<uint16_t>>& tris) {
  // The point under each corner, three per triangle in order.
  std::vector<uint32_t> corner;
  uint32_t np = 0;
  for (const auto& t : tris)
    for (uint16_t v : t) {
      corner.push_back(vertexPoints[v]);
      // The point count is one past the highest point used.
      np = std::max<uint32_t>(np, vertexPoints[v] + 1u);
    }
  struct SHalf {
    uint32_t start, end, opposite;
    bool atStart = false, atEnd = false;
    std::vector<uint32_t> tris;
  };
  std::vector<SHalf> half;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> last;
  // Returns the half-edge last made with ends (a, b), or -1 when there is none.
  auto find = [&](uint32_t a, uint32_t b) {
    auto it = last.find({a, b});
    return it == last.end() ? -1 : int64_t(it->second);
  };
  for (uint32_t t = 0; t < tris.size(); ++t) {
    // All three sides are looked up before any pair is made, so two sides of one triangle that
    // need the same pair each make one, as in the (0, 0, 1) case.
    bool missing[3];
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t a = corner[t * 3 + i], b = corner[t * 3 + (i + 1) % 3];
      missing[i] = a != b && find(a, b) < 0;
    }
    for (uint32_t i = 0; i < 3; ++i) {
      if (!missing[i]) continue;
      uint32_t a = corner[t * 3 + i], b = corner[t * 3 + (i + 1) % 3], e = uint32_t(half.size());
      // Pairs start at even indices, so each half-edge's opposite is its index XOR 1.
      half.push_back({a, b, e + 1});
      half.push_back({b, a, e});
      // A later pair with the same ends replaces the earlier one in the map, so every later lookup
      // uses the newest.
      last[{a, b}] = e;
      last[{b, a}] = e + 1;
    }
  }
  std::vector<std::vector<uint32_t>> pointEdges(np), pointTris(np);
  // A triangle is listed once per list, however many of its corners or sides repeat.
  auto listTri = [](std::vector<uint32_t>& list, uint32_t t) {
    if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
  };
  // The atStart and atEnd flags keep each half-edge to one entry at its start point and one at its
  // end point, in order of first use.
  auto listEdge = [](std::vector<uint32_t>& list, uint32_t e, bool& listed) {
    if (!listed) list.push_back(e);
    listed = true;
  };
  SRefLinks r;
  for (uint32_t t = 0; t < tris.size(); ++t) {
    SEntModelLinksTri lt{{0, 0, 0}, 0};
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t a = corner[t * 3 + i], b = corner[t * 3 + (i + 1) % 3];
      int64_t found = a != b ? find(a, b) : -1;
      listTri(pointTris[a], t);
      if (found < 0) {
        lt.edges[i] = NONE;
        continue;
      }
      // Half-edge h runs from a to b, and its opposite o runs from b to a. Both are listed at both
      // points, and only h takes the triangle.
      uint32_t h = uint32_t(found), o = h ^ 1;
      listEdge(pointEdges[a], h, half[h].atStart);
      listEdge(pointEdges[b], h, half[h].atEnd);
      listEdge(pointEdges[a], o, half[o].atEnd);
      listEdge(pointEdges[b], o, half[o].atStart);
      listTri(half[h].tris, t);
      lt.edges[i] = uint16_t(h);
    }
    r.tris.push_back(lt);
  }
  // Counts are cut to 16 bits, as the record holds them; an empty list's position is the current
  // end of connects.
  auto append = [&](const std::vector<uint32_t>& list, uint16_t& count, uint32_t& at) {
    count = uint16_t(list.size());
    at = uint32_t(r.connects.size());
    for (uint32_t v : list) r.connects.push_back(uint16_t(v));
  };
  // All point lists come first, in point order, and then the half-edge triangle lists, as the
  // build lays them out.
  for (uint32_t p = 0; p < np; ++p) {
    SEntModelLinksPoint lp{};
    append(pointEdges[p], lp.edgeCount, lp.edgeList);
    append(pointTris[p], lp.triCount, lp.triList);
    r.points.push_back(lp);
  }
  for (const SHalf& h : half) {
    // Points, half-edges and triangles are set up zeroed here, so their reserved fields and
    // padding match the build's byte for byte.
    SEntModelLinksEdge le{uint16_t(h.start), uint16_t(h.end), uint16_t(h.opposite), 0, 0};
    append(h.tris, le.triCount, le.triList);
    r.edges.push_back(le);
  }
  return r;
}

// Random meshes of a few points, vertices sharing points, repeated, reversed and
// degenerate triangles among them, against the plain build.
TEST_F(AdjacencyFixture, RandomMeshesMatchThePlainBuild) {
  // A fixed seed makes every run draw the same meshes.
  std::mt19937 rng(57);
  struct SShape {
    uint32_t points, vertices, tris;
  };
  // Points, vertices and triangles per mesh, from a single triangle up to 900 triangles over 300
  // points.
  const SShape shapes[] = {{3, 3, 1}, {4, 6, 8}, {12, 20, 40}, {40, 60, 150}, {300, 400, 900}};
  for (const SShape& shape : shapes)
    for (uint32_t round = 0; round < 40; ++round) {
      std::vector<uint16_t> vertexPoints(shape.vertices);
      for (uint16_t& p : vertexPoints) p = uint16_t(rng() % shape.points);
      std::vector<std::vector<uint16_t>> tris(shape.tris);
      for (auto& t : tris) t = {uint16_t(rng() % shape.vertices), uint16_t(rng() % shape.vertices),
                               uint16_t(rng() % shape.vertices)};
      // Neighbouring triangles share an edge in either direction, as in a mesh.
      for (uint32_t i = 1; i < tris.size(); i += 2)
        if (rng() % 2) tris[i] = {tris[i - 1][1], tris[i - 1][0], uint16_t(rng() % shape.vertices)};
        else tris[i] = {tris[i - 1][0], tris[i - 1][1], uint16_t(rng() % shape.vertices)};
      Points(vertexPoints);
      Tris(tris);
      ASSERT_TRUE(level.LevelBuildTriLinks(data));
      SRefLinks want = ReferenceLinks(vertexPoints, tris);
      SCOPED_TRACE(::testing::Message() << shape.tris << " triangles, round " << round);
      ASSERT_EQ(level.LinksGetPointCount(), want.points.size());
      ASSERT_EQ(level.LinksGetEdgeCount(), want.edges.size());
      ASSERT_EQ(level.LinksGetTriCount(), want.tris.size());
      ASSERT_EQ(level.LinksGetConnectCount(), want.connects.size());
      const auto bytes = [](const void* p, size_t n) {
        return std::vector<uint8_t>(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
      };
      // Each point and each half-edge record is 12 bytes and each triangle record is 8, so padding
      // and reserved fields are compared too.
      EXPECT_EQ(bytes(level.LinksGetPoints(), want.points.size() * 12), bytes(want.points.data(), want.points.size() * 12));
      EXPECT_EQ(bytes(level.LinksGetEdges(), want.edges.size() * 12), bytes(want.edges.data(), want.edges.size() * 12));
      EXPECT_EQ(bytes(level.LinksGetTris(), want.tris.size() * 8), bytes(want.tris.data(), want.tris.size() * 8));
      EXPECT_EQ(std::vector<uint16_t>(level.LinksGetConnects(), level.LinksGetConnects() + want.connects.size()),
                want.connects);
    }
}

// --- The obsolete object ------------------------------------------------------

TEST(TriLinksTest, BlockMatchesTheGoldenBytesBothWays) {
  // The block layout: records packed in the order points, edges, triangles, connects,
  // little-endian, with none of them carrying its own count.
  Block golden;
  golden.U16(2).U16(1).U32(0).U32(2);         // point
  golden.U16(0).U16(1).U16(0).U16(1).U32(3);  // edge
  golden.U16(0).U16(0).U16(0xFFFF).U16(0);    // triangle
  golden.U16(0).U16(1).U16(0).U16(0);         // connects
  ROrbTriLinks* links = NewModelObject<ROrbTriLinks>();
  ROrbTriLinksData* data = links->OrbTriLinksGetData(false);
  data->TriLinksGetPoints().AddItem({2, 1, 0, 2});
  data->TriLinksGetEdges().AddItem({0, 1, 0, 1, 3});
  data->TriLinksGetTris().AddItem({{0, 0, ENT_LINKS_NONE}, 0});
  for (uint16_t c : {0, 1, 0, 0}) data->TriLinksGetConnects().AddItem(c);
  // The connect count attribute already reads 4 right after the adds, before any save.
  EXPECT_EQ(GetCount(links, "ConnectCount"), 4);
  EXPECT_EQ(SaveBlock(data), golden.bytes);

  ROrbTriLinks* copy = NewModelObject<ROrbTriLinks>();
  // The block holds no counts, so the loader reads as many records of each kind as the attributes
  // claim.
  for (const char* name : {"PointCount", "EdgeCount", "TriCount"}) SetCount(copy, name, 1);
  SetCount(copy, "ConnectCount", 4);
  ROrbTriLinksData* loaded = copy->OrbTriLinksGetData(false);
  ASSERT_TRUE(LoadBlock(loaded, golden.bytes));
  EXPECT_EQ(loaded->TriLinksGetEdges()[0].triList, 3u);
  EXPECT_EQ(SaveBlock(loaded), golden.bytes);

  orbtest::LogCapture log;
  // Version 2 is refused, and the failed load leaves the arrays empty.
  EXPECT_FALSE(LoadBlock(loaded, golden.bytes, 2));
  EXPECT_TRUE(loaded->TriLinksGetPoints().IsEmpty());
  // A triangle count far beyond the block's bytes fails the load, which also leaves the arrays
  // empty.
  SetCount(copy, "TriCount", 0x7FFFFFFF);
  EXPECT_FALSE(LoadBlock(loaded, golden.bytes));
  EXPECT_TRUE(loaded->TriLinksGetPoints().IsEmpty());
  EXPECT_TRUE(log.Contains("ROrbTriLinksData::OrbObjDataLoad"));

  ROrbObjectClass* c = ROrbTriLinks::StaticGetClass();
  EXPECT_STREQ(c->OrbObjClassGetTypeName(), "OrbTriLinks");
  EXPECT_STREQ(c->OrbObjClassGetLabelText(), "Triangle Adjacency Links - OBSOLETE / DELETE IF INDICATED");
  // The data's stored version is 1, the only one the loader takes.
  EXPECT_EQ(ROrbTriLinksData::StaticGetClass()->OrbObjDataClassGetVersion(), 1u);
  delete copy;
  delete links;
}

}  // namespace
