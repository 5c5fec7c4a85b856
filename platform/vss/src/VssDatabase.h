// The open database as the automation objects share it: where it lies, who is
// logged in, and the reads and changes of its records.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vss/SsAuto.h"
#include "vss/VssStore.h"
#include "win32/FileSave.h"

// The root project's item number.
constexpr uint32_t kVssRootId = 1;

// ---- Records --------------------------------------------------------------------------

// The text of a list of numbers as a record's file holds it ("1,2,3"), made
// before: a list that starts with the same numbers takes it as it is.
struct VssListText {
  const std::vector<uint32_t>* numbers = nullptr;  // null: nothing known
  std::string_view text;
};
// VssItemRecordFormat and VssItemRecordFormattedSize with the text of a list
// made before; the same bytes as without it. `listAt` and `listSize` receive
// where the record's list of children is in the bytes.
std::string VssItemRecordFormat(const VssItemRecord& record, const VssListText& known, size_t& listAt,
                                size_t& listSize);
size_t VssItemRecordFormattedSize(const VssItemRecord& record, const VssListText& known);
// VssItemRecordFormat into `bytes`, whose old content goes and whose buffer is
// used when it is large enough.
void VssItemRecordFormatInto(const VssItemRecord& record, const VssListText& known, std::string& bytes,
                             size_t& listAt, size_t& listSize);

// The bytes of a record or a project's record as one thread reads or writes them,
// lent for one use and kept for the next: a project of many children has its
// record read, copied and written whole at every Add to it, and buffers of that
// size made and freed each time have the C library give the memory back to the
// system and take it again at the next Add. A value grown past kVssKeptBuffer
// bytes is let go after its use; a use inside another gets a value of its own.
constexpr size_t kVssKeptBuffer = size_t(1) << 20;
inline size_t KeptBytes(const std::string& bytes) { return bytes.capacity(); }
inline size_t KeptBytes(const VssItemRecord& record) { return record.children.capacity() * sizeof(uint32_t); }
// Empties the value, keeping its buffers.
inline void ClearKept(std::string& bytes) { bytes.clear(); }
inline void ClearKept(VssItemRecord& record) {
  std::vector<uint32_t> children = std::move(record.children);
  children.clear();
  record = VssItemRecord();
  record.children = std::move(children);
}
template <class T>
class CKept {
 public:
  CKept() : mKept(Slot()), mValue(mKept.lent ? mOwn : mKept.value) {
    mLent = !mKept.lent;
    mKept.lent = true;
    ClearKept(mValue);
  }
  ~CKept() {
    if (!mLent) return;
    if (KeptBytes(mKept.value) > kVssKeptBuffer) mKept.value = T();
    mKept.lent = false;
  }
  CKept(const CKept&) = delete;
  CKept& operator=(const CKept&) = delete;
  // Empty when lent; its buffers are kept.
  T& Get() { return mValue; }

 private:
  struct Kept {
    T value;
    bool lent = false;
  };
  static Kept& Slot() {
    thread_local Kept kept;
    return kept;
  }
  Kept& mKept;
  T mOwn;
  T& mValue;
  bool mLent = false;
};

// Where a store file is saved: the data folder is the store's own, and its
// saves leave the clearing of stale temporaries to the database's open (see
// CVssDb::Open); a folder of local copies that the store has cleared since it
// opened is not looked at again (see CVssDb::LocalCopyPlace); anywhere else each
// save clears its target's, listing the folder.
enum class VssSavePlace {
  kOutside,
  kDataFolder,
  kClearedLocalFolder,
};

// Holds the database's lock while it lives. The lock file is opened as the
// registry's is: a link at its name (to anything) or anything but a regular file
// is never opened, created through or locked; the lock is then not held, and the
// reason logged with the lock file's name.
class CVssLock {
 public:
  explicit CVssLock(const std::string& folder);
  ~CVssLock();
  CVssLock(const CVssLock&) = delete;
  CVssLock& operator=(const CVssLock&) = delete;
  bool Held() const { return mFd >= 0; }
  // Why the lock is not held: VSS_E_STOREIO with the system's error number when
  // the lock file cannot be opened or locked (a read-only disk), E_FAIL for
  // something else in its place.
  HRESULT Failure() const { return mFailure; }
  // Why the lock is not held, in words for people that name the lock's file
  // (and, when another program keeps it, that program); "" while it is held.
  const std::string& Words() const { return mWords; }

