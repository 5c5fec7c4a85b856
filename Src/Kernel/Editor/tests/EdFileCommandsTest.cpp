// The commands on .orb files and folders, run by name on the small workspace of
// the tree tests with the user's answers given in advance: what the tree, the
// disk and the boxes show afterwards.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core/Disk.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbDisk.h"
#include "EdCommandAnswers.h"
#include "Editor/EdResources.h"
#include "Orb/OrbRefString.h"
#include "win32/DriveType.h"
#include "win32/FileSave.h"

using namespace TRV;
using edtest::RTreePlain;
using edtest::RTreeThing;

namespace {

namespace fs = std::filesystem;

// Fixture for the command tests: it builds on CommandFixture's workspace and adds a helper for
// files that live only in memory, a check for paths under the root, and a listing of a folder's
// children by name that the tests compare as a whole string.
class FileCommandsTest : public edtest::CommandFixture {
 protected:
  void SetUp() override {
    // The base SetUp runs first because it creates mRoot and the Art folder that Stray.orb is
    // written into.
    CommandFixture::SetUp();
    // A file on disk that the workspace does not show (one that failed to load
    // or was put there from outside).
    std::ofstream(mRoot + "/Art/Stray.orb") << "not an orb file";
  }
  // A file in memory only under `folder`, as "New File" makes it.
  ROrbFile* NewFile(const char* folder, const char* name) {
    // NewFile sets the parent, then the name, then marks the file modified. Nothing is written to
    // disk, so the item exists only in the tree until it is saved. Tests rely on this: a rename of
    // such a file touches no disk, and Reload is disabled for it.
    ROrbFile* file = new ROrbFile;
    file->OrbItemSetParent(Item(folder));
    file->OrbItemSetName(COrbRefString(name));
    file->OrbFileSetModified();
    return file;
  }
  // `relative` uses '/' separators and is taken from mRoot, so "Art/hero.orb" checks mRoot +
  // "/Art/hero.orb".
  bool OnDisk(const std::string& relative) { return fs::exists(mRoot + "/" + relative); }
  // Lists the direct children of the item at `path` in the iterator's order, each name followed by
  // ';'. An empty path lists the workspace root. For example, Props holding Sword.orb and then a
  // new Fresh.orb gives "Sword.orb;Fresh.orb;". The order is the tree's order, not alphabetical.
  std::string Children(const std::string& path) {
    std::string names;
    for (TDatTreeIter<ROrbTreeItem> it(path.empty() ? mWorkspace : Item(path)); it; ++it)
      names += std::string(it->OrbItemGetName()) + ";";
    return names;
  }
};

// The text of the "already exists under this folder" box. Its one %s is filled with the name as
// the sibling spells it, not as it was typed.
const char kExistsInFolder[] =
    "A file or folder named \"%s\" already exists under this folder.  Please choose another name.";
// Builds the expected box string as "caption: text", the same form that Boxes() is compared
// against throughout this file.
std::string Exists(const char* caption, const char* name) {
  // snprintf cuts anything past 255 characters and always ends the text with a terminator. Every
  // caller here passes a short sibling name.
  char text[256];
  snprintf(text, sizeof(text), kExistsInFolder, name);
  return std::string(caption) + ": " + text;
}

// Names typed for new files, new folders and renames: (command, target, answers)
// -> (the target's folder's children, what is on disk, the boxes).
TEST_F(FileCommandsTest, NamesForNewFilesFoldersAndRenames) {
  // The longest name whose path under Art holds 259 characters.
  const size_t fit = 259 - (std::string(*mWorkspace->OrbItemGetFullName(true)) + "\\Art\\").size();
  // One row of the table: run `command` on `target` with `answers`, then compare the children of
  // `where`, the paths that must and must not exist, and every box in order. The length rows check
  // the limit of 229 characters for a file name, ".orb" included. A typed name of 251 'n' becomes
  // 255 once ".orb" is added and is refused. A name of 226 becomes 230 and is refused. A name of
  // 225 becomes exactly 229 and is taken. A rename to 240 'r' is reported as 244.
  struct Case {
    const char* what;
    const char* command;
    const char* target;  // "" for the workspace root; "+Fresh.orb" makes it in Props first
    std::vector<std::string> answers;
    std::string listed;  // children of `where`
    const char* where;
    std::vector<std::string> onDisk, notOnDisk;
    std::vector<std::string> boxes;
  } cases[] = {
      {"a new file gets the extension and stays in memory", "EditFolderNewFile", "Art", {"type:hero"},
       "Body.orb;Head.orb;hero.orb;", "Art", {}, {"Art/hero.orb"}, {}},
      {"a sibling's name is refused and asked again", "EditFolderNewFile", "Art", {"type:Body.orb", "ok", "type:hero"},
       "Body.orb;Head.orb;hero.orb;", "Art", {}, {}, {Exists("New File", "Body.orb")}},
      {"the extension is forced before the sibling check", "EditFolderNewFile", "Art", {"type:Head", "ok", "cancel"},
       "Body.orb;Head.orb;", "Art", {}, {}, {Exists("New File", "Head.orb")}},
      {"an empty name is refused and asked again, Cancel stops", "EditFolderNewFile", "Art", {"type:", "ok", "cancel"},
       "Body.orb;Head.orb;", "Art", {}, {}, {"New File: A file needs a name.  Please choose another name."}},
      {"an empty folder name too", "EditFolderNewFolder", "Art", {"type:", "ok", "cancel"}, "Body.orb;Head.orb;", "Art",
       {}, {}, {"New Folder: A folder needs a name.  Please choose another name."}},
      {"a file already on disk is refused by name", "EditFolderNewFile", "Art", {"type:Stray", "ok", "cancel"},
       "Body.orb;Head.orb;", "Art", {"Art/Stray.orb"}, {},
       {"New File: The file \"%R/Art/Stray.orb\" already exists on disk.  Please choose another name."}},
      // One in other letters is the same name: the box names it as it is spelt.
      {"a sibling's name in other letters is refused naming the sibling", "EditFolderNewFile", "Art",
       {"type:BODY.ORB", "ok", "cancel"}, "Body.orb;Head.orb;", "Art", {}, {}, {Exists("New File", "Body.orb")}},
      {"a file on disk in other letters is refused naming it as spelt", "EditFolderNewFile", "Art",
       {"type:sTRAY", "ok", "cancel"}, "Body.orb;Head.orb;", "Art", {"Art/Stray.orb"}, {"Art/sTRAY.orb"},
       {"New File: The file \"%R/Art/Stray.orb\" already exists on disk.  Please choose another name."}},
      {"separators and .. are refused", "EditFolderNewFile", "Art",
       {"type:../evil", "ok", "type:a\\b", "ok", "type:x/y", "ok", "cancel"}, "Body.orb;Head.orb;", "Art", {},
       {"evil.orb"},
       {"New File: The name \"../evil\" may not contain '\\', '/' or \"..\".  Please choose another name.",
        "New File: The name \"a\\b\" may not contain '\\', '/' or \"..\".  Please choose another name.",
        "New File: The name \"x/y\" may not contain '\\', '/' or \"..\".  Please choose another name."}},
      {"a file name no save can hold is refused with the limit", "EditFolderNewFile", "Art",
       {"type:" + std::string(251, 'n'), "ok", "type:" + std::string(226, 'n'), "ok", "cancel"}, "Body.orb;Head.orb;",
       "Art", {}, {},
       {"New File: The name \"nnnnnnnnnnnnnnnnnnnn...\" has 255 characters; a file name may hold "
        "at most 229.",
        "New File: The name \"nnnnnnnnnnnnnnnnnnnn...\" has 230 characters; a file name may hold "
        "at most 229."}},
      {"the longest name a save can hold is taken", "EditFolderNewFile", "Art",
       {"type:" + std::string(225, 'm')}, "Body.orb;Head.orb;" + std::string(225, 'm') + ".orb;", "Art", {}, {}, {}},
      {"a rename to a name no save can hold is refused", "EditRename", "Props/Sword.orb",
       {"type:" + std::string(240, 'r'), "ok", "cancel"}, "Sword.orb;", "Props", {"Props/Sword.orb"}, {},
       {"Rename File: The name \"rrrrrrrrrrrrrrrrrrrr...\" has 244 characters; a file name may hold "
        "at most 229."}},
      {"a new folder is made on disk", "EditFolderNewFolder", "Art", {"type:Sub"}, "Body.orb;Head.orb;Sub;", "Art",
       {"Art/Sub"}, {}, {}},
      {"a typed folder name is held to the longest the file system takes, and refused for its path",
       "EditFolderNewFolder", "Art", {"type:" + std::string(300, 'f'), "ok"}, "Body.orb;Head.orb;", "Art", {},
       {"Art/" + std::string(255, 'f')},
       {"New Folder: Unable to create folder: the path is longer than the 259 characters a path may hold.\n"
        "\"%R/Art/" + std::string(255, 'f') + "\""}},
      {"a new folder whose path is 259 characters is made", "EditFolderNewFolder", "Art",
       {"type:" + std::string(fit, 'g')}, "Body.orb;Head.orb;" + std::string(fit, 'g') + ";", "Art",
       {"Art/" + std::string(fit, 'g')}, {}, {}},
      {"a rename to the longest folder name is refused for its path", "EditRename", "Props",
       {"type:" + std::string(300, 'h'), "ok"}, "Art;Props;", "", {"Props/Sword.orb"}, {},
       {"Rename Folder: Unable to rename folder: the path is longer than the 259 characters a path may hold.\n"
        "\"%R/Props\" to \"%R/" + std::string(255, 'h') + "\""}},
      {"a new folder's sibling is refused", "EditFolderNewFolder", "", {"type:Props", "ok", "cancel"}, "Art;Props;",
       "", {}, {}, {Exists("New Folder", "Props")}},
      {"a failing disk call reports the reason and makes no item", "EditFolderNewFolder", "Art", {"type:Stray.orb", "ok"},
       "Body.orb;Head.orb;", "Art", {"Art/Stray.orb"}, {},
       {"New Folder: Unable to create physical folder \"%R/Art/Stray.orb\"\nReason: Folder already exists"}},
      {"a never-saved file takes the new name", "EditRename", "+Fresh.orb", {"type:Renamed"}, "Sword.orb;Renamed.orb;",
       "Props", {}, {"Props/Renamed.orb", "Props/Fresh.orb"}, {}},
      {"a never-saved file may not take a sibling's name", "EditRename", "+Fresh.orb",
       {"type:Sword", "ok", "cancel"}, "Sword.orb;Fresh.orb;", "Props", {"Props/Sword.orb"}, {},
       {Exists("Rename File", "Sword.orb")}},
      {"a saved file is renamed on disk", "EditRename", "Props/Sword.orb", {"type:Blade"}, "Blade.orb;", "Props",
       {"Props/Blade.orb"}, {"Props/Sword.orb"}, {}},
      {"a file keeps its own name", "EditRename", "Props/Sword.orb", {"type:Sword.orb"}, "Sword.orb;", "Props",
       {"Props/Sword.orb"}, {}, {}},
      // A rename in letters only is made on disk, as any other: one file or folder
      // under the new spelling.
      {"a saved file is renamed in letters only", "EditRename", "Props/Sword.orb", {"type:SWORD"}, "SWORD.orb;",
       "Props", {"Props/SWORD.orb"}, {"Props/Sword.orb"}, {}},
      {"a folder is renamed in letters only", "EditRename", "Props", {"type:props"}, "Art;props;", "",
       {"props/Sword.orb"}, {"Props"}, {}},
      {"a rename separator is refused", "EditRename", "Props/Sword.orb", {"type:..\\Sword", "ok", "cancel"},
       "Sword.orb;", "Props", {"Props/Sword.orb"}, {},
       {"Rename File: The name \"..\\Sword\" may not contain '\\', '/' or \"..\".  Please choose another name."}},
      {"a folder is renamed on disk", "EditRename", "Props", {"type:Gear"}, "Art;Gear;", "", {"Gear/Sword.orb"},
       {"Props"}, {}},
      {"Cancel renames nothing", "EditRename", "Props", {"cancel"}, "Art;Props;", "", {"Props"}, {}, {}},
  };
  // Each row starts from a fresh workspace and an empty list of boxes, because earlier rows
  // create, rename and delete items and files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    RObject* target = nullptr;
    // A target that starts with '+' is created under Props by NewFile. The name after the '+' is
    // used, so "+Fresh.orb" becomes the never-saved file Props/Fresh.orb.
    if (c.target[0] == '+')
      target = NewFile("Props", c.target + 1);
    else
      target = *c.target ? static_cast<RObject*>(Item(c.target)) : mWorkspace;
    // The answers are used up in order: "type:x" enters x in the name box, while "ok", "cancel",
    // "yes" and "no" answer the boxes or prompts that follow.
    Run(target, c.command, c.answers);
    EXPECT_EQ(Children(c.where), c.listed);
    for (const std::string& path : c.onDisk) EXPECT_TRUE(OnDisk(path)) << path;
    for (const std::string& path : c.notOnDisk) EXPECT_FALSE(OnDisk(path)) << path;
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

// Checks the state of a new file right after "New File": it is modified, it exists only in memory,
// and its Reload partner is "1" (disabled) because there is no file on disk to read back.
TEST_F(FileCommandsTest, ANewFileIsModifiedAndInMemoryOnly) {
  Run(Item("Art"), "EditFolderNewFile", {"type:hero"});
  ROrbFile* hero = File("Art/hero.orb");
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(hero->OrbItemGetModified());
  EXPECT_TRUE(hero->OrbFileIsInMemoryOnly());
  EXPECT_EQ(Partner(hero, "EditFileReload"), "1");
}

// The Ghost folder is added to the tree but never created on disk. The rename therefore fails in
// the disk call, its reason is shown in a box that "ok" closes, and the item keeps its old name.
TEST_F(FileCommandsTest, AFolderMissingOnDiskKeepsItsName) {
  ROrbFolder* ghost = new ROrbFolder;
  ghost->OrbItemSetParent(mWorkspace);
  ghost->OrbItemSetName(COrbRefString("Ghost"));
  Run(ghost, "EditRename", {"type:Spirit", "ok"});
  EXPECT_STREQ(ghost->OrbItemGetName(), "Ghost");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Rename Folder: Unable to rename folder \"%R/Ghost\" to "
                                              "\"%R/Spirit\"\nReason: File not found"});
}

