/*
 * Tests the intrusive circular list and the parent/child tree. Items carry their own links, and a
 * bare TDatListItem acts as a list's sentinel; Walk follows next links from the sentinel until it
 * comes back round to it. The list tests check which end of the list each link call puts an item
 * at, that linking moves an item out of any list it is in, that destruction unlinks, and that
 * items are counted by the process allocator. The tree tests check child order, iteration that
 * survives deleting the current child, and children detached when their parent dies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/DatList.h"
#include "Core/DatTree.h"
#include "Core/Mem.h"

using namespace TRV;

namespace {

// Walk casts every link other than the sentinel down to Item, so only Items may be linked into a
// list that Walk reads.
struct Item : TDatListItem<Item> {
  explicit Item(int v = 0) : value(v) {}
  virtual ~Item() = default;
  int value;
};

// Returns values in forward order, visiting each item once, and stops when the walk comes back
// round to the sentinel.
std::vector<int> Walk(TDatListItem<Item>& sentinel) {
  std::vector<int> values;
  for (TDatListItem<Item>* link = sentinel.ListGetNextLink(); link != &sentinel; link = link->ListGetNextLink())
    values.push_back(static_cast<Item*>(link)->value);
  return values;
}

// A polymorphic node whose tree base is not at offset 0.
struct Node : TDatTreeItem<Node> {
  explicit Node(const char* n, Node* parent = nullptr) : TDatTreeItem<Node>(parent), name(n) {}
  virtual ~Node() = default;
  std::string name;
};

// Concatenates the child names in iteration order. With children c, a, b, a forward walk gives
// "cab" and a backward walk gives "bac".
std::string Children(Node& node, bool backwards = false) {
  std::string names;
  for (TDatTreeIter<Node> it(&node, backwards); it; ++it) names += it->name;
  return names;
}

}  // namespace

TEST(DatList, LinkBeforeAndAfterTheSentinel) {
  TDatListItem<Item> list;
  Item a(1), b(2), c(3);
  EXPECT_FALSE(a.ListIsLinked());
  // Linking before the sentinel appends at the tail, and linking after it puts the item at the
  // head. So a, then b, then c gives 3, 1, 2.
  a.ListLinkBefore(&list);
  b.ListLinkBefore(&list);
  c.ListLinkAfter(&list);
  EXPECT_EQ(Walk(list), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(a.ListGetNext(), &b);
  // Next and previous return the neighbouring items themselves: a sits between c and b.
  EXPECT_EQ(a.ListGetPrev(), &c);
  b.ListUnlink();
  b.ListUnlink();  // harmless twice
  EXPECT_EQ(Walk(list), (std::vector<int>{3, 1}));
  EXPECT_FALSE(b.ListIsLinked());
}

TEST(DatList, LinkingMovesAnItemOutOfItsOldList) {
  TDatListItem<Item> first, second;
  Item a(1), b(2);
  a.ListLinkBefore(&first);
  b.ListLinkBefore(&first);
  // a is still in first here; linking it into second takes it out of first, so first keeps only b.
  a.ListLinkBefore(&second);
  EXPECT_EQ(Walk(first), (std::vector<int>{2}));
  EXPECT_EQ(Walk(second), (std::vector<int>{1}));
  {
    Item gone(9);
    gone.ListLinkAfter(&second);
  }  // destroying an item unlinks it
  EXPECT_EQ(Walk(second), (std::vector<int>{1}));
}

TEST(DatList, ItemsLiveInTheProcessAllocator) {
  const uint32_t count = MEM_GetAlloc()->MemGetCount();
  Item* item = new Item(5);
  EXPECT_EQ(MEM_GetAlloc()->MemGetCount(), count + 1);
  delete item;
  EXPECT_EQ(MEM_GetAlloc()->MemGetCount(), count);
}

TEST(DatTree, ParentsAndOrderedChildren) {
  Node root("r");
  Node a("a", &root), b("b", &root);
  Node c("c");
  // Passing true puts c at the front, while the constructor's parent argument appended a and then
  // b.
  c.TreeSetParent(&root, true);
  EXPECT_EQ(Children(root), "cab");
  EXPECT_EQ(Children(root, true), "bac");
  EXPECT_EQ(root.TreeGetChildCount(), 3u);
  // Child indexes count from zero in the order Children shows; 3 is one past the last child and
  // gives null.
  EXPECT_EQ(root.TreeGetChild(1), &a);
  EXPECT_EQ(root.TreeGetChild(3), nullptr);
  EXPECT_EQ(root.TreeGetFirstChild(), &c);
  EXPECT_EQ(root.TreeGetLastChild(), &b);
  EXPECT_EQ(a.TreeGetParent(), &root);
  EXPECT_TRUE(root.TreeHasChildren());
  EXPECT_FALSE(a.TreeHasChildren());
  EXPECT_EQ(a.TreeGetFirstChild(), nullptr);
  // A node's parent link carries the node as its item; its child link carries no item and names
  // the node as its parent.
  EXPECT_EQ(root.TreeGetParentLink()->item, &root);
  EXPECT_EQ(root.TreeGetChildLink()->item, nullptr);
  EXPECT_EQ(root.TreeGetChildLink()->parent, &root);

  // Reparenting takes a out of root's children before adding it under b.
  a.TreeSetParent(&b);
  EXPECT_EQ(Children(root), "cb");
  EXPECT_EQ(Children(b), "a");
  a.TreeSetParent(nullptr);
  EXPECT_EQ(a.TreeGetParent(), nullptr);
  EXPECT_EQ(Children(b), "");
}

TEST(DatTree, WalkSurvivesDestroyingTheCurrentChild) {
  Node root("r");
  for (const char* name : {"a", "b", "c", "d"}) new Node(name, &root);
  std::string seen;
  for (TDatTreeIter<Node> it(&root); it; ++it) {
    seen += it->name;
    // Deleting the node the iterator stands on must not break ++it: all four nodes are visited,
    // and root ends with no children.
    delete *it;
  }
  EXPECT_EQ(seen, "abcd");
  EXPECT_FALSE(root.TreeHasChildren());
}

TEST(DatTree, DestroyingAParentDetachesItsChildren) {
  Node child("c");
  {
    Node parent("p");
    // parent is destroyed at the closing brace while child is still attached to it.
    child.TreeSetParent(&parent);
  }
  EXPECT_EQ(child.TreeGetParent(), nullptr);
  Node other("o");
  child.TreeSetParent(&other);  // its links are sound
  EXPECT_EQ(Children(other), "c");
}
