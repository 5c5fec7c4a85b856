// The bone hierarchy's edit dialog, driven as the user would: the bones in load
// order (never sorted by name) with their nesting, selection and folding, the tree
// following the dialog's size, and closing that leaves the hierarchy as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BoneTestSupport.h"
#include "Core/Lib.h"
#include "Core/RefPtr.h"
#include "Core/tests/ToolkitTestSupport.h"
#include "ModelDataTestSupport.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBoneHierarchyDialog.h"
#include "Orb/OrbNodeTreeView.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

using bonetest::BoneSpec;
using win32::ScriptedUser;
namespace user = win32::user;

// The editor's object window, in which the dialog sits. Closing it deletes it and
// with it the dialog.
class WObjectHost : public WWindow {
  TRV_DECLARE_CLASS(WObjectHost, WClass)
};
TRV_IMPLEMENT_CLASS(WObjectHost, WWindow, WClass)

// Slots in load order; no sibling list is in alphabetical order, and each parent's
// child list (filled first-in by the loader) runs the other way round.
const std::vector<BoneSpec> kSkeleton = {
    {"Root", -1, VCoords3()}, {"Spine", 0, VCoords3()}, {"Arm", 0, VCoords3()},
    {"Leg", 0, VCoords3()},   {"Hand", 2, VCoords3()},  {"Thumb", 4, VCoords3()},
    {"Finger", 4, VCoords3()}, {"Prop", -1, VCoords3()}, {"Cap", 7, VCoords3()},
};

// A hierarchy as a file gives it: built in memory, saved, and loaded into a fresh
// object, named `name` and not modified.
ROrbBoneHierarchy* LoadedHierarchy(const char* name, const std::vector<BoneSpec>& bones) {
  ROrbBoneHierarchy* source = mdtest::NewModelObject<ROrbBoneHierarchy>();
  if (!bones.empty()) bonetest::BuildHierarchy(source, bones);
  std::vector<uint8_t> block = bonetest::SaveWithFixups(source->HierGetData(false));
  ROrbBoneHierarchy* loaded = mdtest::NewModelObject<ROrbBoneHierarchy>();
  mdtest::SetCount(loaded, "BoneCount", int32_t(bones.size()));
  EXPECT_TRUE(mdtest::LoadBlock(loaded->HierGetData(false), block));
  delete source;  // the loaded nodes hold the names
  loaded->OrbItemSetName(COrbRefString(name));
  loaded->OrbObjClearModified();
  return loaded;
}

// One item of the tree as shown: its text indented by two spaces a level.
struct SShown {
  std::string line;
  void* data;
  uint32_t image;
  bool expanded;
  bool hasChildren;
};

HTREEITEM NextItem(HWND tree, WPARAM how, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Every item, or with `openOnly` those the user sees (under expanded items only).
std::vector<SShown> Shown(HWND tree, bool openOnly = false) {
  std::vector<SShown> shown;
  std::function<void(HTREEITEM, size_t)> walk = [&](HTREEITEM first, size_t depth) {
    for (HTREEITEM item = first; item; item = NextItem(tree, TVGN_NEXT, item)) {
      char text[256] = "";
      TVITEMA get{};
      get.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE;
      get.hItem = item;
      get.pszText = text;
      get.cchTextMax = int(sizeof(text));
      get.stateMask = TVIS_EXPANDED;
      EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get)));
      HTREEITEM child = NextItem(tree, TVGN_CHILD, item);
      shown.push_back({std::string(2 * depth, ' ') + text, reinterpret_cast<void*>(get.lParam), uint32_t(get.iImage),
                       (get.state & TVIS_EXPANDED) != 0, child != nullptr});
      if (!openOnly || shown.back().expanded) walk(child, depth + 1);
    }
  };
  walk(NextItem(tree, TVGN_ROOT, nullptr), 0);
  return shown;
}

std::vector<std::string> Lines(HWND tree, bool openOnly = false) {
  std::vector<std::string> lines;
  for (const SShown& item : Shown(tree, openOnly)) lines.push_back(item.line);
  return lines;
}

