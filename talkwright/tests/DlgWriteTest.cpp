// Writing .dlg files: the layout byte by byte, the generated SoundFile lines and
// their title, and files that read back to the same bytes.
#include <gtest/gtest.h>

#include "TalkwrightTestApp.h"

namespace twtest {
namespace {

using DlgWriteTest = FolderTest;

TEST_F(DlgWriteTest, LayoutAndSoundFileTitle) {
  const std::string greet =
      "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nNextNode=Greet2\nNextNode=Farewell\n\n[Greet2]\n\n[Farewell]\n\n";
  auto expected = [](const std::string& title) {
    return "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nSoundFile=" + title +
           ".Greet\nNextNode=Greet2\nNextNode=Farewell\n\n[Greet2]\n\n[Farewell]\n\n";
  };
  struct Case {
    const char* what;
    std::string file;
    std::string path;  // the file being written
    std::string bytes;
  } cases[] = {
      {"the usual section", greet, "C:\\Talks\\Quest.dlg", expected("Quest")},
      {"a dot in a folder name", greet, "C:\\My.Work\\Quest.dlg", expected("Quest")},
      {"a Linux path", greet, "/home/w/My.Work/Quest.DLG", expected("Quest")},
      {"only the last extension goes", greet, "/w/Quest.v2.dlg", expected("Quest.v2")},
      {"no extension", greet, "/w/Quest", expected("Quest")},
      {"a first save has no title", greet, "", expected("")},
      {"Root's children are conversations, root's are not",
       "[Root]\nNextNode=A\n[root]\nNextNode=B\n[A]\n[B]\n", "",
       "[Root]\nConversation=A\n\n[root]\nNextNode=B\n\n[A]\n\n[B]\n\n"},
      {"every LongText gets its SoundFile line", "[A]\nLongText=\nMood=1\nLongText=x\n", "/q/T.dlg",
       "[A]\nLongText=\nSoundFile=T.A\nMood=1\nLongText=x\nSoundFile=T.A\n\n"},
      {"free text is written as it was", "[A]\n// note\nHello\n", "", "[A]\n// note\nHello\n\n"},
      {"an empty document writes nothing", "", "/q/T.dlg", ""},
  };
  for (const Case& c : cases) {
    CTalkwrightDoc doc;
    Load(doc, c.file);
    EXPECT_EQ(Save(doc, c.path), c.bytes) << c.what;
  }
}

TEST_F(DlgWriteTest, GoldenFileReadsBackToItsBytes) {
  const std::string golden = ReadFile(TRV_TEST_SOURCE_DIR "/golden/Quest.dlg");
  ASSERT_FALSE(golden.empty());
  CTalkwrightDoc doc;
  Load(doc, golden);
  EXPECT_EQ(Save(doc, "/talks/Quest.dlg"), golden);
  const std::string model = Describe(doc);
  for (const char* line : {"Root: Controller=Player|Conversation=Other.Hello -> Greet\n",
                           "Greet2<Greet: Speaker=Tobel|ShortText=Again?|LongText=|LongText=Twice.|"
                           "NextNode=Tavern2.Start|NextNode=Greet\n",
                           "root: -> Leaf\n", "Loop: NextNode=Loop\n"})
    EXPECT_NE(model.find(line), std::string::npos) << line << " in\n" << model;
  // The same file with CR LF line ends reads the same.
  std::string crlf;
  for (char ch : golden) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  CTalkwrightDoc again;
  Load(again, crlf);
  EXPECT_EQ(Describe(again), Describe(doc));
  EXPECT_EQ(Save(again, "/talks/Quest.dlg"), golden);
}

TEST_F(DlgWriteTest, SaveAsWritesTheNewTitleIntoTheFile) {
  WriteFile(Path("Old.dlg"), "[A]\nLongText=Hi\n");
  CTalkwrightDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(Path("Old.dlg").c_str()));
  ASSERT_TRUE(doc.OnSaveDocument(Path("New.dlg").c_str()));
  EXPECT_EQ(ReadFile(Path("New.dlg")), "[A]\nLongText=Hi\nSoundFile=New.A\n\n");
}

}  // namespace
}  // namespace twtest
