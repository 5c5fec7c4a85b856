// The studio: opens or makes a workspace, shows an entity in the render window and
// runs the editor's commands, for a person on a desktop or, headless, from a script
// of steps that ends with the frames it wrote.
//
//   TrvEd [OPTIONS] --script FILE
//   TrvEd [OPTIONS] WORKSPACE.tws [--entity NAME] [--command ITEM LINE]... [--frame OUT.png]
//   TrvEd [OPTIONS]             (on a display: the studio as a person starts it)
//
// Options: --headless (windows in memory only; implied by --script), --alerts,
// --registry FILE, --fixed-step SECONDS, --out DIR, --plugins DIR. The editor's
// switch words with a dash or a slash ("-refrast", "/novss") are the editor's own
// and pass on to it; any other word after a dash is refused, and any other argument
// starting with a slash is a path.
//
// Exit code 0 when every step ran, 1 when a step failed (named with its line on
// standard error), 2 for a usage error or a script line that does not parse.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Time.h"
#include "Core/WinApp.h"
#include "Editor/EdMain.h"
#include "Editor/EdMainWindow.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/EntEntity.h"
#include "Orb/OrbImageList.h"
#include "Orb/Plugin.h"
#include "Steps.h"
#include "dinput7/LiveInput.h"
#include "win32/Display.h"
#include "win32/FileSave.h"
#include "win32/Registry.h"
#include "win32/SystemSound.h"
#include "win32/TestDriver.h"
#include "programexit/ProgramExit.h"

namespace {

struct Options {
  std::string script, workspace, entity, frame, registry, out, plugins;
  std::vector<std::pair<std::string, std::string>> commands;
  double fixedStep = 0.0;
  bool headless = false, alerts = false;
};

int Usage(const char* why) {
  std::fprintf(stderr,
               "TrvEd: %s\n"
               "usage: TrvEd [OPTIONS] --script FILE\n"
               "       TrvEd [OPTIONS] WORKSPACE.tws [--entity NAME] [--command ITEM LINE]... [--frame OUT.png]\n"
               "       TrvEd [OPTIONS]    (on a display)\n"
               "options: --headless --alerts --registry FILE --fixed-step SECONDS --out DIR --plugins DIR\n",
               why);
  return 2;
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char here[PATH_MAX];
  return getcwd(here, sizeof(here)) ? std::string(here) + "/" + path : path;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProgramFolder() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  return FolderOf(self);
}

// The fixed clock: one pass lasts exactly the step, however long it took.
int64_t sFixedCounter = 0;
int64_t sFixedIncrement = 0;
constexpr int64_t kFixedFrequency = 1000000;
const TRV::STimeSource kFixedSource = {
    [](int64_t* perSecond) {
      *perSecond = kFixedFrequency;
      return true;
    },
    [] { return sFixedCounter; },
    [] { return static_cast<uint32_t>(sFixedCounter / 1000); }};

class CStudioApp : public TRV::IWinApp {
 public:
  CStudioApp(int argc, char** argv, const Options& options, trved::StepRunner* runner, bool desktop,
             win32::SystemSound* sound)
      : argc_(argc), argv_(argv), options_(options), runner_(runner), desktop_(desktop), sound_(sound) {}

  const char* AppGetName(bool full) override { return full ? "Torva Studio" : "TrvEd"; }
  float AppGetVersion() override { return 1.0f; }
  uint32_t AppArgc() override { return static_cast<uint32_t>(argc_); }
  const char* AppArgv(uint32_t index) override { return index < uint32_t(argc_) ? argv_[index] : nullptr; }

  bool AppInit() override {
    stdout_ = TRV::LOG_AddTarget(TRV::LOG_GetStockTarget(TRV::LOG_STOCK_STDOUT));
    if (!options_.alerts) TRV::LOG_SetLevel(TRV::LOG_GetLevel(), TRV::LOG_GetFlags() & ~TRV::LOG_FLAG_ALERT);
    TRV::ORB_Init();
    TRV::ENT_Init();
    std::string plugins = options_.plugins.empty() ? ProgramFolder() + "/plugins" : options_.plugins;
    TRV::PLG_Init(plugins.c_str());
    TRV::ED_Init();
    // A person's keyboard and mouse reach the render window's input devices.
    if (desktop_) dinput7::FeedFromDisplay(true);
    return true;
  }

