// The run-time agent and the interpreter: claims and nesting, keeps scaled to
// script lengths, channel commands, random blocks, inputs and transitions, keys,
// timers, immediate actions and their cache, the state record, and the limits.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "Core/File.h"
#include "Core/Mem.h"
#include "Core/Random.h"
#include "Core/tests/LogCapture.h"
#include "EntTestSupport.h"
#include "Ent/OrbEntAgent.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"

namespace enttest {
namespace {

// Rand() runs through `values` again and again; Max() is the full 32-bit range.
class CFixedRandGen : public IMathRandGen {
 public:
  // `values` must not be empty, because Rand takes the position modulo its size.
  explicit CFixedRandGen(std::vector<uint32_t> values) : mValues(std::move(values)) {}
  uint32_t Rand() override { return mValues[mNext++ % mValues.size()]; }
  // The seed is ignored. Seeding only restarts the sequence at its first value.
  void Seed(uint32_t) override { mNext = 0; }
  uint32_t Max() override { return 0xFFFFFFFFu; }

 private:
  std::vector<uint32_t> mValues;
  size_t mNext = 0;
};

// Makes a fixed generator current for the length of a scope.
class CFixedRandScope {
 public:
  // The current generator is saved before the fixed one is installed, and the destructor puts it
  // back. Nested scopes must therefore end in reverse order.
  explicit CFixedRandScope(std::vector<uint32_t> values) : mGen(std::move(values)), mSaved(MATH_GetRandGen()) {
    MATH_SetRandGen(&mGen);
  }
  ~CFixedRandScope() { MATH_SetRandGen(mSaved); }

 private:
  CFixedRandGen mGen;
  IMathRandGen* mSaved;
};

// A compiled script, an entity whose scripts are "short" (2 s), "long" (200 s) and
// "still" (frame rate 0), and an agent of that entity.
class CAgentRig {
 public:
  // A compile failure is reported but the rig is still built. The scripts run 60 frames at 30 fps
  // (2 s), 6000 at 30 (200 s), and 30 at rate 0. Names in `extras` are handed to Create as
  // channels beyond the script's own.
  explicit CAgentRig(const char* text, std::vector<const char*> extras = {}) {
    EXPECT_TRUE(script.Compile(text, "t")) << text;
    group = NewScripts(nullptr, "G");
    AddScript("short", 60.0f, 30.0f);
    AddScript("long", 6000.0f, 30.0f);
    AddScript("still", 30.0f, 0.0f);
    entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
    entity->EntityAddScriptGroup(group, nullptr);
    TDatArray<COrbRefString> names;
    for (const char* name : extras) names.AddItem(COrbRefString(name));
    agent = COrbEntAgent::Create(&script, entity, names);
  }
  ~CAgentRig() {
    // `agent` is null once a test has released it itself. The agent is released before the entity
    // and group it was created over are deleted.
    if (agent) agent->EntAgentRelease();
    delete entity;
    delete group;
  }
  CAgentRig(const CAgentRig&) = delete;
  CAgentRig& operator=(const CAgentRig&) = delete;

  COrbAgentChannel& Channel(const char* name) {
    return *static_cast<COrbAgentChannel*>(agent->EntAgentGetChannelNamed(name));
  }
  // Returns -1 when the action is missing, which sets it apart from the 0 of a run that set no
  // keep.
  float Run(const char* action) {
    IEntAgentAction* a = agent->EntAgentGetActionNamed(action);
    EXPECT_NE(a, nullptr) << action;
    return a ? a->EntAgentActionExecute(agent) : -1.0f;
  }
  std::string Script(const char* channel) { return Channel(channel).EntAgentChannelGetScriptName(); }
  std::string Value(const char* input) { return agent->EntAgentGetInputNamed(input)->EntAgentInputGetValue(); }

  COrbAgentScript script;
  ROrbScripts* group = nullptr;
  ROrbEntity* entity = nullptr;
  COrbEntAgent* agent = nullptr;

