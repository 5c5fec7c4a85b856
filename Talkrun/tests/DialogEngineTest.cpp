// Trees, nodes and the engine's look-ups.
#include "TalkrunTestSupport.h"

namespace {

using talkruntest::DialogWorld;
using talkruntest::LogCapture;
using ::testing::ElementsAre;
using ::testing::Contains;

// Joins the strings, each followed by a newline, so the last line is ended too; an empty string
// becomes a blank line, e.g. {"[A]", ""} gives "[A]\n\n".
std::string Lines(std::initializer_list<const char*> L) {
  std::string s;
  for (const char* l : L) s += std::string(l) + "\n";
  return s;
}

// Writes each satellite record as "Name/SecondName" in the node's order, so ElementsAre checks
// both the order and how the two names pair.
std::vector<std::string> SatelliteRecords(ADialogNode* Node) {
  std::vector<std::string> out;
  for (const FSatelliteInfo& s : Node->Satellites) out.push_back(std::string(*s.Name) + "/" + *s.SecondName);
  return out;
}

// Four files in one folder each make a tree named after their first section. The checks cover
// three things: what a node takes from the node it is first reached from, the tree's speakers in
// the order they are first met (root Tobel, then Both's Mara, then Own's PLAYER), and the
// satellite records built for each root.
TEST(DialogTreeTest, SetUpInheritsAndAddsSatellites) {
  DialogWorld w;
  w.Write("Set", "Talk.dlg",
          Lines({"[Talk]", "Speaker=Tobel", "Tone=Hostile", "TalkRadius=300", "NextNode=Both", "NextNode=Own", "",
                 "[Own]", "Speaker=PLAYER", "Tone=Friendly", "NextNode=Both", "", "[Both]", "Speaker=Mara", ""}));
  w.Write("Set", "Crowd.dlg", Lines({"[Crowd]", "Speaker=Tobel", "Satellite=", "NextNode=Reply", "", "[Reply]", "Speaker=PLAYER", ""}));
  w.Write("Set", "Solo.dlg", Lines({"[Solo]", "Speaker=PLAYER", ""}));
  w.Write("Set", "Named.dlg", Lines({"[Named]", "Speaker=Tobel", "Satellite=Guard,Tobel", "NextNode=Other", "", "[Other]", "Speaker=Mara", ""}));
  w.Engine->LoadDialogFiles("Set", "");

  ADialogTree* talk = w.Tree("Talk");
  ASSERT_NE(talk, nullptr);
  // A tree's first next node is its root node; the tree's Position points back at the tree itself.
  ADialogNode* root = talk->NextNodes(0);
  EXPECT_EQ(talk->Position, talk);
  EXPECT_EQ(root->Tree, talk);
  ADialogNode* both = root->NextNodes(0);
  ADialogNode* own = root->NextNodes(1);
  // Both is reached first from the root: it takes the root's tone, not Own's.
  EXPECT_EQ(both->Tone, 3);
  // Own sets its own tone, so it keeps Friendly; both nodes still carry the root's TalkRadius of
  // 300.
  EXPECT_EQ(own->Tone, 2);
  EXPECT_FLOAT_EQ(both->TalkRadius, 300.0f);
  EXPECT_FLOAT_EQ(own->TalkRadius, 300.0f);
  std::vector<std::string> speakers;
  for (const FString& s : talk->Speakers) speakers.push_back(s.Std());
  EXPECT_THAT(speakers, ElementsAre("Tobel", "Mara", "PLAYER"));
  // The root's records name every speaker of the tree except PLAYER, each under its own name
  // twice.
  EXPECT_THAT(SatelliteRecords(root), ElementsAre("Tobel/Tobel", "Mara/Mara"));

  // A (None, None) record stands for every speaker but the player.
  EXPECT_THAT(SatelliteRecords(w.Tree("Crowd")->NextNodes(0)), ElementsAre("None/Tobel"));
  // Solo's only speaker is the player, so its root gets no record at all.
  EXPECT_TRUE(w.Tree("Solo")->NextNodes(0)->Satellites.Num() == 0);
  // A speaker that a record already names as its second name gets no record.
  EXPECT_THAT(SatelliteRecords(w.Tree("Named")->NextNodes(0)), ElementsAre("Guard/Tobel", "Mara/Mara"));
}

// Right links back to the root Walk, and Shared is linked from both Left and Right. Look-ups must
// ignore letter case ("RIGHT" finds Right). Each node's parent must be the node that first reaches
// it, not a later one.
TEST(DialogTreeTest, NodeAndParentLookUps) {
  DialogWorld w;
  w.Write("Walk", "Walk.dlg",
          Lines({"[Walk]", "Speaker=A", "NextNode=Left", "NextNode=Right", "", "[Left]", "Speaker=A", "NextNode=Shared", "",
                 "[Right]", "Speaker=B", "NextNode=Shared", "NextNode=Walk", "", "[Shared]", "Speaker=B", ""}));
  w.Engine->LoadDialogFiles("Walk", "");
  ADialogTree* tree = w.Tree("Walk");
  ASSERT_NE(tree, nullptr);
  ADialogNode* root = tree->NextNodes(0);
  ADialogNode* left = tree->GetNode(FName("Left"));
  ADialogNode* right = tree->GetNode(FName("RIGHT"));
  ADialogNode* shared = tree->GetNode(FName("Shared"));
  ASSERT_TRUE(left && right && shared);
  EXPECT_EQ(tree->GetNode(FName("Walk")), root);
  EXPECT_EQ(tree->GetNode(FName("Nowhere")), nullptr);
  struct Case {
    ADialogNode* node;
    ADialogNode* parent;
  } cases[] = {{root, tree}, {left, root}, {right, root}, {shared, left}};
  for (const Case& c : cases) EXPECT_EQ(tree->GetParentNode(c.node), c.parent) << *c.node->NodeName;
  // Walks leave nothing behind: the same questions give the same answers.
  EXPECT_EQ(tree->GetParentNode(shared), left);
  // The engine-wide static look-up finds the same node as the tree's own.
  EXPECT_EQ(ADialogEngine::GetNode(w.Engine, FName("Shared")), shared);
  LogCapture log;
  // A null node is expected to throw FEngineFatal, after logging the failed assertion on Node.
  EXPECT_THROW(tree->GetParentNode(nullptr), FEngineFatal);
  EXPECT_THAT(log.Lines(), ElementsAre("Log: Critical: Assertion failed: Node"));
}

// A tree of many nodes, each linking to the next two and back to the root: every
// node is reached once, and look-ups find the deep ones and their first parents.
TEST(DialogTreeTest, ManyNodesWalkedOnce) {
  // Node n speaks as S(n mod 9) and links back to N0 first, then forward to N(n+1) and N(n+2). The
  // last two nodes have fewer forward links.
  DialogWorld w;
  std::string text;
  const int count = 700;
  for (int n = 0; n < count; ++n) {
    text += "[N" + std::to_string(n) + "]\nSpeaker=S" + std::to_string(n % 9) + "\nNextNode=N0\n";
    for (int k = 1; k <= 2; ++k)
      if (n + k < count) text += "NextNode=N" + std::to_string(n + k) + "\n";
  }
  w.Write("Many", "Many.dlg", text);
  w.Engine->LoadDialogFiles("Many", "");
  ADialogTree* tree = w.Tree("N0");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Speakers.Num(), 9);
  std::vector<ADialogNode*> nodes{tree->NextNodes(0)};
  for (int n = 1; n < count; ++n) {
    ADialogNode* next = tree->GetNode(FName(("N" + std::to_string(n)).c_str()));
    ASSERT_NE(next, nullptr) << n;
    EXPECT_EQ(next->Tree, tree) << n;
    // Breadth first, the node two before is met first among those linking here.
    EXPECT_EQ(tree->GetParentNode(next), nodes[n < 2 ? 0 : n - 2]) << n;
    nodes.push_back(next);
  }
}

