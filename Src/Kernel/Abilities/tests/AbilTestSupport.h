// Shared pieces of the ability library's tests: entities with scripts built in
// code, a probe ability, and a host name for the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Core/Lib.h"
#include "Ent/Ability.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"

namespace abiltest {

using namespace TRV;

typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

// A new scripts object named `name` (no parent); delete it when done.
ROrbScripts* NewScripts(const char* name);
ROrbEntity* NewEntity();

// A new script of `group`, `frames` long.
CScript* AddScript(ROrbScripts* group, const char* name, float frames);

// Appends an item of `cls` on `thread` starting at `start`; `set` fills its
// parameters. A null class makes a gap (an item that runs nothing).
SScriptItem* AddItem(CScript* script, AClass* cls, uint32_t thread, float start,
                     const std::function<void(AClass::CParamList&)>& set = {});

// Value 0 of parameter `name` of a parameter list.
AClass::IParamValue* Value(AClass::CParamList& params, const char* name);

// A process of the script named `script` on `entity`, placed on channel 0 (the
// entity owns it; the process it replaces there is deleted).
IEntScriptProcess* Play(ROrbEntity* entity, const char* script);

// Sets the process frame and evaluates once; the result of the evaluation.
bool EvalAt(IEntScriptProcess* process, float frame);

// Each component of `have` within `tolerance` of `want`; for axes, each axis.
void ExpectNear(const VVec3& have, const VVec3& want, float tolerance = 1e-4f);
void ExpectSameAxes(const VAxes3& have, const VAxes3& want, float tolerance = 1e-4f);

// "AbilTestProbe": reports parameter "Use" (integer) for every vertex buffer and
// counts evaluations in sEvals.
class AAbilTestProbe : public AAbility {
  TRV_DECLARE_CLASS(AAbilTestProbe, AClass)

 public:
  bool AbilityEval() override;
  EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;

  static int sEvals;
};

// Installs an application object whose short name is `name` for the scope.
class ScopedAppName {
 public:
  explicit ScopedAppName(const char* name);
  ~ScopedAppName();
  ScopedAppName(const ScopedAppName&) = delete;
  ScopedAppName& operator=(const ScopedAppName&) = delete;

 private:
  class CApp;
  CApp* mApp;
};

}  // namespace abiltest
