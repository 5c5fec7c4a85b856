/*
 * Tests the library's hooks to the running application. These cover the built-in default used when
 * no ILibApp is installed, forwarding to one that is, how LIB_ArgOption finds a command-line
 * option, and which loaded modules the two module handles name. FakeApp records quits and error
 * texts so forwarding can be checked. The fixture reinstalls the default after each test.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "Core/Lib.h"

using namespace TRV;

namespace {

class FakeApp : public ILibApp {
 public:
  explicit FakeApp(std::vector<const char*> args) : mArgs(std::move(args)) {}
  const char* AppGetName(bool full) override { return full ? "Torva Studio" : "TrvEd"; }
  float AppGetVersion() override { return 2.5f; }
  void AppQuit() override { ++quits; }
  void AppErrorf(const char* text) override { errors.push_back(text); }
  uint32_t AppArgc() override { return uint32_t(mArgs.size()); }
  const char* AppArgv(uint32_t index) override { return index < mArgs.size() ? mArgs[index] : nullptr; }

  int quits = 0;
  std::vector<std::string> errors;

 private:
  // Holds the caller's pointers, not copies; the tests pass string literals, which outlive every
  // use.
  std::vector<const char*> mArgs;
};

// Installs an application for one test and puts the default back after.
class LibTest : public ::testing::Test {
 protected:
  // Null reinstalls the default, so a FakeApp that dies with its test is never left installed.
  void TearDown() override { LIB_SetApp(nullptr); }
};

}  // namespace

TEST_F(LibTest, DefaultApplicationAnswers) {
  LIB_SetApp(nullptr);
  EXPECT_STREQ(LIB_GetAppName(true), "Unknown Application");
  EXPECT_STREQ(LIB_GetAppName(false), "Unknown");
  EXPECT_EQ(LIB_GetAppVersion(), 0.0f);
  EXPECT_EQ(LIB_Argc(), 0u);
  EXPECT_EQ(LIB_Argv(0), nullptr);
  EXPECT_EQ(LIB_ArgOption("novss", 0), 0u);
}

TEST_F(LibTest, DefaultApplicationEndsTheProcessOnFatalErrorsAndQuit) {
  LIB_SetApp(nullptr);
  // Each call runs in a child process. The default writes the formatted text and a line feed to
  // standard error, then exits with code 1; Quit also exits with 1, and its output is not checked.
  EXPECT_EXIT(LIB_Errorf("boom %d", 1), ::testing::ExitedWithCode(1), "^boom 1\n$");
  EXPECT_EXIT(LIB_Quit(), ::testing::ExitedWithCode(1), "");
}

TEST_F(LibTest, ForwardsToTheInstalledApplication) {
  FakeApp app({"prog"});
  LIB_SetApp(&app);
  EXPECT_EQ(LIB_GetApp(), &app);
  EXPECT_STREQ(LIB_GetAppName(false), "TrvEd");
  EXPECT_EQ(LIB_GetAppVersion(), 2.5f);
  LIB_Quit();
  EXPECT_EQ(app.quits, 1);
  LIB_Errorf("Unable to open %s (%d%%)", "x.orb", 50);
  // A formatted text holding '%' must reach the application as it is.
  LIB_Errorf("%s", "100%s %n");
  ASSERT_EQ(app.errors.size(), 2u);
  EXPECT_EQ(app.errors[0], "Unable to open x.orb (50%)");
  EXPECT_EQ(app.errors[1], "100%s %n");
}

TEST_F(LibTest, ArgOption) {
  // An option matches after '-' or '/' in any case, only as the whole argument, and only when
  // `extra` arguments follow it. The result is its index, or 0 for no match. For example,
  // "-refrast" at index 2 of 3 with extra 1 has nothing after it, so the result is 0.
  const struct {
    std::vector<const char*> args;
    const char* name;
    uint32_t extra;
    uint32_t index;
  } cases[] = {
      {{"prog", "/NoVss"}, "novss", 0, 1},
      {{"prog", "-refrast", "more"}, "refrast", 1, 1},
      {{"prog", "more", "-refrast"}, "refrast", 1, 0},
      {{"prog", "novss"}, "novss", 0, 0},
      {{"prog", "x", "-NOVSS"}, "novss", 0, 2},
      {{"prog", "-novssx"}, "novss", 0, 0},
      {{"prog", "-novss"}, nullptr, 0, 0},
      {{"prog", "-novss"}, "novss", 5, 0},
      {{"-novss"}, "novss", 0, 0},  // argument 0 is the program
  };
  for (const auto& c : cases) {
    FakeApp app(c.args);
    LIB_SetApp(&app);
    EXPECT_EQ(LIB_ArgOption(c.name, c.extra), c.index) << (c.name ? c.name : "(null)") << " extra " << c.extra;
  }
}

TEST_F(LibTest, ModuleHandlesAreTheLibraryAndTheProgram) {
  HINSTANCE library = LIB_GetLibraryHandle();
  HINSTANCE program = LIB_GetApplicationHandle();
  ASSERT_NE(library, nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_NE(library, program);

  Dl_info info;
  // dladdr gives the load base of the object that holds an address: LIB_GetAppName lies in the
  // library and the static inProgram in the test program.
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&LIB_GetAppName), &info));
  EXPECT_EQ(library, reinterpret_cast<HINSTANCE>(info.dli_fbase));
  static int inProgram;
  ASSERT_TRUE(dladdr(&inProgram, &info));
  EXPECT_EQ(program, reinterpret_cast<HINSTANCE>(info.dli_fbase));
  EXPECT_EQ(LIB_GetApplicationHandle(), program);  // cached
}
