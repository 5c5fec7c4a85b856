// The node property dialog through the scripted user: its buttons, adding,
// editing, deleting and moving properties, names, and the node operations that
// run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

#include <functional>

#include "DialogInspection.h"
#include "TalkwrightTestApp.h"
#include "win32/GdiBackEnd.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
using D = CNodePropertiesDialog;
using P = CPropertyProperties;

class NodePropertiesDialogTest : public AppTest {
 protected:
  // Opens text as name and selects node index in the recording view.
  CTalkwrightDoc* Open(const std::string& name, const std::string& text, int selected = 0) {
    if (!app && !Start()) return nullptr;
    WriteConversation(Path(name), text);
    if (!app->OpenDocumentFile(Path(name).c_str())) return nullptr;
    ActiveView()->selected = ActiveDoc()->GetNode(selected);
    return ActiveDoc();
  }
  int Row(const char* name) const { return DefinitionRow(*ActiveDoc(), name); }
  // Records the enable state of Edit, Delete, Move Up and Move Down as "EDUW",
  // a '-' for each disabled one, with the list's selection.
  static win32::UserAction Buttons(std::vector<std::string>& into) {
    return user::Do([&into](HWND h) {
      std::string s;
      s += Enabled(h, D::IDC_EDIT) ? 'E' : '-';
      s += Enabled(h, D::IDC_DELETE) ? 'D' : '-';
      s += Enabled(h, D::IDC_MOVE_UP) ? 'U' : '-';
      s += Enabled(h, D::IDC_MOVE_DOWN) ? 'W' : '-';
      EXPECT_TRUE(Enabled(h, D::IDC_ADD));
      into.push_back(s + " " + std::to_string(Selected(h, D::IDC_PROPERTIES)));
    });
  }
};

