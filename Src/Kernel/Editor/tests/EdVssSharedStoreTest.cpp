// The source-control commands where one store is shared: the artist's second
// workspace of the same project while the first holds the check-out, another
// user's file whose name differs only in case, and a store that cannot take
// the change (a version file written over in place, a counter at its end, a
// full or read-only disk, a name too long to write back). Each case looks at
// the store's files, both local copies with their modes, and the boxes.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "EdCommandAnswers.h"
#include "Orb/OrbRefString.h"
#include "Orb/Vss.h"
#include "Orb/VssSourceSafe.h"
#include "vss/VssStore.h"
#include "win32/Display.h"

extern char** environ;

using namespace TRV;
using edtest::RTreePlain;

namespace {

namespace fs = std::filesystem;

// A local copy as a person sees it: its bytes and whether it may be written.
struct Copy {
  std::string bytes;
  bool writable = false;
  bool operator==(const Copy&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Copy& c) {
  return out << c.bytes.size() << " bytes" << (c.writable ? " writable" : " read-only");
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Copy CopyAt(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {"(missing)", false};
  return {Read(path), (st.st_mode & S_IWUSR) != 0};
}

// The store's folder moved onto a file system of its own (a small tmpfs), with
// everything it held, so that a case can fill it or make it read-only. Mounted()
// is false where the tests may not mount one; the file system goes with the
// object, and the folder is left empty.
class StoreOnOwnDisk {
 public:
  explicit StoreOnOwnDisk(const std::string& folder) : mFolder(folder) {
    const std::string saved = folder + ".saved";
    fs::rename(folder, saved);
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=262144,mode=0700") != 0) {
      fs::remove(folder);
      fs::rename(saved, folder);
      return;
    }
    mMounted = true;
    fs::copy(saved, folder, fs::copy_options::recursive);
    fs::remove_all(saved);
  }
  ~StoreOnOwnDisk() {
    if (mMounted) umount2(mFolder.c_str(), MNT_DETACH);
  }
  StoreOnOwnDisk(const StoreOnOwnDisk&) = delete;
  StoreOnOwnDisk& operator=(const StoreOnOwnDisk&) = delete;
  bool Mounted() const { return mMounted; }
  // Fills the disk until a write is refused for want of room.
  bool Fill() {
    std::ofstream filler(mFolder + "/filler", std::ios::binary);
    const std::string block(4096, '\0');
    for (int i = 0; i < 1024 && filler.write(block.data(), std::streamsize(block.size())); ++i) filler.flush();
    return !filler;
  }
  bool MakeReadOnly() { return mount(nullptr, mFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string mFolder;
  bool mMounted = false;
};

// Another program holding the store's lock, as `flock LOCK sleep 600` does,
// in a process group of its own; stopped (SIGSTOP) when asked, as a client
// stopped while it holds the lock. Pid() is the program holding it; Held() is
// false when it could not be started or did not take the lock within ten
// seconds. It ends, with what it started, with the object.
class LockHeldElsewhere {
 public:
  LockHeldElsewhere(const std::string& lock, bool stopped) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const char* argv[] = {"flock", lock.c_str(), "sleep", "600", nullptr};
    if (posix_spawnp(&mPid, "flock", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) mPid = -1;
    posix_spawnattr_destroy(&attributes);
    if (mPid <= 0) return;
    // Held once this process cannot have the lock; the program may also end
    // without taking it.
    const int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (int tries = 0; fd >= 0 && tries < 1000 && !mHeld; ++tries) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == mPid) {
          mPid = -1;
          break;
        }
        nanosleep(&pause, nullptr);
      } else {
        mHeld = errno == EWOULDBLOCK;
      }
    }
    if (fd >= 0) close(fd);
    int status = 0;
    if (mHeld && stopped)
      mHeld = kill(mPid, SIGSTOP) == 0 && waitpid(mPid, &status, WUNTRACED) == mPid && WIFSTOPPED(status);
  }
  ~LockHeldElsewhere() {
    if (mPid <= 0) return;
    kill(-mPid, SIGKILL);
    int status = 0;
    while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
  bool Held() const { return mHeld; }
  pid_t Pid() const { return mPid; }

 private:
  pid_t mPid = -1;
  bool mHeld = false;
};

// A local file marked immutable (FS_IMMUTABLE_FL), whose mode nobody may change;
// the mark goes with the object. Set() is false where the file system has no
// such mark.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::string& path) : mPath(path) { mSet = Mark(true); }
  ~ImmutableFile() {
    if (mSet) Mark(false);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool Set() const { return mSet; }

 private:
  bool Mark(bool on) {
    const int fd = open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  }
  std::string mPath;
  bool mSet = false;
};

class VssSharedStoreTest : public edtest::CommandFixture {
 protected:
  void TearDown() override {
    delete mSecond;
    mSecond = nullptr;
    CommandFixture::TearDown();
  }
  // Every file of the store's data folder but its lock, with its bytes.
  std::map<std::string, std::string> Store() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(mTop + "/db/data"))
      if (entry.path().filename() != "lock") files[entry.path().filename().string()] = Read(entry.path().string());
    return files;
  }
  // Adds an object to `file` and saves it (the file must be checked out).
  void SaveWithObject(ROrbFile* file, const char* name) {
    AddObject(file, RTreePlain::StaticGetClass(), name);
    file->OrbFileSetModified();
    ASSERT_TRUE(file->OrbFileSave());
  }
  bool Mine(ROrbFile* file) { return Partner(file, "EditVssUndoCheckOut") == "0"; }
  // The names of the children of the project `spec`, as the artist's session
  // of its own lists them.
  std::vector<std::string> ProjectNamesOf(const char* spec) {
    std::vector<std::string> names;
    RVssDatabase* database = VSS_CreateDatabase(mIni.c_str(), "artist", "artist");
    RVssProject* project = database ? ObjCast<RVssProject>(database->VssDbCreateItem(spec)) : nullptr;
    RVssItemList* list = project ? project->VssProjectCreateChildList() : nullptr;
    for (uint32_t i = 0; list && i < list->VssItemListGetCount(); ++i) {
      RVssItem* item = list->VssItemListCreateItem(i);
      names.push_back(item && item->VssItemGetName(false) ? item->VssItemGetName(false) : "(unreadable)");
      delete item;
    }
    delete list;
    delete project;
    delete database;
    return names;
  }
  // The artist's working folder of $/WS, set in a session of their own.
  bool SetWorkingFolder(const std::string& folder) {
    RVssDatabase* database = VSS_CreateDatabase(mIni.c_str(), "artist", "artist");
    RVssProject* project = database ? ObjCast<RVssProject>(database->VssDbCreateItem("$/WS")) : nullptr;
    const bool set = project && project->VssProjectSetWorkingFolder(folder.c_str());
    delete project;
    delete database;
    return set;
  }
  // The artist's second workspace of the project, in mTop/second, holding the
  // files as the first did when it was opened; opening it makes its folder
  // the artist's working folder.
  void OpenSecond(const std::string& copiedFrom) {
    mSecondRoot = mTop + "/second";
    fs::copy(copiedFrom, mSecondRoot, fs::copy_options::recursive);
    const std::string tws = mTop + "/Second.tws";
    std::ofstream(tws, std::ios::binary) << "[Workspace]\r\nRootFolder=" << mSecondRoot
                                         << "\r\nTitle=Second\r\nVssIniPath=" << mIni
                                         << "\r\nVssProjectRoot=$/WS/\r\nVssUserName=artist\r\n";
    mSecond = new ROrbWorkspaceFolder;
    ASSERT_TRUE(mSecond->OrbWorkspaceLoad(tws.c_str()));
    ASSERT_NE(mSecond->OrbWorkspaceGetVssDatabase(), nullptr);
  }
  ROrbTreeItem* SecondItem(const std::string& path) {
    ROrbTreeItem* at = mSecond;
    size_t from = 0;
    while (at && from <= path.size()) {
      const size_t slash = path.find('/', from);
      const std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      at = at->OrbItemFindChildNamed(COrbRefString(name.c_str()), false);
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    return at;
  }

  ROrbWorkspaceFolder* mSecond = nullptr;
  std::string mSecondRoot;
};

// The artist checks Body.orb out in the first workspace and saves an edit
// there; in a second workspace of the same project, each command leaves that
// check-out and its edit as they are: Check In and Undo Check Out refuse
// naming both files, Get Latest Version takes the second copy for one nobody
// gave out (already current, so nothing is fetched), Check Out and Add File
// are disabled, and its objects may not be changed. The store, the edit (writable) and the second copy (read-only)
// keep their bytes; back in the first workspace the edit is checked in. The
// refusals are drawn with both paths (more rows of text than the one-line box
// of Get Latest Version), and their pictures kept in the build folder's
// screenshots/.
TEST_F(VssSharedStoreTest, EachCommandFromASecondWorkspaceLeavesTheFirstsCheckOut) {
  const std::string first = mRoot + "/Art/Body.orb", second = mTop + "/second/Art/Body.orb";
  const std::string stored = Read(first);
  fs::copy(mRoot, mTop + "/as-fetched", fs::copy_options::recursive);
  ROrbFile* body = File("Art/Body.orb");
  Run(body, "EditVssCheckOut", {});
  ASSERT_TRUE(Mine(body));
  SaveWithObject(body, "Edited");
  const Copy edit = CopyAt(first);
  ASSERT_TRUE(edit.writable);
  OpenSecond(mTop + "/as-fetched");
  ROrbFile* other = ObjCast<ROrbFile>(SecondItem("Art/Body.orb"));
  ASSERT_NE(other, nullptr);

  const std::string checkedOutTo = "This file is checked out to \"%R/Art/Body.orb\", not to \"" + second + "\", ";
  struct Case {
    const char* command;
    const char* on;  // the item of the second workspace it runs on
    std::vector<std::string> answers;
    std::vector<std::string> boxes;
    const char* shot = nullptr;  // the picture of its box, by name; null: none
  } cases[] = {
      {"EditVssRefreshStatus", "Art/Body.orb", {}, {}},
      {"EditVssGetLatestVersion", "Art/Body.orb", {"ok"},
       {"Get Latest Version: Your local version is already current"}, "VssSecondCopyCurrent"},
      {"EditVssCheckOut", "Art/Body.orb", {}, {}},
      {"EditVssCheckIn", "Art/Body.orb", {"ok"},
       {"Check In: Unable to check in version to SourceSafe\n\n" + checkedOutTo +
        "the file you edited. Nothing was checked in, and the file stays checked out to you."},
       "VssSecondCopyCheckIn"},
      {"EditVssUndoCheckOut", "Art/Body.orb", {"ok"},
       {"Undo Check Out: Unable to undo check out from SourceSafe\n\n" + checkedOutTo +
        "the file in this workspace. Nothing was undone: the file stays checked out to you, and both files keep "
        "their contents."},
       "VssSecondCopyUndo"},
      {"EditVssAddFile", "Art/Body.orb", {}, {}},
      {"EditVssGetLatestVersion", "Art", {"yes", "no"},
       {"Get Latest Version: Are you sure you want to get the latest SourceSafe version\nof all files within \"" +
        mTop + "/second/Art\"?",
        "Get Latest Version: Would you like to get the latest version of all file types within the\nfolder (such as "
        "textures) in addition to the ORB files?\n\nClick YES to get all file types, or NO to only get ORB files."}},
  };
  const std::string shots = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  fs::create_directories(shots);
  std::map<std::string, int> textRows;  // by shot: rows of the box's picture that hold text (black pixels)
  const std::map<std::string, std::string> store = Store();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " on " + c.on);
    win32::ScriptedUser::Reset();
    if (c.shot) {
      win32::ScriptedUser::Queue(win32::user::Do([&, name = std::string(c.shot)](HWND box) {
        win32::ScriptedUser::RunUntilIdle();
        const win32::Surface picture = win32::ComposeWindow(box);
        int& rows = textRows[name];
        for (int y = 0; y < picture.height; ++y) {
          bool text = false;
          for (int x = 0; x < picture.width && !text; ++x) text = picture.At(x, y) == RGB(0, 0, 0);
          rows += text;
        }
        EXPECT_TRUE(win32::WriteWindowPng(box, shots + "/" + name + ".png"));
      }));
    }
    Run(SecondItem(c.on), c.command, c.answers);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(Store(), store) << "the check-out is held, to the first copy, and no version was added";
    EXPECT_EQ(CopyAt(first), edit);
    EXPECT_EQ(CopyAt(second), (Copy{stored, false}));
    EXPECT_TRUE(Mine(body));
  }
  EXPECT_GT(textRows["VssSecondCopyCurrent"], 0);
  EXPECT_GT(textRows["VssSecondCopyCheckIn"], textRows["VssSecondCopyCurrent"]);
  EXPECT_GT(textRows["VssSecondCopyUndo"], textRows["VssSecondCopyCurrent"]);

  // The second copy is not one the artist may edit: its objects refuse changes
  // (New Object is disabled), as its save would be refused, while the first
  // copy's take them.
  EXPECT_FALSE(other->OrbFileRequestModify());
  EXPECT_EQ(Partner(other, "EditFileNewObject"), "1");
  EXPECT_TRUE(body->OrbFileRequestModify());
  EXPECT_EQ(Partner(body, "EditFileNewObject"), "0");

  // Back in the first workspace (its folder the working folder again), the
  // edit is checked in as version 2, and the copy turns read-only.
  ASSERT_TRUE(SetWorkingFolder(mRoot));
  win32::ScriptedUser::Reset();
  Run(body, "EditVssCheckIn", {});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Mine(body));
  EXPECT_EQ(CopyAt(first), (Copy{edit.bytes, false}));
  RVssFile* vss = VssFileAs("alice", "alice", "Art/Body.orb");
  ASSERT_NE(vss, nullptr);
  EXPECT_EQ(vss->VssItemGetVersionNumber(), 2u);
  delete vss;
  EXPECT_EQ(Read(mTop + "/db/data/00000004.v2"), edit.bytes);
}

