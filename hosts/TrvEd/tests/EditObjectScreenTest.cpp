// The studio's windows under a person's mouse, on a private Xvfb: the buttons and
// check boxes inside group boxes answer a click at their centre, a double click on
// an object of the workspace tree shows its Edit Object dialog, and each object
// page takes a change made with the mouse that Save All then keeps. The keyboard
// opens the popups of the tree and the lists, and leads out of every window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Core/DatTree.h"
#include "Core/LogBox.h"
#include "Core/Lib.h"
#include "Core/TabControl.h"
#include "Core/TypedField.h"
#include "Editor/EdDialogEditObject.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdMain.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceTreeView.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Editor/MeshGenerators.h"
#include "Abilities/OrbLipsyncCurve.h"
#include "Core/WinResources.h"
#include "Ent/OrbAgent.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbScripts.h"
#include "Ent/OrbScriptsDialog.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbBoneHierarchyDialog.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbMaterials.h"
#include "Orb/EntMaterial.h"
#include "Orb/MaterialCodes.h"
#include "Orb/OrbMaterialsDialog.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbTrianglesDialog.h"
#include "Orb/OrbWorkspace.h"
#include "Physics/OrbRagdoll.h"
#include "Physics/OrbRagdollDialogs.h"
#include "StudioScreen.h"
#include "win32/CommCtrl.h"
#include "win32/Resources.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <thread>

#include "XPerson.h"

using namespace TRV;

