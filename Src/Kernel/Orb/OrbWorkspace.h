// Folders and the workspace root of the tree.
//
// The workspace folder holds the root folder's paths, up to 32 event spies through
// which views follow the tree, the list of files being loaded in the current batch,
// and the clock and flush list that release object data nobody uses.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Class.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbTreeItem.h"
#include "win32/FileStamp.h"
#include "win32/Profile.h"

namespace TRV {

class ROrbFile;
class RVssDatabase;
class RVssFile;
class RVssItem;
class RVssProject;

// The message boxes of the workspace ("Load Files", "Read-Only Mode"), with the
// signature of the window toolkit's OK box (title, text). The toolkit installs its
// own; while none is installed the text goes to the log as a warning. Returns the
// previous function.
typedef void (*ORB_OkBoxFunc)(const char* title, const char* text);
ORB_OkBoxFunc ORB_SetOkBox(ORB_OkBoxFunc box);
// Shows an OK box through the installed function.
void ORB_OkBox(const char* title, const char* text);

// The questions of the workspace ("Load Workspace"), with the signature of the
// toolkit's yes/no box; true for yes. While none is installed the question goes to
// the log as a warning and is answered yes, so that a program without a window
// goes on loading. Returns the previous function.
typedef bool (*ORB_YesNoBoxFunc)(const char* title, const char* text);
ORB_YesNoBoxFunc ORB_SetYesNoBox(ORB_YesNoBoxFunc box);
// Asks through the installed function.
bool ORB_YesNoBox(const char* title, const char* text);

// The source-control item of a file or folder of a bound workspace: the names
// between it and the workspace joined with '/' after the project root (the
// workspace folder itself is the project root). Null when the item's workspace is
// not bound or the database has no such item, or only one whose name differs
// from the item's in case (another file on this file system). The caller
// destroys the item.
RVssItem* ORB_CreateVssItem(ROrbTreeItem* item);

// The copy the current user's check-out of `vss` was made to, when it is not the
// file `local` (a path with '/'): then a check-in would store that copy, an undo
// would release the check-out that holds its edit, and `local` is a copy nobody
// gave out for editing. Empty when the file is not checked out to the user, when
// the check-out's copy is `local` (the same file, or the same name when it was
// deleted on disk), or when the check-outs cannot be read. `item` is the
// workspace item whose database names the user.
CDatString ORB_VssCheckedOutElsewhere(ROrbTreeItem* item, RVssFile* vss, const char* local);

// The pass phrase of `user` for the source-control database of the settings file
// `ini`, kept in the per-user registry store (readable by its owner only), never
// in the workspace file. Get answers null when none is stored; Set with a null
// password removes it. Set returns false when the store cannot be written, and,
// with a warning naming the limit, when the settings file's full path is longer
// than the disk functions take (259 characters) or makes too long a store path.
const char* ORB_VssGetPassword(const char* ini, const char* user);
bool ORB_VssSetPassword(const char* ini, const char* user, const char* password);

class ROrbFolder : public ROrbTreeItem {
  TRV_DECLARE_CLASS(ROrbFolder, RClass)

 public:
  ROrbFolder();
  ~ROrbFolder() override;

  // "Folder: <relative full name>".
  CDatString RefPtrOwnerGetName() override;
  // True when a file or folder below it is modified.
  bool OrbItemGetModified() override;
  // 3 expanded, 4 collapsed.
  uint32_t OrbItemGetImageListIndex(bool expanded) override;
  // As the disk spells it (see OrbItemSetDiskName).
  const char* OrbItemGetName() override { return mSpelling.Of(mName); }

  // The folder's source-control project; null without a binding or when the
  // database has none. The caller destroys it.
  RVssProject* OrbFolderCreateVssProject();

 protected:
  void OrbItemKeepSpelling(const char* name) override { mSpelling.Keep(name); }

 private:
  COrbSpelling mSpelling;
};

class ROrbWorkspaceFolder : public ROrbFolder {
  TRV_DECLARE_CLASS(ROrbWorkspaceFolder, RClass)

 public:
  // An observer of the tree.
  class IOrbItemEventSpy {
   public:
    virtual void OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) = 0;

   protected:
    virtual ~IOrbItemEventSpy() = default;
  };

  static constexpr uint32_t kMaxEventSpies = 32;

  ROrbWorkspaceFolder();
  ~ROrbWorkspaceFolder() override;

