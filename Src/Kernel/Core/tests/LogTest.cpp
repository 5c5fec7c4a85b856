#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Lib.h"
#include "Core/Log.h"

using namespace TRV;

namespace {

class RecordingTarget : public ILogTarget {
 public:
  void LogTargetOpen() override { ++opens; }
  void LogTargetClose() override { ++closes; }
  void LogTargetWrite(const char* line) override { lines.push_back(line); }

  int opens = 0, closes = 0;
  std::vector<std::string> lines;
};

struct Alert {
  std::string text, caption;
  UINT type;
};
std::vector<Alert> gAlerts;

int RecordAlert(HWND owner, const char* text, const char* caption, UINT type) {
  EXPECT_EQ(owner, nullptr);
  gAlerts.push_back({text, caption, type});
  return 1;
}

// For its life, the working folder is a new empty folder of the test's own in the
// temporary folder, where the log file goes; the folder it was started in is left
// as it is (a file of the log's name there stays).
class InOwnFolder {
 public:
  InOwnFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trv-log-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      mFolder = pattern;
      mBefore = std::filesystem::current_path();
      std::filesystem::current_path(mFolder);
    }
    EXPECT_FALSE(mFolder.empty()) << "no folder of the test's own";
  }
  ~InOwnFolder() {
    if (mFolder.empty()) return;
    std::filesystem::current_path(mBefore);
    std::filesystem::remove_all(mFolder);
  }
  InOwnFolder(const InOwnFolder&) = delete;
  InOwnFolder& operator=(const InOwnFolder&) = delete;

 private:
  std::filesystem::path mFolder, mBefore;
};

// Restarts the log for each test with one recording target in slot 1.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LOG_Shutdown();
    LOG_Init(LOG_LEVEL_LOG, 0);
    ASSERT_EQ(LOG_AddTarget(&target), 1u);
    gAlerts.clear();
    mPreviousBox = LOG_SetAlertBox(&RecordAlert);
  }
  void TearDown() override {
    LOG_SetAlertBox(mPreviousBox);
    // Unregister every target before the fixture's targets go out of scope, so
    // that later tests in the same process never log into a dead object.
    for (uint32_t handle = 1; handle <= 32; ++handle) LOG_RemoveTarget(handle);
    LOG_Shutdown();
  }

  RecordingTarget target;
  LogAlertBoxFunc mPreviousBox = nullptr;
};

}  // namespace

TEST_F(LogTest, LevelFilterAndPrefixes) {
  LOG_Verbosef("hidden %d", 1);
  LOG_Logf("x=%d", 3);
  LOG_Errorf("bad");
  LOG_Warnf("careful");
  LOG_DevLogf("dev hidden");
  EXPECT_EQ(target.lines, (std::vector<std::string>{"[Log] x=3\n", "[Error] bad\n", "[Warning] careful\n"}));
  EXPECT_TRUE(gAlerts.empty());  // alerts are off
}

TEST_F(LogTest, FlagCombinations) {
  const struct {
    int32_t level;      // current level
    uint32_t global;    // global flags
    int32_t lineLevel;  // level of the line
    uint32_t flags;     // line flags
    const char* line;   // expected, or null when dropped
  } cases[] = {
      {2, 0, 2, 4, nullptr},
      {2, 4, 2, 4, "[Log][Dev] t\n"},
      {2, 4, 0, 5, "[Error][Dev] t\n"},
      {2, 2, 2, 0, "t\n"},
      {2, 2, 0, 0, "[Error] t\n"},
      {2, 0, 2, 2, "t\n"},
      {2, 0, 1, 2, "[Warning] t\n"},
      {4, 0, 4, 0, "[Debug] t\n"},
      {4, 0, 3, 0, "[Verbose] t\n"},
      {7, 0, 7, 0, "[?] t\n"},
      {7, 0, 5, 0, "[?] t\n"},
      {2, 0, -1, 0, "[?] t\n"},
      {2, 0, 3, 0, nullptr},
  };
  for (const auto& c : cases) {
    target.lines.clear();
    LOG_SetLevel(ELogLevel(c.level), c.global);
    LOG_Write(ELogLevel(c.lineLevel), c.flags, "t");
    if (c.line) {
      ASSERT_EQ(target.lines.size(), 1u) << c.line;
      EXPECT_EQ(target.lines[0], c.line);
    } else {
      EXPECT_TRUE(target.lines.empty()) << "level " << c.lineLevel << " flags " << c.flags;
    }
  }
  EXPECT_EQ(LOG_GetLevel(), LOG_LEVEL_LOG);
  EXPECT_EQ(LOG_GetFlags(), 0u);
}

