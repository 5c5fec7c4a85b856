// ANodeReach ("Node IK Reach"): bends a chain of nodes by cyclic coordinate descent
// so that "EndNode" moves towards "TargetNode": each joint from the end node's
// parent upwards (to "RootNode", or the top of the hierarchy) turns at most 15
// degrees so that the direction to the end node swings towards the direction to
// the target. It works on the current poses, so it corrects what the abilities
// before it produced; the node filter is not consulted.
#pragma once

#include <cstdint>

#include "Core/Vec.h"
#include "Ent/Ability.h"

namespace TRV {

class ANodeReach : public AAbility {
  TRV_DECLARE_CLASS(ANodeReach, AClass)

 public:
  ANodeReach() = default;

  // Reads "Iterations"; true.
  bool AbilityInit() override;
  // "Iterations" passes up the chain (none when 0 or negative); a pass ends once the
  // end node is within 1.0 of the target. False without entity, target or end node.
  bool AbilityEval() override;

  // The world rotation that swings the direction from `joint` to `end` towards the
  // direction from `joint` to `target`, by at most 15 degrees; the identity when the
  // directions are parallel or either has no length.
  static VAxes3 StaticReachRotation(const VVec3& joint, const VVec3& end, const VVec3& target);
  // `local` (axes in the parent's frame) turned by the world rotation `r`, taken into
  // the frame of the parent's world axes `parent`: each axis v becomes
  // Pᵀ·R·P·v with P the parent's axes as columns.
  static VAxes3 StaticConjugateTurn(const VAxes3& local, const VAxes3& r, const VAxes3& parent);

 private:
  int32_t mIterations = 1;
};

}  // namespace TRV
