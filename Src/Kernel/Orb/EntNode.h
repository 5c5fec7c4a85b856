// REntNode: one node of an entity's node tree, such as a bone.
//
// The kernel fixes the operations and their order; the bone hierarchy node is the
// one implementation. Nodes form a tree through TDatTreeItem<REntNode>: parent
// (null for a root), ordered children. A node keeps its coordinates relative to its
// parent and converts to and from the coordinates of the tree's root on request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Box.h"
#include "Core/Class.h"
#include "Core/DatTree.h"
#include "Core/Object.h"
#include "Core/Vec.h"

namespace TRV {

class REntEntity;

class REntNode : public RObject, public TDatTreeItem<REntNode> {
  TRV_DECLARE_CLASS(REntNode, RClass)

 public:
  REntNode(const REntNode&) = delete;
  REntNode& operator=(const REntNode&) = delete;
  // Leaves the parent and detaches the children (the tree link), then every weak
  // reference to the node goes null (RObject).
  ~REntNode() override = default;

  // The entity the node belongs to (null allowed).
  virtual bool NodeSetEntity(REntEntity* entity) = 0;
  // Null when there is none or it has been destroyed.
  virtual REntEntity* NodeGetEntity() = 0;
  // Index of the node in its entity or hierarchy (the same in both).
  virtual bool NodeSetIndex(uint32_t index) = 0;
  virtual uint32_t NodeGetIndex() = 0;
  virtual bool NodeSetName(const char* name) = 0;
  // "" for a node without a name.
  virtual const char* NodeGetName() = 0;
  // `world` false: `coords` are relative to the parent node; true: they are in the
  // space of the tree's root and are converted through the parent chain.
  virtual bool NodeSetCoords(const VCoords3& coords, bool world) = 0;
  // `world` false: relative to the parent; true: composed with every ancestor's
  // relative coordinates.
  virtual VCoords3 NodeGetCoords(bool world) = 0;
  virtual bool NodeSetBoundingBox(const VBox3& box) = 0;
  virtual VBox3 NodeGetBoundingBox() = 0;
  // Blend weight of the node.
  virtual bool NodeSetBlend(float blend) = 0;
  virtual float NodeGetBlend() = 0;
  // A new node of the same class and state; the caller owns it.
  virtual REntNode* NodeClone() = 0;

  // Nodes live in the process allocator, zero-filled (the RObject rule; the tree
  // link's own operators are not used).
  static void* operator new(size_t size) { return RObject::operator new(size); }
  static void operator delete(void* block) { RObject::operator delete(block); }

 protected:
  // An unlinked node: no parent, no children.
  REntNode() = default;
};

}  // namespace TRV