TEST_F(LogTest, AlertsShowErrorsAndWarningsWhileOn) {
  LOG_SetLevel(LOG_LEVEL_LOG, 3);
  LOG_Logf("plain");
  LOG_Errorf("broken %s", "thing");
  LOG_Warnf("hm");
  EXPECT_EQ(target.lines, (std::vector<std::string>{"plain\n", "[Error] broken thing\n", "[Warning] hm\n"}));
  ASSERT_EQ(gAlerts.size(), 2u);
  EXPECT_EQ(gAlerts[0].text, "[Error] broken thing\n");
  EXPECT_EQ(gAlerts[0].caption, std::string(LIB_GetAppName(true)) + " - Alert");
  EXPECT_EQ(gAlerts[0].type, 0u);

  LOG_SetAlertBox(nullptr);  // no window layer: nothing shown, line still written
  LOG_Errorf("quiet");
  EXPECT_EQ(gAlerts.size(), 2u);
  EXPECT_EQ(target.lines.back(), "[Error] quiet\n");
}

TEST_F(LogTest, RingReplaysTheRecentLinesOldestFirst) {
  for (int i = 0; i < 10; ++i) LOG_Logf("line %d", i);
  RecordingTarget late;
  LOG_WriteRecent(&late);
  ASSERT_EQ(late.lines.size(), 10u);
  EXPECT_EQ(late.lines.front(), "[Log] line 0\n");

  for (int i = 10; i < 300; ++i) LOG_Logf("line %d", i);
  late.lines.clear();
  LOG_WriteRecent(&late);
  ASSERT_EQ(late.lines.size(), 256u);
  EXPECT_EQ(late.lines.front(), "[Log] line 44\n");
  EXPECT_EQ(late.lines.back(), "[Log] line 299\n");
  EXPECT_EQ(target.lines.size(), 300u);
}

// Lines around every size the log once held in fixed buffers (a replayed line of
// 255 characters, an assembled line of 1,022 and its line feed, a formatted text of
// 4,095) reach the targets, the replay to a late target and the log file whole,
// each with its line feed, so that no line runs into the next.
TEST_F(LogTest, LinesOfAnyLengthReachTargetsAndTheReplayWhole) {
  const std::string prefix = "[Log] ";
  std::vector<std::string> expected;
  for (size_t lineLength : {size_t(255), size_t(256), size_t(1022), size_t(1023), size_t(4095), size_t(4096),
                            size_t(4102), size_t(20000)}) {
    const std::string text(lineLength - prefix.size(), char('a' + expected.size() % 26));
    LOG_Logf("%s", text.c_str());
    expected.push_back(prefix + text + "\n");
    LOG_Write(LOG_LEVEL_LOG, 0, text.c_str());
    expected.push_back(prefix + text + "\n");
    LOG_Logf("next");
    expected.push_back(prefix + "next\n");
  }
  LOG_Write(LOG_LEVEL_LOG, 0, nullptr);
  expected.push_back(prefix + "\n");
  EXPECT_EQ(target.lines, expected);

  RecordingTarget late;
  LOG_WriteRecent(&late);
  EXPECT_EQ(late.lines, expected);

  InOwnFolder here;  // the log file goes there, never into the folder the test was started in
  const std::string fileName = std::string(LIB_GetAppName(false)) + ".log";
  ASSERT_FALSE(std::filesystem::exists(fileName));
  LOG_RemoveTarget(LOG_AddTarget(LOG_GetStockTarget(LOG_STOCK_FILE)));
  std::ifstream in(fileName);
  std::stringstream content;
  content << in.rdbuf();
  std::string whole;
  for (const std::string& line : expected) whole += line;
  EXPECT_EQ(content.str(), whole);
  std::remove(fileName.c_str());

  // An alert shows the whole line too.
  LOG_SetLevel(LOG_LEVEL_LOG, LOG_FLAG_ALERT);
  const std::string folder(4000, 'F');
  LOG_Errorf("Cannot open the folder \"%s\"", folder.c_str());
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_EQ(gAlerts[0].text, "[Error] Cannot open the folder \"" + folder + "\"\n");
}