// Alice adds Shapes.orb; the artist's own shapes.orb, never in the store, is
// another file on this disk: it is not taken for hers. The commands that need
// a stored file are disabled for it, Add File refuses naming both, and the
// folder's Get Latest Version leaves it; nothing is fetched over it, and the
// store and alice's copy keep their bytes. A Check In that stores nothing new
// says so.
TEST_F(VssSharedStoreTest, AFileWhoseNameDiffersOnlyInCaseIsAnotherFile) {
  const std::string alices = mTop + "/alice/Shapes.orb";
  fs::create_directories(mTop + "/alice");
  fs::copy_file(mRoot + "/Art/Head.orb", alices);
  {
    RVssDatabase* database = VSS_CreateDatabase(mIni.c_str(), "alice", "alice");
    ASSERT_NE(database, nullptr);
    RVssProject* art = ObjCast<RVssProject>(database->VssDbCreateItem("$/WS/Art"));
    ASSERT_NE(art, nullptr);
    RVssFile* added = art->VssProjectAddFile(alices.c_str(), nullptr, true, true, false, true);
    EXPECT_NE(added, nullptr);
    delete added;
    delete art;
    delete database;
  }
  Run(Item("Art"), "EditFolderNewFile", {"type:shapes"});
  ROrbFile* shapes = File("Art/shapes.orb");
  ASSERT_NE(shapes, nullptr);
  ASSERT_TRUE(shapes->OrbFileSave());
  const std::string own = mRoot + "/Art/shapes.orb";
  const Copy mine = CopyAt(own), hers = CopyAt(alices);
  ASSERT_TRUE(mine.writable);
  ASSERT_NE(mine.bytes, hers.bytes);
  const std::map<std::string, std::string> store = Store();

  struct Case {
    const char* command;
    const char* on;
    const char* partner;  // null: a folder command
    std::vector<std::string> answers;
    std::vector<std::string> boxes;
  } cases[] = {
      {"EditVssRefreshStatus", "Art/shapes.orb", "1", {}, {}},
      {"EditVssGetLatestVersion", "Art/shapes.orb", "1", {}, {}},
      {"EditVssCheckOut", "Art/shapes.orb", "1", {}, {}},
      {"EditVssCheckIn", "Art/shapes.orb", "1", {}, {}},
      {"EditVssUndoCheckOut", "Art/shapes.orb", "1", {}, {}},
      {"EditVssAddFile", "Art/shapes.orb", "0", {"ok"},
       {"Add File to SourceSafe: Unable to add file to SourceSafe\n\nThe SourceSafe project already holds "
        "\"Shapes.orb\", whose name differs from \"shapes.orb\" only in case. On this disk they are two files, and "
        "SourceSafe keeps one of them: rename \"%R/Art/shapes.orb\" to add it. Nothing was changed."}},
      {"EditVssGetLatestVersion", "Art", nullptr, {"yes", "yes"},
       {"Get Latest Version: Are you sure you want to get the latest SourceSafe version\nof all files within "
        "\"%R/Art\"?",
        "Get Latest Version: Would you like to get the latest version of all file types within the\nfolder (such as "
        "textures) in addition to the ORB files?\n\nClick YES to get all file types, or NO to only get ORB files."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " on " + c.on);
    win32::ScriptedUser::Reset();
    if (c.partner) {
      EXPECT_EQ(Partner(Item(c.on), c.command), c.partner);
    }
    Run(Item(c.on), c.command, c.answers);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(Store(), store);
    EXPECT_EQ(CopyAt(own), mine);
    EXPECT_EQ(CopyAt(alices), hers);
    EXPECT_FALSE(fs::exists(mRoot + "/Art/Shapes.orb")) << "nothing fetched beside it either";
  }
  EXPECT_TRUE(shapes->OrbFileRequestModify()) << "the artist's own file is never held by alice's item";

  // A Check In of a file the same as its newest version stores nothing, and
  // says so.
  ROrbFile* body = File("Art/Body.orb");
  win32::ScriptedUser::Reset();
  Run(body, "EditVssCheckOut", {});
  Run(body, "EditVssCheckIn", {"ok"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Check In: \"%R/Art/Body.orb\" is the same as version 1 in SourceSafe: no new version was "
                         "stored. The file is no longer checked out to you."});
  EXPECT_FALSE(Mine(body));
}

// A store that cannot take the change, or a local file deleted on disk since
// the workspace showed it: each command refuses with the reason under its own
// words, and changes nothing: not the store's files, not the check-out, not the
// local copy's bytes or mode (a check-out refused leaves the copy read-only; a
// refused undo keeps the edit).
TEST_F(VssSharedStoreTest, RefusalsOfTheStoreSayWhyAndChangeNothing) {
  enum class Before { kNothing, kCheckedOutAndEdited, kNewFile };
  enum class Disk { kAsItIs, kFull, kReadOnly };
  const std::string kKept = " Nothing was changed: your local file was left as it was.";
  const std::string full = std::string("SourceSafe could not write its database: ") + strerror(ENOSPC) + "." + kKept;
  const std::string readOnly = std::string("SourceSafe could not write its database: ") + strerror(EROFS) + "." + kKept;
  // Body.orb's files in the store of the case (each case has a store of its own).
  auto version = [&] { return mTop + "/db/data/00000004.v1"; };
  auto record = [&] { return mTop + "/db/data/00000004.item"; };
  struct Case {
    const char* what;
    Before before;
    std::function<void()> damage;  // null: none
    Disk disk;
    const char* command;
    std::vector<std::string> answers;
    std::string box;
  } cases[] = {
      {"the newest version written over in place with the edit", Before::kCheckedOutAndEdited,
       [&] {
         chmod(version().c_str(), 0600);
         fs::copy_file(mRoot + "/Art/Body.orb", version(), fs::copy_options::overwrite_existing);
       },
       Disk::kAsItIs, "EditVssCheckIn", {"ok"},
       "Check In: Unable to check in version to SourceSafe\n\nThe version SourceSafe keeps of this file is damaged: "
       "the file %V, which keeps version 1 of \"Body.orb\", does not hold what its record says. Your local file was "
       "left as it was."},
      {"the newest version written over in place with an edit on disk", Before::kNothing,
       [&] {
         const std::string local = mRoot + "/Art/Body.orb";
         chmod(local.c_str(), 0644);
         std::ofstream(local, std::ios::binary | std::ios::trunc) << "an edit made on disk";
         chmod(version().c_str(), 0600);
         fs::copy_file(local, version(), fs::copy_options::overwrite_existing);
       },
       Disk::kAsItIs, "EditVssGetLatestVersion", {"yes", "ok"},
       "Get Latest Version: Unable to get version from SourceSafe\n\nThe version SourceSafe keeps of this file is "
       "damaged: the file %V, which keeps version 1 of \"Body.orb\", does not hold what its record says. Your local "
       "file was left as it was."},
      // A file cannot get to the last version (a record of that many versions is
      // past what the store reads): one that says it is there is damaged.
      {"a record at the version counter's end", Before::kCheckedOutAndEdited,
       [&] {
         const std::string bytes = Read(record());
         VssItemRecord r;
         ASSERT_TRUE(VssItemRecordParse(bytes.data(), bytes.size(), r));
         r.version = UINT32_MAX;
         r.history[0].content = {};
         for (VssCheckoutRecord& c : r.checkouts) c.version = UINT32_MAX;
         std::ofstream(record(), std::ios::binary | std::ios::trunc) << VssItemRecordFormat(r);
         fs::copy_file(version(), mTop + "/db/data/00000004.v4294967295");
       },
       Disk::kAsItIs, "EditVssCheckIn", {"ok"},
       "Check In: Unable to check in version to SourceSafe\n\nSourceSafe's database is damaged: the record %D is "
       "damaged: it is at version 4294967295 but holds 1 version. Nothing was changed."},
      {"check in of a copy deleted on disk", Before::kCheckedOutAndEdited,
       [&] { fs::remove(mRoot + "/Art/Body.orb"); }, Disk::kAsItIs, "EditVssCheckIn", {"ok"},
       "Check In: Unable to check in version to SourceSafe\n\nYour local file \"%R/Art/Body.orb\" could not be read "
       "or written: " + std::string(strerror(ENOENT)) + ". Nothing was changed."},
      {"add of a file deleted on disk", Before::kNewFile, [&] { fs::remove(mRoot + "/Art/hero.orb"); },
       Disk::kAsItIs, "EditVssAddFile", {"ok"},
       "Add File to SourceSafe: Unable to add file to SourceSafe\n\nYour local file \"%R/Art/hero.orb\" could not be "
       "read or written: " + std::string(strerror(ENOENT)) + ". Nothing was changed."},
      {"check out, full", Before::kNothing, nullptr, Disk::kFull, "EditVssCheckOut", {"ok"},
       "Check Out: Unable to check out version from SourceSafe\n\n" + full},
      {"check in, full", Before::kCheckedOutAndEdited, nullptr, Disk::kFull, "EditVssCheckIn", {"ok"},
       "Check In: Unable to check in version to SourceSafe\n\n" + full},
      {"undo, full", Before::kCheckedOutAndEdited, nullptr, Disk::kFull, "EditVssUndoCheckOut", {"yes", "ok"},
       "Undo Check Out: Unable to undo check out from SourceSafe\n\n" + full},
      {"add, full", Before::kNewFile, nullptr, Disk::kFull, "EditVssAddFile", {"ok"},
       "Add File to SourceSafe: Unable to add file to SourceSafe\n\n" + full},
      {"check out, read-only", Before::kNothing, nullptr, Disk::kReadOnly, "EditVssCheckOut", {"ok"},
       "Check Out: Unable to check out version from SourceSafe\n\n" + readOnly},
      {"check in, read-only", Before::kCheckedOutAndEdited, nullptr, Disk::kReadOnly, "EditVssCheckIn", {"ok"},
       "Check In: Unable to check in version to SourceSafe\n\n" + readOnly},
      {"undo, read-only", Before::kCheckedOutAndEdited, nullptr, Disk::kReadOnly, "EditVssUndoCheckOut",
       {"yes", "ok"}, "Undo Check Out: Unable to undo check out from SourceSafe\n\n" + readOnly},
      {"add, read-only", Before::kNewFile, nullptr, Disk::kReadOnly, "EditVssAddFile", {"ok"},
       "Add File to SourceSafe: Unable to add file to SourceSafe\n\n" + readOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ROrbFile* file = File("Art/Body.orb");
    if (c.before == Before::kCheckedOutAndEdited) {
      Run(file, "EditVssCheckOut", {});
      ASSERT_TRUE(Mine(file));
      SaveWithObject(file, "Edited");
    } else if (c.before == Before::kNewFile) {
      Run(Item("Art"), "EditFolderNewFile", {"type:hero"});
      file = File("Art/hero.orb");
      ASSERT_NE(file, nullptr);
      ASSERT_TRUE(file->OrbFileSave());
    }
    if (c.damage) c.damage();
    const std::string local = mRoot + "/Art/" + file->OrbItemGetName();
    const bool held = Mine(file);
    const Copy copy = CopyAt(local);
    const std::map<std::string, std::string> store = Store();
    std::unique_ptr<StoreOnOwnDisk> disk;
    if (c.disk != Disk::kAsItIs) {
      disk = std::make_unique<StoreOnOwnDisk>(mTop + "/db");
      if (!disk->Mounted()) {
        GTEST_SKIP() << "no file system of its own can be mounted here";
      }
      ASSERT_TRUE(c.disk == Disk::kFull ? disk->Fill() : disk->MakeReadOnly());
    }
    win32::ScriptedUser::Reset();
    Run(file, c.command, c.answers);
    ASSERT_FALSE(Boxes().empty());
    // "%V": the newest version's file, which the box names.
    std::string box = c.box;
    if (const size_t at = box.find("%V"); at != std::string::npos) box.replace(at, 2, version());
    // "%D": the file's record.
    if (const size_t at = box.find("%D"); at != std::string::npos) box.replace(at, 2, record());
    EXPECT_EQ(Boxes().back(), box);
    EXPECT_EQ(CopyAt(local), copy);
    EXPECT_EQ(Mine(file), held);
    EXPECT_EQ(Store(), store);
    disk.reset();
  }
}

// The artist's checked-out copy deleted on disk is still the copy they hold,
// not one held elsewhere: Get Latest Version asks the checked-out question and
// fetches it writable, still checked out; Undo Check Out fetches it read-only
// and releases the check-out. Each reloads the file.
TEST_F(VssSharedStoreTest, ACheckedOutCopyDeletedOnDiskIsStillTheOneHeld) {
  const std::string local = mRoot + "/Art/Body.orb";
  const std::string stored = Read(local);
  ROrbFile* body = File("Art/Body.orb");
  Run(body, "EditVssCheckOut", {});
  ASSERT_TRUE(Mine(body));
  struct Case {
    const char* command;
    std::string question;
    Copy after;
    bool mine;
  } cases[] = {
      {"EditVssGetLatestVersion",
       "Get Latest Version: You currently have this file checked out.\n\nAre you sure you want to replace your local "
       "version with the version from SourceSafe?",
       {stored, true}, true},
      {"EditVssUndoCheckOut",
       "Undo Check Out: Undoing your checkout will replace and reload your local version with the version from "
       "SourceSafe.\n\nAre you sure you want to continue?",
       {stored, false}, false},
  };
  // The copy's removal is another program's doing since the studio read it:
  // asked about as a save asks, after the command's own question.
  const std::string gone = ": Body.orb was moved or deleted by another program since it was opened. Save this "
                           "version there again?";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove(local);
    win32::ScriptedUser::Reset();
    Run(body, c.command, {"yes", "yes"});
    EXPECT_EQ(Boxes(), (std::vector<std::string>{c.question, c.question.substr(0, c.question.find(':')) + gone}));
    EXPECT_EQ(CopyAt(local), c.after);
    EXPECT_EQ(Mine(body), c.mine);
    EXPECT_NE(Item("Art/Body.orb/Arm"), nullptr);
  }
}

// A file whose name the disk takes but the store keeps no item under (one of
// its reserved characters) is refused at Add by name, with the rule and the
// path, before anything is stored or the copy made read-only.
TEST_F(VssSharedStoreTest, ANameTheStoreDoesNotKeepIsRefusedAtAdd) {
  for (const char* typed : {"hero,old", "hero;2", "a=b", "at@home", "cost$", "ask?"}) {
    SCOPED_TRACE(typed);
    win32::ScriptedUser::Reset();
    Run(Item("Art"), "EditFolderNewFile", {std::string("type:") + typed});
    const std::string name = std::string(typed) + ".orb";
    ROrbFile* file = File("Art/" + name);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->OrbFileSave());
    const std::string local = mRoot + "/Art/" + name;
    const Copy copy = CopyAt(local);
    const std::map<std::string, std::string> store = Store();
    ASSERT_EQ(Partner(file, "EditVssAddFile"), "0");
    win32::ScriptedUser::Reset();
    Run(file, "EditVssAddFile", {"ok"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Add File to SourceSafe: Unable to add file to SourceSafe\n\nSourceSafe keeps no file named "
                           "\"" + name + "\": a name may not hold control characters or any of \\ / : * ? \" < > | = "
                           "$ @ ; , nor begin or end with a blank. Rename \"%R/Art/" + name +
                           "\" to add it. Nothing was changed."});
    EXPECT_EQ(Store(), store);
    EXPECT_EQ(CopyAt(local), copy);
    EXPECT_TRUE(copy.writable);
  }
}

