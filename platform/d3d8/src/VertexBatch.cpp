// Eight-lane fixed-function transform and lighting: one body, built plain and for
// AVX2.
#include "VertexBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d8::detail {

namespace {

// Every function taking or returning these is inlined into the body, so no call
// passes them and the plain build's note that such calls would change with AVX
// does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float Lanes8 __attribute__((vector_size(32)));
typedef int32_t Lanes8I __attribute__((vector_size(32)));

SpanForm gWidestAllowed = SpanForm::kAvx2;

SpanForm Form() { return std::min(ProcessorForm(), gWidestAllowed); }

inline __attribute__((always_inline)) Lanes8 Load(const float* p) {
  Lanes8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline __attribute__((always_inline)) void Store(float* p, Lanes8 v) { std::memcpy(p, &v, sizeof v); }

// As the one-vertex Clamp01: NaN becomes 0.
inline __attribute__((always_inline)) Lanes8 Clamp01(Lanes8 v) {
  const Lanes8 zero = {}, one = zero + 1.0f;
  const Lanes8 below = v < one ? v : one;
  return v > zero ? below : zero;
}

// The one-vertex path's sums, term by term in its order: (a0 b0 + a1 b1) + a2 b2.
// Built without fused multiply-add in either form (the vector form's target is
// AVX2 alone), so each product is rounded before it is added, as there.
inline __attribute__((always_inline)) void Body(const VertexBatchSetup& s, VertexLanes& l) {
  const Lanes8 px = Load(l.p[0]), py = Load(l.p[1]), pz = Load(l.p[2]);
  Lanes8 pos[4];
  for (int j = 0; j < 4; ++j) {
    pos[j] = px * s.wvp[0][j] + py * s.wvp[1][j] + pz * s.wvp[2][j] + s.wvp[3][j];
    Store(l.pos[j], pos[j]);
  }

  // Clip outcode, plane by plane as the clipper measures them: near, far, w > 0,
  // then the guard band at 16 w on either side in x and in y.
  const Lanes8 zero = {};
  const Lanes8 band = pos[3] * 16.0f;
  Lanes8I code = (~(pos[2] >= zero)) & 1;
  code |= (~(pos[3] - pos[2] >= zero)) & 2;
  code |= (~(pos[3] - 1e-6f >= zero)) & 4;
  code |= (~(band - pos[0] >= zero)) & 8;
  code |= (~(band + pos[0] >= zero)) & 16;
  code |= (~(band - pos[1] >= zero)) & 32;
  code |= (~(band + pos[1] >= zero)) & 64;
  std::memcpy(l.code, &code, sizeof code);

  const Lanes8 q = 1.0f / pos[3];
  Store(l.q, q);
  Store(l.x, s.vpX + (pos[0] * q + 1.0f) * 0.5f * s.vpW);
  Store(l.y, s.vpY + (1.0f - pos[1] * q) * 0.5f * s.vpH);
  Store(l.z, s.vpMinZ + pos[2] * q * (s.vpMaxZ - s.vpMinZ));

  if (!s.lit) return;
  const Lanes8 nx = Load(l.n[0]), ny = Load(l.n[1]), nz = Load(l.n[2]);
  Lanes8 nc[3];
  for (int k = 0; k < 3; ++k) nc[k] = nx * s.normal[0][k] + ny * s.normal[1][k] + nz * s.normal[2][k];
  if (s.normalise) {
    const Lanes8 length = nc[0] * nc[0] + nc[1] * nc[1] + nc[2] * nc[2];
    Lanes8 root;
    for (int i = 0; i < kBatchLanes; ++i) root[i] = std::sqrt(length[i]);
    const Lanes8 r = 1.0f / root;
    const Lanes8I scale = length > zero;
    for (int k = 0; k < 3; ++k) nc[k] = scale ? nc[k] * r : nc[k];
  }
  Lanes8 acc[3];
  for (int k = 0; k < 3; ++k) acc[k] = zero + s.base[k];
  for (int i = 0; i < s.lightCount; ++i) {
    const Lanes8 ndotl = nc[0] * s.toLight[i][0] + nc[1] * s.toLight[i][1] + nc[2] * s.toLight[i][2];
    const Lanes8 nl = ndotl > zero ? ndotl : zero;
    for (int k = 0; k < 3; ++k) acc[k] += s.ambient[i][k] + s.diffuse[i][k] * nl;
  }
  for (int k = 0; k < 3; ++k) Store(l.colour[k], Clamp01(acc[k]));
}

void TransformPlain(const VertexBatchSetup& s, VertexLanes& l) { Body(s, l); }

#if defined(__x86_64__)
// AVX2 alone, without FMA: see Body.
__attribute__((target("avx2"))) void TransformAvx2(const VertexBatchSetup& s, VertexLanes& l) { Body(s, l); }
#endif

}  // namespace

SpanForm AllowVertexForms(SpanForm widest) {
  gWidestAllowed = widest;
  return Form();
}

void TransformBatch(const VertexBatchSetup& setup, VertexLanes& lanes) {
#if defined(__x86_64__)
  if (Form() == SpanForm::kAvx2) {
    TransformAvx2(setup, lanes);
    return;
  }
#endif
  TransformPlain(setup, lanes);
}

}  // namespace d3d8::detail
