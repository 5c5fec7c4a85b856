#include "Orb/OrbFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include <strings.h>

#include "Core/Disk.h"
#include "Core/DiskSave.h"
#include "Core/Hash.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/FixupTable.h"
#include "Orb/ObjectId.h"
#include "Orb/OrbDisk.h"
#include "Orb/OrbFileFormat.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbUnknown.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/Vss.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbFile, ROrbTreeItem, RClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbFile)

void ROrbFile::StaticClassInit() {}

namespace {

// Maps 32-bit keys (object ids, string handles) to positions while a file is
// written, so that numbering references costs no search.
class KeyIndex {
 public:
  // The position stored for `key`, or kNone.
  uint32_t Find(uint32_t key) const {
    if (!mSlots.GetCount()) return kNone;
    uint32_t mask = mSlots.GetCount() - 1;
    for (uint32_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      const SSlot& s = mSlots[i];
      if (s.key == 0) return kNone;
      if (s.key == key) return s.value;
    }
  }
  // Stores `value` for `key` (not 0).
  void Insert(uint32_t key, uint32_t value) {
    if ((mUsed + 1) * 2 > mSlots.GetCount()) Grow();
    uint32_t mask = mSlots.GetCount() - 1;
    for (uint32_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      SSlot& s = mSlots[i];
      if (s.key == 0 || s.key == key) {
        if (s.key == 0) ++mUsed;
        s.key = key;
        s.value = value;
        return;
      }
    }
  }

  static constexpr uint32_t kNone = 0xFFFFFFFFu;

 private:
  struct SSlot {
    uint32_t key;
    uint32_t value;
  };
  static uint32_t Hash(uint32_t key) { return key * 0x9E3779B1u; }
  void Grow() {
    TDatArray<SSlot> old;
    old.SetCount(mSlots.GetCount());
    if (old.GetCount()) std::memcpy(old.GetData(), mSlots.GetData(), sizeof(SSlot) * old.GetCount());
    uint32_t size = mSlots.GetCount() ? mSlots.GetCount() * 2 : 64;
    mSlots.SetCount(size);
    std::memset(mSlots.GetData(), 0, sizeof(SSlot) * size);
    mUsed = 0;
    for (const SSlot& s : old)
      if (s.key) Insert(s.key, s.value);
  }

  TDatArray<SSlot> mSlots;
  uint32_t mUsed = 0;
};

// Numbering state of one write: where each string and object already stands.
struct SWriteIndex {
  KeyIndex strings;  // handle -> string index
  KeyIndex objects;  // object id -> position in the objects
  KeyIndex links;    // object id -> link index
};

SWriteIndex* gWriteIndex = nullptr;  // set while a file is written


}  // namespace

// --- Class boilerplate and small operations ---------------------------------

ROrbFile::COwnedRef& ROrbFile::COwnedRef::operator=(const COwnedRef& other) {
  if (this != &other) {
    ref.Set(other.ref.GetObject());
    ref.SetOwner(other.ref.GetOwner());
  }
  return *this;
}

ROrbFile::ROrbFile() = default;

ROrbFile::~ROrbFile() {
  if (mReloader) {
    mReloader->mReloading = nullptr;
    delete mReloader;
    mReloader = nullptr;
  }
  if (mReloading && mReloading->mReloader == this) mReloading->mReloader = nullptr;
  // A batch still open must not come back to a destroyed file.
  if (ROrbWorkspaceFolder* workspace = OrbItemGetWorkspace()) workspace->OrbWorkspaceRemoveFileLoading(this);
  OrbFileDestroyObjects();
  OrbItemDestroyTree();
}

void ROrbFile::OrbFileDestroyObjects() {
  // An object that loses a reference to a sibling destroyed first would be made
  // modified, reading its block through tables whose objects are going: the
  // objects of a file that goes are not modified on the way.
  for (TDatTreeIter<ROrbTreeItem> it(this); it; ++it)
    if (ROrbObject* object = ObjCast<ROrbObject>(*it)) object->OrbObjSetModifyLock(true);
  while (ROrbTreeItem* child = TreeGetFirstChild()) delete child;
}

CDatString ROrbFile::RefPtrOwnerGetName() {
  CDatString text;
  CDatString name = OrbItemGetFullName(false);
  text.Setf("File: %s", *name);
  return text;
}

void ROrbFile::RefPtrOwnerPtrModified() { OrbFileSetModified(); }

uint32_t ROrbFile::OrbItemGetImageListIndex(bool) { return OrbFileHasBrokenLinks() ? 2 : 1; }

bool ROrbFile::OrbFileSetModified() {
  OrbFileSetFlags(mFlags | ORB_FILE_MODIFIED);
  OrbItemPostEvent(ORB_EVENT_MODIFIED);
  return true;
}

bool ROrbFile::OrbFileRequestModify() {
  // Unbound files, and files the database does not hold, may always be modified;
  // the others only while the current user has them checked out to this copy: a
  // check-out held in another copy (another workspace of the project) leaves
  // this one read-only, and its edits could never be saved or checked in.
  RVssFile* vss = OrbFileCreateVssFile();
  if (!vss) return true;
  bool mine = false;
  const bool checkedOut = vss->VssFileIsCheckedOut(&mine);
  bool here = checkedOut && mine;
  if (here) {
    std::string path = *OrbItemGetFullName(true);
    std::replace(path.begin(), path.end(), '\\', '/');
    here = ORB_VssCheckedOutElsewhere(this, vss, path.c_str()).GetLength() == 0;
  }
  delete vss;
  return here;
}

RVssFile* ROrbFile::OrbFileCreateVssFile() {
  RVssItem* item = ORB_CreateVssItem(this);
  if (RVssFile* file = ObjCast<RVssFile>(item)) return file;
  delete item;
  return nullptr;
}

ROrbFolder* ROrbFile::OrbFileGetFolder() { return ObjCast<ROrbFolder>(TreeGetParent()); }

