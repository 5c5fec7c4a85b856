#include "Editor/EdDialogEditObject.h"

#include "Core/Lib.h"
#include "Core/TabControl.h"
#include "Editor/EdResources.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

bool RegisterEditObjectTemplate(uint32_t id, uint32_t height, DWORD frame) {
  win32::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | frame;
  dialog.cx = 420;
  dialog.cy = short(height);
  dialog.caption = "Edit Object";
  dialog.items = {
      win32::dlg::Control("", int(IDC_ED_EDIT_OBJECT_TABS), WC_TABCONTROLA, WS_TABSTOP, 4, 4, 412,
                          int(height) - 8),
  };
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(id), std::move(dialog));
}

const bool sTemplatesRegistered = RegisterEditObjectTemplate(IDD_ED_EDIT_OBJECT, 231, DS_MODALFRAME) &&
                                  RegisterEditObjectTemplate(IDD_ED_EDIT_OBJECT_RESIZEABLE, 230, WS_THICKFRAME);

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WEdDialogEditObject, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdDialogEditObject)
void WEdDialogEditObject::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_EDIT_OBJECT);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

TRV_IMPLEMENT_CLASS_RECORD(WEdDialogEditObjectResizeable, WEdDialogEditObject, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdDialogEditObjectResizeable)
void WEdDialogEditObjectResizeable::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_EDIT_OBJECT_RESIZEABLE);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

LRESULT WEdDialogEditObject::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG) {
    WTabControl* tabs = new WTabControl;
    tabs->ControlCreate(this, IDC_ED_EDIT_OBJECT_TABS);
    tabs->WindowSetAutoResize(true, true);
    WindowSetMinSize(VVec2(200.0f, 200.0f));
    WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
    return TRUE;
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

WClass* ED_ObjGetDialogClass(bool resizeable) {
  if (resizeable) return WEdDialogEditObjectResizeable::StaticGetClass();
  return WEdDialogEditObject::StaticGetClass();
}

}  // namespace TRV
