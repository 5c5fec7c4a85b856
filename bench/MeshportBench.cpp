// The PSK and PSA readers on generated files (a 10,000-point mesh of about 0.9 MB;
// 120,000 keys of 60 bones, about 3.8 MB) beside a plain fread of the same file
// from the page cache. Bytes per second are the file's size.
//
// The PSK import end to end (read, boxes answered by the scripted user, the ten
// objects built into a fresh file) on a 10,000-point grid mesh with 60 bones and 8
// materials, beside its plain read; the same import of an empty mesh gives the cost
// of the boxes alone.
//
// The PSA import end to end on 20 animations of 100 frames and 60 bones, about half
// of the keys changing from frame 0, against a 60-bone hierarchy and a scripts
// object, beside the plain read of the same file; items per second are keys. Every
// bone is composed with each of its ancestors in every frame, so the hierarchy's
// depth sets the cost: a chain of 60 (depth 59, the worst case) and a balanced tree
// (depth 5, as a character's skeleton is shallow).
//
// The PSA import of 500 and of 5,000 small animations, into a fresh file and into
// one that already holds them: 5,000 should take no more than about ten times 500.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "../Src/Plugins/Meshport/tests/ChunkFileWriter.h"
#include "../Src/Plugins/Meshport/tests/SampleObjects.h"
#include "ChunkFile.h"
#include "Core/Log.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "ImportObjects.h"
#include "PsaImport.h"
#include "PskImport.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace {

// A file written once per process in a private temporary folder.
class BenchFile {
 public:
  explicit BenchFile(const std::vector<uint8_t>& bytes, const char* name) : size(bytes.size()) {
    folder_ = bench::NewFolder("meshport");
    path = folder_ + "/" + name;
    bench::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }
  ~BenchFile() {
    std::remove(path.c_str());
    rmdir(folder_.c_str());
  }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;
  std::string path;
  size_t size;

 private:
  std::string folder_;
};

const BenchFile& Psk() {
  static BenchFile f(meshport_test::SamplePsk(10000, 12000, 20000, 4, 60, 30000), "Mesh.psk");
  return f;
}
const BenchFile& Psa() {
  static BenchFile f(meshport_test::SamplePsa(60, 2000), "Anims.psa");
  return f;
}

