// The attribute list of the Edit Object dialog's "Attributes" page
// ("WEdAttrListView"): one row per live record of the object's attribute table,
// with its name, array index, type and value (the referenced object's picture for
// an object reference). A right or double click edits the cell under the mouse
// (Enter and F2 the value of the selected row):
// the name opens a menu to rename, delete or create records, the other columns
// edit the index, the type or the value. Records flagged protected offer only the
// creation of new records; an object that may not be modified ignores clicks (after
// a box saying why when its stored block is what refuses).
//
// The list is an event spy of the open workspace while it lives: a modification
// of its object made elsewhere refills it, its own changes update single rows.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/ListView.h"
#include "Orb/OrbWorkspace.h"

namespace TRV {

class IOrbAttrTable;
class ROrbObject;

class WEdAttrListView : public WListView, public ROrbWorkspaceFolder::IOrbItemEventSpy {
  TRV_DECLARE_CLASS(WEdAttrListView, WClass)

 public:
  // Registers the spy with the open workspace, when there is one.
  WEdAttrListView();
  // Removes the spy from the workspace it went into, when that is still open.
  ~WEdAttrListView() override;
  WEdAttrListView(const WEdAttrListView&) = delete;
  WEdAttrListView& operator=(const WEdAttrListView&) = delete;

  // Gives the list (once it has a window) its styles, the object image list and
  // its four columns sized from its width, then shows `object` (null: nothing).
  void AttrListSetObject(ROrbObject* object);
  // The object shown; null when none or once it has been destroyed.
  ROrbObject* AttrListGetObject();
  // Sets the four texts and the value picture of `row` from the record its user
  // value names; false for row 0 or a row without record.
  bool AttrListFillRow(uint32_t row);
  // Creates the record (`name`, first free index) and its row. An empty or null
  // name is asked for first. A new name gets a zero value of `type`; a further
  // index of an existing name keeps the type the table gives it. Returns the new
  // row; 0 when cancelled or when the object refuses the new record.
  uint32_t AttrListCreateAttribute(const char* name, uint32_t type);
  // The boxes of the index, type and value columns for record `handle`: true when
  // the record was changed, false when cancelled or for handle 0.
  bool AttrListEditIndex(uint32_t handle);
  bool AttrListChangeType(uint32_t handle);
  bool AttrListEditValue(uint32_t handle);

  // Refills the list when its object is modified by anything but the list.
  void OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) override;
  // Right and double clicks as described above, then the list's own handling.
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;
  // Enter and F2 edit the row's value (a protected record: the name menu).
  uint32_t ListGetKeyColumn() override { return 3; }

 private:
  // The table shown; null when none or the object has gone.
  IOrbAttrTable* AttrListGetTable();
  // Deletes every row and adds one per live record.
  void AttrListRefill();
  // The name menu of `row` (0: no row) for record `handle`; `edits` offers renaming
  // and deleting.
  void AttrListNameMenu(uint32_t row, uint32_t handle, bool edits);
  // Runs `change` with the self-change flag set.
  template <typename F>
  void AttrListSelfChange(F change);

  uint32_t mObjectId = 0;       // the object shown (Orb/ObjectId.h); 0: none. An id
                                // rather than a reference, which its owner's
                                // reference list would name
  uint32_t mSpySlot = 0;        // 1-based slot in mWorkspace; 0: none
  CRefPtr mWorkspace;           // the workspace the spy went into
  bool mSelfChange = false;     // set while the list itself changes the table
};

}  // namespace TRV
