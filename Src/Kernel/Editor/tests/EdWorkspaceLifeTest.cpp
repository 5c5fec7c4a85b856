// The main window's workspace life cycle and menu bar: opening, closing and new
// workspaces, the layout kept in the workspace file, the questions about unsaved
// changes, the exit, and the menu's checks, enabling and boxes.
#include <fstream>
#include <functional>
#include <iterator>

#include "Core/DiskBox.h"
#include "Core/LogBox.h"
#include "Core/tests/LogCapture.h"
#include "Core/tests/ToolkitTestSupport.h"
#include "EdTestSupport.h"
#include "Editor/EdDefaultLayout.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdWorkspaceWindowBase.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "View/EdRenderWindowBase.h"

using namespace TRV;
using edtest::EditorTest;
namespace user = win32::user;
using win32::ScriptedUser;

namespace {

// Each test makes two workspace files, scene and other, and only then calls Init.
class WorkspaceLifeTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    scene = MakeWorkspace("scene", "Scene");
    other = MakeWorkspace("other", "Other");
    Init();
  }
  // Gives the open workspace an unsaved change.
  void Modify() {
    // Precondition: a workspace is open. Adding a file marked modified under it must make the
    // workspace report itself modified, and the ASSERT checks that.
    ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(ED_GetWorkspace());
    file->OrbItemSetName(COrbRefString("new.orb"));
    file->OrbFileSetModified();
    ASSERT_TRUE(ED_GetWorkspace()->OrbItemGetModified());
  }
  static RECT WindowRect(WWindow* window) {
    RECT rect{};
    GetWindowRect(window->WindowGetHandle(), &rect);
    return rect;
  }
  // MapWindowPoints with a count of 2 treats the RECT as its two corner POINTs; a null target maps
  // them to screen coordinates.
  static RECT ClientRectOnScreen(WWindow* window) {
    RECT rect{};
    GetClientRect(window->WindowGetHandle(), &rect);
    MapWindowPoints(window->WindowGetHandle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }
  // Reads `key` from the [Editor] section of the workspace file at `file`.
  std::string Layout(const std::string& file, const char* key) { return edtest::ProfileValue(file, "Editor", key); }
  // Both helpers read the main window's menu bar state for a command ID.
  bool IsGrey(UINT command) { return (GetMenuState(GetMenu(MainHwnd()), command, MF_BYCOMMAND) & MF_GRAYED) != 0; }
  bool IsChecked(UINT command) {
    return (GetMenuState(GetMenu(MainHwnd()), command, MF_BYCOMMAND) & MF_CHECKED) != 0;
  }

  std::string scene, other;
};

// The exact text of the Close Workspace question for the workspace titled "Scene"; the open test
// expects the same text.
constexpr const char* kCloseQuestion =
    "You have unsaved changes in this workspace.\n\nAre you sure you want to close \"Scene\"?";

}  // namespace

TEST_F(WorkspaceLifeTest, OpenMakesTheWindowsAndRemembersTheWorkspace) {
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  EXPECT_STREQ(ED_PrefGetString("LastWorkspace", nullptr), scene.c_str());
  EXPECT_EQ(Caption(), "Ed Test Studio - Scene");
  for (WWindow* window : {ED_GetWorkspaceWindow(), ED_GetEntityWindow(), ED_GetRenderWindow()}) {
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window->WindowGetHandle()));
    // Owned by the main window, not top-level windows of their own.
    EXPECT_EQ(GetWindow(window->WindowGetHandle(), GW_OWNER), MainHwnd());
  }
  char title[64];
  GetWindowTextA(ED_GetRenderWindow()->WindowGetHandle(), title, sizeof(title));
  EXPECT_STREQ(title, "(No Entity)");

  ASSERT_TRUE(Main()->WorkspaceClose());
  EXPECT_EQ(Caption(), "Ed Test Studio");
  EXPECT_EQ(ED_GetWorkspace(), nullptr);
  EXPECT_EQ(ED_GetRenderWindow(), nullptr);
  EXPECT_EQ(ED_GetEntityWindow(), nullptr);
  EXPECT_EQ(ED_GetWorkspaceWindow(), nullptr);
}

// A failed open still closes the workspace that was open, logs the reason, and leaves
// LastWorkspace naming the last workspace that did open. A null path is refused.
TEST_F(WorkspaceLifeTest, AFileThatDoesNotLoadLeavesNoWorkspace) {
  LogCapture log;
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  const std::string missing = mFolder + "/missing.tws";
  EXPECT_FALSE(Main()->WorkspaceOpen(missing.c_str()));
  EXPECT_NE(log.Text().find("Unable to open workspace \"" + missing + "\""), std::string::npos);
  EXPECT_EQ(ED_GetWorkspace(), nullptr);
  EXPECT_EQ(ED_GetRenderWindow(), nullptr);
  EXPECT_EQ(Caption(), "Ed Test Studio");
  EXPECT_STREQ(ED_PrefGetString("LastWorkspace", nullptr), scene.c_str());
  EXPECT_FALSE(Main()->WorkspaceOpen(nullptr));
}

