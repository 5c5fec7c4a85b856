/*
 * Checks the zip directory reader against archives built byte by byte in memory and, when a zip
 * command is present, against one made by that tool. ZipWriter lays out local headers, central
 * records and the end record. The ZipTest fixture swaps in a fresh log whose only target is a
 * LogCapture, so a test can clear the captured lines and compare the reader's messages exactly.
 * Save writes bytes to a temporary file, which TearDown deletes. Load passes bytes to ZipLoad
 * through a memory file.
 */
#include "Core/Zip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Mem.h"

using namespace TRV;

namespace {

// Collects the log's lines without their line feeds.
class LogCapture : public ILogTarget {
 public:
  void LogTargetOpen() override {}
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override {
    std::string text(line);
    // The trailing line feed is dropped so that expected lines can be written without it.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  std::vector<std::string> lines;
};

// Writes archives byte by byte, the way a zip tool lays them out.
class ZipWriter {
 public:
  struct Options {
    uint16_t flags = 0;
    uint16_t method = 0;
    std::string extra;
  };
  // Builds the 30-byte local header, then the name, extra and data, and records where the header
  // began for the central directory.
  void Add(const std::string& name, const std::string& data, Options o) {
    uint32_t offset = uint32_t(bytes.size());
    Put32(0x04034B50);
    Put16(20);
    Put16(o.flags);
    Put16(o.method);
    Put16(0);  // time
    Put16(0);  // date
    // A fixed CRC value; the expected results are the same whatever this field holds.
    Put32(0x12345678);
    // The compressed size always equals the bytes that follow, so a reader stepping over the data
    // lands on the next header; for a method other than 0 the uncompressed size below is 7 larger.
    Put32(uint32_t(data.size()));
    Put32(uint32_t(data.size()) + (o.method ? 7 : 0));
    Put16(uint16_t(name.size()));
    Put16(uint16_t(o.extra.size()));
    // No data descriptor is written even when flag 8 is set; the flag alone is what the
    // data-descriptor test relies on.
    bytes += name + o.extra + data;
    central.push_back({name, offset, uint32_t(data.size())});
  }
  void Add(const std::string& name, const std::string& data) { Add(name, data, Options()); }
  // Each central record is 46 bytes plus its name, 3 extra bytes and 2 comment bytes, and carries
  // zero flags and method whatever the options were. The skip expectations can therefore only be
  // met from the local headers.
  std::string Finish(const std::string& comment = "") {
    uint32_t start = uint32_t(bytes.size());
    for (const Central& c : central) {
      Put32(0x02014B50);
      for (int i = 0; i < 6; ++i) Put16(0);
      Put32(0);
      Put32(c.size);
      Put32(c.size);
      Put16(uint16_t(c.name.size()));
      Put16(3);  // extra
      Put16(2);  // comment
      Put16(0);
      Put16(0);
      Put32(0);
      Put32(c.offset);
      bytes += c.name + "EXT" + "CM";
    }
    // The central directory's length, which the end record gives along with its start offset.
    uint32_t size = uint32_t(bytes.size()) - start;
    Put32(0x06054B50);
    Put16(0);
    Put16(0);
    Put16(uint16_t(central.size()));
    Put16(uint16_t(central.size()));
    Put32(size);
    Put32(start);
    Put16(uint16_t(comment.size()));
    bytes += comment;
    return bytes;
  }
  std::string bytes;

