// Opening, saving and closing workspaces from their .tws file: the tree mirrored
// from disk, the file's keys and defaults, "NoEdit", read-only drives, and the
// source-control binding against a database of our own (check-out, check-in,
// undo, get and add through the workspace), including "novss" and pass phrases.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/Lib.h"
#include "Core/tests/FolderChain.h"
#include "DamageSweep.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbFileFormat.h"
#include "Orb/OrbUnknown.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/Vss.h"
#include "Orb/VssSourceSafe.h"
#include "OrbTestSupport.h"
#include "vss/VssStore.h"
#include "win32/DriveType.h"
#include "win32/Profile.h"
#include "win32/Registry.h"

namespace {

namespace fs = std::filesystem;
using namespace TRV;
using orbtest::RTestPlain;

// The application as the workspace sees it: a short name and a command line.
class TestApp : public ILibApp {
 public:
  const char* AppGetName(bool full) override { return full ? "Test Application" : name.c_str(); }
  float AppGetVersion() override { return 1.0f; }
  void AppQuit() override {}
  void AppErrorf(const char*) override {}
  uint32_t AppArgc() override { return uint32_t(args.size()); }
  const char* AppArgv(uint32_t index) override { return index < args.size() ? args[index].c_str() : nullptr; }
  std::string name = "Test";
  std::vector<std::string> args = {"test"};
};

// What the workspace asked and showed.
struct Boxes {
  std::vector<std::string> okTitles, okTexts, questions;
  bool answer = true;
};
Boxes* gBoxes = nullptr;
void RecordOk(const char* title, const char* text) {
  gBoxes->okTitles.push_back(title);
  gBoxes->okTexts.push_back(text);
}
bool RecordQuestion(const char*, const char* text) {
  gBoxes->questions.push_back(text);
  return gBoxes->answer;
}

UINT gDriveType = DRIVE_FIXED;
std::string gDriveAsked;
UINT ChosenDrive(LPCSTR root) {
  gDriveAsked = root ? root : "";
  return gDriveType;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> ChildNames(ROrbTreeItem* item) {
  std::vector<std::string> names;
  for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it) names.push_back(it->OrbItemGetName());
  return names;
}

// The names of items as they were named or left, and the number linked.
class NameSpy : public ROrbWorkspaceFolder::IOrbItemEventSpy {
 public:
  void OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) override {
    if (event == ROrbTreeItem::ORB_EVENT_LINKED) ++linked;
    if (event == ROrbTreeItem::ORB_EVENT_RENAMED) named.push_back(item->OrbItemGetName());
    if (event == ROrbTreeItem::ORB_EVENT_UNLINKING) unlinked.push_back(item->OrbItemGetName());
  }
  int linked = 0;
  std::vector<std::string> named, unlinked;
};

ROrbTreeItem* Child(ROrbTreeItem* item, const char* name) {
  return item->OrbItemFindChildNamed(COrbRefString(name), false);
}

// A workspace tree on disk:
//   ws/Body.orb (object Body), ws/broken.orb (not an .orb), ws/notes.txt,
//   ws/Models/Head.orb (object Head), ws/Models/Deep/ (empty), ws/Empty/ (empty)
class WorkspaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    RegStoreUseMemory();
    LIB_SetApp(&mApp);
    gBoxes = &mBoxes;
    mOldOk = ORB_SetOkBox(RecordOk);
    mOldYesNo = ORB_SetYesNoBox(RecordQuestion);
    gDriveType = DRIVE_FIXED;
    DriveTypeSetResolver(ChosenDrive);
    mCwd = DISK_GetCurrentFolder();
    char tmpl[] = "/tmp/workspace_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    mTop = tmpl;
    mRoot = mTop + "/ws";
    fs::create_directories(mRoot + "/Models/Deep");
    fs::create_directories(mRoot + "/Empty");
    MakeOrb("", "Body.orb", "Body");
    MakeOrb("Models", "Head.orb", "Head");
    WriteText(mRoot + "/broken.orb", "not an object file");
    WriteText(mRoot + "/notes.txt", "ignored");
    mTws = mTop + "/Art.tws";
    mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  }
  void TearDown() override {
    delete mWorkspace;
    DISK_SetCurrentFolder(mCwd.c_str());
    DriveTypeSetResolver(nullptr);
    ORB_SetOkBox(mOldOk);
    ORB_SetYesNoBox(mOldYesNo);
    gBoxes = nullptr;
    LIB_SetApp(nullptr);
    RegStoreUseMemory();
    fs::permissions(mTop, fs::perms::owner_all, fs::perm_options::add);
    for (auto& entry : fs::recursive_directory_iterator(mTop))
      if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(mTop);
  }

  // Writes `name` in the folder `folder` (relative to the root) holding one plain
  // object named `object`.
  void MakeOrb(const std::string& folder, const char* name, const char* object) {
    ROrbWorkspaceFolder* ws = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    ws->OrbWorkspaceSetRoot(mRoot.c_str());
    ROrbTreeItem* parent = ws;
    if (!folder.empty()) {
      parent = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
      parent->OrbItemSetParent(ws);
      parent->OrbItemSetName(COrbRefString(folder.c_str()));
    }
    ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(parent);
    file->OrbItemSetName(COrbRefString(name));
    orbtest::NewObject<RTestPlain>(file, object);
    EXPECT_TRUE(file->OrbFileSave()) << name;
    delete ws;
  }

  void WriteTws(const std::string& workspaceSection, const std::string& rest = "") {
    WriteText(mTws, "[Workspace]\r\n" + workspaceSection + rest);
  }

  TestApp mApp;
  Boxes mBoxes;
  ORB_OkBoxFunc mOldOk = nullptr;
  ORB_YesNoBoxFunc mOldYesNo = nullptr;
  std::string mCwd, mTop, mRoot, mTws;
  ROrbWorkspaceFolder* mWorkspace = nullptr;
};

TEST_F(WorkspaceFile, OpenSaveAndClose) {
  WriteTws("RootFolder=" + mRoot + "\\\r\nTitle=Art Work\r\nNoEdit=true\r\nVssUserName=someone\r\n",
           "[Editor]\r\nLayout=3\r\n");
  NameSpy spy;
  mWorkspace->OrbWorkspaceAddEventSpy(&spy);
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));

  EXPECT_STREQ(mWorkspace->OrbItemGetName(), "Art Work");
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetRoot(), mRoot.c_str());  // one backslash taken off
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetTexturesRoot(), mRoot.c_str());
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetFileName(), mTws.c_str());
  EXPECT_EQ(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
  EXPECT_EQ(mWorkspace->OrbWorkspaceGetVssProjectRoot(), nullptr);
  EXPECT_FALSE(mWorkspace->OrbWorkspaceIsReadOnly());
  EXPECT_STREQ(DISK_GetCurrentFolder(), mCwd.c_str());
  EXPECT_TRUE(mBoxes.questions.empty());  // "NoEdit" is read by "TrvEd" only
  // The file that did not open is named in one box, with its reason.
  ASSERT_EQ(mBoxes.okTitles, std::vector<std::string>{"Load Files"});
  EXPECT_EQ(mBoxes.okTexts[0],
            "broken.orb: not opened (file shorter than its header); it is left out of the workspace\n\n"
            "The log names each file with its full path.");

  // Files first, then folders; a file that does not load is dropped; an empty
  // folder is still a folder.
  EXPECT_EQ(ChildNames(mWorkspace), (std::vector<std::string>{"Body.orb", "Empty", "Models"}));
  ROrbTreeItem* models = Child(mWorkspace, "Models");
  ASSERT_NE(ObjCast<ROrbFolder>(models), nullptr);
  EXPECT_EQ(ChildNames(models), (std::vector<std::string>{"Head.orb", "Deep"}));
  EXPECT_TRUE(ChildNames(Child(models, "Deep")).empty());
  ROrbFile* head = ObjCast<ROrbFile>(Child(models, "Head.orb"));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(ChildNames(head), (std::vector<std::string>{"Head"}));
  EXPECT_EQ(ROrbFile::StaticFindFile(mWorkspace, (mRoot + "/models/HEAD.orb").c_str()), head);
  // Each item was linked, then named; the file that failed left again.
  EXPECT_EQ(spy.named, (std::vector<std::string>{"Body.orb", "broken.orb", "Empty", "Models", "Head.orb", "Deep"}));
  EXPECT_EQ(spy.unlinked, (std::vector<std::string>{"broken.orb"}));
  EXPECT_EQ(spy.linked, 6 + 2);  // and the two objects at the end of the batch

  // Saving writes the three keys and keeps every other line.
  mWorkspace->OrbItemSetName(COrbRefString("Renamed"));
  ASSERT_TRUE(mWorkspace->OrbWorkspaceSave(nullptr));
  EXPECT_EQ(ReadText(mTws), "[Workspace]\r\nRootFolder=" + mRoot +
                                "\r\nTitle=Renamed\r\nNoEdit=true\r\nVssUserName=someone\r\nTexturesRoot=NULL\r\n"
                                "[Editor]\r\nLayout=3\r\n");
  const std::string copy = mTop + "/Copy.tws";
  ASSERT_TRUE(mWorkspace->OrbWorkspaceSave(copy.c_str()));
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetFileName(), copy.c_str());
  EXPECT_EQ(ReadText(copy), "[Workspace]\r\nRootFolder=" + mRoot + "\r\nTitle=Renamed\r\nTexturesRoot=NULL\r\n");

  // Opening another file closes this one; a failed open leaves it closed.
  ASSERT_FALSE(mWorkspace->OrbWorkspaceLoad((mTop + "/missing.tws").c_str()));
  EXPECT_TRUE(ChildNames(mWorkspace).empty());
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetRoot(), "");
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetFileName(), "");
  EXPECT_STREQ(mWorkspace->OrbItemGetName(), "");
  EXPECT_FALSE(mWorkspace->OrbWorkspaceSave(nullptr));  // no file name
  EXPECT_FALSE(mWorkspace->OrbWorkspaceLoad(nullptr));
  // The reopened copy reads back as saved.
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(copy.c_str()));
  EXPECT_STREQ(mWorkspace->OrbItemGetName(), "Renamed");
  EXPECT_EQ(ChildNames(mWorkspace).size(), 3u);
  mWorkspace->OrbWorkspaceRemoveEventSpy(1);
}

// A small file as the writer makes it, in the root: one TestPlain "Target" and one
// TestThing "Body" whose block names a string and refers to Target, with a text
// and an object attribute. Its bytes.
std::vector<uint8_t> SmallFile(const std::string& root, const char* name) {
  ROrbWorkspaceFolder* ws = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  ws->OrbWorkspaceSetRoot(root.c_str());
  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(ws);
  file->OrbItemSetName(COrbRefString(name));
  RTestPlain* target = orbtest::NewObject<RTestPlain>(file, "Target");
  auto* body = orbtest::NewObject<orbtest::RTestThing>(file, "Body");
  body->Data()->names = {COrbRefString("Bone")};
  body->Data()->objects = {ORB_ObjectGetId(target)};
  body->Data()->payload = {9, 8, 7};
  body->OrbObjGetAttributes()->AttrTableSetStringNamed("Text", 0, "value");
  body->OrbObjGetAttributes()->AttrTableSetObjectNamed("Ref", 0, target);
  EXPECT_TRUE(file->OrbFileSave());
  delete ws;
  return orbtest::ReadBytes(root + "/" + name);
}

// The "Load Files" boxes of the last open that name the file `name` (its path in
// the workspace) at the start of a line.
size_t BoxesNaming(const Boxes& boxes, const std::string& name) {
  size_t n = 0;
  for (size_t i = 0; i < boxes.okTexts.size(); ++i) {
    const std::string& text = boxes.okTexts[i];
    n += boxes.okTitles[i] == "Load Files" &&
         (text.rfind(name + ": ", 0) == 0 || text.find("\n" + name + ": ") != std::string::npos);
  }
  return n;
}

