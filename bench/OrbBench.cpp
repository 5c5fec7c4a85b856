// Throughput of the object files: a workspace of 1,000 .orb files with about
// 200 MB of data blocks, opened without their data, then every block loaded; the
// same bytes read plainly, and read with their digest taken, for comparison; and
// saving every file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "Core/Class.h"
#include "Core/Disk.h"
#include "Core/Hash.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"

using namespace TRV;

namespace {

constexpr int kFiles = 1000;
constexpr int kObjectsPerFile = 4;
constexpr uint32_t kPayload = 50 * 1024;  // per block: 1000 x 4 x ~50 KiB = ~200 MB
constexpr uint32_t kRefs = 32;            // string and object references per block

// A data type shaped like the model data: names and object references registered
// with the fixup table, then raw records.
class RBenchData : public ROrbObjectData {
  TRV_DECLARE_CLASS(RBenchData, ROrbObjectDataClass)

 public:
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override {
    uint32_t counts[3];
    if (!file->FileRead(counts, sizeof(counts)) || counts[0] > 65536 || counts[1] > 65536) return false;
    names.resize(counts[0]);
    for (COrbRefString& name : names) {
      uint32_t handle;
      if (!file->FileRead(&handle, 4)) return false;
      name = handle;
    }
    ids.resize(counts[1]);
    if (counts[1] && !file->FileRead(ids.data(), 4 * counts[1])) return false;
    payload.SetCount(counts[2]);  // as the model data types do: read over, not zeroed first
    return !counts[2] || file->FileRead(payload.GetData(), counts[2]);
  }
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override {
    fixups->FixupTableClear();
    uint32_t counts[3] = {uint32_t(names.size()), uint32_t(ids.size()), payload.GetCount()};
    bool ok = file->FileWrite(counts, sizeof(counts));
    if (counts[0]) fixups->FixupTableAddStrings(12, counts[0]);
    for (const COrbRefString& name : names) {
      uint32_t handle = name.GetHandle();
      ok = ok && file->FileWrite(&handle, 4);
    }
    if (counts[1]) fixups->FixupTableAddObjects(12 + 4 * counts[0], counts[1]);
    ok = ok && (!counts[1] || file->FileWrite(ids.data(), 4 * counts[1]));
    ok = ok && (!counts[2] || file->FileWrite(payload.GetData(), counts[2]));
    fixups->FixupTableEnd();
    return ok;
  }

  std::vector<COrbRefString> names;
  std::vector<uint32_t> ids;
  TDatArray<uint8_t> payload;
};

class RBenchThing : public ROrbObject {
  TRV_DECLARE_CLASS(RBenchThing, ROrbObjectClass)
};

TRV_IMPLEMENT_CLASS_RECORD(RBenchData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(RBenchData)
void RBenchData::StaticClassInit() {}
TRV_IMPLEMENT_CLASS_RECORD(RBenchThing, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RBenchThing)
void RBenchThing::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("BenchThing");
  sClass->OrbObjClassSetDataClass(RBenchData::StaticGetClass());
}

template <typename T>
T* Add(ROrbTreeItem* parent, const char* name) {
  T* item = static_cast<T*>(T::StaticNew());
  item->OrbItemSetParent(parent);
  item->OrbItemSetName(COrbRefString(name));
  return item;
}

// Every iteration frees the whole workspace and loads it again. With the C
// library's default trimming the heap would hand those 200 MB back to the system at
// each free and fault them in page by page at the next load, which a studio that
// loads its workspace once never pays again; the plain read and the digest reuse
// one buffer and never would. All runs keep their pages, so they compare like for like.
const bool kHeapKeepsPages =
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024) != 0 && mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) != 0;

std::string gRoot;  // the generated folder, for the clean-up at exit (whole: a cut path names another folder)

std::string FileName(int i) { return "file" + std::to_string(i) + ".orb"; }

// The generated workspace folder and the total size of its files.
struct SBenchFolder {
  std::string root;
  uint64_t bytes = 0;
};

const SBenchFolder& Folder() {
  static const SBenchFolder folder = [] {
    SBenchFolder f;
    f.root = bench::NewFolder("orb");
    gRoot = f.root;
    auto* workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    workspace->OrbWorkspaceSetRoot(f.root.c_str());
    ROrbObject* previous = nullptr;  // every file refers into the one before it
    for (int i = 0; i < kFiles; ++i) {
      ROrbFile* file = Add<ROrbFile>(workspace, FileName(i).c_str());
      ROrbObject* first = nullptr;
      for (int j = 0; j < kObjectsPerFile; ++j) {
        std::string name = "Thing" + std::to_string(i) + "_" + std::to_string(j);
        auto* thing = Add<RBenchThing>(file, name.c_str());
        auto* data = static_cast<RBenchData*>(thing->OrbObjGetData(false));
        for (uint32_t k = 0; k < kRefs; ++k) data->names.emplace_back(("Bone" + std::to_string(k)).c_str());
        for (uint32_t k = 0; k < kRefs; ++k) data->ids.push_back(ORB_ObjectGetId(k % 2 && previous ? previous : thing));
        data->payload.SetCount(kPayload);
        for (uint32_t k = 0; k < kPayload; ++k) data->payload[k] = uint8_t(k * 31 + i);
        thing->OrbObjGetAttributes()->AttrTableSetIntNamed("Count", 0, int32_t(kPayload));
        if (previous) thing->OrbObjGetAttributes()->AttrTableSetObjectNamed("Prev", 0, previous);
        if (!first) first = thing;
      }
      if (!file->OrbFileSave()) bench::CannotMake(f.root + "/" + FileName(i), file->OrbFileGetSaveFailure());
      previous = first;
    }
    delete workspace;
    for (int i = 0; i < kFiles; ++i) {
      SDiskFileInfo info;
      if (DISK_GetFileInfo((f.root + "/" + FileName(i)).c_str(), &info)) f.bytes += info.size;
    }
    return f;
  }();
  return folder;
}

