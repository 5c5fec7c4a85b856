// Runs the built studio as a person does from a shell, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace trvedtest {

struct Outcome {
  int code = -1;
  std::string out, err;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string ProgramFolder() {
  std::string program = TRVED_PROGRAM;
  return program.substr(0, program.rfind('/'));
}

// Starts the studio in its own folder with `args` and returns at once: the
// process, -1 when it did not start. Its output goes to folder/stdout.txt and
// stderr.txt. Without a display (`display` empty) the run is headless and shows no
// windows; `addressSpace`, when not 0, caps the studio's memory, as on a machine
// short of it. `workingFolder`, when given, is where it starts instead of its own
// folder. Its sounds go where ALSA_CONFIG_PATH sends them, and where it names no
// configuration, to ALSA's null device: a run is never heard.
inline pid_t SpawnStudio(const std::string& folder, const std::string& display, std::vector<std::string> args,
                         uint64_t addressSpace = 0, const std::string& workingFolder = "") {
  std::vector<std::string> all{TRVED_PROGRAM};
  if (display.empty()) all.push_back("--headless");
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  if (!std::getenv("ALSA_CONFIG_PATH")) env.push_back(std::string("ALSA_CONFIG_PATH=") + TRVED_ALSA_SILENT);
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt",
                    here = workingFolder.empty() ? ProgramFolder() : workingFolder;
  // Everything is made before the fork: the child only sets itself up and starts
  // the studio.
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(here.c_str()) != 0) _exit(127);
    if (addressSpace) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = rlim_t(addressSpace);
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Every file under `folder` with its bytes, by its path inside it, but for what a
// run of the tests writes itself (stdout.txt, stderr.txt and the script steps.trv
// at the top): what the studio left on disk.
inline std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string().substr(folder.size() + 1);
    if (path == "stdout.txt" || path == "stderr.txt" || path == "steps.trv") continue;
    files[path + (entry.is_directory() ? "/" : "")] = entry.is_regular_file() ? ReadAll(entry.path().string()) : "";
  }
  return files;
}

// The most threads and open descriptors a process held at once, as its
// /proc/PID/task and /proc/PID/fd listed them.
struct Held {
  size_t threads = 0, descriptors = 0;
};

inline size_t EntriesIn(const std::string& folder) {
  std::error_code error;
  size_t n = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++n;
  return n;
}

// Waits for a studio SpawnStudio started and gathers what it wrote; with `held`,
// looks at its threads and descriptors every few milliseconds until it ends.
inline Outcome FinishStudio(pid_t pid, const std::string& folder, Held* held = nullptr) {
  Outcome run;
  if (pid > 0) {
    int status = 0;
    while (held && waitpid(pid, &status, WNOHANG) == 0) {
      const std::string proc = "/proc/" + std::to_string(pid);
      held->threads = std::max(held->threads, EntriesIn(proc + "/task"));
      held->descriptors = std::max(held->descriptors, EntriesIn(proc + "/fd"));
      usleep(5000);
    }
    if (!held) waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = ReadAll(folder + "/stdout.txt");
  run.err = ReadAll(folder + "/stderr.txt");
  return run;
}

// Runs the studio in its own folder (where its menu file is) with `args`, headless.
inline Outcome RunStudio(const std::string& folder, std::vector<std::string> args) {
  return FinishStudio(SpawnStudio(folder, "", std::move(args)), folder);
}

// Writes `steps` to folder/steps.trv and runs them, headless, with the run's
// preferences in folder/registry, $OUT the folder and a fixed step of 1/30 s.
// With `held`, what the studio held at most while it ran (FinishStudio).
inline Outcome RunSteps(const std::string& folder, const std::string& steps, Held* held = nullptr) {
  const std::string path = folder + "/steps.trv";
  std::ofstream(path) << steps;
  return FinishStudio(
      SpawnStudio(folder, "",
                  {"--registry", folder + "/registry", "--fixed-step", "0.0333", "--out", folder, "--script", path}),
      folder, held);
}

// As RunStudio, with the studio's address space limited to `addressSpace` bytes.
inline Outcome RunStudioWithin(uint64_t addressSpace, const std::string& folder, std::vector<std::string> args) {
  return FinishStudio(SpawnStudio(folder, "", std::move(args), addressSpace), folder);
}

// Starts the studio on the X display `display`, as a person starts it from a shell
// (see SpawnStudio).
inline pid_t StartStudioOnDisplay(const std::string& folder, const std::string& display,
                                  std::vector<std::string> args) {
  return SpawnStudio(folder, display, std::move(args));
}

// Ends a studio that StartStudioOnDisplay started and waits for it.
inline void StopStudio(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Steps that make a new workspace whose 200-unit cube Brains.orb/Cube is driven by
// the agent Brains.orb/Brain, imported from $OUT/brain.tal, then show the cube's
// entity window on its Agent page with agent mode enabled.
inline const char kAgentCubeSteps[] =
    "workspace new $OUT/ws/W.tws W\nanswer text Brains\ncommand / EditFolderNewFile\n"
    "answer text Cube\nanswer text 200\npopup Brains.orb \"Generate/Generate Cube\"\n"
    "answer pick \"Entity Script Agent\"\nanswer text Brain\npopup Brains.orb \"New Object...\"\n"
    "open $OUT/brain.tal\nanswer ok\npopup Brains.orb/Brain \"Import TAL Text...\"\n"
    "popup Brains.orb/Cube \"Modify...\"\nanswer menu \"Create New Attribute/Agent\"\ndblclick 1042 -1\n"
    "answer pick Brains.orb/Brain\ndblclick 1042 1 3\nentity Cube\nselect 1174 1\nclick 1126\n";

// A test that runs the studio in a temporary folder of its own, `out`, removed
// when the test passes and kept for a look when it fails.
class StudioFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/trved-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    out = folder;
  }
  void TearDown() override {
    if (!HasFailure()) std::system(("rm -rf '" + out + "'").c_str());
  }
  // The steps run in `out` (RunSteps).
  Outcome Steps(const std::string& text, Held* held = nullptr) { return RunSteps(out, text, held); }

  std::string out;
};

}  // namespace trvedtest
