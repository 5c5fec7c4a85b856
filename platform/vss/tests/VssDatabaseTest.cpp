// The automation objects over a scratch database: logging in, finding items,
// projects and files, check-outs by one user and by two, and several programs
// changing one database at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VssTestSupport.h"
#include "vss/SsAuto.h"

namespace {

using vsstest::Bstr;
using vsstest::ErrorText;
using vsstest::ReadFile;
using vsstest::WriteFile;

using vsstest::Ref;

class VssDatabase : public vsstest::ScratchDatabase {
 protected:
  std::string Text(IVSSItem* item, HRESULT (IVSSItem::*get)(BSTR*)) {
    Bstr text;
    EXPECT_EQ((item->*get)(&text), S_OK);
    return text.Text();
  }
  LONG Version(IVSSItem* item) {
    LONG v = -1;
    EXPECT_EQ(item->get_VersionNumber(&v), S_OK);
    return v;
  }
  LONG CheckedOut(IVSSItem* item) {
    LONG s = -1;
    EXPECT_EQ(item->get_IsCheckedOut(&s), S_OK);
    return s;
  }
  bool ReadOnly(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
  }
  // A temporary that a save left in a folder: its name there, whether it is a
  // link (to mRoot/victim, which holds "precious"), and whether the store is to
  // clear it.
  struct LeftTemporary {
    std::string name;
    bool link;
    bool cleared;
  };
  // The process id of a program that has ended.
  static pid_t EndedProgram() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
  }
  void PlantTemporaries(const std::string& folder, const std::vector<LeftTemporary>& temps) {
    WriteFile(mRoot + "/victim", "precious");
    for (const LeftTemporary& temp : temps) {
      if (temp.link) std::filesystem::create_symlink(mRoot + "/victim", folder + "/" + temp.name);
      else WriteFile(folder + "/" + temp.name, "left by a save");
    }
  }
  static bool There(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  // "$/Art" with the working folder mWork/Art and the file Body.orb added.
  void MakeArtProject(IVSSDatabase* db) {
    Ref<IVSSItem> root(Item(db, "$/"));
    ASSERT_TRUE(root);
    Ref<IVSSItem> art;
    ASSERT_EQ(root->NewSubproject(Bstr("Art"), Bstr("art files"), &art), S_OK);
    ASSERT_EQ(root->put_LocalSpec(Bstr(mWork)), S_OK);
    std::filesystem::create_directories(mWork + "/Art");
    WriteFile(mWork + "/Art/Body.orb", "version one");
    Ref<IVSSItem> body;
    ASSERT_EQ(art->Add(Bstr(mWork + "/Art/Body.orb"), Bstr("first"), VSSFLAG_USERROYES | VSSFLAG_KEEPNO, &body),
              S_OK);
  }
};

TEST_F(VssDatabase, LoggingIn) {
  Ref<IVSSDatabase> db(Open("Alice", "wonder"));  // user names in any case
  ASSERT_TRUE(db);
  Bstr name, user, ini, project;
  EXPECT_EQ(db->get_DatabaseName(&name), S_OK);
  EXPECT_EQ(name.Text(), "Test Database");
  EXPECT_EQ(db->get_UserName(&user), S_OK);
  EXPECT_EQ(user.Text(), "Alice");
  EXPECT_EQ(db->get_SrcSafeIni(&ini), S_OK);
  EXPECT_EQ(ini.Text(), Ini());
  EXPECT_EQ(db->get_CurrentProject(&project), S_OK);
  EXPECT_EQ(project.Text(), "$/");

  struct Case {
    std::string ini;
    const char* user;
    const char* password;
    HRESULT result;
  } cases[] = {
      {Ini(), "alice", "Wonder", VSS_E_BADPASSWORD},
      {Ini(), "alice", "", VSS_E_BADPASSWORD},
      {Ini(), "carol", "wonder", VSS_E_USERNOTFOUND},
      {Ini(), "bad/user", "wonder", VSS_E_USERNOTFOUND},
      {mRoot + "/nothing/srcsafe.ini", "alice", "wonder", VSS_E_DATABASENOTFOUND},
      {mWork, "alice", "wonder", VSS_E_DATABASENOTFOUND},
  };
  for (const Case& c : cases) {
    IVSSDatabase* other = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_ALL, IID_IVSSDatabase, (void**)&other), S_OK);
    EXPECT_EQ(other->Open(Bstr(c.ini), Bstr(c.user), Bstr(c.password)), c.result) << c.user << " " << c.password;
    Bstr stillClosed;
    EXPECT_EQ(other->get_UserName(&stillClosed), VSS_E_NOTOPEN);
    other->Release();
  }
  // A users' file that is missing or cannot be read is not a database without
  // the user: the log-in is refused with the reason the store met, in words that
  // name the file, and a log line.
  const std::string users = mDbFolder + "/users.ini", kept = mDbFolder + "/users.kept";
  std::filesystem::rename(users, kept);
  struct Damage {
    const char* what;
    std::function<void()> make;
    int error;
    std::string said;
  } damages[] = {
      {"missing", [] {}, ENOENT, "the users' file " + users + " is missing"},
      {"a link to nothing", [&] { std::filesystem::create_symlink("users.gone", users); }, ENOENT,
       "the users' file " + users + " is a link to nothing"},
      {"a folder", [&] { std::filesystem::create_directory(users); }, EISDIR,
       "the users' file " + users + " cannot be read (" + strerror(EISDIR) + ")"},
      {"past the size limit", [&] { WriteFile(users, std::string(kVssMaxRecordSize + 1, ';')); }, EFBIG,
       "the users' file " + users + " cannot be read (" + strerror(EFBIG) + ")"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    d.make();
    IVSSDatabase* other = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_ALL, IID_IVSSDatabase, (void**)&other), S_OK);
    SetErrorInfo(0, nullptr);
    testing::internal::CaptureStderr();
    const HRESULT hr = other->Open(Bstr(Ini()), Bstr("alice"), Bstr("wonder"));
    const std::string log = testing::internal::GetCapturedStderr();
    bool onLocal = true;
    EXPECT_EQ(VssIoErrorOf(hr, &onLocal), d.error) << std::hex << hr;
    EXPECT_NE(hr, VSS_E_USERNOTFOUND);
    EXPECT_FALSE(onLocal);
    EXPECT_NE(log.find(d.said), std::string::npos) << log;
    EXPECT_EQ(ErrorText(), d.said);
    other->Release();
    std::filesystem::remove_all(users);
  }
  std::filesystem::rename(kept, users);

  // A settings file written with backslashes.
  std::string windowsStyle = Ini();
  for (char& c : windowsStyle)
    if (c == '/') c = '\\';
  IVSSDatabase* other = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_ALL, IID_IVSSDatabase, (void**)&other), S_OK);
  EXPECT_EQ(other->Open(Bstr(windowsStyle), Bstr("bob"), Bstr("builder")), S_OK);
  other->Release();
}

