#include "Core/Disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Log.h"
#include "Core/Str.h"

namespace TRV {

namespace {

char sFullPath[DISK_PATH_SIZE];
char sCurrentFolder[DISK_PATH_SIZE];

CDatString& LastError() {
  static CDatString text;
  return text;
}

// Why the last failing save failed, as a clause; "" when the last failure was
// not a save's.
CDatString& LastReason() {
  static CDatString text;
  return text;
}

enum EDiskCall { CALL_RENAME, CALL_DELETE, CALL_MAKEFOLDER, CALL_SETFOLDER };

// The failure text of a call for a Windows error number.
void SetFailure(EDiskCall call, int error) {
  const char* text = "Unknown error";
  switch (call) {
    case CALL_RENAME:
      if (error == ENOENT) text = "File not found";
      else if (error == EACCES) text = "Access denied";
      else if (error == EINVAL) text = "Invalid characters in name";
      break;
    case CALL_DELETE:
      if (error == ENOENT) text = "File not found";
      else if (error == EACCES) text = "Access denied";
      break;
    case CALL_MAKEFOLDER:
      if (error == ENOENT) text = "Invalid path";
      else if (error == EEXIST) text = "Folder already exists";
      break;
    case CALL_SETFOLDER:
      if (error == ENOENT) text = "Invalid path";
      break;
  }
  LastError() = text;
  LastReason() = "";
}

// The last component of a native path (after the last '/').
const char* LastComponent(const char* native) {
  const char* slash = std::strrchr(native, '/');
  return slash ? slash + 1 : native;
}

// The identities (device, inode) of the folders a scan has entered.
typedef std::set<std::pair<dev_t, ino_t>> CFolderIds;

// The entries of one folder matching `pattern` (never "." or ".."; names holding
// '\\' are left out by the listing), each with its path: the pattern's folder part
// followed by the name. An entry whose path would not fit is left out, named in
// the log. False when the folder cannot be read.
bool ListWithPaths(const char* pattern, TDatArray<SDiskNativeEntry>& kept, TDatArray<CDatString>& paths) {
  kept.Clear();
  paths.Clear();
  TDatArray<SDiskNativeEntry> entries;
  if (!DISK_ListNative(pattern, entries)) return false;
  CDatString prefix(STR_FilePath(pattern, true));
  for (SDiskNativeEntry& e : entries) {
    if (std::strcmp(*e.name, ".") == 0 || std::strcmp(*e.name, "..") == 0) continue;
    if (prefix.GetLength() + e.name.GetLength() >= DISK_PATH_SIZE) {
      LOG_Logf("DISK_FindFiles: Path too long, skipped: %s%s", *prefix, *e.name);
      continue;
    }
    CDatString path;
    path.Setf("%s%s", *prefix, *e.name);
    paths.AddItem(path);
    kept.AddItem(e);
  }
  return true;
}

bool IsFolder(const SDiskNativeEntry& e) { return (e.flags & DISK_ATTR_FOLDER) != 0; }
// A link to a folder is not the folder's to enter: a scan or delete through it
// would reach whatever it names.
bool IsRealFolder(const SDiskNativeEntry& e) { return IsFolder(e) && !e.isLink; }

// Each folder is listed once (its matches and its sub-folders come from the same
// listing, so a name left out is named once). Links to folders are not entered,
// and a folder already entered (device, inode) is not entered again: a link back
// up the tree would never end, and links side by side would double the scan. The
// folders still to scan wait on a stack of their own, not the call stack, so a
// tree of any depth is scanned; they are taken in the order a walk by recursion
// would take them.
void FindInTree(const char* pattern, TDatArray<CDatString>& paths, bool folders, CFolderIds& visited) {
  const CDatString wild(STR_FileRoot(pattern, false));
  std::vector<CDatString> pending{CDatString(pattern)};
  while (!pending.empty()) {
    const CDatString current = std::move(pending.back());
    pending.pop_back();
    CDatString all(STR_FilePath(*current, true));
    all.Append("*.*");
    TDatArray<SDiskNativeEntry> entries;
    TDatArray<CDatString> listed;
    if (!ListWithPaths(*all, entries, listed)) continue;
    for (uint32_t i = 0; i < entries.GetCount(); ++i)
      if (IsFolder(entries[i]) == folders && STR_FileWild(*wild, *entries[i].name)) paths.AddItem(listed[i]);
    const size_t firstChild = pending.size();
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
      const SDiskNativeEntry& e = entries[i];
      if (!IsRealFolder(e)) continue;
      if (!visited.insert({e.device, e.inode}).second) continue;
      CDatString next(listed[i]);
      next.Appendf("/%s", *wild);
      pending.push_back(std::move(next));
    }
    // The first sub-folder in listing order is scanned next.
    std::reverse(pending.begin() + std::ptrdiff_t(firstChild), pending.end());
  }
}

// One step of a folder delete: an entry to unlink, or a folder, emptied by the
// steps before it, to remove.
struct SDeleteStep {
  std::string path;  // native
  bool folder;
};

// The refusal of a delete that cannot name every entry of the tree: the reason
// first, since the path after it may fill the log's line.
void LogRefusedDelete(const char* root, const char* why, const char* path) {
  LOG_Logf("The folder \"%s\" was not deleted, nothing in it was: %s \"%s\"", root, why, path);
}

// The steps deleting the folder `root` (a native path) and everything in it, in the
// order they are taken: a folder's sub-folders first (each with all it holds),
// then its files (a link to a folder is a file here: the link goes, what it names
// stays), then the folder itself. The tree is walked with a stack of its own, so
// its depth is not the call stack's. False, with the reason in the log, when the
// path of any entry is longer than the system takes: such an entry could not be
// deleted, and the folder could not go, so nothing is.
bool PlanDeleteTree(const char* root, std::vector<SDeleteStep>& steps) {
  struct SFrame {
    std::string path;
    std::vector<std::string> folders;  // the sub-folders' paths, in listing order
    std::vector<std::string> files;
    size_t next = 0;  // the next sub-folder to walk
  };
  std::vector<SFrame> stack;
  auto enter = [&](const std::string& folder) {
    const std::string pattern = folder + "/*.*";
    if (pattern.size() >= DISK_NATIVE_PATH_SIZE) {
      LogRefusedDelete(root, "the path is longer than the system takes:", folder.c_str());
      return false;
    }
    SFrame frame;
    frame.path = folder;
    TDatArray<SDiskNativeEntry> entries;
    TDatArray<CDatString> leftOut;
    // A folder that cannot be read keeps what it holds; its removal then fails.
    DISK_ListNative(pattern.c_str(), entries, &leftOut);
    for (const CDatString& name : leftOut) {
      if (!DISK_NameMayBeListed(*name)) {
        // Not listed, so not deleted: the folder that holds it stays.
        DISK_LogLeftOut(nullptr, folder.c_str(), *name);
        continue;
      }
      const std::string path = folder + "/" + *name;
      LogRefusedDelete(root, "the path is longer than the system takes:", path.c_str());
      return false;
    }
    for (const SDiskNativeEntry& e : entries) {
      if (std::strcmp(*e.name, ".") == 0 || std::strcmp(*e.name, "..") == 0) continue;
      (IsRealFolder(e) ? frame.folders : frame.files).push_back(folder + "/" + *e.name);
    }
    stack.push_back(std::move(frame));
    return true;
  };
  if (!enter(root)) return false;
  while (!stack.empty()) {
    SFrame& top = stack.back();
    if (top.next < top.folders.size()) {
      const std::string sub = top.folders[top.next++];
      if (!enter(sub)) return false;
      continue;
    }
    for (std::string& file : top.files) steps.push_back({std::move(file), false});
    steps.push_back({std::move(top.path), true});
    stack.pop_back();
  }
  return true;
}

// Deletes the folder `root` (a native path) and everything in it. Stops at the
// first entry that cannot be deleted.
bool DeleteTree(const char* root) {
  std::vector<SDeleteStep> steps;
  if (!PlanDeleteTree(root, steps)) return false;
  for (const SDeleteStep& step : steps) {
    if (step.folder ? rmdir(step.path.c_str()) != 0 : !DISK_Delete(step.path.c_str(), true)) return false;
  }
  return true;
}

}  // namespace

