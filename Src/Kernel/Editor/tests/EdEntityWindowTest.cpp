// The entity window as the editor's test bench: choosing a blueprint, rebuilding
// its entity, the parameter string, the satellite node, the script processes it
// drives every pass (by hand or from the agent's channels) and the keys it passes
// to the agent.
#include "Editor/tests/EdEntityWindowFixture.h"

using namespace entwintest;

// What a channel asks for in one pass, and what the channel holds afterwards.
struct SWant {
  const char* script = "";
  float blend = 0.0f;
  uint32_t flags = 1;
  float rate = 1.0f;
  float start = 0.0f;
  int sync = -1;
};
struct SPassCheck {
  SWant want[2];
  const char* cur;     // script of channel 0's current process, "" none
  float curBlend, curFrame;
  const char* out;     // of the outgoing one
  float outBlend, outFrame;
  bool sameCur = false;  // the current process is the one of the pass before
};
struct SDriveCase {
  const char* name;
  std::vector<SPassCheck> passes;
};

TEST_F(EntityWindowTest, AgentChannelsStartBlendAndAdvanceScripts) {
  Open();
  ROrbBlueprint* hero = MakeHero();
  constexpr uint32_t kLoop = 1, kRestart = 2, kWaitIn = 8, kNoBlendIn = 16, kNoBlendNull = 32, kWaitOut = 64;
  // Passes of 1/8 s against 8 frames a second: a frame a pass at rate 1.
  const SDriveCase cases[] = {
      {"blend time 0",
       {{{{"walk"}}, "walk", 1, 1, "", 0, 0}, {{{"run"}}, "run", 1, 1, "", 0, 0}}},
      {"three changes in one blend time",
       {{{{"walk"}}, "walk", 1, 1, "", 0, 0},
        {{{"run", 1}}, "run", 0.125f, 1, "walk", 0.875f, 2},
        {{{"walk", 2}}, "walk", 0.0625f, 1, "run", 0.0625f, 2},
        {{{"run", 4}}, "run", 0.03125f, 1, "walk", 0.03125f, 2}}},
      {"restart",
       {{{{"walk"}}, "walk", 1, 1, "", 0, 0},
        {{{"walk"}}, "walk", 1, 2, "", 0, 0, true},
        {{{"walk", 0, kLoop | kRestart}}, "walk", 1, 1, "", 0, 0}}},
      {"names equal in another case",
       {{{{"walk"}}, "walk", 1, 1, "", 0, 0}, {{{"WALK"}}, "walk", 1, 2, "", 0, 0, true}}},
      {"blend-in off", {{{{"walk", 1, kLoop | kNoBlendIn}}, "walk", 1, 1, "", 0, 0}}},
      {"wait for the blend-in",
       {{{{"walk", 0.25f, kLoop | kWaitIn}}, "walk", 0.5f, 0, "", 0, 0},
        {{{"walk", 0.25f, kLoop | kWaitIn}}, "walk", 1, 1, "", 0, 0, true}}},
      {"wait for the blend-out",
       {{{{"walk", 0, kLoop | kWaitOut}}, "walk", 1, 1, "", 0, 0},
        {{{"run", 0.5f}}, "run", 0.25f, 1, "walk", 0.75f, 1},
        {{{"run", 0.5f}}, "run", 0.5f, 2, "walk", 0.5f, 1, true}}},
      {"blend to nothing",
       {{{{"walk", 0.25f}}, "walk", 0.5f, 1, "", 0, 0},
        {{{"walk", 0.25f}}, "walk", 1, 2, "", 0, 0, true},
        {{{""}}, "", 0, 0, "walk", 0.5f, 3},
        {{{""}}, "", 0, 0, "", 0, 0}}},
      {"blend to nothing off",
       {{{{"walk", 0.25f, kLoop | kNoBlendNull}}, "walk", 0.5f, 1, "", 0, 0}, {{{""}}, "", 0, 0, "", 0, 0}}},
      {"start fraction 1.0", {{{{"walk", 0, kLoop, 1, 1.0f}}, "walk", 1, 1, "", 0, 0}}},
      {"negative start", {{{{"walk", 0, kLoop, 1, -0.5f}}, "walk", 1, 1, "", 0, 0}}},
      {"start fraction", {{{{"walk", 0, kLoop, 1, 0.25f}}, "walk", 1, 9, "", 0, 0}}},
      {"sync at 15 of 30",
       {{{{""}, {"half", 0, kLoop, 0, 0.5f}}, "", 0, 0, "", 0, 0},
        {{{"walk", 0, kLoop, 1, 0.0f, 1}, {"half", 0, kLoop, 0, 0.5f}}, "walk", 1, 17, "", 0, 0}}},
      {"zero-length sync",
       {{{{""}, {"zero"}}, "", 0, 0, "", 0, 0},
        {{{"walk", 0, kLoop, 1, 0.5f, 1}, {"zero"}}, "walk", 1, 1, "", 0, 0}}},
      {"non-looping stops on its last frame",
       {{{{"jump", 0, 0}}, "jump", 1, 1, "", 0, 0},
        {{{"jump", 0, 0}}, "jump", 1, 2, "", 0, 0, true},
        {{{"jump", 0, 0}}, "jump", 1, 3, "", 0, 0, true},
        {{{"jump", 0, 0}}, "jump", 1, 3, "", 0, 0, true}}},
      {"looping wraps several lengths", {{{{"walk", 0, kLoop, 100}}, "walk", 1, 4, "", 0, 0}}},
      {"rate 0", {{{{"walk", 0, kLoop, 0}}, "walk", 1, 0, "", 0, 0}, {{{"walk", 0, kLoop, 0}}, "walk", 1, 0, "", 0, 0, true}}},
  };
  for (const SDriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Window()->EntitySetBlueprint(hero));
    AgentPage()->AgentSetMode(true);
    IEntScriptProcess* last = nullptr;
    int pass = 0;
    for (const SPassCheck& p : c.passes) {
      SCOPED_TRACE(++pass);
      for (uint32_t i = 0; i < 2; ++i) {
        SScriptedChannel& ch = Agent()->channels[i];
        const SWant& w = p.want[i];
        ch.script = w.script;
        ch.blend = w.blend;
        ch.flags = w.flags;
        ch.rate = w.rate;
        ch.start = w.start;
        ch.sync = w.sync >= 0 ? &Agent()->channels[w.sync] : nullptr;
      }
      const int evalsBefore = gEvals[Entity()->EntityGetProcess(0, false)];
      ASSERT_TRUE(Window()->EntityTick(0.125f));
      IEntScriptProcess* cur = Entity()->EntityGetProcess(0, false);
      IEntScriptProcess* out = Entity()->EntityGetProcess(0, true);
      EXPECT_EQ(Name(cur), p.cur);
      EXPECT_EQ(Name(out), p.out);
      if (cur) {
        EXPECT_NEAR(cur->EntScriptProcessGetBlend(), p.curBlend, 1e-5f);
        EXPECT_NEAR(cur->EntScriptProcessGetFrame(), p.curFrame, 1e-4f);
        // Every process with a length is evaluated every pass, held or not.
        EXPECT_EQ(gEvals[cur], (p.sameCur ? evalsBefore : 0) + 1);
      }
      if (out) {
        EXPECT_NEAR(out->EntScriptProcessGetBlend(), p.outBlend, 1e-5f);
        EXPECT_NEAR(out->EntScriptProcessGetFrame(), p.outFrame, 1e-4f);
      }
      EXPECT_EQ(cur == last && cur, p.sameCur);
      last = cur;
    }
  }
  EXPECT_GT(Agent()->ticks, 0);
}

