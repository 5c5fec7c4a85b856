// Surface walkers on a tetrahedron built by a blueprint with a walker attachment:
// the ability's travel bookkeeping, the attachment's walk over the mesh edges, and
// adjacency that leads nowhere.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Abilities/AbilSurfaceWalkers.h"
#include "Abilities/AbilWalkerAttachment.h"
#include "AbilTestSupport.h"
#include "Core/Random.h"
#include "Core/tests/LogCapture.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbScriptProcess.h"
#include "LinksModelDouble.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

namespace abiltest {
namespace {

// Every draw gives `value` and is counted; the generator before it comes back at
// the end.
class ScopedFixedRand final : public IMathRandGen {
 public:
  explicit ScopedFixedRand(uint32_t v) : value(v), mSaved(MATH_GetRandGen()) { MATH_SetRandGen(this); }
  ~ScopedFixedRand() { MATH_SetRandGen(mSaved); }
  uint32_t Rand() override {
    ++draws;
    return value;
  }
  void Seed(uint32_t seed) override { value = seed; }
  uint32_t Max() override { return 0xFFFFFFFFu; }
  uint32_t value;
  uint32_t draws = 0;

 private:
  IMathRandGen* mSaved;
};

ROrbBlueprint* NewBlueprint(const char* name, ROrbObject* model) {
  auto* b = static_cast<ROrbBlueprint*>(ROrbBlueprint::StaticNew());
  b->OrbItemSetName(COrbRefString(name));
  b->OrbObjInitAttributes();
  IOrbAttrTable* t = b->OrbObjGetAttributes();
  t->AttrTableSetObject(t->AttrTableFindOrAdd("Model", 0), model);
  return b;
}

void SetObject(ROrbObject* on, const char* name, uint32_t index, ROrbObject* value) {
  IOrbAttrTable* t = on->OrbObjGetAttributes();
  t->AttrTableSetObject(t->AttrTableFindOrAdd(name, index), value);
}

const VVec3 kCorner[4] = {VVec3(0, 0, 0), VVec3(4, 0, 0), VVec3(0, 4, 0), VVec3(0, 0, 4)};

// The host: a tetrahedron (corners kCorner, faces outward) whose adjacency the
// level's own builder makes, an own node "Emit" at (0, 0, 10), attachment "bugs"
// of class RSurfaceWalkerAttachment whose walker blueprint "Bug" runs "crawl", and
// a plain attachment "plain". Script "S" (30 frames) runs SurfaceWalkers on
// attachment "bugs" from frame 0; `set` adjusts its parameters.
struct WalkScene {
  explicit WalkScene(const std::function<void(AClass::CParamList&)>& set = {}) {
    model.rest.assign(kCorner, kCorner + 4);
    ROrbVerticesData vertices;
    for (uint16_t p = 0; p < 4; ++p) vertices.VerticesGetVertices().AddItem({p, 0, 0, 0});
    ROrbTrianglesData::CTriLevel level;
    for (auto t : {std::vector<uint16_t>{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}})
      level.LevelGetTriArray().AddItem({0, {t[0], t[1], t[2]}});
    EXPECT_TRUE(level.LevelBuildTriLinks(&vertices));
    model.linkPoints.assign(level.LevelGetLinkPointArray().begin(), level.LevelGetLinkPointArray().end());
    model.edges.assign(level.LevelGetEdgeArray().begin(), level.LevelGetEdgeArray().end());
    model.tris.assign(level.LevelGetLinkTriArray().begin(), level.LevelGetLinkTriArray().end());
    model.connects.assign(level.LevelGetConnectArray().begin(), level.LevelGetConnectArray().end());

    bugGroup = NewScripts("BugScripts");
    AddScript(bugGroup, "crawl", 10.0f);
    bug = NewBlueprint("Bug", &bugModel);
    SetObject(bug, "Scripts", 0, bugGroup);
    group = NewScripts("HostScripts");
    AddItem(AddScript(group, "S", 30.0f), ASurfaceWalkers::StaticGetClass(), 0, 0.0f, [&](AClass::CParamList& p) {
      Value(p, "AttachName")->ValueSetText("bugs");
      Value(p, "WalkerCount")->ValueSetInt(3);
      if (set) set(p);
    });
    host = NewBlueprint("Host", &model);
    SetObject(host, "Scripts", 0, group);
    IOrbAttrTable* t = host->OrbObjGetAttributes();
    t->AttrTableSetStringNamed("AttachClass", 0, "RSurfaceWalkerAttachment");
    SetObject(host, "AttachBlueprint", 0, bug);
    t->AttrTableSetStringNamed("AttachName", 0, "bugs");
    t->AttrTableSetStringNamed("AttachScript", 0, "crawl");
    SetObject(host, "AttachBlueprint", 1, bug);
    t->AttrTableSetStringNamed("AttachName", 1, "plain");
    entity = static_cast<ROrbEntity*>(host->EntityFactoryNew(nullptr));
    auto* emit = new ROrbBoneHierarchyNode();
    emit->NodeSetName("Emit");
    emit->NodeSetCoords(VCoords3(VAxes3(), VVec3(0, 0, 10), VVec3(1, 1, 1)), false);
    entity->EntitySetNode(0, emit);
    bugs = ObjCast<RSurfaceWalkerAttachment>(entity->EntityGetAttachmentNamed("bugs"));
    process = Play(entity, "S");
  }
  ~WalkScene() {
    delete entity;
    delete host;
    delete bug;
    delete group;
    delete bugGroup;
  }
  AAbility* Ability() {
    return static_cast<COrbScriptThread*>(process->EntScriptProcessGetThread(0))->ThreadGetAbility();
  }
  // The entity's vertex pass over all four corners.
  void VertexPass() {
    std::vector<VVec3> points(4);
    CEntVertexEval eval;
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, points.data(), nullptr, 0, 4,
                                                          0);
    entity->EntityVertexEval(eval);
  }
  // The half-edge from corner a to corner b.
  int32_t Edge(uint16_t a, uint16_t b) const {
    for (size_t i = 0; i < model.edges.size(); ++i)
      if (model.edges[i].start == a && model.edges[i].end == b) return int32_t(i);
    ADD_FAILURE() << "no edge " << a << " to " << b;
    return -1;
  }
  SSurfaceWalker& Walker(uint32_t i) { return bugs->GetWalkers()[i]; }
  // Puts walker i on the edge a -> b at t with `distance` to go, coming from `from`.
  void Place(uint32_t i, uint16_t a, uint16_t b, float t, float distance, int32_t from) {
    SSurfaceWalker& w = Walker(i);
    w.edge = Edge(a, b);
    w.t = t;
    w.distance = distance;
    w.prevEdge = from;
  }

