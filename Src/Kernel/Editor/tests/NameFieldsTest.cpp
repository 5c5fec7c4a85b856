// Every box in which a person types a name for something of the studio keeps one
// rule: no blank at either end (the name would look the same as the one without
// it), and no name taken in other letters than typed (names are shared texts,
// spelt as first given). One table walks every such field of the running editor:
// the objects' (New Object, Duplicate, Rename, a generated set), the files' and
// folders' (New, Rename), the scripts', materials' and attributes' (New, Rename),
// the satellite node's and the new workspace's title. A refused name is said in a
// box and changes nothing; a name taken reads exactly as typed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/DatTree.h"
#include "Core/Disk.h"
#include "Core/WinResources.h"
#include "EdTestSupport.h"
#include "Editor/EdEntityWindow.h"
#include "Editor/EdMain.h"
#include "Editor/EdResources.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbScripts.h"
#include "Ent/OrbScriptsDialog.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsDialog.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbWorkspace.h"
#include "win32/CommCtrl.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace {

using namespace TRV;
using win32::ScriptedUser;
namespace user = win32::user;

constexpr int kInput = int(IDC_WIN_INPUT_EDIT);

// The running editor on the workspace "Scene":
//
//   Meshes/Shapes.orb   Walk (attribute Tint), Moves (script Fall, its attribute
//                       Loose), Lone (script Alone), Mats (material Skin), Body
//                       (attributes Extra and Ragdoll)
//   Other.orb           Holder, Fall, Ragdoll, PadMaterial: other holders of
//                       those names
class NameFieldsTest : public edtest::EditorTest {
 public:
  void SetUp() override {
    EditorTest::SetUp();
    Init();
    const std::string tws = MakeWorkspace("scene", "Scene");
    ASSERT_TRUE(DISK_MakeFolder((mFolder + "/scene/Meshes").c_str()));
    ASSERT_TRUE(Main()->WorkspaceOpen(tws.c_str()));
    workspace = ED_GetWorkspace();
    ASSERT_NE(workspace, nullptr);
    meshes = ObjCast<ROrbFolder>(Child(workspace, "Meshes"));
    ASSERT_NE(meshes, nullptr);
    shapes = NewFile(meshes, "Shapes.orb");
    ROrbFile* other = NewFile(workspace, "Other.orb");
    walk = New<ROrbScripts>(shapes, "Walk");
    moves = New<ROrbScripts>(shapes, "Moves");
    moves->OrbScriptsGetData()->ScriptsAppend("Fall")->EntScriptGetAttributes()->AttrTableSetIntNamed("Loose", 0, 1);
    mats = New<ROrbMaterials>(shapes, "Mats");
    mats->OrbMaterialsGetData(false)->MaterialsDataAddMaterial("Skin");
    lone = New<ROrbScripts>(shapes, "Lone");
    lone->OrbScriptsGetData()->ScriptsAppend("Alone");
    walk->OrbObjGetAttributes()->AttrTableSetIntNamed("Tint", 0, 3);
    body = New<ROrbBlueprint>(shapes, "Body");
    body->OrbObjGetAttributes()->AttrTableSetIntNamed("Extra", 0, 1);
    body->OrbObjGetAttributes()->AttrTableSetIntNamed("Ragdoll", 0, 2);
    for (const char* name : {"Holder", "Fall", "Ragdoll", "PadMaterial"}) New<ROrbScripts>(other, name);
    // Nothing is saved: a saved file holds its names too, and a name's own text in
    // new letters is then the file's as well (Rename File saves its file first).
    ScriptedUser::RunUntilIdle();
  }

