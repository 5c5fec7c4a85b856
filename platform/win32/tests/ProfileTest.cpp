// Profile files: reading values and lists, and writes that change one key or
// section while every other byte of the file stays.
#include "win32/Profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "win32/FileLock.h"

namespace {

namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/profile_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    mFolder = tmpl;
    mPath = mFolder + "/test.ini";
  }
  void TearDown() override { fs::remove_all(mFolder); }

  void Put(const std::string& bytes) {
    std::ofstream out(mPath, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Contents() {
    std::ifstream in(mPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Get(const char* app, const char* key, const char* def = "dflt") {
    char buffer[256];
    GetPrivateProfileStringA(app, key, def, buffer, sizeof buffer, mPath.c_str());
    return buffer;
  }

  std::string mFolder;
  std::string mPath;
};

TEST_F(ProfileFile, ReadsValuesLikeThePlatform) {
  Put("; comment=not a key\r\n"
      "orphan=before any section\r\n"
      "[Workspace]\r\n"
      "  RootFolder  =  C:\\Art\\Root  \r\n"
      "Title=\"  Quoted Title  \"\r\n"
      "Single='x'\r\n"
      "Unbalanced=\"x\r\n"
      "Empty=\r\n"
      "NoEquals\r\n"
      "Twice=first\r\n"
      "twice=second\r\n"
      "[ Editor ] trailing text\r\n"
      "Key=editor\r\n"
      "[workspace]\r\n"
      "Late=in the second section of the name\r\n"
      "[Last]\n"
      "NoNewline=end");
  struct Case {
    const char* app;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Workspace", "RootFolder", "C:\\Art\\Root"},
      {"WORKSPACE", "rootfolder", "C:\\Art\\Root"},
      {"Workspace", "Title", "  Quoted Title  "},
      {"Workspace", "Single", "x"},
      {"Workspace", "Unbalanced", "\"x"},
      {"Workspace", "Empty", ""},
      {"Workspace", "NoEquals", "dflt"},
      {"Workspace", "Twice", "first"},
      {"Workspace", "comment", "dflt"},
      {"Workspace", "orphan", "dflt"},
      {"Workspace", "Late", "dflt"},
      {"Editor", "Key", "editor"},
      {"Last", "NoNewline", "end"},
      {"Missing", "Key", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.app, c.key), c.expected) << c.app << "/" << c.key;
}

// A value written as ProfileQuotedValue gives it is read back whole, through the
// file and through the image index alike: blanks that lead or end it and quotes
// that wrap it are kept; anything else is written as it stands.
TEST_F(ProfileFile, QuotedValuesAreReadBackWhole) {
  const struct {
    std::string value;
    bool quoted;
  } cases[] = {
      {"plain", false},   {"C:\\Art\\trail ", true}, {" lead", true},   {"\ttab", true},   {"  ", true},
      {"", false},        {"\"q\"", true},           {"'s'", true},     {"\"", false},     {"'", false},
      {"a \"b\" c", false}, {"\"half", false},       {"Null", false},   {"x\f", true},     {"\"mixed'", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.value + "]");
    const std::string written = ProfileQuotedValue(c.value);
    EXPECT_EQ(written, c.quoted ? "\"" + c.value + "\"" : c.value);
    fs::remove(mPath);
    ASSERT_TRUE(WritePrivateProfileStringA("Workspace", "Key", written.c_str(), mPath.c_str()));
    EXPECT_EQ(Get("Workspace", "Key"), c.value);
    const std::string bytes = Contents();
    ProfileImageIndex index(bytes.data(), bytes.size());
    std::string value;
    ASSERT_TRUE(index.Get("Workspace", "Key", value));
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(ProfileFile, LinesEndAtLfCrLfOrALoneCr) {
  // The same file with each kind of line end, and with all three mixed: every
  // value, section and key list reads the same, and the file is not touched.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"LF", "[Workspace]\nRootFolder=C:\\Art\nTitle=Art\n[Editor]\nLayout=3\n"},
      {"CR LF", "[Workspace]\r\nRootFolder=C:\\Art\r\nTitle=Art\r\n[Editor]\r\nLayout=3\r\n"},
      {"CR alone", "[Workspace]\rRootFolder=C:\\Art\rTitle=Art\r[Editor]\rLayout=3\r"},
      {"mixed, no final end", "[Workspace]\rRootFolder=C:\\Art\r\nTitle=Art\n\r[Editor]\rLayout=3"},
  };
  for (const Case& c : cases) {
    Put(c.bytes);
    EXPECT_EQ(Get("Workspace", "RootFolder"), "C:\\Art") << c.what;
    EXPECT_EQ(Get("Workspace", "Title"), "Art") << c.what;
    EXPECT_EQ(Get("Workspace", "Layout"), "dflt") << c.what;
    EXPECT_EQ(Get("Editor", "Layout"), "3") << c.what;
    EXPECT_EQ(GetPrivateProfileIntA("Editor", "Layout", 0, mPath.c_str()), 3u) << c.what;
    char list[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, mPath.c_str());
    EXPECT_EQ(std::string(list, n), std::string("Workspace\0Editor\0", 17)) << c.what;
    n = GetPrivateProfileStringA("Workspace", nullptr, "", list, sizeof list, mPath.c_str());
    EXPECT_EQ(std::string(list, n), std::string("RootFolder\0Title\0", 17)) << c.what;
    EXPECT_EQ(Contents(), c.bytes) << c.what;
  }
  // A write into a file of lone CRs changes one line and ends new ones the same way.
  Put("[Workspace]\rRootFolder=C:\\Art\rTitle=Art\r[Editor]\rLayout=3\r");
  ASSERT_TRUE(WritePrivateProfileStringA("Workspace", "Title", "Renamed", mPath.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Workspace", "TexturesRoot", "NULL", mPath.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Other", "Key", "v", mPath.c_str()));
  EXPECT_EQ(Contents(),
            "[Workspace]\rRootFolder=C:\\Art\rTitle=Renamed\rTexturesRoot=NULL\r[Editor]\rLayout=3\r\r[Other]\rKey=v\r");
}

TEST_F(ProfileFile, DefaultsAndShortBuffers) {
  char buffer[8];
  // A missing file reads as empty; the default loses its trailing blanks, null is "".
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "NULL  ", buffer, sizeof buffer, mPath.c_str()), 4u);
  EXPECT_STREQ(buffer, "NULL");
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", nullptr, buffer, sizeof buffer, mPath.c_str()), 0u);
  EXPECT_STREQ(buffer, "");
  Put("[S]\nK=0123456789\n");
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", buffer, sizeof buffer, mPath.c_str()), 7u);
  EXPECT_STREQ(buffer, "0123456");
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", buffer, 0, mPath.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", nullptr, 8, mPath.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", buffer, sizeof buffer, nullptr), 4u);
}

TEST_F(ProfileFile, ListsSectionsAndKeys) {
  Put("[One]\na=1\nB=2\n[Two]\nc=3\n");
  char buffer[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, mPath.c_str());
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(std::string(buffer, n + 1), std::string("One\0Two\0\0", 9));
  n = GetPrivateProfileStringA("one", nullptr, "", buffer, sizeof buffer, mPath.c_str());
  EXPECT_EQ(std::string(buffer, n + 1), std::string("a\0B\0\0", 5));
  // A list cut short ends in two NULs and reports size - 2.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 7, mPath.c_str());
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(buffer, 7), std::string("One\0T\0\0", 7));
  // A name that fills the buffer to its last byte: the list still ends in two NULs.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 5, mPath.c_str());
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buffer, 5), std::string("One\0\0", 5));
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 4, mPath.c_str());
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buffer, 4), std::string("On\0\0", 4));
  n = GetPrivateProfileStringA("None", nullptr, "", buffer, sizeof buffer, mPath.c_str());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '\0');
}

