// The Talkwright program itself, run headless on real files with a played user
// script, as a person's job would run it: its exit code, what it says, and the
// files it leaves, byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Outcome {
  int exitCode = -1;  // -1 when the program did not exit by itself
  int signal = 0;     // the signal that ended it, if one did
  std::string out, err;
};

// Runs the program in folder with --play script and the file, its settings kept
// in the folder; ends it when it runs past a minute.
Outcome Play(const std::string& folder, const std::string& script, const std::string& file) {
  Outcome run;
  const std::string outPath = folder + "/stdout", errPath = folder + "/stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    setenv("TORVA_REGISTRY_FILE", (folder + "/registry").c_str(), 1);
    unsetenv("DISPLAY");
    alarm(60);
    execl(TALKWRIGHT_PROGRAM, TALKWRIGHT_PROGRAM, "--play", script.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

class PlayedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/twplayXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    sample = ReadFile(TRV_TEST_SOURCE_DIR "/../samples/Quest.dlg");
    ASSERT_FALSE(sample.empty());
  }
  void TearDown() override {
    if (system(("rm -rf '" + root + "'").c_str()) != 0) ADD_FAILURE();
  }
  // A fresh folder under the root.
  std::string Folder(const std::string& name) {
    std::string path = root + "/" + name;
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
    return path;
  }
  std::string root, sample;
};

const char kWarning[] = "Warning! All nodes are not being displayed in the dialog";

// A run whose script leaves a box unanswered ends with exit 2 naming the box;
// nothing is saved and nothing crashes (the windows that asked are not torn down
// under it).
TEST_F(PlayedRunTest, AScriptThatLeavesTheOpeningQuestionUnansweredEndsWithExit2NamingIt) {
  struct Case {
    const char* what;
    std::string script;
  } cases[] = {
      {"only dump", "dump\n"},
      {"an empty script", ""},
      {"comments only", "# nothing to do\n\n"},
      {"dump twice, lines ended by carriage returns", "dump\rdump\r"},
  };
  // A section no link reaches, which the tree leaves out: the question comes.
  const std::string loose = sample + "[Aside]\nSpeaker=Tobel\n";
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = Folder("unanswered" + std::to_string(n++));
    WriteFile(folder + "/Quest.dlg", loose);
    WriteFile(folder + "/job.play", c.script);
    Outcome run = Play(folder, folder + "/job.play", "Quest.dlg");
    EXPECT_EQ(run.signal, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.exitCode, 2) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(std::string("message box 'Talkwright' (\"") + kWarning), std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("is waiting for the user, but no user action is scripted"), std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_EQ(ReadFile(folder + "/Quest.dlg"), loose) << c.what;
  }
  // The sample as it is shows every node, its speakers' sections beside Root's
  // tree: a script that answers nothing opens it and ends well.
  for (const Case& c : cases) {
    const std::string folder = Folder("unasked" + std::to_string(n++));
    WriteFile(folder + "/Quest.dlg", sample);
    WriteFile(folder + "/job.play", c.script);
    Outcome run = Play(folder, folder + "/job.play", "Quest.dlg");
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find(kWarning), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(ReadFile(folder + "/Quest.dlg"), sample) << c.what;
  }
}

// A played key acts as a person's key: one the window it reaches acts on goes on,
// and one it takes no action for (nothing bound to it, in the tree and in the
// opening question's box; Escape in that box, which has no Cancel) ends the run
// with exit 2 naming the window, the file left as it was.
TEST_F(PlayedRunTest, AKeyTheWindowTakesNoActionForEndsTheRunNamingTheWindow) {
  const std::string loose = sample + "[Aside]\nSpeaker=Tobel\n";
  struct Case {
    const char* what;
    const std::string& bytes;
    std::string script;
    int exitCode;
    std::string said;  // on standard error; "" for a key that acts
  } const cases[] = {
      {"F12 in the tree", sample, "key F12\ndump\n", 2,
       "the window 'Talkwright - Quest.dlg' took no action for the key F12 (the key reached its SysTreeView32 control "
       "59648)"},
      {"Down in the tree", sample, "key Down\ndump\n", 0, ""},
      {"F12 in the question's box", loose, "key F12\nanswer no\n", 2,
       std::string("the message box 'Talkwright' (\"") + kWarning},
      {"N in the question's box", loose, "key N\n", 0, ""},
      // The box asks Yes or No and has no Cancel: Escape does nothing there.
      {"Escape in the question's box", loose, "key Escape\nanswer no\n", 2,
       std::string("the message box 'Talkwright' (\"") + kWarning},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder("keys" + std::to_string(n++));
    WriteFile(folder + "/Quest.dlg", c.bytes);
    WriteFile(folder + "/job.play", c.script);
    Outcome run = Play(folder, folder + "/job.play", "Quest.dlg");
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.said.empty()) {
      EXPECT_EQ(run.err.find("took no action"), std::string::npos) << run.err;
      continue;
    }
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    const std::string key = c.script.substr(4, c.script.find('\n') - 4);  // "key K\n..."
    EXPECT_NE(run.err.find("took no action for the key " + key), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("caption:"), std::string::npos) << "the step after it did not run";
    EXPECT_EQ(ReadFile(folder + "/Quest.dlg"), c.bytes);
  }
}