// A file whose name is longer than the store can write a copy under (229
// bytes) is refused at Add, by name and with the limit, before anything is
// stored or the copy made read-only; one of 229 bytes is added.
TEST_F(VssSharedStoreTest, ANameTheStoreCannotWriteBackIsRefusedAtAdd) {
  const std::string sample = Read(mRoot + "/Art/Head.orb");
  for (size_t length : {size_t(229), size_t(230), size_t(240), size_t(255)}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, char('a' + length % 26)) + ".orb";
    const std::string local = mRoot + "/Art/" + name;
    std::ofstream(local, std::ios::binary) << sample;
    ROrbFile* file = new ROrbFile;
    file->OrbItemSetName(COrbRefString(name.c_str()));
    file->OrbItemSetParent(Item("Art"));
    ASSERT_TRUE(file->OrbFileLoad());
    ASSERT_EQ(Partner(file, "EditVssAddFile"), "0");
    const std::map<std::string, std::string> store = Store();
    win32::ScriptedUser::Reset();
    const bool fits = length <= kVssMaxFileName;
    Run(file, "EditVssAddFile", fits ? std::vector<std::string>{} : std::vector<std::string>{"ok"});
    if (fits) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(Partner(file, "EditVssRefreshStatus"), "0") << "in source control";
      EXPECT_EQ(CopyAt(local), (Copy{sample, false}));
      continue;
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Add File to SourceSafe: Unable to add file to SourceSafe\n\nThe name of \"%R/Art/" + name +
                           "\" is " + std::to_string(length) +
                           " bytes long; SourceSafe keeps files of names up to 229 bytes, the longest it can write "
                           "back to disk (" + strerror(ENAMETOOLONG) +
                           "). Nothing was changed: your local file was left as it was."});
    EXPECT_EQ(Store(), store);
    EXPECT_EQ(CopyAt(local), (Copy{sample, true}));
    EXPECT_EQ(Partner(file, "EditVssAddFile"), "0") << "not in source control";
  }
}