void DISK_SetLastError(const char* text) {
  LastError() = text;
  LastReason() = "";
}

const char* DISK_GetLastError() { return *LastError(); }

void DISK_SetLastSaveFailure(const char* text, const char* reason) {
  LastError() = text;
  LastReason() = reason ? reason : "";
}

const char* DISK_GetLastReason() {
  if (LastReason().GetLength()) return *LastReason();
  // A failure of another kind: its text, as a clause.
  static std::string lower;
  lower = *LastError();
  if (lower.size() > 1 && lower[0] >= 'A' && lower[0] <= 'Z' && !(lower[1] >= 'A' && lower[1] <= 'Z'))
    lower[0] = char(lower[0] - 'A' + 'a');
  return lower.c_str();
}

const char* DISK_GetFullPath(const char* path) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_NativePath(path, native)) return nullptr;
  char combined[2 * DISK_NATIVE_PATH_SIZE];
  if (native[0] == '/') {
    std::strcpy(combined, native);
  } else {
    char cwd[DISK_NATIVE_PATH_SIZE];
    if (!getcwd(cwd, sizeof cwd)) return nullptr;
    std::snprintf(combined, sizeof combined, "%s/%s", cwd, native);
  }
  // Lexical clean-up into `out`, which always starts with the root.
  char out[DISK_PATH_SIZE];
  size_t used = 1;
  out[0] = '/';
  const char* p = combined;
  while (*p) {
    while (*p == '/') ++p;
    const char* end = p;
    while (*end && *end != '/') ++end;
    size_t length = size_t(end - p);
    if (length == 0 || (length == 1 && p[0] == '.')) {
      // nothing
    } else if (length == 2 && p[0] == '.' && p[1] == '.') {
      while (used > 1 && out[used - 1] != '/') --used;
      if (used > 1) --used;  // the separator before the dropped component
    } else {
      if (used > 1) {
        if (used + 1 >= sizeof out) return nullptr;
        out[used++] = '/';
      }
      if (used + length >= sizeof out) return nullptr;
      std::memcpy(out + used, p, length);
      used += length;
    }
    p = end;
  }
  size_t nativeLength = std::strlen(native);
  if (nativeLength && native[nativeLength - 1] == '/' && used > 1) {
    if (used + 1 >= sizeof out) return nullptr;
    out[used++] = '/';
  }
  out[used] = '\0';
  std::memcpy(sFullPath, out, used + 1);
  return sFullPath;
}

