// The look-at abilities and their angle helpers, on the nodes of a real entity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Abilities/AbilNodeLook.h"
#include "Abilities/AbilNodeTurn.h"
#include "NodeChainScene.h"

namespace abiltest {
namespace {

float Deg(float degrees) { return VEC_DegToRad(degrees); }
const float kGoalYaw = std::atan2(5.0f, 10.0f);  // 26.565 degrees: the target (5, 0, 10)

// ---- Products and helpers ----------------------------------------------------------------------

struct SMatrix {
  double m[3][3];  // m[row][column]; column j is row j of the VAxes3
  explicit SMatrix(const VAxes3& a) {
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) m[i][j] = a[uint32_t(j)][uint32_t(i)];
  }
  SMatrix operator*(const SMatrix& o) const {
    SMatrix r = o;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        r.m[i][j] = 0;
        for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
      }
    return r;
  }
  SMatrix T() const {
    SMatrix r = *this;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    return r;
  }
  VAxes3 Axes() const {
    VAxes3 a;
    for (int j = 0; j < 3; ++j) a[uint32_t(j)] = VVec3(float(m[0][j]), float(m[1][j]), float(m[2][j]));
    return a;
  }
};

TEST(LookProducts, MatchTheMatrixProducts) {
  const VAxes3 rotations[] = {ABIL_EulerAxes(0.4f, -0.9f, 1.3f), ABIL_EulerAxes(-0.2f, 0.5f, 0.1f),
                              ABIL_EulerAxes(0.7f, 0.3f, -0.6f), ABIL_EulerAxes(2.9f, -1.4f, 0.05f),
                              ABIL_EulerAxes(0, Deg(30), 0)};
  const uint32_t n = sizeof(rotations) / sizeof(rotations[0]);
  for (uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const VAxes3 &a = rotations[i], &b = rotations[(i + 1) % n], &c = rotations[(i + 2) % n],
                 &d = rotations[(i + 3) % n], &e = rotations[(i + 4) % n];
    const SMatrix A(a), B(b), C(c), D(d), E(e);
    EXPECT_TRUE(AxesNear(ABIL_LookRestAxes(a, b, c, d), (A * B.T() * C * B * D).Axes()));
    EXPECT_TRUE(AxesNear(ABIL_LookRelativeAxes(a, b, c), (A * B * C).Axes()));
    EXPECT_TRUE(AxesNear(ABIL_DeltaAxes(a, b, c), (A * (B * C).T()).Axes()));
    EXPECT_TRUE(AxesNear(ABIL_LegacyLookAxes(a, b, c, d, e), (A * B * C.T() * A.T() * D * E * C).Axes()));
  }
}

TEST(LookHelpers, EulerNormalizedAndTurns) {
  const float pi = VEC_PI, twoPi = 6.283185f;
  struct Norm {
    float in, out;
  };
  for (const Norm& c : {Norm{3.5f, 3.5f - twoPi}, Norm{pi, pi - twoPi}, Norm{-4.0f, -4.0f}, Norm{10.0f, 10.0f - twoPi - twoPi},
                        Norm{0.5f, 0.5f}, Norm{1e30f, 0.0f}}) {
    SCOPED_TRACE(c.in);
    const VEulers3 e = ANodeLook2::StaticEulerNormalized(VEulers3(c.in, 0.0f, c.in));
    if (c.in < 1e20f) {
      EXPECT_FLOAT_EQ(e.roll, c.out);
    } else {
      // Far too large for turn-by-turn reduction: still reduced, and it ends.
      EXPECT_GE(e.roll, -pi);
      EXPECT_LT(e.roll, pi);
    }
    EXPECT_EQ(e.yaw, e.roll);
    EXPECT_EQ(ANodeLook::StaticEulerNormalized(VEulers3(c.in, 0.0f, c.in)).roll, e.roll);
  }
  struct Turn {
    float current, goal, step, wrapping, plain;
  };
  const Turn turns[] = {
      {0, 1, 0.3f, 0.3f, 0.3f},
      {1, 0, -0.3f, 0.7f, 0.7f},           // the step's sign plays no part
      {0, 1, 2, 1, 1},                     // never past the goal
      {0, 1, 1e-7f, 0, 0},                 // too small a step
      {3.0f, -2.677f, 0.5f, 3.5f, 2.5f},   // behind: through +π, or back through 0
      {3.0f, -2.677f, 1.0f, 3.606185f, 2.0f},
      {-3.0f, 3.0f, 0.1f, -3.1f, -2.9f},   // through -π
      {0, 3.5f, 0.1f, -0.1f, -0.1f},       // the goal reduced first
  };
  for (const Turn& c : turns) {
    SCOPED_TRACE(testing::Message() << c.current << " to " << c.goal << " by " << c.step);
    EXPECT_NEAR(ANodeLook2::StaticFixedTurn(c.current, c.goal, c.step), c.wrapping, 1e-5f);
    EXPECT_NEAR(ANodeLook::StaticFixedTurn(c.current, c.goal, c.step), c.wrapping, 1e-5f);
    EXPECT_NEAR(ANodeLook2::StaticFixedTurnCrippled(c.current, c.goal, c.step, nullptr), c.plain, 1e-5f);
  }
}