// Another program keeps the store's lock (running, or stopped while it holds
// it): each command waits the database's "Lock_Wait" and no longer, then says
// SourceSafe is busy, naming the lock's file and the program holding it, under
// its own words; nothing changes: not the store, not the check-out, not the
// local copy. Once the program lets go, the command goes through.
TEST_F(VssSharedStoreTest, ALockAnotherProgramKeepsIsWaitedForInBoundedTime) {
  constexpr double kWait = 0.2;  // seconds
  enum class Before { kNothing, kCheckedOutAndEdited, kNewFile };
  struct Case {
    const char* what;
    Before before;
    const char* item;
    const char* command;
    std::vector<std::string> answers;  // the busy box's OK is added
    std::string words;                 // the command's own, before why
    bool alsoStopped = false;          // run again with the holder stopped
  } cases[] = {
      {"check out", Before::kNothing, "Art/Body.orb", "EditVssCheckOut", {},
       "Check Out: Unable to check out version from SourceSafe", true},
      {"check in", Before::kCheckedOutAndEdited, "Art/Body.orb", "EditVssCheckIn", {},
       "Check In: Unable to check in version to SourceSafe", true},
      {"undo", Before::kCheckedOutAndEdited, "Art/Body.orb", "EditVssUndoCheckOut", {"yes"},
       "Undo Check Out: Unable to undo check out from SourceSafe"},
      {"get of the copy the user holds", Before::kCheckedOutAndEdited, "Art/Body.orb", "EditVssGetLatestVersion",
       {"yes"}, "Get Latest Version: Unable to get version from SourceSafe"},
      {"folder get of the copy the user holds", Before::kCheckedOutAndEdited, "Art", "EditVssGetLatestVersion",
       {"yes", "no", "yes"}, "Get Latest Version: Unable to get version of \"%R/Art/Body.orb\" from SourceSafe"},
      {"add", Before::kNewFile, "Art/hero.orb", "EditVssAddFile", {},
       "Add File to SourceSafe: Unable to add file to SourceSafe"},
  };
  // The box as drawn: the lines of its text (bands of rows holding black
  // pixels inside the text's place), and its picture kept in the build
  // folder's screenshots/.
  const std::string shots = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  mkdir(shots.c_str(), 0755);
  int lines = 0;
  auto shoot = win32::user::Do([&](HWND box) {
    win32::ScriptedUser::RunUntilIdle();
    const win32::Surface shot = win32::ComposeWindow(box);
    RECT frame, text;
    GetWindowRect(box, &frame);
    GetWindowRect(GetDlgItem(box, IDC_STATIC), &text);
    bool before = false;
    for (int y = text.top - frame.top; y < text.bottom - frame.top && y < shot.height; ++y) {
      bool ink = false;
      for (int x = text.left - frame.left; x < text.right - frame.left && x < shot.width && !ink; ++x)
        ink = x >= 0 && y >= 0 && shot.At(x, y) == RGB(0, 0, 0);
      lines += ink && !before;
      before = ink;
    }
    EXPECT_TRUE(win32::WriteWindowPng(box, shots + "/VssBusy.png"));
  });
  for (bool stopped : {false, true}) {
    for (const Case& c : cases) {
      if (stopped && !c.alsoStopped) continue;
      SCOPED_TRACE(std::string(c.what) + (stopped ? ", the holder stopped" : ", the holder running"));
      TearDown();
      SetUp();
      const std::string lock = mTop + "/db/data/lock";
      ASSERT_TRUE(VssStoreSetLockWait((mTop + "/db").c_str(), kWait));
      ROrbFile* file = File("Art/Body.orb");
      if (c.before == Before::kCheckedOutAndEdited) {
        Run(file, "EditVssCheckOut", {});
        ASSERT_TRUE(Mine(file));
        SaveWithObject(file, "Edited");
      } else if (c.before == Before::kNewFile) {
        Run(Item("Art"), "EditFolderNewFile", {"type:hero"});
        file = File("Art/hero.orb");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->OrbFileSave());
      }
      const std::string local = mRoot + "/Art/" + file->OrbItemGetName();
      const bool held = Mine(file);
      const Copy copy = CopyAt(local);
      const std::map<std::string, std::string> store = Store();
      LockHeldElsewhere holder(lock, stopped);
      ASSERT_TRUE(holder.Held()) << "flock could not take the store's lock";
      win32::ScriptedUser::Reset();
      const bool drawn = !stopped && &c == &cases[0];
      if (drawn) win32::ScriptedUser::Queue(shoot);
      std::vector<std::string> answers = c.answers;
      answers.push_back("ok");
      const auto start = std::chrono::steady_clock::now();
      Run(Item(c.item), c.command, answers);
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(took, kWait + 10) << "given up in bounded time";
      ASSERT_FALSE(Boxes().empty());
      EXPECT_EQ(Boxes().back(), c.words + "\n\nSourceSafe is busy: the store's lock " + lock + " is held by process " +
                                    std::to_string(holder.Pid()) +
                                    " (flock), which did not let it go within 0.2 seconds. Nothing was changed: try "
                                    "again once that program is done.");
      EXPECT_EQ(Store(), store);
      EXPECT_EQ(Mine(file), held);
      EXPECT_EQ(CopyAt(local), copy);
    }
  }
  // Drawn in full: the command's words, and the reason wrapped under them.
  EXPECT_GE(lines, 3);
  // Once the program lets go, the same command goes through.
  TearDown();
  SetUp();
  ROrbFile* body = File("Art/Body.orb");
  {
    LockHeldElsewhere holder(mTop + "/db/data/lock", false);
    ASSERT_TRUE(holder.Held());
  }
  win32::ScriptedUser::Reset();
  Run(body, "EditVssCheckOut", {});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Mine(body));
}