// The same conversation with its lines ended by LF, CR LF or a CR alone opens
// with all its nodes and saves to the same lines, in its own line ends.
TEST_F(PlayedRunTest, AConversationWhateverItsLineEndsOpensWholeAndSavesTheSameBytes) {
  auto withEnds = [](const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
  };
  const std::string script = "dump\nkey Ctrl+S\n";
  std::string saved, tree;
  int n = 0;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    const std::string folder = Folder("ends" + std::to_string(n++));
    const std::string bytes = withEnds(sample, end);
    WriteFile(folder + "/Quest.dlg", bytes);
    WriteFile(folder + "/job.play", script);
    Outcome run = Play(folder, folder + "/job.play", "Quest.dlg");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The dump lists the tree: the five nodes of the conversation.
    size_t at = run.out.find("[Root]");
    ASSERT_NE(at, std::string::npos) << run.out;
    for (const char* node : {"[Greet]", "[AskWork]", "[Work]", "[Leave]"})
      EXPECT_NE(run.out.find(node), std::string::npos) << node << " missing from the tree:\n" << run.out;
    const std::string written = ReadFile(folder + "/Quest.dlg");
    if (saved.empty()) saved = written;
    EXPECT_EQ(written, withEnds(saved, end)) << "line ends " << (end[0] == '\r' ? (end[1] ? "CR LF" : "CR") : "LF");
    EXPECT_NE(written.find(withEnds("[PLAYER]\nSpeaker=PLAYER\n", end)), std::string::npos) << written;
  }
}

// A file that is not empty but gives no node is no conversation: the box says
// so, nothing opens (a played run counted on the file: exit 1) and the file stays
// as it was.
TEST_F(PlayedRunTest, AFileThatGivesNoNodeIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"blank lines", "\n  \n\t\n"},
      {"carriage returns only", "\r\r\r"},
      {"keys without a section, CR-only", "Speaker=Tobel\rLongText=Hello\r"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = Folder("nonode" + std::to_string(n++));
    WriteFile(folder + "/Other.dlg", c.bytes);
    WriteFile(folder + "/job.play", "answer ok\nkey Ctrl+S\n");
    Outcome run = Play(folder, folder + "/job.play", "Other.dlg");
    EXPECT_EQ(run.signal, 0) << c.what;
    EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.err;
    EXPECT_EQ(ReadFile(folder + "/Other.dlg"), c.bytes) << c.what;
  }
}

// A path on the command line is a file, an absolute one with a single "/"
// included: it opens, or its "Cannot open" box ends the run, exit 2 while the
// script leaves the box unanswered and 1 (start-up failed) once it is answered.
// Nothing else opens in its place.
TEST_F(PlayedRunTest, AnAbsolutePathIsAFileToOpenNotASwitch) {
  const std::string folder = Folder("absolute");
  WriteFile(folder + "/Quest.dlg", sample);
  // A file at the root that is not there: its name is the temporary folder's own.
  const std::string missing = "/" + root.substr(root.rfind('/') + 1) + ".dlg";
  ASSERT_NE(access(missing.c_str(), F_OK), 0) << missing;
  struct Case {
    const char* what;
    std::string file, script;
    int exitCode;
    const char* err;  // a text the run's errors hold ("" for none)
    const char* document;  // the document the dump shows ("" when the run ends before)
  } cases[] = {
      {"a missing file at the root, its box unanswered", missing, "dump\n", 2,
       "message box 'Talkwright' (\"Cannot open ", ""},
      {"a missing file at the root, its box answered", missing, "answer ok\ndump\n", 1, "", ""},
      {"a file by its absolute path", folder + "/Quest.dlg", "dump\n", 0, "", "document: Quest.dlg"},
  };
  for (const Case& c : cases) {
    WriteFile(folder + "/job.play", c.script);
    Outcome run = Play(folder, folder + "/job.play", c.file);
    EXPECT_EQ(run.signal, 0) << c.what;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    if (*c.err)
      EXPECT_NE(run.err.find(std::string(c.err) + c.file + ": it does not exist.\")"), std::string::npos) << c.what << ": " << run.err;
    if (*c.document) EXPECT_NE(run.out.find(c.document), std::string::npos) << c.what << ": " << run.out;
    // No new, empty document took the file's place.
    EXPECT_EQ(run.out.find("document: Dialog1"), std::string::npos) << c.what << ": " << run.out;
    EXPECT_EQ(ReadFile(folder + "/Quest.dlg"), sample) << c.what;
  }
  EXPECT_NE(access(missing.c_str(), F_OK), 0) << missing << " was made";
}

}  // namespace

