// Writing .dlg files: the layout byte by byte, the generated SoundFile lines and
// their title, and files that read back to the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>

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
      {"a link line keeps its key, in Root or not",
       "[Root]\nNextNode=A\n[root]\nConversation=B\n[A]\n[B]\n", "",
       "[Root]\nNextNode=A\n\n[root]\nConversation=B\n\n[A]\n\n[B]\n\n"},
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
  WriteConversation(Path("Old.dlg"), "[A]\nLongText=Hi\n");
  CTalkwrightDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(Path("Old.dlg").c_str()));
  ASSERT_TRUE(doc.OnSaveDocument(Path("New.dlg").c_str()));
  EXPECT_EQ(ReadFile(Path("New.dlg")), "[A]\nLongText=Hi\nSoundFile=New.A\n\n");
}

// Lines written as they were read while they still say the same: a link naming
// its own file by its title, a repeated section line. Once a save or an edit
// would change what they name, they are written by the names of now.
TEST_F(DlgWriteTest, LinesNamingTheFileOrANodeFollowRenamesAndSaveAs) {
  CTalkwrightDoc doc;
  Load(doc, "[A]\nNextNode=Old.B // kept\n[B]\n[A] // again\nMood=2\n", "/talks/Old.dlg");
  EXPECT_EQ(Save(doc, "/talks/Old.dlg"), "[A]\n[A] // again\nMood=2\nNextNode=Old.B // kept\n\n[B]\n\n");
  // In another file, Old.B would name the node of Old.dlg.
  EXPECT_EQ(Save(doc, "/talks/New.dlg"), "[A]\n[A] // again\nMood=2\nNextNode=B\n\n[B]\n\n");
  doc.GetNode(0)->SetName("Start");
  doc.GetNode(1)->SetName("C");
  EXPECT_EQ(Save(doc, "/talks/Old.dlg"), "[Start]\n[Start] // again\nMood=2\nNextNode=C\n\n[C]\n\n");
  // Only Root links by Conversation lines.
  CTalkwrightDoc root;
  Load(root, "[Root]\nConversation=A\n[A]\nNextNode=B\n[B]\n", "/talks/Old.dlg");
  root.GetNode(0)->SetName("Top");
  root.GetNode(1)->SetName("Root");
  EXPECT_EQ(Save(root, "/talks/Old.dlg"), "[Top]\nNextNode=Root\n\n[Root]\nConversation=B\n\n[B]\n\n");
}

// A conversation file of `nodes` nodes: node i > 0 hangs under the node `parent`
// picks for it; each node has up to `maxProperties` lines of known names or free
// text, with values of up to `maxValue` bytes drawn from `alphabet`.
struct TreeShape {
  const char* what;
  int nodes;
  std::function<int(int, std::mt19937&)> parent;
  int maxProperties;
  size_t maxValue;
  std::string alphabet;
  bool rootNamed;  // the first node is "Root" (its links are conversations)
};

std::string RandomFile(const TreeShape& shape, std::mt19937& rng) {
  static const char* const kNames[] = {"Speaker", "ShortText", "LongText", "Mood", "Priority", "AbortNode",
                                       "ResumeNode", "Animation", "Condition", ""};
  std::vector<std::string> sections(static_cast<size_t>(shape.nodes));
  auto nodeName = [&](int i) { return i == 0 && shape.rootNamed ? std::string("Root") : "N" + std::to_string(i); };
  for (int i = 0; i < shape.nodes; ++i) {
    std::string& s = sections[static_cast<size_t>(i)];
    s = "[" + nodeName(i) + "]\n";
    int count = static_cast<int>(rng() % static_cast<unsigned>(shape.maxProperties + 1));
    for (int k = 0; k < count; ++k) {
      std::string value(rng() % (shape.maxValue + 1), ' ');
      for (char& c : value) c = shape.alphabet[rng() % shape.alphabet.size()];
      const char* key = kNames[rng() % std::size(kNames)];
      s += *key ? std::string(key) + "=" + value : "free " + value;
      s += "\n";
    }
  }
  for (int i = 1; i < shape.nodes; ++i)
    sections[static_cast<size_t>(shape.parent(i, rng))] += "NextNode=" + nodeName(i) + "\n";
  std::string file;
  for (const std::string& s : sections) file += s + "\n";
  return file;
}

TEST_F(DlgWriteTest, SaveWritesThePlainLayoutOverRandomTrees) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz ABC0123456789.,!?";
  const std::string special = plain + "=[]{}%\\\"'\t\x7f\xc3\xa9\xe2\x80\x94";
  auto anyEarlier = [](int i, std::mt19937& rng) { return static_cast<int>(rng() % static_cast<unsigned>(i)); };
  const TreeShape shapes[] = {
      {"no node at all", 0, anyEarlier, 3, 20, plain, false},
      {"one node", 1, anyEarlier, 3, 20, plain, false},
      {"fewer nodes than the save looks ahead", 7, anyEarlier, 4, 30, plain, true},
      {"a random tree", 2000, anyEarlier, 5, 60, special, false},
      {"a random tree under Root", 500, anyEarlier, 5, 60, special, true},
      {"a chain 5000 deep", 5000, [](int i, std::mt19937&) { return i - 1; }, 2, 20, plain, false},
      {"one node with every other as a child", 600, [](int, std::mt19937&) { return 0; }, 3, 20, plain, false},
      {"many properties a node", 300, anyEarlier, 40, 10, special, false},
      {"values longer than the save's block", 12, anyEarlier, 3, 200000, special, false},
      {"values around a block's size", 40, anyEarlier, 4, 70000, plain, false},
      {"empty values", 200, anyEarlier, 6, 0, plain, false},
  };
  std::mt19937 rng(94);
  for (const TreeShape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    const std::string file = RandomFile(shape, rng);
    CTalkwrightDoc doc;
    Load(doc, file);
    ASSERT_EQ(doc.GetNodeCount(), shape.nodes);
    // Through the archive, and through the editor's save into a real file.
    EXPECT_EQ(Save(doc, "/talks/Random.dlg"), WholeStringSave(doc, "Random"));
    ASSERT_TRUE(doc.OnSaveDocument(Path("Random.dlg").c_str()));
    EXPECT_EQ(ReadFile(Path("Random.dlg")), WholeStringSave(doc, "Random"));
  }
}

}  // namespace
}  // namespace twtest
