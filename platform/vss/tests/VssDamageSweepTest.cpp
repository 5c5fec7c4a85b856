// The store's files under the damage sweep: each byte of a small sample changed,
// the sample cut at a set of offsets. Each reader refuses a copy with a reason,
// or accounts for every record the copy holds; where the store writes the file
// again, what it writes holds every record it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <strings.h>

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
using trv::testing::OffByOneCopies;
using trv::testing::NumberCopies;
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

// The lines of a text file, each as its bytes hold it but for its line end (a
// writer ends a last line that had none in the file's own way), without those
// of key `key` (in any case, blanks around it aside) and without the empty
// lines at its end.
std::vector<std::string> Lines(const std::string& text, const std::string& key) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end == std::string::npos ? text.size() : end + 1;
    std::string name = line.substr(0, line.find('='));
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (line.find('=') != std::string::npos && !name.empty() && strcasecmp(name.c_str(), key.c_str()) == 0) continue;
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().find_first_not_of("\r \t") == std::string::npos) lines.pop_back();
  return lines;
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

// The copies of a text sample: those of Copies over every byte, cut every
// `every` bytes, and each byte made one larger and one smaller, each digit
// turned into each other one, each number made one larger.
std::vector<DamagedCopy> TextCopies(const std::string& sample, size_t every, const std::string& keyLine,
                                    const std::string& sectionLine) {
  std::vector<DamagedCopy> copies = Copies(sample, sample.size(), every, keyLine, sectionLine);
  for (auto more : {OffByOneCopies(Bytes(sample), sample.size()), NumberCopies(Bytes(sample))})
    copies.insert(copies.end(), more.begin(), more.end());
  return copies;
}

// A file record with two shared check-outs and two versions, and a project
// record of three children: every kind of section and of number.
VssItemRecord SampleRecord() {
  VssItemRecord r;
  r.name = "Body.orb";
  r.type = VSSITEM_FILE;
  r.parent = 3;
  r.version = 2;
  r.checkouts.push_back({"alice", 1700000000, "host", "/w/Body.orb", "$/Art", "", 2, false});
  r.checkouts.push_back({"bob", 1700000005, "box", "/b/Body.orb", "$/Art", "more", 1, false});
  r.history.push_back({"bob", 1700000001, "first", {5, std::string(64, '0')}});
  r.history.push_back({"alice", 1700000002, "second", {17, "0123456789abcdef" + std::string(48, 'a')}});
  return r;
}
VssItemRecord SampleProject() {
  VssItemRecord r;
  r.name = "Art";
  r.type = VSSITEM_PROJECT;
  r.parent = 1;
  r.version = 4;
  r.children = {2, 5, 19};
  return r;
}

// The value of the first line "key=..." after "\n" in `text`, "" when none.
std::string ValueOf(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2, end = text.find_first_of("\r\n", from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The records a copy of a record declares, counted as a person would: the item;
// each check-out section; the versions its "Version" says a file is at (a
// project has none); each item its "Children" list names, once, that can be an
// item (a number from 2: 0 is none, 1 the root).
size_t Declared(const std::string& text) {
  size_t declared = 1;
  for (size_t at = 0; (at = text.find("\n[Checkout", at)) != std::string::npos; ++at) ++declared;
  if (ValueOf(text, "Type") == "1") declared += std::strtoul(ValueOf(text, "Version").c_str(), nullptr, 10);
  std::set<std::string> children;
  const std::string list = ValueOf(text, "Children");
  for (size_t at = 0; at < list.size();) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string number = list.substr(at, comma - at);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && std::stoull(number) >= 2)
      children.insert(number);
    at = comma + 1;
  }
  return declared + children.size();
}

// `text` without the line ends after its last line, and one "\n" in their place.
std::string WithOneLastLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text + "\n";
}

// The copies of a record sample: each byte turned over, set to 0, made one
// larger and one smaller; each digit turned into each other one, each number
// made one larger; the sample cut after each byte; and the rows no single byte
// makes.
std::vector<DamagedCopy> RecordCopies(const std::string& sample) { return TextCopies(sample, 1, "Version=", "[Item]"); }

