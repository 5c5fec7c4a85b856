// The rasteriser's span kernels: every vector form writes the plain form's pixels
// (and depths) over random spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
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

TEST(SpanKernelsTest, FourChannelPackingMatchesThePlainOne) {
  std::mt19937 random(4);
  std::uniform_real_distribution<float> around(-0.5f, 1.5f);
  const float odd[] = {0.0f, -0.0f, 1.0f, 0.5f / 255.0f, 254.5f / 255.0f, std::nanf(""), INFINITY, -INFINITY, 1e-30f};
  for (int round = 0; round < 100000; ++round) {
    float c[4];
    for (float& v : c) v = random() % 4 == 0 ? odd[random() % std::size(odd)] : around(random);
    ASSERT_EQ(Pack(c), PackLanes(Lanes4{c[2], c[1], c[0], c[3]})) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
  }
}

TEST(SpanKernelsTest, RowSpansByScanMatchTheDivision) {
  std::mt19937_64 random(94);
  for (int round = 0; round < 200000; ++round) {
    // Edge values as the fill sets them up: steps of 256 times a subpixel
    // difference (some edges flat in x); starts anywhere, or on the edge at some
    // pixel (give or take the top-left bias), where > and >= part.
    const int64_t range = int64_t{1} << (round % 20);
    const int64_t last = static_cast<int64_t>(random() % kScanWidth);
    int64_t e[3], a[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = round % 11 == i ? 0 : (static_cast<int64_t>(random() % (2 * range + 1)) - range) * 256;
      if (random() % 2)
        e[i] = static_cast<int64_t>(random() % (64 * range * 256 + 1)) - 32 * range * 256;
      else
        e[i] = -a[i] * static_cast<int64_t>(random() % (last + 1)) + static_cast<int64_t>(random() % 3) - 1;
    }
    int64_t lo1 = -7, hi1 = -7, lo2 = -7, hi2 = -7;
    const bool some1 = RowSpanByDivision(e, a, last, &lo1, &hi1), some2 = RowSpanByScan(e, a, last, &lo2, &hi2);
    ASSERT_EQ(some1, some2) << "round " << round;
    if (some1) {
      ASSERT_EQ(lo1, lo2) << "round " << round;
      ASSERT_EQ(hi1, hi2) << "round " << round;
    }
  }
}

// A power-of-two texture with all its levels, filled with random texels.
TextureData RandomTexture(std::mt19937& random, uint32_t width, uint32_t height, bool alpha) {
  TextureData t;
  t.hasAlpha = alpha;
  for (;;) {
    MipLevel level;
    level.width = width;
    level.height = height;
    level.pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t& p : level.pixels) p = static_cast<uint32_t>(random());
    t.faces[0].levels.push_back(std::move(level));
    if (width == 1 && height == 1) return t;
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
  }
}

// gcc names the address sanitizer with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(SpanKernelsTest, PerspectiveSpansMatchThePlainForm) {
  std::mt19937 random(9494);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), wide(-3.0f, 3.0f), small(-0.02f, 0.02f);
  TextureData ramp = RandomTexture(random, 16, 16, true);
  for (size_t i = 0; i < ramp.faces[0].levels[0].pixels.size(); ++i)  // every byte value in every channel
    ramp.faces[0].levels[0].pixels[i] = static_cast<uint32_t>(i) * 0x01010101u ^ 0x00FF00FFu;
  const TextureData textures[] = {RandomTexture(random, 64, 64, false), RandomTexture(random, 32, 8, true),
                                  RandomTexture(random, 1, 1, false), ramp};
  for (int round = 0; round < 30000; ++round) {
    // Mostly short spans; some long enough to be shaded in several runs of blocks.
    const int count = 1 + static_cast<int>(random() % (round % 10 == 0 ? 400 : 60));
    const bool textured = round % 4 != 0;
    SamplerSetup sampler;
    sampler.min = sampler.mag = D3DTEXF_LINEAR;
    sampler.mip = round % 5 == 0 ? D3DTEXF_NONE : D3DTEXF_POINT;
    sampler.maxMipLevel = static_cast<int>(random() % 3);
    sampler.lodBias = round % 3 == 0 ? wide(random) : 0.0f;
    SpanTexture tex{&textures[random() % std::size(textures)], &sampler, round % 7 != 0, static_cast<int>(random() % 3),
                    static_cast<int>(random() % 3)};
    PrepareSpanTexture(tex);
    // (The sanitizer's heap may place levels too far apart for the gathers'
    // 32-bit offsets; the spans then keep the plain form.)
    if (!kAddressSanitizer) ASSERT_TRUE(tex.wide);

    PerspectiveSpan span{};
    span.count = count;
    span.zFunc = (round / 2) % 2 ? D3DCMP_LESS : D3DCMP_LESSEQUAL;
    span.zWrite = round % 2 == 0;
    span.z = unit(random);
    span.zx = small(random);
    // q stays positive, except in rounds where it crosses zero inside the span.
    span.q = 0.2f + unit(random);
    span.qx = round % 50 == 3 ? -span.q / static_cast<float>(count) * 2.0f : small(random);
    span.qy = small(random);
    for (int k = 0; k < 4; ++k) span.dq[k] = unit(random) * span.q, span.dqx[k] = small(random);
    for (int k = 0; k < 2; ++k) {
      span.tq[k] = wide(random) * span.q;
      // From magnified to a level or two below the top.
      span.tqx[k] = small(random) * static_cast<float>(1 + round % 6 * 4);
      span.tqy[k] = small(random) * static_cast<float>(1 + round % 6 * 4);
    }
    span.alphaOr = round % 2 ? 0xFF000000u : 0u;
    span.blend = static_cast<int>(random() % 3);
    span.tex = textured ? &tex : nullptr;

    std::vector<uint32_t> before(static_cast<size_t>(count) + 2);
    for (uint32_t& p : before) p = static_cast<uint32_t>(random());
    std::vector<float> depthBefore(before.size());
    for (float& d : depthBefore) d = unit(random);
    const bool depthTest = round % 8 != 1;
    if (round % 9 == 0) {
      // Depths equal to the span's, where LESS and LESSEQUAL part.
      span.zx = 0;
      for (size_t i = 0; i < depthBefore.size(); i += 2) depthBefore[i] = span.z;
    }
    // The depths land in the pixels after the colours so that one comparison sees both.
    ExpectFormsAgree(
        std::vector<uint32_t>(before.size() * 2),
        [&](uint32_t* out) {
          std::vector<uint32_t> pixels = before;
          std::vector<float> depth = depthBefore;
          PerspectiveSpan s = span;
          s.colour = pixels.data() + 1;
          s.depth = depthTest ? depth.data() + 1 : nullptr;
          s.zWrite = depthTest && span.zWrite;
          FillPerspectiveSpan(s);
          std::copy(pixels.begin(), pixels.end(), out);
          std::memcpy(out + pixels.size(), depth.data(), depth.size() * 4);
        },
        textured ? "textured" : "diffuse");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
