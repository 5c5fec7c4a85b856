// What the render window shows of an entity: golden frames of a lit cube, the
// textured cube and its wireframe, a blended priority-1 material over priority 0, a
// cube-map reflection, a sword attached to a hand node and a ragdoll over a cube. Each frame is compared
// with its PNG in golden/ (each channel within 2).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "GoldenFrame.h"
#include "Editor/MeshGenerators.h"
#include "Editor/tests/EdTestSupport.h"
#include "Editor/tests/MeshTestSupport.h"
#include "Orb/MaterialCodes.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Physics/OrbRagdoll.h"
#include "View/EdRenderWindow.h"
#include "d3d8/FramePng.h"
#include "win32/Display.h"
#include "XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace TRV;
using namespace drawtest;

namespace {

class EntityFrameTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_TRUE(D3DU_Init(false));
    window = static_cast<WEdRenderWindow*>(ED_RenderCreateWindow(0, 0, 128, 96));
    ASSERT_NE(window, nullptr);
    textures = std::make_unique<ScratchTextures>();
    file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(textures->workspace);
    file->OrbItemSetName(COrbRefString("Shapes.orb"));
  }
  void TearDown() override {
    ED_RenderGetSwitches() = SRenderDisplaySwitches();
    if (window) {
      window->RenderSetEntity(nullptr);
      delete window;
    }
    D3DU_Shutdown();
    delete cube;
    for (RDrawAttachment* a : attachments) delete a;
    for (RDrawEntity* e : entities) delete e;
    for (CDrawModel* m : models) delete m;
    textures.reset();
    EditorTest::TearDown();
  }

  // A generated cube's blueprint.
  ROrbBlueprint* CubeBlueprint(float side = 260.0f) {
    EXPECT_TRUE(MESH_CreateCube(file, "Box", side));
    return meshtest::NewestSet(file).blueprint;
  }
  // The entity of a generated cube (by default one of side 260), turned so that
  // three faces show.
  REntEntity* Cube(ROrbBlueprint* blueprint = nullptr) {
    if (!blueprint) blueprint = CubeBlueprint();
    cube = blueprint ? blueprint->EntityFactoryNew(nullptr) : nullptr;
    window->mRotationNow[1] = 0.5f;
    window->mRotationNow[2] = 0.6f;
    return cube;
  }
  ROrbMaterialsMat* MaterialOf(REntEntity* e, uint32_t i) { return ObjCast<ROrbMaterialsMat>(e->EntityGetMaterial(i, false)); }
  RDrawEntity* NewEntity(CDrawModel* model) {
    models.push_back(model);
    entities.push_back(new RDrawEntity(model));
    return entities.back();
  }
  // A quad of `size` centred at `at` with one batch of material 0.
  RDrawEntity* Quad(float size, VVec3 at) {
    const float h = size / 2.0f;
    RDrawEntity* e = NewEntity(new CDrawModel(
        {at + VVec3(-h, -h, 0), at + VVec3(-h, h, 0), at + VVec3(h, h, 0), at + VVec3(h, -h, 0)},
        {VVec2(0, 1), VVec2(0, 0), VVec2(1, 0), VVec2(1, 1)}));
    return e;
  }
  // Paints `entity` as the editor does.
  const d3d8::Frame* Paint(REntEntity* entity) {
    window->RenderSetEntity(entity);
    InvalidateRect(window->WindowGetHandle(), nullptr, FALSE);
    win32::ScriptedUser::RunUntilIdle();
    return d3d8::GetLastFrame(window->D3DUWindowGetDevice());
  }
  void ExpectGolden(const std::string& name) { viewtest::ExpectGoldenFrame(window->D3DUWindowGetDevice(), name, 2); }
  // Pixels of the frame that are not the background colour.
  static int Ink(const d3d8::Frame* f, uint32_t background) {
    int ink = 0;
    for (uint32_t p : f->pixels) ink += (p & 0xFFFFFF) != (background & 0xFFFFFF);
    return ink;
  }

  WEdRenderWindow* window = nullptr;
  std::unique_ptr<ScratchTextures> textures;
  ROrbFile* file = nullptr;  // belongs to the workspace
  REntEntity* cube = nullptr;
  std::vector<CDrawModel*> models;
  std::vector<RDrawEntity*> entities;
  std::vector<RDrawAttachment*> attachments;
};

