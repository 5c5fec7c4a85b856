// The item list of the scripts dialog's "Items" page.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Core/PopupMenu.h"
#include "Core/WinApp.h"
#include "Ent/OrbScriptsDialog.h"
#include "Ent/OrbScriptsEditing.h"
#include "Orb/OrbEditorServices.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WOrbScrScriptListView, WListView, WClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbScrScriptListView)
void WOrbScrScriptListView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_LISTVIEWA); }

// Short names for the script and item types of ROrbScriptsData used below.
typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

namespace {

// A menu choice of the parameter menu, in four bytes.
uintptr_t PackChoice(uint32_t param, uint32_t position, uint32_t label, uint32_t action) {
  // Packs four byte fields: param in bits 0-7, position in 8-15, label in 16-23, action in 24-31.
  // ParamMenu unpacks them the same way. For example, param 2, position 1 and label 3 give
  // 0x030102 plus the action in the top byte. A field of 256 or more would spill into the next
  // one, hence the caps at 256.
  return uintptr_t(param | (position << 8) | (label << 16) | (action << 24));
}

// The ability menu's own entries; class entries carry the class record.
enum : uintptr_t { kDescribe = 1, kNone = 2, kDuplicate = 3, kRemove = 4 };

// Every existing object is a valid choice.
bool AnyObject(RObject* object) { return object != nullptr; }

}  // namespace

// --- Texts ----------------------------------------------------------------------

CDatString WOrbScrScriptListView::StaticValueText(AClass::IParam* param, AClass::IParamValue* value) {
  // A missing value shows as empty text.
  if (!value) return CDatString("");
  // A labelled parameter shows the label its number selects. With three labels, 1 shows label 1,
  // while 7 or -1 show as the number itself.
  if (param->ParamGetLabelCount() > 0) {
    // A number without a label shows as the number.
    const int32_t number = value->ValueGetInt();
    if (number >= 0 && uint32_t(number) < param->ParamGetLabelCount())
      return CDatString(param->ParamGetLabel(uint32_t(number)));
    return CDatString(ABIL_IntText(number));
  }
  // String values are shown in quotes.
  if (param->ParamGetType() == IOrbAttrTable::ATTR_STRING) {
    CDatString text("\"");
    text.Append(value->ValueGetText());
    text.Append("\"");
    return text;
  }
  return CDatString(value->ValueGetText());
}

// Joins the item's parameters as name=value pairs, for example `a=1, b={x=2, 3}, c={}`. Only
// several values are braced, no values give `{}`, and a named value gets its name as a prefix.
CDatString WOrbScrScriptListView::StaticParamsText(SScriptItem* item) {
  CDatString text("");
  for (uint32_t p = 0; p < item->params.GetCount(); ++p) {
    AClass::IParam* param = item->params[p];
    if (p > 0) text.Append(", ");
    text.Appendf("%s=", param->ParamGetName());
    const uint32_t count = param->ParamGetValueCount();
    if (count == 0) {
      text.Append("{}");
      continue;
    }
    if (count > 1) text.Append("{");
    for (uint32_t v = 0; v < count; ++v) {
      if (v > 0) text.Append(", ");
      if (*param->ParamGetValueName(v)) text.Appendf("%s=", param->ParamGetValueName(v));
      text.Append(*StaticValueText(param, param->ParamGetValue(v, false)));
    }
    if (count > 1) text.Append("}");
  }
  return text;
}

// --- The view ---------------------------------------------------------------------

ROrbScripts* WOrbScrScriptListView::ScriptListGetObject() { return ObjCast<ROrbScripts>(mScripts.GetObject()); }

// Sets up the five columns and holds the object, but adds no rows. The rows come from
// ScriptListSetScript.
void WOrbScrScriptListView::ScriptListSetObject(ROrbScripts* scripts) {
  static const SScriptsColumn kColumns[] = {
      {"Enabled", 0.1}, {"Frame", 0.1}, {"Thread", 0.1}, {"Ability", 0.25}, {"Parameters", 2.5}};
  SCRIPTS_SetUpList(this, kColumns, uint32_t(std::size(kColumns)));
  mScripts.Set(scripts);
}

// A null script is refused, and the current one and its rows stay.
bool WOrbScrScriptListView::ScriptListSetScript(CScript* script) {
  if (!script) return false;
  mScript = script;
  ScriptListRefill();
  return true;
}