// Another program keeps the lock of a file the program writes on its own (this
// test, holding it): the registry's at start, where the file types are
// registered, or Talkwright.INI's at the end, where the recent-file list is kept.
// The program waits a bounded time, once, says which lock and who holds it on
// standard error, leaves that file as it was and does the person's job all the
// same.
TEST_F(PlayedRunTest, AFileWhoseLockAnotherProgramKeepsIsGivenUpInBoundedTimeAndSaid) {
  const std::string folder = Folder("kept");
  WriteFile(folder + "/Quest.dlg", sample);
  WriteFile(folder + "/job.play", "key Ctrl+S\n");
  // A first run makes the registry and the profile file.
  ASSERT_EQ(Play(folder, folder + "/job.play", "Quest.dlg").exitCode, 0);
  struct Case {
    const char* what;
    std::string file, lock;
    const char* said;
  } cases[] = {
      {"the registry's lock at start", folder + "/registry", folder + "/registry.lock",
       "Talkwright: its document types were not registered: the lock on "},
      {"the profile's lock at the end", folder + "/Talkwright.INI", "Talkwright.INI",
       "Talkwright: the list of recent files was not saved in Talkwright.INI: the lock on "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadFile(c.file);
    ASSERT_FALSE(before.empty());
    const int kept = open((c.lock[0] == '/' ? c.lock : folder + "/" + c.lock).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    ASSERT_EQ(flock(kept, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    Outcome run = Play(folder, folder + "/job.play", "Quest.dlg");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(kept);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << "the script ran to its end: " << run.err;
    const std::string said = std::string(c.said) + c.lock + " is held by process " + std::to_string(getpid());
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_LT(took, 30) << "one bounded wait";
    EXPECT_EQ(ReadFile(c.file), before);
  }
}

// Talkwright.INI cannot take the recent-file list (read-only, a link, a folder in
// its place): the list is not kept, standard error says why as it says a lock kept
// by another program, the file stays as it was and the person's job is done.
TEST_F(PlayedRunTest, AProfileThatCannotTakeTheRecentFileListIsSaid) {
  struct Case {
    const char* what;
    std::function<void(const std::string& ini)> prepare;
    const char* said;  // the line on standard error
  } cases[] = {
      {"read-only", [](const std::string& ini) { chmod(ini.c_str(), 0444); },
       "Talkwright: the list of recent files was not saved in Talkwright.INI: it is read-only"},
      {"a link",
       [](const std::string& ini) {
         rename(ini.c_str(), (ini + ".shared").c_str());
         symlink((ini + ".shared").c_str(), ini.c_str());
       },
       "Talkwright: the list of recent files was not saved in Talkwright.INI: it is a link"},
      // A folder is no profile at all: said when the program starts, before any list.
      {"a folder",
       [](const std::string& ini) {
         unlink(ini.c_str());
         mkdir(ini.c_str(), 0700);
       },
       "Talkwright: Talkwright.INI cannot be read (Is a directory); the list of recent files is neither read from it "
       "nor written to it"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder("profile" + std::to_string(n++));
    WriteFile(folder + "/Quest.dlg", sample);
    WriteFile(folder + "/job.play", "key Ctrl+S\n");
    // A first run makes the profile with its list.
    ASSERT_EQ(Play(folder, folder + "/job.play", "Quest.dlg").exitCode, 0);
    const std::string ini = folder + "/Talkwright.INI";
    ASSERT_FALSE(ReadFile(ini).empty());
    c.prepare(ini);
    // What is at the name, as it was: a folder's bytes are none.
    auto now = [&] {
      struct stat st {};
      return lstat(ini.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? std::string("(a folder)") : ReadFile(ini);
    };
    const std::string before = now();
    // Even a list that is the same is written anew, and is refused.
    Outcome run = Play(folder, folder + "/job.play", "Quest.dlg");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << "the script ran to its end: " << run.err;
    EXPECT_NE(run.err.find(std::string(c.said) + "\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(now(), before);
    chmod(ini.c_str(), 0644);
  }
}
