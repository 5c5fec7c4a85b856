// The node rotators and translator, procedural node motion and node reach, on the
// nodes of a real entity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Abilities/AbilBoneMotion.h"
#include "Abilities/AbilBoneRotator.h"
#include "Abilities/AbilNodeReach.h"
#include "Abilities/AbilNodeTurn.h"
#include "NodeChainScene.h"

namespace abiltest {
namespace {

// Ninety degrees in radians; a 25-frame step of a 100-frame turn comes to this angle, as in the
// rotator cases.
const float kQuarter = VEC_PI / 2.0f;

// Writes the three values of a named three-value parameter. The ASSERT_NE returns only from this
// helper on a missing name, so the calling test goes on and fails later on its own checks.
void SetTriple(AClass::CParamList& p, const char* name, float a, float b, float c) {
  AClass::IParam* param = p.ParamListFindNamed(name);
  ASSERT_NE(param, nullptr) << name;
  param->ParamGetValue(0, true)->ValueSetFloat(a);
  param->ParamGetValue(1, true)->ValueSetFloat(b);
  param->ParamGetValue(2, true)->ValueSetFloat(c);
}

// The rotation Ry(yaw)·Rx(pitch)·Rz(roll) as a matrix on column vectors, m[row][col].
void EulerMatrix(float roll, float pitch, float yaw, double m[3][3]) {
  // Works in double so that the matrix is a sharper reference than the float axes it is checked
  // against.
  const double cr = std::cos(roll), sr = std::sin(roll), cp = std::cos(pitch), sp = std::sin(pitch),
               cy = std::cos(yaw), sy = std::sin(yaw);
  const double rz[3][3] = {{cr, -sr, 0}, {sr, cr, 0}, {0, 0, 1}};
  const double rx[3][3] = {{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}};
  const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
  double t[3][3] = {};
  // Forms Rx·Rz first, then Ry times that product. On a column vector the roll therefore applies
  // first, then the pitch, then the yaw.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += rx[i][k] * rz[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The caller passes an uninitialised array, so each entry is zeroed before it is
      // accumulated.
      m[i][j] = 0;
      for (int k = 0; k < 3; ++k) m[i][j] += ry[i][k] * t[k][j];
    }
}

// The comparison of axes[col][row] with m[row][col] pins VAxes3 entry i as column i of the matrix,
// that is, the image of the i-th basis vector.
TEST(NodeTurn, EulerAxesAreTheColumnsOfRyRxRz) {
  // Single-axis quarter turns isolate each angle. The mixed cases, including pitch 3.0 past a
  // right angle, catch any mix-up in the order of the factors.
  const float cases[][3] = {{kQuarter, 0, 0}, {0, kQuarter, 0}, {0, 0, kQuarter}, {0.3f, -1.1f, 2.0f},
                            {-2.5f, 0.7f, -0.4f}, {3.0f, 3.0f, 3.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
    double m[3][3];
    EulerMatrix(c[0], c[1], c[2], m);
    const VAxes3 axes = ABIL_EulerAxes(c[0], c[1], c[2]);
    for (uint32_t col = 0; col < 3; ++col)
      for (uint32_t row = 0; row < 3; ++row) EXPECT_NEAR(axes[col][row], m[row][col], 1e-6);
  }
  // Turning a node by M maps each local axis v to M·v.
  const VAxes3 local(VVec3(0, 0, 1), VVec3(1, 0, 0), VVec3(0, 1, 0));
  double m[3][3];
  EulerMatrix(0.3f, -1.1f, 2.0f, m);
  // ABIL_TurnAxes must map each local axis through the Euler matrix, as the hand-written product
  // below does.
  const VAxes3 turned = ABIL_TurnAxes(local, ABIL_EulerAxes(0.3f, -1.1f, 2.0f));
  for (uint32_t a = 0; a < 3; ++a)
    for (uint32_t row = 0; row < 3; ++row)
      EXPECT_NEAR(turned[a][row], m[row][0] * local[a].x + m[row][1] * local[a].y + m[row][2] * local[a].z, 1e-6);
}

// Keeps the parameter order, the descriptions and the defaults fixed for each motion class. Stored
// parameter lists are read by position, so reordering them would change the meaning of saved
// values.
TEST(NodeMotionClasses, ParametersInOrderWithTheirDefaults) {
  struct Case {
    AClass* cls;
    std::vector<const char*> params;  // in declaration order
    const char* triple;               // a three-value parameter, or null
    float defaults[3];
    const char* firstName;            // its value name 0, or ""
  };
  const Case cases[] = {
      {ABoneRotator::StaticGetClass(),
       {"NodeName", "RotationOffset", "DurationStart", "DurationEnd", "FrameCount", "BlendRotationOffset"},
       "DurationEnd", {0, 0, 0}, "Roll"},
      {ABoneRotator2::StaticGetClass(), {"NodeName", "StartRotation", "EndRotation", "StartRate", "EndRate", "FrameCount"},
       "EndRotation", {0, 0, 0}, "Roll"},
      {ABoneTranslator::StaticGetClass(),
       {"NodeName", "StartPosition", "EndPosition", "StartRate", "EndRate", "FrameCount", "IsRelative"},
       "StartPosition", {0, 0, 0}, "X"},
      {ABoneOscillatorTest::StaticGetClass(),
       {"RepeatFrameCount", "AngleDegreeLimits", "AngleRateMultipliers", "EndNode", "RootNode", "UseProcessBlend"},
       "AngleDegreeLimits", {0, 5, 5}, ""},
      {ABoneNoiseTest::StaticGetClass(), {"AngleDegreeLimits", "AngleRateMultipliers"}, "AngleRateMultipliers",
       {1, 1, 1}, ""},
      {ANodeReach::StaticGetClass(), {"TargetNode", "EndNode", "RootNode", "Iterations"}, nullptr, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls->GetName());
    AClass::CParamList& params = c.cls->AbilityClassGetParams();
    // A fatal check here stops the loop below from reading past the end of c.params when a class
    // gains or loses a parameter.
    ASSERT_EQ(params.GetCount(), c.params.size());
    for (uint32_t i = 0; i < params.GetCount(); ++i) {
      EXPECT_STREQ(params[i]->ParamGetName(), c.params[i]);
      // Each parameter must have a non-empty description.
      EXPECT_NE(c.cls->AbilityClassGetParamDesc(i)[0], '\0');
    }
    // ANodeReach has no three-value parameter, so only its names are checked.
    if (!c.triple) continue;
    AClass::IParam* triple = params.ParamListFindNamed(c.triple);
    // The count is asserted first, because the loop below reads three values.
    ASSERT_EQ(triple->ParamGetValueCount(), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(triple->ParamGetValue(k, false)->ValueGetFloat(), c.defaults[k]);
    // The rotators name their first value Roll and the translator X; the oscillator and the noise
    // give none.
    EXPECT_STREQ(triple->ParamGetValueName(0), c.firstName);
  }
  // Scalar defaults that the table cannot express are checked one by one.
  EXPECT_EQ(Value(ABoneRotator2::StaticGetClass()->AbilityClassGetParams(), "StartRate")->ValueGetFloat(), 1.0f);
  EXPECT_EQ(Value(ABoneOscillatorTest::StaticGetClass()->AbilityClassGetParams(), "RepeatFrameCount")->ValueGetFloat(),
            100.0f);
  EXPECT_EQ(Value(ANodeReach::StaticGetClass()->AbilityClassGetParams(), "Iterations")->ValueGetInt(), 1);
}

// Root(0) at the origin, Arm(1) at (0, 2, 0) under it, Hand(2) at (0, 0, 3) under Arm.
std::vector<SNodeSpec> Arm() { return {{"Root", -1, At(0, 0, 0)}, {"Arm", 0, At(0, 2, 0)}, {"Hand", 1, At(0, 0, 3)}}; }

// ---- ABoneRotator -----------------------------------------------------------------------

TEST(BoneRotator, TurnsByRateBlendAndOffset) {
  // The angles are in degrees where the code takes them (offset) and frames per full turn for the
  // durations. The expected turn is in radians.
  struct Case {
    const char* name;
    float durStart[3], durEnd[3], offset[3], frameCount;
    bool blendOffset;
    float t, blend;
    float roll, pitch, yaw;  // the expected turn, radians
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Worked case: a roll duration of 100 frames per turn at t=25 gives 2π·25/100 = π/2. A zero
  // duration gives no turn, and a negative one turns the other way. With FrameCount 0 only
  // DurationEnd counts. The process blend scales the rate turn, 0.5 at t=50 giving π/4. It scales
  // the offset only when BlendRotationOffset is set.
  const Case cases[] = {
      {"nothing", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, false, 40, 1, 0, 0, 0},
      {"quarter turn at 25 of 100", {0, 0, 0}, {100, 0, 0}, {0, 0, 0}, 0, false, 25, 1, kQuarter, 0, 0},
      {"the other way", {0, 0, 0}, {-100, 0, 0}, {0, 0, 0}, 0, false, 25, 1, -kQuarter, 0, 0},
      {"half blend, at 25", {0, 0, 0}, {0, 100, 0}, {0, 0, 0}, 0, false, 25, 0.5f, 0, kQuarter / 2, 0},
      {"half blend, at 50", {0, 0, 0}, {0, 100, 0}, {0, 0, 0}, 0, false, 50, 0.5f, 0, kQuarter, 0},
      {"offset not blended", {0, 0, 0}, {0, 0, 0}, {0, 0, 90}, 0, false, 10, 0.5f, 0, 0, kQuarter},
      {"offset blended", {0, 0, 0}, {0, 0, 0}, {0, 0, 90}, 0, true, 10, 0.5f, 0, 0, kQuarter / 2},
      // The ramp from 100 to 200 frames per turn over 10 frames: at 5, 150.
      {"duration ramp", {0, 0, 100}, {0, 0, 200}, {0, 0, 0}, 10, false, 5, 1, 0, 0, 2 * (VEC_PI / 150.0f) * 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The node is named "arm" in lower case while the spec says "Arm", so the passing case shows
    // that the lookup ignores case.
    NodeChainScene s(Arm(), ABoneRotator::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "NodeName")->ValueSetText("arm");
      SetTriple(p, "DurationStart", c.durStart[0], c.durStart[1], c.durStart[2]);
      SetTriple(p, "DurationEnd", c.durEnd[0], c.durEnd[1], c.durEnd[2]);
      SetTriple(p, "RotationOffset", c.offset[0], c.offset[1], c.offset[2]);
      Value(p, "FrameCount")->ValueSetFloat(c.frameCount);
      Value(p, "BlendRotationOffset")->ValueSetInt(c.blendOffset);
    });
    EXPECT_TRUE(s.Eval(c.t, c.blend));
    // NodeGetCoords(false) gives the local placement, the frame the rotator writes into.
    const VCoords3 arm = s.Node(1)->NodeGetCoords(false);
    EXPECT_TRUE(AxesNear(arm.axes, ABIL_EulerAxes(c.roll, c.pitch, c.yaw)));
    // The rotator changes only the axes; the local origin stays where Arm() put it.
    EXPECT_TRUE(VecNear(arm.origin, VVec3(0, 2, 0)));
    // The child's own local axes stay at identity; it follows the turn only through its parent.
    EXPECT_TRUE(AxesNear(s.Node(2)->NodeGetCoords(false).axes, VAxes3()));  // the child moves with it
  }
  // Non-finite angles leave the node alone.
  for (float frameCount : {1e-45f, nan}) {
    SCOPED_TRACE(frameCount);
    NodeChainScene s(Arm(), ABoneRotator::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "NodeName")->ValueSetText("Arm");
      SetTriple(p, "DurationStart", 100, 0, 0);
      SetTriple(p, "DurationEnd", frameCount, 100, 0);
      Value(p, "FrameCount")->ValueSetFloat(frameCount);
    });
    EXPECT_FALSE(s.Eval(30));
    // A tolerance of 0 requires exactly the identity, so not even a partial write to the axes may
    // happen.
    EXPECT_TRUE(AxesNear(s.Node(1)->NodeGetCoords(false).axes, VAxes3(), 0.0f));
  }
  // No such node.
  NodeChainScene s(Arm(), ABoneRotator::StaticGetClass(),
                   [&](AClass::CParamList& p) { Value(p, "NodeName")->ValueSetText("Leg"); });
  // A missing node name is a failure of the whole evaluation.
  EXPECT_FALSE(s.Eval(30));
}

// ---- ABoneRotator2 and ABoneTranslator ----------------------------------------------------

TEST(RateCurve, FractionOfTheMove) {
  // The keys are (0,0) and (1,1), and the rates are the slopes at each end. The expected numbers
  // follow a cubic Hermite in t/frameCount, held to [0,1].
  struct Case {
    float startRate, endRate, t, frameCount, expected;
  };
  // At half way the curve is 0.5 + 0.125·(start − end). Rates 3,3 give 0.5, and rates 5,0 give 0.5
  // + 0.625 = 1.125, which is held at 1.
  const Case cases[] = {
      {1, 1, 0, 0, 1.0f},         // no frame count: the end at once
      {1, 1, 25, 100, 0.25f},     // linear
      {1, 1, 150, 100, 1.0f},
      {-2, 1, 10, 100, 0.0f},     // the curve dips to about -0.14: held at 0
      {3, 3, 50, 100, 0.5f},
      {5, 0, 50, 100, 1.0f},      // overshoots to 1.125: held at 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startRate << " " << c.endRate << " at " << c.t);
    CKeyCurve rate;
    rate.AddKey(0, 0, c.startRate);
    rate.AddKey(1, 1, c.endRate);
    EXPECT_NEAR(ABIL_RateFraction(rate, c.t, c.frameCount), c.expected, 1e-6f);
  }
  CKeyCurve dip;
  dip.AddKey(0, 0, -2);
  dip.AddKey(1, 1, 1);
  // Checks the curve itself, so that the clamped 0 in the table is known to come from holding the
  // value and not from the curve.
  EXPECT_NEAR(dip.Eval(0.1f), -0.14f, 0.01f);
}

TEST(BoneRotator2, TurnsFromStartToEnd) {
  struct Case {
    float frameCount, t;
    float yaw;  // expected, degrees
  };
  // Yaw runs from 10 to 90 degrees. At 50 of 100 it is 10 + 0.5·80 = 50. FrameCount 0 jumps to the
  // end, and any frame past the count stays at 90.
  const Case cases[] = {{0, 0, 90}, {100, 0, 10}, {100, 50, 50}, {100, 100, 90}, {100, 400, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameCount << " at " << c.t);
    NodeChainScene s(Arm(), ABoneRotator2::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "NodeName")->ValueSetText("Arm");
      SetTriple(p, "StartRotation", 0, 0, 10);
      SetTriple(p, "EndRotation", 0, 0, 90);
      Value(p, "FrameCount")->ValueSetFloat(c.frameCount);
    });
    // 0.25 is passed as the process blend; the expected angles ignore it entirely.
    EXPECT_TRUE(s.Eval(c.t, 0.25f));  // the process blend plays no part
    EXPECT_TRUE(AxesNear(s.Node(1)->NodeGetCoords(false).axes, ABIL_EulerAxes(0, 0, VEC_DegToRad(c.yaw)), 1e-5f));
  }
}