void WOrbScrScriptListView::ScriptListClear() {
  mScript = nullptr;
  ListDeleteAllItems();
}

// One row per item, in order. Rows stop at the first one that cannot be added.
void WOrbScrScriptListView::ScriptListRefill() {
  ListDeleteAllItems();
  if (!mScript) return;
  for (uint32_t i = 0; i < mScript->ScriptGetItemCount(); ++i) {
    const uint32_t row = ListAddItem();
    if (!row) return;
    ScriptListShowRow(row, i);
  }
}

// The row keeps the item's index as its user value. The ability column falls back to the stored
// class name when the item has no class.
void WOrbScrScriptListView::ScriptListShowRow(uint32_t row, uint32_t index) {
  SScriptItem* item = mScript ? mScript->ScriptGetItem(index) : nullptr;
  if (!row || !item) return;
  ListSetItemUserValue(row, index);
  ListSetItemText(row, 0, (item->flags & ROrbScriptsData::ITEM_DISABLED) ? "No" : "Yes");
  ListSetItemText(row, 1, STR_Va("%.3f", double(item->startFrame)));
  ListSetItemText(row, 2, STR_Va("%d", int(item->thread)));
  ListSetItemText(row, 3, item->abilityClass ? item->abilityClass->AbilityClassGetName(true) : *item->className);
  ListSetItemText(row, 4, *StaticParamsText(item));
}

// Linear search over rows 1 to the count for the row holding item `index`. It returns 0 when there
// is none, and ScriptListShowRow ignores 0.
uint32_t WOrbScrScriptListView::ScriptListRowOf(uint32_t index) {
  for (uint32_t row = 1; row <= ListGetItemCount(); ++row)
    if (ListGetItemUserValue(row) == index) return row;
  return 0;
}

// --- Clicks -----------------------------------------------------------------------

struct SScrScriptListActions {
  typedef WOrbScrScriptListView V;

  // The item `index` of the script still shown by `v`, or null: a box was up and
  // the script or item may have gone meanwhile.
  static SScriptItem* Item(V* v, CScript* script, uint32_t index) {
    // The script pointer is compared, so a newly set script makes every pending edit stop.
    return v->mScript == script ? script->ScriptGetItem(index) : nullptr;
  }

  // An edit is over: the change stamp moved on and the thread info was rebuilt by
  // the edit pair; the object is modified and the row shows the item again.
  static void Changed(V* v, uint32_t index) {
    if (ROrbScripts* scripts = v->ScriptListGetObject()) scripts->OrbObjSetModified();
    v->ScriptListShowRow(v->ScriptListRowOf(index), index);
  }

  // The item exists: ControlOnWmNotify checked it just before this call, with no box in between.
  static void ToggleEnabled(V* v, uint32_t index) {
    CScript* script = v->mScript;
    script->ScriptEditBegin();
    script->ScriptGetItem(index)->flags ^= ROrbScriptsData::ITEM_DISABLED;
    script->ScriptEditEnd();
    Changed(v, index);
  }

  // The frame is asked for as a float and stored as its remainder by the frame count, made
  // positive. With 100 frames, 130 gives 30 and -250 gives 50.
  static void EditFrame(V* v, uint32_t index) {
    CScript* script = v->mScript;
    bool answered = false;
    CDatString text = SCRIPTS_Ask("Item Frame Value", STR_Va("%.3f", double(script->ScriptGetItem(index)->startFrame)),
                                  "Please type in the new frame value for this item:", answered);
    float value = 0.0f;
    if (!answered || !SCRIPTS_AnswerFloat("Item Frame Value", "frame", *text, value)) return;
    SScriptItem* item = Item(v, script, index);
    if (!item) return;
    // The remainder of a count that is no finite positive number is no frame.
    const float count = script->EntScriptGetFrameCount();
    if (!(count > 0.0f) || !std::isfinite(count)) return;
    script->ScriptEditBegin();
    item->startFrame = std::fabs(std::fmod(value, count));
    script->ScriptEditEnd();
    Changed(v, index);
  }

