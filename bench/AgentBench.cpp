// The run-time agent: a "Default" action of about 60 instructions (if, and, or, set,
// script, keepset, str) run by the interpreter on an 8-channel agent, beside a
// hand-written C++ function that makes the same decisions on the same shared-string
// handles and channel records; and an immediate action served from the cache
// beside the same text parsed and compiled anew.
#include <benchmark/benchmark.h>

#include "Core/DatString.h"
#include "Ent/OrbEntAgent.h"

using namespace TRV;

namespace {

const char* const kAgentText =
    "channels { body; legs; arms; head; eyes; mouth; hands; tail; }\n"
    "inputs { mood = calm, angry, sad; stance = stand, crouch; alert = low, high; }\n"
    "action Default {\n"
    "  if (mood = angry and stance != crouch or alert = high) {\n"
    "    set body { script str(\"angry_\", stance); keepset 0.5 0.5; }\n"
    "  } else {\n"
    "    set body script \"idle\";\n"
    "  }\n"
    "  if (stance = crouch) set legs script \"crouch\"; else set legs script str(\"stand_\", mood);\n"
    "  set (1) arms { script \"arms_idle\"; keepset 1 1; }\n"
    "  if (alert = high or mood = sad) set head script \"look\";\n"
    "  if (mood != calm and alert = high) set eyes script \"narrow\"; else set eyes script \"blink\";\n"
    "}\n";

// One agent of the text, with inputs chosen so that every str(...) and both sides
// of the conditions run.
struct SAgentRig {
  SAgentRig() {
    script.Compile(kAgentText, "bench");
    agent = COrbEntAgent::Create(&script, nullptr, TDatArray<COrbRefString>());
    agent->EntAgentGetInputNamed("mood")->EntAgentInputSetValue("angry");
    agent->EntAgentGetInputNamed("alert")->EntAgentInputSetValue("high");
    action = agent->EntAgentGetActionNamed("Default");
  }
  ~SAgentRig() { agent->EntAgentRelease(); }
  // Frees every channel, so that each run claims them again as the first run did.
  void FreeChannels() {
    for (COrbAgentChannel& channel : agent->GetChannels()) channel.level = 0;
  }
  COrbAgentScript script;
  COrbEntAgent* agent;
  IEntAgentAction* action;
};

// The same decisions written by hand. Handles are interned once, as the compiled
// action's string table holds them.
class CHandDefault {
 public:
  explicit CHandDefault(COrbEntAgent* agent) : mAgent(agent) {}

  void Run() {
    TDatArray<COrbAgentInput>& in = mAgent->GetInputs();
    const COrbRefString &mood = in[0].value, &stance = in[1].value, &alert = in[2].value;
    int32_t first = -1;
    if ((mood == mAngry && stance != mCrouch) || alert == mHigh) {
      if (COrbAgentChannel* c = Claim(0, 1, 1, first)) {
        c->script = Join(mAngryPrefix, in[1].alias);
        c->keep = 0.5f;
      }
    } else if (COrbAgentChannel* c = Claim(0, 1, 1, first)) {
      c->script = mIdle;
    }
    if (stance == mCrouch) {
      if (COrbAgentChannel* c = Claim(1, 1, 1, first)) c->script = mCrouchScript;
    } else if (COrbAgentChannel* c = Claim(1, 1, 1, first)) {
      c->script = Join(mStandPrefix, in[0].alias);
    }
    if (COrbAgentChannel* c = Claim(2, 2, 2, first)) {
      c->script = mArmsIdle;
      c->keep = 1.0f;
    }
    if (alert == mHigh || mood == mSad)
      if (COrbAgentChannel* c = Claim(3, 1, 1, first)) c->script = mLook;
    if (mood != mCalm && alert == mHigh) {
      if (COrbAgentChannel* c = Claim(4, 1, 1, first)) c->script = mNarrow;
    } else if (COrbAgentChannel* c = Claim(4, 1, 1, first)) {
      c->script = mBlink;
    }
    benchmark::DoNotOptimize(first);
  }

 private:
  COrbAgentChannel* Claim(uint32_t index, uint32_t check, uint32_t bind, int32_t& first) {
    TDatArray<COrbAgentChannel>& channels = mAgent->GetChannels();
    COrbAgentChannel& c = channels[index];
    if (c.level >= check) return nullptr;
    if (first == -1) first = int32_t(index);
    c.Reset();
    for (uint32_t d : c.dependents)
      if (channels[d].owner == int32_t(index)) channels[d].Reset();
    c.dependents.Clear();
    c.level = bind;
    return &c;
  }
  // The text of two handles joined and interned, entered in the string table as the
  // interpreter enters what it builds.
  COrbRefString Join(const COrbRefString& a, const COrbRefString& b) {
    mText.Clear();
    mText.Append(*a);
    mText.Append(*b);
    COrbRefString made(*mText);
    return mStrings[mStrings.AddUnique(made)];
  }

  COrbEntAgent* mAgent;
  COrbRefString mAngry{"angry"}, mCrouch{"crouch"}, mHigh{"high"}, mSad{"sad"}, mCalm{"calm"};
  COrbRefString mAngryPrefix{"angry_"}, mStandPrefix{"stand_"}, mIdle{"idle"}, mCrouchScript{"crouch"};
  COrbRefString mArmsIdle{"arms_idle"}, mLook{"look"}, mNarrow{"narrow"}, mBlink{"blink"};
  TDatArray<COrbRefString> mStrings;
  CDatString mText;
};

void BM_AgentDefaultInterpreted(benchmark::State& state) {
  SAgentRig rig;
  for (auto _ : state) {
    rig.FreeChannels();
    benchmark::DoNotOptimize(rig.action->EntAgentActionExecute(rig.agent));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AgentDefaultInterpreted);

void BM_AgentDefaultHandWritten(benchmark::State& state) {
  SAgentRig rig;
  CHandDefault hand(rig.agent);
  for (auto _ : state) {
    rig.FreeChannels();
    hand.Run();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AgentDefaultHandWritten);

const char* const kImmediate =
    "if (mood = angry or alert = high) force (4) mouth { script str(\"shout_\", mood); keepset 1 2; blend 0.2; }"
    " else force (4) mouth { script \"hum\"; rate 1.5; }";

void BM_ImmediateCacheHit(benchmark::State& state) {
  SAgentRig rig;
  rig.agent->EntAgentExecuteImmediateAction(kImmediate);
  for (auto _ : state) benchmark::DoNotOptimize(rig.agent->EntAgentExecuteImmediateAction(kImmediate));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImmediateCacheHit);

// A bind empties the cache, so every run parses and compiles the text again; the
// bind itself (8 channels, 3 inputs) is a small part of the miss.
void BM_ImmediateCacheMiss(benchmark::State& state) {
  SAgentRig rig;
  for (auto _ : state) {
    rig.agent->Bind(&rig.script, nullptr);
    benchmark::DoNotOptimize(rig.agent->EntAgentExecuteImmediateAction(kImmediate));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImmediateCacheMiss);

}  // namespace

BENCHMARK_MAIN();
