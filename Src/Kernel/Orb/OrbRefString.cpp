#include "Orb/OrbRefString.h"

#include <cstring>
#include <strings.h>

#include "Core/Mem.h"
#include "Core/Str.h"

namespace TRV {

// --- COrbRefString ---------------------------------------------------------

// A handle that takes no reference (0, out of range, or an entry already freed)
// is not kept: releasing it later could lower the count of whatever string the
// table has since put under that number.
COrbRefString::COrbRefString(uint32_t handle) : mHandle(handle) {
  if (!AddReference()) mHandle = 0;
}

COrbRefString::COrbRefString(const COrbRefString& other) : mHandle(other.mHandle) { AddReference(); }

COrbRefString::COrbRefString(const char* text) : mHandle(StaticIndexForString(text)) { AddReference(); }

COrbRefString::~COrbRefString() { RemoveReference(); }

COrbRefString& COrbRefString::operator=(uint32_t handle) {
  // Reference the new value first: when it is the old one, a release first could
  // free the entry under our feet.
  uint32_t taken = StaticGetGlobalTable()->TableAddReference(handle);
  RemoveReference();
  mHandle = taken ? handle : 0;
  return *this;
}

COrbRefString& COrbRefString::operator=(const COrbRefString& other) { return *this = other.mHandle; }

COrbRefString& COrbRefString::operator=(COrbRefString&& other) noexcept {
  if (this != &other) {
    RemoveReference();
    mHandle = other.mHandle;
    other.mHandle = 0;
  }
  return *this;
}

COrbRefString& COrbRefString::operator=(const char* text) { return *this = StaticIndexForString(text); }

const char* COrbRefString::operator*() const { return StringForIndex(); }

COrbRefStringTable* COrbRefString::StaticGetGlobalTable() {
  // Never destroyed: static handles are released while the library unloads.
  static COrbRefStringTable* table = new COrbRefStringTable();
  return table;
}

uint32_t COrbRefString::StaticIndexForString(const char* text) {
  return StaticGetGlobalTable()->TableIndexForString(text);
}

const char* COrbRefString::StringForIndex() const { return StaticGetGlobalTable()->TableStringForIndex(mHandle); }

uint32_t COrbRefString::AddReference() { return StaticGetGlobalTable()->TableAddReference(mHandle); }

uint32_t COrbRefString::RemoveReference() { return StaticGetGlobalTable()->TableRemoveReference(mHandle); }

// --- COrbRefStringTable ----------------------------------------------------

void* COrbRefStringTable::operator new(size_t size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size)); }
void COrbRefStringTable::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

void* COrbRefStringTable::CStringEntry::operator new(size_t size) {
  // Entries live as long as the process; keep them out of whatever the allocator's
  // option 1 tracks, as the weak-reference pool does.
  IMemAlloc* alloc = MEM_GetAlloc();
  uint32_t option = alloc->MemGetOption(1);
  alloc->MemSetOption(1, 0);
  void* block = alloc->MemMalloc(uint32_t(size));
  alloc->MemSetOption(1, option);
  return block;
}
void COrbRefStringTable::CStringEntry::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

COrbRefStringTable::COrbRefStringTable() : mBuckets(new CListHead[kFirstBucketCount]) {}

COrbRefStringTable::~COrbRefStringTable() {
  for (uint32_t i = 0; i < mEntries.GetCount(); ++i) delete mEntries[i];
  mEntries.Clear();
  delete[] mBuckets;
}

const char* COrbRefStringTable::TableStringForIndex(uint32_t handle) const {
  if (handle == 0 || handle > mEntries.GetCount()) return "";
  return *mEntries[handle - 1]->text;
}

uint32_t COrbRefStringTable::TableAddReference(uint32_t handle) {
  if (handle == 0 || handle > mEntries.GetCount()) return 0;
  CStringEntry* entry = mEntries[handle - 1];
  // A freed entry has no text: a stale handle must not revive it.
  if (!entry->text.GetLength()) return 0;
  return uint32_t(++entry->count);
}

uint32_t COrbRefStringTable::TableRemoveReference(uint32_t handle) {
  if (handle == 0 || handle > mEntries.GetCount()) return 0;
  CStringEntry* entry = mEntries[handle - 1];
  if (entry->count <= 0) return 0;
  if (--entry->count == 0) RemoveEntry(entry);
  return uint32_t(entry->count);
}

uint32_t COrbRefStringTable::TableIndexForString(const char* text) {
  if (!text || !*text) return 0;
  return AddEntry(text)->index + 1;
}

uint32_t COrbRefStringTable::TableFindIndex(const char* text) {
  if (!text || !*text) return 0;
  CStringEntry* entry = FindEntry(text, STR_Hashi(text));
  return entry ? entry->index + 1 : 0;
}

uint32_t COrbRefStringTable::TableGetReferenceCount(uint32_t handle) const {
  if (handle == 0 || handle > mEntries.GetCount()) return 0;
  const CStringEntry* entry = mEntries[handle - 1];
  return entry->text.GetLength() && entry->count > 0 ? uint32_t(entry->count) : 0;
}

COrbRefStringTable::CStringEntry* COrbRefStringTable::FindEntry(const char* text, uint32_t hash) {
  CListHead* bucket = &mBuckets[hash & mBucketMask];
  for (CListHead* link = bucket->ListGetNextLink(); link != bucket; link = link->ListGetNextLink()) {
    CStringEntry* entry = EntryOf(link);
    if (entry->hash == hash && strcasecmp(*entry->text, text) == 0) {
      // Move to front: the same names are asked for again and again.
      entry->ListLinkAfter(bucket);
      return entry;
    }
  }
  return nullptr;
}

COrbRefStringTable::CStringEntry* COrbRefStringTable::AddEntry(const char* text) {
  const uint32_t hash = STR_Hashi(text);
  if (CStringEntry* found = FindEntry(text, hash)) return found;
  CStringEntry* entry;
  if (mFree.ListIsLinked()) {
    entry = EntryOf(mFree.ListGetNextLink());
  } else {
    entry = new CStringEntry();
    entry->index = mEntries.AddItem(entry);
  }
  entry->text = text;
  entry->hash = hash;
  entry->count = 0;
  entry->ListLinkAfter(&mBuckets[hash & mBucketMask]);
  // A workspace of thousands of files names tens of thousands of objects: keep the
  // chains a few entries long.
  if (++mLiveCount > 2 * (mBucketMask + 1)) GrowBuckets();
  return entry;
}

void COrbRefStringTable::RemoveEntry(CStringEntry* entry) {
  entry->text.Set(nullptr);
  entry->count = 0;
  entry->ListLinkAfter(&mFree);
  --mLiveCount;
}

void COrbRefStringTable::GrowBuckets() {
  const uint32_t count = 2 * (mBucketMask + 1);
  CListHead* buckets = new CListHead[count];
  for (CStringEntry* entry : mEntries)
    if (entry->text.GetLength()) entry->ListLinkAfter(&buckets[entry->hash & (count - 1)]);
  delete[] mBuckets;  // every head is empty by now
  mBuckets = buckets;
  mBucketMask = count - 1;
}

}  // namespace TRV
