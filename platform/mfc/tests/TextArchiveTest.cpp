// Text, arrays, time, text files and archives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mfc/Afx.h"

namespace {

// Indices count from zero in the trimmed "Exit, 2": the comma is at 4 and "2" at 6. Searching for
// ',' from 5 starts past the comma and finds nothing.
TEST(CStringTest, PartsSearchesAndCase) {
  CString s = "  Exit, 2 ";
  CString trimmed = s;
  trimmed.TrimLeft();
  trimmed.TrimRight();
  EXPECT_EQ(trimmed, "Exit, 2");
  EXPECT_EQ(trimmed.Find(','), 4);
  EXPECT_EQ(trimmed.Find("2"), 6);
  EXPECT_EQ(trimmed.Find('z'), -1);
  EXPECT_EQ(trimmed.Find(',', 5), -1);
  EXPECT_EQ(trimmed.Left(4), "Exit");
  // Counts past the end are clamped: Left(99) gives the whole string and Mid(50) gives an empty
  // one.
  EXPECT_EQ(trimmed.Left(99), "Exit, 2");
  EXPECT_EQ(trimmed.Mid(6), "2");
  EXPECT_EQ(trimmed.Mid(2, 2), "it");
  EXPECT_EQ(trimmed.Mid(50), "");
  EXPECT_EQ(trimmed.Right(1), "2");
  CString upper = trimmed;
  upper.MakeUpper();
  EXPECT_EQ(upper, "EXIT, 2");
  CString lower = trimmed;
  lower.MakeLower();
  EXPECT_EQ(lower, "exit, 2");
  // Equality compares bytes.
  EXPECT_FALSE(CString("Tobel") == CString("tobel"));
  EXPECT_TRUE(CString("Tobel") != "tobel");
  EXPECT_EQ(CString("Tobel").CompareNoCase("tOBEL"), 0);
  CString f;
  // %03d pads 12 to three digits, giving "012".
  f.Format("%s%03d", "Quest", 12);
  EXPECT_EQ(f, "Quest012");
  // %3d pads 7 with spaces to width 3, so the result is two spaces, "7" and the dot.
  f.Format("%3d.", 7);
  EXPECT_EQ(f, "  7.");
  // ReverseFind gives the index of the last '.', here 1.
  EXPECT_EQ(CString("a.dlg").ReverseFind('.'), 1);
}

// Trace: Add gives [b], InsertAt(0) gives [a,b], Add gives [a,b,c], RemoveAt(1) leaves [a,c].
TEST(ArrayTest, InsertRemoveAndOutOfRange) {
  CStringArray a;
  a.Add("b");
  a.InsertAt(0, "a");
  a.Add("c");
  a.RemoveAt(1);
  ASSERT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0], "a");
  EXPECT_EQ(a[1], "c");
  // An index past the end reads as an empty string instead of failing; for the object array, -1
  // reads as nullptr.
  EXPECT_EQ(a.GetAt(5), "");
  CObArray o;
  CStringArray x;
  EXPECT_EQ(o.Add(&x), 0);
  EXPECT_EQ(o.GetAt(0), &x);
  EXPECT_EQ(o.GetAt(-1), nullptr);
  o.RemoveAt(3);  // outside: nothing happens
  EXPECT_EQ(o.GetSize(), 1);
}

