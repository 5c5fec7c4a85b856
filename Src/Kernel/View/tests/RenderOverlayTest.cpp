// The render window's wireframes as the device receives them: the debug shapes, the
// satellite display and the skeleton and ragdoll overlays, read back as numbers
// from the device's call log, plus two frames compared with pictures.
#include <gtest/gtest.h>
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Core/Time.h"
#include "Editor/tests/EdTestSupport.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/tests/EntTestDoubles.h"
#include "Physics/OrbRagdoll.h"
#include "TestClock.h"
#include "GoldenFrame.h"
#include "View/EdRenderWindow.h"
#include "d3d8/FramePng.h"
#include "d3d8/TestControl.h"
#include "dinput7/ScriptedInput.h"

using namespace TRV;
using dinput7::ScriptedInput;
using win32::ScriptedUser;

namespace {

// Records each wireframe call inside a scene and turns the device's call log back into per-draw
// vertex lists, so shapes can be checked point by point within a 1e-4 tolerance. Record wraps a
// callback in BeginScene and EndScene, with call logging and payloads kept. Drawn then walks the
// log and gives each DrawPrimitiveUP the depth comparison most recently set. ROverlayEntity
// supplies named nodes and an attribute table, and SRagdollScene hangs a ragdoll off that table
// through a two-step attribute lookup. The fixture opens a workspace before each test and restores
// the shared display switches afterwards.
constexpr float kTolerance = 1e-4f;

// One user-memory draw: its vertices and the depth comparison in force.
struct SDrawn {
  // Copied out of the logged payload; for a line list vertices 2k and 2k+1 are the two ends of
  // line k.
  std::vector<SRenderVertex> vertices;
  // Primitive count of the call, which for a line list is half the vertex count.
  uint32_t lines = 0;
  // The ZFUNC last set before this draw, or 0 when no such call precedes it in the log.
  uint32_t zfunc = 0;
  // Position only, so tests can compare points with ExpectNear or with vector arithmetic.
  VVec3 At(size_t i) const { return VVec3(vertices[i].x, vertices[i].y, vertices[i].z); }
};

// The draws of the call log, in order.
std::vector<SDrawn> Drawn() {
  std::vector<SDrawn> draws;
  // Carried from call to call, so a draw takes the comparison in force at that moment and not one
  // set later.
  uint32_t zfunc = 0;
  for (const d3d8::Call& call : d3d8::CallLog()) {
    const std::string name = call.name;
    if (name == "SetRenderState" && call.args[0] == D3DRS_ZFUNC) zfunc = call.args[1];
    if (name != "DrawPrimitiveUP") continue;
    // Each wireframe here is expected to be a line list with the engine's vertex stride; a
    // mismatch fails the test, but the draw is still parsed.
    EXPECT_EQ(call.args[0], uint32_t(D3DPT_LINELIST));
    EXPECT_EQ(call.args[2], sizeof(SRenderVertex));
    SDrawn d;
    d.lines = call.args[1];
    d.zfunc = zfunc;
    // The vertex count comes from the payload length divided by the stride, so an empty payload
    // gives no vertices.
    d.vertices.resize(call.data.size() / sizeof(SRenderVertex));
    // The copy is skipped on an empty payload, so data() of an empty vector is never handed to
    // memcpy.
    if (!call.data.empty()) std::memcpy(d.vertices.data(), call.data.data(), call.data.size());
    // A line list needs two vertices per primitive; for example, a 20-line cylinder carries 40
    // vertices.
    EXPECT_EQ(d.vertices.size(), 2u * d.lines);
    draws.push_back(std::move(d));
  }
  return draws;
}

// Compares component by component within kTolerance and labels any failure with `what`.
void ExpectNear(const VVec3& have, const VVec3& want, const std::string& what = "") {
  EXPECT_NEAR(have.x, want.x, kTolerance) << what;
  EXPECT_NEAR(have.y, want.y, kTolerance) << what;
  EXPECT_NEAR(have.z, want.z, kTolerance) << what;
}

// Every vertex a plain line vertex of the colour.
void ExpectLineVertices(const SDrawn& d, uint32_t colour) {
  // Checks every field a line vertex sets besides position: the colour, zero specular, a (0, 0, 1)
  // normal and zeroed texture coordinates, so stray data in any vertex fails.
  for (const SRenderVertex& v : d.vertices) {
    EXPECT_EQ(v.diffuse, colour);
    EXPECT_EQ(v.specular, 0u);
    EXPECT_EQ(v.nx, 0.0f);
    EXPECT_EQ(v.ny, 0.0f);
    EXPECT_EQ(v.nz, 1.0f);
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.set1[3], 0.0f);
    EXPECT_EQ(v.set2[0], 0.0f);
  }
}

// An entity of named nodes, placed by `coords`, with an attribute table of its own.
// Names are found in any case; a node may lack its model node.
class ROverlayEntity : public enttest::REntEntityDouble {
 public:
  // The entity owns the table and releases it in the destructor; a test that releases it early
  // must null the pointer.
  ROverlayEntity() : table(new COrbAttrTable(nullptr)) {}
  ~ROverlayEntity() override {
    // Nodes are owned here and freed with the entity.
    for (ROrbBoneHierarchyNode* node : nodes) delete node;
    // The null check keeps a table that a test has already released, and nulled, from being
    // released twice.
    if (table) table->AttrTableRelease();
  }
  ROverlayEntity(const ROverlayEntity&) = delete;
  ROverlayEntity& operator=(const ROverlayEntity&) = delete;

  // Every node gets identity axes and unit scale, so only `origin` places it within the entity.
  // With `withModel` false the node can still be found by name but is missing when asked for
  // through the model.
  ROrbBoneHierarchyNode* AddNode(const char* name, const VVec3& origin, bool withModel = true) {
    auto* node = new ROrbBoneHierarchyNode();
    node->NodeSetName(name);
    node->NodeSetCoords(VCoords3(VAxes3(), origin, VVec3(1, 1, 1)), false);
    nodes.push_back(node);
    // Kept parallel to `nodes`, index for index.
    inModel.push_back(withModel);
    return node;
  }

  VCoords3 EntityGetCoords() override { return coords; }
  uint32_t EntityGetNodeCount() override { return uint32_t(nodes.size()); }
  // An index out of range gives null. With `model` set, a node flagged out of the model also gives
  // null, which is how the skeleton test removes one node.
  REntNode* EntityGetNode(uint32_t i, bool model) override {
    if (i >= nodes.size() || (model && !inModel[i])) return nullptr;
    return nodes[i];
  }
  // The bool is ignored. The lookup uses strcasecmp, so case does not matter, and a null name
  // finds nothing; the ragdoll tests rely on this when they pass "ARM".
  REntNode* EntityGetNodeNamed(const char* name, bool) override {
    for (ROrbBoneHierarchyNode* node : nodes)
      if (name && strcasecmp(node->NodeGetName(), name) == 0) return node;
    return nullptr;
  }
  IOrbAttrTable* EntityGetAttributes() override { return table; }

