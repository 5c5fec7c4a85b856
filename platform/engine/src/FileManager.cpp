// The engine's file system over POSIX calls: case-free path matching, listing,
// bounded whole-file reads, archives.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "engine/Log.h"

namespace {

FFileManager TheFileManager;

std::string Slashes(const TCHAR* Path) {
  std::string s = Path ? Path : "";
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool Exists(const std::string& Path) {
  struct stat st;
  return ::stat(Path.c_str(), &st) == 0;
}

bool NameOrder(const std::string& A, const std::string& B) {
  int c = appStricmp(A.c_str(), B.c_str());
  return c != 0 ? c < 0 : A < B;
}

struct FolderEntry {
  std::string Name;
  unsigned char Type;  // DT_REG, DT_DIR, ... or DT_UNKNOWN when the folder does not say
};

// Every listing of a folder reads it here. A name holding '\' is left out: paths
// here read '\' as '/', so a listed name joined to its folder would name another
// entry (a folder "x\..\.." two folders above it). Each one left out that matches
// `Named` (a wildcard) is named in the log; none is named without it (a case-free
// lookup of one path component, which holds no '\' and could never match one).
std::vector<FolderEntry> ListFolderEntries(const std::string& Folder, const TCHAR* Named) {
  std::vector<FolderEntry> entries;
  DIR* d = ::opendir(Folder.empty() ? "." : Folder.c_str());
  if (!d) return entries;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.find('\\') != std::string::npos) {
      if (Named && appMatchesWildcard(n.c_str(), Named))
        GLog->Logf(NAME_Warning,
                   "'%s/%s' is left out of the folder's listing: a name holding '\\' would be read as a path to "
                   "another entry",
                   Folder.empty() ? "." : Folder.c_str(), n.c_str());
      continue;
    }
    if (n != "." && n != "..") entries.push_back({std::move(n), e->d_type});
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& A, const FolderEntry& B) { return NameOrder(A.Name, B.Name); });
  return entries;
}

std::vector<std::string> ListFolder(const std::string& Folder) {
  std::vector<std::string> names;
  for (FolderEntry& e : ListFolderEntries(Folder, nullptr)) names.push_back(std::move(e.Name));
  return names;
}

}  // namespace

FFileManager* GFileManager = &TheFileManager;

bool appMatchesWildcard(const TCHAR* Name, const TCHAR* Pattern) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  const char* n = Name;
  const char* p = Pattern;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p && (*p == '?' || low(*p) == low(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

FString appResolvePath(const TCHAR* Path) {
  std::string path = Slashes(Path);
  if (path.empty()) return FString();
  if (Exists(path)) return FString(path);
  std::string base = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string comp = path.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty()) continue;
    std::string joined = base.empty() ? comp : (base.back() == '/' ? base + comp : base + "/" + comp);
    if (comp == "." || comp == ".." || Exists(joined)) {
      base = joined;
      continue;
    }
    std::string found;
    for (const std::string& n : ListFolder(base))
      if (appStricmp(n.c_str(), comp.c_str()) == 0) {
        found = n;
        break;
      }
    if (found.empty()) return FString();
    base = base.empty() ? found : (base.back() == '/' ? base + found : base + "/" + found);
  }
  return FString(base);
}

int appOpenRegularFile(const TCHAR* Filename, struct stat& Stat, FString* RealPath) {
  // The exact name first: one system call for the usual case, the case-free
  // search only when that name is not there.
  std::string path = Slashes(Filename);
  if (path.empty()) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    FString real = appResolvePath(Filename);
    if (real.IsEmpty()) return -1;
    path = real.Std();
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  if (::fstat(fd, &Stat) != 0 || !S_ISREG(Stat.st_mode)) {
    ::close(fd);
    return -1;
  }
  if (RealPath) *RealPath = FString(std::move(path));
  return fd;
}

bool appReadOpenFile(std::string& Result, int Fd, int64_t ClaimedSize, int64_t MaxBytes) {
  if (ClaimedSize > MaxBytes) return false;
  // Room for what the file claims (at most MaxBytes), grown only by what is
  // actually read beyond it; one byte more shows the end without a second call.
  std::string data;
  data.resize(static_cast<size_t>(ClaimedSize) + 1);
  size_t have = 0;
  for (;;) {
    if (have == data.size()) {
      if (static_cast<int64_t>(have) > MaxBytes) return false;
      data.resize(std::min<size_t>(have * 2, static_cast<size_t>(MaxBytes) + 1));
    }
    ssize_t n = ::read(Fd, data.data() + have, data.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (static_cast<int64_t>(have) > MaxBytes) return false;
  data.resize(have);
  Result = std::move(data);
  return true;
}

bool appLoadFileBytes(std::string& Result, const TCHAR* Filename, int64_t MaxBytes, int64_t* TimeNs) {
  struct stat st;
  int fd = appOpenRegularFile(Filename, st, nullptr);
  if (fd < 0) return false;
  if (TimeNs) *TimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  bool ok = appReadOpenFile(Result, fd, st.st_size, MaxBytes);
  ::close(fd);
  return ok;
}

bool appLoadFileToString(FString& Result, const TCHAR* Filename) {
  std::string data;
  if (!appLoadFileBytes(data, Filename, MaxConfigFileBytes)) return false;
  Result = FString(std::move(data));
  return true;
}

void FFileManager::FindFiles(TArray<FString>& Result, const TCHAR* Wildcard, bool Files, bool Directories) {
  std::string w = Slashes(Wildcard);
  size_t slash = w.rfind('/');
  std::string folder = slash == std::string::npos ? "" : w.substr(0, slash == 0 ? 1 : slash);
  std::string pattern = slash == std::string::npos ? w : w.substr(slash + 1);
  std::string real = folder.empty() ? "." : appResolvePath(folder.c_str()).Std();
  if (real.empty()) return;
  for (const FolderEntry& e : ListFolderEntries(real, pattern.c_str())) {
    if (!appMatchesWildcard(e.Name.c_str(), pattern.c_str())) continue;
    // The folder says what most entries are; links and the rest are asked.
    bool file = e.Type == DT_REG, folder = e.Type == DT_DIR;
    if (e.Type != DT_REG && e.Type != DT_DIR) {
      struct stat st;
      if (::stat((real + "/" + e.Name).c_str(), &st) != 0) continue;
      file = S_ISREG(st.st_mode);
      folder = S_ISDIR(st.st_mode);
    }
    if ((Files && file) || (Directories && folder)) Result.AddItem(FString(e.Name));
  }
}

int64_t FFileManager::FileSize(const TCHAR* Filename) {
  FString real = appResolvePath(Filename);
  struct stat st;
  if (real.IsEmpty() || ::stat(*real, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

FArchive* FFileManager::CreateFileReader(const TCHAR* Filename) {
  FString real = appResolvePath(Filename);
  if (real.IsEmpty()) return nullptr;
  int fd = ::open(*real, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return new FArchiveFileReader(fd, st.st_size);
}

FArchiveFileWriter* FFileManager::CreateFileWriter(const TCHAR* Filename) {
  std::string target = Slashes(Filename);
  FString existing = appResolvePath(Filename);
  if (!existing.IsEmpty()) target = existing.Std();
  mode_t mode = 0644;
  struct stat st;
  // A link at the name is left as it is, and so is what it names: the rename
  // would put a file of its own in the link's place.
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return nullptr;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0) return nullptr;
    mode = st.st_mode & 07777;
  }
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return new FArchiveFileWriter(fd, FString(temp), FString(target));
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