// A local copy whose mode cannot be changed (marked immutable, or its disk
// remounted read-only): Check In and Add File store the version all the same,
// and say in their box that the copy could not be made read-only, and why; the
// copy stays as it was, writable.
TEST_F(VssSharedStoreTest, ACopyThatCannotBeMadeReadOnlyIsSaid) {
  enum class Block { kImmutable, kReadOnlyDisk };
  struct Case {
    const char* what;
    Block block;
    bool add;  // else check in
    int error;
  } cases[] = {
      {"check in, the copy immutable", Block::kImmutable, false, EPERM},
      {"add, the copy immutable", Block::kImmutable, true, EPERM},
      {"check in, the workspace's disk read-only", Block::kReadOnlyDisk, false, EROFS},
      {"add, the workspace's disk read-only", Block::kReadOnlyDisk, true, EROFS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ROrbFile* file = File("Art/Body.orb");
    if (c.add) {
      Run(Item("Art"), "EditFolderNewFile", {"type:hero"});
      file = File("Art/hero.orb");
      ASSERT_NE(file, nullptr);
      ASSERT_TRUE(file->OrbFileSave());
    } else {
      Run(file, "EditVssCheckOut", {});
      SaveWithObject(file, "Edited");
    }
    const std::string local = mRoot + "/Art/" + file->OrbItemGetName();
    const Copy copy = CopyAt(local);
    ASSERT_TRUE(copy.writable);
    std::unique_ptr<StoreOnOwnDisk> disk;
    std::unique_ptr<ImmutableFile> immutable;
    if (c.block == Block::kImmutable) {
      immutable = std::make_unique<ImmutableFile>(local);
      if (!immutable->Set()) GTEST_SKIP() << "the file system here cannot mark a file immutable";
    } else {
      disk = std::make_unique<StoreOnOwnDisk>(mRoot);
      if (!disk->Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
      ASSERT_TRUE(disk->MakeReadOnly());
    }
    win32::ScriptedUser::Reset();
    Run(file, c.add ? "EditVssAddFile" : "EditVssCheckIn", {"ok"});
    const std::string why = strerror(c.error);
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           c.add ? "Add File to SourceSafe: \"%R/Art/hero.orb\" is added to SourceSafe, but your local "
                                   "file could not be made read-only: " + why +
                                       ". It stays writable, though it is not checked out to you."
                                 : "Check In: \"%R/Art/Body.orb\" is checked in as version 2.\n\nYour local file "
                                   "could not be made read-only: " + why +
                                       ". It stays writable, though it is no longer checked out to you."});
    EXPECT_EQ(CopyAt(local), copy);
    EXPECT_FALSE(Mine(file));
    // The version is stored: the store's newest version is the copy.
    RVssFile* vss = file->OrbFileCreateVssFile();
    ASSERT_NE(vss, nullptr);
    EXPECT_EQ(vss->VssItemGetVersionNumber(), c.add ? 1u : 2u);
    EXPECT_FALSE(vss->VssFileIsDifferent(local.c_str()));
    delete vss;
    immutable.reset();
    disk.reset();
  }
}

