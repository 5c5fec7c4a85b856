// What a writer knows of the file it is about to write over, and what the save
// finds there instead when another program changed it.
//
// A writer that read a file keeps its stamp (FileStamp::OfRead, or OfOpen when
// it read only part of it) and hands it to its save (win32::FileSave::Begin); a
// writer of a new file hands an empty stamp. The save compares the stamp with
// the file on disk before it writes anything (CompareWithDisk): a file whose
// bytes are no longer those the writer read, that is gone, that stands at the
// name in other letters now, or that is there where the writer knew of none, is
// another program's work, and the save asks the program's person before it
// replaces it (SetFileChangeQuestion), or refuses naming the file when the
// program has no person to ask.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace win32 {

// A 64-bit hash of bytes handed over in pieces of any size: the same bytes give
// the same value however they were cut. Enough to tell another program's change
// from the bytes a writer knows, at the speed of memory; not a defence against
// someone who makes two files of one hash on purpose.
class ContentHash {
 public:
  ContentHash();
  void Add(const void* data, size_t size);
  // The hash of everything added so far (more may be added after).
  uint64_t Value() const;
  // How many bytes were added.
  uint64_t Size() const { return size_; }

 private:
  void Stripe(const unsigned char* p);
  uint64_t lanes_[4];
  unsigned char tail_[32];  // the bytes of a stripe not yet whole
  size_t tailSize_ = 0;
  uint64_t size_ = 0;
};

struct FileChange;
class FileStamp;
FileChange CompareWithDisk(const std::string& target, const FileStamp& known);

// What a writer knows of a file: that none was there, or the file it read or
// wrote (its name as the disk spelt it, its size and identity, and the hash of
// its bytes where they were read).
class FileStamp {
 public:
  // Nothing at the name: what a writer of a new file knows.
  FileStamp() = default;
  // The file at `path` as it is now, read whole and hashed (at most `limit`
  // bytes: a larger file is known by its size and identity alone). Nothing at
  // the name, or a link or anything but a regular file there, gives the stamp of
  // no file.
  static FileStamp Of(const std::string& path, uint64_t limit = UINT64_MAX);
  // The regular file open as `fd`, read from `path`, whose bytes the reader took
  // as `bytes` (all of them).
  static FileStamp OfRead(const std::string& path, int fd, std::string_view bytes);
  // The regular file open as `fd`, read from `path`, of which the reader read only
  // a part: its identity (device, inode, size, change times) tells a later change,
  // except for a file changed so lately that a change in the same instant would
  // leave those as they are: such a file's bytes are read and hashed now.
  static FileStamp OfOpen(const std::string& path, int fd);
  // The file a save just put at `path` (as the disk spells it), as `st` shows it,
  // of the bytes whose hash is `hash`.
  static FileStamp OfWritten(const std::string& path, const struct stat& st, const ContentHash& hash);

  // This stamp for the file now at `path`, where its writer moved it (a rename
  // it made itself): the stamp under the new name when the file there is the one
  // stamped (the same device and inode), else the stamp of no file.
  FileStamp MovedTo(const std::string& path) const;

  bool Exists() const { return exists_; }
  // The file's name (its last path component) as the disk spelt it; "" for none.
  const std::string& Name() const { return name_; }
  uint64_t Size() const { return size_; }
  // Whether the hash of the file's bytes is known (not only its identity).
  bool Hashed() const { return hashed_; }
  uint64_t Hash() const { return hash_; }
  // Whether `other` holds the same bytes as this: both no file, or both files of
  // one size and hash. False where either knows no hash.
  bool SameBytes(const FileStamp& other) const;
  // Whether `st`, the status of the file now at the stamp's name, tells by
  // itself that it is the file stamped, unchanged: the same identity, and a
  // stamp not taken so soon after a change that a later one could leave it
  // alike. False leaves the question to CompareWithDisk, which reads the
  // file's bytes where its identity cannot tell.
  bool UnchangedBy(const struct stat& st) const { return SameIdentity(st) && !recent_; }

 private:
  friend FileChange CompareWithDisk(const std::string& target, const FileStamp& known);
  // Takes the identity of the open regular file `fd` and the name of `path`.
  bool TakeIdentity(const std::string& path, int fd);
  // Whether `st` is the file this stamp was taken of, unchanged by its identity.
  bool SameIdentity(const struct stat& st) const;

