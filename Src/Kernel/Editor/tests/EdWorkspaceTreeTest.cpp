// The workspace window's tree: what it shows of the workspace (texts, order,
// decorations, source-control states), how it follows the workspace's events, the
// Edit Object dialogs it retitles and destroys, and the popup menus of the menu
// file that a right click runs.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <vector>

#include "Core/WinResources.h"
#include "EdTestSupport.h"
#include "EdWorkspaceFixture.h"
#include "Core/tests/LogCapture.h"
#include "Editor/EdDialogEditObject.h"
#include "Editor/EdFileCommands.h"
#include "Editor/EdOrbFileCategory.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Editor/MnuItem.h"
#include "Orb/OrbRefString.h"
#include "Orb/Vss.h"
#include "win32/Display.h"
#include "win32/TestDriver.h"

using namespace TRV;
using edtest::RTreePlain;
using edtest::RTreeThing;
using edtest::RTreeThingVariant;
using edtest::gCommandLog;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

const char kMenus[] =
    "category EditorWorkspace {\n"
    "  menu RTreeThing {\n"
    "    item \"Record Twice\" { command \"TestRecord\"; command \"TestOther\"; command \"TestRecord\"; }\n"
    "    item \"Off First\" { command \"TestOff\"; command \"TestRecord\"; }\n"
    "    item \"On Then Off\" { command \"TestOn\"; command \"TestOff\"; }\n"
    "    submenu \"All Off\" { item \"A\" { command \"TestOff\"; } item \"B\" { command \"TestOff\"; } }\n"
    "    submenu \"Only Submenus\" { submenu \"Inner\" { item \"C\" { command \"TestRecord\"; } } }\n"
    "    submenu \"Deep Off\" { submenu \"Inner Off\" { item \"F\" { command \"TestOff\"; } } }\n"
    "    submenu \"Mixed\" { item \"D\" { command \"TestRecord\"; } item \"E\" { command \"TestOff\"; } }\n"
    "    item \"No Command\";\n"
    "    separator;\n"
    "    item \"Kill Then Record\" { command \"TestKill\"; command \"TestRecord\"; command \"TestOther\"; }\n"
    "    item \"With Argument\" { command \"TestArg 7\"; }\n"
    "  }\n"
    "  menu ROrbObject { item \"Generic\" { command \"TestRecord\"; } }\n"
    "  menu REdOrbFileCategory {\n"
    "    item \"Describe\" { command \"EditShowClassDesc\"; }\n"
    "    item \"Delete All\" { command \"EditDeleteAll\"; }\n"
    "  }\n"
    "}\n";

// The popups shown so far, one string each, lines without command identifiers
// and read as shown (the '&' before a marked letter left out).
std::vector<std::string> Popups() {
  std::vector<std::string> menus;
  for (const win32::ShownBox& box : ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::Menu)
      menus.push_back(std::regex_replace(std::regex_replace(box.text, std::regex("\t[0-9]+"), ""), std::regex("&(&?)"), "$1"));
  return menus;
}

std::vector<win32::ShownBox> MessageBoxes() {
  std::vector<win32::ShownBox> boxes;
  for (const win32::ShownBox& box : ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(box);
  return boxes;
}

std::string Caption(HWND hwnd) {
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof(text));
  return text;
}

class WorkspaceTreeTest : public edtest::WorkspaceFixture {
 protected:
  void TearDown() override {
    delete mWindow;
    mWindow = nullptr;
    if (mMenus) mMenus->MnuDestroy();
    mMenus = nullptr;
    WorkspaceFixture::TearDown();
  }

