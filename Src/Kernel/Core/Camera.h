// The camera: a coordinate frame in the world with a perspective projection and the
// six-plane view volume (frustum) that goes with it. It looks along its -z axis,
// with +y up and +x to the right. Screen positions run from 0 to 1, x to the right
// and y downwards; camera rotations take degrees.
#pragma once

#include "Core/Convex.h"
#include "Core/DatArray.h"
#include "Core/Line.h"
#include "Core/Vec.h"

namespace TRV {

class VCamera3 {
 public:
  // Plane order of the view volume.
  enum : uint32_t { PLANE_NEAR, PLANE_FAR, PLANE_LEFT, PLANE_RIGHT, PLANE_TOP, PLANE_BOTTOM, PLANE_COUNT };

  // Identity frame; six planes and the projection all zero (a volume that holds
  // everything) until BuildFrustum succeeds.
  VCamera3();
  VCamera3(const VCamera3&) = default;
  VCamera3& operator=(const VCamera3&) = default;

  // Move the frame exactly as a VCoords3 moves (with axes alone: rows and origin
  // turned, scale kept); view volume and projection stay.
  VCamera3& operator>>=(const VAxes3& axes);
  VCamera3& operator<<=(const VAxes3& axes);
  VCamera3& operator>>=(const VCoords3& coords) { frame >>= coords; return *this; }
  VCamera3& operator<<=(const VCoords3& coords) { frame <<= coords; return *this; }

  // Sets projection and view volume for a horizontal field of view in degrees, a
  // width / height aspect and the clipping distances. False, changing nothing,
  // when far is not beyond near or the aspect is not positive.
  bool BuildFrustum(float fov, float aspect, float nearDistance, float farDistance);

  // Whether a point in view (camera) or world coordinates is inside the volume.
  bool ViewContains(const VVec3& p) const;
  bool WorldContains(const VVec3& p) const { return ViewContains(p >> frame); }

  // Whether a line meets the volume; `nearT` and `farT` (either may be null)
  // receive the distances along the line where it enters and leaves. The entry
  // distance is negative when the line starts inside.
  bool ViewIntersects(const VLine3& line, float* nearT, float* farT) const;
  bool WorldIntersects(const VLine3& line, float* nearT, float* farT) const;

  // The line from the near plane to the far plane through a screen position.
  VLine3 ScreenToView(float x, float y) const;
  VLine3 ScreenToWorld(float x, float y) const;
  // Screen x and y of a point, and its depth: 0 on the near plane, 1 on the far.
  VVec3 ViewToScreen(const VVec3& p) const;
  VVec3 WorldToScreen(const VVec3& p) const { return ViewToScreen(p >> frame); }

  // Each axis row turns about a fixed world axis, whatever the camera's current
  // orientation; origin and scale stay. Degrees.
  void TurnLeft(float degrees);   // about y: (1,0,0) -> (cos, 0, -sin)
  void TurnRight(float degrees) { TurnLeft(-degrees); }
  void LookUp(float degrees);     // about x: (0,1,0) -> (0, cos, sin)
  void LookDown(float degrees) { LookUp(-degrees); }
  void TiltLeft(float degrees);   // about z: (1,0,0) -> (cos, sin, 0)
  void TiltRight(float degrees) { TiltLeft(-degrees); }

  // Turns the camera to look at `target` from where it stands, keeping world up
  // (world x when looking almost straight up or down). A target at the origin
  // itself leaves the axes undefined.
  void WorldLookAt(const VVec3& target);

  VCoords3 frame;             // the camera's axes, origin and scale in the world
  TDatArray<VPlane3> planes;  // the view volume in camera coordinates, PLANE_COUNT planes
  float xScale = 0.0f;        // cot(horizontal half field of view)
  float yScale = 0.0f;        // aspect x cot(horizontal half field of view)
  float zScale = 0.0f;        // depth scale: far / (far - near)
  float zOffset = 0.0f;       // depth offset: -near x far / (far - near)
  float nearDistance = 0.0f;  // distance of the near plane
  float farDistance = 0.0f;   // distance of the far plane
};

}  // namespace TRV