// The type of object comes from a select-entry dialog, not from the answer list. The queued steps
// read the prompt text, pick "Test Thing" in the tree, and press OK. After that the typed names
// are tried in turn. "Blade" and "BLADE" clash with the existing Blade in any case of letters.
// ';', a leading or trailing blank, and an empty name are each refused. "Hilt" is taken.
TEST_F(FileCommandsTest, NewObjectThroughTheSelectEntryBox) {
  ROrbFile* sword = File("Props/Sword.orb");
  std::string prompt;
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND dialog) {
                               char text[256] = {};
                               GetWindowTextA(GetDlgItem(dialog, int(IDC_ED_ENTRY_PROMPT)), text, sizeof(text));
                               prompt = text;
                             }),
                             win32::user::SelectTree(int(IDC_ED_ENTRY_TREE), "Test Thing"),
                             win32::user::Click(IDOK));
  Run(sword, "EditFileNewObject",
      {"type:Blade", "ok", "type:BLADE", "ok", "type:a;b/c", "ok", "type:Blade ", "ok", "type: Hilt", "ok", "type:",
       "ok", "type:Hilt"});
  EXPECT_EQ(prompt, "Please select the type of object to add:");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "New Test Thing: An object named \"Blade\" already exists in this file.  Please choose "
                         "another name.",
                         "New Test Thing: An object named \"BLADE\" already exists in this file.  Please choose "
                         "another name.",
                         "New Test Thing: The name \"a;b/c\" holds ';', which no object's name may hold.  Please "
                         "choose another name.",
                         "New Test Thing: The name \"Blade \" ends with a blank, which no object's name may.  Please "
                         "choose another name.",
                         "New Test Thing: The name \" Hilt\" begins with a blank, which no object's name may.  Please "
                         "choose another name.",
                         "New Test Thing: An object needs a name.  Please choose another name."}));
  ROrbTreeItem* hilt = Item("Props/Sword.orb/Hilt");
  ASSERT_NE(hilt, nullptr);
  // The new object's class follows the type chosen in the dialog. Creating it marks both the
  // object and its file as modified.
  EXPECT_EQ(hilt->GetClass(), RTreeThing::StaticGetClass());
  EXPECT_TRUE(hilt->OrbItemGetModified());
  EXPECT_TRUE(sword->OrbItemGetModified());

  // Cancel in the box makes nothing.
  win32::ScriptedUser::Queue(win32::user::Click(IDCANCEL));
  Run(sword, "EditFileNewObject", {});
  EXPECT_EQ(Children("Props/Sword.orb"), "Blade;Hilt;");
}

