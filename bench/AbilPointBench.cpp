// Vertex abilities over 50,000 points, each through a real process's vertex pass,
// beside a plain loop doing the same arithmetic on an array. Items are points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Abilities/AbilMeshLinks.h"
#include "Abilities/AbilPoint.h"
#include "Abilities/tests/LinksModelDouble.h"
#include "Ent/tests/EntDoubles.h"
#include "Orb/EntModelSkin.h"
#include "Orb/OrbTriLinks.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace {

using namespace TRV;

// Every benchmark here counts 50,000 points per iteration as items.
constexpr uint32_t kPoints = 50000;

// Grid of 100 by 50 by 10: x runs -500 to 490, y 0 to 196 in steps of 4, raised by 2 when i % 3 is
// 1, z -50 to 40; i = 5101 gives (-490, 6, -40).
std::vector<VVec3> Cloud() {
  std::vector<VVec3> p(kPoints);
  for (uint32_t i = 0; i < kPoints; ++i)
    p[i] = VVec3(float(i % 100) * 10.0f - 500.0f, float((i / 100) % 50) * 4.0f + (i % 3 == 1 ? 2.0f : 0.0f),
                 float(i / 5000) * 10.0f - 50.0f);
  return p;
}

// One node named "Center" at index 0, which the abilities' node parameters name, and a 100-frame
// script "S" with a single item of the given class; set fills its parameters before editing ends,
// and the process is fixed at frame 15.
struct SScene {
  SScene(AClass* cls, const std::function<void(AClass::CParamList&)>& set) {
    entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
    auto* node = new ROrbBoneHierarchyNode();
    node->NodeSetName("Center");
    entity->EntitySetNode(0, node);
    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbObjInitAttributes();
    ROrbScriptsData::CScript* s = group->OrbScriptsGetData()->ScriptsAppend("S");
    s->ScriptSetFrameCount(100.0f);
    s->ScriptEditBegin();
    ROrbScriptsData::SScriptItem* item = s->ScriptAddItem();
    item->ItemSetClass(cls);
    set(item->params);
    s->ScriptEditEnd();
    entity->EntityAddScriptGroup(group, nullptr);
    process = s->EntScriptSpawnProcess(entity);
    process->EntScriptProcessSetFrame(15.0f);
  }
  ~SScene() {
    delete process;
    delete entity;
    delete group;
  }
  // Hands the points to the process's vertex pass as its points buffer, sized 50,000.
  void Run(std::vector<VVec3>& points) {
    CEntVertexEval eval;
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, points.data(), nullptr, 0,
                                                          kPoints, 0);
    benchmark::DoNotOptimize(process->EntScriptProcessVertexEval(eval));
  }
  ROrbEntity* entity;
  ROrbScripts* group;
  IEntScriptProcess* process;
};

void SetText(AClass::CParamList& p, const char* name, const char* value) {
  p.ParamListFindNamed(name)->ParamGetValue(0, true)->ValueSetText(value);
}
void SetFloat(AClass::CParamList& p, const char* name, float value) {
  p.ParamListFindNamed(name)->ParamGetValue(0, true)->ValueSetFloat(value);
}

