// Building a detail level's derived arrays: draw batches and adjacency of a grid of
// 100 x 100 quads (20,000 triangles over 10,201 points, 4 materials in bands), as an
// importer does after filling a level. Items are triangles. The grid stays within the
// 16-bit link limit (60,000 half-edges), so the adjacency build runs to the end.
#include <benchmark/benchmark.h>

#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

namespace {

using namespace TRV;

constexpr uint32_t kQuads = 100;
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
  if (!level.LevelBuildTriLinks(data)) state.SkipWithError("the grid's adjacency was refused");
  for (auto _ : state) benchmark::DoNotOptimize(level.LevelBuildTriLinks(data));
  state.SetItemsProcessed(state.iterations() * level.TrisGetTriangleCount());
  delete vertices;
}
BENCHMARK(BM_BuildTriLinks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