// An 8 x 8 checker of two colours in `path`.
void WriteChecker(const std::string& path, uint32_t a, uint32_t b) {
  std::vector<uint32_t> pixels(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pixels[size_t(y * 8 + x)] = ((x / 2 + y / 2) & 1) ? a : b;
  d3d8::WritePng(path, 8, 8, pixels.data());
}

}  // namespace

TEST_F(EntityFrameTest, ALitCube) {
  REntEntity* e = Cube();
  MaterialOf(e, 0)->MaterialSetColor(ENT_MATERIAL_COLOR_DIFFUSE, 0xFFC08040u);
  MaterialOf(e, 0)->MaterialGetStage(0)->StageSetColorOp(ORB_StageWord(ORB_STAGEOP_SELECTARG2, 0, 0));
  const d3d8::Frame* f = Paint(e);
  ASSERT_NE(f, nullptr);
  EXPECT_GT(Ink(f, 0), f->width * f->height / 10);
  ExpectGolden("lit_cube");
}

TEST_F(EntityFrameTest, TheTexturedCubeAndItsWireframe) {
  WriteChecker(textures->PathOf("Checker.png"), 0xFFFFFFFFu, 0xFF2040C0u);
  REntEntity* e = Cube();
  MaterialOf(e, 0)->MaterialGetStage(0)->StageSetTextureName("Checker");
  Paint(e);
  ExpectGolden("textured_cube");
  // Wireframe: lighting is off and the vertices carry no colour, so the lines take
  // a colour that shows on the background: white on black, black on white.
  window->mWireframe = true;
  const d3d8::Frame* f = Paint(e);
  ASSERT_NE(f, nullptr);
  EXPECT_GT(Ink(f, 0), 200) << "lines show on the black background";
  ExpectGolden("wireframe_cube");
}

TEST_F(EntityFrameTest, ABlendedPriorityOneMaterialOverPriorityZero) {
  RDrawEntity* e = Quad(300.0f, VVec3(0, 0, 0));
  SDrawLevel& level = e->model->AddLevel();
  // Batch 0 is the glass (priority 1, listed first), batch 1 the wall behind it.
  e->model->points.insert(e->model->points.end(), {VVec3(-200, -40, -50), VVec3(-200, 150, -50),
                                                   VVec3(40, 150, -50), VVec3(40, -40, -50)});
  e->model->uvs.insert(e->model->uvs.end(), 4, VVec2(0, 0));
  for (uint16_t i = 4; i < 8; ++i) {
    e->model->vertices.push_back({i, i, 0, 0});
    e->model->uvIndices.push_back(0);
  }
  level.vertexCount = 8;
  level.AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2, 0, 2, 3});
  level.AddBatch(1, ENT_PRIMS_TRIANGLE_LIST, {4, 5, 6, 4, 6, 7});
  ROrbMaterialsMat* glass = e->AddMaterial(1);
  glass->MaterialSetColor(ENT_MATERIAL_COLOR_DIFFUSE, 0x80FF2020u);
  glass->MaterialSetFlags(ORB_MATERIAL_ALPHA_BLEND | ORB_MATERIAL_NO_DEPTH_WRITE);
  glass->MaterialSetBlend(ENT_MATERIAL_BLEND_SRCALPHA, ENT_MATERIAL_BLEND_INVSRCALPHA);
  ROrbMaterialsMat* wall = e->AddMaterial(0);
  wall->MaterialSetColor(ENT_MATERIAL_COLOR_DIFFUSE, 0xFF20FF20u);
  for (ROrbMaterialsMat* m : {glass, wall}) {
    m->MaterialGetStage(0)->StageSetColorOp(ORB_StageWord(ORB_STAGEOP_SELECTARG2, 0, 0));
    m->MaterialGetStage(0)->StageSetAlphaOp(ORB_StageWord(ORB_STAGEOP_SELECTARG2, 0, 0));
  }
  const d3d8::Frame* f = Paint(e);
  ASSERT_NE(f, nullptr);
  // Where both overlap the wall shows through the glass: red and green mixed.
  const uint32_t mixed = f->At(f->width / 2 - 8, f->height / 2 - 8);
  EXPECT_GT((mixed >> 16) & 0xFF, 0x40u) << std::hex << mixed;
  EXPECT_GT((mixed >> 8) & 0xFF, 0x40u) << std::hex << mixed;
  ExpectGolden("blended_priority");
}