namespace {

// The first file below `folder` whose full path is `wanted`, spelled exactly
// (`exact`) or without regard to case.
ROrbFile* FindFile(ROrbFolder* folder, const CDatString& wanted, bool exact) {
  for (TDatTreeIter<ROrbTreeItem> it(folder); it; ++it) {
    if (ROrbFile* file = ObjCast<ROrbFile>(*it)) {
      CDatString name = ORB_SlashName(*file->OrbItemGetFullName(true));
      if ((exact ? strcmp(*name, *wanted) : strcasecmp(*name, *wanted)) == 0) return file;
    } else if (ROrbFolder* sub = ObjCast<ROrbFolder>(*it)) {
      if (ROrbFile* found = FindFile(sub, wanted, exact)) return found;
    }
  }
  return nullptr;
}

}  // namespace

ROrbFile* ROrbFile::StaticFindFile(ROrbFolder* folder, const char* path) {
  if (!folder || !path) return nullptr;
  CDatString wanted = ORB_SlashName(DISK_GetFullPath(path));
  // Of two files whose names differ only in case, the one spelled as asked.
  if (ROrbFile* file = FindFile(folder, wanted, true)) return file;
  return FindFile(folder, wanted, false);
}

bool ROrbFile::OrbFileClose() {
  OrbFileDestroyObjects();
  mTables.strings.Clear();
  mTables.objects.Clear();
  mTables.links.Clear();
  mTables.spellings.clear();
  OrbFileSetFlags(0);
  return true;
}

// --- References --------------------------------------------------------------

bool ROrbFile::ApplyStringFixup(STables& t, uint32_t& word, bool save) {
  if (!save) {
    if (word >= t.strings.GetCount()) return false;
    word = t.strings[word].GetHandle();
    return true;
  }
  if (gWriteIndex) {
    uint32_t found = gWriteIndex->strings.Find(word ? word : 0xFFFFFFFFu);
    if (found != KeyIndex::kNone) {
      word = found;
      return true;
    }
  } else {
    for (uint32_t i = 0; i < t.strings.GetCount(); ++i)
      if (t.strings[i].GetHandle() == word) {
        word = i;
        return true;
      }
  }
  uint32_t index = t.strings.AddItem(COrbRefString(word));
  if (gWriteIndex) gWriteIndex->strings.Insert(word ? word : 0xFFFFFFFFu, index);
  word = index;
  return true;
}

bool ROrbFile::ApplyObjectFixup(STables& t, uint32_t& word, bool save) {
  if (word == 0) return true;
  if (!save) {
    int32_t code = int32_t(word);
    if (code > 0) {
      // Checked casts: an object being destroyed (whose loss made the block load)
      // is no longer an object of the file, and reads as none.
      if (uint32_t(code) > t.objects.GetCount()) return false;
      word = ORB_ObjectGetId(ObjCast<ROrbObject>(t.objects[code - 1].ref.GetObject()));
    } else {
      uint32_t k = ~word;
      if (k >= t.links.GetCount()) return false;
      word = ORB_ObjectGetId(ObjCast<ROrbObject>(t.links[k].target.ref.GetObject()));
    }
    return true;
  }
  ROrbObject* object = ORB_ObjectFromId(word);
  if (!object) {
    word = 0;
    return true;
  }
  uint32_t id = word;
  if (gWriteIndex) {
    uint32_t at = gWriteIndex->objects.Find(id);
    if (at != KeyIndex::kNone) {
      word = at + 1;
      return true;
    }
    at = gWriteIndex->links.Find(id);
    if (at != KeyIndex::kNone) {
      word = ~at;
      return true;
    }
  } else {
    for (uint32_t i = 0; i < t.objects.GetCount(); ++i)
      if (t.objects[i].ref.GetObject() == object) {
        word = i + 1;
        return true;
      }
    for (uint32_t i = 0; i < t.links.GetCount(); ++i)
      if (t.links[i].target.ref.GetObject() == object) {
        word = ~i;
        return true;
      }
  }
  uint32_t k = t.links.AddDefault(1);
  SLink& link = t.links[k];
  link.type = object->OrbObjGetTypeNameRef();
  link.name = object->OrbItemGetNameRef();
  link.target.ref.Set(object);
  link.target.ref.SetOwner(this);
  if (gWriteIndex) gWriteIndex->links.Insert(id, k);
  word = ~k;
  return true;
}

bool ROrbFile::ApplyFixups(STables& t, const uint32_t* words, uint32_t count, uint8_t* block, uint32_t size,
                           bool save) {
  if (!block && count) return false;
  return ORB_FixupWalk(words, count, [&](const SOrbFixupRun& run) {
    if (uint64_t(run.offset) + uint64_t(run.count) * 4 > size) return false;
    uint8_t* p = block + run.offset;
    for (uint32_t i = 0; i < run.count; ++i, p += 4) {
      uint32_t word = ORB_GetU32(p);
      bool ok = run.kind == ORB_FIXUP_STRINGS ? ApplyStringFixup(t, word, save) : ApplyObjectFixup(t, word, save);
      if (!ok) return false;
      ORB_PutU32(p, word);
    }
    return true;
  });
}

bool ROrbFile::OrbFileApplyFixupTable(IOrbFixupTable* fixups, void* block, uint32_t size, bool save) {
  if (!fixups || !block) return false;
  return ApplyFixups(mTables, fixups->FixupTableGetCommands(), fixups->FixupTableGetCount(),
                     static_cast<uint8_t*>(block), size, save);
}

// --- Reading -----------------------------------------------------------------

bool ROrbFile::OrbFileLoad() {
  ROrbWorkspaceFolder* workspace = OrbItemGetWorkspace();
  if (!workspace) return false;
  if (TreeHasChildren()) return OrbFileReload();
  CDatString path = ORB_SlashName(*OrbItemGetFullName(true));
  if (!OrbFileRead(*path)) return false;
  mCopyReplaced = false;  // the tables are the copy's on disk
  workspace->OrbWorkspaceAddFileLoading(this);
  return true;
}

bool ROrbFile::OrbFileMayReplace(const char* path) {
  if (!mLoadFailure.GetLength()) return true;
  // Nothing on disk any more: nothing to lose.
  if (!ORB_FileExists(path)) return true;
  LOG_Warnf("OrbFileSave %s: Not saved: the file did not load (%s); the file on disk is left as it is", path,
            *mLoadFailure);
  return false;
}