  CLinksModel model;
  enttest::CEntTestModel bugModel{1};
  ROrbScripts *group, *bugGroup;
  ROrbBlueprint *host, *bug;
  ROrbEntity* entity;
  RSurfaceWalkerAttachment* bugs;
  IEntScriptProcess* process;
};

TEST(SurfaceWalkerAttachment, MadeByTheFactoryWithoutEntityOrCoordinates) {
  ScopedFixedRand rand(0);
  WalkScene s;
  ASSERT_NE(s.bugs, nullptr);
  EXPECT_EQ(ObjCast<RSurfaceWalkerAttachment>(s.entity->EntityGetAttachmentNamed("plain")), nullptr);
  // Flags keep bit 1; modifiers are refused, so point gravity does not reach walkers.
  EXPECT_EQ(s.bugs->AttachmentGetFlags(), 2u);
  s.bugs->AttachmentSetFlags(4);
  EXPECT_EQ(s.bugs->AttachmentGetFlags(), 6u);
  EXPECT_FALSE(s.bugs->AttachmentAddModifier(nullptr));
  // Coordinates grow up to the instance set; past the end they are identity.
  RSurfaceWalkerAttachment* spare = static_cast<RSurfaceWalkerAttachment*>(RSurfaceWalkerAttachment::StaticNew());
  EXPECT_EQ(spare->AttachmentGetCoordsCount(), 0u);
  EXPECT_TRUE(spare->AttachmentSetCoords(2, VCoords3(VAxes3(), VVec3(1, 2, 3), VVec3(2, 2, 2))));
  EXPECT_EQ(spare->AttachmentGetCoordsCount(), 3u);
  EXPECT_EQ(spare->AttachmentGetCoords(2).origin, VVec3(1, 2, 3));
  EXPECT_EQ(spare->AttachmentGetCoords(0).scale, VVec3(1, 1, 1));
  EXPECT_EQ(spare->AttachmentGetCoords(7).origin, VVec3(0, 0, 0));
  // Without a blueprint at its index the attachment is not made.
  IOrbAttrTable* t = s.host->OrbObjGetAttributes();
  t->AttrTableSetStringNamed("AttachName", 2, "ghost");
  t->AttrTableSetStringNamed("AttachClass", 2, "RSurfaceWalkerAttachment");
  EXPECT_FALSE(spare->AttachmentInit(s.entity, s.host->GetUnifiedAttributes(), 2));
  delete spare;
}

TEST(SurfaceWalkers, StartAndEndMakeAndDeleteTheWalkerEntity) {
  ScopedFixedRand rand(0);
  WalkScene s([](AClass::CParamList& p) {
    Value(p, "WalkerScale")->ValueSetFloat(2.0f);
    p.ParamListFindNamed("WalkerOffset")->ParamGetValue(1, true)->ValueSetFloat(0.5f);
  });
  ASSERT_NE(s.Ability(), nullptr);
  ASSERT_EQ(s.bugs->GetWalkers().GetCount(), 3u);
  for (const SSurfaceWalker& w : s.bugs->GetWalkers()) {
    EXPECT_EQ(w.edge, -1);
    EXPECT_EQ(w.coords.scale, VVec3(2, 2, 2));
    EXPECT_EQ(w.coords.origin, VVec3(0, 0.5f, 0));
  }
  REntEntity* walker = s.bugs->AttachmentGetChildEntity();
  ASSERT_NE(walker, nullptr);
  ASSERT_NE(walker->EntityGetProcess(0, false), nullptr);
  EXPECT_STREQ(walker->EntityGetProcess(0, false)->EntScriptProcessGetScript()->EntScriptGetName(), "crawl");
  // The first vertex pass places every walker and gives each its coordinates.
  s.VertexPass();
  EXPECT_EQ(s.bugs->AttachmentGetCoordsCount(), 3u);
  EXPECT_EQ(s.Walker(0).edge, 0);
  // The item ends: walkers and walker entity go, the coordinate sets stay.
  delete s.entity->EntityGetProcess(0, false);
  s.entity->EntitySetProcess(0, nullptr, false);
  EXPECT_EQ(s.bugs->GetWalkers().GetCount(), 0u);
  EXPECT_EQ(s.bugs->AttachmentGetChildEntity(), nullptr);
  EXPECT_EQ(s.bugs->AttachmentGetCoordsCount(), 3u);
}

TEST(SurfaceWalkers, InitRefusesWhatCannotWalk) {
  struct {
    int32_t count;
    const char* attachment;
    bool made;
    bool logged;
  } cases[] = {
      {3, "BUGS", true, false},     {0, "bugs", false, false},     {-1, "bugs", false, true},
      {65536, "bugs", false, true}, {3, "", false, false},          {3, "plain", false, false},
      {3, "none", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.attachment);
    LogCapture log;
    WalkScene s([&](AClass::CParamList& p) {
      Value(p, "WalkerCount")->ValueSetInt(c.count);
      Value(p, "AttachName")->ValueSetText(c.attachment);
    });
    EXPECT_EQ(s.Ability() != nullptr, c.made);
    EXPECT_EQ(s.bugs->GetWalkers().GetCount(), c.made ? 3u : 0u);
    EXPECT_EQ(log.Text().find("WalkerCount") != std::string::npos, c.logged) << log.Text();
  }
}

TEST(SurfaceWalkers, TravelFollowsTheItemsFrames) {
  struct {
    float resetMin, resetMax;
    uint32_t rand;
    std::vector<float> frames;
    float distance;  // each walker's travel after the frames
    float reset;     // each walker's reset distance left
    int32_t edge;    // each walker's edge
  } cases[] = {
      {0, 0, 0, {0, 15}, 0.5f, 0.0f, -1},                    // 1 unit over 30 frames
      {0, 0, 0, {0, 10, 20, 29, 0, 10}, 40.0f / 30.0f, 0, -1},  // the script looped: no step back
      {2, 1, 0x80000000u, {0, 15}, 0.5f, 0.0f, -1},           // maximum below minimum: no resets
      {1, 3, 0x80000000u, {0, 15}, 0.5f, 1.5f, -1},           // reset drawn at 2, 0.5 used
      {1, 2, 0x80000000u, {0, 20, 29, 0, 20}, 5.0f / 3, 1.5f, -1},  // ran out at 1.5: re-drawn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resetMin << " " << c.resetMax << " after " << c.frames.size() << " frames");
    ScopedFixedRand rand(c.rand);
    WalkScene s([&](AClass::CParamList& p) {
      p.ParamListFindNamed("ResetDistance")->ParamGetValue(0, true)->ValueSetFloat(c.resetMin);
      p.ParamListFindNamed("ResetDistance")->ParamGetValue(1, true)->ValueSetFloat(c.resetMax);
    });
    for (float f : c.frames) EvalAt(s.process, f);
    for (const SSurfaceWalker& w : s.bugs->GetWalkers()) {
      EXPECT_NEAR(w.distance, c.distance, 1e-5f);
      EXPECT_NEAR(w.reset, c.reset, 1e-5f);
      EXPECT_EQ(w.edge, c.edge);
    }
  }
  // A re-placed walker: it had an edge, and running out of reset distance sends it
  // back to -1.
  ScopedFixedRand rand(0x80000000u);
  WalkScene s([](AClass::CParamList& p) {
    p.ParamListFindNamed("ResetDistance")->ParamGetValue(0, true)->ValueSetFloat(0.5f);
    p.ParamListFindNamed("ResetDistance")->ParamGetValue(1, true)->ValueSetFloat(0.5f);
  });
  EvalAt(s.process, 0.0f);
  s.VertexPass();
  ASSERT_NE(s.Walker(0).edge, -1);
  EvalAt(s.process, 14.0f);  // 14/30 travelled: not yet
  EXPECT_NE(s.Walker(0).edge, -1);
  EvalAt(s.process, 16.0f);
  EXPECT_EQ(s.Walker(0).edge, -1);
}

TEST(SurfaceWalkers, WalkersStopAtVerticesAndTurnOverHalfAnEdge) {
  ScopedFixedRand rand(0);
  WalkScene s;
  const int32_t e01 = s.Edge(0, 1);
  struct {
    uint16_t a, b;
    float t, distance;
    VVec3 origin;  // where the pass leaves it
    float tAfter;
  } cases[] = {
      {0, 1, 0.0f, 1.0f, VVec3(1, 0, 0), 0.25f},  // along the edge
      {0, 1, 0.25f, 3.0f, kCorner[1], 0.0f},      // exactly to the end: it stops there, on a new edge
      {0, 1, 0.5f, 9.0f, kCorner[1], 0.0f},       // farther: the rest is dropped at the vertex
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t << " + " << c.distance);
    s.Place(0, c.a, c.b, c.t, c.distance, e01);
    s.VertexPass();
    ExpectNear(s.bugs->AttachmentGetCoords(0).origin, c.origin);
    EXPECT_FLOAT_EQ(s.Walker(0).t, c.tAfter);
    EXPECT_EQ(s.Walker(0).distance, 0.0f);
  }
  // At the next pass it goes on along the edge chosen at corner 1.
  const SSurfaceWalker at = s.Walker(0);
  EXPECT_NE(at.edge, e01);
  EXPECT_EQ(at.prevEdge, e01);
  const SEntModelLinksEdge& next = s.model.edges[uint32_t(at.edge)];
  EXPECT_EQ(next.start, 1);
  EXPECT_NE(next.end, 0);  // not back where it came from
  s.Walker(0).distance = 1.0f;
  s.VertexPass();
  VVec3 dir = kCorner[next.end] - kCorner[1];
  dir.Normalize();
  ExpectNear(s.bugs->AttachmentGetCoords(0).origin, kCorner[1] + dir);