// Workspace and entity windows are stored as outer position and size, but the render window as its
// client area on screen. Because SetWindowPos moves the outer rectangle, the render window's
// expected values are measured before closing.
TEST_F(WorkspaceLifeTest, TheLayoutIsSavedOnCloseAndRestoredOnOpen) {
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  SetWindowPos(ED_GetWorkspaceWindow()->WindowGetHandle(), nullptr, 20, 60, 250, 500, SWP_NOZORDER);
  SetWindowPos(ED_GetEntityWindow()->WindowGetHandle(), nullptr, 700, 40, 300, 600, SWP_NOZORDER);
  SetWindowPos(ED_GetRenderWindow()->WindowGetHandle(), nullptr, 300, 200, 420, 330, SWP_NOZORDER);
  const RECT renderClient = ClientRectOnScreen(ED_GetRenderWindow());
  MenuBar("File/Close Workspace");

  // For example, SetWindowPos(20, 60, 250, 500) on the workspace window must give
  // WorkspaceDialogPosX=20, PosY=60, DimX=250 and DimY=500.
  const struct {
    const char* key;
    long value;
  } expected[] = {
      {"WorkspaceDialogPosX", 20},  {"WorkspaceDialogPosY", 60},  {"WorkspaceDialogDimX", 250},
      {"WorkspaceDialogDimY", 500}, {"EntityDialogPosX", 700},    {"EntityDialogPosY", 40},
      {"EntityDialogDimX", 300},    {"EntityDialogDimY", 600},    {"RenderWindowPosX", renderClient.left},
      {"RenderWindowPosY", renderClient.top},
      {"RenderWindowDimX", renderClient.right - renderClient.left},
      {"RenderWindowDimY", renderClient.bottom - renderClient.top},
  };
  for (const auto& e : expected) EXPECT_EQ(Layout(scene, e.key), std::to_string(e.value)) << e.key;
  // The workspace section was rewritten, not lost.
  EXPECT_EQ(edtest::ProfileValue(scene, "Workspace", "Title"), "Scene");

  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  const RECT ws = WindowRect(ED_GetWorkspaceWindow());
  EXPECT_EQ(ws.left, 20);
  EXPECT_EQ(ws.top, 60);
  EXPECT_EQ(ws.right - ws.left, 250);
  EXPECT_EQ(ws.bottom - ws.top, 500);
  const RECT en = WindowRect(ED_GetEntityWindow());
  EXPECT_EQ(en.left, 700);
  EXPECT_EQ(en.bottom - en.top, 600);
  // The render window is compared by client area, because that is what its keys store.
  const RECT client = ClientRectOnScreen(ED_GetRenderWindow());
  EXPECT_EQ(client.left, renderClient.left);
  EXPECT_EQ(client.top, renderClient.top);
  EXPECT_EQ(client.right - client.left, renderClient.right - renderClient.left);
  EXPECT_EQ(client.bottom - client.top, renderClient.bottom - renderClient.top);
}

// An opening cut off before the windows took their kept placement (here the
// render window cannot be made; memory running out does the same) leaves the
// workspace file as it was when the workspace closes: the windows' default places
// are not written over the kept ones.
TEST_F(WorkspaceLifeTest, AWorkspaceCutOffWhileOpeningKeepsItsFile) {
  // EntityDialogPosY is 388 here, so the later rewrite to 40 shows that the layout was written
  // again.
  const std::string file = MakeWorkspace(
      "kept", "Kept",
      "[Editor]\r\nWorkspaceDialogPosX=20\r\nWorkspaceDialogPosY=60\r\nWorkspaceDialogDimX=250\r\n"
      "WorkspaceDialogDimY=500\r\nEntityDialogPosX=700\r\nEntityDialogPosY=388\r\nEntityDialogDimX=300\r\n"
      "EntityDialogDimY=600\r\n");
  // Reads the whole file as raw bytes, so the comparison after the close is byte for byte.
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes();
  // Making device creation fail stops the opening at the render window; the open throws and leaves
  // a workspace set.
  d3d8::FailCall("CreateDevice");
  EXPECT_THROW(Main()->WorkspaceOpen(file.c_str()), edtest::FatalError);
  d3d8::ClearFailures();
  ASSERT_NE(ED_GetWorkspace(), nullptr);  // cut off half way, as memory running out leaves it
  // A workspace whose opening did not finish refuses to save its layout.
  EXPECT_FALSE(Main()->WorkspaceSaveLayout());
  ASSERT_TRUE(Main()->WorkspaceClose());
  EXPECT_EQ(bytes(), before);

  // Opened to the end, the same workspace writes its layout again.
  ASSERT_TRUE(Main()->WorkspaceOpen(file.c_str()));
  // After a complete open, moving the entity window to y 40 and closing replaces the kept 388.
  SetWindowPos(ED_GetEntityWindow()->WindowGetHandle(), nullptr, 700, 40, 300, 600, SWP_NOZORDER);
  ASSERT_TRUE(Main()->WorkspaceClose());
  EXPECT_EQ(Layout(file, "EntityDialogPosY"), "40");
}

