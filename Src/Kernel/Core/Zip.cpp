/*
 * Lists the stored entries of a zip archive by walking it from the first byte, one four-byte
 * signature at a time. Each local header that passes the checks becomes an entry through AddEntry,
 * which pushes its index onto the front of one of the hash chains in mBuckets. ZipFind turns '/'
 * into '\' as ZipLoad does, hashes the key the same way and walks that chain. ZipFree empties both
 * the entries and the chain heads, so the directory can be loaded again. DISK_ZipTest runs load,
 * log and free on a directory of its own.
 */
#include "Core/Zip.h"

#include <strings.h>

#include <cstring>

#include "Core/Disk.h"
#include "Core/Log.h"
#include "Core/Str.h"

namespace TRV {

namespace {

constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndOfCentral = 0x06054B50;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Moves `length` bytes on; false when that would pass the end.
bool Skip(IFileRead* file, uint32_t size, uint64_t length) {
  // The sum is taken in 64 bits, so a large `length` cannot wrap past `size`. A target equal to
  // `size` is allowed and lands at the end of the file.
  uint64_t target = uint64_t(file->FileTell()) + length;
  return target <= size && file->FileSeek(uint32_t(target));
}

// The mask is a modulo only because BucketCount is a power of two: 1024 keeps the low 10 bits of
// the hash.
uint32_t Bucket(const char* name) { return STR_Hashi(name) & (CDiskZipDirectory::BucketCount - 1); }

}  // namespace

CDiskZipDirectory::CDiskZipDirectory() {
  for (uint32_t& head : mBuckets) head = None;
}

void CDiskZipDirectory::ZipFree() {
  mEntries.Clear();
  for (uint32_t& head : mBuckets) head = None;
}

void CDiskZipDirectory::AddEntry(const char* name, bool folder, uint32_t size, uint32_t offset) {
  // The new entry becomes the head of its chain. ZipFind stops at the first match, so with
  // duplicate names the entry added last is the one found.
  uint32_t index = mEntries.AddDefault(1);
  SDiskZipEntry& e = mEntries[index];
  e.name = name;
  e.size = folder ? -1 : int32_t(size);
  e.offset = offset;
  uint32_t bucket = Bucket(name);
  e.next = mBuckets[bucket];
  mBuckets[bucket] = index;
}

void CDiskZipDirectory::ZipLoad(IFileRead* file) {
  if (!file) return;
  uint32_t size = file->FileSize();
  if (!file->FileSeek(0)) return;
  TDatArray<char> name;
  // Sized for the longest fixed part read below, the 42 bytes of a central header after its
  // signature.
  uint8_t header[42];
  // Any read or skip that fails returns at once and keeps the entries already added.
  while (file->FileTell() < size) {
    uint8_t signatureBytes[4];
    if (!file->FileRead(signatureBytes, 4)) return;
    uint32_t signature = Get32(signatureBytes);
    if (signature == kLocalHeader) {
      if (!file->FileRead(header, 26)) return;
      uint16_t flags = Get16(header + 2);
      uint16_t method = Get16(header + 4);
      uint32_t storedSize = Get32(header + 14);
      uint32_t fullSize = Get32(header + 18);
      uint16_t nameLength = Get16(header + 22);
      uint16_t extraLength = Get16(header + 24);
      // One byte more for the terminator written after the name.
      name.SetCount(uint32_t(nameLength) + 1);
      if (!file->FileRead(name.GetData(), nameLength)) return;
      name[nameLength] = '\0';
      if (!Skip(file, size, extraLength)) return;
      bool folder = false;
      for (uint32_t i = 0; i < nameLength; ++i)
        if (name[i] == '/') name[i] = '\\';
      uint32_t length = uint32_t(std::strlen(name.GetData()));  // a NUL inside ends the name
      // A trailing separator marks a folder and is dropped, so "data/" is stored as the folder
      // "data".
      if (length && name[length - 1] == '\\') {
        name[length - 1] = '\0';
        folder = true;
      }
      // With this flag set the header's sizes cannot be used to reach the next signature, so the
      // walk stops here.
      if (flags & kFlagDescriptor) {
        LOG_Logf("DISK_ZipLoad: Entry \"%s\" has an undesired data descriptor; unable to process archive",
                 name.GetData());
        return;
      }
      // A logged entry is still passed over at the skip below, so the walk goes on. An added
      // entry's offset is the position just past the name and extra field, which is where its
      // bytes begin.
      if (method != 0)
        LOG_Logf("DISK_ZipLoad: Entry \"%s\" is compressed and will be skipped", name.GetData());
      else if (flags & kFlagEncrypted)
        LOG_Logf("DISK_ZipLoad: Entry \"%s\" is encrypted and will be skipped", name.GetData());
      else
        AddEntry(name.GetData(), folder, fullSize, file->FileTell());
      // The skip uses the stored size from the header, not the full size.
      if (!Skip(file, size, storedSize)) return;
    } else if (signature == kCentralHeader) {
      if (!file->FileRead(header, 42)) return;
      // The lengths of the name, the extra field and the comment, each up to 65535, are added in
      // 64 bits before the skip.
      uint64_t rest = uint64_t(Get16(header + 24)) + Get16(header + 26) + Get16(header + 28);
      if (!Skip(file, size, rest)) return;
    } else if (signature == kEndOfCentral) {
      if (!file->FileRead(header, 18)) return;
      // The end record's comment length sits at offset 16 of its 18 fixed bytes.
      if (!Skip(file, size, Get16(header + 16))) return;
    }
    // Anything else: the next four bytes are read as a signature.
  }
}

void CDiskZipDirectory::ZipLog() const {
  if (mEntries.IsEmpty()) {
    LOG_Logf("No files found.");
    return;
  }
  LOG_Logf("%d files found.", int(mEntries.GetCount()));
  for (uint32_t i = 0; i < mEntries.GetCount(); ++i) {
    const SDiskZipEntry& e = mEntries[i];
    if (e.size < 0)
      LOG_Logf("%d: DIR  Name %s", int(i), *e.name);
    else
      LOG_Logf("%d: FILE Size %d, Offset 0x%08x, Name %s", int(i), int(e.size), unsigned(e.offset), *e.name);
  }
}

const SDiskZipEntry* CDiskZipDirectory::ZipFind(const char* name) const {
  if (!name) return nullptr;
  // The key is copied so that its separators can be turned into '\', the form ZipLoad stores.
  CDatString key(name);
  for (uint32_t i = 0; i < key.GetLength(); ++i)
    if (key[i] == '/') key[i] = '\\';
  for (uint32_t i = mBuckets[Bucket(*key)]; i != None; i = mEntries[i].next)
    if (strcasecmp(*mEntries[i].name, *key) == 0) return &mEntries[i];
  return nullptr;
}

bool DISK_ZipTest(const char* path) {
  if (!path) return false;
  CDiskZipDirectory directory;
  directory.path = path;
  // An archive that fails to open leaves the directory empty, so ZipLog reports "No files found."
  if (IFileRead* file = DISK_OpenFileRead(path)) {
    directory.ZipLoad(file);
    file->FileClose();
  }
  directory.ZipLog();
  directory.ZipFree();
  return true;
}

}  // namespace TRV