  // Default-constructed; tests set its origin to move the whole entity.
  VCoords3 coords;
  std::vector<ROrbBoneHierarchyNode*> nodes;
  std::vector<bool> inModel;
  // May be null after a test releases it, which the destructor checks for.
  IOrbAttrTable* table;
};

// An entity with two bones, Root at the origin and Arm at (10, 0, 0), showing the
// ragdoll "Doll" through its "DisplayRagdoll" attribute.
struct SRagdollScene {
  // The lookup is indirect: "DisplayRagdoll" holds the name of another attribute, "Physics", and
  // that attribute holds the ragdoll object. The damage test breaks each step of this chain in
  // turn.
  SRagdollScene() {
    entity.AddNode("Root", VVec3(0, 0, 0));
    entity.AddNode("Arm", VVec3(10, 0, 0));
    ragdoll = static_cast<ROrbRagdoll*>(ROrbRagdoll::StaticNew());
    ragdoll->OrbItemSetName(COrbRefString("Doll"));
    ragdoll->OrbObjInitAttributes();
    entity.table->AttrTableSetStringNamed("DisplayRagdoll", 0, "Physics");
    entity.table->AttrTableSetObjectNamed("Physics", 0, ragdoll);
  }
  ~SRagdollScene() {
    entity.table->AttrTableRelease();  // drops its hold on the ragdoll first
    // Nulled so that the entity's destructor, which runs after this body, does not release the
    // table a second time.
    entity.table = nullptr;
    // Deleted only after the table has let go of it.
    delete ragdoll;
  }
  SRagdollScene(const SRagdollScene&) = delete;
  SRagdollScene& operator=(const SRagdollScene&) = delete;

  // Both accessors reach the ragdoll's own arrays through RagdollGetData(false), so a test's later
  // edits are seen by the next draw.
  TDatArray<SOrbRagdollSolid>& Solids() { return ragdoll->RagdollGetData(false)->RagdollGetSolids(); }
  TDatArray<SOrbRagdollJoint>& Joints() { return ragdoll->RagdollGetData(false)->RagdollGetJoints(); }
  SOrbRagdollSolid& AddSolid(EOrbRagdollSolidType type, const char* bone, VVec3 origin = VVec3(0, 0, 0)) {
    // AddDefault(1) appends one default record and its result is used as that record's index. The
    // reference is returned so the caller can set fields such as Flags or Dimensions.
    SOrbRagdollSolid& s = Solids()[Solids().AddDefault(1)];
    s.SolidType = uint32_t(type);
    s.ParentBone = bone;
    // The origin is relative to the parent bone; for example, (0, 5, 0) on Arm ends up at (10, 5,
    // 0).
    s.Coords.origin = origin;
    return s;
  }
  SOrbRagdollJoint& AddJoint(EOrbRagdollJointType type, const char* bone, const char* first, const char* second,
                             VVec3 origin = VVec3(0, 0, 0)) {
    // Joints are built the same way: ParentBone places the joint, and LinkBones names the two
    // bodies its link lines run to.
    SOrbRagdollJoint& j = Joints()[Joints().AddDefault(1)];
    j.JointType = uint32_t(type);
    j.ParentBone = bone;
    j.LinkBones.First = first;
    j.LinkBones.Second = second;
    j.Coords.origin = origin;
    return j;
  }

  ROverlayEntity entity;
  // Owned by the scene and deleted in its destructor.
  ROrbRagdoll* ragdoll;
};

class RenderOverlayTest : public edtest::EditorTest {
 protected:
  // Input and clock are reset before Init, and the display switches go back to defaults so one
  // test's ragdoll switches do not leak into the next. The workspace is opened and the message
  // loop run idle before the render window is fetched. Its device must be the one D3DU_GetDevice
  // returns, because the golden tests draw through the D3DU_ calls.
  void SetUp() override {
    EditorTest::SetUp();
    ScriptedInput::Reset();
    TestClockInstall();
    ED_RenderGetSwitches() = SRenderDisplaySwitches();
    Init();
    ASSERT_TRUE(Main()->WorkspaceOpen(MakeWorkspace("scene", "Scene").c_str()));
    ScriptedUser::RunUntilIdle();
    w = static_cast<WEdRenderWindow*>(ED_GetRenderWindow());
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->D3DUWindowGetDevice(), nullptr);
    ASSERT_EQ(D3DU_GetDevice(), w->D3DUWindowGetDevice());
  }
  void TearDown() override {
    // Stops logging in case a test failed inside Record before it could stop, then restores the
    // default switches.
    d3d8::StopCallLog();
    ED_RenderGetSwitches() = SRenderDisplaySwitches();
    EditorTest::TearDown();
    ScriptedInput::Reset();
    TestClockRemove();
  }
  // Records what `draw` sends to the device, inside a scene.
  template <typename F>
  std::vector<SDrawn> Record(F draw) {
    // BeginScene must succeed. Payloads are kept so Drawn can rebuild the vertices, and logging
    // covers only `draw`, so calls from the scene bracket are not counted.
    IDirect3DDevice8* device = w->D3DUWindowGetDevice();
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    d3d8::KeepCallData(true);
    d3d8::StartCallLog();
    draw();
    d3d8::StopCallLog();
    device->EndScene();
    return Drawn();
  }
  // Writes the three ragdoll display switches in the shared switch block; TearDown restores the
  // defaults.
  static void Switches(bool solids, bool joints, bool depth) {
    SRenderDisplaySwitches& s = ED_RenderGetSwitches();
    s.ragdollSolidVisible = solids;
    s.ragdollJointVisible = joints;
    s.ragdollSolidUseDepth = depth;
  }
  // The device's last frame against golden/<name>.png, each channel within 8.
  void ExpectGolden(const std::string& name) { viewtest::ExpectGoldenFrame(w->D3DUWindowGetDevice(), name, 8); }

  // Set in SetUp; every test draws through it.
  WEdRenderWindow* w = nullptr;
};

// ---- Shapes ---------------------------------------------------------------------------

