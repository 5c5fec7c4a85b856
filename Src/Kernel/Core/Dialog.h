// Dialogs and controls.
//
// A WDialog is a window made from a dialog template; its class record, a
// WDialogClass, names the template and the module holding it. A dialog runs modal
// (DialogCreate returns when it ends, while every registered modeless dialog is
// disabled) or modeless (it is registered with the application loop, which gives it
// keyboard navigation and a DialogTick every idle pass).
//
// A WControl binds an object to one item of its dialog by the item's identifier,
// gives it a name and a tool-tip text, and turns the item's notifications into
// commands to its dialog (such as "%s_Clicked" with the control's name). A control
// object is a child of its dialog in the window tree and is deleted with it; the
// item itself is destroyed with the dialog window, never by the control.
//
// A dialog closed by the user receives "OnWindowClose", whose handler on WWindow's
// class deletes the object: a dialog that does not live on the heap (a modal one
// on the caller's stack) registers its own "OnWindowClose" handler that ends it with
// WindowDestroy and returns false.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/Window.h"

namespace TRV {

// Class record of dialog classes (registered name "WDialogClass"). Dialog classes
// set both fields in their StaticClassInit.
class WDialogClass : public WClass {
  TRV_DECLARE_CLASS(WDialogClass, RClass)

 public:
  WDialogClass() = default;

  // Resource id of the dialog template; 0 = none.
  void DialogClassSetDialogID(uint32_t id) { mDialogID = id; }
  uint32_t DialogClassGetDialogID() const { return mDialogID; }
  // Module holding the template and the icon; null = the application's module.
  void DialogClassSetInstanceHandle(HINSTANCE instance) { mInstance = instance; }
  HINSTANCE DialogClassGetInstanceHandle() const { return mInstance; }

 private:
  uint32_t mDialogID = 0;
  HINSTANCE mInstance = nullptr;
};

// A dialog window (registered name "WDialog"; not made by name).
class WDialog : public WWindow {
  TRV_DECLARE_CLASS(WDialog, WDialogClass)

 public:
  WDialog();
  // Ends or unregisters the dialog as WindowDestroy does.
  ~WDialog() override;

  // Makes the dialog from its class's template under `parent` (null: no owner).
  // Modal: returns when the dialog has ended, true (false when the template cannot
  // be run); the object may have been deleted by then, and nothing of it is touched
  // after the dialog ends. Modeless: false when the dialog cannot be made; else it is
  // registered with the loop (not when the table is full, and then it is never
  // ticked) and true. False at once when the class has no template.
  virtual bool DialogCreate(WWindow* parent, bool modal);
  // Called by the loop on every idle pass for a registered modeless dialog. Nothing.
  virtual void DialogTick();

  // Modal: ends the dialog (EndDialog with 0) without destroying the window, which
  // the system does. Modeless: leaves the loop's table. Then as WWindow's.
  bool WindowDestroy() override;
  // WWindow's; a modeless dialog destroyed from outside also leaves the table.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  // The result of the message being handled, as the dialog reports it to the system
  // (a notification's answer).
  void DialogSetMsgResult(LRESULT result);

  bool DialogIsModal() const { return mModal; }
  // Slot in the loop's modeless dialog table, 0 when not registered.
  uint32_t DialogGetSlot() const { return mDialogSlot; }

  // The dialog procedure given to both ways of making a dialog.
  static INT_PTR CALLBACK StaticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  // Shared by the virtual WindowDestroy and the destructor.
  void DialogRelease();

  uint32_t mDialogSlot = 0;
  bool mModal = false;
};

// A named dialog item (registered name "WControl"; not made by name).
class WControl : public WWindow {
  TRV_DECLARE_CLASS(WControl, WClass)

 public:
  WControl();
  // Releases the item (WControl::WindowDestroy), then as WWindow.
  ~WControl() override;

  // Binds the control to item `id` of `parent`'s dialog and makes it the parent's
  // last child; false for a null parent. True also when the dialog has no such item:
  // the control then has no handle and its operations do nothing.
  virtual bool ControlCreate(WWindow* parent, uint32_t id);
  // A notification code of WM_COMMAND from the item; true when handled. False here.
  virtual bool ControlOnWmCommand(uint32_t code);
  // A WM_NOTIFY from the item; nonzero answers the message, 0 leaves it to the
  // window's OnWmNotify. 0 here.
  virtual LRESULT ControlOnWmNotify(uint32_t code, void* header);
  // The menu key or Shift+F10 while the item has the focus: true when the control
  // answered as it does a right click on the entry the keyboard has reached. False
  // here.
  virtual bool ControlOnKeyboardMenu();

  // Clears the item's user data and forgets the handle, then as WWindow's; the item
  // itself is left to its dialog.
  bool WindowDestroy() override;

  // The name, copied; the commands the control sends are built from it.
  void ControlSetName(const char* name) { mName = name; }
  // "" when empty.
  const char* ControlGetName() const { return *mName; }
  // The tool-tip text: not copied (a literal or a text that outlives the control);
  // null = none.
  void ControlSetToolTip(const char* text) { mToolTip = text; }
  const char* ControlGetToolTip() const { return mToolTip; }

 protected:
  // Sends the item's parent the item's right click (NM_RCLICK) as though the mouse
  // stood at `screen` (screen coordinates): while the click is answered,
  // WIN_GetMenuPoint gives that point. False when the item has no handle or parent.
  bool ControlRightClickAt(POINT screen);
  // As ControlRightClickAt, with the notification `code` (NM_DBLCLK: a double
  // click there).
  bool ControlClickAt(POINT screen, uint32_t code);

 private:
  void ControlRelease();

  CDatString mName;
  const char* mToolTip = nullptr;
};

// Where a context menu belongs, in screen coordinates: while a control answers the
// keyboard's menu request, the point of the entry it answers for; otherwise the
// mouse cursor. False when the cursor cannot be read.
bool WIN_GetMenuPoint(POINT* point);

}  // namespace TRV
