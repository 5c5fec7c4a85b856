/*
 * Keeps one reference-counted physics environment for the whole process in a file-local struct.
 * KarmaEnvAcquire builds it when the count goes from 0 to 1. KarmaEnvStep advances it only while
 * someone holds it. KarmaEnvRelease tears it down when the count drops back to 0, and resets the
 * struct so KarmaEnvGet again reports null handles.
 */
#include "Physics/KarmaEnvironment.h"

namespace TRV {

namespace {

SKarmaEnvironment sEnv;

}  // namespace

const SKarmaEnvironment& KarmaEnvGet() { return sEnv; }

void KarmaEnvAcquire() {
  if (sEnv.RefCount == 0) {
    sEnv.World = MdtWorldCreate(200, 200, 1.0f, 1.0f);
    MdtWorldSetGravity(sEnv.World, 0.0f, -18.81f, 0.0f);
    sEnv.Framework = McdInit(20, 200, 0, 1.0f);
    McdPrimitivesRegisterTypes(sEnv.Framework);
    McdPrimitivesRegisterInteractions(sEnv.Framework);
    sEnv.Space = McdSpaceAxisSortCreate(sEnv.Framework, 7, 200, 400);
    sEnv.Bridge = MstBridgeCreate(sEnv.Framework, 1);
    MstSetWorldHandlers(sEnv.World);
    // Material pair (0, 0) is the only pair the one-material bridge has, and BuildModels gives
    // every ragdoll model material 0. So these settings make all ragdoll contacts two-dimensional
    // friction contacts with coefficient 0.5.
    MdtContactParamsID params = MstBridgeGetContactParams(sEnv.Bridge, 0, 0);
    MdtContactParamsSetType(params, MdtContactTypeFriction2D);
    MdtContactParamsSetFrictionModel(params, MdtFrictionModelNormalForce);
    MdtContactParamsSetFriction(params, 0.5f);
  }
  ++sEnv.RefCount;
}

void KarmaEnvRelease() {
  if (sEnv.RefCount <= 0) return;
  if (--sEnv.RefCount > 0) return;
  MstBridgeDestroy(sEnv.Bridge);
  MdtWorldDestroy(sEnv.World);
  McdSpaceDestroy(sEnv.Space);
  McdFrameworkDestroyAllModelsAndGeometries(sEnv.Framework);
  McdTerm(sEnv.Framework);
  // With RefCount back at 0, the next acquire rebuilds everything from scratch.
  sEnv = SKarmaEnvironment();
}

void KarmaEnvStep(float dt) {
  if (sEnv.RefCount <= 0) return;
  McdSpaceUpdate(sEnv.Space);
  MstBridgeUpdateContacts(sEnv.Bridge, sEnv.Space, sEnv.World);
  MdtWorldStep(sEnv.World, dt);
}

}  // namespace TRV
