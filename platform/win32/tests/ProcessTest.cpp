// Starting programs: the command line is split by the platform's rules and
// nothing in it reaches a shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "win32/ErrHandlingApi.h"
#include "win32/Process.h"

namespace {

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/proc testXXXXXX";  // a blank in every path
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    stub = folder + "/stub";
    // The stub writes its working folder, then one argument per line.
    std::ofstream(stub) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" << folder
                        << "/out.tmp\"\nmv \"" << folder << "/out.tmp\" \"" << folder << "/out\"\n";
    chmod(stub.c_str(), 0755);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + folder + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  // Runs line in run folder; the stub's output lines, or {"<failed>"}.
  std::vector<std::string> Run(std::string line, const std::string& in) {
    unlink((folder + "/out").c_str());
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, in.c_str(), &si, &pi))
      return {"<failed>"};
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(pi.hProcess);
    std::ifstream out(folder + "/out");
    std::vector<std::string> lines;
    for (std::string l; std::getline(out, l);) lines.push_back(l);
    return lines;
  }
  std::string folder, stub;
};

TEST_F(ProcessTest, ArgumentsFollowTheQuotingRules) {
  std::string q = "\"" + stub + "\"";
  struct Case {
    std::string tail;
    std::vector<std::string> args;
  } cases[] = {
      {" a b", {"a", "b"}},
      {"   spaced    out  ", {"spaced", "out"}},
      {" \"a b\" c", {"a b", "c"}},
      {" a\\\"b", {"a\"b"}},
      {" \"a\\\\\" b", {"a\\", "b"}},
      {" a\\b\\\\c", {"a\\b\\\\c"}},
      {" \"\" x", {"", "x"}},
      {" $(touch gotcha) ;rm -rf x", {"$(touch", "gotcha)", ";rm", "-rf", "x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want{folder};
    want.insert(want.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(q + c.tail, folder), want) << c.tail;
  }
  EXPECT_NE(access((folder + "/gotcha").c_str(), F_OK), 0);
}

// A program that ignores SIGPIPE for its own writes does not pass that on: the
// writer of a started pipeline whose reader has gone ends quietly.
TEST_F(ProcessTest, AStartedPipelineEndsItsWriterAsAShellDoes) {
  const auto was = signal(SIGPIPE, SIG_IGN);
  const std::string pipeline = folder + "/pipeline";
  std::ofstream(pipeline) << "#!/bin/sh\nyes 2>\"" << folder << "/said\" | head -n 1 >/dev/null\n" << "\"" << stub
                          << "\" done\n";
  chmod(pipeline.c_str(), 0755);
  EXPECT_EQ(Run("\"" + pipeline + "\"", folder), (std::vector<std::string>{folder, "done"}));
  std::ifstream said(folder + "/said");
  std::stringstream text;
  text << said.rdbuf();
  EXPECT_EQ(text.str(), "");
  signal(SIGPIPE, was);
}

TEST_F(ProcessTest, MissingProgramOrFolderFails) {
  EXPECT_EQ(Run("\"" + folder + "/none\" a", folder), std::vector<std::string>{"<failed>"});
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Run("", folder), std::vector<std::string>{"<failed>"});
  EXPECT_EQ(Run("\"" + stub + "\"", folder + "/nowhere"), std::vector<std::string>{"<failed>"});
  // Unquoted, the blank in the folder splits the program's path.
  EXPECT_EQ(Run(stub + " a", folder), std::vector<std::string>{"<failed>"});
}

}  // namespace
