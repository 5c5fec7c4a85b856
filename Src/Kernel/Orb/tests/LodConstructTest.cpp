// Building a progressive mesh: vertex distances and groups, point costs on open
// borders, flat patches and degenerate triangles, the records a construction
// leaves, and the ways it refuses a model.
#include <gtest/gtest.h>

#include <string>

#include "Core/WinApp.h"
#include "Core/tests/LogCapture.h"
#include "LodFixture.h"
#include "LodTestSupport.h"
#include "Orb/OrbFile.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
using lodtest::CLodRig;
using lodtest::SMeshSpec;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

constexpr float kMax = ROrbLodInfoData::kNoCollapse;

class LodConstructTest : public lodtest::LodDataFixture {};

// A 2 x 2 grid (points 0-8, point 4 in the middle, coordinates = position / 2), a
// second vertex (9) of point 4 with other coordinates, a separate triangle in the
// same material (vertices 10-12) and one in material 1 (vertices 13-15).
SMeshSpec SeamSpec() {
  SMeshSpec spec = lodtest::GridSpec(2);
  spec.points.push_back(VVec3(5, 0, 0));
  spec.points.push_back(VVec3(6, 0, 0));
  spec.points.push_back(VVec3(5, 1, 0));
  spec.points.push_back(VVec3(8, 0, 0));
  spec.points.push_back(VVec3(9, 0, 0));
  spec.points.push_back(VVec3(8, 1, 0));
  spec.uvs.push_back({0.5f, 0.9f});  // 9: point 4's second coordinate
  spec.vertices.push_back({4, 4, 0, 0});
  spec.vertexUVs.push_back(9);
  spec.triangles.push_back({0, {9, 5, 8}});
  for (uint16_t i = 0; i < 6; ++i) {
    spec.uvs.push_back({0.0f, 0.0f});
    spec.vertices.push_back({uint16_t(9 + i), uint16_t(9 + i), 0, uint16_t(i < 3 ? 0 : 1)});
    spec.vertexUVs.push_back(uint16_t(10 + i));
  }
  spec.triangles.push_back({0, {10, 11, 12}});
  spec.triangles.push_back({1, {13, 14, 15}});
  return spec;
}

TEST_F(LodConstructTest, VerticesKeepTheirCoordinatesGroupsAndMaterials) {
  CLodRig rig(SeamSpec());
  ASSERT_TRUE(data->InitModel(rig.model));
  ASSERT_EQ(data->LodGetVertices().GetCount(), 16u);
  const TDatArray<uint32_t>& shared = data->LodGetPoints()[4].vertices;
  ASSERT_EQ(shared.GetCount(), 2u);
  EXPECT_EQ(shared[0], 4u);
  EXPECT_EQ(shared[1], 9u);
  EXPECT_FLOAT_EQ(data->LodGetVertices()[9].v, 0.9f);  // evaluated through the entity
  EXPECT_FLOAT_EQ(data->LodGetPoints()[7].position.y, 2.0f);
  const int32_t groups[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2};
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(data->LodGetVertices()[i].group, groups[i]) << "vertex " << i;

  struct Case {
    uint32_t a, b;
    float cost;
  };
  const Case cases[] = {
      {4, 9, 0.4f},           // one point, two coordinates: (0.5, 0.5) to (0.5, 0.9)
      {0, 1, 0.5f},           // neighbours in the grid
      {0, 10, 1000000.0f},    // another group
      {0, 13, 2000000.0f},    // another material
      {10, 13, 2000000.0f},   // material comes before group
  };
  for (const Case& c : cases)
    EXPECT_NEAR(data->ComputeVertexCollapseCost(c.a, c.b), c.cost, 1e-5f) << c.a << " onto " << c.b;
}

