// Path parts and file-name wildcards. Both '\' and '/' separate folders, so that
// paths written on either system take apart alike; a leading "X:" is a drive.
#include <cstring>
#include <string>

#include "Core/Str.h"

namespace TRV {

namespace {

// Each result grows to hold the whole answer: a path taken apart is never cut, since
// a cut path names another file or folder (a listing's prefix cut to the parent
// would have its entries named in the parent).
std::string sFilePath;
std::string sFileRoot;
std::string sSuggestedExt;
std::string sForcedExt;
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

// Puts the whole of `path` in `buffer`; `path` may be this very buffer's text.
void CopyPath(std::string& buffer, const char* path) {
  std::string copy(path);
  buffer.swap(copy);
}

// Appends "." and `extension`.
void AppendExtension(std::string& buffer, const char* extension) {
  buffer += '.';
  buffer += extension;
}

}  // namespace

char* STR_FilePath(const char* path, bool keepSlash) {
  if (!path) return nullptr;
  CopyPath(sFilePath, path);
  for (size_t i = sFilePath.size(); i > 0; --i) {
    if (IsSeparator(sFilePath[i - 1])) {
      sFilePath.resize(keepSlash ? i : i - 1);
      return sFilePath.data();
    }
  }
  if (DriveLength(sFilePath.c_str())) {
    sFilePath.resize(2);
    sFilePath += keepSlash ? "\\" : "\\.";
    return sFilePath.data();
  }
  sFilePath.clear();
  return sFilePath.data();
}

char* STR_FileRoot(const char* path, bool noExtension) {
  if (!path) return nullptr;
  CopyPath(sFileRoot, path);
  sFileRoot.erase(0, FilePartStart(sFileRoot.c_str(), sFileRoot.size()));
  if (noExtension) sFileRoot.resize(ExtensionDot(sFileRoot.c_str(), sFileRoot.size()));
  return sFileRoot.data();
}

const char* STR_FileExt(const char* path) {
  if (!path) return sEmptyPath;
  size_t length = std::strlen(path);
  size_t dot = ExtensionDot(path, length);
  return dot < length ? path + dot + 1 : sEmptyPath;
}

char* STR_FileSuggestedExt(const char* path, const char* extension) {
  if (!path) return nullptr;
  CopyPath(sSuggestedExt, path);
  if (extension && *extension && ExtensionDot(sSuggestedExt.c_str(), sSuggestedExt.size()) == sSuggestedExt.size())
    AppendExtension(sSuggestedExt, extension);
  return sSuggestedExt.data();
}

char* STR_FileForcedExt(const char* path, const char* extension) {
  if (!path) return nullptr;
  CopyPath(sForcedExt, path);
  sForcedExt.resize(ExtensionDot(sForcedExt.c_str(), sForcedExt.size()));
  if (extension && *extension) AppendExtension(sForcedExt, extension);
  return sForcedExt.data();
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
