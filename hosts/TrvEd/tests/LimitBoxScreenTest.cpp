// The refusals of a file name no save can hold, of a rename past the path limit,
// of typed numbers no float holds and of a text longer than the input box holds,
// a report longer than a box's text was once cut at, and the box of a registry
// another program keeps locked, on a screen: the box is drawn on the private X
// server as the window layer composes it, and a person's click on its OK button
// (XTest, at the button's place on the screen) answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/DatTree.h"
#include "Core/WinResources.h"
#include "Editor/EdDialogEditObject.h"
#include "Editor/EdMain.h"
#include "Ent/OrbScripts.h"
#include "Ent/OrbScriptsDialog.h"
#include "Editor/EdPrefs.h"
#include "Editor/MeshGenerators.h"
#include "Orb/OrbDisk.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "StudioScreen.h"
#include "d3d8/FramePng.h"
#include "win32/FileLock.h"
#include "win32/Registry.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace TRV;

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class LimitBoxScreenTest : public trvedtest::StudioScreenTest {
 protected:
  // The box as the X server shows it, as 0xAARRGGBB pixels, the top row first.
  std::vector<uint32_t> OnScreen(HWND hwnd, int& width, int& height) {
    win32::FlushDisplay();
    XSync(x, False);
    RECT r{};
    GetWindowRect(hwnd, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < width; ++i) pixels.push_back(0xFF000000u | uint32_t(XGetPixel(image, i, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
  }
  // How many pixels of `shot` (the box on the screen) differ from the box as the
  // window layer composed it; `ink` receives how many differ from its background.
  static int OffComposed(HWND box, const std::vector<uint32_t>& shot, int width, int height, int& ink) {
    const win32::Surface composed = win32::ComposeWindow(box);
    int differing = 0;
    ink = 0;
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < width; ++i) {
        const uint32_t p = shot[size_t(y) * width + i];
        const COLORREF screen = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        differing += screen != composed.At(i, y);
        ink += screen != composed.At(2, height / 2);
      }
    return differing;
  }
};

}  // namespace

// Each refusal box names the limit on its first line, which the box shows whole
// whatever the paths after it; the person's click on OK is its answer.
TEST_F(LimitBoxScreenTest, TheBoxesNamingTheLimitsAreDrawnAndAnsweredByAClickOnOk) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ROrbWorkspaceFolder* workspace = ED_GetWorkspace();
  // A folder whose path runs past 259 characters, in the tree only.
  ROrbTreeItem* deep = workspace;
  for (int i = 0; i < 5; ++i) {
    ROrbFolder* level = new ROrbFolder;
    level->OrbItemSetParent(deep);
    level->OrbItemSetName(COrbRefString(("Level" + std::string(50, char('a' + i))).c_str()));
    deep = level;
  }
  // As the boxes show it: with one separator.
  const std::string deepPath = *ORB_SlashName(*deep->OrbItemGetFullName(true));
  const std::string tooLong(251, 'n');
  // A file to generate in, in the tree only.
  ROrbFile* shapes = new ROrbFile;
  shapes->OrbItemSetParent(workspace);
  shapes->OrbItemSetName(COrbRefString("Shapes.orb"));
  // An object whose name makes a Duplicate proposal one past the input box.
  ROrbFile* props = new ROrbFile;
  props->OrbItemSetParent(workspace);
  props->OrbItemSetName(COrbRefString("Props.orb"));
  ASSERT_TRUE(MESH_CreateCube(props, "Prop", 1.0f));
  ROrbTreeItem* prop = props->TreeGetFirstChild();
  ASSERT_NE(prop, nullptr);
  prop->OrbItemSetName(COrbRefString(std::string(251, 'p').c_str()));
  const uint32_t propObjects = props->TreeGetChildCount();
  const std::string alertCaption = std::string(LIB_GetAppName(true)) + " - Alert";
  struct Case {
    const char* what;
    RObject* item;
    const char* command;
    std::vector<std::string> typed;  // into the input boxes before the refusal
    bool askedAgain;         // the name box comes back after the refusal
    const char* caption;
    std::string text;        // the refusal
    const char* screenshot;  // written to build/hosts/TrvEd.build/screenshots
    bool alert = false;      // an error in the log, shown as the running studio shows it: an alert box
  } cases[] = {
      {"a new file's name no save can hold", workspace, "EditFolderNewFile", {tooLong}, true, "New File",
       "The name \"nnnnnnnnnnnnnnnnnnnn...\" has 255 characters; a file name may hold at most 229.",
       "name-limit-box.png"},
      {"a rename under a path past the limit", deep, "EditRename", {"Moved"}, false, "Rename Folder",
       "Unable to rename folder: the path is longer than the 259 characters a path may hold.\n\"" + deepPath +
           "\" to \"" + deepPath.substr(0, deepPath.rfind('/') + 1) + "Moved\"",
       "path-limit-box.png"},
      {"a cube's side no float holds", shapes, "CreateCube", {"Crate", "1e39"}, false, "Create Cube",
       "The size 1e39 is outside the range -3.40282e+38 to 3.40282e+38; nothing is made.",
       "size-limit-box.png"},
      {"a scale no float holds", shapes, "TempFileCommand", {"1e39"}, false, "Scale",
       "The scale 1e39 is outside the range -3.40282e+38 to 3.40282e+38; no scale is changed.", "scale-limit-box.png"},
      {"a Duplicate proposal longer than the input box holds", prop, "EditDuplicate", {}, false,
       alertCaption.c_str(),
       "[Error] Duplicate Object: the text to change is 256 characters long, longer than the 255 characters the "
       "input box holds; it was left as it is\n",
       "input-limit-box.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t shown = MessageBoxes().size();
    int width = 0, height = 0, differing = -1, ink = 0;
    std::vector<uint32_t> shot;
    bool clicked = false;
    for (const std::string& typed : c.typed)
      win32::ScriptedUser::Queue(win32::user::Type(IDC_WIN_INPUT_EDIT, typed), win32::user::Click(IDOK));
    win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
      shot = OnScreen(box, width, height);
      // What the screen shows is the box as composed, and it holds text.
      differing = OffComposed(box, shot, width, height, ink);
      // The person clicks the OK button where it is on the screen.
      clicked = Click(box, IDOK);
    }));
    if (c.askedAgain) win32::ScriptedUser::Queue(win32::user::Click(IDCANCEL));
    const uint32_t flags = LOG_GetFlags();
    const LogAlertBoxFunc alertBox = c.alert ? LOG_SetAlertBox(&MessageBoxA) : nullptr;
    if (c.alert) LOG_SetLevel(LOG_GetLevel(), flags | LOG_FLAG_ALERT);
    const bool ran = c.item->ExecuteCommandf("%s", c.command);
    if (c.alert) {
      LOG_SetLevel(LOG_GetLevel(), flags);
      LOG_SetAlertBox(alertBox);
    }
    ASSERT_TRUE(ran);
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);

    ASSERT_TRUE(clicked);
    ASSERT_GT(width, 0);
    EXPECT_EQ(differing, 0) << "the screen shows the box as it was composed";
    EXPECT_GT(ink, 200) << "the box's text is drawn";
    const std::string screenshots = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
    mkdir(screenshots.c_str(), 0755);
    EXPECT_TRUE(d3d8::WritePng(screenshots + "/" + c.screenshot, width, height, shot.data()));

    const std::vector<win32::ShownBox> boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), shown + 1);
    EXPECT_EQ(boxes.back().caption, c.caption);
    EXPECT_EQ(boxes.back().text, c.text);
    EXPECT_EQ(boxes.back().answer, IDOK) << "the click on the screen answered it";
  }
  EXPECT_EQ(workspace->TreeGetChildCount(), 3u) << "no file was made";
  EXPECT_EQ(props->TreeGetChildCount(), propObjects) << "no object was duplicated";
  EXPECT_EQ(shapes->TreeGetChildCount(), 0u) << "no cube was made";
  EXPECT_STREQ(deep->OrbItemGetName(), ("Level" + std::string(50, 'e')).c_str());
}

