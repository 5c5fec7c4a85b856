/*
 * Runs the per-entity agent of a compiled agent script. Bind (called by Create and on every rebind
 * of the script) rebuilds the channel, input, random and timer records from the script and empties
 * the four-entry immediate-action cache. Channel and input objects reach back through their agent
 * to the script by index, so they hold only until the next Bind. Each tick counts down channel
 * claims, random holds and timers and runs timer actions that fall due. Key events run bound
 * actions or set inputs. The state record stores cross-references as names and is read completely
 * before any of it is applied.
 */
#include "Ent/OrbEntAgent.h"

#include <strings.h>

#include <cstring>

#include "Core/DatString.h"
#include "Core/Log.h"
#include "Core/Mem.h"
#include "Ent/EntScript.h"
#include "Ent/EntStateStream.h"
#include "Orb/EntEntity.h"

namespace TRV {

// Channels ------------------------------------------------------------------

void COrbAgentChannel::Reset() {
  // The dependent list is left as it is; Bind clears it itself before calling Reset.
  level = 0;
  keep = 0.0f;
  script = COrbRefString();
  blend = 0.0f;
  rate = 1.0f;
  flags = AGENT_CHANNEL_LOOPING;
  notifies.Clear();
  action = -1;
  sync = -1;
  startFrame = 0.0f;
  owner = -1;
}

// The sync channel is held as an index and looked up on each call, so a stale index gives null
// rather than a dangling pointer.
IEntAgentChannel* COrbAgentChannel::EntAgentChannelGetSyncChannel() {
  return sync >= 0 ? agent->EntAgentGetChannel(uint32_t(sync)) : nullptr;
}

// Resolved through the script's action table on each call, because that table may move when an
// immediate action is appended.
IEntAgentAction* COrbAgentChannel::EntAgentChannelGetAction() {
  return action >= 0 ? agent->EntAgentGetAction(uint32_t(action)) : nullptr;
}

// Inputs --------------------------------------------------------------------

const char* COrbAgentInput::EntAgentInputGetName() { return *agent->GetScript()->GetInputs()[index].name; }

// The value list lives in the script's input table, not in this object.
uint32_t COrbAgentInput::EntAgentInputGetValueCount() { return agent->GetScript()->GetInputs()[index].values.GetCount(); }

// An index past the value list gives null rather than failing.
const char* COrbAgentInput::EntAgentInputGetValueName(uint32_t i) {
  const auto& values = agent->GetScript()->GetInputs()[index].values;
  return i < values.GetCount() ? *values[i].name : nullptr;
}

bool COrbAgentInput::EntAgentInputSetValue(const char* text) { return SetValue(COrbRefString(text)); }

bool COrbAgentInput::SetValue(const COrbRefString& newValue) {
  // Locked and local inputs refuse every change here, before any lookup.
  if (flags & (AGENT_INPUT_LOCKED | AGENT_INPUT_LOCAL)) return false;
  if (newValue == value) return true;
  COrbAgentScript* script = agent->GetScript();
  // FindInputValue gives -1 for a name the input does not list, and the value is then left
  // unchanged.
  const int32_t to = script->FindInputValue(int32_t(index), newValue);
  if (to < 0) return false;
  const COrbAgentScript::SInput& input = script->GetInputs()[index];
  // The agent and index are copied to locals because the transition action may rebuild the input
  // array and leave this object invalid; after it runs, the input is reached again through the
  // agent.
  COrbEntAgent* const owner = agent;
  const uint32_t at = index;
  if (!input.transitions.IsEmpty() && !(flags & AGENT_INPUT_TRANSITION)) {
    const int32_t from = script->FindInputValue(int32_t(index), value);
    if (from >= 0) {
      // The transition table is a values-by-values grid, row = old value, column = new. For
      // example, with 3 values, going from value 1 to value 2 reads entry 1 * 3 + 2 = 5. An empty
      // handle there means no transition action.
      const COrbRefString& name = input.transitions[uint32_t(from) * input.values.GetCount() + uint32_t(to)];
      if (IEntAgentAction* action = name.GetHandle() ? agent->EntAgentGetActionNamed(*name) : nullptr) {
        // The action runs before the value changes, so it still reads the old one;
        // a change it makes itself starts no second transition.
        flags |= AGENT_INPUT_TRANSITION;
        action->EntAgentActionExecute(owner);
        // The flag is cleared on the re-fetched record, since this object may no longer be valid.
        owner->GetInputs()[at].flags &= ~AGENT_INPUT_TRANSITION;
      }
    }
  }
  COrbAgentInput& self = owner->GetInputs()[at];
  // The value and alias are taken from the script's table rather than from the argument, so they
  // are the script's own interned names.
  self.value = script->GetInputs()[at].values[uint32_t(to)].name;
  self.alias = script->GetInputs()[at].values[uint32_t(to)].alias;
  return true;
}

// The agent -----------------------------------------------------------------

void* COrbEntAgent::operator new(size_t size) {
  // The block is zero-filled before the constructor runs, so any member without an initializer
  // starts at zero.
  void* block = MEM_GetAlloc()->MemMalloc(uint32_t(size));
  std::memset(block, 0, size);
  return block;
}

void COrbEntAgent::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

COrbEntAgent::COrbEntAgent(REntEntity* entity, const TDatArray<COrbRefString>& extraChannels)
    : mEntity(entity), mExtraChannels(extraChannels) {
  // The cache pool must be linked into its list before anything looks up or replaces an entry.
  CacheEmpty();
}

COrbEntAgent::~COrbEntAgent() = default;

// With a null script, Bind fails but the agent is still returned, unbound.
COrbEntAgent* COrbEntAgent::Create(COrbAgentScript* script, REntEntity* entity,
                                   const TDatArray<COrbRefString>& extraChannels) {
  auto* agent = new COrbEntAgent(entity, extraChannels);
  agent->Bind(script, entity);
  return agent;
}

bool COrbEntAgent::EntAgentRelease() {
  // Leaving the script's user list before deletion keeps a later recompile of the script from
  // rebinding a freed agent.
  if (mScript) mScript->RemoveUser(this);
  mScript = nullptr;
  delete this;
  return true;
}

bool COrbEntAgent::Bind(COrbAgentScript* script, REntEntity* entity) {
  // Rebinding to the same script, as AgentScriptRebind does, keeps the existing registration, so
  // the agent is never listed twice.
  const bool changed = script != mScript;
  if (changed && mScript) mScript->RemoveUser(this);
  mScript = script;
  mEntity = entity;
  // The generation counts every call, including one that leaves the agent unbound.
  ++mGeneration;
  mChannels.Clear();
  mInputs.Clear();
  mRandoms.Clear();
  CacheEmpty();
  mTimers.Clear();
  if (!script) return false;
  if (changed) script->AddUser(this);

  // The script's channels come first and the extra channels follow. For example, 3 script channels
  // and 2 extras give indices 3 and 4, named by the first and second extra.
  const uint32_t own = script->GetChannels().GetCount();
  mChannels.SetCount(own + mExtraChannels.GetCount());
  for (uint32_t i = 0; i < mChannels.GetCount(); ++i) {
    COrbAgentChannel& channel = mChannels[i];
    channel.agent = this;
    channel.index = i;
    channel.name = i < own ? script->GetChannels()[i] : mExtraChannels[i - own];
    // Reset keeps dependents, so they are cleared explicitly here.
    channel.dependents.Clear();
    channel.Reset();
  }
  const auto& inputs = script->GetInputs();
  mInputs.SetCount(inputs.GetCount());
  for (uint32_t i = 0; i < inputs.GetCount(); ++i) {
    COrbAgentInput& input = mInputs[i];
    input.agent = this;
    input.index = i;
    input.flags = inputs[i].flags;
    // Each input starts at its first listed value, or empty when it lists none.
    input.value = inputs[i].values.IsEmpty() ? COrbRefString() : inputs[i].values[0].name;
    input.alias = inputs[i].values.IsEmpty() ? COrbRefString() : inputs[i].values[0].alias;
  }
  // One default random state per random block of the script.
  mRandoms.AddDefault(script->GetRandomBlockCount());
  return true;
}

bool COrbEntAgent::EntAgentTick(float dt) {
  if (!mScript) return false;
  for (COrbAgentChannel& channel : mChannels) {
    // A restart request stays visible for one more tick after the one that sees it.
    if (channel.flags & AGENT_CHANNEL_RESTART) {
      // The request set by an action is marked seen on the first tick and cleared on the second.
      if (channel.flags & AGENT_CHANNEL_RESTART_SEEN)
        channel.flags &= ~(AGENT_CHANNEL_RESTART | AGENT_CHANNEL_RESTART_SEEN);
      else
        channel.flags |= AGENT_CHANNEL_RESTART_SEEN;
    }
    // Example: keep 0.25 with dt 0.1 goes to 0.15, then 0.05, then is clamped to 0 on the third
    // tick, and the channel is freed that same tick.
    if (channel.keep > 0.0f) {
      channel.keep -= dt;
      if (channel.keep < 0.0f) channel.keep = 0.0f;
    }
    // A claim made with no keep is freed on the very next tick. The negated test also frees a keep
    // that is not a number.
    if (!(channel.keep > 0.0f)) channel.Reset();
  }
  for (COrbAgentScriptContext::SRandom& random : mRandoms) {
    // Only the hold time counts down here; the drawn value changes only when the block is
    // advanced.
    if (random.keep > 0.0f) {
      random.keep -= dt;
      if (random.keep < 0.0f) random.keep = 0.0f;
    }
  }
  // The count is read anew on each step: a timer made by a timer's action is
  // counted down in this same tick. A bounded number of actions run, so a timer
  // that restarts itself at 0 cannot hold the tick for ever.
  uint32_t runs = 0;
  for (uint32_t i = 0; i < mTimers.GetCount();) {
    if (runs == kTimerRunLimit) {
      LOG_Logf("EntAgentTick: %u timer actions run in one tick; the remaining timers wait for the next",
               unsigned(kTimerRunLimit));
      break;
    }
    mTimers[i].time -= dt;
    if (mTimers[i].time > 0.0f) {
      ++i;
      continue;
    }
    // The action index is read before the run, because the action may change the timer list.
    const uint32_t action = mTimers[i].action;
    ++runs;
    if (IEntAgentAction* run = EntAgentGetAction(action)) run->EntAgentActionExecute(this);
    // The action may have emptied the list, as a rebind does, so the index is checked before the
    // due timer is removed. Without an increment, the next timer moves into this slot.
    if (i < mTimers.GetCount()) mTimers.Remove(i);
  }
  return true;
}

bool COrbEntAgent::EntAgentKeyEvent(const char* key, bool release) {
  if (!mScript) return false;
  // A null key becomes the empty name.
  const COrbRefString name(key ? key : "");
  const uint32_t flag = release ? 1 : 0;
  for (const COrbAgentScript::STest& test : mScript->GetTests()) {
    // Only the first test that matches both the key and the press/release sense is used.
    if (test.key != name || uint8_t(test.release) != uint8_t(flag)) continue;
    // The bindings are copied: an action they run may not touch the script, but
    // the copy costs little and keeps the loop independent of it.
    const TDatArray<COrbAgentScript::SBinding> bindings(test.bindings);
    // A binding with an action name runs that action; otherwise it sets the named input, which
    // still refuses locked and local inputs.
    for (const COrbAgentScript::SBinding& binding : bindings) {
      if (binding.action.GetHandle()) {
        if (IEntAgentAction* action = EntAgentGetActionNamed(*binding.action)) action->EntAgentActionExecute(this);
      } else if (IEntAgentInput* input = EntAgentGetInputNamed(*binding.input)) {
        input->EntAgentInputSetValue(*binding.value);
      }
    }
    // True once a test matches, even if none of its bindings found anything to run.
    return true;
  }
  return false;
}

IEntAgentChannel* COrbEntAgent::EntAgentGetChannelNamed(const char* name) {
  if (!name || !*name) return nullptr;
  const COrbRefString handle(name);
  // Names are compared as interned handles, and the search also covers the extra channels.
  for (COrbAgentChannel& channel : mChannels)
    if (channel.name == handle) return &channel;
  return nullptr;
}

IEntAgentInput* COrbEntAgent::EntAgentGetInputNamed(const char* name) {
  if (!name || !*name || !mScript) return nullptr;
  const int32_t i = mScript->FindInput(COrbRefString(name));
  // The script's input index is checked against the agent's records before it is used.
  return i >= 0 && uint32_t(i) < mInputs.GetCount() ? &mInputs[uint32_t(i)] : nullptr;
}

uint32_t COrbEntAgent::EntAgentGetActionCount() { return mScript ? mScript->GetActions().GetCount() : 0; }

IEntAgentAction* COrbEntAgent::EntAgentGetAction(uint32_t i) {
  // The returned pointer points into the script's table and should not be kept across an immediate
  // action, which may move the table.
  return mScript && i < mScript->GetActions().GetCount() ? &mScript->GetActions()[i] : nullptr;
}

IEntAgentAction* COrbEntAgent::EntAgentGetActionNamed(const char* name) {
  if (!name || !*name || !mScript) return nullptr;
  const int32_t i = mScript->FindAction(COrbRefString(name));
  return i >= 0 ? &mScript->GetActions()[uint32_t(i)] : nullptr;
}

float COrbEntAgent::EntAgentExecuteImmediateAction(const char* text) {
  int32_t first = -1;
  // ImmediateAction sets first to the index of the first channel the statements claimed, or leaves
  // it at -1.
  if (!mScript || !mScript->ImmediateAction(text, this, first)) {
    LOG_Logf("EntAgentExecuteImmediateAction: COrbAgentScript::ImmediateAction failed");
    return 0.0f;
  }
  return first >= 0 && uint32_t(first) < mChannels.GetCount() ? mChannels[uint32_t(first)].keep : 0.0f;
}

bool COrbEntAgent::GetScriptDuration(const COrbRefString& name, float rate, float& seconds) {
  if (!mEntity || !name.GetHandle()) return false;
  IEntScript* script = mEntity->EntityGetScriptNamed(*name);
  if (!script) return false;
  const float frameRate = script->EntScriptGetFrameRate();
  if (!(frameRate > 0.0f)) return false;
  // Example: 60 frames at 30 frames per second and rate 2 give 60 / 30 / 2 = 1 second.
  seconds = script->EntScriptGetFrameCount() / frameRate;
  if (rate > 0.0f) seconds /= rate;
  return true;
}

float COrbEntAgent::ScaleToScript(const COrbAgentChannel& channel, float t) {
  float duration;
  // Example: t 0.5 with a 4 s script gives 2. A script of 120 s or more, or no duration at all,
  // returns t unchanged.
  if (GetScriptDuration(channel.script, channel.rate, duration) && duration < 120.0f) return t * duration;
  return t;
}

// Immediate-action cache ------------------------------------------------------

void COrbEntAgent::CacheEmpty() {
  // The list is circular around the sentinel: an empty list is the sentinel pointing at itself.
  mCacheHead.prev = mCacheHead.next = &mCacheHead;
  for (SCacheEntry& entry : mCache) {
    entry.key = COrbRefString();
    entry.strings.Clear();
    entry.code.Clear();
    entry.randomCount = 0;
    // Appended at the back, so the list runs in pool order.
    entry.prev = mCacheHead.prev;
    entry.next = &mCacheHead;
    mCacheHead.prev->next = &entry;
    mCacheHead.prev = &entry;
  }
}

COrbEntAgent::SCacheEntry* COrbEntAgent::CacheFind(const COrbRefString& key) {
  // An entry with an empty key never matches.
  if (!key.GetHandle()) return nullptr;
  for (SCacheEntry* e = mCacheHead.next; e != &mCacheHead; e = e->next)
    if (e->key == key) return e;
  return nullptr;
}

COrbEntAgent::SCacheEntry* COrbEntAgent::CacheFindText(const char* text) {
  const size_t prefix = std::strlen(kImmediatePrefix), suffix = std::strlen(kImmediateSuffix);
  const size_t length = std::strlen(text);
  // The same text byte for byte is the usual case and the cheap test; letter case
  // aside is what a key handle means, and is tried second.
  for (int caseBlind = 0; caseBlind < 2; ++caseBlind) {
    for (SCacheEntry* e = mCacheHead.next; e != &mCacheHead; e = e->next) {
      if (!e->key.GetHandle()) continue;
      const char* key = *e->key;
      if (!caseBlind) {
        // The length test makes the key exactly prefix, text and suffix, for example 11 + 4 + 2
        // characters for a four-letter text.
        if (std::strlen(key) == prefix + length + suffix && std::memcmp(key, kImmediatePrefix, prefix) == 0 &&
            std::memcmp(key + prefix, text, length) == 0 && std::memcmp(key + prefix + length, kImmediateSuffix, suffix) == 0)
          return e;
      } else if (strncasecmp(key, kImmediatePrefix, prefix) == 0 && strncasecmp(key + prefix, text, length) == 0 &&
                 strcasecmp(key + prefix + length, kImmediateSuffix) == 0) {
        // strcasecmp on the tail makes the key end right after the suffix.
        return e;
      }
    }
  }
  return nullptr;
}

void COrbEntAgent::CacheMoveFront(SCacheEntry* entry) {
  // Unlinking and reinserting after the sentinel is also correct for an entry that is already at
  // the front.
  entry->prev->next = entry->next;
  entry->next->prev = entry->prev;
  entry->next = mCacheHead.next;
  entry->prev = &mCacheHead;
  mCacheHead.next->prev = entry;
  mCacheHead.next = entry;
}

// State record ------------------------------------------------------------------

namespace {

// Loading accepts versions 1 up to this one.
constexpr uint32_t kAgentStateVersion = 2;

const char* ChannelName(TDatArray<COrbAgentChannel>& channels, int32_t i) {
  // An out-of-range index, including -1 for none, is written as the empty name.
  return i >= 0 && uint32_t(i) < channels.GetCount() ? *channels[uint32_t(i)].name : "";
}

// One channel as read, before anything is applied.
struct SChannelRecord {
  CDatString name, script, action, sync, owner;
  uint32_t level = 0, flags = 0;
  float keep = 0, blend = 0, rate = 0, startFrame = 0;
  TDatArray<float> notifyTimes;
  TDatArray<CDatString> notifyTexts;
  TDatArray<CDatString> dependents;
};
struct SInputRecord {
  CDatString name, value;
  uint32_t flags = 0;
};
struct STimerRecord {
  CDatString action;
  float time = 0;
};

// Reads a record's fields. A field cut off by the end of the stream reads as 0 or
// ""; a text over the limit or a count the bytes left cannot hold marks the record
// bad.
class CAgentStateReader {
 public:
  // The bad flag sticks once set; the caller checks it after whole records.
  explicit CAgentStateReader(IFileRead* file) : mIn(file) {}
  uint32_t U32() { return mIn.U32(); }
  float F32() { return mIn.F32(); }
  void Text(CDatString& text) {
    // A text that is too long marks the record bad; any result other than TEXT_OK leaves the text
    // empty.
    const CStateReader::ETextRead result = mIn.TextUpTo(text, COrbEntAgent::kStateTextLimit);
    if (result == CStateReader::TEXT_TOO_LONG) bad = true;
    if (result != CStateReader::TEXT_OK) text.Clear();
  }
  // A count of records of at least `least` bytes each; 0 (and bad) when they cannot fit.
  uint32_t Count(uint32_t least) {
    const uint32_t n = mIn.U32();
    // Fits weighs n records of at least `least` bytes each against the bytes left, so a corrupt
    // count allocates nothing.
    if (!mIn.Fits(n, least)) {
      bad = true;
      return 0;
    }
    return n;
  }
  // The only read whose success the caller checks directly.
  bool Version(uint32_t& version) { return mIn.U32Checked(version); }

