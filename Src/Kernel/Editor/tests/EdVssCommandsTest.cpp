// The source-control commands, run by name on the small bound workspace of the
// tree tests (Body.orb in the database and free, Head.orb held by alice and bob,
// Sword.orb outside it) with the user's answers given in advance: what the
// database, the disk, the tree and the boxes show afterwards.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "../../Core/tests/LogCapture.h"
#include "EdCommandAnswers.h"
#include "Editor/EdFileCommands.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbRefString.h"
#include "Orb/Vss.h"
#include "Orb/VssSourceSafe.h"
#include "vss/VssStore.h"
#include "win32/Display.h"
#include "win32/FileStamp.h"

using namespace TRV;
using edtest::RTreePlain;

namespace {

namespace fs = std::filesystem;

// The events posted on the workspace's items.
struct EventLog : ROrbWorkspaceFolder::IOrbItemEventSpy {
  void OrbSpyEvent(ROrbTreeItem* item, ROrbTreeItem::EOrbTreeItemEvent event) override {
    events.emplace_back(item, int(event));
  }
  int Count(ROrbTreeItem* item, int event) const {
    int n = 0;
    for (const auto& [who, what] : events) n += who == item && what == event;
    return n;
  }
  std::vector<std::pair<ROrbTreeItem*, int>> events;
};

class VssCommandsTest : public edtest::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    mSpySlot = mWorkspace->OrbWorkspaceAddEventSpy(&mEvents);
  }
  void TearDown() override {
    if (mWorkspace) mWorkspace->OrbWorkspaceRemoveEventSpy(mSpySlot);
    CommandFixture::TearDown();
  }
  std::string Bytes(const std::string& relative) {
    std::ifstream in(mRoot + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Changes the local copy of `relative` on disk, leaving it writable or not.
  void EditOnDisk(const std::string& relative, bool writable) {
    const std::string path = mRoot + "/" + relative;
    chmod(path.c_str(), 0644);
    std::ofstream(path, std::ios::binary | std::ios::app) << "edited outside";
    chmod(path.c_str(), writable ? 0644 : 0444);
  }
  // Adds an object to `file` and saves it (the file must be checked out).
  void SaveWithObject(ROrbFile* file, const char* name) {
    AddObject(file, RTreePlain::StaticGetClass(), name);
    file->OrbFileSetModified();
    ASSERT_TRUE(file->OrbFileSave());
  }
  bool Mine(ROrbFile* file) { return Partner(file, "EditVssUndoCheckOut") == "0"; }

  // The store's files of the item named `name`: its record, and the file of its
  // newest version.
  struct StoreFiles {
    std::string record, version;
  };
  StoreFiles StoreFilesOf(const std::string& name) {
    for (const auto& entry : fs::directory_iterator(mTop + "/db/data")) {
      const std::string path = entry.path().string();
      if (entry.path().extension() != ".item") continue;
      const std::string bytes = Read(path);
      VssItemRecord record;
      if (VssItemRecordParse(bytes.data(), bytes.size(), record) && record.name == name && !record.deleted)
        return {path, path.substr(0, path.size() - 5) + ".v" + std::to_string(record.version)};
    }
    ADD_FAILURE() << name << " is not in the store";
    return {};
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writes over a store file as damage or a repair would, read-only or not.
  static void Put(const std::string& path, const std::string& bytes) {
    chmod(path.c_str(), 0600);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The names of the children of the project of folder `folder`.
  std::vector<std::string> ProjectNames(const char* folder) {
    std::vector<std::string> names;
    RVssProject* project = ObjCast<ROrbFolder>(Item(folder))->OrbFolderCreateVssProject();
    EXPECT_NE(project, nullptr);
    if (!project) return names;
    if (RVssItemList* list = project->VssProjectCreateChildList()) {
      for (uint32_t i = 0; i < list->VssItemListGetCount(); ++i) {
        RVssItem* item = list->VssItemListCreateItem(i);
        names.push_back(item && item->VssItemGetName(false) ? item->VssItemGetName(false) : "(unreadable)");
        delete item;
      }
      delete list;
    }
    delete project;
    return names;
  }

  EventLog mEvents;
  uint32_t mSpySlot = 0;
};

const char kCheckedOutQuestion[] =
    "Get Latest Version: You currently have this file checked out.\n\nAre you sure you want to replace your local "
    "version with the version from SourceSafe?";

TEST_F(VssCommandsTest, GetLatestOfACurrentFileNobodyHoldsReloadsNothing) {
  ROrbFile* body = File("Art/Body.orb");
  Run(body, "EditVssGetLatestVersion", {"ok"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Get Latest Version: Your local version is already current"});
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 0);
}

TEST_F(VssCommandsTest, GetLatestOfAFileCheckedOutToTheUserAsksFirst) {
  ROrbFile* body = File("Art/Body.orb");
  const std::string stored = Bytes("Art/Body.orb");
  Run(body, "EditVssCheckOut", {});
  ASSERT_TRUE(Mine(body));
  SaveWithObject(body, "Local");
  Run(body, "EditVssGetLatestVersion", {"no"});
  EXPECT_NE(Item("Art/Body.orb/Local"), nullptr);
  mEvents.events.clear();
  Run(body, "EditVssGetLatestVersion", {"yes"});
  EXPECT_EQ(Item("Art/Body.orb/Local"), nullptr);
  EXPECT_NE(Item("Art/Body.orb/Arm"), nullptr);
  EXPECT_EQ(Bytes("Art/Body.orb"), stored);
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 1);  // reloaded
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_RENAMED), 1);
  EXPECT_TRUE(Mine(body));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kCheckedOutQuestion, kCheckedOutQuestion}));

  // Unsaved changes are asked about next; No keeps them.
  AddObject(body, RTreePlain::StaticGetClass(), "Unsaved");
  body->OrbFileSetModified();
  Run(body, "EditVssGetLatestVersion", {"yes", "no"});
  EXPECT_NE(Item("Art/Body.orb/Unsaved"), nullptr);
  EXPECT_EQ(Boxes().back(),
            "Get Latest Version: You have made unsaved changes to this file.  Getting a version from SourceSafe will "
            "abort these changes.\n\nAre you sure you want to continue?");
}

TEST_F(VssCommandsTest, CheckInIsEnabledOnlyOnceTheChangesAreSaved) {
  ROrbFile* body = File("Art/Body.orb");
  EXPECT_EQ(Partner(body, "EditVssCheckIn"), "1");  // not checked out
  Run(body, "EditVssCheckOut", {});
  AddObject(body, RTreePlain::StaticGetClass(), "Added");
  body->OrbFileSetModified();
  EXPECT_EQ(Partner(body, "EditVssCheckIn"), "1");
  Run(body, "EditVssCheckIn", {});  // run by name anyway: nothing happens
  EXPECT_TRUE(Mine(body));
  Run(body, "EditFileSave", {"yes"});
  EXPECT_EQ(Partner(body, "EditVssCheckIn"), "0");
  Run(body, "EditVssCheckIn", {});
  EXPECT_FALSE(Mine(body));
  EXPECT_EQ(Partner(body, "EditVssCheckOut"), "0");
  // The database now holds the saved file: the local copy is current.
  Run(body, "EditVssGetLatestVersion", {"ok"});
  EXPECT_EQ(Boxes().back(), "Get Latest Version: Your local version is already current");
  EXPECT_NE(Item("Art/Body.orb/Added"), nullptr);
}

std::map<std::string, std::string> Snapshot(const std::string& folder);