// The walks keep the nodes of one level apart from the rest: a tree that also
// holds a node of another level and one of none is still walked once per node,
// and its look-ups find every node, again and again.
TEST(DialogTreeTest, NodesOfOtherLevelsWalkedOnce) {
  // Node B lives in a second engine's level, and node D in no level at all. A, B and C are linked
  // into a loop through D.
  UGameEngine other("OtherTalkLevel", nullptr);
  DialogWorld w;
  // Makes a node inside Level when one is given, otherwise outside any level, and names it and
  // sets its speaker.
  auto node = [](ULevel* Level, const char* Name, const char* Speaker) {
    auto* n = static_cast<ADialogNode*>(Level ? Level->SpawnActor(ADialogNode::StaticClass())
                                              : UObject::StaticConstructObject(ADialogNode::StaticClass(), nullptr, NAME_None));
    n->Init(Name);
    n->Speaker = Speaker;
    return n;
  };
  ADialogNode* a = node(w.Level, "A", "Tobel");
  // B takes the same place in its level's list as A in its own.
  while (other.GetLevel()->Actors.Num() < a->LevelIndex) other.GetLevel()->SpawnActor(AActor::StaticClass());
  ADialogNode* b = node(other.GetLevel(), "B", "Mara");
  ASSERT_EQ(b->LevelIndex, a->LevelIndex);
  ADialogNode* c = node(w.Level, "C", "Tobel");
  ADialogNode* d = node(nullptr, "D", "PLAYER");
  a->AddNextNode("B", b);
  a->AddNextNode("C", c);
  b->AddNextNode("C", c);
  c->AddNextNode("D", d);
  d->AddNextNode("A", a);
  d->AddNextNode("B", b);
  w.Engine->AddDialogTree("A", a, false);
  ADialogTree* tree = w.Tree("A");
  ASSERT_NE(tree, nullptr);
  std::vector<std::string> speakers;
  for (const FString& s : tree->Speakers) speakers.push_back(s.Std());
  // C's speaker Tobel is already listed from A, so the list holds just three names.
  EXPECT_THAT(speakers, ElementsAre("Tobel", "Mara", "PLAYER"));
  // The second round asks the same questions again, checking that the first walk left nothing
  // behind.
  for (int round = 0; round < 2; ++round) {
    struct Case {
      const char* name;
      ADialogNode* node;
      ADialogNode* parent;
    } cases[] = {{"A", a, tree}, {"B", b, a}, {"C", c, a}, {"D", d, c}};
    for (const Case& k : cases) {
      EXPECT_EQ(k.node->Tree, tree) << k.name;
      EXPECT_EQ(tree->GetNode(FName(k.name)), k.node) << k.name;
      EXPECT_EQ(tree->GetParentNode(k.node), k.parent) << k.name;
    }
  }
  // D was made outside any level, so the test destroys it itself.
  d->ConditionalDestroy();
}