TEST(LookHelpers, DirectionsToAnglesAndAxes) {
  struct Case {
    VVec3 v;
    float pitch, yaw;
  };
  const float half = 1.5707963f;
  const Case cases[] = {
      {VVec3(0, 5, 0), -half, 0.7f},            // straight above: the default yaw
      {VVec3(0, -1, 0), half, 0.7f},
      {VVec3(0.0005f, 1, 0.0009f), -half, 0.7f},
      {VVec3(5, 0, 10), 0, kGoalYaw},
      {VVec3(0, -1, 1), Deg(45), 0},
      {VVec3(-1, 0, -1), 0, -3 * VEC_PI / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);
    const VEulers3 e = ANodeLook2::StaticVectorToEulersNoRoll(c.v, 0.7f);
    EXPECT_EQ(e.roll, 0.0f);
    EXPECT_NEAR(e.pitch, c.pitch, 1e-5f);
    EXPECT_NEAR(e.yaw, c.yaw, 1e-5f);
    // The axes look along the vector; the older look reads the same angles off them,
    // but for the vertical ones.
    VVec3 d = c.v;
    d.Normalize();
    const VAxes3 axes = ANodeLook::StaticVectorToAxes(c.v);
    EXPECT_TRUE(VecNear(axes.z, d, 1e-6f));
    EXPECT_NEAR(axes.x | axes.y, 0.0f, 1e-6f);
    if (VEC_Abs(d.y) < 0.999f) {
      const VEulers3 back = ANodeLook::StaticAxesToEulers(axes);
      EXPECT_NEAR(back.roll, 0.0f, 1e-5f);
      EXPECT_NEAR(back.pitch, c.pitch, 1e-5f);
      EXPECT_NEAR(back.yaw, c.yaw, 1e-5f);
    }
  }
  // Straight above, the older look turns roll and pitch by -90 degrees.
  const VEulers3 above = ANodeLook::StaticAxesToEulers(ANodeLook::StaticVectorToAxes(VVec3(0, 3, 0)));
  EXPECT_NEAR(above.roll, -half, 1e-5f);
  EXPECT_NEAR(above.pitch, -half, 1e-5f);
  EXPECT_EQ(above.yaw, 0.0f);
  // Angles read off any rotation's axes give the rotation back.
  const VEulers3 any(0.4f, -0.9f, 1.3f);
  const VEulers3 read = ANodeLook::StaticAxesToEulers(ABIL_EulerAxes(any.roll, any.pitch, any.yaw));
  EXPECT_NEAR(read.roll, any.roll, 1e-5f);
  EXPECT_NEAR(read.pitch, any.pitch, 1e-5f);
  EXPECT_NEAR(read.yaw, any.yaw, 1e-5f);
}

