/*
 * Builds and tears down one entity's ragdoll in Karma. KarmaStateSetup finds the ragdoll attribute
 * and picks the physics handles. They come either from the entity's "KarmaSetup" property, or from
 * the shared environment, which also gets a ground plane. It then builds bodies, collision models
 * and constraints in that order, each step reading the per-node records in mNodes that the step
 * before filled. Any failed creation goes through FailSetup, which destroys everything made so
 * far. KarmaStateRelease runs the same DestroyAll between its two notifications. Bodies and models
 * replaced when two solids share a bone go to displaced lists, so DestroyAll frees them too.
 */
#include "Physics/KarmaState.h"

#include <cmath>

#include "Core/Log.h"
#include "Ent/OrbEntity.h"
#include "Orb/AttrTable.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Physics/KarmaEnvironment.h"
#include "Physics/KarmaFrame.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(RKarmaSetupProp, REntPropertyObject, RClass)
TRV_IMPLEMENT_CLASS(RKarmaEntityState, REntPropertyObject, RClass)

RKarmaSetupProp::RKarmaSetupProp(const RKarmaSetupProp& other) : REntPropertyObject() { *this = other; }

// Only the handle pointers are copied, not the handles they point at. Both properties then refer
// to the same host storage, which KarmaStateSetup dereferences.
RKarmaSetupProp& RKarmaSetupProp::operator=(const RKarmaSetupProp& other) {
  Coords = other.Coords;
  ModelTag = other.ModelTag;
  Framework = other.Framework;
  Space = other.Space;
  Bridge = other.Bridge;
  World = other.World;
  MemoryApi = other.MemoryApi;
  PoolApi = other.PoolApi;
  EventCallback = other.EventCallback;
  UserData = other.UserData;
  return *this;
}

namespace {

bool IsDisabled(uint32_t flags) { return (flags & RAGDOLL_FLAG_DISABLED) != 0; }

// Degrees to radians, the limit first taken as a magnitude no larger than `most`
// (a NaN from a damaged file gives `most`).
float CappedRadians(float degrees, float most) { return VEC_DegToRad(std::fmin(std::fabs(degrees), most)); }

}  // namespace

RKarmaEntityState::RKarmaEntityState() = default;

RKarmaEntityState::~RKarmaEntityState() {
  // Only the copied model infos are heap blocks here. DestroyAll deletes them and clears the list,
  // so after a release this loop finds nothing to delete.
  for (uint32_t i = 0; i < mDisplacedModels.GetCount(); ++i) delete mDisplacedModels[i].Info;
}

MdtConstraintID RKarmaEntityState::KarmaStateGetConstraint(uint32_t index) {
  // An index past the array gives null instead of reading outside it.
  return index < mConstraints.GetCount() ? mConstraints[index] : nullptr;
}

MdtBodyID RKarmaEntityState::KarmaStateGetNodeBody(uint32_t index) {
  // Gives null for a node that has no body. BuildConstraints relies on this to skip joints whose
  // linked bone was never simulated.
  return index < mNodes.GetCount() && mNodes[index].HasBody ? mNodes[index].Body : nullptr;
}

void RKarmaEntityState::Notify(int32_t event) {
  // Without a callback, the notification is dropped. Only the "KarmaSetup" path installs one.
  if (mEventCallback) mEventCallback(event, this);
}