TEST_F(RenderOverlayTest, CylinderSideLinesStandOnTheRingFromTopToBottom) {
  // Radius 1, half-height 2, four ring points, depth test on.
  const auto draws = Record([&] { w->RenderDrawCylinder(VCoords3(), 1.0f, 2.0f, 0xFF123456, true, 4); });
  ASSERT_EQ(draws.size(), 1u);
  const SDrawn& d = draws[0];
  EXPECT_EQ(d.lines, 20u) << "5 n lines";
  ExpectLineVertices(d, 0xFF123456);
  // The ring points start at +z and go round through +x, -z and -x. The first four lines are the
  // sides, each drawn from its top end.
  const VVec3 ring[4] = {VVec3(0, 0, 1), VVec3(1, 0, 0), VVec3(0, 0, -1), VVec3(-1, 0, 0)};
  for (size_t i = 0; i < 4; ++i) {
    ExpectNear(d.At(2 * i), ring[i] + VVec3(0, 2, 0), "side " + std::to_string(i));
    ExpectNear(d.At(2 * i + 1), ring[i] + VVec3(0, -2, 0), "side " + std::to_string(i));
  }
  // Then per point: spoke to the top centre, spoke to the bottom centre, top rim,
  // bottom rim.
  for (size_t i = 0; i < 4; ++i) {
    // The side lines use vertices 0 to 7, so point i's four lines start at 8 + 8i. Vertices k+1
    // and k+3 end the two spokes, k+4 and k+5 form the top rim to the next point, and k+7 ends the
    // bottom rim; for i = 3 the next point wraps to ring[0].
    const size_t k = 8 + 8 * i;
    ExpectNear(d.At(k + 1), VVec3(0, 2, 0));
    ExpectNear(d.At(k + 3), VVec3(0, -2, 0));
    ExpectNear(d.At(k + 4), ring[i] + VVec3(0, 2, 0));
    ExpectNear(d.At(k + 5), ring[(i + 1) % 4] + VVec3(0, 2, 0));
    ExpectNear(d.At(k + 7), ring[(i + 1) % 4] + VVec3(0, -2, 0));
  }
}

TEST_F(RenderOverlayTest, ConeOpensFromItsApexToAnEllipseBelow) {
  // The first two sizes give the base ellipse's z and x extents (maxZ 2, maxX 1) and 3 is the drop
  // to the base. It uses 8 points with the depth test off.
  const auto draws = Record([&] { w->RenderDrawCone(VCoords3(), 2.0f, 1.0f, 3.0f, 0xFF00FF00, false, 8); });
  ASSERT_EQ(draws.size(), 1u);
  const SDrawn& d = draws[0];
  EXPECT_EQ(d.lines, 16u) << "2 n lines";
  float maxX = 0, maxZ = 0;
  for (size_t i = 0; i < d.vertices.size(); ++i) {
    const VVec3 p = d.At(i);
    // The first n lines run from the apex, so vertices 0, 2, … 14 sit at the apex and every other
    // vertex lies on the base plane y = -3.
    if (i % 2 == 0 && i < 16) {
      ExpectNear(p, VVec3(0, 0, 0), "apex");
      continue;
    }
    EXPECT_NEAR(p.y, -3.0f, kTolerance);
    maxX = std::max(maxX, std::fabs(p.x));
    maxZ = std::max(maxZ, std::fabs(p.z));
  }
  EXPECT_NEAR(maxX, 1.0f, kTolerance);
  EXPECT_NEAR(maxZ, 2.0f, kTolerance);
  ExpectNear(d.At(1), VVec3(0, -3, 2), "the first base point lies on +z");
  // A flat ellipse (b <= 0) draws a degenerate base rather than dividing by zero.
  const auto flat = Record([&] { w->RenderDrawCone(VCoords3(), 2.0f, 0.0f, 3.0f, 0xFF00FF00, false, 8); });
  ASSERT_EQ(flat.size(), 1u);
  for (size_t i = 0; i < flat[0].vertices.size(); ++i)
    ExpectNear(flat[0].At(i), i % 2 == 0 && i < 16 ? VVec3(0, 0, 0) : VVec3(0, -3, 0));
}

TEST_F(RenderOverlayTest, SphereLowerHalfMirrorsTheUpperThroughTheNegatedScale) {
  // Radius 2, 8 points round, 4 steps up; each half is a separate draw.
  const auto draws = Record([&] { w->RenderDrawSphere(VCoords3(), 2.0f, 0xFF7F00FF, true, 8, 4); });
  ASSERT_EQ(draws.size(), 2u);
  ASSERT_EQ(draws[0].lines, 64u) << "2 n m lines per half";
  ASSERT_EQ(draws[1].lines, 64u);
  // The second half is the first with y negated, vertex for vertex, and the first half stays on or
  // above the equator at radius 2.
  for (size_t i = 0; i < draws[0].vertices.size(); ++i) {
    const VVec3 up = draws[0].At(i), down = draws[1].At(i);
    EXPECT_GE(up.y, -kTolerance);
    EXPECT_NEAR(up.Length(), 2.0f, kTolerance);
    ExpectNear(down, VVec3(up.x, -up.y, up.z), "vertex " + std::to_string(i));
  }
  // The first meridian starts on the equator at +z; the top parallel is not drawn.
  ExpectNear(draws[0].At(0), VVec3(0, 0, 2));
  // The loop treats vertices 64 to 127 as the parallels. With 4 steps the highest lies at angle
  // 3π/8, so y = 2·sin 67.5° ≈ 1.848, below the pole at 2.
  float highestParallel = 0;
  for (size_t i = 64; i < 128; ++i) highestParallel = std::max(highestParallel, draws[0].At(i).y);
  EXPECT_NEAR(highestParallel, 2.0f * std::sin(3.0f * 3.1415925f / 8.0f), kTolerance);
}

TEST_F(RenderOverlayTest, CapsuleIsACylinderCappedByTwoHemispheres) {
  // Radius 1, half-height 3, 6 points, 2 steps. The cylinder gives 5·6 = 30 lines and each
  // hemisphere 2·6·2 = 24.
  const auto draws = Record([&] { w->RenderDrawCapsule(VCoords3(), 1.0f, 3.0f, 0xFF007FFF, true, 6, 2); });
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].lines, 30u);
  EXPECT_EQ(draws[1].lines, 24u);
  EXPECT_EQ(draws[2].lines, 24u);
  // The top cap starts at the cylinder's top (y ≥ 3), and the bottom cap mirrors it through y = 0.
  for (size_t i = 0; i < draws[1].vertices.size(); ++i) {
    EXPECT_GE(draws[1].At(i).y, 3.0f - kTolerance);
    ExpectNear(draws[2].At(i), VVec3(draws[1].At(i).x, -draws[1].At(i).y, draws[1].At(i).z));
  }
}

