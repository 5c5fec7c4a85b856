// What the store refuses, and that a refusal changes nothing: a database on a
// full or read-only disk, a newest version file written over in place, version
// counters at their end, names longer than a copy can be written under, a lock
// another program keeps, and a rename of a file somebody holds. Each case looks
// at the store's files, the local copy's bytes and mode, the check-out, the
// result and the words that name the file. And what the store does but cannot
// finish: a local copy whose mode cannot be set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "LockKeeper.h"
#include "VssTestSupport.h"
#include "vss/SsAuto.h"
#include "vss/VssStore.h"

namespace {

using win32test::LockKeeper;

using vsstest::Bstr;
using vsstest::ErrorText;
using vsstest::OwnDisk;
using vsstest::ReadFile;
using vsstest::Ref;
using vsstest::WriteFile;

namespace fs = std::filesystem;

constexpr LONG kCheckOutFlags = VSSFLAG_CHKEXCLUSIVEYES | VSSFLAG_GETYES | VSSFLAG_USERRONO;

// A local copy as a person sees it: its bytes and whether it may be written.
struct Copy {
  std::string bytes;
  bool writable = false;
  bool operator==(const Copy&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Copy& c) {
  return out << '"' << c.bytes << '"' << (c.writable ? " writable" : " read-only");
}

Copy CopyAt(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {"(missing)", false};
  return {ReadFile(path), (st.st_mode & S_IWUSR) != 0};
}

// Every file of a store's data folder but its lock, with its bytes.
std::map<std::string, std::string> StoreFiles(const std::string& db) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(db + "/data"))
    if (entry.path().filename() != "lock") files[entry.path().filename().string()] = ReadFile(entry.path().string());
  return files;
}

class VssRefusals : public vsstest::ScratchDatabase {
 protected:
  LONG CheckedOut(IVSSItem* item) {
    LONG s = -1;
    EXPECT_EQ(item->get_IsCheckedOut(&s), S_OK);
    return s;
  }
  // A database in `folder` with alice and bob, whose $/Art has the working
  // folder `work`/Art and holds Body.orb ("version one"; the copy read-only).
  void MakeStore(const std::string& folder, const std::string& work) {
    mDbFolder = folder;
    ASSERT_TRUE(VssStoreCreateDatabase(folder.c_str(), "Refusals"));
    ASSERT_TRUE(VssStoreSetUser(folder.c_str(), "alice", "wonder", 10));
    ASSERT_TRUE(VssStoreSetUser(folder.c_str(), "bob", "builder", 10));
    Ref<IVSSDatabase> db(Open("alice", "wonder"));
    ASSERT_TRUE(db);
    Ref<IVSSItem> root(Item(db.p, "$/"));
    ASSERT_TRUE(root);
    Ref<IVSSItem> art;
    ASSERT_EQ(root->NewSubproject(Bstr("Art"), Bstr(""), &art), S_OK);
    ASSERT_EQ(root->put_LocalSpec(Bstr(work)), S_OK);
    fs::create_directories(work + "/Art");
    WriteFile(work + "/Art/Body.orb", "version one");
    Ref<IVSSItem> body;
    ASSERT_EQ(art->Add(Bstr(work + "/Art/Body.orb"), Bstr("first"), VSSFLAG_USERROYES, &body), S_OK);
  }
  // The stderr of `act`, which is run.
  static std::string LogOf(const std::function<void()>& act) {
    testing::internal::CaptureStderr();
    act();
    return testing::internal::GetCapturedStderr();
  }
};

