// The source-control automation interfaces: a database (IVSSDatabase), its items
// (IVSSItem: projects and files), lists of items (IVSSItems) and the check-outs of
// a file (IVSSCheckouts, IVSSCheckout), served by the class registered under the
// program identifier "SourceSafe".
//
// The database lives in a folder of our own making (vss/VssStore.h): a profile
// file "srcsafe.ini" names it; projects and files are items with numbered
// versions; a file may be checked out by a user to a local path; users log in
// with a password kept as a salted hash. Several programs may use one database at
// once: every change is made under a lock on the database and written so that a
// reader sees either the old state or the new one.
//
// Item paths ("specs") start at the root project "$/" and join names with '/',
// without regard to case. Each object answers for the database as it is when the
// call is made; lists and check-out collections are taken when they are asked for.
// Texts go in and come out as BSTRs of 8-bit characters (each character one
// byte of the file system's names); the caller frees every BSTR it receives.
//
// A call refused for a reason a person must be told of in more words than its
// result (a busy lock, a damaged version's file, a users' file that is missing,
// a local copy whose mode could not be set) sets the thread's error information
// (vss/OleAuto.h) to a description that names the file concerned.
#pragma once

#include "vss/OleAuto.h"

// Item kinds (get_Type).
#define VSSITEM_PROJECT 0
#define VSSITEM_FILE 1

// Check-out states (get_IsCheckedOut).
#define VSSFILE_NOTCHECKEDOUT 0
#define VSSFILE_CHECKEDOUT 1
#define VSSFILE_CHECKEDOUT_ME 2

// Flags of the item operations. A group's value 0 means its default.
#define VSSFLAG_USERRONO 0x1L  // the local copy is writable
#define VSSFLAG_USERROYES 0x2L  // the local copy is read-only
#define VSSFLAG_REPASK 0x40L
#define VSSFLAG_REPREPLACE 0x80L  // a local copy is replaced
#define VSSFLAG_REPSKIP 0xC0L     // an existing local copy is left alone
#define VSSFLAG_KEEPNO 0x10000L   // check-in ends the check-out
#define VSSFLAG_KEEPYES 0x20000L  // check-in keeps the file checked out; undo keeps the local copy
#define VSSFLAG_BINTEST 0x100000L  // binary when the file holds a NUL byte
#define VSSFLAG_BINBINARY 0x200000L
#define VSSFLAG_BINTEXT 0x300000L
#define VSSFLAG_DELTAYES 0x400000L  // recorded; every version is stored whole
#define VSSFLAG_DELTANO 0x800000L
#define VSSFLAG_GETYES 0x4000000L  // check-out copies the current version to the local path
#define VSSFLAG_GETNO 0x8000000L
#define VSSFLAG_CHKEXCLUSIVEYES 0x10000000L
#define VSSFLAG_CHKEXCLUSIVENO 0x20000000L

#define VSSFLAG_USERRO_MASK 0x3L
#define VSSFLAG_REP_MASK 0xC0L
#define VSSFLAG_KEEP_MASK 0x30000L
#define VSSFLAG_BIN_MASK 0x300000L
#define VSSFLAG_DELTA_MASK 0xC00000L
#define VSSFLAG_GET_MASK 0xC000000L
#define VSSFLAG_CHKEXCLUSIVE_MASK 0x30000000L

