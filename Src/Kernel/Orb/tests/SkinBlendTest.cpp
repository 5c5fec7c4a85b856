// The blend-then-transform skinning against the straightforward walk of the weight
// stream and of the tangent runs, on random skins.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Orb/SkinBlend.h"
#include "Orb/SkinMath.h"

namespace {

using namespace TRV;

const VVec3 kUnset(-9, -9, -9);

struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  float Real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(gen); }
  VVec3 Vec(float lo, float hi) { return VVec3(Real(lo, hi), Real(lo, hi), Real(lo, hi)); }
  VVec3 Unit() {
    VVec3 v = Vec(-1, 1);
    v.Normalize();
    return v;
  }
  // A turn by up to `most` radians about each axis in turn.
  VAxes3 Turn(float most) {
    VCoords3 frame;
    for (int axis = 0; axis < 3; ++axis) {
      float angle = Real(-most, most);
      float c = std::cos(angle), s = std::sin(angle);
      VAxes3 a = axis == 0   ? VAxes3(VVec3(1, 0, 0), VVec3(0, c, s), VVec3(0, -s, c))
                 : axis == 1 ? VAxes3(VVec3(c, 0, -s), VVec3(0, 1, 0), VVec3(s, 0, c))
                             : VAxes3(VVec3(c, s, 0), VVec3(-s, c, 0), VVec3(0, 0, 1));
      frame = ORB_SkinCompose(VCoords3(a, VVec3(0, 0, 0), VVec3(1, 1, 1)), frame);
    }
    return frame.axes;
  }
};

// Each vector within 1e-5 of the walk's, relative to its length (at least 1).
void ExpectClose(const VVec3& got, const VVec3& want, const char* what, uint32_t i) {
  float tol = 1e-5f * std::fmax(1.0f, want.Length());
  EXPECT_LE((got - want).Length(), tol) << what << " " << i << ": (" << got.x << ", " << got.y << ", " << got.z
                                        << ") against (" << want.x << ", " << want.y << ", " << want.z << ")";
}

struct Case {
  const char* what;
  uint32_t elements;
  uint32_t fewest, most;  // weights per element
  uint32_t first, count;  // the window evaluated (may run past the elements)
};

const Case kCases[] = {
    {"one weight each", 200, 1, 1, 0, 200},
    {"one to four weights", 500, 1, 4, 0, 500},
    {"none to seven weights", 500, 0, 7, 0, 500},
    {"a window inside", 300, 0, 5, 37, 101},
    {"a window past the end", 120, 1, 4, 100, 40},
    {"a window of one", 64, 0, 4, 63, 1},
    {"an empty skin", 0, 0, 0, 0, 5},
};

// Per element its weights: bones below `bones`, weights in (0, 1].
std::vector<std::vector<SEntModelSkinWeight>> RandomWeights(Rng& rng, const Case& c, uint32_t bones) {
  std::vector<std::vector<SEntModelSkinWeight>> all(c.elements);
  for (auto& weights : all) {
    uint32_t n = c.fewest + rng.Below(c.most - c.fewest + 1);
    for (uint32_t j = 0; j < n; ++j) weights.push_back({int32_t(rng.Below(bones)), rng.Real(0.01f, 1.0f)});
  }
  return all;
}

