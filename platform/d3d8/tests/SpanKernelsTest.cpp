// The rasteriser's span kernels: every vector form writes the plain form's pixels
// over random spans.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../src/SpanKernels.h"

using namespace d3d8::detail;

namespace {

// Runs `fill` once in the plain form and once in each wider form the processor
// has, and expects the same pixels from each.
template <class Fill>
void ExpectFormsAgree(const std::vector<uint32_t>& before, Fill fill, const char* what) {
  AllowSpanForms(SpanForm::kPlain);
  std::vector<uint32_t> plain = before;
  fill(plain.data());
  for (SpanForm form : {SpanForm::kAvx2}) {
    if (AllowSpanForms(form) != form) continue;
    std::vector<uint32_t> wide = before;
    fill(wide.data());
    for (size_t i = 0; i < plain.size(); ++i)
      ASSERT_EQ(plain[i], wide[i]) << what << ", pixel " << i << ", form " << static_cast<int>(form);
  }
  AllowSpanForms(SpanForm::kAvx2);
}

TEST(SpanKernelsTest, AffineSpansMatchThePlainForm) {
  std::mt19937 random(94);
  auto channel = [&] { return static_cast<int32_t>(random() % (255u * 65536u)) + 32768; };
  for (int round = 0; round < 3000; ++round) {
    const int blend = round % 3;
    const int count = 1 + static_cast<int>(random() % 70);
    std::vector<uint32_t> before(static_cast<size_t>(count) + 2);
    for (uint32_t& p : before) p = static_cast<uint32_t>(random());
    AffineSpan span{};
    span.count = count;
    span.alphaOr = (round / 3) % 2 ? 0xFF000000u : 0u;
    for (int k = 0; k < 4; ++k) {
      // As the rasteriser steps: from one in-range value to another.
      span.c[k] = channel();
      span.dc[k] = count > 1 ? (channel() - span.c[k]) / (count - 1) : 0;
    }
    if (round % 7 == 0) span.c[3] = 32768, span.dc[3] = 0;  // fully transparent and fully opaque sources
    if (round % 7 == 1) span.c[3] = 255 * 65536 + 32768, span.dc[3] = 0;
    ExpectFormsAgree(
        before,
        [&](uint32_t* pixels) {
          AffineSpan s = span;
          s.colour = pixels + 1;
          FillAffineSpan(blend, s);
        },
        blend == 0 ? "replace" : blend == 1 ? "source alpha" : "add");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
