/*
 * Runs another script of the entity as a child process that this item owns and drives alone.
 * AbilityInit spawns the process named by ScriptName. AbilityEval maps the parent thread's frame
 * onto the child's timeline, copies the parent's blend settings and evaluates it, and the
 * vertex-evaluation calls forward to it. The file counter gChildDepth, raised by SChildDepth
 * guards around spawning and evaluating, bounds nesting. The child is deleted by AbilityExit and
 * the destructor.
 */
#include "Abilities/AbilChildScript.h"

#include <cmath>

#include "Abilities/AbilParams.h"
#include "Core/Log.h"
#include "Orb/EntEntity.h"

namespace TRV {

namespace {

// Child scripts being started or driven right now, outermost first. Everything runs
// on the application thread; a chain of children spawning children while they
// initialise is what this depth bounds.
uint32_t gChildDepth = 0;

// Scope guard that counts one nesting level while it lives, so the count falls back on every
// return path; copying is deleted so one guard never decrements twice.
struct SChildDepth {
  SChildDepth() { ++gChildDepth; }
  ~SChildDepth() { --gChildDepth; }
  SChildDepth(const SChildDepth&) = delete;
  SChildDepth& operator=(const SChildDepth&) = delete;
};

}  // namespace

TRV_IMPLEMENT_ABILITY(AExecChildScript)

void AExecChildScript::StaticClassInit() {
  sClass->AbilityClassSetNames("ExecChildScript", "Execute Child Script");
  sClass->AbilityClassSetCategoryName("General Abilities");
  sClass->AbilityClassSetDescription("Executes another script as a child process of this thread");
  ABIL_DefaultText(sClass->AbilityClassAddParamString("ScriptName", 1, "Name of child script to execute"), "");
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat("RateMultiplier", 1, "Multiplies the child script playrate by this amount"),
      1.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("StartFrame", 1, "Frame in child script to begin execution"),
                    0.0f);
}

AExecChildScript::~AExecChildScript() { delete mChild; }

bool AExecChildScript::AbilityInit() {
  mRateMultiplier = ABIL_ParamFloat(this, "RateMultiplier", 1.0f);
  mStartFrame = ABIL_ParamFloat(this, "StartFrame", 0.0f);
  // Re-initialising drops the child of an earlier run before spawning, so none is leaked or driven
  // twice.
  delete mChild;
  mChild = nullptr;
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  const char* name = ABIL_ParamText(this, "ScriptName");
  IEntScript* script = entity->EntityGetScriptNamed(name);
  if (!script) return false;
  // Checked before this item's guard exists: with 16 guards already alive this item fails rather
  // than add a 17th level.
  if (gChildDepth >= kMaxDepth) {
    LOG_Logf("ExecChildScript: child script \"%s\" not started: child scripts nest deeper than %u",
             script->EntScriptGetName(), unsigned(kMaxDepth));
    return false;
  }
  SChildDepth depth;
  mChild = script->EntScriptSpawnProcess(entity);
  return mChild != nullptr;
}

float AExecChildScript::ChildFrameFor(float frame, float count) const {
  // Example: frame 10, rate 2, start 5 and a child of 8 frames give f 25 and child frame 25 mod 8
  // = 1.
  const double f = double(frame) * double(mRateMultiplier) + double(mStartFrame);
  const double n = double(count);
  if (!(n > 0.0)) return 0.0f;  // an empty child timeline has only frame 0
  if (f >= 0.0) return float(std::fmod(f, n));
  // fmod keeps the sign of a negative f, so it is folded from the top: f -3 with n 8 gives 8 - 3 =
  // 5.
  return float(n - std::fmod(-f, n));
}

bool AExecChildScript::AbilityEval() {
  IEntScript* script = mChild ? mChild->EntScriptProcessGetScript() : nullptr;
  if (!script) return false;
  IEntScriptThread* thread = AbilityGetThread();
  IEntScriptProcess* parent = thread ? thread->EntScriptThreadGetProcess() : nullptr;
  SChildDepth depth;
  mChild->EntScriptProcessSetFrame(
      ChildFrameFor(thread ? thread->EntScriptThreadGetFrame() : 0.0f, script->EntScriptGetFrameCount()));
  // Without a parent process the child keeps the blend and blend time it already had.
  if (parent) {
    mChild->EntScriptProcessSetBlend(parent->EntScriptProcessGetBlend());
    mChild->EntScriptProcessSetBlendTime(parent->EntScriptProcessGetBlendTime());
  }
  return mChild->EntScriptProcessEval();
}

EEntVertexEvalBufferUse AExecChildScript::AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) {
  return mChild ? mChild->EntScriptProcessVertexEvalGetUse(buffer) : ENT_VERTEXEVAL_USE_NONE;
}

bool AExecChildScript::AbilityVertexEval(CEntVertexEval& eval) {
  return mChild ? mChild->EntScriptProcessVertexEval(eval) : false;
}

bool AExecChildScript::AbilityExit() {
  delete mChild;
  mChild = nullptr;
  return true;
}

}  // namespace TRV
