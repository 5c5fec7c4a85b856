// The object commands on files under source control, through the workspace
// window's popup menu and the real Select Entry box: the four changes are greyed
// on an object whose file is not checked out to the user, and a move into such a
// file does nothing.
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "EdWorkspaceFixture.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Editor/MnuItem.h"
#include "win32/TestDriver.h"

namespace {

using namespace TRV;
using win32::ScriptedUser;
namespace user = win32::user;

// The popup for RTreePlain items: eight commands, written to a file in SetUp and loaded from
// there.
const char kMenus[] =
    "category EditorWorkspace {\n"
    "  menu RTreePlain {\n"
    "    item \"Modify\" { command \"EditModify\"; }\n"
    "    item \"Duplicate\" { command \"EditDuplicate\"; }\n"
    "    item \"Move\" { command \"EditMove\"; }\n"
    "    item \"Redirect\" { command \"EditRedirect\"; }\n"
    "    item \"Rename\" { command \"EditRename\"; }\n"
    "    item \"Delete\" { command \"EditDelete\"; }\n"
    "    item \"Force Load\" { command \"EditForceLoad\"; }\n"
    "    item \"Export\" { command \"ExportAttributes\"; }\n"
    "  }\n"
    "}\n";

class ObjectSourceControlTest : public edtest::WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    // MNU_LoadMenu reads from a path, so the text goes to a file under the fixture's top folder
    // first.
    const std::string path = mTop + "/objects.mnu";
    std::ofstream(path) << kMenus;
    mMenus = MNU_LoadMenu(path.c_str());
    ASSERT_NE(mMenus, nullptr);
    // The window is given the loaded menus. The zero position and size are passed as they stand.
    mWindow = static_cast<WEdWorkspaceWindow*>(ED_WorkspaceCreateWindow(0, 0, 0, 0, mMenus));
    ASSERT_NE(mWindow, nullptr);
    // Lets the new window handle its pending messages before a test acts on it.
    ScriptedUser::RunUntilIdle();
  }
  void TearDown() override {
    // The window is deleted before the menus it was made with are destroyed.
    delete mWindow;
    mWindow = nullptr;
    if (mMenus) mMenus->MnuDestroy();
    mMenus = nullptr;
    WorkspaceFixture::TearDown();
  }
  void RightClick(const std::string& path) {
    // Right-clicks the tree node found by its "Scene/…" path, which opens the item's popup.
    ScriptedUser::Perform(mWindow->WindowGetHandle(), user::RightClickTree(int(IDC_ED_WORKSPACE_TREE), path));
  }
  // Takes the last popup in the history. "&Move\t42" becomes "Move"; "[grey]" marks survive
  // because only tab-and-digits and '&' marks are stripped.
  static std::string LastPopup() {
    std::string text;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::Menu)
        text = std::regex_replace(std::regex_replace(box.text, std::regex("\t[0-9]+"), ""), std::regex("&(&?)"), "$1");
    return text;
  }

  WEdWorkspaceWindow* mWindow = nullptr;
  IMnuItem* mMenus = nullptr;
};

TEST_F(ObjectSourceControlTest, ChangesAreGreyedWhileTheFileIsNotCheckedOut) {
  // Preconditions: Body.orb refuses modification and Sword.orb allows it.
  ASSERT_FALSE(File("Art/Body.orb")->OrbFileRequestModify());
  ASSERT_TRUE(File("Props/Sword.orb")->OrbFileRequestModify());
  // Cancel is queued before the right-click so the popup is dismissed once it has been recorded.
  ScriptedUser::Queue(user::Cancel());
  RightClick("Scene/Art/Body.orb/Unknown/TreePlain'Note'");
  // Only the four changes are greyed. Modify, Redirect, Force Load and Export stay enabled.
  EXPECT_EQ(LastPopup(),
            "Modify\nDuplicate [grey]\nMove [grey]\nRedirect\nRename [grey]\nDelete [grey]\nForce Load\nExport\n");
  ScriptedUser::Queue(user::Cancel());
  RightClick("Scene/Props/Sword.orb/Unknown/TreePlain'Blade'");
  EXPECT_EQ(LastPopup(), "Modify\nDuplicate\nMove\nRedirect\nRename\nDelete\nForce Load\nExport\n");
}

TEST_F(ObjectSourceControlTest, AMoveIntoAFileThatMayNotBeModifiedDoesNothing) {
  ROrbObject* blade = ObjCast<ROrbObject>(Item("Props/Sword.orb/Blade"));
  ASSERT_NE(blade, nullptr);
  // The box starts at the object's own file.
  ScriptedUser::Queue(user::Menu("Move"), user::Do([](HWND box) {
                        char text[256] = "";
                        GetDlgItemTextA(box, int(IDC_ED_ENTRY_NAME), text, sizeof(text));
                        EXPECT_NE(std::string(text).find("Sword.orb"), std::string::npos) << text;
                        GetWindowTextA(box, text, sizeof(text));
                        EXPECT_STREQ(text, "Move Object");
                      }),
                      user::SelectTree(int(IDC_ED_ENTRY_TREE), "Scene/Art/Body.orb"), user::Click(IDOK));
  RightClick("Scene/Props/Sword.orb/Unknown/TreePlain'Blade'");
  // Every queued step was used, so the box really opened and was answered.
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  // The object stays in Sword.orb, and neither file nor the object is marked modified.
  EXPECT_EQ(Item("Props/Sword.orb/Blade"), blade);
  EXPECT_FALSE(blade->OrbItemGetModified());
  EXPECT_FALSE(File("Art/Body.orb")->OrbItemGetModified());
  EXPECT_FALSE(File("Props/Sword.orb")->OrbItemGetModified());
}

}  // namespace
