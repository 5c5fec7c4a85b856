// A large workspace in the studio's workspace window: opening it (also with
// every file under source control, which should cost within three times as
// much; BM_OpenWorkspaceSourceControlRatios measures the two side by side),
// renaming 1,000
// of its files, saving all of them, and modifying every file then saving all,
// over 1,000 and 10,000 files; and one file
// of 1,000 and 10,000 objects generated and saved. One file's source-control
// commands (refresh, check out, check in, undo, get, a new file's save and Add)
// in a folder of 10,000 files under source control should cost about what they
// cost in one of 1,000 (BM_StudioFileCommandsScaling). Ten times the files or objects
// should take about ten times as long to open, save or generate, as the disk
// does, and renaming the same 1,000 files about as long in either workspace.
//
// The files are copies of the tour's Shapes.orb (a generated cube and an
// 8-segment floor: 16 objects, about 22 KB), 100 to a folder ("sets"), or all in
// one folder ("flat"), where whatever the studio does per file with the whole
// folder shows as a square cost. In one folder a rename still grows with the
// folder: a new name is looked for on disk in every case, which reads the folder.
// The workspace lives on a memory file system where there is one (/dev/shm), so
// that what is timed is the studio's own work: on a disk each save also waits for
// its flushes, the same time for every file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchFolder.h"
#include "CpuTime.h"
#include "Core/WinResources.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Editor/MeshGenerators.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/Vss.h"
#include "Orb/VssSourceSafe.h"
#include "vss/VssStore.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
namespace fs = std::filesystem;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

constexpr int kFilesPerFolder = 100;
constexpr int kOneFolder = 0;  // all the files in one folder
constexpr int kRenamed = 1000;

ROrbWorkspaceFolder* gWorkspace = nullptr;
ROrbWorkspaceFolder* OpenWorkspace() { return gWorkspace; }
const SOrbEditorServices kServices = {nullptr, &OpenWorkspace, nullptr};

std::string ScratchTop() {
  return bench::NewFolder("workspace", true);
}

// Removes the benchmark's folders when the program ends.
struct Scratch {
  std::vector<std::string> folders;
  ~Scratch() {
    std::error_code error;
    for (const std::string& folder : folders) fs::remove_all(folder, error);
  }
} gScratch;

void WriteWorkspaceFile(const std::string& tws, const std::string& root) {
  bench::WriteFile(tws, "[Workspace]\r\nRootFolder=" + root + "\r\nTitle=Scale\r\n");
}

// A workspace whose root holds one file made by `fill`, saved; the path of its .tws.
template <typename Fill>
std::string MakeOneFileWorkspace(const char* name, Fill fill) {
  const std::string top = ScratchTop();
  gScratch.folders.push_back(top);
  const std::string root = top + "/root";
  bench::MakeFolders(root);
  std::unique_ptr<ROrbWorkspaceFolder> maker(new ROrbWorkspaceFolder);
  maker->OrbWorkspaceSetRoot(root.c_str());
  ROrbFile* file = new ROrbFile;
  file->OrbItemSetParent(maker.get());
  file->OrbItemSetName(COrbRefString(name));
  fill(file);
  if (!file->OrbFileSave()) bench::CannotMake(root + "/" + name, file->OrbFileGetSaveFailure());
  WriteWorkspaceFile(top + "/Scale.tws", root);
  return top + "/Scale.tws";
}

// `count` cubes of 8 objects each.
void GenerateCubes(ROrbFile* file, int count) {
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Box%05d", i);
    if (!MESH_CreateCube(file, name, 100.0f)) std::abort();
  }
}

