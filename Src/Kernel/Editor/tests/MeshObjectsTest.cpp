// The standard object set made from an indexed mesh: the cube and the plane as the
// generators build them, names, attributes and references, the draw batches and
// adjacency of large planes, computed normals, and inconsistent input refused.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "Editor/MeshGenerators.h"
#include "Editor/MeshObjects.h"
#include "MeshTestSupport.h"

namespace {

using namespace TRV;
using meshtest::ScratchFile;
using meshtest::SObjectSet;

IOrbAttrTable* Attrs(ROrbObject* object) { return object->OrbObjGetAttributes(); }
// Reads a named integer attribute of the object, passing 0 and -1 as the two further arguments;
// the tests compare the result with the counts each generator should write.
int32_t Int(ROrbObject* object, const char* name) { return Attrs(object)->AttrTableGetIntNamed(name, 0, -1); }
// Looks the attribute up by name, expects a nonzero handle of object type, and returns the object
// it holds. The checks are EXPECTs, so the test goes on after a miss. A reference that is present
// but holds no object returns nullptr and still passes both checks.
RObject* Ref(ROrbObject* object, const char* name) {
  IOrbAttrTable* table = Attrs(object);
  const uint32_t handle = table->AttrTableFind(name, 0);
  EXPECT_NE(handle, 0u) << name;
  EXPECT_EQ(table->AttrTableGetType(handle), IOrbAttrTable::ATTR_OBJECT) << name;
  return table->AttrTableGetObject(handle, nullptr);
}

// Collects item names in the file's tree iteration order, so comparing with SetNames checks both
// the names and the order in which the objects were made.
std::vector<std::string> Names(ROrbFile* file) {
  std::vector<std::string> names;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) names.push_back(it->OrbItemGetName());
  return names;
}

// The names of one set, in the order the objects are made.
std::vector<std::string> SetNames(const std::string& base) {
  // This order is the one NewestSet relies on when it reads the last eight children, from count-8
  // (hierarchy) to count-1 (blueprint). With base "Box" the blueprint is named "Box"; with an
  // empty base it is named "".
  return {base + "Hierarchy", base + "Vertices", base + "Triangles", base + "BonePoints",
          base + "Materials", base + "TexUV",    base + "Model",     base};
}

