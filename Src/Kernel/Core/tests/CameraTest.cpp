/*
 * Checks the camera's view volume and the vector types it rests on: a line through two points, a
 * plane's scaled normal and margin, the frustum planes and scales built from field of view, aspect
 * and near and far distances, then containment and ray clipping in view and world space, the
 * screen, view and world mappings, turns about world axes, look-at, and moving the frame by
 * coordinates. The fixture builds a 90-degree, aspect 1 frustum from 1 to 100 for each TEST_F. The
 * camera looks along -z in view space, so points in front have negative z. Near and Str give
 * per-component tolerant comparison with readable failures, and Ray normalises its direction so
 * line parameters are distances.
 */
#include "Core/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace TRV;

namespace {

std::string Str(const VVec3& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", v.x, v.y, v.z);
  return text;
}

::testing::AssertionResult Near(const VVec3& actual, const VVec3& expected, float tolerance = 1e-4f) {
  if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
      std::fabs(actual.z - expected.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Str(actual) << " is not " << Str(expected);
}

// A view line with the given origin and unit direction.
VLine3 Ray(const VVec3& origin, const VVec3& direction) {
  VLine3 line;
  line.origin = origin;
  line.direction = direction;
  // Normalised, so a line parameter t equals distance from the origin.
  line.direction.Normalize();
  return line;
}

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cam.BuildFrustum(90, 1, 1, 100)); }
  VCamera3 cam;
};

}  // namespace

TEST(LineTest, ThroughTwoPoints) {
  // The direction (0, 3, 4) is normalised by its length 5 to (0, 0.6, 0.8). At(5) is the origin
  // plus 5 times that, which lands on the second point.
  VLine3 line(VVec3(1, 1, 1), VVec3(1, 4, 5));
  EXPECT_TRUE(Near(line.origin, VVec3(1, 1, 1)));
  EXPECT_TRUE(Near(line.direction, VVec3(0, 0.6f, 0.8f)));
  EXPECT_TRUE(Near(line.At(5), VVec3(1, 4, 5)));
}

TEST(PlaneTest, NormalIsScaledAndMarginCounts) {
  // The normal (0, 0, 2) is scaled to unit length, and d = -(normal · point) = -5. The plane is z
  // = 5; only points beyond it by more than a small margin (between 0.0005 and 0.002) are outside,
  // and an empty plane set contains every point.
  VPlane3 p(VVec3(0, 0, 2), VVec3(3, 4, 5));
  EXPECT_TRUE(Near(p.normal, VVec3(0, 0, 1)));
  EXPECT_FLOAT_EQ(p.d, -5);
  EXPECT_FALSE(p.IsOutside(VVec3(0, 0, 5.0005f)));
  EXPECT_TRUE(p.IsOutside(VVec3(0, 0, 5.002f)));
  EXPECT_FALSE(p.IsOutside(VVec3(9, 9, -100)));
  TDatArray<VPlane3> none;
  EXPECT_TRUE(VEC_ConvexContains(none, VVec3(1e30f, 0, 0)));
}

TEST(ConvexHullTest, ComputesNothing) {
  VVec3 points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  TDatArray<VVec3> hull;
  TDatArray<uint32_t> indices;
  EXPECT_EQ(VEC_ConvexHull(4, points, hull, indices), 0u);
  EXPECT_EQ(hull.GetCount(), 0u);
}

