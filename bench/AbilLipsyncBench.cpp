// The lip-sync ability on its per-frame path: 40 bones bound to nodes, 16 viseme
// poses each, a curve whose 15 tracks all move. Beside it, a plain loop evaluates
// the same curve's weights and blends the same 16 poses of every bone into an array
// (Euler angles of each pose, weighted sums, the rotation product), without nodes
// or process. Items are bones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Abilities/AbilLipsync.h"
#include "Abilities/OrbLipsyncCurve.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"
#include "Ent/tests/EntDoubles.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace {

using namespace TRV;

// The viseme count comes from LIPSYNC_VISEME_COUNT; it sizes both the pose frames and the weight
// array.
constexpr uint32_t kBones = 40, kVisemes = LIPSYNC_VISEME_COUNT;

// Model of 40 nodes left at their default coordinates, owned and deleted by the model.
class CFaceModel : public enttest::CEntTestModel {
 public:
  CFaceModel() {
    for (uint32_t i = 0; i < kBones; ++i) nodes.push_back(new ROrbBoneHierarchyNode());
  }
  ~CFaceModel() override {
    for (auto* n : nodes) delete n;
  }
  uint32_t OrbModelGetNodeCount() override { return kBones; }
  REntNode* OrbModelGetNode(uint32_t i) override { return i < kBones ? nodes[i] : nullptr; }
  std::vector<ROrbBoneHierarchyNode*> nodes;
};

std::string BoneName(uint32_t i) { return "Face" + std::to_string(i); }

// 16 frames storing a translation and a rotation for every bone.
ROrbBoneFrames* MakeVisemes() {
  auto* object = static_cast<ROrbBoneFrames*>(ROrbBoneFrames::StaticNew());
  object->OrbObjInitAttributes();
  ROrbBoneFramesData* d = object->BoneFramesGetData(false);
  for (uint32_t b = 0; b < kBones; ++b) d->BoneFramesGetBoneNames().AddItem(COrbRefString(BoneName(b).c_str()));
  const uint32_t m = d->BoneFramesGetMaskBytes();
  for (uint32_t f = 0; f < kVisemes; ++f) {
    ROrbBoneFramesData::SFrame rec;
    // Translations and rotations for all 40 bones per frame sit at frame times 40; no scales are
    // stored, so firstScale stays 0.
    rec.firstTranslation = rec.firstRotation = f * kBones;
    rec.firstScale = 0;
    d->BoneFramesGetFrames().AddItem(rec);
    for (auto* mask : {&d->BoneFramesGetTranslateMask(), &d->BoneFramesGetRotateMask(), &d->BoneFramesGetScaleMask()}) {
      const uint32_t row = mask->GetCount();
      mask->AddZeroed(m);
      // The scale mask still gets a zeroed row each frame, so all three masks keep one row per
      // frame, but no bone bit is set in it.
      if (mask == &d->BoneFramesGetScaleMask()) continue;
      for (uint32_t b = 0; b < kBones; ++b) (*mask)[row + (b >> 3)] |= uint8_t(1u << (b & 7));
    }
    for (uint32_t b = 0; b < kBones; ++b) {
      d->BoneFramesGetTranslations().AddItem(VVec3(0.1f * f, 0.05f * b, 0));
      // Angle for the last two rotation bytes, varying with viseme and bone: viseme 15, bone 39
      // gives 10500 + 1599 = 12099.
      const uint16_t angle = uint16_t(f * 700 + b * 41);
      const uint8_t bytes[5] = {0x12, uint8_t(0x30 + b), 0x05, uint8_t(angle), uint8_t(angle >> 8)};
      for (uint8_t v : bytes) d->BoneFramesGetRotations().AddItem(v);
    }
  }
  return object;
}

// A 100-frame Echo curve in which every viseme rises and falls.
ROrbLipsyncCurve* MakeCurve() {
  // Track 0 is skipped, so 15 tracks follow, each with three keys at v*6, v*6+5 and v*6+10, the
  // middle one at 60 and the others at 0; neighbours overlap, e.g. viseme 1 spans 6 to 16 and
  // viseme 2 spans 12 to 22, and viseme 15 ends at 100.
  std::string text = "bench\n30 100\n";
  for (uint32_t v = 1; v < kVisemes; ++v) {
    const uint32_t at = v * 6;
    text += std::string(CLipsyncCurve::sVisemeNames[v]) + " 3\n" + std::to_string(at) + " 0 0\n" +
            std::to_string(at + 5) + " 60 0\n" + std::to_string(at + 10) + " 0 0\n";
  }
  auto* curve = static_cast<ROrbLipsyncCurve*>(ROrbLipsyncCurve::StaticNew());
  curve->OrbObjInitAttributes();
  curve->OrbLipsyncImport(text.c_str(), uint32_t(text.size()), "bench.sync");
  return curve;
}