// Failures of the database (facility 4, codes 0x7000 and up).
#define VSS_E_NOTOPEN ((HRESULT)0x80047001L)          // the database object is not open
#define VSS_E_DATABASENOTFOUND ((HRESULT)0x80047002L)  // no database at the settings file
#define VSS_E_USERNOTFOUND ((HRESULT)0x80047003L)
#define VSS_E_BADPASSWORD ((HRESULT)0x80047004L)
#define VSS_E_ITEMNOTFOUND ((HRESULT)0x80047005L)
#define VSS_E_BADNAME ((HRESULT)0x80047006L)       // a name an item may not have
#define VSS_E_NAMEEXISTS ((HRESULT)0x80047007L)    // the project holds an item of that name
#define VSS_E_CHECKEDOUT ((HRESULT)0x80047008L)    // checked out by someone else, or by you already
#define VSS_E_NOTCHECKEDOUT ((HRESULT)0x80047009L)  // not checked out by you
#define VSS_E_NOWORKINGFOLDER ((HRESULT)0x8004700AL)
#define VSS_E_LOCALFILE ((HRESULT)0x8004700BL)  // the local file cannot be read or written
#define VSS_E_DAMAGED ((HRESULT)0x8004700CL)    // a record of the database cannot be read
#define VSS_E_WRONGKIND ((HRESULT)0x8004700DL)  // a file operation on a project, or the reverse
#define VSS_E_ISROOT ((HRESULT)0x8004700EL)     // the root project has no parent and no other name
#define VSS_E_OUTOFDATE ((HRESULT)0x8004700FL)  // check-in of a copy older than the newest version
// The change would grow a record past kVssMaxRecordSize (vss/VssStore.h), the
// most the store reads back: refused with nothing changed.
#define VSS_E_RECORDTOOLARGE ((HRESULT)0x80047010L)
// The local file's name holds a symbolic link: the store neither stores what it
// names nor changes it.
#define VSS_E_LOCALISLINK ((HRESULT)0x80047011L)
// The item's version counter is at its end (4294967295, the most a version is
// numbered): the change that would count past it is refused, nothing changed.
#define VSS_E_VERSIONLIMIT ((HRESULT)0x80047012L)
// The local file's name is longer than kVssMaxFileName bytes (vss/VssStore.h),
// the longest the store can write a copy under: refused before anything changes.
#define VSS_E_NAMETOOLONG ((HRESULT)0x80047013L)
// Another program holds the database's lock and did not let it go within the
// database's wait (srcsafe.ini, section "Database", "Lock_Wait": seconds, 10 when
// not given): the call gave up with nothing changed. Its error information names
// the lock's file and, where the system tells, the program that holds it.
#define VSS_E_BUSY ((HRESULT)0x80047014L)
// The file of a stored version is missing or no longer holds what the version's
// record says (cut short, grown, written over in place), or stands where a new
// version's file was to be made; the record itself is sound. The error
// information names the file.
#define VSS_E_VERSIONDAMAGED ((HRESULT)0x80047015L)
// The local copy a Get, check-out or undo was to replace is not the file its
// caller knew (see VssKnownLocalCopy): another program changed, replaced, moved
// or deleted it since. It was left as it is, and nothing was recorded. The error
// information names the file and what the other program did.
#define VSS_E_LOCALCHANGED ((HRESULT)0x80047016L)
// A file of the database (VSS_E_STOREIO) or the local file (VSS_E_LOCALIO) could
// not be read or written; the low byte is the system's error number (errno) the
// store met. Made and read by VssIoFailure and VssIoErrorOf.
#define VSS_E_STOREIO ((HRESULT)0x80047100L)
#define VSS_E_LOCALIO ((HRESULT)0x80047200L)

// Not a failure: the change was made, but the local copy could not be given the
// mode the flags asked for (read-only or writable: a file marked immutable, a
// read-only disk); the low byte is the system's error number. The error
// information names the copy and says why.
#define VSS_S_LOCALMODE ((HRESULT)0x00047300L)

// The failure for the system's error number `error` met on a file of the
// database (`local` false) or on the local file; EIO stands for a number that
// does not fit.
inline HRESULT VssIoFailure(bool local, int error) {
  if (error <= 0 || error > 0xFF) error = 5;  // EIO
  return HRESULT(uint32_t(local ? VSS_E_LOCALIO : VSS_E_STOREIO) | uint32_t(error));
}
// The system's error number of a failure made by VssIoFailure, with `local` set
// for one met on the local file; 0 for any other result.
inline int VssIoErrorOf(HRESULT hr, bool* local = nullptr) {
  const uint32_t code = uint32_t(hr);
  if ((code & ~0xFFu) != uint32_t(VSS_E_STOREIO) && (code & ~0xFFu) != uint32_t(VSS_E_LOCALIO)) return 0;
  if (local) *local = (code & ~0xFFu) == uint32_t(VSS_E_LOCALIO);
  return int(code & 0xFF);
}

