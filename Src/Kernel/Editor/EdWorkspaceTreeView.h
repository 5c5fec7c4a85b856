// The tree control that mirrors the workspace: folders, .orb files, under each file
// one category node per object class, and the objects. Each tree item's user data
// is what it shows: the workspace folder, a folder, a file, the ROrbObjectClass
// record of a category node, or an object.
//
// WEdWorkspaceTreeView is the plain tree of the Select Entry box. The workspace
// window's WEdMainWorkspaceTreeView adds source-control states, live updates as an
// event spy of the open workspace, an object's Edit Object dialog on a double click
// and the menu file's popup menus on a right click.
//
// Item texts: a folder's or file's name, a category's class label ("Unknown" when
// empty), an object's name when its class has a label, else Type'Name'. A modified
// workspace item gets " *" and is drawn in bold; a file checked out by others gets
// " [user]" per check-out on a full refresh. Siblings stay sorted by text.
//
// Application thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Core/DatString.h"
#include "Core/TreeView.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbWorkspace.h"

namespace TRV {

class IMnuItem;
class RWinPopupMenu;
class ROrbFile;
class ROrbObjectClass;
class ROrbTreeItem;

// Fill flags of WorkspaceTreeCreate / WorkspaceTreeFill and of the Select Entry box
// (which adds ED_BOX_NO_ENTRY_ALLOWED).
enum : uint32_t {
  ED_FILL_SKIP_START = 1,       // the start item's children go to the top level
  ED_FILL_NO_OBJECTS = 2,       // folders and files only
  ED_FILL_ALL_CATEGORIES = 4,   // under every file, a node for every labelled object class
  ED_FILL_FILTER_OBJECTS = 8,   // the Select Entry box lists only the objects its filter accepts
};

// Registered as "WEdWorkspaceTreeView"; made by name without menus.
class WEdWorkspaceTreeView : public WTreeView {
  TRV_DECLARE_CLASS(WEdWorkspaceTreeView, WClass)

 public:
  WEdWorkspaceTreeView() = default;
  // `menuRoot`: the root of the menu file's tree (not owned; may be null).
  explicit WEdWorkspaceTreeView(IMnuItem* menuRoot) : mMenuRoot(menuRoot) {}
  WEdWorkspaceTreeView(const WEdWorkspaceTreeView&) = delete;
  WEdWorkspaceTreeView& operator=(const WEdWorkspaceTreeView&) = delete;

  // Installs the object image list and the state images and fills the tree from
  // `start` (null: the open workspace) with the fill flags, leaving out objects
  // that `filter` (may be null) rejects. True.
  bool WorkspaceTreeCreate(ROrbTreeItem* start, uint32_t flags, ED_EntryFilter filter);
  // Adds `item` below `parentItem` (null: the top level) as the flags say, and its
  // children below it.
  void WorkspaceTreeFill(ROrbTreeItem* item, void* parentItem, uint32_t flags, ED_EntryFilter filter);

