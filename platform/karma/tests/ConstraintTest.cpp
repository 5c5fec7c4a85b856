/*
 * Tests hinge limits, restitution clamping, cone and skeletal swing limits, that ball-jointed
 * bodies make no contacts, and how a universal joint keeps its axes. Most cases run PendulumSwing:
 * the test's setup builds and configures a constraint, the helper then attaches the body, places
 * the joint at the origin, enables it and records the largest swing angle. Angles are set in
 * radians and checked in degrees.
 */
#include "Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

using karma_test::kPi;
using karma_test::Scene;

namespace {

constexpr float kDeg = kPi / 180;

// A pendulum: a body at (1, 0, 0) joined to the world at the origin, falling under
// gravity -z. Returns the largest angle (degrees) it swings below the x axis.
template <typename Setup>
float PendulumSwing(Setup setup) {
  Scene s;
  MdtBodyID b = s.Body(nullptr, 1, 0, 0);
  // The setup runs before the bodies and position are set, and the constraint is enabled last.
  MdtConstraintID c = setup(s.world);
  MdtConstraintSetBodies(c, b, nullptr);
  MdtConstraintSetPosition(c, 0, 0, 0);
  MdtConstraintEnable(c);
  float most = 0;
  for (int i = 0; i < 90; ++i) {
    s.Step();
    float p[3];
    MdtBodyGetPosition(b, p);
    // The angle below the x axis is atan2(-z, x); a body hanging at (0, 0, -1) reads 90 degrees.
    most = std::max(most, std::atan2(-p[2], p[0]) / kDeg);
  }
  return most;
}

TEST(KarmaHinge, LimitsStopTheSwing) {
  struct Case {
    const char* name;
    bool activate;
    float lower, upper;  // radians
    float stiffness, restitution;
    float minAngle, maxAngle;  // degrees reached
  } cases[] = {
      {"hard stops", true, -30 * kDeg, 30 * kDeg, FLT_MAX, 0, 28, 33},
      {"inactive", false, -30 * kDeg, 30 * kDeg, FLT_MAX, 0, 85, 180},
      {"soft stops give", true, -30 * kDeg, 30 * kDeg, 200, 0, 33, 85},
      {"no stiffness, no stop", true, -30 * kDeg, 30 * kDeg, 0, 0, 85, 180},
      {"stops past pi are held at pi", true, -4, 4, FLT_MAX, 0, 85, 180},
  };
  // Hard 30 degree stops hold the swing to 28 to 33; stiffness 200 lets it overshoot past 33; zero
  // stiffness gives no stop; stops of ±4 radians are held at pi and let it swing past 85.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float swing = PendulumSwing([&](MdtWorldID w) {
      MdtConstraintID h = MdtHingeCreate(w);
      MdtConstraintSetAxis(h, 0, 1, 0);
      MdtLimitID l = MdtHingeGetLimit(h);
      EXPECT_FALSE(MdtLimitIsActive(l));
      MdtSingleLimitSetStop(MdtLimitGetLowerLimit(l), c.lower);
      MdtSingleLimitSetStop(MdtLimitGetUpperLimit(l), c.upper);
      MdtSingleLimitSetStiffness(MdtLimitGetLowerLimit(l), c.stiffness);
      MdtSingleLimitSetStiffness(MdtLimitGetUpperLimit(l), c.stiffness);
      // The limit starts inactive, so !MdtLimitIsActive passes true and activates it.
      if (c.activate) MdtLimitActivateLimits(l, !MdtLimitIsActive(l));
      EXPECT_EQ(MdtLimitIsActive(l), c.activate);
      return h;
    });
    EXPECT_GE(swing, c.minAngle);
    EXPECT_LE(swing, c.maxAngle);
  }
}

TEST(KarmaHinge, RestitutionIsKeptWithinZeroAndOne) {
  Scene s;
  MdtSingleLimitID l = MdtLimitGetLowerLimit(MdtHingeGetLimit(MdtHingeCreate(s.world)));
  // Restitution is clamped into 0 to 1, and NaN becomes 0.
  for (auto [in, out] : {std::pair{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}}) {
    MdtSingleLimitSetRestitution(l, in);
    EXPECT_EQ(MdtSingleLimitGetRestitution(l), out) << in;
  }
  // A ball joint has no hinge limit, so the getter returns null.
  EXPECT_EQ(MdtHingeGetLimit(MdtBSJointCreate(s.world)), nullptr);
}

