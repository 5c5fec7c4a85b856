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

std::vector<std::string> ListFolder(const std::string& Folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(Folder.empty() ? "." : Folder.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end(), NameOrder);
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

bool appLoadFileBytes(std::string& Result, const TCHAR* Filename, int64_t MaxBytes, int64_t* TimeNs) {
  FString real = appResolvePath(Filename);
  if (real.IsEmpty()) return false;
  int fd = ::open(*real, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxBytes) {
    ::close(fd);
    return false;
  }
  if (TimeNs) *TimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  // Grow only by what was actually read: a file may claim more than it holds.
  std::string data;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (static_cast<int64_t>(data.size()) + n > MaxBytes) {
      ::close(fd);
      return false;
    }
    data.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  Result = std::move(data);
  return true;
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
  for (const std::string& n : ListFolder(real)) {
    if (!appMatchesWildcard(n.c_str(), pattern.c_str())) continue;
    struct stat st;
    if (::stat((real + "/" + n).c_str(), &st) != 0) continue;
    if ((Files && S_ISREG(st.st_mode)) || (Directories && S_ISDIR(st.st_mode))) Result.AddItem(FString(n));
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