bool RKarmaEntityState::KarmaStateSetup(REntEntity* entity, const VCoords3& ground, const char* attributeName,
                                        bool hasRootMotion, int32_t rotationMode, int32_t translationMode,
                                        int32_t scaleMode) {
  mEntity = entity;
  if (!entity || !attributeName) return false;

  IOrbAttrTable* attributes = entity->EntityGetAttributes();
  mRagdoll = attributes ? ObjCast<ROrbRagdoll>(attributes->AttrTableGetObjectNamed(attributeName, 0, nullptr))
                        : nullptr;
  if (!mRagdoll) return false;
  ROrbRagdollData* data = mRagdoll->RagdollGetData(false);
  if (!data) return false;

  if (hasRootMotion) entity->EntitySetFlags(entity->EntityGetFlags() | REntEntity::ENTITY_SAVE_NODES);
  mHasRootMotion = hasRootMotion;
  mRotationMode = rotationMode;
  mTranslationMode = translationMode;
  mScaleMode = scaleMode;
  // The shared environment uses the studio frame. A "KarmaSetup" property replaces it with the
  // host's Coords below.
  mKarmaFrame = KarmaFrameDefault();

  uint32_t tag = 0;
  IEntProperty* property = entity->EntityFindProperty("KarmaSetup");
  if (RKarmaSetupProp* setup = property ? ObjCast<RKarmaSetupProp>(property->PropertyGetObject()) : nullptr) {
    // A property left at its defaults, or one missing any handle, cannot be built
    // into: refuse before anything is made or overwritten.
    if (!setup->Framework || !*setup->Framework || !setup->Space || !*setup->Space || !setup->Bridge ||
        !*setup->Bridge || !setup->World || !*setup->World) {
      LOG_Warnf("KarmaSetup of the entity lacks a physics handle; the ragdoll is not set up");
      return false;
    }
    mFramework = *setup->Framework;
    mSpace = *setup->Space;
    mBridge = *setup->Bridge;
    mWorld = *setup->World;
    mEventCallback = setup->EventCallback;
    mUserData = setup->UserData;
    // Each table is overwritten only when the host supplies it; otherwise the existing one stays.
    if (setup->MemoryApi) KarmaMemoryTable = *setup->MemoryApi;
    if (setup->PoolApi) KarmaPoolTable = *setup->PoolApi;
    // SetupBegin can reach the host here because the callback was taken from the property just
    // above.
    Notify(KarmaEventSetupBegin);
    mKarmaFrame = setup->Coords;
    tag = setup->ModelTag;
    // With mOwnsShared false, DestroyAll neither removes a ground plane nor releases the shared
    // environment. The host's world and space stay as they are.
    mOwnsShared = false;
  } else {
    // The reference is taken, and mOwnsShared set, before the plane is built. That way a failure
    // inside BuildGroundPlane reaches DestroyAll with mOwnsShared true, and the reference is given
    // back.
    KarmaEnvAcquire();
    const SKarmaEnvironment& env = KarmaEnvGet();
    mFramework = env.Framework;
    mSpace = env.Space;
    mBridge = env.Bridge;
    mWorld = env.World;
    mOwnsShared = true;
    if (!BuildGroundPlane(ground)) return false;
  }
  // A mirrored Karma frame, such as the default one, makes BuildBodies negate each body's third
  // axis row so Karma receives a right-handed orientation.
  mMirrored = KarmaFrameIsMirrored(mKarmaFrame.axes);

  // One record per entity node, indexed by node index. Solids and joints reach their record
  // through the node of their bone.
  mNodes.AddDefault(entity->EntityGetNodeCount());
  // The order matters: models attach to the bodies stored in the records, and constraints look
  // bodies up by node.
  if (!BuildBodies(data->RagdollGetSolids())) return false;
  if (!BuildModels(data->RagdollGetSolids(), tag)) return false;
  if (!BuildConstraints(data->RagdollGetJoints())) return false;
  Notify(KarmaEventSetupEnd);
  return true;
}

bool RKarmaEntityState::BuildGroundPlane(const VCoords3& ground) {
  mPlaneGeometry = McdPlaneCreate(mFramework);
  // Failing here also releases the shared reference taken just before, through DestroyAll.
  if (!mPlaneGeometry) return FailSetup("the ground plane's geometry");
  mPlaneModel = McdModelCreate(mPlaneGeometry);
  if (!mPlaneModel) return FailSetup("the ground plane's model");
  McdModelSetBody(mPlaneModel, nullptr);

  VCoords3 plane;
  // The ground frame is carried into Karma coordinates: axes as directions (no scale) and origin
  // as a point. The ground's own scale is kept as given.
  for (uint32_t i = 0; i < 3; ++i) plane.axes[i] = KarmaDirFromWorld(mKarmaFrame, ground.axes[i]);
  plane.origin = KarmaPointFromWorld(mKarmaFrame, ground.origin);
  plane.scale = ground.scale;
  // mPlaneMatrix is laid out in rows: rows 0 to 2 hold the scaled axes with a 0 in the last
  // column, and row 3 holds the origin with a 1.
  for (uint32_t i = 0; i < 3; ++i) {
    VVec3 row = plane.axes[i] * plane.scale[i];
    mPlaneMatrix[i][0] = row.x;
    mPlaneMatrix[i][1] = row.y;
    mPlaneMatrix[i][2] = row.z;
    mPlaneMatrix[i][3] = 0.0f;
  }
  mPlaneMatrix[3][0] = plane.origin.x;
  mPlaneMatrix[3][1] = plane.origin.y;
  mPlaneMatrix[3][2] = plane.origin.z;
  mPlaneMatrix[3][3] = 1.0f;

  // The model is given the address of the member matrix, so that matrix has to stay in place for
  // as long as the plane model exists.
  McdModelSetTransformPtr(mPlaneModel, mPlaneMatrix);
  McdSpaceInsertModel(mSpace, mPlaneModel);
  McdSpaceUpdateModel(mPlaneModel);
  // Updated once so the space knows where the plane sits, then frozen because the plane has no
  // body and never moves.
  McdSpaceFreezeModel(mPlaneModel);
  return true;
}

