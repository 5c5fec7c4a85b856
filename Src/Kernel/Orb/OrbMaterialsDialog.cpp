/*
 * The edit dialog of materials objects, a page of controls over the current material and one of
 * its stages. Its template is built and registered when the library starts. On WM_INITDIALOG the
 * controls are bound, the combos are filled from the code tables, and MaterialsDialogReset lists
 * the object's materials. MaterialsDialogRefresh then copies the selected material and stage into
 * the controls, and each control's command reaches a static handler in SOrbMaterialsDialogHandlers
 * that checks the object may change, writes the new value and marks the object modified. The
 * handlers and the refresh share mMaterial, mStageNumber, mColor and mRefreshing, which keeps the
 * refresh's own box changes from counting as edits.
 */
#include "Orb/OrbMaterialsDialog.h"

#include <cstdlib>

#include <string>
#include <vector>

#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/TypedField.h"
#include "Core/TypedName.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/MaterialCodes.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbObjectName.h"
#include "Orb/OrbWorkspace.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WOrbMaterialsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbMaterialsDialog)

// The materials object's edit dialog is this one.
uint32_t ROrbMaterials::OrbObjGetEditDialogClassCount() { return 1; }

// Index 0 is the only dialog, matching the count of 1 above; any other index gives null.
WDialogClass* ROrbMaterials::OrbObjGetEditDialogClass(uint32_t i) {
  return i == 0 ? WOrbMaterialsDialog::StaticGetClass() : nullptr;
}

// The name goes with the class of the same index: "Materials" for 0, null past it.
const char* ROrbMaterials::OrbObjGetEditDialogName(uint32_t i) { return i == 0 ? "Materials" : nullptr; }

namespace {

// --- The template ------------------------------------------------------------

win32::DialogTemplate MaterialsTemplate() {
  namespace dlg = win32::dlg;
  // Combos are drop-down lists: the user can only pick one of the items this file adds, never type
  // a value.
  constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  // Edit boxes only show values. Each value changes through the button beside it, which asks for
  // the new one in a box and writes it back.
  constexpr DWORD kShow = WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
  win32::DialogTemplate t;
  // DS_CONTROL with WS_CHILD makes the page a child control of the window that hosts it, not a
  // window of its own.
  t.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  // Sizes and all item rectangles below are dialog units (x, y, width, height). A combo's height
  // includes its open list, so 120 is the height of that list, not of the closed box.
  t.cx = 400;
  t.cy = 200;
  // The items fall in three columns at x 2, 136 and 270: the material, its colours and current
  // stage, then the stage's functions. The texture coordinate index button is created disabled.
  t.items = {
      dlg::GroupBox("Current Material", IDC_STATIC, 2, 2, 130, 44),
      dlg::ComboBox(IDC_MAT_CUR_MATERIAL, 7, 12, 120, 120, kCombo),
      dlg::PushButton("Add", IDC_MAT_ADD, 7, 28, 38, 12),
      dlg::PushButton("Rename", IDC_MAT_RENAME, 48, 28, 38, 12),
      dlg::PushButton("Delete", IDC_MAT_DELETE, 89, 28, 38, 12),

      dlg::GroupBox("Priority", IDC_STATIC, 2, 48, 130, 26),
      dlg::EditText(IDC_MAT_PRIORITY_TEXT, 7, 58, 76, 12, kShow),
      dlg::PushButton("Change", IDC_MAT_PRIORITY, 89, 58, 38, 12),

      dlg::GroupBox("Blend Src/Dest", IDC_STATIC, 2, 76, 130, 42),
      dlg::ComboBox(IDC_MAT_SRC_BLEND, 7, 86, 120, 120, kCombo),
      dlg::ComboBox(IDC_MAT_DST_BLEND, 7, 102, 120, 120, kCombo),

      dlg::GroupBox("Flags", IDC_STATIC, 2, 120, 130, 44),
      dlg::AutoCheckBox("Two-Sided", IDC_MAT_TWO_SIDED, 7, 130, 120, 10),
      dlg::AutoCheckBox("Blending Enabled", IDC_MAT_ALPHA_BLEND, 7, 140, 120, 10),
      dlg::AutoCheckBox("No Depth Write", IDC_MAT_NO_DEPTH_WRITE, 7, 150, 120, 10),

      dlg::GroupBox("Colors", IDC_STATIC, 136, 2, 130, 58),
      dlg::ComboBox(IDC_MAT_COLOR_TYPE, 141, 12, 80, 120, kCombo),
      dlg::Control("", IDC_MAT_SWATCH, "STATIC", SS_BLACKFRAME, 225, 12, 36, 12),
      dlg::PushButton("Color", IDC_MAT_COLOR, 141, 28, 38, 12),
      // The button stands left of the value it changes: Tab reaches it first.
      dlg::PushButton("Alpha", IDC_MAT_ALPHA, 141, 44, 38, 12),
      dlg::EditText(IDC_MAT_ALPHA_TEXT, 183, 44, 36, 12, kShow),

      dlg::GroupBox("Shader Names", IDC_STATIC, 136, 62, 130, 44),
      dlg::LText("Vertex", IDC_STATIC, 141, 74, 24, 8),
      dlg::EditText(IDC_MAT_VS_TEXT, 167, 72, 56, 12, kShow),
      dlg::PushButton("Change", IDC_MAT_VS_CHANGE, 225, 72, 36, 12),
      dlg::LText("Pixel", IDC_STATIC, 141, 90, 24, 8),
      dlg::EditText(IDC_MAT_PS_TEXT, 167, 88, 56, 12, kShow),
      dlg::PushButton("Change", IDC_MAT_PS_CHANGE, 225, 88, 36, 12),

      dlg::GroupBox("Current Stage #", IDC_STATIC, 136, 108, 130, 26),
      dlg::EditText(IDC_MAT_STAGE_NUM, 141, 118, 36, 12, kShow),
      dlg::PushButton("Next", IDC_MAT_STAGE_NEXT, 181, 118, 38, 12),
      dlg::PushButton("Prev", IDC_MAT_STAGE_PREV, 223, 118, 38, 12),

      dlg::GroupBox("Stage Texture Name", IDC_STATIC, 136, 136, 130, 26),
      dlg::EditText(IDC_MAT_TEX_TEXT, 141, 146, 80, 12, kShow),
      dlg::PushButton("Change", IDC_MAT_TEX_CHANGE, 225, 146, 36, 12),

      dlg::GroupBox("Stage Flags", IDC_STATIC, 136, 164, 130, 32),
      dlg::AutoCheckBox("Disabled", IDC_MAT_STAGE_DISABLED, 141, 174, 120, 10),
      dlg::AutoCheckBox("No Smooth Filter", IDC_MAT_STAGE_NO_FILTER, 141, 184, 120, 10),

      dlg::GroupBox("Stage Color Function", IDC_STATIC, 270, 2, 128, 58),
      dlg::ComboBox(IDC_MAT_COLOR_OP, 275, 12, 118, 160, kCombo),
      dlg::ComboBox(IDC_MAT_COLOR_ARG1, 275, 28, 50, 120, kCombo),
      dlg::AutoCheckBox("One Minus", IDC_MAT_COLOR_ARG1_ONE_MINUS, 329, 26, 64, 8),
      dlg::AutoCheckBox("Alpha Rep", IDC_MAT_COLOR_ARG1_ALPHA_REP, 329, 34, 64, 8),
      dlg::ComboBox(IDC_MAT_COLOR_ARG2, 275, 44, 50, 120, kCombo),
      dlg::AutoCheckBox("One Minus", IDC_MAT_COLOR_ARG2_ONE_MINUS, 329, 42, 64, 8),
      dlg::AutoCheckBox("Alpha Rep", IDC_MAT_COLOR_ARG2_ALPHA_REP, 329, 50, 64, 8),

      dlg::GroupBox("Stage Alpha Function", IDC_STATIC, 270, 62, 128, 58),
      dlg::ComboBox(IDC_MAT_ALPHA_OP, 275, 72, 118, 160, kCombo),
      dlg::ComboBox(IDC_MAT_ALPHA_ARG1, 275, 88, 50, 120, kCombo),
      dlg::AutoCheckBox("One Minus", IDC_MAT_ALPHA_ARG1_ONE_MINUS, 329, 86, 64, 8),
      dlg::AutoCheckBox("Alpha Rep", IDC_MAT_ALPHA_ARG1_ALPHA_REP, 329, 94, 64, 8),
      dlg::ComboBox(IDC_MAT_ALPHA_ARG2, 275, 104, 50, 120, kCombo),
      dlg::AutoCheckBox("One Minus", IDC_MAT_ALPHA_ARG2_ONE_MINUS, 329, 102, 64, 8),
      dlg::AutoCheckBox("Alpha Rep", IDC_MAT_ALPHA_ARG2_ALPHA_REP, 329, 110, 64, 8),

      dlg::GroupBox("Stage Texture Coordinate Source", IDC_STATIC, 270, 122, 128, 44),
      dlg::LText("Stage Index", IDC_STATIC, 273, 134, 44, 8),
      dlg::EditText(IDC_MAT_TEXCOORD_TEXT, 317, 132, 34, 12, kShow),
      dlg::PushButton("Change", IDC_MAT_TEXCOORD_INDEX, 355, 132, 38, 12, WS_DISABLED),
      dlg::LText("AutoGen", IDC_STATIC, 275, 150, 40, 8),
      dlg::ComboBox(IDC_MAT_TEXCOORD_GEN, 317, 148, 76, 80, kCombo),

      dlg::LText("This space intentionally left blank for expansion", IDC_STATIC, 270, 172, 128, 20),
  };
  // Built once, for the registration below under IDD_ORB_MATERIALS and the library's handle, the
  // same pair StaticClassInit gives the dialog class.
  return t;
}

// In the table before any code of the library can ask for it.
const bool sOrbMaterialsDialogTemplateRegistered =
    win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ORB_MATERIALS), MaterialsTemplate());