  const std::string& Folder() const { return mFolder; }
  static ROrbTreeItem* Child(ROrbTreeItem* parent, const char* name) {
    for (TDatTreeIter<ROrbTreeItem> child(parent); child; ++child)
      if (std::string(child->OrbItemGetName()) == name) return *child;
    return nullptr;
  }
  static ROrbFile* NewFile(ROrbTreeItem* parent, const char* name) {
    auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(parent);
    file->OrbItemSetDiskName(name);
    return file;
  }
  template <class T>
  static T* New(ROrbFile* file, const char* name) {
    T* object = static_cast<T*>(T::StaticNew());
    object->OrbItemSetParent(file);
    object->OrbItemSetName(COrbRefString(name));
    object->OrbObjInitAttributes();
    object->OrbObjSetModified();
    return object;
  }
  // The children's names of `item`, as they read, joined with ','.
  static std::string Names(ROrbTreeItem* item) {
    std::string names;
    for (TDatTreeIter<ROrbTreeItem> child(item); child; ++child)
      if (*child->OrbItemGetName()) names += std::string(child->OrbItemGetName()) + ",";
    return names;
  }
  std::string Scripts() {
    std::string names;
    ROrbScriptsData* data = moves->OrbScriptsGetData();
    for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i) names += std::string(data->ScriptsGet(i)->EntScriptGetName()) + ",";
    return names;
  }
  std::string Materials() {
    std::string names;
    ROrbMaterialsData* data = mats->OrbMaterialsGetData(false);
    for (uint32_t i = 0; i < data->MaterialsDataGetMaterials().GetCount(); ++i)
      if (ROrbMaterialsMat* material = data->MaterialsDataGetMaterial(i))
        names += std::string(material->MaterialGetName()) + ",";
    return names;
  }
  std::string Attributes() { return AttributesOf(body->OrbObjGetAttributes()); }
  std::string ScriptAttributes() {
    return AttributesOf(moves->OrbScriptsGetData()->ScriptsGet(0)->EntScriptGetAttributes());
  }
  static std::string AttributesOf(IOrbAttrTable* table) {
    std::string names;
    // Handles run from 1; a free record has no name.
    for (uint32_t handle = 1; handle <= table->AttrTableGetCount(); ++handle)
      if (*table->AttrTableGetName(handle)) names += std::string(table->AttrTableGetName(handle)) + ",";
    return names;
  }
  static WEdEntityWindow* Entity() { return ObjCast<WEdEntityWindow>(ED_GetEntityWindow()); }

  // Runs `command` on `object` by name.
  static void Run(RObject* object, const char* command) { ASSERT_TRUE(object->ExecuteCommandf("%s", command)); }
  // Opens the Edit Object dialog of `object` and acts in it.
  static void InDialog(RObject* object, const win32::UserAction& action) {
    Run(object, "EditModify");
    HWND dialog = GetActiveWindow();
    ASSERT_NE(dialog, nullptr);
    ScriptedUser::Perform(dialog, action);
  }
  // The row of list `id` of the open dialog showing `name`; -2 when none does.
  static int RowOf(int id, const char* name) {
    // The list stands on a page of the dialog, not among its own children.
    struct Search {
      int id;
      HWND list;
    } search{id, nullptr};
    EnumChildWindows(
        GetActiveWindow(),
        [](HWND child, LPARAM data) {
          auto* s = reinterpret_cast<Search*>(data);
          if (GetDlgCtrlID(child) != s->id) return TRUE;
          s->list = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    HWND list = search.list;
    const int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      char text[256] = "";
      LVITEMA item{};
      item.pszText = text;
      item.cchTextMax = sizeof text;
      SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
      if (std::string(text) == name) return row;
    }
    return -2;
  }

  // Opens the Edit Object dialog of `object` (on tab `tab` of its tab control
  // `tabs`, unless -1), and
  // chooses `menu` in the popup of row `row` (-1: the empty space) of its list
  // `list`: the menu's answer goes before the answers queued already.
  static void AttributeMenu(RObject* object, int tabs, int tab, int list, const char* row, const char* menu) {
    std::vector<win32::UserAction> answers = ScriptedUser::TakePending();
    Run(object, "EditModify");
    if (tab >= 0) ScriptedUser::Perform(GetActiveWindow(), user::Select(tabs, tab));
    ScriptedUser::Queue(user::Menu(menu));
    for (win32::UserAction& a : answers) ScriptedUser::Queue(std::move(a));
    const int at = row ? RowOf(list, row) : -1;
    ASSERT_GE(at, -1) << row;
    ScriptedUser::Perform(GetActiveWindow(), user::RightClick(list, at));
  }

  ROrbWorkspaceFolder* workspace = nullptr;
  ROrbFolder* meshes = nullptr;
  ROrbFile* shapes = nullptr;
  ROrbScripts* walk = nullptr;
  ROrbScripts* moves = nullptr;
  ROrbScripts* lone = nullptr;
  ROrbMaterials* mats = nullptr;
  ROrbBlueprint* body = nullptr;
};

