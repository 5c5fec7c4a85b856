/*
 * Gives the default answers of every AAbility hook: init and exit accept, while evaluation and
 * vertex evaluation report no change. The entity and parameter lookups go through the bound thread
 * and parameter list, and yield null while the ability is unbound.
 */
#include "Ent/Ability.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(AAbility, RObject, AClass)

AAbility::AAbility() = default;
AAbility::~AAbility() = default;

bool AAbility::AbilityInit() { return true; }
bool AAbility::AbilityEval() { return false; }
EEntVertexEvalBufferUse AAbility::AbilityVertexEvalGetUse(EEntVertexEvalBuffer) { return ENT_VERTEXEVAL_USE_NONE; }
bool AAbility::AbilityVertexEval(CEntVertexEval&) { return false; }
bool AAbility::AbilityExit() { return true; }

REntEntity* AAbility::AbilityGetEntity() {
  // The process comes from the thread and the entity from the process; a missing link at either
  // step yields null.
  IEntScriptProcess* process = mThread ? mThread->EntScriptThreadGetProcess() : nullptr;
  return process ? process->EntScriptProcessGetEntity() : nullptr;
}

AClass::IParam* AAbility::AbilityFindParam(const char* name) {
  return mParams ? mParams->ParamListFindNamed(name) : nullptr;
}

}  // namespace TRV