// --- What each edit field holds ------------------------------------------------

// A priority and an alpha are bytes: a value past 255 is refused, never taken as
// 255, and a negative one is never a large one. Names may be emptied (no shader, no
// texture at the stage).
const STypedField kPriorityField{IDD_ORB_MATERIALS, IDC_MAT_PRIORITY_TEXT, IDC_MAT_PRIORITY, "priority",
                                 EFieldHolds::kWholeNumber, 0, 255, false, "%d"};
// The alpha is the top byte (bits 24 to 31) of the colour word shown; CurAlpha puts the accepted
// number there.
const STypedField kAlphaField{IDD_ORB_MATERIALS, IDC_MAT_ALPHA_TEXT, IDC_MAT_ALPHA, "alpha",
                              EFieldHolds::kWholeNumber, 0, 255, false, "%d"};
// The shader names are plain names; an empty answer clears the name, so the material uses no
// shader of that kind.
const STypedField kVertexShaderField{IDD_ORB_MATERIALS, IDC_MAT_VS_TEXT, IDC_MAT_VS_CHANGE, "vertex shader",
                                     EFieldHolds::kName, 0, 0, true, "%s"};
const STypedField kPixelShaderField{IDD_ORB_MATERIALS, IDC_MAT_PS_TEXT, IDC_MAT_PS_CHANGE, "pixel shader",
                                    EFieldHolds::kName, 0, 0, true, "%s"};
// The texture name is declared as a bare name, unlike the shader names; an emptied name leaves the
// stage without a texture.
const STypedField kTextureField{IDD_ORB_MATERIALS, IDC_MAT_TEX_TEXT, IDC_MAT_TEX_CHANGE, "texture",
                                EFieldHolds::kBareName, 0, 0, true, "%s"};
// Stage indices run 0 through 7, the eight stages of a level; the prompt in TexCoordIndex states
// the same range.
const STypedField kTexCoordIndexField{IDD_ORB_MATERIALS, IDC_MAT_TEXCOORD_TEXT, IDC_MAT_TEXCOORD_INDEX,
                                      "texture coordinate source stage index", EFieldHolds::kWholeNumber, 0, 7,
                                      false, "%d"};
// Declared during static initialisation. The && chain stops at the first declaration that fails,
// and those after it are not declared. The stage number is only shown: it has no button and
// changes through Next and Prev.
const bool sOrbMaterialsFieldsDeclared =
    FIELD_Declare(kPriorityField) && FIELD_Declare(kAlphaField) && FIELD_Declare(kVertexShaderField) &&
    FIELD_Declare(kPixelShaderField) && FIELD_Declare(kTextureField) && FIELD_Declare(kTexCoordIndexField) &&
    FIELD_Declare({IDD_ORB_MATERIALS, IDC_MAT_STAGE_NUM, 0, "stage number", EFieldHolds::kShown, 0, 0, false, "%d"});

// The names the New and Rename buttons ask.
const STypedField kMaterialNameField{0, 0, 0, "material", EFieldHolds::kName};
// Both questions read the same name field, and both answers also go through NameAccepted before
// they are used.
const bool sMaterialNameQuestionsDeclared = FIELD_DeclareQuestion("New Material", kMaterialNameField) &&
                                            FIELD_DeclareQuestion("Rename Material", kMaterialNameField);

// --- Combo contents ----------------------------------------------------------

// Operations in the order the combos list them; the alpha operation leaves out the
// ones marked colour-only.
struct SOpEntry {
  // The operation code. It is both the item's user value in the operation combos and what OpField
  // puts into the operation field of the stage word.
  uint32_t code;
  // True for operations the alpha word cannot use; FillOps leaves them out of the alpha combo.
  bool colorOnly;
};
// 25 entries, the count FillOps passes as the label table size. Six are colour-only, so the colour
// combo lists 25 items and the alpha combo 19.
const SOpEntry kOps[] = {
    {ORB_STAGEOP_DEFAULT, false},
    {ORB_STAGEOP_DISABLE, false},
    {ORB_STAGEOP_SELECTARG1, false},
    {ORB_STAGEOP_SELECTARG2, false},
    {ORB_STAGEOP_MODULATE, false},
    {ORB_STAGEOP_MODULATE2X, false},
    {ORB_STAGEOP_MODULATE4X, false},
    {ORB_STAGEOP_MODALPHAADDCOLOR, true},
    {ORB_STAGEOP_MODCOLORADDALPHA, true},
    {ORB_STAGEOP_MODINVALPHAADDCOLOR, true},
    {ORB_STAGEOP_MODINVCOLORADDALPHA, true},
    {ORB_STAGEOP_PREMODULATE, false},
    {ORB_STAGEOP_ADD, false},
    {ORB_STAGEOP_ADDSIGNED, false},
    {ORB_STAGEOP_ADDSIGNED2X, false},
    {ORB_STAGEOP_ADDSMOOTH, false},
    {ORB_STAGEOP_SUBTRACT, false},
    {ORB_STAGEOP_BLENDCURRENTALPHA, false},
    {ORB_STAGEOP_BLENDTEXTUREALPHA, false},
    {ORB_STAGEOP_BLENDTEXTUREALPHAPM, false},
    {ORB_STAGEOP_BLENDDIFFUSEALPHA, false},
    {ORB_STAGEOP_BLENDCONSTANTALPHA, false},
    {ORB_STAGEOP_DOTPRODUCT3, false},
    {ORB_STAGEOP_BUMPENVMAP, true},
    {ORB_STAGEOP_BUMPENVMAPLUMINANCE, true},
};

// Each item's user value is its position, 0 to 4, cast to EEntMaterialColor when read. This order
// must therefore follow that enumeration's values.
const char* const kColorTypes[] = {"Diffuse", "Specular", "Ambient", "Emissive", "Constant"};

// Combo items are numbered from 1, and 0 means the add failed. No user value is then set, so the
// lists stay in step with the tables only when every add works.
void AddItem(WComboBox* combo, const char* text, uintptr_t value) {
  uint32_t item = combo->ComboAddItem(text);
  if (item) combo->ComboSetItemUserValue(item, value);
}

// `shift` moves each code into its field of the stage word: 8 for the first argument, 16 for the
// second, 0 for blends and texture generation modes. A source code of 2 as second argument becomes
// the user value 0x20000, which OpField can OR into the word directly.
void FillCodes(WComboBox* combo, const SOrbMaterialCode* codes, uint32_t count, uint32_t shift) {
  for (uint32_t i = 0; i < count; ++i) AddItem(combo, codes[i].label, uintptr_t(codes[i].code) << shift);
}

