// One .orb file of the workspace tree: reads and writes the format of
// Orb/OrbFileFormat.h and converts references between file form and live values.
//
// While the file is open in memory it keeps the string table, object order and
// link table it was last read or written with, since data blocks still on disk are
// read with them later (ROrbObject::OrbObjGetData).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "Core/DatArray.h"
#include "Core/Class.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbTreeItem.h"
#include "win32/FileStamp.h"

namespace TRV {

class IFileWrite;
class IOrbFixupTable;
class ROrbFolder;
class ROrbObject;
class RVssFile;

class ROrbFile : public ROrbTreeItem {
  TRV_DECLARE_CLASS(ROrbFile, RClass)

 public:
  enum : uint32_t {
    ORB_FILE_MODIFIED = 0x1,
    ORB_FILE_BROKEN_LINKS = 0x2,
    ORB_FILE_IN_MEMORY_ONLY = 0x4,  // never read or written
  };

  ROrbFile();
  ~ROrbFile() override;

  // "File: <relative full name>".
  CDatString RefPtrOwnerGetName() override;
  // A weak reference held by the file lost its target: the file is modified.
  void RefPtrOwnerPtrModified() override;
  bool OrbItemGetModified() override { return (mFlags & ORB_FILE_MODIFIED) != 0; }
  // As the disk spells it (see OrbItemSetDiskName).
  const char* OrbItemGetName() override { return mSpelling.Of(mName); }
  // 1; 2 while the file has broken links.
  uint32_t OrbItemGetImageListIndex(bool expanded) override;

  // Reads the file at its full path (the file must be in a workspace): objects,
  // attributes and links, not the data blocks. A file that already has objects is
  // reloaded into a second file that the workspace merges at the end of the
  // batch. References to other files are resolved when the batch ends
  // (ROrbWorkspaceFolder::OrbWorkspaceEndFileLoading). A damaged file is refused
  // with a log line: a file read for the first time stays empty, a reloaded file
  // keeps its objects. Every index, code and fixup run is checked against the
  // file before anything is made.
  bool OrbFileLoad();
  // Writes the file at its full path: a temporary file beside it is written and
  // checked, then renamed over the target. False (log line, flags and objects
  // still modified, the file on disk untouched) when anything fails, when an
  // object's stored data could not be read, or when the file's last load (or
  // reload) was refused while the file it was read from still exists. A file on
  // disk that is not the one last read or saved here (another program changed,
  // replaced, moved or deleted it, or made one where this file was only in
  // memory) is replaced only when the person says Yes to the save helper's
  // question (win32::FileSave::Begin); OrbFileSaveDeclined then tells a No.
  bool OrbFileSave();
  // Whether the last OrbFileSave stopped at the person's No to replacing another
  // program's change.
  bool OrbFileSaveDeclined() const { return mSaveDeclined; }
  // Resolves the links through the name index and binds the attribute
  // references; always true.
  bool OrbFilePostLoad();

  // Why the last load or reload of the file was refused; "" after a successful
  // one and for a file never read. While it is set the file is not saved over
  // the file on disk, and the flush keeps its objects' data.
  const char* OrbFileGetLoadFailure() const { return *mLoadFailure; }
  // Why the last OrbFileSave failed, as a clause a message puts after its own
  // words ("the disk is full", "it is read-only"); "" after a save that went
  // through.
  const char* OrbFileGetSaveFailure() const { return *mSaveFailure; }
  bool OrbFileHasBrokenLinks() const { return (mFlags & ORB_FILE_BROKEN_LINKS) != 0; }
  bool OrbFileIsInMemoryOnly() const { return (mFlags & ORB_FILE_IN_MEMORY_ONLY) != 0; }
  uint32_t OrbFileGetFlags() const { return mFlags; }
  // Sets the modified flag and posts event 4; true.
  bool OrbFileSetModified();
  // Clears the modified flag without an event: for code that put a temporary
  // object into the file and took it out again.
  void OrbFileClearModified() { OrbFileSetFlags(mFlags & ~uint32_t(ORB_FILE_MODIFIED)); }
  // Whether the file may be modified. Without a source-control binding, always.
  bool OrbFileRequestModify();
  // The file's source-control item; null without a binding.
  RVssFile* OrbFileCreateVssFile();
  // The parent if it is a folder.
  ROrbFolder* OrbFileGetFolder();
  // The file this one is being reloaded into, between a reload and the end of
  // its batch.
  ROrbFile* OrbFileGetReloader() const { return mReloader; }
  // Whether the copy on disk that the file's tables and its objects' blocks were
  // read from has been replaced: from the start of a reload (the file is reloaded
  // because its copy on disk changed) until the reloaded objects take the old
  // ones' place. Meanwhile, and for good after a reload that failed, the old
  // objects' blocks are not read from the file, whose bytes are another copy's;
  // those not read before count as unreadable, and the file is not saved over.
  bool OrbFileCopyReplaced() const { return mCopyReplaced; }
  // The file on disk as this file last read or saved it; the stamp of no file
  // while it exists only in memory. What a writer of its copy other than the
  // file's own save (source control) compares the disk with.
  const win32::FileStamp& OrbFileGetDiskStamp() const { return mDiskStamp; }

