/*
 * Checks how five packed bytes decode into a rotation axis, an angle and a quaternion, and how an
 * orthonormal set of axis rows converts to a quaternion and back. Quaternions are plain four-float
 * arrays with x, y, z first and w last, as the expected values in every test show. Each
 * table-driven test runs all its cases through one loop and tags failures with the case's text
 * through SCOPED_TRACE. The tests share only the tolerance constant.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Orb/BoneRotation.h"

namespace {

using namespace TRV;

// Absolute per-component tolerance, loose enough for float rounding in the sine, cosine and
// square-root steps.
constexpr float kTol = 1e-5f;

void ExpectVec(const VVec3& v, float x, float y, float z, float tol = kTol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// One packed input and the rotation it must decode to; the axis is given unscaled so that the
// table can use the raw integer components.
struct PackedCase {
  const char* what;
  uint8_t bytes[5];
  float axis[3];  // before normalising
  float angle;    // radians
};

TEST(PackedRotation, DecodesTableOfCases) {
  const float kPi = 3.14159265f;
  const PackedCase cases[] = {
      {"all zero: +z, no turn", {0, 0, 0, 0, 0}, {0, 0, 1}, 0.0f},
      {"half turn about +z", {0, 0, 0, 0x00, 0x80}, {0, 0, 1}, kPi},
      {"a = 0, b = 1023", {0xFF, 0x03, 0x00, 0, 0}, {0, 1023, 1023}, 0.0f},
      {"bit 22 negates y", {0xFF, 0x03, 0x40, 0, 0}, {0, -1023, 1023}, 0.0f},
      {"bit 23 negates x, bit 21 z", {0x00, 0x08, 0xA0, 0, 0}, {-1, 0, -2045}, 0.0f},
      {"a + b = 2047 folds to a 1024, b 1023, z -1", {0x00, 0xFC, 0x1F, 0, 0}, {1024, 1023, -1}, 0.0f},
      {"a = 1, b = 2047 folds to +x; quarter turn", {0xFF, 0x0F, 0x00, 0x00, 0x40}, {1, 0, 0}, kPi / 2},
      {"largest angle code", {0, 0, 0, 0xFF, 0xFF}, {0, 0, 1}, 65535 * 9.5873795e-5f},
  };
  // For each case the axis, the angle and the full quaternion are checked separately, so a failure
  // shows which part of the decoding is off.
  for (const PackedCase& c : cases) {
    SCOPED_TRACE(c.what);
    VVec3 expected(c.axis[0], c.axis[1], c.axis[2]);
    // The table's axis is scaled to unit length first, e.g. (0, 1023, 1023) becomes (0, 0.7071,
    // 0.7071).
    expected.Normalize();
    VVec3 axis = ORB_PackedRotationAxis(c.bytes);
    ExpectVec(axis, expected.x, expected.y, expected.z);
    EXPECT_NEAR(ORB_PackedRotationAngle(c.bytes), c.angle, 1e-5f);
    float q[4];
    ORB_UnpackRotation(c.bytes, q);
    // A rotation by angle t about unit axis n is the quaternion (n sin(t/2), cos(t/2)); a zero
    // angle gives (0, 0, 0, 1) whatever the axis.
    float s = std::sin(c.angle / 2), w = std::cos(c.angle / 2);
    EXPECT_NEAR(q[0], expected.x * s, kTol);
    EXPECT_NEAR(q[1], expected.y * s, kTol);
    EXPECT_NEAR(q[2], expected.z * s, kTol);
    EXPECT_NEAR(q[3], w, kTol);
  }
}

// Exact equality here, not a tolerance: all-zero input must give exactly (0, 0, 0, 1).
TEST(PackedRotation, ZeroBytesAreTheIdentityQuaternion) {
  const uint8_t zero[5] = {0, 0, 0, 0, 0};
  float q[4];
  ORB_UnpackRotation(zero, q);
  EXPECT_EQ(q[0], 0.0f);
  EXPECT_EQ(q[1], 0.0f);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_EQ(q[3], 1.0f);
}

struct AxesCase {
  const char* what;
  VVec3 rows[3];
  float quat[4];
};

// The cases steer the conversion into each of its branches: a positive trace, and a half turn
// about each axis, which picks the largest diagonal entry. The last case shows that all-zero rows
// yield (0.5, 0, 0, 0) rather than a failure.
TEST(QuatFromAxes, EachBranchOfTheConversion) {
  const float h = std::sqrt(0.5f);
  const AxesCase cases[] = {
      {"identity (trace > 0)", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},
      {"quarter turn about x (trace > 0)", {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {h, 0, 0, h}},
      {"half turn about x picks i = 0", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0, 0}},
      {"half turn about y picks i = 1", {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 1, 0, 0}},
      {"half turn about z picks i = 2", {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 1, 0}},
      {"scaled rows are normalised first", {{0, 0, 3}, {0, 2, 0}, {-5, 0, 0}}, {0, -h, 0, h}},
      {"zero rows stay zero; i = 0", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0.5f, 0, 0, 0}},
  };
  for (const AxesCase& c : cases) {
    SCOPED_TRACE(c.what);
    float q[4];
    ORB_QuatFromAxes(VAxes3(c.rows[0], c.rows[1], c.rows[2]), q);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c.quat[i], kTol) << "component " << i;
  }
}

// Compares axes rather than quaternions after the round trip, because q and -q are the same
// rotation and either may come back.
TEST(QuatFromAxes, AxesFromQuatGivesTheRowsBack) {
  // Unit quaternions that reach every branch of the conversion.
  const float quats[][4] = {
      {0, 0, 0, 1}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f},
      {0.1f, -0.7f, 0.2f, 0.6f}, {0.9f, 0.1f, -0.3f, 0.2f}, {-0.2f, 0.3f, 0.9f, -0.1f},
  };
  for (const auto& raw : quats) {
    // The raw entries are not unit length, so each is divided by its norm before use.
    float q[4] = {raw[0], raw[1], raw[2], raw[3]};
    float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& c : q) c /= n;
    VAxes3 axes = ORB_AxesFromQuat(q);
    float back[4];
    ORB_QuatFromAxes(axes, back);
    VAxes3 again = ORB_AxesFromQuat(back);
    for (uint32_t r = 0; r < 3; ++r) ExpectVec(again[r], axes[r].x, axes[r].y, axes[r].z, 1e-5f);
    // The same rotation: q or -q.
    float dot = q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3];
    // A dot product of magnitude 1 between two unit quaternions means they are equal or opposite.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
  }
}

TEST(AxesFromQuat, UsesTheQuaternionAsStored) {
  const float h = std::sqrt(0.5f);
  const float quarterZ[4] = {0, 0, h, h};
  VAxes3 a = ORB_AxesFromQuat(quarterZ);
  ExpectVec(a.x, 0, 1, 0);
  ExpectVec(a.y, -1, 0, 0);
  ExpectVec(a.z, 0, 0, 1);
  // Not normalised: (0, 0, 2, 0) gives 1 - 2 x 4 on the diagonal.
  const float big[4] = {0, 0, 2, 0};
  VAxes3 b = ORB_AxesFromQuat(big);
  ExpectVec(b.x, -7, 0, 0);
  ExpectVec(b.z, 0, 0, 1);
}

}  // namespace
