// The studio with a plug-in folder holding a damaged plug-in beside sound ones,
// run as a person runs it: the mesh import plug-in cut short (a copy that did not
// finish), a plug-in whose start-up throws and one whose start-up ends the
// program. The studio starts, runs its steps, names each skipped file and why,
// and the sound plug-in loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "StudioRun.h"

namespace {

using trvedtest::Outcome;
using trvedtest::ReadAll;
using trvedtest::RunStudio;

namespace fs = std::filesystem;

TEST(PluginSkipRunTest, ACutOrThrowingPlugInIsNamedAndTheStudioStartsWithTheOthers) {
  char made[] = "/tmp/trved-plugins-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string out = made, plugins = out + "/plugins";
  fs::create_directories(plugins);
  const std::string mesh = ReadAll(TRVED_MESHPORT_PLUGIN);
  ASSERT_GT(mesh.size(), 100000u);
  std::ofstream(plugins + "/Meshport.tpi", std::ios::binary) << mesh.substr(0, 100000);
  fs::copy_file(TRVED_THROWING_PLUGIN, plugins + "/Throwing.tpi");
  fs::copy_file(TRVED_EXITING_PLUGIN, plugins + "/Exiting.tpi");
  fs::copy_file(TRVED_TEST_PLUGIN, plugins + "/Good.tpi");
  std::ofstream(out + "/steps.trv") << "passes 2\n";
  const std::string cut = "[Warning] PLG_Init: the plug-in " + plugins + "/Meshport.tpi was skipped: ";
  const std::string threw = "[Warning] PLG_Init: the plug-in " + plugins +
                            "/Throwing.tpi was skipped: its start-up threw an exception: the plug-in's settings are "
                            "missing";
  const std::string good = "PLG_Init: the plug-in " + plugins + "/Good.tpi was loaded";
  // One whose start-up ends the program as if all went well would end the run at
  // its start, exit 0, its steps never run.
  const std::string exited =
      "[Warning] PLG_Init: the plug-in " + plugins + "/Exiting.tpi was skipped: its start-up ended the program";

  // Without alerts the run goes on: the log names both files, the sound one loads.
  Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--plugins",
                                plugins, "--script", out + "/steps.trv"});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(cut), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the file is cut short"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(threw), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(exited), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(good), std::string::npos) << run.out;

  // With alerts a person sees it in a box: the run, which answers none, names it.
  run = RunStudio(out, {"--registry", out + "/registry", "--alerts", "--fixed-step", "0.0333", "--out", out,
                        "--plugins", plugins, "--script", out + "/steps.trv"});
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("a box the run did not answer: message box 'Torva Studio - Alert' (\"[Warning] PLG_Init: "
                         "the plug-in /tmp/"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find(good), std::string::npos) << run.out;
  if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
