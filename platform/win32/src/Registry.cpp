// The registry store: a tree of keys and values under seven roots, kept in memory
// and, in file mode, written through to a per-user file after every change.
//
// File layout (little-endian):
//   header  "TRVREG" u16 version (2; 1 is still read)
//   records u8 kind, then
//     kind 1 (key):   u8 root (0-6), u16 path length, path ("A\B\C"; empty for the root)
//     kind 2 (value): u16 name length, name, u32 type, u32 data length, data
//                     (belongs to the key of the last key record)
//     kind 3 (end):   u32 number of key and value records before it; last in a
//                     version-2 file, so that a file cut anywhere reads as damaged
// Readers stop at the first record that is not sound and keep what came before;
// where a record cannot begin, the record before it (whose lengths may be what was
// damaged) is not kept either.
// A key record brings every key on its path into being, so the writer gives a
// record only to the keys that hold values or have no subkeys: a key between them
// is named once, inside its descendants' paths. (A record per key would write a
// chain of n keys in n records of up to n names each.) Readers of every version
// read both forms alike.
#include "win32/Registry.h"

#include "win32/FileLock.h"
#include "win32/FileSave.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

constexpr uint32_t kRootCount = 7;
constexpr uintptr_t kRootBase = 0x80000000u;
constexpr char kMagic[6] = {'T', 'R', 'V', 'R', 'E', 'G'};
constexpr uint16_t kVersion = 2;
constexpr uint16_t kVersionWithoutEnd = 1;
constexpr uint8_t kRecordKey = 1;
constexpr uint8_t kRecordValue = 2;
constexpr uint8_t kRecordEnd = 3;
// The writer refuses to pass this size; a larger file is read only up to here
// (and its end record is then missing). Tests lower it (RegStoreSetMaxSize).
size_t gMaxFileSize = REG_MAX_STORE_SIZE;
// Why the last write of the store file failed, as a clause; "" after one that
// went through.
std::string gLastWriteFailure;