  // The tree item's user data; null for none.
  RObject* WorkspaceTreeObjectForItem(void* item);
  // The first tree item, depth first from the top-level items, whose user data is
  // `object`; null when none.
  void* WorkspaceTreeItemForObject(RObject* object);
  // The item's text without decorations; "" for a null item or one without data.
  CDatString WorkspaceTreeGetItemText(void* item);
  // Sets the item's image (and a file's state image) and/or its text with its
  // decorations, then refreshes the parent's text when the item shows a workspace
  // item. False for a null item or one without user data.
  bool WorkspaceTreeRefreshItem(void* item, bool text, bool image);
  // The category node of `objectClass` below `fileItem` (null: the top level),
  // made when missing; null when `file` or `objectClass` is null.
  void* WorkspaceTreeGetCategoryItem(ROrbFile* file, void* fileItem, ROrbObjectClass* objectClass);
  // Adds `item` as a new last child of `parentItem` (`findParent`: of the tree
  // item of its workspace parent; below a file: of its class's category node) and
  // refreshes it. The new tree item; null when the item has no parent, the parent
  // has no tree item, or an item below a file is not an object.
  void* WorkspaceTreeAddItem(ROrbTreeItem* item, void* parentItem, bool findParent);
  // Shows the popup menu that the menu file defines (category "EditorWorkspace")
  // for the class of the item's data, or the nearest super class that has one,
  // and runs the chosen entry's command lines in order on the data (on a category
  // node: on a temporary REdOrbFileCategory). Lines stop once the data is
  // destroyed by one of them; the tree item is not touched after the menu closes.
  void WorkspaceTreeRunItemMenu(void* item);
  // Adds the children of `menuNode` to `popup` below entry `parentEntry` (0: the
  // top), each disabled while a "_Disabled" partner of one of its commands answers
  // nonzero for `target`, and stores each node as its entry's user value. True when
  // something in it is available: an enabled command line of a direct child, or, for
  // a node without children, a command line of its own.
  bool WorkspaceTreeAddMenuItems(RObject* target, RWinPopupMenu* popup, uint32_t parentEntry, IMnuItem* menuNode);
  // Whether files show their source-control state. False.
  virtual bool WorkspaceTreeShouldUseVSS();

  IMnuItem* WorkspaceTreeGetMenuRoot() const { return mMenuRoot; }

  // The image of the item's data as the table of the file comment says; kKeepImage
  // for a null item or data of another kind.
  uint32_t TreeGetItemImageExpanded(void* item, bool expanded) override;
  // A deleted tree item leaves the index of items by what they show; then as
  // WTreeView.
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;

 protected:
  // WorkspaceTreeRefreshItem, with `leaving` (may be null) counted as gone already
  // when a folder's modified state is worked out.
  bool RefreshItem(void* item, bool text, bool image, ROrbTreeItem* leaving);
  // Deletes the tree item with its subtree, taking them out of the index first.
  void DeleteItem(void* item);

 private:
  // A new last child of `parentItem` showing `data`, in the index when `data` is a
  // workspace item; null on error.
  void* AddItemShowing(void* parentItem, RObject* data);

  IMnuItem* mMenuRoot = nullptr;  // not owned; may be null
  // The tree items that show each workspace item, so that the item of an event is
  // found without walking the tree. Entries of items deleted behind the view's back
  // are found out (the tree item is gone or shows something else) and dropped
  // when looked up.
  std::unordered_multimap<RObject*, void*> mItemsByData;
};

// The workspace window's tree. Made while a workspace is open, it follows that
// workspace as an event spy (when a slot is free) until it is destroyed.
class WEdMainWorkspaceTreeView : public WEdWorkspaceTreeView, public ROrbWorkspaceFolder::IOrbItemEventSpy {
  TRV_DECLARE_CLASS(WEdMainWorkspaceTreeView, WClass)

 public:
  WEdMainWorkspaceTreeView() : WEdMainWorkspaceTreeView(nullptr) {}
  explicit WEdMainWorkspaceTreeView(IMnuItem* menuRoot);
  ~WEdMainWorkspaceTreeView() override;

  // Right click: selects the item under the mouse and runs its popup menu; double
  // click: runs "EditModify" on the item's data. Both answer 1.
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;
  // True.
  bool WorkspaceTreeShouldUseVSS() override;
  // Follows the workspace: a linked item is added, an unlinking one removed with
  // its tree item (a parent left empty goes too), a renamed, modified or saved one
  // refreshed. The Edit Object dialogs among the parent window's children that show
  // the item are retitled, or destroyed with the item.
  void OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) override;

  // The event-spy slot (1-based); 0 when not following a workspace.
  uint32_t WorkspaceTreeGetSpySlot() const { return mSpySlot; }

 private:
  // The Edit Object dialogs among the parent window's children that show `item`.
  TDatArray<WWindow*> EditDialogsFor(ROrbTreeItem* item);

  uint32_t mSpySlot = 0;  // 1-based; 0: none
  CRefPtr mWorkspace;     // the workspace followed; null once it is gone
};

}  // namespace TRV
