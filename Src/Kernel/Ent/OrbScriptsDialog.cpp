// The scripts dialog, its two pages and their templates.
#include "Ent/OrbScriptsDialog.h"

#include <cfloat>
#include <cmath>

#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Core/TabControl.h"
#include "Core/TypedField.h"
#include "Core/TypedName.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Ent/OrbScriptProcess.h"
#include "Ent/OrbScriptsEditing.h"
#include "Orb/EntEntity.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbObjectName.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WOrbScriptsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbScriptsDialog)
TRV_IMPLEMENT_CLASS_RECORD(WOrbScriptsScriptDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbScriptsScriptDialog)
TRV_IMPLEMENT_CLASS_RECORD(WOrbScriptsAttrDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbScriptsAttrDialog)

// The scripts object's one edit dialog.
uint32_t ROrbScripts::OrbObjGetEditDialogClassCount() { return 1; }

// Only index 0 names a class and every other index gives null, which keeps this in step with the
// count of 1 above.
WDialogClass* ROrbScripts::OrbObjGetEditDialogClass(uint32_t i) {
  return i == 0 ? WOrbScriptsDialog::StaticGetClass() : nullptr;
}

// Same indexing as the class lookup: index 0 is "Scripts", any other index null.
const char* ROrbScripts::OrbObjGetEditDialogName(uint32_t i) { return i == 0 ? "Scripts" : nullptr; }

// --- Templates ----------------------------------------------------------------

namespace {

// Builds the template both tab pages share: a child page whose one control is a report-style list
// view with id `listId`. The list is inset 7 units on the left, top and right and 4 at the bottom
// (7 + 366 + 7 = 380 wide, 7 + 129 + 4 = 140 high).
win32::DialogTemplate PageTemplate(uint32_t listId) {
  win32::DialogTemplate t;
  t.style = WS_CHILD | DS_CONTROL;
  t.cx = 380;
  t.cy = 140;
  t.items = {win32::dlg::Control("", int(listId), WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP,
                                 7, 7, 366, 129)};
  return t;
}

// In the table before any code of the library can ask for them.
const bool sOrbScriptsDialogRegistered = ORB_RegisterScriptsDialogTemplates();

}  // namespace

