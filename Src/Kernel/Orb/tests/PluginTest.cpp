// The plug-in loader with a real plug-in: files found in sub-folders and in any
// case of the extension, load order, registrations landing in the library, files
// that are no library, and unloading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Class.h"
#include "Core/Disk.h"
#include "Core/Lib.h"
#include "Core/tests/AddressLimit.h"
#include "Orb/OrbFile.h"
#include "Orb/Plugin.h"
#include "OrbTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace TRV;

// The folders of the plug-ins loaded, in the order the log reports them.
std::vector<std::string> Loaded(const orbtest::LogCapture& log, const std::string& root) {
  std::vector<std::string> loaded;
  const std::string marker = "Test plug-in loaded from ";
  for (const std::string& line : log.lines) {
    size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + marker.size());
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.compare(0, root.size(), root) == 0) path = path.substr(root.size() + 1);
    loaded.push_back(path);
  }
  return loaded;
}

// Every case runs in one test: a plug-in that was unloaded leaves its class and
// command registered, and nothing may reach them again.
TEST(Plugins, LoadRegisterAndUnload) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::create_directories(root + "/sub/deeper");
  fs::create_directories(root + "/empty");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/b.tpi");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/A.TPI");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/sub/deeper/c.Tpi");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/other.so");  // not a plug-in by name
  std::ofstream(root + "/bad.tpi") << "this is no library";
  // Plug-ins whose paths are 259 characters and one more: both load, as a studio
  // installed deep loads its plug-ins.
  const std::string deep = root + "/deep/" + std::string(99, 'x') + "/" + std::string(99, 'y');
  fs::create_directories(deep);
  const std::string at259 = deep + "/" + std::string(259 - deep.size() - 1 - 4, 'a') + ".tpi";
  const std::string at260 = deep + "/" + std::string(260 - deep.size() - 1 - 4, 'b') + ".tpi";
  ASSERT_EQ(at259.size(), 259u);
  ASSERT_EQ(at260.size(), 260u);
  fs::copy_file(TRV_TEST_PLUGIN, at259);
  fs::copy_file(TRV_TEST_PLUGIN, at260);
  // Planted: a FIFO under a plug-in's name, and a tree of links side by side
  // (2^24 paths) that the scan must not walk.
  alarm(60);
  ASSERT_EQ(mkfifo((root + "/wait.tpi").c_str(), 0600), 0);
  std::string level = root + "/links";
  fs::create_directory(level);
  for (int i = 0; i < 24; ++i) {
    fs::create_directory(level + "/n");
    fs::create_directory_symlink(level + "/n", level + "/a");
    fs::create_directory_symlink(level + "/n", level + "/b");
    level += "/n";
  }

  // A missing folder loads nothing.
  EXPECT_TRUE(PLG_Init((root + "/missing").c_str()));
  EXPECT_EQ(PLG_GetPluginCount(), 0u);

  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  {
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(root.c_str()));
    EXPECT_EQ(PLG_GetPluginCount(), 5u);
    EXPECT_EQ(Loaded(log, root), (std::vector<std::string>{"A.TPI", "b.tpi", at259.substr(root.size() + 1),
                                                           at260.substr(root.size() + 1), "sub/deeper/c.Tpi"}));

    // Its registrations are the library's: the class is found by name and makes
    // objects, and the command runs on the library's own file objects.
    RClass* cls = RClass::StaticGetClassNamed("RTestPluginObject");
    ASSERT_NE(cls, nullptr);
    RObject* object = cls->New();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass(), cls);
    delete object;
    CDatString result;
    EXPECT_TRUE(file->ExecuteCommand(result, "PluginAnswer"));
    EXPECT_STREQ(*result, "4242");
  }
  alarm(0);
  EXPECT_TRUE(PLG_Shutdown());
  EXPECT_EQ(PLG_GetPluginCount(), 0u);
  EXPECT_TRUE(PLG_Shutdown());
  EXPECT_EQ(PLG_GetPluginCount(), 0u);

  // No folder: the working folder. Loading twice keeps both sets.
  std::string cwd = DISK_GetCurrentFolder();
  ASSERT_TRUE(DISK_SetCurrentFolder((root + "/sub").c_str()));
  {
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(nullptr));
    EXPECT_TRUE(PLG_Init(nullptr));
    EXPECT_EQ(PLG_GetPluginCount(), 2u);
  }
  ASSERT_TRUE(DISK_SetCurrentFolder(cwd.c_str()));
  EXPECT_TRUE(PLG_Shutdown());
  EXPECT_EQ(PLG_GetPluginCount(), 0u);
  delete file;
  fs::remove_all(root);
}

