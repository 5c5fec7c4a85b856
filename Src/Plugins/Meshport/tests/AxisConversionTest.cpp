/*
 * Checks Meshport's axis and packing helpers by calling them directly with hand-picked values and
 * comparing the results against worked numbers. The helpers covered are the Unreal-to-studio
 * conversions for vectors, points, quaternions and whole frames, the packing of normals and
 * quaternions into a few bytes, the round trip between quaternions and axis rows, and frame
 * composition and its inverse. No module or workspace is involved.
 */
#include "AxisConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace Meshport;

namespace {

void ExpectVec(const VVec3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST(MeshportAxes, FileAxesBecomeStudioAxes) {
  // A vector (x, y, z) becomes (-y, z, x), so (1, 2, 3) becomes (-2, 3, 1). The point rule gives
  // (1, 3, -2).
  ExpectVec(UnrealToStudioVec3(VVec3(1, 2, 3)), -2, 3, 1);
  ExpectVec(UnrealToStudioPoint(VVec3(1, 2, 3)), 1, 3, -2);
  // The point rule is the three steps in one: file to studio vector, times the
  // axis-change rows, x negated.
  for (const VVec3& p : {VVec3(1, 2, 3), VVec3(-4.5f, 0.25f, 7), VVec3(0, -1, 1e6f)}) {
    // Trace for (1, 2, 3): the vector rule gives (-2, 3, 1). Taken as weights of the rows x =
    // (0,0,1), y = (0,1,0) and z = (-1,0,0), that is (-1, 3, -2). Negating x gives (1, 3, -2).
    VVec3 v = UnrealToStudioVec3(p) << UnrealToStudioAxes().axes;
    v.x = -v.x;
    VVec3 direct = UnrealToStudioPoint(p);
    ExpectVec(direct, v.x, v.y, v.z);
  }
  const float q[4] = {1, 2, 3, 4};
  float out[4];
  UnrealToStudioQuat(q, out);
  // The quaternion's x, y and z follow the vector rule and w is left as it is: (1, 2, 3, 4)
  // becomes (-2, 3, 1, 4).
  EXPECT_EQ((std::array<float, 4>{out[0], out[1], out[2], out[3]}), (std::array<float, 4>{-2, 3, 1, 4}));
  VCoords3 axes = UnrealToStudioAxes();
  ExpectVec(axes.axes.x, 0, 0, 1);
  ExpectVec(axes.axes.z, -1, 0, 0);
  ExpectVec(VVec3(1, 2, 3) << axes.axes, -3, 2, 1);
}

TEST(MeshportAxes, MirroringTwiceGivesTheFrameBack) {
  VCoords3 f(VAxes3(VVec3(1, 2, 3), VVec3(4, 5, 6), VVec3(7, 8, 9)), VVec3(10, 11, 12), VVec3(2, 3, 4));
  // Mirroring negates the first component of the x row and the last two components of the other
  // rows, negates the origin's x, and leaves the scale unchanged. Applying it twice therefore
  // restores the frame.
  VCoords3 m = UnrealToStudioCoords(f);
  ExpectVec(m.axes.x, 1, -2, -3);
  ExpectVec(m.axes.y, -4, 5, 6);
  ExpectVec(m.axes.z, -7, 8, 9);
  ExpectVec(m.origin, -10, 11, 12);
  ExpectVec(m.scale, 2, 3, 4);
  VCoords3 back = UnrealToStudioCoords(m);
  for (int i = 0; i < 3; ++i) ExpectVec(back.axes[i], f.axes[i].x, f.axes[i].y, f.axes[i].z);
  ExpectVec(back.origin, 10, 11, 12);
}

TEST(MeshportPacking, PackNormal3) {
  struct Case {
    float x, y, z;
    uint32_t code;
  } cases[] = {
      {0, 0, 1, 0x000000},     {0, 0, -1, 0x200000},  {0, 1, 0, 0x0007FE},    {0, -1, 0, 0x4007FE},
      {1, 0, 0, 0x000FFF},     {-1, 0, 0, 0x800FFF},  {0.5f, 0.5f, 0, 0x1FFBFF}, {-0.5f, 0, 0.5f, 0x9FF800},
      {0, 0, 0, 0x000000},     {NAN, 0, 0, 0x000000}, {-0.0f, 0, 1, 0x000000},
      // Sums outside the normal floats keep their direction.
      {1e-45f, 0, 0, 0x000FFF}, {0, -1e-40f, 0, 0x4007FE}, {3e38f, 3e38f, 0, 0x1FFBFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PackNormal3(c.x, c.y, c.z), c.code) << c.x << " " << c.y << " " << c.z;
}

TEST(MeshportPacking, PackQuat5) {
  struct Case {
    float q[4];
    std::array<uint8_t, 5> bytes;
  } cases[] = {
      {{0, 0, 0, 1}, {0xFF, 0x0F, 0x00, 0x00, 0x00}},
      {{0, 0, 0, -1}, {0xFF, 0x0F, 0x00, 0x00, 0x00}},
      {{0, 0, 1, 0}, {0x00, 0x00, 0x00, 0x00, 0x80}},
      {{1, 0, 0, 0}, {0xFF, 0x0F, 0x00, 0x00, 0x80}},
      {{0, 0, 0, 1.0000001f}, {0xFF, 0x0F, 0x00, 0x00, 0x00}},
      {{NAN, 0, 0, 1}, {0xFF, 0x0F, 0x00, 0x00, 0x00}},
      {{0, 0, 0, NAN}, {0xFF, 0x0F, 0x00, 0x00, 0x00}},
      {{INFINITY, 0, 0, 0.5f}, {0xFF, 0x0F, 0x00, 0x00, 0x00}},
      {{1e38f, 1e38f, 0, 0.9999999f}, {0xFF, 0x0F, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 5> out{};
    PackQuat5(c.q, out.data());
    EXPECT_EQ(out, c.bytes) << c.q[0] << " " << c.q[1] << " " << c.q[2] << " " << c.q[3];
  }
}

TEST(MeshportFrames, QuaternionToAxesAndBack) {
  const float s = std::sqrt(0.5f);
  const float quats[][4] = {{0, 0, 0, 1}, {s, 0, 0, s}, {0, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f},
                            {0.1f, -0.7f, 0.2f, 0.6782330f}, {0, 0, 1, 0}};
  for (const auto& q : quats) {
    float back[4];
    QuatFromAxes(AxesFromQuat(q), back);
    // q and -q give the same rotation, so the result is flipped, when needed, to agree in sign
    // with q before the components are compared.
    float sign = (back[0] * q[0] + back[1] * q[1] + back[2] * q[2] + back[3] * q[3]) < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i] * sign, q[i], 2e-6f) << q[0] << " " << q[1] << " " << i;
  }
  // A scaled matrix gives the same rotation: rows are normalised first.
  VAxes3 a = AxesFromQuat(quats[3]);
  // Only the x row is scaled; after normalising, w must still be 0.5.
  a.x *= 3;
  float back[4];
  QuatFromAxes(a, back);
  EXPECT_NEAR(back[3], 0.5f, 1e-6f);
}

TEST(MeshportFrames, RelativeFrameUndoesComposition) {
  float q1[4] = {0.1f, -0.7f, 0.2f, 0.6782330f}, q2[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  VCoords3 a(AxesFromQuat(q1), VVec3(1, 2, 3), VVec3(1, 2, 0.5f));
  VCoords3 b(AxesFromQuat(q2), VVec3(-4, 5, 6), VVec3(2, 2, 3));
  VCoords3 c = ComposeCoords(a, b);
  // Composition by the rules: axes = A.axes * B.axes, origin = (A.o * B.s) * B.axes + B.o.
  VVec3 o = VVec3(1 * 2, 2 * 2, 3 * 3) << b.axes;
  ExpectVec(c.origin, o.x - 4, o.y + 5, o.z + 6);
  ExpectVec(c.scale, 2, 4, 1.5f);
  // Taking c relative to b must return a's axes, origin and scale.
  VCoords3 r = RelativeCoords(c, b);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(r.axes[i].x, a.axes[i].x, 1e-5f);
    EXPECT_NEAR(r.axes[i].y, a.axes[i].y, 1e-5f);
    EXPECT_NEAR(r.axes[i].z, a.axes[i].z, 1e-5f);
  }
  EXPECT_NEAR(r.origin.x, 1, 1e-5f);
  EXPECT_NEAR(r.origin.y, 2, 1e-5f);
  EXPECT_NEAR(r.origin.z, 3, 1e-5f);
  ExpectVec(r.scale, 1, 2, 0.5f);
}

}  // namespace
