// Lists of nodes asked about or added to many times in a row (a node's links,
// a participant's candidates, a menu's choices): a short list is scanned, a long
// one gets a hash set beside it, so that a node of many links or choices costs
// time in step with their number, not with its square.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "engine/Engine.h"

class ADialogNode;

// Up to this many nodes a list is scanned; past it a set is kept beside it.
constexpr int32_t kScannedNodeList = 16;

// Membership in a list of nodes that does not change while it is asked; the set
// of a long list is made at the first question.
class NodeMembership {
 public:
  explicit NodeMembership(const TArray<ADialogNode*>& List) : List(List) {}
  bool Contains(ADialogNode* Node) {
    if (List.Num() <= kScannedNodeList) return List.ContainsItem(Node);
    if (Set.empty()) {
      Set.reserve(static_cast<size_t>(List.Num()));
      Set.insert(List.begin(), List.end());
    }
    return Set.count(Node) != 0;
  }

 private:
  const TArray<ADialogNode*>& List;
  std::unordered_set<ADialogNode*> Set;
};

// What AddUniqueItem does for many nodes in a row: each node joins the end of
// the list once, the list keeps its order. Only this adder changes the list
// while it is in use.
class UniqueNodeAdder {
 public:
  // Expected: how many nodes are likely to be added (for the set's first size).
  explicit UniqueNodeAdder(TArray<ADialogNode*>& List, int32_t Expected = 0)
      : List(&List), Expected(Expected > 0 ? Expected : 0) {}
  // Whether Node was added (false: the list already held it).
  bool Add(ADialogNode* Node) {
    if (!Long) {
      if (List->Num() < kScannedNodeList) {
        if (List->ContainsItem(Node)) return false;
        List->AddItem(Node);
        return true;
      }
      Long = true;
      Set.reserve(static_cast<size_t>(List->Num()) + static_cast<size_t>(Expected));
      Set.insert(List->begin(), List->end());
    }
    if (!Set.insert(Node).second) return false;
    List->AddItem(Node);
    return true;
  }

 private:
  TArray<ADialogNode*>* List;
  int32_t Expected;
  bool Long = false;
  std::unordered_set<ADialogNode*> Set;
};