TEST(BoneTranslator, MovesTheOriginRelativeOrInTheWorld) {
  // Arm's parent turned a quarter about z: its local x is the world's y.
  std::vector<SNodeSpec> specs = {{"Root", -1, At(5, 0, 0, ABIL_EulerAxes(kQuarter, 0, 0))}, {"Arm", 0, At(0, 2, 0)}};
  struct Case {
    bool relative;
    float frameCount, t, startRate, endRate;
    VVec3 local;  // Arm's local origin afterwards
  };
  // Relative moves add the offset in the parent's frame: (0,2,0)+(4,0,0) = (4,2,0), and a quarter
  // of the way gives (1,2,0). In world mode world +x is the parent's −y, giving (0,2,0)+(0,−4,0).
  // The parent's origin (5,0,0) plays no part, because the offset is a direction.
  const Case cases[] = {
      {true, 0, 0, 1, 1, VVec3(4, 2, 0)},       // the end offset (4, 0, 0) at once
      {true, 100, 25, 1, 1, VVec3(1, 2, 0)},    // a quarter of the way
      {true, 100, 10, -2, 1, VVec3(0, 2, 0)},   // the dip held at the start
      {false, 0, 0, 1, 1, VVec3(0, -2, 0)},     // (4, 0, 0) in the world is -4 along local y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.relative << " at " << c.t);
    NodeChainScene s(specs, ABoneTranslator::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "NodeName")->ValueSetText("Arm");
      SetTriple(p, "StartPosition", 0, 0, 0);
      SetTriple(p, "EndPosition", 4, 0, 0);
      Value(p, "FrameCount")->ValueSetFloat(c.frameCount);
      Value(p, "StartRate")->ValueSetFloat(c.startRate);
      Value(p, "EndRate")->ValueSetFloat(c.endRate);
      Value(p, "IsRelative")->ValueSetInt(c.relative);
    });
    EXPECT_TRUE(s.Eval(c.t));
    EXPECT_TRUE(VecNear(s.Node(1)->NodeGetCoords(false).origin, c.local));
  }
}