  // Opens the workspace file at `path` (closing what was open): reads its
  // "Workspace" section, binds to source control when the file names a database
  // and project (unless the option "novss" is given), reads every .orb file under
  // the root folder in one batch, and sets read-only mode for roots on network,
  // CD-ROM or unknown drives. False, with the workspace closed and the working
  // folder as it was, when the file cannot be read, names no root folder, the
  // root cannot be entered, or the user declines to go on; false with a warning
  // naming the limit when the file's, the root's or the textures root's full path
  // is longer than the disk functions take. OrbWorkspaceGetLoadFailure then says
  // why ("" when the user declined). Files under the root that cannot be opened are
  // left out of the tree, and the end of the batch names them in one box.
  bool OrbWorkspaceLoad(const char* path);
  // Why the last OrbWorkspaceLoad failed, in words for a box; "" after a success,
  // or when the user declined to go on.
  const char* OrbWorkspaceGetLoadFailure() const { return *mLoadFailure; }
  // Which question of the last OrbWorkspaceLoad was answered No, ending it, and
  // what it was about, in words ("its root folder \"...\" is gone, and \"Load
  // Workspace\" was answered No"); "" when no answer ended it. For a caller that
  // must say why nothing opened, where a box would tell the person only what
  // they chose.
  const char* OrbWorkspaceGetLoadDeclined() const { return *mLoadDeclined; }
  // Writes "RootFolder", "Title" and "TexturesRoot" into the workspace file
  // (`path`, or the current file name when null), keeping every other line. False
  // without a file name or when the file cannot be written; false, with a warning
  // and nothing written, when the file is a link or the full path of `path` is
  // longer than the disk functions take. The current file is written over only
  // while it is as the workspace read or last wrote it: a file another program
  // changed, replaced, moved or deleted since (or made, for a file the workspace
  // knew of none) is written only after the person says Yes to the save helper's
  // question (win32::FileSave::Begin); OrbWorkspaceSaveDeclined tells a No.
  bool OrbWorkspaceSave(const char* path);
  // The same, with `more` keys (of any section) written in the same save, after
  // the three: one look at the file, one question at most.
  bool OrbWorkspaceSaveWith(const char* path, const std::vector<ProfileKeyWrite>& more);
  // Why the last OrbWorkspaceSave failed, as a clause a message puts after its own
  // words ("the disk is full", "it is a link", or who keeps the file's lock); ""
  // after a success.
  const char* OrbWorkspaceGetSaveFailure() const { return *mSaveFailure; }
  // Whether the last OrbWorkspaceSave stopped at the person's No to replacing
  // another program's change.
  bool OrbWorkspaceSaveDeclined() const { return mSaveDeclined; }

  // "Workspace: <name>".
  CDatString RefPtrOwnerGetName() override;
  // With `root` the root folder's full path, else "".
  CDatString OrbItemGetFullName(bool root) override;
  // 9.
  uint32_t OrbItemGetImageListIndex(bool expanded) override;

  // Keeps `text` and its full path (both empty for null).
  void OrbWorkspaceSetRoot(const char* text);
  // The root's full path, "" if none.
  const char* OrbWorkspaceGetRoot() const { return *mRoot; }
  // Keeps `text` and its full path; null takes the root's full path. A text whose
  // full path is longer than the disk functions take leaves the path empty, with a
  // warning naming the limit.
  void OrbWorkspaceSetTexturesRoot(const char* text);
  const char* OrbWorkspaceGetTexturesRoot() const { return *mTexturesRoot; }
  const char* OrbWorkspaceGetFileName() const { return *mFileName; }
  bool OrbWorkspaceIsReadOnly() const { return mReadOnly; }
  RVssDatabase* OrbWorkspaceGetVssDatabase() const { return mVssDatabase; }
  // Null when not bound, else the project of the root folder ("" if empty).
  const char* OrbWorkspaceGetVssProjectRoot() const { return mVssDatabase ? *mVssProjectRoot : nullptr; }

