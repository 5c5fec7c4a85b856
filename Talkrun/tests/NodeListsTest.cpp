// The node lists of links and candidates: each node once, in the order it came,
// whether the list is scanned or has a set beside it.
#include <gtest/gtest.h>

#include <vector>

#include "NodeLists.h"

namespace {

// Stand-ins: only the nodes' addresses are used.
ADialogNode* Node(int i) {
  static char storage[256];
  return reinterpret_cast<ADialogNode*>(&storage[i]);
}

TEST(NodeLists, EachNodeJoinsOnceInTheOrderItCame) {
  struct Case {
    const char* what;
    int before;  // nodes in the list when the adder starts
    int added;   // distinct nodes then added, each twice over
  } cases[] = {
      {"an empty list", 0, 0},
      {"a short list", 3, 5},
      {"a list that becomes long", 10, 30},
      {"a list just short", kScannedNodeList - 1, 1},
      {"a list long from the start", kScannedNodeList + 4, 40},
  };
  for (const Case& c : cases) {
    TArray<ADialogNode*> list;
    std::vector<ADialogNode*> expected;
    for (int i = 0; i < c.before; ++i) {
      list.AddItem(Node(i));
      expected.push_back(Node(i));
    }
    UniqueNodeAdder adder(list);
    // The ones already there are refused; then each new one, given twice, joins once.
    for (int i = 0; i < c.before; ++i) EXPECT_FALSE(adder.Add(Node(i))) << c.what << " " << i;
    for (int i = c.before; i < c.before + c.added; ++i) {
      EXPECT_TRUE(adder.Add(Node(i))) << c.what << " " << i;
      EXPECT_FALSE(adder.Add(Node(i))) << c.what << " " << i;
      EXPECT_FALSE(adder.Add(Node(c.before + (i - c.before) / 2))) << c.what << " " << i;
      expected.push_back(Node(i));
    }
    ASSERT_EQ(list.Num(), static_cast<int32_t>(expected.size())) << c.what;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list(static_cast<int32_t>(i)), expected[i]) << c.what;

    NodeMembership member(list);
    for (int i = 0; i < c.before + c.added; ++i) EXPECT_TRUE(member.Contains(Node(i))) << c.what << " " << i;
    EXPECT_FALSE(member.Contains(Node(200))) << c.what;
    EXPECT_FALSE(member.Contains(nullptr)) << c.what;
  }
}

}  // namespace