// The report of a Save All of 40 files with long names, far past the size a box's
// text was once cut at, is drawn on the screen with a row for every file (a list
// that scrolls, the box being taller than the screen), and a person's click on OK
// answers it.
TEST_F(LimitBoxScreenTest, TheSaveAllReportShowsEveryFileSaved) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ROrbWorkspaceFolder* workspace = ED_GetWorkspace();
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back(std::string(100, 'n') + (i < 10 ? "0" : "") + std::to_string(i) + ".orb");
    ROrbFile* file = new ROrbFile;
    file->OrbItemSetParent(workspace);
    file->OrbItemSetName(COrbRefString(names.back().c_str()));
    file->OrbFileSetModified();
  }
  std::vector<std::string> rows;
  int width = 0, height = 0, differing = -1, ink = 0;
  bool clicked = false;
  win32::ScriptedUser::Queue(win32::user::Answer(IDYES));
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
    std::vector<uint32_t> shot = OnScreen(box, width, height);
    differing = OffComposed(box, shot, width, height, ink);
    const std::string screenshots = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
    mkdir(screenshots.c_str(), 0755);
    EXPECT_TRUE(d3d8::WritePng(screenshots + "/save-all-report.png", width, height, shot.data()));
    // The rows the person scrolls through.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      const LRESULT count = SendMessageA(child, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        std::string row(size_t(std::max<LRESULT>(SendMessageA(child, LB_GETTEXTLEN, WPARAM(i), 0), 0)), '\0');
        SendMessageA(child, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(row.data()));
        rows.push_back(row.c_str());
      }
    }
    clicked = Click(box, IDOK);
  }));
  ASSERT_TRUE(workspace->ExecuteCommandf("EditFolderSaveAll"));
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(differing, 0) << "the screen shows the box as it was composed";
  EXPECT_GT(ink, 200) << "the box's text is drawn";
  // Every saved file has its row, the last one too: the rows are the report's
  // lines as the box wraps them, so each name is looked for in the rows joined.
  std::string shown;
  for (const std::string& row : rows) shown += row;
  for (const std::string& name : names) EXPECT_NE(shown.find(name), std::string::npos) << name;
  EXPECT_EQ(shown.rfind("40 file(s) were saved:", 0), 0u) << shown.substr(0, 80);
  const std::vector<win32::ShownBox> boxes = MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, "Save Folder");
  EXPECT_EQ(boxes.back().answer, IDOK) << "the click on the screen answered it";
}

