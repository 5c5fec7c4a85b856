// The studio with a plug-in folder holding a damaged plug-in beside sound ones,
// run as a person runs it: the mesh import plug-in cut short (a copy that did not
// finish), a plug-in whose start-up throws and one whose start-up ends the
// program. The studio starts, runs its steps, names each skipped file and why,
// and the sound plug-in loads.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// A studio whose library stands in a folder without the plug-in trial program (a
// broken install: the library found through a link in another folder) tries no
// plug-in and loads none: each is named, with the program it looked for and why,
// and the run goes on.
TEST(PluginSkipRunTest, WithoutTheTrialProgramEveryPlugInIsNamedWithWhy) {
  char made[] = "/tmp/trved-notrial-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string out = made, plugins = out + "/plugins", library = out + "/lib";
  fs::create_directories(plugins);
  fs::create_directories(library);
  fs::copy_file(TRVED_TEST_PLUGIN, plugins + "/Good.tpi");
  fs::create_symlink(TRVED_LIBRARY, library + "/" + fs::path(TRVED_LIBRARY).filename().string());
  std::ofstream(out + "/steps.trv") << "passes 2\n";
  setenv("LD_LIBRARY_PATH", library.c_str(), 1);
  const Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out,
                                      "--plugins", plugins, "--script", out + "/steps.trv"});
  unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[Warning] PLG_Init: the plug-in " + plugins + "/Good.tpi was skipped: it could not be "
                         "tried: the trial program " + library + "/TrvPluginTrial could not be started: No such "
                         "file or directory"),
            std::string::npos)
      << run.out;
  if (!HasFailure()) fs::remove_all(out);
}

// A hostile plug-in beside a sound one in a folder of its own, and what a run of
// the studio with them must show.
struct SHostileCase {
  const char* name;
  const char* fixture;  // in the hostile plug-ins' folder; null: a link to `link`
  const char* why;      // the warning's words after "was skipped: "; null: it loads
  const char* link = nullptr;  // what the plug-in's name links to, beside it
  bool first = false;          // it loads before the sound one (its name sorts first)
};

// Runs the studio on `c`'s folder (below `out`) beside the sound test plug-in, on
// a script that makes a workspace, runs the sound plug-in's command in it and
// saves: the studio names the hostile one with why (or loads it), runs every step
// and ends 0, its output holding no crash report and no failure words (a process
// a plug-in made is not the studio).
void RunBesideSoundPlugIn(const SHostileCase& c, const std::string& out) {
  const std::string hostile = TRVED_HOSTILE_PLUGINS, plugins = out + "/plugins";
  fs::create_directories(plugins);
  fs::copy_file(TRVED_TEST_PLUGIN, plugins + "/Good.tpi");
  const std::string path = plugins + (c.first ? "/Early.tpi" : "/Hostile.tpi");
  if (c.fixture)
    fs::copy_file(hostile + "/" + c.fixture, path);
  else
    fs::create_symlink(c.link, path);
  // The swapping plug-in's start-up puts a plug-in that ends the program in its
  // own place: the file the studio checked is no longer the one at the path.
  fs::copy_file(TRVED_EXITING_PLUGIN, out + "/next.tpi");
  setenv("TRV_TEST_PLUGIN_SWAP", (out + "/next.tpi\n" + path).c_str(), 1);
  std::ofstream(out + "/steps.trv") << "workspace new " << out << "/ws/W.tws W\nanswer text Shapes\n"
                                    << "command / EditFolderNewFile\ncommand Shapes.orb PluginAnswer\nsave\n";
  Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out,
                                "--plugins", plugins, "--script", out + "/steps.trv"});
  unsetenv("TRV_TEST_PLUGIN_SWAP");
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  const std::string said = c.why ? "[Warning] PLG_Init: the plug-in " + path + " was skipped: " + c.why
                                 : "PLG_Init: the plug-in " + path + " was loaded";
  EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PLG_Init: the plug-in " + plugins + "/Good.tpi was loaded"), std::string::npos) << run.out;
  for (const char* words : {"Unhandled exception", "the run ended before its steps did"}) {
    EXPECT_EQ(run.out.find(words), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(words), std::string::npos) << run.err;
  }
  // Every step ran: the saved workspace file is there.
  EXPECT_TRUE(fs::exists(out + "/ws/Shapes.orb")) << run.out << run.err;
  // The swapping plug-in loaded: its start-up ran in the studio and moved the next one.
  if (c.fixture && std::string(c.fixture) == "SwappingPlugin.tpi") EXPECT_FALSE(fs::exists(out + "/next.tpi"));
}

// Runs each of `cases` beside the sound plug-in `runs` times, each run in a
// folder of its own below a new one named from `prefix` (kept when a run failed),
// with a trial's bound of one second.
void RunEachBesideSoundPlugIn(const std::vector<SHostileCase>& cases, const char* prefix, int runs) {
  std::string made = std::string("/tmp/") + prefix + "-XXXXXX";
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  setenv("TRV_PLUGIN_TRIAL_SECONDS", "1", 1);
  for (const SHostileCase& c : cases)
    for (int run = 0; run < runs; ++run) {
      SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run + 1));
      RunBesideSoundPlugIn(c, made + "/" + std::to_string(&c - cases.data()) + "-" + std::to_string(run));
    }
  unsetenv("TRV_PLUGIN_TRIAL_SECONDS");
  if (!::testing::Test::HasFailure()) fs::remove_all(made);
}

