// The entity window's test bench: a workspace with blueprints that carry scripts
// (each running an ability that counts its evaluations), a scripted agent whose
// channels the test sets by hand, and the fixture that opens the workspace and
// drives the window. Shared by the tests of the window and of its pages.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Time.h"
#include "Core/WinResources.h"
#include "EdTestSupport.h"
#include "Editor/EdEntityPages.h"
#include "Editor/EdEntityWindow.h"
#include "Editor/MeshGenerators.h"
#include "Editor/tests/MeshTestSupport.h"
#include "Ent/Ability.h"
#include "Ent/EntAgent.h"
#include "Ent/OrbAgent.h"
#include "Ent/OrbScripts.h"
#include "Orb/AttrTable.h"
#include "Orb/EntAttachment.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Orb/OrbEntityBases.h"
#include "View/EdRenderWindow.h"
#include "View/InBindMap.h"
#include "View/tests/TestClock.h"
#include "dinput7/ScriptedInput.h"
#include "win32/Display.h"

using namespace TRV;
using dinput7::ScriptedInput;
using win32::ScriptedUser;
namespace user = win32::user;

namespace entwintest {

// Evaluations per process.
inline std::map<IEntScriptProcess*, int> gEvals;

}  // namespace entwintest

// "EdTestEvalCount": counts the evaluations of the process that runs it.
class AEdTestEvalCount : public AAbility {
  TRV_DECLARE_CLASS(AEdTestEvalCount, AClass)

 public:
  bool AbilityEval() override {
    ++entwintest::gEvals[AbilityGetThread()->EntScriptThreadGetProcess()];
    return true;
  }
  // A later process may get the same address.
  bool AbilityExit() override {
    entwintest::gEvals.erase(AbilityGetThread()->EntScriptThreadGetProcess());
    return true;
  }
};

namespace entwintest {

// One channel of the scripted agent: what the test wants it to ask for.
struct SScriptedChannel final : IEntAgentChannel {
  uint32_t EntAgentChannelGetIndex() override { return index; }
  const char* EntAgentChannelGetName() override { return "ch"; }
  const char* EntAgentChannelGetScriptName() override { return script.c_str(); }
  float EntAgentChannelGetRate() override { return rate; }
  float EntAgentChannelGetBlend() override { return blend; }
  uint32_t EntAgentChannelGetFlags() override { return flags; }
  IEntAgentChannel* EntAgentChannelGetSyncChannel() override { return sync; }
  float EntAgentChannelGetStartFrame() override { return start; }
  uint32_t EntAgentChannelGetNotifyCount() override { return 0; }
  float EntAgentChannelGetNotifyTime(uint32_t) override { return 0.0f; }
  const char* EntAgentChannelGetNotifyText(uint32_t) override { return nullptr; }
  float EntAgentChannelGetKeep() override { return 0.0f; }
  IEntAgentAction* EntAgentChannelGetAction() override { return nullptr; }
  uint32_t EntAgentChannelGetLevel() override { return 0; }
  bool EntAgentChannelReset() override { return true; }

  uint32_t index = 0;
  std::string script;
  float rate = 1.0f, blend = 0.0f, start = 0.0f;
  uint32_t flags = 1;
  IEntAgentChannel* sync = nullptr;
};

// An input of the scripted agent: it takes any of its values (in any case) unless
// it is locked (flag 1) or local (flag 2).
struct SScriptedInput final : IEntAgentInput {
  uint32_t EntAgentInputGetIndex() override { return 0; }
  const char* EntAgentInputGetName() override { return name.c_str(); }
  uint32_t EntAgentInputGetValueCount() override { return uint32_t(values.size()); }
  const char* EntAgentInputGetValueName(uint32_t i) override { return i < values.size() ? values[i].c_str() : nullptr; }
  bool EntAgentInputSetValue(const char* to) override {
    offered.push_back(to ? to : "(null)");
    if (flags & 3) return false;
    for (const std::string& v : values)
      if (to && strcasecmp(v.c_str(), to) == 0) return value = v, true;
    return false;
  }
  const char* EntAgentInputGetValue() override { return value.c_str(); }
  bool EntAgentInputSetFlags(uint32_t f) override { return flags = f, true; }
  uint32_t EntAgentInputGetFlags() override { return flags; }

