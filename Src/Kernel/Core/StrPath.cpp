// Path parts and file-name wildcards. Both '\' and '/' separate folders, so that
// paths written on either system take apart alike; a leading "X:" is a drive.
#include <cstring>

#include "Core/Str.h"

namespace TRV {

namespace {

char sFilePath[STR_PATH_SIZE];
char sFileRoot[STR_PATH_SIZE];
char sSuggestedExt[STR_PATH_SIZE];
char sForcedExt[STR_PATH_SIZE];
char sEmptyPath[1] = "";

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Length of a leading drive "X:", else 0.
size_t DriveLength(const char* path) {
  const char c = path[0];
  return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':' ? 2 : 0;
}

// Offset of the file part: after the last separator, else after the drive.
size_t FilePartStart(const char* path, size_t length) {
  for (size_t i = length; i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return DriveLength(path);
}

// Offset of the last dot of the file part, or `length` when it has none.
size_t ExtensionDot(const char* path, size_t length) {
  const size_t start = FilePartStart(path, length);
  for (size_t i = length; i > start; --i)
    if (path[i - 1] == '.') return i - 1;
  return length;
}

// Copies `path` into `buffer`, cut to 259 characters; returns the length.
size_t CopyPath(char* buffer, const char* path) {
  size_t length = strnlen(path, STR_PATH_SIZE - 1);
  std::memmove(buffer, path, length);  // `path` may be this very buffer
  buffer[length] = '\0';
  return length;
}

// Appends "." and `extension` at `length`, cut to the buffer.
void AppendExtension(char* buffer, size_t length, const char* extension) {
  size_t room = STR_PATH_SIZE - 1 - length;
  if (room == 0) return;
  buffer[length++] = '.';
  --room;
  size_t n = strnlen(extension, room);
  std::memcpy(buffer + length, extension, n);
  buffer[length + n] = '\0';
}

}  // namespace

char* STR_FilePath(const char* path, bool keepSlash) {
  if (!path) return nullptr;
  size_t length = CopyPath(sFilePath, path);
  for (size_t i = length; i > 0; --i) {
    if (IsSeparator(sFilePath[i - 1])) {
      sFilePath[keepSlash ? i : i - 1] = '\0';
      return sFilePath;
    }
  }
  if (DriveLength(sFilePath)) {
    std::memcpy(sFilePath + 2, keepSlash ? "\\" : "\\.", keepSlash ? 2 : 3);
    return sFilePath;
  }
  sFilePath[0] = '\0';
  return sFilePath;
}

char* STR_FileRoot(const char* path, bool noExtension) {
  if (!path) return nullptr;
  size_t length = CopyPath(sFileRoot, path);
  size_t start = FilePartStart(sFileRoot, length);
  std::memmove(sFileRoot, sFileRoot + start, length - start + 1);
  length -= start;
  if (noExtension) sFileRoot[ExtensionDot(sFileRoot, length)] = '\0';
  return sFileRoot;
}

const char* STR_FileExt(const char* path) {
  if (!path) return sEmptyPath;
  size_t length = std::strlen(path);
  size_t dot = ExtensionDot(path, length);
  return dot < length ? path + dot + 1 : sEmptyPath;
}

char* STR_FileSuggestedExt(const char* path, const char* extension) {
  if (!path) return nullptr;
  size_t length = CopyPath(sSuggestedExt, path);
  if (extension && *extension && ExtensionDot(sSuggestedExt, length) == length)
    AppendExtension(sSuggestedExt, length, extension);
  return sSuggestedExt;
}

char* STR_FileForcedExt(const char* path, const char* extension) {
  if (!path) return nullptr;
  size_t length = CopyPath(sForcedExt, path);
  length = ExtensionDot(sForcedExt, length);
  sForcedExt[length] = '\0';
  if (extension && *extension) AppendExtension(sForcedExt, length, extension);
  return sForcedExt;
}

bool STR_FileWild(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  // A name without a dot is matched as if it ended in one, so that "*.*" also
  // takes names without an extension. The empty name stays empty.
  const size_t nameLength = std::strlen(name);
  const bool addDot = nameLength > 0 && std::memchr(name, '.', nameLength) == nullptr;
  const size_t length = nameLength + (addDot ? 1 : 0);
  auto at = [&](size_t i) { return i < nameLength ? name[i] : '.'; };

  // Greedy match that backs up to the last '*'; it answers as the plain recursive
  // definition does, in time bounded by pattern x name.
  const size_t patternLength = std::strlen(pattern);
  size_t p = 0, s = 0;
  size_t starP = SIZE_MAX, starS = 0;
  while (s < length) {
    if (p < patternLength && pattern[p] == '*') {
      starP = p++;
      starS = s;
    } else if (p < patternLength && (pattern[p] == '?' || Lower(pattern[p]) == Lower(at(s)))) {
      ++p;
      ++s;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < patternLength && pattern[p] == '*') ++p;
  return p == patternLength;
}

}  // namespace TRV
