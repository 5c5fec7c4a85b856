// The attribute list of the scripts dialog's "Sub-Attributes" page.
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "Core/PopupMenu.h"
#include "Core/WinApp.h"
#include "Ent/OrbScriptsDialog.h"
#include "Ent/OrbScriptsEditing.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbObjectClass.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The attribute names the list's menu asks.
const bool sAttrNameQuestionsDeclared = FIELD_DeclareQuestion("Create New Attribute", SCRIPTS_ATTR_NAME_FIELD) &&
                                        FIELD_DeclareQuestion("Rename Attribute", SCRIPTS_ATTR_NAME_FIELD);

// A float as the attribute table reads it as a whole number: cut toward 0 and held
// to 32 bits.
int64_t FloatReading(float value) {
  // NaN and the infinities read as 0.
  if (!std::isfinite(value)) return 0;
  // Values outside the 32-bit range are clamped rather than converted. For example, 3e9f gives
  // INT32_MAX, while -7.9f is cut to -7.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return int64_t(value);
}

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WOrbScrAttrListView, WListView, WClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbScrAttrListView)
void WOrbScrAttrListView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_LISTVIEWA); }

namespace {

// Filter for the workspace box: any existing object may be picked.
bool AnyObject(RObject* object) { return object != nullptr; }

// Menu entries; a standard attribute carries kStandard + its number.
enum : uintptr_t { kRename = 1, kDelete = 2, kCustom = 3, kStandard = 16 };

}  // namespace

// Registers the view as an event spy on the current workspace, if there is one. A slot of 0 counts
// as no spy. The workspace is remembered so that the destructor removes the spy from this same
// one.
WOrbScrAttrListView::WOrbScrAttrListView() {
  if (ROrbWorkspaceFolder* workspace = ED_GetWorkspace()) {
    mSpySlot = workspace->OrbWorkspaceAddEventSpy(this);
    mHasSpy = mSpySlot != 0;
    mWorkspace.Set(workspace);
  }
}

WOrbScrAttrListView::~WOrbScrAttrListView() {
  // Only from the workspace the spy went into, and only while it exists: a later
  // workspace may have given the slot to another spy.
  if (mHasSpy)
    if (ROrbWorkspaceFolder* workspace = ObjCast<ROrbWorkspaceFolder>(mWorkspace.GetObject()))
      workspace->OrbWorkspaceRemoveEventSpy(mSpySlot);
}

// Null when no scripts object is held, or when the held object is not an ROrbScripts.
ROrbScripts* WOrbScrAttrListView::AttrListGetObject() { return ObjCast<ROrbScripts>(mScripts.GetObject()); }

// Sets up the four columns and holds the object, but adds no rows. The rows come from
// AttrListSetTable.
void WOrbScrAttrListView::AttrListSetObject(ROrbScripts* scripts) {
  static const SScriptsColumn kColumns[] = {{"Name", 0.3}, {"ArIndex", 0.1}, {"Type", 0.1}, {"Value", 0.48}};
  SCRIPTS_SetUpList(this, kColumns, uint32_t(std::size(kColumns)));
  mScripts.Set(scripts);
}

// The table is kept as a raw pointer and is set apart from the scripts object. Every edit compares
// against it to notice a change of table.
void WOrbScrAttrListView::AttrListSetTable(IOrbAttrTable* table) {
  mTable = table;
  AttrListRefill();
}

// Handles run from 1 up to the count, inclusive, and free records are skipped. Rows therefore do
// not line up with handles: with handles 1 to 3 and 2 free, the rows hold handles 1 and 3. Each
// row keeps its handle as its user value.
void WOrbScrAttrListView::AttrListRefill() {
  ListDeleteAllItems();
  if (!mTable) return;
  for (uint32_t handle = 1; handle <= mTable->AttrTableGetCount(); ++handle)
    if (mTable->AttrTableGetType(handle) != IOrbAttrTable::ATTR_FREE) AttrListAddRow(handle);
}

// When ListAddItem gives row 0, AttrListShowRow ignores it and 0 is returned.
uint32_t WOrbScrAttrListView::AttrListAddRow(uint32_t handle) {
  const uint32_t row = ListAddItem();
  AttrListShowRow(row, handle);
  return row;
}

