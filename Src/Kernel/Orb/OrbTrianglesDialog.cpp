/*
 * Builds and registers the Win32 template and the typed fields of the triangles edit page, and
 * runs its commands. The commands step between levels, add a level imprinted from a
 * level-of-detail object, delete a level, and change a level's detail or evaluation styles. The
 * page keeps its target object and a current level index, mLevel. Every handler fetches the target
 * again and changes it only after ModifiableLevel's may-change check or the same check made
 * directly, then marks the object modified. TrianglesDialogRefresh clamps mLevel to the level
 * count and fills the read-only statistics from that level. The controls are created on
 * WM_INITDIALOG, before the first refresh uses them.
 */
#include "Orb/OrbTrianglesDialog.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbLodInfo.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WOrbTrianglesDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbTrianglesDialog)

namespace {

// The template, in the Win32 layer's resource table under the library's module
// before any code of the library can ask for it. A page of the editor's object
// window.
win32::DialogTemplate TrianglesTemplate() {
  namespace dlg = win32::dlg;
  // The style for the bordered, read-only boxes that show the statistics and the detail.
  constexpr DWORD kShow = WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
  // Lets these combos be picked from but not typed into.
  constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  win32::DialogTemplate t;
  // A child control style, so the page sits inside its parent window.
  t.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  t.cx = 400;
  t.cy = 200;
  t.items = {
      dlg::GroupBox("LOD Level Information", IDC_STATIC, 2, 2, 396, 196),
      dlg::GroupBox("Current Level", IDC_STATIC, 8, 12, 180, 44),
      dlg::LText("Level 00/00", int(IDC_TRIS_LEVEL_LABEL), 14, 24, 60, 8),
      dlg::PushButton("<", int(IDC_TRIS_LEVEL_PREV), 80, 22, 20, 12),
      dlg::PushButton(">", int(IDC_TRIS_LEVEL_NEXT), 104, 22, 20, 12),
      dlg::PushButton("Add Level", int(IDC_TRIS_LEVEL_ADD), 14, 38, 70, 12),
      dlg::PushButton("Delete Level", int(IDC_TRIS_LEVEL_DELETE), 90, 38, 70, 12),

      dlg::GroupBox("Level Statistics", IDC_STATIC, 8, 60, 180, 132),
      dlg::LText("Triangles:", IDC_STATIC, 14, 74, 70, 8),
      dlg::EditText(int(IDC_TRIS_TRIANGLES), 90, 72, 90, 12, kShow),
      dlg::LText("Vertices:", IDC_STATIC, 14, 90, 70, 8),
      dlg::EditText(int(IDC_TRIS_VERTICES), 90, 88, 90, 12, kShow),
      dlg::LText("Points:", IDC_STATIC, 14, 106, 70, 8),
      dlg::EditText(int(IDC_TRIS_POINTS), 90, 104, 90, 12, kShow),
      dlg::LText("Normals:", IDC_STATIC, 14, 122, 70, 8),
      dlg::EditText(int(IDC_TRIS_NORMALS), 90, 120, 90, 12, kShow),
      dlg::LText("Stores Raw Tris:", IDC_STATIC, 14, 138, 70, 8),
      dlg::EditText(int(IDC_TRIS_STORES_TRIS), 90, 136, 90, 12, kShow),
      dlg::LText("Stores Rend Prims:", IDC_STATIC, 14, 154, 74, 8),
      dlg::EditText(int(IDC_TRIS_STORES_PRIMS), 90, 152, 90, 12, kShow),
      dlg::LText("Stores Adj Links:", IDC_STATIC, 14, 170, 70, 8),
      dlg::EditText(int(IDC_TRIS_STORES_LINKS), 90, 168, 90, 12, kShow),

      dlg::GroupBox("Level Settings", IDC_STATIC, 194, 12, 198, 80),
      dlg::LText("Detail:", IDC_STATIC, 200, 26, 70, 8),
      dlg::EditText(int(IDC_TRIS_DETAIL), 276, 24, 60, 12, kShow),
      dlg::PushButton("Change", int(IDC_TRIS_DETAIL_CHANGE), 340, 24, 46, 12),
      dlg::LText("Point Evaluation:", IDC_STATIC, 200, 44, 70, 8),
      dlg::ComboBox(int(IDC_TRIS_POINT_EVAL), 276, 42, 110, 80, kCombo),
      dlg::LText("Normal Evaluation:", IDC_STATIC, 200, 62, 74, 8),
      dlg::ComboBox(int(IDC_TRIS_NORMAL_EVAL), 276, 60, 110, 80, kCombo),

      dlg::GroupBox("This space for rent", IDC_STATIC, 194, 96, 198, 96),
  };
  return t;
}

// Runs the registration during static initialisation; the stored result is not read anywhere in
// this file.
const bool sOrbTrianglesDialogTemplateRegistered =
    win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ORB_TRIANGLES), TrianglesTemplate());

