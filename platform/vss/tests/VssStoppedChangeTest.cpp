// A change of the store stopped at each of its steps (the process killed, as a
// crash or a power cut would stop it), then the database opened again by the
// same user: the store and the local copy agree, an edit is never lost, and an
// add leaves one item or none. Each change runs in a child process that the
// store's step counter kills (TRV_VSS_STOP_AFTER); the rounds go on until a
// change runs to its end, so that every step is a place it stopped once.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "VssTestSupport.h"
#include "vss/SsAuto.h"
#include "vss/VssStore.h"

namespace {

using vsstest::Bstr;
using vsstest::ReadFile;
using vsstest::Ref;
using vsstest::WriteFile;

bool Writable(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

// Runs `change` in a child process killed right after its `step`-th step; true
// when it was killed there, false when it ended before (it has fewer steps).
bool StoppedAfter(int step, const std::function<void()>& change) {
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv("TRV_VSS_STOP_AFTER", std::to_string(step).c_str(), 1);
    change();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Each round a database of its own in `mRoot/roundN`: the file $/Body.orb at
// version 2 ("one", then "two"), its working folder `work`, alice's.
class VssStoppedChange : public vsstest::ScratchDatabase {
 protected:
  void NewRound(int round) {
    mDb = mRoot + "/round" + std::to_string(round);
    mLocal = mDb + "-work/Body.orb";
    std::filesystem::create_directories(mDb + "-work");
    ASSERT_TRUE(VssStoreCreateDatabase(mDb.c_str(), "Stopped"));
    ASSERT_TRUE(VssStoreSetUser(mDb.c_str(), "alice", "wonder", 1));
    Ref<IVSSDatabase> db(OpenAs());
    ASSERT_TRUE(db);
    Ref<IVSSItem> root(Item(db.p, "$/"));
    ASSERT_EQ(root->put_LocalSpec(Bstr(mDb + "-work")), S_OK);
    WriteFile(mLocal, "one");
    Ref<IVSSItem> added;
    ASSERT_EQ(root->Add(Bstr(mLocal), Bstr(""), VSSFLAG_USERROYES, &added), S_OK);
    ASSERT_EQ(added->Checkout(Bstr(""), Bstr(mLocal), 0), S_OK);
    WriteFile(mLocal, "two");
    ASSERT_EQ(added->Checkin(Bstr(""), Bstr(mLocal), 0), S_OK);
    ASSERT_FALSE(Writable(mLocal));
  }

  // The database of the round, opened as alice: what a stopped change left is
  // settled here. Its words in `said`.
  IVSSDatabase* OpenAs(std::string* said = nullptr) {
    IVSSDatabase* db = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_ALL, IID_IVSSDatabase, (void**)&db), S_OK);
    SetErrorInfo(0, nullptr);
    testing::internal::CaptureStderr();
    const HRESULT hr = db->Open(Bstr(mDb + "/srcsafe.ini"), Bstr("alice"), Bstr("wonder"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hr, S_OK) << log;
    if (said) *said = vsstest::ErrorText();
    return db;
  }

  // Whether alice holds $/Body.orb checked out.
  bool HeldByAlice(IVSSDatabase* db) {
    Ref<IVSSItem> file(Item(db, "$/Body.orb"));
    LONG status = -1;
    EXPECT_TRUE(file) << "the file's record reads";
    if (file) {
      EXPECT_EQ(file->get_IsCheckedOut(&status), S_OK);
    }
    return status == VSSFILE_CHECKEDOUT_ME;
  }

  LONG Version(IVSSDatabase* db, const std::string& spec) {
    Ref<IVSSItem> file(Item(db, spec));
    LONG version = 0;
    if (file) file->get_VersionNumber(&version);
    return version;
  }

  // The names of the records of the data folder that hold `name`.
  int RecordsNamed(const std::string& name) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mDb + "/data")) {
      const std::string file = entry.path().filename().string();
      if (file.size() == 13 && file.substr(8) == ".item" &&
          ReadFile(entry.path().string()).find("Name=\"" + name + "\"") != std::string::npos)
        ++found;
    }
    return found;
  }

  // Runs `change` (on a database opened in the child) stopped after each step
  // in turn, each round on a database of its own made by `prepare`, and
  // `check`s what the next log-in leaves. The number of steps the change has.
  int EachStop(const std::function<void()>& prepare, const std::function<void(IVSSItem*)>& change,
               const std::function<void(IVSSDatabase*, const std::string&)>& check, const char* spec = "$/Body.orb") {
    int step = 1;
    for (;; ++step) {
      SCOPED_TRACE("stopped after step " + std::to_string(step));
      NewRound(step);
      prepare();
      const bool stopped = StoppedAfter(step, [&] {
        Ref<IVSSDatabase> db(OpenAs());
        Ref<IVSSItem> item(Item(db.p, spec));
        if (item) change(item.p);
      });
      std::string said;
      Ref<IVSSDatabase> db(OpenAs(&said));
      check(db.p, said);
      // Settled: no change is left half done.
      for (const auto& entry : std::filesystem::directory_iterator(mDb + "/data"))
        EXPECT_EQ(entry.path().filename().string().rfind("intent-", 0), std::string::npos) << entry.path();
      if (!stopped) break;
      if (step > 40) {
        ADD_FAILURE() << "the change did not end";
        break;
      }
    }
    return step;
  }

  // Alice's check-out of $/Body.orb, and an edit of the copy ("three").
  void CheckOutAndEdit() {
    Ref<IVSSDatabase> db(OpenAs());
    Ref<IVSSItem> file(Item(db.p, "$/Body.orb"));
    ASSERT_EQ(file->Checkout(Bstr(""), Bstr(mLocal), 0), S_OK);
    WriteFile(mLocal, "three");
  }

  // The version files of the data folder that no record names.
  std::vector<std::string> VersionsWithoutRecord() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(mDb + "/data")) {
      const std::string file = entry.path().filename().string();
      if (file.size() > 10 && file.substr(8, 2) == ".v" && file.find(".unrecorded") == std::string::npos &&
          !std::filesystem::exists(mDb + "/data/" + file.substr(0, 8) + ".item"))
        found.push_back(file);
    }
    return found;
  }

  std::string mDb, mLocal;
};

