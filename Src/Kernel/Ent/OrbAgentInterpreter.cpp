// The stack machine that runs compiled actions on a run-time agent, the random
// blocks' shuffle bags, and immediate actions.
//
// Every jump goes forward, so an action ends unless it calls itself; calls nest at
// most kCallDepthLimit deep. Each operand is checked when it executes, so code kept
// from an older compile (the immediate cache) can never index past a table: a bad
// operand logs and ends the whole run with false.
#include <cinttypes>
#include <cstring>
#include <utility>

#include "Core/DatString.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Core/Mem.h"
#include "Core/Random.h"
#include "Ent/OrbEntAgent.h"
#include "Ent/TalGrammar.h"
#include "PlumeParser.h"

namespace TRV {

namespace {

// A stack of words kept in place while it is small, as it nearly always is: a run
// then allocates nothing for its stacks.
class CWordStack {
 public:
  CWordStack() = default;
  CWordStack(const CWordStack&) = delete;
  CWordStack& operator=(const CWordStack&) = delete;

  uint32_t GetCount() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }
  uint32_t& operator[](uint32_t i) { return mSpill.IsEmpty() ? mInline[i] : mSpill[i]; }
  void AddItem(uint32_t v) {
    if (mSpill.IsEmpty() && mCount < kInline) {
      mInline[mCount++] = v;
      return;
    }
    if (mSpill.IsEmpty()) {
      mSpill.AddZeroed(mCount);
      std::memcpy(mSpill.GetData(), mInline, sizeof(mInline));
    }
    mSpill.AddItem(v);
    ++mCount;
  }
  // Removes the top `n` words.
  void Drop(uint32_t n) {
    mCount -= n;
    if (!mSpill.IsEmpty()) mSpill.Remove(mCount, n);
  }

 private:
  static constexpr uint32_t kInline = 32;
  uint32_t mInline[kInline];
  uint32_t mCount = 0;
  TDatArray<uint32_t> mSpill;  // every word once the stack has outgrown mInline
};

// The state of one top-level run, shared by every action it calls.
struct SMachine {
  CWordStack values;  // string handles or numbers
  CWordStack sets;    // channels of the open set/force blocks, innermost last
  int64_t stringBase = -1;     // value-stack depth at STRB; -1: no string being built
  int32_t* first = nullptr;    // the first channel claimed
  uint32_t depth = 0;          // calls open
  bool failed = false;         // a bad operand or the call depth limit ended the run