// A detail runs from 0 to 1: a value past either end is refused, never taken as
// the end. The statistics only show the level.
const STypedField kDetailField{IDD_ORB_TRIANGLES, IDC_TRIS_DETAIL, IDC_TRIS_DETAIL_CHANGE, "detail value",
                               EFieldHolds::kNumber, 0.0, 1.0, false, "%.3f"};
// Declares the seven statistics boxes as shown-only fields with their formats, then the detail
// field, whose result is what this returns.
bool DeclareTrianglesFields() {
  const struct {
    uint32_t edit;
    const char* name;
    const char* shown;
  } kShownFields[] = {{IDC_TRIS_TRIANGLES, "triangle count", "%d"}, {IDC_TRIS_VERTICES, "vertex count", "%d"},
                      {IDC_TRIS_POINTS, "point count", "%d"},       {IDC_TRIS_NORMALS, "normal count", "%d"},
                      {IDC_TRIS_STORES_TRIS, "raw triangles stored", "%s"},
                      {IDC_TRIS_STORES_PRIMS, "draw batches stored", "%s"},
                      {IDC_TRIS_STORES_LINKS, "adjacency stored", "%s"}};
  for (const auto& f : kShownFields)
    FIELD_Declare({IDD_ORB_TRIANGLES, f.edit, 0, f.name, EFieldHolds::kShown, 0, 0, false, f.shown});
  return FIELD_Declare(kDetailField);
}
const bool sOrbTrianglesFieldsDeclared = DeclareTrianglesFields();

// A new level's triangle count: from 1 to level 0's count, which the asker sets.
// Every refusal shows the box's own text.
const char* const kAddLevelCaption = "Add Level";
// Accepts whole numbers from 1 to 4294967295, the uint32 maximum. Add lowers the top of the range
// on a copy for each call.
const STypedField kAddLevelField{
    0, 0, 0, "triangle count", EFieldHolds::kWholeNumber, 1.0, 4294967295.0, false, "%d", "Invalid triangle count"};
const bool sAddLevelDeclared = FIELD_DeclareQuestion(kAddLevelCaption, kAddLevelField);

// Each style's index in this list is also its value, and that value is stored as the combo item's
// user value.
const char* const kEvalStyleNames[] = {"Full Evaluation", "Single-Weight", "Reference Pose"};

bool IsLodInfo(RObject* entry) { return ObjCast<ROrbLodInfo>(entry) != nullptr; }

// Items are numbered from 1. When no item holds the value, the selection is left as it was.
void SelectValue(WComboBox* combo, uintptr_t value) {
  for (uint32_t item = 1; item <= combo->ComboGetItemCount(); ++item)
    if (combo->ComboGetItemUserValue(item) == value) {
      combo->ComboSetSelectedItem(item);
      return;
    }
}