bool RKarmaEntityState::BuildBodies(TDatArray<SOrbRagdollSolid>& solids) {
  const VCoords3 entityCoords = mEntity->EntityGetCoords();
  for (uint32_t s = 0; s < solids.GetCount(); ++s) {
    const SOrbRagdollSolid& solid = solids[s];
    // Disabled solids, and solids whose bone is not on the entity, get no body; their record keeps
    // HasBody false.
    if (IsDisabled(solid.Flags)) continue;
    REntNode* node = mEntity->EntityGetNodeNamed(*solid.ParentBone, false);
    if (!node || node->NodeGetIndex() >= mNodes.GetCount()) continue;
    SKarmaNode& record = mNodes[node->NodeGetIndex()];

    record.SolidCoords = solid.Coords;
    // A solid of type None still gets a body, so its mass takes part, but the body sits exactly at
    // the bone because its offset is reset to the identity frame.
    if (solid.SolidType == uint32_t(EOrbRagdollSolidType::None)) {
      record.SolidCoords = VCoords3();
    } else if (solid.SolidType == uint32_t(EOrbRagdollSolidType::Cylinder) ||
               solid.SolidType == uint32_t(EOrbRagdollSolidType::Capsule)) {
      // Karma's cylinders and capsules lie along the body's third axis; turning the
      // components of each row lays that axis along the bone's first.
      for (uint32_t i = 0; i < 3; ++i) {
        VVec3 row = record.SolidCoords.axes[i];
        // Each row (a, b, c) becomes (c, a, b).
        record.SolidCoords.axes[i] = VVec3(row.z, row.x, row.y);
      }
    }
    // The chain is: solid offset within the bone, bone within the entity, entity within the world.
    const VCoords3 world = record.SolidCoords << (node->NodeGetCoords(true) << entityCoords);

    // A second solid on the same bone replaces the body. The earlier body goes to mDisplacedBodies
    // so DestroyAll still frees it; models and joints use the newer one.
    if (record.HasBody) mDisplacedBodies.AddItem(record.Body);
    MdtBodyID body = MdtBodyCreate(mWorld);
    if (!body) {
      // The record is cleared before FailSetup so DestroyAll does not destroy a body twice: any
      // earlier body is already in the displaced list.
      record.HasBody = false;
      record.Body = nullptr;
      return FailSetup("a body");
    }
    record.HasBody = true;
    record.Body = body;
    MdtBodyEnable(body);
    VVec3 position = KarmaPointFromWorld(mKarmaFrame, world.origin);
    MdtBodySetPosition(body, position.x, position.y, position.z);
    float rows[3][3];
    for (uint32_t i = 0; i < 3; ++i) {
      VVec3 row = KarmaDirFromWorld(mKarmaFrame, world.axes[i]);
      // Example: the default frame has determinant -1, so its third row is negated to give
      // determinant +1.
      if (i == 2 && mMirrored) row = -row;
      rows[i][0] = row.x;
      rows[i][1] = row.y;
      rows[i][2] = row.z;
    }
    MdtBodySetOrientation(body, rows);
    record.Mass = solid.Mass;
    MdtBodySetMass(body, record.Mass);
    // Kept so BuildModels can size the collision geometry in Karma units.
    record.WorldScale = world.scale;
  }
  return true;
}

