// Kicking a ragdoll: the queue of impulses a running Karma driver applies at its
// next step (entity property "KarmaImpulse", made by the driver; a host may fill it
// too), and AKarmaImpulse, the ability that queues one impulse when its item starts.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "Ent/Ability.h"
#include "Orb/EntPropertyObject.h"
#include "Orb/OrbRefString.h"

namespace TRV {

struct SKarmaImpulse {
  COrbRefString NodeName;           // the entity node to push
  VVec3 Vector = VVec3(0, 0, 0);    // world directions; a velocity when AdjustForMass
  bool AdjustForMass = false;       // multiplied by the mass of the body that receives it
};

class RKarmaImpulseProp : public REntPropertyObject {
  TRV_DECLARE_CLASS(RKarmaImpulseProp, RClass)

 public:
  RKarmaImpulseProp() = default;
  ~RKarmaImpulseProp() override = default;
  // Every record is copied, each name taking its own reference.
  RKarmaImpulseProp(const RKarmaImpulseProp& other) : REntPropertyObject(), Impulses(other.Impulses) {}
  RKarmaImpulseProp& operator=(const RKarmaImpulseProp& other) {
    Impulses = other.Impulses;
    return *this;
  }

  // In the order queued; emptied (and freed) by the driver's next step.
  TDatArray<SKarmaImpulse> Impulses;
};

// "KarmaImpulse": queues value 0 of "NodeName", the three values of
// "ImpulseVector" and "AdjustForMass" on the entity's queue when the item starts.
class AKarmaImpulse : public AAbility {
  TRV_DECLARE_CLASS(AKarmaImpulse, AClass)

 public:
  AKarmaImpulse() = default;

  // True when the impulse was queued; false without entity or without a queue of
  // this class on it (no driver runs), queuing nothing.
  bool AbilityInit() override;
  bool AbilityEval() override { return true; }
  bool AbilityExit() override { return true; }
};

}  // namespace TRV