TEST_F(EntityWindowTest, ChannelsRunByHandAdvanceUnlessHeldAndFollowTheAgentsRates) {
  Open();
  ROrbBlueprint* hero = MakeHero();
  ROrbBlueprint* plain = MakeBlueprint("Plain", {{"walk", 32, 8}});
  // Without an agent every channel runs at rate 1.
  Window()->EntitySetBlueprint(plain);
  ASSERT_EQ(Entity()->EntityGetAgent(), nullptr);
  IEntScriptProcess* alone = Start(Entity(), 0, "walk");
  Window()->EntityTick(0.25f);
  EXPECT_FLOAT_EQ(alone->EntScriptProcessGetFrame(), 2.0f);

  Window()->EntitySetBlueprint(hero);
  ASSERT_FALSE(AgentPage()->AgentGetMode());
  // Agent mode off: the agent is not ticked, but its channel rates scale the frames.
  Agent()->channels[0].rate = 2.0f;
  Agent()->channels[0].script = "run";
  struct Row {
    uint32_t channel;
    bool held;
    float frame;  // after one pass
  };
  const Row rows[] = {{0, false, 2}, {1, true, 0}, {3, true, 0}, {4, false, 1}, {63, true, 0}, {64, true, 1}, {70, false, 1}};
  std::vector<IEntScriptProcess*> processes;
  for (const Row& r : rows) {
    processes.push_back(Start(Entity(), r.channel, "walk"));
    ScriptsPage()->ScriptsSetFrameManual(r.channel, r.held);
  }
  IEntScriptProcess* sword = Start(Child(0), 3, "walk");
  IEntScriptProcess* shield = Start(Child(1), 0, "walk");
  ASSERT_TRUE(Window()->EntityTick(0.125f));
  EXPECT_EQ(Agent()->ticks, 0);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].channel);
    EXPECT_EQ(Entity()->EntityGetProcess(rows[i].channel, false), processes[i]) << "the agent's wishes are ignored";
    EXPECT_FLOAT_EQ(processes[i]->EntScriptProcessGetFrame(), rows[i].frame);
    EXPECT_EQ(gEvals[processes[i]], 1) << "held channels are still evaluated";
  }
  EXPECT_FALSE(ScriptsPage()->ScriptsGetFrameManual(64));
  // Attachments are driven with the same held channels, proxies not at all.
  EXPECT_FLOAT_EQ(sword->EntScriptProcessGetFrame(), 0.0f);
  EXPECT_EQ(gEvals[sword], 1);
  EXPECT_FLOAT_EQ(shield->EntScriptProcessGetFrame(), 0.0f);
  EXPECT_EQ(gEvals[shield], 0);
  ScriptsPage()->ScriptsSetFrameManual(3, false);
  Window()->EntityTick(0.125f);
  EXPECT_FLOAT_EQ(sword->EntScriptProcessGetFrame(), 1.0f);
}