// The tour's Shapes.orb copied `files` times, `perFolder` to a folder (kOneFolder:
// all in one) into a new workspace; its .tws.
std::string MakeShapesWorkspace(int files, int perFolder) {
  static const std::string shapes = MakeOneFileWorkspace("Shapes.orb", [](ROrbFile* file) {
    if (!MESH_CreateCube(file, "Cube", 200.0f) || !MESH_CreatePlane(file, "Floor", 1000.0f, 8, 1)) std::abort();
  });
  const fs::path source = fs::path(shapes).parent_path() / "root" / "Shapes.orb";
  const std::string top = ScratchTop();
  gScratch.folders.push_back(top);
  for (int i = 0; i < files; ++i) {
    char folder[32], name[32];
    std::snprintf(folder, sizeof folder, "Set%03d", perFolder == kOneFolder ? 0 : i / perFolder);
    std::snprintf(name, sizeof name, "Shapes%05d.orb", i);
    bench::MakeFolders((fs::path(top) / "root" / folder).string());
    std::error_code copied;
    fs::copy_file(source, fs::path(top) / "root" / folder / name, copied);
    if (copied) bench::CannotMake((fs::path(top) / "root" / folder / name).string(), copied.message());
  }
  WriteWorkspaceFile(top + "/Scale.tws", top + "/root");
  return top + "/Scale.tws";
}

// MakeShapesWorkspace, made once for each count and layout.
const std::string& ShapesWorkspace(int files, int perFolder) {
  static std::map<std::pair<int, int>, std::string> made;
  std::string& tws = made[{files, perFolder}];
  if (tws.empty()) tws = MakeShapesWorkspace(files, perFolder);
  return tws;
}

// The workspace open in the workspace window, as the studio has it after opening.
class OpenStudio {
 public:
  explicit OpenStudio(const std::string& tws) {
    ScriptedUser::Reset();
    mPrevious = ORB_SetEditorServices(&kServices);
    gWorkspace = new ROrbWorkspaceFolder;
    if (!gWorkspace->OrbWorkspaceLoad(tws.c_str())) std::abort();
    mWindow = ED_WorkspaceCreateWindow(0, 0, 0, 0, nullptr);
    if (!mWindow) std::abort();
  }
  ~OpenStudio() {
    delete mWindow;
    delete gWorkspace;
    gWorkspace = nullptr;
    ORB_SetEditorServices(mPrevious);
    ScriptedUser::Reset();
  }
  OpenStudio(const OpenStudio&) = delete;
  OpenStudio& operator=(const OpenStudio&) = delete;

  ROrbWorkspaceFolder* Workspace() const { return gWorkspace; }

 private:
  WEdWorkspaceWindowBase* mWindow = nullptr;
  const SOrbEditorServices* mPrevious = nullptr;
};

// The files of the workspace in tree order.
void CollectFiles(ROrbTreeItem* item, std::vector<ROrbFile*>& files) {
  for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it) {
    if (ROrbFile* file = ObjCast<ROrbFile>(*it))
      files.push_back(file);
    else if (ObjCast<ROrbFolder>(*it))
      CollectFiles(*it, files);
  }
}

void Run(RObject* target, const char* command) {
  if (!target->ExecuteCommandf("%s", command) || ScriptedUser::Pending() != 0) std::abort();
}

// Opening: every file read and the workspace window's tree filled.
void BM_OpenWorkspace(benchmark::State& state, int perFolder) {
  const std::string& tws = ShapesWorkspace(int(state.range(0)), perFolder);
  for (auto _ : state) {
    std::unique_ptr<OpenStudio> studio(new OpenStudio(tws));
    state.PauseTiming();
    studio.reset();
    state.ResumeTiming();
  }
  state.counters["files"] = double(state.range(0));
}

