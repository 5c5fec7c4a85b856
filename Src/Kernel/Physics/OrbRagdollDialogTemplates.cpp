// The ragdoll pages' templates, registered in the Win32 layer's resource table
// under the library's module handle when the library loads.
#include "Core/Lib.h"
#include "Physics/OrbRagdollDialogs.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The templates are in the table before any code of the library can ask for them.
const bool sOrbRagdollDialogTemplatesRegistered = ORB_RegisterRagdollDialogTemplates();

// The two pages differ only in the number of their list.
win32::DialogTemplate PageTemplate(uint32_t listId) {
  win32::DialogTemplate dialog;
  // A page of the editor's object window, which shows it.
  dialog.style = WS_CHILD | DS_CONTROL;
  dialog.cx = 400;
  dialog.cy = 200;
  // The object image list is shared by every list of the editor: the list must
  // never destroy it.
  dialog.items = {win32::dlg::Control(
      "", int(listId), WC_LISTVIEWA,
      LVS_REPORT | LVS_SINGLESEL | LVS_SHAREIMAGELISTS | WS_BORDER | WS_TABSTOP, 7, 7, 386, 189)};
  return dialog;
}

}  // namespace

bool ORB_RegisterRagdollDialogTemplates() {
  HINSTANCE module = LIB_GetLibraryHandle();
  bool ok = win32::RegisterDialogTemplate(module, int(IDD_ORB_RAGDOLL_SOLIDS), PageTemplate(IDC_ORB_RAGDOLL_SOLIDS_LIST));
  ok = win32::RegisterDialogTemplate(module, int(IDD_ORB_RAGDOLL_JOINTS), PageTemplate(IDC_ORB_RAGDOLL_JOINTS_LIST)) &&
       ok;
  return ok;
}

}  // namespace TRV