// Saving asks first. "no" leaves the file modified. With the file's mode set to 0444 the save is
// refused, "ok" closes the read-only box, and the file stays modified. Once the mode is back to
// 0644, "yes" saves it and clears the flag. The list of boxes checks all four in order.
TEST_F(FileCommandsTest, SaveAskFirstAndReportFailures) {
  ROrbFile* sword = File("Props/Sword.orb");
  AddObject(sword, RTreePlain::StaticGetClass(), "Guard");
  sword->OrbFileSetModified();
  Run(sword, "EditFileSave", {"no"});
  EXPECT_TRUE(sword->OrbItemGetModified());
  // A read-only target is refused: the file stays modified.
  chmod((mRoot + "/Props/Sword.orb").c_str(), 0444);
  Run(sword, "EditFileSave", {"yes", "ok"});
  EXPECT_TRUE(sword->OrbItemGetModified());
  chmod((mRoot + "/Props/Sword.orb").c_str(), 0644);
  Run(sword, "EditFileSave", {"yes"});
  EXPECT_FALSE(sword->OrbItemGetModified());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Save File: Are you sure you want to save \"%R/Props/Sword.orb\"?",
                         "Save File: Are you sure you want to save \"%R/Props/Sword.orb\"?",
                         "Save File: Unable to save file \"%R/Props/Sword.orb\": it is read-only",
                         "Save File: Are you sure you want to save \"%R/Props/Sword.orb\"?"}));
  // Unchanged now: the command run by name does nothing.
  Run(sword, "EditFileSave", {});
}

