// Shared pieces of the editor's tests: a host application the tests configure, a
// fresh registry, device layer and screen for each test, a temporary folder as the
// working folder, and small temporary workspaces.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/Lib.h"
#include "Core/WinApp.h"
#include "Editor/EdMain.h"
#include "Editor/EdMainWindow.h"
#include "d3d8/TestControl.h"
#include "win32/DriveType.h"
#include "win32/Profile.h"
#include "win32/Registry.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace edtest {

using namespace TRV;

// A fatal error of the library, thrown by the test host instead of ending the process.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The studio host as the library sees it.
class TestApp : public ILibApp {
 public:
  const char* AppGetName(bool full) override { return full ? "Ed Test Studio" : "EdTest"; }
  float AppGetVersion() override { return 1.25f; }
  void AppQuit() override { ++quits; }
  void AppErrorf(const char* text) override {
    errors.push_back(text);
    throw FatalError(text);
  }
  uint32_t AppArgc() override { return uint32_t(args.size()); }
  const char* AppArgv(uint32_t index) override { return index < args.size() ? args[index].c_str() : nullptr; }

  std::vector<std::string> args{"edtest"};
  std::vector<std::string> errors;
  int quits = 0;
};

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A profile value of `file`; "" when missing.
inline std::string ProfileValue(const std::string& file, const char* section, const char* key) {
  char text[256];
  GetPrivateProfileStringA(section, key, "", text, sizeof(text), file.c_str());
  return text;
}

// Every test starts with an empty registry, the default devices, a clean screen and
// a temporary folder as the working folder, which also holds the workspaces.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ScriptedUser::Reset();
    RegStoreUseMemory();
    d3d8::Reset();
    char cwd[PATH_MAX];
    mPreviousFolder = getcwd(cwd, sizeof(cwd)) ? cwd : "/tmp";
    char pattern[] = "/tmp/edtestXXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    mFolder = made;
    ASSERT_EQ(chdir(mFolder.c_str()), 0);
    LIB_SetApp(&app);
  }
  void TearDown() override {
    ED_Shutdown();
    LIB_SetApp(nullptr);
    DriveTypeSetResolver(nullptr);
    win32::ScriptedUser::Reset();
    d3d8::Reset();
    (void)!chdir(mPreviousFolder.c_str());
    DISK_DeleteFolder(mFolder.c_str());
  }

  // A workspace file `name`.tws in the temporary folder whose root is a new folder
  // `name` beside it and whose title is `title`; returns its path. `extra` lines
  // are added to its file (each ending in a line break).
  std::string MakeWorkspace(const std::string& name, const std::string& title, const std::string& extra = "") {
    const std::string root = mFolder + "/" + name;
    DISK_MakeFolder(root.c_str());
    const std::string file = mFolder + "/" + name + ".tws";
    WriteText(file, "[Workspace]\r\nRootFolder=" + root + "\r\nTitle=" + title + "\r\n" + extra);
    return file;
  }

  // ED_Init, which must not fail.
  void Init() {
    ASSERT_TRUE(ED_Init());
    ASSERT_NE(ED_GetMainWindow(), nullptr);
  }
  WEdMainWindow* Main() { return ED_GetMainWindow(); }
  HWND MainHwnd() { return Main()->WindowGetHandle(); }
  std::string Caption() {
    char text[256];
    GetWindowTextA(MainHwnd(), text, sizeof(text));
    return text;
  }
  // Chooses a menu-bar item of the main window as the user does.
  void MenuBar(const std::string& path) { win32::ScriptedUser::Perform(MainHwnd(), win32::user::MenuBar(path)); }
  // Message boxes shown since the session began.
  static std::vector<win32::ShownBox> MessageBoxes() {
    std::vector<win32::ShownBox> boxes;
    for (const win32::ShownBox& box : win32::ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(box);
    return boxes;
  }

  TestApp app;
  std::string mFolder;

 private:
  std::string mPreviousFolder;
};

}  // namespace edtest