// A workspace as ShapesWorkspace's of `files` files in one folder, with every
// file added to a source-control database ($/WS/Set000) that the .tws names:
// opening it asks the store for the state of each file, as the tree shows it.
// A copy of its own: the Add leaves its files read-only, as source control
// does, and the commands timed on it change them, which the benchmarks that
// save every file of the plain workspace would trip on.
const std::string& ShapesWorkspaceUnderSourceControl(int files) {
  static std::map<int, std::string> made;
  std::string& tws = made[files];
  if (!tws.empty()) return tws;
  const std::string plain = MakeShapesWorkspace(files, kOneFolder);
  const std::string top = fs::path(plain).parent_path().string();
  const std::string db = top + "/db", ini = db + "/srcsafe.ini";
  if (!VssStoreCreateDatabase(db.c_str(), "Scale") || !VssStoreSetUser(db.c_str(), "artist", "artist", 1)) std::abort();
  RVssDatabase* database = VSS_CreateDatabase(ini.c_str(), "artist", "artist");
  RVssProject* root = database ? ObjCast<RVssProject>(database->VssDbCreateItem("$/")) : nullptr;
  RVssProject* ws = root ? root->VssProjectAddSubProject("WS", nullptr) : nullptr;
  RVssProject* set = ws ? ws->VssProjectAddSubProject("Set000", nullptr) : nullptr;
  if (!set || !ws->VssProjectSetWorkingFolder((top + "/root").c_str())) std::abort();
  for (const auto& entry : fs::directory_iterator(top + "/root/Set000")) {
    RVssFile* added = set->VssProjectAddFile(entry.path().c_str(), nullptr, true, true, false, true);
    if (!added) std::abort();
    delete added;
  }
  delete set;
  delete ws;
  delete root;
  delete database;
  if (!ORB_VssSetPassword(ini.c_str(), "artist", "artist")) std::abort();
  tws = top + "/ScaleVss.tws";
  bench::WriteFile(tws, "[Workspace]\r\nRootFolder=" + top + "/root\r\nTitle=Scale\r\nVssIniPath=" + ini +
                            "\r\nVssProjectRoot=$/WS/\r\nVssUserName=artist\r\n");
  return tws;
}

