// The source-control interface of the workspace: an open database, its items
// (projects and files) and lists of a project's children. The workspace and the
// editor see source control only through these abstract classes; the one binding
// is Orb/VssSourceSafe.h.
//
// Every item, list and database returned by these operations is a new object that
// the caller owns and destroys when done; two objects for the same database item
// are independent. Texts returned live in the string functions' conversion buffer
// (STR_WideToAnsi) and stay valid until the next conversion. Comments given as
// null are passed as empty texts.
#pragma once

#include <cstdint>

#include "Core/Class.h"
#include "Core/DatArray.h"
#include "Core/DatString.h"

namespace TRV {

class RVssItemList;

// Why an operation of the binding failed, as far as the binding can tell, so that
// the editor can say more than that it failed.
enum EVssFailure : uint32_t {
  VSS_FAILURE_NONE = 0,     // the operation succeeded
  VSS_FAILURE_OTHER,        // a failure the binding does not tell apart
  VSS_FAILURE_NOT_FOUND,    // the database holds no item at the path
  VSS_FAILURE_DAMAGED,      // a record or stored version the operation needs cannot be read
  VSS_FAILURE_OUT_OF_DATE,  // a check-in of a copy older than the newest version
  VSS_FAILURE_CHECKED_OUT,  // the file is checked out in a way that excludes the request
  VSS_FAILURE_NAME_TAKEN,   // the project already holds an item of the name
  VSS_FAILURE_RECORD_TOO_LARGE,  // the change would grow a record past what the store reads; nothing changed
  VSS_FAILURE_LOCAL_IS_LINK,     // the local file's name holds a link; neither it nor its target was used
  VSS_FAILURE_VERSION_LIMIT,     // the item's version counter is at its end; nothing changed
  VSS_FAILURE_NAME_TOO_LONG,     // the file's name is longer than the store writes a copy under; nothing changed
  VSS_FAILURE_STORE_ERROR,       // a file of the database could not be read or written (see the system error)
  VSS_FAILURE_LOCAL_ERROR,       // the local file could not be read or written (see the system error)
  VSS_FAILURE_BUSY,              // another program kept the database's lock past the wait; nothing changed
  VSS_FAILURE_VERSION_DAMAGED,   // a stored version's file is missing or not what its record says
  VSS_FAILURE_LOCAL_CHANGED,     // another program changed the local copy since it was read; it was left as it is
};

// A project or a file of the database.
class RVssItem : public RObject {
  TRV_DECLARE_CLASS(RVssItem, RClass)

 public:
  // Renames the item; false for a null name.
  virtual bool VssItemSetName(const char* name) = 0;
  // The item's own name (false) or its full path in the database (true); null on
  // failure.
  virtual const char* VssItemGetName(bool full) = 0;
  // The containing project, or null.
  virtual RVssItem* VssItemGetParent() = 0;
  // 0 on failure.
  virtual uint32_t VssItemGetVersionNumber() = 0;
  // Why the item's last Get, check-out, check-in, undo or add failed; a binding
  // that cannot tell answers VSS_FAILURE_OTHER.
  virtual EVssFailure VssItemGetLastFailure() { return VSS_FAILURE_OTHER; }
  // The system's error number (errno) behind the last failure when it was
  // VSS_FAILURE_STORE_ERROR or VSS_FAILURE_LOCAL_ERROR; 0 otherwise.
  virtual int VssItemGetLastSystemError() { return 0; }
  // What the database said of the last operation's failure, in words for people
  // that name the file concerned (the lock and who holds it, a damaged version's
  // file); "" when it said nothing. Valid until the item's next operation.
  virtual const char* VssItemGetLastFailureText() { return ""; }
  // The system's error number when the last check-in, undo or add was done but
  // the local copy could not be given the mode asked for (read-only or
  // writable); 0 otherwise.
  virtual int VssItemGetLastModeError() { return 0; }
};

class RVssFile : public RVssItem {
  TRV_DECLARE_CLASS(RVssFile, RClass)

 public:
  // One current check-out of a file.
  struct SCheckout {
    CDatString userName;
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint8_t dayOfWeek = 0;   // 0 Sunday
    uint16_t dayOfYear = 0;  // 1-based
    CDatString localPath;    // of the checked-out copy
    CDatString machine;
    CDatString project;
    CDatString comment;
    uint32_t version = 0;
  };