// A hostile plug-in beside a sound one, each in a folder of its own: one whose
// start-up crashes, one that crashes at its end, one that never returns, one whose
// end ends the program as if all went well, two the loader cannot bind (a
// function no library defines, a library not shipped), a program under a
// plug-in's name, and one renamed over while the studio starts (a plug-in whose
// start-up ends the program is put in its place between the studio's trial and
// its load), and links that loop or lead nowhere; and, loaded, one whose start-up
// starts a helper process that outlives the trial's bound, one whose start-up
// forks a child that ends through exit (neither is the plug-in's own end), and
// one whose start-up says more on standard error than a pipe holds. The
// studio names each with why, runs every step (the sound plug-in's command among
// them) and ends as its steps say. Each run starts the studio, so the table is
// run in groups, each a test of its own.
struct SHostileGroup {
  const char* name;
  std::vector<SHostileCase> cases;
};

const SHostileGroup kHostileGroups[] = {
    {"EndingTheProgram",
     {
         {"crashing start-up", "CrashingPlugin.tpi", "it ended the program while it loaded (Segmentation fault)"},
         {"crashing end", "EndCrashingPlugin.tpi", "it ended the program when it was unloaded (Segmentation fault)"},
         {"start-up that never returns", "HangingPlugin.tpi", "its start-up did not end within 1 seconds"},
         {"end that ends the program", "EndExitingPlugin.tpi", "its end ended the program"},
     }},
    {"RefusedBeforeItRuns",
     {
         {"a function no library defines", "UnresolvedPlugin.tpi",
          "the loader refused it: undefined symbol: trv_plugin_function_no_library_defines"},
         {"a library not shipped", "NeedingPlugin.tpi",
          "the loader refused it: libMissingDependency.so: cannot open shared object file"},
         {"a program", "ProgramPlugin.tpi", "it is a program, not a library"},
         {"a link to itself", nullptr, "it could not be opened: Too many levels of symbolic links (ELOOP)",
          "Hostile.tpi"},
         {"a link to nothing", nullptr, "it could not be opened: No such file or directory (ENOENT)", "Gone.tpi"},
     }},
    {"Loaded",
     {
         {"renamed over while the studio starts", "SwappingPlugin.tpi", nullptr},
         {"a helper process started that outlives the start-up", "HelperPlugin.tpi", nullptr},
         {"a child forked that ends through exit", "ForkingPlugin.tpi", nullptr},
         {"a start-up saying more on standard error than a pipe holds", "ChattyPlugin.tpi", nullptr},
     }},
};

// A group by its name, in test listings and failures.
void PrintTo(const SHostileGroup& group, std::ostream* os) { *os << group.name; }

class PluginSkipHostileRunTest : public testing::TestWithParam<SHostileGroup> {};

TEST_P(PluginSkipHostileRunTest, AHostilePlugInIsNamedAndTheStudioRunsWithTheOthers) {
  RunEachBesideSoundPlugIn(GetParam().cases, "trved-hostile", 1);
}

INSTANTIATE_TEST_SUITE_P(PluginSkipRunTest, PluginSkipHostileRunTest, testing::ValuesIn(kHostileGroups),
                         [](const testing::TestParamInfo<SHostileGroup>& info) { return std::string(info.param.name); });

// What a plug-in's forks leave behind: a child its start-up forks that crashes
// (the crash and its end are the child's, not the studio's: no crash report, no
// failure words), and, loaded before a sound plug-in, a fork handler it installs
// for every later fork's child that never returns or that crashes (the sound
// one's trial, a program started afresh, runs none of it). The sound plug-in
// loads and its command runs; the run ends 0 with its steps done and saved.
TEST(PluginSkipRunTest, WhatAPlugInsForksLeaveNeverReachesTheStudioOrATrial) {
  RunEachBesideSoundPlugIn({
      {"a child forked that crashes", "ChildCrashingPlugin.tpi", nullptr},
      {"a fork handler that never returns, loaded first", "AtForkHangingPlugin.tpi", nullptr, nullptr, true},
      {"a fork handler that crashes, loaded first", "AtForkCrashingPlugin.tpi", nullptr, nullptr, true},
  }, "trved-forks", 1);
}

// A plug-in whose start-up leaves a worker thread running, spinning or
// allocating and writing a file, for as long as the studio lives: five runs
// each, every one ending 0 with its steps done and saved (the studio's end
// neither unmaps the plug-in's code nor tears down what its thread uses).
TEST(PluginSkipRunTest, APlugInsThreadStillRunningLeavesTheStudiosEndSound) {
  RunEachBesideSoundPlugIn({{"a spinning thread", "SpinningThreadPlugin.tpi", nullptr},
                            {"a thread allocating and writing a file", "WritingThreadPlugin.tpi", nullptr}},
                           "trved-threads", 5);
}

