/*
 * Tests a point against a convex volume, stopping at the first plane that has it outside.
 */
#include "Core/Convex.h"

namespace TRV {

bool VEC_ConvexContains(const TDatArray<VPlane3>& planes, const VVec3& p) {
  for (const VPlane3& plane : planes)
    if (plane.IsOutside(p)) return false;
  return true;
}

uint32_t VEC_ConvexHull(uint32_t, VVec3*, TDatArray<VVec3>, TDatArray<uint32_t>) { return 0; }

}  // namespace TRV