// A record is read whole or refused with why. One read is every record it
// declares (the item, each check-out, each version, each child) and, written
// again, gives the copy's own bytes: no value read is another than the copy
// holds, none is dropped or made up. A record cut short anywhere before its
// closing line is refused, never read as a smaller record.
void SweepRecord(const std::string& sample) {
  size_t readWhole = 0;
  for (const DamagedCopy& copy : RecordCopies(sample)) {
    const std::string text = Text(copy.bytes);
    ReadOutcome out;
    out.declared = Declared(text);
    VssItemRecord r;
    const bool cutShort = copy.bytes.size() + 1 < sample.size() && sample.compare(0, text.size(), text) == 0;
    if (!VssItemRecordParse(text.data(), text.size(), r, out.reason)) {
      out.refused = true;
    } else {
      ++readWhole;
      EXPECT_FALSE(cutShort) << copy.what << ": a record cut short was read";
      out.read = 1 + r.checkouts.size() + r.history.size() + r.children.size();
      EXPECT_EQ(VssItemRecordFormat(r), WithOneLastLineEnd(text)) << copy.what;
    }
    ExpectAccountsForEveryRecord(copy, out);
  }
  EXPECT_GT(readWhole, 0u) << "no copy was read: the sweep would pass a reader that refuses all";
}

TEST(VssDamageSweep, ItemRecords) {
  SweepRecord(VssItemRecordFormat(SampleRecord()));
  SweepRecord(VssItemRecordFormat(SampleProject()));
  // Only the last line end gone, or line ends added after it: the record is whole.
  const std::string sample = VssItemRecordFormat(SampleRecord());
  VssItemRecord back;
  EXPECT_TRUE(VssItemRecordParse(sample.data(), sample.size() - 1, back));
  EXPECT_EQ(back, SampleRecord());
  const std::string longer = sample + "\r\n\n";
  EXPECT_TRUE(VssItemRecordParse(longer.data(), longer.size(), back));
}