// The success of a change whose local copy's mode could not be set, for the
// system's error number `error` (EIO for one that does not fit).
inline HRESULT VssLocalModeResult(int error) {
  if (error <= 0 || error > 0xFF) error = 5;  // EIO
  return HRESULT(uint32_t(VSS_S_LOCALMODE) | uint32_t(error));
}
// The system's error number of a VssLocalModeResult; 0 for any other result.
inline int VssLocalModeErrorOf(HRESULT hr) {
  const uint32_t code = uint32_t(hr);
  return (code & ~0xFFu) == uint32_t(VSS_S_LOCALMODE) ? int(code & 0xFF) : 0;
}

extern const IID IID_IVSSDatabase;  // {783CD4E2-9D54-11CF-B8EE-00608CC9A71F}
extern const IID IID_IVSSItem;
extern const IID IID_IVSSItems;
extern const IID IID_IVSSCheckouts;
extern const IID IID_IVSSCheckout;
extern const CLSID CLSID_VSSDatabase;

struct IVSSItem;
struct IVSSItems;
struct IVSSCheckouts;
struct IVSSCheckout;

// An open database. Created closed by CoCreateInstance; every other call fails
// with VSS_E_NOTOPEN until Open succeeds.
struct IVSSDatabase : IUnknown {
  // Opens the database named by the settings file `SrcSafeIni` as `Username`,
  // checking `Password`. A second Open replaces the first. A users' file that is
  // missing or cannot be read refuses every log-in with VSS_E_STOREIO and the
  // system's reason (error information naming the file), never as a database
  // without the user.
  virtual HRESULT Open(BSTR SrcSafeIni, BSTR Username, BSTR Password) = 0;
  // The full path of the settings file.
  virtual HRESULT get_SrcSafeIni(BSTR* pSrcSafeIni) = 0;
  virtual HRESULT get_DatabaseName(BSTR* pDatabaseName) = 0;
  virtual HRESULT get_UserName(BSTR* pUsername) = 0;
  // The spec of the current project ("$/" at first).
  virtual HRESULT get_CurrentProject(BSTR* pPrj) = 0;
  // VSS_E_ITEMNOTFOUND unless `Prj` names a project.
  virtual HRESULT put_CurrentProject(BSTR Prj) = 0;
  // The item at `Spec` (a path from "$/", or relative to the current project);
  // deleted items only with `Deleted`.
  virtual HRESULT get_VSSItem(BSTR Spec, VARIANT_BOOL Deleted, IVSSItem** ppIVSSItem) = 0;
};