 private:
  void AddScript(const char* name, float frames, float rate) {
    ROrbScriptsData::CScript* s = group->OrbScriptsGetData()->ScriptsAppend(name);
    s->ScriptSetFrameCount(frames);
    s->ScriptSetFrameRate(rate);
  }
};

int CountLines(const LogCapture& log, const std::string& part) {
  int n = 0;
  // Each line counts once, however often `part` occurs in it.
  for (const std::string& line : log.lines) n += line.find(part) != std::string::npos;
  return n;
}

TEST(OrbEntAgentTest, ClaimsFollowLevels) {
  CAgentRig rig(
      "channels { a; b; }\n"
      "action SetA set a { script \"short\"; keepset 1 1; }\n"
      "action ForceA force a { script \"long\"; }\n"
      "action Set2 set (2) a { script \"x\"; }\n");
  struct Step {
    const char* action;
    float result;  // keep of the first channel claimed, 0 when none
    uint32_t level;
    const char* script;
  };
  // The steps share one agent, so each row starts from the channel state the previous row left.
  // "(n)" claims at level n+1: set (2) gives 3 here, and force (5) gives 6 in the next test.
  const Step steps[] = {
      {"SetA", 2.0f, 1, "short"},  // free channel: level 1, keep 1 x the 2 s script
      {"SetA", 0.0f, 1, "short"},  // level 1 >= check 1: skipped
      {"ForceA", 0.0f, 1, "long"}, // check 2 takes over, without a keep
      {"Set2", 0.0f, 3, "x"},      // check 3 > 1
      {"ForceA", 0.0f, 3, "x"},    // check 2 <= 3: skipped
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    EXPECT_FLOAT_EQ(rig.Run(step.action), step.result);
    EXPECT_EQ(rig.Channel("a").level, step.level);
    EXPECT_EQ(rig.Script("a"), step.script);
    EXPECT_EQ(rig.Channel("b").level, 0u);
  }
  // The channel remembers the last action that claimed it.
  EXPECT_EQ(rig.Channel("a").EntAgentChannelGetAction(), rig.agent->EntAgentGetActionNamed("Set2"));
  // Without an agent the action runs nothing and returns 0.
  EXPECT_FLOAT_EQ(rig.agent->EntAgentGetActionNamed("SetA")->EntAgentActionExecute(nullptr), 0.0f);
}

TEST(OrbEntAgentTest, NestedClaimsLiveWithTheOutermost) {
  CAgentRig rig(
      "channels { a; b; c; }\n"
      "action Outer set a { script \"short\"; keepset 1 1; set b { script \"x\"; set c { script \"y\"; } } }\n"
      "action TakeB force (5) b { script \"z\"; }\n"
      "action TakeC force (5) c { }\n"
      "action Again force a { script \"long\"; }\n");
  // Outer claims a, and its nested blocks claim b, then c inside b.
  rig.Run("Outer");
  COrbAgentChannel &a = rig.Channel("a"), &b = rig.Channel("b"), &c = rig.Channel("c");
  for (COrbAgentChannel* inner : {&b, &c}) {
    // Inner claims take the outer claim's level and keep (keepset 1 1 on the 2 s script gives 2).
    // Their owner is a's index 0, and they record Outer as their action.
    EXPECT_EQ(inner->level, 1u);
    EXPECT_FLOAT_EQ(inner->keep, 2.0f);
    EXPECT_EQ(inner->owner, 0);
    EXPECT_EQ(inner->EntAgentChannelGetAction(), rig.agent->EntAgentGetActionNamed("Outer"));
  }
  ASSERT_EQ(a.dependents.GetCount(), 2u);
  EXPECT_EQ(a.dependents[0], 2u);  // c leaves its block first
  EXPECT_EQ(a.dependents[1], 1u);
  // Only the outermost claim keeps a dependents list.
  EXPECT_TRUE(b.dependents.IsEmpty());

  // b is claimed by another action and so no longer owned by a; c still is.
  rig.Run("TakeB");
  // Forcing a again releases a's dependents. c is reset to no script and level 0, while b, which
  // now belongs to TakeB, keeps "z" at level 6.
  rig.Run("Again");
  EXPECT_EQ(rig.Script("a"), "long");
  EXPECT_TRUE(a.dependents.IsEmpty());
  EXPECT_EQ(rig.Script("b"), "z");
  EXPECT_EQ(b.level, 6u);
  EXPECT_EQ(rig.Script("c"), "");
  EXPECT_EQ(c.level, 0u);
}

TEST(OrbEntAgentTest, ChannelCommands) {
  CAgentRig rig("channels { a; b; } inputs { mood = calm \"X\"; } action Main return;");
  struct Case {
    const char* text;
    float result;
    const char* script;
    float rate;
    float startFrame;
    uint32_t flags;
  };
  const Case cases[] = {
      // Keeps scale with scripts shorter than 120 s and divide by the rate.
      {"set a { script \"short\"; keepset 2 2; }", 4.0f, "short", 1.0f, 0.0f, 0x01},
      {"set a { keepset 2 2; script \"short\"; }", 2.0f, "short", 1.0f, 0.0f, 0x01},
      {"set a { script \"long\"; keepset 2 2; }", 2.0f, "long", 1.0f, 0.0f, 0x01},
      {"set a { script \"short\"; rate 2; keepset 2 2; }", 2.0f, "short", 2.0f, 0.0f, 0x01},
      {"set a { script \"nosuch\"; keepset 2 2; }", 2.0f, "nosuch", 1.0f, 0.0f, 0x01},
      {"set a { script \"still\"; keepset 2 2; }", 2.0f, "still", 1.0f, 0.0f, 0x01},
      {"keepset 1 1;", 0.0f, "", 1.0f, 0.0f, 0x01},
      {"set a { script str(\"a\", mood, \"b\"); }", 0.0f, "aXb", 1.0f, 0.0f, 0x01},
      // duration plays the script in d seconds; d <= 0 counts as 1; no script: rate 1.
      {"set a { script \"short\"; duration 0; }", 0.0f, "short", 2.0f, 0.0f, 0x01},
      {"set a { script \"short\"; duration 4; }", 0.0f, "short", 0.5f, 0.0f, 0x01},
      {"set a { duration 4; }", 0.0f, "", 1.0f, 0.0f, 0x01},
      {"set a { startframe 2 3; }", 0.0f, "", 1.0f, 1.0f, 0x01},
      {"set a { looping 0; blendin 0; blendnull 0; waitblendin 1; waitblendout 1; restart 1; }", 0.0f, "", 1.0f,
       0.0f, 0x7A},
      {"set a { looping 1; blendin 1; blendnull 1; waitblend 0; }", 0.0f, "", 1.0f, 0.0f, 0x01},
      {"if (has(\"SHORT\")) set a script \"yes\"; else set a script \"no\";", 0.0f, "yes", 1.0f, 0.0f, 0x01},
      {"if (has(\"still\")) set a script \"yes\"; else set a script \"no\";", 0.0f, "no", 1.0f, 0.0f, 0x01},
      {"if (hasno(\"nosuch\")) set a script \"yes\";", 0.0f, "yes", 1.0f, 0.0f, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The rig is shared, so channel a is reset before each case.
    rig.Channel("a").Reset();
    EXPECT_FLOAT_EQ(rig.agent->EntAgentExecuteImmediateAction(c.text), c.result);
    COrbAgentChannel& a = rig.Channel("a");
    EXPECT_EQ(rig.Script("a"), c.script);
    EXPECT_FLOAT_EQ(a.rate, c.rate);
    EXPECT_FLOAT_EQ(a.startFrame, c.startFrame);
    EXPECT_EQ(a.flags, c.flags);
  }

  // A joined text longer than any one name.
  const std::string longer = "set a script str(\"" + std::string(200, 'p') + "\", mood, \"" + std::string(200, 'q') + "\");";
  // The joined text, 401 characters, is longer than either 200-character piece.
  rig.Channel("a").Reset();
  rig.agent->EntAgentExecuteImmediateAction(longer.c_str());
  EXPECT_EQ(rig.Script("a"), std::string(200, 'p') + "X" + std::string(200, 'q'));

  rig.Channel("a").Reset();
  rig.agent->EntAgentExecuteImmediateAction(
      "set a { blend 0.5; notify 1.5 \"hit\"; notify 2 str(\"m\", mood); syncchannel b; resetchannel b; }");
  COrbAgentChannel& a = rig.Channel("a");
  EXPECT_FLOAT_EQ(a.EntAgentChannelGetBlend(), 0.5f);
  ASSERT_EQ(a.EntAgentChannelGetNotifyCount(), 2u);
  EXPECT_FLOAT_EQ(a.EntAgentChannelGetNotifyTime(0), 1.5f);
  EXPECT_STREQ(a.EntAgentChannelGetNotifyText(0), "hit");
  EXPECT_STREQ(a.EntAgentChannelGetNotifyText(1), "mX");
  // An index past the notifies reads as nullptr and time 0.
  EXPECT_EQ(a.EntAgentChannelGetNotifyText(2), nullptr);
  EXPECT_FLOAT_EQ(a.EntAgentChannelGetNotifyTime(2), 0.0f);
  EXPECT_EQ(a.EntAgentChannelGetSyncChannel(), rig.agent->EntAgentGetChannelNamed("b"));
}

TEST(OrbEntAgentTest, RandomBlocksCycleThroughTheirDeck) {
  // The fixed values make the draws repeatable.
  CFixedRandScope fixed({7, 1, 12, 5, 3, 9, 2, 30, 11, 4});
  CAgentRig rig(
      "channels { a; }\n"
      "action A force (9) a script \"one\";\n"
      "action B force (9) a script \"three\";\n"
      "action Main random { chance 1 call A; chance 3 call B; }\n");
  // Weights 1 and 3 make a deck of four. Each cycle of four runs plays A once and B three times,
  // whatever values are drawn.
  for (int cycle = 0; cycle < 3; ++cycle) {
    int as = 0, bs = 0;
    for (int run = 0; run < 4; ++run) {
      rig.Run("Main");
      as += rig.Script("a") == "one";
      bs += rig.Script("a") == "three";
    }
    EXPECT_EQ(as, 1) << "cycle " << cycle;
    EXPECT_EQ(bs, 3) << "cycle " << cycle;
  }

  // keepchance holds the drawn value: the same alternative until the keep runs out.
  CAgentRig held(
      "channels { a; }\n"
      "action A force (9) a script \"A\";\n"
      "action B force (9) a script \"B\";\n"
      "action Main random { chance 1 call A; chance 1 call B; keepchance 1 1; }\n");
  held.Run("Main");
  const std::string first = held.Script("a");
  for (int i = 0; i < 5; ++i) {
    held.Run("Main");
    EXPECT_EQ(held.Script("a"), first);
  }
  // A tick of 1 s uses up the keep from keepchance 1 1, so the next run draws again.
  held.agent->EntAgentTick(1.0f);
  held.Run("Main");
  EXPECT_NE(held.Script("a"), first);  // the second value of the bag
}

TEST(OrbEntAgentTest, RandomStateShuffleBag) {
  CFixedRandScope fixed({3, 8, 1, 6, 2, 9, 4, 7});
  COrbAgentScriptContext::SRandom state;
  // Advance(5) over a total of 5 deals each value 0 to 4 exactly once per five calls, in each of
  // three cycles.
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::vector<int> seen(5, 0);
    for (int i = 0; i < 5; ++i) {
      state.Advance(5);
      ASSERT_LT(state.value, 5u);
      ++seen[state.value];
    }
    EXPECT_EQ(seen, std::vector<int>(5, 1));
  }
  LogCapture log;
  const uint32_t before = state.value, position = state.position;
  // A total of 6 does not match the bag built for 5. It is logged once, and both value and
  // position stay as they were.
  state.Advance(6);
  EXPECT_EQ(state.value, before);
  EXPECT_EQ(state.position, position);
  EXPECT_EQ(CountLines(log, "COrbAgentScriptContext::SRandom::Advance : Chance total mismatch"), 1);
}

TEST(OrbEntAgentTest, TicksRestartsAndDefault) {
  CAgentRig rig(
      "channels { a; b; }\n"
      "action Hold set a { script \"short\"; keepset 1 1; restart 1; }\n"
      "action Default set b script \"walk\";\n");
  rig.Run("Hold");
  // Expected flags of channel a right after the run and after each of three 0.1 s ticks.
  const uint32_t phases[] = {0x03, 0x07, 0x01, 0x01};
  EXPECT_EQ(rig.Channel("a").flags, phases[0]);
  for (int tick = 1; tick < 4; ++tick) {
    rig.agent->EntAgentTick(0.1f);
    EXPECT_EQ(rig.Channel("a").flags, phases[tick]) << "tick " << tick;
  }
  // keepset 1 1 on the 2 s script gives a keep of 2, and three ticks of 0.1 s leave 1.7.
  EXPECT_NEAR(rig.Channel("a").keep, 1.7f, 1e-5f);
  rig.agent->EntAgentTick(5.0f);  // the keep runs out: free again
  EXPECT_EQ(rig.Channel("a").level, 0u);
  EXPECT_EQ(rig.Script("a"), "");

  // Without a keep "Default" loses its channel at every tick and takes it again.
  for (int tick = 0; tick < 3; ++tick) {
    // A tick returns true while the agent is bound to a script.
    EXPECT_TRUE(rig.agent->EntAgentTick(0.1f));
    EXPECT_EQ(rig.Channel("b").level, 0u);
    rig.Run("Default");
    EXPECT_EQ(rig.Script("b"), "walk");
    EXPECT_EQ(rig.Channel("b").level, 1u);
  }
}

TEST(OrbEntAgentTest, InputsAndTransitions) {
  CAgentRig rig(
      "channels { a; }\n"
      "inputs { mood = calm, angry \"Grr\", sad; .state = idle, busy, done; }\n"
      "action Up force (20) a script \"went_up\";\n"
      "action ToSad if (mood = calm) force (20) a script \"saddened\";\n"
      "action Busy { force (20) a script \"s_busy\"; localbind state = done; }\n"
      "action Done force (20) a script \"s_done\";\n"
      "action Go localbind state busy;\n"
      "transition mood { from calm to angry = Up; to sad = ToSad; from angry = None; }\n"
      "transition state { from idle to busy = Busy; from idle to done = Done; }\n");
  // Input names match regardless of case.
  IEntAgentInput* mood = rig.agent->EntAgentGetInputNamed("MOOD");
  ASSERT_NE(mood, nullptr);
  EXPECT_EQ(mood->EntAgentInputGetValueCount(), 3u);
  EXPECT_STREQ(mood->EntAgentInputGetValueName(1), "angry");
  // Index 3 is past the three values, so it reads as nullptr.
  EXPECT_EQ(mood->EntAgentInputGetValueName(3), nullptr);
  struct Step {
    const char* value;
    bool result;
    const char* script;  // what the transition action left on a ("" none ran)
    const char* now;
  };
  const Step steps[] = {
      {"Angry", true, "went_up", "angry"},  // [calm][angry]
      {"sad", true, "", "sad"},        // the row of angry was cleared by None
      {"calm", true, "", "calm"},      // no entry
      {"calm", true, "", "calm"},      // the current value: nothing runs
      {"sad", true, "saddened", "sad"},   // the column of sad; the action read the old value
      {"happy", false, "", "sad"},     // not a value of the input
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.value);
    // Reset before each step, so "" means no transition action ran.
    rig.Channel("a").Reset();
    // "Angry" matches the value regardless of case, and the value then reads back as the declared
    // "angry".
    EXPECT_EQ(mood->EntAgentInputSetValue(step.value), step.result);
    EXPECT_EQ(rig.Script("a"), step.script);
    EXPECT_EQ(rig.Value("mood"), step.now);
  }

