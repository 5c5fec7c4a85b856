// Compiling a lexer: subset construction over the token automaton, then partition
// refinement down to the table the scanner runs on.
#include <cstring>

#include "LexLexer.h"
#include "LibMemory.h"

namespace PLUME {

namespace {

uint64_t HashSet(const uint64_t* set, int words) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < words; ++i) {
    h ^= set[i];
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return h;
}

bool SameRecord(const SLexDfaState& a, const SLexDfaState& b) {
  return a.tag == b.tag && a.flags == b.flags && a.intercept == b.intercept && a.level == b.level;
}

}  // namespace

void CLexLexer::Closure(uint64_t* set, CLexNfaNode** stack) {
  int top = 0;
  const int words = (mNodeCount + 63) / 64;
  for (int w = 0; w < words; ++w)
    for (uint64_t bits = set[w]; bits; bits &= bits - 1) stack[top++] = &mNodes[w * 64 + __builtin_ctzll(bits)];
  while (top > 0) {
    CLexNfaNode* node = stack[--top];
    if (!(node->flags & kNfaEmptyMove)) continue;
    for (CLexNfaNode* out : {node->out1, node->out2}) {
      if (!out) continue;
      int index = static_cast<int>(out - mNodes);
      uint64_t bit = uint64_t(1) << (index & 63);
      if (set[index >> 6] & bit) continue;
      set[index >> 6] |= bit;
      stack[top++] = out;
    }
  }
}

bool CLexLexer::Compile() {
  if (mCompiled) return true;
  ComputeDfa();
  mCompiled = true;
  return true;
}

void CLexLexer::ComputeDfa() {
  // Node sets are sized to the nodes in use (2048 bits when there are none).
  const int words = mNodeCount > 0 ? (mNodeCount + 63) / 64 : kLexNodeLimit / 64;
  CLibBlock<uint64_t> sets(LibAllocZeroArray<uint64_t>(size_t(kLexStateLimit) * words));
  CLibBlock<uint16_t> table(LibAllocArray<uint16_t>(size_t(kLexStateLimit) * 256));
  CLibBlock<SLexDfaState> states(LibAllocZeroArray<SLexDfaState>(kLexStateLimit));
  CLibBlock<uint64_t> scratch(LibAllocZeroArray<uint64_t>(words));
  CLibBlock<CLexNfaNode*> stack(LibAllocArray<CLexNfaNode*>(kLexNodeLimit));
  // Open-addressed index of the states by node set; the set itself is unique, so
  // this finds the same state as a search in index order would.
  constexpr int kIndexSize = 2 * kLexStateLimit;
  int16_t index[kIndexSize];
  memset(index, 0xFF, sizeof(index));

  // Bytes that every reading node treats alike share one move per state.
  uint8_t byteClass[256] = {};
  int classCount = 1;
  for (int n = 0; n < mNodeCount; ++n) {
    const CLexNfaNode& node = mNodes[n];
    if (!node.IsReader()) continue;
    int16_t remap[2][256];
    memset(remap, 0xFF, sizeof(remap));
    int next = 0;
    for (uint32_t c = 0; c < 256; ++c) {
      int side = node.Reads(c) ? 1 : 0;
      int16_t& slot = remap[side][byteClass[c]];
      if (slot < 0) slot = static_cast<int16_t>(next++);
      byteClass[c] = static_cast<uint8_t>(slot);
    }
    classCount = next;
  }
  int classByte[256];
  for (int k = 0; k < classCount; ++k) classByte[k] = -1;
  for (int c = 255; c >= 1; --c) classByte[byteClass[c]] = c;  // lowest non-zero byte of each class

  int count = 0;
  auto acceptRecord = [&](const uint64_t* set) {
    SLexDfaState record = {};
    const CLexNfaNode* best = nullptr;
    for (int w = 0; w < words; ++w)
      for (uint64_t bits = set[w]; bits; bits &= bits - 1) {
        const CLexNfaNode* node = &mNodes[w * 64 + __builtin_ctzll(bits)];
        // Ascending node order: the later-registered token wins a tie of levels.
        if ((node->flags & kNfaAccepting) && (!best || node->level >= best->level)) best = node;
      }
    if (best) record = SLexDfaState{best->tag, kNfaAccepting, best->intercept, best->level};
    return record;
  };
  auto findOrAdd = [&](const uint64_t* set) -> uint16_t {
    uint64_t h = HashSet(set, words);
    for (int slot = static_cast<int>(h & (kIndexSize - 1));; slot = (slot + 1) & (kIndexSize - 1)) {
      int16_t s = index[slot];
      if (s < 0) {
        if (count == kLexStateLimit - 1) LIB_Fatal("ComputeDFA: Too many DFA states");
        uint64_t* dest = &sets[size_t(count) * words];
        memcpy(dest, set, sizeof(uint64_t) * words);
        states[count] = acceptRecord(dest);
        index[slot] = static_cast<int16_t>(count);
        return static_cast<uint16_t>(count++);
      }
      if (memcmp(&sets[size_t(s) * words], set, sizeof(uint64_t) * words) == 0) return static_cast<uint16_t>(s);
    }
  };

  memset(scratch.Get(), 0, sizeof(uint64_t) * words);
  scratch[0] = 1;  // the root, node 0
  Closure(scratch.Get(), stack.Get());
  findOrAdd(scratch.Get());

  uint16_t classTarget[256];
  for (int s = 0; s < count; ++s) {
    const uint64_t* set = &sets[size_t(s) * words];
    for (int k = 0; k < classCount; ++k) {
      classTarget[k] = kLexNoMove;
      int c = classByte[k];
      if (c < 0 || !mAlphabet.Has(c)) continue;
      memset(scratch.Get(), 0, sizeof(uint64_t) * words);
      bool any = false;
      for (int w = 0; w < words; ++w)
        for (uint64_t bits = set[w]; bits; bits &= bits - 1) {
          const CLexNfaNode* node = &mNodes[w * 64 + __builtin_ctzll(bits)];
          if (!node->Reads(c)) continue;
          int target = static_cast<int>(node->out1 - mNodes);
          scratch[target >> 6] |= uint64_t(1) << (target & 63);
          any = true;
        }
      if (!any) continue;
      Closure(scratch.Get(), stack.Get());
      // findOrAdd may append; `set` stays valid since the set block never moves.
      classTarget[k] = findOrAdd(scratch.Get());
    }
    uint16_t* row = &table[size_t(s) * 256];
    row[0] = kLexNoMove;  // the terminating zero never moves
    for (int c = 1; c < 256; ++c) row[c] = mAlphabet.Has(c) ? classTarget[byteClass[c]] : kLexNoMove;
  }

  MinimiseDfa(table.Get(), states.Get(), count);
}