TEST_F(WorkspaceLifeTest, MissingOrUnusableLayoutKeysGiveADefaultPlacementThatShowsEveryWindow) {
  // Each window's keys: all four sound, or one way of being unusable. A sound
  // placement of one window (here under the render window's default place) is
  // kept beside the default placement of the others.
  const std::string kSoundWorkspace =
      "WorkspaceDialogPosX=500\r\nWorkspaceDialogPosY=560\r\nWorkspaceDialogDimX=600\r\nWorkspaceDialogDimY=400\r\n";
  struct Case {
    const char* what;
    std::string editor;   // the section's keys
    bool keptWorkspace;   // the workspace window keeps 500, 560, 600 x 400
  } cases[] = {
      {"first start", "", false},
      {"zero sizes", "RenderWindowPosX=0\r\nRenderWindowPosY=0\r\nRenderWindowDimX=0\r\nRenderWindowDimY=300\r\n"
                     "WorkspaceDialogPosX=0\r\nWorkspaceDialogPosY=0\r\nWorkspaceDialogDimX=0\r\nWorkspaceDialogDimY=0\r\n"
                     "EntityDialogPosX=0\r\nEntityDialogPosY=0\r\nEntityDialogDimX=0\r\nEntityDialogDimY=0\r\n",
       false},
      {"negative and huge sizes, text",
       "WorkspaceDialogPosX=10\r\nWorkspaceDialogPosY=10\r\nWorkspaceDialogDimX=-250\r\nWorkspaceDialogDimY=500\r\n"
       "EntityDialogPosX=10\r\nEntityDialogPosY=10\r\nEntityDialogDimX=4294967295\r\nEntityDialogDimY=600\r\n"
       "RenderWindowPosX=wide\r\nRenderWindowPosY=10\r\nRenderWindowDimX=640\r\nRenderWindowDimY=480\r\n",
       false},
      {"off every screen, one sound",
       kSoundWorkspace + "EntityDialogPosX=5000\r\nEntityDialogPosY=40\r\nEntityDialogDimX=490\r\nEntityDialogDimY=636\r\n"
                         "RenderWindowPosX=-2000\r\nRenderWindowPosY=-3000\r\nRenderWindowDimX=640\r\nRenderWindowDimY=480\r\n",
       true},
      {"only the workspace kept", kSoundWorkspace, true},
  };
  // Screen bounds from the system metrics, with the origin at 0, 0.
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own file, layout0 to layout4, so no case reads a layout written by
    // another. An empty key set gives a file with no [Editor] section at all.
    const std::string file =
        MakeWorkspace("layout" + std::to_string(n++), "Layout", c.editor.empty() ? "" : "[Editor]\r\n" + c.editor);
    ASSERT_TRUE(Main()->WorkspaceOpen(file.c_str()));
    // Below the main window's menu bar, where none covers its menus.
    const RECT mainClient = ClientRectOnScreen(Main());
    // Every window must be visible, at least 200 by 200, within the screen and below the main
    // window's client top, and no two windows may overlap.
    WWindow* const windows[3] = {ED_GetWorkspaceWindow(), ED_GetEntityWindow(), ED_GetRenderWindow()};
    RECT rects[3];
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(windows[i], nullptr);
      EXPECT_TRUE(IsWindowVisible(windows[i]->WindowGetHandle()));
      rects[i] = WindowRect(windows[i]);
      EXPECT_GE(rects[i].right - rects[i].left, 200) << i;
      EXPECT_GE(rects[i].bottom - rects[i].top, 200) << i;
      EXPECT_GE(rects[i].left, screen.left) << i;
      EXPECT_GE(rects[i].top, mainClient.top) << i;
      EXPECT_LE(rects[i].right, screen.right) << i;
      EXPECT_LE(rects[i].bottom, screen.bottom) << i;
    }
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) {
        RECT both{};
        EXPECT_FALSE(IntersectRect(&both, &rects[i], &rects[j])) << i << " covers " << j;
      }
    // The render window's client area is 640 x 480 in every case, including those whose render
    // keys are zero or unusable.
    RECT client{};
    GetClientRect(ED_GetRenderWindow()->WindowGetHandle(), &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    // The entity window is not sizable: it keeps its template's 242 x 305 units.
    GetClientRect(ED_GetEntityWindow()->WindowGetHandle(), &client);
    EXPECT_EQ(client.right, 484);
    EXPECT_EQ(client.bottom, 610);
    // Only the cases that carry the sound workspace keys expect 500, 560 and 600 x 400 to survive
    // beside the other windows' default placements.
    if (c.keptWorkspace) {
      EXPECT_EQ(rects[0].left, 500);
      EXPECT_EQ(rects[0].top, 560);
      EXPECT_EQ(rects[0].right - rects[0].left, 600);
      EXPECT_EQ(rects[0].bottom - rects[0].top, 400);
    }
    ASSERT_TRUE(Main()->WorkspaceClose());
  }
}

