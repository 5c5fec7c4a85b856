// COrbEntAgent: the run-time agent of one entity, an instance of a compiled agent
// script (Ent/OrbAgentScript.h) with the state its actions work on: one channel
// record per channel, one input object per input, one random state per random
// block, a timer list and a small cache of compiled immediate actions.
//
// Many agents share one script and are listed in it while bound; every compile of
// the script binds them anew (AgentScriptRebind), rebuilding all their records.
// Channel and input objects handed out are valid until the next bind.
//
// Records name the action that claimed a channel and the channel a channel is
// synchronised with by index, not by address: the script's action table may move
// while an immediate action is appended to it.
//
// State record, version 2 (u32 and f32 little-endian, texts NUL-terminated, an empty
// text one 0 byte):
//   u32 version 2
//   u32 channel count; per channel: name, u32 level, f32 keep, script name,
//     f32 blend, f32 rate, u32 flags, u32 notification count and per notification
//     f32 time and text, u32 dependent count and per dependent its channel name,
//     setting action name, sync channel name, f32 start frame, owner channel name
//     (the owner is absent from version 1)
//   u32 input count; per input: name, value name, u32 flags & 0x01
//   u32 timer count; per timer: action name, f32 remaining time
//
// Application thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/DatArray.h"
#include "Ent/EntAgent.h"
#include "Ent/OrbAgentScript.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class COrbEntAgent;

struct COrbAgentScriptContext {
  // The state of one random block: a shuffle bag of `total` values.
  struct SRandom {
    uint32_t value = 0;     // the value drawn last
    float keep = 0.0f;      // seconds the value still holds
    uint32_t position = 0;  // next deck position
    TDatArray<uint8_t> deck;

    // Draws the next value of a block of `total` chances (1 ... 255): a new deck is
    // filled with 0 ... total - 1 and shuffled 3 passes; a spent deck is shuffled 1
    // pass and started again. A deck made for another total logs "Chance total
    // mismatch" and keeps the value.
    void Advance(uint32_t total);
    // One pass: each position in turn swaps with position Rand() % size.
    void Shuffle();
  };
};

// Channel flag bits.
enum : uint32_t {
  AGENT_CHANNEL_LOOPING = 0x01,        // the script loops (else holds its last frame)
  AGENT_CHANNEL_RESTART = 0x02,        // start the script anew even when it plays
  AGENT_CHANNEL_RESTART_SEEN = 0x04,   // a tick has seen the restart request
  AGENT_CHANNEL_WAITBLENDIN = 0x08,    // frames stand still while blending in
  AGENT_CHANNEL_NOBLENDIN = 0x10,      // no gradual blend-in
  AGENT_CHANNEL_NOBLENDNULL = 0x20,    // end at once when nothing replaces it
  AGENT_CHANNEL_WAITBLENDOUT = 0x40,   // frames stand still while blending out
};

// Input flag bits.
enum : uint32_t {
  AGENT_INPUT_LOCKED = 0x01,      // the client may not set it
  AGENT_INPUT_LOCAL = 0x02,       // only actions set it (localbind)
  AGENT_INPUT_TRANSITION = 0x04,  // a transition action of the input is running
};

class COrbAgentChannel final : public IEntAgentChannel {
 public:
  struct SNotify {
    float time;
    COrbRefString text;
  };

  uint32_t EntAgentChannelGetIndex() override { return index; }
  const char* EntAgentChannelGetName() override { return *name; }
  const char* EntAgentChannelGetScriptName() override { return *script; }
  float EntAgentChannelGetRate() override { return rate; }
  float EntAgentChannelGetBlend() override { return blend; }
  uint32_t EntAgentChannelGetFlags() override { return flags; }
  IEntAgentChannel* EntAgentChannelGetSyncChannel() override;
  float EntAgentChannelGetStartFrame() override { return startFrame; }
  uint32_t EntAgentChannelGetNotifyCount() override { return notifies.GetCount(); }
  float EntAgentChannelGetNotifyTime(uint32_t i) override { return i < notifies.GetCount() ? notifies[i].time : 0.0f; }
  const char* EntAgentChannelGetNotifyText(uint32_t i) override {
    return i < notifies.GetCount() ? *notifies[i].text : nullptr;
  }
  float EntAgentChannelGetKeep() override { return keep; }
  IEntAgentAction* EntAgentChannelGetAction() override;
  uint32_t EntAgentChannelGetLevel() override { return level; }
  bool EntAgentChannelReset() override {
    Reset();
    return true;
  }