// Entity with 40 unparented nodes named as the visemes' bones, and a script "Talk" whose one
// AApplyLipsyncCurve item gets the curve and the viseme frames.
struct SScene {
  SScene() {
    visemes = MakeVisemes();
    curve = MakeCurve();
    entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
    entity->EntitySetModel(&model);
    for (uint32_t i = 0; i < kBones; ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(BoneName(i).c_str());
      entity->EntitySetNode(i, node);
    }
    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbObjInitAttributes();
    ROrbScriptsData::CScript* s = group->OrbScriptsGetData()->ScriptsAppend("Talk");
    s->ScriptSetFrameCount(1000.0f);
    s->ScriptEditBegin();
    ROrbScriptsData::SScriptItem* item = s->ScriptAddItem();
    item->ItemSetClass(AApplyLipsyncCurve::StaticGetClass());
    item->params.ParamListFindNamed("LipsyncCurve")->ParamGetValue(0, true)->ValueSetObject(curve);
    item->params.ParamListFindNamed("VisemeBoneFrames")->ParamGetValue(0, true)->ValueSetObject(visemes);
    s->ScriptEditEnd();
    entity->EntityAddScriptGroup(group, nullptr);
    process = s->EntScriptSpawnProcess(entity);
  }
  ~SScene() {
    delete process;
    delete entity;
    delete group;
    delete curve;
    delete visemes;
  }
  // Resets every node to identity, so that poses do not pile up from frame to frame.
  void ResetNodes() {
    const VCoords3 identity;
    for (uint32_t i = 0; i < kBones; ++i) entity->EntityGetNode(i, false)->NodeSetCoords(identity, false);
  }
  CFaceModel model;
  ROrbBoneFrames* visemes;
  ROrbLipsyncCurve* curve;
  ROrbEntity* entity;
  ROrbScripts* group;
  IEntScriptProcess* process;
};

// ResetNodes runs inside the timed loop, so its cost is part of every measurement; time steps and
// wraps as in the plain loop.
void BM_ApplyLipsyncCurve(benchmark::State& state) {
  SScene scene;
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.37f;
    if (t > 900.0f) t = 0.0f;
    scene.ResetNodes();
    scene.process->EntScriptProcessSetFrame(t);
    benchmark::DoNotOptimize(scene.process->EntScriptProcessEval());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_ApplyLipsyncCurve);

void BM_PlainLipsyncBlend(benchmark::State& state) {
  SScene scene;
  ROrbBoneFramesData* d = scene.visemes->BoneFramesGetData(false);
  std::vector<VCoords3> poses(kBones * kVisemes), frame(kBones), out(kBones);
  // Decodes all 16 poses once, outside the timing, bone-major: pose f of bone b lands at b*16+f,
  // e.g. bone 2, viseme 3 at 35.
  for (uint32_t f = 0; f < kVisemes; ++f) {
    d->BoneFramesDecode(f, frame.data(), kBones);
    for (uint32_t b = 0; b < kBones; ++b) poses[b * kVisemes + f] = frame[b];
  }
  CLipsyncCurve& curve = scene.curve->OrbLipsyncGetData()->curve;
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.37f;
    if (t > 900.0f) t = 0.0f;
    float w[kVisemes];
    // The curve is 100 frames long, so time is taken modulo 100: t = 250.5 evaluates at 50.5.
    curve.EvalWeights(float(std::fmod(double(t), 100.0)), w);
    for (uint32_t b = 0; b < kBones; ++b) {
      const VCoords3* p = &poses[b * kVisemes];
      VVec3 origin(0, 0, 0);
      float roll = 0, pitch = 0, yaw = 0;
      // Per pose, pitch is the angle of z above the horizontal and yaw its heading, set to 0 once
      // |z.y| reaches 0.999; roll is read from x and y after yaw is undone; all three and the
      // origin are summed by the viseme weights.
      for (uint32_t i = 0; i < kVisemes; ++i) {
        const VVec3 &x = p[i].axes.x, &y = p[i].axes.y, &z = p[i].axes.z;
        origin += p[i].origin * w[i];
        const float pi = -std::atan2(z.y, std::sqrt(z.x * z.x + z.z * z.z));
        const float yi = std::fabs(z.y) < 0.999f ? std::atan2(z.x, z.z) : 0.0f;
        const float cy = std::cos(yi), sy = std::sin(yi);
        roll += w[i] * -std::atan2(y.x * cy - y.z * sy, x.x * cy - x.z * sy);
        pitch += w[i] * pi;
        yaw += w[i] * yi;
      }
      // Rz(roll) Rx(pitch) Ry(yaw) written out.
      const float cr = std::cos(roll), sr = std::sin(roll), cp = std::cos(pitch), sp = std::sin(pitch);
      const float cy = std::cos(yaw), sy = std::sin(yaw);
      const VVec3 rx(cy, 0, -sy), ry(0, 1, 0), rz(sy, 0, cy);  // Ry's axes
      const VVec3 px = rx, py = ry * cp + rz * sp, pz = ry * -sp + rz * cp;  // Rx(pitch) taken in Ry
      // Roll turns the pitched x and y axes in their plane and leaves z as it is; scale is fixed
      // at 1.
      out[b] = VCoords3(VAxes3(px * cr + py * sr, px * -sr + py * cr, pz), origin, VVec3(1, 1, 1));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_PlainLipsyncBlend);

}  // namespace

BENCHMARK_MAIN();