namespace {

class EditObjectScreenTest : public trvedtest::StudioScreenTest {
 protected:
  void SetUp() override {
    StudioScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The studio's own menu file, under the test host's name, for the tree's popups.
    std::ifstream menus(std::string(TRV_TEST_SOURCE_DIR) + "/../TrvEd.mnu", std::ios::binary);
    ASSERT_TRUE(menus.good());
    std::string text((std::istreambuf_iterator<char>(menus)), std::istreambuf_iterator<char>());
    if (!fileMenuFirst.empty()) {
      const size_t at = text.find("menu ROrbFile {");
      ASSERT_NE(at, std::string::npos);
      text.insert(at + std::string("menu ROrbFile {").size(), "\n    " + fileMenuFirst);
    }
    std::ofstream(mFolder + "/EdTest.mnu", std::ios::binary) << text;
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
  void RightClick(POINT at) {
    XTestFakeMotionEvent(x, -1, at.x, at.y, 0);
    XTestFakeButtonEvent(x, 3, True, 0);
    XTestFakeButtonEvent(x, 3, False, 0);
    Pass();
  }
  void DoubleClick(POINT at) {
    Press(at);
    Press(at);
    Pass();
  }
  // Presses and releases the keys named, one after another ("2", "Tab", "Down").
  void Keys(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(name));
      ASSERT_NE(code, 0) << name;
      XTestFakeKeyEvent(x, code, True, 0);
      XTestFakeKeyEvent(x, code, False, 0);
    }
    Pass();
  }
  // Presses and releases the key named, with Shift held when shift says so; Shift
  // is let go before the key when shiftFirst, as a fast typist does.
  void Stroke(const char* name, bool shift, bool shiftFirst = false) {
    const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(name));
    const KeyCode shiftCode = XKeysymToKeycode(x, XK_Shift_L);
    ASSERT_NE(code, 0) << name;
    if (shift) XTestFakeKeyEvent(x, shiftCode, True, 0);
    XTestFakeKeyEvent(x, code, True, 0);
    if (shift && shiftFirst) XTestFakeKeyEvent(x, shiftCode, False, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    if (shift && !shiftFirst) XTestFakeKeyEvent(x, shiftCode, False, 0);
    Pass();
  }
  // One key a person strikes with the modifiers held around it, by the key's name.
  struct Chord {
    const char* key;
    bool alt = false, control = false, shift = false;
  };
  // Strikes the chords one after another, then what they did is processed.
  void Chords(const std::vector<Chord>& chords) {
    const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L), control = XKeysymToKeycode(x, XK_Control_L),
                  shift = XKeysymToKeycode(x, XK_Shift_L);
    for (const Chord& c : chords) {
      const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(c.key));
      ASSERT_NE(code, 0) << c.key;
      if (c.shift) XTestFakeKeyEvent(x, shift, True, 0);
      if (c.control) XTestFakeKeyEvent(x, control, True, 0);
      if (c.alt) XTestFakeKeyEvent(x, alt, True, 0);
      XTestFakeKeyEvent(x, code, True, 0);
      XTestFakeKeyEvent(x, code, False, 0);
      if (c.alt) XTestFakeKeyEvent(x, alt, False, 0);
      if (c.control) XTestFakeKeyEvent(x, control, False, 0);
      if (c.shift) XTestFakeKeyEvent(x, shift, False, 0);
    }
    Pass();
  }
  // Runs the studio's passes while a person, on a thread with a connection of its
  // own, does what person says, looking at the screen between keys; returns when
  // the person is through.
  void RunWhile(const std::function<void(Display*)>& person) {
    const std::string name = server.Name();
    std::atomic<bool> through{false};
    std::thread thread([&] {
      if (Display* own = XOpenDisplay(name.c_str())) {
        person(own);
        XCloseDisplay(own);
      }
      through = true;
    });
    try {
      while (!through) Pass();
    } catch (const win32::ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    thread.join();
    Pass();
  }
  // The X window that has the keyboard, as the screen tells.
  ::Window KeyboardFocus() {
    win32::FlushDisplay();
    XSync(x, False);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return focus;
  }
  static POINT CentreOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Keeps the window's image as a PNG in the build folder (screenshots/) for a
  // person to look at.
  static void Keep(HWND hwnd, const std::string& name) {
    const std::string folder = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
    mkdir(folder.c_str(), 0755);
    EXPECT_TRUE(win32::WriteWindowPng(hwnd, folder + "/" + name + ".png")) << name;
  }

  std::string fileMenuFirst;  // entries put before the studio's own in a file's popup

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
  void DoubleClickInTree(ROrbObject* object) { DoubleClick(TreePoint(object)); }
  // The centre of the object's label in the workspace tree, scrolled into view.
  POINT TreePoint(ROrbTreeItem* object) {
    WEdMainWorkspaceTreeView* tree = Tree();
    auto* item = tree ? static_cast<HTREEITEM>(tree->WorkspaceTreeItemForObject(object)) : nullptr;
    if (!item) {
      ADD_FAILURE() << "the object is not in the tree";
      return POINT{0, 0};
    }
    HWND hwnd = tree->WindowGetHandle();
    SendMessageA(hwnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    Pass();
    RECT label{};
    *reinterpret_cast<HTREEITEM*>(&label) = item;
    EXPECT_TRUE(SendMessageA(hwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
    POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    ClientToScreen(hwnd, &at);
    return at;
  }
  // Moves a window off the workspace window's tree, to its right as far as the
  // screen allows; the screen has it in its new place before the next click.
  void MoveAside(HWND hwnd) {
    RECT tree{}, r{};
    GetWindowRect(ED_GetWorkspaceWindow()->WindowGetHandle(), &tree);
    GetWindowRect(hwnd, &r);
    const int left = std::min(int(tree.right) + 8, DisplayWidth(x, DefaultScreen(x)) - int(r.right - r.left));
    SetWindowPos(hwnd, nullptr, std::max(left, 0), tree.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pass();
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

  // Clicks the tab `text` of the Edit Object dialog; the page it shows, null when
  // there is no such tab or no page showed.
  HWND OpenTab(WEdDialogEditObject* dialog, const char* text) {
    return OpenTab(dialog->EditObjectGetTabs()->WindowGetHandle(), text);
  }
  HWND OpenTab(HWND tabs, const char* text) {
    const int count = int(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char label[64] = "";
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = label;
      item.cchTextMax = sizeof(label);
      SendMessageA(tabs, TCM_GETITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
      if (std::string(label) != text) continue;
      RECT r{};
      SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
      POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ClientToScreen(tabs, &at);
      Click(at);
      for (HWND page = GetWindow(tabs, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
        if (IsWindowVisible(page)) return page;
      return nullptr;
    }
    return nullptr;
  }
  // Opens the object's Edit Object dialog with a double click in the tree, moves it
  // aside and clicks its tab `tab`; the page, whose texts must all show whole. Null
  // (and a failure) when the dialog or the page does not come.
  HWND OpenPage(ROrbObject* object, const char* tab) {
    Pass();
    DoubleClickInTree(object);
    WEdDialogEditObject* dialog = EditDialogOf(object);
    if (!dialog) {
      ADD_FAILURE() << "no Edit Object dialog after the double click";
      return nullptr;
    }
    MoveAside(dialog->WindowGetHandle());
    HWND page = OpenTab(dialog, tab);
    if (!page) ADD_FAILURE() << "no page " << tab;
    if (page) EXPECT_EQ(CutTexts(page), std::vector<std::string>{}) << tab;
    if (page) EXPECT_EQ(Unreachable(page), std::vector<std::string>{}) << tab;
    return page;
  }
  // The enabled controls under `root` that a click at their centre would not reach
  // (something else takes the point), by class and identifier.
  static std::vector<std::string> Unreachable(HWND root) {
    std::vector<std::string> missed;
    ForEachShown(root, [&](HWND child, const std::string& kind) {
      const bool frame = kind == "Button" && (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
      if (!IsWindowEnabled(child) || frame ||
          (kind != "Button" && kind != "Edit" && kind != "ComboBox" && kind != WC_LISTVIEWA && kind != WC_TREEVIEWA))
        return;
      HWND hit = WindowFromPoint(CentreOf(child));
      if (hit != child && !IsChild(child, hit)) missed.push_back(kind + " " + std::to_string(GetDlgCtrlID(child)));
    });
    return missed;
  }
  // Calls `visit` with every visible window under `root` and its class name, parents
  // before their children.
  static void ForEachShown(HWND root, const std::function<void(HWND, const std::string&)>& visit) {
    std::vector<HWND> stack{root};
    while (!stack.empty()) {
      HWND parent = stack.back();
      stack.pop_back();
      for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        stack.push_back(child);
        char cls[32] = "";
        GetClassNameA(child, cls, sizeof(cls));
        visit(child, cls);
      }
    }
  }
  // The control `id` anywhere under `root` (pages sit inside tab controls); null
  // when there is none.
  static HWND Descendant(HWND root, int id) {
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(child) == id) return child;
      if (HWND found = Descendant(child, id)) return found;
    }
    return nullptr;
  }
  // The screen point at the centre of cell (row, column) of a list view; row -1:
  // the empty space below the rows.
  static POINT CellOf(HWND list, int row, int column) {
    RECT r{};
    if (row < 0) {
      GetClientRect(list, &r);
      POINT at{8, r.bottom - 8};
      ClientToScreen(list, &at);
      return at;
    }
    r.top = column;
    r.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &at);
    return at;
  }
  // Drops the combo box's list with a click and clicks its entry `text`, as a person
  // picks from it.
  void Pick(HWND combo, const char* text) {
    ASSERT_NE(combo, nullptr);
    Click(CentreOf(combo));
    HWND dropped = FindWindowA("ListBox", nullptr);
    ASSERT_NE(dropped, nullptr) << "no list dropped";
    const LRESULT index = SendMessageA(dropped, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(index, 0) << "no entry " << text;
    RECT r{};
    SendMessageA(dropped, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(dropped, &at);
    Click(at);
    EXPECT_FALSE(IsWindow(dropped));
  }
  // Queues the answer to the input box the next click raises: the text typed and
  // OK, or Cancel.
  static void AnswerInput(const char* text, bool confirm) {
    if (confirm)
      win32::ScriptedUser::Queue(win32::user::Type(IDC_WIN_INPUT_EDIT, text), win32::user::Click(IDOK));
    else
      win32::ScriptedUser::Queue(win32::user::Click(IDCANCEL));
  }
  // Saves every modified file of the workspace as the workspace's "Save All" does,
  // then closes and reopens the workspace.
  void SaveAllAndReopen() {
    win32::ScriptedUser::Queue(win32::user::Answer(IDYES), win32::user::Answer(IDOK));
    ASSERT_TRUE(ED_GetWorkspace()->ExecuteCommandf("EditFolderSaveAll"));
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
    ASSERT_TRUE(Main()->WorkspaceClose());
    ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  }
  static ROrbObject* Find(const char* file, const char* object) {
    auto* f = ObjCast<ROrbTreeItem>(ED_GetWorkspace()->OrbItemFindChildNamed(COrbRefString(file), false));
    return f ? ObjCast<ROrbObject>(f->OrbItemFindChildNamed(COrbRefString(object), false)) : nullptr;
  }

  // The labels, buttons and check boxes under `root` whose text is cut: wider than
  // its place, or wrapped onto more lines than the control is high.
  static std::vector<std::string> CutTexts(HWND root) {
    std::vector<std::string> cut;
    ForEachShown(root, [&](HWND child, const std::string& kind) {
      char text[256] = "";
      GetWindowTextA(child, text, sizeof(text));
      if (!text[0] || (kind != "Static" && kind != "Button")) return;
      const DWORD style = DWORD(GetWindowLongA(child, GWL_STYLE));
      // Pictures, frames and rectangles carry no text to show.
      if (kind == "Static" && (style & SS_TYPEMASK) > SS_RIGHT && (style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP) return;
      RECT client{};
      GetClientRect(child, &client);
      HDC dc = GetDC(child);
      RECT need{0, 0, client.right, 0};
      bool fits = true;
      if (kind == "Static") {
        DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK);
        fits = need.bottom <= client.bottom && need.right <= client.right;
      } else {
        DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_SINGLELINE);
        const DWORD type = style & BS_TYPEMASK;
        const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                         type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
        const int room = client.right - (box ? 17 : type == BS_GROUPBOX ? 8 : 2);
        fits = need.right - need.left <= room;
      }
      ReleaseDC(child, dc);
      if (!fits) cut.push_back(kind + " '" + text + "'");
    });
    return cut;
  }

  std::string scene;
};

// An integer attribute "Weight" of 3 on `object`, for the attribute page to change.
ROrbObject* WithWeight(ROrbObject* object) {
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  table->AttrTableSetInt(table->AttrTableFindOrAdd("Weight", 0), 3);
  return object;
}
// Reads a value of the first material of a materials object, as text.
std::function<std::string(ROrbObject*)> MaterialRead(uint32_t (*value)(REntMaterial*)) {
  return [value](ROrbObject* o) {
    REntMaterial* m = ObjCast<ROrbMaterials>(o)->MaterialsGetMat(0);
    return m ? std::to_string(value(m)) : std::string("none");
  };
}
// Reads a value of level 0 of a triangles object.
std::function<std::string(ROrbObject*)> LevelRead(std::string (*value)(ROrbTrianglesData::CTriLevel*)) {
  return [value](ROrbObject* o) {
    ROrbTrianglesData::CTriLevel* level = ObjCast<ROrbTriangles>(o)->OrbTrianglesGetLevel(0);
    return level ? value(level) : std::string("none");
  };
}
// Counts a ragdoll's joints or solids, as text.
std::function<std::string(ROrbObject*)> RecordCount(bool joints) {
  return [joints](ROrbObject* o) {
    auto* data = ObjCast<ROrbRagdollData>(o->OrbObjGetData(false));
    if (!data) return std::string("none");
    return std::to_string(joints ? data->RagdollGetJoints().GetCount() : data->RagdollGetSolids().GetCount());
  };
}
std::string WeightOf(ROrbObject* object) {
  return std::to_string(object->OrbObjGetAttributes()->AttrTableGetIntNamed("Weight", 0, -1));
}
template <class T>
T* NewObject(ROrbFile* file, const char* name) {
  auto* object = static_cast<T*>(T::StaticNew());
  object->OrbItemSetParent(file);
  object->OrbItemSetName(COrbRefString(name));
  object->OrbObjInitAttributes();
  return object;
}
// A scripts object holding the one script "Walk".
ROrbScripts* ScriptsWithWalk(ROrbFile* file, const char* name) {
  auto* scripts = NewObject<ROrbScripts>(file, name);
  scripts->OrbScriptsGetData()->ScriptsAppend("Walk");
  return scripts;
}
ROrbScriptsData::CScript* FirstScript(ROrbObject* object) {
  ROrbScriptsData* data = ObjCast<ROrbScripts>(object)->OrbScriptsGetData();
  return data ? data->ScriptsGet(0) : nullptr;
}
ROrbObject* CubePart(ROrbFile* file, const char* name) {
  return MESH_CreateCube(file, "Cube", 100.0f) ? ObjCast<ROrbObject>(file->OrbItemFindChildNamed(COrbRefString(name), false))
                                              : nullptr;
}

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

// The tree's popup on an object offers "Modify...", which shows the same dialog.
TEST_F(EditObjectScreenTest, ModifyFromTheTreesPopupShowsTheEditObjectDialog) {
  ROrbFile* file = NewFile("Speech.orb");
  ROrbObject* curve = NewObject<ROrbLipsyncCurve>(file, "Speech");
  Pass();
  win32::ScriptedUser::Queue(win32::user::Menu("Modify..."));
  RightClick(TreePoint(curve));
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "no popup";
  WEdDialogEditObject* dialog = EditDialogOf(curve);
  ASSERT_NE(dialog, nullptr);
  HWND hwnd = dialog->WindowGetHandle();
  Pass();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x, win32::DisplayWindowOf(hwnd), &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(GetActiveWindow(), hwnd);
}

namespace {

// The studio's menu file with a submenu that holds only a submenu at the top of a
// file's popup.
class NestedSubmenuScreenTest : public EditObjectScreenTest {
 protected:
  NestedSubmenuScreenTest() {
    fileMenuFirst = "submenu \"A\" { submenu \"B\" { item \"Reload\" { command \"EditFileReload\"; } } }";
  }
};

}  // namespace

// A right click on a saved file with an unsaved object: the popup's "A", which
// holds only "B", opens, and Reload below it runs: asked and answered Yes, the
// file comes back as it was saved.
TEST_F(NestedSubmenuScreenTest, ASubmenuHoldingOnlySubmenusOpensToTheItemBelow) {
  ROrbFile* file = NewFile("Speech.orb");
  NewObject<ROrbLipsyncCurve>(file, "Kept");
  ASSERT_TRUE(file->OrbFileSave());
  ASSERT_FALSE(file->OrbFileIsInMemoryOnly());
  NewObject<ROrbLipsyncCurve>(file, "Unsaved");
  file->OrbFileSetModified();
  Pass();
  const POINT at = TreePoint(file);

  const size_t shownBefore = win32::ScriptedUser::History().size();
  win32::ScriptedUser::Queue(win32::user::Menu("A/B/Reload"), win32::user::Answer(IDYES));
  RightClick(at);
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "the popup or the question did not come";
  const auto& history = win32::ScriptedUser::History();
  std::string popup;
  for (size_t i = shownBefore; i < history.size(); ++i)
    if (history[i].kind == win32::ShownBox::Kind::Menu) popup = history[i].text;
  // Neither A nor B greyed: "[grey]" would follow their texts.
  EXPECT_EQ(popup.rfind("&A\n  &B\n    &Reload\t", 0), 0u) << popup;
  // Reloaded: the object made after the save is gone, the saved one is back.
  EXPECT_NE(file->OrbItemFindChildNamed(COrbRefString("Kept"), false), nullptr);
  EXPECT_EQ(file->OrbItemFindChildNamed(COrbRefString("Unsaved"), false), nullptr);
  EXPECT_FALSE(file->OrbItemGetModified());
}

// Each kind of object the studio makes, opened with a double click in the tree: its
// page takes a change made with the mouse (a box's Cancel drops it, OK keeps it),
// and Save All then a new opening of the workspace keeps what was saved.
TEST_F(EditObjectScreenTest, EachObjectPageTakesAChangeMadeWithTheMouse) {
  struct PageCase {
    const char* kind;  // also the file's and screenshot's name
    const char* tab;
    const char* object;  // its name in the file
    std::function<ROrbObject*(ROrbFile*)> make;
    // The person's work on the page; `confirm` false cancels the box it raises.
    std::function<void(HWND page, bool confirm)> act;
    bool boxed;  // whether act answers a box (and a cancelled one is tried first)
    std::function<std::string(ROrbObject*)> read;
    std::string before, after;
  };
  auto clickControl = [this](HWND page, uint32_t id) { Click(CentreOf(GetDlgItem(page, int(id)))); };
  // A click on the button `id`, and the answer to the input box it raises.
  auto answerAt = [&](uint32_t id, const char* answer) {
    return [=](HWND page, bool confirm) {
      AnswerInput(answer, confirm);
      clickControl(page, id);
    };
  };
  // A right click below a ragdoll list's rows and the popup's entry (or Cancel).
  auto createRecord = [this](int list, const char* entry) {
    return [this, list, entry](HWND page, bool confirm) {
      win32::ScriptedUser::Queue(confirm ? win32::user::Menu(entry) : win32::user::Cancel());
      RightClick(CellOf(GetDlgItem(page, list), -1, 0));
    };
  };
  // A double click on the value of "Weight", the attribute list's last row, and the
  // answer to its box.
  auto editWeight = [this](const char* value) {
    return [this, value](HWND page, bool confirm) {
      AnswerInput(value, confirm);
      HWND list = GetDlgItem(page, IDC_ED_ATTR_LIST);
      DoubleClick(CellOf(list, int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) - 1, 3));
    };
  };
  const PageCase cases[] = {
      {"Materials", "Materials", "CubeMaterials", [](ROrbFile* f) { return CubePart(f, "CubeMaterials"); },
       [&](HWND page, bool) { clickControl(page, IDC_MAT_TWO_SIDED); }, false,
       MaterialRead([](REntMaterial* m) { return m->MaterialGetFlags() & ORB_MATERIAL_TWO_SIDED; }),
       "0", "1"},
      {"Priority", "Materials", "CubeMaterials", [](ROrbFile* f) { return CubePart(f, "CubeMaterials"); },
       answerAt(IDC_MAT_PRIORITY, "5"), true,
       MaterialRead([](REntMaterial* m) { return uint32_t(m->MaterialGetPriority()); }),
       "0", "5"},
      {"SrcBlend", "Materials", "CubeMaterials", [](ROrbFile* f) { return CubePart(f, "CubeMaterials"); },
       [&](HWND page, bool) { Pick(GetDlgItem(page, IDC_MAT_SRC_BLEND), "Zero"); }, false,
       MaterialRead([](REntMaterial* m) { return uint32_t(m->MaterialGetSrcBlend()); }),
       std::to_string(ENT_MATERIAL_BLEND_ONE), std::to_string(ENT_MATERIAL_BLEND_ZERO)},
      {"PointEval", "Triangles", "CubeTriangles", [](ROrbFile* f) { return CubePart(f, "CubeTriangles"); },
       [&](HWND page, bool) { Pick(GetDlgItem(page, IDC_TRIS_POINT_EVAL), "Single-Weight"); }, false,
       LevelRead([](ROrbTrianglesData::CTriLevel* l) { return std::to_string(l->LevelGetPointEvalStyle()); }),
       "0", "1"},
      {"Triangles", "Triangles", "CubeTriangles", [](ROrbFile* f) { return CubePart(f, "CubeTriangles"); },
       answerAt(IDC_TRIS_DETAIL_CHANGE, "0.5"), true,
       LevelRead([](ROrbTrianglesData::CTriLevel* l) { return std::to_string(l->LevelGetDetail()); }),
       std::to_string(1.0f), std::to_string(0.5f)},
      {"Scripts", "Scripts", "Moves", [](ROrbFile* f) { return NewObject<ROrbScripts>(f, "Moves"); },
       answerAt(IDC_SCR_ADD, "Walk"), true,
       [](ROrbObject* o) {
         ROrbScriptsData* data = ObjCast<ROrbScripts>(o)->OrbScriptsGetData();
         std::string names;
         for (uint32_t i = 0; data && i < data->ScriptsGetCount(); ++i)
           names += std::string(data->ScriptsGet(i)->EntScriptGetName()) + ";";
         return names;
       },
       "", "Walk;"},
      {"FrameCount", "Scripts", "Runs", [](ROrbFile* f) { return ScriptsWithWalk(f, "Runs"); },
       answerAt(IDC_SCR_FRAME_COUNT, "12"), true,
       [](ROrbObject* o) {
         ROrbScriptsData::CScript* script = FirstScript(o);
         return script ? std::to_string(script->EntScriptGetFrameCount()) : std::string("none");
       },
       std::to_string(1.0f), std::to_string(12.0f)},
      // The scripts editor: the current script's items, in the page's own tabs.
      {"ScriptItems", "Scripts", "Jumps", [](ROrbFile* f) { return ScriptsWithWalk(f, "Jumps"); },
       [&](HWND page, bool confirm) {
         ASSERT_NE(OpenTab(Descendant(page, IDC_SCR_TABS), "Items"), nullptr);
         win32::ScriptedUser::Queue(confirm ? win32::user::Menu("Create New Item") : win32::user::Cancel());
         RightClick(CellOf(Descendant(page, IDC_SCR_ITEM_LIST), -1, 0));
       },
       true,
       [](ROrbObject* o) {
         ROrbScriptsData::CScript* script = FirstScript(o);
         std::string items;
         for (uint32_t i = 0; script && i < script->ScriptGetItemCount(); ++i)
           items += "flags " + std::to_string(script->ScriptGetItem(i)->flags) + ";";
         return items;
       },
       "", "flags 1;"},
      {"ScriptAttributes", "Scripts", "Waves", [](ROrbFile* f) { return ScriptsWithWalk(f, "Waves"); },
       [&](HWND page, bool confirm) {
         ASSERT_NE(OpenTab(Descendant(page, IDC_SCR_TABS), "Sub-Attributes"), nullptr);
         if (confirm) {
           win32::ScriptedUser::Queue(win32::user::Menu("Create New Attribute"));
           AnswerInput("NotifyCount", true);
         } else {
           win32::ScriptedUser::Queue(win32::user::Cancel());
         }
         RightClick(CellOf(Descendant(page, IDC_SCR_ATTR_LIST), -1, 0));
       },
       true,
       [](ROrbObject* o) {
         ROrbScriptsData::CScript* script = FirstScript(o);
         IOrbAttrTable* table = script ? script->EntScriptGetAttributes() : nullptr;
         return table ? std::to_string(table->AttrTableGetIntNamed("NotifyCount", 0, -1)) : std::string("none");
       },
       "-1", "0"},
      {"Solids", "Solids", "Body", [](ROrbFile* f) { return NewObject<ROrbRagdoll>(f, "Body"); },
       createRecord(IDC_ORB_RAGDOLL_SOLIDS_LIST, "Create New Solid"), true, RecordCount(false), "0", "1"},
      {"Joints", "Joints", "Limbs", [](ROrbFile* f) { return NewObject<ROrbRagdoll>(f, "Limbs"); },
       createRecord(IDC_ORB_RAGDOLL_JOINTS_LIST, "Create New Joint"), true, RecordCount(true), "0", "1"},
      {"SolidEnabled", "Solids", "Arms",
       [](ROrbFile* f) {
         auto* ragdoll = NewObject<ROrbRagdoll>(f, "Arms");
         auto* data = ObjCast<ROrbRagdollData>(ragdoll->OrbObjGetData(false));
         if (!data) return static_cast<ROrbObject*>(nullptr);
         data->RagdollGetSolids().AddItem(SOrbRagdollSolid{});
         data->RagdollGetSolids()[0].Flags = 1;
         ragdoll->OrbObjSetModified();
         return static_cast<ROrbObject*>(ragdoll);
       },
       [&](HWND page, bool) { DoubleClick(CellOf(GetDlgItem(page, IDC_ORB_RAGDOLL_SOLIDS_LIST), 0, 1)); }, false,
       [](ROrbObject* o) {
         auto* data = ObjCast<ROrbRagdollData>(o->OrbObjGetData(false));
         return data && data->RagdollGetSolids().GetCount() ? std::to_string(data->RagdollGetSolids()[0].Flags)
                                                            : std::string("none");
       },
       "1", "0"},
      {"Blueprint", "Attributes", "Cube", [](ROrbFile* f) { return WithWeight(CubePart(f, "Cube")); },
       editWeight("7"), true, WeightOf, "3", "7"},
      {"Lipsync", "Attributes", "Speech",
       [](ROrbFile* f) { return WithWeight(NewObject<ROrbLipsyncCurve>(f, "Speech")); }, editWeight("9"), true,
       WeightOf, "3", "9"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string fileName = std::string(c.kind) + ".orb";
    ROrbFile* file = NewFile(fileName.c_str());
    ROrbObject* object = c.make(file);
    ASSERT_NE(object, nullptr);
    file->OrbFileSetModified();
    ASSERT_TRUE(file->OrbFileSave());
    ASSERT_EQ(c.read(object), c.before);
    HWND page = OpenPage(object, c.tab);
    ASSERT_NE(page, nullptr);
    HWND hwnd = EditDialogOf(object)->WindowGetHandle();
    if (c.boxed) {
      c.act(page, false);
      ASSERT_EQ(win32::ScriptedUser::Pending(), 0u) << "the box was not raised";
      EXPECT_EQ(c.read(object), c.before) << "Cancel kept the change";
    }
    c.act(page, true);
    ASSERT_EQ(win32::ScriptedUser::Pending(), 0u) << "the box was not raised";
    EXPECT_EQ(c.read(object), c.after);
    Pass();
    Keep(hwnd, std::string("page-") + c.kind);
    win32::ScriptedUser::Perform(hwnd, win32::user::Close());
    EXPECT_EQ(EditDialogOf(object), nullptr);
  }
  SaveAllAndReopen();
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.kind);
    ROrbObject* object = Find((std::string(c.kind) + ".orb").c_str(), c.object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(c.read(object), c.after);
  }
}

// The bone hierarchy's page shows its bones in a tree inside the "Node Tree" group
// box; a click on a bone selects it there.
TEST_F(EditObjectScreenTest, TheHierarchyPageShowsTheBonesAndAClickSelectsOne) {
  ROrbFile* file = NewFile("Shapes.orb");
  ROrbObject* hierarchy = CubePart(file, "CubeHierarchy");
  ASSERT_NE(hierarchy, nullptr);
  HWND page = OpenPage(hierarchy, "Hierarchy");
  ASSERT_NE(page, nullptr);
  HWND hwnd = EditDialogOf(hierarchy)->WindowGetHandle();
  HWND tree = GetDlgItem(page, IDC_ORB_NODE_TREE);
  ASSERT_NE(tree, nullptr);
  auto top = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  auto bone = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(top)));
  ASSERT_NE(bone, nullptr) << "no bone under the hierarchy";
  EXPECT_NE(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), reinterpret_cast<LRESULT>(bone));
  RECT label{};
  *reinterpret_cast<HTREEITEM*>(&label) = bone;
  ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  ClientToScreen(tree, &at);
  Click(at);
  EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), reinterpret_cast<LRESULT>(bone));
  Keep(hwnd, "page-Hierarchy");
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(OffOnScreen(hwnd, RECT{0, 0, r.right - r.left, r.bottom - r.top}), 0);
}

