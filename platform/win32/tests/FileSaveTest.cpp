// Saving through a temporary file in a folder someone else may write to, and
// opening files to read where a FIFO may wait.
#include "win32/FileSave.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

mode_t ModeOf(const std::string& path) {
  struct stat st = {};
  lstat(path.c_str(), &st);
  return st.st_mode;
}

// A process id that surely runs no more.
pid_t DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class FileSaveTest : public ::testing::Test {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/trv-filesave-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    target = dir + "/data.bin";
    victim = dir + "/victim";
    Write(victim, "precious");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  bool Save(const std::string& text, mode_t newMode = 0644) {
    win32::FileSave save;
    // These cases are about the save's own steps: it replaces the file there now.
    bool ok = save.Begin(target, newMode, win32::FileStamp::Of(target)) && save.Write(text.data(), text.size()) &&
              save.Commit();
    error = save.Error();
    isLink = save.TargetIsLink();
    return ok;
  }

  std::string dir, target, victim, error, other;
  bool isLink = false;
};

// Each attack on a save, and what must hold afterwards.
TEST_F(FileSaveTest, AttacksOnASave) {
  const std::string first = dir;  // the fixture's, replaced by each case's own
  struct Case {
    const char* what;
    std::function<void(FileSaveTest&)> plant;
    bool saves;
    std::function<void(FileSaveTest&)> check;
  } cases[] = {
      {"links planted at the temporary names",
       [](FileSaveTest& t) {
         for (int n = 0; n < 64; ++n)
           fs::create_symlink(t.victim, win32::FileSave::TempPrefix(t.target) + std::to_string(getpid()) + "." +
                                            std::to_string(n));
       },
       true,
       [](FileSaveTest& t) {
         EXPECT_FALSE(S_ISLNK(ModeOf(t.target))) << "the target is a file of its own";
         EXPECT_TRUE(S_ISREG(ModeOf(t.target)));
       }},
      {"a read-only target",
       [](FileSaveTest& t) {
         Write(t.target, "old");
         chmod(t.target.c_str(), 0444);
       },
       false,
       [](FileSaveTest& t) {
         EXPECT_EQ(t.error, "Access denied");
         EXPECT_EQ(Read(t.target), "old");
         EXPECT_EQ(ModeOf(t.target) & 07777, 0444u);
       }},
      {"a target with its own mode",
       [](FileSaveTest& t) {
         Write(t.target, "old");
         chmod(t.target.c_str(), 0640);
       },
       true, [](FileSaveTest& t) { EXPECT_EQ(ModeOf(t.target) & 07777, 0640u); }},
      {"a link to a file at the target's name",
       [](FileSaveTest& t) { fs::create_symlink(t.victim, t.target); },
       false,
       [](FileSaveTest& t) {
         EXPECT_TRUE(t.isLink);
         EXPECT_EQ(t.error, "\"" + t.target + "\" is a link: it was not written, and the file it names is left as it is");
         EXPECT_TRUE(S_ISLNK(ModeOf(t.target))) << "the link stays a link";
         EXPECT_EQ(fs::read_symlink(t.target), t.victim);
       }},
      {"a link to nothing at the target's name",
       [](FileSaveTest& t) { fs::create_symlink(t.dir + "/none", t.target); },
       false,
       [](FileSaveTest& t) {
         EXPECT_TRUE(t.isLink);
         EXPECT_TRUE(S_ISLNK(ModeOf(t.target)));
         EXPECT_FALSE(fs::exists(t.dir + "/none")) << "nothing is made where it points";
       }},
      {"a folder at the target's name", [](FileSaveTest& t) { fs::create_directory(t.target); }, false,
       [](FileSaveTest& t) { EXPECT_TRUE(fs::is_directory(t.target)); }},
      {"stale temporaries of a killed save",
       [](FileSaveTest& t) {
         Write(win32::FileSave::TempPrefix(t.target) + std::to_string(DeadPid()) + ".3", "stale");
         Write(win32::FileSave::TempPrefix(t.target) + "1.4", "pid 1 still runs");
         t.other = t.dir + "/other.bin.saving." + std::to_string(DeadPid()) + ".1";
         Write(t.other, "another target's");
       },
       true,
       [](FileSaveTest& t) {
         int left = 0;
         for (const auto& entry : fs::directory_iterator(t.dir)) {
           std::string name = entry.path().filename().string();
           if (name.rfind("data.bin.saving.", 0) == 0) {
             ++left;
             EXPECT_EQ(name, "data.bin.saving.1.4") << "only the live owner's is kept";
           }
         }
         EXPECT_EQ(left, 1);
         EXPECT_TRUE(fs::exists(t.other)) << "another target's temporaries wait for its own save";
       }},
      {"a link left at a stale temporary's name",
       [](FileSaveTest& t) {
         t.other = win32::FileSave::TempPrefix(t.target) + std::to_string(DeadPid()) + ".7";
         fs::create_symlink(t.victim, t.other);
       },
       true,
       [](FileSaveTest& t) {
         EXPECT_FALSE(fs::is_symlink(t.other)) << "the link itself is removed";
         EXPECT_TRUE(fs::exists(t.victim)) << "what it names is not";
       }},
      {"names that only look like stale temporaries",
       [](FileSaveTest& t) {
         const std::string dead = std::to_string(DeadPid());
         for (const std::string& name : {"data.bin.saving." + dead, "data.bin.saving." + dead + ".",
                                          "data.bin.saving." + dead + ".1x", "data.bin.saving.x" + dead + ".1",
                                          "data.binx.saving." + dead + ".1", "xdata.bin.saving." + dead + ".1"})
           Write(t.dir + "/" + name, "not a temporary of ours");
       },
       true,
       [](FileSaveTest& t) {
         int kept = 0;
         for (const auto& entry : fs::directory_iterator(t.dir))
           if (entry.path().filename().string().find(".saving.") != std::string::npos) ++kept;
         EXPECT_EQ(kept, 6) << "only names of the temporaries' own form are removed";
       }},
  };
  // Each attack holds for a save on its own and for one of a batch of saves.
  for (bool inBatch : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (inBatch ? " (in a batch)" : ""));
      TearDown();  // the folder made before this case goes first
      SetUp();
      std::optional<win32::FileSave::StaleTempBatch> batch;
      if (inBatch) batch.emplace();
      c.plant(*this);
      EXPECT_EQ(Save("new content"), c.saves);
      EXPECT_EQ(Read(victim), "precious") << "a file the save was lured to is untouched";
      if (c.saves) {
        EXPECT_EQ(Read(target), "new content");
      }
      c.check(*this);
      batch.reset();
      TearDown();
    }
  }
  EXPECT_FALSE(fs::exists(first)) << "no folder of the test stays behind";
}