// A checked-out copy another program changed after the studio saved it is not
// what the person sees: Check In stores nothing and says why, and the file stays
// checked out; given back the saved bytes, it goes in.
TEST_F(VssCommandsTest, CheckInLeavesACopyAnotherProgramChanged) {
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable" : "read-only");
    TearDown();
    SetUp();
    ROrbFile* body = File("Art/Body.orb");
    Run(body, "EditVssCheckOut", {});
    SaveWithObject(body, "Saved");
    const std::string saved = Bytes("Art/Body.orb");
    const std::map<std::string, std::string> store = Snapshot(mTop + "/db");
    EditOnDisk("Art/Body.orb", writable);
    Run(body, "EditVssCheckIn", {"ok"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Check In: Unable to check in version to SourceSafe\n\n\"%R/Art/Body.orb\" was not "
                           "checked in: another program changed it since it was opened. "
                           "Reload it to check in that program's version. The file stays checked out to you."});
    EXPECT_TRUE(Mine(body));
    EXPECT_EQ(Snapshot(mTop + "/db"), store) << "the store changed";
    // The saved bytes put back: the studio's version goes in.
    chmod((mRoot + "/Art/Body.orb").c_str(), 0644);
    std::ofstream(mRoot + "/Art/Body.orb", std::ios::binary | std::ios::trunc) << saved;
    Run(body, "EditVssCheckIn", {});
    EXPECT_FALSE(Mine(body));
    EXPECT_EQ(Bytes("Art/Body.orb"), saved);
  }
}

// Check Out by the state of the local copy: (writable, changed on disk, modified
// in memory, answers) -> (checked out, reloaded, local bytes the store's, boxes).
TEST_F(VssCommandsTest, CheckOutAsksBeforeReplacingALocalCopyThatDiffers) {
  const std::string question =
      "Check Out: You have made unsaved changes to this file.  Getting a version from SourceSafe will abort these "
      "changes.\n\nAre you sure you want to continue?";
  // A copy edited on disk is another program's change since the studio read it,
  // asked about in the save helper's words, whatever its mode.
  const std::string changed =
      "Check Out: Body.orb was changed by another program since it was opened. Replace it with this version?";
  struct Case {
    const char* what;
    bool edited, writable, modified;
    std::vector<std::string> answers;
    bool checkedOut, reloaded;
    std::vector<std::string> boxes;
  } cases[] = {
      {"an unchanged copy is checked out without a reload", false, false, false, {}, true, false, {}},
      {"a read-only copy another program changed is asked about; No keeps it", true, false, false, {"no"}, false,
       false, {changed}},
      {"a read-only copy another program changed, Yes", true, false, false, {"yes"}, true, true, {changed}},
      {"a writable copy another program changed is asked about; No keeps it", true, true, false, {"no"}, false,
       false, {changed}},
      {"a writable copy another program changed, Yes", true, true, false, {"yes"}, true, true, {changed}},
      {"unsaved changes over a differing copy are asked about", true, false, true, {"no"}, false, false, {question}},
      {"unsaved changes, Yes, then the other program's change", true, false, true, {"yes", "no"}, false, false,
       {question, changed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ROrbFile* body = File("Art/Body.orb");
    const std::string stored = Bytes("Art/Body.orb");
    if (c.edited) EditOnDisk("Art/Body.orb", c.writable);
    if (c.modified) body->OrbFileSetModified();
    const std::string before = Bytes("Art/Body.orb");
    mEvents.events.clear();
    Run(body, "EditVssCheckOut", c.answers);
    EXPECT_EQ(Mine(body), c.checkedOut);
    EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), c.reloaded ? 1 : 0);
    EXPECT_EQ(Bytes("Art/Body.orb"), c.checkedOut ? stored : before);
    EXPECT_EQ(Boxes(), c.boxes);
    // The event is posted once, by the reload when there is one, unless the user
    // said No.
    EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_RENAMED), c.checkedOut ? 1 : 0);
  }
}

TEST_F(VssCommandsTest, UndoCheckOutRestoresTheStoresVersion) {
  ROrbFile* body = File("Art/Body.orb");
  Run(body, "EditVssCheckOut", {});
  SaveWithObject(body, "Local");
  Run(body, "EditVssUndoCheckOut", {"no"});
  EXPECT_TRUE(Mine(body));
  EXPECT_NE(Item("Art/Body.orb/Local"), nullptr);
  mEvents.events.clear();
  Run(body, "EditVssUndoCheckOut", {"yes"});
  EXPECT_FALSE(Mine(body));
  EXPECT_EQ(Item("Art/Body.orb/Local"), nullptr);
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 1);
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_RENAMED), 1);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0],
            "Undo Check Out: Undoing your checkout will replace and reload your local version with the version from "
            "SourceSafe.\n\nAre you sure you want to continue?");
}

