// The editor's workspace window: the modeless dialog "Workspace" (template 119,
// one tree control) that browses the open workspace. Closing it only hides it.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Editor/EdWorkspaceWindowBase.h"

namespace TRV {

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

 private:
  bool mShown = false;
  uint32_t mX = 0, mY = 0;           // outer position on the screen; both 0: the dialog's own
  uint32_t mWidth = 0, mHeight = 0;  // outer size; either 0: the dialog's own
  IMnuItem* mMenuRoot = nullptr;     // not owned; may be null
};

}  // namespace TRV