// Within a batch the folder is listed by its first save: every target of the
// folder then finds its own stale temporaries (and only those) without another
// listing. A temporary a save killed during the batch left is removed by the
// first save of its target after the batch.
TEST_F(FileSaveTest, ABatchListsAFolderOnceForAllItsTargets) {
  const std::string names[] = {"a.orb", "b.orb", "c.orb"};
  auto stale = [&](const std::string& name, const std::string& counter) {
    return win32::FileSave::TempPrefix(dir + "/" + name) + std::to_string(DeadPid()) + "." + counter;
  };
  auto save = [&](const std::string& name) {
    win32::FileSave save;
    return save.Begin(dir + "/" + name, 0644, win32::FileStamp::Of(dir + "/" + name)) && save.Write("new", 3) &&
           save.Commit();
  };
  std::string before[3], during;
  for (int i = 0; i < 3; ++i) Write(before[i] = stale(names[i], "1"), "stale");
  const std::string live = win32::FileSave::TempPrefix(dir + "/b.orb") + "1.2";  // pid 1 still runs
  Write(live, "live");
  {
    win32::FileSave::StaleTempBatch batch;
    ASSERT_TRUE(save("a.orb"));
    EXPECT_FALSE(fs::exists(before[0])) << "the first save's own";
    EXPECT_TRUE(fs::exists(before[1]) && fs::exists(before[2])) << "the other targets' wait for their saves";
    Write(during = stale("b.orb", "9"), "left while the batch ran");
    ASSERT_TRUE(save("b.orb"));
    EXPECT_FALSE(fs::exists(before[1])) << "found in the batch's one listing";
    EXPECT_TRUE(fs::exists(during)) << "the folder is not listed again";
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(before[2]));
  }
  ASSERT_TRUE(save("b.orb"));
  EXPECT_FALSE(fs::exists(during)) << "the next save after the batch lists the folder again";
  EXPECT_TRUE(fs::exists(live)) << "a live owner's temporary is never removed";
  EXPECT_TRUE(fs::exists(before[2])) << "c.orb was never saved";
  EXPECT_EQ(Read(victim), "precious");
}