// Every file the workspace could not open is named in one box at the end of the
// open, with its reason, whatever the damage; so is a file that opened with an
// object of a type no class knows (a type name changed by a byte), which is kept
// and saved back byte for byte. The sound files open all the same.
TEST_F(WorkspaceFile, EveryFileThatDoesNotOpenWholeIsNamedInOneBox) {
  fs::remove(mRoot + "/broken.orb");
  WriteTws("RootFolder=" + mRoot + "\r\n");
  const std::string path = mRoot + "/Damaged.orb";
  const std::vector<uint8_t> good = SmallFile(mRoot, "Damaged.orb");
  const uint32_t objects = ORB_GetU32(good.data() + 0x1C);
  const uint32_t attrs = ORB_GetU32(good.data() + 0x34);
  const uint32_t stringCount = ORB_GetU32(good.data() + 0x10);
  const uint32_t strings = ORB_GetU32(good.data() + 0x14);
  const size_t body = objects + 64;  // Body's entry: it has the block, the fixups and the attributes
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { ORB_PutU32(b.data() + at, v); };
  // Where "TestThing", Body's type name, stands in the string table.
  const std::string table(good.begin() + strings, good.end());
  const size_t typeName = strings + table.find(std::string("TestThing") + '\0');
  struct Case {
    const char* kind;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* said;   // in the box after the file's path
    bool inTree;        // the file opened, with what it could read
  } cases[] = {
      {"header/version mismatch", [](auto& b) { b[5] = 1; }, "not opened (header/version mismatch)", false},
      {"magic", [](auto& b) { b[1] = 'X'; }, "not opened (header/version mismatch)", false},
      {"attribute name outside the string table", [&](auto& b) { put(b, attrs, stringCount); },
       "not opened (attribute name outside the string table)", false},
      {"fixup run outside its data block", [&](auto& b) { put(b, body + 0x10, 12); },
       "not opened (fixup run outside its data block)", false},
      {"object name outside the string table", [&](auto& b) { put(b, body, stringCount + 7); },
       "not opened (object name outside the string table)", false},
      {"attribute of unknown type", [&](auto& b) { b[attrs + 8] = 9; }, "not opened (attribute of unknown type)",
       false},
      {"a cut file", [](auto& b) { b.resize(b.size() - 10); }, "not opened (", false},
      {"no file at all but a header's worth", [](auto& b) { b.resize(40); },
       "not opened (file shorter than its header)", false},
      {"a type name changed by one byte", [&](auto& b) { b[typeName + 4] = 'X'; },
       "the object \"Body\" is of the type \"TestXhing\", which no class here knows; it is kept as it was read and "
       "saved back unchanged",
       true},
      {"a data block past the end", [&](auto& b) { put(b, body + 0x14, uint32_t(b.size()) - 4); },
       "the data block of TestThing'Body' lies outside the file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    orbtest::WriteBytes(path, bad);
    mBoxes = Boxes();
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    // One box names it, with the reason; the sound files are all there.
    ASSERT_EQ(mBoxes.okTitles, std::vector<std::string>{"Load Files"});
    EXPECT_EQ(mBoxes.okTexts[0].rfind(std::string("Damaged.orb: ") + c.said, 0), 0u) << mBoxes.okTexts[0];
    EXPECT_EQ(Child(mWorkspace, "Damaged.orb") != nullptr, c.inTree);
    EXPECT_NE(Child(mWorkspace, "Body.orb"), nullptr);
    EXPECT_NE(Child(Child(mWorkspace, "Models"), "Head.orb"), nullptr);
    ROrbFile* damaged = ObjCast<ROrbFile>(Child(mWorkspace, "Damaged.orb"));
    if (!damaged) {
      // Nothing of it is saved over the file on disk.
      EXPECT_EQ(orbtest::ReadBytes(path), bad);
      continue;
    }
    // What opened is kept as it came: a save writes the same bytes back.
    for (TDatTreeIter<ROrbTreeItem> it(damaged); it; ++it) ObjCast<ROrbObject>(*it)->OrbObjSetModified();
    const bool saved = damaged->OrbFileSave();
    if (saved) {
      EXPECT_EQ(orbtest::ReadBytes(path), bad);
    } else {
      EXPECT_EQ(std::string(c.kind), "a data block past the end") << "only a block it cannot read stops a save";
      EXPECT_EQ(orbtest::ReadBytes(path), bad);
    }
  }

  // Two damaged files in one open: one box lists both.
  std::vector<uint8_t> bad = good;
  bad[5] = 1;
  orbtest::WriteBytes(path, bad);
  orbtest::WriteBytes(mRoot + "/Models/Also.orb", bad);
  mBoxes = Boxes();
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  ASSERT_EQ(mBoxes.okTitles, std::vector<std::string>{"Load Files"});
  EXPECT_EQ(mBoxes.okTexts[0].rfind("2 problems reading the files:\n", 0), 0u) << mBoxes.okTexts[0];
  EXPECT_EQ(BoxesNaming(mBoxes, "Damaged.orb"), 1u);
  EXPECT_EQ(BoxesNaming(mBoxes, "Models/Also.orb"), 1u);
  fs::remove(mRoot + "/Models/Also.orb");
}

// One byte of a small file changed at every offset, two ways: the file opens, or
// one box names it with its reason. An object of a type no class knows is named as
// well; nothing else that opens is named, and no open shows two boxes.
TEST_F(WorkspaceFile, AByteChangedAnywhereOpensTheFileOrNamesIt) {
  fs::remove(mRoot + "/broken.orb");
  WriteTws("RootFolder=" + mRoot + "\r\n");
  const std::string path = mRoot + "/Damaged.orb";
  const std::vector<uint8_t> good = SmallFile(mRoot, "Damaged.orb");
  std::map<std::string, size_t> reasons;  // the reasons the boxes gave, and how often
  size_t named = 0;
  for (uint8_t flip : {uint8_t(0x01), uint8_t(0xFF)}) {
    for (size_t at = 0; at < good.size(); ++at) {
      SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
      std::vector<uint8_t> bad = good;
      bad[at] ^= flip;
      orbtest::WriteBytes(path, bad);
      mBoxes = Boxes();
      ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
      ROrbFile* file = ObjCast<ROrbFile>(Child(mWorkspace, "Damaged.orb"));
      bool unknown = false;
      if (file)
        for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) unknown |= ObjCast<ROrbObjectUnknown>(*it) != nullptr;
      EXPECT_LE(mBoxes.okTitles.size(), 1u);
      const size_t boxes = BoxesNaming(mBoxes, "Damaged.orb");
      if (!file || unknown) {
        ASSERT_EQ(boxes, 1u);
        ++named;
        const std::string& text = mBoxes.okTexts[0];
        const size_t open = text.find("not opened (");
        if (open != std::string::npos) ++reasons[text.substr(open + 12, text.find(')', open) - open - 12)];
      }
      EXPECT_NE(Child(mWorkspace, "Body.orb"), nullptr);
    }
  }
  // The kinds of damage the one-byte changes come to, each named by its reason.
  for (const char* reason : {"header/version mismatch", "attribute name outside the string table",
                             "fixup run outside its data block", "object name outside the string table"})
    EXPECT_GT(reasons[reason], 0u) << reason;
  EXPECT_GT(named, good.size() / 4);
}

TEST_F(WorkspaceFile, AWorkspaceFileOpensWhateverItsLineEnds) {
  struct Case {
    const char* what;
    std::string end;
  } cases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR alone", "\r"}};
  for (const Case& c : cases) {
    const std::string& e = c.end;
    const std::string bytes = "[Workspace]" + e + "RootFolder=" + mRoot + e + "Title=Art Work" + e +
                              "TexturesRoot=" + mRoot + "/Models" + e + "[Editor]" + e + "Layout=3" + e;
    WriteText(mTws, bytes);
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str())) << c.what;
    EXPECT_STREQ(mWorkspace->OrbItemGetName(), "Art Work") << c.what;
    EXPECT_STREQ(mWorkspace->OrbWorkspaceGetRoot(), mRoot.c_str()) << c.what;
    EXPECT_STREQ(mWorkspace->OrbWorkspaceGetTexturesRoot(), (mRoot + "/Models").c_str()) << c.what;
    EXPECT_EQ(ChildNames(mWorkspace), (std::vector<std::string>{"Body.orb", "Empty", "Models"})) << c.what;
    EXPECT_EQ(ReadText(mTws), bytes) << c.what << ": opening wrote to the file";
    // A save changes the title's line alone and keeps the file's own line ends.
    mWorkspace->OrbItemSetName(COrbRefString("Renamed"));
    ASSERT_TRUE(mWorkspace->OrbWorkspaceSave(nullptr)) << c.what;
    std::string expected = bytes;
    expected.replace(expected.find("Art Work"), 8, "Renamed");
    EXPECT_EQ(ReadText(mTws), expected) << c.what;
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str())) << c.what;
    EXPECT_STREQ(mWorkspace->OrbItemGetName(), "Renamed") << c.what;
  }
}

// A NUL byte cuts the line it stands on, so its value would be read cut and saved
// back so: a workspace file holding one is refused naming its line, whatever the
// line ends, and left byte for byte as it was.
TEST_F(WorkspaceFile, AWorkspaceFileHoldingANulByteIsRefusedNamingItsLine) {
  struct Case {
    const char* what;
    std::string bytes;
    unsigned line;
  } cases[] = {
      {"in the title, CR LF", "[Workspace]\r\nTitle=Sam" + std::string(1, '\0') + "ple\r\nRootFolder=" + mRoot + "\r\n",
       2},
      {"a line of its own after the root, LF",
       "[Workspace]\nRootFolder=" + mRoot + "\nTitle=T\n" + std::string(3, '\0') + "x\nTexturesRoot=/x\n", 4},
      {"CR alone", "[Workspace]\rRootFolder=" + mRoot + "\r\r" + std::string(1, '\0'), 4},
      {"the first byte", std::string(1, '\0') + "[Workspace]\r\nRootFolder=" + mRoot + "\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(mTws, c.bytes);
    EXPECT_FALSE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    EXPECT_EQ(std::string(mWorkspace->OrbWorkspaceGetLoadFailure()),
              "it holds a NUL byte on line " + std::to_string(c.line) +
                  ", which no workspace file holds (it is left as it is)");
    EXPECT_TRUE(ChildNames(mWorkspace).empty());
    EXPECT_EQ(ReadText(mTws), c.bytes);
  }
}

// A line of the section "Workspace" that opening does not read is named with its
// line, and the file is left as it is: a line that is no setting (a damaged key
// name), a key or the section given again (the first is read).
TEST_F(WorkspaceFile, LinesOfTheSectionThatAreNotReadAreNamed) {
  const std::string root = "RootFolder=" + mRoot + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string title;
    std::vector<std::string> warnings;  // after "The workspace file "<file>": "
  } cases[] = {
      {"a damaged key name", "[Workspace]\r\n" + root + "Ti\x8ble=Art\r\n", "Untitled",
       {"line 3 (\"Ti\x8ble=Art\") of its section \"Workspace\" is no setting of a workspace; it is not read, and the "
        "file is left as it is"}},
      {"a line without a key", "[Workspace]\n" + root + "Title Art\n", "Untitled",
       {"line 3 (\"Title Art\") of its section \"Workspace\" is no setting of a workspace; it is not read, and the "
        "file is left as it is"}},
      {"a key given again", "[Workspace]\r\n" + root + "Title=A\r\n title = B\r\n", "A",
       {"line 4 sets \"Title\" again (first on line 3); only the first is read, and the file is left as it is"}},
      {"the section given again", "[Workspace]\r\n" + root + "[Editor]\r\nLayout=3\r\n[ workspace ]\r\nTitle=B\r\n",
       "Untitled",
       {"line 5 opens the section \"Workspace\" again (first on line 1); only the first is read, and the file is left "
        "as it is"}},
      {"comments, blank lines and other sections",
       "; a note\r\n\r\n[Workspace]\r\n  ; another\r\n" + root + "\r\nTitle=Art\r\n[Editor]\r\nLayout=3\r\n", "Art",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(mTws, c.bytes);
    orbtest::LogCapture log;
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    EXPECT_EQ(mWorkspace->OrbItemGetName(), c.title);
    std::vector<std::string> warnings;
    for (const std::string& line : log.lines)
      if (line.rfind("[Warning] The workspace file", 0) == 0) warnings.push_back(line);
    std::vector<std::string> expected;
    for (const std::string& text : c.warnings)
      expected.push_back("[Warning] The workspace file \"" + mTws + "\": " + text + "\n");
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(ReadText(mTws), c.bytes);
  }
}

// What a workspace file holds, read apart from the workspace: the first of each key
// of its first section "Workspace" (blanks around it and one pair of quotes taken
// off), the lines of that section an open must name because it does not read them
// (no setting of a workspace, a key given again) and the line that opens the section
// again, each by its number; and whether the file may open at all (no NUL byte),
// else the number of the line the first NUL stands on (a line ends with CR LF, CR
// or LF).
struct WorkspaceHeld {
  bool hasNul = false;
  unsigned nulLine = 0;
  std::map<std::string, std::string> values;  // lower-case key -> value
  std::map<std::string, std::string> lines;   // lower-case key -> the whole line, as written
  std::map<unsigned, std::string> unread;     // number of each line an open names -> why
};

WorkspaceHeld HeldWorkspace(const std::string& bytes) {
  WorkspaceHeld held;
  held.hasNul = bytes.find('\0') != std::string::npos;
  for (size_t at = 0, number = 1; held.hasNul && at < bytes.size(); ++number) {
    const size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    if (bytes.find('\0', at) < end) {
      held.nulLine = unsigned(number);
      break;
    }
    at = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  auto trim = [&](std::string text) {
    while (!text.empty() && blank(text.front())) text.erase(text.begin());
    while (!text.empty() && blank(text.back())) text.pop_back();
    return text;
  };
  auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
  };
  static const std::set<std::string> kKeys = {"rootfolder", "title",          "texturesroot", "noedit",
                                              "vssinipath", "vssprojectroot", "vssusername",  "vsspassword"};
  int section = 0;  // 0: before it, 1: in it, 2: after it
  unsigned number = 0;
  for (size_t at = 0; at < bytes.size();) {
    ++number;
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const std::string name = lower(trim(t.substr(1, t.find(']') == std::string::npos ? std::string::npos : t.find(']') - 1)));
      if (name != "workspace") {
        if (section == 1) section = 2;
        continue;
      }
      if (section != 0) {
        held.unread[number] = "opens the section";
        break;
      }
      section = 1;
      continue;
    }
    if (section != 1) continue;
    const size_t equals = line.find('=');
    const std::string key = equals == std::string::npos ? "" : lower(trim(line.substr(0, equals)));
    if (!kKeys.count(key) || held.values.count(key)) {
      held.unread[number] = kKeys.count(key) ? "again" : "is no setting of a workspace";
      continue;
    }
    std::string value = trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    held.values[key] = value;
    held.lines[key] = line;
  }
  return held;
}