TEST(MeshObjects, CubeMakesTheWholeSetWithItsAttributesAndReferences) {
  ScratchFile scratch;
  ASSERT_TRUE(MESH_CreateCube(scratch.file, "Box", 200.0f));
  EXPECT_EQ(Names(scratch.file), SetNames("Box"));
  // The set is read by position among the file's children, not by name.
  SObjectSet set = meshtest::NewestSet(scratch.file);
  ASSERT_TRUE(set.blueprint);
  // Each made item, and the file itself, must be left marked as modified.
  for (TDatTreeIter<ROrbTreeItem> it(scratch.file); it; ++it)
    EXPECT_TRUE(it->OrbItemGetModified()) << it->OrbItemGetName();
  EXPECT_TRUE(scratch.file->OrbItemGetModified());

  // Hierarchy: one root bone at the origin.
  ASSERT_EQ(set.hierarchy->HierGetNodeCount(), 1u);
  REntNode* root = set.hierarchy->HierGetNode(0);
  EXPECT_STREQ(root->NodeGetName(), "Root");
  EXPECT_EQ(root->NodeGetIndex(), 0u);
  EXPECT_EQ(root->TreeGetParent(), nullptr);
  // NodeGetCoords(false) is expected to give the identity frame: unit axes, zero origin and unit
  // scale.
  const VCoords3 coords = root->NodeGetCoords(false);
  EXPECT_EQ(coords.axes.x, VVec3(1, 0, 0));
  EXPECT_EQ(coords.axes.y, VVec3(0, 1, 0));
  EXPECT_EQ(coords.axes.z, VVec3(0, 0, 1));
  EXPECT_EQ(coords.origin, VVec3(0, 0, 0));
  EXPECT_EQ(coords.scale, VVec3(1, 1, 1));

  // Attributes, with the object references of the set.
  struct IntCase {
    ROrbObject* object;
    const char* name;
    int32_t value;
  };
  // The cube has 8 shared points and normals but 36 vertices and colours, one per triangle corner
  // (12 triangles times 3), and 4 texture corners shared by all six faces.
  for (const IntCase& c : {IntCase{set.vertices, "PointCount", 8}, IntCase{set.vertices, "NormalCount", 8},
                           IntCase{set.vertices, "ColorCount", 36}, IntCase{set.vertices, "TexUVCount", 4},
                           IntCase{set.vertices, "VertexCount", 36}, IntCase{set.vertices, "TextureStageCount", 1},
                           IntCase{set.triangles, "MaterialCount", 1}, IntCase{set.triangles, "TriCount", 12},
                           IntCase{set.triangles, "VertexCount", 36}, IntCase{set.triangles, "PointCount", 8},
                           IntCase{set.triangles, "NormalCount", 8}, IntCase{set.triangles, "LevelCount", 1}}) {
    EXPECT_EQ(Int(c.object, c.name), c.value) << c.object->OrbItemGetName() << " " << c.name;
  }
  EXPECT_EQ(Ref(set.bonePoints, "BoneHierarchy"), set.hierarchy);
  EXPECT_EQ(Ref(set.model, "Vertices"), set.vertices);
  EXPECT_EQ(Ref(set.model, "Triangles"), set.triangles);
  EXPECT_EQ(Ref(set.model, "BonePoints"), set.bonePoints);
  // PointFrames and ColorFrames exist as object attributes but hold no object. TexUVFrames points
  // at the set's texture-coordinate frames.
  EXPECT_EQ(Ref(set.model, "PointFrames"), nullptr);
  EXPECT_EQ(Ref(set.model, "ColorFrames"), nullptr);
  EXPECT_EQ(Ref(set.model, "TexUVFrames"), set.texUV);
  EXPECT_EQ(Ref(set.model, "Materials"), set.materials);
  // The material name is the base name followed by "Material", so it is "BoxMaterial" here.
  EXPECT_STREQ(Attrs(set.model)->AttrTableGetStringNamed("MaterialName", 0, "?"), "BoxMaterial");
  EXPECT_EQ(Ref(set.blueprint, "Model"), set.model);
  // The model follows its references.
  EXPECT_EQ(set.model->OrbModelGetVertices(), set.vertices);
  EXPECT_EQ(set.model->ModelGetLevelCount(), 1u);

  // 36 vertices over 8 corners: vertex 3t + k is corner k of triangle t.
  const uint16_t corners[12][3] = {{0, 1, 2}, {0, 2, 3}, {5, 4, 7}, {5, 7, 6}, {4, 5, 1}, {4, 1, 0},
                                   {3, 2, 6}, {3, 6, 7}, {4, 0, 3}, {4, 3, 7}, {1, 5, 6}, {1, 6, 2}};
  ROrbVerticesData* vertices = set.VertexData();
  ASSERT_EQ(vertices->VerticesGetVertices().GetCount(), 36u);
  ASSERT_EQ(vertices->VerticesGetStageUVs().GetCount(), 36u);
  ROrbTrianglesData::CTriLevel* level = set.Level();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->LevelGetIndex(), 0u);
  EXPECT_EQ(level->LevelGetDetail(), 1.0f);
  EXPECT_EQ(level->LevelGetVertexCount(), 36u);
  EXPECT_EQ(level->LevelGetPointCount(), 8u);
  EXPECT_EQ(level->LevelGetNormalCount(), 8u);
  ASSERT_EQ(level->TrisGetTriangleCount(), 12u);
  EXPECT_EQ(level->PrimsGetBatchCount(), 1u);
  EXPECT_NE(level->LevelGetLinks(), nullptr);
  // Vertices are never shared: triangle t owns vertices 3t to 3t+2.
  for (uint16_t t = 0; t < 12; ++t) {
    const SEntModelTrisTri& tri = level->TrisGetTriangles()[t];
    EXPECT_EQ(tri.material, 0);
    for (uint16_t k = 0; k < 3; ++k) {
      // Worked case: t = 4, k = 2 gives v = 14, whose point and normal are both corner 1.
      const uint16_t v = uint16_t(3 * t + k);
      EXPECT_EQ(tri.vertex[k], v);
      const SEntModelVertex& record = vertices->VerticesGetVertices()[v];
      EXPECT_EQ(record.point, corners[t][k]) << "vertex " << v;
      EXPECT_EQ(record.normal, corners[t][k]);
      // Each vertex has its own colour entry, which is why ColorCount is 36 rather than 8.
      EXPECT_EQ(record.color, v);
      EXPECT_EQ(record.material, 0);
      // Each face spans the whole texture: its even triangle takes corners 0, 1, 2 of
      // it, its odd one 0, 2, 3.
      const uint16_t uv[2][3] = {{0, 1, 2}, {0, 2, 3}};
      // Worked case: t = 5 is odd and k = 1, so vertex 16 takes UV entry 2, which is (1, 1) in the
      // corner table below.
      EXPECT_EQ(vertices->VerticesGetStageUVs()[v], uv[t & 1][k]) << "vertex " << v;
    }
  }

  // Bone points: every corner on the root bone, its normal pointing to the centre.
  ROrbBonePointsData* skin = set.Skin();
  ASSERT_EQ(skin->BonePointsGetBoneNames().GetCount(), 1u);
  EXPECT_STREQ(*skin->BonePointsGetBoneNames()[0], "Root");
  ASSERT_EQ(skin->BonePointsGetPoints().GetCount(), 8u);
  ASSERT_EQ(skin->BonePointsGetNormals().GetCount(), 8u);
  // A size of 200 puts the corners at plus or minus 100. Entry i is corner i of the table above,
  // so it is indexed by the corner numbers.
  const VVec3 expected[8] = {{-100, 100, 100},  {100, 100, 100},  {100, -100, 100},  {-100, -100, 100},
                             {-100, 100, -100}, {100, 100, -100}, {100, -100, -100}, {-100, -100, -100}};
  for (uint32_t i = 0; i < 8; ++i) {
    const SEntModelSkinPoint& point = skin->BonePointsGetPoints()[i];
    EXPECT_EQ(point.position, expected[i]) << i;
    ASSERT_EQ(point.weights.GetCount(), 1u);
    EXPECT_EQ(point.weights[0].bone, 0);
    EXPECT_EQ(point.weights[0].weight, 1.0f);
    ASSERT_EQ(point.boneLocals.GetCount(), 1u);
    // The root bone has the identity frame, so each bone-local position equals the model position.
    EXPECT_EQ(point.boneLocals[0], expected[i]);
    const SEntModelSkinNormal& normal = skin->BonePointsGetNormals()[i];
    // A corner lies 100·√3 from the centre. Scaling it by -1/(√3·100) gives the unit vector back
    // to the centre; for example, (-100, 100, 100) becomes (1, -1, -1)/√3.
    const VVec3 inward = expected[i] * (-1.0f / std::sqrt(3.0f) / 100.0f);
    EXPECT_LT(meshtest::Distance(normal.normal, inward), 1e-6f) << i;
    EXPECT_EQ(normal.point, i);
    ASSERT_EQ(normal.boneLocals.GetCount(), 1u);
    // Under the identity root frame, the bone-local normal equals the normal itself.
    EXPECT_EQ(normal.boneLocals[0], normal.normal);
  }

  // One material with the default texture; the rest as a new material has it.
  ROrbMaterialsData* materials = set.materials->OrbMaterialsGetData(true);
  ASSERT_EQ(materials->MaterialsDataGetMaterials().GetCount(), 1u);
  ROrbMaterialsMat* material = materials->MaterialsDataGetMaterial(0);
  EXPECT_STREQ(material->MaterialGetName(), "BoxMaterial");
  EXPECT_EQ(material->MaterialGetIndex(), 0u);
  // A default-constructed material serves as the reference, so the test follows the defaults
  // rather than fixed values.
  ROrbMaterialsMat fresh;
  ROrbMaterialsMat::CLevel& made = material->MaterialGetLevel0();
  ROrbMaterialsMat::CLevel& plain = fresh.MaterialGetLevel0();
  EXPECT_STREQ(made.stages[0].StageGetTextureName(), "default");
  EXPECT_EQ(made.stages[0].flags, plain.stages[0].flags);
  EXPECT_EQ(made.flags, plain.flags);
  EXPECT_EQ(made.srcBlend, plain.srcBlend);
  EXPECT_EQ(made.dstBlend, plain.dstBlend);
  for (uint32_t c = 0; c < ROrbMaterialsMat::kColorCount; ++c) EXPECT_EQ(made.colors[c], plain.colors[c]);
  // Only stage 0 is given a texture; every later stage keeps an empty texture name.
  for (uint32_t s = 1; s < ROrbMaterialsMat::kStageCount; ++s) EXPECT_STREQ(made.stages[s].StageGetTextureName(), "");
  EXPECT_EQ(material->MaterialGetLevels().GetCount(), fresh.MaterialGetLevels().GetCount());

  // One frame of the four texture corners.
  ASSERT_EQ(set.texUV->OrbTexUVFramesGetData(true)->TexUVFramesGetFrames().GetCount(), 1u);
  const TDatArray<SOrbTexUV>& uvs = set.UVs();
  ASSERT_EQ(uvs.GetCount(), 4u);
  // The four corners run counter-clockwise from (0, 0), matching the indices 0 to 3 used by the
  // cube's faces.
  const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(uvs[i].u, corner[i][0]);
    EXPECT_EQ(uvs[i].v, corner[i][1]);
  }
}