void PlainRead(benchmark::State& state, const BenchFile& file) {
  std::vector<uint8_t> buffer(file.size);
  for (auto _ : state) {
    FILE* f = std::fopen(file.path.c_str(), "rb");
    size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
    if (f) std::fclose(f);
    if (n != file.size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

template <typename File>
void ReaderRead(benchmark::State& state, const BenchFile& file, bool (*read)(const char*, File&)) {
  for (auto _ : state) {
    File f;
    if (!read(file.path.c_str(), f)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(&f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

void BM_PskRead(benchmark::State& state) { ReaderRead(state, Psk(), Meshport::PskFileRead); }
void BM_PskPlainFread(benchmark::State& state) { PlainRead(state, Psk()); }
void BM_PsaRead(benchmark::State& state) { ReaderRead(state, Psa(), Meshport::PsaFileRead); }
void BM_PsaPlainFread(benchmark::State& state) { PlainRead(state, Psa()); }

// A 100 x 100 grid of points, one vertex each, two triangles per cell over 8
// materials, a chain of 60 bones and three weights per point.
std::vector<uint8_t> GridPsk(uint32_t side) {
  meshport_test::ChunkFileWriter w;
  const uint32_t n = side * side, cells = side ? (side - 1) * (side - 1) : 0;
  w.Header("ACTRHEAD", 0);
  w.Header("PNTS0000", n, 12);
  for (uint32_t i = 0; i < n; ++i) w.Point(float(i % side), float(i / side), 0.01f * float(i % 7));
  w.Header("VTXW0000", n, 16);
  for (uint32_t i = 0; i < n; ++i) w.Vertex(uint16_t(i), float(i % side) / side, float(i / side) / side);
  w.Header("FACE0000", 2 * cells, 12);
  for (uint32_t y = 0; y + 1 < side; ++y)
    for (uint32_t x = 0; x + 1 < side; ++x) {
      const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
      w.Triangle(a, b, d, uint8_t(x % 8));
      w.Triangle(a, d, c, uint8_t(x % 8));
    }
  const uint32_t materials = side ? 8 : 0, bones = side ? 60 : 0;
  w.Header("MATT0000", materials, 88);
  for (uint32_t i = 0; i < materials; ++i) w.Material("Mat" + std::to_string(i), int32_t(i), 0x02);
  w.Header("REFSKELT", bones, 120);
  const float q[4] = {0, 0, 0, 1}, p[3] = {1, 0, 0};
  for (uint32_t i = 0; i < bones; ++i) w.Bone("Bone" + std::to_string(i), i ? i - 1 : 0, q, p);
  w.Header("RAWWEIGHTS", 3 * n, 12);
  for (uint32_t i = 0; i < 3 * n; ++i) w.Weight(1.0f / 3.0f, i / 3, (i / 3 + i % 3) % 60);
  return w.bytes;
}

const BenchFile& GridMesh() {
  static BenchFile f(GridPsk(100), "Grid.psk");
  return f;
}
const BenchFile& EmptyMesh() {
  static BenchFile f(GridPsk(0), "Empty.psk");
  return f;
}

// The scratch workspace with message boxes answered Yes and the log quiet.
class BenchWorkspace : public meshport_test::ScratchWorkspace {
 public:
  BenchWorkspace() {
    TRV::LOG_SetLevel(TRV::LOG_LEVEL_ERROR, 0);
    win32::ScriptedUser::SetMessageBoxAutoAnswer(IDYES);
  }
};

void PskImport(benchmark::State& state, const BenchFile& mesh) {
  BenchWorkspace ws;
  for (auto _ : state) {
    TRV::ROrbFile* file = ws.AddFile("Bench.orb");
    win32::ScriptedUser::Queue(win32::user::Key(VK_RETURN));  // the proposed prefix
    if (!Meshport::CreateFromPSK(mesh.path.c_str(), file)) state.SkipWithError("import failed");
    state.PauseTiming();
    delete file;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mesh.size));
}

void BM_PskImport(benchmark::State& state) { PskImport(state, GridMesh()); }
void BM_PskImportEmptyMesh(benchmark::State& state) { PskImport(state, EmptyMesh()); }
void BM_PskImportPlainFread(benchmark::State& state) { PlainRead(state, GridMesh()); }

// 20 animations x 100 frames x 60 bones; odd bones move and turn in every frame.
std::vector<uint8_t> AnimationsPsa() {
  constexpr uint32_t kAnims = 20, kFrames = 100, kBones = 60;
  meshport_test::ChunkFileWriter w;
  w.Header("ANIMHEAD", 0);
  w.Header("BONENAMES", kBones, 120);
  const float q[4] = {0, 0, 0, 1}, p[3] = {1, 0, 0};
  for (uint32_t i = 0; i < kBones; ++i) w.Bone("Bone" + std::to_string(i), i ? i - 1 : 0, q, p);
  w.Header("ANIMINFO", kAnims, 168);
  for (uint32_t a = 0; a < kAnims; ++a) w.AnimInfo("Anim" + std::to_string(a), kBones, 30.0f, a * kFrames, kFrames);
  w.Header("ANIMKEYS", kAnims * kFrames * kBones, 32);
  for (uint32_t a = 0; a < kAnims; ++a)
    for (uint32_t f = 0; f < kFrames; ++f)
      for (uint32_t b = 0; b < kBones; ++b) {
        const float t = (b & 1) ? 0.01f * float(f) : 0.0f;
        const float kp[3] = {1.0f + t, t, 0.0f}, kq[4] = {0.0f, 0.0f, std::sin(t), std::cos(t)};
        w.Key(kp, kq);
      }
  return w.bytes;
}
const BenchFile& Animations() {
  static BenchFile f(AnimationsPsa(), "Anims20.psa");
  return f;
}

TRV::RObject* sChosenHierarchy = nullptr;
TRV::RObject* sChosenScripts = nullptr;
bool ChooseEntry(TRV::RObject*& result, const char* caption, TRV::ROrbTreeItem*, TRV::RObject*, TRV::ED_EntryFilter,
                 uint32_t, const char*) {
  result = std::string(caption) == "Choose Hierarchy" ? sChosenHierarchy : sChosenScripts;
  return true;
}

void BM_PsaImport(benchmark::State& state) {
  BenchWorkspace ws;
  TRV::SOrbEditorServices services;
  services.workspaceBox = &ChooseEntry;
  const TRV::SOrbEditorServices* previous = TRV::ORB_SetEditorServices(&services);
  TRV::ROrbFile* skeletonFile = ws.AddFile("Bench.orb");
  uint32_t (*const balanced)(uint32_t) = [](uint32_t i) { return (i - 1) / 2; };
  sChosenHierarchy = meshport_test::ChainHierarchy(skeletonFile, "Skeleton", 60, state.range(0) ? balanced : nullptr);
  for (auto _ : state) {
    TRV::ROrbFile* file = ws.AddFile("Bench.orb");
    sChosenScripts = Meshport::ImportNew<TRV::ROrbScripts>(file, "Moves");
    win32::ScriptedUser::Queue(win32::user::Key(VK_RETURN));  // the proposed prefix
    if (!Meshport::CreateFromPSA(Animations().path.c_str(), file)) state.SkipWithError("import failed");
    state.PauseTiming();
    delete file;
    state.ResumeTiming();
  }
  TRV::ORB_SetEditorServices(previous);
  state.SetItemsProcessed(int64_t(state.iterations()) * 20 * 100 * 60);
}
void BM_PsaImportPlainRead(benchmark::State& state) {
  for (auto _ : state) {
    Meshport::SPsaFile f;
    if (!Meshport::PsaFileRead(Animations().path.c_str(), f)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(&f);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 20 * 100 * 60);
}

// Many small animations (one bone, one frame, all on the file's one key: 168 bytes
// of animation record each): the cost of the names, lists and objects of an
// import, which must follow the file's size. The second argument picks the file:
// 0 a fresh one (every animation added, with a script each), 1 one that already
// holds an animation of each name (every one found and replaced). Every box is
// answered without windows. Items per second are animations; compare the time of
// 5,000 with that of 500.
std::vector<uint8_t> ManyAnimationsPsa(uint32_t count) {
  meshport_test::ChunkFileWriter w;
  w.Header("ANIMHEAD", 0);
  w.Header("BONENAMES", 1, 120);
  const float q[4] = {0, 0, 0, 1}, p[3] = {0, 0, 0};
  w.Bone("Bone0", 0, q, p);
  w.Header("ANIMINFO", count, 168);
  for (uint32_t a = 0; a < count; ++a) w.AnimInfo("Move" + std::to_string(a), 1, 30.0f, 0, 1);
  w.Header("ANIMKEYS", 1, 32);
  w.Key(p, q);
  return w.bytes;
}

// Answers every importer box at once: the proposed prefix, every listed object to
// replace, Yes to the confirmation.
class AnswerEverything final : public Meshport::IImportUser {
 public:
  bool UserAskText(const char*, const char* initial, const char*, std::string& answer) override {
    answer = initial;
    return true;
  }
  bool UserSelectMany(const char*, const char* items, const char*, std::vector<uint32_t>& chosen) override {
    chosen.clear();
    uint32_t position = 0;
    for (const char* c = items; *c; ++c)
      if (*c == ';') chosen.push_back(position++);
    return true;
  }
  bool UserYesNo(const char*, const char*) override { return true; }
  void UserInform(const char*, const char*) override {}
};

void BM_PsaImportManyAnimations(benchmark::State& state) {
  const uint32_t count = uint32_t(state.range(0));
  BenchWorkspace ws;
  const BenchFile psa(ManyAnimationsPsa(count), "Many.psa");
  AnswerEverything answers;
  Meshport::ImportSetUser(&answers);
  TRV::SOrbEditorServices services;
  services.workspaceBox = &ChooseEntry;
  const TRV::SOrbEditorServices* previous = TRV::ORB_SetEditorServices(&services);
  TRV::ROrbFile* skeletonFile = ws.AddFile("Skeleton.orb");
  sChosenHierarchy = meshport_test::ChainHierarchy(skeletonFile, "Skeleton", 1);
  if (state.range(1)) {
    TRV::ROrbFile* file = ws.AddFile("Moves.orb");
    sChosenScripts = Meshport::ImportNew<TRV::ROrbScripts>(file, "Moves");
    // The first import makes the objects every timed one finds and replaces.
    if (!Meshport::CreateFromPSA(psa.path.c_str(), file)) state.SkipWithError("import failed");
    for (auto _ : state)
      if (!Meshport::CreateFromPSA(psa.path.c_str(), file)) state.SkipWithError("import failed");
  } else {
    for (auto _ : state) {
      state.PauseTiming();
      TRV::ROrbFile* file = ws.AddFile("Moves.orb");
      sChosenScripts = Meshport::ImportNew<TRV::ROrbScripts>(file, "Moves");
      state.ResumeTiming();
      if (!Meshport::CreateFromPSA(psa.path.c_str(), file)) state.SkipWithError("import failed");
      state.PauseTiming();
      delete file;
      state.ResumeTiming();
    }
  }
  TRV::ORB_SetEditorServices(previous);
  Meshport::ImportSetUser(nullptr);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

BENCHMARK(BM_PsaImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsaImportManyAnimations)->Args({500, 0})->Args({5000, 0})->Args({500, 1})->Args({5000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsaImportPlainRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PskImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PskImportEmptyMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PskImportPlainFread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PskRead);
BENCHMARK(BM_PskPlainFread);
BENCHMARK(BM_PsaRead);
BENCHMARK(BM_PsaPlainFread);

}  // namespace