// Undo Check Out and Get Latest Version of a checked-out file after several
// versions, once the edit's objects and the others have let their data go (as a
// minute without use does): the edit's bone points, told that the hierarchy they
// name is gone, do not read their block from the copy that replaced theirs on
// disk; the objects of the store's version read whole from the new copy, and
// nothing is said but the questions: no alert of damaged or corrupt data.
TEST_F(VssCommandsTest, UndoAndGetAfterSeveralVersionsReadTheNewCopyWithoutAlerts) {
  struct Case {
    const char* what;
    const char* command;
    bool saved;  // the edit saved before the command
    std::vector<std::string> answers;
  } cases[] = {
      {"undo of a saved edit", "EditVssUndoCheckOut", true, {"yes"}},
      {"get of a saved edit", "EditVssGetLatestVersion", true, {"yes"}},
      {"undo of an unsaved edit", "EditVssUndoCheckOut", false, {"yes"}},
      {"get of an unsaved edit", "EditVssGetLatestVersion", false, {"yes", "yes"}},
  };
  const std::vector<std::string> plane = {"type:100", "type:4", "type:2"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ROrbFile* body = File("Art/Body.orb");
    // Versions 2 and 3: a cube, then a floor, each checked in.
    for (const char* base : {"Box", "Floor"}) {
      Run(body, "EditVssCheckOut", {});
      if (std::string(base) == "Box")
        Run(body, "CreateCube", {"type:Box", "type:50"});
      else
        Run(body, "CreatePlane", {"type:Floor", plane[0], plane[1], plane[2]});
      Run(body, "EditFileSave", {"yes"});
      Run(body, "EditVssCheckIn", {});
    }
    const StoreFiles store = StoreFilesOf("Body.orb");
    ASSERT_EQ(store.version.substr(store.version.size() - 3), ".v3");
    const std::string stored = Read(store.version);
    // The edit: another plane, a small one, whose blocks in the saved copy lie
    // where the store's version holds its tables.
    Run(body, "EditVssCheckOut", {});
    Run(body, "CreatePlane", {"type:Extra", "type:100", "type:1", "type:1"});
    if (c.saved) Run(body, "EditFileSave", {"yes"});
    ASSERT_NE(Item("Art/Body.orb/ExtraBonePoints"), nullptr);
    mWorkspace->OrbWorkspaceSetCurrentTime(1000.0f);
    mWorkspace->OrbWorkspaceFlush(60.0f);
    const size_t asked = Boxes().size();

    LogCapture log;
    Run(body, c.command, c.answers);
    EXPECT_EQ(Bytes("Art/Body.orb"), stored);
    EXPECT_EQ(log.Text().find("Data corruption"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("Damaged references"), std::string::npos) << log.Text();
    EXPECT_EQ(Boxes().size(), asked + c.answers.size()) << "the questions, and no other box";
    EXPECT_EQ(Item("Art/Body.orb/ExtraBonePoints"), nullptr);
    ASSERT_FALSE(body->OrbItemGetModified());
    // Every object of version 3 reads whole from the copy on disk.
    uint32_t objects = 0;
    for (TDatTreeIter<ROrbTreeItem> it(body); it; ++it) {
      ROrbObject* object = ObjCast<ROrbObject>(*it);
      if (!object) continue;
      ++objects;
      object->OrbObjGetData(false);
      EXPECT_FALSE(object->OrbObjGetDataUnreadable()) << object->OrbItemGetName();
    }
    EXPECT_EQ(objects, 3u + 8u + 8u);
    auto* floor = ObjCast<ROrbBonePoints>(Item("Art/Body.orb/FloorBonePoints"));
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->SkinGetPointCount(), 25u);
    EXPECT_NE(floor->SkinGetPoints(), nullptr);
    EXPECT_EQ(log.Text().find("Data corruption"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("Damaged references"), std::string::npos) << log.Text();
  }
}

// Get Latest Version over a local copy nobody holds that differs from the
// store's: a writable copy may hold edits made on disk and is asked about like
// unsaved changes; a read-only one is replaced. Each replacement reloads the file
// and posts the item's event once.
TEST_F(VssCommandsTest, GetLatestAsksBeforeReplacingAWritableCopyThatDiffers) {
  const std::string question =
      "Get Latest Version: You have made unsaved changes to this file.  Getting a version from SourceSafe will abort "
      "these changes.\n\nAre you sure you want to continue?";
  // Edits made on disk since the studio read the copy are another program's
  // change, asked about in the save helper's words, whatever the copy's mode.
  const std::string changed =
      "Get Latest Version: Body.orb was changed by another program since it was opened. Replace it with this "
      "version?";
  struct Case {
    const char* what;
    bool writable, modified;
    std::vector<std::string> answers;
    bool replaced;
    std::vector<std::string> boxes;
  } cases[] = {
      {"a writable copy, No keeps the edits on disk", true, false, {"no"}, false, {changed}},
      {"a writable copy, Yes", true, false, {"yes"}, true, {changed}},
      {"a read-only copy, No keeps the edits on disk", false, false, {"no"}, false, {changed}},
      {"a read-only copy, Yes", false, false, {"yes"}, true, {changed}},
      {"a writable copy with unsaved changes is asked about those first", true, true, {"no"}, false, {question}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ROrbFile* body = File("Art/Body.orb");
    const std::string stored = Read(StoreFilesOf("Body.orb").version);
    EditOnDisk("Art/Body.orb", c.writable);
    if (c.modified) body->OrbFileSetModified();
    const std::string edited = Bytes("Art/Body.orb");
    ASSERT_NE(edited, stored);
    mEvents.events.clear();
    Run(body, "EditVssGetLatestVersion", c.answers);
    EXPECT_EQ(Bytes("Art/Body.orb"), c.replaced ? stored : edited);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), c.replaced ? 1 : 0);
    EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_RENAMED), c.replaced ? 1 : 0);
    EXPECT_EQ(Read(StoreFilesOf("Body.orb").version), stored);
  }
  // The folder's Get Latest Version asks the same of each such file: No keeps the
  // other program's file, Yes replaces it.
  TearDown();
  SetUp();
  EditOnDisk("Art/Body.orb", true);
  const std::string edited = Bytes("Art/Body.orb");
  Run(Item("Art"), "EditVssGetLatestVersion", {"yes", "no", "no"});
  EXPECT_EQ(Bytes("Art/Body.orb"), edited);
  EXPECT_EQ(Boxes().back(), changed);
  Run(Item("Art"), "EditVssGetLatestVersion", {"yes", "no", "yes"});
  EXPECT_EQ(Bytes("Art/Body.orb"), Read(StoreFilesOf("Body.orb").version));
  EXPECT_EQ(Boxes().back(), changed);
}

std::map<std::string, std::string> Snapshot(const std::string& folder);

// Another program moves its own file into the copy's place while the studio
// runs (a new file under the name, read-only or writable): Get Latest Version and
// Check Out ask first in the save helper's words, never as unsaved changes and
// never "already current". No leaves the other program's file and the store as
// they were; Yes puts the store's version there (writable only when checked
// out) and reloads it. A check-out is recorded only with that copy in place.
TEST_F(VssCommandsTest, ACopyAnotherProgramPutInPlaceIsAskedAboutAsASaveAsks) {
  struct Case {
    const char* command;
    bool writable;  // the other program's file
    const char* answer;
  } cases[] = {
      {"EditVssGetLatestVersion", false, "no"}, {"EditVssGetLatestVersion", false, "yes"},
      {"EditVssGetLatestVersion", true, "no"},  {"EditVssGetLatestVersion", true, "yes"},
      {"EditVssCheckOut", false, "no"},         {"EditVssCheckOut", false, "yes"},
      {"EditVssCheckOut", true, "no"},          {"EditVssCheckOut", true, "yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.writable ? ", writable, " : ", read-only, ") + c.answer);
    TearDown();
    SetUp();
    ROrbFile* body = File("Art/Body.orb");
    const std::string path = mRoot + "/Art/Body.orb", stored = Read(StoreFilesOf("Body.orb").version);
    const std::map<std::string, std::string> store = Snapshot(mTop + "/db");
    // The other program writes its file beside the copy and moves it in.
    const std::string others = "the other program's file";
    std::ofstream(path + ".other", std::ios::binary) << others;
    chmod((path + ".other").c_str(), c.writable ? 0644 : 0444);
    ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
    mEvents.events.clear();
    const bool checkOut = std::string(c.command) == "EditVssCheckOut";
    const bool yes = std::string(c.answer) == "yes";
    Run(body, c.command, {c.answer});
    EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(checkOut ? "Check Out" : "Get Latest Version") +
                                                ": Body.orb was changed by another program since it was opened. "
                                                "Replace it with this version?"});
    EXPECT_EQ(Bytes("Art/Body.orb"), yes ? stored : others);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ((st.st_mode & 0200) != 0, yes ? checkOut : c.writable) << "the copy's mode";
    EXPECT_EQ(Mine(body), yes && checkOut);
    if (!yes) EXPECT_EQ(Snapshot(mTop + "/db"), store) << "the store changed";
    EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), yes ? 1 : 0) << "reloaded";
  }
}