// A placement kept at another screen size that reaches past this screen, or over
// the main window's menu bar, is moved onto the screen below the menu bar whole,
// and cut where it is larger than that; the render window's kept client area
// moves with its frame.
TEST_F(WorkspaceLifeTest, AKeptPlacementPartlyOffTheScreenIsMovedAndCutToLieOnIt) {
  // bar is the screen y of the main window's client top, that is, the bottom of the menu bar.
  // frame is the border of a tool window around an empty client, so frame.left and frame.top come
  // out negative.
  const LONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  POINT clientTop{0, 0};
  ASSERT_TRUE(ClientToScreen(MainHwnd(), &clientTop));
  const LONG bar = clientTop.y;  // the menu bar's bottom
  ASSERT_GT(bar, 0);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_TOOLWINDOW);
  // Worked cases: an entity window at y 500 and 636 high is moved up to height - 636, keeping x
  // 700 and its 490 width (right edge 1190). A 400 wide window at x 1100 goes to width - 400, and
  // y -100 goes to bar. One of 3000 x 2000 is cut to the whole area below the bar. The render keys
  // give a client area at 0, 300 of 640 x 480; the frame around it then starts left of 0, so it is
  // shifted to 0.
  struct Case {
    const char* what;
    std::string keys;
    int window;     // 0 workspace, 1 entity, 2 render (its outer rectangle)
    RECT expected;  // outer rectangle
  } cases[] = {
      {"the entity window below the bottom",
       "EntityDialogPosX=700\r\nEntityDialogPosY=500\r\nEntityDialogDimX=490\r\nEntityDialogDimY=636\r\n", 1,
       RECT{700, height - 636, 1190, height}},
      {"the workspace window past the right and above the top",
       "WorkspaceDialogPosX=1100\r\nWorkspaceDialogPosY=-100\r\nWorkspaceDialogDimX=400\r\n"
       "WorkspaceDialogDimY=600\r\n",
       0, RECT{width - 400, bar, width, bar + 600}},
      {"the workspace window over the menu bar",
       "WorkspaceDialogPosX=0\r\nWorkspaceDialogPosY=15\r\nWorkspaceDialogDimX=300\r\nWorkspaceDialogDimY=500\r\n", 0,
       RECT{0, bar, 300, bar + 500}},
      {"the workspace window larger than the screen",
       "WorkspaceDialogPosX=-40\r\nWorkspaceDialogPosY=10\r\nWorkspaceDialogDimX=3000\r\n"
       "WorkspaceDialogDimY=2000\r\n",
       0, RECT{0, bar, width, height}},
      {"the render window's frame past the left",
       "RenderWindowPosX=0\r\nRenderWindowPosY=300\r\nRenderWindowDimX=640\r\nRenderWindowDimY=480\r\n", 2,
       RECT{0, 300 + frame.top, 640 + frame.right - frame.left, 780 + frame.bottom}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own file, fit0 to fit4.
    const std::string file = MakeWorkspace("fit" + std::to_string(n++), "Fit", "[Editor]\r\n" + c.keys);
    ASSERT_TRUE(Main()->WorkspaceOpen(file.c_str()));
    WWindow* const windows[3] = {ED_GetWorkspaceWindow(), ED_GetEntityWindow(), ED_GetRenderWindow()};
    ASSERT_NE(windows[c.window], nullptr);
    const RECT r = WindowRect(windows[c.window]);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    ASSERT_TRUE(Main()->WorkspaceClose());
  }
}

// The default layout on screens of other sizes than the model's: a row on a wide
// one, a shared column on a narrower one, a cascade inside a small one.
TEST(DefaultLayoutTest, WindowsGoSideBySideWhereTheyFitAndStayInsideTheArea) {
  // Outer sizes of the workspace tree, entity and render windows: 408 x 828, 490 x 636 and 648 x
  // 504.
  const RECT sizes[3] = {{0, 0, 408, 828}, {0, 0, 490, 636}, {0, 0, 648, 504}};
  // Traced widths: at 1920 the tree keeps 408 and gets 1080 - 40 = 1040 in height. At 1400 it
  // takes 1400 - 490 - 648 = 262. At 1280 that would leave 142, so it sits above the entity window
  // at 490 wide and 984 - 636 = 348 high. The 800 x 670 area cascades with the tree cut to 670.
  struct Case {
    RECT area;
    bool apart;           // none over another
    LONG treeWidth, treeHeight;
  } cases[] = {
      {{0, 40, 1920, 1080}, true, 408, 1040},  // room for the tree's own width
      {{0, 40, 1400, 1024}, true, 262, 984},   // the tree takes what is left
      {{0, 40, 1280, 1024}, true, 490, 348},   // the tree above the entity window
      {{100, 30, 900, 700}, false, 408, 670},  // cascaded, cut to the area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area.right << " x " << c.area.bottom);
    RECT placed[3];
    ED_DefaultLayout(c.area, sizes, placed);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(placed[i].left, c.area.left) << i;
      EXPECT_GE(placed[i].top, c.area.top) << i;
      EXPECT_LE(placed[i].right, c.area.right) << i;
      EXPECT_LE(placed[i].bottom, c.area.bottom) << i;
      // Only when the windows lie apart must the entity and render windows keep their exact sizes.
      if (i > 0 && c.apart) {  // the entity and render windows keep their sizes
        EXPECT_EQ(placed[i].right - placed[i].left, sizes[i].right) << i;
        EXPECT_EQ(placed[i].bottom - placed[i].top, sizes[i].bottom) << i;
      }
    }
    EXPECT_EQ(placed[0].right - placed[0].left, c.treeWidth);
    EXPECT_EQ(placed[0].bottom - placed[0].top, c.treeHeight);
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) {
        RECT both{};
        // Overlap is expected exactly when the layout cascades.
        EXPECT_EQ(IntersectRect(&both, &placed[i], &placed[j]) != FALSE, !c.apart) << i << " and " << j;
      }
  }
}

