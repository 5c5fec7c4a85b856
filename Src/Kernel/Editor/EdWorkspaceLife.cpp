// The workspace life cycle of the main window: new, open, close and the layout of
// the three editor windows in the section "Editor" of the workspace file.
#include <cstdlib>
#include <memory>

#include "Core/Disk.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Progress.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/EdDlgNewWorkspace.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdMainWindow.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdWorkspaceWindowBase.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "View/EdRenderWindowBase.h"
#include "win32/Profile.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

constexpr const char* kLayoutSection = "Editor";
// The source-control keys of the section "Workspace" that a new workspace gets.
constexpr const char* kVssKeys[3] = {"VssIniPath", "VssProjectRoot", "VssUserName"};

// Four keys of the section "Editor": position x and y, size x and y.
struct SLayoutKeys {
  const char* keys[4];
};
constexpr SLayoutKeys kWorkspaceKeys = {
    {"WorkspaceDialogPosX", "WorkspaceDialogPosY", "WorkspaceDialogDimX", "WorkspaceDialogDimY"}};
constexpr SLayoutKeys kEntityKeys = {{"EntityDialogPosX", "EntityDialogPosY", "EntityDialogDimX", "EntityDialogDimY"}};
constexpr SLayoutKeys kRenderKeys = {{"RenderWindowPosX", "RenderWindowPosY", "RenderWindowDimX", "RenderWindowDimY"}};

// The four values; a missing key reads as 0.
void ReadLayout(const char* file, const SLayoutKeys& keys, uint32_t values[4]) {
  for (int i = 0; i < 4; ++i) {
    char text[256];
    GetPrivateProfileStringA(kLayoutSection, keys.keys[i], "0", text, sizeof(text), file);
    values[i] = uint32_t(std::atoi(text));
  }
}

void WriteLayout(const char* file, const SLayoutKeys& keys, const RECT& rect) {
  const int32_t values[4] = {int32_t(rect.left), int32_t(rect.top), int32_t(rect.right - rect.left),
                             int32_t(rect.bottom - rect.top)};
  for (int i = 0; i < 4; ++i) {
    char text[16];
    STR_VaBuffer(text, sizeof(text), "%d", int(values[i]));
    WritePrivateProfileStringA(kLayoutSection, keys.keys[i], text, file);
  }
}

}  // namespace

bool WEdMainWindow::WorkspaceConfirmClose() {
  if (!mWorkspace || !mWorkspace->OrbItemGetModified() || mWorkspace->OrbWorkspaceIsReadOnly()) return true;
  return WIN_YesNoBox("Close Workspace",
                      "You have unsaved changes in this workspace.\n\nAre you sure you want to close \"%s\"?",
                      mWorkspace->OrbItemGetName());
}

bool WEdMainWindow::WorkspaceOpen(const char* path) {
  if (!path) return false;
  // Hosts and commands open directly: unsaved changes are not dropped unasked.
  if (!WorkspaceConfirmClose()) return false;
  const CDatString file(path);  // the caller's text may live in a buffer the close reuses
  WorkspaceClose();
  mWorkspace = new ROrbWorkspaceFolder;
  LIB_SetProgress(0, "Opening workspace...", "Loading Workspace");
  WIN_ProgressBox(true, false);
  if (!mWorkspace->OrbWorkspaceLoad(*file)) {
    WIN_ProgressBox(false, false);
    delete mWorkspace;
    mWorkspace = nullptr;
    LOG_Logf("Unable to open workspace \"%s\"", *file);
    return false;
  }
  const char* fileName = mWorkspace->OrbWorkspaceGetFileName();
  ED_PrefSetString("LastWorkspace", fileName);
  WindowSetText("%s - %s", LIB_GetAppName(true), mWorkspace->OrbItemGetName());

  uint32_t v[4];
  if (!mWorkspaceWindow) {
    LIB_SetProgress(100, "Creating workspace dialog...", "Loading Workspace");
    ReadLayout(fileName, kWorkspaceKeys, v);
    mWorkspaceWindow = ED_WorkspaceCreateWindow(v[0], v[1], v[2], v[3], mMenuRoot);
  }
  if (!mEntityWindow) {
    LIB_SetProgress(100, "Creating entity dialog...", "Loading Workspace");
    ReadLayout(fileName, kEntityKeys, v);
    mEntityWindow = ED_EntityCreateWindow(v[0], v[1], v[2], v[3]);
  }
  if (!mRenderWindow) {
    LIB_SetProgress(100, "Creating render window...", "Loading Workspace");
    ReadLayout(fileName, kRenderKeys, v);
    if (v[0] == 0 && v[1] == 0) v[0] = v[1] = WWindow::kDefault;
    if (v[2] == 0 || v[3] == 0) {
      v[2] = 640;
      v[3] = 480;
    }
    mRenderWindow = ED_RenderCreateWindow(v[0], v[1], v[2], v[3]);
    if (!mRenderWindow) {
      WIN_ProgressBox(false, false);
      LIB_Errorf("Unable to create render window - please check your DirectX 8 installation and video drivers");
      return false;
    }
    mRenderWindow->RenderRequestFrames();
  }
  WIN_ProgressBox(false, false);
  return true;
}

