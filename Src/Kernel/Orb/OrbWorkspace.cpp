#include "Orb/OrbWorkspace.h"

#include <sched.h>

#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/Log.h"
#include "Core/Mem.h"
#include "Core/Progress.h"
#include "Orb/OrbDisk.h"
#include "Orb/OrbFile.h"
#include "Orb/Vss.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbFolder, ROrbTreeItem, RClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbFolder)
TRV_IMPLEMENT_CLASS_RECORD(ROrbWorkspaceFolder, ROrbFolder, RClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbWorkspaceFolder)

void ROrbFolder::StaticClassInit() {}
void ROrbWorkspaceFolder::StaticClassInit() {}

namespace {

ORB_OkBoxFunc gOkBox = nullptr;
ORB_YesNoBoxFunc gYesNoBox = nullptr;

const char kBrokenLinksText[] =
    "One or more files was loaded with broken object links.\n\nMake sure to reload these files once the link "
    "destination(s) are re-established,\nor re-establish the links manually, before making other extensive "
    "changes.\nDo not modify and save these files while the links are still broken, or the links\nmay be "
    "permanently lost.\n\nCheck the log window (or log file) for details on which files and links need repair.";

}  // namespace

ORB_OkBoxFunc ORB_SetOkBox(ORB_OkBoxFunc box) {
  ORB_OkBoxFunc previous = gOkBox;
  gOkBox = box;
  return previous;
}

void ORB_OkBox(const char* title, const char* text) {
  if (gOkBox)
    gOkBox(title, text);
  else
    LOG_Warnf("%s: %s", title, text);
}

ORB_YesNoBoxFunc ORB_SetYesNoBox(ORB_YesNoBoxFunc box) {
  ORB_YesNoBoxFunc previous = gYesNoBox;
  gYesNoBox = box;
  return previous;
}

bool ORB_YesNoBox(const char* title, const char* text) {
  if (gYesNoBox) return gYesNoBox(title, text);
  LOG_Warnf("%s: %s (answered yes)", title, text);
  return true;
}

// --- ROrbFolder --------------------------------------------------------------

ROrbFolder::ROrbFolder() { OrbItemMarkFromChildren(); }

ROrbFolder::~ROrbFolder() { OrbItemDestroyTree(); }

CDatString ROrbFolder::RefPtrOwnerGetName() {
  CDatString name = OrbItemGetFullName(false);
  CDatString text;
  text.Setf("Folder: %s", *name);
  return text;
}

bool ROrbFolder::OrbItemGetModified() { return OrbItemGetModifiedMark(); }

uint32_t ROrbFolder::OrbItemGetImageListIndex(bool expanded) { return expanded ? 3 : 4; }

RVssProject* ROrbFolder::OrbFolderCreateVssProject() {
  RVssItem* item = ORB_CreateVssItem(this);
  if (RVssProject* project = ObjCast<RVssProject>(item)) return project;
  delete item;
  return nullptr;
}

// --- ROrbWorkspaceFolder -------------------------------------------------------

ROrbWorkspaceFolder::ROrbWorkspaceFolder() { mFlushList.object = nullptr; }

ROrbWorkspaceFolder::~ROrbWorkspaceFolder() { OrbWorkspaceClose(); }

CDatString ROrbWorkspaceFolder::RefPtrOwnerGetName() {
  CDatString text;
  text.Setf("Workspace: %s", OrbItemGetName());
  return text;
}

CDatString ROrbWorkspaceFolder::OrbItemGetFullName(bool root) { return root ? CDatString(*mRoot) : CDatString(); }

uint32_t ROrbWorkspaceFolder::OrbItemGetImageListIndex(bool) { return 9; }

void ROrbWorkspaceFolder::OrbWorkspaceSetRoot(const char* text) {
  mRootText = text;
  mRoot = text ? DISK_GetFullPath(text) : nullptr;
  // A root the disk functions cannot name would send every file to the working
  // folder instead.
  if (text && !mRoot.GetLength())
    LOG_Warnf("The workspace root \"%s\" cannot be used: its full path is longer than %u characters", text,
              DISK_PATH_SIZE - 1);
}

