// Saving a file in a folder others may write to, and opening one to read.
//
// Every save of the platform layers and of the kernel goes through FileSave: the
// new content is written into a temporary file beside the target (a unique name
// that tells whose it is, created with O_CREAT|O_EXCL|O_NOFOLLOW, so a link
// planted at that name is never followed), given the target's mode, synced,
// renamed over the target, and the folder synced. Whoever opens the target finds
// the old file or the new one, never a part; a failed save leaves the old file as
// it was. Temporaries left behind by a save that was killed are removed at the
// next save of the same target once their owner process is gone (within a
// StaleTempBatch, the folder is looked at once for all the saves of the batch),
// or, in a folder whose owner clears them, when the owner next opens it.
#pragma once

#include <sys/types.h>

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "win32/FileStamp.h"

namespace win32 {

// The mode a new file gets from the C library: read and write for all, less the
// process's umask.
mode_t NewFileMode();

class FileSave {
 public:
  FileSave() = default;
  // Abandons a save that was begun and not committed: the temporary is removed.
  ~FileSave();
  FileSave(const FileSave&) = delete;
  FileSave& operator=(const FileSave&) = delete;

  // What Begin does when the file on disk is not what its writer knew.
  enum class Asking {
    kAsk,     // asks the program's question (AskFileChange); No, or no question, refuses
    kRefuse,  // refuses, naming the file: a writer that holds a lock others wait on
  };
  // Starts a save of `path`. A file the folder holds in other letters is the file
  // meant: the save replaces it under the disk's spelling (TargetPath), never
  // making a second beside it. First the file there is compared with `known`,
  // what the writer knows of it (the stamp of the bytes it read or last wrote, or
  // an empty stamp for a new file; see win32/FileStamp.h): when another program
  // changed, replaced, moved or deleted it, or made a file where the writer knew
  // none, the save goes on only when the program's person says Yes to a question
  // naming it (`asking`). A file a save box was told to replace counts as known
  // as the box saw it (TakeReplaceConfirmed). Then removes the target's stale
  // temporaries and creates a new temporary beside it with the target's
  // permission bits (`newMode` when the target does not exist yet). False, with
  // Error() set, when the file was not what the writer knew (Changed, and
  // Declined when a person said No), when the target exists but is read-only or
  // is not a regular file ("Access denied"), when it is a link (TargetIsLink),
  // or the temporary cannot be created.
  bool Begin(const std::string& path, mode_t newMode, const FileStamp& known, Asking asking = Asking::kAsk);
  // Who clears the stale temporaries of a save's folder.
  enum class StaleTemps {
    kEachSave,  // every Begin looks for the target's own (see RemoveStaleTemps)
    // The folder's owner, which is the only writer of temporaries there, clears
    // them itself with RemoveStaleTempsInFolder (once, when it opens the folder):
    // Begin does not list the folder, so a folder of many files costs no more
    // per save than one of few.
    kByFolderOwner,
  };
  // The same for a store that owns its files and sets their modes itself (the
  // source-control store's read-only copies): the file gets exactly `mode`, and a
  // read-only target is replaced. Anything but a regular file is still refused.
  bool BeginWithMode(const std::string& path, mode_t mode, StaleTemps stale = StaleTemps::kEachSave);
  // The temporary's descriptor while a save is open, else -1. Callers may write
  // and seek through it; they must not close it.
  int Fd() const { return fd_; }
  // Writes all of `size` bytes at the current position; false (and the save is
  // doomed: Commit fails) on any error.
  bool Write(const void* data, size_t size);
  // Syncs and closes the temporary, renames it over the target and syncs the
  // folder. False, with the temporary removed and the target untouched, when a
  // write failed before, when another program changed the target since Begin
  // looked at it (Changed), or any of these steps fails. Afterwards Written() is
  // the stamp of the file as saved, for the writer's next save.
  bool Commit();
  // As Commit, but puts the file in place only where nothing is at the target's
  // name yet (another writer may have made it since Begin): then false, the
  // temporary removed, nothing else touched and `existed` true.
  bool CommitNew(bool& existed);
  // Removes the temporary; the target stays as it was.
  void Abandon();
  // What the last Commit put in place: the stamp a writer keeps for its next save
  // of the file (an empty stamp before a Commit succeeded).
  const FileStamp& Written() const { return written_; }
  // Whether Begin or Commit refused because the file on disk was not what the
  // writer knew (Change() says how); Declined() when a person was asked and said No.
  bool Changed() const { return change_.kind != FileChange::Kind::kNone; }
  bool Declined() const { return declined_; }
  const FileChange& Change() const { return change_; }
  // Why Begin, Write or Commit failed: "Access denied", "File not found",
  // "Disk full", "Changed by another program" or "Unknown error" ("" while
  // nothing failed); for a target that
  // is a link, a sentence naming it (see TargetIsLink); for a name too long to
  // save under (with what the temporary adds), a sentence naming it and the
  // longest name a file saved there may have.
  const std::string& Error() const { return error_; }
  // Why Begin, Write or Commit failed, as a clause a message puts after its own
  // words (see WhyNotWritten): "the disk is full", "it is read-only", "it is a
  // link"; "" while nothing failed.
  std::string Reason() const;
  // The system's error number behind Error() (ELOOP for a link); 0 while nothing
  // failed.
  int ErrorNumber() const { return errno_; }
  // Whether Begin refused because the target's name holds a symbolic link (to
  // anything): a save never replaces a link nor writes through one, so the link
  // and what it names are both left as they are. Error() then reads "\"<path>\"
  // is a link: it was not written, and the file it names is left as it is".
  bool TargetIsLink() const { return link_; }
  const std::string& TempPath() const { return temp_; }
  // The file the last Begin saves: its path as the disk spells it.
  const std::string& TargetPath() const { return target_; }