// Registers the main page's template and the two tab pages' templates under the library's module.
// Each call runs even after an earlier one failed, because the call stands before `&& ok`. The
// result is true only when all three registrations succeeded.
bool ORB_RegisterScriptsDialogTemplates() {
  namespace dlg = win32::dlg;
  win32::DialogTemplate t;
  // A page of the editor's object window, which shows it.
  t.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  // The tab control below sits at 7,39 and is 386 by 157. That leaves 7 units on each side and 4
  // at the bottom of this 400 by 200 page.
  t.cx = 400;
  t.cy = 200;
  t.items = {
      dlg::ComboBox(int(IDC_SCR_CUR_SCRIPT), 11, 8, 154, 189, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
      dlg::PushButton("Add", int(IDC_SCR_ADD), 11, 22, 45, 10),
      dlg::PushButton("Rename", int(IDC_SCR_RENAME), 65, 22, 45, 10),
      dlg::PushButton("Delete", int(IDC_SCR_DELETE), 119, 22, 45, 10),
      // Wide enough for the labels on one line in the layer's font, whose letters are
      // all as wide as the average letter of a proportional font.
      dlg::LText("Frame Count", IDC_STATIC, 170, 9, 44, 8),
      dlg::EditText(int(IDC_SCR_FRAME_COUNT_TEXT), 214, 7, 44, 12, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL),
      dlg::PushButton("Change", int(IDC_SCR_FRAME_COUNT), 260, 7, 32, 12),
      dlg::LText("Frame Rate", IDC_STATIC, 174, 22, 40, 8),
      dlg::EditText(int(IDC_SCR_FRAME_RATE_TEXT), 214, 21, 44, 12, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL),
      dlg::PushButton("Change", int(IDC_SCR_FRAME_RATE), 260, 21, 32, 12),
      dlg::Control("", int(IDC_SCR_TABS), WC_TABCONTROLA, WS_TABSTOP, 7, 39, 386, 157),
  };
  // All three templates go under this one module handle, the same handle the dialog classes set in
  // StaticClassInit, so each class can find its template.
  HINSTANCE module = LIB_GetLibraryHandle();
  bool ok = win32::RegisterDialogTemplate(module, int(IDD_ORB_SCRIPTS), std::move(t));
  // The register call comes before `&& ok`, so a failed first registration does not skip this one.
  // The same holds for the line after.
  ok = win32::RegisterDialogTemplate(module, int(IDD_ORB_SCRIPTS_ITEMS), PageTemplate(IDC_SCR_ITEM_LIST)) && ok;
  ok = win32::RegisterDialogTemplate(module, int(IDD_ORB_SCRIPTS_ATTRS), PageTemplate(IDC_SCR_ATTR_LIST)) && ok;
  return ok;
}

namespace {

// A script lasts at least one frame and runs at least 0.01 frames a second: a
// value below is refused, never raised to the floor without a word.
const STypedField kFrameCountField{IDD_ORB_SCRIPTS, IDC_SCR_FRAME_COUNT_TEXT, IDC_SCR_FRAME_COUNT, "frame count",
                                   EFieldHolds::kNumber, 1.0, double(FLT_MAX), false, "%f"};
const STypedField kFrameRateField{IDD_ORB_SCRIPTS, IDC_SCR_FRAME_RATE_TEXT, IDC_SCR_FRAME_RATE, "frame rate",
                                  EFieldHolds::kNumber, 0.01, double(FLT_MAX), false, "%f"};
// Declares both fields when the file's statics are initialized. The flag holds whether both
// declarations succeeded; the second runs only if the first did.
const bool sScriptsFieldsDeclared = FIELD_Declare(kFrameCountField) && FIELD_Declare(kFrameRateField);
// The names the New and Rename buttons ask.
const bool sScriptNameQuestionsDeclared = FIELD_DeclareQuestion("New Script", SCRIPTS_SCRIPT_NAME_FIELD) &&
                                          FIELD_DeclareQuestion("Rename Script", SCRIPTS_SCRIPT_NAME_FIELD);

}  // namespace

// --- The pages ------------------------------------------------------------------

void WOrbScriptsScriptDialog::StaticClassInit() {
  // The items page uses the list-only template that ORB_RegisterScriptsDialogTemplates registered,
  // from the same module.
  sClass->DialogClassSetDialogID(IDD_ORB_SCRIPTS_ITEMS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

// Acts only on the page's own WM_INITDIALOG, not on messages for its child windows. Every message,
// including that one, then goes on to WDialog.
LRESULT WOrbScriptsScriptDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG && hwnd == WindowGetHandle()) {
    // The context is the object the main dialog gave the page with WindowSetContext before
    // creating it.
    mScripts.Set(ObjCast<ROrbScripts>(static_cast<RObject*>(WindowGetContext())));
    WOrbScrScriptListView* list = new WOrbScrScriptListView;
    list->ControlCreate(this, IDC_SCR_ITEM_LIST);
    list->ControlSetName("ScriptListView");
    // The list is set to resize with the page in both directions, so it follows the page when the
    // tab control changes size.
    list->WindowSetAutoResize(true, true);
    list->ScriptListSetObject(ObjCast<ROrbScripts>(mScripts.GetObject()));
    mList.Set(list);
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

// Same setup as the items page, but with the attribute-list template.
void WOrbScriptsAttrDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ORB_SCRIPTS_ATTRS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

// Mirrors the items page: on its own WM_INITDIALOG it makes the attribute list view over the
// template's list control and hands it the scripts object.
LRESULT WOrbScriptsAttrDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG && hwnd == WindowGetHandle()) {
    mScripts.Set(ObjCast<ROrbScripts>(static_cast<RObject*>(WindowGetContext())));
    WOrbScrAttrListView* list = new WOrbScrAttrListView;
    list->ControlCreate(this, IDC_SCR_ATTR_LIST);
    list->ControlSetName("AttrListView");
    list->WindowSetAutoResize(true, true);
    list->AttrListSetObject(ObjCast<ROrbScripts>(mScripts.GetObject()));
    mList.Set(list);
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

// --- Handlers -------------------------------------------------------------------

typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

// These are the main dialog's command handlers, registered by name on its class. Each one returns
// true whether it acted or refused.
struct SOrbScriptsDialogHandlers {
  typedef WOrbScriptsDialog D;

  static D* Dialog(RObject* window) { return static_cast<D*>(window); }

  // The object exists and allows the change, and what the handler needs is there.
  // The object is asked first: a refused block leaves no script to choose, and its
  // box says why nothing can be.
  static bool Permitted(D* d, bool needScript) {
    ROrbScripts* scripts = d->ScriptsDialogGetObject();
    // The order matters: an object that may not change, or whose data cannot load, stops the
    // handler before a script is asked for.
    if (!scripts || !ORB_ObjectMayChange(scripts, "Scripts") || !d->ScriptsDialogGetData()) return false;
    return !needScript || d->mScript;
  }

  // Whether a process of the editor's entity runs the current script, through the
  // incoming or the outgoing place of any channel.
  static bool InUse(D* d) {
    // Only the editor's current entity is searched. Each channel's two places are checked, and a
    // script counts as in use when it is the very same script object.
    REntEntity* entity = ED_GetEntity();
    if (!entity) return false;
    for (uint32_t channel = 0; channel < entity->EntityGetProcessCount(); ++channel)
      for (bool place : {false, true})
        if (IEntScriptProcess* process = entity->EntityGetProcess(channel, place))
          if (process->EntScriptProcessGetScript() == d->mScript) return true;
    return false;
  }

  // A new choice in the combo reloads the current script, its timing boxes and both pages.
  static bool CurScriptSelChanged(RObject* w, uint32_t, char**) {
    Dialog(w)->ScriptsDialogSelect();
    return true;
  }

  // Whether `name` may name a script of the dialog's object (`itself`, being renamed,
  // keeps its own): not blank, and no other script of the object has it, letter case
  // aside, as processes and channels find a script by its name and would reach the
  // first of two only. Else an OK box in `caption` says why.
  static bool NameAccepted(D* d, const char* caption, const CDatString& name, CScript* itself) {
    // The name field's own rules are checked first; the duplicate search runs only for a name they
    // pass.
    if (!SCRIPTS_NameRead(SCRIPTS_SCRIPT_NAME_FIELD, caption, *name)) return false;
    ROrbScriptsData* data = d->ScriptsDialogGetData();
    {
      // Held only for the comparison: a holder of the name would count below.
      const COrbRefString wanted(*name);
      // A null data ends the loop at once, and the name is then checked for spelling only.
      for (uint32_t i = 0; data && i < data->ScriptsGetCount(); ++i) {
        CScript* other = data->ScriptsGet(i);
        if (other != itself && other->ScriptGetNameRef() == wanted) {
          WIN_OkBox(caption, "A script named \"%s\" already exists; nothing is changed.", other->EntScriptGetName());
          return false;
        }
      }
    }
    // For a rename the script's current name is passed along with the new one. A new script passes
    // no name of its own.
    if (const char* spelling = ORB_TypedSpellingRefused(*name, itself ? itself->EntScriptGetName() : "")) {
      NAME_ShowRefusal(caption, spelling, "; nothing is changed.");
      return false;
    }
    return true;
  }

  // Adds a script named by the user, by default "Noname". When a script is current, the user may
  // copy its attributes, timing and items into the new one.
  static bool AddScript(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, false)) return true;
    bool answered = false;
    CDatString name = SCRIPTS_Ask("New Script", "Noname", "Please enter the name of the new script:", answered);
    if (!answered || !NameAccepted(d, "New Script", name, nullptr)) return true;
    ROrbScriptsData* data = d->ScriptsDialogGetData();
    CScript* current = d->mScript;
    const bool duplicate =
        current && WIN_YesNoBox("New Script",
                                "Would you like to duplicate the contents of \"%s\" into your new script?",
                                current->EntScriptGetName());
    CScript* script = data->ScriptsAppend(*name, duplicate ? current->EntScriptGetAttributes() : nullptr);
    // The setters and item additions below open their own edit pairs. Those nest inside this outer
    // pair, so the thread info is rebuilt once, at the ScriptEditEnd below.
    script->ScriptEditBegin();
    if (duplicate) {
      script->ScriptSetFrameRate(current->EntScriptGetFrameRate());
      script->ScriptSetFrameCount(current->EntScriptGetFrameCount());
      for (uint32_t i = 0; i < current->ScriptGetItemCount(); ++i)
        SCRIPTS_CopyItem(*current->ScriptGetItem(i), *script->ScriptAddItem());
    }
    script->ScriptEditEnd();
    d->ScriptsDialogReportChange();
    // ScriptsAppend appends, so the new script is the last one: with 3 scripts before, its index
    // is 3.
    const uint32_t index = data->ScriptsGetCount() - 1;
    // Entry 0 means no entry was made; then the combo is left as it was, and ScriptsDialogSelect
    // loads whatever entry is still selected.
    const uint32_t entry = d->mCurScript->ComboAddItem(*name);
    if (entry) {
      d->mCurScript->ComboSetItemUserValue(entry, index);
      d->mCurScript->ComboSetSelectedItem(entry);
    }
    d->ScriptsDialogSelect();
    return true;
  }

  static bool RenameScript(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    // Renaming is refused while a process of the editor's entity runs this script.
    if (InUse(d)) {
      WIN_OkBox("Rename Script",
                "This script cannot be renamed because it is in use by an entity process.\n"
                "Please remove the process if you wish to rename this script.");
      return true;
    }
    bool answered = false;
    CDatString name = SCRIPTS_Ask("Rename Script", d->mScript->EntScriptGetName(),
                                  "Please enter the new name for this script:", answered);
    // The current script is checked again after the question, before its name is used.
    if (!answered || !d->mScript || !NameAccepted(d, "Rename Script", name, d->mScript)) return true;
    CScript* script = d->mScript;
    ORB_SetTypedName(script->EntScriptGetName(), *name, [script](const char* text) { script->ScriptSetName(text); });
    d->ScriptsDialogReportChange();
    ROrbScriptsData* data = d->ScriptsDialogGetData();
    uint32_t index = 0;
    while (index < data->ScriptsGetCount() && data->ScriptsGet(index) != script) ++index;
    d->ScriptsDialogFill();
    // ScriptsDialogFill selects the first script. This call moves the selection back to the
    // renamed script and loads it.
    if (d->ScriptsDialogSelectIndex(index)) d->ScriptsDialogSelect();
    return true;
  }

  static bool DeleteScript(RObject* w, uint32_t, char**) {
    D* d = Dialog(w);
    if (!Permitted(d, true)) return true;
    // The same in-use refusal as for a rename.
    if (InUse(d)) {
      WIN_OkBox("Delete Script",
                "This script cannot be deleted because it is in use by an entity process.\n"
                "Please remove the process if you wish to delete this script.");
      return true;
    }
    if (!WIN_YesNoBox("Delete Script", "Are you sure you want to delete the \"%s\" script?",
                      d->mScript->EntScriptGetName()))
      return true;
    ROrbScriptsData* data = d->ScriptsDialogGetData();
    // Goes on only when the selected entry's index still maps to the current script, so the script
    // removed is the one shown.
    const uint32_t entry = d->mCurScript->ComboGetSelectedItem();
    if (!entry) return true;
    const uint32_t index = uint32_t(d->mCurScript->ComboGetItemUserValue(entry));
    if (data->ScriptsGet(index) != d->mScript) return true;
    // The pages let go of the script before it goes.
    if (WOrbScriptsScriptDialog* page = d->ScriptsDialogGetItemsPage())
      if (WOrbScrScriptListView* list = page->ScriptPageGetList()) list->ScriptListClear();
    if (WOrbScriptsAttrDialog* page = d->ScriptsDialogGetAttrPage())
      if (WOrbScrAttrListView* list = page->AttrPageGetList()) list->AttrListSetTable(nullptr);
    // The dialog drops its pointer before removal, which deletes the script.
    d->mScript = nullptr;
    // ScriptsRemove unbinds the script's processes before deleting it.
    data->ScriptsRemove(index);
    d->ScriptsDialogReportChange();
    // The combo is rebuilt without the deleted script, and the first remaining script is selected
    // and loaded.
    d->ScriptsDialogFill();
    return true;
  }

  // Frame count (rate false) or rate, as its field holds it; an answer the field
  // does not hold is named in a box and keeps the old value.
  static bool Timing(RObject* w, bool rate) {
    D* d = Dialog(w);
    // The old value, written with "%f", is offered as the default answer.
    if (!Permitted(d, true)) return true;
    CScript* script = d->mScript;
    const float old = rate ? script->EntScriptGetFrameRate() : script->EntScriptGetFrameCount();
    CDatString text;
    double number = 0.0;
    const bool answered =
        rate ? FIELD_Ask(kFrameRateField, "Frame Rate", STR_Va("%f", double(old)),
                         "Please enter a new frame rate (in frames per second):", text, number)
             : FIELD_Ask(kFrameCountField, "Frame Count", STR_Va("%f", double(old)), "Please enter a new frame count:",
                         text, number);
    // FIELD_Ask enforces the field's range: a frame rate of 0.005 is refused by the 0.01 floor and
    // the script keeps its old rate.
    if (!answered) return true;
    // The field caps the answer at FLT_MAX, so the double always fits in a float.
    const float value = float(number);
    // The setters run the edit pair: stamp, thread info and processes follow.
    if (rate)
      script->ScriptSetFrameRate(value);
    else
      script->ScriptSetFrameCount(value);
    d->ScriptsDialogReportChange();
    // The dialog reloads the script so that the timing boxes show the new value.
    d->ScriptsDialogSelect();
    return true;
  }
  static bool FrameCount(RObject* w, uint32_t, char**) { return Timing(w, false); }
  static bool FrameRate(RObject* w, uint32_t, char**) { return Timing(w, true); }

  // Each name joins a control name given in WindowProc with an event, for example "AddScript" with
  // "_Clicked".
  static void Register(WDialogClass* c) {
    static const struct {
      const char* name;
      bool (*handler)(RObject*, uint32_t, char**);
    } kHandlers[] = {
        {"CurScript_SelChanged", CurScriptSelChanged}, {"AddScript_Clicked", AddScript},
        {"RenameScript_Clicked", RenameScript},        {"DeleteScript_Clicked", DeleteScript},
        {"FrameCount_Clicked", FrameCount},            {"FrameRate_Clicked", FrameRate},
    };
    for (const auto& h : kHandlers) c->WindowClassRegisterCommandHandler(h.name, h.handler);
  }
};

// --- The dialog -----------------------------------------------------------------

void WOrbScriptsDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ORB_SCRIPTS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // The handlers are registered once, with the class, not with each dialog made from it.
  SOrbScriptsDialogHandlers::Register(sClass);
}

