// The studio's shared physics environment: one dynamics world, collision framework,
// axis-sorting space and contact bridge for every ragdoll driver of the process,
// made by the first driver that needs it and destroyed when the last lets it go.
// Sized once for all drivers: 200 bodies, 200 constraints, 200 collision models,
// 400 overlapping pairs, 20 geometry types.
//
// Used only by the Karma entity state and the driver; a host that runs its own world
// hands it over in the "KarmaSetup" property instead. Application thread only.
#pragma once

#include <cstdint>

#include "karma/Karma.h"

namespace TRV {

struct SKarmaEnvironment {
  McdFrameworkID Framework = nullptr;
  McdSpaceID Space = nullptr;
  MstBridgeID Bridge = nullptr;
  MdtWorldID World = nullptr;
  int32_t RefCount = 0;  // drivers holding the environment
};

// The environment as it stands (all null and 0 while nobody holds it).
const SKarmaEnvironment& KarmaEnvGet();

// Takes one reference, creating the environment on the first. Its first gravity,
// (0, -18.81, 0), lies along a horizontal Karma axis; every driver sets its own
// gravity right after its set-up.
void KarmaEnvAcquire();
// Drops one reference and destroys the environment with the last; nothing happens
// when nobody holds it.
void KarmaEnvRelease();
// One simulation step of `dt` seconds: overlapping pairs, contacts, integration.
void KarmaEnvStep(float dt);

}  // namespace TRV
