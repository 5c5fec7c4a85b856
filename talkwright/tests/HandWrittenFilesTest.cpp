// Files written by hand, as the README and the samples show them, opened and
// saved without an edit: every line the writer wrote stays, the header comment
// first; what the runtime reads stays the same; the SoundFile lines the save
// would change are named when the file is opened.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "ConversationTable.h"
#include "TalkwrightTestApp.h"
#include "conversationfile/ConversationFile.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
using HandWrittenFilesTest = FolderTest;

// The README's example file: the indented block after its introduction.
std::string ReadmeMarket() {
  std::istringstream in(FolderTest::ReadFile(TRV_TEST_SOURCE_DIR "/../../README.md"));
  std::string text;
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("A complete file, `Dialog/Market/Market.dlg`") != std::string::npos) {
      inBlock = true;
      continue;
    }
    if (!inBlock) continue;
    if (line.empty()) {
      if (!text.empty()) text += "\n";
      continue;
    }
    if (!line.starts_with("    ")) break;
    text += line.substr(4) + "\n";
  }
  // Blank lines inside the block count; those after it do not.
  while (text.ends_with("\n\n")) text.pop_back();
  return text;
}

// The lines of a file without blanks and tabs around them, empty ones left out.
std::multiset<std::string> Lines(const std::string& bytes) {
  std::multiset<std::string> lines;
  conversationfile::ForEachLine(bytes, [&](std::string_view l) {
    if (!conversationfile::Trim(l).empty()) lines.emplace(conversationfile::Trim(l));
  });
  return lines;
}

