// The source-control commands on files, folders and the workspace root: refresh
// the shown state, get the latest version, check out, check in, undo a check-out
// and add a file. Every source-control item obtained here is deleted after use,
// and each command run by name asks its own "_Disabled" partner first.
//
// Nothing here replaces a local copy the user may have changed without asking:
// unsaved changes in memory, and edits made on disk to a writable copy, are both
// asked about before a version from the database is put over them. A failure says
// why when the binding can tell (a damaged record or version, a newer version
// checked in meanwhile), and leaves the local file as it was.
#include <errno.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/Progress.h"
#include "Core/Str.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/EdFileCommands.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/Vss.h"
#include "vss/VssStore.h"
#include "win32/FileStamp.h"

namespace TRV {

namespace {

const char kUnsavedQuestion[] =
    "You have made unsaved changes to this file.  Getting a version from SourceSafe will abort these changes.\n\n"
    "Are you sure you want to continue?";

const char kUnsavedFileQuestion[] =
    "You have made unsaved changes to \"%s\".\nGetting a version from SourceSafe will abort these changes.\n\n"
    "Are you sure you want to continue?";

bool HasDatabase(ROrbTreeItem* item) {
  ROrbWorkspaceFolder* workspace = item->OrbItemGetWorkspace();
  return workspace && workspace->OrbWorkspaceGetVssDatabase();
}

// The path of a workspace item as a path is written on this system, with '/':
// what the boxes show and what the store is given.
std::string FilePath(ROrbTreeItem* item) {
  std::string path = ED_ItemPath(item);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Why an operation of `vss` failed, as its box says it.
struct SFailure {
  EVssFailure why = VSS_FAILURE_OTHER;
  int error = 0;     // the system's error number the store met, or 0
  std::string text;  // the store's own words, naming the file concerned, or ""
};
SFailure FailureOf(RVssItem* vss) {
  const char* text = vss->VssItemGetLastFailureText();
  return {vss->VssItemGetLastFailure(), vss->VssItemGetLastSystemError(), text ? text : ""};
}

// Why a command that reads the local file `path` (Check In, Add File) failed:
// the store tells only that the file cannot be read when it was deleted on disk
// since the workspace showed it, and the system says why.
SFailure ReadFailureOf(RVssItem* vss, const std::string& path) {
  SFailure failure = FailureOf(vss);
  if (failure.why == VSS_FAILURE_OTHER && access(path.c_str(), R_OK) != 0) failure = {VSS_FAILURE_LOCAL_ERROR, errno, {}};
  return failure;
}

// Shows a failed operation's box: the command's own words, then why, when the
// binding can tell. `path` is the local file the command used.
void ShowFailure(const char* caption, const std::string& text, SFailure failure, const std::string& path = "") {
  const std::string kKept = " Nothing was changed: your local file was left as it was.";
  std::string reason;
  switch (failure.why) {
    // The store names what else is damaged (a stray file where a new record
    // goes, a counter it cannot mend); a record it cannot read it does not.
    case VSS_FAILURE_DAMAGED:
      reason = failure.text.empty()
                   ? "SourceSafe's record of this file is damaged and cannot be read. Your local file was left as it "
                     "was."
                   : "SourceSafe's database is damaged: " + failure.text + ". Nothing was changed.";
      break;
    case VSS_FAILURE_OUT_OF_DATE:
      reason =
          "A newer version was checked in after you checked this file out. Nothing was checked in: your local file "
          "and the newer version are both kept.";
      break;
    case VSS_FAILURE_CHECKED_OUT: reason = "The file is checked out by another user."; break;
    case VSS_FAILURE_NAME_TAKEN: reason = "The SourceSafe project already holds a file of this name."; break;
    case VSS_FAILURE_RECORD_TOO_LARGE:
      reason = "SourceSafe's record of this file would grow past " + std::to_string(kVssMaxRecordSize) +
               " bytes, the most SourceSafe reads back." + kKept;
      break;
    case VSS_FAILURE_LOCAL_IS_LINK:
      reason =
          "Your local file is a link: SourceSafe neither stores nor replaces the file it names, and both are left as "
          "they are.";
      break;
    case VSS_FAILURE_VERSION_LIMIT:
      reason = "SourceSafe's record has reached version " + std::to_string(UINT32_MAX) +
               ", the last version it can number." + kKept;
      break;
    case VSS_FAILURE_NAME_TOO_LONG: {
      const size_t slash = path.rfind('/');
      const size_t length = path.size() - (slash == std::string::npos ? 0 : slash + 1);
      reason = "The name of \"" + path + "\" is " + std::to_string(length) +
               " bytes long; SourceSafe keeps files of names up to " + std::to_string(kVssMaxFileName) +
               " bytes, the longest it can write back to disk (" + strerror(ENAMETOOLONG) + ")." + kKept;
      break;
    }
    // The reason the store met, in the system's words.
    case VSS_FAILURE_STORE_ERROR:
      reason = std::string("SourceSafe could not write its database: ") + strerror(failure.error) + "." + kKept;
      break;
    case VSS_FAILURE_LOCAL_ERROR:
      reason = "Your local file \"" + path + "\" could not be read or written: " + strerror(failure.error) +
               ". Nothing was changed.";
      break;
    // Another program (another user's studio, a stopped one) keeps the lock.
    case VSS_FAILURE_BUSY:
      reason = "SourceSafe is busy: " +
               (failure.text.empty() ? std::string("another program holds its lock") : failure.text) +
               ". Nothing was changed: try again once that program is done.";
      break;
    // The record is sound; the file that keeps the version is not.
    case VSS_FAILURE_VERSION_DAMAGED:
      reason = "The version SourceSafe keeps of this file is damaged: " +
               (failure.text.empty() ? std::string("its file does not hold what SourceSafe recorded") : failure.text) +
               ". Your local file was left as it was.";
      break;
    // The store looked again as it wrote, and found another program's file.
    case VSS_FAILURE_LOCAL_CHANGED:
      reason = "SourceSafe did not replace your local file: " +
               (failure.text.empty() ? std::string("another program changed it since it was opened") : failure.text) +
               ". The other program's file was left as it is, and nothing was recorded.";
      break;
    default: break;
  }
  if (reason.empty())
    WIN_OkBox(caption, "%s", text.c_str());
  else
    WIN_OkBox(caption, "%s\n\n%s", text.c_str(), reason.c_str());
}

// Whether two paths name the same place on disk (spelled alike once resolved;
// neither needs to exist).
bool SamePlace(const std::string& a, const std::string& b) {
  char nativeA[DISK_NATIVE_PATH_SIZE], nativeB[DISK_NATIVE_PATH_SIZE];
  return !a.empty() && !b.empty() && DISK_ResolvePath(a.c_str(), nativeA) && DISK_ResolvePath(b.c_str(), nativeB) &&
         strcmp(nativeA, nativeB) == 0;
}

// `path` with its last name as the disk spells the file there, when that differs
// only in letter case; `path` itself otherwise.
std::string DiskSpelt(const std::string& path) {
  char native[DISK_NATIVE_PATH_SIZE];
  struct stat st;
  if (!DISK_ResolvePath(path.c_str(), native) || lstat(native, &st) != 0 || strlen(native) != path.size() ||
      strcasecmp(native, path.c_str()) != 0)
    return path;
  return native;
}

// The local file every source-control command on an item reads or writes: the
// workspace's own file for it, `own`. Empty, after a box that names both paths,
// when the store would put the item's copy elsewhere (a working folder of one of
// its projects points outside the workspace): the store never writes a file the
// workspace does not show.
std::string LocalPathOf(RVssFile* vss, const std::string& own, const char* caption, const std::string& failure) {
  const char* text = vss->VssFileGetLocalPath();
  const std::string store = text ? text : "";
  if (SamePlace(own, store)) return own;
  WIN_OkBox(caption,
            "%s\n\nSourceSafe keeps this file at \"%s\", not at \"%s\", the file in this workspace. Nothing was "
            "changed.",
            failure.c_str(), store.empty() ? "(no working folder)" : store.c_str(), own.c_str());
  return std::string();
}

// Whether the local copy at `path` may be written: edits made on disk outside
// the editor live only in such a copy.
bool LocalCopyWritable(const std::string& path) {
  SDiskFileInfo info;
  return DISK_GetFileInfo(path.c_str(), &info) && !(info.flags & DISK_ATTR_READONLY) &&
         !(info.flags & DISK_ATTR_FOLDER);
}

// What another program did to `local`, the workspace's copy of `file`, since the
// studio last read or saved it: the save helper's look (win32::CompareWithDisk),
// so that source control replaces another program's file only as a save does,
// after its question. kNone for a file never read from disk. `seen` receives the
// file there now: the store looks again as it writes (VssKnownLocalCopy), and a
// file changed after the question is left to its program.
win32::FileChange OtherProgramsChange(ROrbFile* file, const std::string& local, win32::FileStamp& seen) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(local.c_str(), native)) {
    seen = win32::FileStamp();
    return win32::FileChange();
  }
  seen = win32::FileStamp::Of(native);
  if (!file->OrbFileGetDiskStamp().Exists()) return win32::FileChange();
  return win32::CompareWithDisk(native, file->OrbFileGetDiskStamp());
}

// The save helper's question about `change`, in its words, under `caption`; true
// for Yes.
bool AskReplaceOtherProgramsFile(const char* caption, const win32::FileChange& change) {
  return WIN_YesNoBox(caption, "%s", change.Question().c_str());
}

// What source control says of a file, read once.
struct SFileState {
  bool inStore = false;
  bool damaged = false;     // its record (or one above it) cannot be read
  bool checkedOut = false;  // by anyone
  bool mine = false;        // by the current user
};

SFileState StateOf(ROrbFile* file) {
  SFileState state;
  if (!HasDatabase(file)) return state;
  RVssFile* vss = file->OrbFileCreateVssFile();
  if (!vss) {
    state.damaged = ED_VssLookupDamaged(file);
    return state;
  }
  state.inStore = true;
  state.checkedOut = vss->VssFileIsCheckedOut(&state.mine);
  if (!state.checkedOut) state.mine = false;
  delete vss;
  return state;
}

// ---- partners -------------------------------------------------------------

// A file whose record is damaged keeps Refresh, Get Latest Version, Check Out,
// Check In and Undo Check Out enabled, so that running them says what is wrong:
// a check-out the record held is not read, and the edit it holds is not to be
// left without a word.
int32_t FileInStoreDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file) return 1;
  const SFileState state = StateOf(file);
  return state.inStore || state.damaged ? 0 : 1;
}

