// The PSK import: the ten objects and their names, the replace and keep choices,
// the geometry, materials and skeleton it builds, the files it refuses before any
// box, and a save and reload of what it made.
#include "PskImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "DamageSweep.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbScripts.h"
#include "ImportTestSupport.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

using namespace TRV;
using namespace Meshport;
using meshport_test::Answers;
using meshport_test::PskFixture;
using meshport_test::ShownTexts;
using win32::ScriptedUser;

namespace {

class PskImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    file = ws.AddFile("Art.orb");
  }
  // An empty file and screen for the next row of a table.
  void StartAgain() {
    ws.Clear();
    file = ws.AddFile("Art.orb");
    ScriptedUser::Reset();
    log.Clear();
  }
  void TearDown() override {
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "a scripted answer was not asked for";
    ws.Clear();
    ScriptedUser::Reset();
  }

  // Writes the fixture as `name` in the workspace folder, answers the boxes and
  // imports it into `file`.
  bool Import(const PskFixture& psk, const Answers& answers, const char* name = "Dude.psk",
              const char* lodClass = kLodInfoClassName) {
    const std::string path = ws.WriteFile(name, psk.Bytes());
    answers.Queue();
    return CreateFromPSK(path.c_str(), file, lodClass);
  }

  template <typename T>
  T* Find(const char* name) {
    return static_cast<T*>(FindObjectInFile(file, name, T::StaticGetClass()));
  }
  ROrbObject* Attr(ROrbObject* object, const char* name) {
    return object->OrbObjGetAttributes()->AttrTableGetObjectNamed(name, 0, nullptr);
  }
  int32_t Int(ROrbObject* object, const char* name) {
    return object->OrbObjGetAttributes()->AttrTableGetIntNamed(name, 0, -1);
  }

  LogCapture log;
  meshport_test::TempWorkspace ws;
  ROrbFile* file = nullptr;
};

RClass* LodClass() { return RClass::StaticGetClassNamed(kLodInfoClassName); }

const char* const kSuffixes[PSK_SLOT_COUNT] = {"Hierarchy", "Vertices", "Triangles", "BonePoints", "Materials",
                                               "TexUV",     "Model",    "Scripts",   "",           "Lod"};
RClass* SlotClass(uint32_t slot) {
  RClass* const classes[PSK_SLOT_COUNT] = {
      ROrbBoneHierarchy::StaticGetClass(), ROrbVertices::StaticGetClass(), ROrbTriangles::StaticGetClass(),
      ROrbBonePoints::StaticGetClass(),    ROrbMaterials::StaticGetClass(), ROrbTexUVFrames::StaticGetClass(),
      ROrbModel::StaticGetClass(),         ROrbScripts::StaticGetClass(),   ROrbBlueprint::StaticGetClass(),
      LodClass()};
  return classes[slot];
}

bool Near(const VVec3& a, const VVec3& b, float eps = 1e-5f) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
std::string Str(const VVec3& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

TEST_F(PskImportTest, NamesTheTenObjectsWithThePrefix) {
  ASSERT_NE(LodClass(), nullptr);
  struct Case {
    const char* path;
    const char* answer;  // typed into the prefix box
    const char* prefix;
  } cases[] = {
      {"/data/art/Dude.psk", "", "Dude"},        // an empty answer keeps the default
      {"C:\\art\\Dude.psk", "", "Dude"},         // folders split at '\' as well
      {"/data/v1.2/Dude.model.psk", "", "Dude.model"},
      {"/data/Dude.psk", "Hero", "Hero"},
  };
  const std::vector<uint8_t> bytes = meshport_test::SmallPsk().Bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ROrbFile* target = ws.AddFile((std::string(c.answer) + "Names.orb").c_str());
    SPskFile psk;
    ASSERT_TRUE(PskFileReadFromBytes(bytes.data(), bytes.size(), psk));
    Answers answers;
    answers.prefix = c.answer;
    answers.Queue();
    ASSERT_TRUE(ImportPsk(psk, c.path, target));
    EXPECT_EQ(target->TreeGetChildCount(), uint32_t(PSK_SLOT_COUNT));
    for (uint32_t slot = 0; slot < PSK_SLOT_COUNT; ++slot) {
      std::string name = std::string(c.prefix) + kSuffixes[slot];
      for (char& ch : name) ch = char(tolower(ch));  // names compare without regard to case
      ROrbObject* object = FindObjectInFile(target, name.c_str(), SlotClass(slot));
      ASSERT_NE(object, nullptr) << name;
      EXPECT_EQ(object->GetClass(), SlotClass(slot));
    }
    delete target;
  }
}

TEST_F(PskImportTest, KeepsAndReplacesExistingObjectsAsChosen) {
  ASSERT_NE(LodClass(), nullptr);
  auto* keptVertices = ImportNew<ROrbVertices>(file, "dudevertices");
  auto* otherClass = ImportNew<ROrbTriangles>(file, "DudeVertices");  // same name, another class
  auto* oldModel = ImportNew<ROrbModel>(file, "DudeModel");
  auto* blueprint = ImportNew<ROrbBlueprint>(file, "OldBlue");
  blueprint->OrbObjGetAttributes()->AttrTableSetObjectNamed("Model", 0, oldModel);

  std::vector<std::string> entries;
  Answers answers;
  answers.replaceBox = true;
  answers.replaceEntries = &entries;
  answers.replace = {1};
  ASSERT_TRUE(Import(meshport_test::SmallPsk(), answers));

  EXPECT_EQ(entries, (std::vector<std::string>{"DudeVertices", "DudeModel"}));
  const std::vector<std::string> confirm = ShownTexts("Confirm Import");
  ASSERT_EQ(confirm.size(), 1u);
  EXPECT_EQ(confirm[0],
            "The following objects will be added, replaced, or kept as existing:\n\n"
            "\tAdd: DudeHierarchy\n\tKeep: DudeVertices\n\tAdd: DudeTriangles\n\tAdd: DudeBonePoints\n"
            "\tAdd: DudeMaterials\n\tAdd: DudeTexUV\n\tReplace: DudeModel\n\tAdd: DudeScripts\n\tAdd: Dude\n"
            "\tAdd: DudeLod\n\nAre you sure you wish to continue?");
  auto* model = Find<ROrbModel>("DudeModel");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Find<ROrbVertices>("DudeVertices"), keptVertices);
  EXPECT_EQ(Attr(model, "Vertices"), keptVertices);
  EXPECT_EQ(Attr(blueprint, "Model"), model) << "the old model's references move to the new one";
  EXPECT_EQ(Attr(Find<ROrbBlueprint>("Dude"), "Model"), model);
  EXPECT_EQ(FindObjectInFile(file, "DudeVertices", ROrbTriangles::StaticGetClass()), otherClass);
  // The kept vertices stay empty: the build did not touch them.
  EXPECT_EQ(keptVertices->OrbVerticesGetData(false)->VerticesGetVertices().GetCount(), 0u);
  EXPECT_EQ(file->TreeGetChildCount(), 12u);  // the ten slots, the other-class object, OldBlue
}

