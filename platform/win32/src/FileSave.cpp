#include "win32/FileSave.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "win32/FolderList.h"

namespace win32 {

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

namespace {

std::atomic<unsigned> gCounter{0};

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* ErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ELOOP: return "Access denied";
    case ENOENT:
    case ENOTDIR: return "File not found";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
    case ESTALE:
    case ECANCELED: return "Changed by another program";
    default: return "Unknown error";
  }
}

// Why no temporary could be made beside `path` for the length of a name: the
// longest name a file saved there may have (what the temporary adds takes the
// rest of the system's 255 bytes), or the longest path.
std::string NameTooLongText(const std::string& path, const std::string& temp) {
  const std::string name = NameOf(path);
  const size_t tempName = NameOf(temp).size();
  if (tempName > NAME_MAX) {
    const size_t most = NAME_MAX - (tempName - name.size());
    return "the name \"" + name + "\" is " + std::to_string(name.size()) +
           " bytes long; a file is saved under a name of at most " + std::to_string(most) + " bytes";
  }
  return "the path \"" + path + "\" is longer than the " + std::to_string(PATH_MAX - 1) +
         " bytes a path may have";
}

// "<pid>.<n>" after the prefix: the owner's process id, else 0.
pid_t OwnerOf(const char* rest) {
  char* end = nullptr;
  long pid = std::strtol(rest, &end, 10);
  if (end == rest || *end != '.' || pid <= 0) return 0;
  const char* counter = end + 1;
  if (!*counter) return 0;
  for (const char* c = counter; *c; ++c)
    if (*c < '0' || *c > '9') return 0;
  return pid_t(pid);
}

// The names of one folder that may be temporaries, under each prefix they could
// belong to: every "<target>.saving." a name starts with, so a target's own are
// found without a look at the others.
using FolderTemps = std::unordered_map<std::string, std::vector<std::string>>;

const char kSaving[] = ".saving.";

// Lists the folder open as `fd` (which stays open; `folder` names it) for names of
// the temporaries' form: all of them, or (`only` not null) those of one prefix.
FolderTemps ListTemps(int fd, const std::string& folder, const std::string* only) {
  FolderTemps temps;
  std::vector<std::string> names;
  if (!ListFolderNames(fd, folder, names)) return temps;
  for (const std::string& name : names) {
    if (only) {
      if (name.compare(0, only->size(), *only) == 0) temps[*only].push_back(name);
      continue;
    }
    for (size_t at = name.find(kSaving); at != std::string::npos; at = name.find(kSaving, at + 1))
      temps[name.substr(0, at + sizeof kSaving - 1)].push_back(name);
  }
  return temps;
}

// The stale temporaries batches remember: for each folder (device, inode) listed
// while a batch lives, what the listing found and no save has removed yet.
struct BatchState {
  std::mutex lock;
  int depth = 0;
  std::map<std::pair<dev_t, ino_t>, FolderTemps> folders;
};

BatchState& Batch() {
  static BatchState state;
  return state;
}

// Removes from the folder open as `fd` those of `names` (listed under `prefix`)
// whose owner no longer runs; keeps in `names` those whose owner still runs.
int RemoveDeadOwners(int fd, const std::string& prefix, std::vector<std::string>& names) {
  int removed = 0;
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    pid_t owner = OwnerOf(name.c_str() + prefix.size());
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) {  // still running, or not ours to judge
      kept.push_back(name);
      continue;
    }
    // unlinkat removes a link itself, never what it names.
    if (unlinkat(fd, name.c_str(), 0) == 0) ++removed;
  }
  names.swap(kept);
  return removed;
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

FileSave::~FileSave() { Abandon(); }

std::string FileSave::TempPrefix(const std::string& path) { return path + ".saving."; }

