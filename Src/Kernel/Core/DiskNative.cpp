#include "Core/DiskNative.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "Core/Log.h"
#include "Core/Str.h"

namespace TRV {

namespace {

// Longest name of one folder entry, with its NUL.
constexpr size_t kNameSize = 256;

// Appends `text` of `length` bytes to `out` holding `used` bytes; false when it
// does not fit.
bool Append(char* out, size_t& used, const char* text, size_t length) {
  if (used + length >= DISK_NATIVE_PATH_SIZE) return false;
  std::memcpy(out + used, text, length);
  used += length;
  out[used] = '\0';
  return true;
}

// The entry of `folder` ("" for the working folder) that equals `name` without
// regard to case; the first in byte order when several do. False when none does.
bool FindCaseless(const char* folder, const char* name, char found[kNameSize]) {
  DIR* dir = opendir(*folder ? folder : ".");
  if (!dir) return false;
  bool any = false;
  // A path component never holds '\', so an entry left out could not match: it is
  // passed over without a word, as every resolved path would repeat it.
  while (dirent* entry = DISK_ReadFolder(dir, folder, nullptr)) {
    if (DISK_CompareNames(entry->d_name, name) != 0) continue;
    if (any && std::strcmp(entry->d_name, found) >= 0) continue;
    size_t length = strnlen(entry->d_name, kNameSize);
    if (length >= kNameSize) continue;
    std::memcpy(found, entry->d_name, length + 1);
    any = true;
  }
  closedir(dir);
  return any;
}

// What DISK_ListNative does with a name it leaves out: only one its pattern matches
// is named (a listing of "*.orb" says nothing of "x\..\.."), in the log or to the
// caller.
struct SLeftOut {
  const char* wild;
  TDatArray<CDatString>* kept;  // null: the log
};

void NameLeftOut(void* context, const char* folder, const char* name) {
  SLeftOut* leftOut = static_cast<SLeftOut*>(context);
  if (!STR_FileWild(leftOut->wild, name)) return;
  if (leftOut->kept)
    leftOut->kept->AddItem(CDatString(name));
  else
    DISK_LogLeftOut(nullptr, folder, name);
}

bool LessByName(const SDiskNativeEntry& a, const SDiskNativeEntry& b) {
  int order = DISK_CompareNames(*a.name, *b.name);
  return order != 0 ? order < 0 : std::strcmp(*a.name, *b.name) < 0;
}

}  // namespace

int DISK_CompareNames(const char* a, const char* b) { return strcasecmp(a, b); }

bool DISK_NativePath(const char* path, char out[DISK_NATIVE_PATH_SIZE]) {
  if (!path) return false;
  size_t length = strnlen(path, DISK_NATIVE_PATH_SIZE);
  if (length >= DISK_NATIVE_PATH_SIZE) return false;
  for (size_t i = 0; i < length; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
  out[length] = '\0';
  return true;
}

bool DISK_NativeExists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool DISK_ResolvePath(const char* path, char out[DISK_NATIVE_PATH_SIZE]) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_NativePath(path, native)) return false;
  std::memcpy(out, native, std::strlen(native) + 1);
  if (!*native || DISK_NativeExists(native)) return true;

  char built[DISK_NATIVE_PATH_SIZE];
  size_t used = 0;
  built[0] = '\0';
  const char* p = native;
  while (*p) {
    if (*p == '/') {
      if (used == 0 || built[used - 1] != '/') Append(built, used, "/", 1);
      ++p;
      continue;
    }
    const char* end = std::strchr(p, '/');
    size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length >= kNameSize) return true;  // no such entry can exist
    char name[kNameSize];
    std::memcpy(name, p, length);
    name[length] = '\0';
    size_t before = used;
    if (!Append(built, used, name, length)) return true;
    bool special = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (!special && !DISK_NativeExists(built)) {
      built[before] = '\0';
      char found[kNameSize];
      if (!FindCaseless(built, name, found)) return true;  // keep the path as given
      used = before;
      Append(built, used, found, std::strlen(found));
    }
    p += length;
  }
  std::memcpy(out, built, used + 1);
  return true;
}

int DISK_WindowsErrno(int error) {
  switch (error) {
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EROFS:
    case ETXTBSY: return EACCES;
    case ENOTDIR: return ENOENT;
    default: return error;
  }
}

