// An edit never breaks what the game plays. A rename from each kind of line that
// names a node, and a delete of a tree holding a node that lines elsewhere name,
// each made through the node's dialog or the delete's question, saved, and
// played in TalkrunHost before and after: the play is the same, under the new
// name; every line the edit does not rename is kept, comments included; and no
// line of the save names a section it does not hold.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "ConversationTable.h"
#include "DialogInspection.h"
#include "PlayedConversation.h"
#include "TalkwrightTestApp.h"
#include "conversationfile/ConversationFile.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
using conversationtable::Root;
using conversationtable::Speakers;
using D = CNodePropertiesDialog;
using P = CPropertyProperties;

// The lines of a file without blanks and tabs around them, but empty ones and
// the SoundFile lines (a save writes those anew).
std::multiset<std::string> KeptLines(const std::string& bytes) {
  std::multiset<std::string> lines;
  conversationfile::ForEachLine(bytes, [&](std::string_view l) {
    const std::string_view line = conversationfile::Trim(l);
    if (!line.empty() && !line.starts_with("SoundFile=")) lines.emplace(line);
  });
  return lines;
}

// The lines of the file T.dlg that name a node of it which it does not hold,
// read as the game reads them: "[section] key=value".
std::vector<std::string> LinesNamingNothing(const std::string& bytes) {
  struct Line {
    std::string section, key, value;
  };
  std::vector<Line> lines;
  std::set<std::string> sections;
  std::string current;
  conversationfile::ForEachLine(bytes, [&](std::string_view text) {
    const conversationfile::Line line = conversationfile::ReadLine(text);
    if (line.Kind == conversationfile::LineKind::Section) sections.insert(current = std::string(line.Name));
    else if (line.Kind == conversationfile::LineKind::Property && !current.empty())
      lines.push_back({current, std::string(line.Name), std::string(line.Value)});
  });
  std::set<std::string> participants;
  for (const Line& l : lines)
    if (l.section == "Root" && l.key == "Controller") {
      std::string_view value = conversationfile::ValueText(l.value);
      participants.emplace(conversationfile::NextToken(value, ","));
    }
  std::vector<std::string> nothing;
  for (const Line& l : lines) {
    const conversationfile::SectionKind kind = l.section == "Root"               ? conversationfile::SectionKind::Root
                                               : participants.count(l.section) ? conversationfile::SectionKind::Participant
                                                                                : conversationfile::SectionKind::Node;
    std::string_view value = conversationfile::ValueText(l.value);
    const std::string_view token = conversationfile::NextToken(value, ",");
    bool found = true;
    switch (conversationfile::NameUseOf(kind, l.key)) {
      case conversationfile::NameUse::Link: {
        const conversationfile::Reference target = conversationfile::ReadReference(token);
        found = !conversationfile::NamesThisFile(target, kTitle) || sections.count(std::string(target.Node));
        break;
      }
      case conversationfile::NameUse::Lookup:
        found = std::any_of(sections.begin(), sections.end(), [&](const std::string& s) { return conversationfile::SameName(s, token); });
        break;
      case conversationfile::NameUse::Participant:
        found = sections.count(std::string(token)) != 0;
        break;
      case conversationfile::NameUse::NoName:
        break;
    }
    if (!found) nothing.push_back("[" + l.section + "] " + l.key + "=" + l.value);
  }
  return nothing;
}

// Each occurrence of from in text made to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

class EditKeepsPlayTest : public EditedCopyTest {};

const std::string kBye = "Speaker=Tobel\nEnabled=True\nLongText=Farewell.\n";

