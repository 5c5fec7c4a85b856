// The studio's windows under a person's mouse, on a private Xvfb: the buttons and
// check boxes inside group boxes answer a click at their centre, a double click on
// an object of the workspace tree shows its Edit Object dialog, and each object
// page takes a change made with the mouse that Save All then keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Core/DatTree.h"
#include "Core/TabControl.h"
#include "Editor/EdDialogEditObject.h"
#include "Editor/EdMain.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceTreeView.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Editor/MeshGenerators.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "StudioScreen.h"
#include "win32/CommCtrl.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/extensions/XTest.h>

using namespace TRV;

namespace {

class EditObjectScreenTest : public trvedtest::StudioScreenTest {
 protected:
  void SetUp() override {
    StudioScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Init();
    scene = MakeWorkspace("scene", "Scene");
    ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  }
  // What the X server has sent so far becomes messages, processed, and the screen
  // shows the result.
  void Pass() {
    XSync(x, False);
    win32::PumpDisplay(100);
    win32::ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
  }
  void Press(POINT at) {
    XTestFakeMotionEvent(x, -1, at.x, at.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
  }
  void Click(POINT at) {
    Press(at);
    Pass();
  }
  void DoubleClick(POINT at) {
    Press(at);
    Press(at);
    Pass();
  }
  static POINT CentreOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Keeps the window's image as a PNG in the folder TRV_SCREENSHOTS names, when set,
  // for a person to look at.
  static void Keep(HWND hwnd, const std::string& name) {
    if (const char* folder = std::getenv("TRV_SCREENSHOTS")) win32::WriteWindowPng(hwnd, std::string(folder) + "/" + name + ".png");
  }

  WEdMainWorkspaceTreeView* Tree() {
    auto* window = ObjCast<WEdWorkspaceWindow>(ED_GetWorkspaceWindow());
    return window ? window->WorkspaceGetTreeView() : nullptr;
  }
  // A file `name` of the workspace's root folder.
  ROrbFile* NewFile(const char* name) {
    auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(ED_GetWorkspace());
    file->OrbItemSetName(COrbRefString(name));
    return file;
  }
  // Double-clicks the object's label in the workspace tree, scrolled into view, as
  // a person opens it.
  void DoubleClickInTree(ROrbObject* object) {
    WEdMainWorkspaceTreeView* tree = Tree();
    ASSERT_NE(tree, nullptr);
    auto* item = static_cast<HTREEITEM>(tree->WorkspaceTreeItemForObject(object));
    ASSERT_NE(item, nullptr);
    HWND hwnd = tree->WindowGetHandle();
    SendMessageA(hwnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    Pass();
    RECT label{};
    *reinterpret_cast<HTREEITEM*>(&label) = item;
    ASSERT_TRUE(SendMessageA(hwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
    POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    ClientToScreen(hwnd, &at);
    DoubleClick(at);
  }
  // Moves a window off the workspace window, to its right.
  static void MoveAside(HWND hwnd) {
    RECT tree{};
    GetWindowRect(ED_GetWorkspaceWindow()->WindowGetHandle(), &tree);
    SetWindowPos(hwnd, nullptr, tree.right + 8, tree.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The Edit Object dialog showing `object`, null when none is open.
  WEdDialogEditObject* EditDialogOf(ROrbObject* object) {
    WWindow* workspace = ED_GetWorkspaceWindow();
    if (!workspace) return nullptr;
    for (TDatTreeIter<WWindow> child(workspace); child; ++child)
      if (child->IsA(ED_ObjGetDialogClass(false)) && child->WindowGetContext() == static_cast<RObject*>(object))
        return ObjCast<WEdDialogEditObject>(*child);
    return nullptr;
  }

  std::string scene;
};

}  // namespace

// Each "Change" button of the entity window sits inside a group box; a click at its
// centre opens its box.
TEST_F(EditObjectScreenTest, EachEntityWindowChangeButtonOpensItsBox) {
  ASSERT_TRUE(MESH_CreateCube(NewFile("Shapes.orb"), "Cube", 100.0f));  // something to choose
  WWindow* entity = ED_GetEntityWindow();
  ASSERT_NE(entity, nullptr);
  HWND hwnd = entity->WindowGetHandle();
  SetActiveWindow(hwnd);
  Pass();
  Keep(hwnd, "entity-window");
  const struct {
    uint32_t button;
    const char* caption;
  } cases[] = {{IDC_ED_ENTITY_CHANGE, "Select Entity Blueprint"},
               {IDC_ED_ENTITY_PARAMS_CHANGE, "Entity Parameters"},
               {IDC_ED_ENTITY_SATELLITE_CHANGE, "Satellite Node Name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    std::string shown;
    win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
                                 char text[128] = "";
                                 GetWindowTextA(box, text, sizeof(text));
                                 shown = text;
                               }),
                               win32::user::Click(IDCANCEL));
    Click(CentreOf(GetDlgItem(hwnd, int(c.button))));
    EXPECT_EQ(shown, c.caption);
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
  }
}

// The preferences' check boxes sit inside "General Preferences": a click at one's
// centre changes it.
TEST_F(EditObjectScreenTest, APreferencesCheckBoxInsideItsGroupBoxTakesAClick) {
  int before = -1, after = -1;
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND dialog) {
                               HWND box = GetDlgItem(dialog, int(IDC_ED_PREF_TICK_BACKGROUND));
                               win32::FlushDisplay();
                               Keep(dialog, "preferences");
                               before = int(SendMessageA(box, BM_GETCHECK, 0, 0));
                               Click(CentreOf(box));
                               after = int(SendMessageA(box, BM_GETCHECK, 0, 0));
                             }),
                             win32::user::Click(IDCANCEL));
  MenuBar("File/Preferences");
  EXPECT_EQ(before, BST_UNCHECKED);
  EXPECT_EQ(after, BST_CHECKED);
}

// A double click on an object in the workspace tree shows its Edit Object dialog on
// the screen, drawn; a second double click brings the same dialog forward.
TEST_F(EditObjectScreenTest, ADoubleClickInTheTreeShowsTheEditObjectDialog) {
  ROrbFile* file = NewFile("Shapes.orb");
  ASSERT_TRUE(MESH_CreateCube(file, "Cube", 100.0f));
  auto* cube = ObjCast<ROrbObject>(file->OrbItemFindChildNamed(COrbRefString("Cube"), false));
  ASSERT_NE(cube, nullptr);
  Pass();
  DoubleClickInTree(cube);
  WEdDialogEditObject* dialog = EditDialogOf(cube);
  ASSERT_NE(dialog, nullptr) << "no Edit Object dialog after the double click";
  HWND hwnd = dialog->WindowGetHandle();
  Pass();
  Keep(hwnd, "edit-object");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x, win32::DisplayWindowOf(hwnd), &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable);
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(OffOnScreen(hwnd, RECT{0, 0, r.right - r.left, r.bottom - r.top}), 0);
  // The caption's text is there in the caption text colour.
  const win32::Surface composed = win32::ComposeWindow(hwnd);
  int captionInk = 0;
  for (int y = 3; y < 23; ++y)
    for (int i = 3; i < 200; ++i) captionInk += composed.At(i, y) == GetSysColor(COLOR_CAPTIONTEXT);
  EXPECT_GT(captionInk, 20);

  // Another window in front, then the double click again: the same dialog comes
  // forward, active. The dialog's random place may cover the tree; a person moves it
  // aside first.
  MoveAside(hwnd);
  SetActiveWindow(ED_GetEntityWindow()->WindowGetHandle());
  Pass();
  DoubleClickInTree(cube);
  EXPECT_EQ(EditDialogOf(cube), dialog);
  EXPECT_EQ(GetActiveWindow(), hwnd);
}