// Damaged copies of a workspace file (each byte changed, one more and one less, each
// digit turned into every other and each number made one larger, the file cut every
// few bytes), opened from a folder where its relative root is: each holding a NUL
// byte, naming no root or a root that is no folder is refused with that reason and
// left as it is; every other opens with the title, root and textures root its first
// lines of those keys give, names in a warning exactly the lines of its section it
// does not read (by their numbers), and a save writes back the very bytes it read
// where its keys' lines are as the save writes them, else keeps every line it does
// not write, and opens again as it was. The file holds a line one letter from
// "Title", a comment, a key in other letter case with blanks around it, and a
// section one letter from a second "Workspace"; its root "ws]" is a folder, and
// one below it is "ws\", which names the folder "ws" (a last '\' is taken off).
TEST_F(WorkspaceFile, WorkspaceFileDamageSweep) {
  fs::remove(mRoot + "/broken.orb");
  ASSERT_TRUE(DISK_SetCurrentFolder(mTop.c_str()));
  fs::create_directories(mTop + "/ws]");
  const std::string text = "[Workspace]\r\nTitle=Art\r\nRootFolder=ws]\r\nTexturesRoot=ws/Models\r\nTitld=Old 2\r\n"
                           "; a note\r\n noedit = false\r\n\r\n[Workspacf]\r\nTitle=Other\r\n";
  const std::vector<uint8_t> sample(text.begin(), text.end());
  auto full = [&](const std::string& path) { return path.empty() || path[0] == '/' ? path : mTop + "/" + path; };
  size_t refused = 0, exact = 0;
  const auto copies = trv::testing::TextDamagedCopies(sample, sample.size(), trv::testing::CutsEvery(sample.size(), 5));
  for (const trv::testing::DamagedCopy& copy : copies) {
    SCOPED_TRACE(copy.what);
    const std::string bytes(copy.bytes.begin(), copy.bytes.end());
    const WorkspaceHeld held = HeldWorkspace(bytes);
    WriteText(mTws, bytes);
    orbtest::LogCapture log;
    const bool opened = mWorkspace->OrbWorkspaceLoad(mTws.c_str());
    std::string root = held.values.count("rootfolder") ? held.values.at("rootfolder") : "";
    if (strcasecmp(root.c_str(), "NULL") == 0) root.clear();
    if (!root.empty() && root.back() == '\\') root.pop_back();
    const bool rootIsFolder = !root.empty() && fs::is_directory(full(root));
    EXPECT_EQ(opened, !held.hasNul && rootIsFolder) << mWorkspace->OrbWorkspaceGetLoadFailure();
    if (!opened) {
      ++refused;
      // Refused for what is wrong with it, the first of these that is.
      const std::string failure = mWorkspace->OrbWorkspaceGetLoadFailure();
      const std::string why = held.hasNul ? "it holds a NUL byte on line " + std::to_string(held.nulLine) + ","
                              : root.empty() ? "it names no root folder"
                                             : "cannot be entered";
      EXPECT_NE(failure.find(why), std::string::npos) << failure;
      EXPECT_TRUE(ChildNames(mWorkspace).empty());
      EXPECT_EQ(ReadText(mTws), bytes) << "a file that did not open is left as it is";
      continue;
    }
    const std::string title = held.values.count("title") ? held.values.at("title") : "Untitled";
    std::string textures = held.values.count("texturesroot") ? held.values.at("texturesroot") : "";
    if (strcasecmp(textures.c_str(), "NULL") == 0) textures.clear();
    EXPECT_EQ(std::string(mWorkspace->OrbItemGetName()), title);
    EXPECT_EQ(std::string(mWorkspace->OrbWorkspaceGetRoot()), full(root));
    EXPECT_EQ(std::string(mWorkspace->OrbWorkspaceGetTexturesRoot()), full(textures.empty() ? root : textures));
    std::map<unsigned, std::string> named;  // line -> the words of the warning that names it
    const std::string said = "The workspace file \"" + mTws + "\": line ";
    for (const std::string& line : log.lines)
      if (line.find(said) != std::string::npos) named[unsigned(std::stoul(line.substr(line.find(said) + said.size())))] = line;
    EXPECT_EQ(named.size(), held.unread.size()) << "the lines named are those not read";
    for (const auto& [number, why] : held.unread)
      EXPECT_NE(named[number].find(why), std::string::npos) << "line " << number << " is named for what it is: " << why;
    // The save writes each key as "Key=value" in the key's own spelling, on its first
    // line: where the copy's lines are already so, it writes back the bytes it read.
    bool kept = true;
    for (const char* key : {"rootfolder", "title", "texturesroot"}) {
      if (!held.lines.count(key)) {
        kept = false;
        continue;
      }
      const std::string& line = held.lines.at(key);
      const std::string value = std::string(key) == "title"          ? std::string(mWorkspace->OrbItemGetName())
                                : std::string(key) == "rootfolder" ? root
                                : textures.empty()                  ? "NULL"
                                                                    : textures;
      kept = kept && line.substr(line.find('=')) == "=" + ProfileQuotedValue(value) &&
             line.find_first_of(" \t\v\f") > line.find('=');
    }
    const std::string title0 = mWorkspace->OrbItemGetName(), root0 = mWorkspace->OrbWorkspaceGetRoot(),
                      textures0 = mWorkspace->OrbWorkspaceGetTexturesRoot();
    ASSERT_TRUE(mWorkspace->OrbWorkspaceSave(nullptr));
    const std::string saved = ReadText(mTws);
    if (kept) {
      ++exact;
      EXPECT_EQ(saved, bytes) << "the save wrote other bytes than it read";
    }
    for (size_t at = 0; at < bytes.size();) {
      size_t end = bytes.find_first_of("\r\n", at);
      if (end == std::string::npos) end = bytes.size();
      const std::string line = bytes.substr(at, end - at);
      at = end + 1;
      bool written = false;
      for (const auto& [key, keyLine] : held.lines)
        written = written || (keyLine == line && (key == "rootfolder" || key == "title" || key == "texturesroot"));
      if (!written) EXPECT_NE(saved.find(line), std::string::npos) << line << " was lost by the save";
    }
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    EXPECT_EQ(title0, mWorkspace->OrbItemGetName());
    EXPECT_EQ(root0, mWorkspace->OrbWorkspaceGetRoot());
    EXPECT_EQ(textures0, mWorkspace->OrbWorkspaceGetTexturesRoot());
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(exact, 0u);
  EXPECT_LT(refused, copies.size());
}

TEST_F(WorkspaceFile, KeysAndDefaults) {
  fs::create_directories(mTop + "/tex");
  // A root of 300 characters whose first 255 name a folder of their own: read whole,
  // its full path is too long to use, and the shorter folder is not opened.
  const std::string cut = mTop + "/" + std::string(255 - mTop.size() - 1, 'c');
  const std::string longRoot = cut + "/" + std::string(44, 'l');
  fs::create_directories(longRoot);
  fs::copy_file(mRoot + "/Body.orb", cut + "/Body.orb");
  const std::string longTitle(2000, 'T');
  struct Case {
    std::string section;
    bool opens;
    std::string title;
    std::string textures;
  } cases[] = {
      {"Title=No Root\r\n", false, "", ""},
      {"RootFolder=NULL\r\n", false, "", ""},
      {"RootFolder=null\r\nTitle=x\r\n", false, "", ""},
      {"RootFolder=\r\n", false, "", ""},
      {"RootFolder=" + mTop + "/nowhere\r\n", false, "", ""},
      {"RootFolder=" + mRoot + "\r\n", true, "Untitled", mRoot},
      {"RootFolder=ws\r\nTitle=Relative\r\nTexturesRoot=tex\r\n", true, "Relative", mTop + "/tex"},
      {"RootFolder=" + mRoot + "\r\nTexturesRoot=Null\r\n", true, "Untitled", mRoot},
      {"RootFolder=\"" + mRoot + "\"\r\nTitle=\"  Quoted  \"\r\n", true, "  Quoted  ", mRoot},
      {"RootFolder=" + longRoot + "\r\nTitle=Long\r\n", false, "", ""},
      {"RootFolder=" + mRoot + "\r\nTitle=" + longTitle + "\r\n", true, longTitle, mRoot},
  };
  // Relative roots are taken from the working folder.
  ASSERT_TRUE(DISK_SetCurrentFolder(mTop.c_str()));
  for (const Case& c : cases) {
    WriteTws(c.section);
    EXPECT_EQ(mWorkspace->OrbWorkspaceLoad(mTws.c_str()), c.opens) << c.section;
    EXPECT_STREQ(DISK_GetCurrentFolder(), mTop.c_str()) << c.section;
    if (!c.opens) {
      EXPECT_TRUE(ChildNames(mWorkspace).empty()) << c.section;  // no file is read
      continue;
    }
    EXPECT_EQ(mWorkspace->OrbItemGetName(), c.title);
    EXPECT_STREQ(mWorkspace->OrbWorkspaceGetTexturesRoot(), c.textures.c_str()) << c.section;
    EXPECT_EQ(ChildNames(mWorkspace).size(), 3u) << c.section;
    // What was read is written back so that it reads as it was read (quoted where
    // blanks lead or end it).
    const std::string before = ReadText(mTws);
    ASSERT_TRUE(mWorkspace->OrbWorkspaceSave(nullptr));
    EXPECT_NE(ReadText(mTws).find("Title=" + ProfileQuotedValue(c.title) + "\r\n"), std::string::npos) << c.section;
    if (c.title == longTitle) EXPECT_EQ(ReadText(mTws), before + "TexturesRoot=NULL\r\n");
  }
  // A file that is not there, or cannot be read.
  EXPECT_FALSE(mWorkspace->OrbWorkspaceLoad((mTop + "/none.tws").c_str()));
  WriteTws("RootFolder=" + mRoot + "\r\n");
  ASSERT_EQ(chmod(mTws.c_str(), 0), 0);
  if (access(mTws.c_str(), R_OK) != 0) {
    EXPECT_FALSE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  }
  ASSERT_EQ(chmod(mTws.c_str(), 0644), 0);
  // Saving into a read-only workspace file fails.
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  ASSERT_EQ(chmod(mTws.c_str(), 0444), 0);
  EXPECT_FALSE(mWorkspace->OrbWorkspaceSave(nullptr));
}

TEST_F(WorkspaceFile, NoEditAsksOnlyTheEditor) {
  struct Case {
    const char* app;
    const char* noEdit;
    bool answer;
    size_t asked;
    bool opens;
  } cases[] = {
      {"TrvEd", "true", false, 1, false}, {"trved", "TRUE", true, 1, true}, {"TrvEd", "false", false, 0, true},
      {"TrvEd", nullptr, false, 0, true}, {"Viewer", "true", false, 0, true},
  };
  for (const Case& c : cases) {
    mApp.name = c.app;
    mBoxes.questions.clear();
    mBoxes.answer = c.answer;
    WriteTws("RootFolder=" + mRoot + "\r\n" + (c.noEdit ? std::string("NoEdit=") + c.noEdit + "\r\n" : ""));
    EXPECT_EQ(mWorkspace->OrbWorkspaceLoad(mTws.c_str()), c.opens) << c.app << " " << (c.noEdit ? c.noEdit : "-");
    EXPECT_EQ(mBoxes.questions.size(), c.asked) << c.app;
    EXPECT_EQ(ChildNames(mWorkspace).empty(), !c.opens);
    if (c.asked) {
      EXPECT_NE(mBoxes.questions[0].find("marked as \"NoEdit\""), std::string::npos);
    }
  }
}

// Every file and folder (on disk) of a folder below it, by its path there: a
// file's bytes, "<folder>" or "<link to ...>". Links are not followed.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> held;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string below = fs::relative(it->path(), folder).string();
    if (it->is_symlink())
      held[below] = "<link to " + fs::read_symlink(it->path()).string() + ">";
    else if (it->is_directory())
      held[below] = "<folder>";
    else
      held[below] = ReadText(it->path().string());
  }
  return held;
}