  // The thread is asked for in the range 0 to SCRIPTS_INDEX16_MAX and stored unchanged.
  static void EditThread(V* v, uint32_t index) {
    CScript* script = v->mScript;
    bool answered = false;
    CDatString text = SCRIPTS_Ask("Item Thread Index", STR_Va("%d", int(script->ScriptGetItem(index)->thread)),
                                  "Please type in the new thread index for this item:", answered);
    int64_t thread = 0;
    if (!answered || !SCRIPTS_AnswerInt("Item Thread Index", "thread index", *text, 0, SCRIPTS_INDEX16_MAX, thread))
      return;
    SScriptItem* item = Item(v, script, index);
    if (!item) return;
    script->ScriptEditBegin();
    item->thread = uint32_t(thread);
    script->ScriptEditEnd();
    Changed(v, index);
  }

  // Shows the class description and then one line per parameter. `[]` marks no value limit, `[n]`
  // a limit of n above 1, and a single value gets no mark. The parameter's own description
  // follows.
  static void Describe(AClass* cls) {
    CDatString text(cls->AbilityClassGetDescription());
    text.Append("\n\n");
    AClass::CParamList& params = cls->AbilityClassGetParams();
    for (uint32_t p = 0; p < params.GetCount(); ++p) {
      AClass::IParam* param = params[p];
      text.Append(param->ParamGetName());
      const uint32_t max = param->ParamGetMaxValues();
      if (max == 0)
        text.Append("[]");
      else if (max > 1)
        text.Appendf("[%u]", max);
      text.Append(" : ");
      text.Append(cls->AbilityClassGetParamDesc(p));
      text.Append("\n");
    }
    text.Append("\n");
    WIN_OkBox(cls->AbilityClassGetName(true), "%s", *text);
  }

  // Orders classes by label, ignoring letter case.
  static bool LabelLess(AClass* a, AClass* b) {
    return strcasecmp(a->AbilityClassGetName(true), b->AbilityClassGetName(true)) < 0;
  }

  // Builds the ability menu from top to bottom: describe (only with a class), None, one submenu
  // per category sorted by name, and classes sorted by label inside their category. Classes with a
  // negative category come at the top level. Duplicate and remove end the menu. A class entry
  // carries its class pointer as its value.
  static void AbilityMenu(V* v, uint32_t index) {
    CScript* script = v->mScript;
    SScriptItem* item = script->ScriptGetItem(index);
    RWinPopupMenu menu;
    auto add = [&menu](uint32_t parent, const char* text, uintptr_t value) {
      const uint32_t entry = menu.MenuAddItem(parent, text, true, false);
      menu.MenuSetItemUserValue(entry, value);
      return entry;
    };
    if (item->abilityClass) {
      add(0, "Describe Ability", kDescribe);
      add(0, nullptr, 0);
    }
    add(0, "None", kNone);
    // Categories by name, any letter case; each category's classes by label.
    const uint32_t categoryCount = AClass::StaticAbilityClassGetCategoryCount();
    TDatArray<uint32_t> order;
    for (uint32_t c = 0; c < categoryCount; ++c) order.AddItem(c);
    std::stable_sort(order.begin(), order.end(), [](uint32_t a, uint32_t b) {
      return strcasecmp(AClass::StaticAbilityClassGetCategoryName(a), AClass::StaticAbilityClassGetCategoryName(b)) < 0;
    });
    TDatArray<uint32_t> submenus;
    // The submenus are indexed by category number, not by sorted place, so a class's category
    // index selects its submenu directly.
    submenus.AddDefault(categoryCount);
    for (uint32_t c : order) submenus[c] = add(0, AClass::StaticAbilityClassGetCategoryName(c), 0);
    TDatArray<AClass*> classes;
    for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i) {
      AClass* cls = ObjCast<AClass>(RClass::StaticGetClassIndexed(i));
      if (cls && *cls->AbilityClassGetName(true)) classes.AddItem(cls);
    }
    std::stable_sort(classes.begin(), classes.end(), LabelLess);
    for (AClass* cls : classes) {
      const int32_t category = cls->AbilityClassGetCategoryIndex();
      // A class whose category is at or above the count lands in neither place and is left out.
      if (category >= 0 && uint32_t(category) < categoryCount)
        add(submenus[uint32_t(category)], cls->AbilityClassGetName(true), reinterpret_cast<uintptr_t>(cls));
    }
    for (AClass* cls : classes)
      if (cls->AbilityClassGetCategoryIndex() < 0)
        add(0, cls->AbilityClassGetName(true), reinterpret_cast<uintptr_t>(cls));
    add(0, nullptr, 0);
    add(0, "Duplicate Item", kDuplicate);
    add(0, "Remove Item", kRemove);