TEST_F(RenderOverlayTest, BoxDrawsTheTwelveEdgesOfItsHalfSizes) {
  // Half sizes 1, 2 and 3, so every corner is (±1, ±2, ±3) and each edge is 2, 4 or 6 long.
  const auto draws = Record([&] { w->RenderDrawBox(VCoords3(), 1.0f, 2.0f, 3.0f, 0xFFFF00FF, true); });
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].lines, 12u);
  int along[3] = {0, 0, 0};
  for (size_t k = 0; k < 12; ++k) {
    const VVec3 a = draws[0].At(2 * k), b = draws[0].At(2 * k + 1);
    for (const VVec3& p : {a, b}) {
      EXPECT_NEAR(std::fabs(p.x), 1.0f, kTolerance);
      EXPECT_NEAR(std::fabs(p.y), 2.0f, kTolerance);
      EXPECT_NEAR(std::fabs(p.z), 3.0f, kTolerance);
    }
    const VVec3 e = b - a;
    // Each edge has exactly one nonzero component, of at least 2, so 0.5 separates it from
    // rounding noise and names the edge's axis.
    const int axis = std::fabs(e.x) > 0.5f ? 0 : std::fabs(e.y) > 0.5f ? 1 : 2;
    ++along[axis];
    if (k < 4) {
      EXPECT_NEAR(a.z, 3.0f, kTolerance) << "the +z face first";
    } else if (k < 8) {
      EXPECT_NEAR(a.z, -3.0f, kTolerance) << "then the -z face";
    } else {
      EXPECT_EQ(axis, 2) << "then the edges joining them";
    }
  }
  // Four edges run along each axis.
  EXPECT_EQ(along[0], 4);
  EXPECT_EQ(along[1], 4);
  EXPECT_EQ(along[2], 4);
}

TEST_F(RenderOverlayTest, AFrameOfScaleTwoDoublesEveryShape) {
  // Scale two about the origin, so every vertex should double.
  VCoords3 doubled;
  doubled.scale = VVec3(2, 2, 2);
  struct {
    const char* name;
    std::function<void(const VCoords3&)> draw;
  } shapes[] = {
      {"axes", [&](const VCoords3& f) { w->RenderDrawAxes(f, true); }},
      {"box", [&](const VCoords3& f) { w->RenderDrawBox(f, 1, 2, 3, 1, true); }},
      {"cylinder", [&](const VCoords3& f) { w->RenderDrawCylinder(f, 1, 2, 1, true, 5); }},
      {"cone", [&](const VCoords3& f) { w->RenderDrawCone(f, 1, 2, 3, 1, true, 5); }},
      {"hemisphere", [&](const VCoords3& f) { w->RenderDrawHemisphere(f, 2, 1, true, 5, 3); }},
      {"sphere", [&](const VCoords3& f) { w->RenderDrawSphere(f, 2, 1, true, 5, 3); }},
      {"capsule", [&](const VCoords3& f) { w->RenderDrawCapsule(f, 1, 2, 1, true, 5, 3); }},
  };
  // Each shape is drawn plain and doubled; the draw counts, the vertex counts and every point
  // times two must match.
  for (const auto& shape : shapes) {
    const auto plain = Record([&] { shape.draw(VCoords3()); });
    const auto big = Record([&] { shape.draw(doubled); });
    ASSERT_EQ(plain.size(), big.size()) << shape.name;
    ASSERT_FALSE(plain.empty()) << shape.name;
    for (size_t d = 0; d < plain.size(); ++d) {
      ASSERT_EQ(plain[d].vertices.size(), big[d].vertices.size()) << shape.name;
      for (size_t i = 0; i < plain[d].vertices.size(); ++i)
        ExpectNear(big[d].At(i), plain[d].At(i) * 2.0f, shape.name);
    }
  }
  // The axes figure: 10-unit lines, red, green, blue, then the yellow box.
  const auto axes = Record([&] { w->RenderDrawAxes(doubled, true); });
  // With true the axes figure comes as two draws: the lines, then the box.
  ASSERT_EQ(axes.size(), 2u);
  ASSERT_EQ(axes[0].lines, 3u);
  // The 10-unit lines, doubled, reach 20.
  const VVec3 tips[3] = {VVec3(20, 0, 0), VVec3(0, 20, 0), VVec3(0, 0, 20)};
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (size_t k = 0; k < 3; ++k) {
    ExpectNear(axes[0].At(2 * k), VVec3(0, 0, 0));
    ExpectNear(axes[0].At(2 * k + 1), tips[k]);
    EXPECT_EQ(axes[0].vertices[2 * k].diffuse, colours[k]);
  }
  EXPECT_EQ(axes[1].vertices[0].diffuse, 0xFFFFFF00u);
  EXPECT_NEAR(std::fabs(axes[1].At(0).x), 10.0f, kTolerance) << "box of half-size 5, doubled";
}

TEST_F(RenderOverlayTest, LineListsDropAnOddVertexAndEmptyLoopsDrawNothing) {
  // Default vertices, because only the counts matter here.
  TDatArray<SRenderVertex> one, three;
  SRenderVertex v{};
  one.AddItem(v);
  for (int i = 0; i < 3; ++i) three.AddItem(v);
  struct {
    const char* name;
    std::function<void()> draw;
    uint32_t lines;  // 0: no draw at all
  } rows[] = {
      {"one vertex", [&] { w->RenderDrawLines(one, true); }, 0},
      {"three vertices", [&] { w->RenderDrawLines(three, true); }, 1},
      {"cylinder n 0", [&] { w->RenderDrawCylinder(VCoords3(), 1, 1, 1, true, 0); }, 0},
      {"cone n 0", [&] { w->RenderDrawCone(VCoords3(), 1, 1, 1, 1, true, 0); }, 0},
      {"hemisphere n 0", [&] { w->RenderDrawHemisphere(VCoords3(), 1, 1, true, 0, 3); }, 0},
      {"hemisphere m 0", [&] { w->RenderDrawHemisphere(VCoords3(), 1, 1, true, 3, 0); }, 0},
      {"capsule m 0", [&] { w->RenderDrawCapsule(VCoords3(), 1, 1, 1, true, 3, 0); }, 15},
  };
  // A zero row expects no DrawPrimitiveUP at all. "capsule m 0" keeps its 5·3 = 15-line cylinder
  // but drops both caps.
  for (const auto& row : rows) {
    const auto draws = Record(row.draw);
    if (row.lines == 0) {
      EXPECT_TRUE(draws.empty()) << row.name;
    } else {
      ASSERT_EQ(draws.size(), 1u) << row.name;
      EXPECT_EQ(draws[0].lines, row.lines) << row.name;
    }
  }
}

