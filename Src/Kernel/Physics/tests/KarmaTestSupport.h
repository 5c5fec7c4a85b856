// Shared pieces of the Karma tests: an entity of named nodes whose model's rest
// nodes mirror them, carrying a ragdoll through the attribute "Ragdoll", and a
// host's own physics environment.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../Abilities/tests/NodeChainScene.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Physics/KarmaEnvironment.h"
#include "Physics/KarmaState.h"
#include "Physics/OrbRagdoll.h"
#include "karma/Karma.h"

namespace TRV {

// The object an entity of these tests is built from: it only carries attributes.
class RKarmaTestHolder : public ROrbObject {
  TRV_DECLARE_CLASS(RKarmaTestHolder, ROrbObjectClass)
};

}  // namespace TRV

namespace karmatest {

using namespace TRV;

// Records the physics layer's calls while a test runs, and checks that the test
// gave the shared environment back.
class KarmaTest : public ::testing::Test {
 protected:
  void SetUp() override { karma::CallLog::Start(); }
  void TearDown() override {
    karma::CallLog::Stop();
    karma::CallLog::Take();
    EXPECT_EQ(KarmaEnvGet().RefCount, 0) << "a test left the shared environment held";
  }
};

// A node: name, parent index (-1 for a root), frame relative to the parent, in the
// entity and in the rest pose alike.
using abiltest::SNodeSpec;

// A frame at `origin` with the given axes and scale.
inline VCoords3 At(float x, float y, float z, const VAxes3& axes = VAxes3(), VVec3 scale = VVec3(1, 1, 1)) {
  return VCoords3(axes, VVec3(x, y, z), scale);
}

inline void ExpectVec(const VVec3& have, const VVec3& want, float tolerance = 1e-4f) {
  EXPECT_NEAR(have.x, want.x, tolerance);
  EXPECT_NEAR(have.y, want.y, tolerance);
  EXPECT_NEAR(have.z, want.z, tolerance);
}

// Where a body is, in Karma space.
inline VVec3 BodyPosition(MdtBodyID body) {
  float p[3];
  MdtBodyGetPosition(body, p);
  return VVec3(p[0], p[1], p[2]);
}

// An entity of named nodes and its ragdoll. The model's rest nodes copy the specs
// unless `restNodes` limits them to the first few.
class KarmaScene {
 public:
  explicit KarmaScene(const std::vector<SNodeSpec>& specs, size_t restNodes = size_t(-1)) {
    std::vector<SNodeSpec> rest(specs.begin(), specs.begin() + std::min(restNodes, specs.size()));
    model = new abiltest::CNodeChainModel(rest);
    holder = static_cast<RKarmaTestHolder*>(RKarmaTestHolder::StaticNew());
    holder->OrbItemSetName(COrbRefString("Holder"));
    ragdoll = static_cast<ROrbRagdoll*>(ROrbRagdoll::StaticNew());
    ragdoll->OrbItemSetName(COrbRefString("Doll"));
    ragdoll->OrbObjInitAttributes();
    IOrbAttrTable* attributes = holder->OrbObjGetAttributes();
    attributes->AttrTableSetObject(attributes->AttrTableFindOrAdd("Ragdoll", 0), ragdoll);
    entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
    entity->EntitySetModel(model);
    entity->EntitySetBlueprint(holder);
    for (uint32_t i = 0; i < specs.size(); ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetName(specs[i].name);
      if (specs[i].parent >= 0) node->TreeSetParent(entity->EntityGetNode(uint32_t(specs[i].parent), false));
      node->NodeSetCoords(specs[i].local, false);
      entity->EntitySetNode(i, node);
    }
  }
  ~KarmaScene() {
    delete entity;
    delete model;
    delete ragdoll;
    delete holder;
  }
  KarmaScene(const KarmaScene&) = delete;
  KarmaScene& operator=(const KarmaScene&) = delete;

  TDatArray<SOrbRagdollSolid>& Solids() { return ragdoll->RagdollGetData(false)->RagdollGetSolids(); }
  TDatArray<SOrbRagdollJoint>& Joints() { return ragdoll->RagdollGetData(false)->RagdollGetJoints(); }

  SOrbRagdollSolid& AddSolid(const char* bone, EOrbRagdollSolidType type, float mass = 1.0f,
                             VVec3 dims = VVec3(10, 10, 10)) {
    SOrbRagdollSolid& s = Solids()[Solids().AddDefault(1)];
    s.SolidType = uint32_t(type);
    s.ParentBone = bone;
    s.Mass = mass;
    s.Dimensions[0] = dims.x;
    s.Dimensions[1] = dims.y;
    s.Dimensions[2] = dims.z;
    return s;
  }
  SOrbRagdollJoint& AddJoint(EOrbRagdollJointType type, const char* bone, const char* first, const char* second) {
    SOrbRagdollJoint& j = Joints()[Joints().AddDefault(1)];
    j.JointType = uint32_t(type);
    j.ParentBone = bone;
    j.LinkBones.First = first;
    j.LinkBones.Second = second;
    return j;
  }

