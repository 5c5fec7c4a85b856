// The ragdoll driver and impulse abilities run by real script processes: stepping,
// the single-driver rule, write-back and blending, the base-script pose, gravity
// and the ground plane, impulses, exit, and ragdolls through the simulation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Abilities/AbilParams.h"
#include "Core/tests/LogCapture.h"
#include "KarmaTestSupport.h"
#include "Physics/KarmaDriver.h"
#include "Physics/KarmaFrame.h"
#include "Physics/KarmaImpulse.h"

namespace TRV {

// "KarmaTestPose": while it runs, places the node named by "Node" at "Origin".
class AKarmaTestPose : public AAbility {
  TRV_DECLARE_CLASS(AKarmaTestPose, AClass)

 public:
  // Finds the entity's node by the "Node" text. It returns false and changes nothing when there is
  // no entity, no such node or no "Origin" parameter. Otherwise it rewrites only the node's origin
  // from the three Origin values, so the axes and scale keep whatever the node already had.
  bool AbilityEval() override {
    REntEntity* entity = AbilityGetEntity();
    REntNode* node = entity ? entity->EntityGetNodeNamed(ABIL_ParamText(this, "Node"), false) : nullptr;
    AClass::IParam* origin = AbilityFindParam("Origin");
    if (!node || !origin) return false;
    // The coords are read and written with the same false flag, so the origin goes back in the
    // same space it was read in.
    VCoords3 c = node->NodeGetCoords(false);
    for (uint32_t i = 0; i < 3; ++i) c.origin[i] = origin->ParamGetValue(i, true)->ValueGetFloat();
    node->NodeSetCoords(c, false);
    return true;
  }
};

TRV_IMPLEMENT_ABILITY(AKarmaTestPose)

void AKarmaTestPose::StaticClassInit() {
  // The first name is the one AbilityClassGetName(false) returns and the second is the label
  // AbilityClassGetName(true) returns, as the class test below checks for the driver and impulse
  // classes.
  sClass->AbilityClassSetNames("KarmaTestPose", "Karma Test Pose");
  sClass->AbilityClassSetCategoryName("Karma Test");
  // "Node" holds one text value. "Origin" holds three floats, read by index 0 to 2 in AbilityEval,
  // so an item may set single components, as the base-script test does with index 1.
  sClass->AbilityClassAddParamString("Node", 1, "Node to place");
  sClass->AbilityClassAddParamFloat("Origin", 3, "Where");
}

}  // namespace TRV