// One field: where a person types a name, and what holds the names it gives.
struct Field {
  const char* name;
  const char* caption;  // the input box's and the refusals' caption
  const char* kind;     // in the rule's words ("object", "script" ...)
  const char* ending;   // what a refusal box says after the reason
  bool again;           // a refused name is asked for again (the box comes back)
  // Raises the name box for `typed` (its answers queued before).
  std::function<void(NameFieldsTest&, const std::string& typed)> open;
  std::function<void()> before;                // answers queued before the name (a class to pick)
  std::function<void()> after;                 // answers queued after a name taken
  std::function<std::string(NameFieldsTest&)> names;  // the names of what it names, as they read
};

const char kAgain[] = ".  Please choose another name.";
const char kNothing[] = "; nothing is changed.";

std::string Blank(const std::string& typed, const char* kind) {
  return "The name \"" + typed + "\" " + (typed[0] == ' ' ? "begins" : "ends") + " with a blank, which no " + kind +
         "'s name may";
}
std::string HeldAs(const std::string& typed, const std::string& held) {
  return "The name \"" + typed + "\" would read \"" + held +
         "\": the workspace holds that name in those letters already (an object, a script, a node, an attribute or a "
         "name that refers to one), and names that differ only in letter case share one spelling";
}

}  // namespace

