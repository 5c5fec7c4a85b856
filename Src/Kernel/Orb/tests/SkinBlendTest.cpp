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

// Runs `check(wide)` in every instruction form the processor has, `wide` for all
// but the base form, then allows them all again.
template <typename Check>
void EveryForm(Check check) {
  for (ESkinBlendForm form : {ORB_SKIN_BLEND_AVX512, ORB_SKIN_BLEND_AVX2, ORB_SKIN_BLEND_BASE}) {
    SCOPED_TRACE(form == ORB_SKIN_BLEND_AVX512 ? "512-bit form"
                 : form == ORB_SKIN_BLEND_AVX2 ? "256-bit form"
                                               : "base form");
    if (ORB_SkinBlendAllowForms(form) == form) check(form != ORB_SKIN_BLEND_BASE);
  }
  ORB_SkinBlendAllowForms(ORB_SKIN_BLEND_AVX512);
}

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

// Per bone the tables the walks read: a bind frame's axes, the current frame (a
// moderate turn away from the bind pose, so that the blend of an element's bones
// never nearly cancels, scaled unless `unitScale`), its matrix, its axes and their
// rows, and the tangent turn.
struct BoneTables {
  std::vector<SSkinMatrix> matrices, rows, turns;
  std::vector<VAxes3> axes, bind;
  BoneTables(Rng& rng, uint32_t bones, bool unitScale)
      : matrices(ORB_SKIN_STREAM_BONES), rows(ORB_SKIN_STREAM_BONES), turns(ORB_SKIN_STREAM_BONES),
        axes(ORB_SKIN_STREAM_BONES), bind(bones) {
    for (uint32_t b = 0; b < bones; ++b) {
      bind[b] = rng.Turn(3.0f);
      axes[b] = ORB_SkinCompose(VCoords3(rng.Turn(0.5f), VVec3(0, 0, 0), VVec3(1, 1, 1)),
                                VCoords3(bind[b], VVec3(0, 0, 0), VVec3(1, 1, 1)))
                    .axes;
      ORB_SkinMatrix(VCoords3(axes[b], rng.Vec(-10, 10), unitScale ? VVec3(1, 1, 1) : rng.Vec(0.5f, 2.0f)),
                     matrices[b]);
      ORB_SkinAxesRows(axes[b], rows[b]);
      ORB_SkinTangentTurn(bind[b], axes[b], turns[b]);
    }
  }
};

// Tangent runs as binding and the runtime weights make them: per pair the weights
// of its element, each with the pair turned into the weight's bind frame.
struct TangentRuns {
  std::vector<SEntModelSkinTangentPair> pairs;
  std::vector<SSkinTangentRun> runs;
  std::vector<SSkinTangentWeight> weights;
  void Add(Rng& rng, const std::vector<SEntModelSkinWeight>& w, const BoneTables& t) {
    SEntModelSkinTangentPair pair{rng.Unit(), rng.Unit()};
    pairs.push_back(pair);
    runs.push_back({uint32_t(weights.size()), uint32_t(w.size()), w.empty() ? 0u : 1u});
    auto into = [](const VVec3& v, const VAxes3& a) { return VVec3(v | a.x, v | a.y, v | a.z); };
    for (const SEntModelSkinWeight& x : w) {
      const VAxes3& a = t.bind[uint32_t(x.bone)];
      weights.push_back({uint32_t(x.bone), x.weight, {into(pair.tangent, a), into(pair.binormal, a)}});
    }
  }
};

TEST(SkinBlend, PointsAndNormalsMatchTheStreamWalk) {
  constexpr uint32_t kBones = 40;
  Rng rng(7);
  const BoneTables t(rng, kBones, false);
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
    std::vector<VVec3> want(size, kUnset), wantN(size, kUnset);
    ORB_SkinStreamPoints(stream.GetData(), c.first, c.count, 0, t.matrices.data(), want.data());
    ORB_SkinStreamNormals(stream.GetData(), c.first, c.count, 0, t.axes.data(), wantN.data());
    EveryForm([&](bool) {
      std::vector<VVec3> got(size, kUnset), gotN(size, kUnset);
      ORB_SkinBlendPoints(set, c.first, c.count, t.matrices.data(), got.data());
      ORB_SkinBlendNormals(set, c.first, c.count, t.rows.data(), gotN.data());
      for (uint32_t i = 0; i < size; ++i) {
        ExpectClose(got[i], want[i], "point", i);
        ExpectClose(gotN[i], wantN[i], "normal", i);
      }
    });
  }
}

// Tangent pairs turned into each weight's bone at binding, then by the bone's
// current axes: the blend takes the composed turn from the model space at once.
TEST(SkinBlend, TangentsMatchTheRunWalk) {
  constexpr uint32_t kBones = 30;
  Rng rng(11);
  const BoneTables t(rng, kBones, false);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TangentRuns r;
    for (const auto& w : RandomWeights(rng, c, kBones)) r.Add(rng, w, t);
    SSkinBlendSet set;
    ORB_SkinBlendFromTangentRuns(set, r.runs.data(), c.elements, r.weights.data(), r.pairs.data());

    const size_t size = c.first + c.count + 3;
    const SEntModelSkinTangentPair unset{kUnset, kUnset};
    std::vector<SEntModelSkinTangentPair> want(size, unset);
    ORB_SkinTangents(r.runs.data(), c.elements, r.weights.data(), c.first, c.count, t.axes.data(), want.data());
    EveryForm([&](bool) {
      std::vector<SEntModelSkinTangentPair> got(size, unset);
      ORB_SkinBlendTangents(set, c.first, c.count, t.turns.data(), got.data());
      for (uint32_t i = 0; i < size; ++i) {
        ExpectClose(got[i].tangent, want[i].tangent, "tangent", i);
        ExpectClose(got[i].binormal, want[i].binormal, "binormal", i);
      }
    });
  }
}

