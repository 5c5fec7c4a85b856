/*
 * Registers the Attributes page template when the module loads: a child page holding one
 * report-style, single-selection list view. It also implements the page. When the page initialises
 * with an object as its context, it creates a WEdAttrListView on the list control and hands it the
 * object.
 */
#include "Editor/EdDialogEditObjectAttrs.h"

#include "Core/Lib.h"
#include "Editor/EdAttrListView.h"
#include "Editor/EdResources.h"
#include "Orb/OrbObject.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

bool RegisterAttrsTemplate() {
  win32::DialogTemplate dialog;
  // WS_CHILD with DS_CONTROL lets the page sit inside the tab control, and lets Tab move into and
  // out of it as part of the parent dialog.
  dialog.style = WS_CHILD | DS_CONTROL;
  dialog.cx = 400;
  dialog.cy = 200;
  dialog.items = {
      win32::dlg::Control("", int(IDC_ED_ATTR_LIST), WC_LISTVIEWA,
                          LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, 0, 0, 400, 200),
  };
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ED_EDIT_OBJECT_ATTRS), std::move(dialog));
}

const bool sEdDialogEditObjectAttrsTemplateRegistered = RegisterAttrsTemplate();

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WEdDialogEditObjectAttrs, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdDialogEditObjectAttrs)
void WEdDialogEditObjectAttrs::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_EDIT_OBJECT_ATTRS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // Rows keep the table's order: a click on a column header sorts nothing.
  sClass->WindowClassRegisterCommandHandler("ListView_ColumnClick", [](RObject*, uint32_t, char**) { return false; });
}

LRESULT WEdDialogEditObjectAttrs::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  // Only the page's own window's WM_INITDIALOG creates the list, so it is created at most once for
  // that window.
  if (msg == WM_INITDIALOG && hwnd == WindowGetHandle()) {
    if (ROrbObject* object = ObjCast<ROrbObject>(static_cast<RObject*>(WindowGetContext()))) {
      mList = new WEdAttrListView;
      mList->ControlCreate(this, IDC_ED_ATTR_LIST);
      // This name is the prefix of the "ListView_ColumnClick" handler registered for the class.
      mList->ControlSetName("ListView");
      mList->WindowSetAutoResize(true, true);
      // The object is handed over last, because the list styles and sizes its columns only once it
      // has a window.
      mList->AttrListSetObject(object);
    }
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

}  // namespace TRV