bool ROrbFile::OrbFileReload() {
  ROrbWorkspaceFolder* workspace = OrbItemGetWorkspace();
  if (mReloader) {  // reloaded twice in one batch: the newer read wins
    delete mReloader;
    mReloader = nullptr;
  }
  // The copy on disk is another one now (a version fetched over it, an undone
  // check-out): a block the old objects have not read yet is not in it.
  mCopyReplaced = true;
  ROrbFile* reloader = new ROrbFile();
  reloader->mReloading = this;
  reloader->mName = mName;
  reloader->mSpelling = mSpelling;
  reloader->TreeSetParent(TreeGetParent(), false);
  mReloader = reloader;
  CDatString path = ORB_SlashName(*OrbItemGetFullName(true));
  if (!reloader->OrbFileRead(*path)) {
    // The objects kept in memory no longer match the file on disk: their blocks
    // cannot be read back, and the file must not be saved over.
    mLoadFailure = reloader->mLoadFailure;
    mReloader = nullptr;
    delete reloader;
    return false;
  }
  mLoadFailure = nullptr;
  workspace->OrbWorkspaceAddFileLoading(this);
  return true;
}

namespace {

// The tables of one file as read, before any object exists.
struct SFileImage {
  SOrbFileHeader header;
  uint64_t fileSize = 0;
  TDatArray<uint8_t> stringBytes;
  TDatArray<SOrbObjectEntry> entries;
  TDatArray<SOrbLinkEntry> links;
  TDatArray<uint32_t> fixups;
  TDatArray<SOrbAttrRecord> attrs;
};

// The tables of one file together may not pass this size: the file's size alone
// does not bound them (a sparse file may claim gigabytes it does not hold).
constexpr uint64_t kTablesCap = 256u << 20;
// Tables are read in pieces of this size, so that memory follows what was read.
constexpr uint32_t kReadPiece = 1u << 20;

// Reads `size` bytes at `offset` into `bytes`, piece by piece.
bool ReadAt(IFileRead* in, uint32_t offset, TDatArray<uint8_t>& bytes, uint32_t size) {
  bytes.Clear();
  if (size == 0) return true;
  if (!in->FileSeek(offset)) return false;
  for (uint32_t done = 0; done < size;) {
    uint32_t piece = size - done < kReadPiece ? size - done : kReadPiece;
    uint32_t at = bytes.Add(piece);
    if (!in->FileRead(bytes.GetData() + at, piece)) return false;
    done += piece;
  }
  return true;
}

// Reads a table of `count` records of `size` bytes and decodes them with `decode`.
template <typename T, typename D>
bool ReadTable(IFileRead* in, uint32_t offset, uint32_t count, uint32_t size, TDatArray<T>& out, D decode) {
  out.Clear();
  if (!count) return true;
  TDatArray<uint8_t> raw;
  if (!ReadAt(in, offset, raw, count * size)) return false;  // count * size checked against the cap
  out.SetCount(count);
  for (uint32_t i = 0; i < count; ++i) decode(out[i], raw.GetData() + size_t(i) * size);
  return true;
}

// Reads the header and every table and checks them against each other. Returns
// null when the file is sound, else the reason.
const char* ReadImage(IFileRead* in, SFileImage& image, bool& versionMismatch) {
  versionMismatch = false;
  image.fileSize = in->FileSize();
  uint8_t raw[ORB_HEADER_SIZE];
  if (!in->FileSeek(0) || !in->FileRead(raw, ORB_HEADER_SIZE)) return "file shorter than its header";
  SOrbFileHeader& h = image.header;
  if (!h.Decode(raw) || h.major != ORB_VERSION_MAJOR || h.minor != ORB_VERSION_MINOR) {
    versionMismatch = true;
    return "header/version mismatch";
  }
  // Every count and offset is checked against the file and the other tables
  // before anything is read: one changed byte moves a table onto other bytes,
  // whose entries would read as objects that are not there.
  if (const char* reason = ORB_CheckHeader(h, image.fileSize)) return reason;
  const uint64_t tableBytes = uint64_t(h.stringBytes) + uint64_t(h.objectCount) * ORB_OBJECT_ENTRY_SIZE +
                              uint64_t(h.linkCount) * ORB_LINK_ENTRY_SIZE + uint64_t(h.fixupCount) * 4 +
                              uint64_t(h.attrCount) * ORB_ATTR_RECORD_SIZE;
  if (tableBytes > kTablesCap) return "tables larger than 256 MiB";

  if (!ReadAt(in, h.stringOffset, image.stringBytes, h.stringBytes)) return "short read in the string table";
  if (!ReadTable(in, h.objectOffset, h.objectCount, ORB_OBJECT_ENTRY_SIZE, image.entries,
                 [](SOrbObjectEntry& e, const uint8_t* p) { e.Decode(p); }))
    return "short read in the object table";
  if (!ReadTable(in, h.linkOffset, h.linkCount, ORB_LINK_ENTRY_SIZE, image.links,
                 [](SOrbLinkEntry& e, const uint8_t* p) { e.Decode(p); }))
    return "short read in the link table";
  if (!ReadTable(in, h.fixupOffset, h.fixupCount, 4, image.fixups,
                 [](uint32_t& w, const uint8_t* p) { w = ORB_GetU32(p); }))
    return "short read in the fixup pool";
  if (!ReadTable(in, h.attrOffset, h.attrCount, ORB_ATTR_RECORD_SIZE, image.attrs,
                 [](SOrbAttrRecord& r, const uint8_t* p) { r.Decode(p); }))
    return "short read in the attribute records";

  // Every index and code must name an entry of its table.
  for (const SOrbLinkEntry& l : image.links)
    if (l.name >= h.stringCount || l.type >= h.stringCount) return "link name outside the string table";
  for (const SOrbObjectEntry& e : image.entries) {
    if (e.type >= h.stringCount || e.name >= h.stringCount) return "object name outside the string table";
  }
  return nullptr;
}

// Checks a present object's entry, fixup words and attribute records.
const char* CheckObject(const SFileImage& image, const SOrbObjectEntry& e) {
  const SOrbFileHeader& h = image.header;
  if (const char* reason = ORB_CheckObjectEntry(e, h, image.fileSize)) return reason;
  // Words of an entry without a block describe nothing; the writer may still give
  // them (an object without data keeps the words it was read with).
  if (e.fixupCount && e.dataSize &&
      !ORB_FixupRunsInside(image.fixups.GetData() + e.fixupFirst, e.fixupCount, e.dataSize))
    return "fixup run outside its data block";
  // Attributes are found by name and index: two records of one of them are no
  // table's (the second could never be read, and a save would drop it).
  std::vector<uint64_t> keys;
  keys.reserve(e.attrCount);
  for (uint32_t i = 0; i < e.attrCount; ++i) {
    const SOrbAttrRecord& r = image.attrs[e.attrFirst + i];
    if (r.name >= h.stringCount) return "attribute name outside the string table";
    keys.push_back(uint64_t(r.name) << 16 | r.index);
    switch (r.type) {
      case IOrbAttrTable::ATTR_INT:
      case IOrbAttrTable::ATTR_FLOAT: break;
      case IOrbAttrTable::ATTR_STRING:
        if (r.value >= h.stringCount) return "attribute text outside the string table";
        break;
      case IOrbAttrTable::ATTR_OBJECT:
        if (int32_t(r.value) > 0 && r.value > h.objectCount) return "attribute object code outside the object table";
        if (int32_t(r.value) < 0 && ~r.value >= h.linkCount) return "attribute link code outside the link table";
        break;
      default: return "attribute of unknown type";
    }
  }
  std::sort(keys.begin(), keys.end());
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return "two attribute records of one name and index";
  return nullptr;
}

}  // namespace

