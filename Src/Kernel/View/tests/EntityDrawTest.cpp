// Drawing an entity as the device sees it: the calls of one draw in order (passes
// of material priority, material and stage states, shaders, commands), wireframe,
// damaged model data, attachments at their placements to any depth, and the
// skeleton and ragdoll overlays between an entity's batches and its attachments.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "DrawTestSupport.h"
#include "Editor/EdPrefs.h"
#include "Editor/tests/EdTestSupport.h"
#include "Orb/AttrTable.h"
#include "Orb/MaterialCodes.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Physics/OrbRagdoll.h"
#include "View/EdRenderWindow.h"
#include "d3d8/TestControl.h"
#include "d3dx8/d3dx8.h"

using namespace TRV;
using namespace drawtest;

namespace {

// Whether a captured line ends with `text`.
bool Logged(const LogCapture& log, const std::string& text) {
  // Compares only the tail of each line, so any prefix the log puts in front does not matter; a
  // line shorter than the text never matches.
  for (const std::string& line : log.lines)
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}
// Counts lines, not occurrences: a line that holds the text twice adds one, so a count of 1 shows
// a message was said once.
int CountLogged(const LogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.lines) n += line.find(text) != std::string::npos;
  return n;
}

// The calls of the log named `name`.
std::vector<d3d8::Call> Calls(const char* name) {
  std::vector<d3d8::Call> out;
  for (const d3d8::Call& c : d3d8::CallLog())
    if (std::string(c.name) == name) out.push_back(c);
  return out;
}
// The start index of every indexed draw, in order.
std::vector<uint32_t> DrawStarts() {
  // In Direct3D 8, DrawIndexedPrimitive takes the primitive type, the lowest vertex, the vertex
  // count, the start index and the primitive count, so args[3] is the start index.
  std::vector<uint32_t> out;
  for (const d3d8::Call& c : Calls("DrawIndexedPrimitive")) out.push_back(c.args[3]);
  return out;
}
// The value of the last SetRenderState of `state`; ~0 when none.
uint32_t LastRenderState(uint32_t state) {
  // The ~0 start tells "never set in this log" from any value a draw sets; a later call overrides
  // an earlier one, as on the device.
  uint32_t value = ~0u;
  for (const d3d8::Call& c : Calls("SetRenderState"))
    if (c.args[0] == state) value = c.args[1];
  return value;
}
// Same as LastRenderState, for SetTextureStageState(stage, type, value); stage and type must both
// match.
uint32_t LastStageState(uint32_t stage, uint32_t type) {
  uint32_t value = ~0u;
  for (const d3d8::Call& c : Calls("SetTextureStageState"))
    if (c.args[0] == stage && c.args[1] == type) value = c.args[2];
  return value;
}

// A quad of four points in the z = 0 plane, `size` across, and its texture corners.
CDrawModel* NewQuad(float size = 100.0f, VVec3 at = VVec3(0, 0, 0)) {
  // Corners go bottom-left, top-left, top-right, bottom-right, so kQuad's 0,1,2 and 0,2,3 cover
  // the whole square; each texture corner matches its point, with v = 1 at the bottom.
  const float h = size / 2.0f;
  return new CDrawModel({at + VVec3(-h, -h, 0), at + VVec3(-h, h, 0), at + VVec3(h, h, 0), at + VVec3(h, -h, 0)},
                        {VVec2(0, 1), VVec2(0, 0), VVec2(1, 0), VVec2(1, 1)});
}
// Both triangles of the quad, front side toward the viewer at -z.
const std::vector<uint16_t> kQuad = {0, 1, 2, 0, 2, 3};

// A quad entity with one node, "Root", that shows a ragdoll of a box on Root and a
// ball-and-socket joint linking Root to itself through "DisplayRagdoll".
class ROverlaidEntity : public RDrawEntity {
 public:
  // The quad model belongs to this entity, not to the fixture's model list, which is why the
  // destructor deletes it.
  ROverlaidEntity() : RDrawEntity(NewQuad()), table(new COrbAttrTable(nullptr)) {
    // One level, one triangle-list batch of material 0 over the whole quad, and one material to
    // fill that slot.
    model->AddLevel().AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, kQuad);
    AddMaterial();
    root.NodeSetName("Root");
    ragdoll = static_cast<ROrbRagdoll*>(ROrbRagdoll::StaticNew());
    ragdoll->OrbItemSetName(COrbRefString("Doll"));
    ragdoll->OrbObjInitAttributes();
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    // AddDefault's result is used as the index of the item just added, so `box` is the new solid.
    SOrbRagdollSolid& box = data->RagdollGetSolids()[data->RagdollGetSolids().AddDefault(1)];
    box.SolidType = uint32_t(EOrbRagdollSolidType::Box);
    box.ParentBone = "Root";
    SOrbRagdollJoint& ball = data->RagdollGetJoints()[data->RagdollGetJoints().AddDefault(1)];
    ball.JointType = uint32_t(EOrbRagdollJointType::BallSocket);
    // Every bone name the joint holds is "Root", the one node the entity has, so each lookup the
    // overlay makes finds a node.
    ball.ParentBone = ball.LinkBones.First = ball.LinkBones.Second = "Root";
    // The ragdoll is reached in two steps: "DisplayRagdoll" names the attribute "Physics", and
    // "Physics" holds the ragdoll object.
    table->AttrTableSetStringNamed("DisplayRagdoll", 0, "Physics");
    table->AttrTableSetObjectNamed("Physics", 0, ragdoll);
  }
  ~ROverlaidEntity() override {
    table->AttrTableRelease();  // drops its hold on the ragdoll first
    delete ragdoll;
    delete model;
  }
  // The destructor deletes the table's hold, the ragdoll and the model; a copy would free them
  // twice.
  ROverlaidEntity(const ROverlaidEntity&) = delete;
  ROverlaidEntity& operator=(const ROverlaidEntity&) = delete;

  uint32_t EntityGetNodeCount() override { return 1; }
  REntNode* EntityGetNode(uint32_t i, bool) override { return i == 0 ? &root : nullptr; }
  // strcasecmp makes the lookup ignore case; a null name finds nothing rather than being compared.
  REntNode* EntityGetNodeNamed(const char* name, bool) override {
    return name && strcasecmp(name, "Root") == 0 ? &root : nullptr;
  }
  IOrbAttrTable* EntityGetAttributes() override { return table; }

  ROrbBoneHierarchyNode root;
  IOrbAttrTable* table;
  ROrbRagdoll* ragdoll;
};