 private:
  struct Central {
    std::string name;
    uint32_t offset, size;
  };
  // Little-endian, as zip fields are stored.
  void Put16(uint16_t v) { bytes += char(v & 0xFF), bytes += char(v >> 8); }
  void Put32(uint32_t v) { Put16(uint16_t(v)), Put16(uint16_t(v >> 16)); }
  std::vector<Central> central;
};

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh log: no targets left behind by other tests. Its level and flags
    // are given back afterwards, for the tests that run next.
    level = LOG_GetLevel();
    flags = LOG_GetFlags();
    LOG_Shutdown();
    // The captured lines are compared whole, so the fresh log is opened with the no-prefix flag.
    LOG_Init(LOG_LEVEL_LOG, LOG_FLAG_NOPREFIX);
    handle = LOG_AddTarget(&capture);
    // A zero handle means the capture target was not added, and every later comparison would fail.
    ASSERT_NE(handle, 0u);
  }
  void TearDown() override {
    LOG_RemoveTarget(handle);
    LOG_Shutdown();
    LOG_SetLevel(level, flags);
    for (const std::string& f : files) unlink(f.c_str());
  }
  // mkstemp makes the unique name. The stream opened here writes the bytes and is flushed when it
  // is destroyed at the end of the statement. The name is kept so that TearDown can unlink it.
  std::string Save(const std::string& bytes) {
    char name[] = "/tmp/TrvZipTest-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name, std::ios::binary) << bytes;
    files.push_back(name);
    return name;
  }
  // Loads `bytes` through a memory stream.
  void Load(CDiskZipDirectory& dir, std::string bytes) {
    IFileReadWrite* file = MEM_CreateMemoryFile(bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(file, nullptr);
    dir.ZipLoad(file);
    file->FileClose();
  }

  LogCapture capture;
  uint32_t handle = 0;
  ELogLevel level = LOG_LEVEL_LOG;
  uint32_t flags = 0;
  std::vector<std::string> files;
};

}  // namespace

TEST_F(ZipTest, ListsStoredEntries) {
  ZipWriter zip;
  zip.Add("a/", "");
  zip.Add("a/b.txt", "0123456789", {0, 0, "xtra"});
  std::string path = Save(zip.Finish("archive comment"));
  // Clears the capture so that only DISK_ZipTest's output is compared.
  capture.lines.clear();
  EXPECT_TRUE(DISK_ZipTest(path.c_str()));
  // Entry 1's data starts after its 30-byte header, the 7-byte name and 4 extra bytes,
  // which follow entry 0's 32 bytes.
  EXPECT_EQ(capture.lines, (std::vector<std::string>{"2 files found.", "0: DIR  Name a",
                                                     "1: FILE Size 10, Offset 0x00000049, Name a\\b.txt"}));
}

TEST_F(ZipTest, SkipsWhatItCannotList) {
  ZipWriter zip;
  // The options are {flags, method, extra}. Method 8 should be reported as compressed and flag 1
  // as encrypted; both are skipped and reading goes on to plain.txt.
  zip.Add("packed.bin", "zzz", {0, 8, ""});
  zip.Add("secret.txt", "abc", {1, 0, ""});
  zip.Add("plain.txt", "abc");
  CDiskZipDirectory dir;
  capture.lines.clear();
  Load(dir, zip.Finish());
  EXPECT_EQ(capture.lines, (std::vector<std::string>{"DISK_ZipLoad: Entry \"packed.bin\" is compressed and will be skipped",
                                                     "DISK_ZipLoad: Entry \"secret.txt\" is encrypted and will be skipped"}));
  ASSERT_EQ(dir.ZipGetCount(), 1u);
  EXPECT_STREQ(*dir.ZipGetEntry(0).name, "plain.txt");
  EXPECT_EQ(dir.ZipGetEntry(0).size, 3);

  // A data descriptor stops the reading: later entries are not listed.
  ZipWriter described;
  described.Add("first.txt", "1");
  // Flag 8 marks a data descriptor. after.txt follows it and is still absent, so reading ends at
  // that entry rather than skipping it.
  described.Add("streamed.txt", "2", {8, 0, ""});
  described.Add("after.txt", "3");
  CDiskZipDirectory dir2;
  capture.lines.clear();
  Load(dir2, described.Finish());
  EXPECT_EQ(capture.lines, (std::vector<std::string>{
                               "DISK_ZipLoad: Entry \"streamed.txt\" has an undesired data descriptor; unable to process archive"}));
  ASSERT_EQ(dir2.ZipGetCount(), 1u);
  EXPECT_STREQ(*dir2.ZipGetEntry(0).name, "first.txt");
}

