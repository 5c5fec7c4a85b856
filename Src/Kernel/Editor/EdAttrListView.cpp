/*
 * Shows the attribute table of one object in a list view, with one row per live attribute handle
 * and columns for name, array index, type and value. Each row's user value is its handle. The
 * object is held by id, so an object that goes away reads as null. A right-click or double-click
 * opens the name menu or the editor for the clicked column. Because every dialog is modal, each
 * editor fetches the table again and rechecks the handle after each dialog before writing. The
 * view also acts as a workspace event spy and refills itself when its object is modified, except
 * while its own edits run inside AttrListSelfChange.
 */
#include "Editor/EdAttrListView.h"

#include "Core/PopupMenu.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Ent/OrbScriptsEditing.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbObjectClass.h"
#include "win32/Windows.h"

namespace TRV {

// The window class reuses the common list-view class instead of registering a new one.
TRV_IMPLEMENT_CLASS_RECORD(WEdAttrListView, WListView, WClass)
TRV_IMPLEMENT_CLASS_NEW(WEdAttrListView)
void WEdAttrListView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_LISTVIEWA); }

namespace {

// The attribute names the list's menu asks.
const bool sAttrNameQuestionsDeclared = FIELD_DeclareQuestion("Create New Attribute", SCRIPTS_ATTR_NAME_FIELD) &&
                                        FIELD_DeclareQuestion("Rename Attribute", SCRIPTS_ATTR_NAME_FIELD);

// Filter for the workspace box, which offers only orb objects as values.
bool IsObject(RObject* entry) { return ObjCast<ROrbObject>(entry) != nullptr; }

// User values of the name menu's entries; a standard attribute carries its index.
constexpr uintptr_t kCreate = uintptr_t(-1);
// These values sit at the top of uintptr_t, so they cannot collide with the standard-attribute
// indices 0 to standard-1 that the same menu returns.
constexpr uintptr_t kRename = uintptr_t(-2);
constexpr uintptr_t kDelete = uintptr_t(-3);

// Handle 0 means no attribute. A removed attribute's handle still reads as ATTR_FREE, so a handle
// kept across a dialog must pass this check again.
bool IsLive(IOrbAttrTable* table, uint32_t handle) {
  return table && handle && table->AttrTableGetType(handle) != IOrbAttrTable::ATTR_FREE;
}

}  // namespace

// The workspace is remembered only when it gave a spy slot; the destructor removes the spy only in
// that case.
WEdAttrListView::WEdAttrListView() {
  if (ROrbWorkspaceFolder* workspace = ED_GetWorkspace()) {
    mSpySlot = workspace->OrbWorkspaceAddEventSpy(this);
    if (mSpySlot) mWorkspace.Set(workspace);
  }
}

WEdAttrListView::~WEdAttrListView() {
  // Only from the workspace the spy went into, and only while it exists: a later
  // workspace may have given the slot to another spy.
  if (mSpySlot)
    if (ROrbWorkspaceFolder* workspace = ObjCast<ROrbWorkspaceFolder>(mWorkspace.GetObject()))
      workspace->OrbWorkspaceRemoveEventSpy(mSpySlot);
}

ROrbObject* WEdAttrListView::AttrListGetObject() { return ORB_ObjectFromId(mObjectId); }

IOrbAttrTable* WEdAttrListView::AttrListGetTable() {
  ROrbObject* object = AttrListGetObject();
  return object ? object->OrbObjGetAttributes() : nullptr;
}

template <typename F>
void WEdAttrListView::AttrListSelfChange(F change) {
  mSelfChange = true;
  change();
  mSelfChange = false;
}

void WEdAttrListView::AttrListSetObject(ROrbObject* object) {
  // Column widths are fractions of the list's width.
  static const SScriptsColumn kColumns[] = {{"Name", 0.3}, {"ArIndex", 0.1}, {"Type", 0.1}, {"Value", 0.48}};
  SCRIPTS_SetUpList(this, kColumns, 4);
  mObjectId = ORB_ObjectGetId(object);
  AttrListRefill();
}

