/*
 * Implements the shared test pieces: it registers the three test object types and their data
 * types, gives the two data types their block formats, and supplies the log capture, temporary
 * workspace, tmpfs disk, file byte helpers, golden header builder and MD5 helper. Both block
 * formats use little-endian words through ReadU32 and WriteU32. RTestThingData writes three
 * counts, then its names, its objects and its payload, and declares the names and objects as
 * string and object fixups at their block offsets so a save can renumber them. RTestTailData has
 * no count for its payload, so its load finds the trailing string reference from the block size
 * alone.
 */
#include "OrbTestSupport.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Core/Disk.h"
#include "Core/Hash.h"

namespace orbtest {

TRV_IMPLEMENT_CLASS_RECORD(RTestThingData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(RTestThingData)
TRV_IMPLEMENT_CLASS_RECORD(RTestThing, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RTestThing)
TRV_IMPLEMENT_CLASS_RECORD(RTestPlain, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RTestPlain)
TRV_IMPLEMENT_CLASS_RECORD(RTestTailData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(RTestTailData)
TRV_IMPLEMENT_CLASS_RECORD(RTestTail, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RTestTail)

int RTestThingData::sLoads = 0;

// Version 1 is the only data version the loads below accept; any other version makes
// OrbObjDataLoad return false.
void RTestThingData::StaticClassInit() { sClass->OrbObjDataClassSetVersion(1); }

void RTestThing::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("TestThing");
  sClass->OrbObjClassSetLabelText("Test thing");
  sClass->OrbObjClassSetDataClass(RTestThingData::StaticGetClass());
}

void RTestPlain::StaticClassInit() { sClass->OrbObjClassSetTypeName("TestPlain"); }

void RTestTailData::StaticClassInit() { sClass->OrbObjDataClassSetVersion(1); }

void RTestTail::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("TestTail");
  sClass->OrbObjClassSetDataClass(RTestTailData::StaticGetClass());
}

namespace {

// Assembles four bytes low byte first; on a short read it returns false and leaves `value`
// untouched.
bool ReadU32(IFileRead* file, uint32_t& value) {
  uint8_t b[4];
  if (!file->FileRead(b, 4)) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// Inverse of ReadU32: `value` goes out low byte first, so a word written here reads back equal.
bool WriteU32(IFileWrite* file, uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return file->FileWrite(b, 4);
}

}  // namespace

bool RTestThingData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  // Counted before any check, so a load refused for its version or a short block still counts as a
  // load.
  ++sLoads;
  if (version != 1) return false;
  uint32_t nameCount, objectCount, payloadSize;
  if (!ReadU32(file, nameCount) || !ReadU32(file, objectCount) || !ReadU32(file, payloadSize)) return false;
  // The cap stops a damaged count from sizing the name and object vectors past a million entries.
  if (nameCount > 1000000 || objectCount > 1000000) return false;
  std::vector<COrbRefString> n(nameCount);
  std::vector<uint32_t> o(objectCount);
  std::vector<uint8_t> p(payloadSize);
  for (auto& name : n) {
    uint32_t handle;
    if (!ReadU32(file, handle)) return false;
    name = COrbRefString(handle);
  }
  for (auto& id : o)
    if (!ReadU32(file, id)) return false;
  // The read is skipped for an empty payload, so a block that ends right after its references
  // still loads.
  if (payloadSize && !file->FileRead(p.data(), payloadSize)) return false;
  // The members change only here, after every read has succeeded, so a failed load leaves the
  // previous names, objects and payload in place.
  names = std::move(n);
  objects = std::move(o);
  payload = std::move(p);
  return true;
}

bool RTestThingData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  fixups->FixupTableClear();
  bool ok = WriteU32(file, uint32_t(names.size())) && WriteU32(file, uint32_t(objects.size())) &&
            WriteU32(file, uint32_t(payload.size()));
  // Offsets are within the block: names follow the three count words at 12, and objects follow the
  // names, so with two names they start at 12 + 4 * 2 = 20. An empty list adds no fixup entry.
  if (!names.empty()) fixups->FixupTableAddStrings(12, uint32_t(names.size()));
  // `ok && ...` short-circuits, so once a write fails the later writes are skipped and only the
  // fixup table is still ended.
  for (const auto& name : names) ok = ok && WriteU32(file, name.GetHandle());
  if (!objects.empty()) fixups->FixupTableAddObjects(uint32_t(12 + 4 * names.size()), uint32_t(objects.size()));
  for (uint32_t id : objects) ok = ok && WriteU32(file, id);
  if (!payload.empty()) ok = ok && file->FileWrite(payload.data(), uint32_t(payload.size()));
  fixups->FixupTableEnd();
  return ok;
}

bool RTestTailData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  uint32_t size = file->FileSize();
  // The handle is the block's last four bytes: a 10-byte block gives a 6-byte payload and a handle
  // at bytes 6 to 9. A block under 4 bytes is refused before any read.
  if (version != 1 || size < 4) return false;
  payload.resize(size - 4);
  uint32_t handle;
  if (!file->FileRead(payload.data(), size - 4) || !ReadU32(file, handle)) return false;
  tail = COrbRefString(handle);
  return true;
}

