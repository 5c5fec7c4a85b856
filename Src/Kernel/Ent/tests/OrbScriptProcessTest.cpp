// Script timelines, processes and threads, and edits of scripts that processes run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/Mem.h"
#include "EntTestSupport.h"
#include "Ent/OrbScriptProcess.h"
#include "Orb/FixupTable.h"
#include "Orb/tests/EntTestDoubles.h"

namespace enttest {
namespace {

typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

// A scripts object with one script "S" of `frames` frames, and counters reset.
struct ScriptFixture {
  explicit ScriptFixture(float frames = 30.0f) {
    group = NewScripts(nullptr, "Group");
    script = group->OrbScriptsGetData()->ScriptsAppend("S");
    script->ScriptSetFrameCount(frames);
    AEntTestCount::sCounts.Reset();
    AEntTestCount::sInitResult = true;
  }
  // The answer of every counting ability goes back to yes with the fixture: a test
  // that refuses them refuses them for itself, not for the tests after it.
  ~ScriptFixture() {
    delete group;
    AEntTestCount::sInitResult = true;
  }

  // A counting item tagged `tag`.
  SScriptItem* Add(float start, uint32_t thread, const char* tag, uint32_t flags = 0, int32_t use = 0) {
    // Each item is added inside its own edit, so a process already spawned sees every Add as an
    // edit: in the tests below the abilities it runs exit and start again, and the script's blocks
    // are rebuilt.
    script->ScriptEditBegin();
    SScriptItem* item = script->ScriptAddItem();
    item->ItemSetClass(AEntTestCount::StaticGetClass());
    // The "Tag" text is what TagOf and Running read back, so tests can tell items and abilities
    // apart by it.
    item->params.ParamListFindNamed("Tag")->ParamGetValue(0, false)->ValueSetText(tag);
    // "Use" feeds the vertex-use test: an item's value sets how strongly its ability uses the
    // points buffer.
    item->params.ParamListFindNamed("Use")->ParamGetValue(0, false)->ValueSetInt(use);
    item->startFrame = start;
    item->thread = thread;
    item->flags = flags;
    script->ScriptEditEnd();
    return item;
  }
  // The script spawns the process through its entity-script interface; the cast lets tests reach
  // the process's own members.
  COrbScriptProcess* Spawn(REntEntity* entity) {
    return static_cast<COrbScriptProcess*>(script->EntScriptSpawnProcess(entity));
  }