  // The file's local path; null on failure.
  virtual const char* VssFileGetLocalPath() = 0;
  // True when the file is checked out; `mine` (when given) tells whether the
  // current user holds the check-out. False when it is not checked out or on
  // failure.
  virtual bool VssFileIsCheckedOut(bool* mine) = 0;
  // Empties `records`, appends one record per current check-out and returns the
  // count.
  virtual uint32_t VssFileGetCheckoutInfo(TDatArray<SCheckout>& records) = 0;
  // Whether the local copy (null: the default local path) differs from the
  // database version; true too when that cannot be told (a damaged record or
  // version), so that such a copy is never taken for the current one.
  virtual bool VssFileIsDifferent(const char* local) = 0;
  virtual bool VssFileIsBinary() = 0;
  // Copies the current version to `local` (`defaultPlace`: to the default place)
  // with the copy read-only when `readOnly`; the local path used, null on failure.
  virtual const char* VssFileGet(const char* local, bool defaultPlace, bool readOnly) = 0;
  // Checks the file out; `exclusive`: exclusively and with a fresh copy of the
  // file. `unused` is not used.
  virtual bool VssFileCheckOut(const char* local, const char* comment, bool exclusive, bool unused) = 0;
  // Checks the file in; `readOnly`: the local copy becomes read-only; `keep`: the
  // file stays checked out.
  virtual bool VssFileCheckIn(const char* local, const char* comment, bool readOnly, bool keep) = 0;
  // Undoes the check-out; the bools as for check-in.
  virtual bool VssFileUndoCheckOut(const char* local, bool readOnly, bool keep) = 0;
};

class RVssProject : public RVssItem {
  TRV_DECLARE_CLASS(RVssProject, RClass)

 public:
  // False for a null folder.
  virtual bool VssProjectSetWorkingFolder(const char* folder) = 0;
  // Null on failure.
  virtual const char* VssProjectGetWorkingFolder() = 0;
  // The project's current children (deleted items excluded); null on failure.
  virtual RVssItemList* VssProjectCreateChildList() = 0;
  // Adds a local file: `deltas` stores deltas rather than whole versions,
  // `readOnly` makes the local copy read-only, `keep` keeps the file checked out,
  // `binary` marks it binary rather than text. Null on failure or for a null path.
  virtual RVssFile* VssProjectAddFile(const char* local, const char* comment, bool deltas, bool readOnly, bool keep,
                                      bool binary) = 0;
  // A new sub-project; null on failure or for a null name.
  virtual RVssProject* VssProjectAddSubProject(const char* name, const char* comment) = 0;
};

class RVssItemList : public RObject {
  TRV_DECLARE_CLASS(RVssItemList, RClass)

 public:
  // 0 on failure.
  virtual uint32_t VssItemListGetCount() = 0;
  // Child `index` counted from 0, as a file or project object; null past the end
  // or on failure.
  virtual RVssItem* VssItemListCreateItem(uint32_t index) = 0;
};

class RVssDatabase : public RObject {
  TRV_DECLARE_CLASS(RVssDatabase, RClass)

 public:
  // Each null on failure.
  virtual const char* VssDbGetIniPath() = 0;
  virtual const char* VssDbGetDatabaseName() = 0;
  virtual const char* VssDbGetUserName() = 0;
  // False for null.
  virtual bool VssDbSetCurrentProject(const char* project) = 0;
  virtual const char* VssDbGetCurrentProject() = 0;
  // The item at a database path, as a file or project object; null for a null
  // path, a path that names no item, or on failure.
  virtual RVssItem* VssDbCreateItem(const char* path) = 0;
  // Why the last VssDbCreateItem gave null: VSS_FAILURE_NOT_FOUND when the
  // database has no such item, VSS_FAILURE_DAMAGED when a record on the way
  // cannot be read (the item may be there). A binding that cannot tell answers
  // VSS_FAILURE_OTHER.
  virtual EVssFailure VssDbGetLastFailure() { return VSS_FAILURE_OTHER; }
  // What the database said of the last VssDbCreateItem's failure, in words for
  // people that name the record concerned (a damaged one and why); "" when it
  // said nothing. Valid until the next VssDbCreateItem.
  virtual const char* VssDbGetLastFailureText() { return ""; }
};

}  // namespace TRV
