// Every check of an edit asks which node a line names as the game's own
// look-up answers it, over the whole folder as the game reads it, with the
// documents open in the editor taken as they are in memory. One table walks each
// check (rename, delete, delete of a tree, a drag, Node Properties' line edits
// and moves, the values the property dialog takes) over folders of several files
// and over open documents not yet saved: each row makes its edit through the
// boxes a writer uses, the boxes say what the row says, and the folder saved
// plays in TalkrunHost, loaded whole, as the row says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "DialogInspection.h"
#include "PlayedConversation.h"
#include "TalkwrightTestApp.h"
#include "win32/FileStamp.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
using D = CNodePropertiesDialog;
using P = CPropertyProperties;
namespace cf = conversationfile;

const char kTobel[] = "[Root]\nController=Tobel\n";
const char kTobelSection[] = "[Tobel]\nSpeaker=Tobel\n";

// Selects node of doc in its tree, as the person does before an edit.
CNode* SelectNode(CTalkwrightDoc* doc, const std::string& node) {
  CNode* n = doc->FindNode(node);
  if (auto* view = dynamic_cast<CRecordingView*>(doc->GetNodeView())) view->selected = n;
  return n;
}

// Takes this process into a mount namespace of its own (in a user namespace of
// its own where it may not mount), its mounts private, so that a file a test
// mounts over another is seen by this process alone: "" once it is, else why
// it cannot be.
std::string BindMountsMadeHere() {
  static const std::string why = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) {
      const std::string alone = strerror(errno);
      const uid_t uid = geteuid();
      const gid_t gid = getegid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return "no mount namespace (" + alone + "), nor a user namespace to make one in (" + strerror(errno) + ")";
      auto put = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        out.close();
        return bool(out);
      };
      if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
          !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
        return "the user namespace's ids could not be mapped";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("the mounts could not be made private: ") + strerror(errno);
    return std::string();
  }();
  return why;
}

class FolderChecksTest : public AppTest {
 protected:
  // The folder Dialog/F: writes the files, opens those named in open (in that
  // order), and returns the documents by file name.
  std::map<std::string, CTalkwrightDoc*> Folder(const std::map<std::string, std::string>& files, const std::vector<std::string>& open) {
    std::map<std::string, CTalkwrightDoc*> docs;
    if (!app && !Start()) return docs;
    WriteFile(Path("Host.ini"), "[Core.System]\nDialogExt=dlg\n");
    for (const char* sub : {"Dialog", "Dialog/F"})
      if (mkdir(Path(sub).c_str(), 0755) != 0 && errno != EEXIST) return docs;
    // A file opened names the SoundFile lines its save will add: that box is answered.
    for (const auto& [name, text] : files)
      if (std::find(open.begin(), open.end(), name) != open.end()) {
        WriteConversation(Path("Dialog/F/" + name), text);
        // And the one that names node names which differ only in their letters.
        std::set<std::string> keys;
        bool twins = false;
        conversationfile::ForEachLine(text, [&](std::string_view line) {
          const conversationfile::Line read = conversationfile::ReadLine(line);
          if (read.Kind == conversationfile::LineKind::Section) twins |= !keys.insert(conversationfile::NameKey(read.Name)).second;
        });
        if (twins) ScriptedUser::Queue(user::Answer(IDOK));
      } else {
        WriteFile(Path("Dialog/F/" + name), text);
      }
    for (const std::string& name : open)
      docs[name] = dynamic_cast<CTalkwrightDoc*>(app->OpenDocumentFile(Path("Dialog/F/" + name).c_str()));
    return docs;
  }
  // The topic's play, the folder loaded whole, along the choices.
  std::string Played(const std::string& topic, const std::vector<int>& choices = {}) {
    const twtest::Played p = Play(folder, "F", topic, choices, "");
    return "exit " + std::to_string(p.code) + "\n" + p.transcript;
  }
};

// The edit of a row, made on the open documents, with the answers the row gives
// to the boxes it raises.
using Edit = std::function<void(std::map<std::string, CTalkwrightDoc*>&)>;

// Node Properties of node in doc, with steps (the dialog's clicks and typing),
// OK, and answers to the boxes after it; a box that refuses leaves the dialog
// up, which Cancel then closes.
Edit NodeBox(std::string doc, std::string node, std::vector<win32::UserAction> steps, std::vector<int> answers, bool closes) {
  return [=](std::map<std::string, CTalkwrightDoc*>& docs) {
    SelectNode(docs[doc], node);
    for (const win32::UserAction& a : steps) ScriptedUser::Queue(a);
    ScriptedUser::Queue(user::Click(IDOK));
    for (int answer : answers) ScriptedUser::Queue(user::Answer(answer));
    if (!closes) ScriptedUser::Queue(user::Click(IDCANCEL));
    docs[doc]->EditNodeProperties();
  };
}

// A line added in Node Properties: Add, the property's name (its row in the
// shipped Properties.txt) and value, OK.
std::vector<win32::UserAction> AddLineOf(const char* key, const std::string& value) {
  CTalkwrightDoc definitions;  // reads Properties.txt beside the program
  return {user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, DefinitionRow(definitions, key)), user::Type(P::IDC_VALUE, value),
          user::Click(IDOK)};
}

