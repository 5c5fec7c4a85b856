// One editor pass over 50 entities of 4 agent channels each: ENT_DriveScripts beside
// the same work done by direct calls (agent tick, "Default", frame and evaluation of
// each running process). The agent keeps its channels' scripts, so the pass is the
// steady state: no process starts or ends.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Ent/EntScriptDriver.h"
#include "Ent/OrbAgent.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"
#include "Ent/tests/EntDoubles.h"
#include "Orb/AttrTable.h"

using namespace TRV;

namespace {

constexpr int kEntities = 50;

struct SCrowd {
  SCrowd() {
    model = new enttest::CEntTestModel(0);
    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbItemSetName(COrbRefString("Crowd"));
    for (const char* name : {"walk", "wave", "look", "talk"}) {
      ROrbScriptsData::CScript* s = group->OrbScriptsGetData()->ScriptsAppend(name);
      s->ScriptSetFrameCount(60.0f);
      s->ScriptSetFrameRate(30.0f);
    }
    const char* text =
        "channels { legs; arms; head; mouth; }\n"
        "action Default { set legs script \"walk\"; set arms script \"wave\"; set head script \"look\";"
        " set mouth script \"talk\"; }\n";
    agent = static_cast<ROrbAgent*>(ROrbAgent::StaticNew());
    agent->OrbAgentImportText(text, uint32_t(strlen(text)), "bench");
    blueprint = static_cast<ROrbBlueprint*>(ROrbBlueprint::StaticNew());
    blueprint->OrbObjInitAttributes();
    IOrbAttrTable* own = blueprint->OrbObjGetAttributes();
    own->AttrTableSetObject(own->AttrTableFindOrAdd("Model", 0), model);
    own->AttrTableSetObject(own->AttrTableFindOrAdd("Scripts", 0), group);
    own->AttrTableSetObject(own->AttrTableFindOrAdd("Agent", 0), agent);
    for (int i = 0; i < kEntities; ++i) entities.push_back(blueprint->EntityFactoryNew(nullptr));
    for (REntEntity* e : entities) ENT_DriveScripts(e, 1.0f / 30.0f, true, 0);  // the processes start
  }
  ~SCrowd() {
    for (REntEntity* e : entities) delete e;
    delete blueprint;
    delete agent;
    delete group;
    delete model;
  }
  std::vector<REntEntity*> entities;
  enttest::CEntTestModel* model;
  ROrbScripts* group;
  ROrbAgent* agent;
  ROrbBlueprint* blueprint;
};

void BM_DriveScripts(benchmark::State& state) {
  SCrowd crowd;
  for (auto _ : state)
    for (REntEntity* e : crowd.entities) ENT_DriveScripts(e, 1.0f / 30.0f, true, 0);
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_DriveScripts);

// The same work by hand: what a pass costs without the driver's checks and look-ups.
void BM_DirectCalls(benchmark::State& state) {
  SCrowd crowd;
  const float dt = 1.0f / 30.0f;
  for (auto _ : state) {
    for (REntEntity* e : crowd.entities) {
      IEntAgent* agent = e->EntityGetAgent();
      agent->EntAgentTick(dt);
      agent->EntAgentGetActionNamed("Default")->EntAgentActionExecute(agent);
      for (uint32_t i = 0; i < 4; ++i) {
        IEntScriptProcess* p = e->EntityGetProcess(i, false);
        IEntScript* s = p->EntScriptProcessGetScript();
        const float count = s->EntScriptGetFrameCount();
        p->EntScriptProcessSetFrame(std::fmod(p->EntScriptProcessGetFrame() + s->EntScriptGetFrameRate() * dt, count));
        p->EntScriptProcessEval();
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_DirectCalls);

}  // namespace

BENCHMARK_MAIN();