// Only a modified workspace that is not read-only is asked about. Each case resets the scripted
// user and restarts the editor, so the boxes of one case are not seen by the next.
TEST_F(WorkspaceLifeTest, CloseAsksAboutUnsavedChangesUnlessReadOnly) {
  struct Case {
    bool modified, readOnly;
    int answer;  // 0: no question expected
    bool closed;
  };
  const Case cases[] = {
      {false, false, 0, true}, {true, false, IDNO, false}, {true, false, IDYES, true}, {true, true, 0, true},
  };
  for (const Case& c : cases) {
    ScriptedUser::Reset();
    ED_Shutdown();
    Init();
    // A resolver that reports every drive as a CD-ROM makes the opened workspace read-only; other
    // cases pass nullptr.
    const DriveTypeResolver cdrom = [](LPCSTR) { return UINT(DRIVE_CDROM); };
    DriveTypeSetResolver(c.readOnly ? cdrom : nullptr);
    // A read-only workspace says so when it opens.
    if (c.readOnly) ScriptedUser::Queue(user::Answer(IDOK));
    ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
    EXPECT_EQ(ED_GetWorkspace()->OrbWorkspaceIsReadOnly(), c.readOnly);
    // The workspace's own boxes are the editor's message boxes.
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(!MessageBoxes().empty() && MessageBoxes()[0].caption == "Read-Only Mode", c.readOnly);
    if (c.modified) Modify();
    if (c.answer) ScriptedUser::Queue(user::Answer(c.answer));
    MenuBar("File/Close Workspace");
    const std::vector<win32::ShownBox> boxes = MessageBoxes();
    // Asked means that the last box has the Close Workspace caption; cases with answer 0 expect no
    // such box.
    const bool asked = !boxes.empty() && boxes.back().caption == "Close Workspace";
    EXPECT_EQ(asked, c.answer != 0) << c.modified << c.readOnly;
    if (asked) {
      EXPECT_EQ(boxes.back().text, kCloseQuestion);
    }
    EXPECT_EQ(ED_GetWorkspace() == nullptr, c.closed) << c.modified << c.readOnly << c.answer;
  }
}

// With changes, No keeps "Scene" and the open fails; Yes closes it and opens "Other". Opening
// "Scene" again from the unmodified "Other" adds no box, so the count stays at 2.
TEST_F(WorkspaceLifeTest, OpenAsksBeforeDroppingUnsavedChanges) {
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  Modify();
  ScriptedUser::Queue(user::Answer(IDNO));
  EXPECT_FALSE(Main()->WorkspaceOpen(other.c_str()));
  ASSERT_NE(ED_GetWorkspace(), nullptr);
  EXPECT_STREQ(ED_GetWorkspace()->OrbItemGetName(), "Scene");
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, kCloseQuestion);

  ScriptedUser::Queue(user::Answer(IDYES));
  EXPECT_TRUE(Main()->WorkspaceOpen(other.c_str()));
  EXPECT_STREQ(ED_GetWorkspace()->OrbItemGetName(), "Other");
  // An unmodified workspace is closed without a question.
  EXPECT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  EXPECT_EQ(MessageBoxes().size(), 2u);
}

// The first scripted step cancels the confirmation, so no question box appears and no file is
// made. OK followed by No writes nothing, and OK followed by Yes opens a workspace named from the
// file's stem, "fresh".
TEST_F(WorkspaceLifeTest, CancellingNewKeepsTheOpenWorkspace) {
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  Modify();
  const std::string fresh = mFolder + "/fresh.tws";
  ScriptedUser::Queue(user::Click(IDCANCEL));
  EXPECT_FALSE(Main()->WorkspaceNew(fresh.c_str()));
  EXPECT_STREQ(ED_GetWorkspace()->OrbItemGetName(), "Scene");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_NE(access(fresh.c_str(), F_OK), 0);

  // Confirmed, but the question answered No: nothing is written, nothing closed.
  ScriptedUser::Queue(user::Click(IDOK), user::Answer(IDNO));
  EXPECT_FALSE(Main()->WorkspaceNew(fresh.c_str()));
  EXPECT_STREQ(ED_GetWorkspace()->OrbItemGetName(), "Scene");
  EXPECT_EQ(edtest::ProfileValue(fresh, "Workspace", "Title"), "");

  ScriptedUser::Queue(user::Click(IDOK), user::Answer(IDYES));
  EXPECT_TRUE(Main()->WorkspaceNew(fresh.c_str()));
  EXPECT_STREQ(ED_GetWorkspace()->OrbItemGetName(), "fresh");
}

