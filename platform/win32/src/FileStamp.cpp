#include "win32/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "win32/FileSave.h"

namespace win32 {

namespace {

// The multipliers of the hash: large odd numbers with their bits well spread.
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// A word of the input, least significant byte first whatever the machine: one
// load where the machine is so itself. (Put together a byte at a time, the
// words of a save's hash took it longer than writing the file.)
uint64_t Word64(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}
uint64_t Word32(const unsigned char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

uint64_t Round(uint64_t lane, uint64_t word) { return Rotl(lane + word * kP2, 31) * kP1; }

uint64_t Merge(uint64_t h, uint64_t lane) { return (h ^ Round(0, lane)) * kP1 + kP4; }

// A file changed within this many nanoseconds of a stamp may be changed again in
// the same tick of the file system's clock, leaving its times as they were:
// such a file is known by its bytes, not by its identity.
std::atomic<int64_t> gRecentNs{int64_t(3) * 1000000000};

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

int64_t SetRecentChangeWindow(int64_t nanoseconds) { return gRecentNs.exchange(nanoseconds); }

bool HashOpenFile(int fd, uint64_t limit, ContentHash& hash) {
  static thread_local unsigned char block[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (uint64_t(got) > limit - hash.Size()) return false;
    hash.Add(block, size_t(got));
    at += got;
  }
}

namespace {

// Opens `path` to look at it: never through a link, never waiting on a FIFO.
// -1 unless it is a regular file.
int OpenRegular(const std::string& path, struct stat& st) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// ---- ContentHash --------------------------------------------------------------------

ContentHash::ContentHash() : lanes_{kP1 + kP2, kP2, 0, 0 - kP1} {}

void ContentHash::Stripe(const unsigned char* p) {
  for (int i = 0; i < 4; ++i) lanes_[i] = Round(lanes_[i], Word64(p + 8 * i));
}

void ContentHash::Add(const void* data, size_t size) {
  if (size == 0) return;  // no bytes (and perhaps no buffer) adds nothing
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_ += size;
  if (tailSize_ > 0) {
    const size_t take = size < 32 - tailSize_ ? size : 32 - tailSize_;
    std::memcpy(tail_ + tailSize_, p, take);
    tailSize_ += take;
    p += take;
    size -= take;
    if (tailSize_ < 32) return;
    Stripe(tail_);
    tailSize_ = 0;
  }
  // The lanes stay in registers across the stripes, four chains side by side.
  uint64_t v0 = lanes_[0], v1 = lanes_[1], v2 = lanes_[2], v3 = lanes_[3];
  for (; size >= 32; p += 32, size -= 32) {
    v0 = Round(v0, Word64(p));
    v1 = Round(v1, Word64(p + 8));
    v2 = Round(v2, Word64(p + 16));
    v3 = Round(v3, Word64(p + 24));
  }
  lanes_[0] = v0;
  lanes_[1] = v1;
  lanes_[2] = v2;
  lanes_[3] = v3;
  std::memcpy(tail_, p, size);
  tailSize_ = size;
}

uint64_t ContentHash::Value() const {
  uint64_t h;
  if (size_ >= 32) {
    h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) + Rotl(lanes_[3], 18);
    for (uint64_t lane : lanes_) h = Merge(h, lane);
  } else {
    h = kP5;
  }
  h += size_;
  const unsigned char* p = tail_;
  size_t left = tailSize_;
  for (; left >= 8; p += 8, left -= 8) h = Rotl(h ^ Round(0, Word64(p)), 27) * kP1 + kP4;
  if (left >= 4) {
    h = Rotl(h ^ (Word32(p) * kP1), 23) * kP2 + kP3;
    p += 4;
    left -= 4;
  }
  for (; left > 0; ++p, --left) h = Rotl(h ^ (*p * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

// ---- FileStamp ----------------------------------------------------------------------

bool FileStamp::TakeIdentity(const std::string& path, int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  exists_ = true;
  // The name as the disk spells it: the file a later save of `path` finds.
  name_ = NameOf(DiskSpelling(path));
  size_ = uint64_t(st.st_size);
  device_ = st.st_dev;
  inode_ = st.st_ino;
  modifiedNs_ = Nanoseconds(st.st_mtim);
  changedNs_ = Nanoseconds(st.st_ctim);
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  recent_ = (modifiedNs_ > changedNs_ ? modifiedNs_ : changedNs_) > Nanoseconds(now) - gRecentNs.load();
  return true;
}

// The change time would tell alone where the file system keeps one (no program
// sets it; a write, a rename, a link made or a time put back each move it), but
// a FAT volume gives its files' creation time in its place: there the bytes'
// time and the size tell a write.
bool FileStamp::SameIdentity(const struct stat& st) const {
  return exists_ && S_ISREG(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_ &&
         uint64_t(st.st_size) == size_ && Nanoseconds(st.st_mtim) == modifiedNs_ &&
         Nanoseconds(st.st_ctim) == changedNs_;
}

FileStamp FileStamp::Of(const std::string& path, uint64_t limit) {
  FileStamp stamp;
  struct stat st;
  const int fd = OpenRegular(DiskSpelling(path), st);
  if (fd < 0) return stamp;
  stamp.TakeIdentity(path, fd);
  ContentHash hash;
  if (HashOpenFile(fd, limit, hash)) {
    stamp.hashed_ = true;
    stamp.hash_ = hash.Value();
    stamp.size_ = hash.Size();
  }
  close(fd);
  return stamp;
}

FileStamp FileStamp::OfRead(const std::string& path, int fd, std::string_view bytes) {
  FileStamp stamp;
  if (!stamp.TakeIdentity(path, fd)) return stamp;
  ContentHash hash;
  hash.Add(bytes.data(), bytes.size());
  stamp.hashed_ = true;
  stamp.hash_ = hash.Value();
  // Bytes that are not the file's size (it changed while it was read) are what
  // the reader knows; the file then differs from them.
  stamp.size_ = bytes.size();
  return stamp;
}

FileStamp FileStamp::OfOpen(const std::string& path, int fd) {
  FileStamp stamp;
  if (!stamp.TakeIdentity(path, fd) || !stamp.recent_) return stamp;
  ContentHash hash;
  if (HashOpenFile(fd, UINT64_MAX, hash)) {
    stamp.hashed_ = true;
    stamp.hash_ = hash.Value();
    stamp.size_ = hash.Size();
  }
  return stamp;
}

FileStamp FileStamp::OfWritten(const std::string& path, const struct stat& st, const ContentHash& hash) {
  FileStamp stamp;
  stamp.exists_ = true;
  stamp.name_ = NameOf(path);
  stamp.size_ = hash.Size();
  stamp.device_ = st.st_dev;
  stamp.inode_ = st.st_ino;
  stamp.modifiedNs_ = Nanoseconds(st.st_mtim);
  stamp.changedNs_ = Nanoseconds(st.st_ctim);
  stamp.recent_ = true;  // it was just written
  stamp.hashed_ = true;
  stamp.hash_ = hash.Value();
  return stamp;
}

FileStamp FileStamp::MovedTo(const std::string& path) const {
  struct stat st;
  if (!exists_ || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != device_ ||
      st.st_ino != inode_)
    return FileStamp();
  FileStamp moved = *this;
  moved.name_ = NameOf(path);
  return moved;
}

bool FileStamp::SameBytes(const FileStamp& other) const {
  if (!exists_ || !other.exists_) return exists_ == other.exists_;
  return hashed_ && other.hashed_ && size_ == other.size_ && hash_ == other.hash_;
}

// ---- FileChange ---------------------------------------------------------------------

FileChange CompareWithDisk(const std::string& target, const FileStamp& known) {
  FileChange change;
  change.target = target;
  change.path = DiskSpelling(target);
  struct stat st;
  if (lstat(change.path.c_str(), &st) != 0) {
    if (known.exists_) change.kind = FileChange::Kind::kGone;
    return change;
  }
  if (!S_ISREG(st.st_mode)) return change;
  if (!known.exists_) {
    change.kind = FileChange::Kind::kMade;
    return change;
  }
  if (NameOf(change.path) != known.name_) {
    change.kind = FileChange::Kind::kOtherFile;
    change.known = FolderPart(change.path) + known.name_;
    return change;
  }
  if (known.SameIdentity(st) && !known.recent_) return change;
  change.kind = FileChange::Kind::kChanged;
  // Known by its bytes: the file is read only when its size is theirs.
  if (!known.hashed_ || uint64_t(st.st_size) != known.size_) return change;
  struct stat opened;
  const int fd = OpenRegular(change.path, opened);
  if (fd < 0) return change;
  ContentHash hash;
  if (HashOpenFile(fd, known.size_, hash) && hash.Size() == known.size_ && hash.Value() == known.hash_)
    change.kind = FileChange::Kind::kNone;
  close(fd);
  return change;
}

std::string FileChange::Question() const {
  // The file by its name, as the disk spells it: the question comes from the
  // program that has it open, and its name is what the person knows it by.
  const std::string name = NameOf(path);
  switch (kind) {
    case Kind::kNone: return std::string();
    case Kind::kChanged:
      return name + " was changed by another program since it was opened. Replace it with this version?";
    case Kind::kGone:
      return name + " was moved or deleted by another program since it was opened. Save this version there again?";
    case Kind::kOtherFile:
      return NameOf(known) + " was moved or deleted by another program since it was opened, and " + name +
             ", its name in other letters, is another file. Replace " + name + " with this version?";
    case Kind::kMade: return name + " already exists. Do you want to replace it?";
  }
  return std::string();
}

std::string FileChange::Reason() const {
  switch (kind) {
    case Kind::kNone: return std::string();
    case Kind::kChanged: return "another program changed it since it was opened";
    case Kind::kGone: return "another program moved or deleted it since it was opened";
    case Kind::kOtherFile:
      return "another program moved or deleted it since it was opened, and " + NameOf(path) +
             " stands at its name in other letters";
    case Kind::kMade: return "a file of its name is there already";
  }
  return std::string();
}

// ---- The program's question ---------------------------------------------------------

namespace {

struct Question {
  std::mutex lock;
  std::function<bool(const FileChange&)> ask;
};

Question& TheQuestion() {
  static Question* question = new Question;  // used by saves at exit too
  return *question;
}

// The file a save box was told to replace, as it was then.
struct Confirmed {
  std::mutex lock;
  bool held = false;
  FileStamp stamp;
  dev_t device = 0;
  ino_t inode = 0;
};

Confirmed& TheConfirmed() {
  static Confirmed* confirmed = new Confirmed;
  return *confirmed;
}

thread_local const KnownFileForSaveBox* tKnownInBox = nullptr;

}  // namespace

void SetFileChangeQuestion(std::function<bool(const FileChange&)> question) {
  Question& q = TheQuestion();
  std::lock_guard<std::mutex> held(q.lock);
  q.ask = std::move(question);
}

bool HasFileChangeQuestion() {
  Question& q = TheQuestion();
  std::lock_guard<std::mutex> held(q.lock);
  return bool(q.ask);
}

bool AskFileChange(const FileChange& change) {
  std::function<bool(const FileChange&)> ask;
  {
    Question& q = TheQuestion();
    std::lock_guard<std::mutex> held(q.lock);
    ask = q.ask;
  }
  // Asked without the lock: the box runs a message loop, which may save too.
  return ask && ask(change);
}

void NoteReplaceConfirmed(const std::string& path) {
  const std::string disk = DiskSpelling(path);
  struct stat st;
  Confirmed& c = TheConfirmed();
  std::lock_guard<std::mutex> held(c.lock);
  c.held = lstat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!c.held) return;
  c.stamp = FileStamp::Of(disk);
  c.device = st.st_dev;
  c.inode = st.st_ino;
}

bool TakeReplaceConfirmed(const std::string& path, FileStamp& confirmed) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Confirmed& c = TheConfirmed();
  std::lock_guard<std::mutex> held(c.lock);
  if (!c.held || c.device != st.st_dev || c.inode != st.st_ino) return false;
  c.held = false;
  confirmed = c.stamp;
  return true;
}

KnownFileForSaveBox::KnownFileForSaveBox(const std::string& path, const FileStamp& known)
    : outer_(tKnownInBox), path_(path), known_(known) {
  tKnownInBox = this;
}

KnownFileForSaveBox::~KnownFileForSaveBox() { tKnownInBox = outer_; }

std::string KnownFileForSaveBox::NoteFor(const std::string& chosen) {
  struct stat mine, there;
  if (stat(chosen.c_str(), &there) != 0) return std::string();
  for (const KnownFileForSaveBox* k = tKnownInBox; k; k = k->outer_) {
    if (k->path_.empty() || stat(DiskSpelling(k->path_).c_str(), &mine) != 0) continue;
    if (mine.st_dev != there.st_dev || mine.st_ino != there.st_ino) continue;
    const FileChange change = CompareWithDisk(chosen, k->known_);
    if (change.kind == FileChange::Kind::kChanged) return ", and another program changed it since it was opened";
    return std::string();
  }
  return std::string();
}

}  // namespace win32