// One rule for which temporaries are stale, whether a save looks for its own
// target's or the owner of a folder clears the whole folder at once: only names
// of the temporaries' form whose owner process is gone, a link among them
// removed itself. The folder's owner also clears other targets' (it is the only
// writer there). Saves of such a folder do not look: a stale temporary waits
// for the owner.
TEST_F(FileSaveTest, StaleTemporariesOneRuleForASaveAndForTheFoldersOwner) {
  const std::string first = dir;  // the fixture's, replaced by each case's own
  struct Row {
    const char* what;
    std::function<std::string(FileSaveTest&)> plant;  // the name made, in dir
    bool bySave;                                       // removed by the target's own save
    bool byOwner;                                      // removed by the folder's owner
  };
  auto temp = [](const std::string& target, const std::string& rest) {
    return win32::FileSave::TempPrefix(target) + rest;
  };
  const Row rows[] = {
      {"a killed save's", [&](FileSaveTest& t) { return temp(t.target, std::to_string(DeadPid()) + ".3"); }, true,
       true},
      {"a living process's", [&](FileSaveTest& t) { return temp(t.target, "1.4"); }, false, false},
      {"this process's own", [&](FileSaveTest& t) { return temp(t.target, std::to_string(getpid()) + ".5"); },
       false, false},
      {"without a counter", [&](FileSaveTest& t) { return temp(t.target, std::to_string(DeadPid())); }, false,
       false},
      {"with an empty counter", [&](FileSaveTest& t) { return temp(t.target, std::to_string(DeadPid()) + "."); },
       false, false},
      {"with a counter not of digits",
       [&](FileSaveTest& t) { return temp(t.target, std::to_string(DeadPid()) + ".1x"); }, false, false},
      {"with an owner not of digits",
       [&](FileSaveTest& t) { return temp(t.target, "x" + std::to_string(DeadPid()) + ".1"); }, false, false},
      {"another target's of a killed save",
       [&](FileSaveTest& t) { return temp(t.dir + "/other.bin", std::to_string(DeadPid()) + ".1"); }, false, true},
      {"another target's of a living process", [&](FileSaveTest& t) { return temp(t.dir + "/other.bin", "1.2"); },
       false, false},
  };
  for (bool owner : {false, true}) {
    for (bool link : {false, true}) {
      TearDown();  // the folder made before this case goes first
      SetUp();
      std::vector<std::string> planted;
      for (const Row& row : rows) {
        planted.push_back(row.plant(*this));
        if (link) fs::create_symlink(victim, planted.back());
        else Write(planted.back(), "temporary");
      }
      if (owner) {
        // The owner's saves do not look: every temporary is still there after one.
        win32::FileSave save;
        ASSERT_TRUE(save.BeginWithMode(target, 0600, win32::FileSave::StaleTemps::kByFolderOwner));
        ASSERT_TRUE(save.Write("new", 3) && save.Commit());
        for (const std::string& name : planted) EXPECT_TRUE(fs::is_symlink(name) || fs::exists(name)) << name;
        int expected = 0;
        for (const Row& row : rows) expected += row.byOwner;
        EXPECT_EQ(win32::FileSave::RemoveStaleTempsInFolder(dir), expected);
      } else {
        ASSERT_TRUE(Save("new"));
      }
      EXPECT_EQ(Read(target), "new");
      for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::string(rows[i].what) + (owner ? ", by the folder's owner" : ", by the target's save") +
                     (link ? ", a link" : ""));
        const bool removed = owner ? rows[i].byOwner : rows[i].bySave;
        EXPECT_EQ(fs::is_symlink(planted[i]) || fs::exists(planted[i]), !removed) << planted[i];
      }
      EXPECT_EQ(Read(victim), "precious") << "what a link names is never removed";
      TearDown();
    }
  }
  EXPECT_EQ(win32::FileSave::RemoveStaleTempsInFolder("/nonexistent-folder-of-no-one"), 0);
  EXPECT_FALSE(fs::exists(first)) << "no folder of the test stays behind";
}