bool ROrbFile::OrbFileRead(const char* path) {
  IFileRead* in = ORB_OpenFileRead(path);
  if (!in) {
    mLoadFailure = "the file could not be opened";
    return false;
  }
  SFileImage image;
  bool versionMismatch = false;
  const char* reason = ReadImage(in, image, versionMismatch);
  // What the next save must find on disk to replace it unasked.
  win32::FileStamp stamp = DISK_StampOfOpenFile(in, path);
  in->FileClose();

  // Split the string table into its texts.
  // The table holds exactly its count of texts in its size, the empty one first.
  TDatArray<const char*> texts;
  if (!reason) {
    texts.SetCount(image.header.stringCount);
    const char* base = reinterpret_cast<const char*>(image.stringBytes.GetData());
    const uint32_t size = image.stringBytes.GetCount();
    uint32_t at = 0;
    for (uint32_t i = 0; i < texts.GetCount(); ++i) {
      const void* nul = at < size ? std::memchr(base + at, 0, size - at) : nullptr;
      if (!nul) {
        reason = "string table shorter than its count";
        break;
      }
      texts[i] = base + at;
      at = uint32_t(static_cast<const char*>(nul) - base) + 1;
    }
    if (!reason && at != size) reason = "string table longer than its count";
    if (!reason && texts[0][0]) reason = "first text of the string table not empty";
  }
  // Every entry of the table is an object with a type and a name: an entry that
  // reads as nameless is another table's bytes, or a count that lies.
  for (uint32_t i = 0; i < image.entries.GetCount() && !reason; ++i) {
    const SOrbObjectEntry& e = image.entries[i];
    if (!texts[e.type][0])
      reason = "object without a type";
    else if (!texts[e.name][0])
      reason = "object without a name";
    else
      reason = CheckObject(image, e);
    for (uint32_t r = 0; r < e.attrCount && !reason; ++r)
      if (!texts[image.attrs[e.attrFirst + r].name][0]) reason = "attribute without a name";
  }
  for (uint32_t k = 0; k < image.links.GetCount() && !reason; ++k)
    if (!texts[image.links[k].type][0] || !texts[image.links[k].name][0]) reason = "link without a type or a name";
  // The writer stores the fixup words and the attribute records object after
  // object: every word and record is one object's, in the objects' order. One of no
  // object or of two would be lost or doubled by a save.
  if (!reason) {
    uint64_t words = 0, records = 0;
    for (const SOrbObjectEntry& e : image.entries) {
      if (e.fixupCount && e.fixupFirst != words) reason = "fixup words of no object or of two";
      if (e.attrCount && e.attrFirst != records) reason = "attribute records of no object or of two";
      words += e.fixupCount;
      records += e.attrCount;
    }
    if (!reason && words != image.header.fixupCount) reason = "fixup words of no object or of two";
    if (!reason && records != image.header.attrCount) reason = "attribute records of no object or of two";
  }
  TDatArray<uint8_t> places;
  TDatArray<uint32_t> others;
  if (!reason) {
    places.SetCount(image.entries.GetCount());
    others.SetCount(image.entries.GetCount());
    if (!ORB_PlaceBlocks(image.entries.GetData(), image.entries.GetCount(), image.header, places.GetData(),
                         others.GetData()))
      reason = "data block bytes that no object's block holds";
  }
  // The writer gives the file's own length: bytes added to the file or lost from
  // it show here, once every table reads as sound.
  static char lengthReason[96];
  if (!reason && uint64_t(image.header.fileLength) != image.fileSize) {
    std::snprintf(lengthReason, sizeof lengthReason, "a length of %u bytes given for a file of %llu",
                  unsigned(image.header.fileLength), static_cast<unsigned long long>(image.fileSize));
    reason = lengthReason;
  }
  if (reason) {
    if (versionMismatch)
      LOG_Logf("OrbFileLoad header/version mismatch");
    else
      LOG_Logf("OrbFileLoad %s: Damaged file (%s)", path, reason);
    OrbFileClose();
    mLoadFailure = reason;
    return false;
  }

  OrbFileClose();
  mLoadFailure = nullptr;
  mDiskStamp = stamp;
  mDiskStampPath = path;
  ROrbWorkspaceFolder* workspace = OrbItemGetWorkspace();
  // The log names the file by its full path; the box by its path in the workspace.
  const CDatString shown = ORB_SlashName(*OrbItemGetFullName(false));
  auto note = [&](const CDatString& text) {
    LOG_Logf("OrbFileLoad %s: %s", path, *text);
    if (workspace) workspace->OrbWorkspaceNoteLoadProblem(STR_Va("%s: %s", *shown, *text));
  };
  STables& t = mTables;
  t.strings.SetCount(texts.GetCount());
  for (uint32_t i = 0; i < texts.GetCount(); ++i) {
    t.strings[i] = texts[i];
    // Another file gave the text first, in other letters: this file's are kept
    // (the first of its own spellings, where it holds several).
    if (std::strcmp(*t.strings[i], texts[i]) != 0) t.spellings.emplace(t.strings[i].GetHandle(), texts[i]);
  }

  const uint32_t objectCount = image.entries.GetCount();
  t.objects.SetCount(objectCount);
  for (uint32_t i = 0; i < objectCount; ++i) {
    const SOrbObjectEntry& e = image.entries[i];
    t.objects[i].ref.SetOwner(this);
    const COrbRefString& type = t.strings[e.type];
    if (!type.GetHandle()) continue;
    ROrbObjectClass* c = ROrbObjectClass::StaticFindObjectClass(type);
    ROrbObject* object = c ? ObjCast<ROrbObject>(c->New()) : nullptr;
    if (!object) object = new ROrbObjectUnknown();
    if (ROrbObjectUnknown* unknown = ObjCast<ROrbObjectUnknown>(object)) {
      unknown->OrbObjUnknownSetTypeName(type);
      // A type name changed by damage reads as a type of its own: the object is
      // kept as it came, and the person learns that it is not what it was.
      CDatString text;
      text.Setf("the object \"%s\" is of the type \"%s\", which no class here knows; it is kept as it was read "
                "and saved back unchanged",
                *t.strings[e.name], *type);
      note(text);
    }
    object->OrbItemSetName(t.strings[e.name]);
    if (std::strcmp(*t.strings[e.name], texts[e.name]) != 0) object->mSpelling.Keep(texts[e.name]);
    object->OrbObjSetStoredData(this, e.version, e.dataSize, e.dataOffset, e.digest);
    object->TreeSetParent(this, false);
    t.objects[i].ref.Set(object);
  }

  // A block where no block may lie is not read: its bytes are another block's, a
  // table's or none. Only such objects lose their data, and a save refuses rather
  // than write them empty.
  for (uint32_t i = 0; i < objectCount; ++i) {
    if (places[i] == ORB_BLOCK_IN_PLACE) continue;
    ROrbObject* object = static_cast<ROrbObject*>(t.objects[i].ref.GetObject());
    const SOrbObjectEntry& e = image.entries[i];
    const SOrbObjectEntry& o = image.entries[others[i]];
    CDatString text;
    text.Setf("the data block of %s'%s' ", *t.strings[e.type], *t.strings[e.name]);
    if (places[i] == ORB_BLOCK_OUTSIDE)
      text.Appendf("lies outside the file's data blocks, bytes %u to %u", ORB_HEADER_SIZE, image.header.fixupOffset);
    else
      text.Appendf("overlaps that of %s'%s'", *t.strings[o.type], *t.strings[o.name]);
    text.Appendf(" (its %u bytes at %u); the file cannot be saved until it is reloaded whole", e.dataSize,
                 e.dataOffset);
    note(text);
    object->mDataUnreadable = true;
    object->mDataMisplaced = true;
  }

  t.links.SetCount(image.links.GetCount());
  for (uint32_t k = 0; k < image.links.GetCount(); ++k) {
    t.links[k].name = t.strings[image.links[k].name];
    t.links[k].type = t.strings[image.links[k].type];
    t.links[k].target.ref.SetOwner(this);
  }

  for (uint32_t i = 0; i < objectCount; ++i) {
    ROrbObject* object = static_cast<ROrbObject*>(t.objects[i].ref.GetObject());
    if (!object) continue;
    const SOrbObjectEntry& e = image.entries[i];
    if (e.fixupCount) object->mFixups->FixupTableSetWords(image.fixups.GetData() + e.fixupFirst, e.fixupCount);
    if (!e.attrCount) continue;
    TDatArray<COrbAttrTable::SRecord>& records = object->mAttributes->AttrTableGetRecords();
    records.Clear();
    records.AddDefault(e.attrCount);
    records.Compact();
    for (uint32_t r = 0; r < e.attrCount; ++r) {
      const SOrbAttrRecord& from = image.attrs[e.attrFirst + r];
      COrbAttrTable::SRecord& to = records[r];
      to.rawName = t.strings[from.name].GetHandle();
      to.rawValue = from.value;
      to.type = from.type;
      to.index = from.index;
      to.reserved = from.reserved;
      to.flags = 0;
      to.objectValue.SetOwner(object);
      if (from.type == IOrbAttrTable::ATTR_STRING) to.rawValue = t.strings[from.value].GetHandle();
      if (from.type == IOrbAttrTable::ATTR_OBJECT) {
        int32_t code = int32_t(from.value);
        if (code > 0) {
          to.rawValue = ORB_ObjectGetId(static_cast<ROrbObject*>(t.objects[code - 1].ref.GetObject()));
        } else if (code < 0) {
          // Other files may not be read yet: the word waits for the link's target.
          t.links[~from.value].pending.AddItem(SPending{object->OrbObjGetId(), r});
        }
      }
    }
  }
  OrbFileSetFlags(mFlags & ~ORB_FILE_IN_MEMORY_ONLY);
  return true;
}

