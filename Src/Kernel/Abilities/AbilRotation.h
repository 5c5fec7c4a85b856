// The rotation interpolation every node ability shares: two sets of axes, blended
// through their quaternions.
#pragma once

#include "Core/Vec.h"

namespace TRV {

// The rotation a fraction `s` of the way from `p` (s = 0) to `q` (s = 1). Axes are
// normalised and turned into quaternions; when no component differs by more than
// 0.001 the result is p's rotation exactly. Otherwise along the shortest arc:
// spherically when the angle is at least 0.001 from both 0 and pi, else linearly
// and normalised.
VAxes3 ABIL_InterpolateAxes(const VAxes3& p, const VAxes3& q, float s);

}  // namespace TRV