// Levels carry their position: after an insertion or a removal every level is
// renumbered, so that LevelGetIndex stays right.
void RenumberLevels(ROrbTrianglesData* data) {
  TDatArray<ROrbTrianglesData::CTriLevel>& levels = data->TrianglesGetLevels();
  for (uint32_t i = 0; i < levels.GetCount(); ++i) levels[i].LevelSetIndex(i);
}

}  // namespace

// Static command handlers, registered by name on the dialog class.
struct SOrbTrianglesDialogHandlers {
  using D = WOrbTrianglesDialog;
  using Level = ROrbTrianglesData::CTriLevel;

  static D* Dialog(RObject* window) { return static_cast<D*>(window); }

  // The current level of a target that may be modified; null otherwise (after a box
  // when the target's stored block is what refuses).
  static Level* ModifiableLevel(D* d, ROrbTriangles* target) {
    // ORB_ObjectMayChange shows its own box when it refuses. The level is null when mLevel is past
    // the end of the list.
    if (!target || !ORB_ObjectMayChange(target, "Triangles")) return nullptr;
    return target->OrbTrianglesGetLevel(d->mLevel);
  }

  static bool Prev(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    // Moves down only while mLevel is above 0.
    if (d->TrianglesDialogGetObject() && d->mLevel > 0) {
      --d->mLevel;
      d->TrianglesDialogRefresh();
    }
    return true;
  }

  static bool Next(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    ROrbTriangles* target = d->TrianglesDialogGetObject();
    uint32_t count = target ? target->TrisGetLevelCount() : 0;
    // Example: with 3 levels and mLevel at 2, the test 3 < 3 fails and the page stays on the last
    // level.
    if (count && d->mLevel + 1 < count) {
      ++d->mLevel;
      d->TrianglesDialogRefresh();
    }
    return true;
  }

  static bool Delete(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    ROrbTriangles* target = d->TrianglesDialogGetObject();
    if (!ModifiableLevel(d, target)) return true;
    // Checked only once the object is known to be changeable.
    if (d->mLevel == 0) {
      WIN_OkBox("Delete Level", "The first LOD level is the initial triangle configuration, and cannot be deleted");
      return true;
    }
    if (!WIN_YesNoBox("Delete Level", "Are you sure you want to delete this LOD level?")) return true;
    ROrbTrianglesData* data = target->OrbTrianglesGetData(false);
    // After deleting the last level, the refresh clamps mLevel: deleting level 2 of 3 leaves
    // mLevel at 1.
    data->TrianglesRemoveLevels(d->mLevel, 1);
    RenumberLevels(data);
    target->OrbObjSetModified();
    d->TrianglesDialogRefresh();
    return true;
  }

  static bool EvalStyle(RObject* w, bool normals) {
    D* d = Dialog(w);
    Level* level = ModifiableLevel(d, d->TrianglesDialogGetObject());
    WComboBox* combo = normals ? d->mNormalEval : d->mPointEval;
    // 0 means no item is selected, since items are numbered from 1.
    uint32_t item = combo->ComboGetSelectedItem();
    if (!level || !item) return true;
    uint32_t value = uint32_t(combo->ComboGetItemUserValue(item));
    uint32_t current = normals ? level->LevelGetNormalEvalStyle() : level->LevelGetPointEvalStyle();
    // Picking the style already set leaves the object unmodified.
    if (value == current) return true;
    if (normals)
      level->LevelSetNormalEvalStyle(value);
    else
      level->LevelSetPointEvalStyle(value);
    d->TrianglesDialogGetObject()->OrbObjSetModified();
    return true;
  }
  static bool PointEval(RObject* w, uint32_t, char**) { return EvalStyle(w, false); }
  static bool NormalEval(RObject* w, uint32_t, char**) { return EvalStyle(w, true); }