  // The name every temporary of `path` starts with ("<path>.saving."; the owner's
  // process id and a counter follow).
  static std::string TempPrefix(const std::string& path);
  // The longest file name (without its folder) a save can take: its temporary's
  // name, with the largest process id (7 digits) and counter (10 digits), must fit
  // the file system's 255 bytes. A longer name saves only while both are short.
  static constexpr size_t kMaxTargetName = 255 - (sizeof ".saving." - 1) - 7 - 1 - 10;
  // Removes the temporaries of `path` whose owner process no longer runs; returns
  // how many were removed. Only names of the temporaries' form are removed, and a
  // link among them is removed itself, never what it names. Outside a batch the
  // folder is listed on each call; within one, see StaleTempBatch.
  static int RemoveStaleTemps(const std::string& path);
  // Removes every temporary in `folder` (of any target) whose owner process no
  // longer runs, by the same rule as RemoveStaleTemps, with one listing of the
  // folder; returns how many were removed (0 when it cannot be listed). For the
  // owner of a folder whose saves skip the look (StaleTemps::kByFolderOwner).
  static int RemoveStaleTempsInFolder(const std::string& folder);

  // While one lives (on any thread; batches nest), each folder is listed for stale
  // temporaries once, by the first save into it, and the temporaries found are
  // remembered for each target: every later save in that folder removes its own
  // target's without listing the folder again, so saving every file of a folder
  // costs one listing rather than one per file. A temporary that a save killed
  // while the batch ran leaves is removed by the next save after the batch.
  class StaleTempBatch {
   public:
    StaleTempBatch();
    ~StaleTempBatch();
    StaleTempBatch(const StaleTempBatch&) = delete;
    StaleTempBatch& operator=(const StaleTempBatch&) = delete;
  };

 private:
  void Fail(int error);
  bool Finish(bool onlyNew, bool& existed);
  // Clears what a save before left and refuses a link at `path`.
  bool Reset(const std::string& path);
  bool Open(const std::string& path, mode_t mode, bool ownMode, StaleTemps stale);
  // Compares the target with `known` and asks as `asking` says; false when the
  // save may not go on (change_ and declined_ then say why).
  bool CheckKnown(const std::string& path, const FileStamp& known, Asking asking);
  // Whether the target is still as Begin left it (`seen_`).
  bool StillAsSeen() const;

