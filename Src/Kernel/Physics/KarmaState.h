// The Karma side of a driven entity: what a ragdoll description becomes in the
// physics layer, and how a host hands its own physics world over.
//
// RKarmaEntityState (entity property "KarmaState") owns every body, collision model,
// geometry and constraint made for one entity: one body per enabled solid whose
// bone the entity has, a collision model per shaped solid, a constraint per enabled
// joint between two bodies. Inside the studio they live in the process's shared
// environment (Physics/KarmaEnvironment.h) with a ground plane per state; a host
// that runs its own world hangs an RKarmaSetupProp on the entity as "KarmaSetup"
// first, and the state then builds into the host's world, in the host's Karma frame,
// and reports to the host's callback.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "Orb/EntPropertyObject.h"
#include "Physics/OrbRagdoll.h"
#include "karma/Karma.h"

namespace TRV {

class REntEntity;
class REntNode;
class IEntKarmaState;

// The first argument of a host's event callback.
enum EKarmaStateEvent : int32_t {
  KarmaEventSetupBegin = 0,    // the host's environment is taken, nothing built yet
  KarmaEventSetupEnd = 1,      // set-up complete
  KarmaEventStepBegin = 2,     // a driver step starts
  KarmaEventStepEnd = 3,       // a driver step ends
  KarmaEventReleaseBegin = 4,  // release starts
  KarmaEventReleaseEnd = 5,    // release complete
};

// How the driver blends Karma's node state with the animation's, per component.
enum EKarmaBlendMode : int32_t {
  KarmaBlendKeep = 0,    // the animation's value
  KarmaBlendApply = 1,   // Karma's value
  KarmaBlendFactor = 2,  // the two mixed by the blend weight
};

typedef void (*KarmaEventCallback)(int32_t event, IEntKarmaState* state);

// A host's physics environment for one entity, hung on it as "KarmaSetup" before a
// driver starts. The property owns nothing: the handles and tables are the host's.
class RKarmaSetupProp : public REntPropertyObject {
  TRV_DECLARE_CLASS(RKarmaSetupProp, RClass)

 public:
  RKarmaSetupProp() = default;
  ~RKarmaSetupProp() override = default;
  // Every member is copied.
  RKarmaSetupProp(const RKarmaSetupProp& other);
  RKarmaSetupProp& operator=(const RKarmaSetupProp& other);

  VCoords3 Coords;                  // the host's Karma frame; read at set-up and every step
  uint32_t ModelTag = 0;            // copied into the block of every collision model made
  McdFrameworkID* Framework = nullptr;  // the host's handles, read through these at set-up
  McdSpaceID* Space = nullptr;
  MstBridgeID* Bridge = nullptr;
  MdtWorldID* World = nullptr;
  const KarmaMemoryApi* MemoryApi = nullptr;  // copied over the layer's table at set-up; null: left alone
  const KarmaPoolApi* PoolApi = nullptr;      // likewise
  KarmaEventCallback EventCallback = nullptr;  // told of set-up, steps and release
  uint32_t UserData = 0;                       // answered by KarmaStateGetUserData
};

// What a host reaches through the entity property "KarmaState" and the callback.
class IEntKarmaState {
 public:
  virtual REntEntity* KarmaStateGetEntity() = 0;
  // The set-up property's UserData; 0 without one.
  virtual uint32_t KarmaStateGetUserData() = 0;
  virtual bool KarmaStateHasRootMotion() = 0;
  virtual uint32_t KarmaStateGetConstraintCount() = 0;
  // Null when `index` is not below the count.
  virtual MdtConstraintID KarmaStateGetConstraint(uint32_t index) = 0;
  // The entity's node count at set-up.
  virtual uint32_t KarmaStateGetNodeCount() = 0;
  // The node's body; null when it has none or `index` is not below the count.
  virtual MdtBodyID KarmaStateGetNodeBody(uint32_t index) = 0;

 protected:
  ~IEntKarmaState() = default;
};

// The block a collision model's user data points at: a host finds the entity node
// and the mass of a colliding model through it.
struct SKarmaModelInfo {
  REntNode* Node = nullptr;
  float Mass = 0.0f;
  uint32_t Tag = 0;  // the set-up property's ModelTag, else 0
};

// What was made for one entity node.
struct SKarmaNode {
  VCoords3 SolidCoords;   // the solid's frame relative to its bone, as placed (cylinders turned)
  VVec3 WorldScale = VVec3(0, 0, 0);  // the solid's scale in the world at set-up
  float Mass = 0.0f;
  bool HasBody = false;
  MdtBodyID Body = nullptr;
  bool HasModel = false;
  McdModelID Model = nullptr;
  McdGeometryID Geometry = nullptr;
  SKarmaModelInfo ModelInfo;  // the model's user data points here
};

class RKarmaEntityState : public REntPropertyObject, public IEntKarmaState {
  TRV_DECLARE_CLASS(RKarmaEntityState, RClass)

 public:
  RKarmaEntityState();
  // Frees the bookkeeping only: the physics objects go with KarmaStateRelease, which
  // the driver calls first.
  ~RKarmaEntityState() override;
  RKarmaEntityState(const RKarmaEntityState&) = delete;
  RKarmaEntityState& operator=(const RKarmaEntityState&) = delete;