// Sets up a file with broken links. Hook links to Arm, Sword.orb is saved, Arm is deleted, and
// Sword.orb is loaded again between Begin and End of file loading, so the load records that a link
// could not be resolved.
TEST_F(FileCommandsTest, SavesOfAFileWithBrokenLinksWarnFirst) {
  // Sword.orb links to Arm of Body.orb; Arm goes, and Sword.orb is read again.
  ROrbFile* sword = File("Props/Sword.orb");
  AddObject(sword, RTreePlain::StaticGetClass(), "Hook")
      ->OrbObjGetAttributes()
      ->AttrTableSetObjectNamed("Link", 0, ObjCast<ROrbObject>(Item("Art/Body.orb/Arm")));
  ASSERT_TRUE(sword->OrbFileSave());
  delete Item("Art/Body.orb/Arm");
  ASSERT_TRUE(mWorkspace->OrbWorkspaceBeginFileLoading());
  ASSERT_TRUE(sword->OrbFileLoad());
  mWorkspace->OrbWorkspaceEndFileLoading(false);
  ASSERT_TRUE(sword->OrbFileHasBrokenLinks());
  sword->OrbFileSetModified();
  // Both the single save and Save All first show the broken-links warning. Save All's answers are
  // "yes" for the folder question, "no" for Sword.orb's warning, and "ok" for the "No files were
  // saved" report, so the file stays modified.
  Run(sword, "EditFileSave", {"no"});
  Run(Item("Props"), "EditFolderSaveAll", {"yes", "no", "ok"});
  EXPECT_TRUE(sword->OrbItemGetModified());
  const std::string warning =
      "Prior to saving, you should make sure that the necessary links (listed in the log) are repaired.\n"
      "If the file is saved while the links are still broken, the links may be permanently lost.\n\n";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Save File: This file was loaded with broken links.\n\n" + warning +
                             "Are you sure you want to save \"%R/Props/Sword.orb\"?",
                         "Save Folder: Are you sure you want to save all modified files within \"%R/Props\"?",
                         "Save File: The file \"%R/Props/Sword.orb\" was loaded with broken links.\n\n" + warning +
                             "Are you sure you want to save \"%R/Props/Sword.orb\"?",
                         "Save Folder: No files were saved."}));
}

// Body.orb is modified but may not be saved, so the first Save All on Art saves nothing and
// reports that.
TEST_F(FileCommandsTest, SaveAllReportsTheSavedPathsInTreeOrder) {
  // Body.orb is modified but not checked out: it may not be saved.
  File("Art/Body.orb")->OrbFileSetModified();
  Run(Item("Art"), "EditFolderSaveAll", {"yes", "ok"});
  Run(Item("Art"), "EditFolderNewFile", {"type:hero"});
  File("Props/Sword.orb")->OrbFileSetModified();
  // What saves killed on their way left beside the files goes with the next save
  // of each file, the whole batch of them at once: a link among them is removed
  // itself, and an unsaved file's wait for its own save.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  // Builds a leftover name as the save's temp prefix for `file`, then the dead pid, a '.', and
  // `n`. Different values of `n` keep the three leftovers apart.
  auto stale = [&](const char* file, int n) {
    return win32::FileSave::TempPrefix(mRoot + "/" + file) + std::to_string(dead) + "." + std::to_string(n);
  };
  const std::string swordTemp = stale("Props/Sword.orb", 1), heroLink = stale("Art/hero.orb", 2),
                    bodyTemp = stale("Art/Body.orb", 3);
  std::ofstream(swordTemp) << "stale";
  std::ofstream(bodyTemp) << "stale";
  // hero.orb's leftover is a symlink to Stray.orb. The save must remove the link itself, and the
  // check at the end confirms that Stray.orb's contents are untouched.
  fs::create_symlink(mRoot + "/Art/Stray.orb", heroLink);
  // The first Save All is declined and saves nothing. The second is accepted: it saves hero.orb
  // and Sword.orb, removes their leftovers, and leaves Body.orb's leftover in place because
  // Body.orb is not saved.
  Run(mWorkspace, "EditFolderSaveAll", {"no"});
  Run(mWorkspace, "EditFolderSaveAll", {"yes", "ok"});
  EXPECT_FALSE(fs::exists(swordTemp));
  EXPECT_FALSE(fs::is_symlink(heroLink));
  EXPECT_TRUE(fs::exists(bodyTemp));
  std::ifstream stray(mRoot + "/Art/Stray.orb");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stray), {}), "not an orb file");
  EXPECT_TRUE(OnDisk("Art/hero.orb"));
  EXPECT_FALSE(File("Props/Sword.orb")->OrbItemGetModified());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Save Folder: Are you sure you want to save all modified files within \"%R/Art\"?",
                         "Save Folder: No files were saved.",
                         "Save Folder: Are you sure you want to save all modified files within \"%R\"?",
                         "Save Folder: Are you sure you want to save all modified files within \"%R\"?",
                         "Save Folder: 2 file(s) were saved:\n\n%R/Art/hero.orb\n%R/Props/Sword.orb\n"}));
}