// The question text depends on whether a workspace is open and modified. LastFileBoxPath is set to
// "unset" and the box path to /tmp, so afterwards the preference shows whether the exit saved the
// box path; rfind(x, 0) == 0 is a starts-with test.
TEST_F(WorkspaceLifeTest, ExitAsksAndOnYesClosesAndEndsTheLoop) {
  struct Case {
    bool workspace, modified;
    int answer;
    const char* question;
  };
  const Case cases[] = {
      {false, false, IDNO, "Are you sure you want to exit Ed Test Studio?"},
      {true, false, IDYES, "Are you sure you want to exit Ed Test Studio?"},
      {true, true, IDNO,
       "You have unsaved changes in this workspace.\n\nAre you sure you want to close \"Scene\" and exit Ed Test "
       "Studio?"},
      {true, true, IDYES,
       "You have unsaved changes in this workspace.\n\nAre you sure you want to close \"Scene\" and exit Ed Test "
       "Studio?"},
  };
  for (const Case& c : cases) {
    ScriptedUser::Reset();
    ED_Shutdown();
    Init();
    ED_PrefSetString("LastFileBoxPath", "unset");
    DISK_SetBoxPath("/tmp");
    if (c.workspace) {
      ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
    }
    if (c.modified) Modify();
    ScriptedUser::Queue(user::Answer(c.answer));
    MenuBar("File/Exit");
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].caption, "Confirm Exit");
    EXPECT_EQ(MessageBoxes()[0].text, c.question);
    const bool yes = c.answer == IDYES;
    // Without a workspace there is nothing to close, so the workspace is null whatever the answer.
    EXPECT_EQ(ED_GetWorkspace() == nullptr, yes || !c.workspace);
    EXPECT_EQ(std::string(ED_PrefGetString("LastFileBoxPath", "")).rfind(yes ? "/tmp" : "unset", 0), 0u);
    // The main window stays until shut-down.
    EXPECT_TRUE(IsWindow(MainHwnd()));
  }
  // The close box asks the same.
  ScriptedUser::Queue(user::Answer(IDNO));
  // The close box on the main window raises the same Confirm Exit question, and No leaves the
  // window in place.
  ScriptedUser::Perform(MainHwnd(), user::Close());
  EXPECT_EQ(MessageBoxes().back().caption, "Confirm Exit");
  EXPECT_TRUE(IsWindow(MainHwnd()));
}

// Runs the real app loop with a scripted host: Exit is answered Yes on tick 1. ticks == 1 shows
// that the loop ended right after that tick, so the quit request planned for tick 5 never runs;
// shutdown happens once. Other boxes are answered IDOK automatically.
TEST_F(WorkspaceLifeTest, ExitUnderTheLoopEndsIt) {
  ED_Shutdown();
  LIB_SetApp(nullptr);
  test::ScriptedApp host;
  host.onInit = [] { ED_Init(); };
  host.onTick = [&](int tick) {
    if (tick == 1) {
      ScriptedUser::Queue(user::Answer(IDYES));
      MenuBar("File/Exit");
    }
    if (tick == 5) WIN_AppRequestQuit();
  };
  host.onShutdown = [] { ED_Shutdown(); };
  ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
  WIN_AppMain(&host);
  EXPECT_EQ(host.ticks, 1);
  EXPECT_EQ(host.shutdowns, 1);
}

// ---- Menu bar ----------------------------------------------------------------------------

TEST_F(WorkspaceLifeTest, MenuEnablingFollowsTheOpenWorkspace) {
  const UINT workspaceOnly[] = {40005, 40009, 40012, 40011};
  const UINT withoutWorkspace[] = {40002, 40003};
  ScriptedUser::Queue(user::Answer(IDOK));
  MenuBar("Help/About Torva Studio");
  // Without a workspace, the workspaceOnly IDs are grey and the withoutWorkspace IDs are enabled;
  // once one is open, the reverse holds.
  for (UINT id : workspaceOnly) EXPECT_TRUE(IsGrey(id)) << id;
  for (UINT id : withoutWorkspace) EXPECT_FALSE(IsGrey(id)) << id;
  // Choosing a greyed item makes the script driver throw ScriptError.
  EXPECT_THROW(MenuBar("File/Close Workspace"), win32::ScriptError);

  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ScriptedUser::Queue(user::Answer(IDOK));
  MenuBar("Help/About Torva Studio");
  for (UINT id : workspaceOnly) EXPECT_FALSE(IsGrey(id)) << id;
  for (UINT id : withoutWorkspace) EXPECT_TRUE(IsGrey(id)) << id;
  for (UINT id : {40006u, 40004u, 40007u, 40014u, 40008u}) EXPECT_FALSE(IsGrey(id)) << id;
}