TEST(CameraFrustumTest, BuildTable) {
  // r is the component of a 45-degree side plane's unit normal.
  const float r = std::sqrt(0.5f);
  VCamera3 cam;
  ASSERT_TRUE(cam.BuildFrustum(90, 1, 1, 100));
  // With a 90-degree field, xScale = 1/tan 45 = 1. zScale is far/(far - near) = 100/99, and
  // zOffset is -near·far/(far - near) = -100/99.
  EXPECT_NEAR(cam.xScale, 1, 1e-5);
  EXPECT_NEAR(cam.yScale, 1, 1e-5);
  EXPECT_FLOAT_EQ(cam.zScale, 100.0f / 99);
  EXPECT_FLOAT_EQ(cam.zOffset, -100.0f / 99);
  EXPECT_EQ(cam.nearDistance, 1);
  EXPECT_EQ(cam.farDistance, 100);
  ASSERT_EQ(cam.planes.GetCount(), 6u);
  // Plane order is near, far, left, right, top, bottom. The near plane z = -1 has d = 1, the far
  // plane z = -100 has d = -100, and the four side planes pass through the eye with d = 0.
  struct Row { VVec3 normal; float d; } expected[] = {
      {{0, 0, 1}, 1}, {{0, 0, -1}, -100}, {{-r, 0, r}, 0}, {{r, 0, r}, 0}, {{0, r, r}, 0}, {{0, -r, r}, 0},
  };
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_TRUE(Near(cam.planes[i].normal, expected[i].normal, 1e-5f)) << "plane " << i;
    EXPECT_FLOAT_EQ(cam.planes[i].d, expected[i].d) << "plane " << i;
  }

  // Aspect 0.75: the vertical half-angle is 60 degrees, not atan(tan(45) / 0.75).
  ASSERT_TRUE(cam.BuildFrustum(90, 0.75f, 1, 100));
  EXPECT_TRUE(Near(cam.planes[VCamera3::PLANE_TOP].normal, VVec3(0, 0.5f, 0.8660254f), 1e-5f));
  EXPECT_TRUE(Near(cam.planes[VCamera3::PLANE_BOTTOM].normal, VVec3(0, -0.5f, 0.8660254f), 1e-5f));
  EXPECT_NEAR(cam.yScale, 0.75f, 1e-5);

  // Refusals change nothing.
  VCamera3 before = cam;
  EXPECT_FALSE(cam.BuildFrustum(90, 1, 100, 1));
  EXPECT_FALSE(cam.BuildFrustum(90, 1, 5, 5));
  EXPECT_FALSE(cam.BuildFrustum(90, 0, 1, 100));
  EXPECT_FALSE(cam.BuildFrustum(90, -1, 1, 100));
  EXPECT_EQ(cam.yScale, before.yScale);
  EXPECT_EQ(cam.farDistance, before.farDistance);
  EXPECT_TRUE(Near(cam.planes[VCamera3::PLANE_TOP].normal, before.planes[VCamera3::PLANE_TOP].normal, 0));
}

// An unbuilt camera has no planes, so like an empty plane set it contains any point.
TEST(CameraFrustumTest, UnbuiltVolumeHoldsEverything) {
  VCamera3 cam;
  EXPECT_TRUE(cam.ViewContains(VVec3(0, 0, 50)));
  EXPECT_TRUE(cam.ViewContains(VVec3(-1e6f, 3, 0)));
}

