// The editor against files made to hurt it: trees too deep for a call per level
// and too wide for a search per item, start-up files that cannot be opened,
// files too large to read, and what killed saves left behind. Each outcome is a
// clear refusal or a bounded run; time is bounded by counting work, memory by a
// child process's address-space limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>

#include "FullDisk.h"
#include "TalkwrightTestApp.h"
#include "app.h"
#include "mainfrm.h"
#include "win32/FileSave.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The process's address space now, from /proc.
uint64_t AddressSpace() {
  FILE* f = fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (f) {
    if (fscanf(f, "%llu", &pages) != 1) pages = 0;
    fclose(f);
  }
  return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// Runs body allowed `room` bytes of address space beyond what the process has
// (no limit under the address sanitizer, which reserves far more) and ends the
// process with base + body's exit code.
[[noreturn]] void EndBounded(uint64_t room, const std::function<int()>& body, int base = 0) {
  if (!kSanitized) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = AddressSpace() + room;
    setrlimit(RLIMIT_AS, &limit);
  }
  int code = 3;
  try {
    code = body();
  } catch (...) {
    code = 4;  // an exception that got through
  }
  _exit(base + code);
}

// Runs body in a forked child process allowed `room` bytes of address space
// beyond what it has; the child's exit code, or 128 + the signal that ended it.
// The child keeps whatever the allocator holds for the parent, so body may use
// more than `room` where earlier work freed memory.
int RunBounded(uint64_t room, const std::function<int()>& body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) EndBounded(room, body);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A fresh image of this program that ran its bounded work ends with that
// work's exit code plus this, so that one which ran no test at all (exit code
// 0) is not taken for a pass.
constexpr int kRanAfresh = 64;

// Starts a fresh image of this program that runs only the current test, with
// variable=value added to its environment (and folder as its home and temporary
// folder); the test sees the variable and ends in EndBounded with kRanAfresh as
// the base. Unlike a fork, the fresh image holds none of the memory earlier
// tests left behind, so a limit set in it bounds what its work takes. The work's exit code, 128 + the signal
// that ended the image, or -1 when the image ended without running the work.
int RunAfresh(const std::string& variable, const std::string& value, const std::string& folder) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string program = "/proc/self/exe";
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e) {
    std::string setting = *e;
    std::string name = setting.substr(0, setting.find('='));
    // A shard of a sharded run could leave the test out.
    if (name == variable || name == "HOME" || name == "TMPDIR" || name.rfind("GTEST_", 0) == 0) continue;
    settings.push_back(setting);
  }
  settings.push_back(variable + "=" + value);
  settings.push_back("HOME=" + folder);
  settings.push_back("TMPDIR=" + folder);
  std::vector<char*> argv{program.data(), filter.data(), nullptr};
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The test program's own report of the one test would only repeat this one's.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
  int code = WEXITSTATUS(status);
  return code >= kRanAfresh && code < 128 ? code - kRanAfresh : -1;
}

// A process id that no process has: a child that has ended and been reaped.
pid_t DeadProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Takes a scripted run's dump as it comes, keeping only the line count and
// each item line's indent by its text.
class DumpCounter : public std::streambuf {
 public:
  size_t lines = 0;
  std::map<std::string, size_t> indents;