// A check-out fetching version 2 over a copy of version 1: checked out, the
// copy is writable and holds version 2; else it is as it was, read-only.
TEST_F(VssStoppedChange, CheckOut) {
  const int steps = EachStop(
      [&] {
        std::filesystem::permissions(mLocal, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        WriteFile(mLocal, "one");
        std::filesystem::permissions(mLocal, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
      },
      [&](IVSSItem* file) { file->Checkout(Bstr(""), Bstr(mLocal), 0); },
      [&](IVSSDatabase* db, const std::string& said) {
        if (HeldByAlice(db)) {
          EXPECT_TRUE(Writable(mLocal)) << said;
          EXPECT_EQ(ReadFile(mLocal), "two");
        } else {
          EXPECT_FALSE(Writable(mLocal));
          EXPECT_EQ(ReadFile(mLocal), "one");
        }
      });
  EXPECT_GE(steps, 4) << "intent, record, copy, intent removed";
}

// A check-out over a copy that holds the newest version already, read-only:
// checked out, the copy is writable; else it is read-only still.
TEST_F(VssStoppedChange, CheckOutOverTheNewest) {
  EachStop([] {}, [&](IVSSItem* file) { file->Checkout(Bstr(""), Bstr(mLocal), 0); },
           [&](IVSSDatabase* db, const std::string& said) {
             EXPECT_EQ(Writable(mLocal), HeldByAlice(db)) << said;
             EXPECT_EQ(ReadFile(mLocal), "two");
           });
}

// A check-in of an edit: either the new version is stored and the copy is
// read-only, or nothing is stored and the copy stays checked out, writable,
// with the edit; no file of version 3 is left that no record names.
TEST_F(VssStoppedChange, CheckIn) {
  const int steps = EachStop(
      [&] { CheckOutAndEdit(); },
      [&](IVSSItem* file) { file->Checkin(Bstr(""), Bstr(mLocal), 0); },
      [&](IVSSDatabase* db, const std::string& said) {
        EXPECT_EQ(ReadFile(mLocal), "three") << "the edit is kept";
        if (Version(db, "$/Body.orb") == 3) {
          EXPECT_FALSE(HeldByAlice(db));
          EXPECT_FALSE(Writable(mLocal)) << said;
        } else {
          EXPECT_EQ(Version(db, "$/Body.orb"), 2);
          EXPECT_TRUE(HeldByAlice(db));
          EXPECT_TRUE(Writable(mLocal));
          EXPECT_FALSE(std::filesystem::exists(mDb + "/data/00000002.v3")) << "a version no record names";
        }
      });
  EXPECT_GE(steps, 4) << "intent, version, record, mode, intent removed";
}

// An undo of a check-out holding an edit: either undone, the copy read-only
// with version 2, or still checked out with the edit; never undone with the
// edit still there, nor the edit gone with the check-out kept.
TEST_F(VssStoppedChange, UndoCheckOut) {
  const int steps = EachStop(
      [&] { CheckOutAndEdit(); },
      [&](IVSSItem* file) { file->UndoCheckout(Bstr(mLocal), 0); },
      [&](IVSSDatabase* db, const std::string& said) {
        if (HeldByAlice(db)) {
          EXPECT_TRUE(Writable(mLocal));
          EXPECT_EQ(ReadFile(mLocal), "three") << said;
        } else {
          EXPECT_FALSE(Writable(mLocal));
          EXPECT_EQ(ReadFile(mLocal), "two");
        }
      });
  EXPECT_GE(steps, 4) << "intent, record, copy, intent removed";
}

// An add: either the project lists one item of the name, whose first version is
// the file, and the copy is read-only; or the database holds no record of the
// name and the copy is as it was; a second Add then makes exactly one item.
TEST_F(VssStoppedChange, Add) {
  std::string added;
  const int steps = EachStop(
      [&] {
        added = mDb + "-work/New.orb";
        WriteFile(added, "new");
      },
      [&](IVSSItem* root) {
        Ref<IVSSItem> item;
        root->Add(Bstr(added), Bstr(""), VSSFLAG_USERROYES, &item);
      },
      [&](IVSSDatabase* db, const std::string& said) {
        EXPECT_EQ(ReadFile(added), "new");
        if (Version(db, "$/New.orb") == 1) {
          EXPECT_FALSE(Writable(added)) << said;
        } else {
          EXPECT_EQ(RecordsNamed("New.orb"), 0) << "an item no project lists";
          EXPECT_TRUE(Writable(added));
          Ref<IVSSItem> root(Item(db, "$/"));
          Ref<IVSSItem> again;
          EXPECT_EQ(root->Add(Bstr(added), Bstr(""), VSSFLAG_USERROYES, &again), S_OK) << said;
        }
        EXPECT_EQ(RecordsNamed("New.orb"), 1);
        EXPECT_EQ(VersionsWithoutRecord(), std::vector<std::string>()) << "a version no record names is left";
        Ref<IVSSItem> item(Item(db, "$/New.orb"));
        Bstr local(added);
        ASSERT_TRUE(item);
        Ref<IVSSItem> root(Item(db, "$/"));
        IVSSItems* children = nullptr;
        ASSERT_EQ(root->get_Items(VARIANT_FALSE, &children), S_OK);
        LONG count = 0;
        children->get_Count(&count);
        children->Release();
        EXPECT_EQ(count, 2) << "Body.orb and New.orb";
      },
      "$/");
  EXPECT_GE(steps, 6) << "counter, intent, version, record, project, mode, intent removed";
}

}  // namespace
