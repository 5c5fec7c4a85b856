// Roll, pitch and yaw of a ragdoll frame, as the edit pages show and change
// orientations. The frame of angles (roll, pitch, yaw) is the identity turned
// about z by roll, then about x by pitch, then about y by yaw (each about the
// fixed parent axes): its axes are the columns of Ry(yaw) Rx(pitch) Rz(roll).
//
// The angles of a frame come back from its axes only while the third axis stays
// away from the vertical (|z.y| below 0.999, a pitch below about 87.4 degrees);
// nearer to it yaw is taken as 0 and the turn about the vertical shows as roll.
#pragma once

#include "Core/Vec.h"

namespace TRV {

// Pi as the pages convert with it: the single-precision 3.1415925 (0x40490FDA).
constexpr float RAGDOLL_PI = 3.1415925f;

// Roll, pitch and yaw in radians of the rotation held by `axes`. The axes are read
// as they are (they are not made unit length or orthogonal first).
VEulers3 RagdollRollPitchYaw(const VAxes3& axes);
// The axes of the rotation by the given angles in radians.
VAxes3 RagdollAxesFromRollPitchYaw(const VEulers3& angles);

// Radians to degrees and back with RAGDOLL_PI, in single precision.
inline float RagdollDegrees(float radians) { return radians * 180.0f / RAGDOLL_PI; }
inline float RagdollRadians(float degrees) { return degrees * RAGDOLL_PI / 180.0f; }

}  // namespace TRV
