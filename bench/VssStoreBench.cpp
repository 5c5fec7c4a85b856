// The source-control store: one status read (the file found by its spec, then
// asked whether it is checked out) of a file whose record holds 100, 1,000 and
// 10,000 versions. The record is read whole for the status, so ten times the
// versions should cost about ten times as much, as the record's size does.
// And Add of 1,000 and 10,000 files into one project: each Add looks the new
// name up among the project's children, which should not read every sibling,
// so ten times the files should cost about ten times as much (BM_AddFilesScaling
// measures the two side by side).
// And one file's commands in a project of 1,000 and of 10,000 files (status,
// check out, check in, undo, get, rename, Add, Get of the whole project per
// file, a second user's lookups after an Add), which should cost the same in
// either: the BM_*Scaling benchmarks below measure the two side by side.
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

IVSSDatabase* OpenDatabase(const std::string& db, const char* userName = "bench") {
  CLSID clsid;
  BSTR progid = Text("SourceSafe");
  CLSIDFromProgID(progid, &clsid);
  SysFreeString(progid);
  IVSSDatabase* database = nullptr;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVSSDatabase, (void**)&database) != S_OK)
    std::abort();
  BSTR ini = Text(db + "/srcsafe.ini"), user = Text(userName), password = Text("pw");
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
  if (!VssStoreCreateDatabase(db.c_str(), "Bench") || !VssStoreSetUser(db.c_str(), "bench", "pw", 1))
    bench::CannotMake("the source-control database " + db, "the store could not make it");
  const std::string local = gScratch.folder + "/Body.orb";
  bench::WriteFile(local, "the first version");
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
  bench::WriteFile(record, VssItemRecordFormat(r));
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
    bench::MakeFolders(mWork);
    for (int i = 0; i < files; ++i) {
      const std::string path = mWork + "/File" + std::to_string(i) + ".orb";
      bench::WriteFile(path, "file " + std::to_string(i));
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

// ---- One file's commands in a project of many -------------------------------------

constexpr VARIANT_BOOL kNo = VARIANT_FALSE;

void Must(HRESULT hr) {
  if (hr != S_OK) std::abort();
}

// A database whose project "$/Many" holds `files` files added from its working
// folder, where their copies are; a second user, "other", opens it too. Made by
// Add, once for each count, and removed when the program ends.
class ProjectOfFiles {
 public:
  explicit ProjectOfFiles(int files) : mFiles(files) {
    mDb = DatabaseWithVersions(1) + "-many" + std::to_string(files);
    if (!VssStoreCreateDatabase(mDb.c_str(), "Bench") || !VssStoreSetUser(mDb.c_str(), "bench", "pw", 1) ||
        !VssStoreSetUser(mDb.c_str(), "other", "pw", 1))
      std::abort();
    mWork = mDb + "-work";
    bench::MakeFolders(mWork);
    mDatabase = OpenDatabase(mDb);
    IVSSItem *root = nullptr, *project = nullptr;
    BSTR top = Text("$/"), name = Text("Many"), work = Text(mWork);
    Must(mDatabase->get_VSSItem(top, kNo, &root));
    Must(root->NewSubproject(name, nullptr, &project));
    Must(project->put_LocalSpec(work));
    for (int i = 0; i < files; ++i) {
      const std::string path = LocalPath(i);
      bench::WriteFile(path, "file " + std::to_string(i));
      BSTR local = Text(path);
      IVSSItem* added = nullptr;
      Must(project->Add(local, nullptr, VSSFLAG_KEEPNO, &added));
      added->Release();
      SysFreeString(local);
    }
    SysFreeString(top);
    SysFreeString(name);
    SysFreeString(work);
    project->Release();
    root->Release();
  }
  ~ProjectOfFiles() { mDatabase->Release(); }
  ProjectOfFiles(const ProjectOfFiles&) = delete;
  ProjectOfFiles& operator=(const ProjectOfFiles&) = delete;

  int Files() const { return mFiles; }
  const std::string& Folder() const { return mDb; }
  IVSSDatabase* Database() const { return mDatabase; }
  std::string Name(int i) const { return "File" + std::to_string(i) + ".orb"; }
  std::string Spec(int i) const { return "$/Many/" + Name(i); }
  std::string LocalPath(int i) const { return mWork + "/" + Name(i); }
  // File `i` found by its spec, as the studio finds it for each command.
  IVSSItem* Item(int i, IVSSDatabase* database = nullptr) const {
    BSTR spec = Text(Spec(i));
    IVSSItem* item = nullptr;
    Must((database ? database : mDatabase)->get_VSSItem(spec, kNo, &item));
    SysFreeString(spec);
    return item;
  }

 private:
  int mFiles;
  std::string mDb, mWork;
  IVSSDatabase* mDatabase = nullptr;
};

ProjectOfFiles& Project(int files) {
  static std::map<int, std::unique_ptr<ProjectOfFiles>> made;
  std::unique_ptr<ProjectOfFiles>& project = made[files];
  if (!project) project.reset(new ProjectOfFiles(files));
  return *project;
}

// The files a command is timed on: kSampled of them, spread over the project.
constexpr int kSampled = 100;
int Sampled(const ProjectOfFiles& project, int k) { return k * (project.Files() / kSampled); }

// One command on file `i`, with what must come before it (a check-out before a
// check-in) and what puts the file back as it was, neither timed.
struct FileCommand {
  void (*before)(ProjectOfFiles&, int i, IVSSItem* item);
  void (*timed)(ProjectOfFiles&, int i, IVSSItem* item);
  void (*after)(ProjectOfFiles&, int i, IVSSItem* item);
};

BSTR gEmpty = nullptr;  // "": the item's own local copy
BSTR Empty() {
  if (!gEmpty) gEmpty = Text("");
  return gEmpty;
}

void CheckOut(ProjectOfFiles&, int, IVSSItem* item) { Must(item->Checkout(nullptr, Empty(), 0)); }
void UndoCheckOut(ProjectOfFiles&, int, IVSSItem* item) { Must(item->UndoCheckout(Empty(), 0)); }
void CheckOutAndEdit(ProjectOfFiles& project, int i, IVSSItem* item) {
  CheckOut(project, i, item);
  static int edit = 0;
  bench::WriteFile(project.LocalPath(i), "edit " + std::to_string(++edit));
}
void CheckIn(ProjectOfFiles&, int, IVSSItem* item) { Must(item->Checkin(nullptr, Empty(), 0)); }
void GetOne(ProjectOfFiles&, int, IVSSItem* item) {
  BSTR local = Text("");
  Must(item->Get(&local, 0));
  SysFreeString(local);
}
// What the studio asks to show a file's row: found by its spec, then its kind
// and whether it is checked out.
void Status(ProjectOfFiles& project, int i, IVSSItem*) {
  IVSSItem* found = project.Item(i);
  int type = -1;
  LONG status = -1;
  Must(found->get_Type(&type));
  Must(found->get_IsCheckedOut(&status));
  if (type != VSSITEM_FILE || status != VSSFILE_NOTCHECKEDOUT) std::abort();
  found->Release();
}
void LocalSpec(ProjectOfFiles&, int, IVSSItem* item) {
  BSTR local = nullptr;
  Must(item->get_LocalSpec(&local));
  SysFreeString(local);
}
void Rename(ProjectOfFiles& project, int i, IVSSItem* item) {
  BSTR name = Text("Renamed" + project.Name(i));
  Must(item->put_Name(name));
  SysFreeString(name);
}
void RenameBack(ProjectOfFiles& project, int i, IVSSItem* item) {
  BSTR name = Text(project.Name(i));
  Must(item->put_Name(name));
  SysFreeString(name);
}

// The command's time on each of the sampled files of a project of `files` files,
// in CPU milliseconds.
double TimeCommand(const FileCommand& command, int files) {
  ProjectOfFiles& project = Project(files);
  double took = 0;
  for (int k = 0; k < kSampled; ++k) {
    const int i = Sampled(project, k);
    IVSSItem* item = project.Item(i);
    if (command.before) command.before(project, i, item);
    const double start = bench::CpuMilliseconds();
    command.timed(project, i, item);
    took += bench::CpuMilliseconds() - start;
    if (command.after) command.after(project, i, item);
    item->Release();
  }
  return took;
}

// One file's command in a project of 10,000 files against one of 1,000, side by
// side in each repetition: the time of one command ("per_item_1k_us",
// "per_item_10k_us") and "ratio_10k_over_1k", which is 1 where the command costs
// the same however many files share the file's project.
void BM_FileCommandScaling(benchmark::State& state, FileCommand command) {
  double small = 0, large = 0;
  for (auto _ : state) {
    small = TimeCommand(command, 1000);
    large = TimeCommand(command, 10000);
    state.SetIterationTime((small + large) / 1e3);
  }
  state.counters["per_item_1k_us"] = small * 1e3 / kSampled;
  state.counters["per_item_10k_us"] = large * 1e3 / kSampled;
  state.counters["ratio_10k_over_1k"] = large / small;
}

// Get of the whole project: its list, then each file got; the time of one file.
double TimeGetProject(int files) {
  ProjectOfFiles& project = Project(files);
  const double start = bench::CpuMilliseconds();
  BSTR spec = Text("$/Many");
  IVSSItem* many = nullptr;
  IVSSItems* items = nullptr;
  Must(project.Database()->get_VSSItem(spec, kNo, &many));
  Must(many->get_Items(kNo, &items));
  LONG count = 0;
  Must(items->get_Count(&count));
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index;
    index.vt = VT_I4;
    index.lVal = i;
    IVSSItem* item = nullptr;
    Must(items->get_Item(index, &item));
    GetOne(project, 0, item);
    item->Release();
  }
  items->Release();
  many->Release();
  SysFreeString(spec);
  if (count < files) std::abort();
  return (bench::CpuMilliseconds() - start) / count;
}