// Another user cannot rename, through the store, a file the artist holds, nor
// the project it is in: the artist's Check In, Undo and Get stay there, Add
// File stays greyed (no second item of the old name), and the check-in stores
// the edit. Once nobody holds it, the rename is made.
TEST_F(VssSharedStoreTest, ARenameOfAFileSomebodyHoldsIsRefused) {
  ROrbFile* body = File("Art/Body.orb");
  Run(body, "EditVssCheckOut", {});
  SaveWithObject(body, "Edited");
  for (const char* path : {"Art/Body.orb", "Art"}) {
    SCOPED_TRACE(path);
    RVssDatabase* database = VSS_CreateDatabase(mIni.c_str(), "bob", "bob");
    ASSERT_NE(database, nullptr);
    RVssItem* item = database->VssDbCreateItem((std::string("$/WS/") + path).c_str());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->VssItemSetName("Renamed"));
    delete item;
    delete database;
  }
  EXPECT_EQ(ProjectNamesOf("$/WS/Art"), (std::vector<std::string>{"Body.orb", "Head.orb"}));
  for (const char* command : {"EditVssCheckIn", "EditVssUndoCheckOut", "EditVssGetLatestVersion"})
    EXPECT_EQ(Partner(body, command), "0") << command;
  EXPECT_EQ(Partner(body, "EditVssAddFile"), "1");
  win32::ScriptedUser::Reset();
  Run(body, "EditVssCheckIn", {});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Mine(body));
  RVssFile* vss = body->OrbFileCreateVssFile();
  ASSERT_NE(vss, nullptr);
  EXPECT_EQ(vss->VssItemGetVersionNumber(), 2u);
  delete vss;
  // Nobody holds it now.
  RVssFile* bobs = VssFileAs("bob", "bob", "Art/Body.orb");
  ASSERT_NE(bobs, nullptr);
  EXPECT_TRUE(bobs->VssItemSetName("Torso.orb"));
  delete bobs;
  EXPECT_EQ(ProjectNamesOf("$/WS/Art"), (std::vector<std::string>{"Torso.orb", "Head.orb"}));
}