// The Materials page's swatch shows the colour chosen in the Color box: red after
// 255, 0, 0 is typed there and OK clicked, on the page and on the screen; the
// material keeps it, and the dialog is active again.
TEST_F(EditObjectScreenTest, TheMaterialsSwatchShowsTheChosenColour) {
  ROrbObject* materials = CubePart(NewFile("Shapes.orb"), "CubeMaterials");
  ASSERT_NE(materials, nullptr);
  HWND page = OpenPage(materials, "Materials");
  ASSERT_NE(page, nullptr);
  HWND hwnd = EditDialogOf(materials)->WindowGetHandle();
  HWND swatch = GetDlgItem(page, IDC_MAT_SWATCH);
  ASSERT_NE(swatch, nullptr);
  bool answered = false;
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND) {
    HWND box = FindWindowA(nullptr, "Color");
    ASSERT_NE(box, nullptr) << "no Color box on the screen";
    win32::FlushDisplay();
    // The red field has the focus with its text selected; Tab selects the next.
    Keys({"2", "5", "5", "Tab", "0", "Tab", "0"});
    Click(CentreOf(GetDlgItem(box, IDOK)));
    answered = true;
  }));
  Click(CentreOf(GetDlgItem(page, IDC_MAT_COLOR)));
  ASSERT_TRUE(answered);
  REntMaterial* material = ObjCast<ROrbMaterials>(materials)->MaterialsGetMat(0);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->MaterialGetColor(ENT_MATERIAL_COLOR_DIFFUSE) & 0xFFFFFFu, 0xFF0000u);
  Pass();
  EXPECT_EQ(GetActiveWindow(), hwnd) << "the dialog the box was opened from";

  // Inside the swatch's black outline, red: in the dialog's image and on the screen.
  RECT r{}, box{};
  GetWindowRect(swatch, &r);
  GetWindowRect(hwnd, &box);
  const win32::Surface composed = win32::ComposeWindow(hwnd);
  int red = 0, inside = 0;
  for (int y = r.top + 2; y < r.bottom - 2; ++y)
    for (int i = r.left + 2; i < r.right - 2; ++i, ++inside) red += composed.At(i - box.left, y - box.top) == RGB(255, 0, 0);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(red, inside) << "the swatch is not red";
  EXPECT_EQ(OffOnScreen(hwnd, RECT{r.left - box.left, r.top - box.top, r.right - box.left, r.bottom - box.top}), 0);
  Keep(hwnd, "materials-swatch-red");
}

// A colour part past 255, typed into the Color box on the screen, is named in a box
// there; after a click on its OK the Color box is still open for another answer, and
// the material keeps its colour until one that fits is given.
TEST_F(EditObjectScreenTest, TheColorBoxNamesAPartPast255) {
  ROrbObject* materials = CubePart(NewFile("Shapes.orb"), "CubeMaterials");
  ASSERT_NE(materials, nullptr);
  HWND page = OpenPage(materials, "Materials");
  ASSERT_NE(page, nullptr);
  REntMaterial* material = ObjCast<ROrbMaterials>(materials)->MaterialsGetMat(0);
  ASSERT_NE(material, nullptr);
  const uint32_t before = material->MaterialGetColor(ENT_MATERIAL_COLOR_DIFFUSE) & 0xFFFFFFu;
  struct Case {
    std::vector<const char*> keys;  // typed into the red field, its text selected
    const char* refusal;            // the box's text
  } cases[] = {
      {{"2", "5", "6"}, "The red part \"256\" is not a whole number from 0 to 255."},
      {{"4", "2", "9", "4", "9", "6", "7", "2", "9", "6"},
       "The red part \"4294967296\" is not a whole number from 0 to 255."},
      {{"BackSpace"}, "The red part \"\" is not a whole number from 0 to 255."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    bool refused = false, stayed = false;
    std::string text, caption;
    uint32_t during = 0;
    int ink = 0;
    win32::ScriptedUser::Queue(win32::user::Do([&](HWND) {
      HWND box = FindWindowA(nullptr, "Color");
      ASSERT_NE(box, nullptr) << "no Color box on the screen";
      win32::FlushDisplay();
      for (const char* key : c.keys) Keys({key});
      Click(CentreOf(GetDlgItem(box, IDOK)));  // the refusal is answered within
      stayed = IsWindow(box) && IsWindowVisible(box);
      during = material->MaterialGetColor(ENT_MATERIAL_COLOR_DIFFUSE) & 0xFFFFFFu;
      Click(CentreOf(GetDlgItem(box, IDCANCEL)));
    }));
    win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
      win32::FlushDisplay();
      char buffer[256] = {};
      GetWindowTextA(box, buffer, sizeof buffer);
      caption = buffer;
      const win32::ShownBox& shown = win32::ScriptedUser::History().back();
      text = shown.text;
      // The box is drawn: its text holds ink on the screen.
      RECT r{};
      GetWindowRect(box, &r);
      const win32::Surface composed = win32::ComposeWindow(box);
      for (int y = 0; y < r.bottom - r.top; ++y)
        for (int i = 0; i < r.right - r.left; ++i) ink += composed.At(i, y) != composed.At(2, (r.bottom - r.top) / 2);
      Keep(box, "color-part-refused");
      refused = true;
      Click(CentreOf(GetDlgItem(box, IDOK)));
    }));
    Click(CentreOf(GetDlgItem(page, IDC_MAT_COLOR)));
    EXPECT_TRUE(refused);
    EXPECT_EQ(caption, "Color");
    EXPECT_EQ(text, c.refusal);
    EXPECT_GT(ink, 200) << "the refusal's text is drawn";
    EXPECT_TRUE(stayed) << "the Color box stays for another answer";
    EXPECT_EQ(during, before);
    EXPECT_EQ(material->MaterialGetColor(ENT_MATERIAL_COLOR_DIFFUSE) & 0xFFFFFFu, before) << "cancelled after";
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
  }
}