// --- Link resolution -------------------------------------------------------

bool ROrbFile::OrbFilePostLoad() {
  bool broken = false;
  for (uint32_t k = 0; k < mTables.links.GetCount(); ++k) {
    SLink& link = mTables.links[k];
    ROrbObject* target = ROrbObject::StaticFindObject(link.type, link.name);
    link.target.ref.Set(target);
    link.target.ref.SetOwner(this);
    if (!target) {
      LOG_Logf("%s: Unable to locate %s'%s'", OrbItemGetName(), *link.type, *link.name);
      broken = true;
    }
    uint32_t id = ORB_ObjectGetId(target);
    for (const SPending& p : link.pending) {
      ROrbObject* holder = ORB_ObjectFromId(p.objectId);
      if (!holder) continue;
      TDatArray<COrbAttrTable::SRecord>& records = holder->mAttributes->AttrTableGetRecords();
      if (p.record < records.GetCount() && records[p.record].type == IOrbAttrTable::ATTR_OBJECT)
        records[p.record].rawValue = id;
    }
    link.pending.Clear();
  }
  for (TDatTreeIter<ROrbTreeItem> it(this); it; ++it)
    if (ROrbObject* object = ObjCast<ROrbObject>(*it)) object->mAttributes->AttrTableBind();
  if (broken) OrbFileSetFlags(mFlags | ORB_FILE_BROKEN_LINKS);
  return true;
}