TEST_F(EntityFrameTest, ACubeMapReflection) {
  textures->Dds("CubeSky", 4, {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu, 0xFFFFFF40u, 0xFF40FFFFu, 0xFFFF40FFu});
  REntEntity* e = Cube();
  IEntMaterialStage* stage = MaterialOf(e, 0)->MaterialGetStage(0);
  stage->StageSetTextureName("CubeSky");
  stage->StageSetColorOp(ORB_StageWord(ORB_STAGEOP_SELECTARG1, ORB_STAGEARG_TEXTURE, 0));
  stage->StageSetTexCoordSource(0, ORB_STAGETEXGEN_REFLECTION);
  const d3d8::Frame* f = Paint(e);
  ASSERT_NE(f, nullptr);
  EXPECT_GT(Ink(f, 0), f->width * f->height / 10);
  ExpectGolden("cube_reflection");
}

TEST_F(EntityFrameTest, ASwordInAHand) {
  // The arm: a long grey quad; the hand node at its end, turned a quarter turn.
  RDrawEntity* arm = Quad(60.0f, VVec3(-100, 0, 0));
  arm->model->points = {VVec3(-200, -20, 0), VVec3(-200, 20, 0), VVec3(0, 20, 0), VVec3(0, -20, 0)};
  arm->model->AddLevel().AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2, 0, 2, 3});
  arm->AddMaterial()->MaterialSetColor(ENT_MATERIAL_COLOR_DIFFUSE, 0xFF808080u);
  ROrbBoneHierarchyNode hand;
  hand.NodeSetCoords(VCoords3(VAxes3(VEulers3(0.5f, 0.0f, 0.0f)), VVec3(0, 0, 0), VVec3(1, 1, 1)), false);
  // The sword: a thin blade along its own y axis from the grip.
  RDrawEntity* sword = NewEntity(new CDrawModel({VVec3(-8, 0, 0), VVec3(-8, 180, 0), VVec3(8, 180, 0), VVec3(8, 0, 0)},
                                                {VVec2(0, 0), VVec2(0, 0), VVec2(0, 0), VVec2(0, 0)}));
  sword->model->AddLevel().AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2, 0, 2, 3});
  sword->AddMaterial()->MaterialSetColor(ENT_MATERIAL_COLOR_DIFFUSE, 0xFFE0E040u);
  for (RDrawEntity* e : {arm, sword})
    e->materials[0]->MaterialGetStage(0)->StageSetColorOp(ORB_StageWord(ORB_STAGEOP_SELECTARG2, 0, 0));
  attachments.push_back(new RDrawAttachment(sword, {At(VVec3(0, 0, 0))}, &hand));
  arm->attachments.push_back(attachments.back());
  Paint(arm);
  ExpectGolden("sword_in_hand");
}

