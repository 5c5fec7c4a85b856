// Writing .dlg files: the layout byte by byte, the generated SoundFile lines and
// their title, and files that read back to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>

#include "TalkwrightTestApp.h"

namespace twtest {
namespace {

using DlgWriteTest = FolderTest;
using win32::ScriptedUser;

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
       "[Root]\nNextNode=A\n\n[root]\nConversation=B\n\n[A]\n\n[B]\n\n", "",
       "[Root]\nNextNode=A\n\n[root]\nConversation=B\n\n[A]\n\n[B]\n\n"},
      {"every LongText gets its SoundFile line", "[A]\nLongText=\nMood=1\nLongText=x\n\n", "/q/T.dlg",
       "[A]\nLongText=\nSoundFile=T.A\nMood=1\nLongText=x\nSoundFile=T.A\n\n"},
      {"free text is written as it was", "[A]\n// note\nHello\n\n", "", "[A]\n// note\nHello\n\n"},
      // Empty lines stand where the file had them, as many; a file without them
      // gets none.
      {"empty lines as the file had them", "[A]\nMood=1\n[B]\n\nMood=2\n\n\n[C]\nMood=3\n", "",
       "[A]\nMood=1\n[B]\n\nMood=2\n\n\n[C]\nMood=3\n"},
      {"a repeated section's empty line goes with its lines", "[A]\n[B]\n[A]\n\nMood=1\n", "", "[A]\n[A]\n\nMood=1\n[B]\n"},
      {"a repeated section stands after the empty line that ended the first", "[A]\nMood=1\n\n[B]\n[A]\nMood=2\n", "",
       "[A]\nMood=1\n\n[A]\nMood=2\n[B]\n"},
      {"an empty document writes nothing", "", "/q/T.dlg", ""},
  };
  for (const Case& c : cases) {
    CTalkwrightDoc doc;
    Load(doc, c.file);
    EXPECT_EQ(Save(doc, c.path), c.bytes) << c.what;
  }
}

// Section and link lines as read go back as read while they still say what the
// node is; the same lines written plainly otherwise; children moved in the
// editor keep the order their links were read in.
TEST_F(DlgWriteTest, SectionAndLinkLinesAsReadGoBackAsRead) {
  struct Case {
    const char* what;
    std::string file;
    std::string path;  // the file being written (read as /q/T.dlg)
    std::string bytes;
    bool swapChildren;  // the first node's two children change places in the editor
  } cases[] = {
      {"plain lines", "[A]\nNextNode=B\n[B]\n", "/q/T.dlg", "[A]\nNextNode=B\n[B]\n", false},
      {"comments after the names", "[A] // first\nNextNode=B // next\n[B]//x\n", "/q/T.dlg",
       "[A] // first\nNextNode=B // next\n[B]//x\n", false},
      {"blanks around a link's value go, a section line's stay", "[ A ]\nNextNode= B \n[B]\t\n", "/q/T.dlg",
       "[ A ]\nNextNode=B\n[B]\t\n", false},
      {"a link naming the file saved", "[A]\nNextNode=T.B, x\n[B]\n", "/q/T.dlg",
       "[A]\nNextNode=T.B, x\n[B]\n", false},
      // Saved as another file, T.B would name the node of T.dlg: the node's name
      // alone, and what followed it, are written.
      {"a link naming another file", "[A]\nNextNode=T.B // b\n[B]\n", "/q/U.dlg", "[A]\nNextNode=B // b\n[B]\n", false},
      {"a Root's link read as NextNode", "[Root]\nNextNode=B // x\n[B]\n", "/q/T.dlg",
       "[Root]\nNextNode=B // x\n[B]\n", false},
      {"children moved keep the order read", "[A]\nNextNode=B\nNextNode=C // c\n[B]\n[C]\n", "/q/T.dlg",
       "[A]\nNextNode=B\nNextNode=C // c\n[B]\n[C]\n", true},
  };
  for (const Case& c : cases) {
    CTalkwrightDoc doc;
    Load(doc, c.file, "/q/T.dlg");
    if (c.swapChildren) {
      CNode* first = doc.GetNode(0);
      ASSERT_EQ(first->GetChildCount(), 2) << c.what;
      CNode* moved = first->GetChild(0);
      first->RemoveChild(moved);
      first->AddChild(moved);
      ASSERT_EQ(first->GetChild(1), moved) << c.what;
    }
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
  // The same file with CR LF line ends reads the same, and is saved with them.
  std::string crlf;
  for (char ch : golden) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  CTalkwrightDoc again;
  Load(again, crlf);
  EXPECT_EQ(Describe(again), Describe(doc));
  EXPECT_EQ(Save(again, "/talks/Quest.dlg"), crlf);
}

TEST_F(DlgWriteTest, SaveAsWritesTheNewTitleIntoTheFile) {
  WriteConversation(Path("Old.dlg"), "[A]\nLongText=Hi\n");
  CTalkwrightDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(Path("Old.dlg").c_str()));
  ASSERT_TRUE(doc.OnSaveDocument(Path("New.dlg").c_str()));
  EXPECT_EQ(ReadFile(Path("New.dlg")), "[A]\nLongText=Hi\nSoundFile=New.A\n");
}