// ---- Procedural motion ---------------------------------------------------------------------

TEST(BoneNoise, StaticNoise) {
  // Zero is compared exactly, since the noise must start from rest.
  EXPECT_EQ(ABoneNoiseTest::StaticNoise(0.0f), 0.0f);
  const double pi = 3.14159265358979;
  // One point is checked against a closed form in double, to 1e-6.
  EXPECT_NEAR(ABoneNoiseTest::StaticNoise(0.25f), std::cos(pi / 202) * std::sin(pi / 34) * std::cos(pi / 4), 1e-6);
}

// Root(0) - Spine(1) - Neck(2) - Head(3).
std::vector<SNodeSpec> Spine() {
  // Each node is placed one unit above its parent, so every node has a distinct index-based phase
  // in the noise test.
  return {{"Root", -1, At(0, 0, 0)}, {"Spine", 0, At(0, 1, 0)}, {"Neck", 1, At(0, 1, 0)}, {"Head", 2, At(0, 1, 0)}};
}

TEST(BoneOscillator, SwingsTheChain) {
  // The oscillator defaults are limits (0, 5, 5) degrees and a repeat of 100 frames. At a quarter
  // of the repeat each turned node holds the full limits, and at half way it is back to identity.
  const VAxes3 fiveFive = ABIL_EulerAxes(0, VEC_DegToRad(5), VEC_DegToRad(5));
  struct Case {
    const char* name;
    const char* end;
    const char* root;
    float t, blend;
    bool useBlend;
    // Counted from the end node upwards. With an empty RootNode the swing goes all the way up to
    // Root, so all 4 nodes turn.
    int turned;  // nodes turned, counted from Head upwards
    VAxes3 turn;
  };
  const Case cases[] = {
      {"a quarter of the way", "Head", "", 25, 1, false, 4, fiveFive},
      {"half way", "Head", "", 50, 1, false, 4, VAxes3()},
      {"up to Neck", "head", "NECK", 25, 1, false, 2, fiveFive},
      {"end is root", "Neck", "Neck", 25, 1, false, 1, fiveFive},
      {"process blend ignored", "Head", "", 25, 0.0f, false, 4, fiveFive},
      {"no blend", "Head", "", 25, 0.0f, true, 0, VAxes3()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeChainScene s(Spine(), ABoneOscillatorTest::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "EndNode")->ValueSetText(c.end);
      Value(p, "RootNode")->ValueSetText(c.root);
      Value(p, "UseProcessBlend")->ValueSetInt(c.useBlend);
    });
    EXPECT_TRUE(s.Eval(c.t, c.blend));
    // Compares with the exact spelling; "head" is not "Neck", so it maps to Head at index 3.
    const uint32_t end = std::string(c.end) == "Neck" ? 2 : 3;
    for (uint32_t i = 0; i < 4; ++i) {
      // A node turns if it is at or above the end and within c.turned nodes of it. With end 3 and
      // turned 2, Head (3) and Neck (2) turn and Spine (1) does not.
      const bool turned = i <= end && int(end - i) < c.turned;
      EXPECT_TRUE(AxesNear(s.Node(i)->NodeGetCoords(false).axes, turned ? c.turn : VAxes3())) << i;
    }
  }
  // Failures: no end node, a repeat of 0.
  for (float repeat : {100.0f, 0.0f}) {
    NodeChainScene s(Spine(), ABoneOscillatorTest::StaticGetClass(), [&](AClass::CParamList& p) {
      // A repeat of 100 with the end "Tail" tests the missing node. A repeat of 0 with a valid end
      // "Head" tests the zero period alone.
      Value(p, "EndNode")->ValueSetText(repeat == 0.0f ? "Head" : "Tail");
      Value(p, "RepeatFrameCount")->ValueSetFloat(repeat);
    });
    EXPECT_FALSE(s.Eval(25));
  }
}

