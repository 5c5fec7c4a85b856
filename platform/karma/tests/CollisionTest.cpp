/*
 * Tests collision through the Scene helper: planes whose place and normal come from a 4x4 matrix,
 * when a plane's matrix is read again, pair filtering for frozen models, the pair cap, a destroyed
 * model leaving the pair list, and the call log's text. Each case builds its own Scene, drops a
 * sphere of radius 0.5 where needed, and checks its height through Z after a fixed number of
 * steps.
 */
#include "Scene.h"

#include <gtest/gtest.h>

#include <string>

using karma_test::Scene;
using karma_test::Z;

namespace {

TEST(KarmaCollision, SphereRestsOnAPlaneReadFromItsMatrix) {
  struct Case {
    const char* name;
    float matrix[4][4];
    float restZ;  // for a sphere of radius 0.5
  } cases[] = {
      {"identity", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0.5f},
      {"raised", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}}, 2.5f},
      {"scaled normal", {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {5, 5, -1, 1}}, -0.5f},
      {"normal from the third row", {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 1}}, -20},
  };
  // The fourth matrix row is the plane's place and the third its normal: "raised" rests at 2 + 0.5
  // = 2.5, "scaled normal" at -1 + 0.5 = -0.5 despite the scale.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.Plane(c.matrix);
    MdtBodyID b = s.Body(McdSphereCreate(s.fw, 0.5f), 0, 0, 3);
    for (int i = 0; i < 180; ++i) s.Step();
    // A restZ below -10 marks a case with no resting height; there the sphere must fall past -20
    // within 180 steps.
    if (c.restZ > -10)
      EXPECT_NEAR(Z(b), c.restZ, 0.01f * 0.5f);
    else
      EXPECT_LT(Z(b), c.restZ) << "a plane with normal y does not hold a falling sphere";
  }
}

TEST(KarmaCollision, PlaneMovesAtUpdateModelOnly) {
  Scene s;
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  McdModelID plane = s.Plane(m);
  MdtBodyID b = s.Body(McdSphereCreate(s.fw, 0.5f), 0, 0, 3);
  // Changing the matrix has no effect until McdSpaceUpdateModel reads it, so the sphere rests at
  // 0.5 first and at 1 + 0.5 = 1.5 after the update.
  m[3][2] = 1;  // not read yet
  for (int i = 0; i < 120; ++i) s.Step();
  EXPECT_NEAR(Z(b), 0.5f, 0.005f);
  MdtBodySetPosition(b, 0, 0, 3);
  McdSpaceUpdateModel(plane);
  for (int i = 0; i < 120; ++i) s.Step();
  EXPECT_NEAR(Z(b), 1.5f, 0.005f);
}

TEST(KarmaCollision, FrozenModelsMakeNoPairsWithEachOther) {
  Scene s(0);
  McdGeometryID g = McdSphereCreate(s.fw, 1);
  // Spheres of radius 1 at x 0 and 0.5 overlap, so the space finds one pair.
  MdtBodyID a = s.Body(g, 0, 0, 0), b = s.Body(g, 0.5f, 0, 0);
  McdSpaceUpdate(s.space);
  EXPECT_EQ(McdSpaceGetPairCount(s.space), 1u);
  MdtBodyDisable(a);  // world handlers: its model is frozen
  McdSpaceUpdate(s.space);
  EXPECT_EQ(McdSpaceGetPairCount(s.space), 1u) << "one frozen model still pairs";
  MdtBodyDisable(b);
  McdSpaceUpdate(s.space);
  // With both bodies disabled, both models are frozen and CollectPair drops their pair.
  EXPECT_EQ(McdSpaceGetPairCount(s.space), 0u);
  MdtBodyEnable(a);
  McdSpaceUpdate(s.space);
  EXPECT_EQ(McdSpaceGetPairCount(s.space), 1u);
}

TEST(KarmaCollision, PairsPastThePairMaximumAreDropped) {
  Scene s(0);
  // Axis mask 1 sorts on x only; the space holds up to 10 models but only 2 pairs.
  McdSpaceID small = McdSpaceAxisSortCreate(s.fw, 1, 10, 2);
  McdGeometryID g = McdSphereCreate(s.fw, 1);
  // Spheres of radius 1 at x 0, 0.2 and 0.4 all overlap each other, giving three candidate pairs,
  // of which the cap keeps 2.
  for (float x : {0.0f, 0.2f, 0.4f}) {  // three pairs overlap
    McdModelID m = McdModelCreate(g);
    McdModelSetBody(m, s.Body(nullptr, x, 0, 0));
    McdSpaceInsertModel(small, m);
  }
  McdSpaceUpdate(small);
  EXPECT_EQ(McdSpaceGetPairCount(small), 2u);
}

// A model destroyed between the space's update and the contacts is not used.
TEST(KarmaCollision, DestroyedModelLeavesThePairList) {
  Scene s(0);
  McdGeometryID g = McdSphereCreate(s.fw, 1);
  s.Body(g, 0, 0, 0);
  McdModelID m = McdModelCreate(g);
  McdModelSetBody(m, s.Body(nullptr, 0.5f, 0, 0));
  McdSpaceInsertModel(s.space, m);
  McdSpaceUpdate(s.space);
  ASSERT_EQ(McdSpaceGetPairCount(s.space), 1u);
  // Destroying the model takes it out of the pair list at once, and the bridge update and step
  // that follow must run without it.
  McdModelDestroy(m);
  EXPECT_EQ(McdSpaceGetPairCount(s.space), 0u);
  MstBridgeUpdateContacts(s.bridge, s.space, s.world);
  MdtWorldStep(s.world, 0.1f);
}

TEST(KarmaCallLog, RecordsNamesAndNumbersInOrder) {
  karma::CallLog::Start();
  {
    Scene s;
    MdtWorldSetGravity(s.world, 0, -18.81f, 0);
    karma::CallLog::Stop();
  }
  std::vector<std::string> log = karma::CallLog::Take();
  ASSERT_GE(log.size(), 4u);
  // Each entry is the function name with its recorded numbers in order, and -18.81 is printed as
  // given.
  EXPECT_EQ(log[0], "MdtWorldCreate(50, 50, 1, 1)");
  EXPECT_EQ(log[1], "McdInit(20, 50, 0, 1)");
  EXPECT_EQ(log.back(), "MdtWorldSetGravity(0, -18.81, 0)");
  // Take empties the log, and calls after Stop are not recorded.
  EXPECT_TRUE(karma::CallLog::Take().empty());
  MdtWorldDestroy(MdtWorldCreate(1, 1, 1, 1));  // not recording
  EXPECT_TRUE(karma::CallLog::Take().empty());
}

}  // namespace