TEST_F(NodePropertiesDialogTest, ButtonsFollowTheSelection) {
  struct Case {
    const char* what;
    std::string node;
    std::vector<win32::UserAction> steps;  // each followed by a look at the buttons
    std::vector<std::string> states;       // at opening, then after each step
  } cases[] = {
      {"three entries",
       "[A]\nSpeaker=Tobel\nLongText=Hi\nMood=calm\n",
       {user::Select(D::IDC_PROPERTIES, 1), user::Select(D::IDC_PROPERTIES, 2), user::Click(D::IDC_MOVE_UP),
        user::Click(D::IDC_DELETE)},
       {"ED-W 0", "EDUW 1", "EDU- 2", "EDUW 1", "---- -1"}},
      {"one entry", "[A]\nMood=calm\n", {user::Click(D::IDC_DELETE)}, {"ED-- 0", "---- -1"}},
      {"no entries", "[A]\n", {}, {"---- -1"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    CTalkwrightDoc* doc = Open("buttons" + std::to_string(n++) + ".dlg", c.node);
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> states;
    ScriptedUser::Queue(Buttons(states));
    for (const win32::UserAction& step : c.steps) ScriptedUser::Queue(step, Buttons(states));
    ScriptedUser::Queue(user::Click(IDCANCEL));
    doc->EditNodeProperties();
    EXPECT_EQ(states, c.states) << c.what;
    EXPECT_FALSE(doc->IsModified()) << c.what;
  }
}

TEST_F(NodePropertiesDialogTest, VerifySoundNeedsTheStoredSpeakerAndLongText) {
  struct Case {
    std::string properties;
    bool enabled;
  } cases[] = {
      {"Speaker=Tobel\nLongText=Hi\n", true},
      {"Speaker=Tobel\nLongText=\n", false},
      {"Speaker=Tobel\nShortText=Hi\n", false},
      {"Speaker=\nLongText=Hi\n", false},
      {"LongText=Hi\n", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    CTalkwrightDoc* doc = Open("verify" + std::to_string(n++) + ".dlg", "[A]\n" + c.properties);
    ASSERT_NE(doc, nullptr);
    bool enabled = !c.enabled;
    // Deleting the Speaker entry changes only the copy: the state stays.
    ScriptedUser::Queue(user::Click(D::IDC_DELETE), user::Do([&](HWND h) { enabled = Enabled(h, D::IDC_VERIFY_SOUND); }),
                        user::Click(IDCANCEL));
    doc->EditNodeProperties();
    EXPECT_EQ(enabled, c.enabled) << c.properties;
  }
}

TEST_F(NodePropertiesDialogTest, AddEditMoveAndDeleteReachTheNodeOnOk) {
  CTalkwrightDoc* doc = Open("Edit.dlg", "[A]\nSpeaker=Tobel\nLongText=Hi\nNextNode=B\n[B]\nSpeaker=Vessa\n");
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> lists;
  auto list = [&lists] { return user::Do([&lists](HWND h) {
    std::string s;
    for (const std::string& item : Items(h, D::IDC_PROPERTIES)) s += item + "|";
    lists.push_back(s + " " + std::to_string(Selected(h, D::IDC_PROPERTIES)));
  }); };
  ScriptedUser::Queue(
      list(),
      // Add after the selected first entry.
      user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, Row("Mood")), user::Type(P::IDC_VALUE, "calm"),
      user::Click(IDOK), list(),
      user::Click(D::IDC_MOVE_DOWN), list(),
      // Edit by double click: the entry takes name and value.
      user::DoubleClick(D::IDC_PROPERTIES, 2), user::Select(P::IDC_NAMES, Row("Tone")),
      user::Type(P::IDC_VALUE, "dry"), user::Click(IDOK), list(),
      user::Select(D::IDC_PROPERTIES, 0), user::Click(D::IDC_DELETE), list(),
      user::Type(D::IDC_NAME, "Greet"), user::Click(IDOK));
  doc->EditNodeProperties();
  EXPECT_EQ(lists, (std::vector<std::string>{
                       "Speaker=Tobel|LongText=Hi| 0",
                       "Speaker=Tobel|Mood=calm|LongText=Hi| 1",
                       "Speaker=Tobel|LongText=Hi|Mood=calm| 2",
                       "Speaker=Tobel|LongText=Hi|Tone=dry| 2",
                       "LongText=Hi|Tone=dry| -1",
                   }));
  EXPECT_EQ(Describe(*doc), "Greet: LongText=Hi|Tone=dry -> B\nB<Greet: Speaker=Vessa\n");
  EXPECT_EQ(doc->GetNode(0)->GetProperty(1)->GetDefinition(), "Tone=<tone>");
  EXPECT_EQ(ActiveView()->hints, (std::vector<std::string>{"4:Greet"}));
  EXPECT_TRUE(doc->IsModified());
  // The speakers were rebuilt: Tobel is gone.
  ASSERT_EQ(doc->GetSpeakerCount(), 1);
  EXPECT_EQ(doc->GetSpeaker(0)->GetName(), "Vessa");
}

// A line stands where the list shows it, among the links too, and is saved
// there: the list shows the lines in the order the save writes them, a line moved
// below one among the links follows it, and an OK without a change saves the
// file as it was read.
TEST_F(NodePropertiesDialogTest, LinesAreSavedWhereTheListShowsThem) {
  struct Case {
    const char* what;
    std::string file;  // T.dlg; the first node is edited
    std::function<std::vector<win32::UserAction>(int)> steps;  // given the row of Mood among the names
    std::string list;   // the list as it opens
    std::string saved;  // the file saved after OK
  } cases[] = {
      {"an OK without a change",
       "[A]\nSpeaker=Tobel\nNextNode=B // b\n\n// after B\nNextNode=C\nMood=1\n[B]\n[C]\nNextNode=B\n",
       [](int) { return std::vector<win32::UserAction>{}; }, "Speaker=Tobel||// after B|Mood=1",
       "[A]\nSpeaker=Tobel\nNextNode=B // b\n\n// after B\nNextNode=C\nMood=1\n[B]\n[C]\nNextNode=B\n"},
      {"a line moved below a line among the links",
       "[A]\nSpeaker=Tobel\nNextNode=B\nMood=1\n[B]\n",
       [](int) { return std::vector<win32::UserAction>{user::Select(D::IDC_PROPERTIES, 0), user::Click(D::IDC_MOVE_DOWN)}; },
       "Speaker=Tobel|Mood=1",
       "[A]\nNextNode=B\nMood=1\nSpeaker=Tobel\n[B]\n"},
      {"a comment moved below a link kept as a line",
       "[C]\nNextNode=D\n// note\nNextNode=D // again\n[D]\n",
       [](int) { return std::vector<win32::UserAction>{user::Select(D::IDC_PROPERTIES, 0), user::Click(D::IDC_MOVE_DOWN)}; },
       "// note|NextNode=D // again",
       "[C]\nNextNode=D\nNextNode=D // again\n// note\n[D]\n"},
      {"a link kept as a line moved below the line after it",
       "[A]\nNextNode=B\nNextNode=C\n// c\nNextNode=B // again\nMood=2\n[B]\n[C]\n",
       [](int) { return std::vector<win32::UserAction>{user::Select(D::IDC_PROPERTIES, 1), user::Click(D::IDC_MOVE_DOWN)}; },
       "// c|NextNode=B // again|Mood=2",
       "[A]\nNextNode=B\nNextNode=C\n// c\nMood=2\nNextNode=B // again\n[B]\n[C]\n"},
      {"a line added after one among the links",
       "[A]\nSpeaker=Tobel\nNextNode=B\n// b\nNextNode=C\n[B]\n[C]\n",
       [](int mood) {
         return std::vector<win32::UserAction>{user::Select(D::IDC_PROPERTIES, 1), user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, mood),
                                               user::Type(P::IDC_VALUE, "x"), user::Click(IDOK)};
       },
       "Speaker=Tobel|// b", "[A]\nSpeaker=Tobel\nNextNode=B\n// b\nMood=x\nNextNode=C\n[B]\n[C]\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTalkwrightDoc* doc = Open("lines" + std::to_string(n++) + ".dlg", c.file);
    ASSERT_NE(doc, nullptr);
    std::string list;
    ScriptedUser::Queue(user::Do([&list](HWND h) {
      for (const std::string& item : Items(h, D::IDC_PROPERTIES)) list += (list.empty() ? "" : "|") + item;
    }));
    for (const win32::UserAction& step : c.steps(Row("Mood"))) ScriptedUser::Queue(step);
    ScriptedUser::Queue(user::Click(IDOK));
    doc->EditNodeProperties();
    EXPECT_EQ(list, c.list);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(ReadFile(Path("lines" + std::to_string(n - 1) + ".dlg")), c.saved);
    app->CloseAllDocuments(TRUE);
  }
}

// A Move Up in a speaker's section that another file of the folder makes good is
// taken, and a box says what the file would then fail to do played on its own;
// alone in its folder, the same edit is refused.
TEST_F(NodePropertiesDialogTest, AnEditAnotherFileMakesGoodIsTakenWithWhatTheFileAloneWouldDo) {
  const std::string inn = "[Root]\nController=Tobel\nController=PLAYER\nConversation=Arrival\n[Tobel]\nSpeaker=Tobel\n"
                          "[PLAYER]\nSpeaker=PLAYER\nSpeaker=Mara\n[Arrival]\nSpeaker=Tobel\nLongText=Welcome.\n"
                          "SoundFile=Inn.Arrival\nNextNode=Thanks\n[Thanks]\nSpeaker=PLAYER\nLongText=Thanks.\nSoundFile=Inn.Thanks\n";
  const std::string speakers = "[Root]\nController=PLAYER\n[PLAYER]\nSpeaker=PLAYER\n";
  struct Case {
    const char* what;
    bool other;          // Speakers.dlg beside Inn.dlg gives a PLAYER
    const char* starts;  // how the box after OK starts
    bool taken;
  } cases[] = {
      {"alone in its folder", false, "[PLAYER] cannot take these lines: no Controller line of Root would give a speaker", false},
      {"beside a file that gives the speaker", true,
       "[PLAYER] takes these lines, as another file of the folder makes them good; but Inn.dlg played on its own (as "
       "TalkrunHost plays one file) would then fail: no Controller line of Root would give a speaker",
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "folder" + std::to_string(n++);
    ASSERT_EQ(mkdir(Path(folder).c_str(), 0700), 0);
    if (c.other) WriteConversation(Path(folder + "/Speakers.dlg"), speakers);
    CTalkwrightDoc* doc = Open(folder + "/Inn.dlg", inn, 2);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetNode(2)->GetName(), "PLAYER");
    const size_t boxes = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Select(D::IDC_PROPERTIES, 1), user::Click(D::IDC_MOVE_UP), user::Click(IDOK), user::Answer(IDOK));
    if (!c.taken) ScriptedUser::Queue(user::Click(IDCANCEL));
    doc->EditNodeProperties();
    ASSERT_EQ(ScriptedUser::History().size(), boxes + 1);
    const std::string& box = ScriptedUser::History().back().text;
    EXPECT_TRUE(box.starts_with(c.starts)) << box;
    EXPECT_NE(box.find("\"a speaker has no controller: PLAYER\""), std::string::npos) << box;
    EXPECT_EQ(doc->GetNode(2)->GetProperty(0)->GetValue(), c.taken ? "Mara" : "PLAYER");
    EXPECT_EQ(doc->IsModified(), c.taken);
    app->CloseAllDocuments(TRUE);
  }
}

TEST_F(NodePropertiesDialogTest, CancelLeavesEntriesAndNodeAsTheyWere) {
  CTalkwrightDoc* doc = Open("Cancel.dlg", "[A]\nSpeaker=Tobel\nLongText=Hi\n");
  ASSERT_NE(doc, nullptr);
  std::string afterEdit;
  ScriptedUser::Queue(
      // Another name and value chosen, then Cancel: the entry stays.
      user::Click(D::IDC_EDIT), user::Select(P::IDC_NAMES, Row("Mood")), user::Type(P::IDC_VALUE, "x"),
      user::Click(IDCANCEL),
      user::Do([&](HWND h) { afterEdit = Items(h, D::IDC_PROPERTIES)[0]; }),
      // Changes made in the node dialog go with its Cancel.
      user::Click(D::IDC_DELETE), user::Type(D::IDC_NAME, "Other"), user::Click(IDCANCEL));
  doc->EditNodeProperties();
  EXPECT_EQ(afterEdit, "Speaker=Tobel");
  EXPECT_EQ(Describe(*doc), "A: Speaker=Tobel|LongText=Hi\n");
  EXPECT_TRUE(ActiveView()->hints.empty());
  EXPECT_FALSE(doc->IsModified());
}

// "on" when the button's label is drawn in the button text colour only, "off"
// when in the grey text colour only, "?" otherwise.
std::string Look(HWND dialog, int id) {
  const win32::Surface* image = win32::GetWindowSurface(GetDlgItem(dialog, id));
  if (!image) return "unpainted";
  int ink = 0, grey = 0;
  // Inside the frame and bevel, where only the label is drawn.
  for (int y = 3; y < image->height - 3; ++y)
    for (int x = 3; x < image->width - 3; ++x) {
      ink += image->At(x, y) == GetSysColor(COLOR_BTNTEXT);
      grey += image->At(x, y) == GetSysColor(COLOR_GRAYTEXT);
    }
  return ink > 0 && grey == 0 ? "on" : grey > 0 && ink == 0 ? "off" : "?";
}

TEST_F(NodePropertiesDialogTest, EachButtonLooksAsItsStateIsAfterAnotherDialog) {
  CTalkwrightDoc* doc = Open("Look.dlg", "[A]\nSpeaker=Tobel\nMood=calm\n");
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> looks;
  auto look = [&looks] {
    return user::Do([&looks](HWND h) {
      std::string line;
      for (int id : {D::IDC_ADD, D::IDC_EDIT, D::IDC_DELETE, D::IDC_MOVE_UP, D::IDC_MOVE_DOWN, D::IDC_VERIFY_SOUND})
        line += (Enabled(h, id) ? "1" : "0") + Look(h, id) + " ";
      looks.push_back(line);
    });
  };
  // The property dialog comes and goes over this one, twice (Add, then Edit).
  ScriptedUser::Queue(look(), user::Click(D::IDC_ADD), user::Click(IDOK), look(), user::Click(D::IDC_EDIT),
                      user::Click(IDCANCEL), look(), user::Click(IDCANCEL));
  doc->EditNodeProperties();
  const std::string want = "1on 1on 1on 0off 1on 0off ";
  EXPECT_EQ(looks, (std::vector<std::string>{want, "1on 1on 1on 1on 1on 0off ", "1on 1on 1on 1on 1on 0off "}));
}

TEST_F(NodePropertiesDialogTest, AddWithNothingSelectedInsertsAtTheTop) {
  CTalkwrightDoc* doc = Open("Top.dlg", "[A]\nSpeaker=Tobel\nLongText=Hi\n");
  ASSERT_NE(doc, nullptr);
  ScriptedUser::Queue(user::Select(D::IDC_PROPERTIES, 1), user::Click(D::IDC_DELETE),  // nothing selected now
                      user::Click(D::IDC_ADD), user::Type(P::IDC_VALUE, "// first"), user::Click(IDOK),
                      user::Click(IDOK));
  doc->EditNodeProperties();
  EXPECT_EQ(Describe(*doc), "A: // first|Speaker=Tobel\n");
}

TEST_F(NodePropertiesDialogTest, NamesWithABlankAroundAreRefusedAndMustBeFree) {
  struct Case {
    const char* typed;
    const char* refused;  // the message, or null when the name is taken
    const char* name;
  } cases[] = {
      // A blank around a name is refused, never dropped: the name typed is the name.
      {" A ", "A node cannot be named  A : a name has no blanks or tabs around it.", "B"},
      {" Stone", "A node cannot be named  Stone: a name has no blanks or tabs around it.", "B"},
      // The game takes a name in other letters for the same name.
      {"a", "A node named A already exists: the game takes a for the same name, as it reads names without regard to the "
            "case of their letters.", "B"},
      {"B", nullptr, "B"},         // its own name
      {"b", nullptr, "b"},         // its own name in other letters
      // A name a section line cannot give back is refused.
      {"C]", "A node cannot be named C]: a name holds no '[' or ']'.", "B"},
      {"[C", "A node cannot be named [C: a name holds no '[' or ']'.", "B"},
      // A name a link cannot find the node by is refused, with the reason.
      {"Bye.1", "A node cannot be named Bye.1: a '.' in a link names a node of another file (File.Node).", "B"},
      {"Yes, please", "A node cannot be named Yes, please: a link's name ends at its first ','.", "B"},
      {"a // b", "A node cannot be named a // b: a link's name ends before a '//' comment.", "B"},
      {"  ", "A node needs a name: a link needs a name to find it by.", "B"},
      {"Yes please", nullptr, "Yes please"},
      {"a/b;c=d", nullptr, "a/b;c=d"},
      {"\tNew\t", nullptr, "New"},  // a one-line field takes no tab: Tab moves on
  };
  int n = 0;
  for (const Case& c : cases) {
    CTalkwrightDoc* doc = Open("names" + std::to_string(n++) + ".dlg", "[A]\nNextNode=B\n[B]\n", 1);
    ASSERT_NE(doc, nullptr);
    size_t shown = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Type(D::IDC_NAME, c.typed), user::Click(IDOK));
    if (c.refused) ScriptedUser::Queue(user::Answer(IDOK), user::Click(IDCANCEL));
    doc->EditNodeProperties();
    EXPECT_EQ(doc->GetNode(1)->GetName(), c.name) << c.typed;
    ASSERT_EQ(ScriptedUser::History().size(), shown + (c.refused ? 1 : 0)) << c.typed;
    if (c.refused) {
      EXPECT_EQ(ScriptedUser::History().back().text, c.refused);
      EXPECT_EQ(ScriptedUser::History().back().flags & 0xF, static_cast<UINT>(MB_OK));
    }
    EXPECT_EQ(doc->IsModified(), !c.refused) << c.typed;
  }
  // A refused name would have merged into the first node on the next read.
  CTalkwrightDoc* doc = ActiveDoc();
  EXPECT_EQ(Describe(Load(*doc, Save(*doc))), "A: -> New\nNew<A:\n");
  // Every name taken is found by the link a save writes to it.
  for (const Case& c : cases) {
    if (c.refused) continue;
    CTalkwrightDoc again;
    EXPECT_EQ(Describe(Load(again, "[A]\nNextNode=" + std::string(c.name) + "\n[" + c.name + "]\n")),
              "A: -> " + std::string(c.name) + "\n" + c.name + "<A:\n");
  }
}

