// Sessions and participants' controllers, driven through the engine loop at its
// fixed delta with a recording stand-in for the game's script.
#include "TalkrunTestSupport.h"

namespace {

using talkruntest::DialogWorld;
using talkruntest::LogCapture;
using TalkrunSample::FRecordingScript;
using ::testing::Contains;
using ::testing::ElementsAre;

std::string Lines(std::initializer_list<std::string> L) {
  std::string s;
  for (const std::string& l : L) s += l + "\n";
  return s;
}

// Speakers Tobel, Mara and PLAYER; the tree "Greet": Tobel's greeting, then two
// answers of the player, then Mara's remark.
const std::string kConversation = Lines({
    "[Root]", "Controller=Tobel", "Controller=Mara", "Controller=PLAYER", "Conversation=Greet", "",
    "[Tobel]", "Speaker=Tobel", "Mood=0.5", "", "[Mara]", "Speaker=Mara", "Mood=0.5", "", "[PLAYER]", "Speaker=PLAYER", "",
    "[Greet]", "Speaker=Tobel", "ShortText=Hello", "Priority=5", "Mood=0.5", "Enabled=True", "NextNode=Ask", "NextNode=Shrug", "",
    "[Ask]", "Speaker=PLAYER", "ShortText=Ask", "Priority=5", "Enabled=True", "NextNode=Remark", "",
    "[Shrug]", "Speaker=PLAYER", "ShortText=Shrug", "Priority=5", "Enabled=True", "",
    "[Remark]", "Speaker=Mara", "Priority=5", "Mood=0.5", "Enabled=True", "EnableNode=Shrug", "DisableNode=Missing", "",
});

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Load(kConversation);
  }
  void Load(const std::string& Text) {
    world.Write("Talk", "Talk.dlg", Text);
    world.Engine->LoadDialogFiles("Talk", "");
  }
  // A session of the named speakers, each given an actor at a place.
  ADialogSession* Session(std::initializer_list<std::pair<const char*, FVector>> Speakers, uint8_t Mode = 2) {
    auto* s = static_cast<ADialogSession*>(world.Level->SpawnActor(ADialogSession::StaticClass()));
    for (auto& [name, at] : Speakers) {
      ADialogController* dc = world.Participant(name);
      if (!dc->Actor) dc->Actor = world.Level->SpawnActor(AActor::StaticClass(), NAME_None, at);
      s->Participants.AddItem(dc);
    }
    s->SessionMode = Mode;
    return s;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) world.Game->Tick();
  }
  ADialogNode* Node(const char* name) { return ADialogEngine::GetNode(world.Engine, FName(name)); }
  int Count(const char* event) {
    int n = 0;
    for (const std::string& e : script.Names()) n += e == event;
    return n;
  }

  DialogWorld world;
  FRecordingScript script;
};

TEST_F(SessionTest, ReadinessHoldsTheSessionBack) {
  ADialogSession* s = Session({{"Mara", {}}, {"Tobel", {}}});
  world.Participant("Mara")->ReadyTime = 0.1f;  // ready after the fourth frame
  s->AddDialog(world.Tree("Greet"));
  Ticks(3);
  EXPECT_EQ(s->bReady, 0u);
  EXPECT_EQ(Count("Talk"), 0);
  // Tobel, asked after Mara said no, was asked all the same: ready once, told once.
  EXPECT_EQ(Count("NotifyNPCReady"), 1);
  EXPECT_EQ(script.Events[0].Object, world.Participant("Tobel"));
  Ticks(2);
  EXPECT_EQ(s->bReady, 1u);
  Ticks(5);
  EXPECT_EQ(Count("NotifyNPCReady"), 2);  // each once, however many frames ask
  EXPECT_EQ(Count("Talk"), 1);
  EXPECT_EQ(s->CurrentNode, Node("Greet"));
}