// The faults of a record that no single byte of the samples makes, one row
// each: refused, saying why.
TEST(VssDamageSweep, RecordFaultsAreNamed) {
  const std::string file = VssItemRecordFormat(SampleRecord());
  const std::string project = VssItemRecordFormat(SampleProject());
  const std::string versionTwo = file.substr(file.find("[Version2]"));
  const std::string checkoutTwo = file.substr(file.find("[Checkout2]"), file.find("[Version1]") - file.find("[Checkout2]"));
  struct Case {
    const char* what;
    const std::string& sample;
    std::string from, to;
    const char* said;
  } cases[] = {
      {"a second check-out of one user", file, "User=\"bob\"", "User=\"Alice\"", "is the second check-out of Alice"},
      {"a check-out after the versions", file, checkoutTwo, "", ""},
      {"a key twice", file, "Binary=0\n", "Binary=0\nBinary=0\n", "gives Binary a second time"},
      {"a size without its digest", file, "Sha256=" + std::string(64, '0') + "\n", "", "has no Sha256"},
      {"an upper-case digest", file, std::string(64, '0'), std::string(64, 'A'), "is not 64 lowercase hexadecimal digits"},
      {"a time of -0", file, "Time=1700000001", "Time=-0", "(Time=-0) is not a value of its key"},
      {"the versions cut after the first", file, versionTwo, "[End]\n", "it is at version 2 but holds 1 version"},
      {"a project of no change", project, "Version=4", "Version=0", "has made only 0 changes"},
      {"a root that names a project", project, "Name=\"Art\"", "Name=\"$\"", "it is the root \"$\" but names the project 1"},
      {"a section after [End]", file, "[End]\n", "[End]\n[Version3]\n", "comes after [End]"},
      {"a file that lists children", file, "Children=\n", "Children=7\n", "it is a file but lists children"},
      {"a check-out on version 0", file, "Version=1\nExclusive", "Version=0\nExclusive",
       "[Checkout2] (bob) builds on version 0, which the file at version 2 does not have"},
      {"a check-out on a version to come", file, "Version=1\nExclusive", "Version=3\nExclusive",
       "[Checkout2] (bob) builds on version 3, which the file at version 2 does not have"},
      {"an exclusive check-out beside another", file, "Exclusive=0", "Exclusive=1",
       "[Checkout1] (alice) is exclusive, but the file has 2 check-outs"},
      {"a project of check-outs", file, "Type=1", "Type=0", "it is a project but holds check-outs"},
      {"a kind of no item", project, "Type=0", "Type=2", "(Type=2) is neither a project (0) nor a file (1)"},
      {"a project past 32 bits", file, "Parent=3", "Parent=4294967296", "(Parent=4294967296) is not a value of its key"},
      {"an escape of no character", file, "Comment=\"first\"", "Comment=\"fi\\qrst\"", "(Comment=\"fi\\qrst\") is not a value"},
      {"a key before [Item]", file, "[Item]\n", "Name=\"x\"\n[Item]\n", "line 1 (Name=...) comes before any section"},
      {"a section name holding ]", file, "[Item]", "[Item]x]", "line 1 ([Item]x]) is no section line"},
      {"a value without a key", file, "Binary=0\n", "Binary=0\n=1\n", "is a value without a key"},
      {"a child listed twice", project, "Children=2,5,19", "Children=2,5,5", "it lists the child 5 twice"},
      {"the root listed", project, "Children=2,5,19", "Children=2,1,19", "it lists the root as its child"},
      {"item 0 listed", project, "Children=2,5,19", "Children=2,0,19", "it lists the item number 0"},
      {"a child that is no number", project, "Children=2,5,19", "Children=2,5+19", "(Children=2,5+19) is not a list"},
      {"a file at version 0", file, "[Checkout1]", "", ""},
      {"a line without '='", file, "Binary=0\n", "Binary=0\nDeltas 1\n", "line 8 (Deltas 1) is no key=value line"},
      {"a root that is a file", file, "Name=\"Body.orb\"\nType=1\nParent=3", "Name=\"$\"\nType=1\nParent=0",
       "the root is not a file"},
      {"a project of as many changes as children", project, "Version=4", "Version=3",
       "it lists 3 children but has made only 3 changes"},
  };
  // A record of the first format (no "Format", nothing needs to follow) whose
  // "[End]" holds a key: the key is of no section a record has.
  {
    std::string first = file;
    first.erase(first.find("Format=2\n"), 9);
    first.replace(first.find("[End]\n"), 6, "[End]\nName=\"x\"\n");
    VssItemRecord r;
    std::string why;
    EXPECT_FALSE(VssItemRecordParse(first.data(), first.size(), r, why));
    EXPECT_NE(why.find("holds keys"), std::string::npos) << why;
  }
  // A file of no version at all: its versions and the check-outs that build on
  // them gone, and its Version 0.
  std::string versionless = file.substr(0, file.find("[Checkout1]")) + "[End]\n";
  versionless.replace(versionless.find("\nVersion=2\n"), 11, "\nVersion=0\n");
  // The check-out moved after the versions keeps every key: only its place is wrong.
  std::string moved = file;
  moved.erase(moved.find(checkoutTwo), checkoutTwo.size());
  moved.insert(moved.find("[End]"), checkoutTwo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.from == "[Checkout1]") {
      VssItemRecord r;
      std::string why;
      EXPECT_FALSE(VssItemRecordParse(versionless.data(), versionless.size(), r, why)) << versionless;
      EXPECT_NE(why.find("it is at version 0 but holds 0 versions"), std::string::npos) << why;
      continue;
    }
    std::string bad = c.from == checkoutTwo ? moved : c.sample;
    if (c.from != checkoutTwo) {
      ASSERT_NE(bad.find(c.from), std::string::npos);
      bad.replace(bad.find(c.from), c.from.size(), c.to);
    }
    VssItemRecord r;
    std::string why;
    EXPECT_FALSE(VssItemRecordParse(bad.data(), bad.size(), r, why)) << bad;
    EXPECT_NE(why.find(c.from == checkoutTwo ? "comes after the versions" : c.said), std::string::npos) << why;
  }
}

