// The store's files under the damage sweep: each byte of a small sample changed,
// the sample cut at a set of offsets. Each reader refuses a copy with a reason,
// or accounts for every record the copy holds; where the store writes the file
// again, what it writes holds every record it read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DamageSweep.h"
#include "VssTestSupport.h"
#include "vss/SsAuto.h"
#include "vss/VssStore.h"

namespace {

using trv::testing::CutsEvery;
using trv::testing::DamagedCopies;
using trv::testing::DamagedCopy;
using trv::testing::ExpectAccountsForEveryRecord;
using trv::testing::ReadOutcome;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The lines of a copy that are neither blank nor comments, and of those the ones
// that open a section: counted as plainly as a person would count them.
struct Counted {
  size_t lines = 0, sections = 0;
};
Counted CountLines(const std::string& text) {
  Counted counted;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    const size_t first = line.find_first_not_of(" \t\v\f");
    if (first != std::string::npos && line[first] != ';') {
      ++counted.lines;
      if (line[first] == '[') ++counted.sections;
    }
    at = end + 1;
  }
  return counted;
}

// The copies of every sweep here, with the rows of two faults a sweep of single
// bytes rarely makes: a line without its '=' and a section line without its ']'.
std::vector<DamagedCopy> Copies(const std::string& sample, size_t head, size_t every, const std::string& keyLine,
                                const std::string& sectionLine) {
  std::vector<DamagedCopy> copies = DamagedCopies(Bytes(sample), head, CutsEvery(sample.size(), every));
  std::string noEquals = sample, noBracket = sample;
  const size_t eq = noEquals.find('=', noEquals.find(keyLine));
  noEquals[eq] = ' ';
  noBracket.erase(noBracket.find(sectionLine) + sectionLine.size() - 1, 1);
  copies.push_back({"a key line without its '='", Bytes(noEquals)});
  copies.push_back({"a section line without its ']'", Bytes(noBracket)});
  return copies;
}

// A record with two check-outs and two versions: every kind of section.
VssItemRecord SampleRecord() {
  VssItemRecord r;
  r.name = "Body.orb";
  r.type = VSSITEM_FILE;
  r.parent = 3;
  r.version = 2;
  r.checkouts.push_back({"alice", 1700000000, "host", "/w/Body.orb", "$/Art", "", 2, false});
  r.checkouts.push_back({"bob", 1700000005, "box", "/b/Body.orb", "$/Art", "more", 2, false});
  r.history.push_back({"bob", 1700000001, "first", {5, std::string(64, '0')}});
  r.history.push_back({"alice", 1700000002, "second", {7, std::string(64, 'a')}});
  return r;
}

// A record is read whole or refused: its item, each check-out and each version
// are its records, and one written again from what was read reads back the same.
// A record cut short anywhere before its closing line is refused, never read as
// a smaller record: a cut could drop a check-out, a version or a child.
TEST(VssDamageSweep, ItemRecords) {
  const std::string sample = VssItemRecordFormat(SampleRecord());
  for (const DamagedCopy& copy : Copies(sample, sample.size(), 1, "Exclusive=", "[Checkout2]")) {
    const std::string text = Text(copy.bytes);
    ReadOutcome out;
    // "[End]" closes a record and is none.
    out.declared = CountLines(text).sections - (text.find("\n[End]") != std::string::npos ? 1 : 0);
    VssItemRecord r;
    const bool cutShort = copy.bytes.size() + 1 < sample.size() && sample.compare(0, text.size(), text) == 0;
    if (!VssItemRecordParse(text.data(), text.size(), r)) {
      out.refused = true;
      out.reason = "the record is damaged";
    } else {
      EXPECT_FALSE(cutShort) << copy.what << ": a record cut short was read";
      out.read = 1 + r.checkouts.size() + r.history.size();
      const std::string again = VssItemRecordFormat(r);
      VssItemRecord back;
      EXPECT_TRUE(VssItemRecordParse(again.data(), again.size(), back)) << copy.what;
      EXPECT_EQ(back, r) << copy.what;
    }
    ExpectAccountsForEveryRecord(copy, out);
  }
  // Only the last line end gone, or line ends added after it: the record is whole.
  VssItemRecord back;
  EXPECT_TRUE(VssItemRecordParse(sample.data(), sample.size() - 1, back));
  EXPECT_EQ(back, SampleRecord());
  const std::string longer = sample + "\r\n\n";
  EXPECT_TRUE(VssItemRecordParse(longer.data(), longer.size(), back));
}

