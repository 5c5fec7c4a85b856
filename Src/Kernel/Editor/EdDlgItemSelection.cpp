/*
 * Implements the modal Select Entry box and registers its template and its read-only entry field
 * when the module loads. DialogRun creates a dialog, runs it over the main window and reads
 * mCurrent once it returns. During the run, mCurrent is the current choice. WM_INITDIALOG checks
 * it against the filter and the tree, and tree selections and Select None replace it.
 * DialogShowCurrent mirrors it into the name field and the OK button. DialogClose destroys the
 * window, and mCancelled tells DialogRun which way the box ended.
 */
#include "Editor/EdDlgItemSelection.h"

#include <memory>

#include "Core/ControlBind.h"
#include "Core/Lib.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceTreeView.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

bool RegisterSelectEntryTemplate() {
  namespace dlg = win32::dlg;
  win32::DialogTemplate dialog;
  dialog.cx = 233;
  dialog.cy = 342;
  dialog.caption = "Select Entry";
  dialog.items = {
      dlg::LText("Text", int(IDC_ED_ENTRY_PROMPT), 7, 7, 219, 24),
      dlg::EditText(int(IDC_ED_ENTRY_NAME), 7, 34, 219, 12, ES_READONLY | ES_AUTOHSCROLL),
      dlg::Control("", int(IDC_ED_ENTRY_TREE), WC_TREEVIEWA,
                   TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7,
                   50, 219, 264),
      dlg::PushButton("Select None", int(IDC_ED_ENTRY_SELECT_NONE), 7, 321, 60, 14),
      dlg::DefPushButton("OK", IDOK, 122, 321, 50, 14),
      dlg::PushButton("Cancel", IDCANCEL, 176, 321, 50, 14),
  };
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ED_SELECT_ENTRY), std::move(dialog));
}

// The entry is chosen in the tree above it, which the field only shows.
const bool sEdDlgItemSelectionFieldsDeclared =
    FIELD_Declare({IDD_ED_SELECT_ENTRY, IDC_ED_ENTRY_NAME, 0, "entry", EFieldHolds::kShown});

const bool sEdDlgItemSelectionTemplateRegistered = RegisterSelectEntryTemplate();

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WEdDlgItemSelection, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdDlgItemSelection)
void WEdDlgItemSelection::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_SELECT_ENTRY);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // The close box counts as Cancel.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    static_cast<WEdDlgItemSelection*>(object)->DialogClose(true);
    return false;
  });
  // The handler's name pairs with the control name "EntryTree" given to the tree when it is bound.
  sClass->WindowClassRegisterCommandHandler("EntryTree_SelChanged", [](RObject* object, uint32_t, char**) {
    static_cast<WEdDlgItemSelection*>(object)->DialogTakeSelection();
    return false;
  });
}

bool WEdDlgItemSelection::DialogRun(RObject*& result, const char* caption, ROrbTreeItem* root, RObject* current,
                                    ED_EntryFilter filter, uint32_t flags, const char* prompt) {
  // Cleared first, so every false return leaves `result` null.
  result = nullptr;
  // The unique_ptr deletes the dialog object on every return; only its window is destroyed by
  // DialogClose.
  std::unique_ptr<WEdDlgItemSelection> dialog(new WEdDlgItemSelection);
  dialog->mCaption = caption;
  dialog->mPromptText = prompt;
  dialog->mCurrent = current;
  dialog->mStart = root;
  dialog->mFilter = filter;
  dialog->mFlags = flags;
  // A box that cannot be shown counts as cancelled.
  if (!dialog->DialogCreate(WIN_GetMainWindow(), true) || dialog->mCancelled) return false;
  // mCurrent outlives the window, because DialogClose destroys only the window and the control
  // pointers.
  result = dialog->mCurrent;
  return true;
}

CDatString WEdDlgItemSelection::StaticGetEntryText(RObject* entry) {
  // Starts as a single space, which stays the text for null and for any kind not matched below.
  CDatString text(" ");
  if (ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(entry)) {
    const char* label = objectClass->OrbObjClassGetLabelText();
    // An empty label gives "Unknown"; label "Box" with type "Mesh" gives "Box (Mesh)".
    if (*label)
      text.Setf("%s (%s)", label, objectClass->OrbObjClassGetTypeName());
    else
      text.Set("Unknown");
  } else if (ROrbObject* object = ObjCast<ROrbObject>(entry)) {
    // Type "Mesh" and name "Crate" give "Mesh'Crate'".
    text.Setf("%s'%s'", object->OrbObjGetTypeName(), object->OrbItemGetName());
  } else if (ObjCast<ROrbFolder>(entry) || ObjCast<ROrbFile>(entry)) {
    text = static_cast<ROrbTreeItem*>(entry)->OrbItemGetFullName(false);
  }
  return text;
}

