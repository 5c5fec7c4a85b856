// ROrbBoneHierarchyNode: a bone, the one implementation of the entity node.
//
// A bone hierarchy's data holds its bones as nodes linked into a tree; the entity
// runtime gives every entity its own copy of each node through NodeClone. A node
// keeps its coordinates relative to its parent and converts to and from the
// coordinates of the tree's root on request. Nodes are never copied by value.
#pragma once

#include <cstdint>

#include "Core/Box.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Orb/BoneRotation.h"
#include "Orb/EntNode.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class ROrbBoneHierarchyNode : public REntNode {
  TRV_DECLARE_CLASS(ROrbBoneHierarchyNode, RClass)

 public:
  // No entity, index 0, no name, identity coordinates, a unit box (identity axes,
  // centre 0, size 1), blend 1; no parent, no children.
  ROrbBoneHierarchyNode();
  // Releases the name and the entity reference, then leaves the tree (REntNode).
  ~ROrbBoneHierarchyNode() override;
  ROrbBoneHierarchyNode(const ROrbBoneHierarchyNode&) = delete;
  ROrbBoneHierarchyNode& operator=(const ROrbBoneHierarchyNode&) = delete;

  // No setter checks its argument and each returns true.
  bool NodeSetEntity(REntEntity* entity) override;
  REntEntity* NodeGetEntity() override;
  bool NodeSetIndex(uint32_t index) override;
  uint32_t NodeGetIndex() override;
  // Interned; null or "" gives the empty name.
  bool NodeSetName(const char* name) override;
  const char* NodeGetName() override;
  // With `world` and a parent, `coords` are converted into the parent's frame, which
  // is taken as orthonormal (so set-then-get returns `coords` when the ancestors'
  // axes are orthonormal and their scales not 0).
  bool NodeSetCoords(const VCoords3& coords, bool world) override;
  VCoords3 NodeGetCoords(bool world) override;
  bool NodeSetBoundingBox(const VBox3& box) override;
  VBox3 NodeGetBoundingBox() override;
  bool NodeSetBlend(float blend) override;
  float NodeGetBlend() override;
  // A node with this node's entity, index, name, coordinates, box and blend, linked
  // as the last child of this node's parent (no parent for a root), without
  // children. The caller owns it.
  REntNode* NodeClone() override;

  // The name as a shared string.
  const COrbRefString& NodeGetNameRef() const { return mName; }
  // The rotations of the frame and of the box as the hierarchy's block stored them,
  // stored again while the axes are unchanged (SOrbStoredTurn).
  SOrbStoredTurn& NodeGetStoredTurn() { return mStoredTurn; }
  SOrbStoredTurn& NodeGetStoredBoxTurn() { return mStoredBoxTurn; }

 private:
  CRefPtr mEntity;     // the entity the node belongs to
  uint32_t mIndex;     // index in the hierarchy or entity
  COrbRefString mName;
  VCoords3 mCoords;    // relative to the parent node
  VBox3 mBox;
  float mBlend;
  SOrbStoredTurn mStoredTurn;     // of mCoords' axes
  SOrbStoredTurn mStoredBoxTurn;  // of mBox's axes
};

}  // namespace TRV
