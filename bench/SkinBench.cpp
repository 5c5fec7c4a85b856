// Skinning throughput: a skin of 10,000 points on a skeleton of 60 bones, each
// point with 1 to 4 weights, one normal and one tangent pair per point. The skin's
// own evaluation (BonePointsEval: frames from the entity's nodes, then the blend
// sets built from the runtime weights) is measured beside a straightforward
// reference loop over the same weights in flat arrays, one transform per vector per
// weight. Items are points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Core/Random.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/SkinMath.h"
#include "Orb/tests/EntTestDoubles.h"

namespace {

using namespace TRV;

// The skin's weights pick bones from 0 to 59, and the bone tables are sized by this count.
constexpr uint32_t kBones = 60;
constexpr uint32_t kPoints = 10000;

// A deterministic value in [lo, hi).
struct Lcg {
  // A fixed seed makes every run build the same scene.
  uint32_t state = 12345;
  float Next(float lo, float hi) {
    // The low 8 bits are dropped and the top 24 are scaled by 2^-24 into [0, 1). For example,
    // Next(0, 4) truncated gives 0 to 3.
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(state >> 8) * (1.0f / 16777216.0f);
  }
};

// Rotates about x when axis is 0, about y when it is 1, and about z otherwise. Callers pass i % 3
// to cycle through the three axes.
VAxes3 Turn(float radians, int axis) {
  float c = std::cos(radians), s = std::sin(radians);
  if (axis == 0) return VAxes3(VVec3(1, 0, 0), VVec3(0, c, s), VVec3(0, -s, c));
  if (axis == 1) return VAxes3(VVec3(c, 0, -s), VVec3(0, 1, 0), VVec3(s, 0, c));
  return VAxes3(VVec3(c, s, 0), VVec3(-s, c, 0), VVec3(0, 0, 1));
}

class BenchEntity : public enttest::REntEntityDouble {
 public:
  VCoords3 EntityGetCoords() override { return placement; }
  // A true model flag selects the rest nodes from the hierarchy. A false flag selects the entity's
  // posed nodes. An index past the end returns null.
  REntNode* EntityGetNode(uint32_t index, bool model) override {
    std::vector<REntNode*>& nodes = model ? rest : own;
    return index < nodes.size() ? nodes[index] : nullptr;
  }
  std::vector<REntNode*> own, rest;
  VCoords3 placement;
};

// Flat copies of the skin for the reference loop.
struct FlatPoint {
  VVec3 position;
  // Together with count, this marks out this point's run of weights in Scene::weights.
  uint32_t first;  // into the flat weights
  uint32_t count;
};
struct FlatWeight {
  uint32_t bone;
  float weight;
};

struct Scene {
  ROrbBoneHierarchy* hierarchy;
  ROrbBonePoints* skin;
  BenchEntity entity;
  std::vector<FlatPoint> points;
  std::vector<FlatWeight> weights;
  std::vector<VVec3> normals;
  std::vector<SEntModelSkinTangentPair> tangents;

  Scene() {
    Lcg rng;
    hierarchy = static_cast<ROrbBoneHierarchy*>(ROrbBoneHierarchy::StaticNew());
    hierarchy->OrbObjInitAttributes();
    TDatArray<CRefPtr>& nodes = hierarchy->HierGetData(false)->HierGetNodes();
    // Reserves one empty reference per bone. The loop below fills each one in index order.
    nodes.AddDefault(kBones);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < kBones; ++i) names.push_back("Bone" + std::to_string(i));
    for (uint32_t i = 0; i < kBones; ++i) {
      ROrbBoneHierarchyNode* node = new ROrbBoneHierarchyNode();
      node->NodeSetIndex(i);
      node->NodeSetName(names[i].c_str());
      node->NodeSetCoords(VCoords3(VAxes3(), VVec3(rng.Next(-1, 1), rng.Next(0.5f, 1.5f), rng.Next(-1, 1)),
                                   VVec3(1, 1, 1)),
                          false);
      // A branching tree: each bone hangs from one of the few before it.
      if (i) node->TreeSetParent(ObjCast<ROrbBoneHierarchyNode>(nodes[i - 1 - (i * 7) % (i < 4 ? i : 4)].GetObject()));
      nodes[i].Set(node);
    }
    // The entity's own nodes: the rest pose, each bone turned a little.
    for (uint32_t i = 0; i < kBones; ++i) {
      REntNode* model = hierarchy->HierGetNode(i);
      ROrbBoneHierarchyNode* node = new ROrbBoneHierarchyNode();
      node->NodeSetIndex(i);
      VCoords3 c = model->NodeGetCoords(false);
      // Only the axes are replaced. The origin stays the same as the rest node's.
      c.axes = Turn(rng.Next(-0.4f, 0.4f), int(i % 3));
      node->NodeSetCoords(c, false);
      entity.own.push_back(node);
      entity.rest.push_back(model);
    }
    for (uint32_t i = 0; i < kBones; ++i)
      if (REntNode* parent = entity.rest[i]->TreeGetParent()) entity.own[i]->TreeSetParent(entity.own[parent->NodeGetIndex()]);
    entity.placement.origin = VVec3(10, 0, -3);