// Two files both hold a topic named Greet, so the engine makes two trees. The checks cover topic
// look-ups that ignore letter case, name-to-participant and name-to-actor look-ups, and
// GetDialogByParticipants, which adds to the array it is given.
TEST(DialogEngineTest, TopicAndParticipantLookUps) {
  DialogWorld w;
  w.Write("Look", "A.dlg", Lines({"[Root]", "Controller=Tobel", "Controller=PLAYER", "Conversation=Greet", "", "[Tobel]", "Speaker=Tobel", "",
                                  "[PLAYER]", "Speaker=PLAYER", "", "[Greet]", "Speaker=Tobel", "NextNode=Answer", "", "[Answer]",
                                  "Speaker=PLAYER", ""}));
  w.Write("Look", "B.dlg", Lines({"[Greet]", "Speaker=Mara", ""}));
  {
    // The topic of two files: the log names both, the first as the one played.
    LogCapture loading;
    w.Engine->LoadDialogFiles("Look", "");
    const std::string folder = w.Folder + "/Dialog/Look/";
    EXPECT_THAT(loading.Lines(), Contains("Warning: Topic 'Greet' is in both '" + folder + "A.dlg' and '" + folder +
                                          "B.dlg': the first is played; load '" + folder + "B.dlg' alone to play its own"));
  }
  // A.dlg's tree is made first, so Trees(0) is the one holding A's Greet.
  ASSERT_EQ(w.Engine->Trees.Num(), 2);
  ADialogTree* first = w.Engine->Trees(0);
  LogCapture log;
  EXPECT_EQ(w.Engine->GetDialogByTopic(FName("greet")), first);  // two trees, one topic: the first added
  EXPECT_EQ(w.Engine->GetDialogByTopic(FName("Elsewhere")), nullptr);
  // NAME_None logs a bad-topic line and then the same not-found line that a missing topic gets.
  EXPECT_EQ(w.Engine->GetDialogByTopic(NAME_None), nullptr);
  EXPECT_THAT(log.Lines(), ElementsAre("Dialog: (ADialogEngine::GetDialogByTopic) Unable to find any dialog about Elsewhere",
                                       "Dialog: (ADialogEngine::GetDialogByTopic) Bad Topic (None)",
                                       "Dialog: (ADialogEngine::GetDialogByTopic) Unable to find any dialog about None"));
  // The log is cleared, so the later check sees only the participant look-ups' lines.
  log.Clear();

  ADialogController* tobel = w.Participant("tobel");
  ADialogController* player = w.Participant("PLAYER");
  ASSERT_TRUE(tobel && player);
  AActor* body = w.Level->SpawnActor(AActor::StaticClass());
  // The actor look-ups answer with the controller's Actor, so one is attached before they are
  // asked.
  tobel->Actor = body;
  EXPECT_EQ(ADialogEngine::NameToDC(w.Engine, FName("Tobel")), tobel);
  EXPECT_EQ(ADialogEngine::NameToActor(w.Engine, FName("Tobel")), body);
  EXPECT_EQ(ADialogEngine::StringToActor(w.Engine, "TOBEL"), body);
  EXPECT_EQ(ADialogEngine::StringToDC(w.Engine, "Nobody"), nullptr);

  TArray<ADialogTree*> found;
  TArray<ADialogController*> both{tobel, player};
  // The result matches found.Num() after the call. A null entry among the controllers is logged as
  // a bad speaker, and the tree is not added twice.
  EXPECT_EQ(w.Engine->GetDialogByParticipants(both, found), 1);
  ASSERT_EQ(found.Num(), 1);
  EXPECT_EQ(found(0), first);
  TArray<ADialogController*> withNull{nullptr, tobel};
  EXPECT_EQ(w.Engine->GetDialogByParticipants(withNull, found), 1);
  EXPECT_EQ(found.Num(), 1);  // no duplicate
  EXPECT_THAT(log.Lines(), ElementsAre("Dialog: (ADialogEngine::GetDialogByParticipants) Bad Speaker string ''"));
  ADialogController* stranger = static_cast<ADialogController*>(w.Level->SpawnActor(ADialogControllerDefault::StaticClass()));
  stranger->SpeakerName = "Stranger";
  TArray<ADialogTree*> none;
  TArray<ADialogController*> strangerOnly{stranger};
  EXPECT_EQ(w.Engine->GetDialogByParticipants(strangerOnly, none), 0);
  EXPECT_EQ(w.Engine->GetDialogByParticipants(strangerOnly, found), 1);  // the array already held a tree
}