// Where the overlays stand among the draws of the call log: the positions of the
// indexed draws and of the line draws, and whether the skeleton's axes (their blue
// z line) and the ragdoll's box were among the lines.
struct SOverlayDraws {
  // Indices into the whole call log, so the order of batches and lines can be compared directly.
  std::vector<size_t> batches, lines;
  bool skeleton = false, ragdoll = false;
};
// Reads the kept vertex data of every DrawPrimitiveUP, which is how the overlays draw their lines;
// a blue vertex marks the skeleton and a magenta one the ragdoll.
SOverlayDraws OverlayDraws() {
  SOverlayDraws out;
  const std::vector<d3d8::Call>& log = d3d8::CallLog();
  for (size_t i = 0; i < log.size(); ++i) {
    const std::string name = log[i].name;
    if (name == "DrawIndexedPrimitive") out.batches.push_back(i);
    if (name != "DrawPrimitiveUP") continue;
    out.lines.push_back(i);
    // Whole vertices only: trailing bytes short of one SRenderVertex are dropped; memcpy avoids
    // reading the byte buffer through a misaligned struct pointer.
    std::vector<SRenderVertex> vertices(log[i].data.size() / sizeof(SRenderVertex));
    if (!vertices.empty()) std::memcpy(vertices.data(), log[i].data.data(), vertices.size() * sizeof(SRenderVertex));
    for (const SRenderVertex& v : vertices) {
      out.skeleton = out.skeleton || v.diffuse == 0xFF0000FFu;
      out.ragdoll = out.ragdoll || v.diffuse == 0xFFFF00FFu;
    }
  }
  return out;
}

class EntityDrawTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The device must exist before the window, which makes its own device on it.
    ASSERT_TRUE(D3DU_Init(false));
    window = static_cast<WEdRenderWindow*>(ED_RenderCreateWindow(0, 0, 96, 72));
    ASSERT_NE(window, nullptr);
    device = window->D3DUWindowGetDevice();
    // The window's device has to be the global one, since WorldOf and the draw helpers set
    // transforms through D3DU and the test reads them back from `device`.
    ASSERT_EQ(D3DU_GetDevice(), device);
  }
  void TearDown() override {
    // The display switches are shared state that outlives this test, so they are put back to their
    // defaults for the next one.
    d3d8::KeepCallData(false);
    ED_RenderGetSwitches() = SRenderDisplaySwitches();
    if (window) {
      // The window lets go of its entity before it is deleted, and the entities, their attachments
      // and models are deleted only after the window and device are gone: attachments first, then
      // the entities that list them, then the models they draw.
      window->RenderSetEntity(nullptr);
      delete window;
    }
    D3DU_Shutdown();
    for (RDrawAttachment* a : attachments) delete a;
    for (RDrawEntity* e : entities) delete e;
    for (CDrawModel* m : models) delete m;
    EditorTest::TearDown();
  }

  // A new entity over `model` (kept by the fixture, may be null).
  RDrawEntity* NewEntity(CDrawModel* model) {
    // A null model is not kept, so an entity without a model costs nothing at teardown.
    if (model) models.push_back(model);
    entities.push_back(new RDrawEntity(model));
    return entities.back();
  }
  RDrawAttachment* Attach(RDrawEntity* carrier, REntEntity* child, std::vector<VCoords3> placements,
                          REntNode* node = nullptr) {
    // The fixture owns the attachment; the carrier only lists it. A null node places it in the
    // carrier's frame alone.
    attachments.push_back(new RDrawAttachment(child, std::move(placements), node));
    carrier->attachments.push_back(attachments.back());
    return attachments.back();
  }

  // Fills and draws `entity` as the paint does, the draw's calls in the call log.
  bool Draw(REntEntity* entity, uint32_t* triangles = nullptr, bool wireframe = false, uint32_t level = 0) {
    // RenderFindEntity gives the entity's record, making one when the window has none yet.
    CRenderEntity* record = window->RenderFindEntity(entity);
    device->BeginScene();
    // The vertex fill happens before the log starts, so the log holds only the draw's own calls;
    // the fill's result is not checked here.
    record->BuildVertexBuffer(level, window->RenderGetStream());
    d3d8::StartCallLog();
    // The entity is drawn in the identity frame; the result is DrawEntity's own, with the scene
    // ended either way.
    const bool drawn = window->DrawEntity(record, level, window->RenderGetStream(), VCoords3(), wireframe, triangles);
    d3d8::StopCallLog();
    device->EndScene();
    return drawn;
  }

  WEdRenderWindow* window = nullptr;
  IDirect3DDevice8* device = nullptr;
  std::vector<CDrawModel*> models;
  std::vector<RDrawEntity*> entities;
  std::vector<RDrawAttachment*> attachments;
};

// An entity whose level has one triangle-list batch of three indices per entry of
// `materials` (the batch's material index), at start indices 0, 3, 6, ...
RDrawEntity* Batches(EntityDrawTest&, RDrawEntity* e, const std::vector<uint16_t>& materials) {
  // The fixture parameter is not used; every batch draws indices 0,1,2, so batch n starts at index
  // 3n.
  SDrawLevel& level = e->model->AddLevel();
  for (uint16_t m : materials) level.AddBatch(m, ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2});
  return e;
}

}  // namespace