// An intent, the file a change of several steps keeps until it is done, is read
// whole or refused with why; one read, written again, gives the copy's bytes.
TEST(VssDamageSweep, Intents) {
  VssIntent undo;
  undo.operation = "undo";
  undo.item = 12;
  undo.local = "/w/Body.orb";
  undo.readOnly = true;
  undo.get = true;
  undo.checkout = SampleRecord().checkouts[0];
  VssIntent add;
  add.operation = "add";
  add.item = 40;
  add.project = 3;
  add.local = "/w/New.orb";
  add.get = true;
  size_t readWhole = 0;
  for (const VssIntent& sampleIntent : {undo, add}) {
    const std::string sample = VssIntentFormat(sampleIntent);
    VssIntent back;
    std::string why;
    ASSERT_TRUE(VssIntentParse(sample.data(), sample.size(), back, why)) << why;
    EXPECT_EQ(back, sampleIntent);
    for (const DamagedCopy& copy : RecordCopies(sample)) {
      const std::string text = Text(copy.bytes);
      VssIntent read;
      if (!VssIntentParse(text.data(), text.size(), read, why)) {
        EXPECT_FALSE(why.empty()) << copy.what;
        continue;
      }
      ++readWhole;
      EXPECT_FALSE(copy.bytes.size() + 1 < sample.size() && sample.compare(0, text.size(), text) == 0)
          << copy.what << ": an intent cut short was read";
      EXPECT_EQ(VssIntentFormat(read), WithOneLastLineEnd(text)) << copy.what;
    }
  }
  EXPECT_GT(readWhole, 0u);
}

