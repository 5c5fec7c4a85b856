#include "Orb/SkinMath.h"

#include <bit>
#include <cmath>

namespace TRV {

VCoords3 ORB_SkinInverse(const VCoords3& x) {
  const VAxes3& a = x.axes;
  VCoords3 r;
  r.axes = VAxes3(VVec3(a.x.x, a.y.x, a.z.x), VVec3(a.x.y, a.y.y, a.z.y), VVec3(a.x.z, a.y.z, a.z.z));
  r.origin = VVec3(-(a.x | x.origin) / x.scale.x, -(a.y | x.origin) / x.scale.y, -(a.z | x.origin) / x.scale.z);
  r.scale = VVec3(1.0f / x.scale.x, 1.0f / x.scale.y, 1.0f / x.scale.z);
  return r;
}

void ORB_SkinMatrix(const VCoords3& x, SSkinMatrix& out) {
  const VVec3 rows[3] = {x.axes.x * x.scale.x, x.axes.y * x.scale.y, x.axes.z * x.scale.z};
  for (uint32_t i = 0; i < 3; ++i) {
    out.row[i][0] = rows[i].x;
    out.row[i][1] = rows[i].y;
    out.row[i][2] = rows[i].z;
    out.row[i][3] = 0.0f;
  }
  out.row[3][0] = x.origin.x;
  out.row[3][1] = x.origin.y;
  out.row[3][2] = x.origin.z;
  out.row[3][3] = 1.0f;
}

uint32_t ORB_SkinWeightFraction(float weight) {
  double scaled = double(weight) * 65535.0;
  // Truncation toward zero; values beyond what an integer holds (and NaN, which
  // fails the comparison) cannot be converted, and their low bits mean nothing.
  if (!(std::fabs(scaled) < 9.0e18)) return 0;
  return uint32_t(uint64_t(int64_t(scaled)) & 0xFFFFu);
}

uint32_t ORB_SkinStreamAdd(TDatArray<uint32_t>& stream, const VVec3& rest, const SEntModelSkinWeight* weights,
                           uint32_t weightCount, uint32_t boneLimit) {
  if (boneLimit > ORB_SKIN_STREAM_BONES) boneLimit = ORB_SKIN_STREAM_BONES;
  uint32_t head = stream.Add(4);
  stream[head] = ORB_SKIN_STREAM_ELEMENT;
  stream[head + 1] = std::bit_cast<uint32_t>(rest.x);
  stream[head + 2] = std::bit_cast<uint32_t>(rest.y);
  stream[head + 3] = std::bit_cast<uint32_t>(rest.z);
  float largest = -1.0f;
  uint32_t skipped = 0;
  for (uint32_t j = 0; j < weightCount; ++j) {
    const SEntModelSkinWeight& w = weights[j];
    if (w.bone < 0 || uint32_t(w.bone) >= boneLimit) {
      ++skipped;
      continue;
    }
    uint32_t bone = uint32_t(w.bone) & 0xFFu;
    stream.AddItem(ORB_SKIN_STREAM_WEIGHT | (bone << 8) | (ORB_SkinWeightFraction(w.weight) << 16));
    // Strictly greater: of equal weights the first stays dominant.
    if (w.weight > largest) {
      largest = w.weight;
      stream[head] = ORB_SKIN_STREAM_ELEMENT | (bone << 8) | 0xFFFF0000u;
    }
  }
  return skipped;
}

namespace {

// The command-2 word of element `first`, or the end word when the stream holds
// fewer elements.
const uint32_t* SkipElements(const uint32_t* w, uint32_t first) {
  for (uint32_t seen = 0;;) {
    uint32_t command = *w & 0xFFu;
    if (command == ORB_SKIN_STREAM_ELEMENT) {
      if (seen == first) return w;
      ++seen;
      w += 4;
    } else if (command == ORB_SKIN_STREAM_WEIGHT) {
      ++w;
    } else {
      return w;
    }
  }
}

VVec3 StreamVector(const uint32_t* w) {
  return VVec3(std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2]), std::bit_cast<float>(w[3]));
}

