// Vertex abilities on the points (and normals) of a real entity's vertex pass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../Ent/tests/EntDoubles.h"
#include "Abilities/AbilPoint.h"
#include "Orb/EntModelSkin.h"
#include "Orb/OrbTriLinks.h"
#include "AbilTestSupport.h"
#include "LinksModelDouble.h"
#include "Ent/OrbEntityAttachment.h"
#include "Ent/OrbScriptProcess.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace abiltest {
namespace {

// An entity with nodes Root(0) and Center(1, child of Root, at the origin) running
// `cls` from frame 0 of a 100-frame script.
struct PointScene {
  PointScene(AClass* cls, const std::function<void(AClass::CParamList&)>& set) {
    entity = NewEntity();
    for (uint32_t i = 0; i < 2; ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(i ? "Center" : "Root");
      if (i) node->TreeSetParent(entity->EntityGetNode(0, false));
      entity->EntitySetNode(i, node);
    }
    group = NewScripts("G");
    AddItem(AddScript(group, "S", 100.0f), cls, 0, 0.0f, set);
    entity->EntityAddScriptGroup(group, nullptr);
    process = Play(entity, "S");
  }
  ~PointScene() {
    delete entity;
    delete group;
  }
  // Runs the vertex pass at frame `t` over `points` (and `normals` over
  // [0, normalCount) when given); the pass's answer.
  bool Deform(float t, std::vector<VVec3>& points, std::vector<VVec3>* normals = nullptr, uint32_t normalCount = 0) {
    process->EntScriptProcessSetFrame(t);
    CEntVertexEval eval;
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, points.data(), nullptr, 0,
                                                          uint32_t(points.size()), 0);
    if (normals)
      eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(CEntVertexEval::BUFFER_WANTED, normals->data(), nullptr,
                                                             0, normalCount, 0);
    return process->EntScriptProcessVertexEval(eval);
  }
  AAbility* Ability() {
    return static_cast<COrbScriptThread*>(process->EntScriptProcessGetThread(0))->ThreadGetAbility();
  }
  ROrbEntity* entity;
  ROrbScripts* group;
  IEntScriptProcess* process;
};

TEST(PointGravity, PullsPointsAndAttachments) {
  PointScene s(APointGravity::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "GravityNode")->ValueSetText("center"); });
  struct {
    float x, after;
  } cases[] = {{50, 20}, {10, 0}, {100, 100}, {150, 150}, {0.0005f, 0.0005f}, {-50, -20}};
  std::vector<VVec3> points;
  for (const auto& c : cases) points.push_back(VVec3(c.x, 0, 0));
  EXPECT_TRUE(s.Deform(1.0f, points));
  for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(points[i].x, cases[i].after, 1e-4f) << cases[i].x;
  EXPECT_EQ(s.process->EntScriptProcessVertexEvalGetUse(ENT_VERTEXEVAL_POINTS), ENT_VERTEXEVAL_USE_USED);
  EXPECT_EQ(s.process->EntScriptProcessVertexEvalGetUse(ENT_VERTEXEVAL_NORMALS), ENT_VERTEXEVAL_USE_NONE);
  // An attachment at distance 50: origin moves 30, scale becomes 0.4 of what it was.
  auto* modifier = dynamic_cast<IEntAttachmentModifier*>(s.Ability());
  ASSERT_NE(modifier, nullptr);
  VCoords3 at(VAxes3(), VVec3(0, 50, 0), VVec3(2, 2, 2));
  VCoords3 moved = modifier->ModifierUpdateCoords(at);
  EXPECT_NEAR(moved.origin.y, 20.0f, 1e-4f);
  EXPECT_NEAR(moved.scale.x, 0.8f, 1e-5f);
  at.origin = VVec3(0, 120, 0);
  EXPECT_FLOAT_EQ(modifier->ModifierUpdateCoords(at).origin.y, 120.0f);
  // Attachments present when the item starts carry the modifier until it ends.
  auto* head = static_cast<ROrbEntityAttachment*>(ROrbEntityAttachment::StaticNew());
  s.entity->EntitySetAttachment(0, head);
  s.process = Play(s.entity, "S");
  const VCoords3 near(VAxes3(), VVec3(0, 0, 50), VVec3(1, 1, 1));
  EXPECT_NEAR(head->AttachmentModifiersUpdateCoords(near).origin.z, 20.0f, 1e-4f);
  EXPECT_NEAR(head->AttachmentModifiersUpdateCoords(near).scale.y, 0.4f, 1e-5f);
  s.process = Play(s.entity, "S");  // the old item ends, the new one registers again
  EXPECT_NEAR(head->AttachmentModifiersUpdateCoords(near).origin.z, 20.0f, 1e-4f);  // once, not twice
  delete s.entity->EntityGetProcess(0, false);
  s.entity->EntitySetProcess(0, nullptr, false);
  EXPECT_FLOAT_EQ(head->AttachmentModifiersUpdateCoords(near).origin.z, 50.0f);
  // No such node: false, nothing moves.
  PointScene none(APointGravity::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "GravityNode")->ValueSetText("nope"); });
  std::vector<VVec3> one = {VVec3(50, 0, 0)};
  EXPECT_FALSE(none.Deform(1.0f, one));
  EXPECT_FLOAT_EQ(one[0].x, 50.0f);
}