TEST(LookHelpers, ClampRepairAndDelta) {
  struct Case {
    float pitch, yaw, pitchLimit, yawLimit;
    VEulers3 base;
    float outPitch, outYaw;
  };
  const Case cases[] = {
      {0.3f, 1.0f, 10, 20, VEulers3(0, 0, 0), Deg(10), Deg(20)},
      {-2.0f, -1.0f, 100, 20, VEulers3(0, 0, 0), -Deg(85), -Deg(20)},  // a pitch limit above 85 acts as 85
      {0.3f, 1.0f, 180, 20, VEulers3(0.2f, 0.1f, 0.5f), 0.3f, 0.5f + Deg(20)},
      {0.05f, 0.3f, 10, 20, VEulers3(0, 0, 0), 0.05f, 0.3f},  // within the window
  };
  for (const Case& c : cases) {
    const VEulers3 e =
        ANodeLook2::StaticClampEulersNoRoll(VEulers3(0.9f, c.pitch, c.yaw), c.pitchLimit, c.yawLimit, c.base);
    EXPECT_EQ(e.roll, c.base.roll);
    EXPECT_NEAR(e.pitch, c.outPitch, 1e-6f);
    EXPECT_NEAR(e.yaw, c.outYaw, 1e-6f);
  }
  // Repair: X kept in direction, Z = X × Y, Y = Z × X; origin and scale stay.
  const VCoords3 bent(VAxes3(VVec3(2, 0, 0), VVec3(0, 3, 0), VVec3(5, 5, 5)), VVec3(1, 2, 3), VVec3(2, 2, 2));
  const VCoords3 fixed = ANodeLook2::StaticRepairCoords(bent);
  EXPECT_TRUE(AxesNear(fixed.axes, VAxes3()));
  EXPECT_TRUE(VecNear(fixed.origin, VVec3(1, 2, 3)));
  EXPECT_TRUE(VecNear(fixed.scale, VVec3(2, 2, 2)));
  // Delta: the turn from a's local axes under b's parent onto b's world axes.
  const VAxes3 parentTurn = ABIL_EulerAxes(0.3f, 0.2f, -0.4f), local = ABIL_EulerAxes(0, 0.5f, 0),
               extra = ABIL_EulerAxes(0.1f, 0, 0.6f);
  const std::vector<SNodeSpec> specs = {{"P", -1, At(0, 0, 0, parentTurn)}, {"B", 0, At(0, 0, 0, local)},
                                        {"A", -1, At(0, 0, 0, local)}};
  NodeChainScene s(specs, ANodeLook2::StaticGetClass(), {});
  EXPECT_TRUE(AxesNear(ANodeLook2::StaticNodeDeltaAxes(s.Node(2), s.Node(1)), VAxes3()));
  s.Node(1)->NodeSetCoords(At(0, 0, 0, ABIL_AxesMul(ABIL_AxesMul(ABIL_AxesTranspose(parentTurn), extra),
                                                    ABIL_AxesMul(parentTurn, local))),
                           false);
  EXPECT_TRUE(AxesNear(ANodeLook2::StaticNodeDeltaAxes(s.Node(2), s.Node(1)), extra));
}

