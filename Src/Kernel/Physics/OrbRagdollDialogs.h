// The edit pages of ragdolls in the Edit Object dialog: "Solids"
// (WOrbRagdollSolidsDialog, template 180 of the library) and "Joints"
// (WOrbRagdollJointsDialog, template 181). Their records are registered when the
// library loads and offered by ROrbRagdoll::OrbObjGetEditDialogClass; the pages
// themselves show nothing of their own yet.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"

namespace TRV {

// The pages' templates.
enum : uint32_t {
  IDD_ORB_RAGDOLL_SOLIDS = 180,
  IDD_ORB_RAGDOLL_JOINTS = 181,
};

class WOrbRagdollSolidsDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbRagdollSolidsDialog, WDialogClass)

 public:
  WOrbRagdollSolidsDialog() = default;
  ~WOrbRagdollSolidsDialog() override = default;
  WOrbRagdollSolidsDialog(const WOrbRagdollSolidsDialog&) = delete;
  WOrbRagdollSolidsDialog& operator=(const WOrbRagdollSolidsDialog&) = delete;
};

class WOrbRagdollJointsDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbRagdollJointsDialog, WDialogClass)

 public:
  WOrbRagdollJointsDialog() = default;
  ~WOrbRagdollJointsDialog() override = default;
  WOrbRagdollJointsDialog(const WOrbRagdollJointsDialog&) = delete;
  WOrbRagdollJointsDialog& operator=(const WOrbRagdollJointsDialog&) = delete;
};

}  // namespace TRV
