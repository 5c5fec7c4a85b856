/*
 * Builds, for each test, a workspace on disk bound to a source-control store. SetUp makes a fresh
 * directory under /tmp, saves three .orb files through a throwaway workspace folder, creates a
 * store with three users and adds the two Art files to project $/WS/Art. It then has alice and bob
 * check out Head.orb, writes a .tws file and loads it into mWorkspace. The loaded workspace is
 * published through gWorkspace so that the installed editor services table returns it; TearDown
 * restores the previous table before deleting the workspace and the directory. The test commands
 * append to gCommandLog, which SetUp clears, and DumpTree renders a tree view as text that tests
 * can compare.
 */
#include "EdWorkspaceFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core/Lib.h"
#include "Editor/EdDlgItemSelection.h"
#include "Orb/OrbImageList.h"
#include "Orb/OrbRefString.h"
#include "Orb/Vss.h"
#include "Orb/VssSourceSafe.h"
#include "vss/VssStore.h"
#include "win32/Registry.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace edtest {

// Cleared at the start of every test; each command registered below appends exactly one line, and
// ArgDisabled appends "check arg" when it is queried.
std::vector<std::string> gCommandLog;
// Answer of TestOff_Disabled; SetUp puts it back to 1, so a test that changes it does not leak
// into the next one.
int gTestOffDisabled = 1;

namespace {

// Label used in log lines: the tree item's name, or "?" when ObjCast yields null because the
// object is no tree item.
const char* Name(RObject* object) {
  ROrbTreeItem* item = ObjCast<ROrbTreeItem>(object);
  return item ? item->OrbItemGetName() : "?";
}

void Record(RObject* object) { gCommandLog.push_back(std::string("record ") + Name(object)); }
void Other(RObject* object) { gCommandLog.push_back(std::string("other ") + Name(object)); }
void Modify(RObject* object) { gCommandLog.push_back(std::string("modify ") + Name(object)); }
// Logs first, because the name is read from the object, then deletes the object the command ran
// on; nothing may touch it after the command returns.
void Kill(RObject* object) {
  gCommandLog.push_back(std::string("kill ") + Name(object));
  delete object;
}
void Off(RObject* object) { gCommandLog.push_back(std::string("off ") + Name(object)); }
// TestOff_Disabled reports whatever gTestOffDisabled holds, so a test can flip it, while
// TestOn_Disabled always answers 0.
int32_t OffDisabled(RObject*) { return gTestOffDisabled; }
int32_t OnDisabled(RObject*) { return 0; }
void Arg(RObject*, int32_t value) { gCommandLog.push_back("arg " + std::to_string(value)); }
// Logs each time it is queried, so a test can see when, and in what order relative to "arg N", the
// check happened.
int32_t ArgDisabled(RObject*) {
  gCommandLog.push_back("check arg");
  return 0;
}

// Registers all nine commands on `cls` by their signature text; both RTreeThing and RTreePlain
// call this, so those two classes offer the same command set. EditModify is registered under a
// name without the Test prefix.
void RegisterTestCommands(RClass* cls) {
  cls->RegisterCommand(&Record, "void", "TestRecord", "()");
  cls->RegisterCommand(&Other, "void", "TestOther", "()");
  cls->RegisterCommand(&Kill, "void", "TestKill", "()");
  cls->RegisterCommand(&Off, "void", "TestOff", "()");
  cls->RegisterCommand(&OffDisabled, "int", "TestOff_Disabled", "()");
  cls->RegisterCommand(&OnDisabled, "int", "TestOn_Disabled", "()");
  cls->RegisterCommand(&Arg, "void", "TestArg", "(int inValue)");
  cls->RegisterCommand(&ArgDisabled, "int", "TestArg_Disabled", "()");
  cls->RegisterCommand(&Modify, "void", "EditModify", "()");
}

// Non-null only from the end of SetUp to TearDown; FixtureWorkspace hands it to the editor
// services, so outside that span the services see no workspace.
ROrbWorkspaceFolder* gWorkspace = nullptr;
ROrbWorkspaceFolder* FixtureWorkspace() { return gWorkspace; }
// First entry null, second returns the fixture's workspace, third runs the real item selection
// dialog; SetUp installs this table and TearDown puts the previous one back.
const SOrbEditorServices sServices = {nullptr, &FixtureWorkspace, &WEdDlgItemSelection::DialogRun};

}  // namespace

