#include "Physics/RagdollRotation.h"

#include <cmath>

namespace TRV {

namespace {

// Turns each of the axes by `radians` about the unit vector `about`. The turn is
// made from its quaternion, as the stored frames are, so that a frame built here
// and one read back from a file agree to the last bit.
void Turn(VAxes3& axes, const VVec3& about, float radians) {
  const float half = radians * 0.5f;
  const float s = std::sin(half);
  const float quat[4] = {about.x * s, about.y * s, about.z * s, std::cos(half)};
  const VAxes3 turn(quat);
  // Column i of the turn is the image of the i-th unit vector.
  for (uint32_t i = 0; i < 3; ++i) axes[i] <<= turn;
}

// Below this |z.y| the third axis is far enough from the vertical for a yaw.
constexpr float kVertical = 1.0f - 0.001f;

}  // namespace

VAxes3 RagdollAxesFromRollPitchYaw(const VEulers3& angles) {
  VAxes3 axes;
  Turn(axes, VVec3(0.0f, 0.0f, 1.0f), angles.roll);
  Turn(axes, VVec3(1.0f, 0.0f, 0.0f), angles.pitch);
  Turn(axes, VVec3(0.0f, 1.0f, 0.0f), angles.yaw);
  return axes;
}

VEulers3 RagdollRollPitchYaw(const VAxes3& axes) {
  const VVec3& a2 = axes.z;
  VEulers3 angles;
  angles.pitch = -std::atan2(a2.y, std::sqrt(a2.x * a2.x + a2.z * a2.z));
  angles.yaw = std::fabs(a2.y) < kVertical ? std::atan2(a2.x, a2.z) : 0.0f;
  // What is left of the turn once pitch and yaw are taken out is about the third
  // axis: measured in the plane of the first two axes from the reference frame's
  // first axis.
  const VVec3 r0 = RagdollAxesFromRollPitchYaw(VEulers3(0.0f, angles.pitch, angles.yaw)).x;
  angles.roll = -std::atan2(r0 | axes.y, r0 | axes.x);
  return angles;
}

}  // namespace TRV