  // The workspace window over the fixture's workspace, with the test menus when
  // `menus` is set.
  void Open(bool menus = true) {
    if (menus) {
      const std::string path = mTop + "/test.mnu";
      std::ofstream(path) << kMenus;
      mMenus = MNU_LoadMenu(path.c_str());
      ASSERT_NE(mMenus, nullptr);
    }
    mWindow = static_cast<WEdWorkspaceWindow*>(ED_WorkspaceCreateWindow(0, 0, 0, 0, mMenus));
    ASSERT_NE(mWindow, nullptr);
    ASSERT_NE(Tree(), nullptr);
    ScriptedUser::RunUntilIdle();
  }
  WEdMainWorkspaceTreeView* Tree() { return mWindow->WorkspaceGetTreeView(); }
  std::string Dump() { return edtest::DumpTree(Tree()); }
  HWND Hwnd() { return mWindow->WindowGetHandle(); }
  void RightClick(const std::string& path) {
    ScriptedUser::Perform(Hwnd(), user::RightClickTree(int(IDC_ED_WORKSPACE_TREE), path));
  }
  // An Edit Object dialog of `object`, a child of the workspace window.
  WWindow* EditDialog(ROrbTreeItem* object) {
    WDialog* dialog = ObjCast<WDialog>(ED_ObjGetDialogClass(true)->New());
    dialog->WindowSetContext(static_cast<RObject*>(object));
    EXPECT_TRUE(dialog->DialogCreate(mWindow, false));
    return dialog;
  }

  WEdWorkspaceWindow* mWindow = nullptr;
  IMnuItem* mMenus = nullptr;
};

const char kInitialTree[] =
    "0|Scene|workspace|0|\n"
    "1|Art|folder-open|0|\n"
    "2|Body.orb|file|2|\n"
    "3|Test Thing|thing|0|\n"
    "4|Arm|object|0|\n"
    "4|Leg|object|0|\n"
    "3|Unknown|none|0|\n"
    "4|TreePlain'Note'|object|0|\n"
    "2|Head.orb [alice] [bob]|file|3|\n"
    "3|Test Thing|thing|0|\n"
    "4|Face|object|0|\n"
    "1|Props|folder-open|0|\n"
    "2|Sword.orb|file|0|\n"
    "3|Unknown|none|0|\n"
    "4|TreePlain'Blade'|object|0|\n";

TEST_F(WorkspaceTreeTest, ShowsTheWorkspaceSortedWithDecorations) {
  Open();
  EXPECT_EQ(Dump(), kInitialTree);
  EXPECT_NE(Tree()->WorkspaceTreeGetSpySlot(), 0u);
  EXPECT_STREQ(Tree()->GetClass()->GetName(), "WEdMainWorkspaceTreeView");

  // A modified object is starred and bold up to the workspace; its category never.
  ObjCast<ROrbObject>(Item("Art/Body.orb/Arm"))->OrbObjSetModified();
  EXPECT_EQ(Dump(),
            "0|Scene *|workspace|0|b\n"
            "1|Art *|folder-open|0|b\n"
            "2|Body.orb *|file|2|b\n"
            "3|Test Thing|thing|0|\n"
            "4|Arm *|object|0|b\n"
            "4|Leg|object|0|\n"
            "3|Unknown|none|0|\n"
            "4|TreePlain'Note'|object|0|\n"
            "2|Head.orb [alice] [bob]|file|3|\n"
            "3|Test Thing|thing|0|\n"
            "4|Face|object|0|\n"
            "1|Props|folder-open|0|\n"
            "2|Sword.orb|file|0|\n"
            "3|Unknown|none|0|\n"
            "4|TreePlain'Blade'|object|0|\n");

  // A rename sorts the siblings again; a '%' is shown as it is.
  Item("Art/Body.orb/Leg")->OrbItemSetName(COrbRefString("Aa%s"));
  const std::string dump = Dump();
  EXPECT_NE(dump.find("4|Aa%s|object|0|\n4|Arm *|object|0|b\n"), std::string::npos) << dump;
}