// TreeThing gets a type name, label, description, a picture taken from the library's handle, and
// the test commands.
TRV_IMPLEMENT_CLASS_RECORD(RTreeThing, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RTreeThing)
void RTreeThing::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("TreeThing");
  sClass->OrbObjClassSetLabelText("Test Thing");
  sClass->OrbObjClassSetDescription("A thing of the tree tests.");
  sClass->OrbObjClassSetImage(156, LIB_GetLibraryHandle());
  RegisterTestCommands(sClass);
}

// The variant sets only its type name and label here; no description, picture or commands are
// registered for it in this file.
TRV_IMPLEMENT_CLASS_RECORD(RTreeThingVariant, RTreeThing, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RTreeThingVariant)
void RTreeThingVariant::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("TreeThingVariant");
  sClass->OrbObjClassSetLabelText("Test Variant");
}

// TreePlain sets only a type name and the commands, so it has no label or description.
TRV_IMPLEMENT_CLASS_RECORD(RTreePlain, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RTreePlain)
void RTreePlain::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("TreePlain");
  RegisterTestCommands(sClass);
}

// The object is named and then linked under `parent`; it is returned so a caller can adjust it
// further.
ROrbObject* WorkspaceFixture::AddObject(ROrbTreeItem* parent, RClass* cls, const char* name) {
  ROrbObject* object = ObjCast<ROrbObject>(cls->New());
  object->OrbItemSetName(COrbRefString(name));
  object->OrbItemSetParent(parent);
  return object;
}

