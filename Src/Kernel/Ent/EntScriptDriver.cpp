/*
 * Steps an entity's script processes for one editor pass. Each channel index i has two slots on
 * the entity: the current process (slot false) and the outgoing one (slot true). DriveChannel
 * swaps and blends these slots from the agent's choice, and Start spawns the new process. Advance
 * then moves and evaluates both slots, and attachments get the same pass recursively. Channel
 * flags become process flags once, in Start, and the blend and advance steps read them afterwards.
 */
#include "Ent/EntScriptDriver.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "Ent/EntAgent.h"
#include "Ent/EntScript.h"
#include "Orb/EntAttachment.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

namespace {

// Process flags a new process takes from its agent channel's flags.
uint32_t ProcessFlags(uint32_t processFlags, uint32_t channelFlags) {
  // Process bits outside the map keep their value; each mapped bit is cleared, then set only when
  // its channel bit is. Example: process 0x13 with channel 0x48 keeps 0x10 and gains 0x02 and
  // 0x20, giving 0x32.
  static const struct {
    uint32_t channel, process;
  } kMap[] = {{0x01, 0x01}, {0x08, 0x02}, {0x10, 0x04}, {0x20, 0x08}, {0x40, 0x20}};
  for (const auto& m : kMap) {
    processFlags &= ~m.process;
    if (channelFlags & m.channel) processFlags |= m.process;
  }
  return processFlags;
}

const char* ScriptName(IEntScriptProcess* process) {
  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  return script ? script->EntScriptGetName() : "";
}

// A new process of `script` set up from `channel`; `sync` is the current process of
// the channel it follows, if any.
IEntScriptProcess* Start(REntEntity* entity, IEntScript* script, IEntAgentChannel* channel, IEntScriptProcess* sync,
                         IEntScriptProcess* out) {
  IEntScriptProcess* process = script->EntScriptSpawnProcess(entity);
  if (!process) return nullptr;
  process->EntScriptProcessSetBlend(0.0f);
  process->EntScriptProcessSetFlags(ProcessFlags(process->EntScriptProcessGetFlags(), channel->EntAgentChannelGetFlags()));
  const float blendTime = channel->EntAgentChannelGetBlend();
  process->EntScriptProcessSetBlendTime(blendTime);
  // The outgoing process ramps out over the incoming channel's blend time, not its own.
  if (out) out->EntScriptProcessSetBlendTime(blendTime);
  for (uint32_t n = 0; n < channel->EntAgentChannelGetNotifyCount(); ++n)
    process->EntScriptProcessAddNotify(channel->EntAgentChannelGetNotifyTime(n), channel->EntAgentChannelGetNotifyText(n));
  // The fraction is the channel's start frame, or the sync's place in its own script. A sync at
  // frame 15 of 30 puts a 40-frame script at frame 20, and a sync script that has no frames or was
  // removed gives 0.
  float fraction = channel->EntAgentChannelGetStartFrame();
  if (sync) {
    IEntScript* syncScript = sync->EntScriptProcessGetScript();
    const float count = syncScript ? syncScript->EntScriptGetFrameCount() : 0.0f;
    fraction = count != 0.0f ? sync->EntScriptProcessGetFrame() / count : 0.0f;
  }
  fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
  // After clamping, fmod turns a fraction of exactly 1 into 0, so the frame stays below the count.
  fraction = std::fmod(fraction, 1.0f);
  process->EntScriptProcessSetFrame(script->EntScriptGetFrameCount() * fraction);
  return process;
}

void DriveChannel(REntEntity* entity, IEntAgent* agent, uint32_t i, float dt) {
  IEntAgentChannel* channel = agent->EntAgentGetChannel(i);
  if (!channel) return;
  const char* wanted = channel->EntAgentChannelGetScriptName();
  if (!wanted) wanted = "";
  IEntScriptProcess* cur = entity->EntityGetProcess(i, false);
  IEntScriptProcess* out = entity->EntityGetProcess(i, true);
  // A channel that wants nothing and runs nothing still lets its outgoing process
  // blend out to the end.
  const char* running = ScriptName(cur);
  // The same bytes is the steady case and the cheap test; letter case aside decides.
  const bool change = (*wanted || cur) && ((channel->EntAgentChannelGetFlags() & 0x02) ||
                                           (std::strcmp(wanted, running) != 0 && strcasecmp(wanted, running) != 0));
  // An older outgoing process is cut at once and the current one becomes outgoing. The new one,
  // null when no script has the name, takes its place. Each slot is cleared before its process is
  // deleted.
  if (change) {
    if (out) {
      entity->EntitySetProcess(i, nullptr, true);
      delete out;
    }
    out = cur;
    IEntScriptProcess* sync = nullptr;
    if (IEntAgentChannel* syncChannel = channel->EntAgentChannelGetSyncChannel())
      sync = entity->EntityGetProcess(syncChannel->EntAgentChannelGetIndex(), false);
    IEntScript* script = entity->EntityGetScriptNamed(wanted);
    IEntScriptProcess* made = script ? Start(entity, script, channel, sync, out) : nullptr;
    entity->EntitySetProcess(i, out, true);
    entity->EntitySetProcess(i, made, false);
    cur = made;
  }
  // The blend rises by dt over the blend time, so 0.5 s at dt 0.1 adds 0.2 per pass. A zero time
  // or process flag 0x04 jumps straight to 1, and flag 0x10 leaves the blend unchanged.
  if (cur && cur->EntScriptProcessGetBlend() < 1.0f && !(cur->EntScriptProcessGetFlags() & 0x10)) {
    const float time = cur->EntScriptProcessGetBlendTime();
    float blend = 1.0f;
    if (time > 0.0f && !(cur->EntScriptProcessGetFlags() & 0x04)) blend = std::fmin(1.0f, cur->EntScriptProcessGetBlend() + dt / time);
    cur->EntScriptProcessSetBlend(blend);
  }
  if (out && out->EntScriptProcessGetBlend() > 0.0f && !(out->EntScriptProcessGetFlags() & 0x10)) {
    const float time = out->EntScriptProcessGetBlendTime();
    float blend = 0.0f;
    // With nothing blending in, process flag 0x08 drops the outgoing blend to 0 at once instead of
    // ramping it.
    if (time > 0.0f && (cur || !(out->EntScriptProcessGetFlags() & 0x08)))
      blend = std::fmax(0.0f, out->EntScriptProcessGetBlend() - dt / time);
    out->EntScriptProcessSetBlend(blend);
  }
  // This also deletes a process that was replaced before it had blended in at all, since its blend
  // is still 0.
  if (out && out->EntScriptProcessGetBlend() <= 0.0f) {
    entity->EntitySetProcess(i, nullptr, true);
    delete out;
  }
}

void Advance(IEntScriptProcess* process, bool outgoing, float rate, bool manual, float dt) {
  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  if (!script) return;
  const float count = script->EntScriptGetFrameCount();
  if (!(count > 0.0f)) return;
  const uint32_t flags = process->EntScriptProcessGetFlags();
  // A process still blending keeps its frame when its slot's flag is set: 0x20 for the outgoing
  // slot, 0x02 for the current one.
  const bool hold = process->EntScriptProcessGetBlend() < 1.0f && (flags & (outgoing ? 0x20u : 0x02u));
  if (!hold && !manual) {
    // Example: 30 frames at 30 fps, rate 1, dt 0.5, from frame 20 gives 35. That loops to 5 with
    // flag 0x01 and otherwise stops at 29. Held and manual processes are still evaluated below.
    float frame = process->EntScriptProcessGetFrame() + script->EntScriptGetFrameRate() * rate * dt;
    if (!(flags & 0x01) && frame > count - 1.0f) frame = count - 1.0f;
    process->EntScriptProcessSetFrame(std::fmod(frame, count));
  }
  process->EntScriptProcessEval();
}

}  // namespace