bool RKarmaEntityState::BuildModels(TDatArray<SOrbRagdollSolid>& solids, uint32_t tag) {
  for (uint32_t s = 0; s < solids.GetCount(); ++s) {
    const SOrbRagdollSolid& solid = solids[s];
    // Types past Box come only from damaged or foreign files: like None, their body
    // keeps its mass and gets no collision model.
    if (IsDisabled(solid.Flags) || solid.SolidType == uint32_t(EOrbRagdollSolidType::None) ||
        solid.SolidType > uint32_t(EOrbRagdollSolidType::Box))
      continue;
    REntNode* node = mEntity->EntityGetNodeNamed(*solid.ParentBone, false);
    if (!node || node->NodeGetIndex() >= mNodes.GetCount()) continue;
    SKarmaNode& record = mNodes[node->NodeGetIndex()];
    // A bone whose body was never made gets no model.
    if (!record.HasBody) continue;

    // Example: a world scale of (100, 100, 100) under the default frame's scale of 50 gives k =
    // (2, 2, 2). A sphere with d[0] = 3 then gets radius 6.
    const VVec3 k = record.WorldScale / mKarmaFrame.scale;
    const float* d = solid.Dimensions;
    McdGeometryID geometry = nullptr;
    switch (EOrbRagdollSolidType(solid.SolidType)) {
      case EOrbRagdollSolidType::Sphere: geometry = McdSphereCreate(mFramework, d[0] * k.x); break;
      case EOrbRagdollSolidType::Cylinder:
        // Cylinders and capsules scale both radius and length by k.x only. The length is twice
        // d[1], so d[1] is used as a half-length.
        geometry = McdCylinderCreate(mFramework, d[0] * k.x, 2.0f * d[1] * k.x);
        break;
      case EOrbRagdollSolidType::Capsule: geometry = McdSphylCreate(mFramework, d[0] * k.x, 2.0f * d[1] * k.x); break;
      // Only Box reaches this branch, because the filter above drops every other type. Each extent
      // is twice the stored half-size.
      default: geometry = McdBoxCreate(mFramework, 2.0f * d[0] * k.x, 2.0f * d[1] * k.y, 2.0f * d[2] * k.z); break;
    }
    if (!geometry) return FailSetup("a collision geometry");

    if (record.HasModel) {
      // The bone's earlier model keeps a block of its own.
      SDisplacedModel displaced;
      displaced.Model = record.Model;
      displaced.Geometry = record.Geometry;
      // The copy is needed because record.ModelInfo is overwritten below for the new model, while
      // the old model still points at its user data.
      displaced.Info = new SKarmaModelInfo(record.ModelInfo);
      McdModelSetUserData(displaced.Model, displaced.Info);
      mDisplacedModels.AddItem(displaced);
      record.HasModel = false;
      record.Model = nullptr;
    }
    // The geometry is stored before the model is made, so a failing McdModelCreate still leaves it
    // for DestroyAll to free.
    record.Geometry = geometry;
    McdModelID model = McdModelCreate(geometry);
    if (!model) return FailSetup("a collision model");
    record.Model = model;
    McdModelSetBody(model, record.Body);
    McdSpaceInsertModel(mSpace, model);
    McdModelSetMaterial(model, 0);
    record.HasModel = true;
    record.ModelInfo.Node = node;
    record.ModelInfo.Mass = record.Mass;
    record.ModelInfo.Tag = tag;
    McdModelSetUserData(model, &record.ModelInfo);
  }
  return true;
}

