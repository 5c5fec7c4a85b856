// The lip-sync ability on a three-node face: 16 viseme poses sampled once, blended
// by the curve's weights at the looping item time and laid over the nodes' poses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Abilities/AbilLipsync.h"
#include "Abilities/OrbLipsyncCurve.h"
#include "AbilTestSupport.h"
#include "BoneFramesFixture.h"
#include "Core/Mem.h"
#include "Core/tests/LogCapture.h"
#include "Ent/OrbScriptProcess.h"
#include "Orb/AttrTable.h"
#include "Orb/BoneRotation.h"

// Bone frames whose "FrameCount" attribute keeps what was written into it, as in a
// file whose attribute and data disagree.
class RAbilTestStaleBoneFrames : public TRV::ROrbBoneFrames {
  TRV_DECLARE_CLASS(RAbilTestStaleBoneFrames, TRV::ROrbObjectClass)

 public:
  bool OrbObjAttributeGet(uint32_t) override { return true; }
};
TRV_IMPLEMENT_CLASS_RECORD(RAbilTestStaleBoneFrames, TRV::ROrbBoneFrames, TRV::ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RAbilTestStaleBoneFrames)
void RAbilTestStaleBoneFrames::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("AbilTestStaleBoneFrames");
  sClass->OrbObjClassSetDataClass(TRV::ROrbBoneFramesData::StaticGetClass());
}

namespace abiltest {
namespace {

// Viseme frame k of bone Arm: translation 5 + 10k along x, turned by k x 2048 steps
// about axis k % 3. Hand is stored in frame 0 only (x 7, 45 degrees about y).
// "Nose" drives no node.
std::vector<std::vector<SKey>> VisemeKeys(uint32_t frames) {
  std::vector<std::vector<SKey>> keys(frames);
  for (uint32_t k = 0; k < frames; ++k) {
    SKey arm;
    arm.t = arm.r = true;
    arm.x = 5.0f + 10.0f * float(k);
    arm.angle = uint16_t(k * 2048);
    arm.axis = int(k % 3);
    SKey hand;
    if (k == 0) {
      hand.t = hand.r = true;
      hand.x = 7;
      hand.angle = kDeg45;
    }
    keys[k] = {arm, hand, SKey()};
  }
  return keys;
}

// The pose of Arm in viseme frame k.
VCoords3 ArmPose(uint32_t k) {
  const VVec3 axes[3] = {VVec3(1, 0, 1), VVec3(0, 1, 0), VVec3(0, 0, 1)};
  float q[4];
  VEC_QuatFromAxisAngle(q, axes[k % 3], float(k * 2048) * ORB_PACKED_ANGLE_STEP);
  return VCoords3(VAxes3(q), VVec3(5.0f + 10.0f * float(k), 0, 0), VVec3(1, 1, 1));
}

// An Echo curve of 50 frames; `blocks` follow the header.
ROrbLipsyncCurve* NewCurve(const std::string& blocks) {
  auto* curve = static_cast<ROrbLipsyncCurve*>(ROrbLipsyncCurve::StaticNew());
  curve->OrbObjInitAttributes();
  const std::string text = "curve\n30 50\n" + blocks;
  EXPECT_TRUE(curve->OrbLipsyncImport(text.c_str(), uint32_t(text.size()), "face.sync"));
  return curve;
}

// Bump rises from 0 at frame 0 to 1 at frame 20 with flat ends: 0.5 at frame 10.
const char* const kRise = "Bump 2\n0 0 0\n20 100 0\n";
// Bump is 1 from frame 20 to 30 and 0 elsewhere.
const char* const kPlateau = "Bump 2\n20 100 0\n30 100 0\n";

// A face with own nodes Root - Arm - Hand over the rest model, running
// "ApplyLipsyncCurve" of `curve` and `frames` from frame 0 of a 1000-frame script.
struct FaceScene {
  FaceScene(ROrbLipsyncCurve* aCurve, ROrbBoneFrames* aFrames, const std::function<void(AClass::CParamList&)>& set = {})
      : curve(aCurve), frames(aFrames) {
    if (frames) frames->OrbObjInitAttributes();
    entity = NewEntity();
    entity->EntitySetModel(&model);
    const char* names[] = {"Root", "Arm", "Hand"};
    for (uint32_t i = 0; i < 3; ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(names[i]);
      if (i > 0) node->TreeSetParent(entity->EntityGetNode(i - 1, false));
      entity->EntitySetNode(i, node);
    }
    group = NewScripts("G");
    AddItem(AddScript(group, "S", 1000.0f), AApplyLipsyncCurve::StaticGetClass(), 0, 0.0f,
            [&](AClass::CParamList& p) {
              Value(p, "LipsyncCurve")->ValueSetObject(curve);
              Value(p, "VisemeBoneFrames")->ValueSetObject(frames);
              if (set) set(p);
            });
    entity->EntityAddScriptGroup(group, nullptr);
    process = Play(entity, "S");
  }
  ~FaceScene() {
    delete entity;
    delete group;
    delete frames;
    delete curve;
  }
  REntNode* Node(uint32_t i) { return entity->EntityGetNode(i, false); }
  AApplyLipsyncCurve* Ability() {
    auto* t = static_cast<COrbScriptThread*>(process->EntScriptProcessGetThread(0));
    return t ? ObjCast<AApplyLipsyncCurve>(t->ThreadGetAbility()) : nullptr;
  }
  // Puts `pose` on Arm and Hand, evaluates at `t` and gives the evaluation's answer.
  bool EvalOver(const VCoords3& pose, float t) {
    Node(1)->NodeSetCoords(pose, false);
    Node(2)->NodeSetCoords(pose, false);
    return EvalAt(process, t);
  }

