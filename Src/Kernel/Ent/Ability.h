// AAbility: the base of every ability, the behaviour a script thread runs while
// its timeline is inside one script item.
//
// Life of an ability: the thread makes it through its class's factory, binds it to
// itself and to the item's parameter list (AbilityCreate) and calls AbilityInit.
// False there deletes it at once, without AbilityExit. Otherwise it receives
// AbilityEval every evaluation pass and the vertex calls when the entity evaluates
// vertices, and AbilityExit exactly once before the thread deletes it. The thread
// owns its ability; abilities are never copied.
//
// Declaring an ability X:
//
//   class X : public AAbility {
//     TRV_DECLARE_CLASS(X, AClass)
//     ...
//   };
//
// and in its source file TRV_IMPLEMENT_ABILITY(X) with `void X::StaticClassInit()`,
// which fills sClass: names, category, description, parameters.
#pragma once

#include <cstdint>

#include "Core/Object.h"
#include "Ent/AbilityClass.h"
#include "Ent/EntScript.h"

namespace TRV {

class REntEntity;

class AAbility : public RObject {
  TRV_DECLARE_CLASS(AAbility, AClass)

 public:
  ~AAbility() override;
  AAbility(const AAbility&) = delete;
  AAbility& operator=(const AAbility&) = delete;

  // Reads the parameters and prepares; false rejects the item. Base: true.
  virtual bool AbilityInit();
  // One evaluation pass; the process ORs the answers. Base: false.
  virtual bool AbilityEval();
  // How the ability uses `buffer`. Base: none.
  virtual EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer);
  // Changes the entity's vertex buffers. Base: false.
  virtual bool AbilityVertexEval(CEntVertexEval& eval);
  // Called once before an initialised ability is deleted; the result is ignored.
  // Base: true.
  virtual bool AbilityExit();

  // Binds the ability to its thread and its item's parameters (neither owned).
  void AbilityCreate(IEntScriptThread* thread, AClass::CParamList* params) {
    mThread = thread;
    mParams = params;
  }
  IEntScriptThread* AbilityGetThread() const { return mThread; }
  AClass::CParamList* AbilityGetParams() const { return mParams; }
  // The entity whose process runs the ability; null while unbound.
  REntEntity* AbilityGetEntity();
  // The bound parameter of that name; null when unbound or absent.
  AClass::IParam* AbilityFindParam(const char* name);

 protected:
  AAbility();

 private:
  IEntScriptThread* mThread = nullptr;  // not owned
  AClass::CParamList* mParams = nullptr;  // the item's; not owned
};

}  // namespace TRV

// The record, its registration at load and the factory of ability class X.
#define TRV_IMPLEMENT_ABILITY(X)                       \
  TRV_IMPLEMENT_CLASS_RECORD(X, ::TRV::AAbility, ::TRV::AClass) \
  TRV_IMPLEMENT_CLASS_NEW(X)