// Add asks the property box about the node as its Name box names it: in Root a
// NextNode line links nothing, and is refused; under another name the property
// box takes it, but Root keeps its name (its topics would go with it), and
// Cancel leaves it as it was.
TEST_F(NodePropertiesDialogTest, ANextNodeAddedToRootIsRefused) {
  CTalkwrightDoc* doc = Open("root.dlg", "[Root]\nConversation=A\n[A]\n", 0);
  ASSERT_NE(doc, nullptr);
  const size_t shown = ScriptedUser::History().size();
  ScriptedUser::Queue(user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, DefinitionRow(*doc, "NextNode")),
                      user::Type(P::IDC_VALUE, "A"), user::Click(IDOK), user::Answer(IDOK), user::Click(IDCANCEL),
                      user::Type(D::IDC_NAME, "Begin"), user::Click(D::IDC_ADD),
                      user::Select(P::IDC_NAMES, DefinitionRow(*doc, "NextNode")), user::Type(P::IDC_VALUE, "A"), user::Click(IDOK),
                      user::Click(IDOK), user::Answer(IDOK), user::Click(IDCANCEL));
  doc->EditNodeProperties();
  ASSERT_EQ(ScriptedUser::History().size(), shown + 2);
  EXPECT_EQ(ScriptedUser::History()[shown].text,
            "A NextNode line in Root links nothing: its conversations start at its Conversation lines, which its children in the "
            "tree become.");
  EXPECT_EQ(ScriptedUser::History().back().text,
            "Root cannot be renamed: the game reads a file's speakers and topics from the section of that name; renamed, the "
            "file would have none.");
  EXPECT_EQ(doc->GetNode(0)->GetName(), "Root");
  EXPECT_EQ(doc->GetNode(0)->GetPropertyCount(), 0);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(NodePropertiesDialogTest, AddNodeRunsTheDialogOnTheNewChild) {
  CTalkwrightDoc* doc = Open("Two.dlg", "[A]\nNextNode=B\n[B]\n", 1);
  ASSERT_NE(doc, nullptr);
  doc->ResetNodeCounter();
  std::string offered;
  ScriptedUser::Queue(user::Do([&](HWND h) { offered = ControlText(h, D::IDC_NAME); }), user::Type(D::IDC_NAME, "Reply"),
                      user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, Row("Speaker")),
                      user::Type(P::IDC_VALUE, "Corro"), user::Click(IDOK), user::Click(IDOK));
  doc->AddNode();
  EXPECT_EQ(offered, "Two002");
  EXPECT_EQ(ActiveView()->hints, (std::vector<std::string>{"2:Two002", "5:Two002", "4:Reply"}));
  EXPECT_EQ(Describe(*doc), "A: -> B\nB<A: -> Reply\nReply<B: Speaker=Corro\n");
  ASSERT_EQ(doc->GetSpeakerCount(), 1);
  EXPECT_EQ(doc->GetSpeaker(0)->GetName(), "Corro");
  EXPECT_TRUE(doc->IsModified());
}