// The faults of an intent no single byte of the samples makes, one row each.
TEST(VssDamageSweep, IntentFaultsAreNamed) {
  VssIntent add;
  add.operation = "add";
  add.item = 40;
  add.project = 3;
  add.local = "/w/New.orb";
  const std::string sample = VssIntentFormat(add);
  struct Case {
    const char* what;
    std::string from, to;
    const char* said;
  } cases[] = {
      {"a key no intent has", "Keep=0\n", "Keep=0\nSpare=1\n", "has the unknown key Spare"},
      {"a key twice", "Keep=0\n", "Keep=0\nKeep=0\n", "gives Keep a second time"},
      {"no item", "Item=40", "Item=0", "(Item=0) names no item"},
      {"an add into no project", "Project=3", "Project=0", "(Project=0) names no project for the add"},
      {"a project given to a check-in", "Operation=add", "Operation=checkin", "(Project=3) is given to a change"},
      {"an operation of no name", "Operation=add", "Operation=rename", "(Operation=rename) is no change of several steps"},
      {"a number of another spelling", "Item=40", "Item=040", "(Item=040) is not a value of its key"},
      {"a section name holding ]", "[Intent]", "[Int]ent]", "line 1 ([Int]ent]) is no section line"},
      {"a line without '='", "Keep=0\n", "Keep=0\nSpare 1\n", "(Spare 1) is no key=value line"},
      {"a value without a key", "Keep=0\n", "Keep=0\n=1\n", "(=1) is a value without a key"},
      {"a key before [Intent]", "[Intent]\n", "Item=40\n[Intent]\n", "line 1 (Item=...) comes before any section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = sample;
    ASSERT_NE(bad.find(c.from), std::string::npos);
    bad.replace(bad.find(c.from), c.from.size(), c.to);
    VssIntent read;
    std::string why;
    EXPECT_FALSE(VssIntentParse(bad.data(), bad.size(), read, why)) << bad;
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
  }
  // The check-out an undo releases is read as a record's is: a time of -0 was never written.
  VssIntent undo;
  undo.operation = "undo";
  undo.item = 12;
  undo.local = "/w/Body.orb";
  undo.checkout = SampleRecord().checkouts[0];
  undo.checkout.time = 0;
  std::string bad = VssIntentFormat(undo);
  ASSERT_NE(bad.find("Time=0\n"), std::string::npos) << bad;
  bad.replace(bad.find("Time=0\n"), 7, "Time=-0\n");
  VssIntent read;
  std::string why;
  EXPECT_FALSE(VssIntentParse(bad.data(), bad.size(), read, why)) << bad;
  EXPECT_NE(why.find("(Time=-0) is not a value of its key"), std::string::npos) << why;
}

// The settings file: every line is read or named with why; and a setting
// changed in a file that reads keeps every setting that was read, while one
// that does not read is left as it is.
class VssSettingsSweep : public vsstest::ScratchDatabase {};

TEST_F(VssSettingsSweep, SettingsFile) {
  const std::string sample = "[Database]\nName=Art\nMultiple_Checkouts=Yes\nLock_Wait=15\n";
  size_t readWhole = 0;
  for (const DamagedCopy& copy : TextCopies(sample, 3, "Lock_Wait=", "[Database]")) {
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
    // Every other line is written back as it was read, byte for byte.
    EXPECT_EQ(Lines(saved, "Lock_Wait"), Lines(text, "Lock_Wait")) << copy.what;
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
      {"a wait past an hour", "[Database]\nName=Art\nLock_Wait=3601\n", false,
       "line 3 (Lock_Wait=3601) is not a number of seconds from 0 to 3600: 10 holds"},
      {"a wait below 0", "[Database]\nName=Art\nLock_Wait=-1\n", false, "(Lock_Wait=-1) is not a number of seconds"},
      {"a wait that is no number", "[Database]\nName=Art\nLock_Wait=1O\n", false, "(Lock_Wait=1O) is not a number"},
      {"an empty wait", "[Database]\nName=Art\nLock_Wait=\n", false, "line 3 (Lock_Wait=) is not a number of seconds"},
      {"check-outs neither Yes nor No", "[Database]\nName=Art\nMultiple_Checkouts=Maybe\n", false,
       "line 3 (Multiple_Checkouts=Maybe) is not Yes or No: read as No"},
      {"a second [Database]", "[Database]\nName=Art\n[Database]\nLock_Wait=5\n", false,
       "line 3 ([Database]) opens [Database] a second time: its keys are not read"},
      {"a section name holding ]", "[Database]x]\nName=Art\n", true, "line 1 ([Database]x]) is no section line"},
      {"a value without a key", "[Database]\nName=Art\n=5\n", true, "line 3 (=5) is a value without a key"},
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
      // The default holds for a value named, and every line is read or named.
      EXPECT_EQ(settings.lockWait, 10.0);
      EXPECT_FALSE(settings.multipleCheckouts);
      EXPECT_EQ(settings.read + settings.unread.size(), CountLines(c.bytes).lines);
    }
  }
}