TEST_F(LodConstructTest, PointCostsOnBordersFlatPatchesAndDegenerateTriangles) {
  // Border points of the grid may not move; the middle point moves onto any
  // neighbour at no curvature cost.
  {
    CLodRig rig(lodtest::GridSpec(2));
    ASSERT_TRUE(data->InitModel(rig.model));
    for (uint32_t u : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u})
      for (uint32_t v : data->LodGetPoints()[u].adjacents)
        EXPECT_EQ(data->ComputePointCollapseCost(u, v), kMax) << u << " onto " << v;
    for (uint32_t v : data->LodGetPoints()[4].adjacents) EXPECT_EQ(data->ComputePointCollapseCost(4, v), 0.0f);
    // So the vertex cost is made of coordinate distances alone: 0.5 to point 1,
    // plus 0.5 for each of the four triangles at 4 that do not hold point 1.
    ASSERT_TRUE(data->ComputeVertexCollapse(4));
    EXPECT_EQ(data->LodGetVertices()[4].target, 1u);
    EXPECT_FLOAT_EQ(data->LodGetVertices()[4].cost, 2.5f);
    EXPECT_FALSE(data->ComputeVertexCollapse(0));
    EXPECT_EQ(data->LodGetVertices()[0].cost, kMax);
  }
  // Point 0 pulled almost onto point 1 makes triangle (0, 1, 4) degenerate: it no
  // longer lowers the curvature of triangle (1, 5, 4), the only other one on edge
  // 4-1, so the move of 4 onto 1 is not allowed; a lifted point 0 gives a real
  // curvature instead.
  struct Case {
    VVec3 point0;
    bool allowed;
  };
  const Case cases[] = {{VVec3(0.9999f, 0, 0), false}, {VVec3(0, 0, 0), true}, {VVec3(0, 0, 1), true}};
  for (const Case& c : cases) {
    SMeshSpec spec = lodtest::GridSpec(2);
    spec.points[0] = c.point0;
    CLodRig rig(spec);
    ASSERT_TRUE(data->InitModel(rig.model));
    float cost = data->ComputePointCollapseCost(4, 1);
    EXPECT_EQ(cost != kMax, c.allowed) << c.point0.x << "," << c.point0.z << ": " << cost;
  }
}

TEST_F(LodConstructTest, ConstructionRecordsEveryStep) {
  CLodRig rig(lodtest::GridSpec(4, 0.3f));
  std::vector<SEntModelTrisTri> level0(rig.Level(0).LevelGetTriArray().begin(), rig.Level(0).LevelGetTriArray().end());
  ASSERT_TRUE(data->Construct(rig.model));

  IOrbAttrTable* attrs = lod->OrbObjGetAttributes();
  const TDatArray<SLodCollapse>& records = data->LodGetCollapses();
  ASSERT_GT(records.GetCount(), 0u);
  uint32_t added = 0;
  for (const SLodCollapse& r : records) {
    added += r.added.GetCount();
    EXPECT_GT(r.removed.GetCount(), r.added.GetCount());  // every step takes triangles away
  }
  EXPECT_EQ(attrs->AttrTableGetIntNamed("LodCollapseCount", 0, -1), int32_t(records.GetCount()));
  EXPECT_EQ(attrs->AttrTableGetIntNamed("LodTriCount", 0, -1), int32_t(level0.size() + added));
  EXPECT_EQ(data->LodGetTriangles().GetCount(), level0.size() + added);
  EXPECT_EQ(attrs->AttrTableGetIntNamed("LodVertexCount", 0, -1), 25);
  EXPECT_EQ(attrs->AttrTableGetIntNamed("LodPointCount", 0, -1), 25);
  EXPECT_EQ(attrs->AttrTableGetIntNamed("LodNormalCount", 0, -1), 25);
  EXPECT_EQ(attrs->AttrTableGetObjectNamed("SourceModel", 0, nullptr), rig.model);
  EXPECT_TRUE(lod->OrbItemGetModified());
  // The LOD triangles begin with level 0's, in the numbering of the construction.
  for (uint32_t t = 0; t < level0.size(); ++t) {
    const SLodTri& tri = data->LodGetTriangles()[t];
    EXPECT_EQ(tri.material, level0[t].material);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(tri.vertex[c], level0[t].vertex[c]);
  }
  // The working mesh is gone; level 0 has its batches and adjacency again.
  EXPECT_TRUE(data->LodGetPoints().IsEmpty());
  EXPECT_TRUE(data->LodGetVertices().IsEmpty());
  EXPECT_NE(rig.Level(0).LevelGetPrims(), nullptr);
  EXPECT_NE(rig.Level(0).LevelGetLinks(), nullptr);
}