TEST_F(FolderChecksTest, EveryCheckAsksTheGamesLookUpOverTheFolderAndTheOpenDocuments) {
  struct Row {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> open;  // opened in this order; the edit's document among them
    Edit before;                    // edits left unsaved before the row's own; may be empty
    Edit edit;
    std::vector<std::string> boxes;        // the texts of the boxes the edit raises, in order
    std::string topic;                     // played before and after
    std::vector<int> choices;
    std::string playedAfter;               // the play after the edit, the documents saved; empty: as before
    std::map<std::string, std::string> saved;  // texts the saved files hold, by file
  };
  const std::string yesT = std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                           "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nEnableNode=yes\nNextNode=yes\n"
                           "[yes]\nSpeaker=Tobel\nLongText=small yes in T\n";
  const std::string yesA = std::string(kTobel) + "Conversation=Hi\n" + kTobelSection +
                           "[Hi]\nSpeaker=Tobel\nEnabled=True\nLongText=hi in A\nNextNode=Yes\n"
                           "[Yes]\nSpeaker=Tobel\nLongText=big yes in A\n";
  const std::string zedT = std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                           "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nNextNode=X\n"
                           "[X]\nSpeaker=Tobel\nEnabled=True\nLongText=x in T\n";
  const std::string zedZ = std::string(kTobel) + "Conversation=Top\n" + kTobelSection +
                           "[Top]\nSpeaker=Tobel\nEnabled=True\nLongText=top in Z\nEnableNode=Zed\nNextNode=Zed\n"
                           "[Zed]\nSpeaker=Tobel\nLongText=zed in Z\n";
  const std::string zedAsked =
      "[X] is renamed Zed in this file only: other files of its folder, which this rename does not change, have lines that "
      "name Zed, find another node by it now, and would find it in its place:\nZ.dlg [Top] EnableNode=Zed\n\nRename it all "
      "the same?";
  const std::string kitchen = std::string(kTobel) + "Conversation=Kitchen\n" + kTobelSection +
                              "[Kitchen]\nSpeaker=Tobel\nEnabled=True\nLongText=the kitchen\nNextNode=Stove\n"
                              "[Stove]\nSpeaker=Tobel\nEnabled=True\nLongText=the stove\n";
  const std::string inn = std::string(kTobel) + "Conversation=Inn\n" + kTobelSection +
                          "[Inn]\nSpeaker=Tobel\nEnabled=True\nLongText=the inn\n";
  const std::string deep = std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                           "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nNextNode=Mid\n"
                           "[Mid]\nSpeaker=Tobel\nEnabled=True\nLongText=middle\nNextNode=Deep\n"
                           "[Deep]\nSpeaker=Tobel\nLongText=deep down\n[Loose]\nSpeaker=Tobel\nLongText=loose\n";
  const std::string other = std::string(kTobel) + "Conversation=Other\n" + kTobelSection +
                            "[Other]\nSpeaker=Tobel\nEnabled=True\nLongText=other\nEnableNode=Deep\n";
  const std::string player = "[Root]\nController=PLAYER\nController=Mara\nConversation=Hi\n[PLAYER]\nSpeaker=PLAYER\n"
                             "Speaker=Mara\n[Mara]\nSpeaker=Mara\n[Hi]\nSpeaker=Mara\nEnabled=True\nLongText=hi from Mara\n";
  // A change of Node Properties' lines in the player's section, refused as it
  // would make Mara the player: the file keeps its lines as they were.
  auto playerRow = [&](const char* what, std::vector<win32::UserAction> steps) {
    return Row{what, {{"T.dlg", player}}, {"T.dlg"}, nullptr, NodeBox("T.dlg", "PLAYER", std::move(steps), {IDOK}, false),
               {"[PLAYER] cannot take these lines: the game would offer the lines of Mara as the player's choices: it makes "
                "the player of the speaker's section a Controller line names PLAYER (in any letters), and the first Speaker "
                "line of a speaker's section names the speaker it speaks for."},
               "Hi", {}, "", {{"T.dlg", "[PLAYER]\nSpeaker=PLAYER\nSpeaker=Mara\n"}}};
  };
  Row rows[] = {
      // T's yes is not the node its EnableNode=yes enables: the game meets A's Yes
      // first (A.dlg comes before T.dlg). Renamed, T's yes takes no line with it.
      {"a rename of a node that a look-up finds in another file first",
       {{"T.dlg", yesT}, {"A.dlg", yesA}}, {"T.dlg"}, nullptr,
       NodeBox("T.dlg", "yes", {user::Type(D::IDC_NAME, "Zed")}, {}, true), {}, "Start", {}, "",
       {{"T.dlg", "EnableNode=yes\nNextNode=Zed\n"}}},
      // Renamed Zed, T's X would be the node Z's EnableNode=Zed finds (T.dlg comes
      // before Z.dlg): the rename asks, and No leaves it.
      {"a rename onto a name another file's look-up finds there, No",
       {{"T.dlg", zedT}, {"Z.dlg", zedZ}}, {"T.dlg"}, nullptr,
       NodeBox("T.dlg", "X", {user::Type(D::IDC_NAME, "Zed")}, {IDNO}, false), {zedAsked}, "Top", {}, "", {}},
      {"a rename onto a name another file's look-up finds there, Yes",
       {{"T.dlg", zedT}, {"Z.dlg", zedZ}}, {"T.dlg"}, nullptr,
       NodeBox("T.dlg", "X", {user::Type(D::IDC_NAME, "Zed")}, {IDYES}, true), {zedAsked}, "Top", {},
       "exit 0\nTobel: top in Z\nLog: Enabling node (Zed)\nLog: EventTryNormalDialog\n(end of conversation)\n",
       {{"T.dlg", "[Zed]\n"}}},
      // T's EnableNode=Zed finds Z's Zed now (T has none); with T's X named Zed it
      // would find T's, which the game meets first: the rename is refused.
      {"a rename that would have a look-up of its own file find it in place of another file's node",
       {{"T.dlg", zedT + "EnableNode=Zed\n"}, {"Z.dlg", zedZ}}, {"T.dlg"}, nullptr,
       NodeBox("T.dlg", "X", {user::Type(D::IDC_NAME, "Zed")}, {IDOK}, false),
       {"[X] cannot be named Zed: renamed so, lines of this file would name another node than they name now, as the game "
        "finds a node by its name (the first of that name it meets, in any letters, going through the folder's files in "
        "name order):\n[X] EnableNode=Zed"},
       "Start", {}, "", {{"T.dlg", "[X]\n"}}},
      // U's EnableNode=Zed finds no node now; renamed Zed, T's X would be enabled
      // by it: the rename asks.
      {"a rename onto a name another file's look-up finds no node by, No",
       {{"T.dlg", zedT}, {"U.dlg", other.substr(0, other.find("EnableNode")) + "EnableNode=Zed\n"}}, {"T.dlg"}, nullptr,
       NodeBox("T.dlg", "X", {user::Type(D::IDC_NAME, "Zed")}, {IDNO}, false),
       {"[X] is renamed Zed in this file only: other files of its folder, which this rename does not change, have lines that "
        "name Zed, find no node by it now, and would find it:\nU.dlg [Other] EnableNode=Zed\n\nRename it all the same?"},
       "Other", {}, "", {{"T.dlg", "[X]\n"}}},
      // U's EnableNode=yes finds T's yes (T.dlg comes first); renamed, it would
      // find U's own Yes in its place.
      {"a rename of a node another file's look-up finds, which would then find another, No",
       {{"T.dlg", yesT}, {"U.dlg", other.substr(0, other.find("EnableNode")) + "EnableNode=yes\nNextNode=Yes\n"
                                       "[Yes]\nSpeaker=Tobel\nLongText=big yes in U\n"}},
       {"T.dlg"}, nullptr, NodeBox("T.dlg", "yes", {user::Type(D::IDC_NAME, "Zed")}, {IDNO}, false),
       {"[yes] is renamed Zed in this file only: other files of its folder, which this rename does not change, have lines "
        "that name it or another node now, and would name another node then:\nU.dlg [Other] EnableNode=yes\n\nRename it "
        "all the same?"},
       "Other", {}, "", {{"T.dlg", "[yes]\n"}}},
      // Inn's link to Kitchen is not saved yet: it counts as it stands in memory.
      {"a delete of a tree that an open document's unsaved line links to",
       {{"Kitchen.dlg", kitchen}, {"Inn.dlg", inn}}, {"Inn.dlg", "Kitchen.dlg"},
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         SelectNode(docs["Inn.dlg"], "Inn");
         ScriptedUser::Queue(user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, DefinitionRow(*docs["Inn.dlg"], "NextNode")),
                             user::Type(P::IDC_VALUE, "Kitchen.Kitchen"), user::Click(IDOK), user::Click(IDOK));
         docs["Inn.dlg"]->EditNodeProperties();
       },
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         SelectNode(docs["Kitchen.dlg"], "Kitchen");
         ScriptedUser::Queue(user::Answer(IDOK));
         docs["Kitchen.dlg"]->DeleteNode();
       },
       {"[Kitchen] is not deleted: these lines name it, or nodes that lead back to it, and would be left naming no node:\n"
        "Inn.dlg [Inn] NextNode=Kitchen.Kitchen"},
       "Inn", {}, "exit 0\nTobel: the inn\nTobel: the kitchen\nTobel: the stove\nLog: EventTryNormalDialog\n(end of conversation)\n",
       {{"Kitchen.dlg", "[Kitchen]\n"}}},
      // And a line that stands on disk but is gone from the open document counts no more.
      {"a delete of a tree that a line on disk links to, gone from its open document",
       {{"Kitchen.dlg", kitchen}, {"Inn.dlg", inn + "NextNode=Kitchen.Kitchen\n"}}, {"Inn.dlg", "Kitchen.dlg"},
       NodeBox("Inn.dlg", "Inn", {user::Select(D::IDC_PROPERTIES, 3), user::Click(D::IDC_DELETE)}, {}, true),
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         SelectNode(docs["Kitchen.dlg"], "Kitchen");
         ScriptedUser::Queue(user::Answer(IDYES));
         docs["Kitchen.dlg"]->DeleteNode();
       },
       {"Do you want to delete the entire tree?"}, "Inn", {},
       "exit 0\nTobel: the inn\nLog: EventTryNormalDialog\n(end of conversation)\n", {}},
      // A rename asks about a line of another open document that is not saved yet.
      {"a rename of a node that an open document's unsaved line names, No",
       {{"T.dlg", std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                      "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nNextNode=Bye\n[Bye]\nSpeaker=Tobel\nLongText=bye\n"},
        {"U.dlg", other.substr(0, other.find("EnableNode"))}},
       {"U.dlg", "T.dlg"}, NodeBox("U.dlg", "Other", AddLineOf("EnableNode", "Bye"), {}, true),
       NodeBox("T.dlg", "Bye", {user::Type(D::IDC_NAME, "Later")}, {IDNO}, false),
       {"[Bye] is renamed Later in this file only: other files of its folder, which this rename does not change, have lines "
        "that name it, and would name no node:\nU.dlg [Other] EnableNode=Bye\n\nRename it all the same?"},
       "Other", {}, "exit 0\nTobel: other\nLog: Enabling node (Bye)\nLog: EventTryNormalDialog\n(end of conversation)\n",
       {{"T.dlg", "[Bye]\n"}}},
      // N's children take its place in reverse order: B's Yes would come before
      // A's yes in the game's walk, and Start's EnableNode=yes would find it.
      {"a delete without the children that would have a look-up find another node",
       {{"T.dlg", std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                      "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nEnableNode=yes\nNextNode=N\n"
                      "[N]\nSpeaker=Tobel\nEnabled=True\nLongText=n\nNextNode=A\nNextNode=B\n"
                      "[A]\nSpeaker=Tobel\nEnabled=True\nLongText=a\nNextNode=yes\n"
                      "[B]\nSpeaker=Tobel\nLongText=b\nNextNode=Yes\n"
                      "[yes]\nSpeaker=Tobel\nLongText=small yes\n[Yes]\nSpeaker=Tobel\nLongText=big yes\n"}},
       {"T.dlg"}, nullptr,
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         SelectNode(docs["T.dlg"], "N");
         ScriptedUser::Queue(user::Answer(IDNO), user::Answer(IDOK));
         docs["T.dlg"]->DeleteNode();
       },
       {"Do you want to delete the entire tree?\n\nNodes of the tree that lines outside it name stay, with the nodes they lead "
        "to, so that no line is left naming a node that is gone (links, EnableNode, DisableNode, AbortNode, ResumeNode and "
        "Controller lines):\n[Start] EnableNode=yes",
        "[N] is not deleted: these lines would find another node by the name they give than they find now (the game looks a "
        "name up in the order its conversations meet the nodes), and the game would play that one in its place:\n"
        "[Start] EnableNode=yes"},
       "Start", {}, "", {{"T.dlg", "[N]\n"}}},
      // Root goes only with the file's topics: a node outside the tree that links
      // into it would keep Start, and without Root the game plays nothing of it.
      {"a delete of Root's tree that a node outside it links into",
       {{"T.dlg", std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                      "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nNextNode=Mara\n"
                      "[Mara]\nSpeaker=Tobel\nEnabled=True\nLongText=Mara's line\n[Aside]\nNextNode=Start\n"}},
       {"T.dlg"}, nullptr,
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         SelectNode(docs["T.dlg"], "Root");
         ScriptedUser::Queue(user::Answer(IDOK));
         docs["T.dlg"]->DeleteNode();
       },
       {"The tree of Root is not deleted: the game reads a file's speakers and topics from Root, and without it would play the "
        "nodes left as one conversation from the first of them, with no speakers. These stay, as lines outside the tree name "
        "them or Root leads to them apart from the tree:\n[Aside] NextNode=Start"},
       "Start", {}, "", {{"T.dlg", "[Root]\n"}}},
      // Line is the only node of Start's conversation that names a speaker: the
      // game plays Start now, and would refuse it without Line.
      {"a delete of the only line of a conversation that names a speaker",
       {{"T.dlg", std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                      "[Start]\nEnabled=True\nLongText=hello\nNextNode=Line\n"
                      "[Line]\nSpeaker=Tobel\nEnabled=True\nLongText=the line\n"}},
       {"T.dlg"}, nullptr,
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         SelectNode(docs["T.dlg"], "Line");
         ScriptedUser::Queue(user::Answer(IDOK));
         docs["T.dlg"]->DeleteNode();
       },
       {"[Line] is not deleted: no line of Start would name a speaker, and the game would refuse to play it."},
       "Start", {}, "", {{"T.dlg", "[Line]\nSpeaker=Tobel\n"}}},
      // Deep's tree goes but for Deep, which U's unsaved line names: with Mid gone
      // nothing leads to Deep, and the game would not load it.
      {"a delete of a tree that would strand an open document's unsaved line",
       {{"T.dlg", deep}, {"U.dlg", other.substr(0, other.find("EnableNode"))}}, {"U.dlg", "T.dlg"},
       NodeBox("U.dlg", "Other", AddLineOf("EnableNode", "Deep"), {}, true),
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         SelectNode(docs["T.dlg"], "Mid");
         ScriptedUser::Queue(user::Answer(IDYES), user::Answer(IDOK));
         docs["T.dlg"]->DeleteNode();
       },
       {"Do you want to delete the entire tree?\n\nNodes of the tree that lines outside it name stay, with the nodes they lead "
        "to, so that no line is left naming a node that is gone (links, EnableNode, DisableNode, AbortNode, ResumeNode and "
        "Controller lines):\nU.dlg [Other] EnableNode=Deep",
        "The tree of [Mid] is not deleted: no conversation would lead any more to the nodes these lines name, and the game "
        "loads only the nodes its conversations lead to, so the lines would name no node of the loaded conversations:\n"
        "U.dlg [Other] EnableNode=Deep"},
       "Start", {}, "", {{"T.dlg", "[Mid]\nSpeaker=Tobel\nEnabled=True\nLongText=middle\nNextNode=Deep\n"}}},
      // The game makes the player of the section Controller=PLAYER names, and that
      // section speaks for its first Speaker line's name: Mara's first there, her
      // lines would be offered as choices.
      playerRow("Move Up of a speaker's section's second Speaker line",
                {user::Select(D::IDC_PROPERTIES, 1), user::Click(D::IDC_MOVE_UP)}),
      playerRow("Move Down of a speaker's section's first Speaker line",
                {user::Select(D::IDC_PROPERTIES, 0), user::Click(D::IDC_MOVE_DOWN)}),
      playerRow("a delete of a speaker's section's first Speaker line",
                {user::Select(D::IDC_PROPERTIES, 0), user::Click(D::IDC_DELETE)}),
      playerRow("an edit of a speaker's section's first Speaker line to the other",
                {user::Select(D::IDC_PROPERTIES, 0), user::Click(D::IDC_EDIT), user::Type(P::IDC_VALUE, "Mara"), user::Click(IDOK)}),
      // Deep is loaded only through Mid: dragged under Loose, which no conversation
      // leads to, it would not be, and U's EnableNode=Deep would name nothing.
      {"a drag that would leave another file's look-up naming no node",
       {{"T.dlg", deep}, {"U.dlg", other}}, {"T.dlg"}, nullptr,
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         ScriptedUser::Queue(user::Answer(IDOK));
         docs["T.dlg"]->ReparentNode(docs["T.dlg"]->FindNode("Loose"), docs["T.dlg"]->FindNode("Deep"));
       },
       {"[Deep] is not moved under [Loose]: no conversation would lead any more to the nodes these lines name, and the game "
        "loads only the nodes its conversations lead to, so the lines would name no node of the loaded conversations:\n"
        "U.dlg [Other] EnableNode=Deep"},
       "Other", {}, "", {{"T.dlg", "[Mid]\nSpeaker=Tobel\nEnabled=True\nLongText=middle\nNextNode=Deep\n"}}},
      // A drag takes every line of the old parent that links to the node: after
      // it nothing would lead to C, which Start's EnableNode=C names.
      {"a drag of a node its parent links to twice, onto a node no conversation leads to",
       {{"T.dlg", std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                      "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nEnableNode=C\nNextNode=C\nNextNode=C // again\n"
                      "[C]\nSpeaker=Tobel\nLongText=c\n[Loose]\nSpeaker=Tobel\nLongText=loose\n"}},
       {"T.dlg"}, nullptr,
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         ScriptedUser::Queue(user::Answer(IDOK));
         docs["T.dlg"]->ReparentNode(docs["T.dlg"]->FindNode("Loose"), docs["T.dlg"]->FindNode("C"));
       },
       {"[C] is not moved under [Loose]: no conversation would lead any more to the nodes these lines name, and the game "
        "loads only the nodes its conversations lead to, so the lines would name no node of the loaded conversations:\n"
        "[Start] EnableNode=C"},
       "Start", {}, "", {{"T.dlg", "NextNode=C\nNextNode=C // again\n"}}},
      // The property dialog takes a look-up's name, or a link's, by what the game
      // finds over the folder.
      {"the property dialog's values, as the game finds them over the folder",
       {{"T.dlg", deep}, {"U.dlg", other + "[Far]\nSpeaker=Tobel\nLongText=far\n"}}, {"T.dlg"}, nullptr,
       [](std::map<std::string, CTalkwrightDoc*>& docs) {
         CTalkwrightDoc* doc = docs["T.dlg"];
         SelectNode(doc, "Start");
         std::vector<win32::UserAction> steps;
         for (auto [key, value, refused] :
              std::vector<std::tuple<const char*, const char*, bool>>{{"EnableNode", "Far", true},
                                                                      {"EnableNode", "other", false},
                                                                      {"NextNode", "U.Nowhere", true},
                                                                      {"NextNode", "V.Other", true},
                                                                      {"NextNode", "u.Other", false},
                                                                      {"Speaker", "Vessa", true}}) {
           steps.insert(steps.end(), {user::Click(D::IDC_ADD), user::Select(P::IDC_NAMES, DefinitionRow(*doc, key)),
                                      user::Type(P::IDC_VALUE, value), user::Click(IDOK)});
           if (refused) steps.insert(steps.end(), {user::Answer(IDOK), user::Click(IDCANCEL)});
         }
         for (const win32::UserAction& a : steps) ScriptedUser::Queue(a);
         ScriptedUser::Queue(user::Click(IDOK));
         doc->EditNodeProperties();
       },
       {"EnableNode=Far names U.dlg [Far], which no conversation of the folder leads to: the game loads only the nodes its "
        "conversations lead to, and the line would enable nothing.",
        "NextNode=U.Nowhere links to no node: U.dlg has no node named Nowhere.",
        "NextNode=V.Other links to no node: the folder has no file V.dlg.",
        "Speaker=Vessa names a speaker no Controller line of Root gives (a Controller line names a speaker's section, whose "
        "Speaker line names the speaker): the game would refuse to play the conversation, saying \"a speaker has no "
        "controller: Vessa\". Add the speaker's section and its Controller line first."},
       "Start", {}, "exit 0\nTobel: hello\nLog: Enabling node (other)\nTobel: middle\nLog: EventTryNormalDialog\n(end of conversation)\n",
       {{"T.dlg", "EnableNode=other\nNextNode=u.Other\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::map<std::string, CTalkwrightDoc*> docs = Folder(row.files, row.open);
    ASSERT_EQ(docs.size(), row.open.size());
    for (const auto& [name, doc] : docs) ASSERT_NE(doc, nullptr) << name;
    // What plays before: the folder as written. (A row with edits before its own
    // says what plays after.)
    const std::string before = Played(row.topic, row.choices);
    if (row.before) row.before(docs);
    const size_t shown = ScriptedUser::History().size();
    row.edit(docs);
    std::vector<std::string> boxes;
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i) boxes.push_back(ScriptedUser::History()[i].text);
    EXPECT_EQ(boxes, row.boxes);
    for (const auto& [name, doc] : docs)
      if (doc->IsModified()) ASSERT_TRUE(doc->DoFileSave()) << name;
    EXPECT_EQ(Played(row.topic, row.choices), row.playedAfter.empty() ? before : row.playedAfter) << "before:\n" << before;
    for (const auto& [name, text] : row.saved) {
      const std::string saved = ReadFile(Path("Dialog/F/" + name));
      EXPECT_NE(saved.find(text), std::string::npos) << name << " lacks:\n" << text << "\nit holds:\n" << saved;
    }
    app->CloseAllDocuments(TRUE);
    std::error_code ec;
    std::filesystem::remove_all(Path("Dialog"), ec);
  }
}

