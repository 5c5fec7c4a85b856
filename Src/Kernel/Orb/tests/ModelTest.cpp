/*
 * Tests of the model object, which gathers part objects bound to its standard attributes and
 * answers for them. The fixture makes one model and owns every part it creates, binding each by
 * attribute name and index through the model's attribute table. The tests check what a model with
 * no parts answers, how bindings follow sets, removals and deletions, what counts, levels,
 * materials and nodes are forwarded from the parts, and how vertex evaluation fills the wanted
 * buffers over elements 1 and 2 while leaving elements 0 and 3 as they were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BoneTestSupport.h"
#include "EntTestDoubles.h"
#include "ModelDataTestSupport.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbColorFrames.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

using namespace TRV;
using namespace mdtest;

namespace {

// The seven standard attribute names of the model class, in the order the class reports them; the
// attribute test compares each index with this list.
const char* const kPartAttrs[] = {"Vertices", "Triangles", "BonePoints", "PointFrames",
                                  "ColorFrames", "TexUVFrames", "Materials"};

// Every buffer of an evaluation wanted over elements 1 and 2 of four, each element
// starting as a marker the evaluation must overwrite inside the range only.
struct EvalBuffers {
  // The markers (-9 vectors, colour 0x12345678, UV -9) differ from every default the evaluation
  // writes here (origin points, +z normals, white, +x/+y tangents, UV 0.5), so a marker still
  // present proves the element was not written.
  EvalBuffers() {
    points.assign(4, VVec3(-9, -9, -9));
    normals = points;
    colors.assign(4, 0x12345678u);
    tangents.assign(4, SEntModelSkinTangentPair{VVec3(-9, -9, -9), VVec3(-9, -9, -9)});
    for (auto& stage : uvs) stage.assign(4, SOrbTexUV{-9, -9});
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(1, points.data(), nullptr, 1, 2, 0);
    eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(1, normals.data(), nullptr, 1, 2, 0);
    eval.buffers[CEntVertexEval::BUFFER_COLORS].BufferSet(1, colors.data(), nullptr, 1, 2, 0);
    eval.buffers[CEntVertexEval::BUFFER_TANGENTS].BufferSet(1, tangents.data(), nullptr, 1, 2, 0);
    // Eight stages, one per vector in uvs; stage s's buffer is reached as BUFFER_TEXSTAGE0 + s.
    for (uint32_t s = 0; s < 8; ++s)
      eval.buffers[CEntVertexEval::BUFFER_TEXSTAGE0 + s].BufferSet(1, uvs[s].data(), nullptr, 1, 2, 0);
  }
  // The markers outside the range are untouched.
  void ExpectOutsideUntouched() {
    // Elements 0 and 3 are the only ones outside the wanted range; one component of each vector is
    // enough to see that its marker survived.
    for (uint32_t i : {0u, 3u}) {
      EXPECT_EQ(points[i].x, -9) << i;
      EXPECT_EQ(normals[i].z, -9) << i;
      EXPECT_EQ(colors[i], 0x12345678u) << i;
      EXPECT_EQ(tangents[i].binormal.y, -9) << i;
      for (auto& stage : uvs) EXPECT_EQ(stage[i].u, -9) << i;
    }
  }

  std::vector<VVec3> points, normals;
  std::vector<uint32_t> colors;
  std::vector<SEntModelSkinTangentPair> tangents;
  std::vector<SOrbTexUV> uvs[8];
  // Its buffers point into the vectors above, so those vectors must not be resized after
  // construction, and a copy of this struct would still write into the original's vectors.
  CEntVertexEval eval;
};

// EXPECT_FLOAT_EQ allows a few units of rounding, which matters for points computed by the skin.
void ExpectVec(const VVec3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

struct ModelFixture : ::testing::Test {
  void SetUp() override { model = NewModelObject<ROrbModel>(); }
  // The model is deleted before its parts; a test that deletes a part itself must first erase it
  // from parts, or it would be deleted twice here.
  void TearDown() override {
    delete model;
    for (ROrbObject* part : parts) delete part;
  }

  // With no attribute name the part is only owned, not bound; the skin test uses this for a
  // hierarchy that the skin, not the model, refers to.
  template <typename T>
  T* Part(const char* attr = nullptr, uint32_t index = 0) {
    T* part = NewModelObject<T>();
    parts.push_back(part);
    if (attr) EXPECT_TRUE(model->OrbObjGetAttributes()->AttrTableSetObjectNamed(attr, index, part));
    return part;
  }

  ROrbModel* model = nullptr;
  std::vector<ROrbObject*> parts;
  // The entity handed to evaluations that need an entity but nothing from it.
  enttest::REntEntityDouble entity;
};

TEST_F(ModelFixture, ANewModelAnswersNothingAndEvaluatesTheDefaults) {
  EXPECT_EQ(model->OrbModelGetNodeCount(), 0u);
  EXPECT_EQ(model->OrbModelGetNode(0), nullptr);
  EXPECT_EQ(model->OrbModelGetNodeNamed("Root"), nullptr);
  EXPECT_EQ(model->OrbModelGetMaterialCount(), 0u);
  EXPECT_EQ(model->OrbModelGetMaterial(0), nullptr);
  EXPECT_EQ(model->OrbModelGetColorCount(), 0u);
  EXPECT_EQ(model->OrbModelGetTextureStageCount(), 0u);
  EXPECT_EQ(model->OrbModelGetTexUVCount(0), 0u);
  EXPECT_EQ(model->ModelGetVertexCount(), 0u);
  EXPECT_EQ(model->ModelGetVertices(), nullptr);
  EXPECT_EQ(model->ModelGetVertexUVs(0), nullptr);
  EXPECT_EQ(model->ModelGetLevelCount(), 0u);
  EXPECT_EQ(model->ModelGetLevel(0), nullptr);
  EXPECT_EQ(model->ModelGetLevelForDetail(1.0f), nullptr);
  EXPECT_EQ(model->ModelGetSkin(), nullptr);

  EvalBuffers b;
  // With no parts the evaluation still succeeds and writes every wanted buffer with its default.
  ASSERT_TRUE(model->OrbModelVertexEval(&entity, b.eval));
  for (uint32_t i : {1u, 2u}) {
    ExpectVec(b.points[i], 0, 0, 0);
    ExpectVec(b.normals[i], 0, 0, 1);
    EXPECT_EQ(b.colors[i], 0xFFFFFFFFu);
    ExpectVec(b.tangents[i].tangent, 1, 0, 0);
    ExpectVec(b.tangents[i].binormal, 0, 1, 0);
    for (auto& stage : b.uvs) {
      EXPECT_EQ(stage[i].u, 0.5f);
      EXPECT_EQ(stage[i].v, 0.5f);
    }
  }
  b.ExpectOutsideUntouched();
}

TEST_F(ModelFixture, NoEntityNoEvaluationAndOnlyWantedBuffersAreWritten) {
  EvalBuffers b;
  // A null entity fails the evaluation before any buffer is written, so the markers remain.
  EXPECT_FALSE(model->OrbModelVertexEval(nullptr, b.eval));
  EXPECT_EQ(b.points[1].x, -9);
  EXPECT_EQ(b.colors[2], 0x12345678u);
  EXPECT_EQ(b.uvs[7][1].v, -9);

  // Flags 0 drops normals from the wanted set; BUFFER_REPLACED on stage 3 alone leaves stage 3
  // unwritten while stage 4 still gets its default.
  b.eval.buffers[CEntVertexEval::BUFFER_NORMALS].flags = 0;
  b.eval.buffers[CEntVertexEval::BUFFER_TEXSTAGE0 + 3].flags = CEntVertexEval::BUFFER_REPLACED;
  ASSERT_TRUE(model->OrbModelVertexEval(&entity, b.eval));
  EXPECT_EQ(b.normals[1].z, -9);
  EXPECT_EQ(b.uvs[3][1].u, -9);
  EXPECT_EQ(b.uvs[4][1].u, 0.5f);
}

TEST_F(ModelFixture, StandardAttributesFollowTheirObjects) {
  IOrbAttrTable* table = model->OrbObjGetAttributes();
  ROrbObjectClass* c = ROrbModel::StaticGetClass();
  ASSERT_EQ(c->OrbObjClassGetStdAttrCount(), 7u);
  for (uint32_t i = 0; i < 7; ++i) {
    uint32_t handle = table->AttrTableFind(kPartAttrs[i], 0);
    ASSERT_NE(handle, 0u) << kPartAttrs[i];
    EXPECT_EQ(table->AttrTableGetType(handle), IOrbAttrTable::ATTR_OBJECT) << kPartAttrs[i];
    EXPECT_EQ(table->AttrTableGetObject(handle, nullptr), nullptr) << kPartAttrs[i];
    // Each standard attribute carries the notify-on-set flag; the bindings checked below depend on
    // the model hearing of each set.
    EXPECT_NE(table->AttrTableGetFlags(handle) & IOrbAttrTable::ATTR_FLAG_NOTIFYSET, 0u) << kPartAttrs[i];
    EXPECT_STREQ(c->OrbObjClassGetStdAttrName(i), kPartAttrs[i]);
  }
  EXPECT_STREQ(c->OrbObjClassGetTypeName(), "OrbModel");
  EXPECT_STREQ(c->OrbObjClassGetLabelText(), "Model");
  EXPECT_EQ(c->OrbObjClassGetDataClass(), nullptr);
  EXPECT_EQ(c->GetSuper(), ROrbModelBase::StaticGetClass());
  uint32_t image = 0;
  void* module = nullptr;
  EXPECT_TRUE(c->OrbObjClassGetImage(image, module));
  EXPECT_EQ(image, 141u);
  EXPECT_EQ(model->OrbObjGetData(false), nullptr);

  // Set through the table, each part is followed; an object of another class is not.
  ROrbVertices* vertices = Part<ROrbVertices>("Vertices");
  ROrbTriangles* triangles = Part<ROrbTriangles>("Triangles");
  ROrbColorFrames* colors = Part<ROrbColorFrames>("ColorFrames");
  EXPECT_EQ(model->OrbModelGetVertices(), vertices);
  EXPECT_EQ(model->OrbModelGetTriangles(), triangles);
  EXPECT_EQ(model->OrbModelGetColorFrames(), colors);
  // The table accepts a vertices object under "BonePoints", but the model binds nothing there
  // because the object is of the wrong class.
  ASSERT_TRUE(table->AttrTableSetObjectNamed("BonePoints", 0, vertices));
  EXPECT_EQ(model->OrbModelGetBonePoints(), nullptr);
  // A part that is destroyed reads null.
  parts.erase(parts.begin());
  delete vertices;
  EXPECT_EQ(model->OrbModelGetVertices(), nullptr);
  EXPECT_EQ(model->ModelGetVertexCount(), 0u);
  // A removed attribute unbinds its part, where the table reports removals.
  table->AttrTableSetNotifyHooks(true, false);
  ASSERT_TRUE(table->AttrTableRemove(table->AttrTableFind("Triangles", 0)));
  EXPECT_EQ(model->OrbModelGetTriangles(), nullptr);
  EXPECT_EQ(model->OrbModelGetColorFrames(), colors);
}

// "TexUVFrames" at indices 0 and 2, index 1 empty: the list stops at the gap until
// the attributes fill it.
TEST_F(ModelFixture, TextureStagesAreBoundUpToTheFirstGap) {
  ROrbTexUVFrames* stage0 = Part<ROrbTexUVFrames>("TexUVFrames", 0);
  ROrbTexUVFrames* stage2 = Part<ROrbTexUVFrames>("TexUVFrames", 2);
  IOrbAttrTable* table = model->OrbObjGetAttributes();
  // Index 1 was never set, so it has no attribute at all; re-running the attribute setup then
  // lists only stage 0, giving a count of 1.
  ASSERT_EQ(table->AttrTableFind("TexUVFrames", 1), 0u);
  model->OrbObjInitAttributes();
  EXPECT_EQ(model->OrbModelGetTexUVFramesCount(), 1u);
  EXPECT_EQ(model->OrbModelGetTexUVFrames(0), stage0);

  // Filling index 1 binds it, yet index 2 still reads null: the earlier set at 2 is not picked up
  // until index 2 is set again.
  ROrbTexUVFrames* stage1 = Part<ROrbTexUVFrames>("TexUVFrames", 1);
  EXPECT_EQ(model->OrbModelGetTexUVFrames(0), stage0);
  EXPECT_EQ(model->OrbModelGetTexUVFrames(1), stage1);
  EXPECT_EQ(model->OrbModelGetTexUVFrames(2), nullptr);
  ASSERT_TRUE(table->AttrTableSetObjectNamed("TexUVFrames", 2, stage2));
  EXPECT_EQ(model->OrbModelGetTexUVFrames(2), stage2);

  // A set past the end grows the list with empty entries.
  ASSERT_TRUE(table->AttrTableSetObjectNamed("texuvframes", 5, stage0));
  EXPECT_EQ(model->OrbModelGetTexUVFramesCount(), 6u);
  EXPECT_EQ(model->OrbModelGetTexUVFrames(4), nullptr);
  EXPECT_EQ(model->OrbModelGetTexUVFrames(5), stage0);
}

TEST_F(ModelFixture, VerticesAndLevelsAreForwarded) {
  ROrbVertices* vertices = Part<ROrbVertices>("Vertices");
  ROrbVerticesData* v = vertices->OrbVerticesGetData(false);
  // Three vertices and six stage indices make two whole stages of three, so stage 1 starts at
  // element 3, whose value is 100 + 3 = 103.
  for (uint16_t i = 0; i < 3; ++i) v->VerticesGetVertices().AddItem({i, i, i, 0});
  for (uint16_t i = 0; i < 6; ++i) v->VerticesGetStageUVs().AddItem(uint16_t(100 + i));
  SetCount(vertices, "ColorCount", 4);
  // Per-stage counts come from the vertices part's indexed "TexUVCount"; index 2 was never set and
  // reads 0.
  ASSERT_TRUE(vertices->OrbObjGetAttributes()->AttrTableSetIntNamed("TexUVCount", 1, 9));
  EXPECT_EQ(model->ModelGetVertexCount(), 3u);
  EXPECT_EQ(model->ModelGetVertices(), v->VerticesGetVertices().GetData());
  EXPECT_EQ(model->OrbModelGetColorCount(), 4u);
  EXPECT_EQ(model->ModelGetTextureStageCount(), 2u);
  EXPECT_EQ(model->OrbModelGetTexUVCount(1), 9u);
  EXPECT_EQ(model->OrbModelGetTexUVCount(2), 0u);
  ASSERT_NE(model->ModelGetVertexUVs(1), nullptr);
  EXPECT_EQ(model->ModelGetVertexUVs(1)[0], 103);
  EXPECT_EQ(model->ModelGetVertexUVs(2), nullptr);

  ROrbTriangles* triangles = Part<ROrbTriangles>("Triangles");
  ROrbTrianglesData* t = triangles->OrbTrianglesGetData(false);
  // Levels of detail 1.0 and 0.5: a request of 0.4 gets level 1 and 0.9 gets level 0.
  t->TrianglesAddLevels(2);
  t->TrianglesGetLevels()[0].LevelSetDetail(1.0f);
  t->TrianglesGetLevels()[1].LevelSetDetail(0.5f);
  // The model's material count is the triangles part's "MaterialCount".
  SetCount(triangles, "MaterialCount", 2);
  EXPECT_EQ(model->ModelGetLevelCount(), 2u);
  EXPECT_EQ(model->ModelGetLevel(1), triangles->TrisGetLevel(1));
  EXPECT_EQ(model->ModelGetLevel(2), nullptr);
  EXPECT_EQ(model->ModelGetLevelForDetail(0.4f), triangles->TrisGetLevel(1));
  EXPECT_EQ(model->ModelGetLevelForDetail(0.9f), triangles->TrisGetLevel(0));
  EXPECT_EQ(model->OrbModelGetMaterialCount(), 2u);
}

// The stored stage count may claim more than the loaded indices hold.
TEST_F(ModelFixture, StageIndicesAreHandedOutOnlyWhereTheyExist) {
  ROrbVertices* vertices = Part<ROrbVertices>("Vertices");
  ROrbVerticesData* v = vertices->OrbVerticesGetData(false);
  for (uint16_t i = 0; i < 4; ++i) v->VerticesGetVertices().AddItem({i, 0, 0, 0});
  for (uint16_t i = 0; i < 4; ++i) v->VerticesGetStageUVs().AddItem(i);
  EXPECT_NE(model->ModelGetVertexUVs(0), nullptr);
  // Four vertices need four indices per stage; three indices leave no whole stage, so stage 0
  // reads null.
  v->VerticesGetStageUVs().Remove(3);  // 3 indices for 4 vertices: no whole stage
  EXPECT_EQ(model->ModelGetVertexUVs(0), nullptr);
}

TEST_F(ModelFixture, MaterialsAreFoundByNameThroughTheSets) {
  ROrbTriangles* triangles = Part<ROrbTriangles>("Triangles");
  // Three materials: names are set on the model at indices 0, 1 and 3, and index 3 lies past the
  // count.
  SetCount(triangles, "MaterialCount", 3);
  ROrbMaterials* first = Part<ROrbMaterials>("Materials", 0);
  ROrbMaterials* second = Part<ROrbMaterials>("Materials", 1);
  first->OrbMaterialsGetData(false)->MaterialsDataAddMaterial("Skin");
  ROrbMaterialsMat* cloth = second->OrbMaterialsGetData(false)->MaterialsDataAddMaterial("Cloth");
  ROrbMaterialsMat* skin2 = second->OrbMaterialsGetData(false)->MaterialsDataAddMaterial("Skin");
  IOrbAttrTable* table = model->OrbObjGetAttributes();
  ASSERT_TRUE(table->AttrTableSetStringNamed("MaterialName", 0, "cloth"));
  ASSERT_TRUE(table->AttrTableSetStringNamed("MaterialName", 1, ""));
  ASSERT_TRUE(table->AttrTableSetStringNamed("MaterialName", 3, "Cloth"));

  EXPECT_EQ(model->OrbModelGetMaterialSetCount(), 2u);
  // The lowercase name "cloth" matches the second set's "Cloth", so material names match without
  // case.
  EXPECT_EQ(model->OrbModelGetMaterial(0), cloth);
  EXPECT_EQ(model->OrbModelGetMaterial(1), nullptr);  // empty name
  EXPECT_EQ(model->OrbModelGetMaterial(2), nullptr);  // no name
  EXPECT_EQ(model->OrbModelGetMaterial(3), nullptr);  // past the material count
  // Both sets hold "Skin"; the first set's is found, so sets are searched in order and the first
  // match wins.
  EXPECT_EQ(model->OrbModelGetMaterialNamed("SKIN"), first->MaterialsGetMat(0));
  EXPECT_NE(model->OrbModelGetMaterialNamed("Skin"), skin2);
  EXPECT_EQ(model->OrbModelGetMaterialNamed("Hair"), nullptr);
  EXPECT_EQ(model->OrbModelGetMaterialNamed(nullptr), nullptr);
}

// One bone at the origin, one point at (1, 2, 3) on it, the entity placed at
// (0, 0, 10): the skin puts the point at (1, 2, 13), and the model passes it on.
TEST_F(ModelFixture, SkinNodesAndFramesAreForwarded) {
  ROrbBoneHierarchy* hierarchy = Part<ROrbBoneHierarchy>();
  bonetest::BuildHierarchy(hierarchy, {{"Root", -1, VCoords3()}, {"Tail", 0, VCoords3()}});
  ROrbBonePoints* skin = Part<ROrbBonePoints>("BonePoints");
  ROrbBonePointsData* data = skin->BonePointsGetData(false);
  data->BonePointsGetBoneNames().AddItem(COrbRefString("Root"));
  for (int i = 0; i < 3; ++i) {
    // AddDefault returns the index of the new element; each of the three points is weighted fully
    // on bone 0.
    SEntModelSkinPoint& point = data->BonePointsGetPoints()[data->BonePointsGetPoints().AddDefault(1)];
    point.position = VVec3(1, 2, 3);
    point.weights.AddItem({0, 1.0f});
  }
  // The hierarchy is bound on the skin, and the model's node queries reach it through the skin.
  ASSERT_TRUE(skin->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy));
  EXPECT_EQ(model->ModelGetSkin(), static_cast<IEntModelSkin*>(skin));
  EXPECT_EQ(model->OrbModelGetNodeCount(), 2u);
  EXPECT_EQ(model->OrbModelGetNode(1), hierarchy->HierGetNode(1));
  EXPECT_EQ(model->OrbModelGetNodeNamed("tail"), hierarchy->HierGetNode(1));
  EXPECT_EQ(model->OrbModelGetNodeNamed(nullptr), nullptr);

  ROrbColorFrames* colors = Part<ROrbColorFrames>("ColorFrames");
  TDatArray<TDatArray<uint32_t>>& colorFrames = colors->OrbColorFramesGetData(false)->ColorFramesGetFrames();
  colorFrames.AddDefault(1);
  colorFrames[0].AddItem(0xFF000001u);
  // Evaluated element 1 reads the frame's second colour; element 2 lies past the frame's two
  // colours and gets the default white.
  colorFrames[0].AddItem(0xFF000002u);  // one short of the evaluated range
  ROrbTexUVFrames* uv1 = Part<ROrbTexUVFrames>("TexUVFrames", 0);
  // The same UV frames object is bound at stages 0 and 1; its frame holds u = i at entry i, so
  // element 2 of stage 1 reads u 2.0, and stage 2, past the list, gets the default.
  ASSERT_TRUE(model->OrbObjGetAttributes()->AttrTableSetObjectNamed("TexUVFrames", 1, uv1));
  TDatArray<TDatArray<SOrbTexUV>>& uvFrames = uv1->OrbTexUVFramesGetData(false)->TexUVFramesGetFrames();
  uvFrames.AddDefault(1);
  for (int i = 0; i < 4; ++i) uvFrames[0].AddItem({float(i), 0.25f});

  bonetest::SkinEntity skinned(hierarchy);
  skinned.placement.origin = VVec3(0, 0, 10);
  EvalBuffers b;
  // Only points, colours and UVs are wanted here, so the skin is not asked for normals or
  // tangents.
  b.eval.buffers[CEntVertexEval::BUFFER_NORMALS].flags = 0;
  b.eval.buffers[CEntVertexEval::BUFFER_TANGENTS].flags = 0;
  ASSERT_TRUE(model->OrbModelVertexEval(&skinned, b.eval));
  ExpectVec(b.points[1], 1, 2, 13);
  ExpectVec(b.points[2], 1, 2, 13);
  EXPECT_EQ(b.colors[1], 0xFF000002u);
  EXPECT_EQ(b.colors[2], 0xFFFFFFFFu);  // past the frame's end
  EXPECT_EQ(b.uvs[0][1].u, 1.0f);
  EXPECT_EQ(b.uvs[1][2].u, 2.0f);
  EXPECT_EQ(b.uvs[1][2].v, 0.25f);
  EXPECT_EQ(b.uvs[2][1].u, 0.5f);  // beyond the list
  EXPECT_EQ(b.points[0].x, -9);

  // A skin that cannot evaluate (unbound) leaves the defaults.
  ASSERT_TRUE(skin->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, nullptr));
  EXPECT_EQ(model->OrbModelGetNodeCount(), 0u);
  EvalBuffers unbound;
  ASSERT_TRUE(model->OrbModelVertexEval(&skinned, unbound.eval));
  ExpectVec(unbound.points[1], 0, 0, 0);
  ExpectVec(unbound.normals[2], 0, 0, 1);
  ExpectVec(unbound.tangents[1].binormal, 0, 1, 0);
}

}  // namespace