  bool AppTick() override {
    // Counted from the end of the last tick: a box raised between ticks (a log line's
    // alert while the render window paints) was left unanswered there.
    const uint64_t failures = failuresSeen_;
    // What the sound thread found is said here, on the log's own thread.
    sound_->Report();
    try {
      TRV::ED_Tick();
    } catch (const win32::ScriptError& error) {
      Stop(AtStep(std::string("a box raised by the editor: ") + error.what()));
    }
    if (runner_ && !done_) {
      if (!runner_->Tick()) {
        done_ = true;
        const bool personGoesOn =
            desktop_ && options_.script.empty() && options_.frame.empty() && options_.commands.empty();
        if (runner_->Failed()) {
          Stop(runner_->Error());
        } else if (runner_->Quit() || !personGoesOn) {
          if (CloseAtEnd() && !runner_->Quit()) TRV::WIN_AppRequestQuit();
        }
      }
    }
    // A box the run left unanswered whose failure was caught on its way (an alert
    // box raised by a log line) still fails the run.
    if (runner_ && !runner_->Failed() && error_.empty() && win32::ScriptedUser::Failures() != failures)
      Stop(AtStep("a box the run did not answer: " + win32::ScriptedUser::LastError()));
    failuresSeen_ = win32::ScriptedUser::Failures();
    if (desktop_) {
      win32::FlushDisplay();
      // Idle on a desktop: wait a little for the person instead of spinning.
      win32::PumpDisplay(done_ ? 10 : 0);
    }
    sFixedCounter += sFixedIncrement;
    return true;
  }

  void AppShutdown() override {
    // A sound still playing ends with the studio, which waits for the device a
    // bounded time and says, while the log still prints, what the device did.
    win32::SetSoundBackEnd(nullptr);
    sound_->Close();
    if (desktop_) dinput7::FeedFromDisplay(false);
    TRV::ED_Shutdown();
    TRV::PLG_Shutdown();
    TRV::ENT_Shutdown();
    TRV::ORB_Shutdown();
    TRV::LOG_RemoveTarget(stdout_);
    shutDown_ = true;
  }

  int ExitCode() const {
    if (!error_.empty()) return 1;
    if (runner_ && !done_) return 1;
    return shutDown_ ? 0 : 1;
  }
  const std::string& Error() const { return error_; }

 private:
  // The run ends as a person's Exit does: the workspace is closed and the layout
  // of its windows saved in its file. A layout that could not be saved (a full
  // disk, an immutable or read-only file, another program's change) fails the
  // run, naming the file and why; false then.
  bool CloseAtEnd() {
    TRV::WEdMainWindow* main = TRV::ED_GetMainWindow();
    TRV::ROrbWorkspaceFolder* workspace = TRV::ED_GetWorkspace();
    if (!main || !workspace) return true;
    const std::string file = workspace->OrbWorkspaceGetFileName();
    try {
      main->WorkspaceClose(false);
    } catch (const win32::ScriptError& error) {
      Stop(AtStep(std::string("a box raised while the workspace closed: ") + error.what()));
      return false;
    }
    if (!*main->WorkspaceGetCloseFailure()) return true;
    Stop(AtStep("the layout of the workspace's windows was not saved in " + file + ": " +
                main->WorkspaceGetCloseFailure()));
    return false;
  }
  // `why` after the script line of the step the run was in, as a failing step is named.
  std::string AtStep(const std::string& why) const {
    const std::string step = runner_ ? runner_->Begun() : std::string();
    return step.empty() ? why : step + ": " + why;
  }
  void Stop(const std::string& why) {
    error_ = why;
    done_ = true;
    TRV::WIN_AppRequestQuit();
  }

  int argc_;
  char** argv_;
  const Options& options_;
  trved::StepRunner* runner_;
  bool desktop_;
  win32::SystemSound* sound_;  // the sounds the scripts play
  bool done_ = false;
  bool shutDown_ = false;
  uint64_t failuresSeen_ = 0;  // the scripted user's failures at the end of the last tick
  uint32_t stdout_ = 0;
  std::string error_;
};

}  // namespace