// Writes every column of a row from its record. Only an object attribute gets an image in the
// value column; any other type sets -1 there.
void WOrbScrAttrListView::AttrListShowRow(uint32_t row, uint32_t handle) {
  if (!row || !mTable) return;
  ListSetItemUserValue(row, handle);
  ListSetItemText(row, 0, mTable->AttrTableGetName(handle));
  ListSetItemText(row, 1, STR_Va("%d", int(mTable->AttrTableGetIndex(handle))));
  const uint32_t type = mTable->AttrTableGetType(handle);
  ListSetItemText(row, 2, SCRIPTS_AttrTypeName(type));
  ListSetItemText(row, 3, mTable->AttrTableGetString(handle, ""));
  ROrbObject* object = type == IOrbAttrTable::ATTR_OBJECT ? mTable->AttrTableGetObject(handle, nullptr) : nullptr;
  ListSetItemImage(row, 3, object ? int32_t(object->OrbItemGetImageListIndex(false)) : -1);
}

// Only a modification of the shown scripts object refills the list. Changes made through this view
// run with mBusy set, so they update their own row and skip the rebuild.
void WOrbScrAttrListView::OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) {
  if (mBusy || event != ROrbTreeItem::ORB_EVENT_MODIFIED) return;
  ROrbScripts* scripts = AttrListGetObject();
  if (scripts && item == static_cast<ROrbTreeItem*>(scripts)) AttrListRefill();
}

// --- Clicks -----------------------------------------------------------------------

struct SScrAttrListActions {
  typedef WOrbScrAttrListView V;

  // Runs `change` with the busy flag on, so the view's own change does not refill it.
  template <typename F>
  static void Busy(V* v, F change) {
    // The flag is read by OrbSpyEvent while `change` runs.
    v->mBusy = true;
    change();
    v->mBusy = false;
  }

  // Whether `table` is still the one shown and `handle` still a live record of it
  // (a box was up meanwhile).
  static bool Live(V* v, IOrbAttrTable* table, uint32_t handle) {
    // Rechecked after every box or menu, because the table may have been swapped or the record
    // freed while it was up.
    return v->mTable == table && handle && table->AttrTableGetType(handle) != IOrbAttrTable::ATTR_FREE;
  }

  // Pops up the attribute menu. With `withEdits`, rename and delete act on the clicked record. The
  // create entries list the scripts class's standard attributes in a submenu under a custom entry,
  // or give a single create entry when the class has none.
  static void Menu(V* v, uint32_t row, uint32_t handle, bool withEdits) {
    IOrbAttrTable* table = v->mTable;
    RWinPopupMenu menu;
    auto add = [&menu](uint32_t parent, const char* text, uintptr_t value) {
      const uint32_t entry = menu.MenuAddItem(parent, text, true, false);
      menu.MenuSetItemUserValue(entry, value);
      return entry;
    };
    if (withEdits) {
      add(0, "Rename Attribute", kRename);
      add(0, "Delete Attribute", kDelete);
      add(0, nullptr, 0);
    }
    ROrbScripts* scripts = v->AttrListGetObject();
    ROrbObjectClass* cls = scripts ? ObjCast<ROrbObjectClass>(scripts->GetClass()) : nullptr;
    // A scripts object that is missing or not of an object class gives 0 standard attributes, and
    // so only the plain create entry.
    const uint32_t standard = cls ? cls->OrbObjClassGetStdAttrCount() : 0;
    if (standard > 0) {
      const uint32_t sub = add(0, "Create New Attribute", 0);
      add(sub, "Custom Attribute", kCustom);
      add(sub, nullptr, 0);
      // Standard attribute i is carried as kStandard + i. For example, the third one carries 18,
      // and the test further down maps it back to index 2.
      for (uint32_t i = 0; i < standard; ++i) add(sub, cls->OrbObjClassGetStdAttrName(i), kStandard + i);
    } else {
      add(0, "Create New Attribute", kCustom);
    }
    uintptr_t choice = 0;
    // Separators and submenu heads carry 0, as does a dismissed menu, so they do nothing.
    if (!menu.MenuPopup(v, &choice) || choice == 0) return;
    // The table may have been replaced while the menu was up.
    if (v->mTable != table) return;
    if (choice == kRename) {
      if (!Live(v, table, handle)) return;
      bool answered = false;
      CDatString name = SCRIPTS_Ask("Rename Attribute", table->AttrTableGetName(handle),
                                    "Please type in the new key name for this attribute:", answered);
      // Live is checked again after the key check, since that check may itself show a box.
      if (!answered || !Live(v, table, handle) ||
          !SCRIPTS_AttrKeyAccepted("Rename Attribute", table, handle, *name, table->AttrTableGetIndex(handle)) ||
          !Live(v, table, handle))
        return;
      Busy(v, [&] { SCRIPTS_AttrSetName(table, handle, *name); });
      v->AttrListShowRow(row, handle);
    } else if (choice == kDelete) {
      if (!Live(v, table, handle)) return;
      CDatString name(table->AttrTableGetName(handle));
      if (!WIN_YesNoBox("Delete Attribute", "Are you sure you want to delete \"%s\"?", *name)) return;
      if (!Live(v, table, handle)) return;
      Busy(v, [&] { table->AttrTableRemove(handle); });
      // Only this row goes. The others keep their handles, so no refill is needed.
      v->ListDeleteItem(row);
    } else if (choice == kCustom) {
      // A custom attribute starts as an integer, and its name is asked for in Create.
      Create(v, nullptr, IOrbAttrTable::ATTR_INT);
    } else if (choice >= kStandard && choice - kStandard < standard) {
      const uint32_t i = uint32_t(choice - kStandard);
      Create(v, cls->OrbObjClassGetStdAttrName(i), cls->OrbObjClassGetStdAttrType(i));
    }
  }