void WEdAttrListView::AttrListRefill() {
  ListDeleteAllItems();
  IOrbAttrTable* table = AttrListGetTable();
  if (!table) return;
  // Handles run from 1 to the count inclusive. Freed handles get no row.
  for (uint32_t handle = 1; handle <= table->AttrTableGetCount(); ++handle) {
    if (table->AttrTableGetType(handle) == IOrbAttrTable::ATTR_FREE) continue;
    const uint32_t row = ListAddItem();
    ListSetItemUserValue(row, handle);
    AttrListFillRow(row);
  }
}

bool WEdAttrListView::AttrListFillRow(uint32_t row) {
  IOrbAttrTable* table = AttrListGetTable();
  // Row 0 is treated as no row, so the call after a refused creation does nothing.
  const uint32_t handle = row ? uint32_t(ListGetItemUserValue(row)) : 0;
  if (!table || !handle) return false;
  ListSetItemText(row, 0, table->AttrTableGetName(handle));
  ListSetItemText(row, 1, STR_Va("%d", int(table->AttrTableGetIndex(handle))));
  const uint32_t type = table->AttrTableGetType(handle);
  ListSetItemText(row, 2, SCRIPTS_AttrTypeName(type));
  ListSetItemText(row, 3, table->AttrTableGetString(handle, ""));
  ROrbObject* target = type == IOrbAttrTable::ATTR_OBJECT ? table->AttrTableGetObject(handle, nullptr) : nullptr;
  // Only object attributes show an image, that of the object they point to; -1 shows none.
  ListSetItemImage(row, 3, target ? int32_t(target->OrbItemGetImageListIndex(false)) : -1);
  return true;
}

// When `name` is empty, the name is asked for and checked against the attribute-name rule. A name
// already used takes the first free array index from 1 up. For example, with "Speed" at indices 0
// and 1, the loop stops at 2. Only a brand-new name at index 0 is reset to `type`. The function
// returns the new row, or 0.
uint32_t WEdAttrListView::AttrListCreateAttribute(const char* name, uint32_t type) {
  CDatString chosen(name);
  if (chosen.IsEmpty()) {
    bool answered = false;
    chosen = SCRIPTS_Ask("Create New Attribute", "Noname", "Please enter the name of the new attribute:", answered);
    // An empty answer makes nothing, as Cancel; any other keeps the name rule.
    if (!answered || chosen.IsEmpty() || !SCRIPTS_AttrNameAccepted("Create New Attribute", *chosen, "")) return 0;
  }
  IOrbAttrTable* table = AttrListGetTable();
  if (!table) return 0;
  uint32_t row = 0;
  AttrListSelfChange([&] {
    uint32_t index = 0;
    if (table->AttrTableFind(*chosen, 0))
      for (index = 1; table->AttrTableFind(*chosen, index); ++index) {
      }
    // The object may refuse the new record: then there is no row to show.
    const uint32_t handle = table->AttrTableFindOrAdd(*chosen, index);
    if (!handle) return;
    if (index == 0 && table->AttrTableGetType(handle) != type) SCRIPTS_AttrSetZero(table, handle, type);
    row = ListAddItem();
    ListSetItemUserValue(row, handle);
  });
  AttrListFillRow(row);
  return row;
}

bool WEdAttrListView::AttrListEditIndex(uint32_t handle) {
  IOrbAttrTable* table = AttrListGetTable();
  if (!IsLive(table, handle)) return false;
  const CDatString name(table->AttrTableGetName(handle));
  const CDatString initial(STR_Va("%d", int(table->AttrTableGetIndex(handle))));
  bool answered = false;
  const CDatString text = SCRIPTS_Ask("Attribute Array Index", *initial,
                                      STR_Va("Please type in the new array index for \"%s\":", *name), answered);
  int64_t index = 0;
  // The index must lie between 0 and SCRIPTS_INDEX16_MAX. The name and index pair must then be
  // accepted as a key before it is written.
  if (!answered || !SCRIPTS_AnswerInt("Attribute Array Index", "index", *text, 0, SCRIPTS_INDEX16_MAX, index))
    return false;
  table = AttrListGetTable();
  if (!IsLive(table, handle) || !SCRIPTS_AttrKeyAccepted("Attribute Array Index", table, handle, *name, uint32_t(index)))
    return false;
  table = AttrListGetTable();
  if (!IsLive(table, handle)) return false;
  AttrListSelfChange([&] { table->AttrTableSetIndex(handle, uint32_t(index)); });
  return true;
}