TEST_F(RenderOverlayTest, DepthTestChoosesLessOrAlwaysAndTheAxesAlwaysShow) {
  // Depth on selects LESS and depth off selects ALWAYS; the axes drawn here also use ALWAYS.
  const auto on = Record([&] { w->RenderDrawBox(VCoords3(), 1, 1, 1, 1, true); });
  const auto off = Record([&] { w->RenderDrawBox(VCoords3(), 1, 1, 1, 1, false); });
  const auto axes = Record([&] { w->RenderDrawAxes(VCoords3(), false); });
  ASSERT_EQ(on.size(), 1u);
  ASSERT_EQ(off.size(), 1u);
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(on[0].zfunc, uint32_t(D3DCMP_LESS));
  EXPECT_EQ(off[0].zfunc, uint32_t(D3DCMP_ALWAYS));
  EXPECT_EQ(axes[0].zfunc, uint32_t(D3DCMP_ALWAYS));
  // Each output starts at the opposite of its expected value, so a read that changes nothing
  // fails.
  DWORD lighting = 1, cull = 0, colourOp = 0;
  IDirect3DDevice8* device = w->D3DUWindowGetDevice();
  // After the draws the device is left with lighting off, no culling, and stage 0 passing its
  // first argument.
  device->GetRenderState(D3DRS_LIGHTING, &lighting);
  device->GetRenderState(D3DRS_CULLMODE, &cull);
  device->GetTextureStageState(0, D3DTSS_COLOROP, &colourOp);
  EXPECT_EQ(lighting, 0u);
  EXPECT_EQ(cull, DWORD(D3DCULL_NONE));
  EXPECT_EQ(colourOp, DWORD(D3DTOP_SELECTARG1));
}

// ---- Satellite ------------------------------------------------------------------------

TEST_F(RenderOverlayTest, SatelliteWalksFromTheViewOriginAlongXThenZThenY) {
  // The satellite frame sits at (10, 20, 30). The scaled copy doubles it and turns its x axis onto
  // world y.
  VCoords3 satellite;
  satellite.origin = VVec3(10, 20, 30);
  VCoords3 scaled = satellite;
  scaled.scale = VVec3(2, 2, 2);
  scaled.axes = VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));
  for (const VCoords3& frame : {satellite, scaled}) {
    // Only the scaled frame has an x scale of 2.
    const bool isScaled = frame.scale.x == 2.0f;
    const auto draws = Record([&] { EXPECT_EQ(w->RenderDrawSatellite(frame), D3D_OK); });
    ASSERT_EQ(draws.size(), 3u) << "axes, box, walk";
    // A translation by (0, 0, -320) with pan and angles 0.
    ExpectNear(w->mView.origin, VVec3(0, 0, -320));
    ExpectNear(w->mView.axes.x, VVec3(1, 0, 0));
    ExpectNear(w->mView.axes.z, VVec3(0, 0, 1));
    D3DMATRIX world{};
    w->D3DUWindowGetDevice()->GetTransform(D3DTS_WORLD, &world);
    // The device's world matrix carries the same -320 translation in _43 and no scale in _11.
    EXPECT_FLOAT_EQ(world._43, -320.0f);
    EXPECT_FLOAT_EQ(world._11, 1.0f);
    // The figure scales with the frame: 10 units plain and 20 scaled. The box's half-size is half
    // a unit, so its corner lies √3·5 ≈ 8.66 from the origin in the plain frame.
    const float unit = isScaled ? 20.0f : 10.0f;
    ExpectNear(draws[0].At(1), frame.origin + frame.axes.x * unit, "red axis");
    EXPECT_NEAR((draws[1].At(0) - frame.origin).Length(), std::sqrt(3.0f) * unit / 2.0f, kTolerance) << "box corner";
    EXPECT_EQ(draws[1].zfunc, uint32_t(D3DCMP_ALWAYS));
    // The walk ignores the frame's axes and scale. Both frames give segments along world x, then
    // z, then y to the satellite origin, each in a dark shade of that axis's colour.
    const SDrawn& walk = draws[2];
    ASSERT_EQ(walk.lines, 3u);
    const VVec3 want[6] = {VVec3(0, 0, 0),   VVec3(10, 0, 0),  VVec3(10, 0, 0),
                           VVec3(10, 0, 30), VVec3(10, 0, 30), VVec3(10, 20, 30)};
    const uint32_t colours[3] = {0xFF7F0000, 0xFF00007F, 0xFF007F00};
    for (size_t i = 0; i < 6; ++i) {
      // Exact equality holds because every point is a whole number.
      EXPECT_EQ(walk.At(i), want[i]) << i;
      EXPECT_EQ(walk.vertices[i].diffuse, colours[i / 2]);
    }
    EXPECT_EQ(walk.zfunc, uint32_t(D3DCMP_ALWAYS));
  }
  // The view turns with the angles shown: a quarter turn about y takes x to -z.
  w->mRotationNow[2] = 3.1415925f / 2.0f;
  // The pan adds to the view origin: (0, 0, -320) + (1, 2, 3) = (1, 2, -317).
  w->mPanNow = VVec3(1, 2, 3);
  w->RenderDrawSatellite(satellite);
  ExpectNear(w->mView.axes.x, VVec3(0, 0, -1));
  ExpectNear(w->mView.origin, VVec3(1, 2, -317));
}

// ---- Skeleton -------------------------------------------------------------------------

TEST_F(RenderOverlayTest, SkeletonDrawsAnAxesFigureAtEveryNodeWithAModelNode) {
  // Twenty nodes at (0, i, 0) under an entity at (100, 0, 0), each in the model.
  ROverlayEntity entity;
  entity.coords.origin = VVec3(100, 0, 0);
  for (int i = 0; i < 20; ++i) entity.AddNode(("Bone" + std::to_string(i)).c_str(), VVec3(0, float(i), 0));
  // mBones gates the whole skeleton.
  w->mBones = false;
  EXPECT_TRUE(Record([&] { w->RenderDrawSkeleton(&entity); }).empty()) << "bones flag off";
  w->mBones = true;
  auto draws = Record([&] { w->RenderDrawSkeleton(&entity); });
  ASSERT_EQ(draws.size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(draws[i].lines, 3u) << "no box";
    ExpectNear(draws[i].At(0), VVec3(100, float(i), 0), "node " + std::to_string(i));
  }
  // Node 7 leaves the model and is skipped, so draw 7 now shows node 8 at y = 8.
  entity.inModel[7] = false;
  draws = Record([&] { w->RenderDrawSkeleton(&entity); });
  ASSERT_EQ(draws.size(), 19u);
  ExpectNear(draws[7].At(0), VVec3(100, 8, 0), "node 7 skipped");
}

// ---- Ragdoll --------------------------------------------------------------------------