void ROrbWorkspaceFolder::OrbWorkspaceSetTexturesRoot(const char* text) {
  mTexturesRootText = text;
  mTexturesRoot = text ? CDatString(DISK_GetFullPath(text)) : mRoot;
  // No folder at all would find no texture, in silence.
  if (text && !mTexturesRoot.GetLength())
    LOG_Warnf("The textures root \"%s\" cannot be used: its full path is longer than %u characters", text,
              DISK_PATH_SIZE - 1);
}

uint32_t ROrbWorkspaceFolder::OrbWorkspaceAddEventSpy(IOrbItemEventSpy* spy) {
  if (!spy) return 0;
  for (uint32_t i = 0; i < kMaxEventSpies; ++i) {
    if (!mSpies[i]) {
      mSpies[i] = spy;
      return i + 1;
    }
  }
  return 0;
}

void ROrbWorkspaceFolder::OrbWorkspaceRemoveEventSpy(uint32_t handle) {
  if (handle >= 1 && handle <= kMaxEventSpies) mSpies[handle - 1] = nullptr;
}

void ROrbWorkspaceFolder::OrbWorkspaceEventSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) {
  for (uint32_t i = 0; i < kMaxEventSpies; ++i)
    if (mSpies[i]) mSpies[i]->OrbSpyEvent(item, event);
}

bool ROrbWorkspaceFolder::OrbWorkspaceClosePreventModify(ROrbTreeItem* item) {
  for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it) {
    if (ROrbObject* object = ObjCast<ROrbObject>(*it))
      object->OrbObjSetModifyLock(true);
    else if (ObjCast<ROrbFile>(*it) || ObjCast<ROrbFolder>(*it))
      OrbWorkspaceClosePreventModify(*it);
  }
  return true;
}

bool ROrbWorkspaceFolder::OrbWorkspaceClose() {
  delete mVssDatabase;
  mVssDatabase = nullptr;
  // Destroying the tree must not make objects modified on the way.
  OrbWorkspaceClosePreventModify(this);
  while (ROrbTreeItem* child = TreeGetFirstChild()) delete child;
  mFilesLoading.Clear();
  mFilesLoadingSet.clear();
  mLoadProblems.clear();
  while (mFlushList.ListIsLinked()) mFlushList.ListGetNextLink()->ListUnlink();
  mFileName = nullptr;
  mFileStamp = win32::FileStamp();
  mRootText = nullptr;
  mRoot = nullptr;
  mName = 0u;
  // The last file whose blocks were read is held open for the next block: not past
  // the workspace.
  ORB_ForgetFileRange();
  return true;
}

// --- Batches of file loads ------------------------------------------------------

bool ROrbWorkspaceFolder::OrbWorkspaceBeginFileLoading() { return mFilesLoading.GetCount() == 0; }

void ROrbWorkspaceFolder::OrbWorkspaceAddFileLoading(ROrbFile* file) {
  if (mFilesLoadingSet.insert(file).second) mFilesLoading.AddItem(file);
}

void ROrbWorkspaceFolder::OrbWorkspaceRemoveFileLoading(ROrbFile* file) {
  if (mFilesLoadingSet.erase(file)) mFilesLoading.RemoveItem(file);
}


namespace {

// Moves every table of `from` into `into` (the file that takes the reloaded objects).
void TakeTables(ROrbFile::STables& into, ROrbFile::STables& from, ROrbFile* owner) {
  into.strings = static_cast<TDatArray<COrbRefString>&&>(from.strings);
  into.objects = from.objects;
  into.links = from.links;
  into.spellings = std::move(from.spellings);
  from.spellings.clear();
  from.objects.Clear();
  from.links.Clear();
  for (uint32_t i = 0; i < into.objects.GetCount(); ++i) into.objects[i].ref.SetOwner(owner);
  for (uint32_t k = 0; k < into.links.GetCount(); ++k) into.links[k].target.ref.SetOwner(owner);
}

}  // namespace

