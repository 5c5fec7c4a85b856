// The POSIX side of the disk functions, with the Windows behaviour the rest of the
// library was written against:
// - '\' and '/' both separate folders; paths this layer builds use '/';
// - a path whose exact spelling is missing falls back to a match without regard
//   to case, one component at a time (artists' files name each other in any case);
// - folder listings match wildcards without regard to case by the STR_FileWild
//   rules and come back in a fixed order (by name without regard to case);
// - a name starting with "." is hidden; a file without its owner's write
//   permission is read-only and, as on Windows, cannot be deleted.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Core/DatArray.h"
#include "Core/DatString.h"

namespace TRV {

// Longest native path this layer handles, with its NUL.
constexpr size_t DISK_NATIVE_PATH_SIZE = 4096;

// `path` with '\' turned into '/', in `out`. False for null or a path that does
// not fit.
bool DISK_NativePath(const char* path, char out[DISK_NATIVE_PATH_SIZE]);

// `path` as it exists on disk: its native form when that exists (the last
// component is not followed if it is a link), else the same path with each
// component that is missing in its exact spelling replaced by an entry of its
// folder that equals it without regard to case. When no such spelling exists,
// `out` holds the native form as given. False only when the path does not fit.
bool DISK_ResolvePath(const char* path, char out[DISK_NATIVE_PATH_SIZE]);

// `path` with its folder resolved as DISK_ResolvePath does and its last
// component as given. False when it does not fit.
bool DISK_ResolveFolderOf(const char* path, char out[DISK_NATIVE_PATH_SIZE]);
// Where a new entry named by `path` goes: an existing entry that equals it without
// regard to case, as spelled on disk, else DISK_ResolveFolderOf.
bool DISK_ResolveForCreate(const char* path, char out[DISK_NATIVE_PATH_SIZE]);

// The order of entry names by which this layer finds a name in other letters and
// orders its listings: without regard to ASCII case (<0, 0, >0). Names it makes 0
// are one name to every look-up of the disk functions.
int DISK_CompareNames(const char* a, const char* b);
// DISK_CompareNames as a strict order, for sets and maps of names that hold a
// name in other letters as one.
struct SDiskNameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return DISK_CompareNames(a.c_str(), b.c_str()) < 0;
  }
};

// Whether the resolved `path` exists (without following a final link).
bool DISK_NativeExists(const char* path);

// The Windows error number a POSIX error number stands for in the disk functions:
// EPERM, EISDIR, EEXIST, ENOTEMPTY, EROFS and ETXTBSY become EACCES; ENOTDIR
// becomes ENOENT; others stay.
int DISK_WindowsErrno(int error);

// Whether `name` holds a character that Windows refuses in a file name.
bool DISK_HasInvalidNameChars(const char* name);

// Attribute flags of a listed entry (SDiskFileInfo keeps the same values).
enum : uint32_t {
  DISK_ATTR_FOLDER = 1,
  DISK_ATTR_READONLY = 2,
  DISK_ATTR_HIDDEN = 4,
  DISK_ATTR_SYSTEM = 8,
};

// One entry of a folder listing.
struct SDiskNativeEntry {
  CDatString name;  // as spelled on disk
  uint32_t flags;   // DISK_ATTR_*, folder as seen through links
  uint32_t size;    // bytes, held to 0xFFFFFFFF
  int32_t time;     // last write, seconds since 1970 UTC
  bool isLink;      // the entry itself is a symbolic link
  dev_t device;     // identity of what it names (through links)
  ino_t inode;
};

// Where a listing names an entry it leaves out: `folder` as the listing was given
// it and the entry's `name`, with the `context` the listing was handed.
typedef void (*DiskLeftOutSink)(void* context, const char* folder, const char* name);

// The log's line for an entry left out of a listing (the sink listings use unless
// told otherwise): "<folder>/<name>" and why. For the application's thread.
void DISK_LogLeftOut(void* context, const char* folder, const char* name);

// Whether a listing may hand out an entry of this name: not when it holds '\'
// (see DISK_ReadFolder). The rule of DISK_ReadFolder, for the one place that learns
// of names without a listing (the change monitor's notices of new folders).
bool DISK_NameMayBeListed(const char* name);

// Every listing of a folder reads its entries here, and nowhere else. The next
// entry of the open folder `dir` that a listing may hand out, or null at its end.
// An entry whose name holds '\' is passed over: every path this library builds
// reads '\' as a separator, so a listed name joined to its folder would name
// another entry (a folder "x\..\.." is two folders above it, "..\a.orb" a file
// beside it). Each one passed over goes to `leftOut` with `context` (none with a
// null sink; the monitor's thread, which may not log, gives its own).
dirent* DISK_ReadFolder(DIR* dir, const char* folder, DiskLeftOutSink leftOut = DISK_LogLeftOut,
                        void* context = nullptr);

// The entries of the folder part of `pattern` (resolved as DISK_ResolvePath does)
// whose names match its last component by the STR_FileWild rules, "." and ".."
// included when they match, ordered by name without regard to case (then byte
// order). Replaces `entries`; false when the folder cannot be read. Names holding
// '\' are left out (DISK_ReadFolder), and so are matching entries whose path (the
// folder, '/', the name) would be longer than DISK_NATIVE_PATH_SIZE - 1: each that
// the pattern matches is named in the log once, or, given `leftOut`, added there
// (the name alone, the array emptied first) for a caller that names it in its own
// words (DISK_NameMayBeListed tells the two kinds apart).
bool DISK_ListNative(const char* pattern, TDatArray<SDiskNativeEntry>& entries,
                     TDatArray<CDatString>* leftOut = nullptr);

}  // namespace TRV
