// The document model: node names, derived texts, speakers, and the add, delete
// and re-parent operations with the hints they send.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
      {0, "Exit", "Back"}, {1, "(Exit)", "(Back)"}, {2, "((Exit))", "Here"},
      {3, "(((Exit)))", "(Here)"}, {4, "Out", ""}, {6, "()", "()"},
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
       "P: -> X C2 C1 Y\nX<P:\nC1<P: -> G\nC2<P:\nG<C1:\nY<P:\n", {"3:C1", "2:C1", "3:C2", "2:C2", "3:N"}},
      {"Yes deletes the subtree", 2, IDYES, "P: -> X Y\nX<P:\nY<P:\n", {"3:N"}},
      {"Cancel changes nothing", 2, IDCANCEL,
       "P: -> X N Y\nX<P:\nN<P: -> C1 C2\nC1<N: -> G\nC2<N:\nG<C1:\nY<P:\n", {}},
      {"No on a root leaves its children as roots", 0, IDNO, "X:\nN: -> C1 C2\nC1<N: -> G\nC2<N:\nG<C1:\nY:\n",
       {"3:P"}},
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
    if (c.answer) ScriptedUser::Queue(user::Answer(c.answer));
    doc->DeleteNode();
    EXPECT_EQ(Describe(*doc), c.model) << c.what;
    EXPECT_EQ(view->hints, c.hints) << c.what;
    EXPECT_EQ(doc->IsModified(), c.answer != IDCANCEL) << c.what;
    ASSERT_EQ(ScriptedUser::History().size(), shown + (c.answer ? 1 : 0)) << c.what;
    if (c.answer) {
      const win32::ShownBox& box = ScriptedUser::History().back();
      EXPECT_EQ(box.text, "Do you want to delete the entire tree?");
      EXPECT_EQ(box.caption, "talkwrt");
      EXPECT_EQ(box.flags & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
    }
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
  const std::string head = "[N0]\nAbortNode=Out\n";
  EXPECT_TRUE(Save(doc) == head + "[N0]\n" + file.substr(head.size()));
  ScriptedUser::Queue(user::Answer(IDYES));
  doc.DeleteNode();  // nothing selected: the first node, with the whole chain
  EXPECT_EQ(doc.GetNodeCount(), 0);
}

}  // namespace
}  // namespace twtest