bool ROrbWorkspaceFolder::OrbWorkspaceEndFileLoading(bool report) {
  // Work on a copy: the list may not change under the walk.
  TDatArray<ROrbFile*> files(mFilesLoading);
  const uint32_t count = files.GetCount();
  bool broken = false;

  // Whatever pointed at an old object follows it to its new version, and words
  // of data blocks that hold its id find the new version, before anything below
  // can read a new object's block: a block read with the new objects' own ids
  // would refer to ids that are given up here. Nothing is told yet.
  std::vector<std::vector<ROrbObject*>> gone(count);
  for (uint32_t i = 0; i < count; ++i) {
    ROrbFile* file = files[i];
    ROrbFile* reloader = file->mReloader;
    if (!reloader) continue;
    for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
      ROrbObject* old = ObjCast<ROrbObject>(*it);
      if (!old) continue;
      ROrbObject* match = nullptr;
      for (TDatTreeIter<ROrbTreeItem> jt(reloader); jt && !match; ++jt) {
        ROrbObject* candidate = ObjCast<ROrbObject>(*jt);
        if (candidate && candidate->OrbItemGetNameRef() == old->OrbItemGetNameRef() &&
            candidate->OrbObjGetTypeNameRef() == old->OrbObjGetTypeNameRef())
          match = candidate;
      }
      if (match) {
        old->SetReferences(match, false);
        ORB_ObjectIdMove(old, match);
      } else {
        gone[i].push_back(old);
      }
    }
  }

  LIB_SetProgress(0, "Postloading files...", nullptr);
  for (ROrbFile* file : files) {
    ROrbFile* target = file->mReloader ? file->mReloader : file;
    target->OrbFilePostLoad();
    broken = broken || target->OrbFileHasBrokenLinks();
  }

  LIB_SetProgress(0, "Initializing attributes...", nullptr);
  for (ROrbFile* file : files) {
    ROrbFile* target = file->mReloader ? file->mReloader : file;
    for (TDatTreeIter<ROrbTreeItem> it(target); it; ++it) {
      if (ROrbObject* object = ObjCast<ROrbObject>(*it)) {
        object->mAttributes->AttrTableSetModifyHooks(false);
        object->OrbObjInitAttributes();
        object->mAttributes->AttrTableSetModifyHooks(true);
      }
    }
  }

  for (uint32_t i = 0; i < count; ++i) {
    ROrbFile* file = files[i];
    uint32_t percent = i * 100 / count;
    ROrbFile* reloader = file->mReloader;
    if (!reloader) {
      LIB_SetProgress(percent, STR_Va("Refreshing \"%s\"...", file->OrbItemGetName()), nullptr);
      for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it)
        if (ObjCast<ROrbObject>(*it)) it->OrbItemPostEvent(ORB_EVENT_LINKED);
      continue;
    }
    LIB_SetProgress(percent, STR_Va("Reloading \"%s\"...", file->OrbItemGetName()), nullptr);
    // References to objects that are gone become null and their owners become
    // modified. An old object told so, or shown by a view told of a change, no
    // longer reads its block: the copy on disk it was read from is gone (see
    // ROrbFile::OrbFileCopyReplaced).
    for (ROrbObject* old : gone[i]) old->SetReferences(nullptr, true);
    while (ROrbTreeItem* child = file->TreeGetFirstChild()) delete child;
    // The blocks of the new objects are read with the new file's tables, and
    // from then on through the open file: both before the first of them is
    // linked, since a view told of one may read another.
    TakeTables(file->mTables, reloader->mTables, file);
    file->mCopyReplaced = false;
    file->mDiskStamp = reloader->mDiskStamp;
    file->mDiskStampPath = reloader->mDiskStampPath;
    for (TDatTreeIter<ROrbTreeItem> it(reloader); it; ++it)
      if (ROrbObject* object = ObjCast<ROrbObject>(*it)) object->mStoredIn.Set(file);
    while (ROrbTreeItem* child = reloader->TreeGetFirstChild()) child->OrbItemSetParent(file);
    if (reloader->TreeHasChildren())
      LOG_Logf("ROrbWorkspaceFolder::OrbWorkspaceEndFileLoading : Reloader file for \"%s\" not empty",
               file->OrbItemGetName());
    file->OrbFileSetFlags((file->mFlags & ~(ROrbFile::ORB_FILE_BROKEN_LINKS | ROrbFile::ORB_FILE_MODIFIED |
                                            ROrbFile::ORB_FILE_IN_MEMORY_ONLY)) |
                          (reloader->mFlags & ROrbFile::ORB_FILE_BROKEN_LINKS));
    file->OrbItemPostEvent(ORB_EVENT_SAVED);
    file->mReloader = nullptr;
    delete reloader;
    sched_yield();
  }

  if (report && !mLoadProblems.empty()) {
    // One box for the whole batch: a workspace of many damaged files is told once,
    // and the list is cut where a box could no longer show it. Its first line names
    // what went wrong, where a glance (or a one-line report of the box) reads it.
    const size_t count = mLoadProblems.size();
    std::string text = count == 1 ? "" : std::to_string(count) + " problems reading the files:\n";
    for (size_t i = 0; i < count && i < kLoadNotesShown; ++i) text += mLoadProblems[i] + "\n";
    if (count > kLoadNotesShown)
      text += "... and " + std::to_string(count - kLoadNotesShown) + " more (the log names each)\n";
    text += "\nThe log names each file with its full path.";
    ORB_OkBox("Load Files", text.c_str());
  }
  mLoadProblems.clear();
  if (broken && report) ORB_OkBox("Load Files", kBrokenLinksText);
  mFilesLoading.Clear();
  mFilesLoadingSet.clear();
  return true;
}