TEST(MeshObjects, PlanesOfOneToTheMostSegments) {
  struct Case {
    uint32_t segments, wraps;
    float size;
  };
  // The cases cover 1 segment, odd and even counts, and 128 segments, with wraps from 1 to 5 and
  // several sizes.
  for (const Case& c : {Case{1, 1, 200.0f}, Case{3, 2, 60.0f}, Case{8, 1, 200.0f}, Case{128, 5, 1000.0f}}) {
    SCOPED_TRACE(c.segments);
    ScratchFile scratch;
    ASSERT_TRUE(MESH_CreatePlane(scratch.file, "Floor", c.size, c.segments, c.wraps));
    SObjectSet set = meshtest::NewestSet(scratch.file);
    ASSERT_TRUE(set.blueprint);
    // n segments give n+1 points along each side. For example, n = 3 gives 16 points and 2·9 = 18
    // triangles.
    const uint32_t n = c.segments, side = n + 1, count = side * side;
    ROrbBonePointsData* skin = set.Skin();
    ASSERT_EQ(skin->BonePointsGetPoints().GetCount(), count);
    ASSERT_EQ(set.UVs().GetCount(), count);
    ASSERT_EQ(set.VertexData()->VerticesGetVertices().GetCount(), count);
    ROrbTrianglesData::CTriLevel* level = set.Level();
    ASSERT_EQ(level->TrisGetTriangleCount(), 2 * n * n);
    EXPECT_EQ(Int(set.triangles, "TriCount"), int32_t(2 * n * n));
    EXPECT_EQ(Int(set.vertices, "TexUVCount"), int32_t(count));

    // cell is the spacing between grid lines. half centres the plane on the origin. w is the
    // number of times the texture repeats across the plane.
    const float cell = c.size / float(n), half = c.size / 2.0f, w = float(c.wraps);
    for (uint32_t i = 0; i <= n; ++i)
      for (uint32_t k = 0; k <= n; ++k) {
        // Points are stored row by row: e is row i, column k.
        const uint32_t e = i * side + k;
        const VVec3 p = skin->BonePointsGetPoints()[e].position;
        // Rows run from +z to -z and columns from -x to +x. Worked case with size 60 and n = 3:
        // cell = 20 and half = 30, so i = 1, k = 2 gives (10, 0, 10).
        ASSERT_EQ(p, VVec3(float(k) * cell - half, 0.0f, half - float(i) * cell)) << e;
        // The normal points from the point to (0, -half, 0).
        const VVec3 toward = VVec3(0.0f, -half, 0.0f) - p;
        ASSERT_LT(meshtest::Distance(skin->BonePointsGetNormals()[e].normal, toward / toward.Length()), 1e-6f) << e;
        // u rises with the column and v falls with the row, so row 0 has v = w. With n = 3 and w =
        // 2, i = 1, k = 2 gives u = v = 4/3.
        ASSERT_NEAR(set.UVs()[e].u, float(k) * w / float(n), 1e-6f);
        ASSERT_NEAR(set.UVs()[e].v, w - float(i) * w / float(n), 1e-6f);
        const SEntModelVertex& vertex = set.VertexData()->VerticesGetVertices()[e];
        // The plane has one vertex per point, and vertex e uses both point e and UV e.
        ASSERT_EQ(vertex.point, e);
        ASSERT_EQ(set.VertexData()->VerticesGetStageUVs()[e], e);
      }
    for (uint32_t f = 0, t = 0; f < n; ++f)
      for (uint32_t j = 0; j < n; ++j, t += 2) {
        // a is the cell's corner in row f and b the corner below it in row f+1. Worked case with n
        // = 3: f = 1, j = 0 gives a = 4 and b = 8, so triangles 6 and 7 are (4, 8, 5) and (8, 9,
        // 5).
        const uint16_t a = uint16_t(f * side + j), b = uint16_t((f + 1) * side + j);
        const SEntModelTrisTri* tris = level->TrisGetTriangles();
        ASSERT_EQ(tris[t].vertex[0], a);
        ASSERT_EQ(tris[t].vertex[1], b);
        ASSERT_EQ(tris[t].vertex[2], a + 1);
        ASSERT_EQ(tris[t + 1].vertex[0], b);
        ASSERT_EQ(tris[t + 1].vertex[1], b + 1);
        ASSERT_EQ(tris[t + 1].vertex[2], a + 1);
      }
  }
}