TEST_F(NameFieldsTest, EveryNameFieldRefusesBlanksAtEitherEndAndASpellingNotTaken) {
  const auto pickClass = [](const char* label) {
    return [label] {
      ScriptedUser::Queue(user::Do([label](HWND box) {
        HWND tree = FindWindowExA(box, nullptr, WC_TREEVIEWA, nullptr);
        ASSERT_NE(tree, nullptr);
        ScriptedUser::Perform(box, user::SelectTree(GetDlgCtrlID(tree), label));
        ScriptedUser::Perform(box, user::Click(IDOK));
      }));
    };
  };
  const auto noAnswer = [] {};
  const std::vector<Field> fields = {
      {"New Object", "New Entity Scripts", "object", kAgain, true, [](NameFieldsTest& t, const std::string&) { Run(t.shapes, "EditFileNewObject"); },
       pickClass("Entity Scripts"), noAnswer, [](NameFieldsTest& t) { return Names(t.shapes); }},
      {"Duplicate", "Duplicate Object", "object", kAgain, true, [](NameFieldsTest& t, const std::string&) { Run(t.walk, "EditDuplicate"); },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return Names(t.shapes); }},
      {"Rename Object", "Rename Object", "object", kAgain, true, [](NameFieldsTest& t, const std::string&) { Run(t.walk, "EditRename"); },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return Names(t.shapes); }},
      {"Generate Cube", "Create Cube", "object", kAgain, true, [](NameFieldsTest& t, const std::string&) { Run(t.shapes, "CreateCube"); },
       noAnswer, [] { ScriptedUser::Queue(user::Type(kInput, "200"), user::Click(IDOK)); },
       [](NameFieldsTest& t) { return Names(t.shapes); }},
      {"New File", "New File", "file", kAgain, true, [](NameFieldsTest& t, const std::string&) { Run(t.meshes, "EditFolderNewFile"); },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return Names(t.meshes); }},
      {"Rename File", "Rename File", "file", kAgain, true,
       [](NameFieldsTest& t, const std::string&) {
         ASSERT_TRUE(t.shapes->OrbFileSave());
         Run(t.shapes, "EditRename");
       },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return Names(t.meshes); }},
      {"New Folder", "New Folder", "folder", kAgain, true, [](NameFieldsTest& t, const std::string&) { Run(t.meshes, "EditFolderNewFolder"); },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return Names(t.meshes); }},
      {"Rename Folder", "Rename Folder", "folder", kAgain, true, [](NameFieldsTest& t, const std::string&) { Run(t.meshes, "EditRename"); },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return Names(t.workspace); }},
      {"New Script", "New Script", "script", kNothing, false,
       [](NameFieldsTest& t, const std::string&) { InDialog(t.moves, user::Click(int(IDC_SCR_ADD))); }, noAnswer,
       [] { ScriptedUser::Queue(user::Answer(IDNO)); }, [](NameFieldsTest& t) { return t.Scripts(); }},
      {"Rename Script", "Rename Script", "script", kNothing, false,
       [](NameFieldsTest& t, const std::string&) { InDialog(t.moves, user::Click(int(IDC_SCR_RENAME))); }, noAnswer, noAnswer,
       [](NameFieldsTest& t) { return t.Scripts(); }},
      {"Rename Lone Script", "Rename Script", "script", kNothing, false,
       [](NameFieldsTest& t, const std::string&) { InDialog(t.lone, user::Click(int(IDC_SCR_RENAME))); }, noAnswer,
       noAnswer, [](NameFieldsTest& t) { return std::string(t.lone->OrbScriptsGetData()->ScriptsGet(0)->EntScriptGetName()); }},
      {"New Material", "New Material", "material", kNothing, false,
       [](NameFieldsTest& t, const std::string&) { InDialog(t.mats, user::Click(int(IDC_MAT_ADD))); }, noAnswer, noAnswer,
       [](NameFieldsTest& t) { return t.Materials(); }},
      {"Rename Material", "Rename Material", "material", kNothing, false,
       [](NameFieldsTest& t, const std::string&) { InDialog(t.mats, user::Click(int(IDC_MAT_RENAME))); }, noAnswer, noAnswer,
       [](NameFieldsTest& t) { return t.Materials(); }},
      {"Create Attribute", "Create New Attribute", "attribute", kNothing, false,
       [](NameFieldsTest& t, const std::string&) {
         AttributeMenu(t.body, 0, -1, int(IDC_ED_ATTR_LIST), nullptr, "Create New Attribute/Custom Attribute");
       },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return t.Attributes(); }},
      {"Rename Attribute", "Rename Attribute", "attribute", kNothing, false,
       [](NameFieldsTest& t, const std::string& typed) {
         AttributeMenu(t.body, 0, -1, int(IDC_ED_ATTR_LIST), typed == "RAGDOLL" ? "Ragdoll" : "Extra", "Rename Attribute");
       },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return t.Attributes(); }},
      // Another object's attribute page: the second tab, after its scripts.
      {"Rename Object Attribute", "Rename Attribute", "attribute", kNothing, false,
       [](NameFieldsTest& t, const std::string&) {
         AttributeMenu(t.walk, int(IDC_ED_EDIT_OBJECT_TABS), 1, int(IDC_ED_ATTR_LIST), "Tint", "Rename Attribute");
       },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return AttributesOf(t.walk->OrbObjGetAttributes()); }},
      // The scripts editor's attribute page (its second tab) has a list of its own.
      {"Create Script Attribute", "Create New Attribute", "attribute", kNothing, false,
       [](NameFieldsTest& t, const std::string&) {
         AttributeMenu(t.moves, int(IDC_SCR_TABS), 1, int(IDC_SCR_ATTR_LIST), nullptr, "Create New Attribute");
       },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return t.ScriptAttributes(); }},
      {"Rename Script Attribute", "Rename Attribute", "attribute", kNothing, false,
       [](NameFieldsTest& t, const std::string&) {
         AttributeMenu(t.moves, int(IDC_SCR_TABS), 1, int(IDC_SCR_ATTR_LIST), "Loose", "Rename Attribute");
       },
       noAnswer, noAnswer, [](NameFieldsTest& t) { return t.ScriptAttributes(); }},
      {"Satellite Node", "Satellite Node Name", "satellite node", kNothing, false,
       [](NameFieldsTest&, const std::string&) {
         ASSERT_NE(Entity(), nullptr);
         ScriptedUser::Perform(Entity()->WindowGetHandle(), user::Click(int(IDC_ED_ENTITY_SATELLITE_CHANGE)));
       },
       noAnswer, noAnswer, [](NameFieldsTest&) { return std::string(Entity()->EntityGetSatelliteName()); }},
      {"Workspace Title", "New Workspace", "workspace", ".  Please choose another title.", true,
       [](NameFieldsTest& t, const std::string&) { ED_GetMainWindow()->WorkspaceNew((t.Folder() + "/fresh.tws").c_str()); }, noAnswer,
       [] { ScriptedUser::Queue(user::Answer(IDYES)); },  // the open one, unsaved, closes
       [](NameFieldsTest&) { return std::string(ED_GetWorkspace()->OrbItemGetName()); }},
  };
  struct Row {
    const char* field;
    std::string typed;
    std::string box;    // the refusal's text before the ending; "" when taken
    std::string reads;  // a name taken: how it reads among the names afterwards
  } rows[] = {
      {"New Object", " Run", Blank(" Run", "object"), ""},
      {"New Object", "Run ", Blank("Run ", "object"), ""},
      {"New Object", "holder", HeldAs("holder", "Holder"), ""},
      {"New Object", "Run", "", "Run,"},
      {"Duplicate", " Run", Blank(" Run", "object"), ""},
      {"Duplicate", "Run ", Blank("Run ", "object"), ""},
      {"Duplicate", "holder", HeldAs("holder", "Holder"), ""},
      {"Duplicate", "Run", "", "Run,"},
      {"Rename Object", " Run", Blank(" Run", "object"), ""},
      {"Rename Object", "Run ", Blank("Run ", "object"), ""},
      {"Rename Object", "holder", HeldAs("holder", "Holder"), ""},
      {"Rename Object", "Run", "", "Run,"},
      {"Rename Object", "WALK", "", "WALK,"},
      {"Generate Cube", " Box", Blank(" Box", "object"), ""},
      {"Generate Cube", "Box ", Blank("Box ", "object"), ""},
      {"Generate Cube", "holder", HeldAs("holder", "Holder"), ""},
      {"Generate Cube", "Box", "", "BoxModel,"},
      // The set's material is named after the base name too.
      {"Generate Cube", "pad", HeldAs("padMaterial", "PadMaterial"), ""},
      {"New File", " Props", Blank(" Props", "file"), ""},
      {"New File", "Props ", Blank("Props ", "file"), ""},
      // A file keeps the spelling typed whoever holds the name in other letters.
      {"New File", "other", "", "other.orb,"},
      {"Rename File", " Shapes2", Blank(" Shapes2", "file"), ""},
      {"Rename File", "Shapes2 ", Blank("Shapes2 ", "file"), ""},
      {"Rename File", "other", "", "other.orb,"},
      {"New Folder", " Dir", Blank(" Dir", "folder"), ""},
      {"New Folder", "Dir ", Blank("Dir ", "folder"), ""},
      {"New Folder", "holder", "", "holder,"},
      {"Rename Folder", " Art", Blank(" Art", "folder"), ""},
      {"Rename Folder", "Art ", Blank("Art ", "folder"), ""},
      {"Rename Folder", "holder", "", "holder,"},
      {"New Script", " Jump", Blank(" Jump", "script"), ""},
      {"New Script", "Jump ", Blank("Jump ", "script"), ""},
      {"New Script", "holder", HeldAs("holder", "Holder"), ""},
      {"New Script", "Jump", "", "Jump,"},
      {"Rename Script", " Drop", Blank(" Drop", "script"), ""},
      {"Rename Script", "Drop ", Blank("Drop ", "script"), ""},
      {"Rename Script", "holder", HeldAs("holder", "Holder"), ""},
      // Its own name in new letters, held elsewhere too: said, not taken.
      {"Rename Script", "FALL",
       "\"Fall\" keeps its spelling: \"FALL\" differs from it only in letter case, and the name is in use elsewhere in "
       "the workspace, which shares its spelling",
       ""},
      {"Rename Script", "Drop", "", "Drop,"},
      // Its own name in new letters, held by nothing else: taken as typed.
      {"Rename Lone Script", "ALONE", "", "ALONE"},
      {"New Material", " Metal", Blank(" Metal", "material"), ""},
      {"New Material", "Metal ", Blank("Metal ", "material"), ""},
      {"New Material", "holder", HeldAs("holder", "Holder"), ""},
      {"New Material", "Metal", "", "Metal,"},
      {"Rename Material", " Metal", Blank(" Metal", "material"), ""},
      {"Rename Material", "Metal ", Blank("Metal ", "material"), ""},
      {"Rename Material", "holder", HeldAs("holder", "Holder"), ""},
      // Its own name in new letters, held by nothing else: taken as typed.
      {"Rename Material", "SKIN", "", "SKIN,"},
      {"Create Attribute", " Scale", Blank(" Scale", "attribute"), ""},
      {"Create Attribute", "Scale ", Blank("Scale ", "attribute"), ""},
      {"Create Attribute", "holder", HeldAs("holder", "Holder"), ""},
      {"Create Attribute", "Scale", "", "Scale,"},
      {"Rename Attribute", " Tail", Blank(" Tail", "attribute"), ""},
      {"Rename Attribute", "Tail ", Blank("Tail ", "attribute"), ""},
      {"Rename Attribute", "holder", HeldAs("holder", "Holder"), ""},
      {"Rename Attribute", "RAGDOLL",
       "\"Ragdoll\" keeps its spelling: \"RAGDOLL\" differs from it only in letter case, and the name is in use "
       "elsewhere in the workspace, which shares its spelling",
       ""},
      // A blueprint's attributes are held by its unified table as well: its own
      // name in new letters is said, not taken.
      {"Rename Attribute", "EXTRA",
       "\"Extra\" keeps its spelling: \"EXTRA\" differs from it only in letter case, and the name is in use "
       "elsewhere in the workspace, which shares its spelling",
       ""},
      {"Rename Attribute", "Tail", "", "Tail,"},
      {"Rename Object Attribute", " Hue", Blank(" Hue", "attribute"), ""},
      {"Rename Object Attribute", "holder", HeldAs("holder", "Holder"), ""},
      {"Rename Object Attribute", "TINT", "", "TINT,"},
      {"Create Script Attribute", " Scale", Blank(" Scale", "attribute"), ""},
      {"Create Script Attribute", "Scale ", Blank("Scale ", "attribute"), ""},
      {"Create Script Attribute", "holder", HeldAs("holder", "Holder"), ""},
      {"Create Script Attribute", "Scale", "", "Scale,"},
      {"Rename Script Attribute", " Tight", Blank(" Tight", "attribute"), ""},
      {"Rename Script Attribute", "Tight ", Blank("Tight ", "attribute"), ""},
      {"Rename Script Attribute", "holder", HeldAs("holder", "Holder"), ""},
      // Its own name in new letters, held by nothing else: taken as typed.
      {"Rename Script Attribute", "LOOSE", "", "LOOSE,"},
      {"Satellite Node", " Eye", Blank(" Eye", "satellite node"), ""},
      {"Satellite Node", "Eye ", Blank("Eye ", "satellite node"), ""},
      {"Satellite Node", "holder", HeldAs("holder", "Holder"), ""},
      {"Satellite Node", "Eye", "", "Eye"},
      {"Workspace Title", " Fresh", Blank(" Fresh", "workspace"), ""},
      {"Workspace Title", "Fresh ", Blank("Fresh ", "workspace"), ""},
      // The title keeps the spelling typed whoever holds the name in other letters:
      // an object of the workspace closed, or a class's type name, which lives as
      // long as the program and holds the text while the new workspace is read.
      {"Workspace Title", "holder", "", "holder"},
      {"Workspace Title", "orbscripts", "", "orbscripts"},
  };
  bool first = true;
  for (const Row& row : rows) {
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (std::string(f.name) == row.field) field = &f;
    ASSERT_NE(field, nullptr) << row.field;
    SCOPED_TRACE(std::string(row.field) + " \"" + row.typed + "\"");
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    const std::string before = field->names(*this);
    ScriptedUser::RunUntilIdle();
    const size_t shown = ScriptedUser::History().size();
    field->before();
    const int title = int(IDC_ED_NEW_TITLE);
    const bool workspaceTitle = std::string(row.field) == "Workspace Title";
    ScriptedUser::Queue(user::Type(workspaceTitle ? title : kInput, row.typed), user::Click(IDOK));
    if (!row.box.empty()) {
      ScriptedUser::Queue(user::Answer(IDOK));
      if (field->again) ScriptedUser::Queue(user::Click(IDCANCEL));
    } else {
      field->after();
    }
    field->open(*this, row.typed);
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "every answer was asked for";
    std::vector<std::string> said;
    // The refusals are OK boxes (a question may come with a name taken).
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i) {
      const win32::ShownBox& box = ScriptedUser::History()[i];
      if (box.kind == win32::ShownBox::Kind::MessageBox && (box.flags & 0xF) == MB_OK)
        said.push_back(box.caption + "|" + box.text);
    }
    const std::string after = field->names(*this);
    if (row.box.empty()) {
      EXPECT_TRUE(said.empty()) << said[0];
      EXPECT_NE(after, before);
      EXPECT_NE(after.find(row.reads), std::string::npos) << after;
    } else {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0], std::string(field->caption) + "|" + row.box + field->ending);
      EXPECT_EQ(after, before) << "nothing is named";
    }
  }
}