  static bool Detail(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    Level* level = ModifiableLevel(d, d->TrianglesDialogGetObject());
    if (!level) return true;
    CDatString typed;
    double value = 0.0;
    // Opens with the current detail as its text. It is false when the user cancels or when the
    // value is refused.
    if (!FIELD_Ask(kDetailField, "Detail Value", STR_Va("%f", double(level->LevelGetDetail())),
                   "Please enter a new detail value between 0 and 1:", typed, value))
      return true;
    const float detail = float(value);
    // Compared as floats, so a typed value that rounds to the current detail changes nothing.
    if (detail == level->LevelGetDetail()) return true;
    d->mDetail->WindowSetText("%.3f", double(detail));
    level->LevelSetDetail(detail);
    d->TrianglesDialogGetObject()->OrbObjSetModified();
    return true;
  }

  static bool Add(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    ROrbTriangles* target = d->TrianglesDialogGetObject();
    // At least one level is needed, because level 0's triangle count is the top of the range
    // offered.
    if (!target || !ORB_ObjectMayChange(target, "Triangles") || target->TrisGetLevelCount() == 0) return true;
    IOrbAttrTable* attrs = target->OrbObjGetAttributes();
    // When the triangles have no "LodInfo", the user is offered the workspace's level-of-detail
    // objects to pick from.
    ROrbLodInfo* lod = ObjCast<ROrbLodInfo>(attrs->AttrTableGetObjectNamed("LodInfo", 0, nullptr));
    if (!lod) {
      WIN_OkBox("Level Add",
                "Adding new LOD levels requires a Level Of Detail Information object which has\n"
                "collapse information based on a compatible model.");
      RObject* chosen = nullptr;
      if (!ED_WorkspaceBox(chosen, "Level Add", nullptr, nullptr, &IsLodInfo, 8,
                           "Please select a Level Of Detail Information object to use:"))
        return true;
      lod = ObjCast<ROrbLodInfo>(chosen);
      if (!lod) return true;
    }
    // The level is imprinted from the collapses and the model's vertices: neither may
    // be the empty data of a refused block.
    if (!ORB_ObjectDataUsable(lod, "Level Add")) return true;
    ROrbLodInfoData* lodData = lod->OrbLodInfoGetData(false);
    if (!lodData) return true;
    ROrbModel* model = ObjCast<ROrbModel>(lod->OrbObjGetAttributes()->AttrTableGetObjectNamed("SourceModel", 0, nullptr));
    if (!model) {
      WIN_OkBox("Level Add",
                "The Level Of Detail Information object does not have a valid source model,\n"
                "or its collapse information has not been generated yet.");
      return true;
    }
    // The model's "Triangles" must be this very object.
    if (model->OrbObjGetAttributes()->AttrTableGetObjectNamed("Triangles", 0, nullptr) != target) {
      WIN_OkBox("Level Add",
                "The Triangles object for the source model of the Level Of Detail Information\n"
                "is not the current Triangles object.  The source model must be using the\n"
                "current Triangles object in order to be compatible.");
      return true;
    }
    ROrbVertices* vertices = model->OrbModelGetVertices();
    // Stops when the model has no vertices object or its data cannot be used.
    if (!vertices || !ORB_ObjectDataUsable(vertices, "Level Add")) return true;
    // Written only when it names another: the same object again would flag the
    // triangles changed, and a cancelled count would leave them so.
    if (attrs->AttrTableGetObjectNamed("LodInfo", 0, nullptr) != lod) attrs->AttrTableSetObjectNamed("LodInfo", 0, lod);

    ROrbTrianglesData* data = target->OrbTrianglesGetData(false);
    // With no triangles in level 0 there is nothing to reduce, so the command stops.
    uint32_t full = data->TrianglesGetLevels()[0].TrisGetTriangleCount();
    if (!full) return true;
    STypedField asked = kAddLevelField;
    // The copy's top becomes level 0's count, so a larger count is refused.
    asked.most = double(full);
    // Formatted apart: the current count's text is STR_Va's, which a second STR_Va would overwrite.
    CDatString prompt;
    prompt.Setf("Please enter the desired triangle count of the new LOD level, from 0 to %d:", int(full));
    CDatString typed;
    double number = 0.0;
    if (!FIELD_Ask(asked, kAddLevelCaption, STR_Va("%d", int(full)), *prompt, typed, number))
      return true;
    // The field holds whole numbers only, so this cast drops nothing.
    const uint32_t wanted = uint32_t(number);

    // Before the first reduced level with fewer triangles, or at the end.
    TDatArray<ROrbTrianglesData::CTriLevel>& levels = data->TrianglesGetLevels();
    // Level 0 always stays first. Example: with counts 1000, 600 and 300 and a request for 400,
    // level 1 is passed and level 2 stops the search, so the new level goes in at 2. Equal counts
    // place it after the existing levels.
    uint32_t position = 1;
    while (position < levels.GetCount() && levels[position].TrisGetTriangleCount() >= wanted) ++position;
    // The empty level is in place at `position`, with its index set, before Imprint is called.
    data->TrianglesInsertLevels(position, 1);
    RenumberLevels(data);
    // On failure the inserted level is taken out again and the remaining levels renumbered.
    if (!lodData->Imprint(target, vertices, position, wanted)) {
      data->TrianglesRemoveLevels(position, 1);
      RenumberLevels(data);
      d->TrianglesDialogRefresh();
      WIN_OkBox("Add Level", "LOD Imprint failed");
      return true;
    }
    target->OrbObjSetModified();
    // The page moves to the level just added.
    d->mLevel = position;
    d->TrianglesDialogRefresh();
    return true;
  }

