// The edit dialog of bone hierarchies ("WOrbBoneHierarchyDialog", template 164 of
// the library): a read-only tree of the bones.
//
// The editor places the dialog in its object window with the edited object as the
// dialog window's context value (WindowSetContext, an RObject* or null), set before
// DialogCreate. When the dialog is made it shows, under one item named after the
// hierarchy, every bone without a parent in slot order, each followed by its
// children as the hierarchy loaded them, all expanded. Each bone's item carries its
// node (ROrbBoneHierarchyNode*) as user data; the top item carries none. The tree
// and its group box follow the dialog's width and height. Nothing in the dialog
// changes the hierarchy: it registers no command handlers. The tree is filled once;
// items of a hierarchy whose data is released while the dialog is up keep their
// now stale node pointers, which nothing here reads.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"
#include "Core/RefPtr.h"

namespace TRV {

class WOrbNodeTreeView;

// The dialog's template and the identifiers of its controls.
enum : uint32_t {
  IDD_ORB_BONE_HIERARCHY = 164,   // 400 x 200 child dialog
  IDC_ORB_NODE_TREE_GROUP = 1044, // group box "Node Tree"
  IDC_ORB_NODE_TREE = 1104,       // the tree of bones
};

// Registers the template in the library's resources (again); true when it was
// taken. Runs once when the library loads.
bool ORB_RegisterBoneHierarchyDialogTemplate();

class WOrbBoneHierarchyDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbBoneHierarchyDialog, WDialogClass)

 public:
  WOrbBoneHierarchyDialog() = default;
  ~WOrbBoneHierarchyDialog() override = default;
  WOrbBoneHierarchyDialog(const WOrbBoneHierarchyDialog&) = delete;
  WOrbBoneHierarchyDialog& operator=(const WOrbBoneHierarchyDialog&) = delete;

  // WM_INITDIALOG binds the controls and fills the tree; then as WDialog's.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  // The tree of bones (named "NodeTree"); null before the dialog is made and after
  // its controls are gone.
  WOrbNodeTreeView* BoneDialogGetNodeTree() const;

 private:
  // Binds the tree and the group box to the dialog's size, then fills the tree
  // from the context object when it is a bone hierarchy.
  void BoneDialogInit();

  CRefPtr mNodeTree;  // the WOrbNodeTreeView, owned by the window tree
};

}  // namespace TRV