TEST_F(FileSaveTest, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  Write(target, "old");
  {
    win32::FileSave save;
    ASSERT_TRUE(save.Begin(target, 0644, win32::FileStamp::Of(target)));
    ASSERT_TRUE(save.Write("half", 4));
    EXPECT_TRUE(fs::exists(save.TempPath()));
    // Abandoned without a commit, as a failing writer does.
  }
  EXPECT_EQ(Read(target), "old");
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
  // A new file gets the mode asked for, whatever the umask.
  mode_t old = umask(077);
  fs::remove(target);
  EXPECT_TRUE(Save("fresh", 0644));
  umask(old);
  EXPECT_EQ(ModeOf(target) & 07777, 0644u);
}

// A save of a new file puts it in place only where nothing has appeared since it
// began: what another writer made meanwhile is left as that writer made it.
TEST_F(FileSaveTest, ANewFileIsPutOnlyWhereNothingIs) {
  const std::string first = dir;  // the fixture's, replaced by each case's own
  struct Case {
    const char* what;
    std::function<void(FileSaveTest&)> appear;  // between Begin and the commit
    bool saves;
  } cases[] = {
      {"nothing appears", [](FileSaveTest&) {}, true},
      {"another writer's file appears", [](FileSaveTest& t) { Write(t.target, "theirs"); }, false},
      {"a link appears", [](FileSaveTest& t) { fs::create_symlink(t.victim, t.target); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();  // the folder made before this case goes first
    SetUp();
    win32::FileSave save;
    ASSERT_TRUE(save.Begin(target, 0644, win32::FileStamp()));
    ASSERT_TRUE(save.Write("mine", 4));
    c.appear(*this);
    bool existed = true;
    EXPECT_EQ(save.CommitNew(existed), c.saves);
    EXPECT_EQ(existed, !c.saves);
    EXPECT_EQ(Read(victim), "precious");
    if (c.saves) EXPECT_EQ(Read(target), "mine");
    if (std::string(c.what) == "another writer's file appears") EXPECT_EQ(Read(target), "theirs");
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
    TearDown();
  }
  EXPECT_FALSE(fs::exists(first)) << "no folder of the test stays behind";
}

// Opening a FIFO with no writer must not wait; other non-files are refused too.
TEST_F(FileSaveTest, OnlyRegularFilesAreOpenedForReading) {
  alarm(10);  // a read that blocks ends the test as a failure instead of a hang
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool opens;
  } cases[] = {{victim, true}, {fifo, false}, {dir, false}, {"/dev/null", false}, {dir + "/missing", false}};
  for (const Case& c : cases) {
    int fd = win32::OpenRegularFileRead(c.path.c_str());
    EXPECT_EQ(fd >= 0, c.opens) << c.path;
    if (fd >= 0) {
      char buffer[16] = {};
      EXPECT_EQ(read(fd, buffer, sizeof buffer), 8) << "reads normally";
      close(fd);
    }
  }
  alarm(0);
}

// A bounded whole read: the limit is checked before reading, a sparse file that
// claims far more than it holds is not read, and non-files are refused unwaited.
TEST_F(FileSaveTest, ReadingAWholeFileRefusesNonFilesAndFilesOverTheLimit) {
  alarm(10);
  std::string fifo = dir + "/fifo", sparse = dir + "/sparse", exact = dir + "/exact";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Write(exact, std::string(100, 'x'));
  {
    int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(1) << 32), 0);  // 4 GiB of nothing
    close(fd);
  }
  struct Case {
    std::string path;
    size_t limit;
    int error;  // 0: read
    std::string bytes;
  } cases[] = {{victim, 8, 0, "precious"},        {exact, 100, 0, std::string(100, 'x')},
               {exact, 99, EFBIG, ""},            {sparse, 1 << 20, EFBIG, ""},
               {fifo, 1 << 20, EINVAL, ""},       {"/dev/zero", 1 << 20, EINVAL, ""},
               {dir, 1 << 20, EISDIR, ""},        {dir + "/missing", 1 << 20, ENOENT, ""}};
  for (const Case& c : cases) {
    std::string bytes = "stale";
    errno = 0;
    EXPECT_EQ(win32::ReadRegularFile(c.path.c_str(), c.limit, bytes), c.error == 0) << c.path;
    if (c.error) {
      EXPECT_EQ(errno, c.error) << c.path;
    }
    EXPECT_EQ(bytes, c.bytes) << c.path;
  }
  alarm(0);
}

}  // namespace