int FileSave::RemoveStaleTemps(const std::string& path) {
  const std::string prefix = NameOf(TempPrefix(path));
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st = {};
  int removed = 0;
  BatchState& batch = Batch();
  std::unique_lock<std::mutex> held(batch.lock);
  if (batch.depth > 0 && fstat(fd, &st) == 0) {
    auto [folder, first] = batch.folders.try_emplace({st.st_dev, st.st_ino});
    if (first) folder->second = ListTemps(fd, FolderOf(path), nullptr);
    auto names = folder->second.find(prefix);
    if (names != folder->second.end()) {
      removed = RemoveDeadOwners(fd, prefix, names->second);
      // A live owner's temporary is looked at again by the target's next save.
      if (names->second.empty()) folder->second.erase(names);
    }
  } else {
    held.unlock();
    FolderTemps temps = ListTemps(fd, FolderOf(path), &prefix);
    auto names = temps.find(prefix);
    if (names != temps.end()) removed = RemoveDeadOwners(fd, prefix, names->second);
  }
  close(fd);
  return removed;
}

int FileSave::RemoveStaleTempsInFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int removed = 0;
  // A name listed under more than one prefix is of the form (an owner, a dot and
  // digits to its end) under one of them at most.
  for (auto& [prefix, names] : ListTemps(fd, folder, nullptr)) removed += RemoveDeadOwners(fd, prefix, names);
  close(fd);
  return removed;
}

FileSave::StaleTempBatch::StaleTempBatch() {
  std::lock_guard<std::mutex> held(Batch().lock);
  ++Batch().depth;
}

FileSave::StaleTempBatch::~StaleTempBatch() {
  std::lock_guard<std::mutex> held(Batch().lock);
  if (--Batch().depth == 0) Batch().folders.clear();
}

namespace {

// The attribute flags of the file or folder at `path` (immutable, append-only),
// read without following a link; 0 where the file system keeps none.
unsigned AttributeFlags(const std::string& path, bool folder) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return 0;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  close(fd);
  return unsigned(flags);
}

}  // namespace

std::string WhyNotWritten(const std::string& path, int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return "the disk is full";
  if (error == EROFS) return "the disk is read-only";
  struct stat st;
  if (!path.empty() && lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a file";
    const unsigned flags = AttributeFlags(path, false);
    if (flags & FS_IMMUTABLE_FL) return "it is marked immutable";
    if (flags & FS_APPEND_FL) return "it is marked append-only";
    if (!(st.st_mode & S_IWUSR) || access(path.c_str(), W_OK) != 0) return "it is read-only";
  }
  if (error == ELOOP) return "it is a link";
  // What stops new entries in its folder: the temporary is made there.
  if (!path.empty() && (error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR)) {
    const std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &st) != 0) return "the folder " + folder + " does not exist";
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (AttributeFlags(folder, true) & FS_IMMUTABLE_FL) return "the folder " + folder + " is marked immutable";
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || access(folder.c_str(), W_OK | X_OK) != 0)
      return "the folder " + folder + " is read-only";
  }
  std::string text = error ? std::strerror(error) : "it could not be written";
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = char(text[0] - 'A' + 'a');
  return text;
}

std::string FileSave::Reason() const {
  if (!failed_) return std::string();
  if (link_) return "it is a link";
  if (Changed()) return change_.Reason();
  // A name too long keeps its own sentence, which names the limit.
  if (errno_ == ENAMETOOLONG) return error_;
  return WhyNotWritten(target_, errno_);
}

void FileSave::Fail(int error) {
  if (!failed_) {
    error_ = ErrorText(error);
    errno_ = error;
  }
  failed_ = true;
}

bool FileSave::Begin(const std::string& path, mode_t newMode, const FileStamp& known, Asking asking) {
  // A name the folder holds in other letters is that file: one name, one file.
  const std::string disk = DiskSpelling(path);
  if (!Reset(disk)) return false;
  // What no Yes could make writable is refused before anyone is asked.
  struct stat st;
  if (stat(disk.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || access(disk.c_str(), W_OK) != 0)) {
    Fail(EACCES);
    return false;
  }
  if (!CheckKnown(path, known, asking)) return false;
  stamped_ = true;
  return Open(disk, newMode, false, StaleTemps::kEachSave);
}

bool FileSave::BeginWithMode(const std::string& path, mode_t mode, StaleTemps stale) {
  return Reset(path) && Open(path, mode, true, stale);
}