// Two files on disk whose names differ only in case (one got from elsewhere
// beside the artist's own) are two items, each under its own name with its own
// file's objects; Save All writes each to its own file.
TEST_F(WorkspaceTreeTest, ACasePairOnDiskIsTwoItemsEachSavedToItsOwnFile) {
  std::filesystem::copy_file(mRoot + "/Art/Head.orb", mRoot + "/Art/Shapes.orb");
  std::filesystem::copy_file(mRoot + "/Props/Sword.orb", mRoot + "/Art/shapes.orb");
  for (const char* name : {"Shapes.orb", "shapes.orb"}) chmod((mRoot + "/Art/" + name).c_str(), 0644);
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad((mTop + "/Scene.tws").c_str()));
  Open();
  const std::string dump = Dump();
  for (const char* part : {"2|Shapes.orb|file|0|\n3|Test Thing|thing|0|\n4|Face|object|0|\n",
                           "2|shapes.orb|file|0|\n3|Unknown|none|0|\n4|TreePlain'Blade'|object|0|\n"})
    EXPECT_NE(dump.find(part), std::string::npos) << part << "in\n" << dump;

  // Each item by its spelling, as the disk has it.
  std::map<std::string, ROrbFile*> files;
  for (TDatTreeIter<ROrbTreeItem> it(Item("Art")); it; ++it)
    if (ROrbFile* file = ObjCast<ROrbFile>(*it)) files[file->OrbItemGetName()] = file;
  ASSERT_EQ(files.size(), 4u);
  ASSERT_TRUE(files.count("Shapes.orb") && files.count("shapes.orb"));
  EXPECT_EQ(ED_ItemPath(files["shapes.orb"]), mRoot + "/Art/shapes.orb");
  for (const char* name : {"Shapes.orb", "shapes.orb"})
    EXPECT_EQ(ROrbFile::StaticFindFile(mWorkspace, (mRoot + "/Art/" + name).c_str()), files[name]) << name;
  AddObject(files["Shapes.orb"], RTreePlain::StaticGetClass(), "Upper");
  files["Shapes.orb"]->OrbFileSetModified();
  AddObject(files["shapes.orb"], RTreePlain::StaticGetClass(), "Lower");
  files["shapes.orb"]->OrbFileSetModified();
  ScriptedUser::Reset();
  ScriptedUser::Queue(user::Answer(IDYES), user::Answer(IDOK));
  ASSERT_TRUE(Item("Art")->ExecuteCommandf("EditFolderSaveAll"));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  ASSERT_FALSE(MessageBoxes().empty());
  EXPECT_NE(MessageBoxes().back().text.find("2 file(s) were saved"), std::string::npos) << MessageBoxes().back().text;

  // Read back from disk: each file holds its own objects and its own addition.
  ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad((mTop + "/Scene.tws").c_str()));
  std::map<std::string, std::vector<std::string>> objects;
  for (TDatTreeIter<ROrbTreeItem> it(Item("Art")); it; ++it)
    if (ROrbFile* file = ObjCast<ROrbFile>(*it))
      for (TDatTreeIter<ROrbTreeItem> jt(file); jt; ++jt) objects[file->OrbItemGetName()].push_back(jt->OrbItemGetName());
  EXPECT_EQ(objects["Shapes.orb"], (std::vector<std::string>{"Face", "Upper"}));
  EXPECT_EQ(objects["shapes.orb"], (std::vector<std::string>{"Blade", "Lower"}));

  // A rename that changes only the case is shown, and saved, as typed.
  ScriptedUser::Reset();
  ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, "SWORD"), user::Key(VK_RETURN));
  ASSERT_TRUE(Item("Props/Sword.orb")->ExecuteCommandf("EditRename"));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  EXPECT_STREQ(Item("Props/sword.orb")->OrbItemGetName(), "SWORD.orb");
  EXPECT_TRUE(std::filesystem::exists(mRoot + "/Props/SWORD.orb"));
  EXPECT_FALSE(std::filesystem::exists(mRoot + "/Props/Sword.orb"));
  EXPECT_EQ(ED_ItemPath(Item("Props/sword.orb")), mRoot + "/Props/SWORD.orb");
}