// Scripted answers and the registry are reset to in-memory state first, so nothing from an earlier
// test carries over.
void WorkspaceFixture::SetUp() {
  win32::ScriptedUser::Reset();
  RegStoreUseMemory();
  gCommandLog.clear();
  gTestOffDisabled = 1;
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; if it fails,
  // the ASSERT ends SetUp.
  char pattern[] = "/tmp/edtreeXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  mTop = pattern;
  // Under mTop: "ws" is the workspace root, "db" holds the store and its srcsafe.ini, and mTop
  // itself later holds Scene.tws and the other users' checkout copies.
  mRoot = mTop + "/ws";
  const std::string db = mTop + "/db";
  mIni = db + "/srcsafe.ini";
  std::filesystem::create_directories(mRoot + "/Art");
  std::filesystem::create_directories(mRoot + "/Props");
  {
    // Used only to write the .orb files; it is deleted once they are saved, and the tested
    // workspace is loaded separately from the .tws.
    ROrbWorkspaceFolder* maker = new ROrbWorkspaceFolder;
    maker->OrbWorkspaceSetRoot(mRoot.c_str());
    const struct {
      const char* folder;
      const char* file;
      std::vector<std::pair<RClass*, const char*>> objects;
    } files[] = {
        {"Art", "Body.orb",
         {{RTreeThing::StaticGetClass(), "Leg"}, {RTreePlain::StaticGetClass(), "Note"},
          {RTreeThing::StaticGetClass(), "Arm"}}},
        {"Art", "Head.orb", {{RTreeThing::StaticGetClass(), "Face"}}},
        {"Props", "Sword.orb", {{RTreePlain::StaticGetClass(), "Blade"}}},
    };
    for (const auto& f : files) {
      // Looks the folder up first, so Body.orb and Head.orb share one Art folder instead of
      // creating two.
      ROrbTreeItem* folder = maker->OrbItemFindChildNamed(COrbRefString(f.folder), false);
      if (!folder) {
        folder = new ROrbFolder;
        folder->OrbItemSetName(COrbRefString(f.folder));
        folder->OrbItemSetParent(maker);
      }
      ROrbFile* file = new ROrbFile;
      file->OrbItemSetName(COrbRefString(f.file));
      file->OrbItemSetParent(folder);
      // Objects are added in the listed order: Leg, Note, Arm for Body.orb.
      for (const auto& [cls, name] : f.objects) AddObject(file, cls, name);
      ASSERT_TRUE(file->OrbFileSave());
    }
    delete maker;
  }

  // Multiple checkouts must be enabled so that alice and bob can both hold Head.orb; each user's
  // password equals their name.
  ASSERT_TRUE(VssStoreCreateDatabase(db.c_str(), "Scene Database"));
  ASSERT_TRUE(VssStoreSetMultipleCheckouts(db.c_str(), true));
  for (const char* user : {"artist", "alice", "bob"}) ASSERT_TRUE(VssStoreSetUser(db.c_str(), user, user, 10));
  {
    // Session as artist, used to build the project tree $/WS/Art.
    RVssDatabase* database = VSS_CreateDatabase(mIni.c_str(), "artist", "artist");
    ASSERT_NE(database, nullptr);
    RVssProject* top = ObjCast<RVssProject>(database->VssDbCreateItem("$/"));
    ASSERT_NE(top, nullptr);
    RVssProject* ws = top->VssProjectAddSubProject("WS", nullptr);
    ASSERT_NE(ws, nullptr);
    RVssProject* art = ws->VssProjectAddSubProject("Art", nullptr);
    ASSERT_NE(art, nullptr);
    // Only Body.orb and Head.orb are added, so Props/Sword.orb stays outside the store; each
    // returned file object is deleted at once.
    for (const char* name : {"Body.orb", "Head.orb"})
      delete art->VssProjectAddFile((mRoot + "/Art/" + name).c_str(), "first", true, true, false, true);
    // With $/WS mapped to mRoot, the item $/WS/Art/Head.orb corresponds to mRoot/Art/Head.orb.
    EXPECT_TRUE(ws->VssProjectSetWorkingFolder(mRoot.c_str()));
    // Children are deleted before their parents, and the database last.
    delete art;
    delete ws;
    delete top;
    delete database;
  }
  // Both check out into copies of their own under mTop, so Head.orb is held by two users while
  // artist, the workspace's user, holds nothing.
  CheckOutAs("alice", "alice", "Art/Head.orb");
  CheckOutAs("bob", "bob", "Art/Head.orb");
  // The .tws names user artist but carries no password, so the password is stored for this ini;
  // the check after the load confirms the database was opened.
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "artist", "artist"));
  const std::string tws = mTop + "/Scene.tws";
  // Written in binary so the CRLF line ends stay as they are; the temporary stream closes at the
  // end of the statement, before the load reads the file. VssProjectRoot matches the $/WS project
  // made above.
  std::ofstream(tws, std::ios::binary) << "[Workspace]\r\nRootFolder=" << mRoot << "\r\nTitle=Scene\r\nVssIniPath="
                                       << mIni << "\r\nVssProjectRoot=$/WS/\r\nVssUserName=artist\r\n";
  mWorkspace = new ROrbWorkspaceFolder;
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(tws.c_str()));
  ASSERT_NE(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
  // Published only after a successful load; an earlier ASSERT failure leaves gWorkspace null and
  // the services table not installed.
  gWorkspace = mWorkspace;
  mPreviousServices = ORB_SetEditorServices(&sServices);
}

void WorkspaceFixture::TearDown() {
  win32::ScriptedUser::Reset();
  // The services are restored before the workspace they point at is deleted.
  ORB_SetEditorServices(mPreviousServices);
  gWorkspace = nullptr;
  delete mWorkspace;
  mWorkspace = nullptr;
  RegStoreUseMemory();
  // The error_code overloads make failures be ignored rather than thrown. owner_all is added to
  // every entry first, so anything a test left read-only does not stop remove_all.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(mTop, error))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 error);
  std::filesystem::remove_all(mTop, error);
}