// `path` with its folder resolved without regard to case and its last component
// as given.
bool DISK_ResolveFolderOf(const char* path, char out[DISK_NATIVE_PATH_SIZE]) {
  if (!DISK_NativePath(path, out)) return false;
  char* slash = std::strrchr(out, '/');
  if (!slash || slash == out) return true;
  char name[DISK_NATIVE_PATH_SIZE];
  std::strcpy(name, slash + 1);
  *slash = '\0';
  char folder[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(out, folder)) return false;
  size_t folderLength = std::strlen(folder), nameLength = std::strlen(name);
  if (folderLength + 1 + nameLength >= DISK_NATIVE_PATH_SIZE) return false;
  std::memcpy(out, folder, folderLength);
  out[folderLength] = '/';
  std::memcpy(out + folderLength + 1, name, nameLength + 1);
  return true;
}

// Where a new entry named by `path` goes: an existing entry of any case as it is
// spelled on disk, else the path with its folder resolved.
bool DISK_ResolveForCreate(const char* path, char out[DISK_NATIVE_PATH_SIZE]) {
  if (!DISK_ResolvePath(path, out)) return false;
  return DISK_NativeExists(out) || DISK_ResolveFolderOf(path, out);
}

bool DISK_HasInvalidNameChars(const char* name) {
  if (!name) return true;
  for (const char* c = name; *c; ++c)
    if (uint8_t(*c) < 32 || std::strchr("<>:\"|?*\\/", *c)) return true;
  return false;
}

void DISK_LogLeftOut(void*, const char* folder, const char* name) {
  LOG_Logf("\"%s/%s\" is left out of the folder's listing: a name holding '\\' would be read as a path to "
           "another entry",
           folder, name);
}

bool DISK_NameMayBeListed(const char* name) { return name && !std::strchr(name, '\\'); }

dirent* DISK_ReadFolder(DIR* dir, const char* folder, DiskLeftOutSink leftOut, void* context) {
  while (dirent* d = readdir(dir)) {
    if (DISK_NameMayBeListed(d->d_name)) return d;
    if (leftOut) leftOut(context, folder ? folder : "", d->d_name);
  }
  return nullptr;
}

bool DISK_ListNative(const char* pattern, TDatArray<SDiskNativeEntry>& entries, TDatArray<CDatString>* leftOut) {
  entries.Clear();
  if (leftOut) leftOut->Clear();
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_NativePath(pattern, native)) return false;
  char* slash = std::strrchr(native, '/');
  const char* wild = native;
  char folderSpec[DISK_NATIVE_PATH_SIZE];
  if (slash) {
    size_t length = slash == native ? 1 : size_t(slash - native);  // "/x" lists the root
    std::memcpy(folderSpec, native, length);
    folderSpec[length] = '\0';
    wild = slash + 1;
  } else {
    std::strcpy(folderSpec, ".");
  }
  char folder[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(folderSpec, folder)) return false;

  DIR* dir = opendir(folder);
  if (!dir) return false;
  size_t folderLength = std::strlen(folder);
  SLeftOut named{wild, leftOut};
  while (dirent* d = DISK_ReadFolder(dir, folder, NameLeftOut, &named)) {
    if (!STR_FileWild(wild, d->d_name)) continue;
    char full[DISK_NATIVE_PATH_SIZE];
    size_t used = 0;
    full[0] = '\0';
    if (!Append(full, used, folder, folderLength) ||
        (folder[folderLength - 1] != '/' && !Append(full, used, "/", 1)) ||
        !Append(full, used, d->d_name, std::strlen(d->d_name))) {
      // Deeper than the system takes a path: named, never dropped without a word.
      if (leftOut)
        leftOut->AddItem(CDatString(d->d_name));
      else
        LOG_Logf("Left out of the folder's listing, its path being longer than the %u characters a path may hold: "
                 "\"%s\" in \"%s\"",
                 unsigned(DISK_NATIVE_PATH_SIZE - 1), d->d_name, folder);
      continue;
    }
    struct stat own, target;
    if (lstat(full, &own) != 0) continue;  // gone meanwhile
    bool isLink = S_ISLNK(own.st_mode);
    if (!isLink || stat(full, &target) != 0) target = own;  // a dangling link is a plain entry

    uint32_t index = entries.AddDefault(1);
    SDiskNativeEntry& e = entries[index];
    e.name = d->d_name;
    e.flags = 0;
    if (S_ISDIR(target.st_mode)) e.flags |= DISK_ATTR_FOLDER;
    if (!(target.st_mode & S_IWUSR)) e.flags |= DISK_ATTR_READONLY;
    bool dots = std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0;
    if (d->d_name[0] == '.' && !dots) e.flags |= DISK_ATTR_HIDDEN;
    e.size = target.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(target.st_size);
    e.time = int32_t(target.st_mtime);
    e.isLink = isLink;
    e.device = target.st_dev;
    e.inode = target.st_ino;
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), LessByName);
  return true;
}

}  // namespace TRV
