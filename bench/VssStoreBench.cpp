// The source-control store: one status read (the file found by its spec, then
// asked whether it is checked out) of a file whose record holds 100, 1,000 and
// 10,000 versions. The record is read whole for the status, so ten times the
// versions should cost about ten times as much, as the record's size does.
// And Add of 1,000 and 10,000 files into one project: each Add looks the new
// name up among the project's children, which should not read every sibling,
// so ten times the files should cost about ten times as much (BM_AddFilesScaling
// measures the two side by side).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "CpuTime.h"
#include "vss/SsAuto.h"
#include "vss/VssStore.h"

namespace fs = std::filesystem;

namespace {

BSTR Text(const std::string& text) {
  BSTR b = SysAllocStringLen(nullptr, UINT(text.size()));
  for (size_t i = 0; i < text.size(); ++i) b[i] = OLECHAR(static_cast<unsigned char>(text[i]));
  return b;
}

struct Scratch {
  std::string folder;
  ~Scratch() {
    std::error_code error;
    if (!folder.empty()) fs::remove_all(folder, error);
  }
} gScratch;

IVSSDatabase* OpenDatabase(const std::string& db) {
  CLSID clsid;
  BSTR progid = Text("SourceSafe");
  CLSIDFromProgID(progid, &clsid);
  SysFreeString(progid);
  IVSSDatabase* database = nullptr;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVSSDatabase, (void**)&database) != S_OK)
    std::abort();
  BSTR ini = Text(db + "/srcsafe.ini"), user = Text("bench"), password = Text("pw");
  if (database->Open(ini, user, password) != S_OK) std::abort();
  SysFreeString(ini);
  SysFreeString(user);
  SysFreeString(password);
  return database;
}

// A database whose file "$/Body.orb" has `versions` versions, each with its
// user, time, comment, length and digest as a check-in records them; its folder.
std::string DatabaseWithVersions(int versions) {
  static std::map<int, std::string> made;
  std::string& db = made[versions];
  if (!db.empty()) return db;
  if (gScratch.folder.empty()) {
    gScratch.folder = bench::NewFolder("vss", true);
  }
  db = gScratch.folder + "/db" + std::to_string(versions);
  if (!VssStoreCreateDatabase(db.c_str(), "Bench") || !VssStoreSetUser(db.c_str(), "bench", "pw", 1)) std::abort();
  const std::string local = gScratch.folder + "/Body.orb";
  std::ofstream(local, std::ios::binary) << "the first version";
  IVSSDatabase* database = OpenDatabase(db);
  BSTR root = Text("$/"), path = Text(local);
  IVSSItem *project = nullptr, *added = nullptr;
  if (database->get_VSSItem(root, VARIANT_FALSE, &project) != S_OK ||
      project->Add(path, nullptr, VSSFLAG_KEEPNO, &added) != S_OK)
    std::abort();
  added->Release();
  project->Release();
  database->Release();
  SysFreeString(root);
  SysFreeString(path);
  // The history grown as `versions` check-ins would leave it.
  const std::string record = db + "/data/00000002.item";
  std::stringstream bytes;
  bytes << std::ifstream(record, std::ios::binary).rdbuf();
  const std::string text = bytes.str();
  VssItemRecord r;
  if (!VssItemRecordParse(text.data(), text.size(), r) || r.history.empty()) std::abort();
  const VssVersionRecord first = r.history[0];
  for (int v = 2; v <= versions; ++v) {
    VssVersionRecord next = first;
    next.time += v * 60;
    next.comment = "check-in " + std::to_string(v) + ": the legs moved";
    r.history.push_back(next);
  }
  r.version = uint32_t(versions);
  std::ofstream(record, std::ios::binary | std::ios::trunc) << VssItemRecordFormat(r);
  return db;
}