const char* DISK_GetCurrentFolder() {
  if (!getcwd(sCurrentFolder, sizeof sCurrentFolder)) sCurrentFolder[0] = '\0';
  return sCurrentFolder;
}

bool DISK_GetFileInfo(const char* path, SDiskFileInfo* info) {
  if (!path || !info) return false;
  if (!std::strpbrk(path, "*?")) {
    char native[DISK_NATIVE_PATH_SIZE];
    if (!DISK_ResolvePath(path, native)) return false;
    struct stat st;
    if (stat(native, &st) != 0 && lstat(native, &st) != 0) return false;
    const char* name = LastComponent(native);
    info->size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
    info->time = int32_t(st.st_mtime);
    info->flags = 0;
    if (S_ISDIR(st.st_mode)) info->flags |= DISK_ATTR_FOLDER;
    if (!(st.st_mode & S_IWUSR)) info->flags |= DISK_ATTR_READONLY;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
      info->flags |= DISK_ATTR_HIDDEN;
    return true;
  }
  TDatArray<SDiskNativeEntry> entries;
  if (!DISK_ListNative(path, entries) || entries.IsEmpty()) return false;
  info->size = entries[0].size;
  info->time = entries[0].time;
  info->flags = entries[0].flags;
  return true;
}

bool DISK_Rename(const char* from, const char* to, bool missingFails) {
  if (!from || !to) return false;
  char source[DISK_NATIVE_PATH_SIZE], target[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(from, source)) {
    SetFailure(CALL_RENAME, ENOENT);
    return false;
  }
  struct stat sourceStat;
  if (lstat(source, &sourceStat) != 0) {
    if (!missingFails) return true;
    SetFailure(CALL_RENAME, ENOENT);
    return false;
  }
  char toNative[DISK_NATIVE_PATH_SIZE];
  if (!DISK_NativePath(to, toNative) || DISK_HasInvalidNameChars(LastComponent(toNative)) ||
      !*LastComponent(toNative)) {
    SetFailure(CALL_RENAME, EINVAL);
    return false;
  }
  char existing[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolveFolderOf(to, target) || !DISK_ResolveForCreate(to, existing)) {
    SetFailure(CALL_RENAME, ENOENT);
    return false;
  }
  struct stat existingStat;
  int result;
  if (lstat(existing, &existingStat) == 0) {
    // Renaming never replaces another entry; the source itself may take a new case.
    if (existingStat.st_dev != sourceStat.st_dev || existingStat.st_ino != sourceStat.st_ino) {
      SetFailure(CALL_RENAME, EACCES);
      return false;
    }
    result = rename(source, target);
  } else {
    result = renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE);
    // A file system without the no-replace rename: the check above has to do.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) result = rename(source, target);
  }
  if (result != 0) {
    SetFailure(CALL_RENAME, DISK_WindowsErrno(errno));
    return false;
  }
  return true;
}