// Saved as another file, a link that named this file by its title would name
// the old file: every such link (a child's, one kept as a line, an AbortNode)
// names its node without the title, what followed the name kept, in this save
// and the next.
TEST_F(DlgWriteTest, SaveAsKeepsLinksNamingTheFileByItsTitleInTheFile) {
  WriteFile(Path("T.dlg"), "[A]\nNextNode=T.B // b\nNextNode=t.B, again\nAbortNode=T.B, Fight\nResumeNode=Other.B\n[B]\n");
  CTalkwrightDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(Path("T.dlg").c_str()));
  doc.SetPathName(Path("T.dlg").c_str(), FALSE);  // as the framework does once it is open
  const std::string moved = "[A]\nNextNode=B // b\nNextNode=B, again\nAbortNode=B, Fight\nResumeNode=Other.B\n[B]\n";
  ASSERT_TRUE(doc.OnSaveDocument(Path("U.dlg").c_str()));
  EXPECT_EQ(ReadFile(Path("U.dlg")), moved);
  doc.SetPathName(Path("U.dlg").c_str(), FALSE);
  ASSERT_TRUE(doc.OnSaveDocument(Path("U.dlg").c_str()));
  EXPECT_EQ(ReadFile(Path("U.dlg")), moved);
  EXPECT_EQ(ReadFile(Path("T.dlg")), "[A]\nNextNode=T.B // b\nNextNode=t.B, again\nAbortNode=T.B, Fight\nResumeNode=Other.B\n[B]\n");
}

// What opens under the size limit saves under it unchanged: a file of exactly
// the limit, with CR LF line ends, or LF ones and its last line without one,
// saves to the same bytes.
TEST_F(DlgWriteTest, AFileOfTheLimitSavesUnchanged) {
  const uint64_t limit = CTalkwrightDoc::kMaxConversationBytes;
  struct Case {
    const char* what;
    std::string end;
    bool lastEnd;
  } cases[] = {{"CR LF", "\r\n", true}, {"LF, the last line without one", "\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& e = c.end;
    std::string text = "[A]" + e + "Speaker=Tobel" + e + "LongText=Hi" + e + "SoundFile=T.A" + e + "NextNode=B" + e + "[B]" + e +
                       "LongText=Bye" + e + "SoundFile=T.B" + e + "// ";
    text += std::string(limit - text.size() - (c.lastEnd ? e.size() : 0), 'x') + (c.lastEnd ? e : "");
    ASSERT_EQ(text.size(), limit);
    WriteFile(Path("T.dlg"), text);
    CTalkwrightDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("T.dlg").c_str()));
    EXPECT_TRUE(ScriptedUser::History().empty()) << ScriptedUser::History().back().text.substr(0, 200);
    ASSERT_TRUE(doc.OnSaveDocument(Path("T.dlg").c_str()));
    EXPECT_TRUE(ReadFile(Path("T.dlg")) == text) << "the save differs";
  }
}

// A save keeps the empty lines as read, where they stand, and the file's line
// ends, its last line's included.
TEST_F(DlgWriteTest, EmptyLinesAndLineEndsAreKeptAsRead) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"several empty lines at the end", "[A]\nMood=1\n\n\n\n"},
      {"an empty line inside a section", "[A]\nMood=1\n\nTone=2\n\n[B]\n"},
      {"empty lines before the links and between sections", "[A]\nMood=1\n\nNextNode=B\n\n\n[B]\n// b\n"},
      {"no empty line at all", "[A]\nNextNode=B\n[B]\nMood=1\n"},
      {"CR LF", "[A]\r\nMood=1\r\n\r\n[B]\r\n"},
      {"a CR alone", "[A]\rMood=1\r\r[B]\r"},
      {"the last line without an end", "[A]\nNextNode=B\n[B]\nMood=1"},
      {"notes above the first section", "// notes\n\n[A]\nMood=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTalkwrightDoc doc;
    Load(doc, c.text, "/q/T.dlg");
    EXPECT_EQ(Save(doc, "/q/T.dlg"), c.text);
    EXPECT_EQ(WholeStringSave(doc, "T"), c.text);
  }
}