// The store looks at the copy again as it writes it: a copy another program
// replaces after the command looked (while its question was open, or while the
// store made its copy) is left to that program, the command fails saying so, and
// a check-out is not recorded.
TEST_F(VssCommandsTest, TheStoreLeavesACopyChangedAfterTheCommandLooked) {
  for (const bool checkOut : {false, true}) {
    SCOPED_TRACE(checkOut ? "Check Out" : "Get Latest Version");
    TearDown();
    SetUp();
    ROrbFile* body = File("Art/Body.orb");
    const std::string path = mRoot + "/Art/Body.orb";
    const std::map<std::string, std::string> store = Snapshot(mTop + "/db");
    RVssFile* vss = body->OrbFileCreateVssFile();
    ASSERT_NE(vss, nullptr);
    const win32::FileStamp seen = win32::FileStamp::Of(path);
    std::ofstream(path + ".other", std::ios::binary) << "moved in meanwhile";
    chmod((path + ".other").c_str(), 0444);
    ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
    bool done = false;
    {
      const VssKnownLocalCopy known(path, seen);
      done = checkOut ? vss->VssFileCheckOut(path.c_str(), nullptr, true, true)
                      : vss->VssFileGet(path.c_str(), false, true) != nullptr;
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(vss->VssItemGetLastFailure(), VSS_FAILURE_LOCAL_CHANGED);
    delete vss;
    EXPECT_EQ(Bytes("Art/Body.orb"), "moved in meanwhile");
    EXPECT_FALSE(Mine(body));
    EXPECT_EQ(Snapshot(mTop + "/db"), store) << "the store changed";
  }
}

const char kDamaged[] =
    "\n\nSourceSafe's record of this file is damaged and cannot be read. Your local file was left as it was.";
// What the box says of the file `path` of version 1 of `name`, damaged while its
// record is sound.
std::string VersionDamaged(const std::string& path, const char* name) {
  return "\n\nThe version SourceSafe keeps of this file is damaged: the file " + path + ", which keeps version 1 of \"" +
         name + "\", does not hold what its record says. Your local file was left as it was.";
}

// A store file cut short never replaces the local copy: the commands refuse and
// say why (a record cut short, or the file of a version whose record is sound,
// named), the local file stays byte for byte, nothing is reloaded, the item's
// event is posted once, and the store keeps what it held.
TEST_F(VssCommandsTest, DamagedStoreFilesLeaveTheLocalCopyAsItWas) {
  struct Case {
    const char* what;
    bool cutRecord;     // else the newest version's file is cut
    bool checkOutFirst;
    const char* item;
    const char* command;
    std::vector<std::string> answers;
    std::string box;  // the command's own words; why follows
    bool mine;        // checked out to the user afterwards
  } cases[] = {
      {"Get Latest Version, version cut", false, false, "Art/Body.orb", "EditVssGetLatestVersion", {"ok"},
       "Get Latest Version: Unable to get version from SourceSafe", false},
      {"Check Out, version cut", false, false, "Art/Body.orb", "EditVssCheckOut", {"ok"},
       "Check Out: Unable to check out version from SourceSafe", false},
      {"Undo Check Out, version cut", false, true, "Art/Body.orb", "EditVssUndoCheckOut", {"yes", "ok"},
       "Undo Check Out: Unable to undo check out from SourceSafe", true},
      {"folder Get Latest Version, version cut", false, false, "Art", "EditVssGetLatestVersion", {"yes", "no", "ok"},
       "Get Latest Version: Unable to get version of \"%R/Art/Body.orb\" from SourceSafe", false},
      {"Get Latest Version, record cut", true, false, "Art/Body.orb", "EditVssGetLatestVersion", {"ok"},
       "Get Latest Version: Unable to get version from SourceSafe", false},
      {"Check Out, record cut", true, false, "Art/Body.orb", "EditVssCheckOut", {"ok"},
       "Check Out: Unable to check out version from SourceSafe", false},
      {"folder Get Latest Version, record cut", true, false, "Art", "EditVssGetLatestVersion", {"yes", "no", "ok"},
       "Get Latest Version: Unable to get version of \"%R/Art/Body.orb\" from SourceSafe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ROrbFile* body = File("Art/Body.orb");
    if (c.checkOutFirst) Run(body, "EditVssCheckOut", {});
    const StoreFiles store = StoreFilesOf("Body.orb");
    const std::string storedVersion = Read(store.version);
    const std::string file = c.cutRecord ? store.record : store.version;
    const std::string whole = Read(file);
    Put(file, whole.substr(0, whole.size() / 2));
    const std::string local = Bytes("Art/Body.orb");
    mEvents.events.clear();

    Run(Item(c.item), c.command, c.answers);
    // A record cut short is named with why.
    EXPECT_EQ(Boxes().back(), c.box + (c.cutRecord ? "\n\nSourceSafe's database is damaged: the record " + store.record +
                                                         " is damaged: it has no [End] line: it was cut short. Nothing "
                                                         "was changed."
                                                   : VersionDamaged(store.version, "Body.orb")));
    EXPECT_EQ(Bytes("Art/Body.orb"), local);
    EXPECT_NE(Item("Art/Body.orb/Arm"), nullptr);
    EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 0);
    EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_RENAMED), 1);
    EXPECT_EQ(Read(file), whole.substr(0, whole.size() / 2));

    // Once the file is whole again, the store holds Body.orb once, as it was.
    Put(file, whole);
    EXPECT_EQ(Mine(body), c.mine);
    EXPECT_EQ(ProjectNames("Art"), (std::vector<std::string>{"Body.orb", "Head.orb"}));
    EXPECT_EQ(Read(StoreFilesOf("Body.orb").version), storedVersion);
  }
}

// The refusal as the user sees it: the box shows the reason under the command's
// own words (more lines of text than a one-line box), and its picture is kept in
// the build folder's screenshots/.
TEST_F(VssCommandsTest, TheRefusalShowsWhyOnTheScreen) {
  const std::string folder = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  mkdir(folder.c_str(), 0755);
  // Rows of the box's picture that hold text (black pixels).
  auto textRows = [](const win32::Surface& shot) {
    int rows = 0;
    for (int y = 0; y < shot.height; ++y) {
      bool text = false;
      for (int x = 0; x < shot.width && !text; ++x) text = shot.At(x, y) == RGB(0, 0, 0);
      rows += text;
    }
    return rows;
  };
  auto shoot = [&](const char* name, int& rows) {
    return win32::user::Do([&, name](HWND box) {
      win32::ScriptedUser::RunUntilIdle();
      const win32::Surface shot = win32::ComposeWindow(box);
      rows = textRows(shot);
      EXPECT_TRUE(win32::WriteWindowPng(box, folder + "/" + name + ".png"));
    });
  };
  ROrbFile* body = File("Art/Body.orb");
  int current = 0, refused = 0;
  win32::ScriptedUser::Queue(shoot("VssAlreadyCurrent", current));
  Run(body, "EditVssGetLatestVersion", {"ok"});
  const StoreFiles store = StoreFilesOf("Body.orb");
  const std::string whole = Read(store.version);
  Put(store.version, whole.substr(0, whole.size() / 2));
  win32::ScriptedUser::Queue(shoot("VssDamagedVersion", refused));
  Run(body, "EditVssGetLatestVersion", {"ok"});
  EXPECT_EQ(Boxes().back(),
            "Get Latest Version: Unable to get version from SourceSafe" + VersionDamaged(store.version, "Body.orb"));
  EXPECT_GT(current, 0);
  EXPECT_GT(refused, current);
}

