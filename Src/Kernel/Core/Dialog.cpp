/*
 * Dialog windows are built from the resource template named by their class record's dialog ID, and
 * controls bind to items of such dialogs. DialogCreate runs the dialog modal through
 * DialogBoxParamA or modeless through CreateDialogParamA, passing `this` as the creation
 * parameter. On WM_INITDIALOG, StaticDialogProc attaches the object to the handle, then forwards
 * messages to the object's WindowProc. A modeless dialog holds a slot in the application's dialog
 * table, returned by DialogRelease or on WM_NCDESTROY; a modal one is ended with EndDialog.
 * ControlClickAt publishes a screen point that WIN_GetMenuPoint reads while the notification is
 * handled.
 */
#include "Core/Dialog.h"

#include "Core/Lib.h"
#include "Core/WinApp.h"
#include "win32/Windows.h"

namespace TRV {

// ---- WDialogClass ---------------------------------------------------------------

TRV_IMPLEMENT_CLASS(WDialogClass, WClass, RClass)

// ---- WDialog --------------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WDialog, WWindow, WDialogClass)
TRV_IMPLEMENT_CLASS_NO_NEW(WDialog)
void WDialog::StaticClassInit() {}

WDialog::WDialog() = default;

// The destructor cannot reach WindowDestroy through the virtual table any more, yet
// a dialog deleted by its close handler must still leave the loop's table (or end
// its modal loop) before the window goes.
WDialog::~WDialog() { DialogRelease(); }

bool WDialog::DialogCreate(WWindow* parent, bool modal) {
  WDialogClass* cls = ObjCast<WDialogClass>(GetClass());
  // Without a dialog ID there is no template to load, so nothing is created and no parent is set.
  if (!cls || cls->DialogClassGetDialogID() == 0) return false;
  HINSTANCE instance =
      cls->DialogClassGetInstanceHandle() ? cls->DialogClassGetInstanceHandle() : LIB_GetApplicationHandle();
  LPCSTR name = MAKEINTRESOURCEA(cls->DialogClassGetDialogID());

  // The tree link is made before creation and stays even when creation fails.
  TreeSetParent(parent);
  HWND owner = parent ? parent->WindowGetHandle() : nullptr;

  if (modal) {
    CWinAppDialogsDisabled disabled;
    // This is set before the loop starts, because WindowProc and DialogRelease read it during the
    // loop.
    mModal = true;
    // Returns when the dialog has ended; the object may be gone by then.
    return DialogBoxParamA(instance, name, owner, &WDialog::StaticDialogProc, reinterpret_cast<LPARAM>(this)) != -1;
  }

  mModal = false;
  HWND hwnd = CreateDialogParamA(instance, name, owner, &WDialog::StaticDialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) return false;
  // A zero slot means none is held; DialogRelease and WindowProc test for it.
  mDialogSlot = WIN_AppAddDialog(hwnd);
  return true;
}

void WDialog::DialogTick() {}

void WDialog::DialogRelease() {
  if (mModal) {
    if (HWND hwnd = WindowGetHandle()) {
      // The system destroys the window when its modal loop ends.
      WindowReleaseHandle();
      // The handle is read before it is released because EndDialog still needs it.
      EndDialog(hwnd, 0);
    }
  } else if (mDialogSlot) {
    WIN_AppRemoveDialog(mDialogSlot);
    // Zeroing the slot makes a later call, such as the destructor after WindowDestroy, do nothing.
    mDialogSlot = 0;
  }
}

bool WDialog::WindowDestroy() {
  // The slot or modal loop is given up before the base class destroys the window.
  DialogRelease();
  return WWindow::WindowDestroy();
}

LRESULT WDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  // A modeless dialog destroyed from outside gives its slot back.
  if (msg == WM_NCDESTROY && hwnd == WindowGetHandle() && !mModal && mDialogSlot) {
    WIN_AppRemoveDialog(mDialogSlot);
    mDialogSlot = 0;
  }
  return WWindow::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

void WDialog::DialogSetMsgResult(LRESULT result) {
  // DWLP_MSGRESULT carries a dialog's answer to messages such as WM_NOTIFY, since the procedure's
  // own return value only says whether the message was handled.
  if (HWND hwnd = WindowGetHandle()) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
}

INT_PTR CALLBACK WDialog::StaticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    WWindow* window = reinterpret_cast<WWindow*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    if (window) {
      window->WindowSetHandle(hwnd);
      window->WindowUpdateCurSize();
      WDialogClass* cls = ObjCast<WDialogClass>(window->GetClass());
      // An icon is loaded only when the class names one other than WWindow's, sized as the
      // system's small icon.
      if (cls && cls->WindowClassGetIconID() != WWindow::StaticGetClass()->WindowClassGetIconID()) {
        HINSTANCE instance = cls->DialogClassGetInstanceHandle() ? cls->DialogClassGetInstanceHandle()
                                                                 : LIB_GetApplicationHandle();
        HANDLE icon = LoadImageA(instance, MAKEINTRESOURCEA(cls->WindowClassGetIconID()), IMAGE_ICON,
                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
        if (icon) SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
      }
    }
  }
  if (WWindow* window = WWindow::StaticWindowGetObject(hwnd))
    return window->WindowProc(hwnd, msg, wParam, lParam, false);
  // 0 tells the dialog manager the message was not handled.
  return 0;
}

