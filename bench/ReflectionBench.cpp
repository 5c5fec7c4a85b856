// Cost of running a command line on an object (split, look-up up the class chain,
// conversion, call) and of making and dropping weak references once the link pool
// is warm.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <new>

#include "Core/Class.h"
#include "Core/Log.h"
#include "Core/Object.h"
#include "Core/RefPtr.h"

namespace benchrefl {

class BenchBase : public TRV::RObject {
  TRV_DECLARE_CLASS(BenchBase, TRV::RClass)
};
class BenchLeaf : public BenchBase {
  TRV_DECLARE_CLASS(BenchLeaf, TRV::RClass)
};
TRV_IMPLEMENT_CLASS(BenchBase, TRV::RObject, TRV::RClass)
TRV_IMPLEMENT_CLASS(BenchLeaf, BenchBase, TRV::RClass)

int32_t Add(TRV::RObject*, int32_t a, int32_t b) { return a + b; }
int32_t Disabled(TRV::RObject*) { return 0; }
void Filler(TRV::RObject*) {}

void Register() {
  static bool done = [] {
    TRV::RClass* base = BenchBase::StaticGetClass();
    // A table of the size the object classes carry, the wanted commands last.
    char name[32];
    for (int i = 0; i < 40; ++i) {
      std::snprintf(name, sizeof(name), "Command%d", i);
      base->RegisterCommand(&Filler, "void", name, "()");
    }
    base->RegisterCommand(&Add, "int", "Add", "(int a, int b)");
    base->RegisterCommand(&Disabled, "int", "EditRename_Disabled", "()");
    TRV::LOG_SetLevel(TRV::LOG_LEVEL_ERROR, 0);
    return true;
  }();
  (void)done;
}

void BM_ExecuteCommand(benchmark::State& state) {
  Register();
  BenchLeaf object;
  TRV::CDatString result;
  const char* line = state.range(0) ? "Add 2 40" : "EditRename_Disabled";
  for (auto _ : state) benchmark::DoNotOptimize(object.ExecuteCommand(result, line));
}
BENCHMARK(BM_ExecuteCommand)->Arg(0)->Arg(1);

void BM_RefPtrChurn(benchmark::State& state) {
  BenchLeaf target;
  constexpr int kRefs = 64;
  alignas(TRV::CRefPtr) unsigned char storage[kRefs][sizeof(TRV::CRefPtr)];
  for (auto _ : state) {
    for (auto& slot : storage) ::new (slot) TRV::CRefPtr(&target);
    for (auto& slot : storage) reinterpret_cast<TRV::CRefPtr*>(slot)->~CRefPtr();
  }
  state.SetItemsProcessed(state.iterations() * kRefs);
}
BENCHMARK(BM_RefPtrChurn);

void BM_StaticGetClassNamed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TRV::RClass::StaticGetClassNamed("benchleaf"));
}
BENCHMARK(BM_StaticGetClassNamed);

}  // namespace benchrefl
