/*
 * Implements the Solids and Joints edit pages of ragdolls. Each page's class init gives its class
 * the page's template and the library's module handle. The Solids init also registers both classes
 * with ROrbRagdoll. When a page's own window gets WM_INITDIALOG, MakeList binds a list view to the
 * page's list control, but only if the page's context is a ragdoll. RagdollPageGetList later finds
 * that list again through the control's id.
 */
#include "Physics/OrbRagdollDialogs.h"

#include "Core/Lib.h"
#include "Physics/OrbRagdoll.h"
#include "Physics/OrbRagdollListView.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WOrbRagdollSolidsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbRagdollSolidsDialog)
TRV_IMPLEMENT_CLASS_RECORD(WOrbRagdollJointsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbRagdollJointsDialog)

void WOrbRagdollSolidsDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ORB_RAGDOLL_SOLIDS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // Only the Solids page's init registers the pair, so the Joints class is fetched here by
  // StaticGetClass.
  ROrbRagdoll::StaticSetEditDialogClasses(sClass, WOrbRagdollJointsDialog::StaticGetClass());
}

void WOrbRagdollJointsDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ORB_RAGDOLL_JOINTS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

namespace {

// Binds the page's list to its control when the page's object is a ragdoll.
void MakeList(WDialog* page, uint32_t listId, bool jointsMode) {
  // The editor sets this context to the page's object (or null) before DialogCreate.
  RObject* object = static_cast<RObject*>(page->WindowGetContext());
  if (!ObjCast<ROrbRagdoll>(object)) return;
  WOrbRagdollListView* list = new WOrbRagdollListView;
  list->ControlCreate(page, listId);
  list->ControlSetName("ListView");
  list->WindowSetAutoResize(true, true);
  list->ListSetup(object, jointsMode);
}

WOrbRagdollListView* ListOf(const WDialog* page, uint32_t listId) {
  HWND hwnd = page->WindowGetHandle();
  HWND item = hwnd ? GetDlgItem(hwnd, int(listId)) : nullptr;
  // The cast gives null when no list was bound to the control, as on a page whose object is not a
  // ragdoll.
  return item ? ObjCast<WOrbRagdollListView>(WWindow::StaticWindowGetObject(item)) : nullptr;
}

}  // namespace

LRESULT WOrbRagdollSolidsDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  // Only the page's own WM_INITDIALOG makes the list; the same message reaching this procedure for
  // another window is passed on untouched.
  if (msg == WM_INITDIALOG && hwnd == WindowGetHandle()) MakeList(this, IDC_ORB_RAGDOLL_SOLIDS_LIST, false);
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

WOrbRagdollListView* WOrbRagdollSolidsDialog::RagdollPageGetList() const {
  return ListOf(this, IDC_ORB_RAGDOLL_SOLIDS_LIST);
}

LRESULT WOrbRagdollJointsDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG && hwnd == WindowGetHandle()) MakeList(this, IDC_ORB_RAGDOLL_JOINTS_LIST, true);
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

WOrbRagdollListView* WOrbRagdollJointsDialog::RagdollPageGetList() const {
  return ListOf(this, IDC_ORB_RAGDOLL_JOINTS_LIST);
}

}  // namespace TRV
