/*
 * Builds the main window's menu bar and icon during static initialisation, registers the window
 * class with them, and runs the editor's top-level window. It tracks minimising and the
 * application's activation, and sets the menu's checks and greying each time the menu opens. It
 * dispatches the menu commands to the workspace life cycle (WorkspaceNew, WorkspaceOpen,
 * WorkspaceClose) and to the three workspace windows. The View toggles read back the checks that
 * MainInitMenu last set. File > Exit and the close box both end in MainExit, and the destructor
 * closes the workspace again without its failure box.
 */
#include "Editor/EdMainWindow.h"

#include <vector>

#include "Core/DiskBox.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/LogBox.h"
#include "Core/Mem.h"
#include "Core/WinApp.h"
#include "Editor/EdDlgPreferences.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceWindowBase.h"
#include "Editor/MnuItem.h"
#include "Orb/OrbWorkspace.h"
#include "View/EdRenderWindowBase.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The menu bar and the icon of the main window.
bool RegisterMainWindowResources() {
  using Item = win32::MenuTemplateItem;
  // An item with only its text and command id set; popup below fills the item's children instead
  // of an id.
  const auto command = [](const char* text, UINT id) {
    Item item;
    item.text = text;
    item.id = id;
    return item;
  };
  const auto popup = [](const char* text, std::vector<Item> items) {
    Item item;
    item.text = text;
    item.items = std::move(items);
    return item;
  };
  // One item with only the separator flag set, copied into the File menu at each place it appears.
  Item separator;
  separator.flags = MF_SEPARATOR;
  const std::vector<Item> menu = {
      popup("&File", {command("&New Workspace", ID_ED_NEW_WORKSPACE), command("&Open Workspace", ID_ED_OPEN_WORKSPACE),
                      command("&Close Workspace", ID_ED_CLOSE_WORKSPACE), separator,
                      command("&Preferences", ID_ED_PREFERENCES), separator, command("E&xit", ID_ED_EXIT)}),
      popup("&View", {command("&Workspace Window", ID_ED_WORKSPACE_WINDOW),
                      command("&Entity Window", ID_ED_ENTITY_WINDOW), command("&Render Window", ID_ED_RENDER_WINDOW),
                      command("&Log Window", ID_ED_LOG_WINDOW), command("&Memory Usage", ID_ED_MEMORY_USAGE)}),
      popup("&Help", {command("&About Torva Studio", ID_ED_ABOUT)}),
  };
  // A white "T" on dark blue.
  const std::vector<COLORREF> icon = win32::PixelsFromArt(
      {
          "################",
          "################",
          "##............##",
          "##............##",
          "######....######",
          "######....######",
          "######....######",
          "######....######",
          "######....######",
          "######....######",
          "######....######",
          "######....######",
          "######....######",
          "######....######",
          "################",
          "################",
      },
      {{'#', RGB(0x20, 0x30, 0x80)}, {'.', RGB(0xFF, 0xFF, 0xFF)}});
  // Both resources go into the library's module, the same handle StaticClassInit gives the class
  // as its menu instance, so the class's menu id is found there.
  HMODULE module = LIB_GetLibraryHandle();
  // The menu's result is kept rather than joined with && first, so a failed menu still lets the
  // icon be registered; the result is true only when both succeed.
  const bool menuOk = win32::RegisterMenuResource(module, int(IDR_ED_MAIN_MENU), menu);
  return win32::RegisterIconResource(module, int(IDI_ED_MAIN), 16, 16, icon) && menuOk;
}

// Runs the registration during this file's static initialisation; the flag is not read in this
// file.
const bool sResourcesRegistered = RegisterMainWindowResources();

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WEdMainWindow, WWindow, WClass)
TRV_IMPLEMENT_CLASS_NEW(WEdMainWindow)
void WEdMainWindow::StaticClassInit() {
  sClass->WindowClassSetStyle(CS_DBLCLKS);
  sClass->WindowClassSetBackgroundBrush(DKGRAY_BRUSH);
  sClass->WindowClassSetMenuID(IDR_ED_MAIN_MENU);
  sClass->WindowClassSetIconID(IDI_ED_MAIN);
  sClass->WindowClassSetMenuInstance(LIB_GetLibraryHandle());
  // The main window outlives its close box: ED_Shutdown destroys it.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    static_cast<WEdMainWindow*>(object)->MainExit();
    // MainExit either returns at a No or only requests the quit, so the window is never destroyed
    // here.
    return false;
  });
}