  ROrbScripts* group;
  CScript* script;
};

std::string TagOf(const SScriptItem* item) {
  // A null item maps to "-", the same mark Running gives an idle thread, so both can be compared
  // against one table.
  return item ? const_cast<SScriptItem*>(item)->params.ParamListFindNamed("Tag")->ParamGetValue(0, false)->ValueGetText()
              : "-";
}

// The tag of the ability thread `t` runs, "-" when none.
std::string Running(IEntScriptProcess* process, uint32_t t) {
  // An index past the process's threads gives a null thread and so also "-".
  auto* thread = static_cast<COrbScriptThread*>(process->EntScriptProcessGetThread(t));
  AAbility* ability = thread ? thread->ThreadGetAbility() : nullptr;
  if (!ability) return "-";
  return ability->AbilityFindParam("Tag")->ParamGetValue(0, false)->ValueGetText();
}

TEST(ScriptTimeline, TracksAndBlocks) {
  ScriptFixture f;
  EXPECT_EQ(f.script->ScriptGetThreadCount(), 0u);
  f.Add(0, 0, "a");
  f.Add(10, 0, "b");
  f.Add(0, 3, "t3");
  f.Add(0, 5, "off", ROrbScriptsData::ITEM_DISABLED);
  // Threads 0, 3 and a disabled 5: six tracks; 1, 2, 4 and 5 hold no block.
  ASSERT_EQ(f.script->ScriptGetThreadCount(), 6u);
  // The track count is one past the highest thread used, whether or not that thread's items are
  // enabled; the disabled item adds a track but no block.
  for (uint32_t t : {1u, 2u, 4u, 5u}) EXPECT_EQ(f.script->ScriptGetThreadBlocks(t)->GetCount(), 0u) << t;
  EXPECT_EQ(f.script->ScriptGetThreadBlocks(0)->GetCount(), 2u);
  // Thread 6 is past the six tracks, so there is no block list at all rather than an empty one.
  EXPECT_EQ(f.script->ScriptGetThreadBlocks(6), nullptr);

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct {
    uint32_t thread;
    float frame;
    const char* tag;
  } cases[] = {
      {0, 5, "a"},  {0, 10, "b"},  {0, 29.9f, "b"}, {0, 30, "a"},  {0, 65, "a"}, {0, -5, "-"},
      {0, nan, "-"}, {0, inf, "-"}, {3, 12, "t3"},   {1, 12, "-"},  {5, 0, "-"},  {9, 0, "-"},
  };
  // Frames wrap on the 30-frame timeline: 30 maps to 0 and 65 to 65 - 60 = 5, both in "a". 29.9 is
  // still inside "b", which runs from 10 to the end. A negative, NaN or infinite frame finds no
  // block, as do an empty track, a disabled item's track and a thread past the last.
  for (const auto& c : cases) {
    ROrbScriptsData::SThreadInfoBlock* b = f.script->ThreadInfoBlockForFrame(c.thread, c.frame);
    EXPECT_EQ(TagOf(b ? b->item : nullptr), c.tag) << c.thread << " @ " << c.frame;
  }
  // No timeline to wrap on: no block for any frame.
  for (float count : {0.0f, -1.0f, nan}) {
    // A count of zero, below zero or NaN leaves no timeline, so even frame 5, which "a" covers at
    // 30 frames, finds nothing.
    f.script->ScriptSetFrameCount(count);
    EXPECT_EQ(f.script->ThreadInfoBlockForFrame(0, 5), nullptr) << count;
  }
}

TEST(ScriptTimeline, StartsThatAreNotNumbersKeepTheirPlace) {
  // Nothing moves past an item whose start is not a number: the items before and
  // after it are ordered each on their own side.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ScriptFixture f;
  f.Add(5, 0, "five");
  f.Add(nan, 0, "nan");
  f.Add(3, 0, "three");
  f.Add(1, 0, "one");
  f.Add(3, 0, "three again");
  const TDatArray<ROrbScriptsData::SThreadInfoBlock>* blocks = f.script->ScriptGetThreadBlocks(0);
  std::vector<std::string> order;
  for (const ROrbScriptsData::SThreadInfoBlock& b : *blocks) order.push_back(TagOf(b.item));
  // Equal starts put the later-added item first, as "three again" before "three" shows. Sorting
  // runs separately on each side of the NaN item, which keeps the slot it was added in.
  EXPECT_EQ(order, (std::vector<std::string>{"five", "nan", "one", "three again", "three"}));
}

TEST(ScriptTimeline, EqualStartFramesRunTheEarlierItem) {
  ScriptFixture f;
  f.Add(10, 0, "first");
  f.Add(0, 0, "zero");
  f.Add(10, 0, "second");
  const TDatArray<ROrbScriptsData::SThreadInfoBlock>* blocks = f.script->ScriptGetThreadBlocks(0);
  ASSERT_EQ(blocks->GetCount(), 3u);
  EXPECT_EQ(TagOf((*blocks)[0].item), "zero");
  // "zero" runs from frame 0 to the start of the two items at 10, hence a length of 10.
  EXPECT_FLOAT_EQ((*blocks)[0].duration, 10.0f);
  // The later item's block has no length; the earlier item covers the frames.
  EXPECT_EQ(TagOf((*blocks)[1].item), "second");
  EXPECT_FLOAT_EQ((*blocks)[1].duration, 0.0f);
  EXPECT_EQ(TagOf((*blocks)[2].item), "first");
  EXPECT_FLOAT_EQ((*blocks)[2].duration, 30.0f);
  // The zero-length block of "second" never matches a frame, so frame 12 falls to "first" both in
  // the lookup and in a spawned process.
  EXPECT_EQ(TagOf(f.script->ThreadInfoBlockForFrame(0, 12)->item), "first");
  REntEntityDouble entity;
  COrbScriptProcess* p = f.Spawn(&entity);
  p->EntScriptProcessSetFrame(12);
  EXPECT_EQ(Running(p, 0), "first");
  delete p;
}

class OwnerEntity : public REntEntityDouble {
 public:
  // The script-group entity is what the process takes as its own and hands to its abilities, as
  // the end of SpawnRunsTheItemsOfTheFrame checks.
  REntEntity* EntityGetScriptGroupEntity(IEntScriptGroup*) override { return owner; }
  REntEntity* owner = nullptr;
};

TEST(ScriptProcess, SpawnRunsTheItemsOfTheFrame) {
  ScriptFixture f;
  f.Add(0, 0, "a");
  f.Add(10, 0, "b");
  f.Add(5, 2, "c");
  REntEntityDouble entity;
  // With no entity, spawning gives no process.
  EXPECT_EQ(f.script->EntScriptSpawnProcess(nullptr), nullptr);
  COrbScriptProcess* p = f.Spawn(&entity);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->EntScriptProcessGetScript(), f.script);
  EXPECT_EQ(p->EntScriptProcessGetEntity(), &entity);
  EXPECT_FLOAT_EQ(p->EntScriptProcessGetFrame(), 0.0f);
  EXPECT_FLOAT_EQ(p->EntScriptProcessGetBlend(), 1.0f);
  EXPECT_FLOAT_EQ(p->EntScriptProcessGetBlendTime(), 0.0f);
  EXPECT_EQ(p->EntScriptProcessGetFlags(), 1u);
  // Threads 0 and 2 are used, so a process has three threads and index 3 is out of range.
  ASSERT_EQ(p->EntScriptProcessGetThreadCount(), 3u);
  EXPECT_EQ(p->EntScriptProcessGetThread(3), nullptr);
  // At frame 0 only "a" covers thread 0; "c" on thread 2 starts at 5. Spawning starts one ability,
  // so one init.
  EXPECT_EQ(Running(p, 0), "a");
  EXPECT_EQ(Running(p, 2), "-");
  EXPECT_EQ(AEntTestCount::sCounts.inits, 1);