TEST_F(SessionTest, EqualPrioritiesTheEarlierParticipantSpeaks) {
  Load(Lines({"[Root]", "Controller=Tobel", "Controller=Mara", "Conversation=Both", "", "[Tobel]", "Speaker=Tobel", "", "[Mara]",
              "Speaker=Mara", "", "[Both]", "Speaker=Nobody", "Enabled=True", "NextNode=FromTobel", "NextNode=FromMara", "",
              "[FromTobel]", "Speaker=Tobel", "Priority=3", "Enabled=True", "", "[FromMara]", "Speaker=Mara", "Priority=3",
              "Enabled=True", ""}));
  for (auto order : {std::pair{"Mara", "Tobel"}, std::pair{"Tobel", "Mara"}}) {
    ADialogSession* s = Session({{order.first, {}}, {order.second, {}}});
    ADialogTree* tree = world.Tree("Both");
    tree->Position = tree->NextNodes(0);  // the candidates are Both's next nodes
    s->Trees.AddItem(tree);
    for (int i = 0; i < 5 && !s->CurrentNode; ++i) Ticks(1);  // the first line said
    ASSERT_NE(s->CurrentNode, nullptr);
    EXPECT_EQ(s->CurrentNode->Speaker.Std(), order.first);
    s->Destroy();
  }
}

TEST_F(SessionTest, NegativePrioritiesNeverStart) {
  ADialogSession* s = Session({{"Tobel", {}}});
  Node("Greet")->Priority = -1;
  s->AddDialog(world.Tree("Greet"));
  Ticks(5);
  EXPECT_EQ(Count("Talk"), 0);
  EXPECT_EQ(s->CurrentNode, nullptr);
  EXPECT_THAT(world.Participant("Tobel")->Candidates, ElementsAre(Node("Greet")));  // offered, not picked
  EXPECT_EQ(Count("TryNormalDialog"), 0);  // a candidate is waiting
}

TEST_F(SessionTest, ALineIsNotOfferedWhileItIsCurrent) {
  ADialogSession* s = Session({{"Tobel", {}}, {"PLAYER", {}}});
  s->AddDialog(world.Tree("Greet"));
  Ticks(3);
  ASSERT_EQ(s->CurrentNode, Node("Greet"));
  s->bAudioPlaying = 1;
  Ticks(3);
  EXPECT_EQ(Count("Talk"), 1);
  EXPECT_FALSE(world.Participant("Tobel")->Candidates.ContainsItem(Node("Greet")));
  EXPECT_EQ(s->WhoIsSpeaking().Std(), "Tobel");
  s->bAudioPlaying = 0;
  EXPECT_EQ(s->WhoIsSpeaking().Std(), "");
}

TEST_F(SessionTest, WalkingAway) {
  struct Case {
    const char* name;
    const char* stayer;
    std::vector<std::string> events;
  } cases[] = {{"with the player", "PLAYER", {}}, {"without the player", "Mara", {"NotifyDialogWalkedAway"}}};
  for (const Case& c : cases) {
    auto* s = static_cast<ADialogSession*>(world.Level->SpawnActor(ADialogSession::StaticClass()));
    for (const char* name : {c.stayer, "Tobel"}) {
      ADialogController* dc = world.Participant(name);
      dc->Actor = world.Level->SpawnActor(AActor::StaticClass());
      s->Participants.AddItem(dc);
    }
    s->SessionMode = 5;
    Ticks(3);  // ready, and the session stands between its participants
    s->WalkAwayRadius = 1500;
    ADialogController* walker = world.Participant("Tobel");
    walker->Actor->Location = FVector(3000, 0, 0);  // 3000 from where the session stood last frame
    script.Events.clear();
    Ticks(1);
    std::vector<std::string> walked;
    for (auto& e : script.Events)
      if (e.Name == "NotifyDialogWalkedAway") {
        walked.push_back(e.Name);
        EXPECT_EQ(e.Actor, walker->Actor);
        EXPECT_EQ(e.Object, s);
      }
    EXPECT_EQ(walked, c.events) << c.name;
    EXPECT_EQ(s->Location, FVector(1500, 0, 0));
    s->Destroy();
  }
}

