// ADialogTree: set-up and the walks over a conversation's nodes. The walks use
// explicit stacks (a long chain of lines would otherwise nest a call per line)
// and one visited set, emptied after each public walk.
#include <deque>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "TalkrunClasses.h"

namespace {

// A set of nodes: a walk over a tree of many nodes makes no allocation per node.
// The nodes of one level (the level of the first node put in) are kept as bits
// by their place in the level's list, which follows the order they were made in:
// a walk over a large tree then reads and writes the set in step with the nodes
// instead of at scattered places of a large table. Any other node is kept in an
// open-addressed table. Never holds null.
class NodeSet {
 public:
  // True when Node was not in the set (it is now).
  bool insert(ADialogNode* Node) {
    if (!Node) return false;
    if (!Level && Node->XLevel && Node->LevelIndex >= 0) Level = Node->XLevel;
    if (InLevel(Node)) {
      const size_t word = static_cast<size_t>(Node->LevelIndex) / 64;
      const uint64_t bit = uint64_t(1) << (Node->LevelIndex % 64);
      if (word >= Bits.size()) Bits.resize(std::max(word + 1, Bits.size() * 2), 0);
      if (Bits[word] & bit) return false;
      Bits[word] |= bit;
      BitWords = std::max(BitWords, word + 1);
      return true;
    }
    if ((Used + 1) * 2 > Slots.size()) Grow();
    size_t i = Find(Node);
    if (Slots[i]) return false;
    Slots[i] = Node;
    ++Used;
    return true;
  }
  size_t count(ADialogNode* Node) const {
    if (!Node) return 0;
    if (InLevel(Node)) {
      const size_t word = static_cast<size_t>(Node->LevelIndex) / 64;
      return word < BitWords && (Bits[word] >> (Node->LevelIndex % 64) & 1) ? 1 : 0;
    }
    return !Slots.empty() && Slots[Find(Node)] ? 1 : 0;
  }
  void clear() {
    std::fill(Bits.begin(), Bits.begin() + static_cast<std::ptrdiff_t>(BitWords), 0);
    BitWords = 0;
    Level = nullptr;
    if (Used) std::fill(Slots.begin(), Slots.end(), nullptr);
    Used = 0;
  }

 private:
  bool InLevel(const ADialogNode* Node) const { return Level && Node->XLevel == Level && Node->LevelIndex >= 0; }
  // The slot of Node, or the free slot where it would go.
  size_t Find(ADialogNode* Node) const {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Node));
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    size_t mask = Slots.size() - 1;
    size_t i = static_cast<size_t>(h) & mask;
    while (Slots[i] && Slots[i] != Node) i = (i + 1) & mask;
    return i;
  }
  void Grow() {
    std::vector<ADialogNode*> old(std::max<size_t>(64, Slots.size() * 2), nullptr);
    old.swap(Slots);
    for (ADialogNode* n : old)
      if (n) Slots[Find(n)] = n;
  }
  ULevel* Level = nullptr;          // whose nodes are kept as bits; null while none is
  std::vector<uint64_t> Bits;       // by the node's place in Level's list
  size_t BitWords = 0;              // words of Bits in use (the rest are 0)
  std::vector<ADialogNode*> Slots;  // a power of two in size, at most half full
  size_t Used = 0;
};

NodeSet& Visited() {
  static NodeSet visited;
  return visited;
}

// A node of a depth-first walk and the place of its next link to follow.
struct WalkFrame {
  ADialogNode* Node;
  int32_t Next;
};

// The next link of the walk's newest node (possibly null); null with the frame
// dropped when it has none left. A frame is dropped as its last link is taken,
// not after: nothing is left to do there, and a chain of any length then keeps
// one frame instead of one per node.
ADialogNode* TakeNextLink(std::vector<WalkFrame>& Stack) {
  WalkFrame& f = Stack.back();
  const int32_t count = f.Node->NextNodes.Num();
  if (f.Next >= count) {
    Stack.pop_back();
    return nullptr;
  }
  ADialogNode* next = f.Node->NextNodes(f.Next++);
  if (f.Next >= count) Stack.pop_back();
  return next;
}

// Settings a next node without its own takes from the node that links to it.
void HandDown(ADialogNode* From, ADialogNode* To) {
  if (To->Tone == 0) To->Tone = From->Tone;
  if (To->UseBookmark == 0) To->UseBookmark = From->UseBookmark;
  if (To->TurnToSpeaker == 0) To->TurnToSpeaker = From->TurnToSpeaker;
  if (To->TalkRadius == 0.0f) To->TalkRadius = From->TalkRadius;
}

}  // namespace

