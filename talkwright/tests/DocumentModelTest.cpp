// The document model: node names, derived texts, speakers, and the add, delete
// and re-parent operations with the hints they send.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "TalkwrightTestApp.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

using DocumentModelTest = FolderTest;
using DocumentOperationTest = AppTest;

std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "[" + n + "]\n";
  return out;
}

TEST_F(DocumentOperationTest, NewNodesTakeTheActiveFilesTitle) {
  ASSERT_TRUE(Start());
  std::vector<std::string> twelve;
  for (char c = 'A'; c < 'A' + 12; ++c) twelve.push_back(std::string(1, c));
  std::vector<std::string> taken = twelve;
  taken[5] = "Quest012";
  ASSERT_EQ(mkdir(Path("old.dlg").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::string file;  // opened and made active; empty: the new document of start-up
    std::string contents;
    const char* name;
    std::string typed = "";  // the path as typed (from the test's folder); empty: the absolute path
  } cases[] = {
      {"a new document", "", "", "Node001"},
      {"the file's title and the next number", "Quest.DLG", Names(twelve), "Quest012"},
      {"a name in use is skipped", "Taken/Quest.dlg", Names(taken), "Quest013"},
      {"a .dlg in a folder name is no title", "old.dlg/Quest", Names(twelve), "Node012"},
      // The title is the same however the path was typed.
      {"a bare file name", "Bare/Quest.dlg", Names(twelve), "Quest012", "Quest.dlg"},
      {"a path from the current folder", "Dot/Quest.dlg", Names(twelve), "Quest012", "./Quest.dlg"},
      {"a path through a folder", "Deep/Quest.dlg", Names(twelve), "Quest012", "Deep/Quest.dlg"},
      // A title a link could not find a node by gives none.
      {"a '.' in the title", "Q.v2.dlg", Names(twelve), "Node012"},
      {"a ',' in the title", "Yes, please.dlg", Names(twelve), "Node012"},
  };
  for (const char* sub : {"Taken", "Bare", "Dot", "Deep"}) ASSERT_EQ(mkdir(Path(sub).c_str(), 0755), 0);
  for (const Case& c : cases) {
    if (!c.file.empty()) {
      WriteFile(Path(c.file), c.contents);
      // A bare name or "./" is typed in the file's own folder.
      const std::string typed = c.typed.empty() ? Path(c.file) : c.typed;
      const std::string from = c.typed.empty() || c.typed.starts_with("Deep/") ? folder : Path(c.file.substr(0, c.file.find('/')));
      ASSERT_EQ(chdir(from.c_str()), 0);
      CDocument* opened = app->OpenDocumentFile(typed.c_str());
      ASSERT_EQ(chdir(folder.c_str()), 0);
      ASSERT_NE(opened, nullptr) << c.what;
    }
    CTalkwrightDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr) << c.what;
    doc->ResetNodeCounter();
    CNode node;
    EXPECT_EQ(node.GetName(), c.name) << c.what;
  }
}

TEST_F(DocumentModelTest, AbortAndResumeTargetsAreInherited) {
  CTalkwrightDoc doc;
  Load(doc,
       "[A]\nAbortNode= Exit , 2\nResumeNode=Back\nNextNode=B\n[B]\nNextNode=C\n[C]\nResumeNode=Here, 1\n"
       "ResumeNode=Not\nNextNode=D\n[D]\n[E]\nAbortNode=Out // the back door, 3\n[R]\nNextNode=S\n[S]\n");
  struct Case {
    int node;
    const char* abort;
    const char* resume;
  } cases[] = {
      // A value from above is wrapped once per level it stands up; none above
      // shows nothing, however deep.
      {0, "Exit", "Back"}, {1, "(Exit)", "(Back)"}, {2, "((Exit))", "Here"},
      {3, "(((Exit)))", "(Here)"}, {4, "Out", ""}, {5, "", ""}, {6, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.GetNode(c.node)->GetAbortNode(), c.abort) << c.node;
    EXPECT_EQ(doc.GetNode(c.node)->GetResumeNode(), c.resume) << c.node;
  }
}