// Says a fatal error on standard error and ends the process with code 3.
class CSayingApp final : public ILibApp {
 public:
  const char* AppGetName(bool) override { return "PluginTest"; }
  float AppGetVersion() override { return 0.0f; }
  void AppQuit() override { _exit(4); }
  void AppErrorf(const char* text) override {
    std::fprintf(stderr, "error: %s\n", text);
    std::fflush(stderr);
    _exit(3);
  }
  uint32_t AppArgc() override { return 0; }
  const char* AppArgv(uint32_t) override { return nullptr; }
};

// A plug-in that memory cannot hold is the kernel's out-of-memory report naming the
// plug-in, never a plug-in skipped in silence (the program would go on without
// it), never an exception thrown through the loader (which aborts). Each case runs
// in a child whose address space may grow by 64 MiB.
TEST(Plugins, APlugInThatMemoryCannotHoldIsReportedAsMemoryRunningOut) {
  if (!addresslimit::kLimited) GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would bound";
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  const struct {
    const char* name;
    const char* plugin;
    const char* ask;     // TRV_TEST_PLUGIN_ASK for the greedy plug-in's initialiser
    uint64_t budget;     // bytes the child's address space may grow by
    int code;            // the child's exit code: 3 the application's error, 1 ended by the kernel
    std::string said;    // what standard error must hold (the plug-in's path follows {})
    bool deep = false;   // the plug-in lies at a path of more than 1,023 characters
  } kCases[] = {
      {"mapped", TRV_TEST_BULKY_PLUGIN, nullptr, 64u << 20, 3,
       "error: PLG_Init: the plug-in {} could not be loaded: Out of memory"},
      {"operator new in its initialiser", TRV_TEST_GREEDY_PLUGIN, "new", 64u << 20, 1,
       "PluginTest: operator new: Out of memory (loading the plug-in {})"},
      {"the process allocator in its initialiser", TRV_TEST_GREEDY_PLUGIN, "alloc", 64u << 20, 1,
       "PluginTest: CMemStdAlloc::MemMalloc: Out of memory (loading the plug-in {})"},
      {"operator new in its initialiser, deep", TRV_TEST_GREEDY_PLUGIN, "new", 64u << 20, 1,
       "PluginTest: operator new: Out of memory (loading the plug-in {})", true},
      // With room for it the same plug-ins load.
      {"mapped with room", TRV_TEST_BULKY_PLUGIN, nullptr, 1u << 30, 0, ""},
      {"initialiser with room", TRV_TEST_GREEDY_PLUGIN, "new", 2u << 30, 0, ""},
  };
  static CSayingApp app;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string folder = root + "/" + std::to_string(&c - kCases);
    for (int i = 0; c.deep && i < 11; ++i) folder += "/" + std::string(99, 'd');
    fs::create_directories(folder);
    const std::string path = folder + "/p.tpi", errors = folder + "/stderr.txt";
    fs::copy_file(c.plugin, path);
    const int code = addresslimit::RunWithin(c.budget, [&] {
      if (!std::freopen(errors.c_str(), "w", stderr)) return 9;
      if (c.ask) setenv("TRV_TEST_PLUGIN_ASK", c.ask, 1);
      LIB_SetApp(&app);
      PLG_Init(folder.c_str());
      return PLG_GetPluginCount() == 1 ? 0 : 8;
    });
    std::stringstream said;
    said << std::ifstream(errors).rdbuf();
    EXPECT_EQ(code, c.code) << said.str();
    std::string expected = c.said;
    if (size_t at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, path);
    EXPECT_NE(said.str().find(expected), std::string::npos) << said.str();
  }
  fs::remove_all(root);
}

}  // namespace