  // Puts `spy` (not owned) into the first free slot; returns the slot + 1, or 0
  // for a null spy or when all 32 are taken.
  uint32_t OrbWorkspaceAddEventSpy(IOrbItemEventSpy* spy);
  // Clears slot `handle`; out-of-range numbers are ignored.
  void OrbWorkspaceRemoveEventSpy(uint32_t handle);
  // Calls every spy in slot order.
  void OrbWorkspaceEventSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event);

  // True when no batch is in progress (the list of files being loaded is empty);
  // changes nothing. Start a batch only on true.
  bool OrbWorkspaceBeginFileLoading();
  // Ends the batch: post-loads every file read since the beginning (links
  // resolved, attributes bound and initialised), merges reloaded files into their
  // open counterparts, tells views about new objects, and with `report` shows one
  // box ("Load Files") naming what the batch could not read as it stands (the
  // notes below), then one when links are broken. Always true.
  bool OrbWorkspaceEndFileLoading(bool report);
  // Notes something a load could not read as it stands (a file left out and why,
  // an object of a type no class knows, a block outside its file), in words for a
  // box; the end of the batch names every note in one box, listing at most
  // kLoadNotesShown of them. The loads log each note as well.
  void OrbWorkspaceNoteLoadProblem(const char* text);
  const std::vector<std::string>& OrbWorkspaceGetLoadProblems() const { return mLoadProblems; }
  static constexpr uint32_t kLoadNotesShown = 20;
  // The files read in the current batch.
  const TDatArray<ROrbFile*>& OrbWorkspaceGetFilesLoading() const { return mFilesLoading; }
  // Adds `file` to the batch (a successful OrbFileLoad does).
  void OrbWorkspaceAddFileLoading(ROrbFile* file);
  // Takes `file` out of the batch (a file destroyed before the batch ends).
  void OrbWorkspaceRemoveFileLoading(ROrbFile* file);

  // Releases the data of objects not used for `age` seconds that are neither
  // modified nor unflushable; returns the bytes the allocator got back.
  uint32_t OrbWorkspaceFlush(float age);
  // Advances the clock.
  void OrbWorkspaceTick(float seconds) { mCurrentTime += seconds; }
  void OrbWorkspaceSetCurrentTime(float seconds) { mCurrentTime = seconds; }
  float OrbWorkspaceGetCurrentTime() const { return mCurrentTime; }
  // Puts `link` at the front of the flush list (most recently used).
  void OrbWorkspaceTouchFlushLink(ROrbObject::CFlushLink* link);

 private:
  bool OrbWorkspaceClose();
  bool OrbWorkspaceClosePreventModify(ROrbTreeItem* item);
  bool OrbWorkspaceBind(const char* file);
  // Asks, when the workspace file `file` (native) lies outside its root folder
  // and a folder at or above it holds any of the root's .orb files at the same
  // place below it, whatever else either holds (a copied or moved workspace; for
  // a root holding no .orb file, the root's whole layout of folders and workspace
  // files, or the same .tws files and folders), or holds them below the root's
  // own last names (data/ of a workspace file kept beside its root data/, the
  // folder of both copied), names in other letters as one; or when it lies below
  // its root and a folder between holds the rest of the root so (the workspace
  // copied into its own folder); or, in the editor, when the root folder is gone,
  // whether to work on that folder's files instead; Yes makes it the root. False
  // when the person declines to open (load failure "", OrbWorkspaceGetLoadDeclined
  // saying so) or the new root's path is too long.
  bool OrbWorkspaceChooseRoot(const char* file);
  // Sets the user's working folder of `project` (the workspace's project root,
  // `spec`) to the workspace's root folder when it is another one, and logs it;
  // false when it differs and cannot be set.
  bool OrbWorkspaceMatchWorkingFolder(RVssProject* project, const char* spec);
  // Mirrors the folder at the native path `folder` under `parent`; `visited` holds
  // the (device, inode) of every folder the scan entered.
  void OrbWorkspaceScanFolder(ROrbTreeItem* parent, const CDatString& folder,
                              std::set<std::pair<uint64_t, uint64_t>>& visited);

  CDatString mFileName;          // full path of the workspace file
  // The workspace file as the workspace read or last wrote it.
  win32::FileStamp mFileStamp;
  CDatString mSaveFailure;       // why the last save failed; "" when it did not
  bool mSaveDeclined = false;    // see OrbWorkspaceSaveDeclined
  CDatString mRootText;          // root folder as written
  CDatString mRoot;              // its full path
  CDatString mTexturesRootText;  // textures root as written
  CDatString mTexturesRoot;      // its full path (the root's when none)
  IOrbItemEventSpy* mSpies[kMaxEventSpies] = {};
  bool mReadOnly = false;
  RVssDatabase* mVssDatabase = nullptr;  // owned; null when not bound
  CDatString mVssProjectRoot;
  TDatArray<ROrbFile*> mFilesLoading;
  // The same files, so that adding one already there or taking out one that is not
  // (every file destroyed) costs no walk of a batch of thousands.
  std::unordered_set<ROrbFile*> mFilesLoadingSet;
  ROrbObject::CFlushLink mFlushList;     // head: most recently used first
  float mCurrentTime = 0.0f;             // seconds
  std::vector<std::string> mLoadProblems;  // notes of the current batch, in order
  CDatString mLoadFailure;                 // why the last open failed
  CDatString mLoadDeclined;                // see OrbWorkspaceGetLoadDeclined
};

}  // namespace TRV