// A store whose disk is full or read-only: Check Out, Check In, Undo Check Out
// and Add each refuse with the system's reason (as the result's error number),
// the log names the store file that could not be written, and nothing changes:
// not the store's files, not the check-out, not the local copy's bytes or mode
// (a check-out never leaves a writable copy nobody holds; an undo never drops
// the edit).
TEST_F(VssRefusals, AStoreThatCannotBeWrittenChangesNothingAndSaysWhy) {
  enum class Command { kCheckOut, kCheckIn, kUndo, kAdd };
  struct Case {
    const char* what;
    bool readOnly;  // else full
    Command command;
    const char* logged;  // a part of the path the log names
  } cases[] = {
      // The first file a change of several steps writes is what it is about to do.
      {"check out, full", false, Command::kCheckOut, "/data/intent-"},
      {"check in, full", false, Command::kCheckIn, "/data/intent-"},
      {"undo, full", false, Command::kUndo, "/data/intent-"},
      {"add, full", false, Command::kAdd, "/data/next"},
      {"check out, read-only", true, Command::kCheckOut, "/data/lock"},
      {"check in, read-only", true, Command::kCheckIn, "/data/lock"},
      {"undo, read-only", true, Command::kUndo, "/data/lock"},
      {"add, read-only", true, Command::kAdd, "/data/lock"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    const std::string folder = mRoot + "/disk" + std::to_string(round), work = mWork + std::to_string(round);
    OwnDisk disk(folder, 256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
    MakeStore(folder + "/db", work);
    Ref<IVSSDatabase> db(Open("alice", "wonder"));
    ASSERT_TRUE(db);
    Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb")), art(Item(db.p, "$/Art"));
    ASSERT_TRUE(body && art);
    const std::string local = work + "/Art/Body.orb", added = work + "/Art/Head.orb";
    if (c.command == Command::kCheckIn || c.command == Command::kUndo) {
      ASSERT_EQ(body->Checkout(nullptr, Bstr(local), kCheckOutFlags), S_OK);
      WriteFile(local, "alice's edit");
    }
    WriteFile(added, "a new file");
    const LONG state = CheckedOut(body.p);
    const std::map<std::string, std::string> store = StoreFiles(mDbFolder);
    const Copy copy = CopyAt(local), newFile = CopyAt(added);
    ASSERT_TRUE(c.readOnly ? disk.MakeReadOnly() : disk.Fill());

    HRESULT hr = S_OK;
    const std::string log = LogOf([&] {
      switch (c.command) {
        case Command::kCheckOut: hr = body->Checkout(nullptr, Bstr(local), kCheckOutFlags); break;
        case Command::kCheckIn: hr = body->Checkin(nullptr, Bstr(local), 0); break;
        case Command::kUndo: hr = body->UndoCheckout(Bstr(local), 0); break;
        case Command::kAdd: {
          Ref<IVSSItem> head;
          hr = art->Add(Bstr(added), nullptr, VSSFLAG_USERROYES, &head);
          break;
        }
      }
    });
    bool onLocal = true;
    EXPECT_EQ(VssIoErrorOf(hr, &onLocal), c.readOnly ? EROFS : ENOSPC) << std::hex << hr;
    EXPECT_FALSE(onLocal) << "the store's disk, not the local one";
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find(strerror(c.readOnly ? EROFS : ENOSPC)), std::string::npos) << log;
    EXPECT_EQ(StoreFiles(mDbFolder), store);
    EXPECT_EQ(CheckedOut(body.p), state);
    EXPECT_EQ(CopyAt(local), copy);
    EXPECT_EQ(CopyAt(added), newFile);
    Ref<IVSSItem> head(Item(db.p, "$/Art/Head.orb"));
    EXPECT_FALSE(head) << "nothing added";
  }
}

// The local copy's disk full: Get, Check Out and Undo Check Out refuse with the
// local disk's reason before the record changes, and the copy keeps its bytes
// and its mode (an undo keeps the edit and the check-out).
TEST_F(VssRefusals, ACopyThatCannotBeWrittenLeavesTheRecord) {
  const std::string work = mRoot + "/local";
  OwnDisk disk(work, 64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
  MakeStore(mRoot + "/store", work);
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(body);
  const std::string local = work + "/Art/Body.orb";
  struct Case {
    const char* what;
    bool checkedOut;  // with an edit in the copy
    std::function<HRESULT()> act;
  } cases[] = {
      {"get", false,
       [&] {
         Bstr into(local);
         return body->Get(&into, VSSFLAG_REPREPLACE | VSSFLAG_USERRONO);
       }},
      {"check out", false, [&] { return body->Checkout(nullptr, Bstr(local), kCheckOutFlags); }},
      {"undo", true, [&] { return body->UndoCheckout(Bstr(local), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(work + "/filler");
    if (c.checkedOut && CheckedOut(body.p) != VSSFILE_CHECKEDOUT_ME) {
      ASSERT_EQ(body->Checkout(nullptr, Bstr(local), kCheckOutFlags), S_OK);
      WriteFile(local, "alice's edit");
    }
    const LONG state = CheckedOut(body.p);
    const std::map<std::string, std::string> store = StoreFiles(mDbFolder);
    const Copy copy = CopyAt(local);
    ASSERT_TRUE(disk.Fill());
    HRESULT hr = S_OK;
    const std::string log = LogOf([&] { hr = c.act(); });
    bool onLocal = false;
    EXPECT_EQ(VssIoErrorOf(hr, &onLocal), ENOSPC) << std::hex << hr;
    EXPECT_TRUE(onLocal);
    EXPECT_NE(log.find(local), std::string::npos) << log;
    EXPECT_EQ(StoreFiles(mDbFolder), store);
    EXPECT_EQ(CheckedOut(body.p), state);
    EXPECT_EQ(CopyAt(local), copy);
  }
}

// The newest version's file written over in place (by a tool, or a disk that
// lost a write): Check In compares the copy only with a version file that holds
// what its record says, and refuses as damaged otherwise, naming the file,
// even when the file now holds the copy's very bytes; nor does the comparison
// of a copy with the newest version take such a file for the copy's. The check-out, the copy
// and the store stay; Get says the same.
TEST_F(VssRefusals, ACheckInComparesOnlyWithASoundNewestVersion) {
  struct Case {
    const char* what;
    std::string versionBytes;  // what the version file is made to hold
  } cases[] = {
      {"the copy's own bytes", "alice's edit"},
      {"other bytes of the same length", "version two"},
      {"nothing", ""},
  };
  MakeStore(mRoot + "/store", mWork);
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(body);
  const std::string local = mWork + "/Art/Body.orb", version = mDbFolder + "/data/00000003.v1";
  ASSERT_EQ(body->Checkout(nullptr, Bstr(local), kCheckOutFlags), S_OK);
  WriteFile(local, "alice's edit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(version, fs::perms::owner_write, fs::perm_options::add);
    WriteFile(version, c.versionBytes);
    const std::map<std::string, std::string> store = StoreFiles(mDbFolder);
    HRESULT hr = S_OK;
    SetErrorInfo(0, nullptr);
    const std::string log = LogOf([&] { hr = body->Checkin(nullptr, Bstr(local), 0); });
    EXPECT_EQ(hr, VSS_E_VERSIONDAMAGED);
    EXPECT_NE(log.find(version), std::string::npos) << log;
    EXPECT_NE(ErrorText().find(version), std::string::npos);
    EXPECT_EQ(StoreFiles(mDbFolder), store);
    EXPECT_EQ(CheckedOut(body.p), VSSFILE_CHECKEDOUT_ME);
    EXPECT_EQ(CopyAt(local), (Copy{"alice's edit", true}));
    Bstr elsewhere(mRoot + "/elsewhere.orb");
    EXPECT_EQ(body->Get(&elsewhere, 0), VSS_E_VERSIONDAMAGED);
    // Nor is the copy taken for the newest version when the file now holds its
    // bytes.
    VARIANT_BOOL different = VARIANT_FALSE;
    const HRESULT compared = body->get_IsDifferent(Bstr(local), &different);
    if (c.versionBytes == "alice's edit") {
      EXPECT_EQ(compared, VSS_E_VERSIONDAMAGED);
    } else {
      EXPECT_EQ(compared, S_OK);
      EXPECT_EQ(different, VARIANT_TRUE);
    }
  }
  // Whole again, the check-in stores the edit as version 2.
  WriteFile(version, "version one");
  EXPECT_EQ(body->Checkin(nullptr, Bstr(local), 0), S_OK);
  EXPECT_EQ(ReadFile(mDbFolder + "/data/00000003.v2"), "alice's edit");
}

// Version counters at their end (a project that has counted 4294967295
// changes): the change that would count one more is refused by name, with
// nothing changed, never wrapped to 0. A file cannot get there (a record of that
// many versions is past what the store reads): one that says it is there with
// fewer versions is damaged, named, and nothing is written from it.
TEST_F(VssRefusals, CountersAtTheirEndRefuseByName) {
  MakeStore(mRoot + "/store", mWork);
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb")), art(Item(db.p, "$/Art"));
  ASSERT_TRUE(body && art);
  const std::string local = mWork + "/Art/Body.orb", bodyRecord = mDbFolder + "/data/00000003.item",
                    artRecord = mDbFolder + "/data/00000002.item";
  // Sets the counter of the record at `path`; for the file, its newest version's
  // file and the check-out's base follow.
  auto setCounter = [&](const std::string& path, uint32_t version) {
    const std::string bytes = ReadFile(path);
    VssItemRecord record;
    ASSERT_TRUE(VssItemRecordParse(bytes.data(), bytes.size(), record));
    if (record.type == VSSITEM_FILE) {
      const std::string versionFile = mDbFolder + "/data/00000003.v" + std::to_string(version);
      if (!fs::exists(versionFile)) fs::copy_file(mDbFolder + "/data/00000003.v1", versionFile);
      record.history.resize(1);  // older records name no content of the versions between
      record.history[0].content = {};
      for (VssCheckoutRecord& c : record.checkouts) c.version = version;
    }
    record.version = version;
    WriteFile(path, VssItemRecordFormat(record));
  };
  struct Case {
    const char* what;
    std::string record;
    uint32_t counter;
    std::function<HRESULT()> act;
    HRESULT result;
  } cases[] = {
      {"check in of a file that says it is at the end", bodyRecord, UINT32_MAX,
       [&] { return body->Checkin(nullptr, Bstr(local), VSSFLAG_KEEPYES); }, VSS_E_DAMAGED},
      {"check in of a file that says it is one below it", bodyRecord, UINT32_MAX - 1,
       [&] { return body->Checkin(nullptr, Bstr(local), VSSFLAG_KEEPYES); }, VSS_E_DAMAGED},
      {"add at the end", artRecord, UINT32_MAX,
       [&] {
         Ref<IVSSItem> head;
         return art->Add(Bstr(mWork + "/Art/Head.orb"), nullptr, 0, &head);
       },
       VSS_E_VERSIONLIMIT},
      {"new sub-project at the end", artRecord, UINT32_MAX,
       [&] {
         Ref<IVSSItem> sub;
         return art->NewSubproject(Bstr("Props"), nullptr, &sub);
       },
       VSS_E_VERSIONLIMIT},
      {"rename in a project at the end", artRecord, UINT32_MAX, [&] { return body->put_Name(Bstr("Torso.orb")); },
       VSS_E_VERSIONLIMIT},
  };
  ASSERT_EQ(body->Checkout(nullptr, Bstr(local), kCheckOutFlags), S_OK);
  WriteFile(mWork + "/Art/Head.orb", "a new file");
  const std::string whole = ReadFile(bodyRecord);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setCounter(c.record, c.counter);
    WriteFile(local, std::string("an edit for ") + c.what);
    const std::map<std::string, std::string> store = StoreFiles(mDbFolder);
    const Copy copy = CopyAt(local);
    HRESULT hr = S_OK;
    const std::string log = LogOf([&] { hr = c.act(); });
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(CopyAt(local), copy);
    EXPECT_EQ(StoreFiles(mDbFolder), store);
    if (c.result == VSS_E_DAMAGED) {
      EXPECT_NE(log.find("the record " + bodyRecord + " is damaged: it is at version " + std::to_string(c.counter) +
                         " but holds 1 version"),
                std::string::npos)
          << log;
      // Whole again, for the rows after it.
      WriteFile(bodyRecord, whole);
    } else {
      EXPECT_EQ(CheckedOut(body.p), VSSFILE_CHECKEDOUT_ME);
      EXPECT_NE(log.find("4294967295"), std::string::npos) << log;
    }
  }
}

// One name limit, kVssMaxFileName (229 bytes), for Add and for every copy the
// store writes: a longer name is refused by name at Add, before anything is
// stored or the copy made read-only, and a Get or Check Out into a longer name
// is refused before the copy is touched. A name of the limit is added, checked
// out, fetched and undone like any other.
TEST_F(VssRefusals, OneNameLimitForAddAndEveryCopy) {
  ASSERT_EQ(kVssMaxFileName, 229u);
  MakeStore(mRoot + "/store", mWork);
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  Ref<IVSSItem> art(Item(db.p, "$/Art")), body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(art && body);
  for (size_t length : {size_t(229), size_t(230), size_t(240), size_t(254), size_t(255)}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".orb";
    const std::string local = mWork + "/Art/" + name;
    WriteFile(local, "long named");
    const std::map<std::string, std::string> store = StoreFiles(mDbFolder);
    Ref<IVSSItem> item;
    HRESULT hr = S_OK;
    const std::string log = LogOf([&] { hr = art->Add(Bstr(local), nullptr, VSSFLAG_USERROYES, &item); });
    const bool fits = length <= kVssMaxFileName;
    EXPECT_EQ(hr, fits ? S_OK : VSS_E_NAMETOOLONG);
    if (!fits) {
      EXPECT_NE(log.find(local), std::string::npos) << log;
      EXPECT_EQ(StoreFiles(mDbFolder), store);
      EXPECT_EQ(CopyAt(local), (Copy{"long named", true}));
      // Another user's Get or Check Out of Body.orb into a copy of that name.
      Ref<IVSSDatabase> bobs(Open("bob", "builder"));
      Ref<IVSSItem> bobsBody(Item(bobs.p, "$/Art/Body.orb"));
      ASSERT_TRUE(bobsBody);
      const std::string bobsCopy = mRoot + "/" + name;
      WriteFile(bobsCopy, "bob's own");
      Bstr into(bobsCopy);
      EXPECT_EQ(bobsBody->Get(&into, VSSFLAG_REPREPLACE), VSS_E_NAMETOOLONG);
      EXPECT_EQ(bobsBody->Checkout(nullptr, Bstr(bobsCopy), kCheckOutFlags), VSS_E_NAMETOOLONG);
      EXPECT_EQ(CopyAt(bobsCopy), (Copy{"bob's own", true}));
      EXPECT_EQ(CheckedOut(bobsBody.p), VSSFILE_NOTCHECKEDOUT);
      continue;
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(CopyAt(local), (Copy{"long named", false}));
    fs::remove(local);
    Bstr fetched;
    EXPECT_EQ(item->Get(&fetched, 0), S_OK);
    EXPECT_EQ(fetched.Text(), local);
    EXPECT_EQ(item->Checkout(nullptr, Bstr(""), kCheckOutFlags), S_OK);
    EXPECT_EQ(CopyAt(local), (Copy{"long named", true}));
    EXPECT_EQ(item->UndoCheckout(Bstr(""), 0), S_OK);
    EXPECT_EQ(CopyAt(local), (Copy{"long named", false}));
  }
}

// A rename whose project record cannot be written after the item's was (the
// store's disk full but for one page: the item's short record fits, its
// project's list of many children does not) is refused with the disk's reason,
// and the item keeps its old name: the store is as it was.
TEST_F(VssRefusals, ARenameThatCannotBeRecordedKeepsTheOldName) {
  const std::string folder = mRoot + "/disk";
  OwnDisk disk(folder, 8 * 1024 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
  MakeStore(folder + "/db", mWork);
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  Ref<IVSSItem> art(Item(db.p, "$/Art"));
  ASSERT_TRUE(art);
  // More than a page of children in the project's record.
  for (int i = 0; i < 1100; ++i) {
    Ref<IVSSItem> sub;
    ASSERT_EQ(art->NewSubproject(Bstr("Prop" + std::to_string(i)), nullptr, &sub), S_OK);
  }
  ASSERT_GT(fs::file_size(mDbFolder + "/data/00000002.item"), 4096u);
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(body);
  const std::map<std::string, std::string> store = StoreFiles(mDbFolder);
  ASSERT_TRUE(disk.Fill());
  ASSERT_EQ(truncate((folder + "/filler").c_str(), off_t(fs::file_size(folder + "/filler") - 4096)), 0);

  HRESULT hr = S_OK;
  const std::string log = LogOf([&] { hr = body->put_Name(Bstr("Torso.orb")); });
  EXPECT_EQ(VssIoErrorOf(hr), ENOSPC) << std::hex << hr;
  EXPECT_NE(log.find("/data/00000002.item"), std::string::npos) << log;
  EXPECT_EQ(StoreFiles(mDbFolder), store);
  Bstr name;
  EXPECT_EQ(body->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), "Body.orb");
  Ref<IVSSItem> renamed(Item(db.p, "$/Art/Torso.orb"));
  EXPECT_FALSE(renamed);

  // With room again, the rename is made.
  fs::remove(folder + "/filler");
  EXPECT_EQ(body->put_Name(Bstr("Torso.orb")), S_OK);
  Ref<IVSSItem> torso(Item(db.p, "$/Art/Torso.orb"));
  EXPECT_TRUE(torso);
}


// Every change waits a bounded time for a lock another program keeps (the
// database's "Lock_Wait"), then gives up: VSS_E_BUSY, words that name the lock's
// file and the process holding it, a log line, and nothing changed: not the
// store, not the check-outs, not the local copies. Once the holder lets go, the
// same change is made.
TEST_F(VssRefusals, ALockAnotherProgramKeepsIsWaitedForInBoundedTime) {
  MakeStore(mRoot + "/store", mWork);
  constexpr double kWait = 0.2;  // seconds
  ASSERT_TRUE(VssStoreSetLockWait(mDbFolder.c_str(), kWait));
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  Ref<IVSSItem> art(Item(db.p, "$/Art")), body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(art && body);
  // Head.orb is free; Body.orb is checked out to alice with an edit.
  WriteFile(mWork + "/Art/Head.orb", "head one");
  Ref<IVSSItem> head;
  ASSERT_EQ(art->Add(Bstr(mWork + "/Art/Head.orb"), nullptr, VSSFLAG_USERROYES, &head), S_OK);
  const std::string local = mWork + "/Art/Body.orb", headLocal = mWork + "/Art/Head.orb";
  ASSERT_EQ(body->Checkout(nullptr, Bstr(local), kCheckOutFlags), S_OK);
  WriteFile(local, "alice's edit");
  WriteFile(mWork + "/Art/Tail.orb", "a new file");
  const std::string lock = mDbFolder + "/data/lock";

  struct Case {
    const char* what;
    std::function<HRESULT()> act;
  } cases[] = {
      {"check out", [&] { return head->Checkout(nullptr, Bstr(headLocal), kCheckOutFlags); }},
      {"check in", [&] { return body->Checkin(nullptr, Bstr(local), 0); }},
      {"undo", [&] { return body->UndoCheckout(Bstr(local), 0); }},
      {"get into the copy the user holds",
       [&] {
         Bstr into(local);
         return body->Get(&into, VSSFLAG_REPREPLACE | VSSFLAG_USERRONO);
       }},
      {"add",
       [&] {
         Ref<IVSSItem> tail;
         return art->Add(Bstr(mWork + "/Art/Tail.orb"), nullptr, VSSFLAG_USERROYES, &tail);
       }},
      {"new project",
       [&] {
         Ref<IVSSItem> sub;
         return art->NewSubproject(Bstr("Sub"), nullptr, &sub);
       }},
      {"rename", [&] { return head->put_Name(Bstr("Face.orb")); }},
      {"working folder", [&] { return art->put_LocalSpec(Bstr(mRoot + "/elsewhere")); }},
  };
  for (bool stopped : {false, true}) {
    LockKeeper holder(lock, stopped);
    ASSERT_TRUE(holder.Held());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (stopped ? ", holder stopped" : ", holder running"));
      const std::map<std::string, std::string> store = StoreFiles(mDbFolder);
      const std::string users = ReadFile(mDbFolder + "/users.ini");
      const Copy copy = CopyAt(local), headCopy = CopyAt(headLocal);
      SetErrorInfo(0, nullptr);
      HRESULT hr = S_OK;
      const auto start = std::chrono::steady_clock::now();
      const std::string log = LogOf([&] { hr = c.act(); });
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(hr, VSS_E_BUSY) << std::hex << hr;
      EXPECT_GE(took, kWait) << "it waited";
      EXPECT_LT(took, kWait + 5) << "and gave up";
      const std::string said = ErrorText();
      EXPECT_NE(said.find(lock), std::string::npos) << said;
      EXPECT_NE(said.find("process " + std::to_string(holder.Pid())), std::string::npos) << said;
      EXPECT_NE(log.find(lock), std::string::npos) << log;
      EXPECT_NE(log.find("nothing was changed"), std::string::npos) << log;
      EXPECT_EQ(StoreFiles(mDbFolder), store);
      EXPECT_EQ(ReadFile(mDbFolder + "/users.ini"), users);
      EXPECT_EQ(CopyAt(local), copy);
      EXPECT_EQ(CopyAt(headLocal), headCopy);
      EXPECT_EQ(CheckedOut(body.p), VSSFILE_CHECKEDOUT_ME);
      EXPECT_EQ(CheckedOut(head.p), VSSFILE_NOTCHECKEDOUT);
    }
  }
  // Let go, the lock is taken at once and the change made.
  EXPECT_EQ(head->Checkout(nullptr, Bstr(headLocal), kCheckOutFlags), S_OK);
  EXPECT_EQ(body->Checkin(nullptr, Bstr(local), 0), S_OK);
  EXPECT_EQ(CheckedOut(head.p), VSSFILE_CHECKEDOUT_ME);
  EXPECT_EQ(CheckedOut(body.p), VSSFILE_NOTCHECKEDOUT);
}

// A file checked out to anyone keeps its name: the holder's check-in, undo and
// get find it by that name. A project with such a file below it keeps its name
// too. Once nobody holds it, the rename is made.
TEST_F(VssRefusals, ARenameOfAnItemSomebodyHoldsIsRefused) {
  MakeStore(mRoot + "/store", mWork);
  Ref<IVSSDatabase> alice(Open("alice", "wonder")), bob(Open("bob", "builder"));
  ASSERT_TRUE(alice && bob);
  Ref<IVSSItem> art(Item(alice.p, "$/Art")), root(Item(alice.p, "$/"));
  ASSERT_TRUE(art && root);
  Ref<IVSSItem> deep;
  ASSERT_EQ(art->NewSubproject(Bstr("Deep"), nullptr, &deep), S_OK);
  fs::create_directories(mWork + "/Art/Deep");
  WriteFile(mWork + "/Art/Deep/Leg.orb", "leg");
  Ref<IVSSItem> leg;
  ASSERT_EQ(deep->Add(Bstr(mWork + "/Art/Deep/Leg.orb"), nullptr, VSSFLAG_USERROYES, &leg), S_OK);
  const std::string bobsCopy = mRoot + "/bob-leg.orb";
  Ref<IVSSItem> bobsLeg(Item(bob.p, "$/Art/Deep/Leg.orb")), aliceBody(Item(alice.p, "$/Art/Body.orb"));
  ASSERT_TRUE(bobsLeg && aliceBody);
  ASSERT_EQ(bobsLeg->Checkout(nullptr, Bstr(bobsCopy), kCheckOutFlags), S_OK);
  ASSERT_EQ(aliceBody->Checkout(nullptr, Bstr(mWork + "/Art/Body.orb"), kCheckOutFlags), S_OK);

  struct Case {
    const char* what;
    std::string spec, name;
    const char* holder;  // named in the refusal
  } cases[] = {
      {"a file another user holds", "$/Art/Deep/Leg.orb", "Foot.orb", "bob"},
      {"a file the user holds", "$/Art/Body.orb", "Torso.orb", "alice"},
      {"the project of a held file", "$/Art/Deep", "Deeper", "bob"},
      {"a project above a held file", "$/Art", "Props", "alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<IVSSItem> item(Item(alice.p, c.spec));
    ASSERT_TRUE(item);
    const std::map<std::string, std::string> store = StoreFiles(mDbFolder);
    SetErrorInfo(0, nullptr);
    HRESULT hr = S_OK;
    LogOf([&] { hr = item->put_Name(Bstr(c.name)); });
    EXPECT_EQ(hr, VSS_E_CHECKEDOUT);
    EXPECT_NE(ErrorText().find(std::string("checked out to ") + c.holder), std::string::npos);
    EXPECT_EQ(StoreFiles(mDbFolder), store);
    Bstr name;
    ASSERT_EQ(item->get_Name(&name), S_OK);
    EXPECT_EQ(c.spec.substr(c.spec.rfind('/') + 1), name.Text());
  }
  // The holders' commands still find their files.
  EXPECT_EQ(bobsLeg->Checkin(nullptr, Bstr(bobsCopy), 0), S_OK);
  EXPECT_EQ(aliceBody->UndoCheckout(Bstr(mWork + "/Art/Body.orb"), 0), S_OK);
  // Nobody holds anything now.
  Ref<IVSSItem> deepAgain(Item(alice.p, "$/Art/Deep"));
  ASSERT_TRUE(deepAgain);
  EXPECT_EQ(deepAgain->put_Name(Bstr("Deeper")), S_OK);
  Ref<IVSSItem> renamed(Item(alice.p, "$/Art/Deeper/Leg.orb"));
  EXPECT_TRUE(renamed);
}

// A local copy whose mode cannot be changed: marked immutable, or on a disk
// remounted read-only. Check In and Add still store the version and say so
// (VSS_S_LOCALMODE, a success, with the system's reason), the words name the
// copy, and the copy is as it was, writable.
class ImmutableFlag {
 public:
  explicit ImmutableFlag(const std::string& path) : mPath(path) { mSet = Change(true); }
  ~ImmutableFlag() {
    if (mSet) Change(false);
  }
  ImmutableFlag(const ImmutableFlag&) = delete;
  ImmutableFlag& operator=(const ImmutableFlag&) = delete;
  bool Set() const { return mSet; }

 private:
  bool Change(bool on) {
    const int fd = open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }
  std::string mPath;
  bool mSet = false;
};

TEST_F(VssRefusals, ACopyWhoseModeCannotBeSetIsSaidAndTheVersionKept) {
  enum class Block { kImmutable, kReadOnlyDisk };
  struct Case {
    const char* what;
    Block block;
    bool add;  // else check in
    int error;
  } cases[] = {
      {"check in, copy immutable", Block::kImmutable, false, EPERM},
      {"add, copy immutable", Block::kImmutable, true, EPERM},
      {"check in, copy's disk read-only", Block::kReadOnlyDisk, false, EROFS},
      {"add, copy's disk read-only", Block::kReadOnlyDisk, true, EROFS},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string work = mRoot + "/work" + std::to_string(++round);
    std::unique_ptr<OwnDisk> disk;
    if (c.block == Block::kReadOnlyDisk) {
      disk = std::make_unique<OwnDisk>(work, 256 * 1024);
      if (!disk->Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
    }
    MakeStore(mRoot + "/store" + std::to_string(round), work);
    Ref<IVSSDatabase> db(Open("alice", "wonder"));
    ASSERT_TRUE(db);
    Ref<IVSSItem> art(Item(db.p, "$/Art")), body(Item(db.p, "$/Art/Body.orb"));
    ASSERT_TRUE(art && body);
    const std::string local = c.add ? work + "/Art/Head.orb" : work + "/Art/Body.orb";
    if (c.add) {
      WriteFile(local, "a new file");
    } else {
      ASSERT_EQ(body->Checkout(nullptr, Bstr(local), kCheckOutFlags), S_OK);
      WriteFile(local, "alice's edit");
    }
    ASSERT_EQ(CopyAt(local).writable, true);
    std::unique_ptr<ImmutableFlag> immutable;
    if (c.block == Block::kImmutable) {
      immutable = std::make_unique<ImmutableFlag>(local);
      if (!immutable->Set()) GTEST_SKIP() << "the file system here cannot mark a file immutable";
    } else {
      ASSERT_TRUE(disk->MakeReadOnly());
    }

    SetErrorInfo(0, nullptr);
    HRESULT hr = E_FAIL;
    Ref<IVSSItem> added;
    const std::string log = LogOf([&] {
      hr = c.add ? art->Add(Bstr(local), nullptr, VSSFLAG_USERROYES, &added) : body->Checkin(nullptr, Bstr(local), 0);
    });
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_EQ(VssLocalModeErrorOf(hr), c.error) << std::hex << hr;
    const std::string said = ErrorText();
    EXPECT_NE(said.find(local), std::string::npos) << said;
    EXPECT_NE(said.find(strerror(c.error)), std::string::npos) << said;
    EXPECT_NE(log.find(local), std::string::npos) << log;
    EXPECT_EQ(CopyAt(local), (Copy{c.add ? "a new file" : "alice's edit", true}));
    // The version is stored, and the check-out (for a check-in) is over.
    Ref<IVSSItem> item(Item(db.p, c.add ? "$/Art/Head.orb" : "$/Art/Body.orb"));
    ASSERT_TRUE(item);
    LONG version = 0;
    EXPECT_EQ(item->get_VersionNumber(&version), S_OK);
    EXPECT_EQ(version, c.add ? 1 : 2);
    EXPECT_EQ(CheckedOut(item.p), VSSFILE_NOTCHECKEDOUT);
    const std::string fetched = mRoot + "/fetched" + std::to_string(round);
    Bstr into(fetched);
    ASSERT_EQ(item->Get(&into, 0), S_OK);
    EXPECT_EQ(ReadFile(fetched), c.add ? "a new file" : "alice's edit");
  }
}

}  // namespace