LRESULT WEdDlgItemSelection::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  // Only initialisation is handled here; every other message goes to the base dialog.
  if (msg != WM_INITDIALOG) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  WindowSetText("%s", *mCaption);
  mPrompt = WIN_BindControl<WLabel>(this, IDC_ED_ENTRY_PROMPT, nullptr);
  mPrompt->WindowSetText("%s", *mPromptText);
  // A starting entry the filter refuses is dropped before anything shows it.
  if (mCurrent && mFilter && !mFilter(mCurrent)) mCurrent = nullptr;
  const bool noneAllowed = (mFlags & ED_BOX_NO_ENTRY_ALLOWED) != 0;
  EnableWindow(GetDlgItem(hwnd, int(IDC_ED_ENTRY_SELECT_NONE)), noneAllowed);
  // OK starts enabled only when no entry is allowed or there is a starting entry, the same rule
  // DialogShowCurrent applies later.
  EnableWindow(GetDlgItem(hwnd, IDOK), noneAllowed || mCurrent);

  // Filling and selecting the first entry must not reach the dialog as a choice:
  // the tree joins the dialog's children only afterwards.
  mTree = WIN_BindControl<WEdWorkspaceTreeView>(this, IDC_ED_ENTRY_TREE, "EntryTree");
  mTree->TreeSetParent(nullptr);
  // The tree gets the filter only with ED_FILL_FILTER_OBJECTS; otherwise it lists everything, and
  // the filter acts only when a selection is taken.
  mTree->WorkspaceTreeCreate(mStart, mFlags, (mFlags & ED_FILL_FILTER_OBJECTS) ? mFilter : nullptr);
  if (mCurrent) {
    // A starting entry the tree does not hold is dropped as well, so OK may start greyed.
    void* item = mTree->WorkspaceTreeItemForObject(mCurrent);
    if (item)
      mTree->TreeSetSelectedItem(item, true);
    else
      mCurrent = nullptr;
  }
  // From here on, selection changes reach the dialog and run DialogTakeSelection.
  mTree->TreeSetParent(this, false);

  // Bound after the tree is filled; DialogShowCurrent tolerates a null mEntryName.
  mEntryName = WIN_BindControl<WEditBox>(this, IDC_ED_ENTRY_NAME, "EntryName");
  DialogShowCurrent();
  WIN_CenterWindow(hwnd);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return TRUE;
}

void WEdDlgItemSelection::DialogShowCurrent() {
  if (mEntryName) mEntryName->WindowSetText("%s", *StaticGetEntryText(mCurrent));
  EnableWindow(GetDlgItem(WindowGetHandle(), IDOK), (mFlags & ED_BOX_NO_ENTRY_ALLOWED) || mCurrent);
}

void WEdDlgItemSelection::DialogTakeSelection() {
  // With no tree, no selected item, or an item carrying no object, the current choice is left as
  // it was.
  RObject* data = mTree ? mTree->WorkspaceTreeObjectForItem(mTree->TreeGetSelectedItem()) : nullptr;
  if (!data) return;
  // A selection the filter refuses clears the choice rather than keeping the previous one.
  mCurrent = !mFilter || mFilter(data) ? data : nullptr;
  DialogShowCurrent();
}

void WEdDlgItemSelection::DialogClose(bool cancelled) {
  if (cancelled) mCancelled = true;
  WindowDestroy();
  // The windows are gone with the dialog, so these pointers are nulled to keep later calls from
  // using them.
  mTree = nullptr;
  mEntryName = nullptr;
  mPrompt = nullptr;
}

bool WEdDlgItemSelection::OnWmCommand(uint32_t id, WWindow*, uint32_t) {
  switch (id) {
    case IDOK:
      // Enter reaches here even while OK is greyed.
      if ((mFlags & ED_BOX_NO_ENTRY_ALLOWED) || mCurrent) DialogClose(false);
      return true;
    case IDCANCEL:
      DialogClose(true);
      return true;
    case IDC_ED_ENTRY_SELECT_NONE:
      // This button is enabled only with ED_BOX_NO_ENTRY_ALLOWED, so a null result is then
      // accepted.
      mCurrent = nullptr;
      DialogShowCurrent();
      return true;
    default:
      // False hands the command back to the caller's handling.
      return false;
  }
}

}  // namespace TRV