// A record that cannot be read is not taken for a file outside source control:
// Add File, Rename and Delete stay disabled and the store refuses to add the
// name again, while Get Latest Version, Check Out, Check In and Undo Check Out
// stay enabled to say what is wrong (the record may hold the user's check-out),
// and each says it, naming the record.
TEST_F(VssCommandsTest, ACutRecordIsNotAFileOutsideSourceControl) {
  ROrbFile* body = File("Art/Body.orb");
  const StoreFiles store = StoreFilesOf("Body.orb");
  const std::string whole = Read(store.record);
  Put(store.record, whole.substr(0, whole.size() - 7));  // just the closing line lost
  struct Case {
    const char* command;
    const char* expected;
  } cases[] = {
      {"EditVssRefreshStatus", "0"}, {"EditVssGetLatestVersion", "0"}, {"EditVssCheckOut", "0"},
      {"EditVssCheckIn", "0"},       {"EditVssUndoCheckOut", "0"},     {"EditVssAddFile", "1"},
      {"EditRename", "1"},           {"EditDelete", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Partner(body, c.command), c.expected) << c.command;
  Run(body, "EditVssAddFile", {});
  EXPECT_TRUE(Boxes().empty());
  const std::string why = "\n\nSourceSafe's database is damaged: the record " + store.record +
                          " is damaged: it has no [End] line: it was cut short. Nothing was changed.";
  const std::string local = Bytes("Art/Body.orb");
  Run(body, "EditVssCheckIn", {"ok"});
  EXPECT_EQ(Boxes().back(), "Check In: Unable to check in version to SourceSafe" + why);
  Run(body, "EditVssUndoCheckOut", {"ok"});
  EXPECT_EQ(Boxes().back(), "Undo Check Out: Unable to undo check out from SourceSafe" + why);
  EXPECT_EQ(Bytes("Art/Body.orb"), local);

  RVssProject* art = ObjCast<ROrbFolder>(Item("Art"))->OrbFolderCreateVssProject();
  ASSERT_NE(art, nullptr);
  EXPECT_EQ(art->VssProjectAddFile(ED_ItemPath(body).c_str(), nullptr, true, true, false, true), nullptr);
  EXPECT_EQ(art->VssItemGetLastFailure(), VSS_FAILURE_DAMAGED);
  delete art;

  Put(store.record, whole);
  EXPECT_EQ(ProjectNames("Art"), (std::vector<std::string>{"Body.orb", "Head.orb"}));
  EXPECT_EQ(Partner(body, "EditVssAddFile"), "1");

  // A project's record cut the same way: its folder is not renamed or deleted
  // on disk either.
  const std::string project = StoreFilesOf("Art").record, projectWhole = Read(project);
  Put(project, projectWhole.substr(0, projectWhole.size() - 7));
  EXPECT_EQ(Partner(Item("Art"), "EditRename"), "1");
  EXPECT_EQ(Partner(Item("Art"), "EditDelete"), "1");
  Put(project, projectWhole);
}

// Two users on one store: the artist through the studio, alice and bob through
// sessions of their own. A shared request never joins the artist's exclusive
// hold; a check-in over a version checked in meanwhile is refused and says so;
// every version survives byte for byte.
TEST_F(VssCommandsTest, TwoUsersNeverCheckInOverEachOther) {
  ROrbFile* body = File("Art/Body.orb");
  Run(body, "EditVssCheckOut", {});
  ASSERT_TRUE(Mine(body));
  {
    RVssFile* alice = VssFileAs("alice", "alice", "Art/Body.orb");
    ASSERT_NE(alice, nullptr);
    EXPECT_FALSE(alice->VssFileCheckOut((mTop + "/alice-copy.orb").c_str(), "sharing", false, false));
    EXPECT_EQ(alice->VssItemGetLastFailure(), VSS_FAILURE_CHECKED_OUT);
    delete alice;
  }
  SaveWithObject(body, "Artist");
  const std::string artists = Bytes("Art/Body.orb");
  Run(body, "EditVssCheckIn", {});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Read(StoreFilesOf("Body.orb").version), artists);

  // The artist's own shared check-out (from another tool), joined by bob, who
  // checks in first.
  {
    RVssFile* mine = body->OrbFileCreateVssFile();
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->VssFileCheckOut(nullptr, "shared", false, false));
    delete mine;
  }
  const std::string bobs = Bytes("Art/Head.orb");
  {
    RVssFile* bob = VssFileAs("bob", "bob", "Art/Body.orb");
    ASSERT_NE(bob, nullptr);
    const std::string copy = mTop + "/bob-body.orb";
    ASSERT_TRUE(bob->VssFileCheckOut(copy.c_str(), "also", false, false));
    std::ofstream(copy, std::ios::binary) << bobs;
    ASSERT_TRUE(bob->VssFileCheckIn(copy.c_str(), "bob's", true, false));
    delete bob;
  }
  ASSERT_TRUE(Mine(body));
  SaveWithObject(body, "Later");
  const std::string later = Bytes("Art/Body.orb");
  Run(body, "EditVssCheckIn", {"ok"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Check In: Unable to check in version to SourceSafe\n\nA newer version was checked in after "
                         "you checked this file out. Nothing was checked in: your local file and the newer version are "
                         "both kept."});
  EXPECT_TRUE(Mine(body));
  EXPECT_EQ(Bytes("Art/Body.orb"), later);
  EXPECT_EQ(Read(StoreFilesOf("Body.orb").version), bobs);
  const StoreFiles store = StoreFilesOf("Body.orb");
  EXPECT_EQ(Read(store.version.substr(0, store.version.size() - 1) + "2"), artists);

  // Getting the newest version into the checked-out copy makes it the base: the
  // check-in then goes through on top of bob's.
  Run(body, "EditVssGetLatestVersion", {"yes"});
  EXPECT_EQ(Bytes("Art/Body.orb"), bobs);
  SaveWithObject(body, "Merged");
  const std::string merged = Bytes("Art/Body.orb");
  Run(body, "EditVssCheckIn", {});
  EXPECT_FALSE(Mine(body));
  EXPECT_EQ(Read(StoreFilesOf("Body.orb").version), merged);
  EXPECT_EQ(Boxes().size(), 2u);  // the refusal, and the checked-out question
}

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code missing;
  for (const auto& entry : fs::recursive_directory_iterator(folder, missing)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The artist's working folder of the workspace's project, in a session of their own.
std::string WorkingFolderOf(const std::string& ini, const char* spec) {
  RVssDatabase* database = VSS_CreateDatabase(ini.c_str(), "artist", "artist");
  RVssProject* project = database ? ObjCast<RVssProject>(database->VssDbCreateItem(spec)) : nullptr;
  const char* folder = project ? project->VssProjectGetWorkingFolder() : nullptr;
  const std::string text = folder ? folder : "(none)";
  delete project;
  delete database;
  return text;
}

bool SetWorkingFolder(const std::string& ini, const char* spec, const std::string& folder) {
  RVssDatabase* database = VSS_CreateDatabase(ini.c_str(), "artist", "artist");
  RVssProject* project = database ? ObjCast<RVssProject>(database->VssDbCreateItem(spec)) : nullptr;
  const bool set = project && project->VssProjectSetWorkingFolder(folder.c_str());
  delete project;
  delete database;
  return set;
}

// The artist's working folder of the project in the store is not the
// workspace's: the workspace was moved (the folder it was in still holds its old
// copies), or a second copy of it was opened. Opening the workspace sets the
// working folder to the workspace's own, so that Check Out, Save and Check In
// store the file the artist edited. A check-out made to another copy is never
// checked in from here: refused with both paths named, the check-out kept,
// nothing stored. Every store file and every other disk keeps its bytes.
TEST_F(VssCommandsTest, TheCommandsActOnTheFileThePersonEdits) {
  const std::string tws = mTop + "/Scene.tws";
  const std::string old = mTop + "/old";
  fs::copy(mRoot, old, fs::copy_options::recursive);
  struct Case {
    const char* what;
    bool checkedOutElsewhere;  // the check-out's copy is the old folder's, not the workspace's
    bool removeThatCopy;
  } cases[] = {
      {"workspace moved", false, false},
      {"checked out to the old folder's copy", true, false},
      {"checked out to a copy since removed", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32::ScriptedUser::Reset();
    ASSERT_TRUE(SetWorkingFolder(mIni, "$/WS", old));
    // The old folder is still there: the open says it took the working folder
    // (its box is no part of what this test looks at).
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(tws.c_str()));
    win32::ScriptedUser::Reset();
    EXPECT_EQ(WorkingFolderOf(mIni, "$/WS"), mRoot) << "set when the workspace was opened";
    ROrbFile* body = File("Art/Body.orb");
    ASSERT_NE(body, nullptr);
    if (c.checkedOutElsewhere) {
      // From another tool, into the old folder.
      RVssFile* other = VssFileAs("artist", "artist", "Art/Body.orb");
      ASSERT_NE(other, nullptr);
      ASSERT_TRUE(other->VssFileCheckOut((old + "/Art/Body.orb").c_str(), "elsewhere", true, false));
      delete other;
      if (c.removeThatCopy) fs::remove(old + "/Art/Body.orb");
      chmod((mRoot + "/Art/Body.orb").c_str(), 0644);
    } else {
      Run(body, "EditVssCheckOut", {});
    }
    ASSERT_TRUE(Mine(body));
    const std::map<std::string, std::string> store = Snapshot(mTop + "/db"), oldDisk = Snapshot(old);
    const std::string alices = Read(mTop + "/alice-copy.orb"), bobs = Read(mTop + "/bob-copy.orb");
    const StoreFiles before = StoreFilesOf("Body.orb");
    SaveWithObject(body, c.what);
    const std::string edited = Bytes("Art/Body.orb");

    if (c.checkedOutElsewhere) {
      Run(body, "EditVssCheckIn", {"ok"});
      const std::vector<std::string> boxes = Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rfind("Check In: Unable to check in version to SourceSafe\n\nThis file is checked out to \"" +
                                   old + "/Art/Body.orb\", not to \"",
                               0),
                0u)
          << boxes[0];
      EXPECT_NE(boxes[0].find("Nothing was checked in, and the file stays checked out to you."), std::string::npos);
      EXPECT_TRUE(Mine(body));
      EXPECT_EQ(Snapshot(mTop + "/db"), store);
      // Put back as it was for the next row.
      RVssFile* other = VssFileAs("artist", "artist", "Art/Body.orb");
      ASSERT_NE(other, nullptr);
      ASSERT_TRUE(other->VssFileUndoCheckOut((mTop + "/undone.orb").c_str(), false, false));
      delete other;
      fs::remove(mTop + "/undone.orb");
    } else {
      Run(body, "EditVssCheckIn", {});
      EXPECT_TRUE(Boxes().empty());
      EXPECT_FALSE(Mine(body));
      const StoreFiles after = StoreFilesOf("Body.orb");
      EXPECT_NE(after.version, before.version) << "a new version";
      EXPECT_EQ(Read(after.version), edited);
      EXPECT_EQ(Read(before.version), store.at(fs::relative(before.version, mTop + "/db").string()));
      Run(body, "EditVssGetLatestVersion", {"ok"});
      EXPECT_EQ(Boxes().back(), "Get Latest Version: Your local version is already current");
    }
    EXPECT_EQ(Bytes("Art/Body.orb"), edited);
    std::map<std::string, std::string> oldExpected = oldDisk;
    EXPECT_EQ(Snapshot(old), oldExpected);
    EXPECT_EQ(Read(mTop + "/alice-copy.orb"), alices);
    EXPECT_EQ(Read(mTop + "/bob-copy.orb"), bobs);
    if (c.removeThatCopy) fs::copy_file(mRoot + "/Art/Head.orb", old + "/Art/Body.orb");
  }
}