// Labels come from ORB_STAGE_OPS, looked up by code in a table of 25, so the combo's order is
// kOps's, not the label table's.
void FillOps(WComboBox* combo, bool alpha) {
  for (const SOpEntry& op : kOps) {
    if (alpha && op.colorOnly) continue;
    AddItem(combo, ORB_MaterialCodeLabel(ORB_STAGE_OPS, 25, op.code), op.code);
  }
}

// Selects the item whose user value is `value`; the selection stays when none has it.
void SelectValue(WComboBox* combo, uintptr_t value) {
  // Items run 1 through count. When two items share a value, the first one is selected.
  uint32_t count = combo->ComboGetItemCount();
  for (uint32_t item = 1; item <= count; ++item) {
    if (combo->ComboGetItemUserValue(item) == value) {
      combo->ComboSetSelectedItem(item);
      return;
    }
  }
}

// The selected item's user value; false when nothing is selected.
bool SelectedValue(WComboBox* combo, uintptr_t& value) {
  // Item 0 stands for no selection, and `value` is then left untouched.
  uint32_t item = combo->ComboGetSelectedItem();
  if (!item) return false;
  value = combo->ComboGetItemUserValue(item);
  return true;
}

// Allocates the control wrapper and attaches it to dialog item `id`. The name is the prefix of the
// commands Register expects, e.g. "CurMaterial" gives "CurMaterial_SelChanged". Shown-only boxes
// get none.
template <typename T>
T* Bind(WOrbMaterialsDialog* dialog, uint32_t id, const char* name) {
  T* control = new T();
  control->ControlCreate(dialog, id);
  if (name) control->ControlSetName(name);
  return control;
}

// Copies a box's text before the next box or format call reuses the buffer.
CDatString Ask(const char* caption, const char* text, const char* prompt, bool& answered) {
  // The initial text is copied too: callers pass text such as a material's name, which must stay
  // readable while the box runs.
  CDatString initial(text);
  char* answer = WIN_InputBox(caption, *initial, "%s", prompt);
  // A null answer means the box was cancelled: `answered` turns false and an empty string comes
  // back.
  answered = answer != nullptr;
  return CDatString(answer ? answer : "");
}

// An item's path below the workspace, as the tree and the run's steps write it.
std::string ItemPath(ROrbTreeItem* item) {
  // Backslashes become forward slashes, so "Models\Ship" reads "Models/Ship".
  std::string path = *item->OrbItemGetFullName(false);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Models find their materials by name, so a rename (or a delete, `newName` null)
// unbinds every model of the workspace that drew the material by its old name:
// one that lists `materials` before any other set holding that name. Says which
// they are and what each draws from now on (another set's material of that name,
// or none), as a warning. Nothing when no model is left without its look.
void WarnModelsNamingOld(ROrbMaterials* materials, const CDatString& oldName, const CDatString* newName) {
  // No warning for an empty old name, or for a new name equal to the old one as a shared string:
  // models then still find the material.
  if (!oldName.GetLength() || (newName && COrbRefString(*oldName) == COrbRefString(**newName))) return;
  // Without a workspace there are no models to check.
  ROrbWorkspaceFolder* workspace = ED_GetWorkspace();
  if (!workspace) return;
  const COrbRefString wanted(*oldName);
  std::string affected;
  uint32_t count = 0;
  // The tree is walked with a stack of its own: folders may nest deeply.
  std::vector<ROrbTreeItem*> pending{workspace};
  while (!pending.empty()) {
    ROrbTreeItem* item = pending.back();
    pending.pop_back();
    // Children pushed last first come off in the order of the tree.
    for (TDatTreeIter<ROrbTreeItem> it(item, true); it; ++it) pending.push_back(*it);
    ROrbModel* model = ObjCast<ROrbModel>(item);
    if (!model) continue;
    // A set listed before `materials` that holds the name gave the model its look
    // all along: nothing changed for it.
    bool lists = false;
    // The model's sets are walked in order. Reaching `materials` first means the model looked the
    // name up there. An earlier set still holding the name ends the walk with `lists` false, since
    // that set answered the model before. Null sets are passed over.
    for (uint32_t i = 0; i < model->OrbModelGetMaterialSetCount(); ++i) {
      ROrbMaterials* set = model->OrbModelGetMaterialSet(i);
      if (set == materials) {
        lists = true;
        break;
      }
      if (set && set->MaterialsGetMatNamed(*oldName)) break;
    }
    if (!lists) continue;
    IOrbAttrTable* attributes = model->OrbObjGetAttributes();
    // Each material index of the model has a "MaterialName" entry; the indices still naming the
    // old name are gathered as a list such as "0, 3".
    const uint32_t names = model->OrbModelGetMaterialCount();
    std::string indices;
    for (uint32_t i = 0; i < names; ++i) {
      // A missing entry reads as the empty name, which never equals `wanted`: an empty old name
      // returned at the start.
      if (COrbRefString(attributes->AttrTableGetStringNamed("MaterialName", i, "")) != wanted) continue;
      indices += (indices.empty() ? "" : ", ") + std::to_string(i);
    }
    // A model that lists the set but names the old name at no index loses nothing.
    if (indices.empty()) continue;
    std::string draws;
    // The model's lookup runs after the rename or removal, so it can only find another set's
    // material of that name. The loop then finds the set holding that very pointer, so the message
    // can name it.
    REntMaterial* other = model->OrbModelGetMaterialNamed(*oldName);
    ROrbMaterials* owner = nullptr;
    for (uint32_t i = 0; other && i < model->OrbModelGetMaterialSetCount() && !owner; ++i)
      if (ROrbMaterials* set = model->OrbModelGetMaterialSet(i))
        if (set->MaterialsGetMatNamed(*oldName) == other) owner = set;
    if (owner)
      draws = "draws the material \"" + std::string(*oldName) + "\" of " + ItemPath(owner) + " instead";
    else
      draws = "draws those triangles with no material: untextured, flat grey";
    // Entries are joined by "; ", e.g. "Models/Ship (MaterialName 0, 3) draws those triangles with
    // no material: untextured, flat grey".
    affected += (affected.empty() ? "" : "; ") + ItemPath(model) + " (MaterialName " + indices + ") " + draws;
    ++count;
  }
  // No affected model, no warning.
  if (!count) return;
  // The delete form of the warning. With count 1 it reads "1 model still names", with 2 "2 models
  // still name".
  if (!newName) {
    LOG_Warnf("Material \"%s\" of %s is deleted, but models find their materials by name, and %d model%s still "
              "name%s \"%s\": %s. Add a material of that name again to keep the look.",
              *oldName, ItemPath(materials).c_str(), int(count), count == 1 ? "" : "s", count == 1 ? "s" : "",
              *oldName, affected.c_str());
    return;
  }
  // The rename form of the warning. It also offers setting the MaterialName entries to the new
  // name, saying "its" or "their" by the count.
  LOG_Warnf("Material \"%s\" of %s is now \"%s\", but models find their materials by name, and %d model%s still "
            "name%s \"%s\": %s. Rename the material back, or set %s MaterialName to \"%s\", to keep the look.",
            *oldName, ItemPath(materials).c_str(), **newName, int(count), count == 1 ? "" : "s",
            count == 1 ? "s" : "", *oldName,
            affected.c_str(), count == 1 ? "its" : "their", **newName);
}

}  // namespace

// --- Handlers ----------------------------------------------------------------

struct SOrbMaterialsDialogHandlers {
  // Each handler receives the window as an RObject and works on it as this dialog.
  typedef WOrbMaterialsDialog D;

  // The handlers are registered on this dialog's class in StaticClassInit, so the window they get
  // is taken to be this dialog without a check.
  static D* Dialog(RObject* window) { return static_cast<D*>(window); }

