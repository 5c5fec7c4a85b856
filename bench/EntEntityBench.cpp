// Entity vertex evaluation: the change test that lets the renderer skip an entity
// that did not move and whose processes did not advance, beside a full evaluation
// of a 5,000-point model (points and normals copied from the rest pose by the
// model, then the processes' vertex pass). The entity runs two channels of an
// 8-track script. Items are evaluations.
#include <benchmark/benchmark.h>

#include <vector>

#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"
#include "Orb/EntModel.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbEntityBases.h"
#include "Ent/tests/EntDoubles.h"

namespace {

using namespace TRV;

constexpr uint32_t kPoints = 5000;

struct SScene {
  SScene() : points(kPoints), normals(kPoints) {
    model = new enttest::CEntTestModel(kPoints);
    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbItemSetName(COrbRefString("Bench"));
    group->OrbObjInitAttributes();
    ROrbScriptsData::CScript* s = group->OrbScriptsGetData()->ScriptsAppend("Idle");
    s->ScriptSetFrameCount(100.0f);
    s->ScriptEditBegin();
    for (uint32_t t = 0; t < 8; ++t) s->ScriptAddItem()->thread = t;
    s->ScriptEditEnd();
    entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
    entity->EntitySetModel(model);
    entity->EntityAddScriptGroup(group, nullptr);
    for (uint32_t c = 0; c < 2; ++c) entity->EntitySetProcess(c, s->EntScriptSpawnProcess(entity), false);
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, points.data(), nullptr, 0,
                                                           kPoints, 0);
    eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(CEntVertexEval::BUFFER_WANTED, normals.data(), nullptr, 0,
                                                            kPoints, 0);
  }
  ~SScene() {
    for (uint32_t c = 0; c < 2; ++c) {
      delete entity->EntityGetProcess(c, false);
      entity->EntitySetProcess(c, nullptr, false);
    }
    delete entity;
    delete group;
    delete model;
  }
  enttest::CEntTestModel* model;
  ROrbScripts* group;
  ROrbEntity* entity;
  std::vector<VVec3> points, normals;
  CEntVertexEval eval;
};

void BM_EntityVertexEvalSkip(benchmark::State& state) {
  SScene scene;
  scene.eval.control = CEntVertexEval::CONTROL_SKIP_UNCHANGED;
  scene.entity->EntityVertexEval(scene.eval);
  for (auto _ : state) benchmark::DoNotOptimize(scene.entity->EntityVertexEval(scene.eval));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntityVertexEvalSkip);

void BM_EntityVertexEvalFull(benchmark::State& state) {
  SScene scene;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.entity->EntityVertexEval(scene.eval));
    benchmark::DoNotOptimize(scene.points.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntityVertexEvalFull);

}  // namespace
