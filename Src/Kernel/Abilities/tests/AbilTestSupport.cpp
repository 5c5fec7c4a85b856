/*
 * Builds ability test scenes in code and drives them. NewScripts, AddScript and AddItem assemble a
 * scripts object, its scripts and their timed items. The test attaches the group to an entity from
 * NewEntity, then Play spawns a process on channel 0 and EvalAt steps it one frame at a time. The
 * probe ability counts evaluations in a static counter and reports its "Use" parameter.
 * ScopedAppName puts a library application object in place for one scope.
 */
#include "AbilTestSupport.h"

#include "Abilities/AbilParams.h"

namespace abiltest {

ROrbScripts* NewScripts(const char* name) {
  auto* scripts = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
  scripts->OrbItemSetName(COrbRefString(name));
  scripts->OrbObjInitAttributes();
  return scripts;
}

ROrbEntity* NewEntity() { return static_cast<ROrbEntity*>(ROrbEntity::StaticNew()); }

CScript* AddScript(ROrbScripts* group, const char* name, float frames) {
  CScript* s = group->OrbScriptsGetData()->ScriptsAppend(name);
  s->ScriptSetFrameCount(frames);
  return s;
}

SScriptItem* AddItem(CScript* script, AClass* cls, uint32_t thread, float start,
                     const std::function<void(AClass::CParamList&)>& set) {
  // The parameter callback runs before ScriptEditEnd, so the class, thread, start frame and
  // parameters are all set when the edit closes.
  script->ScriptEditBegin();
  SScriptItem* item = script->ScriptAddItem();
  item->ItemSetClass(cls);
  item->thread = thread;
  item->startFrame = start;
  if (set) set(item->params);
  script->ScriptEditEnd();
  return item;
}

AClass::IParamValue* Value(AClass::CParamList& params, const char* name) {
  AClass::IParam* param = params.ParamListFindNamed(name);
  // EXPECT rather than ASSERT lets the helper return. A missing name records a nonfatal failure
  // that carries the name, and the helper then yields null.
  EXPECT_NE(param, nullptr) << name;
  return param ? param->ParamGetValue(0, true) : nullptr;
}

IEntScriptProcess* Play(ROrbEntity* entity, const char* script) {
  IEntScript* s = entity->EntityGetScriptNamed(script);
  EXPECT_NE(s, nullptr) << script;
  IEntScriptProcess* process = s ? s->EntScriptSpawnProcess(entity) : nullptr;
  // The old process is read before the channel is overwritten and deleted only after, so channel 0
  // never points at a deleted process. When the script is missing, null goes on the channel and
  // the old process is still deleted.
  IEntScriptProcess* old = entity->EntityGetProcess(0, false);
  entity->EntitySetProcess(0, process, false);
  delete old;
  return process;
}

bool EvalAt(IEntScriptProcess* process, float frame) {
  process->EntScriptProcessSetFrame(frame);
  return process->EntScriptProcessEval();
}

void ExpectNear(const VVec3& have, const VVec3& want, float tolerance) {
  EXPECT_NEAR(have.x, want.x, tolerance);
  EXPECT_NEAR(have.y, want.y, tolerance);
  EXPECT_NEAR(have.z, want.z, tolerance);
}

void ExpectSameAxes(const VAxes3& have, const VAxes3& want, float tolerance) {
  for (uint32_t r = 0; r < 3; ++r) ExpectNear(have[r], want[r], tolerance);
}

// Tests set this to 0 before the evaluations they count.
int AAbilTestProbe::sEvals = 0;

TRV_IMPLEMENT_ABILITY(AAbilTestProbe)

void AAbilTestProbe::StaticClassInit() {
  sClass->AbilityClassSetNames("AbilTestProbe", "Probe");
  sClass->AbilityClassSetCategoryName("Ability Test");
  sClass->AbilityClassAddParamInteger("Use", 1, "Vertex use reported for every buffer");
}

bool AAbilTestProbe::AbilityEval() {
  ++sEvals;
  return true;
}

EEntVertexEvalBufferUse AAbilTestProbe::AbilityVertexEvalGetUse(EEntVertexEvalBuffer) {
  // The integer parameter is cast straight to the use enum. The buffer argument is ignored, so
  // every buffer gets the same answer.
  return EEntVertexEvalBufferUse(ABIL_ParamInt(this, "Use", 0));
}

class ScopedAppName::CApp final : public ILibApp {
 public:
  explicit CApp(const char* name) : mName(name) {}
  const char* AppGetName(bool) override { return mName.c_str(); }
  float AppGetVersion() override { return 1.0f; }
  void AppQuit() override {}
  // Errors the library reports through the application become test failures.
  void AppErrorf(const char* text) override { ADD_FAILURE() << text; }
  uint32_t AppArgc() override { return 0; }
  const char* AppArgv(uint32_t) override { return nullptr; }

 private:
  std::string mName;
};

ScopedAppName::ScopedAppName(const char* name) : mApp(new CApp(name)) { LIB_SetApp(mApp); }
ScopedAppName::~ScopedAppName() {
  // The library is cleared before the object is deleted, so it never keeps a pointer to a freed
  // application.
  LIB_SetApp(nullptr);
  delete mApp;
}

}  // namespace abiltest