TEST_F(LodConstructTest, RefusedModelsAreLeftAlone) {
  struct Case {
    const char* what;
    const char* dropPart;   // model attribute cleared
    int32_t pointCount;     // vertices' "PointCount" (-1: as built)
    int32_t uvCount;        // vertices' "TexUVCount" of stage 0 (-1: as built)
    const char* logged;
    int32_t skinNormals = -1;  // normals kept in the skin (-1: as built)
  };
  const Case cases[] = {
      {"no skin", "BonePoints", -1, -1, nullptr},
      {"no triangles", "Triangles", -1, -1, nullptr},
      {"no vertices", "Vertices", -1, -1, nullptr},
      // The entity evaluates level 0's 9 points; the vertices claim more.
      {"too few points", nullptr, 12, -1, "evaluates 9 points"},
      // A vertex uses coordinate 8; the entity evaluates only 5.
      {"too few coordinates", nullptr, -1, 5, "5 texture coordinates"},
      // Renumbering the vertices without the skin would leave it on the old numbers.
      {"skin short of normals", nullptr, -1, -1, "does not match its 9 points and 9 normals", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ROrbFile* file = new ROrbFile();
    {
      CLodRig rig(lodtest::GridSpec(2), file);
      if (c.dropPart) rig.model->OrbObjGetAttributes()->AttrTableSetObjectNamed(c.dropPart, 0, nullptr);
      if (c.pointCount >= 0) rig.vertices->OrbObjGetAttributes()->AttrTableSetIntNamed("PointCount", 0, c.pointCount);
      if (c.uvCount >= 0) rig.vertices->OrbObjGetAttributes()->AttrTableSetIntNamed("TexUVCount", 0, c.uvCount);
      if (c.skinNormals >= 0) rig.skin->BonePointsGetData(false)->BonePointsGetNormals().SetCount(c.skinNormals);
      std::vector<SEntModelVertex> before(rig.VertexData()->VerticesGetVertices().begin(),
                                          rig.VertexData()->VerticesGetVertices().end());
      file->OrbFileClearModified();
      LogCapture log;
      EXPECT_FALSE(data->Construct(rig.model));
      if (c.logged) {
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
      }
      EXPECT_EQ(data->LodGetCollapses().GetCount(), 0u);
      EXPECT_EQ(rig.VertexData()->VerticesGetVertices()[1].point, before[1].point);
      EXPECT_EQ(rig.Level(0).LevelGetPrims(), nullptr);  // not rebuilt
      // The temporary blueprint is gone and the file is as modified as it was.
      EXPECT_EQ(file->OrbItemFindChildNamed(COrbRefString("TempBlueprint"), false), nullptr);
      EXPECT_FALSE(file->OrbItemGetModified());
    }
    delete file;
  }
}

TEST_F(LodConstructTest, ExtraLevelsGoOnlyWhenTheUserAgrees) {
  const int answers[] = {IDNO, IDYES};
  for (int answer : answers) {
    CLodRig rig(lodtest::GridSpec(3, 0.2f));
    rig.triangles->OrbTrianglesGetData(false)->TrianglesAddLevels(2);
    ScriptedUser::Queue(user::Answer(answer));
    EXPECT_EQ(data->Construct(rig.model), answer == IDYES);
    EXPECT_EQ(rig.triangles->TrisGetLevelCount(), answer == IDYES ? 1u : 3u);
    ASSERT_FALSE(ScriptedUser::History().empty());
    EXPECT_EQ(ScriptedUser::History().back().caption, "LOD Generation");
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
  }
}

}  // namespace
