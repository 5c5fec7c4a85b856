// Bone-frame playback on a three-node entity: sampling and looping, fallbacks to
// frame 0, rotation interpolation, blend weights, the rest pose and the node filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../../Ent/tests/EntDoubles.h"
#include "Abilities/AbilBoneFrames.h"
#include "Abilities/AbilRotation.h"
#include "Core/Mem.h"
#include "AbilTestSupport.h"
#include "BoneFramesFixture.h"
#include "Ent/OrbScriptProcess.h"
#include "Orb/BoneRotation.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace abiltest {
namespace {

// An entity with own nodes Root - Arm - Hand (plus `extra` children of Root) running
// "ApplyBoneFrames" of `frames` from frame 0.
struct BoneScene {
  BoneScene(ROrbBoneFrames* frames, const std::function<void(AClass::CParamList&)>& set = {}, float restScale = 1.0f,
            uint32_t extra = 0)
      : model(new CBoneModel(restScale)), frames(frames) {
    entity = NewEntity();
    entity->EntitySetModel(model);
    const char* names[] = {"Root", "Arm", "Hand"};
    for (uint32_t i = 0; i < 3 + extra; ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(i < 3 ? names[i] : "Extra");
      if (i > 0) node->TreeSetParent(entity->EntityGetNode(i == 2 ? 1 : 0, false));
      entity->EntitySetNode(i, node);
    }
    group = NewScripts("G");
    AddItem(AddScript(group, "S", 1000.0f), AApplyBoneFrames::StaticGetClass(), 0, 0.0f,
            [&](AClass::CParamList& p) {
              Value(p, "BoneFrames")->ValueSetObject(frames);
              if (set) set(p);
            });
    entity->EntityAddScriptGroup(group, nullptr);
    process = Play(entity, "S");
  }
  ~BoneScene() {
    delete entity;
    delete model;
    delete group;
    delete frames;
  }
  REntNode* Node(uint32_t i) { return entity->EntityGetNode(i, false); }
  AApplyBoneFrames* Ability() {
    auto* t = static_cast<COrbScriptThread*>(process->EntScriptProcessGetThread(0));
    return t ? ObjCast<AApplyBoneFrames>(t->ThreadGetAbility()) : nullptr;
  }
  CBoneModel* model;
  ROrbBoneFrames* frames;
  ROrbEntity* entity;
  ROrbScripts* group;
  IEntScriptProcess* process;
};

// Arm moves 10 per frame over three frames; Hand is stored in frame 0 only.
ROrbBoneFrames* SlideFrames() {
  SKey hand0;
  hand0.t = true;
  hand0.x = 7;
  std::vector<std::vector<SKey>> f(3);
  for (int k = 0; k < 3; ++k) {
    SKey arm;
    arm.t = true;
    arm.x = 10.0f * k;
    f[k] = {arm, k == 0 ? hand0 : SKey()};
  }
  return MakeFrames({"Arm", "Hand", "NoSuchNode"}, f);
}

// Degrees of a rotation about Y from its x axis.
float YawDegrees(const VAxes3& a) { return std::atan2(VEC_Abs(a.x.z), a.x.x) * 57.29578f; }

TEST(ApplyBoneFrames, SamplesLoopAndFallBackToFrameZero) {
  struct {
    float start, rate, t, armX;
  } cases[] = {
      {0, 1, 1.25f, 12.5f},   // between frames 1 and 2
      {-0.5f, 1, 0, -5.0f},   // truncates to frame 0, fraction -0.5: extrapolated
      {3.5f, 1, 0, 5.0f},     // F + 0.5 loops to frames 0 and 1
      {-1.5f, 1, 0, 30.0f},   // frame -1 is frame 2, fraction -0.5
      {0, 2, 1, 20.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    BoneScene s(SlideFrames(), [&](AClass::CParamList& p) {
      Value(p, "StartFrame")->ValueSetFloat(c.start);
      Value(p, "RateMultiplier")->ValueSetFloat(c.rate);
    });
    ASSERT_NE(s.Ability(), nullptr);
    EXPECT_EQ(s.Ability()->BoneMap().GetCount(), 3u);
    EXPECT_EQ(s.Ability()->BoneMap()[2], -1);
    EXPECT_TRUE(EvalAt(s.process, c.t));
    EXPECT_NEAR(s.Node(1)->NodeGetCoords(false).origin.x, c.armX, 1e-4f);
    EXPECT_NEAR(s.Node(2)->NodeGetCoords(false).origin.x, 7.0f, 1e-5f);  // frame 0's pose always
  }
  // One frame: A and B are both frame 0.
  SKey one;
  one.t = true;
  one.x = 4;
  BoneScene single(MakeFrames({"Arm"}, {{one}}));
  EXPECT_TRUE(EvalAt(single.process, 0.7f));
  EXPECT_NEAR(single.Node(1)->NodeGetCoords(false).origin.x, 4.0f, 1e-5f);
}

TEST(ApplyBoneFrames, RotationsInterpolate) {
  SKey r45, r90;
  r45.r = r90.r = true;
  r45.angle = kDeg45;
  r90.angle = kDeg90;
  // Arm: none, 45, 90. Hand: none, 45, absent (falls back to frame 0: identity).
  BoneScene s(MakeFrames({"Arm", "Hand"}, {{SKey(), SKey()}, {r45, r45}, {r90, SKey()}}),
              [](AClass::CParamList& p) { Value(p, "StartFrame")->ValueSetFloat(1.5f); });
  EXPECT_TRUE(EvalAt(s.process, 0.0f));
  EXPECT_NEAR(YawDegrees(s.Node(1)->NodeGetCoords(false).axes), 67.5f, 0.01f);
  EXPECT_NEAR(YawDegrees(s.Node(2)->NodeGetCoords(false).axes), 22.5f, 0.01f);
  // Identical rotations give the first exactly.
  VAxes3 a(VVec3(0.6f, 0, -0.8f), VVec3(0, 1, 0), VVec3(0.8f, 0, 0.6f));
  VAxes3 b = a;
  b.x.x += 0.0001f;
  VAxes3 r = ABIL_InterpolateAxes(a, b, 0.5f);
  float qa[4], qr[4];
  ORB_QuatFromAxes(a, qa);
  ORB_QuatFromAxes(r, qr);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(qr[i], qa[i], 1e-6f);
}

TEST(ApplyBoneFrames, BlendWeights) {
  struct {
    float in, outStart, outCount, t, weight;
  } ramps[] = {{10, 0, 0, 0, 0},     {10, 0, 0, 5, 0.5f},  {0, 20, 10, 20, 1},
               {0, 20, 10, 25, 0.5f}, {0, 20, 10, 30, 0},  {0, 20, 10, 40, 0},
               {10, 5, 10, 8, 0.8f}};  // blend-out waits for the blend-in
  for (const auto& c : ramps) {
    BoneScene s(SlideFrames(), [&](AClass::CParamList& p) {
      Value(p, "BlendInFrameCount")->ValueSetFloat(c.in);
      Value(p, "BlendOutStartFrame")->ValueSetFloat(c.outStart);
      Value(p, "BlendOutFrameCount")->ValueSetFloat(c.outCount);
    });
    EXPECT_FLOAT_EQ(s.Ability()->BlendRamp(c.t), c.weight) << c.t;
  }
  // Weight 0 touches nothing; a broken rate touches nothing either.
  for (float rate : {1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    BoneScene s(SlideFrames(), [&](AClass::CParamList& p) {
      Value(p, "BlendInFrameCount")->ValueSetFloat(rate == 1.0f ? 10.0f : 0.0f);
      Value(p, "RateMultiplier")->ValueSetFloat(rate);
    });
    VCoords3 mark;
    mark.origin = VVec3(-3, 0, 0);
    s.Node(1)->NodeSetCoords(mark, false);
    EXPECT_TRUE(EvalAt(s.process, rate == 1.0f ? 0.0f : 1.0f)) << rate;
    EXPECT_FLOAT_EQ(s.Node(1)->NodeGetCoords(false).origin.x, -3.0f) << rate;
  }
}

TEST(ApplyBoneFrames, RestScaleNeverReachesTheNode) {
  SKey k;
  k.t = k.s = true;
  k.x = 1;
  k.scale = 5;
  for (float factor : {1.0f, 0.5f}) {
    BoneScene s(MakeFrames({"Arm"}, {{k}}), [&](AClass::CParamList& p) { Value(p, "BlendFactor")->ValueSetFloat(factor); },
                2.0f);
    VCoords3 now;
    now.scale = VVec3(3, 3, 3);
    s.Node(1)->NodeSetCoords(now, false);
    EXPECT_TRUE(EvalAt(s.process, 0.0f));
    VCoords3 c = s.Node(1)->NodeGetCoords(false);
    EXPECT_FLOAT_EQ(c.scale.y, factor == 1.0f ? 1.0f : 2.0f);
    EXPECT_FLOAT_EQ(c.origin.x, factor == 1.0f ? 2.0f : 1.0f);  // translation times the rest scale
  }
}

TEST(ApplyBoneFrames, FilterRestoresAndExcludes) {
  SKey turn, move;
  turn.r = true;
  turn.angle = kDeg90;
  move.t = true;
  move.x = 10;
  for (bool exclusion : {false, true}) {
    SCOPED_TRACE(exclusion);
    BoneScene s(MakeFrames({"Arm", "Hand"}, {{turn, move}}),
                [&](AClass::CParamList& p) { Value(p, "UseFilterAsExclusion")->ValueSetInt(exclusion); });
    s.Node(1)->NodeSetBlend(0.0f);
    const VCoords3 armBefore = s.Node(1)->NodeGetCoords(true);
    EXPECT_TRUE(EvalAt(s.process, 0.0f));
    const VCoords3 arm = s.Node(1)->NodeGetCoords(true);
    EXPECT_NEAR(arm.axes.x.x, armBefore.axes.x.x, 1e-5f);
    EXPECT_NEAR(arm.origin.x, armBefore.origin.x, 1e-5f);
    // The hand keeps its animated world orientation: turned 90 degrees only
    // when the arm's animation was applied and then undone.
    EXPECT_NEAR(YawDegrees(s.Node(2)->NodeGetCoords(true).axes), exclusion ? 0.0f : 90.0f, 0.01f);
  }
}

TEST(ApplyBoneFrames, LargeEntitiesAndReloadedBones) {
  // 257 nodes, every one filtered halfway: backups beyond 256 entries.
  BoneScene big(SlideFrames(), {}, 1.0f, 254);
  ASSERT_EQ(big.entity->EntityGetNodeCount(), 257u);
  for (uint32_t i = 0; i < 257; ++i) big.Node(i)->NodeSetBlend(0.5f);
  EXPECT_TRUE(EvalAt(big.process, 1.0f));
  // The data reloaded with fewer bones than the map knows.
  BoneScene s(SlideFrames());
  s.frames->BoneFramesGetData(false)->BoneFramesGetBoneNames().SetCount(1);
  EXPECT_TRUE(EvalAt(s.process, 1.0f));
  EXPECT_NEAR(s.Node(1)->NodeGetCoords(false).origin.x, 10.0f, 1e-5f);
  // The object deleted under the ability: false, nodes untouched.
  delete s.frames;
  s.frames = nullptr;
  EXPECT_FALSE(EvalAt(s.process, 2.0f));
  EXPECT_NEAR(s.Node(1)->NodeGetCoords(false).origin.x, 10.0f, 1e-5f);
}

TEST(ApplyBoneFrames, SteadyFramesAllocateNothing) {
  BoneScene s(SlideFrames());
  s.Node(1)->NodeSetBlend(0.5f);  // the filter pass runs too
  EXPECT_TRUE(EvalAt(s.process, 0.5f));
  IMemAlloc* alloc = MEM_GetAlloc();
  const uint32_t blocks = alloc->MemGetCount();
  for (int frame = 1; frame <= 100; ++frame) EXPECT_TRUE(EvalAt(s.process, frame * 0.37f));
  EXPECT_EQ(alloc->MemGetCount(), blocks);
}

}  // namespace
}  // namespace abiltest
