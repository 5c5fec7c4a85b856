// Shared strings: names of the object model held as 32-bit handles.
//
// A COrbRefString is one number standing for an interned, reference-counted text in
// the one process-wide COrbRefStringTable. Texts equal without regard to case share
// one handle, so comparing names is comparing numbers. Handle 0 is the empty text
// and has no entry; handle i >= 1 is entry i - 1 of the table. The table is created
// on first use and never destroyed, so handles released by static objects while the
// library unloads still find it.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/DatList.h"

namespace TRV {

class COrbRefStringTable;

class COrbRefString {
 public:
  // Handle 0 ("").
  COrbRefString() = default;
  // Holds `handle` and takes a reference on its entry. A handle other than 0 must
  // be one the table issued; a handle out of range or of a freed entry reads as ""
  // and holds no reference.
  explicit COrbRefString(uint32_t handle);
  COrbRefString(const COrbRefString& other);
  COrbRefString(COrbRefString&& other) noexcept : mHandle(other.mHandle) { other.mHandle = 0; }
  // Interns `text` (find or add) and takes a reference; null or "" gives handle 0.
  COrbRefString(const char* text);
  ~COrbRefString();

  // Each takes the reference on the new value before it releases the old one, so
  // assigning a handle its own value or its own text keeps the entry alive.
  COrbRefString& operator=(uint32_t handle);
  COrbRefString& operator=(const COrbRefString& other);
  COrbRefString& operator=(COrbRefString&& other) noexcept;
  COrbRefString& operator=(const char* text);

  // The text: "" for handle 0. Letter case is that of the first interning. Valid
  // while the entry is live.
  const char* operator*() const;
  // The raw handle.
  operator uint32_t() const { return mHandle; }
  uint32_t GetHandle() const { return mHandle; }

  bool operator==(const COrbRefString& other) const { return mHandle == other.mHandle; }
  bool operator!=(const COrbRefString& other) const { return mHandle != other.mHandle; }

  // The process-wide table, built on first use.
  static COrbRefStringTable* StaticGetGlobalTable();
  // The handle of `text`, interning it when needed but taking no reference; 0 for
  // null or "".
  static uint32_t StaticIndexForString(const char* text);

 private:
  const char* StringForIndex() const;
  uint32_t AddReference();
  uint32_t RemoveReference();

  uint32_t mHandle = 0;  // 0: "", else 1 + the entry's position in the table
};

// The table behind every COrbRefString. A singleton; not copied.
class COrbRefStringTable {
 public:
  COrbRefStringTable();
  ~COrbRefStringTable();
  COrbRefStringTable(const COrbRefStringTable&) = delete;
  COrbRefStringTable& operator=(const COrbRefStringTable&) = delete;

  // One more than the highest handle issued (freed entries included).
  uint32_t TableGetCount() const { return mEntries.GetCount() + 1; }
  // The text of `handle`; "" for 0 and for a freed entry.
  const char* TableStringForIndex(uint32_t handle) const;
  // Count + 1; returns the new count. 0 (nothing counted) for handle 0, a handle
  // out of range and a freed entry.
  uint32_t TableAddReference(uint32_t handle);
  // Count - 1, freeing the entry when it reaches 0; returns the new count. 0 for
  // handle 0 and for an entry whose count already is 0 (nothing changes).
  uint32_t TableRemoveReference(uint32_t handle);
  // As COrbRefString::StaticIndexForString.
  uint32_t TableIndexForString(const char* text);
  // The handle of the live entry of `text` (letter case aside), interning nothing;
  // 0 for null, "" and a text the table does not hold.
  uint32_t TableFindIndex(const char* text);
  // The references counted on `handle`'s entry; 0 for handle 0, a handle out of
  // range and a freed entry.
  uint32_t TableGetReferenceCount(uint32_t handle) const;

  static void* operator new(size_t size);
  static void operator delete(void* block);

 private:
  struct CStringEntry : TDatListItem<CStringEntry> {
    uint32_t index = 0;  // position in the entry array (handle - 1)
    uint32_t hash = 0;   // STR_Hashi of the text, compared before the texts
    CDatString text;     // as first added; empty while free
    int32_t count = 0;   // references
    static void* operator new(size_t size);
    static void operator delete(void* block);
  };
  typedef TDatListItem<CStringEntry> CListHead;

  CStringEntry* FindEntry(const char* text, uint32_t hash);
  CStringEntry* AddEntry(const char* text);
  void RemoveEntry(CStringEntry* entry);
  // Doubles the buckets and files every live entry anew.
  void GrowBuckets();
  CStringEntry* EntryOf(CListHead* link) { return static_cast<CStringEntry*>(link); }

  static constexpr uint32_t kFirstBucketCount = 1024;

  TDatArray<CStringEntry*> mEntries;  // position i: the entry of handle i + 1
  CListHead* mBuckets;                // live entries by hash & mBucketMask, most recently found first
  uint32_t mBucketMask = kFirstBucketCount - 1;
  uint32_t mLiveCount = 0;            // entries with a text
  CListHead mFree;                    // freed entries, most recently freed first
};

}  // namespace TRV
