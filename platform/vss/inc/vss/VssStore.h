// The database behind the automation interfaces of vss/SsAuto.h, and the tools to
// make one.
//
// A database is a folder:
//   srcsafe.ini       profile file; section "Database": "Name" (the database's
//                     name), "Multiple_Checkouts" ("Yes": a file may be checked out
//                     by several users at once), "Lock_Wait" (how long a change
//                     waits for the lock another program holds, in seconds, 0 to
//                     3600; 10 when not given)
//   users.ini         profile file; section "User.<name>": "Salt", "Hash" (hex),
//                     "Rounds" (PBKDF2-HMAC-SHA256); section "Folders.<name>": the
//                     user's working folder of each project, by item number
//   data/lock         the lock every change is made under
//   data/next         the next item number
//   data/NNNNNNNN.item  one record per item (the root project is 00000001)
//   data/NNNNNNNN.vK    version K of file item NNNNNNNN, stored whole
//   data/intent-U-M     what a change of user U on machine M is about to do,
//                       while it is being done (see VssIntent)
// The folder and its files are made with the owner's permissions only (0700 and
// 0600), since they hold the password hashes.
//
// Item records are profile files too: section "Item" ("Format", "Name", "Type",
// "Parent", "Deleted", "Binary", "Deltas", "Version", "Children"), sections
// "Checkout1" ... for the current check-outs ("Exclusive" among their keys) and
// "Version1" ... for the history of a file ("Size" and "Sha256" of the version's
// file among their keys). Texts are written in double quotes with '\' escapes
// (\\, \n, \r, \xHH for other control characters), so that every text reads
// back as it was written.
//
// Records are written in format 2 ("Format=2", the first key), which ends with
// the line "[End]": a record cut short is told from a whole one and refused as
// damaged. Records of format 1 (no "Format" key, no "[End]", no "Exclusive",
// "Size" or "Sha256") are still read: their check-outs count as exclusive and
// their versions are handed out unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/FileSave.h"
#include "win32/FileStamp.h"
#include "win32/Profile.h"

// The largest record file the store writes, and so the largest it reads, in
// bytes. A change that would grow a record past it is refused before anything
// is written (VSS_E_RECORDTOOLARGE); the store's profile files share the limit.
constexpr size_t kVssMaxRecordSize = PROFILE_MAX_FILE_SIZE;

// Names of users: 1 to 31 letters, digits, blanks, '.', '_' and '-', not starting
// or ending with a blank.
bool VssIsValidUserName(const char* name);
// Names of items: 1 to 255 characters, no control characters, none of
// \ / : * ? " < > | = $ @ ; , and no blank at either end.
bool VssIsValidItemName(const char* name);
// The longest name of a file the store takes, in bytes: every copy it writes
// (Get, Check Out, Undo Check Out) is saved under a temporary name beside it,
// and a longer name would be added and then never written back. Add refuses a
// longer one by name (VSS_E_NAMETOOLONG), and so do the commands that write a
// local copy of a longer name.
constexpr size_t kVssMaxFileName = win32::FileSave::kMaxTargetName;

// The program's report of damage a person is to see (a record of the database
// that cannot be read, said once per damage, wherever the store first meets it:
// opening a workspace, refreshing its status): `text` names the file and why. The
// store says it on standard error either way; null removes the report.
void VssSetDamageReport(void (*report)(const char* text));

// While one lives on this thread, the store's writes of the local copy `path`
// (the fresh copy of a Get, a check-out or an undo) first look at the file there
// as a save does (win32::CompareWithDisk against `known`, what the caller knows of
// it): a file another program changed, replaced, moved or deleted since is left
// as it is, and the operation fails with VSS_E_LOCALCHANGED, recording nothing.
class VssKnownLocalCopy {
 public:
  VssKnownLocalCopy(const std::string& path, const win32::FileStamp& known);
  ~VssKnownLocalCopy();
  VssKnownLocalCopy(const VssKnownLocalCopy&) = delete;
  VssKnownLocalCopy& operator=(const VssKnownLocalCopy&) = delete;
  // What another program did to the file at `path` (a full path), as the
  // innermost known copy of that path tells; kNone when none names it.
  static win32::FileChange ChangeAt(const std::string& path);

 private:
  const VssKnownLocalCopy* outer_;
  std::string path_;  // full, as the store writes it
  win32::FileStamp known_;
};

