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
#include "PlayedConversation.h"
#include "TalkwrightTestApp.h"
#include "conversationfile/ConversationFile.h"

namespace twtest {
namespace {

// The links of a node in the order a save writes them, as target names: its
// children (the tree the editor shows, whatever their keys), and the lines of
// its own link key that did not become children but reach a node of the file,
// as the editor reads them.
std::vector<std::string> LinksOf(const CTalkwrightDoc& doc, const CNode* node) {
  std::vector<std::string> editorLinks;
  std::vector<std::pair<int, std::string>> ordered;
  const std::string_view key = conversationfile::LinkKeyOf(node->GetName().Std());
  for (const CProperty* p : node->Properties()) {
    if (p->GetName().Std() != key) continue;
    const CNode* to = doc.NamedBy(node, p->GetName(), p->GetValue());
    const std::string target = to && doc.KindOf(to) == conversationfile::SectionKind::Node ? to->GetName().Std() : std::string();
    if (p->GetLinkOrder() < 0) editorLinks.push_back(target);
    else ordered.emplace_back(p->GetLinkOrder(), target);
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
    for (const std::string& name : LinksOf(doc, n)) {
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

// Each row of the table is a test of its own, so that the rows whose play is
// long (the chains) run side by side.
class SaveKeepsPlayTest : public FolderTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(SaveKeepsPlayTest, EveryTableFileSavesToTheSamePlay) {
  WriteFile(Path("Host.ini"), "[Core.System]\nDialogExt=dlg\n");
  const std::vector<conversationtable::Row> rows = conversationtable::Rows();
  ASSERT_LT(GetParam(), rows.size());
  {
    const conversationtable::Row& row = rows[GetParam()];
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
    if (row.text.size() > 1000000) return;
    for (const std::string& topic : Topics(row.nodes)) {
      std::vector<std::string> original = EveryPath(folder, "Original", topic);
      ASSERT_FALSE(original.empty());
      EXPECT_EQ(EveryPath(folder, "Saved", topic), original) << topic;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TableRows, SaveKeepsPlayTest, ::testing::Range(size_t(0), conversationtable::Rows().size()));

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

// A file the game does not read is not opened either: the box names it and
// says why, as the game's log does (the NUL byte, and its line), and nothing is
// left to save over it.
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
    // The line the NUL byte is on (these rows end their lines with LF or CR alone).
    const std::string before = row.text.substr(0, row.text.find('\0'));
    const size_t line = 1 + static_cast<size_t>(std::count_if(before.begin(), before.end(), [](char c) { return c == '\n' || c == '\r'; }));
    EXPECT_EQ(win32::ScriptedUser::History().back().text,
              "no conversation found in " + path + ": it holds a NUL byte (on line " + std::to_string(line) +
                  "), which no text file holds, so neither Talkwright nor the game reads it as a conversation file.");
    EXPECT_EQ(doc.GetNodeCount(), 0);
    EXPECT_EQ(ReadFile(path), row.text);
  }
}

}  // namespace
}  // namespace twtest
