/*
 * Tests the Disk layer against a scratch folder under /tmp. It covers failure texts left in the
 * last-error string, names matched in any case and with backslashes, read and write streams, file
 * information, full-path folding, listings and recursive searches, folder deletion and file-range
 * reads. SetUp makes the folder, saves the working folder and clears the last error; TearDown
 * restores the working folder, gives back the write permission tests removed so that everything
 * can be deleted, and removes the tree. Several tests rely on a 259-character path limit and on
 * names holding a backslash being left out of listings with a log line.
 */
#include "Core/Disk.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/DiskRange.h"
#include "FolderChain.h"
#include "LogCapture.h"

using namespace TRV;
namespace fs = std::filesystem;

namespace {

// A scratch folder, removed with everything in it afterwards.
class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the Xs in place, so the name must be a writable array.
    char name[] = "/tmp/TrvDiskTest-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Saved because tests call DISK_SetCurrentFolder, whose effect TearDown undoes with chdir.
    savedCwd = cwd;
    // Each test starts with an empty last-error text.
    DISK_SetLastError("");
  }
  void TearDown() override {
    ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    std::error_code ec;
    // Read-only entries and unreadable folders would stop remove_all, so owner rights are added
    // back first. Links are skipped so that targets, some outside root, are left alone; the error
    // code keeps any failure from throwing.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  std::string P(const std::string& relative) const { return root + "/" + relative; }
  // Makes the parent folders first, so a nested relative path can be written in one call.
  void Write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(fs::path(P(relative)).parent_path());
    std::ofstream(P(relative), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(P(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void MakeReadOnly(const std::string& relative) const {
    // Takes away write permission for everyone, which makes the file read-only even for its owner.
    fs::permissions(P(relative), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  // Converts to std::string so that gtest can compare and print the lists.
  static std::vector<std::string> Strings(const TDatArray<CDatString>& paths) {
    std::vector<std::string> out;
    for (const CDatString& p : paths) out.push_back(*p);
    return out;
  }

  std::string root;
  std::string savedCwd;
};

}  // namespace

// Each case first sets the error text to "before", so a call that fails without a message can be
// told apart from one that sets a message.
TEST_F(DiskTest, FailureTexts) {
  Write("file.txt", "one");
  Write("other.txt", "two");
  Write("locked.txt", "three");
  MakeReadOnly("locked.txt");
  fs::create_directory(P("Folder"));

  // The cases show that names match without regard to case (OTHER.txt and FOLDER find existing
  // entries), that a false flag turns a missing file into success, and that DISK_Delete refuses a
  // folder.
  struct Case {
    const char* what;
    std::function<bool()> call;
    bool result;
    const char* text;  // null: the text stays as it was ("before")
  } cases[] = {
      {"delete missing, tolerated", [&] { return DISK_Delete(P("none.txt").c_str(), false); }, true, nullptr},
      {"delete missing", [&] { return DISK_Delete(P("none.txt").c_str(), true); }, false, "File not found"},
      {"delete read-only", [&] { return DISK_Delete(P("locked.txt").c_str(), true); }, false, "Access denied"},
      {"delete a folder", [&] { return DISK_Delete(P("Folder").c_str(), true); }, false, "Access denied"},
      {"rename missing, tolerated", [&] { return DISK_Rename(P("none").c_str(), P("x").c_str(), false); }, true, nullptr},
      {"rename missing", [&] { return DISK_Rename(P("none").c_str(), P("x").c_str(), true); }, false, "File not found"},
      {"rename over another file", [&] { return DISK_Rename(P("file.txt").c_str(), P("OTHER.txt").c_str(), true); },
       false, "Access denied"},
      {"rename to a bad name", [&] { return DISK_Rename(P("file.txt").c_str(), P("what?.txt").c_str(), true); },
       false, "Invalid characters in name"},
      {"rename into a missing folder", [&] { return DISK_Rename(P("file.txt").c_str(), P("no/x.txt").c_str(), true); },
       false, "File not found"},
      {"make an existing folder", [&] { return DISK_MakeFolder(P("Folder").c_str()); }, false, "Folder already exists"},
      {"make it in another case", [&] { return DISK_MakeFolder(P("FOLDER").c_str()); }, false, "Folder already exists"},
      {"make over a file", [&] { return DISK_MakeFolder(P("file.txt").c_str()); }, false, "Folder already exists"},
      {"make below a missing folder", [&] { return DISK_MakeFolder(P("no/new").c_str()); }, false, "Invalid path"},
      {"make a bad name", [&] { return DISK_MakeFolder(P("a|b").c_str()); }, false, "Invalid path"},
      {"enter a missing folder", [&] { return DISK_SetCurrentFolder(P("no").c_str()); }, false, "Invalid path"},
      {"enter a file", [&] { return DISK_SetCurrentFolder(P("file.txt").c_str()); }, false, "Invalid path"},
      {"null arguments", [&] { return DISK_Delete(nullptr, true) || DISK_Rename(nullptr, "x", true) ||
                                       DISK_MakeFolder(nullptr) || DISK_SetCurrentFolder(nullptr); }, false, nullptr},
  };
  for (const Case& c : cases) {
    DISK_SetLastError("before");
    EXPECT_EQ(c.call(), c.result) << c.what;
    // A null text in the case means the call must leave the error string as it was, as the
    // tolerated misses and the null arguments do.
    EXPECT_STREQ(DISK_GetLastError(), c.text ? c.text : "before") << c.what;
  }
  // Nothing was lost on the way.
  EXPECT_EQ(Read("file.txt"), "one");
  // Reading back shows that no failed call changed or removed any of the three files.
  EXPECT_EQ(Read("other.txt"), "two");
  EXPECT_EQ(Read("locked.txt"), "three");

  // Successes leave the text alone.
  DISK_SetLastError("before");
  // A successful call of each kind, a folder rename included, must keep the preset text.
  EXPECT_TRUE(DISK_Rename(P("file.txt").c_str(), P("renamed.txt").c_str(), true));
  EXPECT_TRUE(DISK_MakeFolder(P("Folder/New").c_str()));
  EXPECT_TRUE(DISK_Rename(P("Folder/New").c_str(), P("Folder/Newer").c_str(), true));
  EXPECT_TRUE(DISK_Delete(P("renamed.txt").c_str(), true));
  EXPECT_STREQ(DISK_GetLastError(), "before");
  EXPECT_FALSE(fs::exists(P("renamed.txt")));
  EXPECT_TRUE(fs::is_directory(P("Folder/Newer")));
}

TEST_F(DiskTest, PathsInAnyCaseAndWithBackslashes) {
  Write("Models/Hero.ORB", "hero");
  // Both the separators and the case differ from the file on disk, and the open still finds
  // Models/Hero.ORB.
  std::string lower = root + "\\models\\hero.orb";
  IFileRead* in = DISK_OpenFileRead(lower.c_str());
  ASSERT_NE(in, nullptr);
  char bytes[4];
  EXPECT_TRUE(in->FileRead(bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "hero");
  in->FileClose();

  SDiskFileInfo info;
  ASSERT_TRUE(DISK_GetFileInfo(P("MODELS/hero.orb").c_str(), &info));
  EXPECT_EQ(info.size, 4u);

  // Writing an existing file in another case replaces that file (the writer
  // knows the file there as it is: no other program changed it).
  IFileWrite* out = DISK_CreateFileWrite(P("models/HERO.orb").c_str(), win32::FileStamp::Of(P("Models/Hero.ORB")));
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->FileWrite("new!", 4));
  out->FileClose();
  // The write lands in the existing file, so no second file spelt HERO.orb appears beside it.
  EXPECT_EQ(Read("Models/Hero.ORB"), "new!");
  EXPECT_FALSE(fs::exists(P("Models/HERO.orb")));
  // A new file lands in the existing folder, spelt as asked.
  out = DISK_CreateFileWrite(P("MODELS/Villain.orb").c_str());
  ASSERT_NE(out, nullptr);
  out->FileClose();
  EXPECT_TRUE(fs::exists(P("Models/Villain.orb")));

  // Renaming to another case of the same name works.
  EXPECT_TRUE(DISK_Rename(P("models/hero.orb").c_str(), P("Models/hero.orb").c_str(), true));
  EXPECT_TRUE(fs::exists(P("Models/hero.orb")));
  EXPECT_FALSE(fs::exists(P("Models/Hero.ORB")));
  EXPECT_TRUE(DISK_Delete(P("MODELS/HERO.ORB").c_str(), true));
  EXPECT_FALSE(fs::exists(P("Models/hero.orb")));

  // The folder is named in the wrong case, and DISK_GetCurrentFolder gives back the spelling on
  // disk.
  EXPECT_TRUE(DISK_SetCurrentFolder(P("models").c_str()));
  EXPECT_EQ(std::string(DISK_GetCurrentFolder()), P("Models"));
}

TEST_F(DiskTest, DiskStream) {
  // Null paths, missing files, folders and missing parent folders all give null streams at open
  // time.
  EXPECT_EQ(DISK_OpenFileRead(nullptr), nullptr);
  EXPECT_EQ(DISK_CreateFileWrite(nullptr), nullptr);
  EXPECT_EQ(DISK_OpenFileRead(P("missing").c_str()), nullptr);
  fs::create_directory(P("dir"));
  EXPECT_EQ(DISK_OpenFileRead(P("dir").c_str()), nullptr);
  EXPECT_EQ(DISK_CreateFileWrite(P("no/such/folder.bin").c_str()), nullptr);

  IFileWrite* out = DISK_CreateFileWrite(P("data.bin").c_str());
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->FileIsOpen());
  // A disk write stream hands out no buffer, so FileGetBuffer is null.
  EXPECT_EQ(out->FileGetBuffer(), nullptr);
  EXPECT_TRUE(out->FileWrite("0123456789", 10));
  // A write of zero bytes from null succeeds and moves nothing.
  EXPECT_TRUE(out->FileWrite(nullptr, 0));
  EXPECT_EQ(out->FileTell(), 10u);
  EXPECT_TRUE(out->FileClose());

  IFileRead* in = DISK_OpenFileRead(P("data.bin").c_str());
  ASSERT_NE(in, nullptr);
  char b[16] = {};
  EXPECT_TRUE(in->FileSeek(4));
  EXPECT_EQ(in->FileSize(), 10u);
  EXPECT_EQ(in->FileTell(), 4u) << "FileSize keeps the position";
  EXPECT_TRUE(in->FileRead(b, 3));
  EXPECT_EQ(std::string(b, 3), "456");
  // After reading three bytes from 4 the position is 7, so -2 gives 5.
  EXPECT_TRUE(in->FileSeekCur(-2));
  EXPECT_EQ(in->FileTell(), 5u);
  // From 5 in a 10-byte file five bytes remain, so a read of six fails as a whole.
  EXPECT_FALSE(in->FileRead(b, 6)) << "only five bytes remain";
  EXPECT_EQ(in->FileTell(), 5u) << "a failed read moves nothing";
  EXPECT_TRUE(in->FileRead(b, 5));
  EXPECT_EQ(std::string(b, 5), "56789");
  // Seeking from the end: a positive offset lies past the end on disk streams.
  EXPECT_TRUE(in->FileSeekEnd(-3));
  EXPECT_EQ(in->FileTell(), 7u);
  // Size 10 plus 5 gives 15. Seeking there succeeds, but reading fails, and a relative seek to
  // before zero fails and keeps 15.
  EXPECT_TRUE(in->FileSeekEnd(5));
  EXPECT_EQ(in->FileTell(), 15u);
  EXPECT_FALSE(in->FileRead(b, 1));
  EXPECT_FALSE(in->FileSeekCur(-100));
  EXPECT_EQ(in->FileTell(), 15u);
  EXPECT_TRUE(in->FileClose());

  // Creating empties an existing file, unless it is read-only.
  MakeReadOnly("data.bin");
  // A read-only file refuses creation and keeps its 10 bytes. Once write permission is back,
  // creating it truncates it to 0.
  EXPECT_EQ(DISK_CreateFileWrite(P("data.bin").c_str()), nullptr);
  EXPECT_EQ(fs::file_size(P("data.bin")), 10u);
  fs::permissions(P("data.bin"), fs::perms::owner_write, fs::perm_options::add);
  out = DISK_CreateFileWrite(P("data.bin").c_str(), win32::FileStamp::Of(P("data.bin")));
  ASSERT_NE(out, nullptr);
  out->FileClose();
  EXPECT_EQ(fs::file_size(P("data.bin")), 0u);
}

TEST_F(DiskTest, FileInfo) {
  Write("plain.txt", "12345");
  Write(".hidden", "");
  Write("ro.txt", "x");
  MakeReadOnly("ro.txt");
  fs::create_directory(P("Sub"));
  // Sets the access and modification times to 1000000000 seconds, so that the time field can be
  // compared exactly.
  timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(P("plain.txt").c_str(), times), 0);

  // A leading dot gives hidden, missing write bits give read-only, and a folder gives the folder
  // flag; a folder named in another case and a wildcard that matches plain.txt also work.
  struct Case { const char* path; uint32_t flags; } cases[] = {
      {"plain.txt", 0}, {".hidden", DISK_ATTR_HIDDEN}, {"ro.txt", DISK_ATTR_READONLY}, {"Sub", DISK_ATTR_FOLDER},
      {"SUB", DISK_ATTR_FOLDER}, {"p*.t?t", 0},
  };
  for (const Case& c : cases) {
    // The fields start at 99, so a call that left flags untouched would show.
    SDiskFileInfo info = {99, 99, 99};
    ASSERT_TRUE(DISK_GetFileInfo(P(c.path).c_str(), &info)) << c.path;
    EXPECT_EQ(info.flags, c.flags) << c.path;
  }
  SDiskFileInfo info;
  // With a wildcard, the first match in name order is reported: plain.txt comes before ro.txt,
  // hence size 5.
  ASSERT_TRUE(DISK_GetFileInfo(P("*.TXT").c_str(), &info));
  EXPECT_EQ(info.size, 5u) << "the first match by name: plain.txt";
  EXPECT_EQ(info.time, 1000000000);
  // No match, a missing file, a null path or a null output all fail.
  EXPECT_FALSE(DISK_GetFileInfo(P("none*").c_str(), &info));
  EXPECT_FALSE(DISK_GetFileInfo(P("none").c_str(), &info));
  EXPECT_FALSE(DISK_GetFileInfo(nullptr, &info));
  EXPECT_FALSE(DISK_GetFileInfo(P("plain.txt").c_str(), nullptr));
}

TEST_F(DiskTest, FullPath) {
  ASSERT_TRUE(DISK_SetCurrentFolder(root.c_str()));
  // Dot segments fold away, backslashes become slashes and doubled slashes collapse. A .. above
  // the top stays at the top, a trailing slash is kept, and an empty path or "." gives the current
  // folder.
  struct Case { const char* in; std::string out; } cases[] = {
      {"a/b/../c", root + "/a/c"},   {"a\\b\\.\\c", root + "/a/b/c"}, {"/x/./y//z", "/x/y/z"},
      {"\\x\\y", "/x/y"},            {"/..", "/"},                    {"/x/y/", "/x/y/"},
      {"/x/../../y", "/y"},          {"", root},                      {".", root},
  };
  for (const Case& c : cases) {
    const char* full = DISK_GetFullPath(c.in);
    ASSERT_NE(full, nullptr) << c.in;
    EXPECT_EQ(std::string(full), c.out) << c.in;
  }
  EXPECT_EQ(DISK_GetFullPath(nullptr), nullptr);
  // A result of 260 characters is refused and one of 259 is accepted: the same 259 limit the
  // delete and listing tests below name.
  EXPECT_EQ(DISK_GetFullPath(("/" + std::string(259, 'a')).c_str()), nullptr);
  EXPECT_NE(DISK_GetFullPath(("/" + std::string(258, 'a')).c_str()), nullptr);
}

TEST_F(DiskTest, FindFilesListsAFolderBeforeItsSubFolders) {
  // README has no dot, .hidden.orb starts with one, and Empty holds nothing; these are the edge
  // cases the patterns below sort out.
  for (const char* f : {"w/b.orb", "w/a.ORB", "w/x.txt", "w/README", "w/.hidden.orb", "w/Amp/c.orb",
                        "w/Amp/Bolt/d.orb", "w/Amp/Bolt/skip.txt", "w/zed/e.orb", "w/zed/f.orb"})
    Write(f, "");
  fs::create_directory(P("w/Empty"));
  std::string w = P("w");
  TDatArray<CDatString> paths;

  // Results come in name order within a folder, dot names first, and a folder's own matches come
  // before those of its sub-folders. So Amp/Bolt follows Amp and comes before zed.
  ASSERT_TRUE(DISK_FindFiles((w + "/*.orb").c_str(), paths, false, true));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{w + "/.hidden.orb", w + "/a.ORB", w + "/b.orb",
                                                      w + "/Amp/c.orb", w + "/Amp/Bolt/d.orb", w + "/zed/e.orb",
                                                      w + "/zed/f.orb"}));

  ASSERT_TRUE(DISK_FindFiles((w + "/*.orb").c_str(), paths, false, false));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{w + "/.hidden.orb", w + "/a.ORB", w + "/b.orb"}));

  // "*.*" takes names without a dot; folders never include "." and "..".
  ASSERT_TRUE(DISK_FindFiles((w + "/*.*").c_str(), paths, false, false));
  // Five entries: a.ORB, b.orb, x.txt, README and .hidden.orb. *.* matches README even though it
  // has no dot, and folders are not listed when the folder flag is false.
  EXPECT_EQ(paths.GetCount(), 5u);
  ASSERT_TRUE(DISK_FindFiles((w + "/*.*").c_str(), paths, true, false));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{w + "/Amp", w + "/Empty", w + "/zed"}));
  // Folders at the top come first, then Bolt from inside Amp. Empty is listed even though it holds
  // nothing.
  ASSERT_TRUE(DISK_FindFiles((w + "/*").c_str(), paths, true, true));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{w + "/Amp", w + "/Empty", w + "/zed", w + "/Amp/Bolt"}));

  // The pattern's own separators are kept in front of each name.
  ASSERT_TRUE(DISK_FindFiles((root + "\\W\\B*").c_str(), paths, false, false));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{root + "\\W\\b.orb"}));
  // The listed path keeps the pattern's spelling W, and opening it still works because lookups
  // ignore case.
  IFileRead* in = DISK_OpenFileRead(*paths[0]);
  ASSERT_NE(in, nullptr);
  in->FileClose();

  // A relative pattern gives relative paths.
  ASSERT_TRUE(DISK_SetCurrentFolder(w.c_str()));
  ASSERT_TRUE(DISK_FindFiles("zed\\*.orb", paths, false, true));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{"zed\\e.orb", "zed\\f.orb"}));

  // A stale entry shows that the output is cleared even when nothing matches; no match returns
  // false.
  paths.AddItem(CDatString("stale"));
  EXPECT_FALSE(DISK_FindFiles((w + "/*.none").c_str(), paths, false, true));
  EXPECT_EQ(paths.GetCount(), 0u) << "the list is emptied first";
  EXPECT_FALSE(DISK_FindFiles(P("missing/*.*").c_str(), paths, false, true));
  EXPECT_FALSE(DISK_FindFiles(nullptr, paths, false, true));
}

