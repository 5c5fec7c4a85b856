// The Edit Object dialog: the modeless editor of one workspace object, a child of
// the workspace window. The object it edits is its context (WindowSetContext, set
// before the dialog is created); the workspace tree retitles it when the object
// changes and destroys it when the object leaves the workspace.
//
// Two frames share the behaviour: "WEdDialogEditObject" (template 161, fixed size)
// and "WEdDialogEditObjectResizeable" (template 182, a resizable frame), both with
// one tab control (1044) that holds the object's pages.
//
// Application thread only.
#pragma once

#include "Core/Dialog.h"

namespace TRV {

class WTabControl;

class WEdDialogEditObject : public WDialog {
  TRV_DECLARE_CLASS(WEdDialogEditObject, WDialogClass)

 public:
  WEdDialogEditObject() = default;
  WEdDialogEditObject(const WEdDialogEditObject&) = delete;
  WEdDialogEditObject& operator=(const WEdDialogEditObject&) = delete;

  // Initialisation binds the tab control, which follows the dialog's size; when the
  // context is an ROrbObject it adds the object type's own pages (made from the
  // classes the object names, titled by it or "Data") and last the "Attributes"
  // page, each a child of the tab control following its size; a context that is
  // no object leaves the tab control empty. The smallest size the user can drag
  // the dialog to is 200 x 200 pixels.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  // Escape (IDCANCEL) closes the dialog as its close box does: the dialog is gone
  // when this returns true.
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // The tab control of the pages; null before initialisation.
  WTabControl* EditObjectGetTabs() const { return mTabs; }

 private:
  WTabControl* mTabs = nullptr;  // a child window of the dialog, which owns it
};

class WEdDialogEditObjectResizeable : public WEdDialogEditObject {
  TRV_DECLARE_CLASS(WEdDialogEditObjectResizeable, WDialogClass)
};

// The class record of the resizable frame (true) or of the fixed one (false), from
// which the resizable one derives: test a window against ED_ObjGetDialogClass(false)
// to find every Edit Object dialog. Make dialogs through the record's factory.
WClass* ED_ObjGetDialogClass(bool resizeable);

}  // namespace TRV