void ADialogTree::Init(const FString& Name, ADialogNode* NewRootNode) {
  guard(ADialogTree::Init);
  check(NewRootNode);
  Topic = FName(*Name, FNAME_Add);
  NewRootNode->NodeName = Topic;
  Position = this;
  if (NewRootNode->ShortText.IsEmpty()) NewRootNode->ShortText = Name;
  if (NewRootNode->UseBookmark == 0) NewRootNode->UseBookmark = UseBookmark;
  if (NewRootNode->TurnToSpeaker == 0) NewRootNode->TurnToSpeaker = TurnToSpeaker;
  if (NewRootNode->TalkRadius == 0.0f) NewRootNode->TalkRadius = TalkRadius;
  InitRecursive(NewRootNode);

  TArray<FSatelliteInfo>& sats = NewRootNode->Satellites;
  bool everyone = false;
  for (const FSatelliteInfo& s : sats)
    if (s.Name == NAME_None && s.SecondName == NAME_None) everyone = true;
  if (everyone) {
    sats.Empty();
    for (const FString& sp : Speakers)
      if (!(sp == FString("PLAYER"))) NewRootNode->AddSatellite("", sp, 0.0f);
  } else {
    for (const FString& sp : Speakers) {
      if (sp == FString("PLAYER")) continue;
      FName second(*sp, FNAME_Add);
      bool named = false;
      for (const FSatelliteInfo& s : sats)
        if (s.SecondName == second) named = true;
      if (!named) NewRootNode->AddSatellite(sp, sp, 0.0f);
    }
  }
  Visited().clear();
  NextNodes.AddUniqueItem(NewRootNode);
  unguard;
}

void ADialogTree::InitRecursive(ADialogNode* Node) {
  guard(ADialogTree::InitRecursive);
  NodeSet& visited = Visited();
  auto enter = [&](ADialogNode* n) {
    visited.insert(n);
    n->Tree = this;
    Speakers.AddUniqueItem(n->Speaker);
  };
  if (!Node || visited.count(Node)) return;
  std::vector<WalkFrame> stack;
  enter(Node);
  stack.push_back({Node, 0});
  while (!stack.empty()) {
    ADialogNode* parent = stack.back().Node;
    ADialogNode* next = TakeNextLink(stack);
    if (!next) continue;
    HandDown(parent, next);
    if (visited.count(next)) continue;
    enter(next);
    stack.push_back({next, 0});
  }
  unguard;
}

ADialogNode* ADialogTree::GetNodeRecursive(FName Name, ADialogNode* From) {
  guard(ADialogTree::GetNodeRecursive);
  NodeSet& visited = Visited();
  if (!From || visited.count(From)) return nullptr;
  std::vector<WalkFrame> stack;
  visited.insert(From);
  if (From->NodeName == Name) return From;
  stack.push_back({From, 0});
  while (!stack.empty()) {
    ADialogNode* next = TakeNextLink(stack);
    if (!next || visited.count(next)) continue;
    visited.insert(next);
    if (next->NodeName == Name) return next;
    stack.push_back({next, 0});
  }
  return nullptr;
  unguard;
}

ADialogNode* ADialogTree::GetNode(FName Name) {
  guard(ADialogTree::GetNode);
  if (NextNodes.Num() == 0 || !NextNodes(0)) return nullptr;
  ADialogNode* found = GetNodeRecursive(Name, NextNodes(0));
  Visited().clear();
  return found;
  unguard;
}

ADialogNode* ADialogTree::GetParentNode(ADialogNode* Node) {
  guard(ADialogTree::GetParentNode);
  check(Node);
  check(Node->Tree);
  NodeSet& visited = Visited();
  std::deque<ADialogNode*> queue{Node->Tree};
  visited.insert(Node->Tree);
  ADialogNode* parent = nullptr;
  while (!queue.empty() && !parent) {
    ADialogNode* p = queue.front();
    queue.pop_front();
    if (p->IsNextNode(Node)) {
      parent = p;
      break;
    }
    for (ADialogNode* n : p->NextNodes)
      if (n && visited.insert(n)) queue.push_back(n);
  }
  visited.clear();
  return parent;
  unguard;
}

bool ADialogTree::HasSpeaker(const FString& Name) const {
  for (const FString& s : Speakers)
    if (s == Name) return true;
  return false;
}