bool WEdMainWindow::WorkspaceNew(const char* path) {
  if (!path) return false;
  const CDatString fullPath(DISK_GetFullPath(path));
  // The dialog comes before anything is closed, so that Cancel keeps the open
  // workspace.
  std::unique_ptr<WEdDlgNewWorkspace> dialog(new WEdDlgNewWorkspace);
  dialog->mFileName = path;
  if (!dialog->DialogCreate(this, true) || dialog->mCancelled || !WorkspaceConfirmClose()) return false;
  WorkspaceClose();

  ROrbWorkspaceFolder* created = new ROrbWorkspaceFolder;
  created->OrbItemSetName(COrbRefString(*dialog->mTitle));
  created->OrbWorkspaceSetRoot(*dialog->mRootFolder);
  created->OrbWorkspaceSetTexturesRoot(dialog->mTexturesRoot.GetLength() ? *dialog->mTexturesRoot : nullptr);
  created->OrbWorkspaceSave(*dialog->mFileName);
  delete created;

  if (dialog->mVssEnabled) {
    const char* file = *fullPath;
    const CDatString* vss = dialog->mVss;
    for (uint32_t i = 0; i < WEdDlgNewWorkspace::kVssPassword; ++i)
      WritePrivateProfileStringA("Workspace", kVssKeys[i], *vss[i], file);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
    // The password stays out of a file that is shared with the team: the user's own
    // store keeps it, and the binding looks there first.
    const CDatString& password = vss[WEdDlgNewWorkspace::kVssPassword];
    if (password.GetLength() &&
        !ORB_VssSetPassword(*vss[WEdDlgNewWorkspace::kVssIniPath], *vss[WEdDlgNewWorkspace::kVssUserName], *password))
      LOG_Warnf("Unable to store the VSS password of \"%s\"", *vss[WEdDlgNewWorkspace::kVssUserName]);
  }
  dialog.reset();
  return WorkspaceOpen(*fullPath);
}

bool WEdMainWindow::WorkspaceClose() {
  WorkspaceSaveLayout();
  delete mRenderWindow;
  mRenderWindow = nullptr;
  delete mEntityWindow;
  mEntityWindow = nullptr;
  delete mWorkspaceWindow;
  mWorkspaceWindow = nullptr;
  delete mWorkspace;
  mWorkspace = nullptr;
  WindowSetText("%s", LIB_GetAppName(true));
  return true;
}

bool WEdMainWindow::WorkspaceSaveLayout() {
  if (!mWorkspace || !mWorkspace->OrbWorkspaceSave(nullptr)) return false;
  const char* file = mWorkspace->OrbWorkspaceGetFileName();
  bool written = false;
  RECT rect;
  WWindow* const dialogs[2] = {mWorkspaceWindow, mEntityWindow};
  const SLayoutKeys* const dialogKeys[2] = {&kWorkspaceKeys, &kEntityKeys};
  for (int i = 0; i < 2; ++i) {
    if (!dialogs[i] || !dialogs[i]->WindowGetHandle() || !GetWindowRect(dialogs[i]->WindowGetHandle(), &rect)) continue;
    WriteLayout(file, *dialogKeys[i], rect);
    written = true;
  }
  if (mRenderWindow && mRenderWindow->WindowGetHandle() && GetWindowRect(mRenderWindow->WindowGetHandle(), &rect)) {
    WIN_UnAdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, false, WS_EX_TOOLWINDOW);
    WriteLayout(file, kRenderKeys, rect);
    written = true;
  }
  if (written) WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
  return true;
}

}  // namespace TRV