bool FileSave::Reset(const std::string& path) {
  Abandon();
  target_ = path;
  error_.clear();
  errno_ = 0;
  failed_ = false;
  link_ = false;
  declined_ = false;
  stamped_ = false;
  change_ = FileChange();
  written_ = FileStamp();
  seenExists_ = false;
  // A link at the target's name is left as it is, and so is the file it names:
  // the rename would replace the link with a file of its own, and every later
  // save would stop reaching the file the link was made to share.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    failed_ = true;
    errno_ = ELOOP;
    link_ = true;
    error_ = "\"" + path + "\" is a link: it was not written, and the file it names is left as it is";
    return false;
  }
  return true;
}

bool FileSave::CheckKnown(const std::string& path, const FileStamp& known, Asking asking) {
  FileChange change = CompareWithDisk(path, known);
  // A file the save box was told to replace is known as the box saw it.
  FileStamp confirmed;
  if (change.kind == FileChange::Kind::kMade && TakeReplaceConfirmed(change.path, confirmed))
    change = CompareWithDisk(path, confirmed);
  if (change && !(asking == Asking::kAsk && AskFileChange(change))) {
    declined_ = asking == Asking::kAsk && HasFileChangeQuestion();
    change_ = change;
    Fail(declined_ ? ECANCELED : ESTALE);
    return false;
  }
  // What is there now (after any question) is what the new file replaces.
  seenExists_ = lstat(target_.c_str(), &seen_) == 0;
  return true;
}

bool FileSave::StillAsSeen() const {
  struct stat now;
  const bool exists = lstat(target_.c_str(), &now) == 0;
  if (exists != seenExists_) return false;
  return !exists || (now.st_dev == seen_.st_dev && now.st_ino == seen_.st_ino && now.st_size == seen_.st_size &&
                     now.st_mtim.tv_sec == seen_.st_mtim.tv_sec && now.st_mtim.tv_nsec == seen_.st_mtim.tv_nsec &&
                     now.st_ctim.tv_sec == seen_.st_ctim.tv_sec && now.st_ctim.tv_nsec == seen_.st_ctim.tv_nsec);
}

bool FileSave::Open(const std::string& path, mode_t newMode, bool ownMode, StaleTemps stale) {
  mode_t mode = newMode & 07777;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    // A read-only target is refused, as the disk layer refuses to empty one.
    if (!S_ISREG(st.st_mode) || (!ownMode && (!(st.st_mode & S_IWUSR) || access(path.c_str(), W_OK) != 0))) {
      Fail(EACCES);
      return false;
    }
    if (!ownMode) mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    Fail(errno);
    return false;
  }
  if (stale == StaleTemps::kEachSave) RemoveStaleTemps(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = TempPrefix(path) + std::to_string(getpid()) + "." + std::to_string(++gCounter);
    fd_ = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    Fail(error);
    // Named, with its limit: "Unknown error" would leave the person guessing.
    if (error == ENAMETOOLONG) error_ = NameTooLongText(path, temp_);
    temp_.clear();
    return false;
  }
  // The mode is set on the descriptor: the umask does not cut it down, and the
  // file was never readable by others while it was being filled.
  if (fchmod(fd_, mode) != 0) Fail(errno);
  return !failed_;
}

bool FileSave::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    Fail(EBADF);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool FileSave::Commit() {
  bool existed = false;
  return Finish(false, existed);
}

bool FileSave::CommitNew(bool& existed) {
  existed = false;
  return Finish(true, existed);
}

