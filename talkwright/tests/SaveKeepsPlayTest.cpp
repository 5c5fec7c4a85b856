// Opening a conversation and saving it without an edit changes nothing the game
// plays and loses no line a writer wrote: each file of the shared table is read
// here and must hold the conversation the runtime finds in it; its save is then
// played by the runtime (TalkrunHost) along every path of choices, beside the
// file as written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "ConversationTable.h"
#include "TalkwrightTestApp.h"
#include "conversationfile/ConversationFile.h"

namespace twtest {
namespace {

using SaveKeepsPlayTest = FolderTest;

// The file the rows are read and saved as: a link "T.Node" names its own file.
constexpr char kTitle[] = "T";

// The links of a node in the order a save writes them, as target names: its
// children (the tree the editor shows, whatever their keys), and the lines of
// its own link key that link into the file but did not become children.
std::vector<std::string> LinksOf(const CNode* node) {
  std::vector<std::string> editorLinks;
  std::vector<std::pair<int, std::string>> ordered;
  const std::string_view key = conversationfile::LinkKeyOf(node->GetName().Std());
  auto target = [](std::string_view value) {
    const conversationfile::Reference r = conversationfile::ReadReference(conversationfile::NextToken(value, ","));
    return r.File.empty() || conversationfile::NamesFileTitled(r.File, kTitle) ? std::string(r.Node) : std::string();
  };
  for (const CProperty* p : node->Properties()) {
    if (p->GetName().Std() != key) continue;
    if (p->GetLinkOrder() < 0) editorLinks.push_back(target(p->GetValue().Std()));
    else ordered.emplace_back(p->GetLinkOrder(), target(p->GetValue().Std()));
  }
  for (const CNode* child : node->Children()) {
    const CNode::ReadLink* read = child->GetReadLink();
    ordered.emplace_back(read ? read->order : INT_MAX, child->GetName().Std());
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [order, name] : ordered) editorLinks.push_back(name);
  return editorLinks;
}

// The conversation the document holds, written as the table writes it: the
// topics are Root's links (else the first node), a node's next nodes its links
// to nodes of the file, each once.
std::string Conversation(const CTalkwrightDoc& doc) {
  std::unordered_map<std::string, const CNode*> byName;
  for (const CNode* n : doc.Nodes()) byName.emplace(n->GetName().Std(), n);
  auto next = [&](const CNode* n) {
    std::vector<const CNode*> out;
    for (const std::string& name : LinksOf(n)) {
      auto found = byName.find(name);
      if (found != byName.end() && std::find(out.begin(), out.end(), found->second) == out.end())
        out.push_back(found->second);
    }
    return out;
  };
  std::vector<const CNode*> topics;
  auto root = byName.find("Root");
  if (root != byName.end()) topics = next(root->second);
  else if (doc.GetNodeCount() > 0) topics.push_back(doc.GetNode(0));
  std::string out;
  for (const CNode* topic : topics) {
    out += "[" + topic->GetName().Std() + "]\n";
    std::unordered_set<const CNode*> seen;
    std::vector<const CNode*> stack{topic};
    while (!stack.empty()) {
      const CNode* n = stack.back();
      stack.pop_back();
      if (!seen.insert(n).second) continue;
      std::vector<const CNode*> links = next(n);
      out += n->GetName().Std() + "=" + n->GetLongText().Std() + ">";
      for (size_t i = 0; i < links.size(); ++i) out += (i ? "," : "") + links[i]->GetName().Std();
      out += "\n";
      for (auto it = links.rbegin(); it != links.rend(); ++it) stack.push_back(*it);
    }
  }
  return out;
}

// The topics of the table's conversation text.
std::vector<std::string> Topics(const std::string& nodes) {
  std::vector<std::string> topics;
  std::istringstream in(nodes);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && line.front() == '[') topics.push_back(line.substr(1, line.size() - 2));
  return topics;
}

struct Played {
  int code = -1;
  std::string transcript;  // without the sound files' names, which a save writes anew
  int offered = 0;         // choices offered last, when the run stopped for want of one
};

// TalkrunHost on the file T.dlg of the folder's subfolder, with the choices.
Played Play(const std::string& folder, const std::string& subfolder, const std::string& topic, const std::vector<int>& choices) {
  std::string choose;
  for (int c : choices) choose += (choose.empty() ? "" : ",") + std::to_string(c);
  const std::string out = folder + "/play.txt";
  std::string command = "'" TALKRUN_HOST "' --ini '" + folder + "/Host.ini' --dialog-path '" + folder + "/Dialog' " + subfolder +
                        " T.dlg --topic '" + topic + "' --max-lines 200000 --delta 10" +
                        (choose.empty() ? std::string(" --choose 1000000") : " --choose " + choose + ",1000000") + " < /dev/null > '" +
                        out + "' 2>&1";
  Played played;
  int status = std::system(command.c_str());
  played.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(FolderTest::ReadFile(out));
  for (std::string line; std::getline(in, line);) {
    size_t sound = line.rfind("  [");
    if (sound != std::string::npos && line.ends_with(".ogg]")) line.erase(sound);
    // The files' places differ, and nothing else may.
    for (size_t at; (at = line.find("\\" + subfolder + "\\")) != std::string::npos;) line.replace(at, subfolder.size() + 2, "\\T\\");
    for (size_t at; (at = line.find("/" + subfolder + "/")) != std::string::npos;) line.replace(at, subfolder.size() + 2, "/T/");
    if (line.starts_with("  ") && line.find(". ") != std::string::npos) ++played.offered;
    else if (!line.starts_with("> ")) played.offered = 0;
    played.transcript += line + "\n";
  }
  return played;
}

// Every path of choices through the topic: the transcripts in the order the
// paths are taken. A path ends where no choice is offered, or after 64 paths.
std::vector<std::string> EveryPath(const std::string& folder, const std::string& subfolder, const std::string& topic) {
  std::vector<std::string> transcripts;
  std::vector<std::vector<int>> paths{{}};
  while (!paths.empty() && transcripts.size() < 64) {
    std::vector<int> path = paths.back();
    paths.pop_back();
    Played p = Play(folder, subfolder, topic, path);
    transcripts.push_back("exit " + std::to_string(p.code) + "\n" + p.transcript);
    // The choice past the path was not offered: each offered one is a path.
    if (p.code == 2 && p.offered > 0)
      for (int c = p.offered; c >= 1; --c) {
        std::vector<int> longer = path;
        longer.push_back(c);
        paths.push_back(longer);
      }
  }
  return transcripts;
}

TEST_F(SaveKeepsPlayTest, EveryTableFileSavesToTheSamePlay) {
  WriteFile(Path("Host.ini"), "[Core.System]\nDialogExt=dlg\n");
  for (const conversationtable::Row& row : conversationtable::Rows()) {
    SCOPED_TRACE(row.what);
    CTalkwrightDoc doc;
    Load(doc, row.text, Path("T.dlg"));
    ASSERT_EQ(Conversation(doc), row.nodes);
    ASSERT_EQ(mkdir(Path("Dialog").c_str(), 0755) == 0 || errno == EEXIST, true);
    for (const char* sub : {"Original", "Saved"}) ASSERT_TRUE(mkdir(Path("Dialog/" + std::string(sub)).c_str(), 0755) == 0 || errno == EEXIST);
    WriteFile(Path("Dialog/Original/T.dlg"), row.text);
    const std::string saved = Save(doc, Path("Dialog/Saved/T.dlg"));
    WriteFile(Path("Dialog/Saved/T.dlg"), saved);
    // The save reads back to the same conversation, and saves to the same bytes.
    CTalkwrightDoc again;
    Load(again, saved, Path("T.dlg"));
    EXPECT_EQ(Conversation(again), row.nodes);
    EXPECT_EQ(Save(again, Path("Dialog/Saved/T.dlg")), saved);
    // Every section holds the same key lines, but the SoundFile lines.
    EXPECT_EQ(conversationtable::GameReading(saved), conversationtable::GameReading(row.text));
    // Every line of the file is in the save, but the SoundFile lines.
    std::multiset<std::string> savedLines;
    conversationfile::ForEachLine(saved, [&](std::string_view l) { savedLines.emplace(conversationfile::Trim(l)); });
    conversationfile::ForEachLine(row.text, [&](std::string_view l) {
      std::string line(conversationfile::Trim(l));
      if (line.empty() || line.starts_with("SoundFile=")) return;
      auto found = savedLines.find(line);
      const conversationfile::Line read = conversationfile::ReadLine(line);
      // A key line may lose the blanks and tabs around its key and value.
      if (found == savedLines.end() && read.Kind == conversationfile::LineKind::Property)
        found = savedLines.find(std::string(read.Name) + "=" + std::string(conversationfile::ValueText(read.Value)));
      ASSERT_NE(found, savedLines.end()) << "lost: " << line;
      savedLines.erase(found);
    });
    // The game ticks every actor of its level each tick, a node being one: a
    // play of n lines costs about n * n, minutes for the longest chain. Its
    // reading and its save are checked above; the chains just past the length
    // the runtime once cut at are played.
    if (row.text.size() > 1000000) continue;
    for (const std::string& topic : Topics(row.nodes)) {
      std::vector<std::string> original = EveryPath(folder, "Original", topic);
      ASSERT_FALSE(original.empty());
      EXPECT_EQ(EveryPath(folder, "Saved", topic), original) << topic;
    }
  }
}

// Nodes whose names differ only in the case of their letters are two nodes to
// the editor and to the game's links, but one name to every look-up by name: the
// editor names them when it opens the file. Here DisableNode=yes takes [Yes] out
// of the choices, and leaves [yes] in, before the save and after it.
TEST_F(SaveKeepsPlayTest, NodesTheGameTakesForOneAreNamedOnOpening) {
  WriteFile(Path("Host.ini"), "[Core.System]\nDialogExt=dlg\n");
  const std::string text = conversationtable::Root() +
                           "[Start]\nSpeaker=Tobel\nEnabled=True\nDisableNode=yes\nNextNode=Yes\nNextNode=yes\nNextNode=YES\n"
                           "[Yes]\nSpeaker=PLAYER\nEnabled=True\n[yes]\nSpeaker=PLAYER\nEnabled=True\n[YES]\nSpeaker=PLAYER\nEnabled=True\n"
                           "[tobel]\nSpeaker=Tobel\n";
  for (const char* sub : {"Dialog", "Dialog/Original", "Dialog/Saved"}) ASSERT_TRUE(mkdir(Path(sub).c_str(), 0755) == 0 || errno == EEXIST);
  WriteFile(Path("Dialog/Original/T.dlg"), text);
  WriteFile(Path("Dialog/Saved/T.dlg"), text);
  win32::ScriptedUser::Reset();
  win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
  CTalkwrightDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(Path("Dialog/Saved/T.dlg").c_str()));
  ASSERT_EQ(win32::ScriptedUser::History().size(), 1u);
  EXPECT_EQ(win32::ScriptedUser::History().back().text,
            "In " + Path("Dialog/Saved/T.dlg") +
                ", 3 node name(s) differ from another only in the case of their letters. Links find each node by its own name, "
                "but the game takes such names for one: a topic, EnableNode and DisableNode reach only one of the nodes:\n"
                "[Yes] and [yes]\n[Yes] and [YES]\n[Tobel] and [tobel]");
  ASSERT_TRUE(doc.OnSaveDocument(Path("Dialog/Saved/T.dlg").c_str()));
  for (const char* sub : {"Original", "Saved"}) {
    SCOPED_TRACE(sub);
    const Played played = Play(folder, sub, "Start", {});
    EXPECT_EQ(played.code, 2);
    EXPECT_NE(played.transcript.find("  1. yes\n  2. YES\n"), std::string::npos) << played.transcript;
  }
}

// A file the game does not read is not opened either: the box names it, and
// nothing is left to save over it.
TEST_F(SaveKeepsPlayTest, AFileTheGameRefusesIsNotOpened) {
  for (const conversationtable::Row& row : conversationtable::RefusedRows()) {
    SCOPED_TRACE(row.what);
    const std::string path = Path("T.dlg");
    WriteFile(path, row.text);
    win32::ScriptedUser::Reset();
    win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
    CTalkwrightDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
    ASSERT_EQ(win32::ScriptedUser::History().size(), 1u);
    EXPECT_EQ(win32::ScriptedUser::History().back().text, "no conversation found in " + path);
    EXPECT_EQ(doc.GetNodeCount(), 0);
    EXPECT_EQ(ReadFile(path), row.text);
  }
}

}  // namespace
}  // namespace twtest
