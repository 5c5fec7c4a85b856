// The Karma environment and the ragdoll set-up: what reaches the physics layer (its
// call log), what the state records, and a ragdoll falling through the real
// simulation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "KarmaTestSupport.h"
#include "Physics/KarmaFrame.h"

namespace {

using namespace TRV;
using namespace karmatest;
using karma::CallLog;

// Every test here starts and ends through KarmaTest, so each call reaching the physics layer lands
// in CallLog, and the shared environment must be fully released by the end.
class KarmaSetup : public KarmaTest {
 protected:
  // Sets the state up on the scene's entity with the default ground and modes.
  static bool Setup(RKarmaEntityState& state, KarmaScene& scene, const VCoords3& ground = VCoords3()) {
    // The ragdoll is looked up under the attribute name "Ragdoll", the name KarmaScene stores it
    // under; a host environment is used only if the entity carries a "KarmaSetup" property.
    return state.KarmaStateSetup(scene.entity, ground, "Ragdoll", false, 2, 0, 0);
  }
};

// Reads the body's 3x3 orientation and returns its rows, not its columns, as the three axes, so
// tests can compare each row with an expected Karma-space vector.
VAxes3 BodyRows(MdtBodyID body) {
  float r[3][3];
  MdtBodyGetOrientation(body, r);
  return VAxes3(VVec3(r[0][0], r[0][1], r[0][2]), VVec3(r[1][0], r[1][1], r[1][2]), VVec3(r[2][0], r[2][1], r[2][2]));
}

// Pelvis is a root 100 up the world's second axis and Chest sits 30 above it, so the chest bone
// lands at (0, 130, 0) in the world.
const std::vector<SNodeSpec> kTwoBones = {
    {"Pelvis", -1, At(0, 100, 0)},
    {"Chest", 0, At(0, 30, 0)},
};

// ---- frames ----

TEST_F(KarmaSetup, DefaultFrameMapsPointsAndDirectionsIntoKarmaSpace) {
  // The default frame is mirrored and maps world to Karma at 1/50 scale: the world's first axis
  // becomes Karma's -second, its second Karma's third and its third Karma's first.
  const VCoords3 k = KarmaFrameDefault();
  EXPECT_TRUE(KarmaFrameIsMirrored(k.axes));
  EXPECT_FALSE(KarmaFrameIsMirrored(VAxes3()));
  // A point is scaled: world height 100 becomes Karma third coordinate 100/50 = 2.
  ExpectVec(KarmaPointFromWorld(k, VVec3(0, 100, 0)), VVec3(0, 0, 2));
  // A direction is turned but not scaled: gravity of -9.81 along the world's second axis stays
  // -9.81, now along Karma's third axis.
  ExpectVec(KarmaDirFromWorld(k, VVec3(0, -9.81f, 0)), VVec3(0, 0, -9.81f));
  // A Karma point maps back to the world point it came from.
  ExpectVec(VVec3(0.5f, -1, 2) << k, VVec3(50, 100, 25));
}

// A quarter turn about the third axis with a uniform scale of 2 and an offset, so the inverse must
// undo rotation, scale and translation together.
TEST_F(KarmaSetup, InverseFrameUndoesAFrameOfEvenScale) {
  const VAxes3 turned(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));
  const VCoords3 f = At(3, -4, 5, turned, VVec3(2, 2, 2));
  const VCoords3 inverse = KarmaFrameInverse(f);
  // Each point goes into the frame and straight back out, and must come back unchanged.
  for (const VVec3& p : {VVec3(0, 0, 0), VVec3(1, 2, 3), VVec3(-7, 0.5f, 4)}) ExpectVec((p << f) << inverse, p);
  // Composed with its inverse a frame gives the identity.
  const VCoords3 both = f << inverse;
  ExpectVec(both.origin, VVec3(0, 0, 0));
  ExpectVec(both.scale, VVec3(1, 1, 1));
  // All three axes must match the identity's, not only the origin and scale.
  for (uint32_t i = 0; i < 3; ++i) ExpectVec(both.axes[i], VAxes3()[i]);
  // Relative to itself a frame is the identity too.
  ExpectVec((f >> f).origin, VVec3(0, 0, 0));
}

// ---- the shared environment ----