  // Orientation. Walker 0 at the start of 1 -> 2, coming from 0 -> 1, has the
  // orientation walker 1 has at the end of 0 -> 1; walker 2, at the start of 1 -> 2
  // having always been on it, differs. From t = 0.5 on, where it came from no
  // longer counts.
  const int32_t e12 = s.Edge(1, 2);
  s.Place(0, 1, 2, 0.0f, 0.0f, e01);
  s.Place(1, 0, 1, 1.0f, 0.0f, e01);
  s.Place(2, 1, 2, 0.0f, 0.0f, e12);
  s.VertexPass();
  ExpectSameAxes(s.bugs->AttachmentGetCoords(0).axes, s.bugs->AttachmentGetCoords(1).axes);
  EXPECT_GT(VEC_Abs(s.bugs->AttachmentGetCoords(0).axes.z.y - s.bugs->AttachmentGetCoords(2).axes.z.y), 0.1f);
  for (float t : {0.5f, 0.75f}) {
    s.Place(0, 1, 2, t, 0.0f, e01);
    s.Place(2, 1, 2, t, 0.0f, e12);
    s.VertexPass();
    ExpectSameAxes(s.bugs->AttachmentGetCoords(0).axes, s.bugs->AttachmentGetCoords(2).axes);
  }
  // Halfway through the turn it is neither.
  s.Place(0, 1, 2, 0.25f, 0.0f, e01);
  s.Place(2, 1, 2, 0.25f, 0.0f, e12);
  s.VertexPass();
  EXPECT_GT(VEC_Abs(s.bugs->AttachmentGetCoords(0).axes.z.y - s.bugs->AttachmentGetCoords(2).axes.z.y), 0.01f);
}