// A workspace file lying outside the root it names is a copy's exactly when a
// folder at or above it holds any of the root's .orb files at the same place below
// it, reached as the scan reaches files (through folders, never links to them),
// whatever else either folder holds, names in other letters being one name as the
// disk's look-ups take them. Each entry of the root, read from the disk, makes
// copies: without it, with a folder or a file (.orb or not) more beside it in the
// copy or in the root, spelt in other letters in the copy or in the root, and a
// folder as a link to the root's. Whether the
// open asks is told from the files alone; Yes works on the copy, No on the root,
// and the open writes neither folder.
TEST_F(WorkspaceFile, ACopyIsToldByTheRootsOrbFilesAtTheirPlaces) {
  const std::string made = mTop + "/made", copy = mTop + "/copy";
  fs::copy(mRoot, made, fs::copy_options::recursive);
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(made))
    entries.push_back(fs::relative(entry.path(), made).string());
  std::sort(entries.begin(), entries.end());
  ASSERT_GE(entries.size(), 6u);

  struct Variant {
    std::string what;
    std::function<void()> change;  // on the root and its copy, as laid out
  };
  std::vector<Variant> variants{{"a whole copy", [] {}}};
  for (const std::string& entry : entries) {
    const std::string beside = fs::path(entry).has_parent_path() ? fs::path(entry).parent_path().string() + "/" : "";
    const bool folder = fs::is_directory(made + "/" + entry);
    variants.push_back({"the copy without " + entry, [=, this] { fs::remove_all(copy + "/" + entry); }});
    variants.push_back({"only " + entry + " in the copy", [=, this] {
                          fs::remove_all(copy);
                          fs::create_directories(copy + "/" + beside);
                          fs::copy(mRoot + "/" + entry, copy + "/" + entry, fs::copy_options::recursive);
                        }});
    variants.push_back({"a folder more beside " + entry + " in the copy",
                        [=, this] { fs::create_directories(copy + "/" + beside + "More"); }});
    variants.push_back({"a file more beside " + entry + " in the copy",
                        [=, this] { WriteText(copy + "/" + beside + "more.txt", "more"); }});
    // Its last name with the letter case of each letter turned.
    std::string turned = fs::path(entry).filename().string();
    for (char& c : turned)
      c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    variants.push_back({"only " + entry + " in the copy, spelt " + turned, [=, this] {
                          fs::remove_all(copy);
                          fs::create_directories(copy + "/" + beside);
                          fs::copy(mRoot + "/" + entry, copy + "/" + beside + turned, fs::copy_options::recursive);
                        }});
    variants.push_back({"only " + entry + " in the copy, spelt " + turned + " in the root", [=, this] {
                          fs::remove_all(copy);
                          fs::create_directories(copy + "/" + beside);
                          fs::copy(mRoot + "/" + entry, copy + "/" + entry, fs::copy_options::recursive);
                          fs::rename(mRoot + "/" + entry, mRoot + "/" + beside + turned);
                        }});
    variants.push_back({"a folder and an .orb file more beside " + entry + " in the root", [=, this] {
                          fs::create_directories(mRoot + "/" + beside + "More");
                          WriteText(mRoot + "/" + beside + "More.orb", "not an object file");
                        }});
    if (!folder) continue;
    variants.push_back({entry + " in the copy a link to the root's", [=, this] {
                          fs::remove_all(copy + "/" + entry);
                          fs::create_directory_symlink(mRoot + "/" + entry, copy + "/" + entry);
                        }});
    variants.push_back({"only " + entry + " in the copy, a link to the root's", [=, this] {
                          fs::remove_all(copy);
                          fs::create_directories(copy + "/" + beside);
                          fs::create_directory_symlink(mRoot + "/" + entry, copy + "/" + entry);
                        }});
    variants.push_back({"only " + entry + " in the copy, and in the root a link to it", [=, this] {
                          fs::remove_all(copy);
                          fs::create_directories(copy + "/" + beside);
                          fs::copy(mRoot + "/" + entry, copy + "/" + entry, fs::copy_options::recursive);
                          fs::remove_all(mRoot + "/" + entry);
                          fs::create_directory_symlink(copy + "/" + entry, mRoot + "/" + entry);
                        }});
  }

  // The oracle: a root .orb file (found without following links) whose place in
  // the copy is a file reached through folders that are no links, each name
  // matched by any entry that spells it in other letters.
  const auto spelt = [](const fs::path& folder, const fs::path& name) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error))
      if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0) found.push_back(e.path());
    return found;
  };
  const auto holdsAnOrbOfTheRoot = [&] {
    for (auto it = fs::recursive_directory_iterator(mRoot); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() || name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".orb") != 0) continue;
      std::vector<fs::path> reached{copy};
      const fs::path below = fs::relative(it->path(), mRoot);
      for (auto part = below.begin(); part != below.end(); ++part) {
        const bool last = std::next(part) == below.end();
        std::vector<fs::path> next;
        for (const fs::path& at : reached)
          for (const fs::path& entry : spelt(at, *part))
            if (last ? fs::exists(entry) && !fs::is_directory(entry) : fs::is_directory(fs::symlink_status(entry)))
              next.push_back(entry);
        reached = next;
      }
      if (!reached.empty()) return true;
    }
    return false;
  };

  size_t asked = 0, notAsked = 0;
  for (const Variant& v : variants)
    for (const bool answer : {true, false}) {
      SCOPED_TRACE(v.what + (answer ? ", Yes" : ", No"));
      fs::remove_all(mRoot);
      fs::remove_all(copy);
      fs::copy(made, mRoot, fs::copy_options::recursive);
      fs::copy(made, copy, fs::copy_options::recursive);
      v.change();
      const std::string tws = copy + "/Other.tws";
      fs::create_directories(copy);
      WriteText(tws, "[Workspace]\r\nRootFolder=" + mRoot + "\r\n");
      const bool copied = holdsAnOrbOfTheRoot();
      const std::map<std::string, std::string> root = FolderBytes(mRoot), copyBytes = FolderBytes(copy);
      mBoxes.questions.clear();
      mBoxes.answer = answer;
      ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(tws.c_str())) << mWorkspace->OrbWorkspaceGetLoadFailure();
      ASSERT_EQ(mBoxes.questions.size(), copied ? 1u : 0u);
      (copied ? asked : notAsked) += 1;
      if (copied) {
        EXPECT_NE(mBoxes.questions[0].find("\"" + mRoot + "\""), std::string::npos) << mBoxes.questions[0];
        EXPECT_NE(mBoxes.questions[0].find("\"" + copy + "\""), std::string::npos) << mBoxes.questions[0];
      }
      EXPECT_EQ(std::string(mWorkspace->OrbWorkspaceGetRoot()), copied && answer ? copy : mRoot);
      EXPECT_EQ(FolderBytes(mRoot), root);
      EXPECT_EQ(FolderBytes(copy), copyBytes);
    }
  // Both outcomes were reached.
  EXPECT_GT(asked, 0u);
  EXPECT_GT(notAsked, 0u);
}

// A root with no .orb file has only its layout to tell a copy by: its folders at
// every depth and where it holds a workspace file, by any name, names in other
// letters as one; or the same .tws files and folders by name. A layout a folder
// holds only in part (one common folder, "Textures"), or an empty one, is no
// evidence. A workspace file kept beside its root r, which holds r/Body.orb and
// Body.orb, is no copy of it, though r/Body.orb is there below the workspace
// file's folder: the root is not taken for a copy of itself. A workspace file
// below its root is a copy's when a folder between holds the rest of the root
// again (copied into its own root), and no other's (the root's own file kept in
// one of its folders).
TEST_F(WorkspaceFile, ARootWithoutOrbFilesAndOneBesideItsWorkspaceFile) {
  // Lays out the folders (below mTop) and workspace files named, the last of
  // which names `root`: "F/" a folder, "F.tws" a workspace file naming `root`.
  const auto lay = [this](const std::string& root, const std::vector<std::string>& entries) {
    std::string tws;
    for (const std::string& entry : entries) {
      if (entry.back() == '/') {
        fs::create_directories(mTop + "/" + entry);
        continue;
      }
      fs::create_directories(fs::path(mTop + "/" + entry).parent_path());
      tws = mTop + "/" + entry;
      WriteText(tws, "[Workspace]\r\nRootFolder=" + mTop + "/" + root + "\r\n");
    }
    return tws;
  };
  // The workspace of mRoot (.orb files in it and below) copied into its folder
  // `into`, as `cp -r ws ws.tmp && mv ws.tmp ws/<into>` leaves it; gives the
  // copy's workspace file, renamed to `name`.
  const auto copyInside = [this](const std::string& into, const std::string& name) {
    WriteText(mRoot + "/W.tws", "[Workspace]\r\nRootFolder=" + mRoot + "\r\n");
    fs::copy(mRoot, mTop + "/ws.tmp", fs::copy_options::recursive);
    fs::create_directories(fs::path(mRoot + "/" + into).parent_path());
    fs::rename(mTop + "/ws.tmp", mRoot + "/" + into);
    fs::rename(mRoot + "/" + into + "/W.tws", mRoot + "/" + into + "/" + name);
    return mRoot + "/" + into + "/" + name;
  };
  struct Case {
    const char* what;
    std::function<std::string()> make;  // lays out the folders, gives the workspace file
    std::string offered;                // the folder the question offers, below mTop; "" asks nothing
  } cases[] = {
      {"a copy of a root holding no .orb file",
       [this] {
         const std::string empty = mTop + "/empty", copy = mTop + "/emptycopy";
         fs::create_directories(empty + "/Textures");
         WriteText(empty + "/W.tws", "[Workspace]\r\nRootFolder=" + empty + "\r\n");
         fs::copy(empty, copy, fs::copy_options::recursive);
         return copy + "/W.tws";
       },
       "emptycopy"},
      {"the root beside its workspace file holds a folder of its own name",
       [this] {
         const std::string apart = mTop + "/apart", root = apart + "/r";
         fs::create_directories(root + "/r");
         fs::copy_file(mRoot + "/Body.orb", root + "/r/Body.orb");
         fs::copy_file(mRoot + "/Body.orb", root + "/Body.orb");  // at r/Body.orb below the workspace file's folder
         WriteText(apart + "/W.tws", "[Workspace]\r\nRootFolder=" + root + "\r\n");
         return apart + "/W.tws";
       },
       ""},
      // Copies of a root holding only folders, the workspace file renamed.
      {"a copy of a root of folders only, its workspace file renamed",
       [&] {
         lay("e", {"e/Textures/", "e/Meshes/Old/", "e/W.tws"});
         return lay("e", {"c/Textures/", "c/Meshes/Old/", "c/Copy.tws"});
       },
       "c"},
      {"the same, its folders spelt in other letters",
       [&] {
         lay("e", {"e/Textures/", "e/Meshes/Old/", "e/W.tws"});
         return lay("e", {"c/textures/", "c/MESHES/old/", "c/COPY.TWS"});
       },
       "c"},
      {"a copy of a root of one empty folder, its workspace file renamed",
       [&] {
         lay("e", {"e/Textures/", "e/W.tws"});
         return lay("e", {"c/Textures/", "c/Copy.tws"});
       },
       "c"},
      {"a copy of a root holding only its workspace file, by the same name",
       [&] {
         lay("e", {"e/W.tws"});
         return lay("e", {"c/w.TWS"});
       },
       "c"},
      {"a copy of a workspace file beside its root, the root's folder spelt in other letters",
       [&] {
         lay("b/data", {"b/data/", "b/W.tws"});
         fs::copy_file(mRoot + "/Body.orb", mTop + "/b/data/Body.orb");
         fs::copy(mTop + "/b", mTop + "/c", fs::copy_options::recursive);
         fs::rename(mTop + "/c/data", mTop + "/c/DATA");
         return mTop + "/c/W.tws";
       },
       "c/DATA"},
      // Must not ask: a layout held only in part, or more, or none.
      {"the root's one empty folder among others of a folder apart",
       [&] {
         lay("e", {"e/Textures/", "e/W.tws"});
         return lay("e", {"a/Textures/", "a/Meshes/", "a/Other.tws"});
       },
       ""},
      {"a folder apart holding one of the root's folders",
       [&] {
         lay("e", {"e/Textures/", "e/Meshes/", "e/W.tws"});
         return lay("e", {"a/Textures/", "a/Other.tws"});
       },
       ""},
      {"a folder apart holding as many folders, one of another name",
       [&] {
         lay("e", {"e/Textures/", "e/Meshes/", "e/W.tws"});
         return lay("e", {"a/Textures/", "a/Sounds/", "a/Other.tws"});
       },
       ""},
      {"a folder apart holding the root's folder without what is inside it",
       [&] {
         lay("e", {"e/Textures/Old/", "e/W.tws"});
         return lay("e", {"a/Textures/", "a/Other.tws"});
       },
       ""},
      {"a folder apart holding the root's folders, the root holding no workspace file",
       [&] {
         lay("e", {"e/Textures/"});
         return lay("e", {"a/Textures/", "a/Other.tws"});
       },
       ""},
      {"a root holding nothing but its workspace file, another apart",
       [&] {
         lay("e", {"e/W.tws"});
         return lay("e", {"a/Other.tws"});
       },
       ""},
      {"a root of one empty folder, its own workspace file",
       [&] { return lay("e", {"e/Textures/", "e/W.tws"}); }, ""},
      // Below the root.
      {"copied into its own root", [&] { return copyInside("backup", "W.tws"); }, "ws/backup"},
      {"copied into a folder of its own root, renamed", [&] { return copyInside("Old/backup", "Copy.tws"); },
       "ws/Old/backup"},
      {"a root of folders only copied into itself, renamed",
       [&] {
         lay("e", {"e/Textures/", "e/Meshes/", "e/W.tws"});
         return lay("e", {"e/backup/Textures/", "e/backup/Meshes/", "e/backup/Copy.tws"});
       },
       "e/backup"},
      {"a root of folders only copied into itself, a folder grown in the copy since",
       [&] {
         lay("e", {"e/Textures/", "e/W.tws"});
         return lay("e", {"e/backup/Textures/New/", "e/backup/W.tws"});
       },
       "e/backup"},
      {"the root's own workspace file in one of its folders",
       [this] {
         WriteText(mRoot + "/Models/W.tws", "[Workspace]\r\nRootFolder=" + mRoot + "\r\n");
         return mRoot + "/Models/W.tws";
       },
       ""},
      {"the root's own workspace file in a folder of tools",
       [&] {
         fs::create_directories(mRoot + "/tools");
         WriteText(mRoot + "/tools/notes.txt", "tools");
         return lay("ws", {"ws/tools/W.tws"});
       },
       ""},
      {"the root's own workspace file in a folder of tools, its files above the root too",
       [&] {
         fs::create_directories(mRoot + "/tools");
         fs::copy_file(mRoot + "/Body.orb", mTop + "/Body.orb");
         return lay("ws", {"ws/tools/W.tws"});
       },
       ""},
      {"the root's own workspace file in the folder holding all its files, one spelt alike below it",
       [&] {
         lay("e", {"e/a/a/", "e/a/W.tws"});
         fs::copy_file(mRoot + "/Body.orb", mTop + "/e/a/Body.orb");
         fs::copy_file(mRoot + "/Body.orb", mTop + "/e/a/a/Body.orb");
         return mTop + "/e/a/W.tws";
       },
       ""},
      {"a root of folders only, its own workspace file in one of them",
       [&] { return lay("e", {"e/Textures/", "e/Meshes/", "e/Meshes/W.tws"}); }, ""},
      {"the original, a copy inside it", [&] {
         copyInside("backup", "W.tws");
         return mRoot + "/W.tws";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"/empty", "/emptycopy", "/apart", "/e", "/c", "/a", "/b", "/Body.orb"})
      fs::remove_all(mTop + folder);
    for (const char* folder : {"/backup", "/Old", "/tools", "/W.tws", "/Models/W.tws"})
      fs::remove_all(mRoot + folder);
    const std::string tws = c.make();
    std::map<std::string, std::string> before = FolderBytes(mTop);
    mBoxes.questions.clear();
    mBoxes.answer = false;
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(tws.c_str())) << mWorkspace->OrbWorkspaceGetLoadFailure();
    ASSERT_EQ(mBoxes.questions.size(), c.offered.empty() ? 0u : 1u)
        << (mBoxes.questions.empty() ? "" : mBoxes.questions[0]);
    if (!c.offered.empty())
      EXPECT_NE(mBoxes.questions[0].find("the folder \"" + mTop + "/" + c.offered + "\" holds"), std::string::npos)
          << mBoxes.questions[0];
    EXPECT_EQ(FolderBytes(mTop), before);  // the open writes nothing
  }
}

