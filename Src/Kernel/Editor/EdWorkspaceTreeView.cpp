#include "Editor/EdWorkspaceTreeView.h"

#include <cstdlib>
#include <memory>

#include "Core/ImageList.h"
#include "Core/PopupMenu.h"
#include "Editor/EdDialogEditObject.h"
#include "Editor/EdOrbFileCategory.h"
#include "Editor/MnuItem.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbImageList.h"
#include "Orb/OrbObject.h"
#include "Orb/Vss.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The state images of a file's source-control state.
enum : uint32_t {
  kVssNone = 0,           // no source control for the file
  kVssMine = 1,           // checked out to the user
  kVssFree = 2,           // not checked out
  kVssOthers = 3,         // checked out by someone else
};

// Whether `item` is modified, with `leaving` (may be null) counted as gone from
// its parent: a workspace event about an item that is leaving comes while the item
// is still linked, and the folders above must read as they will be without it.
// Only a leaving item that counts as modified changes the folders it is under, and
// the change climbs only as long as each folder on the way loses its last
// modified child, so the answer comes from the kept counts on the way up.
bool ItemIsModified(ROrbTreeItem* item, ROrbTreeItem* leaving) {
  if (!leaving || !ObjCast<ROrbFolder>(item) || !leaving->OrbItemGetModifiedMark()) return item->OrbItemGetModified();
  bool losing = true;  // the child below on the way up loses its mark
  for (ROrbTreeItem* above = leaving->OrbItemGetParent(); above; above = above->OrbItemGetParent()) {
    const bool without = above->OrbItemGetModifiedChildren() > (losing ? 1u : 0u);
    if (above == item) return without;
    losing = losing && !without && ObjCast<ROrbFolder>(above);
  }
  return item->OrbItemGetModified();
}

// The command line that asks whether `line` is unavailable: its command's name
// followed by "_Disabled". The partners take no arguments, and the arguments of
// `line` must not reach a command of the name the line itself names.
CDatString DisabledPartner(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  const char* end = line;
  while (*end && *end != ' ' && *end != '\t') ++end;
  CDatString partner;
  partner.Setf("%.*s_Disabled", int(end - line), line);
  return partner;
}

}  // namespace

// ---- WEdWorkspaceTreeView -----------------------------------------------------------

TRV_IMPLEMENT_CLASS(WEdWorkspaceTreeView, WTreeView, WClass)

bool WEdWorkspaceTreeView::WorkspaceTreeCreate(ROrbTreeItem* start, uint32_t flags, ED_EntryFilter filter) {
  TreeSetImageList(ORB_GetImageList(), false);
  TreeSetImageList(WTreeView::StaticGetCheckImageList(), true);
  WorkspaceTreeFill(start ? start : ED_GetWorkspace(), nullptr, flags, filter);
  return true;
}

void WEdWorkspaceTreeView::WorkspaceTreeFill(ROrbTreeItem* item, void* parentItem, uint32_t flags,
                                             ED_EntryFilter filter) {
  if (!item) return;
  const bool adding = !(flags & ED_FILL_SKIP_START);
  const uint32_t childFlags = flags & ~uint32_t(ED_FILL_SKIP_START);
  if (ObjCast<ROrbFolder>(item)) {
    void* added = nullptr;
    if (adding) {
      if (ObjCast<ROrbWorkspaceFolder>(item)) {
        added = AddItemShowing(parentItem, item);
        if (added) WorkspaceTreeRefreshItem(added, true, true);
      } else {
        added = WorkspaceTreeAddItem(item, parentItem, false);
      }
      // A folder that could not be shown takes its children with it.
      if (!added) return;
    }
    for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it)
      WorkspaceTreeFill(*it, added ? added : parentItem, childFlags, filter);
    if (added) TreeExpandItem(added);
    return;
  }
  if (ROrbFile* file = ObjCast<ROrbFile>(item)) {
    void* added = nullptr;
    if (adding && !(added = WorkspaceTreeAddItem(item, parentItem, false))) return;
    void* below = added ? added : parentItem;
    for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it) WorkspaceTreeFill(*it, below, childFlags, filter);
    if (flags & ED_FILL_ALL_CATEGORIES) {
      for (uint32_t i = 0, n = RClass::StaticGetClassCount(); i < n; ++i) {
        ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(RClass::StaticGetClassIndexed(i));
        if (objectClass && *objectClass->OrbObjClassGetLabelText())
          WorkspaceTreeGetCategoryItem(file, below, objectClass);
      }
    }
    return;
  }
  if (ObjCast<ROrbObject>(item)) {
    if (!adding || (flags & ED_FILL_NO_OBJECTS)) return;
    if (filter && !filter(item)) return;
    WorkspaceTreeAddItem(item, parentItem, false);
  }
}