  uint32_t Pop() {
    if (values.IsEmpty()) return 0;
    const uint32_t v = values[values.GetCount() - 1];
    values.Drop(1);
    return v;
  }
  void Push(uint32_t v) { values.AddItem(v); }
};

// (1 - r) a + r b with one draw r.
float Interpolate(float a, float b) {
  const float r = MATH_RandUnit();
  return (1.0f - r) * a + r * b;
}

bool Run(COrbAgentAction* action, COrbEntAgent* agent, SMachine& m);

// One action's loop. Returns false only when the run failed (m.failed).
bool Execute(COrbAgentAction* action, COrbEntAgent* agent, SMachine& m) {
  COrbAgentScript* script = action->script;
  const uint32_t* code = action->code.GetData();
  const uint32_t size = action->code.GetCount();
  TDatArray<COrbAgentChannel>& channels = agent->GetChannels();
  const uint32_t channelCount = channels.GetCount();
  // The index a claim records; -1 for an action outside the script's table.
  int32_t actionIndex = -1;
  if (script) {
    const auto at = reinterpret_cast<uintptr_t>(action);
    const auto base = reinterpret_cast<uintptr_t>(script->GetActions().GetData());
    const uintptr_t i = (at - base) / sizeof(COrbAgentAction);
    if (at >= base && i < script->GetActions().GetCount() && &script->GetActions()[uint32_t(i)] == action)
      actionIndex = int32_t(i);
  }

  uint32_t pc = 0;
  auto bad = [&](uint32_t operand, uint32_t at) {
    LOG_Logf("RecursiveInterpretAction: bad operand %d at %04x", int(operand), at);
    m.failed = true;
    return false;
  };
  auto current = [&]() -> COrbAgentChannel* {
    return m.sets.IsEmpty() ? nullptr : &channels[m.sets[m.sets.GetCount() - 1]];
  };

  while (pc < size && code[pc] != AGENT_OP_RETURN) {
    const uint32_t at = pc;
    const uint32_t op = code[pc];
    if (op >= AGENT_OP_COUNT) {
      LOG_Logf("RecursiveInterpretAction: UNKNOWN OPCODE %d", int(op));
      ++pc;
      continue;
    }
    const uint32_t operands = AGENT_GetOperandCount(op);
    if (size - pc - 1 < operands) return bad(op, at);
    const uint32_t* w = code + pc + 1;
    pc += 1 + operands;
    switch (op) {
      case AGENT_OP_PUSHS:
        if (w[0] >= action->strings.GetCount()) return bad(w[0], at);
        m.Push(action->strings[w[0]].GetHandle());
        break;
      case AGENT_OP_PUSHSI: {
        if (w[0] >= agent->GetInputs().GetCount()) return bad(w[0], at);
        const COrbAgentInput& input = agent->GetInputs()[w[0]];
        m.Push(w[1] ? input.alias.GetHandle() : input.value.GetHandle());
        break;
      }
      case AGENT_OP_COPY: {
        const uint32_t v = m.values.IsEmpty() ? 0 : m.values[m.values.GetCount() - 1];
        m.Push(v);
        break;
      }
      case AGENT_OP_POP:
        m.Pop();
        break;
      case AGENT_OP_CMPEQ:
      case AGENT_OP_CMPNE: {
        const uint32_t b = m.Pop(), a = m.Pop();
        m.Push((a == b) == (op == AGENT_OP_CMPEQ) ? 1 : 0);
        break;
      }
      case AGENT_OP_JMP:
      case AGENT_OP_JT:
      case AGENT_OP_JF: {
        if (w[0] >= size) return bad(w[0], at);
        bool jump = true;
        if (op != AGENT_OP_JMP) jump = (m.Pop() != 0) == (op == AGENT_OP_JT);
        if (jump) pc = w[0];
        break;
      }
      case AGENT_OP_SETB: {
        const uint32_t c = w[0];
        if (c >= channelCount) return bad(c, at);
        if (w[1] >= size) return bad(w[1], at);
        COrbAgentChannel& channel = channels[c];
        if (channel.level >= w[2]) {
          pc = w[1];
          break;
        }
        if (*m.first == -1) *m.first = int32_t(c);
        channel.Reset();
        for (uint32_t d : channel.dependents)
          if (d < channelCount && channels[d].owner == int32_t(c)) channels[d].Reset();
        channel.dependents.Clear();
        channel.action = actionIndex;
        channel.level = w[3];
        m.sets.AddItem(c);
        break;
      }
      case AGENT_OP_SETE: {
        if (m.sets.IsEmpty()) return bad(0, at);
        const uint32_t d = m.sets[m.sets.GetCount() - 1];
        m.sets.Drop(1);
        if (!m.sets.IsEmpty()) {
          // A channel claimed inside another lives and dies with the outermost claim.
          const uint32_t o = m.sets[0];
          COrbAgentChannel& inner = channels[d];
          COrbAgentChannel& outer = channels[o];
          inner.keep = outer.keep;
          inner.level = outer.level;
          inner.action = outer.action;
          inner.owner = int32_t(o);
          outer.dependents.AddUnique(d);
        }
        break;
      }
      case AGENT_OP_SETKEEP:
        if (COrbAgentChannel* channel = current())
          channel->keep = agent->ScaleToScript(*channel, Interpolate(AGENT_WordFloat(w[0]), AGENT_WordFloat(w[1])));
        break;
      case AGENT_OP_CALL:
        if (!script || w[0] >= script->GetActions().GetCount()) return bad(w[0], at);
        if (m.depth >= COrbAgentScript::kCallDepthLimit) {
          LOG_Logf("RecursiveInterpretAction: call depth limit reached in \"%s\"", *action->name);
          m.failed = true;
          return false;
        }
        ++m.depth;
        Run(&script->GetActions()[w[0]], agent, m);
        --m.depth;
        if (m.failed) return false;
        break;
      case AGENT_OP_SCRIPT: {
        const uint32_t name = m.Pop();
        if (COrbAgentChannel* channel = current()) channel->script = name;
        break;
      }
      case AGENT_OP_IFHAS:
      case AGENT_OP_IFHASNO: {
        const COrbRefString name(m.Pop());
        float seconds;
        const bool has = agent->GetScriptDuration(name, 0.0f, seconds);
        m.Push(has == (op == AGENT_OP_IFHAS) ? 1 : 0);
        break;
      }
      case AGENT_OP_BLEND:
        if (COrbAgentChannel* channel = current()) channel->blend = AGENT_WordFloat(w[0]);
        break;
      case AGENT_OP_RATE:
        if (COrbAgentChannel* channel = current()) channel->rate = AGENT_WordFloat(w[0]);
        break;
      case AGENT_OP_DURATION:
        if (COrbAgentChannel* channel = current()) {
          float d = AGENT_WordFloat(w[0]);
          if (!(d > 0.0f)) d = 1.0f;
          float natural;
          channel->rate = agent->GetScriptDuration(channel->script, 0.0f, natural) ? natural / d : 1.0f;
        }
        break;
      case AGENT_OP_LOOPING:
      case AGENT_OP_RESTART:
      case AGENT_OP_WAITBLENDIN:
      case AGENT_OP_WAITBLENDOUT:
      case AGENT_OP_BLENDIN:
      case AGENT_OP_BLENDNULL:
        if (COrbAgentChannel* channel = current()) {
          static const uint32_t kBit[] = {AGENT_CHANNEL_LOOPING,     AGENT_CHANNEL_RESTART,
                                          AGENT_CHANNEL_WAITBLENDIN, AGENT_CHANNEL_WAITBLENDOUT,
                                          AGENT_CHANNEL_NOBLENDIN,   AGENT_CHANNEL_NOBLENDNULL};
          const uint32_t bit = kBit[op - AGENT_OP_LOOPING];
          // blendin and blendnull name the opposite of their bits.
          const bool inverted = op == AGENT_OP_BLENDIN || op == AGENT_OP_BLENDNULL;
          if ((w[0] != 0) != inverted)
            channel->flags |= bit;
          else
            channel->flags &= ~bit;
        }
        break;
      case AGENT_OP_NOTIFY: {
        const COrbRefString text(m.Pop());
        if (COrbAgentChannel* channel = current())
          channel->notifies.AddItem(COrbAgentChannel::SNotify{AGENT_WordFloat(w[0]), text});
        break;
      }
      case AGENT_OP_TIMER: {
        if (!script || w[1] >= script->GetActions().GetCount()) return bad(w[1], at);
        float t = AGENT_WordFloat(w[0]);
        if (COrbAgentChannel* channel = current()) t = agent->ScaleToScript(*channel, t);
        agent->GetTimers().AddItem(COrbEntAgent::STimer{w[1], t});
        break;
      }
      case AGENT_OP_SYNC:
        if (w[0] >= channelCount) return bad(w[0], at);
        if (COrbAgentChannel* channel = current()) channel->sync = int32_t(w[0]);
        break;
      case AGENT_OP_RESET:
        if (w[0] >= channelCount) return bad(w[0], at);
        channels[w[0]].Reset();
        break;
      case AGENT_OP_SFRAME:
        if (COrbAgentChannel* channel = current()) {
          float f = Interpolate(AGENT_WordFloat(w[0]), AGENT_WordFloat(w[1]));
          channel->startFrame = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        }
        break;
      case AGENT_OP_STRB:
        m.stringBase = m.values.GetCount();
        break;
      case AGENT_OP_STRE: {
        if (m.stringBase < 0) break;
        // Popped last to first, each text goes in front of those popped before it.
        uint32_t from = uint32_t(m.stringBase);
        if (from > m.values.GetCount()) from = m.values.GetCount();
        // Short results are joined in place; longer ones in a growing string.
        char local[256];
        size_t used = 0;
        CDatString text;
        bool grown = false;
        for (uint32_t i = from; i < m.values.GetCount(); ++i) {
          const char* part = COrbRefString::StaticGetGlobalTable()->TableStringForIndex(m.values[i]);
          const size_t length = std::strlen(part);
          if (!grown && used + length < sizeof(local)) {
            std::memcpy(local + used, part, length);
            used += length;
            continue;
          }
          if (!grown) {
            local[used] = 0;
            text.Append(local);
            grown = true;
          }
          text.Append(part);
        }
        local[used] = 0;
        m.values.Drop(m.values.GetCount() - from);
        const COrbRefString made(grown ? *text : local);
        m.Push(action->strings[action->strings.AddUnique(made)].GetHandle());
        m.stringBase = -1;
        break;
      }
      case AGENT_OP_RND: {
        TDatArray<COrbAgentScriptContext::SRandom>& randoms = agent->GetRandoms();
        if (w[0] >= randoms.GetCount()) return bad(w[0], at);
        if (w[1] == 0 || w[1] > COrbAgentScript::kChanceTotalLimit) return bad(w[1], at);
        COrbAgentScriptContext::SRandom& state = randoms[w[0]];
        if (!(state.keep > 0.0f)) state.Advance(w[1]);
        m.Push(state.value);
        break;
      }
      case AGENT_OP_RCMP: {
        if (m.values.IsEmpty()) m.Push(0);
        uint32_t& top = m.values[m.values.GetCount() - 1];
        if (top < w[0]) {
          m.Push(1);
        } else {
          top -= w[0];
          m.Push(0);
        }
        break;
      }
      case AGENT_OP_RCLOSE:
        if (!m.values.IsEmpty()) m.values[m.values.GetCount() - 1] = 0xFFFFFFFFu;
        break;
      case AGENT_OP_RKEEP: {
        TDatArray<COrbAgentScriptContext::SRandom>& randoms = agent->GetRandoms();
        if (w[0] >= randoms.GetCount()) return bad(w[0], at);
        COrbAgentScriptContext::SRandom& state = randoms[w[0]];
        if (!(state.keep > 0.0f)) {
          float keep = Interpolate(AGENT_WordFloat(w[1]), AGENT_WordFloat(w[2]));
          if (COrbAgentChannel* channel = current()) keep = agent->ScaleToScript(*channel, keep);
          state.keep = keep;
        }
        break;
      }
      case AGENT_OP_BIND: {
        const COrbRefString value(m.Pop());
        const COrbRefString input(m.Pop());
        const int32_t i = script ? script->FindInput(input) : -1;
        if (i >= 0 && uint32_t(i) < agent->GetInputs().GetCount()) {
          // A local input refuses the client but not the action that owns it.
          COrbAgentInput& target = agent->GetInputs()[uint32_t(i)];
          target.flags &= ~AGENT_INPUT_LOCAL;
          target.SetValue(value);
          agent->GetInputs()[uint32_t(i)].flags |= AGENT_INPUT_LOCAL;
        }
        break;
      }
      default:
        break;
    }
  }
  return true;
}

bool Run(COrbAgentAction* action, COrbEntAgent* agent, SMachine& m) {
  if (!action || !agent || action->code.IsEmpty()) return false;
  Execute(action, agent, m);
  return !m.failed;
}

}  // namespace

