#include "Orb/FixupTable.h"

#include "Core/Mem.h"

namespace TRV {

void* COrbFixupTable::operator new(size_t size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size)); }
void COrbFixupTable::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

void COrbFixupTable::FixupTableRelease() { delete this; }

void COrbFixupTable::FixupTableClear() {
  mWords.Clear();
  mFloor = 0;
}

bool COrbFixupTable::FixupTableAddStrings(uint32_t offset, uint32_t count) {
  return AddRun(ORB_FIXUP_STRINGS, offset, count);
}

bool COrbFixupTable::FixupTableAddObjects(uint32_t offset, uint32_t count) {
  return AddRun(ORB_FIXUP_OBJECTS, offset, count);
}

bool COrbFixupTable::AddRun(uint32_t kind, uint32_t offset, uint32_t count) {
  if (count == 0 || offset < mFloor) return false;
  // The last word must still lie in 32-bit offsets.
  if (uint64_t(offset) + uint64_t(count) * 4 > 0x100000000ull) return false;
  while (count > ORB_FIXUP_MAX_RUN) {
    AddRun(kind, offset, ORB_FIXUP_MAX_RUN);
    offset += ORB_FIXUP_MAX_RUN * 4;
    count -= ORB_FIXUP_MAX_RUN;
  }
  // The floor stays 0 while the table is open, so every run at 64 KiB or more gets
  // its own base word and each run reads right on its own.
  if ((offset >> 16) != (mFloor >> 16)) mWords.AddItem(ORB_FIXUP_BASE | (offset >> 16));
  mWords.AddItem(kind | ((count - 1) << 16) | (offset & 0xFFFFu));
  return true;
}

bool COrbFixupTable::FixupTableEnd() {
  if (mFloor == kClosed) return false;
  mWords.AddItem(ORB_FIXUP_END);
  mWords.Compact();
  mFloor = kClosed;
  return true;
}

void COrbFixupTable::FixupTableSetWords(const uint32_t* words, uint32_t count) {
  mWords.SetCount(count);
  for (uint32_t i = 0; i < count; ++i) mWords[i] = words[i];
  mFloor = kClosed;
}

bool ORB_FixupRunsInside(const uint32_t* words, uint32_t count, uint32_t blockSize) {
  return ORB_FixupWalk(words, count, [blockSize](const SOrbFixupRun& run) {
    return uint64_t(run.offset) + uint64_t(run.count) * 4 <= blockSize;
  });
}

}  // namespace TRV
