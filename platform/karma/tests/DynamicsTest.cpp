/*
 * Tests body dynamics and limits: how orientation rows map to body axes, pending impulses, the
 * step guard, mass validation, capacity caps on worlds, frameworks, models and spaces, and
 * geometry size checks. Cases use their own Scene where one is needed; the capacity test builds
 * worlds and frameworks by hand so it can choose tiny caps and check refusals and freed slots.
 */
#include "Scene.h"

#include <gtest/gtest.h>

#include <cfloat>

using karma_test::Scene;
using karma_test::Z;

namespace {

struct OrientationCase {
  const char* name;
  float rows[3][3];
  float restZ;  // a 4 x 1 x 1 box on the plane z = 0: its first axis decides the height
};

TEST(KarmaBody, OrientationRowsAreBodyAxes) {
  // A 4 x 1 x 1 box rests on its long side at height 0.5 unless its first axis points along world
  // z, where it stands on end with its centre at 2.
  const OrientationCase cases[] = {
      {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.5f},
      {"first axis world y", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, 0.5f},
      {"first axis world z", {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 2.0f},
      {"third axis world x", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 0.5f},
  };
  const float ground[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (const OrientationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.Plane(ground);
    // Each box starts 0.05 above its resting height.
    MdtBodyID b = s.Body(McdBoxCreate(s.fw, 4, 1, 1), 0, 0, c.restZ + 0.05f);
    MdtBodySetOrientation(b, c.rows);
    float back[3][3];
    MdtBodyGetOrientation(b, back);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], c.rows[i][j], 1e-6f) << i << "," << j;
    for (int i = 0; i < 60; ++i) s.Step();
    // The tolerance is 2% of the resting height.
    EXPECT_NEAR(Z(b), c.restZ, 0.02f * c.restZ);
  }
}

TEST(KarmaBody, ImpulseChangesVelocityByImpulseOverMassAtNextStep) {
  struct Case {
    float mass, j[3];
  } cases[] = {{1, {2, 0, 0}}, {4, {0, 8, -2}}, {0.5f, {1, 1, 1}}};
  for (const Case& c : cases) {
    Scene s(0);
    MdtBodyID b = s.Body(nullptr, 0, 0, 0, c.mass);
    // The two halves add up to j; mass 0.5 with j (1, 1, 1) ends at velocity (2, 2, 2).
    MdtBodyAddImpulse(b, c.j[0] / 2, c.j[1] / 2, c.j[2] / 2);
    MdtBodyAddImpulse(b, c.j[0] / 2, c.j[1] / 2, c.j[2] / 2);  // impulses add up
    float v[3];
    MdtBodyGetLinearVelocity(b, v);
    EXPECT_EQ(v[0], 0) << "applied only at the next step";
    s.Step();
    MdtBodyGetLinearVelocity(b, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.j[i] / c.mass, 1e-5f) << c.mass;
    // A second step leaves the velocity at j over mass, so the impulse was not applied twice.
    s.Step();  // used once
    MdtBodyGetLinearVelocity(b, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.j[i] / c.mass, 1e-5f);
  }
}

TEST(KarmaWorld, StepOfZeroOrLessChangesNothing) {
  for (float dt : {0.0f, -0.1f}) {
    Scene s;
    MdtBodyID b = s.Body(nullptr, 1, 2, 3);
    MdtBodyAddImpulse(b, 5, 0, 0);
    s.Step(dt);
    float p[3], v[3];
    MdtBodyGetPosition(b, p);
    MdtBodyGetLinearVelocity(b, v);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], 0);
    // The ignored step kept the impulse of 5, now applied; -0.981 is one 0.1 step of gravity -9.81
    // along z.
    s.Step(0.1f);  // the impulse is still pending
    MdtBodyGetLinearVelocity(b, v);
    EXPECT_NEAR(v[0], 5, 1e-5f);
    EXPECT_NEAR(v[2], -0.981f, 1e-4f);
  }
}

TEST(KarmaBody, MassIsPositiveAndFinite) {
  Scene s;
  MdtBodyID b = MdtBodyCreate(s.world);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(b), 1);
  EXPECT_FALSE(MdtBodyIsEnabled(b));
  MdtBodySetMass(b, 3);
  // Each bad mass is ignored, so the mass stays 3.
  for (float bad : {0.0f, -2.0f, NAN, INFINITY}) MdtBodySetMass(b, bad);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(b), 3);
}