  std::string name;
  std::vector<std::string> values;
  std::string value;
  uint32_t flags = 0;
  std::vector<std::string> offered;  // every value the client tried
};

// An action of the scripted agent that counts its runs.
struct SScriptedAction final : IEntAgentAction {
  const char* EntAgentActionGetName() override { return name.c_str(); }
  float EntAgentActionExecute(IEntAgent*) override { return ++runs, 0.0f; }

  std::string name;
  int runs = 0;
};

// An agent whose two channels, inputs, actions and generation the test sets by
// hand, which takes the key "Q", counts its ticks and keeps the immediate actions
// it was given.
class CScriptedAgent final : public IEntAgent {
 public:
  CScriptedAgent() {
    for (uint32_t i = 0; i < 2; ++i) channels[i].index = i;
  }
  bool EntAgentRelease() override {
    delete this;
    return true;
  }
  uint32_t EntAgentGetGeneration() override { return generation; }
  REntEntity* EntAgentGetEntity() override { return nullptr; }
  bool EntAgentTick(float) override { return ++ticks, true; }
  bool EntAgentKeyEvent(const char* key, bool release) override {
    keys.push_back(std::string(release ? "-" : "+") + (key ? key : "(null)"));
    return key && std::string(key) == "Q";
  }
  uint32_t EntAgentGetChannelCount() override { return 2; }
  IEntAgentChannel* EntAgentGetChannel(uint32_t i) override { return i < 2 ? &channels[i] : nullptr; }
  IEntAgentChannel* EntAgentGetChannelNamed(const char*) override { return nullptr; }
  uint32_t EntAgentGetInputCount() override { return uint32_t(inputs.size()); }
  IEntAgentInput* EntAgentGetInput(uint32_t i) override { return i < inputs.size() ? inputs[i].get() : nullptr; }
  IEntAgentInput* EntAgentGetInputNamed(const char*) override { return nullptr; }
  uint32_t EntAgentGetActionCount() override { return uint32_t(actions.size()); }
  IEntAgentAction* EntAgentGetAction(uint32_t i) override { return i < actions.size() ? actions[i].get() : nullptr; }
  IEntAgentAction* EntAgentGetActionNamed(const char*) override { return nullptr; }
  float EntAgentExecuteImmediateAction(const char* text) override {
    immediate.push_back(text ? text : "(null)");
    return 0.0f;
  }
  bool EntAgentLoadState(IFileRead*) override { return false; }
  bool EntAgentSaveState(IFileWrite*) override { return false; }

  SScriptedChannel channels[2];
  int ticks = 0;
  std::vector<std::string> keys;  // "+NAME" pressed, "-NAME" released
  uint32_t generation = 1;
  std::vector<std::unique_ptr<SScriptedInput>> inputs;    // a null entry: no record
  std::vector<std::unique_ptr<SScriptedAction>> actions;  // a null entry: no record
  std::vector<std::string> immediate;                     // the texts run, in order

 private:
  ~CScriptedAgent() = default;
};

}  // namespace entwintest

// The workspace object that gives entities a scripted agent.
class REdTestScriptedAgent : public ROrbAgentBase {
  TRV_DECLARE_CLASS(REdTestScriptedAgent, ROrbObjectClass)

 public:
  IEntAgent* OrbAgentCreateEntAgent(REntEntity*, TDatArray<COrbRefString>&) override { return new entwintest::CScriptedAgent; }
};

