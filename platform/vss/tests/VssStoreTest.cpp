// The database folder: names, text escapes, item records and making databases.
#include "vss/VssStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../src/VssDatabase.h"
#include "VssTestSupport.h"
#include "vss/SsAuto.h"
#include "win32/Profile.h"

namespace {

using vsstest::ReadFile;

TEST(VssNames, UserAndItemNames) {
  struct Case {
    const char* name;
    bool user;
    bool item;
  } cases[] = {
      {"alice", true, true},
      {"Mary Jane", true, true},
      {"a.b_c-d", true, true},
      {"", false, false},
      {" lead", false, false},
      {"trail ", false, false},
      {"thirty-two characters is too lon", false, true},
      {"Models.orb", true, true},
      {"with/slash", false, false},
      {"back\\slash", false, false},
      {"eq=ual", false, false},
      {"$root", false, false},
      {"semi;colon", false, false},
      {"tab\tinside", false, false},
      {"ünïcode", false, true},
      {".", true, false},  // an item so named would put its working copy outside the folder
      {"..", true, false},
      {"...", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VssIsValidUserName(c.name), c.user) << c.name;
    EXPECT_EQ(VssIsValidItemName(c.name), c.item) << c.name;
  }
  EXPECT_FALSE(VssIsValidUserName(nullptr));
  EXPECT_FALSE(VssIsValidItemName(nullptr));
  EXPECT_FALSE(VssIsValidItemName(std::string(256, 'x').c_str()));
}

TEST(VssRecords, TextsSurviveEscaping) {
  const std::string texts[] = {"", "plain", "line\nbreak\r\n", "back\\slash", "\"quoted\"", "  blanks  ",
                               std::string("nul\0byte", 8), "\x01\x1f\x7f", "=;[]"};
  for (const std::string& text : texts) {
    std::string escaped = VssEscapeText(text);
    EXPECT_EQ(escaped.find_first_of("\r\n"), std::string::npos);
    std::string back;
    ASSERT_TRUE(VssUnescapeText(escaped, back)) << escaped;
    EXPECT_EQ(back, text);
  }
  std::string out;
  for (const char* bad : {"\\", "\\q", "\\x4", "\\xzz", "end\\"}) EXPECT_FALSE(VssUnescapeText(bad, out)) << bad;
}

TEST(VssRecords, RecordsRoundTrip) {
  VssItemRecord r;
  r.name = "Body \"Mesh\".orb";
  r.type = VSSITEM_FILE;
  r.parent = 7;
  r.binary = true;
  r.deltas = false;
  r.version = 2;
  r.checkouts.push_back({"alice", 1700000000, "host", "/work/a b/Body.orb", "$/Art", "first\nsecond", 2, false});
  r.checkouts.push_back({"bob", 1700000002, "box", "/b/Body.orb", "$/Art", "", 1, false});
  r.history.push_back({"bob", -5, "", {}});  // from a store that did not check versions
  r.history.push_back({"alice", 1700000001, "fixed [section] = thing", {UINT64_MAX, std::string(64, 'a')}});
  std::string bytes = VssItemRecordFormat(r);
  VssItemRecord back;
  ASSERT_TRUE(VssItemRecordParse(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back, r);

  VssItemRecord project;
  project.name = "$";
  project.version = 4;
  project.children = {2, 3, 10};
  bytes = VssItemRecordFormat(project);
  ASSERT_TRUE(VssItemRecordParse(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back, project);
}

// A record formatted with the text of a list made before takes that text only
// when its own list starts with the same numbers: the bytes and their count are
// those made without it, whatever was known.
TEST(VssRecords, AListMadeBeforeGivesTheSameBytes) {
  VssItemRecord project;
  project.name = "Art";
  project.parent = 1;
  project.version = 4;
  project.children = {2, 3, 10, 4294967295u};
  struct Case {
    const char* what;
    std::vector<uint32_t> numbers;
    std::string text;  // as a record's file holds `numbers`
  } cases[] = {
      {"nothing known", {}, ""},
      {"a prefix", {2, 3}, "2,3"},
      {"the whole list", {2, 3, 10, 4294967295u}, "2,3,10,4294967295"},
      {"a longer list", {2, 3, 10, 4294967295u, 7}, "2,3,10,4294967295,7"},
      {"another list", {2, 4}, "2,4"},
      {"the same numbers in another order", {3, 2}, "3,2"},
  };
  const std::string plain = VssItemRecordFormat(project);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VssListText known{&c.numbers, c.text};
    size_t listAt = 0, listSize = 0;
    const std::string bytes = VssItemRecordFormat(project, known, listAt, listSize);
    EXPECT_EQ(bytes, plain);
    EXPECT_EQ(VssItemRecordFormattedSize(project, known), plain.size());
    EXPECT_EQ(bytes.substr(listAt, listSize), "2,3,10,4294967295");
  }
  VssItemRecord empty = project;
  empty.children.clear();
  const std::vector<uint32_t> some = {2, 3};
  size_t listAt = 0, listSize = 0;
  EXPECT_EQ(VssItemRecordFormat(empty, VssListText{&some, "2,3"}, listAt, listSize), VssItemRecordFormat(empty));
  EXPECT_EQ(listSize, 0u);
  EXPECT_EQ(VssItemRecordFormattedSize(empty, VssListText{&some, "2,3"}), VssItemRecordFormat(empty).size());
}

// Records of stores made before versions were checked (format 1) still read: a
// check-out without "Exclusive" counts as exclusive, a version without "Size" and
// "Sha256" is unchecked; written again they are format 2 and read the same.
TEST(VssRecords, FormatOneRecordsStillRead) {
  const std::string old =
      "[Item]\nName=\"Body.orb\"\nType=1\nParent=3\nDeleted=0\nBinary=0\nDeltas=1\nVersion=1\nChildren=\n"
      "[Checkout1]\nUser=\"alice\"\nTime=1\nMachine=\"m\"\nLocal=\"/w/Body.orb\"\nProject=\"$/Art\"\nComment=\"\"\n"
      "Version=1\n[Version1]\nUser=\"bob\"\nTime=1\nComment=\"first\"\n";
  VssItemRecord r;
  ASSERT_TRUE(VssItemRecordParse(old.data(), old.size(), r));
  ASSERT_EQ(r.checkouts.size(), 1u);
  EXPECT_TRUE(r.checkouts[0].exclusive);
  ASSERT_EQ(r.history.size(), 1u);
  EXPECT_FALSE(r.history[0].content.Known());
  const std::string again = VssItemRecordFormat(r);
  EXPECT_EQ(again.rfind("[Item]\nFormat=2\n", 0), 0u) << again;
  VssItemRecord back;
  ASSERT_TRUE(VssItemRecordParse(again.data(), again.size(), back));
  EXPECT_EQ(back, r);
}

// A record whose lines end with CR LF or a lone CR (copied through another
// system, or edited by hand) reads as the one written with LF, "[End]" included.
TEST(VssRecords, EveryKindOfLineEndReadsAlike) {
  const std::string good = "[Item]\nName=\"x\"\nType=1\nParent=1\nDeleted=0\nBinary=0\nDeltas=1\nVersion=1\n"
                           "[Version1]\nUser=\"a\"\nTime=1\nComment=\"\"\n";
  VssItemRecord r;
  ASSERT_TRUE(VssItemRecordParse(good.data(), good.size(), r));
  const std::string written = VssItemRecordFormat(r);
  ASSERT_NE(written.find("[End]"), std::string::npos);
  for (const char* end : {"\r\n", "\r"}) {
    std::string other;
    for (char c : written) other += c == '\n' ? std::string(end) : std::string(1, c);
    VssItemRecord back;
    ASSERT_TRUE(VssItemRecordParse(other.data(), other.size(), back)) << other;
    EXPECT_EQ(back, r);
  }
}

TEST(VssRecords, UnsoundRecordsAreRefused) {
  const std::string good = "[Item]\nName=\"x\"\nType=1\nParent=1\nDeleted=0\nBinary=0\nDeltas=1\nVersion=1\n"
                           "[Version1]\nUser=\"a\"\nTime=1\nComment=\"\"\n";
  VssItemRecord r;
  ASSERT_TRUE(VssItemRecordParse(good.data(), good.size(), r));
  struct Case {
    const char* from;
    std::string to;
  } cases[] = {
      {"Type=1", "Type=2"},          {"Type=1", "Type=-1"},        {"Parent=1", "Parent=4294967296"},
      {"Deleted=0", "Deleted=yes"},  {"Version=1", "Version="},    {"Name=\"x\"", "Name=\"bad\\q\""},
      {"Binary=0\n", ""},            {"[Item]", "[Other]"},        {"Version=1\n", "Version=1\nChildren=1,,2\n"},
      {"Version=1\n", "Version=1\n[Checkout1]\nUser=\"a\"\n"},
      // Formats: 2 must end with "[End]", later ones are not known.
      {"[Item]\n", "[Item]\nFormat=2\n"},
      {"[Item]\n", "[Item]\nFormat=3\n"},
      {"[Item]\n", "[Item]\nFormat=0\n"},
      {"[Item]\n", "[Item]\nFormat=two\n"},
      {"Version=1\n", "Version=1\nFormat=2\n[End]\n[Version1]\nUser=\"a\"\nTime=1\nComment=\"\"\n"},
      // Check-outs and versions of format 2.
      {"Version=1\n", "Version=1\n[Checkout1]\nUser=\"a\"\nTime=1\nMachine=\"\"\nLocal=\"\"\nProject=\"\"\n"
                       "Comment=\"\"\nVersion=1\nExclusive=2\n"},
      {"Comment=\"\"\n", "Comment=\"\"\nSize=5\n"},
      {"Comment=\"\"\n", "Comment=\"\"\nSha256=" + std::string(64, 'a') + "\n"},
      {"Comment=\"\"\n", "Comment=\"\"\nSize=-5\nSha256=" + std::string(64, 'a') + "\n"},
      {"Comment=\"\"\n", "Comment=\"\"\nSize=18446744073709551616\nSha256=" + std::string(64, 'a') + "\n"},
      {"Comment=\"\"\n", "Comment=\"\"\nSize=5\nSha256=" + std::string(64, 'A') + "\n"},
      {"Comment=\"\"\n", "Comment=\"\"\nSize=5\nSha256=" + std::string(63, 'a') + "\n"},
  };
  // Each row's fault alone: the same lines with sound values are read.
  for (const std::string& sound : {std::string("Comment=\"\"\nSize=5\nSha256=") + std::string(64, 'a') + "\n"}) {
    std::string ok = good;
    ok.replace(ok.rfind("Comment=\"\"\n"), 11, sound);
    EXPECT_TRUE(VssItemRecordParse(ok.data(), ok.size(), r)) << ok;
  }
  for (const Case& c : cases) {
    std::string bad = good;
    bad.replace(bad.find(c.from), strlen(c.from), c.to);
    EXPECT_FALSE(VssItemRecordParse(bad.data(), bad.size(), r)) << bad;
  }
  EXPECT_FALSE(VssItemRecordParse(nullptr, 0, r));
}

class VssCreate : public vsstest::ScratchDatabase {};

TEST_F(VssCreate, DatabaseFolderIsPrivate) {
  struct stat st;
  ASSERT_EQ(stat(mDbFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* file : {"/srcsafe.ini", "/users.ini", "/data/00000001.item"}) {
    ASSERT_EQ(stat((mDbFolder + file).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  // No password in clear, and no two users with the same salt.
  std::string users = ReadFile(mDbFolder + "/users.ini");
  EXPECT_EQ(users.find("wonder"), std::string::npos);
  EXPECT_EQ(users.find("builder"), std::string::npos);
  char alice[64], bob[64];
  std::string file = mDbFolder + "/users.ini";
  GetPrivateProfileStringA("User.alice", "Salt", "", alice, sizeof alice, file.c_str());
  GetPrivateProfileStringA("User.bob", "Salt", "", bob, sizeof bob, file.c_str());
  EXPECT_EQ(strlen(alice), 32u);
  EXPECT_STRNE(alice, bob);
  // A second database in the same folder is refused.
  EXPECT_FALSE(VssStoreCreateDatabase(mDbFolder.c_str(), "Again"));
  EXPECT_FALSE(VssStoreSetUser(mDbFolder.c_str(), "bad/name", "x", 1));
  EXPECT_FALSE(VssStoreCreateDatabase(nullptr, "x"));
}

}  // namespace
