// The studio's top-level window: the menu bar of the library's menu 124, the open
// workspace with its three windows (workspace, entity, render), the menu tree read
// from the menu file, and the workspace life cycle (new, open, close) with the
// layout of the three windows kept per workspace in the section "Editor" of its
// file.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Window.h"

namespace TRV {

class IMnuItem;
class ROrbWorkspaceFolder;
class WEdEntityWindowBase;
class WEdRenderWindowBase;
class WEdWorkspaceWindowBase;

// Registered as "WEdMainWindow".
class WEdMainWindow : public WWindow {
  TRV_DECLARE_CLASS(WEdMainWindow, WClass)

 public:
  // The filter and default extension of the workspace file dialogs.
  static constexpr const char* kWorkspaceFilter = "Torva Workspace (*.tws);*.tws;";
  static constexpr const char* kWorkspaceExtension = "tws";
  // The title and proposed name of File > New Workspace's save box.
  static constexpr const char* kNewWorkspaceTitle = "New Workspace";
  static constexpr const char* kNewWorkspaceName = "Noname.tws";

  // Loads the menu file "<short application name>.mnu" from the working folder; a
  // file that does not load leaves no menu tree and logs a warning.
  WEdMainWindow();
  // Closes the workspace (its layout saved, nothing else), frees the menu tree, then
  // destroys the window.
  ~WEdMainWindow() override;
  WEdMainWindow(const WEdMainWindow&) = delete;
  WEdMainWindow& operator=(const WEdMainWindow&) = delete;

  // Follows minimising, the application's activation (ticking and the system's
  // full-window dragging) and sets the menu bar's checks and enabling when the user
  // opens it.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  // The commands of menu 124; false for any other.
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // Opens the workspace file at `path` with its three windows placed as last left,
  // after closing the open one. A window whose kept placement is missing or unusable
  // (no size, or not on the screen) gets a default place below the menu bar, beside
  // the others rather than over them; a window with a sound one is not moved. When the open workspace has unsaved changes (and is
  // not read-only) the user is asked first; No keeps it open and gives false. True
  // when the new workspace is open; a file that does not load is logged and leaves
  // no workspace, and WorkspaceGetOpenFailure says why.
  bool WorkspaceOpen(const char* path);
  // Why the last WorkspaceOpen or WorkspaceNew gave false, in words for a box; ""
  // after a success, and when the user declined or cancelled.
  const char* WorkspaceGetOpenFailure() const { return *mOpenFailure; }
  // Which question of the last WorkspaceOpen's reading of the workspace file was
  // answered No, ending it, in words; "" when none was (see
  // ROrbWorkspaceFolder::OrbWorkspaceGetLoadDeclined).
  const char* WorkspaceGetOpenDeclined() const { return *mOpenDeclined; }
  // Runs the New Workspace dialog for the file at `path`, then (asking about unsaved
  // changes as WorkspaceOpen does) closes the open workspace, writes the new file and
  // opens it. False for a null path, when the dialog is cancelled or the question
  // answered No (the open workspace stays), else the result of the open.
  bool WorkspaceNew(const char* path);
  // Saves the layout, destroys the three windows and the workspace (modified objects
  // are not saved) and puts back the plain caption. True. A layout that could not
  // be saved is logged and, with `sayFailure`, said in an OK box "Close Workspace"
  // naming the file and why (not after the person's own No to replacing another
  // program's change); WorkspaceGetCloseFailure keeps why.
  bool WorkspaceClose(bool sayFailure = true);
  // Why the last WorkspaceClose or WorkspaceSaveLayout could not save the layout;
  // "" when it was saved or there was nothing to save.
  const char* WorkspaceGetCloseFailure() const { return *mCloseFailure; }
  // Rewrites the workspace file and writes the positions and sizes of the three
  // windows into its section "Editor", in one save. False without a workspace, for
  // one whose opening did not end (memory ran out, a window could not be made: its
  // windows never took the kept placement, and the file is left as it is), or when
  // the file cannot be written (WorkspaceGetCloseFailure then says why).
  bool WorkspaceSaveLayout();
  // Whether the open workspace may be closed: true without one, when it has no
  // unsaved changes, when it is read-only, or when the user says Yes to the
  // question "Close Workspace".
  bool WorkspaceConfirmClose();
  // The item's checked state in the window's menu as the last menu-loop start left
  // it; false without a menu or such an item.
  bool MenuItemIsChecked(uint32_t command);

  IMnuItem* MainGetMenuRoot() const { return mMenuRoot; }
  ROrbWorkspaceFolder* MainGetWorkspace() const { return mWorkspace; }
  WEdWorkspaceWindowBase* MainGetWorkspaceWindow() const { return mWorkspaceWindow; }
  WEdEntityWindowBase* MainGetEntityWindow() const { return mEntityWindow; }
  WEdRenderWindowBase* MainGetRenderWindow() const { return mRenderWindow; }
  // The editor ticks only while active and not minimised.
  bool MainIsActive() const { return mActive; }
  bool MainIsMinimised() const { return mMinimised; }
  bool MainGetTickBackground() const { return mTickBackground; }
  void MainSetTickBackground(bool on) { mTickBackground = on; }
  // Whether the exit would drop changes: a workspace is open, modified and not
  // read-only.
  bool MainHasUnsavedChanges() const;
  // The exit's question, "Confirm Exit": about the unsaved changes when there are
  // some, else whether to exit at all. True for Yes.
  bool MainConfirmExit();
  // Whether File > Exit (or the window's close) was confirmed: the workspace is
  // closed and the application loop ends after this pass.
  bool MainHasExited() const { return mExited; }

 private:
  // The exit: asks, then closes the workspace and ends the application loop.
  void MainExit();
  void MainActivateApp(bool active);
  void MainInitMenu(HMENU menu);

  IMnuItem* mMenuRoot = nullptr;                      // owned; null when the file did not load
  ROrbWorkspaceFolder* mWorkspace = nullptr;          // owned; null when none is open
  WEdWorkspaceWindowBase* mWorkspaceWindow = nullptr; // owned; exists while a workspace is open
  WEdEntityWindowBase* mEntityWindow = nullptr;       // owned
  WEdRenderWindowBase* mRenderWindow = nullptr;       // owned
  bool mWorkspaceLaidOut = false;  // the open workspace's windows took their placement: its opening ended
  CDatString mOpenFailure;         // why the last open or new workspace failed; "" when it did not
  CDatString mOpenDeclined;        // see WorkspaceGetOpenDeclined
  CDatString mCloseFailure;        // see WorkspaceGetCloseFailure
  bool mDragSetting = false;    // the editor switched full-window dragging off
  bool mActive = true;
  bool mMinimised = false;
  bool mTickBackground = false; // keep ticking while the application is in the background
  bool mExited = false;         // the exit was confirmed
};

}  // namespace TRV