TEST_F(EntityWindowTest, RefreshKeepsChannelScriptsByNameAndMimicsFollow) {
  Open();
  ROrbBlueprint* hero = MakeHero();
  ROrbBlueprint* other = MakeBlueprint("Other", {{"walk", 32, 8}});
  // The sword's factory starts "Spin" in its channel 0.
  hero->OrbObjGetAttributes()->AttrTableSetStringNamed("AttachScript", 0, "Spin");
  Window()->EntitySetBlueprint(hero);
  ASSERT_EQ(Name(Child(0)->EntityGetProcess(0, false)), "Spin");
  Start(Entity(), 2, "walk")->EntScriptProcessSetFrame(7.0f);
  Start(Entity(), 0, "RUN")->EntScriptProcessSetBlend(0.5f);  // names are found in any case
  Entity()->EntityGetProcess(2, false)->EntScriptProcessSetBlend(0.25f);
  Start(Child(0), 5, "Spin");

  ASSERT_TRUE(Window()->EntityRefresh());
  ASSERT_NE(Entity(), nullptr);
  const struct {
    uint32_t channel;
    const char* script;
    const char* sword;  // the mimicking attachment's script in that channel
  } rows[] = {{0, "run", ""}, {1, "", ""}, {2, "walk", "walk"}, {5, "", ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.channel);
    IEntScriptProcess* p = Entity()->EntityGetProcess(r.channel, false);
    EXPECT_EQ(Name(p), r.script);
    if (p) {
      EXPECT_FLOAT_EQ(p->EntScriptProcessGetFrame(), 0.0f);
      EXPECT_FLOAT_EQ(p->EntScriptProcessGetBlend(), 1.0f);
    }
    EXPECT_EQ(Name(Child(0)->EntityGetProcess(r.channel, false)), r.sword);
    EXPECT_EQ(Child(1)->EntityGetProcess(r.channel, false), nullptr) << "only mimics follow";
  }

  // A refresh in agent mode starts with agent mode off and empty channels.
  ShowAgentPage();
  ScriptedUser::Perform(AgentPage()->WindowGetHandle(), user::Check(1126, true));
  ASSERT_TRUE(AgentPage()->AgentGetMode());
  Agent()->channels[0].script = "run";
  Window()->EntityTick(0.125f);
  ASSERT_EQ(Name(Entity()->EntityGetProcess(0, false)), "run");
  ASSERT_TRUE(Window()->EntityRefresh());
  EXPECT_FALSE(AgentPage()->AgentGetMode());
  EXPECT_EQ(Entity()->EntityGetProcess(0, false), nullptr);

  // Another blueprint starts with every channel empty.
  Start(Entity(), 0, "walk");
  Window()->EntitySetBlueprint(other);
  EXPECT_EQ(Entity()->EntityGetProcessCount() > 0 ? Entity()->EntityGetProcess(0, false) : nullptr, nullptr);
}

