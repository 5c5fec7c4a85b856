// General abilities on real processes of real entities: child scripts, hiding and
// sounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "Abilities/AbilChildScript.h"
#include "Abilities/AbilHideEntity.h"
#include "Abilities/AbilPlaySound.h"
#include "AbilTestSupport.h"
#include "Ent/OrbEntityAttachment.h"
#include "Ent/OrbScriptProcess.h"
#include "win32/TestDriver.h"

namespace abiltest {
namespace {

// A property object of a class of its own, not the hide count's.
class ROtherProp : public REntPropertyObject {
 public:
  ROtherProp() = default;
};

// Null when the thread is missing or its ability is not an AExecChildScript, for example when the
// ability failed to initialize.
AExecChildScript* ChildAbility(IEntScriptProcess* process, uint32_t thread = 0) {
  auto* t = static_cast<COrbScriptThread*>(process->EntScriptProcessGetThread(thread));
  return t ? ObjCast<AExecChildScript>(t->ThreadGetAbility()) : nullptr;
}

// An entity whose group has a 30-frame "Child" script with a probe, and a "Parent"
// script whose item at frame 0 runs "Child" with the given rate and start frame.
struct ChildScene {
  ChildScene(float rate, float start, int32_t use = 0) {
    group = NewScripts("G");
    CScript* child = AddScript(group, "Child", 30.0f);
    AddItem(child, AAbilTestProbe::StaticGetClass(), 0, 0.0f,
            [&](AClass::CParamList& p) { Value(p, "Use")->ValueSetInt(use); });
    CScript* parent = AddScript(group, "Parent", 100.0f);
    AddItem(parent, AExecChildScript::StaticGetClass(), 0, 0.0f, [&](AClass::CParamList& p) {
      // The lowercase "child" is expected to find the script "Child", since the tests require a
      // child process.
      Value(p, "ScriptName")->ValueSetText("child");
      Value(p, "RateMultiplier")->ValueSetFloat(rate);
      Value(p, "StartFrame")->ValueSetFloat(start);
    });
    entity = NewEntity();
    entity->EntityAddScriptGroup(group, nullptr);
    process = Play(entity, "Parent");
  }
  ~ChildScene() {
    delete entity;
    delete group;
  }
  ROrbScripts* group;
  ROrbEntity* entity;
  IEntScriptProcess* process;
};

// Expected child frame = start + rate × thread frame, wrapped into the 30-frame child. For example
// 5 + 2×20 = 45 → 15, −1×4 = −4 → 26, and −1 + 0.5×0 = −1 → 29.
TEST(ExecChildScript, ChildFollowsTheThreadFrame) {
  struct {
    float rate, start, frame, child;
  } cases[] = {
      {2.0f, 5.0f, 10.0f, 25.0f},  // 25 mod 30
      {2.0f, 5.0f, 20.0f, 15.0f},  // 45 mod 30
      {-1.0f, 0.0f, 4.0f, 26.0f},  // 30 - (4 mod 30)
      {1.0f, 0.0f, 0.0f, 0.0f},
      {0.5f, -1.0f, 0.0f, 29.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    ChildScene s(c.rate, c.start);
    // Reset just before the evaluation, so the count shows exactly one child probe run per parent
    // evaluation.
    AAbilTestProbe::sEvals = 0;
    EXPECT_TRUE(EvalAt(s.process, c.frame));  // the child's probe answers true
    AExecChildScript* ability = ChildAbility(s.process);
    ASSERT_NE(ability, nullptr);
    IEntScriptProcess* child = ability->ChildGetProcess();
    ASSERT_NE(child, nullptr);
    EXPECT_FLOAT_EQ(child->EntScriptProcessGetFrame(), c.child);
    EXPECT_EQ(AAbilTestProbe::sEvals, 1);
    // Never put on a channel of the entity.
    EXPECT_EQ(s.entity->EntityGetProcess(0, false), s.process);
    EXPECT_EQ(s.entity->EntityGetProcessCount(), 1u);
  }
  // An empty child timeline: frame 0.
  ChildScene s(2.0f, 5.0f);
  // With a zero second argument, the empty timeline, both a positive and a negative frame map to
  // 0.
  EXPECT_FLOAT_EQ(ChildAbility(s.process)->ChildFrameFor(10.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(ChildAbility(s.process)->ChildFrameFor(-3.0f, 0.0f), 0.0f);
}

TEST(ExecChildScript, BlendCopiedAndVertexUseForwarded) {
  // The enum is passed as the probe's integer "Use". The parent process must report the child
  // probe's answer for points.
  ChildScene s(1.0f, 0.0f, ENT_VERTEXEVAL_USE_STRONGEST);
  s.process->EntScriptProcessSetBlend(0.25f);
  s.process->EntScriptProcessSetBlendTime(2.5f);
  // The result is ignored; only the blend and blend time copied into the child are checked.
  EvalAt(s.process, 3.0f);
  IEntScriptProcess* child = ChildAbility(s.process)->ChildGetProcess();
  EXPECT_FLOAT_EQ(child->EntScriptProcessGetBlend(), 0.25f);
  EXPECT_FLOAT_EQ(child->EntScriptProcessGetBlendTime(), 2.5f);
  EXPECT_EQ(s.process->EntScriptProcessVertexEvalGetUse(ENT_VERTEXEVAL_POINTS), ENT_VERTEXEVAL_USE_STRONGEST);
  ChildScene none(1.0f, 0.0f, ENT_VERTEXEVAL_USE_NONE);
  EXPECT_EQ(none.process->EntScriptProcessVertexEvalGetUse(ENT_VERTEXEVAL_POINTS), ENT_VERTEXEVAL_USE_NONE);
}

TEST(ExecChildScript, MissingScriptOrSelfNestingIsRefused) {
  ROrbScripts* group = NewScripts("G");
  CScript* missing = AddScript(group, "Missing", 10.0f);
  AddItem(missing, AExecChildScript::StaticGetClass(), 0, 0.0f,
          [](AClass::CParamList& p) { Value(p, "ScriptName")->ValueSetText("NoSuchScript"); });
  CScript* loop = AddScript(group, "Loop", 10.0f);
  AddItem(loop, AExecChildScript::StaticGetClass(), 0, 0.0f,
          [](AClass::CParamList& p) { Value(p, "ScriptName")->ValueSetText("Loop"); });
  ROrbEntity* e = NewEntity();
  e->EntityAddScriptGroup(group, nullptr);

  IEntScriptProcess* p = Play(e, "Missing");
  // The missing script name makes the ability refuse to start, so the thread has no ability and
  // evaluation returns false.
  EXPECT_EQ(ChildAbility(p), nullptr);  // AbilityInit failed: the thread runs nothing
  EXPECT_FALSE(EvalAt(p, 1.0f));

  // The script contains itself: 16 levels of children, the 17th refused.
  p = Play(e, "Loop");
  uint32_t depth = 0;
  // Walks from the channel's process through each child's process until a thread has no child
  // ability, counting the levels.
  for (IEntScriptProcess* at = p; AExecChildScript* a = ChildAbility(at); at = a->ChildGetProcess()) {
    ASSERT_NE(a->ChildGetProcess(), nullptr);
    ++depth;
  }
  EXPECT_EQ(depth, AExecChildScript::kMaxDepth);
  EvalAt(p, 5.0f);  // driving the chain starts nothing deeper
  depth = 0;
  for (IEntScriptProcess* at = p; AExecChildScript* a = ChildAbility(at); at = a->ChildGetProcess()) ++depth;
  EXPECT_EQ(depth, AExecChildScript::kMaxDepth);
  delete e;  // the chain ends with the channel's process
  delete group;
}

TEST(HideEntity, OverlappingItemsShareTheFlag) {
  ROrbScripts* group = NewScripts("G");
  CScript* hide = AddScript(group, "Hide", 40.0f);
  // Thread 0 hides over frames 0 to 20 and thread 1 over 10 to 30. The null items at 20 and 30 end
  // each span.
  AddItem(hide, AHideEntity::StaticGetClass(), 0, 0.0f);  // frames 0 ... 20
  AddItem(hide, nullptr, 0, 20.0f);
  AddItem(hide, AHideEntity::StaticGetClass(), 1, 10.0f);  // frames 10 ... 30
  AddItem(hide, nullptr, 1, 30.0f);
  ROrbEntity* e = NewEntity();
  e->EntityAddScriptGroup(group, nullptr);
  // Set beforehand to check that hiding and unhiding leave other entity flags alone.
  e->EntitySetFlags(REntEntity::ENTITY_SAVE_NODES);
  IEntScriptProcess* p = Play(e, "Hide");

  auto count = [&]() -> int {
    IEntProperty* prop = e->EntityFindProperty(AHideEntity::kPropertyName);
    return prop ? int(ObjCast<RAbilHideEntityProp>(prop->PropertyGetObject())->refCount) : -1;
  };
  struct {
    float frame;
    bool hidden;
    int count;  // -1: no property
  } steps[] = {{0.0f, true, 1}, {15.0f, true, 2}, {25.0f, true, 1}, {35.0f, false, -1}, {5.0f, true, 1}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.frame);
    // Here the result is true exactly when a hide item ran. At 35 both threads are in gaps.
    EXPECT_EQ(EvalAt(p, s.frame), s.hidden);  // a gap runs nothing
    EXPECT_EQ((e->EntityGetFlags() & REntEntity::ENTITY_HIDDEN) != 0, s.hidden);
    EXPECT_EQ(e->EntityGetFlags() & REntEntity::ENTITY_SAVE_NODES, REntEntity::ENTITY_SAVE_NODES);
    EXPECT_EQ(count(), s.count);
  }

  // A property of another class under the name refuses the item.
  EvalAt(p, 35.0f);
  // Frame 35 has just removed the hide property, so the foreign object is the only one under that
  // name.
  e->EntityAddProperty(AHideEntity::kPropertyName, new ROtherProp, 0);
  EvalAt(p, 5.0f);
  // The hide item at frame 5 finds the foreign object and does not hide.
  EXPECT_EQ(e->EntityGetFlags() & REntEntity::ENTITY_HIDDEN, 0u);
  delete e;
  delete group;
}

TEST(HideEntity, AttachedEntityAloneIsHidden) {
  ROrbScripts* own = NewScripts("Own");
  ROrbScripts* childGroup = NewScripts("ChildGroup");
  AddItem(AddScript(childGroup, "Hide", 10.0f), AHideEntity::StaticGetClass(), 0, 0.0f);
  ROrbEntity* parent = NewEntity();
  ROrbEntity* child = NewEntity();
  child->EntityAddScriptGroup(childGroup, nullptr);
  parent->EntityAddScriptGroup(own, nullptr);
  // The child's group is also added to the parent with the child as its entity, which makes
  // "head:Hide" resolvable from the parent.
  parent->EntityAddScriptGroup(childGroup, child);
  auto* head = static_cast<ROrbEntityAttachment*>(ROrbEntityAttachment::StaticNew());
  head->AttachmentSetName("head");
  head->AttachmentSetChildEntity(child);
  parent->EntitySetAttachment(0, head);

  IEntScriptProcess* p = parent->EntityGetScriptNamed("head:Hide")->EntScriptSpawnProcess(parent);
  // The spawned process runs on the attached child, not on the parent that spawned it.
  ASSERT_EQ(p->EntScriptProcessGetEntity(), child);
  EvalAt(p, 1.0f);
  EXPECT_EQ(child->EntityGetFlags() & REntEntity::ENTITY_HIDDEN, REntEntity::ENTITY_HIDDEN);
  EXPECT_EQ(parent->EntityGetFlags() & REntEntity::ENTITY_HIDDEN, 0u);
  // Deleting the process undoes the hide on the child.
  delete p;
  EXPECT_EQ(child->EntityGetFlags() & REntEntity::ENTITY_HIDDEN, 0u);
  delete parent;
  delete own;
  delete childGroup;
}

// A minimal RIFF WAVE file (PCM mono, 8000 Hz, 8 bits, 4 samples).
std::string WriteWave() {
  char name[] = "/tmp/abilsoundXXXXXX";
  // mkstemp creates a unique file. Its descriptor is closed and the file is rewritten through the
  // stream below.
  int fd = mkstemp(name);
  close(fd);
  const unsigned char bytes[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0,
                                 0,   0,   1,   0,   1,  0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0,
                                 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  // The temporary stream is closed at the end of the statement, so the whole file is on disk
  // before any play.
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  return name;
}

TEST(PlaySound, OncePerRunInTheEditorOnly) {
  const std::string path = WriteWave();
  ROrbScripts* group = NewScripts("G");
  CScript* s = AddScript(group, "Sound", 40.0f);
  SScriptItem* item = AddItem(s, APlaySound::StaticGetClass(), 0, 0.0f,
          [&](AClass::CParamList& p) { Value(p, "SoundFileName")->ValueSetText(path.c_str()); });
  AddItem(s, nullptr, 0, 20.0f);
  ROrbEntity* e = NewEntity();
  e->EntityAddScriptGroup(group, nullptr);

  struct {
    const char* app;
    size_t plays;
  } hosts[] = {{"TrvEd", 2}, {"trved", 2}, {"TrvView", 0}};
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.app);
    win32::ScriptedUser::Reset();
    ScopedAppName app(h.app);
    IEntScriptProcess* p = Play(e, "Sound");
    // Frames 0, 5 and 10 are one run with one play. Frame 25 is in the gap and returns false.
    // Coming back at 3 is a new run and plays again, and 4 does not, giving two plays.
    for (float frame : {0.0f, 5.0f, 10.0f, 25.0f, 3.0f, 4.0f}) EXPECT_EQ(EvalAt(p, frame), frame < 20.0f);
    const auto& history = win32::ScriptedUser::History();
    ASSERT_EQ(history.size(), h.plays);
    for (const auto& shown : history) {
      EXPECT_EQ(shown.kind, win32::ShownBox::Kind::Sound);
      EXPECT_EQ(shown.caption, path);
    }
    // The channel is cleared first so the entity does not also delete this process.
    e->EntitySetProcess(0, nullptr, false);
    delete p;
  }
  // A file that cannot be played still counts as played.
  {
    win32::ScriptedUser::Reset();
    ScopedAppName app("TrvEd");
    // Changed before Play, so the new process reads the missing path.
    Value(item->params, "SoundFileName")->ValueSetText("/nonexistent/a.wav");
    IEntScriptProcess* p = Play(e, "Sound");
    EXPECT_TRUE(EvalAt(p, 0.0f));
    EXPECT_TRUE(EvalAt(p, 1.0f));
    // No sound box is shown, yet both frames return true and frame 1 makes no second attempt.
    EXPECT_TRUE(win32::ScriptedUser::History().empty());
  }
  delete e;
  delete group;
  // Deletes the temporary wave file.
  std::remove(path.c_str());
}

}  // namespace
}  // namespace abiltest