  // Free again: level 0, no keep, no script, blend 0, rate 1, flags LOOPING only, no
  // notifications, setting action, sync channel or owner, start frame 0. The
  // dependent list stays.
  void Reset();

  COrbEntAgent* agent = nullptr;
  COrbRefString name;
  uint32_t index = 0;  // position in the agent's channel records
  uint32_t level = 0;  // claim level; 0 = free
  float keep = 0.0f;   // seconds the claim holds
  COrbRefString script;
  float blend = 0.0f;  // blend time, seconds
  float rate = 1.0f;
  uint32_t flags = AGENT_CHANNEL_LOOPING;
  TDatArray<SNotify> notifies;
  TDatArray<uint32_t> dependents;  // channels claimed inside this one's block
  int32_t action = -1;             // index of the setting action in the script; -1 none
  int32_t sync = -1;               // index of the sync channel; -1 none
  float startFrame = 0.0f;         // 0 ... 1
  int32_t owner = -1;              // index of the outermost claim around it; -1 none
};

class COrbAgentInput final : public IEntAgentInput {
 public:
  uint32_t EntAgentInputGetIndex() override { return index; }
  const char* EntAgentInputGetName() override;
  uint32_t EntAgentInputGetValueCount() override;
  const char* EntAgentInputGetValueName(uint32_t i) override;
  // False for a locked or local input and for a value the input lacks; true with
  // nothing done for its current value. A transition action of the input runs first,
  // while the old value still reads.
  bool EntAgentInputSetValue(const char* text) override;
  const char* EntAgentInputGetValue() override { return *value; }
  bool EntAgentInputSetFlags(uint32_t newFlags) override {
    flags = newFlags;
    return true;
  }
  uint32_t EntAgentInputGetFlags() override { return flags; }

  // EntAgentInputSetValue of a value already interned.
  bool SetValue(const COrbRefString& newValue);

  COrbEntAgent* agent = nullptr;
  uint32_t index = 0;  // in the script's input table
  uint32_t flags = 0;  // AGENT_INPUT_* bits
  COrbRefString value;
  COrbRefString alias;
};

class COrbEntAgent final : public IEntAgent, public IOrbAgentScriptUser {
 public:
  struct STimer {
    uint32_t action;  // index in the script's action table
    float time;       // seconds left
  };
  // One compiled immediate action, keyed by its whole wrapped text.
  struct SCacheEntry {
    SCacheEntry* prev = nullptr;
    SCacheEntry* next = nullptr;
    COrbRefString key;  // handle 0: empty
    TDatArray<COrbRefString> strings;
    TDatArray<uint32_t> code;
    uint32_t randomCount = 0;  // the script's random block count after the compile
  };
  static constexpr uint32_t kCacheSize = 4;
  // Timer actions one tick runs at most; the rest wait for the next tick.
  static constexpr uint32_t kTimerRunLimit = 1024;
  // Longest text a state record may hold, in characters.
  static constexpr uint32_t kStateTextLimit = 1023;

  // A new agent of `entity` (not owned) with `extraChannels` after the script's own
  // channels, bound to `script` (may be null: unbound). Freed by EntAgentRelease.
  static COrbEntAgent* Create(COrbAgentScript* script, REntEntity* entity,
                              const TDatArray<COrbRefString>& extraChannels);

  COrbEntAgent(const COrbEntAgent&) = delete;
  COrbEntAgent& operator=(const COrbEntAgent&) = delete;

  // Binds to `script` and `entity`, rebuilding every record (generation + 1); false
  // when `script` is null (the agent is then unbound).
  bool Bind(COrbAgentScript* script, REntEntity* entity);
  void AgentScriptRebind() override { Bind(mScript, mEntity); }