// A plane of 105 segments and more has more indices than one 16-bit draw holds and
// more edges than the adjacency numbers: the draws are split, the adjacency is left
// out, and no index wraps.
TEST(MeshObjects, LargePlanesSplitTheirDrawsAndNeverWrap) {
  struct Case {
    uint32_t segments;
    uint32_t draws;
    bool linked;
  };
  // At 104 segments there are 3·2·104² = 64896 indices, which fit one draw. At 105 there are
  // 66150, which need two. The grid has 3n²+2n distinct edges: 32656 at 104 and 33285 at 105.
  for (const Case& c : {Case{104, 1, true}, Case{105, 2, false}, Case{128, 2, false}}) {
    SCOPED_TRACE(c.segments);
    ScratchFile scratch;
    // Captures the log for the rest of this case, so the adjacency message can be looked for.
    LogCapture log;
    ASSERT_TRUE(MESH_CreatePlane(scratch.file, "Big", 200.0f, c.segments, 1));
    ROrbTrianglesData::CTriLevel* level = meshtest::NewestSet(scratch.file).Level();
    ASSERT_NE(level, nullptr);
    const uint32_t triangles = 2 * c.segments * c.segments;
    // Splitting happens inside the single batch, as several draw commands, not as more batches.
    ASSERT_EQ(level->PrimsGetBatchCount(), 1u);
    const SEntModelPrimsBatch& batch = level->PrimsGetBatches()[0];
    EXPECT_EQ(batch.commandCount, c.draws);
    ASSERT_EQ(level->PrimsGetIndexCount(), 3 * triangles);
    uint32_t drawn = 0;
    for (uint32_t d = 0; d < batch.commandCount; ++d) {
      // A batch's commands are contiguous, starting at firstCommand.
      const SEntModelPrimsCommand& command = level->PrimsGetCommands()[batch.firstCommand + d];
      EXPECT_EQ(command.kind, ENT_PRIMS_TRIANGLE_LIST);
      // Draws follow one another without gaps: each starts where the previous one ended.
      EXPECT_EQ(command.firstIndex, drawn);
      EXPECT_EQ(command.indexCount % 3, 0);
      for (uint32_t i = command.firstIndex; i < command.firstIndex + command.indexCount; ++i) {
        const uint16_t index = level->PrimsGetIndices()[i];
        // Every index in a draw must lie in [lowestVertex, lowestVertex + vertexSpan). This
        // catches an index that wrapped past 16 bits.
        ASSERT_GE(index, command.lowestVertex);
        ASSERT_LT(uint32_t(index), uint32_t(command.lowestVertex) + command.vertexSpan);
      }
      drawn += command.indexCount;
    }
    EXPECT_EQ(drawn, 3 * triangles) << "every triangle is drawn once";
    // The draws hold the triangles' own corners in order.
    for (uint32_t i = 0; i < 3 * triangles; ++i)
      ASSERT_EQ(level->PrimsGetIndices()[i], level->TrisGetTriangles()[i / 3].vertex[i % 3]);
    EXPECT_EQ(level->LevelGetLinks() != nullptr, c.linked);
    if (!c.linked) {
      EXPECT_EQ(level->LinksGetEdgeCount(), 0u);
      // When the adjacency is left out, the edge count is 0 and the reason is written to the log.
      EXPECT_NE(log.Text().find("edges are more than adjacency can number"), std::string::npos) << log.Text();
    }
  }
}

