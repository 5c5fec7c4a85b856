// The node tree view through the scripted user: filling, insert positions,
// selection and status text, pictures, Delete, drag and drop, Promote.
#include <gtest/gtest.h>

#include "DialogInspection.h"
#include "TalkwrightTestApp.h"
#include "goto.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

class NodeViewTest : public AppTest {
 protected:
  // Opens text as a file named name with the real node view, fills the tree and
  // returns the view (answer: the warning question's answer, 0 when none comes).
  CNodeView* Open(const std::string& name, const std::string& text, int answer = 0) {
    if (!app) {
      viewClass = RUNTIME_CLASS(CNodeView);
      if (!Start()) return nullptr;
    }
    WriteConversation(Path(name), text);
    if (!app->OpenDocumentFile(Path(name).c_str())) return nullptr;
    if (answer) ScriptedUser::Queue(user::Answer(answer));
    ActiveNodeView()->FillTree();
    return ActiveNodeView();
  }
  // Every item in tree order as its path of labels.
  static std::vector<std::string> Items(CTreeCtrl& tree) {
    std::vector<std::string> out;
    std::vector<std::pair<HTREEITEM, std::string>> stack;
    std::vector<HTREEITEM> roots;
    for (HTREEITEM r = tree.GetRootItem(); r; r = tree.GetNextSiblingItem(r)) roots.push_back(r);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, ""});
    while (!stack.empty()) {
      auto [item, prefix] = stack.back();
      stack.pop_back();
      std::string path = prefix + tree.GetItemText(item).GetString();
      out.push_back(path);
      std::vector<HTREEITEM> children;
      for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) children.push_back(c);
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, path + "/"});
    }
    return out;
  }
  // The active child frame, where the tree is the pane (the MDI client of the
  // main window has the pane's number too).
  HWND Child() const { return Main()->MDIGetActive()->m_hWnd; }
  void Hint(LPARAM hint, CNode* node) { ActiveDoc()->UpdateAllViews(nullptr, hint, node); }
};

TEST_F(NodeViewTest, InsertPutsANodeAfterItsPrecedingSibling) {
  const std::string file = "[P]\nNextNode=A\nNextNode=B\nNextNode=C\n[A]\n[B]\n[C]\n";
  struct Case {
    int node;  // removed and inserted again
    std::vector<std::string> items;
  } cases[] = {
      {2, {"[P]", "[P]/[A]", "[P]/[B]", "[P]/[C]"}},  // a middle child
      {3, {"[P]", "[P]/[A]", "[P]/[B]", "[P]/[C]"}},  // the last child
      {1, {"[P]", "[P]/[B]", "[P]/[C]", "[P]/[A]"}},  // first in the list: after the last child item
  };
  int n = 0;
  for (const Case& c : cases) {
    CNodeView* view = Open("insert" + std::to_string(n++) + ".dlg", file);
    ASSERT_NE(view, nullptr);
    CNode* node = ActiveDoc()->GetNode(c.node);
    Hint(kHintRemoveNode, node);
    EXPECT_EQ(view->FindItem(node), nullptr);
    Hint(kHintInsertNode, node);
    EXPECT_EQ(Items(view->GetTreeCtrl()), c.items) << c.node;
    // A node that has an item already is not inserted again.
    Hint(kHintInsertNode, ActiveDoc()->GetNode(0));
    EXPECT_EQ(view->GetTreeCtrl().GetCount(), 4u);
  }
}