TEST_F(EditKeepsPlayTest, ARenameChangesEveryLineThatNamesTheNode) {
  struct Case {
    const char* what;
    std::string text;
    std::string node, name;  // renamed from, to (neither found in any other text of the file)
    std::vector<std::pair<std::string, std::string>> rewritten;  // each line the rename changes, and what it becomes
    std::string topic = "Start";
  } cases[] = {
      {"links from every parent",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Pick one.\nNextNode=A\nNextNode=B\n"
                "[A]\nSpeaker=PLAYER\nEnabled=True\nShortText=The first.\nLongText=The first.\nNextNode=C\n"
                "[B]\nSpeaker=PLAYER\nEnabled=True\nShortText=The second.\nLongText=The second.\nNextNode=C // also here\n"
                "[C]\nSpeaker=Tobel\nEnabled=True\nLongText=Said last.\n",
       "C", "Cee",
       {{"[C]", "[Cee]"}, {"NextNode=C", "NextNode=Cee"}, {"NextNode=C // also here", "NextNode=Cee // also here"}}},
      {"a topic, a loop back and comments after the names",
       "[Root]\nController=Tobel\nController=PLAYER\nConversation=Start // main topic\n" + Speakers() +
           "[Start] // opening\nSpeaker=Tobel\nEnabled=True\nSpokenMax=2\nLongText=Hello.\nNextNode=Bye // the end\n"
           "[Bye]\nSpeaker=Tobel\nEnabled=True\nSpokenMax=2\nLongText=Farewell.\nNextNode=Start // loop back\n",
       "Start", "Begin",
       {{"[Start] // opening", "[Begin] // opening"},
        {"Conversation=Start // main topic", "Conversation=Begin // main topic"},
        {"NextNode=Start // loop back", "NextNode=Begin // loop back"}}},
      {"a second link line of one node, and one naming the file by its title",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=T.Bye // own file\nNextNode=Bye // again\n[Bye]\n" + kBye,
       "Bye", "Later",
       {{"[Bye]", "[Later]"}, {"NextNode=T.Bye // own file", "NextNode=T.Later // own file"}, {"NextNode=Bye // again", "NextNode=Later // again"}}},
      {"enable, abort and resume lines",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nEnableNode=Bye // now\nEnableNodeOnExit=Bye\n"
                "AbortNode=Bye, Fight\nResumeNode=T.Bye // back\nNextNode=Bye\n"
                "[Bye]\nSpeaker=Tobel\nLongText=Farewell.\n",
       "Bye", "Later",
       {{"[Bye]", "[Later]"}, {"EnableNode=Bye // now", "EnableNode=Later // now"}, {"EnableNodeOnExit=Bye", "EnableNodeOnExit=Later"},
        {"AbortNode=Bye, Fight", "AbortNode=Later, Fight"}, {"ResumeNode=T.Bye // back", "ResumeNode=T.Later // back"},
        {"NextNode=Bye", "NextNode=Later"}}},
      {"a disable line",
       Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nDisableNode=Gone\nNextNode=Gone\nNextNode=Bye\n"
                "[Gone]\nSpeaker=Tobel\nEnabled=True\nPriority=5\nLongText=Never said.\n[Bye]\n" + kBye,
       "Gone", "Away",
       {{"[Gone]", "[Away]"}, {"DisableNode=Gone", "DisableNode=Away"}, {"NextNode=Gone", "NextNode=Away"}}},
      {"a speaker's section",
       "[Root]\nController=Tobel // the innkeeper\nController=PLAYER\nConversation=Start\n" + Speakers() +
           "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Bye\n[Bye]\n" + kBye,
       "Tobel", "Keeper",
       {{"[Tobel]", "[Keeper]"}, {"Controller=Tobel // the innkeeper", "Controller=Keeper // the innkeeper"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTalkwrightDoc* doc = Open(c.text);
    ASSERT_NE(doc, nullptr);
    CNode* node = doc->FindNode(c.node);
    ASSERT_NE(node, nullptr);
    ActiveView()->selected = node;
    const size_t shown = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Type(D::IDC_NAME, c.name), user::Click(IDOK));
    doc->EditNodeProperties();
    EXPECT_EQ(ScriptedUser::History().size(), shown) << "a box came: " << ScriptedUser::History().back().text;
    ASSERT_EQ(node->GetName(), c.name.c_str());
    ASSERT_TRUE(doc->DoFileSave());
    const std::string saved = ReadFile(Path("Dialog/Edited/T.dlg"));
    // Every line is kept, but those the rename changes, which become what they
    // should, their comments kept.
    std::multiset<std::string> expected = KeptLines(c.text);
    for (const auto& [before, after] : c.rewritten) {
      auto found = expected.find(before);
      ASSERT_NE(found, expected.end()) << before;
      expected.erase(found);
      expected.insert(after);
    }
    EXPECT_EQ(KeptLines(saved), expected) << saved;
    EXPECT_EQ(LinesNamingNothing(saved), std::vector<std::string>()) << saved;
    // Played under the new name as the old file under the old name; the log
    // names the node as it is called.
    const std::string topic = c.topic == c.node ? c.name : c.topic;
    std::vector<std::string> before = EveryPath(folder, "Original", c.topic), after = EveryPath(folder, "Edited", topic);
    ASSERT_FALSE(before.empty());
    for (std::string& transcript : after) transcript = Replaced(transcript, c.name, c.node);
    EXPECT_EQ(after, before);
    app->CloseAllDocuments(TRUE);
  }
}

TEST_F(EditKeepsPlayTest, DeletingATreeKeepsTheNodesOtherLinesName) {
  const std::string top = "[Root]\nController=Tobel\nController=PLAYER\nConversation=Start\nConversation=Side\n" + Speakers();
  struct Case {
    const char* what;
    std::string text;
    std::string tree;                  // the node whose tree is deleted (Yes)
    std::string lines;                 // the lines outside the tree that its question names
    std::vector<std::string> deleted;  // the sections gone; the others stay
    std::string model;                 // the nodes that stay, as Describe gives them; empty: as read
    std::string refused;               // the box that refuses the delete after Yes; empty: none
  } cases[] = {
      {"a node another branch links to",
       top + "[Side]\nSpeaker=Tobel\nEnabled=True\nLongText=Aside.\nNextNode=C\n"
             "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=B\n"
             "[B]\nSpeaker=Tobel\nEnabled=True\nLongText=Then B.\nNextNode=C // shared\n"
             "[C]\nSpeaker=Tobel\nEnabled=True\nLongText=Say C.\nNextNode=D\n"
             "[D]\nSpeaker=Tobel\nEnabled=True\nLongText=And D.\n",
       "Side", "\n[B] NextNode=C // shared", {"Side"},
       "Root: Controller=Tobel|Controller=PLAYER -> Start\nTobel: Speaker=Tobel\nPLAYER: Speaker=PLAYER\n"
       "Start<Root: Speaker=Tobel|Enabled=True|LongText=Hello. -> B\nB<Start: Speaker=Tobel|Enabled=True|LongText=Then B. -> C\n"
       "C<B: Speaker=Tobel|Enabled=True|LongText=Say C. -> D\nD<C: Speaker=Tobel|Enabled=True|LongText=And D.\n"},
      // X would stay, but nothing would lead to it: the game would not load it.
      {"a node that an enable line names, which nothing would lead to",
       top + "[Side]\nSpeaker=Tobel\nEnabled=True\nLongText=Aside.\nNextNode=X\nNextNode=Y\n"
             "[X]\nSpeaker=Tobel\nLongText=Hidden.\n[Y]\nSpeaker=Tobel\nEnabled=True\nLongText=Gone with the tree.\n"
             "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nEnableNode=X\n",
       "Side", "\n[Start] EnableNode=X", {}, "",
       "The tree of [Side] is not deleted: no conversation would lead any more to the nodes these lines name, and the game "
       "loads only the nodes its conversations lead to, so the lines would name no node of the loaded conversations:\n"
       "[Start] EnableNode=X"},
      // The game makes a conversation of each abort target: X stays loaded.
      {"a node that abort and enable lines name, which the game loads as an abort target",
       top + "[Side]\nSpeaker=Tobel\nEnabled=True\nLongText=Aside.\nNextNode=X\nNextNode=Y\n"
             "[X]\nSpeaker=Tobel\nLongText=Hidden.\n[Y]\nSpeaker=Tobel\nEnabled=True\nLongText=Gone with the tree.\n"
             "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nAbortNode=X, Fight\nEnableNode=X\n",
       "Side", "\n[Start] AbortNode=X, Fight\n[Start] EnableNode=X", {"Side", "Y"},
       "Root: Controller=Tobel|Controller=PLAYER -> Start\nTobel: Speaker=Tobel\nPLAYER: Speaker=PLAYER\n"
       "X: Speaker=Tobel|LongText=Hidden.\n"
       "Start<Root: Speaker=Tobel|Enabled=True|LongText=Hello.|AbortNode=X, Fight|EnableNode=X\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTalkwrightDoc* doc = Open(c.text);
    ASSERT_NE(doc, nullptr);
    ActiveView()->selected = doc->FindNode(c.tree);
    ASSERT_NE(ActiveView()->selected, nullptr);
    const size_t shown = ScriptedUser::History().size();
    const std::string model = Describe(*doc);
    ScriptedUser::Queue(user::Answer(IDYES));
    if (!c.refused.empty()) ScriptedUser::Queue(user::Answer(IDOK));
    doc->DeleteNode();
    ASSERT_EQ(ScriptedUser::History().size(), shown + (c.refused.empty() ? 1 : 2));
    EXPECT_EQ(ScriptedUser::History()[shown].text,
              "Do you want to delete the entire tree?\n\nNodes of the tree that lines outside it name stay, with the nodes "
              "they lead to, so that no line is left naming a node that is gone (links, EnableNode, DisableNode, AbortNode, "
              "ResumeNode and Controller lines):" + c.lines);
    if (!c.refused.empty()) EXPECT_EQ(ScriptedUser::History().back().text, c.refused);
    EXPECT_EQ(Describe(*doc), c.model.empty() ? model : c.model);
    ASSERT_TRUE(doc->DoFileSave());
    const std::string saved = ReadFile(Path("Dialog/Edited/T.dlg"));
    EXPECT_EQ(LinesNamingNothing(saved), std::vector<std::string>()) << saved;
    for (const std::string& gone : c.deleted) EXPECT_EQ(saved.find("[" + gone + "]"), std::string::npos) << gone << "\n" << saved;
    // The topic left plays as it did.
    std::vector<std::string> before = EveryPath(folder, "Original", "Start");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(EveryPath(folder, "Edited", "Start"), before);
    app->CloseAllDocuments(TRUE);
  }
}

// Other files of the folder may name a node of this one ("T.Bye" links, and
// EnableNode lines that their own file does not answer, which the game looks up
// among every loaded conversation). An edit here does not change them: a rename
// names those lines and asks, and No leaves everything as it was; a delete counts
// them as lines outside, so that a node they name stays.
TEST_F(EditKeepsPlayTest, ARenameOrADeleteSaysWhatOtherFilesOfTheFolderName) {
  const std::string t = Root() + "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Bye\n[Bye]\n" + kBye;
  const std::string u = "[Root]\nController=Tobel\nConversation=Other\n[Tobel]\nSpeaker=Tobel\n"
                        "[Other]\nSpeaker=Tobel\nEnabled=True\nLongText=Elsewhere.\nEnableNode=start // in T\n"
                        "EnableNode=Own\nAbortNode=t.Later, Fight\nNextNode=T.Bye // over there\n"
                        "[Own]\nSpeaker=Tobel\nLongText=Its own.\n";
  const std::string both = "\nU.dlg [Other] NextNode=T.Bye // over there";
  struct Case {
    const char* what;
    std::string node;
    std::string rename;                // the new name typed; empty: the node is deleted
    std::vector<int> answers;          // to the boxes, in order
    std::vector<std::string> boxes;    // their texts
    bool changed;                      // the node is renamed or deleted
  } cases[] = {
      {"a rename, No", "Bye", "Later", {IDNO},
       {"[Bye] is renamed Later in this file only: other files of its folder, which this rename does not change, have lines "
        "that name it, and would name no node:" + both + "\nand lines that name Later, find no node by it now, and would find "
        "it:\nU.dlg [Other] AbortNode=t.Later, Fight\n\nRename it all the same?"},
       false},
      {"a rename, Yes", "Start", "Begin", {IDYES},
       {"[Start] is renamed Begin in this file only: other files of its folder, which this rename does not change, have lines "
        "that name it, and would name no node:\nU.dlg [Other] EnableNode=start // in T\n\nRename it all the same?"},
       true},
      {"a rename no other file sees", "Tobel", "Keeper", {}, {}, true},
      {"a delete of a node another file links to", "Bye", "", {IDOK},
       {"[Bye] is not deleted: these lines name it, or nodes that lead back to it, and would be left naming no node:" + both},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!app) ASSERT_TRUE(Start());
    for (const char* sub : {"Dialog", "Dialog/Original", "Dialog/Edited"})
      ASSERT_TRUE(mkdir(Path(sub).c_str(), 0755) == 0 || errno == EEXIST);
    WriteFile(Path("Dialog/Original/U.dlg"), u);
    WriteFile(Path("Dialog/Edited/U.dlg"), u);
    CTalkwrightDoc* doc = Open(t);
    ASSERT_NE(doc, nullptr);
    CNode* node = doc->FindNode(c.node);
    ASSERT_NE(node, nullptr);
    ActiveView()->selected = node;
    const size_t shown = ScriptedUser::History().size();
    if (c.rename.empty()) {
      for (int answer : c.answers) ScriptedUser::Queue(user::Answer(answer));
      doc->DeleteNode();
    } else {
      ScriptedUser::Queue(user::Type(D::IDC_NAME, c.rename), user::Click(IDOK));
      for (int answer : c.answers) ScriptedUser::Queue(user::Answer(answer));
      if (!c.changed) ScriptedUser::Queue(user::Click(IDCANCEL));  // the dialog stays up after No
      doc->EditNodeProperties();
    }
    std::vector<std::string> boxes;
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i) boxes.push_back(ScriptedUser::History()[i].text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(doc->FindNode(c.node) != nullptr, !c.changed);
    EXPECT_EQ(doc->IsModified(), c.changed);
    // Declined or refused, the folder plays as it did.
    if (!c.changed) {
      ASSERT_TRUE(doc->DoFileSave());
      EXPECT_EQ(EveryPath(folder, "Edited", "Start"), EveryPath(folder, "Original", "Start"));
      const std::vector<std::string> other = EveryPath(folder, "Original", "Other", "U.dlg");
      ASSERT_EQ(other.size(), 1u);
      EXPECT_NE(other[0].find("Tobel: Farewell.\n"), std::string::npos) << other[0];
      EXPECT_EQ(EveryPath(folder, "Edited", "Other", "U.dlg"), other);
    }
    app->CloseAllDocuments(TRUE);
  }
}


// An edit is saved as the writer made it, or not at all. Each row edits T.dlg
// through the boxes a writer uses and saves it; the file saved plays in
// TalkrunHost, on every path of choices, as the file the edit should make (for
// an edit refused, or declined at its question, the file as it was), and the
// boxes say what they should.
TEST_F(EditKeepsPlayTest, EachEditPlaysAsItSaysOrLeavesTheFileAsItWas) {
  const std::string hello = "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\n";
  const std::string start = Root() + hello + "NextNode=Bye\n[Bye]\n" + kBye;
  const std::string extra = start + "[Extra]\nSpeaker=Tobel\nLongText=Another writer's line.\n";
  const std::string changed = "T.dlg was changed by another program since it was opened. Replace it with this version?";
  // Two choices of the player's after Hub, whose links are lines of their own:
  // Side reaches P1 and P2 first.
  const std::string hub = [](const std::string& order) {
    return "[Root]\nController=Tobel\nController=PLAYER\nConversation=Side\nConversation=Start\n" + Speakers() +
           "[Side]\nSpeaker=Tobel\nEnabled=True\nLongText=Aside.\nNextNode=P1\nNextNode=P2\n"
           "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=Hello.\nNextNode=Hub\n"
           "[Hub]\nSpeaker=Tobel\nEnabled=True\nLongText=Pick one.\n" + order +
           "[P1]\nSpeaker=PLAYER\nEnabled=True\nShortText=one\nLongText=One.\n"
           "[P2]\nSpeaker=PLAYER\nEnabled=True\nShortText=two\nLongText=Two.\n";
  }("NextNode=P2\nNextNode=P1 // second\n");
  const std::string hubMoved = Replaced(hub, "NextNode=P2\nNextNode=P1 // second\n", "NextNode=P1 // second\nNextNode=P2\n");
  // [Yes] and [yes]: the game takes EnableNode=yes for the node it meets first, [Yes].
  const auto twins = [&](const std::string& big, const std::string& small, const std::string& enable) {
    return Root() + hello + "EnableNode=" + enable + "\nNextNode=" + big + "\nNextNode=" + small + "\n[" + big +
           "]\nSpeaker=Tobel\nLongText=big Yes\n[" + small + "]\nSpeaker=Tobel\nLongText=small yes\n";
  };
  const std::string stranded = Root() + hello + "EnableNode=B\nNextNode=A\n[A]\nSpeaker=Tobel\nEnabled=True\nLongText=Then A.\n"
                               "NextNode=B\n[B]\nSpeaker=Tobel\nLongText=Enabled by Start.\n";
  const std::string other = "[Root]\nController=Tobel\nConversation=Intro\n[Tobel]\nSpeaker=Tobel\n"
                            "[Intro]\nSpeaker=Tobel\nEnabled=True\nLongText=The other file's intro.\n";
  struct Case {
    const char* what;
    std::string text;                                   // T.dlg as opened
    std::string node;                                   // the node edited
    std::function<void(CTalkwrightDoc*)> edit;          // through the boxes; the answers queued
    std::vector<std::string> boxes;                     // the texts of the boxes that came
    std::string plays;                                  // the file the save should play as
    std::string onDisk;                                 // empty: the save writes; else the bytes left
  } cases[] = {
      {"another program's change, No", start, "Start",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Type(D::IDC_NAME, "Begin"), user::Click(IDOK));
         doc->EditNodeProperties();
         WriteFile(Path("Dialog/Edited/T.dlg"), extra);
         ScriptedUser::Queue(user::Answer(IDNO));
         EXPECT_FALSE(doc->DoFileSave());
         EXPECT_TRUE(doc->IsModified());
       },
       {changed}, extra, extra},
      {"another program's change, Yes", start, "Start",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Type(D::IDC_NAME, "Begin"), user::Click(IDOK));
         doc->EditNodeProperties();
         WriteFile(Path("Dialog/Edited/T.dlg"), extra);
         ScriptedUser::Queue(user::Answer(IDYES));
         EXPECT_TRUE(doc->DoFileSave());
       },
       {changed}, Replaced(Replaced(start, "[Start]", "[Begin]"), "Conversation=Start", "Conversation=Begin"), ""},
      {"another program's change, then a close that saves, No", start, "Start",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Type(D::IDC_NAME, "Begin"), user::Click(IDOK));
         doc->EditNodeProperties();
         WriteFile(Path("Dialog/Edited/T.dlg"), extra);
         ScriptedUser::Queue(user::Answer(IDYES), user::Answer(IDNO));
         EXPECT_FALSE(doc->SaveModified());
         EXPECT_TRUE(doc->IsModified());
       },
       {"Save changes to " + Path("Dialog/Edited/T.dlg") + "?", changed}, extra, extra},
      {"a link line moved up", hub, "Hub",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Select(D::IDC_PROPERTIES, 4), user::Click(D::IDC_MOVE_UP), user::Click(IDOK));
         doc->EditNodeProperties();
       },
       {}, hubMoved, ""},
      {"a link line moved down", hubMoved, "Hub",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Select(D::IDC_PROPERTIES, 3), user::Click(D::IDC_MOVE_DOWN), user::Click(IDOK));
         doc->EditNodeProperties();
       },
       {}, hub, ""},
      {"the small twin renamed", twins("Yes", "yes", "yes"), "yes",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Type(D::IDC_NAME, "Zed"), user::Click(IDOK));
         doc->EditNodeProperties();
       },
       {}, twins("Yes", "Zed", "yes"), ""},
      {"the big twin renamed", twins("Yes", "yes", "yes"), "Yes",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Type(D::IDC_NAME, "Zed"), user::Click(IDOK));
         doc->EditNodeProperties();
       },
       {}, twins("Zed", "yes", "Zed"), ""},
      {"a twin's line changed, its name kept", twins("Yes", "yes", "yes"), "yes",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::DoubleClick(D::IDC_PROPERTIES, 1), user::Type(P::IDC_VALUE, "small yes, said"), user::Click(IDOK),
                             user::Click(IDOK));
         doc->EditNodeProperties();
       },
       {}, Replaced(twins("Yes", "yes", "yes"), "LongText=small yes", "LongText=small yes, said"), ""},
      {"a topic renamed onto another file's topic, No", start, "Start",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Type(D::IDC_NAME, "Intro"), user::Click(IDOK), user::Answer(IDNO), user::Click(IDCANCEL));
         doc->EditNodeProperties();
       },
       {"[Start] is a topic, and Intro is a topic of Other.dlg too: when files of a folder hold one topic, the game plays the "
        "first of them by name for it, and the other is never played by that topic.\n\nRename it all the same?"},
       start, ""},
      {"a speaker without a Controller line", start, "Start",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::DoubleClick(D::IDC_PROPERTIES, 0), user::Type(P::IDC_VALUE, "Vessa"), user::Click(IDOK),
                             user::Answer(IDOK), user::Click(IDCANCEL), user::Click(IDCANCEL));
         doc->EditNodeProperties();
       },
       {"Speaker=Vessa names a speaker no Controller line of Root gives (a Controller line names a speaker's section, whose "
        "Speaker line names the speaker): the game would refuse to play the conversation, saying \"a speaker has no "
        "controller: Vessa\". Add the speaker's section and its Controller line first."},
       start, ""},
      {"an EnableNode line naming no node", start, "Start",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, DefinitionRow(*doc, "EnableNodeOnExit")),
                             user::Type(P::IDC_VALUE, "PLAYER"), user::Click(IDOK), user::Answer(IDOK),
                             user::Type(P::IDC_VALUE, "Nobody"), user::Click(IDOK), user::Answer(IDOK), user::Click(IDCANCEL),
                             user::Click(IDCANCEL));
         doc->EditNodeProperties();
       },
       {"EnableNodeOnExit=PLAYER names [PLAYER], a speaker's section (a Controller line of Root names it), which the game "
        "reads as the speaker: it is no node, and the line would enable nothing.",
        "EnableNodeOnExit=Nobody names no node: neither this file nor another file of its folder has a node named Nobody (in "
        "any letters), and the game would enable nothing."},
       start, ""},
      {"a tree whose delete leaves a node only an EnableNode line names", stranded, "A",
       [&](CTalkwrightDoc* doc) {
         ScriptedUser::Queue(user::Answer(IDYES), user::Answer(IDOK));
         doc->DeleteNode();
       },
       {"Do you want to delete the entire tree?\n\nNodes of the tree that lines outside it name stay, with the nodes they lead "
        "to, so that no line is left naming a node that is gone (links, EnableNode, DisableNode, AbortNode, ResumeNode and "
        "Controller lines):\n[Start] EnableNode=B",
        "The tree of [A] is not deleted: no conversation would lead any more to the nodes these lines name, and the game "
        "loads only the nodes its conversations lead to, so the lines would name no node of the loaded conversations:\n"
        "[Start] EnableNode=B"},
       stranded, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!app) ASSERT_TRUE(Start());
    for (const char* sub : {"Dialog", "Dialog/Original", "Dialog/Edited"})
      ASSERT_TRUE(mkdir(Path(sub).c_str(), 0755) == 0 || errno == EEXIST);
    for (const char* sub : {"Dialog/Original/Other.dlg", "Dialog/Edited/Other.dlg"}) WriteFile(Path(sub), other);
    // Names in other letters are named by a box as the file opens.
    if (c.text.find("[yes]") != std::string::npos) ScriptedUser::Queue(user::Answer(IDOK));
    CTalkwrightDoc* doc = Open(c.text);
    ASSERT_NE(doc, nullptr);
    WriteFile(Path("Dialog/Original/T.dlg"), c.plays);
    ActiveView()->selected = doc->FindNode(c.node);
    ASSERT_NE(ActiveView()->selected, nullptr);
    const size_t shown = ScriptedUser::History().size();
    c.edit(doc);
    std::vector<std::string> boxes;
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i)
      if (ScriptedUser::History()[i].kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(ScriptedUser::History()[i].text);
    EXPECT_EQ(boxes, c.boxes);
    if (c.onDisk.empty()) {
      // Refused or declined, nothing is changed, nor written.
      if (c.plays == c.text) EXPECT_FALSE(doc->IsModified());
      if (doc->IsModified()) ASSERT_TRUE(doc->DoFileSave());
      if (c.plays == c.text) EXPECT_EQ(ReadFile(Path("Dialog/Edited/T.dlg")), c.text);
    } else {
      EXPECT_EQ(ReadFile(Path("Dialog/Edited/T.dlg")), c.onDisk);
    }
    const std::string saved = ReadFile(Path("Dialog/Edited/T.dlg"));
    EXPECT_EQ(LinesNamingNothing(saved), std::vector<std::string>()) << saved;
    for (const std::string& topic : Topics(c.plays)) {
      if (topic == "Root" || topic == "Tobel" || topic == "PLAYER" || c.plays.find("Conversation=" + topic + "\n") == std::string::npos)
        continue;
      const std::vector<std::string> expected = EveryPath(folder, "Original", topic);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(EveryPath(folder, "Edited", topic), expected) << topic << "\n" << saved;
    }
    app->CloseAllDocuments(TRUE);
  }
}
}  // namespace
}  // namespace twtest
