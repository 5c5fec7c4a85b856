// The run-time agent as the entity and its clients see it: IEntAgent with the
// channel, input and action objects it hands out.
//
// An agent belongs to its entity, which releases it (EntAgentRelease) when it is
// destroyed. The agent never plays scripts itself: its output is the channel
// records, from which the entity's client starts, blends and advances the script
// processes of each channel. Names compare without regard to case; a null or empty
// name finds nothing.
#pragma once

#include <cstdint>

namespace TRV {

class IEntAgent;
class IFileRead;
class IFileWrite;
class REntEntity;

// An action of the agent's compiled script.
class IEntAgentAction {
 public:
  virtual const char* EntAgentActionGetName() = 0;
  // Runs the action on `agent`: the keep of the first channel the run claimed, 0.0
  // when it claimed none, failed or `agent` is null.
  virtual float EntAgentActionExecute(IEntAgent* agent) = 0;

 protected:
  ~IEntAgentAction() = default;
};

// One channel record: which script the channel wants and how to play it.
class IEntAgentChannel {
 public:
  virtual uint32_t EntAgentChannelGetIndex() = 0;
  virtual const char* EntAgentChannelGetName() = 0;
  // "" when the channel wants no script.
  virtual const char* EntAgentChannelGetScriptName() = 0;
  virtual float EntAgentChannelGetRate() = 0;
  // Blend time in seconds.
  virtual float EntAgentChannelGetBlend() = 0;
  virtual uint32_t EntAgentChannelGetFlags() = 0;
  // The channel this one is synchronised with, or null.
  virtual IEntAgentChannel* EntAgentChannelGetSyncChannel() = 0;
  // Start position as a fraction of the timeline, 0 ... 1.
  virtual float EntAgentChannelGetStartFrame() = 0;
  virtual uint32_t EntAgentChannelGetNotifyCount() = 0;
  // 0.0 for an index not below the count.
  virtual float EntAgentChannelGetNotifyTime(uint32_t index) = 0;
  // Null for an index not below the count.
  virtual const char* EntAgentChannelGetNotifyText(uint32_t index) = 0;
  // Seconds the claim still holds.
  virtual float EntAgentChannelGetKeep() = 0;
  // The action that last claimed the channel, or null.
  virtual IEntAgentAction* EntAgentChannelGetAction() = 0;
  // Claim level; 0 = free.
  virtual uint32_t EntAgentChannelGetLevel() = 0;
  virtual bool EntAgentChannelReset() = 0;

 protected:
  ~IEntAgentChannel() = default;
};

// One input: a named value chosen from the script's list.
class IEntAgentInput {
 public:
  virtual uint32_t EntAgentInputGetIndex() = 0;
  virtual const char* EntAgentInputGetName() = 0;
  virtual uint32_t EntAgentInputGetValueCount() = 0;
  // Null for an index not below the count.
  virtual const char* EntAgentInputGetValueName(uint32_t index) = 0;
  // False for a locked or local input or a value the input does not have.
  virtual bool EntAgentInputSetValue(const char* value) = 0;
  virtual const char* EntAgentInputGetValue() = 0;
  virtual bool EntAgentInputSetFlags(uint32_t flags) = 0;
  virtual uint32_t EntAgentInputGetFlags() = 0;

 protected:
  ~IEntAgentInput() = default;
};

class IEntAgent {
 public:
  // Unbinds, destroys and frees the agent; true.
  virtual bool EntAgentRelease() = 0;
  // How many times the agent was bound to its script.
  virtual uint32_t EntAgentGetGeneration() = 0;
  virtual REntEntity* EntAgentGetEntity() = 0;
  // One tick of `dt` seconds; false when no script is bound.
  virtual bool EntAgentTick(float dt) = 0;
  // A key pressed (`release` false) or released; true when a test binding matched.
  virtual bool EntAgentKeyEvent(const char* key, bool release) = 0;
  virtual uint32_t EntAgentGetChannelCount() = 0;
  virtual IEntAgentChannel* EntAgentGetChannel(uint32_t index) = 0;
  virtual IEntAgentChannel* EntAgentGetChannelNamed(const char* name) = 0;
  virtual uint32_t EntAgentGetInputCount() = 0;
  virtual IEntAgentInput* EntAgentGetInput(uint32_t index) = 0;
  virtual IEntAgentInput* EntAgentGetInputNamed(const char* name) = 0;
  virtual uint32_t EntAgentGetActionCount() = 0;
  virtual IEntAgentAction* EntAgentGetAction(uint32_t index) = 0;
  virtual IEntAgentAction* EntAgentGetActionNamed(const char* name) = 0;
  // Runs the statements of `text` as an action and returns its value.
  virtual float EntAgentExecuteImmediateAction(const char* text) = 0;
  // Restores channels, inputs and timers from `in`, which holds exactly the
  // agent's block.
  virtual bool EntAgentLoadState(IFileRead* in) = 0;
  virtual bool EntAgentSaveState(IFileWrite* out) = 0;

 protected:
  ~IEntAgent() = default;
};

}  // namespace TRV