  bool EntAgentRelease() override;
  uint32_t EntAgentGetGeneration() override { return mGeneration; }
  REntEntity* EntAgentGetEntity() override { return mEntity; }
  bool EntAgentTick(float dt) override;
  // A null key counts as "". (The entity window's notes call this EntAgentInputKey.)
  bool EntAgentKeyEvent(const char* key, bool release) override;
  uint32_t EntAgentGetChannelCount() override { return mChannels.GetCount(); }
  IEntAgentChannel* EntAgentGetChannel(uint32_t i) override { return i < mChannels.GetCount() ? &mChannels[i] : nullptr; }
  IEntAgentChannel* EntAgentGetChannelNamed(const char* name) override;
  uint32_t EntAgentGetInputCount() override { return mInputs.GetCount(); }
  IEntAgentInput* EntAgentGetInput(uint32_t i) override { return i < mInputs.GetCount() ? &mInputs[i] : nullptr; }
  IEntAgentInput* EntAgentGetInputNamed(const char* name) override;
  uint32_t EntAgentGetActionCount() override;
  IEntAgentAction* EntAgentGetAction(uint32_t i) override;
  IEntAgentAction* EntAgentGetActionNamed(const char* name) override;
  // The keep of the first channel the statements claimed, else 0.0; 0.0 when they
  // fail to parse, compile or run (logged).
  float EntAgentExecuteImmediateAction(const char* text) override;
  // Reads the whole record before applying anything: false with nothing applied for
  // a null stream, a version other than 1 or 2, a text over kStateTextLimit
  // characters or a count the bytes left cannot hold. Fields cut off by the end of
  // the stream read as 0 or "". Names the agent lacks are passed over.
  bool EntAgentLoadState(IFileRead* in) override;
  bool EntAgentSaveState(IFileWrite* out) override;

  // What the interpreter and the immediate actions work on.
  COrbAgentScript* GetScript() const { return mScript; }
  TDatArray<COrbAgentChannel>& GetChannels() { return mChannels; }
  TDatArray<COrbAgentInput>& GetInputs() { return mInputs; }
  TDatArray<COrbAgentScriptContext::SRandom>& GetRandoms() { return mRandoms; }
  TDatArray<STimer>& GetTimers() { return mTimers; }
  const TDatArray<COrbRefString>& GetExtraChannels() const { return mExtraChannels; }
  // Length in seconds of script `name` on the entity at `rate` (ignored unless above
  // 0); false when there is no entity, no name, no such script or its frame rate is
  // not above 0.
  bool GetScriptDuration(const COrbRefString& name, float rate, float& seconds);
  // `t` scaled to channel `channel`'s script: t x duration when a duration below
  // 120 s exists, else t (seconds).
  float ScaleToScript(const COrbAgentChannel& channel, float t);

  // What an immediate text is wrapped in to make one action.
  static constexpr const char* kImmediatePrefix = "action X { ";
  static constexpr const char* kImmediateSuffix = " }";
  // The cache entry whose key is `text` wrapped (letter case aside, as keys are
  // shared strings), null when none.
  SCacheEntry* CacheFindText(const char* text);
  // The cache entry of `key`, null when none; the least recently used entry; making
  // an entry the most recently used.
  SCacheEntry* CacheFind(const COrbRefString& key);
  SCacheEntry* CacheBack() { return mCacheHead.prev; }
  void CacheMoveFront(SCacheEntry* entry);

  static void* operator new(size_t size);
  static void operator delete(void* block);

 private:
  COrbEntAgent(REntEntity* entity, const TDatArray<COrbRefString>& extraChannels);
  ~COrbEntAgent();
  void CacheEmpty();

  REntEntity* mEntity = nullptr;      // not owned
  COrbAgentScript* mScript = nullptr; // not owned; null: unbound
  uint32_t mGeneration = 0;           // binds so far
  TDatArray<COrbAgentChannel> mChannels;
  TDatArray<COrbAgentInput> mInputs;
  TDatArray<COrbAgentScriptContext::SRandom> mRandoms;
  TDatArray<COrbRefString> mExtraChannels;
  SCacheEntry mCache[kCacheSize];
  SCacheEntry mCacheHead;  // sentinel of the list, most recently used first
  TDatArray<STimer> mTimers;
};

}  // namespace TRV
