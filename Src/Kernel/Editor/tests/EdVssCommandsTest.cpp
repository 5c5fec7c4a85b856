// The source-control commands, run by name on the small bound workspace of the
// tree tests (Body.orb in the database and free, Head.orb held by alice and bob,
// Sword.orb outside it) with the user's answers given in advance: what the
// database, the disk, the tree and the boxes show afterwards.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "EdCommandAnswers.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Orb/OrbRefString.h"
#include "Orb/Vss.h"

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
  EXPECT_GE(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_RENAMED), 1);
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

// Check Out by the state of the local copy: (writable, changed on disk, modified
// in memory, answers) -> (checked out, reloaded, local bytes the store's, boxes).
TEST_F(VssCommandsTest, CheckOutAsksBeforeReplacingALocalCopyThatDiffers) {
  const std::string question =
      "Check Out: You have made unsaved changes to this file.  Getting a version from SourceSafe will abort these "
      "changes.\n\nAre you sure you want to continue?";
  struct Case {
    const char* what;
    bool edited, writable, modified;
    std::vector<std::string> answers;
    bool checkedOut, reloaded;
    std::vector<std::string> boxes;
  } cases[] = {
      {"an unchanged copy is checked out without a reload", false, false, false, {}, true, false, {}},
      {"a read-only copy that differs is replaced and reloaded", true, false, false, {}, true, true, {}},
      {"a writable copy that differs is asked about; No keeps it", true, true, false, {"no"}, false, false,
       {question}},
      {"a writable copy that differs, Yes", true, true, false, {"yes"}, true, true, {question}},
      {"unsaved changes over a differing copy are asked about", true, false, true, {"no"}, false, false, {question}},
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
    // The event is posted unless the user said No.
    EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_RENAMED) > 0, c.checkedOut);
  }
}

TEST_F(VssCommandsTest, UndoCheckOutRestoresTheStoresVersion) {
  ROrbFile* body = File("Art/Body.orb");
  Run(body, "EditVssCheckOut", {});
  SaveWithObject(body, "Local");
  Run(body, "EditVssUndoCheckOut", {"no"});
  EXPECT_TRUE(Mine(body));
  EXPECT_NE(Item("Art/Body.orb/Local"), nullptr);
  Run(body, "EditVssUndoCheckOut", {"yes"});
  EXPECT_FALSE(Mine(body));
  EXPECT_EQ(Item("Art/Body.orb/Local"), nullptr);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0],
            "Undo Check Out: Undoing your checkout will replace and reload your local version with the version from "
            "SourceSafe.\n\nAre you sure you want to continue?");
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
      "\"%R\\Art\"?";

  Run(Item("Art"), "EditVssGetLatestVersion", {"no"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});

  // No to the second question: only the object files that differ.
  EditOnDisk("Art/Body.orb", false);
  mEvents.events.clear();
  Run(Item("Art"), "EditVssGetLatestVersion", {"yes", "no"});
  EXPECT_EQ(Bytes("Art/Body.orb"), stored);
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 1);
  EXPECT_EQ(mEvents.Count(head, ROrbTreeItem::ORB_EVENT_SAVED), 0);  // current
  EXPECT_FALSE(fs::exists(mRoot + "/Art/skin.tga"));

  // Yes: the texture too, and nothing more is reloaded.
  mEvents.events.clear();
  Run(mWorkspace, "EditVssGetLatestVersion", {"yes", "yes"});
  EXPECT_EQ(Bytes("Art/skin.tga"), "texture");
  EXPECT_EQ(mEvents.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 0);
  ASSERT_EQ(Boxes().size(), 5u);
  EXPECT_EQ(Boxes()[4],
            "Get Latest Version: Would you like to get the latest version of all file types within the\nfolder (such "
            "as textures) in addition to the ORB files?\n\nClick YES to get all file types, or NO to only get ORB "
            "files.");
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
