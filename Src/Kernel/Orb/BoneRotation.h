// Rotations of bones as they are stored: the unit quaternion of a bone's axes in a
// bone hierarchy block, and the five-byte packed rotation of a bone animation
// frame, which the animation abilities and the renderer decode as well.
//
// Packed rotation, five bytes:
//   bytes 0-2  little-endian 24-bit axis code v: a = bits 20..11, b = bits 10..0;
//              when a + b >= 2047 both fold (a := 2047 - a, b := 2047 - b); the
//              axis is (a, b, 2046 - a - b) with x, y, z negated by bits 23, 22,
//              21, scaled to unit length (the 24-bit direction code of the vector
//              math)
//   bytes 3-4  little-endian 16-bit angle code u: u x 2pi/65536 radians, so 0 to
//              65535 cover one turn
// The rotation is the unit quaternion (axis sin(angle/2), cos(angle/2)).
//
// Quaternions are four floats in the order x, y, z, w.
#pragma once

#include <cstdint>
#include <cstring>

#include "Core/Vec.h"

namespace TRV {

// Bytes of one packed rotation.
constexpr uint32_t ORB_PACKED_ROTATION_BYTES = 5;
// Radians per step of the angle code: the single-precision value of 2pi/65536.
constexpr float ORB_PACKED_ANGLE_STEP = 9.5873795e-5f;

// The unit axis of a packed rotation.
VVec3 ORB_PackedRotationAxis(const uint8_t bytes[ORB_PACKED_ROTATION_BYTES]);
// The angle of a packed rotation in radians, 0 up to (not including) one turn.
float ORB_PackedRotationAngle(const uint8_t bytes[ORB_PACKED_ROTATION_BYTES]);
// Decodes a packed rotation into `quat`.
void ORB_UnpackRotation(const uint8_t bytes[ORB_PACKED_ROTATION_BYTES], float quat[4]);

// The axes (rows) of a quaternion, used as it is without normalising it: the rows
// (1 - 2(y2 + z2), 2(xy + zw), 2(xz - yw)), (2(xy - zw), 1 - 2(x2 + z2), 2(yz + xw)),
// (2(xz + yw), 2(yz - xw), 1 - 2(x2 + y2)).
inline VAxes3 ORB_AxesFromQuat(const float quat[4]) { return VAxes3(quat); }
// The quaternion of a set of axes. Each axis is first scaled to unit length (an
// axis of length 0 is left as it is); the rows are then read as a rotation matrix.
// A proper rotation gives the unit quaternion that ORB_AxesFromQuat turns back into
// the same rows (up to rounding); other matrices give some quaternion.
void ORB_QuatFromAxes(const VAxes3& axes, float quat[4]);

// A rotation as a block stored it. Axes made from a quaternion do not give those
// bits back when turned into one again, so a type that keeps rotations as axes
// keeps the quaternion it read beside them, and stores it again as long as the
// axes are still the ones it gave: a block read and saved stays byte for byte.
struct SOrbStoredTurn {
  float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // as read
  VAxes3 axes;                               // what it was read as
  bool kept = false;                         // nothing read yet

  // Keeps `stored` and the axes it is read as, and returns them.
  VAxes3 Keep(const float stored[4]);
  // The quaternion to store for `current`: the one read while `current` are the
  // axes it gave, else ORB_QuatFromAxes of them.
  void QuatFor(const VAxes3& current, float out[4]) const;
};

}  // namespace TRV