bool WEdAttrListView::AttrListChangeType(uint32_t handle) {
  IOrbAttrTable* table = AttrListGetTable();
  if (!IsLive(table, handle)) return false;
  RWinPopupMenu menu;
  for (uint32_t t = 1; t <= 4; ++t)
    menu.MenuSetItemUserValue(menu.MenuAddItem(0, SCRIPTS_AttrTypeMenuEntry(t), true, false), t);
  uintptr_t type = 0;
  // The menu offers types 1 to 4; any other choice, or the type the attribute already has, changes
  // nothing.
  if (!menu.MenuPopup(this, &type) || type < 1 || type > 4) return false;
  table = AttrListGetTable();
  if (!IsLive(table, handle) || type == table->AttrTableGetType(handle)) return false;
  // Confirmation is asked for only when the current value would be lost, and the table is checked
  // again after the question.
  if (SCRIPTS_AttrHoldsValue(table, handle)) {
    const CDatString name(table->AttrTableGetName(handle));
    if (!WIN_YesNoBox("Attribute Type", SCRIPTS_AttrTypeQuestion(uint32_t(type)), *name)) return false;
    table = AttrListGetTable();
    if (!IsLive(table, handle)) return false;
  }
  AttrListSelfChange([&] { SCRIPTS_AttrSetZero(table, handle, uint32_t(type)); });
  return true;
}

bool WEdAttrListView::AttrListEditValue(uint32_t handle) {
  IOrbAttrTable* table = AttrListGetTable();
  if (!IsLive(table, handle)) return false;
  const uint32_t type = table->AttrTableGetType(handle);
  const CDatString name(table->AttrTableGetName(handle));
  // Object attributes are edited through the workspace box; every other type is edited as text.
  if (type == IOrbAttrTable::ATTR_OBJECT) {
    RObject* chosen = nullptr;
    if (!ED_WorkspaceBox(chosen, "Attribute Object Value", nullptr, table->AttrTableGetObject(handle, nullptr),
                         &IsObject, ED_BOX_NO_ENTRY_ALLOWED, "Please select a new object value for \"%s\":", *name))
      return false;
    table = AttrListGetTable();
    if (!IsLive(table, handle)) return false;
    AttrListSelfChange([&] { table->AttrTableSetObject(handle, ObjCast<ROrbObject>(chosen)); });
    return true;
  }
  const SAttrValueBox* box = SCRIPTS_AttrValueBox(type);
  if (!box) return false;
  bool answered = false;
  const CDatString text =
      SCRIPTS_Ask(box->caption, table->AttrTableGetString(handle, box->initial), STR_Va(box->prompt, *name), answered);
  if (!answered) return false;
  int64_t whole = 0;
  float number = 0.0f;
  // Integers must fit int32 and floats must parse. The type is rechecked after the dialogs, since
  // a value parsed for one type must not be written into another.
  if (type == IOrbAttrTable::ATTR_INT && !SCRIPTS_AnswerInt(box->caption, "value", *text, INT32_MIN, INT32_MAX, whole))
    return false;
  if (type == IOrbAttrTable::ATTR_FLOAT && !SCRIPTS_AnswerFloat(box->caption, "value", *text, number)) return false;
  table = AttrListGetTable();
  if (!IsLive(table, handle) || table->AttrTableGetType(handle) != type) return false;
  AttrListSelfChange([&] {
    if (type == IOrbAttrTable::ATTR_INT)
      table->AttrTableSetInt(handle, int32_t(whole));
    else if (type == IOrbAttrTable::ATTR_FLOAT)
      table->AttrTableSetFloat(handle, number);
    else
      table->AttrTableSetString(handle, *text);
  });
  return true;
}