TEST_F(VssDatabase, ProjectsAndItems) {
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  Ref<IVSSItem> art(Item(db.p, "$/ART/"));
  ASSERT_TRUE(art);
  int type = -1;
  EXPECT_EQ(art->get_Type(&type), S_OK);
  EXPECT_EQ(type, VSSITEM_PROJECT);
  EXPECT_EQ(Text(art.p, &IVSSItem::get_Spec), "$/Art");
  EXPECT_EQ(Text(art.p, &IVSSItem::get_Name), "Art");
  EXPECT_EQ(Text(art.p, &IVSSItem::get_LocalSpec), mWork + "/Art");  // inherited from the root

  Ref<IVSSItem> body(Item(db.p, "$/art/body.ORB"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->get_Type(&type), S_OK);
  EXPECT_EQ(type, VSSITEM_FILE);
  EXPECT_EQ(Version(body.p), 1);
  EXPECT_EQ(Text(body.p, &IVSSItem::get_Spec), "$/Art/Body.orb");
  EXPECT_EQ(Text(body.p, &IVSSItem::get_LocalSpec), mWork + "/Art/Body.orb");
  EXPECT_TRUE(ReadOnly(mWork + "/Art/Body.orb"));
  VARIANT_BOOL binary = VARIANT_TRUE;
  EXPECT_EQ(body->get_Binary(&binary), S_OK);
  EXPECT_EQ(binary, VARIANT_FALSE);
  Ref<IVSSItem> parent;
  EXPECT_EQ(body->get_Parent(&parent), S_OK);
  EXPECT_EQ(Text(parent.p, &IVSSItem::get_Spec), "$/Art");

  // Paths relative to the current project.
  EXPECT_EQ(db->put_CurrentProject(Bstr("$/Art")), S_OK);
  Ref<IVSSItem> relative(Item(db.p, "Body.orb"));
  EXPECT_TRUE(relative);
  EXPECT_EQ(db->put_CurrentProject(Bstr("$/Art/Body.orb")), VSS_E_ITEMNOTFOUND);

  for (const char* missing : {"$/Nope", "$/Art/Body.orb/x", "$//Art", "Art", "$x", ""}) {
    IVSSItem* item = reinterpret_cast<IVSSItem*>(1);
    Bstr spec(missing);
    EXPECT_EQ(db->get_VSSItem(spec, VARIANT_FALSE, &item), VSS_E_ITEMNOTFOUND) << missing;
    EXPECT_EQ(item, nullptr);
  }

  // Children in the order added, by position and by name.
  std::filesystem::create_directories(mWork + "/Art");
  WriteFile(mWork + "/Art/Tex.bin", std::string("\x00\x01", 2));
  Ref<IVSSItem> tex;
  ASSERT_EQ(art->Add(Bstr(mWork + "/Art/Tex.bin"), Bstr(""), VSSFLAG_BINTEST, &tex), S_OK);
  EXPECT_EQ(tex->get_Binary(&binary), S_OK);
  EXPECT_EQ(binary, VARIANT_TRUE);
  Ref<IVSSItem> sub;
  ASSERT_EQ(art->NewSubproject(Bstr("Sub"), nullptr, &sub), S_OK);
  Ref<IVSSItems> items;
  ASSERT_EQ(art->get_Items(VARIANT_FALSE, &items), S_OK);
  LONG count = 0;
  EXPECT_EQ(items->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  const char* names[] = {"Body.orb", "Tex.bin", "Sub"};
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    Ref<IVSSItem> child;
    ASSERT_EQ(items->get_Item(index, &child), S_OK);
    EXPECT_EQ(Text(child.p, &IVSSItem::get_Name), names[i - 1]);
  }
  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = count + 1;
  IVSSItem* none = reinterpret_cast<IVSSItem*>(1);
  EXPECT_EQ(items->get_Item(index, &none), DISP_E_BADINDEX);
  EXPECT_EQ(none, nullptr);
  index.vt = VT_BSTR;
  index.bstrVal = SysAllocString(Bstr("tex.BIN"));
  Ref<IVSSItem> byName;
  EXPECT_EQ(items->get_Item(index, &byName), S_OK);
  VariantClear(&index);
  EXPECT_EQ(Version(art.p), 4);  // made, and three items added

  // Names in use, bad names, renames.
  Ref<IVSSItem> again;
  EXPECT_EQ(art->NewSubproject(Bstr("BODY.orb"), nullptr, &again), VSS_E_NAMEEXISTS);
  EXPECT_EQ(art->NewSubproject(Bstr("a/b"), nullptr, &again), VSS_E_BADNAME);
  EXPECT_EQ(art->NewSubproject(nullptr, nullptr, &again), VSS_E_BADNAME);
  EXPECT_EQ(art->Add(Bstr(mWork + "/Art/Body.orb"), nullptr, 0, &again), VSS_E_NAMEEXISTS);
  EXPECT_EQ(art->Add(Bstr(mWork + "/Art/Missing.orb"), nullptr, 0, &again), VSS_E_LOCALFILE);
  EXPECT_EQ(body->NewSubproject(Bstr("x"), nullptr, &again), VSS_E_WRONGKIND);
  EXPECT_EQ(tex->put_Name(Bstr("body.orb")), VSS_E_NAMEEXISTS);
  EXPECT_EQ(tex->put_Name(Bstr("Skin.bin")), S_OK);
  EXPECT_EQ(Text(tex.p, &IVSSItem::get_Spec), "$/Art/Skin.bin");
  Ref<IVSSItem> root(Item(db.p, "$/"));
  EXPECT_EQ(root->put_Name(Bstr("Top")), VSS_E_ISROOT);
  EXPECT_EQ(root->get_Parent(&again), VSS_E_ISROOT);
  EXPECT_EQ(body->put_LocalSpec(Bstr("/tmp")), VSS_E_WRONGKIND);
}

TEST_F(VssDatabase, CheckOutCheckInAndUndo) {
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  const std::string local = mWork + "/Art/Body.orb";
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(body);
  EXPECT_EQ(CheckedOut(body.p), VSSFILE_NOTCHECKEDOUT);
  EXPECT_EQ(body->Checkin(nullptr, nullptr, 0), VSS_E_NOTCHECKEDOUT);
  EXPECT_EQ(body->UndoCheckout(nullptr, 0), VSS_E_NOTCHECKEDOUT);

  // Check out with a fresh copy, writable.
  WriteFile(mWork + "/stray", "x");
  std::filesystem::permissions(local, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  WriteFile(local, "local edits lost by the fresh copy");
  ASSERT_EQ(body->Checkout(Bstr("editing"), Bstr(""), VSSFLAG_CHKEXCLUSIVEYES | VSSFLAG_GETYES | VSSFLAG_USERRONO),
            S_OK);
  EXPECT_EQ(ReadFile(local), "version one");
  EXPECT_FALSE(ReadOnly(local));
  EXPECT_EQ(CheckedOut(body.p), VSSFILE_CHECKEDOUT_ME);
  EXPECT_EQ(body->Checkout(nullptr, nullptr, 0), VSS_E_CHECKEDOUT);
  Ref<IVSSCheckouts> checkouts;
  ASSERT_EQ(body->get_Checkouts(&checkouts), S_OK);
  LONG count = 0;
  EXPECT_EQ(checkouts->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_I4;
  one.lVal = 1;
  Ref<IVSSCheckout> record;
  ASSERT_EQ(checkouts->get_Item(one, &record), S_OK);
  Bstr user, where, project, comment, machine;
  record->get_Username(&user);
  record->get_LocalSpec(&where);
  record->get_Project(&project);
  record->get_Comment(&comment);
  record->get_Machine(&machine);
  EXPECT_EQ(user.Text(), "alice");
  EXPECT_EQ(where.Text(), local);
  EXPECT_EQ(project.Text(), "$/Art");
  EXPECT_EQ(comment.Text(), "editing");
  EXPECT_FALSE(machine.Text().empty());
  DATE date = 0;
  EXPECT_EQ(record->get_Date(&date), S_OK);
  EXPECT_GT(date, 45000.0);  // after 2023
  LONG version = 0;
  EXPECT_EQ(record->get_VersionNumber(&version), S_OK);
  EXPECT_EQ(version, 1);

  // An unchanged file checked in makes no version; a changed one does.
  VARIANT_BOOL different = VARIANT_TRUE;
  EXPECT_EQ(body->get_IsDifferent(nullptr, &different), S_OK);
  EXPECT_EQ(different, VARIANT_FALSE);
  WriteFile(local, "version two");
  EXPECT_EQ(body->get_IsDifferent(Bstr(local), &different), S_OK);
  EXPECT_EQ(different, VARIANT_TRUE);
  ASSERT_EQ(body->Checkin(Bstr("second"), nullptr, VSSFLAG_USERRONO | VSSFLAG_KEEPYES), S_OK);
  EXPECT_EQ(Version(body.p), 2);
  EXPECT_EQ(CheckedOut(body.p), VSSFILE_CHECKEDOUT_ME);  // kept
  EXPECT_FALSE(ReadOnly(local));
  ASSERT_EQ(body->Checkin(Bstr("same again"), Bstr(local), VSSFLAG_USERROYES | VSSFLAG_KEEPNO), S_OK);
  EXPECT_EQ(Version(body.p), 2);
  EXPECT_EQ(CheckedOut(body.p), VSSFILE_NOTCHECKEDOUT);
  EXPECT_TRUE(ReadOnly(local));

  // Undo puts the newest version back, or leaves the local copy when kept.
  ASSERT_EQ(body->Checkout(nullptr, nullptr, VSSFLAG_CHKEXCLUSIVENO | VSSFLAG_GETNO | VSSFLAG_USERRONO), S_OK);
  EXPECT_FALSE(ReadOnly(local));  // made writable without a fresh copy
  WriteFile(local, "abandoned edits");
  ASSERT_EQ(body->UndoCheckout(nullptr, VSSFLAG_USERROYES | VSSFLAG_KEEPNO), S_OK);
  EXPECT_EQ(ReadFile(local), "version two");
  EXPECT_TRUE(ReadOnly(local));
  ASSERT_EQ(body->Checkout(nullptr, nullptr, VSSFLAG_GETNO | VSSFLAG_USERRONO), S_OK);
  WriteFile(local, "kept edits");
  ASSERT_EQ(body->UndoCheckout(nullptr, VSSFLAG_USERRONO | VSSFLAG_KEEPYES), S_OK);
  EXPECT_EQ(ReadFile(local), "kept edits");
  EXPECT_EQ(Version(body.p), 2);

  // Get: to the default place (reported), elsewhere, or skipped.
  BSTR path = nullptr;
  ASSERT_EQ(body->Get(&path, VSSFLAG_REPREPLACE | VSSFLAG_USERROYES), S_OK);
  {
    std::string used;
    for (UINT i = 0; i < SysStringLen(path); ++i) used += char(path[i]);
    EXPECT_EQ(used, local);
  }
  SysFreeString(path);
  EXPECT_EQ(ReadFile(local), "version two");
  EXPECT_TRUE(ReadOnly(local));
  Bstr elsewhere(mWork + "/copies/deeper/Body.orb");
  ASSERT_EQ(body->Get(&elsewhere, VSSFLAG_REPREPLACE | VSSFLAG_USERRONO), S_OK);
  EXPECT_EQ(ReadFile(mWork + "/copies/deeper/Body.orb"), "version two");
  WriteFile(mWork + "/copies/deeper/Body.orb", "mine");
  ASSERT_EQ(body->Get(&elsewhere, VSSFLAG_REPSKIP), S_OK);
  EXPECT_EQ(ReadFile(mWork + "/copies/deeper/Body.orb"), "mine");

  // Without any working folder there is no default place.
  Ref<IVSSItem> root(Item(db.p, "$/"));
  ASSERT_EQ(root->put_LocalSpec(Bstr("")), S_OK);
  EXPECT_EQ(Text(body.p, &IVSSItem::get_LocalSpec), "");
  BSTR nowhere = nullptr;
  EXPECT_EQ(body->Get(&nowhere, 0), VSS_E_NOWORKINGFOLDER);
  EXPECT_EQ(body->Checkout(nullptr, nullptr, 0), VSS_E_NOWORKINGFOLDER);
}

TEST_F(VssDatabase, TwoUsers) {
  Ref<IVSSDatabase> alice(Open("alice", "wonder"));
  Ref<IVSSDatabase> bob(Open("bob", "builder"));
  ASSERT_TRUE(alice && bob);
  MakeArtProject(alice.p);
  Ref<IVSSItem> aliceBody(Item(alice.p, "$/Art/Body.orb"));
  Ref<IVSSItem> bobBody(Item(bob.p, "$/Art/Body.orb"));
  ASSERT_TRUE(aliceBody && bobBody);
  // Working folders belong to each user.
  EXPECT_EQ(Text(bobBody.p, &IVSSItem::get_LocalSpec), "");

  ASSERT_EQ(aliceBody->Checkout(Bstr("mine"), Bstr(mWork + "/a.orb"), VSSFLAG_GETYES), S_OK);  // exclusive
  EXPECT_EQ(CheckedOut(bobBody.p), VSSFILE_CHECKEDOUT);
  EXPECT_EQ(bobBody->Checkout(nullptr, Bstr(mWork + "/b.orb"), VSSFLAG_CHKEXCLUSIVENO), VSS_E_CHECKEDOUT);
  EXPECT_EQ(bobBody->Checkin(nullptr, Bstr(mWork + "/a.orb"), 0), VSS_E_NOTCHECKEDOUT);

  // Multiple check-outs allowed: still no request of any kind joins an exclusive
  // hold, which was promised that nobody checks in over it.
  ASSERT_TRUE(VssStoreSetMultipleCheckouts(mDbFolder.c_str(), true));
  for (LONG flags : {VSSFLAG_CHKEXCLUSIVEYES, VSSFLAG_CHKEXCLUSIVENO, VSSFLAG_CHKEXCLUSIVENO | VSSFLAG_GETNO})
    EXPECT_EQ(bobBody->Checkout(nullptr, Bstr(mWork + "/b.orb"), flags), VSS_E_CHECKEDOUT) << std::hex << flags;
  EXPECT_FALSE(std::filesystem::exists(mWork + "/b.orb"));
  ASSERT_EQ(aliceBody->UndoCheckout(nullptr, VSSFLAG_USERRONO | VSSFLAG_KEEPYES), S_OK);

  // Alice holds it shared: only a non-exclusive check-out may join.
  ASSERT_EQ(aliceBody->Checkout(Bstr("mine"), Bstr(mWork + "/a.orb"), VSSFLAG_CHKEXCLUSIVENO | VSSFLAG_GETYES), S_OK);
  EXPECT_EQ(bobBody->Checkout(nullptr, Bstr(mWork + "/b.orb"), VSSFLAG_CHKEXCLUSIVEYES), VSS_E_CHECKEDOUT);
  ASSERT_EQ(bobBody->Checkout(Bstr("also"), Bstr(mWork + "/b.orb"), VSSFLAG_CHKEXCLUSIVENO), S_OK);
  EXPECT_EQ(CheckedOut(aliceBody.p), VSSFILE_CHECKEDOUT_ME);
  Ref<IVSSCheckouts> checkouts;
  ASSERT_EQ(aliceBody->get_Checkouts(&checkouts), S_OK);
  LONG count = 0;
  checkouts->get_Count(&count);
  EXPECT_EQ(count, 2);
  WriteFile(mWork + "/b.orb", "bob's version");
  ASSERT_EQ(bobBody->Checkin(Bstr("bob"), nullptr, 0), S_OK);
  EXPECT_EQ(Version(aliceBody.p), 2);
  EXPECT_EQ(CheckedOut(bobBody.p), VSSFILE_CHECKEDOUT);  // alice still holds hers
  BSTR path = SysAllocString(Bstr(mWork + "/latest.orb"));
  ASSERT_EQ(aliceBody->Get(&path, 0), S_OK);
  SysFreeString(path);
  EXPECT_EQ(ReadFile(mWork + "/latest.orb"), "bob's version");

  // Alice's copy builds on version 1: checking it in would bury bob's version.
  // Refused, and both survive byte for byte.
  WriteFile(mWork + "/a.orb", "alice's version");
  EXPECT_EQ(aliceBody->Checkin(Bstr("alice"), nullptr, 0), VSS_E_OUTOFDATE);
  EXPECT_EQ(Version(aliceBody.p), 2);
  EXPECT_EQ(CheckedOut(aliceBody.p), VSSFILE_CHECKEDOUT_ME);
  EXPECT_EQ(ReadFile(mWork + "/a.orb"), "alice's version");
  path = SysAllocString(Bstr(mWork + "/latest.orb"));
  ASSERT_EQ(aliceBody->Get(&path, 0), S_OK);
  SysFreeString(path);
  EXPECT_EQ(ReadFile(mWork + "/latest.orb"), "bob's version");
  // Unchanged from the newest version, it checks in (nothing to store).
  ASSERT_EQ(bobBody->Checkout(nullptr, Bstr(mWork + "/b.orb"), VSSFLAG_CHKEXCLUSIVENO | VSSFLAG_GETNO), S_OK);
  ASSERT_EQ(bobBody->Checkin(nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(Version(bobBody.p), 2);

  // Fetched into her checked-out copy, the newest version is her base: her merge
  // checks in on top of bob's.
  path = SysAllocString(Bstr(mWork + "/a.orb"));
  ASSERT_EQ(aliceBody->Get(&path, VSSFLAG_USERRONO), S_OK);
  SysFreeString(path);
  EXPECT_EQ(ReadFile(mWork + "/a.orb"), "bob's version");
  WriteFile(mWork + "/a.orb", "bob's version and alice's");
  ASSERT_EQ(aliceBody->Checkin(Bstr("merged"), nullptr, 0), S_OK);
  EXPECT_EQ(Version(aliceBody.p), 3);
  path = SysAllocString(Bstr(mWork + "/latest.orb"));
  ASSERT_EQ(bobBody->Get(&path, 0), S_OK);
  SysFreeString(path);
  EXPECT_EQ(ReadFile(mWork + "/latest.orb"), "bob's version and alice's");
}

TEST_F(VssDatabase, ProgramsChangingOneDatabaseAtOnce) {
  {
    Ref<IVSSDatabase> db(Open("alice", "wonder"));
    ASSERT_TRUE(db);
    Ref<IVSSItem> root(Item(db.p, "$/"));
    Ref<IVSSItem> shared;
    ASSERT_EQ(root->NewSubproject(Bstr("Shared"), nullptr, &shared), S_OK);
  }
  // What is tried is that no program loses another's change, not how long one
  // waits for the lock: on a loaded machine each change's flushes to the disk may
  // take seconds, and a change given up after the usual wait says so and fails.
  ASSERT_TRUE(VssStoreSetLockWait(mDbFolder.c_str(), 600));
  constexpr int kWriters = 3;
  constexpr int kFiles = 8;
  pid_t pids[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    pids[w] = fork();
    ASSERT_GE(pids[w], 0);
    if (pids[w] == 0) {
      auto fail = [w](const char* what, HRESULT hr, int code) {
        fprintf(stderr, "writer %d, %s: %08x %s\n", w, what, unsigned(hr), ErrorText().c_str());
        _exit(code);
      };
      IVSSDatabase* db = nullptr;
      CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_ALL, IID_IVSSDatabase, (void**)&db);
      if (!db) _exit(1);
      SetErrorInfo(0, nullptr);
      HRESULT hr = db->Open(Bstr(Ini()), Bstr(w % 2 ? "bob" : "alice"), Bstr(w % 2 ? "builder" : "wonder"));
      if (FAILED(hr)) fail("open", hr, 1);
      IVSSItem* shared = nullptr;
      SetErrorInfo(0, nullptr);
      hr = db->get_VSSItem(Bstr("$/Shared"), VARIANT_FALSE, &shared);
      if (FAILED(hr)) fail("$/Shared", hr, 2);
      for (int f = 0; f < kFiles; ++f) {
        std::string file = mWork + "/w" + std::to_string(w) + "f" + std::to_string(f) + ".orb";
        WriteFile(file, file);
        IVSSItem* added = nullptr;
        SetErrorInfo(0, nullptr);
        hr = shared->Add(Bstr(file), nullptr, 0, &added);
        if (FAILED(hr)) fail(file.c_str(), hr, 3);
        added->Release();
      }
      shared->Release();
      db->Release();
      _exit(0);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  Ref<IVSSItem> shared(Item(db.p, "$/Shared"));
  Ref<IVSSItems> items;
  ASSERT_EQ(shared->get_Items(VARIANT_FALSE, &items), S_OK);
  LONG count = 0;
  items->get_Count(&count);
  EXPECT_EQ(count, kWriters * kFiles);
  for (int w = 0; w < kWriters; ++w) {
    for (int f = 0; f < kFiles; ++f) {
      std::string name = "w" + std::to_string(w) + "f" + std::to_string(f) + ".orb";
      Ref<IVSSItem> item(Item(db.p, "$/Shared/" + name));
      ASSERT_TRUE(item) << name;
      BSTR path = SysAllocString(Bstr(mWork + "/check.orb"));
      ASSERT_EQ(item->Get(&path, VSSFLAG_USERRONO), S_OK);
      SysFreeString(path);
      EXPECT_EQ(ReadFile(mWork + "/check.orb"), mWork + "/" + name);
    }
  }
}

// A store file cut short, grown, changed or lost never replaces a local copy:
// Get, a check-out with a fresh copy and an undo each refuse, the local copy
// stays byte for byte with no temporary left beside it, and the store is as it
// was. A damaged record is VSS_E_DAMAGED; a damaged version's file, whose record
// is sound, is VSS_E_VERSIONDAMAGED, and the refusal's words name that file. A
// record from before versions were checked is handed out unchecked.
TEST_F(VssDatabase, DamagedStoreFilesNeverReplaceALocalCopy) {
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(body);
  const std::string version = mDbFolder + "/data/00000003.v1";
  const std::string record = mDbFolder + "/data/00000003.item";
  ASSERT_EQ(ReadFile(version), "version one");
  const std::string storedVersion = ReadFile(version), storedRecord = ReadFile(record);
  auto put = [](const std::string& path, const std::string& bytes) {
    std::error_code missing;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                 missing);
    WriteFile(path, bytes);
  };
  // A record as a store wrote it before versions were checked.
  auto formatOne = [](std::string text) {
    for (const char* key : {"Format=", "Size=", "Sha256=", "Exclusive=", "[End]"}) {
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.erase(at, text.find('\n', at) + 1 - at);
    }
    return text;
  };

  const std::string notAsRecorded = "the file " + version + ", which keeps version 1 of \"Body.orb\", does not hold "
                                    "what its record says";
  const std::string missing = "the file " + version + ", which keeps version 1 of \"Body.orb\", is missing";
  struct Case {
    const char* what;
    std::function<void()> damage;
    bool record;  // the item record is what is damaged
    HRESULT result;
    std::string said = "";  // the refusal's words
  } cases[] = {
      {"version file cut short", [&] { put(version, "version"); }, false, VSS_E_VERSIONDAMAGED, notAsRecorded},
      {"version file grown", [&] { put(version, "version one!"); }, false, VSS_E_VERSIONDAMAGED, notAsRecorded},
      {"version file changed, same length", [&] { put(version, "version One"); }, false, VSS_E_VERSIONDAMAGED,
       notAsRecorded},
      {"version file lost", [&] { std::filesystem::remove(version); }, false, VSS_E_VERSIONDAMAGED, missing},
      {"version file emptied", [&] { put(version, ""); }, false, VSS_E_VERSIONDAMAGED, notAsRecorded},
      {"item record cut short", [&] { put(record, ReadFile(record).substr(0, storedRecord.size() / 2)); }, true,
       VSS_E_DAMAGED, "the record " + record + " is damaged: it has no [End] line: it was cut short"},
      {"item record cut before its end line",
       [&] {
         const std::string text = ReadFile(record);
         put(record, text.substr(0, text.size() - 6));
       },
       true, VSS_E_DAMAGED, "the record " + record + " is damaged: it has no [End] line: it was cut short"},
      {"format-1 record, version file as stored", [&] { put(record, formatOne(ReadFile(record))); }, true, S_OK},
  };
  const std::string local = mWork + "/Art/Body.orb";
  const std::string mine = "my good local copy";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(local, mine);
    ASSERT_EQ(body->Checkout(nullptr, nullptr, VSSFLAG_CHKEXCLUSIVEYES | VSSFLAG_GETNO | VSSFLAG_USERRONO), S_OK);
    c.damage();
    const std::string damagedVersion = std::filesystem::exists(version) ? ReadFile(version) : "(lost)";
    const std::string damagedRecord = ReadFile(record);
    const std::string expected = FAILED(c.result) ? mine : storedVersion;

    SetErrorInfo(0, nullptr);
    EXPECT_EQ(body->UndoCheckout(nullptr, VSSFLAG_USERRONO), c.result);
    EXPECT_EQ(ErrorText(), c.said);
    EXPECT_EQ(ReadFile(local), expected);
    if (FAILED(c.result)) EXPECT_EQ(ReadFile(record), damagedRecord) << "still checked out";
    put(local, mine);
    BSTR path = nullptr;
    EXPECT_EQ(body->Get(&path, VSSFLAG_REPREPLACE | VSSFLAG_USERRONO), c.result);
    EXPECT_EQ(ErrorText(), c.said);
    SysFreeString(path);
    EXPECT_EQ(ReadFile(local), expected);
    put(local, mine);
    // A record without the check-out the undo could not end.
    if (!c.record) put(record, storedRecord);
    if (SUCCEEDED(c.result)) put(record, formatOne(storedRecord));
    EXPECT_EQ(body->Checkout(nullptr, nullptr, VSSFLAG_CHKEXCLUSIVEYES | VSSFLAG_GETYES), c.result);
    EXPECT_EQ(ReadFile(local), expected);
    // Nothing left beside the local copy, nothing changed in the store.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mWork + "/Art")) entries += !entry.path().empty();
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(std::filesystem::exists(version) ? ReadFile(version) : "(lost)", damagedVersion);
    if (c.record && FAILED(c.result)) EXPECT_EQ(ReadFile(record), damagedRecord);

    put(record, storedRecord);
    put(version, storedVersion);
    LONG status = -1;
    ASSERT_EQ(body->get_IsCheckedOut(&status), S_OK);
    EXPECT_EQ(status, VSSFILE_NOTCHECKEDOUT);
  }
}

// A project whose child's record cannot be read answers "damaged" for that
// child's name and for every name it does not hold, so that nobody adds a second
// item of the name; once the record is whole again the project lists one item.
TEST_F(VssDatabase, ACutRecordIsDamagedNotMissing) {
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  WriteFile(mWork + "/Art/Tex.bin", "texture");
  Ref<IVSSItem> art(Item(db.p, "$/Art"));
  Ref<IVSSItem> tex;
  ASSERT_EQ(art->Add(Bstr(mWork + "/Art/Tex.bin"), nullptr, 0, &tex), S_OK);
  const std::string record = mDbFolder + "/data/00000003.item";
  const std::string whole = ReadFile(record);
  WriteFile(record, whole.substr(0, whole.size() / 2));

  struct Case {
    const char* spec;
    HRESULT result;
  } cases[] = {
      {"$/Art/Body.orb", VSS_E_DAMAGED},  // the cut one
      {"$/Art/BODY.ORB", VSS_E_DAMAGED},
      {"$/Art/Other.orb", VSS_E_DAMAGED},  // it may be the cut one
      {"$/Art/Tex.bin", S_OK},             // found among the sound ones
      {"$/Art", S_OK},
      {"$/Nope", VSS_E_ITEMNOTFOUND},
  };
  for (const Case& c : cases) {
    IVSSItem* item = nullptr;
    EXPECT_EQ(db->get_VSSItem(Bstr(c.spec), VARIANT_FALSE, &item), c.result) << c.spec;
    if (item) item->Release();
  }
  // Adding the name again is refused, and so is any new name.
  Ref<IVSSItem> again;
  EXPECT_EQ(art->Add(Bstr(mWork + "/Art/Body.orb"), nullptr, 0, &again), VSS_E_DAMAGED);
  EXPECT_EQ(art->NewSubproject(Bstr("Body.orb"), nullptr, &again), VSS_E_DAMAGED);
  EXPECT_EQ(tex->put_Name(Bstr("Body.orb")), VSS_E_DAMAGED);
  EXPECT_FALSE(again);

  WriteFile(record, whole);
  Ref<IVSSItems> items;
  ASSERT_EQ(art->get_Items(VARIANT_FALSE, &items), S_OK);
  LONG count = 0;
  items->get_Count(&count);
  EXPECT_EQ(count, 2);  // Body.orb once, Tex.bin
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  EXPECT_TRUE(body);
}

// Every file below `folder` (relative path -> bytes), links as their targets'
// names, so that a test can tell that nothing was written over.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string relative = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink())
      files[relative] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[relative] = ReadFile(entry.path().string());
    else
      files[relative] = "(folder)";
  }
  return files;
}

// Two users, each with a working copy of $/Art on a disk of their own, and the
// item counter (data/next) damaged as a cut or stale file, a restore or a stray
// tool leaves it. Alice adds a new file: the new item takes a number nobody
// uses, or the Add is refused as damaged; every store file that was there keeps
// its bytes, the project lists each child once, and neither disk changes but for
// the file added.
TEST_F(VssDatabase, AStaleItemCounterNeverLetsAnAddWriteOverAnItem) {
  Ref<IVSSDatabase> alice(Open("alice", "wonder"));
  Ref<IVSSDatabase> bob(Open("bob", "builder"));
  ASSERT_TRUE(alice && bob);
  MakeArtProject(alice.p);  // $/ is item 1, $/Art 2, $/Art/Body.orb 3
  const std::string bobs = mRoot + "/bob";
  {
    Ref<IVSSItem> bobRoot(Item(bob.p, "$/"));
    ASSERT_EQ(bobRoot->put_LocalSpec(Bstr(bobs)), S_OK);
    Ref<IVSSItem> body(Item(bob.p, "$/Art/Body.orb"));
    Bstr local;
    ASSERT_EQ(body->Get(&local, 0), S_OK);
    ASSERT_EQ(ReadFile(bobs + "/Art/Body.orb"), "version one");
  }
  const std::string next = mDbFolder + "/data/next";
  const std::string artRecord = mDbFolder + "/data/00000002.item";
  auto counter = [&](const std::string& text) {
    std::filesystem::remove(next);
    WriteFile(next, text);
  };
  const std::string elsewhere = mRoot + "/elsewhere-counter";
  WriteFile(elsewhere, "7\n");
  struct Case {
    const char* what;
    std::function<void()> damage;
    HRESULT result;
    bool lower = false;         // every number above is taken: the lowest free one
    const char* setAside = "";  // what the counter's place held, moved aside to this name
  } cases[] = {
      {"cut to the project's number", [&] { counter("2"); }, S_OK},
      {"set to a file's number", [&] { counter("3\n"); }, S_OK},
      {"set to the root's number", [&] { counter("1\n"); }, S_OK},
      {"set to nothing", [&] { counter("0\n"); }, S_OK},
      {"emptied", [&] { counter(""); }, S_OK},
      {"not a number", [&] { counter("x7\n"); }, S_OK},
      {"past every number", [&] { counter("4294967295\n"); }, S_OK},
      {"lost", [&] { std::filesystem::remove(next); }, S_OK},
      {"naming a version file that no record names",
       [&] {
         WriteFile(mDbFolder + "/data/00000040.v1", "left by a tool");
         counter("64\n");
       },
       S_OK},
      {"naming a link planted at a free number",
       [&] {
         std::filesystem::create_symlink(mDbFolder + "/data/00000003.item", mDbFolder + "/data/00000050.item");
         counter("80\n");
       },
       S_OK},
      {"naming a lone later version file", [&] {
         WriteFile(mDbFolder + "/data/00000060.v2", "left without a record");
         counter("96\n");
       }, S_OK},
      {"a folder", [&] {
         std::filesystem::remove(next);
         std::filesystem::create_directory(next);
         WriteFile(next + "/kept", "a file in it");
       }, S_OK, false, "next.folder-set-aside/kept"},
      {"a FIFO", [&] {
         std::filesystem::remove(next);
         ASSERT_EQ(mkfifo(next.c_str(), 0600), 0);
       }, S_OK, false, "next.fifo-set-aside"},
      {"a link to a file outside", [&] {
         std::filesystem::remove(next);
         std::filesystem::create_symlink(elsewhere, next);
       }, S_OK, false, "next.link-set-aside"},
      {"unreadable, with the highest number taken",
       [&] {
         WriteFile(mDbFolder + "/data/fffffffe.item", "a stray file");
         counter("?");
       },
       S_OK, true},
      {"at the top of the range",
       [&] {
         std::filesystem::remove(mDbFolder + "/data/fffffffe.item");
         counter("4294967294\n");
       },
       S_OK},
      {"past the top, its last number taken", [] {}, S_OK, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    c.damage();
    const std::string name = "Fresh" + std::to_string(round) + ".orb";
    WriteFile(mWork + "/Art/" + name, "fresh " + std::to_string(round));
    std::map<std::string, std::string> store = Snapshot(mDbFolder + "/data");
    const std::map<std::string, std::string> alicesDisk = Snapshot(mWork), bobsDisk = Snapshot(bobs);
    VssItemRecord artBefore;
    const std::string artBytes = ReadFile(artRecord);
    ASSERT_TRUE(VssItemRecordParse(artBytes.data(), artBytes.size(), artBefore));

    Ref<IVSSItem> art(Item(alice.p, "$/Art"));
    ASSERT_TRUE(art);
    Ref<IVSSItem> added;
    EXPECT_EQ(art->Add(Bstr(mWork + "/Art/" + name), nullptr, VSSFLAG_USERRONO, &added), c.result);

    // Every file that was in the store keeps its bytes: the counter and the
    // project's record aside, which an Add changes.
    std::map<std::string, std::string> after = Snapshot(mDbFolder + "/data");
    for (const auto& [path, bytes] : store) {
      if (path.rfind("next", 0) == 0 || path == "lock" || (SUCCEEDED(c.result) && path == "00000002.item")) continue;
      ASSERT_TRUE(after.count(path)) << path << " is gone";
      EXPECT_EQ(after[path], bytes) << path << " was written over";
    }
    EXPECT_EQ(Snapshot(mWork), alicesDisk);
    EXPECT_EQ(Snapshot(bobs), bobsDisk);
    VssItemRecord artAfter;
    const std::string artAfterBytes = ReadFile(artRecord);
    ASSERT_TRUE(VssItemRecordParse(artAfterBytes.data(), artAfterBytes.size(), artAfter));
    if (FAILED(c.result)) {
      EXPECT_FALSE(added);
      EXPECT_EQ(after.size(), store.size() + (store.count("next") ? 0 : 1)) << "nothing new but the counter";
      EXPECT_EQ(artAfter, artBefore);
      std::filesystem::remove(mDbFolder + "/data/fffffffe.item");
      continue;
    }
    ASSERT_TRUE(added);
    // A number above every one in use, listed once.
    uint32_t highest = 0;
    for (const auto& [path, bytes] : store)
      if (path.size() > 9 && path[8] == '.') highest = std::max(highest, uint32_t(std::stoul(path.substr(0, 8), nullptr, 16)));
    std::vector<uint32_t> expected = artBefore.children;
    ASSERT_EQ(artAfter.children.size(), expected.size() + 1);
    const uint32_t id = artAfter.children.back();
    expected.push_back(id);
    EXPECT_EQ(artAfter.children, expected);
    char stem[16];
    snprintf(stem, sizeof stem, "%08x", id);
    if (c.lower) {
      // The lowest number no file of the data folder was named for.
      EXPECT_LT(id, highest);
      std::set<uint32_t> used;
      for (const auto& [path, bytes] : store)
        if (path.size() > 9 && path[8] == '.') used.insert(uint32_t(std::stoul(path.substr(0, 8), nullptr, 16)));
      EXPECT_FALSE(used.count(id));
      for (uint32_t n = 2; n < id; ++n) EXPECT_TRUE(used.count(n)) << n << " was free";
    } else {
      EXPECT_GT(id, highest);
    }
    if (*c.setAside) {
      EXPECT_TRUE(after.count(c.setAside)) << c.setAside;
      EXPECT_EQ(ReadFile(elsewhere), "7\n") << "the link's target is left as it was";
    }
    EXPECT_EQ(after[std::string(stem) + ".v1"], "fresh " + std::to_string(round));
    EXPECT_EQ(ReadFile(next), std::to_string(uint64_t(id) + 1) + "\n");
    // Both users still find every file, with its own bytes.
    for (IVSSDatabase* db : {alice.p, bob.p}) {
      Ref<IVSSItem> body(Item(db, "$/Art/Body.orb"));
      Ref<IVSSItem> fresh(Item(db, "$/Art/" + name));
      ASSERT_TRUE(body && fresh);
      BSTR path = SysAllocString(Bstr(mRoot + "/check.orb"));
      ASSERT_EQ(body->Get(&path, VSSFLAG_USERRONO), S_OK);
      EXPECT_EQ(ReadFile(mRoot + "/check.orb"), "version one");
      ASSERT_EQ(fresh->Get(&path, VSSFLAG_USERRONO), S_OK);
      SysFreeString(path);
      EXPECT_EQ(ReadFile(mRoot + "/check.orb"), "fresh " + std::to_string(round));
    }
    Ref<IVSSItems> items;
    ASSERT_EQ(art->get_Items(VARIANT_FALSE, &items), S_OK);
    LONG count = 0;
    items->get_Count(&count);
    EXPECT_EQ(size_t(count), artAfter.children.size());
  }
}

// A version file already where a check-in would put its new version (left by a
// check-in that was killed before its record, or planted) is named by no record:
// it is moved aside under a name that says so, never written over or deleted,
// and the check-in goes on. A second one finds the first name taken.
TEST_F(VssDatabase, AVersionFileNoRecordNamesIsSetAsideAndTheCheckInGoesOn) {
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(body);
  const std::string local = mWork + "/Art/Body.orb";
  struct Case {
    LONG version;       // the version the check-in makes
    const char* aside;  // where the stray file goes
  } cases[] = {{2, "00000003.v2.unrecorded"}, {3, "00000003.v3.unrecorded"}};
  WriteFile(mDbFolder + "/data/00000003.v3.unrecorded", "set aside before");
  cases[1].aside = "00000003.v3.unrecorded.2";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aside);
    ASSERT_EQ(body->Checkout(nullptr, nullptr, VSSFLAG_GETNO | VSSFLAG_USERRONO), S_OK);
    const std::string mine = "version " + std::to_string(c.version);
    WriteFile(local, mine);
    const std::string stray = mDbFolder + "/data/00000003.v" + std::to_string(c.version);
    WriteFile(stray, "someone else's bytes");
    const std::map<std::string, std::string> store = Snapshot(mDbFolder + "/data");
    ASSERT_EQ(body->Checkin(Bstr("next"), nullptr, 0), S_OK);
    EXPECT_EQ(Version(body.p), c.version);
    EXPECT_EQ(ReadFile(stray), mine);
    EXPECT_EQ(CheckedOut(body.p), VSSFILE_NOTCHECKEDOUT);
    const std::map<std::string, std::string> after = Snapshot(mDbFolder + "/data");
    ASSERT_TRUE(after.count(c.aside));
    EXPECT_EQ(after.at(c.aside), "someone else's bytes");
    for (const auto& [path, bytes] : store)
      if (path != "00000003.item" && path != std::filesystem::path(stray).filename().string())
        EXPECT_EQ(after.count(path) ? after.at(path) : "(gone)", bytes) << path;
  }
}

// A check-in killed (kill -9, in a child process) after it stored its version
// file and before its record: the file stays checked out, and after Undo and a
// fresh check-out the next check-in stores the edit; the stray version is moved
// aside, and no temporary is left in the data folder.
TEST_F(VssDatabase, ACheckInKilledBeforeItsRecordBlocksNothing) {
  {
    Ref<IVSSDatabase> db(Open("alice", "wonder"));
    ASSERT_TRUE(db);
    MakeArtProject(db.p);
  }
  const std::string data = mDbFolder + "/data";
  const std::string local = mWork + "/Art/Body.orb";
  // Many names in the folder, as a store of many items has.
  for (int i = 0; i < 3000; ++i) WriteFile(data + "/pad" + std::to_string(i), "");
  bool between = false;
  LONG version = 1;  // the newest version before the killed check-in
  std::string stored;
  for (int attempt = 0; attempt < 40 && !between; ++attempt) {
    {
      Ref<IVSSDatabase> db(Open("alice", "wonder"));
      Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
      version = Version(body.p);
      ASSERT_EQ(body->Checkout(nullptr, nullptr, VSSFLAG_GETNO | VSSFLAG_USERRONO), S_OK);
    }
    stored = data + "/00000003.v" + std::to_string(version + 1);
    WriteFile(local, std::string(1 << 20, char('a' + attempt % 26)));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      IVSSDatabase* db = Open("alice", "wonder");
      IVSSItem* body = Item(db, "$/Art/Body.orb");
      body->Checkin(Bstr("killed"), nullptr, 0);
      _exit(0);
    }
    while (!std::filesystem::exists(stored)) {
      if (waitpid(child, nullptr, WNOHANG) == child) break;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Opened again by alice, the check-in that stopped is settled: the version
    // file it left, which no record names, is moved aside.
    Ref<IVSSDatabase> db(Open("alice", "wonder"));
    Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
    between = std::filesystem::exists(stored + ".unrecorded") && Version(body.p) == version;
    if (Version(body.p) == version) {
      EXPECT_FALSE(std::filesystem::exists(stored)) << "a version file no record names is left in its place";
    }
    // The kill came too late: the check-in finished; the next round tries again.
    if (!between && CheckedOut(body.p) == VSSFILE_CHECKEDOUT_ME)
      ASSERT_EQ(body->UndoCheckout(nullptr, VSSFLAG_KEEPYES), S_OK);
  }
  ASSERT_TRUE(between) << "no kill landed between the version file and the record";
  Ref<IVSSDatabase> bob(Open("bob", "builder"));
  Ref<IVSSItem> body(Item(bob.p, "$/Art/Body.orb"));
  {
    Ref<IVSSDatabase> alice(Open("alice", "wonder"));
    Ref<IVSSItem> hers(Item(alice.p, "$/Art/Body.orb"));
    EXPECT_EQ(CheckedOut(hers.p), VSSFILE_CHECKEDOUT_ME);
    ASSERT_EQ(hers->UndoCheckout(nullptr, VSSFLAG_KEEPYES), S_OK);
  }
  const std::string bobs = mRoot + "/bob.orb";
  ASSERT_EQ(body->Checkout(nullptr, Bstr(bobs), VSSFLAG_GETYES), S_OK);
  WriteFile(bobs, "bob's edit");
  ASSERT_EQ(body->Checkin(Bstr("after the kill"), nullptr, 0), S_OK);
  const std::string killed = ReadFile(local);
  EXPECT_EQ(Version(body.p), version + 1);
  EXPECT_EQ(ReadFile(stored), "bob's edit");
  EXPECT_EQ(ReadFile(stored + ".unrecorded"), killed);
  for (const auto& entry : std::filesystem::directory_iterator(data))
    EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
}

// The store's saves into its data folder do not look for temporaries that saves
// of stopped programs left there: the database's open clears them, once. A
// temporary of a program still running (or of this one) is never removed, and a
// link at a temporary's name is removed itself, never what it names.
TEST_F(VssDatabase, TemporariesOfStoppedSavesAreClearedAtTheNextOpen) {
  Ref<IVSSDatabase> first(Open("alice", "wonder"));
  ASSERT_TRUE(first);
  MakeArtProject(first.p);
  const std::string data = mDbFolder + "/data";
  const pid_t dead = EndedProgram();
  const std::vector<LeftTemporary> rows = {
      {"00000002.item.saving." + std::to_string(dead) + ".4", false, true},
      {"00000003.v1.saving." + std::to_string(dead) + ".5", false, true},
      {"next.saving." + std::to_string(dead) + ".6", true, true},
      {"00000002.item.saving.1.7", false, false},  // pid 1 still runs
      {"00000002.item.saving." + std::to_string(getpid()) + ".8", false, false},
      {"00000002.item.saving." + std::to_string(dead), false, false},  // not a temporary's name
  };
  PlantTemporaries(data, rows);
  WriteFile(mWork + "/Art/Legs.orb", "legs");
  Ref<IVSSItem> art(Item(first.p, "$/Art"));
  Ref<IVSSItem> legs;
  ASSERT_EQ(art->Add(Bstr(mWork + "/Art/Legs.orb"), nullptr, 0, &legs), S_OK);
  for (const LeftTemporary& row : rows)
    EXPECT_TRUE(There(data + "/" + row.name)) << row.name << ": saves into the data folder do not look";
  Ref<IVSSDatabase> second(Open("bob", "builder"));
  ASSERT_TRUE(second);
  for (const LeftTemporary& row : rows) EXPECT_EQ(There(data + "/" + row.name), !row.cleared) << row.name;
  EXPECT_EQ(ReadFile(mRoot + "/victim"), "precious");
  Ref<IVSSItem> found(Item(second.p, "$/Art/Legs.orb"));
  EXPECT_TRUE(found);
}

// A copy the store puts into a working folder (Get, Check Out, Undo Check Out)
// does not list the folder for stale temporaries at every copy, which in a
// folder of many files would cost as much as the files: the first copy into the
// folder since the store opened clears those of stopped programs, of every file
// of the folder, and later copies leave the look to the next store's first. A
// temporary of a program still running (or of this one) is never removed, and a
// link at a temporary's name is removed itself, never what it names.
TEST_F(VssDatabase, TemporariesOfStoppedCopiesAreClearedAtTheFirstCopyIntoAFolder) {
  Ref<IVSSDatabase> first(Open("alice", "wonder"));
  ASSERT_TRUE(first);
  MakeArtProject(first.p);
  const std::string folder = mWork + "/Art";
  const std::string stopped = ".saving." + std::to_string(EndedProgram());
  const std::vector<LeftTemporary> rows = {
      {"Body.orb" + stopped + ".4", false, true},
      {"Legs.orb" + stopped + ".5", false, true},  // of a file the store never wrote
      {"Body.orb" + stopped + ".6", true, true},
      {"Body.orb.saving.1.7", false, false},  // pid 1 still runs
      {"Body.orb.saving." + std::to_string(getpid()) + ".8", false, false},
      {"Body.orb" + stopped, false, false},  // not a temporary's name
  };
  PlantTemporaries(folder, rows);
  Ref<IVSSItem> body(Item(first.p, "$/Art/Body.orb"));
  ASSERT_TRUE(body);
  Bstr local("");
  ASSERT_EQ(body->Get(&local, 0), S_OK);
  for (const LeftTemporary& row : rows) EXPECT_EQ(There(folder + "/" + row.name), !row.cleared) << row.name;
  EXPECT_EQ(ReadFile(mRoot + "/victim"), "precious");
  EXPECT_EQ(ReadFile(folder + "/Body.orb"), "version one");

  // Left after that first copy: the next copies do not look, the next store does.
  const std::string later = "Body.orb" + stopped + ".9";
  WriteFile(folder + "/" + later, "left by a save");
  ASSERT_EQ(body->Checkout(nullptr, Bstr(""), 0), S_OK);
  ASSERT_EQ(body->UndoCheckout(Bstr(""), 0), S_OK);
  EXPECT_TRUE(There(folder + "/" + later)) << "copies after the first into a folder do not list it";
  Ref<IVSSDatabase> second(Open("alice", "wonder"));
  ASSERT_TRUE(second);
  Ref<IVSSItem> seen(Item(second.p, "$/Art/Body.orb"));
  ASSERT_TRUE(seen);
  Bstr elsewhere("");
  ASSERT_EQ(seen->Get(&elsewhere, 0), S_OK);
  EXPECT_FALSE(There(folder + "/" + later));
  EXPECT_EQ(ReadFile(folder + "/Body.orb"), "version one");
}

// Making a database where one was, its settings file lost, writes over nothing.
TEST_F(VssDatabase, MakingADatabaseWritesOverNothing) {
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  std::filesystem::remove(Ini());
  const std::map<std::string, std::string> before = Snapshot(mDbFolder);
  EXPECT_FALSE(VssStoreCreateDatabase(mDbFolder.c_str(), "Again"));
  EXPECT_EQ(Snapshot(mDbFolder), before);
}

// What one user (or a stray file) can plant in a shared database, and what must
// hold for another user afterwards.
TEST_F(VssDatabase, HostileStoreFiles) {
  alarm(20);  // a read that waits on a FIFO fails the test instead of hanging it
  {
    Ref<IVSSDatabase> db(Open("alice", "wonder"));
    ASSERT_TRUE(db);
    MakeArtProject(db.p);
    Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
    ASSERT_TRUE(body);
    for (const char* name : {"..", ".", "a/b", "..\\x"})
      EXPECT_EQ(body->put_Name(Bstr(name)), VSS_E_BADNAME) << name;
  }
  // A record edited by hand to name its file "..": bob's Get must not write there.
  std::string record = mDbFolder + "/data/00000003.item";
  std::string text = ReadFile(record);
  size_t at = text.find("Name=");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, text.find('\n', at) - at, "Name=\"..\"");
  WriteFile(record, text);
  std::filesystem::remove(mWork + "/Art/Body.orb");
  {
    Ref<IVSSDatabase> db(Open("bob", "builder"));
    ASSERT_TRUE(db);
    Ref<IVSSItem> art(Item(db.p, "$/Art"));
    ASSERT_TRUE(art);
    Ref<IVSSItems> items;
    ASSERT_EQ(art->get_Items(VARIANT_FALSE, &items), S_OK);
    VARIANT first;
    first.vt = VT_I4;
    first.lVal = 1;
    Ref<IVSSItem> planted;
    ASSERT_EQ(items->get_Item(first, &planted), S_OK);
    Bstr local;
    EXPECT_EQ(planted->Get(&local, 0), VSS_E_BADNAME);
    EXPECT_TRUE(std::filesystem::is_directory(mWork)) << "the folder above was not written over";
    EXPECT_FALSE(std::filesystem::exists(mWork + "/Art/Body.orb"));
  }
  // The users' file, lost and made again, is private; the folder is closed again
  // when the store opens it.
  std::filesystem::remove(mDbFolder + "/users.ini");
  ASSERT_TRUE(VssStoreSetUser(mDbFolder.c_str(), "carol", "c", 10));
  struct stat st;
  ASSERT_EQ(stat((mDbFolder + "/users.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(chmod(mDbFolder.c_str(), 0755), 0);
  { Ref<IVSSDatabase> db(Open("carol", "c")); }
  ASSERT_EQ(stat(mDbFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A FIFO in the users' file's place: logging in fails at once.
  std::filesystem::remove(mDbFolder + "/users.ini");
  ASSERT_EQ(mkfifo((mDbFolder + "/users.ini").c_str(), 0600), 0);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(Bstr("SourceSafe"), &clsid), S_OK);
  Ref<IVSSDatabase> db;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVSSDatabase, (void**)&db), S_OK);
  EXPECT_NE(db->Open(Bstr(Ini()), Bstr("carol"), Bstr("c")), S_OK);
  alarm(0);
}

}  // namespace

namespace {

// Every command that reads or writes a local file, given a link in the local
// file's place (to a file outside): refused, the link's target keeps its bytes
// and its mode, the store keeps every file.
TEST_F(VssDatabase, NoCommandActsThroughALocalLink) {
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  Ref<IVSSItem> art(Item(db.p, "$/Art"));
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  ASSERT_TRUE(art && body);
  const std::string outside = mRoot + "/outside.orb", link = mWork + "/Art/Linked.orb";
  WriteFile(outside, "outside the workspace");
  ASSERT_EQ(chmod(outside.c_str(), 0644), 0);
  std::filesystem::create_symlink(outside, link);
  struct Case {
    const char* what;
    bool checkedOut;  // the file is checked out to `link` first
    std::function<HRESULT()> run;
  } cases[] = {
      {"Get", false, [&] {
         BSTR path = SysAllocString(Bstr(link));
         HRESULT hr = body->Get(&path, VSSFLAG_USERROYES);
         SysFreeString(path);
         return hr;
       }},
      {"Check Out", false, [&] { return body->Checkout(nullptr, Bstr(link), VSSFLAG_GETNO | VSSFLAG_USERROYES); }},
      {"Check In", true, [&] { return body->Checkin(Bstr("through"), Bstr(link), 0); }},
      {"Undo Check Out", true, [&] { return body->UndoCheckout(Bstr(link), 0); }},
      {"Add", false, [&] {
         Ref<IVSSItem> added;
         return art->Add(Bstr(link), nullptr, VSSFLAG_USERROYES, &added);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.checkedOut) ASSERT_EQ(body->Checkout(nullptr, Bstr(mRoot + "/copy.orb"), VSSFLAG_GETYES), S_OK);
    const std::map<std::string, std::string> store = Snapshot(mDbFolder + "/data");
    EXPECT_EQ(c.run(), VSS_E_LOCALISLINK);
    EXPECT_EQ(Snapshot(mDbFolder + "/data"), store);
    EXPECT_EQ(ReadFile(outside), "outside the workspace");
    struct stat st;
    ASSERT_EQ(stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    if (c.checkedOut) {
      EXPECT_EQ(CheckedOut(body.p), VSSFILE_CHECKEDOUT_ME);
      ASSERT_EQ(body->UndoCheckout(Bstr(mRoot + "/copy.orb"), 0), S_OK);
    }
  }
}

// Something in place of the store's lock (a link to nothing, a link to a file, a
// FIFO): every change is refused, nothing is made or changed through it; with
// the lock file back, the change goes through.
TEST_F(VssDatabase, TheLockIsNeverTakenThroughALink) {
  alarm(20);  // a lock that waits on a FIFO fails the test instead of hanging it
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  const std::string lock = mDbFolder + "/data/lock", target = mRoot + "/lock-target";
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* targetBytes;  // null: the target must not exist afterwards
  } cases[] = {
      {"a link to nothing", [&] { std::filesystem::create_symlink(target, lock); }, nullptr},
      {"a link to a file", [&] {
         WriteFile(target, "not a lock");
         std::filesystem::create_symlink(target, lock);
       }, "not a lock"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(lock);
    std::filesystem::remove(target);
    c.plant();
    const std::map<std::string, std::string> store = Snapshot(mDbFolder + "/data");
    EXPECT_NE(body->Checkout(nullptr, Bstr(mRoot + "/copy.orb"), VSSFLAG_GETYES), S_OK);
    EXPECT_EQ(Snapshot(mDbFolder + "/data"), store);
    EXPECT_EQ(CheckedOut(body.p), VSSFILE_NOTCHECKEDOUT);
    EXPECT_FALSE(std::filesystem::exists(mRoot + "/copy.orb"));
    if (c.targetBytes)
      EXPECT_EQ(ReadFile(target), c.targetBytes);
    else
      EXPECT_FALSE(std::filesystem::exists(target));
  }
  std::filesystem::remove(lock);
  EXPECT_EQ(body->Checkout(nullptr, Bstr(mRoot + "/copy.orb"), VSSFLAG_GETYES), S_OK);
  alarm(0);
}

// A record grown to the limit the store reads, by one byte less, the limit and
// one byte more once a check-out is added: the writer writes exactly what the
// reader reads, and refuses the rest before the local copy or the record change.
TEST_F(VssDatabase, ARecordNeverGrowsPastWhatTheStoreReads) {
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  ASSERT_TRUE(db);
  MakeArtProject(db.p);
  Ref<IVSSItem> body(Item(db.p, "$/Art/Body.orb"));
  const std::string record = mDbFolder + "/data/00000003.item", copy = mRoot + "/copy.orb";
  // What a check-out adds to the record.
  const size_t before = ReadFile(record).size();
  ASSERT_EQ(body->Checkout(nullptr, Bstr(copy), VSSFLAG_GETYES), S_OK);
  const size_t added = ReadFile(record).size() - before;
  ASSERT_EQ(body->UndoCheckout(Bstr(copy), 0), S_OK);
  std::filesystem::remove(copy);
  std::string bytes = ReadFile(record);
  VssItemRecord grown;
  ASSERT_TRUE(VssItemRecordParse(bytes.data(), bytes.size(), grown));
  struct Case {
    long fromLimit;  // the record's size with the check-out, less kVssMaxRecordSize
    HRESULT result;
  } cases[] = {{-1, S_OK}, {0, S_OK}, {1, VSS_E_RECORDTOOLARGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromLimit);
    grown.history[0].comment.clear();
    const size_t base = VssItemRecordFormat(grown).size();
    grown.history[0].comment.assign(size_t(long(kVssMaxRecordSize) + c.fromLimit) - added - base, 'x');
    WriteFile(record, VssItemRecordFormat(grown));
    const std::string written = ReadFile(record);
    EXPECT_EQ(body->Checkout(nullptr, Bstr(copy), VSSFLAG_GETYES), c.result);
    const std::string after = ReadFile(record);
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(after.size(), size_t(long(kVssMaxRecordSize) + c.fromLimit));
      EXPECT_EQ(CheckedOut(body.p), VSSFILE_CHECKEDOUT_ME) << "read back";
      ASSERT_EQ(body->UndoCheckout(Bstr(copy), 0), S_OK);
    } else {
      EXPECT_EQ(after, written);
      EXPECT_EQ(CheckedOut(body.p), VSSFILE_NOTCHECKEDOUT);
      EXPECT_FALSE(std::filesystem::exists(copy)) << "no local copy written";
    }
    std::filesystem::remove(copy);
  }
}

// Bob adds and renames files that alice has looked for: she finds what is there
// now, not what her last look found.
TEST_F(VssDatabase, LookupsFollowAnotherUsersChanges) {
  Ref<IVSSDatabase> alice(Open("alice", "wonder"));
  Ref<IVSSDatabase> bob(Open("bob", "builder"));
  ASSERT_TRUE(alice && bob);
  MakeArtProject(alice.p);
  auto found = [&](const char* spec) {
    IVSSItem* item = nullptr;
    HRESULT hr = alice->get_VSSItem(Bstr(spec), VARIANT_FALSE, &item);
    if (item) item->Release();
    return hr;
  };
  EXPECT_EQ(found("$/Art/New.orb"), VSS_E_ITEMNOTFOUND);
  WriteFile(mWork + "/Art/New.orb", "new");
  Ref<IVSSItem> bobArt(Item(bob.p, "$/Art"));
  Ref<IVSSItem> added;
  ASSERT_EQ(bobArt->Add(Bstr(mWork + "/Art/New.orb"), nullptr, 0, &added), S_OK);
  EXPECT_EQ(found("$/Art/New.orb"), S_OK);
  ASSERT_EQ(added->put_Name(Bstr("Renamed.orb")), S_OK);
  EXPECT_EQ(found("$/Art/New.orb"), VSS_E_ITEMNOTFOUND);
  EXPECT_EQ(found("$/Art/renamed.ORB"), S_OK);
  Ref<IVSSItem> aliceArt(Item(alice.p, "$/Art"));
  Ref<IVSSItem> again;
  EXPECT_EQ(aliceArt->Add(Bstr(mWork + "/Art/New.orb"), nullptr, 0, &again), S_OK) << "the name is free again";
  EXPECT_EQ(found("$/Art/New.orb"), S_OK);
  // The project itself renamed, then deleted, by other hands, after alice's
  // lookups went through it (and so after it was indexed as it was): by the
  // other user, who also changes the project above it, and by a tool that
  // replaces the project's record alone.
  ASSERT_EQ(bobArt->put_Name(Bstr("Pictures")), S_OK);
  EXPECT_EQ(found("$/Art/New.orb"), VSS_E_ITEMNOTFOUND);
  EXPECT_EQ(found("$/pictures/New.orb"), S_OK);
  const std::string record = mDbFolder + "/data/00000002.item";
  const std::string live = ReadFile(record);
  const size_t flag = live.find("Deleted=0");
  ASSERT_NE(flag, std::string::npos);
  WriteFile(record + ".new", std::string(live).replace(flag, 9, "Deleted=1"));
  std::filesystem::rename(record + ".new", record);
  EXPECT_EQ(found("$/Pictures/New.orb"), VSS_E_ITEMNOTFOUND);
  EXPECT_EQ(found("$/Pictures"), VSS_E_ITEMNOTFOUND);
}

// Two users add to one project in turns, and between them the project's record
// is rewritten by another hand in a form this store does not write (its lines
// ended with CR LF): each Add starts from the record on disk, so the list
// holds every child once, in the order added, and reads back whole.
TEST_F(VssDatabase, AddsInTurnsKeepEveryChild) {
  Ref<IVSSDatabase> alice(Open("alice", "wonder"));
  Ref<IVSSDatabase> bob(Open("bob", "builder"));
  ASSERT_TRUE(alice && bob);
  MakeArtProject(alice.p);
  const std::string record = mDbFolder + "/data/00000002.item";
  struct Turn {
    const char* user;
    bool rewritten;  // the record rewritten by another hand first
  } turns[] = {{"alice", false}, {"alice", false}, {"bob", false},  {"alice", false},
               {"alice", true},  {"bob", true},    {"bob", false}, {"alice", false}};
  std::vector<std::string> added = {"Body.orb"};
  for (size_t i = 0; i < std::size(turns); ++i) {
    SCOPED_TRACE(i);
    if (turns[i].rewritten) {
      // Bytes this store never wrote, holding the same list: its lines ended
      // with CR LF.
      std::string bytes;
      for (const char c : ReadFile(record)) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
      VssItemRecord art;
      ASSERT_TRUE(VssItemRecordParse(bytes.data(), bytes.size(), art));
      WriteFile(record, bytes);
    }
    const std::string name = "Turn" + std::to_string(i) + ".orb";
    WriteFile(mWork + "/Art/" + name, name);
    IVSSDatabase* db = std::string(turns[i].user) == "alice" ? alice.p : bob.p;
    Ref<IVSSItem> art(Item(db, "$/Art"));
    Ref<IVSSItem> item;
    ASSERT_EQ(art->Add(Bstr(mWork + "/Art/" + name), nullptr, 0, &item), S_OK);
    added.push_back(name);
    const std::string bytes = ReadFile(record);
    VssItemRecord now;
    ASSERT_TRUE(VssItemRecordParse(bytes.data(), bytes.size(), now));
    ASSERT_EQ(now.children.size(), added.size());
    for (size_t k = 0; k < added.size(); ++k) {
      VssItemRecord child;
      char file[32];
      snprintf(file, sizeof file, "/data/%08x.item", now.children[k]);
      const std::string childBytes = ReadFile(mDbFolder + file);
      ASSERT_TRUE(VssItemRecordParse(childBytes.data(), childBytes.size(), child)) << k;
      EXPECT_EQ(child.name, added[k]);
    }
    for (IVSSDatabase* reader : {alice.p, bob.p}) {
      Ref<IVSSItem> found(Item(reader, "$/Art/" + name));
      EXPECT_TRUE(found);
    }
  }
}

}  // namespace