TEST(BoneNoise, FilteredNodesWithTheirOwnPhases) {
  NodeChainScene s(Spine(), ABoneNoiseTest::StaticGetClass(),
                   [&](AClass::CParamList& p) { SetTriple(p, "AngleDegreeLimits", 10, 20, 30); });
  // A node blend of 0 filters the node out. A blend of 0.5 scales the node's noise together with
  // the process blend, giving 0.5·0.8 = 0.4 for Head.
  s.Node(2)->NodeSetBlend(0.0f);  // Neck is filtered out
  s.Node(3)->NodeSetBlend(0.5f);
  EXPECT_TRUE(s.Eval(12, 0.8f));
  // The time term shared by every node at frame 12.
  const float tau = 12 * 0.033333335f;
  auto expected = [&](uint32_t i, float f) {
    const float k = float(i);
    // Node k's phase per axis is 5k, 13k and 17k plus the time term. Each angle is the noise times
    // its limit (10, 20, 30 degrees) times the blend factor.
    return ABIL_EulerAxes(ABoneNoiseTest::StaticNoise(5 * k + tau) * VEC_DegToRad(10) * f,
                          ABoneNoiseTest::StaticNoise(13 * k + tau) * VEC_DegToRad(20) * f,
                          ABoneNoiseTest::StaticNoise(17 * k + tau) * VEC_DegToRad(30) * f);
  };
  EXPECT_TRUE(AxesNear(s.Node(0)->NodeGetCoords(false).axes, VAxes3(), 0.0f));  // the root never moves
  // Spine keeps a node blend of 1, so it gets the process blend 0.8 alone.
  EXPECT_TRUE(AxesNear(s.Node(1)->NodeGetCoords(false).axes, expected(1, 0.8f)));
  EXPECT_TRUE(AxesNear(s.Node(2)->NodeGetCoords(false).axes, VAxes3(), 0.0f));
  EXPECT_TRUE(AxesNear(s.Node(3)->NodeGetCoords(false).axes, expected(3, 0.4f)));
  // Makes sure the checks above could tell nodes apart, so they are not passing by coincidence.
  EXPECT_FALSE(AxesNear(expected(1, 1.0f), expected(3, 1.0f), 1e-3f));  // phases differ by index
  // No process blend: false, nothing moves.
  NodeChainScene still(Spine(), ABoneNoiseTest::StaticGetClass(), {});
  EXPECT_FALSE(still.Eval(12, 0.0f));
  EXPECT_TRUE(AxesNear(still.Node(1)->NodeGetCoords(false).axes, VAxes3(), 0.0f));
}