  static void Register(WDialogClass* c) {
    static const struct {
      const char* name;
      bool (*handler)(RObject*, uint32_t, char**);
    } kHandlers[] = {
        {"LevelPrev_Clicked", Prev},           {"LevelNext_Clicked", Next},
        {"LevelAdd_Clicked", Add},             {"LevelDelete_Clicked", Delete},
        {"PointEval_SelChanged", PointEval},   {"NormalEval_SelChanged", NormalEval},
        {"LevelDetail_Clicked", Detail},
    };
    // Each name is a control name set in TrianglesDialogCreateControls, followed by the event it
    // handles.
    for (const auto& h : kHandlers) c->WindowClassRegisterCommandHandler(h.name, h.handler);
  }
};

// Ties the class to its template and module, registers its handlers, and gives it to
// ROrbTriangles, which offers it as the object's edit dialog.
void WOrbTrianglesDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ORB_TRIANGLES);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  SOrbTrianglesDialogHandlers::Register(sClass);
  ROrbTriangles::StaticSetEditDialogClass(sClass);
}

ROrbTriangles* WOrbTrianglesDialog::TrianglesDialogGetObject() { return ObjCast<ROrbTriangles>(mTarget.GetObject()); }

LRESULT WOrbTrianglesDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  // Only this dialog's own initialisation message creates the controls and loads the target.
  if (msg == WM_INITDIALOG && hwnd == WindowGetHandle()) {
    TrianglesDialogCreateControls();
    // When the context is not a triangles object the target is null, and every handler does
    // nothing.
    mTarget.Set(ObjCast<ROrbTriangles>(static_cast<RObject*>(WindowGetContext())));
    mLevel = 0;
    TrianglesDialogRefresh();
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

void WOrbTrianglesDialog::TrianglesDialogCreateControls() {
  auto bind = [this](auto* control, uint32_t id, const char* name) {
    control->ControlCreate(this, id);
    if (name) control->ControlSetName(name);
    return control;
  };
  mLevelLabel = bind(new WLabel(), IDC_TRIS_LEVEL_LABEL, nullptr);
  mPrev = bind(new WButton(), IDC_TRIS_LEVEL_PREV, "LevelPrev");
  mNext = bind(new WButton(), IDC_TRIS_LEVEL_NEXT, "LevelNext");
  mAdd = bind(new WButton(), IDC_TRIS_LEVEL_ADD, "LevelAdd");
  mDelete = bind(new WButton(), IDC_TRIS_LEVEL_DELETE, "LevelDelete");
  mTriangles = bind(new WEditBox(), IDC_TRIS_TRIANGLES, nullptr);
  mVertices = bind(new WEditBox(), IDC_TRIS_VERTICES, nullptr);
  mPoints = bind(new WEditBox(), IDC_TRIS_POINTS, nullptr);
  mNormals = bind(new WEditBox(), IDC_TRIS_NORMALS, nullptr);
  mStoresTris = bind(new WEditBox(), IDC_TRIS_STORES_TRIS, nullptr);
  mStoresPrims = bind(new WEditBox(), IDC_TRIS_STORES_PRIMS, nullptr);
  mStoresLinks = bind(new WEditBox(), IDC_TRIS_STORES_LINKS, nullptr);
  mDetail = bind(new WEditBox(), IDC_TRIS_DETAIL, nullptr);
  mDetailChange = bind(new WButton(), IDC_TRIS_DETAIL_CHANGE, "LevelDetail");
  mPointEval = bind(new WComboBox(), IDC_TRIS_POINT_EVAL, "PointEval");
  mNormalEval = bind(new WComboBox(), IDC_TRIS_NORMAL_EVAL, "NormalEval");
  // The point combo lists only the first two styles; the normal combo lists all three.
  for (uint32_t style = 0; style < 3; ++style) {
    if (style < 2) mPointEval->ComboSetItemUserValue(mPointEval->ComboAddItem(kEvalStyleNames[style]), style);
    mNormalEval->ComboSetItemUserValue(mNormalEval->ComboAddItem(kEvalStyleNames[style]), style);
  }
}

void WOrbTrianglesDialog::TrianglesDialogRefresh() {
  ROrbTriangles* target = TrianglesDialogGetObject();
  uint32_t count = target ? target->TrisGetLevelCount() : 0;
  if (count) {
    // A level count smaller than before pulls mLevel back to the last level.
    if (mLevel >= count) mLevel = count - 1;
    mLevelLabel->WindowSetText("Level %02d/%02d", int(mLevel + 1), int(count));
  } else {
    mLevel = 0;
    mLevelLabel->WindowSetText("%s", "Level 00/00");
  }
  // Null when there is no target or there are no levels; all boxes are then cleared and both
  // combos are left on value 0 where that item exists.
  ROrbTrianglesData::CTriLevel* level = target && count ? target->OrbTrianglesGetLevel(mLevel) : nullptr;
  WEditBox* boxes[8] = {mTriangles, mVertices, mPoints, mNormals, mStoresTris, mStoresPrims, mStoresLinks, mDetail};
  if (!level) {
    for (WEditBox* box : boxes) box->WindowSetText("%s", "");
    SelectValue(mPointEval, 0);
    SelectValue(mNormalEval, 0);
    return;
  }
  // LevelGetTris is null only when the triangle array is empty, so that case shows 0.
  mTriangles->WindowSetText("%d", int(level->LevelGetTris() ? level->TrisGetTriangleCount() : 0));
  mVertices->WindowSetText("%d", int(level->LevelGetVertexCount()));
  mPoints->WindowSetText("%d", int(level->LevelGetPointCount()));
  mNormals->WindowSetText("%d", int(level->LevelGetNormalCount()));
  mStoresTris->WindowSetText("%s", level->LevelGetTris() ? "YES" : "NO");
  mStoresPrims->WindowSetText("%s", level->LevelGetPrims() ? "YES" : "NO");
  mStoresLinks->WindowSetText("%s", level->LevelGetLinks() ? "YES" : "NO");
  mDetail->WindowSetText("%.3f", double(level->LevelGetDetail()));
  SelectValue(mPointEval, level->LevelGetPointEvalStyle());
  SelectValue(mNormalEval, level->LevelGetNormalEvalStyle());
}

}  // namespace TRV
