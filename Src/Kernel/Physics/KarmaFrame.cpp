#include "Physics/KarmaFrame.h"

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
  inverse.origin = VVec3((a.x | back) / f.scale.x, (a.y | back) / f.scale.y, (a.z | back) / f.scale.z);
  return inverse;
}

bool KarmaFrameIsMirrored(const VAxes3& axes) { return ((axes.x ^ axes.y) | axes.z) < 0.0f; }

}  // namespace TRV