// A file of the store and a second file whose name differs from it only in case
// lie side by side in one folder, shown as two items; once the store holds the
// capital name (Body.orb, body.orb beside it), once the small one (arm.orb,
// Arm.orb beside it). Every command acts on the item it runs on and no other:
// on the unstored one the commands that need a stored file are disabled and
// change nothing, even while the stored one is checked out, and Add File
// refuses naming both files; on the stored one Check Out, Check In and Get
// Latest Version reach that file alone. The unstored copy keeps its bytes and
// mode throughout.
TEST_F(VssSharedStoreTest, EachCommandOnACasePairActsOnTheItemItRunsOn) {
  {
    fs::copy_file(mRoot + "/Art/Head.orb", mRoot + "/Art/arm.orb");
    RVssDatabase* database = VSS_CreateDatabase(mIni.c_str(), "artist", "artist");
    ASSERT_NE(database, nullptr);
    RVssProject* art = ObjCast<RVssProject>(database->VssDbCreateItem("$/WS/Art"));
    ASSERT_NE(art, nullptr);
    RVssFile* added = art->VssProjectAddFile((mRoot + "/Art/arm.orb").c_str(), nullptr, true, true, false, true);
    EXPECT_NE(added, nullptr);
    delete added;
    delete art;
    delete database;
  }
  for (const char* other : {"body.orb", "Arm.orb"}) {
    fs::copy_file(mRoot + "/Props/Sword.orb", mRoot + "/Art/" + other);
    chmod((mRoot + "/Art/" + other).c_str(), 0644);
  }
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad((mTop + "/Scene.tws").c_str()));
  // Each item by its own spelling.
  std::map<std::string, ROrbFile*> files;
  for (TDatTreeIter<ROrbTreeItem> it(Item("Art")); it; ++it)
    if (ROrbFile* file = ObjCast<ROrbFile>(*it)) files[file->OrbItemGetName()] = file;
  ASSERT_EQ(files.size(), 5u);

  struct Pair {
    const char* stored;
    const char* other;
  } pairs[] = {{"Body.orb", "body.orb"}, {"arm.orb", "Arm.orb"}};
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(std::string(pair.stored) + " beside " + pair.other);
    ROrbFile* stored = files[pair.stored];
    ROrbFile* other = files[pair.other];
    ASSERT_TRUE(stored && other);
    const std::string storedPath = mRoot + "/Art/" + pair.stored, otherPath = mRoot + "/Art/" + pair.other;
    const Copy otherCopy = CopyAt(otherPath);
    ASSERT_TRUE(otherCopy.writable);
    const std::string addRefused =
        std::string("Add File to SourceSafe: Unable to add file to SourceSafe\n\nThe SourceSafe project already holds "
                    "\"") +
        pair.stored + "\", whose name differs from \"" + pair.other +
        "\" only in case. On this disk they are two files, and SourceSafe keeps one of them: rename \"%R/Art/" +
        pair.other + "\" to add it. Nothing was changed.";
    // The unstored item, before and while the stored one is checked out to the
    // artist: nothing reaches the stored file or the store.
    for (const bool heldStored : {false, true}) {
      SCOPED_TRACE(heldStored ? "the stored file checked out" : "nothing checked out");
      if (heldStored) {
        win32::ScriptedUser::Reset();
        Run(stored, "EditVssCheckOut", {});
        ASSERT_TRUE(Mine(stored));
      }
      const std::map<std::string, std::string> store = Store();
      const Copy storedCopy = CopyAt(storedPath);
      struct Case {
        const char* command;
        const char* partner;
        std::vector<std::string> answers;
        std::vector<std::string> boxes;
      } cases[] = {
          {"EditVssRefreshStatus", "1", {}, {}},
          {"EditVssGetLatestVersion", "1", {}, {}},
          {"EditVssCheckOut", "1", {}, {}},
          {"EditVssCheckIn", "1", {}, {}},
          {"EditVssUndoCheckOut", "1", {}, {}},
          {"EditVssAddFile", "0", {"ok"}, {addRefused}},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        win32::ScriptedUser::Reset();
        EXPECT_EQ(Partner(other, c.command), c.partner);
        Run(other, c.command, c.answers);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(Store(), store);
        EXPECT_EQ(CopyAt(storedPath), storedCopy);
        EXPECT_EQ(CopyAt(otherPath), otherCopy);
      }
      EXPECT_EQ(Mine(stored), heldStored);
    }
    // The stored item: an edit checked in is the stored file's, a version
    // fetched goes to it, and the other file is never touched.
    SaveWithObject(stored, "Edited");
    const std::string edited = Read(storedPath);
    win32::ScriptedUser::Reset();
    Run(stored, "EditVssCheckIn", {});
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_FALSE(Mine(stored));
    EXPECT_EQ(CopyAt(storedPath), (Copy{edited, false}));
    RVssFile* vss = VssFileAs("artist", "artist", (std::string("Art/") + pair.stored).c_str());
    ASSERT_NE(vss, nullptr);
    EXPECT_EQ(vss->VssItemGetVersionNumber(), 2u);
    delete vss;
    fs::permissions(storedPath, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(storedPath, std::ios::binary | std::ios::app) << "changed on disk";
    win32::ScriptedUser::Reset();
    Run(stored, "EditVssGetLatestVersion", {"yes"});
    EXPECT_EQ(CopyAt(storedPath), (Copy{edited, false})) << "the stored version is fetched over the stored file";
    EXPECT_EQ(CopyAt(otherPath), otherCopy);
  }
}

}  // namespace