TEST_F(DiskTest, FindFilesSurvivesALinkBackUpTheTree) {
  Write("w/a.orb", "");
  Write("w/sub/b.orb", "");
  // Two links under sub lead back to w, which a search that entered them would loop through
  // without end.
  fs::create_directory_symlink(P("w"), P("w/sub/up"));
  fs::create_directory_symlink(P("w"), P("w/sub/again"));
  // A link to a folder outside the tree is not entered either.
  Write("elsewhere/far.orb", "");
  fs::create_directory_symlink(P("elsewhere"), P("w/sub/far"));
  TDatArray<CDatString> paths;
  // Only real files are found; neither the links back up the tree nor the one outward is followed.
  ASSERT_TRUE(DISK_FindFiles(P("w/*.orb").c_str(), paths, false, true));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{P("w/a.orb"), P("w/sub/b.orb")}));
  // Listed as folders, the links are there; they are only not entered.
  ASSERT_TRUE(DISK_FindFiles(P("w/*").c_str(), paths, true, true));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{P("w/sub"), P("w/sub/again"), P("w/sub/far"), P("w/sub/up")}));
}

// Names holding '\' in a folder: every listing leaves them out with a line naming
// each, so no listed path leads out of the folder listed, and a folder delete
// leaves them (and the folder holding them) where they are, and everything they
// would have named.
TEST_F(DiskTest, ListingsLeaveOutNamesHoldingABackslash) {
  Write("f/a.orb", "a");
  Write("f/sub/d.orb", "d");
  Write("f/x/c.orb", "c");
  // Read with backslash as a separator, these names would lead out of f, onto b.orb beside it and
  // Other above it. Those real files must come through every listing and the delete untouched.
  Write("f/..\\b.orb", "planted");
  Write("f/..\\..\\Other/o.orb", "planted");
  fs::create_directories(P("f/x\\..\\.."));
  Write("b.orb", "beside the folder");
  Write("Other/kept.orb", "outside");
  Write("top.orb", "above");
  const std::string kLeftOut = "\" is left out of the folder's listing";
  struct Case {
    const char* what;
    std::function<bool(TDatArray<CDatString>& out)> list;
    bool result;
    std::vector<std::string> listed;  // paths relative to the scratch folder, or names
    std::vector<std::string> named;   // names the log gives, in byte order
  } cases[] = {
      {"files of a pattern",
       [&](TDatArray<CDatString>& out) { return DISK_FindFiles(P("f/*.orb").c_str(), out, false, false); }, true,
       {"f/a.orb"}, {"..\\b.orb"}},
      {"folders", [&](TDatArray<CDatString>& out) { return DISK_FindFiles(P("f/*").c_str(), out, true, false); },
       true, {"f/sub", "f/x"}, {"..\\..\\Other", "..\\b.orb", "x\\..\\.."}},
      {"files through every sub-folder",
       [&](TDatArray<CDatString>& out) { return DISK_FindFiles(P("f/*.orb").c_str(), out, false, true); }, true,
       {"f/a.orb", "f/sub/d.orb", "f/x/c.orb"}, {"..\\..\\Other", "..\\b.orb", "x\\..\\.."}},
      {"the native listing, dots and all",
       [&](TDatArray<CDatString>& out) {
         TDatArray<SDiskNativeEntry> entries;
         bool listed = DISK_ListNative(P("f/*.*").c_str(), entries);
         for (const SDiskNativeEntry& e : entries) out.AddItem(e.name);
         return listed;
       },
       true, {".", "..", "a.orb", "sub", "x"}, {"..\\..\\Other", "..\\b.orb", "x\\..\\.."}},
      {"the native listing, the names given to the caller to name",
       [&](TDatArray<CDatString>& out) {
         TDatArray<SDiskNativeEntry> entries;
         TDatArray<CDatString> leftOut;
         // Given an array for them, the native listing hands the left-out names to the caller
         // instead of logging them, so this case expects no log lines.
         bool listed = DISK_ListNative(P("f/*.orb").c_str(), entries, &leftOut);
         for (const CDatString& name : leftOut) out.AddItem(name);
         return listed;
       },
       true, {"..\\b.orb"}, {}},
      {"the information of a wildcard that only such a name matches",
       [&](TDatArray<CDatString>&) {
         SDiskFileInfo info;
         // The wildcard matches only x\..\.., which is left out, so there is no entry to report:
         // the call fails and still names the entry in the log.
         return DISK_GetFileInfo(P("f/x?..*").c_str(), &info);
       },
       false, {}, {"x\\..\\.."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    TDatArray<CDatString> out;
    // Each case runs under a fresh log capture, so it sees only its own log lines.
    EXPECT_EQ(c.list(out), c.result);
    std::vector<std::string> listed;
    for (const CDatString& path : out) {
      std::string text = *path;
      // Paths under the scratch folder are made relative for comparison; bare names from the
      // native listing stay as they are.
      if (text.compare(0, root.size() + 1, root + "/") == 0) text = text.substr(root.size() + 1);
      listed.push_back(text);
    }
    EXPECT_EQ(listed, c.listed);
    std::vector<std::string> named;
    // A named entry is the text between the folder's path and the fixed message. The names are
    // sorted so the check does not depend on the order in which they were logged.
    for (const std::string& line : log.lines) {
      const size_t end = line.find(kLeftOut), start = line.find(P("f/"));
      if (end != std::string::npos && start != std::string::npos && start < end)
        named.push_back(line.substr(start + P("f/").size(), end - start - P("f/").size()));
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, c.named) << log.Text();
  }

  // The folder delete takes its own files and folders and leaves the rest.
  EXPECT_FALSE(DISK_DeleteFolder(P("f").c_str()));
  // The delete returns false because f still holds the left-out entries, but the files and folders
  // it could list are gone.
  for (const char* gone : {"f/a.orb", "f/sub", "f/x"}) EXPECT_FALSE(fs::exists(P(gone))) << gone;
  EXPECT_EQ(Read("f/..\\b.orb"), "planted");
  EXPECT_EQ(Read("f/..\\..\\Other/o.orb"), "planted");
  EXPECT_TRUE(fs::is_directory(P("f/x\\..\\..")));
  EXPECT_EQ(Read("b.orb"), "beside the folder");
  EXPECT_EQ(Read("Other/kept.orb"), "outside");
  EXPECT_EQ(Read("top.orb"), "above");
}

// Links side by side to one folder, level after level, would double the scan at
// every level: links to folders are not entered, and each folder is entered once.
TEST_F(DiskTest, FindFilesEntersEachFolderOnce) {
  alarm(30);  // 2^24 paths would not end in time
  std::string level = P("t");
  Write("t/top.orb", "");
  // Each level holds one real folder n and two links to it, 24 levels deep.
  for (int i = 0; i < 24; ++i) {
    fs::create_directory(level + "/n");
    fs::create_directory_symlink(level + "/n", level + "/a");
    fs::create_directory_symlink(level + "/n", level + "/b");
    level += "/n";
  }
  // deep.orb sits two real levels down, so the search must reach it through n/n exactly once.
  Write("t/n/n/deep.orb", "");
  TDatArray<CDatString> paths;
  ASSERT_TRUE(DISK_FindFiles(P("t/*.orb").c_str(), paths, false, true));
  EXPECT_EQ(Strings(paths), (std::vector<std::string>{P("t/top.orb"), P("t/n/n/deep.orb")}))
      << "found once, never through a link";
  // Cancels the alarm once the search has finished, so it cannot go off in a later test.
  alarm(0);
}

TEST_F(DiskTest, DeleteFolder) {
  for (const char* f : {"t/a.txt", "t/.dot", "t/s1/b.txt", "t/s1/s2/c.txt", "t/s3/d.txt"}) Write(f, "x");
  fs::create_directory(P("t/empty"));
  // The folder is named in another case and still found; dot files and empty folders go with it. A
  // second delete of the same folder fails, as does a null path.
  EXPECT_TRUE(DISK_DeleteFolder(P("T").c_str()));
  EXPECT_FALSE(fs::exists(P("t")));
  EXPECT_FALSE(DISK_DeleteFolder(P("t").c_str()));
  EXPECT_FALSE(DISK_DeleteFolder(nullptr));

  // A read-only file stops the deletion; what was not reached stays.
  Write("u/a/locked.txt", "x");
  Write("u/z/later.txt", "x");
  Write("u/top.txt", "x");
  MakeReadOnly("u/a/locked.txt");
  DISK_SetLastError("");
  // In name order a comes before top.txt and z, so the locked file in a stops the delete before
  // either of them is reached.
  EXPECT_FALSE(DISK_DeleteFolder(P("u").c_str()));
  EXPECT_STREQ(DISK_GetLastError(), "Access denied");
  EXPECT_TRUE(fs::exists(P("u/a/locked.txt")));
  EXPECT_TRUE(fs::exists(P("u/z/later.txt")));
  EXPECT_TRUE(fs::exists(P("u/top.txt")));
}

// A folder whose path is 258 to 261 characters long, beside its parent's own
// files of the same names, and holding a folder of its own name: the delete takes
// the folder whole or refuses it whole, and never touches the parent's files.
TEST_F(DiskTest, DeleteFolderOfEveryPathLengthNearTheLimit) {
  for (size_t length : {258u, 259u, 260u, 261u}) {
    SCOPED_TRACE(length);
    const std::string parent = "D" + std::to_string(length);
    // Sized so that the folder's full path is exactly length characters: root, /D and the length,
    // a slash, then the name.
    const std::string name(length - P(parent).size() - 1, 'f');
    const std::string folder = parent + "/" + name;
    ASSERT_EQ(P(folder).size(), length);
    Write(parent + "/notes.txt", "parent's");
    Write(parent + "/victimdir/important.txt", "parent's");
    Write(folder + "/notes.txt", "own");
    Write(folder + "/victimdir/important.txt", "own");
    // The folder holds folders of its own name two deep, so its innermost paths run past 259
    // characters even when the folder's own path fits.
    Write(folder + "/" + name + "/" + name + "/deep.txt", "own");
    LogCapture log;
    const bool deleted = DISK_DeleteFolder(P(folder).c_str());
    // Up to 259 the whole tree goes. From 260 the call fails, the log names the limit, and nothing
    // inside is touched.
    EXPECT_EQ(deleted, length <= 259);
    EXPECT_EQ(fs::exists(P(folder)), !deleted);
    if (!deleted) {
      EXPECT_EQ(Read(folder + "/" + name + "/" + name + "/deep.txt"), "own") << "refused whole";
      EXPECT_NE(log.Text().find("longer than the 259 characters"), std::string::npos) << log.Text();
    }
    // The parent's files of the same names survive at every length.
    EXPECT_EQ(Read(parent + "/notes.txt"), "parent's");
    EXPECT_EQ(Read(parent + "/victimdir/important.txt"), "parent's");
  }
}

// A delete walks a tree of any depth with a stack of its own; a tree deeper than
// the system takes a path is refused before anything in it is deleted.
TEST_F(DiskTest, DeleteFolderOfADeepTree) {
  const struct {
    int levels;
    bool deleted;
  } cases[] = {{1500, true}, {2100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    const std::string top = P("chain" + std::to_string(c.levels));
    ASSERT_TRUE(folderchain::Make(top, c.levels, {{c.levels, {"bottom.txt", "x"}}}));
    LogCapture log;
    EXPECT_EQ(DISK_DeleteFolder(top.c_str()), c.deleted);
    EXPECT_EQ(fs::exists(top), !c.deleted);
    if (!c.deleted) {
      EXPECT_TRUE(fs::exists(top + "/n/n/n")) << "nothing deleted";
      EXPECT_NE(log.Text().find("is longer than the system takes"), std::string::npos) << log.Text();
      // The refused tree is removed with the chain helper before the next case.
      EXPECT_TRUE(folderchain::Remove(top));
    }
  }
}

// The folder part of a listing's pattern is the whole folder, however long: a path
// that fits is found under that folder, one that does not is named in the log,
// and none names the folder's parent.
TEST_F(DiskTest, FindFilesNamesEachPathWholeOrSaysItIsLeftOut) {
  for (size_t length : {258u, 259u, 260u, 261u}) {
    SCOPED_TRACE(length);
    const std::string parent = "F" + std::to_string(length);
    // The three subtracted characters are the slash before the name and the two of /a, so folder/a
    // comes to exactly length characters.
    const std::string folder = parent + "/" + std::string(length - P(parent).size() - 3, 'f');
    Write(parent + "/a", "");
    Write(folder + "/a", "");
    ASSERT_EQ(P(folder + "/a").size(), length);
    TDatArray<CDatString> paths;
    LogCapture log;
    // The listing succeeds only when the found path fits in 259 characters. Otherwise the list
    // stays empty and the log names the whole path.
    EXPECT_EQ(DISK_FindFiles(P(folder + "/*").c_str(), paths, false, false), length <= 259);
    if (length <= 259) {
      EXPECT_EQ(Strings(paths), std::vector<std::string>{P(folder + "/a")});
    } else {
      EXPECT_EQ(paths.GetCount(), 0u);
      EXPECT_NE(log.Text().find(P(folder + "/a")), std::string::npos) << log.Text();
    }
    // Searching from the parent finds the parent's own a first, and the folder's a only when its
    // path fits.
    ASSERT_TRUE(DISK_FindFiles(P(parent + "/*").c_str(), paths, false, true));
    EXPECT_EQ(Strings(paths).front(), P(parent + "/a"));
    EXPECT_EQ(paths.GetCount(), length <= 259 ? 2u : 1u);
  }
}

TEST_F(DiskTest, DeleteFolderNeverFollowsLinksOutOfTheTree) {
  Write("outside/keep.txt", "precious");
  Write("tree/own.txt", "x");
  fs::create_directory_symlink(P("outside"), P("tree/link"));
  fs::create_symlink(P("outside/keep.txt"), P("tree/filelink"));
  // Both the folder link and the file link inside the tree are removed as links, and the file
  // outside keeps its bytes.
  EXPECT_TRUE(DISK_DeleteFolder(P("tree").c_str()));
  EXPECT_FALSE(fs::exists(P("tree")));
  EXPECT_EQ(Read("outside/keep.txt"), "precious");

  // A link given as the folder goes; its target stays.
  fs::create_directory_symlink(P("outside"), P("alias"));
  // Named as the folder itself, a link is removed as a link, and the folder it points to is not
  // emptied.
  EXPECT_TRUE(DISK_DeleteFolder(P("alias").c_str()));
  EXPECT_FALSE(fs::is_symlink(P("alias")));
  EXPECT_EQ(Read("outside/keep.txt"), "precious");
}

TEST_F(DiskTest, CurrentFolder) {
  ASSERT_TRUE(DISK_SetCurrentFolder(root.c_str()));
  EXPECT_EQ(std::string(DISK_GetCurrentFolder()), root);
  fs::create_directory(P("Next"));
  // A relative name in another case resolves to Next's spelling on disk, and .. goes back to root.
  ASSERT_TRUE(DISK_SetCurrentFolder("next"));
  EXPECT_EQ(std::string(DISK_GetCurrentFolder()), P("Next"));
  ASSERT_TRUE(DISK_SetCurrentFolder(".."));
  EXPECT_EQ(std::string(DISK_GetCurrentFolder()), root);
}

namespace {

// Each byte is the low byte of one draw, so a fixed seed gives the same bytes on every run.
std::string RandomBytes(std::mt19937& rng, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = char(rng());
  return bytes;
}

}  // namespace

// The read stream against the plain bytes: random seeks and reads of every size,
// across the edges of its buffer and of the file, at the start, middle and end.
TEST_F(DiskTest, ReadStreamGivesTheFileBytesOverRandomSeeksAndReads) {
  // A fixed seed makes each failing sequence of seeks and reads repeat.
  std::mt19937 rng(94);
  // The sizes include an empty file and sit on both sides of 4096 and 16384, so that reads cross
  // the edges the test names.
  const size_t sizes[] = {0, 1, 100, 4095, 4096, 4097, 16383, 16384, 16385, 70001};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(rng, size);
    Write("stream.bin", bytes);
    IFileRead* in = DISK_OpenFileRead(P("stream.bin").c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->FileSize(), size);
    // position mirrors where the stream should be; every step ends by comparing it with FileTell.
    int64_t position = 0;
    std::vector<uint8_t> got;
    for (int step = 0; step < 400; ++step) {
      switch (rng() % 6) {
        case 0: {  // anywhere, the end and a little past it included
          // Targets reach up to 9 bytes past the end; an absolute seek past the end succeeds, just
          // as FileSeekEnd did in DiskStream.
          uint32_t to = uint32_t(rng() % (size + 10));
          ASSERT_TRUE(in->FileSeek(to));
          position = to;
          break;
        }
        case 1: {
          int32_t by = int32_t(rng() % 9000) - 4500;
          // A relative seek fails only when it would go below zero, and then the position stays
          // where it was.
          EXPECT_EQ(in->FileSeekCur(by), position + by >= 0);
          if (position + by >= 0) position += by;
          break;
        }
        case 2: {
          // Offsets run from 0 back to minus the whole size, so the target always lies between 0
          // and size.
          int32_t by = -int32_t(rng() % (size + 1));
          ASSERT_TRUE(in->FileSeekEnd(by));
          position = int64_t(size) + by;
          break;
        }
        default: {  // short reads mostly, some past the buffer, some past the end
          const uint32_t limits[] = {16, 300, 5000, 20000};
          // The limit is chosen at random too: with limit 300 and a draw of 5000, the length is
          // 5000 % 300 = 200.
          uint32_t length = uint32_t(rng() % limits[rng() % 4]);
          // One extra byte set to 0xEE catches a read that writes past the request.
          got.assign(length + 1, 0xEE);
          const bool fits = length == 0 || position + length <= int64_t(size);  // nothing always reads
          ASSERT_EQ(in->FileRead(got.data(), length), fits) << "at " << position << " for " << length;
          if (fits) {
            ASSERT_TRUE(length == 0 || std::memcmp(got.data(), bytes.data() + position, length) == 0) << "at " << position;
            EXPECT_EQ(got[length], 0xEE) << "nothing written past the request";
            position += length;
          }
          break;
        }
      }
      ASSERT_EQ(int64_t(in->FileTell()), position);
    }
    EXPECT_TRUE(in->FileClose());
  }
}

namespace {

// A reserve callback that records what it was asked for.
struct SReserve {
  std::vector<uint8_t> buffer;
  int calls = 0;
  bool refuse = false;
  // Allocates one byte more than asked, filled with 0xEE, so a test can check that the range read
  // writes exactly size bytes. refuse makes it return null, as a failed allocation would.
  static uint8_t* Give(void* context, uint32_t size) {
    auto* self = static_cast<SReserve*>(context);
    ++self->calls;
    if (self->refuse) return nullptr;
    self->buffer.assign(size + 1, 0xEE);
    return self->buffer.data();
  }
};

}  // namespace

// Ranges of several files, read in turn, against the plain bytes; a file replaced,
// rewritten or cut short between two ranges is read as it is now.
TEST_F(DiskTest, FileRangesGiveTheBytesOfTheFileAsItIsNow) {
  // Three files of 1000 to 60999 random bytes each, from a fixed seed.
  std::mt19937 rng(4094);
  std::vector<std::string> contents;
  for (int i = 0; i < 3; ++i) {
    contents.push_back(RandomBytes(rng, 1000 + rng() % 60000));
    Write("range" + std::to_string(i) + ".bin", contents.back());
  }
  // A pause between changes, so that a change always shows in the change time.
  auto change = [&](int file, const std::string& bytes, bool replace) {
    // 20 milliseconds between changes.
    usleep(20000);
    const std::string name = "range" + std::to_string(file) + ".bin";
    // Replacing renames a new file over the old name, so the path now leads to another file;
    // rewriting truncates and refills the same file in place.
    if (replace) {
      Write("next.bin", bytes);
      ASSERT_EQ(std::rename(P("next.bin").c_str(), P(name).c_str()), 0);
    } else {
      int fd = open(P(name).c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
      close(fd);
    }
    contents[file] = bytes;
  };
  for (int step = 0; step < 600; ++step) {
    // Every hundredth step changes a random file: steps 99, 299 and so on replace it, and steps
    // 199, 399 and so on rewrite it.
    if (step % 100 == 99) {
      int file = int(rng() % 3);
      change(file, RandomBytes(rng, 500 + rng() % 60000), step % 200 == 99);
    }
    const int file = int(rng() % 3);
    const std::string& bytes = contents[file];
    const uint64_t size = bytes.size();
    // Offsets and lengths reach up to 19 past the end, so some ranges fall outside; a third of the
    // lengths stay under 20, for short reads.
    const uint64_t offset = rng() % (size + 20);
    const uint32_t length = uint32_t(rng() % 3 == 0 ? rng() % 20 : rng() % (size + 20));
    // A range is read only when it lies wholly inside the current size: offset 990 with length 20
    // in a 1000-byte file is refused.
    const bool inside = offset + length <= size;
    SReserve reserve;
    const std::string path = P("range" + std::to_string(file) + ".bin");
    uint8_t* got = DISK_ReadFileRange(path.c_str(), offset, length, &SReserve::Give, &reserve);
    ASSERT_EQ(got != nullptr, inside) << "file " << file << " at " << offset << " for " << length;
    EXPECT_EQ(reserve.calls, inside ? 1 : 0) << "a range outside the file asks for no memory";
    if (inside) {
      ASSERT_EQ(got, reserve.buffer.data());
      ASSERT_EQ(std::memcmp(got, bytes.data() + offset, length), 0);
      // The guard byte past the range is untouched, so exactly length bytes were written.
      EXPECT_EQ(got[length], 0xEE);
    }
  }
  DISK_ForgetFileRange();
}

TEST_F(DiskTest, FileRangeRefusals) {
  Write("Data.bin", "0123456789");
  SReserve reserve;
  struct SCase {
    std::string path;
    uint64_t offset;
    uint32_t length;
    const char* expected;  // null: refused
  };
  fs::create_directory(P("folder"));
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  // Offset 10 with length 0 ends at the end of the 10-byte file and gives an empty read. 8 plus 3
  // ends one byte past it, and 2^40 lies far beyond. A folder and a FIFO are refused without
  // calling the reserve.
  const SCase cases[] = {
      {P("Data.bin"), 2, 3, "234"},
      {P("data.BIN"), 7, 3, "789"},  // found in another case
      {P("Data.bin"), 10, 0, ""},
      {P("Data.bin"), 8, 3, nullptr},
      {P("Data.bin"), uint64_t(1) << 40, 1, nullptr},
      {P("missing.bin"), 0, 1, nullptr},
      {P("folder"), 0, 0, nullptr},
      {P("fifo"), 0, 0, nullptr},  // refused without waiting for a writer
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.offset) + "+" + std::to_string(c.length));
    reserve.calls = 0;
    uint8_t* got = DISK_ReadFileRange(c.path.c_str(), c.offset, c.length, &SReserve::Give, &reserve);
    ASSERT_EQ(got != nullptr, c.expected != nullptr);
    if (got) EXPECT_EQ(std::string(reinterpret_cast<char*>(got), c.length), c.expected);
    // Memory is asked for only when the range will be read.
    EXPECT_EQ(reserve.calls, c.expected ? 1 : 0);
  }
  // A null path or a null reserve gives null, and so does a reserve that returns null.
  EXPECT_EQ(DISK_ReadFileRange(nullptr, 0, 1, &SReserve::Give, &reserve), nullptr);
  EXPECT_EQ(DISK_ReadFileRange(P("Data.bin").c_str(), 0, 1, nullptr, nullptr), nullptr);
  reserve.refuse = true;
  EXPECT_EQ(DISK_ReadFileRange(P("Data.bin").c_str(), 0, 1, &SReserve::Give, &reserve), nullptr);
  // A file made unreadable is refused, even right after a range was read from it.
  reserve.refuse = false;
  // A successful read just before makes the next refusal show that permissions are checked again,
  // not taken from the last read.
  ASSERT_NE(DISK_ReadFileRange(P("Data.bin").c_str(), 0, 1, &SReserve::Give, &reserve), nullptr);
  // The root user ignores file permissions, so the unreadable case runs only for other users.
  if (geteuid() != 0) {
    fs::permissions(P("Data.bin"), fs::perms::none);
    EXPECT_EQ(DISK_ReadFileRange(P("Data.bin").c_str(), 0, 1, &SReserve::Give, &reserve), nullptr);
  }
  DISK_ForgetFileRange();
}