bool FileSave::Finish(bool onlyNew, bool& existed) {
  if (fd_ < 0) {
    Fail(EBADF);
    return false;
  }
  // What was written, read back from the temporary whatever way it was written:
  // the stamp the writer keeps for its next save.
  ContentHash hash;
  struct stat made {};
  if (!failed_ && stamped_ && (!HashOpenFile(fd_, UINT64_MAX, hash) || fstat(fd_, &made) != 0)) Fail(errno ? errno : EIO);
  if (!failed_ && fsync(fd_) != 0) Fail(errno);
  if (close(fd_) != 0) Fail(errno);
  fd_ = -1;
  // Another program that changed the target while this save wrote is not
  // written over either: the change Begin looked at was not this one.
  if (!failed_ && stamped_ && !onlyNew && !StillAsSeen()) {
    struct stat now;
    const bool exists = lstat(target_.c_str(), &now) == 0;
    change_.target = change_.path = target_;
    change_.kind = !seenExists_ ? FileChange::Kind::kMade : exists ? FileChange::Kind::kChanged : FileChange::Kind::kGone;
    Fail(ESTALE);
  }
  if (!failed_ && !onlyNew && rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
  if (!failed_ && onlyNew) {
    int moved = renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link is made only
      // where nothing is, too.
      moved = link(temp_.c_str(), target_.c_str());
      if (moved == 0) unlink(temp_.c_str());
    }
    if (moved != 0) {
      existed = errno == EEXIST;
      Fail(errno);
    }
  }
  if (failed_) {
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  SyncFolder(FolderOf(target_));
  if (stamped_) {
    // The identity after the rename (which may set the change time), while the
    // file there is still the one made here.
    struct stat there;
    const bool ours = lstat(target_.c_str(), &there) == 0 && there.st_dev == made.st_dev && there.st_ino == made.st_ino;
    written_ = FileStamp::OfWritten(target_, ours ? there : made, hash);
  }
  return true;
}

void FileSave::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

namespace {

// `fd`, opened without waiting, when it holds a regular file: then made blocking
// again. Otherwise closed, and -1 with errno EISDIR for a folder, EINVAL for
// anything else.
int KeepIfRegular(int fd) {
  if (fd < 0) return -1;
  struct stat st = {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::string WhyNotSavable(const std::string& path, bool makeFolders) {
  if (path.empty()) return "no file is named";
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return path + " is a link: a save does not replace it nor write through it";
    if (S_ISDIR(st.st_mode)) return path + " is a folder";
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    // Named as what it is: no chmod makes an immutable file writable.
    if (AttributeFlags(path, false) & FS_IMMUTABLE_FL) return path + " is marked immutable";
    if (!(st.st_mode & S_IWUSR) || access(path.c_str(), W_OK) != 0) return path + " is read-only";
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return path + ": " + std::strerror(errno);
  }
  // The nearest folder on the way that is there takes the new entries; a file
  // on the way is named as no folder.
  const std::string own = FolderOf(path);
  std::string folder = own;
  for (;;) {
    if (stat(folder.c_str(), &st) == 0) break;
    if (errno != ENOENT && errno != ENOTDIR) return "the folder " + folder + ": " + std::strerror(errno);
    const std::string up = FolderOf(folder);
    if (up == folder) return "the folder " + folder + " does not exist";
    folder = up;
  }
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (folder != own && !makeFolders) return "the folder " + own + " does not exist";
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder " + folder + " is read-only";
  return std::string();
}

std::string WhyNotWritableFolder(const std::string& path, bool makeFolders) {
  if (path.empty()) return "no folder is named";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return path + ": " + std::strerror(errno);
    // Missing: made where a file of its name could be saved.
    return WhyNotSavable(path, makeFolders);
  }
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || access(path.c_str(), W_OK | X_OK) != 0)
    return "the folder " + path + " is read-only";
  return std::string();
}

int OpenRegularFileRead(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return KeepIfRegular(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

int OpenRegularFileWrite(const char* path, bool truncate, bool append, bool readToo, mode_t mode) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  int flags = (readToo ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
  int fd = KeepIfRegular(open(path, flags, mode));
  if (fd >= 0 && truncate && ftruncate(fd, 0) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool ReadRegularFile(const char* path, size_t limit, std::string& bytes) {
  bytes.clear();
  int fd = OpenRegularFileRead(path);
  if (fd < 0) return false;
  struct stat st = {};
  int error = fstat(fd, &st) != 0 ? errno : uint64_t(st.st_size) > uint64_t(limit) ? EFBIG : 0;
  char chunk[65536];
  while (error == 0) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    if (size_t(n) > limit - bytes.size()) error = EFBIG;
    else bytes.append(chunk, size_t(n));
  }
  close(fd);
  if (error == 0) return true;
  bytes.clear();
  errno = error;
  return false;
}

}  // namespace win32