TEST_F(WorkspaceTreeTest, ShowsSourceControlStatesOfFiles) {
  Open();
  WEdMainWorkspaceTreeView* tree = Tree();
  void* head = tree->WorkspaceTreeItemForObject(Item("Art/Head.orb"));
  void* body = tree->WorkspaceTreeItemForObject(Item("Art/Body.orb"));
  void* sword = tree->WorkspaceTreeItemForObject(Item("Props/Sword.orb"));
  ASSERT_TRUE(head && body && sword);
  EXPECT_EQ(tree->TreeGetItemImage(body, true), 2u);   // not checked out
  EXPECT_EQ(tree->TreeGetItemImage(head, true), 3u);   // by others
  EXPECT_EQ(tree->TreeGetItemImage(sword, true), 0u);  // not in the database

  // The user checks Body.orb out; the source-control commands then post event 3.
  RVssFile* vss = File("Art/Body.orb")->OrbFileCreateVssFile();
  ASSERT_NE(vss, nullptr);
  ASSERT_TRUE(vss->VssFileCheckOut(nullptr, nullptr, false, false));
  delete vss;
  Item("Art/Body.orb")->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
  EXPECT_EQ(tree->TreeGetItemImage(body, true), 1u);
  EXPECT_STREQ(tree->TreeGetItemText(body), "Body.orb");

  // The user names come only with the state image.
  ASSERT_TRUE(tree->WorkspaceTreeRefreshItem(head, true, false));
  EXPECT_STREQ(tree->TreeGetItemText(head), "Head.orb");
  EXPECT_EQ(tree->TreeGetItemImage(head, true), 3u);
  ASSERT_TRUE(tree->WorkspaceTreeRefreshItem(head, true, true));
  EXPECT_STREQ(tree->TreeGetItemText(head), "Head.orb [alice] [bob]");
  EXPECT_FALSE(tree->WorkspaceTreeRefreshItem(nullptr, true, true));

  // The Select Entry box's plain tree shows no source control.
  WEdWorkspaceTreeView plain;
  EXPECT_FALSE(plain.WorkspaceTreeShouldUseVSS());
  EXPECT_TRUE(tree->WorkspaceTreeShouldUseVSS());
}