// --- Writing -----------------------------------------------------------------

// One object as written, committed only when the whole file is in place.
struct ROrbFile::SWrittenObject {
  ROrbObject* object = nullptr;
  SOrbObjectEntry entry;
  uint32_t version = 0;      // full data version of the block
  TDatArray<uint32_t> words; // fixup words describing the block as written
  const uint8_t* keptDigest = nullptr;  // the digest a damaged block goes back with
};

bool ROrbFile::OrbFileSave() {
  CDatString path = ORB_SlashName(*OrbItemGetFullName(true));
  ROrbWorkspaceFolder* workspace = OrbItemGetWorkspace();
  mSaveFailure = "";
  if (!workspace || !*workspace->OrbWorkspaceGetRoot()) {
    // Without a root the name would be taken in the working folder.
    mSaveFailure = "the file is in no workspace with a usable root folder";
    LOG_Warnf("OrbFileSave %s: Not saved: %s", *path, *mSaveFailure);
    return false;
  }
  if (!OrbFileMayReplace(*path)) {
    mSaveFailure.Setf("the file did not load (%s)", *mLoadFailure);
    return false;
  }

  // The file is about to be replaced: every block must be in memory first.
  for (TDatTreeIter<ROrbTreeItem> it(this); it; ++it) {
    ROrbObject* object = ObjCast<ROrbObject>(*it);
    if (!object) continue;
    if (!object->OrbObjGetData(false)) object->OrbObjKeepUntypedBlock();
    if (object->OrbObjGetDataShortOfMemory()) {
      mSaveFailure = "memory ran out";
      LOG_Warnf("OrbFileSave %s: Not saved: memory ran out for the %u bytes of data of %s'%s'; the file on disk is kept",
                *path, object->mDataSize, object->OrbObjGetTypeName(), object->OrbItemGetName());
      return false;
    }
    if (object->mDataUnreadable) {
      mSaveFailure.Setf("the data of %s'%s' could not be read", object->OrbObjGetTypeName(), object->OrbItemGetName());
      LOG_Warnf("OrbFileSave %s: Not saved: the data of %s'%s' could not be read; reload the file first", *path,
                object->OrbObjGetTypeName(), object->OrbItemGetName());
      return false;
    }
  }

  STables tables;
  TDatArray<SWrittenObject> written;
  const char* reason = nullptr;
  CDiskSave save;
  mSaveDeclined = false;
  // Renamed or moved since it was read or saved: the file it knew is at the new
  // path when the rename was made on disk too, else its new path is a new file.
  if (mDiskStampPath != path) {
    char native[DISK_NATIVE_PATH_SIZE];
    mDiskStamp = DISK_ResolveForCreate(*path, native) ? mDiskStamp.MovedTo(native) : win32::FileStamp();
    mDiskStampPath = path;
  }
  IFileWrite* out = save.DiskSaveBegin(*path, mDiskStamp);
  bool ok = out != nullptr;
  CDatString because;
  if (!ok) {
    because.Setf("unable to create the file (%s)", DISK_GetLastError());
    reason = *because;
    mSaveFailure = DISK_GetLastReason();
  }
  ok = ok && OrbFileWrite(out, tables, written, reason);
  if (!ok && out) mSaveFailure = save.DiskSaveWriteFailure();
  if (ok && !save.DiskSaveCommit()) {
    ok = false;
    because.Setf("unable to replace the file (%s)", DISK_GetLastError());
    reason = *because;
    mSaveFailure = DISK_GetLastReason();
  }
  if (!ok) {
    if (!mSaveFailure.GetLength()) mSaveFailure = reason ? reason : "it could not be written";
    mSaveDeclined = save.DiskSaveDeclined();
    save.DiskSaveAbandon();
    LOG_Warnf("OrbFileSave %s: Not saved: %s", *path, reason ? reason : "write failed");
    return false;
  }

  mDiskStamp = save.DiskSaveWritten();
  mDiskStampPath = path;
  // The new file is in place: its tables and fixup words now translate the blocks.
  mTables.strings = static_cast<TDatArray<COrbRefString>&&>(tables.strings);
  mTables.objects = tables.objects;
  mTables.links = tables.links;
  mTables.spellings = std::move(tables.spellings);
  for (uint32_t i = 0; i < mTables.objects.GetCount(); ++i) mTables.objects[i].ref.SetOwner(this);
  for (uint32_t k = 0; k < mTables.links.GetCount(); ++k) mTables.links[k].target.ref.SetOwner(this);
  for (SWrittenObject& w : written) {
    const SOrbObjectEntry& e = w.entry;
    w.object->OrbObjSetStoredData(this, e.dataSize ? w.version : 0, e.dataSize, e.dataOffset, e.digest);
    w.object->mFixups->FixupTableSetWords(w.words.GetData(), w.words.GetCount());
  }
  for (SWrittenObject& w : written) {
    w.object->mModified = false;
    w.object->OrbItemPostEvent(ORB_EVENT_SAVED);
  }
  OrbFileSetFlags(0);
  OrbItemPostEvent(ORB_EVENT_SAVED);
  return true;
}