// A question of the open answered No says which, and what about; a failure of
// the open is no answer.
TEST_F(WorkspaceFile, AnOpenEndedByANoSaysWhichQuestion) {
  mApp.name = "TrvEd";
  const std::string moved = mTop + "/moved";
  fs::create_directories(moved);
  struct Case {
    const char* what;
    std::string tws, text;
    bool answer;
    std::string declined;
  } cases[] = {
      {"NoEdit", mTws, "RootFolder=" + mRoot + "\r\nNoEdit=true\r\n", false,
       "it is marked \"NoEdit\", and \"Load Workspace\" was answered No"},
      {"the root gone", moved + "/W.tws", "RootFolder=" + mTop + "/gone\r\n", false,
       "its root folder \"" + mTop + "/gone\" is gone, and \"Load Workspace\" was answered No"},
      {"the root gone, Yes", moved + "/W.tws", "RootFolder=" + mTop + "/gone\r\n", true, ""},
      {"no root named", mTws, "Title=T\r\n", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(c.tws, "[Workspace]\r\n" + c.text);
    mBoxes.answer = c.answer;
    EXPECT_EQ(mWorkspace->OrbWorkspaceLoad(c.tws.c_str()), c.declined.empty() && c.answer);
    EXPECT_EQ(std::string(mWorkspace->OrbWorkspaceGetLoadDeclined()), c.declined);
  }
}

TEST_F(WorkspaceFile, ReadOnlyByDriveType) {
  WriteTws("RootFolder=" + mRoot + "\r\n");
  fs::remove(mRoot + "/broken.orb");  // its own box is not this test's
  struct Case {
    UINT drive;
    bool readOnly;
    const char* reason;
  } cases[] = {
      {DRIVE_FIXED, false, nullptr},
      {DRIVE_REMOVABLE, false, nullptr},
      {DRIVE_RAMDISK, false, nullptr},
      {DRIVE_REMOTE, true, "workspace root is on a networked\ndrive"},
      {DRIVE_CDROM, true, "workspace root is on a CD-ROM drive."},
      {DRIVE_UNKNOWN, true, "drive type is unrecognized."},
      {DRIVE_NO_ROOT_DIR, true, "drive type is unrecognized."},
  };
  for (const Case& c : cases) {
    gDriveType = c.drive;
    mBoxes.okTexts.clear();
    mBoxes.okTitles.clear();
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    EXPECT_EQ(gDriveAsked, mRoot);
    EXPECT_EQ(mWorkspace->OrbWorkspaceIsReadOnly(), c.readOnly) << c.drive;
    EXPECT_EQ(ChildNames(mWorkspace).size(), 3u);  // every file read all the same
    ASSERT_EQ(mBoxes.okTexts.size(), c.readOnly ? 1u : 0u) << c.drive;
    if (c.readOnly) {
      EXPECT_EQ(mBoxes.okTitles[0], "Read-Only Mode");
      EXPECT_EQ(mBoxes.okTexts[0].rfind("This workspace is being loaded in read-only mode.", 0), 0u);
      EXPECT_NE(mBoxes.okTexts[0].find(c.reason), std::string::npos) << mBoxes.okTexts[0];
    }
  }
}

// A link to a folder is never an item, wherever it points (back into the tree, up
// above the root or outside it), and neither is a name holding '\', whose item
// path would name another entry: each is named in the log once.
TEST_F(WorkspaceFile, FolderLinksAndNamesWithBackslashesAreLeftOut) {
  fs::create_directories(mTop + "/Outside");
  WriteText(mTop + "/Outside/Elsewhere.orb", ReadText(mRoot + "/Body.orb"));
  fs::create_directory_symlink(mRoot, mRoot + "/Models/Loop");
  fs::create_directory_symlink("..", mRoot + "/up");
  fs::create_directory_symlink(mTop + "/Outside", mRoot + "/Shared");
  WriteText(mRoot + "/Models\\Head.orb", ReadText(mRoot + "/Models/Head.orb"));
  fs::create_directories(mRoot + "/Odd\\Folder");
  WriteTws("RootFolder=" + mRoot + "\r\n");
  orbtest::LogCapture log;
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_EQ(ChildNames(mWorkspace), (std::vector<std::string>{"Body.orb", "Empty", "Models"}));
  ROrbTreeItem* models = Child(mWorkspace, "Models");
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(ChildNames(models), (std::vector<std::string>{"Head.orb", "Deep"}));
  for (const std::string left : {"/Models/Loop\"", "/up\"", "/Shared\"", "/Models\\Head.orb\"", "/Odd\\Folder\""}) {
    size_t count = 0;
    for (const std::string& line : log.lines) count += line.find(left) != std::string::npos;
    EXPECT_EQ(count, 1u) << left;
  }
  // The open's one box names each, by its path below the root, with the file that
  // did not open; an entry that would have been no item (notes.txt) is not named.
  ASSERT_EQ(mBoxes.okTitles, std::vector<std::string>{"Load Files"});
  const std::string& box = mBoxes.okTexts[0];
  EXPECT_EQ(box.rfind("6 problems reading the files:\n", 0), 0u) << box;
  for (const std::string line :
       {"Models\\Head.orb: left out of the workspace (a name holding '\\' cannot be an item)\n",
        "Odd\\Folder: left out of the workspace (a name holding '\\' cannot be an item)\n",
        "Shared: left out of the workspace (links to folders are not followed)\n",
        "up: left out of the workspace (links to folders are not followed)\n",
        "Models/Loop: left out of the workspace (links to folders are not followed)\n",
        "broken.orb: not opened (file shorter than its header); it is left out of the workspace\n"})
    EXPECT_NE(box.find(line), std::string::npos) << line << box;
}

// A folder the scan cannot enter leaves out all it holds: it is named in the box.
TEST_F(WorkspaceFile, AFolderThatCannotBeReadIsNamedInTheBox) {
  if (geteuid() == 0) GTEST_SKIP() << "root enters any folder";
  fs::permissions(mRoot + "/Models", fs::perms::none);
  WriteTws("RootFolder=" + mRoot + "\r\n");
  const bool opened = mWorkspace->OrbWorkspaceLoad(mTws.c_str());
  fs::permissions(mRoot + "/Models", fs::perms::owner_all);
  ASSERT_TRUE(opened);
  EXPECT_EQ(ChildNames(mWorkspace), (std::vector<std::string>{"Body.orb", "Empty"}));
  ASSERT_EQ(mBoxes.okTitles, std::vector<std::string>{"Load Files"});
  EXPECT_NE(mBoxes.okTexts[0].find("Models: left out of the workspace (the folder cannot be read (Permission denied))\n"),
            std::string::npos)
      << mBoxes.okTexts[0];
}

// Every value the workspace file holds comes back whole from a save and an open:
// a root whose folder name ends with a blank opens that folder, not the sibling
// without the blank, and a workspace named "Null" keeps its name.
TEST_F(WorkspaceFile, ValuesComeBackWholeFromASaveAndAnOpen) {
  // The siblings hold a file of their own, which the right root never shows.
  fs::create_directories(mTop + "/trail");
  fs::create_directories(mTop + "/lead");
  WriteText(mTop + "/trail/Sibling.orb", ReadText(mRoot + "/Body.orb"));
  WriteText(mTop + "/lead/Sibling.orb", ReadText(mRoot + "/Body.orb"));
  fs::create_directories(mTop + "/trail ");
  fs::create_directories(mTop + "/ lead");
  fs::create_directories(mTop + "/\"q\"");
  const struct {
    std::string root;
    std::string title;
    std::string textures;
  } cases[] = {
      {mTop + "/trail ", "Trail", ""},
      {mTop + "/ lead", " lead", mTop + "/trail "},
      {mRoot, "Null", ""},
      {mRoot, "trailing\t ", ""},
      {mRoot, "\"Quoted\"", ""},
      {mRoot, "'single'", ""},
      {mRoot, "\"", ""},
      {mTop + "/\"q\"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.root + "] [" + c.title + "]");
    fs::remove(mTws);
    ROrbWorkspaceFolder* made = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    made->OrbItemSetName(COrbRefString(c.title.c_str()));
    made->OrbWorkspaceSetRoot(c.root.c_str());
    made->OrbWorkspaceSetTexturesRoot(c.textures.empty() ? nullptr : c.textures.c_str());
    EXPECT_TRUE(made->OrbWorkspaceSave(mTws.c_str()));
    delete made;
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str())) << ReadText(mTws);
    EXPECT_EQ(std::string(mWorkspace->OrbItemGetName()), c.title);
    EXPECT_EQ(std::string(mWorkspace->OrbWorkspaceGetRoot()), c.root);
    EXPECT_EQ(std::string(mWorkspace->OrbWorkspaceGetTexturesRoot()), c.textures.empty() ? c.root : c.textures);
    EXPECT_EQ(Child(mWorkspace, "Sibling.orb"), nullptr) << "a sibling folder was opened";
    // A second save and open changes nothing.
    const std::string saved = ReadText(mTws);
    ASSERT_TRUE(mWorkspace->OrbWorkspaceSave(nullptr));
    EXPECT_EQ(ReadText(mTws), saved);
  }
}

