/*
 * Registers the New Workspace dialog's template and field declarations when the module loads, and
 * implements the dialog. WM_INITDIALOG derives the title and root folder from mFileName, binds the
 * edit and check boxes by name and fills them from the members. The Change buttons open the disk's
 * folder or file boxes, or typed input boxes, and store each answer in the member and in its
 * read-only display. The check-box handlers keep mTexturesRoot and mVssEnabled in step with the
 * boxes. OK checks the title through its field before closing. Because the members outlive the
 * window, they hold the results after DialogClose.
 */
#include "Editor/EdDlgNewWorkspace.h"

#include "Core/DiskBox.h"
#include "Core/ControlBind.h"
#include "Core/Lib.h"
#include "Core/Str.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/EdDialogValues.h"
#include "Editor/EdResources.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The four arrays are parallel, indexed by the kVss* slots, so their entries must stay in the same
// order.
constexpr uint32_t kVssEditIDs[WEdDlgNewWorkspace::kVssCount] = {
    IDC_ED_NEW_VSS_INI_PATH, IDC_ED_NEW_VSS_PROJECT_ROOT, IDC_ED_NEW_VSS_USER_NAME, IDC_ED_NEW_VSS_PASSWORD};
constexpr uint32_t kVssChangeIDs[WEdDlgNewWorkspace::kVssCount] = {
    IDC_ED_NEW_VSS_INI_CHANGE, IDC_ED_NEW_VSS_PROJECT_CHANGE, IDC_ED_NEW_VSS_USER_CHANGE,
    IDC_ED_NEW_VSS_PASSWORD_CHANGE};
constexpr const char* kVssNames[WEdDlgNewWorkspace::kVssCount] = {"VssIniPath", "VssProjectRoot", "VssUserName",
                                                                  "VssPassword"};
// The input boxes of the three typed values (the ini path comes from a file box).
constexpr const char* kVssCaptions[WEdDlgNewWorkspace::kVssCount] = {nullptr, "VSS Project Root", "VSS User Name",
                                                                     "VSS Password"};
constexpr const char* kVssPrompts[WEdDlgNewWorkspace::kVssCount] = {
    nullptr, "Please enter the VSS Project Root to use:", "Please enter the VSS User Name to use:",
    "Please enter the VSS Password to use:"};

bool RegisterNewWorkspaceTemplate() {
  namespace dlg = win32::dlg;
  // Values chosen through a button are only displayed; the title is the one edit box the user
  // types into.
  constexpr DWORD kDisplay = ES_READONLY | ES_AUTOHSCROLL;
  win32::DialogTemplate dialog;
  dialog.cx = 290;
  dialog.cy = 292;
  dialog.caption = "New Workspace";
  dialog.items = {
      dlg::LText("File Name", IDC_STATIC, 7, 9, 50, 8),
      dlg::EditText(int(IDC_ED_NEW_FILE_NAME), 60, 7, 223, 12, kDisplay),
      dlg::LText("Title", IDC_STATIC, 7, 25, 50, 8),
      dlg::EditText(int(IDC_ED_NEW_TITLE), 60, 23, 223, 12, ES_AUTOHSCROLL),
      dlg::GroupBox("Root Folder", IDC_STATIC, 7, 40, 276, 30),
      dlg::EditText(int(IDC_ED_NEW_ROOT_FOLDER), 14, 52, 210, 12, kDisplay),
      dlg::PushButton("Change", int(IDC_ED_NEW_ROOT_CHANGE), 228, 52, 48, 12),
      dlg::GroupBox("Textures Root Folder", IDC_STATIC, 7, 74, 276, 46),
      dlg::EditText(int(IDC_ED_NEW_TEXTURES_ROOT), 14, 86, 210, 12, kDisplay),
      dlg::PushButton("Change", int(IDC_ED_NEW_TEXTURES_CHANGE), 228, 86, 48, 12),
      dlg::AutoCheckBox("Use Workspace Root Folder", int(IDC_ED_NEW_TEXTURES_USE_WORKSPACE), 14, 104, 200, 10),
      dlg::GroupBox("Visual SourceSafe Integration", IDC_STATIC, 7, 124, 276, 142),
      dlg::AutoCheckBox("Connect to VSS Database", int(IDC_ED_NEW_VSS_ENABLE), 14, 136, 200, 10),
  };
  const char* const labels[WEdDlgNewWorkspace::kVssCount] = {"SRCSAFE.INI Path", "VSS Project Root", "VSS UserName",
                                                             "VSS Password"};
  for (uint32_t i = 0; i < WEdDlgNewWorkspace::kVssCount; ++i) {
    // Each source-control row is 28 dialog units below the previous one, with a label and then, 10
    // units lower, its edit box and Change button. The password row (i = 3) starts at 234, and its
    // box ends at 256, inside the group box that ends at 266.
    const int y = 150 + int(i) * 28;
    // The password is typed once and never shown.
    const DWORD style = i == WEdDlgNewWorkspace::kVssPassword ? kDisplay | ES_PASSWORD : kDisplay;
    dialog.items.push_back(dlg::LText(labels[i], IDC_STATIC, 14, y, 100, 8));
    dialog.items.push_back(dlg::EditText(int(kVssEditIDs[i]), 14, y + 10, 210, 12, style));
    dialog.items.push_back(dlg::PushButton("Change", int(kVssChangeIDs[i]), 228, y + 10, 48, 12));
  }
  // OK and Cancel at the bottom come last, so Tab goes down the box as it is laid out.
  dialog.items.push_back(dlg::DefPushButton("OK", IDOK, 178, 272, 50, 14));
  dialog.items.push_back(dlg::PushButton("Cancel", IDCANCEL, 233, 272, 50, 14));
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ED_NEW_WORKSPACE), std::move(dialog));
}