TEST(SurfaceWalkers, WalkersSlideFromTheEmitNode) {
  struct {
    float emitFrames;
    std::vector<float> frames;
    float entityScale;
    VVec3 origin;  // of walker 0, at corner 1 with offset (0, 1, 0) ignored by the axes check
  } cases[] = {
      {30, {0, 15}, 1, VVec3(2, 0, 5)},        // halfway from (0, 0, 10) to (4, 0, 0)
      {30, {0, 30}, 1, VVec3(4, 0, 0)},        // arrived
      {10, {0, 15, 5}, 1, VVec3(4, 0, 0)},     // once past, emitting has ended for the item
      {0, {0, 15}, 1, VVec3(4, 0, 0)},         // no emitting
      {30, {0, 15}, 2, VVec3(2, 0, 10) / 2},   // emit point scaled by the entity, result divided by its scale
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.emitFrames << " at " << c.frames.back() << " scale " << c.entityScale);
    ScopedFixedRand rand(0);
    WalkScene s([&](AClass::CParamList& p) {
      Value(p, "EmitFrameCount")->ValueSetFloat(c.emitFrames);
      Value(p, "EmitNodeName")->ValueSetText("emit");
      Value(p, "MoveDistance")->ValueSetFloat(0.0f);
      Value(p, "WalkerScale")->ValueSetFloat(3.0f);
    });
    s.entity->EntitySetCoords(VCoords3(VAxes3(), VVec3(0, 0, 0), VVec3(c.entityScale, c.entityScale, c.entityScale)));
    s.Place(0, 0, 1, 1.0f, 0.0f, s.Edge(0, 1));
    for (float f : c.frames) EvalAt(s.process, f);
    s.VertexPass();
    ExpectNear(s.bugs->AttachmentGetCoords(0).origin, c.origin);
    ExpectNear(s.bugs->AttachmentGetCoords(0).scale, VVec3(3, 3, 3) / c.entityScale);
  }
}