TEST(MeshObjects, NamesFollowTheBaseNameAndRunsAddSets) {
  ScratchFile scratch;
  // With an empty base name, the names are the bare suffixes and the blueprint's name is "".
  ASSERT_TRUE(MESH_CreateCube(scratch.file, "", 10.0f));
  EXPECT_EQ(Names(scratch.file), SetNames(""));
  SObjectSet first = meshtest::NewestSet(scratch.file);
  ASSERT_TRUE(first.materials);
  // The material name is still the base name plus "Material", which here is just "Material".
  EXPECT_STREQ(first.materials->OrbMaterialsGetData(true)->MaterialsDataGetMaterial(0)->MaterialGetName(), "Material");
  EXPECT_STREQ(Attrs(first.model)->AttrTableGetStringNamed("MaterialName", 0, "?"), "Material");

  // A second run with the same base name adds a full set beside the first.
  ASSERT_TRUE(MESH_CreatePlane(scratch.file, "", 10.0f, 2, 1));
  std::vector<std::string> both = SetNames("");
  const std::vector<std::string> once = SetNames("");
  both.insert(both.end(), once.begin(), once.end());
  EXPECT_EQ(Names(scratch.file), both);
  SObjectSet second = meshtest::NewestSet(scratch.file);
  EXPECT_EQ(Ref(second.blueprint, "Model"), second.model);
  EXPECT_EQ(Ref(first.blueprint, "Model"), first.model) << "the first set is left as it was";
  EXPECT_EQ(first.Skin()->BonePointsGetPoints().GetCount(), 8u);
  // A plane of 2 segments has 3·3 = 9 points, against the cube's 8.
  EXPECT_EQ(second.Skin()->BonePointsGetPoints().GetCount(), 9u);
}

TEST(MeshObjects, NegativeDimensionsMirror) {
  ScratchFile scratch;
  ASSERT_TRUE(MESH_CreateCube(scratch.file, "A", 50.0f));
  SObjectSet positive = meshtest::NewestSet(scratch.file);
  ASSERT_TRUE(MESH_CreateCube(scratch.file, "B", -50.0f));
  SObjectSet negative = meshtest::NewestSet(scratch.file);
  ASSERT_TRUE(MESH_CreatePlane(scratch.file, "C", 50.0f, 4, 1));
  SObjectSet plane = meshtest::NewestSet(scratch.file);
  ASSERT_TRUE(MESH_CreatePlane(scratch.file, "D", -50.0f, 4, 1));
  SObjectSet mirrored = meshtest::NewestSet(scratch.file);
  // Each pair was made with the same arguments except the sign of the size, and the points are
  // compared index by index.
  for (auto [a, b] : {std::pair{positive, negative}, std::pair{plane, mirrored}}) {
    const uint32_t count = a.Skin()->BonePointsGetPoints().GetCount();
    ASSERT_EQ(b.Skin()->BonePointsGetPoints().GetCount(), count);
    for (uint32_t i = 0; i < count; ++i) {
      const VVec3 p = a.Skin()->BonePointsGetPoints()[i].position;
      EXPECT_EQ(b.Skin()->BonePointsGetPoints()[i].position, -p) << i;
      // Mirrored through the centre, the normals still point inwards.
      EXPECT_LT(
          meshtest::Distance(b.Skin()->BonePointsGetNormals()[i].normal, -a.Skin()->BonePointsGetNormals()[i].normal),
          1e-6f);
    }
  }
  // The | product of the first corner's normal and position must be above -1e30 and below 0. NaN
  // fails both bounds, and minus infinity fails the first.
  EXPECT_GT(negative.Skin()->BonePointsGetNormals()[0].normal | negative.Skin()->BonePointsGetPoints()[0].position,
            -1e30f);
  EXPECT_LT(negative.Skin()->BonePointsGetNormals()[0].normal | negative.Skin()->BonePointsGetPoints()[0].position,
            0.0f);
}