TEST_F(SessionTest, CompletingALeafRestartsAtTheRoot) {
  ADialogSession* s = Session({{"Tobel", {}}, {"PLAYER", {}}, {"Mara", {}}});
  ADialogTree* tree = world.Tree("Greet");
  s->AddDialog(tree);
  Ticks(3);
  ASSERT_EQ(s->CurrentNode, Node("Greet"));
  s->NodeCompleted();
  EXPECT_EQ(tree->Position, Node("Greet"));
  EXPECT_EQ(Node("Greet")->SpokenCount, 1);
  s->CurrentNode = Node("Shrug");  // a leaf
  s->NodeCompleted();
  EXPECT_EQ(tree->Position, nullptr);
  // A tree without a position offers nothing.
  world.Participant("Tobel")->Candidates.Empty();
  Ticks(3);
  EXPECT_TRUE(world.Participant("Tobel")->Candidates.Num() == 0 && world.Participant("PLAYER")->Candidates.Num() == 0);
  s->AddDialog(tree);
  EXPECT_EQ(tree->Position, tree);
  EXPECT_EQ(s->Trees.Num(), 1);
  LogCapture log;
  s->CurrentNode = nullptr;
  s->NodeCompleted();
  EXPECT_THAT(log.Lines(), ElementsAre("Dialog: NodeCompleted: No current node"));
}

TEST_F(SessionTest, ATreeIsTakenUpWhereItWasLeftWhileEveryLineUpToItStillHolds) {
  struct Case {
    const char* position;
    const char* disabled;  // "" none
    const char* taken;     // "" the tree's start
  } cases[] = {
      {"Remark", "", "Remark"}, {"Remark", "Ask", ""}, {"Remark", "Greet", ""}, {"Remark", "Remark", ""},
      {"Shrug", "Ask", "Shrug"}, {"Ask", "Remark", "Ask"}, {"Greet", "Shrug", "Greet"},
  };
  ADialogTree* tree = world.Tree("Greet");
  for (const Case& c : cases) {
    ADialogSession* s = Session({{"Tobel", {}}, {"PLAYER", {}}, {"Mara", {}}});
    for (const char* n : {"Greet", "Ask", "Shrug", "Remark"}) Node(n)->bEnabled = std::string(n) != c.disabled;
    tree->Position = Node(c.position);
    s->AddDialog(tree);
    EXPECT_EQ(tree->Position, *c.taken ? static_cast<ADialogNode*>(Node(c.taken)) : tree) << c.position << " " << c.disabled;
    s->Destroy();
  }
}

TEST_F(SessionTest, EnableRecordsOnCompletion) {
  ADialogSession* s = Session({{"Mara", {}}});
  Node("Shrug")->bEnabled = 0;
  s->CurrentNode = Node("Remark");
  LogCapture log;
  s->NodeCompleted();
  EXPECT_EQ(Node("Shrug")->bEnabled, 1u);
  EXPECT_THAT(log.Lines(), ElementsAre("Log: Enabling node (Shrug)", "Log: Couldn't find node for: Disabling node (Missing)"));
}

TEST_F(SessionTest, APendingLineKeepsTheScriptFromBeingAsked) {
  ADialogSession* s = Session({{"Tobel", {}}, {"PLAYER", {}}});
  ADialogTree* tree = world.Tree("Greet");
  Node("Ask")->PreDelay = 10;
  Node("Shrug")->PreDelay = 10;
  s->AddDialog(tree);
  s->CurrentNode = Node("Greet");
  tree->Position = Node("Greet");
  s->bReady = 1;
  Ticks(5);
  EXPECT_EQ(Count("TryNormalDialog"), 0);
  EXPECT_EQ(s->bAskScript, 0u);
  EXPECT_TRUE(s->NodeIsPending(Node("Ask")));
  Node("Ask")->PreDelay = 0;
  Node("Shrug")->PreDelay = 0;
  s->TimeSinceSpoken = 1;
  EXPECT_FALSE(s->NodeIsPending(Node("Ask")));
  s->bBusy = 1;
  EXPECT_TRUE(s->NodeIsPending(Node("Ask")));
}

