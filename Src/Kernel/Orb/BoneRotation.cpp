/*
 * Decodes five-byte packed rotations into an axis, an angle and a quaternion, and turns bone axes
 * back into quaternions. ORB_UnpackRotation builds on the two decoders. SOrbStoredTurn holds the
 * read quaternion beside the axes made from it, so that QuatFor can return those exact bits while
 * the axes are unchanged.
 */
#include "Orb/BoneRotation.h"

#include <cmath>

namespace TRV {

VVec3 ORB_PackedRotationAxis(const uint8_t bytes[ORB_PACKED_ROTATION_BYTES]) {
  uint32_t code = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16);
  int32_t a = int32_t((code >> 11) & 0x3FFu);
  int32_t b = int32_t(code & 0x7FFu);
  // The fold maps points past the diagonal back inside the triangle: for example a = 1500 and b =
  // 600 sum to 2100 and become a = 547 and b = 1447, giving z = 2046 - 1994 = 52.
  if (a + b >= 2047) {
    a = 2047 - a;
    b = 2047 - b;
  }
  // Signed: the fold can leave a + b at 2047, and z is then -1, not a wrapped count.
  VVec3 axis(float(a), float(b), float(2046 - a - b));
  if (code & 0x800000u) axis.x = -axis.x;
  if (code & 0x400000u) axis.y = -axis.y;
  if (code & 0x200000u) axis.z = -axis.z;
  axis.Normalize();
  return axis;
}

float ORB_PackedRotationAngle(const uint8_t bytes[ORB_PACKED_ROTATION_BYTES]) {
  uint32_t code = uint32_t(bytes[3]) | (uint32_t(bytes[4]) << 8);
  return float(code) * ORB_PACKED_ANGLE_STEP;
}

void ORB_UnpackRotation(const uint8_t bytes[ORB_PACKED_ROTATION_BYTES], float quat[4]) {
  VVec3 axis = ORB_PackedRotationAxis(bytes);
  float half = ORB_PackedRotationAngle(bytes) * 0.5f;
  float s = std::sin(half);
  quat[0] = axis.x * s;
  quat[1] = axis.y * s;
  quat[2] = axis.z * s;
  quat[3] = std::cos(half);
}

void ORB_QuatFromAxes(const VAxes3& axes, float quat[4]) {
  float m[3][3];
  for (uint32_t i = 0; i < 3; ++i) {
    VVec3 row = axes[i];
    float length = row.Length();
    if (length > 0.0f) row *= 1.0f / length;
    m[i][0] = row.x;
    m[i][1] = row.y;
    m[i][2] = row.z;
  }
  float trace = m[0][0] + m[1][1] + m[2][2];
  // With a positive trace, w comes from the square root. For identity axes the trace is 3, so s =
  // 2, w = 1, and x, y and z are 0.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f);
    float f = 0.5f / s;
    quat[3] = s * 0.5f;
    quat[0] = (m[1][2] - m[2][1]) * f;
    quat[1] = (m[2][0] - m[0][2]) * f;
    quat[2] = (m[0][1] - m[1][0]) * f;
    return;
  }
  // The largest diagonal element picks the component that is computed from the
  // square root, which keeps the division well away from 0.
  uint32_t i = 0;
  if (m[1][1] > m[0][0]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  uint32_t j = (i + 1) % 3;
  uint32_t k = (j + 1) % 3;
  float s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
  // For a proper rotation, s is at least 1 here. Only other matrices can make it 0, and f = 0 then
  // leaves the other three components at 0.
  float f = s != 0.0f ? 0.5f / s : 0.0f;
  quat[i] = s * 0.5f;
  quat[3] = (m[j][k] - m[k][j]) * f;
  quat[j] = (m[i][j] + m[j][i]) * f;
  quat[k] = (m[i][k] + m[k][i]) * f;
}

VAxes3 SOrbStoredTurn::Keep(const float stored[4]) {
  std::memcpy(quat, stored, sizeof quat);
  axes = ORB_AxesFromQuat(stored);
  kept = true;
  return axes;
}

void SOrbStoredTurn::QuatFor(const VAxes3& current, float out[4]) const {
  // The axes are compared bit for bit, so any change to them, even a rounding one, falls back to a
  // freshly computed quaternion.
  if (kept && std::memcmp(&current, &axes, sizeof(VAxes3)) == 0) {
    std::memcpy(out, quat, sizeof quat);
    return;
  }
  ORB_QuatFromAxes(current, out);
}

}  // namespace TRV
