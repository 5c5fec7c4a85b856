/*
 * Registers the workspace window's dialog template (a resizable popup with one tree control)
 * during static initialisation, and binds the window class to it. The close command only hides the
 * window. On WM_INITDIALOG the window makes its WEdMainWorkspaceTreeView child and fills it from
 * the open workspace. ED_WorkspaceCreateWindow makes a window and shows it at once, which is what
 * makes the dialog and its tree.
 */
#include "Editor/EdWorkspaceWindow.h"

#include "Core/Lib.h"
#include "Core/WinApp.h"
#include "Editor/EdModeless.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceTreeView.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

bool RegisterWorkspaceWindowTemplate() {
  win32::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  dialog.cx = 200;
  dialog.cy = 400;
  dialog.caption = "Workspace";
  dialog.items = {
      win32::dlg::Control("", int(IDC_ED_WORKSPACE_TREE), WC_TREEVIEWA,
                          TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP,
                          0, 0, 200, 400),
  };
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ED_WORKSPACE_WINDOW), std::move(dialog));
}

// Registration runs during static initialisation, before any dialog is made from this template;
// the constant exists only to force the call.
const bool sEdWorkspaceWindowTemplateRegistered = RegisterWorkspaceWindowTemplate();

}  // namespace

TRV_IMPLEMENT_ABSTRACT_CLASS(WEdWorkspaceWindowBase, WDialog, WDialogClass)

TRV_IMPLEMENT_CLASS_RECORD(WEdWorkspaceWindow, WEdWorkspaceWindowBase, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdWorkspaceWindow)
void WEdWorkspaceWindow::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_WORKSPACE_WINDOW);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // The window lives as long as the workspace: its close box only hides it.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    static_cast<WEdWorkspaceWindow*>(object)->WorkspaceShow(false);
    return false;
  });
}

WEdWorkspaceWindow::WEdWorkspaceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height, IMnuItem* menuRoot)
    : mX(x), mY(y), mWidth(width), mHeight(height), mMenuRoot(menuRoot) {}

WEdMainWorkspaceTreeView* WEdWorkspaceWindow::WorkspaceGetTreeView() {
  // The first child window that is a WEdMainWorkspaceTreeView; null until WM_INITDIALOG has made
  // it.
  for (TDatTreeIter<WWindow> child(this); child; ++child)
    if (WEdMainWorkspaceTreeView* tree = ObjCast<WEdMainWorkspaceTreeView>(*child)) return tree;
  return nullptr;
}

LRESULT WEdWorkspaceWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG) {
    WEdMainWorkspaceTreeView* tree = new WEdMainWorkspaceTreeView(mMenuRoot);
    tree->ControlCreate(this, IDC_ED_WORKSPACE_TREE);
    // A null start with no flags fills from the open workspace, objects included, with no filter.
    tree->WorkspaceTreeCreate(nullptr, 0, nullptr);
    tree->WindowSetAutoResize(true, true);
    WindowSetMinSize(VVec2(100.0f, 100.0f));
    // The base runs after the tree exists so it sees the control; returning TRUE lets Windows give
    // the default focus.
    WEdWorkspaceWindowBase::WindowProc(hwnd, msg, wParam, lParam, callDefault);
    return TRUE;
  }
  return WEdWorkspaceWindowBase::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

// mShown keeps what ED_ShowModeless answers, not the request.
void WEdWorkspaceWindow::WorkspaceShow(bool show) { mShown = ED_ShowModeless(this, show, mX, mY, mWidth, mHeight); }

WEdWorkspaceWindowBase* ED_WorkspaceCreateWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                 IMnuItem* menuRoot) {
  WEdWorkspaceWindow* window = new WEdWorkspaceWindow(x, y, width, height, menuRoot);
  window->WorkspaceShow(true);
  return window;
}

}  // namespace TRV