// Points, normals and tangent pairs that follow the same weights, in one walk; with
// scaled bones, and with unit scales (where the normals reuse the point matrix).
TEST(SkinBlend, JointWalkMatchesTheSeparateWalks) {
  constexpr uint32_t kBones = 50;
  for (bool unitScale : {false, true}) {
    SCOPED_TRACE(unitScale ? "unit scales" : "scaled bones");
    Rng rng(unitScale ? 5 : 3);
    const BoneTables t(rng, kBones, unitScale);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.what);
      TDatArray<uint32_t> points, normals;
      TangentRuns r;
      for (const auto& w : RandomWeights(rng, c, kBones)) {
        ORB_SkinStreamAdd(points, rng.Vec(-20, 20), w.data(), uint32_t(w.size()), kBones);
        ORB_SkinStreamAdd(normals, rng.Unit(), w.data(), uint32_t(w.size()), kBones);
        r.Add(rng, w, t);
      }
      ORB_SkinStreamEnd(points);
      ORB_SkinStreamEnd(normals);
      SSkinBlendSet set;
      ASSERT_TRUE(ORB_SkinBlendJoin(set, points.GetData(), normals.GetData(), r.runs.data(), c.elements,
                                    r.weights.data(), r.pairs.data()));

      const size_t size = c.first + c.count + 3;
      const SEntModelSkinTangentPair unset{kUnset, kUnset};
      std::vector<VVec3> wantP(size, kUnset), wantN(size, kUnset);
      std::vector<SEntModelSkinTangentPair> wantT(size, unset);
      ORB_SkinStreamPoints(points.GetData(), c.first, c.count, 0, t.matrices.data(), wantP.data());
      ORB_SkinStreamNormals(normals.GetData(), c.first, c.count, 0, t.axes.data(), wantN.data());
      ORB_SkinTangents(r.runs.data(), c.elements, r.weights.data(), c.first, c.count, t.axes.data(), wantT.data());
      // The joint walk is the wide forms' alone: the base form refuses it untouched,
      // for the separate walks to do the work.
      EveryForm([&](bool wide) {
        std::vector<VVec3> gotP(size, kUnset), gotN(size, kUnset);
        std::vector<SEntModelSkinTangentPair> gotT(size, unset);
        ASSERT_EQ(ORB_SkinBlendJointly(set, c.first, c.count, t.matrices.data(), t.rows.data(), t.turns.data(),
                                       unitScale, gotP.data(), gotN.data(), gotT.data()),
                  wide);
        for (uint32_t i = 0; i < size; ++i) {
          ExpectClose(gotP[i], wide ? wantP[i] : kUnset, "point", i);
          ExpectClose(gotN[i], wide ? wantN[i] : kUnset, "normal", i);
          ExpectClose(gotT[i].tangent, wide ? wantT[i].tangent : kUnset, "tangent", i);
          ExpectClose(gotT[i].binormal, wide ? wantT[i].binormal : kUnset, "binormal", i);
        }
      });
    }
  }
}

// Only streams and runs that follow the same weights element by element join.
TEST(SkinBlend, JoinRefusesElementsThatDiffer) {
  const SEntModelSkinWeight one[] = {{1, 0.5f}, {2, 0.5f}};
  const SEntModelSkinWeight other[] = {{1, 0.5f}, {3, 0.5f}};
  TDatArray<uint32_t> points, same, differ, fewer;
  ORB_SkinStreamAdd(points, VVec3(1, 2, 3), one, 2, 8);
  ORB_SkinStreamAdd(same, VVec3(0, 0, 1), one, 2, 8);
  ORB_SkinStreamAdd(differ, VVec3(0, 0, 1), other, 2, 8);
  for (TDatArray<uint32_t>* s : {&points, &same, &differ, &fewer}) ORB_SkinStreamEnd(*s);
  const SEntModelSkinTangentPair pair{VVec3(1, 0, 0), VVec3(0, 1, 0)};
  const SSkinTangentWeight runWeights[] = {{1, 0.5f, pair}, {2, 0.5f, pair}, {1, 0.5f, pair}, {3, 0.5f, pair}};
  const SSkinTangentRun run{0, 2, 1}, otherRun{2, 2, 1};
  const struct {
    const char* what;
    const TDatArray<uint32_t>* normals;
    const SSkinTangentRun* run;
    uint32_t runs;
    bool joins;
  } cases[] = {
      {"the same weights", &same, &run, 1, true},
      {"normals of another bone", &differ, &run, 1, false},
      {"fewer normals", &fewer, &run, 1, false},
      {"a run of another bone", &same, &otherRun, 1, false},
      {"no runs", &same, &run, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SSkinBlendSet set;
    EXPECT_EQ(ORB_SkinBlendJoin(set, points.GetData(), c.normals->GetData(), c.run, c.runs, runWeights, &pair),
              c.joins);
    EXPECT_EQ(set.elementCount, c.joins ? 1u : 0u);
  }
}

}  // namespace