RObject* WEdWorkspaceTreeView::WorkspaceTreeObjectForItem(void* item) {
  return static_cast<RObject*>(TreeGetItemUserData(item));
}

void* WEdWorkspaceTreeView::WorkspaceTreeItemForObject(RObject* object) {
  if (!object) return nullptr;
  if (ObjCast<ROrbTreeItem>(object)) {
    // Every workspace item the view shows went through AddItemShowing.
    void* found = nullptr;
    uint32_t shown = 0;
    auto [it, end] = mItemsByData.equal_range(object);
    while (it != end) {
      if (TreeGetItemUserData(it->second) != object) {
        it = mItemsByData.erase(it);
        continue;
      }
      found = it->second;
      ++shown;
      ++it;
    }
    if (shown <= 1) return found;
    // Shown more than once: the first in the tree's order, as below.
  }
  // Category nodes show their class under every file. Depth first without
  // recursion: down to the first child, else on to the next sibling of the item or
  // of the nearest ancestor that has one.
  void* item = TreeGetChildItem(nullptr);
  while (item) {
    if (WorkspaceTreeObjectForItem(item) == object) return item;
    if (void* child = TreeGetChildItem(item)) {
      item = child;
      continue;
    }
    while (item) {
      if (void* next = TreeGetNextSiblingItem(item)) {
        item = next;
        break;
      }
      item = TreeGetParentItem(item);
    }
  }
  return nullptr;
}

void* WEdWorkspaceTreeView::AddItemShowing(void* parentItem, RObject* data) {
  void* added = TreeAddItem(parentItem);
  if (!added) return nullptr;
  TreeSetItemUserData(added, data);
  if (ObjCast<ROrbTreeItem>(data)) mItemsByData.emplace(data, added);
  return added;
}

void WEdWorkspaceTreeView::DeleteItem(void* item) {
  // The subtree depth first without recursion, never leaving it.
  void* at = item;
  while (at) {
    for (auto [it, end] = mItemsByData.equal_range(WorkspaceTreeObjectForItem(at)); it != end; ++it)
      if (it->second == at) {
        mItemsByData.erase(it);
        break;
      }
    if (void* child = TreeGetChildItem(at)) {
      at = child;
      continue;
    }
    void* next = nullptr;
    for (; at != item && !(next = TreeGetNextSiblingItem(at)); at = TreeGetParentItem(at)) {}
    at = next;
  }
  TreeDeleteItem(item);
}

LRESULT WEdWorkspaceTreeView::ControlOnWmNotify(uint32_t code, void* header) {
  if (code == TVN_DELETEITEMA && header) {
    const NMTREEVIEWA* notify = static_cast<const NMTREEVIEWA*>(header);
    RObject* data = reinterpret_cast<RObject*>(notify->itemOld.lParam);
    for (auto [it, end] = mItemsByData.equal_range(data); it != end; ++it)
      if (it->second == static_cast<void*>(notify->itemOld.hItem)) {
        mItemsByData.erase(it);
        break;
      }
  }
  return WTreeView::ControlOnWmNotify(code, header);
}