TEST_F(RenderOverlayTest, DisabledSolidsHideWhileEnabledJointsShow) {
  // Both solids are disabled. The ball joint at (1, 0, 0) on Root is enabled, and the hinge is
  // disabled with flag bits 6 set as well.
  SRagdollScene scene;
  scene.AddSolid(EOrbRagdollSolidType::Sphere, "Root").Flags = RAGDOLL_FLAG_DISABLED;
  scene.AddSolid(EOrbRagdollSolidType::Box, "Arm", VVec3(0, 5, 0)).Flags = RAGDOLL_FLAG_DISABLED;
  scene.AddJoint(EOrbRagdollJointType::BallSocket, "Root", "Root", "Arm", VVec3(1, 0, 0));
  scene.AddJoint(EOrbRagdollJointType::Hinge, "Root", "Root", "Arm").Flags = RAGDOLL_FLAG_DISABLED | 6;
  Switches(true, true, true);
  const auto draws = Record([&] { w->RenderDrawRagdoll(&scene.entity); });
  ASSERT_EQ(draws.size(), 3u) << "the ball's two halves and its link lines";
  EXPECT_EQ(draws[0].lines, 32u);
  EXPECT_EQ(draws[1].lines, 32u);
  // The joint figure and its links are all yellow here.
  for (const SDrawn& d : draws) ExpectLineVertices(d, 0xFFFFFF00);
  EXPECT_NEAR((draws[0].At(0) - VVec3(1, 0, 0)).Length(), 1.0f, kTolerance) << "a unit ball at the joint";
  // The body frames come from the first solid on each bone, disabled or not.
  ExpectNear(draws[2].At(0), VVec3(1, 0, 0));
  // Vertex 1 ends the first link at Root's solid, which sits at the origin.
  ExpectNear(draws[2].At(1), VVec3(0, 0, 0));
  // Vertex 3 ends the second link at Arm's solid: the bone at (10, 0, 0) plus (0, 5, 0).
  ExpectNear(draws[2].At(3), VVec3(10, 5, 0));
}

TEST_F(RenderOverlayTest, ConeLimitAnglesAreClampedToOneAndEightyFiveDegrees) {
  // Each row maps the given limit to the degrees drawn. Zero and NaN become 1, a negative limit
  // takes its size, and anything above 85 becomes 85; for example, -120 gives 120 and then 85.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float angle;
    float degrees;
  } rows[] = {{0.0f, 1.0f}, {-120.0f, 85.0f}, {30.0f, 30.0f}, {-30.0f, 30.0f}, {85.5f, 85.0f}, {nan, 1.0f}};
  for (const auto& row : rows) {
    // A fresh scene for each row, with joints only and depth off.
    SRagdollScene scene;
    scene.AddJoint(EOrbRagdollJointType::ConeLimit, "Root", "Root", "Arm").Parameters[0] = row.angle;
    Switches(false, true, false);
    const auto draws = Record([&] { w->RenderDrawRagdoll(&scene.entity); });
    ASSERT_EQ(draws.size(), 2u) << row.angle;
    const SDrawn& cone = draws[0];
    ASSERT_EQ(cone.lines, 24u);
    ExpectLineVertices(cone, 0xFF00FF00);
    // The cone opens towards the joint's -x, its base 3 units away.
    const float r = 3.0f * std::tan(row.degrees * 3.1415925f / 180.0f);
    float maxY = 0, maxZ = 0;
    // Every odd vertex lies on the base plane x = -3, whether it ends an apex line or a rim line.
    for (size_t i = 1; i < cone.vertices.size(); i += 2) {
      EXPECT_NEAR(cone.At(i).x, -3.0f, kTolerance);
      maxY = std::max(maxY, std::fabs(cone.At(i).y));
      maxZ = std::max(maxZ, std::fabs(cone.At(i).z));
    }
    EXPECT_NEAR(maxY, r, 1e-3f) << row.angle;
    EXPECT_NEAR(maxZ, r, 1e-3f) << row.angle;
  }
}

TEST_F(RenderOverlayTest, HingeAtDefaultLimitsDrawsBothLinesAlongMinusZ) {
  SRagdollScene scene;
  // The joint sits on Arm at (1, 2, 3), so in the world it is at (10, 0, 0) + (1, 2, 3) = j.
  scene.AddJoint(EOrbRagdollJointType::Hinge, "Arm", "Root", "Arm", VVec3(1, 2, 3));  // limits -180, 180
  Switches(false, true, false);
  const auto draws = Record([&] { w->RenderDrawRagdoll(&scene.entity); });
  ASSERT_EQ(draws.size(), 3u) << "cylinder, limits, links";
  const VVec3 j(11, 2, 3);
  // The cylinder lies along the joint's x: its side lines run 6 units in x.
  const VVec3 side = draws[0].At(1) - draws[0].At(0);
  EXPECT_NEAR(std::fabs(side.x), 6.0f, kTolerance);
  EXPECT_NEAR(side.y, 0.0f, kTolerance);
  ExpectLineVertices(draws[0], 0xFFFF7F00);
  // Two limit lines, each drawn from its tip back to the joint; at ±180 both tips sit 10 units
  // along -z.
  ASSERT_EQ(draws[1].lines, 2u);
  for (size_t k = 0; k < 2; ++k) {
    ExpectNear(draws[1].At(2 * k), j + VVec3(0, 0, -10), "limit tip");
    ExpectNear(draws[1].At(2 * k + 1), j, "to the joint");
  }
  ExpectLineVertices(draws[1], 0xFFFF7F00);
  // A quarter limit turns the tip towards J' x, which is the joint's -y.
  scene.Joints()[0].Parameters[0] = 90.0f;
  const auto turned = Record([&] { w->RenderDrawRagdoll(&scene.entity); });
  // Only the limit set in Parameters[0] moves, and its tip goes to j + (0, -10, 0).
  ExpectNear(turned[1].At(0), j + VVec3(0, -10, 0));
}