bool ROrbFile::OrbFileWriteBlock(SWrittenObject& w, STables& t, TDatArray<uint8_t>& bytes, const char*& reason) {
  ROrbObject* object = w.object;
  COrbFixupTable* own = object->mFixups;
  if (const ROrbObject::SKeptBlock* kept = object->mKeptBlock) {
    // Written back as it came, described by the words it was read with.
    bytes = kept->bytes;
    w.version = kept->version;
    w.words.SetCount(own->FixupTableGetCount());
    if (w.words.GetCount()) std::memcpy(w.words.GetData(), own->FixupTableGetCommands(), 4 * w.words.GetCount());
    if (kept->digestDiffers) {
      // Damage found on disk goes back byte for byte with the digest it came with:
      // references translated anew, or a fresh digest, would pass it off as sound.
      w.keptDigest = kept->digest;
      return true;
    }
  } else if (ROrbObjectData* data = object->OrbObjGetData(true)) {
    // The data records its references into a table of its own, so that a failed
    // save leaves the object's words describing the block still on disk. An
    // unrecognised type records nothing: its block keeps the words it was read with.
    COrbFixupTable* fixups = new COrbFixupTable();
    if (ObjCast<ROrbObjectDataUnknown>(data)) fixups->FixupTableSetWords(own->FixupTableGetCommands(), own->FixupTableGetCount());
    IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
    bool saved = data->OrbObjDataSave(stream, fixups);
    uint32_t size = stream->FileSize();
    if (saved && size) {
      bytes.SetCount(size);
      std::memcpy(bytes.GetData(), stream->FileGetBuffer(), size);
      w.words.SetCount(fixups->FixupTableGetCount());
      if (w.words.GetCount()) std::memcpy(w.words.GetData(), fixups->FixupTableGetCommands(), 4 * w.words.GetCount());
    }
    stream->FileClose();
    fixups->FixupTableRelease();
    w.version = data->OrbObjDataGetVersion();
    if (!saved) {
      LOG_Logf("OrbFileSave: %s'%s' failed to save its data", object->OrbObjGetTypeName(), object->OrbItemGetName());
      reason = "a data type failed to save its data";
      return false;
    }
  } else {
    // No data at all: the words the object was read with go back with its entry.
    w.words.SetCount(own->FixupTableGetCount());
    if (w.words.GetCount()) std::memcpy(w.words.GetData(), own->FixupTableGetCommands(), 4 * w.words.GetCount());
  }
  if (!bytes.GetCount()) return true;
  if (!ApplyFixups(t, w.words.GetData(), w.words.GetCount(), bytes.GetData(), bytes.GetCount(), true)) {
    LOG_Logf("OrbFileSave: %s'%s' has a fixup run outside its data block", object->OrbObjGetTypeName(),
             object->OrbItemGetName());
    reason = "a fixup run lies outside its data block";
    return false;
  }
  return true;
}

