// A line (or ray) with a unit direction.
#pragma once

#include "Core/Vec.h"

namespace TRV {

class VLine3 {
 public:
  VLine3() = default;  // origin and direction left as they are
  // The line from `a` through `b`: origin a, direction b - a scaled to unit length
  // (zero when a equals b).
  VLine3(const VVec3& a, const VVec3& b) : origin(a), direction(b - a) { direction.Normalize(); }

  // The point at distance `t` along the line.
  VVec3 At(float t) const { return origin + direction * t; }

  VVec3 origin;
  VVec3 direction;  // unit length
};

}  // namespace TRV
