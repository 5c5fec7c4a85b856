#include "win32/FileSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win32 {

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
    default: return "Unknown error";
  }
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
  std::string folder = FolderOf(path);
  std::string prefix = NameOf(TempPrefix(path));
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    pid_t owner = OwnerOf(entry->d_name + prefix.size());
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
    // unlinkat removes a link itself, never what it names.
    if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

void FileSave::Fail(int error) {
  if (!failed_) error_ = ErrorText(error);
  failed_ = true;
}

bool FileSave::Begin(const std::string& path, mode_t newMode) { return Open(path, newMode, false); }

bool FileSave::BeginWithMode(const std::string& path, mode_t mode) { return Open(path, mode, true); }

bool FileSave::Open(const std::string& path, mode_t newMode, bool ownMode) {
  Abandon();
  target_ = path;
  error_.clear();
  failed_ = false;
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
  RemoveStaleTemps(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = TempPrefix(path) + std::to_string(getpid()) + "." + std::to_string(++gCounter);
    fd_ = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Fail(errno);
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
  if (fd_ < 0) {
    Fail(EBADF);
    return false;
  }
  if (!failed_ && fsync(fd_) != 0) Fail(errno);
  if (close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (!failed_ && rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
  if (failed_) {
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  SyncFolder(FolderOf(target_));
  return true;
}

void FileSave::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

int OpenRegularFileRead(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