TEST(CTimeTest, FixedClockFormats) {
  CTime when(2026, 12, 12, 9, 5, 0);
  // The clock is replaced with a fixed time source. It must be reset at the end, or later tests
  // would see this fixed time.
  CTime::SetClock([&] { return when.GetTime(); });
  CTime now = CTime::GetCurrentTime();
  EXPECT_EQ(now.Format("%d/%m/%Y %H:%M"), "12/12/2026 09:05");
  EXPECT_EQ(now.GetYear(), 2026);
  CTime::SetClock(nullptr);
  // After the reset the real clock is used again, so only a loose lower bound on the year can be
  // checked.
  EXPECT_GT(CTime::GetCurrentTime().GetYear(), 2000);
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mfcfileXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + folder + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  std::string Write(const std::string& bytes) {
    // Each call writes a new file named by a running count, so the first file is f1, the next f2.
    std::string path = folder + "/f" + std::to_string(++count);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string folder;
  int count = 0;
};

TEST_F(FileTest, ReadStringSplitsLinesInArchivesAndTextFiles) {
  // A line ends at LF, CR LF or a CR alone, wherever the reader's buffer happens
  // to cut the file: a CR that is the last byte read so far may still be
  // followed by its LF.
  const std::string wide(4095, 'w');  // puts a CR at the end of the text file's first read
  // Trace of "a\n\rb\r\r\nc": LF ends "a", a lone CR ends "", CR ends "b", CR LF ends "", and "c"
  // ends at end of file. A trailing line end never adds an empty line.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nlast", {"a", "last"}},
      {"\n\n", {"", ""}},
      {"x\ry\n", {"x", "y"}},
      {"a\rb\rc\r", {"a", "b", "c"}},
      {"a\rlast", {"a", "last"}},
      {"\r\r", {"", ""}},
      {"\r\n\r", {"", ""}},
      {"a\n\rb\r\r\nc", {"a", "", "b", "", "c"}},
      {"ends with a CR\r", {"ends with a CR"}},
      {wide + "\r\nnext\r", {wide, "next"}},
      {wide + "\rnext", {wide, "next"}},
  };
  for (const Case& c : cases) {
    std::string path = Write(c.bytes);
    // With a 1-byte buffer every CR is the last byte read so far, so the look-ahead for a
    // following LF happens at every CR.
    for (UINT buffer : {1u, 2u, 3u, 4096u}) {
      CFile file;
      ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
      CArchive ar(&file, CArchive::load, buffer);
      std::vector<std::string> got;
      CString line;
      while (ar.ReadString(line)) got.push_back(line.GetString());
      EXPECT_EQ(got, c.lines) << "archive, buffer " << buffer << ": " << c.bytes.substr(0, 40);
    }

    CStdioFile text;
    ASSERT_TRUE(text.Open(path.c_str(), CFile::modeRead | CFile::typeText));
    std::vector<std::string> got;
    CString line;
    while (text.ReadString(line)) got.push_back(line.GetString());
    EXPECT_EQ(got, c.lines) << "text file: " << c.bytes.substr(0, 40);
  }
}

// Trace of "ab\r\n" with size 4: three bytes fit, "ab\r", so the LF that belongs to that CR comes
// back alone in the next call.
TEST_F(FileTest, ReadStringIntoABufferKeepsEachLineEndAndStopsThere) {
  struct Case {
    std::string bytes;
    UINT size;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a\nb", 16, {"a\n", "b"}},
      {"a\r\nb\r", 16, {"a\r\n", "b\r"}},
      {"a\rb\rc", 16, {"a\r", "b\r", "c"}},
      {"abcdef\r\n", 4, {"abc", "def", "\r\n"}},  // size - 1 bytes at most
      {"ab\r\n", 4, {"ab\r", "\n"}},
  };
  for (const Case& c : cases) {
    std::string path = Write(c.bytes);
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    // A 2-byte buffer makes some CR LF pairs straddle two reads.
    CArchive ar(&file, CArchive::load, 2);
    CStdioFile text;
    ASSERT_TRUE(text.Open(path.c_str(), CFile::modeRead | CFile::typeText));
    std::vector<std::string> fromArchive, fromText;
    // One buffer serves both readers; emplace_back copies up to the terminating NUL, so each
    // ReadString call must terminate what it stores.
    std::vector<char> buffer(c.size);
    while (ar.ReadString(buffer.data(), c.size)) fromArchive.emplace_back(buffer.data());
    while (text.ReadString(buffer.data(), c.size)) fromText.emplace_back(buffer.data());
    EXPECT_EQ(fromArchive, c.pieces) << c.bytes;
    EXPECT_EQ(fromText, c.pieces) << c.bytes;
  }
}