// A missing font logs its name and gives null. A font made in package "Fonts" under the name
// "Small" is found as "Fonts.Small".
TEST(DialogEngineTest, SubtitleFonts) {
  DialogWorld w;
  LogCapture log;
  EXPECT_EQ(w.Engine->LoadSubtitleFont("Fonts.Missing"), nullptr);
  EXPECT_THAT(log.Lines(), ElementsAre("Dialog: LoadSubtitleFont: can't load 'Fonts.Missing'"));
  UObject* font = UObject::StaticConstructObject(UFont::StaticClass(), UObject::CreatePackage("Fonts"), FName("Small"));
  EXPECT_EQ(w.Engine->LoadSubtitleFont("Fonts.Small"), font);
  font->ConditionalDestroy();
}

// Builds a single node, Line, spoken by Tobel, whose section sets Attitude=Friendly. It also
// builds a session holding Tobel, whose actor is tagged Smith so that conditions can refer to
// 'Smith'.
class NodeValidityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Write("Valid", "V.dlg", Lines({"[Root]", "Controller=Tobel", "Conversation=Line", "", "[Tobel]", "Speaker=Tobel", "Attitude=Friendly", "",
                                     "[Line]", "Speaker=Tobel", "Enabled=True", ""}));
    w.Engine->LoadDialogFiles("Valid", "");
    node = w.Tree("Line")->NextNodes(0);
    tobel = w.Participant("Tobel");
    session = static_cast<ADialogSession*>(w.Level->SpawnActor(ADialogSession::StaticClass()));
    session->Participants.AddItem(tobel);
    tobel->Actor = w.Level->SpawnActor(AActor::StaticClass());
    tobel->Actor->Tag = FName("Smith");
  }
  // The old condition is deleted before a new one replaces it; null leaves the node with no
  // condition.
  void SetCondition(const char* Text) {
    delete node->Condition;
    node->Condition = Text ? new DialogCondition(Text, static_cast<int32_t>(strlen(Text))) : nullptr;
  }
  DialogWorld w;
  ADialogNode* node = nullptr;
  ADialogController* tobel = nullptr;
  ADialogSession* session = nullptr;
};