// A second workspace of the same project opened by the same person takes the
// project's working folder from the first: that is said when it opens, naming
// both folders, since the first studio's source-control commands are refused from
// then on. A working folder that is not there any more (the workspace moved) is
// taken over without a word.
TEST_F(VssCommandsTest, OpeningASecondWorkspaceOfTheProjectSaysItTookTheWorkingFolder) {
  const std::string tws = mTop + "/Scene.tws";
  const std::string first = mTop + "/first";
  struct Case {
    const char* what;
    bool firstThere;  // the first workspace's folder is still on disk
  } cases[] = {{"a second workspace of the project", true}, {"the workspace moved", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.firstThere) fs::copy(mRoot, first, fs::copy_options::recursive);
    ASSERT_TRUE(SetWorkingFolder(mIni, "$/WS", first));
    // The workspace's OK boxes, as the studio shows them.
    static std::vector<std::string> said;
    said.clear();
    const ORB_OkBoxFunc previous =
        ORB_SetOkBox([](const char* title, const char* text) { said.push_back(std::string(title) + ": " + text); });
    const bool loaded = mWorkspace->OrbWorkspaceLoad(tws.c_str());
    ORB_SetOkBox(previous);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(WorkingFolderOf(mIni, "$/WS"), mRoot);
    if (c.firstThere)
      EXPECT_EQ(said, std::vector<std::string>{"Load Workspace: The source-control working folder of $/WS was \"" +
                                               first + "\"; it is now this workspace's folder \"" + mRoot +
                                               "\".\n\nThe source-control commands of a studio that has the workspace "
                                               "in \"" + first + "\" open are refused until that workspace is opened "
                                               "again."});
    else
      EXPECT_EQ(said, std::vector<std::string>{});
    fs::remove_all(first);
  }
}

// The working folder of the sub-project $/WS/Art points at an old copy of the
// folder that holds the artist's edits: every command that would read or write
// the file's local copy refuses, naming both paths, and the old copy, the store
// and the workspace's file all keep their bytes.
TEST_F(VssCommandsTest, NoCommandWritesAFileOutsideTheWorkspace) {
  const std::string old = mTop + "/old";
  fs::copy(mRoot, old, fs::copy_options::recursive);
  std::ofstream(old + "/Art/Body.orb", std::ios::binary | std::ios::app) << "the artist's edits in the old copy";
  struct Case {
    const char* command;
    bool checkedOut;  // checked out (to the workspace's file) before the folder moves
    std::vector<std::string> answers;
    const char* failure;
  } cases[] = {
      {"EditVssCheckOut", false, {"ok"}, "Check Out: Unable to check out version from SourceSafe"},
      {"EditVssGetLatestVersion", false, {"ok"}, "Get Latest Version: Unable to get version from SourceSafe"},
      {"EditVssUndoCheckOut", true, {"ok"}, "Undo Check Out: Unable to undo check out from SourceSafe"},
      {"EditVssCheckIn", true, {"ok"}, "Check In: Unable to check in version to SourceSafe"},
  };
  ROrbFile* body = File("Art/Body.orb");
  ASSERT_NE(body, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    win32::ScriptedUser::Reset();
    if (c.checkedOut) {
      Run(body, "EditVssCheckOut", {});
      ASSERT_TRUE(Mine(body));
      EditOnDisk("Art/Body.orb", true);
    }
    ASSERT_TRUE(SetWorkingFolder(mIni, "$/WS/Art", old + "/Art"));
    const std::map<std::string, std::string> store = Snapshot(mTop + "/db"), oldDisk = Snapshot(old);
    const std::string own = Bytes("Art/Body.orb");
    Run(body, c.command, c.answers);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string(c.failure) + "\n\nSourceSafe keeps this file at \"" + old +
                            "/Art/Body.orb\", not at \"%R/Art/Body.orb\", the file in this workspace. Nothing was "
                            "changed.");
    EXPECT_EQ(Snapshot(old), oldDisk) << "the old copy byte for byte";
    EXPECT_EQ(Snapshot(mTop + "/db"), store);
    EXPECT_EQ(Bytes("Art/Body.orb"), own);
    EXPECT_EQ(Mine(body), c.checkedOut);
    // Back in the workspace, the command goes through.
    ASSERT_TRUE(SetWorkingFolder(mIni, "$/WS/Art", ""));
    if (c.checkedOut) {
      // The edit made on disk is another program's change: asked about too.
      win32::ScriptedUser::Reset();
      Run(body, "EditVssUndoCheckOut", {"yes", "yes"});
      EXPECT_FALSE(Mine(body));
      EXPECT_EQ(Boxes().back(),
                "Undo Check Out: Body.orb was changed by another program since it was opened. Replace it with this "
                "version?");
    }
  }
}