bool RKarmaEntityState::BuildConstraints(TDatArray<SOrbRagdollJoint>& joints) {
  const VCoords3 entityCoords = mEntity->EntityGetCoords();
  for (uint32_t j = 0; j < joints.GetCount(); ++j) {
    const SOrbRagdollJoint& joint = joints[j];
    if (IsDisabled(joint.Flags) || joint.JointType == uint32_t(EOrbRagdollJointType::Unassigned)) continue;
    REntNode* node = mEntity->EntityGetNodeNamed(*joint.ParentBone, false);
    if (!node) continue;
    REntNode* bindNode = mEntity->EntityGetNode(node->NodeGetIndex(), true);
    if (!bindNode) continue;

    // The position follows the current pose; the axes come from the bind pose.
    const VCoords3 placed = joint.Coords << (node->NodeGetCoords(true) << entityCoords);
    const VCoords3 bind = joint.Coords << (bindNode->NodeGetCoords(true) << entityCoords);
    const VVec3 position = KarmaPointFromWorld(mKarmaFrame, placed.origin);
    // The bind frame's first and second axes become the joint's primary and orthogonal axes, in
    // Karma components.
    const VVec3 primary = KarmaDirFromWorld(mKarmaFrame, bind.axes.x);
    const VVec3 orthogonal = KarmaDirFromWorld(mKarmaFrame, bind.axes.y);

    MdtBodyID bodies[2] = {nullptr, nullptr};
    const COrbRefString* links[2] = {&joint.LinkBones.First, &joint.LinkBones.Second};
    for (uint32_t b = 0; b < 2; ++b) {
      REntNode* linked = mEntity->EntityGetNodeNamed(**links[b], false);
      if (linked) bodies[b] = KarmaStateGetNodeBody(linked->NodeGetIndex());
    }
    // A joint is made only when both linked bones have bodies; otherwise it is skipped without
    // failing the set-up.
    if (!bodies[0] || !bodies[1]) continue;

    MdtConstraintID c = nullptr;
    switch (EOrbRagdollJointType(joint.JointType)) {
      case EOrbRagdollJointType::BallSocket: c = MdtBSJointCreate(mWorld); break;
      case EOrbRagdollJointType::Universal: c = MdtUniversalCreate(mWorld); break;
      case EOrbRagdollJointType::Hinge: c = MdtHingeCreate(mWorld); break;
      case EOrbRagdollJointType::ConeLimit: c = MdtConeLimitCreate(mWorld); break;
      case EOrbRagdollJointType::Skeletal: c = MdtSkeletalCreate(mWorld); break;
      default: continue;  // a kind this version does not know
    }
    if (!c) return FailSetup("a constraint");
    // Recorded at once, so that a failure further on takes it down with the rest.
    mConstraints.AddItem(c);
    MdtConstraintSetBodies(c, bodies[0], bodies[1]);
    MdtConstraintSetPosition(c, position.x, position.y, position.z);

    const float* p = joint.Parameters;
    switch (EOrbRagdollJointType(joint.JointType)) {
      case EOrbRagdollJointType::Universal:
        MdtConstraintSetAxes(c, primary.x, primary.y, primary.z, orthogonal.x, orthogonal.y, orthogonal.z);
        break;
      case EOrbRagdollJointType::Hinge: {
        MdtConstraintSetAxis(c, primary.x, primary.y, primary.z);
        // A range of 5 degrees or less, or of a whole turn, means a free hinge.
        const float range = p[1] - p[0];
        if (range > 5.0f && range < 355.0f) {
          MdtLimitID limit = MdtHingeGetLimit(c);
          MdtSingleLimitID lower = MdtLimitGetLowerLimit(limit);
          MdtSingleLimitID upper = MdtLimitGetUpperLimit(limit);
          MdtSingleLimitSetStop(lower, VEC_DegToRad(p[0]));
          MdtSingleLimitSetStop(upper, VEC_DegToRad(p[1]));
          MdtSingleLimitSetStiffness(lower, p[2]);
          MdtSingleLimitSetStiffness(upper, p[3]);
          MdtSingleLimitSetRestitution(lower, p[4]);
          MdtSingleLimitSetRestitution(upper, p[5]);
          MdtLimitActivateLimits(limit, !MdtLimitIsActive(limit));
        }
        break;
      }
      case EOrbRagdollJointType::ConeLimit:
        MdtConstraintSetAxis(c, primary.x, primary.y, primary.z);
        // The angle's sign is dropped and it is capped at 90 degrees. A stored -30 gives a
        // half-angle of 30 degrees, and 120 gives pi/2.
        MdtConeLimitSetConeHalfAngle(c, CappedRadians(p[0], 90.0f));
        MdtConeLimitSetStiffness(c, p[2]);
        MdtConeLimitSetDamping(c, p[6]);
        break;
      case EOrbRagdollJointType::Skeletal:
        MdtConstraintSetAxes(c, primary.x, primary.y, primary.z, orthogonal.x, orthogonal.y, orthogonal.z);
        MdtSkeletalSetConePrimaryLimitAngle(c, CappedRadians(p[0], 90.0f));
        MdtSkeletalSetConeSecondaryLimitAngle(c, CappedRadians(p[1], 90.0f));
        MdtSkeletalSetTwistLimitAngle(c, CappedRadians(p[4], 360.0f));
        MdtSkeletalSetConeStiffness(c, p[2]);
        MdtSkeletalSetConeDamping(c, p[6]);
        MdtSkeletalSetTwistStiffness(c, p[3]);
        MdtSkeletalSetTwistDamping(c, p[7]);
        MdtSkeletalSetConeLimitOption(c, 2);
        MdtSkeletalSetTwistLimitOption(c, 1);
        break;
      default: break;
    }
    MdtConstraintEnable(c);
  }
  return true;
}

