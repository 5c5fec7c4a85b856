// The Edit Object dialog: its pages for an object, and the "EditModify" command
// that opens it inside the running editor, brings it forward and places it.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Core/Lib.h"
#include "Core/Random.h"
#include "Core/TabControl.h"
#include "EdObjectFixture.h"
#include "EdTestSupport.h"
#include "Editor/EdAttrListView.h"
#include "Editor/EdDialogEditObject.h"
#include "Editor/EdDialogEditObjectAttrs.h"
#include "Editor/EdResources.h"
#include "Orb/OrbMaterials.h"
#include "win32/Display.h"
#include "win32/Resources.h"

namespace {

using namespace edobjtest;

// Reads every tab's label in tab order through TCM_GETITEMA into a 128-byte buffer. cchTextMax
// caps the copy, so a longer label comes back cut short, and a control with no tabs yields an
// empty vector.
std::vector<std::string> TabTexts(WTabControl* tabs) {
  std::vector<std::string> texts;
  HWND hwnd = tabs->WindowGetHandle();
  const int count = int(SendMessageA(hwnd, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[128] = "";
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(hwnd, TCM_GETITEMA, WPARAM(i), LPARAM(&item));
    texts.push_back(text);
  }
  return texts;
}

// The class names of the pages, children of the tab control, in order.
std::vector<std::string> PageClasses(WTabControl* tabs) {
  std::vector<std::string> names;
  for (TDatTreeIter<WWindow> child(tabs); child; ++child) names.push_back(child->GetClass()->GetName());
  return names;
}

// Dialogs are created on one host window, made on the first Open and kept until TearDown. Each
// dialog is deleted by the test step that opened it.
class EditObjectDialogTest : public ObjectFixture {
 protected:
  // mHost stays null when nothing called Open, and deleting null does nothing. The host goes
  // before the base fixture's own teardown runs.
  void TearDown() override {
    delete mHost;
    ObjectFixture::TearDown();
  }
  // The flag picks the resizable or the fixed dialog class. The context is set before DialogCreate
  // because the checks read the tabs and pages straight after creation.
  WEdDialogEditObject* Open(RObject* context, bool resizeable) {
    if (!mHost) {
      mHost = new WWindow();
      EXPECT_TRUE(mHost->WindowCreate(nullptr, 0, 0, 900, 600, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0));
    }
    auto* dialog = ObjCast<WEdDialogEditObject>(ED_ObjGetDialogClass(resizeable)->New());
    EXPECT_NE(dialog, nullptr);
    dialog->WindowSetContext(context);
    EXPECT_TRUE(dialog->DialogCreate(mHost, false));
    return dialog;
  }
  WWindow* mHost = nullptr;
};

// Both dialog classes must show the Materials page first and Attributes last, and the attribute
// list must hold one row per live record.
TEST_F(EditObjectDialogTest, TheTypesOwnPagesComeBeforeTheAttributes) {
  auto* materials = static_cast<ROrbMaterials*>(ROrbMaterials::StaticNew());
  materials->OrbItemSetParent(mWalkFile);
  materials->OrbItemSetName(COrbRefString("Skin"));
  materials->OrbObjInitAttributes();
  // Adds a named record so the table holds more than what OrbObjInitAttributes put there.
  materials->OrbObjGetAttributes()->AttrTableSetIntNamed("Extra", 0, 3);
  for (bool resizeable : {true, false}) {
    SCOPED_TRACE(resizeable);
    WEdDialogEditObject* dialog = Open(materials, resizeable);
    WTabControl* tabs = dialog->EditObjectGetTabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(TabTexts(tabs), (std::vector<std::string>{"Materials", "Attributes"}));
    EXPECT_EQ(PageClasses(tabs), (std::vector<std::string>{"WOrbMaterialsDialog", "WEdDialogEditObjectAttrs"}));
    // The attribute page lists the object's records.
    WEdDialogEditObjectAttrs* page = nullptr;
    for (TDatTreeIter<WWindow> child(tabs); child; ++child)
      if (auto* attrs = ObjCast<WEdDialogEditObjectAttrs>(*child)) page = attrs;
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->AttrPageGetList(), nullptr);
    EXPECT_EQ(page->AttrPageGetList()->AttrListGetObject(), materials);
    // Handles run from 1 to the count, and a record of type 0 gets no row. So a table of 3 handles
    // with one type 0 gives 2 rows.
    uint32_t live = 0;
    IOrbAttrTable* table = materials->OrbObjGetAttributes();
    for (uint32_t h = 1; h <= table->AttrTableGetCount(); ++h) live += table->AttrTableGetType(h) != 0;
    EXPECT_EQ(page->AttrPageGetList()->ListGetItemCount(), live);
    EXPECT_EQ(dialog->WindowGetMinSize().x, 200.0f);
    EXPECT_EQ(dialog->WindowGetMinSize().y, 200.0f);
    delete dialog;
  }
  // A type without pages of its own shows the attributes alone.
  WEdDialogEditObject* thing = Open(mWalk, true);
  EXPECT_EQ(TabTexts(thing->EditObjectGetTabs()), std::vector<std::string>{"Attributes"});
}

TEST_F(EditObjectDialogTest, AContextThatIsNoObjectLeavesTheTabsEmpty) {
  // Neither a file nor a null context gives the dialog any page, so no tabs and no page children
  // may appear.
  for (RObject* context : {static_cast<RObject*>(mWalkFile), static_cast<RObject*>(nullptr)}) {
    WEdDialogEditObject* dialog = Open(context, true);
    EXPECT_TRUE(TabTexts(dialog->EditObjectGetTabs()).empty());
    EXPECT_TRUE(PageClasses(dialog->EditObjectGetTabs()).empty());
    delete dialog;
  }
}

// "EditModify" inside the running editor, on an object of the open workspace.
class EditModifyTest : public edtest::EditorTest {
 protected:
  // Opens a workspace and adds the file "Walk.orb" holding the things "Walk" and "Run". It then
  // clears Walk's modified flag, so its caption carries no trailing " *".
  void SetUp() override {
    EditorTest::SetUp();
    Init();
    ASSERT_TRUE(Main()->WorkspaceOpen(MakeWorkspace("scene", "Scene").c_str()));
    ROrbWorkspaceFolder* workspace = Main()->MainGetWorkspace();
    ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(workspace);
    file->OrbItemSetName(COrbRefString("Walk.orb"));
    for (const char* name : {"Walk", "Run"}) {
      REdObjThing* thing = static_cast<REdObjThing*>(REdObjThing::StaticNew());
      thing->OrbItemSetParent(file);
      thing->OrbItemSetName(COrbRefString(name));
      thing->OrbObjInitAttributes();
      (name[0] == 'W' ? mWalk : mRun) = thing;
    }
    mWalk->OrbObjClearModified();
  }
  // The Edit Object dialogs among the workspace window's children.
  std::vector<WWindow*> Dialogs() {
    std::vector<WWindow*> dialogs;
    // Filters by the fixed dialog class. The dialog EditModify opens is of the resizable class yet
    // passes this filter, so both kinds are found, in child order.
    for (TDatTreeIter<WWindow> child(ED_GetWorkspaceWindow()); child; ++child)
      if (child->IsA(ED_ObjGetDialogClass(false))) dialogs.push_back(*child);
    return dialogs;
  }
  static std::string Caption(HWND hwnd) {
    char text[256] = "";
    GetWindowTextA(hwnd, text, sizeof(text));
    return text;
  }