TEST_F(SessionTest, ModesDecideHowTheScriptIsAsked) {
  struct Case {
    uint8_t mode;
    const char* log;  // "" for none
    const char* event;
    bool stillAsking;
  } cases[] = {
      {2, "Log: EventTryNormalDialog", "TryNormalDialog", false},
      {5, "Log: EventTryNormalDialog", "TryNormalDialog", false},
      {3, "Log: EventTryInterruptResponseDialog", "TryInterruptResponseDialog", false},
      {4, "Log: EventTryInterruptWalkAwayDialog", "TryInterruptWalkAwayDialog", false},
      {1, "", "", true},
      {0, "", "", true},
  };
  for (const Case& c : cases) {
    ADialogSession* s = Session({{"Tobel", {}}}, c.mode);  // no trees: nothing to say
    s->bReady = 1;
    script.Events.clear();
    LogCapture log;
    script.TryResult = 9;  // the answer is not used
    s->Tick(world.Game->FixedDelta, LEVELTICK_All);
    if (*c.event) {
      EXPECT_THAT(log.Lines(), ElementsAre(c.log)) << int(c.mode);
      EXPECT_THAT(script.Names(), ElementsAre(c.event)) << int(c.mode);
    } else {
      EXPECT_TRUE(script.Names().empty()) << int(c.mode);
    }
    EXPECT_EQ(s->bAskScript != 0, c.stillAsking) << int(c.mode);
    s->Destroy();
  }
}

TEST_F(SessionTest, DefaultControllerSelection) {
  ADialogSession* s = Session({{"Tobel", {}}});
  auto* tobel = static_cast<ADialogControllerDefault*>(world.Participant("Tobel"));
  tobel->Mood = 0.3f;
  auto line = [&](float mood, int priority, ADialogTree* tree) {
    auto* n = static_cast<ADialogNode*>(world.Level->SpawnActor(ADialogNode::StaticClass()));
    n->Mood = mood;
    n->Priority = priority;
    n->Tree = tree;
    return n;
  };
  ADialogTree* greet = world.Tree("Greet");
  auto* other = static_cast<ADialogTree*>(world.Level->SpawnActor(ADialogTree::StaticClass()));
  ADialogNode* near = line(0.2f, 1, other);
  ADialogNode* far = line(0.8f, 9, other);
  ADialogNode* nearHigh = line(0.4f, 4, other);
  ADialogNode* sameA = line(0.2f, 1, other);
  ADialogNode* sameInTree = line(0.2f, 1, greet);
  ADialogNode* nearNever = line(0.3f, -1, other);  // nearest of all, and never said
  ADialogNode* farLow = line(5.0f, 0, other);
  ADialogNode* noMood = line(std::nanf(""), 7, other);
  struct Case {
    const char* name;
    std::vector<ADialogNode*> candidates;
    ADialogNode* current;
    ADialogNode* selected;
  } cases[] = {
      {"mood decides first", {near, far}, nullptr, near},
      {"equal mood distance, priority", {near, nearHigh}, nullptr, nearHigh},
      {"tie kept by the earlier", {near, sameA}, nullptr, near},
      {"tie to the current tree", {near, sameInTree}, Node("Greet"), sameInTree},
      {"tie, current tree differs", {near, sameInTree}, nullptr, near},
      {"none", {}, nullptr, nullptr},
      // A line that is never said takes no part in choosing by mood: the
      // nearest line that can be said is chosen, however far.
      {"never said, nearer in mood", {farLow, nearNever}, nullptr, farLow},
      {"never said, nearer in mood, first", {nearNever, far}, nullptr, far},
      {"only lines never said", {nearNever}, nullptr, nullptr},
      // A mood that is no number is the farthest: it stops no other line.
      {"a mood that is no number", {noMood, far}, nullptr, far},
      {"only moods that are no number", {noMood}, nullptr, noMood},
  };
  for (const Case& c : cases) {
    tobel->Candidates.Empty();
    for (ADialogNode* n : c.candidates) tobel->Candidates.AddItem(n);
    s->CurrentNode = c.current;
    tobel->MakeSelection(s);
    EXPECT_EQ(tobel->Selected, c.selected) << c.name;
  }
  // Nothing is picked while someone speaks.
  tobel->Candidates.Empty();
  tobel->Candidates.AddItem(near);
  s->CurrentNode = Node("Greet");
  s->bAudioPlaying = 1;
  tobel->MakeSelection(s);
  EXPECT_EQ(tobel->Selected, nullptr);
}