    skin = static_cast<ROrbBonePoints*>(ROrbBonePoints::StaticNew());
    skin->OrbObjInitAttributes();
    ROrbBonePointsData* data = skin->BonePointsGetData(false);
    // The names are added in bone order, so a weight's bone number is a position in this list.
    for (uint32_t b = 0; b < kBones; ++b) data->BonePointsGetBoneNames().AddItem(COrbRefString(names[b].c_str()));
    data->BonePointsGetPoints().AddDefault(kPoints);
    data->BonePointsGetNormals().AddDefault(kPoints);
    data->BonePointsGetTangents().AddDefault(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i) {
      SEntModelSkinPoint& p = data->BonePointsGetPoints()[i];
      p.position = VVec3(rng.Next(-5, 5), rng.Next(0, 20), rng.Next(-5, 5));
      // Next(0, 4) lies in [0, 4), so each point gets 1 to 4 weights.
      uint32_t n = 1 + uint32_t(rng.Next(0, 4));
      float total = 0;
      float w[4];
      // Each raw weight lies in [0.1, 1), and dividing by their total makes them sum to 1. For
      // example, 0.5 and 0.3 have a total of 0.8 and become 0.625 and 0.375.
      for (uint32_t j = 0; j < n; ++j) total += (w[j] = rng.Next(0.1f, 1.0f));
      // first is the size of the flat weight list before this point's weights are appended.
      FlatPoint flat{p.position, uint32_t(weights.size()), n};
      for (uint32_t j = 0; j < n; ++j) {
        // The truncated value runs from 0 to 59, and the modulo keeps it inside the 60 bones.
        SEntModelSkinWeight weight{int32_t(rng.Next(0, kBones)) % int32_t(kBones), w[j] / total};
        p.weights.AddItem(weight);
        weights.push_back({uint32_t(weight.bone), weight.weight});
      }
      points.push_back(flat);
      VVec3 normal(rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(-1, 1));
      normal.Normalize();
      data->BonePointsGetNormals()[i].normal = normal;
      data->BonePointsGetNormals()[i].point = i;
      normals.push_back(normal);
      SEntModelSkinTangent& t = data->BonePointsGetTangents()[i];
      // The tangent's dot product with the normal is ny * nx - nx * ny = 0, so it is perpendicular
      // to the normal.
      t.tangent = VVec3(normal.y, -normal.x, 0);
      t.binormal = normal ^ t.tangent;
      t.point = i;
      tangents.push_back({t.tangent, t.binormal});
    }
    // The hierarchy is attached only after the skin's points, normals and tangents are filled.
    skin->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy);  // binds
  }
};

Scene& TheScene() {
  // Allocated once, shared by every benchmark and never deleted.
  static Scene* scene = new Scene();
  return *scene;
}

void Want(CEntVertexEval& eval, std::vector<VVec3>& points, std::vector<VVec3>* normals,
          std::vector<SEntModelSkinTangentPair>* tangents) {
  // The buffers point into the caller's vectors, so those vectors must outlive every evaluation
  // that uses this eval.
  eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(1, points.data(), nullptr, 0, kPoints, 0);
  if (normals) eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(1, normals->data(), nullptr, 0, kPoints, 0);
  if (tangents) eval.buffers[CEntVertexEval::BUFFER_TANGENTS].BufferSet(1, tangents->data(), nullptr, 0, kPoints, 0);
}