  std::string target_;
  std::string temp_;
  std::string error_;
  int fd_ = -1;
  int errno_ = 0;
  bool failed_ = false;
  bool link_ = false;  // Begin found a link at the target's name
  bool declined_ = false;
  bool stamped_ = false;  // begun by Begin: Commit checks the target and stamps the result
  FileChange change_;
  FileStamp written_;
  // The target as Begin last saw it (after any question): Commit puts the new
  // file in place only while it is still so.
  bool seenExists_ = false;
  struct stat seen_ {};
};

// Why a file could not be saved at `path`, told before anything is made, in
// words that name the place ("/x/prefs is a folder", "the folder /x is
// read-only"); empty when nothing stands in the way that can be seen without
// writing. The target must be a regular file that is not read-only, or nothing;
// a link at its name is refused as a save refuses it. The folders on the way to
// it must be folders; with `makeFolders` the missing ones would be made, so the
// nearest folder that is there must take new entries, else the target's own
// folder must be there and take them. A folder with no write bit is read-only
// for every user, root too, as a read-only file is.
std::string WhyNotSavable(const std::string& path, bool makeFolders);

// `path` with its last name spelt as the disk holds the file (or link) it names,
// which may be in other letters: names are one file whatever their case, as in
// the save box, so a write by this path replaces that file rather than making a
// second beside it. `path` itself when the name is there exactly, or when nothing
// but a folder, or nothing at all, has the name.
std::string DiskSpelling(const std::string& path);

// Why a write of the file at `path` failed with the system's error `error`, as a
// clause a message puts after its own words ("Cannot save X: <why>"): "the disk
// is full" (ENOSPC, EDQUOT, EFBIG), "the disk is read-only" (EROFS), and for a
// refusal what stands at the name: "it is a link", "it is a folder", "it is not a
// file", "it is marked immutable", "it is marked append-only", "it is read-only",
// "the folder F is read-only", "the folder F does not exist". A lock another
// program holds is not among these: its caller names the holder. Otherwise the
// system's own text for `error`, in lower case ("input/output error").
std::string WhyNotWritten(const std::string& path, int error);

// Why new files could not be written in the folder at `path`, told before
// anything is made, naming the place; empty when nothing stands in the way that
// can be seen without writing. It must be a folder that is not read-only (by the
// rule of WhyNotSavable), or, when it is missing, one that can be made: with
// `makeFolders` below the nearest folder that takes new entries, else in its
// own folder, which must be there.
std::string WhyNotWritableFolder(const std::string& path, bool makeFolders);

// Opens `path` for reading without waiting on a FIFO or device: the open does not
// block, and anything but a regular file is refused (errno EINVAL for a FIFO,
// socket or device, EISDIR for a folder). The descriptor returned reads
// normally (blocking) and is closed on exec; -1 on failure.
int OpenRegularFileRead(const char* path);

// The whole of the regular file at `path` in `bytes` when it holds at most `limit`
// bytes. Opened as OpenRegularFileRead does (a FIFO, socket or device is refused
// with errno EINVAL, a folder with EISDIR, never waited on); a file larger than
// `limit` is refused with EFBIG before anything is read, and so is one that grows
// past it while being read. Memory follows what was actually read. False with
// errno set and `bytes` empty on failure.
bool ReadRegularFile(const char* path, size_t limit, std::string& bytes);

// Opens `path` to be written in place, for the few files that are not saved whole
// (a log, a lock): a link at the name is never followed (errno ELOOP), a FIFO or
// device is neither waited on nor written (EINVAL), a folder is refused (EISDIR).
// A regular file is made with `mode` where nothing is; with `truncate` an existing
// one is emptied, only once it is known to be a regular file; with `append` every
// write goes to its end. `readToo` opens it for reading as well. The descriptor is
// blocking and closed on exec; -1 on failure.
int OpenRegularFileWrite(const char* path, bool truncate, bool append, bool readToo, mode_t mode);

}  // namespace win32
