// Properties.txt under the damage sweep: the shipped file with each byte of its
// head changed (turned over, zero, one more, one less) and cut at a set of
// offsets. Each copy is either refused as damaged, by name and with why (and a
// conversation file is then not read at all), or every line of it that names a
// property is a definition, and the sample conversation opened under it reads and
// saves exactly as under the shipped file: the same bytes written back, the same
// nodes, links and speakers, the same count of every kind of property the editor
// reads by name.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DamageSweep.h"
#include "TalkwrightTestApp.h"
#include "textline/LineEnd.h"

namespace twtest {
namespace {

using trv::testing::DamagedCopy;
namespace user = win32::user;

// The lines of a Properties.txt that name a property, counted as a person would:
// a line holding '=' with a name before it (blanks around it aside; the
// byte-order mark of an editor before the first aside).
size_t NamedLines(const std::string& text) {
  size_t count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) p += 3;
  while (p < end) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    const std::string line(p, eol);
    p = next;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (std::string_view(TrimLine(std::string_view(line).substr(0, equals))).empty()) continue;
    ++count;
  }
  return count;
}

// What a document read of a conversation, counted record by record: nodes,
// links read and resolved, speakers, and each kind of property the editor reads.
std::map<std::string, size_t> Counts(const CTalkwrightDoc& doc) {
  std::map<std::string, size_t> counts;
  counts["nodes"] = doc.Nodes().size();
  counts["speakers"] = size_t(doc.GetSpeakerCount());
  counts["sound file changes"] = doc.SoundFileChangeCount();
  for (const CNode* node : doc.Nodes()) {
    counts["children"] += size_t(node->GetChildCount());
    counts["links named"] += size_t(node->GetLinkCount());
    for (int i = 0; i < node->GetPropertyCount(); ++i) {
      const CProperty* p = node->GetProperty(i);
      counts["lines"] += 1;
      counts["free lines"] += p->GetName().IsEmpty() ? 1 : 0;
      counts["links"] += p->IsLink();
      counts["texts"] += p->IsText();
      counts["long texts"] += p->IsLongText();
      counts["speaker lines"] += p->IsSpeaker();
      counts["abort nodes"] += p->IsAbortNode();
      counts["resume nodes"] += p->IsResumeNode();
      counts["sound files"] += p->IsSoundFile();
      counts["animations"] += p->IsAnimation();
      counts["verifications"] += p->IsVerification();
      counts["controllers"] += p->GetName() == "Controller";
    }
  }
  return counts;
}

class PropertiesDamageTest : public FolderTest {};

TEST_F(PropertiesDamageTest, SweepRefusesOrReadsTheConversationAsTheShippedFileDoes) {
  const std::string shipped = ShippedProperties();
  const std::string quest = ReadFile(TRV_TEST_SOURCE_DIR "/../samples/Quest.dlg");
  ASSERT_FALSE(quest.empty());
  const std::string questPath = Path("Quest.dlg");
  // The sample as the shipped definitions read it.
  std::string soundSave;
  std::map<std::string, size_t> soundCounts;
  {
    CTalkwrightDoc doc;
    ASSERT_EQ(doc.DefinitionsFault(), "");
    Load(doc, quest, questPath);
    soundSave = Save(doc, questPath);
    soundCounts = Counts(doc);
    ASSERT_EQ(soundSave, quest) << "the sample saves as it reads";
    ASSERT_GT(soundCounts["links"] + soundCounts["children"], 0u);
  }
  const std::vector<uint8_t> bytes(shipped.begin(), shipped.end());
  size_t refused = 0, read = 0;
  for (const DamagedCopy& copy : trv::testing::TextDamagedCopies(bytes, 140, trv::testing::CutsEvery(bytes.size(), 11))) {
    SCOPED_TRACE(copy.what);
    const std::string text(copy.bytes.begin(), copy.bytes.end());
    WriteFile(Path("Properties.txt"), text);
    CTalkwrightDoc doc;
    trv::testing::ReadOutcome out;
    out.refused = !doc.DefinitionsFault().empty();
    out.reason = doc.DefinitionsFault();
    out.declared = NamedLines(text);
    out.read = size_t(doc.GetDefinitionCount());
    // A NUL byte stops the reading where it stands: the rest is not counted.
    if (!out.refused || text.find('\0') == std::string::npos)
      trv::testing::ExpectAccountsForEveryRecord(copy, out);
    if (out.refused) {
      ++refused;
      // The conversation is not read: a box names the file and why, and the
      // document holds nothing a save could write over the file.
      win32::ScriptedUser::Queue(user::Answer(IDOK));
      bool thrown = false;
      try {
        Load(doc, quest, questPath);
      } catch (CException* e) {
        e->Delete();
        thrown = true;
      }
      EXPECT_TRUE(thrown);
      EXPECT_EQ(doc.GetNodeCount(), 0);
      ASSERT_FALSE(win32::ScriptedUser::History().empty());
      EXPECT_EQ(win32::ScriptedUser::History().back().text.rfind("Cannot open " + questPath + ": " + Path("Properties.txt") +
                                                                     " is damaged: " + out.reason, 0),
                0u)
          << win32::ScriptedUser::History().back().text;
      win32::ScriptedUser::Reset();
      continue;
    }
    ++read;
    Load(doc, quest, questPath);
    EXPECT_EQ(Save(doc, questPath), soundSave) << "the conversation saves otherwise under these definitions";
    EXPECT_EQ(Counts(doc), soundCounts);
  }
  // Both sides of the rule are met.
  EXPECT_GT(refused, 0u);
  EXPECT_GT(read, 0u);
}