TEST_F(WorkspaceTreeTest, StateImagesAreDrawn) {
  Open();
  WEdMainWorkspaceTreeView* tree = Tree();
  HWND treeHwnd = tree->WindowGetHandle();
  // The strip left of an item's picture, where its state image goes: the number of
  // pixels in it that differ from the tree's background.
  const win32::Surface image = win32::ComposeWindow(Hwnd());
  RECT frame;
  GetWindowRect(Hwnd(), &frame);
  int stateWidth = 0, iconWidth = 0, cy = 0;
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageA(treeHwnd, TVM_GETIMAGELIST, TVSIL_STATE, 0)),
                        &stateWidth, &cy);
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageA(treeHwnd, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)),
                        &iconWidth, &cy);
  ASSERT_GT(stateWidth, 0);
  const auto inked = [&](ROrbTreeItem* file) {
    void* item = tree->WorkspaceTreeItemForObject(file);
    RECT text{};
    std::memcpy(&text, &item, sizeof(item));
    EXPECT_TRUE(SendMessageA(treeHwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
    MapWindowPoints(treeHwnd, nullptr, reinterpret_cast<POINT*>(&text), 2);
    const COLORREF background = image.At(text.right + 20 - frame.left, (text.top + text.bottom) / 2 - frame.top);
    int count = 0;
    for (int y = text.top; y < text.bottom; ++y)
      for (int x = text.left - iconWidth - stateWidth; x < text.left - iconWidth; ++x)
        if (image.At(x - frame.left, y - frame.top) != background) ++count;
    return count;
  };
  EXPECT_GT(inked(Item("Art/Head.orb")), 20);
  EXPECT_GT(inked(Item("Art/Body.orb")), 20);
  EXPECT_EQ(inked(Item("Props/Sword.orb")), 0);
}

TEST_F(WorkspaceTreeTest, FollowsLinksAndDeletions) {
  Open();
  // The last object of a class takes its category node along.
  delete Item("Art/Body.orb/Note");
  EXPECT_EQ(Dump().find("TreePlain'Note'"), std::string::npos);
  EXPECT_EQ(Dump().find("4|Leg|object|0|\n3|Unknown"), std::string::npos);
  // The last file of a folder takes the folder's node, although the folder stays.
  delete Item("Props/Sword.orb");
  ASSERT_NE(Item("Props"), nullptr);
  EXPECT_EQ(Dump().find("Props"), std::string::npos);
  // A link goes under its class's category, made when missing.
  AddObject(File("Art/Head.orb"), RTreePlain::StaticGetClass(), "Extra");
  AddObject(File("Art/Head.orb"), RTreeThing::StaticGetClass(), "Eye");
  EXPECT_EQ(Dump(),
            "0|Scene *|workspace|0|b\n"
            "1|Art *|folder-open|0|b\n"
            "2|Body.orb *|file|2|b\n"
            "3|Test Thing|thing|0|\n"
            "4|Arm|object|0|\n"
            "4|Leg|object|0|\n"
            "2|Head.orb [alice] [bob]|file|3|\n"
            "3|Test Thing|thing|0|\n"
            "4|Eye|object|0|\n"
            "4|Face|object|0|\n"
            "3|Unknown|none|0|\n"
            "4|TreePlain'Extra'|object|0|\n");
  // An item below something the tree does not show is not added.
  ROrbFolder* hidden = ObjCast<ROrbFolder>(Item("Props"));
  ROrbFile* loose = new ROrbFile;
  loose->OrbItemSetName(COrbRefString("Loose.orb"));
  loose->OrbItemSetParent(hidden);
  EXPECT_EQ(Dump().find("Loose"), std::string::npos);
}

// Whether the workspace tells about a leaving item before it leaves (as it does)
// or after, the tree ends the same: the item gone, the folders above no longer
// starred for it.
TEST_F(WorkspaceTreeTest, ALeavingItemGivesTheSameTreeBeforeOrAfterItLeaves) {
  Open();
  const std::string before = Dump();
  for (bool eventAfterUnlink : {false, true}) {
    SCOPED_TRACE(eventAfterUnlink ? "event after unlinking" : "event before unlinking");
    ROrbObject* extra = AddObject(File("Art/Head.orb"), RTreePlain::StaticGetClass(), "Extra");
    ROrbFile* scratch = new ROrbFile;
    scratch->OrbItemSetName(COrbRefString("Scratch.orb"));
    scratch->OrbItemSetParent(Item("Art"));
    scratch->OrbFileSetModified();
    EXPECT_NE(Dump().find("0|Scene *|workspace|0|b\n1|Art *|folder-open|0|b\n"), std::string::npos);
    if (eventAfterUnlink) {
      for (ROrbTreeItem* item : {static_cast<ROrbTreeItem*>(extra), static_cast<ROrbTreeItem*>(scratch)}) {
        item->TreeSetParent(nullptr);
        Tree()->OrbSpyEvent(item, ROrbTreeItem::ORB_EVENT_UNLINKING);
        delete item;
      }
    } else {
      delete extra;
      delete scratch;
    }
    EXPECT_EQ(Dump(), before);
  }
}

// The tree finds the tree item of a workspace item through an index it keeps; after
// every kind of change the index gives what a walk of the tree finds, and a click
// where the item is drawn reaches it.
TEST_F(WorkspaceTreeTest, TheItemOfAnObjectIsTheOneAWalkFinds) {
  Open();
  WEdMainWorkspaceTreeView* tree = Tree();
  // The first tree item, depth first, that shows `object`.
  const auto walk = [tree](RObject* object) -> void* {
    std::vector<void*> pending{tree->TreeGetChildItem(nullptr)};
    while (!pending.empty()) {
      void* item = pending.back();
      pending.pop_back();
      if (!item) continue;
      if (tree->WorkspaceTreeObjectForItem(item) == object) return item;
      pending.push_back(tree->TreeGetNextSiblingItem(item));
      pending.push_back(tree->TreeGetChildItem(item));
    }
    return nullptr;
  };
  // Every workspace item, the items of detached trees included.
  std::vector<ROrbTreeItem*> known;
  const auto differ = [&] {
    std::string lines;
    std::vector<ROrbTreeItem*> all(known);
    for (size_t i = 0; i < all.size(); ++i)
      for (TDatTreeIter<ROrbTreeItem> it(all[i]); it; ++it)
        if (!ObjCast<ROrbObjectData>(*it)) all.push_back(*it);
    all.push_back(mWorkspace);
    for (ROrbTreeItem* item : all)
      if (tree->WorkspaceTreeItemForObject(item) != walk(item)) lines += std::string(item->OrbItemGetName()) + "\n";
    for (RClass* cls : {RTreeThing::StaticGetClass(), RTreePlain::StaticGetClass()})
      if (tree->WorkspaceTreeItemForObject(cls) != walk(cls)) lines += std::string(cls->GetName()) + "\n";
    return lines;
  };
  const auto reload = [this](const char* path) {
    ASSERT_TRUE(mWorkspace->OrbWorkspaceBeginFileLoading());
    ASSERT_TRUE(File(path)->OrbFileLoad());
    mWorkspace->OrbWorkspaceEndFileLoading(false);
  };
  ROrbFile* loose = nullptr;
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"as opened", [] {}},
      {"an object modified", [&] { ObjCast<ROrbObject>(Item("Art/Body.orb/Arm"))->OrbObjSetModified(); }},
      {"an object renamed past its siblings", [&] { Item("Art/Body.orb/Leg")->OrbItemSetName(COrbRefString("Zed")); }},
      {"an object added", [&] { AddObject(File("Art/Head.orb"), RTreePlain::StaticGetClass(), "Extra"); }},
      {"the last object of a class removed", [&] { delete Item("Art/Head.orb/Face"); }},
      {"a file moved to another folder", [&] { Item("Props/Sword.orb")->OrbItemSetParent(Item("Art")); }},
      {"a file renamed", [&] { Item("Art/Body.orb")->OrbItemSetName(COrbRefString("Torso.orb")); }},
      {"a file taken out of the workspace", [&] {
         loose = File("Art/Head.orb");
         known.push_back(loose);
         loose->OrbItemSetParent(nullptr);
       }},
      {"and put back", [&] { loose->OrbItemSetParent(Item("Art")); }},
      {"a file reloaded", [&] { reload("Art/Head.orb"); }},
      {"a file saved", [&] { ASSERT_TRUE(File("Art/Torso.orb")->OrbFileSave()); }},
      {"the tree item of a file deleted behind the view", [&] {
         tree->TreeDeleteItem(tree->WorkspaceTreeItemForObject(Item("Art/Sword.orb")));
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(differ(), "");
  }
  // The renamed object, where a person sees it.
  ScriptedUser::Queue(user::Cancel());
  RightClick("Scene/Art/Torso.orb/Test Thing/Zed");
  EXPECT_EQ(tree->WorkspaceTreeObjectForItem(tree->TreeGetSelectedItem()), Item("Art/Torso.orb/Zed"));
}

TEST_F(WorkspaceTreeTest, EditObjectDialogsAreRetitledAndDestroyedWithTheirObject) {
  Open();
  ROrbTreeItem* arm = Item("Art/Body.orb/Arm");
  WWindow* armDialog = EditDialog(arm);
  WWindow* faceDialog = EditDialog(Item("Art/Head.orb/Face"));
  HWND armHwnd = armDialog->WindowGetHandle();
  EXPECT_TRUE(armDialog->IsA(ED_ObjGetDialogClass(false)));
  EXPECT_STREQ(ED_ObjGetDialogClass(true)->GetName(), "WEdDialogEditObjectResizeable");
  EXPECT_EQ(Caption(armHwnd), "Edit Object");

  arm->OrbItemSetName(COrbRefString("Hand"));
  EXPECT_EQ(Caption(armHwnd), "Hand - Edit Object - Art\\Body.orb\\Hand");
  ObjCast<ROrbObject>(arm)->OrbObjSetModified();
  EXPECT_EQ(Caption(armHwnd), "Hand - Edit Object - Art\\Body.orb\\Hand *");
  EXPECT_EQ(Caption(faceDialog->WindowGetHandle()), "Edit Object");

  delete arm;
  EXPECT_FALSE(IsWindow(armHwnd));
  bool faceStays = false, armStays = false;
  for (TDatTreeIter<WWindow> child(mWindow); child; ++child) {
    faceStays = faceStays || *child == faceDialog;
    armStays = armStays || *child == armDialog;
  }
  EXPECT_TRUE(faceStays);
  EXPECT_FALSE(armStays);
}

TEST_F(WorkspaceTreeTest, ADoubleClickRunsEditModifyOnTheItem) {
  Open();
  ScriptedUser::Perform(Hwnd(), user::DoubleClickTree(int(IDC_ED_WORKSPACE_TREE), "Scene/Art/Body.orb/Test Thing/Leg"));
  EXPECT_EQ(gCommandLog, std::vector<std::string>{"modify Leg"});
  // A category node's class has no such command: the toolkit's line, nothing else.
  LogCapture log;
  ScriptedUser::Perform(Hwnd(), user::DoubleClickTree(int(IDC_ED_WORKSPACE_TREE), "Scene/Art/Body.orb/Test Thing"));
  EXPECT_NE(log.Text().find("\"EditModify\": Unrecognized command"), std::string::npos) << log.Text();
  EXPECT_EQ(gCommandLog.size(), 1u);
}

TEST_F(WorkspaceTreeTest, PopupItemsAreDisabledByTheirPartners) {
  Open();
  ScriptedUser::Queue(user::Cancel());
  RightClick("Scene/Art/Body.orb/Test Thing/Arm");
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Popups()[0],
            "Record Twice\n"
            "Off First [grey]\n"
            "On Then Off [grey]\n"
            "All Off [grey]\n"
            "  A [grey]\n"
            "  B [grey]\n"
            "Only Submenus\n"
            "  Inner\n"
            "    C\n"
            "Deep Off [grey]\n"
            "  Inner Off [grey]\n"
            "    F [grey]\n"
            "Mixed\n"
            "  D\n"
            "  E [grey]\n"
            "No Command [grey]\n"
            "-\n"
            "Kill Then Record\n"
            "With Argument\n");
  // The right-clicked item became the selection.
  EXPECT_EQ(Tree()->WorkspaceTreeObjectForItem(Tree()->TreeGetSelectedItem()), Item("Art/Body.orb/Arm"));
  // Building the menu asked the partner of the argument's command without running
  // the command itself.
  EXPECT_EQ(gCommandLog, std::vector<std::string>{"check arg"});

  // With the partner answering 0 the items come back.
  edtest::gTestOffDisabled = 0;
  ScriptedUser::Queue(user::Cancel());
  RightClick("Scene/Art/Body.orb/Test Thing/Arm");
  ASSERT_EQ(Popups().size(), 2u);
  EXPECT_EQ(Popups()[1],
            "Record Twice\n"
            "Off First\n"
            "On Then Off\n"
            "All Off\n"
            "  A\n"
            "  B\n"
            "Only Submenus\n"
            "  Inner\n"
            "    C\n"
            "Deep Off\n"
            "  Inner Off\n"
            "    F\n"
            "Mixed\n"
            "  D\n"
            "  E\n"
            "No Command [grey]\n"
            "-\n"
            "Kill Then Record\n"
            "With Argument\n");
}

