// A material renamed on the materials page, in a workspace of models that list
// material sets: models find their materials by name, so the rename names, in one
// warning, each model of the workspace that lists the renamed material's set and
// gives the old name, with the material index and what the model draws from then
// on: another listed set's material of that name, or none.
#include <gtest/gtest.h>

#include <string>

#include "Core/WinResources.h"
#include "Core/Window.h"
#include "Core/tests/LogCapture.h"
#include "ModelDataTestSupport.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsDialog.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbWorkspace.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

ROrbWorkspaceFolder*& RenameWorkspace() {
  static ROrbWorkspaceFolder* workspace = nullptr;
  return workspace;
}

class MaterialRenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    RenameWorkspace() = workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    services.getWorkspace = [] { return RenameWorkspace(); };
    previous = ORB_SetEditorServices(&services);
    file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(workspace);
    file->OrbItemSetName(COrbRefString("Art.orb"));
    triangles = Add<ROrbTriangles>("Tris");
    mdtest::SetCount(triangles, "MaterialCount", 2);
  }
  void TearDown() override {
    if (host) delete host;  // deletes the dialog with it
    ScriptedUser::Reset();
    ORB_SetEditorServices(previous);
    RenameWorkspace() = nullptr;
    delete workspace;
  }

  // A new object of the file named `name`.
  template <typename T>
  T* Add(const char* name) {
    T* object = mdtest::NewModelObject<T>();
    object->OrbItemSetParent(file);
    object->OrbItemSetName(COrbRefString(name));
    return object;
  }
  ROrbMaterials* Set(const char* name, std::initializer_list<const char*> materials) {
    ROrbMaterials* set = Add<ROrbMaterials>(name);
    for (const char* material : materials) set->OrbMaterialsGetData(false)->MaterialsDataAddMaterial(material);
    return set;
  }
  // A model of the file's triangles listing `sets` and naming `names` by index.
  void Model(const char* name, std::initializer_list<ROrbMaterials*> sets, std::initializer_list<const char*> names) {
    ROrbModel* model = Add<ROrbModel>(name);
    IOrbAttrTable* attributes = model->OrbObjGetAttributes();
    attributes->AttrTableSetObjectNamed("Triangles", 0, triangles);
    uint32_t i = 0;
    for (ROrbMaterials* set : sets) attributes->AttrTableSetObjectNamed("Materials", i++, set);
    i = 0;
    for (const char* material : names) attributes->AttrTableSetStringNamed("MaterialName", i++, material);
  }
  // Renames the first material of `set` to `name` on its materials page.
  void Rename(ROrbMaterials* set, const char* name) {
    host = new WWindow();
    ASSERT_TRUE(host->WindowCreate(nullptr, 0, 0, 900, 500, "Host", WS_OVERLAPPEDWINDOW, 0, 0));
    auto* dialog = new WOrbMaterialsDialog();
    dialog->WindowSetContext(static_cast<RObject*>(set));
    ASSERT_TRUE(dialog->DialogCreate(host, false));
    ScriptedUser::Queue(user::Type(int(IDC_WIN_INPUT_EDIT), name), user::Click(IDOK));
    ScriptedUser::Perform(dialog->WindowGetHandle(), user::Click(IDC_MAT_RENAME));
  }

  // Deletes the first material of `set` on its materials page, answering Yes.
  void Delete(ROrbMaterials* set) {
    host = new WWindow();
    ASSERT_TRUE(host->WindowCreate(nullptr, 0, 0, 900, 500, "Host", WS_OVERLAPPEDWINDOW, 0, 0));
    auto* dialog = new WOrbMaterialsDialog();
    dialog->WindowSetContext(static_cast<RObject*>(set));
    ASSERT_TRUE(dialog->DialogCreate(host, false));
    ScriptedUser::Queue(user::Answer(IDYES));
    ScriptedUser::Perform(dialog->WindowGetHandle(), user::Click(IDC_MAT_DELETE));
  }

  SOrbEditorServices services;
  const SOrbEditorServices* previous = nullptr;
  ROrbWorkspaceFolder* workspace = nullptr;
  ROrbFile* file = nullptr;
  ROrbTriangles* triangles = nullptr;
  WWindow* host = nullptr;
};

}  // namespace

