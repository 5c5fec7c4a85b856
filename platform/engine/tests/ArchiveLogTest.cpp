/*
 * Exercises the engine layer's archives, log devices, fatal-error path and allocator counters
 * through the globals GFileManager, GLog, GError and GMalloc. Archive tests write values with one
 * operator<< chain and read them back with the same chain, checking byte layout, short reads and
 * how file writers treat an existing file or a link. Log tests read lines through a LogCapture,
 * which collects only while it lives, so each test makes its own before logging. Fatal errors
 * surface as FEngineFatal exceptions, which the tests catch to check the message and the recorded
 * guard history.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineTestSupport.h"

namespace {

using enginetest::LogCapture;
using enginetest::ScratchFolder;

// One function serves both directions: the same << chain writes into an FBufferWriter and reads
// from an FBufferReader, so the field order is the same both ways.
void RoundTrip(FArchive& Ar, int32_t& I, float& F, FString& S, uint8_t& B) { Ar << I << F << S << B; }

TEST(ArchiveTest, MemoryRoundTripIsLittleEndian) {
  std::vector<uint8_t> bytes;
  FBufferWriter w(bytes);
  int32_t i = 0x01020304;
  float f = 1.5f;
  FString s("abc");
  uint8_t b = 9;
  RoundTrip(w, i, f, s, b);
  // Four bytes each for the int32 and the float, four for the string's stored length, three for
  // "abc" and one for the byte.
  ASSERT_EQ(bytes.size(), 4u + 4u + 4u + 3u + 1u);
  // 0x01020304 is stored low byte first, so 0x04 is at offset 0 and 0x01 at offset 3.
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  FBufferReader r(bytes.data(), static_cast<int64_t>(bytes.size()));
  int32_t i2 = 0;
  float f2 = 0;
  FString s2;
  uint8_t b2 = 0;
  RoundTrip(r, i2, f2, s2, b2);
  EXPECT_FALSE(r.IsError());
  EXPECT_EQ(i2, i);
  EXPECT_EQ(f2, f);
  EXPECT_EQ(s2.Std(), "abc");
  EXPECT_EQ(b2, 9);
  // Reading consumed every byte that was written, with nothing left over.
  EXPECT_EQ(r.Tell(), r.TotalSize());
}

TEST(ArchiveTest, ShortReadsZeroFillAndFlag) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t value;
    bool error;
  } cases[] = {{{1, 2, 3, 4}, 0x04030201, false}, {{1, 2}, 0x0201, true}, {{}, 0, true}};
  for (const Case& c : cases) {
    FBufferReader r(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    int32_t v = -1;
    r << v;
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(r.IsError(), c.error);
  }
  // A stored text length beyond the bytes left reads nothing.
  uint8_t lying[] = {0xff, 0xff, 0xff, 0x7f, 'a'};
  FBufferReader r(lying, sizeof lying);
  FString s("kept");
  r << s;
  EXPECT_TRUE(r.IsError());
  // The string keeps its old text rather than being emptied or partly filled.
  EXPECT_EQ(s.Std(), "kept");
}

TEST(ArchiveTest, FileWriterReplacesOnlyOnClose) {
  ScratchFolder dir;
  std::string path = dir.Write("data.bin", "old");
  {
    std::unique_ptr<FArchiveFileWriter> w(GFileManager->CreateFileWriter(path.c_str()));
    ASSERT_NE(w, nullptr);
    // The writer is destroyed without Close, so the write is dropped and the file still holds
    // "old".
    int32_t v = 7;
    *w << v;
  }  // abandoned
  FString text;
  ASSERT_TRUE(appLoadFileToString(text, path.c_str()));
  EXPECT_EQ(text.Std(), "old");
  std::unique_ptr<FArchiveFileWriter> w(GFileManager->CreateFileWriter(path.c_str()));
  int32_t v = 0x41424344;
  *w << v;
  // Only a successful Close puts the new bytes in place of the old file's.
  ASSERT_TRUE(w->Close());
  std::unique_ptr<FArchive> r(GFileManager->CreateFileReader(path.c_str()));
  ASSERT_NE(r, nullptr);
  int32_t back = 0;
  *r << back;
  EXPECT_EQ(back, v);
  EXPECT_EQ(r->TotalSize(), 4);
  *r << back;
  // The second read finds no bytes past the four written, so the reader flags an error.
  EXPECT_TRUE(r->IsError());
  // A single entry in the folder shows that neither writer left anything else behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), std::filesystem::directory_iterator()), 1);
}

// A link at the writer's name is never replaced: no writer is made, and the link
// and the file it names stay as they were.
TEST(ArchiveTest, FileWriterRefusesALink) {
  ScratchFolder dir;
  std::string kept = dir.Write("kept.bin", "kept");
  std::string path = dir.Path + "/data.bin";
  ASSERT_EQ(symlink(kept.c_str(), path.c_str()), 0);
  // The null shows that no writer was made. The checks after it show the link is still a link and
  // its target is untouched.
  EXPECT_EQ(GFileManager->CreateFileWriter(path.c_str()), nullptr);
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  FString text;
  ASSERT_TRUE(appLoadFileToString(text, kept.c_str()));
  EXPECT_EQ(text.Std(), "kept");
  // Exactly kept.bin and the link remain, so nothing was created beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), std::filesystem::directory_iterator()), 2);
}

// The log file is appended to only where it is a regular file: a link (to a file or
// to nothing) is not followed and a FIFO is neither waited on nor written.
TEST(LogTest, TheLogFileIsNeverALinkOrAFifo) {
  ScratchFolder dir;
  std::string kept = dir.Write("kept.txt", "kept");
  std::string link = dir.Path + "/link.log", dangling = dir.Path + "/dangling.log", fifo = dir.Path + "/fifo.log";
  ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink((dir.Path + "/made.log").c_str(), dangling.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Each device is destroyed at the end of its turn. For the FIFO, the loop would hang here if the
  // device opened it for writing and waited for a reader.
  for (const std::string& path : {link, dangling, fifo}) {
    FOutputDeviceFile file(path.c_str());
    file.Serialize("a line", NAME_None);
  }
  FString text;
  ASSERT_TRUE(appLoadFileToString(text, kept.c_str()));
  EXPECT_EQ(text.Std(), "kept");
  // The dangling link's target was not created by following the link.
  EXPECT_FALSE(std::filesystem::exists(dir.Path + "/made.log"));
  std::string own = dir.Path + "/own.log";
  {
    FOutputDeviceFile file(own.c_str());
    file.Serialize("a line", NAME_None);
  }
  ASSERT_TRUE(appLoadFileToString(text, own.c_str()));
  // A line serialized under NAME_None is written with the "Log: " prefix and a line feed.
  EXPECT_EQ(text.Std(), "Log: a line\n");
}

TEST(LogTest, CategoriesAndFatalErrors) {
  LogCapture log;
  GLog->Logf("plain %d", 1);
  GLog->Logf(NAME_Config, "DialogExt not set -- using '%s'", "dlg");
  GLog->Logf(NAME_Dialog, "d");
  GLog->Logf(NAME_Warning, "w");
  try {
    // GError->Logf does not return. It throws FEngineFatal carrying the formatted message, and it
    // also logs that message under Log with "Critical: " in front.
    GError->Logf("Cast of %s to %s failed", "A", "B");
    FAIL() << "GError returned";
  } catch (const FEngineFatal& e) {
    EXPECT_STREQ(e.what(), "Cast of A to B failed");
  }
  // Each category prints under its own name, and the plain Logf without a category prints as Log.
  EXPECT_THAT(log.Lines(), ::testing::ElementsAre("Log: plain 1", "Config: DialogExt not set -- using 'dlg'", "Dialog: d",
                                                  "Warning: w", "Log: Critical: Cast of A to B failed"));
}

void Inner(int* p) {
  guard(Inner);
  check(p != nullptr);
  unguard;
}

void Outer(int* p) {
  guard(Outer);
  Inner(p);
  unguard;
}

TEST(LogTest, GuardHistoryAndAssertions) {
  LogCapture log;
  int x = 0;
  // With a valid pointer the check passes, and nothing is logged or thrown.
  EXPECT_NO_THROW(Outer(&x));
  try {
    Outer(nullptr);
    FAIL() << "check passed a null";
  } catch (const FEngineFatal& e) {
    EXPECT_STREQ(e.what(), "Assertion failed: p != nullptr");
  }
  // The history lists the innermost guarded function first, joined by " <- ".
  EXPECT_EQ(GetErrorHistory().Std(), "Inner <- Outer");
  EXPECT_THAT(log.Lines(), ::testing::ElementsAre("Log: Critical: Assertion failed: p != nullptr"));
}

TEST(MallocTest, CountsLiveBlocks) {
  int64_t before = GMalloc->LiveBlocks();
  void* a = appMalloc(10, "test");
  // A zero-byte request still counts as a live block.
  void* b = appMalloc(0, "test");
  a = appRealloc(a, 100, "test");
  // Realloc replaces a's block without changing the count, so only two blocks are live.
  EXPECT_EQ(GMalloc->LiveBlocks(), before + 2);
  appFree(a);
  appFree(b);
  // Freeing null is accepted and lowers no count.
  appFree(nullptr);
  EXPECT_EQ(GMalloc->LiveBlocks(), before);
}

}  // namespace