TEST_F(WorkspaceTreeTest, TheChosenItemsLinesRunInOrderUntilTheTargetIsGone) {
  Open();
  struct Case {
    const char* path;
    const char* choice;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"Scene/Art/Body.orb/Test Thing/Arm", "Record Twice", {"check arg", "record Arm", "other Arm", "record Arm"}},
      {"Scene/Art/Body.orb/Test Thing/Arm", "Mixed/D", {"check arg", "record Arm"}},
      // Below a submenu that holds only submenus.
      {"Scene/Art/Body.orb/Test Thing/Arm", "Only Submenus/Inner/C", {"check arg", "record Arm"}},
      {"Scene/Art/Body.orb/Test Thing/Arm", "With Argument", {"check arg", "arg 7"}},
      // A class without a menu of its own takes its super class's.
      {"Scene/Art/Body.orb/Unknown/TreePlain'Note'", "Generic", {"record Note"}},
      // The first line deletes the target: the others do not run, nothing breaks.
      {"Scene/Art/Body.orb/Test Thing/Leg", "Kill Then Record", {"check arg", "kill Leg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    gCommandLog.clear();
    ScriptedUser::Queue(user::Menu(c.choice));
    RightClick(c.path);
    EXPECT_EQ(gCommandLog, c.log);
  }
  EXPECT_EQ(Item("Art/Body.orb/Leg"), nullptr);
  EXPECT_EQ(Dump().find("Leg"), std::string::npos);
}

TEST_F(WorkspaceTreeTest, ACategoryNodeRunsTheCategoryMenuOnItsFileAndClass) {
  Open();
  ScriptedUser::Queue(user::Cancel());
  RightClick("Scene/Art/Body.orb/Unknown");
  // TreePlain has no description.
  EXPECT_EQ(Popups().back(), "Describe [grey]\nDelete All\n");

  // Body.orb is not checked out: offered, but nothing happens.
  ScriptedUser::Queue(user::Menu("Delete All"));
  RightClick("Scene/Art/Body.orb/Test Thing");
  EXPECT_EQ(Popups().back(), "Describe\nDelete All\n");
  EXPECT_NE(Item("Art/Body.orb/Arm"), nullptr);
  EXPECT_TRUE(MessageBoxes().empty());

  CheckOutAs("artist", "artist", "Art/Body.orb");
  ScriptedUser::Queue(user::Menu("Delete All"), user::Answer(IDYES));
  RightClick("Scene/Art/Body.orb/Test Thing");
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, "Are you sure you want to delete all Test Thing objects within Body.orb?");
  EXPECT_EQ(Item("Art/Body.orb/Arm"), nullptr);
  EXPECT_EQ(Item("Art/Body.orb/Leg"), nullptr);
  ASSERT_NE(Item("Art/Body.orb/Note"), nullptr);
  EXPECT_EQ(Dump(),
            "0|Scene *|workspace|0|b\n"
            "1|Art *|folder-open|0|b\n"
            "2|Body.orb *|file|1|b\n"
            "3|Unknown|none|0|\n"
            "4|TreePlain'Note'|object|0|\n"
            "2|Head.orb [alice] [bob]|file|3|\n"
            "3|Test Thing|thing|0|\n"
            "4|Face|object|0|\n"
            "1|Props|folder-open|0|\n"
            "2|Sword.orb|file|0|\n"
            "3|Unknown|none|0|\n"
            "4|TreePlain'Blade'|object|0|\n");
}

