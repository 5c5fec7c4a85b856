// The runtime reads each file of the table the editor's tests read and save: the
// conversation it finds is the one the table gives, every chain whole.
#include <unordered_set>

#include "ConversationTable.h"
#include "TalkrunTestSupport.h"
#include "conversationfile/ConversationFile.h"

namespace {

using talkruntest::DialogWorld;
using talkruntest::LogCapture;

// The conversations the engine holds, written as the table writes them.
std::string Conversation(const ADialogEngine* Engine) {
  std::string out;
  for (ADialogTree* tree : Engine->Trees) {
    if (!tree || tree->NextNodes.Num() == 0) continue;
    out += "[" + std::string(*tree->Topic) + "]\n";
    std::unordered_set<ADialogNode*> seen;
    std::vector<ADialogNode*> stack{tree->NextNodes(0)};
    while (!stack.empty()) {
      ADialogNode* n = stack.back();
      stack.pop_back();
      if (!n || !seen.insert(n).second) continue;
      out += std::string(*n->NodeName) + "=" + n->LongText.Std() + ">";
      for (int32_t i = 0; i < n->NextNodes.Num(); ++i) out += (i ? "," : "") + std::string(*n->NextNodes(i)->NodeName);
      out += "\n";
      for (int32_t i = n->NextNodes.Num() - 1; i >= 0; --i) stack.push_back(n->NextNodes(i));
    }
  }
  return out;
}

// The files neither program reads (a NUL byte: no text) are refused whole, as
// the editor refuses them, and the log names each.
TEST(SharedReadingTest, EveryTableFileHoldsItsConversation) {
  for (bool refused : {false, true})
    for (const conversationtable::Row& row : refused ? conversationtable::RefusedRows() : conversationtable::Rows()) {
      SCOPED_TRACE(row.what);
      DialogWorld w;
      w.Write("T", "T.dlg", row.text);
      LogCapture log;
      w.Engine->LoadDialogFiles("T", "");
      EXPECT_EQ(Conversation(w.Engine), row.nodes);
      bool said = false;
      for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("nested too deeply"), std::string::npos) << line;
        said |= line.find("T.dlg' holds a NUL byte: no conversation file; not read") != std::string::npos;
      }
      EXPECT_EQ(said, refused);
    }
}

// A file over the limit the editor writes to is refused before it is read, and
// says so; one at the limit is read.
TEST(SharedReadingTest, TheSizeLimitIsTheEditors) {
  const std::string head = conversationtable::Root("N0") + "[N0]\nSpeaker=Tobel\nEnabled=True\nLongText=Line 0\n";
  const uint64_t limit = conversationfile::kMaxConversationBytes;
  struct Case {
    uint64_t size;
    bool read;
  } cases[] = {{limit, true}, {limit + 1, false}};
  for (const Case& c : cases) {
    DialogWorld w;
    w.Write("T", "T.dlg", head + "// " + std::string(c.size - head.size() - 4, 'x') + "\n");
    ASSERT_EQ(std::filesystem::file_size(w.Folder + "/Dialog/T/T.dlg"), c.size);
    LogCapture log;
    w.Engine->LoadDialogFiles("T", "");
    EXPECT_EQ(w.Tree("N0") != nullptr, c.read) << c.size;
    bool said = false;
    for (const std::string& line : log.Lines())
      said |= line.find("more than the " + std::to_string(limit) + " bytes a conversation file may have; not read") != std::string::npos;
    EXPECT_EQ(said, !c.read) << c.size;
  }
}

}  // namespace