// The folder's files are read once and kept from one edit to the next: between
// two edits, a file another program changed is read again (written over at its
// size in the same instant, or replaced by a new file) and one left alone, or
// written again with the same bytes, is not; a file added is read, and one
// removed is gone, whether the files were written just now or long before. The
// second edit's checks see the folder as it is then.
TEST_F(FolderChecksTest, TheFolderIsReadOnceAndAgainWhereAnotherProgramChangedIt) {
  const std::string zedT = std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                           "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nNextNode=X\n"
                           "[X]\nSpeaker=Tobel\nEnabled=True\nLongText=x in T\n";
  const std::string zedZ = std::string(kTobel) + "Conversation=Top\n" + kTobelSection +
                           "[Top]\nSpeaker=Tobel\nEnabled=True\nLongText=top in Z\nEnableNode=Zed\nNextNode=Zed\n"
                           "[Zed]\nSpeaker=Tobel\nLongText=zed in Z\n";
  // Z as another program leaves it: the same size, its node named Zap, so that
  // its EnableNode=Zed finds none.
  std::string zapZ = zedZ;
  zapZ.replace(zapZ.find("NextNode=Zed"), 12, "NextNode=Zap");
  zapZ.replace(zapZ.find("[Zed]"), 5, "[Zap]");
  ASSERT_EQ(zapZ.size(), zedZ.size());
  const std::string kitchen = std::string(kTobel) + "Conversation=Kitchen\n" + kTobelSection +
                              "[Kitchen]\nSpeaker=Tobel\nEnabled=True\nLongText=the kitchen\n";
  const std::string otherA = std::string(kTobel) + "Conversation=Other\n" + kTobelSection +
                             "[Other]\nSpeaker=Tobel\nEnabled=True\nLongText=other\nEnableNode=Zed\n";
  const std::string head = "[Y] is renamed Zed in this file only: other files of its folder, which this rename does not change, "
                           "have lines that name Zed, ";
  const std::string tail = "\n\nRename it all the same?";
  // The box while Z's Zed is its own, and after another program renamed it Zap.
  const std::string zedBox = head + "find another node by it now, and would find it in its place:\nZ.dlg [Top] EnableNode=Zed" + tail;
  const std::string zapBox = head + "find no node by it now, and would find it:\nZ.dlg [Top] EnableNode=Zed" + tail;
  auto at = [&](const char* name) { return Path("Dialog/F/") + name; };
  // Z written as Zap through its name in Dialog/Elsewhere.
  auto writeElsewhere = [&] { std::ofstream(Path("Dialog/Elsewhere/Z.dlg"), std::ios::binary | std::ios::trunc) << zapZ; };
  struct Row {
    const char* what;
    std::function<void()> change;  // what another program does between the two edits
    std::vector<std::string> kept;  // files whose reading the second edit takes as it was
    std::vector<std::string> read;  // files read again, or anew
    std::string box;                // what the second edit's rename asks; empty: it is taken
    // Whether the second edit looks at the whole folder again (its watch could
    // not tell the names changed), else only at the names changed.
    bool whole = false;
    std::function<void()> first;  // what another program did before the folder was read; may be empty
  } rows[] = {
      {"every file left alone", [] {}, {"K.dlg", "Z.dlg"}, {},
       zedBox},
      {"a file written again with the same bytes", [&] { WriteFile(at("K.dlg"), kitchen); }, {"K.dlg", "Z.dlg"}, {},
       zedBox},
      {"a file written over at its size, its time of change put back",
       [&] {
         struct stat st {};
         ASSERT_EQ(stat(at("Z.dlg").c_str(), &st), 0);
         WriteFile(at("Z.dlg"), zapZ);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, at("Z.dlg").c_str(), times, 0), 0);
       },
       {"K.dlg"}, {"Z.dlg"}, zapBox},
      {"a file replaced by another of its name",
       [&] {
         WriteFile(at("Z.new"), zapZ);
         ASSERT_EQ(rename(at("Z.new").c_str(), at("Z.dlg").c_str()), 0);
       },
       {"K.dlg"}, {"Z.dlg"}, zapBox},
      {"a file replaced by one moved in from outside the folder",
       [&] {
         WriteFile(Path("Dialog/Z.dlg"), zapZ);
         ASSERT_EQ(rename(Path("Dialog/Z.dlg").c_str(), at("Z.dlg").c_str()), 0);
       },
       {"K.dlg"}, {"Z.dlg"}, zapBox},
      // (The game reads the folder's own files, not those of a folder in it.)
      {"a folder made in the folder, of the files' extension, a file added in it",
       [&] {
         ASSERT_EQ(mkdir(at("Old.dlg").c_str(), 0755), 0);
         WriteFile(at("Old.dlg/A.dlg"), otherA);
       },
       {"K.dlg", "Z.dlg"}, {},
       zedBox},
      {"a file removed", [&] { ASSERT_EQ(unlink(at("Z.dlg").c_str()), 0); }, {"K.dlg"}, {}, ""},
      // (Of the two, one is the last the folder lists, whatever its order.)
      {"the other file removed", [&] { ASSERT_EQ(unlink(at("K.dlg").c_str()), 0); }, {"Z.dlg"}, {},
       zedBox},
      {"a file added", [&] { WriteFile(at("A.dlg"), otherA); }, {"K.dlg", "Z.dlg"}, {"A.dlg"},
       head + "find another node by it now, and would find it in its place:\nA.dlg [Other] EnableNode=Zed\n"
              "Z.dlg [Top] EnableNode=Zed" + tail},
      {"a file changed among more changes than the folder's watch tells by name",
       [&] {
         for (int i = 0; i < 600; ++i) WriteFile(at(("Note" + std::to_string(i) + ".txt").c_str()), "a note\n");
         WriteFile(at("Z.dlg"), zapZ);
       },
       {"K.dlg"}, {"Z.dlg"}, zapBox, true},
      // (The folder above it moved: the folder itself is never told it moved.)
      {"the folder moved away with the folder above it and a copy put in its place, a file of it changed",
       [&] {
         const std::string folder = Path("Dialog");
         ASSERT_EQ(rename(folder.c_str(), (folder + ".old").c_str()), 0);
         std::filesystem::copy(folder + ".old", folder, std::filesystem::copy_options::recursive);
         WriteFile(at("Z.dlg"), zapZ);
       },
       {"K.dlg"}, {"Z.dlg"}, zapBox, true},
      // (No watch of the folder hears a write through the other name.)
      {"a file with a name in another folder too, written through that name",
       writeElsewhere,
       {"K.dlg"}, {"Z.dlg"}, zapBox, false,
       [&] {
         ASSERT_EQ(mkdir(Path("Dialog/Elsewhere").c_str(), 0755), 0);
         ASSERT_EQ(link(at("Z.dlg").c_str(), Path("Dialog/Elsewhere/Z.dlg").c_str()), 0);
       }},
      // (Nor one through the file a link of the folder names.)
      {"a file that is a link to a file in another folder, that file written",
       writeElsewhere,
       {"K.dlg"}, {"Z.dlg"}, zapBox, false,
       [&] {
         ASSERT_EQ(mkdir(Path("Dialog/Elsewhere").c_str(), 0755), 0);
         ASSERT_EQ(rename(at("Z.dlg").c_str(), Path("Dialog/Elsewhere/Z.dlg").c_str()), 0);
         ASSERT_EQ(symlink("../Elsewhere/Z.dlg", at("Z.dlg").c_str()), 0);
       }},
  };
  // The files as just written, whose stamps know their bytes, and as files
  // written long before, known by their status alone.
  for (const bool old : {false, true})
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.what) + (old ? ", the files old" : ""));
    const int64_t window = win32::SetRecentChangeWindow(old ? 0 : 3'000'000'000);
    struct Restore {
      int64_t window;
      ~Restore() { win32::SetRecentChangeWindow(window); }
    } restore{window};
    std::map<std::string, CTalkwrightDoc*> docs = Folder({{"T.dlg", zedT}, {"Z.dlg", zedZ}, {"K.dlg", kitchen}}, {"T.dlg"});
    CTalkwrightDoc* doc = docs["T.dlg"];
    ASSERT_NE(doc, nullptr);
    if (row.first) row.first();
    // The first edit reads the folder.
    const size_t shown = ScriptedUser::History().size();
    NodeBox("T.dlg", "X", {user::Type(D::IDC_NAME, "Y")}, {}, true)(docs);
    ASSERT_EQ(ScriptedUser::History().size(), shown);
    ASSERT_NE(doc->FindNode("Y"), nullptr);
    std::map<std::string, const conversationfile::FolderFile*> first;
    for (const auto& file : doc->FolderFiles()->files) first[file->Name()] = file.get();
    ASSERT_EQ(first.size(), 2u);
    row.change();
    const size_t looks = doc->FolderLooks(), passes = doc->FolderPasses();
    // The second: answered No, its box then cancelled.
    NodeBox("T.dlg", "Y", {user::Type(D::IDC_NAME, "Zed")}, row.box.empty() ? std::vector<int>{} : std::vector<int>{IDNO},
            row.box.empty())(docs);
    std::vector<std::string> boxes;
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i) boxes.push_back(ScriptedUser::History()[i].text);
    EXPECT_EQ(boxes, row.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.box});
    EXPECT_EQ(doc->FindNode("Zed") != nullptr, row.box.empty());
    // Every check of its OK, and the rewrite of a rename taken, looked at the
    // folder's files once.
    EXPECT_EQ(doc->FolderLooks() - looks, 1u);
    EXPECT_EQ(doc->FolderPasses() - passes, row.whole ? 1u : 0u);
    std::map<std::string, const conversationfile::FolderFile*> second;
    for (const auto& file : doc->FolderFiles()->files) second[file->Name()] = file.get();
    std::vector<std::string> kept, read;
    for (const auto& [name, file] : second) (first.count(name) && first[name] == file ? kept : read).push_back(name);
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(read, row.read);
    app->CloseAllDocuments(TRUE);
    std::error_code ec;
    std::filesystem::remove_all(Path("Dialog"), ec);
    std::filesystem::remove_all(Path("Dialog.old"), ec);
  }
}