WEdMainWindow::WEdMainWindow() {
  CDatString file;
  file.Setf("%s.mnu", LIB_GetAppName(false));
  mMenuRoot = MNU_LoadMenu(*file);
  // mMenuRoot stays null; the destructor checks for that before freeing.
  if (!mMenuRoot) LOG_Warnf("Unable to load menu file \"%s\"", *file);
}

WEdMainWindow::~WEdMainWindow() {
  // Nobody is left to answer a box: a layout not saved is logged, and a question
  // cut off for want of an answer (a scripted run's) does not end the program.
  try {
    // Passing false keeps the layout's failure box away, and WorkspaceConfirmClose is not called,
    // so unsaved object changes go without a question.
    WorkspaceClose(false);
  } catch (...) {
    LOG_Warnf("The workspace closed without its layout: a box on the way was left unanswered");
  }
  // Freed with MnuDestroy after the workspace has closed.
  if (mMenuRoot) mMenuRoot->MnuDestroy();
  mMenuRoot = nullptr;
}

LRESULT WEdMainWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  switch (msg) {
    case WM_SIZE:
      // Any other size kind (restored, maximised) clears the flag, so it follows only the latest
      // WM_SIZE.
      mMinimised = wParam == SIZE_MINIMIZED;
      break;
    case WM_ACTIVATEAPP:
      MainActivateApp(wParam != 0);
      // Returns without calling WWindow::WindowProc, so the base class never sees activation
      // changes.
      return 0;
    case WM_INITMENU:
      // wParam is the menu's handle; once the checks are set, the message still reaches the base
      // class.
      MainInitMenu(reinterpret_cast<HMENU>(wParam));
      break;
    default:
      break;
  }
  return WWindow::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

void WEdMainWindow::MainActivateApp(bool active) {
  if (active) {
    // Dragging a window with its contents would repaint the 3D view all the way.
    mDragSetting = false;
    BOOL dragFull = FALSE;
    // Only a system that had full-window dragging on is changed and remembered; one that had it
    // off is left alone, and deactivation then restores nothing.
    if (SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &dragFull, 0) && dragFull) {
      // Without SPIF_UPDATEINIFILE the user profile is not updated; SPIF_SENDCHANGE broadcasts the
      // change to other windows.
      SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, 0, nullptr, SPIF_SENDCHANGE);
      mDragSetting = true;
    }
    mActive = true;
    return;
  }
  // Dragging goes back on only if this window switched it off.
  if (mDragSetting) {
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, 1, nullptr, SPIF_SENDCHANGE);
    mDragSetting = false;
  }
  // With mTickBackground false, switching to another program makes MainIsActive false; with it
  // true, the editor stays active.
  mActive = mTickBackground;
}

