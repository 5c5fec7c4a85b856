/*
 * Out-of-line helpers that the node abilities share: turning a node's local axes, transposing
 * axes, building a rotation from an axis and angle through a quaternion, checking axes for finite
 * values, and reading parameters, defaults, thread time and process blend. The null checks let
 * callers pass unbound abilities and missing nodes without testing first.
 */
#include "Abilities/AbilNodeTurn.h"

#include <cmath>

#include "Abilities/AbilParams.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

void ABIL_TurnNode(REntNode* node, const VAxes3& m) {
  if (!node) return;
  // The local coordinates are read, only their axes are turned, and they are written back, so
  // origin and scale stay as they were.
  VCoords3 c = node->NodeGetCoords(false);
  c.axes = ABIL_TurnAxes(c.axes, m);
  node->NodeSetCoords(c, false);
}

VAxes3 ABIL_AxesTranspose(const VAxes3& a) {
  // Row i of the result collects component i of each input row, which turns rows into columns.
  return VAxes3(VVec3(a.x.x, a.y.x, a.z.x), VVec3(a.x.y, a.y.y, a.z.y), VVec3(a.x.z, a.y.z, a.z.z));
}

VAxes3 ABIL_AxisAngleAxes(const VVec3& axis, float radians) {
  float quat[4];
  VEC_QuatFromAxisAngle(quat, axis, radians);
  return VAxes3(quat);
}

bool ABIL_AxesAreFinite(const VAxes3& axes) {
  // All nine components are checked, one row at a time.
  for (uint32_t i = 0; i < 3; ++i)
    if (!std::isfinite(axes[i].x) || !std::isfinite(axes[i].y) || !std::isfinite(axes[i].z)) return false;
  return true;
}

REntNode* ABIL_NodeParent(REntNode* node) { return node ? node->TreeGetParent() : nullptr; }

REntNode* ABIL_ParamNode(AAbility* ability, const char* param) {
  REntEntity* entity = ability->AbilityGetEntity();
  return entity ? entity->EntityGetNodeNamed(ABIL_ParamText(ability, param), false) : nullptr;
}

void ABIL_ParamTriple(AAbility* ability, const char* name, float out[3]) {
  AClass::IParam* param = ability->AbilityFindParam(name);
  for (uint32_t i = 0; i < 3; ++i) {
    // A value missing at any position yields 0 for that position only.
    AClass::IParamValue* value = param ? param->ParamGetValue(i, false) : nullptr;
    out[i] = value ? value->ValueGetFloat() : 0.0f;
  }
}

void ABIL_DefaultTriple(AClass::IParam* param, float a, float b, float c, const char* nameA, const char* nameB,
                        const char* nameC) {
  if (!param) return;
  param->ParamGetValue(0, true)->ValueSetFloat(a);
  param->ParamGetValue(1, true)->ValueSetFloat(b);
  param->ParamGetValue(2, true)->ValueSetFloat(c);
  // Value names are set only when nameA is given; nameB and nameC are passed on as they are.
  if (nameA) param->ParamSetValueNames(3, nameA, nameB, nameC);
}

float ABIL_LocalTime(AAbility* ability) {
  IEntScriptThread* thread = ability->AbilityGetThread();
  return thread ? thread->EntScriptThreadGetFrame() : 0.0f;
}

float ABIL_ProcessBlend(AAbility* ability) {
  IEntScriptThread* thread = ability->AbilityGetThread();
  IEntScriptProcess* process = thread ? thread->EntScriptThreadGetProcess() : nullptr;
  // The blend is returned unclamped; APointGravity clamps its own copy to [0, 1].
  return process ? process->EntScriptProcessGetBlend() : 0.0f;
}

}  // namespace TRV
