// The plug-in loader with a real plug-in: files found in sub-folders and in any
// case of the extension, load order, registrations landing in the library, files
// that are no library, and unloading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Class.h"
#include "Core/Disk.h"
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
    EXPECT_EQ(PLG_GetPluginCount(), 3u);
    EXPECT_EQ(Loaded(log, root), (std::vector<std::string>{"A.TPI", "b.tpi", "sub/deeper/c.Tpi"}));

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

}  // namespace
