// The open database as the automation objects share it: where it lies, who is
// logged in, and the reads and changes of its records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vss/SsAuto.h"
#include "vss/VssStore.h"

// The root project's item number.
constexpr uint32_t kVssRootId = 1;

// Holds the database's lock while it lives.
class CVssLock {
 public:
  explicit CVssLock(const std::string& folder);
  ~CVssLock();
  CVssLock(const CVssLock&) = delete;
  CVssLock& operator=(const CVssLock&) = delete;
  bool Held() const { return mFd >= 0; }

 private:
  int mFd = -1;
};

class CVssDb {
 public:
  // Opens the database of the settings file `ini` as `user` (empty: the login
  // name of the process), checking `password`.
  static HRESULT Open(const std::string& ini, const std::string& user, const std::string& password,
                      std::shared_ptr<CVssDb>& db);

  const std::string& Folder() const { return mFolder; }
  const std::string& Ini() const { return mIni; }
  const std::string& Name() const { return mName; }
  const std::string& User() const { return mUser; }
  bool MultipleCheckouts() const;

  HRESULT ReadItem(uint32_t id, VssItemRecord& record) const;
  // Replaces the record of an item that is there, in one step; the caller holds
  // the lock. VSS_E_ITEMNOTFOUND when there is no record to replace.
  HRESULT WriteItem(uint32_t id, const VssItemRecord& record) const;
  // Writes the record of a new item: the one place records are made. Made only
  // where nothing is; VSS_E_DAMAGED, with nothing written, when anything stands
  // at the item's name. The caller holds the lock.
  HRESULT CreateItem(uint32_t id, const VssItemRecord& record) const;
  // A new item number, one no record or version file has; the caller holds the
  // lock. A counter that cannot be read or names a number in use is set past the
  // highest number in use (the data folder is listed once, and the mending
  // logged); VSS_E_DAMAGED when that cannot be done.
  HRESULT NewItemId(uint32_t& id) const;
  // The item at `spec` ("$/..." or relative to `current`); deleted ones only with
  // `deleted`.
  HRESULT Find(const std::string& spec, const std::string& current, bool deleted, uint32_t& id) const;
  // The spec of an item ("$/" for the root).
  HRESULT Spec(uint32_t id, std::string& spec) const;
  // The child of project `project` named `name`, not deleted and not `except`, in
  // `found` (0 when none). VSS_E_DAMAGED when there is none among the children that
  // can be read but one cannot: it may be the one of that name.
  HRESULT FindChild(const VssItemRecord& project, const std::string& name, uint32_t except, uint32_t& found) const;

  // The file of version `version` of file item `id`.
  std::string VersionPath(uint32_t id, uint32_t version) const;
  // What the file of the newest version of `file` must hold; null when its record
  // predates the checks.
  static const VssContentCheck* NewestCheck(const VssItemRecord& file);

  // The current user's working folder of project `id` ("" when none), inherited
  // from the nearest ancestor that has one.
  HRESULT WorkingFolder(uint32_t id, std::string& folder) const;
  HRESULT SetWorkingFolder(uint32_t id, const std::string& folder) const;

  // Whether two user or item names are the same name (ASCII letters in any case).
  static bool SameName(const std::string& a, const std::string& b);

 private:
  bool ItemNumberTaken(uint32_t id) const;
  HRESULT HighestItemNumber(uint32_t& highest) const;

  std::string mFolder;  // the database folder, ending without '/'
  std::string mIni;     // full path of its settings file
  std::string mName;
  std::string mUser;
};

// ---- Files --------------------------------------------------------------------------

// `path` with '\' as '/', made absolute from the working folder.
std::string VssNativePath(const std::string& path);
// Writes `bytes` to a new file beside `path` with `mode` and puts it in place.
bool VssReplaceFile(const std::string& path, const std::string& bytes, unsigned mode);
enum class VssCreateResult {
  kCreated,
  kExists,  // something stands at the name: it was left as it was
  kFailed,  // nothing was made
};
// Writes `bytes` as a new file at `path` with `mode`, only where nothing is (not
// even a link): written whole beside it first, then given the name in a step
// that never replaces one.
VssCreateResult VssCreateFile(const std::string& path, const std::string& bytes, unsigned mode);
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
// `to` is left as it was.
VssCopyResult VssCopyFile(const std::string& from, const std::string& to, unsigned mode,
                          const VssContentCheck* expected, VssContentCheck* made);
// Copies `from` to a new file `to` with `mode` as VssCreateFile makes one;
// `made` receives the length and digest of what was copied.
VssCopyResult VssCopyToNewFile(const std::string& from, const std::string& to, unsigned mode,
                               VssContentCheck& made);
// Whether the two files hold the same bytes; false when either cannot be read.
bool VssSameFiles(const std::string& a, const std::string& b);
// Makes the file read-only (no write permission for anyone) or writable by its
// owner; false when it does not exist.
bool VssSetReadOnly(const std::string& path, bool readOnly);
// Whether the file holds a NUL byte in its first 8 KiB.
bool VssLooksBinary(const std::string& path);
// Whole small files.
bool VssReadSmallFile(const std::string& path, std::string& bytes);