  CBoneModel model;
  ROrbLipsyncCurve* curve;
  ROrbBoneFrames* frames;
  ROrbEntity* entity;
  ROrbScripts* group;
  IEntScriptProcess* process;
};

// `child` laid over `parent`: what a node holding `parent` should end with.
VCoords3 LaidOver(const VCoords3& child, const VCoords3& parent) {
  VCoords3 c;
  c.origin = VVec3(child.origin.x * parent.scale.x, child.origin.y * parent.scale.y, child.origin.z * parent.scale.z)
             << parent.axes;
  c.origin += parent.origin;
  c.axes = VAxes3(child.axes.x << parent.axes, child.axes.y << parent.axes, child.axes.z << parent.axes);
  c.scale = child.scale * parent.scale;
  return c;
}

TEST(ApplyLipsyncCurve, SamplesSixteenPosesOnceAndBindsBonesByName) {
  FaceScene s(NewCurve(kPlateau), MakeFrames({"arm", "Hand", "Nose"}, VisemeKeys(16)));
  ASSERT_NE(s.Ability(), nullptr);
  const TDatArray<SVisemeBone>& bones = s.Ability()->GetBones();
  ASSERT_EQ(bones.GetCount(), 3u);
  EXPECT_EQ(bones[0].node, 1);
  EXPECT_EQ(bones[0].weight, 1.0f);
  EXPECT_EQ(bones[2].node, -1);
  EXPECT_EQ(bones[2].weight, 0.0f);
  for (uint32_t k = 0; k < LIPSYNC_VISEME_COUNT; ++k) {
    SCOPED_TRACE(k);
    ExpectNear(bones[0].poses[k].origin, ArmPose(k).origin);
    ExpectSameAxes(bones[0].poses[k].axes, ArmPose(k).axes);
    // The hand, stored in frame 0 only, holds that pose in every slot.
    ExpectNear(bones[1].poses[k].origin, VVec3(7, 0, 0));
    ExpectSameAxes(bones[1].poses[k].axes, bones[1].poses[0].axes, 0.0f);
  }
  // Later changes to the bone frames do not reach the running ability.
  s.frames->BoneFramesGetData(false)->BoneFramesGetTranslations()[0] = VVec3(99, 0, 0);
  VCoords3 identity;
  EXPECT_TRUE(s.EvalOver(identity, 5.0f));
  ExpectNear(s.Node(1)->NodeGetCoords(false).origin, VVec3(5, 0, 0));
}

TEST(ApplyLipsyncCurve, WeightsPickAndBlendThePoses) {
  // The node's pose before the ability: turned 90 degrees about z, moved, scaled 2.
  const VCoords3 now(VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)), VVec3(1, 2, 3), VVec3(2, 2, 2));
  FaceScene s(NewCurve(kPlateau), MakeFrames({"Arm", "Hand"}, VisemeKeys(16)));
  struct {
    float t;
    uint32_t viseme;  // the pose that wins outright
  } cases[] = {{5.0f, 0}, {25.0f, 1}, {35.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_TRUE(s.EvalOver(now, c.t));
    const VCoords3 want = LaidOver(ArmPose(c.viseme), now);
    const VCoords3 have = s.Node(1)->NodeGetCoords(false);
    ExpectNear(have.origin, want.origin);
    ExpectSameAxes(have.axes, want.axes);
    ExpectNear(have.scale, VVec3(2, 2, 2));  // the poses' scale is 1
    ExpectNear(s.Node(2)->NodeGetCoords(false).origin, now.origin + VVec3(0, 14, 0));
  }
}

TEST(ApplyLipsyncCurve, TimeLoopsOverTheCurvesFrames) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct {
    float start, rate, time;
    int32_t frameCount;  // the curve's attribute
    float x;             // Arm's x: -3 before, plus 5 at Bump weight 0 up to 15 at weight 1
  } cases[] = {
      {0, 1, 10, 50, 7.0f},
      {0, 1, 60, 50, 7.0f},       // 60 wraps to 10
      {0, 1, 60, 1000, 2.0f},     // no wrap: past the keys
      {0, 2, 5, 50, 7.0f},        // rate 2
      {5, 1, 0, 50, 3.5625f},     // start 5: Bump at 5 is 0.15625
      {-5, 1, 0, 50, 2.0f},       // -5 stays negative: before the first key
      {0, 1, 60, 0, 2.0f},        // a curve shorter than a frame: t as it is
      {0, 1, 10, 0, 7.0f},
      {0, nan, 10, 50, -3.0f},    // no time: nothing moves, and the item goes on
      {0, inf, 10, 50, -3.0f},
      {inf, 1, 10, 50, -3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.rate << " " << c.time << " " << c.frameCount);
    FaceScene s(NewCurve(kRise), MakeFrames({"Arm"}, VisemeKeys(16)), [&](AClass::CParamList& p) {
      Value(p, "StartFrame")->ValueSetFloat(c.start);
      Value(p, "RateMultiplier")->ValueSetFloat(c.rate);
    });
    s.curve->OrbObjGetAttributes()->AttrTableSetIntNamed("FrameCount", 0, c.frameCount);
    VCoords3 mark;
    mark.origin = VVec3(-3, 0, 0);
    EXPECT_TRUE(s.EvalOver(mark, c.time));
    EXPECT_NEAR(s.Node(1)->NodeGetCoords(false).origin.x, c.x, 1e-4f);
  }
}