// A plug-in whose worker thread is started after its start-up ended, by a thread
// of the start-up's that then ends (no thread the start-up left runs at the
// studio's end, the worker does): two runs, each ending 0 with its steps done
// and saved.
TEST(PluginSkipRunTest, APlugInsThreadStartedAfterItsStartUpLeavesTheStudiosEndSound) {
  RunEachBesideSoundPlugIn({{"a spinning thread started later by a thread that ended", "LaunchedThreadPlugin.tpi",
                             nullptr}},
                           "trved-later-thread", 2);
}

// A new folder named from `prefix` holding a plug-in folder with the hostile
// plug-in `fixture` in it as `name`; the folder's path, empty when it could not
// be made.
std::string FolderWithHostilePlugIn(const char* prefix, const char* fixture, const char* name) {
  std::string made = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(made.data())) return std::string();
  fs::create_directories(made + "/plugins");
  fs::copy_file(std::string(TRVED_HOSTILE_PLUGINS) + "/" + fixture, made + "/plugins/" + name);
  return made;
}

// A plug-in's command sends a mail on a worker thread just before the run ends,
// to a server that takes a while to accept the mail: the studio's end (whose
// plug-ins stay loaded while that worker runs) waits for the send, and the
// server hears the mail whole and the goodbye.
TEST(PluginSkipRunTest, AMailAPlugInSendsAtTheEndIsSentWhole) {
  const std::string out = FolderWithHostilePlugIn("trved-mail", "MailingPlugin.tpi", "Mailing.tpi"),
                    plugins = out + "/plugins";
  ASSERT_FALSE(out.empty());
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The server: a reply to each line, the mail's end answered half a second late;
  // all it heard, to the client's end of the connection.
  std::string heard;
  std::thread server([&] {
    pollfd waiting = {listener, POLLIN, 0};
    if (poll(&waiting, 1, 20000) != 1) return;
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) return;
    auto say = [&](const char* line) { (void)!send(client, line, strlen(line), MSG_NOSIGNAL); };
    say("220 hi\r\n");
    bool data = false;
    size_t done = 0;
    char block[4096];
    for (;;) {
      pollfd reading = {client, POLLIN, 0};
      if (poll(&reading, 1, 20000) != 1) break;
      const ssize_t n = recv(client, block, sizeof block, 0);
      if (n <= 0) break;
      heard.append(block, size_t(n));
      for (size_t end; (end = heard.find("\r\n", done)) != std::string::npos; done = end + 2) {
        const std::string line = heard.substr(done, end - done);
        if (data) {
          if (line != ".") continue;
          data = false;
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          say("250 queued\r\n");
        } else if (line == "DATA") {
          data = true;
          say("354 go\r\n");
        } else {
          say(line == "QUIT" ? "221 bye\r\n" : "250 ok\r\n");
        }
      }
    }
    close(client);
  });
  setenv("TRV_TEST_PLUGIN_MAIL_PORT", std::to_string(ntohs(address.sin_port)).c_str(), 1);
  std::ofstream(out + "/steps.trv") << "workspace new " << out << "/ws/W.tws W\nanswer text Shapes\n"
                                    << "command / EditFolderNewFile\ncommand Shapes.orb PluginMail\nsave\n";
  const Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out,
                                      "--plugins", plugins, "--script", out + "/steps.trv"});
  unsetenv("TRV_TEST_PLUGIN_MAIL_PORT");
  server.join();
  close(listener);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(heard.find("Subject: Done\r\n\r\nthe job is done\r\n.\r\nQUIT\r\n"), std::string::npos) << heard;
  if (!HasFailure()) fs::remove_all(out);
}

// A studio handed a descriptor beside its standard streams (a file for news)
// and a plug-in whose start-up writes on it: the line is there once, from the
// real load; the trial, which has no descriptor of the studio's, wrote none.
TEST(PluginSkipRunTest, APlugInsStartUpMeetsTheStudiosDescriptorsOnlyInTheStudio) {
  const std::string out = FolderWithHostilePlugIn("trved-status", "StatusPlugin.tpi", "Status.tpi"),
                    plugins = out + "/plugins";
  ASSERT_FALSE(out.empty());
  std::ofstream(out + "/steps.trv") << "passes 2\n";
  // Opened without close-on-exec, so that the studio inherits it.
  const int status = open((out + "/status").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(status, 0);
  setenv("TRV_TEST_PLUGIN_STATUS_FD", std::to_string(status).c_str(), 1);
  const Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out,
                                      "--plugins", plugins, "--script", out + "/steps.trv"});
  unsetenv("TRV_TEST_PLUGIN_STATUS_FD");
  close(status);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("PLG_Init: the plug-in " + plugins + "/Status.tpi was loaded"), std::string::npos) << run.out;
  EXPECT_EQ(ReadAll(out + "/status"), "started\n");
  if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