TEST_F(DocumentModelTest, LabelsTextsAndPictures) {
  CTalkwrightDoc doc;
  Load(doc,
       "[A]\nSpeaker=Tobel\nLongText=Long\nShortText=Short\n[B]\nShortText=Only\nSpeaker=Corro\n"
       "[C]\nSpeaker=tobel\n[D]\n");
  struct Case {
    int node;
    const char* label;
    const char* longText;
    int picture;
  } cases[] = {
      {0, "[A] Long", "Long", 1}, {1, "[B] Only", "", 3}, {2, "[C]", "", 4}, {3, "[D]", "", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.GetNode(c.node)->GetLabel(), c.label) << c.node;
    EXPECT_EQ(doc.GetNode(c.node)->GetLongText(), c.longText) << c.node;
    EXPECT_EQ(doc.GetNode(c.node)->GetSpeakerIndex(), c.picture) << c.node;
  }
}

TEST_F(DocumentModelTest, SpeakersAreRebuiltFromSpeakerValues) {
  struct Case {
    const char* file;
    std::vector<std::string> names;
  } cases[] = {
      // The game takes a name in other letters for the same speaker.
      {"[A]\nSpeaker=Tobel\nSpeaker=Tobel\n[B]\nSpeaker=tobel\nSpeaker=\n[C]\nSpeaker=TOBEL\n", {"Tobel", ""}},
      {"[A]\nSpeaker=tobel\n[B]\nSpeaker=Tobel\n", {"tobel"}},
      {"[A]\nMood=1\n", {}},
      {"[A]\nSpeaker=Vessa\n[B]\nSpeaker=Corro\n", {"Vessa", "Corro"}},
      // A speaker is the first token of the value, as the game reads it.
      {"[A]\nSpeaker=Mara // the seller\n[B]\nSpeaker=Mara\nSpeaker=Tobel, aside\n", {"Mara", "Tobel"}},
  };
  for (const Case& c : cases) {
    CSpeaker::SetCounter(7);
    CTalkwrightDoc doc;
    Load(doc, c.file);
    std::vector<std::string> names;
    for (int i = 0; i < doc.GetSpeakerCount(); ++i) {
      const CSpeaker* s = doc.GetSpeaker(i);
      names.push_back(s->GetName().GetString());
      EXPECT_EQ(s->GetNumber(), 7 + i);
      EXPECT_EQ(s->GetText(), "<Speaker Description>");
      EXPECT_EQ(s->GetAudioFileDirectory(), "SPEAKER\\");
      EXPECT_EQ(s->GetAudioFilePrefix(), CString(i == 0 ? "W007" : i == 1 ? "W008" : "W009"));
    }
    EXPECT_EQ(names, c.names) << c.file;
    if (!c.names.empty()) EXPECT_EQ(doc.GetNode(0)->GetSpeaker(), CString(c.names[0])) << c.file;
    // A rebuild makes new speakers with the next numbers; edits are lost.
    if (doc.GetSpeakerCount() == 0) continue;
    doc.GetSpeaker(0)->SetText("edited");
    doc.RebuildSpeakers();
    EXPECT_EQ(doc.GetSpeaker(0)->GetText(), "<Speaker Description>");
    EXPECT_EQ(doc.GetSpeaker(0)->GetNumber(), 7 + static_cast<int>(c.names.size()));
  }
}