// The faults of a users' file, one row each: the file refused with why, or the
// record concerned left out and named, the others read.
TEST(VssDamageSweep, UsersFileFaultsAreNamed) {
  const std::string salt = "Salt=00112233445566778899aabbccddeeff\n";
  const std::string hash = "Hash=" + std::string(64, 'a') + "\n";
  const std::string alice = "[User.alice]\n" + salt + "Rounds=10\n" + hash;
  const std::string bob = "[User.bob]\n" + salt + "Rounds=10\n" + hash;
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
    std::string said;  // the reason, or the one record named
    size_t users;      // read whole
  } cases[] = {
      {"sound", alice + bob + "[Folders.bob]\n2=\"/w\"\n", false, "", 2},
      {"a key before any section", "Salt=00\n" + alice, true, "line 1 (Salt=...) comes before any section", 0},
      {"a section of no user", alice + "[Users.bob]\nSalt=00\n", true,
       "line 5 opens the section [Users.bob], which is no user's record and no user's working folders", 0},
      {"a user name no log-in takes", alice + "[User.b/ob]\n" + salt + "Rounds=10\n" + hash, true,
       "opens the section [User.b/ob], which is no user's record", 0},
      {"a user twice", alice + bob + alice, false, "is one of two sections [User.alice]: neither is read", 1},
      {"a key no record has", alice + "Extra=1\n" + bob, false, "line 5 of [User.alice] has the unknown key Extra", 1},
      {"a salt that is no hexadecimal", "[User.alice]\nSalt=0g\nRounds=10\n" + hash + bob, false,
       "its Salt is not hexadecimal", 1},
      {"no rounds", "[User.alice]\n" + salt + "Rounds=0\n" + hash + bob, false,
       "its Rounds is not a number from 1 to 10000000", 1},
      {"too many rounds", "[User.alice]\n" + salt + "Rounds=10000001\n" + hash + bob, false,
       "its Rounds is not a number from 1 to 10000000", 1},
      {"a hash one byte short", "[User.alice]\n" + salt + "Rounds=10\nHash=" + std::string(62, 'a') + "\n" + bob,
       false, "its Hash is not 64 hexadecimal digits", 1},
      {"a folder of item 0", alice + "[Folders.alice]\n0=\"/w\"\n", false, "line 6 names no item number", 1},
      {"a folder given twice", alice + "[Folders.alice]\n2=\"/w\"\n2=\"/v\"\n", false,
       "line 7 gives item 2 a second time", 1},
      {"a folder out of its quotes", alice + "[Folders.alice]\n2=/w\n", false, "line 6 holds no folder in quotes", 1},
      {"a folder of an escape of no character", alice + "[Folders.alice]\n2=\"/w\\q\"\n", false,
       "line 6 holds no folder in quotes", 1},
      {"a section name holding ]", alice + "[User.b]ob]\n" + salt, true, "line 5 ([User.b]ob]) is no section line", 0},
      {"a value without a key", alice + "=1\n" + bob, true, "line 5 (=1) is a value without a key", 0},
      {"a key twice", "[User.alice]\n" + salt + "Rounds=10\nRounds=10\n" + hash + bob, false,
       "line 4 of [User.alice] gives Rounds a second time", 1},
      {"a salt whose last digit is no hexadecimal", "[User.alice]\nSalt=00112233445566778899aabbccddeefg\nRounds=10\n" +
       hash + bob, false, "its Salt is not hexadecimal", 1},
      {"an empty salt", "[User.alice]\nSalt=\nRounds=10\n" + hash + bob, false, "its Salt is not hexadecimal", 1},
      {"a hash of 64 digits and two that are none", "[User.alice]\n" + salt + "Rounds=10\nHash=" + std::string(64, 'a') +
       "zz\n" + bob, false, "its Hash is not 64 hexadecimal digits", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VssUsersFile users;
    std::string why;
    const bool read = VssUsersParse(c.bytes.data(), c.bytes.size(), users, why);
    EXPECT_EQ(read, !c.refused);
    if (!read) {
      EXPECT_NE(why.find(c.said), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(users.users.size(), c.users);
    std::string said;
    for (const VssUnreadRecord& unread : users.unread) said += unread.why + "\n";
    if (c.said.empty()) {
      EXPECT_TRUE(users.unread.empty()) << said;
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    for (const VssUserRecord& user : users.users) {
      EXPECT_EQ(user.salt.size(), 16u) << user.name;
      EXPECT_EQ(user.rounds, 10u) << user.name;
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
  size_t added = 0;
  for (const DamagedCopy& copy : TextCopies(sample, 9, "Rounds=", "[User.bob]")) {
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
    for (size_t i = 0; i < read.users.size(); ++i) {
      EXPECT_EQ(after.users[i].salt, read.users[i].salt) << copy.what;
      EXPECT_EQ(after.users[i].rounds, read.users[i].rounds) << copy.what;
    }
    // The file is the copy as it was, byte for byte, and carol's record after it.
    const size_t carol = saved.find("[User.carol]");
    ASSERT_NE(carol, std::string::npos) << copy.what;
    EXPECT_EQ(Lines(saved.substr(0, carol), ""), Lines(text, "")) << copy.what;
    EXPECT_EQ(saved.find('[', carol + 1), std::string::npos) << copy.what << ": carol's record is the last";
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
      {"no user at all", "", "alice", VSS_E_DAMAGED, " holds no user: the database has lost its users"},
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