// Add offers the first name no line of the folder names (in any letters, as the
// game reads names), but for the link to the new node itself: each case in a
// folder of its own, the node added under the node selected. The box's checks
// then read the folder with the new node in it: a line enabling it by the
// offered name finds it and is taken.
TEST_F(NodePropertiesDialogTest, AddNodeOffersAFreeNameAndItsChecksSeeTheNode) {
  struct Case {
    const char* what;
    std::string text;                  // Two.dlg
    std::string other;                 // U.dlg beside it; empty: none
    int selected;
    const char* name;
  } cases[] = {
      {"only the new link names it", "[A]\nNextNode=B\n[B]\n", "", 1, "Two002"},
      {"under Root, its Conversation line names it", "[Root]\nConversation=A\n[A]\n", "", 0, "Two002"},
      {"a look-up in other letters", "[A]\nNextNode=B\n[B]\nEnableNode=two002\n", "", 1, "Two003"},
      {"a line of the parent itself", "[A]\nNextNode=B\nNextNode=Two002\n[B]\n", "", 0, "Two003"},
      {"another file's link to this file and its look-up", "[A]\nNextNode=B\n[B]\n",
       "[X]\nNextNode=Two.Two002\nEnableNode=TWO003\n", 1, "Two004"},
      {"another file's own link names none here", "[A]\nNextNode=B\n[B]\n", "[X]\nNextNode=Two002\n", 1, "Two002"},
      {"another file's look-up alone", "[A]\nNextNode=B\n[B]\n", "[X]\nEnableNode=two002\n", 1, "Two003"},
  };
  int n = 0;
  // The folder not read yet, and read whole before (as an edit before did):
  // Add then reads the files that bear on the document alone.
  for (const bool readBefore : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (readBefore ? ", the folder read before" : ""));
    const std::string sub = "Free" + std::to_string(n++);
    if (!app) ASSERT_TRUE(Start());
    ASSERT_EQ(mkdir(Path(sub).c_str(), 0755), 0);
    if (!c.other.empty()) WriteConversation(Path(sub + "/U.dlg"), c.other);
    CTalkwrightDoc* doc = Open(sub + "/Two.dlg", c.text, c.selected);
    ASSERT_NE(doc, nullptr);
    doc->ResetNodeCounter();
    if (readBefore) ASSERT_NE(doc->Reading(), nullptr);
    const std::string before = Describe(*doc);
    const size_t shown = ScriptedUser::History().size();
    std::string offered;
    ScriptedUser::Queue(user::Do([&](HWND h) { offered = ControlText(h, D::IDC_NAME); }), user::Click(D::IDC_ADD),
                        user::Select(P::IDC_NAMES, Row("EnableNode")), user::Type(P::IDC_VALUE, c.name), user::Click(IDOK),
                        user::Click(IDCANCEL));
    doc->AddNode();
    EXPECT_EQ(offered, c.name);
    EXPECT_EQ(ScriptedUser::History().size(), shown) << "a box: " << ScriptedUser::History().back().text;
    EXPECT_EQ(Describe(*doc), before);
  }
}

