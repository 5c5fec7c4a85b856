// The editor's reading of a conversation file under the damage sweep: each byte
// of a small sample's head changed (turned over, set to 0, one more, one less),
// each digit turned into another and each number made one larger, the sample cut
// at a set of offsets, and a file past the size limit. A copy is refused with a
// box that says why, or read and saved back to the bytes it holds: every line as
// read, where it stood, but the lines of a key the editor knows, written
// "Key=value", and the SoundFile lines, written anew after each LongText. A copy
// with a repeated section, whose lines the save puts with the first, saves to
// what the game reads of it.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ConversationTable.h"
#include "DamageSweep.h"
#include "TalkwrightTestApp.h"
#include "conversationfile/ConversationFile.h"

namespace twtest {
namespace {

using trv::testing::CutsEvery;
using trv::testing::DamagedCopies;
using trv::testing::DamagedCopy;
using trv::testing::SmallDamagedCopies;
using win32::ScriptedUser;
namespace cf = conversationfile;

// The bytes a save of `copy` (opened as T.dlg) should write, made from the copy
// line by line; nothing when a section comes twice.
std::optional<std::string> SavedAsRead(const std::string& copy, const std::set<std::string>& keys) {
  std::string bytes = copy, out;
  if (cf::ByteOrderMarkSize(bytes)) {
    out += bytes.substr(0, cf::ByteOrderMarkSize(bytes));
    bytes.erase(0, cf::ByteOrderMarkSize(bytes));
  }
  // Each line with its end; a line without one ends as the file's first line does.
  std::vector<std::pair<std::string, std::string>> lines;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      lines.emplace_back(bytes.substr(at), "");
      break;
    }
    const size_t endSize = bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    lines.emplace_back(bytes.substr(at, end - at), bytes.substr(end, endSize));
    at = end + endSize;
  }
  const std::string fileEnd = !lines.empty() && !lines.front().second.empty() ? lines.front().second : "\n";
  const bool lastEnd = lines.empty() || !lines.back().second.empty();
  std::vector<std::pair<std::string, std::string>> written;
  std::set<std::string> sections;
  std::string current;
  bool inSection = false;
  for (const auto& [text, end] : lines) {
    const std::string ending = end.empty() ? fileEnd : end;
    const cf::Line line = cf::ReadLine(text);
    if (line.Kind == cf::LineKind::Section) {
      if (!sections.insert(std::string(line.Name)).second) return std::nullopt;
      current = std::string(line.Name);
      inSection = true;
      written.emplace_back(text, ending);
    } else if (inSection && line.Kind == cf::LineKind::Property && keys.count(std::string(line.Name))) {
      if (line.Name == "SoundFile") continue;
      written.emplace_back(std::string(line.Name) + "=" + std::string(cf::ValueText(line.Value)), ending);
      if (line.Name == "LongText") written.emplace_back("SoundFile=T." + current, ending);
    } else {
      written.emplace_back(text, ending);
    }
  }
  for (size_t i = 0; i < written.size(); ++i) out += written[i].first + (i + 1 < written.size() || lastEnd ? written[i].second : "");
  return out;
}

class DamageSweepTest : public FolderTest {};

