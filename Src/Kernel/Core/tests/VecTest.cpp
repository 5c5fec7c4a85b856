/*
 * The tests check VVec3 and VVec2 arithmetic, VEC_Abs, normalizing, the dominant axis, mirroring
 * and RGB/HSV conversion. They also check packing unit directions into 16- and 32-bit codes and
 * back, and building axes from quaternions and Euler angles. Last come VCoords3 frames, where <<
 * carries a point or frame out into the outer frame and >> carries it back. Near compares vectors
 * within a tolerance and prints both through Str when they differ.
 */
#include "Core/Vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace TRV;

namespace {

// Float pi for the angle tests; Near's tolerance absorbs the rounding it brings.
constexpr float kPi = 3.14159265358979f;

// Prints a vector with %g for failure messages; three %g floats fit well within 96 chars.
std::string Str(const VVec3& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", v.x, v.y, v.z);
  return text;
}

::testing::AssertionResult Near(const VVec3& actual, const VVec3& expected, float tolerance = 1e-5f) {
  // Each component must be within the tolerance on its own. A NaN in either vector fails, since
  // every comparison with it is false.
  if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
      std::fabs(actual.z - expected.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Str(actual) << " is not " << Str(expected);
}

}  // namespace

// Abs only clears the sign: -0 becomes +0, -infinity becomes +infinity, and a negative NaN stays
// NaN with its sign cleared.
TEST(VecTest, AbsClearsOnlyTheSignBit) {
  EXPECT_EQ(VEC_Abs(-2.5f), 2.5f);
  EXPECT_EQ(VEC_Abs(2.5f), 2.5f);
  EXPECT_FALSE(std::signbit(VEC_Abs(-0.0f)));
  EXPECT_EQ(VEC_Abs(-INFINITY), INFINITY);
  EXPECT_TRUE(std::isnan(VEC_Abs(-NAN)));
  EXPECT_FALSE(std::signbit(VEC_Abs(-NAN)));
}

// * and / work component by component, | is the dot product and ^ the cross product. For example,
// a ^ b is (12 + 15, 12 - 6, -5 - 8), that is (27, 6, -13).
TEST(VecTest, ArithmeticAndProducts) {
  VVec3 a(1, 2, 3), b(4, -5, 6);
  EXPECT_EQ(a + b, VVec3(5, -3, 9));
  EXPECT_EQ(a - b, VVec3(-3, 7, -3));
  EXPECT_EQ(a * b, VVec3(4, -10, 18));
  EXPECT_EQ(b / VVec3(2, 5, 3), VVec3(2, -1, 2));
  EXPECT_EQ(a * 2.0f, VVec3(2, 4, 6));
  // The parentheses are needed because | binds more loosely than ==.
  EXPECT_EQ((a | b), 4 - 10 + 18);
  EXPECT_EQ(a ^ b, VVec3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
  VVec3 c = b;
  c /= 2.0f;
  EXPECT_EQ(c, VVec3(2, -2.5f, 3));
  // A VVec3 converts to a float pointer over x, y and z in that order.
  const float* f = a;
  EXPECT_EQ(f[2], 3.0f);
  // Widening a VVec2 sets z to 0.
  EXPECT_EQ(VVec3(VVec2(7, 8)), VVec3(7, 8, 0));
  VVec2 d = VVec2(5, 1) - VVec2(2, 3);
  EXPECT_EQ(d.x, 3.0f);
  EXPECT_EQ(d.y, -2.0f);
}

TEST(VecTest, NormalizeReturnsTheOldLength) {
  VVec3 v(3, 0, 4);
  EXPECT_FLOAT_EQ(v.Length2(), 25.0f);
  // Normalize returns the length before it divides: (3, 0, 4) gives 5 and becomes (0.6, 0, 0.8).
  EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
  EXPECT_TRUE(Near(v, VVec3(0.6f, 0, 0.8f)));
  VVec3 zero(0, 0, 0);
  // A zero vector returns 0 and keeps its zeros rather than turning into NaNs.
  EXPECT_EQ(zero.Normalize(), 0.0f);
  EXPECT_EQ(zero, VVec3(0, 0, 0));
}

// Dominant gives the index of the component with the largest absolute value. (-1, 0.5, -3) gives
// 2; in (1, 2, -2) the tie between 2 and -2 goes to index 1; all zeros give 0.
TEST(VecTest, DominantPrefersTheLowerIndexOnTies) {
  struct Case { VVec3 v; uint32_t expected; } cases[] = {
      {{1, -1, 0.5f}, 0}, {{1, 2, -2}, 1}, {{0, 0, 0}, 0}, {{-1, 0.5f, -3}, 2}, {{2, -2, 2}, 0}, {{0, -1, 1}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.Dominant(), c.expected) << Str(c.v);
}

// The normal need not be unit length: each case matches v - 2 (v·n)/(n·n) n. So (1, 0, 0) against
// (1, 1, 0) gives (1, 0, 0) - (1, 1, 0) = (0, -1, 0).
TEST(VecTest, MirroredByScalesTheNormal) {
  EXPECT_TRUE(Near(VVec3(1, -1, 0).MirroredBy(VVec3(0, 2, 0)), VVec3(1, 1, 0)));
  EXPECT_TRUE(Near(VVec3(1, 0, 0).MirroredBy(VVec3(1, 1, 0)), VVec3(0, -1, 0)));
  // A zero normal leaves the vector unchanged.
  EXPECT_EQ(VVec3(1, 2, 3).MirroredBy(VVec3(0, 0, 0)), VVec3(1, 2, 3));
}

// Hue runs from 0 to 1 as a fraction of a turn, and pure red comes out as 1 rather than 0. Gray
// and black have hue and saturation 0.
TEST(VecTest, ColorConversions) {
  struct Case { VVec3 rgb, hsv; } toHsv[] = {
      {{1, 0, 0}, {1, 1, 1}},                // pure red is a full turn
      {{0, 1, 0}, {1.0f / 3, 1, 1}},
      {{0, 0, 1}, {2.0f / 3, 1, 1}},
      {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
      {{1, 1, 0}, {1.0f / 6, 1, 1}},
      {{0, 0.5f, 1}, {7.0f / 12, 1, 1}},
      {{1, 0.5f, 0.5f}, {1, 0.5f, 1}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : toHsv) EXPECT_TRUE(Near(c.rgb.ColorRGBToHSV(), c.hsv)) << "rgb " << Str(c.rgb);

  // Going back, hue 0 and hue 1 both give red. Saturation 0 gives gray whatever the hue, as with
  // hue 0.3 and value 0.25.
  Case toRgb[] = {
      {{1, 0, 0}, {1, 1, 1}},   {{0, 1, 1}, {0.5f, 1, 1}},        {{0.25f, 0.25f, 0.25f}, {0.3f, 0, 0.25f}},
      {{1, 0, 0}, {0, 1, 1}},   {{0, 1, 0}, {1.0f / 3, 1, 1}},     {{1, 0, 1}, {5.0f / 6, 1, 1}},
      {{0.5f, 0.25f, 0.25f}, {0, 0.5f, 0.5f}}, {{0, 0, 0}, {7.5f, 1, 1}},  // past the last sextant
  };
  for (const Case& c : toRgb) EXPECT_TRUE(Near(c.hsv.ColorHSVToRGB(), c.rgb)) << "hsv " << Str(c.hsv);
}

// By the cases, the top three bits of each code carry the signs of x, y and z. A negative x sets
// 0x8000 or 0x800000, y 0x4000 or 0x400000, and z 0x2000 or 0x200000. The zero vector packs as +z.
TEST(VecTest, PackNormalLayouts) {
  struct Case { VVec3 v; uint16_t code2; uint32_t code3; } cases[] = {
      {{0, 0, 1}, 0x0000, 0x000000},
      {{0, 0, -1}, 0x2000, 0x200000},
      {{1, 0, 0}, 0x00FF, 0x000FFF},       // h folds: 127 - 126 = 1, 127 - 0 = 127
      {{-1, 0, 0}, 0x80FF, 0x800FFF},
      {{0, 1, 0}, 0x007E, 0x0007FE},
      {{0, -1, 0}, 0x407E, 0x4007FE},
      {{1, 1, 0}, 0x1FBF, 0x1FFBFF},       // 63 / 1023: just below the fold
      {{1, 1, 1}, 0x152A, 0x1552AA},       // 42 / 682 each
      {{-1, -1, -1}, 0xF52A, 0xF552AA},
      {{3, -1, 0}, 0x50E0, 0x500E00},      // 94 -> 33, 31 -> 96; 1534 -> 513, 511 -> 1536
      {{0, 0, 0}, 0x0000, 0x000000},
      // Vectors too short or too long for the plain division keep their direction.
      {{1e-40f, 0, 0}, 0x00FF, 0x000FFF},
      {{0, -1e-42f, 0}, 0x407E, 0x4007FE},
      {{3e38f, 3e38f, 0}, 0x1FBF, 0x1FFBFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.PackNormal2(), c.code2) << Str(c.v);
    EXPECT_EQ(c.v.PackNormal3(), c.code3) << Str(c.v);
  }
  // UnpackNormal2 and UnpackNormal3 fill v from a code and give back the filled vector, so the
  // result can be checked in place.
  VVec3 v;
  EXPECT_TRUE(Near(v.UnpackNormal2(0x00FF), VVec3(1, 0, 0)));
  EXPECT_TRUE(Near(v.UnpackNormal2(0x2000), VVec3(0, 0, -1)));
  EXPECT_TRUE(Near(v.UnpackNormal3(0x200000), VVec3(0, 0, -1)));
  EXPECT_TRUE(Near(v.UnpackNormal3(0x800FFF), VVec3(-1, 0, 0)));
  // A folded pair summing to one past the total leaves z slightly negative.
  v.UnpackNormal3((1023u << 11) | 1024u);
  EXPECT_LT(v.z, 0.0f);
  EXPECT_TRUE(Near(v, VVec3(0.7075f, 0.7068f, -0.0007f), 1e-3f));
  v.UnpackNormal2(uint16_t((63u << 7) | 64u));
  EXPECT_LT(v.z, 0.0f);
  // 0xF52A is the packed (-1, -1, -1), which unpacks to each component -1/√3.
  float r3 = 1.0f / std::sqrt(3.0f);
  EXPECT_TRUE(Near(v.UnpackNormal2(0xF52A), VVec3(-r3, -r3, -r3)));
}

TEST(VecTest, PackNormalRoundTripStaysClose) {
  float worst2 = 0, worst3 = 0;
  // Directions are taken on a 48 by 25 grid of longitude and latitude, poles included, so every
  // sign octant is sampled.
  for (int i = 0; i < 48; ++i) {
    for (int j = 0; j <= 24; ++j) {
      float theta = 2 * kPi * i / 48, phi = kPi * j / 24;
      const VVec3 n(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
      VVec3 u2, u3;
      // Each direction goes through both codes, and the worst component error of each is kept.
      u2.UnpackNormal2(n.PackNormal2());
      u3.UnpackNormal3(n.PackNormal3());
      for (int k = 0; k < 3; ++k) {
        worst2 = std::fmax(worst2, std::fabs(u2[k] - n[k]));
        worst3 = std::fmax(worst3, std::fabs(u3[k] - n[k]));
      }
      // The 16-bit decode is unit length to within 1e-5 for every direction.
      EXPECT_NEAR(u2.Length(), 1.0f, 1e-5f);
    }
  }
  // Both magnitudes are truncated, so the implied third can be off by two steps:
  // within 2/64 and 2/1024.
  const float bound2 = 2.0f / 64, bound3 = 2.0f / 1024;
  EXPECT_LT(worst2, bound2);
  EXPECT_LT(worst3, bound3);
  // The 16-bit code must be truly coarser: its worst error lies above even the 32-bit bound.
  EXPECT_GT(worst2, bound3) << "the 16-bit code cannot be as fine as the 32-bit one";
}

TEST(VecTest, UnpackNormal2CoversEveryCode) {
  // Codes that no packer writes (h + v beyond the fold pair) still give finite unit
  // directions.
  for (uint32_t code = 0; code < 0x10000; ++code) {
    VVec3 v;
    v.UnpackNormal2(uint16_t(code));
    // ASSERT stops at the first bad code, printed in hex.
    ASSERT_NEAR(v.Length(), 1.0f, 1e-5f) << std::hex << code;
  }
}

// The axis (0, 0, 5) is not unit length, yet q[2] is sin(t/2), so only the axis's direction
// counts. q holds x, y and z, then w in q[3].
TEST(VecTest, QuaternionAxes) {
  float q[4];
  float t = 0.7f;
  VEC_QuatFromAxisAngle(q, VVec3(0, 0, 5), t);
  EXPECT_FLOAT_EQ(q[2], std::sin(t / 2));
  EXPECT_FLOAT_EQ(q[3], std::cos(t / 2));
  VAxes3 a(q);
  // Turning by t about z takes x to (cos t, sin t, 0) and y to (-sin t, cos t, 0).
  EXPECT_TRUE(Near(a.x, VVec3(std::cos(t), std::sin(t), 0)));
  EXPECT_TRUE(Near(a.y, VVec3(-std::sin(t), std::cos(t), 0)));
  EXPECT_TRUE(Near(a.z, VVec3(0, 0, 1)));
  // A quarter turn about x sends y to z and z to -y.
  VEC_QuatFromAxisAngle(q, VVec3(1, 0, 0), kPi / 2);
  VAxes3 b(q);
  EXPECT_TRUE(Near(b.y, VVec3(0, 0, 1)));
  EXPECT_TRUE(Near(b.z, VVec3(0, -1, 0)));
}

// By the single-angle cases, the first angle turns about z, the second about x and the third about
// y. The combined cases show the first is applied first.
TEST(VecTest, EulersTurnZThenXThenY) {
  float r90 = kPi / 2, r30 = kPi / 6;
  float c30 = std::cos(r30), s30 = std::sin(r30);
  struct Case { VEulers3 e; VVec3 x, y, z; } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{r90, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {{0, r90, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 0, r90}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {{r90, r90, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},  // roll first: x goes to y, then up to z
      {{0, r90, r90}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
      {{r90, r90, r90}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{r30, 0, 0}, {c30, s30, 0}, {-s30, c30, 0}, {0, 0, 1}},
      {{0, 0, r30}, {c30, 0, -s30}, {0, 1, 0}, {s30, 0, c30}},
  };
  for (const Case& c : cases) {
    VAxes3 a(c.e);
    SCOPED_TRACE(Str(VVec3(c.e.roll, c.e.pitch, c.e.yaw)));
    EXPECT_TRUE(Near(a.x, c.x));
    EXPECT_TRUE(Near(a.y, c.y));
    EXPECT_TRUE(Near(a.z, c.z));
  }
}

TEST(VecTest, FrameTransforms) {
  // A frame turned 90 degrees about z, at (10, 0, 0), scaled 2 along its own x.
  VCoords3 c(VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)), VVec3(10, 0, 0), VVec3(2, 1, 1));
  // (1, 0, 0) is scaled to (2, 0, 0), turned onto the frame's x axis as (0, 2, 0), and moved by
  // the origin to (10, 2, 0).
  EXPECT_TRUE(Near(VVec3(1, 0, 0) << c, VVec3(10, 2, 0)));
  // y has scale 1, so (0, 1, 5) turns to (-1, 0, 5) and then moves to (9, 0, 5).
  EXPECT_TRUE(Near(VVec3(0, 1, 5) << c, VVec3(9, 0, 5)));
  EXPECT_TRUE(Near(VVec3(10, 2, 0) >> c, VVec3(1, 0, 0)));
  // >> with bare axes takes the dot product with each axis: (1, 2, 3) gives 2, -1 and 3.
  EXPECT_TRUE(Near(VVec3(1, 2, 3) >> c.axes, VVec3(2, -1, 3)));
  EXPECT_TRUE(Near(VVec3(2, -1, 3) << c.axes, VVec3(1, 2, 3)));

  // Round trip through an arbitrary orthonormal frame with non-zero scales.
  VCoords3 f(VAxes3(VEulers3(0.3f, -1.1f, 2.0f)), VVec3(-3, 4, 0.5f), VVec3(0.5f, 3, -2));
  for (VVec3 p : {VVec3(0, 0, 0), VVec3(1, 2, 3), VVec3(-7, 0.25f, 100)}) {
    EXPECT_TRUE(Near((p >> f) << f, p, 1e-4f)) << Str(p);
    EXPECT_TRUE(Near((p << f) >> f, p, 1e-4f)) << Str(p);
  }
}

// child << parent composes the frames, so one transform by world matches going through child and
// then parent. world.scale is the parent's uniform 2 times the child's (1, 3, 1).
TEST(VecTest, FramesNest) {
  // Frames compose without shear, so the parent's scale is uniform here.
  VCoords3 parent(VAxes3(VEulers3(0.5f, 0.2f, -0.4f)), VVec3(1, 2, 3), VVec3(2, 2, 2));
  VCoords3 child(VAxes3(VEulers3(-1.0f, 0.7f, 0.1f)), VVec3(-2, 0, 4), VVec3(1, 3, 1));
  VCoords3 world = child << parent;  // child expressed in the parent's parent
  VVec3 p(0.5f, -1, 2);
  EXPECT_TRUE(Near((p << child) << parent, p << world, 1e-4f));
  EXPECT_TRUE(Near(world.scale, VVec3(2, 6, 2)));
  // world >> parent undoes the composing and recovers the child's origin, axes and scale.
  VCoords3 back = world >> parent;
  EXPECT_TRUE(Near(back.origin, child.origin, 1e-4f));
  EXPECT_TRUE(Near(back.axes.y, child.axes.y, 1e-5f));
  EXPECT_TRUE(Near(back.scale, child.scale));
}