// A menu of 60 next nodes, more than a frame checks one by one: C<i> is the
// player's, or Mara's when i % 3 == 2 (Priority -1: she never speaks); every
// fifth is disabled; two links are written twice. C3 leads on to C10 to C49.
// A.dlg names the speaker and the topic and links into B.dlg, a file without a
// Root whose first section is a topic of its own: the conversation goes on
// through B's lines whichever files were loaded, and B's topic plays too.
// Chain gives the nodes, alternating between the files from A's Start.
class FilesWithoutRootTest : public SessionTest {
 protected:
  void Write(int Chain) {
    auto name = [](int I) { return "N" + std::to_string(I); };
    auto scoped = [&](int I) { return (I % 2 ? "B." : "A.") + name(I); };
    std::string a = Lines({"[Root]", "Controller=Mara", "Conversation=Start", "[Mara]", "Speaker=Mara", "[Start]", "Speaker=Mara",
                           "Enabled=True", "LongText=Start", "NextNode=B.N1"});
    std::string b;
    for (int i = 1; i <= Chain; ++i) {
      std::string node = Lines({"[" + name(i) + "]", "Speaker=Mara", "Enabled=True", "LongText=" + name(i)});
      if (i < Chain) node += "NextNode=" + scoped(i + 1) + "\n";
      (i % 2 ? b : a) += node;
    }
    world.Write("Split", "A.dlg", a);
    world.Write("Split", "B.dlg", b);
  }
  // The lines said when the topic is played as a game would: each line
  // completed as soon as it starts, until the script is asked how to go on.
  std::vector<std::string> Play(const char* Topic) {
    ADialogSession* s = Session({{"Mara", {}}});
    s->AddDialog(world.Tree(Topic));
    std::vector<std::string> said;
    bool asked = false;
    for (int i = 0; i < 1000000 && !asked; ++i) {
      script.Events.clear();
      Ticks(1);
      for (const TalkrunSample::FRecordedEvent& e : script.Events) asked |= e.Name == "TryNormalDialog";
      if (!script.Events.empty() && script.Events.back().Name == "Talk") {
        said.push_back(*s->CurrentNode->NodeName);
        s->NodeCompleted();
      }
    }
    s->Destroy();
    return said;
  }
  static std::vector<std::string> Said(int From, int Chain, bool WithStart) {
    std::vector<std::string> out;
    if (WithStart) out.push_back("Start");
    for (int i = From; i <= Chain; ++i) out.push_back("N" + std::to_string(i));
    return out;
  }
};

TEST_F(FilesWithoutRootTest, ALinkIntoAFileWithoutRootIsFollowedWhicheverFilesAreLoaded) {
  struct Case {
    const char* file;   // loaded; "" for the whole folder
    const char* topic;  // played
  } cases[] = {
      {"", "Start"}, {"A", "Start"},
      // B's own topic plays from its first section, loaded with A or alone (its
      // links back into A followed too).
      {"", "N1"}, {"B", "N1"},
  };
  for (int chain : {2, 5000}) {
    Write(chain);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(chain) + " nodes, file '" + c.file + "', topic " + c.topic);
      for (ADialogTree* t : world.Engine->Trees) t->Destroy();
      world.Engine->Trees.Empty();
      world.Engine->LoadDialogFiles("Split", c.file);
      EXPECT_EQ(Play(c.topic), Said(1, chain, std::string(c.topic) == "Start"));
    }
  }
}