TEST(MeshObjects, GeneratorsRefuseSizesAndCountsTheyCannotBuild) {
  struct Case {
    const char* name;
    bool cube;
    float size;
    uint32_t segments, wraps;
  };
  // Zero, infinite and NaN sizes are refused. So are segment counts of 0 and 129, and wrap counts
  // of 0, 129 and 0xFFFFFFFF.
  const Case cases[] = {
      {"cube of 0", true, 0.0f, 0, 0},
      {"cube of infinity", true, INFINITY, 0, 0},
      {"cube not a number", true, NAN, 0, 0},
      {"plane of 0", false, 0.0f, 8, 1},
      {"plane not a number", false, NAN, 8, 1},
      {"plane of -infinity", false, -INFINITY, 8, 1},
      {"no segments", false, 200.0f, 0, 1},
      {"129 segments", false, 200.0f, 129, 1},
      {"no wraps", false, 200.0f, 8, 0},
      {"129 wraps", false, 200.0f, 8, 129},
      {"wraps of -1", false, 200.0f, 8, 0xFFFFFFFFu},
  };
  // One file serves all the cases, so a refusal that left even one object behind would show in
  // every later case.
  ScratchFile scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.cube ? MESH_CreateCube(scratch.file, "X", c.size)
                        : MESH_CreatePlane(scratch.file, "X", c.size, c.segments, c.wraps));
    EXPECT_EQ(scratch.ObjectCount(), 0u);
  }
  // 128 wraps is accepted. Row 0 has v = w, so its first UV has v = 128.
  EXPECT_TRUE(MESH_CreatePlane(scratch.file, "X", 200.0f, 8, 128));
  EXPECT_EQ(meshtest::NewestSet(scratch.file).UVs()[0].v, 128.0f);
}

// A quad of two triangles and points around it that no triangle uses.
struct SQuad {
  // Points 2 and 5 are used by no vertex. The vertices use points 0, 1, 3 and 4.
  std::vector<VVec3> points{{0, 0, 0}, {1, 0, 0}, {9, 9, 9}, {0, 0, 1}, {1, 0, 1}, {7, 7, 7}};
  std::vector<VVec2> uvs{{0, 0}};
  // Vertex i uses point vertexPoints[i]: vertices 0 to 3 map to points 0, 1, 3 and 4.
  std::vector<uint16_t> vertexPoints{0, 1, 3, 4};
  std::vector<uint16_t> vertexUVs{0, 0, 0, 0};
  // Two triangles over vertex indices. Through vertexPoints, (0, 2, 1) is points (0, 3, 1) and (2,
  // 3, 1) is points (3, 4, 1).
  std::vector<uint16_t> triangles{0, 2, 1, 2, 3, 1};
};

// The counts come from the vector sizes, and the triangle count is the number of indices divided
// by 3.
bool Build(ROrbFile* file, const SQuad& q, const VVec3* normals = nullptr) {
  return CreateMeshObjects(file, "Q", uint32_t(q.points.size()), q.points.data(), normals, uint32_t(q.uvs.size()),
                           q.uvs.data(), uint32_t(q.vertexPoints.size()), q.vertexPoints.data(), q.vertexUVs.data(),
                           uint32_t(q.triangles.size() / 3), q.triangles.data());
}

