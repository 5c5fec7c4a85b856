// Parse state generation: the canonical LR(0) collection, built by closure and
// grouping, with each state's items finally ordered by owning rule, highest first.
// That order matters: the parser reduces by the last complete item of a state.
#include <cstring>

#include "LibMemory.h"
#include "PrsParser.h"

namespace PLUME {

namespace {

// An item as the search for goto targets sees it: which production (by identity)
// and where its dot stands.
uint64_t ItemKey(const SPrsProduction* production, int32_t dot) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(production->identity)) << 32) | static_cast<uint32_t>(dot);
}

void SortKeys(uint64_t* keys, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    uint64_t key = keys[i];
    size_t j = i;
    for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
    keys[j] = key;
  }
}

// Stable merge sort of an item list by owning rule index, highest first.
CPrsParseStateProd* SortItems(CPrsParseStateProd* list) {
  if (!list || !list->next) return list;
  CPrsParseStateProd* slow = list;
  for (CPrsParseStateProd* fast = list->next; fast && fast->next; fast = fast->next->next) slow = slow->next;
  CPrsParseStateProd* back = slow->next;
  slow->next = nullptr;
  CPrsParseStateProd* a = SortItems(list);
  CPrsParseStateProd* b = SortItems(back);
  CPrsParseStateProd head = {};
  CPrsParseStateProd* tail = &head;
  while (a && b) {
    // Ties keep the front half first.
    if (b->production->rule->index > a->production->rule->index) {
      tail->next = b;
      b = b->next;
    } else {
      tail->next = a;
      a = a->next;
    }
    tail = tail->next;
  }
  tail->next = a ? a : b;
  return head.next;
}

// Index of the states' kernels (items past their first position) for the goto
// target search: for every item key, the states whose kernel holds it, in
// creation order, and per state its kernel keys sorted.
class CPrsKernelIndex {
 public:
  CPrsKernelIndex() = default;
  CPrsKernelIndex(const CPrsKernelIndex&) = delete;
  CPrsKernelIndex& operator=(const CPrsKernelIndex&) = delete;
  ~CPrsKernelIndex() {
    for (size_t i = 0; i < mStateKeys.Count(); ++i) LIB_Free(mStateKeys[i].keys);
    LIB_Free(mSlots);
  }

  void AddState(int state, const uint64_t* sortedKeys, size_t count) {
    while (mStateKeys.Count() <= static_cast<size_t>(state)) mStateKeys.Add(SKeys{nullptr, 0});
    SKeys& own = mStateKeys[state];
    own.keys = LibAllocArray<uint64_t>(count ? count : 1);
    memcpy(own.keys, sortedKeys, count * sizeof(uint64_t));
    own.count = count;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0 && sortedKeys[i] == sortedKeys[i - 1]) continue;
      SSlot* slot = Find(sortedKeys[i], true);
      mEntries.Add(SEntry{state, -1});
      int32_t entry = static_cast<int32_t>(mEntries.Count() - 1);
      if (slot->tail < 0)
        slot->head = entry;
      else
        mEntries[slot->tail].next = entry;
      slot->tail = entry;
    }
  }

  // The first state, in creation order, whose kernel holds every key.
  int FindHolder(const uint64_t* sortedKeys, size_t count) {
    if (count == 0) return -1;
    const SSlot* slot = Find(sortedKeys[0], false);
    if (!slot) return -1;
    for (int32_t e = slot->head; e >= 0; e = mEntries[e].next)
      if (Holds(mStateKeys[mEntries[e].state], sortedKeys, count)) return mEntries[e].state;
    return -1;
  }

 private:
  struct SKeys {
    uint64_t* keys;
    size_t count;
  };
  struct SEntry {
    int32_t state;
    int32_t next;
  };
  struct SSlot {
    uint64_t key;
    int32_t head;
    int32_t tail;
    bool used;
  };

  static bool Holds(const SKeys& own, const uint64_t* keys, size_t count) {
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) {
      while (k < own.count && own.keys[k] < keys[i]) ++k;
      if (k == own.count || own.keys[k] != keys[i]) return false;
    }
    return true;
  }

  // The slot of `key`; with `insert` made when missing, else null when missing.
  SSlot* Find(uint64_t key, bool insert) {
    if (insert && (mUsed + 1) * 2 > mCapacity) Rehash();
    if (mCapacity == 0) return nullptr;
    size_t mask = mCapacity - 1;
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
      SSlot& slot = mSlots[i];
      if (slot.used && slot.key == key) return &slot;
      if (!slot.used) {
        if (!insert) return nullptr;
        slot = SSlot{key, -1, -1, true};
        ++mUsed;
        return &slot;
      }
    }
  }

  void Rehash() {
    size_t capacity = mCapacity ? mCapacity * 2 : 256;
    SSlot* old = mSlots;
    size_t oldCapacity = mCapacity;
    mSlots = LibAllocArray<SSlot>(capacity);
    for (size_t i = 0; i < capacity; ++i) mSlots[i] = SSlot{0, -1, -1, false};
    mCapacity = capacity;
    mUsed = 0;
    for (size_t i = 0; i < oldCapacity; ++i)
      if (old[i].used) {
        *Find(old[i].key, true) = old[i];
      }
    LIB_Free(old);
  }

  CLibArray<SKeys> mStateKeys;
  CLibArray<SEntry> mEntries;
  SSlot* mSlots = nullptr;
  size_t mCapacity = 0;
  size_t mUsed = 0;
};

}  // namespace

