#include "Abilities/AbilNodeReach.h"

#include <cmath>

#include "Abilities/AbilNodeTurn.h"
#include "Abilities/AbilParams.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

namespace {

constexpr float kStopDistance = 1.0f;
constexpr float kParallel = 0.000001f;

}  // namespace

TRV_IMPLEMENT_ABILITY(ANodeReach)

void ANodeReach::StaticClassInit() {
  sClass->AbilityClassSetNames("NodeReach", "Node IK Reach");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Performs a very simplistic Cyclic Coordinate Descent based\n"
      "Inverse Kinematics (IK) operation on a node chain, attempting to\n"
      "get the end node to reach the given target node.  Not recommended\n"
      "for use unless the desired alterations are relatively minor.");
  ABIL_DefaultText(sClass->AbilityClassAddParamString("TargetNode", 1, "Name of target node to reach for"), "");
  ABIL_DefaultText(
      sClass->AbilityClassAddParamString("EndNode", 1, "Name of end effector node that should reach towards the target"),
      "");
  ABIL_DefaultText(
      sClass->AbilityClassAddParamString("RootNode", 1,
                                         "Name of root node beyond which to stop reaching; uses hierarchy root if empty"),
      "");
  ABIL_DefaultInt(sClass->AbilityClassAddParamInteger(
                      "Iterations", 1, "Number of iterations to repeat the reach process at each evaluation"),
                  1);
}

bool ANodeReach::AbilityInit() {
  // Kept signed: a negative count runs no pass (read as unsigned it would be about
  // four billion passes a frame).
  mIterations = ABIL_ParamInt(this, "Iterations", 1);
  return true;
}

VAxes3 ANodeReach::StaticReachRotation(const VVec3& joint, const VVec3& end, const VVec3& target) {
  VVec3 d1 = end - joint, d2 = target - joint;
  // A joint at the end node's or the target's origin has no direction to swing.
  if (!(d1.Normalize() > 0.0f) || !(d2.Normalize() > 0.0f)) return VAxes3();
  const float c = d1 | d2;
  if (!(VEC_Abs(c) < 1.0f - kParallel)) return VAxes3();
  VVec3 axis = d1 ^ d2;
  axis.Normalize();
  const float limit = VEC_PI * 15.0f * VEC_INV_180;
  float angle = std::acos(c);
  if (angle > limit) angle = limit;
  return ABIL_AxisAngleAxes(axis, angle);
}

VAxes3 ANodeReach::StaticConjugateTurn(const VAxes3& local, const VAxes3& r, const VAxes3& parent) {
  // Out to the world through the parent's axes, turned, and back in.
  return ((local << parent) << r) >> parent;
}

bool ANodeReach::AbilityEval() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  REntNode* target = ABIL_ParamNode(this, "TargetNode");
  REntNode* end = ABIL_ParamNode(this, "EndNode");
  if (!target || !end) return false;
  REntNode* root = ABIL_ParamNode(this, "RootNode");
  const VAxes3 none;
  // A pass that turns no joint leaves the chain as the next pass finds it, so the
  // passes end there: a count typed as high as 2^31-1 costs what the reach needs,
  // not that many passes a frame.
  bool turned = true;
  for (int32_t pass = 0; pass < mIterations && turned; ++pass) {
    turned = false;
    for (REntNode* joint = ABIL_NodeParent(end); joint; joint = ABIL_NodeParent(joint)) {
      const VVec3 goal = target->NodeGetCoords(true).origin;
      const VVec3 reached = end->NodeGetCoords(true).origin;
      if ((goal - reached).Length() < kStopDistance) break;
      if (REntNode* rest = entity->EntityGetNode(joint->NodeGetIndex(), true)) {
        const VAxes3 r = StaticReachRotation(joint->NodeGetCoords(true).origin, reached, goal);
        turned = turned || !(r.x == none.x && r.y == none.y && r.z == none.z);
        REntNode* restParent = ABIL_NodeParent(rest);
        const VAxes3 parent = restParent ? restParent->NodeGetCoords(true).axes : VAxes3();
        VCoords3 local = joint->NodeGetCoords(false);
        local.axes = StaticConjugateTurn(local.axes, r, parent);
        joint->NodeSetCoords(local, false);
      }
      if (joint == root) break;
    }
  }
  return true;
}

}  // namespace TRV