TEST_F(EntityFrameTest, ACapsuleAndHingeRagdollOverACube) {
  // The cube's blueprint shows a ragdoll on the cube's one bone, "Root": a capsule
  // lying along x whose ends stand out of the cube's sides, the middle hidden by the
  // cube as the solids take the depth test, and a hinge above the cube, limits -45
  // and 45, whose link lines run down into the cube in front of it.
  ROrbBlueprint* blueprint = CubeBlueprint(150.0f);
  ASSERT_NE(blueprint, nullptr);
  auto* ragdoll = static_cast<ROrbRagdoll*>(ROrbRagdoll::StaticNew());
  ragdoll->OrbItemSetName(COrbRefString("BoxRagdoll"));
  ragdoll->OrbItemSetParent(file);
  ragdoll->OrbObjInitAttributes();
  ROrbRagdollData* data = ragdoll->RagdollGetData(false);
  ASSERT_NE(data, nullptr);
  SOrbRagdollSolid& capsule = data->RagdollGetSolids()[data->RagdollGetSolids().AddDefault(1)];
  capsule.SolidType = uint32_t(EOrbRagdollSolidType::Capsule);
  capsule.ParentBone = "Root";
  capsule.Coords.axes = VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));
  capsule.Dimensions[0] = 30.0f;
  capsule.Dimensions[1] = 100.0f;
  SOrbRagdollJoint& hinge = data->RagdollGetJoints()[data->RagdollGetJoints().AddDefault(1)];
  hinge.JointType = uint32_t(EOrbRagdollJointType::Hinge);
  hinge.ParentBone = hinge.LinkBones.First = hinge.LinkBones.Second = "Root";
  hinge.Coords = VCoords3(VAxes3(), VVec3(0, 110, 0), VVec3(5, 5, 5));
  hinge.Parameters[0] = -45.0f;
  hinge.Parameters[1] = 45.0f;
  IOrbAttrTable* attributes = blueprint->OrbObjGetAttributes();
  attributes->AttrTableSetStringNamed("DisplayRagdoll", 0, "Physics");
  attributes->AttrTableSetObjectNamed("Physics", 0, ragdoll);

  REntEntity* e = Cube(blueprint);
  ASSERT_NE(e, nullptr);
  MaterialOf(e, 0)->MaterialSetColor(ENT_MATERIAL_COLOR_DIFFUSE, 0xFF707070u);
  MaterialOf(e, 0)->MaterialGetStage(0)->StageSetColorOp(ORB_StageWord(ORB_STAGEOP_SELECTARG2, 0, 0));
  SRenderDisplaySwitches& switches = ED_RenderGetSwitches();
  switches.ragdollSolidVisible = switches.ragdollJointVisible = switches.ragdollSolidUseDepth = true;
  const d3d8::Frame* f = Paint(e);
  ASSERT_NE(f, nullptr);
  int capsuleBlue = 0, hingeOrange = 0;
  for (uint32_t p : f->pixels) {
    capsuleBlue += (p & 0xFFFFFF) == 0x007FFF;
    hingeOrange += (p & 0xFFFFFF) == 0xFF7F00;
  }
  EXPECT_GT(capsuleBlue, 20);
  EXPECT_GT(hingeOrange, 20);
  ExpectGolden("ragdoll_over_cube");
}

namespace {

// The frame as a person sees it: the render window on a private X server, read
// back from the X window.
class OnScreenFrameTest : public EntityFrameTest {
 protected:
  void SetUp() override {
    std::string why;
    bool missing = false;
    if (!server.Start(&why, &missing)) {
      if (missing) GTEST_SKIP() << "display tests skipped: " << why;
      FAIL() << why;
    }
    ASSERT_TRUE(win32::OpenDisplay(server.Name().c_str()));
    win32::SetDisplayIdleLimit(10);
    x = XOpenDisplay(server.Name().c_str());
    ASSERT_TRUE(x);
    EntityFrameTest::SetUp();
  }
  void TearDown() override {
    EntityFrameTest::TearDown();
    win32::CloseDisplay();
    if (x) XCloseDisplay(x);
  }
  // Pixels of the window's client area on screen that are not black.
  int InkOnScreen() {
    win32::ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    HWND hwnd = window->WindowGetHandle();
    HWND top = ::GetAncestor(hwnd, GA_ROOT);
    RECT frame, client;
    ::GetWindowRect(top, &frame);
    ::GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    XImage* image = XGetImage(x, win32::DisplayWindowOf(top), origin.x - frame.left, origin.y - frame.top,
                              unsigned(client.right), unsigned(client.bottom), AllPlanes, ZPixmap);
    if (!image) {
      ADD_FAILURE() << "the X window's image cannot be read";
      return -1;
    }
    int ink = 0;
    for (int j = 0; j < client.bottom; ++j)
      for (int i = 0; i < client.right; ++i) ink += (XGetPixel(image, i, j) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return ink;
  }

  win32test::PrivateXServer server;
  Display* x = nullptr;
};

}  // namespace

TEST_F(OnScreenFrameTest, WireframeLinesShowOnTheBlackBackground) {
  REntEntity* e = Cube();
  window->mWireframe = true;
  Paint(e);
  const int ink = InkOnScreen();
  EXPECT_GT(ink, 200) << "the lines are seen";
  // Against the solid cube: the lines are a small part of what it covers.
  window->mWireframe = false;
  Paint(e);
  EXPECT_GT(InkOnScreen(), 2 * ink);
}