TEST_F(WorkspaceLifeTest, ViewItemsToggleTheWindowsFromTheirCheckedState) {
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  auto* workspace = static_cast<WEdWorkspaceWindowBase*>(ED_GetWorkspaceWindow());
  auto* entity = static_cast<WEdEntityWindowBase*>(ED_GetEntityWindow());
  auto* render = static_cast<WEdRenderWindowBase*>(ED_GetRenderWindow());
  // Each View item toggles its window: the first choice hides it and the second shows it, checked
  // both by the window's own flag and by IsWindowVisible.
  const struct {
    const char* item;
    UINT id;
    std::function<bool()> shown;
    HWND hwnd;
  } views[] = {
      {"View/Workspace Window", 40009, [&] { return workspace->WorkspaceIsShown(); }, workspace->WindowGetHandle()},
      {"View/Entity Window", 40012, [&] { return entity->EntityIsShown(); }, entity->WindowGetHandle()},
      {"View/Render Window", 40011, [&] { return render->RenderIsShown(); }, render->WindowGetHandle()},
  };
  for (const auto& v : views) {
    MenuBar(v.item);
    EXPECT_FALSE(v.shown()) << v.item;
    EXPECT_FALSE(IsWindowVisible(v.hwnd)) << v.item;
    MenuBar(v.item);
    EXPECT_TRUE(v.shown()) << v.item;
    EXPECT_TRUE(IsWindowVisible(v.hwnd)) << v.item;
  }
  // A window closed with its close box is only hidden, and the menu's tick follows.
  ScriptedUser::Perform(render->WindowGetHandle(), user::Close());
  EXPECT_FALSE(render->RenderIsShown());
  ScriptedUser::Queue(user::Answer(IDOK));
  MenuBar("Help/About Torva Studio");
  EXPECT_FALSE(IsChecked(40011));
  EXPECT_TRUE(IsChecked(40009));
  EXPECT_FALSE(Main()->MenuItemIsChecked(40011));
  EXPECT_TRUE(Main()->MenuItemIsChecked(40012));
  EXPECT_FALSE(Main()->MenuItemIsChecked(1));

  // Two choices of the item toggle the log box off and on, read back through WIN_LogBox.
  MenuBar("View/Log Window");
  EXPECT_TRUE(WIN_LogBox(false, true));
  MenuBar("View/Log Window");
  EXPECT_FALSE(WIN_LogBox(false, true));
}

TEST_F(WorkspaceLifeTest, MemoryUsageAndAboutBoxes) {
  ScriptedUser::Queue(user::Answer(IDOK));
  MenuBar("View/Memory Usage");
  ScriptedUser::Queue(user::Answer(IDOK));
  MenuBar("Help/About Torva Studio");
  const std::vector<win32::ShownBox> boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Memory Usage");
  EXPECT_EQ(boxes[0].text.rfind("Consumed: ", 0), 0u) << boxes[0].text;
  // An offset of 10 skips "Consumed: ", so atoi reads the byte count, which must be above 0; the
  // last 6 characters must be " bytes".
  EXPECT_GT(std::atoi(boxes[0].text.c_str() + 10), 0);
  EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - 6), " bytes");
  EXPECT_EQ(boxes[1].caption, "About");
  EXPECT_EQ(boxes[1].text, "Ed Test Studio - Version 1.25");
}

TEST_F(WorkspaceLifeTest, OpenAndNewThroughTheFileDialogs) {
  ScriptedUser::Queue(user::OpenFile(scene));
  MenuBar("File/Open Workspace");
  ASSERT_NE(ED_GetWorkspace(), nullptr);
  // The first box in the history is the open-file dialog, with one filter and the default
  // extension tws.
  const win32::ShownBox& open = ScriptedUser::History().front();
  EXPECT_EQ(open.kind, win32::ShownBox::Kind::OpenFile);
  EXPECT_EQ(open.caption, "Open Workspace");
  EXPECT_EQ(open.defaultExtension, "tws");
  ASSERT_EQ(open.filters.size(), 1u);
  EXPECT_EQ(open.filters[0], std::make_pair(std::string("Torva Workspace (*.tws)"), std::string("*.tws")));

  MenuBar("File/Close Workspace");
  // The history size before New is kept, so the save dialog is found as the first box shown after
  // it; OK then confirms the new workspace.
  const size_t shown = ScriptedUser::History().size();
  const std::string fresh = mFolder + "/made.tws";
  ScriptedUser::Queue(user::SaveFile(fresh), user::Click(IDOK));
  MenuBar("File/New Workspace");
  ASSERT_GT(ScriptedUser::History().size(), shown);
  const win32::ShownBox& save = ScriptedUser::History()[shown];
  EXPECT_EQ(save.kind, win32::ShownBox::Kind::SaveFile);
  EXPECT_EQ(save.caption, "New Workspace");
  EXPECT_EQ(save.fileName, "Noname.tws");
  ASSERT_NE(ED_GetWorkspace(), nullptr);
  EXPECT_STREQ(ED_GetWorkspace()->OrbWorkspaceGetFileName(), fresh.c_str());

  // Cancelling the file dialogs changes nothing.
  MenuBar("File/Close Workspace");
  ScriptedUser::Queue(user::Cancel());
  MenuBar("File/Open Workspace");
  EXPECT_EQ(ED_GetWorkspace(), nullptr);

  // A workspace the person chose that does not open is said in a box, with why.
  struct Case {
    std::string chosen;
    std::string reason;
  } cases[] = {
      {mFolder + "/nothere.tws", "the file does not exist"},
      {mFolder + "/rootless.tws", "it names no root folder (no \"RootFolder\" in its section \"Workspace\")"},
  };
  // A file with a Workspace section but no RootFolder key, so the open fails with the second
  // reason.
  std::ofstream(mFolder + "/rootless.tws") << "[Workspace]\r\nTitle=No Root\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const size_t before = MessageBoxes().size();
    ScriptedUser::Queue(user::OpenFile(c.chosen), user::Answer(IDOK));
    MenuBar("File/Open Workspace");
    EXPECT_EQ(ED_GetWorkspace(), nullptr);
    const std::vector<win32::ShownBox> boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().caption, "Open Workspace");
    EXPECT_EQ(boxes.back().text, "Unable to open workspace \"" + c.chosen + "\"\nReason: " + c.reason);
  }
}