TEST_F(EntityWindowTest, ChoosingABlueprintFromTheWorkspace) {
  Open();
  // Nothing to choose: no box.
  ScriptedUser::Perform(Hwnd(), user::Click(1100));
  EXPECT_TRUE(ScriptedUser::History().empty());

  ROrbBlueprint* hero = MakeBlueprint("hero", {});
  MakeBlueprint("Alpha", {});
  ROrbBlueprint* odd = MakeBlueprint("Zed;Two", {});
  // One in a sub-folder is found too.
  auto* folder = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
  folder->OrbItemSetParent(ED_GetWorkspace());
  folder->OrbItemSetName(COrbRefString("Sub"));
  ROrbFile* inner = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  inner->OrbItemSetParent(folder);
  inner->OrbItemSetName(COrbRefString("Inner.orb"));
  file = inner;
  MakeBlueprint("beta", {});

  // What the screen shows inside the blueprint's name box.
  const auto nameBoxImage = [this] {
    ScriptedUser::RunUntilIdle();
    RECT box, frame;
    GetWindowRect(GetDlgItem(Hwnd(), 1099), &box);
    GetWindowRect(Hwnd(), &frame);
    const win32::Surface image = win32::ComposeWindow(Hwnd());
    std::vector<COLORREF> pixels;
    for (int y = box.top - frame.top + 2; y < box.bottom - frame.top - 2; ++y)
      for (int x = box.left - frame.left + 2; x < box.right - frame.left - 2; ++x) pixels.push_back(image.At(x, y));
    return pixels;
  };
  const std::vector<COLORREF> noEntity = nameBoxImage();
  ASSERT_FALSE(noEntity.empty());
  EXPECT_NE(std::count(noEntity.begin(), noEntity.end(), noEntity.front()), std::ptrdiff_t(noEntity.size()))
      << "the box shows a text";
  const auto editText = [this](int id) {
    char text[128];
    GetDlgItemTextA(Hwnd(), id, text, sizeof(text));
    return std::string(text);
  };
  struct Choice {
    const char* name;
    std::vector<win32::UserAction> actions;
    int preselected;  // 0-based row the box started on, -1 none
    RObject* blueprint;
    const char* shown;
    bool changes;  // the entity was built anew and the render window asked to draw
  };
  const Choice choices[] = {
      {"hero", {user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)}, -1, hero, "hero", true},
      {"cancel keeps it", {user::Select(IDC_WIN_SELECT_LIST, 0), user::Click(IDCANCEL)}, 2, hero, "hero", false},
      {"the ';' name", {user::Select(IDC_WIN_SELECT_LIST, 3), user::Click(IDOK)}, 2, odd, "Zed;Two", true},
      // Its second half is an entry past the blueprints: it picks nothing, and OK
      // with nothing picked changes nothing.
      {"past the end", {user::Select(IDC_WIN_SELECT_LIST, 4), user::Click(IDOK)}, 3, odd, "Zed;Two", false},
      {"hero again", {user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)}, 3, hero, "hero", true},
      // "Select None" takes away the entry the box started on: OK clears the entity.
      {"select none clears it", {user::Click(IDC_WIN_SELECT_NONE), user::Click(IDOK)}, 2, nullptr, "(No entity)", true},
      // A box that starts with nothing chosen and is confirmed so chose no entity.
      {"nothing chosen: no entity", {user::Click(IDOK)}, -1, nullptr, "(No entity)", true},
      {"hero once more", {user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)}, -1, hero, "hero", true},
      {"select none, then an entry: the entry", {user::Click(IDC_WIN_SELECT_NONE), user::Select(IDC_WIN_SELECT_LIST, 2), user::Click(IDOK)}, 2, hero, "hero", true},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.name);
    int preselected = -2;
    std::vector<std::string> entries;
    ScriptedUser::Queue(user::Do([&](HWND box) {
      preselected = int(SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETCURSEL, 0, 0));
      const int count = int(SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        char text[64];
        SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETTEXT, WPARAM(i), LPARAM(text));
        entries.push_back(text);
      }
    }));
    for (const win32::UserAction& action : c.actions) ScriptedUser::Queue(action);
    const uint32_t framesBefore = Render()->RenderGetFramesToDraw();
    ScriptedUser::Perform(Hwnd(), user::Click(1100));
    EXPECT_EQ(preselected, c.preselected);
    EXPECT_EQ(entries, (std::vector<std::string>{"Alpha", "beta", "hero", "Zed", "Two"}));
    EXPECT_EQ(static_cast<RObject*>(Window()->EntityGetBlueprint()), c.blueprint);
    EXPECT_EQ(Render()->RenderGetEntity(), Entity());
    EXPECT_EQ(Entity() != nullptr, c.blueprint != nullptr);
    EXPECT_EQ(editText(1099), c.shown);
    EXPECT_EQ(nameBoxImage() == noEntity, std::string(c.shown) == "(No entity)");
    char title[128];
    GetWindowTextA(Render()->WindowGetHandle(), title, sizeof(title));
    if (!c.changes) {
      EXPECT_EQ(Render()->RenderGetFramesToDraw(), framesBefore);
      EXPECT_STREQ(title, c.shown);
    } else {
      EXPECT_STREQ(title, c.shown);
      EXPECT_EQ(Render()->RenderGetFramesToDraw(), framesBefore + 10);
    }
  }
  // The blueprint deleted elsewhere while its entity lives: the box starts on no
  // entry, and OK with none takes the entity away as well.
  ASSERT_NE(Entity(), nullptr);
  delete hero;
  EXPECT_EQ(Window()->EntityGetBlueprint(), nullptr);
  ASSERT_NE(Entity(), nullptr) << "the entity went with its blueprint";
  int preselected = -2;
  ScriptedUser::Queue(user::Do([&](HWND box) {
    preselected = int(SendDlgItemMessageA(box, IDC_WIN_SELECT_LIST, LB_GETCURSEL, 0, 0));
  }));
  ScriptedUser::Queue(user::Click(IDOK));
  ScriptedUser::Perform(Hwnd(), user::Click(1100));
  EXPECT_EQ(preselected, -1);
  EXPECT_EQ(Entity(), nullptr) << "OK with no entry kept the entity of a deleted blueprint";
  EXPECT_EQ(Render()->RenderGetEntity(), nullptr);
  EXPECT_EQ(editText(1099), "(No entity)");
}