 private:
  int mFd = -1;
  HRESULT mFailure = S_OK;
  std::string mWords;
};

class CVssDb {
 public:
  // Opens the database of the settings file `ini` as `user` (empty: the login
  // name of the process), checking `password`. Once logged in, removes the
  // temporaries in the data folder that saves of processes no longer running
  // left (logged): the store's own saves there do not look for them.
  static HRESULT Open(const std::string& ini, const std::string& user, const std::string& password,
                      std::shared_ptr<CVssDb>& db);

  const std::string& Folder() const { return mFolder; }
  const std::string& Ini() const { return mIni; }
  const std::string& Name() const { return mName; }
  const std::string& User() const { return mUser; }
  bool MultipleCheckouts() const;

  // Reads a record of at most kVssMaxRecordSize bytes.
  HRESULT ReadItem(uint32_t id, VssItemRecord& record) const;
  // The bytes of `record` as WriteItem and CreateItem write them: the one place
  // the size of a record is checked. VSS_E_RECORDTOOLARGE, logged, when they
  // would be more than kVssMaxRecordSize, the most ReadItem reads; a change is
  // checked with it before anything of the change is written.
  HRESULT FormatRecord(const VssItemRecord& record, std::string& bytes) const;
  // The same check for a change about to be made, with the size counted rather
  // than the bytes made: S_OK when `record` would be written.
  HRESULT RecordFits(const VssItemRecord& record) const;
  // Replaces the record of an item that is there, in one step; the caller holds
  // the lock. VSS_E_ITEMNOTFOUND when there is no record to replace,
  // VSS_E_RECORDTOOLARGE (nothing written) as FormatRecord.
  HRESULT WriteItem(uint32_t id, const VssItemRecord& record) const;
  // Writes the record of a new item: the one place records are made. Made only
  // where nothing is; VSS_E_DAMAGED, with nothing written, when anything stands
  // at the item's name. The caller holds the lock.
  HRESULT CreateItem(uint32_t id, const VssItemRecord& record) const;
  // A new item number, one no file of the data folder has (record, version file
  // or anything else named for the number); the caller holds the lock. A counter
  // that cannot be read or names a number in use is set past the highest number
  // in use, and at the top of the range the lowest free number is taken (the
  // mending logged). A folder, FIFO or link in the counter's place is moved aside
  // under a name that says what it is (logged) and the counter made anew.
  // VSS_E_DAMAGED, with the reason logged, when no number can be had.
  HRESULT NewItemId(uint32_t& id) const;
  // Moves the file of version `version` of item `id`, which no record names (a
  // check-in killed after storing it left it), aside under a name that says what
  // it is ("<file>.unrecorded", numbered when taken), logged, never deleted.
  // True when nothing is there; false when what is there cannot be moved.
  bool SetAsideUnrecordedVersion(uint32_t id, uint32_t version) const;
  // The item at `spec` ("$/..." or relative to `current`); deleted ones only with
  // `deleted`.
  HRESULT Find(const std::string& spec, const std::string& current, bool deleted, uint32_t& id) const;
  // The spec of an item ("$/" for the root).
  HRESULT Spec(uint32_t id, std::string& spec) const;
  // The child of project `project` named `name`, not deleted and not `except`, in
  // `found` (0 when none). VSS_E_DAMAGED when there is none among the children that
  // can be read but one cannot: it may be the one of that name. Found through the
  // project's name index: see ChildIndex.
  HRESULT FindChild(uint32_t project, const std::string& name, uint32_t except, uint32_t& found) const;

  // An item whose record names `project` as its project and `name` as its name
  // (not deleted) but which the project's record does not list, in `found` (0
  // when none): a project whose list lost a child, or an add that stopped
  // between the item's record and its project's. Found through an index of the
  // items' places (see PlaceIndex), read again for the item found.
  HRESULT UnlistedChild(uint32_t project, const std::string& name, uint32_t& found) const;
  // Reads the record of `child`, listed by `project`: VSS_E_DAMAGED, reported,
  // when it names another project, as ReadItem for the rest.
  HRESULT ReadChild(uint32_t project, uint32_t child, VssItemRecord& record) const;