// File > New Workspace given the name of a workspace file that is there, in its
// own letters or in others, asks naming the file as the disk spells it. Yes makes
// a new workspace file in its place: nothing of the old one is kept (its comment,
// its NoEdit flag, keys and sections of its own, its source-control binding), the
// workspace opens from it, and its layout is saved into it on close, with no
// second file beside it. No, then Cancel, leaves the file byte for byte.
TEST_F(WorkspaceLifeTest, ANewWorkspaceOverAFileThatIsThereIsAFreshFile) {
  const std::string there = mFolder + "/old.tws";
  const std::string old = "; the team's workspace\r\n[Workspace]\r\nRootFolder=" + mFolder +
                          "/scene\r\nTitle=Old\r\nNoEdit=1\r\nOwnKey=kept?\r\nVssIniPath=" + mFolder +
                          "/db/srcsafe.ini\r\nVssProjectRoot=$/Old/\r\nVssUserName=someone\r\n[Elsewhere]\r\nA=1\r\n";
  struct Case {
    const char* typed;
    bool yes;
  } cases[] = {{"OLD.tws", false}, {"OLD.tws", true}, {"old.tws", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.yes ? ", Yes" : ", No"));
    std::ofstream(there, std::ios::binary | std::ios::trunc) << old;
    const size_t before = MessageBoxes().size();
    // Yes queues the save dialog, Yes to replacing and OK to confirm; No queues the save dialog,
    // No and then Cancel.
    if (c.yes)
      ScriptedUser::Queue(user::SaveFile(mFolder + "/" + c.typed), user::Answer(IDYES), user::Click(IDOK));
    else
      ScriptedUser::Queue(user::SaveFile(mFolder + "/" + c.typed), user::Answer(IDNO), user::Cancel());
    MenuBar("File/New Workspace");
    // Every scripted step was used, so no extra box or dialog is left waiting.
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    const std::vector<win32::ShownBox> boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().caption, "New Workspace");
    EXPECT_EQ(boxes.back().text, "old.tws already exists. Do you want to replace it?");
    // On this case-sensitive directory, OLD.tws opens only if a file was created in those letters.
    EXPECT_FALSE(std::ifstream(mFolder + "/OLD.tws").good()) << "no second file in other letters";
    std::ifstream in(there, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!c.yes) {
      EXPECT_EQ(now, old);
      EXPECT_EQ(ED_GetWorkspace(), nullptr);
      continue;
    }
    ASSERT_NE(ED_GetWorkspace(), nullptr);
    EXPECT_STREQ(ED_GetWorkspace()->OrbItemGetName(), "old");
    EXPECT_STREQ(ED_GetWorkspace()->OrbWorkspaceGetFileName(), there.c_str());
    EXPECT_EQ(ED_GetWorkspace()->OrbWorkspaceGetVssDatabase(), nullptr) << "the old binding is not taken";
    // Each word occurs only in the old file. find is case-sensitive, so "Old" does not match the
    // new title "old".
    for (const char* gone : {"team's", "NoEdit", "OwnKey", "Vss", "Elsewhere", "Old"})
      EXPECT_EQ(now.find(gone), std::string::npos) << gone << " in\n" << now;
    EXPECT_EQ(edtest::ProfileValue(there, "Workspace", "Title"), "old");
    MenuBar("File/Close Workspace");
    EXPECT_NE(Layout(there, "WorkspaceDialogDimX"), "") << "the layout goes into the same file";
    EXPECT_FALSE(std::ifstream(mFolder + "/OLD.tws").good());
  }
}