// Every line stays where it stands, as read: the lines among a node's links
// (empty ones, comments, properties, a kept link to a node that has a parent,
// a repeated section line), lines of blanks, indented lines, and each line's own
// end in a file of mixed line ends. Saved, the file is the same bytes.
TEST_F(DlgWriteTest, LinesAmongLinksAndLinesOfBlanksStayWhereTheyStand) {
  const char* cases[] = {
      "[A]\nNextNode=B\n\nNextNode=C\n[B]\n[C]\n",
      "[A]\nNextNode=B\n// then C\nNextNode=C\n[B]\n[C]\n",
      "[A]\nNextNode=B\n// after the links\n\n[B]\n",
      "[A]\nNextNode=B\nSpeaker=Tobel\nMood=1\n[B]\n",
      "[A]\nNextNode=B\nLongText=Hi\nSoundFile=T.A\nNextNode=C\n[B]\n[C]\n",
      "[A]\nNextNode=C\n[B]\nNextNode=C // again\n// note\nNextNode=D\n\n[C]\n[D]\n",
      "[A]\nMood=1\n\n// before the links\n\nNextNode=B\n\n[B]\n",
      "[A]\nNextNode=B\n[A] // again\nMood=2\n[B]\n",
      "[A]\n  \t\nMood=1\n \nNextNode=B\n\t\nNextNode=C\n   \n[B]\n[C]\n",
      "  [A]  // indented\n   // indented too\t\nNotAKey here\nNextNode=B\n\t; and here\n[B]\n",
      "[A]\r\nMood=1\nNextNode=B\r\n\n\r[B]\rMood=2\r\n\r\n",
      "// notes\r\n\n  \r\n[A]\nLongText=Hi\r\nSoundFile=T.A\r\nNextNode=B\r[B]\n",
      "[A]\nNextNode=B\r\nNextNode=C\n[B]\nMood=1\n\r\n[C]",
  };
  for (const std::string text : cases) {
    SCOPED_TRACE(text);
    CTalkwrightDoc doc;
    Load(doc, text, "/q/T.dlg");
    EXPECT_EQ(Save(doc, "/q/T.dlg"), text);
    EXPECT_EQ(WholeStringSave(doc, "T"), text);
    // Read again, the save is the same document: it saves to the same bytes.
    CTalkwrightDoc again;
    Load(again, Save(doc, "/q/T.dlg"), "/q/T.dlg");
    EXPECT_EQ(Save(again, "/q/T.dlg"), text);
  }
}

// Lines written as they were read while they still say the same: a link naming
// its own file by its title, a repeated section line. Once a save or an edit
// would change what they name, they are written by the names of now, what
// followed the name (a comment) kept.
TEST_F(DlgWriteTest, LinesNamingTheFileOrANodeFollowRenamesAndSaveAs) {
  CTalkwrightDoc doc;
  Load(doc, "[A]\nNextNode=Old.B // kept\n[B]\n[A] // again\nMood=2\n", "/talks/Old.dlg");
  EXPECT_EQ(Save(doc, "/talks/Old.dlg"), "[A]\nNextNode=Old.B // kept\n[A] // again\nMood=2\n[B]\n");
  // In another file, Old.B would name the node of Old.dlg.
  EXPECT_EQ(Save(doc, "/talks/New.dlg"), "[A]\nNextNode=B // kept\n[A] // again\nMood=2\n[B]\n");
  doc.GetNode(0)->SetName("Start");
  doc.GetNode(1)->SetName("C");
  EXPECT_EQ(Save(doc, "/talks/Old.dlg"), "[Start]\nNextNode=Old.C // kept\n[Start] // again\nMood=2\n[C]\n");
  // Only Root links by Conversation lines.
  CTalkwrightDoc root;
  Load(root, "[Root]\nConversation=A\n[A]\nNextNode=B\n[B]\n", "/talks/Old.dlg");
  root.GetNode(0)->SetName("Top");
  root.GetNode(1)->SetName("Root");
  EXPECT_EQ(Save(root, "/talks/Old.dlg"), "[Top]\nNextNode=Root\n[Root]\nConversation=B\n[B]\n");
}

// A rename that changes one letter of a name (its first, one within, its last)
// is written at the node's section line and at the line that links it, at every
// length of name up to past those the save compares in words.
TEST_F(DlgWriteTest, ARenameOfOneLetterIsWrittenAtEveryLengthOfName) {
  for (size_t n = 1; n <= 20; ++n) {
    for (size_t at : {size_t(0), n / 2, n - 1}) {
      const std::string parent(n, 'a'), child(n, 'b');
      std::string parent2 = parent, child2 = child;
      parent2[at] = child2[at] = 'z';
      SCOPED_TRACE(parent2 + " and " + child2);
      CTalkwrightDoc doc;
      Load(doc, "[" + parent + "]\nNextNode=" + child + "\n[" + child + "]\n", "/q/T.dlg");
      doc.GetNode(0)->SetName(parent2.c_str());
      doc.GetNode(1)->SetName(child2.c_str());
      EXPECT_EQ(Save(doc, "/q/T.dlg"), "[" + parent2 + "]\nNextNode=" + child2 + "\n[" + child2 + "]\n");
    }
  }
}