void BM_StatusOfAFileOfManyVersions(benchmark::State& state) {
  IVSSDatabase* database = OpenDatabase(DatabaseWithVersions(int(state.range(0))));
  BSTR spec = Text("$/Body.orb");
  for (auto _ : state) {
    IVSSItem* item = nullptr;
    LONG status = -1;
    if (database->get_VSSItem(spec, VARIANT_FALSE, &item) != S_OK || item->get_IsCheckedOut(&status) != S_OK ||
        status != VSSFILE_NOTCHECKEDOUT)
      std::abort();
    item->Release();
  }
  SysFreeString(spec);
  database->Release();
  state.counters["versions"] = double(state.range(0));
}

// One Add of `files` files, each of a few bytes, into one new project of a new
// database: the files and the database are made by the constructor, the Adds
// made by Run, and everything removed by the destructor.
class AddRun {
 public:
  explicit AddRun(int files) {
    static int round = 0;
    mDb = DatabaseWithVersions(1) + "-add" + std::to_string(++round);
    if (!VssStoreCreateDatabase(mDb.c_str(), "Bench") || !VssStoreSetUser(mDb.c_str(), "bench", "pw", 1))
      std::abort();
    mWork = mDb + "-work";
    fs::create_directories(mWork);
    for (int i = 0; i < files; ++i) {
      const std::string path = mWork + "/File" + std::to_string(i) + ".orb";
      std::ofstream(path, std::ios::binary) << "file " << i;
      mPaths.push_back(Text(path));
    }
    mDatabase = OpenDatabase(mDb);
    BSTR root = Text("$/"), name = Text("Many");
    if (mDatabase->get_VSSItem(root, VARIANT_FALSE, &mTop) != S_OK ||
        mTop->NewSubproject(name, nullptr, &mProject) != S_OK)
      std::abort();
    SysFreeString(root);
    SysFreeString(name);
  }
  ~AddRun() {
    for (BSTR path : mPaths) SysFreeString(path);
    mProject->Release();
    mTop->Release();
    mDatabase->Release();
    std::error_code error;
    fs::remove_all(mDb, error);
    fs::remove_all(mWork, error);
  }
  AddRun(const AddRun&) = delete;
  AddRun& operator=(const AddRun&) = delete;

  void Run() {
    for (BSTR path : mPaths) {
      IVSSItem* added = nullptr;
      if (mProject->Add(path, nullptr, VSSFLAG_KEEPNO, &added) != S_OK) std::abort();
      added->Release();
    }
  }

 private:
  std::string mDb, mWork;
  std::vector<BSTR> mPaths;
  IVSSDatabase* mDatabase = nullptr;
  IVSSItem *mTop = nullptr, *mProject = nullptr;
};

// Adds `files` files into one project, timed; "per_add" is the time of one Add.
void BM_AddFilesIntoOneProject(benchmark::State& state) {
  const int files = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<AddRun> run(new AddRun(files));
    state.ResumeTiming();
    run->Run();
    state.PauseTiming();
    run.reset();
    state.ResumeTiming();
  }
  state.counters["files"] = double(files);
  state.counters["per_add"] =
      benchmark::Counter(double(files), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Add of 10,000 files against Add of 1,000, side by side in each repetition, so
// that a load on the machine that comes and goes weighs on both alike: the CPU
// time of each ("add_1k_ms", "add_10k_ms") and "ratio_10k_over_1k", which is 10
// where an Add costs the same however many children its project has.
void BM_AddFilesScaling(benchmark::State& state) {
  double small = 0, large = 0;
  for (auto _ : state) {
    AddRun thousand(1000), tenThousand(10000);
    double start = bench::CpuMilliseconds();
    thousand.Run();
    small = bench::CpuMilliseconds() - start;
    start = bench::CpuMilliseconds();
    tenThousand.Run();
    large = bench::CpuMilliseconds() - start;
    state.SetIterationTime((small + large) / 1e3);
  }
  state.counters["add_1k_ms"] = small;
  state.counters["add_10k_ms"] = large;
  state.counters["ratio_10k_over_1k"] = large / small;
}

}  // namespace

BENCHMARK(BM_AddFilesIntoOneProject)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AddFilesScaling)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StatusOfAFileOfManyVersions)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