// The report of a save of many files with long names, far past the size a box's
// text was once cut at, names every file saved.
TEST_F(FileCommandsTest, SaveAllReportsEveryFileSaved) {
  // Forty names of 106 characters each: 100 'n', two digits, and ".orb". The zero before 0 to 9
  // keeps every name the same length and makes name order match `i`.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back(std::string(100, 'n') + (i < 10 ? "0" : "") + std::to_string(i) + ".orb");
    NewFile("Props", names.back().c_str());
  }
  // The answers are "yes" to the question and "ok" to the report. Boxes() therefore holds exactly
  // two entries, and the second one must be the full report.
  Run(Item("Props"), "EditFolderSaveAll", {"yes", "ok"});
  std::string report = "Save Folder: 40 file(s) were saved:\n\n";
  for (const std::string& name : names) {
    report += "%R/Props/" + name + "\n";
    EXPECT_TRUE(OnDisk("Props/" + name)) << name;
  }
  // Each line is "%R/Props/" (9 characters) plus 106 plus a newline, which is 116. Forty lines
  // make 4640, and with the 37-character heading the report is 4677 characters, more than 4096.
  ASSERT_GT(report.size(), 4096u);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[1] == report) << boxes[1].size() << " characters shown of " << report.size();
}

// Reload All asks once for the folder and then once for each modified file, in tree order:
// Art/Body.orb first, then Props/Sword.orb. "no" for Body.orb keeps its edit and its modified
// flag. "yes" for Sword.orb drops LostEdit and reads Blade back from disk.
TEST_F(FileCommandsTest, ReloadAllSkipsADeclinedFileAndReloadsTheOthers) {
  ROrbFile* body = File("Art/Body.orb");
  ROrbFile* sword = File("Props/Sword.orb");
  AddObject(body, RTreePlain::StaticGetClass(), "KeptEdit");
  body->OrbFileSetModified();
  AddObject(sword, RTreePlain::StaticGetClass(), "LostEdit");
  sword->OrbFileSetModified();
  Run(mWorkspace, "EditFolderReloadAll", {"yes", "no", "yes"});
  EXPECT_NE(Item("Art/Body.orb/KeptEdit"), nullptr);
  EXPECT_TRUE(body->OrbItemGetModified());
  EXPECT_EQ(Item("Props/Sword.orb/LostEdit"), nullptr);
  EXPECT_NE(Item("Props/Sword.orb/Blade"), nullptr);
  EXPECT_FALSE(sword->OrbItemGetModified());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Reload Folder: Are you sure you want to reload all files within \"%R\"?",
                         "Reload Folder: You have made unsaved changes to \"%R/Art/Body.orb\".\n\nReloading the "
                         "file will abort these changes, and reload all the file objects from disk.\n\nAre you sure "
                         "you want to reload this file?",
                         "Reload Folder: You have made unsaved changes to \"%R/Props/Sword.orb\".\n\nReloading the "
                         "file will abort these changes, and reload all the file objects from disk.\n\nAre you sure "
                         "you want to reload this file?"}));
}

// Sword.orb is removed from disk before the reload. The answers are "yes" for the folder, "yes"
// for the file, and "ok" for the failure list. The edit and the modified flag stay, and the third
// box names the file that could not be read.
TEST_F(FileCommandsTest, ReloadAllNamesTheFilesThatCouldNotBeRead) {
  ROrbFile* sword = File("Props/Sword.orb");
  AddObject(sword, RTreePlain::StaticGetClass(), "Edit");
  sword->OrbFileSetModified();
  fs::remove(mRoot + "/Props/Sword.orb");
  Run(mWorkspace, "EditFolderReloadAll", {"yes", "yes", "ok"});
  EXPECT_NE(Item("Props/Sword.orb/Edit"), nullptr);
  EXPECT_TRUE(sword->OrbItemGetModified());
  ASSERT_EQ(Boxes().size(), 3u);
  EXPECT_EQ(Boxes()[2],
            "Reload Folder: Unable to reload these files (their objects in memory are kept):\n\n"
            "%R/Props/Sword.orb\n");
}

// "no" keeps the unsaved edit. "yes" reads the file from disk again, which drops Edit and clears
// the modified flag.
TEST_F(FileCommandsTest, ReloadOfOneFile) {
  ROrbFile* sword = File("Props/Sword.orb");
  AddObject(sword, RTreePlain::StaticGetClass(), "Edit");
  sword->OrbFileSetModified();
  Run(sword, "EditFileReload", {"no"});
  EXPECT_NE(Item("Props/Sword.orb/Edit"), nullptr);
  Run(sword, "EditFileReload", {"yes"});
  EXPECT_EQ(Item("Props/Sword.orb/Edit"), nullptr);
  EXPECT_FALSE(sword->OrbItemGetModified());

  // The file removed outside: the failure is shown and the unsaved edit stays.
  AddObject(sword, RTreePlain::StaticGetClass(), "Edit");
  sword->OrbFileSetModified();
  fs::remove(mRoot + "/Props/Sword.orb");
  // The reload is confirmed but cannot open the file. Four boxes result: the two earlier
  // questions, this question, and the failure shown as the fourth.
  Run(sword, "EditFileReload", {"yes", "ok"});
  EXPECT_NE(Item("Props/Sword.orb/Edit"), nullptr);
  EXPECT_TRUE(sword->OrbItemGetModified());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3],
            "Reload File: Unable to reload file \"%R/Props/Sword.orb\"\nReason: the file could not be opened");
}