  p->EntScriptProcessSetFrame(12);
  EXPECT_EQ(Running(p, 0), "b");
  EXPECT_EQ(Running(p, 2), "c");
  IEntScriptThread* t0 = p->EntScriptProcessGetThread(0);
  EXPECT_EQ(t0->EntScriptThreadGetProcess(), p);
  EXPECT_EQ(t0->EntScriptThreadGetIndex(), 0u);
  // A thread's frame is local to its block: 12 - 10 = 2 for "b", and 12 - 5 = 7 for "c".
  EXPECT_FLOAT_EQ(t0->EntScriptThreadGetFrame(), 2.0f);
  EXPECT_FLOAT_EQ(p->EntScriptProcessGetThread(2)->EntScriptThreadGetFrame(), 7.0f);
  EXPECT_FLOAT_EQ(p->EntScriptProcessGetThread(1)->EntScriptThreadGetFrame(), 12.0f);  // idle: the process frame
  EXPECT_STREQ(t0->EntScriptThreadGetAbilityName(), "Counting Test");
  EXPECT_STREQ(p->EntScriptProcessGetThread(1)->EntScriptThreadGetAbilityName(), "");
  AAbility* ability = static_cast<COrbScriptThread*>(t0)->ThreadGetAbility();
  EXPECT_EQ(ability->AbilityGetEntity(), &entity);
  // Abilities share their item's parameter list rather than a copy. Item 1 is "b" because items
  // keep the order they were added in, while the blocks are sorted.
  EXPECT_EQ(ability->AbilityGetParams(), &f.script->ScriptGetItem(1)->params);

  // The same frame again: nothing starts or ends.
  SAbilityCounts before = AEntTestCount::sCounts;
  p->EntScriptProcessSetFrame(12);
  EXPECT_EQ(AEntTestCount::sCounts.made, before.made);
  EXPECT_EQ(AEntTestCount::sCounts.exits, before.exits);
  // Another frame inside the same blocks: the abilities carry on.
  p->EntScriptProcessSetFrame(13);
  EXPECT_EQ(AEntTestCount::sCounts.made, before.made);
  EXPECT_TRUE(p->EntScriptProcessEval());
  // Eval calls each running ability once, and two threads run, "b" and "c".
  EXPECT_EQ(AEntTestCount::sCounts.evals, before.evals + 2);

