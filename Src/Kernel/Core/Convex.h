// Planes and the convex volumes they bound. A plane's normal points out of the
// volume; a point is outside a plane when its signed distance passes 0.001, and
// inside a volume when it is outside none of its planes (so an empty volume holds
// every point).
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Vec.h"

namespace TRV {

class VPlane3 {
 public:
  // How far past a plane a point must lie to count as outside it.
  static constexpr float OutsideMargin = 0.001f;

  VPlane3() = default;  // left as it is
  VPlane3(const VVec3& aNormal, float aOffset) : normal(aNormal), d(aOffset) {}
  // The plane through `point` with `aNormal` scaled to unit length.
  VPlane3(const VVec3& aNormal, const VVec3& point) : normal(aNormal) {
    normal.Normalize();
    d = -(normal | point);
  }

  // Signed distance of `p`: positive on the side the normal points to.
  float Distance(const VVec3& p) const { return (normal | p) + d; }
  bool IsOutside(const VVec3& p) const { return Distance(p) > OutsideMargin; }

  VVec3 normal;
  float d;  // offset: -(normal . any point on the plane)
};

// Whether `p` lies inside the volume bounded by `planes`.
bool VEC_ConvexContains(const TDatArray<VPlane3>& planes, const VVec3& p);

// Kept for the library's interface: computes nothing and returns 0. Its arrays are
// copies and are discarded.
uint32_t VEC_ConvexHull(uint32_t count, VVec3* points, TDatArray<VVec3> hull, TDatArray<uint32_t> indices);

}  // namespace TRV