bool DISK_Delete(const char* path, bool missingFails) {
  if (!path) return false;
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(path, native)) {
    SetFailure(CALL_DELETE, ENOENT);
    return false;
  }
  struct stat st;
  if (lstat(native, &st) != 0) {
    if (!missingFails) return true;
    SetFailure(CALL_DELETE, ENOENT);
    return false;
  }
  // As on Windows: folders and read-only files are not deleted.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))) {
    SetFailure(CALL_DELETE, EACCES);
    return false;
  }
  if (unlink(native) != 0) {
    SetFailure(CALL_DELETE, DISK_WindowsErrno(errno));
    return false;
  }
  return true;
}

bool DISK_MakeFolder(const char* path) {
  if (!path) return false;
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_NativePath(path, native) || DISK_HasInvalidNameChars(LastComponent(native))) {
    SetFailure(CALL_MAKEFOLDER, ENOENT);
    return false;
  }
  char target[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolveForCreate(path, target)) {
    SetFailure(CALL_MAKEFOLDER, ENOENT);
    return false;
  }
  if (mkdir(target, 0777) != 0) {
    int error = errno;
    SetFailure(CALL_MAKEFOLDER, error == EEXIST ? EEXIST : DISK_WindowsErrno(error));
    return false;
  }
  return true;
}

bool DISK_SetCurrentFolder(const char* path) {
  if (!path) return false;
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(path, native)) {
    SetFailure(CALL_SETFOLDER, ENOENT);
    return false;
  }
  if (chdir(native) != 0) {
    SetFailure(CALL_SETFOLDER, DISK_WindowsErrno(errno));
    return false;
  }
  return true;
}

bool DISK_DeleteFolder(const char* path) {
  if (!path) return false;
  const char* full = DISK_GetFullPath(path);
  if (!full) {
    LOG_Logf("The folder \"%s\" was not deleted, nothing in it was: its full path is longer than the %u characters a "
             "path may hold",
             path, unsigned(DISK_PATH_SIZE - 1));
    return false;
  }
  CDatString folder(full);
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(*folder, native)) return false;
  struct stat st;
  if (lstat(native, &st) != 0) return false;
  // A link given as the folder is removed itself; its target stays.
  if (S_ISLNK(st.st_mode)) return unlink(native) == 0;
  if (!S_ISDIR(st.st_mode)) return false;
  return DeleteTree(native);
}

bool DISK_PathPassesLink(const char* folder, const char* path) {
  char base[DISK_NATIVE_PATH_SIZE], native[DISK_NATIVE_PATH_SIZE];
  if (!folder || !path || !DISK_NativePath(folder, base) || !DISK_NativePath(path, native)) return true;
  size_t baseLength = std::strlen(base);
  while (baseLength > 1 && base[baseLength - 1] == '/') --baseLength;
  if (std::strncmp(native, base, baseLength) != 0 || native[baseLength] != '/') return true;
  // Each folder below the base in turn, up to the one that holds the last component.
  const char* last = std::strrchr(native, '/');
  for (char* at = native + baseLength; at && at < last; at = std::strchr(at + 1, '/')) {
    char* next = std::strchr(at + 1, '/');
    if (!next) break;
    *next = '\0';
    char resolved[DISK_NATIVE_PATH_SIZE];
    struct stat st;
    bool link = DISK_ResolvePath(native, resolved) && lstat(resolved, &st) == 0 && S_ISLNK(st.st_mode);
    *next = '/';
    if (link) return true;
  }
  return false;
}

bool DISK_FindFiles(const char* pattern, TDatArray<CDatString>& paths, bool folders, bool recurse) {
  if (!pattern) return false;
  paths.Clear();
  if (!recurse) {
    TDatArray<SDiskNativeEntry> entries;
    TDatArray<CDatString> listed;
    ListWithPaths(pattern, entries, listed);
    for (uint32_t i = 0; i < entries.GetCount(); ++i)
      if (IsFolder(entries[i]) == folders) paths.AddItem(listed[i]);
    return !paths.IsEmpty();
  }
  CFolderIds visited;
  char native[DISK_NATIVE_PATH_SIZE];
  char folder[DISK_NATIVE_PATH_SIZE];
  if (DISK_NativePath(STR_FilePath(pattern, false), native) && DISK_ResolvePath(*native ? native : ".", folder)) {
    struct stat st;
    if (stat(folder, &st) == 0) visited.insert({st.st_dev, st.st_ino});
  }
  FindInTree(pattern, paths, folders, visited);
  return !paths.IsEmpty();
}

}  // namespace TRV