// ---- Node reach ------------------------------------------------------------------------------

TEST(NodeReach, RotationAndConjugation) {
  // Parallel directions, and a joint at the end's or the target's origin: no turn.
  const VVec3 o(1, 1, 1);
  struct Case {
    VVec3 end, target;
    bool identity;
  };
  // Same and opposite directions give no turn. A joint at the end's origin or at the target's
  // origin has no direction at all. Each result must still be finite.
  const Case cases[] = {{VVec3(2, 1, 1), VVec3(5, 1, 1), true},  {VVec3(2, 1, 1), VVec3(-5, 1, 1), true},
                        {o, VVec3(5, 1, 1), true},               {VVec3(2, 1, 1), o, true},
                        {VVec3(2, 1, 1), VVec3(1, 3, 1), false}};
  for (const Case& c : cases) {
    // The arguments are the joint origin, the end origin and the target.
    const VAxes3 r = ANodeReach::StaticReachRotation(o, c.end, c.target);
    EXPECT_TRUE(ABIL_AxesAreFinite(r));
    EXPECT_EQ(AxesNear(r, VAxes3(), 0.0f), c.identity);
  }
  // 90 degrees off: a 15-degree turn about +z.
  EXPECT_TRUE(AxesNear(ANodeReach::StaticReachRotation(o, VVec3(2, 1, 1), VVec3(1, 3, 1)),
                       ABIL_EulerAxes(VEC_PI * 15 * VEC_INV_180, 0, 0)));
  // Conjugation: a world turn applied to axes given in a turned parent's frame.
  const VAxes3 parent = ABIL_EulerAxes(0.4f, -0.9f, 1.3f), local = ABIL_EulerAxes(-0.2f, 0.5f, 0.1f),
               r = ABIL_EulerAxes(0.7f, 0.3f, -0.6f);
  // a << b re-expresses a through b. Here local is taken into the world through parent, then
  // turned by r.
  const VAxes3 world = (local << parent) << r;  // the turned axes in the world
  // The conjugated turn must be given in the parent's frame, so that putting it back through
  // parent gives the same world axes.
  EXPECT_TRUE(AxesNear(ANodeReach::StaticConjugateTurn(local, r, parent) << parent, world));
}

