// "--play FILE": a user script played through the program's own loops.
#include "TestApp.h"
#include "win32/TestDriver.h"

namespace mfctest {
namespace {

class ScriptedRunTest : public AppTest {
 protected:
  int Play(const std::string& script, std::string& out, std::string& err) {
    std::string path = Path("run.txt");
    WriteFile(path, script);
    app = new CTestApp;
    std::vector<std::string> args{Path("talkwrt"), "--play", path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = AfxWinMain(static_cast<int>(argv.size()), argv.data());
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return code;
  }
};

TEST_F(ScriptedRunTest, AScriptThatFitsRunsToTheEndAndExitsZero) {
  std::string saved = Path("Quest.DLG");
  std::string out, err;
  int code = Play("# new, save as, look\n"
                  "key Ctrl+N\n"
                  "command " + std::to_string(kDocCommand) + "\n"
                  "menu File/Save As...\n"
                  "save " + saved + "\n"
                  "dump\n",
                  out, err);
  EXPECT_EQ(code, 0) << err;
  EXPECT_EQ(out,
            "caption: Talkwright - Quest.DLG\n"
            "document: Quest.DLG\n"
            "path: " + saved + "\n"
            "modified: no\n"
            "view: CTestView\n"
            "status: Ready\n"
            "button 57600 enabled unchecked\n"
            "button 57603 enabled unchecked\n"
            "button 57643 enabled unchecked\n"
            "button 32808 disabled unchecked\n");
  EXPECT_EQ(ReadFile(saved), "");
  EXPECT_EQ(app->m_pMainWnd, nullptr);  // the run closed the main window
}

TEST_F(ScriptedRunTest, WhatDoesNotFitEndsTheRunWithExitCodeTwo) {
  struct Case {
    std::string script;
    std::string error;  // part of standard error
  } cases[] = {
      {"command " + std::to_string(kDocCommand) + "\n", "no user action is scripted"},  // the save prompt on close
      {"click 9999\n", "has no control 9999"},
      {"answer yes\n", "not a message box"},
      {"jump 3\n", "run.txt:1: unknown action 'jump 3'"},
      {"key Ctrl+Banana\n", "unknown key"},
      {"key Alt+\n", "unknown key"},
      {"print\n", "print needs a path"},
      {"print /tmp/x.pdf\n", "does not fit"},  // no print dialog comes
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(Play(c.script, out, err), 2) << c.script;
    EXPECT_NE(err.find(c.error), std::string::npos) << c.script << " gave: " << err;
    EXPECT_EQ(app->m_pMainWnd, nullptr) << c.script;
    delete app;
    app = nullptr;
    win32::ScriptedUser::Reset();
  }
}

// Memory that runs out where no nearer catch can go on without it (here a
// command's handler) ends the run with exit code 1, saying so, and saves nothing:
// the file of the modified document stays as it was on disk.
TEST_F(ScriptedRunTest, MemoryThatRunsOutEndsTheRunWithExitCodeOneAndKeepsTheFiles) {
  std::string file = Path("Kept.DLG");
  WriteFile(file, "old\n");
  std::string out, err;
  int code = Play("menu File/Open...\nopen " + file + "\ncommand " + std::to_string(kDocCommand) + "\ncommand " +
                      std::to_string(kOutOfMemory) + "\n",
                  out, err);
  EXPECT_EQ(code, 1) << err;
  EXPECT_NE(err.find("out of memory"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(file), "old\n");
  EXPECT_EQ(Ran().back(), "doc:" + std::to_string(kOutOfMemory));
  // The run ended before the script's closing action.
  EXPECT_EQ(win32::ScriptedUser::Pending(), 1u);
  win32::ScriptedUser::Reset();
}

}  // namespace
}  // namespace mfctest