ROrbWorkspaceFolder* OpenWorkspace() {
  auto* workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  workspace->OrbWorkspaceSetRoot(Folder().root.c_str());
  workspace->OrbWorkspaceBeginFileLoading();
  for (int i = 0; i < kFiles; ++i) {
    ROrbFile* file = Add<ROrbFile>(workspace, FileName(i).c_str());
    if (!file->OrbFileLoad()) std::abort();
  }
  workspace->OrbWorkspaceEndFileLoading(false);
  return workspace;
}

template <typename F>
void ForEachObject(ROrbWorkspaceFolder* workspace, F&& f) {
  for (TDatTreeIter<ROrbTreeItem> file(workspace); file; ++file)
    for (TDatTreeIter<ROrbTreeItem> it(*file); it; ++it) f(static_cast<ROrbObject*>(*it));
}

void BM_PlainRead(benchmark::State& state) {
  const SBenchFolder& folder = Folder();
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    uint64_t total = 0;
    for (int i = 0; i < kFiles; ++i) {
      FILE* in = std::fopen((folder.root + "/" + FileName(i)).c_str(), "rb");
      if (!in) {
        state.SkipWithError("a file of the workspace could not be opened");
        return;
      }
      size_t n;
      while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) total += n;
      std::fclose(in);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * folder.bytes));
}

// What loading every block cannot do without: read the same bytes and take their MD5
// digest, which the load checks each block against.
void BM_ReadAndDigest(benchmark::State& state) {
  const SBenchFolder& folder = Folder();
  std::vector<uint8_t> buffer(1 << 20);
  TDatArray<uint8_t> digest;
  for (auto _ : state) {
    for (int i = 0; i < kFiles; ++i) {
      FILE* in = std::fopen((folder.root + "/" + FileName(i)).c_str(), "rb");
      if (!in) {
        state.SkipWithError("a file of the workspace could not be opened");
        return;
      }
      size_t n;
      while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        MEM_OneWayHash(MEM_ONEWAYHASH_MD5, buffer.data(), uint32_t(n), digest);
      std::fclose(in);
    }
    benchmark::DoNotOptimize(digest.GetData());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * folder.bytes));
}

void BM_OpenWithoutData(benchmark::State& state) {
  const SBenchFolder& folder = Folder();
  for (auto _ : state) {
    ROrbWorkspaceFolder* workspace = OpenWorkspace();
    state.PauseTiming();
    delete workspace;
    state.ResumeTiming();
  }
  state.counters["files"] = kFiles;
  state.counters["MB"] = double(folder.bytes) / 1e6;
}

void BM_OpenAndLoadEveryBlock(benchmark::State& state) {
  const SBenchFolder& folder = Folder();
  for (auto _ : state) {
    ROrbWorkspaceFolder* workspace = OpenWorkspace();
    ForEachObject(workspace, [](ROrbObject* object) {
      if (!object->OrbObjGetData(false)) std::abort();
    });
    state.PauseTiming();
    delete workspace;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * folder.bytes));
}

void BM_SaveEveryFile(benchmark::State& state) {
  const SBenchFolder& folder = Folder();
  ROrbWorkspaceFolder* workspace = OpenWorkspace();
  ForEachObject(workspace, [](ROrbObject* object) { object->OrbObjGetData(false); });
  for (auto _ : state) {
    for (TDatTreeIter<ROrbTreeItem> file(workspace); file; ++file)
      if (!static_cast<ROrbFile*>(*file)->OrbFileSave()) {
        state.SkipWithError(static_cast<ROrbFile*>(*file)->OrbFileGetSaveFailure());
        delete workspace;
        return;
      }
  }
  delete workspace;
  state.SetBytesProcessed(int64_t(state.iterations() * folder.bytes));
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadAndDigest)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenWithoutData)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenAndLoadEveryBlock)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveEveryFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// Removes the generated folder when the program ends.
struct SCleanup {
  ~SCleanup() {
    if (!gRoot.empty()) DISK_DeleteFolder(gRoot.c_str());
  }
} gCleanup;

}  // namespace
