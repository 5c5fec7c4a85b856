// The file axes of PSK and PSA data against the studio's axes, the frame arithmetic
// of the PSA import, and the packed forms of bone-frame data. Pure functions: none
// allocates, fails or keeps state.
//
// Quaternions are four floats x, y, z, w (vector part first, as the files store
// them). Frames are VCoords3 whose axis rows multiply a row vector from the left.
#pragma once

#include <cstdint>

#include "Core/Vec.h"

namespace Meshport {

using TRV::VAxes3;
using TRV::VCoords3;
using TRV::VVec3;

// (x, y, z) -> (-y, z, x).
inline VVec3 UnrealToStudioVec3(const VVec3& v) { return VVec3(-v.y, v.z, v.x); }
// (x, y, z, w) -> (-y, z, x, w). in and out may be the same array.
inline void UnrealToStudioQuat(const float in[4], float out[4]) {
  const float x = in[0], y = in[1], z = in[2], w = in[3];
  out[0] = -y;
  out[1] = z;
  out[2] = x;
  out[3] = w;
}
// The axis-change frame: rows (0, 0, 1), (0, 1, 0), (-1, 0, 0), origin 0, scale 1.
VCoords3 UnrealToStudioAxes();
// The frame mirrored in x (R F R with R = diag(-1, 1, 1)); applying it twice gives
// the frame back. Inline: the PSA import mirrors every bone in every frame.
inline VCoords3 UnrealToStudioCoords(const VCoords3& frame) {
  VCoords3 c = frame;
  c.axes.x.y = -c.axes.x.y;
  c.axes.x.z = -c.axes.x.z;
  c.axes.y.x = -c.axes.y.x;
  c.axes.z.x = -c.axes.z.x;
  c.origin.x = -c.origin.x;
  return c;
}
// A file point taken into studio axes: the net effect of UnrealToStudioVec3, then
// the axes of UnrealToStudioAxes, then x negated, (x, y, z) -> (x, z, -y), as a
// plain reordering (no products with 0, so infinities stay where they are).
inline VVec3 UnrealToStudioPoint(const VVec3& p) { return VVec3(p.x, p.z, -p.y); }

// A followed by B (A expressed in B's frame). Inline: the PSA import composes every
// bone with each of its ancestors in every frame.
inline VCoords3 ComposeCoords(const VCoords3& a, const VCoords3& b) {
  VCoords3 c = a;
  c <<= b;
  return c;
}
// The frame F for which F followed by reference gives frame; exact for orthonormal
// reference axes.
inline VCoords3 RelativeCoords(const VCoords3& frame, const VCoords3& reference) {
  VCoords3 c = frame;
  c >>= reference;
  return c;
}

// The rotation rows of a quaternion (used as it is).
VAxes3 AxesFromQuat(const float q[4]);
// The quaternion of rotation rows (each row normalised first).
void QuatFromAxes(const VAxes3& axes, float q[4]);

// The 24-bit packed unit vector: bits 0-10 the y share, 11-20 the x share (folded
// when x dominates), 21-23 the signs of z, y, x. A zero-length or NaN vector packs
// as 0x000000 (+z).
uint32_t PackNormal3(float x, float y, float z);
// The 5-byte packed rotation: bytes 0-2 the packed axis, 3-4 the angle times
// 10430.379 (low 16 bits), both least significant byte first. A quaternion with a
// non-finite component writes the identity, FF 0F 00 00 00.
void PackQuat5(const float q[4], uint8_t out[5]);

}  // namespace Meshport