// What a damaged Properties.txt is refused for, one row each, and what a new
// document says of it.
TEST_F(PropertiesDamageTest, DamageIsNamed) {
  std::string withoutSoundFile = ShippedProperties();
  withoutSoundFile.erase(withoutSoundFile.find("SoundFile="), withoutSoundFile.find('\n', withoutSoundFile.find("SoundFile=")) -
                                                                  withoutSoundFile.find("SoundFile=") + 1);
  const std::string shipped = ShippedProperties();
  const std::string withNul = std::string("Speaker=a\nShort") + '\0' + "Text=b\n" + shipped;
  struct Case {
    const char* what;
    std::string text;
    std::string fault;  // empty: sound
  } cases[] = {
      {"the shipped file", shipped, ""},
      {"with a name of a studio's own", shipped + "Mouth=<viseme>\n", ""},
      {"without a final line end", shipped.substr(0, shipped.size() - 1), ""},
      {"empty", "", "it is empty"},
      {"blank lines only", "\n\n", "it defines none of the names Talkwright reads itself (Speaker, ShortText, LongText, "
                                   "SoundFile, NextNode, Conversation, Controller, AbortNode, ResumeNode, EnableNode, "
                                   "DisableNode, EnableNodeOnExit, DisableNodeOnExit, Animation, Verification)"},
      {"cut after LongText", shipped.substr(0, shipped.find("PreDelay")),
       "it defines no SoundFile, NextNode, Conversation, Controller, AbortNode, ResumeNode, EnableNode, DisableNode, "
       "EnableNodeOnExit, DisableNodeOnExit, Animation, Verification, which Talkwright reads itself; it may be cut short"},
      {"without SoundFile", withoutSoundFile, "it defines no SoundFile, which Talkwright reads itself; it may be cut short"},
      {"a NUL byte", withNul, "it holds a NUL byte (on line 2), which no text file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("Properties.txt"), c.text);
    win32::ScriptedUser::Reset();
    CTalkwrightDoc doc;
    EXPECT_EQ(doc.DefinitionsFault(), c.fault);
    EXPECT_TRUE(win32::ScriptedUser::History().empty()) << "a damaged file is said when a document is used";
    // A new document says it, once.
    if (!c.fault.empty()) win32::ScriptedUser::Queue(user::Answer(IDOK));
    EXPECT_TRUE(doc.OnNewDocument());
    if (c.fault.empty()) {
      EXPECT_TRUE(win32::ScriptedUser::History().empty());
    } else {
      ASSERT_EQ(win32::ScriptedUser::History().size(), 1u);
      EXPECT_EQ(win32::ScriptedUser::History().back().text,
                Path("Properties.txt") + " is damaged: " + c.fault +
                    ". New nodes are offered only the names it defines, and no conversation file opens until it is "
                    "mended (or the one that came with Talkwright is put back).");
    }
  }
}

}  // namespace
}  // namespace twtest