void COrbAgentScriptContext::SRandom::Shuffle() {
  const uint32_t size = deck.GetCount();
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t j = uint8_t(MATH_Rand() % size);
    std::swap(deck[i], deck[j]);
  }
}

void COrbAgentScriptContext::SRandom::Advance(uint32_t total) {
  if (deck.IsEmpty()) {
    deck.SetCount(total);
    for (uint32_t i = 0; i < total; ++i) deck[i] = uint8_t(i);
    for (int pass = 0; pass < 3; ++pass) Shuffle();
  }
  if (deck.GetCount() != total) {
    LOG_Logf("COrbAgentScriptContext::SRandom::Advance : Chance total mismatch");
    return;
  }
  if (position >= deck.GetCount()) {
    Shuffle();
    position = 0;
  }
  value = deck[position++];
}

bool COrbAgentScript::InterpretAction(COrbAgentAction* action, COrbEntAgent* agent, int32_t& first) {
  SMachine m;
  m.first = &first;
  return Run(action, agent, m);
}

float COrbAgentAction::EntAgentActionExecute(IEntAgent* agent) {
  auto* ent = dynamic_cast<COrbEntAgent*>(agent);
  if (!ent) return 0.0f;
  int32_t first = -1;
  if (!COrbAgentScript::InterpretAction(this, ent, first) || first < 0) return 0.0f;
  if (uint32_t(first) >= ent->GetChannels().GetCount()) return 0.0f;
  return ent->GetChannels()[uint32_t(first)].keep;
}