// A preference written while another program keeps the registry's lock (this
// test, holding it): after the bounded wait the Preferences box names the lock and
// says nothing was changed, drawn on the screen as composed, and a person's click
// on OK answers it. The registry file stays as it was.
TEST_F(LimitBoxScreenTest, TheBoxOfARegistryAnotherProgramKeepsNamesItsLockAndIsAnsweredByAClick) {
  Init();
  const std::string registry = mFolder + "/registry";
  ASSERT_TRUE(RegStoreUseFile(registry.c_str()));
  win32::SetFileLockWait(0.3);
  // A write that goes through first: the file has bytes to keep, and the box is
  // shown for the next failure.
  ASSERT_TRUE(ED_PrefSetString("LastWorkspace", "/before.tws"));
  const std::string before = FileBytes(registry);
  const int kept = open((registry + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  ASSERT_EQ(flock(kept, LOCK_EX), 0);
  const size_t shown = MessageBoxes().size();
  int width = 0, height = 0, differing = -1, ink = 0;
  bool clicked = false;
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
    std::vector<uint32_t> shot = OnScreen(box, width, height);
    differing = OffComposed(box, shot, width, height, ink);
    const std::string screenshots = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
    mkdir(screenshots.c_str(), 0755);
    EXPECT_TRUE(d3d8::WritePng(screenshots + "/registry-busy-box.png", width, height, shot.data()));
    clicked = Click(box, IDOK);
  }));
  EXPECT_FALSE(ED_PrefSetString("LastWorkspace", "/after.tws"));
  close(kept);
  win32::SetFileLockWait(-1);
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(differing, 0) << "the screen shows the box as it was composed";
  EXPECT_GT(ink, 200) << "the box's text is drawn";
  const std::vector<win32::ShownBox> boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), shown + 1);
  EXPECT_EQ(boxes.back().caption, "Preferences");
  const std::string lock = "the lock on " + registry + ".lock is held by process " + std::to_string(getpid());
  EXPECT_NE(boxes.back().text.find(lock), std::string::npos) << boxes.back().text;
  EXPECT_NE(boxes.back().text.find("Nothing was changed"), std::string::npos) << boxes.back().text;
  EXPECT_EQ(boxes.back().answer, IDOK) << "the click on the screen answered it";
  EXPECT_EQ(FileBytes(registry), before);
  RegStoreUseMemory();
}