// Adjacency that leads nowhere. Points 0 (0, 0, 0), 1 (1, 0, 0), 2 (2, 0, 0);
// edges 0: 0 -> 1 and 1: 1 -> 0 (each other's reverse), 2: 1 -> 2; point 1's list
// is set per case. Only points 0 and 1 are evaluated unless a case says otherwise.
TEST(SurfaceWalkerAttachment, DeadEndsStopTheWalkerAndTheSearchEnds) {
  struct {
    const char* what;
    std::vector<uint16_t> list1;  // point 1's edge list
    uint32_t evaluated;
    int32_t edge;  // the walker's edge after the pass
    float t;
    VVec3 origin;
    uint32_t draws;  // next-edge searches made
  } cases[] = {
      {"only the reverse leaves: it turns back", {0, 1}, 2, 1, 0.0f, VVec3(1, 0, 0), 1},
      {"nothing leaves", {0}, 2, 0, 1.0f, VVec3(1, 0, 0), 1},
      {"no edges listed", {}, 2, 0, 1.0f, VVec3(1, 0, 0), 0},
      {"indices out of their tables", {0, 999}, 2, 0, 1.0f, VVec3(1, 0, 0), 1},
      // Edge 2 is drawn every time and never fetched: the edge count + 1 tries.
      {"the next edge is not evaluated", {0, 1, 2}, 2, 0, 0.5f, VVec3(0.5f, 0, 0), 4},
      {"and once it is", {0, 1, 2}, 3, 2, 0.0f, VVec3(1, 0, 0), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedFixedRand rand(0);
    CLinksModel model;
    model.rest = {VVec3(0, 0, 0), VVec3(1, 0, 0), VVec3(2, 0, 0)};
    model.edges = {{0, 1, 1, 0, 0}, {1, 0, 0, 0, 0}, {1, 2, 0xFFFF, 0, 0}};
    // Point 0's list, point 2's, then point 1's at the end.
    model.connects = {0, 1, 2};
    model.connects.insert(model.connects.end(), c.list1.begin(), c.list1.end());
    const uint16_t k = uint16_t(c.list1.size());
    model.linkPoints = {{2, 0, 0, 0}, {k, 0, 3, 0}, {1, 0, 2, 0}};
    if (k == 2 && c.list1[1] == 999) model.linkPoints[1].edgeCount = 3;  // runs past the connects
    ROrbEntity* entity = NewEntity();
    entity->EntitySetModel(&model);
    auto* walkers = static_cast<RSurfaceWalkerAttachment*>(RSurfaceWalkerAttachment::StaticNew());
    entity->EntitySetAttachment(0, walkers);
    walkers->GetWalkers().AddDefault(1);
    SSurfaceWalker& w = walkers->GetWalkers()[0];
    w.edge = 0;
    w.t = 0.5f;
    w.distance = 5.0f;
    w.prevEdge = 0;
    std::vector<VVec3> points(3);
    CEntVertexEval eval;
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, points.data(), nullptr, 0,
                                                          c.evaluated, 0);
    entity->EntityVertexEval(eval);
    EXPECT_EQ(w.edge, c.edge);
    EXPECT_FLOAT_EQ(w.t, c.t);
    EXPECT_EQ(w.distance, 0.0f);
    EXPECT_EQ(rand.draws, c.draws);
    ASSERT_EQ(walkers->AttachmentGetCoordsCount(), 1u);
    ExpectNear(walkers->AttachmentGetCoords(0).origin, c.origin);
    // A walker on an edge whose points are not evaluated is left as it is.
    w.edge = 2;
    w.distance = 1.0f;
    walkers->AttachmentSetCoords(0, VCoords3());
    eval.buffers[CEntVertexEval::BUFFER_POINTS].count = 2;
    entity->EntityVertexEval(eval);
    EXPECT_EQ(w.distance, 1.0f);
    EXPECT_EQ(walkers->AttachmentGetCoords(0).origin, VVec3(0, 0, 0));
    delete entity;
  }
}

}  // namespace
}  // namespace abiltest