bool RTestTailData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  fixups->FixupTableClear();
  // The single string fixup sits at the payload's size, the offset where the handle is written
  // after the payload.
  fixups->FixupTableAddStrings(uint32_t(payload.size()), 1);
  fixups->FixupTableEnd();
  return file->FileWrite(payload.data(), uint32_t(payload.size())) && WriteU32(file, tail.GetHandle());
}

// --- LogCapture --------------------------------------------------------------

LogCapture::LogCapture() {
  LOG_Init(LOG_LEVEL_LOG, 0);
  LOG_SetLevel(LOG_LEVEL_DEBUG, 0);
  mHandle = LOG_AddTarget(this);
  lines.clear();  // a new target first receives the recent lines
}

LogCapture::~LogCapture() { LOG_RemoveTarget(mHandle); }

bool LogCapture::Contains(const std::string& text) const {
  // Matches a substring of any captured line, not a whole line.
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

int EventLog::Count(ROrbTreeItem* item, int event) const {
  int n = 0;
  for (const auto& e : events)
    if (e.item == item && e.event == event) ++n;
  return n;
}

// --- TempWorkspace -------------------------------------------------------------

TempWorkspace::TempWorkspace(const char* parent) {
  struct stat place;
  // A missing or non-folder parent falls back to /tmp; when mkdtemp fails as well, the root is
  // /tmp itself.
  if (stat(parent, &place) != 0 || !S_ISDIR(place.st_mode)) parent = "/tmp";
  std::string pattern = std::string(parent) + "/orbtestXXXXXX";
  const char* made = mkdtemp(pattern.data());
  mRoot = made ? made : "/tmp";
  mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  mWorkspace->OrbItemSetName(COrbRefString("Test"));
  mWorkspace->OrbWorkspaceSetRoot(mRoot.c_str());
}

TempWorkspace::~TempWorkspace() {
  delete mWorkspace;
  // The disk layer keeps a read-only file, as a test may leave one; the folder is
  // the test's own, so what stays goes too (links themselves, never their targets).
  if (!DISK_DeleteFolder(mRoot.c_str()) && mRoot != "/tmp") {
    std::error_code ec;
    std::filesystem::remove_all(mRoot, ec);
  }
}

ROrbFile* TempWorkspace::AddFile(const char* name) {
  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(mWorkspace);
  file->OrbItemSetName(COrbRefString(name));
  return file;
}

ROrbFile* TempWorkspace::LoadFile(const char* name, bool report) {
  ROrbFile* file = AddFile(name);
  EXPECT_TRUE(mWorkspace->OrbWorkspaceBeginFileLoading());
  // A file that fails to load is deleted and null is returned before EndFileLoading is reached.
  if (!file->OrbFileLoad()) {
    delete file;
    return nullptr;
  }
  mWorkspace->OrbWorkspaceEndFileLoading(report);
  return file;
}

void TempWorkspace::Clear() {
  while (ROrbTreeItem* child = mWorkspace->TreeGetFirstChild()) delete child;
}

SmallDisk::SmallDisk(size_t bytes) {
  char tmpl[] = "/tmp/trv-smalldisk-XXXXXX";
  // When mkdtemp fails both paths stay empty; when only the mount fails, the folder is kept for
  // removal but Path() stays "".
  if (!mkdtemp(tmpl)) return;
  mFolder = tmpl;
  std::string options = "size=" + std::to_string(bytes);
  if (mount("tmpfs", tmpl, "tmpfs", 0, options.c_str()) == 0) mPath = mFolder;
}

SmallDisk::~SmallDisk() {
  // A detached unmount goes through even while files on the disk are still open; the empty mount
  // point is removed after it.
  if (!mPath.empty()) umount2(mPath.c_str(), MNT_DETACH);
  if (!mFolder.empty()) rmdir(mFolder.c_str());
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  // In one read: the sweeps read back thousands of copies.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // Opening at the end makes tellg the file's size; an unreadable or empty file returns an empty
  // vector.
  const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  if (size <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // Trims to the bytes actually read when the file shrank between the size and the read.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Header(const HeaderFields& h) {
  Bytes b;
  // Magic (4), version 1.0 (2), a zero 16-bit field (2), twelve 32-bit fields (48) and 72 zero
  // bytes come to the 128-byte header.
  b.U8('Q').U8('O').U8('R').U8('B').U8(1).U8(0).U16(0);
  b.U32(h.fileLength).U32(h.stringBytes).U32(h.stringCount).U32(h.stringOffset);
  b.U32(h.objectCount).U32(h.objectOffset).U32(h.linkCount).U32(h.linkOffset);
  b.U32(h.fixupCount).U32(h.fixupOffset).U32(h.attrCount).U32(h.attrOffset);
  b.Zeros(72);
  return b;
}

std::vector<uint8_t> Md5(const std::vector<uint8_t>& bytes) {
  TDatArray<uint8_t> digest;
  static const uint8_t none = 0;
  // An empty input passes the address of a static byte with length 0, so the hash never receives
  // the data pointer of an empty vector.
  MEM_OneWayHash(MEM_ONEWAYHASH_MD5, bytes.empty() ? &none : bytes.data(), uint32_t(bytes.size()), digest);
  return std::vector<uint8_t>(digest.begin(), digest.end());
}

}  // namespace orbtest
