// The .orb reader on arbitrary bytes: the file is read into a workspace, links are
// resolved, every data block is loaded through its fixups, and the file is saved
// again. Any outcome but a crash is fine.
//
// An input that starts with "QORB" is taken as a whole file. Any other input is a
// list of patches (two offset bytes, one value byte) laid over a sound file with
// references of every kind, so that the fuzzer works deep inside the format from
// the first run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Class.h"
#include "Core/Disk.h"
#include "Core/fuzz/CorpusSeeds.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"

using namespace TRV;

namespace {

// Data as the model data types keep it: names as string references and objects as
// object references, both registered with the fixup table.
class RFuzzData : public ROrbObjectData {
  TRV_DECLARE_CLASS(RFuzzData, ROrbObjectDataClass)

 public:
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override {
    uint32_t counts[2];
    if (!file->FileRead(counts, sizeof(counts)) || counts[0] > 4096 || counts[1] > 4096) return false;
    names.clear();
    ids.clear();
    for (uint32_t i = 0; i < counts[0]; ++i) {
      uint32_t handle;
      if (!file->FileRead(&handle, 4)) return false;
      names.emplace_back(handle);
      (void)std::strlen(*names.back());
    }
    for (uint32_t i = 0; i < counts[1]; ++i) {
      uint32_t id;
      if (!file->FileRead(&id, 4)) return false;
      ids.push_back(id);
      if (ROrbObject* object = ORB_ObjectFromId(id)) (void)std::strlen(object->OrbItemGetName());
    }
    return true;
  }
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override {
    fixups->FixupTableClear();
    uint32_t counts[2] = {uint32_t(names.size()), uint32_t(ids.size())};
    bool ok = file->FileWrite(counts, sizeof(counts));
    if (!names.empty()) fixups->FixupTableAddStrings(8, counts[0]);
    for (const COrbRefString& name : names) {
      uint32_t handle = name.GetHandle();
      ok = ok && file->FileWrite(&handle, 4);
    }
    if (!ids.empty()) fixups->FixupTableAddObjects(8 + 4 * counts[0], counts[1]);
    for (uint32_t id : ids) ok = ok && file->FileWrite(&id, 4);
    fixups->FixupTableEnd();
    return ok;
  }

  std::vector<COrbRefString> names;
  std::vector<uint32_t> ids;
};

class RFuzzThing : public ROrbObject {
  TRV_DECLARE_CLASS(RFuzzThing, ROrbObjectClass)
};

TRV_IMPLEMENT_CLASS_RECORD(RFuzzData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(RFuzzData)
void RFuzzData::StaticClassInit() {}
TRV_IMPLEMENT_CLASS_RECORD(RFuzzThing, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RFuzzThing)
void RFuzzThing::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("FuzzThing");
  sClass->OrbObjClassSetDataClass(RFuzzData::StaticGetClass());
}

char gRoot[32];  // the fuzzer's own folder, removed at exit

void RemoveRoot() { DISK_DeleteFolder(gRoot); }

const char* Root() {
  if (!gRoot[0]) {
    std::snprintf(gRoot, sizeof(gRoot), "/tmp/orbfuzzXXXXXX");
    if (!mkdtemp(gRoot)) std::abort();
    std::atexit(RemoveRoot);
  }
  return gRoot;
}

ROrbWorkspaceFolder* NewWorkspace() {
  auto* workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  workspace->OrbWorkspaceSetRoot(Root());
  return workspace;
}

template <typename T>
T* Add(ROrbTreeItem* parent, const char* name) {
  T* item = static_cast<T*>(T::StaticNew());
  item->OrbItemSetParent(parent);
  item->OrbItemSetName(COrbRefString(name));
  return item;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
  }
  return bytes;
}

// A sound file: a FuzzThing with names and references into its own file and into
// another one, an object of an unrecognised type, attributes of every type.
const std::vector<uint8_t>& Template() {
  static const std::vector<uint8_t> bytes = [] {
    ROrbWorkspaceFolder* workspace = NewWorkspace();
    ROrbFile* other = Add<ROrbFile>(workspace, "o.orb");
    ROrbObject* external = Add<RFuzzThing>(other, "External");
    ROrbFile* file = Add<ROrbFile>(workspace, "t.orb");
    RFuzzThing* a = Add<RFuzzThing>(file, "A");
    RFuzzThing* b = Add<RFuzzThing>(file, "B");
    auto* data = static_cast<RFuzzData*>(a->OrbObjGetData(false));
    data->names = {COrbRefString("x"), COrbRefString("y")};
    data->ids = {ORB_ObjectGetId(b), ORB_ObjectGetId(external), 0};
    IOrbAttrTable* attrs = a->OrbObjGetAttributes();
    attrs->AttrTableSetIntNamed("I", 0, 5);
    attrs->AttrTableSetFloatNamed("F", 1, 2.5f);
    attrs->AttrTableSetStringNamed("S", 0, "text");
    attrs->AttrTableSetObjectNamed("Own", 0, b);
    attrs->AttrTableSetObjectNamed("Ext", 0, external);
    file->OrbFileSave();
    delete workspace;
    std::vector<uint8_t> saved = ReadFile(std::string(Root()) + "/t.orb");
    std::remove((std::string(Root()) + "/t.orb").c_str());
    return saved;
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Patches of the header's fixup pool count (0x28) and attribute record count
  // (0x30): counts that run past the end of the file while every entry claims only
  // words inside it.
  fuzzseeds::SeedCorpusFolders(*argc, *argv,
                               {{"seed_fixup_pool_count_past_the_end", {0x2A, 0x00, 0x10}},
                                {"seed_attribute_count_past_the_end", {0x32, 0x00, 0x10}}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes;
  if (size >= 4 && std::memcmp(data, "QORB", 4) == 0) {
    bytes.assign(data, data + size);
  } else {
    bytes = Template();
    for (size_t i = 0; i + 3 <= size && !bytes.empty(); i += 3)
      bytes[(data[i] | (data[i + 1] << 8)) % bytes.size()] = data[i + 2];
  }
  std::string path = std::string(Root()) + "/f.orb";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  ROrbWorkspaceFolder* workspace = NewWorkspace();
  ROrbFile* file = Add<ROrbFile>(workspace, "f.orb");
  workspace->OrbWorkspaceBeginFileLoading();
  if (file->OrbFileLoad()) {
    workspace->OrbWorkspaceEndFileLoading(false);
    for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it)
      if (ROrbObject* object = ObjCast<ROrbObject>(*it)) {
        object->OrbObjGetData(false);
        object->OrbObjGetAttributes()->AttrTableGetString(1, "");
      }
    file->OrbFileSave();
  }
  delete workspace;
  return 0;
}