// The checks of one box share a reading of the folder, and still see a file of
// the folder written or removed by another program while the box is up: a
// look-up of a node only that file holds is refused, then taken (or taken, then
// refused).
// A rename in the box rewrites every line that names the node, the node's own
// lines among them (which the node takes from the box as its copies), whether
// or not the box changes its lines too.
TEST_F(NodePropertiesDialogTest, ARenameInTheBoxRewritesTheLinesThatNameTheNodeItsOwnAmongThem) {
  struct Case {
    const char* what;
    bool addLine;  // a LongText added in the same box
  } cases[] = {{"the lines as they were", false}, {"a line added", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each in a folder of its own: another file's B would be the one the game
    // finds first.
    const std::string sub = "Self" + std::to_string(n++);
    if (!app) ASSERT_TRUE(Start());
    ASSERT_EQ(mkdir(Path(sub).c_str(), 0755), 0);
    CTalkwrightDoc* doc = Open(sub + "/Self.dlg", "[A]\nNextNode=B\nEnableNode=B\n[B]\nEnableNode=B\nDisableNode=A\n", 1);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(ActiveView()->selected, doc->FindNode("B"));
    ScriptedUser::Queue(user::Type(D::IDC_NAME, "C"));
    if (c.addLine)
      ScriptedUser::Queue(user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, Row("LongText")), user::Type(P::IDC_VALUE, "x"),
                          user::Click(IDOK));
    ScriptedUser::Queue(user::Click(IDOK));
    const size_t shown = ScriptedUser::History().size();
    doc->EditNodeProperties();
    EXPECT_EQ(ScriptedUser::History().size(), shown);
    const CNode* renamed = doc->FindNode("C");
    ASSERT_NE(renamed, nullptr);
    auto lines = [](const CNode* node) {
      std::vector<std::string> out;
      for (int i = 0; i < node->GetPropertyCount(); ++i)
        out.push_back(node->GetProperty(i)->GetName().Std() + "=" + node->GetProperty(i)->GetValue().Std());
      return out;
    };
    // The line added goes below the one selected, the first.
    std::vector<std::string> own = {"EnableNode=C", "DisableNode=A"};
    if (c.addLine) own.insert(own.begin() + 1, "LongText=x");
    EXPECT_EQ(lines(renamed), own);
    EXPECT_EQ(lines(doc->FindNode("A")), (std::vector<std::string>{"EnableNode=C"}));
    ASSERT_EQ(renamed->GetParent(), doc->FindNode("A"));
    app->CloseAllDocuments(TRUE);
  }
}