// ---- WControl -------------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WControl, WWindow, WClass)
TRV_IMPLEMENT_CLASS_NO_NEW(WControl)
void WControl::StaticClassInit() {}

WControl::WControl() = default;

// Releases the item before WWindow's destructor would destroy it: items belong to
// their dialog.
WControl::~WControl() { ControlRelease(); }

bool WControl::ControlCreate(WWindow* parent, uint32_t id) {
  if (!parent) return false;
  TreeSetParent(parent);
  HWND dialog = parent->WindowGetHandle();
  // The handle is null when the parent has no window or no item `id`, yet true is still returned.
  WindowSetHandle(dialog ? GetDlgItem(dialog, int(id)) : nullptr);
  WindowUpdateCurSize();
  return true;
}

bool WControl::ControlOnWmCommand(uint32_t) { return false; }

LRESULT WControl::ControlOnWmNotify(uint32_t, void*) { return 0; }

bool WControl::ControlOnKeyboardMenu() { return false; }

namespace {

// The point a keyboard menu request stands for while it is answered; null otherwise.
const POINT* sKeyboardMenuPoint = nullptr;

}  // namespace

bool WControl::ControlRightClickAt(POINT screen) { return ControlClickAt(screen, uint32_t(NM_RCLICK)); }

bool WControl::ControlClickAt(POINT screen, uint32_t code) {
  HWND hwnd = WindowGetHandle();
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  if (!parent) return false;
  // The header names the control by handle and dialog ID, as if the control had sent the
  // notification.
  NMHDR header{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), UINT(code)};
  // The outer point is saved and restored by the guard, so nested calls each see their own point
  // and the pointer never outlives `screen`.
  const POINT* outer = sKeyboardMenuPoint;
  sKeyboardMenuPoint = &screen;
  struct Restore {
    const POINT* outer;
    ~Restore() { sKeyboardMenuPoint = outer; }
  } restore{outer};
  // SendMessageA returns only after the parent has handled the message, so `screen` stays valid
  // the whole time.
  SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  return true;
}

bool WIN_GetMenuPoint(POINT* point) {
  if (!point) return false;
  // While ControlClickAt's notification is being handled, its point replaces the cursor position.
  if (sKeyboardMenuPoint) {
    *point = *sKeyboardMenuPoint;
    return true;
  }
  return GetCursorPos(point) != FALSE;
}

void WControl::ControlRelease() { WindowReleaseHandle(); }

bool WControl::WindowDestroy() {
  ControlRelease();
  return WWindow::WindowDestroy();
}

}  // namespace TRV