TEST_F(KarmaSetup, SharedEnvironmentIsMadeOnceInTheGivenOrder) {
  // The first acquire builds the whole shared environment; the log records each call with its
  // arguments, so the exact order is part of what is tested.
  KarmaEnvAcquire();
  const std::vector<std::string> made = CallLog::Take();
  const std::vector<std::string> want = {
      "MdtWorldCreate(200, 200, 1, 1)",
      "MdtWorldSetGravity(0, -18.81, 0)",
      "McdInit(20, 200, 0, 1)",
      "McdPrimitivesRegisterTypes()",
      "McdPrimitivesRegisterInteractions()",
      "McdSpaceAxisSortCreate(7, 200, 400)",
      "MstBridgeCreate(1)",
      "MstSetWorldHandlers()",
      "MstBridgeGetContactParams(0, 0)",
      "MdtContactParamsSetType(2)",
      "MdtContactParamsSetFrictionModel(1)",
      "MdtContactParamsSetFriction(0.5)",
  };
  // The want list holds 12 calls, and the ground-plane test relies on that count to find where the
  // plane calls start.
  EXPECT_EQ(made, want);
  // This direct lookup is logged too, and it confirms that the type and friction set during
  // creation stuck.
  MdtContactParamsID params = MstBridgeGetContactParams(KarmaEnvGet().Bridge, 0, 0);
  EXPECT_EQ(MdtContactParamsGetType(params), MdtContactTypeFriction2D);
  EXPECT_FLOAT_EQ(MdtContactParamsGetFriction(params), 0.5f);

  KarmaEnvAcquire();  // a second driver: nothing new
  // The only logged name is the lookup made by the test itself above, so the second acquire called
  // nothing and only raised the count.
  EXPECT_EQ(CallLog::TakeNames(), std::vector<std::string>{"MstBridgeGetContactParams"});
  EXPECT_EQ(KarmaEnvGet().RefCount, 2);
  KarmaEnvRelease();
  KarmaEnvRelease();
  // Releasing as many times as acquired drops the count to 0 and tears the world down.
  EXPECT_EQ(KarmaEnvGet().World, nullptr);
  // Clears the teardown calls so the next check sees only what an extra release logs.
  CallLog::Take();
  // An extra release below zero logs nothing and leaves the count at 0 instead of going negative.
  KarmaEnvRelease();  // more often than acquired: nothing happens
  EXPECT_TRUE(CallLog::Take().empty());
  EXPECT_EQ(KarmaEnvGet().RefCount, 0);
}

TEST_F(KarmaSetup, TwoEntitiesShareOneWorldEachWithItsGroundPlane) {
  // Two separate entities with the same bones, each holding its own single solid.
  KarmaScene a(kTwoBones), b(kTwoBones);
  a.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
  b.AddSolid("Pelvis", EOrbRagdollSolidType::Sphere);
  RKarmaEntityState sa, sb;
  ASSERT_TRUE(Setup(sa, a));
  ASSERT_TRUE(Setup(sb, b));
  EXPECT_EQ(KarmaEnvGet().RefCount, 2);
  EXPECT_EQ(sa.KarmaStateGetWorld(), sb.KarmaStateGetWorld());
  ASSERT_NE(sa.KarmaStateGetPlaneModel(), nullptr);
  ASSERT_NE(sb.KarmaStateGetPlaneModel(), nullptr);
  // Each state makes its own ground plane model, although the world and space are shared.
  EXPECT_NE(sa.KarmaStateGetPlaneModel(), sb.KarmaStateGetPlaneModel());
  EXPECT_EQ(McdModelGetSpace(sa.KarmaStateGetPlaneModel()), KarmaEnvGet().Space);
  EXPECT_EQ(McdModelGetSpace(sb.KarmaStateGetPlaneModel()), KarmaEnvGet().Space);
  EXPECT_EQ(McdSpaceGetModelCount(KarmaEnvGet().Space), 4u);  // two planes, two solids
  // Only the two solids get bodies, so the ground planes add models but no bodies.
  EXPECT_EQ(MdtWorldGetBodyCount(KarmaEnvGet().World), 2u);

  // Drops the set-up calls so the release of sa is counted on its own.
  CallLog::Take();
  // Releasing one state removes its body, its solid model and its plane, but leaves the shared
  // world alive because sb still holds it.
  sa.KarmaStateRelease();
  EXPECT_EQ(KarmaEnvGet().RefCount, 1);
  EXPECT_EQ(MdtWorldGetBodyCount(KarmaEnvGet().World), 1u);
  EXPECT_EQ(McdSpaceGetModelCount(KarmaEnvGet().Space), 2u);
  EXPECT_EQ(CountOf(CallLog::TakeNames(), "MdtWorldDestroy"), 0);

  sb.KarmaStateRelease();
  std::vector<std::string> names = CallLog::TakeNames();
  // Guards the iterator arithmetic below, which needs at least five names.
  ASSERT_GE(names.size(), 5u);
  // The last five calls must be the shared teardown in exactly this order; the calls before them
  // are sb's own bodies and models.
  const std::vector<std::string> tail(names.end() - 5, names.end());
  const std::vector<std::string> want = {"MstBridgeDestroy", "MdtWorldDestroy", "McdSpaceDestroy",
                                         "McdFrameworkDestroyAllModelsAndGeometries", "McdTerm"};
  EXPECT_EQ(tail, want);
  EXPECT_EQ(KarmaEnvGet().RefCount, 0);
  EXPECT_EQ(KarmaEnvGet().World, nullptr);
}

TEST_F(KarmaSetup, GroundPlaneStandsInKarmaSpace) {
  KarmaScene scene(kTwoBones);
  // A ground frame whose third axis is the world's up, 100 units down.
  const VCoords3 ground = At(0, -100, 0, VAxes3(VVec3(0, 0, 1), VVec3(1, 0, 0), VVec3(0, 1, 0)));
  RKarmaEntityState state;
  ASSERT_TRUE(Setup(state, scene, ground));
  // The plane matrix is a row-major 4x4 whose first three rows are the ground's axes in Karma
  // space and whose last row is its origin.
  const float (*m)[4] = state.KarmaStateGetPlaneMatrix();
  // Worked through the default frame: the world's third axis becomes (1, 0, 0), the world's first
  // becomes (0, -1, 0), the world's second becomes (0, 0, 1), and the origin at -100 becomes third
  // coordinate -100/50 = -2.
  const float want[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -2, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], want[r][c], 1e-6f) << r << "," << c;
  const std::vector<std::string> names = CallLog::TakeNames();
  // Names 0 to 11 are the twelve environment-creation calls, so the plane's seven calls follow
  // straight after them.
  const std::vector<std::string> planeCalls(names.begin() + 12, names.begin() + 19);
  const std::vector<std::string> want2 = {"McdPlaneCreate",         "McdModelCreate",      "McdModelSetBody",
                                          "McdModelSetTransformPtr", "McdSpaceInsertModel", "McdSpaceUpdateModel",
                                          "McdSpaceFreezeModel"};
  EXPECT_EQ(planeCalls, want2);
  state.KarmaStateRelease();
}

