// Folders and the workspace root of the tree.
//
// The workspace folder holds the root folder's paths, up to 32 event spies through
// which views follow the tree, the list of files being loaded in the current batch,
// and the clock and flush list that release object data nobody uses.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Class.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbTreeItem.h"

namespace TRV {

class ROrbFile;
class RVssDatabase;
class RVssProject;

// The box that ends a batch of loads with broken links ("Load Files"), with the
// signature of the window toolkit's OK box (title, text). The toolkit installs its
// own; while none is installed the text goes to the log as a warning. Returns the
// previous function.
typedef void (*ORB_OkBoxFunc)(const char* title, const char* text);
ORB_OkBoxFunc ORB_SetOkBox(ORB_OkBoxFunc box);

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
  // Keeps `text` and its full path; null takes the root's full path.
  void OrbWorkspaceSetTexturesRoot(const char* text);
  const char* OrbWorkspaceGetTexturesRoot() const { return *mTexturesRoot; }
  const char* OrbWorkspaceGetFileName() const { return *mFileName; }
  bool OrbWorkspaceIsReadOnly() const { return mReadOnly; }
  RVssDatabase* OrbWorkspaceGetVssDatabase() const { return mVssDatabase; }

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
  // box when links are broken. Always true.
  bool OrbWorkspaceEndFileLoading(bool report);
  // The files read in the current batch.
  const TDatArray<ROrbFile*>& OrbWorkspaceGetFilesLoading() const { return mFilesLoading; }
  // Adds `file` to the batch (a successful OrbFileLoad does).
  void OrbWorkspaceAddFileLoading(ROrbFile* file);
  // Takes `file` out of the batch (a file destroyed before the batch ends).
  void OrbWorkspaceRemoveFileLoading(ROrbFile* file) { mFilesLoading.RemoveItem(file); }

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

  CDatString mFileName;          // full path of the workspace file
  CDatString mRootText;          // root folder as written
  CDatString mRoot;              // its full path
  CDatString mTexturesRootText;  // textures root as written
  CDatString mTexturesRoot;      // its full path (the root's when none)
  IOrbItemEventSpy* mSpies[kMaxEventSpies] = {};
  bool mReadOnly = false;
  RVssDatabase* mVssDatabase = nullptr;  // owned; null when not bound
  CDatString mVssProjectRoot;
  TDatArray<ROrbFile*> mFilesLoading;
  ROrbObject::CFlushLink mFlushList;     // head: most recently used first
  float mCurrentTime = 0.0f;             // seconds
};

}  // namespace TRV
