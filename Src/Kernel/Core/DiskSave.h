// Saving a file through the disk layer's temporary file: the new content goes
// into a temporary beside the target (a unique name, never through a link, with
// the target's mode), and only a save whose every write, flush and close
// succeeded replaces the target (synced, renamed, the folder synced). A failed
// save leaves the target as it was and no temporary behind; a read-only target is
// refused. Temporaries that a killed save left are removed at the next save of the
// same target. See win32/FileSave.h for the steps.
#pragma once

#include "Core/DatString.h"
#include "Core/File.h"
#include "win32/FileStamp.h"

namespace win32 {
class FileSave;
}

namespace TRV {

class CDiskSave {
 public:
  CDiskSave() = default;
  // A save begun and not committed is abandoned.
  ~CDiskSave();
  CDiskSave(const CDiskSave&) = delete;
  CDiskSave& operator=(const CDiskSave&) = delete;

  // Starts a save of `path` (a path of the disk functions: either separator, an
  // existing file found in any case). Returns the stream to write, owned by the
  // save (its FileClose only flushes it); null when the save is refused, with
  // DISK_GetLastError() saying why: "Access denied" for a read-only target or one
  // that is not a file, "File not found" for a missing folder, "Changed by
  // another program" for a file that is not what `known` says (what the caller
  // knows of it: the bytes it read or last wrote, or by default none; the person
  // is asked first, see win32::FileSave::Begin).
  IFileWrite* DiskSaveBegin(const char* path, const win32::FileStamp& known = win32::FileStamp());
  // The file as the last commit left it: what the caller keeps for its next save.
  const win32::FileStamp& DiskSaveWritten() const { return mWritten; }
  // Whether the last begin or commit failed because the file was not what the
  // caller knew, and whether a person asked then said No.
  bool DiskSaveChanged() const { return mChanged; }
  bool DiskSaveDeclined() const { return mDeclined; }
  // Puts the written content in place of the target. False, the target untouched
  // and DISK_GetLastError() set, when any write failed or a step of the
  // replacement fails.
  bool DiskSaveCommit();
  // Drops the temporary; the target stays as it was.
  void DiskSaveAbandon();
  // Why a write to the open save failed, as a clause (the words of
  // DISK_GetLastReason: "the disk is full"); "" while none has.
  CDatString DiskSaveWriteFailure() const;

 private:
  class CStream;
  // Keeps what the helper said of the file before the helper goes.
  void TakeOutcome();

  win32::FileSave* mSave = nullptr;  // owned while a save is open
  CStream* mStream = nullptr;        // owned while a save is open
  win32::FileStamp mWritten;
  bool mChanged = false;
  bool mDeclined = false;
};

}  // namespace TRV