// "no" keeps Sword.orb. "yes" removes both the item and the file on disk. Body.orb and the project
// Art are run with no answers and must stay in the tree and on disk. Deleting the Props folder
// asks once and removes the whole folder.
TEST_F(FileCommandsTest, DeleteFilesAndFolders) {
  Run(Item("Props/Sword.orb"), "EditDelete", {"no"});
  EXPECT_NE(Item("Props/Sword.orb"), nullptr);
  Run(Item("Props/Sword.orb"), "EditDelete", {"yes"});
  EXPECT_EQ(Item("Props/Sword.orb"), nullptr);
  EXPECT_FALSE(OnDisk("Props/Sword.orb"));
  // A file under source control: run by name anyway, nothing happens.
  Run(Item("Art/Body.orb"), "EditDelete", {});
  Run(Item("Art"), "EditDelete", {});
  EXPECT_TRUE(OnDisk("Art/Body.orb"));
  EXPECT_NE(Item("Art/Body.orb"), nullptr);
  Run(Item("Props"), "EditDelete", {"yes"});
  EXPECT_EQ(Item("Props"), nullptr);
  EXPECT_FALSE(OnDisk("Props"));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Delete File: Deleting this file will cause the file contents to be PERMANENTLY "
                         "destroyed.\n\nAre you sure you want to delete \"Sword.orb\"?",
                         "Delete File: Deleting this file will cause the file contents to be PERMANENTLY "
                         "destroyed.\n\nAre you sure you want to delete \"Sword.orb\"?",
                         "Delete Folder: Deleting this folder will cause the folder and every file\nand subfolder "
                         "within it to be PERMANENTLY destroyed.\n\nAre you sure you want to delete \"Props\"?"}));
}

// Items whose path on disk passes through a link (the disk changed after the scan,
// or the tree was built by hand) or runs past 259 characters: deletes, renames and
// new files and folders are refused before the disk is touched, with the reason,
// and every file stays.
TEST_F(FileCommandsTest, DeletesAndRenamesNeverGoThroughALinkOrACutPath) {
  // The original bytes of Sword.orb are kept so the end of the test can show that the copy reached
  // through the link was never written.
  const std::string sword = mRoot + "/Props/Sword.orb";
  std::ifstream in(sword, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Props becomes a link to a folder outside the workspace holding the same file.
  fs::create_directories(mTop + "/Elsewhere");
  fs::copy_file(sword, mTop + "/Elsewhere/Sword.orb");
  // The real Props folder is moved aside, and Props becomes a directory link to Elsewhere. Every
  // path under Props now resolves outside the workspace.
  fs::rename(mRoot + "/Props", mTop + "/PropsReal");
  fs::create_directory_symlink(mTop + "/Elsewhere", mRoot + "/Props");
  // A link up the tree, shown as the old scan showed it: up/<root's name>.
  fs::create_directory_symlink("..", mRoot + "/up");
  ROrbFolder* up = new ROrbFolder;
  up->OrbItemSetParent(mWorkspace);
  up->OrbItemSetName(COrbRefString("up"));
  ROrbFolder* again = new ROrbFolder;
  again->OrbItemSetParent(up);
  again->OrbItemSetName(COrbRefString(fs::path(mRoot).filename().c_str()));
  // A folder whose path runs past 259 characters.
  std::string deep = "Art";
  // Five levels of "Level" plus 50 letters, each 55 characters plus a separator. That adds 280
  // characters below Art, which pushes the folder's full name past 259.
  for (int i = 0; i < 5; ++i) deep += "/Level" + std::string(50, char('a' + i));
  fs::create_directories(mRoot + "/" + deep);
  ROrbTreeItem* parent = Item("Art");
  // Builds one folder item for each segment after "Art/" (the 4 skipped characters). substr with
  // npos takes the last segment whole, and `at` then jumps to the end of the string to stop the
  // loop.
  for (size_t at = 4; at < deep.size();) {
    size_t next = deep.find('/', at);
    ROrbFolder* level = new ROrbFolder;
    level->OrbItemSetParent(parent);
    level->OrbItemSetName(COrbRefString(deep.substr(at, next == std::string::npos ? next : next - at).c_str()));
    parent = level;
    at = next == std::string::npos ? deep.size() : next + 1;
  }
  std::ofstream(mRoot + "/" + deep + "/Deep.orb") << "deep";
  ROrbFile* deepFile = new ROrbFile;
  deepFile->OrbItemSetParent(parent);
  deepFile->OrbItemSetName(COrbRefString("Deep.orb"));
  // As the boxes show them: with one separator.
  const std::string deepPath = *ORB_SlashName(*deepFile->OrbItemGetFullName(true)),
                    deepFolder = *ORB_SlashName(*parent->OrbItemGetFullName(true));
  ASSERT_GT(deepFolder.size(), 259u);
  // The parent of the deep folder, ending in '/'. A renamed folder keeps that parent, so the
  // refused rename's target is deepUp + "Moved".
  const std::string deepUp = deepFolder.substr(0, deepFolder.rfind('/') + 1);

  const std::string kLink = "the path passes through a link on disk.\n";
  const std::string kLong = "the path is longer than the 259 characters a path may hold.\n";
  // One refused operation per row. `box` is the last box expected, written with real full paths
  // where the path is deep and with "%R" elsewhere.
  struct Case {
    const char* what;
    ROrbTreeItem* item;
    const char* command;
    std::vector<std::string> answers;
    std::string box;  // the refusal, after the question when there is one
  } cases[] = {
      {"a file below a linked folder is not deleted", Item("Props/Sword.orb"), "EditDelete", {"yes", "ok"},
       "Delete File: Unable to delete file: " + kLink + "\"%R/Props/Sword.orb\""},
      {"a file below a linked folder is not renamed", Item("Props/Sword.orb"), "EditRename", {"type:Blade", "ok"},
       "Rename File: Unable to rename file: " + kLink + "\"%R/Props/Sword.orb\" to \"%R/Props/Blade.orb\""},
      {"a folder reached through a link up the tree is not deleted", again, "EditDelete", {"yes", "ok"},
       "Delete Folder: Unable to delete folder: " + kLink + "\"%R/up/" + fs::path(mRoot).filename().string() +
           "\""},
      {"a file under a long path is not renamed one folder up", deepFile, "EditRename", {"type:Renamed", "ok"},
       "Rename File: Unable to rename file: " + kLong + "\"" + deepPath + "\" to \"" + deepFolder + "/Renamed.orb\""},
      {"a folder under a long path is not renamed one folder up", parent, "EditRename", {"type:Moved", "ok"},
       "Rename Folder: Unable to rename folder: " + kLong + "\"" + deepFolder + "\" to \"" + deepUp + "Moved\""},
      {"a folder under a long path is not deleted (nor its items)", parent, "EditDelete", {"yes", "ok"},
       "Delete Folder: Unable to delete folder: " + kLong + "\"" + deepFolder + "\""},
      {"a file under a long path is not deleted", deepFile, "EditDelete", {"yes", "ok"},
       "Delete File: Unable to delete file: " + kLong + "\"" + deepPath + "\""},
      {"no folder is made under a long path", parent, "EditFolderNewFolder", {"type:Sub", "ok"},
       "New Folder: Unable to create folder: " + kLong + "\"" + deepFolder + "/Sub\""},
      {"no file is made under a long path", parent, "EditFolderNewFile", {"type:Fresh", "ok"},
       "New File: Unable to create file: " + kLong + "\"" + deepFolder + "/Fresh.orb\""},
      {"no folder is made below a linked folder", Item("Props"), "EditFolderNewFolder", {"type:Sub", "ok"},
       "New Folder: Unable to create folder: " + kLink + "\"%R/Props/Sub\""},
  };
  // The workspace is not rebuilt between rows, so each row relies on the rows before it having
  // changed nothing. Only the scripted answers are reset, and only the last box is compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32::ScriptedUser::Reset();
    Run(c.item, c.command, c.answers);
    std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    std::string expected = c.box;
    // Every occurrence of the workspace's full name in the expected text is replaced with "%R",
    // which is the form the boxes use for the root.
    for (size_t at; (at = expected.find(*mWorkspace->OrbItemGetFullName(true))) != std::string::npos;)
      expected.replace(at, mWorkspace->OrbItemGetFullName(true).GetLength(), "%R");
    EXPECT_EQ(boxes.back(), expected);
  }
  // Every item and every file is where it was.
  EXPECT_NE(Item("Props/Sword.orb"), nullptr);
  // None of the refusals may have left any trace: the names are unchanged, the link's contents are
  // byte for byte the same, and no target path, new folder or new item exists.
  EXPECT_STREQ(deepFile->OrbItemGetName(), "Deep.orb");
  EXPECT_EQ(Children("up"), fs::path(mRoot).filename().string() + ";");
  std::ifstream kept(mTop + "/Elsewhere/Sword.orb", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), bytes);
  EXPECT_TRUE(OnDisk("Art/Body.orb"));
  EXPECT_TRUE(OnDisk("Art/Head.orb"));
  EXPECT_TRUE(OnDisk(deep + "/Deep.orb"));
  EXPECT_FALSE(OnDisk(deep.substr(0, deep.rfind('/')) + "/Renamed.orb"));
  EXPECT_FALSE(OnDisk("Art/Level" + std::string(50, 'a') + "/Level" + std::string(50, 'b') + "/Level" +
                      std::string(50, 'c') + "/Moved"));
  EXPECT_FALSE(fs::exists(mTop + "/Elsewhere/Blade.orb"));
  EXPECT_FALSE(OnDisk(deep + "/Sub"));
  EXPECT_FALSE(fs::exists(mTop + "/Elsewhere/Sub"));
  EXPECT_EQ(Children(deep), "Deep.orb;") << "no item is made under the long path";

  // The longest name a file may have is saved.
  ROrbFile* longest = NewFile("Art", (std::string(225, 'm') + ".orb").c_str());
  EXPECT_TRUE(longest->OrbFileSave());
  EXPECT_TRUE(OnDisk("Art/" + std::string(225, 'm') + ".orb"));
}

