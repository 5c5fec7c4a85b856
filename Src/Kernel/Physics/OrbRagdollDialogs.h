// The edit pages of ragdolls in the Edit Object dialog: "Solids"
// (WOrbRagdollSolidsDialog, template 180 of the library) and "Joints"
// (WOrbRagdollJointsDialog, template 181). Their records are registered when the
// library loads and offered by ROrbRagdoll::OrbObjGetEditDialogClass.
//
// The editor gives a page its object as the dialog window's context value
// (WindowSetContext, an RObject* or null) before DialogCreate. When the page is
// made for a ragdoll it binds its list (Physics/OrbRagdollListView.h, named
// "ListView") to the list control, lets it follow the page's width and height, and
// shows the solids or the joints there; for any other object the list stays
// empty. Everything else is the list's.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"

namespace TRV {

class WOrbRagdollListView;

// The pages' templates and their list controls.
enum : uint32_t {
  IDD_ORB_RAGDOLL_SOLIDS = 180,
  IDD_ORB_RAGDOLL_JOINTS = 181,
  IDC_ORB_RAGDOLL_SOLIDS_LIST = 1182,
  IDC_ORB_RAGDOLL_JOINTS_LIST = 1183,
};

// Registers both templates in the library's resources (again); true when both
// were taken. Runs once when the library loads.
bool ORB_RegisterRagdollDialogTemplates();

class WOrbRagdollSolidsDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbRagdollSolidsDialog, WDialogClass)

 public:
  WOrbRagdollSolidsDialog() = default;
  ~WOrbRagdollSolidsDialog() override = default;
  WOrbRagdollSolidsDialog(const WOrbRagdollSolidsDialog&) = delete;
  WOrbRagdollSolidsDialog& operator=(const WOrbRagdollSolidsDialog&) = delete;

  // WM_INITDIALOG makes the list of solids; then as WDialog's.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  // The page's list; null when the page was not made for a ragdoll or is gone.
  WOrbRagdollListView* RagdollPageGetList() const;
};

class WOrbRagdollJointsDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbRagdollJointsDialog, WDialogClass)

 public:
  WOrbRagdollJointsDialog() = default;
  ~WOrbRagdollJointsDialog() override = default;
  WOrbRagdollJointsDialog(const WOrbRagdollJointsDialog&) = delete;
  WOrbRagdollJointsDialog& operator=(const WOrbRagdollJointsDialog&) = delete;

  // WM_INITDIALOG makes the list of joints; then as WDialog's.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  WOrbRagdollListView* RagdollPageGetList() const;
};

}  // namespace TRV