// ---- solids ----

TEST_F(KarmaSetup, SolidsBecomeBodiesAndShapesScaledIntoKarmaUnits) {
  // One row per solid type: the dimensions given, the single geometry call expected, and the axes
  // expected on the node record.
  struct Row {
    EOrbRagdollSolidType type;
    VVec3 dims;
    const char* shape;  // the geometry call; "" for none
    VAxes3 solidAxes;   // SolidCoords' axes for identity axes on the record
  };
  const VAxes3 id;
  const VAxes3 turned(VVec3(0, 1, 0), VVec3(0, 0, 1), VVec3(1, 0, 0));
  // A box doubles each dimension before dividing by 50, so 5, 10 and 25 become 0.2, 0.4 and 1,
  // while a sphere only divides, so a first dimension of 25 becomes 0.5.
  const Row rows[] = {
      {EOrbRagdollSolidType::None, VVec3(10, 20, 30), "", id},
      {EOrbRagdollSolidType::Sphere, VVec3(25, 20, 30), "McdSphereCreate(0.5)", id},
      {EOrbRagdollSolidType::Cylinder, VVec3(10, 20, 30), "McdCylinderCreate(0.2, 0.8)", turned},
      {EOrbRagdollSolidType::Capsule, VVec3(10, 20, 30), "McdSphylCreate(0.2, 0.8)", turned},
      {EOrbRagdollSolidType::Box, VVec3(5, 10, 25), "McdBoxCreate(0.2, 0.4, 1)", id},
      {EOrbRagdollSolidType(7), VVec3(10, 20, 30), "", id},  // unknown type: body only
  };
  for (const Row& row : rows) {
    // The type number labels the failure message of each row.
    SCOPED_TRACE(uint32_t(row.type));
    KarmaScene scene(kTwoBones);
    SOrbRagdollSolid& solid = scene.AddSolid("Pelvis", row.type, 4.0f, row.dims);
    // A None solid has no shape, and the offset set here must not move the body: the check below
    // still expects the bone's position.
    if (row.type == EOrbRagdollSolidType::None) solid.Coords.origin = VVec3(5, 5, 5);  // ignored for None
    RKarmaEntityState state;
    CallLog::Take();
    ASSERT_TRUE(Setup(state, scene));
    std::vector<std::string> calls = CallLog::Take();
    const SKarmaNode* record = state.KarmaStateGetNode(0);
    // Every row, even None and the unknown type 7, still gets a body; only the shape depends on
    // the type.
    ASSERT_TRUE(record->HasBody);
    EXPECT_FLOAT_EQ(MdtBodyGetMass(record->Body), 4.0f);
    // With the default frame and the solid at the bone, the body lies at (0, 0, 100/50) = (0, 0,
    // 2).
    ExpectVec(BodyPosition(record->Body), VVec3(0, 0, 2));  // the bone at (0, 100, 0)
    for (uint32_t i = 0; i < 3; ++i) ExpectVec(record->SolidCoords.axes[i], row.solidAxes[i]);
    EXPECT_EQ(state.KarmaStateGetNodeBody(0), record->Body);
    // Chest has no solid, so its node has no body.
    EXPECT_EQ(state.KarmaStateGetNodeBody(1), nullptr);
    int shapes = 0;
    // rfind with start 0 is a prefix test, so every geometry-creating call is counted whatever its
    // arguments.
    for (const std::string& c : calls)
      if (c.rfind("McdSphereCreate", 0) == 0 || c.rfind("McdCylinderCreate", 0) == 0 ||
          c.rfind("McdSphylCreate", 0) == 0 || c.rfind("McdBoxCreate", 0) == 0) {
        ++shapes;
        EXPECT_EQ(c, row.shape);
      }
    // Exactly one geometry call when the row expects a shape, and none otherwise.
    EXPECT_EQ(shapes, *row.shape ? 1 : 0);
    EXPECT_EQ(record->HasModel, *row.shape != 0);
    if (record->HasModel) {
      // The model's user data points back at the node record's own ModelInfo, which names the
      // entity node and the solid's mass.
      auto* info = static_cast<SKarmaModelInfo*>(McdModelGetUserData(record->Model));
      EXPECT_EQ(info, &record->ModelInfo);
      EXPECT_EQ(info->Node, scene.entity->EntityGetNode(0, false));
      EXPECT_FLOAT_EQ(info->Mass, 4.0f);
      EXPECT_EQ(McdModelGetBody(record->Model), record->Body);
    }
    state.KarmaStateRelease();
  }
}

