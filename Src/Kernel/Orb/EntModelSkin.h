// The records of a skin as IEntModelSkin hands them out: rest points with their
// bone weights, normals and tangent pairs that follow the weights of a point, and
// the bone-local copies of each that binding the skin to its skeleton computes.
//
// Bone indices in these records are skin bone indices: positions in the skin's own
// list of bone names, which binding maps to the skeleton's nodes by name.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Vec.h"

namespace TRV {

// One weight of a point.
struct SEntModelSkinWeight {
  int32_t bone = 0;      // skin bone index; files and runtime streams keep its low 8 bits
  float weight = 0.0f;   // share of the bone in the point, normally 0 to 1
};

// A tangent and a binormal.
struct SEntModelSkinTangentPair {
  VVec3 tangent{0.0f, 0.0f, 0.0f};
  VVec3 binormal{0.0f, 0.0f, 0.0f};
};

struct SEntModelSkinPoint {
  VVec3 position{0.0f, 0.0f, 0.0f};        // rest pose, model space
  TDatArray<SEntModelSkinWeight> weights;  // in stored order
  TDatArray<VVec3> boneLocals;             // the position in each weight's bone frame (built by binding)
};

struct SEntModelSkinNormal {
  VVec3 normal{0.0f, 0.0f, 0.0f};  // rest pose
  uint32_t point = 0;              // the point whose weights the normal follows
  TDatArray<VVec3> boneLocals;     // the normal turned into each of that point's weight bones (built by binding)
};

struct SEntModelSkinTangent {
  VVec3 tangent{0.0f, 0.0f, 0.0f};   // rest pose
  VVec3 binormal{0.0f, 0.0f, 0.0f};  // rest pose
  uint32_t point = 0;                // the point whose weights the pair follows
  TDatArray<SEntModelSkinTangentPair> boneLocals;  // one pair per weight of that point (built by binding)
};

}  // namespace TRV