TEST(LookClasses, ParametersInOrderWithTheirDefaults) {
  struct Case {
    AClass* cls;
    std::vector<const char*> params;
    uint32_t angles;  // values of the angle parameters
    const char* firstName;
  };
  const Case cases[] = {
      {ANodeLook2::StaticGetClass(),
       {"TargetNode", "LookNode", "RotScale", "RotSpeed", "RotClamp", "IsRelative", "AffectChildren", "LocalOrigin",
        "UseDefault", "UseProcessBlend", "ClampBaseNode"},
       2, "Pitch"},
      {ANodeLook::StaticGetClass(),
       {"TargetNode", "LookNode", "RotScale", "RotSpeed", "RotClamp", "IsRelative", "AffectChildren", "LocalOrigin",
        "UseDefault", "UseProcessBlend"},
       3, "Roll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls->GetName());
    AClass::CParamList& params = c.cls->AbilityClassGetParams();
    ASSERT_EQ(params.GetCount(), c.params.size());
    for (uint32_t i = 0; i < params.GetCount(); ++i) EXPECT_STREQ(params[i]->ParamGetName(), c.params[i]);
    AClass::IParam* clamp = params.ParamListFindNamed("RotClamp");
    ASSERT_EQ(clamp->ParamGetValueCount(), c.angles);
    for (uint32_t k = 0; k < c.angles; ++k) EXPECT_EQ(clamp->ParamGetValue(k, false)->ValueGetFloat(), 180.0f);
    EXPECT_STREQ(clamp->ParamGetValueName(0), c.firstName);
    EXPECT_EQ(Value(params, "RotScale")->ValueGetFloat(), 1.0f);
    EXPECT_EQ(Value(params, "AffectChildren")->ValueGetInt(), 1);
    EXPECT_EQ(Value(params, "LocalOrigin")->ValueGetInt(), 1);
    EXPECT_EQ(Value(params, "IsRelative")->ValueGetInt(), 0);
  }
}

// ---- ANodeLook2 --------------------------------------------------------------------------------

// Root(0) at the origin; Head(1) under it facing +z; Eye(2) under Head; Target(3) a
// root of its own.
std::vector<SNodeSpec> Face(const VAxes3& rootTurn = VAxes3()) {
  return {{"Root", -1, At(0, 0, 0, rootTurn)}, {"Head", 0, At(0, 0, 0)}, {"Eye", 1, At(0, 0, 1)},
          {"Target", -1, At(5, 0, 10)}};
}

struct LookScene : NodeChainScene {
  LookScene(AClass* cls, const std::function<void(AClass::CParamList&)>& set,
            const std::vector<SNodeSpec>& specs = Face())
      : NodeChainScene(specs, cls, [&](AClass::CParamList& p) {
          Value(p, "TargetNode")->ValueSetText("target");
          Value(p, "LookNode")->ValueSetText("HEAD");
          if (set) set(p);
        }),
        headPose(specs[1].local) {}
  // Puts the head back in its pose (as the frame's animation would) and evaluates.
  bool Frame(float frame, float blend = 1.0f) {
    Node(1)->NodeSetCoords(headPose, false);
    return Eval(frame, blend);
  }
  void Aim(float x, float y, float z) { Node(3)->NodeSetCoords(At(x, y, z), true); }
  VAxes3 Head() { return Node(1)->NodeGetCoords(true).axes; }
  void SetPair(const char* name, float a, float b) {
    AClass::IParam* param = item->params.ParamListFindNamed(name);
    param->ParamGetValue(0, true)->ValueSetFloat(a);
    param->ParamGetValue(1, true)->ValueSetFloat(b);
  }
  VCoords3 headPose;
};

void Pair(AClass::CParamList& p, const char* name, float a, float b) {
  p.ParamListFindNamed(name)->ParamGetValue(0, true)->ValueSetFloat(a);
  p.ParamListFindNamed(name)->ParamGetValue(1, true)->ValueSetFloat(b);
}

TEST(NodeLook2, StepsTowardsTheGoal) {
  // 30 frames a second: frame 30 is 1 s after init, frame 600 far past any goal.
  const float firstStep = kGoalYaw / VEC_PI * 3.0f;  // 25.37 degrees
  struct Case {
    const char* name;
    float frame, blend;
    std::function<void(AClass::CParamList&)> set;
    float pitch, yaw;  // the head's look afterwards
  };
  const Case cases[] = {
      {"first step, dt 1 s", 30, 1, {}, 0, firstStep},
      {"dt 0.5 s", 15, 1, {}, 0, firstStep * 0.5f},
      {"the goal", 600, 1, {}, 0, kGoalYaw},
      {"clamped yaw", 600, 1, [](AClass::CParamList& p) { Pair(p, "RotClamp", 10, 20); }, 0, Deg(20)},
      {"half the goal", 600, 1, [](AClass::CParamList& p) { Pair(p, "RotScale", 0.5f, 0.5f); }, 0, kGoalYaw / 2},
      {"half applied", 600, 0.5f, [](AClass::CParamList& p) { Value(p, "UseProcessBlend")->ValueSetInt(1); }, 0,
       kGoalYaw / 2},
      {"blend ignored", 600, 0.5f, {}, 0, kGoalYaw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookScene s(ANodeLook2::StaticGetClass(), c.set);
    EXPECT_TRUE(s.Frame(c.frame, c.blend));
    EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, c.pitch, c.yaw)));
    EXPECT_TRUE(VecNear(s.Node(1)->NodeGetCoords(true).origin, VVec3(0, 0, 0)));
  }
  // The blended look stores the whole angle: at full blend the next frame shows it.
  LookScene s(ANodeLook2::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "UseProcessBlend")->ValueSetInt(1); });
  EXPECT_TRUE(s.Frame(600, 0.5f));
  EXPECT_TRUE(s.Frame(600, 1.0f));
  EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, 0, kGoalYaw)));
  // No blend at all: true and nothing moves.
  LookScene still(ANodeLook2::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "UseProcessBlend")->ValueSetInt(1); });
  EXPECT_TRUE(still.Frame(600, 0.0f));
  EXPECT_TRUE(AxesNear(still.Head(), VAxes3(), 0.0f));
}