  // An edit re-creates the abilities at the frame; SetFrame(13) then does nothing.
  f.script->ScriptEditBegin();
  f.script->ScriptGetItem(1)->params.ParamListFindNamed("Tag")->ParamGetValue(0, false)->ValueSetText("b2");
  f.script->ScriptEditEnd();
  // Only "b" was edited, yet both running abilities exit and start again. Both are re-created at
  // frame 13, which is why the SetFrame(13) that follows starts nothing.
  EXPECT_EQ(AEntTestCount::sCounts.exits, before.exits + 2);
  EXPECT_EQ(AEntTestCount::sCounts.inits, before.inits + 2);
  EXPECT_EQ(Running(p, 0), "b2");
  before = AEntTestCount::sCounts;
  p->EntScriptProcessSetFrame(13);
  EXPECT_EQ(AEntTestCount::sCounts.made, before.made);

  struct {
    float set, want;
  } blends[] = {{-1, 0}, {0.25f, 0.25f}, {3, 1}};
  for (const auto& b : blends) {
    // The blend is clamped into 0 to 1: -1 becomes 0 and 3 becomes 1.
    p->EntScriptProcessSetBlend(b.set);
    EXPECT_FLOAT_EQ(p->EntScriptProcessGetBlend(), b.want);
  }
  delete p;
  // Deleting the process exits both running abilities, and every ability made has been destroyed.
  EXPECT_EQ(AEntTestCount::sCounts.exits, before.exits + 2);
  EXPECT_EQ(AEntTestCount::sCounts.deaths, AEntTestCount::sCounts.made);

