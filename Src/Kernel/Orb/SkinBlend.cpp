#include "Orb/SkinBlend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
// GCC 12's 512-bit intrinsics start from a deliberately unset register, which its
// flow analysis then reports once per use.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#endif

namespace TRV {

namespace {

// Four floats a lane; plain operators give the target's vector instructions.
typedef float V4 __attribute__((vector_size(16)));
typedef int32_t V4I __attribute__((vector_size(16)));

// The walks are compiled for the base instruction set and again for wider ones
// (fused multiply-add and 256-bit vectors; 512-bit vectors and masks), and the
// widest the processor has runs. Everything below them is inlined, so that each
// copy is built for its own instructions.
#define TRV_SKIN_INLINE inline __attribute__((always_inline))
#define TRV_SKIN_INLINE_LAMBDA __attribute__((always_inline))
ESkinBlendForm gWidestAllowed = ORB_SKIN_BLEND_AVX512;
#if defined(__x86_64__)
#define TRV_SKIN_WIDE __attribute__((target("avx2,fma")))
#define TRV_SKIN_WIDEST __attribute__((target("avx2,fma,avx512f,avx512vl")))
ESkinBlendForm ProcessorForm() {
  static const ESkinBlendForm form = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return ORB_SKIN_BLEND_BASE;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512vl")) return ORB_SKIN_BLEND_AVX2;
    return ORB_SKIN_BLEND_AVX512;
  }();
  return form;
}
#else
#define TRV_SKIN_WIDE
#define TRV_SKIN_WIDEST
ESkinBlendForm ProcessorForm() { return ORB_SKIN_BLEND_BASE; }
#endif
ESkinBlendForm Form() { return ProcessorForm() < gWidestAllowed ? ProcessorForm() : gWidestAllowed; }
bool WideMath() { return Form() >= ORB_SKIN_BLEND_AVX2; }

TRV_SKIN_INLINE V4 Load(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

TRV_SKIN_INLINE void Store(VVec3& out, V4 v) {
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
  TDatArray<float> tangentWeight;  // per weight, or empty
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
  set.tangentWeight.SetCount(in.tangentWeight.GetCount());
  uint32_t w = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t e = set.element[i];
    set.weightStart[i] = w;
    for (uint32_t j = 0; j < in.count[e]; ++j, ++w) {
      set.bone[w] = in.bone[firstWeight[e] + j];
      set.weight[w] = in.weight[firstWeight[e] + j];
      if (!in.tangentWeight.IsEmpty()) set.tangentWeight[w] = in.tangentWeight[firstWeight[e] + j];
    }
    for (uint32_t f = 0; f < vectors * 4; ++f) set.rest[i * vectors * 4 + f] = in.rest[e * vectors * 4 + f];
  }
  set.weightStart[n] = w;
  for (uint32_t i = 0; i < set.bone.GetCount(); ++i)
    if (set.bone[i] >= set.boneEnd) set.boneEnd = set.bone[i] + 1;
  if (!set.tangentWeight.IsEmpty()) {
    set.weightPairs.SetCount(2 * w);
    for (uint32_t i = 0; i < w; ++i) {
      set.weightPairs[2 * i] = set.weight[i];
      set.weightPairs[2 * i + 1] = set.tangentWeight[i];
    }
  }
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
TRV_SKIN_INLINE void Blend(V4* r, const SSkinMatrix* tables, const uint32_t* bone,
                                                 const float* weight, uint32_t n) {
  // Unrolled at every optimisation level: with n a constant, the loops vanish.
  const SSkinMatrix& m = tables[bone[0]];
#pragma GCC unroll 4
  for (uint32_t k = 0; k < Rows; ++k) r[k] = weight[0] * Load(m.row[k]);
#pragma GCC unroll 4
  for (uint32_t j = 1; j < n; ++j) {
    const SSkinMatrix& mj = tables[bone[j]];
#pragma GCC unroll 4
    for (uint32_t k = 0; k < Rows; ++k) r[k] += weight[j] * Load(mj.row[k]);
  }
}

// Elements lo .. hi - 1 of the set, all with K weights (K = 0: any number, at least
// one): `apply(element, rest, rows)` transforms the element's rest vectors.
template <uint32_t K, uint32_t Rows, typename Apply>
TRV_SKIN_INLINE void Loop(const SSkinBlendSet& set, uint32_t lo, uint32_t hi, const SSkinMatrix* tables, Apply apply) {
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

// Each group's part lo[g] .. hi[g] - 1 of the window first .. first + count - 1,
// found by the group's element indices.
struct SWindow {
  uint32_t lo[ORB_SKIN_BLEND_GROUPS] = {};
  uint32_t hi[ORB_SKIN_BLEND_GROUPS] = {};
  SWindow(const SSkinBlendSet& set, uint32_t first, uint32_t count) {
    const uint64_t end64 = uint64_t(first) + count;
    const uint32_t end = end64 < set.elementCount ? uint32_t(end64) : set.elementCount;
    if (first >= end) return;
    const uint32_t* element = set.element.GetData();
    uint32_t begin = 0;
    for (uint32_t g = 0; g < ORB_SKIN_BLEND_GROUPS; begin = set.groupEnd[g], ++g) {
      const uint32_t* groupEnd = element + set.groupEnd[g];
      lo[g] = uint32_t(std::lower_bound(element + begin, groupEnd, first) - element);
      hi[g] = uint32_t(std::lower_bound(element + lo[g], groupEnd, end) - element);
    }
  }
};

// The group loops of window `w`, one per weight count (1 .. 4, then more): each
// LOOP<K>(set, lo, hi, ...) over its group's part of the window. A macro rather
// than a function, so that the loops are inlined into each instruction form.
#define TRV_SKIN_GROUP_LOOPS(LOOP, w, ...)           \
  do {                                               \
    LOOP<1>(set, (w).lo[1], (w).hi[1], __VA_ARGS__); \
    LOOP<2>(set, (w).lo[2], (w).hi[2], __VA_ARGS__); \
    LOOP<3>(set, (w).lo[3], (w).hi[3], __VA_ARGS__); \
    LOOP<4>(set, (w).lo[4], (w).hi[4], __VA_ARGS__); \
    LOOP<0>(set, (w).lo[5], (w).hi[5], __VA_ARGS__); \
  } while (false)

// One loop per weight count over the window; `none(e)` writes an element without
// weights.
template <uint32_t Rows, typename Apply, typename None>
TRV_SKIN_INLINE void Groups(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* tables,
                            Apply apply, None none) {
  const SWindow w(set, first, count);
  for (uint32_t i = w.lo[0]; i < w.hi[0]; ++i) none(set.element[i]);
  Loop<1, Rows>(set, w.lo[1], w.hi[1], tables, apply);
  Loop<2, Rows>(set, w.lo[2], w.hi[2], tables, apply);
  Loop<3, Rows>(set, w.lo[3], w.hi[3], tables, apply);
  Loop<4, Rows>(set, w.lo[4], w.hi[4], tables, apply);
  Loop<0, Rows>(set, w.lo[5], w.hi[5], tables, apply);
}

void ZeroPast(const SSkinBlendSet& set, uint32_t first, uint32_t count, VVec3* out) {
  for (uint64_t i = first > set.elementCount ? first : set.elementCount; i < uint64_t(first) + count; ++i)
    out[i] = VVec3(0.0f, 0.0f, 0.0f);
}

// A pair turned by rows 0-2, each vector scaled to unit length as VVec3::Normalize
// does (times the reciprocal of its length; a zero vector stays zero), both
// lengths at once.
TRV_SKIN_INLINE void TurnPairUnit(const float* rest, const V4* r, SEntModelSkinTangentPair& out) {
  V4 t = Load(rest), b = Load(rest + 4);
  V4 tt = t[0] * r[0] + t[1] * r[1] + t[2] * r[2];
  V4 bb = b[0] * r[0] + b[1] * r[1] + b[2] * r[2];
  V4 t2 = tt * tt, b2 = bb * bb;
  V4 squares = {t2[0] + t2[1] + t2[2], b2[0] + b2[1] + b2[2], 1.0f, 1.0f};
#if defined(__SSE__)
  V4 lengths = _mm_sqrt_ps(squares);
#else
  V4 lengths = {std::sqrt(squares[0]), std::sqrt(squares[1]), 1.0f, 1.0f};
#endif
  const V4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  V4I positive = lengths > 0.0f;
  V4 scale = (V4)(((V4I)(one / lengths) & positive) | ((V4I)one & ~positive));
  Store(out.tangent, tt * scale[0]);
  Store(out.binormal, bb * scale[1]);
}

}  // namespace

namespace {

// The elements of a stream (up to its end word), added to `in`.
void ReadStream(SSourceSet& in, const uint32_t* stream) {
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
}

}  // namespace

void ORB_SkinBlendFromStream(SSkinBlendSet& set, const uint32_t* stream) {
  SSourceSet in;
  ReadStream(in, stream);
  Arrange(set, 1, in);
}

bool ORB_SkinBlendJoin(SSkinBlendSet& set, const uint32_t* pointStream, const uint32_t* normalStream,
                       const SSkinTangentRun* runs, uint32_t runCount, const SSkinTangentWeight* weights,
                       const SEntModelSkinTangentPair* pairs) {
  set = SSkinBlendSet();
  SSourceSet points, normals;
  ReadStream(points, pointStream);
  ReadStream(normals, normalStream);
  const uint32_t n = points.count.GetCount();
  if (normals.count.GetCount() != n || runCount != n || normals.bone.GetCount() != points.bone.GetCount()) return false;
  for (uint32_t w = 0; w < points.bone.GetCount(); ++w)
    if (normals.bone[w] != points.bone[w] || normals.weight[w] != points.weight[w]) return false;
  SSourceSet in;
  in.count.SetCount(n);
  for (uint32_t e = 0, w = 0; e < n; w += points.count[e], ++e) {
    if (normals.count[e] != points.count[e] || runs[e].count != points.count[e]) return false;
    in.count[e] = points.count[e];
    for (uint32_t j = 0; j < points.count[e]; ++j) {
      const SSkinTangentWeight& t = weights[runs[e].first + j];
      if (t.bone != points.bone[w + j]) return false;
      in.bone.AddItem(points.bone[w + j]);
      in.weight.AddItem(points.weight[w + j]);
      in.tangentWeight.AddItem(t.weight);
    }
    for (uint32_t f = 0; f < 4; ++f) in.rest.AddItem(points.rest[e * 4 + f]);
    for (uint32_t f = 0; f < 4; ++f) in.rest.AddItem(normals.rest[e * 4 + f]);
    AddRest(in, pairs[e].tangent);
    AddRest(in, pairs[e].binormal);
  }
  Arrange(set, 4, in);
  return true;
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

namespace {

// Points (Rows 4: rows 0-2 turn, row 3 moves) or normals (Rows 3: turned only).
template <uint32_t Rows>
TRV_SKIN_INLINE void VectorsBody(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* tables,
                                 VVec3* out) {
  Groups<Rows>(
      set, first, count, tables,
      [out](uint32_t e, const float* rest, const V4* r) TRV_SKIN_INLINE_LAMBDA {
        V4 v = Load(rest);
        V4 moved = v[0] * r[0] + v[1] * r[1] + v[2] * r[2];
        if constexpr (Rows == 4) moved += r[3];
        Store(out[e], moved);
      },
      [out](uint32_t e) TRV_SKIN_INLINE_LAMBDA { out[e] = VVec3(0.0f, 0.0f, 0.0f); });
}

TRV_SKIN_INLINE void TangentsBody(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* turns,
                                  SEntModelSkinTangentPair* out) {
  Groups<3>(
      set, first, count, turns,
      [out](uint32_t e, const float* rest, const V4* r) TRV_SKIN_INLINE_LAMBDA { TurnPairUnit(rest, r, out[e]); },
      [out](uint32_t e) TRV_SKIN_INLINE_LAMBDA { out[e] = SEntModelSkinTangentPair(); });
}

void PointsBase(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* m, VVec3* out) {
  VectorsBody<4>(set, first, count, m, out);
}
void NormalsBase(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* m, VVec3* out) {
  VectorsBody<3>(set, first, count, m, out);
}
TRV_SKIN_WIDE void NormalsWide(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* m,
                               VVec3* out) {
  VectorsBody<3>(set, first, count, m, out);
}
void TangentsBase(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* m,
                  SEntModelSkinTangentPair* out) {
  TangentsBody(set, first, count, m, out);
}
TRV_SKIN_WIDE void TangentsWide(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* m,
                                SEntModelSkinTangentPair* out) {
  TangentsBody(set, first, count, m, out);
}


#if defined(__x86_64__)
// The joint walk over points, normals and tangent pairs of one set, with 256-bit
// vectors: per element one pass over its weights blends the point matrix (rows
// 0-1 and 2-3 in two registers), the normal axes (unless every bone's scale is 1,
// when they are the matrix's rows 0-2) and the tangent turn.
struct SJointTables {
  const SSkinMatrix* matrices;
  const SSkinMatrix* axes;
  const SSkinMatrix* turns;
};
struct SJointOut {
  VVec3* points;
  VVec3* normals;
  SEntModelSkinTangentPair* tangents;
};

TRV_SKIN_WIDE TRV_SKIN_INLINE void Store3(VVec3& out, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v);
  _mm_store_ss(&out.z, _mm_movehl_ps(v, v));
}
TRV_SKIN_WIDE TRV_SKIN_INLINE __m128 Halves(__m256 v) {
  return _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
}

template <uint32_t K, bool UnitScale>
TRV_SKIN_WIDE TRV_SKIN_INLINE void JointLoop(const SSkinBlendSet& set, uint32_t lo, uint32_t hi,
                                             const SJointTables& t, const SJointOut& o) {
  const uint32_t* element = set.element.GetData();
  const uint32_t* start = set.weightStart.GetData();
  const uint32_t* bone = set.bone.GetData();
  const float* fraction = set.weight.GetData();
  const float* weight = set.tangentWeight.GetData();
  const __m256i splat01 = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i splat23 = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
  const __m128 zero = _mm_setzero_ps();
  for (uint32_t i = lo; i < hi; ++i) {
    const uint32_t s = start[i];
    const uint32_t n = K ? K : start[i + 1] - s;
    // Two running sums, of the even and of the odd weights, halve the chain of
    // dependent adds.
    __m256 m01[2], m23[2], a01[2], c01[2];
    __m128 a2[2], c2[2];
#pragma GCC unroll 2
    for (uint32_t h = 0; h < 2; ++h) {
      m01[h] = m23[h] = a01[h] = c01[h] = _mm256_setzero_ps();
      a2[h] = c2[h] = zero;
    }
#pragma GCC unroll 4
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t b = bone[s + j], h = j & 1;
      const __m256 f = _mm256_broadcast_ss(fraction + s + j);
      const __m256 g = _mm256_broadcast_ss(weight + s + j);
      m01[h] = _mm256_fmadd_ps(f, _mm256_loadu_ps(t.matrices[b].row[0]), m01[h]);
      m23[h] = _mm256_fmadd_ps(f, _mm256_loadu_ps(t.matrices[b].row[2]), m23[h]);
      if (!UnitScale) {
        a01[h] = _mm256_fmadd_ps(f, _mm256_loadu_ps(t.axes[b].row[0]), a01[h]);
        a2[h] = _mm_fmadd_ps(_mm256_castps256_ps128(f), _mm_loadu_ps(t.axes[b].row[2]), a2[h]);
      }
      c01[h] = _mm256_fmadd_ps(g, _mm256_loadu_ps(t.turns[b].row[0]), c01[h]);
      c2[h] = _mm_fmadd_ps(_mm256_castps256_ps128(g), _mm_loadu_ps(t.turns[b].row[2]), c2[h]);
    }
    __m256 M01 = _mm256_add_ps(m01[0], m01[1]), M23 = _mm256_add_ps(m23[0], m23[1]);
    __m256 A01 = _mm256_add_ps(a01[0], a01[1]), C01 = _mm256_add_ps(c01[0], c01[1]);
    __m128 A2 = _mm_add_ps(a2[0], a2[1]), C2 = _mm_add_ps(c2[0], c2[1]);
    if (UnitScale) {
      A01 = M01;
      A2 = _mm256_castps256_ps128(M23);
    }
    const float* r = set.rest.GetData() + size_t(i) * 16;
    const uint32_t e = element[i];
    const __m256 p = _mm256_castps128_ps256(_mm_loadu_ps(r));
    Store3(o.points[e], Halves(_mm256_fmadd_ps(_mm256_permutevar8x32_ps(p, splat01), M01,
                                               _mm256_mul_ps(_mm256_permutevar8x32_ps(p, splat23), M23))));
    // Vector x rows 0-2: x and y in one 256-bit product, z in 128 bits.
    auto turn = [&](const float* v, __m256 rows01, __m128 row2) TRV_SKIN_WIDE TRV_SKIN_INLINE_LAMBDA {
      const __m128 v4 = _mm_loadu_ps(v);
      return _mm_fmadd_ps(_mm_permute_ps(v4, 0xAA), row2,
                          Halves(_mm256_mul_ps(_mm256_permutevar8x32_ps(_mm256_castps128_ps256(v4), splat01), rows01)));
    };
    Store3(o.normals[e], turn(r + 4, A01, A2));
    const __m128 tv = turn(r + 8, C01, C2), bv = turn(r + 12, C01, C2);
    // Unit length: the reciprocal square root refined by one Newton step (well
    // within 1e-5 of the exact scale); a zero vector stays zero.
    // (The fourth lanes are 0: row 3 of the turns is.)
    const __m128 halves = _mm_hadd_ps(_mm_mul_ps(tv, tv), _mm_mul_ps(bv, bv));
    const __m128 squares = _mm_hadd_ps(halves, halves);
    __m128 y = _mm_rsqrt_ps(squares);
    y = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), y),
                   _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(squares, _mm_mul_ps(y, y))));
    y = _mm_and_ps(y, _mm_cmpgt_ps(squares, zero));
    Store3(o.tangents[e].tangent, _mm_mul_ps(tv, _mm_permute_ps(y, 0x00)));
    Store3(o.tangents[e].binormal, _mm_mul_ps(bv, _mm_permute_ps(y, 0x55)));
  }
}

