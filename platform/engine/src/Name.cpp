// The process-wide name table.
#include <cstdlib>
#include <cstring>
#include <new>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Name.h"

namespace {

inline unsigned char LowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Hash and equality of texts without regard to ASCII case, so that a look-up
// needs no lower-case copy of the text.
// Lower-cases the ASCII letters of eight bytes at once.
inline uint64_t LowerWord(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  uint64_t heptets = x & (0x7f * ones);
  uint64_t geA = heptets + (0x80 - 'A') * ones;      // high bit set where byte >= 'A'
  uint64_t gtZ = heptets + (0x80 - 'Z' - 1) * ones;  // high bit set where byte > 'Z'
  uint64_t upper = (geA ^ gtZ) & ~x & (0x80 * ones);
  return x | (upper >> 2);
}

// Hash of a text without regard to ASCII case, eight bytes at a time, so that a
// look-up needs no lower-case copy of the text.
struct CaseFreeHash {
  uint64_t operator()(std::string_view s) const {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ LowerWord(w)) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    if (i < s.size()) {
      uint64_t w = 0;
      std::memcpy(&w, s.data() + i, s.size() - i);
      h = (h ^ LowerWord(w)) * 0xc4ceb9fe1a85ec53ull;
    }
    // The table's position takes the low bits: a product's low bits follow only
    // the low bits of what was multiplied, so the high ones are folded down and
    // mixed once more. Without that, names that differ only in their last bytes
    // ("Node12345", "Node12399") met in one run of the table, and every look-up
    // there walked it.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
  }
};
struct CaseFreeEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return true;  // the usual case: same spelling
    for (size_t i = 0; i < a.size(); ++i)
      if (LowerByte(static_cast<unsigned char>(a[i])) != LowerByte(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
};

struct NameTable {
  std::vector<FNameEntry*> Entries;                // by index; null for an empty index
  // Open-addressed text index: (hash, entry index) slots, probed linearly, kept
  // at most half full. Index -1 marks a free slot.
  struct Slot {
    uint64_t Hash;
    int32_t Index;
  };
  std::vector<Slot> Slots = std::vector<Slot>(1024, Slot{0, -1});

  int32_t Lookup(std::string_view Text, uint64_t Hash) const {
    size_t mask = Slots.size() - 1;
    for (size_t i = Hash & mask;; i = (i + 1) & mask) {
      const Slot& s = Slots[i];
      if (s.Index < 0) return -1;
      if (s.Hash == Hash && CaseFreeEqual()(Entries[static_cast<size_t>(s.Index)]->Name, Text)) return s.Index;
    }
  }
  // Makes room for one more slot; the only step of an insert that asks for memory.
  void Reserve() {
    if ((Used + 1) * 2 <= Slots.size()) return;
    std::vector<Slot> old(Slots.size() * 2, Slot{0, -1});
    old.swap(Slots);
    for (const Slot& s : old)
      if (s.Index >= 0) Place(s);
  }
  void Insert(uint64_t Hash, int32_t Index) {
    Reserve();
    ++Used;
    Place(Slot{Hash, Index});
  }
  void Place(const Slot& In) {
    size_t mask = Slots.size() - 1;
    size_t i = In.Hash & mask;
    while (Slots[i].Index >= 0) i = (i + 1) & mask;
    Slots[i] = In;
  }
  size_t Used = 0;

  NameTable() {
    Put(NAME_None, "None");
    Put(NAME_Config, "Config");
    Put(NAME_Dialog, "Dialog");
    Put(NAME_Warning, "Warning");
  }
  ~NameTable() {
    for (char* block : Blocks) std::free(block);
  }
  // Names live as long as the table: each entry and its text are carved from
  // large blocks instead of two allocations of their own.
  // Every allocation a new name needs is made before the table changes, so that
  // memory running out (reported as std::bad_alloc, as everywhere else) leaves
  // the table as it was.
  int32_t Put(int32_t Index, const TCHAR* Text, uint32_t Flags = 1) {
    Reserve();
    if (Entries.size() <= static_cast<size_t>(Index)) Entries.resize(static_cast<size_t>(Index) + 1, nullptr);
    size_t length = std::strlen(Text);
    size_t bytes = (sizeof(FNameEntry) + length + 1 + alignof(FNameEntry) - 1) / alignof(FNameEntry) * alignof(FNameEntry);
    if (static_cast<size_t>(BlockEnd - BlockAt) < bytes) {
      size_t size = std::max<size_t>(bytes, 64 * 1024);
      Blocks.reserve(Blocks.size() + 1);
      char* block = static_cast<char*>(std::malloc(size));
      if (!block) throw std::bad_alloc();
      Blocks.push_back(block);
      BlockAt = block;
      BlockEnd = block + size;
    }
    FNameEntry* e = new (BlockAt) FNameEntry{Index, Flags, BlockAt + sizeof(FNameEntry)};
    std::memcpy(e->Name, Text, length + 1);
    BlockAt += bytes;
    Entries[static_cast<size_t>(Index)] = e;
    Insert(CaseFreeHash()(e->Name), Index);
    return Index;
  }
  std::vector<char*> Blocks;  // every block, freed with the table
  char* BlockAt = nullptr;    // the free part of the newest block
  char* BlockEnd = nullptr;
};

NameTable& Table() {
  static NameTable table;
  return table;
}

}  // namespace

FName::FName(const TCHAR* Text, EFindName Find) : Index(NAME_None) {
  if (!Text || !*Text) return;
  NameTable& t = Table();
  std::string_view text(Text);
  uint64_t hash = CaseFreeHash()(text);
  int32_t found = t.Lookup(text, hash);
  if (found >= 0) {
    Index = found;
    if (Find == FNAME_Intrinsic) t.Entries[static_cast<size_t>(Index)]->Flags |= 1;
    return;
  }
  if (Find == FNAME_Find) return;
  Index = t.Put(static_cast<int32_t>(t.Entries.size()), Text, Find == FNAME_Intrinsic ? 1u : 0u);
}

const TCHAR* FName::operator*() const {
  FNameEntry* e = GetEntry(Index);
  return e ? e->Name : "None";
}

FNameEntry* FName::GetEntry(int32_t Index) {
  NameTable& t = Table();
  if (Index < 0 || static_cast<size_t>(Index) >= t.Entries.size()) return nullptr;
  return t.Entries[static_cast<size_t>(Index)];
}

FName FName::FromIndex(int32_t Index) {
  FName n;
  if (GetEntry(Index)) n.Index = Index;
  return n;
}

int32_t FName::GetMaxNames() { return static_cast<int32_t>(Table().Entries.size()); }

void FName::Prefetch(std::string_view Text) {
  const NameTable& t = Table();
  __builtin_prefetch(&t.Slots[CaseFreeHash()(Text) & (t.Slots.size() - 1)]);
}
