// Typed objects of the workspace and their data items.
//
// An ROrbObject lives in an .orb file (its parent) and owns an attribute table, a
// fixup table and at most one child, its data item (ROrbObjectData), which is read
// from the file on first use and released again when unused (OrbObjGetData,
// ROrbWorkspaceFolder::OrbWorkspaceFlush). Every object carries a process-wide
// 32-bit id (Orb/ObjectId.h) through which attributes and data blocks refer to it.
//
// Every change of an object goes through OrbObjRequestModify first and
// OrbObjSetModified after; attribute tables do this by themselves.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatList.h"
#include "Core/DatString.h"
#include "Core/File.h"
#include "Orb/AttrTable.h"
#include "Orb/FixupTable.h"
#include "Orb/ObjectId.h"
#include "Orb/OrbObjectClass.h"
#include "Orb/OrbTreeItem.h"

namespace TRV {

class ROrbFile;
class ROrbObjectData;
class WDialogClass;

class ROrbObject : public ROrbTreeItem {
  TRV_DECLARE_CLASS(ROrbObject, ROrbObjectClass)

 public:
  // Link of the object in the process-wide name index.
  struct CNameLink : TDatListItem<CNameLink> {
    ROrbObject* object = nullptr;
  };
  // Link of the object in its workspace's flush list while its data is loaded and
  // flushable; the list runs from the most recently used.
  struct CFlushLink : TDatListItem<CFlushLink> {
    ROrbObject* object = nullptr;
    float lastUse = 0.0f;  // workspace clock, seconds
  };

  ROrbObject();
  ~ROrbObject() override;

  // "Object: Type'Name'", followed by " (file)" when the object is in a file.
  CDatString RefPtrOwnerGetName() override;
  // A weak reference held by the object lost its target: the object is modified.
  void RefPtrOwnerPtrModified() override;
  // Renames and refiles the object in the name index (event 3). A name of
  // another text drops the spelling the object was read with.
  void OrbItemSetName(const COrbRefString& name) override;
  // As its file spells it: names are shared texts, spelt as first given in the
  // process, and a file read later that spells one in other letters keeps its own
  // letters for what it shows and what it saves.
  const char* OrbItemGetName() override { return mSpelling.Of(mName); }
  // Keeps `text`, the name in other letters, as the letters the object shows and
  // its file saves (a rename given up puts back the letters the file had).
  void OrbObjKeepSpelling(const char* text) { mSpelling.Keep(text); }
  bool OrbItemGetModified() override { return mModified; }
  // The picture of the object's class, whatever the argument.
  uint32_t OrbItemGetImageListIndex(bool expanded) override;

  // The type name of the class record.
  virtual const char* OrbObjGetTypeName();
  virtual const COrbRefString& OrbObjGetTypeNameRef();
  // The data item. With `loadedOnly` false it is created and read from the file
  // when it is not in memory; with true only data already in memory is returned.
  // Null for a type without data and while the data is being loaded.
  virtual ROrbObjectData* OrbObjGetData(bool loadedOnly);
  // A copy named "<name>_COPY" beside the object, modified, with the saved
  // attributes and a data item loaded from the source's saved bytes. Null, and
  // nothing made, when the object may not be copied (OrbObjGetCopyRefusal says why).
  virtual ROrbObject* OrbObjDuplicate();
  // Run after the attributes are in place (after loading, after duplication).
  virtual void OrbObjInitAttributes();
  // The attribute table asks the object to refresh record `handle` before it is
  // read or saved; true.
  virtual bool OrbObjAttributeGet(uint32_t handle);
  // The attribute table reports a change of record `handle` (0 after a removal);
  // false refuses the new value. True here.
  virtual bool OrbObjAttributeSet(uint32_t handle);
  // Loads the data, sets the modified flag, posts event 4 and marks the file.
  // False (nothing changes) while the workspace is closing.
  virtual bool OrbObjSetModified();
  // Whether the object may be changed now: not while its file refuses (source
  // control, a read-only workspace), nor while its stored block stands in the way
  // (OrbObjGetDataRefusal; the block is read first when it has not been).
  virtual bool OrbObjRequestModify();
  virtual uint32_t OrbObjGetEditDialogClassCount();
  virtual WDialogClass* OrbObjGetEditDialogClass(uint32_t i);
  virtual const char* OrbObjGetEditDialogName(uint32_t i);