// Opening the one-folder workspace under source control: to compare with
// BM_OpenWorkspace/flat of the same count.
void BM_OpenWorkspaceUnderSourceControl(benchmark::State& state) {
  const std::string& tws = ShapesWorkspaceUnderSourceControl(int(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<OpenStudio> studio(new OpenStudio(tws));
    if (!studio->Workspace()->OrbWorkspaceGetVssDatabase()) std::abort();
    state.PauseTiming();
    studio.reset();
    state.ResumeTiming();
  }
  state.counters["files"] = double(state.range(0));
}

// Opening the workspace `tws`, as the two benchmarks above time it: CPU
// milliseconds.
double TimedOpen(const std::string& tws, bool underSourceControl) {
  const double start = bench::CpuMilliseconds();
  std::unique_ptr<OpenStudio> studio(new OpenStudio(tws));
  const double took = bench::CpuMilliseconds() - start;
  if (underSourceControl && !studio->Workspace()->OrbWorkspaceGetVssDatabase()) std::abort();
  return took;
}

// The ratios opening under source control is held to, measured side by side in
// each repetition, so that a load on the machine that comes and goes weighs on
// all of them alike: one folder of 1,000 and of 10,000 files with every file
// under source control against the same workspace without ("vss_over_plain_1k",
// "vss_over_plain_10k": within 3), and 10,000 files against 1,000 under source
// control ("vss_10k_over_1k": within 12). The CPU time of each opening is in the
// "*_ms" counters.
void BM_OpenWorkspaceSourceControlRatios(benchmark::State& state) {
  const std::string& plain1k = ShapesWorkspace(1000, kOneFolder);
  const std::string& plain10k = ShapesWorkspace(10000, kOneFolder);
  const std::string& vss1k = ShapesWorkspaceUnderSourceControl(1000);
  const std::string& vss10k = ShapesWorkspaceUnderSourceControl(10000);
  double p1 = 0, v1 = 0, p10 = 0, v10 = 0;
  for (auto _ : state) {
    p1 = TimedOpen(plain1k, false);
    v1 = TimedOpen(vss1k, true);
    p10 = TimedOpen(plain10k, false);
    v10 = TimedOpen(vss10k, true);
    state.SetIterationTime((p1 + v1 + p10 + v10) / 1e3);
  }
  state.counters["plain_1k_ms"] = p1;
  state.counters["vss_1k_ms"] = v1;
  state.counters["plain_10k_ms"] = p10;
  state.counters["vss_10k_ms"] = v10;
  state.counters["vss_over_plain_1k"] = v1 / p1;
  state.counters["vss_over_plain_10k"] = v10 / p10;
  state.counters["vss_10k_over_1k"] = v10 / v1;
}

// ---- One file's source-control commands in the studio --------------------------------

// The files a command is timed on: kSampledFiles of them, spread over the folder.
constexpr int kSampledFiles = 100;

// One source-control command on a file of the studio, answered as a person
// answers it, with what must come before it (a check-out before a check-in) and
// what puts the file back as it was, neither timed. Each command refreshes the
// file's row in the tree, which asks the store again. The copies hold what the
// store holds: a check-in stores no new version (and says so in a box, answered
// OK), and the check-out's Get Latest Version and Undo Check Out put the stored
// copy back and reload it.
struct StudioCommand {
  const char* name;     // of the counters
  const char* before;   // null: none
  const char* command;
  int answers;          // how many of its boxes are answered Yes
  const char* after;    // null: none; its box answered Yes
  int oks = 0;          // how many boxes are answered OK after those
};
const StudioCommand kStudioCommands[] = {
    {"refresh_status", nullptr, "EditVssRefreshStatus", 0, nullptr},
    {"check_out", nullptr, "EditVssCheckOut", 0, "EditVssUndoCheckOut"},
    {"check_in", "EditVssCheckOut", "EditVssCheckIn", 0, nullptr, 1},
    {"undo_check_out", "EditVssCheckOut", "EditVssUndoCheckOut", 1, nullptr},
    {"get_latest", "EditVssCheckOut", "EditVssGetLatestVersion", 1, "EditVssUndoCheckOut"},
};
constexpr size_t kStudioCommandCount = sizeof kStudioCommands / sizeof kStudioCommands[0];

void RunAnswered(RObject* target, const char* command, int answers, int oks = 0) {
  for (int i = 0; i < answers; ++i) ScriptedUser::Queue(user::Answer(IDYES));
  for (int i = 0; i < oks; ++i) ScriptedUser::Queue(user::Answer(IDOK));
  Run(target, command);
}

// The CPU milliseconds of one of `command` in the studio `studio` on each of the
// sampled files.
double TimeStudioCommand(const OpenStudio& studio, const StudioCommand& command) {
  std::vector<ROrbFile*> all;
  CollectFiles(studio.Workspace(), all);
  double took = 0;
  for (int k = 0; k < kSampledFiles; ++k) {
    ROrbFile* file = all[size_t(k) * (all.size() / kSampledFiles)];
    if (command.before) RunAnswered(file, command.before, 0);
    const double start = bench::CpuMilliseconds();
    RunAnswered(file, command.command, command.answers, command.oks);
    took += bench::CpuMilliseconds() - start;
    if (command.after) RunAnswered(file, command.after, 1);
  }
  return took / kSampledFiles;
}

// New files made in the folder of the studio `studio` (which grows by
// kStudioAdded files in each repetition), each saved ("save" of one file, in
// CPU milliseconds) and then added to source control: the first Add since the
// workspace opened ("add_first"), which lists the store's data folder once to
// know which item numbers are free, and one of those after it ("add").
constexpr int kStudioAdded = kSampledFiles / 5;
struct StudioAddTimes {
  double save = 0, addFirst = 0, add = 0;
};
StudioAddTimes TimeStudioAdds(const OpenStudio& studio) {
  std::vector<ROrbFile*> all;
  CollectFiles(studio.Workspace(), all);
  ROrbFolder* folder = ObjCast<ROrbFolder>(all.front()->OrbItemGetParent());
  static int round = 0;
  ++round;
  StudioAddTimes times;
  for (int k = 0; k < kStudioAdded; ++k) {
    char name[48];
    std::snprintf(name, sizeof name, "Added%d_%02d.orb", round, k);
    ROrbFile* file = new ROrbFile;
    file->OrbItemSetParent(folder);
    file->OrbItemSetName(COrbRefString(name));
    if (!MESH_CreateCube(file, "Cube", 100.0f)) std::abort();
    double start = bench::CpuMilliseconds();
    if (!file->OrbFileSave()) bench::CannotMake(*file->OrbItemGetFullName(true), file->OrbFileGetSaveFailure());
    times.save += bench::CpuMilliseconds() - start;
    start = bench::CpuMilliseconds();
    Run(file, "EditVssAddFile");
    (k == 0 ? times.addFirst : times.add) += bench::CpuMilliseconds() - start;
  }
  times.save /= kStudioAdded;
  times.add /= kStudioAdded - 1;
  return times;
}

// One file's source-control commands in the studio, in a folder of 10,000 files
// under source control against one of 1,000, side by side in each repetition:
// the time of one command ("<command>_1k_us", "<command>_10k_us") and
// "<command>_ratio", which is 1 where the command costs the same however many
// files share the folder; the same for a new file's save and Add (see
// TimeStudioAdds). Each workspace is opened once a repetition.
void BM_StudioFileCommandsScaling(benchmark::State& state) {
  constexpr size_t kTimes = kStudioCommandCount + 3;
  const char* names[kTimes];
  for (size_t c = 0; c < kStudioCommandCount; ++c) names[c] = kStudioCommands[c].name;
  names[kStudioCommandCount] = "save";
  names[kStudioCommandCount + 1] = "add_first";
  names[kStudioCommandCount + 2] = "add";
  double times[2][kTimes] = {};
  const int sizes[2] = {1000, 10000};
  for (auto _ : state) {
    double total = 0;
    for (int s = 0; s < 2; ++s) {
      OpenStudio studio(ShapesWorkspaceUnderSourceControl(sizes[s]));
      for (size_t c = 0; c < kStudioCommandCount; ++c) {
        times[s][c] = TimeStudioCommand(studio, kStudioCommands[c]);
        total += times[s][c] * kSampledFiles;
      }
      const StudioAddTimes adds = TimeStudioAdds(studio);
      times[s][kStudioCommandCount] = adds.save;
      times[s][kStudioCommandCount + 1] = adds.addFirst;
      times[s][kStudioCommandCount + 2] = adds.add;
      total += (adds.save + adds.add) * kStudioAdded;
    }
    state.SetIterationTime(total / 1e3);
  }
  for (size_t c = 0; c < kTimes; ++c) {
    const std::string name = names[c];
    state.counters[name + "_1k_us"] = times[0][c] * 1e3;
    state.counters[name + "_10k_us"] = times[1][c] * 1e3;
    state.counters[name + "_ratio"] = times[1][c] / times[0][c];
  }
}

// "EditRename" on 1,000 files spread over the workspace, each answered in its
// input box.
void BM_RenameFiles(benchmark::State& state, int perFolder) {
  OpenStudio studio(ShapesWorkspace(int(state.range(0)), perFolder));
  std::vector<ROrbFile*> files;
  CollectFiles(studio.Workspace(), files);
  const size_t step = files.size() / kRenamed;
  static int round = 0;  // the names stay new in every repetition
  for (auto _ : state) {
    ++round;
    for (int i = 0; i < kRenamed; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "Renamed%d_%04d", round, i);
      ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, name), user::Key(VK_RETURN));
      Run(files[size_t(i) * step], "EditRename");
    }
    state.PauseTiming();
    ScriptedUser::Reset();
    state.ResumeTiming();
  }
}