TEST_F(NodeViewTest, OnlyTheFirstTreeIsShownAndTheQuestionComes) {
  // B's parent is A, but A's list lost it: Yes puts it back (the items stay).
  viewClass = RUNTIME_CLASS(CNodeView);
  ASSERT_TRUE(Start());
  WriteFile(Path("Two.dlg"), "[A]\nNextNode=B\nNextNode=E\n[B]\n[E]\n[C]\nNextNode=D\n[D]\n");
  ASSERT_NE(app->OpenDocumentFile(Path("Two.dlg").c_str()), nullptr);
  CTalkwrightDoc* doc = ActiveDoc();
  doc->GetNode(0)->RemoveChild(doc->GetNode(1));
  ScriptedUser::Queue(user::Answer(IDYES));
  ActiveNodeView()->FillTree();
  const win32::ShownBox& box = ScriptedUser::History().back();
  EXPECT_EQ(box.text, "Warning! All nodes are not being displayed in the dialog tree. Would you like to correct this?");
  EXPECT_EQ(box.flags & 0xF, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(Items(ActiveNodeView()->GetTreeCtrl()), (std::vector<std::string>{"[A]", "[A]/[E]"}));
  EXPECT_EQ(Describe(*doc), "A: -> E B\nB<A:\nE<A:\nC: -> D\nD<C:\n");
  EXPECT_EQ(ActiveNodeView()->GetSelectedNode(), doc->GetNode(0));
}

// A proper file opens without a question: the speakers' sections Root's
// Controller lines name stand as trees of their own, as File New shows them,
// beside Root's tree; the shipped samples and a file as File New makes it open
// with every node shown and no box. Only a node truly left out is asked about.
TEST_F(NodeViewTest, ProperFilesOpenWithoutAQuestion) {
  viewClass = RUNTIME_CLASS(CNodeView);
  ASSERT_TRUE(Start());
  ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
  const std::string samples = TRV_TEST_SOURCE_DIR "/../../hosts/samples/Dialog/";
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> roots;  // the tree's top items; empty: not looked at
    bool asks;                       // the question comes (a node is left out)
  } cases[] = {
      {"Market.dlg", ReadFile(samples + "Market/Market.dlg"), {}, false},
      {"Tavern.dlg", ReadFile(samples + "Tavern/Tavern.dlg"), {}, false},
      {"Quest.dlg", ReadFile(TRV_TEST_SOURCE_DIR "/../samples/Quest.dlg"), {}, false},
      {"new.dlg",
       "[Root]\nController=Tobel\nController=PLAYER\nConversation=Arrival\n\n[Tobel]\nSpeaker=Tobel\n\n[PLAYER]\n"
       "Speaker=PLAYER\n\n[Arrival]\nSpeaker=Tobel\nLongText=Welcome to the inn.\nSoundFile=new.Arrival\nNextNode=Thanks\n\n"
       "[Thanks]\nSpeaker=PLAYER\nLongText=Thank you.\nSoundFile=new.Thanks\n\n",
       {"[Root]", "[Tobel]", "[PLAYER]"}, false},
      {"Aside.dlg", "[Root]\nController=Mara\nConversation=Hi\n[Hi]\nSpeaker=Mara\n[Mara]\nSpeaker=Mara\n[Aside]\n",
       {"[Root]", "[Mara]"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.text.empty());
    WriteConversation(Path(c.name), c.text);
    const size_t boxes = ScriptedUser::History().size();
    if (c.asks) ScriptedUser::Queue(user::Answer(IDNO));
    ASSERT_NE(app->OpenDocumentFile(Path(c.name).c_str()), nullptr);
    ActiveNodeView()->FillTree();
    ScriptedUser::RunUntilIdle();
    // Other boxes (the SoundFile lines a save would add) take their OK.
    const std::vector<win32::ShownBox>& history = ScriptedUser::History();
    const auto warnings = std::count_if(history.begin() + static_cast<std::ptrdiff_t>(boxes), history.end(), [](const win32::ShownBox& b) {
      return b.text == "Warning! All nodes are not being displayed in the dialog tree. Would you like to correct this?";
    });
    EXPECT_EQ(warnings, c.asks ? 1 : 0);
    CTreeCtrl& tree = ActiveNodeView()->GetTreeCtrl();
    if (!c.asks) EXPECT_EQ(tree.GetCount(), static_cast<UINT>(ActiveDoc()->GetNodeCount()));
    if (!c.roots.empty()) {
      std::vector<std::string> roots;
      for (HTREEITEM r = tree.GetRootItem(); r; r = tree.GetNextSiblingItem(r)) roots.push_back(tree.GetItemText(r).GetString());
      EXPECT_EQ(roots, c.roots);
    }
    EXPECT_FALSE(ActiveDoc()->IsModified());
    app->CloseAllDocuments(TRUE);
  }
  ScriptedUser::SetMessageBoxAutoAnswer(0);
}

TEST_F(NodeViewTest, SelectionShowsTheNodeInTheStatusBar) {
  CNodeView* view = Open("Status.dlg", "[A]\nAbortNode=Out, 1\nNextNode=B\n[B]\nSpeaker=Tobel\nResumeNode=Back\n");
  ASSERT_NE(view, nullptr);
  ScriptedUser::Perform(Child(), user::SelectTree(AFX_IDW_PANE_FIRST, "[A]/[B]"));
  EXPECT_EQ(view->GetSelectedNode(), ActiveDoc()->GetNode(1));
  EXPECT_EQ(Main()->m_wndStatusBar.GetPaneText(0), "Node = B, Speaker = Tobel, AbortNode = (Out), ResumeNode = Back");
  // A value from further up is wrapped once per level; no value above shows
  // nothing; moving the selection around shows each node's text the same
  // every time.
  CNodeView* deep = Open("Deep.dlg", "[A]\nAbortNode=Out // the door\nNextNode=B\n[B]\nNextNode=C\n[C]\n");
  ASSERT_NE(deep, nullptr);
  const std::pair<const char*, const char*> walk[] = {
      {"[A]/[B]", "Node = B, Speaker = , AbortNode = (Out), ResumeNode = "},
      {"[A]/[B]/[C]", "Node = C, Speaker = , AbortNode = ((Out)), ResumeNode = "},
      {"[A]", "Node = A, Speaker = , AbortNode = Out, ResumeNode = "},
      {"[A]/[B]/[C]", "Node = C, Speaker = , AbortNode = ((Out)), ResumeNode = "},
      {"[A]/[B]", "Node = B, Speaker = , AbortNode = (Out), ResumeNode = "},
  };
  for (const auto& [path, text] : walk) {
    ScriptedUser::Perform(Child(), user::SelectTree(AFX_IDW_PANE_FIRST, path));
    EXPECT_EQ(Main()->m_wndStatusBar.GetPaneText(0), text) << path;
  }
  // Once the last node is deleted the bar names no node that is gone.
  CNodeView* one = Open("One.dlg", "[A]\nSpeaker=Tobel\n");
  ASSERT_NE(one, nullptr);
  ScriptedUser::Perform(Child(), user::SelectTree(AFX_IDW_PANE_FIRST, "[A]"));
  EXPECT_EQ(Main()->m_wndStatusBar.GetPaneText(0), "Node = A, Speaker = Tobel, AbortNode = , ResumeNode = ");
  ScriptedUser::Perform(Main()->m_hWnd, user::Key(VK_DELETE));
  ScriptedUser::RunUntilIdle();
  ASSERT_EQ(ActiveDoc()->GetNodeCount(), 0);
  EXPECT_EQ(Main()->m_wndStatusBar.GetPaneText(0), "Ready");
}

TEST_F(NodeViewTest, PicturesStartAtZeroAndFollowTheSpeaker) {
  CNodeView* view = Open("Pictures.dlg", "[A]\nSpeaker=Vessa\nNextNode=B\n[B]\nSpeaker=Corro\n");
  ASSERT_NE(view, nullptr);
  CTreeCtrl& tree = view->GetTreeCtrl();
  // Bitmap 132: seven pictures 15 pixels wide.
  auto pictures = reinterpret_cast<HIMAGELIST>(tree.SendMessage(TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
  EXPECT_EQ(ImageList_GetImageCount(pictures), 7);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(pictures, &cx, &cy);
  EXPECT_EQ(cx, 15);
  for (int i = 0; i < 2; ++i) {
    int image = -1, selected = -1;
    tree.GetItemImage(view->FindItem(ActiveDoc()->GetNode(i)), image, selected);
    EXPECT_EQ(image, 0) << i;
  }
  Hint(kHintRefreshNode, ActiveDoc()->GetNode(1));
  int image = -1, selected = -1;
  tree.GetItemImage(view->FindItem(ActiveDoc()->GetNode(1)), image, selected);
  EXPECT_EQ(image, 3);
  EXPECT_EQ(selected, 3);
}

TEST_F(NodeViewTest, DeleteKeyWithNoMovesTheChildrenUp) {
  CNodeView* view = Open("Delete.dlg", "[P]\nNextNode=N\nNextNode=Y\n[N]\nNextNode=C1\nNextNode=C2\n[C1]\n[C2]\n[Y]\n");
  ASSERT_NE(view, nullptr);
  ScriptedUser::Perform(Child(), user::SelectTree(AFX_IDW_PANE_FIRST, "[P]/[N]"));
  ScriptedUser::Queue(user::Answer(IDNO));
  ScriptedUser::Perform(Main()->m_hWnd, user::Key(VK_DELETE));
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(Items(view->GetTreeCtrl()), (std::vector<std::string>{"[P]", "[P]/[C2]", "[P]/[C1]", "[P]/[Y]"}));
  EXPECT_EQ(Describe(*ActiveDoc()), "P: -> C2 C1 Y\nC1<P:\nC2<P:\nY<P:\n");
}

// A link typed in Node Properties to a node no link reached is shown in the tree
// at once, where the save writes it among the node's links, and a delete of the
// node then asks, as it does once the file is opened again; a line that leads
// to a node shown elsewhere, or above the node, stays a line.
TEST_F(NodeViewTest, ALinkTypedInNodePropertiesIsShownAtOnceAndItsDeleteAsks) {
  struct Case {
    const char* what;
    std::string file;
    const char* typed;  // the NextNode value typed into [B]'s lines, after the last
    std::vector<std::string> items;  // the tree after OK
    std::string saved;
    bool deleteAsks;  // whether deleting [B] then asks about its tree
  } cases[] = {
      {"a node no link reached", "[A]\nNextNode=B\n[B]\n[X]\nSpeaker=Tobel\n", "X",
       {"[A]", "[A]/[B]", "[A]/[B]/[X]"}, "[A]\nNextNode=B\n[B]\nNextNode=X\n[X]\nSpeaker=Tobel\n", true},
      {"a node no link reached, the line written before a link read", "[A]\nNextNode=B\n[B]\nSpeaker=Tobel\nNextNode=C\n[C]\n[X]\n",
       "X // typed", {"[A]", "[A]/[B]", "[A]/[B]/[X]", "[A]/[B]/[C]"},
       "[A]\nNextNode=B\n[B]\nSpeaker=Tobel\nNextNode=X // typed\nNextNode=C\n[C]\n[X]\n", true},
      {"a node above it", "[A]\nNextNode=B\n[B]\n", "A", {"[A]", "[A]/[B]"}, "[A]\nNextNode=B\n[B]\nNextNode=A\n", false},
      {"a node under another node", "[A]\nNextNode=B\nNextNode=C\n[B]\n[C]\n", "C", {"[A]", "[A]/[B]", "[A]/[C]"},
       "[A]\nNextNode=B\nNextNode=C\n[B]\nNextNode=C\n[C]\n", false},
      // The game follows no link to Root: the line read stays one.
      {"beside a line read that names Root", "[A]\nNextNode=B\n[B]\nNextNode=Root\n[Root]\nController=Mara\n[Mara]\nSpeaker=Mara\n",
       "A", {"[A]", "[A]/[B]", "[Mara]"},
       "[A]\nNextNode=B\n[B]\nNextNode=Root\nNextNode=A\n[Root]\nController=Mara\n[Mara]\nSpeaker=Mara\n", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Typed" + std::to_string(n++) + ".dlg";
    const bool hidden = c.file.find("[X]") != std::string::npos || c.file.find("[Root]") != std::string::npos;
    CNodeView* view = Open(name, c.file, hidden ? IDNO : 0);
    ASSERT_NE(view, nullptr);
    CTalkwrightDoc* doc = ActiveDoc();
    ScriptedUser::Perform(Child(), user::SelectTree(AFX_IDW_PANE_FIRST, "[A]/[B]"));
    ASSERT_EQ(view->GetSelectedNode(), doc->GetNode(1));
    const int lines = doc->GetNode(1)->GetPropertyCount();
    if (lines > 0) ScriptedUser::Queue(user::Select(CNodePropertiesDialog::IDC_PROPERTIES, lines - 1));
    ScriptedUser::Queue(user::Click(CNodePropertiesDialog::IDC_ADD),
                        user::Select(CPropertyProperties::IDC_NAMES, DefinitionRow(*doc, "NextNode")),
                        user::Type(CPropertyProperties::IDC_VALUE, c.typed), user::Click(IDOK), user::Click(IDOK));
    doc->EditNodeProperties();
    EXPECT_EQ(Items(view->GetTreeCtrl()), c.items);
    // No node comes under itself: every chain of parents ends.
    for (const CNode* node : doc->Nodes()) {
      int steps = 0;
      for (const CNode* up = node; up && steps <= doc->GetNodeCount(); up = up->GetParent()) ++steps;
      EXPECT_LE(steps, doc->GetNodeCount()) << node->GetName().Std() << " is under itself";
    }
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(ReadFile(Path(name)), c.saved);
    if (c.deleteAsks) {
      // Cancel: the question is all this row looks for.
      const size_t boxes = ScriptedUser::History().size();
      ScriptedUser::Perform(Child(), user::SelectTree(AFX_IDW_PANE_FIRST, "[A]/[B]"));
      ScriptedUser::Queue(user::Answer(IDCANCEL));
      ScriptedUser::Perform(Main()->m_hWnd, user::Key(VK_DELETE));
      ScriptedUser::RunUntilIdle();
      ASSERT_EQ(ScriptedUser::History().size(), boxes + 1);
      EXPECT_EQ(ScriptedUser::History().back().text, "Do you want to delete the entire tree?");
      EXPECT_EQ(Items(view->GetTreeCtrl()), c.items);
    }
    app->CloseAllDocuments(TRUE);
  }
}

// Goto lists every node, the tree only those a link reaches from the first (and
// the speakers' sections): a node chosen that the tree does not show is shown,
// with what is under it, and selected, so that the Delete key after it acts on
// that node and no other.
TEST_F(NodeViewTest, GotoShowsAndSelectsANodeTheTreeDidNotShow) {
  const std::string file = "[Root]\nController=Mara\nConversation=Start\n[Mara]\nSpeaker=Mara\n"
                           "[Start]\nSpeaker=Mara\nLongText=Hello.\nNextNode=Bye\n[Bye]\nLongText=Bye.\n"
                           "[Loose]\nLongText=Aside.\nNextNode=Far\n[Far]\nLongText=Further.\n";
  const std::vector<std::string> labels{"[Bye] Bye.", "[Far] Further.", "[Loose] Aside.", "[Mara]", "[Root]", "[Start] Hello."};
  const std::vector<std::string> shown{"[Root]", "[Root]/[Start] Hello.", "[Root]/[Start] Hello./[Bye] Bye.", "[Mara]"};
  struct Case {
    const char* label;                  // chosen in the box
    std::vector<std::string> afterGoto;  // the tree's items then
    std::string box;                    // what the Delete key then says; empty: it deletes the node, asking nothing
    std::vector<std::string> afterDelete;
  } cases[] = {
      {"[Bye] Bye.", shown, "", {"[Root]", "[Root]/[Start] Hello.", "[Mara]"}},
      {"[Far] Further.", {shown[0], shown[1], shown[2], shown[3], "[Far] Further."}, "", shown},
      {"[Mara]", shown,
       "[Mara] is not deleted: these lines name it, or nodes that lead back to it, and would be left naming no node:\n"
       "[Root] Controller=Mara",
       shown},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CNodeView* view = Open("Goto" + std::to_string(n++) + ".dlg", file, IDNO);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Items(view->GetTreeCtrl()), shown);
    const int index = static_cast<int>(std::find(labels.begin(), labels.end(), c.label) - labels.begin());
    std::vector<std::string> listed;
    ScriptedUser::Queue(user::Do([&](HWND h) { listed = twtest::Items(h, CGotoDialog::IDC_NODES); }),
                        user::Select(CGotoDialog::IDC_NODES, index), user::Click(IDOK));
    Main()->SendMessage(WM_COMMAND, ID_NODE_GOTO, 0);
    ASSERT_EQ(listed, labels);
    EXPECT_EQ(Items(view->GetTreeCtrl()), c.afterGoto);
    ASSERT_NE(view->GetSelectedNode(), nullptr);
    EXPECT_EQ(view->GetSelectedNode()->GetLabel().Std(), c.label);
    const size_t boxes = ScriptedUser::History().size();
    if (!c.box.empty()) ScriptedUser::Queue(user::Answer(IDOK));
    ScriptedUser::Perform(Main()->m_hWnd, user::Key(VK_DELETE));
    ScriptedUser::RunUntilIdle();
    ASSERT_EQ(ScriptedUser::History().size(), boxes + (c.box.empty() ? 0 : 1));
    if (!c.box.empty()) EXPECT_EQ(ScriptedUser::History().back().text, c.box);
    EXPECT_EQ(Items(view->GetTreeCtrl()), c.afterDelete);
    app->CloseAllDocuments(TRUE);
  }
}

// No on a node without a parent leaves its children as trees of their own, shown
// as such (they stay in the file); Root does not go alone, as the game would
// then find none of the file's speakers and topics: a box says so.
TEST_F(NodeViewTest, DeleteWithNoOnATopNodeKeepsItsChildrenShown) {
  const std::string rootAlone =
      "Root is not deleted on its own: the game reads a file's speakers and topics from it; without it the file would have "
      "none, and would be played as one conversation from its first section. Delete the entire tree to delete its "
      "conversations with it.";
  const std::string rootTree =
      "The tree of Root is not deleted: sections outside it stay, and without Root the game would play the file as one "
      "conversation from its first section that stays, [Mara]. Delete those sections first.";
  const std::string speakers = "[Root]\nController=Mara\nConversation=Start\nConversation=Aside\n[Mara]\nSpeaker=Mara\n"
                               "[Start]\nNextNode=Bye\n[Bye]\n[Aside]\n";
  struct Case {
    const char* what;
    std::string file;
    std::vector<int> answers;        // to the boxes, in order
    std::string box;                 // the last box's text
    std::vector<std::string> items;  // the tree's items then
  } cases[] = {
      {"the first node of a file without Root", "[P]\nNextNode=A\nNextNode=B\n[A]\nNextNode=C\n[B]\n[C]\n", {IDNO},
       "Do you want to delete the entire tree?", {"[B]", "[A]", "[A]/[C]"}},
      {"Root, No", speakers, {IDNO, IDOK}, rootAlone,
       {"[Root]", "[Root]/[Start]", "[Root]/[Start]/[Bye]", "[Root]/[Aside]", "[Mara]"}},
      {"Root without topics", "[Root]\nController=Mara\n[Mara]\nSpeaker=Mara\n", {IDOK}, rootAlone, {"[Root]", "[Mara]"}},
      // The speaker's section would stay, and be played as a conversation of its own.
      {"Root, Yes", speakers, {IDYES, IDOK}, rootTree,
       {"[Root]", "[Root]/[Start]", "[Root]/[Start]/[Bye]", "[Root]/[Aside]", "[Mara]"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A speaker's section stands as a tree of its own: opening asks nothing.
    CNodeView* view = Open("Top" + std::to_string(n++) + ".dlg", c.file);
    ASSERT_NE(view, nullptr);
    const std::string before = Describe(*ActiveDoc());
    ScriptedUser::Perform(Child(), user::SelectTree(AFX_IDW_PANE_FIRST, Items(view->GetTreeCtrl()).front()));
    const size_t shown = ScriptedUser::History().size();
    for (int answer : c.answers) ScriptedUser::Queue(user::Answer(answer));
    ScriptedUser::Perform(Main()->m_hWnd, user::Key(VK_DELETE));
    ScriptedUser::RunUntilIdle();
    ASSERT_EQ(ScriptedUser::History().size(), shown + c.answers.size());
    EXPECT_EQ(ScriptedUser::History().back().text, c.box);
    EXPECT_EQ(Items(view->GetTreeCtrl()), c.items);
    if (c.box == rootAlone || c.box == rootTree) EXPECT_EQ(Describe(*ActiveDoc()), before);
    app->CloseAllDocuments(TRUE);
  }
}

TEST_F(NodeViewTest, DragAndDropMovesNodesButNotOntoTheirOwnSubtree) {
  CNodeView* view = Open("Drag.dlg", "[A]\nNextNode=B\nNextNode=D\n[B]\nNextNode=C\n[C]\n[D]\n");
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> before = Items(view->GetTreeCtrl());
  size_t shown = ScriptedUser::History().size();
  ScriptedUser::Perform(Child(), user::DragTree(AFX_IDW_PANE_FIRST, "[A]/[B]", "[A]/[B]/[C]"));
  EXPECT_EQ(Items(view->GetTreeCtrl()), before);
  EXPECT_EQ(ScriptedUser::History().size(), shown);
  EXPECT_FALSE(ActiveDoc()->IsModified());
  ScriptedUser::Perform(Child(), user::DragTree(AFX_IDW_PANE_FIRST, "[A]/[B]/[C]", "[A]/[D]"));
  EXPECT_EQ(Items(view->GetTreeCtrl()), (std::vector<std::string>{"[A]", "[A]/[B]", "[A]/[D]", "[A]/[D]/[C]"}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(ActiveDoc()->IsModified());
}

TEST_F(NodeViewTest, ADragEndingBesideTheItemsMovesNothing) {
  CNodeView* view = Open("Beside.dlg", "[A]\nNextNode=B\nNextNode=C\n[B]\n[C]\n");
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> before = Items(view->GetTreeCtrl());
  // Over no item the view shows its no-drop cursor, resource 134.
  EXPECT_NE(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_NO_DROP)), nullptr);
  ScriptedUser::Perform(Child(), user::DragTreeOutside(AFX_IDW_PANE_FIRST, "[A]/[C]", "right", 2));
  EXPECT_EQ(Items(view->GetTreeCtrl()), before);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(NodeViewTest, DraggingAboveTheTreeScrollsOneItemPerMove) {
  std::string file = "[R]\n";
  for (int i = 0; i < 8; ++i) file += "NextNode=K" + std::to_string(i) + "\n";
  for (int i = 0; i < 8; ++i) file += "[K" + std::to_string(i) + "]\n";
  CNodeView* view = Open("Scroll.dlg", file);
  ASSERT_NE(view, nullptr);
  CTreeCtrl& tree = view->GetTreeCtrl();
  tree.SelectSetFirstVisible(view->FindItem(ActiveDoc()->GetNode(5)));  // K4 at the top
  ScriptedUser::Perform(Child(), user::DragTreeOutside(AFX_IDW_PANE_FIRST, "[R]/[K6]", "above", 3));
  EXPECT_EQ(tree.GetItemText(tree.GetFirstVisibleItem()), "[K1]");
  EXPECT_EQ(GetCapture(), nullptr);
}

// The tree's own scroll bar asks for pages and thumb positions too; the view steps
// lines itself and leaves the rest to the tree.
TEST_F(NodeViewTest, TheScrollBarsPagesGoTheWayTheyAsk) {
  std::string file = "[R]\n";
  for (int i = 0; i < 200; ++i) file += "NextNode=K" + std::to_string(i) + "\n";
  for (int i = 0; i < 200; ++i) file += "[K" + std::to_string(i) + "]\n";
  CNodeView* view = Open("Pages.dlg", file);
  ASSERT_NE(view, nullptr);
  CTreeCtrl& tree = view->GetTreeCtrl();
  ScriptedUser::RunUntilIdle();
  tree.SelectSetFirstVisible(view->FindItem(ActiveDoc()->GetNode(11)));  // K10 at the top
  const int page = int(::SendMessageA(tree.GetSafeHwnd(), TVM_GETVISIBLECOUNT, 0, 0));
  ASSERT_GT(page, 1);
  ::SendMessageA(view->GetSafeHwnd(), WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(tree.GetItemText(tree.GetFirstVisibleItem()), "[K" + std::to_string(10 + page) + "]");
  ::SendMessageA(view->GetSafeHwnd(), WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(tree.GetItemText(tree.GetFirstVisibleItem()), "[K" + std::to_string(9 + page) + "]");
}

TEST_F(NodeViewTest, PromoteIsEnabledOnlyForASafeRoot) {
  CNodeView* view = Open("Promote.dlg", "[R]\nNextNode=A\n[A]\n[S]\nNextNode=T\n[T]\n[U]\n", IDNO);
  ASSERT_NE(view, nullptr);
  CTalkwrightDoc* doc = ActiveDoc();
  CNode* r = doc->GetNode(0);
  CNode* s = doc->GetNode(2);
  Hint(kHintInsertNode, s);  // S (with T) as a second root item
  struct Case {
    const char* what;
    CNode* selected;
    bool enabled;
  } cases[] = {
      {"nothing selected", nullptr, false},
      {"a node with a parent", doc->GetNode(1), false},
      {"the first root item itself", r, false},
      {"another root", s, true},
  };
  for (const Case& c : cases) {
    if (c.selected)
      Hint(kHintSelectNode, c.selected);
    else
      view->GetTreeCtrl().SelectItem(nullptr);
    CTestCmdUI state;
    state.m_nID = ID_NODE_PROMOTE;
    state.DoUpdate(view, FALSE);
    EXPECT_EQ(state.m_bEnabled != FALSE, c.enabled) << c.what;
  }
  // The first root item's node inside S's subtree: promoting S would close a loop.
  r->SetParent(doc->GetNode(3));
  doc->GetNode(3)->AddChild(r);
  Hint(kHintSelectNode, s);
  EXPECT_FALSE(view->CanPromote());
  doc->GetNode(3)->RemoveChild(r);
  r->SetParent(nullptr);
  // Promote through the command: S goes under R.
  Main()->SendMessage(WM_COMMAND, ID_NODE_PROMOTE, 0);
  EXPECT_EQ(s->GetParent(), r);
  EXPECT_EQ(Items(view->GetTreeCtrl()),
            (std::vector<std::string>{"[R]", "[R]/[A]", "[R]/[S]", "[R]/[S]/[T]"}));
  EXPECT_EQ(view->GetSelectedNode(), s);
}

TEST_F(NodeViewTest, RightClickSelectsAndOffersTheMenu) {
  CNodeView* view = Open("Menu.dlg", "[R]\nNextNode=A\n[A]\n[S]\n", IDNO);
  ASSERT_NE(view, nullptr);
  CNode* s = ActiveDoc()->GetNode(2);
  Hint(kHintInsertNode, s);
  ScriptedUser::Queue(user::Cancel());
  ScriptedUser::Perform(Child(), user::RightClickTree(AFX_IDW_PANE_FIRST, "[R]/[A]"));
  EXPECT_EQ(view->GetSelectedNode(), ActiveDoc()->GetNode(1));
  const win32::ShownBox& menu = ScriptedUser::History().back();
  ASSERT_EQ(menu.kind, win32::ShownBox::Kind::Menu);
  EXPECT_EQ(menu.owner, Main()->m_hWnd);
  // Nothing handles Cut, Copy and Paste; A has a parent, so no Promote. Each entry
  // marks a letter of its own.
  EXPECT_EQ(menu.text,
            "Cu&t\t57635 [grey]\n&Copy\t57634 [grey]\n&Paste\t57637 [grey]\n-\nPro&mote\t32857 [grey]\n"
            "P&roperties\t32831\n");
  // On a second root, Promote is offered and moves it under the first.
  ScriptedUser::Queue(user::Menu("Promote"));
  ScriptedUser::Perform(Child(), user::RightClickTree(AFX_IDW_PANE_FIRST, "[S]"));
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(s->GetParent(), ActiveDoc()->GetNode(0));
  EXPECT_EQ(Items(view->GetTreeCtrl()), (std::vector<std::string>{"[R]", "[R]/[A]", "[R]/[S]"}));
}

}  // namespace
}  // namespace twtest