  IOrbAttrTable* OrbObjGetAttributes() { return mAttributes; }
  COrbAttrTable* OrbObjGetAttrTable() { return mAttributes; }
  IOrbFixupTable* OrbObjGetFixupTable() { return mFixups; }
  COrbFixupTable* OrbObjGetFixupTableImpl() { return mFixups; }
  // The parent if it is a file, else null.
  ROrbFile* OrbObjGetFile();
  // A new attribute table of this object (modify switch on, other hooks off, no
  // hooks called) holding copies of `source`'s saved records when `source` is not
  // null. The caller owns it and releases it with AttrTableRelease.
  IOrbAttrTable* OrbObjCreatePrivateAttributes(IOrbAttrTable* source);

  uint32_t OrbObjGetId() const { return mObjectId; }
  void OrbObjClearModified() { mModified = false; }
  void OrbObjSetModifyLock(bool on) { mModifyLock = on; }
  bool OrbObjGetModifyLock() const { return mModifyLock; }
  bool OrbObjIsDataLoading() const { return mDataLoading; }

  // Where the stored data block lies: in which file (the one the object was read
  // from or last saved into, which stays right when the object moves to another
  // file before its data is loaded), where in it, written with which version.
  ROrbFile* OrbObjGetStoredFile();
  uint32_t OrbObjGetDataVersion() const { return mDataVersion; }
  uint32_t OrbObjGetDataSize() const { return mDataSize; }
  uint32_t OrbObjGetDataOffset() const { return mDataOffset; }
  const uint8_t* OrbObjGetDataDigest() const { return mDataDigest; }
  void OrbObjSetStoredData(ROrbFile* file, uint32_t version, uint32_t size, uint32_t offset, const uint8_t digest[16]);

  // A block that was read but that its data type refused, whose bytes do not
  // match the digest stored with them, or of a type without data class, is kept
  // here in memory form and written back as it came, so a save never turns it into
  // an empty block nor damage into sound data. Null when there is none.
  struct SKeptBlock {
    TDatArray<uint8_t> bytes;  // references as live values, like a loaded block; as
                               // stored in the file while the digest differs
    uint32_t version = 0;      // the version it was stored with
    bool digestDiffers = false;  // the stored digest is not that of the bytes
    uint8_t digest[16] = {};     // the stored digest, written back while it differs
  };
  const SKeptBlock* OrbObjGetKeptBlock() const { return mKeptBlock; }
  // Whether the stored block could not be read at all (file missing or short, a
  // block outside its file, damaged references); such an object's file refuses to
  // be saved until the object is reloaded, deleted or given new data.
  bool OrbObjGetDataUnreadable() const { return mDataUnreadable; }
  // Whether the stored block is unreadable only because memory ran out for it (the
  // block on disk may be sound): a save then says so, and keeps the file on disk.
  bool OrbObjGetDataShortOfMemory() const { return mDataUnreadable && mDataShortOfMemory; }
  // For code that rebuilds the data of an object whose stored block was refused or
  // could not be read: drops the kept block and the unreadable mark, so that the
  // next save writes the data item instead. (The flush calls it too when it
  // releases the data; the mark comes back when the block is read again.)
  void OrbObjForgetKeptBlock();

  // Why the object may be neither changed nor copied while the workspace is open,
  // as a sentence naming it: its type refused its stored block, which is kept as
  // read, or the block could not be read; either way the data in memory is not
  // what the file holds, so an edit of it would be lost or would replace the block,
  // and a copy of it would be empty. A block is judged when it is first read, so
  // this reads the data when it has not been (the refusal's box comes then). ""
  // when nothing of the kind stands in the way.
  CDatString OrbObjGetDataRefusal();
  // Why the object may not be copied, as a sentence naming it: the data refusal
  // above, or a data item that refuses to save what it holds (a copy is made from
  // the saved bytes). "" when it may.
  CDatString OrbObjGetCopyRefusal();

  CFlushLink* OrbObjGetFlushLink() { return &mFlushLink; }

  // The object filed under `type` and `name`, the one named last when several
  // are; null when none. Spans every workspace of the process.
  static ROrbObject* StaticFindObject(const COrbRefString& type, const COrbRefString& name);

