// Small triangles' rows found four pixels at a time: the same rows as the 64-bit
// division finds, over random triangles anywhere on the fixed-point plane, cut by
// random viewports.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "../src/EdgeRows.h"

using namespace d3d8::detail;

namespace {

TEST(EdgeRowsTest, RowsMatchTheDivision) {
  std::mt19937_64 random(94);
  int rowsSeen = 0;
  for (int round = 0; round < 200000; ++round) {
    // Vertices in 1/256 pixels, at most kEdgeRowsExtent apart, some on shared
    // lines or pixel centres, anywhere within a million pixels of the origin.
    const int64_t extent = round % 4 == 0 ? kEdgeRowsExtent : 1 + static_cast<int64_t>(random() % 3000);
    const int64_t originX = static_cast<int64_t>(random() % 512'000'000) - 256'000'000;
    const int64_t originY = static_cast<int64_t>(random() % 512'000'000) - 256'000'000;
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
      X[i] = originX + static_cast<int64_t>(random() % static_cast<uint64_t>(extent + 1));
      Y[i] = originY + static_cast<int64_t>(random() % static_cast<uint64_t>(extent + 1));
      if (round % 5 == 0) X[i] &= ~int64_t{255}, Y[i] &= ~int64_t{255};
    }
    if (round % 7 == 0) Y[1] = Y[0];  // a flat top or bottom
    if (round % 9 == 0) X[2] = X[0];  // a vertical edge
    // As the fill sets a triangle up: clockwise, bounding box cut to a viewport.
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) continue;
    if (area < 0) std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    const int64_t cutX = CeilDiv(minX, 256) + static_cast<int64_t>(random() % 4) - 1;
    const int64_t cutY = CeilDiv(minY, 256) + static_cast<int64_t>(random() % 4) - 1;
    const int64_t x0 = std::max(cutX, CeilDiv(minX, 256)), y0 = std::max(cutY, CeilDiv(minY, 256));
    const int64_t x1 = std::min(x0 + static_cast<int64_t>(random() % 32), FloorDiv(maxX, 256));
    const int64_t y1 = FloorDiv(maxY, 256);
    if (x0 > x1 || y0 > y1) continue;
    int64_t A[3], B[3], E[3];
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      const int64_t ex = X[j] - X[i], ey = Y[j] - Y[i];
      A[i] = -ey * 256;
      B[i] = ex * 256;
      const bool topLeft = ey < 0 || (ey == 0 && ex > 0);
      E[i] = ex * (y0 * 256 - Y[i]) - ey * (x0 * 256 - X[i]) - (topLeft ? 0 : 1);
    }
    EdgeRows rows;
    rows.Start(E, A, B, static_cast<int>(x1 - x0));
    for (int64_t y = y0; y <= y1; ++y, E[0] += B[0], E[1] += B[1], E[2] += B[2]) {
      int64_t lo = -5, hi = -5, wantLo = -5, wantHi = -5;
      const bool want = RowSpanByDivision(E, A, x1 - x0, &wantLo, &wantHi);
      ASSERT_EQ(rows.Next(&lo, &hi), want) << "round " << round << ", row " << y - y0;
      if (!want) continue;
      ++rowsSeen;
      ASSERT_EQ(lo, wantLo) << "round " << round << ", row " << y - y0;
      ASSERT_EQ(hi, wantHi) << "round " << round << ", row " << y - y0;
    }
  }
  EXPECT_GT(rowsSeen, 100000);
}

}  // namespace
