#include <gmock/gmock.h>

#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "EngineTestSupport.h"

namespace {

using enginetest::LogCapture;
using enginetest::ScratchFolder;

struct Pair {
  std::string key, value;
};

std::vector<Pair> SectionOf(const std::string& Path, const char* Section) {
  std::vector<Pair> out;
  FConfigSection* s = GConfig->GetSectionPrivate(Section, false, true, Path.c_str());
  if (!s) return out;
  for (auto& p : *s) out.push_back({p.first.Std(), p.second.Std()});
  return out;
}

TEST(ConfigTest, LineRules) {
  struct Case {
    const char* text;      // file bytes
    const char* section;   // section asked for
    std::vector<std::pair<std::string, std::string>> pairs;  // expected, in order
    bool present;
  } cases[] = {
      {"[a]b]\nk=v\n", "a]b", {{"k", "v"}}, true},
      {"[ A ]\nk=v\n", " A ", {{"k", "v"}}, true},
      {"[ A ]\nk=v\n", "A", {}, false},
      {"[root]\nk=v\n", "Root", {}, false},
      {"[S]\r\nKey = v a l \r\n", "S", {{"Key", " v a l "}}, true},
      {"[S]\nk=1\n[T]\nx=2\n[S]\nk=3\n", "S", {{"k", "1"}, {"k", "3"}}, true},
      {"[S]\n\tTabbed=x=y\n", "S", {{"Tabbed", "x=y"}}, true},
      {"[S]\nno equals here\n\n", "S", {}, true},
      {"[S]\n; k=1\n  // k=2\n;x\nk=3\n", "S", {{"k", "3"}}, true},
      {"k=0\n[S]\nk=1\n", "S", {{"k", "1"}}, true},
      {"[S] \nk=1\n", "S", {}, false},
      {"[S]\nk=\n=v\n", "S", {{"k", ""}, {"", "v"}}, true},
      // A line ends at a line feed, a carriage return and line feed, or a
      // carriage return alone, wherever it stands.
      {"[S]\nk=a\rb\n", "S", {{"k", "a"}}, true},
      {"[S]\rk=1\rx=2\r[T]\ry=3\r", "S", {{"k", "1"}, {"x", "2"}}, true},
      {"[S]\rk=1\rx=2\r[T]\ry=3\r", "T", {{"y", "3"}}, true},
      {"[S]\r\r\n\n\rk=1", "S", {{"k", "1"}}, true},
      {"k=0\r[S]\r\nk=1\n[T]\rk=2", "S", {{"k", "1"}}, true},
      {"x[S]\rk=1\r", "S", {}, false},
      // An editor's byte-order mark at the start is not part of the first line;
      // anywhere else it is text like any other.
      {"\xEF\xBB\xBF[S]\nk=1\n", "S", {{"k", "1"}}, true},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[S]\nk=1\n", "S", {}, false},
      {"[S]\n\xEF\xBB\xBFk=1\n", "S", {{"\xEF\xBB\xBFk", "1"}}, true},
  };
  ScratchFolder dir;
  int n = 0;
  for (const Case& c : cases) {
    std::string path = dir.Write("c" + std::to_string(n++) + ".ini", c.text);
    FConfigSection* s = GConfig->GetSectionPrivate(c.section, false, true, path.c_str());
    EXPECT_EQ(s != nullptr, c.present) << c.text;
    std::vector<std::pair<std::string, std::string>> got;
    for (const Pair& p : SectionOf(path, c.section)) got.emplace_back(p.key, p.value);
    EXPECT_EQ(got, c.pairs) << c.text;
  }
}

// The views of a file's sections, made in one walk per section, against the
// section maps over random files made of Pieces: the same keys and values in
// the same order. A look-up that starts below a view finds what the index
// finds, whichever view of the file (or of another file) it starts below.
void ExpectViewsEqualMaps(std::mt19937& rng, const std::vector<const char*>& pieces) {
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = static_cast<int>(rng() % 40); i > 0; --i) text += pieces[rng() % pieces.size()];
    FConfigFile file, other;
    file.Parse(text.data(), text.size());
    other.Parse(text.data(), text.size());
    std::vector<const FConfigSectionView*> nears{nullptr};
    for (const FString& name : file.SectionNames()) {
      const FConfigSectionView* view = file.FindSectionView(name);
      ASSERT_TRUE(view) << text;
      nears.push_back(view);
      nears.push_back(other.FindSectionView(name));
      std::vector<std::pair<std::string, std::string>> fromView, fromMap;
      for (const FConfigSectionView::Pair* p = view->Begin; p != view->End; ++p) fromView.emplace_back(p->Key, p->Value);
      for (auto& p : *file.FindSection(name)) fromMap.emplace_back(p.first.Std(), p.second.Std());
      ASSERT_EQ(fromView, fromMap) << "round " << round << ": " << text;
    }
    // Sections made in memory have no views, wherever the look-up starts.
    file.FindOrAddSection(FString("Added"));
    TArray<FString> names = file.SectionNames();
    names.AddItem(FString("Missing"));
    for (const FString& name : names)
      for (const FConfigSectionView* near : nears)
        ASSERT_EQ(file.FindSectionView(name, near), file.FindSectionView(name)) << "round " << round << ": " << name.Std() << " in " << text;
  }
}

