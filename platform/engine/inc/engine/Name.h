// FName: an index into the one process-wide table of names. Texts that differ
// only in ASCII case are one name; the first spelling entered is kept. Names are
// compared by index. Index 0 is "None"; the log categories have fixed indices.
#pragma once

#include <string_view>

#include "engine/Types.h"

// Names with a fixed index.
enum EName : int32_t {
  NAME_None = 0,
  NAME_Config = 760,   // configuration defaults
  NAME_Dialog = 767,   // conversation look-up, import and condition problems
  NAME_Warning = 796,  // missing sections, missing console
};

enum EFindName {
  FNAME_Find,       // look the text up; an unknown text gives None
  FNAME_Add,        // add the text when it is new
  FNAME_Intrinsic,  // add, marked as a name the engine itself holds
};

// One table entry. Owned by the table; never removed.
struct FNameEntry {
  int32_t Index;
  uint32_t Flags;  // 1: intrinsic
  const TCHAR* Text() const { return Name; }
  TCHAR* Name;     // zero-terminated, first spelling
};

class FName {
 public:
  FName() : Index(NAME_None) {}
  FName(EName N) : Index(N) {}
  // A name for the text: found, or added with FNAME_Add/FNAME_Intrinsic. A null or
  // empty text is None.
  FName(const TCHAR* Text, EFindName Find = FNAME_Add);

  int32_t GetIndex() const { return Index; }
  // The name's text; "None" for None.
  const TCHAR* operator*() const;
  bool operator==(const FName& O) const { return Index == O.Index; }
  bool operator!=(const FName& O) const { return Index != O.Index; }
  bool operator==(EName N) const { return Index == N; }
  bool operator!=(EName N) const { return Index != N; }

  // The entry of an index; null when the index has none.
  static FNameEntry* GetEntry(int32_t Index);
  // A name made from an index known to have an entry (None otherwise).
  static FName FromIndex(int32_t Index);
  // One past the highest index in use.
  static int32_t GetMaxNames();
  // Starts bringing the table's place for Text into the cache for a look-up of
  // it soon after (in a large table that place is seldom cached); changes nothing.
  static void Prefetch(std::string_view Text);

 private:
  int32_t Index;
};