// Asks the object for its data, loading it when needed. The result is null without an object or
// when the data cannot be loaded.
ROrbScriptsData* WOrbScriptsDialog::ScriptsDialogGetData() {
  ROrbScripts* scripts = ScriptsDialogGetObject();
  return scripts ? scripts->OrbScriptsGetData(false) : nullptr;
}

void WOrbScriptsDialog::ScriptsDialogReportChange() {
  // ScriptsDialogSelect sets mUpdating while it fills the controls. No change is reported then, so
  // showing a script does not mark the object modified.
  if (mUpdating) return;
  if (ROrbScripts* scripts = ScriptsDialogGetObject()) scripts->OrbObjSetModified();
}

namespace {

template <typename T>
T* Bind(WDialog* dialog, uint32_t id, const char* name) {
  T* control = new T();
  control->ControlCreate(dialog, id);
  if (name) control->ControlSetName(name);
  return control;
}

}  // namespace

// On its own WM_INITDIALOG the dialog loads the data and builds the tab pages. It then wraps the
// template's controls and fills the combo.
LRESULT WOrbScriptsDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG && hwnd == WindowGetHandle()) {
    ROrbScripts* scripts = ObjCast<ROrbScripts>(static_cast<RObject*>(WindowGetContext()));
    mScripts.Set(scripts);
    // The data is loaded now, before the pages and the combo need it; the result is not kept here.
    if (scripts) scripts->OrbScriptsGetData(false);
    mTabs = Bind<WTabControl>(this, IDC_SCR_TABS, nullptr);
    WOrbScriptsScriptDialog* items = new WOrbScriptsScriptDialog;
    // The context is set before DialogCreate because the page's WM_INITDIALOG reads it.
    items->WindowSetContext(static_cast<RObject*>(scripts));
    if (items->DialogCreate(mTabs, false)) {
      mTabs->TabAddItem(items, "Items");
      mItemsPage.Set(items);
    } else {
      // A page that could not be created is deleted and never added to the tabs or remembered, so
      // the dialog's page lookups find no page for it.
      delete items;
    }
    WOrbScriptsAttrDialog* attrs = new WOrbScriptsAttrDialog;
    attrs->WindowSetContext(static_cast<RObject*>(scripts));
    if (attrs->DialogCreate(mTabs, false)) {
      mTabs->TabAddItem(attrs, "Sub-Attributes");
      attrs->WindowSetAutoResize(true, true);
      mAttrPage.Set(attrs);
    } else {
      delete attrs;
    }
    mCurScript = Bind<WComboBox>(this, IDC_SCR_CUR_SCRIPT, "CurScript");
    Bind<WButton>(this, IDC_SCR_ADD, "AddScript");
    Bind<WButton>(this, IDC_SCR_RENAME, "RenameScript");
    Bind<WButton>(this, IDC_SCR_DELETE, "DeleteScript");
    mFrameCountText = Bind<WEditBox>(this, IDC_SCR_FRAME_COUNT_TEXT, "EditFrameCount");
    Bind<WButton>(this, IDC_SCR_FRAME_COUNT, "FrameCount");
    mFrameRateText = Bind<WEditBox>(this, IDC_SCR_FRAME_RATE_TEXT, "EditFrameRate");
    Bind<WButton>(this, IDC_SCR_FRAME_RATE, "FrameRate");
    ScriptsDialogFill();
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

// Rebuilds the combo from scratch. Each entry holds its script's index as its user value, so a
// later lookup goes through ScriptsGet. With no scripts, nothing is selected and mScript stays
// null.
void WOrbScriptsDialog::ScriptsDialogFill() {
  mScript = nullptr;
  if (mCurScript) mCurScript->ComboDeleteAllItems();
  if (mFrameCountText) mFrameCountText->WindowSetText("%s", "");
  if (mFrameRateText) mFrameRateText->WindowSetText("%s", "");
  // The lists forget the script as well as their rows: it may be gone.
  if (WOrbScriptsScriptDialog* page = ScriptsDialogGetItemsPage())
    if (WOrbScrScriptListView* list = page->ScriptPageGetList()) list->ScriptListClear();
  if (WOrbScriptsAttrDialog* page = ScriptsDialogGetAttrPage())
    if (WOrbScrAttrListView* list = page->AttrPageGetList()) list->AttrListSetTable(nullptr);
  ROrbScriptsData* data = ScriptsDialogGetData();
  if (!data || !mCurScript) return;
  for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i) {
    const uint32_t entry = mCurScript->ComboAddItem(data->ScriptsGet(i)->EntScriptGetName());
    if (entry) mCurScript->ComboSetItemUserValue(entry, i);
  }
  if (data->ScriptsGetCount() > 0) {
    // Entries count from 1, so entry 1 is the first script.
    mCurScript->ComboSetSelectedItem(1);
    ScriptsDialogSelect();
  }
}