int32_t CheckOutDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file) return 1;
  const SFileState state = StateOf(file);
  return (state.inStore && !state.checkedOut) || state.damaged ? 0 : 1;
}

int32_t CheckInDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file || file->OrbItemGetModified() || file->OrbFileIsInMemoryOnly()) return 1;
  const SFileState state = StateOf(file);
  return (state.inStore && state.mine) || state.damaged ? 0 : 1;
}

int32_t UndoCheckOutDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file) return 1;
  const SFileState state = StateOf(file);
  return (state.inStore && state.mine) || state.damaged ? 0 : 1;
}

// The box of a command on `file` whose record (or one above it) is damaged,
// naming it and why; false, saying nothing, when the look-up failed otherwise.
bool ShowDamagedLookup(ROrbFile* file, const char* caption, const std::string& failure) {
  if (!ED_VssLookupDamaged(file)) return false;
  ShowFailure(caption, failure, {VSS_FAILURE_DAMAGED, 0, ED_VssLookupFailureText(file)});
  file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
  return true;
}

int32_t AddFileDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file || file->OrbItemGetModified() || file->OrbFileIsInMemoryOnly() || !HasDatabase(file)) return 1;
  const SFileState state = StateOf(file);
  return state.inStore || state.damaged ? 1 : 0;
}

