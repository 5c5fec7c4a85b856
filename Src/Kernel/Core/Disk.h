// The library's access to the file system: absolute paths and the working folder,
// file information, renaming, deleting and creating with a readable failure text,
// listing files (optionally through all sub-folders) and deleting folder trees.
//
// Paths may separate folders with '\' or '/'; paths built here use '/'. An existing
// file or folder is found even when a path spells it in another case. Texts
// returned live in static buffers (paths of at most 259 characters) valid until the
// next call of the same function. Everything here is for the application's thread.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/DiskNative.h"
#include "Core/File.h"
#include "win32/FileStamp.h"

namespace TRV {

// Longest path the disk functions return, with its NUL.
constexpr uint32_t DISK_PATH_SIZE = 260;

struct SDiskFileInfo {
  uint32_t size;   // bytes
  int32_t time;    // last write, seconds since 1 January 1970 UTC
  uint32_t flags;  // DISK_ATTR_FOLDER 1, DISK_ATTR_READONLY 2, DISK_ATTR_HIDDEN 4, DISK_ATTR_SYSTEM 8
};

// The absolute form of `path`: the working folder in front of a relative path, "."
// and ".." components and repeated separators taken out (links are not followed).
// Null for a null path or a result longer than 259 characters.
const char* DISK_GetFullPath(const char* path);
// The working folder; "" when it cannot be read or is longer than 259 characters.
const char* DISK_GetCurrentFolder();
// Fills `info` from the first entry matching `path` (whose last component may hold
// wildcards). False for null arguments or when nothing matches.
bool DISK_GetFileInfo(const char* path, SDiskFileInfo* info);

// The reason of the last failing rename, delete, make-folder or set-folder call:
// "File not found", "Access denied", "Invalid characters in name", "Invalid path",
// "Folder already exists" or "Unknown error"; "" while none has failed. Successes
// leave it alone.
const char* DISK_GetLastError();

// Renames (or moves) a file or folder. A missing source is a success that changes
// nothing unless `missingFails`. An existing target is not replaced ("Access
// denied"), except by the source itself under another case.
bool DISK_Rename(const char* from, const char* to, bool missingFails);
// Deletes a file. A missing file is a success unless `missingFails`. Folders and
// read-only files are refused ("Access denied"); a link is deleted, not its target.
bool DISK_Delete(const char* path, bool missingFails);
// Creates one folder; its parent must exist.
bool DISK_MakeFolder(const char* path);
// Changes the working folder.
bool DISK_SetCurrentFolder(const char* path);
// Deletes a folder with everything in it, sub-folders first, then its files, then
// the folder. Stops at the first failure and leaves what it has not yet deleted.
// Links inside the tree (and a link given as `path`) are deleted themselves; what
// they point to is never touched. An entry whose name holds '\' is not listed, so
// it is not deleted: the folder that holds it stays, and the result is false.
// The whole tree is walked before anything goes, with a stack of its own (any
// depth): when the path of any entry in it is longer than the system takes
// (DISK_NATIVE_PATH_SIZE - 1), nothing is deleted, the log says which, and the
// result is false. Paths inside the tree may be longer than 259 characters.
// False for null.
bool DISK_DeleteFolder(const char* path);

// Whether `path`, a path below the folder `folder`, passes through a symbolic link
// on the way there: whether any folder between `folder` and the last component of
// `path` is a link on disk (each found in any case, as the other calls find it).
// A delete or rename of such a path would reach whatever the link names. The last
// component itself may be a link; missing folders are no links. True as well for
// a null argument or a `path` that does not lie below `folder`, since then nothing
// can be said of it.
bool DISK_PathPassesLink(const char* folder, const char* path);

// Empties `paths`, then appends the entries matching `pattern` (folders only with
// `folders`, else everything that is not a folder; never "." or ".."), each as the
// pattern's folder part followed by the entry's name. With `recurse` the matches of
// the pattern's folder come first, then each sub-folder's, depth-first in listing
// order; a link to a folder may match but is never entered, and a folder is entered
// once in the whole scan (by its device and inode). Names holding '\' are never
// listed (see DISK_ReadFolder), so no listed path leaves the pattern's folder.
// True when any path was appended.
bool DISK_FindFiles(const char* pattern, TDatArray<CDatString>& paths, bool folders, bool recurse);

// A disk stream reading `path` from position 0; null for a null path or when the
// file cannot be opened. The caller ends it with FileClose. Its FileSize holds at
// 0xFFFFFFFF for a file of 4 GiB or more (a size never wraps to a small one).
IFileRead* DISK_OpenFileRead(const char* path);
// The same, with `size` set to the size in bytes the file had when it was opened,
// in full (0 when nothing was opened).
IFileRead* DISK_OpenFileRead(const char* path, uint64_t& size);
// What a later save of `path` must find there to replace it unasked, taken of the
// disk stream `in` that DISK_OpenFileRead opened from `path` (while it is open):
// see win32::FileStamp::OfOpen. The stamp of no file for a stream of another kind.
win32::FileStamp DISK_StampOfOpenFile(IFileRead* in, const char* path);
// A disk stream writing a new file in place of `path`, through the temporary-file
// save (Core/DiskSave.h): the bytes go to a temporary beside the target, and only
// FileClose puts them in place, when every write, the flush and the close
// succeeded. FileClose is then true; otherwise it is false, the target stays as it
// was (a full disk never leaves a cut file) and DISK_GetLastError() says why
// ("Disk full", say). Null for a null path or when the save cannot begin: a
// read-only file, a link at the name (neither the link nor what it names is
// touched) or anything but a regular file. The caller ends it with FileClose.
// `known` is what the caller knows of the file there (win32/FileStamp.h): by
// default none, so a file there is replaced only after the person was asked,
// or when a save box was told to replace it; see win32::FileSave::Begin.
IFileWrite* DISK_CreateFileWrite(const char* path, const win32::FileStamp& known = win32::FileStamp());

// Replaces the last failure text (the disk functions' own setter; tests use it
// to start from a known text). The last reason goes with it.
void DISK_SetLastError(const char* text);

// Why the last failing call failed, as a clause a message puts after its own
// words ("Unable to save file \"X\": the disk is full"): for a save, the words of
// win32::WhyNotWritten ("the disk is full", "it is read-only", "it is a link",
// "it is marked immutable", "the folder F is read-only"); for any other call its
// failure text in lower case ("access denied"); "" while none has failed.
const char* DISK_GetLastReason();
// Sets the failure text and the reason of a save that failed (the save's own
// setter).
void DISK_SetLastSaveFailure(const char* text, const char* reason);

}  // namespace TRV