TEST(PointShockwave, BandTravelsOutward) {
  struct {
    float thickness, frames, t;
    bool result;
    std::vector<float> before, after;  // distances along x
  } cases[] = {
      {20, 30, 15, true, {500, 520, 530, 490, 0}, {510, 520, 530, 490 + 20 * 0.51f * 0.5f, 0}},
      {20, 30, 31, false, {500}, {500}},  // the wave has ended
      {20, 0, 15, false, {500}, {500}},   // no length
      {0, 30, 15, true, {500}, {500}},    // no thickness
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.thickness << " " << c.frames << " " << c.t);
    PointScene s(APointShockwave::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "ShockNode")->ValueSetText("Center");
      Value(p, "Thickness")->ValueSetFloat(c.thickness);
      Value(p, "ShockFrameCount")->ValueSetFloat(c.frames);
    });
    std::vector<VVec3> points;
    for (float x : c.before) points.push_back(VVec3(x, 0, 0));
    EXPECT_EQ(s.Deform(c.t, points), c.result);
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].x, c.after[i], 1e-3f) << c.before[i];
      EXPECT_TRUE(std::isfinite(points[i].y));
    }
  }
}

TEST(PointRippler, LiftsAndTiltsNormals) {
  PointScene s(APointRippler::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "RippleNode")->ValueSetText("Center"); });
  // At t = 15: r = 500, fade 0.5. The front (500), thickness/2 inside it (490),
  // outside the band (530), the centre, and a point past the normals' range.
  std::vector<VVec3> points = {VVec3(500, 0, 0), VVec3(490, 0, 0), VVec3(530, 0, 0), VVec3(0, 0, 0), VVec3(0, 0, 500)};
  std::vector<VVec3> normals(points.size(), VVec3(0, 1, 0));
  EXPECT_TRUE(s.Deform(15.0f, points, &normals, 4));
  EXPECT_NEAR(points[0].y, 0.0f, 1e-4f);
  EXPECT_NEAR(points[1].y, 0.98f * 20.0f * 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(points[2].y, 0.0f);
  EXPECT_FLOAT_EQ(points[3].y, 0.0f);
  EXPECT_NEAR(points[4].y, 0.0f, 1e-4f);
  // The front's normal turns by fade x warp = pi/16 about (0, 0, 1)... away from
  // the centre; outside the band and past the range nothing is written.
  const float angle = 3.1415925f / 16.0f;
  EXPECT_NEAR(normals[0].y, std::cos(angle), 1e-5f);
  EXPECT_NEAR(std::fabs(normals[0].x), std::sin(angle), 1e-5f);
  EXPECT_FLOAT_EQ(normals[2].y, 1.0f);
  EXPECT_FLOAT_EQ(normals[4].y, 1.0f);
  EXPECT_FLOAT_EQ(normals[4].x, 0.0f);
  EXPECT_EQ(s.process->EntScriptProcessVertexEvalGetUse(ENT_VERTEXEVAL_NORMALS), ENT_VERTEXEVAL_USE_USED);
  std::vector<VVec3> late = {VVec3(500, 0, 0)};
  EXPECT_FALSE(s.Deform(31.0f, late));
}