TEST_F(DamageSweepTest, ConversationFileSavedAsRead) {
  const std::string sample =
      "// Tavern\n[Root]\nController=Tobel\nConversation=Hello\n[Tobel]\nSpeaker=Tobel\n"
      "[Hello]\nSpeaker=Tobel\nLongText=Hello.\nSoundFile=T.Hello\nPriority=3\nNextNode=Bye\n// then\nNextNode=Rest\n\n"
      "[Bye]\nSpeaker=Tobel\nLongText=Bye.\nPreDelay=0.5\n[Rest]\nMood=12\n";
  const std::vector<uint8_t> bytes(sample.begin(), sample.end());
  std::vector<DamagedCopy> copies = DamagedCopies(bytes, 64, CutsEvery(sample.size(), 7));
  for (DamagedCopy& copy : SmallDamagedCopies(bytes, 64, true)) copies.push_back(std::move(copy));
  const std::string bom = std::string(cf::kByteOrderMark) + sample;
  copies.push_back({"a byte-order mark first", std::vector<uint8_t>(bom.begin(), bom.end())});
  std::string crlf;
  for (char c : sample) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  copies.push_back({"CR LF line ends", std::vector<uint8_t>(crlf.begin(), crlf.end())});
  const std::string repeated = sample + "[Hello]\nMood=2\n";
  copies.push_back({"a repeated section", std::vector<uint8_t>(repeated.begin(), repeated.end())});
  // Lines whose links the tree must not show, or shows once: a NextNode line in
  // Root, a link into another file, to Root, to a speaker's section, a loop, a second
  // link to a node that has its parent.
  for (const auto& [what, text] : std::vector<std::pair<std::string, std::string>>{
           {"a NextNode line in Root", "[Root]\nController=Tobel\nNextNode=Bye\nConversation=Hello\n[Tobel]\nSpeaker=Tobel\n[Hello]\n[Bye]\n"},
           {"links the tree does not show", "[Hello]\nNextNode=U.Bye\nNextNode=Bye\n[Bye]\nNextNode=Hello\nNextNode=Bye\n[Rest]\nNextNode=Bye\n"},
           {"a link to Root from outside its tree", "[Root]\nController=Tobel\nConversation=Hello\n[Tobel]\nSpeaker=Tobel\n[Hello]\n[Bye]\nNextNode=Root\n"},
           {"a link to a speaker's section", "[Root]\nController=Tobel\nConversation=Hello\n[Hello]\nNextNode=Tobel\n[Tobel]\nSpeaker=Tobel\n"},
           {"a BOM before the first section", std::string(cf::kByteOrderMark) + "[Hello]\nLongText=Hi\n"},
           {"mixed line ends and lines of blanks", "[Hello]\r\nLongText=Hi\n  \r\nNextNode=Bye\r\t\n\r\n[Bye]\n"},
       })
    copies.push_back({what, std::vector<uint8_t>(text.begin(), text.end())});
  std::string over = sample;
  over.resize(CTalkwrightDoc::kMaxConversationBytes + 1, 'x');
  copies.push_back({"one byte past the size limit", std::vector<uint8_t>(over.begin(), over.end())});
  size_t savedAsRead = 0, refused = 0, asTheGame = 0;
  for (const DamagedCopy& copy : copies) {
    SCOPED_TRACE(copy.what);
    const std::string text(copy.bytes.begin(), copy.bytes.end());
    WriteFile(Path("T.dlg"), text);
    ScriptedUser::Reset();
    ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    CTalkwrightDoc doc;
    std::set<std::string> keys;
    for (int i = 0; i < doc.GetDefinitionCount(); ++i) keys.insert(doc.GetDefinition(i)->GetName().Std());
    ASSERT_TRUE(keys.count("LongText") && keys.count("SoundFile"));
    if (!doc.OnOpenDocument(Path("T.dlg").c_str())) {
      ++refused;
      // Refused with a box that says why, and the document left empty.
      ASSERT_FALSE(ScriptedUser::History().empty());
      EXPECT_FALSE(ScriptedUser::History().back().text.empty());
      EXPECT_EQ(doc.GetNodeCount(), 0);
      // Only a file the game reads as no conversation is refused: one that holds
      // a NUL byte, one past the size limit, or one of no section.
      EXPECT_TRUE(text.find('\0') != std::string::npos || text.size() > CTalkwrightDoc::kMaxConversationBytes ||
                  conversationtable::GameReading(text).empty())
          << ScriptedUser::History().back().text;
      if (text.size() > CTalkwrightDoc::kMaxConversationBytes)
        EXPECT_NE(ScriptedUser::History().back().text.find("more than the 16777216 bytes"), std::string::npos);
      // Read from the bytes themselves, the same: refused.
      CTalkwrightDoc direct;
      bool read = true;
      try {
        Load(direct, text, Path("T.dlg"));
      } catch (CException* e) {
        e->Delete();
        read = false;
      }
      EXPECT_FALSE(read);
      EXPECT_EQ(direct.GetNodeCount(), 0);
      continue;
    }
    // A node per section name; every child is the node its parent's line names,
    // a node of the file (not Root, not a speaker's section), and no node is
    // its own ancestor.
    std::set<std::string> names;
    cf::ForEachLine(text, [&](std::string_view l) {
      const cf::Line line = cf::ReadLine(l);
      if (line.Kind == cf::LineKind::Section) names.insert(std::string(line.Name));
    });
    EXPECT_EQ(static_cast<size_t>(doc.GetNodeCount()), names.size());
    for (const CNode* n : doc.Nodes()) {
      for (const CNode* child : n->Children()) {
        EXPECT_EQ(child->GetParent(), n);
        EXPECT_EQ(doc.KindOf(child), cf::SectionKind::Node) << child->GetName().Std();
        const CNode::ReadLink* read = child->GetReadLink();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(doc.NamedBy(n, read->key, read->value), child) << n->GetName().Std() << " " << read->value.Std();
      }
      int up = 0;
      for (const CNode* p = n->GetParent(); p && up <= doc.GetNodeCount(); p = p->GetParent()) ++up;
      EXPECT_LE(up, doc.GetNodeCount()) << n->GetName().Std() << " is its own ancestor";
    }
    EXPECT_TRUE(text.empty() || doc.GetNodeCount() > 0);
    // What the game reads as no conversation is not opened: a file holding a NUL
    // byte, or text without a section.
    EXPECT_EQ(text.find('\0'), std::string::npos) << "a file holding a NUL byte was opened";
    EXPECT_TRUE(text.empty() || !conversationtable::GameReading(text).empty()) << "text without a section was opened";
    const std::string saved = Save(doc, Path("T.dlg"));
    if (const std::optional<std::string> expected = SavedAsRead(text, keys)) {
      ++savedAsRead;
      EXPECT_EQ(saved, *expected);
    } else {
      ++asTheGame;
      EXPECT_EQ(conversationtable::GameReading(saved), conversationtable::GameReading(text));
    }
    // Saved again, the same bytes.
    CTalkwrightDoc again;
    Load(again, saved, Path("T.dlg"));
    EXPECT_EQ(Save(again, Path("T.dlg")), saved);
  }
  EXPECT_GT(savedAsRead, copies.size() / 2);
  EXPECT_GT(refused, 0u);
  EXPECT_GT(asTheGame, 0u);
}

}  // namespace
}  // namespace twtest
