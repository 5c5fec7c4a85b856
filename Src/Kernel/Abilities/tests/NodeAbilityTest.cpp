// Node filter, scale and gravity on the nodes of a real entity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Abilities/AbilNodeFilter.h"
#include "Abilities/AbilNodeScale.h"
#include "AbilTestSupport.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace abiltest {
namespace {

// Root(0) - Spine(1) - Neck(2) - Head(3); Spine - Arm(4) - Hand(5); Root - Leg(6),
// Root - "20%Arm"(7).
struct NodeScene {
  // Builds eight nodes in index order; every parent index is lower than its child's, so the parent
  // is already on the entity when it is looked up. The ability runs on thread 0 from frame 0 of a
  // script `frames` long.
  explicit NodeScene(AClass* cls, const std::function<void(AClass::CParamList&)>& set, float frames = 100.0f) {
    const char* names[] = {"Root", "Spine", "Neck", "Head", "Arm", "Hand", "Leg", "20%Arm"};
    const int parents[] = {-1, 0, 1, 2, 1, 4, 0, 0};
    entity = NewEntity();
    for (uint32_t i = 0; i < 8; ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(names[i]);
      if (parents[i] >= 0) node->TreeSetParent(entity->EntityGetNode(uint32_t(parents[i]), false));
      entity->EntitySetNode(i, node);
    }
    group = NewScripts("G");
    AddItem(AddScript(group, "S", frames), cls, 0, 0.0f, set);
    entity->EntityAddScriptGroup(group, nullptr);
    process = Play(entity, "S");
  }
  ~NodeScene() {
    delete entity;
    delete group;
  }
  REntNode* Node(uint32_t i) { return entity->EntityGetNode(i, false); }
  ROrbEntity* entity;
  ROrbScripts* group;
  IEntScriptProcess* process;
};

// Writes `values` in order, one per value slot of the named parameter; `name` must be a parameter
// of the ability's class.
void SetList(AClass::CParamList& p, const char* name, const std::vector<std::string>& values) {
  AClass::IParam* param = p.ParamListFindNamed(name);
  for (uint32_t i = 0; i < values.size(); ++i) param->ParamGetValue(i, true)->ValueSetText(values[i].c_str());
}

TEST(NodeActivate, CommandsSetTheFilterInOrder) {
  // Three hundred leading zeros before "50%Arm" must still read as 50 percent, as the last case
  // expects.
  const std::string longZeros = std::string(300, '0') + "50%Arm";
  struct {
    std::vector<std::string> commands;
    std::vector<float> filter;  // by node index
  } cases[] = {
      {{"--Spine", "+Neck"}, {1, 0, 1, 0, 0, 0, 1, 1}},
      {{"-Spine"}, {1, 0, 1, 1, 1, 1, 1, 1}},
      {{"--Root", "++Arm"}, {0, 0, 0, 0, 1, 1, 0, 0}},
      {{"50%Arm"}, {1, 1, 1, 1, 0.5f, 1, 1, 1}},
      {{"150%Arm"}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {{"--Root", "150%Arm"}, {0, 0, 0, 0, 1, 0, 0, 0}},
      {{"-20%Arm"}, {1, 1, 1, 1, 1, 1, 1, 0}},  // the minus sign wins
      {{"50%%Arm"}, {1, 1, 1, 1, 0.5f, 0.5f, 1, 1}},
      {{"Arm", "nan%Arm", "inf%Arm", "--NoSuchNode", ""}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {{"--" + std::string(300, 'x'), longZeros}, {1, 1, 1, 1, 0.5f, 1, 1, 1}},
  };
  // Each case gets a fresh scene, and one evaluation applies the commands left to right. For
  // {"--Spine", "+Neck"}, Spine and everything under it (Neck, Head, Arm, Hand) go to 0, then Neck
  // alone returns to 1 while Head stays 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commands[0]);
    NodeScene s(ANodeActivate::StaticGetClass(), [&](AClass::CParamList& p) { SetList(p, "NodeNames", c.commands); });
    EXPECT_TRUE(EvalAt(s.process, 1.0f));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(s.Node(i)->NodeGetBlend(), c.filter[i]) << i;
  }
}

TEST(NodeScale, RampBlendAndExit) {
  struct {
    float start, end, count, blend;
    bool useBlend;
    float frame, current, scale;
  } cases[] = {
      {1, 2, 10, 1, false, 5, 1, 1.5f},
      {1, 2, 10, 1, false, 10, 1, 1.0f},  // the ramp repeats
      {1, 3, 0, 1, false, 7, 1, 3.0f},    // no frame count: the end at once
      {1, 3, 0, 0.5f, true, 7, 1, 2.0f},  // half the way from the current scale
      {1, 3, 0, 0.5f, false, 7, 1, 3.0f},
      {1, 3, 0, 0.0f, true, 7, 1.25f, 1.25f},  // no blend: untouched
  };
  // Worked numbers: start 1, end 2, count 10 at frame 5 gives 1 + 1 * 5/10 = 1.5, and frame 10
  // restarts the ramp at 1. With blend 0.5 taken from the process, current 1 moves halfway to 3,
  // giving 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame << " blend " << c.blend);
    NodeScene s(ANodeScale::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "ScaleStart")->ValueSetFloat(c.start);
      Value(p, "ScaleEnd")->ValueSetFloat(c.end);
      Value(p, "FrameCount")->ValueSetFloat(c.count);
      Value(p, "UseProcessBlend")->ValueSetInt(c.useBlend ? 1 : 0);
      // "arm" in lower case still picks node 4; the expectations below treat Arm and Leg as the
      // listed nodes.
      SetList(p, "NodeNames", {"arm", "Leg"});
    });
    // Sets a known current scale on the listed nodes first, so the blended cases have a value to
    // mix from.
    for (uint32_t i : {4u, 6u}) {
      VCoords3 k = s.Node(i)->NodeGetCoords(false);
      k.scale = VVec3(c.current, c.current, c.current);
      s.Node(i)->NodeSetCoords(k, false);
    }
    s.process->EntScriptProcessSetBlend(c.blend);
    EXPECT_TRUE(EvalAt(s.process, c.frame));
    for (uint32_t i : {4u, 6u}) {
      VVec3 scale = s.Node(i)->NodeGetCoords(false).scale;
      EXPECT_FLOAT_EQ(scale.x, c.scale);
      EXPECT_FLOAT_EQ(scale.z, c.scale);
    }
    // Hand sits under Arm but is not listed, so it keeps unit scale.
    EXPECT_FLOAT_EQ(s.Node(5)->NodeGetCoords(false).scale.x, 1.0f);  // not listed
    // The end leaves the listed nodes at unit scale.
    delete s.entity->EntityGetProcess(0, false);
    s.entity->EntitySetProcess(0, nullptr, false);
    EXPECT_FLOAT_EQ(s.Node(4)->NodeGetCoords(false).scale.y, 1.0f);
  }
}