// "EditFolderSaveAll" on the workspace with every file modified.
void BM_SaveAll(benchmark::State& state, int perFolder) {
  OpenStudio studio(ShapesWorkspace(int(state.range(0)), perFolder));
  std::vector<ROrbFile*> files;
  CollectFiles(studio.Workspace(), files);
  for (auto _ : state) {
    state.PauseTiming();
    for (ROrbFile* file : files) ObjCast<ROrbObject>(file->TreeGetFirstChild())->OrbObjSetModified();
    ScriptedUser::Reset();
    state.ResumeTiming();
    ScriptedUser::Queue(user::Answer(IDYES), user::Answer(IDOK));
    Run(studio.Workspace(), "EditFolderSaveAll");
  }
}

// Every file of the workspace modified, as an edit of one of its objects does
// (each file's "modified" reaches the workspace window's tree, which redraws the
// file's row), then "EditFolderSaveAll". A file's row is redrawn without a walk
// over the rows before it, so that in one folder ten times the files cost about
// ten times as much.
void BM_ModifyAllAndSaveAll(benchmark::State& state, int perFolder) {
  OpenStudio studio(ShapesWorkspace(int(state.range(0)), perFolder));
  std::vector<ROrbFile*> files;
  CollectFiles(studio.Workspace(), files);
  for (auto _ : state) {
    for (ROrbFile* file : files) ObjCast<ROrbObject>(file->TreeGetFirstChild())->OrbObjSetModified();
    ScriptedUser::Queue(user::Answer(IDYES), user::Answer(IDOK));
    Run(studio.Workspace(), "EditFolderSaveAll");
    state.PauseTiming();
    ScriptedUser::Reset();
    state.ResumeTiming();
  }
}