const bool sEdDlgNewWorkspaceTemplateRegistered = RegisterNewWorkspaceTemplate();

// The file and the folders are chosen in the disk's boxes, which the fields only
// show; the typed source-control values are free text, kept as typed.
const char* const kVssFieldNames[WEdDlgNewWorkspace::kVssCount] = {"SRCSAFE.INI path", "VSS project root",
                                                                   "VSS user name", "VSS password"};
// The title is the workspace's name, which the tree shows, typed in its field and
// read when OK is pressed.
const STypedField kTitleField{IDD_ED_NEW_WORKSPACE, IDC_ED_NEW_TITLE, 0, "workspace", EFieldHolds::kName};
STypedField VssField(uint32_t i) {
  // The ini path has no Change-button id in its field and is only shown, because it comes from the
  // file box. The other three are free text tied to their Change buttons.
  return {IDD_ED_NEW_WORKSPACE, kVssEditIDs[i], i == WEdDlgNewWorkspace::kVssIniPath ? 0u : kVssChangeIDs[i],
          kVssFieldNames[i],
          i == WEdDlgNewWorkspace::kVssIniPath ? EFieldHolds::kShown : EFieldHolds::kFreeText};
}
bool DeclareNewWorkspaceFields() {
  for (uint32_t i = 0; i < WEdDlgNewWorkspace::kVssCount; ++i) FIELD_Declare(VssField(i));
  FIELD_Declare({IDD_ED_NEW_WORKSPACE, IDC_ED_NEW_FILE_NAME, 0, "file name", EFieldHolds::kShown});
  FIELD_Declare({IDD_ED_NEW_WORKSPACE, IDC_ED_NEW_ROOT_FOLDER, 0, "root folder", EFieldHolds::kShown});
  FIELD_Declare({IDD_ED_NEW_WORKSPACE, IDC_ED_NEW_TEXTURES_ROOT, 0, "textures root folder", EFieldHolds::kShown});
  // Only the title's declaration decides the result; the other declarations' results are not
  // checked.
  return FIELD_Declare(kTitleField);
}
const bool sEdDlgNewWorkspaceFieldsDeclared = DeclareNewWorkspaceFields();