TEST_F(PskImportTest, BuildsGeometryInStudioAxes) {
  ASSERT_TRUE(Import(meshport_test::SmallPsk(), Answers()));
  auto* points = Find<ROrbBonePoints>("DudeBonePoints");
  auto* vertices = Find<ROrbVertices>("DudeVertices");
  auto* triangles = Find<ROrbTriangles>("DudeTriangles");
  auto* texUV = Find<ROrbTexUVFrames>("DudeTexUV");
  ASSERT_TRUE(points && vertices && triangles && texUV);

  ROrbBonePointsData* skin = points->BonePointsGetData(false);
  ASSERT_EQ(skin->BonePointsGetPoints().GetCount(), 4u);
  EXPECT_TRUE(Near(skin->BonePointsGetPoints()[1].position, VVec3(1, 3, -2)));
  ASSERT_EQ(skin->BonePointsGetBoneNames().GetCount(), 2u);
  EXPECT_STREQ(*skin->BonePointsGetBoneNames()[0], "Root");
  EXPECT_STREQ(*skin->BonePointsGetBoneNames()[1], "Spine");
  // Weights in file order, to the point each record names.
  const std::vector<std::vector<std::pair<int32_t, float>>> weights = {
      {{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 1.0f}}, {{0, 0.25f}, {1, 0.75f}}};
  for (uint32_t p = 0; p < 4; ++p) {
    std::vector<std::pair<int32_t, float>> got;
    for (const SEntModelSkinWeight& w : skin->BonePointsGetPoints()[p].weights) got.push_back({w.bone, w.weight});
    EXPECT_EQ(got, weights[p]) << "point " << p;
    EXPECT_EQ(skin->BonePointsGetNormals()[p].point, p);
  }
  EXPECT_EQ(Attr(points, "BoneHierarchy"), Find<ROrbBoneHierarchy>("DudeHierarchy"));

  // Vertex w: its point twice, colour w, the material of the last triangle using it.
  TDatArray<SEntModelVertex>& v = vertices->OrbVerticesGetData(false)->VerticesGetVertices();
  const uint16_t expected[4][4] = {{0, 0, 0, 1}, {1, 1, 1, 0}, {2, 2, 2, 1}, {3, 3, 3, 1}};
  ASSERT_EQ(v.GetCount(), 4u);
  for (uint32_t w = 0; w < 4; ++w) {
    EXPECT_EQ(v[w].point, expected[w][0]);
    EXPECT_EQ(v[w].normal, expected[w][1]);
    EXPECT_EQ(v[w].color, expected[w][2]);
    EXPECT_EQ(v[w].material, expected[w][3]) << "vertex " << w;
    EXPECT_EQ(vertices->OrbVerticesGetData(false)->VerticesGetStageUVs()[w], w);
  }
  for (const char* name : {"PointCount", "NormalCount", "ColorCount", "TexUVCount"}) EXPECT_EQ(Int(vertices, name), 4);

  ROrbTrianglesData::CTriLevel* level = triangles->OrbTrianglesGetLevel(0);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(triangles->TrisGetLevelCount(), 1u);
  EXPECT_EQ(level->LevelGetIndex(), 0u);
  EXPECT_EQ(level->LevelGetDetail(), 1.0f);
  EXPECT_EQ(level->LevelGetVertexCount(), 4u);
  EXPECT_EQ(level->LevelGetPointCount(), 4u);
  EXPECT_EQ(level->LevelGetNormalCount(), 4u);
  ASSERT_EQ(level->TrisGetTriangleCount(), 2u);
  const SEntModelTrisTri& second = level->TrisGetTriangles()[1];
  EXPECT_EQ(second.material, 1);
  EXPECT_EQ(second.vertex[0], 0);
  EXPECT_EQ(second.vertex[1], 2);
  EXPECT_EQ(second.vertex[2], 3);
  EXPECT_NE(level->LevelGetLinks(), nullptr);
  EXPECT_NE(level->LevelGetPrims(), nullptr);
  EXPECT_EQ(Int(triangles, "LevelCount"), 1);
  EXPECT_EQ(Int(triangles, "MaterialCount"), 2);
  EXPECT_EQ(Attr(triangles, "LodInfo"), FindObjectInFile(file, "DudeLod", LodClass()));

  TDatArray<SOrbTexUV>& uv = texUV->OrbTexUVFramesGetData(false)->TexUVFramesGetFrames()[0];
  ASSERT_EQ(uv.GetCount(), 4u);
  EXPECT_EQ(uv[1].u, 0.5f);
  EXPECT_EQ(uv[3].v, 1.0f);

  // The skeleton in studio axes: the root turned onto the studio's axes, the child
  // one unit along the file's z (the root's x) from it.
  auto* hierarchy = Find<ROrbBoneHierarchy>("DudeHierarchy");
  ASSERT_NE(hierarchy, nullptr);
  EXPECT_EQ(Int(hierarchy, "BoneCount"), 2);
  REntNode* root = hierarchy->HierGetNode(0);
  REntNode* spine = hierarchy->HierGetNode(1);
  ASSERT_TRUE(root && spine);
  EXPECT_EQ(spine->TreeGetParent(), root);
  EXPECT_STREQ(root->NodeGetName(), "Root");
  const VCoords3 rootFrame = root->NodeGetCoords(false);
  EXPECT_TRUE(Near(rootFrame.axes.x, VVec3(0, 0, -1)) && Near(rootFrame.axes.y, VVec3(0, 1, 0)) &&
              Near(rootFrame.axes.z, VVec3(1, 0, 0)))
      << Str(rootFrame.axes.x) << Str(rootFrame.axes.y) << Str(rootFrame.axes.z);
  EXPECT_TRUE(Near(spine->NodeGetCoords(false).origin, VVec3(0, 1, 0))) << Str(spine->NodeGetCoords(false).origin);
  EXPECT_TRUE(Near(spine->NodeGetCoords(true).origin, VVec3(0, 1, 0)));
}