// Through a link in the local file's place (to a file outside the workspace),
// Check In is refused as the save is: the link's target keeps its bytes and its
// mode, the store keeps its files, the file stays checked out.
TEST_F(VssCommandsTest, CheckInThroughALinkIsRefused) {
  ROrbFile* body = File("Art/Body.orb");
  ASSERT_NE(body, nullptr);
  Run(body, "EditVssCheckOut", {});
  ASSERT_TRUE(Mine(body));
  const std::string outside = mTop + "/outside.orb";
  std::ofstream(outside, std::ios::binary) << "outside the workspace";
  ASSERT_EQ(chmod(outside.c_str(), 0644), 0);
  fs::remove(mRoot + "/Art/Body.orb");
  fs::create_symlink(outside, mRoot + "/Art/Body.orb");
  const std::map<std::string, std::string> store = Snapshot(mTop + "/db");
  win32::ScriptedUser::Reset();
  Run(body, "EditVssCheckIn", {"ok"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Check In: Unable to check in version to SourceSafe\n\nYour local file is a link: SourceSafe "
                         "neither stores nor replaces the file it names, and both are left as they are."});
  EXPECT_EQ(Read(outside), "outside the workspace");
  struct stat st;
  ASSERT_EQ(stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(Snapshot(mTop + "/db"), store);
  EXPECT_TRUE(Mine(body));
}

// A check-out that would grow the file's record past what the store reads back
// is refused with a box naming the limit, before the local copy or the record
// changes.
TEST_F(VssCommandsTest, ACheckOutPastTheRecordLimitChangesNothing) {
  ROrbFile* body = File("Art/Body.orb");
  ASSERT_NE(body, nullptr);
  const StoreFiles files = StoreFilesOf("Body.orb");
  std::string bytes = Read(files.record);
  VssItemRecord record;
  ASSERT_TRUE(VssItemRecordParse(bytes.data(), bytes.size(), record));
  record.history[0].comment.assign(kVssMaxRecordSize - VssItemRecordFormat(record).size() - 10, 'x');
  Put(files.record, VssItemRecordFormat(record));
  const std::map<std::string, std::string> store = Snapshot(mTop + "/db"), workspace = Snapshot(mRoot);
  Run(body, "EditVssCheckOut", {"ok"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Check Out: Unable to check out version from SourceSafe\n\nSourceSafe's record of this file "
                         "would grow past " + std::to_string(kVssMaxRecordSize) +
                         " bytes, the most SourceSafe reads back. Nothing was changed: your local file was left as it "
                         "was."});
  EXPECT_EQ(Snapshot(mTop + "/db"), store);
  EXPECT_EQ(Snapshot(mRoot), workspace);
  EXPECT_FALSE(Mine(body));
  EXPECT_EQ(Partner(body, "EditVssCheckOut"), "0") << "the record still reads";
}

// Add File with the store's item counter cut, stale or unreadable (the store
// holds $/ 1, $/WS 2, $/WS/Art 3, Body.orb 4 and Head.orb 5): the new file gets
// a number nobody uses; every store file that was there keeps its bytes (the
// counter and the Art project's record aside, which lists the new file), the
// project lists each file once, and alice, bob and the workspace keep theirs.
TEST_F(VssCommandsTest, AddFileNeverWritesOverAnItemWhateverTheCounterSays) {
  const std::string next = mTop + "/db/data/next";
  struct Case {
    const char* what;
    const char* counter;  // null: the file lost
  } cases[] = {
      {"cut from 6 to 2, the project $/WS", "2"},
      {"naming a file", "4\n"},
      {"naming the root", "1\n"},
      {"unreadable", "six"},
      {"emptied", ""},
      {"lost", nullptr},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32::ScriptedUser::Reset();
    ++round;
    Run(Item("Art"), "EditFolderNewFile", {"type:added" + std::to_string(round)});
    ROrbFile* added = File("Art/added" + std::to_string(round) + ".orb");
    ASSERT_NE(added, nullptr);
    ASSERT_TRUE(added->OrbFileSave());
    fs::remove(next);
    if (c.counter) std::ofstream(next, std::ios::binary) << c.counter;
    const std::map<std::string, std::string> store = Snapshot(mTop + "/db/data");
    const std::map<std::string, std::string> workspace = Snapshot(mRoot);
    const std::string alices = Read(mTop + "/alice-copy.orb"), bobs = Read(mTop + "/bob-copy.orb");
    std::vector<std::string> names = ProjectNames("Art");
    const StoreFiles art = StoreFilesOf("Art");

    Run(added, "EditVssAddFile", {});
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Partner(added, "EditVssRefreshStatus"), "0") << "in source control";
    names.push_back(added->OrbItemGetName());
    EXPECT_EQ(ProjectNames("Art"), names);
    const std::map<std::string, std::string> after = Snapshot(mTop + "/db/data");
    for (const auto& [path, bytes] : store) {
      if (path == "next" || path == "lock" || mTop + "/db/data/" + path == art.record) continue;
      ASSERT_TRUE(after.count(path)) << path << " is gone";
      EXPECT_EQ(after.at(path), bytes) << path << " was written over";
    }
    EXPECT_EQ(Read(StoreFilesOf(added->OrbItemGetName()).version), Bytes("Art/" + std::string(added->OrbItemGetName())));
    EXPECT_EQ(Snapshot(mRoot), workspace);
    EXPECT_EQ(Read(mTop + "/alice-copy.orb"), alices);
    EXPECT_EQ(Read(mTop + "/bob-copy.orb"), bobs);
    // The other users still find the project and its files.
    for (const char* user : {"alice", "bob"}) {
      RVssFile* body = VssFileAs(user, user, "Art/Body.orb");
      EXPECT_NE(body, nullptr);
      delete body;
    }
  }
}

TEST_F(VssCommandsTest, AddFileOnlyForASavedFileOutsideTheDatabase) {
  ROrbFile* sword = File("Props/Sword.orb");
  EXPECT_EQ(Partner(sword, "EditVssAddFile"), "0");
  Run(sword, "EditVssAddFile", {"ok"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Add File to SourceSafe: Unable to add file; parent folder does not "
                                              "exist as a SourceSafe project."});

  Run(Item("Art"), "EditFolderNewFile", {"type:hero"});
  ROrbFile* hero = File("Art/hero.orb");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(Partner(hero, "EditVssAddFile"), "1");  // modified, never saved
  Run(hero, "EditVssAddFile", {});
  EXPECT_EQ(Partner(hero, "EditVssRefreshStatus"), "1");
  ASSERT_TRUE(hero->OrbFileSave());
  EXPECT_EQ(Partner(hero, "EditVssAddFile"), "0");
  mEvents.events.clear();
  Run(hero, "EditVssAddFile", {});
  EXPECT_EQ(Partner(hero, "EditVssRefreshStatus"), "0");
  EXPECT_EQ(Partner(hero, "EditVssAddFile"), "1");
  EXPECT_EQ(Partner(hero, "EditRename"), "1");
  EXPECT_EQ(mEvents.Count(hero, ROrbTreeItem::ORB_EVENT_RENAMED), 1);
  EXPECT_EQ(Boxes().size(), 1u);

  // A saved file another program changed since is not added; the saved bytes
  // put back, it is.
  Run(Item("Art"), "EditFolderNewFile", {"type:villain"});
  ROrbFile* villain = File("Art/villain.orb");
  ASSERT_NE(villain, nullptr);
  ASSERT_TRUE(villain->OrbFileSave());
  const std::string saved = Bytes("Art/villain.orb");
  const std::map<std::string, std::string> store = Snapshot(mTop + "/db");
  EditOnDisk("Art/villain.orb", true);
  Run(villain, "EditVssAddFile", {"ok"});
  EXPECT_EQ(Boxes().back(), "Add File to SourceSafe: Unable to add file to SourceSafe\n\n\"%R/Art/villain.orb\" was not "
                            "added: another program changed it since it was opened. Reload it to add that program's "
                            "version. Nothing was changed.");
  EXPECT_EQ(Partner(villain, "EditVssAddFile"), "0");
  EXPECT_EQ(Snapshot(mTop + "/db"), store) << "the store changed";
  std::ofstream(mRoot + "/Art/villain.orb", std::ios::binary | std::ios::trunc) << saved;
  Run(villain, "EditVssAddFile", {});
  EXPECT_EQ(Partner(villain, "EditVssAddFile"), "1");
}