TEST(NodeGravity, PullTowardsTheGravityNode) {
  // Root at the origin; Spine is the gravity node at (0, 0, 0); the other nodes are
  // children of Root placed along x.
  struct {
    // From the cases: a node 50 away moves 30 closer, one at 100 or 120 does not move, one at 5
    // reaches the centre, and one at 0.0005 stays.
    float x, moved;  // start distance, distance moved
  } cases[] = {{50, 30}, {120, 0}, {100, 0}, {5, 5}, {0.0005f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    NodeScene s(ANodeGravity::StaticGetClass(),
                [](AClass::CParamList& p) { Value(p, "GravityNode")->ValueSetText("spine"); });
    // Leg hangs from Root at the origin, so its world x equals the local x set just below.
    s.Node(6)->TreeSetParent(s.Node(0));
    VCoords3 at;
    at.origin = VVec3(c.x, 0, 0);
    s.Node(6)->NodeSetCoords(at, false);
    EXPECT_TRUE(EvalAt(s.process, 1.0f));
    // Reads world coordinates (true), the space in which the distance to Spine is measured.
    EXPECT_NEAR(s.Node(6)->NodeGetCoords(true).origin.x, c.x - c.moved, 1e-4f);
    EXPECT_FLOAT_EQ(s.Node(1)->NodeGetCoords(true).origin.x, 0.0f);  // the centre stays
  }
  NodeScene none(ANodeGravity::StaticGetClass(),
                 [](AClass::CParamList& p) { Value(p, "GravityNode")->ValueSetText("NoSuchNode"); });
  // A gravity node name that matches no node makes the evaluation return false.
  EXPECT_FALSE(EvalAt(none.process, 1.0f));
}

}  // namespace
}  // namespace abiltest