TEST(PointFlattener, SquashesAlongTheAxis) {
  struct {
    int32_t axis;
    float count, thickness, t;
    bool root;
    VVec3 before, after;
  } cases[] = {
      {2, 30, 10, 0, false, VVec3(5, 120, 5), VVec3(0, 110, 0)},
      {2, 30, 10, 0, false, VVec3(4, 105, 4), VVec3(2, 105, 2)},
      {2, 30, 10, 0, false, VVec3(4, 50, 4), VVec3(4, 50, 4)},
      {2, 30, 10, 10, false, VVec3(4, 80, 4), VVec3(0, 76.666664f, 0)},    // level 66.7
      {2, -30, 10, 10, false, VVec3(4, 50, 4), VVec3(0, 43.333332f, 0)},   // inverted: level 33.3
      {3, 30, 10, 0, false, VVec3(4, 50, 4), VVec3(0, 100, 0)},            // NegY
      {2, 30, 0, 0, false, VVec3(4, 105, 4), VVec3(0, 100, 0)},            // no thickness
      {2, 30, 10, 0, true, VVec3(-120, 5, 5), VVec3(-110, 0, 0)},          // root turned 90 degrees
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.axis << " " << c.count << " " << c.before.y);
    PointScene s(APointFlattener::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "VertHeight")->ValueSetFloat(100);
      Value(p, "VertThickness")->ValueSetFloat(c.thickness);
      Value(p, "FlattenFrameCount")->ValueSetFloat(c.count);
      Value(p, "VertAxis")->ValueSetInt(c.axis);
      Value(p, "UseRootAdjust")->ValueSetInt(c.root);
    });
    s.entity->EntityGetNode(0, false)->NodeSetCoords(
        VCoords3(VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)), VVec3(0, 0, 0), VVec3(1, 1, 1)), false);
    std::vector<VVec3> points = {c.before};
    EXPECT_TRUE(s.Deform(c.t, points));
    EXPECT_NEAR(points[0].x, c.after.x, 1e-3f);
    EXPECT_NEAR(points[0].y, c.after.y, 1e-3f);
    EXPECT_NEAR(points[0].z, c.after.z, 1e-3f);
  }
  // No height: the item is refused.
  PointScene flat(APointFlattener::StaticGetClass(), {});
  EXPECT_EQ(flat.Ability(), nullptr);
}

// Two separate triangles (0, 3, 4) and (1, 5, 6) facing +y; point 2's triangle list
// names a triangle that does not exist. Point 0 is bound to "Root" (depth 0), point
// 1 to "Deep" (depth 3) plus a skin node index out of range, the rest to nothing.
class CPlumpModel : public CLinksModel, public IEntModelSkin {
 public:
  CPlumpModel() {
    const uint16_t starts[6] = {0, 3, 4, 1, 5, 6};
    for (uint16_t s : starts) edges.push_back({s, 0, 0, 0, 0});
    tris = {{{0, 1, 2}, 0}, {{3, 4, 5}, 0}};
    connects = {0, 1, 9};
    const uint32_t triOf[7] = {0, 1, 2, 0, 0, 1, 1};
    for (uint32_t i = 0; i < 7; ++i) linkPoints.push_back({0, 1, 0, triOf[i]});
    skin.resize(7);
    skin[0].weights.AddItem({0, 1.0f});
    skin[1].weights.AddItem({1, 1.0f});
    skin[1].weights.AddItem({7, 1.0f});
  }
  IEntModelSkin* ModelGetSkin() override { return this; }
  uint32_t SkinGetPointCount() override { return uint32_t(skin.size()); }
  SEntModelSkinPoint* SkinGetPoints() override { return skin.data(); }
  uint32_t SkinGetNormalCount() override { return 0; }
  SEntModelSkinNormal* SkinGetNormals() override { return nullptr; }
  uint32_t SkinGetNodeCount() override { return 2; }
  const char* SkinGetNodeName(uint32_t i) override { return i == 0 ? "Root" : i == 1 ? "Deep" : nullptr; }

  std::vector<SEntModelSkinPoint> skin;
};

TEST(PointPlumper, DeeperBonesMoveLess) {
  CPlumpModel model;
  PointScene s(APointPlumper::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "Radius")->ValueSetFloat(10); });
  s.entity->EntitySetModel(&model);
  // Root(0) - Center(1) - A(2) - Deep(3).
  for (uint32_t i = 2; i < 4; ++i) {
    auto* node = new ROrbBoneHierarchyNode();
    node->NodeSetName(i == 3 ? "Deep" : "A");
    node->TreeSetParent(s.entity->EntityGetNode(i - 1, false));
    s.entity->EntitySetNode(i, node);
  }
  std::vector<VVec3> points = {VVec3(0, 0, 0),  VVec3(10, 0, 0), VVec3(20, 0, 0), VVec3(1, 0, 0),
                               VVec3(0, 0, 1), VVec3(11, 0, 0), VVec3(10, 0, 1)};
  const std::vector<VVec3> before = points;
  EXPECT_TRUE(s.Deform(15.0f, points));  // a = 10 x 15/30 = 5
  EXPECT_NEAR(points[0].y, 5.0f, 1e-5f);       // depth 0: the full amount
  EXPECT_NEAR(points[1].y, 5.0f / 4.0f, 1e-5f);  // depth 3 (the unknown skin node skipped)
  for (uint32_t i = 2; i < 7; ++i) EXPECT_FLOAT_EQ(points[i].y, before[i].y) << i;  // no normal or no weights
  s.entity->EntitySetModel(nullptr);
  // No model: false. A frame count of 0 refuses the item.
  EXPECT_FALSE(s.Deform(15.0f, points));
  PointScene zero(APointPlumper::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "PlumpFrameCount")->ValueSetFloat(0); });
  EXPECT_EQ(zero.Ability(), nullptr);
}

}  // namespace
}  // namespace abiltest