// When a box opened from the Edit Object dialog closes, the dialog is active again
// and takes the keys: Cancel on the attribute list's input box, then Down moves
// the list's selection. The same for the workspace window after the boxes of its
// tree's "Save All".
TEST_F(EditObjectScreenTest, TheWindowABoxWasOpenedFromIsActiveWhenItCloses) {
  ROrbObject* cube = WithWeight(CubePart(NewFile("Shapes.orb"), "Cube"));
  ASSERT_NE(cube, nullptr);
  IOrbAttrTable* table = cube->OrbObjGetAttributes();
  table->AttrTableSetInt(table->AttrTableFindOrAdd("Zest", 0), 1);  // a row below Weight
  HWND page = OpenPage(cube, "Attributes");
  ASSERT_NE(page, nullptr);
  HWND hwnd = EditDialogOf(cube)->WindowGetHandle();
  HWND list = GetDlgItem(page, IDC_ED_ATTR_LIST);
  const int rows = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  ASSERT_GE(rows, 2);
  bool cancelled = false;
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
    win32::FlushDisplay();
    Click(CentreOf(GetDlgItem(box, IDCANCEL)));
    cancelled = true;
  }));
  DoubleClick(CellOf(list, rows - 2, 3));
  ASSERT_TRUE(cancelled) << "no box";
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), rows - 2);
  EXPECT_EQ(GetActiveWindow(), hwnd) << "the dialog the box was opened from";
  Keys({"Down"});
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), rows - 1) << "Down went elsewhere";
  Keep(hwnd, "active-after-box");

  // The workspace tree's "Save All" on the root asks, then reports.
  win32::ScriptedUser::Perform(hwnd, win32::user::Close());
  HWND workspace = ED_GetWorkspaceWindow()->WindowGetHandle();
  WEdMainWorkspaceTreeView* tree = Tree();
  ASSERT_NE(tree, nullptr);
  auto root = reinterpret_cast<HTREEITEM>(SendMessageA(tree->WindowGetHandle(), TVM_GETNEXTITEM, TVGN_ROOT, 0));
  RECT label{};
  *reinterpret_cast<HTREEITEM*>(&label) = root;
  ASSERT_TRUE(SendMessageA(tree->WindowGetHandle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  ClientToScreen(tree->WindowGetHandle(), &at);
  Click(at);
  ASSERT_EQ(GetActiveWindow(), workspace);
  win32::ScriptedUser::Queue(win32::user::Menu("Save All"), win32::user::Answer(IDYES), win32::user::Answer(IDOK));
  RightClick(at);
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "the boxes did not come";
  EXPECT_EQ(GetActiveWindow(), workspace) << "the window the boxes were opened from";
}

// Shift+F10 and the menu key open the popup menu of the entry the keyboard has
// reached, shown on the screen at that entry wherever the mouse is: in the
// workspace tree an object's (whose "Modify..." shows its Edit Object dialog), in
// the attribute list a row's name menu.
TEST_F(EditObjectScreenTest, ShiftF10AndTheMenuKeyOpenTheSelectedEntrysPopupAtIt) {
  ROrbObject* cube = WithWeight(CubePart(NewFile("Shapes.orb"), "Cube"));
  ASSERT_NE(cube, nullptr);
  const struct {
    const char* how;
    const char* key;
    bool shift;
    bool shiftFirst;  // Shift let go before F10
  } keys[] = {{"Shift+F10", "F10", true, false}, {"Shift+F10, Shift let go first", "F10", true, true},
              {"the menu key", "Menu", false, false}};
  // Where the popup stands on the screen while the person answers it.
  RECT menu{};
  bool mapped = false;
  const auto lookAtMenu = win32::user::Do([&](HWND) {
    win32::FlushDisplay();
    XSync(x, False);
    mapped = false;
    HWND shown = FindWindowA("#32768", nullptr);
    if (!shown) return;
    GetWindowRect(shown, &menu);
    XWindowAttributes attributes{};
    mapped = XGetWindowAttributes(x, win32::DisplayWindowOf(shown), &attributes) &&
             attributes.map_state == IsViewable && attributes.x == menu.left && attributes.y == menu.top;
  });
  // The mouse far from the entry, so that the menu's place comes from the entry.
  const auto mouseAway = [this] {
    XTestFakeMotionEvent(x, -1, DisplayWidth(x, DefaultScreen(x)) - 4, DisplayHeight(x, DefaultScreen(x)) - 4, 0);
    Pass();
  };

  // Each click a little apart from the one before, so that two make no double click.
  int apart = -8;
  for (const auto& k : keys) {
    SCOPED_TRACE(std::string("the tree, ") + k.how);
    const POINT item = TreePoint(cube);
    Click(POINT{item.x + apart, item.y});
    apart = -apart;
    ASSERT_EQ(GetFocus(), Tree()->WindowGetHandle());
    mouseAway();
    win32::ScriptedUser::Queue(lookAtMenu, win32::user::Menu("Modify..."));
    Stroke(k.key, k.shift, k.shiftFirst);
    ASSERT_EQ(win32::ScriptedUser::Pending(), 0u) << "no popup";
    EXPECT_TRUE(mapped) << "the popup is not on the screen where the layer has it";
    EXPECT_NEAR(menu.top, item.y, 10) << "the popup is not at the entry";
    EXPECT_LT(menu.left, item.x);
    EXPECT_GT(menu.left, item.x - 120);
    WEdDialogEditObject* dialog = EditDialogOf(cube);
    ASSERT_NE(dialog, nullptr) << "the popup was not the object's";
    win32::ScriptedUser::Perform(dialog->WindowGetHandle(), win32::user::Close());
    Pass();
  }

  HWND page = OpenPage(cube, "Attributes");
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, IDC_ED_ATTR_LIST);
  for (const auto& k : keys) {
    SCOPED_TRACE(std::string("the attribute list, ") + k.how);
    const POINT row = CellOf(list, 0, 0);
    Click(POINT{row.x + apart, row.y});
    apart = -apart;
    ASSERT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);
    mouseAway();
    const size_t shown = win32::ScriptedUser::History().size();
    win32::ScriptedUser::Queue(lookAtMenu, win32::user::Cancel());
    Stroke(k.key, k.shift, k.shiftFirst);
    ASSERT_EQ(win32::ScriptedUser::Pending(), 0u) << "no popup";
    ASSERT_EQ(win32::ScriptedUser::History().size(), shown + 1);
    EXPECT_EQ(win32::ScriptedUser::History().back().kind, win32::ShownBox::Kind::Menu);
    EXPECT_NE(win32::ScriptedUser::History().back().text.find("Rename Attribute"), std::string::npos)
        << win32::ScriptedUser::History().back().text;
    EXPECT_TRUE(mapped) << "the popup is not on the screen where the layer has it";
    EXPECT_NEAR(menu.top, row.y, 10) << "the popup is not at the row";
    EXPECT_LT(menu.left, row.x);
  }
}

// From each of the studio's floating windows the keys lead out as a person looks
// for them: Alt with a letter, F10 and Alt alone open the main window's menus
// (Escape leaves them, and the window keeps the keyboard); Ctrl+Tab, Ctrl+F6 and
// Alt+F6 go to another of the studio's windows and with Shift back (in the render
// window Ctrl+F6 stays its binding); Alt+F4 closes the window, Escape the Edit
// Object window, and another of the studio's windows has the keyboard then.
TEST_F(EditObjectScreenTest, TheKeysLeadOutOfEachOfTheStudiosWindows) {
  ROrbObject* cube = CubePart(NewFile("Shapes.orb"), "Cube");
  ASSERT_NE(cube, nullptr);
  const auto editObject = [&]() -> HWND {
    Pass();
    DoubleClickInTree(cube);
    WEdDialogEditObject* dialog = EditDialogOf(cube);
    return dialog ? dialog->WindowGetHandle() : nullptr;
  };
  const auto log = []() -> HWND {
    WIN_LogBox(true, false);
    return FindWindowA(nullptr, "Log");
  };
  const auto of = [](WWindow* window) { return [window]() -> HWND { return window ? window->WindowGetHandle() : nullptr; }; };
  // A window of the studio: the main window or one it owns, directly or through others.
  const auto studios = [this](HWND hwnd) {
    for (int depth = 0; hwnd && depth < 8; ++depth, hwnd = GetWindow(hwnd, GW_OWNER))
      if (hwnd == MainHwnd()) return true;
    return false;
  };
  const struct {
    const char* window;
    std::function<HWND()> open;
    Chord close;
    bool ctrlF6IsTheViews;  // Ctrl+F6 is the render window's binding
  } windows[] = {
      {"Edit Object, closed by Escape", editObject, {"Escape"}, false},
      {"Edit Object, closed by Alt+F4", editObject, {"F4", true}, false},
      {"Log", log, {"F4", true}, false},
      {"render", of(ED_GetRenderWindow()), {"F4", true}, true},
      {"entity", of(ED_GetEntityWindow()), {"F4", true}, false},
      {"workspace", of(ED_GetWorkspaceWindow()), {"F4", true}, false},
  };
  const struct {
    const char* how;
    std::vector<Chord> keys;
  } menus[] = {{"Alt+F", {{"f", true}, {"Escape"}, {"Escape"}}},
               {"F10, Down", {{"F10"}, {"Down"}, {"Escape"}, {"Escape"}}},
               {"Alt, Down", {{"Alt_L"}, {"Down"}, {"Escape"}, {"Escape"}}}};
  const struct {
    const char* how;
    Chord next, back;
  } switches[] = {{"Ctrl+Tab", {"Tab", false, true}, {"Tab", false, true, true}},
                  {"Ctrl+F6", {"F6", false, true}, {"F6", false, true, true}},
                  {"Alt+F6", {"F6", true}, {"F6", true, false, true}}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.window);
    const HWND hwnd = w.open();
    ASSERT_NE(hwnd, nullptr);
    SetActiveWindow(hwnd);
    Pass();
    ASSERT_EQ(GetActiveWindow(), hwnd);
    ASSERT_EQ(KeyboardFocus(), win32::DisplayWindowOf(hwnd));
    for (const auto& m : menus) {
      SCOPED_TRACE(m.how);
      const size_t shown = win32::ScriptedUser::History().size();
      Chords(m.keys);
      ASSERT_EQ(win32::ScriptedUser::History().size(), shown + 1) << "no menu of the main window opened";
      const win32::ShownBox& menu = win32::ScriptedUser::History().back();
      EXPECT_EQ(menu.kind, win32::ShownBox::Kind::Menu);
      EXPECT_NE(menu.text.find("New Workspace"), std::string::npos) << menu.text;
      EXPECT_EQ(menu.answer, 0);
      EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
      EXPECT_EQ(GetActiveWindow(), hwnd);
      EXPECT_EQ(KeyboardFocus(), win32::DisplayWindowOf(hwnd)) << "the window lost the keyboard";
    }
    for (const auto& k : switches) {
      SCOPED_TRACE(k.how);
      Chords({k.next});
      const HWND next = GetActiveWindow();
      if (w.ctrlF6IsTheViews && std::string(k.how) == "Ctrl+F6") {
        EXPECT_EQ(next, hwnd) << "Ctrl+F6 left the render window";
        continue;
      }
      EXPECT_NE(next, hwnd) << "no other window came";
      EXPECT_TRUE(studios(next)) << "the window that came is none of the studio's";
      EXPECT_EQ(KeyboardFocus(), win32::DisplayWindowOf(next));
      Chords({k.back});
      EXPECT_EQ(GetActiveWindow(), hwnd) << "with Shift the keys do not lead back";
      EXPECT_EQ(KeyboardFocus(), win32::DisplayWindowOf(hwnd));
    }
    Chords({w.close});
    EXPECT_FALSE(IsWindow(hwnd) && IsWindowVisible(hwnd)) << "the window did not close";
    const HWND now = GetActiveWindow();
    EXPECT_TRUE(studios(now)) << "no window of the studio has the keyboard";
    EXPECT_EQ(KeyboardFocus(), win32::DisplayWindowOf(now));
  }
}

