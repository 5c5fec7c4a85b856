// The 3D Studio import on a generated file of 65,000 points and 120,000 faces (two
// rolling grids of 32,500 points and 60,000 faces each, about 1.4 MB): the import as
// the command runs it without its boxes (the file read whole, read as chunks, the
// object set built into a fresh file) with the builder's share of it, and its two
// parts alone, the reader over the bytes in memory and the builder from the read
// mesh. Bytes per second are the file's size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "Core/DatString.h"
#include "Core/Disk.h"
#include "Core/Log.h"
#include "Core/WholeFile.h"
#include "Editor/Mesh3ds.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"

namespace {

class Writer {
 public:
  void U16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  // Starts a chunk; End(at) writes its length.
  size_t Begin(uint16_t id) {
    U16(id);
    U32(0);
    return bytes.size() - 6;
  }
  void End(size_t at) {
    const uint32_t length = uint32_t(bytes.size() - at);
    for (int i = 0; i < 4; ++i) bytes[at + 2 + i] = uint8_t(length >> (8 * i));
  }
  std::vector<uint8_t> bytes;
};

constexpr uint32_t kColumns = 250, kRows = 130, kFacesPerObject = 60000;

std::vector<uint8_t> GridFile() {
  Writer w;
  const size_t main = w.Begin(0x4D4D);
  const size_t version = w.Begin(0x0002);
  w.U32(3);
  w.End(version);
  const size_t editor = w.Begin(0x3D3D);
  for (uint32_t o = 0; o < 2; ++o) {
    const size_t object = w.Begin(0x4000);
    w.bytes.push_back('G');
    w.bytes.push_back(uint8_t('0' + o));
    w.bytes.push_back(0);
    const size_t mesh = w.Begin(0x4100);
    const size_t points = w.Begin(0x4110);
    w.U16(uint16_t(kColumns * kRows));
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kColumns; ++c) {
        w.F32(float(c));
        w.F32(float(r + o * kRows));
        w.F32(std::sin(0.1f * float(c)) * std::cos(0.07f * float(r)) * 4.0f);
      }
    w.End(points);
    const size_t faces = w.Begin(0x4120);
    w.U16(uint16_t(kFacesPerObject));
    uint32_t made = 0;
    for (uint32_t r = 0; r + 1 < kRows && made < kFacesPerObject; ++r)
      for (uint32_t c = 0; c + 1 < kColumns && made < kFacesPerObject; ++c) {
        const uint16_t a = uint16_t(r * kColumns + c), b = uint16_t(a + kColumns);
        const uint16_t corners[2][3] = {{a, uint16_t(a + 1), b}, {b, uint16_t(a + 1), uint16_t(b + 1)}};
        for (int t = 0; t < 2 && made < kFacesPerObject; ++t, ++made) {
          for (uint16_t corner : corners[t]) w.U16(corner);
          w.U16(7);
        }
      }
    w.End(faces);
    w.End(mesh);
    w.End(object);
  }
  w.End(editor);
  w.End(main);
  return w.bytes;
}

// The file on disk and in memory, and a workspace to import into, made once.
struct SBench {
  SBench() : bytes(GridFile()) {
    TRV::LOG_SetLevel(TRV::LOG_LEVEL_ERROR, 0);
    folder = bench::NewFolder("mesh3ds");
    path = folder + "/Grid.3ds";
    bench::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    workspace = static_cast<TRV::ROrbWorkspaceFolder*>(TRV::ROrbWorkspaceFolder::StaticNew());
    workspace->OrbItemSetName(TRV::COrbRefString("Bench"));
    workspace->OrbWorkspaceSetRoot(folder.c_str());
  }
  ~SBench() {
    delete workspace;
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
  TRV::ROrbFile* NewFile() {
    auto* file = static_cast<TRV::ROrbFile*>(TRV::ROrbFile::StaticNew());
    file->OrbItemSetParent(workspace);
    file->OrbItemSetName(TRV::COrbRefString("Bench.orb"));
    return file;
  }

  std::vector<uint8_t> bytes;
  std::string folder, path;
  TRV::ROrbWorkspaceFolder* workspace = nullptr;
};

SBench& Bench() {
  static SBench bench;
  return bench;
}

// The import in the command's steps (MESH_Import3ds with the file read first), the
// builder's part timed on its own: the counter "builder_share" is the fraction of
// the whole import's wall time spent in the builder.
void BM_Import3ds(benchmark::State& state) {
  SBench& bench = Bench();
  double builderSeconds = 0.0, totalSeconds = 0.0;
  for (auto _ : state) {
    TRV::ROrbFile* file = bench.NewFile();
    const auto start = std::chrono::steady_clock::now();
    TRV::CDatString bytes, reason;
    TRV::S3dsMesh mesh;
    if (!TRV::DISK_ReadWholeFile(bench.path.c_str(), bytes, TRV::MESH_3DS_FORMAT) ||
        !TRV::MESH_Read3ds(reinterpret_cast<const uint8_t*>(*bytes), bytes.GetLength(), mesh, reason))
      state.SkipWithError("read failed");
    const auto built = std::chrono::steady_clock::now();
    if (!TRV::MESH_Create3dsObjects(file, "Grid", mesh)) state.SkipWithError("import failed");
    const auto end = std::chrono::steady_clock::now();
    builderSeconds += std::chrono::duration<double>(end - built).count();
    totalSeconds += std::chrono::duration<double>(end - start).count();
    state.PauseTiming();
    delete file;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
  state.counters["builder_share"] = totalSeconds > 0.0 ? builderSeconds / totalSeconds : 0.0;
}

void BM_Import3dsReaderOnly(benchmark::State& state) {
  SBench& bench = Bench();
  for (auto _ : state) {
    TRV::S3dsMesh mesh;
    TRV::CDatString reason;
    if (!TRV::MESH_Read3ds(bench.bytes.data(), bench.bytes.size(), mesh, reason)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(mesh.points.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
}

void BM_Import3dsBuilderOnly(benchmark::State& state) {
  SBench& bench = Bench();
  TRV::S3dsMesh mesh;
  TRV::CDatString reason;
  if (!TRV::MESH_Read3ds(bench.bytes.data(), bench.bytes.size(), mesh, reason) || mesh.points.size() != 65000 ||
      mesh.faces.size() != 3 * 120000) {
    state.SkipWithError("the generated file does not read as 65,000 points and 120,000 faces");
    return;
  }
  for (auto _ : state) {
    TRV::ROrbFile* file = bench.NewFile();
    if (!TRV::MESH_Create3dsObjects(file, "Grid", mesh)) state.SkipWithError("build failed");
    state.PauseTiming();
    delete file;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
}

// The first builds in a fresh process pay for growing the heap (page faults and the
// allocator's first carving of some 300,000 small arrays) and run several times
// slower; the warm-up leaves them out, so that the figures are those of an editor
// that has been importing for a while.
BENCHMARK(BM_Import3ds)->Unit(benchmark::kMillisecond)->MinWarmUpTime(2.0)->MinTime(2.0);
BENCHMARK(BM_Import3dsReaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import3dsBuilderOnly)->Unit(benchmark::kMillisecond)->MinWarmUpTime(2.0)->MinTime(2.0);

}  // namespace
