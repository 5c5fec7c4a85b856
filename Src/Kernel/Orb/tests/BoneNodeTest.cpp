// The bone hierarchy node: its state, its local and world coordinates, NodeClone,
// and its life in a tree.
#include <gtest/gtest.h>

#include "Core/Class.h"
#include "EntTestDoubles.h"
#include "Orb/OrbBoneHierarchyNode.h"

using namespace TRV;

namespace {

ROrbBoneHierarchyNode* NewNode(REntNode* parent = nullptr) {
  ROrbBoneHierarchyNode* node = ObjCast<ROrbBoneHierarchyNode>(ROrbBoneHierarchyNode::StaticNew());
  if (parent) node->TreeSetParent(parent, false);
  return node;
}

VCoords3 Coords(VVec3 origin, VVec3 scale, VAxes3 axes = VAxes3()) { return VCoords3(axes, origin, scale); }

// Rotation by 90 degrees about z: x goes to y.
VAxes3 QuarterTurnZ() { return VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)); }

void ExpectNear(const VVec3& a, const VVec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

void ExpectCoords(const VCoords3& a, const VCoords3& b) {
  ExpectNear(a.origin, b.origin, "origin");
  ExpectNear(a.scale, b.scale, "scale");
  ExpectNear(a.axes.x, b.axes.x, "axis x");
  ExpectNear(a.axes.y, b.axes.y, "axis y");
  ExpectNear(a.axes.z, b.axes.z, "axis z");
}

TEST(BoneNodeTest, NewNodeState) {
  ASSERT_EQ(ROrbBoneHierarchyNode::StaticGetClass()->GetSuper(), REntNode::StaticGetClass());
  EXPECT_STREQ(ROrbBoneHierarchyNode::StaticGetClass()->GetName(), "ROrbBoneHierarchyNode");
  RObject* made = RClass::StaticGetClassNamed("ROrbBoneHierarchyNode")->New();
  ROrbBoneHierarchyNode* node = ObjCast<ROrbBoneHierarchyNode>(made);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(ObjCast<REntNode>(made), node);
  for (bool world : {false, true}) ExpectCoords(node->NodeGetCoords(world), VCoords3());
  VBox3 box = node->NodeGetBoundingBox();
  ExpectNear(box.centre, VVec3(0, 0, 0), "centre");
  ExpectNear(box.size, VVec3(1, 1, 1), "size");
  ExpectNear(box.axes.y, VVec3(0, 1, 0), "box axis");
  EXPECT_EQ(node->NodeGetBlend(), 1.0f);
  EXPECT_STREQ(node->NodeGetName(), "");
  EXPECT_EQ(node->NodeGetIndex(), 0u);
  EXPECT_EQ(node->NodeGetEntity(), nullptr);
  EXPECT_EQ(node->TreeGetParent(), nullptr);
  EXPECT_FALSE(node->TreeHasChildren());
  delete node;
}

TEST(BoneNodeTest, WorldCoordinatesComposeTheAncestors) {
  ROrbBoneHierarchyNode* root = NewNode();
  ROrbBoneHierarchyNode* parent = NewNode(root);
  ROrbBoneHierarchyNode* child = NewNode(parent);
  parent->NodeSetCoords(Coords({1, 2, 3}, {2, 2, 2}), false);
  child->NodeSetCoords(Coords({1, 0, 0}, {1, 1, 1}), false);
  ExpectCoords(child->NodeGetCoords(true), Coords({3, 2, 3}, {2, 2, 2}));
  ExpectCoords(child->NodeGetCoords(false), Coords({1, 0, 0}, {1, 1, 1}));
  // Setting the world value back gives the local value again.
  child->NodeSetCoords(Coords({3, 2, 3}, {2, 2, 2}), true);
  ExpectCoords(child->NodeGetCoords(false), Coords({1, 0, 0}, {1, 1, 1}));

  // A turned root: each ancestor turns the axes and the origin, scales only the origin.
  root->NodeSetCoords(Coords({10, 0, 0}, {1, 1, 3}, QuarterTurnZ()), false);
  VCoords3 world = child->NodeGetCoords(true);
  ExpectCoords(world, Coords({8, 3, 9}, {2, 2, 6}, QuarterTurnZ()));
  // Round trip through the world at every depth.
  VCoords3 wanted = Coords({-4, 5, 0.5f}, {0.5f, 1, 2}, VAxes3(VVec3(0, 0, 1), VVec3(1, 0, 0), VVec3(0, 1, 0)));
  for (ROrbBoneHierarchyNode* node : {root, parent, child}) {
    node->NodeSetCoords(wanted, true);
    ExpectCoords(node->NodeGetCoords(true), wanted);
  }
  // A root keeps what it is given either way.
  root->NodeSetCoords(Coords({1, 2, 3}, {4, 5, 6}), true);
  ExpectCoords(root->NodeGetCoords(false), Coords({1, 2, 3}, {4, 5, 6}));
  delete root;  // detaches its child; the others are destroyed on their own
  EXPECT_EQ(parent->TreeGetParent(), nullptr);
  delete child;
  delete parent;
}

TEST(BoneNodeTest, CloneJoinsTheParentWithoutChildren) {
  enttest::REntEntityDouble* entity = new enttest::REntEntityDouble();
  ROrbBoneHierarchyNode* root = NewNode();
  ROrbBoneHierarchyNode* sibling = NewNode(root);
  ROrbBoneHierarchyNode* node = NewNode(root);
  ROrbBoneHierarchyNode* last = NewNode(root);
  ROrbBoneHierarchyNode* kids[2] = {NewNode(node), NewNode(node)};
  node->NodeSetEntity(entity);
  node->NodeSetIndex(7);
  node->NodeSetName("Bip01 Spine");
  node->NodeSetCoords(Coords({1, 2, 3}, {1, 2, 1}, QuarterTurnZ()), false);
  node->NodeSetBoundingBox(VBox3(VAxes3(), VVec3(0, 1, 0), VVec3(2, 3, 4)));
  node->NodeSetBlend(0.25f);

  ROrbBoneHierarchyNode* clone = ObjCast<ROrbBoneHierarchyNode>(node->NodeClone());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, node);
  EXPECT_EQ(clone->TreeGetParent(), root);
  EXPECT_EQ(root->TreeGetLastChild(), clone);
  EXPECT_EQ(root->TreeGetChildCount(), 4u);
  EXPECT_EQ(root->TreeGetChild(2), last);
  EXPECT_FALSE(clone->TreeHasChildren());
  EXPECT_EQ(node->TreeGetChildCount(), 2u);
  EXPECT_EQ(clone->NodeGetEntity(), entity);
  EXPECT_EQ(clone->NodeGetIndex(), 7u);
  EXPECT_STREQ(clone->NodeGetName(), "Bip01 Spine");
  EXPECT_EQ(clone->NodeGetNameRef(), node->NodeGetNameRef());
  ExpectCoords(clone->NodeGetCoords(false), node->NodeGetCoords(false));
  ExpectNear(clone->NodeGetBoundingBox().size, VVec3(2, 3, 4), "box size");
  EXPECT_EQ(clone->NodeGetBlend(), 0.25f);

  // A clone of a root has no parent.
  ROrbBoneHierarchyNode* rootClone = ObjCast<ROrbBoneHierarchyNode>(root->NodeClone());
  EXPECT_EQ(rootClone->TreeGetParent(), nullptr);
  EXPECT_FALSE(rootClone->TreeHasChildren());

  // The entity reference is weak: both nodes lose it with the entity.
  delete entity;
  EXPECT_EQ(node->NodeGetEntity(), nullptr);
  EXPECT_EQ(clone->NodeGetEntity(), nullptr);

  // Destroying a node leaves its parent and detaches its children.
  delete node;
  EXPECT_EQ(root->TreeGetChildCount(), 3u);
  EXPECT_EQ(kids[0]->TreeGetParent(), nullptr);
  EXPECT_EQ(kids[1]->TreeGetParent(), nullptr);
  for (REntNode* n : {static_cast<REntNode*>(kids[0]), static_cast<REntNode*>(kids[1]),
                      static_cast<REntNode*>(clone), static_cast<REntNode*>(sibling),
                      static_cast<REntNode*>(last), static_cast<REntNode*>(rootClone)})
    delete n;
  EXPECT_FALSE(root->TreeHasChildren());
  delete root;
}

TEST(BoneNodeTest, NamesAndWeakReferences) {
  ROrbBoneHierarchyNode* node = NewNode();
  node->NodeSetName("Head");
  EXPECT_STREQ(node->NodeGetName(), "Head");
  node->NodeSetName(nullptr);
  EXPECT_STREQ(node->NodeGetName(), "");
  node->NodeSetName("");
  EXPECT_EQ(node->NodeGetNameRef().GetHandle(), 0u);
  // Weak references to a node go null when it is destroyed.
  CRefPtr reference(node);
  EXPECT_EQ(reference.GetObject(), node);
  delete node;
  EXPECT_EQ(reference.GetObject(), nullptr);
}

}  // namespace