// Whether `arg` is a switch of the editor's own: one of the editor's switch words
// after a dash or a slash ("-refrast", "/novss"). Any other word after a dash is an
// unknown option; anything else that starts with a slash is a path, a workspace's
// among them ("/home/ana/Art"), even without a dot.
bool EditorSwitch(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  for (const char* word : {"novss", "refrast"})
    if (strcasecmp(arg.c_str() + 1, word) == 0) return true;
  return false;
}

namespace {

int Run(int argc, char** argv) {
  Options options;
  std::vector<char*> passed{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--script") {
      if (!value(options.script)) return Usage("--script needs a file");
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--alerts") {
      options.alerts = true;
    } else if (arg == "--registry") {
      if (!value(options.registry)) return Usage("--registry needs a file");
    } else if (arg == "--out") {
      if (!value(options.out)) return Usage("--out needs a folder");
    } else if (arg == "--plugins") {
      if (!value(options.plugins)) return Usage("--plugins needs a folder");
    } else if (arg == "--entity") {
      if (!value(options.entity)) return Usage("--entity needs a name");
    } else if (arg == "--frame") {
      if (!value(options.frame)) return Usage("--frame needs a file");
    } else if (arg == "--command") {
      if (i + 2 >= argc) return Usage("--command needs an item and a command line");
      options.commands.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (arg == "--fixed-step") {
      std::string text;
      char* end = nullptr;
      if (!value(text)) return Usage("--fixed-step needs seconds");
      options.fixedStep = std::strtod(text.c_str(), &end);
      if (*end || !(options.fixedStep >= trved::kMinFixedStep && options.fixedStep <= 10.0))
        return Usage("--fixed-step needs seconds from 0.000001 to 10");
    } else if (EditorSwitch(arg)) {
      passed.push_back(argv[i]);  // the editor's own switches
      continue;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg + " (a workspace whose name starts with '-' is given with its folder: ./" +
                    arg + ")")
                       .c_str());
    } else if (options.workspace.empty()) {
      options.workspace = arg;
    } else {
      return Usage(("more than one workspace: " + arg).c_str());
    }
    if (arg != "--headless") passed.push_back(argv[i]);
  }
  if (!options.script.empty() && !options.workspace.empty())
    return Usage("give a workspace or a script, not both");
  // Without either, a person starts the studio: the editor reopens the last
  // workspace when the preferences say so, else it starts with none.
  const bool bare = options.script.empty() && options.workspace.empty();
  if (bare && options.headless) return Usage("give a workspace or a script");
  if (options.workspace.empty() && (!options.entity.empty() || !options.frame.empty() || !options.commands.empty()))
    return Usage("--entity, --command and --frame go with a workspace");

  trved::StepContext context;
  context.out = Absolute(options.out.empty() ? "." : options.out);
  context.fixedStep = options.fixedStep;
  std::vector<trved::Step> steps;
  if (!options.script.empty()) {
    context.scriptDir = FolderOf(Absolute(options.script));
    std::string error;
    if (!trved::ParseScript(options.script, context, steps, error)) {
      std::fprintf(stderr, "TrvEd: %s\n", error.c_str());
      return 2;
    }
  } else if (!bare) {
    auto add = [&](std::string verb, std::vector<std::string> words) {
      steps.push_back({"command line", std::move(verb), std::move(words)});
    };
    add("workspace", {"open", Absolute(options.workspace)});
    if (!options.entity.empty() || !options.frame.empty())
      add("entity", options.entity.empty() ? std::vector<std::string>{} : std::vector<std::string>{options.entity});
    for (const auto& [item, line] : options.commands) add("command", {item, line});
    if (!options.frame.empty()) add("frame", {Absolute(options.frame)});
    for (const trved::Step& step : steps) {
      std::string why;
      if (!trved::CheckStep(step, why)) return Usage(why.c_str());
    }
  }

  // A folder named for the plug-ins is there and is a folder, or the run would go
  // on without them and fail later where a plug-in's menu item is missing.
  if (!options.plugins.empty()) {
    struct stat st;
    if (stat(options.plugins.c_str(), &st) != 0)
      return Usage(("the plug-in folder " + options.plugins + " (--plugins) does not exist").c_str());
    if (!S_ISDIR(st.st_mode))
      return Usage(("the plug-in folder " + options.plugins + " (--plugins) is not a folder").c_str());
  }
  // The folder the run writes in ($OUT) is a folder that takes new files, made
  // when it is missing.
  if (!options.out.empty()) {
    const std::string out = Absolute(options.out);
    const std::string why = win32::WhyNotWritableFolder(out, true);
    if (!why.empty()) return Usage(("--out " + out + ": " + why + "; the run could not write there").c_str());
  }
  // The frame's folder takes a new file (made when it is missing), and the frame is
  // no folder: else the run would open the workspace, keep the preferences and
  // only then fail. What stands at the frame's name otherwise is the step's to judge.
  if (!options.frame.empty()) {
    const std::string frame = Absolute(options.frame);
    struct stat st;
    const std::string why = stat(frame.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                                ? frame + " is a folder"
                                : win32::WhyNotWritableFolder(FolderOf(frame), true);
    if (!why.empty()) return Usage(("--frame " + frame + ": " + why + "; the frame could not be written there").c_str());
  }
  if (!options.registry.empty()) {
    std::string registry = Absolute(options.registry);
    // Where the preferences cannot be kept, nothing is made: not the folders, not
    // the lock, not a workspace of the script's.
    const std::string why = win32::WhyNotSavable(registry, true);
    if (!why.empty())
      return Usage(("--registry " + registry + ": " + why + "; the preferences could not be kept there").c_str());
    std::string folder = FolderOf(registry);
    for (size_t at = 1; at <= folder.size(); ++at)
      if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0700);
    if (!RegStoreUseFile(registry.c_str())) {
      // The store refuses a lock it would have to open through a link.
      const std::string why = "cannot use the registry file " + registry + ": its lock " + registry +
                              ".lock is a link or not a file";
      return Usage(why.c_str());
    }
  }
  if (options.fixedStep > 0.0) {
    sFixedIncrement = static_cast<int64_t>(options.fixedStep * kFixedFrequency + 0.5);
    TRV::TIME_SetSource(&kFixedSource);
  }

  int count = static_cast<int>(passed.size());
  passed.push_back(nullptr);
  bool desktop = false;
  if (options.script.empty() && !options.headless) desktop = win32::ChooseDisplay(count, passed.data());
  if (bare && !desktop) return Usage("give a workspace or a script (the studio without either needs a display)");

  // The sounds the scripts play are heard through the system's sound device. Where
  // none can be opened the first sound says so in the log, and the studio goes on.
  win32::SystemSound sound([](const std::string& line) { TRV::LOG_Logf("%s", line.c_str()); });
  win32::SetSoundBackEnd(&sound);
  trved::StepRunner runner(std::move(steps), context);
  CStudioApp app(count, passed.data(), options, &runner, desktop, &sound);
  TRV::WIN_AppMain(&app);
  win32::SetSoundBackEnd(nullptr);
  sound.Close();
  if (desktop) win32::CloseDisplay();

  int code = app.ExitCode();
  if (!app.Error().empty()) {
    std::fprintf(stderr, "TrvEd: %s\n", app.Error().c_str());
  } else if (runner.Failed()) {
    // A step that failed as it ended the run (out of memory).
    std::fprintf(stderr, "TrvEd: %s\n", runner.Error().c_str());
  } else if (code != 0) {
    // An error that ended the studio from inside a step (memory ran out in an
    // allocator) names the step it cut off and says the error itself; a box that
    // came up after it only followed from it.
    const char* error = TRV::WIN_AppGetError();
    const std::string box = error[0] ? std::string() : win32::ScriptedUser::LastError();
    const std::string step = runner.Interrupted();
    std::fprintf(stderr, "TrvEd: the run ended before its steps did%s%s%s%s%s%s\n", step.empty() ? "" : ", in ",
                 step.c_str(), error[0] ? ": " : "", error, box.empty() ? "" : ": ", box.c_str());
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const int code = programexit::Main("TrvEd", Run, argc, argv);
  // A plug-in's thread still runs in the plug-in's code, and may use anything of
  // the library's or the C++ runtime's: the exit handlers and static destructors
  // would tear that down under it. All the studio had to do is done and said.
  if (TRV::PLG_GetStillLoadedCount() > 0) {
    std::fflush(stderr);
    _exit(code);
  }
  return code;
}