void WEdMainWindow::MainInitMenu(HMENU menu) {
  if (!menu) return;
  const auto check = [menu](uint32_t command, bool on) {
    CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
  };
  const auto enable = [menu](uint32_t command, bool on) {
    EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  check(ID_ED_LOG_WINDOW, WIN_LogBox(false, true));
  check(ID_ED_WORKSPACE_WINDOW, mWorkspaceWindow && mWorkspaceWindow->WorkspaceIsShown());
  check(ID_ED_ENTITY_WINDOW, mEntityWindow && mEntityWindow->EntityIsShown());
  check(ID_ED_RENDER_WINDOW, mRenderWindow && mRenderWindow->RenderIsShown());
  // With no workspace, New and Open are enabled and Close and the three window toggles greyed;
  // once one is open, the reverse. Log Window and Memory Usage are not touched here.
  const bool open = mWorkspace != nullptr;
  enable(ID_ED_NEW_WORKSPACE, !open);
  enable(ID_ED_OPEN_WORKSPACE, !open);
  enable(ID_ED_CLOSE_WORKSPACE, open);
  enable(ID_ED_WORKSPACE_WINDOW, open);
  enable(ID_ED_ENTITY_WINDOW, open);
  enable(ID_ED_RENDER_WINDOW, open);
}

bool WEdMainWindow::MenuItemIsChecked(uint32_t command) {
  HMENU menu = WindowGetHandle() ? GetMenu(WindowGetHandle()) : nullptr;
  if (!menu) return false;
  const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
  // GetMenuState returns UINT(-1) for an item that does not exist; without this check its all-ones
  // value would read as checked.
  return state != UINT(-1) && (state & MF_CHECKED) != 0;
}

bool WEdMainWindow::OnWmCommand(uint32_t id, WWindow*, uint32_t) {
  switch (id) {
    case ID_ED_NEW_WORKSPACE:
      if (const char* path = DISK_SaveBox(kWorkspaceFilter, kNewWorkspaceTitle, kWorkspaceExtension, kNewWorkspaceName)) {
        const CDatString chosen(path);
        // The box appears only when there is a reason: a cancelled dialog or a declined question
        // leaves WorkspaceGetOpenFailure empty, and nothing is shown.
        if (!WorkspaceNew(*chosen) && *WorkspaceGetOpenFailure())
          WIN_OkBox("New Workspace", "Unable to open workspace \"%s\"\nReason: %s", *chosen, WorkspaceGetOpenFailure());
      }
      return true;
    case ID_ED_OPEN_WORKSPACE:
      if (const char* path = DISK_OpenBox(kWorkspaceFilter, "Open Workspace", kWorkspaceExtension)) {
        const CDatString chosen(path);
        // The person chose a file: a workspace that does not open is said where
        // they look, not only in the log.
        if (!WorkspaceOpen(*chosen) && *WorkspaceGetOpenFailure())
          WIN_OkBox("Open Workspace", "Unable to open workspace \"%s\"\nReason: %s", *chosen,
                    WorkspaceGetOpenFailure());
      }
      return true;
    case ID_ED_CLOSE_WORKSPACE:
      // A No to the unsaved-changes question leaves the workspace open.
      if (WorkspaceConfirmClose()) WorkspaceClose();
      return true;
    case ID_ED_PREFERENCES:
      WEdDlgPreferences::DialogRun(this);
      return true;
    case ID_ED_EXIT:
      // Goes through the same OnWindowClose handler as the close box, so both share MainExit's
      // question.
      WindowCommandf("OnWindowClose");
      return true;
    case ID_ED_WORKSPACE_WINDOW:
      // The toggle inverts the check set at the last WM_INITMENU, not the window's live state;
      // without a workspace window nothing happens.
      if (mWorkspaceWindow) mWorkspaceWindow->WorkspaceShow(!MenuItemIsChecked(id));
      return true;
    case ID_ED_ENTITY_WINDOW:
      if (mEntityWindow) mEntityWindow->EntityShow(!MenuItemIsChecked(id));
      return true;
    case ID_ED_RENDER_WINDOW:
      if (mRenderWindow) mRenderWindow->RenderShow(!MenuItemIsChecked(id));
      return true;
    case ID_ED_LOG_WINDOW:
      WIN_LogBox(!MenuItemIsChecked(id), false);
      return true;
    case ID_ED_MEMORY_USAGE:
      WIN_OkBox("Memory Usage", "Consumed: %d bytes", int(MEM_GetAlloc()->MemGetTotalSize()));
      return true;
    case ID_ED_ABOUT:
      // The version is printed to two decimals, e.g. 1.5 shows as 1.50.
      WIN_OkBox("About", "%s - Version %.2f", LIB_GetAppName(true), double(LIB_GetAppVersion()));
      return true;
    default:
      // False tells the caller the id was not handled here.
      return false;
  }
}

bool WEdMainWindow::MainHasUnsavedChanges() const {
  // A read-only workspace never counts as unsaved, even when modified.
  return mWorkspace && mWorkspace->OrbItemGetModified() && !mWorkspace->OrbWorkspaceIsReadOnly();
}

bool WEdMainWindow::MainConfirmExit() {
  const char* app = LIB_GetAppName(true);
  if (MainHasUnsavedChanges())
    return WIN_YesNoBox("Confirm Exit",
                        "You have unsaved changes in this workspace.\n\n"
                        "Are you sure you want to close \"%s\" and exit %s?",
                        mWorkspace->OrbItemGetName(), app);
  return WIN_YesNoBox("Confirm Exit", "Are you sure you want to exit %s?", app);
}

void WEdMainWindow::MainExit() {
  if (!MainConfirmExit()) return;
  // Stores the file boxes' current folder under "LastFileBoxPath" before the workspace closes.
  ED_PrefSetString("LastFileBoxPath", DISK_GetBoxPath());
  // With its default argument the close shows a layout failure box; unsaved changes were already
  // covered by MainConfirmExit's question.
  WorkspaceClose();
  // Puts the drag setting back and lets the active flag follow the deactivation.
  if (WindowGetHandle()) SendMessageA(WindowGetHandle(), WM_ACTIVATEAPP, FALSE, 0);
  // Set before the quit request, so MainHasExited is true for the rest of this pass.
  mExited = true;
  WIN_AppRequestQuit();
}

}  // namespace TRV