// Partition refinement. A partition keeps its members in slots (-1 when a slot was
// vacated); its first member is the one in the lowest slot. Moves take effect on
// the partition map at once, so later comparisons in the same pass already see them.
void CLexLexer::MinimiseDfa(uint16_t* table, SLexDfaState* states, int count) {
  struct SPartition {
    int16_t* slots;
    int32_t members;
    int32_t highest;  // highest used slot, -1 when empty
    int32_t number;
  };
  const int capacity = count;  // slots per partition
  const int maxPartitions = count + 1;
  CLibBlock<int16_t> slotData(LibAllocArray<int16_t>(size_t(maxPartitions) * capacity));
  CLibBlock<SPartition> parts(LibAllocZeroArray<SPartition>(maxPartitions));
  CLibBlock<int16_t> partOf(LibAllocZeroArray<int16_t>(count));
  int partCount = 0;

  auto open = [&]() {
    if (partCount >= maxPartitions) LIB_Fatal("CLexDfaPartition::Add: Out of room for states");
    SPartition& p = parts[partCount];
    p.slots = &slotData[size_t(partCount) * capacity];
    p.members = 0;
    p.highest = -1;
    p.number = partCount;
    return partCount++;
  };
  auto add = [&](int part, int state) {
    SPartition& p = parts[part];
    if (p.highest + 1 >= capacity) LIB_Fatal("CLexDfaPartition::Add: Out of room for states");
    p.slots[++p.highest] = static_cast<int16_t>(state);
    ++p.members;
    partOf[state] = static_cast<int16_t>(part);
  };
  auto removeSlot = [&](int part, int slot) {
    SPartition& p = parts[part];
    p.slots[slot] = -1;
    --p.members;
    while (p.highest >= 0 && p.slots[p.highest] < 0) --p.highest;
  };
  auto firstSlot = [&](int part) {
    const SPartition& p = parts[part];
    for (int slot = 0; slot <= p.highest; ++slot)
      if (p.slots[slot] >= 0) return slot;
    return -1;
  };

  open();
  for (int s = 0; s < count; ++s) add(0, s);
  for (int s = 0; s < count; ++s) {
    if (!(states[s].flags & kNfaAccepting)) continue;
    int target = -1;
    for (int p = 1; p < partCount && target < 0; ++p) {
      int first = firstSlot(p);
      if (SameRecord(states[parts[p].slots[first]], states[s])) target = p;
    }
    if (target < 0) target = open();
    removeSlot(0, s);  // state s sits in slot s of partition 0
    add(target, s);
  }

  auto agree = [&](int a, int b) {
    const uint16_t* rowA = &table[size_t(a) * 256];
    const uint16_t* rowB = &table[size_t(b) * 256];
    for (int c = 0; c < 256; ++c) {
      uint16_t x = rowA[c], y = rowB[c];
      if (x == kLexNoMove || y == kLexNoMove) {
        if (x != y) return false;
        continue;
      }
      if (partOf[x] != partOf[y]) return false;
    }
    return true;
  };

  for (bool moved = true; moved;) {
    moved = false;
    for (int p = 0; p < partCount; ++p) {
      if (parts[p].members < 2) continue;
      int firstAt = firstSlot(p);
      int first = parts[p].slots[firstAt];
      int split = -1;
      for (int slot = firstAt + 1; slot <= parts[p].highest; ++slot) {
        int member = parts[p].slots[slot];
        if (member < 0 || agree(first, member)) continue;
        if (split < 0) split = open();
        removeSlot(p, slot);
        add(split, member);
        moved = true;
      }
    }
  }

  const int newCount = partCount;
  CLibBlock<uint16_t> newTable(LibAllocArray<uint16_t>(size_t(newCount) * 256));
  CLibBlock<SLexDfaState> newStates(LibAllocZeroArray<SLexDfaState>(newCount));
  for (int p = 0; p < newCount; ++p) {
    uint16_t* row = &newTable[size_t(p) * 256];
    int firstAt = firstSlot(p);
    if (firstAt < 0) {
      for (int c = 0; c < 256; ++c) row[c] = kLexNoMove;
      continue;
    }
    int first = parts[p].slots[firstAt];
    const uint16_t* old = &table[size_t(first) * 256];
    for (int c = 0; c < 256; ++c) row[c] = old[c] == kLexNoMove ? kLexNoMove : static_cast<uint16_t>(partOf[old[c]]);
    newStates[p] = states[first];
  }
  LIB_Free(mTable);
  LIB_Free(mStates);
  mTable = newTable.Detach();
  mStates = newStates.Detach();
  mStateCount = newCount;
  mStartState = static_cast<uint16_t>(partOf[0]);
  BuildScanTable();
}