// A file that keeps what it is handed, and the size of each write.
class CWritesFile : public CFile {
 public:
  void Write(const void* data, UINT count) override {
    sizes.push_back(count);
    bytes.append(static_cast<const char*>(data), count);
  }
  std::vector<UINT> sizes;
  std::string bytes;
};

// The bytes the document saves as path, after a check that the archive was
// handed them in blocks of the save's size, the last alone shorter (and not
// empty): each lands at an offset that is a multiple of the block, where the
// kernel keeps them in the fewest pages.
std::string SaveInBlocks(CTalkwrightDoc& doc, const std::string& path) {
  CWritesFile file;
  SaveInto(doc, file, path);
  for (size_t k = 0; k + 1 < file.sizes.size(); ++k)
    if (file.sizes[k] != CTalkwrightDoc::kSaveBlockBytes) {
      ADD_FAILURE() << "write " << k << " of " << file.sizes.size() << " is " << file.sizes[k] << " bytes";
      break;
    }
  if (!file.sizes.empty()) EXPECT_GT(file.sizes.back(), 0u);
  return file.bytes;
}

// Line ends wait for what follows them (the last may be left off), and many
// wait at once after a section of many empty lines: across the ends of the
// save's blocks, in the file's own end, in another, and in both, every line
// comes back with its end, in whole blocks.
TEST_F(DlgWriteTest, ManyEmptyLinesAndMixedEndsCrossTheSavesBlocks) {
  // n sections, each followed by `empty` empty lines; every line ends in `end`,
  // but for each `other`-th empty line, which ends in "\r"; the last line of the
  // file has no end when `cut`.
  auto file = [](int n, int empty, const std::string& end, int other, bool cut) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text += "[N" + std::to_string(i) + "]" + end + "Mood=" + std::to_string(i) + end;
      if (i + 1 < n) text += "NextNode=N" + std::to_string(i + 1) + end;
      for (int k = 1; k <= empty; ++k) text += other > 0 && k % other == 0 ? std::string("\r") : end;
    }
    if (cut) text += "// the end";
    return text;
  };
  const size_t block = CTalkwrightDoc::kSaveBlockBytes;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"LF, a few blocks of empty lines", file(40, int(block / 8), "\n", 0, false)},
      {"CR LF, a few blocks of empty lines", file(40, int(block / 16), "\r\n", 0, false)},
      {"empty lines of another end among them", file(100, 3001, "\r\n", 7, false)},
      {"many sections of a few empty lines", file(20000, 5, "\n", 0, false)},
      {"the last line without its end", file(40, 9000, "\r\n", 0, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.text.size(), 2 * block);
    CTalkwrightDoc doc;
    Load(doc, c.text, "/q/T.dlg");
    // (Compared whole: a diff of a million lines would take more memory than
    // the machine has.)
    const std::string saved = SaveInBlocks(doc, "/q/T.dlg");
    const auto differs = std::mismatch(saved.begin(), saved.end(), c.text.begin(), c.text.end()).first;
    const size_t at = static_cast<size_t>(differs - saved.begin());
    EXPECT_TRUE(saved == c.text) << "the save of " << saved.size() << " bytes differs from the " << c.text.size()
                                 << " read at byte " << at;
  }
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
  constexpr size_t kBlock = CTalkwrightDoc::kSaveBlockBytes;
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
      {"values longer than the save's block", 6, anyEarlier, 3, 5 * kBlock / 2, special, false},
      {"values around a block's size", 10, anyEarlier, 4, kBlock + 4096, plain, false},
      {"empty values", 200, anyEarlier, 6, 0, plain, false},
  };
  std::mt19937 rng(94);
  for (const TreeShape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    const std::string file = RandomFile(shape, rng);
    CTalkwrightDoc doc;
    Load(doc, file);
    ASSERT_EQ(doc.GetNodeCount(), shape.nodes);
    // Through the archive, in whole blocks, and through the editor's save into
    // a real file.
    EXPECT_EQ(SaveInBlocks(doc, "/talks/Random.dlg"), WholeStringSave(doc, "Random"));
    // Each tree is a new file: the one the tree before wrote goes first.
    std::filesystem::remove(Path("Random.dlg"));
    ASSERT_TRUE(doc.OnSaveDocument(Path("Random.dlg").c_str()));
    EXPECT_EQ(ReadFile(Path("Random.dlg")), WholeStringSave(doc, "Random"));
  }
}

}  // namespace
}  // namespace twtest
