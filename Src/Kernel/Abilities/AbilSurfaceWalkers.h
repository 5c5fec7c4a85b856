// ASurfaceWalkers ("Surface Walkers"): makes the walkers of a surface-walker
// attachment of the entity crawl along the edges of the entity's evaluated mesh
// while the item runs.
//
// The ability fills the attachment's walker states and builds the walker entity at
// start, adds the travel of each frame to every walker and re-places walkers at
// random after a random travel distance; the attachment moves them at the next
// vertex evaluation (Abilities/AbilWalkerAttachment.h). The vertex operations are
// the base's.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Ent/Ability.h"

namespace TRV {

class RSurfaceWalkerAttachment;

class ASurfaceWalkers : public AAbility {
  TRV_DECLARE_CLASS(ASurfaceWalkers, AClass)

 public:
  // The most walkers one item makes.
  static constexpr int32_t kMaxWalkers = 65535;

  ASurfaceWalkers() = default;

  // Reads the parameters, makes the walker states and the walker entity. False for
  // a "WalkerCount" of 0, or outside 0 ... kMaxWalkers (logged), an empty
  // "AttachName", no entity, or no surface-walker attachment of that name.
  bool AbilityInit() override;
  // Adds the travel since the last pass to every walker (the emit blend too); false
  // without entity or attachment, or when nothing was travelled.
  bool AbilityEval() override;
  // Clears the walker states and deletes the walker entity; the coordinate sets
  // stay. False without entity.
  bool AbilityExit() override;

 private:
  // The entity's attachment named mAttachName when it is a surface-walker one.
  RSurfaceWalkerAttachment* FindAttachment();
  // A reset distance drawn between the minimum and the maximum.
  float DrawReset() const;

  CDatString mAttachName;
  float mMoveDistance = 1.0f;    // units travelled ...
  float mMoveFrameCount = 30.0f; // ... over this many frames
  float mResetMin = 0.0f;        // reset distances are drawn from [mResetMin, mResetMax]; 0: none
  float mResetMax = 0.0f;
  float mTravelled = 0.0f;       // distance travelled up to the last pass
  float mEmitFrameCount = 30.0f; // frames from the emit node to the surface; 0 once emitting ended
};

}  // namespace TRV
