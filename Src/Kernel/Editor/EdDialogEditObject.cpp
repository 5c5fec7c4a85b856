/*
 * Registers the Edit Object dialog's two templates and the resizable frame's icon when the module
 * loads, and implements the dialog. Its WM_INITDIALOG creates the tab control and fills it from
 * the context object, with one page per edit-dialog class the object names and then the Attributes
 * page. The fixed and resizable classes differ only in template id and icon. Escape reaches the
 * same close command as the close box.
 */
#include "Editor/EdDialogEditObject.h"

#include <vector>

#include "Core/Lib.h"
#include "Core/TabControl.h"
#include "Editor/EdDialogEditObjectAttrs.h"
#include "Editor/EdResources.h"
#include "Orb/OrbObject.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The tab control is inset 4 dialog units on every side: 412 is 420 - 8, and its height is the
// template's height less 8.
bool RegisterEditObjectTemplate(uint32_t id, uint32_t height, DWORD frame) {
  win32::DialogTemplate dialog;
  // Visible from the start: the dialog is modeless, and nothing else shows it.
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | frame;
  dialog.cx = 420;
  dialog.cy = short(height);
  dialog.caption = "Edit Object";
  dialog.items = {
      win32::dlg::Control("", int(IDC_ED_EDIT_OBJECT_TABS), WC_TABCONTROLA, WS_TABSTOP, 4, 4, 412,
                          int(height) - 8),
  };
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(id), std::move(dialog));
}

// The resizable frame's window icon: a page with a tab, dark on white.
bool RegisterEditObjectIcon() {
  const std::vector<COLORREF> pixels = win32::PixelsFromArt(
      {
          "................",
          ".#####..........",
          ".#...#..........",
          ".##############.",
          ".#............#.",
          ".#.########...#.",
          ".#............#.",
          ".#.######.....#.",
          ".#............#.",
          ".#.#########..#.",
          ".#............#.",
          ".#.#######....#.",
          ".#............#.",
          ".##############.",
          "................",
          "................",
      },
      {{'#', RGB(0x20, 0x30, 0x80)}, {'.', RGB(0xFF, 0xFF, 0xFF)}});
  return win32::RegisterIconResource(LIB_GetLibraryHandle(), int(IDI_ED_EDIT_OBJECT), 16, 16, pixels);
}

const bool sIconRegistered = RegisterEditObjectIcon();

// The && means the resizable template is registered only when the fixed one succeeded.
const bool sEdDialogEditObjectTemplatesRegistered = RegisterEditObjectTemplate(IDD_ED_EDIT_OBJECT, 231, DS_MODALFRAME) &&
                                  RegisterEditObjectTemplate(IDD_ED_EDIT_OBJECT_RESIZEABLE, 230, WS_THICKFRAME);

// Makes `made` (when it is a dialog; anything else is dropped) a page of `tabs`
// showing `object`, following the tab control's size.
void AddPage(WTabControl* tabs, RObject* made, ROrbObject* object, const char* text) {
  // AddPage takes ownership of `made`, so anything that is not a dialog, or a page whose creation
  // fails, is deleted here rather than leaked.
  WDialog* page = ObjCast<WDialog>(made);
  if (!page) {
    delete made;
    return;
  }
  // The context must be set before DialogCreate, because a page reads it in its own WM_INITDIALOG,
  // as the Attributes page does.
  page->WindowSetContext(static_cast<RObject*>(object));
  if (!page->DialogCreate(tabs, false)) {
    delete page;
    return;
  }
  // Only a page whose window exists gets a tab.
  tabs->TabAddItem(page, text);
  page->WindowSetAutoResize(true, true);
}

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
  sClass->WindowClassSetIconID(IDI_ED_EDIT_OBJECT);
}

LRESULT WEdDialogEditObject::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG) {
    // Kept in mTabs for EditObjectGetTabs, and created before any page, because pages are made
    // children of it.
    WTabControl* tabs = mTabs = new WTabControl;
    tabs->ControlCreate(this, IDC_ED_EDIT_OBJECT_TABS);
    tabs->WindowSetAutoResize(true, true);
    if (ROrbObject* object = ObjCast<ROrbObject>(static_cast<RObject*>(WindowGetContext()))) {
      // The type's own pages first, in the type's order, then the attributes.
      const uint32_t count = object->OrbObjGetEditDialogClassCount();
      for (uint32_t i = 0; i < count; ++i) {
        WDialogClass* page = object->OrbObjGetEditDialogClass(i);
        // A null class skips that index without shifting the names of the rest, since each name is
        // fetched with the same index.
        if (!page) continue;
        const char* name = object->OrbObjGetEditDialogName(i);
        AddPage(tabs, page->New(), object, name ? name : "Data");
      }
      AddPage(tabs, new WEdDialogEditObjectAttrs, object, "Attributes");
    }
    WindowSetMinSize(VVec2(200.0f, 200.0f));
    // The base handling runs after the pages exist; TRUE is returned whatever it gives, which lets
    // the system set the default focus.
    WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
    return TRUE;
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

bool WEdDialogEditObject::OnWmCommand(uint32_t id, WWindow* control, uint32_t code) {
  // Every other command keeps the base dialog's handling.
  if (id != IDCANCEL) return WDialog::OnWmCommand(id, control, code);
  // The close handler deletes this dialog: nothing of it is touched afterwards.
  WindowCommandf("OnWindowClose");
  return true;
}

WClass* ED_ObjGetDialogClass(bool resizeable) {
  // Both records come from the two classes above; the resizable one derives from the fixed one.
  if (resizeable) return WEdDialogEditObjectResizeable::StaticGetClass();
  return WEdDialogEditObject::StaticGetClass();
}

}  // namespace TRV