// Root(0) turned `rootTurn`; Joint(1) at its origin; End(2) 10 along the joint's x;
// Target(3) a separate root whose world origin is set by the test.
std::vector<SNodeSpec> Reach(const VAxes3& rootTurn) {
  // Target is its own root, so moving it never touches the chain.
  return {{"Root", -1, At(0, 0, 0, rootTurn)}, {"Joint", 0, At(0, 0, 0)}, {"End", 1, At(10, 0, 0)},
          {"Target", -1, At(0, 0, 0)}};
}

TEST(NodeReach, ReachesTheTargetInFifteenDegreeSteps) {
  struct Case {
    const char* name;
    VAxes3 rootTurn;
    int32_t iterations;
    float frames;    // evaluations
    bool reached;
  };
  // A 90-degree gap at 15 degrees a pass needs 6 passes. After 5 passes the end is still 15
  // degrees off, a miss of 20·sin 7.5° ≈ 2.6.
  const Case cases[] = {
      {"six passes", VAxes3(), 6, 1, true},
      {"five passes", VAxes3(), 5, 1, false},
      {"one pass on six frames", VAxes3(), 1, 6, true},
      {"under a turned parent", ABIL_EulerAxes(0.5f, 1.0f, -0.3f), 6, 1, true},
      // The most passes a person can type: the reach takes the six it needs.
      {"2^31-1 passes", VAxes3(), INT32_MAX, 1, true},
      {"2^31-1 passes under a turned parent", ABIL_EulerAxes(0.5f, 1.0f, -0.3f), INT32_MAX, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeChainScene s(Reach(c.rootTurn), ANodeReach::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "TargetNode")->ValueSetText("target");
      Value(p, "EndNode")->ValueSetText("End");
      Value(p, "RootNode")->ValueSetText("Joint");
      Value(p, "Iterations")->ValueSetInt(c.iterations);
    });
    // The target 90 degrees from the end, about the joint, in the root's frame.
    const VVec3 goal = VVec3(0, 10, 0) << c.rootTurn;
    // The true argument sets world coordinates, and the miss below is measured in world
    // coordinates too.
    s.Node(3)->NodeSetCoords(VCoords3(VAxes3(), goal, VVec3(1, 1, 1)), true);
    for (float f = 0; f < c.frames; ++f) EXPECT_TRUE(s.Eval(f));
    const float miss = (s.Node(2)->NodeGetCoords(true).origin - goal).Length();
    if (c.reached)
      EXPECT_LT(miss, 1e-3f);
    else
      EXPECT_GT(miss, 1.0f);
    // Exact equality: RootNode is Joint, so the turn is only ever written below Root.
    EXPECT_TRUE(AxesNear(s.Node(0)->NodeGetCoords(false).axes, c.rootTurn, 0.0f));  // above the root node
  }
}