TEST(MeshObjects, InconsistentInputIsRefusedAndNothingMade) {
  struct Case {
    const char* name;
    // Each case spoils one field of an otherwise valid quad, either an index in the data or one of
    // the three counts passed in.
    void (*spoil)(SQuad&, uint32_t& points, uint32_t& uvs, uint32_t& vertices);
    const char* logged;
  };
  // A 6 indexes past the 6 points. The logged entry number is the vertex.
  const Case cases[] = {
      {"vertex point past the points", [](SQuad& q, uint32_t&, uint32_t&, uint32_t&) { q.vertexPoints[2] = 6; },
       "a vertex's point is past the points (entry 2)"},
      {"vertex texture coordinate past them", [](SQuad& q, uint32_t&, uint32_t&, uint32_t&) { q.vertexUVs[3] = 1; },
       "texture coordinate is past the texture coordinates (entry 3)"},
      {"triangle corner past the vertices", [](SQuad& q, uint32_t&, uint32_t&, uint32_t&) { q.triangles[5] = 4; },
       "a triangle corner is past the vertices (entry 1)"},
      {"points past 16 bits", [](SQuad&, uint32_t& p, uint32_t&, uint32_t&) { p = 65537; },
       "more points than 16-bit indices reach"},
      {"texture coordinates past 16 bits", [](SQuad&, uint32_t&, uint32_t& u, uint32_t&) { u = 65537; },
       "more texture coordinates than 16-bit indices reach"},
      {"vertices past 16 bits", [](SQuad&, uint32_t&, uint32_t&, uint32_t& v) { v = 65537; },
       "more vertices than 16-bit indices reach"},
  };
  ScratchFile scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQuad q;
    // These are the unspoiled counts: 6 points, 1 UV and 4 vertices.
    uint32_t points = uint32_t(q.points.size()), uvs = 1, vertices = 4;
    c.spoil(q, points, uvs, vertices);
    // Counts beyond the arrays are refused before any entry is read.
    LogCapture log;
    EXPECT_FALSE(CreateMeshObjects(scratch.file, "Q", points, q.points.data(), nullptr, uvs, q.uvs.data(), vertices,
                                   q.vertexPoints.data(), q.vertexUVs.data(), 2, q.triangles.data()));
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("nothing made"), std::string::npos);
    EXPECT_EQ(scratch.ObjectCount(), 0u);
  }
  LogCapture log;
  SQuad q;
  // A null file is refused, and so are null points when the point count is nonzero. Each refusal
  // writes one log line, two in all.
  EXPECT_FALSE(CreateMeshObjects(nullptr, "Q", 6, q.points.data(), nullptr, 1, q.uvs.data(), 4, q.vertexPoints.data(),
                                 q.vertexUVs.data(), 2, q.triangles.data()));
  EXPECT_FALSE(CreateMeshObjects(scratch.file, "Q", 6, nullptr, nullptr, 1, q.uvs.data(), 4, q.vertexPoints.data(),
                                 q.vertexUVs.data(), 2, q.triangles.data()));
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(scratch.ObjectCount(), 0u);
  // Nothing at all is a consistent mesh: the set is made, empty.
  EXPECT_TRUE(CreateMeshObjects(scratch.file, "E", 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr));
  // Even with no data, all eight objects of the set are made.
  EXPECT_EQ(scratch.ObjectCount(), 8u);
}

TEST(MeshObjects, SixteenBitIndicesReachTheLastOfTheMostPoints) {
  ScratchFile scratch;
  // Only the last three points are used by a vertex. All others stay at the origin and are used by
  // no triangle.
  std::vector<VVec3> points(MESH_MAX_INDEXED, VVec3(0, 0, 0));
  points[65533] = VVec3(0, 0, 0);
  points[65534] = VVec3(1, 0, 0);
  points[65535] = VVec3(0, 0, 1);
  const VVec2 uv(0, 0);
  // The triangle (0, 2, 1) uses points 65533, 65535 and 65534. Its edges (0, 0, 1) and (1, 0, 0)
  // cross to (0, 1, 0).
  const uint16_t vertexPoints[3] = {65533, 65534, 65535}, vertexUVs[3] = {0, 0, 0}, tri[3] = {0, 2, 1};
  ASSERT_TRUE(CreateMeshObjects(scratch.file, "M", MESH_MAX_INDEXED, points.data(), nullptr, 1, &uv, 3, vertexPoints,
                                vertexUVs, 1, tri));
  ROrbBonePointsData* skin = meshtest::NewestSet(scratch.file).Skin();
  // A normal is made for every point, including those no triangle uses.
  ASSERT_EQ(skin->BonePointsGetNormals().GetCount(), MESH_MAX_INDEXED);
  EXPECT_EQ(skin->BonePointsGetNormals()[65535].normal, VVec3(0, 1, 0));
  EXPECT_EQ(skin->BonePointsGetNormals()[65535].point, 65535u);
  // Point 0 is used by no triangle, so its normal is zero.
  EXPECT_EQ(skin->BonePointsGetNormals()[0].normal, VVec3(0, 0, 0));
}