TEST_F(DocumentOperationTest, CancelledNewNodeIsRemovedAgain) {
  WriteFile(Path("Two.dlg"), "[A]\nNextNode=B\n[B]\n");
  ASSERT_TRUE(Start({Path("Two.dlg")}));
  CTalkwrightDoc* doc = ActiveDoc();
  CRecordingView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  view->selected = doc->GetNode(1);
  doc->ResetNodeCounter();
  ScriptedUser::Queue(user::Click(IDCANCEL));
  doc->AddNode();
  // The node selected before is selected again, and the document is as it was.
  EXPECT_EQ(view->hints, (std::vector<std::string>{"2:Two002", "5:Two002", "3:Two002", "5:B"}));
  EXPECT_EQ(Describe(*doc), "A: -> B\nB<A:\n");
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(DocumentOperationTest, DeleteAsksAboutTheSubtree) {
  constexpr int kNoAnswer = -1;  // the box is closed without a button
  const std::string file =
      "[P]\nNextNode=X\nNextNode=N\nNextNode=Y\n[X]\n[N]\nNextNode=C1\nNextNode=C2\n[C1]\nNextNode=G\n[C2]\n[G]\n[Y]\n";
  struct Case {
    const char* what;
    int selected;  // node index
    int answer;    // 0: no question
    const char* model;
    std::vector<std::string> hints;
  } cases[] = {
      {"a leaf goes without a question", 6, 0,
       "P: -> X N\nX<P:\nN<P: -> C1 C2\nC1<N: -> G\nC2<N:\nG<C1:\n", {"3:Y"}},
      {"No moves the children up in reverse order", 2, IDNO,
       "P: -> X C2 C1 Y\nX<P:\nC1<P: -> G\nC2<P:\nG<C1:\nY<P:\n", {"3:C2", "2:C2", "3:C1", "2:C1", "3:N"}},
      {"Yes deletes the subtree", 2, IDYES, "P: -> X Y\nX<P:\nY<P:\n", {"3:N"}},
      {"Cancel changes nothing", 2, IDCANCEL,
       "P: -> X N Y\nX<P:\nN<P: -> C1 C2\nC1<N: -> G\nC2<N:\nG<C1:\nY<P:\n", {}},
      {"a question that ends without an answer changes nothing", 2, kNoAnswer,
       "P: -> X N Y\nX<P:\nN<P: -> C1 C2\nC1<N: -> G\nC2<N:\nG<C1:\nY<P:\n", {}},
      {"No on a root leaves its children as roots, shown as such", 0, IDNO,
       "X:\nN: -> C1 C2\nC1<N: -> G\nC2<N:\nG<C1:\nY:\n", {"3:Y", "2:Y", "3:N", "2:N", "3:X", "2:X", "3:P"}},
  };
  ASSERT_TRUE(Start());
  int n = 0;
  for (const Case& c : cases) {
    std::string path = Path("case" + std::to_string(n++) + ".dlg");
    WriteFile(path, file);
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    CTalkwrightDoc* doc = ActiveDoc();
    CRecordingView* view = ActiveView();
    view->selected = doc->GetNode(c.selected);
    size_t shown = ScriptedUser::History().size();
    if (c.answer == kNoAnswer) ScriptedUser::Queue(user::Do([](HWND box) { EndDialog(box, 0); }));
    else if (c.answer) ScriptedUser::Queue(user::Answer(c.answer));
    doc->DeleteNode();
    EXPECT_EQ(Describe(*doc), c.model) << c.what;
    EXPECT_EQ(view->hints, c.hints) << c.what;
    EXPECT_EQ(doc->IsModified(), c.answer != IDCANCEL && c.answer != kNoAnswer) << c.what;
    ASSERT_EQ(ScriptedUser::History().size(), shown + (c.answer ? 1 : 0)) << c.what;
    if (c.answer) {
      const win32::ShownBox& box = ScriptedUser::History().back();
      EXPECT_EQ(box.text, "Do you want to delete the entire tree?");
      EXPECT_EQ(box.caption, "talkwrt");
      EXPECT_EQ(box.flags & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
    }
  }
}

// A delete never leaves a line naming a node it removed, links and the lines
// that name a node by its name alike: a node such lines name is not deleted (a
// box names them), and a tree keeps the nodes lines outside it name, with what
// they lead to, under the node that links to them (its question says so).
TEST_F(DocumentOperationTest, ADeleteNeverLeavesALineNamingWhatItRemoved) {
  const std::string refused = "] is not deleted: these lines name it, or nodes that lead back to it, and would be left naming no node:";
  const std::string stranded =
      "] is not deleted: no conversation would lead any more to the nodes these lines name, and the game loads only the "
      "nodes its conversations lead to, so the lines would name no node of the loaded conversations:";
  const std::string keeps =
      "Do you want to delete the entire tree?\n\nNodes of the tree that lines outside it name stay, with the nodes they lead "
      "to, so that no line is left naming a node that is gone (links, EnableNode, DisableNode, AbortNode, ResumeNode and "
      "Controller lines):";
  struct Case {
    const char* what;
    std::string file;
    const char* selected;
    std::vector<int> answers;          // to the boxes, in order
    std::vector<std::string> boxes;    // their texts
    const char* model;                 // empty: as read
    std::vector<std::string> hints;
  } cases[] = {
      {"a leaf another node links to", "[P]\nNextNode=A\nNextNode=B\n[A]\nNextNode=L\n[B]\nNextNode=L // too\n[L]\n", "L", {IDOK},
       {"[L" + refused + "\n[B] NextNode=L // too"}, "", {}},
      {"a leaf an EnableNode line names", "[P]\nNextNode=A\nNextNode=B\n[A]\nEnableNode=B // later\n[B]\n", "B", {IDOK},
       {"[B" + refused + "\n[A] EnableNode=B // later"}, "", {}},
      {"a leaf a DisableNodeOnExit line names in other letters", "[P]\nNextNode=A\nDisableNodeOnExit=a\n[A]\n", "A", {IDOK},
       {"[A" + refused + "\n[P] DisableNodeOnExit=a"}, "", {}},
      {"a leaf AbortNode and ResumeNode lines name", "[P]\nNextNode=A\nAbortNode=A, Fight\n[Q]\nResumeNode=T.A\n[A]\n", "A",
       {IDOK}, {"[A" + refused + "\n[P] AbortNode=A, Fight\n[Q] ResumeNode=T.A"}, "", {}},
      {"a speaker's section a Controller line names", "[Root]\nController=Mara\nConversation=S\n[Mara]\nSpeaker=Mara\n[S]\n",
       "Mara", {IDOK}, {"[Mara" + refused + "\n[Root] Controller=Mara"}, "", {}},
      {"a line that names another file's node is no reason", "[P]\nNextNode=A\n[Q]\nNextNode=Other.A\nEnableNode=Other.A\n[A]\n", "A",
       {}, {}, "P:\nQ: NextNode=Other.A|EnableNode=Other.A\n", {"3:A"}},
      {"the top of a tree another node links to, before the question",
       "[P]\nNextNode=N\nNextNode=Q\n[N]\nNextNode=C\n[C]\n[Q]\nNextNode=N\n", "N", {IDOK}, {"[N" + refused + "\n[Q] NextNode=N"}, "",
       {}},
      {"No, and a child links back to the node", "[P]\nNextNode=N\n[N]\nNextNode=C\n[C]\nNextNode=N // back\n", "N",
       {IDNO, IDOK}, {"Do you want to delete the entire tree?", "[N" + refused + "\n[C] NextNode=N // back"}, "", {}},
      {"Yes, and a child links back to the node", "[P]\nNextNode=N\n[N]\nNextNode=C\n[C]\nNextNode=N // back\n", "N", {IDYES},
       {"Do you want to delete the entire tree?"}, "P:\n", {"3:N"}},
      {"Yes keeps a node another branch links to, with its tree, under that branch",
       "[P]\nNextNode=N\nNextNode=Q\n[N]\nNextNode=C\nNextNode=M\n[C]\nNextNode=G\n[G]\n[M]\n[Q]\nNextNode=C // q\n", "N", {IDYES},
       {keeps + "\n[Q] NextNode=C // q"}, "P: -> Q\nC<Q: -> G\nG<C:\nQ<P: -> C\n", {"3:N", "2:C"}},
      // M would stay, but no link would lead to it: the game would not load it,
      // and C's line would name nothing.
      {"Yes keeps a node a line of a node it keeps names, which nothing would lead to",
       "[P]\nNextNode=N\nNextNode=Q\n[N]\nNextNode=C\nNextNode=M\n[C]\nEnableNode=M\n[M]\n[Q]\nNextNode=C\n", "N", {IDYES, IDOK},
       {keeps + "\n[Q] NextNode=C", "The tree of [N" + stranded + "\n[C] EnableNode=M"}, "", {}},
      {"Yes keeps a node a line of a node it keeps names, which a link leads to",
       "[P]\nNextNode=N\nNextNode=Q\n[N]\nNextNode=C\nNextNode=M\n[C]\nEnableNode=M\n[M]\n[Q]\nNextNode=C\nNextNode=M\n", "N",
       {IDYES}, {keeps + "\n[Q] NextNode=C\n[Q] NextNode=M"}, "P: -> Q\nC<Q: EnableNode=M\nM<Q:\nQ<P: -> C M\n", {"3:N", "2:C", "2:M"}},
  };
  ASSERT_TRUE(Start());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read as T.dlg: T.A names a node of it.
    ASSERT_EQ(mkdir(Path("d" + std::to_string(n)).c_str(), 0755), 0);
    const std::string path = Path("d" + std::to_string(n++) + "/T.dlg");
    WriteFile(path, c.file);
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    CTalkwrightDoc* doc = ActiveDoc();
    CRecordingView* view = ActiveView();
    const std::string before = Describe(*doc);
    view->selected = doc->FindNode(c.selected);
    ASSERT_NE(view->selected, nullptr);
    const size_t shown = ScriptedUser::History().size();
    for (int answer : c.answers) ScriptedUser::Queue(user::Answer(answer));
    doc->DeleteNode();
    std::vector<std::string> boxes;
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i) boxes.push_back(ScriptedUser::History()[i].text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(Describe(*doc), *c.model ? c.model : before);
    EXPECT_EQ(view->hints, c.hints);
    EXPECT_EQ(doc->IsModified(), *c.model != 0);
  }
}

// A rename rewrites every line that names the node as the game reads it, each
// with its other text, and no other line; it is refused where it would change
// what the game plays otherwise.
const std::string kRootOnlyFirst =
    "A node cannot be named Root: the game reads the section of that name as the file's speakers and topics, never as a line "
    "to say. In a file without Root, its first node may be named so while it holds no line and leads to no node: the file "
    "then has Root, whose Controller lines name its speakers and whose children are its topics.";

TEST_F(DocumentModelTest, ARenameRewritesTheLinesThatNameTheNode) {
  CTalkwrightDoc doc;
  Load(doc,
       "[Root]\nController=Bye\nNextNode=Bye\nConversation=A\n"
       "[A]\nEnableNode=bye\nDisableNodeOnExit=BYE, x\nNextNode=Bye // first\nNextNode=bye\nNextNode=Other.Bye\n"
       "Conversation=Bye\n// NextNode=Bye\nAbortNode=T.Bye, Fight\n[Bye] // the end\n[Bye]\nMood=1\n",
       "/q/T.dlg");
  ASSERT_EQ(doc.RenameFault(doc.FindNode("Bye"), "Later"), "");
  doc.RenameNode(doc.FindNode("Bye"), "Later");
  // Bye is a speaker's section here (Controller=Bye): the links to it are lines, not children.
  EXPECT_EQ(Save(doc, "/q/T.dlg"),
            "[Root]\nController=Later\nNextNode=Bye\nConversation=A\n"
            "[A]\nEnableNode=Later\nDisableNodeOnExit=Later, x\nNextNode=Later // first\nNextNode=bye\nNextNode=Other.Bye\n"
            "Conversation=Bye\n// NextNode=Bye\nAbortNode=T.Later, Fight\n[Later] // the end\n[Later]\nMood=1\n");
  struct Case {
    const char* what;
    std::string file;
    const char* node;
    const char* name;
    std::string fault;  // empty: allowed
  } cases[] = {
      {"Root", "[Root]\nConversation=A\n[A]\n", "Root", "Top",
       "Root cannot be renamed: the game reads a file's speakers and topics from the section of that name; renamed, the file "
       "would have none."},
      // The first node of a file without Root may start it, while it says nothing.
      {"the first node, to Root", "[A]\n// a note\n[B]\n", "A", "Root", ""},
      {"to Root in a file with Root", "[Root]\nConversation=A\n[A]\n", "A", "Root",
       "A node cannot be named Root: the game reads the section of that name as the file's speakers and topics, never as a "
       "line to say."},
      {"a node after the first, to Root", "[A]\n[B]\n", "B", "Root", kRootOnlyFirst},
      {"the first node with a line, to Root", "[A]\nSpeaker=Tobel\n", "A", "Root", kRootOnlyFirst},
      {"the first node leading to another, to Root", "[A]\nNextNode=B\n[B]\n", "A", "Root", kRootOnlyFirst},
      {"to a name links look for", "[A]\nNextNode=B\nNextNode=Ghost // lost\n[B]\n[C]\nNextNode=T.Ghost\n", "B", "Ghost",
       "[B] cannot be named Ghost: lines of this file name Ghost and find no node by it now; renamed so, the node would be "
       "found by them, and the game would play it where they stand:\n[A] NextNode=Ghost // lost\n[C] NextNode=T.Ghost"},
      {"to a name an enable line looks for in other letters", "[A]\nEnableNode=ghost\n[B]\n", "B", "Ghost",
       "[B] cannot be named Ghost: lines of this file name Ghost and find no node by it now; renamed so, the node would be "
       "found by them, and the game would play it where they stand:\n[A] EnableNode=ghost"},
      {"to a name a Controller line looks for", "[Root]\nController=Mara\n[A]\n", "A", "Mara",
       "[A] cannot be named Mara: lines of this file name Mara and find no node by it now; renamed so, the node would be "
       "found by them, and the game would play it where they stand:\n[Root] Controller=Mara"},
      {"to a name of another file's node", "[A]\nNextNode=Other.Ghost\n[B]\n", "B", "Ghost", ""},
      {"to a name lines hold where they name nothing", "[Root]\nNextNode=Ghost\n[A]\nConversation=Ghost\n[B]\n", "B", "Ghost", ""},
      {"to its own name in other letters, which an enable line finds already", "[A]\nEnableNode=Start\n[start]\n", "start",
       "Start", ""},
      // The speaker's section a Controller line names PLAYER, in any letters, is the player's.
      {"the player's section", "[Root]\nController=Tobel\nController=PLAYER\n[Tobel]\n[PLAYER]\n", "PLAYER", "Hero",
       "[PLAYER] cannot be named Hero: the game makes the player, whose lines are offered as choices, of the speaker's "
       "section that a Controller line names PLAYER (in any letters); renamed so, the player's lines would be said without a "
       "choice."},
      {"another speaker's section to the player's name", "[Root]\nController=Tobel\nController=Hero\n[Tobel]\n[Hero]\n",
       "Hero", "player",
       "[Hero] cannot be named player: the game makes the player, whose lines are offered as choices, of the speaker's section "
       "that a Controller line names PLAYER (in any letters); renamed so, Hero's lines would be offered as the player's "
       "choices."},
      {"the player's section in other letters", "[Root]\nController=PLAYER\n[PLAYER]\n", "PLAYER", "Player", ""},
      {"a node to the player's name", "[Root]\nController=Tobel\nConversation=A\n[Tobel]\n[A]\n", "A", "PLAYER", ""},
  };
  for (const Case& c : cases) {
    CTalkwrightDoc one;
    Load(one, c.file, "/q/T.dlg");
    EXPECT_EQ(one.RenameFault(one.FindNode(c.node), c.name), c.fault) << c.what;
  }
}

// Add gives the new node a name no line names yet, and adds none under a
// speaker's section, which reads no link; nothing is dragged or promoted where
// the game would not follow the link, and a box says why.
TEST_F(DocumentOperationTest, AddAndMovesMakeOnlyLinksTheGameFollows) {
  // Four nodes read: the next new one would be Add004.
  WriteFile(Path("Add.dlg"), "[Root]\nController=Mara\nConversation=S\n[Mara]\nSpeaker=Mara\n[S]\nNextNode=Add004\n"
                             "EnableNode=add005\nNextNode=A\n[A]\n");
  ASSERT_TRUE(Start({Path("Add.dlg")}));
  CTalkwrightDoc* doc = ActiveDoc();
  CRecordingView* view = ActiveView();
  doc->ResetNodeCounter();
  view->selected = doc->FindNode("A");
  ScriptedUser::Queue(user::Click(IDCANCEL));
  doc->AddNode();
  // Cancelled, the node selected before is selected again.
  EXPECT_EQ(view->hints, (std::vector<std::string>{"2:Add006", "5:Add006", "3:Add006", "5:A"}));
  const std::string before = Describe(*doc);
  const std::string speaker =
      "Nothing can be linked under [Mara]: a Controller line of Root names it, so it is a speaker's section, where the game "
      "reads no link; a node under it would never be said.";
  struct Case {
    const char* what;
    std::function<void()> move;
    std::string box;
  } cases[] = {
      {"Add under a speaker's section", [&] { view->selected = doc->FindNode("Mara"); doc->AddNode(); }, speaker},
      {"a drag onto a speaker's section", [&] { EXPECT_FALSE(doc->ReparentNode(doc->FindNode("Mara"), doc->FindNode("A"))); }, speaker},
      {"a drag of a speaker's section",
       [&] { EXPECT_FALSE(doc->ReparentNode(doc->FindNode("A"), doc->FindNode("Mara"))); },
       "[Mara] cannot be linked under another node: a section that a Controller line of Root names is a speaker's, which "
       "the game reads as the speaker, never as a line to say."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->hints.clear();
    const size_t shown = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Answer(IDOK));
    c.move();
    ASSERT_EQ(ScriptedUser::History().size(), shown + 1);
    EXPECT_EQ(ScriptedUser::History().back().text, c.box);
    EXPECT_EQ(Describe(*doc), before);
    EXPECT_TRUE(view->hints.empty());
  }
}

TEST_F(DocumentOperationTest, ReparentRefusesLoopsSilently) {
  WriteFile(Path("Tree.dlg"), "[A]\nNextNode=B\n[B]\nNextNode=C\n[C]\n[D]\n");
  ASSERT_TRUE(Start({Path("Tree.dlg")}));
  CTalkwrightDoc* doc = ActiveDoc();
  CRecordingView* view = ActiveView();
  const std::string before = Describe(*doc);
  struct Case {
    int target, node;
    BOOL result;
  } refused[] = {{2, 0, FALSE}, {0, 0, FALSE}, {1, 0, FALSE}, {0, 1, TRUE}};
  for (const Case& c : refused) {
    EXPECT_EQ(doc->ReparentNode(doc->GetNode(c.target), doc->GetNode(c.node)), c.result) << c.target << c.node;
    EXPECT_EQ(Describe(*doc), before);
    EXPECT_TRUE(view->hints.empty());
    EXPECT_FALSE(doc->IsModified());
  }
  EXPECT_TRUE(ScriptedUser::History().empty());
  EXPECT_TRUE(doc->ReparentNode(doc->GetNode(3), doc->GetNode(1)));
  EXPECT_EQ(Describe(*doc), "A:\nB<D: -> C\nC<B:\nD: -> B\n");
  EXPECT_EQ(view->hints, (std::vector<std::string>{"3:B", "2:B", "5:B"}));
  EXPECT_TRUE(doc->IsModified());
}

// A drag moves the link, not one line of it: the game reads a node's lines
// linking to one node as one link, so a second line of the old parent would
// still lead there while the tree shows the node under its new parent only.
// Lines of other nodes naming it, and links to another file's node of the
// name, stay.
TEST_F(DocumentModelTest, ADragTakesEveryLineOfTheOldParentLinkingToTheNode) {
  struct Case {
    const char* what;
    std::string file;
    const char *node, *onto;
    std::string saved;
    const char* back = nullptr;  // dragged on from there onto this
  } cases[] = {
      {"a second line, with a comment", "[A]\nNextNode=C\nNextNode=C // again\n[B]\nEnableNode=C\nNextNode=C // b\n[C]\n[D]\n",
       "C", "D", "[A]\n[B]\nEnableNode=C\nNextNode=C // b\n[C]\n[D]\nNextNode=C\n"},
      {"a line naming the file by its title", "[A]\nNextNode=T.C // own\nNextNode=C\n[C]\n[D]\n", "C", "D",
       "[A]\n[C]\n[D]\nNextNode=C\n"},
      {"a topic named twice", "[Root]\nConversation=S // topic\nConversation=X\nConversation=S\n[S]\n[X]\n", "S", "X",
       "[Root]\nConversation=X\n[S]\n[X]\nNextNode=S\n"},
      {"another file's node of the name", "[A]\nNextNode=C\nNextNode=Other.C\n[C]\n[D]\n", "C", "D",
       "[A]\nNextNode=Other.C\n[C]\n[D]\nNextNode=C\n"},
      // Its line as read no longer links it: back under the parent it was read
      // under, its link goes last, where the tree shows it.
      {"back under the parent it was read under", "[A]\nNextNode=C // read\nNextNode=X\n[C]\n[D]\n[X]\n", "C", "D",
       "[A]\nNextNode=X\nNextNode=C\n[C]\n[D]\n[X]\n", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTalkwrightDoc doc;
    Load(doc, c.file, "/q/T.dlg");
    ASSERT_TRUE(doc.ReparentNode(doc.FindNode(c.onto), doc.FindNode(c.node)));
    if (c.back) {
      ASSERT_TRUE(doc.ReparentNode(doc.FindNode(c.back), doc.FindNode(c.node)));
      const std::vector<CNode*>& children = doc.FindNode(c.back)->Children();
      ASSERT_FALSE(children.empty());
      EXPECT_EQ(children.back(), doc.FindNode(c.node));
    }
    EXPECT_EQ(Save(doc, "/q/T.dlg"), c.saved);
  }
}

// The children of a node deleted without them stand in its place among their new
// parent's links, in the tree and in the save alike (the game offers the links in
// the order saved).
TEST_F(DocumentOperationTest, ChildrenOfADeletedNodeTakeItsPlaceAmongTheLinks) {
  struct Case {
    const char* what;
    std::string file;
    std::string saved;
  } cases[] = {
      {"first of two links", "[P]\nNextNode=N\nNextNode=X\n[N]\nNextNode=C\nNextNode=D\n[C]\n[D]\n[X]\n",
       "[P]\nNextNode=D\nNextNode=C\nNextNode=X\n[C]\n[D]\n[X]\n"},
      {"between a link and a line kept as a link",
       "[Q]\nNextNode=Y\n[P]\nNextNode=X\nNextNode=N\nNextNode=Y\n[N]\nNextNode=C\n[C]\n[X]\n[Y]\n",
       "[Q]\nNextNode=Y\n[P]\nNextNode=X\nNextNode=C\nNextNode=Y\n[C]\n[X]\n[Y]\n"},
  };
  ASSERT_TRUE(Start());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(mkdir(Path("p" + std::to_string(n)).c_str(), 0755), 0);
    const std::string path = Path("p" + std::to_string(n++) + "/T.dlg");
    WriteFile(path, c.file);
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    CTalkwrightDoc* doc = ActiveDoc();
    ActiveView()->selected = doc->FindNode("N");
    ASSERT_NE(ActiveView()->selected, nullptr);
    const CNode* p = ActiveView()->selected->GetParent();
    ASSERT_NE(p, nullptr);
    ScriptedUser::Queue(user::Answer(IDNO));
    doc->DeleteNode();
    std::string tree;
    for (const CNode* child : p->Children()) tree += "NextNode=" + child->GetName().Std() + "\n";
    const std::string saved = Save(*doc, path);
    EXPECT_EQ(saved, c.saved);
    EXPECT_NE(saved.find("[P]\n" + tree), std::string::npos) << "the tree shows\n" << tree;
  }
}

// Long chains open, save, answer and delete without a walk per level.
TEST_F(DocumentModelTest, AHundredThousandNodeChain) {
  const int count = 100000;
  std::string file = "[N0]\nAbortNode=Out\nNextNode=N1\n\n";
  for (int i = 1; i < count; ++i) {
    file += "[N" + std::to_string(i) + "]\n";
    // The last node closes a loop back to the first.
    file += "NextNode=N" + std::to_string((i + 1) % count) + "\n\n";
  }
  CTalkwrightDoc doc;
  Load(doc, file + "[N0]\n");  // a repeated section adds its line to the first
  ASSERT_EQ(doc.GetNodeCount(), count);
  EXPECT_EQ(doc.GetNode(count - 1)->GetParent(), doc.GetNode(count - 2));
  EXPECT_EQ(doc.GetNode(count - 1)->GetProperty(0)->GetText(), "NextNode=N0");
  EXPECT_EQ(doc.GetNode(count - 1)->GetAbortNode(), std::string(count - 1, '(') + "Out" + std::string(count - 1, ')'));
  // Where it stands: after the first node's link and the empty line that ended it.
  const std::string head = "[N0]\nAbortNode=Out\nNextNode=N1\n\n";
  EXPECT_TRUE(Save(doc) == head + "[N0]\n" + file.substr(head.size()));
  ScriptedUser::Queue(user::Answer(IDYES));
  doc.DeleteNode();  // nothing selected: the first node, with the whole chain
  EXPECT_EQ(doc.GetNodeCount(), 0);
}

}  // namespace
}  // namespace twtest