TEST_F(EntityWindowTest, AFailedBuildClearsBothReferences) {
  Open();
  ROrbBlueprint* hero = MakeBlueprint("Hero", {});
  Window()->EntitySetBlueprint(hero);
  ASSERT_NE(Entity(), nullptr);
  // Without its model the blueprint builds nothing.
  Set(hero, "Model", 0, nullptr);
  EXPECT_TRUE(Window()->EntityRefresh());
  EXPECT_EQ(Entity(), nullptr);
  EXPECT_EQ(Window()->EntityGetBlueprint(), nullptr);
  EXPECT_EQ(Window()->EntityGetSatelliteNode(), nullptr);
  EXPECT_EQ(Render()->RenderGetEntity(), nullptr);
  EXPECT_EQ(ED_GetEntity(), nullptr);
  EXPECT_FALSE(Window()->EntityRefresh());
  EXPECT_FALSE(Window()->EntityTick(0.1f));
}

TEST_F(EntityWindowTest, ParametersApplyAtTheNextBuildAndTheSatelliteNodeIsRenamedAtOnce) {
  Open();
  ROrbBlueprint* hero = MakeBlueprint("Hero", {});
  // The attachment exists only when the parameters ask for it.
  ROrbBlueprint* axe = MakeBlueprint("Axe", {});
  Set(hero, "AttachBlueprint", 0, axe);
  hero->OrbObjGetAttributes()->AttrTableSetStringNamed("AttachParamCondition", 0, "weapon = axe");
  Window()->EntitySetBlueprint(hero);
  EXPECT_EQ(Entity()->EntityGetAttachmentCount(), 0u);
  EXPECT_EQ(ED_GetEntity(), Entity());

  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "weapon=axe"), user::Click(IDOK));
  ScriptedUser::Perform(Hwnd(), user::Click(1104));
  char text[128];
  GetDlgItemTextA(Hwnd(), 1103, text, sizeof(text));
  EXPECT_STREQ(text, "weapon=axe");
  EXPECT_STREQ(Window()->EntityGetParams(), "weapon=axe");
  EXPECT_EQ(Entity()->EntityGetAttachmentCount(), 0u) << "nothing is rebuilt yet";
  ScriptedUser::Perform(Hwnd(), user::Click(1098));  // Refresh
  EXPECT_EQ(Entity()->EntityGetAttachmentCount(), 1u);

  // The satellite node is the entity's last node.
  REntNode* node = Window()->EntityGetSatelliteNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Entity()->EntityGetNode(Entity()->EntityGetNodeCount() - 1, false), node);
  EXPECT_STREQ(node->NodeGetName(), "TorvaSatellite");
  GetDlgItemTextA(Hwnd(), 1102, text, sizeof(text));
  EXPECT_STREQ(text, "TorvaSatellite");
  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "Eye"), user::Click(IDOK));
  ScriptedUser::Perform(Hwnd(), user::Click(1101));
  EXPECT_STREQ(node->NodeGetName(), "Eye");
  EXPECT_EQ(Entity()->EntityGetNodeNamed("eye", false), node);
  GetDlgItemTextA(Hwnd(), 1102, text, sizeof(text));
  EXPECT_STREQ(text, "Eye");
  // Cancel changes nothing.
  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "Ear"), user::Click(IDCANCEL));
  ScriptedUser::Perform(Hwnd(), user::Click(1101));
  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "x"), user::Click(IDCANCEL));
  ScriptedUser::Perform(Hwnd(), user::Click(1104));
  EXPECT_STREQ(node->NodeGetName(), "Eye");
  EXPECT_STREQ(Window()->EntityGetParams(), "weapon=axe");
  // The name of another node of the entity (the plane's bone "Root", letter case
  // aside), or none, is refused in a box: nodes are found by name.
  const struct {
    const char* typed;
    const char* box;
  } refused[] = {{"root", "The entity has a node named \"Root\" already; nothing is changed."},
                 {"  ", "A satellite node needs a name; nothing is changed."}};
  ASSERT_NE(Entity()->EntityGetNodeNamed("Root", false), nullptr);
  for (const auto& r : refused) {
    SCOPED_TRACE(r.typed);
    ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, r.typed), user::Click(IDOK), user::Answer(IDOK));
    ScriptedUser::Perform(Hwnd(), user::Click(1101));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    ASSERT_FALSE(ScriptedUser::History().empty());
    EXPECT_EQ(ScriptedUser::History().back().caption, "Satellite Node Name");
    EXPECT_EQ(ScriptedUser::History().back().text, r.box);
    EXPECT_STREQ(node->NodeGetName(), "Eye");
  }
  // Its own name in other letters is its own: taken without a box, in the
  // letters typed, which the next entity's node takes too.
  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "EYE"), user::Click(IDOK));
  ScriptedUser::Perform(Hwnd(), user::Click(1101));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  EXPECT_STREQ(node->NodeGetName(), "EYE");
  Window()->EntityRefresh();
  EXPECT_STREQ(Window()->EntityGetSatelliteNode()->NodeGetName(), "EYE");
}