TEST_F(EntityDrawTest, AHiddenEntityDrawsOnlyItsAttachments) {
  // The carrier has its own quad batch and a material, so the two draws that appear are the
  // attachments' alone.
  RDrawEntity* carrier = NewEntity(NewQuad());
  carrier->model->AddLevel().AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, kQuad);
  carrier->AddMaterial();
  carrier->flags = REntEntity::ENTITY_HIDDEN;
  for (int i = 0; i < 2; ++i) {
    RDrawEntity* child = NewEntity(NewQuad(20.0f));
    child->model->AddLevel().AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2});
    Attach(carrier, child, {At(VVec3(float(i) * 30.0f, 0, 0))});
  }
  uint32_t triangles = 0;
  EXPECT_TRUE(Draw(carrier, &triangles));
  const std::vector<d3d8::Call> draws = Calls("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  // args[4] is the primitive count: each child's batch is one triangle, and the carrier's two
  // triangles are neither drawn nor counted.
  for (const d3d8::Call& c : draws) EXPECT_EQ(c.args[4], 1u) << "one triangle of an attachment";
  EXPECT_EQ(triangles, 2u);
}

TEST_F(EntityDrawTest, BatchesAreDrawnInPassesOfPriorityThenInBatchOrder) {
  const struct {
    const char* name;
    std::vector<uint8_t> priorities;   // of materials 0, 1, ...
    std::vector<uint16_t> batches;     // material index of each batch
    std::vector<uint32_t> starts;      // start index of each draw, in order
  } rows[] = {
      {"one material of priority 3", {3}, {0, 0}, {0, 3}},
      {"priorities 0 and 1 over materials 0-3", {1, 0, 1, 0}, {0, 1, 2, 3}, {3, 9, 0, 6}},
      {"a material past the table counts as priority 0", {2}, {0, 7}, {3, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RDrawEntity* e = Batches(*this, NewEntity(NewQuad()), row.batches);
    for (uint8_t p : row.priorities) e->AddMaterial(p);
    uint32_t triangles = 0;
    ASSERT_TRUE(Draw(e, &triangles));
    EXPECT_EQ(DrawStarts(), row.starts);
    // One triangle per batch, so the count equals the number of batches, each drawn once.
    EXPECT_EQ(triangles, row.batches.size());
  }
}

TEST_F(EntityDrawTest, TheDrawSetsViewLightAndMaterialStatesBeforeItsBatch) {
  RDrawEntity* e = Batches(*this, NewEntity(NewQuad()), {0});
  ROrbMaterialsMat* m = e->AddMaterial();
  m->MaterialSetFlags(ORB_MATERIAL_TWO_SIDED | ORB_MATERIAL_ALPHA_BLEND | ORB_MATERIAL_NO_DEPTH_WRITE);
  m->MaterialSetBlend(ENT_MATERIAL_BLEND_SRCALPHA, ENT_MATERIAL_BLEND_INVSRCALPHA);
  m->MaterialSetColor(ENT_MATERIAL_COLOR_CONSTANT, 0x80FF0000u);
  ASSERT_TRUE(Draw(e));
  // Each state is the last one set in the draw, so it is what the batch was drawn with: lit,
  // unbiased and solid.
  EXPECT_EQ(LastRenderState(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(LastRenderState(D3DRS_ZBIAS), 0u);
  EXPECT_EQ(LastRenderState(D3DRS_FILLMODE), uint32_t(D3DFILL_SOLID));
  EXPECT_EQ(LastRenderState(D3DRS_SRCBLEND), uint32_t(D3DBLEND_SRCALPHA));
  EXPECT_EQ(LastRenderState(D3DRS_DESTBLEND), uint32_t(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(LastRenderState(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(LastRenderState(D3DRS_ZWRITEENABLE), 0u);
  // The two-sided flag turns culling off, the no-depth-write flag clears ZWRITEENABLE, and the
  // constant colour goes out as the texture factor.
  EXPECT_EQ(LastRenderState(D3DRS_CULLMODE), uint32_t(D3DCULL_NONE));
  EXPECT_EQ(LastRenderState(D3DRS_TEXTUREFACTOR), 0x80FF0000u);
  for (D3DRENDERSTATETYPE source : {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                                    D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE})
    EXPECT_EQ(LastRenderState(source), uint32_t(D3DMCS_MATERIAL)) << source;
  // Without a vertex shader name the fixed-function vertex format is set, once for the one batch.
  const std::vector<d3d8::Call> vs = Calls("SetVertexShader");
  ASSERT_EQ(vs.size(), 1u);
  EXPECT_EQ(vs[0].args[0], RENDER_VERTEX_FVF);
  const std::vector<d3d8::Call> lights = Calls("SetLight");
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(lights[0].args[1], uint32_t(D3DLIGHT_DIRECTIONAL));
  // The view: 320 units back, unturned; the world is the identity frame in it.
  D3DMATRIX world{};
  device->GetTransform(D3DTS_WORLD, &world);
  // _43 is the z translation of the world matrix: the identity frame seen from 320 units back.
  EXPECT_EQ(world._43, -320.0f);
  EXPECT_EQ(world._11, 1.0f);
  // Stage 0 of a new material: MODULATE(TEXTURE, DIFFUSE) and SELECTARG1(TEXTURE);
  // stages 1-7 are disabled and absent.
  EXPECT_EQ(LastStageState(0, D3DTSS_COLOROP), uint32_t(D3DTOP_MODULATE));
  EXPECT_EQ(LastStageState(0, D3DTSS_COLORARG1), uint32_t(D3DTA_TEXTURE));
  EXPECT_EQ(LastStageState(0, D3DTSS_COLORARG2), uint32_t(D3DTA_DIFFUSE));
  EXPECT_EQ(LastStageState(0, D3DTSS_ALPHAOP), uint32_t(D3DTOP_SELECTARG1));
  EXPECT_EQ(LastStageState(0, D3DTSS_ALPHAARG1), uint32_t(D3DTA_TEXTURE));
  // All seven later stages are switched off, so none takes over from an earlier draw.
  for (uint32_t s = 1; s < 8; ++s) EXPECT_EQ(LastStageState(s, D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE)) << s;
}

// A batch without a material (its index past the entity's table, or the entity's
// slot empty because the model names a material its sets do not hold) draws
// untextured in the flat no-material grey, opaque, one-sided and writing depth,
// whatever was drawn before it in the window: nothing yet, a batch of a loud
// material in its own entity, another entity, or its carrier.
TEST_F(EntityDrawTest, ABatchWithoutAMaterialDrawsFlatGreyWhateverCameBefore) {
  // Every state a material sets, away from the no-material look.
  auto loud = [](RDrawEntity* e) {
    ROrbMaterialsMat* m = e->AddMaterial();
    m->MaterialSetColor(ENT_MATERIAL_COLOR_DIFFUSE, 0x80FF0000u);
    m->MaterialSetColor(ENT_MATERIAL_COLOR_AMBIENT, 0xFF00FF00u);
    m->MaterialSetColor(ENT_MATERIAL_COLOR_EMISSIVE, 0xFF0000FFu);
    m->MaterialSetFlags(ORB_MATERIAL_TWO_SIDED | ORB_MATERIAL_ALPHA_BLEND | ORB_MATERIAL_NO_DEPTH_WRITE);
    m->MaterialSetBlend(ENT_MATERIAL_BLEND_ONE, ENT_MATERIAL_BLEND_ONE);
    m->MaterialGetStage(0)->StageSetTextureName("Rock");
  };
  // Each case leaves different state on the device, or a different way the batch lacks a material,
  // before the bare batch is drawn.
  enum Before { kNothing, kOwnBatchPastTable, kOwnBatchEmptySlot, kAnotherEntity, kCarrier };
  const struct {
    const char* name;
    Before before;
  } rows[] = {
      {"the first batch the window draws", kNothing},
      {"after a batch of another material, its index past the table", kOwnBatchPastTable},
      {"after a batch of another material, its slot empty", kOwnBatchEmptySlot},
      {"after another entity", kAnotherEntity},
      {"after its carrier", kCarrier},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A window of its own: its device has drawn nothing yet.
    window->RenderSetEntity(nullptr);
    // The entity stays with the fixture; only the window and its device are replaced, so `device`
    // is read again from the new window.
    delete window;
    window = static_cast<WEdRenderWindow*>(ED_RenderCreateWindow(0, 0, 96, 72));
    ASSERT_NE(window, nullptr);
    device = window->D3DUWindowGetDevice();
    RDrawEntity* drawn = nullptr;  // the entity Draw is given; the bare batch is drawn last
    switch (row.before) {
      case kNothing:
        drawn = Batches(*this, NewEntity(NewQuad()), {0});
        break;
      case kOwnBatchPastTable:
        drawn = Batches(*this, NewEntity(NewQuad()), {0, 1});
        loud(drawn);
        break;
      case kOwnBatchEmptySlot:
        drawn = Batches(*this, NewEntity(NewQuad()), {0, 1});
        loud(drawn);
        // A null entry makes slot 1 exist, so batch 1's index is within the table yet finds no
        // material.
        drawn->materials.emplace_back(nullptr);
        break;
      case kAnotherEntity: {
        RDrawEntity* other = Batches(*this, NewEntity(NewQuad()), {0});
        loud(other);
        // The loud entity is drawn first in the same window, so its states are on the device when
        // the plain entity draws.
        ASSERT_TRUE(Draw(other));
        drawn = Batches(*this, NewEntity(NewQuad()), {0});
        break;
      }
      case kCarrier: {
        drawn = Batches(*this, NewEntity(NewQuad()), {0});
        loud(drawn);
        // The carrier is loud and the attachment has no material at all, so the attachment's bare
        // batch follows the carrier's loud one.
        Attach(drawn, Batches(*this, NewEntity(NewQuad(10.0f)), {0}), {VCoords3()});
        break;
      }
    }
    ASSERT_TRUE(Draw(drawn));
    ASSERT_FALSE(Calls("DrawIndexedPrimitive").empty());

    D3DMATERIAL8 material{};
    device->GetMaterial(&material);
    // The grey is the low byte of kNoMaterialColor over 255, the scale D3DMATERIAL8 colours use;
    // it lands in the emissive colour, the same for red, green and blue.
    const float grey = float(WEdRenderWindow::kNoMaterialColor & 0xFF) / 255.0f;
    EXPECT_EQ(material.Emissive.r, grey);
    EXPECT_EQ(material.Emissive.g, grey);
    EXPECT_EQ(material.Emissive.b, grey);
    // The light adds nothing to it, and it is opaque.
    EXPECT_EQ(material.Diffuse.r + material.Diffuse.g + material.Diffuse.b, 0.0f);
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    EXPECT_EQ(material.Ambient.r + material.Ambient.g + material.Ambient.b, 0.0f);
    const struct {
      D3DRENDERSTATETYPE state;
      DWORD value;
    } states[] = {{D3DRS_ALPHABLENDENABLE, 0},
                  {D3DRS_ZWRITEENABLE, 1},
                  {D3DRS_CULLMODE, D3DCULL_CCW},
                  {D3DRS_LIGHTING, 1}};
    for (const auto& st : states) {
      // The state is read from the device, not the log, so it counts whether this draw set it or
      // left it; ~0 shows a read that failed.
      DWORD value = ~0u;
      device->GetRenderState(st.state, &value);
      EXPECT_EQ(value, st.value) << "render state " << st.state;
    }
    // Untextured: stage 0 shows the lit colour, the stages after it are off.
    IDirect3DBaseTexture8* texture = nullptr;
    device->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);
    // In Direct3D 8 GetTexture adds a reference, which is given back when a texture was bound.
    if (texture) texture->Release();
    DWORD op = 0, arg = 0, later = 0;
    device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    device->GetTextureStageState(0, D3DTSS_COLORARG2, &arg);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &later);
    EXPECT_EQ(op, DWORD(D3DTOP_SELECTARG2));
    EXPECT_EQ(arg, DWORD(D3DTA_DIFFUSE));
    EXPECT_EQ(later, DWORD(D3DTOP_DISABLE));
  }
}

TEST_F(EntityDrawTest, StageWordsAndCoordinateSourcesReachTheStage) {
  const struct {
    const char* name;
    uint32_t colour, alpha;
    uint8_t set, generation;
    // Each row writes the two stage words and the coordinate source to stage 0 and checks what the
    // last SetTextureStageState for each state carried; the damaged row shows its out-of-range
    // fields falling back while its sound ones pass.
    uint32_t op, arg1, arg2, alphaOp, alphaArg1, coordIndex;
  } rows[] = {
      {"defaults", 0, 0, 0, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
      {"0x00132105", 0x00132105, 0, 2, 3, D3DTOP_MODULATE2X, 0x11, 0x20, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0x30002},
      {"damaged: op 200, argument 9", 0x000900C8, 0x00000919, 1, 9, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RDrawEntity* e = Batches(*this, NewEntity(NewQuad()), {0});
    IEntMaterialStage* stage = e->AddMaterial()->MaterialGetStage(0);
    stage->StageSetColorOp(row.colour);
    stage->StageSetAlphaOp(row.alpha);
    stage->StageSetTexCoordSource(row.set, row.generation);
    ASSERT_TRUE(Draw(e));
    EXPECT_EQ(LastStageState(0, D3DTSS_COLOROP), row.op);
    EXPECT_EQ(LastStageState(0, D3DTSS_COLORARG1), row.arg1);
    EXPECT_EQ(LastStageState(0, D3DTSS_COLORARG2), row.arg2);
    EXPECT_EQ(LastStageState(0, D3DTSS_ALPHAOP), row.alphaOp);
    EXPECT_EQ(LastStageState(0, D3DTSS_ALPHAARG1), row.alphaArg1);
    // The expected index holds the generation in the high word and the set in the low: set 2 and
    // generation 3 give 0x30002; in the damaged row generation 9 is not kept and set 1 alone
    // remains.
    EXPECT_EQ(LastStageState(0, D3DTSS_TEXCOORDINDEX), row.coordIndex);
    // Whatever the stage words hold, the batch is still drawn once.
    EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 1u);
  }
}

TEST_F(EntityDrawTest, WireframeHasNoStagesNoLightingAndABias) {
  RDrawEntity* e = Batches(*this, NewEntity(NewQuad()), {0});
  e->AddMaterial()->MaterialGetStage(0)->StageSetTextureName("Rock");
  ASSERT_TRUE(Draw(e, nullptr, true));
  EXPECT_EQ(LastRenderState(D3DRS_LIGHTING), 0u);
  EXPECT_EQ(LastRenderState(D3DRS_ZBIAS), 8u);
  EXPECT_EQ(LastRenderState(D3DRS_FILLMODE), uint32_t(D3DFILL_WIREFRAME));
  const std::vector<d3d8::Call> textures = Calls("SetTexture");
  // Eight SetTexture calls, one per stage, each binding nothing.
  ASSERT_EQ(textures.size(), 8u);
  for (const d3d8::Call& c : textures) EXPECT_EQ(c.args[1], 0u) << "stage " << c.args[0];
  // The record asks for no texture names, so wireframe does not load the material's "Rock".
  EXPECT_TRUE(window->RenderFindEntity(e)->textureNames.IsEmpty()) << "no texture asked for";
  for (uint32_t s = 1; s < 8; ++s) EXPECT_EQ(LastStageState(s, D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE)) << s;
  // The lines take the texture factor, white on the black background.
  EXPECT_EQ(LastStageState(0, D3DTSS_COLOROP), uint32_t(D3DTOP_SELECTARG1));
  // Stage 0 takes the texture factor alone, so the lines show the wireframe colour rather than a
  // lit or textured one.
  EXPECT_EQ(LastStageState(0, D3DTSS_COLORARG1), uint32_t(D3DTA_TFACTOR));
  EXPECT_EQ(LastRenderState(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
}

TEST_F(EntityDrawTest, CommandsDrawTheirPrimitivesAndSkipWhatCannotBeDrawn) {
  RDrawEntity* e = NewEntity(NewQuad());
  e->AddMaterial();
  SDrawLevel& level = e->model->AddLevel();
  level.AddBatch(0, ENT_PRIMS_TRIANGLE_STRIP, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1});  // 8
  level.AddCommand(ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2, 0, 2, 3, 1, 2, 3});        // 3
  level.AddCommand(ENT_PRIMS_TRIANGLE_STRIP, {0, 1});                            // too short
  level.AddCommand(ENT_PRIMS_TRIANGLE_FAN, {0});                                 // too short
  level.AddCommand(ENT_PRIMS_TRIANGLE_LIST, {0, 1});                             // no whole triangle
  // An unknown primitive kind is skipped, not drawn in some default way.
  level.AddCommand(7, {0, 1, 2});                                                // unknown kind
  level.AddCommand(ENT_PRIMS_TRIANGLE_FAN, {0, 1, 2, 3});                        // 2
  // The batch's count of seven covers its own strip and the six commands added after it.
  level.batches[0].commandCount = 7;
  uint32_t triangles = 0;
  ASSERT_TRUE(Draw(e, &triangles));
  std::vector<std::vector<uint32_t>> draws;
  for (const d3d8::Call& c : Calls("DrawIndexedPrimitive"))
    draws.push_back({c.args[0], c.args[3], c.args[4]});
  // Indices run on from command to command: the strip's 10 give 8 triangles at 0; the list's 9
  // give 3 at 10; the skipped commands take 19, 21, 22 and 24; the fan at 27 gives 2. So 8 + 3 + 2
  // = 13 triangles.
  const std::vector<std::vector<uint32_t>> expected = {
      {D3DPT_TRIANGLESTRIP, 0, 8}, {D3DPT_TRIANGLELIST, 10, 3}, {D3DPT_TRIANGLEFAN, 27, 2}};
  EXPECT_EQ(draws, expected);
  EXPECT_EQ(triangles, 13u);
  // Without a counter the same is drawn.
  ASSERT_TRUE(Draw(e, nullptr));
  EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 3u);
}

TEST_F(EntityDrawTest, DamagedBatchesDrawWhatIsSound) {
  RDrawEntity* e = NewEntity(NewQuad());
  e->AddMaterial();
  SDrawLevel& level = e->model->AddLevel();
  level.AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, kQuad);
  level.AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2});
  level.commands.back().firstIndex = 100000;                     // past the level's indices
  // The last two fields are taken here as the batch's command count and first command: four from
  // the last command runs past the list, and command 60000 starts past it.
  level.batches.push_back({0, 0, 4, uint16_t(level.commands.size() - 1)});  // runs past the commands
  level.batches.push_back({0, 0, 1, 60000});                     // starts past them
  level.batches.push_back({200, 0, 1, 0});                       // material past the table
  uint32_t triangles = 0;
  ASSERT_TRUE(Draw(e, &triangles));
  // The two draws at 0 are the first batch's quad and the batch of material 200, which names
  // command 0 and, its material being past the table, draws without one; the damaged command and
  // the two batches past the list are dropped, giving 2 + 2 triangles.
  EXPECT_EQ(DrawStarts(), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(triangles, 4u);
}

TEST_F(EntityDrawTest, NothingToDrawFromIsRefused) {
  LogCapture log;
  RDrawEntity* e = Batches(*this, NewEntity(NewQuad()), {0});
  e->AddMaterial();
  CRenderEntity* record = window->RenderFindEntity(e);
  uint32_t triangles = 0;
  // A null record, a level the model lacks and a stream without a buffer are each refused before
  // anything is drawn or counted.
  EXPECT_FALSE(window->DrawEntity(nullptr, 0, window->RenderGetStream(), VCoords3(), false, &triangles));
  EXPECT_FALSE(window->DrawEntity(record, 5, window->RenderGetStream(), VCoords3(), false, &triangles));
  SVertexStream empty;
  EXPECT_FALSE(window->DrawEntity(record, 0, empty, VCoords3(), false, &triangles));
  EXPECT_EQ(triangles, 0u);
}

TEST_F(EntityDrawTest, AVertexShaderThatDoesNotLoadSkipsItsBatchesAndIsNamedOnce) {
  LogCapture log;
  RDrawEntity* e = Batches(*this, NewEntity(NewQuad()), {0, 1});
  // Material 0 names a shader with no file; material 1 has none, so batch 1 at start 3 draws with
  // the fixed-function format.
  e->AddMaterial()->MaterialSetVertexShaderName("Missing");
  e->AddMaterial();
  // Two frames show that the failed load is remembered: the batch is skipped again, and the
  // message is not repeated.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(Draw(e));
    EXPECT_EQ(DrawStarts(), std::vector<uint32_t>{3}) << "only the batch of the second material";
  }
  EXPECT_EQ(CountLogged(log, "Vertex shader Missing did not load"), 1) << log.Text();
  EXPECT_TRUE(Logged(log, "LocateVertexShader: Unable to open vertex shader file Missing.vsh"));
}

TEST_F(EntityDrawTest, AnOwnVertexShaderReadsEachStagesOwnCoordinates) {
  // A small shader file written for the test, so the name "Wave" loads.
  edtest::WriteText("Wave.vsh", "vs.1.1\nm4x4 oPos, v0, c12\nmov oD0, c21\nmov oT0, v7\n");
  const struct {
    const char* shader;
    uint32_t coordIndex;
  } rows[] = {{"", 0x30002}, {"Wave", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shader);
    RDrawEntity* e = Batches(*this, NewEntity(NewQuad()), {0});
    ROrbMaterialsMat* m = e->AddMaterial();
    m->MaterialSetVertexShaderName(row.shader);
    m->MaterialGetStage(0)->StageSetTexCoordSource(2, 3);
    ASSERT_TRUE(Draw(e));
    EXPECT_EQ(LastStageState(0, D3DTSS_TEXCOORDINDEX), row.coordIndex);
    const std::vector<d3d8::Call> vs = Calls("SetVertexShader");
    ASSERT_EQ(vs.size(), 1u);
    // Only the empty name uses the fixed-function format; the loaded shader gives a handle that is
    // neither the format nor 0.
    EXPECT_EQ(vs[0].args[0] == RENDER_VERTEX_FVF, *row.shader == 0);
    EXPECT_NE(vs[0].args[0], 0u);
  }
}

TEST_F(EntityDrawTest, PixelShadedStagesWithoutATextureBindDefault) {
  ScratchTextures textures;
  // A two-by-two texture file named "default", so the fallback binding has a file to load.
  textures.Png("default", 2, 2, 0xFF00FF00u);
  edtest::WriteText("Glow.psh", "ps.1.1\ntex t0\nmov r0, t0\n");
  RDrawEntity* e = Batches(*this, NewEntity(NewQuad()), {0});
  e->AddMaterial()->MaterialSetPixelShaderName("Glow");
  ASSERT_TRUE(Draw(e));
  CRenderEntity* record = window->RenderFindEntity(e);
  ASSERT_EQ(record->textureNames.GetCount(), 1u);
  EXPECT_STREQ(*record->textureNames[0], "default");
  ASSERT_NE(record->textures[0], nullptr);
  const std::vector<d3d8::Call> set = Calls("SetTexture");
  ASSERT_FALSE(set.empty());
  EXPECT_NE(set[0].args[1], 0u) << "stage 0 has the default texture";
  const std::vector<d3d8::Call> ps = Calls("SetPixelShader");
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_NE(ps[0].args[0], 0u);
}

namespace {

// The world matrix the device holds after setting `frame` placed in the view.
D3DMATRIX WorldOf(IDirect3DDevice8* device, const VCoords3& frame, const VCoords3& view) {
  D3DMATRIX saved{}, m{};
  // The world transform is saved and put back, so asking for a matrix leaves the device as the
  // draw left it.
  device->GetTransform(D3DTS_WORLD, &saved);
  // `frame << view` places `frame` in the view, the same composition the expected rows use to
  // place a placement in a node's or a carrier's frame.
  D3DU_SetWorldTransform(frame << view);
  device->GetTransform(D3DTS_WORLD, &m);
  device->SetTransform(D3DTS_WORLD, &saved);
  return m;
}
void ExpectNearMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
  // A tolerance of 1e-3 allows for rounding in the composed rotations and scales.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-3f) << r << "," << c;
}

}  // namespace

TEST_F(EntityDrawTest, AttachmentsStandAtTheirPlacementsInTheCarriersFrame) {
  ROrbBoneHierarchyNode hand;
  hand.NodeSetCoords(VCoords3(VAxes3(VEulers3(0.0f, 0.0f, 0.5f)), VVec3(5, 6, 7), VVec3(1, 1, 1)), false);
  const VCoords3 carrierFrame(VAxes3(VEulers3(0.3f, 0.0f, 0.0f)), VVec3(100, 0, 0), VVec3(2, 2, 2));
  const VCoords3 placement(VAxes3(VEulers3(0.0f, 0.2f, 0.0f)), VVec3(10, 0, 0), VVec3(1, 1, 1));
  const struct {
    const char* name;
    REntNode* node;
    VCoords3 expected;
  } rows[] = {
      // Without a node only the carrier's scale applies.
      {"no node", nullptr, placement << VCoords3(VAxes3(), VVec3(0, 0, 0), VVec3(2, 2, 2))},
      {"on a node", &hand, (placement << hand.NodeGetCoords(true)) << carrierFrame},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RDrawEntity* carrier = Batches(*this, NewEntity(NewQuad()), {0});
    carrier->coords = carrierFrame;
    RDrawEntity* child = Batches(*this, NewEntity(NewQuad(10.0f)), {0});
    Attach(carrier, child, {placement}, row.node);
    ASSERT_TRUE(Draw(carrier));
    ASSERT_EQ(Calls("DrawIndexedPrimitive").size(), 2u);
    D3DMATRIX world{};
    // The attachment draws last, so the world transform left on the device is the attachment's.
    device->GetTransform(D3DTS_WORLD, &world);
    ExpectNearMatrix(world, WorldOf(device, row.expected, window->mView));
  }
  // A node moved (as an ability moves it) moves the attachment in the same frame.
  RDrawEntity* carrier = Batches(*this, NewEntity(NewQuad()), {0});
  RDrawEntity* child = Batches(*this, NewEntity(NewQuad(10.0f)), {0});
  Attach(carrier, child, {VCoords3()}, &hand);
  // The node is moved after Attach, so the draw has to read the node's coordinates at draw time.
  hand.NodeSetCoords(At(VVec3(0, 40, 0)), false);
  ASSERT_TRUE(Draw(carrier));
  D3DMATRIX world{};
  device->GetTransform(D3DTS_WORLD, &world);
  // _42 is the y translation: the carrier and placement are identity and the view is only moved
  // back along z, so the node's 40 comes through.
  EXPECT_NEAR(world._42, 40.0f, 1e-4f);
}

TEST_F(EntityDrawTest, AnAttachmentTakesTheLevelOfItsCarriersDetail) {
  RDrawEntity* carrier = NewEntity(NewQuad());
  carrier->model->AddLevel(1.0f).AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, kQuad);
  carrier->model->AddLevel(0.5f).AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, kQuad);
  RDrawEntity* child = NewEntity(NewQuad(10.0f));
  // The child has details 1.0, 0.7 and 0.4, against the carrier's 1.0 and 0.5.
  for (float detail : {1.0f, 0.7f, 0.4f}) child->model->AddLevel(detail).AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2});
  Attach(carrier, child, {VCoords3()});
  CRenderEntity* childRecord = window->RenderFindEntity(child);
  const struct {
    uint32_t carrierLevel, childLevel;
  } rows[] = {{0, 0}, {1, 1}};
  for (const auto& row : rows) {
    // The child takes the last of its levels whose detail is at or above the carrier level's: 1.0
    // gives level 0, and 0.5 gives level 1, detail 0.7, since 0.4 is below it.
    ASSERT_TRUE(Draw(carrier, nullptr, false, row.carrierLevel));
    const std::vector<d3d8::Call> indices = Calls("SetIndices");
    ASSERT_EQ(indices.size(), 2u);
    // The second SetIndices is the attachment's, and args[0] carries the index buffer it bound.
    EXPECT_EQ(indices[1].args[0], uint32_t(uintptr_t(childRecord->indexBuffers[row.childLevel])))
        << "carrier level " << row.carrierLevel;
  }
}

