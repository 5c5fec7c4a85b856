// The arithmetic of skinning over plain arrays: the three frame operations the skin
// uses (compose, inverse and the 4 x 4 matrix of a frame) and the runtime weight
// stream through which one linear walk moves every point or normal of a skin.
//
// A frame (VCoords3) maps p to o + (p.x s.x) a0 + (p.y s.y) a1 + (p.z s.z) a2.
//
// Runtime weight stream: 32-bit words, byte 0 of a word is its command.
//   2  element: byte 1 the dominant bone (the bone of the strictly largest weight,
//      the first of equal ones; 0 without weights), bytes 2-3 0xFFFF when the
//      element has a weight above -1, else 0; followed by the rest vector's x, y,
//      z as float bits
//   1  weight of the current element: byte 1 the skin bone, bytes 2-3 the weight as
//      a 16-bit fraction (weight x 65535 truncated toward zero, low 16 bits kept;
//      read back as value x 1/65535)
//   0  end of the stream
// The bone field has 8 bits, so the tables the walks read hold
// ORB_SKIN_STREAM_BONES entries, indexed by skin bone; weights whose bone lies
// outside the skin's tables are left out of the stream when it is built.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "Orb/EntModelSkin.h"

namespace TRV {

// Entries of the per-bone tables that a stream walk reads.
constexpr uint32_t ORB_SKIN_STREAM_BONES = 256;
// What a 16-bit weight fraction is multiplied by: 1/65535 as the nearest float.
constexpr float ORB_SKIN_FRACTION_SCALE = float(1.0 / 65535.0);

enum : uint32_t {
  ORB_SKIN_STREAM_END = 0,
  ORB_SKIN_STREAM_WEIGHT = 1,
  ORB_SKIN_STREAM_ELEMENT = 2,
};

// A frame as a 4 x 4 matrix of rows: a point is the row vector (x, y, z, 1) placed
// to the left. Rows 0-2 are the scaled axes (s.x a0, 0), (s.y a1, 0), (s.z a2, 0),
// row 3 the origin (o, 1).
struct SSkinMatrix {
  float row[4][4];
};

// X then Y: the frame X, given in Y's space, expressed in Y's parent space. Origin
// Y(X.o); axis i = X.ai.x Y.a0 + X.ai.y Y.a1 + X.ai.z Y.a2; scale X.s Y.s.
inline VCoords3 ORB_SkinCompose(const VCoords3& x, const VCoords3& y) { return x << y; }
// The inverse of a frame with orthonormal axes: axes transposed, origin
// (-(a0.o)/s.x, -(a1.o)/s.y, -(a2.o)/s.z), scale (1/s.x, 1/s.y, 1/s.z).
VCoords3 ORB_SkinInverse(const VCoords3& x);
// The matrix of a frame.
void ORB_SkinMatrix(const VCoords3& x, SSkinMatrix& out);
// (x, y, z, 1) times the matrix, first three components.
inline VVec3 ORB_SkinTransform(const SSkinMatrix& m, const VVec3& p) {
  return VVec3(p.x * m.row[0][0] + p.y * m.row[1][0] + p.z * m.row[2][0] + m.row[3][0],
               p.x * m.row[0][1] + p.y * m.row[1][1] + p.z * m.row[2][1] + m.row[3][1],
               p.x * m.row[0][2] + p.y * m.row[1][2] + p.z * m.row[2][2] + m.row[3][2]);
}
// n turned by a set of axes: n.x a0 + n.y a1 + n.z a2 (no scale, not normalised).
inline VVec3 ORB_SkinRotate(const VAxes3& a, const VVec3& n) { return a.x * n.x + a.y * n.y + a.z * n.z; }

// The 16-bit fraction of a weight: weight x 65535 truncated toward zero, low 16 bits
// (a negative or too large weight wraps as the stored bits do; NaN gives 0).
uint32_t ORB_SkinWeightFraction(float weight);

// Appends one element to a stream: its command-2 word and rest vector, then one
// weight word per weight whose bone is in 0 .. boneLimit - 1 (boneLimit at most
// ORB_SKIN_STREAM_BONES), in order. Returns how many weights were left out.
uint32_t ORB_SkinStreamAdd(TDatArray<uint32_t>& stream, const VVec3& rest, const SEntModelSkinWeight* weights,
                           uint32_t weightCount, uint32_t boneLimit);
// Appends the end word.
inline void ORB_SkinStreamEnd(TDatArray<uint32_t>& stream) { stream.AddItem(ORB_SKIN_STREAM_END); }

// Sets elements first .. first + count - 1 of `out` (which the caller sizes) to
// (0, 0, 0), then walks a stream that ends with its end word and writes those of
// them that the stream holds. `matrices` and `axes` hold ORB_SKIN_STREAM_BONES entries.
// Style 1 moves each element rigidly with its dominant bone; any other style blends
// fraction x (the element moved by the weight's bone) over its weights, so an
// element without weights comes out (0, 0, 0).
void ORB_SkinStreamPoints(const uint32_t* stream, uint32_t first, uint32_t count, uint32_t style,
                          const SSkinMatrix* matrices, VVec3* out);
// The same for normals, which turn with the bones' axes only.
void ORB_SkinStreamNormals(const uint32_t* stream, uint32_t first, uint32_t count, uint32_t style,
                           const VAxes3* axes, VVec3* out);

// Runtime form of the tangent pairs: per pair a run of weights, each with its bone,
// its float weight and the pair in that bone's rest frame (copied from binding), so
// that the tangent pass reads one flat array.
struct SSkinTangentWeight {
  uint32_t bone;  // skin bone, below ORB_SKIN_STREAM_BONES
  float weight;
  SEntModelSkinTangentPair local;
};
struct SSkinTangentRun {
  uint32_t first;      // into the weights
  uint32_t count;
  uint32_t normalize;  // 1 when the pair's point has weights: the result is made unit length
};

// Sets elements first .. first + count - 1 of `out` (past the runs: left out) to the
// weighted sum of each run's bone-local pairs turned by `axes`, each vector then
// scaled to unit length when the run says so.
void ORB_SkinTangents(const SSkinTangentRun* runs, uint32_t runCount, const SSkinTangentWeight* weights,
                      uint32_t first, uint32_t count, const VAxes3* axes, SEntModelSkinTangentPair* out);

}  // namespace TRV