int32_t FolderProjectDisabled(RObject* object) {
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  if (!folder || !HasDatabase(folder)) return 1;
  RVssProject* project = folder->OrbFolderCreateVssProject();
  delete project;
  return project ? 0 : 1;
}

int32_t WorkspaceRefreshDisabled(RObject* object) {
  ROrbWorkspaceFolder* workspace = ObjCast<ROrbWorkspaceFolder>(object);
  return workspace && workspace->OrbWorkspaceGetVssDatabase() ? 0 : 1;
}

// ---- files ------------------------------------------------------------------

void FileRefreshStatus(RObject* object) {
  if (FileInStoreDisabled(object)) return;
  ObjCast<ROrbFile>(object)->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
}

// The copy the user's check-out of `vss` was made to when it is not `local`, the
// workspace's own file (see ORB_VssCheckedOutElsewhere); empty when it is.
std::string CheckedOutElsewhere(ROrbTreeItem* item, RVssFile* vss, const std::string& local) {
  return *ORB_VssCheckedOutElsewhere(item, vss, local.c_str());
}

// Whether the user holds `vss` checked out to `local` itself: a check-out the
// user holds in another copy (another workspace of the same project) does not
// make this copy the one being edited.
bool HeldHere(ROrbTreeItem* item, RVssFile* vss, const std::string& local) {
  bool mine = false;
  const bool checkedOut = vss->VssFileIsCheckedOut(&mine);
  return checkedOut && mine && CheckedOutElsewhere(item, vss, local).empty();
}