TEST_F(NodePropertiesDialogTest, ChecksInOneBoxSeeTheFolderAsItIsNow) {
  struct Case {
    const char* what;
    bool before, after;  // whether U.dlg holds Far at the first check, and at the second
  } cases[] = {{"written meanwhile", false, true}, {"removed meanwhile", true, false}, {"there all along", true, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sub = "Now" + std::to_string(n++);
    if (!app) ASSERT_TRUE(Start());
    ASSERT_EQ(mkdir(Path(sub).c_str(), 0755), 0);
    const std::string other = Path(sub + "/U.dlg");
    if (c.before) WriteConversation(other, "[Far]\n");
    CTalkwrightDoc* doc = Open(sub + "/Two.dlg", "[A]\nNextNode=B\n[B]\n", 1);
    ASSERT_NE(doc, nullptr);
    const size_t shown = ScriptedUser::History().size();
    auto add = [&](bool found) {
      ScriptedUser::Queue(user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, Row("EnableNode")), user::Type(P::IDC_VALUE, "Far"),
                          user::Click(IDOK));
      if (!found) ScriptedUser::Queue(user::Answer(IDOK), user::Click(IDCANCEL));
    };
    add(c.before);
    ScriptedUser::Queue(user::Do([&](HWND) {
      if (c.after) WriteConversation(other, "[Far]\n");
      else unlink(other.c_str());
    }));
    add(c.after);
    ScriptedUser::Queue(user::Click(IDCANCEL));
    doc->EditNodeProperties();
    const size_t refused = (c.before ? 0u : 1u) + (c.after ? 0u : 1u);
    ASSERT_EQ(ScriptedUser::History().size(), shown + refused);
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i)
      EXPECT_EQ(ScriptedUser::History()[i].text.rfind("EnableNode=Far names no node", 0), 0u) << ScriptedUser::History()[i].text;
  }
}

}  // namespace
}  // namespace twtest