// What another program changes with no change of the folder's watch to tell it
// (a write through a hard link made after the folder was read, in the folder or
// in another, through a shared mapping of a file opened before, a file mounted
// over the name), between two edits: each kind of edit decides as it decides
// when the folder is opened after the change, a fresh start.
TEST_F(FolderChecksTest, AChangeNoWatchHearsIsSeenByTheNextEditAsAFreshStartSeesIt) {
  const std::string a = std::string(kTobel) + "Conversation=Start\n" + kTobelSection +
                        "[Start]\nSpeaker=Tobel\nEnabled=True\nLongText=hello\nNextNode=X\nNextNode=Mid\n"
                        "[X]\nSpeaker=Tobel\nLongText=x\n[Mid]\nSpeaker=Tobel\nLongText=middle\nNextNode=Deep\n"
                        "[Deep]\nSpeaker=Tobel\nLongText=deep\n[Loose]\nSpeaker=Tobel\nLongText=loose\n";
  // B as another program leaves it: linking into A's X, looking up A's Deep
  // and A050 (the name Add Node gives next in A, its counter set to 50), its
  // Zed named Zap; of the size it had.
  const std::string bNow = "[Root]\nConversation=Top\n[Top]\nSpeaker=Tobel\nEnabled=True\nLongText=top\n"
                           "EnableNode=Deep\nEnableNode=A050\nNextNode=A.X\n[Zap]\nSpeaker=Tobel\nLongText=zed\n";
  std::string bWas = "[Root]\nConversation=Top\n[Top]\nSpeaker=Tobel\nEnabled=True\nLongText=top\nNextNode=Zed\n"
                     "[Zed]\nSpeaker=Tobel\nLongText=zed\n";
  bWas.insert(bWas.find("LongText=top") + 12, std::string(bNow.size() - bWas.size(), '.'));
  ASSERT_EQ(bWas.size(), bNow.size());
  auto at = [&](const char* name) { return Path("Dialog/F/") + name; };
  const std::string elsewhere = Path("Dialog/Elsewhere");
  // bNow written over the file at path where it stands, the file neither
  // truncated nor its name touched.
  auto writeInPlace = [&](const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(pwrite(fd, bNow.data(), bNow.size(), 0), ssize_t(bNow.size()));
    close(fd);
  };
  int mapped = -1;  // B.dlg, opened by the other program before the folder was read
  bool mounted = false;
  struct Change {
    const char* what;
    std::function<void()> first;  // before the folder is read; may be empty
    std::function<void()> now;    // between the two edits
    std::string cannot;           // why the change cannot be made here (set by first)
    bool readFirst = true;        // B was a conversation to the first reading
  } changes[] = {
      {"a hard link made in the folder after the reading, written in place", nullptr,
       [&] {
         ASSERT_EQ(link(at("B.dlg").c_str(), at("B.bak").c_str()), 0);
         writeInPlace(at("B.bak"));
       }},
      {"a hard link made in another folder after the reading, written in place", nullptr,
       [&] {
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
         ASSERT_EQ(link(at("B.dlg").c_str(), (elsewhere + "/B.dlg").c_str()), 0);
         writeInPlace(elsewhere + "/B.dlg");
       }},
      {"a write through a shared mapping of the file, synced and unmapped",
       [&] { mapped = open(at("B.dlg").c_str(), O_RDWR | O_CLOEXEC); },
       [&] {
         ASSERT_GE(mapped, 0);
         void* bytes = mmap(nullptr, bNow.size(), PROT_READ | PROT_WRITE, MAP_SHARED, mapped, 0);
         ASSERT_NE(bytes, MAP_FAILED);
         std::memcpy(bytes, bNow.data(), bNow.size());
         EXPECT_EQ(msync(bytes, bNow.size(), MS_SYNC), 0);
         EXPECT_EQ(munmap(bytes, bNow.size()), 0);
       }},
      {"a file of another folder mounted over the name (a bind mount)", nullptr,
       [&] {
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
         WriteFile(elsewhere + "/B.dlg", bNow);
         ASSERT_EQ(mount((elsewhere + "/B.dlg").c_str(), at("B.dlg").c_str(), nullptr, MS_BIND, nullptr), 0)
             << strerror(errno);
         mounted = true;
       },
       BindMountsMadeHere()},
      // Names the first reading could not take: the file they come to name is
      // made or written in another folder.
      {"a link to a file of another folder not there at the reading, the file then made",
       [&] {
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
         ASSERT_EQ(unlink(at("B.dlg").c_str()), 0);
         ASSERT_EQ(symlink("../Elsewhere/B.dlg", at("B.dlg").c_str()), 0);
       },
       [&] { WriteFile(elsewhere + "/B.dlg", bNow); }, "", false},
      {"a file holding a NUL byte at the reading, written in place through its hard link in another folder",
       [&] {
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
         std::string nul = bWas;
         nul[nul.find("top")] = '\0';
         WriteFile(at("B.dlg"), nul);
         ASSERT_EQ(link(at("B.dlg").c_str(), (elsewhere + "/B.dlg").c_str()), 0);
       },
       [&] { writeInPlace(elsewhere + "/B.dlg"); }, "", false},
  };
  // Each edit's decision: the text its box shows (a box of the checks is
  // answered No), and the document it leaves.
  using Edit = std::function<std::string(CTalkwrightDoc&)>;
  const struct Action {
    const char* what;
    Edit edit;
  } actions[] = {
      {"a rename of X",
       [](CTalkwrightDoc& doc) {
         CNode* x = doc.FindNode("X");
         return doc.RenameFault(x, "X2") + doc.RenameElsewhere(x, "X2");
       }},
      {"a delete of X",
       [](CTalkwrightDoc& doc) {
         SelectNode(&doc, "X");
         doc.DeleteNode();
         return std::string();
       }},
      {"a look-up typed, EnableNode=Zed",
       [](CTalkwrightDoc& doc) { return doc.LookupLineFault("Start", "EnableNode", "Zed"); }},
      {"Add Node under Start",
       [](CTalkwrightDoc& doc) {
         SelectNode(&doc, "Start");
         CNode::SetCounter(50);
         ScriptedUser::Queue(user::Click(IDOK));
         doc.AddNode();
         return std::string();
       }},
      {"a drag of Deep onto Lone, which no conversation leads to",
       [](CTalkwrightDoc& doc) {
         doc.ReparentNode(doc.FindNode("Lone"), doc.FindNode("Deep"));
         return std::string();
       }},
  };
  // One session: the folder written, A opened, a first edit (Loose named Lone)
  // that reads the folder, the change (none: B written so before A is opened),
  // then the action; what its boxes said and the document it left.
  auto session = [&](Change* change, const Action& action) {
    std::string said;
    std::map<std::string, CTalkwrightDoc*> docs = Folder({{"A.dlg", a}, {"B.dlg", change ? bWas : bNow}}, {"A.dlg"});
    CTalkwrightDoc* doc = docs["A.dlg"];
    if (!doc) return said + "A.dlg not opened";
    if (change && change->first) change->first();
    NodeBox("A.dlg", "Loose", {user::Type(D::IDC_NAME, "Lone")}, {}, true)(docs);
    const auto read = doc->FolderFiles();
    EXPECT_TRUE(read->at.count("B.dlg") == (!change || change->readFirst) && doc->FindNode("Lone"));
    if (change) change->now();
    const size_t shown = ScriptedUser::History().size();
    said += action.edit(*doc) + "\n----\n";
    ScriptedUser::TakePending();
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i) said += ScriptedUser::History()[i].text + "\n----\n";
    for (const CNode* n : doc->Nodes()) {
      said += "[" + n->GetName().Std() + "] under " + (n->GetParent() ? n->GetParent()->GetName().Std() : "none") + ":";
      for (const CProperty* p : n->Properties()) said += " " + p->GetName().Std() + "=" + p->GetValue().Std();
      said += "\n";
    }
    app->CloseAllDocuments(TRUE);
    if (mapped >= 0) close(mapped);
    mapped = -1;
    if (mounted) EXPECT_EQ(umount2(at("B.dlg").c_str(), MNT_DETACH), 0);
    mounted = false;
    std::error_code ec;
    std::filesystem::remove_all(Path("Dialog"), ec);
    return said;
  };
  ScriptedUser::SetMessageBoxAutoAnswer(IDNO);
  // Files known by their status alone, as files written long before are.
  const int64_t window = win32::SetRecentChangeWindow(0);
  for (const Action& action : actions) {
    SCOPED_TRACE(action.what);
    const std::string fresh = session(nullptr, action);
    for (Change& change : changes) {
      SCOPED_TRACE(change.what);
      if (!change.cannot.empty()) continue;
      EXPECT_EQ(session(&change, action), fresh);
    }
  }
  win32::SetRecentChangeWindow(window);
  ScriptedUser::SetMessageBoxAutoAnswer(0);
  for (const Change& change : changes)
    if (!change.cannot.empty()) GTEST_SKIP() << "not run: " << change.what << ": " << change.cannot;
}