TEST_F(EntityWindowTest, TheSatelliteNodeFollowsTheRenderWindowsSatellite) {
  Open();
  Window()->EntitySetBlueprint(MakeBlueprint("Hero", {}));
  REntNode* node = Window()->EntityGetSatelliteNode();
  ASSERT_NE(node, nullptr);
  struct Case {
    const char* name;
    VCoords3 entity;
    VVec3 satellite;
    VVec3 origin, scale;  // of the node afterwards
    VVec3 xAxis;
  };
  VAxes3 turned;  // a quarter turn about z: x becomes y
  turned.x = VVec3(0, 1, 0);
  turned.y = VVec3(-1, 0, 0);
  const Case cases[] = {
      {"placed", VCoords3(VAxes3(), VVec3(1, 2, 3), VVec3(1, 1, 1)), VVec3(4, 6, 8), VVec3(3, 4, 5), VVec3(1, 1, 1),
       VVec3(1, 0, 0)},
      {"turned and scaled", VCoords3(turned, VVec3(0, 0, 0), VVec3(2, 4, 1)), VVec3(4, 8, 0), VVec3(4, -1, 0),
       VVec3(0.5f, 0.25f, 1), VVec3(0, -1, 0)},
      // A flattened entity gives 0 for that component, not an infinity.
      {"zero scale", VCoords3(VAxes3(), VVec3(0, 0, 0), VVec3(1, 0, 2)), VVec3(5, 5, 5), VVec3(5, 0, 2.5f),
       VVec3(1, 0, 0.5f), VVec3(1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entity()->EntitySetCoords(c.entity);
    Render()->mSatellite = VCoords3();
    Render()->mSatellite.origin = c.satellite;
    ASSERT_TRUE(Window()->EntityTick(0.0f));
    const VCoords3 got = node->NodeGetCoords(true);
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(std::isfinite(got.origin[k]) && std::isfinite(got.scale[k]));
      EXPECT_NEAR(got.origin[k], c.origin[k], 1e-5f) << k;
      EXPECT_NEAR(got.scale[k], c.scale[k], 1e-5f) << k;
      EXPECT_NEAR(got.axes.x[k], c.xAxis[k], 1e-5f) << k;
    }
  }
}

TEST_F(EntityWindowTest, KeysGoToTheAgentOnlyInAgentMode) {
  Open();
  Window()->EntitySetBlueprint(MakeHero());
  struct Row {
    uint32_t type;
    EInKey key;
    bool agentMode;
    bool taken;
    const char* seen;  // what the agent received, "" nothing
  };
  const Row rows[] = {
      {IN_EVENT_PRESS, EInKey('q'), true, true, "+Q"},
      {IN_EVENT_RELEASE, EInKey('q'), true, true, "-Q"},
      {IN_EVENT_PRESS, IN_KEY_F5, true, false, "+F5"},
      {IN_EVENT_MOVE, EInKey(0), true, false, ""},
      {IN_EVENT_DRAG, EInKey('q'), true, false, ""},
      {IN_EVENT_PRESS, EInKey('q'), false, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.type << " " << r.key << " " << r.agentMode);
    if (AgentPage()->AgentGetMode() != r.agentMode) AgentPage()->AgentSetMode(r.agentMode);
    Agent()->keys.clear();
    SInEvent event{};
    event.type = r.type;
    event.key = r.key;
    EXPECT_EQ(Window()->EntityOnInputEvent(&event, nullptr), r.taken);
    EXPECT_EQ(Agent()->keys.empty() ? std::string() : Agent()->keys.back(), r.seen);
  }
}

TEST_F(EntityWindowTest, AKeyTheAgentTakesDoesNotReachTheRenderWindow) {
  Open();
  ROrbBlueprint* hero = MakeBlueprint("Hero", {{"walk", 32, 8}});
  auto* brain = static_cast<ROrbAgent*>(ROrbAgent::StaticNew());
  brain->OrbItemSetParent(file);
  brain->OrbItemSetName(COrbRefString("Brain"));
  const char* text = "channels { body; } action Go set body script \"walk\"; test { onpress \"F5\" call Go; }";
  ASSERT_TRUE(brain->OrbAgentImportText(text, uint32_t(strlen(text)), "Brain"));
  Set(hero, "Agent", 0, brain);
  Window()->EntitySetBlueprint(hero);
  ASSERT_NE(Entity()->EntityGetAgent(), nullptr);

  // Agent mode off: F5 switches the render window's wireframe.
  ScriptedInput::Tap(DIK_F5);
  Pass(0.1f);
  EXPECT_TRUE(Render()->mWireframe);
  // On: the agent takes F5, and the bindings do not see it.
  ShowAgentPage();
  HWND page = AgentPage()->WindowGetHandle();
  ScriptedUser::Perform(page, user::Check(1126, true));
  ASSERT_TRUE(AgentPage()->AgentGetMode());
  // The click took the focus; the view's input works while it has it.
  SetFocus(Render()->WindowGetHandle());
  ScriptedUser::RunUntilIdle();
  Pass(0.1f);
  ScriptedInput::Tap(DIK_F5);
  Pass(0.1f);
  EXPECT_TRUE(Render()->mWireframe);
  EXPECT_STREQ(Entity()->EntityGetAgent()->EntAgentGetChannel(0)->EntAgentChannelGetScriptName(), "walk");
  // Moves and drags always reach the view: a drag with the left button turns it.
  const float before = Render()->mRotationNow[2];
  ScriptedInput::MouseButton(0, true);
  Pass(0.1f);
  ScriptedInput::MouseMove(256, 0);
  Pass(0.1f);
  ScriptedInput::MouseButton(0, false);
  Pass(0.1f);
  EXPECT_NE(Render()->mRotationNow[2], before);
  // Unticking empties the channels again.
  Window()->EntityTick(0.1f);
  ScriptedUser::Perform(page, user::Check(1126, false));
  EXPECT_FALSE(AgentPage()->AgentGetMode());
  EXPECT_EQ(Entity()->EntityGetProcess(0, false), nullptr);
}

TEST_F(EntityWindowTest, CloseHidesAndEnterOrEscapeDoNotClose) {
  Open();
  Window()->EntitySetBlueprint(MakeBlueprint("Hero", {}));
  ScriptedUser::Perform(Hwnd(), user::Key(VK_RETURN));
  ScriptedUser::Perform(Hwnd(), user::Key(VK_ESCAPE));
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
  ScriptedUser::Perform(Hwnd(), user::Close());
  EXPECT_FALSE(Window()->EntityIsShown());
  EXPECT_FALSE(IsWindowVisible(Hwnd()));
  // The entity keeps running while the render window is active.
  ASSERT_NE(Entity(), nullptr);
  EXPECT_TRUE(Window()->EntityTick(0.1f));
  // The tabs carry the two pages.
  EXPECT_NE(ScriptsPage(), nullptr);
  EXPECT_NE(AgentPage(), nullptr);
  EXPECT_EQ(GetParent(ScriptsPage()->WindowGetHandle()), GetDlgItem(Hwnd(), 1174));
}