void BM_SkinPoints(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<VVec3> points(kPoints);
  CEntVertexEval eval;
  Want(eval, points, nullptr, nullptr);
  for (auto _ : state) {
    // A refusal marks the run as errored, but the loop still runs to the end.
    if (!scene.skin->BonePointsEval(&scene.entity, eval)) state.SkipWithError("evaluation refused");
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_SkinPoints);

void BM_SkinPointsNormalsTangents(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<VVec3> points(kPoints), normals(kPoints);
  std::vector<SEntModelSkinTangentPair> tangents(kPoints);
  CEntVertexEval eval;
  Want(eval, points, &normals, &tangents);
  for (auto _ : state) {
    if (!scene.skin->BonePointsEval(&scene.entity, eval)) state.SkipWithError("evaluation refused");
    benchmark::DoNotOptimize(points.data());
    benchmark::DoNotOptimize(normals.data());
    benchmark::DoNotOptimize(tangents.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_SkinPointsNormalsTangents);

// The reference: per-bone frames from the nodes' world coordinates, then one plain
// loop over flat points and weights.
struct BoneTables {
  // One matrix per bone moves points. The matching axes alone turn normals and tangents, with no
  // translation.
  SSkinMatrix matrices[kBones];
  VAxes3 axes[kBones];
};

void ReferenceFrames(Scene& scene, BoneTables& t) {
  for (uint32_t b = 0; b < kBones; ++b) {
    // The current frame is the posed node's world coordinates composed with the entity's
    // placement. The bone's frame is the inverse of the inverse current frame composed with the
    // rest frame.
    VCoords3 current = ORB_SkinCompose(scene.entity.own[b]->NodeGetCoords(true), scene.entity.placement);
    VCoords3 rest = scene.entity.rest[b]->NodeGetCoords(true);
    VCoords3 s = ORB_SkinInverse(ORB_SkinCompose(ORB_SkinInverse(current), rest));
    ORB_SkinMatrix(s, t.matrices[b]);
    // The axes come from the same frame as the matrix, so vectors and points turn alike.
    t.axes[b] = s.axes;
  }
}

void ReferencePoints(const Scene& scene, const BoneTables& t, VVec3* out) {
  const FlatWeight* weights = scene.weights.data();
  for (uint32_t i = 0; i < kPoints; ++i) {
    const FlatPoint& p = scene.points[i];
    VVec3 sum(0, 0, 0);
    for (uint32_t j = 0; j < p.count; ++j) {
      const FlatWeight& w = weights[p.first + j];
      // Each weight moves the point by its bone's matrix and scales the result. Because the
      // weights sum to 1, the sum is a blend.
      sum += ORB_SkinTransform(t.matrices[w.bone], p.position) * w.weight;
    }
    out[i] = sum;
  }
}

void BM_ReferencePoints(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<VVec3> points(kPoints);
  BoneTables tables;
  for (auto _ : state) {
    // The bone frames are rebuilt on every iteration, as the skin's own evaluation does, so the
    // two measurements compare like with like.
    ReferenceFrames(scene, tables);
    ReferencePoints(scene, tables, points.data());
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_ReferencePoints);

void BM_ReferencePointsNormalsTangents(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<VVec3> points(kPoints), normals(kPoints);
  std::vector<SEntModelSkinTangentPair> tangents(kPoints);
  BoneTables tables;
  for (auto _ : state) {
    ReferenceFrames(scene, tables);
    // Positions are done first in their own pass. Normals and tangents then take a second pass
    // over the same weights.
    ReferencePoints(scene, tables, points.data());
    const FlatWeight* weights = scene.weights.data();
    for (uint32_t i = 0; i < kPoints; ++i) {
      const FlatPoint& p = scene.points[i];
      VVec3 n(0, 0, 0), tt(0, 0, 0), tb(0, 0, 0);
      for (uint32_t j = 0; j < p.count; ++j) {
        const FlatWeight& w = weights[p.first + j];
        const VAxes3& a = tables.axes[w.bone];
        n += ORB_SkinRotate(a, scene.normals[i]) * w.weight;
        tt += ORB_SkinRotate(a, scene.tangents[i].tangent) * w.weight;
        tb += ORB_SkinRotate(a, scene.tangents[i].binormal) * w.weight;
      }
      // Both tangent vectors are renormalized after blending, but the normal is stored as summed.
      tt.Normalize();
      tb.Normalize();
      normals[i] = n;
      tangents[i] = {tt, tb};
    }
    benchmark::DoNotOptimize(points.data());
    benchmark::DoNotOptimize(normals.data());
    benchmark::DoNotOptimize(tangents.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_ReferencePointsNormalsTangents);

}  // namespace