// The studio's boxes, opened by the keys from one of its windows and closed by
// Escape and by Enter: the window they were opened from has the keyboard again
// (its X window has the input focus) and is active.
TEST_F(EditObjectScreenTest, EveryBoxHandsTheKeyboardBackToTheWindowItWasOpenedFrom) {
  using win32test::Stroke;
  const HWND render = ED_GetRenderWindow()->WindowGetHandle();
  const HWND workspace = ED_GetWorkspaceWindow()->WindowGetHandle();
  const struct {
    const char* box;  // its caption
    std::vector<Stroke> open;
    HWND from;
  } cases[] = {
      {"Preferences", {{XK_f, true}, {XK_p}}, render},
      {"Preferences", {{XK_f, true}, {XK_p}}, workspace},
      {"About", {{XK_h, true}, {XK_a}}, render},
      {"About", {{XK_h, true}, {XK_a}}, workspace},
      {"Memory Usage", {{XK_v, true}, {XK_m}}, render},
  };
  for (const auto& c : cases) {
    for (KeySym answer : {XK_Escape, XK_Return}) {
      SCOPED_TRACE(std::string(c.box) + (c.from == render ? " from the render window" : " from the workspace window") +
                   (answer == XK_Escape ? ", Escape" : ", Enter"));
      SetActiveWindow(c.from);
      Pass();
      ASSERT_EQ(GetActiveWindow(), c.from);
      const ::Window from = win32::DisplayWindowOf(c.from);
      bool shown = false, back = false;
      RunWhile([&](Display* own) {
        if (!win32test::AwaitThat([&] { return win32test::ShownFocus(own) == from; })) return;
        for (const Stroke& s : c.open) win32test::StrikeKey(own, s);
        if (!(shown = win32test::AwaitThat([&] { return win32test::FindShownWindow(own, c.box) != 0; }))) return;
        win32test::AwaitThat([&] { return win32test::ShownFocus(own) == win32test::FindShownWindow(own, c.box); });
        win32test::StrikeKey(own, {answer});
        back = win32test::AwaitThat(
            [&] { return !win32test::FindShownWindow(own, c.box) && win32test::ShownFocus(own) == from; });
      });
      EXPECT_TRUE(shown) << "the box did not show";
      EXPECT_TRUE(back) << "the keyboard is not back where the box was opened from";
      EXPECT_EQ(GetActiveWindow(), c.from);
      EXPECT_TRUE(IsWindowEnabled(c.from));
    }
  }
}

// Boxes opened from the studio's floating windows and from another box, answered
// by Escape, Enter and Alt+F4: the window or box they were opened from has the
// keyboard again (its X window has the input focus), and a box that was opened
// from another gives the keyboard to the window that one came from when it closes
// in turn. The entity window's Change buttons, Enter on a row of the Edit Object
// window's attribute list, and the Preferences box's colour.
TEST_F(EditObjectScreenTest, ABoxFromAToolWindowOrFromABoxHandsTheKeyboardBack) {
  using win32test::Stroke;
  ROrbObject* cube = WithWeight(CubePart(NewFile("Shapes.orb"), "Cube"));  // a blueprint to choose
  ASSERT_NE(cube, nullptr);
  const HWND render = ED_GetRenderWindow()->WindowGetHandle();
  const HWND entity = ED_GetEntityWindow()->WindowGetHandle();
  HWND page = OpenPage(cube, "Attributes");
  ASSERT_NE(page, nullptr);
  const HWND edit = EditDialogOf(cube)->WindowGetHandle();
  const HWND attributes = GetDlgItem(page, IDC_ED_ATTR_LIST);
  const struct {
    const char* box;    // its caption; null: the window that comes
    HWND start;         // the window active before
    HWND focus;         // the control with the keyboard there
    const char* outer;  // the box the keys open first, from which the box is opened
    std::vector<Stroke> open;
  } cases[] = {
      {"Select Entity Blueprint", entity, GetDlgItem(entity, int(IDC_ED_ENTITY_CHANGE)), nullptr, {{XK_space}}},
      {"Entity Parameters", entity, GetDlgItem(entity, int(IDC_ED_ENTITY_PARAMS_CHANGE)), nullptr, {{XK_space}}},
      {nullptr, edit, attributes, nullptr, {{XK_Home}, {XK_Return}}},
      // Tab from the first check box to the colour's Change button.
      {"Color", render, nullptr, "Preferences", {{XK_Tab}, {XK_Tab}, {XK_space}}},
  };
  const struct {
    const char* how;
    Stroke key;
  } answers[] = {{"Escape", {XK_Escape}}, {"Enter", {XK_Return}}, {"Alt+F4", {XK_F4, true}}};
  for (const auto& c : cases) {
    for (const auto& a : answers) {
      SCOPED_TRACE(std::string(c.box ? c.box : "the attribute's value box") + ", " + a.how);
      ASSERT_TRUE(IsWindow(c.start));
      SetActiveWindow(c.start);
      if (c.focus) SetFocus(c.focus);
      Pass();
      ASSERT_EQ(GetActiveWindow(), c.start);
      const ::Window start = win32::DisplayWindowOf(c.start);
      bool shown = false, back = false, outerBack = true;
      RunWhile([&](Display* own) {
        if (!win32test::AwaitThat([&] { return win32test::ShownFocus(own) == start; })) return;
        ::Window from = start;
        if (c.outer) {
          win32test::StrikeKey(own, {XK_f, true});
          win32test::StrikeKey(own, {XK_p});
          if (!win32test::AwaitThat([&] { return (from = win32test::FindShownWindow(own, c.outer)) != 0; })) return;
          if (!win32test::AwaitThat([&] { return win32test::ShownFocus(own) == from; })) return;
        }
        const std::vector<::Window> before = win32test::ShownNow(own);
        const auto theBox = [&]() -> ::Window {
          if (c.box) return win32test::FindShownWindow(own, c.box);
          for (::Window w : win32test::ShownNow(own))
            if (std::find(before.begin(), before.end(), w) == before.end()) return w;
          return 0;
        };
        for (const Stroke& s : c.open) win32test::StrikeKey(own, s);
        ::Window box = 0;
        if (!(shown = win32test::AwaitThat([&] { return (box = theBox()) != 0; }))) return;
        win32test::AwaitThat([&] { return win32test::ShownFocus(own) == box; });
        win32test::StrikeKey(own, a.key);
        back = win32test::AwaitThat([&] { return !win32test::Viewable(own, box) && win32test::ShownFocus(own) == from; });
        if (c.outer) {
          win32test::StrikeKey(own, {XK_Escape});
          outerBack = win32test::AwaitThat(
              [&] { return !win32test::Viewable(own, from) && win32test::ShownFocus(own) == start; });
        }
      });
      EXPECT_TRUE(shown) << "the box did not show";
      EXPECT_TRUE(back) << "the keyboard is not back where the box was opened from";
      EXPECT_TRUE(outerBack) << "the keyboard is not back where the outer box was opened from";
      EXPECT_EQ(GetActiveWindow(), c.start);
    }
  }
}

// In the workspace tree a typed letter goes to the next item shown that it
// starts, as a person looks for an object by its name: from the root ("Scene")
// S goes to the file Shapes.orb, H keeps it (typed after S it is the file's
// prefix; alone it starts nothing), then C goes to an item of it whose name
// starts with C (no name goes on with SHC); the item reached is the one the
// tree has lit.
TEST_F(EditObjectScreenTest, ALetterTypedInTheWorkspaceTreeGoesToTheItemItStarts) {
  ROrbFile* file = NewFile("Shapes.orb");
  ROrbObject* cube = CubePart(file, "Cube");
  ASSERT_NE(cube, nullptr);
  WEdMainWorkspaceTreeView* tree = Tree();
  ASSERT_NE(tree, nullptr);
  TreePoint(cube);  // the file opened down to the Cube
  const HWND hwnd = tree->WindowGetHandle();
  SetActiveWindow(ED_GetWorkspaceWindow()->WindowGetHandle());
  SetFocus(hwnd);
  Pass();
  ASSERT_EQ(GetFocus(), hwnd);
  const auto lit = [hwnd] { return reinterpret_cast<HTREEITEM>(SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0)); };
  const auto textOf = [hwnd](HTREEITEM item) {
    char text[128] = "";
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessageA(hwnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    return std::string(text);
  };
  const HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  const HTREEITEM shapes = static_cast<HTREEITEM>(tree->WorkspaceTreeItemForObject(file));
  const struct {
    const char* key;
    std::function<bool(HTREEITEM)> reached;
  } steps[] = {{"Home", [&](HTREEITEM at) { return at == root; }},
               {"s", [&](HTREEITEM at) { return at == shapes; }},
               {"h", [&](HTREEITEM at) { return at == shapes; }},
               {"c", [&](HTREEITEM at) { return at && at != shapes && textOf(at).rfind("C", 0) == 0; }}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(step.key));
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XSync(x, False);
    EXPECT_TRUE(win32test::AwaitThat([&] {
      Pass();
      return step.reached(lit());
    })) << "the tree did not go to the item; it lit " << textOf(lit());
    EXPECT_EQ(GetFocus(), hwnd);
  }
}