  // ---- Changes of several steps ----
  // What a change of several steps (a check-out, check-in, undo or add) is about
  // to do, written before its first step and removed after its last: a change
  // stopped part-way (a kill, a crash, a power cut) is finished or undone by the
  // next change of the same user on the same machine, or when that user next
  // opens the database (see VssIntent). The caller holds the lock; VSS_E_STOREIO
  // (nothing done) when it cannot be written.
  HRESULT BeginIntent(const VssIntent& intent) const;
  // Removes the intent of the change just done; logged when it cannot be.
  void EndIntent() const;
  // The intent this user's change on this machine left when it stopped; false
  // when there is none. A file there that does not read as one is moved aside
  // (".damaged"), said, and false returned. The caller holds the lock.
  bool PendingIntent(VssIntent& intent) const;
  // The file that holds this user's intent on this machine.
  std::string IntentPath() const;

  // The file of version `version` of file item `id`.
  std::string VersionPath(uint32_t id, uint32_t version) const;
  // What the file of the newest version of `file` must hold; null when its record
  // predates the checks.
  static const VssContentCheck* NewestCheck(const VssItemRecord& file);

  // How a local copy at `local` is saved: the first save into its folder since
  // the store opened clears the temporaries that stopped saves left there, as
  // the open does for the data folder, and the saves after it skip the look
  // (kClearedLocalFolder), so that a copy put into a working folder of many
  // files does not list every one of them. kOutside (each save looks for its
  // own) when the folder is not there yet or cannot be listed.
  VssSavePlace LocalCopyPlace(const std::string& local) const;

  // The current user's working folder of project `id` ("" when none), inherited
  // from the nearest ancestor that has one.
  HRESULT WorkingFolder(uint32_t id, std::string& folder) const;
  HRESULT SetWorkingFolder(uint32_t id, const std::string& folder) const;
  // S_OK when the users' file reads as one and this user's records in it are
  // read (or the file is gone); else VSS_E_DAMAGED (or the read's failure),
  // reported with `consequence`.
  HRESULT UsersFileSound(const std::string& consequence) const;

  // Whether two user or item names are the same name (ASCII letters in any case).
  static bool SameName(const std::string& a, const std::string& b);

