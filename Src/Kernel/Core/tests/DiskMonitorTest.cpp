#include "Core/DiskMonitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "FolderChain.h"
#include "LogCapture.h"

using namespace TRV;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counts the callback's calls; the test waits on it.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  void* parameter = nullptr;
  bool emptyEvents = true;
  std::thread::id thread;

  bool WaitFor(int n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return count >= n; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
};

Calls* sCalls = nullptr;

void OnChange(void* parameter, TDatArray<SDiskChangeEvent>& events) {
  std::lock_guard<std::mutex> lock(sCalls->mutex);
  ++sCalls->count;
  sCalls->parameter = parameter;
  sCalls->emptyEvents &= events.IsEmpty();
  sCalls->thread = std::this_thread::get_id();
  sCalls->changed.notify_all();
}

int sOtherCalls = 0;
void OnChangeOther(void*, TDatArray<SDiskChangeEvent>&) {
  std::lock_guard<std::mutex> lock(sCalls->mutex);
  ++sOtherCalls;
  ++sCalls->count;
  sCalls->changed.notify_all();
}

void StopFromInside(void*, TDatArray<SDiskChangeEvent>&) {
  DISK_ChangeMonitor(nullptr, nullptr);
  std::lock_guard<std::mutex> lock(sCalls->mutex);
  ++sCalls->count;
  sCalls->changed.notify_all();
}

class DiskMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/TrvMonitorTest-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    fs::create_directories(root + "/deep/er");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd = cwd;
    ASSERT_EQ(chdir(root.c_str()), 0);
    sCalls = &calls;
    sOtherCalls = 0;
  }
  void TearDown() override {
    DISK_ChangeMonitor(nullptr, nullptr);
    ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    fs::remove_all(root);
  }
  void Touch(const std::string& relative) { std::ofstream(root + "/" + relative) << "x"; }

  std::string root, savedCwd;
  Calls calls;
  int marker = 0;
};

}  // namespace

TEST_F(DiskMonitorTest, ReportsABurstOnce) {
  EXPECT_TRUE(DISK_ChangeMonitor(OnChange, &marker));
  for (int i = 0; i < 20; ++i) Touch("file" + std::to_string(i) + ".txt");
  fs::remove(root + "/file3.txt");
  fs::rename(root + "/file4.txt", root + "/moved.txt");
  ASSERT_TRUE(calls.WaitFor(1));
  // Long after the quiet period nothing more is reported.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(calls.Count(), 1);
  EXPECT_EQ(calls.parameter, &marker);
  EXPECT_TRUE(calls.emptyEvents);
  EXPECT_NE(calls.thread, std::this_thread::get_id());

  // A later change is a new burst.
  Touch("again.txt");
  ASSERT_TRUE(calls.WaitFor(2));
}

TEST_F(DiskMonitorTest, WatchesTheWholeTreeAndNewFolders) {
  DISK_ChangeMonitor(OnChange, &marker);
  Touch("deep/er/inner.txt");
  ASSERT_TRUE(calls.WaitFor(1));
  fs::create_directory(root + "/fresh");
  ASSERT_TRUE(calls.WaitFor(2));  // the new folder is watched once this is reported
  Touch("fresh/inside.txt");
  ASSERT_TRUE(calls.WaitFor(3));
}

// A tree 1,500 folders deep is watched to its bottom: the walk keeps neither a
// call nor an open folder per level (a folder open per level ran out of
// descriptors, and the levels below went unwatched without a word).
TEST_F(DiskMonitorTest, WatchesATreeDeeperThanTheOpenFoldersAProcessMayHold) {
  ASSERT_TRUE(folderchain::Make(root + "/chain", 1500));
  std::string deep = "chain";
  for (int i = 0; i < 1500; ++i) deep += "/n";
  DISK_ChangeMonitor(OnChange, &marker);
  Touch(deep + "/bottom.txt");
  ASSERT_TRUE(calls.WaitFor(1));
}

TEST_F(DiskMonitorTest, RetargetKeepsTheParameterAndStopEnds) {
  DISK_ChangeMonitor(OnChange, &marker);
  int other = 0;
  DISK_ChangeMonitor(OnChangeOther, &other);  // only the callback changes
  Touch("a.txt");
  ASSERT_TRUE(calls.WaitFor(1));
  EXPECT_EQ(sOtherCalls, 1);

  DISK_ChangeMonitor(nullptr, nullptr);
  Touch("b.txt");
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(calls.Count(), 1) << "nothing is reported after the stop";

  // Starting again watches anew.
  DISK_ChangeMonitor(OnChange, &marker);
  Touch("c.txt");
  ASSERT_TRUE(calls.WaitFor(2));
  EXPECT_EQ(calls.parameter, &marker);
}

TEST_F(DiskMonitorTest, CallbackMayStopTheMonitor) {
  DISK_ChangeMonitor(StopFromInside, nullptr);
  Touch("a.txt");
  ASSERT_TRUE(calls.WaitFor(1));
  Touch("b.txt");
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(calls.Count(), 1);
  // And it can start again afterwards.
  DISK_ChangeMonitor(OnChange, &marker);
  Touch("c.txt");
  ASSERT_TRUE(calls.WaitFor(2));
}

// A folder whose name holds '\' is left out of the watch like any listing leaves it
// out, named in the log on this thread: one there at the start at once, one made
// later at the next call. Changes inside such folders are not reported; the rest
// of the tree is watched as before.
TEST_F(DiskMonitorTest, FoldersNamedWithABackslashAreNotWatched) {
  fs::create_directories(root + "/deep/x\\..\\..");
  LogCapture log;
  DISK_ChangeMonitor(OnChange, &marker);
  const std::string kLeftOut = "\" is left out of the folder's listing";
  EXPECT_NE(log.Text().find("deep/x\\..\\.." + kLeftOut), std::string::npos) << log.Text();

  fs::create_directory(root + "/later\\..");
  ASSERT_TRUE(calls.WaitFor(1));  // the new entry is a change of the watched root
  Touch("deep/x\\..\\../inside.txt");
  Touch("later\\../inside.txt");
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(calls.Count(), 1) << "changes inside the folders left out are not reported";
  Touch("deep/er/inner.txt");
  ASSERT_TRUE(calls.WaitFor(2));

  EXPECT_EQ(log.Text().find("later\\.." + kLeftOut), std::string::npos) << "not on the monitor's thread";
  DISK_ChangeMonitor(OnChange, &marker);
  EXPECT_NE(log.Text().find("/later\\.." + kLeftOut), std::string::npos) << log.Text();
}