  // Locked and local inputs refuse the client.
  IEntAgentInput* state = rig.agent->EntAgentGetInputNamed("state");
  EXPECT_EQ(state->EntAgentInputGetFlags(), AGENT_INPUT_LOCAL);
  EXPECT_FALSE(state->EntAgentInputSetValue("busy"));
  mood->EntAgentInputSetFlags(AGENT_INPUT_LOCKED);
  EXPECT_FALSE(mood->EntAgentInputSetValue("calm"));
  EXPECT_EQ(rig.Value("mood"), "sad");

  // An action's localbind runs the transition, whose own localbind starts none.
  rig.Channel("a").Reset();
  // Go's localbind moves state from idle to busy and runs Busy. Busy's own localbind does not run
  // Done, and state still reads "busy".
  rig.Run("Go");
  EXPECT_EQ(rig.Script("a"), "s_busy");
  EXPECT_EQ(rig.Value("state"), "busy");
  EXPECT_EQ(state->EntAgentInputGetFlags(), AGENT_INPUT_LOCAL);
}

TEST(OrbEntAgentTest, KeysAndTimers) {
  CAgentRig rig(
      "channels { a; }\n"
      "inputs { mood = calm, angry; }\n"
      "action Fire force (20) a script \"fired\";\n"
      "action Let force (20) a script \"released\";\n"
      "action Main timer 0.5 Fire;\n"
      "test { onpress \"Space\" { bind mood = angry; bind nope = x; call Fire; call nothing; }"
      " onrelease \"space\" call Let; onpress \"\" call Let; }\n");
  struct Key {
    const char* key;
    bool release;
    bool matched;
    const char* script;
  };
  const Key keys[] = {
      {"SPACE", false, true, "fired"}, {"Space", true, true, "released"}, {"q", false, false, ""},
      {"space", true, true, "released"}, {nullptr, false, true, "released"},  // a null key counts as ""
  };
  for (const Key& key : keys) {
    SCOPED_TRACE(key.key ? key.key : "(null)");
    rig.Channel("a").Reset();
    // "SPACE" and "Space" match the handlers declared as "Space" and "space", whereas "q" has no
    // handler and reports no match.
    EXPECT_EQ(rig.agent->EntAgentKeyEvent(key.key, key.release), key.matched);
    EXPECT_EQ(rig.Script("a"), key.script);
  }
  // The press ran all of its block. The binding of an unknown input and the call of a missing
  // action did not stop the bind of mood or the call of Fire.
  EXPECT_EQ(rig.Value("mood"), "angry");

  // A timer of 0.5 s runs on the second tick of 0.25 s, after that tick's resets.
  rig.Run("Main");
  ASSERT_EQ(rig.agent->GetTimers().GetCount(), 1u);
  // 0.25 s remain after the first tick, so nothing has fired yet.
  rig.agent->EntAgentTick(0.25f);
  EXPECT_EQ(rig.Script("a"), "");
  rig.agent->EntAgentTick(0.25f);
  EXPECT_EQ(rig.Script("a"), "fired");
  EXPECT_TRUE(rig.agent->GetTimers().IsEmpty());
}

TEST(OrbEntAgentTest, ImmediateActionsAndTheirCache) {
  CAgentRig rig("channels { a; } action Main return;", {"extra"});
  // Rebuilds the key the cache is checked under: the text wrapped in an "action X" node.
  auto key = [](const std::string& text) { return COrbRefString(("action X { " + text + " }").c_str()); };
  const std::string same = "force (5) extra { script \"short\"; keepset 1 1; }";
  // keepset 1 1 on the 2 s script gives 2 on every run.
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(rig.agent->EntAgentExecuteImmediateAction(same.c_str()), 2.0f);
  // One entry holds it: a second compile would have filled the entry at the back.
  EXPECT_NE(rig.agent->CacheFind(key(same)), nullptr);
  // The entry at the back has an empty key.
  EXPECT_EQ(rig.agent->CacheBack()->key.GetHandle(), 0u);
  // The extra channel resolved to the agent's channel after the script's own, and
  // nothing of the temporary action stays behind.
  EXPECT_EQ(rig.Script("extra"), "short");
  // The temporary action is not left as the channel's action, and the script keeps its one channel
  // and one action.
  EXPECT_EQ(rig.Channel("extra").EntAgentChannelGetAction(), nullptr);
  EXPECT_EQ(rig.script.GetChannels().GetCount(), 1u);
  EXPECT_EQ(rig.script.GetActions().GetCount(), 1u);

  std::vector<std::string> texts;
  for (int i = 0; i < 5; ++i) texts.push_back("set a script \"s" + std::to_string(i) + "\";");
  // Five more distinct texts push out the oldest, texts[0]. texts[1] is now at the back, next to
  // go.
  for (const std::string& text : texts) rig.agent->EntAgentExecuteImmediateAction(text.c_str());
  EXPECT_EQ(rig.agent->CacheFind(key(texts[0])), nullptr);
  for (int i = 1; i < 5; ++i) EXPECT_NE(rig.agent->CacheFind(key(texts[i])), nullptr);
  EXPECT_EQ(rig.agent->CacheBack(), rig.agent->CacheFind(key(texts[1])));

  // Random blocks of immediate actions start afresh and leave no state behind.
  const std::string random = "random { chance 1 force (5) a script \"r\"; }";
  rig.agent->EntAgentExecuteImmediateAction(random.c_str());
  // Run twice so that the second run goes through the cached entry.
  rig.agent->EntAgentExecuteImmediateAction(random.c_str());
  EXPECT_EQ(rig.Script("a"), "r");
  // The script counts no random block, and the agent holds no random state, afterwards.
  EXPECT_EQ(rig.script.GetRandomBlockCount(), 0u);
  EXPECT_TRUE(rig.agent->GetRandoms().IsEmpty());
}

// Conditions of 100,000 terms joined by `and` and `or` are chains as deep as they
// are long; they compile and run to their value in an action and as an immediate
// action, with no call per term to run out of stack.
TEST(OrbEntAgentTest, LongConditionChainsRunToTheirValue) {
  constexpr int kTerms = 100000;
  // `count` copies of `item` joined by `link`, the last one replaced by `last`.
  auto chain = [](int count, const std::string& link, const std::string& item, const std::string& last) {
    std::string text;
    // Reserves about the final length so the 100,000 appends do not reallocate again and again.
    text.reserve(size_t(count) * (item.size() + link.size()));
    for (int i = 0; i < count - 1; ++i) text += item + link;
    return text + last;
  };
  struct Case {
    const char* name;
    std::string condition;
    const char* script;
  };
  const Case cases[] = {
      {"and, all true", chain(kTerms, " and ", "m = calm", "m = calm"), "yes"},
      {"and, the last false", chain(kTerms, " and ", "m = calm", "m = cross"), "no"},
      {"or, the last true", chain(kTerms, " or ", "m != calm", "m = calm"), "yes"},
      {"or, all false", chain(kTerms, " or ", "m = cross", "m = cross"), "no"},
      {"and within or", chain(kTerms / 2, " or ", "m = calm and m = cross", "m != cross and m = calm"), "yes"},
      {"or within and, in parentheses", chain(kTerms / 2, " and ", "(m = cross or m = calm)", "(m = cross or m != calm)"),
       "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = "if (" + c.condition + ") set a script \"yes\"; else set a script \"no\";";
    // A fresh rig per case compiles the condition inside Main. The body is then run again as an
    // immediate action, which compiles it on its own.
    CAgentRig rig(("channels { a; } inputs { m = calm, cross; } action Main " + body).c_str());
    rig.Run("Main");
    EXPECT_EQ(rig.Script("a"), c.script);
    rig.Channel("a").Reset();
    rig.agent->EntAgentExecuteImmediateAction(body.c_str());
    EXPECT_EQ(rig.Script("a"), c.script) << "immediate";
  }
}

TEST(OrbEntAgentTest, ImmediateActionFailures) {
  CAgentRig rig("channels { a; } action Main return;");
  struct Case {
    const char* text;
    const char* logged;
  };
  const Case cases[] = {
      {"set a {", "ImmediateAction(1) : syntax error("},
      {"} action Y {", "ImmediateAction: Must be a single \"action\" node with no other global sections"},
      {"set nosuch { }", "COrbAgentScript::CompileAction: Unrecognized channel name \"nosuch\""},
      {"random { chance 0 {} }", "COrbAgentScript::CompileAction: \"chance\" blocks must have positive"},
      {"/* open", "ImmediateAction(1) : syntax error("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    // Each failure returns 0. It logs its own message once, plus the general failure line once.
    EXPECT_FLOAT_EQ(rig.agent->EntAgentExecuteImmediateAction(c.text), 0.0f);
    EXPECT_EQ(CountLines(log, c.logged), 1) << log.Text();
    EXPECT_EQ(CountLines(log, "EntAgentExecuteImmediateAction: COrbAgentScript::ImmediateAction failed"), 1);
    // Nothing cached, nothing left in the script.
    EXPECT_EQ(rig.agent->CacheFind(COrbRefString((std::string("action X { ") + c.text + " }").c_str())), nullptr);
    EXPECT_EQ(rig.script.GetActions().GetCount(), 1u);
    EXPECT_EQ(rig.script.GetChannels().GetCount(), 1u);
    EXPECT_EQ(rig.script.GetRandomBlockCount(), 0u);
  }
  // A null text also returns 0.
  EXPECT_FLOAT_EQ(rig.agent->EntAgentExecuteImmediateAction(nullptr), 0.0f);
}

TEST(OrbEntAgentTest, BindRebindAndRelease) {
  CAgentRig rig("channels { a; b; } inputs { m = x, y; } action Main timer 1 Main;");
  COrbEntAgent* agent = rig.agent;
  // The generation is 1 after the first bind.
  EXPECT_EQ(agent->EntAgentGetGeneration(), 1u);
  EXPECT_EQ(agent->EntAgentGetEntity(), rig.entity);
  rig.Run("Main");
  agent->EntAgentGetInputNamed("m")->EntAgentInputSetValue("y");
  // The bound agent is listed once among the script's users.
  ASSERT_EQ(rig.script.GetUsers().GetCount(), 1u);

  // A compile rebuilds everything; a failed one leaves the agent without records.
  ASSERT_TRUE(rig.script.Compile("channels { c; } inputs { m = y, x; } action Main return;", "t"));
  EXPECT_EQ(agent->EntAgentGetGeneration(), 2u);
  EXPECT_EQ(agent->EntAgentGetChannelCount(), 1u);
  // m keeps "y" by name, although "y" is now the first value. The pending timer is dropped.
  EXPECT_EQ(rig.Value("m"), "y");
  EXPECT_TRUE(agent->GetTimers().IsEmpty());
  {
    LogCapture quiet;
    EXPECT_FALSE(rig.script.Compile("channels { c; ", "t"));
  }
  // A failed compile still advances the generation, to 3, and leaves no channels or actions.
  EXPECT_EQ(agent->EntAgentGetGeneration(), 3u);
  EXPECT_EQ(agent->EntAgentGetChannelCount(), 0u);
  EXPECT_EQ(agent->EntAgentGetActionCount(), 0u);
  EXPECT_TRUE(agent->EntAgentTick(0.1f));  // still bound to its (empty) script

  // Binding to no script returns false and takes the agent off the script's users. Ticks then
  // return false, and every lookup and immediate action comes back empty.
  EXPECT_FALSE(agent->Bind(nullptr, rig.entity));
  EXPECT_TRUE(rig.script.GetUsers().IsEmpty());
  EXPECT_FALSE(agent->EntAgentTick(0.1f));
  EXPECT_EQ(agent->EntAgentGetChannel(0), nullptr);
  EXPECT_EQ(agent->EntAgentGetInputNamed("m"), nullptr);
  EXPECT_EQ(agent->EntAgentGetActionNamed("Main"), nullptr);
  EXPECT_FLOAT_EQ(agent->EntAgentExecuteImmediateAction("return;"), 0.0f);

  // Rebinding lists the agent among the users again.
  EXPECT_TRUE(agent->Bind(&rig.script, rig.entity));
  EXPECT_EQ(rig.script.GetUsers().GetCount(), 1u);
  agent->EntAgentRelease();
  // Cleared so that the rig's destructor does not release the agent a second time.
  rig.agent = nullptr;
  EXPECT_TRUE(rig.script.GetUsers().IsEmpty());
}

// Little-endian record bytes.
struct SBytes {
  std::string bytes;
  SBytes& U32(uint32_t v) {
    // Low byte first.
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
    return *this;
  }
  // Writes the float's bit pattern as an unsigned 32-bit value.
  SBytes& F32(float f) { return U32(std::bit_cast<uint32_t>(f)); }
  // Texts end in a zero byte.
  SBytes& Text(const std::string& t) {
    bytes += t;
    bytes += '\0';
    return *this;
  }
};

std::string Save(IEntAgent* agent) {
  // Saves into a growing memory file, copies its bytes out, and then closes it.
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  EXPECT_TRUE(agent->EntAgentSaveState(out));
  std::string bytes(static_cast<const char*>(out->FileGetBuffer()), out->FileSize());
  out->FileClose();
  return bytes;
}

bool Load(IEntAgent* agent, const std::string& bytes) {
  // An empty record is read from an empty growing stream.
  IFileReadWrite* in = bytes.empty() ? MEM_CreateMemoryFile(nullptr, 0)
                                     : MEM_CreateMemoryFile(const_cast<char*>(bytes.data()), uint32_t(bytes.size()));
  const bool ok = agent->EntAgentLoadState(in);
  in->FileClose();
  return ok;
}

TEST(OrbEntAgentTest, StateRecordBytes) {
  CAgentRig rig("channels { a; } inputs { m = x; } action Main timer 1.5 Main;");
  rig.Run("Main");
  SBytes expected;
  // Version 2, then one channel.
  expected.U32(2).U32(1);
  // Channel a, unclaimed and without a script, with 1.0 and 1 at the positions a plain channel
  // holds. Version 2 adds the trailing text, which version 1 lacks.
  expected.Text("a").U32(0).F32(0).Text("").F32(0).F32(1.0f).U32(1).U32(0).U32(0).Text("").Text("").F32(0).Text("");
  // One input, m, at x with flags 0.
  expected.U32(1).Text("m").Text("x").U32(0);
  // One timer, saved by action name with its 1.5 s.
  expected.U32(1).Text("Main").F32(1.5f);
  EXPECT_EQ(Save(rig.agent), expected.bytes);
}

TEST(OrbEntAgentTest, StateRoundTripByName) {
  const char* text =
      "channels { a; b; c; }\n"
      "inputs { mood = calm, angry; .state = idle, busy; }\n"
      "action Outer set a { script \"short\"; keepset 3 3; notify 0.5 \"n\"; syncchannel c;"
      " set b { script \"x\"; } startframe 0.25 0.25; blend 0.75; }\n"
      "action Go { localbind state busy; timer 4 Outer; }\n";
  // The source claims a (with b nested inside), holds state at busy through localbind, sets a 4 s
  // timer, and locks mood at angry.
  CAgentRig from(text);
  from.Run("Outer");
  from.Run("Go");
  from.agent->EntAgentGetInputNamed("mood")->EntAgentInputSetValue("angry");
  from.agent->EntAgentGetInputNamed("mood")->EntAgentInputSetFlags(AGENT_INPUT_LOCKED);
  const std::string bytes = Save(from.agent);

  // The same names in another order, and a channel the record does not know.
  CAgentRig to(
      "channels { z; c; b; a; }\n"
      "inputs { .state = idle, busy; mood = calm, angry; }\n"
      "action Go return;\n"
      "action Outer return;\n");
  // The record is matched by name, so the order differences and the unknown z do not matter.
  ASSERT_TRUE(Load(to.agent, bytes));
  COrbAgentChannel& a = to.Channel("a");
  EXPECT_EQ(a.level, 1u);
  // keepset 3 3 on the 2 s script gives 6.
  EXPECT_FLOAT_EQ(a.keep, 6.0f);
  EXPECT_EQ(to.Script("a"), "short");
  EXPECT_FLOAT_EQ(a.blend, 0.75f);
  EXPECT_FLOAT_EQ(a.startFrame, 0.25f);
  ASSERT_EQ(a.notifies.GetCount(), 1u);
  EXPECT_STREQ(a.EntAgentChannelGetNotifyText(0), "n");
  EXPECT_EQ(a.EntAgentChannelGetSyncChannel(), to.agent->EntAgentGetChannelNamed("c"));
  EXPECT_EQ(a.EntAgentChannelGetAction(), to.agent->EntAgentGetActionNamed("Outer"));
  ASSERT_EQ(a.dependents.GetCount(), 1u);
  // b is at index 2 in the target's order.
  EXPECT_EQ(a.dependents[0], 2u);  // b's index here
  // b's owner is a's index, 3, in the target.
  EXPECT_EQ(to.Channel("b").owner, 3);
  EXPECT_EQ(to.Script("b"), "x");
  EXPECT_EQ(to.Script("z"), "");
  EXPECT_EQ(to.Value("mood"), "angry");
  EXPECT_EQ(to.agent->EntAgentGetInputNamed("mood")->EntAgentInputGetFlags(), AGENT_INPUT_LOCKED);
  EXPECT_EQ(to.Value("state"), "busy");
  EXPECT_EQ(to.agent->EntAgentGetInputNamed("state")->EntAgentInputGetFlags(), AGENT_INPUT_LOCAL);
  ASSERT_EQ(to.agent->GetTimers().GetCount(), 1u);
  // Outer is action 1 in the target, after Go at 0.
  EXPECT_EQ(to.agent->GetTimers()[0].action, 1u);
  EXPECT_FLOAT_EQ(to.agent->GetTimers()[0].time, 4.0f);
}

TEST(OrbEntAgentTest, StateLoadRefusesDamagedRecords) {
  CAgentRig rig("channels { a; } inputs { m = x, y; } action Main return;");
  // Writes one version-1 channel claimed at level 1 with a keep of 2. Version 2 records add one
  // text after it.
  auto channel = [](SBytes& b, const std::string& name, const std::string& script) {
    b.Text(name).U32(1).F32(2.0f).Text(script).F32(0).F32(1).U32(1).U32(0).U32(0).Text("").Text("").F32(0);
  };
  SBytes v1;  // version 1: no owner
  v1.U32(1).U32(1);
  channel(v1, "a", "s1");
  // The input m at y, then a timer count of 0.
  v1.U32(1).Text("m").Text("y").U32(0).U32(0);
  SBytes longText;
  longText.U32(2).U32(1);
  // A 1024-character script name is refused, while the 1023 of the next record loads.
  channel(longText, "a", std::string(1024, 'q'));
  longText.Text("").U32(0).U32(0);
  SBytes atLimit;
  atLimit.U32(2).U32(1);
  channel(atLimit, "a", std::string(1023, 'q'));
  atLimit.Text("").U32(0).U32(0);
  SBytes hugeCount;
  hugeCount.U32(2).U32(1);
  channel(hugeCount, "a", "s2");
  // Claims an input count far beyond the remaining bytes.
  hugeCount.Text("").U32(0x10000000).U32(0);
  SBytes cut;  // ends inside the first channel: the rest reads as 0 and ""
  cut.U32(2).U32(1).Text("a").U32(7).F32(0);
  cut.bytes += std::string(30, 's');

  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    // nullptr means the script is not checked.
    const char* script;  // channel a's afterwards
    uint32_t level;
  };
  const Case cases[] = {
      {"version 1", v1.bytes, true, "s1", 1},
      {"text of 1024", longText.bytes, false, "", 0},
      {"text of 1023", atLimit.bytes, true, nullptr, 1},
      {"count past the end", hugeCount.bytes, false, "", 0},
      {"cut short", cut.bytes, true, "", 7},
      {"version 3", SBytes().U32(3).bytes, false, "", 0},
      {"version 0", SBytes().U32(0).bytes, false, "", 0},
      {"empty", "", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebinding before each case starts the agent afresh. After a refused record, channel a reads
    // free and without a script.
    rig.agent->Bind(&rig.script, rig.entity);
    EXPECT_EQ(Load(rig.agent, c.bytes), c.ok);
    if (c.script) {
      EXPECT_EQ(rig.Script("a"), c.script);
    }
    EXPECT_EQ(rig.Channel("a").level, c.level);
  }
  // Both directions refuse a null file.
  EXPECT_FALSE(rig.agent->EntAgentLoadState(nullptr));
  EXPECT_FALSE(rig.agent->EntAgentSaveState(nullptr));
}

TEST(OrbEntAgentTest, CallDepthAndTimerLimits) {
  CAgentRig rig(
      "channels { a; }\n"
      "action Loop { set a script \"deep\"; call Loop; }\n"
      "action Again timer 0 Again;\n");
  {
    LogCapture log;
    // Loop calls itself until the call depth limit ends the run. It returns 0 and logs once.
    EXPECT_FLOAT_EQ(rig.Run("Loop"), 0.0f);
    EXPECT_EQ(CountLines(log, "RecursiveInterpretAction: call depth limit reached in \"Loop\""), 1);
  }
  {
    LogCapture log;
    // A timer of 0 that sets itself again would never end. Each tick stops after 1024 runs,
    // leaving one timer pending, and logs once per tick.
    rig.Run("Again");
    for (int tick = 0; tick < 2; ++tick) {
      EXPECT_TRUE(rig.agent->EntAgentTick(0.1f));
      EXPECT_EQ(rig.agent->GetTimers().GetCount(), 1u);
    }
    EXPECT_EQ(CountLines(log, "EntAgentTick: 1024 timer actions run in one tick"), 2);
  }
}

TEST(OrbEntAgentTest, BadOperandsEndTheRun) {
  CAgentRig rig("channels { a; } action Main return;");
  struct Case {
    std::vector<uint32_t> code;
    const char* logged;
    bool ok;
  };
  // Each case is raw code words run through a hand-built action. A bad operand ends the run with
  // false and logs the position of its instruction.
  const Case cases[] = {
      {{AGENT_OP_PUSHS, 5, 0}, "bad operand 5 at 0000", false},
      {{AGENT_OP_PUSHSI, 3, 0, 0}, "bad operand 3 at 0000", false},
      {{AGENT_OP_SETB, 9, 5, 1, 1, 0}, "bad operand 9 at 0000", false},
      {{AGENT_OP_SETB, 0, 50, 1, 1, 0}, "bad operand 50 at 0000", false},
      {{AGENT_OP_COPY, AGENT_OP_SETE, 0}, "bad operand 0 at 0001", false},
      {{AGENT_OP_CALL, 99, 0}, "bad operand 99 at 0000", false},
      {{AGENT_OP_TIMER, 0, 7, 0}, "bad operand 7 at 0000", false},
      {{AGENT_OP_RESET, 4, 0}, "bad operand 4 at 0000", false},
      {{AGENT_OP_RND, 2, 1, 0}, "bad operand 2 at 0000", false},
      {{AGENT_OP_JMP, 40, 0}, "bad operand 40 at 0000", false},
      {{AGENT_OP_JMP}, "bad operand 7 at 0000", false},  // the operand is missing
      {{99, 0}, "RecursiveInterpretAction: UNKNOWN OPCODE 99", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    COrbAgentAction action(COrbRefString("Hand"), &rig.script);
    for (uint32_t word : c.code) action.code.AddItem(word);
    LogCapture log;
    int32_t first = -1;
    EXPECT_EQ(COrbAgentScript::InterpretAction(&action, rig.agent, first), c.ok);
    EXPECT_EQ(CountLines(log, c.logged), 1) << log.Text();
  }
  int32_t first = -1;
  COrbAgentAction empty(COrbRefString("Empty"), &rig.script);
  // An action with no code, or no action at all, returns false.
  EXPECT_FALSE(COrbAgentScript::InterpretAction(&empty, rig.agent, first));
  EXPECT_FALSE(COrbAgentScript::InterpretAction(nullptr, rig.agent, first));
}

}  // namespace
}  // namespace enttest
