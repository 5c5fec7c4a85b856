// CEntNodeFrames: the frames of an entity's nodes in the space of their tree's
// root, each as REntNode::NodeGetCoords(true) gives it, worked out once per node in
// parent order. Asking every node of a chain of n bones for its frame composes
// n * n / 2 frames; this composes n, each node on its parent's.
//
// A frame composed up the chain moves the node's origin through each ancestor's
// whole placement (its axes, scale and origin) in turn; the same origin comes out
// of the parent's placement kept as a full 3 x 3 map and an origin, which, unlike a
// VCoords3, composes in any order. The axes and the scale compose as they are.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Vec.h"

namespace TRV {

class REntEntity;
class REntNode;

class CEntNodeFrames {
 public:
  CEntNodeFrames() = default;
  CEntNodeFrames(const CEntNodeFrames&) = delete;
  CEntNodeFrames& operator=(const CEntNodeFrames&) = delete;

  // Takes the frames of `entity`'s nodes (EntityGetNode(i, model) for every index
  // below EntityGetNodeCount()) as they stand now. A null entity gives no nodes.
  void Compute(REntEntity* entity, bool model);

  // The frame of the node of `index` at the last Compute; the identity for an index
  // without a node.
  const VCoords3& Frame(uint32_t index) const;

  // The frame of `node`: from the table when the table holds it, else composed up
  // its own chain (as NodeGetCoords(true)). Null: the identity.
  VCoords3 FrameOf(REntNode* node) const;

 private:
  // A node's placement in the root's space as a map: a point p of the node goes to
  // x * p.x + y * p.y + z * p.z + origin.
  struct SPlacement {
    VVec3 x, y, z, origin;
  };
  struct SEntry {
    REntNode* node = nullptr;
    VCoords3 frame;
    SPlacement placement;
    bool done = false;
  };

  // Fills the entry of `index` and of every ancestor of its node not yet done.
  void Fill(uint32_t index);
  // The first index of `node` in the table, or -1 when the table does not hold it.
  // (A node's own NodeGetIndex is not trusted to name its place.)
  int64_t IndexOf(REntNode* node) const;

  std::vector<SEntry> mEntries;
  std::unordered_map<REntNode*, uint32_t> mIndices;  // node -> its first index
  // Scratch of Fill: nodes waiting for their parents' frames, with their indices
  // (-1: not in the table).
  std::vector<std::pair<REntNode*, int64_t>> mChain;
};

}  // namespace TRV