TEST(NodeLook2, TargetsAboveAndOnTheNode) {
  LookScene s(ANodeLook2::StaticGetClass(), {});
  EXPECT_TRUE(s.Frame(600));
  // Straight above: the yaw stays, the pitch stops at 85 degrees even with the
  // default limit of 180.
  s.Aim(0, 10, 0);
  EXPECT_TRUE(s.Frame(1200));
  EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, -Deg(85), kGoalYaw)));
  // A pitch clamp of 10.
  s.SetPair("RotClamp", 10, 180);
  EXPECT_TRUE(s.Frame(1800));
  EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, -Deg(10), kGoalYaw)));
  // On the head's own origin there is no goal: the look stays where it was.
  s.Aim(0, 0, 0);
  EXPECT_TRUE(s.Frame(2400));
  EXPECT_TRUE(ABIL_AxesAreFinite(s.Head()));
  EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, -Deg(10), kGoalYaw)));
}

TEST(NodeLook2, RelativeOrAsInTheRestPose) {
  // The root is turned 30 degrees from its rest pose; the target straight ahead.
  const std::vector<SNodeSpec> rest = Face();
  for (bool relative : {false, true}) {
    SCOPED_TRACE(relative);
    LookScene s(ANodeLook2::StaticGetClass(), [&](AClass::CParamList& p) { Value(p, "IsRelative")->ValueSetInt(relative); },
                rest);
    s.Node(0)->NodeSetCoords(At(0, 0, 0, ABIL_EulerAxes(0, 0, Deg(30))), false);
    s.Aim(0, 0, 10);
    EXPECT_TRUE(s.Frame(600));
    EXPECT_TRUE(AxesNear(s.Head(), relative ? ABIL_EulerAxes(0, 0, Deg(30)) : VAxes3(), 1e-5f));
  }
}

TEST(NodeLook2, ClampWindowAroundTheBaseNode) {
  // The root is turned 30 degrees of yaw from its rest pose. Seen in the rest pose
  // the target is at -3.4 degrees; with the root as clamp base the window of ±20
  // is centred on the root's turn, 30 degrees, so the goal stops at 10.
  for (const char* base : {"", "Root"}) {
    SCOPED_TRACE(base);
    LookScene s(ANodeLook2::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "ClampBaseNode")->ValueSetText(base);
      Pair(p, "RotClamp", 180, 20);
    });
    s.Node(0)->NodeSetCoords(At(0, 0, 0, ABIL_EulerAxes(0, 0, Deg(30))), false);
    EXPECT_TRUE(s.Frame(600));
    EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, 0, *base ? Deg(40) : kGoalYaw), 1e-5f));
  }
}

TEST(NodeLook2, ChildrenKeepTheirOrientation) {
  // More children than the old fixed backup held.
  std::vector<SNodeSpec> specs = Face();
  for (int i = 0; i < 300; ++i) specs.push_back({"Hair", 1, At(0, 1, 0)});
  LookScene s(ANodeLook2::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "AffectChildren")->ValueSetInt(0); },
              specs);
  EXPECT_TRUE(s.Frame(600));
  EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, 0, kGoalYaw)));
  for (uint32_t i = 2; i < specs.size(); ++i) {
    if (i == 3) continue;  // the target
    ASSERT_TRUE(AxesNear(s.Node(i)->NodeGetCoords(true).axes, VAxes3())) << i;
  }
  // With the children taken along, they turn with the head.
  LookScene along(ANodeLook2::StaticGetClass(), {});
  EXPECT_TRUE(along.Frame(600));
  EXPECT_TRUE(AxesNear(along.Node(2)->NodeGetCoords(true).axes, ABIL_EulerAxes(0, 0, kGoalYaw)));
}

TEST(NodeLook2, Failures) {
  struct Case {
    const char* target;
    const char* look;
    bool withModel;
  };
  for (const Case& c : {Case{"Nobody", "Head", true}, Case{"Target", "Nobody", true}, Case{"Target", "Head", false}}) {
    NodeChainScene s(Face(), ANodeLook2::StaticGetClass(), [&](AClass::CParamList& p) {
      Value(p, "TargetNode")->ValueSetText(c.target);
      Value(p, "LookNode")->ValueSetText(c.look);
    }, c.withModel);
    EXPECT_FALSE(s.Eval(30));
    EXPECT_TRUE(AxesNear(s.Node(1)->NodeGetCoords(false).axes, VAxes3(), 0.0f));
  }
}