TEST(KarmaWorld, CapacitiesRefuseCreatesPastTheMaximum) {
  // Two body slots and one constraint slot: the hinge takes the only constraint slot, so the ball
  // and skeletal creates are refused.
  MdtWorldID w = MdtWorldCreate(2, 1, 1, 1);
  MdtBodyID a = MdtBodyCreate(w);
  ASSERT_NE(MdtBodyCreate(w), nullptr);
  EXPECT_EQ(MdtBodyCreate(w), nullptr);
  MdtConstraintID c = MdtHingeCreate(w);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(MdtBSJointCreate(w), nullptr);
  EXPECT_EQ(MdtSkeletalCreate(w), nullptr);
  // Destroying frees both slots for the creates below.
  MdtBodyDestroy(a);
  MdtConstraintDestroy(c);
  EXPECT_NE(MdtBodyCreate(w), nullptr) << "a freed slot is usable again";
  EXPECT_NE(MdtConeLimitCreate(w), nullptr);
  EXPECT_EQ(MdtWorldGetBodyCount(w), 2u);
  EXPECT_EQ(MdtWorldGetConstraintCount(w), 1u);
  MdtWorldDestroy(w);
  EXPECT_EQ(MdtWorldCreate(0, 1, 1, 1), nullptr);

  McdFrameworkID fw = McdInit(4, 2, 0, 1);
  // A framework with room for four types cannot register the five primitives, and no sphere can
  // then be made.
  EXPECT_FALSE(McdPrimitivesRegisterTypes(fw)) << "five types do not fit in four";
  EXPECT_EQ(McdSphereCreate(fw, 1), nullptr);
  McdTerm(fw);

  fw = McdInit(20, 2, 0, 1);
  ASSERT_TRUE(McdPrimitivesRegisterTypes(fw));
  McdGeometryID g = McdSphereCreate(fw, 1);
  // The model cap of 2 refuses a third model.
  McdModelID m1 = McdModelCreate(g), m2 = McdModelCreate(g);
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(McdModelCreate(g), nullptr);
  // Mask 7 sorts on all three axes; the space holds one model and one pair.
  McdSpaceID space = McdSpaceAxisSortCreate(fw, 7, 1, 1);
  EXPECT_TRUE(McdSpaceInsertModel(space, m1));
  EXPECT_FALSE(McdSpaceInsertModel(space, m1)) << "already in a space";
  EXPECT_FALSE(McdSpaceInsertModel(space, m2)) << "space full";
  EXPECT_EQ(McdModelGetSpace(m2), nullptr);
  EXPECT_FALSE(McdGeometryDestroy(g)) << "still used";
  // Destroying m1 also removes it from its space, freeing the slot for m2.
  McdModelDestroy(m1);
  EXPECT_EQ(McdSpaceGetModelCount(space), 0u);
  EXPECT_TRUE(McdSpaceInsertModel(space, m2));
  EXPECT_EQ(McdSpaceAxisSortCreate(fw, 0, 1, 1), nullptr);
  McdTerm(fw);  // frees the space, the model and the geometry left
}

TEST(KarmaGeometry, SizesAreKeptAndBadSizesRefused) {
  Scene s;
  McdGeometryID box = McdBoxCreate(s.fw, 1, 2, 3);
  float d[3];
  McdBoxGetDimensions(box, d);
  EXPECT_EQ(d[1], 2);
  EXPECT_EQ(McdGeometryGetType(McdSphylCreate(s.fw, 0.5f, 2)), McdGeometryTypeSphyl);
  EXPECT_EQ(McdCylinderGetHeight(McdCylinderCreate(s.fw, 0.5f, 2)), 2);
  // Negative, NaN and infinite sizes are refused with null.
  EXPECT_EQ(McdSphereCreate(s.fw, -1), nullptr);
  EXPECT_EQ(McdBoxCreate(s.fw, 1, NAN, 1), nullptr);
  EXPECT_EQ(McdSphylCreate(s.fw, 1, INFINITY), nullptr);
}

}  // namespace