TEST_F(HandWrittenFilesTest, OpenAndSaveKeepsEveryLine) {
  struct Case {
    std::string name;  // the file's name: its title is the SoundFile lines' file part
    std::string text;
    std::vector<std::string> changes;  // the SoundFile lines a save changes, as the box names them
  } cases[] = {
      {"Market.dlg", ReadmeMarket(),
       {"[Buy] SoundFile=Market.Buy is added", "[Haggle] SoundFile=Market.Haggle is added",
        "[Thanks] SoundFile=Market.Thanks is added", "[Cheaper] SoundFile=Market.Cheaper is added"}},
      {"Tavern.dlg", ReadFile(TRV_TEST_SOURCE_DIR "/../../hosts/samples/Dialog/Tavern/Tavern.dlg"), {}},
      {"Cellar.dlg", ReadFile(TRV_TEST_SOURCE_DIR "/../../hosts/samples/Dialog/Tavern/Cellar.dlg"),
       {"[Cellar] SoundFile=Cellar.Barrels becomes SoundFile=Cellar.Cellar"}},
      // Saved under another name, the README's file has its one SoundFile line changed.
      {"Stall.dlg", ReadmeMarket(),
       {"[Stall] SoundFile=Market.Stall becomes SoundFile=Stall.Stall", "[Buy] SoundFile=Stall.Buy is added",
        "[Haggle] SoundFile=Stall.Haggle is added", "[Thanks] SoundFile=Stall.Thanks is added",
        "[Cheaper] SoundFile=Stall.Cheaper is added"}},
      {"Extra.dlg",
       "// by hand\n[Root]\nConversation=A\n[A]\nSoundFile=Extra.A\nLongText=Hi\nSoundFile=Extra.A\n[B]\nSoundFile=Old.B\n",
       {"[A] SoundFile=Extra.A is dropped (no LongText of its own)", "[B] SoundFile=Old.B is dropped (no LongText of its own)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.text.starts_with("//")) << c.text.substr(0, 80);
    const std::string path = Path(c.name);
    WriteFile(path, c.text);
    ScriptedUser::Reset();
    if (!c.changes.empty()) ScriptedUser::Queue(user::Answer(IDOK));
    CTalkwrightDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc.SoundFileChanges(), c.changes);
    EXPECT_EQ(doc.SoundFileChangeCount(), c.changes.size());
    if (!c.changes.empty()) {
      ASSERT_EQ(ScriptedUser::History().size(), 1u);
      const std::string& box = ScriptedUser::History().back().text;
      EXPECT_NE(box.find("Saving " + path + " will add, change or drop " + std::to_string(c.changes.size()) + " SoundFile line(s)"), std::string::npos) << box;
      for (const std::string& change : c.changes) EXPECT_NE(box.find(change), std::string::npos) << box;
    } else {
      EXPECT_TRUE(ScriptedUser::History().empty());
    }
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    const std::string saved = ReadFile(path);
    // The header comment is still the first line.
    EXPECT_EQ(saved.substr(0, saved.find('\n')), c.text.substr(0, c.text.find('\n')));
    // Every line but the SoundFile lines is there.
    std::multiset<std::string> savedLines = Lines(saved);
    for (const std::string& line : Lines(c.text)) {
      if (line.starts_with("SoundFile=")) continue;
      auto found = savedLines.find(line);
      ASSERT_NE(found, savedLines.end()) << "lost: " << line << "\n" << saved;
      savedLines.erase(found);
    }
    EXPECT_EQ(conversationtable::GameReading(saved), conversationtable::GameReading(c.text));
  }
}

// A file of many lines a save would add names the first screenful and counts
// the rest; the text of those it does not name is never made.
TEST_F(HandWrittenFilesTest, ManySoundFileLinesAreCountedAndTheFirstNamed) {
  const size_t count = CTalkwrightDoc::kNamedSoundFileChanges + 5;
  std::string text = "// many lines\n";
  for (size_t i = 0; i < count; ++i) text += "[N" + std::to_string(i) + "]\nLongText=Line\n";
  const std::string path = Path("Many.dlg");
  WriteFile(path, text);
  ScriptedUser::Reset();
  ScriptedUser::Queue(user::Answer(IDOK));
  CTalkwrightDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
  EXPECT_EQ(doc.SoundFileChangeCount(), count);
  ASSERT_EQ(doc.SoundFileChanges().size(), CTalkwrightDoc::kNamedSoundFileChanges);
  EXPECT_EQ(doc.SoundFileChanges().front(), "[N0] SoundFile=Many.N0 is added");
  ASSERT_EQ(ScriptedUser::History().size(), 1u);
  const std::string& box = ScriptedUser::History().back().text;
  EXPECT_NE(box.find("will add, change or drop " + std::to_string(count) + " SoundFile line(s)"), std::string::npos) << box;
  EXPECT_NE(box.find("[N19] SoundFile=Many.N19 is added\n... and 5 more."), std::string::npos) << box;
  EXPECT_EQ(box.find("[N20]"), std::string::npos) << box;
}

// A save writes SoundFile=<file>.<node> after each LongText: under a name the
// game would cut that value at, every line would play one recording, so the save
// is refused, saying why, and the file is left as it was. A conversation without
// a LongText writes no such line, and saves.
TEST_F(HandWrittenFilesTest, ASaveUnderANameTheGameCutsASoundFileAtIsRefused) {
  struct Case {
    std::string name;
    std::string text;
    const char* refused;  // the reason the box gives; null: saved
  } cases[] = {
      {"Market, day.dlg", "// by hand\n[Stall]\nSpeaker=Mara\nLongText=Apples!\nSoundFile=Market.Stall\n",
       "the game reads a SoundFile value up to its first ','."},
      {"Line\nbreak.dlg", "// by hand\n[Stall]\nLongText=Apples!\nSoundFile=Market.Stall\n",
       "a SoundFile value is one line of text, without control characters."},
      {"Notes, old.dlg", "// by hand\n[Stall]\nSpeaker=Mara\n", nullptr},
      {"Market day.dlg", "// by hand\n[Stall]\nSpeaker=Mara\nLongText=Apples!\nSoundFile=Market day.Stall\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    WriteFile(path, c.text);
    ScriptedUser::Reset();
    ScriptedUser::SetMessageBoxAutoAnswer(IDOK);  // the SoundFile lines the opening names
    CTalkwrightDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    doc.SetModifiedFlag(TRUE);
    const size_t shown = ScriptedUser::History().size();
    EXPECT_EQ(doc.OnSaveDocument(path.c_str()), !c.refused);
    EXPECT_EQ(doc.IsModified(), c.refused != nullptr);
    if (c.refused) {
      ASSERT_EQ(ScriptedUser::History().size(), shown + 1);
      EXPECT_EQ(ScriptedUser::History().back().text, "Cannot save " + path +
                                                         ": a save writes SoundFile=<file>.<node> after each LongText, and " +
                                                         c.refused +
                                                         " Save the conversation under a name without it. The file on disk is "
                                                         "left as it is.");
      EXPECT_EQ(ReadFile(path), c.text);
    } else {
      EXPECT_EQ(ScriptedUser::History().size(), shown);
      EXPECT_EQ(conversationtable::GameReading(ReadFile(path)), conversationtable::GameReading(c.text));
    }
  }
}

}  // namespace
}  // namespace twtest