RECT Rect(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

uint32_t TestImages(ROrbObjectClass* cls) {
  return cls == ROrbBoneHierarchy::StaticGetClass() ? 12u : cls == ROrbObject::StaticGetClass() ? 11u : 0u;
}

class BoneHierarchyDialogTest : public test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // Distinct pictures for the hierarchy and for bones, unless the library's own
    // image list already answers.
    if (ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex() == 0) {
      ROrbObjectClass::StaticSetImageIndexer(&TestImages);
      ownIndexer = true;
    }
    hierarchy = LoadedHierarchy("Skeleton", kSkeleton);
    host = new WObjectHost;
    ASSERT_TRUE(host->WindowCreate(nullptr, 10, 10, 900, 500, "Object", WS_OVERLAPPEDWINDOW, 0, 0));
    hostWatch.Set(host);
  }
  void TearDown() override {
    delete ObjCast<WObjectHost>(hostWatch.GetObject());
    delete hierarchy;
    if (ownIndexer) ROrbObjectClass::StaticSetImageIndexer(nullptr);
    ToolkitTest::TearDown();
  }

  // Opens the object's edit dialog in the host as the editor does: made by its
  // class, given the object as context, shown.
  WOrbBoneHierarchyDialog* Open(RObject* object) {
    WDialogClass* cls = ObjCast<WDialogClass>(RClass::StaticGetClassNamed("WOrbBoneHierarchyDialog"));
    EXPECT_NE(cls, nullptr);
    if (!cls) return nullptr;
    WOrbBoneHierarchyDialog* dialog = ObjCast<WOrbBoneHierarchyDialog>(cls->New());
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    dialog->WindowSetContext(object);
    EXPECT_TRUE(dialog->DialogCreate(host, false));
    ShowWindow(dialog->WindowGetHandle(), SW_SHOW);
    return dialog;
  }
  static HWND TreeOf(WOrbBoneHierarchyDialog* dialog) {
    WOrbNodeTreeView* tree = dialog ? dialog->BoneDialogGetNodeTree() : nullptr;
    return tree ? tree->WindowGetHandle() : nullptr;
  }
  // Every byte the hierarchy would store, to see that nothing changed.
  std::vector<uint8_t> Stored() { return bonetest::SaveWithFixups(hierarchy->HierGetData(false)); }

  ROrbBoneHierarchy* hierarchy = nullptr;
  WObjectHost* host = nullptr;
  CRefPtr hostWatch;
  bool ownIndexer = false;
};

TEST(BoneHierarchyDialogClassesTest, DialogIsTheHierarchysEditDialogWithItsTemplate) {
  WDialogClass* cls = ObjCast<WDialogClass>(RClass::StaticGetClassNamed("WOrbBoneHierarchyDialog"));
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->GetSuper(), WDialog::StaticGetClass());
  EXPECT_EQ(cls->DialogClassGetDialogID(), 164u);
  EXPECT_EQ(cls->DialogClassGetInstanceHandle(), LIB_GetLibraryHandle());
  WClass* treeClass = ObjCast<WClass>(RClass::StaticGetClassNamed("WOrbNodeTreeView"));
  ASSERT_NE(treeClass, nullptr);
  EXPECT_EQ(treeClass->GetSuper(), WTreeView::StaticGetClass());
  RObject* tree = treeClass->New();
  EXPECT_NE(ObjCast<WOrbNodeTreeView>(tree), nullptr);
  delete tree;

  ROrbBoneHierarchy* hierarchy = mdtest::NewModelObject<ROrbBoneHierarchy>();
  EXPECT_EQ(hierarchy->OrbObjGetEditDialogClassCount(), 1u);
  EXPECT_EQ(hierarchy->OrbObjGetEditDialogClass(0), cls);
  EXPECT_EQ(hierarchy->OrbObjGetEditDialogClass(1), nullptr);
  EXPECT_STREQ(hierarchy->OrbObjGetEditDialogName(0), "Hierarchy");
  EXPECT_EQ(hierarchy->OrbObjGetEditDialogName(1), nullptr);
  delete hierarchy;

  const win32::DialogTemplate* dialog = win32::FindDialogTemplate(LIB_GetLibraryHandle(), MAKEINTRESOURCEA(164));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->cx, 400);
  EXPECT_EQ(dialog->cy, 200);
  EXPECT_NE(dialog->style & WS_CHILD, 0u);
  bool group = false, treeItem = false;
  for (const win32::DialogItemTemplate& item : dialog->items) {
    if (item.id == 1044) group = item.text == "Node Tree" && (item.style & 0xF) == BS_GROUPBOX;
    // The tree shows the bones; it offers no renaming.
    if (item.id == 1104) treeItem = item.windowClass == WC_TREEVIEWA && !(item.style & TVS_EDITLABELS);
  }
  EXPECT_TRUE(group);
  EXPECT_TRUE(treeItem);
}