  // Builds the ragdoll named by the entity attribute `attributeName` (index 0) into
  // the host's environment ("KarmaSetup") or the shared one, with a ground plane at
  // `ground` (world frame; shared environment only). Sets the entity's root-motion
  // flag when `hasRootMotion`. False, having built nothing, for a null entity or
  // name, no ragdoll or ragdoll data, and a set-up property with a missing handle;
  // false, with a warning naming what failed and everything built taken down again,
  // when the physics layer cannot make a body, geometry, model or constraint.
  // Disabled records, solids and joints on bones the entity lacks, and joints
  // between missing bodies are skipped.
  bool KarmaStateSetup(REntEntity* entity, const VCoords3& ground, const char* attributeName, bool hasRootMotion,
                       int32_t rotationMode, int32_t translationMode, int32_t scaleMode);
  // Destroys every constraint, body, model and geometry the set-up made and the
  // ground plane, and gives the shared environment back; true.
  bool KarmaStateRelease();

  // One driver step of `dt` seconds with the process blend weight `blend`: the
  // host's callback and current Karma frame, the queued impulses (applied in order,
  // then the queue emptied), a step of the shared world of at most 0.1 s (a host
  // steps its own), Karma's bodies written back into the nodes from node 0 down,
  // and no bone left longer than in the bind pose. False without an entity.
  bool KarmaStateEval(float dt, float blend);
  // Writes Karma's bodies into `node` and its descendants (parents first). A node
  // with a body takes the frame that puts its solid where the body is, mixed with
  // its animated frame by the weight (its own blend times `blend`) and the modes: a
  // weight of 0 or less leaves it, 1 or more replaces it whole. Nodes whose index
  // has no record end the walk below them.
  static void KarmaStateApplyNode(REntNode* node, TDatArray<SKarmaNode>& nodes, const VCoords3& karmaFrame,
                                  bool mirrored, float blend, const VCoords3& entityCoords, int32_t rotationMode,
                                  int32_t translationMode, int32_t scaleMode);

  REntEntity* KarmaStateGetEntity() override { return mEntity; }
  uint32_t KarmaStateGetUserData() override { return mUserData; }
  bool KarmaStateHasRootMotion() override { return mHasRootMotion; }
  uint32_t KarmaStateGetConstraintCount() override { return mConstraints.GetCount(); }
  MdtConstraintID KarmaStateGetConstraint(uint32_t index) override;
  uint32_t KarmaStateGetNodeCount() override { return mNodes.GetCount(); }
  MdtBodyID KarmaStateGetNodeBody(uint32_t index) override;

  // Read-only views for the driver and tests.
  ROrbRagdoll* KarmaStateGetRagdoll() const { return mRagdoll; }
  const SKarmaNode* KarmaStateGetNode(uint32_t index) const {
    return index < mNodes.GetCount() ? &mNodes[index] : nullptr;
  }
  const VCoords3& KarmaStateGetFrame() const { return mKarmaFrame; }
  bool KarmaStateIsMirrored() const { return mMirrored; }
  bool KarmaStateOwnsShared() const { return mOwnsShared; }
  MdtWorldID KarmaStateGetWorld() const { return mWorld; }
  McdModelID KarmaStateGetPlaneModel() const { return mPlaneModel; }
  const float (*KarmaStateGetPlaneMatrix() const)[4] { return mPlaneMatrix; }

 private:
  // A second solid on a bone displaces the first one's body or model from the
  // node's record; they are kept here so that release still finds them.
  struct SDisplacedModel {
    McdModelID Model = nullptr;
    McdGeometryID Geometry = nullptr;
    SKarmaModelInfo* Info = nullptr;  // owned; the model's user data
  };

  void ApplyImpulses();
  void ClampBoneLengths();
  bool BuildGroundPlane(const VCoords3& ground);
  bool BuildBodies(TDatArray<SOrbRagdollSolid>& solids);
  bool BuildModels(TDatArray<SOrbRagdollSolid>& solids, uint32_t tag);
  bool BuildConstraints(TDatArray<SOrbRagdollJoint>& joints);
  // Takes down what is built so far and answers false, after a warning.
  bool FailSetup(const char* what);
  // Takes a collision model out of its space and frees it.
  void DestroyModel(McdModelID model);
  // Destroys every physics object of the state (no callback).
  void DestroyAll();
  void Notify(int32_t event);

  McdFrameworkID mFramework = nullptr;
  McdSpaceID mSpace = nullptr;
  MstBridgeID mBridge = nullptr;
  MdtWorldID mWorld = nullptr;
  REntEntity* mEntity = nullptr;
  ROrbRagdoll* mRagdoll = nullptr;
  TDatArray<SKarmaNode> mNodes;  // by node index; sized once at set-up
  TDatArray<MdtConstraintID> mConstraints;
  McdGeometryID mPlaneGeometry = nullptr;
  McdModelID mPlaneModel = nullptr;
  float mPlaneMatrix[4][4] = {};  // read by the layer through a pointer
  VCoords3 mKarmaFrame;
  bool mMirrored = false;
  bool mOwnsShared = false;
  KarmaEventCallback mEventCallback = nullptr;
  uint32_t mUserData = 0;
  bool mHasRootMotion = false;
  int32_t mRotationMode = 0, mTranslationMode = 0, mScaleMode = 0;
  TDatArray<MdtBodyID> mDisplacedBodies;
  TDatArray<SDisplacedModel> mDisplacedModels;
};

}  // namespace TRV
