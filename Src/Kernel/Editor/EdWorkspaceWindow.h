// The editor's workspace window: the modeless dialog "Workspace" (template 119,
// one tree control) that browses the open workspace. Closing it only hides it.
// Its tree (Editor/EdWorkspaceTreeView.h) is made with the dialog, so the window
// must be shown first while the workspace it is to follow is open. The Edit Object
// dialogs of the workspace's objects are its children.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Editor/EdWorkspaceWindowBase.h"

namespace TRV {

class WEdMainWorkspaceTreeView;

class WEdWorkspaceWindow : public WEdWorkspaceWindowBase {
  TRV_DECLARE_CLASS(WEdWorkspaceWindow, WDialogClass)

 public:
  WEdWorkspaceWindow() = default;
  // The placement and menus of ED_WorkspaceCreateWindow.
  WEdWorkspaceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height, IMnuItem* menuRoot);
  WEdWorkspaceWindow(const WEdWorkspaceWindow&) = delete;
  WEdWorkspaceWindow& operator=(const WEdWorkspaceWindow&) = delete;

  bool WorkspaceIsShown() override { return mShown; }
  // Showing makes the dialog on first use and places it once, at the stored
  // position and size (see ED_WorkspaceCreateWindow); hiding disables and hides it.
  void WorkspaceShow(bool show) override;

  IMnuItem* WorkspaceGetMenuRoot() const { return mMenuRoot; }
  // The tree; null before the dialog is made.
  WEdMainWorkspaceTreeView* WorkspaceGetTreeView();

  // Initialisation makes the tree on item 1090 with the menus, fills it from the
  // open workspace, lets it follow the dialog's size and keeps the dialog at
  // least 100 x 100 pixels.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

 private:
  bool mShown = false;
  uint32_t mX = 0, mY = 0;           // outer position on the screen; both 0: the dialog's own
  uint32_t mWidth = 0, mHeight = 0;  // outer size; either 0: the dialog's own
  IMnuItem* mMenuRoot = nullptr;     // not owned; may be null
};

}  // namespace TRV