// The checks of a rename, of Node Properties' lines, of a drag and of a typed
// look-up or Speaker line read the files of the folder that bear on the
// document (ReadingFor) once the whole folder was read: over random folders
// whose files share names, topics, targets and speakers, look names up in each
// other and link into each other, each check says exactly what it says over
// the whole folder, and the rename rewrites the same lines.
TEST_F(FolderChecksTest, ChecksOverTheFilesThatBearOnAnEditSayWhatTheWholeFolderSays) {
  // TALKWRIGHT_FOLDER_SEED runs another seed.
  const char* seedText = std::getenv("TALKWRIGHT_FOLDER_SEED");
  const uint32_t seed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20261215u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const std::vector<std::string> pool = {"N1", "N2", "n2", "Zed", "Top", "Far", "Inn", "Mid"};
  const std::vector<std::string> speakers = {"Tobel", "PLAYER", "Vessa", "Guard"};
  const std::vector<std::string> titles = {"A", "B", "C", "D", "E", "F", "T", "U", "V", "W"};
  // A file of title: most with Root, speakers' sections for some speakers (A's
  // for every one, as a game's first file often holds them),
  // nodes of names of its own and of the pool, links among them, now and then
  // into another file, look-ups, abort targets and a second topic.
  auto file = [&](const std::string& title) {
    std::vector<std::string> nodes;
    for (size_t i = 0, n = 2 + pick(4); i < n; ++i)
      nodes.push_back(pick(3) == 0 ? pool[pick(pool.size())] : title + "x" + std::to_string(i));
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) { return cf::NameKey(a) < cf::NameKey(b); });
    nodes.erase(std::unique(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) { return cf::SameName(a, b); }),
                nodes.end());
    std::string text;
    std::vector<std::string> own;  // the speakers it controls
    if (pick(5)) {
      text += "[Root]\n";
      for (const std::string& s : speakers)
        if (title == "A" || pick(3) == 0) {
          own.push_back(s);
          text += "Controller=" + s + "\n";
        }
      text += "Conversation=" + nodes[0] + "\n";
      if (nodes.size() > 2 && pick(3) == 0) text += "Conversation=" + nodes[2] + "\n";
      for (const std::string& s : own) text += "[" + s + "]\nSpeaker=" + (s == "PLAYER" && pick(4) == 0 ? "Tobel" : s) + "\n";
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      text += "[" + nodes[i] + "]\nSpeaker=" + speakers[pick(speakers.size())] + "\nLongText=" + nodes[i] + " of " + title + "\n";
      if (i + 1 < nodes.size()) text += "NextNode=" + nodes[i + 1 + pick(nodes.size() - i - 1)] + "\n";
      if (pick(4) == 0) text += "EnableNode=" + pool[pick(pool.size())] + "\n";
      if (pick(8) == 0) text += "NextNode=" + titles[pick(titles.size())] + "." + pool[pick(pool.size())] + "\n";
      if (pick(8) == 0) text += "AbortNode=" + pool[pick(pool.size())] + "\n";
    }
    return text;
  };
  ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
  size_t cases = 0, parts = 0;
  for (int folderCase = 0; folderCase < 24; ++folderCase) {
    std::map<std::string, std::string> files;
    for (const std::string& t : titles)
      if (t == "T" || pick(4)) files[t + ".dlg"] = file(t);
    std::string listing;
    for (const auto& [name, text] : files) listing += "---- " + name + "\n" + text;
    SCOPED_TRACE(listing);
    // Every other folder's files known by their status alone, as files written
    // long before are; the others by their bytes as well.
    const int64_t window = win32::SetRecentChangeWindow(folderCase % 2 ? 0 : 3'000'000'000);
    struct Restore {
      int64_t window;
      ~Restore() { win32::SetRecentChangeWindow(window); }
    } restore{window};
    std::map<std::string, CTalkwrightDoc*> docs = Folder(files, {"T.dlg"});
    CTalkwrightDoc* doc = docs["T.dlg"];
    ASSERT_NE(doc, nullptr);
    std::vector<int> mapped;  // files another program holds open, to write through a mapping
    for (int e = 0; e < 12; ++e, ++cases) {
      // Now and then another program changes one of the other files, in one of
      // the ways the folder's watch hears or does not: written over, or in
      // place through a hard link made now (in the folder or another), or
      // through a shared mapping; or left holding a NUL byte (no conversation
      // to the game, until a later write through a link makes it one again).
      if (e > 0 && pick(2)) {
        std::vector<std::string> others;
        for (const auto& [name, text] : files)
          if (name != "T.dlg") others.push_back(name);
        const std::string name = others.empty() ? "" : others[pick(others.size())];
        const std::string path = Path("Dialog/F/" + name);
        std::string text = file(name.substr(0, name.find('.')));
        const size_t how = pick(5);
        SCOPED_TRACE(name + " changed, way " + std::to_string(how) + ", to:\n" + text);
        if (name.empty()) {
        } else if (how == 0) {
          WriteFile(path, text);
        } else if (how != 3) {
          const std::string folder = Path(how == 1 ? "Dialog/F" : "Dialog/Elsewhere");
          if (how == 4) text.insert(text.size() / 2, 1, '\0');
          mkdir(folder.c_str(), 0755);
          const std::string linked = folder + "/" + std::to_string(e) + ".link";
          ASSERT_EQ(link(path.c_str(), linked.c_str()), 0);
          const int fd = open(linked.c_str(), O_WRONLY | O_CLOEXEC);
          ASSERT_GE(fd, 0);
          EXPECT_EQ(ftruncate(fd, 0), 0);
          EXPECT_EQ(pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
          close(fd);
        } else {
          // Of the file's size: what the mapping holds.
          const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
          ASSERT_GE(fd, 0);
          mapped.push_back(fd);
          struct stat st {};
          ASSERT_EQ(fstat(fd, &st), 0);
          std::string bytes = text;
          bytes.resize(size_t(st.st_size), '\n');
          if (!bytes.empty()) {
            void* at = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            ASSERT_NE(at, MAP_FAILED);
            std::memcpy(at, bytes.data(), bytes.size());
            EXPECT_EQ(msync(at, bytes.size(), MS_SYNC), 0);
            EXPECT_EQ(munmap(at, bytes.size()), 0);
          }
        }
      }
      const std::vector<CNode*>& nodes = doc->Nodes();
      CNode* node = nodes[pick(nodes.size())];
      const CString name(pick(3) ? pool[pick(pool.size())] : node->GetName().Std() + "r");
      // Node Properties' lines: the node's, and one more now and then.
      std::vector<CProperty*> copies;
      for (const CProperty* p : node->Properties()) copies.push_back(new CProperty(*p));
      const char* keys[] = {"EnableNode", "NextNode", "Speaker", "Controller", "AbortNode"};
      if (pick(2)) copies.push_back(new CProperty(keys[pick(5)], "", CString(pool[pick(pool.size())])));
      // A node to drag it under (none of its own tree), a name to look up and a
      // speaker to give it, as a drag and typed lines would.
      CNode* under = nodes[pick(nodes.size())];
      for (const CNode* up = under; up && under; up = up->GetParent())
        if (up == node) under = nullptr;
      const std::string lookedUp = pool[pick(pool.size())], speaker = speakers[pick(speakers.size())];
      struct Said {
        std::string fault, elsewhere, lines, move, lookup, speaker;
        std::vector<std::pair<std::string, std::string>> rewrites;
        bool operator==(const Said&) const = default;
      };
      // What d's checks say of the edit (its node and the one to drag it under
      // found by their names), each line a rewrite changes named by its node
      // and place.
      auto say = [&](CTalkwrightDoc& d, bool whole) {
        auto ask = [&](auto&& check) {
          if (whole) d.ForgetWholeControllers();
          return check();
        };
        CNode* n = d.FindNode(node->GetName().Std());
        CNode* to = under ? d.FindNode(under->GetName().Std()) : nullptr;
        Said said;
        if (!n || (under && !to)) return said;
        if (n->GetName() != name) {
          said.fault = ask([&] { return d.RenameFault(n, name); });
          said.elsewhere = ask([&] { return d.RenameElsewhere(n, name); });
          for (auto& [p, value] : ask([&] { return d.RenameLines(n, name); })) {
            std::string line;
            for (const CNode* owner : d.Nodes())
              for (size_t i = 0; i < owner->Properties().size(); ++i)
                if (owner->Properties()[i] == p) line = owner->GetName().Std() + "#" + std::to_string(i);
            said.rewrites.emplace_back(line, value);
          }
        }
        said.lines = ask([&] { return d.PropertiesFault(n, copies, name); });
        if (to) said.move = ask([&] { return d.MoveFault(to, n); });
        said.lookup = ask([&] { return d.LookupLineFault(n->GetName().Std(), "EnableNode", lookedUp); });
        said.speaker = ask([&] { return d.SpeakerFault(n->GetName().Std(), speaker); });
        return said;
      };
      const std::string what = "[" + node->GetName().Std() + "] named " + name.Std();
      ASSERT_NE(doc->Reading(), nullptr);  // the whole folder read, as an edit before this one did
      PlayedFolder::Names renamed;
      renamed.sections.insert(cf::NameKey(name.Std()));
      if (doc->ReadingFor(renamed)->OtherFiles()->part) ++parts;
      const Said part = say(*doc, false);
      const Said whole = say(*doc, true);
      // A fresh start: the file opened anew, which reads the folder as it is.
      CTalkwrightDoc fresh;
      ASSERT_TRUE(fresh.OnOpenDocument(doc->GetPathName()));
      fresh.SetPathName(doc->GetPathName(), FALSE);
      const Said first = say(fresh, true);
      EXPECT_EQ(whole.fault, first.fault) << what << ", a fresh start";
      EXPECT_EQ(whole.elsewhere, first.elsewhere) << what << ", a fresh start";
      EXPECT_EQ(whole.lines, first.lines) << what << ", a fresh start";
      EXPECT_EQ(whole.move, first.move) << what << ", a fresh start";
      EXPECT_EQ(whole.lookup, first.lookup) << what << ", a fresh start";
      EXPECT_EQ(whole.speaker, first.speaker) << what << ", a fresh start";
      EXPECT_TRUE(whole.rewrites == first.rewrites) << what << ", a fresh start";
      EXPECT_EQ(part.fault, whole.fault) << what;
      EXPECT_EQ(part.elsewhere, whole.elsewhere) << what;
      EXPECT_EQ(part.lines, whole.lines) << what;
      EXPECT_EQ(part.move, whole.move) << what << " moved under " << (under ? under->GetName().Std() : "none");
      EXPECT_EQ(part.lookup, whole.lookup) << what << " EnableNode=" << lookedUp;
      EXPECT_EQ(part.speaker, whole.speaker) << what << " Speaker=" << speaker;
      EXPECT_TRUE(part.rewrites == whole.rewrites) << what;
      for (CProperty* p : copies) delete p;
    }
    for (int fd : mapped) close(fd);
    app->CloseAllDocuments(TRUE);
    std::error_code ec;
    std::filesystem::remove_all(Path("Dialog"), ec);
  }
  ScriptedUser::SetMessageBoxAutoAnswer(0);
  // Many edits read a part of the folder, and many the whole: the rows hold
  // the one reading to the other.
  EXPECT_GT(parts * 8, cases) << parts << " of " << cases;
  EXPECT_GT((cases - parts) * 8, cases) << parts << " of " << cases;
}

// The files that bear on an edit, each kind in a folder of its own where the
// edit's checks say otherwise without it, read as a part of the folder once the
// whole was read: they say what the whole folder says.
TEST_F(FolderChecksTest, EachKindOfFileThatBearsOnAnEditIsRead) {
  struct Row {
    const char* what;
    std::map<std::string, std::string> files;  // T.dlg is edited
    std::function<void(CTalkwrightDoc&)> meanwhile;  // a change of the document the checks did not see; may be empty
    const char* node;
    const char* name;          // renamed so (or kept)
    const char* line;          // a line the box adds ("Key=Value"), or null
    bool fault;                // whether the whole folder refuses the rename or the lines
  } rows[] = {
      // T's EnableNode=Far finds U's Far, which A's link leads to: renamed Far,
      // T's X would not be found by it (A's tree comes first).
      {"a file that links into a file that bears on the document",
       {{"T.dlg", "[Root]\nController=Tobel\nConversation=Start\n[Tobel]\nSpeaker=Tobel\n"
                  "[Start]\nSpeaker=Tobel\nEnableNode=Far\nNextNode=X\n[X]\nSpeaker=Tobel\n"},
        {"U.dlg", "[Root]\nConversation=Home\n[Home]\nSpeaker=Tobel\n[Far]\nSpeaker=Tobel\nLongText=far\n"},
        {"A.dlg", "[Root]\nConversation=Go\n[Go]\nSpeaker=Tobel\nNextNode=U.Far\n"}},
       nullptr, "X", "Far", nullptr, false},
      // A holds topic Greet too, and comes first: the game plays A's, so T's
      // Greet said by Vessa, who has no controller, breaks nothing played.
      {"a file that holds one of the document's topics",
       {{"T.dlg", "[Root]\nController=Tobel\nConversation=Greet\n[Tobel]\nSpeaker=Tobel\n[Greet]\nSpeaker=Tobel\nLongText=hi\n"},
        {"A.dlg", "[Root]\nController=Guard\nConversation=Greet\n[Guard]\nSpeaker=Guard\n[Greet]\nSpeaker=Guard\n"}},
       nullptr, "Greet", "Greet", "Speaker=Vessa", false},
      // Tobel's lines in T are played by A's speaker's section: Vessa's, whom
      // none controls, would leave T's Start unplayed.
      {"a file whose speaker's section speaks the document's lines",
       {{"T.dlg", "[Root]\nConversation=Start\n[Start]\nSpeaker=Tobel\nLongText=hi\n"},
        {"A.dlg", "[Root]\nController=Tobel\nConversation=Hi\n[Tobel]\nSpeaker=Tobel\n[Hi]\nSpeaker=Tobel\n"}},
       nullptr, "Start", "Start", "Speaker=Vessa", true},
      // A link into U would lead T's Start to U's Far, said by Vessa, whom none
      // controls: T's Start would be refused.
      {"a line of the document into another file",
       {{"T.dlg", "[Root]\nController=Tobel\nConversation=Start\n[Tobel]\nSpeaker=Tobel\n[Start]\nSpeaker=Tobel\n"},
        {"U.dlg", "[Root]\nConversation=Home\n[Home]\nSpeaker=Tobel\n[Far]\nSpeaker=Vessa\n"}},
       nullptr, "Start", "Start", "NextNode=U.Far", true},
      // T's new Controller line makes T's Mara the first speaker's section of
      // Mara, where U's made Mara the player: W's Wo would say the player's
      // lines without a choice.
      {"an edit that changes the speakers' sections",
       {{"T.dlg", "[Root]\nController=Tobel\nConversation=Start\n[Tobel]\nSpeaker=Tobel\n[Start]\nSpeaker=Tobel\n"},
        {"U.dlg", "[Root]\nController=PLAYER\nConversation=Uh\n[PLAYER]\nSpeaker=Mara\n[Uh]\nSpeaker=Tobel\n"},
        {"W.dlg", "[Root]\nConversation=Wo\n[Wo]\nSpeaker=Mara\n"}},
       nullptr, "Root", "Root", "Controller=Mara", true},
      // T no longer controls Vessa (an edit the checks did not see): U does,
      // after T, and T's Start said by Vessa still plays.
      {"the document's speakers' sections changed since the whole folder was read",
       {{"T.dlg", "[Root]\nController=Tobel\nController=Vessa\nConversation=Start\n[Tobel]\nSpeaker=Tobel\n"
                  "[Vessa]\nSpeaker=Vessa\n[Start]\nSpeaker=Tobel\n"},
        {"U.dlg", "[Root]\nController=Vessa\nConversation=Other\n[Vessa]\nSpeaker=Vessa\n[Other]\nSpeaker=Vessa\n"}},
       [](CTalkwrightDoc& doc) {
         CNode* root = doc.FindNode("Root");
         for (int i = 0; i < root->GetPropertyCount(); ++i)
           if (root->GetProperty(i)->GetValue() == "Vessa") root->GetProperty(i)->SetValue("Tobel");
       },
       "Start", "Start", "Speaker=Vessa", false},
      // The line typed in the property box: U's Vessa speaks T's Start.
      {"a file whose speaker's section speaks a speaker typed",
       {{"T.dlg", "[Root]\nController=Tobel\nConversation=Start\n[Tobel]\nSpeaker=Tobel\n[Start]\nSpeaker=Tobel\n"},
        {"U.dlg", "[Root]\nController=Vessa\nConversation=Vo\n[Vessa]\nSpeaker=Vessa\n[Vo]\nSpeaker=Vessa\n"}},
       nullptr, "Start", "Start", "Speaker=Vessa", false},
      // The look-up typed finds U's Far, which U's conversation leads to.
      {"a file that holds the node a look-up typed finds",
       {{"T.dlg", "[Root]\nController=Tobel\nConversation=Start\n[Tobel]\nSpeaker=Tobel\n[Start]\nSpeaker=Tobel\n"},
        {"U.dlg", "[Root]\nConversation=Home\n[Home]\nSpeaker=Tobel\nNextNode=Far\n[Far]\nSpeaker=Tobel\n"}},
       nullptr, "Start", "Start", "EnableNode=Far", false},
  };
  ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::map<std::string, CTalkwrightDoc*> docs = Folder(row.files, {"T.dlg"});
    CTalkwrightDoc* doc = docs["T.dlg"];
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->Reading(), nullptr);  // the whole folder read, as an edit before did
    if (row.meanwhile) row.meanwhile(*doc);
    CNode* node = doc->FindNode(row.node);
    ASSERT_NE(node, nullptr);
    std::vector<CProperty*> copies;
    for (const CProperty* p : node->Properties()) copies.push_back(new CProperty(*p));
    if (row.line) {
      const std::string line = row.line;
      const size_t eq = line.find('=');
      // A Speaker line goes first: the first names the node's speaker.
      copies.insert(line.rfind("Speaker", 0) == 0 ? copies.begin() : copies.end(),
                    new CProperty(CString(line.substr(0, eq)), "", CString(line.substr(eq + 1))));
    }
    const CString name(row.name);
    auto say = [&](bool whole) {
      std::vector<std::string> said;
      auto ask = [&](auto&& check) {
        if (whole) doc->ForgetWholeControllers();
        said.push_back(check());
      };
      if (node->GetName() != name) {
        ask([&] { return doc->RenameFault(node, name); });
        ask([&] { return doc->RenameElsewhere(node, name); });
      }
      ask([&] { return doc->PropertiesFault(node, copies, name); });
      // The property box's own check of the line typed.
      if (row.line) {
        const std::string line = row.line;
        const std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
        if (key == "Speaker") ask([&] { return doc->SpeakerFault(node->GetName().Std(), value); });
        if (key == "EnableNode") ask([&] { return doc->LookupLineFault(node->GetName().Std(), key, value); });
      }
      return said;
    };
    const std::vector<std::string> part = say(false);
    const std::vector<std::string> whole = say(true);
    EXPECT_EQ(part, whole);
    EXPECT_EQ(std::any_of(whole.begin(), whole.end(), [](const std::string& t) { return !t.empty(); }), row.fault)
        << ::testing::PrintToString(whole);
    for (CProperty* p : copies) delete p;
    app->CloseAllDocuments(TRUE);
    std::error_code ec;
    std::filesystem::remove_all(Path("Dialog"), ec);
  }
  ScriptedUser::SetMessageBoxAutoAnswer(0);
}

