#include "Orb/SkinBlend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace TRV {

namespace {

// Four floats a lane; plain operators give the target's vector instructions.
typedef float V4 __attribute__((vector_size(16)));

inline V4 Load(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(VVec3& out, V4 v) {
  out.x = v[0];
  out.y = v[1];
  out.z = v[2];
}

// The element's per-weight inputs before they are arranged into groups.
struct SSourceSet {
  TDatArray<uint32_t> count;   // per element
  TDatArray<float> rest;       // per element `vectors` x 4 floats
  TDatArray<uint32_t> bone;    // per weight, elements in order
  TDatArray<float> weight;
};

uint32_t GroupOf(uint32_t weights) { return weights < ORB_SKIN_BLEND_GROUPS - 1 ? weights : ORB_SKIN_BLEND_GROUPS - 1; }

// Sorts the elements into their groups (a stable counting sort, so each group stays
// in element order) and lays their weights and rest vectors out in that order.
void Arrange(SSkinBlendSet& set, uint32_t vectors, const SSourceSet& in) {
  const uint32_t n = in.count.GetCount();
  set = SSkinBlendSet();
  set.elementCount = n;
  set.vectors = vectors;
  uint32_t sizes[ORB_SKIN_BLEND_GROUPS] = {};
  for (uint32_t e = 0; e < n; ++e) ++sizes[GroupOf(in.count[e])];
  uint32_t next[ORB_SKIN_BLEND_GROUPS];
  for (uint32_t g = 0, at = 0; g < ORB_SKIN_BLEND_GROUPS; ++g) {
    next[g] = at;
    at += sizes[g];
    set.groupEnd[g] = at;
  }
  TDatArray<uint32_t> firstWeight(n);
  for (uint32_t e = 0, w = 0; e < n; w += in.count[e], ++e) firstWeight[e] = w;

  set.element.SetCount(n);
  for (uint32_t e = 0; e < n; ++e) set.element[next[GroupOf(in.count[e])]++] = e;
  set.weightStart.SetCount(n + 1);
  set.rest.SetCount(n * vectors * 4);
  set.bone.SetCount(in.bone.GetCount());
  set.weight.SetCount(in.weight.GetCount());
  uint32_t w = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t e = set.element[i];
    set.weightStart[i] = w;
    for (uint32_t j = 0; j < in.count[e]; ++j, ++w) {
      set.bone[w] = in.bone[firstWeight[e] + j];
      set.weight[w] = in.weight[firstWeight[e] + j];
    }
    for (uint32_t f = 0; f < vectors * 4; ++f) set.rest[i * vectors * 4 + f] = in.rest[e * vectors * 4 + f];
  }
  set.weightStart[n] = w;
}

void AddRest(SSourceSet& in, const VVec3& v) {
  uint32_t at = in.rest.Add(4);
  in.rest[at] = v.x;
  in.rest[at + 1] = v.y;
  in.rest[at + 2] = v.z;
  in.rest[at + 3] = 1.0f;
}

// The weighted sum of the first `Rows` rows of the tables of n weights (n >= 1).
template <uint32_t Rows>
inline __attribute__((always_inline)) void Blend(V4* r, const SSkinMatrix* tables, const uint32_t* bone,
                                                 const float* weight, uint32_t n) {
  const SSkinMatrix& m = tables[bone[0]];
  for (uint32_t k = 0; k < Rows; ++k) r[k] = weight[0] * Load(m.row[k]);
  for (uint32_t j = 1; j < n; ++j) {
    const SSkinMatrix& mj = tables[bone[j]];
    for (uint32_t k = 0; k < Rows; ++k) r[k] += weight[j] * Load(mj.row[k]);
  }
}

// Elements lo .. hi - 1 of the set, all with K weights (K = 0: any number, at least
// one): `apply(element, rest, rows)` transforms the element's rest vectors.
template <uint32_t K, uint32_t Rows, typename Apply>
void Loop(const SSkinBlendSet& set, uint32_t lo, uint32_t hi, const SSkinMatrix* tables, Apply apply) {
  const uint32_t* element = set.element.GetData();
  const uint32_t* start = set.weightStart.GetData();
  const uint32_t* bone = set.bone.GetData();
  const float* weight = set.weight.GetData();
  const uint32_t stride = set.vectors * 4;
  const float* rest = set.rest.GetData();
  for (uint32_t i = lo; i < hi; ++i) {
    const uint32_t s = start[i];
    V4 r[Rows];
    Blend<Rows>(r, tables, bone + s, weight + s, K ? K : start[i + 1] - s);
    apply(element[i], rest + size_t(i) * stride, r);
  }
}

// Runs the groups over the window first .. first + count - 1: each group's part of
// the window found by its element indices, one loop per weight count. `none(e)`
// writes an element without weights.
template <uint32_t Rows, typename Apply, typename None>
void Groups(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* tables, Apply apply,
            None none) {
  const uint64_t end64 = uint64_t(first) + count;
  const uint32_t end = end64 < set.elementCount ? uint32_t(end64) : set.elementCount;
  if (first >= end) return;
  const uint32_t* element = set.element.GetData();
  uint32_t begin = 0;
  for (uint32_t g = 0; g < ORB_SKIN_BLEND_GROUPS; begin = set.groupEnd[g], ++g) {
    const uint32_t* groupEnd = element + set.groupEnd[g];
    const uint32_t lo = uint32_t(std::lower_bound(element + begin, groupEnd, first) - element);
    const uint32_t hi = uint32_t(std::lower_bound(element + lo, groupEnd, end) - element);
    switch (g) {
      case 0:
        for (uint32_t i = lo; i < hi; ++i) none(element[i]);
        break;
      case 1: Loop<1, Rows>(set, lo, hi, tables, apply); break;
      case 2: Loop<2, Rows>(set, lo, hi, tables, apply); break;
      case 3: Loop<3, Rows>(set, lo, hi, tables, apply); break;
      case 4: Loop<4, Rows>(set, lo, hi, tables, apply); break;
      default: Loop<0, Rows>(set, lo, hi, tables, apply); break;
    }
  }
}

void ZeroPast(const SSkinBlendSet& set, uint32_t first, uint32_t count, VVec3* out) {
  for (uint64_t i = first > set.elementCount ? first : set.elementCount; i < uint64_t(first) + count; ++i)
    out[i] = VVec3(0.0f, 0.0f, 0.0f);
}

// n x rows 0-2, scaled to unit length as VVec3::Normalize does (a zero sum stays zero).
inline VVec3 TurnUnit(V4 n, const V4* r) {
  V4 v = n[0] * r[0] + n[1] * r[1] + n[2] * r[2];
  VVec3 out;
  Store(out, v);
  out.Normalize();
  return out;
}

}  // namespace