  // Adds a record under a standard name, or under a name asked from the user, then appends its
  // row. A name already in use gets the first free array index: with indices 0 and 1 taken, the
  // new record gets 2.
  static void Create(V* v, const char* standardName, uint32_t type) {
    IOrbAttrTable* table = v->mTable;
    CDatString name(standardName ? standardName : "");
    if (name.IsEmpty()) {
      bool answered = false;
      name = SCRIPTS_Ask("Create New Attribute", "Noname", "Please enter the name of the new attribute:", answered);
      // An empty answer makes nothing, as Cancel; any other keeps the name rule.
      if (!answered || name.IsEmpty() || !SCRIPTS_AttrNameAccepted("Create New Attribute", *name, "") ||
          v->mTable != table)
        return;
    }
    Busy(v, [&] {
      uint32_t index = 0;
      if (table->AttrTableFind(*name, 0))
        for (index = 1; table->AttrTableFind(*name, index); ++index) {
        }
      const uint32_t handle = table->AttrTableFindOrAdd(*name, index);
      // A handle of 0 means nothing was added, so no row is made.
      if (!handle) return;
      // Only a record at index 0 is given the requested type here, as its zero value.
      if (index == 0 && table->AttrTableGetType(handle) != type) SCRIPTS_AttrSetZero(table, handle, type);
      v->AttrListAddRow(handle);
    });
  }

  // The index is asked for in the range 0 to SCRIPTS_INDEX16_MAX. The name with the new index must
  // then pass SCRIPTS_AttrKeyAccepted before it is stored.
  static void EditIndex(V* v, uint32_t row, uint32_t handle) {
    IOrbAttrTable* table = v->mTable;
    CDatString name(table->AttrTableGetName(handle));
    bool answered = false;
    // Two texts of the one STR_Va buffer would overwrite each other.
    CDatString initial(STR_Va("%d", int(table->AttrTableGetIndex(handle))));
    CDatString text = SCRIPTS_Ask("Attribute Array Index", *initial,
                                  STR_Va("Please type in the new array index for \"%s\":", *name), answered);
    int64_t index = 0;
    if (!answered || !SCRIPTS_AnswerInt("Attribute Array Index", "index", *text, 0, SCRIPTS_INDEX16_MAX, index) ||
        !Live(v, table, handle) ||
        !SCRIPTS_AttrKeyAccepted("Attribute Array Index", table, handle, *name, uint32_t(index)) ||
        !Live(v, table, handle))
      return;
    Busy(v, [&] { table->AttrTableSetIndex(handle, uint32_t(index)); });
    v->AttrListShowRow(row, handle);
  }

  // Offers types 1 to 4, each entry carrying its type number. Picking the current type changes
  // nothing.
  static void EditType(V* v, uint32_t row, uint32_t handle) {
    IOrbAttrTable* table = v->mTable;
    RWinPopupMenu menu;
    for (uint32_t t = 1; t <= 4; ++t)
      menu.MenuSetItemUserValue(menu.MenuAddItem(0, SCRIPTS_AttrTypeMenuEntry(t), true, false), t);
    uintptr_t type = 0;
    if (!menu.MenuPopup(v, &type) || !Live(v, table, handle)) return;
    if (type == table->AttrTableGetType(handle)) return;
    // A record that holds a value is only reset to the new type's zero after a yes.
    if (SCRIPTS_AttrHoldsValue(table, handle)) {
      CDatString name(table->AttrTableGetName(handle));
      if (!WIN_YesNoBox("Attribute Type", SCRIPTS_AttrTypeQuestion(uint32_t(type)), *name)) return;
      if (!Live(v, table, handle)) return;
    }
    Busy(v, [&] { SCRIPTS_AttrSetZero(table, handle, uint32_t(type)); });
    v->AttrListShowRow(row, handle);
  }

