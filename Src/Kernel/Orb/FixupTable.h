// Fixup tables: where an object's data block holds string and object references.
//
// A data type's OrbObjDataSave writes live values into its block (string handles,
// object ids, see Orb/ObjectId.h) and records here where they lie; the file layer
// turns those words into file indices when it writes the block and back into live
// values when it reads it. The words are stored in files as they are:
//
//   0x8....... base: the low 16 bits become the high 16 bits of the offsets that follow
//   0x4nnn.... n + 1 string references from (base | low 16 bits), in bytes from the block start
//   0x5nnn.... n + 1 object references, the same layout
//   0xF0000000 end of the words
//   others     ignored
//
// A run covers at most 4096 words; a run at 64 KiB or more is preceded by a base
// word, so runs must be added in increasing offset order.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"

namespace TRV {

class IOrbFixupTable {
 public:
  // Destroys and frees the table.
  virtual void FixupTableRelease() = 0;
  // Drops all words and opens the table for additions.
  virtual void FixupTableClear() = 0;
  virtual uint32_t FixupTableGetCount() = 0;
  // The words; null when there are none.
  virtual uint32_t* FixupTableGetCommands() = 0;
  // Records `count` consecutive 32-bit string handles at byte `offset` of the
  // block. False for a count of 0, for an offset below the floor and once the
  // table is closed.
  virtual bool FixupTableAddStrings(uint32_t offset, uint32_t count) = 0;
  // The same for object references.
  virtual bool FixupTableAddObjects(uint32_t offset, uint32_t count) = 0;
  // Appends the end word, trims the storage and closes the table. False when it
  // already is closed.
  virtual bool FixupTableEnd() = 0;

 protected:
  virtual ~IOrbFixupTable() = default;
};

class COrbFixupTable : public IOrbFixupTable {
 public:
  COrbFixupTable() = default;
  COrbFixupTable(const COrbFixupTable&) = delete;
  COrbFixupTable& operator=(const COrbFixupTable&) = delete;

  void FixupTableRelease() override;
  void FixupTableClear() override;
  uint32_t FixupTableGetCount() override { return mWords.GetCount(); }
  uint32_t* FixupTableGetCommands() override { return mWords.GetCount() ? mWords.GetData() : nullptr; }
  bool FixupTableAddStrings(uint32_t offset, uint32_t count) override;
  bool FixupTableAddObjects(uint32_t offset, uint32_t count) override;
  bool FixupTableEnd() override;

  // Replaces the words with `count` words read from a file (or copied from another
  // table) and closes the table.
  void FixupTableSetWords(const uint32_t* words, uint32_t count);
  bool FixupTableIsClosed() const { return mFloor == kClosed; }

  static void* operator new(size_t size);
  static void operator delete(void* block);

 private:
  bool AddRun(uint32_t kind, uint32_t offset, uint32_t count);

  static constexpr uint32_t kClosed = 0xFFFFFFFFu;

  TDatArray<uint32_t> mWords;
  uint32_t mFloor = 0;  // lowest offset accepted: 0 while open, kClosed once ended
};

// Fixup word kinds and limits.
constexpr uint32_t ORB_FIXUP_BASE = 0x80000000u;
constexpr uint32_t ORB_FIXUP_STRINGS = 0x40000000u;
constexpr uint32_t ORB_FIXUP_OBJECTS = 0x50000000u;
constexpr uint32_t ORB_FIXUP_END = 0xF0000000u;
constexpr uint32_t ORB_FIXUP_MAX_RUN = 4096;

// One run of references found by ORB_FixupWalk.
struct SOrbFixupRun {
  uint32_t kind;    // ORB_FIXUP_STRINGS or ORB_FIXUP_OBJECTS
  uint32_t offset;  // bytes from the start of the block
  uint32_t count;   // 32-bit words
};

// Walks `count` fixup words, calling `visit(run)` for each run until the end word;
// stops early and returns false when `visit` does.
template <typename F>
bool ORB_FixupWalk(const uint32_t* words, uint32_t count, F&& visit) {
  uint32_t base = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word = words[i];
    switch (word >> 28) {
      case 0x8: base = (word & 0xFFFFu) << 16; break;
      case 0x4:
      case 0x5: {
        SOrbFixupRun run{word & 0xF0000000u, (word & 0xFFFFu) | base, ((word >> 16) & 0xFFFu) + 1};
        if (!visit(run)) return false;
        break;
      }
      case 0xF: return true;
      default: break;
    }
  }
  return true;
}

// Whether every run of the words lies inside a block of `blockSize` bytes.
bool ORB_FixupRunsInside(const uint32_t* words, uint32_t count, uint32_t blockSize);

}  // namespace TRV