// The partners: (command, item, state) -> "1" disabled or "0".
// A folder whose path is 258 to 261 characters long, beside Art's own files and
// holding a file and a folder of the same names as its parent's and a folder of
// its own name: Delete Folder and Rename take it whole or refuse it whole, and
// Art's own files stay as they were (a listing's prefix cut to 259 characters once
// named the parent, and the delete emptied Art instead).
TEST_F(FileCommandsTest, FolderCommandsAtPathLengthsNearTheLimit) {
  // For each length around the limit and for both commands, a folder whose full name is exactly
  // that long is built beside Art's own files. It holds a Body.orb, a Stray.orb, and nested
  // folders that repeat its own name.
  const std::string kLong = "the path is longer than the 259 characters a path may hold.\n";
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  for (size_t length : {258u, 259u, 260u, 261u}) {
    for (const char* command : {"EditDelete", "EditRename"}) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(length));
      TearDown();
      SetUp();
      const std::string art = *Item("Art")->OrbItemGetFullName(true);
      // The name takes up whatever is left after Art's full name and one separator. For example,
      // with Art at 60 characters and a length of 259, the name has 198 'f'. `other` has the same
      // length, so a rename keeps the path length the same.
      const std::string name(length - art.size() - 1, 'f'), other(name.size(), 'o');
      const std::string folder = mRoot + "/Art/" + name;
      const std::string body = read(mRoot + "/Art/Body.orb");
      fs::create_directories(folder + "/Body.orb.d/" + name + "/" + name);
      std::ofstream(folder + "/Body.orb") << "own";
      std::ofstream(folder + "/Stray.orb") << "own";
      std::ofstream(folder + "/Body.orb.d/" + name + "/" + name + "/deep.txt") << "own";
      ROrbFolder* item = new ROrbFolder;
      item->OrbItemSetParent(Item("Art"));
      item->OrbItemSetName(COrbRefString(name.c_str()));
      // Confirms the arithmetic: the item's full name must come out to exactly `length`, or the
      // row would test the wrong side of the limit.
      ASSERT_EQ(item->OrbItemGetFullName(true).GetLength(), length);
      // Paths of 258 and 259 characters are allowed, while 260 and 261 must be refused. A refusal
      // adds a box, which is why the extra "ok" answer is needed.
      const bool fits = length <= 259;
      const bool remove = std::string(command) == "EditDelete";
      std::vector<std::string> answers{remove ? "yes" : "type:" + other};
      if (!fits) answers.push_back("ok");
      Run(item, command, answers);
      const std::vector<std::string> boxes = Boxes();
      if (fits) {
        EXPECT_FALSE(fs::exists(folder));
        // After a rename the deep file must appear under `other`. After a delete it must not exist
        // anywhere.
        EXPECT_EQ(fs::exists(mRoot + "/Art/" + other + "/Body.orb.d/" + name + "/" + name + "/deep.txt"), !remove);
        EXPECT_EQ(Children("Art"), "Body.orb;Head.orb;" + std::string(remove ? "" : other + ";"));
      } else {
        // When refused, nothing inside the folder may be removed or moved. The refusal box must
        // contain the path-length reason, and Art must still list the item under its old name.
        EXPECT_EQ(read(folder + "/Body.orb.d/" + name + "/" + name + "/deep.txt"), "own") << "refused whole";
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().find(kLong), std::string::npos) << boxes.back();
        EXPECT_EQ(Children("Art"), "Body.orb;Head.orb;" + name + ";");
      }
      // Art's own Body.orb, Stray.orb and Head.orb must be untouched in every row, whether the
      // command ran or was refused.
      EXPECT_EQ(read(mRoot + "/Art/Body.orb"), body);
      EXPECT_EQ(read(mRoot + "/Art/Stray.orb"), "not an orb file");
      EXPECT_TRUE(OnDisk("Art/Head.orb"));
    }
  }
}