TEST(ConfigTest, SectionViewsEqualTheSectionMaps) {
  std::mt19937 rng(94);
  ExpectViewsEqualMaps(rng, {"[A]", "[B]", "[ A ]", "[A]\r", "[", "]", "k", "Key", " ", "\t", "=", "==", ";", "//", "/", "\r",
                             "v a l", "x=y", "\r\n", "\n", "\n", "\n", "\n[A]\n", "\n[B]\n", "\n  // c\n", "\n; c\n"});
}

// Long keys and values as well: lines that fill several words of a scan.
TEST(ConfigTest, LongLinesInSectionViewsEqualTheSectionMaps) {
  std::mt19937 rng(9494);
  ExpectViewsEqualMaps(rng, {"[A]", "[B]", "\n[A]\n", "\n", "\n", "\r\n", "=", "==", "AnimationSecond", "LongerKeyName =",
                             "  \t  ", "a value of several words", ";", "//", "x=y", "0123456789abcdef", "\r", "[", "]"});
}

TEST(ConfigTest, GetStringAndDefaultFile) {
  ScratchFolder dir;
  std::string path = dir.Write("Host.ini", "[Core.System]\nDialogPath=../Dialog\nDialogPath=second\n");
  GConfig->SetDefaultFile(path.c_str());
  FString v("untouched");
  EXPECT_TRUE(GConfig->GetString("Core.System", "DialogPath", v));
  EXPECT_EQ(v.Std(), "../Dialog");
  EXPECT_FALSE(GConfig->GetString("Core.System", "DialogExt", v));
  EXPECT_EQ(v.Std(), "../Dialog");
  EXPECT_FALSE(GConfig->GetString("Core.System", "DialogPath", v, (dir.Path + "/missing.ini").c_str()));
  EXPECT_NE(GConfig->GetSectionPrivate("New", true, false, path.c_str()), nullptr);
  GConfig->SetDefaultFile("");
}

// A host's settings given on its command line hold without a file: a section
// forced in a file that is not there is kept in memory under the file's name.
TEST(ConfigTest, AForcedSectionOfAMissingFileIsKeptInMemory) {
  ScratchFolder dir;
  const std::string missing = dir.Path + "/missing.ini";
  FString v;
  EXPECT_EQ(GConfig->GetSectionPrivate("Core.System", false, true, missing.c_str()), nullptr);
  FConfigSection* made = GConfig->GetSectionPrivate("Core.System", true, false, missing.c_str());
  ASSERT_NE(made, nullptr);
  made->Add(FString("DialogPath"), FString("Given"));
  ASSERT_TRUE(GConfig->GetString("Core.System", "DialogPath", v, missing.c_str()));
  EXPECT_EQ(v.Std(), "Given");
  EXPECT_FALSE(GConfig->GetString("Core.System", "DialogExt", v, missing.c_str()));
  EXPECT_FALSE(GConfig->GetString("Core.System", "DialogPath", v, (dir.Path + "/other.ini").c_str()));
  EXPECT_FALSE(std::filesystem::exists(missing));  // nothing written
  // Once the file is there, it is read as it stands.
  dir.Write("missing.ini", "[Core.System]\nDialogExt=txt\n");
  EXPECT_FALSE(GConfig->GetString("Core.System", "DialogPath", v, missing.c_str()));
  ASSERT_TRUE(GConfig->GetString("Core.System", "DialogExt", v, missing.c_str()));
  EXPECT_EQ(v.Std(), "txt");
  GConfig->Flush();
}