TEST_F(WorkspaceTreeTest, WithoutAMenuFileThereIsNoPopup) {
  Open(false);
  RightClick("Scene/Art/Body.orb/Test Thing/Arm");
  RightClick("Scene/Art/Body.orb/Test Thing");
  EXPECT_TRUE(Popups().empty());
  EXPECT_TRUE(gCommandLog.empty());
}

// The workspace window as the main window makes it when a workspace opens.
class WorkspaceWindowTest : public edtest::EditorTest {};

TEST_F(WorkspaceWindowTest, OpeningAWorkspaceFillsTheWindowsTree) {
  const std::string tws = MakeWorkspace("scene", "Scene");
  {
    std::unique_ptr<ROrbWorkspaceFolder> maker(new ROrbWorkspaceFolder);
    maker->OrbWorkspaceSetRoot((mFolder + "/scene").c_str());
    ROrbFile* file = new ROrbFile;
    file->OrbItemSetName(COrbRefString("Props.orb"));
    file->OrbItemSetParent(maker.get());
    ROrbObject* object = ObjCast<ROrbObject>(RTreeThing::StaticGetClass()->New());
    object->OrbItemSetName(COrbRefString("Cup"));
    object->OrbItemSetParent(file);
    ASSERT_TRUE(file->OrbFileSave());
  }
  Init();
  ASSERT_TRUE(Main()->WorkspaceOpen(tws.c_str()));
  WEdWorkspaceWindow* window = static_cast<WEdWorkspaceWindow*>(ED_GetWorkspaceWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->WorkspaceGetTreeView(), nullptr);
  EXPECT_EQ(window->WorkspaceGetTreeView()->WorkspaceTreeGetMenuRoot(), ED_GetMenuRoot());
  EXPECT_EQ(edtest::DumpTree(window->WorkspaceGetTreeView()),
            "0|Scene|workspace|0|\n"
            "1|Props.orb|file|0|\n"
            "2|Test Thing|thing|0|\n"
            "3|Cup|object|0|\n");
  // The tree follows the dialog's size.
  RECT before, after;
  GetWindowRect(window->WorkspaceGetTreeView()->WindowGetHandle(), &before);
  RECT frame;
  GetWindowRect(window->WindowGetHandle(), &frame);
  MoveWindow(window->WindowGetHandle(), frame.left, frame.top, frame.right - frame.left + 40,
             frame.bottom - frame.top + 30, TRUE);
  ScriptedUser::RunUntilIdle();
  GetWindowRect(window->WorkspaceGetTreeView()->WindowGetHandle(), &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left + 40);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 30);

  // The editor's Select Entry box is the real one.
  std::string caption;
  ScriptedUser::Queue(user::Do([&](HWND dialog) { caption = ::Caption(dialog); }), user::Click(IDCANCEL));
  RObject* result = window;
  EXPECT_FALSE(ED_WorkspaceBox(result, "Pick", nullptr, nullptr, nullptr, 0, "Which?"));
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(caption, "Pick");
}

}  // namespace