// A tree deeper than the system takes a path: the scan reads what it can name and
// names in the log each folder and file it leaves out below that, as it names the
// other entries it leaves out.
TEST_F(WorkspaceFile, ATreeDeeperThanAPathNamesWhatItLeavesOut) {
  const std::string orb = ReadText(mRoot + "/Body.orb");
  // "<root>/Chain" and "/n" per level: a folder is listed with "/*.orb" after it, so
  // the deepest that can be listed is the one whose path is at most 4089 characters.
  // Three levels above it a name of 8 characters fits a path, one of 16 does not.
  const int listable = int(4089 - mRoot.size() - 6) / 2;
  const std::string longName = std::string(12, 'x') + ".orb";
  ASSERT_TRUE(folderchain::Make(mRoot + "/Chain", listable + 50,
                                {{10, {"Near.orb", orb}},
                                 {listable - 3, {"Last.orb", orb}},
                                 {listable - 3, {longName, orb}},
                                 {listable + 50, {"Bottom.orb", orb}}}));
  WriteTws("RootFolder=" + mRoot + "\r\n");
  orbtest::LogCapture log;
  const bool opened = mWorkspace->OrbWorkspaceLoad(mTws.c_str());
  int depth = 0;
  ROrbTreeItem* at = Child(mWorkspace, "Chain");
  ROrbTreeItem* near = nullptr;
  ROrbTreeItem* last = nullptr;
  for (; at; at = Child(at, "n"), ++depth) {
    if (depth == 10) near = Child(at, "Near.orb");
    if (depth == listable - 3) last = Child(at, "Last.orb");
  }
  EXPECT_TRUE(folderchain::Remove(mRoot + "/Chain"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(depth, listable + 1) << "every folder that can be listed is an item";
  EXPECT_NE(near, nullptr);
  EXPECT_NE(last, nullptr);
  size_t deeper = 0, file = 0;
  for (const std::string& line : log.lines) {
    if (line.find("Left out of the workspace, its path being longer than") == std::string::npos) continue;
    deeper += line.find(": \"n\" in \"" + mRoot + "/Chain/n/n/") != std::string::npos;
    file += line.find(": \"" + longName + "\" in \"" + mRoot + "/Chain/n/n/") != std::string::npos;
  }
  EXPECT_EQ(deeper, 1u);
  EXPECT_EQ(file, 1u);
  // The box names both, below the root.
  ASSERT_EQ(mBoxes.okTitles, std::vector<std::string>{"Load Files"});
  const std::string& box = mBoxes.okTexts[0];
  EXPECT_NE(box.find("/" + longName + ": left out of the workspace (its path is longer than the 4095 characters"),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("/n: left out of the workspace (its path is longer than the"), std::string::npos) << box;
  EXPECT_EQ(box.find(mRoot), std::string::npos) << "named below the root";
}

// Trees someone else may have planted under the root, and what must hold after the
// workspace opens.
TEST_F(WorkspaceFile, HostileTreesOpenWholeAndInTime) {
  alarm(60);  // a scan that hangs or runs away fails the test
  // Twenty levels, each holding two links to the next: 2^20 paths, 21 folders.
  std::string level = mRoot + "/Tree";
  fs::create_directory(level);
  for (int i = 0; i < 20; ++i) {
    std::string next = level + "/L";
    fs::create_directory(next);
    fs::create_directory_symlink(next, level + "/A");
    fs::create_directory_symlink(next, level + "/B");
    level = next;
  }
  // A folder deeper than 259 characters, holding a file, with a sibling after it.
  std::string deep = mRoot + "/Deep";
  while (deep.size() < 300) deep += "/Folder_with_a_long_name";
  fs::create_directories(deep);
  MakeOrb(deep.substr(mRoot.size() + 1), "Bottom.orb", "Bottom");
  fs::create_directory(mRoot + "/Zed");
  MakeOrb("Zed", "Last.orb", "Last");
  // A FIFO under a file's name.
  ASSERT_EQ(mkfifo((mRoot + "/Waiting.orb").c_str(), 0600), 0);

  WriteTws("RootFolder=" + mRoot + "\r\n");
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Child(mWorkspace, "Waiting.orb"), nullptr) << "not a file: not read";
  ASSERT_NE(Child(mWorkspace, "Zed"), nullptr) << "the sibling after the deep folder";
  EXPECT_NE(Child(Child(mWorkspace, "Zed"), "Last.orb"), nullptr);
  ROrbTreeItem* at = Child(mWorkspace, "Deep");
  while (at && !Child(at, "Bottom.orb")) at = Child(at, "Folder_with_a_long_name");
  EXPECT_NE(at, nullptr) << "the file below 259 characters is read";
  uint32_t folders = 0;
  std::function<void(ROrbTreeItem*)> count = [&](ROrbTreeItem* item) {
    for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it)
      if (ObjCast<ROrbFolder>(*it)) {
        ++folders;
        count(*it);
      }
  };
  count(Child(mWorkspace, "Tree"));
  EXPECT_LE(folders, 3u * 21u) << "each folder is read once";
  alarm(0);

  // A root whose full path passes 259 characters is refused, not taken as "".
  std::string longRoot = mTop + "/" + std::string(150, 'r') + "/" + std::string(150, 's');
  fs::create_directories(longRoot);
  // Written relative to a deep working folder, it fits the value's 255 characters.
  ASSERT_TRUE(DISK_SetCurrentFolder((mTop + "/" + std::string(150, 'r')).c_str()));
  WriteTws("RootFolder=" + std::string(150, 's') + "\r\n");
  orbtest::LogCapture log;
  EXPECT_FALSE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_TRUE(log.Contains("cannot be used"));
  mWorkspace->OrbWorkspaceSetRoot(longRoot.c_str());
  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(mWorkspace);
  file->OrbItemSetName(COrbRefString("Stray.orb"));
  orbtest::NewObject<RTestPlain>(file, "P")->OrbObjSetModified();
  EXPECT_FALSE(file->OrbFileSave());
  EXPECT_FALSE(fs::exists(std::string(DISK_GetCurrentFolder()) + "/Stray.orb")) << "nothing in the working folder";

  // A workspace file that is a link to a team's file opens through it; saving
  // writes nothing, so the link and every key of the team's file stay as they were.
  fs::create_directories(mTop + "/shared");
  const std::string team = "[Workspace]\r\nRootFolder=" + mRoot + "\r\nTitle=Team\r\nVssIniPath=" + mTop +
                           "/db/srcsafe.ini\r\nVssProjectRoot=$/Art/\r\nVssUserName=alice\r\nTeamOwn=1\r\n";
  WriteText(mTop + "/shared/team.tws", team);
  fs::remove(mTws);
  fs::create_symlink("shared/team.tws", mTws);
  mApp.args.push_back("-novss");
  orbtest::LogCapture linked;
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_STREQ(mWorkspace->OrbItemGetName(), "Team");
  mWorkspace->OrbItemSetName(COrbRefString("Renamed"));
  EXPECT_FALSE(mWorkspace->OrbWorkspaceSave(nullptr));
  EXPECT_TRUE(linked.Contains("is a link: its settings were not written"));
  EXPECT_TRUE(fs::is_symlink(mTws));
  EXPECT_EQ(fs::read_symlink(mTws), "shared/team.tws");
  EXPECT_EQ(ReadText(mTop + "/shared/team.tws"), team);
}