std::string Fold(const std::string& s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

struct RegValue {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

struct RegKey {
  std::string name;                                          // spelling at creation
  std::map<std::string, std::unique_ptr<RegKey>> children;  // by folded name
  std::vector<RegValue> values;                              // in first-set order

  RegValue* FindValue(const std::string& valueName) {
    std::string folded = Fold(valueName);
    for (RegValue& v : values)
      if (Fold(v.name) == folded) return &v;
    return nullptr;
  }
};

// An open handle: the key's place, not the key itself, since the tree is rebuilt
// whenever another process replaces the file.
struct OpenKey {
  uint32_t root;
  std::vector<std::string> path;  // folded components
  REGSAM access;
};

// What identifies one version of the store file.
struct FileSignature {
  bool valid = false;   // a signature was taken
  bool exists = false;  // the file was there
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileSignature& o) const {
    return valid == o.valid && exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtimeNs == o.mtimeNs;
  }
};

// Splits "A\B\C" into components. Null or "" gives none; one trailing backslash is
// allowed; an empty or over-long component is an error.
bool SplitKeyPath(const char* text, std::vector<std::string>& parts) {
  parts.clear();
  if (!text || !*text) return true;
  std::string s(text);
  if (s.size() > 1 && s.back() == '\\') s.pop_back();
  size_t start = 0;
  for (;;) {
    size_t end = s.find('\\', start);
    std::string part = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part.size() > REG_MAX_KEY_NAME) return false;
    parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// ---- Image reading and writing --------------------------------------------------

class ImageReader {
 public:
  ImageReader(const uint8_t* p, size_t n) : mP(p), mN(n) {}
  bool Bytes(size_t n, const uint8_t*& out) {
    if (n > mN - mPos) return false;
    out = mP + mPos;
    mPos += n;
    return true;
  }
  bool U8(uint8_t& v) {
    const uint8_t* b;
    if (!Bytes(1, b)) return false;
    v = b[0];
    return true;
  }
  bool U16(uint16_t& v) {
    const uint8_t* b;
    if (!Bytes(2, b)) return false;
    v = uint16_t(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint32_t& v) {
    const uint8_t* b;
    if (!Bytes(4, b)) return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
  }
  bool Text(size_t n, std::string& out) {
    const uint8_t* b;
    if (!Bytes(n, b)) return false;
    out.assign(reinterpret_cast<const char*>(b), n);
    return out.find('\0') == std::string::npos;
  }
  bool AtEnd() const { return mPos == mN; }

 private:
  const uint8_t* mP;
  size_t mN;
  size_t mPos = 0;
};

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutText(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

class RegStore {
 public:
  std::mutex mutex;

  RegStore() { UseFile(nullptr); }

  // ---- Mode --------------------------------------------------------------------

  void UseMemory() {
    ClearTree();
    mMemory = true;
    mPath.clear();
    mLoaded = FileSignature();
  }

  bool UseFile(const char* path) {
    std::string chosen = path ? std::string(path) : DefaultPath();
    ClearTree();
    mLoaded = FileSignature();
    if (chosen.empty()) {
      // No place for a file: keep working in memory so that callers still run.
      mMemory = true;
      mPath.clear();
      return false;
    }
    mMemory = false;
    // A name the folder holds in other letters is that file, its lock beside it.
    mPath = win32::DiskSpelling(chosen);
    return true;
  }

  bool IsMemory() const { return mMemory; }
  const std::string& Path() const { return mPath; }
  bool Damaged() const { return mDamaged; }

  // ---- Handles -----------------------------------------------------------------

  // Resolves a handle to its place; false for an unknown handle.
  bool Resolve(HKEY h, uint32_t& root, std::vector<std::string>& path, REGSAM& access) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if (v >= kRootBase && v < kRootBase + kRootCount) {
      root = uint32_t(v - kRootBase);
      path.clear();
      access = KEY_ALL_ACCESS;
      return true;
    }
    auto* k = reinterpret_cast<OpenKey*>(h);
    if (!mHandles.count(k)) return false;
    root = k->root;
    path = k->path;
    access = k->access;
    return true;
  }

  HKEY NewHandle(uint32_t root, const std::vector<std::string>& path, REGSAM access) {
    auto* k = new OpenKey{root, {}, access};
    for (const std::string& p : path) k->path.push_back(Fold(p));
    mHandles.insert(k);
    return reinterpret_cast<HKEY>(k);
  }

  bool CloseHandle(HKEY h) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if (v >= kRootBase && v < kRootBase + kRootCount) return true;
    auto* k = reinterpret_cast<OpenKey*>(h);
    if (!mHandles.erase(k)) return false;
    delete k;
    return true;
  }

  // ---- Tree --------------------------------------------------------------------

  RegKey* Find(uint32_t root, const std::vector<std::string>& path) {
    RegKey* key = &mRoots[root];
    for (const std::string& part : path) {
      auto it = key->children.find(Fold(part));
      if (it == key->children.end()) return nullptr;
      key = it->second.get();
    }
    return key;
  }

  // Finds or creates the key; `created` tells whether any key was made.
  RegKey* Create(uint32_t root, const std::vector<std::string>& path, bool& created) {
    RegKey* key = &mRoots[root];
    created = false;
    for (const std::string& part : path) {
      std::unique_ptr<RegKey>& slot = key->children[Fold(part)];
      if (!slot) {
        slot = std::make_unique<RegKey>();
        slot->name = part;
        created = true;
      }
      key = slot.get();
    }
    return key;
  }

  void ClearTree() {
    for (RegKey& r : mRoots) {
      DropChildren(r);
      r.values.clear();
    }
  }

  // Frees the keys under `key` without a call per level: a key path read from a
  // file may be tens of thousands of keys deep.
  static void DropChildren(RegKey& key) {
    std::vector<std::unique_ptr<RegKey>> doomed;
    for (auto& [folded, child] : key.children) doomed.push_back(std::move(child));
    key.children.clear();
    while (!doomed.empty()) {
      std::unique_ptr<RegKey> next = std::move(doomed.back());
      doomed.pop_back();
      for (auto& [folded, child] : next->children) doomed.push_back(std::move(child));
      // `next` goes here, its children already taken out.
    }
  }

  // ---- Image -------------------------------------------------------------------

  // Reads an image into the (cleared) tree; false when it was not wholly sound.
  //
  // A record whose length fields were damaged still reads, but ends in the wrong
  // place: the damage shows only at the next record, whose kind (or the end
  // record's count) is then wrong. So where a record cannot begin, the record
  // before it is not taken either: what the tree keeps of a damaged file came
  // before the damage, never a value the file did not hold.
  bool LoadImage(const uint8_t* bytes, size_t size) {
    ClearTree();
    ImageReader in(bytes, size);
    const uint8_t* magic;
    uint16_t version;
    if (!in.Bytes(sizeof(kMagic), magic) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) return false;
    if (!in.U16(version) || (version != kVersion && version != kVersionWithoutEnd)) return false;
    RegKey* current = nullptr;
    uint32_t records = 0;
    // What the last record added: the keys it made (parent and folded name, in the
    // order made) or the key it gave a value.
    std::vector<std::pair<RegKey*, std::string>> keysMade;
    RegKey* valueOf = nullptr;
    auto takeBackLast = [&] {
      if (valueOf) valueOf->values.pop_back();
      for (auto it = keysMade.rbegin(); it != keysMade.rend(); ++it) it->first->children.erase(it->second);
      return false;
    };
    while (!in.AtEnd()) {
      uint8_t kind;
      if (!in.U8(kind)) return false;
      if (kind == kRecordEnd && version == kVersion) {
        uint32_t written;
        if (!in.U32(written)) return false;
        return written == records && in.AtEnd() ? true : takeBackLast();
      }
      if (kind != kRecordKey && kind != kRecordValue) return takeBackLast();
      ++records;
      keysMade.clear();
      valueOf = nullptr;
      if (kind == kRecordKey) {
        uint8_t root;
        uint16_t len;
        std::string text;
        std::vector<std::string> parts;
        if (!in.U8(root) || root >= kRootCount || !in.U16(len) || !in.Text(len, text)) return false;
        if (!text.empty() && (!SplitKeyPath(text.c_str(), parts) || text.back() == '\\')) return false;
        current = &mRoots[root];
        for (const std::string& part : parts) {
          std::unique_ptr<RegKey>& slot = current->children[Fold(part)];
          if (!slot) {
            slot = std::make_unique<RegKey>();
            slot->name = part;
            keysMade.emplace_back(current, Fold(part));
          }
          current = slot.get();
        }
      } else {
        uint16_t nameLen;
        uint32_t type, dataLen;
        std::string name;
        const uint8_t* data;
        if (!current || !in.U16(nameLen) || nameLen > REG_MAX_VALUE_NAME || !in.Text(nameLen, name)) return false;
        if (!in.U32(type) || !in.U32(dataLen) || dataLen > REG_MAX_VALUE_DATA || !in.Bytes(dataLen, data))
          return false;
        // The writer gives each value one record: a second one of a name is damage,
        // and taking either would drop the other at the next write without a word.
        // The name of either may be the damaged one (a value of another name read
        // under this one), so neither is kept.
        if (RegValue* earlier = current->FindValue(name)) {
          current->values.erase(current->values.begin() + (earlier - current->values.data()));
          return false;
        }
        current->values.emplace_back();
        RegValue* v = &current->values.back();
        v->name = name;
        v->type = type;
        v->data.assign(data, data + dataLen);
        valueOf = current;
      }
    }
    // A version-2 file without its end record was cut.
    return version == kVersionWithoutEnd;
  }

  // Writes the tree as an image into `out`. False, with `out` cut short, as soon as
  // the image passes `limit` bytes: the image is not built whole to be refused.
  bool SaveImage(std::vector<uint8_t>& out, size_t limit) {
    out.assign(kMagic, kMagic + sizeof(kMagic));
    PutU16(out, kVersion);
    uint32_t records = 0;
    for (uint32_t r = 0; r < kRootCount; ++r)
      if (!SaveRoot(out, r, limit, records)) return false;
    out.push_back(kRecordEnd);
    PutU32(out, records);
    return out.size() <= limit;
  }

  // ---- File --------------------------------------------------------------------

  // Reads the file again when it is not the version last read. Memory mode: nothing.
  void Refresh() {
    if (mMemory) return;
    FileSignature now = Stat();
    if (!now.exists) {
      // Made since in other letters: that is the store's file.
      const std::string disk = win32::DiskSpelling(mPath);
      if (disk != mPath) {
        mPath = disk;
        now = Stat();
      }
    }
    if (mLoaded.valid && now == mLoaded) return;
    ClearTree();
    mDamaged = false;
    mKnown = win32::FileStamp();
    if (now.exists) {
      std::vector<uint8_t> bytes;
      if (ReadFile(bytes)) {
        mDamaged = !LoadImage(bytes.data(), bytes.size());
      } else {
        mDamaged = true;
      }
    }
    // Each damaged version of the file is said once, by whoever asks first.
    mDamageUnsaid = mDamaged;
    mLoaded = now;
  }

  // Keeps the damaged file beside it as "<file>.damaged", or, when that name
  // holds the copy of an earlier damage, "<file>.damaged.2", ".3" ...: never over
  // another copy, which may be the only one of values a write since dropped. A
  // copy already kept of this very file is named again rather than made twice.
  // "" when none could be kept. A link, not a copy of the bytes: the file is
  // replaced by rename, never written in place, so the link keeps it as it was.
  std::string KeepDamagedCopy() {
    struct stat file;
    if (lstat(mPath.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return std::string();
    for (unsigned n = 1; n <= kMaxDamagedCopies; ++n) {
      const std::string keep = mPath + ".damaged" + (n == 1 ? std::string() : "." + std::to_string(n));
      struct stat st;
      if (lstat(keep.c_str(), &st) == 0) {
        if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) return keep;
        continue;
      }
      if (errno != ENOENT) return std::string();
      // link() never replaces a name: a copy made meanwhile by another program
      // is passed over like the others.
      if (link(mPath.c_str(), keep.c_str()) == 0) return keep;
      if (errno != EEXIST) return std::string();
    }
    return std::string();
  }
  // How many copies of damaged files are kept beside the file at most.
  static constexpr unsigned kMaxDamagedCopies = 1000;

  // For a damaged file not yet said: keeps its copy (when the next write has not
  // already) and gives its name, "" when none could be kept; false otherwise.
  bool TakeDamage(std::string& copy) {
    if (mMemory || !mDamageUnsaid) return false;
    mDamageUnsaid = false;
    copy = mDamaged ? KeepDamagedCopy() : mKeptCopy;
    return true;
  }

  // Writes the tree to the file atomically. On failure the tree is read again from
  // the file, so memory never holds what the file lacks. Returns ERROR_SUCCESS,
  // ERROR_NOT_ENOUGH_QUOTA when the file would pass REG_MAX_STORE_SIZE, or
  // ERROR_WRITE_FAULT.
  LSTATUS Save() {
    gLastWriteFailure.clear();
    if (mMemory) return ERROR_SUCCESS;
    if (!MakeParentFolders()) {
      const size_t slash = mPath.find_last_of('/');
      gLastWriteFailure = win32::WhyNotWritableFolder(mPath.substr(0, slash), true);
      if (gLastWriteFailure.empty()) gLastWriteFailure = win32::WhyNotWritten(mPath, errno);
      Reread();
      return ERROR_WRITE_FAULT;
    }
    std::vector<uint8_t> image;
    if (!SaveImage(image, gMaxFileSize)) {
      gLastWriteFailure = "it would grow past " + std::to_string(gMaxFileSize) + " bytes";
      Reread();
      return ERROR_NOT_ENOUGH_QUOTA;
    }
    // Written over only while the file is what was read under the lock: a writer
    // that does not take the lock is not written over unseen.
    // Keep what could not be read, for whoever wants to look at it; the damage
    // stays to be said (TakeDamage) with the name of this copy. Made before the
    // save looks at the file: the copy is a second name of it, which the save
    // would take for another program's change were it made while it writes.
    const std::string keptCopy = mDamaged ? KeepDamagedCopy() : std::string();
    win32::FileSave save;
    bool ok = save.Begin(mPath, 0600, mKnown, win32::FileSave::Asking::kRefuse) && save.Write(image.data(), image.size());
    if (ok && mDamaged) {
      mKeptCopy = keptCopy;
      mDamaged = false;
    }
    if (ok) ok = save.Commit();
    if (!ok) {
      gLastWriteFailure = save.Reason();
      Reread();
      return ERROR_WRITE_FAULT;
    }
    mKnown = save.Written();
    mLoaded = Stat();
    return ERROR_SUCCESS;
  }

  // Drops the tree in memory for what the file holds.
  void Reread() {
    mLoaded = FileSignature();
    Refresh();
  }

  // The lock file beside the store file.
  std::string LockPath() const { return mPath + ".lock"; }

  // Takes the advisory lock that serialises writers of the file; -1 when there is
  // no file store or no lock could be had (the write then goes ahead unlocked),
  // kLockRefused when the lock's name holds a link or anything but a file: opening
  // it would create or lock whatever the link names, so the write is refused;
  // kLockBusy when another program kept it past the bounded wait (the write is
  // given up, win32::LastFileLockBusy() saying who holds it).
  int Lock() {
    if (mMemory || !MakeParentFolders()) return -1;
    std::string lockPath = LockPath();
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ELOOP ? kLockRefused : -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return kLockRefused;
    }
    const int error = win32::LockFileBounded(fd, lockPath);
    if (error != 0) {
      close(fd);
      return error == EWOULDBLOCK ? kLockBusy : -1;
    }
    return fd;
  }
  static void Unlock(int fd) {
    if (fd >= 0) close(fd);  // closing releases the lock
  }
  static constexpr int kLockRefused = -2;
  static constexpr int kLockBusy = -3;

  // Whether the lock's name holds something the store may not open as its lock: a
  // link (to anything, or to nothing) or anything but a file.
  bool LockIsForeign() const {
    struct stat st;
    return !mMemory && lstat(LockPath().c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  }

 private:
  // Writes the records of one root's keys, parents before children, with one path
  // text that grows and shrinks as the walk goes down and up (a stack of places
  // stands in for a call per level). False once the image passes `limit`.
  bool SaveRoot(std::vector<uint8_t>& out, uint32_t root, size_t limit, uint32_t& records) {
    const RegKey& top = mRoots[root];
    // A root needs a record only for its own values.
    if (!top.values.empty() && !SaveRecord(out, root, std::string(), top, limit, records)) return false;
    struct Place {
      const RegKey* key;
      std::map<std::string, std::unique_ptr<RegKey>>::const_iterator next;  // the child to write next
      size_t pathLength;  // of the path before this key's name joined it
    };
    std::string path;
    std::vector<Place> walk{{&top, top.children.begin(), 0}};
    while (!walk.empty()) {
      Place& place = walk.back();
      if (place.next == place.key->children.end()) {
        path.resize(place.pathLength);
        walk.pop_back();
        continue;
      }
      const RegKey& child = *(place.next++)->second;
      const size_t before = path.size();
      if (!path.empty()) path += '\\';
      path += child.name;
      // An empty key has no descendant to bring it into being: it gets its own record.
      if ((!child.values.empty() || child.children.empty()) && !SaveRecord(out, root, path, child, limit, records))
        return false;
      walk.push_back({&child, child.children.begin(), before});
    }
    return true;
  }

  // One key record and the records of the key's values; false once the image
  // passes `limit`.
  static bool SaveRecord(std::vector<uint8_t>& out, uint32_t root, const std::string& path, const RegKey& key,
                         size_t limit, uint32_t& records) {
    // Paths come from records (16-bit lengths) and from calls (REG_MAX_KEY_PATH),
    // so none is longer; should one be, it is not written cut.
    if (path.size() > 0xFFFF) return true;
    out.push_back(kRecordKey);
    ++records;
    out.push_back(uint8_t(root));
    PutU16(out, uint32_t(path.size()));
    PutText(out, path);
    for (const RegValue& v : key.values) {
      out.push_back(kRecordValue);
      ++records;
      PutU16(out, uint32_t(v.name.size()));
      PutText(out, v.name);
      PutU32(out, v.type);
      PutU32(out, uint32_t(v.data.size()));
      out.insert(out.end(), v.data.begin(), v.data.end());
      if (out.size() > limit) return false;
    }
    return out.size() <= limit;
  }

  FileSignature Stat() const {
    FileSignature s;
    s.valid = true;
    struct stat st;
    if (stat(mPath.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
  }

  // Reads the file, keeping what it held as the bytes the next write replaces.
  bool ReadFile(std::vector<uint8_t>& bytes) {
    // A FIFO or device planted at the store's name is refused, not waited on.
    int fd = win32::OpenRegularFileRead(mPath.c_str());
    if (fd < 0) return false;
    // Memory follows what is read, not what the file claims (a sparse file may
    // claim anything).
    bytes.clear();
    uint8_t chunk[65536];
    const size_t limit = gMaxFileSize;
    while (bytes.size() < limit) {
      size_t want = std::min(sizeof chunk, limit - bytes.size());
      ssize_t n = read(fd, chunk, want);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // A file read only up to the store's limit is known by what identifies it.
    struct stat st;
    const bool whole = fstat(fd, &st) == 0 && uint64_t(st.st_size) == bytes.size();
    mKnown = whole ? win32::FileStamp::OfRead(
                         mPath, fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                   : win32::FileStamp::OfOpen(mPath, fd);
    close(fd);
    return true;
  }

  bool MakeParentFolders() const {
    size_t slash = mPath.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    std::string folder = mPath.substr(0, slash);
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
      if (pos != folder.size() && folder[pos] != '/') continue;
      std::string part = folder.substr(0, pos);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  static std::string DefaultPath() {
    const char* env = getenv("TORVA_REGISTRY_FILE");
    if (env && *env) return env;
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/torva/registry";
    const char* home = getenv("HOME");
    if (!home || !*home) {
      struct passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !*home) return "";
    return std::string(home) + "/.config/torva/registry";
  }

  RegKey mRoots[kRootCount];
  std::unordered_set<OpenKey*> mHandles;
  bool mMemory = false;
  std::string mPath;
  FileSignature mLoaded;
  win32::FileStamp mKnown;  // the file as last read or written here; none when there was none
  bool mDamaged = false;  // the last read found damage; keep a copy at the next write
  bool mDamageUnsaid = false;  // that damage was not yet taken by RegStoreTakeDamage
  std::string mKeptCopy;       // the copy a write kept of it ("" when none could be)
};

RegStore& Store() {
  // Never destroyed: other static objects may still use the registry at exit.
  static RegStore* store = new RegStore();
  return *store;
}

// Runs `change` under the writers' lock on a fresh view of the file and writes the
// result. `change` returns an error code; the file is written only on success and
// when `change` reported that something changed.
template <typename F>
LSTATUS Modify(RegStore& s, F change) {
  int lock = s.Lock();
  if (lock == RegStore::kLockRefused) return ERROR_ACCESS_DENIED;
  if (lock == RegStore::kLockBusy) return ERROR_SHARING_VIOLATION;
  s.Refresh();
  bool changed = false;
  LSTATUS rc = change(changed);
  if (rc == ERROR_SUCCESS && changed) rc = s.Save();
  RegStore::Unlock(lock);
  return rc;
}

// Resolves hKey and checks that it was opened with `right`.
LSTATUS ResolveFor(RegStore& s, HKEY hKey, REGSAM right, uint32_t& root, std::vector<std::string>& path) {
  REGSAM access;
  if (!s.Resolve(hKey, root, path, access)) return ERROR_INVALID_HANDLE;
  return (access & right) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Finds the key behind hKey for reading, on a fresh view of the file.
LSTATUS FindForRead(RegStore& s, HKEY hKey, REGSAM right, RegKey*& key) {
  uint32_t root;
  std::vector<std::string> path;
  LSTATUS rc = ResolveFor(s, hKey, right, root, path);
  if (rc != ERROR_SUCCESS) return rc;
  s.Refresh();
  key = s.Find(root, path);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Runs `change` on the key behind hKey, which must allow setting values, under Modify.
template <typename F>
LSTATUS ModifyValues(RegStore& s, HKEY hKey, F change) {
  uint32_t root;
  std::vector<std::string> path;
  LSTATUS rc = ResolveFor(s, hKey, KEY_SET_VALUE, root, path);
  if (rc != ERROR_SUCCESS) return rc;
  return Modify(s, [&](bool& changed) -> LSTATUS {
    RegKey* key = s.Find(root, path);
    if (!key) return ERROR_KEY_DELETED;
    return change(*key, changed);
  });
}

LSTATUS CopyName(const std::string& name, LPSTR out, LPDWORD cch) {
  if (!out || !cch) return ERROR_INVALID_PARAMETER;
  if (*cch < name.size() + 1) {
    *cch = DWORD(name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  *cch = DWORD(name.size());
  return ERROR_SUCCESS;
}

LSTATUS CopyData(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD cb) {
  if (data && !cb) return ERROR_INVALID_PARAMETER;
  if (type) *type = v.type;
  if (!cb) return ERROR_SUCCESS;
  DWORD size = DWORD(v.data.size());
  if (data) {
    if (*cb < size) {
      *cb = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, v.data.data(), size);
  }
  *cb = size;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  uint32_t root;
  std::vector<std::string> path, sub;
  REGSAM access;
  if (!s.Resolve(hKey, root, path, access)) return ERROR_INVALID_HANDLE;
  if (!SplitKeyPath(lpSubKey, sub) || (lpSubKey && lpSubKey[0] == '\\')) return ERROR_BAD_PATHNAME;
  s.Refresh();
  if (!s.Find(root, path)) return path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  path.insert(path.end(), sub.begin(), sub.end());
  if (!s.Find(root, path)) return ERROR_FILE_NOT_FOUND;
  *phkResult = s.NewHandle(root, path, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (dwOptions & ~REG_OPTION_VOLATILE) return ERROR_INVALID_PARAMETER;
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  uint32_t root;
  std::vector<std::string> path, sub;
  REGSAM access;
  if (!s.Resolve(hKey, root, path, access)) return ERROR_INVALID_HANDLE;
  if (!SplitKeyPath(lpSubKey, sub) || lpSubKey[0] == '\\') return ERROR_BAD_PATHNAME;
  std::vector<std::string> full = path;
  full.insert(full.end(), sub.begin(), sub.end());
  size_t length = 0;
  for (const std::string& part : full) length += part.size() + 1;
  if (length > REG_MAX_KEY_PATH) return ERROR_BAD_PATHNAME;
  bool created = false;
  LSTATUS rc = Modify(s, [&](bool& changed) -> LSTATUS {
    if (!s.Find(root, path)) return ERROR_KEY_DELETED;
    if (!sub.empty() && !s.Find(root, full) && !(access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    s.Create(root, full, created);
    changed = created;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *phkResult = s.NewHandle(root, full, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  RegKey* key = nullptr;
  LSTATUS rc = FindForRead(s, hKey, KEY_QUERY_VALUE, key);
  if (rc != ERROR_SUCCESS) return rc;
  RegValue* v = key->FindValue(lpValueName ? lpValueName : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  return CopyData(*v, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  if (cbData > REG_MAX_VALUE_DATA) return ERROR_INVALID_PARAMETER;
  std::string name = lpValueName ? lpValueName : "";
  if (name.size() > REG_MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  return ModifyValues(s, hKey, [&](RegKey& key, bool& changed) -> LSTATUS {
    RegValue* v = key.FindValue(name);
    if (!v) {
      key.values.emplace_back();
      v = &key.values.back();
      v->name = name;
    }
    v->type = dwType;
    v->data.assign(lpData, lpData + cbData);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  std::string name = lpValueName ? lpValueName : "";
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  return ModifyValues(s, hKey, [&](RegKey& key, bool& changed) -> LSTATUS {
    RegValue* v = key.FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    key.values.erase(key.values.begin() + (v - key.values.data()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey || !*lpSubKey) return ERROR_INVALID_PARAMETER;
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  uint32_t root;
  std::vector<std::string> path, sub;
  REGSAM access;
  if (!s.Resolve(hKey, root, path, access)) return ERROR_INVALID_HANDLE;
  if (!SplitKeyPath(lpSubKey, sub) || lpSubKey[0] == '\\') return ERROR_BAD_PATHNAME;
  return Modify(s, [&](bool& changed) -> LSTATUS {
    std::vector<std::string> parentPath = path;
    parentPath.insert(parentPath.end(), sub.begin(), sub.end() - 1);
    RegKey* parent = s.Find(root, parentPath);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto it = parent->children.find(Fold(sub.back()));
    if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
    if (!it->second->children.empty()) return ERROR_ACCESS_DENIED;
    parent->children.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPSTR lpClass, LPDWORD lpcchClass, void* lpftLastWriteTime) {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  RegKey* key = nullptr;
  LSTATUS rc = FindForRead(s, hKey, KEY_ENUMERATE_SUB_KEYS, key);
  if (rc != ERROR_SUCCESS) return rc;
  if (dwIndex >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  auto it = key->children.begin();
  std::advance(it, dwIndex);
  rc = CopyName(it->second->name, lpName, lpcchName);
  if (rc == ERROR_SUCCESS && lpClass && lpcchClass && *lpcchClass > 0) {
    lpClass[0] = '\0';
    *lpcchClass = 0;
  }
  return rc;
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  RegKey* key = nullptr;
  LSTATUS rc = FindForRead(s, hKey, KEY_QUERY_VALUE, key);
  if (rc != ERROR_SUCCESS) return rc;
  if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& v = key->values[dwIndex];
  rc = CopyName(v.name, lpValueName, lpcchValueName);
  if (rc != ERROR_SUCCESS) return rc;
  return CopyData(v, lpType, lpData, lpcbData);
}

LSTATUS RegFlushKey(HKEY hKey) {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  uint32_t root;
  std::vector<std::string> path;
  REGSAM access;
  return s.Resolve(hKey, root, path, access) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void RegStoreUseMemory() {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.UseMemory();
}

bool RegStoreUseFile(const char* path) {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  if (!s.UseFile(path)) return false;
  if (!s.LockIsForeign()) return true;
  s.UseMemory();  // nothing is written while the lock is not ours
  return false;
}

const char* RegStoreGetFile() {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.Path().c_str();
}

std::string RegStoreLastWriteFailure() {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  return gLastWriteFailure;
}

std::string RegStoreWhyRefused(LSTATUS status) {
  switch (status) {
    case ERROR_WRITE_FAULT: {
      const std::string why = RegStoreLastWriteFailure();
      return why.empty() ? "the file cannot be written" : "the file cannot be written: " + why;
    }
    case ERROR_NOT_ENOUGH_QUOTA:
      return "the file would grow past " + std::to_string(REG_MAX_STORE_SIZE >> 20) + " MiB";
    case ERROR_ACCESS_DENIED:
      return std::string("its lock ") + RegStoreGetFile() + ".lock is not a plain file";
    case ERROR_SHARING_VIOLATION:
      return win32::LastFileLockBusy() + "; nothing was changed";
    default:
      return "error " + std::to_string(status);
  }
}

bool RegStoreIsDamaged() {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.Refresh();
  return s.Damaged();
}

bool RegStoreTakeDamage(std::string& copy) {
  copy.clear();
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.Refresh();
  return s.TakeDamage(copy);
}

void RegStoreSetMaxSize(size_t bytes) {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  gMaxFileSize = bytes ? bytes : REG_MAX_STORE_SIZE;
}

bool RegStoreLoadImage(const void* bytes, size_t size) {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  if (!s.IsMemory()) return false;
  if (!bytes) size = 0;
  return s.LoadImage(static_cast<const uint8_t*>(bytes), size);
}

std::vector<uint8_t> RegStoreSaveImage() {
  RegStore& s = Store();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.Refresh();
  std::vector<uint8_t> image;
  s.SaveImage(image, SIZE_MAX);
  return image;
}