  // An edit is permitted when the object exists and allows the change, and the
  // material exists where one is needed. The object is asked first: a refused block
  // leaves no material to choose, and its box says why nothing can be.
  static bool Permitted(D* d, bool needMaterial) {
    ROrbMaterials* materials = d->MaterialsDialogGetObject();
    if (!materials || !ORB_ObjectMayChange(materials, "Materials")) return false;
    return !needMaterial || d->MaterialsDialogGetMaterial();
  }
  // While MaterialsDialogRefresh sets the boxes, their handlers run. mRefreshing keeps those calls
  // from marking the object modified.
  static void ReportChange(D* d) {
    if (d->mRefreshing) return;
    if (ROrbMaterials* materials = d->MaterialsDialogGetObject()) materials->OrbObjSetModified();
  }
  // Null without a material, or when mStageNumber is past the material's stages. StageStep lets
  // the number reach 7, so a material with fewer stages shows empty stage fields there, and the
  // stage handlers do nothing.
  static IEntMaterialStage* Stage(D* d) {
    REntMaterial* material = d->MaterialsDialogGetMaterial();
    if (!material || d->mStageNumber >= material->MaterialGetStageCount()) return nullptr;
    return material->MaterialGetStage(d->mStageNumber);
  }
  // With loadedOnly false the data is fetched even when it is not loaded yet, unlike the attribute
  // refresh, which needs it loaded.
  static ROrbMaterialsData* Data(D* d) {
    ROrbMaterials* materials = d->MaterialsDialogGetObject();
    return materials ? materials->OrbMaterialsGetData(false) : nullptr;
  }

  // A different material starts at stage 0, so the previous material's stage number is not carried
  // over.
  static bool CurMaterialSelChanged(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    d->mStageNumber = 0;
    d->MaterialsDialogRefresh();
    return true;
  }

  // Whether `name` may name a material of the dialog's object (`itself`, being
  // renamed, keeps its own): not blank, and no other material of the object has it,
  // letter case aside, as the model finds its materials by name and would reach the
  // first of two only. Else an OK box in `caption` says why.
  static bool NameAccepted(D* d, const char* caption, const CDatString& name, REntMaterial* itself) {
    CDatString fault;
    // The field holds a name, so the number FIELD_Read fills is not used. A blank or ill-formed
    // name fails here with the fault text.
    if (double unused = 0.0; !FIELD_Read(kMaterialNameField, *name, unused, fault)) {
      NAME_ShowRefusal(caption, *fault, "; nothing is changed.");
      return false;
    }
    ROrbMaterials* materials = d->MaterialsDialogGetObject();
    // The lookup ignores letter case, so "Stone" clashes with a material "stone". The material
    // being renamed may take its own name again, in a different case.
    REntMaterial* other = materials ? materials->MaterialsGetMatNamed(*name) : nullptr;
    if (other && other != itself) {
      WIN_OkBox(caption, "A material named \"%s\" already exists; nothing is changed.", other->MaterialGetName());
      return false;
    }
    // For a new material the current name passed is "", there being none.
    if (const char* spelling = ORB_TypedSpellingRefused(*name, itself ? itself->MaterialGetName() : "")) {
      NAME_ShowRefusal(caption, spelling, "; nothing is changed.");
      return false;
    }
    return true;
  }

  static bool AddMaterial(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    // A new material needs no selected one: an empty list can get its first.
    if (!Permitted(d, false)) return true;
    ROrbMaterialsData* data = Data(d);
    if (!data) return true;
    bool answered = false;
    CDatString name = Ask("New Material", "Noname", "Please enter the name of the new material:", answered);
    // The object's data is checked again after the modal boxes. If it was released and loaded
    // again meanwhile, `data` is not the object's item any more and nothing is added.
    if (!answered || !NameAccepted(d, "New Material", name, nullptr) || Data(d) != data) return true;
    // The material takes a new slot at the end, and the combo item is appended. Item n then stays
    // the material of slot n - 1.
    ROrbMaterialsMat* material = data->MaterialsDataAddMaterial(*name);
    ReportChange(d);
    uint32_t item = d->mCurMaterial->ComboAddItem(*name);
    if (item) {
      // The user value is the REntMaterial address, as MaterialsDialogItemMaterial compares it
      // with MaterialsGetMat's results. The conversion to the base class comes first, since a base
      // may lie at another address.
      d->mCurMaterial->ComboSetItemUserValue(item, reinterpret_cast<uintptr_t>(static_cast<REntMaterial*>(material)));
      d->mCurMaterial->ComboSetSelectedItem(item);
    }
    // Refresh reads the new selection, so the boxes show the new material.
    d->MaterialsDialogRefresh();
    return true;
  }

  static bool RenameMaterial(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    REntMaterial* material = d->MaterialsDialogGetMaterial();
    bool answered = false;
    CDatString name =
        Ask("Rename Material", material->MaterialGetName(), "Please enter the new name for this material:", answered);
    // The selection is checked again after the boxes. If another material is selected now, or the
    // material is gone, nothing is renamed.
    if (!answered || !NameAccepted(d, "Rename Material", name, material) ||
        d->MaterialsDialogGetMaterial() != material)
      return true;
    // The old name is copied before the rename replaces the material's text.
    const CDatString oldName(material->MaterialGetName());
    ORB_SetTypedName(material->MaterialGetName(), *name,
                     [material](const char* text) { material->MaterialSetName(text); });
    ReportChange(d);
    // The warning uses the name as the material now holds it, read back after the set.
    const CDatString newName(material->MaterialGetName());
    WarnModelsNamingOld(d->MaterialsDialogGetObject(), oldName, &newName);
    // The combo item is replaced in place: deleted, then inserted again at the same position with
    // the same pointer. If the insert lands elsewhere, no user value or selection is set on it.
    uint32_t item = d->mCurMaterial->ComboGetSelectedItem();
    if (item) {
      d->mCurMaterial->ComboDeleteItem(item);
      if (d->mCurMaterial->ComboInsertItem(item, *name) == item) {
        d->mCurMaterial->ComboSetItemUserValue(item, reinterpret_cast<uintptr_t>(material));
        d->mCurMaterial->ComboSetSelectedItem(item);
      }
    }
    return true;
  }

  static bool DeleteMaterial(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    // Deletion needs a selected material, and the user must confirm it below.
    if (!Permitted(d, true)) return true;
    ROrbMaterialsData* data = Data(d);
    if (!data) return true;
    REntMaterial* material = d->MaterialsDialogGetMaterial();
    if (!WIN_YesNoBox("Delete Material", "Are you sure you want to delete the \"%s\" material?",
                      material->MaterialGetName()))
      return true;
    const CDatString oldName(material->MaterialGetName());
    TDatArray<CRefPtr>& slots = data->MaterialsDataGetMaterials();
    // The slot is found by pointer, since combo item numbers and slot numbers can part when a
    // slot's material is missing.
    for (uint32_t slot = 0; slot < slots.GetCount(); ++slot) {
      if (slots[slot].GetObject() == material) {
        data->MaterialsDataRemoveMaterial(slot);
        break;
      }
    }
    // The weak reference is cleared at once: the material was destroyed in
    // MaterialsDataRemoveMaterial.
    d->mMaterial.Set(nullptr);
    ReportChange(d);
    // The warning comes after the removal, so the models' lookups no longer find the deleted
    // material.
    WarnModelsNamingOld(d->MaterialsDialogGetObject(), oldName, nullptr);
    // The list is rebuilt, as the materials after the removed slot moved up one slot, and the
    // first material is selected again.
    d->MaterialsDialogReset();
    return true;
  }

