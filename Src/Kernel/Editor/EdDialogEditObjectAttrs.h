// The "Attributes" page of the Edit Object dialog ("WEdDialogEditObjectAttrs",
// template 160: a child page holding one list view, 1042). Its context is the
// object edited (WindowSetContext, set before the page is created); when that is
// an ROrbObject the page shows its attribute table in a WEdAttrListView named
// "ListView" that follows the page's size.
//
// Application thread only.
#pragma once

#include "Core/Dialog.h"

namespace TRV {

class WEdAttrListView;

class WEdDialogEditObjectAttrs : public WDialog {
  TRV_DECLARE_CLASS(WEdDialogEditObjectAttrs, WDialogClass)

 public:
  WEdDialogEditObjectAttrs() = default;
  WEdDialogEditObjectAttrs(const WEdDialogEditObjectAttrs&) = delete;
  WEdDialogEditObjectAttrs& operator=(const WEdDialogEditObjectAttrs&) = delete;

  // WM_INITDIALOG makes the list when the context is an object; then as WDialog's.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  // The page's list; null when the context was no object.
  WEdAttrListView* AttrPageGetList() const { return mList; }

 private:
  WEdAttrListView* mList = nullptr;  // a child window of the page, which owns it
};

}  // namespace TRV