TEST(NodeReach, LeavesTheChainAlone) {
  struct Case {
    const char* name;
    int32_t iterations;
    VVec3 target;
    const char* end;
    bool result;
  };
  // A target 0.9 from the end counts as reached. Zero or negative iterations do no pass. A target
  // straight ahead gives no turn even with INT32_MAX passes. Every case except the missing end
  // node still returns true.
  const Case cases[] = {
      {"within reach", 3, VVec3(10, 0.9f, 0), "End", true},
      {"no iterations", 0, VVec3(0, 10, 0), "End", true},
      {"negative iterations", -1, VVec3(0, 10, 0), "End", true},
      {"straight ahead", 3, VVec3(20, 0, 0), "End", true},
      {"straight ahead, 2^31-1 passes", INT32_MAX, VVec3(20, 0, 0), "End", true},
      {"no end node", 3, VVec3(0, 10, 0), "Tail", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeChainScene s(Reach(VAxes3()), ANodeReach::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "TargetNode")->ValueSetText("Target");
      Value(p, "EndNode")->ValueSetText(c.end);
      Value(p, "Iterations")->ValueSetInt(c.iterations);
    });
    s.Node(3)->NodeSetCoords(At(c.target.x, c.target.y, c.target.z), true);
    EXPECT_EQ(s.Eval(0), c.result);
    // Root, Joint and End must keep exactly identity axes.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(AxesNear(s.Node(i)->NodeGetCoords(false).axes, VAxes3(), 0.0f)) << i;
  }
}