// The box body's orientation rows show how the Karma frame's handedness changes the third row.
TEST_F(KarmaSetup, OrientationThirdRowIsNegatedOnlyUnderAMirroredFrame) {
  KarmaScene scene(kTwoBones);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
  {
    RKarmaEntityState state;
    ASSERT_TRUE(Setup(state, scene));
    // The default frame is mirrored, so the third row comes out negated.
    EXPECT_TRUE(state.KarmaStateIsMirrored());
    const VAxes3 rows = BodyRows(state.KarmaStateGetNodeBody(0));
    ExpectVec(rows.x, VVec3(0, -1, 0));
    ExpectVec(rows.y, VVec3(0, 0, 1));
    ExpectVec(rows.z, VVec3(-1, 0, 0));  // (1, 0, 0) negated
    state.KarmaStateRelease();
  }
  // A host environment given through a property replaces the default frame with the property's own
  // Coords.
  HostEnvironment host;
  RKarmaSetupProp* prop = host.NewProperty();
  // A quarter turn with determinant +1 is not mirrored, so all three rows come through unchanged.
  prop->Coords = At(0, 0, 0, VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)));  // determinant +1
  scene.entity->EntityAddProperty("KarmaSetup", prop, 0);
  RKarmaEntityState state;
  ASSERT_TRUE(Setup(state, scene));
  EXPECT_FALSE(state.KarmaStateIsMirrored());
  const VAxes3 rows = BodyRows(state.KarmaStateGetNodeBody(0));
  ExpectVec(rows.x, VVec3(0, -1, 0));
  ExpectVec(rows.y, VVec3(1, 0, 0));
  ExpectVec(rows.z, VVec3(0, 0, 1));
  state.KarmaStateRelease();
}

TEST_F(KarmaSetup, SolidFrameGroupsFromTheRightUnderUnevenScales) {
  // The bone turns its first axis onto the world's second; the entity stretches the
  // world's second axis by 2. The solid sits 10 along the bone's first axis.
  KarmaScene scene({{"Pelvis", -1, At(0, 0, 0, VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)))}});
  // The entity stretches only the world's second axis, by 2.
  scene.entity->EntitySetCoords(At(0, 0, 0, VAxes3(), VVec3(1, 2, 1)));
  SOrbRagdollSolid& solid = scene.AddSolid("Pelvis", EOrbRagdollSolidType::Sphere);
  solid.Coords.origin = VVec3(10, 0, 0);
  RKarmaEntityState state;
  ASSERT_TRUE(Setup(state, scene));
  // Solid then (bone then entity): the entity's scale applies along the bone's first
  // axis, 10 x 1; grouped the other way it would be 20 along the world's second.
  ExpectVec(BodyPosition(state.KarmaStateGetNodeBody(0)), VVec3(0, 0, 0.2f));
  // The node record keeps the entity's full scale as WorldScale.
  ExpectVec(state.KarmaStateGetNode(0)->WorldScale, VVec3(1, 2, 1));
  state.KarmaStateRelease();
}

// A disabled solid and a solid on an unknown bone are skipped without failing set-up.
TEST_F(KarmaSetup, RecordsThatCannotBePlacedAreSkipped) {
  KarmaScene scene(kTwoBones);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box).Flags = RAGDOLL_FLAG_DISABLED;
  scene.AddSolid("Tail", EOrbRagdollSolidType::Box);  // no such bone
  scene.AddSolid("Chest", EOrbRagdollSolidType::Sphere);
  RKarmaEntityState state;
  ASSERT_TRUE(Setup(state, scene));
  // The count follows the entity's two nodes, not the three solids.
  EXPECT_EQ(state.KarmaStateGetNodeCount(), 2u);
  // Pelvis's only solid is disabled, so the Pelvis node gets no body.
  EXPECT_EQ(state.KarmaStateGetNodeBody(0), nullptr);
  EXPECT_NE(state.KarmaStateGetNodeBody(1), nullptr);
  // Only the Chest sphere reached the world.
  EXPECT_EQ(MdtWorldGetBodyCount(state.KarmaStateGetWorld()), 1u);
  state.KarmaStateRelease();
}

// ---- joints ----

TEST_F(KarmaSetup, HingeLimitsOnlyForARangeBetweenFiveDegreesAndNearlyATurn) {
  // Each row gives the lower and upper angle in degrees and whether the hinge limit should be
  // active.
  struct Row {
    float lower, upper;
    bool limited;
  };
  // Ranges of 60 degrees (limited), 5 degrees (not limited) and 360 degrees (not limited).
  for (const Row& row : {Row{-30, 30, true}, Row{-2, 3, false}, Row{-180, 180, false}}) {
    // The width of the range labels the failure message of each row.
    SCOPED_TRACE(row.upper - row.lower);
    KarmaScene scene(kTwoBones);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    scene.AddSolid("Chest", EOrbRagdollSolidType::Box);
    SOrbRagdollJoint& joint = scene.AddJoint(EOrbRagdollJointType::Hinge, "Chest", "Pelvis", "Chest");
    joint.Parameters[0] = row.lower;
    joint.Parameters[1] = row.upper;
    // Parameter 2 is read back as the limit's stiffness and parameter 4 as its restitution.
    joint.Parameters[2] = 500;
    joint.Parameters[4] = 0.25f;
    RKarmaEntityState state;
    ASSERT_TRUE(Setup(state, scene));
    ASSERT_EQ(state.KarmaStateGetConstraintCount(), 1u);
    MdtConstraintID hinge = state.KarmaStateGetConstraint(0);
    // Asking past the end yields null rather than failing.
    EXPECT_EQ(state.KarmaStateGetConstraint(1), nullptr);
    MdtLimitID limit = MdtHingeGetLimit(hinge);
    EXPECT_EQ(MdtLimitIsActive(limit), row.limited);
    // The hinge stays enabled whether its limit is active or not.
    EXPECT_TRUE(MdtConstraintIsEnabled(hinge));
    if (row.limited) {
      EXPECT_FLOAT_EQ(MdtSingleLimitGetStop(MdtLimitGetLowerLimit(limit)), VEC_DegToRad(-30));
      EXPECT_FLOAT_EQ(MdtSingleLimitGetStop(MdtLimitGetUpperLimit(limit)), VEC_DegToRad(30));
      EXPECT_FLOAT_EQ(MdtSingleLimitGetStiffness(MdtLimitGetLowerLimit(limit)), 500);
      EXPECT_FLOAT_EQ(MdtSingleLimitGetRestitution(MdtLimitGetLowerLimit(limit)), 0.25f);
    }
    // The joint sits at the chest bone: (0, 130, 0) in the world.
    float p[3];
    MdtConstraintGetPosition(hinge, p);
    // The chest bone at (0, 130, 0) becomes Karma third coordinate 130/50 = 2.6.
    ExpectVec(VVec3(p[0], p[1], p[2]), VVec3(0, 0, 2.6f));
    state.KarmaStateRelease();
  }
}

