// The entity factory end to end: model, origin, script groups with their agent
// channels and start-up actions, the agent, attachments with conditions, proxy and
// mimic flags, and chains that lead back to themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "EntDoubles.h"
#include "EntTestSupport.h"
#include "Ent/OrbAgent.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbEntAgent.h"
#include "Ent/EntScriptDriver.h"
#include "Ent/OrbEntity.h"
#include "Orb/AttrTable.h"
#include "Orb/EntAttachment.h"

namespace enttest {
namespace {

// Makes a blueprint through the class registry and gives it an attribute table, which SetObject
// and the Attr setters used below need before they can store anything.
ROrbBlueprint* NewBlueprint(const char* name) {
  auto* b = static_cast<ROrbBlueprint*>(RClass::StaticGetClassNamed("ROrbBlueprint")->New());
  b->OrbItemSetName(COrbRefString(name));
  b->OrbObjInitAttributes();
  return b;
}

// Stores an object reference under attribute `name` at slot `index`, adding the slot when it is
// absent; a null value clears the reference, as the fallback test does for "Agent".
void SetObject(ROrbObject* on, const char* name, uint32_t index, ROrbObject* value) {
  IOrbAttrTable* own = on->OrbObjGetAttributes();
  own->AttrTableSetObject(own->AttrTableFindOrAdd(name, index), value);
}

// Imports the agent from its text form; the import is checked with EXPECT, so a parse failure
// marks the test failed without stopping it.
ROrbAgent* NewAgentObject(const char* text) {
  auto* agent = static_cast<ROrbAgent*>(ROrbAgent::StaticNew());
  agent->OrbItemSetName(COrbRefString("Brain"));
  EXPECT_TRUE(agent->OrbAgentImportText(text, uint32_t(strlen(text)), "t"));
  return agent;
}

// The rig is a "Hero" blueprint with a 4-point model, an origin moved 5 on x and rolled 90, the
// "Main" group holding "walk", an agent with channel "body", and two attachments of "Child": slot
// 0 "always" with mimic and proxy, and slot 1 "axe" with a parameter condition, a y offset of 2
// and mimic only.
struct SFactoryRig {
  SFactoryRig() {
    model = new CEntTestModel(4);
    childModel = new CEntTestModel(2);
    group = NewScripts(nullptr, "Main");
    group->OrbScriptsGetData()->ScriptsAppend("walk")->ScriptSetFrameCount(30.0f);
    IOrbAttrTable* g = group->OrbObjGetAttributes();
    // The group adds a channel "extra" to the agent and runs this action at start-up, so that
    // channel already holds "walk" when the factory returns.
    g->AttrTableSetStringNamed("AutoAgentChannel", 0, "extra");
    g->AttrTableSetStringNamed("AutoAgentExecute", 0, "set extra script \"walk\";");
    agent = NewAgentObject("channels { body; } action Default set body script \"walk\";");
    child = NewBlueprint("Child");
    SetObject(child, "Model", 0, childModel);
    hero = NewBlueprint("Hero");
    SetObject(hero, "Model", 0, model);
    SetObject(hero, "Scripts", 0, group);
    SetObject(hero, "Agent", 0, agent);
    IOrbAttrTable* h = hero->OrbObjGetAttributes();
    h->AttrTableSetFloatNamed("OriginTranslateX", 0, 5.0f);
    h->AttrTableSetFloatNamed("OriginRotateRoll", 0, 90.0f);
    // Used when no parameters are passed, so a null build sees Weapon=Sword and fails the "axe"
    // condition.
    h->AttrTableSetStringNamed("DefaultParams", 0, "Weapon=Sword");
    SetObject(hero, "AttachBlueprint", 0, child);
    h->AttrTableSetStringNamed("AttachName", 0, "always");
    h->AttrTableSetIntNamed("AttachScriptMimic", 0, 1);
    h->AttrTableSetIntNamed("AttachScriptProxy", 0, 1);
    SetObject(hero, "AttachBlueprint", 1, child);
    h->AttrTableSetStringNamed("AttachName", 1, "axe");
    h->AttrTableSetStringNamed("AttachParamCondition", 1, "weapon = AXE");
    h->AttrTableSetFloatNamed("AttachTranslateY", 1, 2.0f);
    h->AttrTableSetIntNamed("AttachScriptMimic", 1, 1);
  }
  // Entities built from the rig are deleted inside each test before the rig goes, so nothing built
  // still refers to these objects.
  ~SFactoryRig() {
    delete hero;
    delete child;
    delete agent;
    delete group;
    delete model;
    delete childModel;
  }
  ROrbBlueprint *hero, *child;
  CEntTestModel *model, *childModel;
  ROrbScripts* group;
  ROrbAgent* agent;
};

TEST(OrbEntityFactoryTest, BuildsAnEntity) {
  SFactoryRig rig;
  struct Case {
    const char* params;
    uint32_t attachments;
  };
  // Null falls back to "Weapon=Sword", so only "always" attaches; "Weapon=axe" meets "weapon =
  // AXE" although name and value differ in case, giving 2; "weapon=Bow" does not, giving 1.
  const Case cases[] = {{nullptr, 1}, {"Weapon=axe", 2}, {"weapon=Bow", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params ? c.params : "(null)");
    REntEntity* e = rig.hero->EntityFactoryNew(c.params);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->EntityGetCoords().origin.x, 5.0f, 1e-6f);
    EXPECT_NEAR(e->EntityGetCoords().axes.x.y, 1.0f, 1e-6f);  // roll 90 turns x into y
    ASSERT_EQ(e->EntityGetAttachmentCount(), c.attachments);
    REntAttachment* always = e->EntityGetAttachment(0);
    EXPECT_STREQ(always->AttachmentGetName(), "always");
    EXPECT_EQ(always->AttachmentGetFlags(), 4u);  // proxy wins over mimic
    ASSERT_NE(always->AttachmentGetChildEntity(), nullptr);
    if (c.attachments == 2) {
      // Mimic alone gives flags 1, while slot 0 with proxy and mimic gives 4.
      EXPECT_EQ(e->EntityGetAttachment(1)->AttachmentGetFlags(), 1u);
      // The slot's AttachTranslateY of 2 shows up as the y origin of the attachment's first
      // coordinate set.
      EXPECT_NEAR(e->EntityGetAttachment(1)->AttachmentGetCoords(0).origin.y, 2.0f, 1e-6f);
    }
    // The agent has the group's channel after its own, and the start-up action ran.
    IEntAgent* agent = e->EntityGetAgent();
    ASSERT_NE(agent, nullptr);
    // One channel comes from the agent text ("body") and one from the group ("extra"), so the
    // count is 2.
    EXPECT_EQ(agent->EntAgentGetChannelCount(), 2u);
    EXPECT_STREQ(agent->EntAgentGetChannelNamed("extra")->EntAgentChannelGetScriptName(), "walk");
    EXPECT_EQ(e->EntityGetScriptGroupCount(), 1u);
    delete e;
  }
}

TEST(OrbEntityFactoryTest, FallbacksAndChainsThatReturn) {
  SFactoryRig rig;
  // No model: no entity.
  ROrbBlueprint* empty = NewBlueprint("Empty");
  // A blueprint with no "Model" attribute yields null rather than an entity without a model.
  EXPECT_EQ(empty->EntityFactoryNew(nullptr), nullptr);
  delete empty;

  // Without "Agent" the group's "DefaultAgent" supplies one.
  SetObject(rig.hero, "Agent", 0, nullptr);
  // The agent now reaches the entity only through the group's "DefaultAgent" attribute.
  SetObject(rig.group, "DefaultAgent", 0, rig.agent);
  REntEntity* e = rig.hero->EntityFactoryNew(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->EntityGetAgent(), nullptr);
  delete e;

  // An attachment leading back to the blueprint being built, and a group that is its
  // own child, are skipped; the factory ends.
  SetObject(rig.child, "AttachBlueprint", 0, rig.hero);
  SetObject(rig.group, "ChildScripts", 0, rig.group);
  // A start-up action that does not parse is logged, and the entity is still made.
  rig.group->OrbObjGetAttributes()->AttrTableSetStringNamed("AutoAgentExecute", 0, "/* open");
  // Collects log output from this point on, so the three messages below can be searched for in one
  // text.
  LogCapture log;
  e = rig.hero->EntityFactoryNew(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(log.Text().find("\"Hero\" is already being built"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("script group \"Main\" lists itself"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("ImmediateAction(1) : syntax error("), std::string::npos) << log.Text();
  // The group that lists itself under "ChildScripts" is still registered only once.
  EXPECT_EQ(e->EntityGetScriptGroupCount(), 1u);
  delete e;
}

TEST(OrbEntityFactoryTest, SharedGroupsByFile) {
  SFactoryRig rig;
  TempWorkspace workspace;
  ROrbFile* file = workspace.AddFile("hero.orb");
  // The blueprint must sit in a file, because AutoShare patterns are matched against the file's
  // name: "*HERO*" matches "hero.orb" despite the case, and "*villain*" does not, so "Villains"
  // and its "never" channel stay out.
  rig.hero->OrbItemSetParent(file);
  // One matching the blueprint's file (and also listed under "Scripts"), one not.
  rig.group->OrbObjGetAttributes()->AttrTableSetStringNamed("AutoShare", 0, "*HERO*");
  ROrbScripts* other = NewScripts(nullptr, "Villains");
  other->OrbObjGetAttributes()->AttrTableSetStringNamed("AutoShare", 0, "*villain*");
  other->OrbObjGetAttributes()->AttrTableSetStringNamed("AutoAgentChannel", 0, "never");
  REntEntity* e = rig.hero->EntityFactoryNew(nullptr);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->EntityGetScriptGroupCount(), 2u);  // reached twice, registered twice
  EXPECT_EQ(e->EntityGetScriptGroup(0), e->EntityGetScriptGroup(1));
  // Both registrations give their channel names.
  EXPECT_EQ(e->EntityGetAgent()->EntAgentGetChannelCount(), 3u);
  EXPECT_EQ(e->EntityGetAgent()->EntAgentGetChannelNamed("never"), nullptr);
  delete e;
  // The workspace was declared after the rig, so it is destroyed first; the hero is unparented
  // here while the file still exists.
  rig.hero->OrbItemSetParent(nullptr);
  delete other;
}

TEST(OrbEntityFactoryTest, DriverPasses) {
  SFactoryRig rig;
  // At 30 frames over 30 frames/s, each 0.125 s pass advances a process by exactly 3.75 frames.
  for (const char* name : {"walk", "run"}) {
    IEntScript* script = rig.group->EntScriptGroupGetScriptNamed(name);
    if (!script) script = rig.group->OrbScriptsGetData()->ScriptsAppend(name);
    static_cast<ROrbScriptsData::CScript*>(script)->ScriptSetFrameCount(30.0f);
    static_cast<ROrbScriptsData::CScript*>(script)->ScriptSetFrameRate(30.0f);
  }
  ROrbScripts* childGroup = NewScripts(nullptr, "ChildGroup");
  ROrbScriptsData::CScript* spin = childGroup->OrbScriptsGetData()->ScriptsAppend("spin");
  spin->ScriptSetFrameCount(100.0f);
  spin->ScriptSetFrameRate(10.0f);
  SetObject(rig.child, "Scripts", 0, childGroup);
  // Both attachment slots ask for "spin", which only the child's "ChildGroup" provides.
  for (uint32_t i : {0u, 1u}) rig.hero->OrbObjGetAttributes()->AttrTableSetStringNamed("AttachScript", i, "spin");
  // Replaces the rig's agent so that the script chosen depends on the "mood" input; the hero's
  // "Agent" slot is pointed at the new object.
  delete rig.agent;
  rig.agent = NewAgentObject(
      "channels { body; } inputs { mood = calm, angry; }\n"
      "action Default if (mood = calm) set body { script \"walk\"; blend 0.5; }"
      " else set body { script \"run\"; blend 0.5; }");
  SetObject(rig.hero, "Agent", 0, rig.agent);

  // "Weapon=axe" makes both attachments exist: slot 0 is proxied and slot 1 is driven.
  REntEntity* e = rig.hero->EntityFactoryNew("Weapon=axe");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->EntityGetAttachmentCount(), 2u);
  struct Pass {
    const char* mood;  // set before the pass, or null
    uint64_t held;
    const char* current;
    const char* outgoing;  // "" none
    float blend;           // of the current process
  };
  // Steps of 0.125 s against blend times of 0.5 s: blends move by exact quarters.
  const Pass passes[] = {
      {nullptr, 0, "walk", "", 0.25f}, {nullptr, 0, "walk", "", 0.5f},      {nullptr, 1, "walk", "", 0.75f},
      {nullptr, 0, "walk", "", 1.0f},  {nullptr, 0, "walk", "", 1.0f},      {"angry", 0, "run", "walk", 0.25f},
      {nullptr, 0, "run", "walk", 0.5f}, {nullptr, 0, "run", "walk", 0.75f}, {nullptr, 0, "run", "", 1.0f},
      {nullptr, 0, "run", "", 1.0f},
  };
  // The starting value is never compared, because the first pass is not held.
  float lastFrame = -1.0f;
  int pass = 0;
  for (const Pass& p : passes) {
    SCOPED_TRACE(++pass);
    if (p.mood) e->EntityGetAgent()->EntAgentGetInputNamed("mood")->EntAgentInputSetValue(p.mood);
    ENT_DriveScripts(e, 0.125f, true, p.held);
    IEntScriptProcess* cur = e->EntityGetProcess(0, false);
    ASSERT_NE(cur, nullptr);
    EXPECT_STREQ(cur->EntScriptProcessGetScript()->EntScriptGetName(), p.current);
    IEntScriptProcess* out = e->EntityGetProcess(0, true);
    EXPECT_STREQ(out ? out->EntScriptProcessGetScript()->EntScriptGetName() : "", p.outgoing);
    EXPECT_NEAR(cur->EntScriptProcessGetBlend(), p.blend, 1e-5f);
    if (p.held) {
      EXPECT_FLOAT_EQ(cur->EntScriptProcessGetFrame(), lastFrame);
    }
    lastFrame = cur->EntScriptProcessGetFrame();
  }
  // The proxied attachment's entity is not driven; the other one is.
  IEntScriptProcess* proxied = e->EntityGetAttachment(0)->AttachmentGetChildEntity()->EntityGetProcess(0, false);
  IEntScriptProcess* driven = e->EntityGetAttachment(1)->AttachmentGetChildEntity()->EntityGetProcess(0, false);
  ASSERT_NE(proxied, nullptr);
  ASSERT_NE(driven, nullptr);
  EXPECT_FLOAT_EQ(proxied->EntScriptProcessGetFrame(), 0.0f);
  EXPECT_NEAR(driven->EntScriptProcessGetFrame(), 11.25f, 1e-4f);  // 9 unheld passes of 0.125 s at 10 frames/s
  delete e;
  delete childGroup;
}

// A channel that stops wanting a script blends the running one out to its end; with
// "blendnull 0" set when it started, the process ends in the pass it is dropped.
TEST(OrbEntityFactoryTest, DroppedScriptsBlendOutToTheEnd) {
  struct Case {
    const char* settings;
    std::vector<float> outBlends;  // of the outgoing process after each pass once dropped; -1 gone
  };
  const Case cases[] = {
      {"blend 0.5;", {0.75f, 0.5f, 0.25f, -1.0f, -1.0f}},
      {"blend 0.5; blendnull 0;", {-1.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    SFactoryRig rig;
    // "walk" runs at 30 frames/s; without a rate set the process would not advance.
    static_cast<ROrbScriptsData::CScript*>(rig.group->EntScriptGroupGetScriptNamed("walk"))->ScriptSetFrameRate(30.0f);
    delete rig.agent;
    const std::string text = std::string("channels { body; } inputs { mood = calm, idle; }\n") +
                             "action Default if (mood = calm) set body { script \"walk\"; " + c.settings + " }";
    rig.agent = NewAgentObject(text.c_str());
    SetObject(rig.hero, "Agent", 0, rig.agent);
    REntEntity* e = rig.hero->EntityFactoryNew(nullptr);
    ASSERT_NE(e, nullptr);
    // Four passes of 0.125 s against a blend time of 0.5 s bring the process to full blend, which
    // the next check confirms.
    for (int i = 0; i < 4; ++i) ENT_DriveScripts(e, 0.125f, true, 0);
    ASSERT_NE(e->EntityGetProcess(0, false), nullptr);
    EXPECT_FLOAT_EQ(e->EntityGetProcess(0, false)->EntScriptProcessGetBlend(), 1.0f);
    // "idle" makes the condition false, so the body channel stops wanting any script.
    e->EntityGetAgent()->EntAgentGetInputNamed("mood")->EntAgentInputSetValue("idle");
    int pass = 0;
    for (float expected : c.outBlends) {
      SCOPED_TRACE(++pass);
      ENT_DriveScripts(e, 0.125f, true, 0);
      // The current place empties in the very first pass after the drop, and from then on only the
      // outgoing place is checked.
      EXPECT_EQ(e->EntityGetProcess(0, false), nullptr);
      IEntScriptProcess* out = e->EntityGetProcess(0, true);
      if (expected < 0.0f) {
        EXPECT_EQ(out, nullptr);
      } else {
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(out->EntScriptProcessGetBlend(), expected, 1e-5f);
      }
    }
    delete e;
  }
}

}  // namespace
}  // namespace enttest
