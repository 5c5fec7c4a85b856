#include "Physics/OrbRagdollDialogs.h"

#include "Core/Lib.h"
#include "Physics/OrbRagdoll.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WOrbRagdollSolidsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbRagdollSolidsDialog)
TRV_IMPLEMENT_CLASS_RECORD(WOrbRagdollJointsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbRagdollJointsDialog)

void WOrbRagdollSolidsDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ORB_RAGDOLL_SOLIDS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  ROrbRagdoll::StaticSetEditDialogClasses(sClass, WOrbRagdollJointsDialog::StaticGetClass());
}

void WOrbRagdollJointsDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ORB_RAGDOLL_JOINTS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

}  // namespace TRV