TEST_F(MaterialRenameTest, OneWarningNamesEachModelLeftWithoutItsMaterialAndWhatItDraws) {
  ROrbMaterials* skins = Set("Skins", {"Skin", "Eyes"});
  ROrbMaterials* spare = Set("Spare", {"Skin"});
  Model("Plain", {skins}, {"Skin"});               // no other set has the name
  Model("Layered", {skins, spare}, {"Eyes", "Skin"});  // the spare set has it too
  Model("SpareOnly", {spare}, {"Skin"});           // does not list the renamed set
  Model("EyesOnly", {skins}, {"Eyes", "Eyes"});    // names the other material only
  ::LogCapture log;
  Rename(skins, "Hide");
  EXPECT_STREQ(skins->MaterialsGetMat(0)->MaterialGetName(), "Hide");
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "[Warning] Material \"Skin\" of Art.orb/Skins is now \"Hide\", but models find their "
                           "materials by name, and 2 models still name \"Skin\": Art.orb/Plain (MaterialName 0) draws "
                           "those triangles with no material: untextured, flat grey; Art.orb/Layered (MaterialName 1) "
                           "draws the material \"Skin\" of Art.orb/Spare instead. Rename the material back, or set "
                           "their MaterialName to \"Hide\", to keep the look."})
      << log.Text();
}

TEST_F(MaterialRenameTest, ARenameNoModelDependsOnSaysNothing) {
  ROrbMaterials* skins = Set("Skins", {"Skin", "Eyes"});
  ROrbMaterials* spare = Set("Spare", {"Skin"});
  Model("SpareOnly", {spare}, {"Skin"});
  Model("EyesOnly", {skins}, {"Eyes", "Eyes"});
  ::LogCapture log;
  Rename(skins, "Hide");
  EXPECT_STREQ(skins->MaterialsGetMat(0)->MaterialGetName(), "Hide");
  EXPECT_EQ(log.Text().find("Warning"), std::string::npos) << log.Text();
}

// A model that lists another set holding the name before the renamed one drew that
// set's material all along: the rename leaves its look, and says nothing of it.
TEST_F(MaterialRenameTest, AModelDrawingAnEarlierSetsMaterialOfTheNameIsNotNamed) {
  ROrbMaterials* skins = Set("Skins", {"Skin"});
  ROrbMaterials* spare = Set("Spare", {"Skin"});
  Model("SpareFirst", {spare, skins}, {"Skin"});
  Model("SkinsFirst", {skins, spare}, {"Skin"});
  ::LogCapture log;
  Rename(skins, "Hide");
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "[Warning] Material \"Skin\" of Art.orb/Skins is now \"Hide\", but models find their "
                           "materials by name, and 1 model still names \"Skin\": Art.orb/SkinsFirst (MaterialName 0) "
                           "draws the material \"Skin\" of Art.orb/Spare instead. Rename the material back, or set "
                           "its MaterialName to \"Hide\", to keep the look."})
      << log.Text();
}

// A material deleted on the materials page leaves the models naming it without it
// as a rename does, and says so the same way; one no model draws goes in silence.
TEST_F(MaterialRenameTest, ADeleteNamesEachModelLeftWithoutItsMaterial) {
  ROrbMaterials* skins = Set("Skins", {"Skin", "Eyes"});
  ROrbMaterials* spare = Set("Spare", {"Skin"});
  Model("Plain", {skins}, {"Skin"});
  Model("Layered", {skins, spare}, {"Eyes", "Skin"});
  Model("SpareFirst", {spare, skins}, {"Skin"});
  Model("EyesOnly", {skins}, {"Eyes"});
  {
    ::LogCapture log;
    Delete(skins);
    ASSERT_EQ(skins->OrbMaterialsGetData(false)->MaterialsDataGetMaterials().GetCount(), 1u);
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "[Warning] Material \"Skin\" of Art.orb/Skins is deleted, but models find their "
                             "materials by name, and 2 models still name \"Skin\": Art.orb/Plain (MaterialName 0) "
                             "draws those triangles with no material: untextured, flat grey; Art.orb/Layered "
                             "(MaterialName 1) draws the material \"Skin\" of Art.orb/Spare instead. Add a material "
                             "of that name again to keep the look."})
        << log.Text();
  }
  delete host;
  host = nullptr;
  ROrbMaterials* loose = Set("Loose", {"Unused"});
  ::LogCapture log;
  Delete(loose);
  EXPECT_EQ(loose->OrbMaterialsGetData(false)->MaterialsDataGetMaterials().GetCount(), 0u);
  EXPECT_EQ(log.Text().find("Warning"), std::string::npos) << log.Text();
}