// A tetrahedron around the origin: each corner's normal points away from the
// centre. A triangle with two corners on one point and a point no triangle uses
// add nothing and get no NaN.
TEST_F(PskImportTest, PointNormalsAverageTheTouchingTriangles) {
  PskFixture f;
  f.points = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {5, 5, 5}};
  f.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 0, 0}};
  f.triangles = {{0, 1, 2, 0}, {0, 3, 1, 0}, {0, 2, 3, 0}, {1, 3, 2, 0}, {0, 4, 1, 0}};
  f.materials = {{"M", -1, 0}};
  f.ChainOfBones(1);
  ASSERT_TRUE(Import(f, Answers()));
  ROrbBonePointsData* skin = Find<ROrbBonePoints>("DudeBonePoints")->BonePointsGetData(false);
  ASSERT_EQ(skin->BonePointsGetNormals().GetCount(), 5u);
  float side = 0.0f;
  for (uint32_t p = 0; p < 4; ++p) {
    const VVec3 position = skin->BonePointsGetPoints()[p].position;
    const VVec3 normal = skin->BonePointsGetNormals()[p].normal;
    const float along = (normal | position) / position.Length();
    if (p == 0) side = along;
    EXPECT_NEAR(std::fabs(along), 1.0f, 1e-5f) << "point " << p << " " << Str(normal);
    EXPECT_EQ(along > 0, side > 0) << "every corner's normal on the same side";
  }
  EXPECT_TRUE(Near(skin->BonePointsGetNormals()[4].normal, VVec3(0, 0, 0)));
}

TEST_F(PskImportTest, MaterialsFollowTheRecordFlags) {
  struct Case {
    uint32_t flags;
    int32_t texture;
    uint32_t materialFlags;
    uint16_t src, dst;
    uint32_t constant, colorOp, stageFlags;
    const char* textureName;
  } cases[] = {
      {0x22, 2, 0x5, ENT_MATERIAL_BLEND_SRCALPHA, ENT_MATERIAL_BLEND_INVSRCALPHA, 0xFF000000u, 0, 0, "Dude2"},
      {0x04, -1, 0x5, ENT_MATERIAL_BLEND_SRCCOLOR, ENT_MATERIAL_BLEND_ZERO, 0xFF000000u, 0, 0, ""},
      {0x02, 0, 0x5, ENT_MATERIAL_BLEND_ONE, ENT_MATERIAL_BLEND_INVSRCCOLOR, 0xFF000000u, 0, 0, "Dude0"},
      {0x10, -1, 0x0, ENT_MATERIAL_BLEND_ONE, ENT_MATERIAL_BLEND_ZERO, 0xFFFFFFFFu, 0x50000, 0, ""},
      {0x80, 7, 0x0, ENT_MATERIAL_BLEND_ONE, ENT_MATERIAL_BLEND_ZERO, 0xFF000000u, 0, 0x2, "Dude7"},
  };
  PskFixture f = meshport_test::SmallPsk();
  f.materials.clear();
  for (const Case& c : cases) f.materials.push_back({" Mat " + std::to_string(c.flags), c.texture, c.flags});
  ASSERT_TRUE(Import(f, Answers()));
  ROrbMaterialsData* data = Find<ROrbMaterials>("DudeMaterials")->OrbMaterialsGetData(false);
  auto* model = Find<ROrbModel>("DudeModel");
  ASSERT_EQ(data->MaterialsDataGetMaterials().GetCount(), std::size(cases));
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.flags);
    ROrbMaterialsMat* mat = data->MaterialsDataGetMaterial(i);
    ASSERT_NE(mat, nullptr);
    const std::string name = " Mat " + std::to_string(c.flags);  // not trimmed
    EXPECT_EQ(mat->MaterialGetName(), name);
    EXPECT_EQ(mat->MaterialGetIndex(), i);
    EXPECT_EQ(model->OrbObjGetAttributes()->AttrTableGetStringNamed("MaterialName", i, "-"), name);
    ROrbMaterialsMat::CLevel& level = mat->MaterialGetLevel0();
    EXPECT_EQ(level.flags, c.materialFlags);
    EXPECT_EQ(level.srcBlend, c.src);
    EXPECT_EQ(level.dstBlend, c.dst);
    EXPECT_EQ(level.colors[ENT_MATERIAL_COLOR_CONSTANT], c.constant);
    EXPECT_EQ(level.colors[ENT_MATERIAL_COLOR_DIFFUSE], 0xFFFFFFFFu);
    EXPECT_EQ(level.stages[0].colorOp, c.colorOp);
    EXPECT_EQ(level.stages[0].flags, c.stageFlags);
    EXPECT_STREQ(level.stages[0].StageGetTextureName(), c.textureName);
    EXPECT_EQ(level.stages[1].flags, 1u);
  }
}