class ManyChoicesTest : public SessionTest {
 protected:
  static constexpr int kChoices = 60;
  void SetUp() override {
    std::string text = Lines({"[Root]", "Controller=Tobel", "Controller=Mara", "Controller=PLAYER", "Conversation=Menu", "",
                              "[Tobel]", "Speaker=Tobel", "[Mara]", "Speaker=Mara", "[PLAYER]", "Speaker=PLAYER", "",
                              "[Menu]", "Speaker=Tobel", "Priority=5", "Enabled=True"});
    for (int i = 0; i < kChoices; ++i) text += "NextNode=C" + std::to_string(i) + "\n";
    text += "NextNode=C0\nNextNode=C7\n";
    for (int i = 0; i < kChoices; ++i) {
      text += Lines({"[C" + std::to_string(i) + "]", std::string("Speaker=") + (Mara(i) ? "Mara" : "PLAYER"),
                     Mara(i) ? "Priority=-1" : "Priority=5", i % 5 == 4 ? "Enabled=False" : "Enabled=True"});
      for (int n = 10; i == 3 && n < 50; ++n) text += "NextNode=C" + std::to_string(n) + "\n";
    }
    Load(text);
  }
  static bool Mara(int I) { return I % 3 == 2; }
  // The enabled choices of one speaker among those numbered [From, To), in order.
  std::vector<ADialogNode*> Enabled(bool OfMara, int From = 0, int To = kChoices) {
    std::vector<ADialogNode*> out;
    for (int i = From; i < To; ++i)
      if (Mara(i) == OfMara && i % 5 != 4) out.push_back(Node(("C" + std::to_string(i)).c_str()));
    return out;
  }
  static std::vector<ADialogNode*> Of(ADialogController* C) { return {C->Candidates.begin(), C->Candidates.end()}; }
};

TEST_F(ManyChoicesTest, EachChoiceOfferedOnceAndTheOthersLeaveWhenOneIsTaken) {
  ASSERT_EQ(Node("Menu")->NextNodes.Num(), kChoices);  // a link written twice is made once
  CreateGConsole();
  ADialogSession* s = Session({{"Tobel", {}}, {"Mara", {}}, {"PLAYER", {}}});
  ADialogController* player = world.Participant("PLAYER");
  ADialogController* mara = world.Participant("Mara");
  s->AddDialog(world.Tree("Menu"));
  Ticks(3);
  ASSERT_EQ(s->CurrentNode, Node("Menu"));
  s->NodeCompleted();
  Ticks(3);  // offered again each frame, kept once
  EXPECT_EQ(Of(player), Enabled(false));
  EXPECT_EQ(Of(mara), Enabled(true));

  // The third choice is C3; the siblings it leads on to stay, the others leave.
  static_cast<ADialogControllerPlayer*>(player)->ProcessKey(static_cast<EInputKey>(IK_0 + 3), IST_Press, 0);
  Ticks(1);
  ASSERT_EQ(s->CurrentNode, Node("C3"));
  EXPECT_EQ(Of(player), Enabled(false, 10, 50));
  EXPECT_EQ(Of(mara), Enabled(true, 10, 50));

  // Lines that can no longer be said leave together.
  s->NodeCompleted();
  Ticks(1);
  EXPECT_EQ(Of(player), Enabled(false, 10, 50));
  for (int i = 10; i < 50; ++i) Node(("C" + std::to_string(i)).c_str())->bEnabled = 0;
  Ticks(1);
  EXPECT_TRUE(Of(player).empty());
  EXPECT_TRUE(Of(mara).empty());
  DestroyGConsole();
}

class PlayerTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    console = CreateGConsole();
    player = static_cast<ADialogControllerPlayer*>(world.Participant("PLAYER"));
    session = Session({{"PLAYER", {}}});
  }
  void TearDown() override { DestroyGConsole(); }
  std::vector<std::string> Choices() {
    std::vector<std::string> out;
    for (auto& e : script.Events) out.push_back(e.Name + " " + std::to_string(e.Index) + (e.Text.empty() ? "" : " " + e.Text));
    return out;
  }
  UUIConsole* console = nullptr;
  ADialogControllerPlayer* player = nullptr;
  ADialogSession* session = nullptr;
};