// A floating window the person puts away from the View menu while it has the
// keyboard (Alt+V with the window's letter), and the three when the workspace is
// closed from the render window (Alt+F, C): another of the studio's windows,
// shown, has the keyboard then, never the screen's root, and Alt+F after it opens
// the main window's File menu.
TEST_F(EditObjectScreenTest, AWindowPutAwayByItsMenuLeavesTheKeyboardWithAnotherWindow) {
  const auto studios = [this](HWND hwnd) {
    for (int depth = 0; hwnd && depth < 8; ++depth, hwnd = GetWindow(hwnd, GW_OWNER))
      if (hwnd == MainHwnd()) return true;
    return false;
  };
  const auto log = []() -> HWND {
    WIN_LogBox(true, false);
    return FindWindowA(nullptr, "Log");
  };
  const struct {
    const char* how;
    std::function<HWND()> window;
    const char* letter;  // of the View menu's item; null: File > Close Workspace
  } cases[] = {
      {"View > Workspace Window from it", [] { return ED_GetWorkspaceWindow()->WindowGetHandle(); }, "w"},
      {"View > Entity Window from it", [] { return ED_GetEntityWindow()->WindowGetHandle(); }, "e"},
      {"View > Log Window from it", log, "l"},
      {"View > Render Window from it", [] { return ED_GetRenderWindow()->WindowGetHandle(); }, "r"},
      {"File > Close Workspace from the render window",
       [this] {
         // Shown again as a person shows it.
         const HWND render = ED_GetRenderWindow()->WindowGetHandle();
         if (!IsWindowVisible(render)) Chords({{"v", true}, {"r"}});
         return render;
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const HWND hwnd = c.window();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(IsWindowVisible(hwnd));
    SetActiveWindow(hwnd);
    Pass();
    ASSERT_EQ(GetActiveWindow(), hwnd);
    ASSERT_EQ(KeyboardFocus(), win32::DisplayWindowOf(hwnd));
    if (c.letter) Chords({{"v", true}, {c.letter}});
    else Chords({{"f", true}, {"c"}});
    EXPECT_FALSE(IsWindow(hwnd) && IsWindowVisible(hwnd)) << "the window was not put away";
    const HWND now = GetActiveWindow();
    EXPECT_TRUE(now && IsWindowVisible(now) && studios(now)) << "no shown window of the studio is active";
    EXPECT_EQ(KeyboardFocus(), win32::DisplayWindowOf(now)) << "the keyboard is not in the active window";
    const size_t shown = win32::ScriptedUser::History().size();
    Chords({{"f", true}, {"Escape"}, {"Escape"}});
    ASSERT_EQ(win32::ScriptedUser::History().size(), shown + 1) << "Alt+F opened no menu";
    EXPECT_NE(win32::ScriptedUser::History().back().text.find("New Workspace"), std::string::npos);
  }
}

namespace {

// The studio on a screen 1600 x 1000.
class WideScreenEditObjectTest : public EditObjectScreenTest {
 protected:
  WideScreenEditObjectTest() {
    screenWidth = 1600;
    screenHeight = 1000;
  }
};

}  // namespace

// A blueprint's Attributes page, its name menu opened by a right click low in the
// list: "Create New Attribute" opens its submenu of the standard attributes whole
// on the screen, its lower border drawn above the screen's bottom, wherever the
// item stands.
TEST_F(WideScreenEditObjectTest, TheCreateNewAttributeSubmenuFitsWholeOnTheScreen) {
  ROrbFile* file = NewFile("Shapes.orb");
  ASSERT_TRUE(MESH_CreateCube(file, "Cube", 100.0f));
  auto* cube = ObjCast<ROrbObject>(file->OrbItemFindChildNamed(COrbRefString("Cube"), false));
  ASSERT_NE(cube, nullptr);
  HWND page = OpenPage(cube, "Attributes");
  ASSERT_TRUE(page);
  HWND list = GetDlgItem(page, IDC_ED_ATTR_LIST);
  ASSERT_TRUE(list);
  WEdDialogEditObject* dialog = EditDialogOf(cube);
  ASSERT_NE(dialog, nullptr);
  // The dialog low on the screen, so the menu opens near its bottom.
  RECT d{};
  GetWindowRect(dialog->WindowGetHandle(), &d);
  SetWindowPos(dialog->WindowGetHandle(), nullptr, d.left, screenHeight - (d.bottom - d.top) - 10, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pass();
  RECT l{};
  GetWindowRect(list, &l);
  RECT sub{};
  int height = 0, rowsOnScreen = 0;
  bool borderDrawn = false;
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND) {
    win32::FlushDisplay();
    HWND menu = FindWindowExA(nullptr, nullptr, "#32768", nullptr);
    if (!menu) return;
    RECT m{};
    GetWindowRect(menu, &m);
    // "Create New Attribute", the only entry without a record under the mouse.
    XTestFakeMotionEvent(x, -1, m.left + 30, m.top + 1 + 10, 0);
    Pass();
    for (HWND h = FindWindowExA(nullptr, nullptr, "#32768", nullptr); h; h = FindWindowExA(nullptr, h, "#32768", nullptr))
      if (h != menu) GetWindowRect(h, &sub);
    height = sub.bottom - sub.top;
    XWindowAttributes a{};
    for (HWND h = FindWindowExA(nullptr, nullptr, "#32768", nullptr); h; h = FindWindowExA(nullptr, h, "#32768", nullptr))
      if (h != menu && XGetWindowAttributes(x, ::Window(win32::DisplayWindowOf(h)), &a)) rowsOnScreen = std::min(a.height, screenHeight - a.y);
    // The border's last row, as the screen shows it: not the menu's face.
    if (sub.bottom > sub.top && sub.bottom <= screenHeight) {
      XImage* image = XGetImage(x, DefaultRootWindow(x), sub.left + 4, sub.bottom - 1, 1, 1, AllPlanes, ZPixmap);
      if (image) {
        const unsigned long p = XGetPixel(image, 0, 0);
        borderDrawn = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != GetSysColor(COLOR_MENU);
        XDestroyImage(image);
      }
    }
    ShootScreen("create-new-attribute");
    Keys({"Escape", "Escape"});
  }));
  RightClick(POINT{(l.left + l.right) / 2, l.bottom - 6});
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "no menu";
  ASSERT_GT(height, 0) << "no submenu";
  EXPECT_GE(sub.top, 0);
  EXPECT_LE(sub.bottom, screenHeight) << "the submenu runs past the screen's bottom";
  EXPECT_EQ(rowsOnScreen, height) << "the screen shows only part of the submenu";
  EXPECT_TRUE(borderDrawn) << "the lower border is not drawn";
}

// An agent's popup, opened with a right click on it in the tree, shows its own
// entries below the object's; the person moves the mouse onto the last one,
// "Export TAL Text...", sees it lit with its label drawn, and clicks it there: the
// save box that follows writes the agent's text.
TEST_F(EditObjectScreenTest, AnAgentsPopupEntryIsSeenAndClickedOnTheScreen) {
  const std::string text = "channels { a; } action Default set a script \"walk\";";
  auto* brain = NewObject<ROrbAgent>(NewFile("Brains.orb"), "Brain");
  ASSERT_TRUE(brain->OrbAgentImportText(text.c_str(), uint32_t(text.size()), "Brain"));
  Pass();
  const std::string saved = mFolder + "/brain.tal";
  RECT lit{};        // the lit entry's rows on the screen
  int drawn = 0;     // pixels of the lit entry's middle row that are not its fill
  bool clicked = false;
  win32::ScriptedUser::Queue(
      win32::user::Do([&](HWND) {
        win32::FlushDisplay();
        HWND menu = FindWindowExA(nullptr, nullptr, "#32768", nullptr);
        if (!menu) return;
        RECT m{};
        GetWindowRect(menu, &m);
        // The last entry lies at the menu's bottom: the mouse a few pixels above it.
        XTestFakeMotionEvent(x, -1, m.right - 6, m.bottom - 6, 0);
        Pass();
        XSync(x, False);
        const int width = m.right - m.left, height = m.bottom - m.top;
        XImage* image = XGetImage(x, DefaultRootWindow(x), m.left, m.top, unsigned(width), unsigned(height), AllPlanes,
                                  ZPixmap);
        if (!image) return;
        const auto at = [&](int i, int y) {
          const unsigned long p = XGetPixel(image, i, y);
          return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        };
        const COLORREF fill = GetSysColor(COLOR_HIGHLIGHT);
        int top = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
          if (at(width - 6, y) == fill) {
            if (top < 0) top = y;
            bottom = y + 1;
          }
        if (top >= 0) {
          lit = RECT{m.left, m.top + top, m.right, m.top + bottom};
          for (int i = 0; i < width; ++i) drawn += at(i, (top + bottom) / 2) != fill;
        }
        XDestroyImage(image);
        if (top < 0) return;
        Click(POINT{(m.left + m.right) / 2, m.top + (top + bottom) / 2});
        clicked = true;
      }),
      win32::user::SaveFile(saved), win32::user::Answer(IDOK));
  RightClick(TreePoint(brain));
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "the popup, the save box or the report did not come";
  ASSERT_TRUE(clicked) << "no lit entry under the mouse";
  EXPECT_GT(lit.bottom - lit.top, 8) << "the lit entry is a row of text";
  EXPECT_GT(drawn, 10) << "the lit entry's label is drawn";
  // The popup held the agent's entries, the export enabled.
  std::string popup;
  for (const win32::ShownBox& box : win32::ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::Menu) popup = box.text;
  // As shown: without the marks of the letters and the command numbers.
  popup = std::regex_replace(std::regex_replace(popup, std::regex("\t[0-9]+"), ""), std::regex("&(&?)"), "$1");
  EXPECT_NE(popup.find("Import TAL Text..."), std::string::npos) << popup;
  EXPECT_NE(popup.find("Export TAL Text..."), std::string::npos) << popup;
  EXPECT_EQ(popup.find("Export TAL Text... [grey]"), std::string::npos) << popup;
  std::ifstream written(saved, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>()), text);
}

// The cube's entity driven by an agent without a "Default" action: the Agent page,
// opened with a click on its tab, shows the line that says it plays nothing in agent
// mode, whole and drawn on the screen.
TEST_F(EditObjectScreenTest, TheAgentPageShowsWholeThatAnAgentWithoutDefaultPlaysNothing) {
  ROrbFile* file = NewFile("Shapes.orb");
  ASSERT_TRUE(MESH_CreateCube(file, "Cube", 100.0f));
  auto* cube = ObjCast<ROrbBlueprint>(file->OrbItemFindChildNamed(COrbRefString("Cube"), false));
  ASSERT_NE(cube, nullptr);
  auto* brain = NewObject<ROrbAgent>(file, "Brain");
  const std::string text = "channels { a; } inputs { m = x, y; } action Go set a script \"walk\";";
  ASSERT_TRUE(brain->OrbAgentImportText(text.c_str(), uint32_t(text.size()), "Brain"));
  cube->OrbObjGetAttributes()->AttrTableSetObjectNamed("Agent", 0, brain);
  WEdEntityWindowBase* entity = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow());
  ASSERT_NE(entity, nullptr);
  ASSERT_TRUE(entity->EntitySetBlueprint(cube));
  Pass();
  HWND window = entity->WindowGetHandle();
  HWND page = OpenTab(Descendant(window, IDC_ED_ENTITY_TABS), "Agent");
  ASSERT_NE(page, nullptr) << "no Agent page";
  HWND line = GetDlgItem(page, IDC_ED_ENTITY_AGENT_NO_DEFAULT);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(IsWindowVisible(line));
  char said[256] = "";
  GetWindowTextA(line, said, sizeof(said));
  EXPECT_STREQ(said, "No \"Default\" action: in agent mode this agent plays nothing");
  EXPECT_EQ(CutTexts(page), std::vector<std::string>{});
  RECT w{}, r{};
  GetWindowRect(window, &w);
  GetWindowRect(line, &r);
  EXPECT_EQ(OffOnScreen(window, RECT{r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top}), 0);
  Keep(window, "agent-without-default");
}