  bool exists_ = false;
  bool hashed_ = false;
  // The file was written so lately when the stamp was taken that its identity
  // alone does not tell a later change.
  bool recent_ = false;
  std::string name_;
  uint64_t size_ = 0;
  uint64_t hash_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int64_t modifiedNs_ = 0;  // last change of the bytes
  int64_t changedNs_ = 0;   // last change of the bytes or the entry (no program sets it)
};

// How lately (in nanoseconds before a stamp is taken) a file may have changed
// for its identity alone not to be trusted to tell a later change: a change in
// the same tick of the file system's clock would leave its times as they were.
// Three seconds by default, the coarsest clock of the file systems in use. For
// tests; returns the window before.
int64_t SetRecentChangeWindow(int64_t nanoseconds);

// Adds what the open file `fd` holds from its start, at most `limit` bytes, to
// `hash`; false when it cannot be read or holds more than `limit`.
bool HashOpenFile(int fd, uint64_t limit, ContentHash& hash);

// What a save found at its target, compared with what its writer knew.
struct FileChange {
  enum class Kind {
    kNone,       // the file is as the writer knew it (or still none is there)
    kChanged,    // its bytes are not those the writer knew
    kGone,       // the file the writer knew is not there, nor any in other letters
    kOtherFile,  // it is gone, and another file has its name in other letters
    kMade,       // a file is there where the writer knew of none
  };
  Kind kind = Kind::kNone;
  std::string target;  // the path the writer gave
  std::string path;    // the file a save would write: the name as the disk spells it
  std::string known;   // the name the writer knew the file by (kOtherFile)

  explicit operator bool() const { return kind != Kind::kNone; }
  // The question a person is asked before the save goes on, naming the file as
  // the disk spells its name: "Q.dlg was changed by another program since it was
  // opened. Replace it with this version?"
  std::string Question() const;
  // Why a save did not go on, as a clause after the save's own words ("Cannot save
  // X: <why>"): "another program changed it since it was opened".
  std::string Reason() const;
};

// What stands at `target` (spelt as given; a file there in other letters is the
// file meant), compared with `known`. A link, a folder or anything but a regular
// file at the name is kNone: a save refuses those for their own reasons.
FileChange CompareWithDisk(const std::string& target, const FileStamp& known);

// The program's question before a save replaces another program's change: given
// the change, shows its Question() in the program's own box and returns true for
// Yes. Installed once by a program with a person (the studio, the conversation
// editor) at its start; a program without one installs none, and its saves then
// refuse such a file, naming it. Null removes the question.
void SetFileChangeQuestion(std::function<bool(const FileChange&)> question);
// Whether a question is installed.
bool HasFileChangeQuestion();
// Asks the installed question; false (refused) when none is installed.
bool AskFileChange(const FileChange& change);

// A save box that asked before `path` is replaced, and was told Yes, records the
// file as it was then: the next save of that file (by whichever writer) that
// knows of no file there replaces it without a second question, while it is
// still as it was when the person said Yes. Taken once.
void NoteReplaceConfirmed(const std::string& path);
// The record of NoteReplaceConfirmed when it names the regular file at `path`
// (the same device and inode); it is then forgotten. False otherwise.
bool TakeReplaceConfirmed(const std::string& path, FileStamp& confirmed);

// While one lives on a thread, the save box's question before it replaces the
// file at `path` says whether another program changed it since `known` was taken
// ("X already exists, and another program changed it since it was opened. Do you
// want to replace it?"): a document's own file, chosen again in Save As.
class KnownFileForSaveBox {
 public:
  KnownFileForSaveBox(const std::string& path, const FileStamp& known);
  ~KnownFileForSaveBox();
  KnownFileForSaveBox(const KnownFileForSaveBox&) = delete;
  KnownFileForSaveBox& operator=(const KnownFileForSaveBox&) = delete;
  // The words the save box adds after "X already exists" for `chosen`: ", and
  // another program changed it since it was opened", or "".
  static std::string NoteFor(const std::string& chosen);

 private:
  const KnownFileForSaveBox* outer_;
  std::string path_;
  FileStamp known_;
};

}  // namespace win32