TEST_F(CameraTest, Containment) {
  // At z = -10 the side planes are at |x| = 10 and |y| = 10, so x = 9 is inside and 11 outside. z
  // = -0.5 lies before the near plane, and z = 5 is behind the eye.
  struct Case { VVec3 p; bool inside; } cases[] = {
      {{0, 0, -10}, true},     {{0, 0, -0.5f}, false},   {{0, 0, -0.9995f}, true},  // 0.0005 past the near plane
      {{0, 0, -100}, true},    {{0, 0, -100.01f}, false}, {{9, 0, -10}, true},
      {{11, 0, -10}, false},   {{0, -11, -10}, false},   {{0, 9.9f, -10}, true},  {{0, 0, 5}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(cam.ViewContains(c.p), c.inside) << Str(c.p);

  // The same in the world with the camera standing at (0, 0, 20).
  cam.frame.origin = VVec3(0, 0, 20);
  EXPECT_TRUE(cam.WorldContains(VVec3(0, 0, 10)));
  EXPECT_FALSE(cam.WorldContains(VVec3(0, 0, 19.5f)));
}

TEST_F(CameraTest, LineClipping) {
  struct Case {
    VVec3 origin, direction;
    bool hits;
    float tNear, tFar;
  } cases[] = {
      {{0, 0, 0}, {0, 0, -1}, true, 1, 100},
      {{0, 0, -50}, {0, 0, -1}, true, -49, 50},          // starts inside: negative entry
      {{0, 0, -200}, {1, 0, 0}, false, 0, 0},            // along the far plane, beyond it
      {{0, 0, -50}, {1, 0, 0}, true, -50, 50},           // across, between the side planes
      {{0, 0, 10}, {0, 0, 1}, false, 0, 0},              // pointing away
      {{-100, 0, -10}, {1, 0, 0}, true, 90, 110},
      {{0, 50, -10}, {0, 0, -1}, true, 40, 90},          // enters through the top plane
      {{0, 200, -10}, {0, 0, -1}, false, 0, 0},          // leaves the far plane before entering the top
  };
  for (const Case& c : cases) {
    // The 12345 sentinels show that a miss leaves both outputs untouched.
    float tNear = 12345, tFar = 12345;
    bool hits = cam.ViewIntersects(Ray(c.origin, c.direction), &tNear, &tFar);
    SCOPED_TRACE(Str(c.origin) + " along " + Str(c.direction));
    EXPECT_EQ(hits, c.hits);
    if (c.hits) {
      EXPECT_NEAR(tNear, c.tNear, 1e-3);
      EXPECT_NEAR(tFar, c.tFar, 1e-3);
    } else {
      EXPECT_EQ(tNear, 12345);
      EXPECT_EQ(tFar, 12345);
    }
  }
  // Both output pointers may be null when only the hit matters.
  EXPECT_TRUE(cam.ViewIntersects(Ray(VVec3(0, 0, 0), VVec3(0, 0, -1)), nullptr, nullptr));
}

TEST_F(CameraTest, WorldClippingGivesWorldDistances) {
  // Camera at (5, 0, 0) looking along world -x, scaled 2 in its own units.
  cam.frame.origin = VVec3(5, 0, 0);
  cam.TurnLeft(90);
  cam.frame.scale = VVec3(2, 2, 2);
  float tNear, tFar;
  ASSERT_TRUE(cam.WorldIntersects(Ray(VVec3(5, 0, 0), VVec3(-1, 0, 0)), &tNear, &tFar));
  EXPECT_NEAR(tNear, 2, 1e-3);
  EXPECT_NEAR(tFar, 200, 1e-2);
  EXPECT_FALSE(cam.WorldIntersects(Ray(VVec3(5, 0, 0), VVec3(1, 0, 0)), nullptr, nullptr));
}

TEST_F(CameraTest, ScreenAndView) {
  struct Case { VVec3 view, screen; } cases[] = {
      {{0, 0, -1}, {0.5f, 0.5f, 0}},
      {{0, 0, -100}, {0.5f, 0.5f, 1}},
      {{1, 0, -2}, {0.75f, 0.5f, 0.01010101f}},
      {{0, -1, -4}, {0.5f, 0.625f, (4 * 100.0f / 99 - 100.0f / 99) / 100}},
      {{-10, 10, -10}, {0, 0, (10 * 100.0f / 99 - 100.0f / 99) / 100}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(cam.ViewToScreen(c.view), c.screen, 1e-5f)) << Str(c.view);

  // The line starts on the near plane and, at the centre, points straight along -z.
  VLine3 centre = cam.ScreenToView(0.5f, 0.5f);
  EXPECT_TRUE(Near(centre.origin, VVec3(0, 0, -1)));
  EXPECT_TRUE(Near(centre.direction, VVec3(0, 0, -1)));
  VLine3 corner = cam.ScreenToView(0, 0);  // top left: up and to the left
  EXPECT_TRUE(Near(corner.origin, VVec3(-1, 1, -1)));
  EXPECT_TRUE(Near(corner.direction, VVec3(-1, 1, -1) * (1 / std::sqrt(3.0f))));
}

TEST_F(CameraTest, ScreenToWorldAndBack) {
  cam.frame.origin = VVec3(3, -2, 7);
  // An arbitrary position and orientation, so the round trip does not rest on identity axes.
  cam.frame.axes = VAxes3(VEulers3(0.2f, -0.4f, 1.1f));
  for (VVec3 s : {VVec3(0.5f, 0.5f, 0), VVec3(0.1f, 0.8f, 0), VVec3(0.9f, 0.3f, 0)}) {
    VLine3 world = cam.ScreenToWorld(s.x, s.y);
    EXPECT_NEAR(world.direction.Length(), 1, 1e-5);
    VVec3 onScreen = cam.WorldToScreen(world.origin);
    EXPECT_NEAR(onScreen.x, s.x, 1e-4) << Str(s);
    EXPECT_NEAR(onScreen.y, s.y, 1e-4) << Str(s);
    EXPECT_NEAR(onScreen.z, 0, 1e-4) << "the line starts on the near plane";
    // Any point further along the line must project to the same screen spot, deeper than the near
    // plane.
    VVec3 further = cam.WorldToScreen(world.At(30));
    EXPECT_NEAR(further.x, s.x, 1e-4);
    EXPECT_NEAR(further.y, s.y, 1e-4);
    EXPECT_GT(further.z, 0);
  }
}

TEST_F(CameraTest, TurnsAboutFixedWorldAxes) {
  cam.frame.origin = VVec3(1, 2, 3);
  cam.TurnLeft(90);  // now looking along world -x
  EXPECT_TRUE(Near(cam.frame.axes.z * -1.0f, VVec3(-1, 0, 0)));
  EXPECT_TRUE(Near(cam.frame.origin, VVec3(1, 2, 3), 0));
  // LookUp turns about world x, not the camera's own x (now world -z).
  cam.LookUp(90);
  EXPECT_TRUE(Near(cam.frame.axes.x, VVec3(0, 1, 0)));
  EXPECT_TRUE(Near(cam.frame.axes.y, VVec3(0, 0, 1)));
  EXPECT_TRUE(Near(cam.frame.axes.z, VVec3(1, 0, 0)));
  // Undoing both turns in reverse order brings the axes back to identity.
  cam.LookDown(90);
  cam.TurnRight(90);
  EXPECT_TRUE(Near(cam.frame.axes.x, VVec3(1, 0, 0)));
  EXPECT_TRUE(Near(cam.frame.axes.z, VVec3(0, 0, 1)));
  // 0.5235988 radians is 30 degrees; tilting left turns the camera's x axis toward world +y.
  cam.TiltLeft(30);
  EXPECT_TRUE(Near(cam.frame.axes.x, VVec3(std::cos(0.5235988f), std::sin(0.5235988f), 0)));
  cam.TiltRight(30);
  EXPECT_TRUE(Near(cam.frame.axes.y, VVec3(0, 1, 0)));
}

TEST_F(CameraTest, LookAt) {
  cam.frame.origin = VVec3(0, 0, 10);
  // The camera looks along its -z axis, so looking from (0, 0, 10) at the origin leaves the
  // identity axes.
  cam.WorldLookAt(VVec3(0, 0, 0));
  EXPECT_TRUE(Near(cam.frame.axes.x, VVec3(1, 0, 0)));
  EXPECT_TRUE(Near(cam.frame.axes.y, VVec3(0, 1, 0)));
  EXPECT_TRUE(Near(cam.frame.axes.z, VVec3(0, 0, 1)));

  cam.frame.origin = VVec3(0, 10, 0);  // straight down: world x is the up hint
  cam.WorldLookAt(VVec3(0, 0, 0));
  EXPECT_TRUE(Near(cam.frame.axes.x, VVec3(0, 0, 1)));
  EXPECT_TRUE(Near(cam.frame.axes.y, VVec3(1, 0, 0)));
  EXPECT_TRUE(Near(cam.frame.axes.z, VVec3(0, 1, 0)));

  cam.frame.origin = VVec3(4, 5, -6);
  VVec3 target(-1, 2, 3);
  cam.WorldLookAt(target);
  // Whatever the positions, the target must project to the screen centre.
  VVec3 onScreen = cam.WorldToScreen(target);
  EXPECT_NEAR(onScreen.x, 0.5f, 1e-5);
  EXPECT_NEAR(onScreen.y, 0.5f, 1e-5);
}

TEST_F(CameraTest, FrameMovesLikeCoords) {
  VCoords3 parent(VAxes3(VEulers3(0.3f, 0, 0)), VVec3(1, 0, 0), VVec3(1, 1, 1));
  // Moving the camera by coordinates must match composing its frame directly. The projection
  // scales stay the same, >>= undoes <<=, and <<= with only axes also rotates the origin.
  VCoords3 expected = cam.frame << parent;
  VCamera3 copy = cam;
  copy <<= parent;
  EXPECT_TRUE(Near(copy.frame.axes.x, expected.axes.x, 0));
  EXPECT_TRUE(Near(copy.frame.origin, expected.origin, 0));
  EXPECT_EQ(copy.xScale, cam.xScale);
  copy >>= parent;
  EXPECT_TRUE(Near(copy.frame.origin, cam.frame.origin, 1e-6f));
  copy.frame.origin = VVec3(1, 2, 3);
  copy <<= parent.axes;
  EXPECT_TRUE(Near(copy.frame.origin, VVec3(1, 2, 3) << parent.axes, 0));
}