void Zero(VVec3* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out[i] = VVec3(0.0f, 0.0f, 0.0f);
}

// One walk for both kinds of element: `move(bone, v)` moves a vector with a bone.
template <typename Move>
void Walk(const uint32_t* stream, uint32_t first, uint32_t count, uint32_t style, VVec3* out, Move move) {
  VVec3* next = out + first;
  Zero(next, count);
  VVec3* end = next + count;
  const uint32_t* w = SkipElements(stream, first);
  if (style == 1) {
    for (;;) {
      uint32_t word = *w;
      uint32_t command = word & 0xFFu;
      if (command == ORB_SKIN_STREAM_ELEMENT) {
        if (next == end) return;
        *next++ = move((word >> 8) & 0xFFu, StreamVector(w));
        w += 4;
      } else if (command == ORB_SKIN_STREAM_WEIGHT) {
        ++w;
      } else {
        return;
      }
    }
  }
  // The sum is kept in a local until the element is done: stored through `out`
  // after every weight, it would make the compiler reload the bone tables, which
  // may alias the output as far as it knows. The walk starts at an element word, so
  // a weight word always has an element.
  VVec3* target = nullptr;
  VVec3 sum(0.0f, 0.0f, 0.0f);
  VVec3 v(0.0f, 0.0f, 0.0f);
  for (;;) {
    uint32_t word = *w;
    uint32_t command = word & 0xFFu;
    if (command == ORB_SKIN_STREAM_WEIGHT) {
      float fraction = float(word >> 16) * ORB_SKIN_FRACTION_SCALE;
      sum += move((word >> 8) & 0xFFu, v) * fraction;
      ++w;
      continue;
    }
    if (target) *target = sum;
    if (command != ORB_SKIN_STREAM_ELEMENT || next == end) return;
    target = next++;
    sum = VVec3(0.0f, 0.0f, 0.0f);
    v = StreamVector(w);
    w += 4;
  }
}

}  // namespace

void ORB_SkinStreamPoints(const uint32_t* stream, uint32_t first, uint32_t count, uint32_t style,
                          const SSkinMatrix* matrices, VVec3* out) {
  Walk(stream, first, count, style, out,
       [matrices](uint32_t bone, const VVec3& p) { return ORB_SkinTransform(matrices[bone], p); });
}

void ORB_SkinStreamNormals(const uint32_t* stream, uint32_t first, uint32_t count, uint32_t style,
                           const VAxes3* axes, VVec3* out) {
  Walk(stream, first, count, style, out, [axes](uint32_t bone, const VVec3& n) { return ORB_SkinRotate(axes[bone], n); });
}

void ORB_SkinTangents(const SSkinTangentRun* runs, uint32_t runCount, const SSkinTangentWeight* weights,
                      uint32_t first, uint32_t count, const VAxes3* axes, SEntModelSkinTangentPair* out) {
  uint32_t last = first < runCount ? (runCount - first < count ? runCount : first + count) : first;
  for (uint32_t t = first; t < last; ++t) {
    const SSkinTangentRun& run = runs[t];
    VVec3 tangent(0.0f, 0.0f, 0.0f), binormal(0.0f, 0.0f, 0.0f);
    for (const SSkinTangentWeight *w = weights + run.first, *end = w + run.count; w < end; ++w) {
      const VAxes3& a = axes[w->bone];
      tangent += ORB_SkinRotate(a, w->local.tangent) * w->weight;
      binormal += ORB_SkinRotate(a, w->local.binormal) * w->weight;
    }
    if (run.normalize) {
      tangent.Normalize();
      binormal.Normalize();
    }
    out[t].tangent = tangent;
    out[t].binormal = binormal;
  }
}

}  // namespace TRV