TEST(MeshObjects, ComputedNormalsSumTheTrianglesAtEachPoint) {
  ScratchFile scratch;
  // The quad faces +y; the unused points (one below the highest used) stay zero.
  SQuad quad;
  // Worked case for triangle (0, 3, 1): the edges (0, 0, 1) and (1, 0, 0) give (0, 1, 0). The
  // other triangle also faces +y, so each used point sums to +y.
  ASSERT_TRUE(Build(scratch.file, quad));
  TDatArray<SEntModelSkinNormal>& normals = meshtest::NewestSet(scratch.file).Skin()->BonePointsGetNormals();
  ASSERT_EQ(normals.GetCount(), 6u);
  const VVec3 expected[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(normals[i].normal, expected[i]) << i;
    // The bone-local copy of each normal equals the normal, since all points hang on the root
    // bone.
    ASSERT_EQ(normals[i].boneLocals.GetCount(), 1u);
    EXPECT_EQ(normals[i].boneLocals[0], expected[i]);
  }

  // A two-sided quad: each point's sum is zero and stays the zero vector (no NaN).
  SQuad twoSided;
  // Appends the reverse of each triangle. Each point then receives +y and -y, which cancel to
  // zero.
  twoSided.triangles.insert(twoSided.triangles.end(), {0, 1, 2, 2, 1, 3});
  ASSERT_TRUE(Build(scratch.file, twoSided));
  for (const SEntModelSkinNormal& n : meshtest::NewestSet(scratch.file).Skin()->BonePointsGetNormals())
    EXPECT_EQ(n.normal, VVec3(0, 0, 0));

  // Given normals are made unit length; zero and non-finite ones become zero, and
  // huge ones do not overflow.
  const VVec3 given[6] = {{0, 3, 0}, {0, 0, 0}, {INFINITY, 0, 0}, {NAN, 1, 0}, {3e38f, 3e38f, 0}, {0, 0, -1e-30f}};
  ASSERT_TRUE(Build(scratch.file, quad, given));
  TDatArray<SEntModelSkinNormal>& unit = meshtest::NewestSet(scratch.file).Skin()->BonePointsGetNormals();
  EXPECT_EQ(unit[0].normal, VVec3(0, 1, 0));
  EXPECT_EQ(unit[1].normal, VVec3(0, 0, 0));
  EXPECT_EQ(unit[2].normal, VVec3(0, 0, 0));
  EXPECT_EQ(unit[3].normal, VVec3(0, 0, 0));
  EXPECT_LT(meshtest::Distance(unit[4].normal, VVec3(0.70710678f, 0.70710678f, 0)), 1e-6f);
  EXPECT_EQ(unit[5].normal, VVec3(0, 0, -1));
}

// A rolling grid of side x side points. With 40 a side its adjacency is built and
// the normals come from it; with 150 the adjacency passes its 16-bit limits and the
// normals come straight from the triangles. Both give what the triangles call for,
// and no point a triangle uses is left without a normal.
TEST(MeshObjects, ComputedNormalsWithAndWithoutAdjacency) {
  // 40 a side gives 1600 points. 150 a side gives 22500 points and 44402 triangles, still within
  // 16-bit point indices.
  for (uint32_t side : {40u, 150u}) {
    SCOPED_TRACE(side);
    std::vector<VVec3> points;
    for (uint32_t r = 0; r < side; ++r)
      for (uint32_t c = 0; c < side; ++c)
        points.push_back(VVec3(float(c), std::sin(0.3f * float(c)) * std::cos(0.2f * float(r)) * 3.0f, float(r)));
    std::vector<uint16_t> entries(points.size());
    // The same identity array serves as both vertexPoints and vertexUVs. Vertex i is therefore
    // point i, and the triangle corners are point indices.
    for (uint32_t i = 0; i < points.size(); ++i) entries[i] = uint16_t(i);
    std::vector<VVec2> uvs(points.size(), VVec2(0, 0));
    std::vector<uint16_t> tris;
    std::vector<uint32_t> cornerPoints;
    for (uint32_t r = 0; r + 1 < side; ++r)
      for (uint32_t c = 0; c + 1 < side; ++c) {
        const uint16_t a = uint16_t(r * side + c), b = uint16_t(a + side);
        tris.insert(tris.end(), {a, b, uint16_t(a + 1), b, uint16_t(b + 1), uint16_t(a + 1)});
      }
    // Since vertex equals point, the triangle indices can be reused directly as the point corners
    // passed to ExpectedPointNormals.
    cornerPoints.assign(tris.begin(), tris.end());
    ScratchFile scratch;
    LogCapture log;
    ASSERT_TRUE(CreateMeshObjects(scratch.file, "G", uint32_t(points.size()), points.data(), nullptr,
                                  uint32_t(uvs.size()), uvs.data(), uint32_t(entries.size()), entries.data(),
                                  entries.data(), uint32_t(tris.size() / 3), tris.data()));
    SObjectSet set = meshtest::NewestSet(scratch.file);
    EXPECT_EQ(set.Level()->LevelGetLinks() != nullptr, side == 40);
    // The expected normals are computed in double, from the unit face normals summed at each
    // point.
    const std::vector<VVec3> expected = meshtest::ExpectedPointNormals(points, cornerPoints);
    TDatArray<SEntModelSkinNormal>& normals = set.Skin()->BonePointsGetNormals();
    ASSERT_EQ(normals.GetCount(), points.size());
    for (uint32_t i = 0; i < points.size(); ++i) {
      ASSERT_LT(meshtest::Distance(normals[i].normal, expected[i]), 1e-5f) << i;
      // Every grid point is a corner of some triangle, so each of its normals must have unit
      // length.
      ASSERT_NEAR(normals[i].normal.Length(), 1.0f, 1e-5f) << i;
    }
  }
}

}  // namespace