bool ROrbFile::OrbFileWrite(IFileWrite* out, STables& t, TDatArray<SWrittenObject>& written, const char*& reason) {
  SWriteIndex index;
  gWriteIndex = &index;
  struct SIndexReset {
    ~SIndexReset() { gWriteIndex = nullptr; }
  } indexReset;

  // Both tables are sized once: growing them an object at a time copies every
  // entry again and again, and copying a reference visits the object it names.
  uint32_t count = 0;
  for (TDatTreeIter<ROrbTreeItem> it(this); it; ++it) count += ObjCast<ROrbObject>(*it) ? 1 : 0;
  uint32_t i = t.objects.AddDefault(count);
  uint32_t w = written.AddDefault(count);
  for (TDatTreeIter<ROrbTreeItem> it(this); it; ++it) {
    if (ROrbObject* object = ObjCast<ROrbObject>(*it)) {
      t.objects[i].ref.Set(object);
      index.objects.Insert(object->OrbObjGetId(), i);
      written[w++].object = object;
      ++i;
    }
  }
  uint32_t empty = 0;
  ApplyStringFixup(t, empty, true);
  // A block found damaged on disk goes back untranslated, its words still numbers of
  // this file's tables: those tables are taken over first, in their order, so that
  // every string and link keeps its number, and what is new follows them.
  bool keepNumbers = false;
  for (const SWrittenObject& w : written)
    if (w.object->mKeptBlock && w.object->mKeptBlock->digestDiffers && w.object->OrbObjGetStoredFile() == this)
      keepNumbers = true;
  if (keepNumbers) {
    for (uint32_t s = 0; s < mTables.strings.GetCount(); ++s) {
      uint32_t handle = mTables.strings[s].GetHandle();
      ApplyStringFixup(t, handle, true);
    }
    for (uint32_t k = 0; k < mTables.links.GetCount(); ++k) {
      const uint32_t at = t.links.AddDefault(1);
      SLink& link = t.links[at];
      link.type = mTables.links[k].type;
      link.name = mTables.links[k].name;
      ROrbObject* target = ObjCast<ROrbObject>(mTables.links[k].target.ref.GetObject());
      link.target.ref.Set(target);
      link.target.ref.SetOwner(this);
      if (target && index.links.Find(target->OrbObjGetId()) == KeyIndex::kNone)
        index.links.Insert(target->OrbObjGetId(), at);
    }
  }

  SOrbFileHeader h;
  uint8_t raw[ORB_HEADER_SIZE];
  h.Encode(raw);
  bool ok = out->FileWrite(raw, ORB_HEADER_SIZE);
  uint64_t position = ORB_HEADER_SIZE;

  // Data blocks, in object order.
  for (uint32_t i = 0; i < written.GetCount() && ok; ++i) {
    SWrittenObject& w = written[i];
    TDatArray<uint8_t> bytes;
    ok = OrbFileWriteBlock(w, t, bytes, reason);
    if (!ok || !bytes.GetCount()) continue;
    if (position + bytes.GetCount() > 0xFFFFFFFFull) {
      reason = "the file would pass 4 GiB";
      ok = false;
      break;
    }
    SOrbObjectEntry& e = w.entry;
    e.version = uint16_t(w.version);
    e.dataSize = bytes.GetCount();
    e.dataOffset = uint32_t(position);
    TDatArray<uint8_t> digest;
    if (w.keptDigest)
      std::memcpy(e.digest, w.keptDigest, 16);
    else if (MEM_OneWayHash(MEM_ONEWAYHASH_MD5, bytes.GetData(), bytes.GetCount(), digest) && digest.GetCount() == 16)
      std::memcpy(e.digest, digest.GetData(), 16);
    ok = out->FileWrite(bytes.GetData(), bytes.GetCount());
    position += bytes.GetCount();
  }

  // Names of the object entries.
  for (SWrittenObject& w : written) {
    w.entry.name = w.object->OrbItemGetNameRef().GetHandle();
    ApplyStringFixup(t, w.entry.name, true);
    w.entry.type = w.object->OrbObjGetTypeNameRef().GetHandle();
    ApplyStringFixup(t, w.entry.type, true);
  }

  // Fixup pool.
  h.fixupOffset = uint32_t(position);
  uint32_t words = 0;
  for (uint32_t i = 0; i < written.GetCount() && ok; ++i) {
    SWrittenObject& w = written[i];
    uint32_t count = w.words.GetCount();
    if (!count) continue;
    w.entry.fixupFirst = words;
    w.entry.fixupCount = count;
    TDatArray<uint8_t> bytes;
    bytes.SetCount(count * 4);
    for (uint32_t j = 0; j < count; ++j) ORB_PutU32(bytes.GetData() + 4 * j, w.words[j]);
    ok = out->FileWrite(bytes.GetData(), bytes.GetCount());
    words += count;
    position += bytes.GetCount();
  }
  h.fixupCount = words;

  // Attribute records.
  h.attrOffset = uint32_t(position);
  uint32_t records = 0;
  for (uint32_t i = 0; i < written.GetCount() && ok; ++i) {
    SWrittenObject& w = written[i];
    COrbAttrTable* table = w.object->mAttributes;
    if (!table->AttrTableGetCount()) continue;
    table->AttrTableSynchronise();
    w.entry.attrFirst = records;
    TDatArray<uint8_t> bytes;
    uint32_t count = 0;
    TDatArray<COrbAttrTable::SRecord>& recs = table->AttrTableGetRecords();
    for (uint32_t r = 0; r < recs.GetCount(); ++r) {
      const COrbAttrTable::SRecord& rec = recs[r];
      if ((rec.flags & IOrbAttrTable::ATTR_FLAG_NOSAVE) || rec.type == IOrbAttrTable::ATTR_FREE) continue;
      SOrbAttrRecord f;
      f.name = rec.rawName;
      ApplyStringFixup(t, f.name, true);
      f.value = rec.rawValue;
      if (rec.type == IOrbAttrTable::ATTR_STRING) ApplyStringFixup(t, f.value, true);
      if (rec.type == IOrbAttrTable::ATTR_OBJECT) ApplyObjectFixup(t, f.value, true);
      f.type = rec.type;
      f.index = rec.index;
      f.reserved = rec.reserved;
      uint32_t at = bytes.Add(ORB_ATTR_RECORD_SIZE);
      f.Encode(bytes.GetData() + at);
      ++count;
    }
    w.entry.attrCount = count;
    records += count;
    ok = out->FileWrite(bytes.GetData(), bytes.GetCount());
    position += bytes.GetCount();
  }
  h.attrCount = records;

  // Object table, link table, string table.
  h.objectOffset = uint32_t(position);
  h.objectCount = written.GetCount();
  for (uint32_t i = 0; i < written.GetCount() && ok; ++i) {
    uint8_t entry[ORB_OBJECT_ENTRY_SIZE];
    written[i].entry.Encode(entry);
    ok = out->FileWrite(entry, ORB_OBJECT_ENTRY_SIZE);
    position += ORB_OBJECT_ENTRY_SIZE;
  }
  h.linkOffset = uint32_t(position);
  h.linkCount = t.links.GetCount();
  for (uint32_t k = 0; k < t.links.GetCount() && ok; ++k) {
    SOrbLinkEntry l;
    l.name = t.links[k].name.GetHandle();
    ApplyStringFixup(t, l.name, true);
    l.type = t.links[k].type.GetHandle();
    ApplyStringFixup(t, l.type, true);
    uint8_t entry[ORB_LINK_ENTRY_SIZE];
    l.Encode(entry);
    ok = out->FileWrite(entry, ORB_LINK_ENTRY_SIZE);
    position += ORB_LINK_ENTRY_SIZE;
  }
  // Each text in the letters this file gives it: an object's name as the object
  // shows it, any other text as the file was read or last written with it, and
  // only a text new to the file as the shared table spells it. Names that another
  // file gave first in other letters are never rewritten in those.
  std::unordered_map<uint32_t, std::string> spelled;
  for (const SWrittenObject& w : written)
    spelled.emplace(w.object->OrbItemGetNameRef().GetHandle(), w.object->OrbItemGetName());
  for (const auto& [handle, text] : mTables.spellings) spelled.emplace(handle, text);
  h.stringOffset = uint32_t(position);
  h.stringCount = t.strings.GetCount();
  uint64_t stringBytes = 0;
  for (uint32_t s = 0; s < t.strings.GetCount() && ok; ++s) {
    const char* text = *t.strings[s];
    const auto own = spelled.find(t.strings[s].GetHandle());
    if (own != spelled.end() && std::strcmp(own->second.c_str(), text) != 0) {
      text = own->second.c_str();
      t.spellings.emplace(t.strings[s].GetHandle(), own->second);
    }
    uint32_t length = uint32_t(std::strlen(text)) + 1;
    ok = out->FileWrite(text, length);
    stringBytes += length;
  }
  position += stringBytes;
  if (ok && position > 0xFFFFFFFFull) {
    ok = false;
    reason = "the file would pass 4 GiB";
  }
  h.stringBytes = uint32_t(stringBytes);
  h.fileLength = uint32_t(position);
  if (ok) {
    h.Encode(raw);
    ok = out->FileSeek(0) && out->FileWrite(raw, ORB_HEADER_SIZE);
  }
  // Flushing what the stream still buffered: a short file shows a failure that no
  // write reported.
  if (ok && out->FileSize() != h.fileLength) {
    ok = false;
    reason = "the written file is incomplete";
  }
  if (!ok && !reason) reason = "write failed";
  return ok;
}

}  // namespace TRV