CDatString WEdWorkspaceTreeView::WorkspaceTreeGetItemText(void* item) {
  RObject* data = item ? WorkspaceTreeObjectForItem(item) : nullptr;
  CDatString text;
  if (!data) return text;
  if (ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(data)) {
    const char* label = objectClass->OrbObjClassGetLabelText();
    text.Set(*label ? label : "Unknown");
  } else if (ROrbObject* object = ObjCast<ROrbObject>(data)) {
    ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(object->GetClass());
    if (objectClass && *objectClass->OrbObjClassGetLabelText())
      text.Set(object->OrbItemGetName());
    else
      text.Setf("%s'%s'", object->OrbObjGetTypeName(), object->OrbItemGetName());
  } else if (ROrbTreeItem* treeItem = ObjCast<ROrbTreeItem>(data)) {
    text.Set(treeItem->OrbItemGetName());
  }
  return text;
}

bool WEdWorkspaceTreeView::WorkspaceTreeRefreshItem(void* item, bool text, bool image) {
  return RefreshItem(item, text, image, nullptr);
}

bool WEdWorkspaceTreeView::RefreshItem(void* item, bool text, bool image, ROrbTreeItem* leaving) {
  RObject* data = item ? WorkspaceTreeObjectForItem(item) : nullptr;
  if (!data) return false;
  CDatString checkouts;
  if (image) {
    // An expanded folder keeps its open picture.
    TreeSetItemImage(item, TreeGetItemImageExpanded(item, TreeIsItemExpanded(item)), false);
    uint32_t state = kVssNone;
    if (ROrbFile* file = ObjCast<ROrbFile>(data)) {
      if (WorkspaceTreeShouldUseVSS()) {
        if (RVssFile* vss = file->OrbFileCreateVssFile()) {
          bool mine = false;
          if (!vss->VssFileIsCheckedOut(&mine)) {
            state = kVssFree;
          } else if (mine) {
            state = kVssMine;
          } else {
            state = kVssOthers;
            TDatArray<RVssFile::SCheckout> records;
            const uint32_t count = vss->VssFileGetCheckoutInfo(records);
            for (uint32_t i = 0; i < count && i < records.GetCount(); ++i) {
              const char* user = *records[i].userName;
              if (*user)
                checkouts.Appendf(" [%s]", user);
              else
                checkouts.Append(" [?]");
            }
          }
          delete vss;
        }
      }
      TreeSetItemImage(item, state, true);
    }
  }
  ROrbTreeItem* treeItem = ObjCast<ROrbTreeItem>(data);
  if (text) {
    const bool modified = treeItem && ItemIsModified(treeItem, leaving);
    CDatString shown = WorkspaceTreeGetItemText(item);
    shown.Append(*checkouts);
    if (modified) shown.Append(" *");
    TreeSetItemText(item, modified, "%s", *shown);
    TreeItemForceRedraw(item);
    if (treeItem) RefreshItem(TreeGetParentItem(item), true, false, leaving);
  }
  return true;
}

void* WEdWorkspaceTreeView::WorkspaceTreeGetCategoryItem(ROrbFile* file, void* fileItem,
                                                         ROrbObjectClass* objectClass) {
  if (!file || !objectClass) return nullptr;
  for (void* child = TreeGetChildItem(fileItem); child; child = TreeGetNextSiblingItem(child))
    if (WorkspaceTreeObjectForItem(child) == objectClass) return child;
  void* added = AddItemShowing(fileItem, objectClass);
  if (!added) return nullptr;
  WorkspaceTreeRefreshItem(added, true, true);
  return added;
}

void* WEdWorkspaceTreeView::WorkspaceTreeAddItem(ROrbTreeItem* item, void* parentItem, bool findParent) {
  ROrbTreeItem* parent = item ? item->OrbItemGetParent() : nullptr;
  if (!parent) return nullptr;
  if (findParent && !(parentItem = WorkspaceTreeItemForObject(parent))) return nullptr;
  if (ROrbFile* file = ObjCast<ROrbFile>(parent)) {
    ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(item->GetClass());
    if (!objectClass || !(parentItem = WorkspaceTreeGetCategoryItem(file, parentItem, objectClass))) return nullptr;
  }
  void* added = AddItemShowing(parentItem, item);
  if (!added) return nullptr;
  WorkspaceTreeRefreshItem(added, true, true);
  return added;
}