namespace {

using namespace TRV;
using namespace karmatest;
using karma::CallLog;
typedef ScriptScene::CScript CScript;

// Each entry is a node name, its parent's index (-1 for the root) and its coords. The bind-pose
// test treats Chest's (0, 30, 0) as its bone length from Pelvis. Finger gets no solid in these
// tests, so an impulse aimed at it goes to Chest instead.
const std::vector<SNodeSpec> kChain = {
    {"Pelvis", -1, At(0, 100, 0)},
    {"Chest", 0, At(0, 30, 0)},
    {"Finger", 1, At(20, 0, 0)},
};

class KarmaDriver : public KarmaTest {};

// Returns the driver's per-entity state found under the property name "KarmaState", or null when
// the entity has no such property. The tests use this to tell whether a driver has set up or
// exited.
RKarmaEntityState* StateOf(REntEntity* entity) {
  IEntProperty* property = entity->EntityFindProperty("KarmaState");
  return property ? ObjCast<RKarmaEntityState>(property->PropertyGetObject()) : nullptr;
}

// rfind with a start position of 0 can only match at position 0, so this is a starts-with test.
// Matching calls keep their logged order, which the impulse and gravity tests rely on.
std::vector<std::string> Matching(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

// The angle in degrees between two sets of axes.
float AngleBetween(const VAxes3& a, const VAxes3& b) {
  // Taking | as the dot product of two vectors, this sums the diagonal of one rotation times the
  // other, which for a turn of angle t is 1 + 2 cos t. Example: the identity against the quarter
  // turn used below gives x and y terms of 0 and a z term of 1. The trace is then 1, the cosine 0
  // and the angle 90 degrees.
  const float trace = (a.x | b.x) + (a.y | b.y) + (a.z | b.z);
  // The clamp stops rounding that pushes the cosine just past 1 or -1 from making acos return NaN
  // for identical or opposite frames.
  return std::acos(std::fmin(1.0f, std::fmax(-1.0f, (trace - 1.0f) / 2.0f))) * 180.0f / 3.14159265f;
}

// ---- the classes ----

TEST_F(KarmaDriver, ClassesAreRegisteredFirstUnderKarmaAbilities) {
  ASSERT_GT(AClass::StaticAbilityClassGetCategoryCount(), 0u);
  // The driver and impulse classes must be the whole of category 0, in that order.
  EXPECT_STREQ(AClass::StaticAbilityClassGetCategoryName(0), "Karma Abilities");
  const TDatArray<AClass*>* karmaClasses = AClass::StaticAbilityClassGetCategoryClasses(0);
  ASSERT_EQ(karmaClasses->GetCount(), 2u);
  EXPECT_EQ((*karmaClasses)[0], AKarmaDriver::StaticGetClass());
  EXPECT_EQ((*karmaClasses)[1], AKarmaImpulse::StaticGetClass());
  EXPECT_STREQ(AKarmaDriver::StaticGetClass()->AbilityClassGetName(true), "Karma Ragdoll Driver");
  EXPECT_STREQ(AKarmaImpulse::StaticGetClass()->AbilityClassGetName(false), "KarmaImpulse");
  EXPECT_NE(RClass::StaticGetClassNamed("RKarmaSetupProp"), nullptr);
  EXPECT_NE(RClass::StaticGetClassNamed("RKarmaEntityState"), nullptr);
  EXPECT_NE(RClass::StaticGetClassNamed("RKarmaImpulseProp"), nullptr);

  struct Row {
    const char* name;
    uint32_t type, count;
    std::vector<std::string> defaults;
  };
  // Defaults are compared as text, so the floats must print with six decimals exactly as written.
  // The ground-plane offset of -100 is the plane the drop test keeps the ragdoll above.
  const Row rows[] = {
      {"Gravity", IOrbAttrTable::ATTR_FLOAT, 3, {"0.000000", "-9.810000", "0.000000"}},
      {"GroundPlaneOffset", IOrbAttrTable::ATTR_FLOAT, 3, {"0.000000", "-100.000000", "0.000000"}},
      {"GroundPlaneNormal", IOrbAttrTable::ATTR_FLOAT, 3, {"0.000000", "1.000000", "0.000000"}},
      {"RagdollAttribute", IOrbAttrTable::ATTR_STRING, 1, {"Ragdoll"}},
      {"HasRootMotion", IOrbAttrTable::ATTR_INT, 1, {"0"}},
      {"BaseScript", IOrbAttrTable::ATTR_STRING, 1, {""}},
      {"RotationBlendMode", IOrbAttrTable::ATTR_INT, 1, {"2"}},
      {"TranslationBlendMode", IOrbAttrTable::ATTR_INT, 1, {"0"}},
      {"ScaleBlendMode", IOrbAttrTable::ATTR_INT, 1, {"0"}},
  };
  AClass::CParamList& params = AKarmaDriver::StaticGetClass()->AbilityClassGetParams();
  // Rows are matched by position, so the parameters must be registered in exactly this order, not
  // just under these names.
  ASSERT_EQ(params.GetCount(), 9u);
  for (uint32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(rows[i].name);
    AClass::IParam* p = params[i];
    EXPECT_STREQ(p->ParamGetName(), rows[i].name);
    EXPECT_EQ(p->ParamGetType(), rows[i].type);
    EXPECT_EQ(p->ParamGetMaxValues(), rows[i].count);
    for (uint32_t v = 0; v < rows[i].defaults.size(); ++v)
      EXPECT_EQ(p->ParamGetValue(v, true)->ValueGetText(), rows[i].defaults[v]);
  }
  AClass::IParam* rotation = params.ParamListFindNamed("RotationBlendMode");
  // Label 2 is the blend-factor choice, which matches the rotation mode's default of 2 above.
  // Translation and scale default to 0, the label "Keep Existing State".
  EXPECT_STREQ(rotation->ParamGetLabel(0), "Keep Existing State");
  EXPECT_STREQ(rotation->ParamGetLabel(2), "Use Blend Factor");
  AClass::CParamList& impulse = AKarmaImpulse::StaticGetClass()->AbilityClassGetParams();
  // The impulse ability has three parameters; only the third component of the ImpulseVector
  // default is checked here.
  ASSERT_EQ(impulse.GetCount(), 3u);
  EXPECT_FLOAT_EQ(impulse.ParamListFindNamed("ImpulseVector")->ParamGetValue(2, true)->ValueGetFloat(), -5000.0f);
}

// ---- stepping ----

TEST_F(KarmaDriver, StepSecondsFollowTheThreadAcrossLoops) {
  struct Row {
    const char* what;
    float last, frame, count, rate, seconds;
  };
  // Each row is the last frame, the current frame, the frame count and the rate. A wrap adds the
  // count until the current frame passes the last. With 99 to 3 and a count of 40, 3 + 40 and 3 +
  // 80 are still below 99, but 3 + 120 = 123 is not, giving 24 frames or 0.8 s. Counts that are
  // zero, negative, not a number or too small to pass the last frame give a finite 0.
  const Row rows[] = {
      {"forward", 0, 15, 100, 30, 0.5f},
      {"looped from 99 to 3", 99, 3, 100, 30, 4.0f / 30},
      {"looped twice", 99, 3, 40, 30, (3 + 120 - 99) / 30.0f},
      {"no time", 12, 12, 100, 30, 0},
      {"no frames", 99, 3, 0, 30, 0},
      {"negative frames", 99, 3, -5, 30, 0},
      {"no rate", 0, 15, 100, 0, 0},
      {"not a number", 0, 15, NAN, 30, 0},
      {"tiny frames", 99, 3, 1e-9f, 30, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const float seconds = AKarmaDriver::StaticStepSeconds(row.last, row.frame, row.count, row.rate);
    EXPECT_TRUE(std::isfinite(seconds));
    EXPECT_NEAR(seconds, row.seconds, 1e-6f);
  }
}

TEST_F(KarmaDriver, SharedWorldStepsByThreadTimeAtMostATenthOfASecond) {
  struct Row {
    const char* what;
    float rate;
    std::vector<float> frames;  // evaluated in turn after the item starts at 0
    std::vector<std::string> steps;
  };
  // The step is the thread time since the previous evaluation, or since the item's start at frame
  // 0 for the first one, capped at 0.1 s. So 1.5 frames at 30 is 0.05 s, and 15 frames (0.5 s) is
  // capped. A jump to 99 is also capped, and 99 to 101 in a 100-frame script wraps to 2 frames,
  // 0.0667 s. A zero rate still steps, by 0.
  const Row rows[] = {
      {"the first evaluation steps too", 30, {1.5f}, {"MdtWorldStep(0.05)"}},
      {"half a second", 30, {0, 15}, {"MdtWorldStep(0)", "MdtWorldStep(0.1)"}},
      {"a loop", 30, {99, 101}, {"MdtWorldStep(0.1)", "MdtWorldStep(0.0666667)"}},
      {"no rate", 0, {0, 15}, {"MdtWorldStep(0)", "MdtWorldStep(0)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptScene scene(kChain);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    CScript* script = scene.AddScript("Fall", 100, row.rate);
    scene.AddItem(script, AKarmaDriver::StaticGetClass());
    IEntScriptProcess* process = scene.Play("Fall");
    // Clears the calls made while the scene was built and started, so only the evaluations' steps
    // are compared.
    CallLog::Take();
    for (float f : row.frames) {
      process->EntScriptProcessSetFrame(f);
      EXPECT_TRUE(process->EntScriptProcessEval());
    }
    EXPECT_EQ(Matching(CallLog::Take(), "MdtWorldStep"), row.steps);
  }
}

// ---- one driver at a time ----

TEST_F(KarmaDriver, SecondDriverWaitsHoldingItsBlendThenTakesOverFromThePose) {
  ScriptScene scene(kChain);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
  scene.AddItem(scene.AddScript("A", 100), AKarmaDriver::StaticGetClass());
  scene.AddItem(scene.AddScript("B", 100), AKarmaDriver::StaticGetClass());
  // The second argument to Play orders the two processes, so A evaluates as the running driver and
  // B as the one that must wait.
  IEntScriptProcess* first = scene.Play("A", 0);
  IEntScriptProcess* second = scene.Play("B", 1);
  EXPECT_TRUE(first->EntScriptProcessEval());
  EXPECT_EQ(first->EntScriptProcessGetFlags() & AKarmaDriver::PROCESS_HOLD_BLEND, 0u);
  RKarmaEntityState* firstState = StateOf(scene.entity);
  ASSERT_NE(firstState, nullptr);
  // While A holds the entity, B's evaluation fails and sets PROCESS_HOLD_BLEND each time. The
  // shared environment is referenced once, not once per driver.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(second->EntScriptProcessEval());
    EXPECT_NE(second->EntScriptProcessGetFlags() & AKarmaDriver::PROCESS_HOLD_BLEND, 0u);
  }
  EXPECT_EQ(KarmaEnvGet().RefCount, 1);

  scene.Stop(0);  // the first driver exits
  EXPECT_EQ(StateOf(scene.entity), nullptr);
  REntNode* pelvis = scene.entity->EntityGetNode(0, false);
  // Moving the pelvis after A exits shows that B sets up from the node pose at takeover, not from
  // anything A left behind.
  pelvis->NodeSetCoords(At(50, 200, 0), false);
  EXPECT_TRUE(second->EntScriptProcessEval());
  EXPECT_EQ(second->EntScriptProcessGetFlags() & AKarmaDriver::PROCESS_HOLD_BLEND, 0u);
  RKarmaEntityState* state = StateOf(scene.entity);
  ASSERT_NE(state, nullptr);
  // Set up where the pelvis stood when the second driver took over (one step of
  // free fall at most later).
  const VVec3 at = BodyPosition(state->KarmaStateGetNodeBody(0)) << state->KarmaStateGetFrame();
  ExpectVec(at, VVec3(50, 200, 0), 0.5f);
}

// ---- write-back ----

// A one-node entity with a box on it in a host's world of identity frame, where the
// driver steps nothing: the body stays where the test puts it.
struct WriteBackScene {
  // The host's KarmaSetup property carries the given frame and is added before Play, so the first
  // evaluation finds it; the blend is also set before that evaluation. The body is read from the
  // state made there, so the constructor needs that set-up to succeed.
  explicit WriteBackScene(float processBlend, VCoords3 frame = VCoords3()) : scene({{"Root", -1, At(10, 20, 30)}}) {
    scene.AddSolid("Root", EOrbRagdollSolidType::Box);
    RKarmaSetupProp* prop = host.NewProperty();
    prop->Coords = frame;
    scene.entity->EntityAddProperty("KarmaSetup", prop, 0);
    scene.AddItem(scene.AddScript("Drive", 100), AKarmaDriver::StaticGetClass());
    process = scene.Play("Drive");
    process->EntScriptProcessSetBlend(processBlend);
    EXPECT_TRUE(process->EntScriptProcessEval());  // set-up; the unmoved body is written back
    body = StateOf(scene.entity)->KarmaStateGetNodeBody(0);
  }
  // Turns the body 90 degrees about Karma's third axis and moves it to (1, 2, 3),
  // then evaluates once more.
  void TurnAndEval() {
    // These are the same three vectors as the quarter axes in the test below, written as matrix
    // rows.
    const float rows[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    MdtBodySetOrientation(body, rows);
    MdtBodySetPosition(body, 1, 2, 3);
    // A new frame makes this a fresh evaluation. In the host's world nothing is stepped, so the
    // body stays where it was set.
    process->EntScriptProcessSetFrame(1);
    EXPECT_TRUE(process->EntScriptProcessEval());
  }
  REntNode* Root() { return scene.entity->EntityGetNode(0, false); }

  HostEnvironment host;
  ScriptScene scene;
  IEntScriptProcess* process;
  MdtBodyID body;
};

TEST_F(KarmaDriver, WriteBackBlendsByWeightAndModes) {
  const VAxes3 quarter(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));
  struct Row {
    const char* what;
    float processBlend, nodeBlend;
    VVec3 origin;
    float degrees;  // from the rest axes
  };
  // The rows agree with the weight being the process blend times the node blend. Half of the
  // 90-degree turn is 45 degrees and a quarter is 22.5, while a weight of 0 from either source
  // leaves the node untouched. The origin moves to (1, 2, 3) only at full weight.
  const Row rows[] = {
      {"half: turns halfway, keeps its place", 0.5f, 1, VVec3(10, 20, 30), 45},
      {"whole: Karma's frame", 1, 1, VVec3(1, 2, 3), 90},
      {"none: untouched", 0, 1, VVec3(10, 20, 30), 0},
      {"node blend 0 keeps the animation", 1, 0, VVec3(10, 20, 30), 0},
      {"a quarter of a quarter turn", 0.25f, 1, VVec3(10, 20, 30), 22.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteBackScene s(row.processBlend);
    s.Root()->NodeSetBlend(row.nodeBlend);
    s.TurnAndEval();
    const VCoords3 c = s.Root()->NodeGetCoords(false);
    ExpectVec(c.origin, row.origin);
    ExpectVec(c.scale, VVec3(1, 1, 1));
    EXPECT_NEAR(AngleBetween(c.axes, VAxes3()), row.degrees, 0.01f);
    // An angle alone does not fix the turn's direction, so the full-weight row is also compared
    // with the quarter axes.
    if (row.degrees == 90) EXPECT_NEAR(AngleBetween(c.axes, quarter), 0, 0.01f);
  }
}

TEST_F(KarmaDriver, BlendModesTakeEachComponentFromItsSource) {
  const VCoords3 a = At(0, 0, 0, VAxes3(), VVec3(1, 1, 1));
  const VCoords3 b = At(4, 8, 12, VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)), VVec3(3, 3, 3));
  struct Row {
    int32_t rotation, translation, scale;
    float degrees;
    VVec3 origin, scaleWant;
  };
  // At factor 0.25 from a to b, a quarter of the 90-degree turn is 22.5 degrees and a quarter of
  // (4, 8, 12) is (1, 2, 3). The scale is 1 + 0.25 × (3 - 1) = 1.5. Modes 7 and -1 are unknown and
  // keep a's component, while the scale, still in factor mode, blends.
  const Row rows[] = {
      {KarmaBlendKeep, KarmaBlendKeep, KarmaBlendKeep, 0, VVec3(0, 0, 0), VVec3(1, 1, 1)},
      {KarmaBlendApply, KarmaBlendApply, KarmaBlendApply, 90, VVec3(4, 8, 12), VVec3(3, 3, 3)},
      {KarmaBlendFactor, KarmaBlendFactor, KarmaBlendFactor, 22.5f, VVec3(1, 2, 3), VVec3(1.5f, 1.5f, 1.5f)},
      {7, -1, KarmaBlendFactor, 0, VVec3(0, 0, 0), VVec3(1.5f, 1.5f, 1.5f)},  // unknown modes keep
  };
  for (const Row& row : rows) {
    const VCoords3 c = KarmaFrameBlend(a, b, 0.25f, row.rotation, row.translation, row.scale);
    EXPECT_NEAR(AngleBetween(c.axes, a.axes), row.degrees, 0.01f);
    ExpectVec(c.origin, row.origin);
    ExpectVec(c.scale, row.scaleWant);
  }
  // Two frames within the threshold give the first one's rotation.
  const VAxes3 nearly(VVec3(1, 0.0005f, 0), VVec3(-0.0005f, 1, 0), VVec3(0, 0, 1));
  const VCoords3 c = KarmaFrameBlend(a, At(0, 0, 0, nearly), 0.5f, KarmaBlendFactor, 0, 0);
  EXPECT_NEAR(AngleBetween(c.axes, VAxes3()), 0, 1e-3f);
}

TEST_F(KarmaDriver, UnevenHostFrameReadsAnUnmovedBodyBackToItsNode) {
  // A host frame that both permutes the axes and scales them unevenly by (1, 2, 3) must still map
  // an unmoved body back to the node's own origin and rest axes at full blend.
  const VCoords3 frame = At(5, -7, 2, VAxes3(VVec3(0, 0, 1), VVec3(1, 0, 0), VVec3(0, 1, 0)), VVec3(1, 2, 3));
  WriteBackScene s(1.0f, frame);
  s.process->EntScriptProcessSetFrame(1);
  EXPECT_TRUE(s.process->EntScriptProcessEval());
  const VCoords3 c = s.Root()->NodeGetCoords(false);
  ExpectVec(c.origin, VVec3(10, 20, 30));
  EXPECT_NEAR(AngleBetween(c.axes, VAxes3()), 0, 0.01f);
}

TEST_F(KarmaDriver, BonesLongerThanTheirBindPoseArePulledBack) {
  struct Row {
    VVec3 chest;  // its origin before the step; the bind pose has (0, 30, 0)
    VVec3 want;
  };
  // In turn, the chest starts at twice its bind length straight up, at 40 along z, and a third of
  // its length short. The two long bones come back to length 30 in their own direction, and the
  // short one is left as it is.
  for (const Row& row : {Row{VVec3(0, 60, 0), VVec3(0, 30, 0)}, Row{VVec3(0, 0, 40), VVec3(0, 0, 30)},
                         Row{VVec3(0, 10, 0), VVec3(0, 10, 0)}}) {
    ScriptScene scene(kChain);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    scene.AddItem(scene.AddScript("Drive", 100), AKarmaDriver::StaticGetClass());
    IEntScriptProcess* process = scene.Play("Drive");
    REntNode* chest = scene.entity->EntityGetNode(1, false);
    chest->NodeSetCoords(At(row.chest.x, row.chest.y, row.chest.z), false);
    EXPECT_TRUE(process->EntScriptProcessEval());
    ExpectVec(chest->NodeGetCoords(false).origin, row.want);
  }
}

// ---- base script ----

TEST_F(KarmaDriver, BaseScriptPlacesTheBodiesAndThePoseReturns) {
  struct Row {
    const char* what;
    uint32_t processFlags;
    const char* attribute;
    VVec3 body;  // where the pelvis body is set up (world); none when the set-up fails
    bool setUp;
  };
  // The Pose script places the pelvis at y 300, so a set-up that runs the base script creates the
  // body there. A restored process skips the base script and uses the rest pose at y 100. An
  // unknown ragdoll attribute makes the set-up fail.
  const Row rows[] = {
      {"posed by the base script", 0, "Ragdoll", VVec3(0, 300, 0), true},
      {"a restored process skips it", AKarmaDriver::PROCESS_RESTORED, "Ragdoll", VVec3(0, 100, 0), true},
      {"no ragdoll", 0, "NoSuchAttribute", VVec3(0, 0, 0), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HostEnvironment host;
    ScriptScene scene(kChain);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    scene.entity->EntityAddProperty("KarmaSetup", host.NewProperty(), 0);
    scene.AddItem(scene.AddScript("Pose", 10), AKarmaTestPose::StaticGetClass(), 0, 0, [](AClass::CParamList& p) {
      SetParamText(p, "Node", "Pelvis");
      SetParam(p, "Origin", 1, 300);
    });
    scene.AddItem(scene.AddScript("Drive", 100), AKarmaDriver::StaticGetClass(), 0, 0,
                  [&](AClass::CParamList& p) {
                    SetParamText(p, "BaseScript", "Pose");
                    SetParamText(p, "RagdollAttribute", row.attribute);
                  });
    IEntScriptProcess* process = scene.Play("Drive");
    process->EntScriptProcessSetFlags(process->EntScriptProcessGetFlags() | row.processFlags);
    // With blend 0 nothing is written back, so the node reading (0, 100, 0) after evaluation shows
    // that the base script's pose was undone once the bodies were placed.
    process->EntScriptProcessSetBlend(0);  // nothing written back: the pose shows
    EXPECT_EQ(process->EntScriptProcessEval(), row.setUp);
    ExpectVec(scene.entity->EntityGetNode(0, false)->NodeGetCoords(false).origin, VVec3(0, 100, 0));
    RKarmaEntityState* state = StateOf(scene.entity);
    ASSERT_EQ(state != nullptr, row.setUp);
    if (state) ExpectVec(BodyPosition(state->KarmaStateGetNodeBody(0)), row.body);
    process->EntScriptProcessSetFrame(5);
    // A failed set-up keeps failing on later evaluations and never hangs an impulse queue on the
    // entity.
    EXPECT_EQ(process->EntScriptProcessEval(), row.setUp);
    EXPECT_EQ(scene.entity->EntityFindProperty("KarmaImpulse") != nullptr, row.setUp);
  }
}

TEST_F(KarmaDriver, BaseScriptRunningADriverOfItsOwnEnds) {
  ScriptScene scene(kChain);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
  // The script names itself as its base: posing runs a second driver, which must
  // neither set up nor pose again.
  scene.AddItem(scene.AddScript("Drive", 100), AKarmaDriver::StaticGetClass(), 0, 0,
                [](AClass::CParamList& p) { SetParamText(p, "BaseScript", "Drive"); });
  IEntScriptProcess* process = scene.Play("Drive");
  // Posing by its own script starts a nested driver. The single environment reference and the
  // present state show the nested one neither set up nor posed again, while the outer evaluation
  // still succeeds.
  EXPECT_TRUE(process->EntScriptProcessEval());
  EXPECT_EQ(KarmaEnvGet().RefCount, 1);
  EXPECT_NE(StateOf(scene.entity), nullptr);
}

// ---- gravity and ground ----

TEST_F(KarmaDriver, GravityAndGroundPlaneEnterKarmaSpace) {
  struct Row {
    const char* what;
    VVec3 normal;
    float matrix[3][3];  // the plane's axis rows in Karma space
  };
  // Each row gives the normal and the expected axis rows of the plane matrix in Karma space. The
  // zero normal has no direction, so a level plane is used and a message mentioning the normal is
  // logged.
  const Row rows[] = {
      {"up", VVec3(0, 1, 0), {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
      {"no direction: level", VVec3(0, 0, 0), {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptScene scene(kChain);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    scene.AddItem(scene.AddScript("Drive", 100), AKarmaDriver::StaticGetClass(), 0, 0, [&](AClass::CParamList& p) {
      for (uint32_t i = 0; i < 3; ++i) SetParam(p, "GroundPlaneNormal", i, row.normal[i]);
    });
    IEntScriptProcess* process = scene.Play("Drive");
    LogCapture log;
    CallLog::Take();
    // The driver's default gravity (0, -9.81, 0) arrives as (0, 0, -9.81), so the world's y
    // becomes Karma's z.
    EXPECT_TRUE(process->EntScriptProcessEval());
    // The shared world's first gravity, then the driver's.
    EXPECT_EQ(Matching(CallLog::Take(), "MdtWorldSetGravity"),
              (std::vector<std::string>{"MdtWorldSetGravity(0, -18.81, 0)", "MdtWorldSetGravity(0, 0, -9.81)"}));
    // The matrix has four rows of four floats. The first three rows are compared with the table,
    // and the fourth holds the translation, (0, 0, -2) in both rows.
    const float (*m)[4] = StateOf(scene.entity)->KarmaStateGetPlaneMatrix();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r][c], row.matrix[r][c], 1e-6f) << r << "," << c;
    ExpectVec(VVec3(m[3][0], m[3][1], m[3][2]), VVec3(0, 0, -2));
    EXPECT_EQ(log.Text().find("normal") != std::string::npos, row.normal.Length2() == 0);
  }
}

// ---- impulses ----

TEST_F(KarmaDriver, ImpulsesAreAppliedInOrderAtTheNextStepThenDropped) {
  ScriptScene scene(kChain);
  // These masses, 10 and 4, are what AdjustForMass multiplies by below.
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box, 10.0f);
  scene.AddSolid("Chest", EOrbRagdollSolidType::Box, 4.0f);
  CScript* script = scene.AddScript("Kick", 100);
  scene.AddItem(script, AKarmaDriver::StaticGetClass());
  scene.AddItem(script, AKarmaImpulse::StaticGetClass(), 1, 10,
                [](AClass::CParamList& p) { SetParamText(p, "NodeName", "Chest"); });  // default vector
  scene.AddItem(script, AKarmaImpulse::StaticGetClass(), 2, 10, [](AClass::CParamList& p) {
    SetParamText(p, "NodeName", "Pelvis");
    SetParam(p, "ImpulseVector", 1, 1);
    SetParam(p, "ImpulseVector", 2, 0);
    p.ParamListFindNamed("AdjustForMass")->ParamGetValue(0, true)->ValueSetInt(1);
  });
  scene.AddItem(script, AKarmaImpulse::StaticGetClass(), 3, 20, [](AClass::CParamList& p) {
    SetParamText(p, "NodeName", "Finger");  // no solid: the chest receives it
    SetParam(p, "ImpulseVector", 0, 7);
    SetParam(p, "ImpulseVector", 1, 0);
    SetParam(p, "ImpulseVector", 2, 0);
    p.ParamListFindNamed("AdjustForMass")->ParamGetValue(0, true)->ValueSetInt(1);
  });
  scene.AddItem(script, AKarmaImpulse::StaticGetClass(), 4, 20,
                [](AClass::CParamList& p) { SetParamText(p, "NodeName", "Nobody"); });
  IEntScriptProcess* process = scene.Play("Kick");
  EXPECT_TRUE(process->EntScriptProcessEval());
  IEntProperty* property = scene.entity->EntityFindProperty("KarmaImpulse");
  ASSERT_NE(property, nullptr);
  RKarmaImpulseProp* queue = ObjCast<RKarmaImpulseProp>(property->PropertyGetObject());
  ASSERT_NE(queue, nullptr);

  // Setting the frame already queues the two impulses that start at 10. The evaluation that
  // follows applies them in item order and empties the queue.
  process->EntScriptProcessSetFrame(10);  // both items start
  EXPECT_EQ(queue->Impulses.GetCount(), 2u);
  CallLog::Take();
  EXPECT_TRUE(process->EntScriptProcessEval());
  // The logged vectors agree with world x, y and z becoming Karma -y, z and x. The chest's default
  // vector comes first, then the pelvis's (0, 1, 0) times its mass 10, logged as (0, 0, 10).
  EXPECT_EQ(Matching(CallLog::Take(), "MdtBodyAddImpulse"),
            (std::vector<std::string>{"MdtBodyAddImpulse(-5000, 0, 2000)", "MdtBodyAddImpulse(0, 0, 10)"}));
  EXPECT_EQ(queue->Impulses.GetCount(), 0u);

  process->EntScriptProcessSetFrame(20);
  EXPECT_EQ(queue->Impulses.GetCount(), 2u);
  EXPECT_TRUE(process->EntScriptProcessEval());
  // (7, 0, 0) times the chest's mass 4; the impulse naming no node is dropped.
  EXPECT_EQ(Matching(CallLog::Take(), "MdtBodyAddImpulse"),
            (std::vector<std::string>{"MdtBodyAddImpulse(0, -28, 0)"}));
  EXPECT_EQ(queue->Impulses.GetCount(), 0u);
}

TEST_F(KarmaDriver, ImpulseWithoutARunningDriverDoesNotStart) {
  ScriptScene scene(kChain);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
  CScript* script = scene.AddScript("Kick", 100);
  scene.AddItem(script, AKarmaImpulse::StaticGetClass());
  IEntScriptProcess* process = scene.Play("Kick");
  // An impulse item with no running driver does not start. Its thread has no ability name, the
  // evaluation fails and no queue is created.
  EXPECT_STREQ(process->EntScriptProcessGetThread(0)->EntScriptThreadGetAbilityName(), "");
  EXPECT_FALSE(process->EntScriptProcessEval());
  EXPECT_EQ(scene.entity->EntityFindProperty("KarmaImpulse"), nullptr);
}

// ---- exit ----

TEST_F(KarmaDriver, ExitRemovesWhatTheDriverMadeAndKeepsTheRootMotionFlag) {
  struct Row {
    const char* what;
    bool hostQueue;  // a queue hung on the entity before the driver started
  };
  // Each row runs the driver once and stops it. A queue the entity had before the driver started
  // must survive exit, while a queue the driver added goes with its state.
  for (const Row& row : {Row{"the driver's own queue", false}, Row{"a host's queue", true}}) {
    SCOPED_TRACE(row.what);
    ScriptScene scene(kChain);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    if (row.hostQueue) scene.entity->EntityAddProperty("KarmaImpulse", new RKarmaImpulseProp, 0);
    scene.AddItem(scene.AddScript("Drive", 100), AKarmaDriver::StaticGetClass(), 0, 0, [](AClass::CParamList& p) {
      p.ParamListFindNamed("HasRootMotion")->ParamGetValue(0, true)->ValueSetInt(1);
    });
    IEntScriptProcess* process = scene.Play("Drive");
    EXPECT_TRUE(process->EntScriptProcessEval());
    EXPECT_NE(StateOf(scene.entity), nullptr);
    EXPECT_EQ(KarmaEnvGet().RefCount, 1);
    scene.Stop();
    EXPECT_EQ(scene.entity->EntityFindProperty("KarmaState"), nullptr);
    EXPECT_EQ(scene.entity->EntityFindProperty("KarmaImpulse") != nullptr, row.hostQueue);
    // The environment reference taken at set-up is given back. The entity's ENTITY_SAVE_NODES flag
    // is expected to stay set because HasRootMotion is 1.
    EXPECT_EQ(KarmaEnvGet().RefCount, 0);
    EXPECT_NE(scene.entity->EntityGetFlags() & REntEntity::ENTITY_SAVE_NODES, 0u);
  }
}

// ---- through the simulation ----

TEST_F(KarmaDriver, DroppedEntityComesToRestAboveTheGroundPlane) {
  ScriptScene scene({{"Pelvis", -1, At(0, 100, 0)}, {"Chest", 0, At(0, 30, 0)}, {"Head", 1, At(0, 25, 0)}});
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box, 5.0f);
  scene.AddSolid("Chest", EOrbRagdollSolidType::Box, 5.0f);
  scene.AddSolid("Head", EOrbRagdollSolidType::Sphere, 2.0f, VVec3(8, 0, 0));
  scene.AddJoint(EOrbRagdollJointType::BallSocket, "Chest", "Pelvis", "Chest");
  scene.AddJoint(EOrbRagdollJointType::BallSocket, "Head", "Chest", "Head");
  // A script of 100000 frames does not loop during the 661 evaluations below.
  scene.AddItem(scene.AddScript("Fall", 100000), AKarmaDriver::StaticGetClass());
  IEntScriptProcess* process = scene.Play("Fall");
  // 601 evaluations half a frame apart cover 300 frames, ten seconds at 30 frames a second. Each
  // step is 1/60 s, under the 0.1 s cap.
  for (int i = 0; i <= 600; ++i) {
    process->EntScriptProcessSetFrame(i * 0.5f);  // 60 steps a second at 30 frames a second
    EXPECT_TRUE(process->EntScriptProcessEval());
  }
  // Every node ended low and above the plane at -100 (the world's up is y).
  float lowest = FLT_MAX;
  for (uint32_t i = 0; i < 3; ++i) {
    const float y = scene.entity->EntityGetNode(i, false)->NodeGetCoords(true).origin.y;
    EXPECT_GT(y, -100.0f) << i;
    EXPECT_LT(y, 60.0f) << i;
    lowest = std::fmin(lowest, y);
  }
  // A lowest node below -80 shows the body really fell from 100 rather than staying near its
  // start, while every node stays above the plane at -100.
  EXPECT_LT(lowest, -80.0f);
  // At rest: another second moves nothing.
  const VVec3 before = scene.entity->EntityGetNode(0, false)->NodeGetCoords(true).origin;
  // 60 more half-frames make one more second. The pelvis moving less than 0.5 shows the ragdoll
  // has come to rest.
  for (int i = 601; i <= 660; ++i) {
    process->EntScriptProcessSetFrame(i * 0.5f);
    process->EntScriptProcessEval();
  }
  ExpectVec(scene.entity->EntityGetNode(0, false)->NodeGetCoords(true).origin, before, 0.5f);
}

TEST_F(KarmaDriver, ImpulseMovesTheHitLimbFirst) {
  ScriptScene scene(kChain);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box, 5.0f);
  scene.AddSolid("Chest", EOrbRagdollSolidType::Box, 5.0f);
  CScript* script = scene.AddScript("Kick", 1000);
  scene.AddItem(script, AKarmaDriver::StaticGetClass(), 0, 0,
                [](AClass::CParamList& p) { SetParam(p, "Gravity", 1, 0); });  // weightless
  scene.AddItem(script, AKarmaImpulse::StaticGetClass(), 1, 1, [](AClass::CParamList& p) {
    SetParamText(p, "NodeName", "Chest");
    SetParam(p, "ImpulseVector", 0, 50);
    SetParam(p, "ImpulseVector", 1, 0);
    SetParam(p, "ImpulseVector", 2, 0);
  });
  IEntScriptProcess* process = scene.Play("Kick");
  EXPECT_TRUE(process->EntScriptProcessEval());
  RKarmaEntityState* state = StateOf(scene.entity);
  const VVec3 pelvis0 = BodyPosition(state->KarmaStateGetNodeBody(0));
  const VVec3 chest0 = BodyPosition(state->KarmaStateGetNodeBody(1));
  // The impulse item starts at frame 1, so setting that frame queues the impulse before this
  // evaluation. The steps of 1 frame and half a frame are 1/30 s and 1/60 s. Together they make
  // the 1/20 s over which the chest moves at 50 / 5 = 10 units a second.
  process->EntScriptProcessSetFrame(1);
  EXPECT_TRUE(process->EntScriptProcessEval());
  process->EntScriptProcessSetFrame(1.5f);
  EXPECT_TRUE(process->EntScriptProcessEval());
  const float pelvisMoved = (BodyPosition(state->KarmaStateGetNodeBody(0)) - pelvis0).Length();
  const float chestMoved = (BodyPosition(state->KarmaStateGetNodeBody(1)) - chest0).Length();
  // Weightless and unjoined: only the kicked limb moves, and at the speed the
  // impulse gives its mass (10 Karma units a second for 1/20 s).
  EXPECT_NEAR(chestMoved, 0.5f, 0.01f);
  // With no joint between them, the pelvis gets none of the chest's impulse.
  EXPECT_LT(pelvisMoved, 1e-4f);
}

}  // namespace