TEST_F(BoneHierarchyDialogTest, ShowsTheBonesInLoadOrderNestedAndExpanded) {
  // The loader files each child first, so the child lists run backwards.
  ASSERT_STREQ(hierarchy->HierGetNode(0)->TreeGetChild(0)->NodeGetName(), "Leg");
  WOrbBoneHierarchyDialog* dialog = Open(hierarchy);
  ASSERT_NE(dialog, nullptr);
  WOrbNodeTreeView* tree = dialog->BoneDialogGetNodeTree();
  ASSERT_NE(tree, nullptr);
  EXPECT_STREQ(tree->ControlGetName(), "NodeTree");
  HWND handle = tree->WindowGetHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetDlgCtrlID(handle), 1104);

  std::vector<SShown> shown = Shown(handle);
  EXPECT_EQ(Lines(handle), (std::vector<std::string>{"Skeleton", "  Root", "    Spine", "    Arm", "      Hand",
                                                     "        Thumb", "        Finger", "    Leg", "  Prop",
                                                     "    Cap"}));
  ASSERT_EQ(shown.size(), 10u);
  // The top item carries the hierarchy's picture and no node; each bone its node
  // and the picture of plain objects.
  EXPECT_EQ(shown[0].data, nullptr);
  EXPECT_EQ(shown[0].image, hierarchy->OrbItemGetImageListIndex(false));
  const uint32_t boneImage = ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex();
  EXPECT_NE(boneImage, shown[0].image);
  const uint32_t slots[] = {0, 1, 2, 4, 5, 6, 3, 7, 8};
  for (size_t i = 1; i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i].line);
    EXPECT_EQ(shown[i].data, hierarchy->HierGetNode(slots[i - 1]));
    EXPECT_EQ(shown[i].image, boneImage);
  }
  for (const SShown& item : shown) EXPECT_EQ(item.expanded, item.hasChildren) << item.line;
  EXPECT_FALSE(hierarchy->OrbItemGetModified());
}

TEST_F(BoneHierarchyDialogTest, UserSelectsAndFoldsButChangesNothing) {
  const std::vector<uint8_t> before = Stored();
  WOrbBoneHierarchyDialog* dialog = Open(hierarchy);
  ASSERT_NE(dialog, nullptr);
  HWND handle = TreeOf(dialog);
  ASSERT_NE(handle, nullptr);
  WOrbNodeTreeView* tree = dialog->BoneDialogGetNodeTree();
  HWND window = dialog->WindowGetHandle();

  ScriptedUser::Perform(window, user::SelectTree(1104, "Skeleton/Root/Arm/Hand/Finger"));
  EXPECT_EQ(tree->TreeGetItemUserData(tree->TreeGetSelectedItem()), hierarchy->HierGetNode(6));
  ScriptedUser::Perform(window, user::DoubleClickTree(1104, "Skeleton/Prop/Cap"));
  EXPECT_EQ(tree->TreeGetItemUserData(tree->TreeGetSelectedItem()), hierarchy->HierGetNode(8));
  // Folding an arm hides its hand; opening it again shows the same order.
  ScriptedUser::Perform(window, user::ExpandTree(1104, "Skeleton/Root/Arm"));
  EXPECT_EQ(Lines(handle, true).size(), 7u);
  ScriptedUser::Perform(window, user::ExpandTree(1104, "Skeleton/Root/Arm"));
  EXPECT_EQ(Lines(handle, true)[5], "        Thumb");
  ScriptedUser::Perform(window, user::RightClickTree(1104, "Skeleton/Root/Leg"));
  EXPECT_EQ(tree->TreeGetItemUserData(tree->TreeGetSelectedItem()), hierarchy->HierGetNode(3));

  // The selection reaches the dialog, which has nothing to do with it.
  EXPECT_FALSE(dialog->WindowCommandf("NodeTree_SelChanged"));
  EXPECT_FALSE(hierarchy->OrbItemGetModified());
  EXPECT_EQ(Stored(), before);
}

TEST_F(BoneHierarchyDialogTest, ClosingLeavesTheHierarchyAndItsBonesIntact) {
  const std::vector<uint8_t> before = Stored();
  ROrbBoneHierarchyData* data = hierarchy->HierGetData(true);
  std::vector<CRefPtr> bones(kSkeleton.size());
  for (uint32_t i = 0; i < bones.size(); ++i) bones[i].Set(hierarchy->HierGetNode(i));

  CRefPtr dialog(Open(hierarchy));
  ASSERT_NE(dialog.GetObject(), nullptr);
  CRefPtr tree(static_cast<WOrbBoneHierarchyDialog*>(dialog.GetObject())->BoneDialogGetNodeTree());
  ScriptedUser::Perform(host->WindowGetHandle(), user::Close());
  EXPECT_EQ(hostWatch.GetObject(), nullptr);
  EXPECT_EQ(dialog.GetObject(), nullptr);
  EXPECT_EQ(tree.GetObject(), nullptr);

  EXPECT_EQ(hierarchy->HierGetData(true), data);
  for (uint32_t i = 0; i < bones.size(); ++i) EXPECT_EQ(bones[i].GetObject(), hierarchy->HierGetNode(i)) << i;
  EXPECT_STREQ(hierarchy->OrbItemGetName(), "Skeleton");
  EXPECT_FALSE(hierarchy->OrbItemGetModified());
  EXPECT_EQ(Stored(), before);

  // Opened again, it shows the same tree.
  host = new WObjectHost;
  ASSERT_TRUE(host->WindowCreate(nullptr, 10, 10, 900, 500, "Object", WS_OVERLAPPEDWINDOW, 0, 0));
  hostWatch.Set(host);
  WOrbBoneHierarchyDialog* again = Open(hierarchy);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Lines(TreeOf(again)).size(), 10u);
}