TEST_F(VssCommandsTest, FolderGetLatestWithAndWithoutOtherFileTypes) {
  // A texture in the Art project, missing from the working folder.
  {
    std::ofstream(mRoot + "/Art/skin.tga", std::ios::binary) << "texture";
    RVssProject* art = ObjCast<ROrbFolder>(Item("Art"))->OrbFolderCreateVssProject();
    ASSERT_NE(art, nullptr);
    delete art->VssProjectAddFile((mRoot + "/Art/skin.tga").c_str(), nullptr, true, true, false, true);
    delete art;
    chmod((mRoot + "/Art/skin.tga").c_str(), 0644);
    fs::remove(mRoot + "/Art/skin.tga");
  }
  ROrbFile* body = File("Art/Body.orb");
  ROrbFile* head = File("Art/Head.orb");
  const std::string stored = Bytes("Art/Body.orb");
  const std::string question =
      "Get Latest Version: Are you sure you want to get the latest SourceSafe version\nof all files within "
      "\"%R/Art\"?";

  Run(Item("Art"), "EditVssGetLatestVersion", {"no"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});

  // No to the second question: only the object files that differ. The copy
  // edited on disk is another program's change, asked about as a save asks.
  EditOnDisk("Art/Body.orb", false);
  mEvents.events.clear();
  Run(Item("Art"), "EditVssGetLatestVersion", {"yes", "no", "yes"});
  EXPECT_EQ(Bytes("Art/Body.orb"), stored);
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 1);
  EXPECT_EQ(mEvents.Count(head, ROrbTreeItem::ORB_EVENT_SAVED), 0);  // current
  EXPECT_FALSE(fs::exists(mRoot + "/Art/skin.tga"));

  // Yes: the texture too, and nothing more is reloaded.
  mEvents.events.clear();
  Run(mWorkspace, "EditVssGetLatestVersion", {"yes", "yes"});
  EXPECT_EQ(Bytes("Art/skin.tga"), "texture");
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 0);
  ASSERT_EQ(Boxes().size(), 6u);
  EXPECT_EQ(Boxes()[3],
            "Get Latest Version: Body.orb was changed by another program since it was opened. Replace it with this "
            "version?");
  EXPECT_EQ(Boxes()[5],
            "Get Latest Version: Would you like to get the latest version of all file types within the\nfolder (such "
            "as textures) in addition to the ORB files?\n\nClick YES to get all file types, or NO to only get ORB "
            "files.");

  // A texture that cannot be fetched (its stored version cut) is said, by
  // path and with the reason, and its place is left as it was.
  const StoreFiles texture = StoreFilesOf("skin.tga");
  const std::string whole = Read(texture.version);
  Put(texture.version, whole.substr(0, whole.size() / 2));
  fs::remove(mRoot + "/Art/skin.tga");
  Run(Item("Art"), "EditVssGetLatestVersion", {"yes", "yes", "ok"});
  EXPECT_EQ(Boxes().back(), "Get Latest Version: Unable to get version of \"%R/Art/skin.tga\" from SourceSafe" +
                                VersionDamaged(texture.version, "skin.tga"));
  EXPECT_FALSE(fs::exists(mRoot + "/Art/skin.tga"));

  // The folder holds the texture in other letters, edited: that copy is the one
  // asked about and fetched over, and no second file is made beside it.
  Put(texture.version, whole);
  std::ofstream(mRoot + "/Art/SKIN.TGA", std::ios::binary) << "edited texture";
  Run(Item("Art"), "EditVssGetLatestVersion", {"yes", "yes", "yes"});
  EXPECT_EQ(Boxes().back(),
            "Get Latest Version: You have made unsaved changes to \"skin.tga\".\nGetting a version from SourceSafe "
            "will abort these changes.\n\nAre you sure you want to continue?");
  EXPECT_EQ(Bytes("Art/SKIN.TGA"), "texture");
  EXPECT_FALSE(fs::exists(mRoot + "/Art/skin.tga"));
}

TEST_F(VssCommandsTest, PartnersAndCommandsRunByName) {
  struct Case {
    const char* command;
    const char* item;
    const char* expected;
  } cases[] = {
      {"EditVssRefreshStatus", "Art/Body.orb", "0"},    {"EditVssRefreshStatus", "Props/Sword.orb", "1"},
      {"EditVssRefreshStatus", "Art", "0"},             {"EditVssRefreshStatus", "Props", "1"},
      {"EditVssRefreshStatus", "", "0"},                {"EditVssGetLatestVersion", "Art/Body.orb", "0"},
      {"EditVssGetLatestVersion", "Props/Sword.orb", "1"}, {"EditVssGetLatestVersion", "Art", "0"},
      {"EditVssGetLatestVersion", "Props", "1"},        {"EditVssGetLatestVersion", "", "0"},
      {"EditVssCheckOut", "Art/Body.orb", "0"},         {"EditVssCheckOut", "Art/Head.orb", "1"},
      {"EditVssCheckOut", "Props/Sword.orb", "1"},      {"EditVssCheckIn", "Art/Body.orb", "1"},
      {"EditVssCheckIn", "Art/Head.orb", "1"},          {"EditVssUndoCheckOut", "Art/Head.orb", "1"},
      {"EditVssAddFile", "Art/Body.orb", "1"},          {"EditVssAddFile", "Props/Sword.orb", "0"},
  };
  for (const Case& c : cases) {
    RObject* item = *c.item ? static_cast<RObject*>(Item(c.item)) : mWorkspace;
    EXPECT_EQ(Partner(item, c.command), c.expected) << c.command << " on " << c.item;
  }
  // Disabled commands run by name do nothing and show nothing.
  Run(Item("Art/Head.orb"), "EditVssCheckOut", {});
  Run(Item("Art/Head.orb"), "EditVssUndoCheckOut", {});
  Run(Item("Art/Body.orb"), "EditVssCheckIn", {});
  Run(Item("Props/Sword.orb"), "EditVssGetLatestVersion", {});
  Run(Item("Props"), "EditVssGetLatestVersion", {});
  EXPECT_FALSE(Mine(File("Art/Head.orb")));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(mEvents.events.empty());

  // Without a database the source-control commands are all disabled.
  ROrbWorkspaceFolder plain;
  {
    const std::string tws = mTop + "/Plain.tws";
    std::ofstream(tws, std::ios::binary) << "[Workspace]\r\nRootFolder=" << mRoot << "\r\nTitle=Plain\r\n";
    ASSERT_TRUE(plain.OrbWorkspaceLoad(tws.c_str()));
  }
  EXPECT_EQ(Partner(&plain, "EditVssRefreshStatus"), "1");
  ROrbTreeItem* sword = plain.OrbItemFindChildNamed(COrbRefString("Props"), false);
  ASSERT_NE(sword, nullptr);
  sword = sword->OrbItemFindChildNamed(COrbRefString("Sword.orb"), false);
  ASSERT_NE(sword, nullptr);
  EXPECT_EQ(Partner(sword, "EditVssAddFile"), "1");
}

TEST_F(VssCommandsTest, TheTreesStateImagesFollowTheCommands) {
  WEdWorkspaceWindow* window = static_cast<WEdWorkspaceWindow*>(ED_WorkspaceCreateWindow(0, 0, 0, 0, nullptr));
  ASSERT_NE(window, nullptr);
  WEdMainWorkspaceTreeView* tree = window->WorkspaceGetTreeView();
  void* body = tree->WorkspaceTreeItemForObject(Item("Art/Body.orb"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(tree->TreeGetItemImage(body, true), 2u);  // not checked out
  Run(Item("Art/Body.orb"), "EditVssCheckOut", {});
  EXPECT_EQ(tree->TreeGetItemImage(body, true), 1u);  // to the user
  Run(Item("Art/Body.orb"), "EditVssUndoCheckOut", {"yes"});
  EXPECT_EQ(tree->TreeGetItemImage(body, true), 2u);
  // Someone else checks it out: the tree learns of it when the status is refreshed.
  CheckOutAs("alice", "alice", "Art/Body.orb");
  EXPECT_EQ(tree->TreeGetItemImage(body, true), 2u);
  Run(mWorkspace, "EditVssRefreshStatus", {});
  EXPECT_EQ(tree->TreeGetItemImage(body, true), 3u);
  delete window;
}

}  // namespace