  static bool Blend(RObject* w, bool source) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    REntMaterial* material = d->MaterialsDialogGetMaterial();
    uintptr_t value = 0;
    // Without a selected item, nothing changes.
    if (!SelectedValue(source ? d->mSrcBlend : d->mDstBlend, value)) return true;
    EEntMaterialBlend src = material->MaterialGetSrcBlend();
    EEntMaterialBlend dst = material->MaterialGetDstBlend();
    // An unchanged value returns before ReportChange, so a selection event that repeats the
    // material's own blend marks nothing modified.
    if (value == (source ? src : dst)) return true;
    // MaterialSetBlend takes both factors, so the one not being edited is passed back as the
    // material holds it.
    if (source)
      material->MaterialSetBlend(EEntMaterialBlend(value), dst);
    else
      material->MaterialSetBlend(src, EEntMaterialBlend(value));
    ReportChange(d);
    return true;
  }
  static bool SrcBlend(RObject* w, uint32_t, char**) { return Blend(w, true); }
  static bool DstBlend(RObject* w, uint32_t, char**) { return Blend(w, false); }

  static bool Flag(RObject* w, uint32_t bit, bool on) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    REntMaterial* material = d->MaterialsDialogGetMaterial();
    uint32_t flags = material->MaterialGetFlags();
    // Sets or clears the one bit and keeps the others: flags 0b101 with bit 0b100 cleared give
    // 0b001.
    material->MaterialSetFlags(on ? flags | bit : flags & ~bit);
    ReportChange(d);
    return true;
  }
  static bool TwoSidedOn(RObject* w, uint32_t, char**) { return Flag(w, ORB_MATERIAL_TWO_SIDED, true); }
  static bool TwoSidedOff(RObject* w, uint32_t, char**) { return Flag(w, ORB_MATERIAL_TWO_SIDED, false); }
  static bool AlphaBlendOn(RObject* w, uint32_t, char**) { return Flag(w, ORB_MATERIAL_ALPHA_BLEND, true); }
  static bool AlphaBlendOff(RObject* w, uint32_t, char**) { return Flag(w, ORB_MATERIAL_ALPHA_BLEND, false); }
  static bool NoDepthWriteOn(RObject* w, uint32_t, char**) { return Flag(w, ORB_MATERIAL_NO_DEPTH_WRITE, true); }
  static bool NoDepthWriteOff(RObject* w, uint32_t, char**) { return Flag(w, ORB_MATERIAL_NO_DEPTH_WRITE, false); }

  static bool Priority(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    REntMaterial* material = d->MaterialsDialogGetMaterial();
    CDatString text;
    double number = 0.0;
    // The field's range is 0 to 255. A refused answer never gets here, and a cancel returns false,
    // leaving the priority alone.
    if (!FIELD_Ask(kPriorityField, "Current Priority", STR_Va("%d", material->MaterialGetPriority()),
                   "Please enter a new priority value between 0 and 255:", text, number))
      return true;
    // The field accepted only 0 to 255, so the narrowing to uint8_t keeps the value.
    const uint32_t value = uint32_t(number);
    if (value == material->MaterialGetPriority()) return true;
    // Only the priority box is updated, not the whole page through Refresh.
    d->mPriorityText->WindowSetText("%u", value);
    material->MaterialSetPriority(uint8_t(value));
    ReportChange(d);
    return true;
  }

  static bool ColorType(RObject* w, uint32_t, char**) {
    // Choosing another colour slot loads mColor from that slot of the material and repaints the
    // swatch and alpha text.
    Dialog(w)->MaterialsDialogRefreshColor();
    return true;
  }

  static bool CurColor(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    // The colour box starts from the colour shown, and a cancel leaves everything as it was.
    uint32_t color = d->mColor;
    if (!WIN_ColorBox(color)) return true;
    uintptr_t slot = 0;
    // Without a selected slot, mColor keeps its value and the material is not written.
    if (!SelectedValue(d->mColorType, slot)) return true;
    d->mColor = color;
    d->MaterialsDialogGetMaterial()->MaterialSetColor(EEntMaterialColor(slot), color);
    d->MaterialsDialogRefreshColor();
    ReportChange(d);
    return true;
  }

  static bool CurAlpha(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    CDatString text;
    double number = 0.0;
    if (!FIELD_Ask(kAlphaField, "Current Alpha", STR_Va("%d", int(d->mColor >> 24)),
                   "Please enter a new alpha value between 0 and 255:", text, number))
      return true;
    uintptr_t slot = 0;
    if (!SelectedValue(d->mColorType, slot)) return true;
    // The alpha replaces bits 24 to 31 only: mColor 0x00336699 with alpha 128 becomes 0x80336699.
    d->mColor = (d->mColor & 0x00FFFFFFu) | (uint32_t(number) << 24);
    d->MaterialsDialogGetMaterial()->MaterialSetColor(EEntMaterialColor(slot), d->mColor);
    d->MaterialsDialogRefreshColor();
    ReportChange(d);
    return true;
  }

  static bool ShaderName(RObject* w, bool vertex) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    REntMaterial* material = d->MaterialsDialogGetMaterial();
    CDatString name;
    double unused = 0.0;
    // An empty answer is accepted and clears the shader name.
    const bool answered = vertex ? FIELD_Ask(kVertexShaderField, "Vertex Shader Name",
                                             material->MaterialGetVertexShaderName(),
                                             "Please enter a new vertex shader name:", name, unused)
                                 : FIELD_Ask(kPixelShaderField, "Pixel Shader Name",
                                             material->MaterialGetPixelShaderName(),
                                             "Please enter a new pixel shader name:", name, unused);
    // A cancel changes nothing and marks nothing modified.
    if (!answered) return true;
    if (vertex) {
      material->MaterialSetVertexShaderName(*name);
      d->mVertexShaderText->WindowSetText("%s", *name);
    } else {
      material->MaterialSetPixelShaderName(*name);
      d->mPixelShaderText->WindowSetText("%s", *name);
    }
    ReportChange(d);
    return true;
  }
  static bool VertexShader(RObject* w, uint32_t, char**) { return ShaderName(w, true); }
  static bool PixelShader(RObject* w, uint32_t, char**) { return ShaderName(w, false); }

  static bool TextureName(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    IEntMaterialStage* stage = Stage(d);
    // Stage is null past the material's stages, and then the name is not asked.
    if (!stage) return true;
    CDatString name;
    double unused = 0.0;
    if (!FIELD_Ask(kTextureField, "Texture Name", stage->StageGetTextureName(),
                   "Please enter the new name of the texture to use at this stage:", name, unused))
      return true;
    stage->StageSetTextureName(*name);
    d->mTextureText->WindowSetText("%s", *name);
    ReportChange(d);
    return true;
  }

  static bool StageStep(RObject* w, bool next) {
    D* d = Dialog(w);
    // Moving between stages edits nothing, so it skips Permitted's change check. It needs only the
    // object and a material.
    if (!d->MaterialsDialogGetObject() || !d->MaterialsDialogGetMaterial()) return true;
    // The number stays within 0 to 7: Next at 7 and Prev at 0 do nothing.
    if (next && d->mStageNumber < 7) {
      ++d->mStageNumber;
      d->MaterialsDialogRefresh();
    } else if (!next && d->mStageNumber > 0) {
      --d->mStageNumber;
      d->MaterialsDialogRefresh();
    }
    return true;
  }
  static bool StageNext(RObject* w, uint32_t, char**) { return StageStep(w, true); }
  static bool StagePrev(RObject* w, uint32_t, char**) { return StageStep(w, false); }

  static bool StageFlag(RObject* w, uint32_t bit, bool on) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    IEntMaterialStage* stage = Stage(d);
    if (!stage) return true;
    uint32_t flags = stage->StageGetFlags();
    // Sets or clears the one stage bit and keeps the other bits of the stage's flags.
    stage->StageSetFlags(on ? flags | bit : flags & ~bit);
    ReportChange(d);
    return true;
  }
  static bool StageDisabledOn(RObject* w, uint32_t, char**) { return StageFlag(w, ORB_STAGE_DISABLED, true); }
  static bool StageDisabledOff(RObject* w, uint32_t, char**) { return StageFlag(w, ORB_STAGE_DISABLED, false); }
  static bool StageNoFilterOn(RObject* w, uint32_t, char**) { return StageFlag(w, ORB_STAGE_NO_FILTER, true); }
  static bool StageNoFilterOff(RObject* w, uint32_t, char**) { return StageFlag(w, ORB_STAGE_NO_FILTER, false); }

  // Rebuilds one field of the colour (which 0) or alpha (1) word: the operation
  // (arg 0) or an argument (1, 2) with its two modifiers, from the controls.
  static bool OpField(RObject* w, uint32_t which, uint32_t arg) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    // Each array holds the colour control at 0 and the alpha control at 1.
    WComboBox* combo = arg == 0 ? d->mOp[which] : arg == 1 ? d->mArg1[which] : d->mArg2[which];
    uintptr_t value = 0;
    if (!SelectedValue(combo, value)) return true;
    IEntMaterialStage* stage = Stage(d);
    if (!stage) return true;
    // The current word is read first, so the fields not being edited keep their values.
    uint32_t word = which == 0 ? stage->StageGetColorOp() : stage->StageGetAlphaOp();
    if (arg == 0) {
      // The operation field is cleared and the combo's code put in, e.g. the colour word's
      // operation alone changes.
      word = (word & ~ORB_STAGEWORD_OP_MASK) | uint32_t(value);
    } else if (arg == 1) {
      // The argument's source from the combo and its two modifiers from the check boxes are
      // combined, so one event rebuilds the whole argument.
      word = (word & ~ORB_STAGEWORD_ARG1_MASK) | uint32_t(value) |
             (d->mArg1OneMinus[which]->CheckBoxGetChecked() ? ORB_STAGEWORD_ARG1_ONEMINUS : 0) |
             (d->mArg1AlphaRep[which]->CheckBoxGetChecked() ? ORB_STAGEWORD_ARG1_ALPHAREP : 0);
    } else {
      word = (word & ~ORB_STAGEWORD_ARG2_MASK) | uint32_t(value) |
             (d->mArg2OneMinus[which]->CheckBoxGetChecked() ? ORB_STAGEWORD_ARG2_ONEMINUS : 0) |
             (d->mArg2AlphaRep[which]->CheckBoxGetChecked() ? ORB_STAGEWORD_ARG2_ALPHAREP : 0);
    }
    if (which == 0)
      stage->StageSetColorOp(word);
    else
      stage->StageSetAlphaOp(word);
    ReportChange(d);
    return true;
  }
  static bool ColorOp(RObject* w, uint32_t, char**) { return OpField(w, 0, 0); }
  static bool ColorArg1(RObject* w, uint32_t, char**) { return OpField(w, 0, 1); }
  static bool ColorArg2(RObject* w, uint32_t, char**) { return OpField(w, 0, 2); }
  static bool AlphaOp(RObject* w, uint32_t, char**) { return OpField(w, 1, 0); }
  static bool AlphaArg1(RObject* w, uint32_t, char**) { return OpField(w, 1, 1); }
  static bool AlphaArg2(RObject* w, uint32_t, char**) { return OpField(w, 1, 2); }

  // A modifier box rebuilds its argument through the argument's own command.
  static bool Modifier(RObject* w, const char* command) {
    // The modifier's box is already checked or cleared when this runs, so the argument's command
    // reads it along with the combo.
    Dialog(w)->WindowCommandf("%s", command);
    return false;
  }
  static bool ColorArg1Modifier(RObject* w, uint32_t, char**) { return Modifier(w, "ColorArg1_SelChanged"); }
  static bool ColorArg2Modifier(RObject* w, uint32_t, char**) { return Modifier(w, "ColorArg2_SelChanged"); }
  static bool AlphaArg1Modifier(RObject* w, uint32_t, char**) { return Modifier(w, "AlphaArg1_SelChanged"); }
  static bool AlphaArg2Modifier(RObject* w, uint32_t, char**) { return Modifier(w, "AlphaArg2_SelChanged"); }

  static bool TexCoordGen(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    uintptr_t value = 0;
    if (!SelectedValue(d->mTexCoordGen, value)) return true;
    IEntMaterialStage* stage = Stage(d);
    if (!stage) return true;
    uint8_t index = 0, mode = 0;
    stage->StageGetTexCoordSource(index, mode);
    // An unchanged mode returns before ReportChange, keeping the index.
    if (value == mode) return true;
    stage->StageSetTexCoordSource(index, uint8_t(value));
    ReportChange(d);
    return true;
  }

  static bool TexCoordIndex(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    IEntMaterialStage* stage = Stage(d);
    if (!stage) return true;
    uint8_t index = 0, mode = 0;
    stage->StageGetTexCoordSource(index, mode);
    CDatString text;
    double number = 0.0;
    if (!FIELD_Ask(kTexCoordIndexField, "Texture Coord Source Stage Index", STR_Va("%d", index),
                   "Please enter the new texcoord src stage index to use at this stage, from 0 through 7:", text,
                   number))
      return true;
    // The field accepted only 0 to 7, so the narrowing to uint8_t keeps the value.
    const uint8_t value = uint8_t(number);
    if (value == index) return true;
    // Only the index changes; the generation mode read above is written back as it was.
    stage->StageSetTexCoordSource(value, mode);
    d->mTexCoordIndexText->WindowSetText("%d", value);
    ReportChange(d);
    return true;
  }

  static void Register(WDialogClass* c) {
    const struct {
      const char* name;
      WindowCommandHandler handler;
    } kHandlers[] = {
        {"CurMaterial_SelChanged", CurMaterialSelChanged},
        {"AddMaterial_Clicked", AddMaterial},
        {"RenameMaterial_Clicked", RenameMaterial},
        {"DeleteMaterial_Clicked", DeleteMaterial},
        {"SrcBlend_SelChanged", SrcBlend},
        {"DstBlend_SelChanged", DstBlend},
        {"FlagTwoSided_Checked", TwoSidedOn},
        {"FlagTwoSided_Unchecked", TwoSidedOff},
        {"FlagAlphaBlend_Checked", AlphaBlendOn},
        {"FlagAlphaBlend_Unchecked", AlphaBlendOff},
        {"FlagNoDepthWrite_Checked", NoDepthWriteOn},
        {"FlagNoDepthWrite_Unchecked", NoDepthWriteOff},
        {"Priority_Clicked", Priority},
        {"ColorType_SelChanged", ColorType},
        {"CurColor_Clicked", CurColor},
        {"CurAlpha_Clicked", CurAlpha},
        {"VertexShaderName_Clicked", VertexShader},
        {"PixelShaderName_Clicked", PixelShader},
        {"StageTextureName_Clicked", TextureName},
        {"StageNext_Clicked", StageNext},
        {"StagePrev_Clicked", StagePrev},
        {"StageDisabled_Checked", StageDisabledOn},
        {"StageDisabled_Unchecked", StageDisabledOff},
        {"StageNoFilter_Checked", StageNoFilterOn},
        {"StageNoFilter_Unchecked", StageNoFilterOff},
        {"ColorOp_SelChanged", ColorOp},
        {"ColorArg1_SelChanged", ColorArg1},
        {"ColorArg2_SelChanged", ColorArg2},
        {"AlphaOp_SelChanged", AlphaOp},
        {"AlphaArg1_SelChanged", AlphaArg1},
        {"AlphaArg2_SelChanged", AlphaArg2},
        {"ColorArg1OneMinus_Checked", ColorArg1Modifier},
        {"ColorArg1OneMinus_Unchecked", ColorArg1Modifier},
        {"ColorArg1AlphaRep_Checked", ColorArg1Modifier},
        {"ColorArg1AlphaRep_Unchecked", ColorArg1Modifier},
        {"ColorArg2OneMinus_Checked", ColorArg2Modifier},
        {"ColorArg2OneMinus_Unchecked", ColorArg2Modifier},
        {"ColorArg2AlphaRep_Checked", ColorArg2Modifier},
        {"ColorArg2AlphaRep_Unchecked", ColorArg2Modifier},
        {"AlphaArg1OneMinus_Checked", AlphaArg1Modifier},
        {"AlphaArg1OneMinus_Unchecked", AlphaArg1Modifier},
        {"AlphaArg1AlphaRep_Checked", AlphaArg1Modifier},
        {"AlphaArg1AlphaRep_Unchecked", AlphaArg1Modifier},
        {"AlphaArg2OneMinus_Checked", AlphaArg2Modifier},
        {"AlphaArg2OneMinus_Unchecked", AlphaArg2Modifier},
        {"AlphaArg2AlphaRep_Checked", AlphaArg2Modifier},
        {"AlphaArg2AlphaRep_Unchecked", AlphaArg2Modifier},
        {"TexCoordSrcAutoGen_SelChanged", TexCoordGen},
        {"TexCoordSrcIndex_Clicked", TexCoordIndex},
    };
    // Each command name is a control's name from Bind plus its event. Both checked and unchecked
    // events of a modifier box go to the same handler, which rebuilds the argument either way.
    for (const auto& h : kHandlers) c->WindowClassRegisterCommandHandler(h.name, h.handler);
  }
};