// Makes a database named `name` in `folder` (made if missing; it must not hold a
// database yet, nor any of a database's files) with its root project "$/".
// False, leaving what the folder held as it was (the reason logged), when it
// cannot.
bool VssStoreCreateDatabase(const char* folder, const char* name);
// The same, with why it could not in `why` ("" when it could); `databaseThere`
// is true when the reason is a database or one of its files found in the folder
// (a program that saw none there before, VssStoreFileInTheWay, was raced by
// another making one), false for the system's reasons.
bool VssStoreCreateDatabase(const char* folder, const char* name, std::string& why, bool& databaseThere);
// The first file of a database that `folder` holds already (its settings file,
// root record, item counter or users' file), by its path; "" when none is there.
std::string VssStoreFileInTheWay(const char* folder);
// Adds a user or sets the password of one. `rounds` 0 takes the default (10000).
// The record is written whole in one step, under the database's lock, and only
// into a users' file that reads whole (the user's own record aside); false,
// the reason logged, when it is not written.
bool VssStoreSetUser(const char* folder, const char* user, const char* password, uint32_t rounds);
// Adds a user the database does not have yet, as VssStoreSetUser writes one.
// Refused, with why (naming the file), for a user the database has (nobody's
// password is changed by it), for a users' file that is missing, holds no user
// (a database is made with its first) or does not read whole, and when the lock
// is not had.
bool VssStoreAddUser(const char* folder, const char* user, const char* password, uint32_t rounds, std::string& why);
// Whether the database in `folder` has a user named `user`, looked up as a log-in
// looks it up.
bool VssStoreHasUser(const char* folder, const char* user);
// Sets the database's "Multiple_Checkouts".
bool VssStoreSetMultipleCheckouts(const char* folder, bool allowed);
// Sets the database's "Lock_Wait", in seconds.
bool VssStoreSetLockWait(const char* folder, double seconds);

// ---- The users' and settings files, for tools and fuzzing ------------------------------

// A user's record of the users' file: section "User.<name>" with "Salt", "Rounds"
// and "Hash".
struct VssUserRecord {
  std::string name;
  std::vector<uint8_t> salt, hash;
  uint32_t rounds = 0;
};
// A record of the users' file that is not read, and why.
struct VssUnreadRecord {
  std::string user;  // whose record it is
  std::string why;   // "the record of bob (line 4) has no Hash"
};
struct VssUsersFile {
  std::vector<VssUserRecord> users;     // the whole users' records, in file order
  size_t folderRecords = 0;             // the "Folders.<name>" sections read whole
  std::vector<VssUnreadRecord> unread;  // every other record, named
};
// Reads the users' file from its bytes. False, with why, for a file that is not
// one: a NUL byte, a line that is no section, key or comment (a key without '=',
// a section without its ']'), a key before the first section, or a section of
// another kind. A record cut short (a key missing or unsound), one with a key
// it does not have, or a user listed twice (each of the records) is left out and
// named in `unread`; the rest is read.
bool VssUsersParse(const void* bytes, size_t size, VssUsersFile& users, std::string& why);

// The database's settings file, "srcsafe.ini".
struct VssSettingsFile {
  std::string name;                 // "Name" of [Database]
  bool multipleCheckouts = false;   // "Multiple_Checkouts=Yes"
  double lockWait = 10.0;           // "Lock_Wait", seconds
  size_t read = 0;                  // key lines read
  std::vector<std::string> unread;  // every other line, named with why
};
// Reads the settings file from its bytes. False, with why, for one that holds a
// NUL byte or a line that is no section, key or comment, or that gives no Name
// in [Database] (an empty file among them). A key or section the store does not
// know, a key given twice, or a value that is not one of the key's is named in
// `unread` (the default then holds) and the rest is read.
bool VssSettingsParse(const void* bytes, size_t size, VssSettingsFile& settings, std::string& why);

// Why the users' file of the database in `folder` cannot take another user: it
// cannot be read, it is damaged, a record of it is not read (named), it is
// missing or it holds no user; "" when it is read whole. Read under the
// database's lock, so that a user another program is adding is wholly there or
// not at all.
std::string VssStoreUsersFault(const char* folder);
// Reads the settings file of the database in `folder`; false, with why naming
// the file, when it cannot be read or VssSettingsParse refuses it.
bool VssStoreReadSettings(const char* folder, VssSettingsFile& settings, std::string& why);
// Why the settings file of the database in `folder` is not one: it cannot be
// read, or VssSettingsParse refuses it; "" when it is read.
std::string VssStoreSettingsFault(const char* folder);

// ---- Records, for tools and fuzzing -------------------------------------------------

struct VssCheckoutRecord {
  std::string user;
  int64_t time = 0;  // seconds since 1970 UTC
  std::string machine;
  std::string local;    // the local copy's path
  std::string project;  // spec of the file's project when it was checked out
  std::string comment;
  uint32_t version = 0;  // the version the local copy builds on: the newest one then
  bool exclusive = true;  // no other check-out may join it
  bool operator==(const VssCheckoutRecord&) const = default;
};