int CPrsParser::NewState() {
  if (mStateCount >= kPrsStateLimit) LIB_Fatal("CPrsParseState: Too many states");
  CPrsParseState& state = mStates[mStateCount];
  state = CPrsParseState{};
  state.gotoCount = mRuleCount;
  state.gotos = LibAllocArray<uint16_t>(mRuleCount > 0 ? mRuleCount : 1);
  for (int r = 0; r < mRuleCount; ++r) state.gotos[r] = kPrsNoGoto;
  return mStateCount++;
}

CPrsParseStateProd* CPrsParser::NewItem(SPrsProduction* production, int dot) {
  if (mItemCount >= kPrsItemLimit) LIB_Fatal("CPrsParseStateProd: Too many state kernel productions");
  CPrsParseStateProd* item = &mItems[mItemCount++];
  *item = CPrsParseStateProd{nullptr, production, dot, 0};
  return item;
}

void CPrsParser::BuildStates() {
  SPrsRule* start = FindRule("!start");
  if (!start) LIB_Fatal("CPrsParser::GenerateStates: No start rule");

  CPrsKernelIndex kernels;
  CLibArray<uint64_t> keys;
  CLibBlock<int32_t> groupOfRule(LibAllocArray<int32_t>(mRuleCount));

  int first = NewState();
  start->flags |= kRuleClosure;
  for (SPrsProduction* p = start->productions; p; p = p->next) {
    CPrsParseStateProd* item = NewItem(p, 0);
    item->next = mStates[first].items;
    mStates[first].items = item;
  }

  for (int s = 0; s < mStateCount; ++s) {
    // Closure: new items go to the front, so a pass never meets the items it adds;
    // the next pass takes them.
    for (bool added = true; added;) {
      added = false;
      for (CPrsParseStateProd* item = mStates[s].items; item; item = item->next) {
        if (item->group != 0) continue;
        item->group = 1;
        SPrsProduction* p = item->production;
        if (item->dot >= p->itemCount) continue;
        SPrsRule* next = p->itemRules[item->dot];
        if (next->flags & kRuleClosure) continue;
        next->flags |= kRuleClosure;
        for (SPrsProduction* q = next->productions; q; q = q->next) {
          CPrsParseStateProd* fresh = NewItem(q, 0);
          fresh->next = mStates[s].items;
          mStates[s].items = fresh;
          added = true;
        }
      }
    }
    for (int r = 0; r < mRuleCount; ++r) mRules[r]->flags &= ~kRuleClosure;

    // Grouping by the rule after the dot, numbered from 1 in list order.
    for (int r = 0; r < mRuleCount; ++r) groupOfRule[r] = 0;
    int groups = 0;
    for (CPrsParseStateProd* item = mStates[s].items; item; item = item->next) {
      SPrsProduction* p = item->production;
      if (item->dot >= p->itemCount) {
        item->group = 0;
        continue;
      }
      int32_t& group = groupOfRule[p->itemRules[item->dot]->index];
      if (group == 0) group = ++groups;
      item->group = group;
    }

    mStates[s].building = 1;
    for (int g = 1; g <= groups; ++g) {
      SPrsRule* across = nullptr;
      keys.Clear();
      for (CPrsParseStateProd* item = mStates[s].items; item; item = item->next) {
        if (item->group != g) continue;
        if (!across) across = item->production->itemRules[item->dot];
        keys.Add(ItemKey(item->production, item->dot + 1));
      }
      if (!across) LIB_Fatal("CPrsParser::GenerateStates: No TransRule");
      SortKeys(keys.Data(), keys.Count());
      int target = kernels.FindHolder(keys.Data(), keys.Count());
      if (target < 0) {
        target = NewState();
        for (CPrsParseStateProd* item = mStates[s].items; item; item = item->next) {
          if (item->group != g) continue;
          CPrsParseStateProd* moved = NewItem(item->production, item->dot + 1);
          moved->next = mStates[target].items;
          mStates[target].items = moved;
        }
        kernels.AddState(target, keys.Data(), keys.Count());
      }
      if (!mStates[target].items) LIB_Fatal("CPrsParser::GenerateStates: No production to link on");
      if (across->index < mStates[s].gotoCount) mStates[s].gotos[across->index] = static_cast<uint16_t>(target);
    }
    mStates[s].building = 0;
    for (CPrsParseStateProd* item = mStates[s].items; item; item = item->next) item->group = 0;
  }

  for (int s = 0; s < mStateCount; ++s) {
    CPrsParseState& state = mStates[s];
    state.items = SortItems(state.items);
    state.reduction = nullptr;
    for (CPrsParseStateProd* item = state.items; item; item = item->next)
      if (item->dot == item->production->itemCount) state.reduction = item;
  }
}

}  // namespace PLUME