// Every row sets every field, so no row inherits another row's state. A condition that fails to
// evaluate, or that gives no bool, still leaves the node valid. A node spoken out counts as valid
// only when the limit flag is passed. Tone is compared only when a session is given.
TEST_F(NodeValidityTest, Table) {
  struct Case {
    const char* name;
    const char* condition;  // null: none
    bool enabled;
    int spokenCount, spokenMax;
    bool limit;
    bool withSession;
    uint8_t attitude, tone, sessionTone;
    int valid;
  } cases[] = {
      {"plain", nullptr, true, 0, 0, false, true, 0, 0, 0, 1},
      {"condition true", "1 < 2", true, 0, 0, false, true, 0, 0, 0, 1},
      {"condition false", "1 > 2", true, 0, 0, false, true, 0, 0, 0, 0},
      {"condition fails", "'Smith'.Nothing > 1", true, 0, 0, false, true, 0, 0, 0, 1},
      {"condition not a bool", "1 + 2", true, 0, 0, false, true, 0, 0, 0, 1},
      {"disabled", nullptr, false, 0, 0, false, true, 0, 0, 0, 0},
      {"spoken out", nullptr, true, 2, 2, false, true, 0, 0, 0, 0},
      {"spoken out, limit flag", nullptr, true, 2, 2, true, true, 0, 0, 0, 1},
      {"spoken once of two", nullptr, true, 1, 2, false, true, 0, 0, 0, 1},
      {"attitude fits", nullptr, true, 0, 0, false, true, 1, 0, 0, 1},
      {"attitude differs", nullptr, true, 0, 0, false, true, 3, 0, 0, 0},
      {"tone differs", nullptr, true, 0, 0, false, true, 0, 2, 0, 0},
      {"tone differs, no session", nullptr, true, 0, 0, false, false, 0, 2, 0, 1},
      {"tone matches", nullptr, true, 0, 0, false, true, 0, 2, 2, 1},
  };
  for (const Case& c : cases) {
    // Holds each row's log lines, which the test does not check.
    LogCapture quiet;
    SetCondition(c.condition);
    node->bEnabled = c.enabled;
    node->SpokenCount = c.spokenCount;
    node->SpokenMax = c.spokenMax;
    node->Attitude = c.attitude;
    node->Tone = c.tone;
    session->SessionTone = c.sessionTone;
    EXPECT_EQ(node->IsValid(c.withSession ? session : nullptr, c.limit), c.valid) << c.name;
  }
}

// A session counts a participant only while that participant has an actor; an empty name is never
// contained. Without a session, even a speaker no one knows leaves the node valid.
TEST_F(NodeValidityTest, SessionMembership) {
  EXPECT_EQ(node->IsValid(session, false), 1);
  tobel->Actor = nullptr;  // a participant without an actor takes no part
  EXPECT_EQ(session->Contains("Tobel"), 0);
  EXPECT_EQ(node->IsValid(session, false), 0);
  EXPECT_EQ(session->Contains(""), 0);
  node->Speaker = "Nobody";
  EXPECT_EQ(node->IsValid(nullptr, false), 1);
}

// Writes a node out and reads it back into a fresh node. The copy must keep the condition's source
// text and the Location, and its Destroy must free the condition.
TEST_F(NodeValidityTest, StoredNodeKeepsItsCondition) {
  SetCondition("'Smith'.Tag == Smith");
  std::vector<uint8_t> bytes;
  FBufferWriter out(bytes);
  node->Serialize(out);
  ADialogNode* copy = static_cast<ADialogNode*>(w.Level->SpawnActor(ADialogNode::StaticClass()));
  FBufferReader in(bytes.data(), static_cast<int64_t>(bytes.size()));
  copy->Serialize(in);
  EXPECT_FALSE(in.IsError());
  ASSERT_NE(copy->Condition, nullptr);
  EXPECT_STREQ(copy->Condition->SourceText, "'Smith'.Tag == Smith");
  EXPECT_EQ(copy->Location, node->Location);
  // The live block count is taken before Destroy, so a lower count afterwards shows the
  // condition's memory was released.
  int64_t before = GMalloc->LiveBlocks();
  copy->Destroy();  // frees the condition
  EXPECT_EQ(copy->Condition, nullptr);
  EXPECT_LT(GMalloc->LiveBlocks(), before);
}

}  // namespace
