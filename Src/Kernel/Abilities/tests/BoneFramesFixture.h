// Bone frames built in code for the bone-frame and lip-sync tests: keys per bone and
// frame packed into a bone-frames object, and a model with the rest nodes
// Root - Arm - Hand.
#pragma once

#include <cstdint>
#include <vector>

#include "../../Ent/tests/EntDoubles.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace abiltest {

using namespace TRV;

// One bone's components in one frame; absent ones are left out.
struct SKey {
  bool t = false;
  float x = 0;  // translation (x, 0, 0)
  bool r = false;
  uint16_t angle = 0;  // rotation about `axis`, 65536 per turn
  bool s = false;
  float scale = 1;
  int axis = 1;  // 0 (1, 0, 1), 1 y, 2 z
};
constexpr uint16_t kDeg45 = 8192, kDeg90 = 16384;

// Fills the data of `object` with `names` and frames[f][bone] keys; returns it.
inline ROrbBoneFrames* FillFrames(ROrbBoneFrames* object, const std::vector<const char*>& names,
                                  const std::vector<std::vector<SKey>>& frames) {
  ROrbBoneFramesData* d = object->BoneFramesGetData(false);
  for (const char* n : names) d->BoneFramesGetBoneNames().AddItem(COrbRefString(n));
  const uint32_t m = d->BoneFramesGetMaskBytes();
  for (const auto& frame : frames) {
    ROrbBoneFramesData::SFrame rec;
    rec.firstTranslation = d->BoneFramesGetTranslations().GetCount();
    rec.firstRotation = d->BoneFramesGetRotations().GetCount() / 5;
    rec.firstScale = d->BoneFramesGetScales().GetCount();
    d->BoneFramesGetFrames().AddItem(rec);
    const uint32_t row = d->BoneFramesGetTranslateMask().GetCount();
    d->BoneFramesGetTranslateMask().AddZeroed(m);
    d->BoneFramesGetRotateMask().AddZeroed(m);
    d->BoneFramesGetScaleMask().AddZeroed(m);
    for (uint32_t b = 0; b < frame.size(); ++b) {
      const SKey& k = frame[b];
      const uint8_t bit = uint8_t(1u << (b & 7));
      if (k.t) {
        d->BoneFramesGetTranslateMask()[row + (b >> 3)] |= bit;
        d->BoneFramesGetTranslations().AddItem(VVec3(k.x, 0, 0));
      }
      if (k.r) {
        d->BoneFramesGetRotateMask()[row + (b >> 3)] |= bit;
        // Axis codes: a = 1023 the axis (1, 0, 1); b = 2046 the axis (0, 1, 0); 0 the
        // axis (0, 0, 1).
        const uint32_t code = k.axis == 0 ? 1023u << 11 : k.axis == 1 ? 2046u : 0u;
        const uint8_t bytes[5] = {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16), uint8_t(k.angle),
                                  uint8_t(k.angle >> 8)};
        for (uint8_t v : bytes) d->BoneFramesGetRotations().AddItem(v);
      }
      if (k.s) {
        d->BoneFramesGetScaleMask()[row + (b >> 3)] |= bit;
        d->BoneFramesGetScales().AddItem(VVec3(k.scale, k.scale, k.scale));
      }
    }
  }
  return object;
}

// A new bone-frames object of `names` with frames[f][bone] keys.
inline ROrbBoneFrames* MakeFrames(const std::vector<const char*>& names, const std::vector<std::vector<SKey>>& frames) {
  return FillFrames(static_cast<ROrbBoneFrames*>(ROrbBoneFrames::StaticNew()), names, frames);
}

// A model whose rest nodes are Root(0) - Arm(1) - Hand(2), Arm's rest scale
// `restScale`.
class CBoneModel : public enttest::CEntTestModel {
 public:
  explicit CBoneModel(float restScale = 1.0f) {
    for (const char* n : {"Root", "Arm", "Hand"}) {
      nodes.push_back(new ROrbBoneHierarchyNode());
      nodes.back()->NodeSetName(n);
    }
    VCoords3 arm;
    arm.scale = VVec3(restScale, restScale, restScale);
    nodes[1]->NodeSetCoords(arm, false);
  }
  ~CBoneModel() override {
    for (auto* n : nodes) delete n;
  }
  uint32_t OrbModelGetNodeCount() override { return uint32_t(nodes.size()); }
  REntNode* OrbModelGetNode(uint32_t i) override { return i < nodes.size() ? nodes[i] : nullptr; }
  std::vector<ROrbBoneHierarchyNode*> nodes;
};

}  // namespace abiltest