TEST_F(ProfileFile, IntegerValues) {
  Put("[S]\nDec=42 apples\nHex=0x1F\nNeg=-5\nText=abc\nHuge=99999999999\n");
  EXPECT_EQ(GetPrivateProfileIntA("S", "Dec", 7, mPath.c_str()), 42u);
  EXPECT_EQ(GetPrivateProfileIntA("S", "Hex", 7, mPath.c_str()), 31u);
  EXPECT_EQ(GetPrivateProfileIntA("S", "Neg", 7, mPath.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("S", "Text", 7, mPath.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("S", "Huge", 7, mPath.c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(GetPrivateProfileIntA("S", "Missing", 7, mPath.c_str()), 7u);
}

TEST_F(ProfileFile, WriteChangesOneLineAndKeepsTheRest) {
  const std::string before =
      "; kept comment\r\n"
      "[Workspace]\r\n"
      "  RootFolder = old\r\n"
      "Title=Keep Me\r\n"
      "\r\n"
      "[Editor]\r\n"
      "Layout=1\r\n";
  struct Case {
    const char* app;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"WORKSPACE", "rootfolder", "new",
       "; kept comment\r\n[Workspace]\r\n  RootFolder=new\r\nTitle=Keep Me\r\n\r\n[Editor]\r\nLayout=1\r\n"},
      {"Workspace", "Added", "v",
       "; kept comment\r\n[Workspace]\r\n  RootFolder = old\r\nTitle=Keep Me\r\nAdded=v\r\n\r\n[Editor]\r\n"
       "Layout=1\r\n"},
      {"New", "K", "v", before + "\r\n[New]\r\nK=v\r\n"},
      {"Workspace", "Title", nullptr,
       "; kept comment\r\n[Workspace]\r\n  RootFolder = old\r\n\r\n[Editor]\r\nLayout=1\r\n"},
      {"Workspace", nullptr, nullptr, "; kept comment\r\n[Editor]\r\nLayout=1\r\n"},
      {"Workspace", "Missing", nullptr, before},
      {"Missing", nullptr, nullptr, before},
  };
  for (const Case& c : cases) {
    Put(before);
    EXPECT_TRUE(WritePrivateProfileStringA(c.app, c.key, c.value, mPath.c_str()));
    EXPECT_EQ(Contents(), c.after) << (c.key ? c.key : "(section)");
  }
}

TEST_F(ProfileFile, WriteFollowsTheFileLineEndings) {
  Put("[A]\nx=1");  // Unix endings, no final line end
  ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", mPath.c_str()));
  EXPECT_EQ(Contents(), "[A]\nx=1\ny=2\n");
  ASSERT_TRUE(WritePrivateProfileStringA("B", "z", "3", mPath.c_str()));
  EXPECT_EQ(Contents(), "[A]\nx=1\ny=2\n\n[B]\nz=3\n");
}

TEST_F(ProfileFile, WriteCreatesTheFileAndKeepsItsMode) {
  ASSERT_TRUE(WritePrivateProfileStringA("Workspace", "Title", "T", mPath.c_str()));
  EXPECT_EQ(Contents(), "[Workspace]\r\nTitle=T\r\n");
  EXPECT_EQ(Get("Workspace", "Title"), "T");
  ASSERT_EQ(chmod(mPath.c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("Workspace", "Title", "U", mPath.c_str()));
  struct stat st;
  ASSERT_EQ(stat(mPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Backslashes separate folders.
  std::string windowsStyle = mFolder + "\\test.ini";
  EXPECT_EQ(GetPrivateProfileIntA("Workspace", "Missing", 3, windowsStyle.c_str()), 3u);
  EXPECT_TRUE(WritePrivateProfileStringA("Workspace", "Other", "o", windowsStyle.c_str()));
  EXPECT_EQ(Get("Workspace", "Other"), "o");
  // Nothing to delete in a missing file: no file is made.
  std::string other = mFolder + "/none.ini";
  EXPECT_TRUE(WritePrivateProfileStringA("S", "K", nullptr, other.c_str()));
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(ProfileFile, RefusedWrites) {
  Put("[S]\nK=v\n");
  const std::string before = Contents();
  struct Case {
    const char* app;
    const char* key;
    const char* value;
  } cases[] = {
      {nullptr, "K", "v"},     {"S", "K", "line\nbreak"}, {"S", "a=b", "v"},  {"S]", "K", "v"},
      {"S", "[K", "v"},        {"S", ";K", "v"},          {"S", " K", "v"},   {"", "K", "v"},
      {"S\r", "K", "v"},       {"S", "", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WritePrivateProfileStringA(c.app, c.key, c.value, mPath.c_str()))
        << (c.app ? c.app : "(null)") << "/" << (c.key ? c.key : "(null)");
  }
  EXPECT_EQ(Contents(), before);
  // A read-only file is refused, also for root.
  ASSERT_EQ(chmod(mPath.c_str(), 0444), 0);
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "w", mPath.c_str()));
  EXPECT_EQ(Contents(), before);
  // A missing folder.
  std::string lost = mFolder + "/no/such/folder.ini";
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", lost.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", nullptr));
}

// A FIFO planted at the profile's name: nothing waits on it, nothing replaces it.
TEST_F(ProfileFile, AFifoInThePlaceOfTheFile) {
  alarm(10);  // a read or write that waits on the FIFO fails the test instead
  ASSERT_EQ(mkfifo(mPath.c_str(), 0600), 0);
  EXPECT_EQ(Get("S", "K"), "dflt");
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", mPath.c_str()));
  EXPECT_EQ(fs::status(mPath).type(), fs::file_type::fifo);
  alarm(0);
}

TEST_F(ProfileFile, ALinkInThePlaceOfTheFileIsNeitherReplacedNorWrittenThrough) {
  std::string victim = mFolder + "/victim.txt";
  std::string folder = mFolder + "/sub";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::string target;
  } cases[] = {{"a file", victim}, {"a read-only file", victim}, {"a folder", folder}, {"nothing", mFolder + "/none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(victim, std::ios::binary | std::ios::trunc);
      out << "[Settings]\nOld=1\n";
    }
    chmod(victim.c_str(), std::string(c.what) == "a read-only file" ? 0444 : 0644);
    fs::remove(mPath);
    ASSERT_EQ(symlink(c.target.c_str(), mPath.c_str()), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("Settings", "New", "2", mPath.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("Settings", "Old", nullptr, mPath.c_str())) << "nor a key deleted";
    struct stat st {};
    ASSERT_EQ(lstat(mPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_EQ(fs::read_symlink(mPath), c.target);
    std::ifstream in(victim, std::ios::binary);
    std::stringstream was;
    was << in.rdbuf();
    EXPECT_EQ(was.str(), "[Settings]\nOld=1\n");
    EXPECT_FALSE(fs::exists(mFolder + "/none"));
    chmod(victim.c_str(), 0644);
  }
}

// Writes that the file system cannot take: a file-size limit (the signal it sends
// ignored, so that the write fails instead) or no descriptor left. The old file
// stays byte for byte, and a file that did not exist is not made, not even empty.
TEST_F(ProfileFile, AWriteTheDiskCannotTakeLeavesTheOldFileOrNone) {
  const std::string old = "[Workspace]\r\nRootFolder=C:\\Art\r\nTitle=Old\r\n";
  const std::string big(64 * 1024, 'v');
  struct Case {
    const char* what;
    bool exists;       // the file is there before the write
    bool fewFiles;     // no descriptor left rather than a size limit
  } cases[] = {
      {"an old file on a full disk", true, false},
      {"a new file on a full disk", false, false},
      {"an old file with no descriptor left", true, true},
      {"a new file with no descriptor left", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(mPath);
    if (c.exists) Put(old);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      if (c.fewFiles) {
        // One descriptor beside the standard three: enough to make or lock the
        // file, not enough to write its replacement as well.
        struct rlimit few = {4, 4};
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(3);
      } else {
        struct rlimit small = {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
      }
      BOOL written = WritePrivateProfileStringA("Workspace", "Big", big.c_str(), mPath.c_str());
      _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 3) << "the limit could not be set";
    const bool written = WEXITSTATUS(status) == 1;
    // A new file may be made whole with the one descriptor; nothing else can be.
    if (c.exists || !c.fewFiles) EXPECT_FALSE(written) << "the write is refused";
    if (written)
      EXPECT_EQ(Contents(), "[Workspace]\r\nBig=" + big + "\r\n");
    else if (c.exists)
      EXPECT_EQ(Contents(), old);
    else
      EXPECT_FALSE(fs::exists(mPath)) << "no empty file is left";
    for (const auto& entry : fs::directory_iterator(mFolder))
      EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
  }
}

TEST_F(ProfileFile, FlushNeedsOnlyTheFile) {
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, mPath.c_str()));
  EXPECT_FALSE(fs::exists(mPath));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ProfileFile, WritersAtTheSameTimeKeepEachOthersKeys) {
  constexpr int kWriters = 4;
  constexpr int kKeys = 25;
  pid_t pids[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    pids[w] = fork();
    ASSERT_GE(pids[w], 0);
    if (pids[w] == 0) {
      // What is tried is that no writer loses another's key, not how long one waits
      // for the lock: on a loaded machine each writer's flush to the disk may take
      // seconds, and a write given up after the usual wait says so and fails.
      win32::SetFileLockWait(600);
      for (int k = 0; k < kKeys; ++k) {
        char key[32], value[32];
        snprintf(key, sizeof key, "W%dK%d", w, k);
        snprintf(value, sizeof value, "%d", w * 1000 + k);
        if (!WritePrivateProfileStringA("Shared", key, value, mPath.c_str())) {
          fprintf(stderr, "writer %d, key %s: %s\n", w, key, ProfileLastWriteFailure().c_str());
          _exit(1);
        }
      }
      _exit(0);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k) {
      char key[32];
      snprintf(key, sizeof key, "W%dK%d", w, k);
      EXPECT_EQ(GetPrivateProfileIntA("Shared", key, -1, mPath.c_str()), UINT(w * 1000 + k)) << key;
    }
  }
}

}  // namespace