void WEdWorkspaceTreeView::WorkspaceTreeRunItemMenu(void* item) {
  RObject* data = item ? WorkspaceTreeObjectForItem(item) : nullptr;
  if (!data) return;
  // A category node stands for its class's objects in the file above it.
  std::unique_ptr<REdOrbFileCategory> category;
  if (ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(data)) {
    if (ROrbFile* file = ObjCast<ROrbFile>(WorkspaceTreeObjectForItem(TreeGetParentItem(item)))) {
      category.reset(new REdOrbFileCategory(file, objectClass));
      data = category.get();
    }
  }
  IMnuItem* menus = mMenuRoot ? mMenuRoot->MnuGetChildNamed("EditorWorkspace") : nullptr;
  if (!menus) return;
  for (RClass* cls = data->GetClass(); cls; cls = cls->GetSuper()) {
    IMnuItem* menu = menus->MnuGetChildNamed(cls->GetName());
    if (!menu) continue;
    RWinPopupMenu popup;
    WorkspaceTreeAddMenuItems(data, &popup, 0, menu);
    uintptr_t chosen = 0;
    if (!popup.MenuPopup(this, &chosen) || !chosen) return;
    // A command may destroy its target (a delete) and with it the tree item:
    // the target is held weakly and the tree item is not used from here on.
    IMnuItem* node = reinterpret_cast<IMnuItem*>(chosen);
    TDatArray<CDatString> lines;
    for (uint32_t i = 0, n = node->MnuGetCommandCount(); i < n; ++i) lines.AddItem(CDatString(node->MnuGetCommand(i)));
    CRefPtr target(data);
    for (uint32_t i = 0; i < lines.GetCount(); ++i) {
      RObject* object = target.GetObject();
      if (!object) break;
      object->ExecuteCommandf("%s", *lines[i]);
    }
    return;
  }
}

bool WEdWorkspaceTreeView::WorkspaceTreeAddMenuItems(RObject* target, RWinPopupMenu* popup, uint32_t parentEntry,
                                                     IMnuItem* menuNode) {
  // Asking for the command lines first collects an "auto" submenu's entries.
  const uint32_t ownLines = menuNode->MnuGetCommandCount();
  if (!menuNode->TreeHasChildren()) return ownLines > 0;
  bool available = false;
  for (TDatTreeIter<IMnuItem> child(menuNode); child; ++child) {
    bool enabled = true;
    for (uint32_t i = 0, n = child->MnuGetCommandCount(); i < n && enabled; ++i) {
      CDatString result;
      target->ExecuteCommandf(result, "%s", *DisabledPartner(child->MnuGetCommand(i)));
      if (std::atoi(*result) != 0)
        enabled = false;
      else
        available = true;
    }
    const char* text = child->MnuGetText();
    const uint32_t entry = popup->MenuAddItem(parentEntry, text ? text : "", enabled, false);
    popup->MenuSetItemUserValue(entry, reinterpret_cast<uintptr_t>(*child));
    // A submenu counts by what lies below it, however deep: one that holds only
    // submenus opens when an item anywhere under them can run.
    if (enabled && !WorkspaceTreeAddMenuItems(target, popup, entry, *child))
      popup->MenuSetItemEnabled(entry, false);
    else if (enabled && child->TreeHasChildren())
      available = true;
  }
  return available;
}

bool WEdWorkspaceTreeView::WorkspaceTreeShouldUseVSS() { return false; }

uint32_t WEdWorkspaceTreeView::TreeGetItemImageExpanded(void* item, bool expanded) {
  RObject* data = item ? WorkspaceTreeObjectForItem(item) : nullptr;
  if (!data) return kKeepImage;
  if (ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(data)) return objectClass->OrbObjClassGetImageListIndex();
  // Objects show the common object picture; their category shows the class's.
  if (ObjCast<ROrbObject>(data)) return ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex();
  if (ROrbTreeItem* treeItem = ObjCast<ROrbTreeItem>(data)) return treeItem->OrbItemGetImageListIndex(expanded);
  return kKeepImage;
}

// ---- WEdMainWorkspaceTreeView -------------------------------------------------------

