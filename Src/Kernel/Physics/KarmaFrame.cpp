/*
 * Implements the frame helpers: the studio's default Karma frame, an inverse built from transposed
 * axes, a mirror test, and the blend the driver uses to mix animated node frames with simulated
 * ones. The blend treats rotation, origin and scale separately. Rotation goes through quaternions
 * in MixAxes, while origin and scale go through the linear MixVec.
 */
#include "Physics/KarmaFrame.h"

#include <cmath>

#include "Orb/BoneRotation.h"

namespace TRV {

VCoords3 KarmaFrameDefault() {
  return VCoords3(VAxes3(VVec3(0, 0, 1), VVec3(-1, 0, 0), VVec3(0, 1, 0)), VVec3(0, 0, 0), VVec3(50, 50, 50));
}

VCoords3 KarmaFrameInverse(const VCoords3& f) {
  const VAxes3& a = f.axes;
  VCoords3 inverse;
  inverse.axes = VAxes3(VVec3(a.x.x, a.y.x, a.z.x), VVec3(a.x.y, a.y.y, a.z.y), VVec3(a.x.z, a.y.z, a.z.z));
  inverse.scale = VVec3(1.0f / f.scale.x, 1.0f / f.scale.y, 1.0f / f.scale.z);
  VVec3 back = -f.origin;
  // Worked example: identity axes, scale 2 and origin (10, 0, 0) give scale 0.5 and origin (-10/2,
  // 0, 0) = (-5, 0, 0). The inverse then maps the point (10, 0, 0) to 10 * 0.5 - 5 = 0.
  inverse.origin = VVec3((a.x | back) / f.scale.x, (a.y | back) / f.scale.y, (a.z | back) / f.scale.z);
  return inverse;
}

// The cross product of the first two rows, dotted with the third, is the determinant of the row
// matrix.
bool KarmaFrameIsMirrored(const VAxes3& axes) { return ((axes.x ^ axes.y) | axes.z) < 0.0f; }

namespace {

constexpr int32_t kKeep = 0, kApply = 1, kFactor = 2;

VVec3 MixVec(const VVec3& a, const VVec3& b, float w, int32_t mode) {
  if (mode == kApply) return b;
  if (mode == kFactor) return a * (1.0f - w) + b * w;
  return a;
}

VAxes3 MixAxes(const VAxes3& a, const VAxes3& b, float w) {
  float qa[4], qb[4];
  ORB_QuatFromAxes(a, qa);
  ORB_QuatFromAxes(b, qb);
  bool same = true;
  // The test compares components, not rotations. So q and -q, which are the same turn, are not
  // caught here; they are handled by the sign flip below.
  for (int i = 0; i < 4; ++i) same = same && std::fabs(qa[i] - qb[i]) <= 0.001f;
  if (same) return VAxes3(qa);

  float cosTheta = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  // Negating one quaternion keeps the rotation but makes the arc the shorter one (angle at most
  // half a turn).
  if (cosTheta < 0.0f) {
    for (float& c : qb) c = -c;
    cosTheta = -cosTheta;
  }
  const float theta = std::acos(cosTheta);
  float q[4];
  // Near 0 or half a turn, sinTheta is near 0 and the spherical weights would divide by it.
  // Rounding can also push cosTheta just past 1, and then acos gives NaN.
  if (1.0f - cosTheta <= 0.001f || theta < 0.001f || VEC_PI - theta < 0.001f || !std::isfinite(theta)) {
    float length2 = 0.0f;
    for (int i = 0; i < 4; ++i) {
      q[i] = qa[i] * (1.0f - w) + qb[i] * w;
      length2 += q[i] * q[i];
    }
    const float length = std::sqrt(length2);
    if (length > 0.0f)
      for (float& c : q) c /= length;
  } else {
    const float sinTheta = std::sin(theta);
    // Worked example: theta = pi/2 and w = 0.5 give fa = fb = sin(pi/4) / 1, about 0.707, the
    // midpoint on the arc.
    const float fa = std::sin((1.0f - w) * theta) / sinTheta, fb = std::sin(w * theta) / sinTheta;
    for (int i = 0; i < 4; ++i) q[i] = qa[i] * fa + qb[i] * fb;
  }
  return VAxes3(q);
}

}  // namespace

VCoords3 KarmaFrameBlend(const VCoords3& a, const VCoords3& b, float w, int32_t rotationMode,
                         int32_t translationMode, int32_t scaleMode) {
  VCoords3 c;
  c.axes = rotationMode == kApply ? b.axes : rotationMode == kFactor ? MixAxes(a.axes, b.axes, w) : a.axes;
  c.origin = MixVec(a.origin, b.origin, w, translationMode);
  c.scale = MixVec(a.scale, b.scale, w, scaleMode);
  return c;
}

}  // namespace TRV
