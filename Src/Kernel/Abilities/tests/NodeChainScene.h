// An entity of named nodes built in code, with a model whose rest nodes mirror them,
// running one ability item from frame 0: the stage of the node-motion tests.
#pragma once

#include <functional>
#include <vector>

#include "../../Ent/tests/EntDoubles.h"
#include "AbilTestSupport.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace abiltest {

struct SNodeSpec {
  const char* name;
  int parent;      // index of the parent node; -1 for a root
  VCoords3 local;  // the pose, both the entity's and the rest pose
};

// A model whose rest nodes are the specs' nodes.
class CNodeChainModel : public enttest::CEntTestModel {
 public:
  explicit CNodeChainModel(const std::vector<SNodeSpec>& specs) {
    for (const SNodeSpec& s : specs) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(s.name);
      if (s.parent >= 0) node->TreeSetParent(nodes[size_t(s.parent)]);
      node->NodeSetCoords(s.local, false);
      nodes.push_back(node);
    }
  }
  ~CNodeChainModel() override {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
  }
  uint32_t OrbModelGetNodeCount() override { return uint32_t(nodes.size()); }
  REntNode* OrbModelGetNode(uint32_t i) override { return i < nodes.size() ? nodes[i] : nullptr; }
  std::vector<ROrbBoneHierarchyNode*> nodes;
};

struct NodeChainScene {
  NodeChainScene(const std::vector<SNodeSpec>& specs, AClass* cls,
                 const std::function<void(AClass::CParamList&)>& set, bool withModel = true)
      : model(withModel ? new CNodeChainModel(specs) : nullptr) {
    entity = NewEntity();
    if (model) entity->EntitySetModel(model);
    for (uint32_t i = 0; i < specs.size(); ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(specs[i].name);
      if (specs[i].parent >= 0) node->TreeSetParent(entity->EntityGetNode(uint32_t(specs[i].parent), false));
      node->NodeSetCoords(specs[i].local, false);
      entity->EntitySetNode(i, node);
    }
    group = NewScripts("G");
    item = AddItem(AddScript(group, "S", 1000.0f), cls, 0, 0.0f, set);
    entity->EntityAddScriptGroup(group, nullptr);
    process = Play(entity, "S");
  }
  ~NodeChainScene() {
    delete entity;
    delete model;
    delete group;
  }
  NodeChainScene(const NodeChainScene&) = delete;
  NodeChainScene& operator=(const NodeChainScene&) = delete;

  REntNode* Node(uint32_t i) { return entity->EntityGetNode(i, false); }
  // Evaluates at `frame` with the process blend `blend`.
  bool Eval(float frame, float blend = 1.0f) {
    process->EntScriptProcessSetBlend(blend);
    return EvalAt(process, frame);
  }

  CNodeChainModel* model;
  SScriptItem* item;  // the ability's item; its parameters may change between frames
  ROrbEntity* entity;
  ROrbScripts* group;
  IEntScriptProcess* process;
};

// A frame at `origin` with the axes `axes`, unit scale.
inline VCoords3 At(float x, float y, float z, const VAxes3& axes = VAxes3()) {
  return VCoords3(axes, VVec3(x, y, z), VVec3(1, 1, 1));
}

// Componentwise closeness of two sets of axes.
inline ::testing::AssertionResult AxesNear(const VAxes3& a, const VAxes3& b, float tolerance = 1e-5f) {
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t k = 0; k < 3; ++k)
      if (!(std::fabs(a[i][k] - b[i][k]) <= tolerance))
        return ::testing::AssertionFailure() << "row " << i << " component " << k << ": " << a[i][k] << " vs "
                                             << b[i][k];
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult VecNear(const VVec3& a, const VVec3& b, float tolerance = 1e-4f) {
  for (uint32_t k = 0; k < 3; ++k)
    if (!(std::fabs(a[k] - b[k]) <= tolerance))
      return ::testing::AssertionFailure() << "component " << k << ": " << a[k] << " vs " << b[k];
  return ::testing::AssertionSuccess();
}

}  // namespace abiltest