// From File New, every order of edits a writer takes reaches a conversation the
// game plays: the first node named Root; the speakers' sections made by Root's
// Controller lines, or made as nodes first (with or without their Speaker lines)
// and taken out of the tree as a Controller line names them; the topic and its
// choice before the speakers or after. Each order's file, saved, plays in
// TalkrunHost; no box refuses a step. A refusal that keeps a conversation
// playing stays: once it plays, Root does not lose the player's Controller line.
TEST_F(FolderChecksTest, FromFileNewEachOrderAWriterTakesReachesAConversationThatPlays) {
  ASSERT_TRUE(Start());
  WriteFile(Path("Host.ini"), "[Core.System]\nDialogExt=dlg\n");
  ASSERT_EQ(mkdir(Path("Dialog").c_str(), 0755), 0);
  using Step = std::function<void(CTalkwrightDoc&)>;
  // A node added under parent ("": none selected), named name, with lines.
  auto add = [](std::string parent, std::string name, std::vector<std::pair<const char*, std::string>> lines) -> Step {
    return [=](CTalkwrightDoc& doc) {
      if (auto* view = dynamic_cast<CRecordingView*>(doc.GetNodeView())) view->selected = doc.FindNode(parent);
      ScriptedUser::Queue(user::Type(D::IDC_NAME, name));
      for (const auto& [key, value] : lines)
        for (const win32::UserAction& a : AddLineOf(key, value)) ScriptedUser::Queue(a);
      ScriptedUser::Queue(user::Click(IDOK));
      doc.AddNode();
    };
  };
  // Lines added to node in its Node Properties.
  auto lines = [](std::string node, std::vector<std::pair<const char*, std::string>> added) -> Step {
    return [=](CTalkwrightDoc& doc) {
      if (auto* view = dynamic_cast<CRecordingView*>(doc.GetNodeView())) view->selected = doc.FindNode(node);
      for (const auto& [key, value] : added)
        for (const win32::UserAction& a : AddLineOf(key, value)) ScriptedUser::Queue(a);
      ScriptedUser::Queue(user::Click(IDOK));
      doc.EditNodeProperties();
    };
  };
  const Step root = add("", "Root", {});
  const Step cast = lines("Root", {{"Controller", "Tobel"}, {"Controller", "PLAYER"}});
  const Step topic = add("Root", "Arrival", {{"Speaker", "Tobel"}, {"LongText", "Welcome."}, {"Enabled", "True"}});
  const Step choice = add("Arrival", "Thanks", {{"Speaker", "PLAYER"}, {"ShortText", "Thanks."}, {"LongText", "Thank you."}, {"Enabled", "True"}});
  struct Order {
    const char* what;
    std::vector<Step> steps;
  } orders[] = {
      {"Controller lines first: they make the speakers' sections", {root, cast, topic, choice}},
      {"the speakers as nodes with their Speaker lines, then the Controller lines",
       {root, add("Root", "Tobel", {{"Speaker", "Tobel"}}), add("Root", "PLAYER", {{"Speaker", "PLAYER"}}), cast, topic, choice}},
      {"the speakers as empty nodes, the Controller lines, then their Speaker lines",
       {root, add("Root", "Tobel", {}), add("Root", "PLAYER", {}), cast, lines("Tobel", {{"Speaker", "Tobel"}}),
        lines("PLAYER", {{"Speaker", "PLAYER"}}), topic, choice}},
      {"the topic and its choice first, then the Controller lines", {root, topic, choice, cast}},
  };
  int number = 0;
  for (const Order& order : orders) {
    SCOPED_TRACE(order.what);
    app->OnFileNew();
    CTalkwrightDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetNodeCount(), 0);
    const size_t shown = ScriptedUser::History().size();
    for (const Step& step : order.steps) step(*doc);
    std::vector<std::string> boxes;
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i) boxes.push_back(ScriptedUser::History()[i].text);
    EXPECT_EQ(boxes, std::vector<std::string>());
    // Each in a folder of its own: the game reads a folder's speakers and topics
    // from all its files.
    const std::string sub = "F" + std::to_string(++number);
    ASSERT_EQ(mkdir(Path("Dialog/" + sub).c_str(), 0755), 0);
    const std::string file = Path("Dialog/" + sub + "/N.dlg");
    ASSERT_TRUE(doc->DoSave(file.c_str()));
    const twtest::Played played = Play(folder, sub, "Arrival", {1}, "N.dlg");
    EXPECT_EQ(played.code, 0) << ReadFile(file);
    EXPECT_EQ(played.transcript, "Tobel: Welcome.\n  1. Thanks.\n> 1\nPLAYER: Thank you.\nLog: EventTryNormalDialog\n(end of conversation)\n")
        << ReadFile(file);
    // Playing, it keeps playing: the player's Controller line does not go.
    if (auto* view = dynamic_cast<CRecordingView*>(doc->GetNodeView())) view->selected = doc->FindNode("Root");
    ScriptedUser::Queue(user::Select(D::IDC_PROPERTIES, 1), user::Click(D::IDC_DELETE), user::Click(IDOK), user::Answer(IDOK),
                        user::Click(IDCANCEL));
    const size_t asked = ScriptedUser::History().size();
    doc->EditNodeProperties();
    ASSERT_EQ(ScriptedUser::History().size(), asked + 1);
    EXPECT_EQ(ScriptedUser::History().back().text,
              "[Root] cannot take these lines: no Controller line of Root would give a speaker of the lines the conversations "
              "say (PLAYER), and the game would refuse to play them, saying \"a speaker has no controller: PLAYER\".");
    app->CloseAllDocuments(TRUE);
  }
}

}  // namespace
}  // namespace twtest