TEST_F(RenderOverlayTest, LinkLinesFollowTheLinkedBodiesOrTheBonesWithoutASolid) {
  SRagdollScene scene;
  // The entity is lifted 50 in z, so every body point gains (0, 0, 50).
  scene.entity.coords.origin = VVec3(0, 0, 50);
  scene.AddSolid(EOrbRagdollSolidType::Box, "Arm", VVec3(7, 7, 7));  // another bone's solid
  scene.AddSolid(EOrbRagdollSolidType::Sphere, "Root", VVec3(0, 0, 4));
  scene.AddSolid(EOrbRagdollSolidType::Sphere, "Root", VVec3(0, 0, 9));  // not the first on Root
  // The Arm box is moved to bone "Other", which leaves Arm with no solid.
  scene.Solids()[0].ParentBone = "Other";
  scene.AddJoint(EOrbRagdollJointType::Universal, "Root", "Root", "Arm");
  Switches(false, true, false);
  auto draws = Record([&] { w->RenderDrawRagdoll(&scene.entity); });
  ASSERT_EQ(draws.size(), 3u) << "two cylinders and the links";
  // A universal joint gives two cylinders of 20 lines each, followed by the yellow-green links.
  EXPECT_EQ(draws[0].lines, 20u);
  EXPECT_EQ(draws[1].lines, 20u);
  ExpectLineVertices(draws[2], 0xFF7FFF00);
  ExpectNear(draws[2].At(1), VVec3(0, 0, 54), "first body: the first solid on Root");
  ExpectNear(draws[2].At(3), VVec3(10, 0, 50), "second body: the bone's own frame");
  // The J cylinder stands along the joint's y, the J' one along its x.
  EXPECT_NEAR(std::fabs((draws[0].At(1) - draws[0].At(0)).x), 6.0f, kTolerance);
  // The first cylinder's side lines span 6 units in x and the second's span 4 units in y.
  EXPECT_NEAR(std::fabs((draws[1].At(1) - draws[1].At(0)).y), 4.0f, kTolerance);

  // A linked bone that is not a node of the entity hides the joint altogether, and
  // so does a joint bone that is missing.
  scene.Joints()[0].LinkBones.Second = "Nowhere";
  EXPECT_TRUE(Record([&] { w->RenderDrawRagdoll(&scene.entity); }).empty());
  scene.Joints()[0].LinkBones.Second = "ARM";  // names compare in any case
  EXPECT_EQ(Record([&] { w->RenderDrawRagdoll(&scene.entity); }).size(), 3u);
  // A joint on a bone the entity lacks draws nothing either.
  scene.Joints()[0].ParentBone = "Nowhere";
  EXPECT_TRUE(Record([&] { w->RenderDrawRagdoll(&scene.entity); }).empty());
}

TEST_F(RenderOverlayTest, SolidsFollowTheirTypesAndOnlyTheyTakeTheDepthSwitch) {
  // All four solids share Arm at (0, 1, 0) with dimensions 2, 10 and 3, and one ball joint follows
  // them.
  SRagdollScene scene;
  const struct {
    EOrbRagdollSolidType type;
    uint32_t colour;
    std::vector<uint32_t> lines;
  } rows[] = {
      {EOrbRagdollSolidType::Sphere, 0xFF7F00FF, {128, 128}},
      {EOrbRagdollSolidType::Cylinder, 0xFFFF007F, {80}},
      {EOrbRagdollSolidType::Capsule, 0xFF007FFF, {80, 128, 128}},
      {EOrbRagdollSolidType::Box, 0xFFFF00FF, {12}},
  };
  for (const auto& row : rows) {
    SOrbRagdollSolid& s = scene.AddSolid(row.type, "Arm", VVec3(0, 1, 0));
    s.Dimensions[0] = 2.0f;
    s.Dimensions[1] = 10.0f;
    s.Dimensions[2] = 3.0f;
  }
  scene.AddJoint(EOrbRagdollJointType::BallSocket, "Root", "Root", "Arm");
  // Checked with depth off and then on. The solids take LESS or ALWAYS from the switch, each with
  // its type's colour and line counts, while the three joint draws that follow keep ALWAYS.
  for (bool depth : {false, true}) {
    Switches(true, true, depth);
    const auto draws = Record([&] { w->RenderDrawRagdoll(&scene.entity); });
    size_t k = 0;
    for (const auto& row : rows)
      for (uint32_t lines : row.lines) {
        ASSERT_LT(k, draws.size());
        EXPECT_EQ(draws[k].lines, lines) << uint32_t(row.type);
        ExpectLineVertices(draws[k], row.colour);
        EXPECT_EQ(draws[k].zfunc, uint32_t(depth ? D3DCMP_LESS : D3DCMP_ALWAYS));
        ++k;
      }
    ASSERT_EQ(draws.size(), k + 3) << "then the joint: two halves and the links";
    for (; k < draws.size(); ++k) EXPECT_EQ(draws[k].zfunc, uint32_t(D3DCMP_ALWAYS)) << "joints ignore depth";
  }
  // The cylinder's height is its half-height: it spans 20 units along the bone's y.
  Switches(true, false, false);
  // Joints are off, so only solids are drawn; draw 2 is the cylinder, coming after the sphere's
  // two halves.
  const auto draws = Record([&] { w->RenderDrawRagdoll(&scene.entity); });
  ASSERT_GE(draws.size(), 3u);
  // The first ring point is Arm (10, 0, 0) + solid (0, 1, 0) + top y 10 + radius 2 along +z = (10,
  // 11, 2). Its bottom end lies 20 lower.
  ExpectNear(draws[2].At(0), VVec3(10, 11, 2));
  ExpectNear(draws[2].At(1), VVec3(10, -9, 2));
  // Without either switch nothing is drawn.
  Switches(false, false, true);
  EXPECT_TRUE(Record([&] { w->RenderDrawRagdoll(&scene.entity); }).empty());
}

TEST_F(RenderOverlayTest, DamagedRecordsAndMissingRagdollsDrawNothing) {
  // Both switches and depth are on for every case below.
  Switches(true, true, true);
  {
    SRagdollScene scene;
    // Type values outside the accepted range for solids and joints, plus a box on a missing bone,
    // together produce no draws.
    for (uint32_t type : {0u, 5u, 0xFFFFFFFFu}) scene.AddSolid(EOrbRagdollSolidType(type), "Root");
    for (uint32_t type : {0u, 6u, 0x80000000u}) scene.AddJoint(EOrbRagdollJointType(type), "Root", "Root", "Arm");
    scene.AddSolid(EOrbRagdollSolidType::Box, "Nowhere");
    EXPECT_TRUE(Record([&] { w->RenderDrawRagdoll(&scene.entity); }).empty());
  }
  // A plain object that is not a ragdoll. It outlives every scene whose table holds it and is
  // deleted last.
  ROrbObject* other = static_cast<ROrbObject*>(ROrbObject::StaticNew());
  const struct {
    const char* name;
    std::function<void(SRagdollScene&)> damage;
  } rows[] = {
      {"no attribute",
       [](SRagdollScene& s) { s.entity.table->AttrTableRemove(s.entity.table->AttrTableFind("DisplayRagdoll", 0)); }},
      {"empty name", [](SRagdollScene& s) { s.entity.table->AttrTableSetStringNamed("DisplayRagdoll", 0, ""); }},
      {"names nothing",
       [](SRagdollScene& s) { s.entity.table->AttrTableSetStringNamed("DisplayRagdoll", 0, "Missing"); }},
      {"not an object", [](SRagdollScene& s) { s.entity.table->AttrTableSetIntNamed("Physics", 0, 5); }},
      {"not a ragdoll", [other](SRagdollScene& s) { s.entity.table->AttrTableSetObjectNamed("Physics", 0, other); }},
      {"no table", [](SRagdollScene& s) {
         s.entity.table->AttrTableRelease();
         s.entity.table = nullptr;
       }},
  };
  // Each row first proves that a working scene draws, then damages one step of the attribute chain
  // and expects nothing.
  for (const auto& row : rows) {
    SRagdollScene scene;
    scene.AddSolid(EOrbRagdollSolidType::Box, "Root");
    scene.AddJoint(EOrbRagdollJointType::BallSocket, "Root", "Root", "Arm");
    ASSERT_FALSE(Record([&] { w->RenderDrawRagdoll(&scene.entity); }).empty()) << row.name;
    row.damage(scene);
    EXPECT_TRUE(Record([&] { w->RenderDrawRagdoll(&scene.entity); }).empty()) << row.name;
    if (!scene.entity.table) scene.entity.table = new COrbAttrTable(nullptr);  // the scene releases one
  }
  delete other;
}