struct IVSSItem : IUnknown {
  virtual HRESULT get_Spec(BSTR* pSpec) = 0;
  virtual HRESULT get_Binary(VARIANT_BOOL* pbBinary) = 0;
  virtual HRESULT get_Deleted(VARIANT_BOOL* pbDeleted) = 0;
  // VSSITEM_PROJECT or VSSITEM_FILE.
  virtual HRESULT get_Type(int* piType) = 0;
  // A project's working folder for the current user (its own, else its nearest
  // ancestor's with the path between them added; "" when none); a file's is its
  // project's folder and its name.
  virtual HRESULT get_LocalSpec(BSTR* pLocal) = 0;
  // Sets the current user's working folder of a project; VSS_E_WRONGKIND for a file.
  virtual HRESULT put_LocalSpec(BSTR Local) = 0;
  virtual HRESULT get_Name(BSTR* pName) = 0;
  // Renames the item. On any failure (a name taken, a record that cannot be
  // written) the item keeps its old name. VSS_E_CHECKEDOUT for a file checked
  // out to anyone, or a project with such a file below it: the holder finds the
  // file by its name.
  virtual HRESULT put_Name(BSTR Name) = 0;
  // The containing project; VSS_E_ISROOT for the root.
  virtual HRESULT get_Parent(IVSSItem** ppIParent) = 0;
  // A file's newest version; a project's count of changes.
  virtual HRESULT get_VersionNumber(LONG* piVersion) = 0;
  // A project's children in the order they were added.
  virtual HRESULT get_Items(VARIANT_BOOL IncludeDeleted, IVSSItems** ppIItems) = 0;
  // Copies the newest version of a file to *Local (null or "": the default place)
  // and puts the path used in *Local (a new BSTR; a BSTR given is freed). Flags:
  // VSSFLAG_USERRO*, VSSFLAG_REP*. VSS_E_VERSIONDAMAGED when the stored version
  // is not the length and digest its record gives; on any failure the local
  // copy is left as it was. A Get into the user's own checked-out copy makes the
  // newest version that check-out's base, under the lock (VSS_E_BUSY, nothing
  // changed, when another program keeps it).
  virtual HRESULT Get(BSTR* Local, LONG iFlags) = 0;
  // Checks a file out to `Local` ("": the default place), with the newest version
  // as its base. Flags: VSSFLAG_CHKEXCLUSIVE* (a non-exclusive check-out beside
  // others' needs the database's "Multiple_Checkouts" and is refused beside an
  // exclusive one), VSSFLAG_GET*, VSSFLAG_USERRO*.
  virtual HRESULT Checkout(BSTR Comment, BSTR Local, LONG iFlags) = 0;
  // Stores the local copy as a new version when it differs from the newest one.
  // Flags: VSSFLAG_USERRO*, VSSFLAG_KEEP*. VSS_E_OUTOFDATE, storing nothing, when
  // a newer version than the check-out's base was checked in meanwhile.
  // Checkin, UndoCheckout, a Checkout without a copy and Add answer
  // VSS_S_LOCALMODE (a success: the change is made) when the local copy could
  // not be given the mode the flags asked for.
  virtual HRESULT Checkin(BSTR Comment, BSTR Local, LONG iFlags) = 0;
  // Ends the current user's check-out and puts the newest version in place of the
  // local copy (left as it is with VSSFLAG_KEEPYES). Flags: VSSFLAG_USERRO*.
  virtual HRESULT UndoCheckout(BSTR Local, LONG iFlags) = 0;
  // VSSFILE_NOTCHECKEDOUT, VSSFILE_CHECKEDOUT or VSSFILE_CHECKEDOUT_ME.
  virtual HRESULT get_IsCheckedOut(LONG* piStatus) = 0;
  virtual HRESULT get_Checkouts(IVSSCheckouts** ppICheckouts) = 0;
  // Whether the local copy (null or "": the default place; missing counts as
  // different) differs from the newest version. VSS_E_VERSIONDAMAGED for a copy
  // the same as a newest version's file that no longer holds what its record
  // says.
  virtual HRESULT get_IsDifferent(BSTR Local, VARIANT_BOOL* pbDifferent) = 0;
  // Adds the local file `Local` to a project under its own name. Flags:
  // VSSFLAG_DELTA*, VSSFLAG_USERRO*, VSSFLAG_KEEP* (check it out at once),
  // VSSFLAG_BIN*.
  virtual HRESULT Add(BSTR Local, BSTR Comment, LONG iFlags, IVSSItem** ppIItem) = 0;
  virtual HRESULT NewSubproject(BSTR Name, BSTR Comment, IVSSItem** ppIItem) = 0;
};

// A list of items; item 1 is the first.
struct IVSSItems : IUnknown {
  virtual HRESULT get_Count(LONG* piCount) = 0;
  // By 1-based position (VT_I4) or by name (VT_BSTR). DISP_E_BADINDEX when none.
  virtual HRESULT get_Item(VARIANT sItem, IVSSItem** ppIItem) = 0;
};

struct IVSSCheckouts : IUnknown {
  virtual HRESULT get_Count(LONG* piCount) = 0;
  // By 1-based position (VT_I4). DISP_E_BADINDEX when none.
  virtual HRESULT get_Item(VARIANT sItem, IVSSCheckout** ppICheckout) = 0;
};

// One check-out of a file.
struct IVSSCheckout : IUnknown {
  virtual HRESULT get_Username(BSTR* pUsername) = 0;
  virtual HRESULT get_Date(DATE* pDate) = 0;
  virtual HRESULT get_LocalSpec(BSTR* pLocal) = 0;
  virtual HRESULT get_Machine(BSTR* pMachine) = 0;
  // The spec of the file's project.
  virtual HRESULT get_Project(BSTR* pProject) = 0;
  virtual HRESULT get_Comment(BSTR* pComment) = 0;
  // The version that was newest when the file was checked out.
  virtual HRESULT get_VersionNumber(LONG* piVersion) = 0;
};

// ---- Registration (our own addition, for tests) -----------------------------------

// Whether the class is registered under "SourceSafe" (true at start). While it is
// not, CLSIDFromProgID fails as on a machine without the automation server.
void VssServerSetRegistered(bool registered);