TEST(SkinBlend, PointsAndNormalsMatchTheStreamWalk) {
  constexpr uint32_t kBones = 40;
  Rng rng(7);
  std::vector<SSkinMatrix> matrices(ORB_SKIN_STREAM_BONES), rows(ORB_SKIN_STREAM_BONES);
  std::vector<VAxes3> axes(ORB_SKIN_STREAM_BONES);
  for (uint32_t b = 0; b < kBones; ++b) {
    VCoords3 frame(rng.Turn(3.0f), rng.Vec(-10, 10), rng.Vec(0.5f, 2.0f));
    ORB_SkinMatrix(frame, matrices[b]);
    axes[b] = frame.axes;
    ORB_SkinAxesRows(frame.axes, rows[b]);
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TDatArray<uint32_t> stream;
    for (const auto& weights : RandomWeights(rng, c, kBones))
      ORB_SkinStreamAdd(stream, rng.Vec(-20, 20), weights.data(), uint32_t(weights.size()), kBones);
    ORB_SkinStreamEnd(stream);
    SSkinBlendSet set;
    ORB_SkinBlendFromStream(set, stream.GetData());
    ASSERT_EQ(set.elementCount, c.elements);

    const size_t size = c.first + c.count + 3;
    std::vector<VVec3> want(size, kUnset), got(size, kUnset);
    ORB_SkinStreamPoints(stream.GetData(), c.first, c.count, 0, matrices.data(), want.data());
    ORB_SkinBlendPoints(set, c.first, c.count, matrices.data(), got.data());
    for (uint32_t i = 0; i < size; ++i) ExpectClose(got[i], want[i], "point", i);

    std::vector<VVec3> wantN(size, kUnset), gotN(size, kUnset);
    ORB_SkinStreamNormals(stream.GetData(), c.first, c.count, 0, axes.data(), wantN.data());
    ORB_SkinBlendNormals(set, c.first, c.count, rows.data(), gotN.data());
    for (uint32_t i = 0; i < size; ++i) ExpectClose(gotN[i], wantN[i], "normal", i);
  }
}

// Tangent pairs turned into each weight's bone at binding, then by the bone's
// current axes: the blend takes the composed turn from the model space at once.
TEST(SkinBlend, TangentsMatchTheRunWalk) {
  constexpr uint32_t kBones = 30;
  Rng rng(11);
  std::vector<VAxes3> bind(kBones), current(ORB_SKIN_STREAM_BONES);
  std::vector<SSkinMatrix> turns(ORB_SKIN_STREAM_BONES);
  for (uint32_t b = 0; b < kBones; ++b) {
    bind[b] = rng.Turn(3.0f);
    // The current pose a moderate turn away from the bind pose, so that the blend of
    // a pair's bones never nearly cancels.
    current[b] = ORB_SkinCompose(VCoords3(rng.Turn(0.5f), VVec3(0, 0, 0), VVec3(1, 1, 1)),
                                 VCoords3(bind[b], VVec3(0, 0, 0), VVec3(1, 1, 1)))
                     .axes;
    ORB_SkinTangentTurn(bind[b], current[b], turns[b]);
  }
  auto into = [](const VVec3& v, const VAxes3& a) { return VVec3(v | a.x, v | a.y, v | a.z); };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<SEntModelSkinTangentPair> pairs(c.elements);
    std::vector<SSkinTangentRun> runs(c.elements);
    std::vector<SSkinTangentWeight> weights;
    std::vector<std::vector<SEntModelSkinWeight>> all = RandomWeights(rng, c, kBones);
    for (uint32_t t = 0; t < c.elements; ++t) {
      pairs[t].tangent = rng.Unit();
      pairs[t].binormal = rng.Unit();
      runs[t] = {uint32_t(weights.size()), uint32_t(all[t].size()), all[t].empty() ? 0u : 1u};
      for (const SEntModelSkinWeight& w : all[t]) {
        const VAxes3& a = bind[uint32_t(w.bone)];
        weights.push_back({uint32_t(w.bone), w.weight, {into(pairs[t].tangent, a), into(pairs[t].binormal, a)}});
      }
    }
    SSkinBlendSet set;
    ORB_SkinBlendFromTangentRuns(set, runs.data(), c.elements, weights.data(), pairs.data());

    const size_t size = c.first + c.count + 3;
    const SEntModelSkinTangentPair unset{kUnset, kUnset};
    std::vector<SEntModelSkinTangentPair> want(size, unset), got(size, unset);
    ORB_SkinTangents(runs.data(), c.elements, weights.data(), c.first, c.count, current.data(), want.data());
    ORB_SkinBlendTangents(set, c.first, c.count, turns.data(), got.data());
    for (uint32_t i = 0; i < size; ++i) {
      ExpectClose(got[i].tangent, want[i].tangent, "tangent", i);
      ExpectClose(got[i].binormal, want[i].binormal, "binormal", i);
    }
  }
}

}  // namespace