// What a version's file must hold: its length and SHA-256.
struct VssContentCheck {
  uint64_t size = 0;   // bytes
  std::string sha256;  // 64 lowercase hexadecimal digits; "" when not recorded (format 1)
  bool Known() const { return !sha256.empty(); }
  bool operator==(const VssContentCheck&) const = default;
};

struct VssVersionRecord {
  std::string user;
  int64_t time = 0;
  std::string comment;
  VssContentCheck content;
  bool operator==(const VssVersionRecord&) const = default;
};

struct VssItemRecord {
  std::string name;      // "$" for the root
  int32_t type = 0;      // VSSITEM_PROJECT or VSSITEM_FILE
  uint32_t parent = 0;   // item number of the project; 0 for the root
  bool deleted = false;
  bool binary = false;
  bool deltas = true;    // the store-deltas choice of the file's adding
  uint32_t version = 0;  // newest version (files), changes (projects)
  std::vector<uint32_t> children;              // projects, in the order added
  std::vector<VssCheckoutRecord> checkouts;    // in the order made
  std::vector<VssVersionRecord> history;       // files: versions 1 .. version
  bool operator==(const VssItemRecord&) const = default;
};

// Reads an item record from the bytes of its file. False, with why in `why`, for
// a record that is not sound: a missing or unknown field value, a number spelt
// otherwise than the writer spells it ("007"), a text out of its quotes, a kind
// other than project or file, sections other than [Item], [Checkout1] ...,
// [Version1] ... and [End] in that order, a format this layer does not know, a
// format-2 record without its closing "[End]" line or with anything but line
// ends after it; a NUL byte, a line that is no section, key or comment, a key
// of no record or given twice. And a record whose numbers disagree with its
// sections: a file whose Version is not the number of its [VersionK] sections
// or that lists children, a project with check-outs or versions, or with more
// children than changes, or listing one twice, 0 or the root; a Parent of 0
// other than the root's "$"; a check-out building on a version the file does
// not have, an exclusive one beside others, a user's second one.
bool VssItemRecordParse(const void* bytes, size_t size, VssItemRecord& record, std::string& why);
bool VssItemRecordParse(const void* bytes, size_t size, VssItemRecord& record);
// The file bytes of a record, in format 2.
std::string VssItemRecordFormat(const VssItemRecord& record);
// How many bytes VssItemRecordFormat makes of `record`, counted without making
// them.
size_t VssItemRecordFormattedSize(const VssItemRecord& record);

// ---- Intents, for tools and fuzzing -------------------------------------------------

// What a change of several steps is about to do, kept in the data folder
// ("data/intent-<user>-<machine>", both in hexadecimal) from before its first
// step to after its last, so that a change stopped part-way is finished or put
// back by the next one of the same user on the same machine, and the store and
// the local copy agree again:
//   check-out  the record holds the check-out: the copy is fetched (or made
//              writable) as the check-out would have; else nothing was done;
//   check-in   the record holds the new version: the copy gets its mode; else
//              the version's file, which no record names, is moved aside;
//   undo       the record no longer holds the check-out but the copy still
//              holds the edit: the check-out is put back, with the edit;
//   add        the item's record was made but its project does not list it:
//              it is listed (or, when the project has another item of the name
//              by then, moved aside); the copy gets its mode.
// A profile file: section "Intent" ("Operation", "Item", "Project", "Local",
// "ReadOnly", "Get", "Keep", "Version"), for an undo the check-out it releases
// as "[Checkout1]" with the keys of a record's check-out, and "[End]" last.
struct VssIntent {
  std::string operation;      // "checkout", "checkin", "undo" or "add"
  uint32_t item = 0;          // the item changed (add: the new one)
  uint32_t project = 0;       // add: the project it goes into; else 0
  std::string local;          // the local copy ("" for none: a sub-project)
  bool readOnly = false;      // the mode the copy is left with
  bool get = false;           // check-out, undo: the copy is replaced
  bool keep = false;          // check-in: the file stays checked out
  uint32_t version = 0;       // check-in: the version stored (0: none)
  VssCheckoutRecord checkout;  // undo: the check-out released
  bool operator==(const VssIntent&) const = default;
};
// The bytes of an intent's file.
std::string VssIntentFormat(const VssIntent& intent);
// Reads an intent from its file's bytes. False, with why, for one that is not
// sound: as VssItemRecordParse refuses a record (the sections, keys and values
// out of their forms, no "[End]" last), an operation of no such name, an item
// number 0, a project given to another operation than an add or none to it, a
// check-out section other than an undo's.
bool VssIntentParse(const void* bytes, size_t size, VssIntent& intent, std::string& why);

// Text escapes of the record files (without the quotes around them).
std::string VssEscapeText(const std::string& text);
// False for an escape that is not sound (a '\' not followed by '\', 'n', 'r' or
// 'x' and two hexadecimal digits).
bool VssUnescapeText(const std::string& escaped, std::string& text);
