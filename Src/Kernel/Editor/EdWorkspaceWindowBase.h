// The workspace window as the rest of the editor sees it: a modeless dialog that
// can be shown and hidden. The main window makes one with ED_WorkspaceCreateWindow
// when a workspace opens and destroys it when the workspace closes.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"

namespace TRV {

class IMnuItem;

// Registered as "WEdWorkspaceWindowBase"; its class makes no objects by name.
class WEdWorkspaceWindowBase : public WDialog {
  TRV_DECLARE_CLASS(WEdWorkspaceWindowBase, WDialogClass)

 public:
  // Whether the window is shown (not hidden by the View menu or its close box).
  virtual bool WorkspaceIsShown() = 0;
  // Shows the window (making its dialog on first use, owned by the main window) or
  // hides it.
  virtual void WorkspaceShow(bool show) = 0;
};

// A new workspace window placed at (x, y) with an outer size of width x height
// (x and y both 0 keep the dialog's own position; width or height 0 its own size),
// offering the menus below `menuRoot` (may be null), and shown. Null when it cannot
// be made. The caller owns it (delete).
WEdWorkspaceWindowBase* ED_WorkspaceCreateWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                 IMnuItem* menuRoot);

}  // namespace TRV