namespace entwintest {

struct SScriptSpec {
  const char* name;
  float frames, rate;
};

class EntityWindowTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ScriptedInput::Reset();
    TestClockInstall();
    gEvals.clear();
    scene = MakeWorkspace("scene", "Scene");
  }
  void TearDown() override {
    EditorTest::TearDown();
    ScriptedInput::Reset();
    TestClockRemove();
  }
  void Open() {
    Init();
    ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
    ScriptedUser::RunUntilIdle();
    ASSERT_NE(Window(), nullptr);
    ASSERT_NE(Render(), nullptr);
    file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(ED_GetWorkspace());
    file->OrbItemSetName(COrbRefString("Shapes.orb"));
  }
  WEdEntityWindow* Window() { return static_cast<WEdEntityWindow*>(ED_GetEntityWindow()); }
  WEdRenderWindow* Render() { return static_cast<WEdRenderWindow*>(ED_GetRenderWindow()); }
  HWND Hwnd() { return Window()->WindowGetHandle(); }
  REntEntity* Entity() { return Window()->EntityGetEntity(); }
  WEdEntityAgentDialog* AgentPage() { return Window()->EntityGetAgentPage(); }
  WEdEntityScriptsDialog* ScriptsPage() { return Window()->EntityGetScriptsPage(); }
  CScriptedAgent* Agent() { return static_cast<CScriptedAgent*>(Entity()->EntityGetAgent()); }

  // A plane blueprint `name` with a script group of `scripts`, each running the
  // counting ability over its whole length.
  ROrbBlueprint* MakeBlueprint(const char* name, const std::vector<SScriptSpec>& scripts) {
    EXPECT_TRUE(MESH_CreatePlane(file, name, 10.0f, 1, 1));
    ROrbBlueprint* blueprint = meshtest::NewestSet(file).blueprint;
    auto* group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbItemSetParent(file);
    group->OrbItemSetName(COrbRefString((std::string(name) + "Moves").c_str()));
    group->OrbObjInitAttributes();
    for (const SScriptSpec& spec : scripts) {
      ROrbScriptsData::CScript* script = group->OrbScriptsGetData()->ScriptsAppend(spec.name);
      script->ScriptSetFrameCount(spec.frames);
      script->ScriptSetFrameRate(spec.rate);
      script->ScriptEditBegin();
      script->ScriptAddItem()->ItemSetClass(AEdTestEvalCount::StaticGetClass());
      script->ScriptEditEnd();
    }
    Set(blueprint, "Scripts", 0, group);
    return blueprint;
  }
  static void Set(ROrbObject* on, const char* name, uint32_t index, ROrbObject* value) {
    IOrbAttrTable* table = on->OrbObjGetAttributes();
    table->AttrTableSetObject(table->AttrTableFindOrAdd(name, index), value);
  }
  // "Hero" with a scripted agent and the scripts the driving cases use, carrying a
  // mimicking "Sword" (which knows walk but not run) and a proxied "Shield".
  ROrbBlueprint* MakeHero() {
    const SScriptSpec moves[] = {{"walk", 32, 8}, {"run", 32, 8}, {"jump", 4, 8}, {"half", 30, 8}, {"zero", 0, 8}};
    ROrbBlueprint* hero = MakeBlueprint("Hero", {std::begin(moves), std::end(moves)});
    ROrbBlueprint* sword = MakeBlueprint("Sword", {{"walk", 32, 8}, {"Spin", 16, 8}});
    ROrbBlueprint* shield = MakeBlueprint("Shield", {{"walk", 32, 8}});
    auto* agent = static_cast<REdTestScriptedAgent*>(REdTestScriptedAgent::StaticNew());
    agent->OrbItemSetParent(file);
    agent->OrbItemSetName(COrbRefString("Brain"));
    Set(hero, "Agent", 0, agent);
    IOrbAttrTable* h = hero->OrbObjGetAttributes();
    Set(hero, "AttachBlueprint", 0, sword);
    h->AttrTableSetStringNamed("AttachName", 0, "sword");
    h->AttrTableSetIntNamed("AttachScriptMimic", 0, 1);
    Set(hero, "AttachBlueprint", 1, shield);
    h->AttrTableSetStringNamed("AttachName", 1, "shield");
    h->AttrTableSetIntNamed("AttachScriptProxy", 1, 1);
    return hero;
  }
  REntEntity* Child(uint32_t attachment) {
    return Entity()->EntityGetAttachment(attachment)->AttachmentGetChildEntity();
  }
  // Starts `script` by hand in `channel` of `entity`.
  static IEntScriptProcess* Start(REntEntity* entity, uint32_t channel, const char* script) {
    IEntScriptProcess* process = entity->EntityGetScriptNamed(script)->EntScriptSpawnProcess(entity);
    entity->EntitySetProcess(channel, process, false);
    return process;
  }
  static std::string Name(IEntScriptProcess* process) {
    return process ? process->EntScriptProcessGetScript()->EntScriptGetName() : "";
  }
  // Brings the "Agent" tab to the front, as a click on it does.
  void ShowAgentPage() { ScriptedUser::Perform(Hwnd(), user::Select(1174, 1)); }
  // One editor pass through the main loop's tick.
  void Pass(float seconds) {
    TestClock::count += int64_t(std::lround(seconds * 1000.0f));
    TIME_Tick();
    ED_Tick();
  }

  std::string scene;
  ROrbFile* file = nullptr;  // belongs to the workspace
};

}  // namespace entwintest