// Each row gives a partner state: "1" means disabled and "0" means enabled. Body.orb is modified
// and Fresh.orb is new, so Save is enabled only where a file is modified and free to change. The
// comments on the rows give the rule each row checks.
TEST_F(FileCommandsTest, PartnersFollowChangesReadOnlyAndSourceControl) {
  File("Art/Body.orb")->OrbFileSetModified();
  NewFile("Props", "Fresh.orb");
  struct Case {
    const char* command;
    const char* item;
    const char* expected;
  } cases[] = {
      {"EditFileSave", "Props/Sword.orb", "1"},     // unchanged
      {"EditFileSave", "Props/Fresh.orb", "0"},     // modified, free
      {"EditFileSave", "Art/Body.orb", "1"},        // modified, not checked out
      {"EditFileNewObject", "Art/Body.orb", "1"},   // not checked out
      {"EditFileNewObject", "Props/Sword.orb", "0"},
      {"EditFileReload", "Props/Fresh.orb", "1"},   // in memory only
      {"EditFileReload", "Art/Body.orb", "0"},
      {"EditRename", "Art/Body.orb", "1"},          // source control knows it
      {"EditRename", "Art/Head.orb", "1"},
      {"EditRename", "Props/Sword.orb", "0"},
      {"EditDelete", "Art/Body.orb", "1"},
      {"EditDelete", "Props/Sword.orb", "0"},
      {"EditRename", "Art", "1"},                   // a project
      {"EditDelete", "Art", "1"},
      {"EditRename", "Props", "0"},
      {"EditDelete", "Props", "0"},
      {"EditRename", "", "1"},                      // the workspace root
      {"EditDelete", "", "1"},
      {"EditFolderNewFile", "Props", "0"},
      {"EditFolderNewFolder", "Props", "0"},
      {"EditFolderSaveAll", "Props", "0"},
      {"EditFolderSaveAll", "Art", "0"},
  };
  for (const Case& c : cases) {
    RObject* item = *c.item ? static_cast<RObject*>(Item(c.item)) : mWorkspace;
    ASSERT_NE(item, nullptr) << c.item;
    EXPECT_EQ(Partner(item, c.command), c.expected) << c.command << " on " << c.item;
  }
  // With both flags cleared, no file under Props is modified any more, so Save All on Props
  // becomes disabled.
  File("Props/Fresh.orb")->OrbFileClearModified();
  File("Art/Body.orb")->OrbFileClearModified();
  EXPECT_EQ(Partner(Item("Props"), "EditFolderSaveAll"), "1");
}

// A drive-type resolver that reports every path as a CD-ROM drive, so the workspace loaded with it
// is expected to be read-only.
UINT CdromDrive(LPCSTR) { return DRIVE_CDROM; }

TEST_F(FileCommandsTest, AReadOnlyWorkspaceDisablesChanges) {
  // The previous resolver is saved and restored straight after the load, before any ASSERT can
  // leave the test with the CD-ROM resolver still installed.
  DriveTypeResolver previous = DriveTypeSetResolver(&CdromDrive);
  // The load tells of read-only mode in a box.
  win32::ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
  ROrbWorkspaceFolder viewer;
  const bool loaded = viewer.OrbWorkspaceLoad((mTop + "/Scene.tws").c_str());
  win32::ScriptedUser::SetMessageBoxAutoAnswer(0);
  DriveTypeSetResolver(previous);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(viewer.OrbWorkspaceIsReadOnly());
  ROrbTreeItem* props = viewer.OrbItemFindChildNamed(COrbRefString("Props"), false);
  ASSERT_NE(props, nullptr);
  ROrbFile* sword = ObjCast<ROrbFile>(props->OrbItemFindChildNamed(COrbRefString("Sword.orb"), false));
  ASSERT_NE(sword, nullptr);
  sword->OrbFileSetModified();
  // On a read-only workspace, Save, Rename and Delete on the file are disabled, and so are the
  // folder's commands, even though the file is marked modified.
  for (const char* command : {"EditFileSave", "EditRename", "EditDelete"})
    EXPECT_EQ(Partner(sword, command), "1") << command;
  for (const char* command : {"EditFolderNewFile", "EditFolderNewFolder", "EditFolderSaveAll", "EditRename"})
    EXPECT_EQ(Partner(props, command), "1") << command;
  // Run by name anyway: no box, nothing made.
  Run(props, "EditFolderNewFile", {});
  Run(sword, "EditFileSave", {});
  EXPECT_TRUE(sword->OrbItemGetModified());
  // Clears the flag before the local `viewer` is destroyed at the end of the test.
  sword->OrbFileClearModified();
}

}  // namespace