  abiltest::CNodeChainModel* model;
  RKarmaTestHolder* holder;
  ROrbRagdoll* ragdoll;
  ROrbEntity* entity;
};

// A KarmaScene whose entity runs scripts of one group: the scripts are made with
// AddScript and their items with AddItem; Play places a new process of a script on
// a channel (the entity owns it).
class ScriptScene : public KarmaScene {
 public:
  typedef ROrbScriptsData::CScript CScript;
  typedef ROrbScriptsData::SScriptItem SScriptItem;

  explicit ScriptScene(const std::vector<SNodeSpec>& specs) : KarmaScene(specs) {
    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbItemSetName(COrbRefString("Group"));
    group->OrbObjInitAttributes();
    entity->EntityAddScriptGroup(group, nullptr);
  }
  ~ScriptScene() {
    delete entity;  // its processes end (and their abilities exit) while the scripts exist
    entity = nullptr;
    delete group;
  }

  CScript* AddScript(const char* name, float frames, float rate = 30.0f) {
    CScript* script = group->OrbScriptsGetData()->ScriptsAppend(name);
    script->ScriptSetFrameCount(frames);
    script->ScriptSetFrameRate(rate);
    return script;
  }
  // An item of `cls` on `thread` from `start`; `set` changes its parameters.
  template <typename F>
  SScriptItem* AddItem(CScript* script, AClass* cls, uint32_t thread, float start, F set) {
    script->ScriptEditBegin();
    SScriptItem* item = script->ScriptAddItem();
    item->ItemSetClass(cls);
    item->thread = thread;
    item->startFrame = start;
    set(item->params);
    script->ScriptEditEnd();
    return item;
  }
  SScriptItem* AddItem(CScript* script, AClass* cls, uint32_t thread = 0, float start = 0.0f) {
    return AddItem(script, cls, thread, start, [](AClass::CParamList&) {});
  }
  // A new process of `script` on `channel`, replacing (and deleting) the one there.
  IEntScriptProcess* Play(const char* script, uint32_t channel = 0) {
    IEntScript* s = entity->EntityGetScriptNamed(script);
    EXPECT_NE(s, nullptr) << script;
    IEntScriptProcess* process = s ? s->EntScriptSpawnProcess(entity) : nullptr;
    IEntScriptProcess* old = entity->EntityGetProcess(channel, false);
    entity->EntitySetProcess(channel, process, false);
    delete old;
    return process;
  }
  // Ends the process on `channel`.
  void Stop(uint32_t channel = 0) {
    IEntScriptProcess* old = entity->EntityGetProcess(channel, false);
    entity->EntitySetProcess(channel, nullptr, false);
    delete old;
  }

  ROrbScripts* group;
};

// Sets value `index` of parameter `name`.
inline void SetParam(AClass::CParamList& params, const char* name, uint32_t index, float value) {
  AClass::IParam* param = params.ParamListFindNamed(name);
  ASSERT_NE(param, nullptr) << name;
  param->ParamGetValue(index, true)->ValueSetFloat(value);
}
inline void SetParamText(AClass::CParamList& params, const char* name, const char* value) {
  AClass::IParam* param = params.ParamListFindNamed(name);
  ASSERT_NE(param, nullptr) << name;
  param->ParamGetValue(0, true)->ValueSetText(value);
}

// A host's own physics environment of the given capacities.
struct HostEnvironment {
  explicit HostEnvironment(uint32_t bodies = 50, uint32_t constraints = 50, uint32_t models = 50) {
    world = MdtWorldCreate(bodies, constraints, 1, 1);
    framework = McdInit(20, models, 0, 1);
    McdPrimitivesRegisterTypes(framework);
    McdPrimitivesRegisterInteractions(framework);
    space = McdSpaceAxisSortCreate(framework, 7, 100, 100);
    bridge = MstBridgeCreate(framework, 1);
  }
  ~HostEnvironment() {
    MstBridgeDestroy(bridge);
    MdtWorldDestroy(world);
    McdSpaceDestroy(space);
    McdTerm(framework);
  }
  HostEnvironment(const HostEnvironment&) = delete;
  HostEnvironment& operator=(const HostEnvironment&) = delete;

  // A set-up property pointing at this environment, in an identity Karma frame.
  RKarmaSetupProp* NewProperty() {
    auto* prop = new RKarmaSetupProp;
    prop->Framework = &framework;
    prop->Space = &space;
    prop->Bridge = &bridge;
    prop->World = &world;
    return prop;
  }

  MdtWorldID world;
  McdFrameworkID framework;
  McdSpaceID space;
  MstBridgeID bridge;
};

// How many entries of `names` equal `name`.
inline int CountOf(const std::vector<std::string>& names, const std::string& name) {
  int n = 0;
  for (const std::string& s : names) n += s == name;
  return n;
}

}  // namespace karmatest
