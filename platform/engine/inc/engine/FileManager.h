// GFileManager: the engine's file system. Paths accept '\' and '/' as separators;
// a path that does not name a file exactly is matched component by component
// without regard to case ("Quest.dlg" opens "Quest.DLG").
#pragma once

#include <sys/stat.h>

#include <string>

#include "engine/Archive.h"
#include "engine/Containers.h"

class FFileManager {
 public:
  // Names (without folder) of the entries matching the wildcard's last component
  // ('*' and '?', without regard to case) in its folder: files, folders or both.
  // Sorted without regard to case, then by bytes. Appends to Result.
  void FindFiles(TArray<FString>& Result, const TCHAR* Wildcard, bool Files, bool Directories);
  // The size of a regular file; -1 when there is none.
  int64_t FileSize(const TCHAR* Filename);
  // A reader of a regular file; null when there is none. The caller deletes it.
  FArchive* CreateFileReader(const TCHAR* Filename);
  // A writer that replaces the file when closed; null when it cannot be made (the
  // name holds a link, which is never replaced, or anything but a writable file). The
  // caller deletes it (after Close, to keep what was written).
  FArchiveFileWriter* CreateFileWriter(const TCHAR* Filename);
};

extern FFileManager* GFileManager;

// The separator with which this system writes paths (both are read).
inline constexpr const TCHAR* PATH_SEPARATOR = "/";

// The real path for an engine path: '\' made '/', then the exact name when it
// exists, else each component matched without case (the first match in sorted
// order). Empty when nothing matches.
FString appResolvePath(const TCHAR* Path);
// Reads a whole regular file of at most 16 MiB into Result; false otherwise.
bool appLoadFileToString(FString& Result, const TCHAR* Filename);
// Reads a whole regular file into bytes, refusing files over MaxBytes. The
// modification time is returned in nanoseconds when TimeNs is not null.
bool appLoadFileBytes(std::string& Result, const TCHAR* Filename, int64_t MaxBytes, int64_t* TimeNs = nullptr);
// Opens a regular file for reading: the exact path, else the case-free match.
// Returns the descriptor (the caller closes it) with the file's status, and the
// path opened when RealPath is not null; -1 when there is no such regular file.
int appOpenRegularFile(const TCHAR* Filename, struct stat& Stat, FString* RealPath);
// Reads an open file to its end; false when it holds more than MaxBytes (or
// claims to) or a read fails. Allocates by what the file claims, up to MaxBytes.
bool appReadOpenFile(std::string& Result, int Fd, int64_t ClaimedSize, int64_t MaxBytes);
// Matches a name against a '*' '?' wildcard without regard to case.
bool appMatchesWildcard(const TCHAR* Name, const TCHAR* Pattern);