TEST_F(KarmaSetup, ConeAndTwistAnglesAreCapped) {
  KarmaScene scene(kTwoBones);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
  scene.AddSolid("Chest", EOrbRagdollSolidType::Box);
  // A cone limit of -120 degrees, which comes back capped at a 90 degree half angle.
  scene.AddJoint(EOrbRagdollJointType::ConeLimit, "Chest", "Pelvis", "Chest").Parameters[0] = -120;
  SOrbRagdollJoint& skeletal = scene.AddJoint(EOrbRagdollJointType::Skeletal, "Chest", "Pelvis", "Chest");
  // Read back as: primary cone 45, secondary -100 (capped to 90), cone stiffness 10, twist
  // stiffness 20, twist 400 (capped to 360), then cone damping 3 and twist damping 4.
  const float params[8] = {45, -100, 10, 20, 400, 0, 3, 4};
  for (int i = 0; i < 8; ++i) skeletal.Parameters[i] = params[i];
  RKarmaEntityState state;
  ASSERT_TRUE(Setup(state, scene));
  ASSERT_EQ(state.KarmaStateGetConstraintCount(), 2u);
  // Constraints keep the order in which their joints were added.
  MdtConstraintID cone = state.KarmaStateGetConstraint(0), skel = state.KarmaStateGetConstraint(1);
  EXPECT_FLOAT_EQ(MdtConeLimitGetConeHalfAngle(cone), VEC_DegToRad(90));
  EXPECT_FLOAT_EQ(MdtSkeletalGetConePrimaryLimitAngle(skel), VEC_DegToRad(45));
  EXPECT_FLOAT_EQ(MdtSkeletalGetConeSecondaryLimitAngle(skel), VEC_DegToRad(90));
  EXPECT_FLOAT_EQ(MdtSkeletalGetTwistLimitAngle(skel), VEC_DegToRad(360));
  EXPECT_FLOAT_EQ(MdtSkeletalGetConeStiffness(skel), 10);
  EXPECT_FLOAT_EQ(MdtSkeletalGetTwistStiffness(skel), 20);
  EXPECT_FLOAT_EQ(MdtSkeletalGetConeDamping(skel), 3);
  EXPECT_FLOAT_EQ(MdtSkeletalGetTwistDamping(skel), 4);
  EXPECT_EQ(MdtSkeletalGetConeLimitOption(skel), 2);
  EXPECT_EQ(MdtSkeletalGetTwistLimitOption(skel), 1);
  // The axes come from the joint's frame under the default Karma frame: the world's
  // first axis is Karma's -second, its second Karma's third.
  float primary[3], orthogonal[3];
  // The joint's frame is the identity, so its first and second world axes come out as Karma (0,
  // -1, 0) and (0, 0, 1).
  MdtConstraintGetAxes(skel, primary, orthogonal);
  ExpectVec(VVec3(primary[0], primary[1], primary[2]), VVec3(0, -1, 0));
  ExpectVec(VVec3(orthogonal[0], orthogonal[1], orthogonal[2]), VVec3(0, 0, 1));
  state.KarmaStateRelease();
}