TEST_F(FileTest, WriteStringWritesTheBytesAsTheyAre) {
  std::string path = folder + "/out";
  CSafeSaveFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  {
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(ar.IsStoring());
    ar.WriteString("[A]\n");
    ar.WriteString("LongText=a\r\n");
    // The expected bytes show that a null string writes nothing.
    ar.WriteString(nullptr);
    // The archive is closed before Commit so its buffered bytes are in the file when the save is
    // committed.
    ar.Close();
  }
  EXPECT_EQ(file.GetFilePath(), path.c_str());
  file.Commit();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "[A]\nLongText=a\r\n");
}

TEST_F(FileTest, ReadersRefuseWhatIsNotARegularFile) {
  CFile file;
  CFileException error;
  // A directory cannot be opened for reading.
  EXPECT_FALSE(file.Open(folder.c_str(), CFile::modeRead, &error));
  std::string fifo = folder + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(file.Open(fifo.c_str(), CFile::modeRead, &error));  // and does not wait for a writer
  EXPECT_FALSE(file.Open((folder + "/none").c_str(), CFile::modeRead, &error));
  // error is reused, so m_cause reflects only the last failed open, the missing file.
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  CSafeSaveFile save;
  EXPECT_FALSE(save.Open(fifo.c_str()));
}

// A file opened to be written in place is never reached through a link, never a
// FIFO waited on, and emptied only once it is known to be a regular file.
TEST_F(FileTest, WritersOpenOnlyARegularFileOfTheirOwn) {
  std::string victim = Write("keep me");
  std::string link = folder + "/link", dangling = folder + "/dangling", fifo = folder + "/pipe";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink((folder + "/made").c_str(), dangling.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Two modes, three creation flag sets and three paths make 18 opens, and every one must fail.
  for (UINT mode : {UINT(CFile::modeWrite), UINT(CFile::modeReadWrite)})
    for (UINT create : {0u, UINT(CFile::modeCreate), UINT(CFile::modeCreate | CFile::modeNoTruncate)})
      for (const std::string& path : {link, dangling, fifo}) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(path.c_str(), mode | create, &error)) << path << " " << (mode | create);
      }
  std::ifstream in(victim, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  // Opening through the dangling link must not create the file it points at.
  EXPECT_FALSE(std::filesystem::exists(folder + "/made"));
  // A regular file is emptied by modeCreate and kept by modeNoTruncate.
  std::string kept = Write("old"), emptied = Write("old");
  {
    CFile file;
    ASSERT_TRUE(file.Open(kept.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    CFile other;
    ASSERT_TRUE(other.Open(emptied.c_str(), CFile::modeCreate | CFile::modeWrite));
  }
  // "old" is 3 bytes, so modeNoTruncate kept it whole.
  EXPECT_EQ(std::filesystem::file_size(kept), 3u);
  EXPECT_EQ(std::filesystem::file_size(emptied), 0u);
}

TEST_F(FileTest, AbandonedSaveLeavesTheTargetAndNoTemporaryFile) {
  std::string path = Write("old");
  {
    CSafeSaveFile file;
    // The save is opened against the target's current stamp and then dropped without Commit.
    ASSERT_TRUE(file.OpenKnown(path.c_str(), win32::FileStamp::Of(path)));
    file.Write("new", 3);
    EXPECT_EQ(access(file.TempPath().c_str(), F_OK), 0);
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "old");
  FILE* ls = popen(("ls -A '" + folder + "' | wc -l").c_str(), "r");
  int n = 0;
  ASSERT_EQ(fscanf(ls, "%d", &n), 1);
  pclose(ls);
  // Only the original file, f1, may remain in the folder: no temporary file is left behind.
  EXPECT_EQ(n, 1);
}

}  // namespace
