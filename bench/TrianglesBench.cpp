// Building a detail level's derived arrays: draw batches and adjacency of a grid of
// 128 x 128 quads (32,768 triangles over 16,641 points, 4 materials in bands), as an
// importer does after filling a level. Items are triangles.
#include <benchmark/benchmark.h>

#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

namespace {

using namespace TRV;

constexpr uint32_t kQuads = 128;
constexpr uint32_t kSide = kQuads + 1;

void FillGrid(ROrbTrianglesData::CTriLevel& level) {
  for (uint32_t y = 0; y < kQuads; ++y)
    for (uint32_t x = 0; x < kQuads; ++x) {
      uint16_t a = uint16_t(y * kSide + x), b = uint16_t(a + 1), c = uint16_t(a + kSide), d = uint16_t(c + 1);
      uint16_t material = uint16_t(y * 4 / kQuads);
      level.LevelGetTriArray().AddItem({material, {a, b, d}});
      level.LevelGetTriArray().AddItem({material, {a, d, c}});
    }
}

void BM_BuildTriPrims(benchmark::State& state) {
  ROrbTrianglesData::CTriLevel level;
  FillGrid(level);
  for (auto _ : state) benchmark::DoNotOptimize(level.LevelBuildTriPrims());
  state.SetItemsProcessed(state.iterations() * level.TrisGetTriangleCount());
}
BENCHMARK(BM_BuildTriPrims)->Unit(benchmark::kMillisecond);

void BM_BuildTriLinks(benchmark::State& state) {
  ROrbTrianglesData::CTriLevel level;
  FillGrid(level);
  ROrbVertices* vertices = static_cast<ROrbVertices*>(ROrbVertices::StaticNew());
  ROrbVerticesData* data = vertices->OrbVerticesGetData(false);
  for (uint32_t v = 0; v < kSide * kSide; ++v) data->VerticesGetVertices().AddItem({uint16_t(v), 0, 0, 0});
  for (auto _ : state) benchmark::DoNotOptimize(level.LevelBuildTriLinks(data));
  state.SetItemsProcessed(state.iterations() * level.TrisGetTriangleCount());
  delete vertices;
}
BENCHMARK(BM_BuildTriLinks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
