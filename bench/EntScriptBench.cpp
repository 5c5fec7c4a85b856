// Script processes on the per-frame path: 100 processes of one 8-track script
// whose abilities do a trivial evaluation. Each pass sets every process to a new
// frame inside the same blocks, then evaluates it. Beside it, a plain loop calls
// the same abilities' AbilityEval directly, which is the least any driver can do.
// Items are ability evaluations.
#include <benchmark/benchmark.h>

#include <vector>

#include "Ent/Ability.h"
#include "Ent/OrbScriptProcess.h"
#include "Ent/OrbScripts.h"
#include "Orb/tests/EntTestDoubles.h"

namespace {

using namespace TRV;

constexpr int kProcesses = 100;
constexpr uint32_t kTracks = 8;

// Adds its parameter to a running sum: a trivial evaluation the compiler cannot drop.
class ABenchAbility : public AAbility {
  TRV_DECLARE_CLASS(ABenchAbility, AClass)

 public:
  bool AbilityInit() override {
    AClass::IParam* p = AbilityFindParam("Step");
    mStep = p ? p->ParamGetValue(0, false)->ValueGetFloat() : 0.0f;
    return true;
  }
  bool AbilityEval() override {
    sSum += mStep;
    return true;
  }
  static float sSum;

 private:
  float mStep = 0.0f;
};
float ABenchAbility::sSum = 0.0f;
TRV_IMPLEMENT_ABILITY(ABenchAbility)
void ABenchAbility::StaticClassInit() {
  sClass->AbilityClassSetNames("BenchStep", "Bench Step");
  sClass->AbilityClassAddParamFloat("Step", 1, nullptr)->ParamGetValue(0, false)->ValueSetFloat(1.0f);
}

struct SBenchScene {
  SBenchScene() {
    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbItemSetName(COrbRefString("Bench"));
    group->OrbObjInitAttributes();
    script = group->OrbScriptsGetData()->ScriptsAppend("Loop");
    script->ScriptSetFrameCount(100000.0f);
    script->ScriptEditBegin();
    for (uint32_t t = 0; t < kTracks; ++t) {
      ROrbScriptsData::SScriptItem* item = script->ScriptAddItem();
      item->ItemSetClass(ABenchAbility::StaticGetClass());
      item->thread = t;
    }
    script->ScriptEditEnd();
    for (int i = 0; i < kProcesses; ++i) {
      entities.push_back(new enttest::REntEntityDouble());
      processes.push_back(script->EntScriptSpawnProcess(entities.back()));
    }
    for (IEntScriptProcess* p : processes)
      for (uint32_t t = 0; t < kTracks; ++t)
        abilities.push_back(static_cast<COrbScriptThread*>(p->EntScriptProcessGetThread(t))->ThreadGetAbility());
  }
  ~SBenchScene() {
    for (IEntScriptProcess* p : processes) delete p;
    for (REntEntity* e : entities) delete e;
    delete group;
  }
  ROrbScripts* group;
  ROrbScriptsData::CScript* script;
  std::vector<REntEntity*> entities;
  std::vector<IEntScriptProcess*> processes;
  std::vector<AAbility*> abilities;
};

void BM_ProcessSetFrameEval(benchmark::State& state) {
  SBenchScene scene;
  float frame = 1.0f;
  for (auto _ : state) {
    frame = frame < 90000.0f ? frame + 1.0f : 1.0f;
    for (IEntScriptProcess* p : scene.processes) {
      p->EntScriptProcessSetFrame(frame);
      p->EntScriptProcessEval();
    }
  }
  benchmark::DoNotOptimize(ABenchAbility::sSum);
  state.SetItemsProcessed(state.iterations() * kProcesses * kTracks);
}
BENCHMARK(BM_ProcessSetFrameEval);

void BM_DirectAbilityEval(benchmark::State& state) {
  SBenchScene scene;
  for (auto _ : state) {
    bool any = false;
    for (AAbility* a : scene.abilities) any |= a->AbilityEval();
    benchmark::DoNotOptimize(any);
  }
  benchmark::DoNotOptimize(ABenchAbility::sSum);
  state.SetItemsProcessed(state.iterations() * kProcesses * kTracks);
}
BENCHMARK(BM_DirectAbilityEval);

}  // namespace
