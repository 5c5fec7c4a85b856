// A listing of the stored (uncompressed, unencrypted) entries of a zip archive,
// read from its local file headers, for checking archives from the log.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/File.h"

namespace TRV {

// One stored entry.
struct SDiskZipEntry {
  CDatString name;  // with '\' between folders, no trailing separator
  int32_t size;     // stored size in bytes; -1 for a folder
  uint32_t offset;  // file position of the stored bytes
  uint32_t next;    // next entry (index) of the same bucket; CDiskZipDirectory::None ends the chain
};

// The entries of one archive with a name index of 1024 buckets (STR_Hashi of the
// name AND 0x3FF).
class CDiskZipDirectory {
 public:
  static constexpr uint32_t BucketCount = 1024;
  static constexpr uint32_t None = 0xFFFFFFFFu;

  CDiskZipDirectory();
  CDiskZipDirectory(const CDiskZipDirectory&) = delete;
  CDiskZipDirectory& operator=(const CDiskZipDirectory&) = delete;

  // Reads `file` from its start to its end, signature by signature, adding every
  // stored entry of its local headers; compressed and encrypted entries are logged
  // and skipped. An entry followed by a data descriptor stops the reading (its size
  // is not known from its header). Damaged or cut archives keep what was read up to
  // the damage. Entry names of any length are read.
  void ZipLoad(IFileRead* file);
  // Forgets every entry.
  void ZipFree();
  // Logs "No files found." or the count and one line per entry.
  void ZipLog() const;

  uint32_t ZipGetCount() const { return mEntries.GetCount(); }
  const SDiskZipEntry& ZipGetEntry(uint32_t index) const { return mEntries[index]; }
  // The entry named `name` (with '\' or '/', without regard to case); null when none.
  const SDiskZipEntry* ZipFind(const char* name) const;

  CDatString path;  // the archive's path, for the caller

 private:
  void AddEntry(const char* name, bool folder, uint32_t size, uint32_t offset);

  TDatArray<SDiskZipEntry> mEntries;
  uint32_t mBuckets[BucketCount];  // first entry of each chain, None when empty
};

// Logs the stored entries of the zip archive at `path`. An archive that cannot be
// opened lists as having no files. False only for a null path.
bool DISK_ZipTest(const char* path);

}  // namespace TRV