  // The file in `folder`'s subtree (depth first, child order) whose full path
  // equals `path`'s full path, spelled alike, else without regard to case; null
  // when none.
  static ROrbFile* StaticFindFile(ROrbFolder* folder, const char* path);

  // A weak reference whose copies keep their owner (array storage moves them).
  struct COwnedRef {
    CRefPtr ref;
    COwnedRef() = default;
    COwnedRef(const COwnedRef& other) { *this = other; }
    COwnedRef& operator=(const COwnedRef& other);
  };
  // A word waiting for a link's target: the raw value of an attribute record.
  struct SPending {
    uint32_t objectId;  // the object holding the record
    uint32_t record;    // 0-based record position
  };
  // An object of another file that this file refers to.
  struct SLink {
    COrbRefString type;
    COrbRefString name;
    COwnedRef target;             // null while unresolved
    TDatArray<SPending> pending;  // attribute values still holding this link's code
  };
  // The tables that file indices refer to: the file's own while it is open, a
  // fresh set while it is written.
  struct STables {
    TDatArray<COrbRefString> strings;
    TDatArray<COwnedRef> objects;
    TDatArray<SLink> links;
    // The file's own letters of the texts of `strings` that the shared table
    // spells otherwise (a text first given in other letters by another file), by
    // handle: a save writes them back as the file had them.
    std::unordered_map<uint32_t, std::string> spellings;
  };

  const STables& OrbFileGetTables() const { return mTables; }

  // Converts the references of a data block of `size` bytes at `block` as
  // `fixups` describe them: file indices to live values (`save` false) or back
  // (`save` true) against the file's tables. False, with the block partly
  // converted, for a null table or block, a run outside the block, or an index or
  // code outside the tables.
  bool OrbFileApplyFixupTable(IOrbFixupTable* fixups, void* block, uint32_t size, bool save);

 protected:
  void OrbItemKeepSpelling(const char* name) override { mSpelling.Keep(name); }

 private:
  bool OrbFileClose();
  // Destroys the file's objects, none of them made modified on the way.
  void OrbFileDestroyObjects();
  // Every change of the flags goes through here, so that the folders above know
  // when the modified flag changes.
  void OrbFileSetFlags(uint32_t flags) {
    mFlags = flags;
    OrbItemSetModifiedMark((flags & ORB_FILE_MODIFIED) != 0);
  }
  bool OrbFileRead(const char* path);
  bool OrbFileReload();
  // Whether the file at `path` may be replaced: not while a refused load left it
  // unread (log line).
  bool OrbFileMayReplace(const char* path);
  struct SWrittenObject;
  bool OrbFileWrite(IFileWrite* out, STables& tables, TDatArray<SWrittenObject>& written, const char*& reason);
  bool OrbFileWriteBlock(SWrittenObject& w, STables& tables, TDatArray<uint8_t>& bytes, const char*& reason);
  bool ApplyFixups(STables& tables, const uint32_t* words, uint32_t count, uint8_t* block, uint32_t size,
                   bool save);
  bool ApplyStringFixup(STables& tables, uint32_t& word, bool save);
  bool ApplyObjectFixup(STables& tables, uint32_t& word, bool save);

  friend class ROrbObject;
  friend class ROrbWorkspaceFolder;

  uint32_t mFlags = ORB_FILE_IN_MEMORY_ONLY;
  STables mTables;
  CDatString mLoadFailure;         // reason the last load was refused; "" when none
  CDatString mSaveFailure;         // reason the last save failed; "" when none
  ROrbFile* mReloader = nullptr;   // the file this one is being reloaded into
  ROrbFile* mReloading = nullptr;  // in a reloader: the open file it stands in for
  bool mCopyReplaced = false;      // see OrbFileCopyReplaced
  bool mSaveDeclined = false;      // see OrbFileSaveDeclined
  // The file on disk as this file last read or wrote it, at the path it had then;
  // none while it exists only in memory.
  win32::FileStamp mDiskStamp;
  CDatString mDiskStampPath;
  COrbSpelling mSpelling;
};

}  // namespace TRV