// A workspace file the disk cannot take: a file-size limit (its signal ignored,
// in a child so that the limit stays there) stops the save part of the way. A new
// workspace leaves no .tws at all, not even an empty one; an old one stays byte
// for byte.
TEST_F(WorkspaceFile, AWorkspaceFileTheDiskCannotTakeIsNotLeftEmptyOrCut) {
  const std::string old = "[Workspace]\r\nRootFolder=" + mRoot + "\r\nTitle=Art\r\nTexturesRoot=NULL\r\n";
  struct Case {
    const char* what;
    bool exists;
  } cases[] = {{"a new workspace", false}, {"an old workspace", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(mTws);
    if (c.exists) WriteText(mTws, old);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = {4096, 4096};
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
      mWorkspace->OrbWorkspaceSetRoot(mRoot.c_str());
      // The root fits; the title does not.
      mWorkspace->OrbItemSetName(COrbRefString(std::string(8192, 't').c_str()));
      _exit(mWorkspace->OrbWorkspaceSave(mTws.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save fails";
    if (c.exists)
      EXPECT_EQ(ReadText(mTws), old);
    else
      EXPECT_FALSE(fs::exists(mTws)) << "no half-made workspace file";
    for (const auto& entry : fs::directory_iterator(mTop))
      EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
  }
}

// The root folder ws is the project $/Art of a database that alice and bob use;
// Body.orb and Models/Head.orb are in it.
class WorkspaceSourceControl : public WorkspaceFile {
 protected:
  void SetUp() override {
    WorkspaceFile::SetUp();
    mDb = mTop + "/db";
    ASSERT_TRUE(VssStoreCreateDatabase(mDb.c_str(), "Art"));
    ASSERT_TRUE(VssStoreSetUser(mDb.c_str(), "alice", "wonder", 10));
    ASSERT_TRUE(VssStoreSetUser(mDb.c_str(), "bob", "builder", 10));
    mIni = mDb + "/srcsafe.ini";
    RVssDatabase* db = VSS_CreateDatabase(mIni.c_str(), "alice", "wonder");
    ASSERT_NE(db, nullptr);
    RVssProject* top = ObjCast<RVssProject>(db->VssDbCreateItem("$/"));
    ASSERT_NE(top, nullptr);
    RVssProject* art = top->VssProjectAddSubProject("Art", nullptr);
    ASSERT_NE(art, nullptr);
    RVssProject* models = art->VssProjectAddSubProject("Models", nullptr);
    ASSERT_NE(models, nullptr);
    delete art->VssProjectAddFile((mRoot + "/Body.orb").c_str(), "first", true, true, false, true);
    delete models->VssProjectAddFile((mRoot + "/Models/Head.orb").c_str(), "first", true, true, false, true);
    // alice's copies are found under the root.
    EXPECT_TRUE(art->VssProjectSetWorkingFolder(mRoot.c_str()));
    delete models;
    delete art;
    delete top;
    delete db;
  }

  void WriteBoundTws(const std::string& extra = "") {
    WriteTws("RootFolder=" + mRoot + "\r\nVssIniPath=" + mIni + "\r\nVssProjectRoot=$/Art/\r\nVssUserName=alice\r\n" +
             extra);
  }

  ROrbObject* Object(const char* file, const char* name) {
    ROrbFile* f = ROrbFile::StaticFindFile(mWorkspace, (mRoot + "/" + file).c_str());
    return f ? ObjCast<ROrbObject>(Child(f, name)) : nullptr;
  }

  // Runs `change` in a child process that the store's step counter kills right
  // after its `step`-th step (TRV_VSS_STOP_AFTER): true when it was killed
  // there, false when it ended first (it has fewer steps), a failure of the test
  // when it ended failing.
  bool StoppedAfter(int step, const std::function<bool()>& change) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      setenv("TRV_VSS_STOP_AFTER", std::to_string(step).c_str(), 1);
      _exit(change() ? 0 : 3);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    const bool stopped = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(stopped || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    return stopped;
  }

  std::string mDb, mIni;
};

TEST_F(WorkspaceSourceControl, CheckOutCheckInUndoGetAndAdd) {
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", "wonder"));
  WriteBoundTws();
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  ASSERT_NE(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetVssProjectRoot(), "$/Art");
  EXPECT_TRUE(mBoxes.questions.empty());

  ROrbObject* body = Object("Body.orb", "Body");
  ROrbObject* head = Object("Models/Head.orb", "Head");
  ASSERT_TRUE(body && head);
  ROrbFile* bodyFile = body->OrbObjGetFile();
  // Not checked out: no changes allowed.
  EXPECT_FALSE(body->OrbObjRequestModify());
  EXPECT_FALSE(head->OrbObjRequestModify());

  // Items map by folder names below the project root.
  RVssFile* vss = bodyFile->OrbFileCreateVssFile();
  ASSERT_NE(vss, nullptr);
  EXPECT_STREQ(vss->VssItemGetName(true), "$/Art/Body.orb");
  RVssProject* project = ObjCast<ROrbFolder>(Child(mWorkspace, "Models"))->OrbFolderCreateVssProject();
  ASSERT_NE(project, nullptr);
  EXPECT_STREQ(project->VssItemGetName(true), "$/Art/Models");
  RVssProject* rootProject = mWorkspace->OrbFolderCreateVssProject();
  ASSERT_NE(rootProject, nullptr);
  EXPECT_STREQ(rootProject->VssItemGetName(true), "$/Art");
  delete rootProject;
  EXPECT_EQ(ObjCast<ROrbFolder>(Child(mWorkspace, "Empty"))->OrbFolderCreateVssProject(), nullptr);

  // Check out: the object may change, is saved, and the change is checked in.
  ASSERT_TRUE(vss->VssFileCheckOut(nullptr, "editing", true, false));
  EXPECT_TRUE(body->OrbObjRequestModify());
  EXPECT_TRUE(body->OrbObjSetModified());
  orbtest::NewObject<RTestPlain>(bodyFile, "Arm");
  ASSERT_TRUE(bodyFile->OrbFileSave());
  EXPECT_TRUE(vss->VssFileIsDifferent(nullptr));
  ASSERT_TRUE(vss->VssFileCheckIn(nullptr, "arm added", true, false));
  EXPECT_EQ(vss->VssItemGetVersionNumber(), 2u);
  EXPECT_FALSE(body->OrbObjRequestModify());
  struct stat st;
  ASSERT_EQ(stat((mRoot + "/Body.orb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // the local copy became read-only
  const std::string saved = ReadText(mRoot + "/Body.orb");

  // Undo: the local copy returns to the stored version.
  ASSERT_TRUE(vss->VssFileCheckOut(nullptr, nullptr, false, false));
  EXPECT_TRUE(body->OrbObjRequestModify());
  WriteText(mRoot + "/Body.orb", "scribbles");
  ASSERT_TRUE(vss->VssFileUndoCheckOut(nullptr, true, false));
  EXPECT_EQ(ReadText(mRoot + "/Body.orb"), saved);
  EXPECT_FALSE(body->OrbObjRequestModify());

  // Someone else's check-out refuses changes here.
  {
    RVssDatabase* bob = VSS_CreateDatabase(mIni.c_str(), "bob", "builder");
    ASSERT_NE(bob, nullptr);
    RVssFile* bobHead = ObjCast<RVssFile>(bob->VssDbCreateItem("$/Art/Models/Head.orb"));
    ASSERT_NE(bobHead, nullptr);
    ASSERT_TRUE(bobHead->VssFileCheckOut((mTop + "/bob.orb").c_str(), "bob's", false, false));
    delete bobHead;
    delete bob;
  }
  RVssFile* vssHead = head->OrbObjGetFile()->OrbFileCreateVssFile();
  ASSERT_NE(vssHead, nullptr);
  bool mine = true;
  EXPECT_TRUE(vssHead->VssFileIsCheckedOut(&mine));
  EXPECT_FALSE(mine);
  EXPECT_FALSE(head->OrbObjRequestModify());
  TDatArray<RVssFile::SCheckout> records;
  ASSERT_EQ(vssHead->VssFileGetCheckoutInfo(records), 1u);
  EXPECT_STREQ(*records[0].userName, "bob");
  EXPECT_STREQ(*records[0].project, "$/Art/Models");
  EXPECT_GE(records[0].year, 2024);

  // Get: the newest version to its place under the root.
  WriteText(mRoot + "/Models/Head.orb", "lost");
  const char* got = vssHead->VssFileGet(nullptr, true, true);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, (mRoot + "/Models/Head.orb").c_str());
  EXPECT_NE(ReadText(mRoot + "/Models/Head.orb"), "lost");
  delete vssHead;

  // Add: a new file of the folder, kept checked out, may change at once.
  MakeOrb("Models", "Tail.orb", "Tail");
  RVssFile* added = project->VssProjectAddFile((mRoot + "/Models/Tail.orb").c_str(), "new", true, false, true, true);
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->VssItemGetName(true), "$/Art/Models/Tail.orb");
  delete added;
  RVssItemList* children = project->VssProjectCreateChildList();
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(children->VssItemListGetCount(), 2u);
  EXPECT_EQ(children->VssItemListCreateItem(2), nullptr);
  delete children;
  ROrbFile* tail = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  tail->OrbItemSetParent(Child(mWorkspace, "Models"));
  tail->OrbItemSetName(COrbRefString("Tail.orb"));
  EXPECT_TRUE(tail->OrbFileRequestModify());
  delete project;
  delete vss;

  // Files the database does not hold may change; closing drops the binding.
  ROrbFile* loose = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  loose->OrbItemSetParent(mWorkspace);
  loose->OrbItemSetName(COrbRefString("Loose.orb"));
  EXPECT_TRUE(loose->OrbFileRequestModify());
  ASSERT_FALSE(mWorkspace->OrbWorkspaceLoad((mTop + "/none.tws").c_str()));
  EXPECT_EQ(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
}

// The studio killed in a check-out, after each of the check-out's steps in turn
// (a fault the store's step counter makes), then the workspace opened again:
// the file may be edited exactly when its copy is writable and holds the store's
// newest version, and what the opening settled is said in the log.
TEST_F(WorkspaceSourceControl, ACheckOutStoppedAtEachStepIsSettledWhenTheWorkspaceOpens) {
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", "wonder"));
  WriteBoundTws();
  const std::string body = mRoot + "/Body.orb";
  const std::string stored = ReadText(body);
  const auto writable = [&] {
    struct stat st;
    return lstat(body.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
  };
  int settled = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("stopped after step " + std::to_string(step));
    ASSERT_FALSE(writable()) << "each round starts from a copy nobody holds";
    const bool stopped = StoppedAfter(step, [&] {
      RVssDatabase* db = VSS_CreateDatabase(mIni.c_str(), "alice", "wonder");
      RVssFile* file = db ? ObjCast<RVssFile>(db->VssDbCreateItem("$/Art/Body.orb")) : nullptr;
      // The studio's own check-out: exclusive, with a fresh copy.
      return file && file->VssFileCheckOut(body.c_str(), nullptr, true, false);
    });

    orbtest::LogCapture log;
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    ROrbObject* object = Object("Body.orb", "Body");
    ASSERT_NE(object, nullptr);
    const bool editable = object->OrbObjRequestModify();
    EXPECT_EQ(editable, writable()) << "the studio and the copy disagree";
    EXPECT_EQ(ReadText(body), stored);
    if (log.Contains("SourceSafe (" + mIni + "): the check-out of \"Body.orb\" stopped before " + body +
                     " was made writable: it was made so."))
      ++settled;

    // Back to a copy nobody holds, for the next round.
    if (editable) {
      RVssFile* vss = object->OrbObjGetFile()->OrbFileCreateVssFile();
      ASSERT_NE(vss, nullptr);
      EXPECT_TRUE(vss->VssFileUndoCheckOut(body.c_str(), true, false));
      delete vss;
    }
    if (!stopped) break;
    ASSERT_LT(step, 20) << "the check-out did not end";
  }
  EXPECT_EQ(settled, 1) << "once, stopped between its record and its copy, the opening mended it and said so";
}

// The studio killed in a check-in of an edit, after each of its steps in turn,
// then the workspace opened again: the edit is never lost, and the store and the
// copy agree. Either alice still holds the file, its copy writable and the edit
// in it, or the store's newest version is the edit and the copy read-only.
TEST_F(WorkspaceSourceControl, ACheckInStoppedAtEachStepKeepsTheEditWhenTheWorkspaceOpens) {
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", "wonder"));
  WriteBoundTws();
  const std::string body = mRoot + "/Body.orb";
  const auto writable = [&] {
    struct stat st;
    return lstat(body.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
  };
  int held = 0, recorded = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("stopped after step " + std::to_string(step));
    // This round's edit, a sound file of its own bytes, in alice's checked-out copy.
    const std::string object = "Edited" + std::to_string(step);
    fs::create_directories(mRoot + "/Edits");
    MakeOrb("Edits", "Body.orb", object.c_str());
    const std::string edit = ReadText(mRoot + "/Edits/Body.orb");
    fs::remove_all(mRoot + "/Edits");
    {
      RVssDatabase* db = VSS_CreateDatabase(mIni.c_str(), "alice", "wonder");
      ASSERT_NE(db, nullptr);
      RVssFile* file = ObjCast<RVssFile>(db->VssDbCreateItem("$/Art/Body.orb"));
      ASSERT_NE(file, nullptr);
      bool mine = false;
      if (!(file->VssFileIsCheckedOut(&mine) && mine)) {
        EXPECT_TRUE(file->VssFileCheckOut(body.c_str(), nullptr, true, false));
      }
      delete file;
      delete db;
    }
    ASSERT_TRUE(writable());
    WriteText(body, edit);
    const bool stopped = StoppedAfter(step, [&] {
      RVssDatabase* db = VSS_CreateDatabase(mIni.c_str(), "alice", "wonder");
      RVssFile* file = db ? ObjCast<RVssFile>(db->VssDbCreateItem("$/Art/Body.orb")) : nullptr;
      return file && file->VssFileCheckIn(body.c_str(), nullptr, true, false);
    });

    orbtest::LogCapture log;
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    EXPECT_EQ(ReadText(body), edit) << "the edit was lost";
    ROrbObject* edited = Object("Body.orb", object.c_str());
    ASSERT_NE(edited, nullptr) << "the copy reads as the edit";
    const bool editable = edited->OrbObjRequestModify();
    EXPECT_EQ(editable, writable()) << "the studio and the copy disagree";
    RVssFile* vss = edited->OrbObjGetFile()->OrbFileCreateVssFile();
    ASSERT_NE(vss, nullptr);
    bool mine = false;
    const bool holds = vss->VssFileIsCheckedOut(&mine) && mine;
    EXPECT_EQ(holds, editable) << "the copy is writable exactly while alice holds the file";
    if (!holds) {
      EXPECT_FALSE(vss->VssFileIsDifferent(body.c_str())) << "the store's newest version is the edit";
      ++recorded;
    } else {
      ++held;
    }
    delete vss;
    if (!stopped) break;
    ASSERT_LT(step, 30) << "the check-in did not end";
  }
  EXPECT_GT(held, 0) << "no round stopped before the check-in was recorded";
  EXPECT_GT(recorded, 1) << "no round stopped after the check-in was recorded";
}

// The studio killed in an Add File, after each of its steps in turn, then the
// workspace opened again: the new file's bytes are kept, its project lists it
// once or not at all, and it is editable exactly when it is not in the store
// (its copy writable), or in the store with a read-only copy of its one version.
TEST_F(WorkspaceSourceControl, AnAddStoppedAtEachStepLeavesOneItemOrNoneWhenTheWorkspaceOpens) {
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", "wonder"));
  WriteBoundTws();
  int outside = 0, added = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("stopped after step " + std::to_string(step));
    const std::string name = "New" + std::to_string(step);
    const std::string local = mRoot + "/" + name + ".orb";
    MakeOrb("", (name + ".orb").c_str(), name.c_str());
    const std::string made = ReadText(local);
    const bool stopped = StoppedAfter(step, [&] {
      RVssDatabase* db = VSS_CreateDatabase(mIni.c_str(), "alice", "wonder");
      RVssProject* art = db ? ObjCast<RVssProject>(db->VssDbCreateItem("$/Art")) : nullptr;
      // The studio's own Add File: a read-only copy, not kept checked out.
      return art && art->VssProjectAddFile(local.c_str(), nullptr, true, true, false, true);
    });

    orbtest::LogCapture log;
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    EXPECT_EQ(ReadText(local), made) << "the new file's bytes were lost";
    struct stat st;
    ASSERT_EQ(lstat(local.c_str(), &st), 0);
    const bool writable = st.st_mode & S_IWUSR;
    ROrbObject* object = Object((name + ".orb").c_str(), name.c_str());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->OrbObjRequestModify(), writable) << "the studio and the copy disagree";
    RVssDatabase* db = mWorkspace->OrbWorkspaceGetVssDatabase();
    ASSERT_NE(db, nullptr);
    RVssProject* art = ObjCast<RVssProject>(db->VssDbCreateItem("$/Art"));
    ASSERT_NE(art, nullptr);
    RVssItemList* children = art->VssProjectCreateChildList();
    ASSERT_NE(children, nullptr);
    int listed = 0;
    for (uint32_t i = 0; i < children->VssItemListGetCount(); ++i) {
      RVssItem* item = children->VssItemListCreateItem(i);
      ASSERT_NE(item, nullptr);
      if (std::string(item->VssItemGetName(false)) == name + ".orb") {
        ++listed;
        RVssFile* file = ObjCast<RVssFile>(item);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->VssItemGetVersionNumber(), 1u);
        EXPECT_FALSE(file->VssFileIsDifferent(local.c_str())) << "the store's version is the file's bytes";
      }
      delete item;
    }
    delete children;
    delete art;
    EXPECT_LE(listed, 1) << "the add made a second item";
    EXPECT_EQ(listed == 1, !writable) << "the copy is read-only exactly when the store holds the file";
    ++(listed ? added : outside);
    if (!stopped) break;
    ASSERT_LT(step, 30) << "the add did not end";
  }
  EXPECT_GT(outside, 0) << "no round stopped before the add was recorded";
  EXPECT_GT(added, 1) << "no round stopped after the add was recorded";
}

TEST_F(WorkspaceSourceControl, NoVssSkipsTheBinding) {
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", "wonder"));
  WriteBoundTws();
  mApp.args = {"test", "-NOVSS"};
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_EQ(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
  EXPECT_EQ(mWorkspace->OrbWorkspaceGetVssProjectRoot(), nullptr);
  EXPECT_TRUE(Object("Body.orb", "Body")->OrbObjRequestModify());
  EXPECT_EQ(Object("Body.orb", "Body")->OrbObjGetFile()->OrbFileCreateVssFile(), nullptr);
  EXPECT_TRUE(mBoxes.questions.empty());
}

TEST_F(WorkspaceSourceControl, FailedBindingAsksAndRestoresTheWorkingFolder) {
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", "wrong"));
  WriteBoundTws();
  mBoxes.answer = false;
  EXPECT_FALSE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  ASSERT_EQ(mBoxes.questions.size(), 1u);
  EXPECT_EQ(mBoxes.questions[0],
            "Unable to bind to source control project.\n\nSourceSafe: the password is not the user's.\n\nDo you want "
            "to continue to load and work disconnected?");
  EXPECT_STREQ(DISK_GetCurrentFolder(), mCwd.c_str());
  EXPECT_TRUE(ChildNames(mWorkspace).empty());
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetRoot(), "");
  EXPECT_STREQ(mWorkspace->OrbWorkspaceGetLoadDeclined(),
               "it could not be bound to its source-control project, and \"Load Workspace\" was answered No");

  // Yes works on disconnected; a project the database lacks fails the same way.
  mBoxes.answer = true;
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_EQ(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
  EXPECT_EQ(ChildNames(mWorkspace).size(), 3u);
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", "wonder"));
  WriteTws("RootFolder=" + mRoot + "\r\nVssIniPath=" + mIni + "\r\nVssProjectRoot=$/Elsewhere\r\nVssUserName=alice\r\n");
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_EQ(mBoxes.questions.size(), 3u);
  EXPECT_EQ(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
  // Without both the settings file and the project there is nothing to bind.
  WriteTws("RootFolder=" + mRoot + "\r\nVssIniPath=" + mIni + "\r\nVssProjectRoot=NULL\r\n");
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_EQ(mBoxes.questions.size(), 3u);
}

// The question after a refused binding says why, in the database's words: a
// users' file that is missing (or a link to nothing) is said as such, not taken
// for a user the database lacks.
TEST_F(WorkspaceSourceControl, ARefusedBindingSaysWhy) {
  const std::string users = mDb + "/users.ini", kept = mDb + "/users.kept";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* user;
    const char* project;
    std::string why;
  } cases[] = {
      {"a wrong password", [&] { ORB_VssSetPassword(mIni.c_str(), "alice", "wrong"); }, "alice", "$/Art/",
       "the password is not the user's"},
      {"a user the database lacks", [] {}, "carol", "$/Art/", "the database has no such user"},
      {"the users' file missing", [&] { std::filesystem::rename(users, kept); }, "alice", "$/Art/",
       "the users' file " + users + " is missing"},
      {"the users' file a link to nothing",
       [&] {
         std::filesystem::rename(users, kept);
         std::filesystem::create_symlink("users.gone", users);
       },
       "alice", "$/Art/", "the users' file " + users + " is a link to nothing"},
      {"a project the database lacks", [] {}, "alice", "$/Elsewhere/", "the database has no project \"$/Elsewhere\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", "wonder"));
    c.make();
    WriteTws("RootFolder=" + mRoot + "\r\nVssIniPath=" + mIni + "\r\nVssProjectRoot=" + c.project +
             "\r\nVssUserName=" + c.user + "\r\n");
    mBoxes.questions.clear();
    mBoxes.answer = false;
    EXPECT_FALSE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
    ASSERT_EQ(mBoxes.questions.size(), 1u);
    EXPECT_EQ(mBoxes.questions[0], "Unable to bind to source control project.\n\nSourceSafe: " + c.why +
                                       ".\n\nDo you want to continue to load and work disconnected?");
    if (std::filesystem::exists(kept)) {
      std::filesystem::remove(users);
      std::filesystem::rename(kept, users);
    }
  }
}

TEST_F(WorkspaceSourceControl, PasswordsStayOutOfTheWorkspaceFile) {
  // An old workspace file with the pass phrase in clear still binds, and the
  // phrase moves to the per-user store.
  EXPECT_EQ(ORB_VssGetPassword(mIni.c_str(), "alice"), nullptr);
  WriteBoundTws("VssPassword=wonder\r\n");
  const std::string before = ReadText(mTws);
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_NE(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
  ASSERT_NE(ORB_VssGetPassword(mIni.c_str(), "alice"), nullptr);
  EXPECT_STREQ(ORB_VssGetPassword(mIni.c_str(), "alice"), "wonder");
  EXPECT_EQ(ReadText(mTws), before);  // opening writes nothing

  // The stored phrase wins over a stale one in the file.
  WriteBoundTws("VssPassword=stale\r\n");
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_NE(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);

  // Saving a bound workspace writes no pass phrase.
  WriteBoundTws();
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  ASSERT_TRUE(mWorkspace->OrbWorkspaceSave(nullptr));
  EXPECT_EQ(ReadText(mTws).find("wonder"), std::string::npos);
  EXPECT_EQ(ReadText(mTws).find("VssPassword"), std::string::npos);

  // The store keeps phrases per database and user, and forgets on request.
  EXPECT_EQ(ORB_VssGetPassword(mIni.c_str(), "bob"), nullptr);
  EXPECT_EQ(ORB_VssGetPassword((mTop + "/other/srcsafe.ini").c_str(), "alice"), nullptr);
  ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), "alice", nullptr));
  EXPECT_EQ(ORB_VssGetPassword(mIni.c_str(), "alice"), nullptr);
  EXPECT_FALSE(ORB_VssSetPassword(nullptr, "alice", "x"));
}