TEST(ConfigTest, RereadsChangedFilesAndRefusesHugeOnes) {
  ScratchFolder dir;
  std::string path = dir.Write("c.ini", "[S]\nk=1\n");
  FString v;
  ASSERT_TRUE(GConfig->GetString("S", "k", v, path.c_str()));
  dir.Write("c.ini", "[S]\nk=22\n");
  ASSERT_TRUE(GConfig->GetString("S", "k", v, path.c_str()));
  EXPECT_EQ(v.Std(), "22");

  std::string big = dir.Write("big.ini", "[S]\nk=1\n");
  ASSERT_EQ(truncate(big.c_str(), MaxConfigFileBytes + 1), 0);  // sparse: claims more than it holds
  LogCapture log;
  EXPECT_EQ(GConfig->GetSectionPrivate("S", false, true, big.c_str()), nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_THAT(log.Lines()[0], ::testing::HasSubstr("big.ini"));
  EXPECT_EQ(GConfig->GetSectionPrivate("S", false, true, dir.Path.c_str()), nullptr);  // a folder
}

TEST(FileManagerTest, ListingOrderAndCaseFreeOpening) {
  ScratchFolder dir;
  for (const char* n : {"b.dlg", "A.DLG", "a.dlg", "c.txt", "B2.Dlg"}) dir.Write(std::string("Talks/") + n, "x");
  std::filesystem::create_directories(dir.Path + "/Talks/sub.dlg");
  TArray<FString> files;
  GFileManager->FindFiles(files, (dir.Path + "\\talks\\*.dlg").c_str(), true, false);
  std::vector<std::string> names;
  for (const FString& f : files) names.push_back(f.Std());
  EXPECT_THAT(names, ::testing::ElementsAre("A.DLG", "a.dlg", "b.dlg", "B2.Dlg"));

  TArray<FString> dirs;
  GFileManager->FindFiles(dirs, (dir.Path + "/Talks/*").c_str(), false, true);
  ASSERT_EQ(dirs.Num(), 1);
  EXPECT_EQ(dirs(0).Std(), "sub.dlg");

  struct Case {
    std::string asked;
    std::string found;  // relative to the folder; "" for none
  } cases[] = {
      {"/Talks/c.txt", "/Talks/c.txt"},
      {"\\TALKS\\C.TXT", "/Talks/c.txt"},
      {"/talks/b2.dlg", "/Talks/B2.Dlg"},
      {"/Talks/a.dlg", "/Talks/a.dlg"},
      {"/Talks/nothing.dlg", ""},
  };
  for (const Case& c : cases) {
    FString r = appResolvePath((dir.Path + c.asked).c_str());
    EXPECT_EQ(r.Std(), c.found.empty() ? "" : dir.Path + c.found) << c.asked;
  }
  FString text;
  EXPECT_TRUE(appLoadFileToString(text, (dir.Path + "/TALKS/C.TXT").c_str()));
  EXPECT_EQ(text.Std(), "x");
  EXPECT_FALSE(appLoadFileToString(text, (dir.Path + "/Talks").c_str()));
}

// Names holding '\' are never listed: joined to their folder they would name other
// entries ("x\..\.." two folders up, "..\a.dlg" a file beside the folder). Each one
// the wildcard matches is named in one log line; a case-free lookup says nothing.
TEST(FileManagerTest, ANameHoldingABackslashIsNeverListed) {
  ScratchFolder dir;
  dir.Write("Talks/a.dlg", "x");
  dir.Write("Talks/..\\b.dlg", "planted");
  dir.Write("b.dlg", "beside the folder");
  std::filesystem::create_directories(dir.Path + "/Talks/x");
  std::filesystem::create_directories(dir.Path + "/Talks/x\\..\\..");
  struct Case {
    const char* what;
    std::string wildcard;
    bool files, folders;
    std::vector<std::string> listed;
    std::vector<std::string> named;  // the names the log lines give
  } cases[] = {
      {"files", "/Talks/*.dlg", true, false, {"a.dlg"}, {"..\\b.dlg"}},
      {"folders", "/Talks/*", false, true, {"x"}, {"..\\b.dlg", "x\\..\\.."}},
      {"a wildcard an odd name matches as well", "/Talks/x*", false, true, {"x"}, {"x\\..\\.."}},
      {"a wildcard neither matches", "/Talks/*.txt", true, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    TArray<FString> found;
    GFileManager->FindFiles(found, (dir.Path + c.wildcard).c_str(), c.files, c.folders);
    std::vector<std::string> names;
    for (const FString& f : found) names.push_back(f.Std());
    EXPECT_EQ(names, c.listed);
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), c.named.size());
    std::sort(lines.begin(), lines.end());
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_THAT(lines[i], ::testing::HasSubstr("/Talks/" + c.named[i] + "' is left out of the folder's listing"));
  }
  // A case-free lookup through the folder finds the real file and logs nothing.
  LogCapture log;
  EXPECT_EQ(appResolvePath((dir.Path + "/TALKS/A.DLG").c_str()).Std(), dir.Path + "/Talks/a.dlg");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(FileManagerTest, Wildcards) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {{"Quest.DLG", "*.dlg", true}, {"Quest.dlg.bak", "*.dlg", false}, {"a", "?", true},
               {"ab", "?", false},           {"abc", "a*c", true},            {"", "*", true}};
  for (const Case& c : cases) EXPECT_EQ(appMatchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

}  // namespace
