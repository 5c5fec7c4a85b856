// An oriented box: fifteen floats, the three axis vectors, the centre and the size.
#pragma once

#include "Core/Vec.h"

namespace TRV {

class VBox3 {
 public:
  // Identity axes, centre (0, 0, 0), size (1, 1, 1).
  VBox3() : centre(0.0f, 0.0f, 0.0f), size(1.0f, 1.0f, 1.0f) {}
  VBox3(const VAxes3& aAxes, const VVec3& aCentre, const VVec3& aSize) : axes(aAxes), centre(aCentre), size(aSize) {}

  VAxes3 axes;   // the box's own x, y and z directions
  VVec3 centre;  // in the coordinates the axes are given in
  VVec3 size;    // extent along each of the box's axes
};

}  // namespace TRV
