// The bone hierarchy dialog's template, registered in the Win32 layer's resource
// table under the library's module handle when the library loads.
#include "Core/Lib.h"
#include "Orb/OrbBoneHierarchyDialog.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The template is in the table before any code of the library can ask for it.
const bool sOrbBoneHierarchyDialogTemplateRegistered = ORB_RegisterBoneHierarchyDialogTemplate();

}  // namespace

bool ORB_RegisterBoneHierarchyDialogTemplate() {
  namespace dlg = win32::dlg;
  win32::DialogTemplate dialog;
  // A page of the editor's object window, which shows it.
  dialog.style = WS_CHILD | DS_CONTROL;
  dialog.cx = 400;
  dialog.cy = 200;
  dialog.items = {
      dlg::GroupBox("Node Tree", int(IDC_ORB_NODE_TREE_GROUP), 7, 7, 386, 186),
      dlg::Control("", int(IDC_ORB_NODE_TREE), WC_TREEVIEWA,
                   TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 14,
                   19, 372, 167),
  };
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ORB_BONE_HIERARCHY), std::move(dialog));
}

}  // namespace TRV