 private:
  // Which file a record was read from: a write by anyone puts a new file in place
  // (a rename), so a record whose file has the same identity is the one read.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // nanoseconds since 1970
    bool operator==(const FileIdentity&) const = default;
  };
  // The children of one project by folded name, built from their records once
  // and then kept valid by this store's own writes; built again whenever the
  // project's record on disk is not the one it was built from (another user
  // added or renamed a child). A name maps to its live child (first listed) and
  // its deleted ones.
  struct ChildIndex {
    FileIdentity identity;  // of the project record it was built from
    VssItemRecord project;  // that record
    struct Child {
      std::string folded;
      bool deleted = false;
      bool listed = false;  // in the project's list (a new item is written first)
    };
    std::unordered_map<uint32_t, Child> byId;
    std::unordered_map<std::string, std::vector<uint32_t>> byName;  // in list order
    std::vector<uint32_t> unreadable;  // listed children whose record could not be read
  };
  // Looks `name` up among the children of `project`: the live child in `live`,
  // the first deleted one in `deleted` (0 when none, `except` never).
  // VSS_E_DAMAGED as FindChild; the project's own failures as ReadItem.
  HRESULT LookUpChild(uint32_t project, const std::string& name, uint32_t except, uint32_t& live,
                      uint32_t& deleted) const;
  // Whether project `project` has an index current with its record on disk, whose
  // record is live and named `folded`: that record was read whole when the index
  // was built (or written by this store since), so that a path through a project
  // of many children does not read and copy its record again at every lookup.
  // The caller holds mCacheMutex.
  bool IndexedAs(uint32_t project, const std::string& folded) const;
  // The index of `project`, current with its record on disk; null with `hr` set
  // when the record cannot be read. The caller holds mCacheMutex.
  ChildIndex* CurrentIndex(uint32_t project, HRESULT& hr) const;
  // Keeps the index of the item's project (or the project's own) valid after
  // this store wrote `record` for item `id`.
  void NoteWritten(uint32_t id, const VssItemRecord& record) const;
  HRESULT ReadItemFile(uint32_t id, VssItemRecord& record, FileIdentity* identity) const;
  // Reports the record `path` damaged for `why`: logged once for each version of
  // the file, the thread's error information every time.
  void ReportDamagedRecord(const std::string& path, const FileIdentity& identity, const std::string& why) const;
  // S_OK when a record of `size` bytes is read back; else VSS_E_RECORDTOOLARGE,
  // logged.
  HRESULT CheckRecordSize(const VssItemRecord& record, size_t size) const;
  bool ItemNumberTaken(uint32_t id) const;
  // The numbers that files of the data folder are named for, listed again only
  // when the counter is not the file this store last wrote or listed beside;
  // the records of numbers not seen before are read for the place index. The
  // caller holds mCacheMutex.
  HRESULT ListItemNumbers() const;
  HRESULT CurrentItemNumbers() const;
  // Notes item `id` at `parent` under its folded name in the place index.
  void NotePlace(uint32_t id, uint32_t parent, const std::string& folded) const;
  HRESULT MendCounterPlace(const std::string& path) const;

  std::string mFolder;  // the database folder, ending without '/'
  std::string mIni;     // full path of its settings file
  std::string mName;
  std::string mUser;

  // The project records parsed last and the bytes they were parsed from: a
  // project of many children is read at every lookup of a path through it and
  // read and written at every Add to it, and bytes that are the ones parsed (or
  // written) last for that project are not parsed again. A few projects are
  // kept (a path's), the least lately used making room. Guarded by its own
  // mutex, which is taken inside mCacheMutex, never around it.
  // When this store wrote them, the text of the children's list in the bytes is
  // known too, and the next record formatted whose list starts with the same
  // numbers (the project with one more child) takes it as it is.
  struct ParsedProject {
    uint32_t id = 0;  // 0 while empty
    std::string bytes;
    VssItemRecord record;
    size_t listAt = 0;
    size_t listSize = std::string::npos;  // npos: not known
    uint64_t used = 0;                    // mParsedClock when last used
  };
  void KeepParsed(uint32_t id, const std::string& bytes, const VssItemRecord& record, size_t listAt,
                  size_t listSize) const;
  // FormatRecord, with where the list of children went in `bytes`.
  HRESULT FormatRecord(const VssItemRecord& record, std::string& bytes, size_t& listAt, size_t& listSize) const;
  // The list last written, for formatting; the caller holds mParsedMutex.
  VssListText KnownList() const;
  mutable std::mutex mParsedMutex;
  mutable ParsedProject mParsed[8];
  mutable uint64_t mParsedClock = 0;
  mutable const ParsedProject* mLastWritten = nullptr;  // in mParsed, or null

  mutable std::mutex mCacheMutex;  // guards the members below
  mutable std::unordered_map<uint32_t, ChildIndex> mIndexes;  // by project item number
  mutable std::unordered_set<uint32_t> mNumbersInUse;         // from the last listing
  mutable uint32_t mHighestInUse = 0;
  mutable bool mNumbersListed = false;
  mutable FileIdentity mCounterSeen;  // the counter file this store last wrote or listed beside
  // The place index: each item's project and folded name, as its record said
  // when this store read it (a new number) or wrote it; an item renamed by
  // another hand is found under its old name, and read again before it counts.
  mutable std::unordered_map<uint32_t, std::pair<uint32_t, std::string>> mPlaces;
  mutable std::map<std::pair<uint32_t, std::string>, std::vector<uint32_t>> mByPlace;  // numbers by place
  // The damaged records already logged, by path and identity.
  mutable std::set<std::pair<std::string, std::pair<ino_t, int64_t>>> mReportedDamage;
  // The folders of local copies cleared of stale temporaries, by (device, inode).
  mutable std::set<std::pair<dev_t, ino_t>> mClearedLocalFolders;
};

// Finishes or puts back the change this user's intent on this machine names,
// left by a change that stopped part-way (see VssIntent), logging what was done;
// that, in words for people ("" when nothing needed saying). An intent that
// cannot be settled (a record that cannot be read or written) stays, to be
// tried again by the next change. The caller holds the lock.
std::string VssResumeStopped(const std::shared_ptr<CVssDb>& db);

// Logs `what` and its `consequence` ("nothing was changed"), and makes `what`
// the thread's error information (vss/OleAuto.h): what the call about to return
// must tell a person, in words that name the file concerned.
void VssReport(const std::string& what, const std::string& consequence);
// Makes `what` the thread's error information without logging it.
void VssSetErrorText(const std::string& what);

// The machine's name, as check-outs and intents record it.
std::string VssMachineName();

