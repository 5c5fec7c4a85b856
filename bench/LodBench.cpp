// Building a progressive mesh: Construct on bumpy grids of 2,048, 8,192 and 32,768
// triangles (one vertex per point) with a four-bone skin, from the temporary
// entity's evaluation to the reorder of skin, vertices and level 0. Each iteration
// builds a fresh model outside the timing. Reported: seconds per construction and
// collapse records per second.
#include <benchmark/benchmark.h>

#include "Orb/tests/LodTestSupport.h"

namespace {

using namespace TRV;

void BM_LodConstruct(benchmark::State& state) {
  const uint32_t quads = uint32_t(state.range(0));
  const lodtest::SMeshSpec spec = lodtest::GridSpec(quads, 0.3f, 4);
  uint64_t collapses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* rig = new lodtest::CLodRig(spec);
    ROrbLodInfo* lod = lodtest::NewPart<ROrbLodInfo>("BenchLod");
    ROrbLodInfoData* data = lod->OrbLodInfoGetData(false);
    state.ResumeTiming();
    if (!data->Construct(rig->model)) state.SkipWithError("construction failed");
    state.PauseTiming();
    collapses += data->LodGetCollapses().GetCount();
    delete lod;
    delete rig;
    state.ResumeTiming();
  }
  state.counters["triangles"] = double(2 * quads * quads);
  state.counters["collapses/s"] = benchmark::Counter(double(collapses), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LodConstruct)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