TEST_F(EntityDrawTest, AttachmentsOfAttachmentsAreDrawnAndTheDeadOrUnsoundSkipped) {
  LogCapture log;
  RDrawEntity* carrier = Batches(*this, NewEntity(NewQuad()), {0});
  RDrawEntity* sword = Batches(*this, NewEntity(NewQuad(10.0f)), {0});
  RDrawEntity* gem = Batches(*this, NewEntity(NewQuad(2.0f)), {0});
  RDrawEntity* shield = Batches(*this, NewEntity(NewQuad(20.0f)), {0});
  RDrawEntity* ghost = NewEntity(nullptr);  // no model
  RDrawEntity* levelless = NewEntity(NewQuad());  // a model without levels
  Attach(carrier, sword, {VCoords3()});
  Attach(sword, gem, {VCoords3()});
  Attach(carrier, ghost, {VCoords3()});
  Attach(carrier, levelless, {VCoords3()});
  Attach(carrier, shield, {VCoords3()});
  uint32_t triangles = 0;
  ASSERT_TRUE(Draw(carrier, &triangles));
  // The model-less ghost and the level-less entity are skipped without stopping the rest, and the
  // gem is drawn through the sword.
  EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 4u) << "carrier, sword, gem two deep, shield";

  // A destroyed entity is skipped; the others are drawn.
  entities.erase(std::find(entities.begin(), entities.end(), sword));
  delete sword;
  ASSERT_TRUE(Draw(carrier, &triangles));
  EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 2u) << "carrier and shield";

  // An attached entity that lost its model after its record was made is skipped.
  shield->model = nullptr;
  ASSERT_TRUE(Draw(carrier, &triangles));
  EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 1u);

  // A carrier level that names no level draws no attachment.
  CRenderEntity* record = window->RenderFindEntity(carrier);
  d3d8::StartCallLog();
  // The carrier has one level, so level 9 names none and no attachment is drawn at all.
  window->DrawAttachments(record, 9, window->RenderGetStream(), VCoords3(), false, &triangles);
  d3d8::StopCallLog();
  EXPECT_TRUE(Calls("DrawIndexedPrimitive").empty());
}

