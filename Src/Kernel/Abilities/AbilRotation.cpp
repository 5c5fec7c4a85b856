/*
 * Implements the shared axes blend as a quaternion slerp, with a normalised linear blend as the
 * fallback.
 */
#include "Abilities/AbilRotation.h"

#include <cmath>

#include "Orb/BoneRotation.h"

namespace TRV {

VAxes3 ABIL_InterpolateAxes(const VAxes3& p, const VAxes3& q, float s) {
  float a[4], b[4];
  ORB_QuatFromAxes(p, a);
  ORB_QuatFromAxes(q, b);
  bool differ = false;
  for (int i = 0; i < 4; ++i) differ = differ || VEC_Abs(a[i] - b[i]) > 0.001f;
  if (!differ) return VAxes3(a);
  float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // q and -q are the same rotation, so flipping b makes the dot product positive and keeps the
  // blend on the shorter arc, e.g. c = -0.9 becomes 0.9.
  if (c < 0.0f) {
    for (float& v : b) v = -v;
    c = -c;
  }
  float r[4];
  const float theta = 1.0f - c > 0.001f ? std::acos(c) : 0.0f;
  if (1.0f - c > 0.001f && theta >= 0.001f && 3.1415925f - theta >= 0.001f && std::isfinite(theta)) {
    const float sinTheta = std::sin(theta);
    const float wa = std::sin((1.0f - s) * theta) / sinTheta, wb = std::sin(s * theta) / sinTheta;
    for (int i = 0; i < 4; ++i) r[i] = a[i] * wa + b[i] * wb;
  } else {
    // Near 0 or pi, sin(theta) is close to zero and the slerp weights would blow up.
    for (int i = 0; i < 4; ++i) r[i] = a[i] * (1.0f - s) + b[i] * s;
    const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    if (len > 0.0f)
      for (float& v : r) v /= len;
  }
  return VAxes3(r);
}

}  // namespace TRV
