#include "Orb/OrbBoneHierarchyDialog.h"

#include "Core/Controls.h"
#include "Core/DatArray.h"
#include "Core/ImageList.h"
#include "Core/Lib.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbImageList.h"
#include "Orb/OrbNodeTreeView.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WOrbBoneHierarchyDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbBoneHierarchyDialog)
void WOrbBoneHierarchyDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ORB_BONE_HIERARCHY);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  ROrbBoneHierarchy::StaticSetEditDialogClass(sClass);
}

LRESULT WOrbBoneHierarchyDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG) BoneDialogInit();
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

WOrbNodeTreeView* WOrbBoneHierarchyDialog::BoneDialogGetNodeTree() const {
  return ObjCast<WOrbNodeTreeView>(mNodeTree.GetObject());
}

void WOrbBoneHierarchyDialog::BoneDialogInit() {
  WOrbNodeTreeView* tree = new WOrbNodeTreeView;
  tree->ControlCreate(this, IDC_ORB_NODE_TREE);
  tree->ControlSetName("NodeTree");
  tree->WindowSetAutoResize(true, true);
  mNodeTree.Set(tree);
  WLabel* group = new WLabel;
  group->ControlCreate(this, IDC_ORB_NODE_TREE_GROUP);
  group->WindowSetAutoResize(true, true);
  if (RWinImageList* images = ORB_GetImageList()) tree->TreeSetImageList(images, false);

  ROrbBoneHierarchy* hierarchy = ObjCast<ROrbBoneHierarchy>(static_cast<RObject*>(WindowGetContext()));
  if (!hierarchy) return;
  tree->TreeDeleteAllItems();
  void* top = tree->NodeTreeAddItem(nullptr, hierarchy->OrbItemGetName(), hierarchy->OrbItemGetImageListIndex(false),
                                    nullptr);
  if (!top) return;

  if (ROrbBoneHierarchyData* data = hierarchy->HierGetData(false)) {
    // The walk is flat, with depths, so that no chain of bones can exhaust the stack.
    TDatArray<ROrbBoneHierarchyNode*> order;
    TDatArray<uint32_t> depths;
    data->HierGetLoadOrder(order, &depths);
    const uint32_t image = ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex();
    // path[d]: the item under which the next bone of depth d goes. A bone's depth is
    // at most one more than the bone before it.
    TDatArray<void*> path;
    path.AddItem(top);
    TDatArray<void*> items;
    for (uint32_t i = 0; i < order.GetCount(); ++i) {
      const uint32_t depth = depths[i];
      if (depth >= path.GetCount()) break;
      path.SetCount(depth + 1);
      void* item = tree->NodeTreeAddItem(path[depth], order[i]->NodeGetName(), image, order[i]);
      if (!item) break;
      path.AddItem(item);
      items.AddItem(item);
    }
    // Expanded once their children are in: an item without children does not open.
    // The deepest first: an item that opens adds its rows to each open item above
    // it, so opening the top first would make a chain of n bones add n * n / 2 times;
    // this way its parent is still closed and the count stops there.
    for (uint32_t i = items.GetCount(); i-- > 0;) tree->TreeExpandItem(items[i]);
  }
  tree->TreeExpandItem(top);
}

}  // namespace TRV