TEST_F(EntityDrawTest, EachPlacementDrawsFromItsOwnFillAfterANestedAttachment) {
  RDrawEntity* carrier = Batches(*this, NewEntity(NewQuad()), {0});
  RDrawEntity* blade = Batches(*this, NewEntity(NewQuad(10.0f)), {0});
  RDrawEntity* rune = Batches(*this, NewEntity(NewQuad(2.0f)), {0});
  Attach(carrier, blade, {At(VVec3(-30, 0, 0)), At(VVec3(30, 0, 0))});
  Attach(blade, rune, {VCoords3()});
  ASSERT_TRUE(Draw(carrier));
  const std::vector<d3d8::Call> indices = Calls("SetIndices");
  // Carrier, blade, rune, blade, rune: both blades from the blade's fill (after the
  // carrier's 4 vertices), each rune from its own fill behind it.
  ASSERT_EQ(indices.size(), 5u);
  // args[1] of SetIndices is the base vertex: the carrier fills vertices 0 to 3, the blade 4 to 7,
  // the first rune 8 to 11 and the second rune from 12.
  EXPECT_EQ(indices[1].args[1], 4u);
  EXPECT_EQ(indices[3].args[1], 4u) << "the second placement keeps the blade's base vertex";
  EXPECT_EQ(indices[2].args[1], 8u);
  EXPECT_EQ(indices[4].args[1], 12u);
  EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 5u);
}