void BM_GetProjectScaling(benchmark::State& state) {
  double small = 0, large = 0;
  for (auto _ : state) {
    small = TimeGetProject(1000);
    large = TimeGetProject(10000);
    state.SetIterationTime((small * 1000 + large * 10000) / 1e3);
  }
  state.counters["per_item_1k_us"] = small * 1e3;
  state.counters["per_item_10k_us"] = large * 1e3;
  state.counters["ratio_10k_over_1k"] = large / small;
}

// Add of kSampled new files into the big project (which grows by as many in
// each repetition, a tenth of the smaller one over a run).
double TimeAddInto(int files) {
  ProjectOfFiles& project = Project(files);
  static int round = 0;
  ++round;
  BSTR spec = Text("$/Many");
  IVSSItem* many = nullptr;
  Must(project.Database()->get_VSSItem(spec, kNo, &many));
  double took = 0;
  for (int k = 0; k < kSampled / 5; ++k) {
    const std::string path = project.LocalPath(0) + ".new" + std::to_string(round) + "_" + std::to_string(k);
    bench::WriteFile(path, "new " + std::to_string(k));
    BSTR local = Text(path);
    IVSSItem* added = nullptr;
    const double start = bench::CpuMilliseconds();
    Must(many->Add(local, nullptr, VSSFLAG_KEEPNO, &added));
    took += bench::CpuMilliseconds() - start;
    added->Release();
    SysFreeString(local);
  }
  many->Release();
  SysFreeString(spec);
  return took / (kSampled / 5);
}