  // The entity that supplied the group runs the abilities.
  OwnerEntity child;
  REntEntityDouble parent;
  child.owner = &parent;
  COrbScriptProcess* q = f.Spawn(&child);
  EXPECT_EQ(q->EntScriptProcessGetEntity(), &parent);
  EXPECT_EQ(static_cast<COrbScriptThread*>(q->EntScriptProcessGetThread(0))->ThreadGetAbility()->AbilityGetEntity(),
            &parent);
  delete q;
}

TEST(ScriptProcess, Notifications) {
  ScriptFixture f;
  IOrbAttrTable* t = f.script->EntScriptGetAttributes();
  // Only index 0 of "NotifyText" is set, so the second notification has an empty text.
  t->AttrTableSetIntNamed("NotifyCount", 0, 2);
  t->AttrTableSetFloatNamed("NotifyTime", 0, 1.5f);
  t->AttrTableSetFloatNamed("NotifyTime", 1, 3.0f);
  t->AttrTableSetStringNamed("NotifyText", 0, "step");
  REntEntityDouble entity;
  COrbScriptProcess* p = f.Spawn(&entity);
  ASSERT_EQ(p->EntScriptProcessGetNotifyCount(), 2u);
  struct {
    uint32_t index;
    float time;
    const char* text;
  } cases[] = {{0, 1.5f, "step"}, {1, 3.0f, ""}, {2, 0.0f, nullptr}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(p->EntScriptProcessGetNotifyTime(c.index), c.time) << c.index;
    if (c.text)
      EXPECT_STREQ(p->EntScriptProcessGetNotifyText(c.index), c.text) << c.index;
    else
      EXPECT_EQ(p->EntScriptProcessGetNotifyText(c.index), nullptr);
  }
  // Notifications added at run time count with those from the attributes: 2 + 1 = 3.
  p->EntScriptProcessAddNotify(4.0f, "late");
  EXPECT_EQ(p->EntScriptProcessGetNotifyCount(), 3u);
  p->EntScriptProcessClearNotifies();
  EXPECT_EQ(p->EntScriptProcessGetNotifyCount(), 0u);
  delete p;
}

// A process lists as many notifications as "NotifyCount" names, up to every index
// the 16-bit records can take; a count past that starts the script with none
// rather than listing copies of nothing by the billion, and says why.
TEST(ScriptProcess, TheNotifyCountIsHeldToWhatItsRecordsCanName) {
  const struct {
    int32_t count;
    uint32_t listed;
    bool refused;
  } cases[] = {
      {0, 0, false},       {-1, 0, false},      {INT32_MIN, 0, false},     {3, 3, false},
      {65536, 65536, false}, {65537, 0, true},  {INT32_MAX, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ScriptFixture f;
    IOrbAttrTable* t = f.script->EntScriptGetAttributes();
    t->AttrTableSetIntNamed("NotifyCount", 0, c.count);
    t->AttrTableSetStringNamed("NotifyText", 65535, "last");
    t->AttrTableSetStringNamed("NotifyText", 2, "third");
    // n starts at a value no case expects, so the check proves SCRIPTS_NotifyCount writes it even
    // when it refuses.
    uint32_t n = 12345;
    CDatString refusal;
    EXPECT_EQ(SCRIPTS_NotifyCount(t, "S", n, refusal), !c.refused);
    EXPECT_EQ(n, c.listed);
    if (c.refused)
      EXPECT_EQ(std::string(*refusal), "The attribute \"NotifyCount\" " + std::to_string(c.count) +
                                           " of the script \"S\" is outside the range 0 to 65536");
    REntEntityDouble entity;
    COrbScriptProcess* p = f.Spawn(&entity);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->EntScriptProcessGetNotifyCount(), c.listed);
    // Texts are found by index whatever the count, so "third" at index 2 and "last" at index 65535
    // show only when the count reaches past them.
    if (c.listed > 2) EXPECT_STREQ(p->EntScriptProcessGetNotifyText(2), "third");
    if (c.listed == 65536) EXPECT_STREQ(p->EntScriptProcessGetNotifyText(65535), "last");
    delete p;
  }
}

TEST(ScriptProcess, VertexUseIsTheStrongest) {
  struct {
    std::vector<int32_t> uses;
    EEntVertexEvalBufferUse want;
  } cases[] = {
      {{1, 2, 0}, ENT_VERTEXEVAL_USE_STRONGEST},
      {{1, 0}, ENT_VERTEXEVAL_USE_USED},
      {{0, 0}, ENT_VERTEXEVAL_USE_NONE},
      {{}, ENT_VERTEXEVAL_USE_NONE},
  };
  for (const auto& c : cases) {
    ScriptFixture f;
    // Item i goes on thread i, so each use value comes from its own running ability at frame 0.
    for (uint32_t i = 0; i < c.uses.size(); ++i) f.Add(0, i, "v", 0, c.uses[i]);
    REntEntityDouble entity;
    COrbScriptProcess* p = f.Spawn(&entity);
    // The process reports the strongest use among its abilities: uses 1, 2 and 0 give the
    // strongest, 1 and 0 give used, and no items give none.
    EXPECT_EQ(p->EntScriptProcessVertexEvalGetUse(ENT_VERTEXEVAL_POINTS), c.want);
    CEntVertexEval eval;
    // No case here produces vertex data, so vertex evaluation reports false in each.
    EXPECT_FALSE(p->EntScriptProcessVertexEval(eval));
    delete p;
  }
}

TEST(ScriptProcess, RejectedAbilityIsDeletedWithoutExit) {
  ScriptFixture f;
  f.Add(0, 0, "a");
  f.Add(10, 0, "b");
  // Every counting ability now refuses its init, until the fixture's destructor restores it.
  AEntTestCount::sInitResult = false;
  REntEntityDouble entity;
  COrbScriptProcess* p = f.Spawn(&entity);
  EXPECT_EQ(Running(p, 0), "-");
  // A refused ability is not retried while the frame stays in its block; it takes a new block, "b"
  // at 12, to make another.
  p->EntScriptProcessSetFrame(5);  // same block: not tried again
  p->EntScriptProcessSetFrame(12);
  delete p;
  const SAbilityCounts& c = AEntTestCount::sCounts;
  EXPECT_EQ(c.made, 2);
  EXPECT_EQ(c.inits, 2);
  EXPECT_EQ(c.deaths, 2);
  // Each of the two abilities was made, init-refused and destroyed, but none was ever counted as
  // running, so none exits.
  EXPECT_EQ(c.exits, 0);
}

TEST(ScriptProcess, SteadyFramesAllocateNothing) {
  // With 1000 frames, frames 2 to 101 all stay inside the first block of each of the 8 threads.
  ScriptFixture f(1000.0f);
  for (uint32_t t = 0; t < 8; ++t) f.Add(0, t, "steady");
  REntEntityDouble entity;
  COrbScriptProcess* p = f.Spawn(&entity);
  p->EntScriptProcessSetFrame(1);
  p->EntScriptProcessEval();
  IMemAlloc* alloc = MEM_GetAlloc();
  // The allocator's live-block count is read after the first SetFrame and Eval, so later frames
  // must leave it unchanged.
  const uint32_t blocks = alloc->MemGetCount();
  const int made = AEntTestCount::sCounts.made;
  for (int frame = 2; frame < 102; ++frame) {
    p->EntScriptProcessSetFrame(float(frame));
    EXPECT_TRUE(p->EntScriptProcessEval());
  }
  EXPECT_EQ(alloc->MemGetCount(), blocks);
  EXPECT_EQ(AEntTestCount::sCounts.made, made);
  delete p;
}

// Edits while processes run: every running ability exits while its parameters are
// intact (its exit reads "Tag"; the sanitizer build catches a read of freed memory).
TEST(ScriptEdit, RemovingTheRunningItem) {
  ScriptFixture f;
  f.Add(0, 0, "a");
  f.Add(10, 0, "b");
  REntEntityDouble entity;
  COrbScriptProcess* p = f.Spawn(&entity);
  p->EntScriptProcessSetFrame(5);
  ASSERT_EQ(Running(p, 0), "a");
  // Removing the item that runs makes its ability exit first; lastExitTag proves its "Tag" was
  // still readable.
  ASSERT_TRUE(f.script->ScriptRemoveItem(0));
  EXPECT_EQ(AEntTestCount::sCounts.exits, 1);
  EXPECT_EQ(AEntTestCount::sCounts.lastExitTag, "a");
  EXPECT_EQ(Running(p, 0), "-");  // nothing covers frame 5 any more
  // The process keeps its frame through the edit; only the thread goes idle.
  EXPECT_FLOAT_EQ(p->EntScriptProcessGetFrame(), 5.0f);
  p->EntScriptProcessSetFrame(12);
  EXPECT_EQ(Running(p, 0), "b");
  delete p;
  EXPECT_EQ(AEntTestCount::sCounts.lastExitTag, "b");
}

TEST(ScriptEdit, AppendingUntilTheItemArrayGrows) {
  ScriptFixture f;
  SScriptItem* a = f.Add(0, 0, "a");
  REntEntityDouble entity;
  COrbScriptProcess* p = f.Spawn(&entity);
  // Each Add is an edit, so the one running ability "a" exits and starts again 80 times. Items go
  // on threads 1 to 3 and start at 20, leaving thread 0 untouched.
  for (int i = 0; i < 80; ++i) f.Add(20, 1 + i % 3, "later");
  EXPECT_GT(f.script->ScriptGetItemCount(), 64u);
  EXPECT_EQ(AEntTestCount::sCounts.exits, 80);
  EXPECT_EQ(AEntTestCount::sCounts.lastExitTag, "a");
  EXPECT_EQ(Running(p, 0), "a");
  auto* t0 = static_cast<COrbScriptThread*>(p->EntScriptProcessGetThread(0));
  // The ability started after the last edit still points at a's parameters. Pointer a, taken
  // before the 80 appends, is used here as the expected address even after the item count passes
  // 64.
  EXPECT_EQ(t0->ThreadGetAbility()->AbilityGetParams(), &a->params);
  // Threads 0 to 3 are in use after the appends, so the process has four threads.
  EXPECT_EQ(p->EntScriptProcessGetThreadCount(), 4u);
  delete p;
}

// The ways a script goes away under running processes; after each the processes
// are idle and can still be deleted.
// A saved state can bind tens of thousands of processes to one script: binding and
// unbinding them, in any order, costs a few list steps each, and the list keeps the
// binding order of those left.
TEST(ScriptProcess, ManyProcessesBindAndUnbindInStepsOfTheirCount) {
  ScriptFixture f;
  f.Add(0, 0, "a");
  REntEntityDouble entity;
  constexpr uint32_t kProcesses = 20000;
  std::vector<COrbScriptProcess*> processes;
  const uint64_t before = CScript::StaticProcessListSteps();
  for (uint32_t i = 0; i < kProcesses; ++i) processes.push_back(f.Spawn(&entity));
  for (uint32_t i = 0; i < kProcesses; ++i)
    if (i % 3 != 1) delete processes[i];  // oldest first, as an entity deletes them
  const uint64_t steps = CScript::StaticProcessListSteps() - before;
  // StaticProcessListSteps counts list work over the 20000 binds and the unbinds, at most four
  // steps per process spawned.
  EXPECT_LE(steps, 4u * kProcesses);
  // The list is copied because deleting a process unbinds it from the script, which changes the
  // script's own list during the loop.
  const TDatArray<COrbScriptProcess*> left(f.script->ScriptGetProcesses());
  // The survivors are indices 1 to 19999 in steps of 3: (19999 - 1) / 3 + 1 = 6667, which equals
  // (20000 + 1) / 3.
  ASSERT_EQ(left.GetCount(), (kProcesses + 1) / 3);
  for (uint32_t i = 0; i < left.GetCount(); ++i) EXPECT_EQ(left[i], processes[3 * i + 1]);
  for (COrbScriptProcess* process : left) delete process;
  EXPECT_EQ(f.script->ScriptGetProcesses().GetCount(), 0u);
}

TEST(ScriptEdit, ScriptsGoingAwayUnbindTheirProcesses) {
  enum How { kRemoveScript, kReloadPayload, kDeleteObject };
  for (How how : {kRemoveScript, kReloadPayload, kDeleteObject}) {
    SCOPED_TRACE(int(how));
    // The fixture lives on the heap so it can be deleted at the end of each pass, after
    // kDeleteObject has already deleted the group and set it to null.
    auto* f = new ScriptFixture;
    f->Add(0, 0, "a");
    REntEntityDouble one, two;
    COrbScriptProcess* p1 = f->Spawn(&one);
    COrbScriptProcess* p2 = f->Spawn(&two);
    switch (how) {
      case kRemoveScript: f->group->OrbScriptsGetData()->ScriptsRemove(0); break;
      case kReloadPayload: {
        ROrbScriptsData* data = f->group->OrbScriptsGetData();
        // The scripts data is saved to a memory stream and loaded back into the same object, which
        // replaces the script the processes were bound to.
        IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
        COrbFixupTable fixups;
        ASSERT_TRUE(data->OrbObjDataSave(stream, &fixups));
        stream->FileSeek(0);
        EXPECT_TRUE(data->OrbObjDataLoad(stream, 1));
        stream->FileClose();
        EXPECT_EQ(data->ScriptsGetCount(), 1u);
        break;
      }
      case kDeleteObject:
        delete f->group;
        f->group = nullptr;
        break;
    }
    // Whichever way the script goes, each of the two processes has its running "a" exit once.
    EXPECT_EQ(AEntTestCount::sCounts.exits, 2);
    EXPECT_EQ(AEntTestCount::sCounts.lastExitTag, "a");
    for (COrbScriptProcess* p : {p1, p2}) {
      EXPECT_EQ(p->EntScriptProcessGetScript(), nullptr);
      EXPECT_NE(p->EntScriptProcessGetEntity(), nullptr);
      EXPECT_EQ(p->EntScriptProcessGetThreadCount(), 0u);
      EXPECT_EQ(p->EntScriptProcessGetThread(0), nullptr);
      EXPECT_FALSE(p->EntScriptProcessEval());
      // An unbound process accepts a frame but starts nothing, as the unchanged made count below
      // shows.
      p->EntScriptProcessSetFrame(3);
      EXPECT_EQ(p->EntScriptProcessVertexEvalGetUse(ENT_VERTEXEVAL_POINTS), ENT_VERTEXEVAL_USE_NONE);
    }
    EXPECT_EQ(AEntTestCount::sCounts.made, 2);
    delete p1;
    delete p2;
    // Deleting the unbound processes exits nothing more, because their abilities already exited
    // when the script went away.
    EXPECT_EQ(AEntTestCount::sCounts.exits, 2);
    delete f;
  }
}

}  // namespace
}  // namespace enttest