    uintptr_t choice = 0;
    if (!menu.MenuPopup(v, &choice) || choice == 0) return;
    // The item is fetched again because the menu was up.
    item = Item(v, script, index);
    if (!item) return;
    switch (choice) {
      case kDescribe:
        if (item->abilityClass) Describe(item->abilityClass);
        return;
      case kDuplicate: {
        script->ScriptEditBegin();
        SScriptItem* copy = script->ScriptAddItem();
        SCRIPTS_CopyItem(*item, *copy);
        script->ScriptEditEnd();
        // The copy is appended last, so its index is the count minus 1. One row is added for it
        // without a refill.
        const uint32_t copyIndex = script->ScriptGetItemCount() - 1;
        if (ROrbScripts* scripts = v->ScriptListGetObject()) scripts->OrbObjSetModified();
        v->ScriptListShowRow(v->ListAddItem(), copyIndex);
        return;
      }
      case kRemove:
        if (!WIN_YesNoBox("Remove Item", "Are you sure you want to remove this item?")) return;
        // Rechecked because the yes/no box was up.
        if (!Item(v, script, index)) return;
        script->ScriptRemoveItem(index);
        if (ROrbScripts* scripts = v->ScriptListGetObject()) scripts->OrbObjSetModified();
        // A full refill is needed because removal shifts the indices of later items, and rows hold
        // indices.
        v->ScriptListRefill();
        return;
      default: {
        // None clears the item's class. Any other value is a class pointer carried by the entry.
        AClass* cls = choice == kNone ? nullptr : reinterpret_cast<AClass*>(choice);
        script->ScriptEditBegin();
        item->ItemSetClass(cls);
        script->ScriptEditEnd();
        Changed(v, index);
        return;
      }
    }
  }

  // Adds the entries that choose a label for value `position` of parameter `p`
  // under `parent`.
  static void AddLabels(RWinPopupMenu& menu, uint32_t parent, AClass::IParam* param, uint32_t p, uint32_t position) {
    // At most 256 labels, because the label number travels in one byte of the choice.
    const uint32_t labels = std::min<uint32_t>(param->ParamGetLabelCount(), 256);
    for (uint32_t l = 0; l < labels; ++l) {
      const uint32_t entry = menu.MenuAddItem(parent, param->ParamGetLabel(l), true, false);
      menu.MenuSetItemUserValue(entry, PackChoice(p, position, l, V::PARAM_CHANGE));
    }
  }

  // A single-value parameter is one entry, with a label submenu if it is labelled. Other
  // parameters get a submenu of their values. A parameter with no value limit (max 0) gives each
  // value Change and Remove, and ends with New Value.
  static void ParamMenu(V* v, uint32_t index) {
    CScript* script = v->mScript;
    SScriptItem* item = script->ScriptGetItem(index);
    RWinPopupMenu menu;
    // Only numbers that fit a byte can be carried by a choice.
    const uint32_t paramCount = std::min<uint32_t>(item->params.GetCount(), 256);
    for (uint32_t p = 0; p < paramCount; ++p) {
      AClass::IParam* param = item->params[p];
      const bool labelled = param->ParamGetLabelCount() > 0;
      const uint32_t max = param->ParamGetMaxValues();
      if (max == 1) {
        CDatString text(param->ParamGetName());
        text.Append(" = ");
        text.Append(*WOrbScrScriptListView::StaticValueText(param, param->ParamGetValue(0, false)));
        const uint32_t entry = menu.MenuAddItem(0, *text, true, false);
        if (labelled)
          AddLabels(menu, entry, param, p, 0);
        else
          menu.MenuSetItemUserValue(entry, PackChoice(p, 0, 0, V::PARAM_CHANGE));
        continue;
      }
      CDatString text(param->ParamGetName());
      text.Append(" = ...");
      const uint32_t sub = menu.MenuAddItem(0, *text, true, false);
      // A fixed limit lists every allowed position. An unlimited parameter lists its current
      // values.
      const uint32_t positions = std::min<uint32_t>(max > 0 ? max : param->ParamGetValueCount(), 256);
      for (uint32_t pos = 0; pos < positions; ++pos) {
        CDatString label;
        if (*param->ParamGetValueName(pos))
          label.Setf("%s: ", param->ParamGetValueName(pos));
        else
          label.Setf("%u: ", pos);
        label.Append(*WOrbScrScriptListView::StaticValueText(param, param->ParamGetValue(pos, false)));
        const uint32_t entry = menu.MenuAddItem(sub, *label, true, false);
        if (max > 0) {
          if (labelled)
            AddLabels(menu, entry, param, p, pos);
          else
            menu.MenuSetItemUserValue(entry, PackChoice(p, pos, 0, V::PARAM_CHANGE));
          continue;
        }
        const uint32_t change = menu.MenuAddItem(entry, "Change", true, false);
        if (labelled)
          AddLabels(menu, change, param, p, pos);
        else
          menu.MenuSetItemUserValue(change, PackChoice(p, pos, 0, V::PARAM_CHANGE));
        const uint32_t remove = menu.MenuAddItem(entry, "Remove", true, false);
        menu.MenuSetItemUserValue(remove, PackChoice(p, pos, 0, V::PARAM_REMOVE));
      }
      if (max == 0) {
        menu.MenuAddItem(sub, nullptr, true, false);
        const uint32_t add = menu.MenuAddItem(sub, "New Value", true, false);
        menu.MenuSetItemUserValue(add, PackChoice(p, 0, 0, V::PARAM_NEW_VALUE));
      }
    }

    uintptr_t choice = 0;
    if (!menu.MenuPopup(v, &choice)) return;
    // Unpacks the fields in the order PackChoice packed them.
    const uint32_t p = uint32_t(choice & 0xFF), label = uint32_t((choice >> 16) & 0xFF);
    uint32_t position = uint32_t((choice >> 8) & 0xFF);
    const uint32_t action = uint32_t((choice >> 24) & 0xFF);
    item = Item(v, script, index);
    // The item may have gone, or have fewer parameters, since the menu was up.
    if (!item || p >= item->params.GetCount()) return;
    AClass::IParam* param = item->params[p];
    if (action == V::PARAM_REMOVE) {
      if (!WIN_YesNoBox("Remove Value", "Are you sure you want to remove this value?")) return;
      // Fetched again after the yes/no box.
      item = Item(v, script, index);
      if (!item || p >= item->params.GetCount()) return;
      script->ScriptEditBegin();
      item->params[p]->ParamRemoveValues(position, 1);
      script->ScriptEditEnd();
      Changed(v, index);
      return;
    }
    if (action == V::PARAM_NEW_VALUE) {
      // The new value stays even when its edit is cancelled.
      position = param->ParamGetValueCount();
      script->ScriptEditBegin();
      param->ParamGetValue(position, true);
      script->ScriptEditEnd();
      Changed(v, index);
    }
    // Change and new value both end in EditValue, with the position and label unpacked or set
    // above.
    EditValue(v, index, p, position, label);
  }

  // Edits value `position` of parameter `p` of item `index` by the parameter's
  // type; `label` is the label chosen for a labelled integer.
  static void EditValue(V* v, uint32_t index, uint32_t p, uint32_t position, uint32_t label) {
    // Asks for the new value before changing anything. It then checks that the item still exists
    // and still holds this same parameter before writing inside an edit pair.
    CScript* script = v->mScript;
    AClass::IParam* param = script->ScriptGetItem(index)->params[p];
    const uint32_t type = param->ParamGetType();
    CDatString name(param->ParamGetName());
    AClass::IParamValue* value = param->ParamGetValue(position, false);
    CDatString current(value ? value->ValueGetText() : "");
    RObject* currentObject = value ? value->ValueGetObject() : nullptr;

    // The new value, asked for before anything changes.
    CDatString text;
    RObject* chosen = nullptr;
    if (type == IOrbAttrTable::ATTR_INT && param->ParamGetLabelCount() > 0) {
      // For a labelled integer the chosen label is the value. Choosing the label already set does
      // nothing.
      if (value && value->ValueGetInt() == int32_t(label)) return;
    } else if (type == IOrbAttrTable::ATTR_OBJECT) {
      if (!ED_WorkspaceBox(chosen, "Parameter Object Value", nullptr, currentObject, AnyObject, ED_BOX_NO_ENTRY_ALLOWED,
                           "Please select a new object value for \"%s\":", *name))
        return;
    } else {
      const char* caption = type == IOrbAttrTable::ATTR_INT     ? "Parameter Integer Value"
                            : type == IOrbAttrTable::ATTR_FLOAT ? "Parameter Float Value"
                                                                : "Parameter String Value";
      const char* prompt = type == IOrbAttrTable::ATTR_INT     ? "Please type in a new integer value for \"%s\":"
                           : type == IOrbAttrTable::ATTR_FLOAT ? "Please type in a new float value for \"%s\":"
                                                               : "Please type in a new string value for \"%s\":";
      bool answered = false;
      // Integer and float answers are only checked by parsing. The value itself is stored from the
      // text.
      text = SCRIPTS_Ask(caption, *current, STR_Va(prompt, *name), answered);
      if (!answered) return;
      int64_t whole = 0;
      float number = 0.0f;
      if (type == IOrbAttrTable::ATTR_INT && !SCRIPTS_AnswerInt(caption, "value", *text, INT32_MIN, INT32_MAX, whole))
        return;
      if (type == IOrbAttrTable::ATTR_FLOAT && !SCRIPTS_AnswerFloat(caption, "value", *text, number)) return;
    }

    SScriptItem* item = Item(v, script, index);
    // The parameter pointer is compared, so a changed class, and with it changed parameters, stops
    // the edit.
    if (!item || p >= item->params.GetCount() || item->params[p] != param) return;
    script->ScriptEditBegin();
    // The true argument makes the value at `position` if it is not there yet.
    value = param->ParamGetValue(position, true);
    if (type == IOrbAttrTable::ATTR_INT && param->ParamGetLabelCount() > 0)
      value->ValueSetInt(int32_t(label));
    else if (type == IOrbAttrTable::ATTR_OBJECT)
      value->ValueSetObject(chosen);
    else
      value->ValueSetText(*text);
    script->ScriptEditEnd();
    Changed(v, index);
  }

  // Offers a one-entry menu. Its choice appends a disabled item and shows it in a new last row.
  static void CreateItem(V* v) {
    RWinPopupMenu menu;
    menu.MenuAddItem(0, "Create New Item", true, false);
    if (!menu.MenuPopup(v, nullptr)) return;
    CScript* script = v->mScript;
    if (!script) return;
    script->ScriptEditBegin();
    SScriptItem* item = script->ScriptAddItem();
    item->flags = ROrbScriptsData::ITEM_DISABLED;
    script->ScriptEditEnd();
    if (ROrbScripts* scripts = v->ScriptListGetObject()) scripts->OrbObjSetModified();
    v->ScriptListShowRow(v->ListAddItem(), script->ScriptGetItemCount() - 1);
  }
};