void BM_AddIntoBigProjectScaling(benchmark::State& state) {
  double small = 0, large = 0;
  for (auto _ : state) {
    small = TimeAddInto(1000);
    large = TimeAddInto(10000);
    state.SetIterationTime((small + large) * (kSampled / 5) / 1e3);
  }
  state.counters["per_item_1k_us"] = small * 1e3;
  state.counters["per_item_10k_us"] = large * 1e3;
  state.counters["ratio_10k_over_1k"] = large / small;
}

// A second user's lookups after the first user added a file to the project:
// the first lookup reads the project's children again ("first_lookup_*_us"),
// and the kSampled lookups after it ("per_item_*_us") do not.
void TimeSecondUser(int files, double& first, double& each) {
  ProjectOfFiles& project = Project(files);
  static std::map<int, IVSSDatabase*> others;
  IVSSDatabase*& other = others[files];
  if (!other) {
    other = OpenDatabase(project.Folder(), "other");
    project.Item(0, other)->Release();  // its index built
  }
  TimeAddInto(files);  // the first user's Add
  double start = bench::CpuMilliseconds();
  IVSSItem* item = project.Item(Sampled(project, 1), other);
  first = bench::CpuMilliseconds() - start;
  item->Release();
  start = bench::CpuMilliseconds();
  for (int k = 0; k < kSampled; ++k) {
    LONG status = -1;
    item = project.Item(Sampled(project, k), other);
    Must(item->get_IsCheckedOut(&status));
    item->Release();
  }
  each = (bench::CpuMilliseconds() - start) / kSampled;
}