TEST_F(KarmaSetup, JointsWithoutBothBodiesOrWithoutTheirBoneMakeNoConstraint) {
  // Each row spoils one part of a ball-and-socket joint that would otherwise link the two boxes;
  // restNodes limits how many rest nodes the model gets.
  struct Row {
    const char* what;
    const char* bone;
    const char* first;
    const char* second;
    uint32_t type;
    size_t restNodes;  // model nodes
  };
  const Row rows[] = {
      {"second bone has no solid", "Chest", "Pelvis", "Arm", uint32_t(EOrbRagdollJointType::BallSocket), 3},
      {"link bone missing", "Chest", "Pelvis", "Tail", uint32_t(EOrbRagdollJointType::BallSocket), 3},
      {"own bone missing", "Tail", "Pelvis", "Chest", uint32_t(EOrbRagdollJointType::BallSocket), 3},
      {"no rest node for the bone", "Arm", "Pelvis", "Chest", uint32_t(EOrbRagdollJointType::BallSocket), 2},
      {"unassigned", "Chest", "Pelvis", "Chest", uint32_t(EOrbRagdollJointType::Unassigned), 3},
      {"unknown kind", "Chest", "Pelvis", "Chest", 9, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Arm is a third bone with no solid; giving the model only 2 rest nodes drops Arm's rest node.
    KarmaScene scene({{"Pelvis", -1, At(0, 100, 0)}, {"Chest", 0, At(0, 30, 0)}, {"Arm", 1, At(20, 0, 0)}},
                     row.restNodes);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    scene.AddSolid("Chest", EOrbRagdollSolidType::Box);
    scene.AddJoint(EOrbRagdollJointType(row.type), row.bone, row.first, row.second);
    RKarmaEntityState state;
    ASSERT_TRUE(Setup(state, scene));
    // The state records no constraint, and none reaches the world either.
    EXPECT_EQ(state.KarmaStateGetConstraintCount(), 0u);
    EXPECT_EQ(MdtWorldGetConstraintCount(state.KarmaStateGetWorld()), 0u);
    state.KarmaStateRelease();
  }
}

// ---- a host's environment ----

std::vector<int32_t> gEvents;
// Holds the state pointer of the most recent event passed to RecordEvent.
IEntKarmaState* gEventState = nullptr;
// Serves as the property's event callback: it appends each event and keeps the state it was sent
// with.
void RecordEvent(int32_t event, IEntKarmaState* state) {
  gEvents.push_back(event);
  gEventState = state;
}

TEST_F(KarmaSetup, HostEnvironmentIsUsedWithItsCallbackTagAndTables) {
  HostEnvironment host;
  KarmaScene scene(kTwoBones);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box, 3.0f);
  scene.AddSolid("Chest", EOrbRagdollSolidType::Sphere, 2.0f);
  scene.AddJoint(EOrbRagdollJointType::BallSocket, "Chest", "Pelvis", "Chest");
  // Keeps the global memory and pool tables so the test can check what the set-up changes and
  // restore the memory table at the end.
  const KarmaMemoryApi memoryBefore = KarmaMemoryTable;
  const KarmaPoolApi poolBefore = KarmaPoolTable;
  KarmaMemoryApi hostMemory = memoryBefore;
  // A captureless lambda converts to the plain function pointer the table stores.
  hostMemory.Create = [](size_t size) -> void* { return ::operator new(size); };
  RKarmaSetupProp* prop = host.NewProperty();
  prop->ModelTag = 77;
  prop->UserData = 1234;
  prop->EventCallback = RecordEvent;
  prop->MemoryApi = &hostMemory;  // PoolApi stays null: the pool table is left alone
  scene.entity->EntityAddProperty("KarmaSetup", prop, 0);

  gEvents.clear();
  RKarmaEntityState state;
  // Passes true where the fixture's Setup passes false; the root-motion check below reads true.
  ASSERT_TRUE(state.KarmaStateSetup(scene.entity, VCoords3(), "Ragdoll", true, 2, 0, 0));
  // Set-up is framed by exactly one begin and one end event.
  EXPECT_EQ(gEvents, (std::vector<int32_t>{KarmaEventSetupBegin, KarmaEventSetupEnd}));
  EXPECT_EQ(gEventState, static_cast<IEntKarmaState*>(&state));
  // The host's memory table is installed globally.
  EXPECT_EQ(KarmaMemoryTable.Create, hostMemory.Create);
  EXPECT_EQ(KarmaPoolTable.Get, poolBefore.Get);
  // With a host environment the shared one is never acquired, so the state owns nothing shared.
  EXPECT_EQ(KarmaEnvGet().RefCount, 0);
  EXPECT_FALSE(state.KarmaStateOwnsShared());
  // No ground plane is made in a host's environment.
  EXPECT_EQ(CountOf(CallLog::TakeNames(), "McdPlaneCreate"), 0);
  EXPECT_EQ(state.KarmaStateGetWorld(), host.world);
  EXPECT_EQ(MdtWorldGetBodyCount(host.world), 2u);
  EXPECT_EQ(MdtWorldGetConstraintCount(host.world), 1u);
  // Two solid models only, with no plane model.
  EXPECT_EQ(McdSpaceGetModelCount(host.space), 2u);
  IEntKarmaState* face = &state;
  EXPECT_EQ(face->KarmaStateGetEntity(), scene.entity);
  EXPECT_EQ(face->KarmaStateGetUserData(), 1234u);
  EXPECT_TRUE(face->KarmaStateHasRootMotion());
  // Set-up also sets the entity's save-nodes flag.
  EXPECT_NE(scene.entity->EntityGetFlags() & REntEntity::ENTITY_SAVE_NODES, 0u);
  for (uint32_t i = 0; i < 2; ++i) {
    // Each model's block carries the host's tag, the entity node it belongs to and that node's
    // solid mass.
    auto* info = static_cast<SKarmaModelInfo*>(McdModelGetUserData(state.KarmaStateGetNode(i)->Model));
    EXPECT_EQ(info->Tag, 77u);
    EXPECT_EQ(info->Node, scene.entity->EntityGetNode(i, false));
    EXPECT_FLOAT_EQ(info->Mass, i == 0 ? 3.0f : 2.0f);
  }
  // The host's frame is the identity: the pelvis sits at (0, 100, 0) in Karma space.
  ExpectVec(BodyPosition(face->KarmaStateGetNodeBody(0)), VVec3(0, 100, 0));

  gEvents.clear();
  EXPECT_TRUE(state.KarmaStateRelease());
  // Release is framed by its own begin and end events and empties the host's world and space.
  EXPECT_EQ(gEvents, (std::vector<int32_t>{KarmaEventReleaseBegin, KarmaEventReleaseEnd}));
  EXPECT_EQ(MdtWorldGetBodyCount(host.world), 0u);
  EXPECT_EQ(MdtWorldGetConstraintCount(host.world), 0u);
  EXPECT_EQ(McdSpaceGetModelCount(host.space), 0u);
  // Puts the memory table back so later tests run with the default one.
  KarmaMemoryTable = memoryBefore;
}