TEST_F(EntityDrawTest, WireframeLinesStandOutFromTheBackground) {
  const struct {
    uint32_t background, lines;
  } rows[] = {{0x00000000u, 0xFFFFFFFFu}, {0x00204060u, 0xFFFFFFFFu}, {0x00FFFFFFu, 0xFF000000u},
              {0x00C0C0C0u, 0xFF000000u}, {0x0000FF00u, 0xFF000000u}};
  for (const auto& row : rows) {
    ED_PrefSetDword("RenderWindowColor", row.background);
    // The wireframe colour is picked when the device starts, so each row starts it again after
    // setting the background.
    ASSERT_TRUE(window->D3DUWindowInit());  // the device start reads the colour
    // The rows show the dark backgrounds, black and the dark blue, taking white lines and the
    // light ones, white, silver and green, taking black.
    EXPECT_EQ(window->RenderGetWireframeColor(), row.lines) << std::hex << row.background;
  }
}

TEST_F(EntityDrawTest, OverlaysShowBetweenTheBatchesAndTheAttachmentsOfADrawnEntityOnly) {
  // Bones and the ragdoll's solids and joints are switched on, so both overlays have something to
  // draw.
  window->mBones = true;
  ED_RenderGetSwitches().ragdollSolidVisible = ED_RenderGetSwitches().ragdollJointVisible = true;
  // The vertex data of each call is kept, since OverlayDraws reads the colours of the lines drawn.
  d3d8::KeepCallData(true);
  auto* overlaid = new ROverlaidEntity;
  // The fixture deletes it through the entity list, which runs ROverlaidEntity's own destructor.
  entities.push_back(overlaid);
  ROverlaidEntity& carrier = *overlaid;
  RDrawEntity* child = NewEntity(NewQuad(10.0f));
  child->model->AddLevel().AddBatch(0, ENT_PRIMS_TRIANGLE_LIST, {0, 1, 2});
  Attach(&carrier, child, {VCoords3()});

  ASSERT_TRUE(Draw(&carrier));
  SOverlayDraws drawn = OverlayDraws();
  EXPECT_TRUE(drawn.skeleton);
  EXPECT_TRUE(drawn.ragdoll);
  ASSERT_EQ(drawn.batches.size(), 2u) << "the carrier's batch, then the attachment's";
  ASSERT_FALSE(drawn.lines.empty());
  // Every line comes after the carrier's batch and before the attachment's, so the overlays sit
  // between the two.
  EXPECT_GT(drawn.lines.front(), drawn.batches[0]);
  EXPECT_LT(drawn.lines.back(), drawn.batches[1]);

  carrier.flags = REntEntity::ENTITY_HIDDEN;
  ASSERT_TRUE(Draw(&carrier));
  drawn = OverlayDraws();
  EXPECT_EQ(drawn.batches.size(), 1u) << "only the attachment";
  EXPECT_TRUE(drawn.lines.empty()) << "a hidden entity shows no overlay";
  // The flags are cleared so the failure cases below start from a drawn entity.
  carrier.flags = 0;

  CRenderEntity* record = window->RenderFindEntity(&carrier);
  SVertexStream empty;
  const struct {
    const char* name;
    uint32_t level;
    SVertexStream* stream;
  } failures[] = {
      {"a level the model lacks", 5, &window->RenderGetStream()},
      {"no vertex buffer", 0, &empty},
  };
  for (const auto& row : failures) {
    device->BeginScene();
    d3d8::StartCallLog();
    // Each failure is refused before any batch, and no overlay line is drawn for it.
    EXPECT_FALSE(window->DrawEntity(record, row.level, *row.stream, VCoords3(), false, nullptr)) << row.name;
    d3d8::StopCallLog();
    device->EndScene();
    drawn = OverlayDraws();
    EXPECT_TRUE(drawn.batches.empty()) << row.name;
    EXPECT_TRUE(drawn.lines.empty()) << row.name << ": a failed draw shows no overlay";
  }
}