TEST_F(ZipTest, LongNamesAndTheIndex) {
  // A 1010-character name with both slashes turned to backslashes in the stored form.
  std::string longName = std::string(300, 'n') + "/deep/" + std::string(700, 'x') + ".txt";
  ZipWriter zip;
  zip.Add(longName, "data");
  zip.Add("Folder/File.TXT", "abc");
  CDiskZipDirectory dir;
  Load(dir, zip.Finish());
  ASSERT_EQ(dir.ZipGetCount(), 2u);
  std::string expected = longName;
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(std::string(*dir.ZipGetEntry(0).name), expected);
  EXPECT_EQ(dir.ZipFind(longName.c_str()), &dir.ZipGetEntry(0));
  // Lookup ignores case and accepts either slash, but only for the whole path: the bare file name
  // below finds nothing.
  EXPECT_EQ(dir.ZipFind("folder\\file.txt"), &dir.ZipGetEntry(1));
  EXPECT_EQ(dir.ZipFind("folder/FILE.txt"), &dir.ZipGetEntry(1));
  EXPECT_EQ(dir.ZipFind("File.TXT"), nullptr);
  EXPECT_EQ(dir.ZipFind(nullptr), nullptr);
  // After ZipFree the count is 0 and lookups that found entries before now return null.
  dir.ZipFree();
  EXPECT_EQ(dir.ZipGetCount(), 0u);
  EXPECT_EQ(dir.ZipFind("folder/file.txt"), nullptr);
}

TEST_F(ZipTest, DamagedArchivesKeepWhatWasRead) {
  ZipWriter zip;
  zip.Add("one.txt", "1111");
  zip.Add("two.txt", "2222");
  std::string whole = zip.Finish();
  // With 30-byte headers and 7-byte names, entry one spans bytes 0 to 41 and entry two's header
  // starts at 41. Cutting at 51 ends inside that header; cutting at 39 ends two bytes into entry
  // one's four data bytes, and entry one is still counted.
  struct Case {
    std::string bytes;
    uint32_t count;
  } cases[] = {
      {whole.substr(0, 30 + 7 + 4 + 10), 1},          // cut inside the second header
      {whole.substr(0, 30 + 7 + 2), 1},                // cut inside the first entry's data
      {whole.substr(0, 20), 0},
      {std::string("junkjunk") + whole, 2},            // unknown words are stepped over four at a time
      {std::string(3, '\0'), 0},
  };
  for (const Case& c : cases) {
    CDiskZipDirectory dir;
    Load(dir, c.bytes);
    // The byte count in the message tells which case failed.
    EXPECT_EQ(dir.ZipGetCount(), c.count) << c.bytes.size() << " bytes";
  }

  // A stored size that would wrap the position does not send the reader back.
  ZipWriter huge;
  huge.Add("big.bin", "");
  std::string bytes = huge.Finish();
  // Offset 18 of the local header is the compressed size field, so the reader is told 0xFCFCFCFC
  // data bytes follow; the one entry is still kept.
  bytes[18] = bytes[19] = bytes[20] = bytes[21] = char(0xFC);  // stored size 0xFCFCFCFC
  CDiskZipDirectory dir;
  Load(dir, bytes);
  EXPECT_EQ(dir.ZipGetCount(), 1u);
}

TEST_F(ZipTest, NoFiles) {
  capture.lines.clear();
  // A missing file still returns true and reports no entries; only a null path returns false, and
  // it logs nothing.
  EXPECT_TRUE(DISK_ZipTest("/tmp/TrvZipTest-no-such-file.zip"));
  EXPECT_EQ(capture.lines, (std::vector<std::string>{"No files found."}));
  capture.lines.clear();
  EXPECT_FALSE(DISK_ZipTest(nullptr));
  EXPECT_TRUE(capture.lines.empty());
}

TEST_F(ZipTest, ArchiveMadeByTheZipTool) {
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zip command";
  char folder[] = "/tmp/TrvZipTool-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string f = folder;
  // -0 stores without compression and -X leaves out extra file attributes, so the reader does not
  // skip the entry.
  std::string cmd = "cd " + f + " && mkdir -p a && printf 0123456789 > a/b.txt && zip -q -0 -X t.zip a a/b.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  capture.lines.clear();
  EXPECT_TRUE(DISK_ZipTest((f + "/t.zip").c_str()));
  // The folder is removed before the assertions, so a failed ASSERT does not leave it behind.
  std::system(("rm -rf " + f).c_str());
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_EQ(capture.lines[0], "2 files found.");
  EXPECT_EQ(capture.lines[1], "0: DIR  Name a");
  // Only the first 17 and last 12 characters are checked; the offset between them depends on the
  // header the tool writes.
  EXPECT_EQ(capture.lines[2].substr(0, 17), "1: FILE Size 10, ");
  EXPECT_EQ(capture.lines[2].substr(capture.lines[2].size() - 12), "Name a\\b.txt");
}
