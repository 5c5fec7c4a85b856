// The workspace tree: every folder, .orb file, object and data item is an
// ROrbTreeItem. The tree owns its nodes: destroying a node destroys its children
// first. Nodes report changes to the event spies of their workspace.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/DatTree.h"
#include "Core/Class.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class ROrbWorkspaceFolder;

class ROrbTreeItem : public RObject, public TDatTreeItem<ROrbTreeItem> {
  TRV_DECLARE_CLASS(ROrbTreeItem, RClass)

 public:
  // Change events posted to the workspace's event spies.
  enum EOrbTreeItemEvent : int32_t {
    ORB_EVENT_LINKED = 1,     // just linked under a parent by OrbItemSetParent
    ORB_EVENT_UNLINKING = 2,  // about to leave its parent (OrbItemSetParent, destruction)
    ORB_EVENT_RENAMED = 3,    // name changed; the editor posts it after other visible changes too
    ORB_EVENT_MODIFIED = 4,   // an object or file became modified
    ORB_EVENT_SAVED = 5,      // a file and its objects were saved, or a reloaded file merged
  };

  ROrbTreeItem();
  ~ROrbTreeItem() override;
  ROrbTreeItem(const ROrbTreeItem&) = delete;
  ROrbTreeItem& operator=(const ROrbTreeItem&) = delete;

  // IRefPtrOwner: a plain tree item has no name for reference lists.
  CDatString RefPtrOwnerGetName() override;
  void RefPtrOwnerPtrModified() override;

  virtual const char* OrbItemGetName();
  virtual const COrbRefString& OrbItemGetNameRef();
  // Takes the name and posts event 3.
  virtual void OrbItemSetName(const COrbRefString& name);
  // Names the item as the disk spells its file or folder, and posts event 3:
  // the shared name (equal to it without regard to case) serves look-ups, and a
  // file or folder keeps the spelling itself for what it shows and for its path,
  // since "Shapes.orb" and "shapes.orb" are two files on this disk. The workspace
  // keeps its title so, as its file spells it.
  void OrbItemSetDiskName(const char* name);
  // The names from the root down joined by "\": with `root` true the path on disk
  // (the workspace gives its root folder), with false relative to the workspace.
  virtual CDatString OrbItemGetFullName(bool root);
  // False for a plain tree item.
  virtual bool OrbItemGetModified();
  // Position of the node's picture in the shared image list; 0 here.
  virtual uint32_t OrbItemGetImageListIndex(bool expanded);

  // Posts event 2 when the node has a parent, unlinks it, and with `parent`
  // appends it as the last child and posts event 1.
  void OrbItemSetParent(ROrbTreeItem* parent);
  // The tree's own relinking, without events, keeping the counts of modified
  // children of the nodes above right. Every move of a node goes through here.
  void TreeSetParent(ROrbTreeItem* parent, bool first = false);
  // Whether the node counts as modified for the folder above it: a file while its
  // modified flag is set, a folder while one of its files or folders does.
  bool OrbItemGetModifiedMark() const { return mModifiedMark; }
  // How many of the node's children count as modified.
  uint32_t OrbItemGetModifiedChildren() const { return mModifiedChildren; }
  ROrbTreeItem* OrbItemGetParent() const { return TreeGetParent(); }
  // The first workspace folder from the node itself upwards; null if none.
  ROrbWorkspaceFolder* OrbItemGetWorkspace();
  // Calls the event spies of the workspace found from the node's parent: a node
  // without a parent (the workspace folder itself included) posts nothing.
  void OrbItemPostEvent(EOrbTreeItemEvent event);
  // The first child named `name`; with `deep`, then each child's subtree in child
  // order. Null if none.
  ROrbTreeItem* OrbItemFindChildNamed(const COrbRefString& name, bool deep);

  static void* operator new(size_t size);
  static void operator delete(void* block);

 protected:
  // Destroys the children (each posting event 2) and leaves the parent (event 2).
  // Destructors of classes whose children or spies need the whole object run it
  // first; later calls do nothing.
  void OrbItemDestroyTree();
  // Sets the node's mark (files, as their modified flag changes) and carries the
  // change up through the folders above.
  void OrbItemSetModifiedMark(bool modified);
  // Makes the node take its mark from its children, as folders do.
  void OrbItemMarkFromChildren() { mMarkFromChildren = true; }
  // Keeps the spelling of the name OrbItemSetDiskName is about to give: nothing
  // for items that are not on disk.
  virtual void OrbItemKeepSpelling(const char*) {}

  COrbRefString mName;  // empty on construction

 private:
  // Counts one child more (`added`) or less among the modified children of `parent`,
  // and carries a folder's change of mark on up.
  static void CountModifiedChild(ROrbTreeItem* parent, bool added);

  // A folder asks whether it is modified for every refresh of every item below it:
  // the answer is kept here instead of walking the folder's subtree each time.
  uint32_t mModifiedChildren = 0;  // children whose mark is set
  bool mModifiedMark = false;      // see OrbItemGetModifiedMark
  bool mMarkFromChildren = false;  // folders: marked while a child is
};

typedef ROrbTreeItem::EOrbTreeItemEvent EOrbTreeItemEvent;

// The spelling a file or folder keeps beside its shared name: it is the name
// shown while it spells the shared name (a later rename by shared name alone
// leaves it behind).
class COrbSpelling {
 public:
  void Keep(const char* name) { mText = name; }
  const char* Of(const COrbRefString& name) const;

 private:
  CDatString mText;
};

}  // namespace TRV
