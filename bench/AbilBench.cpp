// Bone-frame playback on the per-frame path: a 60-bone chain playing a 30-frame
// animation that stores every component of every bone. Beside it, a plain loop
// decodes the same two frames over frame 0, lays them over the rest pose and
// interpolates into an array of coordinates, without nodes, process or blending.
// Items are bones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Abilities/AbilBoneFrames.h"
#include "Abilities/AbilRotation.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"
#include "Ent/tests/EntDoubles.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace {

using namespace TRV;

// Each of the 30 frames stores all 60 bones, so a frame's first translation, rotation and scale
// all sit at frame times 60 in their flat arrays.
constexpr uint32_t kBones = 60, kFrames = 30;

// Rest pose for the plain loop: every node sits one unit up y with default axes; the model owns
// its nodes and deletes them.
class CChainModel : public enttest::CEntTestModel {
 public:
  CChainModel() {
    for (uint32_t i = 0; i < kBones; ++i) {
      nodes.push_back(new ROrbBoneHierarchyNode());
      VCoords3 c;
      c.origin = VVec3(0, 1, 0);
      nodes.back()->NodeSetCoords(c, false);
    }
  }
  ~CChainModel() override {
    for (auto* n : nodes) delete n;
  }
  uint32_t OrbModelGetNodeCount() override { return kBones; }
  // Indices past the 60 bones give null.
  REntNode* OrbModelGetNode(uint32_t i) override { return i < kBones ? nodes[i] : nullptr; }
  std::vector<ROrbBoneHierarchyNode*> nodes;
};

std::string BoneName(uint32_t i) { return "Bone" + std::to_string(i); }

ROrbBoneFrames* MakeAnimation() {
  auto* object = static_cast<ROrbBoneFrames*>(ROrbBoneFrames::StaticNew());
  ROrbBoneFramesData* d = object->BoneFramesGetData(false);
  for (uint32_t b = 0; b < kBones; ++b) d->BoneFramesGetBoneNames().AddItem(COrbRefString(BoneName(b).c_str()));
  // m is the byte count of one frame's row in each mask; every frame appends one row to each of
  // the three masks.
  const uint32_t m = d->BoneFramesGetMaskBytes();
  for (uint32_t f = 0; f < kFrames; ++f) {
    ROrbBoneFramesData::SFrame rec;
    rec.firstTranslation = rec.firstRotation = rec.firstScale = f * kBones;
    d->BoneFramesGetFrames().AddItem(rec);
    for (auto* mask : {&d->BoneFramesGetTranslateMask(), &d->BoneFramesGetRotateMask(), &d->BoneFramesGetScaleMask()}) {
      const uint32_t row = mask->GetCount();
      mask->AddZeroed(m);
      // Sets bone b's bit in this frame's row: bit b&7 of byte b>>3, so bone 13 sets bit 5 of the
      // row's second byte.
      for (uint32_t b = 0; b < kBones; ++b) (*mask)[row + (b >> 3)] |= uint8_t(1u << (b & 7));
    }
    for (uint32_t b = 0; b < kBones; ++b) {
      d->BoneFramesGetTranslations().AddItem(VVec3(0.01f * f, 1, 0));
      // Five rotation bytes per bone, the last two the angle's low and high byte; the angle grows
      // with frame and bone, e.g. frame 2, bone 3 gives 1000 + 111 = 1111, and peaks at 16683,
      // inside 16 bits.
      const uint16_t angle = uint16_t(f * 500 + b * 37);
      const uint8_t bytes[5] = {0x12, uint8_t(0x30 + b), 0x05, uint8_t(angle), uint8_t(angle >> 8)};
      for (uint8_t v : bytes) d->BoneFramesGetRotations().AddItem(v);
      d->BoneFramesGetScales().AddItem(VVec3(1, 1, 1));
    }
  }
  return object;
}

