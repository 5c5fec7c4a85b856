/*
 * Runs the editor's life cycle. ED_Init reads the crash-mail preferences, installs the editor's
 * services, message boxes and save question while keeping the hooks they replace, creates and
 * maximises the main window, starts Direct3D, and restores the file-box folder and, if asked, the
 * last workspace. ED_Tick drives the workspace and then the entity and render windows on each
 * active pass. ED_Shutdown stops Direct3D, deletes the window and puts the saved hooks back. All
 * state hangs on sMainWindow, so the getters and service callbacks return null before init and
 * after shutdown.
 */
#include "Editor/EdMain.h"

#include "Core/DiskBox.h"
#include "Core/Lib.h"
#include "Core/Time.h"
#include "Core/WinApp.h"
#include "Editor/EdDlgItemSelection.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdMainWindow.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdWorkspaceWindowBase.h"
#include "Orb/OrbWorkspace.h"
#include "View/D3DU.h"
#include "View/EdRenderWindowBase.h"
#include "win32/FileStamp.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The one main window, owned here: created by ED_Init and deleted by ED_Shutdown.
WEdMainWindow* sMainWindow = nullptr;

REntEntity* EditorEntity() {
  WEdEntityWindowBase* window = sMainWindow ? sMainWindow->MainGetEntityWindow() : nullptr;
  return window ? window->EntityGetEntity() : nullptr;
}

ROrbWorkspaceFolder* EditorWorkspace() { return sMainWindow ? sMainWindow->MainGetWorkspace() : nullptr; }

// The callbacks look up sMainWindow each time they are called, so after shutdown they yield null
// instead of a deleted window's data.
const SOrbEditorServices sEditorServices = {&EditorEntity, &EditorWorkspace, &WEdDlgItemSelection::DialogRun};

// What ED_Init replaced, put back by ED_Shutdown.
const SOrbEditorServices* sPreviousServices = nullptr;
ORB_OkBoxFunc sPreviousOkBox = nullptr;
ORB_YesNoBoxFunc sPreviousYesNoBox = nullptr;

// The workspace's own boxes become the toolkit's, owned by the main window.
void WorkspaceOkBox(const char* title, const char* text) { WIN_OkBox(title, "%s", text); }
// Passing the text through "%s" keeps a percent sign in a name from being read as a format
// directive; ED_AskFileChange does the same.
bool WorkspaceYesNoBox(const char* title, const char* text) { return WIN_YesNoBox(title, "%s", text); }

}  // namespace

bool ED_AskFileChange(const win32::FileChange& change) {
  return WIN_YesNoBox("Save File", "%s", change.Question().c_str());
}

bool ED_Init() {
  // Each read whole: a name or address longer than a fixed buffer is never cut.
  CDatString mail[5];
  static const char* const kMailPrefs[5] = {"CrashEmailReceiverName", "CrashEmailReceiverEmail",
                                            "CrashEmailSenderName", "CrashEmailSenderEmail",
                                            "CrashEmailSMTPServer"};
  for (int i = 0; i < 5; ++i) ED_PrefGetText(kMailPrefs[i], mail[i]);
  WIN_SetCrashEmailInfo(*mail[0], *mail[1], *mail[2], *mail[3], *mail[4]);

  // Each setter returns the hook it replaces, which is kept so that ED_Shutdown can restore it.
  sPreviousServices = ORB_SetEditorServices(&sEditorServices);
  sPreviousOkBox = ORB_SetOkBox(&WorkspaceOkBox);
  sPreviousYesNoBox = ORB_SetYesNoBox(&WorkspaceYesNoBox);
  win32::SetFileChangeQuestion(&ED_AskFileChange);

  // The window exists before D3DU_Init, so if that fails ED_Init returns false with the window
  // alive, and ED_Shutdown still deletes it.
  sMainWindow = new WEdMainWindow;
  sMainWindow->WindowCreate(nullptr, WWindow::kDefault, WWindow::kDefault, 640, 480, LIB_GetAppName(true),
                            WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, 0);
  WIN_SetMainWindow(sMainWindow);
  if (sMainWindow->WindowGetHandle()) ShowWindow(sMainWindow->WindowGetHandle(), SW_SHOWMAXIMIZED);

  if (!D3DU_Init(LIB_ArgOption("refrast", 0) != 0)) {
    LIB_Errorf("Unable to initialize DirectX 8 graphics");
    return false;
  }

  // The folder is read whole, so that any folder the boxes took is taken back.
  CDatString boxPath;
  // When the preference is missing, null is passed.
  DISK_SetBoxPath(ED_PrefGetText("LastFileBoxPath", boxPath) ? *boxPath : nullptr);
  // The workspace's path is read whole: a cut one would name another file.
  CDatString path;
  // The workspace reopens only when UseLastWorkspace is nonzero and LastWorkspace was found.
  if (ED_PrefGetDword("UseLastWorkspace", 0) != 0 && ED_PrefGetText("LastWorkspace", path))
    sMainWindow->WorkspaceOpen(*path);
  sMainWindow->MainSetTickBackground(ED_PrefGetDword("TickBackground", 0) != 0);
  return true;
}

bool ED_Tick() {
  // The host may tick before init or after shut-down.
  if (!sMainWindow) return true;
  if (!sMainWindow->MainIsActive() || sMainWindow->MainIsMinimised()) return true;
  const float dt = TIME_GetDeltaTimeTick();
  if (ROrbWorkspaceFolder* workspace = sMainWindow->MainGetWorkspace()) {
    workspace->OrbWorkspaceTick(dt);
    workspace->OrbWorkspaceFlush(60.0f);
  }
  WEdRenderWindowBase* render = sMainWindow->MainGetRenderWindow();
  // The workspace above has already ticked; the entity and render steps also need a render window
  // that exists and is active.
  if (!render || !render->RenderIsActive()) return true;
  if (WEdEntityWindowBase* entity = sMainWindow->MainGetEntityWindow()) entity->EntityTick(dt);
  render->RenderUpdate(dt);
  render->D3DUWindowInvalidate();
  return true;
}

bool ED_Shutdown() {
  // Direct3D stops even without a main window. The hooks are restored only when a window existed,
  // so a second call only repeats D3DU_Shutdown.
  D3DU_Shutdown();
  if (sMainWindow) {
    WEdMainWindow* window = sMainWindow;
    delete window;
    sMainWindow = nullptr;
    ORB_SetEditorServices(sPreviousServices);
    ORB_SetOkBox(sPreviousOkBox);
    ORB_SetYesNoBox(sPreviousYesNoBox);
    // ED_Init kept no earlier question, so null is set here instead of a saved hook.
    win32::SetFileChangeQuestion(nullptr);
    sPreviousServices = nullptr;
    sPreviousOkBox = nullptr;
    sPreviousYesNoBox = nullptr;
  }
  return true;
}

WEdMainWindow* ED_GetMainWindow() { return sMainWindow; }
WWindow* ED_GetWorkspaceWindow() { return sMainWindow ? sMainWindow->MainGetWorkspaceWindow() : nullptr; }
WWindow* ED_GetEntityWindow() { return sMainWindow ? sMainWindow->MainGetEntityWindow() : nullptr; }
WWindow* ED_GetRenderWindow() { return sMainWindow ? sMainWindow->MainGetRenderWindow() : nullptr; }
IMnuItem* ED_GetMenuRoot() { return sMainWindow ? sMainWindow->MainGetMenuRoot() : nullptr; }

}  // namespace TRV