// The settings file: every line is read or named with why; and a setting
// changed in a file that reads keeps every setting that was read, while one
// that does not read is left as it is.
class VssSettingsSweep : public vsstest::ScratchDatabase {};

TEST_F(VssSettingsSweep, SettingsFile) {
  const std::string sample = "[Database]\nName=Art\nMultiple_Checkouts=Yes\nLock_Wait=5\n";
  size_t readWhole = 0;
  for (const DamagedCopy& copy : Copies(sample, sample.size(), 3, "Lock_Wait=", "[Database]")) {
    const std::string text = Text(copy.bytes);
    ReadOutcome out;
    out.declared = CountLines(text).lines;
    VssSettingsFile settings;
    if (!VssSettingsParse(text.data(), text.size(), settings, out.reason)) {
      out.refused = true;
    } else {
      out.read = settings.read;
      out.named = settings.unread.size();
      for (const std::string& line : settings.unread) out.reason += line + "\n";
      if (out.named == 0) ++readWhole;
    }
    ExpectAccountsForEveryRecord(copy, out);
    vsstest::WriteFile(Ini(), text);
    testing::internal::CaptureStderr();
    const bool set = VssStoreSetLockWait(mDbFolder.c_str(), 7);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(set, !out.refused) << copy.what;
    const std::string saved = vsstest::ReadFile(Ini());
    if (!set) {
      EXPECT_EQ(saved, text) << copy.what;
      continue;
    }
    VssSettingsFile after;
    std::string why;
    ASSERT_TRUE(VssSettingsParse(saved.data(), saved.size(), after, why)) << copy.what << ": " << why;
    EXPECT_EQ(after.name, settings.name) << copy.what;
    EXPECT_EQ(after.multipleCheckouts, settings.multipleCheckouts) << copy.what;
    EXPECT_EQ(after.lockWait, 7.0) << copy.what;
  }
  EXPECT_GT(readWhole, 0u) << "no copy was read whole: the sweep would pass a reader that refuses all";
}

// The faults a reader of the settings file names, one row each.
TEST(VssDamageSweep, SettingsFileFaultsAreNamed) {
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
    std::string said;  // a part of the reason, or of the lines named
  } cases[] = {
      {"empty", "", true, "it is empty"},
      {"binary", std::string("\x7f" "ELF\x02\x01\0\0[Database]\nName=Art\n", 22), true, "it holds a NUL byte (at byte 6)"},
      {"no name", "[Database]\nMultiple_Checkouts=Yes\n", true, "it gives no Name in [Database]"},
      {"a line without '='", "[Database]\nName=Art\nLock_Wait 5\n", true, "line 3 (Lock_Wait 5) is no key=value line"},
      {"a header without ']'", "[Database\nName=Art\n", true, "line 1 ([Database) opens a section without its closing ']'"},
      {"a NUL shown", std::string("[Database]\nName=A\0rt\n", 20), true, "it holds a NUL byte (at byte 17): it is no text file"},
      {"an unknown key", "[Database]\nName=Art\nLock_Weight=5\n", false,
       "line 3 (Lock_Weight=5) is a key the store does not read"},
      {"a bad wait", "[Database]\nName=Art\nLock_Wait=soon\n", false, "is not a number of seconds from 0 to 3600"},
      {"a key twice", "[Database]\nName=Art\nName=Other\n", false, "gives Name a second time: the first holds"},
      {"another section", "[Database]\nName=Art\n[Extra]\nKey=1\n", false, "line 4 (Key=1) is outside [Database]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VssSettingsFile settings;
    std::string why;
    const bool read = VssSettingsParse(c.bytes.data(), c.bytes.size(), settings, why);
    EXPECT_EQ(read, !c.refused);
    std::string said = why;
    for (const std::string& line : settings.unread) said += line + "\n";
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    if (read) {
      EXPECT_EQ(settings.name, "Art");
    }
  }
}

