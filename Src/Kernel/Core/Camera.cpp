/*
 * Implements the camera's movement, its six-plane view volume and projection, and the conversions
 * between world, view and screen positions. World queries first move points into the frame with
 * `>> frame`, run the view-space routine, and map results back with `<< frame`. Screen conversions
 * use the xScale, yScale and clip distances that BuildFrustum stores. The rotations share one
 * helper that applies a per-axis turn function to each axis row.
 */
#include "Core/Camera.h"

#include <cmath>

namespace TRV {

namespace {

// The largest finite float; it is the starting bound for the entry and exit distances.
constexpr float kLargest = 3.4028235e38f;
// A line whose direction changes a plane's value by less than this is treated as running along the
// plane.
constexpr float kParallel = 1e-6f;

// Converts to radians once, then rewrites each of the three rows with the same cosine and sine.
void TurnRows(VAxes3& axes, float degrees, VVec3 (*turn)(const VVec3&, float, float)) {
  float t = VEC_DegToRad(degrees);
  float c = std::cos(t), s = std::sin(t);
  for (uint32_t i = 0; i < 3; ++i) axes[i] = turn(axes[i], c, s);
}

// With 90 degrees (c 0, s 1), AboutY takes (1,0,0) to (0,0,-1).
VVec3 AboutY(const VVec3& v, float c, float s) { return VVec3(v.x * c + v.z * s, v.y, v.z * c - v.x * s); }
VVec3 AboutX(const VVec3& v, float c, float s) { return VVec3(v.x, v.y * c - v.z * s, v.y * s + v.z * c); }
VVec3 AboutZ(const VVec3& v, float c, float s) { return VVec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z); }

}  // namespace

VCamera3::VCamera3() {
  // The planes exist from the start, so the plane indices are valid before BuildFrustum.
  planes.AddZeroed(PLANE_COUNT);
}

VCamera3& VCamera3::operator>>=(const VAxes3& axes) {
  // Both the rows and the origin are turned, so the camera moves the way a VCoords3 does.
  frame.axes >>= axes;
  frame.origin >>= axes;
  return *this;
}

VCamera3& VCamera3::operator<<=(const VAxes3& axes) {
  frame.axes <<= axes;
  frame.origin <<= axes;
  return *this;
}

bool VCamera3::BuildFrustum(float fov, float aspect, float nearDistance_, float farDistance_) {
  // The negated comparisons also refuse NaN values.
  if (!(farDistance_ > nearDistance_) || !(aspect > 0.0f)) return false;
  // The vertical half-angle is the horizontal one divided by the aspect (not
  // derived through tangents), so with an aspect other than 1 the volume's top and
  // bottom differ slightly from the projection's edges. Kept: callers cull with it.
  float h = (fov / 2.0f) * VEC_PI / 180.0f;
  // For fov 90 and aspect 2: h is 45 degrees and v is 22.5 degrees, both in radians.
  float v = ((fov / aspect) / 2.0f) * VEC_PI / 180.0f;
  float ch = std::cos(h), sh = std::sin(h), cv = std::cos(v), sv = std::sin(v);
  // planes is public, so its count is restored before the indices are written.
  if (planes.GetCount() != PLANE_COUNT) {
    planes.Clear();
    planes.AddZeroed(PLANE_COUNT);
  }
  // The value n·p + d is positive outside; for the near plane, that is z greater than -near.
  planes[PLANE_NEAR] = VPlane3(VVec3(0, 0, 1), nearDistance_);
  planes[PLANE_FAR] = VPlane3(VVec3(0, 0, -1), -farDistance_);
  planes[PLANE_LEFT] = VPlane3(VVec3(-ch, 0, sh), 0.0f);
  planes[PLANE_RIGHT] = VPlane3(VVec3(ch, 0, sh), 0.0f);
  planes[PLANE_TOP] = VPlane3(VVec3(0, cv, sv), 0.0f);
  planes[PLANE_BOTTOM] = VPlane3(VVec3(0, -cv, sv), 0.0f);
  // Cotangent of the horizontal half-angle: 1 for fov 90.
  float cot = ch / sh;
  xScale = cot;
  yScale = aspect * cot;
  nearDistance = nearDistance_;
  farDistance = farDistance_;
  // With near 1 and far 101: zScale 1.01, zOffset -1.01. A point at z -1 then gets depth 0 and one
  // at z -101 gets depth 1.
  zScale = farDistance_ / (farDistance_ - nearDistance_);
  zOffset = -nearDistance_ * farDistance_ / (farDistance_ - nearDistance_);
  return true;
}