namespace {

// Puts a script back as it was before an immediate action, however the call ends:
// the temporary action and the appended channel names go, the random block count
// and the agent's random states return to their count, and no channel keeps the
// temporary action as its setting action.
class CImmediateScope {
 public:
  CImmediateScope(COrbAgentScript& script, TDatArray<COrbRefString>& channels, TDatArray<COrbAgentAction>& actions,
                  COrbEntAgent& agent)
      : mScript(script),
        mChannels(channels),
        mActions(actions),
        mAgent(agent),
        mChannelCount(channels.GetCount()),
        mActionCount(actions.GetCount()),
        mRandomCount(script.GetRandomBlockCount()) {}
  ~CImmediateScope() {
    TDatArray<COrbAgentScriptContext::SRandom>& randoms = mAgent.GetRandoms();
    if (randoms.GetCount() > mRandomCount) randoms.Remove(mRandomCount, randoms.GetCount() - mRandomCount);
    mScript.SetRandomBlockCount(mRandomCount);
    for (COrbAgentChannel& channel : mAgent.GetChannels())
      if (channel.action >= int32_t(mActionCount)) channel.action = -1;
    if (mActions.GetCount() > mActionCount) mActions.Remove(mActionCount, mActions.GetCount() - mActionCount);
    if (mChannels.GetCount() > mChannelCount) mChannels.Remove(mChannelCount, mChannels.GetCount() - mChannelCount);
  }
  CImmediateScope(const CImmediateScope&) = delete;
  CImmediateScope& operator=(const CImmediateScope&) = delete;