// A password kept in the private settings that the database refuses is stale: the
// workspace file's is tried then, and the one that binds is the one kept, said in
// the log. One the database refuses too leaves the question, naming both; a kept
// password the database takes is used, the file's left as it is.
TEST_F(WorkspaceSourceControl, AStalePasswordGivesWayToTheWorkspaceFilesAndTheOneKeptIsSaid) {
  struct Case {
    const char* what;
    const char* kept;    // in the private settings before the open
    const char* inFile;  // VssPassword of the workspace file; null: none
    bool bound;
    const char* keptAfter;
    std::string said;  // a log line, or the question's reason; "" for neither
    const char* user = "alice";
  } cases[] = {
      {"kept stale, file right", "stale", "wonder", true, "wonder",
       "the source-control password kept in your private settings for \"alice\" was refused; the workspace file's "
       "was taken, and it is now the one kept in your private settings"},
      {"kept right, file stale", "wonder", "stale", true, "wonder", ""},
      {"both refused", "stale", "older", false, "stale",
       "with the password kept in your private settings: the password is not the user's; with the workspace file's: "
       "the password is not the user's"},
      {"kept stale, no file password", "stale", nullptr, false, "stale", "the password is not the user's"},
      {"kept stale, the file's the same", "stale", "stale", false, "stale", "the password is not the user's"},
      // A log-in refused for another reason than the password is not tried again.
      {"a user the database lacks", "stale", "wonder", false, "stale", "the database has no such user", "carol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), c.user, c.kept));
    WriteTws("RootFolder=" + mRoot + "\r\nVssIniPath=" + mIni + "\r\nVssProjectRoot=$/Art/\r\nVssUserName=" + c.user +
             "\r\n" + (c.inFile ? std::string("VssPassword=") + c.inFile + "\r\n" : std::string()));
    const std::string before = ReadText(mTws);
    mBoxes.questions.clear();
    mBoxes.answer = false;
    orbtest::LogCapture log;
    EXPECT_EQ(mWorkspace->OrbWorkspaceLoad(mTws.c_str()), c.bound);
    EXPECT_EQ(mWorkspace->OrbWorkspaceGetVssDatabase() != nullptr, c.bound);
    ASSERT_NE(ORB_VssGetPassword(mIni.c_str(), c.user), nullptr);
    EXPECT_STREQ(ORB_VssGetPassword(mIni.c_str(), c.user), c.keptAfter);
    EXPECT_EQ(ReadText(mTws), before) << "opening writes nothing to the workspace file";
    if (c.bound) {
      EXPECT_TRUE(mBoxes.questions.empty());
      if (c.said.empty())
        EXPECT_FALSE(log.Contains("was refused")) << "nothing was refused";
      else
        EXPECT_TRUE(log.Contains(c.said)) << c.said;
    } else {
      ASSERT_EQ(mBoxes.questions.size(), 1u);
      EXPECT_EQ(mBoxes.questions[0], "Unable to bind to source control project.\n\nSourceSafe: " + c.said +
                                         ".\n\nDo you want to continue to load and work disconnected?");
    }
  }
}

// A pass phrase is kept for a settings file whose full path the disk functions
// take; for one a character longer it is refused with a warning naming the limit,
// never lost in silence.
TEST_F(WorkspaceSourceControl, APasswordForASettingsFileAtTheLimitIsKeptAndOnePastItIsRefusedByName) {
  std::string folder = mTop;
  while (folder.size() + 100 < 240) folder += "/" + std::string(99, 's');
  for (size_t length : {size_t(259), size_t(260)}) {
    SCOPED_TRACE(length);
    const std::string ini = folder + "/" + std::string(length - folder.size() - 1 - 4, 'i') + ".ini";
    ASSERT_EQ(ini.size(), length);
    orbtest::LogCapture log;
    const bool kept = ORB_VssSetPassword(ini.c_str(), "alice", "wonder");
    if (length <= 259) {
      EXPECT_TRUE(kept);
      EXPECT_STREQ(ORB_VssGetPassword(ini.c_str(), "alice"), "wonder");
    } else {
      EXPECT_FALSE(kept);
      EXPECT_EQ(ORB_VssGetPassword(ini.c_str(), "alice"), nullptr);
      EXPECT_TRUE(log.Contains("The source-control password of \"alice\" for \"" + ini +
                               "\" cannot be kept: the settings file's full path and the user name together are "
                               "longer than the private settings take (the path at most 259 characters)"));
    }
  }
  // A pass phrase in the workspace file of such a settings file (the database
  // reached through a link at the end of the long path) still binds, and the
  // warning says it stays in the file, not that it moved.
  const std::string link = folder + "/" + std::string(60, 'l');
  fs::create_directories(folder);
  ASSERT_EQ(symlink(mDb.c_str(), link.c_str()), 0);
  const std::string ini = link + "/srcsafe.ini";
  ASSERT_GT(ini.size(), 259u);
  WriteTws("RootFolder=" + mRoot + "\r\nVssIniPath=" + ini +
           "\r\nVssProjectRoot=$/Art/\r\nVssUserName=alice\r\nVssPassword=wonder\r\n");
  orbtest::LogCapture log;
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str()));
  EXPECT_NE(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr);
  EXPECT_TRUE(log.Contains("the source-control password is kept in the workspace file and could not be moved to "
                           "your private settings"));
  EXPECT_FALSE(log.Contains("it was moved"));
}

// A pass phrase is read back whole, however long: one of 256 characters or more
// bound the workspace once and was then read back cut, so that every later
// open failed to bind.
TEST_F(WorkspaceSourceControl, LongPasswordsBindTheWorkspaceAtEveryOpen) {
  struct Case {
    size_t length;
    bool inFile;  // first given in the workspace file (moved to the store), else stored
  } cases[] = {{255, false}, {256, false}, {300, false}, {300, true}, {1500, false}, {5000, true}};
  for (const Case& c : cases) {
    std::string password;
    for (size_t i = 0; i < c.length; ++i) password += char('!' + i % 90);
    const std::string user = "long" + std::to_string(c.length) + (c.inFile ? "f" : "s");
    ASSERT_TRUE(VssStoreSetUser(mDb.c_str(), user.c_str(), password.c_str(), 10)) << user;
    if (!c.inFile) {
      ASSERT_TRUE(ORB_VssSetPassword(mIni.c_str(), user.c_str(), password.c_str())) << user;
    }
    WriteTws("RootFolder=" + mRoot + "\r\nVssIniPath=" + mIni + "\r\nVssProjectRoot=$/Art/\r\nVssUserName=" + user +
             "\r\n" + (c.inFile ? "VssPassword=" + password + "\r\n" : std::string()));
    const std::string before = ReadText(mTws);
    for (int open = 1; open <= 3; ++open) {
      ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(mTws.c_str())) << user << " open " << open;
      EXPECT_NE(mWorkspace->OrbWorkspaceGetVssDatabase(), nullptr) << user << " open " << open;
      EXPECT_TRUE(mBoxes.questions.empty()) << user << " open " << open << ": " << mBoxes.questions[0];
      const char* stored = ORB_VssGetPassword(mIni.c_str(), user.c_str());
      ASSERT_NE(stored, nullptr) << user;
      EXPECT_EQ(std::string(stored), password) << user;
    }
    EXPECT_EQ(ReadText(mTws), before) << user;
  }
}

}  // namespace