// Acts on double and right clicks after the base handler, and returns 1 for a right click it has
// handled. It needs a scripts object that ORB_ObjectMayChange allows to change, and a shown
// script. A click beside the rows offers item creation. Otherwise the clicked column picks the
// action.
LRESULT WOrbScrScriptListView::ControlOnWmNotify(uint32_t code, void* header) {
  const LRESULT result = WListView::ControlOnWmNotify(code, header);
  if (code != NM_DBLCLK && code != NM_RCLICK) return result;
  ROrbScripts* scripts = ScriptListGetObject();
  if (!scripts || !ORB_ObjectMayChange(scripts, "Scripts") || !mScript) return result;
  uint32_t column = 0;
  const uint32_t row = ListGetMouseItem(&column);
  if (!row) {
    SScrScriptListActions::CreateItem(this);
    return code == NM_RCLICK ? 1 : result;
  }
  const uint32_t index = uint32_t(ListGetItemUserValue(row));
  // A row whose item has gone is ignored.
  if (!mScript->ScriptGetItem(index)) return result;
  switch (column) {
    case 0: SScrScriptListActions::ToggleEnabled(this, index); break;
    case 1: SScrScriptListActions::EditFrame(this, index); break;
    case 2: SScrScriptListActions::EditThread(this, index); break;
    case 3: SScrScriptListActions::AbilityMenu(this, index); break;
    case 4: SScrScriptListActions::ParamMenu(this, index); break;
    default: break;
  }
  return code == NM_RCLICK ? 1 : result;
}

}  // namespace TRV