  uint32_t RandomCount() const { return mRandomCount; }

 private:
  COrbAgentScript& mScript;
  TDatArray<COrbRefString>& mChannels;
  TDatArray<COrbAgentAction>& mActions;
  COrbEntAgent& mAgent;
  const uint32_t mChannelCount, mActionCount, mRandomCount;
};

class CTreeRelease {
 public:
  explicit CTreeRelease(PLUME::IPrsNode* root) : mRoot(root) {}
  ~CTreeRelease() {
    if (mRoot) mRoot->Release();
  }
  CTreeRelease(const CTreeRelease&) = delete;
  CTreeRelease& operator=(const CTreeRelease&) = delete;

 private:
  PLUME::IPrsNode* mRoot;
};

}  // namespace

bool COrbAgentScript::ImmediateAction(const char* text, COrbEntAgent* agent, int32_t& first) {
  if (!text || !agent) return false;
  // A hit is found by comparing the text with the keys in place: the same text
  // every tick costs neither building the wrapped text nor interning it.
  COrbEntAgent::SCacheEntry* entry = agent->CacheFindText(text);
  PLUME::IPrsNode* root = nullptr;
  COrbRefString key;
  CDatString wrapped;  // the parse tree's tokens point into it
  if (!entry) {
    wrapped.Append(COrbEntAgent::kImmediatePrefix);
    wrapped.Append(text);
    wrapped.Append(COrbEntAgent::kImmediateSuffix);
    key = *wrapped;
    entry = agent->CacheBack();
    int line = 0, column = 0;
    const char* error = "";
    root = StaticParse(*wrapped, &line, &column, &error);
    if (!root) {
      LOG_Logf("ImmediateAction(%d) : syntax error(%d) : %s", line, column, error);
      return false;
    }
    if (root->GetType() != TAL_NODE_Action) {
      root->Release();
      LOG_Logf("ImmediateAction: Must be a single \"action\" node with no other global sections");
      return false;
    }
  }
  CTreeRelease tree(root);

  static const COrbRefString kImmediateName("!Immediate");
  CImmediateScope scope(*this, mChannels, mActions, *agent);
  for (const COrbRefString& name : agent->GetExtraChannels()) mChannels.AddItem(name);
  const uint32_t actionIndex = mActions.AddItem(COrbAgentAction(kImmediateName, this));

  if (root) {
    COrbAgentAction& action = mActions[actionIndex];
    IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
    const bool compiled = CompileAction(&action, root->GetChild(1), stream, false);
    const uint32_t zero = 0;
    stream->FileWrite(&zero, sizeof(zero));
    const uint32_t words = stream->FileSize() / 4;
    entry->key = COrbRefString();
    entry->strings.Clear();
    entry->code.Clear();
    entry->randomCount = 0;
    if (!compiled) {
      // Code compiled up to an error has unfilled jumps: neither kept nor run.
      stream->FileClose();
      return false;
    }
    entry->code.SetCount(words);
    std::memcpy(entry->code.GetData(), stream->FileGetBuffer(), size_t(words) * 4);
    stream->FileClose();
    entry->key = std::move(key);
    entry->strings = std::move(action.strings);
    entry->randomCount = mRandomBlockCount;
  }
  mRandomBlockCount = entry->randomCount;

  TDatArray<COrbAgentScriptContext::SRandom>& randoms = agent->GetRandoms();
  if (mRandomBlockCount > randoms.GetCount()) randoms.AddDefault(mRandomBlockCount - randoms.GetCount());

  // The entry lends its code and string table to the temporary action for the run;
  // strings the run builds stay in the entry's table.
  bool ran;
  {
    COrbAgentAction& action = mActions[actionIndex];
    action.code = std::move(entry->code);
    action.strings = std::move(entry->strings);
    ran = InterpretAction(&action, agent, first);
    entry->code = std::move(action.code);
    entry->strings = std::move(action.strings);
  }
  if (!ran) LOG_Logf("ImmediateAction: InterpretAction failed");
  agent->CacheMoveFront(entry);
  return ran;
}

}  // namespace TRV