TEST_F(KarmaSetup, SetupPropertyWithoutHandlesBuildsNothing) {
  HostEnvironment host;
  // Kept outside the rows so that its address stays valid; a non-null pointer to a null handle is
  // a different case from a null pointer.
  McdSpaceID noSpace = nullptr;
  struct Row {
    const char* what;
    void (*spoil)(RKarmaSetupProp*, McdSpaceID*);
  };
  const Row rows[] = {
      {"a default property", [](RKarmaSetupProp* p, McdSpaceID*) { *p = RKarmaSetupProp(); }},
      {"no world pointer", [](RKarmaSetupProp* p, McdSpaceID*) { p->World = nullptr; }},
      {"a null space handle", [](RKarmaSetupProp* p, McdSpaceID* none) { p->Space = none; }},
  };
  // Each row removes a handle from an otherwise good property, and set-up must then stop before
  // any physics call or event.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KarmaScene scene(kTwoBones);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    RKarmaSetupProp* prop = host.NewProperty();
    prop->EventCallback = RecordEvent;
    row.spoil(prop, &noSpace);
    scene.entity->EntityAddProperty("KarmaSetup", prop, 0);
    gEvents.clear();
    LogCapture log;
    CallLog::Take();
    RKarmaEntityState state;
    EXPECT_FALSE(Setup(state, scene));
    EXPECT_TRUE(CallLog::Take().empty());
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(KarmaEnvGet().RefCount, 0);
    // The failure is logged with the property's name.
    EXPECT_NE(log.Text().find("KarmaSetup"), std::string::npos);
    // Releasing a state whose set-up failed must cope with having nothing built.
    state.KarmaStateRelease();  // nothing to release
  }
}

// A null entity, a null attribute name and a name the holder lacks all fail before any physics
// call.
TEST_F(KarmaSetup, SetupWithoutARagdollBuildsNothing) {
  KarmaScene scene(kTwoBones);
  RKarmaEntityState a, b, c;
  EXPECT_FALSE(a.KarmaStateSetup(nullptr, VCoords3(), "Ragdoll", false, 2, 0, 0));
  EXPECT_FALSE(b.KarmaStateSetup(scene.entity, VCoords3(), nullptr, false, 2, 0, 0));
  EXPECT_FALSE(c.KarmaStateSetup(scene.entity, VCoords3(), "Missing", true, 2, 0, 0));
  EXPECT_TRUE(CallLog::Take().empty());
  // The entity's flags stay 0, so the save-nodes flag is set only on a successful set-up.
  EXPECT_EQ(scene.entity->EntityGetFlags(), 0u);
}

TEST_F(KarmaSetup, FailingCreatesTakeDownWhatWasBuilt) {
  // Each row gives the host world and space capacities for bodies, constraints and models, and the
  // text that must appear in the log.
  struct Row {
    const char* what;
    uint32_t bodies, constraints, models;
    const char* logged;
  };
  // Each row gives one kind a capacity of 1, so the second of the two solids or of the two joints
  // fails to be created.
  const Row rows[] = {
      {"bodies", 1, 10, 10, "a body"},
      {"models", 10, 10, 1, "a collision model"},
      {"constraints", 10, 1, 10, "a constraint"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HostEnvironment host(row.bodies, row.constraints, row.models);
    KarmaScene scene(kTwoBones);
    scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
    scene.AddSolid("Chest", EOrbRagdollSolidType::Capsule);
    scene.AddJoint(EOrbRagdollJointType::Hinge, "Chest", "Pelvis", "Chest");
    scene.AddJoint(EOrbRagdollJointType::Skeletal, "Chest", "Pelvis", "Chest");
    scene.entity->EntityAddProperty("KarmaSetup", host.NewProperty(), 0);
    LogCapture log;
    CallLog::Take();
    RKarmaEntityState state;
    EXPECT_FALSE(Setup(state, scene));
    // The log names the kind that failed; the whole log is printed on failure to help diagnose.
    EXPECT_NE(log.Text().find(row.logged), std::string::npos) << log.Text();
    // Whatever was built before the failure is taken down again.
    EXPECT_EQ(MdtWorldGetBodyCount(host.world), 0u);
    EXPECT_EQ(MdtWorldGetConstraintCount(host.world), 0u);
    EXPECT_EQ(McdSpaceGetModelCount(host.space), 0u);
    const std::vector<std::string> names = CallLog::TakeNames();
    // Every geometry created is destroyed, however far set-up got.
    EXPECT_EQ(CountOf(names, "McdGeometryDestroy"),
              CountOf(names, "McdBoxCreate") + CountOf(names, "McdSphylCreate"));
    EXPECT_EQ(state.KarmaStateGetConstraintCount(), 0u);
    // The state is left empty, as though set-up had never run.
    EXPECT_EQ(state.KarmaStateGetNodeBody(0), nullptr);
  }
}

// Pelvis carries two solids, so one node owns two bodies and two models.
TEST_F(KarmaSetup, ReleaseDestroysEveryBodyAndModelOfABoneWithTwoSolids) {
  HostEnvironment host;
  KarmaScene scene(kTwoBones);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box, 2.0f);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Sphere, 5.0f);
  scene.AddSolid("Chest", EOrbRagdollSolidType::Box);
  scene.entity->EntityAddProperty("KarmaSetup", host.NewProperty(), 0);
  RKarmaEntityState state;
  ASSERT_TRUE(Setup(state, scene));
  // Three solids give three bodies and three models.
  EXPECT_EQ(MdtWorldGetBodyCount(host.world), 3u);
  EXPECT_EQ(McdSpaceGetModelCount(host.space), 3u);
  // Each model's block names the mass of its own solid.
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(state.KarmaStateGetNode(i)->ModelInfo.Tag, 0u);
  // The Pelvis record's ModelInfo holds the later solid's mass, 5, not the first solid's 2.
  EXPECT_FLOAT_EQ(state.KarmaStateGetNode(0)->ModelInfo.Mass, 5.0f);

  CallLog::Take();
  state.KarmaStateRelease();
  const std::vector<std::string> names = CallLog::TakeNames();
  // Release destroys all three bodies, models and geometries, including the Pelvis node's first
  // solid.
  EXPECT_EQ(CountOf(names, "MdtBodyDestroy"), 3);
  EXPECT_EQ(CountOf(names, "McdModelDestroy"), 3);
  EXPECT_EQ(CountOf(names, "McdGeometryDestroy"), 3);
  EXPECT_EQ(MdtWorldGetBodyCount(host.world), 0u);
  EXPECT_EQ(McdSpaceGetModelCount(host.space), 0u);
}

