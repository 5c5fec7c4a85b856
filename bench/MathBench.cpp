// Costs of the per-vertex and per-object geometry helpers and of the random
// generators: normal packing (the 16-bit unpacking reads its reciprocal table),
// the camera's containment and line tests, and one shift-register number.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Core/Camera.h"
#include "Core/Random.h"
#include "Core/Vec.h"

namespace {

// Returns 1,024 unit vectors from spherical angles. Callers wrap their index with & 1023 because
// the size is a power of two.
std::vector<TRV::VVec3> MakeDirections() {
  std::vector<TRV::VVec3> out;
  for (int i = 0; i < 1024; ++i) {
    float a = i * 0.37f, b = i * 0.11f;
    out.emplace_back(std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a));
  }
  return out;
}

void BM_PackNormal2(benchmark::State& state) {
  auto dirs = MakeDirections();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dirs[i++ & 1023].PackNormal2());
}
BENCHMARK(BM_PackNormal2);

void BM_UnpackNormal2(benchmark::State& state) {
  TRV::VVec3 v;
  uint16_t code = 0;
  for (auto _ : state) {
    // The uint16_t sum wraps, so the step of 7919 walks across the whole code range rather than
    // repeating one code.
    v.UnpackNormal2(code += 7919);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_UnpackNormal2);

void BM_UnpackNormal3(benchmark::State& state) {
  TRV::VVec3 v;
  uint32_t code = 0;
  for (auto _ : state) {
    // Keeps the code to 24 bits, the range that UnpackNormal3 is given here.
    v.UnpackNormal3((code += 104729) & 0xFFFFFF);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_UnpackNormal3);

void BM_CameraWorldContains(benchmark::State& state) {
  TRV::VCamera3 cam;
  cam.BuildFrustum(90, 4.0f / 3, 1, 1000);
  // The camera sits at (0, 5, 20), so the test points, on a sphere of radius 50 around the origin,
  // fall both inside and outside the frustum.
  cam.frame.origin = TRV::VVec3(0, 5, 20);
  auto dirs = MakeDirections();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(cam.WorldContains(dirs[i++ & 1023] * 50.0f));
}
BENCHMARK(BM_CameraWorldContains);

void BM_CameraWorldIntersects(benchmark::State& state) {
  TRV::VCamera3 cam;
  cam.BuildFrustum(90, 4.0f / 3, 1, 1000);
  auto dirs = MakeDirections();
  size_t i = 0;
  float tNear, tFar;
  for (auto _ : state) {
    // Each line starts at (0, 0, 50) and goes along a direction scaled by 10, so lines point in
    // every direction.
    TRV::VLine3 line(TRV::VVec3(0, 0, 50), dirs[i++ & 1023] * 10.0f);
    benchmark::DoNotOptimize(cam.WorldIntersects(line, &tNear, &tFar));
  }
}
BENCHMARK(BM_CameraWorldIntersects);

void BM_ShiftRand(benchmark::State& state) {
  TRV::IMathRandGen* gen = TRV::MATH_GetStockRandGen(TRV::MATH_STOCKRANDGEN_SHIFT);
  for (auto _ : state) benchmark::DoNotOptimize(gen->Rand());
}
BENCHMARK(BM_ShiftRand);

}  // namespace
