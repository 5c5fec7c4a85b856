// Turning nodes by rotations, the way the node abilities share.
//
// A rotation M is held as a VAxes3 whose rows are the images of the unit axes
// (M·x, M·y, M·z): the columns of M as a matrix on column vectors. The Euler
// rotation of (roll, pitch, yaw) is M = Ry(yaw)·Rx(pitch)·Rz(roll), right-handed,
// which is VAxes3(VEulers3(roll, pitch, yaw)). A node turned by M has each of its
// local axis vectors v (in the parent's frame) replaced by M·v; origin and scale
// stay.
#pragma once

#include <cstdint>

#include "Core/Vec.h"
#include "Ent/Ability.h"

namespace TRV {

class REntEntity;
class REntNode;

// The Euler rotation of angles in radians.
inline VAxes3 ABIL_EulerAxes(float roll, float pitch, float yaw) { return VAxes3(VEulers3(roll, pitch, yaw)); }

// Products of rotations read as matrices whose columns are the rows of a VAxes3:
// A·B, and the transpose.
inline VAxes3 ABIL_AxesMul(const VAxes3& a, const VAxes3& b) { return b << a; }
VAxes3 ABIL_AxesTranspose(const VAxes3& a);

// `axes` with each row v replaced by M·v.
inline VAxes3 ABIL_TurnAxes(const VAxes3& axes, const VAxes3& m) { return axes << m; }

// Reads `node`'s local coordinates, turns their axes by `m` and writes them back as
// local coordinates. Nothing happens for a null node.
void ABIL_TurnNode(REntNode* node, const VAxes3& m);

// The rotation by `radians` about `axis` (any non-zero length), through its unit
// quaternion.
VAxes3 ABIL_AxisAngleAxes(const VVec3& axis, float radians);

// Whether every component of `axes` is a finite number.
bool ABIL_AxesAreFinite(const VAxes3& axes);

// The node's parent node; null for a root or a null node.
REntNode* ABIL_NodeParent(REntNode* node);

// The entity's own node named by value 0 of string parameter `param` (letter case
// ignored); null without entity, parameter or node.
REntNode* ABIL_ParamNode(AAbility* ability, const char* param);

// Values 0, 1, 2 of float parameter `name` into `out`; 0 for those missing.
void ABIL_ParamTriple(AAbility* ability, const char* name, float out[3]);
// Sets the three defaults of a freshly declared float parameter and names its value
// positions.
void ABIL_DefaultTriple(AClass::IParam* param, float a, float b, float c, const char* nameA, const char* nameB,
                        const char* nameC);

// The thread's local time (frames since the item started), and the process blend;
// 0 for each when the ability is unbound.
float ABIL_LocalTime(AAbility* ability);
float ABIL_ProcessBlend(AAbility* ability);

}  // namespace TRV
