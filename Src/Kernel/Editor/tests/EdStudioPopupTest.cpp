// The studio's own menu file in the workspace tree: an agent, a lip-sync curve, a
// level-of-detail object, a materials object, a blueprint and a scripts object
// each offer their commands in their popup, greyed by the command's "_Disabled"
// partner while the object's file is not checked out, and a chosen entry runs its
// command on the object.
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "EdWorkspaceFixture.h"
#include "Abilities/OrbLipsyncCurve.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Editor/MnuItem.h"
#include "Ent/OrbAgent.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbObjectClass.h"
#include "Orb/OrbLodInfo.h"
#include "Orb/OrbMaterials.h"
#include "win32/TestDriver.h"

namespace {

using namespace TRV;
using win32::ScriptedUser;
namespace user = win32::user;

class StudioPopupTest : public edtest::WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    mMenus = MNU_LoadMenu((std::string(TRV_TEST_SOURCE_DIR) + "/../../../../hosts/TrvEd/TrvEd.mnu").c_str());
    ASSERT_NE(mMenus, nullptr) << "the studio's menu file";
    mWindow = static_cast<WEdWorkspaceWindow*>(ED_WorkspaceCreateWindow(0, 0, 0, 0, mMenus));
    ASSERT_NE(mWindow, nullptr);
    ScriptedUser::RunUntilIdle();
  }
  void TearDown() override {
    delete mWindow;
    mWindow = nullptr;
    if (mMenus) mMenus->MnuDestroy();
    mMenus = nullptr;
    WorkspaceFixture::TearDown();
  }
  void RightClick(const std::string& path) {
    ScriptedUser::Perform(mWindow->WindowGetHandle(), user::RightClickTree(int(IDC_ED_WORKSPACE_TREE), path));
  }
  // The lines of the last popup shown from `from` on (after the inherited object
  // entries), read as shown: '&' marks and command numbers left out.
  static std::string LastPopupFrom(const std::string& from) {
    std::string text;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::Menu)
        text = std::regex_replace(std::regex_replace(box.text, std::regex("\t[0-9]+"), ""), std::regex("&(&?)"), "$1");
    const size_t at = text.find(from);
    return at == std::string::npos ? "(no \"" + from + "\" in:\n" + text + ")" : text.substr(at);
  }

  WEdWorkspaceWindow* mWindow = nullptr;
  IMnuItem* mMenus = nullptr;
};

}  // namespace

// Art/Body.orb is not checked out (its objects may not change), Props/Sword.orb is
// in no database (its objects may): the entries whose commands change the object
// are greyed in the first alone; the others are offered in both.
TEST_F(StudioPopupTest, EachClassOffersItsCommandsGreyedByTheirPartners) {
  ASSERT_FALSE(File("Art/Body.orb")->OrbFileRequestModify());
  ASSERT_TRUE(File("Props/Sword.orb")->OrbFileRequestModify());
  const struct {
    RClass* cls;
    const char* name;
    const char* from;      // the first entry of the class's own
    const char* locked;    // the popup from `from` on, in Art/Body.orb
    const char* open;      // the same in Props/Sword.orb
  } cases[] = {
      {ROrbAgent::StaticGetClass(), "Brain", "Import TAL Text...",
       "Import TAL Text... [grey]\nExport TAL Text...\n", "Import TAL Text...\nExport TAL Text...\n"},
      {ROrbLipsyncCurve::StaticGetClass(), "Speech", "Import Viseme Text...",
       "Import Viseme Text...\n", "Import Viseme Text...\n"},
      {ROrbLodInfo::StaticGetClass(), "BodyLod", "Generate LOD...",
       "Generate LOD... [grey]\nQuick LOD... [grey]\n", "Generate LOD...\nQuick LOD...\n"},
      {ROrbMaterials::StaticGetClass(), "Skin", "Bumpify...", "Bumpify...\n", "Bumpify...\n"},
      {ROrbBlueprint::StaticGetClass(), "Hero", "Build Unified Attributes",
       "Build Unified Attributes\n", "Build Unified Attributes\n"},
      {ROrbScripts::StaticGetClass(), "Moves", "  Batch Import Viseme Text...",
       "  Batch Import Viseme Text... [grey]\n", "  Batch Import Viseme Text...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool locked : {true, false}) {
      ROrbFile* file = File(locked ? "Art/Body.orb" : "Props/Sword.orb");
      ROrbObject* object = AddObject(file, c.cls, c.name);
      ASSERT_NE(object, nullptr);
      ScriptedUser::RunUntilIdle();
      const std::string labels = ObjCast<ROrbObjectClass>(c.cls)->OrbObjClassGetLabelText();
      ScriptedUser::Queue(user::Cancel());
      RightClick(std::string("Scene/") + (locked ? "Art/Body.orb/" : "Props/Sword.orb/") + labels + "/" + c.name);
      EXPECT_EQ(ScriptedUser::Pending(), 0u) << "no popup";
      EXPECT_EQ(LastPopupFrom(c.from), locked ? c.locked : c.open) << (locked ? "not checked out" : "free");
    }
  }
}

// The agent's "Export TAL Text..." runs its command: with no text, the box that
// says so.
TEST_F(StudioPopupTest, AChosenEntryRunsItsCommandOnTheObject) {
  ASSERT_NE(AddObject(File("Props/Sword.orb"), ROrbAgent::StaticGetClass(), "Brain"), nullptr);
  ScriptedUser::RunUntilIdle();
  ScriptedUser::Queue(user::Menu("Export TAL Text..."), user::Answer(IDOK));
  RightClick("Scene/Props/Sword.orb/Entity Script Agent/Brain");
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  std::string said;
  for (const win32::ShownBox& box : ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::MessageBox) said = box.caption + "|" + box.text;
  EXPECT_EQ(said, "Export TAL File|This agent has no TAL text to export");
}