void WEdAttrListView::AttrListNameMenu(uint32_t row, uint32_t handle, bool edits) {
  RWinPopupMenu menu;
  auto add = [&menu](uint32_t parent, const char* text, uintptr_t value) {
    const uint32_t entry = menu.MenuAddItem(parent, text, true, false);
    menu.MenuSetItemUserValue(entry, value);
    return entry;
  };
  // Rename and Delete are offered only for an editable row. Create always is, with a submenu of
  // the class's standard attributes when there are any.
  if (edits) {
    add(0, "Rename Attribute", kRename);
    add(0, "Delete Attribute", kDelete);
    add(0, nullptr, 0);
  }
  ROrbObject* object = AttrListGetObject();
  ROrbObjectClass* cls = object ? ObjCast<ROrbObjectClass>(object->GetClass()) : nullptr;
  const uint32_t standard = cls ? cls->OrbObjClassGetStdAttrCount() : 0;
  const uint32_t create = add(0, "Create New Attribute", kCreate);
  if (standard > 0) {
    add(create, "Custom Attribute", kCreate);
    add(create, nullptr, 0);
    for (uint32_t i = 0; i < standard; ++i) add(create, cls->OrbObjClassGetStdAttrName(i), i);
  }
  uintptr_t choice = 0;
  if (!menu.MenuPopup(this, &choice)) return;

  IOrbAttrTable* table = AttrListGetTable();
  if (!table) return;
  if (choice == kRename) {
    if (!IsLive(table, handle)) return;
    bool answered = false;
    const CDatString name = SCRIPTS_Ask("Rename Attribute", table->AttrTableGetName(handle),
                                        "Please type in the new key name for this attribute:", answered);
    table = AttrListGetTable();
    if (!answered || !IsLive(table, handle) ||
        !SCRIPTS_AttrKeyAccepted("Rename Attribute", table, handle, *name, table->AttrTableGetIndex(handle)))
      return;
    table = AttrListGetTable();
    if (!IsLive(table, handle)) return;
    AttrListSelfChange([&] { SCRIPTS_AttrSetName(table, handle, *name); });
    // Only the renamed row is refilled, because its handle stays the same.
    AttrListFillRow(row);
  } else if (choice == kDelete) {
    if (!IsLive(table, handle)) return;
    const CDatString name(table->AttrTableGetName(handle));
    if (!WIN_YesNoBox("Delete Attribute", "Are you sure you want to delete \"%s\"?", *name)) return;
    table = AttrListGetTable();
    if (!IsLive(table, handle)) return;
    bool removed = false;
    AttrListSelfChange([&] { removed = table->AttrTableRemove(handle); });
    // The row is dropped only when the table reports the attribute removed.
    if (removed) ListDeleteItem(row);
  } else if (choice == kCreate) {
    // A custom attribute starts as an integer.
    AttrListCreateAttribute(nullptr, IOrbAttrTable::ATTR_INT);
  } else if (cls && choice < standard) {
    const uint32_t i = uint32_t(choice);
    const CDatString name(cls->OrbObjClassGetStdAttrName(i));
    AttrListCreateAttribute(*name, cls->OrbObjClassGetStdAttrType(i));
  }
}

void WEdAttrListView::OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) {
  // Only modification events for the shown object, outside this view's own edits, trigger a
  // refill.
  if (mSelfChange || event != ROrbTreeItem::ORB_EVENT_MODIFIED || !mObjectId) return;
  ROrbObject* object = ObjCast<ROrbObject>(static_cast<RObject*>(item));
  if (object && object == AttrListGetObject()) AttrListRefill();
}

LRESULT WEdAttrListView::ControlOnWmNotify(uint32_t code, void* header) {
  ROrbObject* object = AttrListGetObject();
  IOrbAttrTable* table = AttrListGetTable();
  // Edits are offered only when the object has a table and may change its attributes. The
  // notification is passed to the base class in every case.
  if ((code == NM_RCLICK || code == NM_DBLCLK) && table && ORB_ObjectMayChange(object, "Attributes")) {
    uint32_t column = 0;
    const uint32_t row = ListGetMouseItem(&column);
    const uint32_t handle = row ? uint32_t(ListGetItemUserValue(row)) : 0;
    // A click on no row, or on a protected attribute, opens the name menu without Rename and
    // Delete. For any other row, column 0 opens the full menu and columns 1 to 3 open their
    // editors.
    const bool onName = !handle || (table->AttrTableGetFlags(handle) & IOrbAttrTable::ATTR_FLAG_PROTECTED) != 0;
    if (onName || column == 0) {
      AttrListNameMenu(row, handle, !onName);
    } else {
      bool changed = false;
      if (column == 1) changed = AttrListEditIndex(handle);
      else if (column == 2) changed = AttrListChangeType(handle);
      else if (column == 3) changed = AttrListEditValue(handle);
      if (changed) AttrListFillRow(row);
    }
  }
  return WListView::ControlOnWmNotify(code, header);
}

}  // namespace TRV
