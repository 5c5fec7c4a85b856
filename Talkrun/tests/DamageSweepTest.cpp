// The conversation file and the host's ini under the damage sweep: each byte of a
// small sample changed, the sample cut at a set of offsets. The reader refuses a
// copy with a reason, or every line the copy holds (no blank, no comment) is read
// or named.
#include <string>
#include <vector>

#include "DamageSweep.h"
#include "TalkrunHostIni.h"
#include "TalkrunTestSupport.h"
#include "conversationfile/ConversationFile.h"

namespace {

using talkruntest::LogCapture;
using trv::testing::CutsEvery;
using trv::testing::DamagedCopy;
using trv::testing::ExpectAccountsForEveryRecord;
using trv::testing::ReadOutcome;

std::string Text(const std::vector<uint8_t>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// The lines that are neither blank nor comments, counted as plainly as a person
// would count them.
size_t CountLines(const std::string& Text) {
  size_t count = 0, at = 0;
  while (at < Text.size()) {
    size_t end = Text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = Text.size();
    const std::string_view line = conversationfile::Trim(std::string_view(Text).substr(at, end - at));
    if (!line.empty() && !line.starts_with(';') && !line.starts_with("//")) ++count;
    at = end + 1;
  }
  return count;
}

// The sweep's copies, the whole damage model of a text (bytes one more and one
// less, digits turned, numbers made one larger), with a row each for a line
// without its '=' and a section line without its ']'.
std::vector<DamagedCopy> Copies(const std::string& Sample, size_t Head, size_t Every, const std::string& KeyLine,
                                const std::string& SectionLine) {
  const std::vector<uint8_t> bytes(Sample.begin(), Sample.end());
  std::vector<DamagedCopy> copies = trv::testing::TextDamagedCopies(bytes, Head, CutsEvery(Sample.size(), Every));
  std::string noEquals = Sample, noBracket = Sample;
  noEquals[noEquals.find('=', noEquals.find(KeyLine))] = ' ';
  noBracket.erase(noBracket.find(SectionLine) + SectionLine.size() - 1, 1);
  copies.push_back({"a key line without its '='", std::vector<uint8_t>(noEquals.begin(), noEquals.end())});
  copies.push_back({"a section line without its ']'", std::vector<uint8_t>(noBracket.begin(), noBracket.end())});
  const std::string marked = "\xEF\xBB\xBF" + Sample;
  copies.push_back({"a byte-order mark first", std::vector<uint8_t>(marked.begin(), marked.end())});
  return copies;
}

// A conversation file as the runtime reads it: each section line and each
// property is read, every other line named in the log, and a file holding a
// NUL byte refused, saying why.
TEST(DamageSweepTest, ConversationFile) {
  const std::string sample =
      "[Root]\nController=Tobel\nConversation=Hello\n[Tobel]\nSpeaker=Tobel\n"
      "[Hello]\nSpeaker=Tobel\nLongText=Hello.\nEnabled=True\nPriority=3\nNextNode=Bye\n[Bye]\nSpeaker=Tobel\nLongText=Bye.\n"
      "PreDelay=0.5\n";
  size_t readWhole = 0;
  for (const DamagedCopy& copy : Copies(sample, 48, 7, "Speaker=", "[Hello]")) {
    const std::string text = Text(copy.bytes);
    ReadOutcome out;
    out.declared = CountLines(text);
    LogCapture log;
    size_t named = 0;
    const std::shared_ptr<FConfigFile> file = ImportDialog::ReadConversationBytes("T.dlg", text, &named);
    for (const std::string& line : log.Lines()) out.reason += line + "\n";
    ImportDialog::FilesNotRead().clear();
    if (!file) {
      out.refused = true;
    } else {
      // A file holding a NUL byte is no text file: it is refused, never read.
      EXPECT_EQ(text.find('\0'), std::string::npos) << copy.what << ": a file holding a NUL byte was read";
      conversationfile::ForEachLine(text, [&](std::string_view Line) {
        out.read += conversationfile::ReadLine(Line).Kind == conversationfile::LineKind::Section;
      });
      for (const FString& name : file->SectionNames())
        if (const FConfigSectionView* view = file->FindSectionView(name)) out.read += view->Num();
      out.named = named;
      if (named == 0) ++readWhole;
      EXPECT_EQ(log.Lines().size(), named) << copy.what << ": each line that sets nothing is named once";
    }
    ExpectAccountsForEveryRecord(copy, out);
  }
  EXPECT_GT(readWhole, 0u);
}

// What the runtime names of a conversation file's lines, one row each.
TEST(DamageSweepTest, ConversationFileLinesThatSetNothingAreNamed) {
  struct Case {
    const char* what;
    std::string text;
    std::string said;  // "" when nothing is named
  } cases[] = {
      {"sound", "[A]\nLongText=Hi\n; a comment\n\n", ""},
      {"a key without '='", "[A]\nLongText Hi\n", "'T.dlg' holds the line 'LongText Hi', which is no section, property or comment: it sets nothing"},
      {"a section without ']'", "[A]\nLongText=Hi\n[B\nLongText=Ho\n",
       "'T.dlg' holds the line '[B', which opens no section: a section line is '[', its name and ']'; the lines after it belong to "
       "the section before it"},
      {"a property first", "LongText=Hi\n[A]\n", "'T.dlg' holds the line 'LongText=Hi', which comes before any section: it sets nothing"},
      {"a control byte shown", "[A]\nLong\x01Text\n", "'T.dlg' holds the line 'Long\\x01Text', which is no section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    size_t named = 0;
    ASSERT_NE(ImportDialog::ReadConversationBytes("T.dlg", c.text, &named), nullptr);
    EXPECT_EQ(named, c.said.empty() ? 0u : 1u);
    std::string all;
    for (const std::string& line : log.Lines()) all += line + "\n";
    if (!c.said.empty()) {
      EXPECT_NE(all.find(c.said), std::string::npos) << all;
    }
  }
  // A file of many such lines names the first 20 and counts the rest.
  std::string junk = "[A]\n";
  for (int i = 0; i < 25; ++i) junk += "junk\n";
  LogCapture log;
  size_t named = 0;
  ASSERT_NE(ImportDialog::ReadConversationBytes("T.dlg", junk, &named), nullptr);
  EXPECT_EQ(named, 25u);
  ASSERT_EQ(log.Lines().size(), 21u);
  EXPECT_NE(log.Lines().back().find("5 more lines of 'T.dlg' are no section, property or comment"), std::string::npos);
}

// A DialogPath holding a NUL byte names no folder: nothing is looked for under
// the name it would be cut to, and the log shows the whole name.
TEST(DamageSweepTest, ADialogPathHoldingANulFindsNoFile) {
  talkruntest::DialogWorld w;
  w.Write("T", "T.dlg", "[Root]\nController=Tobel\nConversation=Hi\n[Tobel]\nSpeaker=Tobel\n[Hi]\nSpeaker=Tobel\nLongText=Hi\n");
  std::ofstream(w.Folder + "/Host.ini", std::ios::binary) << "[Core.System]\nDialogPath=" << w.Folder << "/Dia" << '\0'
                                                           << "log\n";
  GConfig->Flush();
  ImportDialog::ResetSettings();
  LogCapture log;
  w.Engine->LoadDialogFiles("T", "");
  EXPECT_EQ(w.Tree("Hi"), nullptr);
  std::string all;
  for (const std::string& line : log.Lines()) all += line + "\n";
  EXPECT_NE(all.find("the folder '" + w.Folder + "/Dia\\0log\\T\\' holds a NUL byte, which no folder's name holds"),
            std::string::npos)
      << all;
}

const std::vector<std::string> kPawnFields = {"Health", "bAlive", "Morale", "Title", "Faction"};

// The host's ini: each line the host reads is one the configuration cache gives
// it under that section and key, and every other line is named.
TEST(DamageSweepTest, HostIni) {
  const std::string sample = "[Core.System]\nDialogPath=Dialog\nDialogExt=dlg\n[Actor.Tobel]\nHealth=80\nTitle=Innkeeper\n";
  size_t readWhole = 0;
  for (const DamagedCopy& copy : Copies(sample, sample.size(), 5, "Health=", "[Actor.Tobel]")) {
    const std::string text = Text(copy.bytes);
    ReadOutcome out;
    out.declared = CountLines(text);
    const talkrunhost::IniReading reading = talkrunhost::ReadIni(text, "TalkrunHost.ini", kPawnFields);
    out.reason = reading.Refused;
    if (!reading.Refused.empty()) {
      out.refused = true;
    } else {
      out.read = reading.Sections + reading.Read.size();
      out.named = reading.Named.size();
      for (const std::string& named : reading.Named) out.reason += named + "\n";
      if (out.named == 0) ++readWhole;
      FConfigFile cache;
      cache.Parse(text);
      for (const talkrunhost::IniSetting& setting : reading.Read) {
        FConfigSection* section = cache.FindSection(FString(setting.Section));
        ASSERT_NE(section, nullptr) << copy.what << ": [" << setting.Section << "]";
        const FString* value = nullptr;
        for (const auto& [key, v] : *section)
          if (!value && conversationfile::SameName(key.Std(), setting.Key)) value = &v;
        ASSERT_NE(value, nullptr) << copy.what << ": " << setting.Key;
        EXPECT_EQ(value->Std(), setting.Value) << copy.what << ": line " << setting.Line;
      }
    }
    ExpectAccountsForEveryRecord(copy, out);
  }
  EXPECT_GT(readWhole, 0u);
}

// What the host names of its ini's lines, one row each.
TEST(DamageSweepTest, HostIniLinesThatSetNothingAreNamed) {
  struct Case {
    const char* what;
    std::string text;
    std::string said;  // the reason a file is refused, or what is named of it
  } cases[] = {
      {"a line without '='", "[Actor.Tobel]\nHealth 80\n",
       "line 2 of TalkrunHost.ini (Health 80) is no key=value line: it sets nothing"},
      {"a header without ']'", "[Core.System]\nDialogPath=Dialog\n[Actor.Tobel\nHealth=80\n",
       "line 3 of TalkrunHost.ini ([Actor.Tobel) opens no section: a section line starts with '[' and ends with ']'; the lines after "
       "it are read into [Core.System]\nline 4 of TalkrunHost.ini (Health=80) is no setting of [Core.System] (DialogPath, DialogExt): "
       "it sets nothing"},
      {"a key before any section", "DialogPath=Dialog\n", "line 1 of TalkrunHost.ini (DialogPath=Dialog) comes before any section: it sets nothing"},
      {"a section the host does not read", "[Core.Systen]\nDialogPath=Dialog\n",
       "line 1 of TalkrunHost.ini ([Core.Systen]) opens a section TalkrunHost does not read ([Core.System], [Actor.<speaker>]): its "
       "lines set nothing\nline 2 of TalkrunHost.ini (DialogPath=Dialog) is in [Core.Systen], which TalkrunHost does not read: it sets nothing"},
      {"a setting twice", "[Core.System]\nDialogPath=A\n[Core.System]\nDialogPath=B\n",
       "line 4 of TalkrunHost.ini (DialogPath=B) gives DialogPath a second time: the first holds"},
      {"a field that is none", "[Actor.Tobel]\nHelth=80\n",
       "Helth= of [Actor.Tobel] names no field of a pawn (Health, bAlive, Morale, Title, Faction); it sets nothing"},
      {"a field twice", "[Actor.Tobel]\nHealth=80\nhealth=40\n", "health= of [Actor.Tobel] is there before: the first sets Health"},
      {"a NUL in DialogPath", std::string("[Core.System]\nDialogPath=Dia") + '\0' + "log\n",
       "line 2 of TalkrunHost.ini (DialogPath=Dia\\0log) holds a NUL byte: the file is no text file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const talkrunhost::IniReading reading = talkrunhost::ReadIni(c.text, "TalkrunHost.ini", kPawnFields);
    std::string said = reading.Refused;
    for (const std::string& named : reading.Named) said += (said.empty() ? "" : "\n") + named;
    EXPECT_EQ(said, c.said);
  }
}

}  // namespace
