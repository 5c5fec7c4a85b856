/*
 * Implements the bone node's accessors. Each setter stores its value as given and returns true.
 * Coordinates are kept relative to the parent and converted to root space only on request. Cloning
 * copies every field except the children.
 */
#include "Orb/OrbBoneHierarchyNode.h"

#include "Orb/EntEntity.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(ROrbBoneHierarchyNode, REntNode, RClass)

ROrbBoneHierarchyNode::ROrbBoneHierarchyNode() : mIndex(0), mBlend(1.0f) {}

ROrbBoneHierarchyNode::~ROrbBoneHierarchyNode() = default;

bool ROrbBoneHierarchyNode::NodeSetEntity(REntEntity* entity) {
  mEntity.Set(entity);
  return true;
}

REntEntity* ROrbBoneHierarchyNode::NodeGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

bool ROrbBoneHierarchyNode::NodeSetIndex(uint32_t index) {
  mIndex = index;
  return true;
}

uint32_t ROrbBoneHierarchyNode::NodeGetIndex() { return mIndex; }

bool ROrbBoneHierarchyNode::NodeSetName(const char* name) {
  mName = name;
  return true;
}

const char* ROrbBoneHierarchyNode::NodeGetName() { return *mName; }

bool ROrbBoneHierarchyNode::NodeSetCoords(const VCoords3& coords, bool world) {
  mCoords = coords;
  REntNode* parent = TreeGetParent();
  // With `world` set, root-space coords are carried into the parent's frame through the parent's
  // own world frame. A root node takes them unchanged, because its frame is already the root's.
  if (world && parent) mCoords >>= parent->NodeGetCoords(true);
  return true;
}

VCoords3 ROrbBoneHierarchyNode::NodeGetCoords(bool world) {
  VCoords3 coords = mCoords;
  if (!world) return coords;
  // Each ancestor's own frame applied in turn, from the parent up to the root.
  for (REntNode* ancestor = TreeGetParent(); ancestor; ancestor = ancestor->TreeGetParent())
    coords <<= ancestor->NodeGetCoords(false);
  return coords;
}

bool ROrbBoneHierarchyNode::NodeSetBoundingBox(const VBox3& box) {
  mBox = box;
  return true;
}

VBox3 ROrbBoneHierarchyNode::NodeGetBoundingBox() { return mBox; }

bool ROrbBoneHierarchyNode::NodeSetBlend(float blend) {
  mBlend = blend;
  return true;
}

float ROrbBoneHierarchyNode::NodeGetBlend() { return mBlend; }

REntNode* ROrbBoneHierarchyNode::NodeClone() {
  ROrbBoneHierarchyNode* clone = new ROrbBoneHierarchyNode();
  // The clone shares the entity reference rather than getting an entity of its own.
  clone->mEntity.Set(mEntity.GetObject());
  clone->mIndex = mIndex;
  clone->mName = mName;
  // The clone joins this node's parent, so the copy keeps its place under the same parent.
  // Children stay behind.
  if (REntNode* parent = TreeGetParent()) clone->TreeSetParent(parent, false);
  clone->mCoords = mCoords;
  clone->mBox = mBox;
  clone->mBlend = mBlend;
  return clone;
}

}  // namespace TRV
