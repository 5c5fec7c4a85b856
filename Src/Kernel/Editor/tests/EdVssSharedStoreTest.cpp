// The source-control commands where one store is shared: the artist's second
// workspace of the same project while the first holds the check-out, another
// user's file whose name differs only in case, and a store that cannot take
// the change (a version file written over in place, a counter at its end, a
// full or read-only disk, a name too long to write back). Each case looks at
// the store's files, both local copies with their modes, and the boxes.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
       "Check In: Unable to check in version to SourceSafe\n\nSourceSafe's record of this file is damaged and cannot "
       "be read. Your local file was left as it was."},
      {"the newest version written over in place with an edit on disk", Before::kNothing,
       [&] {
         const std::string local = mRoot + "/Art/Body.orb";
         chmod(local.c_str(), 0644);
         std::ofstream(local, std::ios::binary | std::ios::trunc) << "an edit made on disk";
         chmod(version().c_str(), 0600);
         fs::copy_file(local, version(), fs::copy_options::overwrite_existing);
       },
       Disk::kAsItIs, "EditVssGetLatestVersion", {"yes", "ok"},
       "Get Latest Version: Unable to get version from SourceSafe\n\nSourceSafe's record of this file is damaged and "
       "cannot be read. Your local file was left as it was."},
      {"the version counter at its end", Before::kCheckedOutAndEdited,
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
       "Check In: Unable to check in version to SourceSafe\n\nSourceSafe's record has reached version 4294967295, "
       "the last version it can number." + kKept},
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
    EXPECT_EQ(Boxes().back(), c.box);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove(local);
    win32::ScriptedUser::Reset();
    Run(body, c.command, {"yes"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.question});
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

}  // namespace