// The box of a command refused because the user's check-out is held in another
// copy: both paths named, nothing changed.
void ShowCheckedOutElsewhere(const char* caption, const char* failure, const std::string& elsewhere,
                             const std::string& local, const char* kept) {
  WIN_OkBox(caption, "%s\n\nThis file is checked out to \"%s\", not to \"%s\", the file %s. %s", failure,
            elsewhere.c_str(), local.c_str(), !strcmp(caption, "Check In") ? "you edited" : "in this workspace", kept);
}

void FileGetLatest(RObject* object) {
  if (FileInStoreDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  RVssFile* vss = file->OrbFileCreateVssFile();
  if (!vss) {
    ShowDamagedLookup(file, "Get Latest Version", "Unable to get version from SourceSafe");
    return;
  }
  const std::string local =
      LocalPathOf(vss, FilePath(file), "Get Latest Version", "Unable to get version from SourceSafe");
  if (local.empty()) {
    delete vss;
    return;
  }
  // A check-out held in another copy leaves this one a copy nobody gave out for
  // editing: it is fetched read-only, as for any file the user does not hold.
  const bool mine = HeldHere(file, vss, local);
  if (mine) {
    if (!WIN_YesNoBox("Get Latest Version",
                      "You currently have this file checked out.\n\nAre you sure you want to replace your local "
                      "version with the version from SourceSafe?")) {
      delete vss;
      return;
    }
  } else if (!vss->VssFileIsDifferent(local.c_str())) {
    WIN_OkBox("Get Latest Version", "Your local version is already current");
    delete vss;
    return;
  }
  // A user who holds the file has just agreed to replace the copy; a differing
  // copy nobody gave out to this user that is writable may hold edits made on
  // disk, and is asked about as unsaved changes are. A copy another program
  // changed, replaced or moved since the studio read it is asked about as a save
  // asks, in the save helper's words: that, not an edit here, is what happened.
  win32::FileStamp seen;
  const win32::FileChange change = OtherProgramsChange(file, local, seen);
  const bool unsaved = file->OrbItemGetModified() || (!mine && !change && LocalCopyWritable(local));
  if ((unsaved && !WIN_YesNoBox("Get Latest Version", "%s", kUnsavedQuestion)) ||
      (change && !AskReplaceOtherProgramsFile("Get Latest Version", change))) {
    delete vss;
    return;
  }
  bool got = false;
  {
    const VssKnownLocalCopy known(local, seen);
    got = vss->VssFileGet(local.c_str(), false, !mine) != nullptr;
  }
  const SFailure why = FailureOf(vss);
  delete vss;
  // The reload posts the item's event itself.
  if (got) {
    ED_ReloadFileInBatch(file, "Get Latest Version");
    return;
  }
  ShowFailure("Get Latest Version", "Unable to get version from SourceSafe", why, local);
  file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
}

void FileCheckOut(RObject* object) {
  if (CheckOutDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  RVssFile* vss = file->OrbFileCreateVssFile();
  if (!vss) {
    ShowDamagedLookup(file, "Check Out", "Unable to check out version from SourceSafe");
    return;
  }
  const std::string local = LocalPathOf(vss, FilePath(file), "Check Out", "Unable to check out version from SourceSafe");
  if (local.empty()) {
    delete vss;
    file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
    return;
  }
  const bool different = vss->VssFileIsDifferent(local.c_str());
  // The check-out fetches the store's copy over the local file: unsaved changes
  // in memory and edits in a writable local copy would both be lost unasked, and
  // a copy another program put there is asked about as a save asks.
  win32::FileStamp seen;
  const win32::FileChange change = OtherProgramsChange(file, local, seen);
  if (different && (((file->OrbItemGetModified() || (!change && LocalCopyWritable(local))) &&
                     !WIN_YesNoBox("Check Out", "%s", kUnsavedQuestion)) ||
                    (change && !AskReplaceOtherProgramsFile("Check Out", change)))) {
    delete vss;
    return;
  }
  // The check-out is recorded only with the store's fresh, writable copy in
  // place: a copy another program changes meanwhile is left to it, and the
  // check-out is not recorded.
  bool checkedOut = false;
  {
    const VssKnownLocalCopy known(local, seen);
    checkedOut = vss->VssFileCheckOut(local.c_str(), nullptr, true, true);
  }
  const SFailure why = FailureOf(vss);
  delete vss;
  // A copy another program put there holding the store's bytes is not what the
  // studio shows either: it is read again.
  if (checkedOut && (different || change)) {
    ED_ReloadFileInBatch(file, "Check Out");  // posts the item's event
    return;
  }
  if (!checkedOut) ShowFailure("Check Out", "Unable to check out version from SourceSafe", why, local);
  file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
}

void FileCheckIn(RObject* object) {
  if (CheckInDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  RVssFile* vss = file->OrbFileCreateVssFile();
  const char kFailure[] = "Unable to check in version to SourceSafe";
  if (!vss) {
    ShowDamagedLookup(file, "Check In", kFailure);
    return;
  }
  const std::string edited = LocalPathOf(vss, FilePath(file), "Check In", kFailure);
  if (edited.empty()) {
    delete vss;
    file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
    return;
  }
  const std::string elsewhere = CheckedOutElsewhere(file, vss, edited);
  if (!elsewhere.empty()) {
    delete vss;
    ShowCheckedOutElsewhere("Check In", kFailure, elsewhere, edited,
                            "Nothing was checked in, and the file stays checked out to you.");
    file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
    return;
  }
  // What goes in is the copy on disk: one another program changed since the
  // studio read or saved it is not the version the person sees, and is left to
  // that program (a copy gone is the store's own failure to tell).
  win32::FileStamp seen;
  const win32::FileChange change = OtherProgramsChange(file, edited, seen);
  if (change && change.kind != win32::FileChange::Kind::kGone) {
    delete vss;
    WIN_OkBox("Check In",
              "%s\n\n\"%s\" was not checked in: %s. Reload it to check in that program's version. The file stays "
              "checked out to you.",
              kFailure, edited.c_str(), change.Reason().c_str());
    file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
    return;
  }
  const uint32_t before = vss->VssItemGetVersionNumber();
  const bool checkedIn = vss->VssFileCheckIn(edited.c_str(), nullptr, true, false);
  const SFailure why = ReadFailureOf(vss, edited);
  const int modeError = checkedIn ? vss->VssItemGetLastModeError() : 0;
  if (!checkedIn) {
    ShowFailure("Check In", kFailure, why, edited);
  } else if (vss->VssFileIsDifferent(edited.c_str())) {
    // Said done only once looked at: the store's newest version is the file.
    WIN_OkBox("Check In",
              "%s\n\nSourceSafe released the check-out, but its newest version is not the file \"%s\". Check the "
              "file out again to store your changes.",
              kFailure, edited.c_str());
  } else {
    const uint32_t now = vss->VssItemGetVersionNumber();
    std::string said;
    if (now == before)
      said = "\"" + edited + "\" is the same as version " + std::to_string(before) +
             " in SourceSafe: no new version was stored. The file is no longer checked out to you.";
    // The version is stored whatever the copy's mode; a copy that stays
    // writable though nobody holds it is said, with why.
    if (modeError) {
      if (said.empty())
        said = "\"" + edited + "\" is checked in as version " + std::to_string(now) + ".";
      said += std::string("\n\nYour local file could not be made read-only: ") + strerror(modeError) +
              ". It stays writable, though it is no longer checked out to you.";
    }
    if (!said.empty()) WIN_OkBox("Check In", "%s", said.c_str());
  }
  delete vss;
  file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
}

void FileUndoCheckOut(RObject* object) {
  if (UndoCheckOutDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  RVssFile* vss = file->OrbFileCreateVssFile();
  const char kFailure[] = "Unable to undo check out from SourceSafe";
  if (!vss) {
    ShowDamagedLookup(file, "Undo Check Out", kFailure);
    return;
  }
  const std::string local = LocalPathOf(vss, FilePath(file), "Undo Check Out", kFailure);
  if (local.empty()) {
    delete vss;
    file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
    return;
  }
  // Refused as Check In is: undoing here would release the check-out that holds
  // the edit in the other copy, and leave that edit with nobody holding it.
  const std::string elsewhere = CheckedOutElsewhere(file, vss, local);
  if (!elsewhere.empty()) {
    delete vss;
    ShowCheckedOutElsewhere("Undo Check Out", kFailure, elsewhere, local,
                            "Nothing was undone: the file stays checked out to you, and both files keep their "
                            "contents.");
    file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
    return;
  }
  if (!WIN_YesNoBox("Undo Check Out",
                    "Undoing your checkout will replace and reload your local version with the version from "
                    "SourceSafe.\n\nAre you sure you want to continue?")) {
    delete vss;
    return;
  }
  win32::FileStamp seen;
  const win32::FileChange change = OtherProgramsChange(file, local, seen);
  if (change && !AskReplaceOtherProgramsFile("Undo Check Out", change)) {
    delete vss;
    return;
  }
  bool undone = false;
  {
    const VssKnownLocalCopy known(local, seen);
    undone = vss->VssFileUndoCheckOut(local.c_str(), true, false);
  }
  const SFailure why = FailureOf(vss);
  delete vss;
  if (undone) {
    ED_ReloadFileInBatch(file, "Undo Check Out");  // posts the item's event
    return;
  }
  ShowFailure("Undo Check Out", kFailure, why, local);
  file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
}

// The name of `project`'s child that equals `name` without regard to case but
// is spelled otherwise; empty when there is none.
std::string NameInOtherCase(RVssProject* project, const char* name) {
  std::string found;
  RVssItemList* list = project->VssProjectCreateChildList();
  if (!list) return found;
  const uint32_t count = list->VssItemListGetCount();
  for (uint32_t i = 0; i < count && found.empty(); ++i) {
    RVssItem* item = list->VssItemListCreateItem(i);
    const char* child = item ? item->VssItemGetName(false) : nullptr;
    if (child && strcasecmp(child, name) == 0 && strcmp(child, name) != 0) found = child;
    delete item;
  }
  delete list;
  return found;
}

void FileAdd(RObject* object) {
  if (AddFileDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  ROrbFolder* folder = file->OrbFileGetFolder();
  RVssProject* project = folder ? folder->OrbFolderCreateVssProject() : nullptr;
  if (!project) {
    WIN_OkBox("Add File to SourceSafe",
              "Unable to add file; parent folder does not exist as a SourceSafe project.");
    return;
  }
  const std::string local = FilePath(file);
  // A name the disk takes but the store keeps no item under is refused by name,
  // before anything is stored or the copy made read-only.
  if (!VssIsValidItemName(file->OrbItemGetName())) {
    delete project;
    WIN_OkBox("Add File to SourceSafe",
              "Unable to add file to SourceSafe\n\nSourceSafe keeps no file named \"%s\": a name may not hold control "
              "characters or any of \\ / : * ? \" < > | = $ @ ; , nor begin or end with a blank. Rename \"%s\" to add "
              "it. Nothing was changed.",
              file->OrbItemGetName(), local.c_str());
    return;
  }
  // What goes in is the copy on disk, as for Check In.
  win32::FileStamp seen;
  const win32::FileChange change = OtherProgramsChange(file, local, seen);
  if (change && change.kind != win32::FileChange::Kind::kGone) {
    delete project;
    WIN_OkBox("Add File to SourceSafe",
              "Unable to add file to SourceSafe\n\n\"%s\" was not added: %s. Reload it to add that program's "
              "version. Nothing was changed.",
              local.c_str(), change.Reason().c_str());
    return;
  }
  RVssFile* added = project->VssProjectAddFile(local.c_str(), nullptr, true, true, false, true);
  const SFailure why = ReadFailureOf(project, local);
  const int modeError = added ? project->VssItemGetLastModeError() : 0;
  // A file of the name in another case is another file on this disk: the box
  // names both rather than the one the store holds alone.
  const std::string other =
      !added && why.why == VSS_FAILURE_NAME_TAKEN ? NameInOtherCase(project, file->OrbItemGetName()) : "";
  delete project;
  if (!other.empty()) {
    WIN_OkBox("Add File to SourceSafe",
              "Unable to add file to SourceSafe\n\nThe SourceSafe project already holds \"%s\", whose name differs "
              "from \"%s\" only in case. On this disk they are two files, and SourceSafe keeps one of them: rename "
              "\"%s\" to add it. Nothing was changed.",
              other.c_str(), file->OrbItemGetName(), local.c_str());
    return;
  }
  if (!added) {
    ShowFailure("Add File to SourceSafe", "Unable to add file to SourceSafe", why, local);
    return;
  }
  delete added;
  file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
  // Added whatever the copy's mode; one that stays writable is said, with why.
  if (modeError)
    WIN_OkBox("Add File to SourceSafe",
              "\"%s\" is added to SourceSafe, but your local file could not be made read-only: %s. It stays "
              "writable, though it is not checked out to you.",
              local.c_str(), strerror(modeError));
}

// ---- folders ----------------------------------------------------------------

void RefreshFolder(ROrbFolder* folder) {
  for (TDatTreeIter<ROrbTreeItem> it(folder); it; ++it) {
    if (ROrbFile* file = ObjCast<ROrbFile>(*it))
      file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
    else if (ROrbFolder* sub = ObjCast<ROrbFolder>(*it))
      RefreshFolder(sub);
  }
}

void FolderRefreshStatus(RObject* object) {
  if (FolderProjectDisabled(object)) return;
  RefreshFolder(ObjCast<ROrbFolder>(object));
}

void WorkspaceRefreshStatus(RObject* object) {
  if (WorkspaceRefreshDisabled(object)) return;
  RefreshFolder(ObjCast<ROrbFolder>(object));
}

// Whether to replace the local copy `local` of `vss` (named `name` in the
// questions): a copy the user holds is replaced only on Yes; another only when it
// differs, and, when it holds unsaved changes (`modified`) or is writable (edits
// made on disk), only on Yes to the unsaved-changes question. A copy is the
// user's only when it is the one checked out (see HeldHere); `item` is the file
// or its folder.
bool GoForFile(ROrbTreeItem* item, RVssFile* vss, const char* name, const std::string& local, bool modified,
               bool& mine, bool changedElsewhere = false) {
  mine = HeldHere(item, vss, local);
  bool go = mine ? WIN_YesNoBox("Get Latest Version",
                                "You currently have \"%s\" checked out.\n\nAre you sure you want to replace your local "
                                "version with the version from SourceSafe?",
                                name)
                 : vss->VssFileIsDifferent(local.c_str());
  if (go && (modified || (!mine && !changedElsewhere && LocalCopyWritable(local))))
    go = WIN_YesNoBox("Get Latest Version", kUnsavedFileQuestion, name);
  return go;
}

void GetFolder(ROrbFolder* folder, bool allTypes) {
  std::vector<ROrbFile*> files;
  std::vector<ROrbFolder*> folders;
  ED_FolderChildren(folder, files, folders);
  const size_t count = files.size();
  for (size_t i = 0; i < count; ++i) {
    ROrbFile* file = files[i];
    RVssFile* vss = file->OrbFileCreateVssFile();
    const std::string path = FilePath(file);
    if (!vss) {
      ShowDamagedLookup(file, "Get Latest Version", "Unable to get version of \"" + path + "\" from SourceSafe");
      continue;
    }
    bool mine = false;
    const std::string failure = "Unable to get version of \"" + path + "\" from SourceSafe";
    if (LocalPathOf(vss, path, "Get Latest Version", failure).empty()) {
      delete vss;
      continue;
    }
    // A copy another program changed since the studio read it is asked about as
    // a save asks, as for one file.
    win32::FileStamp seen;
    const win32::FileChange change = OtherProgramsChange(file, path, seen);
    if (GoForFile(file, vss, path.c_str(), path, file->OrbItemGetModified(), mine, bool(change)) &&
        (!change || AskReplaceOtherProgramsFile("Get Latest Version", change))) {
      CDatString text;
      text.Setf("Updating \"%s\"...", file->OrbItemGetName());
      LIB_SetProgress(uint32_t(i * 100 / count), *text, nullptr);
      bool got = false;
      {
        const VssKnownLocalCopy known(path, seen);
        got = vss->VssFileGet(path.c_str(), false, !mine) != nullptr;
      }
      if (!got) {
        ShowFailure("Get Latest Version", "Unable to get version of \"" + path + "\" from SourceSafe",
                    FailureOf(vss), path);
      } else if (!file->OrbFileLoad()) {
        ED_ShowReloadFailure(file, "Get Latest Version");
      }
      file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
    }
    delete vss;
  }
  if (allTypes) {
    if (RVssProject* project = folder->OrbFolderCreateVssProject()) {
      if (RVssItemList* list = project->VssProjectCreateChildList()) {
        const uint32_t items = list->VssItemListGetCount();
        for (uint32_t i = 0; i < items; ++i) {
          RVssItem* item = list->VssItemListCreateItem(i);
          RVssFile* vss = ObjCast<RVssFile>(item);
          const char* name = vss ? vss->VssItemGetName(false) : nullptr;
          if (name && *name && strcasecmp(STR_FileExt(name), "orb") != 0) {
            const std::string kept = name;
            // The folder's own place for the file: nothing outside the workspace. A
            // file the folder holds in other letters is that place (as SamePlace
            // takes it): the version goes over it, not into a second file beside it.
            const std::string own = DiskSpelt(FilePath(folder) + "/" + kept);
            const std::string localPath = LocalPathOf(vss, own, "Get Latest Version",
                                                      "Unable to get version of \"" + own + "\" from SourceSafe");
            bool mine = false;
            if (!localPath.empty() && GoForFile(folder, vss, kept.c_str(), localPath, false, mine)) {
              CDatString text;
              text.Setf("Updating \"%s\"...", kept.c_str());
              LIB_SetProgress(100, *text, nullptr);
              // Not reloaded, but a copy that could not be fetched is said, as
              // for the object files.
              if (!vss->VssFileGet(localPath.c_str(), false, !mine))
                ShowFailure("Get Latest Version", "Unable to get version of \"" + localPath + "\" from SourceSafe",
                            FailureOf(vss), localPath);
            }
          }
          delete item;
        }
        delete list;
      }
      delete project;
    }
  }
  for (ROrbFolder* sub : folders) GetFolder(sub, allTypes);
}

void FolderGetLatest(RObject* object) {
  if (FolderProjectDisabled(object)) return;
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  ROrbWorkspaceFolder* workspace = folder->OrbItemGetWorkspace();
  if (!workspace) return;
  if (!WIN_YesNoBox("Get Latest Version",
                    "Are you sure you want to get the latest SourceSafe version\nof all files within \"%s\"?",
                    FilePath(folder).c_str()))
    return;
  const bool allTypes = WIN_YesNoBox(
      "Get Latest Version",
      "Would you like to get the latest version of all file types within the\nfolder (such as textures) in addition "
      "to the ORB files?\n\nClick YES to get all file types, or NO to only get ORB files.");
  WIN_ProgressBox(true, false);
  LIB_SetProgress(0, "Getting files...", "Get Latest Version");
  const bool batch = workspace->OrbWorkspaceBeginFileLoading();
  GetFolder(folder, allTypes);
  LIB_SetProgress(100, "Resolving References (this may take a while for large reloads)...", nullptr);
  if (batch) workspace->OrbWorkspaceEndFileLoading(true);
  WIN_ProgressBox(false, false);
}

bool RegisterEdVssCommandsCommands() {
  RClass* file = ROrbFile::StaticGetClass();
  file->RegisterCommand(&FileRefreshStatus, "void", "EditVssRefreshStatus", "()");
  file->RegisterCommand(&FileInStoreDisabled, "int", "EditVssRefreshStatus_Disabled", "()");
  file->RegisterCommand(&FileGetLatest, "void", "EditVssGetLatestVersion", "()");
  file->RegisterCommand(&FileInStoreDisabled, "int", "EditVssGetLatestVersion_Disabled", "()");
  file->RegisterCommand(&FileCheckOut, "void", "EditVssCheckOut", "()");
  file->RegisterCommand(&CheckOutDisabled, "int", "EditVssCheckOut_Disabled", "()");
  file->RegisterCommand(&FileCheckIn, "void", "EditVssCheckIn", "()");
  file->RegisterCommand(&CheckInDisabled, "int", "EditVssCheckIn_Disabled", "()");
  file->RegisterCommand(&FileUndoCheckOut, "void", "EditVssUndoCheckOut", "()");
  file->RegisterCommand(&UndoCheckOutDisabled, "int", "EditVssUndoCheckOut_Disabled", "()");
  file->RegisterCommand(&FileAdd, "void", "EditVssAddFile", "()");
  file->RegisterCommand(&AddFileDisabled, "int", "EditVssAddFile_Disabled", "()");
  RClass* folder = ROrbFolder::StaticGetClass();
  folder->RegisterCommand(&FolderRefreshStatus, "void", "EditVssRefreshStatus", "()");
  folder->RegisterCommand(&FolderProjectDisabled, "int", "EditVssRefreshStatus_Disabled", "()");
  folder->RegisterCommand(&FolderGetLatest, "void", "EditVssGetLatestVersion", "()");
  folder->RegisterCommand(&FolderProjectDisabled, "int", "EditVssGetLatestVersion_Disabled", "()");
  RClass* workspace = ROrbWorkspaceFolder::StaticGetClass();
  workspace->RegisterCommand(&WorkspaceRefreshStatus, "void", "EditVssRefreshStatus", "()");
  workspace->RegisterCommand(&WorkspaceRefreshDisabled, "int", "EditVssRefreshStatus_Disabled", "()");
  return true;
}

const bool sEdVssCommandsRegistered = RegisterEdVssCommandsCommands();

}  // namespace

}  // namespace TRV