bool VCamera3::ViewContains(const VVec3& p) const { return VEC_ConvexContains(planes, p); }

bool VCamera3::ViewIntersects(const VLine3& line, float* nearT, float* farT) const {
  // The interval starts unbounded and each plane narrows it.
  float tNear = -kLargest, tFar = kLargest;
  for (const VPlane3& plane : planes) {
    // The denominator is how fast the plane value changes along the line; the numerator is its
    // value at the origin.
    float denominator = plane.normal | line.direction;
    float numerator = (plane.normal | line.origin) + plane.d;
    if (VEC_Abs(denominator) < kParallel) {
      // Running along the plane: entirely outside it or not restricted by it.
      if (numerator > kParallel) return false;
      continue;
    }
    float t = -numerator / denominator;
    // A growing plane value means the line heads out of the volume. If it crosses the plane behind
    // the origin, the origin is already outside and moving away.
    if (denominator > 0.0f) {  // leaves through this plane
      if (t < 0.0f) return false;
      if (t < tFar) tFar = t;
    } else if (t > tNear) {    // enters through it
      tNear = t;
    }
    // An empty interval means the line misses the volume.
    if (tFar < tNear) return false;
  }
  // tNear stays -kLargest when no plane is entered from outside.
  if (nearT) *nearT = tNear;
  if (farT) *farT = tFar;
  return true;
}

bool VCamera3::WorldIntersects(const VLine3& line, float* nearT, float* farT) const {
  // The line is carried into view space as two points, its origin and origin plus direction.
  VVec3 a = line.origin >> frame;
  VVec3 b = (line.origin + line.direction) >> frame;
  VLine3 view(a, b);
  float tNear, tFar;
  if (!ViewIntersects(view, &tNear, &tFar)) return false;
  // Distances along the view line become distances along the world line.
  auto toWorld = [&](float t) { return ((view.At(t) << frame) - line.origin) | line.direction; };
  if (nearT) *nearT = toWorld(tNear);
  if (farT) *farT = toWorld(tFar);
  return true;
}

VLine3 VCamera3::ScreenToView(float x, float y) const {
  // Maps 0..1 to -1..1, with y flipped: screen y 0 gives gy 1, the top.
  float gx = (x - 0.5f) * 2.0f;
  float gy = (y - 0.5f) * -2.0f;
  // For x 1, gx is 1 and the near point's x is near / xScale, the edge of the view.
  VVec3 nearPoint(nearDistance * gx / xScale, nearDistance * gy / yScale, -nearDistance);
  VVec3 farPoint(farDistance * gx / xScale, farDistance * gy / yScale, -farDistance);
  return VLine3(nearPoint, farPoint);
}

VLine3 VCamera3::ScreenToWorld(float x, float y) const {
  VLine3 view = ScreenToView(x, y);
  return VLine3(view.origin << frame, (view.origin + view.direction) << frame);
}

VVec3 VCamera3::ViewToScreen(const VVec3& p) const {
  // Reverses ScreenToView. Dividing by -z makes points farther away land nearer the screen centre.
  return VVec3((xScale * p.x / -p.z) * 0.5f + 0.5f, (yScale * p.y / -p.z) * -0.5f + 0.5f,
               (-p.z * zScale + zOffset) / farDistance);
}

void VCamera3::TurnLeft(float degrees) { TurnRows(frame.axes, degrees, AboutY); }
void VCamera3::LookUp(float degrees) { TurnRows(frame.axes, degrees, AboutX); }
void VCamera3::TiltLeft(float degrees) { TurnRows(frame.axes, degrees, AboutZ); }

void VCamera3::WorldLookAt(const VVec3& target) {
  // z points from the target to the camera because the camera looks along -z.
  VVec3 z = frame.origin - target;
  z.Normalize();
  // When z is nearly vertical, its cross product with world y would almost vanish, so world x is
  // used instead.
  VVec3 up = VEC_Abs(z.y) > 0.999f ? VVec3(1, 0, 0) : VVec3(0, 1, 0);
  // x = up × z and y = z × x give a right-handed set of rows.
  VVec3 x = up ^ z;
  x.Normalize();
  VVec3 y = z ^ x;
  y.Normalize();
  frame.axes = VAxes3(x, y, z);
}

}  // namespace TRV