namespace twtest {
namespace {

// Add (Alt+N) with Node Properties cancelled leaves the document as it was: the
// node that was selected is selected again, the document is not modified, and the
// name the cancelled node was offered is offered again by the next Add.
TEST_F(NodePropertiesDialogTest, AddNodeCancelledLeavesTheSelectionTheNameAndTheDocumentAsTheyWere) {
  struct Case {
    const char* how;
    int selected;  // the node selected before the Add
    bool modifiedBefore;
  } cases[] = {{"on the first node", 0, false}, {"on the second node", 1, false}, {"in a modified document", 1, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    CTalkwrightDoc* doc = Open("Cancel" + std::to_string(n++) + ".dlg", "[A]\nNextNode=B\n[B]\n", c.selected);
    ASSERT_NE(doc, nullptr);
    doc->ResetNodeCounter();
    if (c.modifiedBefore) doc->SetModifiedFlag(TRUE);
    CNode* selected = ActiveView()->GetSelectedNode();
    ASSERT_EQ(selected, doc->GetNode(c.selected));
    const std::string before = Describe(*doc);
    std::vector<std::string> offered;
    const auto offer = [&offered] { return user::Do([&offered](HWND h) { offered.push_back(ControlText(h, D::IDC_NAME)); }); };
    ScriptedUser::Queue(offer(), user::Click(IDCANCEL));
    doc->AddNode();
    EXPECT_EQ(ActiveView()->GetSelectedNode(), selected) << "the selection moved";
    EXPECT_EQ(Describe(*doc), before);
    EXPECT_EQ(bool(doc->IsModified()), c.modifiedBefore);
    // The next Add is offered the same name, and Escape cancels it as well.
    ScriptedUser::Queue(offer(), user::Key(VK_ESCAPE));
    doc->AddNode();
    EXPECT_EQ(ActiveView()->GetSelectedNode(), selected);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], offered[1]) << "the cancelled node's name was used up";
    EXPECT_EQ(offered[0], std::string("Cancel") + std::to_string(n - 1) + "002");
    EXPECT_EQ(Describe(*doc), before);
  }
}

}  // namespace
}  // namespace twtest
