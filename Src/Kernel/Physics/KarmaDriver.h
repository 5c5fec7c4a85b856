// AKarmaDriver ("KarmaDriver"): turns the animated entity into a ragdoll while its
// item runs. The first evaluation poses the entity (optionally on the first frame
// of a base script), has the ragdoll named by the entity attribute set up in Karma,
// sets gravity and publishes the state as the entity properties "KarmaState" and
// "KarmaImpulse"; every evaluation steps the simulation by the time that passed on
// its thread and writes the bodies back into the nodes, blended with the animation
// by the three blend modes and the process's blend weight; exit destroys it all.
//
// One driver runs on an entity at a time: a second one waits, holding its
// process's blend (flag 0x10), until the first is gone, and then sets up from the
// pose of that moment.
#pragma once

#include <cstdint>

#include "Ent/Ability.h"

namespace TRV {

class IEntScriptProcess;
class RKarmaEntityState;
class RKarmaImpulseProp;

class AKarmaDriver : public AAbility {
  TRV_DECLARE_CLASS(AKarmaDriver, AClass)

 public:
  // Process flags the driver reads and writes.
  enum : uint32_t {
    PROCESS_HOLD_BLEND = 0x10,  // the process's blend weight stays where it is
    PROCESS_RESTORED = 0x40,    // the process was restored from a saved entity state
  };

  AKarmaDriver() = default;

  // False when the thread's process has no entity; holds the process's blend.
  bool AbilityInit() override;
  // False while waiting for another driver, after a failed set-up and without a
  // state; otherwise one step (true).
  bool AbilityEval() override;
  // Releases the state and removes the properties this driver made; the release's
  // answer, or true when there was nothing to release.
  bool AbilityExit() override;

  // Seconds between the thread frames `last` and `frame` of a script of `count`
  // frames at `rate` frames per second; a frame below `last` means the script
  // looped (counts are added until it is not). A count or rate that is not a
  // positive number gives 0.
  static float StaticStepSeconds(float last, float frame, float count, float rate);

  RKarmaEntityState* KarmaDriverGetState() const { return mState; }

 private:
  // The first evaluation; false when it waits or the set-up fails.
  bool FirstEval(IEntScriptProcess* process, REntEntity* entity);

  RKarmaEntityState* mState = nullptr;        // owned through the entity's "KarmaState"
  RKarmaImpulseProp* mImpulseProp = nullptr;  // made by this driver; null when one was there
  float mLastFrame = 0.0f;                    // the thread's frame at the previous evaluation
  bool mInitialised = false;                  // the first evaluation passed the single-driver check
};

}  // namespace TRV