  bool bad = false;

 private:
  CStateReader mIn;
};

}  // namespace

bool COrbEntAgent::EntAgentSaveState(IFileWrite* out) {
  if (!out) return false;
  // The whole record is built in memory and handed to the stream in one write, whose result is
  // returned.
  CStateWriter w;
  w.U32(kAgentStateVersion);
  w.U32(mChannels.GetCount());
  for (COrbAgentChannel& c : mChannels) {
    w.Text(*c.name);
    w.U32(c.level);
    w.F32(c.keep);
    w.Text(*c.script);
    w.F32(c.blend);
    w.F32(c.rate);
    w.U32(c.flags);
    w.U32(c.notifies.GetCount());
    for (const COrbAgentChannel::SNotify& n : c.notifies) {
      w.F32(n.time);
      w.Text(*n.text);
    }
    w.U32(c.dependents.GetCount());
    // Dependents, the sync channel, the owner and the setting action are written as names, so
    // loading can map them onto a rebuilt channel set.
    for (uint32_t d : c.dependents) w.Text(ChannelName(mChannels, int32_t(d)));
    IEntAgentAction* action = c.EntAgentChannelGetAction();
    w.Text(action ? action->EntAgentActionGetName() : "");
    w.Text(ChannelName(mChannels, c.sync));
    w.F32(c.startFrame);
    w.Text(ChannelName(mChannels, c.owner));
  }
  w.U32(mInputs.GetCount());
  for (COrbAgentInput& input : mInputs) {
    w.Text(input.EntAgentInputGetName());
    w.Text(*input.value);
    // Only the locked bit is saved; the other bits are not kept in the record.
    w.U32(input.flags & AGENT_INPUT_LOCKED);
  }
  w.U32(mTimers.GetCount());
  for (const STimer& timer : mTimers) {
    IEntAgentAction* action = EntAgentGetAction(timer.action);
    // A timer whose action index is out of range is saved with an empty name and is dropped on
    // load.
    w.Text(action ? action->EntAgentActionGetName() : "");
    w.F32(timer.time);
  }
  return out->FileWrite(w.Bytes().GetData(), w.Bytes().GetCount());
}

bool COrbEntAgent::EntAgentLoadState(IFileRead* in) {
  if (!in) return false;
  CAgentStateReader r(in);
  uint32_t version = 0;
  // Version 0 and any version above kAgentStateVersion are rejected before anything is allocated.
  if (!r.Version(version) || version == 0 || version > kAgentStateVersion) return false;

  // Smallest records: a channel of empty texts and no lists (the owner's byte only
  // in version 2), a notification, a dependent, an input, a timer.
  TDatArray<SChannelRecord> channels;
  channels.SetCount(r.Count(version >= 2 ? 40 : 39));
  for (SChannelRecord& c : channels) {
    r.Text(c.name);
    c.level = r.U32();
    c.keep = r.F32();
    r.Text(c.script);
    c.blend = r.F32();
    c.rate = r.F32();
    c.flags = r.U32();
    // A notification is at least an f32 and an empty text (5 bytes), and a dependent at least one
    // empty text (1 byte).
    const uint32_t notifies = r.Count(5);
    c.notifyTimes.SetCount(notifies);
    c.notifyTexts.SetCount(notifies);
    for (uint32_t k = 0; k < notifies; ++k) {
      c.notifyTimes[k] = r.F32();
      r.Text(c.notifyTexts[k]);
    }
    c.dependents.SetCount(r.Count(1));
    for (CDatString& d : c.dependents) r.Text(d);
    r.Text(c.action);
    r.Text(c.sync);
    c.startFrame = r.F32();
    if (version >= 2) r.Text(c.owner);
    // Checking after each channel stops the read at the first bad one.
    if (r.bad) return false;
  }
  TDatArray<SInputRecord> inputs;
  // An input is at least two empty texts and a u32 (6 bytes); a timer is at least a text and an
  // f32 (5 bytes).
  inputs.SetCount(r.Count(6));
  for (SInputRecord& input : inputs) {
    r.Text(input.name);
    r.Text(input.value);
    input.flags = r.U32();
  }
  TDatArray<STimerRecord> timers;
  timers.SetCount(r.Count(5));
  for (STimerRecord& timer : timers) {
    r.Text(timer.action);
    timer.time = r.F32();
  }
  if (r.bad) return false;

  // Maps a saved name to the current index, or -1 for an empty or unknown name.
  auto channelIndex = [this](const CDatString& name) -> int32_t {
    IEntAgentChannel* channel = EntAgentGetChannelNamed(*name);
    return channel ? int32_t(channel->EntAgentChannelGetIndex()) : -1;
  };
  for (const SChannelRecord& record : channels) {
    const int32_t at = channelIndex(record.name);
    // Channels the agent no longer has are skipped.
    if (at < 0) continue;
    COrbAgentChannel& c = mChannels[uint32_t(at)];
    c.level = record.level;
    c.keep = record.keep;
    c.script = *record.script;
    c.blend = record.blend;
    c.rate = record.rate;
    c.flags = record.flags;
    c.notifies.Clear();
    for (uint32_t k = 0; k < record.notifyTimes.GetCount(); ++k)
      c.notifies.AddItem(COrbAgentChannel::SNotify{record.notifyTimes[k], COrbRefString(*record.notifyTexts[k])});
    c.dependents.Clear();
    for (const CDatString& d : record.dependents)
      if (int32_t i = channelIndex(d); i >= 0) c.dependents.AddItem(uint32_t(i));
    // An empty action name, or an unbound agent, gives no setting action without a lookup.
    c.action = *record.action.operator*() && mScript ? mScript->FindAction(COrbRefString(*record.action)) : -1;
    c.sync = channelIndex(record.sync);
    c.startFrame = record.startFrame;
    c.owner = channelIndex(record.owner);
  }
  for (const SInputRecord& record : inputs) {
    IEntAgentInput* input = EntAgentGetInputNamed(*record.name);
    if (!input) continue;
    const uint32_t old = input->EntAgentInputGetFlags();
    // The flags are cleared first so that a locked or local input still takes its saved value,
    // along with any transition action for it.
    input->EntAgentInputSetFlags(0);
    input->EntAgentInputSetValue(*record.value);
    // The transition action may have rebuilt nothing, but look the input up again
    // rather than trust the pointer across a run.
    input = EntAgentGetInputNamed(*record.name);
    // The saved bits are restored and the input's current local bit is kept. For example, saved
    // 0x01 with current 0x02 gives 0x03.
    if (input) input->EntAgentInputSetFlags(record.flags | (old & AGENT_INPUT_LOCAL));
  }
  // The saved timers replace the current ones; those whose action the script lacks are dropped.
  mTimers.Clear();
  for (const STimerRecord& record : timers) {
    const int32_t action = mScript ? mScript->FindAction(COrbRefString(*record.action)) : -1;
    if (action >= 0) mTimers.AddItem(STimer{uint32_t(action), record.time});
  }
  return true;
}

}  // namespace TRV