// Bytes whose column is the same in every row share a class; the zero byte, line
// feed, tab and carriage return keep classes of their own since the scanner treats
// them apart. An entry is the address of the next state's row, with flags in the
// low bits that the rows' alignment leaves free.
void CLexLexer::BuildScanTable() {
  uint8_t* classOf = mScanClass[0];
  int firstByte[256];
  int classCount = 0;
  for (int c = 0; c < 256; ++c) {
    int k = 0;
    const bool alone = c == 0 || c == '\n' || c == '\t' || c == '\r';
    if (!alone) {
      for (; k < classCount; ++k) {
        int d = firstByte[k];
        if (d == 0 || d == '\n' || d == '\t' || d == '\r') continue;
        bool same = true;
        for (int s = 0; s < mStateCount && same; ++s) same = mTable[size_t(s) * 256 + c] == mTable[size_t(s) * 256 + d];
        if (same) break;
      }
    } else {
      k = classCount;
    }
    if (k == classCount) firstByte[classCount++] = c;
    classOf[c] = static_cast<uint8_t>(k);
  }
  for (int c = 0; c < 256; ++c) mScanClass[1][c] = classOf[static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c];

  // Each state has a block of a power of two words: its tag and intercept, then its
  // row of classes (where the row's address points), then padding.
  mScanShift = 3;
  while ((1u << mScanShift) < static_cast<uint32_t>(classCount) + kLexScanInfoWords) ++mScanShift;
  mScanStride = 1u << mScanShift;
  // Blocks start on 64-byte lines, which also keeps the low bits of the rows'
  // addresses free for the flags whatever alignment the client's blocks have.
  constexpr size_t kRowAlign = 64;
  CLibBlock<uintptr_t> block(LibAllocZeroArray<uintptr_t>(size_t(mStateCount) * mScanStride + kRowAlign / 8));
  uintptr_t* scan = reinterpret_cast<uintptr_t*>((reinterpret_cast<uintptr_t>(block.Get()) + kRowAlign - 1) &
                                                 ~uintptr_t(kRowAlign - 1));
  auto rowOf = [&](int state) { return &scan[(size_t(state) << mScanShift) + kLexScanInfoWords]; };
  for (int s = 0; s < mStateCount; ++s) {
    const bool accepts = (mStates[s].flags & kNfaAccepting) != 0;
    const uintptr_t stop = kLexScanStop | (accepts ? kLexScanLeave : 0) |
                           (accepts && mStates[s].tag == 0 && !mStates[s].intercept ? kLexScanSkipped : 0);
    uintptr_t* row = rowOf(s);
    for (int k = 0; k < classCount; ++k) {
      const int c = firstByte[k];
      if (c == '\r') {  // passed over: the state stays and nothing is decided
        row[k] = reinterpret_cast<uintptr_t>(row) | kLexScanControl;
        continue;
      }
      const uint16_t next = mTable[size_t(s) * 256 + c];
      if (next == kLexNoMove) {
        row[k] = stop;
        continue;
      }
      uintptr_t entry = reinterpret_cast<uintptr_t>(rowOf(next));
      if (c == '\n' || c == '\t') entry |= kLexScanControl;
      if (accepts && !(mStates[next].flags & kNfaAccepting)) entry |= kLexScanLeave;
      row[k] = entry;
    }
    for (uint32_t k = static_cast<uint32_t>(classCount); k < mScanStride - kLexScanInfoWords; ++k) row[k] = stop;
    row[kLexScanTag] = static_cast<uint32_t>(mStates[s].tag);
    row[kLexScanIntercept] = reinterpret_cast<uintptr_t>(mStates[s].intercept);
  }
  LIB_Free(mScanBlock);
  mScanBlock = block.Detach();
  mScanTable = scan;
  mScanStart = rowOf(mStartState);
}

}  // namespace PLUME