void BM_SecondUserAfterAddScaling(benchmark::State& state) {
  double firstSmall = 0, eachSmall = 0, firstLarge = 0, eachLarge = 0;
  for (auto _ : state) {
    TimeSecondUser(1000, firstSmall, eachSmall);
    TimeSecondUser(10000, firstLarge, eachLarge);
    state.SetIterationTime((firstSmall + firstLarge + (eachSmall + eachLarge) * kSampled) / 1e3);
  }
  state.counters["first_lookup_1k_us"] = firstSmall * 1e3;
  state.counters["first_lookup_10k_us"] = firstLarge * 1e3;
  state.counters["per_item_1k_us"] = eachSmall * 1e3;
  state.counters["per_item_10k_us"] = eachLarge * 1e3;
  state.counters["ratio_10k_over_1k"] = eachLarge / eachSmall;
}

}  // namespace

#define VSS_SCALING_SETTINGS Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)
BENCHMARK_CAPTURE(BM_FileCommandScaling, status, FileCommand{nullptr, &Status, nullptr})->VSS_SCALING_SETTINGS;
BENCHMARK_CAPTURE(BM_FileCommandScaling, local_spec, FileCommand{nullptr, &LocalSpec, nullptr})->VSS_SCALING_SETTINGS;
BENCHMARK_CAPTURE(BM_FileCommandScaling, check_out, FileCommand{nullptr, &CheckOut, &UndoCheckOut})
    ->VSS_SCALING_SETTINGS;
BENCHMARK_CAPTURE(BM_FileCommandScaling, check_in, FileCommand{&CheckOutAndEdit, &CheckIn, nullptr})
    ->VSS_SCALING_SETTINGS;
BENCHMARK_CAPTURE(BM_FileCommandScaling, undo_check_out, FileCommand{&CheckOut, &UndoCheckOut, nullptr})
    ->VSS_SCALING_SETTINGS;
BENCHMARK_CAPTURE(BM_FileCommandScaling, get, FileCommand{nullptr, &GetOne, nullptr})->VSS_SCALING_SETTINGS;
BENCHMARK_CAPTURE(BM_FileCommandScaling, rename, FileCommand{nullptr, &Rename, &RenameBack})->VSS_SCALING_SETTINGS;
BENCHMARK(BM_GetProjectScaling)->VSS_SCALING_SETTINGS;
BENCHMARK(BM_AddIntoBigProjectScaling)->VSS_SCALING_SETTINGS;
BENCHMARK(BM_SecondUserAfterAddScaling)->VSS_SCALING_SETTINGS;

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
