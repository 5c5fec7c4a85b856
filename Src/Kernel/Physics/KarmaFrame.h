// Frame arithmetic of the Karma abilities, and the Karma frame that places Karma's
// space inside the world.
//
// A frame F maps a local point x to its parent as x0 s0 A0 + x1 s1 A1 + x2 s2 A2 + o
// (VCoords3: axis rows A, origin o, scale s). "F then G" (F expressed in G's
// parent) is `F << G`; "F relative to G" is `F >> G`. With unequal scales the
// composition is not associative in its origin, so a chain F then G then H is
// always grouped from the right: F << (G << H).
//
// Karma space sits in the world through a Karma frame K: a world point p has the
// Karma coordinates p >> K, a world direction d the Karma components d >> K.axes
// (no scale), and a Karma point k lies at k << K.
#pragma once

#include <cstdint>

#include "Core/Vec.h"

namespace TRV {

// The studio's Karma frame: Karma's third axis is the world's up (second) axis and
// one Karma unit is 50 world units. Its axes have a negative determinant.
VCoords3 KarmaFrameDefault();

// The inverse frame of `f`: transposed axes, scale 1/s and the origin whose
// components are (Ai . -o) / si. It undoes `f` exactly when f's three scale
// components are equal; with unequal ones a frame cannot express the inverse and
// this is the closest one (scale applied after the turn instead of before).
VCoords3 KarmaFrameInverse(const VCoords3& f);

// Whether the axes turn a right-handed set into a left-handed one (determinant
// below 0).
bool KarmaFrameIsMirrored(const VAxes3& axes);

// Karma coordinates of a world point and Karma components of a world direction.
inline VVec3 KarmaPointFromWorld(const VCoords3& karma, const VVec3& p) { return p >> karma; }
inline VVec3 KarmaDirFromWorld(const VCoords3& karma, const VVec3& d) { return d >> karma.axes; }

// How the driver mixes a node's animated frame `a` with Karma's frame `b`, each
// component by its own mode (EKarmaBlendMode: 0 keep a, 1 take b, 2 mix by `w`; any
// other value keeps a). Origins and scales mix linearly. Rotations mix as unit
// quaternions of the normalised axes: a's when the two are within 0.001 in every
// component, else along the shorter arc, spherically unless the angle is too close
// to 0 or half a turn (or not finite), where they mix linearly and are normalised.
VCoords3 KarmaFrameBlend(const VCoords3& a, const VCoords3& b, float w, int32_t rotationMode,
                         int32_t translationMode, int32_t scaleMode);

}  // namespace TRV