// The cloud is copied back with timing paused, so every run starts from the same points instead of
// the last run's output.
void RunAbility(benchmark::State& state, AClass* cls, const std::function<void(AClass::CParamList&)>& set) {
  SScene scene(cls, set);
  const std::vector<VVec3> cloud = Cloud();
  std::vector<VVec3> points = cloud;
  for (auto _ : state) {
    state.PauseTiming();
    points = cloud;
    state.ResumeTiming();
    scene.Run(points);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

void RunPlain(benchmark::State& state, const std::function<void(std::vector<VVec3>&)>& loop) {
  const std::vector<VVec3> cloud = Cloud();
  std::vector<VVec3> points = cloud;
  for (auto _ : state) {
    state.PauseTiming();
    points = cloud;
    state.ResumeTiming();
    loop(points);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

void BM_PointGravity(benchmark::State& state) {
  RunAbility(state, APointGravity::StaticGetClass(), [](AClass::CParamList& p) {
    SetText(p, "GravityNode", "Center");
    SetFloat(p, "Radius", 300.0f);
  });
}
// Pulls points within 300 of the origin toward it by 10*((300/dist)^2 - 1), capped at dist so none
// passes the centre: dist 150 moves 30 inward, dist 300 not at all. Negated comparisons also skip
// NaN.
void BM_PlainGravity(benchmark::State& state) {
  RunPlain(state, [](std::vector<VVec3>& pts) {
    const VVec3 centre(0, 0, 0);
    const float radius = 300.0f, strength = 10.0f;
    for (VVec3& p : pts) {
      const VVec3 d = centre - p;
      const float dist = d.Length();
      if (!(dist <= radius) || dist < 0.001f) continue;
      float a = (radius / dist) * (radius / dist) * strength - strength;
      if (!(a >= 0.0f)) continue;
      if (a > dist) a = dist;
      p += d * (a / dist);
    }
  });
}
BENCHMARK(BM_PointGravity);
BENCHMARK(BM_PlainGravity);

void BM_PointShockwave(benchmark::State& state) {
  RunAbility(state, APointShockwave::StaticGetClass(), [](AClass::CParamList& p) { SetText(p, "ShockNode", "Center"); });
}
// Only a ring at dist 500, 20 thick, moves: e is the distance from the ring in thicknesses, and a
// point moves outward by 20*(1 - dist/1000)*(1 - e), so dist 500 moves 10 and dist 520 none.
void BM_PlainShockwave(benchmark::State& state) {
  RunPlain(state, [](std::vector<VVec3>& pts) {
    const float radius = 1000.0f, thickness = 20.0f, strength = 20.0f, r = 0.5f * radius;
    for (VVec3& p : pts) {
      const float dist = p.Length();
      if (!(dist > 0.0f)) continue;
      const float e = std::fabs((dist - r) / thickness);
      if (!(e <= 1.0f)) continue;
      const float k = std::fmax(1.0f - dist / radius, 0.0f);
      p += p * ((k * strength) * (1.0f - e) / dist);
    }
  });
}
BENCHMARK(BM_PointShockwave);
BENCHMARK(BM_PlainShockwave);

void BM_PointRippler(benchmark::State& state) {
  RunAbility(state, APointRippler::StaticGetClass(), [](AClass::CParamList& p) { SetText(p, "RippleNode", "Center"); });
}
// e is how far inside the 500 ring a point lies; outside, s fades from 1 to 0 over 20, inside it
// is dist/500; y rises by s*sin(e*pi/20)*10, so dist 490 gives e 10, s 0.98, a rise of 9.8.
void BM_PlainRippler(benchmark::State& state) {
  RunPlain(state, [](std::vector<VVec3>& pts) {
    const float thickness = 20.0f, strength = 20.0f, fade = 0.5f, r = 500.0f;
    for (VVec3& p : pts) {
      const float dist = p.Length();
      if (!(dist > 0.0f)) continue;
      const float e = r - dist;
      float s;
      if (e < 0.0f) {
        if (e < -thickness) continue;
        s = e / thickness + 1.0f;
      } else {
        s = (r - e) / r;
      }
      s = std::fmax(s, 0.0f);
      p.y += s * std::sin(e * (3.1415925f / thickness)) * strength * fade;
    }
  });
}
BENCHMARK(BM_PointRippler);
BENCHMARK(BM_PlainRippler);

void BM_PointFlattener(benchmark::State& state) {
  RunAbility(state, APointFlattener::StaticGetClass(), [](AClass::CParamList& p) {
    SetFloat(p, "VertHeight", 100.0f);
    SetFloat(p, "VertThickness", 10.0f);
  });
}
// Above 60 a point is pinned to (0, 60, 0); between 50 and 60 its x and z shrink linearly toward
// 0, so y 55 halves them.
void BM_PlainFlattener(benchmark::State& state) {
  RunPlain(state, [](std::vector<VVec3>& pts) {
    const float level = 50.0f, top = 60.0f, thickness = 10.0f;
    for (VVec3& p : pts) {
      if (p.y > top) {
        p.y = top;
        p.x = p.z = 0.0f;
      } else if (p.y > level) {
        const float w = 1.0f - (p.y - level) / thickness;
        p.x *= w;
        p.z *= w;
      }
    }
  });
}
BENCHMARK(BM_PointFlattener);
BENCHMARK(BM_PlainFlattener);

// Separate triangles of three consecutive points each, every point bound to the
// node "Center" (depth 0).
class CPlumpModel : public abiltest::CLinksModel, public IEntModelSkin {
 public:
  CPlumpModel() {
    for (uint32_t i = 0; i < kPoints; ++i) {
      // Point i links to the next point of its triangle, wrapping within the three: point 4 (first
      // 3) links to 5, point 5 back to 3.
      const uint32_t t = i / 3, first = t * 3;
      edges.push_back({uint16_t(i), uint16_t(first + (i + 1 - first) % 3), 0, 1, 0});
      linkPoints.push_back({2, 1, 0, i});
      connects.push_back(uint16_t(t));
      skin.emplace_back();
      // Each point is bound with full weight to skin node 0, which SkinGetNodeName calls "Center".
      skin.back().weights.AddItem({0, 1.0f});
    }
    // 16,667 triangles for 50,000 points; indices past the last point are clamped, so the last
    // triangle reads 49998, 49999, 49999.
    for (uint32_t t = 0; t < kPoints / 3 + 1; ++t) {
      const uint32_t e = t * 3;
      tris.push_back({{uint16_t(std::min(e, kPoints - 1)), uint16_t(std::min(e + 1, kPoints - 1)),
                       uint16_t(std::min(e + 2, kPoints - 1))},
                      0});
    }
  }
  IEntModelSkin* ModelGetSkin() override { return this; }
  uint32_t SkinGetPointCount() override { return uint32_t(skin.size()); }
  SEntModelSkinPoint* SkinGetPoints() override { return skin.data(); }
  uint32_t SkinGetNormalCount() override { return 0; }
  SEntModelSkinNormal* SkinGetNormals() override { return nullptr; }
  uint32_t SkinGetNodeCount() override { return 1; }
  const char* SkinGetNodeName(uint32_t) override { return "Center"; }

  std::vector<SEntModelSkinPoint> skin;
};

// The scene is built first and the plump model attached to its entity afterwards; no parameters
// are set on the item.
void BM_PointPlumper(benchmark::State& state) {
  CPlumpModel model;
  SScene scene(APointPlumper::StaticGetClass(), [](AClass::CParamList&) {});
  scene.entity->EntitySetModel(&model);
  const std::vector<VVec3> cloud = Cloud();
  std::vector<VVec3> points = cloud;
  for (auto _ : state) {
    state.PauseTiming();
    points = cloud;
    state.ResumeTiming();
    scene.Run(points);
  }
  scene.entity->EntitySetModel(nullptr);
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
// The same arithmetic: the point normal from the links, then the move by the
// depth-weighted amount.
void BM_PlainPlumper(benchmark::State& state) {
  CPlumpModel model;
  RunPlain(state, [&](std::vector<VVec3>& pts) {
    const float a = 10.0f * 0.5f;
    for (uint32_t i = 0; i < kPoints; ++i) {
      const VVec3 n = ABIL_LinksPointNormal(&model, pts.data(), kPoints, i);
      // Points whose normal length is not finite are left where they are.
      if (!std::isfinite(n.Length())) continue;
      pts[i] += n * (a / 1.0f);
    }
  });
}
// The normals alone.
void BM_PlumperNormals(benchmark::State& state) {
  CPlumpModel model;
  const std::vector<VVec3> cloud = Cloud();
  // Normals are taken from the unchanged cloud with no copy or paused timing, so only
  // ABIL_LinksPointNormal is timed.
  for (auto _ : state)
    for (uint32_t i = 0; i < kPoints; ++i)
      benchmark::DoNotOptimize(ABIL_LinksPointNormal(&model, cloud.data(), kPoints, i));
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_PointPlumper);
BENCHMARK(BM_PlainPlumper);
BENCHMARK(BM_PlumperNormals);

}  // namespace

BENCHMARK_MAIN();