// Every number field of the Edit Object pages that a person types into, given the
// edges a typist reaches (0, -1, 2^31-1, 2^32-1) and a word: each answer is either
// taken, as a value its field holds and nothing runs away with, or refused in a box
// that names the field and its range, the value kept. A script's "NotifyCount"
// holds no more notifications than its 16-bit records can name. An agent's
// "TextLength", the size of its data block, takes no typed value at all: a save
// would write that many bytes.
TEST_F(EditObjectScreenTest, EveryTypedNumberFieldTakesWhatItHoldsOrNamesIt) {
  ROrbFile* file = NewFile("Typed.orb");
  ROrbScripts* moves = ScriptsWithWalk(file, "Moves");
  IOrbAttrTable* own = FirstScript(moves)->EntScriptGetAttributes();
  ASSERT_NE(own, nullptr);
  own->AttrTableSetIntNamed("NotifyCount", 0, 2);
  own->AttrTableSetIntNamed("Weight", 0, 3);
  ROrbObject* cube = WithWeight(CubePart(file, "Cube"));
  ASSERT_NE(cube, nullptr);
  const std::string text = "channels { a; } action Default set a script \"walk\";";
  auto* brain = NewObject<ROrbAgent>(file, "Brain");
  ASSERT_TRUE(brain->OrbAgentImportText(text.c_str(), uint32_t(text.size()), "Brain"));
  file->OrbFileSetModified();
  ASSERT_TRUE(file->OrbFileSave());

  // The row of `list` whose first column reads `name`; -1 when none does.
  auto rowNamed = [](HWND list, const char* name) {
    const int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      char cell[64] = "";
      LVITEMA item{};
      item.iSubItem = 0;
      item.pszText = cell;
      item.cchTextMax = sizeof cell;
      SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
      if (std::string(cell) == name) return row;
    }
    return -1;
  };
  // A double click on the cell of the attribute `name` in `column` of the list `id`
  // under `page`.
  auto cellOf = [&](int id, const char* name, int column) {
    return [&, id, name, column](HWND page) {
      HWND list = Descendant(page, id);
      ASSERT_NE(list, nullptr);
      const int row = rowNamed(list, name);
      ASSERT_GE(row, 0) << name;
      DoubleClick(CellOf(list, row, column));
    };
  };
  auto button = [&](int id) {
    return [&, id](HWND page) { Click(CentreOf(Descendant(page, id))); };
  };
  auto intOf = [](IOrbAttrTable* table, const char* name) {
    return [table, name] {
      const uint32_t handle = table->AttrTableFind(name, 0);
      return handle ? std::to_string(table->AttrTableGetInt(handle, 0)) : std::string("not at index 0");
    };
  };
  auto frames = [&](bool rate) {
    return [&, rate] {
      ROrbScriptsData::CScript* script = FirstScript(moves);
      return std::to_string(rate ? script->EntScriptGetFrameRate() : script->EntScriptGetFrameCount());
    };
  };
  const std::string value = "The value ", index = "The index ";
  const std::string notify = "The value of the attribute \"NotifyCount\" ";
  const char* const whole = " is outside the range -2147483648 to 2147483647; nothing is changed.";
  const char* const notifies = " is outside the range 0 to 65536; nothing is changed.";
  const char* const indices = " is outside the range 0 to 65535; nothing is changed.";
  // A word is no number: it is named, never read as 0.
  const std::string noWhole = " is not a whole number; nothing is changed.";
  const std::string noNumber = " is not a number; nothing is changed.";
  const std::string counts = " is outside the range 1 to 3.40282e+38; nothing is changed.";
  const std::string rates = " is outside the range 0.01 to 3.40282e+38; nothing is changed.";
  struct Field {
    const char* name;
    ROrbObject* object;
    const char* tab;
    const char* subTab;  // a tab inside the scripts page, or null
    std::function<void(HWND)> open;
    std::function<std::string()> read;
    // Per typed answer ("0", "-1", "2147483647", "4294967295", "abc"): the value
    // afterwards and the refusal shown ("" for none).
    std::vector<std::pair<std::string, std::string>> outcomes;
  };
  const std::vector<Field> fields = {
      {"NotifyCount", moves, "Scripts", "Sub-Attributes", cellOf(IDC_SCR_ATTR_LIST, "NotifyCount", 3),
       intOf(own, "NotifyCount"),
       {{"0", ""},
        {"0", notify + "-1" + notifies},
        {"0", notify + "2147483647" + notifies},
        {"0", notify + "4294967295" + notifies},
        {"0", notify + "abc" + noWhole}}},
      {"script Weight", moves, "Scripts", "Sub-Attributes", cellOf(IDC_SCR_ATTR_LIST, "Weight", 3),
       intOf(own, "Weight"),
       {{"0", ""},
        {"-1", ""},
        {"2147483647", ""},
        {"2147483647", value + "4294967295" + whole},
        {"2147483647", value + "abc" + noWhole}}},
      {"script Weight index", moves, "Scripts", "Sub-Attributes", cellOf(IDC_SCR_ATTR_LIST, "Weight", 1),
       intOf(own, "Weight"),
       {{"2147483647", ""},
        {"2147483647", index + "-1" + indices},
        {"2147483647", index + "2147483647" + indices},
        {"2147483647", index + "4294967295" + indices},
        {"2147483647", index + "abc" + noWhole}}},
      // A length and a rate below their floors (one frame, 0.01 frames a second)
      // are refused, never raised to them.
      {"Frame Count", moves, "Scripts", nullptr, button(IDC_SCR_FRAME_COUNT), frames(false),
       {{std::to_string(1.0f), "The frame count 0" + counts},
        {std::to_string(1.0f), "The frame count -1" + counts},
        {std::to_string(2147483648.0f), ""},
        {std::to_string(4294967296.0f), ""},
        {std::to_string(4294967296.0f), "The frame count abc" + noNumber}}},
      {"Frame Rate", moves, "Scripts", nullptr, button(IDC_SCR_FRAME_RATE), frames(true),
       {{std::to_string(30.0f), "The frame rate 0" + rates},
        {std::to_string(30.0f), "The frame rate -1" + rates},
        {std::to_string(2147483648.0f), ""},
        {std::to_string(4294967296.0f), ""},
        {std::to_string(4294967296.0f), "The frame rate abc" + noNumber}}},
      {"Weight", cube, "Attributes", nullptr, cellOf(IDC_ED_ATTR_LIST, "Weight", 3),
       intOf(cube->OrbObjGetAttributes(), "Weight"),
       {{"0", ""},
        {"-1", ""},
        {"2147483647", ""},
        {"2147483647", value + "4294967295" + whole},
        {"2147483647", value + "abc" + noWhole}}},
      {"Weight index", cube, "Attributes", nullptr, cellOf(IDC_ED_ATTR_LIST, "Weight", 1),
       intOf(cube->OrbObjGetAttributes(), "Weight"),
       {{"2147483647", ""},
        {"2147483647", index + "-1" + indices},
        {"2147483647", index + "2147483647" + indices},
        {"2147483647", index + "4294967295" + indices},
        {"2147483647", index + "abc" + noWhole}}},
  };
  const char* const typed[] = {"0", "-1", "2147483647", "4294967295", "abc"};
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    HWND page = OpenPage(f.object, f.tab);
    ASSERT_NE(page, nullptr);
    if (f.subTab) ASSERT_NE(OpenTab(Descendant(page, IDC_SCR_TABS), f.subTab), nullptr);
    for (size_t i = 0; i < std::size(typed); ++i) {
      SCOPED_TRACE(typed[i]);
      const size_t seen = win32::ScriptedUser::History().size();
      AnswerInput(typed[i], true);
      // The refusal's OK, clicked by the person when it shows.
      if (!f.outcomes[i].second.empty()) win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
      f.open(page);
      EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "a box did not come";
      win32::ScriptedUser::TakePending();
      std::string shown;
      const auto& history = win32::ScriptedUser::History();
      for (size_t k = seen; k < history.size(); ++k)
        if (history[k].kind == win32::ShownBox::Kind::MessageBox) shown += history[k].text;
      EXPECT_EQ(f.read(), f.outcomes[i].first);
      EXPECT_EQ(shown, f.outcomes[i].second);
    }
    win32::ScriptedUser::Perform(EditDialogOf(f.object)->WindowGetHandle(), win32::user::Close());
  }

  // The agent's "TextLength": a double click on its value offers only the menu of
  // the name column, which the person leaves; no box takes a number.
  HWND page = OpenPage(brain, "Attributes");
  ASSERT_NE(page, nullptr);
  const std::string length = std::to_string(text.size());
  ASSERT_EQ(intOf(brain->OrbObjGetAttributes(), "TextLength")(), length);
  const size_t seen = win32::ScriptedUser::History().size();
  win32::ScriptedUser::Queue(win32::user::Cancel());
  try {
    cellOf(IDC_ED_ATTR_LIST, "TextLength", 3)(page);
  } catch (const win32::ScriptError& e) {
    ADD_FAILURE() << "not the name column's menu: " << e.what();
  }
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
  const auto& history = win32::ScriptedUser::History();
  ASSERT_EQ(history.size(), seen + 1);
  EXPECT_EQ(history.back().kind, win32::ShownBox::Kind::Menu);
  EXPECT_EQ(intOf(brain->OrbObjGetAttributes(), "TextLength")(), length);
}