TEST(ApplyLipsyncCurve, RefusesWhatItCannotPlay) {
  struct {
    const char* what;
    bool curve, frames;
    uint32_t frameCount;
    bool warned;
  } cases[] = {
      {"no curve", false, true, 16, false},
      {"no bone frames", true, false, 16, false},
      {"fewer than 16 frames", true, true, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    FaceScene s(c.curve ? NewCurve(kPlateau) : nullptr,
                c.frames ? MakeFrames({"Arm"}, VisemeKeys(c.frameCount)) : nullptr);
    EXPECT_EQ(s.Ability(), nullptr);
    EXPECT_EQ(log.Text().find("Viseme animation needs 16 frames") != std::string::npos, c.warned) << log.Text();
  }
  // The curve deleted while the item runs: false, and the nodes keep their pose.
  FaceScene s(NewCurve(kPlateau), MakeFrames({"Arm"}, VisemeKeys(16)));
  ASSERT_NE(s.Ability(), nullptr);
  delete s.curve;
  s.curve = nullptr;
  VCoords3 mark;
  mark.origin = VVec3(-3, 0, 0);
  EXPECT_FALSE(s.EvalOver(mark, 25.0f));
  EXPECT_EQ(s.Node(1)->NodeGetCoords(false).origin, VVec3(-3, 0, 0));
  // A curve of length 0 plays nothing either.
  FaceScene empty(NewCurve(""), MakeFrames({"Arm"}, VisemeKeys(16)));
  empty.curve->OrbLipsyncGetData()->curve.Reset();
  EXPECT_FALSE(empty.EvalOver(mark, 25.0f));
  EXPECT_EQ(empty.Node(1)->NodeGetCoords(false).origin, VVec3(-3, 0, 0));
}

TEST(ApplyLipsyncCurve, FramesThatTheDataLacksWrapOverWhatItHolds) {
  // The attribute says 16 frames, the data holds 3: viseme k samples frame k mod 3.
  auto* frames = static_cast<ROrbBoneFrames*>(RAbilTestStaleBoneFrames::StaticNew());
  FillFrames(frames, {"Arm"}, VisemeKeys(3));
  frames->OrbObjInitAttributes();
  frames->OrbObjGetAttributes()->AttrTableSetIntNamed("FrameCount", 0, 16);
  FaceScene s(NewCurve("Earth 2\n0 100 0\n100 100 0\n"), frames);
  ASSERT_NE(s.Ability(), nullptr);
  for (uint32_t k = 0; k < LIPSYNC_VISEME_COUNT; ++k)
    ExpectNear(s.Ability()->GetBones()[0].poses[k].origin, ArmPose(k % 3).origin);
  VCoords3 identity;
  EXPECT_TRUE(s.EvalOver(identity, 10.0f));
  ExpectNear(s.Node(1)->NodeGetCoords(false).origin, ArmPose(1).origin);  // Earth is viseme 4
}

TEST(ApplyLipsyncCurve, SteadyFramesAllocateNothing) {
  FaceScene s(NewCurve(kRise), MakeFrames({"Arm", "Hand"}, VisemeKeys(16)));
  EXPECT_TRUE(EvalAt(s.process, 0.5f));
  IMemAlloc* alloc = MEM_GetAlloc();
  const uint32_t blocks = alloc->MemGetCount();
  for (int frame = 1; frame <= 100; ++frame) EXPECT_TRUE(EvalAt(s.process, float(frame) * 0.37f));
  EXPECT_EQ(alloc->MemGetCount(), blocks);
}

TEST(BlendVisemePoses, OnePoseOfWeightOneComesBack) {
  const float pi = 3.1415925f;
  struct {
    float roll, pitch, yaw;
  } cases[] = {{0, 0, 0}, {0.3f, -0.4f, 1.2f}, {-2.5f, 1.2f, -3.0f}, {1.0f, 0.5f, 3.1f}, {0, -pi / 2, 0.7f}};
  for (const auto& c : cases) {
    for (uint32_t slot : {0u, 9u}) {
      SCOPED_TRACE(testing::Message() << c.roll << " " << c.pitch << " " << c.yaw << " in slot " << slot);
      VCoords3 poses[LIPSYNC_VISEME_COUNT];
      float weights[LIPSYNC_VISEME_COUNT] = {};
      for (VCoords3& p : poses) p = VCoords3(VAxes3(VEulers3(1, 1, 1)), VVec3(9, 9, 9), VVec3(3, 3, 3));
      poses[slot] = VCoords3(VAxes3(VEulers3(c.roll, c.pitch, c.yaw)), VVec3(1, 2, 3), VVec3(4, 4, 4));
      weights[slot] = 1.0f;
      const VCoords3 b = AApplyLipsyncCurve::BlendVisemePoses(weights, poses);
      ExpectSameAxes(b.axes, poses[slot].axes);
      ExpectNear(b.origin, VVec3(1, 2, 3));
      EXPECT_EQ(b.scale, VVec3(1, 1, 1));
    }
  }
  // A pose from a quaternion rather than from angles.
  float q[4];
  VEC_QuatFromAxisAngle(q, VVec3(1, 2, -2), 2.0f);
  VCoords3 poses[LIPSYNC_VISEME_COUNT];
  float weights[LIPSYNC_VISEME_COUNT] = {};
  poses[3].axes = VAxes3(q);
  weights[3] = 1.0f;
  ExpectSameAxes(AApplyLipsyncCurve::BlendVisemePoses(weights, poses).axes, VAxes3(q));
}

TEST(BlendVisemePoses, NearTheVerticalYawIsDroppedAndAnglesAreNotUnwrapped) {
  VCoords3 poses[LIPSYNC_VISEME_COUNT];
  float weights[LIPSYNC_VISEME_COUNT] = {};
  weights[1] = 1.0f;
  // Z at 0.9998 along y, turned 0.7 about y: yaw 0, so Z comes back in the y-z plane.
  poses[1].axes = VAxes3(VEulers3(0, -3.1415925f / 2 + 0.02f, 0.7f));
  ASSERT_GE(VEC_Abs(poses[1].axes.z.y), 0.999f);
  ASSERT_GT(VEC_Abs(poses[1].axes.z.x), 0.01f);
  const VAxes3 b = AApplyLipsyncCurve::BlendVisemePoses(weights, poses).axes;
  EXPECT_EQ(b.z.x, 0.0f);
  EXPECT_NEAR(b.z.y, poses[1].axes.z.y, 1e-4f);
  // Yaw 3 and -3 at half weight each sum to yaw 0, not to pi.
  weights[1] = weights[2] = 0.5f;
  poses[1].axes = VAxes3(VEulers3(0, 0, 3.0f));
  poses[2].axes = VAxes3(VEulers3(0, 0, -3.0f));
  ExpectSameAxes(AApplyLipsyncCurve::BlendVisemePoses(weights, poses).axes, VAxes3());
}

}  // namespace
}  // namespace abiltest
