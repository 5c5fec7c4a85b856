#include "Orb/EntNodeFrames.h"

#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

namespace {

const VCoords3 kIdentity;

}  // namespace

void CEntNodeFrames::Compute(REntEntity* entity, bool model) {
  mEntries.clear();
  mIndices.clear();
  if (!entity) return;
  const uint32_t count = entity->EntityGetNodeCount();
  mEntries.resize(count);
  mIndices.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    REntNode* node = entity->EntityGetNode(i, model);
    mEntries[i].node = node;
    if (node) mIndices.emplace(node, i);
  }
  for (uint32_t i = 0; i < count; ++i)
    if (mEntries[i].node && !mEntries[i].done) Fill(i);
}

const VCoords3& CEntNodeFrames::Frame(uint32_t index) const {
  return index < mEntries.size() ? mEntries[index].frame : kIdentity;
}

VCoords3 CEntNodeFrames::FrameOf(REntNode* node) const {
  if (!node) return kIdentity;
  const int64_t at = IndexOf(node);
  if (at >= 0 && mEntries[size_t(at)].done) return mEntries[size_t(at)].frame;
  return node->NodeGetCoords(true);
}

int64_t CEntNodeFrames::IndexOf(REntNode* node) const {
  const auto found = mIndices.find(node);
  return found == mIndices.end() ? -1 : int64_t(found->second);
}

void CEntNodeFrames::Fill(uint32_t index) {
  // Up to the nearest ancestor already done (or the root), then down again. A tree
  // that loops back on itself is climbed a few thousand nodes past the table's
  // count at most.
  const size_t climb = mEntries.size() + 4096;
  mChain.clear();
  VCoords3 above;
  SPlacement placed;
  bool have = false;
  for (REntNode* n = mEntries[index].node; n && mChain.size() < climb; n = n->TreeGetParent()) {
    // The node asked for fills the entry asked for: a node may stand at two indices.
    const int64_t at = mChain.empty() ? int64_t(index) : IndexOf(n);
    if (at >= 0 && mEntries[size_t(at)].done) {
      above = mEntries[size_t(at)].frame;
      placed = mEntries[size_t(at)].placement;
      have = true;
      break;
    }
    mChain.emplace_back(n, at);
  }
  for (size_t i = mChain.size(); i-- > 0;) {
    const auto [n, at] = mChain[i];
    const VCoords3 local = n->NodeGetCoords(false);
    const SPlacement own{local.axes.x * local.scale.x, local.axes.y * local.scale.y, local.axes.z * local.scale.z,
                         local.origin};
    if (have) {
      // The parent's map applied to the node's own: to its three axis images as
      // directions, to its origin as a point.
      auto direction = [&placed](const VVec3& v) { return placed.x * v.x + placed.y * v.y + placed.z * v.z; };
      const SPlacement composed{direction(own.x), direction(own.y), direction(own.z),
                                direction(own.origin) + placed.origin};
      above = VCoords3(local.axes << above.axes, composed.origin, local.scale * above.scale);
      placed = composed;
    } else {
      above = local;
      placed = own;
      have = true;
    }
    if (at >= 0) {
      SEntry& entry = mEntries[size_t(at)];
      entry.frame = above;
      entry.placement = placed;
      entry.done = true;
    }
  }
}

}  // namespace TRV