// Counts one durable step of a change (a file of the database or a local copy
// put in place, a mode set, an intent written or removed). With the environment
// variable TRV_VSS_STOP_AFTER set to N, the process is killed (SIGKILL) right
// after its N-th step: how the tests stop a change at each of its steps.
void VssStep();

// ---- Files --------------------------------------------------------------------------

// `path` with '\' as '/', made absolute from the working folder.
std::string VssNativePath(const std::string& path);
// Writes `bytes` to a new file beside `path` with `mode` and puts it in place;
// false, errno set, when it cannot.
bool VssReplaceFile(const std::string& path, const std::string& bytes, unsigned mode,
                    VssSavePlace place = VssSavePlace::kOutside);
enum class VssCreateResult {
  kCreated,
  kExists,  // something stands at the name: it was left as it was
  kFailed,  // nothing was made
};
// Writes `bytes` as a new file at `path` with `mode`, only where nothing is (not
// even a link): written whole beside it first, then given the name in a step
// that never replaces one. errno tells why for kFailed.
VssCreateResult VssCreateFile(const std::string& path, const std::string& bytes, unsigned mode,
                              VssSavePlace place = VssSavePlace::kOutside);
enum class VssCopyResult {
  kCopied,
  kSourceBad,     // `from` cannot be read, or its bytes are not the ones expected
  kTargetBad,     // the copy cannot be written or put in place
  kTargetExists,  // VssCopyToNewFile: something stands at `to`, left as it was
};
// Copies `from` to a new file beside `to` and puts it in place; the copy gets
// `from`'s bytes and `mode`. Missing folders above `to` are made. With a known
// `expected`, `to` is replaced only when `from` holds exactly those bytes; `made`
// (when given) receives the length and digest of what was copied. On any failure
// `to` is left as it was, and errno tells why.
VssCopyResult VssCopyFile(const std::string& from, const std::string& to, unsigned mode,
                          const VssContentCheck* expected, VssContentCheck* made,
                          VssSavePlace place = VssSavePlace::kOutside);
// Copies `from` to a new file `to` with `mode` as VssCreateFile makes one;
// `made` receives the length and digest of what was copied. errno tells why
// it failed.
VssCopyResult VssCopyToNewFile(const std::string& from, const std::string& to, unsigned mode,
                               VssContentCheck& made, VssSavePlace place = VssSavePlace::kOutside);
// Whether the two files hold the same bytes; false when either cannot be read.
bool VssSameFiles(const std::string& a, const std::string& b);
// Whether the file at `path` holds exactly what `expected` says (its length and
// digest); false when it cannot be read.
bool VssFileHolds(const std::string& path, const VssContentCheck& expected);

// A copy made in two steps, for a change whose record must be written between
// them: Stage writes `from` whole into a temporary beside `to` (missing folders
// above it made), checked as VssCopyFile checks it; Commit puts it in place, with
// its mode. Until Commit, `to` keeps its bytes and its mode; destroyed before,
// the copy leaves nothing behind.
class CVssStagedCopy {
 public:
  CVssStagedCopy() = default;
  CVssStagedCopy(const CVssStagedCopy&) = delete;
  CVssStagedCopy& operator=(const CVssStagedCopy&) = delete;
  // kCopied when the copy waits to be committed; errno tells why it did not.
  VssCopyResult Stage(const std::string& from, const std::string& to, unsigned mode,
                      const VssContentCheck* expected, VssContentCheck* made, VssSavePlace place);
  // False, errno set and `to` as it was, when the copy cannot be put in place.
  bool Commit();

 private:
  win32::FileSave mSave;
  bool mStaged = false;
};
// Makes the file read-only (no write permission for anyone) or writable by its
// owner; false, errno set, when it does not exist, its name holds a link (what a
// link names is never changed) or its mode cannot be changed. A file already as
// asked is not touched.
bool VssSetReadOnly(const std::string& path, bool readOnly);
// Whether the local file's name is a symbolic link (to anything, or to nothing).
bool VssIsLink(const std::string& path);
// Whether the file holds a NUL byte in its first 8 KiB.
bool VssLooksBinary(const std::string& path);
// Whole small files of at most kVssMaxRecordSize bytes (records, the settings
// and users' files); errno set on failure.
bool VssReadSmallFile(const std::string& path, std::string& bytes);
