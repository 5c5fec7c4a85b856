// Throughput of the name hash behind every look-up and of the data-block digest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Core/Hash.h"
#include "Core/Str.h"

namespace {

// Names shaped like the system's own: classes, commands, window handlers.
std::vector<std::string> MakeNames() {
  // Name i is stems[i % 8] followed by i in decimal, so name 9 is "OnWindowAutoResize9" and each
  // of the 1024 names differs from the others.
  const char* stems[] = {"ROrbBoneHierarchy", "OnWindowAutoResize", "AddScript_Clicked", "RefPtrOwnerPtrModified",
                         "ROrbMaterialsMat", "OrbObjGetData", "Level_SelChanged", "EntityVertexEval"};
  std::vector<std::string> names;
  char suffix[16];
  for (int i = 0; i < 1024; ++i) {
    std::snprintf(suffix, sizeof(suffix), "%d", i);
    names.push_back(std::string(stems[i % 8]) + suffix);
  }
  return names;
}

void BM_STR_Hashi(benchmark::State& state) {
  const std::vector<std::string> names = MakeNames();
  size_t i = 0;
  for (auto _ : state) {
    // Masking with 1023 cycles through the 1024 names without a bounds check.
    benchmark::DoNotOptimize(TRV::STR_Hashi(names[i & 1023].c_str()));
    ++i;
  }
  // kIsRate divides the iteration count by the elapsed time, giving names hashed per second.
  state.counters["names/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_STR_Hashi);

void BM_MD5(benchmark::State& state) {
  std::vector<uint8_t> data(size_t(state.range(0)));
  // A fixed pattern, so every run digests the same bytes; i * 31 + 7 is cut to its low eight bits.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + 7);
  TRV::TDatArray<uint8_t> digest;
  for (auto _ : state) {
    TRV::MEM_OneWayHash(TRV::MEM_ONEWAYHASH_MD5, data.data(), uint32_t(data.size()), digest);
    benchmark::DoNotOptimize(digest.GetData());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Block sizes run from 64 bytes to 1 MiB.
BENCHMARK(BM_MD5)->Arg(64)->Arg(1024)->Arg(16384)->Arg(1 << 20);

}  // namespace