TEST_F(BoneHierarchyDialogTest, ReleasedDataOrObjectLeavesTheOpenDialogHarmless) {
  WOrbBoneHierarchyDialog* dialog = Open(hierarchy);
  ASSERT_NE(dialog, nullptr);
  HWND window = dialog->WindowGetHandle();
  // The workspace releases the data: the items keep stale nodes that nothing reads.
  delete hierarchy->HierGetData(true);
  ScriptedUser::Perform(window, user::SelectTree(1104, "Skeleton/Root/Spine"));
  ScriptedUser::Perform(window, user::ExpandTree(1104, "Skeleton/Root"));
  EXPECT_EQ(Lines(TreeOf(dialog), true).size(), 4u);
  delete hierarchy;
  hierarchy = nullptr;
  ScriptedUser::Perform(window, user::SelectTree(1104, "Skeleton/Prop/Cap"));
  ScriptedUser::Perform(host->WindowGetHandle(), user::Close());
  EXPECT_EQ(hostWatch.GetObject(), nullptr);
}

TEST_F(BoneHierarchyDialogTest, TreeAndGroupFollowTheDialogSize) {
  WOrbBoneHierarchyDialog* dialog = Open(hierarchy);
  ASSERT_NE(dialog, nullptr);
  HWND window = dialog->WindowGetHandle();
  HWND tree = TreeOf(dialog);
  HWND group = GetDlgItem(window, 1044);
  ASSERT_TRUE(tree && group);
  const RECT box = Rect(window), treeBefore = Rect(tree), groupBefore = Rect(group);
  SetWindowPos(window, nullptr, 0, 0, box.right - box.left + 40, box.bottom - box.top + 30,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT treeAfter = Rect(tree), groupAfter = Rect(group);
  EXPECT_EQ(treeAfter.right - treeAfter.left, treeBefore.right - treeBefore.left + 40);
  EXPECT_EQ(treeAfter.bottom - treeAfter.top, treeBefore.bottom - treeBefore.top + 30);
  EXPECT_EQ(groupAfter.right - groupAfter.left, groupBefore.right - groupBefore.left + 40);
  EXPECT_EQ(groupAfter.bottom - groupAfter.top, groupBefore.bottom - groupBefore.top + 30);
  EXPECT_EQ(treeAfter.left, treeBefore.left);
  EXPECT_EQ(treeAfter.top, treeBefore.top);
}

TEST_F(BoneHierarchyDialogTest, OnlyABoneHierarchyFillsTheTree) {
  ROrbBoneHierarchy* empty = LoadedHierarchy("Empty", {});
  ROrbBoneHierarchyNode node;
  const struct {
    const char* what;
    RObject* context;
    std::vector<std::string> lines;
  } cases[] = {
      {"no object", nullptr, {}},
      {"a bone, not a hierarchy", &node, {}},
      {"a hierarchy without bones", empty, {"Empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WOrbBoneHierarchyDialog* dialog = Open(c.context);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(TreeOf(dialog), nullptr);
    EXPECT_EQ(Lines(TreeOf(dialog)), c.lines);
    delete dialog;
  }
  delete empty;
}

TEST_F(BoneHierarchyDialogTest, LongChainOfBonesIsShownWhole) {
  constexpr int32_t kBones = 600;
  std::vector<std::string> names(kBones);
  std::vector<BoneSpec> chain;
  for (int32_t i = 0; i < kBones; ++i) {
    names[i] = "b" + std::to_string(i);
    chain.push_back({names[i].c_str(), i - 1, VCoords3()});
  }
  ROrbBoneHierarchy* deep = LoadedHierarchy("Chain", chain);
  WOrbBoneHierarchyDialog* dialog = Open(deep);
  ASSERT_NE(dialog, nullptr);
  std::vector<SShown> shown = Shown(TreeOf(dialog));
  ASSERT_EQ(shown.size(), size_t(kBones) + 1);
  EXPECT_EQ(shown.back().line, std::string(2 * kBones, ' ') + "b599");
  EXPECT_EQ(shown.back().data, deep->HierGetNode(kBones - 1));
  delete dialog;
  delete deep;
}

}  // namespace

}  // namespace TRV