 protected:
  int overflow(int c) override {
    if (c != EOF) Put(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    static const std::string kBlanks(4096, ' ');
    std::streamsize i = 0;
    // Long indents are taken a block at a time.
    while (m_text.empty() && n - i >= 4096 && std::memcmp(s + i, kBlanks.data(), 4096) == 0) {
      m_blanks += 4096;
      i += 4096;
    }
    for (; i < n; ++i) Put(s[i]);
    return n;
  }

 private:
  void Put(char c) {
    if (c == '\n') {
      ++lines;
      if (m_blanks > 0) indents[m_text] = m_blanks;
      m_blanks = 0;
      m_text.clear();
    } else if (c == ' ' && m_text.empty()) {
      ++m_blanks;
    } else {
      m_text += c;
    }
  }
  size_t m_blanks = 0;
  std::string m_text;
};

class HostileFileTest : public AppTest {
 protected:
  // Starts the editor itself; false when start-up failed.
  bool StartEditor(const std::string& path) {
    app = new CTalkwrightApp;
    std::string program = Path("Talkwright"), file = path;
    std::vector<char*> argv{program.data(), file.data()};
    if (!AfxWinInit(static_cast<int>(argv.size()), argv.data())) return false;
    if (!app->InitInstance()) return false;
    ScriptedUser::RunUntilIdle();
    return true;
  }
  // In a fresh image started by RunAfresh: drops this image's own folder (the
  // work is on the starting test's files) and ends with body run under the limit.
  [[noreturn]] void EndAfresh(uint64_t room, const std::function<int()>& body) {
    std::error_code ignored;
    if (chdir(oldFolder.c_str()) == 0) std::filesystem::remove_all(folder, ignored);
    EndBounded(room, body, kRanAfresh);
  }
  CMainFrame* Editor() const { return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; }
  CTalkwrightDoc* Doc() const { return Editor() ? dynamic_cast<CTalkwrightDoc*>(Editor()->GetActiveDocument()) : nullptr; }
  // "[Root]" and then node N<i> for i below n, each linked from its parent(i).
  static std::string Tree(int n, const std::function<int(int)>& parent) {
    std::vector<std::vector<int>> children(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) children[static_cast<size_t>(parent(i))].push_back(i);
    std::string text;
    for (int i = 0; i <= n; ++i) {
      const std::string n = std::to_string(i);
      text += i == 0 ? "[Root]\n" : "[N" + n + "]\nLongText=line " + n + "\nSoundFile=Hostile.N" + n + "\n";
      for (int c : children[static_cast<size_t>(i)])
        text += (i == 0 ? "Conversation=N" : "NextNode=N") + std::to_string(c) + "\n";
      text += "\n";
    }
    return text;
  }
};

TEST_F(HostileFileTest, DeepAndWideTreesOpenWithEveryItemInPlace) {
  struct Case {
    const char* what;
    int nodes;
    std::function<int(int)> parent;
  } cases[] = {
      {"a chain 80,000 deep", 80000, [](int i) { return i - 1; }},
      {"100,000 children of one node", 100000, [](int i) { return i == 1 ? 0 : 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("Hostile.dlg"), Tree(c.nodes, c.parent));
    uint64_t searches = win32::TreeViewSiblingSearches();
    ASSERT_TRUE(StartEditor(Path("Hostile.dlg")));
    ASSERT_NE(Doc(), nullptr);
    CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
    EXPECT_EQ(tree.GetCount(), static_cast<UINT>(c.nodes + 1));
    // Filling never searched a list of siblings: each item went after a known one.
    EXPECT_EQ(win32::TreeViewSiblingSearches(), searches);
    // Every node's item sits under its parent's, in the order of the file.
    std::vector<std::pair<const CNode*, HTREEITEM>> walk{{Doc()->GetNode(0), tree.GetRootItem()}};
    size_t checked = 0;
    while (!walk.empty()) {
      auto [node, item] = walk.back();
      walk.pop_back();
      ASSERT_EQ(reinterpret_cast<const CNode*>(tree.GetItemData(item)), node);
      ++checked;
      HTREEITEM child = tree.GetChildItem(item);
      for (const CNode* n : node->Children()) {
        ASSERT_NE(child, nullptr) << node->GetName().Std();
        walk.emplace_back(n, child);
        child = tree.GetNextSiblingItem(child);
      }
      EXPECT_EQ(child, nullptr);
    }
    EXPECT_EQ(checked, static_cast<size_t>(c.nodes + 1));
    // The scripted run's dump lists every item, indented by its depth.
    DumpCounter dump;
    std::ostream out(&dump);
    mfc::DumpState(out);
    out.flush();
    EXPECT_GT(dump.lines, static_cast<size_t>(c.nodes));
    std::string last = "[N" + std::to_string(c.nodes) + "] line " + std::to_string(c.nodes);
    auto found = dump.indents.find(last);
    ASSERT_NE(found, dump.indents.end());
    EXPECT_EQ(found->second, 2u * (c.nodes == 80000 ? 80001u : 3u));
    // The whole tree goes at once.
    Doc()->UpdateAllViews(nullptr, kHintRemoveNode, Doc()->GetNode(0));
    EXPECT_EQ(tree.GetCount(), 0u);
    app->CloseAllDocuments(TRUE);
    app->m_pMainWnd->DestroyWindow();
    delete app;
    app = nullptr;
    AfxResetApp();
  }
}

// Deleting a node of many children (No: they move up) puts them in its place at
// once, in the model and in the tree: wherever the node stands in a long list of
// its parent's, the delete takes time of the order of the open, never a search of
// that list per child.
TEST_F(HostileFileTest, ANodeOfManyChildrenAnywhereInALongListDeletesInLinearTime) {
  const int wide = 20000;
  struct Case {
    const char* what;
    int middle;  // the node deleted: a child of N1 with `wide` children of its own
  } cases[] = {
      {"the last of its parent's children", wide + 1},
      {"the first of its parent's children", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // N1 has N2..N<wide+1>; the middle one has N<wide+2>..N<2 wide+1>.
    WriteFile(Path("Hostile.dlg"), Tree(2 * wide + 1, [&](int i) { return i == 1 ? 0 : i <= wide + 1 ? 1 : c.middle; }));
    const auto opening = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartEditor(Path("Hostile.dlg")));
    const auto opened = std::chrono::steady_clock::now();
    CTalkwrightDoc* doc = Doc();
    ASSERT_NE(doc, nullptr);
    CNode* hub = doc->FindNode("N1");
    CNode* middle = doc->FindNode("N" + std::to_string(c.middle));
    ASSERT_NE(middle, nullptr);
    std::vector<CNode*> expected;  // the hub's children after the delete
    for (CNode* n : hub->Children()) {
      if (n != middle) expected.push_back(n);
      else expected.insert(expected.end(), middle->Children().rbegin(), middle->Children().rend());
    }
    doc->UpdateNodeViews(kHintSelectNode, middle);
    ASSERT_EQ(doc->GetSelectedNode(), middle);
    ScriptedUser::Queue(user::Answer(IDNO));
    doc->DeleteNode();
    const auto deleted = std::chrono::steady_clock::now();
    EXPECT_EQ(hub->Children(), expected);
    // The tree shows the hub's children as its list holds them.
    CTreeCtrl& tree = doc->GetNodeView()->GetTreeCtrl();
    EXPECT_EQ(tree.GetCount(), static_cast<UINT>(2 * wide + 1));
    HTREEITEM item = tree.GetChildItem(doc->GetNodeView()->FindItem(hub));
    for (const CNode* n : expected) {
      ASSERT_NE(item, nullptr);
      ASSERT_EQ(reinterpret_cast<const CNode*>(tree.GetItemData(item)), n) << n->GetName().Std();
      item = tree.GetNextSiblingItem(item);
    }
    EXPECT_EQ(item, nullptr);
    // A search of the list per child took a hundred times the open here.
    const auto openTime = opened - opening, deleteTime = deleted - opened;
    EXPECT_LT(deleteTime, 5 * openTime + std::chrono::seconds(1))
        << "open " << std::chrono::duration<double>(openTime).count() << " s, delete "
        << std::chrono::duration<double>(deleteTime).count() << " s";
    app->CloseAllDocuments(TRUE);
    app->m_pMainWnd->DestroyWindow();
    delete app;
    app = nullptr;
    AfxResetApp();
    ScriptedUser::Reset();
  }
}

// What stands at the start-up file's name, made by the test.
struct Unopenable {
  const char* what;
  std::function<void(const std::string&)> make;
  const char* why;  // as the box that refuses it says it
};

std::vector<Unopenable> UnopenableFiles() {
  return {
      {"missing", [](const std::string&) {}, "it does not exist"},
      {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "it is not a regular file"},
      {"folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "it is a folder"},
      {"dangling link", [](const std::string& path) { ASSERT_EQ(symlink("/nonexistent/none.dlg", path.c_str()), 0); },
       "it is a link to nothing there"},
  };
}

TEST_F(HostileFileTest, AStartUpFileThatCannotBeOpenedLeavesTheEditorRunningWithoutADocument) {
  int number = 0;
  for (const Unopenable& c : UnopenableFiles()) {
    SCOPED_TRACE(c.what);
    std::string path = Path("Bad" + std::to_string(++number) + ".dlg");
    c.make(path);
    app = new CTalkwrightApp;
    std::string program = Path("Talkwright");
    std::vector<char*> argv{program.data(), path.data()};
    bool running = false;
    size_t documents = 99;
    ScriptedUser::Queue(user::Answer(IDOK), user::Do([&](HWND) {
                          running = AfxGetMainWnd() != nullptr;
                          documents = dynamic_cast<CFrameWnd*>(AfxGetMainWnd())->GetActiveDocument() ? 1 : 0;
                        }),
                        user::Close());
    EXPECT_EQ(AfxWinMain(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_TRUE(running);
    EXPECT_EQ(documents, 0u);
    const win32::ShownBox* box = nullptr;
    for (const win32::ShownBox& b : ScriptedUser::History())
      if (b.text.find("Cannot open") == 0) box = &b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "Cannot open " + path + ": " + c.why + ".");
    delete app;
    app = nullptr;
    AfxResetApp();
    ScriptedUser::Reset();
  }
}

TEST_F(HostileFileTest, AScriptedRunWhoseStartUpFileCannotBeOpenedExitsOne) {
  // "answer ok" closes the box and the run ends as a start-up that failed (1).
  // A script of "dump" alone ends with the box still up: no user could close
  // the main window under it, so the run ends as one whose box found no answer
  // (2), never touching the frame and document that the open was making.
  struct Script {
    const char* text;
    int code;
  } scripts[] = {{"answer ok\ndump\n", 1}, {"dump\n", 2}};
  int number = 0;
  for (const Unopenable& c : UnopenableFiles())
    for (const Script& script : scripts) {
      SCOPED_TRACE(std::string(c.what) + " / " + script.text);
      std::string path = Path("Bad" + std::to_string(++number) + ".dlg");
      c.make(path);
      std::string play = Path("run.play");
      WriteFile(play, script.text);
      int code = RunBounded(uint64_t(1) << 30, [&] {
        app = new CTalkwrightApp;
        std::string program = Path("Talkwright"), flag = "--play";
        std::vector<char*> argv{program.data(), flag.data(), play.data(), path.data()};
        return AfxWinMain(static_cast<int>(argv.size()), argv.data());
      });
      EXPECT_EQ(code, script.code);
    }
}

TEST_F(HostileFileTest, AScriptedPrintThatCannotWriteItsPdfExitsOne) {
  std::string path = Path("Quest.dlg");
  WriteFile(path, "[Root]\nConversation=A\n\n[A]\nSpeaker=Tobel\nLongText=Hello\nSoundFile=Quest.A\n\n");
  struct Case {
    const char* what;
    std::string pdf;
    int code;
  } cases[] = {{"a folder that is not there", Path("none/Quest.pdf"), 1}, {"a new file", Path("Quest.pdf"), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string play = Path("print.play");
    WriteFile(play, "menu View/Script\nmenu File/Print...\nprint " + c.pdf + (c.code ? "\nanswer ok\n" : "\n"));
    int code = RunBounded(uint64_t(1) << 30, [&] {
      app = new CTalkwrightApp;
      std::string program = Path("Talkwright"), flag = "--play";
      std::vector<char*> argv{program.data(), flag.data(), play.data(), path.data()};
      return AfxWinMain(static_cast<int>(argv.size()), argv.data());
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(access(c.pdf.c_str(), F_OK) == 0, c.code == 0);
  }
}

TEST_F(HostileFileTest, AConversationFileOverTheLimitIsRefusedBeforeItIsRead) {
  // Each open runs in a fresh image of this program, where the limit is not
  // eased by memory earlier tests left in this process. Reading any of the file
  // whole would need far more than it may have.
  static const char kOpenBounded[] = "TALKWRIGHT_TEST_OPEN_OVER_THE_LIMIT";
  if (const char* bounded = getenv(kOpenBounded)) {
    const std::string path = bounded;
    EndAfresh(uint64_t(32) << 20, [&] {
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) return 12;
      ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
      CTalkwrightDoc doc;
      if (doc.OnOpenDocument(path.c_str())) return 10;
      if (ScriptedUser::History().empty()) return 11;
      const std::string& text = ScriptedUser::History().back().text;
      std::string expected = "Cannot open " + path + ": the file is " + std::to_string(st.st_size) + " bytes";
      return text.rfind(expected, 0) == 0 ? 0 : 11;
    });
  }
  struct Case {
    const char* what;
    uint64_t size;
  } cases[] = {
      {"one byte over the limit", CTalkwrightDoc::kMaxConversationBytes + 1},
      {"1 GB", uint64_t(1) << 30},
      {"3 GB", uint64_t(3) << 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Path("Sparse.dlg");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(c.size)), 0);
    close(fd);
    EXPECT_EQ(RunAfresh(kOpenBounded, path, folder), 0);
  }
}

// What a save writes, the reader opens: a conversation whose save would pass the
// reader's limit (each LongText gains a SoundFile line) is refused with a box
// naming the limit, and the file on disk stays byte for byte; one that ends
// exactly at the limit is saved and opens again.
TEST_F(HostileFileTest, ASaveNearTheLimitWritesOnlyWhatOpensAgain) {
  const uint64_t limit = CTalkwrightDoc::kMaxConversationBytes;
  // 64 nodes "[Nkk]\nLongText=" + value + "\n\n" on disk; the save adds
  // "SoundFile=Big.Nkk\n": 35 bytes a node besides its value.
  constexpr int kNodes = 64;
  struct Case {
    const char* what;
    uint64_t saved;  // bytes the save would write
    bool saves;
  } cases[] = {
      {"one byte past the limit", limit + 1, false},
      {"exactly at the limit", limit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("Big.dlg");
    const uint64_t values = c.saved - 35 * kNodes;
    std::string old;
    for (int i = 0; i < kNodes; ++i) {
      const uint64_t length = values / kNodes + (i == 0 ? values % kNodes : 0);
      char name[8];
      std::snprintf(name, sizeof name, "N%02d", i);
      old += std::string("[") + name + "]\nLongText=" + std::string(size_t(length), char('a' + i % 26)) + "\n\n";
    }
    ASSERT_LE(old.size(), limit) << "the file opens";
    WriteFile(path, old);
    ScriptedUser::Reset();
    ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    {
      CTalkwrightDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
      EXPECT_EQ(bool(doc.OnSaveDocument(path.c_str())), c.saves);
    }
    if (!c.saves) {
      ASSERT_FALSE(ScriptedUser::History().empty());
      const std::string& text = ScriptedUser::History().back().text;
      EXPECT_EQ(text.rfind("Cannot save " + path + ":", 0), 0u) << text.substr(0, 200);
      EXPECT_NE(text.find(std::to_string(limit) + " bytes (" + std::to_string(limit >> 20) + " MiB)"), std::string::npos)
          << text.substr(0, 200);
      EXPECT_TRUE(ReadFile(path) == old) << "the file on disk is left as it was (and it opened above)";
    } else {
      EXPECT_EQ(uint64_t(ReadFile(path).size()), limit);
      CTalkwrightDoc again;
      EXPECT_TRUE(again.OnOpenDocument(path.c_str())) << "what the save wrote opens";
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
      if (entry.path().filename().string().find(".saving.") != std::string::npos) left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << "no temporary is left";
    unlink(path.c_str());
  }
}

// A conversation saved under a name too long for the save beside it is refused,
// and the box says why, naming the longest name a file is saved under there.
TEST_F(HostileFileTest, ASaveUnderANameTooLongSaysWhy) {
  const std::string path = Path("Quest.dlg");
  WriteFile(path, "[Root]\nConversation=A\n\n[A]\nSpeaker=Tobel\nLongText=Hello\n\n");
  const std::string longName = std::string(251, 'q') + ".dlg";
  const std::string longPath = Path(longName);
  ScriptedUser::Reset();
  ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
  {
    CTalkwrightDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    EXPECT_FALSE(doc.OnSaveDocument(longPath.c_str()));
  }
  ASSERT_FALSE(ScriptedUser::History().empty());
  const std::string& text = ScriptedUser::History().back().text;
  EXPECT_EQ(text.rfind("Cannot save " + longPath + ": the name \"" + longName +
                           "\" is 255 bytes long; a file is saved under a name of at most ",
                       0),
            0u)
      << text;
  EXPECT_FALSE(std::filesystem::exists(longPath));
}

TEST_F(HostileFileTest, APlayScriptOverTheLimitIsRefusedBeforeItIsRead) {
  // Sparse files of zeros: one line of gigabytes, once read until memory ran out.
  const uint64_t sizes[] = {mfc::kMostPlayScriptBytes + 1, uint64_t(1) << 30, (uint64_t(4) << 30) - 2,
                            uint64_t(5) << 30};
  std::string dlg = Path("Quest.dlg");
  const std::string conversation = "[Root]\nConversation=A\n\n[A]\nSpeaker=Tobel\nLongText=Hello\n\n";
  WriteFile(dlg, conversation);
  for (uint64_t size : sizes) {
    SCOPED_TRACE(size);
    std::string play = Path("Sparse.play");
    WriteFile(play, "save " + Path("Other.dlg") + "\n");
    ASSERT_EQ(truncate(play.c_str(), static_cast<off_t>(size)), 0);
    const std::string expected = "cannot read the script " + play + ": the file holds " + std::to_string(size) +
                                 " bytes, more than the " + std::to_string(mfc::kMostPlayScriptBytes) +
                                 " bytes that can be read";
    // Neither the queueing nor a whole run may take more than a few MiB for it.
    EXPECT_EQ(RunBounded(uint64_t(100) << 20, [&] {
                std::string error;
                if (mfc::QueuePlayScript(play.c_str(), error)) return 10;
                return error == expected ? 0 : 11;
              }),
              0);
    EXPECT_EQ(RunBounded(uint64_t(100) << 20, [&] {
                app = new CTalkwrightApp;
                std::string program = Path("Talkwright"), flag = "--play";
                std::vector<char*> argv{program.data(), flag.data(), play.data(), dlg.data()};
                return AfxWinMain(static_cast<int>(argv.size()), argv.data());
              }),
              2);
    // The conversation named beside it is as it was, and nothing was saved.
    EXPECT_EQ(ReadFile(dlg), conversation);
    EXPECT_NE(access(Path("Other.dlg").c_str(), F_OK), 0);
  }
}

TEST_F(HostileFileTest, MemoryRunningOutWhileReadingIsAFailedOpen) {
  if (kSanitized) GTEST_SKIP() << "the address sanitizer needs an unbounded address space";
  // The open runs in a fresh image of this program, with too little room to
  // hold the file's one line: a forked child could grow into what earlier tests
  // in this process freed, and open within its limit.
  static const char kOpenBounded[] = "TALKWRIGHT_TEST_OPEN_BOUNDED";
  if (const char* bounded = getenv(kOpenBounded)) {
    const std::string path = bounded;
    EndAfresh(CTalkwrightDoc::kMaxConversationBytes * 3 / 4, [&] {
      ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
      CTalkwrightDoc doc;
      if (doc.OnOpenDocument(path.c_str())) return 10;
      return !ScriptedUser::History().empty() &&
                     ScriptedUser::History().back().text == "Cannot open " + path + ": out of memory."
                 ? 0
                 : 11;
    });
  }
  // One line a little under the size limit.
  const std::string path = Path("Long.dlg");
  const std::string text = "[Root]\nLongText=" + std::string(CTalkwrightDoc::kMaxConversationBytes - 4096, 'x') + "\n";
  WriteFile(path, text);
  EXPECT_EQ(RunAfresh(kOpenBounded, path, folder), 0);
  EXPECT_TRUE(ReadFile(path) == text) << "the file is kept as it was";
}

TEST_F(HostileFileTest, TemporariesOfKilledSavesGoAtTheNextOpenOrSave) {
  std::string path = Path("Quest.dlg");
  WriteFile(path, "[Root]\nConversation=A\n\n[A]\nLongText=Hello\nSoundFile=Quest.A\n\n");
  std::string prefix = win32::FileSave::TempPrefix(path);
  std::string dead = prefix + std::to_string(DeadProcess()) + ".1";
  std::string live = prefix + std::to_string(getppid()) + ".1";  // a process still running
  for (const char* when : {"open", "save"}) {
    SCOPED_TRACE(when);
    WriteFile(dead, std::string(4096, 'x'));
    WriteFile(live, "y");
    CTalkwrightDoc doc;
    if (std::string(when) == "open") {
      ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    } else {
      Load(doc, ReadFile(path));
      // Read from memory, the file there is unknown to the document: as the save
      // box leaves it when told to replace it.
      win32::NoteReplaceConfirmed(path);
      ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    }
    EXPECT_NE(access(dead.c_str(), F_OK), 0);
    EXPECT_EQ(access(live.c_str(), F_OK), 0);
    unlink(live.c_str());
  }
}

TEST_F(HostileFileTest, StreamedSavesWriteTheBytesOfTheWholeStringWriter) {
  std::mt19937 random(75);
  static const char* const kKeys[] = {"Speaker", "LongText", "ShortText", "AbortNode", "Delay", "Free text", "// note"};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    int nodes = 1 + static_cast<int>(random() % (round < 6 ? 50 : 3000));
    std::string text = "[Root]\n";
    for (int i = 1; i <= nodes; ++i) {
      text += "Conversation=N" + std::to_string(i) + "\n";
      if (random() % 3 == 0) text += "NextNode=N" + std::to_string(1 + random() % nodes) + "\n";
    }
    for (int i = 1; i <= nodes; ++i) {
      text += "[N" + std::to_string(i) + "]\n";
      for (int k = static_cast<int>(random() % 5); k > 0; --k) {
        std::string key = kKeys[random() % 7];
        // Now and then a value longer than any block the writer gathers.
        size_t length = random() % 97 == 0 ? 70000 + random() % 70000 : random() % 40;
        std::string value(length, static_cast<char>('a' + random() % 26));
        text += key == "Free text" ? value + "\n" : key + "=" + value + "\n";
      }
      if (random() % 2) text += "NextNode=N" + std::to_string(1 + random() % nodes) + "\n";
    }
    CTalkwrightDoc doc;
    Load(doc, text);
    std::string path = Path("Round" + std::to_string(round) + ".dlg");
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    EXPECT_EQ(ReadFile(path), WholeStringSave(doc, "Round" + std::to_string(round)));
  }
}

// A save that the system refuses keeps the file on disk byte for byte, and its box
// says why in the save helper's words.
TEST_F(HostileFileTest, ARefusedSaveSaysWhy) {
  const std::string old = "[Greet]\nSpeaker=Tobel\nLongText=Hello\n";
  trv::testing::FullDisk disk(Path("small"));
  struct Case {
    const char* what;
    std::function<std::string()> prepare;  // the path to save to; "" to skip
    std::function<std::string(const std::string& path)> said;
  } cases[] = {
      {"a full disk",
       [&] {
         if (!disk.Mounted()) return std::string();
         const std::string path = disk.Path() + "/Quest.dlg";
         WriteFile(path, old);
         EXPECT_TRUE(disk.Fill());
         return path;
       },
       [](const std::string& path) { return "Cannot save " + path + ": the disk is full."; }},
      {"a read-only file",
       [&] {
         const std::string path = Path("ReadOnly.dlg");
         WriteFile(path, old);
         chmod(path.c_str(), 0444);
         return path;
       },
       [](const std::string& path) { return "Cannot save " + path + ": it is read-only."; }},
      {"a link",
       [&] {
         const std::string path = Path("Link.dlg");
         WriteFile(Path("Shared.dlg"), old);
         symlink(Path("Shared.dlg").c_str(), path.c_str());
         return path;
       },
       [](const std::string& path) {
         return "\"" + path + "\" is a link: it was not written, and the file it names is left as it is.";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.prepare();
    if (path.empty()) {
      std::cout << "[  SKIPPED ] " << c.what << ": " << disk.SkipReason() << "\n";
      continue;
    }
    ScriptedUser::Reset();
    ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    {
      CTalkwrightDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
      doc.SetModifiedFlag(TRUE);
      EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
      EXPECT_TRUE(doc.IsModified());
    }
    ASSERT_FALSE(ScriptedUser::History().empty());
    EXPECT_EQ(ScriptedUser::History().back().text, c.said(path));
    EXPECT_EQ(ReadFile(path), old);
    chmod(path.c_str(), 0644);
  }
}

}  // namespace
}  // namespace twtest