TRV_IMPLEMENT_CLASS(WEdMainWorkspaceTreeView, WEdWorkspaceTreeView, WClass)

WEdMainWorkspaceTreeView::WEdMainWorkspaceTreeView(IMnuItem* menuRoot) : WEdWorkspaceTreeView(menuRoot) {
  if (ROrbWorkspaceFolder* workspace = ED_GetWorkspace()) {
    mSpySlot = workspace->OrbWorkspaceAddEventSpy(this);
    if (mSpySlot) mWorkspace.Set(workspace);
  }
}

WEdMainWorkspaceTreeView::~WEdMainWorkspaceTreeView() {
  if (ROrbWorkspaceFolder* workspace = ObjCast<ROrbWorkspaceFolder>(mWorkspace.GetObject()))
    workspace->OrbWorkspaceRemoveEventSpy(mSpySlot);
}

LRESULT WEdMainWorkspaceTreeView::ControlOnWmNotify(uint32_t code, void* header) {
  if (code == NM_RCLICK) {
    void* item = TreeGetMouseItem();
    if (item) {
      TreeSetSelectedItem(item, false);
      WorkspaceTreeRunItemMenu(item);
    }
    return 1;
  }
  if (code == NM_DBLCLK) {
    if (RObject* data = WorkspaceTreeObjectForItem(TreeGetMouseItem())) data->ExecuteCommandf("EditModify");
    return 1;
  }
  // Enter on the selected object opens it as a double click does.
  if (code == uint32_t(NM_RETURN)) {
    if (RObject* data = WorkspaceTreeObjectForItem(TreeGetSelectedItem())) data->ExecuteCommandf("EditModify");
    return 1;
  }
  return WEdWorkspaceTreeView::ControlOnWmNotify(code, header);
}

bool WEdMainWorkspaceTreeView::WorkspaceTreeShouldUseVSS() { return true; }

TDatArray<WWindow*> WEdMainWorkspaceTreeView::EditDialogsFor(ROrbTreeItem* item) {
  TDatArray<WWindow*> dialogs;
  WWindow* window = TreeGetParent();
  if (!window) return dialogs;
  RClass* editClass = ED_ObjGetDialogClass(false);
  for (TDatTreeIter<WWindow> child(window); child; ++child)
    if (child->IsA(editClass) && child->WindowGetContext() == static_cast<RObject*>(item)) dialogs.AddItem(*child);
  return dialogs;
}

void WEdMainWorkspaceTreeView::OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) {
  if (!item) return;
  switch (event) {
    case ROrbTreeItem::ORB_EVENT_RENAMED:
    case ROrbTreeItem::ORB_EVENT_MODIFIED:
    case ROrbTreeItem::ORB_EVENT_SAVED: {
      if (void* treeItem = WorkspaceTreeItemForObject(item)) WorkspaceTreeRefreshItem(treeItem, true, true);
      const TDatArray<WWindow*> dialogs = EditDialogsFor(item);
      for (uint32_t i = 0; i < dialogs.GetCount(); ++i)
        dialogs[i]->WindowSetText("%s - Edit Object - %s%s", item->OrbItemGetName(), *item->OrbItemGetFullName(false),
                                  item->OrbItemGetModified() ? " *" : "");
      break;
    }
    case ROrbTreeItem::ORB_EVENT_UNLINKING: {
      // The event may come before the item leaves its parent or after: either way
      // the tree ends as it is without the item.
      if (void* treeItem = WorkspaceTreeItemForObject(item)) {
        void* parentItem = TreeGetParentItem(treeItem);
        DeleteItem(treeItem);
        if (parentItem) {
          if (TreeGetChildItem(parentItem))
            RefreshItem(parentItem, true, true, item);
          else
            DeleteItem(parentItem);
        }
      }
      const TDatArray<WWindow*> dialogs = EditDialogsFor(item);
      for (uint32_t i = 0; i < dialogs.GetCount(); ++i) delete dialogs[i];
      break;
    }
    case ROrbTreeItem::ORB_EVENT_LINKED:
      WorkspaceTreeAddItem(item, nullptr, true);
      break;
    default:
      break;
  }
}

}  // namespace TRV
