// Blend-then-transform skinning: the weighted elements of a skin (points, normals
// or tangent pairs) laid out for a branch-free walk. Per element, the weighted sum
// of its bones' tables is formed once (in vectors of four to sixteen floats, as the
// processor allows) and the element's rest vectors are transformed by that one
// blended table, instead of one transform per vector per weight.
//
// Elements are grouped by weight count (none, 1, 2, 3, 4, more), each group in
// element order, so that one specialised loop runs per count; each result is
// written to its own element index, so the output keeps the element order. The sets
// are built from the runtime weights and are rebuilt with them; they are not stored.
//
// Results equal those of the weight stream walk (Orb/SkinMath.h) within float
// rounding: the same fractions or weights, summed in another order.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/EntModelSkin.h"
#include "Orb/SkinMath.h"

namespace TRV {

// Groups of a set: elements without weights, with 1 .. 4 weights, with more.
constexpr uint32_t ORB_SKIN_BLEND_GROUPS = 6;

struct SSkinBlendSet {
  uint32_t elementCount = 0;  // elements the set was built from (indices 0 .. elementCount - 1)
  uint32_t vectors = 1;       // rest vectors per element: 1 (point, normal), 2 (tangent pair) or
                              // 4 (joint: point, normal, tangent, binormal)
  // End, in the per-element arrays, of each group; group g starts where g - 1 ends.
  uint32_t groupEnd[ORB_SKIN_BLEND_GROUPS] = {};
  TDatArray<uint32_t> element;      // output index; ascending within a group
  TDatArray<uint32_t> weightStart;  // per element its first weight, plus one past the last
  TDatArray<float> rest;            // per element `vectors` x 4 floats: x, y, z, 1
  TDatArray<uint32_t> bone;         // per weight: its table index, below ORB_SKIN_STREAM_BONES
  TDatArray<float> weight;          // per weight: its weight as applied
  TDatArray<float> tangentWeight;   // joint sets: per weight its float weight for the tangents
  TDatArray<float> weightPairs;     // joint sets: per weight its weight and tangent weight, side by side
  uint32_t boneEnd = 0;             // one past the highest bone the set names
};

// Builds a set from a point or normal stream that ends with its end word: the
// elements in stream order, each weight's fraction taken as the walk applies it.
void ORB_SkinBlendFromStream(SSkinBlendSet& set, const uint32_t* stream);

// Builds a tangent set from tangent runs whose bone-local pairs are the model-space
// pair turned into each weight's bone: `pairs` holds the model-space pair of each
// run. The weights are the runs' float weights.
void ORB_SkinBlendFromTangentRuns(SSkinBlendSet& set, const SSkinTangentRun* runs, uint32_t runCount,
                                  const SSkinTangentWeight* weights, const SEntModelSkinTangentPair* pairs);

// Builds a joint set for skinning points, normals and tangent pairs in one walk,
// when the three follow the same weights element by element: as many normals and
// tangent runs as points, each normal element with the point's weight words, each
// run with the point's bones in order (its float weights are kept for the
// tangents), the runs made like those of ORB_SkinBlendFromTangentRuns. False (the
// set emptied) otherwise.
bool ORB_SkinBlendJoin(SSkinBlendSet& set, const uint32_t* pointStream, const uint32_t* normalStream,
                       const SSkinTangentRun* runs, uint32_t runCount, const SSkinTangentWeight* weights,
                       const SEntModelSkinTangentPair* pairs);

// Weighted skinning of elements first .. first + count - 1 of `out` (which the caller
// sizes); elements past the set come out (0, 0, 0), as do elements without weights.
// Points are (x, y, z, 1) times the blend of `matrices`; normals are turned by the
// blend of `turns` (rows 0-2 used: the bones' axes).
void ORB_SkinBlendPoints(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* matrices,
                         VVec3* out);
void ORB_SkinBlendNormals(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* turns,
                          VVec3* out);
// Tangent pairs first .. first + count - 1 (past the set: left as they are), each
// vector turned by the blend of `turns` (rows 0-2) and scaled to unit length when
// the element has weights.
void ORB_SkinBlendTangents(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* turns,
                           SEntModelSkinTangentPair* out);

// Points, normals and tangent pairs of a joint set over one window, with the same
// results as ORB_SkinBlendPoints, ORB_SkinBlendNormals and ORB_SkinBlendTangents
// (tangent lengths within 1e-6). `unitScale` says that rows 0-2 of every matrix the
// set names equal its axes. False, without writing, where the processor lacks
// the vector instructions this walk is built for or the set is not joint.
bool ORB_SkinBlendJointly(const SSkinBlendSet& set, uint32_t first, uint32_t count, const SSkinMatrix* matrices,
                          const SSkinMatrix* axes, const SSkinMatrix* turns, bool unitScale, VVec3* points,
                          VVec3* normals, SEntModelSkinTangentPair* tangents);

// Instruction forms of the walks, narrowest first: base x86-64 (four floats a
// lane), fused multiply-add with 256-bit vectors, and 512-bit vectors with masks.
enum ESkinBlendForm : uint32_t { ORB_SKIN_BLEND_BASE, ORB_SKIN_BLEND_AVX2, ORB_SKIN_BLEND_AVX512 };

// Lets the walks use forms up to `widest` where the processor has them (the
// default: all), so that every form can be checked and measured on one machine.
// Returns the form in use now: the wider of those allowed that the processor has.
// Process-wide.
ESkinBlendForm ORB_SkinBlendAllowForms(ESkinBlendForm widest);

// The turn of a bone for model-space tangents: a model-space vector v, turned into
// the bone's bind-time frame `bind` (v . bind.x, v . bind.y, v . bind.z) and then
// by `current`, is v times these rows (0-2; row 3 zero).
void ORB_SkinTangentTurn(const VAxes3& bind, const VAxes3& current, SSkinMatrix& out);
// The rows of a set of axes (0-2; row 3 zero).
void ORB_SkinAxesRows(const VAxes3& axes, SSkinMatrix& out);

}  // namespace TRV