// ---- The state the lines are drawn in ---------------------------------------------------

TEST_F(RenderOverlayTest, WireframesLeaveShadersAndExtraStagesOfTheBatchBefore) {
  // A box on Root with the solid switch on gives the ragdoll row something to draw; the Extra node
  // adds one more model node for the skeleton row.
  SRagdollScene scene;
  scene.AddSolid(EOrbRagdollSolidType::Box, "Root");
  scene.entity.AddNode("Extra", VVec3(0, 0, 0));
  IDirect3DDevice8* device = w->D3DUWindowGetDevice();
  // Shader creation must succeed, so the batch state set below is real.
  const uint32_t pixelShader = D3DU_CreatePixelShader("ps.1.1\ntex t0\nmov r0, t0\n");
  ASSERT_NE(pixelShader, 0u);
  const struct {
    const char* name;
    std::function<void()> draw;
  } rows[] = {
      {"ragdoll", [&] { w->RenderDrawRagdoll(&scene.entity); }},
      {"skeleton", [&] { w->RenderDrawSkeleton(&scene.entity); }},
      {"satellite", [&] { w->RenderDrawSatellite(VCoords3()); }},
  };
  Switches(true, false, false);
  w->mBones = true;
  for (const auto& row : rows) {
    // What a shaded batch with three active stages leaves behind.
    device->SetVertexShader(D3DFVF_XYZ);
    device->SetPixelShader(pixelShader);
    for (DWORD stage = 0; stage < 3; ++stage) device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Only call arguments are needed here, not payloads.
    d3d8::KeepCallData(false);
    d3d8::StartCallLog();
    row.draw();
    d3d8::StopCallLog();
    bool fixedFormat = false, noPixelShader = false, drew = false;
    bool stageOff[8] = {};
    // Only calls before the first draw count, and the last write to each state wins.
    for (const d3d8::Call& call : d3d8::CallLog()) {
      const std::string name = call.name;
      if (name == "DrawPrimitiveUP") {
        drew = true;
        break;
      }
      if (name == "SetVertexShader") fixedFormat = call.args[0] == RENDER_VERTEX_FVF;
      if (name == "SetPixelShader") noPixelShader = call.args[0] == 0;
      if (name == "SetTextureStageState" && call.args[1] == D3DTSS_COLOROP && call.args[0] < 8)
        stageOff[call.args[0]] = call.args[2] == D3DTOP_DISABLE;
    }
    ASSERT_TRUE(drew) << row.name;
    EXPECT_TRUE(fixedFormat) << row.name;
    EXPECT_TRUE(noPixelShader) << row.name;
    // Stage 0 is not checked here; stages 1 to 7 must be disabled.
    for (int stage = 1; stage < 8; ++stage) EXPECT_TRUE(stageOff[stage]) << row.name << " stage " << stage;
  }
}

// ---- Frames ---------------------------------------------------------------------------

TEST_F(RenderOverlayTest, GoldenCapsuleAndHingeRagdoll) {
  SRagdollScene scene;
  // A capsule of radius 8 and half-height 20 on Arm, five units back along x.
  SOrbRagdollSolid& capsule = scene.AddSolid(EOrbRagdollSolidType::Capsule, "Arm", VVec3(-5, 0, 0));
  capsule.Dimensions[0] = 8.0f;
  capsule.Dimensions[1] = 20.0f;
  capsule.Coords.axes = VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));  // lying along x
  // A hinge on Root at (-20, 0, 0) with its first limit at -45 degrees.
  scene.AddJoint(EOrbRagdollJointType::Hinge, "Root", "Root", "Arm", VVec3(-20, 0, 0)).Parameters[0] = -45.0f;
  Switches(true, true, true);
  scene.entity.coords.origin = VVec3(0, 0, 20);
  IDirect3DDevice8* device = w->D3DUWindowGetDevice();
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // Cleared to opaque black with depth 1 before the ragdoll is drawn.
  D3DU_Clear(true, CD3DUColor(0.0f, 0.0f, 0.0f, 1.0f), true, 1.0f, false, 0);
  // Placed as the paint places an entity: 320 units in front, turned a little.
  D3DU_SetWorldTransform(VCoords3(VAxes3(VEulers3(0.0f, 0.5f, 0.7f)), VVec3(0, 0, -320), VVec3(4, 4, 4)));
  w->RenderDrawRagdoll(&scene.entity);
  device->EndScene();
  // Present makes this the device's last frame, which ExpectGolden reads.
  device->Present(nullptr, nullptr, nullptr, nullptr);
  ExpectGolden("ragdoll_capsule_hinge");
}

TEST_F(RenderOverlayTest, GoldenSatelliteOverThePaint) {
  // The paint shows the satellite only with an entity and after a satellite move.
  ROverlayEntity entity;
  // Setting the entity gives the paint something to show the satellite for. It is cleared at the
  // end, before the local entity goes away.
  w->RenderSetEntity(&entity);
  w->mSatellite.origin = VVec3(-60, 40, 120);
  // A satellite move stamped with the test clock's current raw time.
  w->mSatelliteTime = TIME_GetTimeRaw();
  w->mRotationNow[2] = 0.3f;
  w->mPanNow = VVec3(10, 0, 100);
  // Invalidating the window and running the loop until idle lets it paint itself, and that paint
  // must draw the satellite.
  InvalidateRect(w->WindowGetHandle(), nullptr, FALSE);
  ScriptedUser::RunUntilIdle();
  ASSERT_TRUE(w->mSatelliteDrawn);
  ExpectGolden("satellite");
  w->RenderSetEntity(nullptr);
}

}  // namespace