// Searches the entries 1 to count for the one whose user value is `index` and selects it. It is
// false without a combo or when no entry holds that index. It does not load the script; callers
// follow it with ScriptsDialogSelect.
bool WOrbScriptsDialog::ScriptsDialogSelectIndex(uint32_t index) {
  if (!mCurScript) return false;
  for (uint32_t entry = 1; entry <= mCurScript->ComboGetItemCount(); ++entry) {
    if (mCurScript->ComboGetItemUserValue(entry) == index) {
      mCurScript->ComboSetSelectedItem(entry);
      return true;
    }
  }
  return false;
}

// Loads the selected entry's script into the timing boxes and both pages. An index with no script
// leaves mScript null and the controls untouched.
void WOrbScriptsDialog::ScriptsDialogSelect() {
  mScript = nullptr;
  ROrbScriptsData* data = ScriptsDialogGetData();
  const uint32_t entry = mCurScript ? mCurScript->ComboGetSelectedItem() : 0;
  if (!data || !entry) return;
  mScript = data->ScriptsGet(uint32_t(mCurScript->ComboGetItemUserValue(entry)));
  if (!mScript) return;
  // The flag covers all the filling below, so that ScriptsDialogReportChange stays quiet while it
  // runs.
  mUpdating = true;
  mFrameCountText->WindowSetText("%f", double(mScript->EntScriptGetFrameCount()));
  mFrameRateText->WindowSetText("%f", double(mScript->EntScriptGetFrameRate()));
  if (WOrbScriptsScriptDialog* page = ScriptsDialogGetItemsPage())
    if (WOrbScrScriptListView* list = page->ScriptPageGetList()) list->ScriptListSetScript(mScript);
  if (WOrbScriptsAttrDialog* page = ScriptsDialogGetAttrPage())
    if (WOrbScrAttrListView* list = page->AttrPageGetList()) list->AttrListSetTable(mScript->EntScriptGetAttributes());
  mUpdating = false;
}

}  // namespace TRV