TEST_F(PlayerTest, ChoicesAndListening) {
  for (const char* n : {"Ask", "Shrug", "Greet"}) player->Candidates.AddItem(Node(n));
  player->MakeSelection(session);
  EXPECT_THAT(Choices(), ElementsAre("AddChoice 0 Ask", "AddChoice 1 Shrug", "AddChoice 2 Hello", "RemoveChoice 3", "RemoveChoice 4",
                                     "RemoveChoice 5", "RemoveChoice 6"));
  EXPECT_EQ(console->NumListeners(), 1);
  EXPECT_EQ(console->InjectKey(static_cast<EInputKey>(IK_0 + 2), IST_Press, 0), 1);
  EXPECT_EQ(player->Selected, Node("Shrug"));

  // Choices on screen and a hidden choice: picked at once, nothing offered, listening stops.
  player->ChoiceShown[0] = 1;
  Node("Shrug")->bHideChoices = 1;
  script.Events.clear();
  player->Selected = nullptr;
  player->MakeSelection(session);
  EXPECT_EQ(player->Selected, Node("Shrug"));
  EXPECT_THAT(Choices(), ElementsAre("RemoveChoice 0", "RemoveChoice 1", "RemoveChoice 2", "RemoveChoice 3", "RemoveChoice 4",
                                     "RemoveChoice 5", "RemoveChoice 6"));
  EXPECT_EQ(console->NumListeners(), 0);

  // The pick that became the session's line is dropped before choosing again.
  Node("Shrug")->bHideChoices = 0;
  session->CurrentNode = Node("Shrug");
  player->MakeSelection(session);
  EXPECT_EQ(player->Selected, nullptr);

  // Past the seventh slot AddChoice is raised all the same.
  script.Events.clear();
  player->ChoiceShown[0] = 0;
  player->Candidates.Empty();
  for (int i = 0; i < 9; ++i) player->Candidates.AddItem(static_cast<ADialogNode*>(world.Level->SpawnActor(ADialogNode::StaticClass())));
  player->MakeSelection(session);
  EXPECT_EQ(Count("AddChoice"), 9);
  EXPECT_EQ(Count("RemoveChoice"), 0);
}

TEST_F(PlayerTest, ALineOfNegativePriorityIsNeverOffered) {
  // The session never starts a line of a priority below 0: offered, the
  // player's pick of it would leave the conversation waiting for ever. The
  // other choices are numbered from 1 without it.
  Node("Ask")->Priority = -1;
  ADialogTree* tree = world.Tree("Greet");
  tree->Position = Node("Greet");  // the player's answers come next
  session->Trees.AddItem(tree);
  Ticks(2);
  ASSERT_THAT(player->Candidates, ElementsAre(Node("Ask"), Node("Shrug")));
  EXPECT_THAT(Choices(), Contains("AddChoice 0 Shrug"));
  EXPECT_THAT(Choices(), ::testing::Not(Contains("AddChoice 1 Shrug")));
  EXPECT_THAT(Choices(), ::testing::Not(Contains("AddChoice 0 Ask")));
  EXPECT_EQ(console->InjectKey(static_cast<EInputKey>(IK_0 + 2), IST_Press, 0), 1);  // taken, nothing there
  EXPECT_EQ(player->Selected, nullptr);
  EXPECT_EQ(console->InjectKey(static_cast<EInputKey>(IK_0 + 1), IST_Press, 0), 1);
  EXPECT_EQ(player->Selected, Node("Shrug"));
  Ticks(2);
  EXPECT_EQ(Count("Talk"), 1);
  EXPECT_EQ(session->CurrentNode, Node("Shrug"));

  // A hidden choice that can never be said is not taken either; with nothing
  // left to offer, listening stops and the candidates wait.
  script.Events.clear();
  player->Selected = nullptr;
  player->Candidates.Empty();
  player->Candidates.AddItem(Node("Ask"));
  Node("Ask")->bHideChoices = 1;
  player->ChoiceShown[0] = 1;
  player->MakeSelection(session);
  EXPECT_EQ(player->Selected, nullptr);
  EXPECT_EQ(Count("AddChoice"), 0);
  EXPECT_EQ(Count("RemoveChoice"), 7);
  EXPECT_EQ(console->NumListeners(), 0);
}

