#include "AxisConversion.h"

#include <cmath>

#include "Orb/BoneRotation.h"

namespace Meshport {

VCoords3 UnrealToStudioAxes() {
  return VCoords3(VAxes3(VVec3(0, 0, 1), VVec3(0, 1, 0), VVec3(-1, 0, 0)), VVec3(0, 0, 0), VVec3(1, 1, 1));
}

VAxes3 AxesFromQuat(const float q[4]) { return TRV::ORB_AxesFromQuat(q); }

void QuatFromAxes(const VAxes3& axes, float q[4]) { TRV::ORB_QuatFromAxes(axes, q); }

uint32_t PackNormal3(float x, float y, float z) { return VVec3(x, y, z).PackNormal3(); }

void PackQuat5(const float q[4], uint8_t out[5]) {
  float ax = 1.0f, ay = 0.0f, az = 0.0f;
  uint32_t code = 0;
  // A NaN or infinite component would reach acos and an integer conversion: the
  // rotation is taken as the identity instead.
  if (std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3])) {
    float w = q[3] < -1.0f ? -1.0f : (q[3] > 1.0f ? 1.0f : q[3]);
    float half = std::acos(w);
    float angle = 2.0f * half;
    float s = std::sin(half);
    if (std::fabs(s) >= 0.000001f) {
      float inv = 1.0f / s;
      float bx = q[0] * inv, by = q[1] * inv, bz = q[2] * inv;
      // A far from unit quaternion can overflow the axis: identity again.
      if (std::isfinite(bx) && std::isfinite(by) && std::isfinite(bz)) {
        ax = bx;
        ay = by;
        az = bz;
        code = static_cast<uint32_t>(angle * 10430.379f) & 0xFFFFu;
      }
    }
  }
  uint32_t axis = PackNormal3(ax, ay, az);
  out[0] = static_cast<uint8_t>(axis);
  out[1] = static_cast<uint8_t>(axis >> 8);
  out[2] = static_cast<uint8_t>(axis >> 16);
  out[3] = static_cast<uint8_t>(code);
  out[4] = static_cast<uint8_t>(code >> 8);
}

}  // namespace Meshport