// A scripts object of two scripts, one item each, whose saved ItemCount another
// program changed from 2 to 4: its block no longer fits its counts and is refused
// when the Edit Object dialog first reads it. A person's click on the Scripts
// page's Add button then brings the refusal's box, drawn on the screen and
// answered by a click on OK; nothing is added, and the file saved again holds the
// block as it was read.
TEST_F(LimitBoxScreenTest, AnEditOfAnObjectWhoseBlockWasRefusedIsRefusedInABoxOnTheScreen) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  const std::string path = mFolder + "/scene/Moves.orb";
  {
    ROrbWorkspaceFolder* maker = new ROrbWorkspaceFolder;
    maker->OrbWorkspaceSetRoot((mFolder + "/scene").c_str());
    ROrbFile* file = new ROrbFile;
    file->OrbItemSetName(COrbRefString("Moves.orb"));
    file->OrbItemSetParent(maker);
    auto* group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbItemSetParent(file);
    group->OrbItemSetName(COrbRefString("Grp"));
    group->OrbObjInitAttributes();
    for (const char* name : {"Walk", "Run"}) group->OrbScriptsGetData(false)->ScriptsAppend(name, nullptr)->ScriptAddItem();
    ASSERT_TRUE(file->OrbFileSave());
    delete maker;
  }
  std::string bytes = FileBytes(path);
  const auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  // The index of "ItemCount" in the string table (offset 0x14, count 0x10), then
  // its attribute record (16 bytes from the offset at 0x34, count 0x30: name,
  // value, type): the value 2 becomes 4.
  uint32_t itemCount = 0;
  for (uint32_t i = 0, at = u32(0x14); i < u32(0x10); ++i, at += uint32_t(std::strlen(bytes.c_str() + at)) + 1)
    if (std::string(bytes.c_str() + at) == "ItemCount") itemCount = i;
  ASSERT_NE(itemCount, 0u);
  bool patched = false;
  for (uint32_t i = 0; i < u32(0x30); ++i) {
    const size_t record = u32(0x34) + 16 * size_t(i);
    if (u32(record) != itemCount) continue;
    ASSERT_EQ(u32(record + 4), 2u);
    bytes[record + 4] = 4;
    patched = true;
  }
  ASSERT_TRUE(patched);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ROrbTreeItem* file = ED_GetWorkspace()->OrbItemFindChildNamed(COrbRefString("Moves.orb"), false);
  ASSERT_NE(file, nullptr);
  auto* group = ObjCast<ROrbScripts>(file->OrbItemFindChildNamed(COrbRefString("Grp"), false));
  ASSERT_NE(group, nullptr);
  // The dialog reads the block: the box that names its refusal.
  const size_t shown = MessageBoxes().size();
  win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
  ASSERT_TRUE(group->ExecuteCommandf("EditModify"));
  ASSERT_EQ(MessageBoxes().size(), shown + 1);
  EXPECT_EQ(MessageBoxes().back().caption, "Load Files");
  EXPECT_EQ(MessageBoxes().back().text.rfind("Moves.orb: the data of OrbScripts'Grp' was refused (", 0), 0u)
      << MessageBoxes().back().text;
  WDialog* dialog = nullptr;
  for (TDatTreeIter<WWindow> child(ED_GetWorkspaceWindow()); child; ++child)
    if (child->IsA(ED_ObjGetDialogClass(false)) && child->WindowGetContext() == static_cast<RObject*>(group))
      dialog = ObjCast<WDialog>(*child);
  ASSERT_NE(dialog, nullptr);
  HWND add = nullptr;
  EnumChildWindows(
      dialog->WindowGetHandle(),
      [](HWND child, LPARAM found) -> BOOL {
        if (GetDlgCtrlID(child) != int(IDC_SCR_ADD)) return TRUE;
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
      },
      LPARAM(&add));
  ASSERT_NE(add, nullptr);

  int width = 0, height = 0, differing = -1, ink = 0;
  std::vector<uint32_t> shot;
  bool clicked = false;
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
    shot = OnScreen(box, width, height);
    differing = OffComposed(box, shot, width, height, ink);
    clicked = Click(box, IDOK);
  }));
  // The dialog in front, where nothing covers it; the person clicks Add where it is
  // on the screen.
  SetWindowPos(dialog->WindowGetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  SetActiveWindow(dialog->WindowGetHandle());
  win32::FlushDisplay();
  XSync(x, False);
  win32::PumpDisplay(100);
  win32::ScriptedUser::RunUntilIdle();
  RECT r{};
  GetWindowRect(add, &r);
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_EQ(WindowFromPoint(centre), add) << "the button is where the person clicks";
  XTestFakeMotionEvent(x, -1, centre.x, centre.y, 0);
  XTestFakeButtonEvent(x, 1, True, 0);
  XTestFakeButtonEvent(x, 1, False, 0);
  XSync(x, False);
  for (int i = 0; i < 50 && win32::ScriptedUser::Pending(); ++i) {
    win32::PumpDisplay(100);
    win32::ScriptedUser::RunUntilIdle();
  }
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "the box came";
  ASSERT_TRUE(clicked);
  EXPECT_EQ(differing, 0) << "the screen shows the box as it was composed";
  EXPECT_GT(ink, 200) << "the box's text is drawn";
  const std::string screenshots = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  mkdir(screenshots.c_str(), 0755);
  EXPECT_TRUE(d3d8::WritePng(screenshots + "/refused-block-box.png", width, height, shot.data()));
  const std::vector<win32::ShownBox> boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), shown + 2);
  EXPECT_EQ(boxes.back().caption, "Scripts");
  EXPECT_EQ(boxes.back().text, std::string(*group->OrbObjGetDataRefusal()) + ".");
  EXPECT_EQ(boxes.back().text.rfind("OrbScripts'Grp' cannot be changed or copied while the workspace is open: its data "
                                    "was refused when it was read (",
                                    0),
            0u)
      << boxes.back().text;
  EXPECT_EQ(boxes.back().answer, IDOK) << "the click on the screen answered it";
  EXPECT_EQ(group->OrbScriptsGetData(false)->ScriptsGetCount(), 0u) << "no script was added";
  EXPECT_FALSE(group->OrbItemGetModified());

  // Saved all the same, the file holds the block and the counts as they were read.
  ObjCast<ROrbFile>(file)->OrbFileSetModified();
  ASSERT_TRUE(ObjCast<ROrbFile>(file)->OrbFileSave());
  EXPECT_EQ(FileBytes(path), bytes);
}