TEST_F(PlayerTest, ProcessKey) {
  for (const char* n : {"Ask", "Shrug", "Greet"}) player->Candidates.AddItem(Node(n));
  struct Case {
    int key;
    int taken;
    const char* selected;  // after the key; "" for none
  } cases[] = {
      {'1', 1, "Ask"}, {'3', 1, "Greet"}, {'0', 1, "Greet"}, {96 + 2, 1, "Shrug"}, {'9', 1, "Shrug"},
      {'A', 0, "Shrug"}, {96 + 0, 1, "Shrug"}, {106, 0, "Shrug"}, {47, 0, "Shrug"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player->ProcessKey(static_cast<EInputKey>(c.key), IST_Press, 0), c.taken) << c.key;
    EXPECT_EQ(player->Selected, *c.selected ? Node(c.selected) : nullptr) << c.key;
  }
  for (int i = 0; i < 6; ++i) player->Candidates.AddItem(static_cast<ADialogNode*>(world.Level->SpawnActor(ADialogNode::StaticClass())));
  EXPECT_EQ(player->ProcessKey(static_cast<EInputKey>('9'), IST_Press, 0), 1);
  EXPECT_EQ(player->Selected, player->Candidates(8));
}

TEST_F(PlayerTest, DestroyHidesAndStopsListening) {
  std::vector<std::string> commands;
  console->AddCommandHandler([&](const TCHAR* c) { commands.push_back(c); return true; });
  player->ChoiceText[2] = "old";
  player->ListenToKeyboard();
  ASSERT_EQ(console->NumListeners(), 1);
  player->Destroy();
  EXPECT_EQ(player->ChoiceText[2].Std(), "");
  EXPECT_THAT(commands, ElementsAre("DialogHide"));
  EXPECT_EQ(console->NumListeners(), 0);
  DestroyGConsole();
  LogCapture log;
  player->ListenToKeyboard();
  player->UnlistenToKeyboard();
  EXPECT_THAT(log.Lines(), ElementsAre("Warning: Warning: ADialogControllerPlayer::ListenToKeyboard - can't get console",
                                       "Warning: Warning: ADialogControllerPlayer::UnlistenToKeyboard - can't get console"));
}

TEST(ControllerMapTest, SetAbortNodeCurrent) {
  struct Record {
    const char* topic;
    int ending;
    const char* node;
  };
  struct Case {
    const char* name;
    std::vector<Record> before;
    int ending;
    std::vector<Record> after;
  } cases[] = {
      {"appends when the topic is new", {{"Other", 1, "A"}}, 2, {{"Other", 1, "A"}, {"Quest", 2, "New"}}},
      {"a match and the records after it", {{"Quest", 1, "A"}, {"Quest", 2, "B"}, {"Quest", 3, "C"}}, 2,
       {{"Quest", 1, "A"}, {"Quest", 2, "New"}, {"Quest", 3, "New"}}},
      {"ending 7 takes every nonzero ending and appends", {{"Quest", 0, "A"}, {"Quest", 2, "B"}, {"quest", 5, "C"}}, 7,
       {{"Quest", 0, "A"}, {"Quest", 2, "New"}, {"quest", 5, "New"}, {"Quest", 7, "New"}}},
      {"ending 7 with a 7 record", {{"Quest", 7, "A"}, {"Quest", 0, "B"}}, 7, {{"Quest", 7, "New"}, {"Quest", 0, "New"}}},
  };
  UGameEngine game("MapLevel");
  auto* dc = static_cast<ADialogController*>(game.GetLevel()->SpawnActor(ADialogController::StaticClass()));
  for (const Case& c : cases) {
    dc->AbortCurrent.Empty();
    for (const Record& r : c.before) dc->AbortCurrent.AddItem(FAbortMapT{FString(r.topic), r.ending, FName(r.node)});
    dc->SetAbortNodeCurrent(FName("New"), "Quest", c.ending);
    std::vector<std::string> got, want;
    for (const FAbortMapT& r : dc->AbortCurrent) got.push_back(r.Topic.Std() + "/" + std::to_string(r.Ending) + "/" + *r.Node);
    for (const Record& r : c.after) want.push_back(std::string(r.topic) + "/" + std::to_string(r.ending) + "/" + r.node);
    EXPECT_EQ(got, want) << c.name;
  }
  dc->SetResumeNodeDefault("A", "Quest", 2);
  dc->SetResumeNodeDefault("B", "Quest", 2);
  dc->SetResumeNodeDefault("C", "Quest", 3);
  ASSERT_EQ(dc->ResumeDefault.Num(), 2);
  EXPECT_EQ(dc->ResumeDefault(0).Node, FName("B"));
}

}  // namespace