TEST(KarmaCone, SwingIsLimitedByTheConeAngles) {
  struct Case {
    const char* name;
    MdtConstraintType type;
    float orthogonal[3];
    float a, b;  // cone: half-angle, unused; skeletal: primary, secondary limit
    float minAngle, maxAngle;
  } cases[] = {
      {"cone 30", MdtConstraintTypeConeLimit, {0, 1, 0}, 30 * kDeg, 0, 28, 34},
      {"cone 90 swings far", MdtConstraintTypeConeLimit, {0, 1, 0}, 90 * kDeg, 0, 80, 180},
      {"skeletal primary 20", MdtConstraintTypeSkeletal, {0, 1, 0}, 20 * kDeg, 60 * kDeg, 18, 24},
      {"skeletal secondary 60", MdtConstraintTypeSkeletal, {0, 0, 1}, 20 * kDeg, 60 * kDeg, 57, 64},
  };
  // A 30 degree cone holds the swing to 28 to 34 and a 90 degree cone lets it fall far; for the
  // skeletal joint the orthogonal axis decides the bound, the 20 degree primary limit with y and
  // the 60 degree secondary with z.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float swing = PendulumSwing([&](MdtWorldID w) {
      if (c.type == MdtConstraintTypeConeLimit) {
        MdtConstraintID k = MdtConeLimitCreate(w);
        MdtConstraintSetAxis(k, 1, 0, 0);
        MdtConeLimitSetConeHalfAngle(k, c.a);
        MdtConeLimitSetStiffness(k, FLT_MAX);
        return k;
      }
      MdtConstraintID k = MdtSkeletalCreate(w);
      MdtConstraintSetAxes(k, 1, 0, 0, c.orthogonal[0], c.orthogonal[1], c.orthogonal[2]);
      MdtSkeletalSetConePrimaryLimitAngle(k, c.a);
      MdtSkeletalSetConeSecondaryLimitAngle(k, c.b);
      MdtSkeletalSetTwistLimitAngle(k, 10 * kDeg);
      MdtSkeletalSetConeStiffness(k, FLT_MAX);
      MdtSkeletalSetConeLimitOption(k, 2);
      // The cone limit option reads back as set.
      EXPECT_EQ(MdtSkeletalGetConeLimitOption(k), 2);
      return k;
    });
    EXPECT_GE(swing, c.minAngle);
    EXPECT_LE(swing, c.maxAngle);
  }
}

// Limb solids overlap at their joints: joined bodies make no contacts, so two
// overlapping capsules held by a ball joint stay where they are; unjoined, the
// contacts push them apart.
TEST(KarmaBridge, JoinedBodiesMakeNoContacts) {
  for (bool joined : {true, false}) {
    SCOPED_TRACE(joined ? "joined" : "not joined");
    Scene s(0);
    McdGeometryID capsule = McdSphylCreate(s.fw, 0.3f, 1);
    // These rows put each capsule's third axis along world x, so the two capsules at x 0 and 1.4
    // lie end to end along x.
    const float rows[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};  // third axis along x
    MdtBodyID a = s.Body(capsule, 0, 0, 0), b = s.Body(capsule, 1.4f, 0, 0);
    MdtBodySetOrientation(a, rows);
    MdtBodySetOrientation(b, rows);
    if (joined) {
      MdtConstraintID c = MdtBSJointCreate(s.world);
      MdtConstraintSetBodies(c, a, b);
      // The joint sits halfway between the two centres.
      MdtConstraintSetPosition(c, 0.7f, 0, 0);
      MdtConstraintEnable(c);
    }
    for (int i = 0; i < 30; ++i) s.Step();
    float pa[3], pb[3];
    MdtBodyGetPosition(a, pa);
    MdtBodyGetPosition(b, pb);
    if (joined) {
      // Held by the joint, neither body moves along x within 1e-4 over 30 steps.
      EXPECT_NEAR(pa[0], 0, 1e-4f);
      EXPECT_NEAR(pb[0], 1.4f, 1e-4f);
    } else {
      // Unjoined, contacts push the centres more than 0.05 further apart.
      EXPECT_GT(pb[0] - pa[0], 1.45f);
    }
  }
}

TEST(KarmaConstraint, UniversalKeepsItsAxesPerpendicular) {
  Scene s;
  MdtConstraintID u = MdtUniversalCreate(s.world);
  // The primary (0, 0, 2) is normalized to (0, 0, 1), and the orthogonal (0, 1, 1) loses its
  // primary part, leaving (0, 1, 0).
  MdtConstraintSetAxes(u, 0, 0, 2, 0, 1, 1);
  float p[3], o[3];
  MdtConstraintGetAxes(u, p, o);
  EXPECT_FLOAT_EQ(p[2], 1);
  EXPECT_NEAR(o[1], 1, 1e-6f);
  EXPECT_NEAR(o[2], 0, 1e-6f);
  // A zero axis cannot be normalized and leaves the axes unchanged.
  MdtConstraintSetAxis(u, 0, 0, 0);  // ignored
  MdtConstraintGetAxes(u, p, o);
  EXPECT_FLOAT_EQ(p[2], 1);
}

}  // namespace