// The handlers below rely on the object they are given being this dialog.
WEdDlgNewWorkspace* Dialog(RObject* object) { return static_cast<WEdDlgNewWorkspace*>(object); }

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WEdDlgNewWorkspace, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdDlgNewWorkspace)
void WEdDlgNewWorkspace::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_NEW_WORKSPACE);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    Dialog(object)->DialogClose(true);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("TexturesUseWorkspace_Checked", [](RObject* object, uint32_t, char**) {
    // The display keeps its text, so unticking brings the folder back.
    Dialog(object)->mTexturesRoot.Set(nullptr);
    Dialog(object)->DialogEnableItem(IDC_ED_NEW_TEXTURES_CHANGE, false);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("TexturesUseWorkspace_Unchecked", [](RObject* object, uint32_t, char**) {
    WEdDlgNewWorkspace* dialog = Dialog(object);
    // Unticking restores the text the display still shows as the textures root; with the box not
    // bound, the root becomes null.
    const char* shown = dialog->mTexturesRootEdit ? dialog->mTexturesRootEdit->WindowGetText() : nullptr;
    dialog->mTexturesRoot.Set(shown);
    dialog->DialogEnableItem(IDC_ED_NEW_TEXTURES_CHANGE, true);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("VssEnable_Checked", [](RObject* object, uint32_t, char**) {
    Dialog(object)->mVssEnabled = true;
    Dialog(object)->DialogEnableVssButtons(true);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("VssEnable_Unchecked", [](RObject* object, uint32_t, char**) {
    Dialog(object)->mVssEnabled = false;
    Dialog(object)->DialogEnableVssButtons(false);
    return false;
  });
}

void WEdDlgNewWorkspace::DialogEnableItem(uint32_t id, bool enable) {
  // Without a window or without that item, GetDlgItem gives null and nothing changes.
  if (HWND item = GetDlgItem(WindowGetHandle(), int(id))) EnableWindow(item, enable ? TRUE : FALSE);
}

void WEdDlgNewWorkspace::DialogEnableVssButtons(bool enable) {
  // Only the Change buttons are switched; the edit boxes are read-only in either state.
  for (uint32_t id : kVssChangeIDs) DialogEnableItem(id, enable);
}

LRESULT WEdDlgNewWorkspace::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  mFileNameEdit = WIN_BindControl<WEditBox>(this, IDC_ED_NEW_FILE_NAME, "FileName");
  // mFileName must already hold the path: the title and the root folder are both derived from it.
  mFileNameEdit->WindowSetText("%s", *mFileName);
  mTitle = STR_FileRoot(*mFileName, true);
  mTitleEdit = WIN_BindControl<WEditBox>(this, IDC_ED_NEW_TITLE, "Title");
  mTitleEdit->WindowSetText("%s", *mTitle);
  mRootFolder = STR_FilePath(*mFileName, false);
  mRootFolderEdit = WIN_BindControl<WEditBox>(this, IDC_ED_NEW_ROOT_FOLDER, "RootFolder");
  mRootFolderEdit->WindowSetText("%s", *mRootFolder);
  // Starts empty, and the tick below clears it again and disables the Change button.
  mTexturesRoot.Set(nullptr);
  mTexturesRootEdit = WIN_BindControl<WEditBox>(this, IDC_ED_NEW_TEXTURES_ROOT, "TexturesRoot");
  mTexturesRootEdit->WindowSetText("%s", *mTexturesRoot);
  // The box starts unticked, so ticking it runs its handler: no textures root, and
  // its button disabled.
  mTexturesUseWorkspaceBox = WIN_BindControl<WCheckBox>(this, IDC_ED_NEW_TEXTURES_USE_WORKSPACE, "TexturesUseWorkspace");
  mTexturesUseWorkspaceBox->CheckBoxSetChecked(true);
  for (uint32_t i = 0; i < kVssCount; ++i) {
    mVssEdits[i] = WIN_BindControl<WEditBox>(this, kVssEditIDs[i], kVssNames[i]);
    // The source-control texts come from mVss as they stand before the dialog opens.
    mVssEdits[i]->WindowSetText("%s", *mVss[i]);
  }
  mVssEnableBox = WIN_BindControl<WCheckBox>(this, IDC_ED_NEW_VSS_ENABLE, "VssEnable");
  mVssEnableBox->CheckBoxSetChecked(mVssEnabled);
  // The explicit call also covers mVssEnabled being false, where the box stays unticked and no
  // handler runs.
  DialogEnableVssButtons(mVssEnabled);
  WIN_CenterWindow(hwnd);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return TRUE;
}

void WEdDlgNewWorkspace::DialogClose(bool cancelled) {
  if (cancelled) mCancelled = true;
  WindowDestroy();
  // The controls went with the window, so the pointers are nulled; DialogEnableItem and the
  // handlers then find nothing to act on.
  mFileNameEdit = mTitleEdit = mRootFolderEdit = mTexturesRootEdit = nullptr;
  mTexturesUseWorkspaceBox = mVssEnableBox = nullptr;
  for (WEditBox*& edit : mVssEdits) edit = nullptr;
}

bool WEdDlgNewWorkspace::OnWmCommand(uint32_t id, WWindow*, uint32_t) {
  switch (id) {
    case IDOK: {
      // The title is read from its box only here; typing alone does not update mTitle.
      if (mTitleEdit) mTitle.Set(mTitleEdit->WindowGetText());
      CDatString refusal;
      // A title its field does not hold is named, and the dialog stays up for another.
      if (double unused = 0.0; !FIELD_Read(kTitleField, *mTitle, unused, refusal)) {
        WIN_OkBox("New Workspace", "%s.  Please choose another title.", *refusal);
        return true;
      }
      DialogClose(false);
      return true;
    }
    case IDCANCEL:
      DialogClose(true);
      return true;
    case IDC_ED_NEW_ROOT_CHANGE:
      // A null answer from the folder box leaves the folder and its display as they were.
      if (const char* folder = DISK_DirBox("Change Root Folder")) ED_ShowValue(mRootFolder, mRootFolderEdit, folder);
      return true;
    case IDC_ED_NEW_TEXTURES_CHANGE:
      if (const char* folder = DISK_DirBox("Change Textures Root Folder"))
        ED_ShowValue(mTexturesRoot, mTexturesRootEdit, folder);
      return true;
    case IDC_ED_NEW_VSS_INI_CHANGE:
      // As with the folders, a null path keeps the previous value.
      if (const char* path = DISK_OpenBox("SourceSafe Database INI (srcsafe.ini);srcsafe.ini;", "SRCSAFE.INI Path",
                                          "ini"))
        ED_ShowValue(mVss[kVssIniPath], mVssEdits[kVssIniPath], path);
      return true;
    default:
      break;
  }
  // The remaining Change buttons are the typed ones from kVssProjectRoot on; a cancelled or
  // refused answer leaves the value, and the command still counts as handled.
  for (uint32_t i = kVssProjectRoot; i < kVssCount; ++i) {
    if (id != kVssChangeIDs[i]) continue;
    ED_AskValue(VssField(i), mVss[i], mVssEdits[i], kVssCaptions[i], kVssPrompts[i]);
    return true;
  }
  // Any other id is not this dialog's to handle.
  return false;
}

}  // namespace TRV
