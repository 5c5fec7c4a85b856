// The editor's profile (Talkwright.INI) under the damage sweep: each byte of a
// small sample changed, the sample cut at a set of offsets. The check refuses a
// copy with a reason, or the profile reader gives every line of the list whole;
// and the list written back over it holds every file that was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DamageSweep.h"
#include "TalkwrightTestApp.h"
#include "profile.h"
#include "win32/Profile.h"

namespace twtest {
namespace {

using trv::testing::CutsEvery;
using trv::testing::DamagedCopies;
using trv::testing::DamagedCopy;
using trv::testing::ExpectAccountsForEveryRecord;
using trv::testing::ReadOutcome;
using trv::testing::SmallDamagedCopies;

// The files of the list as the profile reader gives them, "" for each not there.
std::vector<std::string> ReadList(const std::string& Bytes) {
  std::vector<std::string> files;
  for (int i = 1; i <= 4; ++i) {
    char value[4096] = {};
    const std::string key = "File" + std::to_string(i);
    ProfileImageGetString(Bytes.data(), Bytes.size(), "Recent File List", key.c_str(), "", value, sizeof value);
    files.push_back(value);
  }
  return files;
}

// The lines that are no blank, comment or section line: the list's entries, as
// plainly as a person would count them.
size_t CountEntries(const std::string& Text) {
  size_t count = 0, at = 0;
  while (at < Text.size()) {
    size_t end = Text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = Text.size();
    const std::string line = Text.substr(at, end - at);
    const size_t first = line.find_first_not_of(" \t\v\f");
    if (first != std::string::npos && line[first] != ';' && line[first] != '[') ++count;
    at = end + 1;
  }
  return count;
}

TEST(ProfileSweepTest, RecentFiles) {
  const std::string sample = "[Recent File List]\r\nFile1=/w/Quest.dlg\r\nFile2=/w/Tavern.dlg\r\n";
  std::vector<DamagedCopy> copies =
      DamagedCopies(std::vector<uint8_t>(sample.begin(), sample.end()), 40, CutsEvery(sample.size(), 4));
  for (DamagedCopy& copy : SmallDamagedCopies(std::vector<uint8_t>(sample.begin(), sample.end()), sample.size(), true))
    copies.push_back(std::move(copy));
  std::string noEquals = sample, noBracket = sample;
  noEquals[noEquals.find('=')] = ' ';
  noBracket.erase(noBracket.find(']'), 1);
  copies.push_back({"a line without its '='", std::vector<uint8_t>(noEquals.begin(), noEquals.end())});
  copies.push_back({"a section line without its ']'", std::vector<uint8_t>(noBracket.begin(), noBracket.end())});
  size_t readWhole = 0;
  for (const DamagedCopy& copy : copies) {
    const std::string text(copy.bytes.begin(), copy.bytes.end());
    ReadOutcome out;
    out.declared = CountEntries(text);
    const talkwright::RecentFilesCheck check = talkwright::CheckRecentFiles(text, 4);
    out.reason = check.Refused;
    if (!check.Refused.empty()) {
      out.refused = true;
    } else {
      ++readWhole;
      const std::vector<std::string> files = ReadList(text);
      for (const std::string& f : files) out.read += !f.empty();
      EXPECT_EQ(out.read, check.Entries) << copy.what;
      // The list written back, entry by entry as the framework writes it, holds
      // every file read.
      std::vector<uint8_t> saved(text.begin(), text.end());
      for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> next;
        const std::string key = "File" + std::to_string(i + 1);
        ASSERT_TRUE(ProfileImageWriteString(saved.data(), saved.size(), "Recent File List", key.c_str(),
                                            files[i].empty() ? nullptr : files[i].c_str(), next))
            << copy.what;
        saved = next;
      }
      EXPECT_EQ(ReadList(std::string(saved.begin(), saved.end())), files) << copy.what;
    }
    ExpectAccountsForEveryRecord(copy, out);
  }
  EXPECT_GT(readWhole, 0u);
}

// What the check says of a profile, one row each.
TEST(ProfileSweepTest, FaultsAreNamed) {
  struct Case {
    const char* what;
    std::string text;
    std::string refused;  // "" when the list is read
    std::string file1;    // what the list reads as File1, when the row says
  } cases[] = {
      {"empty", "", ""},
      {"sound", "; kept\n\n[Recent File List]\n \t\nFile1=/w/A.dlg\n  ; between\nfile2 = \"/w/B.dlg\"\n\n", "", "/w/A.dlg"},
      {"a path at the reader's limit", "[Recent File List]\nFile1=/" + std::string(4094, 'a') + "\n", "",
       "/" + std::string(4094, 'a')},
      {"a line without '='", "[Recent File List]\nFile1 /w/A.dlg\n", "line 2 (File1 /w/A.dlg) is no key=value line"},
      {"a header without ']'", "[Recent File List\nFile1=/w/A.dlg\n", "line 1 ([Recent File List) opens a section without its closing ']'"},
      {"a NUL", std::string("[Recent File List]\nFile1=/w/A") + '\0' + ".dlg\n", "it holds a NUL byte (at byte 29): it is no text file"},
      {"another section", "[Settings]\nFile1=/w/A.dlg\n[Recent File List]\nFile2=/w/B.dlg\n",
       "line 1 ([Settings]) is no section of the list of recent files, or repeats it"},
      {"the section twice", "[Recent File List]\nFile1=/w/A.dlg\n[recent file list]\nFile2=/w/B.dlg\n",
       "line 3 ([recent file list]) is no section of the list of recent files, or repeats it"},
      {"the section twice, nothing between", "[Recent File List]\n[Recent File List]\nFile1=/w/A.dlg\n",
       "line 2 ([Recent File List]) is no section of the list of recent files, or repeats it"},
      {"a key of no entry", "[Recent File List]\nFile5=/w/A.dlg\n", "line 2 (File5=/w/A.dlg) is no line File1 to File4 of [Recent File List]"},
      {"a key before the section", "File1=/w/A.dlg\n", "line 1 (File1=/w/A.dlg) is no line File1 to File4 of [Recent File List]"},
      {"an entry twice", "[Recent File List]\nFile1=/w/A.dlg\nFILE1=/w/B.dlg\n", "line 3 (FILE1=/w/B.dlg) gives FILE1 a second time"},
      {"an empty entry", "[Recent File List]\nFile1=\n", "line 2 (File1=) names no file"},
      {"a path past the reader", "[Recent File List]\nFile1=/" + std::string(4095, 'a') + "\n",
       "names a file of 4096 bytes, more than the 4095 the list reads whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const talkwright::RecentFilesCheck check = talkwright::CheckRecentFiles(c.text, 4);
    if (c.refused.empty()) {
      EXPECT_EQ(check.Refused, "");
      // Read as the framework reads it, every entry the check counted is there whole.
      const std::vector<std::string> files = ReadList(c.text);
      EXPECT_EQ(static_cast<size_t>(std::count_if(files.begin(), files.end(), [](const std::string& f) { return !f.empty(); })),
                check.Entries);
      if (!c.file1.empty()) EXPECT_EQ(files[0], c.file1);
    } else {
      EXPECT_NE(check.Refused.find(c.refused), std::string::npos) << check.Refused;
    }
  }
}

// Started with a damaged profile, the editor names it, shows no recent file
// from it, and writes nothing over it, even as a file it opens joins the list.
class DamagedProfileTest : public AppTest {};

TEST_F(DamagedProfileTest, TheProfileIsNamedAndNotWrittenOver) {
  const std::string profile = Path("Talkwright.INI");
  const std::string damaged = "[Recent File List]\nFile1 /w/Old.dlg\nFile2=/w/Kept.dlg\n";
  WriteFile(profile, damaged);
  WriteConversation(Path("Quest.dlg"), "[Root]\nConversation=A\n[A]\nSpeaker=Tobel\nLongText=Hello\n");
  testing::internal::CaptureStderr();
  const bool started = StartProgram({Path("Quest.dlg")});
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started) << err;
  EXPECT_NE(err.find("Talkwright: Talkwright.INI"
                     " is damaged: line 2 (File1 /w/Old.dlg) is no key=value line; the list of recent files is neither read "
                     "from it nor written to it"),
            std::string::npos)
      << err;
  app->SaveStdProfileSettings();
  EXPECT_EQ(ReadFile(profile), damaged);
}

}  // namespace
}  // namespace twtest