// A box on the pelvis, a None solid on the chest and a joint between them.
TEST_F(KarmaSetup, ReleaseRunsInTheGivenOrder) {
  HostEnvironment host;
  KarmaScene scene(kTwoBones);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box);
  scene.AddSolid("Chest", EOrbRagdollSolidType::None);
  scene.AddJoint(EOrbRagdollJointType::BallSocket, "Chest", "Pelvis", "Chest");
  scene.entity->EntityAddProperty("KarmaSetup", host.NewProperty(), 0);
  RKarmaEntityState state;
  ASSERT_TRUE(Setup(state, scene));
  CallLog::Take();
  state.KarmaStateRelease();
  // Constraints go first, then each node's body (the pelvis model is detached from its body,
  // updated and frozen), then the models leave the space and are destroyed.
  const std::vector<std::string> want = {
      "MdtConstraintDisable", "MdtConstraintDestroy",
      // the pelvis: body and model
      "MdtBodyDisable", "McdModelSetBody", "MdtBodyDestroy", "McdSpaceUpdateModel", "McdSpaceFreezeModel",
      // the chest: body only
      "MdtBodyDisable", "MdtBodyDestroy",
      // the pelvis's model
      "McdModelGetSpace", "McdSpaceRemoveModel", "MstBridgeUpdateTransitions", "McdModelDestroy",
      "McdGeometryDestroy"};
  EXPECT_EQ(CallLog::TakeNames(), want);
}

// ---- through the simulation ----

TEST_F(KarmaSetup, RagdollFallsOntoTheGroundPlaneAndRests) {
  // A box pelvis and a capsule chest joined by a ball and socket, dropped onto a plane 100 below
  // the world origin.
  KarmaScene scene(kTwoBones);
  scene.AddSolid("Pelvis", EOrbRagdollSolidType::Box, 5.0f);
  scene.AddSolid("Chest", EOrbRagdollSolidType::Capsule, 3.0f, VVec3(5, 10, 0));
  scene.AddJoint(EOrbRagdollJointType::BallSocket, "Chest", "Pelvis", "Chest");
  const VCoords3 ground = At(0, -100, 0, VAxes3(VVec3(0, 0, 1), VVec3(1, 0, 0), VVec3(0, 1, 0)));
  RKarmaEntityState state;
  ASSERT_TRUE(Setup(state, scene, ground));
  // Karma's third axis is the world's up under the default frame, so this gravity pulls the
  // ragdoll down in world terms.
  MdtWorldSetGravity(state.KarmaStateGetWorld(), 0, 0, -9.81f);
  // 600 steps of 1/60 give ten seconds of simulation for the ragdoll to settle.
  for (int i = 0; i < 600; ++i) KarmaEnvStep(1.0f / 60);
  // The state's frame maps Karma positions back into the world.
  const VCoords3 k = state.KarmaStateGetFrame();
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    MdtBodyID body = state.KarmaStateGetNodeBody(i);
    // Converts back to the world so the checks can use the plane's height of -100.
    const VVec3 world = BodyPosition(body) << k;
    EXPECT_GT(world.y, -100.0f);  // above the plane
    // Came down from 100 and 130: the pelvis box (half edge 10) lies on the plane,
    // the chest is held up by the joint 30 above the pelvis.
    EXPECT_LT(world.y, i == 0 ? -85.0f : -55.0f);
    float v[3];
    MdtBodyGetLinearVelocity(body, v);
    // A speed under 0.05 means the body has come to rest.
    EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.05f);
  }
  state.KarmaStateRelease();
}

}  // namespace