TEST_F(LogTest, TargetTable) {
  RecordingTarget targets[31];
  for (uint32_t i = 0; i < 31; ++i) EXPECT_EQ(LOG_AddTarget(&targets[i]), i + 2);
  RecordingTarget extra;
  EXPECT_EQ(LOG_AddTarget(&extra), 0u);
  EXPECT_EQ(extra.opens, 0);

  LOG_RemoveTarget(0);
  LOG_RemoveTarget(33);
  LOG_RemoveTarget(5);
  EXPECT_EQ(targets[3].closes, 1);
  LOG_RemoveTarget(5);  // already empty
  EXPECT_EQ(targets[3].closes, 1);
  // Adding null takes no slot but reports the first free one.
  EXPECT_EQ(LOG_AddTarget(nullptr), 5u);
  EXPECT_EQ(LOG_AddTarget(&extra), 5u);
  EXPECT_EQ(extra.opens, 1);

  LOG_Logf("all");
  EXPECT_EQ(extra.lines.back(), "[Log] all\n");
  EXPECT_TRUE(targets[3].lines.empty());

  LOG_Shutdown();
  EXPECT_FALSE(LOG_IsStarted());
  EXPECT_EQ(target.closes, 1);
  EXPECT_EQ(extra.closes, 1);
  EXPECT_EQ(targets[30].closes, 1);
  // Stopped, the log still filters, writes and keeps lines; Init starts afresh.
  LOG_Logf("after");
  EXPECT_EQ(extra.lines.back(), "[Log] after\n");
  LOG_Init(LOG_LEVEL_ERROR, 0);
  LOG_Init(LOG_LEVEL_DEBUG, 0);  // already started: ignored
  EXPECT_EQ(LOG_GetLevel(), LOG_LEVEL_ERROR);
  RecordingTarget fresh;
  EXPECT_EQ(LOG_AddTarget(&fresh), 1u);
  EXPECT_TRUE(fresh.lines.empty());
  LOG_RemoveTarget(1);  // before it goes out of scope
}

TEST_F(LogTest, StockTargets) {
  EXPECT_EQ(LOG_GetStockTarget(ELogStockTarget(0)), nullptr);
  EXPECT_EQ(LOG_GetStockTarget(ELogStockTarget(5)), nullptr);
  LOG_Logf("before");

  InOwnFolder here;
  const std::string fileName = std::string(LIB_GetAppName(false)) + ".log";
  ASSERT_FALSE(std::filesystem::exists(fileName));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  uint32_t file = LOG_AddTarget(LOG_GetStockTarget(LOG_STOCK_FILE));
  uint32_t out = LOG_AddTarget(LOG_GetStockTarget(LOG_STOCK_STDOUT));
  uint32_t console = LOG_AddTarget(LOG_GetStockTarget(LOG_STOCK_CONSOLE));
  LOG_Logf("after");
  LOG_RemoveTarget(console);
  LOG_RemoveTarget(out);
  LOG_RemoveTarget(file);
  const std::string stdoutText = ::testing::internal::GetCapturedStdout();
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stdoutText, "[Log] before\n[Log] after\n");
  EXPECT_EQ(stderrText, "[Log] before\n[Log] after\n");

  std::ifstream in(fileName);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "[Log] before\n[Log] after\n");
}

// The log file is written only where it is a regular file of its own: a link at its
// name (to a file or to nothing), a FIFO or a folder is left as it is, and the
// line still reaches the other targets.
TEST_F(LogTest, TheLogFileIsNeverWrittenThroughALinkOrIntoAFifo) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/trv-logfile-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path folder = tmpl;
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  const std::string name = std::string(LIB_GetAppName(false)) + ".log";
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Case {
    const char* what;
    void (*plant)(const std::string& name);
    bool written;  // the log file is written: a regular file, emptied first
  } cases[] = {
      {"a regular file", [](const std::string& n) { std::ofstream(n) << "old content\n"; }, true},
      {"nothing", [](const std::string&) {}, true},
      {"a link to a file", [](const std::string& n) {
         std::ofstream("victim") << "keep me\n";
         fs::create_symlink("victim", n);
       }, false},
      {"a link to nothing", [](const std::string& n) { fs::create_symlink("made-by-link", n); }, false},
      {"a FIFO", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0600), 0); }, false},
      {"a folder", [](const std::string& n) { fs::create_directory(n); }, false},
  };
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    c.plant(name);
    const fs::file_type type = fs::symlink_status(name).type();
    uint32_t file = LOG_AddTarget(LOG_GetStockTarget(LOG_STOCK_FILE));
    LOG_Logf("a line");
    LOG_RemoveTarget(file);
    EXPECT_EQ(target.lines.back(), "[Log] a line\n") << c.what;
    if (c.written) {
      EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular) << c.what;
      EXPECT_EQ(read(name).find("old content"), std::string::npos) << c.what;
      EXPECT_NE(read(name).find("[Log] a line\n"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(fs::symlink_status(name).type(), type) << c.what;
      if (fs::exists("victim")) EXPECT_EQ(read("victim"), "keep me\n") << c.what;
      EXPECT_FALSE(fs::exists("made-by-link")) << c.what;
    }
  }
  fs::current_path(before);
  fs::remove_all(folder);
}
