// Roll, pitch and yaw of ragdoll frames: the frame the angles build, the angles
// read back from a frame, and the vertical where yaw gives way to roll.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "Physics/RagdollRotation.h"

namespace {

using namespace TRV;

constexpr float kDeg = 3.1415925f / 180.0f;

void ExpectNear(const VVec3& got, const VVec3& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(RagdollRotationTest, PiIsTheSinglePrecisionConstantBothWays) {
  EXPECT_EQ(std::bit_cast<uint32_t>(RAGDOLL_PI), 0x40490FDAu);
  EXPECT_EQ(RagdollDegrees(RAGDOLL_PI), 180.0f);
  EXPECT_EQ(RagdollRadians(180.0f), RAGDOLL_PI);
  EXPECT_EQ(RagdollRadians(90.0f), 90.0f * 3.1415925f / 180.0f);
}

TEST(RagdollRotationTest, AnglesTurnAboutZThenXThenY) {
  // Each case checks the three axes against the matrix Ry(yaw) Rx(pitch) Rz(roll)
  // written out by hand.
  const struct {
    float roll, pitch, yaw;  // degrees
  } cases[] = {{0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {0, 30, 90}, {25, -40, 130}, {-170, 80, -60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roll << ", " << c.pitch << ", " << c.yaw);
    const float r = c.roll * kDeg, p = c.pitch * kDeg, y = c.yaw * kDeg;
    const VAxes3 axes = RagdollAxesFromRollPitchYaw(VEulers3(r, p, y));
    const float cr = std::cos(r), sr = std::sin(r), cp = std::cos(p), sp = std::sin(p), cy = std::cos(y),
                sy = std::sin(y);
    // Columns of Ry Rx Rz.
    const VVec3 x(cy * cr + sy * sp * sr, cp * sr, -sy * cr + cy * sp * sr);
    const VVec3 yAxis(-cy * sr + sy * sp * cr, cp * cr, sy * sr + cy * sp * cr);
    const VVec3 z(sy * cp, -sp, cy * cp);
    ExpectNear(axes.x, x, 2e-6f, "axis 0");
    ExpectNear(axes.y, yAxis, 2e-6f, "axis 1");
    ExpectNear(axes.z, z, 2e-6f, "axis 2");
  }
  // The yaw of 90 degrees then a pitch of 30 tips the third axis down.
  ExpectNear(RagdollAxesFromRollPitchYaw(VEulers3(0, 30 * kDeg, 90 * kDeg)).z, VVec3(0.8660254f, -0.5f, 0), 1e-6f,
             "pitched");
}

TEST(RagdollRotationTest, AnglesComeBackBelowTheVertical) {
  const struct {
    float roll, pitch, yaw;
  } cases[] = {{0, 0, 0},       {0, 0, 90},       {0, 30, 90},      {45, 0, 0},     {-120, 20, 35},
               {170, -60, -150}, {10, 87.3f, 40},  {-33, -87.3f, 5}, {0, 0, 180},    {179, 1, -179}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roll << ", " << c.pitch << ", " << c.yaw);
    const VEulers3 back =
        RagdollRollPitchYaw(RagdollAxesFromRollPitchYaw(VEulers3(c.roll * kDeg, c.pitch * kDeg, c.yaw * kDeg)));
    // Angles of +-180 are the same turn.
    auto same = [](float got, float want) {
      float d = std::fmod(RagdollDegrees(got) - want + 540.0f, 360.0f) - 180.0f;
      return std::fabs(d) < 2e-3f;
    };
    EXPECT_TRUE(same(back.roll, c.roll)) << RagdollDegrees(back.roll);
    EXPECT_TRUE(same(back.pitch, c.pitch)) << RagdollDegrees(back.pitch);
    EXPECT_TRUE(same(back.yaw, c.yaw)) << RagdollDegrees(back.yaw);
  }
}

TEST(RagdollRotationTest, NearTheVerticalTheTurnIsAllRoll) {
  // Third axis within 0.999 of straight up or down: yaw is 0 and the turn about the
  // vertical comes out as roll, the frame itself unchanged.
  const struct {
    float pitch, yaw, roll;  // degrees: yaw and roll added up show as roll
    float shownRoll;
  } cases[] = {{-90, 40, 0, 40}, {-90, 0, 25, 25}, {90, -70, 0, 70}, {-90, 30, 10, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitch << ", " << c.yaw << ", " << c.roll);
    const VAxes3 axes = RagdollAxesFromRollPitchYaw(VEulers3(c.roll * kDeg, c.pitch * kDeg, c.yaw * kDeg));
    ASSERT_GE(std::fabs(axes.z.y), 0.999f);
    const VEulers3 shown = RagdollRollPitchYaw(axes);
    EXPECT_EQ(shown.yaw, 0.0f);
    EXPECT_NEAR(RagdollDegrees(shown.pitch), c.pitch, 2e-2f);
    EXPECT_NEAR(RagdollDegrees(shown.roll), c.shownRoll, 2e-2f);
    const VAxes3 rebuilt = RagdollAxesFromRollPitchYaw(shown);
    ExpectNear(rebuilt.x, axes.x, 1e-4f, "axis 0");
    ExpectNear(rebuilt.y, axes.y, 1e-4f, "axis 1");
    ExpectNear(rebuilt.z, axes.z, 1e-4f, "axis 2");
  }
  // Just below the limit yaw is still read.
  const VAxes3 below = RagdollAxesFromRollPitchYaw(VEulers3(0, -87.3f * kDeg, 40 * kDeg));
  ASSERT_LT(std::fabs(below.z.y), 0.999f);
  EXPECT_NEAR(RagdollDegrees(RagdollRollPitchYaw(below).yaw), 40.0f, 1e-2f);
}

}  // namespace