// Entity whose 60 nodes, named as the animation's bones, are driven by one script holding a single
// AApplyBoneFrames item that refers to the animation.
struct SScene {
  SScene() {
    animation = MakeAnimation();
    entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
    entity->EntitySetModel(&model);
    for (uint32_t i = 0; i < kBones; ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(BoneName(i).c_str());
      // Bone 0 is the root and every later bone is the child of the one before, so the nodes form
      // a single chain.
      if (i) node->TreeSetParent(entity->EntityGetNode(i - 1, false));
      entity->EntitySetNode(i, node);
    }
    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbObjInitAttributes();
    ROrbScriptsData::CScript* s = group->OrbScriptsGetData()->ScriptsAppend("Play");
    // 1000 frames, so the benchmarks' time, which wraps past 900, stays inside the script.
    s->ScriptSetFrameCount(1000.0f);
    s->ScriptEditBegin();
    ROrbScriptsData::SScriptItem* item = s->ScriptAddItem();
    item->ItemSetClass(AApplyBoneFrames::StaticGetClass());
    item->params.ParamListFindNamed("BoneFrames")->ParamGetValue(0, true)->ValueSetObject(animation);
    s->ScriptEditEnd();
    entity->EntityAddScriptGroup(group, nullptr);
    process = s->EntScriptSpawnProcess(entity);
  }
  ~SScene() {
    delete process;
    delete entity;
    delete group;
    delete animation;
  }
  CChainModel model;
  ROrbBoneFrames* animation;
  ROrbEntity* entity;
  ROrbScripts* group;
  IEntScriptProcess* process;
};

// Time steps 0.37 per iteration and wraps to 0 past 900; each step sets the process's frame and
// evaluates it, all 60 bones counted as items.
void BM_ApplyBoneFrames(benchmark::State& state) {
  SScene scene;
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.37f;
    if (t > 900.0f) t = 0.0f;
    scene.process->EntScriptProcessSetFrame(t);
    benchmark::DoNotOptimize(scene.process->EntScriptProcessEval());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_ApplyBoneFrames);

void BM_PlainBoneFrames(benchmark::State& state) {
  SScene scene;
  ROrbBoneFramesData* d = scene.animation->BoneFramesGetData(false);
  std::vector<VCoords3> z(kBones), a(kBones), b(kBones), out(kBones), rest(kBones);
  for (uint32_t i = 0; i < kBones; ++i) rest[i] = scene.model.nodes[i]->NodeGetCoords(false);
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.37f;
    if (t > 900.0f) t = 0.0f;
    // Integer and fractional time: t = 31.45 gives frames 31 % 30 = 1 and 2, with f about 0.45.
    const uint32_t i = uint32_t(t);
    const float f = t - float(i);
    d->BoneFramesDecode(0, z.data(), kBones);
    d->BoneFramesDecode(i % kFrames, a.data(), kBones);
    d->BoneFramesDecode((i + 1) % kFrames, b.data(), kBones);
    for (uint32_t k = 0; k < kBones; ++k) {
      const VCoords3& r = rest[k];
      // Lays a decoded local transform over the bone's rest pose: its origin scaled by the rest
      // scale and carried along the rest axes, its axes rotated into the rest axes; the result
      // keeps a default scale.
      auto compose = [&](const VCoords3& c) {
        VCoords3 o;
        o.origin = r.origin + r.axes.x * (c.origin.x * r.scale.x) + r.axes.y * (c.origin.y * r.scale.y) +
                   r.axes.z * (c.origin.z * r.scale.z);
        auto axis = [&](const VVec3& v) { return r.axes.x * v.x + r.axes.y * v.y + r.axes.z * v.z; };
        o.axes = VAxes3(axis(c.axes.x), axis(c.axes.y), axis(c.axes.z));
        return o;
      };
      const VCoords3 ca = compose(a[k]), cb = compose(b[k]);
      // Axes blend through ABIL_InterpolateAxes and origins linearly by f; scale is fixed at 1.
      out[k] = VCoords3(ABIL_InterpolateAxes(ca.axes, cb.axes, f), ca.origin * (1.0f - f) + cb.origin * f,
                        VVec3(1, 1, 1));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_PlainBoneFrames);

}  // namespace

BENCHMARK_MAIN();