// Generating `objects` objects (cubes of 8) into one file of the open workspace.
void BM_GenerateObjects(benchmark::State& state) {
  OpenStudio studio(ShapesWorkspace(100, kFilesPerFolder));
  for (auto _ : state) {
    ROrbFile* file = new ROrbFile;
    file->OrbItemSetParent(studio.Workspace());
    file->OrbItemSetName(COrbRefString("Generated.orb"));
    GenerateCubes(file, int(state.range(0)) / 8);
    state.PauseTiming();
    delete file;
    state.ResumeTiming();
  }
}

// "EditFileSave" on one file of `objects` objects, every object modified.
void BM_SaveOneFile(benchmark::State& state) {
  const int objects = int(state.range(0));
  static std::map<int, std::string> made;
  std::string& tws = made[objects];
  if (tws.empty())
    tws = MakeOneFileWorkspace("Many.orb", [objects](ROrbFile* file) { GenerateCubes(file, objects / 8); });
  OpenStudio studio(tws);
  ROrbFile* file = ObjCast<ROrbFile>(studio.Workspace()->TreeGetFirstChild());
  for (auto _ : state) {
    state.PauseTiming();
    for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) ObjCast<ROrbObject>(*it)->OrbObjSetModified();
    ScriptedUser::Reset();
    state.ResumeTiming();
    ScriptedUser::Queue(user::Answer(IDYES));
    Run(file, "EditFileSave");
  }
}

}  // namespace

// One iteration a repetition: each starts from the workspace just opened (the
// setup is not timed), and the median of five is reported: one run on a busy machine
// can take twice as long as the next.
#define WORKSPACE_SCALE_SETTINGS \
  Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
#define WORKSPACE_SCALE_BENCHMARK(name) BENCHMARK(name)->WORKSPACE_SCALE_SETTINGS
#define WORKSPACE_LAYOUT_BENCHMARK(name)                                          \
  BENCHMARK_CAPTURE(name, sets, kFilesPerFolder)->WORKSPACE_SCALE_SETTINGS; \
  BENCHMARK_CAPTURE(name, flat, kOneFolder)->WORKSPACE_SCALE_SETTINGS

WORKSPACE_LAYOUT_BENCHMARK(BM_OpenWorkspace);
WORKSPACE_SCALE_BENCHMARK(BM_OpenWorkspaceUnderSourceControl);
BENCHMARK(BM_OpenWorkspaceSourceControlRatios)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Three repetitions: each opens both workspaces, which takes longer than the
// commands it times.
BENCHMARK(BM_StudioFileCommandsScaling)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
WORKSPACE_LAYOUT_BENCHMARK(BM_RenameFiles);
WORKSPACE_LAYOUT_BENCHMARK(BM_SaveAll);
WORKSPACE_LAYOUT_BENCHMARK(BM_ModifyAllAndSaveAll);
WORKSPACE_SCALE_BENCHMARK(BM_GenerateObjects);
WORKSPACE_SCALE_BENCHMARK(BM_SaveOneFile);