void ROrbWorkspaceFolder::OrbWorkspaceNoteLoadProblem(const char* text) {
  if (text && *text) mLoadProblems.emplace_back(text);
}

// --- Flushing --------------------------------------------------------------------

void ROrbWorkspaceFolder::OrbWorkspaceTouchFlushLink(ROrbObject::CFlushLink* link) {
  link->lastUse = mCurrentTime;
  link->ListLinkAfter(&mFlushList);
}

uint32_t ROrbWorkspaceFolder::OrbWorkspaceFlush(float age) {
  const float limit = mCurrentTime - age;
  IMemAlloc* alloc = MEM_GetAlloc();
  uint32_t released = 0;
  auto* link = mFlushList.ListGetPrevLink();
  while (link != &mFlushList) {
    auto* flush = static_cast<ROrbObject::CFlushLink*>(link);
    auto* previous = link->ListGetPrevLink();
    if (flush->lastUse > limit) break;
    ROrbObject* object = flush->object;
    ROrbObjectData* data = object ? ObjCast<ROrbObjectData>(object->TreeGetFirstChild()) : nullptr;
    // Data whose file failed to reload, or whose copy on disk was replaced,
    // cannot be read back from it.
    ROrbFile* stored = object ? object->OrbObjGetStoredFile() : nullptr;
    bool unreadable = stored && (*stored->OrbFileGetLoadFailure() || stored->OrbFileCopyReplaced());
    if (object && !object->OrbItemGetModified() && data && !unreadable) {
      uint32_t before = alloc->MemGetTotalSize();
      data->TreeSetParent(nullptr);  // released without tree events
      delete data;
      object->OrbObjForgetKeptBlock();
      uint32_t after = alloc->MemGetTotalSize();
      released += before > after ? before - after : 0;
      flush->ListUnlink();
    }
    link = previous;
  }
  return released;
}

}  // namespace TRV