void ORB_SkinBlendFromStream(SSkinBlendSet& set, const uint32_t* stream) {
  SSourceSet in;
  for (const uint32_t* w = stream;;) {
    const uint32_t command = *w & 0xFFu;
    if (command == ORB_SKIN_STREAM_ELEMENT) {
      in.count.AddItem(0);
      AddRest(in, VVec3(std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2]), std::bit_cast<float>(w[3])));
      w += 4;
    } else if (command == ORB_SKIN_STREAM_WEIGHT && !in.count.IsEmpty()) {
      ++in.count[in.count.GetCount() - 1];
      in.bone.AddItem((*w >> 8) & 0xFFu);
      // As the walk applies it: the fraction times the nearest float to 1/65535.
      in.weight.AddItem(float(*w >> 16) * ORB_SKIN_FRACTION_SCALE);
      ++w;
    } else {
      break;
    }
  }
  Arrange(set, 1, in);
}

void ORB_SkinBlendFromTangentRuns(SSkinBlendSet& set, const SSkinTangentRun* runs, uint32_t runCount,
                                  const SSkinTangentWeight* weights, const SEntModelSkinTangentPair* pairs) {
  SSourceSet in;
  in.count.SetCount(runCount);
  for (uint32_t t = 0; t < runCount; ++t) {
    in.count[t] = runs[t].count;
    AddRest(in, pairs[t].tangent);
    AddRest(in, pairs[t].binormal);
    for (uint32_t j = 0; j < runs[t].count; ++j) {
      in.bone.AddItem(weights[runs[t].first + j].bone);
      in.weight.AddItem(weights[runs[t].first + j].weight);
    }
  }
  Arrange(set, 2, in);
}

void ORB_SkinBlendPoints(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* matrices,
                         VVec3* out) {
  Groups<4>(
      set, first, count, matrices,
      [out](uint32_t e, const float* rest, const V4* r) {
        V4 p = Load(rest);
        Store(out[e], p[0] * r[0] + p[1] * r[1] + p[2] * r[2] + r[3]);
      },
      [out](uint32_t e) { out[e] = VVec3(0.0f, 0.0f, 0.0f); });
  ZeroPast(set, first, count, out);
}

void ORB_SkinBlendNormals(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* turns,
                          VVec3* out) {
  Groups<3>(
      set, first, count, turns,
      [out](uint32_t e, const float* rest, const V4* r) {
        V4 n = Load(rest);
        Store(out[e], n[0] * r[0] + n[1] * r[1] + n[2] * r[2]);
      },
      [out](uint32_t e) { out[e] = VVec3(0.0f, 0.0f, 0.0f); });
  ZeroPast(set, first, count, out);
}

void ORB_SkinBlendTangents(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* turns,
                           SEntModelSkinTangentPair* out) {
  Groups<3>(
      set, first, count, turns,
      [out](uint32_t e, const float* rest, const V4* r) {
        out[e].tangent = TurnUnit(Load(rest), r);
        out[e].binormal = TurnUnit(Load(rest + 4), r);
      },
      [out](uint32_t e) { out[e] = SEntModelSkinTangentPair(); });
}

void ORB_SkinTangentTurn(const VAxes3& bind, const VAxes3& current, SSkinMatrix& out) {
  // v turned into the bind frame is (v . b0, v . b1, v . b2); turned by the current
  // axes that is sum_k (v . bk) ak, so row i is sum_k bk[i] ak.
  const float b[3][3] = {{bind.x.x, bind.x.y, bind.x.z}, {bind.y.x, bind.y.y, bind.y.z}, {bind.z.x, bind.z.y, bind.z.z}};
  for (uint32_t i = 0; i < 3; ++i) {
    VVec3 row = current.x * b[0][i] + current.y * b[1][i] + current.z * b[2][i];
    out.row[i][0] = row.x;
    out.row[i][1] = row.y;
    out.row[i][2] = row.z;
    out.row[i][3] = 0.0f;
  }
  for (uint32_t k = 0; k < 4; ++k) out.row[3][k] = 0.0f;
}

void ORB_SkinAxesRows(const VAxes3& axes, SSkinMatrix& out) {
  const VVec3 rows[3] = {axes.x, axes.y, axes.z};
  for (uint32_t i = 0; i < 3; ++i) {
    out.row[i][0] = rows[i].x;
    out.row[i][1] = rows[i].y;
    out.row[i][2] = rows[i].z;
    out.row[i][3] = 0.0f;
  }
  for (uint32_t k = 0; k < 4; ++k) out.row[3][k] = 0.0f;
}

}  // namespace TRV