// The users' file: every record is read or named; and where a read is sound, a
// user added keeps every record that was read.
class VssUsersSweep : public vsstest::ScratchDatabase {};

TEST_F(VssUsersSweep, UsersFile) {
  ASSERT_TRUE(VssStoreSetUser(mDbFolder.c_str(), "bob", "builder", 1));
  const std::string users = mDbFolder + "/users.ini";
  vsstest::WriteFile(users, vsstest::ReadFile(users) + "[Folders.alice]\n2=\"/work/a\"\n");
  const std::string sample = vsstest::ReadFile(users);
  // The first record and the line that opens the second.
  const size_t head = sample.find("[User.bob]") + 12;
  size_t added = 0;
  for (const DamagedCopy& copy : Copies(sample, head, 9, "Rounds=", "[User.bob]")) {
    const std::string text = Text(copy.bytes);
    ReadOutcome out;
    out.declared = CountLines(text).sections;
    VssUsersFile read;
    if (!VssUsersParse(text.data(), text.size(), read, out.reason)) {
      out.refused = true;
    } else {
      out.read = read.users.size() + read.folderRecords;
      out.named = read.unread.size();
      for (const VssUnreadRecord& unread : read.unread) out.reason += unread.why + "\n";
    }
    ExpectAccountsForEveryRecord(copy, out);
    // A user is added only to a file read whole, and the file then holds every
    // record that was read, and the new one.
    vsstest::WriteFile(users, text);
    const bool sound = !out.refused && out.named == 0;
    testing::internal::CaptureStderr();
    const bool set = VssStoreSetUser(mDbFolder.c_str(), "carol", "cat", 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(set, sound) << copy.what;
    if (!set) {
      EXPECT_EQ(vsstest::ReadFile(users), text) << copy.what;
      continue;
    }
    ++added;
    const std::string saved = vsstest::ReadFile(users);
    VssUsersFile after;
    std::string why;
    ASSERT_TRUE(VssUsersParse(saved.data(), saved.size(), after, why)) << copy.what << ": " << why;
    EXPECT_TRUE(after.unread.empty()) << copy.what;
    ASSERT_EQ(after.users.size(), read.users.size() + 1) << copy.what;
    for (size_t i = 0; i < read.users.size(); ++i) {
      EXPECT_EQ(after.users[i].name, read.users[i].name) << copy.what;
      EXPECT_EQ(after.users[i].hash, read.users[i].hash) << copy.what;
    }
    EXPECT_EQ(after.users.back().name, "carol") << copy.what;
    EXPECT_EQ(after.folderRecords, read.folderRecords) << copy.what;
  }
  EXPECT_GT(added, 0u) << "no copy took a user: the sweep would pass a reader that refuses all";
}

// A log-in with a users' file that does not read as one is refused as damaged,
// naming the file and the fault, never as a user that is not there.
TEST_F(VssUsersSweep, ADamagedUsersFileIsNotAMissingUser) {
  const std::string users = mDbFolder + "/users.ini";
  const std::string whole = vsstest::ReadFile(users);
  const size_t hash = whole.find("Hash=");
  struct Case {
    const char* what;
    std::string bytes;
    const char* user;
    HRESULT result;
    std::string said;  // what the refusal says, after the file's name
  } cases[] = {
      {"a NUL byte", std::string(whole).replace(2, 1, std::string(1, '\0')), "alice", VSS_E_DAMAGED,
       " is damaged: it holds a NUL byte (at byte 2): it is no text file"},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0", 8) + whole, "alice", VSS_E_DAMAGED, " is damaged: it holds a NUL byte (at byte 7): it is no text file"},
      {"alice's record cut", whole.substr(0, hash + 20) + "\n" + whole.substr(whole.find("[User.bob]")), "alice",
       VSS_E_DAMAGED, " is damaged: the record of alice (line 1): its Hash is not 64 hexadecimal digits"},
      {"alice listed twice", whole + whole.substr(0, whole.find("[User.bob]")), "alice", VSS_E_DAMAGED,
       " is damaged: the record of alice (line 1) is one of two sections [User.alice]: neither is read"},
      {"a line without '='", "Hash 00\n" + whole, "alice", VSS_E_DAMAGED,
       " is damaged: line 1 (Hash 00) is no key=value line and no section"},
      {"a header without ']'", "[User.carol\n" + whole, "alice", VSS_E_DAMAGED,
       " is damaged: line 1 ([User.carol) opens a section without its closing ']'"},
      // Another user's cut record keeps alice out of nothing, and is named.
      {"bob's record cut", whole.substr(0, whole.rfind("Hash=") + 20) + "\n", "alice", S_OK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vsstest::WriteFile(users, c.bytes);
    IVSSDatabase* db = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_ALL, IID_IVSSDatabase, (void**)&db), S_OK);
    SetErrorInfo(0, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(db->Open(vsstest::Bstr(Ini()), vsstest::Bstr(c.user), vsstest::Bstr("wonder")), c.result);
    const std::string log = testing::internal::GetCapturedStderr();
    if (FAILED(c.result)) {
      EXPECT_EQ(vsstest::ErrorText(), "the users' file " + users + c.said);
    } else {
      EXPECT_NE(log.find("the record of bob (line 6): its Hash is not 64 hexadecimal digits; bob cannot log in"),
                std::string::npos)
          << log;
    }
    EXPECT_EQ(vsstest::ReadFile(users), c.bytes) << "the users' file was written";
    db->Release();
  }
}

// The working folders of a users' file damaged since the log-in are not taken
// for none: reading and setting one are refused as damaged, naming the fault,
// and the file is left as it is.
TEST_F(VssUsersSweep, WorkingFoldersOfADamagedUsersFileAreNotTakenForNone) {
  vsstest::Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  vsstest::Ref<IVSSItem> root(Item(db.p, "$/"));
  ASSERT_TRUE(root);
  ASSERT_EQ(root->put_LocalSpec(vsstest::Bstr(mWork)), S_OK);
  const std::string users = mDbFolder + "/users.ini";
  const std::string whole = vsstest::ReadFile(users);
  ASSERT_NE(whole.find("1=\""), std::string::npos) << whole;
  struct Case {
    const char* what;
    std::string bytes;
    std::string said;  // after the file's name
  } cases[] = {
      {"alice's folders without quotes", std::string(whole).replace(whole.find("1=\""), 3, "1="),
       " is damaged: the working folders of alice (line 11): line 12 holds no folder in quotes"},
      {"a line without '='", whole + "Stray line\n", " is damaged: line 13 (Stray line) is no key=value line and no section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vsstest::WriteFile(users, c.bytes);
    SetErrorInfo(0, nullptr);
    testing::internal::CaptureStderr();
    vsstest::Bstr local;
    EXPECT_EQ(root->get_LocalSpec(&local), VSS_E_DAMAGED);
    EXPECT_EQ(vsstest::ErrorText(), "the users' file " + users + c.said);
    EXPECT_EQ(root->put_LocalSpec(vsstest::Bstr(mWork + "/other")), VSS_E_DAMAGED);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vsstest::ReadFile(users), c.bytes) << "the users' file was written";
  }
  vsstest::WriteFile(users, whole);
  vsstest::Bstr local;
  EXPECT_EQ(root->get_LocalSpec(&local), S_OK);
  EXPECT_EQ(local.Text(), mWork);
}

}  // namespace