// Skeletons: which are built and which are refused, before the confirmation box,
// with which log line.
TEST_F(PskImportTest, SkeletonsAreCheckedBeforeTheConfirmation) {
  struct Case {
    const char* name;
    uint32_t bones;
    std::vector<std::pair<uint32_t, uint32_t>> parents;  // (bone, parent) over a chain
    bool built;
    const char* logLine;
  } cases[] = {
      {"stored parent 5 on bone 0", 10, {{0, 5}}, true, "Bone 0 (Bone0): No parent (stored 5)"},
      {"stored parent 10 on bone 0", 10, {{0, 10}}, false,
       "Aborting import; Bone 0 (Bone0) has out-of-bounds parent 10 (only 10 bones present)"},
      {"a parent past the bones", 4, {{2, 0xFFFFFFFFu}}, false,
       "Aborting import; Bone 2 (Bone2) has out-of-bounds parent -1 (only 4 bones present)"},
      {"a self-parent", 4, {{3, 3}}, false, "Aborting import; Bone 3 (Bone3) has circular dependency in ancestry"},
      {"a pair", 4, {{1, 2}, {2, 1}}, false, "Aborting import; Bone 1 (Bone1) has circular dependency in ancestry"},
      {"a chain into a pair", 5, {{1, 2}, {2, 3}, {3, 2}}, false,
       "Aborting import; Bone 1 (Bone1) has circular dependency in ancestry"},
      {"255 bones", 255, {}, true, "Bone 254 (Bone254): Parent 253"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    PskFixture f = meshport_test::SmallPsk();
    f.ChainOfBones(c.bones);
    for (auto [bone, parent] : c.parents) f.bones[bone].parent = parent;
    f.weights.clear();
    Answers answers;
    answers.confirm = c.built ? IDYES : 0;
    EXPECT_TRUE(Import(f, answers) == c.built);
    EXPECT_NE(log.Text().find(c.logLine), std::string::npos) << log.Text();
    EXPECT_EQ(ShownTexts("Confirm Import").size(), c.built ? 1u : 0u);
    EXPECT_EQ(file->TreeGetChildCount(), c.built ? uint32_t(PSK_SLOT_COUNT) : 0u);
    if (c.built) EXPECT_EQ(Int(Find<ROrbBoneHierarchy>("DudeHierarchy"), "BoneCount"), int32_t(c.bones));
  }
}

// A kept hierarchy is not built, so its bones are not checked.
TEST_F(PskImportTest, AKeptHierarchyIsNotChecked) {
  auto* kept = ImportNew<ROrbBoneHierarchy>(file, "DudeHierarchy");
  PskFixture f = meshport_test::SmallPsk();
  f.bones[1].parent = 1;
  Answers answers;
  answers.replaceBox = true;
  ASSERT_TRUE(Import(f, answers));
  EXPECT_EQ(Find<ROrbBoneHierarchy>("DudeHierarchy"), kept);
  EXPECT_EQ(Attr(Find<ROrbBonePoints>("DudeBonePoints"), "BoneHierarchy"), kept);
}

// Counts, indices and bone names the studio cannot hold are refused right after reading,
// before any box, with one warning naming chunk, record and value.
TEST_F(PskImportTest, RefusesIndicesOutOfRange) {
  struct Case {
    const char* name;
    std::function<void(PskFixture&)> change;
    const char* warning;
  } cases[] = {
      {"vertex point", [](PskFixture& f) { f.vertices[2].point = 4; },
       "the vertices chunk's record 2 names point 4 (only 4 present)"},
      {"triangle vertex", [](PskFixture& f) { f.triangles[1].c = 4; },
       "the triangles chunk's record 1 names vertex 4 (only 4 present)"},
      {"triangle material", [](PskFixture& f) { f.triangles[0].material = 2; },
       "the triangles chunk's record 0 names material 2 (only 2 present)"},
      {"weight point", [](PskFixture& f) { f.weights[5].point = 9; },
       "the weights chunk's record 5 names point 9 (only 4 present)"},
      {"weight bone", [](PskFixture& f) { f.weights[4].bone = 2; },
       "the weights chunk's record 4 names bone 2 (only 2 present)"},
      {"two bones of one name", [](PskFixture& f) { f.bones[1].name = "Root"; },
       "bones 0 and 1 are both named \"Root\" (letter case aside); a bone is found by its name"},
      {"two bones of one name in other letters, far apart",
       [](PskFixture& f) {
         f.ChainOfBones(9);
         f.bones[8].name = " bone3 ";
       },
       "bones 3 and 8 are both named \"bone3\" (letter case aside)"},
      {"two materials of one name that differ in texture",
       [](PskFixture& f) {
         f.materials[1].name = f.materials[0].name;
         f.materials[1].texture = f.materials[0].texture + 1;
       },
       "materials 0 and 1 are both named"},
      {"two materials of one name in other letters that differ in flags",
       [](PskFixture& f) {
         f.materials[1] = f.materials[0];
         for (char& c : f.materials[1].name) c = char(std::toupper(static_cast<unsigned char>(c)));
         f.materials[1].flags ^= 0x20;
       },
       "(letter case aside) but differ; a material is found by its name"},
      {"256 bones", [](PskFixture& f) { f.ChainOfBones(256); },
       "the bones chunk holds 256 records; at most 255 can be imported"},
      {"65,537 points", [](PskFixture& f) { f.points.resize(0x10001); },
       "the points chunk holds 65537 records; at most 65536 can be imported"},
      {"65,537 vertices",
       [](PskFixture& f) {
         f.triangles.clear();
         f.vertices.resize(0x10001, PskFixture::Vertex{0, 0, 0});
       },
       "the vertices chunk holds 65537 records; at most 65536 can be imported"},
      {"65,537 materials", [](PskFixture& f) { f.materials.resize(0x10001, PskFixture::Material{"M", -1, 0}); },
       "the materials chunk holds 65537 records; at most 65536 can be imported"},
      {"65,536 weights on one point", [](PskFixture& f) { f.weights.assign(0x10000, {1.0f, 1, 0}); },
       "point 1 has 65536 weights after 0 of the points before it; a skin holds at most 65535 a point, starting "
       "at most at weight 65535"},
      {"a point's first weight past 65,535",
       [](PskFixture& f) {
         f.weights.assign(0xFFFF, {1.0f, 0, 0});
         f.weights.push_back({1.0f, 2, 1});
         f.weights.push_back({1.0f, 3, 1});
       },
       "point 3 has 1 weights after 65536 of the points before it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser::Reset();
    log.Clear();
    PskFixture f = meshport_test::SmallPsk();
    c.change(f);
    Answers none;
    none.prefixBox = false;
    none.confirm = 0;
    EXPECT_FALSE(Import(f, none));
    EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
    EXPECT_TRUE(ScriptedUser::History().empty());
    EXPECT_EQ(file->TreeGetChildCount(), 0u);
  }
}

// Two materials of one name that are alike lose nothing to the look-up by name:
// the import goes on.
TEST_F(PskImportTest, TwoMaterialsAlikeOfOneNameAreImported) {
  PskFixture f = meshport_test::SmallPsk();
  f.materials[1] = f.materials[0];
  Answers answers;
  ASSERT_TRUE(Import(f, answers)) << log.Text();
  EXPECT_EQ(Find<ROrbMaterials>("DudeMaterials")->MaterialsGetMatCount(), 2u);
}

// Each point's weights, counted in point order whatever the order of the weight
// records, are held to the skin's point record: at most 65,535 a point, the first
// at most weight 65,535. A point without weights fits anywhere.
TEST(PskImportCheckTest, PointWeightsAreHeldToTheSkinsPointRecord) {
  struct Case {
    uint32_t perPoint[4];  // weights of each of the four points
    bool reversed;         // the records listed last point first
    const char* refusal;   // null: taken
  } cases[] = {
      {{65535, 0, 0, 0}, false, nullptr},
      {{65535, 65535, 0, 0}, true, nullptr},
      {{65535, 1, 0, 0}, false, nullptr},
      {{65535, 1, 0, 0}, true, nullptr},
      {{0, 65536, 0, 0}, false, "point 1 has 65536 weights after 0 of the points before it"},
      {{65535, 1, 1, 0}, true, "point 2 has 1 weights after 65536 of the points before it"},
      {{1, 65535, 0, 3}, false, "point 3 has 3 weights after 65536 of the points before it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.perPoint[0]) + " " + std::to_string(c.perPoint[1]) + " " +
                 std::to_string(c.perPoint[2]) + " " + std::to_string(c.perPoint[3]) + (c.reversed ? " reversed" : ""));
    PskFixture f = meshport_test::SmallPsk();
    f.weights.clear();
    for (uint32_t p = 0; p < 4; ++p)
      for (uint32_t k = 0; k < c.perPoint[p]; ++k) f.weights.push_back({1.0f, p, k & 1});
    if (c.reversed) std::reverse(f.weights.begin(), f.weights.end());
    const std::vector<uint8_t> bytes = f.Bytes();
    SPskFile psk;
    ASSERT_TRUE(PskFileReadFromBytes(bytes.data(), bytes.size(), psk));
    ImportTakeRefusal();
    EXPECT_EQ(PskImportCheck(psk, "Dude.psk"), !c.refusal);
    const std::string refusal = ImportTakeRefusal();
    if (c.refusal)
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    else
      EXPECT_EQ(refusal, "");
  }
}

// Names are shown as they are: a per-cent sign literally, a ';' as ',' in the
// replace list, so that one name stays one entry (the object keeps its name).
TEST_F(PskImportTest, PrefixesWithPerCentAndCharactersNoNameMayHold) {
  auto* model = ImportNew<ROrbModel>(file, "5%sModel");
  std::vector<std::string> entries;
  Answers answers;
  answers.refusedPrefix = "5%;s";
  answers.prefix = "5%s";
  answers.replaceBox = true;
  answers.replaceEntries = &entries;
  ASSERT_TRUE(Import(meshport_test::SmallPsk(), answers));
  EXPECT_EQ(ShownTexts("Object Prefix"),
            std::vector<std::string>{
                "The prefix \"5%;s\" holds ';', which no object's name may hold.  Please choose another prefix."});
  EXPECT_EQ(entries, std::vector<std::string>{"5%sModel"});
  const std::vector<std::string> confirm = ShownTexts("Confirm Import");
  ASSERT_EQ(confirm.size(), 1u);
  EXPECT_NE(confirm[0].find("\tAdd: 5%sHierarchy\n"), std::string::npos) << confirm[0];
  EXPECT_NE(confirm[0].find("\tKeep: 5%sModel\n"), std::string::npos);
  EXPECT_EQ(Find<ROrbModel>("5%sModel"), model);
  EXPECT_NE(Find<ROrbBlueprint>("5%s"), nullptr);
}

// No PSK import makes an object of a name the rule of object names refuses, nor a
// second object of a name the file has: such a name stops the import before the
// confirmation, saying why, with nothing made.
TEST_F(PskImportTest, NamesTheRuleRefusesStopTheImportBeforeAnythingIsMade) {
  struct Case {
    const char* what;
    const char* fileName;            // of the PSK file: the default prefix
    const char* existing;            // a scripts object of this name in the file first (null: none)
    const char* refusedPrefix;       // typed first and refused by the prefix box
    const char* prefix;              // typed (or "" for the default)
    const char* refusal;             // null: imported
  } cases[] = {
      {"a slash typed", "Dude.psk", nullptr, "Hero/Left", "Hero", nullptr},
      {"a backslash typed", "Dude.psk", nullptr, "Hero\\Left", "Hero", nullptr},
      {"a blank first typed", "Dude.psk", nullptr, " Hero", "Hero", nullptr},
      {"a default prefix with a semicolon", "a;b.psk", nullptr, nullptr, "",
       "the name \"a;bHierarchy\" holds ';', which no object's name may hold; nothing is imported"},
      {"a name another type has", "Dude.psk", "DudeModel", nullptr, "",
       "the file has an object named \"DudeModel\" of another type than the OrbModel the import makes; nothing is "
       "imported"},
      {"the blueprint's name another type has, in another case", "Dude.psk", "dude", nullptr, "",
       "the file has an object named \"Dude\" of another type than the OrbBlueprint the import makes; nothing is "
       "imported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartAgain();
    ImportTakeRefusal();
    if (c.existing) ImportNew<ROrbScripts>(file, c.existing);
    const std::vector<std::string> before = meshport_test::FileObjects(file);
    Answers answers;
    answers.refusedPrefix = c.refusedPrefix;
    answers.prefix = c.prefix;
    if (c.refusal) answers.confirm = 0;
    EXPECT_EQ(Import(meshport_test::SmallPsk(), answers, c.fileName), c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_NE(ImportTakeRefusal().find(c.refusal), std::string::npos);
      EXPECT_EQ(meshport_test::FileObjects(file), before);
      continue;
    }
    EXPECT_NE(Find<ROrbBlueprint>("Hero"), nullptr);
    EXPECT_EQ(ShownTexts("Object Prefix").size(), 1u);
  }
}

// Every way out before the confirmation leaves the file as it was.
TEST_F(PskImportTest, CancelledChoicesChangeNothing) {
  ROrbModel* model = ImportNew<ROrbModel>(file, "DudeModel");
  Answers cancelPrefix, cancelReplace, answerNo;
  cancelPrefix.prefix = nullptr;
  cancelPrefix.confirm = 0;
  cancelReplace.replaceBox = true;
  cancelReplace.cancelReplace = true;
  cancelReplace.confirm = 0;
  answerNo.replaceBox = true;
  answerNo.replace = {0};
  answerNo.confirm = IDNO;
  for (const Answers& answers : {cancelPrefix, cancelReplace, answerNo}) {
    EXPECT_FALSE(Import(meshport_test::SmallPsk(), answers));
    EXPECT_EQ(meshport_test::FileObjects(file), std::vector<std::string>{"OrbModel:DudeModel"});
    EXPECT_EQ(Find<ROrbModel>("DudeModel"), model);
  }
}

// Without a level-of-detail class the last slot is left out of the lists and the
// build, with a warning; everything else is imported.
TEST_F(PskImportTest, WithoutTheLodClassTheLastSlotIsLeftOut) {
  ASSERT_TRUE(Import(meshport_test::SmallPsk(), Answers(), "Dude.psk", "RNoSuchLodInfo"));
  EXPECT_NE(log.Text().find("no object class \"RNoSuchLodInfo\" is registered; DudeLod is not made"),
            std::string::npos);
  EXPECT_EQ(file->TreeGetChildCount(), uint32_t(PSK_SLOT_COUNT - 1));
  EXPECT_EQ(ShownTexts("Confirm Import")[0].find("DudeLod"), std::string::npos);
  EXPECT_EQ(Find<ROrbTriangles>("DudeTriangles")->OrbObjGetAttributes()->AttrTableFind("LodInfo", 0), 0u);
}

// A kept triangles object is read only as far as it goes: a missing level, fewer
// triangles than the file's, vertices past the new ones.
TEST_F(PskImportTest, AKeptTrianglesObjectIsReadWithinItsBounds) {
  struct Case {
    const char* name;
    std::vector<SEntModelTrisTri> tris;  // of the kept level; none: no level
    bool level;
    std::vector<uint16_t> materials;  // of the new vertices
  } cases[] = {
      {"no level", {}, false, {0, 0, 0, 0}},
      {"one triangle, a vertex past the new ones", {{7, {3, 1, 9}}}, true, {0, 7, 0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    auto* kept = ImportNew<ROrbTriangles>(file, "DudeTriangles");
    if (c.level) {
      ROrbTrianglesData* data = kept->OrbTrianglesGetData(false);
      data->TrianglesAddLevels(1);
      for (const SEntModelTrisTri& t : c.tris) data->TrianglesGetLevels()[0].LevelGetTriArray().AddItem(t);
    }
    Answers answers;
    answers.replaceBox = true;
    ASSERT_TRUE(Import(meshport_test::SmallPsk(), answers));
    TDatArray<SEntModelVertex>& v = Find<ROrbVertices>("DudeVertices")->OrbVerticesGetData(false)->VerticesGetVertices();
    ASSERT_EQ(v.GetCount(), c.materials.size());
    for (uint32_t w = 0; w < v.GetCount(); ++w) EXPECT_EQ(v[w].material, c.materials[w]) << "vertex " << w;
    EXPECT_EQ(Attr(kept, "LodInfo"), FindObjectInFile(file, "DudeLod", LodClass()));
    for (const SEntModelSkinNormal& n : Find<ROrbBonePoints>("DudeBonePoints")->BonePointsGetData(false)->BonePointsGetNormals())
      EXPECT_TRUE(Near(n.normal, VVec3(0, 0, 0)));  // the kept level has no links
  }
}

// A mesh whose links pass the 16-bit limits: the normals come from the triangles.
TEST_F(PskImportTest, NormalsWithoutLinksComeFromTheTriangles) {
  constexpr uint32_t kSide = 200;
  PskFixture f;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      f.points.push_back({float(x), float(y), 0.0f});
      f.vertices.push_back({uint16_t(y * kSide + x), 0, 0});
    }
  for (uint32_t y = 0; y + 1 < kSide; ++y)
    for (uint32_t x = 0; x + 1 < kSide; ++x) {
      const uint16_t a = uint16_t(y * kSide + x), b = uint16_t(a + 1), c = uint16_t(a + kSide), d = uint16_t(c + 1);
      f.triangles.push_back({a, b, d, 0});
      f.triangles.push_back({a, d, c, 0});
    }
  f.materials = {{"M", -1, 0}};
  f.ChainOfBones(1);
  ASSERT_TRUE(Import(f, Answers()));
  EXPECT_NE(log.Text().find("DudeTriangles: the triangles' links could not be built"), std::string::npos);
  const TDatArray<SEntModelSkinNormal>& normals =
      Find<ROrbBonePoints>("DudeBonePoints")->BonePointsGetData(false)->BonePointsGetNormals();
  ASSERT_EQ(normals.GetCount(), kSide * kSide);
  const VVec3 up = normals[0].normal;
  EXPECT_TRUE(Near(up, VVec3(0, 1, 0)) || Near(up, VVec3(0, -1, 0))) << Str(up);  // the file's z=0 plane
  for (uint32_t p = 0; p < normals.GetCount(); ++p)
    if (!Near(normals[p].normal, up)) FAIL() << "point " << p << " " << Str(normals[p].normal);
}

TEST_F(PskImportTest, SavedAndReopenedObjectsKeepTheirReferences) {
  ASSERT_TRUE(Import(meshport_test::SmallPsk(), Answers()));
  ASSERT_TRUE(file->OrbFileSave());
  ws.Clear();
  file = ws.LoadFile("Art.orb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->TreeGetChildCount(), uint32_t(PSK_SLOT_COUNT));
  auto* model = Find<ROrbModel>("DudeModel");
  auto* blueprint = Find<ROrbBlueprint>("Dude");
  auto* points = Find<ROrbBonePoints>("DudeBonePoints");
  auto* triangles = Find<ROrbTriangles>("DudeTriangles");
  ASSERT_TRUE(model && blueprint && points && triangles);
  EXPECT_EQ(Attr(model, "Vertices"), Find<ROrbVertices>("DudeVertices"));
  EXPECT_EQ(Attr(model, "Triangles"), triangles);
  EXPECT_EQ(Attr(model, "BonePoints"), points);
  EXPECT_EQ(Attr(model, "TexUVFrames"), Find<ROrbTexUVFrames>("DudeTexUV"));
  EXPECT_EQ(Attr(model, "Materials"), Find<ROrbMaterials>("DudeMaterials"));
  EXPECT_EQ(Attr(blueprint, "Model"), model);
  EXPECT_EQ(Attr(blueprint, "Scripts"), Find<ROrbScripts>("DudeScripts"));
  EXPECT_EQ(Attr(points, "BoneHierarchy"), Find<ROrbBoneHierarchy>("DudeHierarchy"));
  EXPECT_EQ(Attr(triangles, "LodInfo"), FindObjectInFile(file, "DudeLod", LodClass()));
  EXPECT_TRUE(Near(points->BonePointsGetData(false)->BonePointsGetPoints()[1].position, VVec3(1, 3, -2)));
  EXPECT_EQ(triangles->OrbTrianglesGetLevel(0)->TrisGetTriangleCount(), 2u);
  EXPECT_EQ(Find<ROrbMaterials>("DudeMaterials")->MaterialsGetMatCount(), 2u);
  EXPECT_EQ(Find<ROrbBoneHierarchy>("DudeHierarchy")->HierGetNode(1)->TreeGetParent(),
            Find<ROrbBoneHierarchy>("DudeHierarchy")->HierGetNode(0));
}

// A PSK made for the import's sweep: every index one step from its chunk's end,
// bones and materials whose names differ in one digit (each material from the next
// in its flags or its texture alone), some in letter case as well and one bone's
// by a blank after it, and bones 1, 2 and 3 each the child of the next, bone 3 of
// bone 0 (so that one step makes a loop that bone 1 leads into but is not part of).
PskFixture SweepPsk() {
  PskFixture f;
  f.points = {{0, 0, 0}, {1, 2, 3}, {0, 1, 0}, {0, 0, 1}};
  f.vertices = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 0.0f, 0.5f}, {3, 1.0f, 1.0f}};
  f.triangles = {{0, 1, 2, 0}, {0, 2, 3, 2}};
  f.materials = {{"Skin1", 2, 0x22}, {"sKin2", 2, 0x00}, {"Skin3", 3, 0x00}};
  f.bones = {{"Arm1", 0, {0, 0, 0, 1}, {0, 0, 0}},
             {"aRm2", 2, {0, 0, 0, 1}, {0, 0, 1}},
             {"Arm3", 3, {0, 0, 0, 1}, {0, 1, 0}},
             {"Arm4 ", 0, {0, 0, 0, 1}, {1, 0, 0}}};
  f.weights = {{1.0f, 0, 0}, {0.5f, 1, 0}, {0.5f, 1, 1}, {1.0f, 2, 1}, {0.25f, 3, 0}, {0.75f, 3, 1}};
  return f;
}

// A PSK of two points whose first has the most weights a point may have (and the
// second's first weight the last a skin may start at); and the same file with one
// more weight of the first, counted in the weights chunk's header.
std::vector<uint8_t> MostWeightsPsk(std::vector<uint8_t>& oneMore) {
  PskFixture f;
  f.points = {{0, 0, 0}, {1, 0, 0}};
  f.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  f.triangles = {{0, 1, 2, 0}};
  f.materials = {{"Skin", -1, 0}};
  f.ChainOfBones(1);
  f.weights.assign(ORB_SKIN_MAX_POINT_WEIGHTS, {1.0f / ORB_SKIN_MAX_POINT_WEIGHTS, 0, 0});
  f.weights.push_back({1.0f, 1, 0});
  const std::vector<uint8_t> bytes = f.Bytes();
  f.weights.push_back({1.0f, 0, 0});
  oneMore = f.Bytes();
  return bytes;
}

std::string Folded(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
std::string Blankless(const std::string& text) {
  size_t from = 0, to = text.size();
  while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
  while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
  return text.substr(from, to - from);
}

// Whether a PSK read whole may be imported, judged apart from the import: every
// index inside its chunk, bone names unique (blanks around them and letter case
// aside), materials of one name alike, each point's weights within a skin's
// point record, every bone's parent a bone and its parents leading to bone 0.
bool PskImportable(const SPskFile& psk) {
  const uint32_t points = psk.points.GetCount(), vertices = psk.vertices.GetCount(),
                 materials = psk.materials.GetCount(), bones = psk.bones.GetCount();
  for (const SPskVertex& v : psk.vertices)
    if (v.point >= points) return false;
  for (const SPskTriangle& t : psk.triangles)
    if (t.vertex[0] >= vertices || t.vertex[1] >= vertices || t.vertex[2] >= vertices || t.material >= materials)
      return false;
  std::vector<uint64_t> perPoint(points);
  for (const SPskWeight& w : psk.weights) {
    if (w.point >= points || w.bone >= bones) return false;
    ++perPoint[w.point];
  }
  uint64_t first = 0;
  for (const uint64_t count : perPoint) {
    if (count > ORB_SKIN_MAX_POINT_WEIGHTS || (count && first > ORB_SKIN_MAX_FIRST_WEIGHT)) return false;
    first += count;
  }
  std::set<std::string> names;
  for (const SPskBone& b : psk.bones)
    if (!names.insert(Folded(Blankless(ChunkName(b.name)))).second) return false;
  std::map<std::string, const SPskMaterial*> byName;
  for (const SPskMaterial& m : psk.materials) {
    const auto [at, added] = byName.emplace(Folded(ChunkName(m.name)), &m);
    if (!added && (at->second->texture != m.texture || at->second->flags != m.flags)) return false;
  }
  for (const SPskBone& b : psk.bones)
    if (b.parent >= bones) return false;  // bone 0's too, though it is the root
  for (uint32_t i = 0; i < bones; ++i) {
    uint32_t at = i, steps = 0;
    while (at != 0 && steps++ <= bones) {
      if (psk.bones[at].parent >= bones) return false;
      at = psk.bones[at].parent;
    }
    if (at != 0) return false;
  }
  return true;
}

// What an import must make of a PSK, record by record of every kind: the vertices'
// points, the triangles' corners and materials, the bones' parents and names, the
// distinct materials, the points, their weights and the texture coordinates.
std::vector<std::string> DeclaredModel(const SPskFile& psk) {
  std::vector<std::string> out;
  std::string line = "vertices";
  for (const SPskVertex& v : psk.vertices) line += " " + std::to_string(v.point);
  out.push_back(line);
  line = "triangles";
  for (const SPskTriangle& t : psk.triangles)
    line += " " + std::to_string(t.vertex[0]) + "," + std::to_string(t.vertex[1]) + "," +
            std::to_string(t.vertex[2]) + ":" + std::to_string(t.material);
  out.push_back(line);
  line = "bones";
  for (uint32_t i = 0; i < psk.bones.GetCount(); ++i)
    line += " " + Blankless(ChunkName(psk.bones[i].name)) + "<" +
            (i ? std::to_string(psk.bones[i].parent) : std::string("-"));
  out.push_back(line);
  std::set<std::string> materials;
  for (const SPskMaterial& m : psk.materials) materials.insert(Folded(ChunkName(m.name)));
  out.push_back("materials " + std::to_string(materials.size()));
  std::vector<size_t> weights(psk.points.GetCount());
  for (const SPskWeight& w : psk.weights) ++weights[w.point];
  line = "points";
  for (const size_t n : weights) line += " " + std::to_string(n);
  out.push_back(line);
  out.push_back("texture coordinates " + std::to_string(psk.vertices.GetCount()));
  return out;
}

// The same, read from the objects an import made in `file`.
std::vector<std::string> ImportedModel(ROrbFile* file) {
  std::vector<std::string> out;
  auto find = [file](const char* name, RClass* kind) { return FindObjectInFile(file, name, kind); };
  std::string line = "vertices";
  if (auto* v = ObjCast<ROrbVertices>(find("DudeVertices", ROrbVertices::StaticGetClass())))
    for (const SEntModelVertex& x : v->OrbVerticesGetData(false)->VerticesGetVertices())
      line += " " + std::to_string(x.point);
  out.push_back(line);
  line = "triangles";
  if (auto* t = ObjCast<ROrbTriangles>(find("DudeTriangles", ROrbTriangles::StaticGetClass())))
    if (ROrbTrianglesData::CTriLevel* level = t->OrbTrianglesGetLevel(0))
      for (const SEntModelTrisTri& x : level->LevelGetTriArray())
        line += " " + std::to_string(x.vertex[0]) + "," + std::to_string(x.vertex[1]) + "," +
                std::to_string(x.vertex[2]) + ":" + std::to_string(x.material);
  out.push_back(line);
  line = "bones";
  if (auto* h = ObjCast<ROrbBoneHierarchy>(find("DudeHierarchy", ROrbBoneHierarchy::StaticGetClass())))
    for (uint32_t i = 0; i < h->HierGetNodeCount(); ++i) {
      REntNode* node = h->HierGetNode(i);
      REntNode* parent = node->TreeGetParent();
      line += " " + std::string(node->NodeGetName()) + "<" +
              (parent ? std::to_string(parent->NodeGetIndex()) : std::string("-"));
    }
  out.push_back(line);
  auto* m = ObjCast<ROrbMaterials>(find("DudeMaterials", ROrbMaterials::StaticGetClass()));
  out.push_back("materials " + std::to_string(m ? m->MaterialsGetMatCount() : 0));
  line = "points";
  if (auto* p = ObjCast<ROrbBonePoints>(find("DudeBonePoints", ROrbBonePoints::StaticGetClass())))
    for (const SEntModelSkinPoint& x : p->BonePointsGetData(false)->BonePointsGetPoints())
      line += " " + std::to_string(x.weights.GetCount());
  out.push_back(line);
  size_t uvs = 0;
  if (auto* t = ObjCast<ROrbTexUVFrames>(find("DudeTexUV", ROrbTexUVFrames::StaticGetClass()))) {
    auto& frames = t->OrbTexUVFramesGetData(false)->TexUVFramesGetFrames();
    uvs = frames.GetCount() ? frames[0].GetCount() : 0;
  }
  out.push_back("texture coordinates " + std::to_string(uvs));
  return out;
}

// What of a PSK read whole the import looks at, apart from the floats: the copies
// alike in it import alike, so each is imported once.
std::string ImportKey(const SPskFile& psk) {
  std::string key = std::to_string(psk.points.GetCount()) + "|";
  for (const SPskVertex& v : psk.vertices) key += std::to_string(v.point) + ",";
  key += "|";
  for (const SPskTriangle& t : psk.triangles)
    key += std::to_string(t.vertex[0]) + "," + std::to_string(t.vertex[1]) + "," + std::to_string(t.vertex[2]) +
           "," + std::to_string(t.material) + ";";
  key += "|";
  for (const SPskMaterial& m : psk.materials)
    key += ChunkName(m.name) + "," + std::to_string(m.texture) + "," + std::to_string(m.flags) + ";";
  key += "|";
  for (const SPskBone& b : psk.bones) key += ChunkName(b.name) + "," + std::to_string(b.parent) + ";";
  key += "|";
  for (const SPskWeight& w : psk.weights) key += std::to_string(w.point) + "," + std::to_string(w.bone) + ";";
  return key;
}

// Damaged copies of small PSKs that still read (each byte changed, one more and one
// less): each is imported once for what the import looks at, and is refused with a
// reason and makes nothing exactly when it breaks a rule of the import; otherwise
// it makes the model its records declare, record by record of every kind, and the
// file saved after it reads back the same. The files: one of every index one step
// from its chunk's end, and one whose first point has the most weights a point may
// have (as written, and with one weight more).
TEST_F(PskImportTest, DamagedCopiesThatReadImportAndSaveWhole) {
  // The counts of the imported objects, as "Type:Name Attribute=value".
  auto counts = [](ROrbFile* f) {
    std::vector<std::string> out;
    for (TDatTreeIter<ROrbTreeItem> it(f); it; ++it) {
      auto* object = ObjCast<ROrbObject>(*it);
      if (!object) continue;
      const std::string name = std::string(object->OrbObjGetTypeName()) + ":" + object->OrbItemGetName();
      for (const char* attr : {"BoneCount", "PointCount", "VertexCount", "LevelCount", "MaterialCount",
                               "RelayCount", "FrameCount", "TextureStageCount"}) {
        const int32_t v = object->OrbObjGetAttributes()->AttrTableGetIntNamed(attr, 0, -1);
        if (v >= 0) out.push_back(name + " " + attr + "=" + std::to_string(v));
      }
    }
    return out;
  };
  std::vector<uint8_t> oneWeightMore;
  const std::vector<uint8_t> mostWeights = MostWeightsPsk(oneWeightMore);
  const std::vector<uint8_t> small = SweepPsk().Bytes();
  struct Sample {
    const char* name;
    std::vector<trv::testing::DamagedCopy> copies;
  } samples[] = {
      {"every index at its end", trv::testing::DamagedCopies(small, small.size(), {})},
      {"the most weights of a point",
       {{"as written", mostWeights}, {"one weight more of the first point", oneWeightMore}}},
  };
  {
    const auto offByOne = trv::testing::OffByOneCopies(small, small.size());
    samples[0].copies.insert(samples[0].copies.end(), offByOne.begin(), offByOne.end());
  }
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    std::set<std::string> seen;
    size_t imported = 0, refused = 0;
    for (const trv::testing::DamagedCopy& copy : s.copies) {
      SPskFile psk;
      if (!PskFileReadFromBytes(copy.bytes.data(), copy.bytes.size(), psk) || !seen.insert(ImportKey(psk)).second)
        continue;
      SCOPED_TRACE(copy.what);
      const bool importable = PskImportable(psk);
      // A new file each time: the one the copy before saved goes first.
      std::remove((ws.root + "/Art.orb").c_str());
      StartAgain();
      ImportTakeRefusal();
      Answers().Queue();
      const bool ok = ImportPsk(psk, "/data/Dude.psk", file);
      ScriptedUser::Reset();  // a refused import leaves its answers unasked
      EXPECT_EQ(ok, importable);
      if (!ok) {
        ++refused;
        EXPECT_FALSE(ImportTakeRefusal().empty()) << "refused without a reason";
        EXPECT_EQ(file->TreeGetChildCount(), 0u) << "a refused import makes nothing";
        continue;
      }
      ++imported;
      const std::vector<std::string> declared = DeclaredModel(psk);
      EXPECT_EQ(ImportedModel(file), declared);
      const std::vector<std::string> made = counts(file);
      ASSERT_TRUE(file->OrbFileSave());
      ws.Clear();
      file = ws.LoadFile("Art.orb");
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(counts(file), made);
      EXPECT_EQ(ImportedModel(file), declared) << "read back from the saved file";
    }
    EXPECT_GT(imported, 0u);
    EXPECT_GT(refused, 0u);
  }
}

}  // namespace

// A model of more vertices than the render window draws is legal in the format and
// imports whole, but the confirmation says it will not be shown; one that fits is
// confirmed without a word of it.
TEST_F(PskImportTest, TheConfirmationSaysAModelIsTooLargeToShow) {
  const struct {
    uint32_t columns, rows;
    bool said;
  } cases[] = {{256, 128, false}, {256, 129, true}, {200, 200, true}};
  for (const auto& c : cases) {
    const uint32_t count = c.columns * c.rows;
    SCOPED_TRACE(count);
    StartAgain();
    // A flat sheet of columns x rows points, one vertex each, bound to one bone.
    PskFixture sheet;
    for (uint32_t y = 0; y < c.rows; ++y)
      for (uint32_t x = 0; x < c.columns; ++x) {
        sheet.points.push_back({float(x), float(y), 0.0f});
        sheet.vertices.push_back({uint16_t(sheet.points.size() - 1), 0.0f, 0.0f});
        sheet.weights.push_back({1.0f, uint32_t(sheet.points.size() - 1), 0});
      }
    for (uint32_t y = 0; y + 1 < c.rows; ++y)
      for (uint32_t x = 0; x + 1 < c.columns; ++x) {
        const uint16_t a = uint16_t(y * c.columns + x), b = uint16_t(a + 1), d = uint16_t(a + c.columns);
        sheet.triangles.push_back({a, b, d, 0});
      }
    sheet.materials = {{"Skin", 0, 0}};
    sheet.bones = {{"Root", 0, {0, 0, 0, 1}, {0, 0, 0}}};
    ASSERT_TRUE(Import(sheet, Answers(), "Sheet.psk"));
    const std::vector<std::string> confirmations = ShownTexts("Confirm Import");
    ASSERT_EQ(confirmations.size(), 1u);
    const std::string line = "The model has " + std::to_string(count) +
                             " vertices, more than the 32768 the render window can draw: it will be imported and "
                             "saved, but it is too large to show.";
    EXPECT_EQ(confirmations[0].find(line) != std::string::npos, c.said) << confirmations[0];
    EXPECT_EQ(confirmations[0].find("too large to show") != std::string::npos, c.said) << confirmations[0];
    auto* triangles = Find<ROrbTriangles>("SheetTriangles");
    ASSERT_NE(triangles, nullptr);
    ROrbTrianglesData::CTriLevel* level = triangles->OrbTrianglesGetLevel(0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->LevelGetVertexCount(), count) << "imported whole";
  }
}
