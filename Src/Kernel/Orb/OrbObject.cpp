#include "Orb/OrbObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Hash.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbDisk.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbUnknown.h"
#include "Orb/OrbWorkspace.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbObject, ROrbTreeItem, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NO_NEW(ROrbObject)
TRV_IMPLEMENT_CLASS_RECORD(ROrbObjectData, ROrbTreeItem, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NO_NEW(ROrbObjectData)

namespace {

// The process-wide object name index: objects filed by their type name and name. Never destroyed, so objects of static trees may still leave it
// while the library unloads.
constexpr uint32_t kNameBuckets = 4096;

ROrbObject::CNameLink* NameBuckets() {
  static ROrbObject::CNameLink* buckets = [] {
    void* block = MEM_GetAlloc()->MemMalloc(sizeof(ROrbObject::CNameLink) * kNameBuckets);
    auto* heads = static_cast<ROrbObject::CNameLink*>(block);
    for (uint32_t i = 0; i < kNameBuckets; ++i) ::new (&heads[i]) ROrbObject::CNameLink();
    return heads;
  }();
  return buckets;
}

// Made when the library loads, as the name index is.
ROrbObject::CNameLink* gNameBucketsAtLoad = NameBuckets();

// The bucket of a type name and a name. Their handles stand for their texts in any
// case, as the lookup's comparison does, so they are mixed rather than the texts
// hashed; the bucket is never stored.
uint32_t NameBucket(const COrbRefString& type, const COrbRefString& name) {
  const uint32_t mixed = (type.GetHandle() * 0x9E3779B1u ^ name.GetHandle()) * 0x85EBCA77u;
  return (mixed >> 20) & (kNameBuckets - 1);
}

bool DigestIsZero(const uint8_t digest[16]) {
  for (int i = 0; i < 16; ++i)
    if (digest[i]) return false;
  return true;
}

}  // namespace

// --- ROrbObject ------------------------------------------------------------

void ROrbObject::StaticClassInit() { sClass->OrbObjClassSetImage(156, LIB_GetLibraryHandle()); }

ROrbObject::ROrbObject() {
  mNameLink.object = this;
  mFlushLink.object = this;
  mFixups = new COrbFixupTable();
  mAttributes = new COrbAttrTable(this);
  mObjectId = ORB_ObjectIdIssue(this);
}

ROrbObject::~ROrbObject() {
  // Children and spies still see a whole object.
  OrbItemDestroyTree();
  ORB_ObjectIdRetire(mObjectId);
  mNameLink.ListUnlink();
  mFlushLink.ListUnlink();
  mAttributes->AttrTableRelease();
  mAttributes = nullptr;
  mFixups->FixupTableRelease();
  mFixups = nullptr;
  OrbObjForgetKeptBlock();
}

CDatString ROrbObject::RefPtrOwnerGetName() {
  CDatString text;
  text.Setf("Object: %s'%s'", OrbObjGetTypeName(), OrbItemGetName());
  if (ROrbFile* file = OrbObjGetFile()) {
    CDatString fileName = file->OrbItemGetFullName(false);
    text.Appendf(" (%s)", *fileName);
  }
  return text;
}

void ROrbObject::RefPtrOwnerPtrModified() { OrbObjSetModified(); }

void ROrbObject::OrbItemSetName(const COrbRefString& name) {
  // A name of other text drops the file's spelling of the old one. Letting the
  // name go (an empty handle) keeps it, but the name given next drops it too: a
  // caller that gives the same text back keeps the file's letters with
  // OrbObjKeepSpelling.
  if (name.GetHandle() && name.GetHandle() != mName.GetHandle()) mSpelling.Keep("");
  ROrbTreeItem::OrbItemSetName(name);
  OrbObjFileName();
}

void ROrbObject::OrbObjFileName() {
  mNameLink.ListLinkAfter(&NameBuckets()[NameBucket(OrbObjGetTypeNameRef(), OrbItemGetNameRef())]);
}

ROrbObject* ROrbObject::StaticFindObject(const COrbRefString& type, const COrbRefString& name) {
  CNameLink* bucket = &NameBuckets()[NameBucket(type, name)];
  for (auto* link = bucket->ListGetNextLink(); link != bucket; link = link->ListGetNextLink()) {
    ROrbObject* object = static_cast<CNameLink*>(link)->object;
    if (object->OrbObjGetTypeNameRef() == type && object->OrbItemGetNameRef() == name) return object;
  }
  return nullptr;
}

uint32_t ROrbObject::OrbItemGetImageListIndex(bool) { return GetClass()->OrbObjClassGetImageListIndex(); }

const char* ROrbObject::OrbObjGetTypeName() { return *OrbObjGetTypeNameRef(); }

// Every object type's record is an ROrbObjectClass: the class macros make GetClass
// answer with the record class, and a type declared with another record class does
// not compile.
const COrbRefString& ROrbObject::OrbObjGetTypeNameRef() { return GetClass()->OrbObjClassGetTypeNameRef(); }

void ROrbObject::OrbObjInitAttributes() {}

bool ROrbObject::OrbObjAttributeGet(uint32_t) { return true; }

bool ROrbObject::OrbObjAttributeSet(uint32_t) { return true; }

bool ROrbObject::OrbObjSetModified() {
  if (mModifyLock) return false;
  OrbObjGetData(false);
  mModified = true;
  OrbItemPostEvent(ORB_EVENT_MODIFIED);
  if (ROrbFile* file = OrbObjGetFile()) file->OrbFileSetModified();
  return true;
}

bool ROrbObject::OrbObjRequestModify() {
  ROrbFile* file = OrbObjGetFile();
  if (file && !file->OrbFileRequestModify()) return false;
  return OrbObjGetDataRefusal().GetLength() == 0;
}

namespace {
const char kDigestDiffers[] = "its bytes are not those its stored digest was taken of: the file was damaged";
}  // namespace

CDatString ROrbObject::OrbObjGetDataRefusal() {
  // Only a type with data judges its block, and only when it reads it; a block no
  // type reads is still damage when its digest is not its bytes'.
  const bool typed = GetClass()->OrbObjClassGetDataClass() != nullptr;
  if (typed && mDataSize) OrbObjGetData(false);
  if (!typed) OrbObjKeepUntypedBlock();
  CDatString why;
  if (mDataUnreadable && mDataShortOfMemory)
    why.Setf("%s'%s' cannot be changed or copied: memory ran out for its %u bytes of data, which could not be read",
             OrbObjGetTypeName(), OrbItemGetName(), mDataSize);
  else if (mDataUnreadable)
    why.Setf("%s'%s' cannot be changed or copied: its data could not be read from its file (changed, cut short or "
             "removed since it was opened, or its block lies outside it); reload the file first",
             OrbObjGetTypeName(), OrbItemGetName());
  else if (mKeptBlock && (typed || mKeptBlock->digestDiffers))
    why.Setf("%s'%s' cannot be changed or copied while the workspace is open: its data was refused when it was read "
             "(%s) and is kept as it was read, to be saved back unchanged",
             OrbObjGetTypeName(), OrbItemGetName(), mRefusalReason.GetLength() ? *mRefusalReason : "the log says why");
  return why;
}

CDatString ROrbObject::OrbObjGetCopyRefusal() {
  CDatString why = OrbObjGetDataRefusal();
  if (why.GetLength()) return why;
  if (ROrbObjectData* data = OrbObjGetData(false)) {
    IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
    why = OrbObjSaveDataForCopy(data, stream);
    stream->FileClose();
  }
  return why;
}

CDatString ROrbObject::OrbObjSaveDataForCopy(ROrbObjectData* data, IFileReadWrite* stream) {
  // References in the block stay live values: the copy loads them as they are.
  COrbFixupTable* fixups = new COrbFixupTable();
  ORB_TakeSaveRefusal();
  const bool saved = data->OrbObjDataSave(stream, fixups);
  fixups->FixupTableRelease();
  CDatString why;
  if (!saved) {
    const std::string reason = ORB_TakeSaveRefusal();
    why.Setf("%s'%s' cannot be copied: its data cannot be saved (%s)", OrbObjGetTypeName(), OrbItemGetName(),
             reason.empty() ? "the log says why" : reason.c_str());
  }
  return why;
}

uint32_t ROrbObject::OrbObjGetEditDialogClassCount() { return 0; }

WDialogClass* ROrbObject::OrbObjGetEditDialogClass(uint32_t) { return nullptr; }

const char* ROrbObject::OrbObjGetEditDialogName(uint32_t) { return nullptr; }

ROrbFile* ROrbObject::OrbObjGetFile() { return ObjCast<ROrbFile>(TreeGetParent()); }

IOrbAttrTable* ROrbObject::OrbObjCreatePrivateAttributes(IOrbAttrTable* source) {
  COrbAttrTable* table = new COrbAttrTable(this);
  table->AttrTableSetModifyHooks(true);
  table->AttrTableSetNotifyHooks(false, false);
  table->AttrTableSetNoHooks(true);
  if (COrbAttrTable* from = dynamic_cast<COrbAttrTable*>(source)) from->AttrTableCopyInto(table);
  return table;
}

ROrbFile* ROrbObject::OrbObjGetStoredFile() { return ObjCast<ROrbFile>(mStoredIn.GetObject()); }

void ROrbObject::OrbObjSetStoredData(ROrbFile* file, uint32_t version, uint32_t size, uint32_t offset,
                                     const uint8_t digest[16]) {
  mStoredIn.Set(file);
  mDataVersion = version;
  mDataSize = size;
  mDataOffset = offset;
  std::memcpy(mDataDigest, digest, 16);
  mDataMisplaced = false;
}

void ROrbObject::OrbObjKeepBlock(const uint8_t* bytes, uint32_t size, uint32_t version, bool digestDiffers) {
  if (!mKeptBlock) mKeptBlock = new (MEM_GetAlloc()->MemMalloc(sizeof(SKeptBlock))) SKeptBlock();
  mKeptBlock->bytes.SetCount(size);
  if (size) std::memcpy(mKeptBlock->bytes.GetData(), bytes, size);
  mKeptBlock->version = version;
  mKeptBlock->digestDiffers = digestDiffers;
  std::memcpy(mKeptBlock->digest, mDataDigest, 16);
}

void ROrbObject::OrbObjKeepUntypedBlock() {
  if (GetClass()->OrbObjClassGetDataClass() || !mDataSize || mKeptBlock || mDataUnreadable) return;
  TDatArray<uint8_t> bytes;
  bool digestDiffers = false;
  if (!OrbObjReadStoredBlock(bytes, digestDiffers)) {
    mDataUnreadable = true;
    return;
  }
  // Carried forward as read, with the digest it came with when that is not the bytes'.
  OrbObjKeepBlock(bytes.GetData(), bytes.GetCount(), mDataVersion, digestDiffers);
  if (digestDiffers) OrbObjNameKeptBlock(kDigestDiffers);
}

void ROrbObject::OrbObjForgetKeptBlock() {
  mDataUnreadable = false;
  mRefusalReason.Set(nullptr);
  if (!mKeptBlock) return;
  mKeptBlock->~SKeptBlock();
  MEM_GetAlloc()->MemFree(mKeptBlock);
  mKeptBlock = nullptr;
}

// --- Lazy data -------------------------------------------------------------

ROrbObjectData* ROrbObject::OrbObjGetData(bool loadedOnly) {
  if (mDataLoading) return nullptr;
  ROrbObjectData* data = ObjCast<ROrbObjectData>(TreeGetFirstChild());
  if (!data) {
    if (loadedOnly) return nullptr;
    ROrbObjectDataClass* dataClass = GetClass()->OrbObjClassGetDataClass();
    if (!dataClass) return nullptr;
    auto make = [dataClass]() -> ROrbObjectData* {
      RObject* made = dataClass->New();
      ROrbObjectData* item = ObjCast<ROrbObjectData>(made);
      if (!item) delete made;
      return item;
    };
    data = make();
    if (!data) return nullptr;
    // From here on the object has data, even if the rest fails.
    data->TreeSetParent(this, true);
    if (!OrbObjLoadStoredData(data)) {
      // Filled from a block it turned out not to account for: what it made of the
      // block is let go, and an empty item stands beside the block kept as read.
      data->TreeSetParent(nullptr);
      delete data;
      data = make();
      if (!data) return nullptr;
      data->TreeSetParent(this, true);
    }
  }
  if (data->OrbObjDataGetFlushable()) {
    mFlushLink.ListUnlink();
    if (ROrbWorkspaceFolder* workspace = OrbItemGetWorkspace()) workspace->OrbWorkspaceTouchFlushLink(&mFlushLink);
  }
  return data;
}

bool ROrbObject::OrbObjReadStoredBlock(TDatArray<uint8_t>& bytes, bool& digestDiffers) {
  auto reserve = [](void* context, uint32_t size) {
    auto* array = static_cast<TDatArray<uint8_t>*>(context);
    array->SetCount(size);
    return array->GetData();
  };
  return OrbObjReadStoredInto(reserve, &bytes, digestDiffers);
}

bool ROrbObject::OrbObjReadStoredInto(uint8_t* (*reserve)(void* context, uint32_t size), void* context,
                                      bool& digestDiffers) {
  digestDiffers = false;
  ROrbFile* file = OrbObjGetStoredFile();
  // Bytes at the block's place in another copy of the file are not its block, nor
  // are those where its entry puts it over the header, a table or another block.
  if (!file || file->OrbFileCopyReplaced() || mDataMisplaced) return false;
  CDatString path = ORB_SlashName(*file->OrbItemGetFullName(true));
  // A block that runs past the end of the file is not read (nor its size allocated).
  uint8_t* bytes = ORB_ReadFileRange(*path, mDataOffset, mDataSize, reserve, context);
  if (!bytes) return false;
  if (!DigestIsZero(mDataDigest)) {
    TDatArray<uint8_t> digest;
    if (MEM_OneWayHash(MEM_ONEWAYHASH_MD5, bytes, mDataSize, digest) && digest.GetCount() == 16 &&
        std::memcmp(digest.GetData(), mDataDigest, 16) != 0) {
      LOG_Logf("ROrbObject::OrbObjGetData: File %s Object %s'%s' : Data corruption encountered", *path,
               OrbObjGetTypeName(), OrbItemGetName());
      digestDiffers = true;
      // Left as stored: nothing reads a damaged block, and it goes back to the file
      // as it came, its references too, whatever the strings are numbered then.
      return true;
    }
  }
  if (mFixups->FixupTableGetCount() && !file->OrbFileApplyFixupTable(mFixups, bytes, mDataSize, false)) {
    LOG_Warnf("ROrbObject::OrbObjGetData: File %s Object %s'%s' : Damaged references in data block", *path,
              OrbObjGetTypeName(), OrbItemGetName());
    return false;
  }
  return true;
}

namespace {

// Buffers for stored blocks, kept between loads: loading a workspace reads block after
// block, and a fresh buffer for each would be faulted in page by page every time. A
// load may start another (a data type that loads what it refers to), so each load
// takes a buffer of its own and gives it back; a few of moderate size are kept. They
// come from the C heap, not the kernel's allocator, whose counts of live blocks would
// otherwise show them as held by whoever loaded first.
class CBlockBuffer {
 public:
  CBlockBuffer() {
    if (!tFree.empty()) {
      mBlock = tFree.back();
      tFree.pop_back();
    }
  }
  ~CBlockBuffer() {
    if (mBlock.bytes && tFree.size() < kKept && mBlock.size <= kLargestKept)
      tFree.push_back(mBlock);
    else
      std::free(mBlock.bytes);
  }
  CBlockBuffer(const CBlockBuffer&) = delete;
  CBlockBuffer& operator=(const CBlockBuffer&) = delete;

  // A block of at least `size` bytes, its contents undefined; null when out of memory.
  static uint8_t* Reserve(void* context, uint32_t size) {
    SBlock& block = static_cast<CBlockBuffer*>(context)->mBlock;
    if (block.size < size) {
      std::free(block.bytes);
      block.bytes = static_cast<uint8_t*>(std::malloc(size));
      block.size = block.bytes ? size : 0;
      if (!block.bytes) static_cast<CBlockBuffer*>(context)->mShortOfMemory = true;
    }
    return block.bytes;
  }
  uint8_t* Bytes() { return mBlock.bytes; }
  // Whether Reserve found no memory for the block.
  bool ShortOfMemory() const { return mShortOfMemory; }

 private:
  struct SBlock {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
  };
  // The kept blocks, freed when the thread ends.
  struct SFreeList : std::vector<SBlock> {
    ~SFreeList() {
      for (SBlock& block : *this) std::free(block.bytes);
    }
  };
  static constexpr size_t kKept = 4;
  static constexpr uint32_t kLargestKept = 16u << 20;  // bytes
  static thread_local SFreeList tFree;
  SBlock mBlock;
  bool mShortOfMemory = false;
};
thread_local CBlockBuffer::SFreeList CBlockBuffer::tFree;

}  // namespace

bool ROrbObject::OrbObjLoadStoredData(ROrbObjectData* data) {
  mDataUnreadable = false;
  mDataShortOfMemory = false;
  if (!mDataSize || !OrbObjGetFile()) return true;
  CBlockBuffer buffer;
  bool digestDiffers = false;
  if (!OrbObjReadStoredInto(&CBlockBuffer::Reserve, &buffer, digestDiffers)) {
    // Nothing to carry forward: the file refuses to be saved until reloaded.
    mDataUnreadable = true;
    mDataShortOfMemory = buffer.ShortOfMemory();
    if (mDataShortOfMemory)
      LOG_Warnf("ROrbObject::OrbObjGetData: Object %s'%s': memory ran out for its %u bytes of data", OrbObjGetTypeName(),
                OrbItemGetName(), mDataSize);
    return true;
  }
  if (digestDiffers) {
    // Bytes changed on disk since they were written: the type never reads them,
    // and a save writes them back with the digest they came with, so the damage
    // stays as found and is found again.
    OrbObjKeepBlock(buffer.Bytes(), mDataSize, mDataVersion, true);
    OrbObjNameKeptBlock(kDigestDiffers);
    return true;
  }
  // The counts the attributes hold as stored, to compare with the data and to put
  // back when the block is kept: reading them below refreshes them from the data.
  TDatArray<uint32_t> counts;  // record position, stored type, stored value, ...
  TDatArray<COrbAttrTable::SRecord>& records = mAttributes->AttrTableGetRecords();
  for (uint32_t r = 0; r < records.GetCount(); ++r)
    if ((records[r].type == IOrbAttrTable::ATTR_INT || records[r].type == IOrbAttrTable::ATTR_FLOAT) &&
        (records[r].flags & IOrbAttrTable::ATTR_FLAG_NOTIFYGET)) {
      counts.AddItem(r);
      counts.AddItem(records[r].type);
      counts.AddItem(records[r].rawValue);
    }
  IFileReadWrite* stream = MEM_CreateMemoryFile(buffer.Bytes(), mDataSize);
  ORB_TakeBlockRefusal();
  mDataLoading = true;
  bool loaded = data->OrbObjDataLoad(stream, mDataVersion);
  mDataLoading = false;
  const char* unaccounted = loaded ? OrbObjCheckLoadedBlock(data, stream, buffer.Bytes(), counts) : nullptr;
  stream->FileClose();
  if (loaded && !unaccounted) return true;
  for (uint32_t i = 0; i + 2 < counts.GetCount(); i += 3) {
    if (counts[i] >= records.GetCount()) continue;
    COrbAttrTable::SRecord& record = records[counts[i]];
    if (record.type != IOrbAttrTable::ATTR_INT && record.type != IOrbAttrTable::ATTR_FLOAT) continue;
    record.type = uint16_t(counts[i + 1]);
    record.rawValue = counts[i + 2];
  }
  OrbObjKeepBlock(buffer.Bytes(), mDataSize, mDataVersion, false);
  // The person learns which object shows nothing, and that its block is safe.
  const std::string reason = unaccounted ? std::string(unaccounted) : ORB_TakeBlockRefusal();
  OrbObjNameKeptBlock(reason.empty() ? "the log says why" : reason.c_str());
  return false;
}

const char* ROrbObject::OrbObjCheckLoadedBlock(ROrbObjectData* data, IFileRead* stream, const uint8_t* block,
                                               const TDatArray<uint32_t>& counts) {
  static char reason[192];
  // Bytes the type did not read would be lost by the next save, in whatever
  // version the block came.
  if (stream->FileTell() != mDataSize) {
    std::snprintf(reason, sizeof reason, "its type read %u of its %u bytes", unsigned(stream->FileTell()),
                  unsigned(mDataSize));
    return reason;
  }
  // A block of an older version is converted, not read back.
  if (data->OrbObjDataGetVersion() != mDataVersion) return nullptr;
  if (!data->GetClass()->OrbObjDataClassGetReadsBack()) return nullptr;
  // Each count the object keeps is that of the data it describes: one that the
  // block does not hold (the block read whole all the same) is damage.
  TDatArray<COrbAttrTable::SRecord>& records = mAttributes->AttrTableGetRecords();
  for (uint32_t i = 0; i + 2 < counts.GetCount(); i += 3) {
    const uint32_t handle = counts[i] + 1;
    mAttributes->AttrTableGetInt(handle, 0);  // lets the object refresh it from the data
    if (counts[i] >= records.GetCount()) continue;
    const COrbAttrTable::SRecord& now = records[counts[i]];
    if (now.type != counts[i + 1]) {
      std::snprintf(reason, sizeof reason, "its attribute \"%s\" is stored as type %u, its data keeps it as type %u",
                    mAttributes->AttrTableGetName(handle), unsigned(counts[i + 1]), unsigned(now.type));
      return reason;
    }
    if (now.rawValue != counts[i + 2]) {
      std::snprintf(reason, sizeof reason, "its attribute \"%s\" counts %u, its data holds %u",
                    mAttributes->AttrTableGetName(handle), unsigned(counts[i + 2]), unsigned(now.rawValue));
      return reason;
    }
  }
  // Written back, the block must be the one read, its references where the file's
  // words put them: anything the type leaves out, adds or puts elsewhere would be
  // lost or changed by the next save.
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* words = new COrbFixupTable();
  if (ObjCast<ROrbObjectDataUnknown>(data)) words->FixupTableSetWords(mFixups->FixupTableGetCommands(), mFixups->FixupTableGetCount());
  const bool saved = data->OrbObjDataSave(out, words);
  const uint32_t size = out->FileSize();
  const uint8_t* written = static_cast<const uint8_t*>(out->FileGetBuffer());
  const char* fault = nullptr;
  if (!saved) {
    fault = "its type cannot write it back";
  } else if (size != mDataSize || (size && std::memcmp(written, block, size) != 0)) {
    uint32_t at = 0;
    while (at < size && at < mDataSize && written[at] == block[at]) ++at;
    std::snprintf(reason, sizeof reason,
                  "its type does not write it back as it was stored (byte %u differs, %u bytes written of %u)",
                  unsigned(at), unsigned(size), unsigned(mDataSize));
    fault = reason;
  } else if (words->FixupTableGetCount() != mFixups->FixupTableGetCount() ||
             (words->FixupTableGetCount() &&
              std::memcmp(words->FixupTableGetCommands(), mFixups->FixupTableGetCommands(),
                          4 * size_t(words->FixupTableGetCount())) != 0)) {
    fault = "its references are not where its type keeps them";
  }
  words->FixupTableRelease();
  out->FileClose();
  return fault;
}

void ROrbObject::OrbObjNameKeptBlock(const char* reason) {
  mRefusalReason = reason;  // said again by every refusal of a change or a copy
  if (mRefusalNamed) return;  // the same block again, after a flush
  mRefusalNamed = true;
  ROrbFile* file = OrbObjGetFile();
  if (!file) return;
  CDatString where = ORB_SlashName(*file->OrbItemGetFullName(false));
  CDatString text;
  text.Setf("%s: the data of %s'%s' was refused (%s); it is kept as it was read and saved back unchanged", *where,
            OrbObjGetTypeName(), OrbItemGetName(), reason);
  ROrbWorkspaceFolder* workspace = OrbItemGetWorkspace();
  if (workspace && workspace->OrbWorkspaceGetFilesLoading().GetCount())
    workspace->OrbWorkspaceNoteLoadProblem(*text);
  else
    ORB_OkBox("Load Files", *text);
}

// --- Duplication -------------------------------------------------------------

ROrbObject* ROrbObject::OrbObjDuplicate() {
  // What a copy is made from is settled before anything is made: data that is not
  // what the file holds, or that cannot be saved, gives no copy rather than an
  // empty one.
  if (OrbObjGetDataRefusal().GetLength()) return nullptr;
  ROrbObjectData* data = OrbObjGetData(false);
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  if (data && OrbObjSaveDataForCopy(data, stream).GetLength()) {
    stream->FileClose();
    return nullptr;
  }
  COrbRefString name(STR_Va("%s_COPY", OrbItemGetName()));
  ROrbObject* copy = ObjCast<ROrbObject>(GetClass()->New());
  if (!copy) {
    stream->FileClose();
    return nullptr;
  }
  // An object of an unrecognised type needs its type name before the name index
  // files it.
  if (ROrbObjectUnknown* unknown = ObjCast<ROrbObjectUnknown>(copy)) unknown->OrbObjUnknownSetTypeName(OrbObjGetTypeNameRef());
  copy->OrbItemSetParent(TreeGetParent());
  copy->OrbItemSetName(name);

  mAttributes->AttrTableCopyInto(copy->mAttributes);
  copy->mAttributes->AttrTableSetModifyHooks(false);
  copy->OrbObjInitAttributes();
  copy->mAttributes->AttrTableSetModifyHooks(true);

  if (data && stream->FileSize()) {
    ROrbObjectData* copyData = ObjCast<ROrbObjectData>(data->GetClass()->New());
    if (copyData) {
      copyData->TreeSetParent(copy, true);
      stream->FileSeek(0);
      copy->mDataLoading = true;
      copyData->OrbObjDataLoad(stream, data->OrbObjDataGetVersion());
      copy->mDataLoading = false;
    }
  }
  stream->FileClose();
  // An unrecognised type's block is described only by this object's fixup words:
  // the copy needs them too, or its next save would write the references
  // untranslated; its block, kept as read, goes with them.
  if (ObjCast<ROrbObjectUnknown>(this) || mKeptBlock) {
    copy->mFixups->FixupTableSetWords(mFixups->FixupTableGetCommands(), mFixups->FixupTableGetCount());
    if (mKeptBlock)
    {
      copy->OrbObjKeepBlock(mKeptBlock->bytes.GetData(), mKeptBlock->bytes.GetCount(), mKeptBlock->version,
                            mKeptBlock->digestDiffers);
      std::memcpy(copy->mKeptBlock->digest, mKeptBlock->digest, 16);
    }
  }
  copy->OrbObjSetModified();
  return copy;
}

bool ORB_ObjectMayChange(ROrbObject* object, const char* caption) {
  if (!object) return false;
  if (object->OrbObjRequestModify()) return true;
  const CDatString why = object->OrbObjGetDataRefusal();
  if (why.GetLength()) ORB_OkBox(caption, *(why + "."));
  return false;
}

bool ORB_ObjectDataUsable(ROrbObject* object, const char* caption) {
  if (!object) return true;
  const CDatString why = object->OrbObjGetDataRefusal();
  if (!why.GetLength()) return true;
  ORB_OkBox(caption, *(why + "."));
  return false;
}

// --- ROrbObjectData ----------------------------------------------------------

void ROrbObjectData::StaticClassInit() {}

ROrbObjectData::ROrbObjectData() = default;

ROrbObjectData::~ROrbObjectData() = default;

CDatString ROrbObjectData::RefPtrOwnerGetName() {
  ROrbObject* object = OrbObjDataGetObject();
  return object ? object->RefPtrOwnerGetName() : CDatString();
}

uint32_t ROrbObjectData::OrbObjDataGetVersion() { return GetClass()->OrbObjDataClassGetVersion(); }

bool ROrbObjectData::OrbObjDataGetFlushable() { return GetClass()->OrbObjDataClassGetFlushable(); }

ROrbObject* ROrbObjectData::OrbObjDataGetObject() { return ObjCast<ROrbObject>(TreeGetParent()); }

}  // namespace TRV