  // An object value is chosen in a workspace box. Any other value is asked for as text by the
  // type's box, and a type with no box is left alone. Integers are checked against the range
  // SCRIPTS_AttrIntRange gives for the key.
  static void EditValue(V* v, uint32_t row, uint32_t handle) {
    IOrbAttrTable* table = v->mTable;
    const uint32_t type = table->AttrTableGetType(handle);
    CDatString name(table->AttrTableGetName(handle));
    if (type == IOrbAttrTable::ATTR_OBJECT) {
      RObject* chosen = nullptr;
      if (!ED_WorkspaceBox(chosen, "Attribute Object Value", nullptr, table->AttrTableGetObject(handle, nullptr),
                           AnyObject, ED_BOX_NO_ENTRY_ALLOWED, "Please select a new object value for \"%s\":", *name))
        return;
      if (!Live(v, table, handle)) return;
      Busy(v, [&] { table->AttrTableSetObject(handle, ObjCast<ROrbObject>(chosen)); });
      v->AttrListShowRow(row, handle);
      return;
    }
    const SAttrValueBox* box = SCRIPTS_AttrValueBox(type);
    if (!box) return;
    bool answered = false;
    CDatString text =
        SCRIPTS_Ask(box->caption, table->AttrTableGetString(handle, box->initial), STR_Va(box->prompt, *name), answered);
    if (!answered) return;
    int64_t whole = 0;
    float number = 0.0f;
    int64_t least = 0, most = 0;
    CDatString what;
    const uint32_t index = table->AttrTableGetIndex(handle);
    // The range and the word used in its message depend on the record's name and index.
    SCRIPTS_AttrIntRange(*name, index, least, most, what);
    if (type == IOrbAttrTable::ATTR_INT && !SCRIPTS_AnswerInt(box->caption, *what, *text, least, most, whole)) return;
    if (type == IOrbAttrTable::ATTR_FLOAT && !SCRIPTS_AnswerFloat(box->caption, "value", *text, number)) return;
    // A float or a text under a counting key is read as the whole number it starts
    // with, as the script reads it.
    if (type == IOrbAttrTable::ATTR_FLOAT &&
        !SCRIPTS_AttrReadingAccepted(box->caption, *name, index, FloatReading(number)))
      return;
    if (type == IOrbAttrTable::ATTR_STRING &&
        !SCRIPTS_AttrReadingAccepted(box->caption, *name, index, std::strtoll(*text, nullptr, 10)))
      return;
    // The type is checked again because the text was parsed for the type read before the boxes.
    if (!Live(v, table, handle) || table->AttrTableGetType(handle) != type) return;
    Busy(v, [&] {
      if (type == IOrbAttrTable::ATTR_INT)
        table->AttrTableSetInt(handle, int32_t(whole));
      else if (type == IOrbAttrTable::ATTR_FLOAT)
        table->AttrTableSetFloat(handle, number);
      else
        table->AttrTableSetString(handle, *text);
    });
    v->AttrListShowRow(row, handle);
  }
};

// Acts on double and right clicks after the base handler, and returns 1 for a right click it has
// handled. A click beside the rows opens only the create menu. Otherwise the clicked column
// chooses the action.
LRESULT WOrbScrAttrListView::ControlOnWmNotify(uint32_t code, void* header) {
  const LRESULT result = WListView::ControlOnWmNotify(code, header);
  if (code != NM_DBLCLK && code != NM_RCLICK) return result;
  if (!mTable) return result;
  ROrbScripts* scripts = AttrListGetObject();
  // When the scripts object refuses the modification, nothing is done.
  if (scripts && !scripts->OrbObjRequestModify()) return result;
  uint32_t column = 0;
  const uint32_t row = ListGetMouseItem(&column);
  if (!row) {
    SScrAttrListActions::Menu(this, 0, 0, false);
    return code == NM_RCLICK ? 1 : result;
  }
  // Each row keeps its record handle as its user value.
  const uint32_t handle = uint32_t(ListGetItemUserValue(row));
  if (mTable->AttrTableGetFlags(handle) & IOrbAttrTable::ATTR_FLAG_PROTECTED) {
    // A locked record: only the create menu, whatever the column.
    SScrAttrListActions::Menu(this, row, handle, false);
    return code == NM_RCLICK ? 1 : result;
  }
  switch (column) {
    case 0: SScrAttrListActions::Menu(this, row, handle, true); break;
    case 1: SScrAttrListActions::EditIndex(this, row, handle); break;
    case 2: SScrAttrListActions::EditType(this, row, handle); break;
    case 3: SScrAttrListActions::EditValue(this, row, handle); break;
    default: break;
  }
  return code == NM_RCLICK ? 1 : result;
}

}  // namespace TRV