// --- The dialog --------------------------------------------------------------

void WOrbMaterialsDialog::StaticClassInit() {
  // The id and instance handle match the template registered above, so the dialog is built from
  // it.
  sClass->DialogClassSetDialogID(IDD_ORB_MATERIALS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  SOrbMaterialsDialogHandlers::Register(sClass);
}

// mMaterials is a weak reference, so this gives null once the object is gone.
ROrbMaterials* WOrbMaterialsDialog::MaterialsDialogGetObject() { return ObjCast<ROrbMaterials>(mMaterials.GetObject()); }

REntMaterial* WOrbMaterialsDialog::MaterialsDialogGetMaterial() { return ObjCast<REntMaterial>(mMaterial.GetObject()); }

LRESULT WOrbMaterialsDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  // On WM_INITDIALOG the controls must be bound before MaterialsDialogReset sets them. The object
  // comes from the window's context, and anything that is not a materials object leaves the page
  // empty.
  if (msg == WM_INITDIALOG && hwnd == WindowGetHandle()) {
    MaterialsDialogCreateControls();
    mMaterials.Set(ObjCast<ROrbMaterials>(static_cast<RObject*>(WindowGetContext())));
    MaterialsDialogReset();
  } else if (msg == WM_PAINT && hwnd == WindowGetHandle()) {
    PAINTSTRUCT paint;
    if (BeginPaint(hwnd, &paint)) EndPaint(hwnd, &paint);
    MaterialsDialogPaintSwatch();
    return 0;
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

void WOrbMaterialsDialog::MaterialsDialogCreateControls() {
  mCurMaterial = Bind<WComboBox>(this, IDC_MAT_CUR_MATERIAL, "CurMaterial");
  mAdd = Bind<WButton>(this, IDC_MAT_ADD, "AddMaterial");
  mRename = Bind<WButton>(this, IDC_MAT_RENAME, "RenameMaterial");
  mDelete = Bind<WButton>(this, IDC_MAT_DELETE, "DeleteMaterial");
  mSrcBlend = Bind<WComboBox>(this, IDC_MAT_SRC_BLEND, "SrcBlend");
  mDstBlend = Bind<WComboBox>(this, IDC_MAT_DST_BLEND, "DstBlend");
  mTwoSided = Bind<WCheckBox>(this, IDC_MAT_TWO_SIDED, "FlagTwoSided");
  mAlphaBlend = Bind<WCheckBox>(this, IDC_MAT_ALPHA_BLEND, "FlagAlphaBlend");
  mNoDepthWrite = Bind<WCheckBox>(this, IDC_MAT_NO_DEPTH_WRITE, "FlagNoDepthWrite");
  mPriority = Bind<WButton>(this, IDC_MAT_PRIORITY, "Priority");
  mPriorityText = Bind<WEditBox>(this, IDC_MAT_PRIORITY_TEXT, nullptr);
  mColorType = Bind<WComboBox>(this, IDC_MAT_COLOR_TYPE, "ColorType");
  mSwatch = Bind<WLabel>(this, IDC_MAT_SWATCH, nullptr);
  mCurColor = Bind<WButton>(this, IDC_MAT_COLOR, "CurColor");
  mAlphaText = Bind<WEditBox>(this, IDC_MAT_ALPHA_TEXT, nullptr);
  mCurAlpha = Bind<WButton>(this, IDC_MAT_ALPHA, "CurAlpha");
  mVertexShaderText = Bind<WEditBox>(this, IDC_MAT_VS_TEXT, nullptr);
  mVertexShader = Bind<WButton>(this, IDC_MAT_VS_CHANGE, "VertexShaderName");
  mPixelShaderText = Bind<WEditBox>(this, IDC_MAT_PS_TEXT, nullptr);
  mPixelShader = Bind<WButton>(this, IDC_MAT_PS_CHANGE, "PixelShaderName");
  mTextureText = Bind<WEditBox>(this, IDC_MAT_TEX_TEXT, nullptr);
  mTexture = Bind<WButton>(this, IDC_MAT_TEX_CHANGE, "StageTextureName");
  mStageNum = Bind<WEditBox>(this, IDC_MAT_STAGE_NUM, "StageNum");
  mStageNext = Bind<WButton>(this, IDC_MAT_STAGE_NEXT, "StageNext");
  mStagePrev = Bind<WButton>(this, IDC_MAT_STAGE_PREV, "StagePrev");
  mStageDisabled = Bind<WCheckBox>(this, IDC_MAT_STAGE_DISABLED, "StageDisabled");
  mStageNoFilter = Bind<WCheckBox>(this, IDC_MAT_STAGE_NO_FILTER, "StageNoFilter");
  mOp[0] = Bind<WComboBox>(this, IDC_MAT_COLOR_OP, "ColorOp");
  mArg1[0] = Bind<WComboBox>(this, IDC_MAT_COLOR_ARG1, "ColorArg1");
  mArg1OneMinus[0] = Bind<WCheckBox>(this, IDC_MAT_COLOR_ARG1_ONE_MINUS, "ColorArg1OneMinus");
  mArg1AlphaRep[0] = Bind<WCheckBox>(this, IDC_MAT_COLOR_ARG1_ALPHA_REP, "ColorArg1AlphaRep");
  mArg2[0] = Bind<WComboBox>(this, IDC_MAT_COLOR_ARG2, "ColorArg2");
  mArg2OneMinus[0] = Bind<WCheckBox>(this, IDC_MAT_COLOR_ARG2_ONE_MINUS, "ColorArg2OneMinus");
  mArg2AlphaRep[0] = Bind<WCheckBox>(this, IDC_MAT_COLOR_ARG2_ALPHA_REP, "ColorArg2AlphaRep");
  mOp[1] = Bind<WComboBox>(this, IDC_MAT_ALPHA_OP, "AlphaOp");
  mArg1[1] = Bind<WComboBox>(this, IDC_MAT_ALPHA_ARG1, "AlphaArg1");
  mArg1OneMinus[1] = Bind<WCheckBox>(this, IDC_MAT_ALPHA_ARG1_ONE_MINUS, "AlphaArg1OneMinus");
  mArg1AlphaRep[1] = Bind<WCheckBox>(this, IDC_MAT_ALPHA_ARG1_ALPHA_REP, "AlphaArg1AlphaRep");
  mArg2[1] = Bind<WComboBox>(this, IDC_MAT_ALPHA_ARG2, "AlphaArg2");
  mArg2OneMinus[1] = Bind<WCheckBox>(this, IDC_MAT_ALPHA_ARG2_ONE_MINUS, "AlphaArg2OneMinus");
  mArg2AlphaRep[1] = Bind<WCheckBox>(this, IDC_MAT_ALPHA_ARG2_ALPHA_REP, "AlphaArg2AlphaRep");
  mTexCoordIndexText = Bind<WEditBox>(this, IDC_MAT_TEXCOORD_TEXT, nullptr);
  mTexCoordIndex = Bind<WButton>(this, IDC_MAT_TEXCOORD_INDEX, "TexCoordSrcIndex");
  mTexCoordGen = Bind<WComboBox>(this, IDC_MAT_TEXCOORD_GEN, "TexCoordSrcAutoGen");

  // 11 blend codes, unshifted: a blend item's user value is the blend value itself, which Blend
  // compares with the material's.
  FillCodes(mSrcBlend, ORB_MATERIAL_BLENDS, 11, 0);
  FillCodes(mDstBlend, ORB_MATERIAL_BLENDS, 11, 0);
  FillOps(mOp[0], false);
  FillOps(mOp[1], true);
  for (uint32_t which = 0; which < 2; ++which) {
    // 6 argument sources each, shifted 8 for the first argument and 16 for the second, for both
    // the colour and the alpha word.
    FillCodes(mArg1[which], ORB_STAGE_ARG_SOURCES, 6, 8);
    FillCodes(mArg2[which], ORB_STAGE_ARG_SOURCES, 6, 16);
  }
  // User values 0 to 4, the colour slot of each name.
  for (uint32_t slot = 0; slot < 5; ++slot) AddItem(mColorType, kColorTypes[slot], slot);
  FillCodes(mTexCoordGen, ORB_STAGE_TEXGENS, 4, 0);
}

REntMaterial* WOrbMaterialsDialog::MaterialsDialogItemMaterial(uint32_t item) {
  // Item 0 means no selection.
  if (!item) return nullptr;
  // The combo keeps plain pointers, and the object's data (with its materials) may
  // have been released and loaded again since the list was made: only a pointer
  // that still is one of the object's materials is followed.
  uintptr_t value = mCurMaterial->ComboGetItemUserValue(item);
  ROrbMaterials* materials = MaterialsDialogGetObject();
  if (!value || !materials) return nullptr;
  uint32_t count = materials->MaterialsGetMatCount();
  for (uint32_t i = 0; i < count; ++i) {
    REntMaterial* material = materials->MaterialsGetMat(i);
    if (material && reinterpret_cast<uintptr_t>(material) == value) return material;
  }
  return nullptr;
}

// Every box gets its empty or default value first, so an object with no materials shows a blank
// page.
void WOrbMaterialsDialog::MaterialsDialogReset() {
  mCurMaterial->ComboDeleteAllItems();
  SelectValue(mSrcBlend, ENT_MATERIAL_BLEND_ONE);
  SelectValue(mDstBlend, ENT_MATERIAL_BLEND_ZERO);
  mTwoSided->CheckBoxSetChecked(false);
  mAlphaBlend->CheckBoxSetChecked(false);
  mNoDepthWrite->CheckBoxSetChecked(false);
  mPriorityText->WindowSetText("%s", "");
  SelectValue(mColorType, ENT_MATERIAL_COLOR_DIFFUSE);
  mAlphaText->WindowSetText("%s", "");
  // 0x808080 gives red, green and blue 0x80 each on the swatch, with an alpha of 0.
  mColor = 0x808080;
  MaterialsDialogPaintSwatch();
  mVertexShaderText->WindowSetText("%s", "");
  mPixelShaderText->WindowSetText("%s", "");
  mStageNum->WindowSetText("%s", "");
  mTextureText->WindowSetText("%s", "");
  mStageDisabled->CheckBoxSetChecked(false);
  mStageNoFilter->CheckBoxSetChecked(false);
  mTexCoordIndexText->WindowSetText("%s", "");
  SelectValue(mTexCoordGen, ORB_STAGETEXGEN_NONE);
  // The current material is cleared before the list is rebuilt, so no handler acts on a material
  // the new list does not hold.
  mMaterial.Set(nullptr);
  mStageNumber = 0;

  ROrbMaterials* materials = MaterialsDialogGetObject();
  if (!materials) return;
  uint32_t count = materials->MaterialsGetMatCount();
  for (uint32_t i = 0; i < count; ++i) {
    REntMaterial* material = materials->MaterialsGetMat(i);
    // An empty slot shows "(NULL)" with the user value 0. Selecting it clears mMaterial in Refresh
    // and leaves the boxes as they were.
    AddItem(mCurMaterial, material ? material->MaterialGetName() : "(NULL)", reinterpret_cast<uintptr_t>(material));
  }
  // The first material is selected and shown. With none, the boxes keep the defaults set above.
  if (count) {
    mCurMaterial->ComboSetSelectedItem(1);
    MaterialsDialogRefresh();
  }
}

void WOrbMaterialsDialog::MaterialsDialogRefresh() {
  REntMaterial* material = MaterialsDialogItemMaterial(mCurMaterial->ComboGetSelectedItem());
  mMaterial.Set(material);
  // Without a valid material, mMaterial is null, and every handler that needs a material does
  // nothing.
  if (!material) return;
  // Set before the first box changes and cleared only at the end, with no return between, so no
  // handler run by the refresh marks the object modified.
  mRefreshing = true;

  // Each value is read once before the boxes are set: setting a box runs its
  // handler, which writes the material from the boxes as they stand.
  SelectValue(mSrcBlend, material->MaterialGetSrcBlend());
  SelectValue(mDstBlend, material->MaterialGetDstBlend());
  uint32_t flags = material->MaterialGetFlags();
  mTwoSided->CheckBoxSetChecked((flags & ORB_MATERIAL_TWO_SIDED) != 0);
  mAlphaBlend->CheckBoxSetChecked((flags & ORB_MATERIAL_ALPHA_BLEND) != 0);
  mNoDepthWrite->CheckBoxSetChecked((flags & ORB_MATERIAL_NO_DEPTH_WRITE) != 0);
  mPriorityText->WindowSetText("%d", material->MaterialGetPriority());

  MaterialsDialogRefreshColor();

  mVertexShaderText->WindowSetText("%s", material->MaterialGetVertexShaderName());
  mPixelShaderText->WindowSetText("%s", material->MaterialGetPixelShaderName());
  // The stage number is shown counting from 0, as mStageNumber holds it.
  mStageNum->WindowSetText("%u", mStageNumber);
  IEntMaterialStage* stage = SOrbMaterialsDialogHandlers::Stage(this);
  mTextureText->WindowSetText("%s", stage ? stage->StageGetTextureName() : "");
  uint32_t stageFlags = stage ? stage->StageGetFlags() : 0;
  mStageDisabled->CheckBoxSetChecked((stageFlags & ORB_STAGE_DISABLED) != 0);
  mStageNoFilter->CheckBoxSetChecked((stageFlags & ORB_STAGE_NO_FILTER) != 0);

  if (stage) {
    const uint32_t words[2] = {stage->StageGetColorOp(), stage->StageGetAlphaOp()};
    for (uint32_t which = 0; which < 2; ++which) {
      uint32_t word = words[which];
      // The argument sources are masked in place, so they equal the shifted user values FillCodes
      // gave their items.
      SelectValue(mOp[which], ORB_StageWordOp(word));
      SelectValue(mArg1[which], word & ORB_STAGEWORD_ARG1_SOURCE);
      SelectValue(mArg2[which], word & ORB_STAGEWORD_ARG2_SOURCE);
      mArg1OneMinus[which]->CheckBoxSetChecked((word & ORB_STAGEWORD_ARG1_ONEMINUS) != 0);
      mArg1AlphaRep[which]->CheckBoxSetChecked((word & ORB_STAGEWORD_ARG1_ALPHAREP) != 0);
      mArg2OneMinus[which]->CheckBoxSetChecked((word & ORB_STAGEWORD_ARG2_ONEMINUS) != 0);
      mArg2AlphaRep[which]->CheckBoxSetChecked((word & ORB_STAGEWORD_ARG2_ALPHAREP) != 0);
    }
    uint8_t index = 0, mode = 0;
    stage->StageGetTexCoordSource(index, mode);
    mTexCoordIndexText->WindowSetText("%d", index);
    SelectValue(mTexCoordGen, mode);
  }
  mRefreshing = false;
}

void WOrbMaterialsDialog::MaterialsDialogRefreshColor() {
  REntMaterial* material = MaterialsDialogGetMaterial();
  uintptr_t slot = 0;
  // Without a material or a selected slot, mColor keeps its value; only the alpha text and swatch
  // are refreshed. An mColor of 0x80336699 shows alpha "128".
  if (material && SelectedValue(mColorType, slot)) mColor = material->MaterialGetColor(EEntMaterialColor(slot));
  mAlphaText->WindowSetText("%d", int(mColor >> 24));
  MaterialsDialogPaintSwatch();
}

void WOrbMaterialsDialog::MaterialsDialogPaintSwatch() {
  // The colour goes on the swatch item itself: the item lies over the page, so what
  // the page painted beneath it would not show. The frame item draws only its
  // border, so the colour stays when the item repaints.
  HWND swatch = mSwatch ? mSwatch->WindowGetHandle() : nullptr;
  RECT rect;
  // Nothing is painted before the swatch control exists or when its size cannot be read.
  if (!swatch || !GetClientRect(swatch, &rect)) return;
  if (HDC dc = GetDC(swatch)) {
    // mColor holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the alpha is not
    // painted. 0x80336699 gives RGB(0x33, 0x66, 0x99).
    HBRUSH brush = CreateSolidBrush(RGB((mColor >> 16) & 0xFF, (mColor >> 8) & 0xFF, mColor & 0xFF));
    FillRect(dc, &rect, brush);
    // The black border is drawn after the fill, so the fill does not cover it.
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The brush is deleted and the device context released on every paint.
    DeleteObject(brush);
    ReleaseDC(swatch, dc);
  }
}

}  // namespace TRV
