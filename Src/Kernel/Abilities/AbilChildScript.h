// AExecChildScript: runs another script of the same entity as a child process that
// follows the frame of the item that started it.
//
// The ability owns its child process and drives it alone: the child is never put
// on a channel of the entity. Child scripts nest at most kMaxDepth deep, so that a
// script that contains itself (directly or through other child scripts) stops
// instead of spawning without end.
#pragma once

#include <cstdint>

#include "Ent/Ability.h"

namespace TRV {

class AExecChildScript : public AAbility {
  TRV_DECLARE_CLASS(AExecChildScript, AClass)

 public:
  // Deepest nesting of child scripts; the next AbilityInit fails.
  static constexpr uint32_t kMaxDepth = 16;

  AExecChildScript() = default;
  // Deletes the child process.
  ~AExecChildScript() override;

  // Reads RateMultiplier and StartFrame, finds the script named by ScriptName
  // ("attachment:script" accepted) and spawns its child process; false when there
  // is no such script, no process could be made, or the nesting is too deep.
  bool AbilityInit() override;
  // Moves the child to f mod n (f = thread frame x rate + start, n the child
  // script's frame count; a count that is not a positive number gives frame 0),
  // copies the parent's blend and blend time and evaluates the child.
  bool AbilityEval() override;
  EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;
  bool AbilityVertexEval(CEntVertexEval& eval) override;
  // Deletes the child; true.
  bool AbilityExit() override;

  // The child process (owned); null when none.
  IEntScriptProcess* ChildGetProcess() const { return mChild; }
  // The child frame for thread frame `frame`, as AbilityEval computes it for a
  // child script of `count` frames.
  float ChildFrameFor(float frame, float count) const;

 private:
  IEntScriptProcess* mChild = nullptr;  // owned
  float mRateMultiplier = 1.0f;
  float mStartFrame = 0.0f;
};

}  // namespace TRV