// Points alone: the matrix blended as rows 0-1 and rows 2-3, with even and odd
// weights summed apart.
template <uint32_t K>
TRV_SKIN_WIDE TRV_SKIN_INLINE void PointLoop(const SSkinBlendSet& set, uint32_t lo, uint32_t hi,
                                             const SSkinMatrix* matrices, VVec3* out) {
  const uint32_t* start = set.weightStart.GetData();
  const uint32_t* bone = set.bone.GetData();
  const float* fraction = set.weight.GetData();
  const __m256i splat01 = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i splat23 = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
  for (uint32_t i = lo; i < hi; ++i) {
    const uint32_t s = start[i];
    const uint32_t n = K ? K : start[i + 1] - s;
    __m256 m01[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()}, m23[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
#pragma GCC unroll 4
    for (uint32_t j = 0; j < n; ++j) {
      const SSkinMatrix& m = matrices[bone[s + j]];
      const __m256 f = _mm256_broadcast_ss(fraction + s + j);
      m01[j & 1] = _mm256_fmadd_ps(f, _mm256_loadu_ps(m.row[0]), m01[j & 1]);
      m23[j & 1] = _mm256_fmadd_ps(f, _mm256_loadu_ps(m.row[2]), m23[j & 1]);
    }
    const __m256 p = _mm256_castps128_ps256(_mm_loadu_ps(set.rest.GetData() + size_t(i) * 4));
    Store3(out[set.element[i]],
           Halves(_mm256_fmadd_ps(_mm256_permutevar8x32_ps(p, splat01), _mm256_add_ps(m01[0], m01[1]),
                                  _mm256_mul_ps(_mm256_permutevar8x32_ps(p, splat23), _mm256_add_ps(m23[0], m23[1])))));
  }
}

TRV_SKIN_WIDE void PointsWide(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* matrices,
                              VVec3* out) {
  const SWindow w(set, first, count);
  for (uint32_t i = w.lo[0]; i < w.hi[0]; ++i) out[set.element[i]] = VVec3(0.0f, 0.0f, 0.0f);
  TRV_SKIN_GROUP_LOOPS(PointLoop, w, matrices, out);
}

template <bool UnitScale>
TRV_SKIN_WIDE void JointWide(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SJointTables& t,
                             const SJointOut& o) {
  const SWindow w(set, first, count);
  for (uint32_t i = w.lo[0]; i < w.hi[0]; ++i) {
    const uint32_t e = set.element[i];
    o.points[e] = o.normals[e] = VVec3(0.0f, 0.0f, 0.0f);
    o.tangents[e] = SEntModelSkinTangentPair();
  }
  JointLoop<1, UnitScale>(set, w.lo[1], w.hi[1], t, o);
  JointLoop<2, UnitScale>(set, w.lo[2], w.hi[2], t, o);
  JointLoop<3, UnitScale>(set, w.lo[3], w.hi[3], t, o);
  JointLoop<4, UnitScale>(set, w.lo[4], w.hi[4], t, o);
  JointLoop<0, UnitScale>(set, w.lo[5], w.hi[5], t, o);
}

// The joint walk with 512-bit vectors where bones are scaled (the normals turn by
// the bones' axes), a whole table in one register: per element one pass over its
// weights blends the point matrix, the normal axes and the tangent turn, one fused
// multiply-add each. The four rest vectors (point, normal, tangent, binormal), each
// spread over the four rows (x x x x y y y y z z z z w w w w; w 1 for the point,
// whose row 3 moves it, and 0 for the others), are multiplied by their tables, and
// the 128-bit quarters of the four products are summed in one transpose, leaving
// the four results a quarter each. Tangents are written as turned; UnitPairs16
// scales them afterwards.
template <uint32_t K>
TRV_SKIN_WIDEST TRV_SKIN_INLINE void JointLoop16(const SSkinBlendSet& set, uint32_t lo, uint32_t hi,
                                                 const SJointTables& t, const SJointOut& o) {
  const uint32_t* element = set.element.GetData();
  const uint32_t* start = set.weightStart.GetData();
  const uint32_t* bone = set.bone.GetData();
  const float* fraction = set.weight.GetData();
  const float* weight = set.tangentWeight.GetData();
  const float* rest = set.rest.GetData();
  // Local copies: the stores below could otherwise be taken to change them.
  const SSkinMatrix* const matrices = t.matrices;
  const SSkinMatrix* const axes = t.axes;
  const SSkinMatrix* const turns = t.turns;
  VVec3* const points = o.points;
  VVec3* const normals = o.normals;
  SEntModelSkinTangentPair* const tangents = o.tangents;
  // Quarter k of a vector loaded into all four quarters picks its component k: a
  // permute within quarters, cheaper than one across the register.
  const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  for (uint32_t i = lo; i < hi; ++i) {
    const uint32_t s = start[i];
    const uint32_t n = K ? K : start[i + 1] - s;
    __m512 m = _mm512_setzero_ps(), a = _mm512_setzero_ps(), c = _mm512_setzero_ps();
#pragma GCC unroll 4
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t b = bone[s + j];
      const __m512 f = _mm512_set1_ps(fraction[s + j]);
      m = _mm512_fmadd_ps(f, _mm512_loadu_ps(matrices[b].row[0]), m);
      a = _mm512_fmadd_ps(f, _mm512_loadu_ps(axes[b].row[0]), a);
      c = _mm512_fmadd_ps(_mm512_set1_ps(weight[s + j]), _mm512_loadu_ps(turns[b].row[0]), c);
    }
    const float* r = rest + size_t(i) * 16;
    auto spreadOf = [spread](const float* v) TRV_SKIN_WIDEST TRV_SKIN_INLINE_LAMBDA {
      return _mm512_permutevar_ps(_mm512_broadcast_f32x4(_mm_loadu_ps(v)), spread);
    };
    const __m512 P = _mm512_mul_ps(spreadOf(r), m);
    const __m512 N = _mm512_maskz_mul_ps(0x0FFF, spreadOf(r + 4), a);
    const __m512 T = _mm512_maskz_mul_ps(0x0FFF, spreadOf(r + 8), c);
    const __m512 B = _mm512_maskz_mul_ps(0x0FFF, spreadOf(r + 12), c);
    const __m512 PN = _mm512_add_ps(_mm512_shuffle_f32x4(P, N, _MM_SHUFFLE(1, 0, 1, 0)),
                                    _mm512_shuffle_f32x4(P, N, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m512 TB = _mm512_add_ps(_mm512_shuffle_f32x4(T, B, _MM_SHUFFLE(1, 0, 1, 0)),
                                    _mm512_shuffle_f32x4(T, B, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m512 v = _mm512_add_ps(_mm512_shuffle_f32x4(PN, TB, _MM_SHUFFLE(2, 0, 2, 0)),
                                   _mm512_shuffle_f32x4(PN, TB, _MM_SHUFFLE(3, 1, 3, 1)));
    const uint32_t e = element[i];
    _mm_mask_storeu_ps(&points[e].x, 0x7, _mm512_castps512_ps128(v));
    _mm_mask_storeu_ps(&normals[e].x, 0x7, _mm512_extractf32x4_ps(v, 1));
    // Tangent and binormal side by side, as the pair lies in memory.
    _mm256_mask_storeu_ps(&tangents[e].tangent.x, 0x3F, _mm512_castps512_ps256(_mm512_maskz_compress_ps(0x7700, v)));
  }
}

// Tangent pairs to unit length, each vector times the reciprocal of its length
// (the reciprocal square root refined by one Newton step, well within 1e-5 of the
// exact scale); a zero vector stays zero. Eight pairs (sixteen vectors, three
// registers) at a time, taken apart into x, y and z for the lengths.
TRV_SKIN_WIDEST void UnitPairs16(SEntModelSkinTangentPair* pairs, uint32_t count) {
  static_assert(sizeof(SEntModelSkinTangentPair) == 6 * sizeof(float), "pairs are six floats");
  float* f = &pairs[0].tangent.x;
  // Vector k of the sixteen is floats 3k .. 3k + 2 of the 48. Each component is
  // picked from the first two registers (floats 0 .. 31) and then, where it lies
  // further on, from the third (index 16 + its lane there): x and y from k = 11 on,
  // z from k = 10 on.
  const __m512i x01 = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i y01 = _mm512_add_epi32(x01, one), z01 = _mm512_add_epi32(y01, one);
  const __m512i x2 = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29);
  const __m512i y2 = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 21, 24, 27, 30);
  const __m512i z2 = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 19, 22, 25, 28, 31);
  // Float i of register q belongs to vector (16q + i) / 3.
  const __m512i of0 = _mm512_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m512i of1 = _mm512_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m512i of2 = _mm512_setr_epi32(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  const __m512 half = _mm512_set1_ps(0.5f), three = _mm512_set1_ps(3.0f);
  for (uint32_t p = 0; p < count; p += 8) {
    const uint32_t left = count - p < 8 ? (count - p) * 6 : 48;  // floats
    const __mmask16 k0 = left >= 16 ? 0xFFFF : __mmask16((1u << left) - 1);
    const __mmask16 k1 = left >= 32 ? 0xFFFF : left <= 16 ? 0 : __mmask16((1u << (left - 16)) - 1);
    const __mmask16 k2 = left >= 48 ? 0xFFFF : left <= 32 ? 0 : __mmask16((1u << (left - 32)) - 1);
    float* at = f + size_t(p) * 6;
    const __m512 a = _mm512_maskz_loadu_ps(k0, at);
    const __m512 b = _mm512_maskz_loadu_ps(k1, at + 16);
    const __m512 c = _mm512_maskz_loadu_ps(k2, at + 32);
    const __m512 x = _mm512_permutex2var_ps(_mm512_permutex2var_ps(a, x01, b), x2, c);
    const __m512 y = _mm512_permutex2var_ps(_mm512_permutex2var_ps(a, y01, b), y2, c);
    const __m512 z = _mm512_permutex2var_ps(_mm512_permutex2var_ps(a, z01, b), z2, c);
    const __m512 q = _mm512_fmadd_ps(z, z, _mm512_fmadd_ps(y, y, _mm512_mul_ps(x, x)));
    __m512 u = _mm512_rsqrt14_ps(q);
    u = _mm512_mul_ps(_mm512_mul_ps(half, u), _mm512_fnmadd_ps(_mm512_mul_ps(q, u), u, three));
    u = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(q, _mm512_setzero_ps(), _CMP_GT_OQ), _mm512_set1_ps(1.0f), u);
    _mm512_mask_storeu_ps(at, k0, _mm512_mul_ps(a, _mm512_permutexvar_ps(of0, u)));
    _mm512_mask_storeu_ps(at + 16, k1, _mm512_mul_ps(b, _mm512_permutexvar_ps(of1, u)));
    _mm512_mask_storeu_ps(at + 32, k2, _mm512_mul_ps(c, _mm512_permutexvar_ps(of2, u)));
  }
}

// The joint walk with 512-bit vectors for bones of unit scale, where the normals
// turn by the point matrix's rows: per bone the matrix and the tangent turn are
// laid side by side, float by float (rows 0-1 in one register, rows 2-3 in the
// other), so that one pass of two fused multiply-adds per weight, with the weight
// and the tangent weight alternating along the register, blends both. The rest
// vectors are spread to match (point and tangent components alternating, then
// normal and binormal), the two halves of the two products summed, and the
// results packed as they lie in memory: per weight three wide loads instead of
// four, per element seven shuffles instead of about fifteen. Tangents are written
// as turned; UnitPairs16 scales them afterwards.
template <uint32_t K>
TRV_SKIN_WIDEST TRV_SKIN_INLINE void PairedLoop16(const SSkinBlendSet& set, uint32_t lo, uint32_t hi,
                                                  const float (*tables)[32], const SJointOut& o) {
  const uint32_t* element = set.element.GetData();
  const uint32_t* start = set.weightStart.GetData();
  const uint32_t* bone = set.bone.GetData();
  const float* weights = set.weightPairs.GetData();
  const float* rest = set.rest.GetData();
  float* const points = &o.points[0].x;
  float* const normals = &o.normals[0].x;
  float* const tangents = &o.tangents[0].tangent.x;
  // Rest floats: point 0-3, normal 4-7, tangent 8-11, binormal 12-15.
  const __m512i pointTangent01 = _mm512_setr_epi32(0, 8, 0, 8, 0, 8, 0, 8, 1, 9, 1, 9, 1, 9, 1, 9);
  const __m512i pointTangent23 = _mm512_setr_epi32(2, 10, 2, 10, 2, 10, 2, 10, 3, 11, 3, 11, 3, 11, 3, 11);
  const __m512i normalBinormal01 = _mm512_setr_epi32(4, 12, 4, 12, 4, 12, 4, 12, 5, 13, 5, 13, 5, 13, 5, 13);
  const __m512i normalBinormal2 = _mm512_setr_epi32(6, 14, 6, 14, 6, 14, 6, 14, 0, 0, 0, 0, 0, 0, 0, 0);
  // From (point x, tangent x, point y, ... | normal x, binormal x, ...): the point,
  // the normal, then tangent and binormal side by side.
  const __m512i pack = _mm512_setr_epi32(0, 2, 4, 0, 8, 10, 12, 0, 1, 3, 5, 9, 11, 13, 0, 0);
  for (uint32_t i = lo; i < hi; ++i) {
    const uint32_t s = start[i];
    const uint32_t n = K ? K : start[i + 1] - s;
    __m512 rows01 = _mm512_setzero_ps(), rows23 = _mm512_setzero_ps();
#pragma GCC unroll 4
    for (uint32_t j = 0; j < n; ++j) {
      double pair;  // the weight and the tangent weight
      std::memcpy(&pair, weights + 2 * (s + j), sizeof pair);
      const __m512 w = _mm512_castpd_ps(_mm512_set1_pd(pair));
      const float* table = tables[bone[s + j]];
      rows01 = _mm512_fmadd_ps(w, _mm512_load_ps(table), rows01);
      rows23 = _mm512_fmadd_ps(w, _mm512_load_ps(table + 16), rows23);
    }
    const __m512 r = _mm512_loadu_ps(rest + size_t(i) * 16);
    // Row 3 moves the point; the tangent turn's row 3 is zero. Normals and binormals
    // are only turned.
    const __m512 pt = _mm512_fmadd_ps(_mm512_permutexvar_ps(pointTangent23, r), rows23,
                                      _mm512_mul_ps(_mm512_permutexvar_ps(pointTangent01, r), rows01));
    const __m512 nb = _mm512_fmadd_ps(_mm512_maskz_permutexvar_ps(0x00FF, normalBinormal2, r), rows23,
                                      _mm512_mul_ps(_mm512_permutexvar_ps(normalBinormal01, r), rows01));
    const __m512 v = _mm512_permutexvar_ps(
        pack, _mm512_add_ps(_mm512_shuffle_f32x4(pt, nb, _MM_SHUFFLE(1, 0, 1, 0)),
                            _mm512_shuffle_f32x4(pt, nb, _MM_SHUFFLE(3, 2, 3, 2))));
    // Masked stores no wider than what they write (wide ones placed so that their
    // lanes fall on the element measured slower: they span two cache lines).
    const size_t e = element[i];
    _mm_mask_storeu_ps(points + e * 3, 0x7, _mm512_castps512_ps128(v));
    _mm_mask_storeu_ps(normals + e * 3, 0x7, _mm512_extractf32x4_ps(v, 1));
    _mm256_mask_storeu_ps(tangents + e * 6, 0x3F, _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
  }
}

// Points alone with 512-bit vectors: the matrix blended in one register, the point
// spread over its four rows (x x x x y y y y z z z z 1 1 1 1) and the quarters of
// the product summed.
template <uint32_t K>
TRV_SKIN_WIDEST TRV_SKIN_INLINE void PointLoop16(const SSkinBlendSet& set, uint32_t lo, uint32_t hi,
                                                 const SSkinMatrix* matrices, VVec3* out) {
  const uint32_t* element = set.element.GetData();
  const uint32_t* start = set.weightStart.GetData();
  const uint32_t* bone = set.bone.GetData();
  const float* fraction = set.weight.GetData();
  const float* rest = set.rest.GetData();
  const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  for (uint32_t i = lo; i < hi; ++i) {
    const uint32_t s = start[i];
    const uint32_t n = K ? K : start[i + 1] - s;
    __m512 m = _mm512_setzero_ps();
#pragma GCC unroll 4
    for (uint32_t j = 0; j < n; ++j)
      m = _mm512_fmadd_ps(_mm512_set1_ps(fraction[s + j]), _mm512_loadu_ps(matrices[bone[s + j]].row[0]), m);
    const __m512 p = _mm512_mul_ps(
        _mm512_permutexvar_ps(spread, _mm512_castps128_ps512(_mm_loadu_ps(rest + size_t(i) * 4))), m);
    const __m512 h = _mm512_add_ps(p, _mm512_shuffle_f32x4(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m512 sum = _mm512_add_ps(h, _mm512_shuffle_f32x4(h, h, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_mask_storeu_ps(&out[element[i]].x, 0x7, _mm512_castps512_ps128(sum));
  }
}

TRV_SKIN_WIDEST void PointsWidest(const SSkinBlendSet& set, uint32_t first, uint32_t count,
                                  const SSkinMatrix* matrices, VVec3* out) {
  const SWindow w(set, first, count);
  for (uint32_t i = w.lo[0]; i < w.hi[0]; ++i) out[set.element[i]] = VVec3(0.0f, 0.0f, 0.0f);
  TRV_SKIN_GROUP_LOOPS(PointLoop16, w, matrices, out);
}

// A joint walk over the window: elements without weights zeroed, `loops(window)`
// running the group loops, then the window's tangent pairs scaled to unit length.
template <typename Loops>
TRV_SKIN_WIDEST TRV_SKIN_INLINE void JointWindow16(const SSkinBlendSet& set, uint32_t first, uint32_t count,
                                                   const SJointOut& o, Loops loops) {
  const SWindow w(set, first, count);
  for (uint32_t i = w.lo[0]; i < w.hi[0]; ++i) {
    const uint32_t e = set.element[i];
    o.points[e] = o.normals[e] = VVec3(0.0f, 0.0f, 0.0f);
    o.tangents[e] = SEntModelSkinTangentPair();
  }
  loops(w);
  if (first < set.elementCount) {
    const uint64_t end = uint64_t(first) + count;
    UnitPairs16(o.tangents + first, uint32_t((end < set.elementCount ? end : set.elementCount) - first));
  }
}

TRV_SKIN_WIDEST void JointPaired16(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SJointTables& t,
                                   const SJointOut& o) {
  // Per bone: matrix rows 0-1 and turn rows 0-1 float by float, then rows 2-3.
  alignas(64) float tables[ORB_SKIN_STREAM_BONES][32];
  const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(8));
  const uint32_t bones = set.boneEnd < ORB_SKIN_STREAM_BONES ? set.boneEnd : ORB_SKIN_STREAM_BONES;
  for (uint32_t b = 0; b < bones; ++b) {
    const __m512 m = _mm512_loadu_ps(t.matrices[b].row[0]), c = _mm512_loadu_ps(t.turns[b].row[0]);
    _mm512_store_ps(tables[b], _mm512_permutex2var_ps(m, low, c));
    _mm512_store_ps(tables[b] + 16, _mm512_permutex2var_ps(m, high, c));
  }
  JointWindow16(set, first, count, o, [&](const SWindow& w) TRV_SKIN_WIDEST TRV_SKIN_INLINE_LAMBDA {
    TRV_SKIN_GROUP_LOOPS(PairedLoop16, w, tables, o);
  });
}

TRV_SKIN_WIDEST void JointScaled16(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SJointTables& t,
                                   const SJointOut& o) {
  JointWindow16(set, first, count, o, [&](const SWindow& w) TRV_SKIN_WIDEST TRV_SKIN_INLINE_LAMBDA {
    TRV_SKIN_GROUP_LOOPS(JointLoop16, w, t, o);
  });
}
#endif

}  // namespace

void ORB_SkinBlendPoints(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* matrices,
                         VVec3* out) {
#if defined(__x86_64__)
  const ESkinBlendForm form = Form();
  (form == ORB_SKIN_BLEND_AVX512 ? PointsWidest : form == ORB_SKIN_BLEND_AVX2 ? PointsWide : PointsBase)(
      set, first, count, matrices, out);
#else
  PointsBase(set, first, count, matrices, out);
#endif
  ZeroPast(set, first, count, out);
}

void ORB_SkinBlendNormals(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* turns,
                          VVec3* out) {
  (WideMath() ? NormalsWide : NormalsBase)(set, first, count, turns, out);
  ZeroPast(set, first, count, out);
}

void ORB_SkinBlendTangents(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* turns,
                           SEntModelSkinTangentPair* out) {
  (WideMath() ? TangentsWide : TangentsBase)(set, first, count, turns, out);
}

bool ORB_SkinBlendJointly(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* matrices,
                          const SSkinMatrix* axes, const SSkinMatrix* turns, bool unitScale, VVec3* points,
                          VVec3* normals, SEntModelSkinTangentPair* tangents) {
#if defined(__x86_64__)
  if (!WideMath() || set.vectors != 4) return false;
  const SJointTables t{matrices, axes, turns};
  const SJointOut o{points, normals, tangents};
  if (Form() == ORB_SKIN_BLEND_AVX512)
    (unitScale ? JointPaired16 : JointScaled16)(set, first, count, t, o);
  else
    (unitScale ? JointWide<true> : JointWide<false>)(set, first, count, t, o);
  ZeroPast(set, first, count, points);
  ZeroPast(set, first, count, normals);
  return true;
#else
  return false;
#endif
}

ESkinBlendForm ORB_SkinBlendAllowForms(ESkinBlendForm widest) {
  gWidestAllowed = widest;
  return Form();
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