void WorkspaceFixture::CheckOutAs(const char* user, const char* password, const char* path) {
  RVssFile* file = VssFileAs(user, password, path);
  ASSERT_NE(file, nullptr);
  // artist checks out into the workspace's own file; any other user checks out into
  // mTop/<user>-copy.orb, so alice gets mTop/alice-copy.orb.
  const std::string copy = std::string(user) == "artist" ? mRoot + "/" + path : mTop + "/" + user + "-copy.orb";
  EXPECT_TRUE(file->VssFileCheckOut(copy.c_str(), "editing", false, false));
  delete file;
}

// Opens a fresh session as `user` on each call. On a failed login it records a non-fatal failure
// and returns null; an item that is a project rather than a file is deleted, and null is returned.
RVssFile* WorkspaceFixture::VssFileAs(const char* user, const char* password, const char* path) {
  RVssDatabase* database = VSS_CreateDatabase(mIni.c_str(), user, password);
  EXPECT_NE(database, nullptr) << user;
  if (!database) return nullptr;
  // The item keeps the session it was found in; the database object may go.
  RVssItem* item = database->VssDbCreateItem((std::string("$/WS/") + path).c_str());
  delete database;
  RVssFile* file = ObjCast<RVssFile>(item);
  if (!file) delete item;
  EXPECT_NE(file, nullptr) << path;
  return file;
}

// Splits `path` on '/' and descends one child per part, starting at the workspace:
// "Art/Body.orb/Arm" goes through the Art folder and the Body.orb file to Arm. Any missing part
// gives null, and an empty path returns the workspace itself.
ROrbTreeItem* WorkspaceFixture::Item(const std::string& path) {
  ROrbTreeItem* item = mWorkspace;
  std::stringstream parts(path);
  std::string part;
  while (item && std::getline(parts, part, '/')) item = item->OrbItemFindChildNamed(COrbRefString(part.c_str()), false);
  return item;
}

namespace {

// Checks are made in order, so when two indices are equal the first match wins: "object" is
// reported before "thing". Any index not listed is printed as its number.
std::string ImageName(uint32_t image) {
  if (image == ROrbImageList::ORB_IMAGE_WORKSPACE) return "workspace";
  if (image == ROrbImageList::ORB_IMAGE_FOLDER) return "folder";
  if (image == ROrbImageList::ORB_IMAGE_FOLDER_OPEN) return "folder-open";
  if (image == ROrbImageList::ORB_IMAGE_FILE) return "file";
  if (image == ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex()) return "object";
  if (image == RTreeThing::StaticGetClass()->OrbObjClassGetImageListIndex()) return "thing";
  if (image == ROrbImageList::ORB_IMAGE_ITEM) return "none";
  return std::to_string(image);
}

// Pre-order walk; a null parent lists the top-level items at depth 0. Each line is
// depth|text|image name|number from TreeGetItemImage with true|"b" when bold, and a null text
// prints as empty.
void DumpItems(WTreeView* tree, void* parent, int depth, std::string& out) {
  for (void* item = tree->TreeGetChildItem(parent); item; item = tree->TreeGetNextSiblingItem(item)) {
    const char* text = tree->TreeGetItemText(item);
    out += std::to_string(depth) + "|" + (text ? text : "") + "|" + ImageName(tree->TreeGetItemImage(item, false)) +
           "|" + std::to_string(tree->TreeGetItemImage(item, true)) + "|" + (tree->TreeIsItemBold(item) ? "b" : "") +
           "\n";
    DumpItems(tree, item, depth + 1, out);
  }
}

}  // namespace

std::string DumpTree(WTreeView* tree) {
  std::string out;
  DumpItems(tree, nullptr, 0, out);
  return out;
}

}  // namespace edtest