// Every edit control of every dialog template of the studio's library, found in the
// resource table (a control added later is walked with no row of its own): each
// declares what it holds (Core/TypedField.h). A field only shown is read-only, so
// nothing a person types reaches it. A field changed through its Change button is
// given, with a click at the button and the person's typing in the box it raises,
// the edges a typist reaches, a word, digits then a word, a name with a blank first
// and an empty text. Each answer is either stored exactly, as read back after the
// file is saved and the workspace opened again (the entity window's values live in
// the window, and are read there), or refused in a box that names the field and
// what was typed, and nothing changes.
TEST_F(EditObjectScreenTest, EveryEditFieldOfEveryTemplateStoresWhatIsTypedOrNamesIt) {
  ROrbFile* file = NewFile("Fields.orb");
  ASSERT_NE(CubePart(file, "Cube"), nullptr);
  ScriptsWithWalk(file, "Moves");
  auto* brain = NewObject<ROrbAgent>(file, "Brain");
  const std::string agentText = "channels { a; } action Default set a script \"walk\";";
  ASSERT_TRUE(brain->OrbAgentImportText(agentText.c_str(), uint32_t(agentText.size()), "Brain"));
  ROrbObject* cube = Find("Fields.orb", "Cube");
  ASSERT_NE(cube, nullptr);
  cube->OrbObjGetAttributes()->AttrTableSetObjectNamed("Agent", 0, brain);
  file->OrbFileSetModified();
  ASSERT_TRUE(file->OrbFileSave());

  // How each dialog that holds a typed field is opened, as a person opens it: the
  // window its controls are in, null when it did not come. `saved`: its values live
  // in the file, and are read back after a save and the workspace opened again. A
  // modal dialog is opened from the menu bar (`menu`), once for all of a field's
  // answers, which are read back in it, and then cancelled; `ready` prepares it.
  struct Opener {
    std::function<HWND()> open;
    bool saved = false;
    const char* menu = nullptr;
    std::function<void(HWND)> ready;
  };
  auto objectPage = [&](const char* object, const char* tab) {
    return [&, object, tab]() -> HWND {
      ROrbObject* found = Find("Fields.orb", object);
      if (!found) return nullptr;
      WEdDialogEditObject* open = EditDialogOf(found);
      if (!open) {
        // A double click in the tree, as a person opens it (the page's looks are
        // other tests' to judge).
        Pass();
        DoubleClickInTree(found);
        open = EditDialogOf(found);
        if (!open) return nullptr;
        MoveAside(open->WindowGetHandle());
      }
      return OpenTab(open, tab);
    };
  };
  auto entityWindow = [&]() -> HWND {
    WEdEntityWindowBase* entity = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow());
    return entity ? entity->WindowGetHandle() : nullptr;
  };
  auto actionsPage = [&]() -> HWND {
    WEdEntityWindowBase* entity = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow());
    if (!entity) return nullptr;
    if (!entity->EntityGetEntity()) {
      if (!entity->EntitySetBlueprint(Find("Fields.orb", "Cube"))) return nullptr;
      Pass();
    }
    HWND agent = OpenTab(Descendant(entity->WindowGetHandle(), IDC_ED_ENTITY_TABS), "Agent");
    return agent ? OpenTab(Descendant(agent, IDC_ED_ENTITY_AGENT_TABS), "Actions") : nullptr;
  };
  const std::string newFile = mFolder + "/Walked.tws";
  const std::map<uint32_t, Opener> openers = {
      {IDD_ORB_MATERIALS, {objectPage("CubeMaterials", "Materials"), true}},
      {IDD_ORB_TRIANGLES, {objectPage("CubeTriangles", "Triangles"), true}},
      {IDD_ORB_SCRIPTS, {objectPage("Moves", "Scripts"), true}},
      {IDD_ED_ENTITY_WINDOW, {entityWindow}},
      {IDD_ED_ENTITY_ACTIONS, {actionsPage}},
      {IDD_ED_PREFERENCES, {nullptr, false, "File/Preferences"}},
      // The source-control values are typed once the database is connected.
      {IDD_ED_NEW_WORKSPACE,
       {nullptr, false, "File/New Workspace",
        [&](HWND dialog) { Click(CentreOf(GetDlgItem(dialog, int(IDC_ED_NEW_VSS_ENABLE)))); }}},
  };
  // Fields a person cannot reach, and why; the walk checks that it is so.
  const std::map<std::pair<uint32_t, uint32_t>, const char*> unreached = {
      {{IDD_ORB_MATERIALS, IDC_MAT_TEXCOORD_TEXT}, "its Change button is disabled in the template"},
  };

  // "\b" is Backspace over the selected text: the box is emptied.
  const char* const typed[] = {"0",   "-1",  "2147483647", "4294967295", "1e309",
                               "nan", "abc", "12abc",      " Stone",     "\b"};
  auto textOf = [](HWND window, int id) {
    char text[512] = "";
    GetDlgItemTextA(window, id, text, sizeof text);
    return std::string(text);
  };
  // The text a number field shows for `text` when it is one number its field holds
  // and nothing else; nullopt when it is not.
  auto shownNumber = [](const STypedField& f, const std::string& text) -> std::optional<std::string> {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || *end || !std::isfinite(value) || value < f.least || value > f.most) return std::nullopt;
    char shown[128] = "";
    if (f.holds == EFieldHolds::kWholeNumber) {
      if (value != std::floor(value) || text.find_first_not_of("-0123456789") != std::string::npos) return std::nullopt;
      std::snprintf(shown, sizeof shown, f.shown, int(value));
    } else {
      std::snprintf(shown, sizeof shown, f.shown, double(float(value)));
    }
    return std::string(shown);
  };
  // Gives `answer` to the field's box with a click on its Change button in `window`;
  // false when a box refused it, naming the field and the answer, and the field
  // shows what it showed before.
  auto give = [&](HWND window, const STypedField& f, const char* answer, const std::string& asTyped) {
    const std::string before = textOf(window, int(f.edit));
    const size_t seen = win32::ScriptedUser::History().size();
    win32::ScriptedUser::Queue(win32::user::Type(IDC_WIN_INPUT_EDIT, answer), win32::user::Click(IDOK),
                               win32::user::Answer(IDOK));
    HWND change = Descendant(window, int(f.change));
    EXPECT_NE(change, nullptr);
    if (change) Click(CentreOf(change));
    const bool refused = win32::ScriptedUser::Pending() == 0;
    EXPECT_LE(win32::ScriptedUser::Pending(), 1u) << "the input box did not come";
    win32::ScriptedUser::TakePending();
    std::string box;
    const auto& history = win32::ScriptedUser::History();
    for (size_t k = seen; k < history.size(); ++k)
      if (history[k].kind == win32::ShownBox::Kind::MessageBox) box += history[k].text;
    if (refused) {
      EXPECT_NE(box.find(f.name), std::string::npos) << box;
      EXPECT_NE(box.find(asTyped), std::string::npos) << box;
      EXPECT_NE(box.find("nothing is changed"), std::string::npos) << box;
      EXPECT_EQ(textOf(window, int(f.edit)), before);
    } else {
      EXPECT_EQ(box, "");
    }
    return !refused;
  };
  // What the field holds now is what was typed, exactly.
  auto expectStored = [&](HWND window, const STypedField& f, const std::string& asTyped) {
    const std::string stored = textOf(window, int(f.edit));
    if (f.holds == EFieldHolds::kWholeNumber || f.holds == EFieldHolds::kNumber) {
      const auto expected = shownNumber(f, asTyped);
      EXPECT_TRUE(expected) << "taken, but no number the field holds; stored as " << stored;
      if (expected) EXPECT_EQ(stored, *expected);
    } else {
      EXPECT_EQ(stored, asTyped);
    }
    // A name is taken only as a list can tell it apart: no blank at either end, and
    // empty only where none is a value; a bare name is no path.
    if (f.holds == EFieldHolds::kName || f.holds == EFieldHolds::kBareName) {
      EXPECT_TRUE(f.mayBeEmpty || !asTyped.empty()) << "an empty name taken";
      EXPECT_TRUE(asTyped.empty() || (asTyped.front() != ' ' && asTyped.back() != ' ')) << "a blank at an end taken";
      if (f.holds == EFieldHolds::kBareName)
        EXPECT_EQ(asTyped.find_first_of("\\/:*?"), std::string::npos) << "a path taken for a bare name";
    }
  };

  size_t walked = 0, edits = 0;
  const auto templates = win32::ListDialogTemplates(HMODULE(LIB_GetLibraryHandle()));
  ASSERT_FALSE(templates.empty());
  for (const auto& [key, dialog] : templates) {
    ASSERT_EQ(key[0], '#') << key;
    const uint32_t dialogId = uint32_t(std::stoul(key.substr(1)));
    SCOPED_TRACE("template " + std::to_string(dialogId));
    // The template's fields that take typed values, each checked first for what
    // it declares.
    std::vector<const STypedField*> fields;
    for (const win32::DialogItemTemplate& item : dialog->items) {
      std::string kind = item.windowClass;
      for (char& c : kind) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (kind != "EDIT" && kind.rfind("RICHEDIT", 0) != 0) continue;
      SCOPED_TRACE("control " + std::to_string(item.id));
      ++edits;
      const STypedField* field = FIELD_Find(dialogId, uint32_t(item.id));
      ASSERT_NE(field, nullptr) << "the field declares nothing it holds";
      SCOPED_TRACE(field->name);
      // The input box's own line holds what its asker's field holds: the fields walked
      // here pass through it.
      if (field->holds == EFieldHolds::kAnswer) continue;
      if (field->holds == EFieldHolds::kShown || field->change) {
        // Shown, or changed only through its box: no typing goes into the control.
        EXPECT_NE(item.style & ES_READONLY, 0u) << "a person could type into it past its reader";
      }
      if (field->holds == EFieldHolds::kShown) continue;
      if (auto why = unreached.find({dialogId, uint32_t(item.id)}); why != unreached.end()) {
        bool disabled = false;
        for (const win32::DialogItemTemplate& other : dialog->items)
          if (other.id == int(field->change)) disabled = (other.style & WS_DISABLED) != 0;
        EXPECT_TRUE(disabled) << "said unreached: " << why->second;
        continue;
      }
      fields.push_back(field);
    }
    if (fields.empty()) continue;
    const auto opener = openers.find(dialogId);
    if (opener == openers.end()) {
      ADD_FAILURE() << "typed fields the walk cannot open, the first " << fields[0]->name;
      continue;
    }
    walked += fields.size();
    const Opener& o = opener->second;
    for (const STypedField* f : fields) {
      const STypedField& field = *f;
      SCOPED_TRACE(field.name);
      if (o.menu && !field.change) {
        // Typed into the field itself, and read when OK is pressed: each answer is
        // given in a showing of its own, which OK ends when it is taken. New
        // Workspace's title is then the new workspace's name, read back from its
        // file opened again.
        ASSERT_EQ(dialogId, uint32_t(IDD_ED_NEW_WORKSPACE)) << "read back only for a new workspace's title";
        for (size_t n = 0; n < std::size(typed); ++n) {
          const std::string asTyped = std::string(typed[n]) == "\b" ? "" : typed[n];
          SCOPED_TRACE("typed [" + asTyped + "]");
          const std::string made = mFolder + "/Walked" + std::to_string(n) + ".tws";
          bool ran = false, refused = false;
          std::string box;
          ASSERT_TRUE(Main()->WorkspaceClose());
          win32::ScriptedUser::Queue(win32::user::SaveFile(made), win32::user::Do([&](HWND window) {
            ran = true;
            win32::ScriptedUser::Perform(window, win32::user::Type(int(field.edit), typed[n]));
            const size_t seen = win32::ScriptedUser::History().size();
            win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
            win32::ScriptedUser::Perform(window, win32::user::Click(IDOK));
            refused = win32::ScriptedUser::Pending() == 0;
            win32::ScriptedUser::TakePending();
            const auto& history = win32::ScriptedUser::History();
            for (size_t k = seen; k < history.size(); ++k)
              if (history[k].kind == win32::ShownBox::Kind::MessageBox) box += history[k].text;
            if (refused) win32::ScriptedUser::Perform(window, win32::user::Click(IDCANCEL));
          }));
          MenuBar(o.menu);
          EXPECT_TRUE(ran);
          win32::ScriptedUser::TakePending();
          if (refused) {
            EXPECT_NE(box.find(field.name), std::string::npos) << box;
            EXPECT_NE(box.find(asTyped), std::string::npos) << box;
            EXPECT_EQ(ED_GetWorkspace(), nullptr);
          } else {
            EXPECT_EQ(box, "");
            ASSERT_NE(ED_GetWorkspace(), nullptr);
            ASSERT_TRUE(Main()->WorkspaceClose());
            ASSERT_TRUE(Main()->WorkspaceOpen(made.c_str()));
            EXPECT_EQ(std::string(ED_GetWorkspace()->OrbItemGetName()), asTyped);
            EXPECT_TRUE(!asTyped.empty() && asTyped.front() != ' ') << "a name no list tells apart taken";
            ASSERT_TRUE(Main()->WorkspaceClose());
          }
          ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
        }
        continue;
      }
      ASSERT_TRUE(field.change) << "a field typed into in place but in a modal dialog's";
      if (!o.menu) continue;
      // One showing of the modal dialog takes every answer, each read back in it.
      // New Workspace asks for the file first, and only while no workspace is open.
      const bool fresh = dialogId == IDD_ED_NEW_WORKSPACE;
      if (fresh) {
        ASSERT_TRUE(Main()->WorkspaceClose());
        win32::ScriptedUser::Queue(win32::user::SaveFile(newFile));
      }
      bool ran = false;
      win32::ScriptedUser::Queue(win32::user::Do([&](HWND window) {
        ran = true;
        // The dialog on the screen before the person's first click.
        win32::FlushDisplay();
        Pass();
        if (o.ready) o.ready(window);
        for (const char* answer : typed) {
          const std::string asTyped = std::string(answer) == "\b" ? "" : answer;
          SCOPED_TRACE("typed [" + asTyped + "]");
          if (give(window, field, answer, asTyped)) expectStored(window, field, asTyped);
        }
        win32::ScriptedUser::Perform(window, win32::user::Click(IDCANCEL));
      }));
      MenuBar(o.menu);
      if (fresh) ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
      EXPECT_TRUE(ran) << o.menu;
      EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
      win32::ScriptedUser::TakePending();
    }
    if (o.menu) continue;
    // A modeless window: each answer is given to every field of the dialog, and
    // one save and opening again reads back all that were taken.
    for (const char* answer : typed) {
      const std::string asTyped = std::string(answer) == "\b" ? "" : answer;
      SCOPED_TRACE("typed [" + asTyped + "]");
      HWND window = o.open();
      ASSERT_NE(window, nullptr);
      std::vector<const STypedField*> taken;
      for (const STypedField* f : fields) {
        SCOPED_TRACE(f->name);
        if (give(window, *f, answer, asTyped)) taken.push_back(f);
      }
      if (taken.empty()) continue;
      if (o.saved) {
        win32::ScriptedUser::Queue(win32::user::Answer(IDYES), win32::user::Answer(IDOK));
        ASSERT_TRUE(ED_GetWorkspace()->ExecuteCommandf("EditFolderSaveAll"));
        win32::ScriptedUser::TakePending();
        ASSERT_TRUE(Main()->WorkspaceClose());
        ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
        window = o.open();
        ASSERT_NE(window, nullptr);
      }
      for (const STypedField* f : taken) {
        SCOPED_TRACE(f->name);
        expectStored(window, *f, asTyped);
      }
    }
  }
  // The walk reached the dialogs' fields: the materials page's five, the detail,
  // the frame count and rate, the entity window's two, the immediate action, the
  // five mail values of the preferences and New Workspace's title and three
  // source-control values.
  EXPECT_GE(edits, 30u);
  EXPECT_GE(walked, 20u);
}