TEST(NodeReach, StopsAtTheRootNode) {
  // Root - Upper - Lower - End, 5 apart along x; the target off to the side.
  const std::vector<SNodeSpec> specs = {{"Root", -1, At(0, 0, 0)}, {"Upper", 0, At(5, 0, 0)},
                                        {"Lower", 1, At(5, 0, 0)}, {"End", 2, At(5, 0, 0)},
                                        {"Target", -1, At(10, 8, 0)}};
  // RootNode is Lower, so only Lower may turn; Upper and Root above it must not.
  NodeChainScene s(specs, ANodeReach::StaticGetClass(), [&](AClass::CParamList& p) {
    Value(p, "TargetNode")->ValueSetText("Target");
    Value(p, "EndNode")->ValueSetText("End");
    Value(p, "RootNode")->ValueSetText("Lower");
  });
  EXPECT_TRUE(s.Eval(0));
  EXPECT_FALSE(AxesNear(s.Node(2)->NodeGetCoords(false).axes, VAxes3(), 1e-3f));
  EXPECT_TRUE(AxesNear(s.Node(1)->NodeGetCoords(false).axes, VAxes3(), 0.0f));
  EXPECT_TRUE(AxesNear(s.Node(0)->NodeGetCoords(false).axes, VAxes3(), 0.0f));
  // Without a model there is no rest pose to turn by: nothing moves.
  NodeChainScene bare(specs, ANodeReach::StaticGetClass(), [&](AClass::CParamList& p) {
    Value(p, "TargetNode")->ValueSetText("Target");
    Value(p, "EndNode")->ValueSetText("End");
  }, false);
  EXPECT_TRUE(bare.Eval(0));
  EXPECT_TRUE(AxesNear(bare.Node(2)->NodeGetCoords(false).axes, VAxes3(), 0.0f));
}

}  // namespace
}  // namespace abiltest