bool RKarmaEntityState::FailSetup(const char* what) {
  // FailSetup returns false so each builder can end with `return FailSetup(...)`, leaving no part
  // of the ragdoll behind.
  LOG_Warnf("Karma ragdoll set-up: the physics layer could not make %s; nothing of the ragdoll is kept", what);
  DestroyAll();
  return false;
}

// This always answers true. The two notifications bracket the whole teardown.
bool RKarmaEntityState::KarmaStateRelease() {
  Notify(KarmaEventReleaseBegin);
  DestroyAll();
  Notify(KarmaEventReleaseEnd);
  return true;
}

void RKarmaEntityState::DestroyModel(McdModelID model) {
  // Pairs of the model that end with its leaving drop their contacts.
  if (McdModelGetSpace(model)) {
    McdSpaceRemoveModel(model);
    MstBridgeUpdateTransitions(mBridge, mSpace, mWorld);
  }
  McdModelDestroy(model);
}

void RKarmaEntityState::DestroyAll() {
  // Constraints go first because they link bodies. Then each body is detached from its model
  // before being destroyed, and the model is updated and frozen so it stops following a body that
  // no longer exists.
  for (uint32_t i = 0; i < mConstraints.GetCount(); ++i) {
    MdtConstraintDisable(mConstraints[i]);
    MdtConstraintDestroy(mConstraints[i]);
  }
  mConstraints.Clear();

  for (uint32_t i = 0; i < mNodes.GetCount(); ++i) {
    SKarmaNode& record = mNodes[i];
    if (!record.HasBody) continue;
    MdtBodyDisable(record.Body);
    if (record.HasModel) McdModelSetBody(record.Model, nullptr);
    MdtBodyDestroy(record.Body);
    if (record.HasModel) {
      McdSpaceUpdateModel(record.Model);
      McdSpaceFreezeModel(record.Model);
    }
    record.HasBody = false;
    record.Body = nullptr;
  }
  // Displaced bodies never carry a model. BuildModels runs only after every body is made, so all
  // of a bone's models attach to its last body.
  for (uint32_t i = 0; i < mDisplacedBodies.GetCount(); ++i) {
    MdtBodyDisable(mDisplacedBodies[i]);
    MdtBodyDestroy(mDisplacedBodies[i]);
  }
  mDisplacedBodies.Clear();

  for (uint32_t i = 0; i < mNodes.GetCount(); ++i) {
    SKarmaNode& record = mNodes[i];
    if (record.HasModel) {
      DestroyModel(record.Model);
      record.HasModel = false;
      record.Model = nullptr;
    }
    // A geometry whose model could not be made is still the state's.
    if (record.Geometry) McdGeometryDestroy(record.Geometry);
    record.Geometry = nullptr;
  }
  for (uint32_t i = 0; i < mDisplacedModels.GetCount(); ++i) {
    SDisplacedModel& displaced = mDisplacedModels[i];
    DestroyModel(displaced.Model);
    McdGeometryDestroy(displaced.Geometry);
    // This frees the info copy made in BuildModels. The destructor's loop then finds the list
    // empty.
    delete displaced.Info;
  }
  mDisplacedModels.Clear();

  // The plane and the environment reference exist only on the shared path. A host's handles are
  // never touched here.
  if (mOwnsShared) {
    if (mPlaneModel) {
      McdSpaceRemoveModel(mPlaneModel);
      McdModelDestroy(mPlaneModel);
    }
    if (mPlaneGeometry) McdPlaneDestroy(mPlaneGeometry);
    mPlaneModel = nullptr;
    mPlaneGeometry = nullptr;
    // Releasing the last reference destroys the whole shared environment. After that, every handle
    // copied into this state is stale.
    KarmaEnvRelease();
    mOwnsShared = false;
  }
}

}  // namespace TRV