  REdObjThing* mWalk = nullptr;
  REdObjThing* mRun = nullptr;
};

// The caption reads "name - Edit Object - file\name", with " *" added for a modified object.
TEST_F(EditModifyTest, OpensOneDialogPerObjectAndBringsItForward) {
  ASSERT_TRUE(mWalk->ExecuteCommandf("EditModify"));
  std::vector<WWindow*> dialogs = Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  WWindow* first = dialogs[0];
  HWND hwnd = first->WindowGetHandle();
  EXPECT_TRUE(first->IsA(ED_ObjGetDialogClass(true)));
  EXPECT_EQ(first->WindowGetContext(), static_cast<RObject*>(mWalk));
  EXPECT_EQ(Caption(hwnd), "Walk - Edit Object - Walk.orb\\Walk");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_TRUE(IsWindowVisible(hwnd)) << "the dialog shows";
  // Screenshots go under the test binary directory. mkdir's result is ignored, so an existing
  // folder does no harm.
  const std::string shots = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  mkdir(shots.c_str(), 0755);
  // Lets pending messages run so the saved image shows the painted dialog.
  win32::ScriptedUser::RunUntilIdle();
  EXPECT_TRUE(win32::WriteWindowPng(hwnd, shots + "/EditModify.png"));
  EXPECT_EQ(TabTexts(ObjCast<WEdDialogEditObject>(first)->EditObjectGetTabs()),
            std::vector<std::string>{"Attributes"});

  // A modified object says so; the second object gets its own dialog.
  mRun->OrbObjSetModified();
  ASSERT_TRUE(mRun->ExecuteCommandf("EditModify"));
  ASSERT_EQ(Dialogs().size(), 2u);
  // Run was marked modified just before, so its caption ends in " *". Its new dialog takes the
  // activation from Walk's.
  EXPECT_EQ(Caption(Dialogs()[1]->WindowGetHandle()), "Run - Edit Object - Walk.orb\\Run *");
  EXPECT_NE(GetActiveWindow(), hwnd);

  // Again on the first: the same dialog comes forward.
  ASSERT_TRUE(mWalk->ExecuteCommandf("EditModify"));
  EXPECT_EQ(Dialogs().size(), 2u);
  // A repeat EditModify on Walk reuses its dialog: the count stays 2 and the first child is the
  // same window.
  EXPECT_EQ(Dialogs()[0], first);
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(GetFocus() == hwnd || IsChild(hwnd, GetFocus()));
}

// The dialog's top-left corner must be the first two draws of a generator seeded like the
// editor's, each taken modulo the free space on that axis.
TEST_F(EditModifyTest, PlacesTheDialogAtRandomOnTheScreen) {
  const int screenX = GetSystemMetrics(SM_CXSCREEN), screenY = GetSystemMetrics(SM_CYSCREEN);
  CMathStockRandSwitch stock;
  for (uint32_t seed : {1u, 0x12345678u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    MATH_SeedRand(seed);
    // A separate generator with the same seed replays the sequence: r1 is the draw for x, r2 the
    // one for y.
    CMathRandGenShift expected;
    expected.Seed(seed);
    const uint32_t r1 = expected.Rand(), r2 = expected.Rand();
    ASSERT_TRUE(mWalk->ExecuteCommandf("EditModify"));
    ASSERT_EQ(Dialogs().size(), 1u);
    RECT rect{};
    GetWindowRect(Dialogs()[0]->WindowGetHandle(), &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // These bounds keep the free space above zero, so the modulo below never divides by zero.
    ASSERT_LT(width, screenX);
    ASSERT_LT(height, screenY);
    // Example: a 1920-pixel screen and a 400-pixel dialog leave 1520, so left must be r1 % 1520.
    EXPECT_EQ(rect.left, int(r1 % uint32_t(screenX - width)));
    EXPECT_EQ(rect.top, int(r2 % uint32_t(screenY - height)));
    // Deleted so that the next seed opens a fresh dialog instead of bringing this one forward.
    delete Dialogs()[0];
  }
}

// A dialog larger than the screen on an axis is placed at 0 on that axis, not at a random spot
// past the edge.
TEST_F(EditModifyTest, ADialogLargerThanTheScreenStartsAtItsEdge) {
  // The resizable frame's template made wider than the screen, then higher too.
  HMODULE module = LIB_GetLibraryHandle();
  const win32::DialogTemplate* found =
      win32::FindDialogTemplate(module, MAKEINTRESOURCEA(IDD_ED_EDIT_OBJECT_RESIZEABLE));
  ASSERT_NE(found, nullptr);
  // The template as loaded, registered again at the end so later tests see the normal size.
  const win32::DialogTemplate original = *found;
  const int screenX = GetSystemMetrics(SM_CXSCREEN), screenY = GetSystemMetrics(SM_CYSCREEN);
  CMathStockRandSwitch stock;
  MATH_SeedRand(0x2468ACE1u);
  struct Case {
    int cx, cy;  // template size in dialog units
  };
  // First only the width is oversize and the height keeps the template's; then both are oversize.
  for (const Case& c : {Case{4000, original.cy}, Case{4000, 4000}}) {
    SCOPED_TRACE(c.cy);
    win32::DialogTemplate big = original;
    big.cx = c.cx;
    big.cy = c.cy;
    ASSERT_TRUE(win32::RegisterDialogTemplate(module, int(IDD_ED_EDIT_OBJECT_RESIZEABLE), big));
    ASSERT_TRUE(mWalk->ExecuteCommandf("EditModify"));
    ASSERT_EQ(Dialogs().size(), 1u);
    RECT rect{};
    GetWindowRect(Dialogs()[0]->WindowGetHandle(), &rect);
    EXPECT_GE(rect.right - rect.left, screenX);
    EXPECT_EQ(rect.left, 0) << "on the screen's edge, not past it";
    if (c.cy == 4000) {
      EXPECT_GE(rect.bottom - rect.top, screenY);
      EXPECT_EQ(rect.top, 0);
    } else {
      // A height that fits still gets a random position, so only its staying on the screen is
      // checked.
      EXPECT_GE(rect.top, 0);
      EXPECT_LE(rect.bottom, screenY);
    }
    delete Dialogs()[0];
  }
  ASSERT_TRUE(win32::RegisterDialogTemplate(module, int(IDD_ED_EDIT_OBJECT_RESIZEABLE), original));
}

}  // namespace
