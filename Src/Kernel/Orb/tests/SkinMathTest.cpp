#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "Orb/SkinMath.h"

namespace {

using namespace TRV;

void ExpectVec(const VVec3& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

VCoords3 Frame(const VAxes3& axes, VVec3 origin, VVec3 scale) { return VCoords3(axes, origin, scale); }

const VAxes3 kQuarterZ(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));

TEST(SkinFrames, ComposeInverseAndMatrix) {
  VCoords3 x = Frame(kQuarterZ, VVec3(1, 2, 3), VVec3(2, 2, 2));
  // x maps (1, 0, 0) to origin + 2 a0 = (1, 4, 3).
  SSkinMatrix m;
  ORB_SkinMatrix(x, m);
  ExpectVec(ORB_SkinTransform(m, VVec3(1, 0, 0)), 1, 4, 3);
  EXPECT_EQ(m.row[3][3], 1.0f);
  EXPECT_EQ(m.row[0][3], 0.0f);

  VCoords3 inv = ORB_SkinInverse(x);
  ExpectVec(inv.scale, 0.5f, 0.5f, 0.5f);
  SSkinMatrix mi;
  ORB_SkinMatrix(inv, mi);
  ExpectVec(ORB_SkinTransform(mi, VVec3(1, 4, 3)), 1, 0, 0);

  // x composed with its inverse is the identity.
  VCoords3 id = ORB_SkinCompose(x, inv);
  ExpectVec(id.origin, 0, 0, 0);
  ExpectVec(id.scale, 1, 1, 1);
  ExpectVec(id.axes.x, 1, 0, 0);
  ExpectVec(id.axes.y, 0, 1, 0);

  // X then Y: a point through X then Y equals the point through the composition.
  VCoords3 y = Frame(VAxes3(), VVec3(10, 0, 0), VVec3(1, 1, 1));
  VCoords3 xy = ORB_SkinCompose(x, y);
  SSkinMatrix mxy, my;
  ORB_SkinMatrix(xy, mxy);
  ORB_SkinMatrix(y, my);
  VVec3 p(0.5f, -1, 2);
  VVec3 direct = ORB_SkinTransform(my, ORB_SkinTransform(m, p));
  VVec3 composed = ORB_SkinTransform(mxy, p);
  ExpectVec(composed, direct.x, direct.y, direct.z);

  // Turning ignores scale and origin.
  ExpectVec(ORB_SkinRotate(kQuarterZ, VVec3(1, 0, 0)), 0, 1, 0);
}

TEST(SkinStream, WeightFractions) {
  const struct {
    float weight;
    uint32_t fraction;
  } cases[] = {
      {0.0f, 0},          {0.5f, 32767},      {1.0f, 65535},     {0.25f, 16383},
      {-0.5f, 32769},     // -32767 wraps in 16 bits
      {1.5f, 32766},      // 98302 keeps its low 16 bits
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {1e30f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ORB_SkinWeightFraction(c.weight), c.fraction) << c.weight;
  EXPECT_EQ(32767 * ORB_SKIN_FRACTION_SCALE, 32767.0f / 65535.0f);
}

std::vector<uint32_t> Words(const TDatArray<uint32_t>& a) { return std::vector<uint32_t>(a.begin(), a.end()); }

TEST(SkinStream, ElementWordsCarryTheDominantBone) {
  const struct {
    const char* what;
    std::vector<SEntModelSkinWeight> weights;
    uint32_t head;
  } cases[] = {
      {"no weights", {}, 0x00000002u},
      {"equal weights keep the first", {{3, 0.5f}, {7, 0.5f}}, 0xFFFF0302u},
      {"strictly larger wins", {{3, 0.3f}, {7, 0.7f}}, 0xFFFF0702u},
      {"weight of -1 is not above the start", {{5, -1.0f}}, 0x00000002u},
      {"bones outside the tables are left out", {{300, 0.9f}, {-1, 0.9f}, {2, 0.1f}}, 0xFFFF0202u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDatArray<uint32_t> s;
    uint32_t left = ORB_SkinStreamAdd(s, VVec3(1, 2, 3), c.weights.data(), uint32_t(c.weights.size()), 256);
    ASSERT_GE(s.GetCount(), 4u);
    EXPECT_EQ(s[0], c.head);
    EXPECT_EQ(std::bit_cast<float>(s[1]), 1.0f);
    EXPECT_EQ(std::bit_cast<float>(s[3]), 3.0f);
    EXPECT_EQ(s.GetCount() - 4 + left, c.weights.size());
  }
  TDatArray<uint32_t> s;
  const SEntModelSkinWeight two[] = {{3, 0.5f}, {7, 1.0f}};
  ORB_SkinStreamAdd(s, VVec3(0, 0, 0), two, 2, 8);
  ORB_SkinStreamEnd(s);
  EXPECT_EQ(Words(s), (std::vector<uint32_t>{0xFFFF0702u, 0, 0, 0, 0x7FFF0301u, 0xFFFF0701u, 0}));
  // A bone at or past the skin's bone count is left out as well.
  TDatArray<uint32_t> t;
  EXPECT_EQ(ORB_SkinStreamAdd(t, VVec3(0, 0, 0), two, 2, 5), 1u);
  EXPECT_EQ(t[0], 0xFFFF0302u);
}

// Matrices that move a point by (bone, 0, 0): tells which bone moved it.
struct ShiftTables {
  SSkinMatrix matrices[ORB_SKIN_STREAM_BONES];
  VAxes3 axes[ORB_SKIN_STREAM_BONES];
  ShiftTables() {
    for (uint32_t b = 0; b < ORB_SKIN_STREAM_BONES; ++b) {
      ORB_SkinMatrix(Frame(VAxes3(), VVec3(float(b), 0, 0), VVec3(1, 1, 1)), matrices[b]);
      axes[b] = b % 2 ? kQuarterZ : VAxes3();
    }
  }
};

TEST(SkinStream, PointStylesAndRanges) {
  ShiftTables tables;
  TDatArray<uint32_t> s;
  for (uint32_t i = 0; i < 30; ++i) {
    // Point i sits at (0, i, 0) with weights 0.25 on bone i and 0.75 on bone i + 1.
    const SEntModelSkinWeight w[] = {{int32_t(i), 0.25f}, {int32_t(i + 1), 0.75f}};
    ORB_SkinStreamAdd(s, VVec3(0, float(i), 0), w, 2, 256);
  }
  ORB_SkinStreamEnd(s);

  std::vector<VVec3> out(30, VVec3(-9, -9, -9));
  ORB_SkinStreamPoints(s.GetData(), 10, 10, 0, tables.matrices, out.data());
  for (uint32_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    if (i < 10 || i >= 20) {
      ExpectVec(out[i], -9, -9, -9);
      continue;
    }
    float f1 = 16383 * ORB_SKIN_FRACTION_SCALE, f2 = 49151 * ORB_SKIN_FRACTION_SCALE;
    ExpectVec(out[i], f1 * i + f2 * (i + 1), (f1 + f2) * i, 0);
  }

  // Style 1: rigid with the dominant bone (i + 1).
  ORB_SkinStreamPoints(s.GetData(), 28, 2, 1, tables.matrices, out.data());
  ExpectVec(out[28], 29, 28, 0);
  ExpectVec(out[29], 30, 29, 0);

  // A range past the stream's end: the extra elements come out zero.
  std::vector<VVec3> big(40, VVec3(-9, -9, -9));
  ORB_SkinStreamPoints(s.GetData(), 29, 5, 0, tables.matrices, big.data());
  for (uint32_t i = 30; i < 34; ++i) ExpectVec(big[i], 0, 0, 0);
  ExpectVec(big[34], -9, -9, -9);
}

TEST(SkinStream, PointsWithoutWeights) {
  ShiftTables tables;
  TDatArray<uint32_t> s;
  ORB_SkinStreamAdd(s, VVec3(1, 2, 3), nullptr, 0, 256);
  ORB_SkinStreamEnd(s);
  VVec3 out;
  ORB_SkinStreamPoints(s.GetData(), 0, 1, 1, tables.matrices, &out);
  ExpectVec(out, 1, 2, 3);  // matrix 0 moves by 0
  ORB_SkinStreamPoints(s.GetData(), 0, 1, 2, tables.matrices, &out);
  ExpectVec(out, 0, 0, 0);
}

TEST(SkinStream, NormalsTurnWithAxesOnly) {
  ShiftTables tables;
  TDatArray<uint32_t> s;
  const SEntModelSkinWeight w[] = {{0, 0.5f}, {1, 0.5f}};
  ORB_SkinStreamAdd(s, VVec3(1, 0, 0), w, 2, 256);
  ORB_SkinStreamEnd(s);
  VVec3 out;
  ORB_SkinStreamNormals(s.GetData(), 0, 1, 1, tables.axes, &out);
  ExpectVec(out, 1, 0, 0);  // dominant bone 0: identity axes, no shift
  ORB_SkinStreamNormals(s.GetData(), 0, 1, 0, tables.axes, &out);
  float f = 32767 * ORB_SKIN_FRACTION_SCALE;
  ExpectVec(out, f, f, 0);  // half unturned, half turned onto +y; not normalised
}

}  // namespace