 protected:
  // Reads the stored block into `data` (steps of OrbObjGetData after the item
  // exists). Records a refused or unreadable block. False when `data` was filled
  // from a block it does not account for (the block is then kept as read), and must
  // give way to an empty item.
  bool OrbObjLoadStoredData(ROrbObjectData* data);
  // Files the object in the name index under its type name and name.
  void OrbObjFileName();
  // Takes a copy of `bytes` as the kept block; with `digestDiffers` the stored
  // digest goes with it, so that a save writes the damage back as it was found.
  void OrbObjKeepBlock(const uint8_t* bytes, uint32_t size, uint32_t version, bool digestDiffers);
  // Saves `data` into `stream` as a copy is made from it; "" when it did, else why
  // not (a sentence naming the object).
  CDatString OrbObjSaveDataForCopy(ROrbObjectData* data, IFileReadWrite* stream);
  // Reads the stored block into `bytes` with its references as live values; false
  // when it cannot be read or its references are damaged. `digestDiffers` says
  // whether the bytes read disagree with the stored digest (logged); such bytes are
  // left as stored, references untranslated.
  bool OrbObjReadStoredBlock(TDatArray<uint8_t>& bytes, bool& digestDiffers);
  // As OrbObjReadStoredBlock, into the block of at least the stored size that
  // `reserve(context, size)` gives; null from `reserve` fails the read.
  bool OrbObjReadStoredInto(uint8_t* (*reserve)(void* context, uint32_t size), void* context, bool& digestDiffers);
  // Keeps the stored block of a type without data class as read, naming it when
  // its digest differs; marks the data unreadable when it cannot be read.
  void OrbObjKeepUntypedBlock();
  // Names a stored block that is kept as read instead of loaded: once per block, in
  // the box of the load in progress, else in a box of its own.
  void OrbObjNameKeptBlock(const char* reason);
  // Whether the data item just filled from the stored block accounts for it: the
  // stream read to its end, the counts kept in the attributes (`counts`, as they
  // were before the load) are those of the data, and the type writes the block back
  // as `block` holds it, references at the places the file's words give. Null when
  // it does, else the reason (valid until the next call).
  const char* OrbObjCheckLoadedBlock(ROrbObjectData* data, IFileRead* stream, const uint8_t* block,
                                     const TDatArray<uint32_t>& counts);

  friend class ROrbFile;
  friend class ROrbWorkspaceFolder;
  friend void ORB_ObjectIdMove(ROrbObject* from, ROrbObject* to);

  CNameLink mNameLink;
  CFlushLink mFlushLink;
  COrbFixupTable* mFixups = nullptr;    // owned
  COrbAttrTable* mAttributes = nullptr; // owned
  bool mModified = false;
  bool mDataLoading = false;            // the data item is being filled right now
  bool mModifyLock = false;             // set while the workspace closes
  bool mDataUnreadable = false;
  bool mDataShortOfMemory = false;      // unreadable only because memory ran out for the block
  bool mRefusalNamed = false;           // a box named the refusal of the stored block
  CDatString mRefusalReason;            // why the type refused the kept block, as it said
  bool mDataMisplaced = false;          // the stored block is not where a block may lie (see ROrbFile)
  uint32_t mObjectId = 0;
  uint32_t mDataVersion = 0;            // version the stored block was written with
  uint32_t mDataSize = 0;               // 0: no stored block
  uint32_t mDataOffset = 0;
  uint8_t mDataDigest[16] = {};         // MD5 of the stored block; zeros: none
  CRefPtr mStoredIn;                    // the file holding the stored block
  SKeptBlock* mKeptBlock = nullptr;     // owned
  COrbSpelling mSpelling;               // the name as its file spells it, where that differs
};

class ROrbObjectData : public ROrbTreeItem {
  TRV_DECLARE_CLASS(ROrbObjectData, ROrbObjectDataClass)

 public:
  ROrbObjectData();
  ~ROrbObjectData() override;

  // The object's owner name; "" without an object.
  CDatString RefPtrOwnerGetName() override;

  // The version of the class record, stored with the block.
  virtual uint32_t OrbObjDataGetVersion();
  // Reads the block written with `version`; false when it refuses the version or
  // the bytes (the item is then left empty).
  virtual bool OrbObjDataLoad(IFileRead* file, uint32_t version) = 0;
  // Writes the block, with live string handles and object ids where it refers to
  // strings and objects, and records those places in `fixups` (clear, add runs in
  // increasing offset order, end).
  virtual bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) = 0;
  // The flushable flag of the class record.
  virtual bool OrbObjDataGetFlushable();

  // The parent if it is an object.
  ROrbObject* OrbObjDataGetObject();
};

// Whether `object` may be changed now (its OrbObjRequestModify). When its stored
// block stands in the way, an OK box titled `caption` says so first (the sentence
// of OrbObjGetDataRefusal): every command and page that changes an object asks
// here, so that such a refusal is never silent. A file that refuses (source
// control) is left to the greyed menus, as ever.
bool ORB_ObjectMayChange(ROrbObject* object, const char* caption);
// Whether the data of `object` (null: nothing to judge, true) may be read to make
// something else from it: a copy, an export, another object built or changed from
// it. False, after an OK box titled `caption` saying why, when its block was
// refused or cannot be read: its data is then empty, not what the file holds.
bool ORB_ObjectDataUsable(ROrbObject* object, const char* caption);

}  // namespace TRV