// ---- ANodeLook -----------------------------------------------------------------------------------

TEST(NodeLook, ClampsTheOutputOnly) {
  struct Case {
    const char* name;
    float frame, blend;
    std::function<void(AClass::CParamList&)> set;
    float yaw;  // applied
  };
  auto clampYaw = [](float limit) {
    return [limit](AClass::CParamList& p) { p.ParamListFindNamed("RotClamp")->ParamGetValue(2, true)->ValueSetFloat(limit); };
  };
  const Case cases[] = {
      {"clamped to 20", 600, 1, clampYaw(20), Deg(20)},
      {"half blend then clamped to 10", 600, 0.5f,
       [&](AClass::CParamList& p) {
         clampYaw(10)(p);
         Value(p, "UseProcessBlend")->ValueSetInt(1);
       },
       Deg(10)},
      {"half blend", 600, 0.5f, [](AClass::CParamList& p) { Value(p, "UseProcessBlend")->ValueSetInt(1); }, kGoalYaw / 2},
      // The goal is scaled, the step is not: 13.28 degrees away, a step of 12.68.
      {"scaled yaw, dt 1 s", 30, 1,
       [](AClass::CParamList& p) { p.ParamListFindNamed("RotScale")->ParamGetValue(2, true)->ValueSetFloat(0.5f); },
       (kGoalYaw / 2) / VEC_PI * 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookScene s(ANodeLook::StaticGetClass(), c.set);
    EXPECT_TRUE(s.Frame(c.frame, c.blend));
    EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, 0, c.yaw)));
  }
  // The stored yaw is the whole 26.565: lifting the clamp shows it at once.
  LookScene s(ANodeLook::StaticGetClass(), clampYaw(20));
  EXPECT_TRUE(s.Frame(600));
  s.item->params.ParamListFindNamed("RotClamp")->ParamGetValue(2, false)->ValueSetFloat(180);
  EXPECT_TRUE(s.Frame(600));
  EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, 0, kGoalYaw)));
}

TEST(NodeLook, TurnsThroughTheBack) {
  LookScene s(ANodeLook::StaticGetClass(), {});
  s.Aim(10 * std::sin(3.0f), 0, 10 * std::cos(3.0f));
  EXPECT_TRUE(s.Frame(600));
  EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, 0, 3.0f)));
  // A target behind at -153.4 degrees: 0.605 rad away through ±180, 5.68 back through 0.
  s.Aim(-5, 0, -10);
  EXPECT_TRUE(s.Frame(630));  // dt 1 s
  const float away = std::atan2(-5.0f, -10.0f) + 6.283185f - 3.0f;
  const float step = away / VEC_PI * 3.0f;
  ASSERT_LT(step, away);
  EXPECT_TRUE(AxesNear(s.Head(), ABIL_EulerAxes(0, 0, 3.0f + step), 1e-4f));
}

TEST(NodeLook, KeepsTheNodesOwnDeviation) {
  // The head's local axes are turned 30 degrees about x from its rest pose.
  const VAxes3 bent = ABIL_EulerAxes(0, Deg(30), 0);
  std::vector<SNodeSpec> specs = Face();
  for (bool useDefault : {false, true}) {
    SCOPED_TRACE(useDefault);
    LookScene s(ANodeLook::StaticGetClass(), [&](AClass::CParamList& p) { Value(p, "UseDefault")->ValueSetInt(useDefault); },
                specs);
    s.headPose = At(0, 0, 0, bent);
    EXPECT_TRUE(s.Frame(600));
    // L·R: the pose's pitch stays and the look's yaw turns about the head's own axes.
    EXPECT_TRUE(AxesNear(s.Head(), ABIL_AxesMul(bent, ABIL_EulerAxes(0, 0, kGoalYaw))));
  }
  // Relative: the turn goes on top of the current world orientation.
  LookScene rel(ANodeLook::StaticGetClass(), [](AClass::CParamList& p) { Value(p, "IsRelative")->ValueSetInt(1); }, specs);
  rel.headPose = At(0, 0, 0, bent);
  EXPECT_TRUE(rel.Frame(600));
  EXPECT_TRUE(AxesNear(rel.Head(), ABIL_AxesMul(ABIL_EulerAxes(0, 0, kGoalYaw), bent)));
}

}  // namespace
}  // namespace abiltest