void ENT_DriveScripts(REntEntity* entity, float dt, bool agentMode, uint64_t heldChannels) {
  if (!entity) return;
  // Node blends go back to 1 before any process in this pass is evaluated.
  for (uint32_t n = 0; n < entity->EntityGetNodeCount(); ++n)
    if (REntNode* node = entity->EntityGetNode(n, false)) node->NodeSetBlend(1.0f);
  IEntAgent* agent = entity->EntityGetAgent();
  if (agent && agentMode) {
    agent->EntAgentTick(dt);
    if (IEntAgentAction* action = agent->EntAgentGetActionNamed("Default")) action->EntAgentActionExecute(agent);
    for (uint32_t i = 0; i < agent->EntAgentGetChannelCount(); ++i) DriveChannel(entity, agent, i, dt);
  }
  // Process i takes agent channel i's rate, or 1 without one, and its outgoing process advances
  // before the current one.
  for (uint32_t i = 0; i < entity->EntityGetProcessCount(); ++i) {
    IEntAgentChannel* channel = agent ? agent->EntAgentGetChannel(i) : nullptr;
    const float rate = channel ? channel->EntAgentChannelGetRate() : 1.0f;
    // The shift is guarded, so channels from 64 up are never held.
    const bool manual = i < 64 && (heldChannels >> i) & 1u;
    Advance(entity->EntityGetProcess(i, true), true, rate, manual, dt);
    Advance(entity->EntityGetProcess(i, false), false, rate, manual, dt);
  }
  for (uint32_t a = 0; a < entity->EntityGetAttachmentCount(); ++a) {
    REntAttachment* attachment = entity->EntityGetAttachment(a);
    REntEntity* child = attachment ? attachment->AttachmentGetChildEntity() : nullptr;
    // Children run with agent mode off: their agents do not tick, but their processes still
    // advance.
    if (child && !(attachment->AttachmentGetFlags() & 4)) ENT_DriveScripts(child, dt, false, heldChannels);
  }
}

}  // namespace TRV
